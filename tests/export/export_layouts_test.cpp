// Paper layouts and layer settings through a save: drawings made by ezdxf are opened, saved
// through the kernel's export as DXF and DWG and opened again, and must come back the same;
// ezdxf reads the saved DXF the same way. Also the view a native save keeps.

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "exchange/convert/export_acad.h"
#include "exchange/convert/import_driver.h"
#include "kernel/core/db/gx_drawing_info.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_layout_draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "tests/export/opened_drawing.h"

namespace {

using namespace save_test;

// argv: output path, DXF version. Two paper layouts (the second current, its viewport turned
// and with a layer frozen in it), layers with every setting, a current layer.
const char kMakeDrawing[] = R"PY(
import ezdxf, sys
d = ezdxf.new(sys.argv[2], setup=['linetypes'])
z = d.layers.get('0'); z.color = 3; z.dxf.linetype = 'DASHED'; z.dxf.lineweight = 50
d.layers.add('NOPLOT', color=2).dxf.plot = 0
d.layers.add('OFF', color=4).off()
d.layers.add('LOCKED', color=5, linetype='CENTER').lock()
d.layers.add('FROZEN', color=6).freeze()
t = d.layers.add('TRUE'); t.rgb = (0x12, 0x34, 0x56); t.dxf.lineweight = 35
d.layers.add('VPFROZEN', color=1)
d.header['$CLAYER'] = 'NOPLOT'
m = d.modelspace()
m.add_line((0, 0), (100, 0))
m.add_line((0, 0), (0, 50), dxfattribs={'layer': 'VPFROZEN'})
a = d.layouts.get('Layout1'); d.layouts.rename('Layout1', 'Sheet A')
a.add_lwpolyline([(0, 0), (420, 0), (420, 297), (0, 297)], close=True)
a.add_text('TITLE A', dxfattribs={'height': 5, 'insert': (300, 20)})
va = a.add_viewport(center=(200, 150), size=(200, 120), view_center_point=(50, 25), view_height=60)
va.dxf.view_target_point = (5, 7, 0)
b = d.layouts.new('Sheet B')
b.add_lwpolyline([(0, 0), (297, 0), (297, 210), (0, 210)], close=True)
vp = b.add_viewport(center=(150, 100), size=(120, 80), view_center_point=(10, 20), view_height=40)
vp.dxf.view_twist_angle = 30
vp.frozen_layers = ['VPFROZEN']
d.layouts.set_active_layout('Sheet B')
d.header['$TILEMODE'] = 0
d.saveas(sys.argv[1])
)PY";

// What ezdxf reads from a saved DXF: the paper layouts in tab order with their viewports
// (the overall one left out), the current layout, the current layer and layer settings.
const char kReadDrawing[] = R"PY(
import ezdxf, sys
d = ezdxf.readfile(sys.argv[1])
out = []
for l in sorted((l for l in d.layouts if l.name != 'Model'), key=lambda l: l.dxf.taborder):
    vps = [v for v in l.viewports() if v.dxf.id != 1]
    out.append('%s %d %s' % (l.name, len(l) - len(l.viewports()), ' '.join(
        '%g,%g/%g,%g/%g,%g/%g/%g/%s' % (v.dxf.center[0], v.dxf.center[1],
                                 v.dxf.view_target_point[0], v.dxf.view_target_point[1],
                                 v.dxf.view_center_point[0], v.dxf.view_center_point[1],
                                 v.dxf.view_height,
                                 round(v.dxf.get('view_twist_angle', 0), 6),
                                 '+'.join(sorted(v.frozen_layers))) for v in vps)))
out.append('tilemode=%d current=%s' % (d.header['$TILEMODE'], d.layouts.active_layout().name))
out.append('clayer=' + d.header['$CLAYER'])
for n in ['0', 'NOPLOT', 'OFF', 'LOCKED', 'FROZEN', 'TRUE']:
    l = d.layers.get(n)
    out.append('%s c%d rgb%s %s w%d p%d off%d lock%d frz%d' % (n, abs(l.dxf.color), l.rgb,
               l.dxf.linetype.upper(), l.dxf.lineweight, l.dxf.plot, l.is_off(), l.is_locked(),
               l.is_frozen()))
print('\n'.join(out))
)PY";

std::string num(double v) {
  std::ostringstream s;
  s.precision(9);
  s << (std::fabs(v) < 1e-9 ? 0.0 : v);
  return s.str();
}

