#include "exchange/kit/dwg/dwg_header.h"

#include <cmath>

#include "exchange/kit/dwg/dwg_archive.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

namespace {

using K = DwgVarKind;
// Versions: every one, R13 and R14 only, 2004 on.
constexpr int kAll0 = 0, kAll1 = 1000, kR14 = OdDb::vAC22, kR2004 = OdDb::vAC25;

constexpr DwgHeaderVar kSwitches[] = {
    {u"DIMASO", K::kBit, kAll0, kAll1, 1},  {u"DIMSHO", K::kBit, kAll0, kAll1, 1},
    {nullptr, K::kBit, kAll0, kR14},  // DIMSAV
    {u"PLINEGEN", K::kBit, kAll0, kAll1},   {u"ORTHOMODE", K::kBit, kAll0, kAll1},
    {u"REGENMODE", K::kBit, kAll0, kAll1},  {u"FILLMODE", K::kBit, kAll0, kAll1},
    {u"QTEXTMODE", K::kBit, kAll0, kAll1},  {u"PSLTSCALE", K::kBit, kAll0, kAll1},
    {u"LIMCHECK", K::kBit, kAll0, kAll1},   {nullptr, K::kBit, kAll0, kR14},  // BLIPMODE
    {nullptr, K::kBit, kR2004, kAll1},      {u"USRTIMER", K::kBit, kAll0, kAll1},
    {u"SKPOLY", K::kBit, kAll0, kAll1},     {u"ANGDIR", K::kBit, kAll0, kAll1},
    {u"SPLFRAME", K::kBit, kAll0, kAll1},   {nullptr, K::kBit, kAll0, kR14},  // ATTREQ
    {nullptr, K::kBit, kAll0, kR14},        // ATTDIA
    {u"MIRRTEXT", K::kBit, kAll0, kAll1},   {u"WORLDVIEW", K::kBit, kAll0, kAll1},
    {nullptr, K::kBit, kAll0, kR14},        // WIREFRAME
    {u"TILEMODE", K::kBit, kAll0, kAll1},   {u"PLIMCHECK", K::kBit, kAll0, kAll1},
    {u"VISRETAIN", K::kBit, kAll0, kAll1},  {nullptr, K::kBit, kAll0, kR14},  // DELOBJ
    {u"DISPSILH", K::kBit, kAll0, kAll1},   {nullptr, K::kBit, kAll0, kAll1},  // PELLIPSE
};

constexpr DwgHeaderVar kShorts[] = {
    {u"PROXYGRAPHICS", K::kShort, kAll0, kAll1, 1},
    {nullptr, K::kShort, kAll0, kR14},  // DRAGMODE
    {u"TREEDEPTH", K::kShort, kAll0, kAll1},  {u"LUNITS", K::kShort, kAll0, kAll1},
    {u"LUPREC", K::kShort, kAll0, kAll1},     {u"AUNITS", K::kShort, kAll0, kAll1},
    {u"AUPREC", K::kShort, kAll0, kAll1},     {nullptr, K::kLong, kAll0, kR14},  // OSMODE
    {u"ATTMODE", K::kShort, kAll0, kAll1},    {nullptr, K::kShort, kAll0, kR14},  // COORDS
    {u"PDMODE", K::kShort, kAll0, kAll1},     {nullptr, K::kShort, kAll0, kR14},  // PICKSTYLE
    {nullptr, K::kLong, kR2004, kAll1},       {nullptr, K::kLong, kR2004, kAll1},
    {nullptr, K::kLong, kR2004, kAll1},       {u"USERI1", K::kShort, kAll0, kAll1},
    {u"USERI2", K::kShort, kAll0, kAll1},     {u"USERI3", K::kShort, kAll0, kAll1},
    {u"USERI4", K::kShort, kAll0, kAll1},     {u"USERI5", K::kShort, kAll0, kAll1},
    {u"SPLINESEGS", K::kShort, kAll0, kAll1}, {u"SURFU", K::kShort, kAll0, kAll1},
    {u"SURFV", K::kShort, kAll0, kAll1},      {u"SURFTYPE", K::kShort, kAll0, kAll1},
    {u"SURFTAB1", K::kShort, kAll0, kAll1},   {u"SURFTAB2", K::kShort, kAll0, kAll1},
    {u"SPLINETYPE", K::kShort, kAll0, kAll1}, {u"SHADEDGE", K::kShort, kAll0, kAll1},
    {u"SHADEDIF", K::kShort, kAll0, kAll1},   {u"UNITMODE", K::kShort, kAll0, kAll1},
    {u"MAXACTVP", K::kShort, kAll0, kAll1},   {nullptr, K::kShort, kAll0, kAll1, 4},  // ISOLINES
    {u"CMLJUST", K::kShort, kAll0, kAll1},    {nullptr, K::kShort, kAll0, kAll1, 50},  // TEXTQLTY
};

constexpr DwgHeaderVar kReals[] = {
    {u"LTSCALE", K::kReal, kAll0, kAll1},   {u"TEXTSIZE", K::kReal, kAll0, kAll1},
    {u"TRACEWID", K::kReal, kAll0, kAll1},  {u"SKETCHINC", K::kReal, kAll0, kAll1},
    {u"FILLETRAD", K::kReal, kAll0, kAll1}, {u"THICKNESS", K::kReal, kAll0, kAll1},
    {u"ANGBASE", K::kReal, kAll0, kAll1},   {u"PDSIZE", K::kReal, kAll0, kAll1},
    {u"PLINEWID", K::kReal, kAll0, kAll1},  {u"USERR1", K::kReal, kAll0, kAll1},
    {u"USERR2", K::kReal, kAll0, kAll1},    {u"USERR3", K::kReal, kAll0, kAll1},
    {u"USERR4", K::kReal, kAll0, kAll1},    {u"USERR5", K::kReal, kAll0, kAll1},
    {u"CHAMFERA", K::kReal, kAll0, kAll1},  {u"CHAMFERB", K::kReal, kAll0, kAll1},
    {u"CHAMFERC", K::kReal, kAll0, kAll1},  {u"CHAMFERD", K::kReal, kAll0, kAll1},
    {nullptr, K::kReal, kAll0, kAll1, 0.5},  // FACETRES
    {u"CMLSCALE", K::kReal, kAll0, kAll1, 1}, {u"CELTSCALE", K::kReal, kAll0, kAll1, 1},
};

}  // namespace

