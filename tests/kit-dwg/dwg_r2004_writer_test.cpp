// The 2004 form the writer writes: its container read back section for section (pages cut at
// every kind of boundary), damage to it reported or refused, and what the form holds that
// the 2000 form does not (entity and layer true colours, transparency, gradients) read back
// by our reader and by the native one.

#include "exchange/kit/dwg/dwg_r2004_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "exchange/kit/dwg/dwg_r2004.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/od_error.h"
#include "tests/kit-dwg/dwg_oracle.h"
#include "tests/kit-dwg/dwg_test_util.h"
#include "tests/kit/od_error_of.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t n, unsigned salt) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 131 + salt) ^ (i >> 7));
  return b;
}

// Sections of every size that matters to the cut into pages: the smallest a stream holds,
// one page exactly, a page and 1..3 bytes (too few for a page of their own), several pages.
TEST(DwgContainer2004Writer, SectionsReadBackAsWritten) {
  const size_t page = kDwgPageCapacity;
  std::vector<DwgOutSection> sections;
  unsigned salt = 0;
  for (size_t n : {size_t(4), size_t(17), size_t(19), size_t(300), page, page + 1, page + 3,
                   page + 4, 3 * page + 100})
    sections.push_back({"AcDb:S" + std::to_string(n), pattern(n, ++salt)});
  const Bytes file = odDwgContainer2004(OdDb::vAC25, 936, sections);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "AC1018");
  EXPECT_EQ(file[0x13] | file[0x14] << 8, 936);
  std::vector<std::string> warnings;
  DwgContainer2004 c(file.data(), file.size(), warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  for (const DwgOutSection& s : sections) {
    SCOPED_TRACE(s.name);
    const Bytes* back = c.section(s.name);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s.bytes);
  }
  // Every page on a 0x20-byte step, as a search for lost pages expects.
  EXPECT_EQ(file.size() % 0x20, 0u);
}

TEST(DwgContainer2004Writer, CompressedStreamsExpandBack) {
  for (size_t n : {size_t(4), size_t(18), size_t(19), size_t(0xFF + 0x12), size_t(0x100 + 0x12),
                   size_t(5000)}) {
    const Bytes in = pattern(n, unsigned(n));
    const Bytes packed = odDwgCompress2004(in.data(), in.size());
    Bytes out(n + 16);
    EXPECT_EQ(odDwgDecompress2004(packed.data(), packed.size(), out.data(), out.size()), long(n))
        << n;
    out.resize(n);
    EXPECT_EQ(out, in) << n;
  }
}

// Damage in a written file: a data page's bytes changed are a checksum warning, a masked
// header changed is refused, a file cut short keeps what its pages found.
TEST(DwgContainer2004Writer, DamageIsReportedOrRefused) {
  OdDbDatabasePtr db = readDwgFixture("Line_2004.dwg");
  OdDwgWriteOptions opt;
  opt.version = OdDb::vAC25;
  const Bytes good = odDwgFileImage(db.get(), opt);
  {
    Bytes f = good;
    f[0x100 + 0x40] ^= 0x55;  // inside the first data page's stored bytes
    std::vector<std::string> warnings;
    DwgContainer2004 c(f.data(), f.size(), warnings);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("checksum mismatch"), std::string::npos) << warnings.front();
  }
  {
    Bytes f = good;
    f[0x82] ^= 0x01;  // the masked header's mark
    std::vector<std::string> warnings;
    EXPECT_EQ(odErrorOf([&] { DwgContainer2004(f.data(), f.size(), warnings); }), eFilerError);
    EXPECT_EQ(odErrorOf([&] { odDwgReadBuffer(nullptr, f.data(), f.size()); }), eFilerError);
  }
  {
    // Cut before its maps: the pages are found by their headers, or the file is refused.
    Bytes f(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    std::vector<std::string> warnings;
    const auto r = odErrorOf([&] { odDwgReadBuffer(nullptr, f.data(), f.size(), {}, &warnings); });
    EXPECT_TRUE(r == eOk || r == eFilerError || r == eUnexpectedEndOfFile) << int(r);
  }
}

struct Host : OdDbHostAppServices {
  std::vector<std::string> warnings;
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { warnings.push_back(odUtf8(text)); }
};

struct ColourCase {
  const char* what;
  std::function<void(OdDbEntity&)> set;
};