// The paper layouts as the kernel holds them: order, name, current, paper entities by kind,
// every viewport field.
std::string layouts_of(GX_Drawing& d) {
  std::string s;
  for (GX_Object* o = d.layout_list().get_head(); o; o = o->next()) {
    auto* l = static_cast<GX_Layout*>(o);
    s += "[" + l->name().to_cp936() + (l->is_current() ? "] current" : "]");
    std::map<int, int> kinds;
    for (GX_Object* e = l->object_list().get_head(); e; e = e->next()) ++kinds[e->object_id()];
    for (const auto& [k, n] : kinds) s += " " + std::to_string(k) + "x" + std::to_string(n);
    for (const GX_Layout_Viewport& v : l->viewports()) {
      s += "\n  vp " + num(v.centre.x) + "," + num(v.centre.y) + " " + num(v.width) + "x" +
           num(v.height) + " target " + num(v.target.x) + "," + num(v.target.y) + " view " +
           num(v.view_centre.x) + "," + num(v.view_centre.y) + " h" +
           num(v.view_height) + " twist " + num(v.twist) + " frozen";
      for (const GX_Layer* f : v.frozen_layers) s += " " + f->name().to_cp936();
    }
    s += "\n";
  }
  return s;
}

// Every layer setting, and the current layer.
std::string layers_of(GX_Drawing& d) {
  std::map<std::string, std::string> rows;
  for (GX_Object* o = d.layer_list().get_head(); o; o = o->next()) {
    auto* l = static_cast<GX_Layer*>(o);
    std::ostringstream r;
    r << std::hex << "c" << l->color() << std::dec << " lt "
      << (l->line_type() ? l->line_type()->name() : "-") << " w" << l->width() << " plot"
      << l->plot() << " vis" << l->visibility() << " lock" << l->lock() << " frz"
      << l->freeze();
    rows[l->name().to_cp936()] = r.str();
  }
  std::string s = "current " + (d.current_layer() ? d.current_layer()->name().to_cp936() : "-");
  for (const auto& [name, row] : rows) s += "\n" + name + ": " + row;
  return s;
}

// The DXF version ezdxf writes the drawing in, and whether that version holds the true
// colour of layer TRUE.
struct Source {
  const char* version;
  bool true_colour;
};

class Export_Layouts : public Opened_Drawing, public ::testing::WithParamInterface<Source> {};