std::span<const DwgHeaderVar> dwgHeaderSwitches() { return kSwitches; }
std::span<const DwgHeaderVar> dwgHeaderShorts() { return kShorts; }
std::span<const DwgHeaderVar> dwgHeaderReals() { return kReals; }

namespace {

// Writes the values the reader meets into the database; variables the kit does not keep are
// read and dropped.
class HeaderSink {
 public:
  // `strings` is null before 2007, when texts are in the data stream; `handles` is `r` then.
  HeaderSink(DwgBitReader& r, DwgBitReader* strings, DwgBitReader& handles, OdDbDatabase& db,
             OdCodePageId cp, bool r2004)
      : r_(r), s_(strings), h_(handles), db_(db), cp_(cp), r2004_(r2004) {}

  void b(const char16_t* name) { setInt(name, r_.bit()); }
  void bs(const char16_t* name) { setInt(name, r_.bitShort()); }
  void bl(const char16_t* name) { setInt(name, r_.bitLong()); }
  void bd(const char16_t* name) { setReal(name, r_.bitDouble()); }
  // One run of the shared descriptions, the variables `version` has.
  void run(std::span<const DwgHeaderVar> vars, int version) {
    for (const DwgHeaderVar& v : vars) {
      if (!v.in(version)) continue;
      switch (v.kind) {
        case DwgVarKind::kBit: b(v.name); break;
        case DwgVarKind::kShort: bs(v.name); break;
        case DwgVarKind::kLong: bl(v.name); break;
        case DwgVarKind::kReal: bd(v.name); break;
      }
    }
  }
  void p3(const char16_t* name) { setPoint(name, r_.bit3d()); }
  void p2(const char16_t* name) {
    OdGePoint2d p = r_.raw2d();
    setPoint(name, {p.x, p.y, 0});
  }
  OdString text() { return s_ ? s_->text16() : dwgDecode(r_.text8(), cp_); }
  void tv(const char16_t* name) {
    OdString s = text();
    if (name) set(name, OdResBuf::newRb(1, s));
  }
  // A date as days and milliseconds, kept as a Julian day.
  void date(const char16_t* name) {
    const int days = r_.bitLong();
    const int ms = r_.bitLong();
    setReal(name, double(days) + double(ms) / 86400000.0);
  }
  uint64_t h() { return h_.handle().value; }
  // The one reference kept in the data stream.
  uint64_t dataHandle() { return r_.handle().value; }
  DwgColor color() { return r_.cmColor(r2004_, s_); }
  void skip(int bits) { r_.bits(bits); }