// A line of each colour, transparency and both; a layer of a true colour; a gradient fill.
OdDbDatabasePtr colourDrawing(OdDbHostAppServices& host, const std::vector<ColourCase>& cases) {
  OdDbDatabasePtr db = host.createDatabase(true, 1);
  auto layer = odNew<OdDbLayerTableRecord>();
  layer->setName(u"Sand");
  OdCmColor sand;
  sand.setRGB(194, 178, 128);
  layer->setColor(sand);
  odOpen<OdDbLayerTable>(db->getLayerTableId())->add(layer);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  for (size_t i = 0; i < cases.size(); ++i) {
    auto l = odNew<OdDbLine>();
    l->setDatabaseDefaults(db.get());
    l->setEndPoint({double(i + 1), 1, 0});
    cases[i].set(*l);
    ms->appendOdDbEntity(l);
  }
  auto hatch = odNew<OdDbHatch>();
  hatch->setDatabaseDefaults(db.get());
  hatch->appendLoop(OdDbHatch::kPolyline | OdDbHatch::kExternal,
                    std::vector<OdGePoint2d>{{0, 0}, {4, 0}, {4, 3}}, std::vector<double>{});
  hatch->setGradient(OdDbHatch::kPreDefinedGradient, u"CYLINDER");
  OdCmColor red, blue;
  red.setRGB(250, 2, 1);
  blue.setRGB(0, 0, 255);
  hatch->setGradientColors({red, blue}, {0, 1});
  hatch->setGradientAngle(0.5);
  ms->appendOdDbEntity(hatch);
  return db;
}

OdCmColor rgb(uint8_t r, uint8_t g, uint8_t b) {
  OdCmColor c;
  c.setRGB(r, g, b);
  return c;
}
OdCmColor index(int i) {
  OdCmColor c;
  c.setColorIndex(i);
  return c;
}

TEST(DwgWriter2004, TrueColoursTransparencyAndGradientsAreKept) {
  const std::vector<ColourCase> cases = {
      {"by layer", [](OdDbEntity&) {}},
      {"index", [](OdDbEntity& e) { e.setColor(index(3)); }},
      {"by block", [](OdDbEntity& e) { e.setColor(index(0)); }},
      {"true colour", [](OdDbEntity& e) { e.setColor(rgb(12, 34, 56)); }},
      {"transparency", [](OdDbEntity& e) { e.setTransparency(0x0200007F); }},
      {"both",
       [](OdDbEntity& e) {
         e.setColor(rgb(200, 100, 7));
         e.setTransparency(0x02000033);
       }},
  };
  Host host;
  OdDbDatabasePtr db = colourDrawing(host, cases);
  OdDwgWriteOptions opt;
  opt.version = OdDb::vAC25;
  const Bytes image = odDwgFileImage(db.get(), opt);
  // Nothing to name: the form holds all of it.
  EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, image.data(), image.size(), {}, &warnings);
  EXPECT_TRUE(warnings.empty());
  const auto before = entitiesOf(db->getModelSpaceId()),
             after = entitiesOf(back->getModelSpaceId());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(after[i]->color(), before[i]->color());
    EXPECT_EQ(after[i]->transparency(), before[i]->transparency());
  }
  auto h = odCast<OdDbHatch>(after.back());
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->isGradient());
  EXPECT_EQ(h->gradientName(), u"CYLINDER");
  EXPECT_DOUBLE_EQ(h->gradientAngle(), 0.5);
  std::vector<OdCmColor> colors;
  std::vector<double> values;
  h->getGradientColors(colors, values);
  EXPECT_EQ(colors, (std::vector<OdCmColor>{rgb(250, 2, 1), rgb(0, 0, 255)}));
  auto layer =
      odOpen<OdDbLayerTableRecord>(odOpen<OdDbLayerTable>(back->getLayerTableId())->getAt(u"Sand"));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->color(), rgb(194, 178, 128));

  // The 2000 form names what it cannot hold.
  opt.version = OdDb::vAC23;
  odDwgFileImage(db.get(), opt);
  std::string said;
  for (const std::string& w : host.warnings) said += w + "\n";
  for (const char* named : {"1 layer true colour ", "2 entity true colours",
                            "2 entity transparencies", "1 gradient fill "})
    EXPECT_NE(said.find(named), std::string::npos) << named << " in " << said;

  // The native reader takes the colours as written: the true colour before the transparency.
  const std::string tool = dwgreadPath();
  if (tool.empty()) GTEST_SKIP() << "dwgread is not installed beside the checkout";
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("dwg2004_colours_" + std::to_string(::getpid()) + ".dwg"))
                               .string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  const DwgreadReport report = runDwgread(tool, path);
  ASSERT_TRUE(report.ran);
  for (const std::string& e : report.errors) ADD_FAILURE() << e;
  EXPECT_EQ(report.entities.at("LINE"), int(cases.size()));
  EXPECT_EQ(report.entities.at("HATCH"), 1);
  // Its most talkative level names each entity's colour values.
  std::string said4;
  if (FILE* pipe = popen(("'" + tool + "' -v4 '" + path + "' 2>&1").c_str(), "r")) {
    char buf[65536];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) said4.append(buf, n);
    pclose(pipe);
  }
  std::filesystem::remove(path);
  for (const char* value : {"color.rgb: 0xc20c2238", "color.alpha_raw: 0x200007f",
                            "color.rgb: 0xc2c86407", "color.alpha_raw: 0x2000033"})
    EXPECT_NE(said4.find(value), std::string::npos) << value;
}

}  // namespace