TEST_P(Export_Layouts, LayoutsAndLayersComeBackFromEveryForm) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const Source src = GetParam();
  const std::string script = dir.write("make.py", kMakeDrawing);
  const std::string source = dir.file("source.dxf");
  ASSERT_EQ(run("/usr/bin/python3 '" + script + "' '" + source + "' " + src.version), "");
  ASSERT_TRUE(open_into(op, source));
  gx_set_active_operation(&op);

  // The open brings every paper layout in tab order, and the file's current layer.
  const std::string layouts = layouts_of(drawing());
  EXPECT_EQ(layouts,
            "[Sheet A] 71x1 88x1\n"
            "  vp 200,150 200x120 target 5,7 view 50,25 h60 twist 0 frozen\n"
            "[Sheet B] current 71x1\n"
            "  vp 150,100 120x80 target 0,0 view 10,20 h40 twist 0.523598776 frozen VPFROZEN\n");
  const std::string layers = layers_of(drawing());
  EXPECT_NE(layers.find("current NOPLOT\n"), std::string::npos) << layers;
  EXPECT_NE(layers.find("\n0: cff00 lt DASHED w50 plot1 vis1 lock0 frz0"), std::string::npos)
      << layers;
  EXPECT_NE(layers.find("\nNOPLOT: cffff lt - w-3 plot0 vis1"), std::string::npos) << layers;
  EXPECT_NE(layers.find(src.true_colour ? "\nTRUE: c563412 lt - w35 plot1"
                                        : "\nTRUE: cffffff lt - w35 plot1"),
            std::string::npos)
      << layers;

  struct Form {
    int type, version;
    const char* name;
    bool true_colour;  // the form holds layer true colours
  };
  for (const Form& f : {Form{1, OdDb::vAC23, "a.dxf", false}, Form{1, OdDb::vAC33, "b.dxf", true},
                        Form{0, OdDb::vAC23, "c.dwg", false}}) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(f.name);
    ui.clear();
    ASSERT_TRUE(zydwg::export_acad_file(path.c_str(), f.type, 0, f.version, &op));
    // A form without layer true colours writes the nearest index, and the save says so. A
    // DWG is rebuilt from the kernel, as ezdxf's layouts have no overall viewport first, and
    // says so too.
    const bool lossy = src.true_colour && !f.true_colour;
    ASSERT_EQ(ui.count(), lossy || f.type == 0 ? 1u : 0u) << (ui.count() ? ui.entries()[0].text : "");
    if (lossy) {
      EXPECT_NE(ui.entries()[0].text.find("1 layer true colour written"),
                std::string::npos)
          << ui.entries()[0].text;
    }
    if (f.type == 0) {
      EXPECT_NE(ui.entries()[0].text.find("no overall viewport first"), std::string::npos);
    }
    GX_Operation again;
    again.create_drawing("again");
    ASSERT_TRUE(open_into(again, path));
    EXPECT_EQ(layouts_of(*again.drawing()), layouts);
    auto without_true = [&](std::string s) {
      if (!lossy) return s;
      const size_t at = s.find("\nTRUE: ");
      return at == std::string::npos ? s : s.erase(at, s.find('\n', at + 1) - at);
    };
    EXPECT_EQ(without_true(layers_of(*again.drawing())), without_true(layers));
    if (f.type != 1) continue;
    const std::string reader = dir.write("read.py", kReadDrawing);
    // Saved in the source's own version, the file's records come back as they were.
    const bool own_version = f.version == (std::string(src.version) == "R2000" ? OdDb::vAC23 : OdDb::vAC33);
    const std::string true_row = !src.true_colour ? "c7 rgbNone"
                                 : own_version    ? "c7 rgb(18, 52, 86)"
                                 : lossy          ? "c148 rgbNone"
                                                  : "c148 rgb(18, 52, 86)";
    EXPECT_EQ(run("/usr/bin/python3 '" + reader + "' '" + path + "'"),
              "Sheet A 2 200,150/5,7/50,25/60/0/\n"
              "Sheet B 1 150,100/0,0/10,20/40/30/VPFROZEN\n"
              "tilemode=0 current=Sheet B\n"
              "clayer=NOPLOT\n"
              "0 c3 rgbNone DASHED w50 p1 off0 lock0 frz0\n"
              "NOPLOT c2 rgbNone CONTINUOUS w-3 p0 off0 lock0 frz0\n"
              "OFF c4 rgbNone CONTINUOUS w-3 p1 off1 lock0 frz0\n"
              "LOCKED c5 rgbNone CENTER w-3 p1 off0 lock1 frz0\n"
              "FROZEN c6 rgbNone CONTINUOUS w-3 p1 off0 lock0 frz1\n"
              "TRUE " + true_row + " CONTINUOUS w35 p1 off0 lock0 frz0\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Export_Layouts,
                         ::testing::Values(Source{"R2000", false}, Source{"R2018", true}));

// A viewport looking at a target away from the origin with a quarter turn, and one turned by
// 30 degrees: a small model-space circle shows on paper where the file's display coordinates
// put it (about the target, turned by the twist, less the view centre, times the scale).
const char kMakeViews[] = R"PY(
import ezdxf, sys
d = ezdxf.new('R2018')
d.modelspace().add_circle((30, 10), 1, dxfattribs={'color': 1})
p = d.layouts.get('Layout1')
a = p.add_viewport(center=(100, 100), size=(80, 80), view_center_point=(5, 5), view_height=40)
a.dxf.view_target_point = (20, 0, 0)
a.dxf.view_twist_angle = 90
b = p.add_viewport(center=(300, 100), size=(80, 80), view_center_point=(0, 0), view_height=80)
b.dxf.view_twist_angle = 30
d.layouts.set_active_layout('Layout1')
d.saveas(sys.argv[1])
# Where ezdxf's own transform puts the circle through the viewport without a target.
print('%.3f,%.3f' % tuple(b.get_transformation_matrix().transform((30, 10, 0)))[:2])
)PY";

