// An older DXF reader (libdxflib) opens what the export writes, in the ASCII forms it knows:
// R12 and 2000.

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


}  // namespace
