// The image settings, the images' own graphics, a leader's annotation scale context and its
// own fields, which the Leader drawings of every version hold, come along into each DWG and
// DXF form, with their links.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/entities/db_leader.h"
#include "exchange/kit/entities/db_mtext.h"
#include "exchange/kit/od_stream.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

OdDbDatabasePtr readBack(const std::vector<uint8_t>& bytes, int saveType) {
  return saveType == OdDb::kDwg ? odDwgReadBuffer(nullptr, bytes.data(), bytes.size())
                                : odDxfReadBuffer(nullptr, bytes.data(), bytes.size());
}

OdSmartPtr<OdDbLeader> theLeader(OdDbDatabase& db) {
  auto ms = odOpen<OdDbBlockTableRecord>(db.getModelSpaceId());
  for (auto it = ms->newIterator(); !it.done(); it.step())
    if (auto l = odCast<OdDbLeader>(it.entity())) return l;
  return {};
}

// The only entry of a dictionary.
OdDbObjectPtr onlyEntry(const OdDbObjectId& dict) {
  auto d = odOpen<OdDbDictionary>(dict);
  if (!d || d->numEntries() != 1) return {};
  return d->newIterator().objectId().openObject();
}

// The leader's context at its one scale: under its extension dictionary, three levels down.
OdSmartPtr<OdDbOpaqueObject> leaderContext(const OdDbLeader& leader) {
  OdDbObjectPtr manager = onlyEntry(leader.extensionDictionary());
  OdDbObjectPtr scales = manager ? onlyEntry(manager->objectId()) : OdDbObjectPtr();
  OdDbObjectPtr context = scales ? onlyEntry(scales->objectId()) : OdDbObjectPtr();
  return odCast<OdDbOpaqueObject>(context);
}

// The points of `code`, as DXF gives them: x, then y and z under the codes 10 and 20 past it.
std::vector<OdGePoint3d> pointsOf(const OdDbOpaqueObject& o, int code) {
  std::vector<OdGePoint3d> out;
  std::vector<double> ys, zs;
  for (const OdDbXrecordItem& g : o.groups())
    if (const auto* d = std::get_if<double>(&g.value)) {
      if (g.code == code) out.push_back({*d, 0, 0});
      if (g.code == code + 10) ys.push_back(*d);
      if (g.code == code + 20) zs.push_back(*d);
    }
  if (ys.size() != out.size() || zs.size() != out.size()) return {};
  for (size_t i = 0; i < out.size(); ++i) out[i].y = ys[i], out[i].z = zs[i];
  return out;
}

bool near(const OdGePoint3d& a, const OdGePoint3d& b) {
  return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.z - b.z) < 1e-9;
}

// The groups of `code`, in order, that hold whole numbers.
std::vector<int64_t> numbersOf(const OdDbOpaqueObject& o, int code) {
  std::vector<int64_t> out;
  for (const OdDbXrecordItem& g : o.groups())
    if (const auto* n = std::get_if<int64_t>(&g.value); n && g.code == code) out.push_back(*n);
  return out;
}

