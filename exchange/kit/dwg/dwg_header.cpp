/*
 * Reads and writes the variables of a drawing's header, and the dimension variables of a style or
 * of the current set, by walking two tables whose row order is the order of the fields in the
 * file. The same walk serves both directions: a value is fetched when writing, passed through the
 * archive, then stored when reading. The header walk hands over to the dimension walk at one row
 * of its table, and both reach the database through a small adapter that supplies defaults and
 * swallows refusals. References are only gathered as handles during the walk, so the ones found
 * under a variable's name must be applied in a later step, once handles can be turned into object
 * ids.
 */
#include "exchange/kit/dwg/dwg_header.h"

#include <cmath>
#include <iterator>
#include <optional>

#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

namespace {

// Versions: every one, R13 and R14 only, 2000 on, up to 2000, 2004 on, 2007 on, 2010 on,
// 2013 on.
constexpr int kAll0 = 0, kAll1 = 1000, kR14 = OdDb::vAC22, kR2000 = OdDb::vAC23,
              kTo2000 = OdDb::vAC24, kR2004 = OdDb::vAC25, kR2007 = OdDb::vAC27,
              kR2010 = OdDb::vAC29, kR2013 = OdDb::vAC31;

// ---- Dimension variables ----

using D = DwgDimKind;
using V = OdDimVar;
// Marks a row whose value has no place among the dimension variables. Such a row is either derived
// from them (DIMFIT, DIMUNIT), or names a header variable that holds the value for the current
// set.
constexpr V kNone = OdDimVar::kCount;

// Row order is file order, and nothing in the file names a field, so a row moved, dropped or given
// a wrong version range shifts what is read after it. A variable whose place or width changed has
// a row for each form: DIMALTD is a byte up to R14 and a short from 2000 on, in another position.
// A number after the versions is the value written when nothing else supplies one, as 100 for
// DIMMZF.
constexpr DwgDimField kDims[] = {
    // R13 and R14: switches and small numbers first, as bytes where later versions use shorts.
    {V::DIMTOL, D::kBit, kAll0, kR14},     {V::DIMLIM, D::kBit, kAll0, kR14},
    {V::DIMTIH, D::kBit, kAll0, kR14},     {V::DIMTOH, D::kBit, kAll0, kR14},
    {V::DIMSE1, D::kBit, kAll0, kR14},     {V::DIMSE2, D::kBit, kAll0, kR14},
    {V::DIMALT, D::kBit, kAll0, kR14},     {V::DIMTOFL, D::kBit, kAll0, kR14},
    {V::DIMSAH, D::kBit, kAll0, kR14},     {V::DIMTIX, D::kBit, kAll0, kR14},
    {V::DIMSOXD, D::kBit, kAll0, kR14},    {V::DIMALTD, D::kRawChar, kAll0, kR14},
    {V::DIMZIN, D::kRawChar, kAll0, kR14}, {V::DIMSD1, D::kBit, kAll0, kR14},
    {V::DIMSD2, D::kBit, kAll0, kR14},     {V::DIMTOLJ, D::kRawChar, kAll0, kR14},
    {V::DIMJUST, D::kRawChar, kAll0, kR14}, {kNone, D::kFit, kAll0, kR14},  // DIMFIT
    {V::DIMUPT, D::kBit, kAll0, kR14},     {V::DIMTZIN, D::kRawChar, kAll0, kR14},
    {V::DIMALTZ, D::kRawChar, kAll0, kR14}, {V::DIMALTTZ, D::kRawChar, kAll0, kR14},
    {V::DIMTAD, D::kRawChar, kAll0, kR14}, {kNone, D::kUnit, kAll0, kR14},  // DIMUNIT
    {V::DIMAUNIT, D::kShort, kAll0, kR14}, {V::DIMDEC, D::kShort, kAll0, kR14},
    {V::DIMTDEC, D::kShort, kAll0, kR14},  {V::DIMALTU, D::kShort, kAll0, kR14},
    {V::DIMALTTD, D::kShort, kAll0, kR14}, {V::DIMTXSTY, D::kHandle, kAll0, kR14},
    // 2000 on: the suffixes lead.
    {V::DIMPOST, D::kText, kR2000, kAll1}, {V::DIMAPOST, D::kText, kR2000, kAll1},
    {V::DIMSCALE, D::kReal, kAll0, kAll1}, {V::DIMASZ, D::kReal, kAll0, kAll1},
    {V::DIMEXO, D::kReal, kAll0, kAll1},   {V::DIMDLI, D::kReal, kAll0, kAll1},
    {V::DIMEXE, D::kReal, kAll0, kAll1},   {V::DIMRND, D::kReal, kAll0, kAll1},
    {V::DIMDLE, D::kReal, kAll0, kAll1},   {V::DIMTP, D::kReal, kAll0, kAll1},
    {V::DIMTM, D::kReal, kAll0, kAll1},
    {kNone, D::kReal, kR2007, kAll1, 1, u"DIMFXL"},
    {kNone, D::kReal, kR2007, kAll1, M_PI / 4, u"DIMJOGANG"},
    {kNone, D::kShort, kR2007, kAll1, 0, u"DIMTFILL"},
    {kNone, D::kColor, kR2007, kAll1, 0, u"DIMTFILLCLR"},
    {V::DIMTOL, D::kBit, kR2000, kAll1},   {V::DIMLIM, D::kBit, kR2000, kAll1},
    {V::DIMTIH, D::kBit, kR2000, kAll1},   {V::DIMTOH, D::kBit, kR2000, kAll1},
    {V::DIMSE1, D::kBit, kR2000, kAll1},   {V::DIMSE2, D::kBit, kR2000, kAll1},
    {V::DIMTAD, D::kShort, kR2000, kAll1}, {V::DIMZIN, D::kShort, kR2000, kAll1},
    {V::DIMAZIN, D::kShort, kR2000, kAll1},
    {kNone, D::kShort, kR2007, kAll1, 0, u"DIMARCSYM"},
    {V::DIMTXT, D::kReal, kAll0, kAll1},   {V::DIMCEN, D::kReal, kAll0, kAll1},
    {V::DIMTSZ, D::kReal, kAll0, kAll1},   {V::DIMALTF, D::kReal, kAll0, kAll1},
    {V::DIMLFAC, D::kReal, kAll0, kAll1},  {V::DIMTVP, D::kReal, kAll0, kAll1},
    {V::DIMTFAC, D::kReal, kAll0, kAll1},  {V::DIMGAP, D::kReal, kAll0, kAll1},
    // R13 and R14: the suffixes and the arrow blocks by name.
    {V::DIMPOST, D::kText, kAll0, kR14},   {V::DIMAPOST, D::kText, kAll0, kR14},
    {V::DIMBLK, D::kBlockName, kAll0, kR14},
    {V::DIMBLK1, D::kBlockName, kAll0, kR14},
    {V::DIMBLK2, D::kBlockName, kAll0, kR14},
    {V::DIMALTRND, D::kReal, kR2000, kAll1}, {V::DIMALT, D::kBit, kR2000, kAll1},
    {V::DIMALTD, D::kShort, kR2000, kAll1}, {V::DIMTOFL, D::kBit, kR2000, kAll1},
    {V::DIMSAH, D::kBit, kR2000, kAll1},   {V::DIMTIX, D::kBit, kR2000, kAll1},
    {V::DIMSOXD, D::kBit, kR2000, kAll1},
    {V::DIMCLRD, D::kColor, kAll0, kAll1}, {V::DIMCLRE, D::kColor, kAll0, kAll1},
    {V::DIMCLRT, D::kColor, kAll0, kAll1},
    {V::DIMADEC, D::kShort, kR2000, kAll1}, {V::DIMDEC, D::kShort, kR2000, kAll1},
    {V::DIMTDEC, D::kShort, kR2000, kAll1}, {V::DIMALTU, D::kShort, kR2000, kAll1},
    {V::DIMALTTD, D::kShort, kR2000, kAll1}, {V::DIMAUNIT, D::kShort, kR2000, kAll1},
    {V::DIMFRAC, D::kShort, kR2000, kAll1}, {V::DIMLUNIT, D::kShort, kR2000, kAll1},
    {V::DIMDSEP, D::kShort, kR2000, kAll1}, {V::DIMTMOVE, D::kShort, kR2000, kAll1},
    {V::DIMJUST, D::kShort, kR2000, kAll1}, {V::DIMSD1, D::kBit, kR2000, kAll1},
    {V::DIMSD2, D::kBit, kR2000, kAll1},   {V::DIMTOLJ, D::kShort, kR2000, kAll1},
    {V::DIMTZIN, D::kShort, kR2000, kAll1}, {V::DIMALTZ, D::kShort, kR2000, kAll1},
    {V::DIMALTTZ, D::kShort, kR2000, kAll1}, {V::DIMUPT, D::kBit, kR2000, kAll1},
    {V::DIMATFIT, D::kShort, kR2000, kAll1},
    {kNone, D::kBit, kR2007, kAll1, 0, u"DIMFXLON"},
    {kNone, D::kBit, kR2010, kAll1, 0, u"DIMTXTDIRECTION"},
    {kNone, D::kReal, kR2010, kAll1, 100, u"DIMALTMZF"},
    {kNone, D::kText, kR2010, kAll1, 0, u"DIMALTMZS"},
    {kNone, D::kReal, kR2010, kAll1, 100, u"DIMMZF"},
    {kNone, D::kText, kR2010, kAll1, 0, u"DIMMZS"},
    {V::DIMTXSTY, D::kHandle, kR2000, kAll1}, {V::DIMLDRBLK, D::kHandle, kR2000, kAll1},
    {V::DIMBLK, D::kHandle, kR2000, kAll1},  {V::DIMBLK1, D::kHandle, kR2000, kAll1},
    {V::DIMBLK2, D::kHandle, kR2000, kAll1},
    {kNone, D::kHandle, kR2007, kAll1, 0, u"DIMLTYPE"},
    {kNone, D::kHandle, kR2007, kAll1, 0, u"DIMLTEX1"},
    {kNone, D::kHandle, kR2007, kAll1, 0, u"DIMLTEX2"},
    {V::DIMLWD, D::kShort, kR2000, kAll1}, {V::DIMLWE, D::kShort, kR2000, kAll1},
};

// Gives the slot that holds a reference's handle, or null for a variable that has none. The caller
// must still pass a handle through the archive on null, to stay in step with the file.
uint64_t* dimRef(DwgDimRefs& refs, OdDimVar v) {
  switch (v) {
    case V::DIMTXSTY: return &refs.txsty;
    case V::DIMLDRBLK: return &refs.ldrblk;
    case V::DIMBLK: return &refs.blk;
    case V::DIMBLK1: return &refs.blk1;
    case V::DIMBLK2: return &refs.blk2;
    default: return nullptr;
  }
}

// Whatever is not DIMBLK1 or DIMBLK2 falls to the common arrow block's name, so this suits only
// the rows of kind kBlockName, which are DIMBLK, DIMBLK1 and DIMBLK2.
OdString* dimBlockName(DwgDimRefs& refs, OdDimVar v) {
  return v == V::DIMBLK1 ? &refs.blk1Name : v == V::DIMBLK2 ? &refs.blk2Name : &refs.blkName;
}

// ---- Header variables ----

using K = DwgVarKind;
using T = DwgTableHandles;

// As with the dimension rows, the order here is the order in the file. A row without a name still
// takes up its place: its plain value is written from the default in the row and dropped on
// reading. A row's index is also the key under which handles without a home are kept between
// reading and writing, so inserting a row changes the keys of those after it.
constexpr DwgHeaderVar kVars[] = {
    {nullptr, K::kLongLong, kR2013, kAll1},  // REQUIREDVERSIONS
    // Unit ratios and names.
    {nullptr, K::kReal, kAll0, kAll1, {412148564080.0}},
    {nullptr, K::kReal, kAll0, kAll1, {1}},
    {nullptr, K::kReal, kAll0, kAll1, {1}},
    {nullptr, K::kReal, kAll0, kAll1, {1}},
    {nullptr, K::kText, kAll0, kAll1, {}, nullptr, u"m"},
    {nullptr, K::kText, kAll0, kAll1},
    {nullptr, K::kText, kAll0, kAll1},
    {nullptr, K::kText, kAll0, kAll1},
    {nullptr, K::kLong, kAll0, kAll1, {24}},
    {nullptr, K::kLong, kAll0, kAll1},
    {nullptr, K::kShort, kAll0, kR14},
    {nullptr, K::kHandle, kAll0, kTo2000},  // current viewport entity
    // Switches.
    {u"DIMASO", K::kBit, kAll0, kAll1, {1}},  {u"DIMSHO", K::kBit, kAll0, kAll1, {1}},
    {u"DIMSAV", K::kBit, kAll0, kR14},
    {u"PLINEGEN", K::kBit, kAll0, kAll1},   {u"ORTHOMODE", K::kBit, kAll0, kAll1},
    {u"REGENMODE", K::kBit, kAll0, kAll1},  {u"FILLMODE", K::kBit, kAll0, kAll1},
    {u"QTEXTMODE", K::kBit, kAll0, kAll1},  {u"PSLTSCALE", K::kBit, kAll0, kAll1},
    {u"LIMCHECK", K::kBit, kAll0, kAll1},   {u"BLIPMODE", K::kBit, kAll0, kR14},
    {nullptr, K::kBit, kR2004, kAll1},      {u"USRTIMER", K::kBit, kAll0, kAll1},
    {u"SKPOLY", K::kBit, kAll0, kAll1},     {u"ANGDIR", K::kBit, kAll0, kAll1},
    {u"SPLFRAME", K::kBit, kAll0, kAll1},   {u"ATTREQ", K::kBit, kAll0, kR14},
    {u"ATTDIA", K::kBit, kAll0, kR14},
    {u"MIRRTEXT", K::kBit, kAll0, kAll1},   {u"WORLDVIEW", K::kBit, kAll0, kAll1},
    {u"WIREFRAME", K::kBit, kAll0, kR14},
    {u"TILEMODE", K::kBit, kAll0, kAll1},   {u"PLIMCHECK", K::kBit, kAll0, kAll1},
    {u"VISRETAIN", K::kBit, kAll0, kAll1},  {u"DELOBJ", K::kBit, kAll0, kR14},
    {u"DISPSILH", K::kBit, kAll0, kAll1},   {u"PELLIPSE", K::kBit, kAll0, kAll1},
    // Shorts.
    {u"PROXYGRAPHICS", K::kShort, kAll0, kAll1, {1}},
    {u"DRAGMODE", K::kShort, kAll0, kR14},
    {u"TREEDEPTH", K::kShort, kAll0, kAll1},  {u"LUNITS", K::kShort, kAll0, kAll1},
    {u"LUPREC", K::kShort, kAll0, kAll1},     {u"AUNITS", K::kShort, kAll0, kAll1},
    {u"AUPREC", K::kShort, kAll0, kAll1},     {u"OSMODE", K::kLong, kAll0, kR14},
    {u"ATTMODE", K::kShort, kAll0, kAll1},    {u"COORDS", K::kShort, kAll0, kR14},
    {u"PDMODE", K::kShort, kAll0, kAll1},     {u"PICKSTYLE", K::kShort, kAll0, kR14},
    {nullptr, K::kLong, kR2004, kAll1},       {nullptr, K::kLong, kR2004, kAll1},
    {nullptr, K::kLong, kR2004, kAll1},       {u"USERI1", K::kShort, kAll0, kAll1},
    {u"USERI2", K::kShort, kAll0, kAll1},     {u"USERI3", K::kShort, kAll0, kAll1},
    {u"USERI4", K::kShort, kAll0, kAll1},     {u"USERI5", K::kShort, kAll0, kAll1},
    {u"SPLINESEGS", K::kShort, kAll0, kAll1}, {u"SURFU", K::kShort, kAll0, kAll1},
    {u"SURFV", K::kShort, kAll0, kAll1},      {u"SURFTYPE", K::kShort, kAll0, kAll1},
    {u"SURFTAB1", K::kShort, kAll0, kAll1},   {u"SURFTAB2", K::kShort, kAll0, kAll1},
    {u"SPLINETYPE", K::kShort, kAll0, kAll1}, {u"SHADEDGE", K::kShort, kAll0, kAll1},
    {u"SHADEDIF", K::kShort, kAll0, kAll1},   {u"UNITMODE", K::kShort, kAll0, kAll1},
    {u"MAXACTVP", K::kShort, kAll0, kAll1},   {u"ISOLINES", K::kShort, kAll0, kAll1, {4}},
    {u"CMLJUST", K::kShort, kAll0, kAll1},    {u"TEXTQLTY", K::kShort, kAll0, kAll1, {50}},
    // Reals.
    {u"LTSCALE", K::kReal, kAll0, kAll1},   {u"TEXTSIZE", K::kReal, kAll0, kAll1},
    {u"TRACEWID", K::kReal, kAll0, kAll1},  {u"SKETCHINC", K::kReal, kAll0, kAll1},
    {u"FILLETRAD", K::kReal, kAll0, kAll1}, {u"THICKNESS", K::kReal, kAll0, kAll1},
    {u"ANGBASE", K::kReal, kAll0, kAll1},   {u"PDSIZE", K::kReal, kAll0, kAll1},
    {u"PLINEWID", K::kReal, kAll0, kAll1},  {u"USERR1", K::kReal, kAll0, kAll1},
    {u"USERR2", K::kReal, kAll0, kAll1},    {u"USERR3", K::kReal, kAll0, kAll1},
    {u"USERR4", K::kReal, kAll0, kAll1},    {u"USERR5", K::kReal, kAll0, kAll1},
    {u"CHAMFERA", K::kReal, kAll0, kAll1},  {u"CHAMFERB", K::kReal, kAll0, kAll1},
    {u"CHAMFERC", K::kReal, kAll0, kAll1},  {u"CHAMFERD", K::kReal, kAll0, kAll1},
    {u"FACETRES", K::kReal, kAll0, kAll1, {0.5}},
    {u"CMLSCALE", K::kReal, kAll0, kAll1, {1}}, {u"CELTSCALE", K::kReal, kAll0, kAll1, {1}},
    {u"MENU", K::kText, kAll0, kAll1},
    {u"TDCREATE", K::kDate, kAll0, kAll1},
    {u"TDUPDATE", K::kDate, kAll0, kAll1},
    {nullptr, K::kLong, kR2004, kAll1},
    {nullptr, K::kLong, kR2004, kAll1},
    {nullptr, K::kLong, kR2004, kAll1},
    {u"TDINDWG", K::kDate, kAll0, kAll1},
    {u"TDUSRTIMER", K::kDate, kAll0, kAll1},
    {u"CECOLOR", K::kColor, kAll0, kAll1, {256}},
    {u"HANDSEED", K::kHandSeed, kAll0, kAll1, {}, &T::handseed},
    {u"CLAYER", K::kHandle, kAll0, kAll1, {}, &T::clayer},
    {u"TEXTSTYLE", K::kHandle, kAll0, kAll1, {}, &T::textstyle},
    {u"CELTYPE", K::kHandle, kAll0, kAll1, {}, &T::celtype},
    {u"CMATERIAL", K::kHandle, kR2007, kAll1},
    {u"DIMSTYLE", K::kHandle, kAll0, kAll1, {}, &T::dimstyle},
    {u"CMLSTYLE", K::kHandle, kAll0, kAll1, {}, &T::cmlstyle},
    {u"PSVPSCALE", K::kReal, kR2000, kAll1},
    // Paper space: base, extents, limits, elevation and UCS.
    {u"PINSBASE", K::kPoint3, kAll0, kAll1},
    {u"PEXTMIN", K::kPoint3, kAll0, kAll1},
    {u"PEXTMAX", K::kPoint3, kAll0, kAll1},
    {u"PLIMMIN", K::kPoint2, kAll0, kAll1},
    {u"PLIMMAX", K::kPoint2, kAll0, kAll1},
    {u"PELEVATION", K::kReal, kAll0, kAll1},
    {u"PUCSORG", K::kPoint3, kAll0, kAll1},
    {u"PUCSXDIR", K::kPoint3, kAll0, kAll1, {1, 0, 0}},
    {u"PUCSYDIR", K::kPoint3, kAll0, kAll1, {0, 1, 0}},
    {u"PUCSNAME", K::kHandle, kAll0, kAll1},
    {u"PUCSORTHOREF", K::kHandle, kR2000, kAll1},
    {u"PUCSORTHOVIEW", K::kShort, kR2000, kAll1},
    {u"PUCSBASE", K::kHandle, kR2000, kAll1},
    {u"PUCSORGTOP", K::kPoint3, kR2000, kAll1},
    {u"PUCSORGBOTTOM", K::kPoint3, kR2000, kAll1},
    {u"PUCSORGLEFT", K::kPoint3, kR2000, kAll1},
    {u"PUCSORGRIGHT", K::kPoint3, kR2000, kAll1},
    {u"PUCSORGFRONT", K::kPoint3, kR2000, kAll1},
    {u"PUCSORGBACK", K::kPoint3, kR2000, kAll1},
    // Model space, the same.
    {u"INSBASE", K::kPoint3, kAll0, kAll1},
    {u"EXTMIN", K::kPoint3, kAll0, kAll1},
    {u"EXTMAX", K::kPoint3, kAll0, kAll1},
    {u"LIMMIN", K::kPoint2, kAll0, kAll1},
    {u"LIMMAX", K::kPoint2, kAll0, kAll1},
    {u"ELEVATION", K::kReal, kAll0, kAll1},
    {u"UCSORG", K::kPoint3, kAll0, kAll1},
    {u"UCSXDIR", K::kPoint3, kAll0, kAll1},
    {u"UCSYDIR", K::kPoint3, kAll0, kAll1},
    {u"UCSNAME", K::kHandle, kAll0, kAll1},
    {u"UCSORTHOREF", K::kHandle, kR2000, kAll1},
    {u"UCSORTHOVIEW", K::kShort, kR2000, kAll1},
    {u"UCSBASE", K::kHandle, kR2000, kAll1},
    {u"UCSORGTOP", K::kPoint3, kR2000, kAll1},
    {u"UCSORGBOTTOM", K::kPoint3, kR2000, kAll1},
    {u"UCSORGLEFT", K::kPoint3, kR2000, kAll1},
    {u"UCSORGRIGHT", K::kPoint3, kR2000, kAll1},
    {u"UCSORGFRONT", K::kPoint3, kR2000, kAll1},
    {u"UCSORGBACK", K::kPoint3, kR2000, kAll1},
    {nullptr, K::kDims, kAll0, kAll1},
    // Table control objects and dictionaries.
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::blockControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::layerControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::styleControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::ltypeControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::viewControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::ucsControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::vportControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::appidControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::dimstyleControl},
    {nullptr, K::kHandle, kAll0, kTo2000, {}, &T::vxControl},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::groupDictionary},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::mlineStyleDictionary},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::namedObjects},
    {u"TSTACKALIGN", K::kShort, kR2000, kAll1, {1}},
    {u"TSTACKSIZE", K::kShort, kR2000, kAll1, {70}},
    {u"HYPERLINKBASE", K::kText, kR2000, kAll1},
    {u"STYLESHEET", K::kText, kR2000, kAll1},
    {nullptr, K::kHandle, kR2000, kAll1, {}, &T::layoutDictionary},
    {nullptr, K::kHandle, kR2000, kAll1, {}, &T::plotSettings},
    {nullptr, K::kHandle, kR2000, kAll1, {}, &T::plotStyleDictionary},
    {nullptr, K::kHandle, kR2004, kAll1},  // materials
    {nullptr, K::kHandle, kR2004, kAll1},  // colours
    {nullptr, K::kHandle, kR2007, kAll1},  // visual styles
    {nullptr, K::kHandle, kR2013, kAll1},
    {nullptr, K::kLineFlags, kR2000, kAll1},
    {u"INSUNITS", K::kShort, kR2000, kAll1},
    {u"CEPSNTYPE", K::kPlotStyle, kR2000, kAll1, {}, &T::plotStyle},
    {u"FINGERPRINTGUID", K::kText, kR2000, kAll1},
    {u"VERSIONGUID", K::kText, kR2000, kAll1},
    {u"SORTENTS", K::kRawChar, kR2004, kAll1, {127}},
    {u"INDEXCTL", K::kRawChar, kR2004, kAll1},
    {u"HIDETEXT", K::kRawChar, kR2004, kAll1, {1}},
    {u"XCLIPFRAME", K::kRawChar, kR2004, kAll1},
    {u"DIMASSOC", K::kRawChar, kR2004, kAll1, {2}},
    {u"HALOGAP", K::kRawChar, kR2004, kAll1},
    {u"OBSCOLOR", K::kShort, kR2004, kAll1, {257}},
    {u"INTERSECTIONCOLOR", K::kShort, kR2004, kAll1, {257}},
    {u"OBSLTYPE", K::kRawChar, kR2004, kAll1},
    {u"INTERSECTIONDISPLAY", K::kRawChar, kR2004, kAll1},
    {u"PROJECTNAME", K::kText, kR2004, kAll1},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::paperSpace},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::modelSpace},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::byLayer},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::byBlock},
    {nullptr, K::kHandle, kAll0, kAll1, {}, &T::continuous},
    // 2007 on: camera, walk, solid history, loft, location and interference settings.
    {u"CAMERADISPLAY", K::kBit, kR2007, kAll1},
    {nullptr, K::kLong, kR2007, kAll1},
    {nullptr, K::kLong, kR2007, kAll1, {10}},
    {nullptr, K::kReal, kR2007, kAll1, {1}},
    {u"STEPSPERSEC", K::kReal, kR2007, kAll1, {2}},
    {u"STEPSIZE", K::kReal, kR2007, kAll1, {6}},
    {u"3DDWFPREC", K::kReal, kR2007, kAll1, {2}},
    {u"LENSLENGTH", K::kReal, kR2007, kAll1, {50}},
    {u"CAMERAHEIGHT", K::kReal, kR2007, kAll1},
    {u"SOLIDHIST", K::kRawChar, kR2007, kAll1},
    {u"SHOWHIST", K::kRawChar, kR2007, kAll1, {1}},
    {u"PSOLWIDTH", K::kReal, kR2007, kAll1, {0.25}},
    {u"PSOLHEIGHT", K::kReal, kR2007, kAll1, {4}},
    {u"LOFTANG1", K::kReal, kR2007, kAll1, {M_PI / 2}},
    {u"LOFTANG2", K::kReal, kR2007, kAll1, {M_PI / 2}},
    {u"LOFTMAG1", K::kReal, kR2007, kAll1},
    {u"LOFTMAG2", K::kReal, kR2007, kAll1},
    {u"LOFTPARAM", K::kShort, kR2007, kAll1, {7}},
    {u"LOFTNORMALS", K::kRawChar, kR2007, kAll1, {1}},
    {u"LATITUDE", K::kReal, kR2007, kAll1, {37.795}},
    {u"LONGITUDE", K::kReal, kR2007, kAll1, {-122.394}},
    {u"NORTHDIRECTION", K::kReal, kR2007, kAll1},
    {u"TIMEZONE", K::kLong, kR2007, kAll1, {-8000}},
    {u"LIGHTGLYPHDISPLAY", K::kRawChar, kR2007, kAll1, {1}},
    {u"TILEMODELIGHTSYNCH", K::kRawChar, kR2007, kAll1, {1}},
    {u"DWFFRAME", K::kRawChar, kR2007, kAll1, {2}},
    {u"DGNFRAME", K::kRawChar, kR2007, kAll1},
    {u"REALWORLDSCALE", K::kBit, kR2007, kAll1, {1}},
    {u"INTERFERECOLOR", K::kColor, kR2007, kAll1, {1}},
    {u"INTERFEREOBJVS", K::kHandle, kR2007, kAll1},
    {u"INTERFEREVPVS", K::kHandle, kR2007, kAll1},
    {u"DRAGVS", K::kHandle, kR2007, kAll1},
    {u"CSHADOW", K::kRawChar, kR2007, kAll1},
    {u"SHADOWPLANELOCATION", K::kReal, kR2007, kAll1},
};

