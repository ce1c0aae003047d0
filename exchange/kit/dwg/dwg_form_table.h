#pragma once

// The field tables of the kinds the kit keeps as records: what a table says of each field and
// how a reader walks them. Private to the DWG code.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_opaque.h"

class DwgArchive;
class DwgBitReader;
class DwgIdResolver;

namespace dwg_form {

enum class Bit : uint8_t {
  BS,
  BL,
  BD,
  B,
  RC,
  Text,
  CMC,       // a colour: one 32-bit group in DXF (method byte, then red, green, blue or index)
  SoftRef,   // a soft pointer
  HardRef,   // a hard pointer
  NullRef,   // a hard pointer that DXF leaves out when null
  Aci,       // a colour that DXF holds as its index (a 16-bit group: 257 for none), so never a
             // true colour; files of every version give it in the 2004 form
  Index,     // a colour DXF holds as its index, as Aci, but which files before 2004 give alone
  StyleRef,  // a hard pointer to a text style, which DXF names (read as the id, written from
             // the id or the name)
  Sub,       // a subclass marker: DXF only
  Color,     // a colour: its index in the field's group, a true colour in the 42x group after it
  Real,      // a whole number in DWG that DXF holds as a real
  Const,     // a group of a fixed value (`def`) that DXF has and DWG lacks
  Point,     // three doubles: x in the field's group, y and z in the groups 10 and 20 past it
};

struct Field {
  Bit bit;
  int code;
  const char* sub = nullptr;  // the marker's text
  int since = 0;              // the first version that has the field
  // A number a later field takes when the groups, of an earlier version, lack it.
  int def = 0;
  // A count: the next `run` fields come as many times as it says (once when it is not 0, for
  // `once`).
  int run = 0;
  bool once = false;
  int until = 0;  // the first version without the field; 0 for none
  // The count's run starts this many fields past the count rather than right after it.
  int after = 0;
  // The largest count a record may hold (0: no limit of its own); a larger one is refused.
  int most = 0;
  // What a real field's usual value holds past `def`, which is whole.
  double fraction = 0;
  // A count given as a mask of four bits: the run comes once for each bit set.
  bool mask = false;
  // Another whole value a form without the field takes as its usual one (0: none).
  int alike = 0;
};

// Walks a form's fields in the record's order, each count's run of fields as many times as
// the count says.
class Walk {
 public:
  explicit Walk(std::span<const Field> fields) : f_(fields) {}
  bool done() const { return i_ >= f_.size(); }
  const Field& field() const { return f_[i_]; }
  // Past the current field, which held `value`; false for a count no record holds.
  bool next(int64_t value) {
    const Field& f = f_[i_];
    size_t at = i_ + 1;
    if (f.run) {
      const int64_t n = f.mask ? std::popcount(uint64_t(value) & 15) : f.once ? value != 0 : value;
      if (n < 0 || n > 4096 || (f.most && value > f.most)) return false;
      const size_t from = at + size_t(f.after);
      if (f.after) later_.push_back({from, from + size_t(f.run), n});
      else if (n) runs_.push_back({from, from + size_t(f.run), n});
      else at += size_t(f.run);
    }
    for (bool moved = true; moved;) {
      moved = false;
      while (!runs_.empty() && at == runs_.back().to) {
        if (--runs_.back().left > 0) {
          at = runs_.back().from;
          break;
        }
        runs_.pop_back();
      }
      // A run that starts past its count: entered or passed over when reached.
      for (size_t k = 0; k < later_.size(); ++k)
        if (later_[k].from == at) {
          const Run r = later_[k];
          later_.erase(later_.begin() + std::ptrdiff_t(k));
          if (r.left) runs_.push_back(r);
          else at = r.to, moved = true;
          break;
        }
    }
    i_ = at;
    return true;
  }

 private:
  struct Run {
    size_t from, to;
    int64_t left;
  };
  std::span<const Field> f_;
  size_t i_ = 0;
  std::vector<Run> runs_, later_;
};

// A field's `def` when it has no usual value: groups of a form without it do not convert.
constexpr int kNoUsual = -0x7FFFFFFF;

constexpr int k2010 = OdDb::vAC29;

struct Form {
  OdDbOpaqueClass cls;
  std::span<const Field> fields;
  // The first and last versions whose records have this form; 0: any.
  int since = 0, until = 0;
  // Puts the groups, read in the record's order, in the order DXF files give them.
  void (*toDxf)(std::vector<OdDbXrecordItem>&) = nullptr;
  // Puts groups in DXF's order back in the record's, before they are written.
  void (*fromDxf)(std::vector<OdDbXrecordItem>&) = nullptr;
  // For a kind whose forms convert into one another: whether `groups` (in DXF's order) are
  // those of one of its forms and, given `out`, them in the form of files of `version`, for a
  // DWG record (`record`) or for DXF where the two differ; false when a value has no place
  // there and does not hold its usual setting.
  bool (*in)(std::span<const OdDbXrecordItem> groups, int version, bool record,
             std::vector<OdDbXrecordItem>* out) = nullptr;
  // Gives the groups the values files of `version` hold where the forms differ only in them.
  void (*inVersion)(std::vector<OdDbXrecordItem>&, int version) = nullptr;
};

// The form of a setting object's kind (materials, the sun and the like); null for other kinds.
const Form* objectForm(std::string_view kind);

// The form of an image or annotation scale kind (a leader's scale context); null for others.
const Form* rasterForm(std::string_view kind);
// The form of table styles and of their cell style maps; null for other kinds.
const Form* tableForm(std::string_view kind);
// The form of an entity kind's own fields (past the common entity part); null for others.
const Form* entityForm(std::string_view kind);

// Reads the fields of `form` through `ar` (whose data stream is `data`) into DXF groups, in the
// record's order, references through `ids`; false when a field does not read.
bool readFields(const Form& form, int version, DwgArchive& ar, DwgBitReader& data, const DwgIdResolver& ids,
                std::vector<OdDbXrecordItem>& out);

}  // namespace dwg_form
