// Table records, the objects the writer writes, dimension variables and header variables are
// described once and walked both ways: each is written with values far from its defaults and
// read back in every version the reader takes, field by field, so a field read and written in
// different layouts (an order, a code, a version range or a conversion that one direction
// lacks) fails here.

#include "exchange/kit/dwg/dwg_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

namespace {

// The version tests in the describe functions switch at vAC23, vAC25, vAC27 and vAC33. Each of
// these is listed here along with an earlier version, so both sides of each switch are run. A
// layout that starts at another version needs its entry here.
constexpr int kVersions[] = {OdDb::vAC21, OdDb::vAC23, OdDb::vAC25, OdDb::vAC27, OdDb::vAC29,
                             OdDb::vAC33};

// Ids of a database by their handles, both ways.
class Ids : public DwgIdResolver, public DwgHandleSource {
 public:
  // Turns a handle read from the stream back into an id of this object's own database. roundTrip
  // makes a new Ids for each record, so an id field only reads back if that database holds an
  // object with the same handle. The tests rely on databases created with the same arguments
  // giving their standard objects the same handles.
  OdDbObjectId idOf(uint64_t handle) const override { return db->getOdDbObjectId(handle); }
  uint64_t handleOf(const OdDbObjectId& id) const override { return id.getHandle(); }
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 0);
};

// One name=value line per field.
class Fields {
 public:
  Fields& operator()(const char* name, double v) {
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // values: 0.1 is written as 0.10000000000000001 and its nearest neighbours end differently.
    out_ << name << '=' << std::setprecision(17) << v << '\n';
    return *this;
  }
  // Narrower integers such as int16_t promote to int and land here. An unsigned 32-bit value
  // matches no overload better than the others, so it has to be cast by the caller.
  Fields& operator()(const char* name, int v) { return line(name, std::to_string(v)); }
  Fields& operator()(const char* name, bool v) { return line(name, v ? "true" : "false"); }
  Fields& operator()(const char* name, uint64_t v) { return line(name, std::to_string(v)); }
  Fields& operator()(const char* name, const OdString& v) { return line(name, odUtf8(v)); }
  // Ids are compared by handle because the written and the read record may refer to different
  // databases, where the ids themselves would not be equal.
  Fields& operator()(const char* name, const OdDbObjectId& v) {
    return line(name, std::to_string(v.getHandle()));
  }
  // Coordinates go out one to a line under the same name, x first. {4, 5} and {5, 4} therefore
  // give different text although both lines carry the same name.
  Fields& operator()(const char* name, const OdGePoint2d& p) {
    return (*this)(name, p.x)(name, p.y);
  }
  Fields& operator()(const char* name, const OdGePoint3d& p) {
    return (*this)(name, p.x)(name, p.y)(name, p.z);
  }
  Fields& operator()(const char* name, const OdGeVector3d& v) {
    return (*this)(name, OdGePoint3d{v.x, v.y, v.z});
  }
  Fields& operator()(const char* name, const DwgColor& c) {
    // The casts settle which overload is taken whatever the width of the colour's fields.
    return (*this)(name, int(c.index))(name, c.hasRgb)(name, uint64_t(c.rgb));
  }
  // One line per element: an empty list adds nothing, and a lost, extra or reordered element with
  // a different value changes the text.
  Fields& operator()(const char* name, const std::vector<uint64_t>& v) {
    for (uint64_t h : v) (*this)(name, h);
    return *this;
  }
  Fields& operator()(const char* name, const std::vector<uint8_t>& v) {
    for (uint8_t b : v) (*this)(name, int(b));
    return *this;
  }
  std::string str() const { return out_.str(); }

 private:
  Fields& line(const char* name, const std::string& v) {
    out_ << name << '=' << v << '\n';
    return *this;
  }
  std::ostringstream out_;
};

// Relies on the version constants rising from one release to the next.
bool since(int version, int first) { return version >= first; }

void head(Fields& f, const DwgRecordHead& h, int version) {
  f("name", h.name)("referenced", h.referenced)("dependent", h.dependent)("xref", h.xrefBlock);
  // someHead sets this index to 3 in each version, but a version that does not store it hands back
  // the fresh record's default, so it is compared only below vAC27.
  if (!since(version, OdDb::vAC27)) f("xrefIndex", h.xrefIndex);
}

void view(Fields& f, const DwgViewData& v, int version) {
  f("height", v.height)("width", v.width)("twist", v.twist)("lens", v.lens)("front", v.front)(
      "back", v.back)("center", v.center)("target", v.target)("direction", v.direction)(
      "viewMode", v.viewMode);
  // someView fills these fields whatever the version. The tests here must agree with the ranges in
  // which the layout stores them: too early a start fails on good data, too late a start hides a
  // lost field.
  if (since(version, OdDb::vAC23)) f("renderMode", v.renderMode);
  if (since(version, OdDb::vAC27))
    f("defaultLights", v.defaultLights)("lightingType", v.lightingType)(
        "brightness", v.brightness)("contrast", v.contrast)("ambient", v.ambient);
}

// Lists its fields without asking the version, so callers must. The describe for DwgUcsRecord does
// not use it, because there the elevation and orthographic type are compared only from vAC23 on
// while the origin and axes are compared throughout.
void ucs(Fields& f, const DwgUcsData& u) {
  f("origin", u.origin)("xAxis", u.xAxis)("yAxis", u.yAxis)("elevation", u.elevation)(
      "orthoType", u.orthoType);
}