// Line weights in hundredths of a millimetre, placed so that the position is the index the file
// stores: 25 stands at index 7. The two conversions below search and index this one list, which
// keeps them inverse to each other for the weights in it.
constexpr int kWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                            53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

}  // namespace

// The list covers indexes 0 to 23, and 30 and 31 have meanings of their own. What remains, 24 to
// 29 as well as negative or larger numbers, comes out as by layer, so a damaged index still gives
// a usable weight.
int dwgLineWeight(int index) {
  if (index >= 0 && index < int(std::size(kWeights))) return kWeights[index];
  if (index == 30) return OdDb::kLnWtByBlock;
  if (index == 31) return OdDb::kLnWtByLwDefault;
  return OdDb::kLnWtByLayer;
}

// Only exact weights are found, with no rounding to the nearest: 25 gives 7, while 26 is not in
// the list and gives 29, which reads back as by layer.
int dwgLineWeightIndex(int lineWeight) {
  for (int i = 0; i < int(std::size(kWeights)); ++i)
    if (kWeights[i] == lineWeight) return i;
  if (lineWeight == OdDb::kLnWtByBlock) return 30;
  if (lineWeight == OdDb::kLnWtByLwDefault) return 31;
  return 29;  // by layer
}

// Both spans view constant tables that live as long as the program, so callers may hold on to
// them.
std::span<const DwgDimField> dwgDimFields() { return kDims; }
std::span<const DwgHeaderVar> dwgHeaderVars() { return kVars; }