// What the Leader drawings hold of both: the settings (frame shown, high quality, inches), and
// the context of the leader's three vertices with its hook line along x and the last vertex's
// projection 0.09 below. Checked in the database read back from each form.
void expectKept(OdDbDatabase& db, int version, const std::string& form) {
  SCOPED_TRACE(form);
  auto vars = odOpen<OdDbRasterVariables>(
      odOpen<OdDbDictionary>(db.getNamedObjectsDictionaryId())->getAt(u"ACAD_IMAGE_VARS"));
  ASSERT_TRUE(vars) << "no image settings";
  EXPECT_EQ(vars->imageFrame(), 1);
  EXPECT_EQ(vars->imageQuality(), 1);
  EXPECT_EQ(vars->userScale(), 5);

  OdSmartPtr<OdDbLeader> leader = theLeader(db);
  ASSERT_TRUE(leader);
  OdSmartPtr<OdDbOpaqueObject> context = leaderContext(*leader);
  ASSERT_TRUE(context) << "the leader's scale context is gone";
  EXPECT_EQ(context->kind(), "ACDB_LEADEROBJECTCONTEXTDATA_CLASS");
  const std::vector<OdGePoint3d> vertices = pointsOf(*context, 10);
  ASSERT_EQ(vertices.size(), size_t(leader->numVertices()));
  for (int i = 0; i < leader->numVertices(); ++i)
    EXPECT_TRUE(near(vertices[size_t(i)], leader->vertexAt(i))) << "vertex " << i;
  const std::vector<OdGePoint3d> hook = pointsOf(*context, 11), offset = pointsOf(*context, 12),
                                 projection = pointsOf(*context, 13);
  ASSERT_EQ(hook.size(), 1u);
  ASSERT_EQ(offset.size(), 1u);
  ASSERT_EQ(projection.size(), 1u);
  EXPECT_TRUE(near(hook[0], {1, 0, 0}));
  EXPECT_TRUE(near(offset[0], {0, 0, 0}));
  EXPECT_TRUE(near(projection[0], {0, -0.09, 0}));
  // The class version, then the count of the vertices; the default flag, then the hook's.
  const std::vector<int64_t> counts = numbersOf(*context, 70);
  ASSERT_EQ(counts.size(), 2u);
  if (version >= OdDb::vAC29) {
    EXPECT_EQ(counts[0], 4);
  }
  EXPECT_EQ(counts[1], 3);
  EXPECT_EQ(numbersOf(*context, 290), (std::vector<int64_t>{1, 0}));
  // Its scale, where the file has one, is the drawing's scale object.
  for (const OdDbXrecordItem& g : context->groups())
    if (const auto* id = std::get_if<OdDbObjectId>(&g.value); id && g.code == 340 && !id->isNull()) {
      auto scale = odCast<OdDbOpaqueObject>(id->openObject());
      ASSERT_TRUE(scale);
      EXPECT_EQ(scale->kind(), "SCALE");
    }
}

// The images' own graphics (their clip outlines), in model space's order.
std::vector<std::vector<uint8_t>> imageGraphics(OdDbDatabase& db) {
  std::vector<std::vector<uint8_t>> out;
  for (const OdDbEntityPtr& e : entitiesOf(db.getModelSpaceId()))
    if (auto im = odCast<OdDbRasterImage>(e)) out.push_back(im->graphicsData());
  return out;
}

// The leader names its text and keeps its hook line, direction and offsets (the samples'
// text sits off the last vertex); its annotation box where each form on the way holds one
// (DXF, DWG up to 2007).
void expectLeaderKept(OdDbDatabase& source, OdDbDatabase& back, bool boxHeld, const std::string& form) {
  SCOPED_TRACE(form);
  const auto was = theLeader(source), is = theLeader(back);
  ASSERT_TRUE(was && is);
  ASSERT_TRUE(was->hasAnnotation());
  // Its text, by what it says: each database numbers its objects its own way.
  const auto text = [](const OdDbLeader& l) {
    const auto m = odOpen<OdDbMText>(l.annotationObjId());
    return m ? m->contents() : OdString(u"(not a paragraph)");
  };
  EXPECT_EQ(text(*is), text(*was));
  EXPECT_EQ(is->writtenAnnotationType(), 0);
  const OdDbLeader::Layout &a = was->layout(), &b = is->layout();
  EXPECT_EQ(b.hookOnXDir, a.hookOnXDir);
  EXPECT_EQ(b.hookLine, a.hookLine);
  EXPECT_EQ(b.xDir, a.xDir);
  EXPECT_EQ(b.blockOffset, a.blockOffset);
  EXPECT_EQ(b.annotationOffset, a.annotationOffset);
  if (boxHeld) {
    EXPECT_EQ(b.boxHeight, a.boxHeight);
    EXPECT_EQ(b.boxWidth, a.boxWidth);
  }
}

}  // namespace