// The dimension variables `version` stores, and the references.
void dims(Fields& f, const OdDbDimVars& v, const DwgDimRefs& refs, int version) {
  for (const DwgDimField& d : dwgDimFields()) {
    if (!d.in(version)) continue;
    // One arm is a temporary, so the whole expression yields a temporary value that the reference
    // keeps alive until the end of this pass. The pointers taken from x below stay good for that
    // long. kCount marks an entry without a variable of its own and must not reach get().
    const OdDbDimVars::Value& x = d.var == OdDimVar::kCount ? OdDbDimVars::Value() : v.get(d.var);
    const char* name = d.var == OdDimVar::kCount ? "derived" : OdDbDimVars::info(d.var).name;
    // Both of these come before the skip below, since an entry of such a kind may have no variable
    // of its own. What is compared is the single number that dimfit() or dimunit() gives for the
    // whole set of variables.
    if (d.kind == DwgDimKind::kFit) f("DIMFIT", v.dimfit());
    if (d.kind == DwgDimKind::kUnit) f("DIMUNIT", v.dimunit());
    // References are not compared from the variables; the ones that travel beside them are in refs
    // and follow after the loop.
    if (d.var == OdDimVar::kCount || d.kind == DwgDimKind::kHandle) continue;
    // The value holds one type at a time, so at most one of these three adds a line. A value of
    // some other type adds none.
    if (auto* p = std::get_if<double>(&x)) f(name, *p);
    if (auto* p = std::get_if<int32_t>(&x)) f(name, int(*p));
    if (auto* p = std::get_if<OdString>(&x)) f(name, *p);
  }
  f("txsty", refs.txsty);
  // From vAC23 on the arrow blocks are compared as handles, before that as names. someDimRefs
  // fills both forms, and only the one the version uses is looked at.
  if (since(version, OdDb::vAC23))
    f("ldrblk", refs.ldrblk)("blk", refs.blk)("blk1", refs.blk1)("blk2", refs.blk2);
  else
    f("blkName", refs.blkName)("blk1Name", refs.blk1Name)("blk2Name", refs.blk2Name);
}

// The type is not listed, because the test gives it to both records before anything is read.
std::string describe(const DwgControlRecord& r, int version) {
  Fields f;
  f("entries", r.entries)("fixed", r.fixed);
  if (version >= OdDb::vAC23) f("further", r.further);
  return f.str();
}

std::string describe(const DwgAppIdRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  f("unknown", r.unknown);
  return f.str();
}

std::string describe(const DwgStyleRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  f("shapeFile", r.shapeFile)("vertical", r.vertical)("size", r.size)("xScale", r.xScale)(
      "oblique", r.oblique)("priorSize", r.priorSize)("generation", r.generation)("font", r.font)(
      "bigFont", r.bigFont);
  return f.str();
}

std::string describe(const DwgLtypeRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  f("comments", r.comments)("patternLength", r.patternLength)("alignment", r.alignment);
  // The number of dashes needs no line of its own: a missing or extra dash changes the number of
  // lines.
  for (const DwgLtypeDash& d : r.dashes) {
    f("length", d.length)("scale", d.scale)("rotation", d.rotation)("offset", d.offset)(
        "flags", d.flags)("text", d.text)("style", d.style);
    // A text element's shape number is where its text sits in the file.
    if (!(d.flags & 2)) f("shape", d.shape);
  }
  return f.str();
}

std::string describe(const DwgLayerRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  f("frozen", r.frozen)("on", r.on)("locked", r.locked)("color", r.color)("linetype", r.linetype);
  if (since(version, OdDb::vAC23))
    f("plottable", r.plottable)("lineWeight", r.lineWeight)("plotStyle", r.plotStyle);
  if (since(version, OdDb::vAC27)) f("material", r.material);
  return f.str();
}

std::string describe(const DwgBlockRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  f("anonymous", r.anonymous)("hasAttributes", r.hasAttributes)("xref", r.xref)(
      "overlaid", r.overlaid)("base", r.base)("path", r.path)("blockBegin", r.blockBegin)(
      "blockEnd", r.blockEnd);
  if (since(version, OdDb::vAC23))
    f("loaded", r.loaded)("inserts", r.inserts)("description", r.description)(
        "preview", r.preview)("insertHandles", r.insertHandles)("layout", r.layout);
  // The same entities in two forms: a full list of handles from vAC25 on, only the two ends before
  // it.
  if (since(version, OdDb::vAC25))
    f("owned", r.owned);
  else
    f("first", r.first)("last", r.last);
  if (since(version, OdDb::vAC27))
    f("insertUnits", r.insertUnits)("explodable", r.explodable)("scaling", r.scaling);
  return f.str();
}

std::string describe(const DwgDimStyleRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  dims(f, r.vars, r.refs, version);
  f("flag", r.flag);
  return f.str();
}

std::string describe(const DwgVportRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  view(f, r.view, version);
  f("lowerLeft", r.lowerLeft)("upperRight", r.upperRight)("ucsFollow", r.ucsFollow)(
      "circleZoom", r.circleZoom)("fastZoom", r.fastZoom)("ucsIcon", r.ucsIcon)("grid", r.grid)(
      "gridSpacing", r.gridSpacing)("snap", r.snap)("snapStyle", r.snapStyle)(
      "snapIsoPair", r.snapIsoPair)("snapRotation", r.snapRotation)("snapBase", r.snapBase)(
      "snapSpacing", r.snapSpacing);
  // The coordinate system as a whole is compared only from vAC23 on, so the unconditional helper
  // is called inside this test.
  if (since(version, OdDb::vAC23)) {
    f("ucsPerViewport", r.ucsPerViewport)("namedUcs", r.namedUcs)("baseUcs", r.baseUcs);
    ucs(f, r.ucs);
  }
  if (since(version, OdDb::vAC27))
    f("gridFlags", r.gridFlags)("gridMajor", r.gridMajor)("background", r.background)(
        "visualStyle", r.visualStyle)("sun", r.sun);
  return f.str();
}