namespace {

// The database side of the header walk.
class HeaderValues {
 public:
  // Keeps references to both arguments and owns neither, so it must not outlive the walk it was
  // made for.
  HeaderValues(DwgArchive& ar, DwgHeaderData& data) : ar_(ar), data_(data) {}

  // Writing: the value of `name`, `given` first; null when there is none.
  OdResBufPtr var(const char16_t* name) const {
    // Rows without a name end here with a null result, which makes the getters below fall back to
    // the row's own default. That is how unnamed fields get the value they are written with.
    if (!name) return {};
    // A value in `given` hides the database's, even one of an unsuitable type: the typed getters
    // then take the default and do not come back to ask the database.
    if (auto it = data_.given.find(name); it != data_.given.end()) return it->second;
    try {
      // A refusal by the database counts as having no value, so one variable it cannot supply does
      // not stop the whole header from being written.
      return data_.db.getSysVar(name);
    } catch (const OdError&) {
      return {};
    }
  }
  int number(const char16_t* name, int def) const {
    OdResBufPtr v = var(name);
    // The type is checked before the value is taken, so a variable held as a real or a text gives
    // the default here and is not converted.
    return v && v->holdsInt() ? int(v->getInt32()) : def;
  }
  double real(const char16_t* name, double def) const {
    OdResBufPtr r = var(name);
    return r && r->holdsDouble() ? r->getDouble() : def;
  }
  double real(const DwgHeaderVar& v) const { return real(v.name, v.value[0]); }
  OdGePoint3d point(const DwgHeaderVar& v) const {
    // The row's three numbers are the fallback point: PUCSXDIR, for one, falls back to (1, 0, 0),
    // a proper direction where zeros would be none.
    const OdGePoint3d def{v.value[0], v.value[1], v.value[2]};
    OdResBufPtr r = var(v.name);
    // The type is not tested beforehand as in the other getters; a value that is no point shows
    // itself by the exception, and the default takes its place.
    try {
      return r ? r->getPoint3d() : def;
    } catch (const OdError&) {
      return def;
    }
  }
  OdString text(const char16_t* name, const char16_t* def) const {
    OdResBufPtr r = var(name);
    return r && r->holdsString() ? r->getString() : OdString(def);
  }
  OdString text(const DwgHeaderVar& v) const { return text(v.name, v.text); }