// The DWG files of every version, and AutoCAD's own 2007 DXF of the drawing (whose groups the
// table follows), each written into every form and back, then into the other kind of file.
TEST(DwgRasterKeep, LeaderDrawingsKeepImageSettingsAndScaleContextInEveryForm) {
  const char* const files[] = {"Leader_r14.dwg",  "Leader_2000.dwg", "Leader_2004.dwg", "Leader_2007.dwg",
                               "Leader_2010.dwg", "Leader_2013.dwg", "Leader_2018.dwg", "Leader_2007.dxf.gz"};
  const struct {
    int saveType, version;
    const char* name;
  } forms[] = {{OdDb::kDwg, OdDb::vAC23, "DWG 2000"},
               {OdDb::kDwg, OdDb::vAC33, "DWG 2018"},
               {OdDb::kDxf, OdDb::vAC23, "DXF 2000"},
               {OdDb::kDxf, OdDb::vAC33, "DXF 2018"}};
  for (const std::string file : files) {
    SCOPED_TRACE(file);
    const bool dxf = file.ends_with(".gz");
    OdDbDatabasePtr source = dxf ? readDxfFixture(file) : readDwgFixture(file);
    ASSERT_TRUE(source);
    expectKept(*source, source->originalFileVersion(), "as read");
    // Each of the five images has its own graphics, which every form written anew keeps.
    const std::vector<std::vector<uint8_t>> graphics = imageGraphics(*source);
    ASSERT_EQ(graphics.size(), 5u);
    for (const std::vector<uint8_t>& g : graphics) EXPECT_FALSE(g.empty());
    for (const auto& f : forms) {
      const std::string form = std::string(file) + " as " + f.name;
      OdDbDatabasePtr back = readBack(dwgTestWritten(source.get(), f.saveType, f.version), f.saveType);
      ASSERT_TRUE(back) << form;
      expectKept(*back, f.version, form);
      EXPECT_EQ(imageGraphics(*back), graphics) << form;
      const bool boxIn = !(f.saveType == OdDb::kDwg && f.version == OdDb::vAC33);
      expectLeaderKept(*source, *back, boxIn, form);
      // And from that form into the other kind of file.
      const int other = f.saveType == OdDb::kDwg ? OdDb::kDxf : OdDb::kDwg;
      OdDbDatabasePtr again = readBack(dwgTestWritten(back.get(), other, f.version), other);
      ASSERT_TRUE(again) << form;
      expectKept(*again, f.version, form + ", then the other kind");
      EXPECT_EQ(imageGraphics(*again), graphics) << form << ", then the other kind";
      expectLeaderKept(*source, *again, f.version == OdDb::vAC23, form + ", then the other kind");
    }
  }
}

// Each image is linked to its definition by a reactor the writers make: each IMAGE names one
// that names the image back, as many as there are images.
TEST(DwgRasterKeep, EachImageKeepsItsLinkToItsDefinition) {
  OdDbDatabasePtr source = readDwgFixture("Leader_2004.dwg");
  ASSERT_TRUE(source);
  for (int version : {OdDb::vAC23, OdDb::vAC33}) {
    const std::vector<uint8_t> bytes = dwgTestWritten(source.get(), OdDb::kDxf, version);
    const std::string text(bytes.begin(), bytes.end());
    // Pairs of each record: its kind, then code and value lines.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> records;
    std::istringstream in(text);
    std::string code, value;
    const auto trim = [](std::string& s) {
      while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
      s.erase(0, s.find_first_not_of(' '));
    };
    while (std::getline(in, code) && std::getline(in, value)) {
      trim(code), trim(value);
      if (code == "0") records.push_back({value, {}});
      else if (!records.empty()) records.back().second.emplace_back(code, value);
    }
    std::map<std::string, std::string> reactorOf, imageOf;  // image -> reactor, reactor -> image
    for (const auto& [kind, groups] : records) {
      std::string handle, owner, reactor;
      for (const auto& [c, v] : groups) {
        if (c == "5" && handle.empty()) handle = v;
        if (c == "330" && owner.empty()) owner = v;
        if (c == "360") reactor = v;
      }
      if (kind == "IMAGE") reactorOf[handle] = reactor;
      if (kind == "IMAGEDEF_REACTOR") imageOf[handle] = owner;
    }
    EXPECT_EQ(reactorOf.size(), 5u);
    EXPECT_EQ(imageOf.size(), reactorOf.size());
    for (const auto& [image, reactor] : reactorOf) EXPECT_EQ(imageOf[reactor], image) << image;
  }
}