std::string describe(const DwgViewRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  view(f, r.view, version);
  f("paperSpace", r.paperSpace);
  if (since(version, OdDb::vAC23)) {
    f("hasUcs", r.hasUcs)("baseUcs", r.baseUcs)("namedUcs", r.namedUcs);
    ucs(f, r.ucs);
  }
  if (since(version, OdDb::vAC27))
    f("cameraPlottable", r.cameraPlottable)("background", r.background)(
        "visualStyle", r.visualStyle)("sun", r.sun)("liveSection", r.liveSection);
  return f.str();
}

std::string describe(const DwgUcsRecord& r, int version) {
  Fields f;
  head(f, r.head, version);
  f("origin", r.ucs.origin)("xAxis", r.ucs.xAxis)("yAxis", r.ucs.yAxis);
  if (since(version, OdDb::vAC23))
    f("elevation", r.ucs.elevation)("orthoViewType", r.orthoViewType)(
        "orthoType", r.ucs.orthoType)("baseUcs", r.baseUcs)("namedUcs", r.namedUcs);
  return f.str();
}

std::string describe(const DwgDictionaryRecord& r, int version) {
  Fields f;
  // A dictionary with a default, a class of 2000, has 2000's fields in every version.
  const bool later = version >= OdDb::vAC23 || r.withDefault;
  if (later) f("cloning", r.cloning);
  // At vAC21 a plain dictionary has its hardOwner compared but not its cloning; one with a default
  // has both compared there. Keys and entries are matched by position, so a reordered list shows
  // up too.
  if (version >= OdDb::vAC21 || later) f("hardOwner", r.hardOwner);
  for (const OdString& k : r.keys) f("key", k);
  f("entries", r.entries)("default", r.defaultEntry);
  return f.str();
}

// The version is not used: the same fields are compared in each version.
std::string describe(const DwgGroupRecord& r, int) {
  Fields f;
  f("description", r.description)("unnamed", r.unnamed)("selectable", r.selectable)(
      "entities", r.entities);
  return f.str();
}

std::string describe(const DwgLayoutRecord& r, int version) {
  Fields f;
  f("pageSetup", r.sheet.pageSetup)("device", r.sheet.device)("paperName", r.sheet.paperName)(
      "styleSheet", r.sheet.styleSheet)("plotFlags", r.sheet.plotFlags)("units", r.sheet.units)(
      "rotation", r.sheet.rotation)("plotType", r.sheet.plotType)("scaleType", r.sheet.scaleType);
  for (double m : r.sheet.margins) f("margin", m);
  for (double w : r.sheet.window) f("window", w);
  f("paperWidth", r.sheet.paperWidth)("paperHeight", r.sheet.paperHeight)("paperUnits", r.sheet.paperUnits)(
      "drawingUnits", r.sheet.drawingUnits)("scale", r.sheet.scale)("plotOrigin", r.sheet.plotOrigin)(
      "imageOrigin", r.sheet.imageOrigin)("name", r.name)("tab", r.tab)("flags", r.flags)(
      "orthoType", r.orthoType)("ucsOrigin", r.ucsOrigin)("insBase", r.insBase)(
      "extMin", r.extMin)("extMax", r.extMax)("limMin", r.limMin)("limMax", r.limMax)(
      "ucsX", r.ucsX)("ucsY", r.ucsY)("elevation", r.elevation)("block", r.block)(
      "lastViewport", r.lastViewport)("baseUcs", r.baseUcs)("namedUcs", r.namedUcs);
  // The plot view is a name below vAC25 and a reference from vAC25 on, so exactly one of plotView
  // and plotViewRef is compared.
  if (version < OdDb::vAC25) f("plotView", r.sheet.plotView);
  if (version >= OdDb::vAC25)
    f("shadeMode", r.sheet.shadeMode)("shadeResolution", r.sheet.shadeResolution)("shadeDpi", r.sheet.shadeDpi)(
        "plotViewRef", r.plotViewRef)("viewports", r.viewports);
  if (version >= OdDb::vAC27) f("visualStyle", r.visualStyle);
  return f.str();
}

std::string describe(const DwgMlineStyleRecord& r, int version) {
  Fields f;
  f("name", r.name)("description", r.description)("flags", r.flags)("fill", r.fill)(
      "startAngle", r.startAngle)("endAngle", r.endAngle);
  for (const DwgMlineStyleLine& l : r.lines) {
    f("offset", l.offset)("color", l.color);
    // The conditional stands in for an if/else, and both arms return the same Fields. A line's
    // linetype is an index before vAC33 and a handle from then on.
    version >= OdDb::vAC33 ? f("linetype", l.linetype) : f("linetypeIndex", l.linetypeIndex);
  }
  return f.str();
}

std::string describe(const DwgRasterVariablesRecord& r, int) {
  Fields f;
  f("classVersion", r.classVersion)("frame", r.frame)("quality", r.quality)("units", r.units);
  return f.str();
}

std::string describe(const DwgImageLinkRecord& r, int) {
  Fields f;
  f("classVersion", r.classVersion);
  return f.str();
}

