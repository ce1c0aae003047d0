#pragma once

// The dimension variables, defined once: name, DXF group code in a DIMSTYLE record, kind and
// default for English and for metric drawings. Dimension styles, the header's current set
// and per-entity overrides all walk this table.

#include <array>
#include <variant>

#include "exchange/kit/db_object.h"

// X(NAME, accessor, Setter, code, English default, metric default). Kinds: D real, I integer,
// B flag, C colour index, H object id, S text.
#define OD_DIM_VARS(D, I, B, C, H, S)                  \
  S(DIMPOST, dimpost, setDimpost, 3, u"", u"")         \
  S(DIMAPOST, dimapost, setDimapost, 4, u"", u"")      \
  D(DIMSCALE, dimscale, setDimscale, 40, 1.0, 1.0)     \
  D(DIMASZ, dimasz, setDimasz, 41, 0.18, 2.5)          \
  D(DIMEXO, dimexo, setDimexo, 42, 0.0625, 0.625)      \
  D(DIMDLI, dimdli, setDimdli, 43, 0.38, 3.75)         \
  D(DIMEXE, dimexe, setDimexe, 44, 0.18, 1.25)         \
  D(DIMRND, dimrnd, setDimrnd, 45, 0.0, 0.0)           \
  D(DIMDLE, dimdle, setDimdle, 46, 0.0, 0.0)           \
  D(DIMTP, dimtp, setDimtp, 47, 0.0, 0.0)              \
  D(DIMTM, dimtm, setDimtm, 48, 0.0, 0.0)              \
  D(DIMTXT, dimtxt, setDimtxt, 140, 0.18, 2.5)         \
  D(DIMCEN, dimcen, setDimcen, 141, 0.09, 2.5)         \
  D(DIMTSZ, dimtsz, setDimtsz, 142, 0.0, 0.0)          \
  D(DIMALTF, dimaltf, setDimaltf, 143, 25.4, 0.03937007874015748) \
  D(DIMLFAC, dimlfac, setDimlfac, 144, 1.0, 1.0)       \
  D(DIMTVP, dimtvp, setDimtvp, 145, 0.0, 0.0)          \
  D(DIMTFAC, dimtfac, setDimtfac, 146, 1.0, 1.0)       \
  D(DIMGAP, dimgap, setDimgap, 147, 0.09, 0.625)       \
  D(DIMALTRND, dimaltrnd, setDimaltrnd, 148, 0.0, 0.0) \
  B(DIMTOL, dimtol, setDimtol, 71, 0, 0)               \
  B(DIMLIM, dimlim, setDimlim, 72, 0, 0)               \
  B(DIMTIH, dimtih, setDimtih, 73, 1, 0)               \
  B(DIMTOH, dimtoh, setDimtoh, 74, 1, 0)               \
  B(DIMSE1, dimse1, setDimse1, 75, 0, 0)               \
  B(DIMSE2, dimse2, setDimse2, 76, 0, 0)               \
  I(DIMTAD, dimtad, setDimtad, 77, 0, 1)               \
  I(DIMZIN, dimzin, setDimzin, 78, 0, 8)               \
  I(DIMAZIN, dimazin, setDimazin, 79, 0, 0)            \
  B(DIMALT, dimalt, setDimalt, 170, 0, 0)              \
  I(DIMALTD, dimaltd, setDimaltd, 171, 2, 3)           \
  B(DIMTOFL, dimtofl, setDimtofl, 172, 0, 1)           \
  B(DIMSAH, dimsah, setDimsah, 173, 0, 0)              \
  B(DIMTIX, dimtix, setDimtix, 174, 0, 0)              \
  B(DIMSOXD, dimsoxd, setDimsoxd, 175, 0, 0)           \
  C(DIMCLRD, dimclrd, setDimclrd, 176, 0, 0)           \
  C(DIMCLRE, dimclre, setDimclre, 177, 0, 0)           \
  C(DIMCLRT, dimclrt, setDimclrt, 178, 0, 0)           \
  I(DIMADEC, dimadec, setDimadec, 179, 0, 0)           \
  I(DIMDEC, dimdec, setDimdec, 271, 4, 2)              \
  I(DIMTDEC, dimtdec, setDimtdec, 272, 4, 2)           \
  I(DIMALTU, dimaltu, setDimaltu, 273, 2, 2)           \
  I(DIMALTTD, dimalttd, setDimalttd, 274, 2, 3)        \
  I(DIMAUNIT, dimaunit, setDimaunit, 275, 0, 0)        \
  I(DIMFRAC, dimfrac, setDimfrac, 276, 0, 0)           \
  I(DIMLUNIT, dimlunit, setDimlunit, 277, 2, 2)        \
  I(DIMDSEP, dimdsep, setDimdsep, 278, 46, 44)         \
  I(DIMTMOVE, dimtmove, setDimtmove, 279, 0, 0)        \
  I(DIMJUST, dimjust, setDimjust, 280, 0, 0)           \
  B(DIMSD1, dimsd1, setDimsd1, 281, 0, 0)              \
  B(DIMSD2, dimsd2, setDimsd2, 282, 0, 0)              \
  I(DIMTOLJ, dimtolj, setDimtolj, 283, 1, 0)           \
  I(DIMTZIN, dimtzin, setDimtzin, 284, 0, 8)           \
  I(DIMALTZ, dimaltz, setDimaltz, 285, 0, 0)           \
  I(DIMALTTZ, dimalttz, setDimalttz, 286, 0, 0)        \
  B(DIMUPT, dimupt, setDimupt, 288, 0, 0)              \
  I(DIMATFIT, dimatfit, setDimatfit, 289, 3, 3)        \
  H(DIMTXSTY, dimtxsty, setDimtxsty, 340, 0, 0)        \
  H(DIMLDRBLK, dimldrblk, setDimldrblk, 341, 0, 0)     \
  H(DIMBLK, dimblk, setDimblk, 342, 0, 0)              \
  H(DIMBLK1, dimblk1, setDimblk1, 343, 0, 0)           \
  H(DIMBLK2, dimblk2, setDimblk2, 344, 0, 0)           \
  I(DIMLWD, dimlwd, setDimlwd, 371, -2, -2)            \
  I(DIMLWE, dimlwe, setDimlwe, 372, -2, -2)