  // The object a variable names: written by its handle in the file, read into `named` for
  // the reader to resolve.
  void reference(const char16_t* name) {
    // When reading, only the handle is noted, a zero one too. Turning it into an object is left to
    // dwgApplyNamedRefs, which needs a resolver this walk does not have.
    if (ar_.isReading()) {
      uint64_t h = 0;
      ar_.ref(h);
      data_.refs.named[name] = h;
      return;
    }
    OdDbObjectId id = data_.db.headerVarId(name);
    ar_.id(id);
  }

  // Reading: stores a value the database takes; one it refuses keeps its default.
  void set(const char16_t* name, const OdResBufPtr& v) {
    // Doing nothing while writing lets the callers store after each archive call without asking
    // for the direction. The check for failure keeps what a broken read left in a local variable
    // out of the database.
    if (!name || !ar_.isReading() || ar_.failed()) return;
    try {
      // A name the database has no entry for is passed over before setSysVar is tried. If that
      // throws, the variable keeps what it had and the walk goes on with the next field.
      if (OdDbDatabase::headerVarInfo(name)) data_.db.setSysVar(name, v.get());
    } catch (const OdError&) {
    }
  }
  void setInt(const char16_t* name, int v) { set(name, OdResBuf::newRb(70, int32_t(v))); }
  void setReal(const char16_t* name, double v) {
    // Damaged files can hold bit patterns that are infinite or not a number; these are dropped
    // here so that they do not spread into later calculations.
    if (std::isfinite(v)) set(name, OdResBuf::newRb(40, v));
  }
  void setPoint(const char16_t* name, const OdGePoint3d& p) {
    // One bad coordinate rejects the whole point, since a point mixed from old and new coordinates
    // would be neither of the two.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
      set(name, OdResBuf::newRb(10, p));
  }