// A record head with its fields set, shared by the table records. The numbers differ from each
// other, so one read in place of another is noticed.
DwgRecordHead someHead(const char16_t* name) {
  DwgRecordHead h;
  h.name = name;
  h.referenced = true;
  h.xrefIndex = 3;
  h.dependent = true;
  h.xrefBlock = 0x2A;
  return h;
}

// Neighbouring numbers differ, so two of the same type read in the wrong order cannot compare
// equal.
DwgViewData someView() {
  DwgViewData v;
  v.height = 12.5;
  v.width = 30.25;
  v.twist = 0.3;
  v.lens = 35;
  v.front = 1.5;
  v.back = -2.5;
  v.center = {4, 5};
  v.target = {1, 2, 3};
  // Of unit length, since 0.36 + 0.64 = 1, so no information is lost if only the direction is
  // kept.
  v.direction = {0.6, 0, 0.8};
  v.viewMode = 5;
  v.renderMode = 2;
  v.defaultLights = false;
  v.lightingType = 0;
  v.brightness = 0.4;
  v.contrast = 0.7;
  v.ambient.index = 7;
  return v;
}

// The axes are the world's turned by 90 degrees about z: perpendicular, of unit length, and
// different from the world axes a default would give.
DwgUcsData someUcs() {
  DwgUcsData u;
  u.origin = {7, 8, 9};
  u.xAxis = {0, 1, 0};
  u.yAxis = {-1, 0, 0};
  u.elevation = 2.5;
  u.orthoType = 4;
  return u;
}

// Dimension variables with every value the tables describe changed from its default:
// switches flipped, numbers and texts made distinct, colours by index.
OdDbDimVars someDimVars() {
  OdDbDimVars v;
  int n = 0;
  for (const DwgDimField& d : dwgDimFields()) {
    // Counted before the skip, so a variable's value depends on its place in the table and not on
    // which entries before it were skipped.
    ++n;
    // Nothing to set: the entry has no variable, or it is a reference, which the tests supply
    // through someDimRefs or by id.
    if (d.var == OdDimVar::kCount || d.kind == DwgDimKind::kHandle) continue;
    switch (d.kind) {
      case DwgDimKind::kBit: v.set(d.var, int32_t(v.getInt(d.var) ? 0 : 1)); break;
      case DwgDimKind::kRawChar:
      // Stays between 2 and 6, a range small enough for a single raw character; entry 7 gets 2 + 7
      // % 5 = 4.
      case DwgDimKind::kShort: v.set(d.var, int32_t(2 + n % 5)); break;
      // Steps of an eighth are exact in binary, so no rounding enters: entry 3 gets 0.875.
      case DwgDimKind::kReal: v.set(d.var, 0.5 + n * 0.125); break;
      case DwgDimKind::kText: v.set(d.var, OdString(u"<>") + odWide(std::to_string(n))); break;
      case DwgDimKind::kColor: v.set(d.var, int32_t(3 + n)); break;
      // Entries of kinds not listed above, the fit and unit ones among them, set nothing here;
      // dims compares those two through dimfit() and dimunit().
      default: break;
    }
  }
  return v;
}

// Filled by position, so the values follow the order in which DwgDimRefs declares its members.
// They are all distinct, which makes swapped references or names visible.
DwgDimRefs someDimRefs() { return {0x31, 0x32, 0x33, 0x34, 0x35, u"_DOT", u"ARROW1", u"_OPEN"}; }

// Writes `r` at `version`, reads it into a record `fresh` starts from, and compares.
template <class Rec>
void roundTrip(Rec r, int version, Rec fresh = Rec()) {
  SCOPED_TRACE("version " + std::to_string(version));
  Ids ids;
  // Data and handles are written to two separate streams and must be read from two as well.
  DwgBitWriter d, h;
  {
    // The inner scope ends the archive before take() empties the writers it uses.
    DwgArchive out(d, h, version, CP_ANSI_1252, 0x40, &ids);
    dwgFields(out, r);
  }
  const std::vector<uint8_t> data = d.take(), handles = h.take();
  DwgBitReader dr(data.data(), data.size()), hr(handles.data(), handles.size());
  // The reader must be given the same version, code page and base handle argument as the writer,
  // or the same bits would be taken for something else.
  DwgArchive in(dr, hr, version, CP_ANSI_1252, 0x40, &ids);
  // What has to be known before the fields can be read must already be in fresh, such as a
  // control's type or a dictionary's withDefault flag.
  dwgFields(in, fresh);
  // Leaves only this helper, so the calling test still goes on to its next record.
  ASSERT_FALSE(in.failed());
  // r is this function's own copy, so anything the write settles in it belongs to the expected
  // side and the caller's record is untouched. The describe overloads must stand above this
  // template: they are in the unnamed namespace, where lookup by argument type does not find one
  // declared later.
  EXPECT_EQ(describe(fresh, version), describe(r, version));
  // Every bit written is read: nothing is left for a later field to misread.
  EXPECT_LT(dr.bitsLeft(), 8u);
  EXPECT_LT(hr.bitsLeft(), 8u);
}