TEST_F(Export_Test, TwistedAndTargetedViewportsShowModelSpaceWhereTheFileSays) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  Temp_Dir dir;
  const std::string path = dir.file("views.dxf");
  const std::string ezdxf_b =
      run("/usr/bin/python3 '" + dir.write("make.py", kMakeViews) + "' '" + path + "'");
  std::string error;
  ASSERT_TRUE(zydwg::run_import(
      [&path](DrawingHostServices& s) { return zydwg::read_drawing_file(s, path); }, {}, &error))
      << error;
  auto* layout = static_cast<GX_Layout*>(drawing().layout_list().get_head());
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->viewports().size(), 2u);

  const double k = std::sqrt(0.75);  // cos 30
  const Zy_Pt want_a(100 + 2 * (-10 - 5), 100 + 2 * (10 - 5), 0);
  const Zy_Pt want_b(300 + 30 * k - 10 * 0.5, 100 + 30 * 0.5 + 10 * k, 0);
  char b_text[64];
  std::snprintf(b_text, sizeof b_text, "%.3f,%.3f\n", want_b.x, want_b.y);
  EXPECT_EQ(ezdxf_b, b_text);
  for (size_t i = 0; i < 2; ++i) {
    Zy_Tran t;
    ASSERT_TRUE(gx_model_to_paper(layout->viewports()[i], t));
    const Zy_Pt got = Zy_Pt(30, 10, 0) * t, want = i ? want_b : want_a;
    EXPECT_NEAR(got.x, want.x, 1e-9) << i;
    EXPECT_NEAR(got.y, want.y, 1e-9) << i;
  }

  // Drawn on a page of 400 x 200 paper units, one pixel each, y down.
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 400, 200});
  HDC wdc = GetDC(wnd);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, 400, 200);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 400, 200};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(mem, &all, white);
  DeleteObject(white);
  const Zy_Tran to_device =
      reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) * translate_transf(Zy_Vec(0.0, 200.0, 0.0));
  gx_draw_layout(mem, drawing(), *layout, to_device, op.system_setting(), 0xFFFFFF, 1);
  auto ink_near = [&](const Zy_Pt& p) {
    int n = 0;
    for (int y = int(200 - p.y) - 4; y <= int(200 - p.y) + 4; ++y)
      for (int x = int(p.x) - 4; x <= int(p.x) + 4; ++x)
        if ((GetPixel(mem, x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
    return n;
  };
  EXPECT_GT(ink_near(want_a), 0);
  EXPECT_GT(ink_near(want_b), 0);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(wnd, wdc);
  DestroyWindow(wnd);
}

// A drawing without paper layouts stays in model space: no layout is made up for it.
TEST_F(Export_Test, ModelOnlyDrawingKeepsTheDefaultLayout) {
  add_layer("A");
  OdDbDatabasePtr db = convert();
  EXPECT_TRUE(db->getTILEMODE());
  auto dict = odOpen<OdDbDictionary>(db->getLayoutDictionaryId());
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->numEntries(), 2u);  // Model and the database's own Layout1
  EXPECT_TRUE(skipped.empty());
}

// A layout that would take the model layout's name is named in the note, not written over it.
TEST_F(Export_Test, LayoutNamedModelIsLeftOutAndNamed) {
  auto* l = new GX_Layout(GX_String("Model"));
  GX_Layout_Viewport v;
  v.width = v.height = v.view_height = 10;
  l->viewports().push_back(v);
  drawing().layout_list().add_tail(l);
  OdDbDatabasePtr db = convert();
  auto model = odOpen<OdDbLayout>(db->findLayoutNamed(u"Model"));
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->modelType());
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].rfind("layout Model", 0), 0u) << skipped[0];
}

// A native save keeps the view it was made in; reading it back gives the same corners.
TEST(Krx_Save, KeepsTheVisibleRectangleOfTheView) {
  gx_kernel_start();
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 64, 48});
  Temp_Dir dir;
  Zy_Pt lt, rb;
  {
    GX_Operation op;
    op.init(wnd, "view");
    gx_set_active_operation(&op);
    ASSERT_TRUE(op.draw_render());
    op.draw_render()->pan_view(Zy_Vec(30, -20));
    op.draw_render()->compute_transf();
    op.draw_render()->resize();
    const Zy_Rect& seen = op.draw_render()->quick_dc().visible_rect();
    lt = seen.lt();
    rb = seen.rb();
    ASSERT_NE(lt.x, rb.x);
    ASSERT_TRUE(op.save_jxn(dir.file("v.krx").c_str()));
    gx_set_active_operation(nullptr);
  }
  GX_Operation other;
  other.init(wnd, "other");
  gx_set_active_operation(&other);
  ASSERT_TRUE(other.load_jxn(dir.file("v.krx").c_str()));
  const GX_Drawing_Info& info = other.drawing()->drawing_info();
  EXPECT_NEAR(info.draw_lt().x, lt.x, 1e-6);
  EXPECT_NEAR(info.draw_lt().y, lt.y, 1e-6);
  EXPECT_NEAR(info.draw_rb().x, rb.x, 1e-6);
  EXPECT_NEAR(info.draw_rb().y, rb.y, 1e-6);
  gx_set_active_operation(nullptr);
  DestroyWindow(wnd);
}

}  // namespace