 private:
  DwgArchive& ar_;
  DwgHeaderData& data_;
};

}  // namespace

// Serves a dimension style when `header` is null and the current set when it is given. A row finds
// its value in one of three places: in `vars` if it has a dimension variable, in the database's
// header variables if it has a header name and `header` is there, and otherwise in the row's
// default. In the last case a value read is dropped, yet it must be read all the same to reach the
// next field.
void dwgDimFields(DwgArchive& ar, OdDbDimVars& vars, DwgDimRefs& refs, DwgHeaderData* header) {
  const bool writing = !ar.isReading();
  std::optional<HeaderValues> values;
  // The adapter exists only for the current set. Without it `extra` below stays null, and that
  // alone keeps a style's DIMFXL or DIMLTYPE from overwriting the drawing's header variables.
  if (header) values.emplace(ar, *header);
  for (const DwgDimField& f : kDims) {
    // A row outside the version takes no room in the file, so it is skipped before the archive is
    // touched.
    if (!f.in(ar.version())) continue;
    const bool kept = f.var != kNone;
    // The current set's variables the styles do not keep are header variables.
    const char16_t* extra = !kept && values ? f.header : nullptr;
    auto number = [&] {
      // For DIMTFILL, which has no dimension variable, the current set asks the header variables
      // and takes 0 if they have none, while a style goes straight to the 0 in the row.
      return kept ? vars.getInt(f.var) : extra ? values->number(extra, int(f.value)) : int(f.value);
    };
    // Values the kit cannot hold (not a number, a colour out of range) keep theirs.
    auto keep = [&](OdDbDimVars::Value v) {
      // Returning early when writing leaves the source as it was, and after a failed read the
      // variable keeps its former value.
      if (writing || ar.failed()) return;
      if (kept) return vars.set(f.var, std::move(v));
      if (!extra) return;
      // The held type picks the setter, so the cases below must pass exactly int32_t, double or
      // OdString. This is why they convert with int32_t(...) first.
      if (auto* i = std::get_if<int32_t>(&v)) values->setInt(extra, *i);
      else if (auto* d = std::get_if<double>(&v)) values->setReal(extra, *d);
      else if (auto* s = std::get_if<OdString>(&v)) values->set(extra, OdResBuf::newRb(1, *s));
    };
    switch (f.kind) {
      case D::kBit: {
        // When reading, `writing &&` skips the lookup and the false is only a placeholder for the
        // archive to fill. The other cases start from an empty value in the same way.
        bool b = writing && number() != 0;
        ar.b(b);
        keep(int32_t(b));
        break;
      }
      case D::kRawChar:
      case D::kShort: {
        int i = writing ? number() : 0;
        // Byte and short differ only in how the file packs them. Both end up as the same integer,
        // so a variable read from an R14 byte can be written to a later file as a short.
        f.kind == D::kShort ? ar.bs(i) : ar.rc(i);
        keep(int32_t(i));
        break;
      }
      case D::kReal: {
        double d = 0;
        if (writing && kept) d = vars.getDouble(f.var);
        else if (writing) d = extra ? values->real(extra, f.value) : f.value;
        ar.bd(d);
        // The check has to stand here because the route into `vars` has none of its own; only the
        // header route passes through setReal, which makes the same test.
        if (std::isfinite(d)) keep(d);
        break;
      }
      case D::kText: {
        // The text stays empty when writing a row that has neither a dimension variable nor a
        // header variable to draw on, and that empty text still fills the field's place.
        OdString s;
        if (writing && kept) s = vars.getString(f.var);
        else if (writing && extra) s = values->text(extra, u"");
        ar.text(s);
        keep(s);
        break;
      }
      case D::kColor: {
        DwgColor c;
        if (writing) c.index = int16_t(number());
        ar.color(c);
        // Indexes 0 to 256 are accepted, both ends included. With 257 read from a file, the
        // variable keeps its earlier colour.
        if (c.index >= 0 && c.index <= 256) keep(int32_t(c.index));
        break;
      }
      case D::kHandle: {
        // In the current set, the line types DIMLTYPE, DIMLTEX1 and DIMLTEX2 travel by variable
        // name, and on reading wait among the named references to be resolved.
        if (extra) {
          values->reference(extra);
          break;
        }
        uint64_t* ref = kept ? dimRef(refs, f.var) : nullptr;
        // A row without a slot, such as DIMLTYPE in a style, writes a zero handle. On reading its
        // handle is taken from the file and discarded, which keeps the later handles in step.
        uint64_t h = ref && writing ? *ref : 0;
        ar.ref(h);
        if (ref && !writing) *ref = h;
        break;
      }
      case D::kBlockName: {
        OdString* name = dimBlockName(refs, f.var);
        // The name is worked on as a copy, so that a read that fails halfway leaves the caller's
        // text untouched.
        OdString s = writing ? *name : OdString();
        ar.text(s);
        if (!writing && !ar.failed()) *name = s;
        break;
      }
      case D::kFit:
      case D::kUnit: {
        // Derived values: setting them splits them into the variables they stand for.
        const bool fit = f.kind == D::kFit;
        // These two have no storage of their own: the number is put together from the newer
        // variables when an R13 or R14 file is written. The fit goes out as a byte and the unit as
        // a short.
        int i = writing ? (fit ? vars.dimfit() : vars.dimunit()) : 0;
        fit ? ar.rc(i) : ar.bs(i);
        if (!writing && !ar.failed()) fit ? vars.setDimfit(i) : vars.setDimunit(i);
        break;
      }
    }
  }
}