TEST(DwgRecords, EveryKindReadsBackFieldByFieldInEveryVersion) {
  Ids ids;
  // Fields that hold ids need real objects, so they take ones a new database already has. Fields
  // that hold bare handle numbers take made-up ones.
  const OdDbObjectId continuous = ids.db->getLinetypeContinuousId();
  const OdDbObjectId standard = ids.db->getTextStyleStandardId();
  const OdDbObjectId layout = odOpen<OdDbBlockTableRecord>(ids.db->getPaperSpaceId())->getLayoutId();
  for (int version : kVersions) {
    // Control objects: counts as shorts or longs, the fixed records of two tables.
    using namespace dwgtype;
    for (int type : {kBlockControl, kLayerControl, kStyleControl, kLtypeControl, kViewControl,
                     kUcsControl, kVportControl, kAppidControl, kDimstyleControl, kVxControl}) {
      DwgControlRecord control, fresh;
      // Both records get the type, since it is what tells one control from another while its
      // fields are read.
      control.type = fresh.type = type;
      control.entries = {0x11, 0x12, 0x13};
      // Only the block and linetype controls are given fixed records; for the others the list
      // stays empty on both sides.
      if (type == kBlockControl || type == kLtypeControl)
        control.fixed = {0x14, 0x15};
      roundTrip(control, version, fresh);
    }

    DwgAppIdRecord app;
    app.head = someHead(u"MYAPP");
    roundTrip(app, version);

    DwgStyleRecord style;
    style.head = someHead(u"Notes");
    style.shapeFile = style.vertical = true;
    style.size = 2.5;
    style.xScale = 0.8;
    style.oblique = 0.2;
    style.priorSize = 3.5;
    style.generation = 6;
    style.font = u"romans.shx";
    style.bigFont = u"gbcbig.shx";
    roundTrip(style, version);

    // Dashes with a shape, a text and a plain dash; the text travels in the text area.
    DwgLtypeRecord lt;
    lt.head = someHead(u"Fence");
    lt.comments = u"-- x -- x";
    lt.patternLength = 1.75;
    for (int i = 0; i < 3; ++i) {
      DwgLtypeDash& d = lt.dashes.emplace_back();
      // Gives 0.5, 0 and -0.5: a drawn dash, a dot and a gap, so that positive, zero and negative
      // lengths are all covered.
      d.length = 0.5 - i * 0.5;
      d.scale = 1.5;
      d.rotation = 0.25 * i;
      d.offset = {0.1 * i, -0.2};
      d.flags = i == 0 ? 5 : i == 1 ? 1 : 0;
      d.shape = i == 0 ? 132 : 0;
      if (i == 1) d.text = u"GAS";
      d.style = standard;
    }
    roundTrip(lt, version);

    // Tried both ways, so that whichever state a new record starts in, one pass differs from it.
    for (bool on : {true, false}) {
      DwgLayerRecord layer;
      layer.head = someHead(u"Walls");
      layer.frozen = layer.locked = true;
      layer.on = on;
      layer.plottable = false;
      layer.lineWeight = 35;
      layer.color.index = 5;
      layer.plotStyle = 0x51;
      layer.material = 0x52;
      layer.linetype = continuous;
      roundTrip(layer, version);
    }

    DwgBlockRecord block;
    block.head = someHead(u"Door");
    block.anonymous = block.hasAttributes = block.loaded = true;
    block.base = {1, -2, 3};
    block.path = u"C:\\parts\\door.dwg";
    block.description = u"A door";
    // Matches the two handles in insertHandles below; keep the count and the list in step.
    block.inserts = 2;
    block.preview = {1, 2, 3, 250};
    block.insertUnits = 4;
    block.explodable = false;
    block.scaling = 1;
    block.blockBegin = 0x60;
    block.blockEnd = 0x61;
    // first, last and owned describe the same run of three entities, 0x70 to 0x72. Both forms are
    // filled so that each version finds the one it stores.
    block.first = 0x70;
    block.last = 0x72;
    block.owned = {0x70, 0x71, 0x72};
    block.insertHandles = {0x80, 0x81};
    block.layout = layout;
    roundTrip(block, version);

    DwgDimStyleRecord dimstyle;
    dimstyle.head = someHead(u"Metric");
    dimstyle.vars = someDimVars();
    dimstyle.refs = someDimRefs();
    dimstyle.flag = true;
    roundTrip(dimstyle, version);

    DwgVportRecord vport;
    vport.head = someHead(u"*Active");
    vport.view = someView();
    vport.lowerLeft = {0.25, 0.5};
    vport.upperRight = {0.75, 1};
    vport.ucsFollow = vport.grid = vport.snap = vport.snapStyle = true;
    vport.fastZoom = vport.ucsPerViewport = false;
    vport.circleZoom = 500;
    vport.ucsIcon = 1;
    vport.snapIsoPair = 2;
    vport.gridFlags = 3;
    vport.gridMajor = 10;
    vport.snapRotation = 0.5;
    vport.gridSpacing = {2, 3};
    vport.snapBase = {1, 1};
    vport.snapSpacing = {0.5, 0.25};
    vport.ucs = someUcs();
    vport.background = 0x91;
    vport.visualStyle = 0x92;
    vport.sun = 0x93;
    vport.namedUcs = 0x94;
    vport.baseUcs = 0x95;
    roundTrip(vport, version);

    DwgViewRecord v;
    v.head = someHead(u"Front");
    v.view = someView();
    v.paperSpace = v.hasUcs = v.cameraPlottable = true;
    v.ucs = someUcs();
    v.background = 0xA1;
    v.visualStyle = 0xA2;
    v.sun = 0xA3;
    v.baseUcs = 0xA4;
    v.namedUcs = 0xA5;
    v.liveSection = 0xA6;
    roundTrip(v, version);

    DwgDictionaryRecord dict;
    dict.cloning = 3;
    dict.hardOwner = 1;
    dict.keys = {u"ACAD_GROUP", u"ACAD_LAYOUT", u"Mine"};
    dict.entries = {0xC1, 0xC2, 0xC3};
    dict.withDefault = true;
    dict.defaultEntry = 0xC4;
    // Whether a dictionary has a default is settled before its fields are read, so the reading
    // side has to start with the flag set.
    DwgDictionaryRecord withDefault;
    withDefault.withDefault = true;
    roundTrip(dict, version, withDefault);
    DwgDictionaryRecord plain = dict;
    plain.withDefault = false;
    // describe lists the default entry in every case, so it must be cleared here: a plain
    // dictionary would not bring 0xC4 back.
    plain.defaultEntry = 0;
    roundTrip(plain, version);

    DwgGroupRecord group;
    group.description = u"Doors";
    group.unnamed = 1;
    group.selectable = 0;
    group.entities = {0xD1, 0xD2};
    roundTrip(group, version);

    DwgLayoutRecord sheet;
    sheet.sheet.pageSetup = u"Setup";
    sheet.sheet.device = u"plotter.pc3";
    sheet.sheet.paperName = u"ISO A3";
    sheet.sheet.plotView = u"Front";
    sheet.sheet.styleSheet = u"mono.ctb";
    sheet.sheet.plotFlags = 1712;
    sheet.sheet.units = 0;
    sheet.sheet.rotation = 1;
    sheet.sheet.plotType = 4;
    sheet.sheet.scaleType = 0;
    // Margins become 1, 2, 3, 4 and the window 10, 11, 12, 13, so a shifted or swapped element
    // shows.
    for (int i = 0; i < 4; ++i) sheet.sheet.margins[i] = 1 + i, sheet.sheet.window[i] = 10 + i;
    sheet.sheet.paperWidth = 420;
    sheet.sheet.paperHeight = 297;
    sheet.sheet.paperUnits = 2;
    sheet.sheet.drawingUnits = 3;
    sheet.sheet.scale = 0.5;
    sheet.sheet.plotOrigin = {5, 6};
    sheet.sheet.imageOrigin = {7, 8};
    sheet.sheet.shadeMode = 2;
    sheet.sheet.shadeResolution = 4;
    sheet.sheet.shadeDpi = 600;
    sheet.name = u"Sheet 1";
    sheet.tab = 2;
    sheet.flags = 0;
    sheet.orthoType = 3;
    sheet.ucsOrigin = {1, 2, 3};
    sheet.insBase = {4, 5, 6};
    sheet.extMin = {-1, -2, 0};
    sheet.extMax = {100, 50, 0};
    sheet.limMin = {0, 0.5};
    sheet.limMax = {420, 297};
    sheet.ucsX = {0, 1, 0};
    sheet.ucsY = {-1, 0, 0};
    sheet.elevation = 1.5;
    // The counterpart of the name given to plotView above; the version decides which of the two is
    // compared.
    sheet.plotViewRef = 0xE1;
    sheet.visualStyle = 0xE2;
    sheet.block = 0xE3;
    sheet.lastViewport = 0xE4;
    sheet.baseUcs = 0xE5;
    sheet.namedUcs = 0xE6;
    sheet.viewports = {0xE4, 0xE7};
    roundTrip(sheet, version);

    DwgMlineStyleRecord mstyle;
    mstyle.name = u"Rails";
    mstyle.description = u"Two rails";
    mstyle.flags = 0x10;
    mstyle.fill.index = 4;
    mstyle.startAngle = 1.2;
    mstyle.endAngle = 1.9;
    for (int i = 0; i < 3; ++i) {
      DwgMlineStyleLine& l = mstyle.lines.emplace_back();
      l.offset = 0.5 - i * 0.5;
      l.color.index = int16_t(1 + i);
      // Index and handle are both filled, 0 to 2 and 0xF0 to 0xF2, because only one of them is
      // compared in a given version.
      l.linetypeIndex = i;
      l.linetype = 0xF0u + uint64_t(i);
    }
    roundTrip(mstyle, version);

    roundTrip(DwgRasterVariablesRecord{1, 0, 2, 5}, version);
    roundTrip(DwgImageLinkRecord{3}, version);

    DwgUcsRecord u;
    u.head = someHead(u"Tilted");
    u.ucs = someUcs();
    u.orthoViewType = 2;
    u.baseUcs = 0xB1;
    u.namedUcs = 0xB2;
    roundTrip(u, version);
  }
}