enum class OdDimVar : int {
#define OD_DV_ENUM(N, a, s, c, e, m) N,
  OD_DIM_VARS(OD_DV_ENUM, OD_DV_ENUM, OD_DV_ENUM, OD_DV_ENUM, OD_DV_ENUM, OD_DV_ENUM)
#undef OD_DV_ENUM
  kCount
};

struct OdDimVarInfo {
  const char* name;
  int code;
  char kind;  // 'D', 'I', 'B', 'C', 'H', 'S'
};

// One full set of dimension-variable values.
class OdDbDimVars {
 public:
  using Value = std::variant<double, int32_t, OdString, OdDbObjectId>;
  static constexpr int kCount = static_cast<int>(OdDimVar::kCount);

  OdDbDimVars() { setDefaults(0); }
  // English (0) or metric (1) defaults; object ids are left null.
  void setDefaults(int measurement);

  static const OdDimVarInfo& info(OdDimVar v);
  // The variable of a name ("DIMASZ", any case) or of a DIMSTYLE group code; kCount if none.
  static OdDimVar byName(std::u16string_view name);
  static OdDimVar byCode(int code);

  const Value& get(OdDimVar v) const { return values_[static_cast<size_t>(v)]; }
  // Sets a value of the variable's kind; a wrong kind raises eInvalidInput.
  void set(OdDimVar v, Value value);
  double getDouble(OdDimVar v) const;
  int32_t getInt(OdDimVar v) const;
  OdString getString(OdDimVar v) const;
  OdDbObjectId getId(OdDimVar v) const;

  // DIMFIT and DIMUNIT are no longer stored: they derive from DIMATFIT/DIMTMOVE and
  // DIMLUNIT/DIMFRAC, and setting them splits the value back into those.
  int dimfit() const;
  void setDimfit(int fit);
  int dimunit() const;
  void setDimunit(int unit);

  bool operator==(const OdDbDimVars& o) const { return values_ == o.values_; }

 private:
  std::array<Value, kCount> values_;
};

// The values a dimension-like entity really uses: its style's values with the overrides of
// its "ACAD" extended data ("DSTYLE" followed by a braced list of code/value pairs) applied.
// Unknown codes and values of the wrong kind are ignored.
OdDbDimVars odDbEffectiveDimVars(const OdDbDimVars& style, const OdResBuf* xdata,
                                 OdDbDatabase* db);
// The "ACAD" extended data that carries `overrides` (variables given by value); appended to
// any other "ACAD" data the caller keeps.
OdResBufPtr odDbDimOverrideXData(const std::vector<std::pair<OdDimVar, OdDbDimVars::Value>>&
                                     overrides);