// Second half of reading the named references: run it when `ids` can answer for the handles
// gathered by the header walk. A zero handle means the file names no object, and the variable is
// then left as it stands.
void dwgApplyNamedRefs(OdDbDatabase& db, const DwgTableHandles& read, const DwgIdResolver& ids) {
  for (const auto& [name, h] : read.named)
    if (h) db.setHeaderVarId(name, ids.idOf(h));
}

namespace {

// CELWEIGHT's index and the switches packed with it, and the value each has when missing.
struct LineFlag {
  const char16_t* name;
  // The mask applies after the shift, so it gives the width of the field: 3 for two bits, 1 for a
  // single one. The default is used only when writing, if the variable has no integer value.
  int shift, mask, def;
  bool inverted;  // the bit is set when the variable is 0
};
// The fields start at bit 5 because bits 0 to 4 hold the line weight's index. They must not
// overlap, since they are joined with a bitwise or. Bit 12 belongs to no row and is written as 0.
constexpr LineFlag kLineFlags[] = {
    {u"ENDCAPS", 5, 3, 0, false},    {u"JOINSTYLE", 7, 3, 0, false},
    {u"LWDISPLAY", 9, 1, 0, true},   {u"XEDIT", 10, 1, 1, true},
    {u"EXTNAMES", 11, 1, 1, false},  {u"PSTYLEMODE", 13, 1, 1, false},
    {u"OLESTARTUP", 14, 1, 0, false},
};

// Packs the line weight and the switches into one number and takes it apart again. With weight
// index 29 and the defaults above, writing gives 29 + 512 (LWDISPLAY off, inverted) + 2048
// (EXTNAMES) + 8192 (PSTYLEMODE) = 10781. Reading that back, 10781 >> 9 is 21, whose lowest bit is
// 1, and inverting it returns LWDISPLAY to 0.
void lineFlags(DwgArchive& ar, HeaderValues& values) {
  int flags = 0;
  if (!ar.isReading()) {
    flags = dwgLineWeightIndex(values.number(u"CELWEIGHT", -1));
    for (const LineFlag& f : kLineFlags) {
      const int v = values.number(f.name, f.def);
      // An inverted switch is first reduced to 0 or 1, so a value such as 2 cannot spill into the
      // neighbouring bits. The others are cut to their mask for the same reason.
      flags |= (f.inverted ? (v ? 0 : 1) : (v & f.mask)) << f.shift;
    }
  }
  ar.bl(flags);
  // No test for the direction is needed, as the setters do nothing while writing. The five bits
  // can give 0 to 31, and the indexes without a weight among them come out as by layer.
  values.setInt(u"CELWEIGHT", dwgLineWeight(flags & 0x1F));
  for (const LineFlag& f : kLineFlags) {
    const int v = (flags >> f.shift) & f.mask;
    values.setInt(f.name, f.inverted ? !v : v);
  }
}

// A value of the database (or, unnamed, of the table) by kind: numbers, texts, points, dates
// and colours.
void plainValue(DwgArchive& ar, HeaderValues& values, const DwgHeaderVar& v) {
  const bool writing = !ar.isReading();
  // The row's default is used for writing only; when reading, the 0 is replaced by what the
  // archive delivers.
  auto number = [&] { return writing ? values.number(v.name, int(v.value[0])) : 0; };
  switch (v.kind) {
    case K::kBit: {
      bool b = number() != 0;
      ar.b(b);
      values.setInt(v.name, b);
      break;
    }
    case K::kShort:
    case K::kLong:
    case K::kRawChar: {
      int i = number();
      // The three kinds share a case because only their packing differs. OSMODE, for instance, is
      // a long in R14 while most of its neighbours are shorts.
      v.kind == K::kShort ? ar.bs(i) : v.kind == K::kLong ? ar.bl(i) : ar.rc(i);
      values.setInt(v.name, i);
      break;
    }
    case K::kLongLong: {
      // This kind goes past the database altogether: the number in the row is written, and one
      // that is read is not stored.
      uint64_t i = uint64_t(v.value[0]);
      ar.bll(i);
      break;
    }
    case K::kReal: {
      double d = writing ? values.real(v) : 0;
      ar.bd(d);
      values.setReal(v.name, d);
      break;
    }
    case K::kText: {
      OdString s = writing ? values.text(v) : OdString();
      ar.text(s);
      values.set(v.name, OdResBuf::newRb(1, s));
      break;
    }
    case K::kPoint2: {
      const OdGePoint3d p = writing ? values.point(v) : OdGePoint3d();
      // Only x and y go to the file, as raw doubles. On reading, z is set to 0, because the
      // database is given a three-dimensional point for the limits too.
      OdGePoint2d q{p.x, p.y};
      ar.rd2(q);
      values.setPoint(v.name, {q.x, q.y, 0});
      break;
    }
    case K::kPoint3: {
      OdGePoint3d p = writing ? values.point(v) : OdGePoint3d();
      ar.bd3(p);
      values.setPoint(v.name, p);
      break;
    }
    case K::kDate: {
      // A Julian day as whole days and milliseconds.
      const double julian = writing ? values.real(v) : 0;
      // Rounding down keeps the remainder at or above zero, so the milliseconds do not turn
      // negative. The date 2451545.25 becomes 2451545 days and 0.25 * 86400000 = 21600000 ms, and
      // the sum below restores it.
      const double whole = std::floor(julian);
      int days = int(whole), ms = int(std::lround((julian - whole) * 86400000.0));
      ar.bl(days);
      ar.bl(ms);
      values.setReal(v.name, double(days) + double(ms) / 86400000.0);
      // The file keeps one creation date; the universal one would be the time of reading.
      if (std::u16string_view(v.name) == u"TDCREATE")
        values.setReal(u"TDUCREATE", double(days) + double(ms) / 86400000.0);
      break;
    }
    case K::kColor: {
      DwgColor c;
      if (writing) c.index = int16_t(number());
      ar.color(c);
      // The same limits as for the dimension colours: 256 is still taken, which CECOLOR needs
      // since it is its default, and anything beyond leaves the variable alone.
      if (c.index >= 0 && c.index <= 256) values.setInt(v.name, c.index);
      break;
    }
    // The remaining kinds (handles, the handle seed, the dimension block, line flags and plot
    // style) are dealt with by dwgHeaderFields before it comes here.
    default:
      break;
  }
}

}  // namespace