// Writes a valid record with a huge list, cuts both streams short and reads what is left. The read
// has to end with the archive marked as failed and no list filled.
TEST(DwgRecords, CountsBeyondTheStreamsFailInsteadOfAllocating) {
  // A 2004 block record listing a million owned entities, or a million preview bytes, whose
  // streams end a few bytes on.
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "owned");
    DwgBlockRecord big;
    big.head.name = u"B";
    if (preview)
      big.preview.assign(1000000, 7);
    else
      big.owned.assign(1000000, 0x10);
    Ids ids;
    DwgBitWriter d, h;
    {
      // vAC25 is the first version in which the owned entities are compared as a list instead of
      // by their two ends.
      DwgArchive out(d, h, OdDb::vAC25, CP_ANSI_1252, 0x40, &ids);
      dwgFields(out, big);
    }
    std::vector<uint8_t> data = d.take(), handles = h.take();
    // The minimum keeps resize() from lengthening a stream that is already shorter, which would
    // append zero bytes that could be read as data.
    data.resize(std::min<size_t>(data.size(), 64));
    handles.resize(std::min<size_t>(handles.size(), 16));
    DwgBitReader dr(data.data(), data.size()), hr(handles.data(), handles.size());
    DwgArchive in(dr, hr, OdDb::vAC25, CP_ANSI_1252, 0x40, &ids);
    DwgBlockRecord read;
    dwgFields(in, read);
    EXPECT_TRUE(in.failed());
    // Neither size can be negative, so a sum of zero means both lists are empty; a partly filled
    // list counts as a failure too.
    EXPECT_EQ(read.owned.size() + read.preview.size(), 0u);
  }
}

