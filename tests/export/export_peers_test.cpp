// Older DXF readers (libdxflib, dime) open what the export writes, in the ASCII forms they
// know: R12 and 2000.

#include <gtest/gtest.h>

#include "exchange/convert/export_acad.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_text.h"
#include "tests/export/export_test_util.h"

#ifdef ZY_HAVE_DXFLIB
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#endif
#ifdef ZY_HAVE_DIME
#include <dime/Input.h>
#include <dime/Model.h>
#include <dime/entities/Entity.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#endif

namespace {

class Export_Peers : public Export_Test {
 protected:
  Export_Peers() {
    GX_Layer* walls = add_layer("Walls", 0x0000FF);
    add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 5)))->general().layer(walls);
    add(new GX_Circle(Zy_Pt(3, 3), 2));
    add(new GX_Text(Zy_Pt(1, 1), GX_String("abc")))->text_style().height(2.0);
  }
  std::string save(int version) {
    const std::string path = dir.file("v" + std::to_string(version) + ".dxf");
    EXPECT_TRUE(zydwg::export_acad_file(path.c_str(), OdDb::kDxf, 0, version, &op));
    return path;
  }
  Temp_Dir dir;
};

#ifdef ZY_HAVE_DXFLIB
class Counter : public DL_CreationAdapter {
 public:
  void addLayer(const DL_LayerData& d) override { layers.push_back(d.name); }
  void addLine(const DL_LineData&) override { ++lines; }
  void addCircle(const DL_CircleData&) override { ++circles; }
  void addText(const DL_TextData& d) override { texts.push_back(d.text); }
  std::vector<std::string> layers, texts;
  int lines = 0, circles = 0;
};

TEST_F(Export_Peers, DxflibReadsTheLayersAndEntities) {
  for (int version : {OdDb::vAC16, OdDb::vAC23}) {
    SCOPED_TRACE(version);
    DL_Dxf dxf;
    Counter c;
    ASSERT_TRUE(dxf.in(save(version), &c));
    EXPECT_NE(std::find(c.layers.begin(), c.layers.end(), "Walls"), c.layers.end());
    EXPECT_EQ(c.lines, 1);
    EXPECT_EQ(c.circles, 1);
    EXPECT_EQ(c.texts, std::vector<std::string>{"abc"});
  }
}
#endif


#ifdef ZY_HAVE_DIME
// dime frees the tables it does not know with the wrong delete and leaks a text's string. Its
// reading runs in a child of this program that lets those pass (ZY_DIME_FILE names the
// file), so the rest of the program stays under the full checks.
TEST_F(Export_Peers, DimeChild) {
  const char* file = std::getenv("ZY_DIME_FILE");
  if (!file) GTEST_SKIP() << "run by DimeReadsTheEntities";
  dimeInput in;
  dimeModel model;
  ASSERT_TRUE(in.setFile(file));
  ASSERT_TRUE(model.read(&in));
  std::map<std::string, int> kinds;
  model.traverseEntities(
      [](const dimeState*, dimeEntity* e, void* k) {
        ++(*static_cast<std::map<std::string, int>*>(k))[e->getEntityName()];
        return true;
      },
      &kinds);
  EXPECT_EQ(kinds["LINE"], 1);
  EXPECT_EQ(kinds["CIRCLE"], 1);
  EXPECT_EQ(kinds["TEXT"], 1);
}

TEST_F(Export_Peers, DimeReadsTheEntities) {
  for (int version : {OdDb::vAC16, OdDb::vAC23}) {
    const std::string cmd = "ZY_DIME_FILE='" + save(version) +
                            "' ASAN_OPTIONS=\"${ASAN_OPTIONS}:alloc_dealloc_mismatch=0:detect_leaks=0\" "
                            "/proc/" + std::to_string(::getpid()) +
                            "/exe --gtest_filter=Export_Peers.DimeChild >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << version;
  }
}
#endif

}  // namespace