// Walks the header table once in file order, in whichever direction the archive runs. Rows that
// need more than a value, such as references and packed or nested fields, are handled here, and
// the rest go to plainValue. On writing, `data.refs` must already hold the handles of the tables,
// dictionaries and current settings; on reading, they are filled in here.
void dwgHeaderFields(DwgArchive& ar, DwgHeaderData& data) {
  const bool writing = !ar.isReading();
  HeaderValues values(ar, data);
  for (const DwgHeaderVar& v : kVars) {
    if (!v.in(ar.version())) continue;
    switch (v.kind) {
      case K::kHandle: {
        // Only a name without a slot goes by way of the database, as with CMATERIAL. CLAYER has a
        // name and a slot too, and the slot wins, so its handle is found in `data.refs` and not
        // among the named references.
        if (v.name && !v.ref) {
          values.reference(v.name);
          break;
        }
        // With no name and no slot, the row's position is the only thing that identifies such a
        // handle. Reading and writing must therefore share this table for the handle to return to
        // its place.
        const size_t at = size_t(&v - kVars);
        uint64_t h = 0;
        // A handle for which nothing was found stays 0 and is written as such, because the field
        // may not be left out.
        if (writing && v.ref) h = data.refs.*v.ref;
        else if (writing && data.unkeptRefs)
          if (auto it = data.unkeptRefs->find(at); it != data.unkeptRefs->end()) h = it->second;
        ar.ref(h);
        // Zero handles are not recorded among the unkept ones, since a missing entry is written as
        // zero anyway.
        if (v.ref && !writing) data.refs.*v.ref = h;
        else if (!writing && data.unkeptRefs && h) (*data.unkeptRefs)[at] = h;
        break;
      }
      case K::kHandSeed:
        // The one reference kept in the data stream.
        if (writing)
          ar.out()->handle(0, data.refs.handseed);
        else
          data.refs.handseed = ar.data().handle().value;
        break;
      case K::kDims:
        // The dimension variables lie in the middle of the header, and passing `data` along marks
        // this as the current set. Rows without a dimension variable then reach the header
        // variables by name.
        dwgDimFields(ar, data.db.dimVars(), data.refs.dims, &data);
        break;
      case K::kLineFlags:
        lineFlags(ar, values);
        break;
      case K::kPlotStyle: {
        int type = writing ? values.number(v.name, 0) : 0;
        ar.bs(type);
        values.setInt(v.name, type);
        // The handle is in the file only when the type is 3, so the type has to be read first.
        // Reading or writing a handle for another type would put the references after it out of
        // step; for those types the slot is left as it was.
        if (type == 3) {
          uint64_t h = writing ? data.refs.*v.ref : 0;
          ar.ref(h);
          if (!writing) data.refs.*v.ref = h;
        }
        break;
      }
      default:
        plainValue(ar, values, v);
        break;
    }
  }
}