// Through the writer and the reader: the records the kit keeps of the kinds the drawing tests
// elsewhere leave at their defaults (views, the active viewport, every dimension variable).
TEST(DwgRecords, ViewsViewportsAndDimensionStylesReadBackThroughAFile) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 0);
  auto view = odNew<OdDbViewTableRecord>();
  view->setName(u"Front");
  view->setCenterPoint({12, -4});
  view->setHeight(40);
  view->setWidth(75);
  odOpen<OdDbViewTable>(db->getViewTableId())->add(view);
  // A new database already has an active viewport, so that record is changed in place and no
  // second one is added.
  auto active = odOpen<OdDbViewportTableRecord>(db->activeViewportId());
  active->setCenterPoint({5, 6});
  active->setTarget({1, 2, 3});
  active->setViewDirection({0, -1, 1});
  active->setViewTwist(0.25);
  active->setLowerLeftCorner({0.1, 0.2});
  active->setUpperRightCorner({0.9, 0.8});
  active->setHeight(33);
  active->setWidth(44);
  auto style = odNew<OdDbDimStyleTableRecord>();
  style->setName(u"Plans");
  style->vars() = someDimVars();
  // Must follow the assignment above, which replaces the whole set of variables. someDimVars
  // leaves references alone, so the text style is given here as an id of this database.
  style->vars().set(OdDimVar::DIMTXSTY, db->getTextStyleStandardId());
  odOpen<OdDbDimStyleTable>(db->getDimStyleTableId())->add(style);

  const std::vector<uint8_t> file = odDwgFileImage(db.get(), {});
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, file.data(), file.size(), {}, nullptr);
  ASSERT_TRUE(back);
  auto v = odOpen<OdDbViewTableRecord>(odOpen<OdDbViewTable>(back->getViewTableId())->getAt(u"Front"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->centerPoint(), (OdGePoint2d{12, -4}));
  EXPECT_EQ(v->height(), 40);
  EXPECT_EQ(v->width(), 75);
  auto a = odOpen<OdDbViewportTableRecord>(back->activeViewportId());
  EXPECT_EQ(a->centerPoint(), (OdGePoint2d{5, 6}));
  EXPECT_EQ(a->target(), (OdGePoint3d{1, 2, 3}));
  // This direction has length √2, so a file that kept only the normalised direction would fail
  // here.
  EXPECT_EQ(a->viewDirection(), (OdGeVector3d{0, -1, 1}));
  EXPECT_EQ(a->viewTwist(), 0.25);
  EXPECT_EQ(a->lowerLeftCorner(), (OdGePoint2d{0.1, 0.2}));
  EXPECT_EQ(a->upperRightCorner(), (OdGePoint2d{0.9, 0.8}));
  EXPECT_EQ(a->height(), 33);
  EXPECT_EQ(a->width(), 44);
  auto plans = odOpen<OdDbDimStyleTableRecord>(
      odOpen<OdDbDimStyleTable>(back->getDimStyleTableId())->getAt(u"Plans"));
  ASSERT_TRUE(plans);
  Fields want, got;
  // The references are left empty on both sides and add the same lines to each. The text style,
  // which dims does not compare from the variables, is checked by itself below.
  dims(want, style->vars(), {}, OdDb::vAC23);
  dims(got, plans->vars(), {}, OdDb::vAC23);
  EXPECT_EQ(got.str(), want.str());
  // The expected id comes from the database read back, not from the one written: the reference has
  // to be resolved to an object of the new database.
  EXPECT_EQ(plans->vars().getId(OdDimVar::DIMTXSTY), back->getTextStyleStandardId());
}

// A header value as text, whatever it holds.
std::string valueText(const OdResBufPtr& v) {
  if (!v) return "none";
  if (v->holdsString()) return odUtf8(v->getString());
  if (v->holdsInt()) return std::to_string(v->getInt32());
  if (v->holdsDouble()) return std::to_string(v->getDouble());
  const OdGePoint3d& p = v->getPoint3d();
  return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
}