  void setInt(const char16_t* name, int v) {
    if (name) set(name, OdResBuf::newRb(70, int32_t(v)));
  }
  void setReal(const char16_t* name, double v) {
    if (name && std::isfinite(v)) set(name, OdResBuf::newRb(40, v));
  }
  void setPoint(const char16_t* name, const OdGePoint3d& p) {
    if (name && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
      set(name, OdResBuf::newRb(10, p));
  }
  // Dimension variables go to the current dimension set.
  void dimD(OdDimVar v) {
    const double d = r_.bitDouble();
    if (std::isfinite(d)) db_.dimVars().set(v, d);
  }
  void dimI(OdDimVar v, int value) { db_.dimVars().set(v, int32_t(value)); }
  void dimS(OdDimVar v) {
    OdString s = text();
    if (!r_.failed()) db_.dimVars().set(v, s);
  }
  void dimColor(OdDimVar v) {
    const DwgColor c = color();
    if (c.index >= 0 && c.index <= 256) db_.dimVars().set(v, int32_t(c.index));
  }

 private:
  void set(const char16_t* name, const OdResBufPtr& v) {
    if (r_.failed() || (s_ && s_->failed())) return;
    try {
      if (OdDbDatabase::headerVarInfo(name)) db_.setSysVar(name, v.get());
    } catch (const OdError&) {
      // A value the database refuses keeps its default.
    }
  }
  DwgBitReader& r_;
  DwgBitReader* s_;
  DwgBitReader& h_;
  OdDbDatabase& db_;
  OdCodePageId cp_;
  bool r2004_;
};

}  // namespace

void dwgReadHeaderVariables(DwgStreams& in, int version, OdCodePageId cp, OdDbDatabase& db,
                            DwgTableHandles& t) {
  const bool r14 = version < OdDb::vAC23;     // R13 and R14 forms
  const bool r2004 = version >= OdDb::vAC25;  // colours with true colour and names
  const bool r2007 = version >= OdDb::vAC27;  // texts and handles in their own streams
  const bool r2010 = version >= OdDb::vAC29;
  const bool r2013 = version >= OdDb::vAC31;
  DwgBitReader& r = in.data;
  HeaderSink s(r, in.split ? &in.strings : nullptr, in.split ? in.handles : in.data, db, cp,
               r2004);
  if (r2013) r.bitLongLong();                 // REQUIREDVERSIONS
  for (int i = 0; i < 4; ++i) r.bitDouble();  // unit ratios
  for (int i = 0; i < 4; ++i) s.tv(nullptr);  // unit names
  r.bitLong();
  r.bitLong();
  if (r14) r.bitShort();
  if (!r2004) s.h();      // current view
  s.run(dwgHeaderSwitches(), version);
  s.run(dwgHeaderShorts(), version);
  s.run(dwgHeaderReals(), version);
  s.tv(u"MENU");  // from 2007 in the string stream, in the same order
  s.date(u"TDCREATE");
  s.date(u"TDUPDATE");
  if (r2004)
    for (int i = 0; i < 3; ++i) r.bitLong();
  s.date(u"TDINDWG");
  s.date(u"TDUSRTIMER");
  {
    const DwgColor c = s.color();
    if (c.index >= 0 && c.index <= 256) s.setInt(u"CECOLOR", c.index);
  }
  s.dataHandle();  // HANDSEED: the database numbers its own handles
  t.clayer = s.h();
  t.textstyle = s.h();
  t.celtype = s.h();
  if (r2007) s.h();  // CMATERIAL
  t.dimstyle = s.h();
  s.h();  // CMLSTYLE
  if (!r14) s.bd(u"PSVPSCALE");
  s.p3(u"PINSBASE");
  s.p3(u"PEXTMIN");
  s.p3(u"PEXTMAX");
  s.p2(u"PLIMMIN");
  s.p2(u"PLIMMAX");
  s.bd(u"PELEVATION");
  for (int i = 0; i < 3; ++i) r.bit3d();  // paper-space UCS origin and axes
  s.h();                                  // PUCSNAME
  if (!r14) {
    s.h();
    r.bitShort();
    s.h();
    for (int i = 0; i < 6; ++i) r.bit3d();
  }
  s.p3(u"INSBASE");
  s.p3(u"EXTMIN");
  s.p3(u"EXTMAX");
  s.p2(u"LIMMIN");
  s.p2(u"LIMMAX");
  s.bd(u"ELEVATION");
  s.p3(u"UCSORG");
  s.p3(u"UCSXDIR");
  s.p3(u"UCSYDIR");
  s.h();  // UCSNAME
  if (!r14) {
    s.h();
    r.bitShort();
    s.h();
    for (int i = 0; i < 6; ++i) r.bit3d();
    s.dimS(OdDimVar::DIMPOST);
    s.dimS(OdDimVar::DIMAPOST);
  }
  if (r14) {
    for (OdDimVar v : {OdDimVar::DIMTOL, OdDimVar::DIMLIM, OdDimVar::DIMTIH, OdDimVar::DIMTOH,
                       OdDimVar::DIMSE1, OdDimVar::DIMSE2, OdDimVar::DIMALT, OdDimVar::DIMTOFL,
                       OdDimVar::DIMSAH, OdDimVar::DIMTIX, OdDimVar::DIMSOXD})
      s.dimI(v, r.bit());
    s.dimI(OdDimVar::DIMALTD, r.rawChar());
    s.dimI(OdDimVar::DIMZIN, r.rawChar());
    s.dimI(OdDimVar::DIMSD1, r.bit());
    s.dimI(OdDimVar::DIMSD2, r.bit());
    s.dimI(OdDimVar::DIMTOLJ, r.rawChar());
    s.dimI(OdDimVar::DIMJUST, r.rawChar());
    const int fit = r.rawChar();
    s.dimI(OdDimVar::DIMUPT, r.bit());
    s.dimI(OdDimVar::DIMTZIN, r.rawChar());
    s.dimI(OdDimVar::DIMALTZ, r.rawChar());
    s.dimI(OdDimVar::DIMALTTZ, r.rawChar());
    s.dimI(OdDimVar::DIMTAD, r.rawChar());
    const int unit = r.bitShort();
    s.dimI(OdDimVar::DIMAUNIT, r.bitShort());
    s.dimI(OdDimVar::DIMDEC, r.bitShort());
    s.dimI(OdDimVar::DIMTDEC, r.bitShort());
    s.dimI(OdDimVar::DIMALTU, r.bitShort());
    s.dimI(OdDimVar::DIMALTTD, r.bitShort());
    t.dimtxsty = s.h();
    if (!r.failed()) {
      db.dimVars().setDimfit(fit);
      db.dimVars().setDimunit(unit);
    }
  }
  for (OdDimVar v :
       {OdDimVar::DIMSCALE, OdDimVar::DIMASZ, OdDimVar::DIMEXO, OdDimVar::DIMDLI, OdDimVar::DIMEXE,
        OdDimVar::DIMRND, OdDimVar::DIMDLE, OdDimVar::DIMTP, OdDimVar::DIMTM})
    s.dimD(v);
  if (r2007) {
    r.bitDouble();  // DIMFXL
    r.bitDouble();  // DIMJOGANG
    r.bitShort();   // DIMTFILL
    s.color();      // DIMTFILLCLR
  }
  if (!r14) {
    for (OdDimVar v : {OdDimVar::DIMTOL, OdDimVar::DIMLIM, OdDimVar::DIMTIH, OdDimVar::DIMTOH,
                       OdDimVar::DIMSE1, OdDimVar::DIMSE2})
      s.dimI(v, r.bit());
    s.dimI(OdDimVar::DIMTAD, r.bitShort());
    s.dimI(OdDimVar::DIMZIN, r.bitShort());
    s.dimI(OdDimVar::DIMAZIN, r.bitShort());
  }
  if (r2007) r.bitShort();  // DIMARCSYM
  for (OdDimVar v : {OdDimVar::DIMTXT, OdDimVar::DIMCEN, OdDimVar::DIMTSZ, OdDimVar::DIMALTF,
                     OdDimVar::DIMLFAC, OdDimVar::DIMTVP, OdDimVar::DIMTFAC, OdDimVar::DIMGAP})
    s.dimD(v);
  if (r14) {
    s.dimS(OdDimVar::DIMPOST);
    s.dimS(OdDimVar::DIMAPOST);
    for (int i = 0; i < 3; ++i) r.text8();  // arrow block names
  } else {
    s.dimD(OdDimVar::DIMALTRND);
    s.dimI(OdDimVar::DIMALT, r.bit());
    s.dimI(OdDimVar::DIMALTD, r.bitShort());
    s.dimI(OdDimVar::DIMTOFL, r.bit());
    s.dimI(OdDimVar::DIMSAH, r.bit());
    s.dimI(OdDimVar::DIMTIX, r.bit());
    s.dimI(OdDimVar::DIMSOXD, r.bit());
  }
  s.dimColor(OdDimVar::DIMCLRD);
  s.dimColor(OdDimVar::DIMCLRE);
  s.dimColor(OdDimVar::DIMCLRT);
  if (!r14) {
    for (OdDimVar v :
         {OdDimVar::DIMADEC, OdDimVar::DIMDEC, OdDimVar::DIMTDEC, OdDimVar::DIMALTU,
          OdDimVar::DIMALTTD, OdDimVar::DIMAUNIT, OdDimVar::DIMFRAC, OdDimVar::DIMLUNIT,
          OdDimVar::DIMDSEP, OdDimVar::DIMTMOVE, OdDimVar::DIMJUST})
      s.dimI(v, r.bitShort());
    s.dimI(OdDimVar::DIMSD1, r.bit());
    s.dimI(OdDimVar::DIMSD2, r.bit());
    for (OdDimVar v : {OdDimVar::DIMTOLJ, OdDimVar::DIMTZIN, OdDimVar::DIMALTZ, OdDimVar::DIMALTTZ})
      s.dimI(v, r.bitShort());
    s.dimI(OdDimVar::DIMUPT, r.bit());
    s.dimI(OdDimVar::DIMATFIT, r.bitShort());
    if (r2007) r.bit();  // DIMFXLON
    if (r2010) {
      r.bit();         // DIMTXTDIRECTION
      r.bitDouble();   // DIMALTMZF
      s.tv(nullptr);   // DIMALTMZS
      r.bitDouble();   // DIMMZF
      s.tv(nullptr);   // DIMMZS
    }
    t.dimtxsty = s.h();
    t.dimldrblk = s.h();
    t.dimblk = s.h();
    t.dimblk1 = s.h();
    t.dimblk2 = s.h();
    if (r2007)
      for (int i = 0; i < 3; ++i) s.h();  // dimension and extension line linetypes
    s.dimI(OdDimVar::DIMLWD, r.bitShort());
    s.dimI(OdDimVar::DIMLWE, r.bitShort());
  }
  t.blockControl = s.h();
  t.layerControl = s.h();
  t.styleControl = s.h();
  t.ltypeControl = s.h();
  t.viewControl = s.h();
  t.ucsControl = s.h();
  t.vportControl = s.h();
  t.appidControl = s.h();
  t.dimstyleControl = s.h();
  if (!r2004) s.h();  // viewport entity control
  t.groupDictionary = s.h();
  t.mlineStyleDictionary = s.h();
  t.namedObjects = s.h();
  if (!r14) {
    r.bitShort();  // TSTACKALIGN
    r.bitShort();  // TSTACKSIZE
    s.tv(u"HYPERLINKBASE");
    s.tv(u"STYLESHEET");
    t.layoutDictionary = s.h();
    s.h();  // plot settings
    t.plotStyleDictionary = s.h();
    if (r2004) {
      s.h();  // materials
      s.h();  // colours
    }
    if (r2007) s.h();  // visual styles
    if (r2013) s.h();
    const int flags = r.bitLong();
    if (!r.failed()) {
      static constexpr int kWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                         53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
      const int lw = flags & 0x1F;
      s.setInt(u"CELWEIGHT", lw < 24 ? kWeights[lw] : lw == 30 ? -2 : lw == 31 ? -3 : -1);
      s.setInt(u"ENDCAPS", (flags & 0x60) >> 5);
      s.setInt(u"JOINSTYLE", (flags & 0x180) >> 7);
      s.setInt(u"LWDISPLAY", (flags & 0x200) ? 0 : 1);
      s.setInt(u"XEDIT", (flags & 0x400) ? 0 : 1);
      s.setInt(u"EXTNAMES", (flags & 0x800) ? 1 : 0);
      s.setInt(u"PSTYLEMODE", (flags & 0x2000) ? 1 : 0);
      s.setInt(u"OLESTARTUP", (flags & 0x4000) ? 1 : 0);
    }
    s.bs(u"INSUNITS");
    const int pstype = r.bitShort();
    s.setInt(u"CEPSNTYPE", pstype);
    if (pstype == 3) s.h();
    s.tv(nullptr);  // fingerprint
    s.tv(nullptr);  // version id
  }
  if (r2004) {
    for (int i = 0; i < 6; ++i) r.rawChar();  // SORTENTS to HALOGAP
    r.bitShort();                             // OBSCOLOR
    r.bitShort();                             // INTERSECTIONCOLOR
    r.rawChar();                              // OBSLTYPE
    r.rawChar();                              // INTERSECTIONDISPLAY
    s.tv(nullptr);                            // PROJECTNAME
  }
  t.paperSpace = s.h();
  t.modelSpace = s.h();
  // By-layer, by-block and continuous linetypes follow; the control object names them too.
}