// Tells what would be lost by saving to `version`: the named variables it has no field for, as far
// as they differ from their defaults. CMATERIAL is thus reported for a 2004 file only if it was
// changed. The pointers lead to constant texts and need no freeing.
std::vector<const char16_t*> dwgHeaderUnkept(const OdDbDatabase& db, int version) {
  std::vector<const char16_t*> out;
  for (const DwgHeaderVar& v : kVars)
    if (v.name && !v.in(version) && !db.headerVarIsDefault(v.name)) out.push_back(v.name);
  // Of the dimension rows only those with a header name are considered, as it is through that name
  // that the database can be asked for the default.
  for (const DwgDimField& f : kDims)
    if (f.header && !f.in(version) && !db.headerVarIsDefault(f.header)) out.push_back(f.header);
  // Who saved last lies in the summary, which the 2000 form has not.
  if (version < OdDb::vAC25 && !db.headerVarIsDefault(u"LASTSAVEDBY")) out.push_back(u"LASTSAVEDBY");
  return out;
}

// Reads the header's variables from streams already set up by the caller. Afterwards `handles`
// holds the references as plain handles, and those under `named` still have to go through
// dwgApplyNamedRefs. With a null `unkeptRefs`, handles that have neither a name nor a slot are
// read and forgotten.
void dwgReadHeaderVariables(DwgStreams& in, int version, OdCodePageId cp, OdDbDatabase& db,
                            DwgTableHandles& handles, std::map<size_t, uint64_t>* unkeptRefs) {
  // In an unsplit file, the references lie between the values, so the data stream is passed as the
  // handle stream too, and both must advance the same position. A split file has separate streams
  // for handles and texts.
  DwgArchive ar(in.data, in.split ? in.handles : in.data, version, cp, 0, nullptr,
                in.split ? &in.strings : nullptr);
  // The set of given values stays empty, since it is consulted only when writing.
  DwgHeaderData data{db, handles, {}, unkeptRefs};
  dwgHeaderFields(ar, data);
}