// Header variables: every one the kit keeps, set away from its default, written and read
// back into a new database; references by handle.
TEST(DwgHeader, EveryKeptVariableReadsBackInEveryVersion) {
  for (int version : kVersions) {
    SCOPED_TRACE("version " + std::to_string(version));
    OdDbDatabasePtr src = odNew<OdDbDatabase>(nullptr, true, 0);
    std::vector<const char16_t*> names;
    int n = 0;
    // The name is recorded only after setSysVar has accepted the value, so a refused variable
    // drops out of the comparison instead of failing the test.
    auto trySet = [&](const char16_t* name, const OdResBufPtr& v) {
      try {
        src->setSysVar(name, v.get());
        names.push_back(name);
      } catch (const OdError&) {
        // A value this variable does not take: it is not compared.
      }
    };
    for (const DwgHeaderVar& v : dwgHeaderVars()) {
      ++n;
      // Skips entries without a name, those this version does not store and those the database
      // does not keep. n is counted before this, so a variable gets the same number in each
      // version.
      if (!v.name || !v.in(version) || !OdDbDatabase::headerVarInfo(v.name)) continue;
      switch (v.kind) {
        case DwgVarKind::kBit: {
          // A switch has only one value away from its default, so the present one is read and
          // flipped.
          const int now = src->getSysVar(v.name)->getInt32();
          trySet(v.name, OdResBuf::newRb(70, int32_t(now ? 0 : 1)));
          break;
        }
        case DwgVarKind::kShort:
        case DwgVarKind::kLong:
        case DwgVarKind::kRawChar:
          // Stays between 2 and 8; entry 10 gets 2 + 10 % 7 = 5. Variables with a narrower range
          // may refuse it and are then left out.
          trySet(v.name, OdResBuf::newRb(70, int32_t(2 + n % 7)));
          break;
        case DwgVarKind::kReal:
          trySet(v.name, OdResBuf::newRb(40, 0.75 + n * 0.5));
          break;
        case DwgVarKind::kDate:
          // The half stays whatever n is, so both the whole days and the fraction of a day are
          // non-zero and have to survive.
          trySet(v.name, OdResBuf::newRb(40, 2459000.5 + n));
          break;
        case DwgVarKind::kText:
          trySet(v.name, OdResBuf::newRb(1, OdString(u"text ") + odWide(std::to_string(n))));
          break;
        case DwgVarKind::kPoint2:
          // The value is passed as a 3D point, but z must be 0: a two-coordinate entry has nowhere
          // to keep another z.
          trySet(v.name, OdResBuf::newRb(10, OdGePoint3d{n * 1.0, -n * 0.5, 0}));
          break;
        case DwgVarKind::kPoint3:
          trySet(v.name, OdResBuf::newRb(10, OdGePoint3d{n * 1.0, -n * 0.5, n * 0.25}));
          break;
        case DwgVarKind::kColor:
          // Keeps to 1 to 200, ordinary colour indexes, clear of 0 and 256, which mean by block
          // and by layer.
          trySet(v.name, OdResBuf::newRb(70, int32_t(1 + n % 200)));
          break;
        case DwgVarKind::kPlotStyle:  // a style of its own, named by handle
          trySet(v.name, OdResBuf::newRb(70, int32_t(3)));
          break;
        default:
          break;
      }
    }
    // These are set by name with values chosen one by one, and only from vAC23 on. They go through
    // trySet as well, so they join the names compared below.
    if (version >= OdDb::vAC23)
      for (auto [name, value] : {std::pair{u"CELWEIGHT", 35}, {u"ENDCAPS", 2}, {u"JOINSTYLE", 1},
                                 {u"LWDISPLAY", 1}, {u"XEDIT", 0}, {u"EXTNAMES", 0},
                                 {u"PSTYLEMODE", 0}, {u"OLESTARTUP", 1}})
        trySet(name, OdResBuf::newRb(70, int32_t(value)));
    // Replaces all dimension variables at once, including any the loop above has set. This does no
    // harm, because the expected values are read from src after the writing and not remembered
    // from the loop.
    src->dimVars() = someDimVars();
    // Every reference the header holds, distinct.
    DwgTableHandles refs;
    // Starts above the handles 0x31 to 0x35 in someDimRefs, so a dimension reference cannot be
    // mistaken for one of these.
    uint64_t next = 0x100;
    for (const DwgHeaderVar& v : dwgHeaderVars())
      if (v.ref) refs.*v.ref = next++;
    refs.dims = someDimRefs();

    DwgBitWriter w;
    {
      // The same writer serves as data and handle stream, so references lie among the other header
      // values in a single run of bits. No id source is given: the references here are already
      // handle numbers.
      DwgArchive out(w, w, version, CP_ANSI_1252, 0, nullptr);
      DwgHeaderData data{*src, refs, {}};
      dwgHeaderFields(out, data);
    }
    const std::vector<uint8_t> bytes = w.take();
    OdDbDatabasePtr dst = odNew<OdDbDatabase>(nullptr, true, 0);
    DwgStreams in;
    // Only the data stream is set up, to match the single writer above.
    in.data = DwgBitReader(bytes.data(), bytes.size());
    DwgTableHandles read;
    dwgReadHeaderVariables(in, version, CP_ANSI_1252, *dst, read);
    // Unlike the one in roundTrip, this assertion stands in the test body, so a failure ends the
    // test and the later versions are not tried.
    ASSERT_FALSE(in.data.failed());
    EXPECT_LT(in.data.bitsLeft(), 8u);

    // trySet drops refused variables without a word, so this floor keeps the comparison below from
    // passing with few or no names in it.
    ASSERT_GT(names.size(), 80u);
    for (const char16_t* name : names) {
      OdResBufPtr a = src->getSysVar(name), b = dst->getSysVar(name);
      EXPECT_EQ(valueText(b), valueText(a)) << odUtf8(name);
    }
    for (const DwgHeaderVar& v : dwgHeaderVars()) {
      // Each reference got a number above, but one outside this version's range is not stored and
      // would not come back.
      if (v.ref && v.in(version)) {
        // An entry may have no name to print, so its index is worked out from its address. This
        // needs v to be a reference into the table and not a copy.
        EXPECT_EQ(read.*v.ref, refs.*v.ref) << "entry " << &v - dwgHeaderVars().data();
      }
    }
    Fields a, b;
    // Covers the dimension variables and their references together, each side with its own set.
    dims(a, src->dimVars(), refs.dims, version);
    dims(b, dst->dimVars(), read.dims, version);
    EXPECT_EQ(b.str(), a.str());
  }
}

}  // namespace
