// One pen rule for the screen and both print paths: a block with by-layer and by-block members
// on a coloured layer prints in the colours the view shows, and a layer switched off for
// plotting is on the screen only. A paper layout the view shows prints in place of model space.

#include <QImage>

#include <set>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "platform/gdi/window.h"
#include "tests/viewer/print_fixture.h"

using namespace vuelix;
using namespace print_test;

namespace {

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF,
                   kMagenta = 0xFF00FF;

// The clear primaries and mixes an image holds ("r", "g", "b", "y", "m").
std::set<char> colours(const QImage& img) {
  std::set<char> out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      const bool r = c.red() > 180, g = c.green() > 180, b = c.blue() > 180;
      const bool nr = c.red() < 90, ng = c.green() < 90, nb = c.blue() < 90;
      if (r && ng && nb) out.insert('r');
      if (g && nr && nb) out.insert('g');
      if (b && nr && ng) out.insert('b');
      if (r && g && nb) out.insert('y');
      if (r && b && ng) out.insert('m');
    }
  return out;
}

struct Pen_Rule : Print_Fixture {
  GX_Layer* add_layer(const char* name, COLORREF colour) {
    auto* l = new GX_Layer(GX_String(name));
    l->visibility(true);
    l->color(colour);
    op.drawing()->layer_list().add_tail(l);
    return l;
  }
  // A line across at height y, in the block's list or (without one) the drawing's.
  GX_Line* line_at(GX_Object_List* block, double y, GX_Layer* layer, bool by_layer,
                   bool by_block, COLORREF colour) {
    auto* l = new GX_Line(Zy_Pt(0, y), Zy_Pt(100, y));
    l->general().layer(layer);
    l->general().color(int32_t(colour));
    l->general().color_by_layer(by_layer);
    l->general().color_by_block(by_block);
    if (block) block->add_tail(l);
    else op.drawing()->add_object(l);
    l->build_draw();
    return l;
  }

  // The block "parts" on the walls layer in green: a by-layer member on layer "0" (the walls'
  // red), a by-block one (green), a by-layer one on the pipes layer (blue) and a yellow one
  // of its own colour. Beside it a magenta line on a layer switched off for plotting.
  void build() {
    GX_Layer* zero = op.drawing()->find_layer("0");
    if (!zero) zero = add_layer("0", 0x808080);
    GX_Layer* walls = add_layer("walls", kRed);
    GX_Layer* pipes = add_layer("pipes", kBlue);
    GX_Layer* notes = add_layer("notes", kMagenta);
    notes->plot(false);
    auto* b = new GX_Block(Zy_Pt(), GX_String("parts"), GX_String(""));
    op.drawing()->block_list().add_tail(b);
    line_at(&b->object_list(), 0, zero, true, false, 0x808080);
    line_at(&b->object_list(), 20, zero, false, true, 0x808080);
    line_at(&b->object_list(), 40, pipes, true, false, 0x808080);
    line_at(&b->object_list(), 60, zero, false, false, kYellow);
    auto* ins = new GX_Insert(Zy_Pt(0, 0), 0, 1, 1, 1);
    ins->block(b);
    ins->general().layer(walls);
    ins->general().color(int32_t(kGreen));
    ins->general().color_by_layer(false);
    op.drawing()->add_object(ins);
    ins->build_draw();
    line_at(nullptr, 80, notes, true, false, 0x808080);
  }

  // The view of the drawing on a black background.
  std::set<char> screen() {
    HWND wnd = zy_create_window(nullptr, RECT{0, 0, 200, 200});
    QImage img(200, 200, QImage::Format_RGB32);
    {
      GX_Operation view;
      view.init(wnd, "screen");
      view.drawing(op.shared_drawing());
      view.system_setting().set_long_val(gx_setting::long_background_colour, 0);
      view.draw_render()->zoom_all();
      HDC dc = GetDC(wnd);
      view.draw_render()->draw(dc);
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
          const COLORREF c = GetPixel(dc, x, y);
          img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
      ReleaseDC(wnd, dc);
    }
    gx_set_active_operation(&op);
    DestroyWindow(wnd);
    return colours(img);
  }

  std::set<char> page(const std::string& file) {
    const std::string base = env.dir().file("colours");
    run("pdftoppm -r 60 -png -singlefile '" + pdf(file) + "' '" + base + "'");
    return colours(QImage(QString::fromStdString(base + ".png")));
  }

  // The kernel's own print of model space (the PDF output's path).
  bool kernel_print(const std::string& file) {
    HDC dc = CreateDCA(nullptr, ("PDF:" + pdf(file)).c_str(), nullptr, nullptr);
    if (!dc) return false;
    DOCINFOA doc{};
    doc.lpszDocName = "pens";
    bool ok = StartDocA(dc, &doc) > 0 && StartPage(dc) > 0;
    ok = ok && op.print_drawing(dc, op.drawing(), 0);
    ok = ok && EndPage(dc) > 0 && EndDoc(dc) > 0;
    DeleteDC(dc);
    return ok;
  }
};

}  // namespace

TEST_F(Pen_Rule, PrintedBlocksShowTheScreensColoursAndLeaveUnplottedLayersOut) {
  build();
  const std::set<char> shown = screen();
  EXPECT_EQ(shown, (std::set<char>{'r', 'g', 'b', 'y', 'm'}));
  std::set<char> printed_expected = shown;
  printed_expected.erase('m');
  ASSERT_EQ(print("job.pdf"), Print_Result::printed);
  ASSERT_TRUE(kernel_print("kernel.pdf"));
  for (const char* file : {"job.pdf", "kernel.pdf"})
    EXPECT_EQ(page(file), printed_expected) << file;
  // The block's four members and the insert's layer count, not the left-out line.
  EXPECT_EQ(job.last_page_draws(), 4);
}

// The view shows a paper layout: a border around a viewport onto a model-space line. The
// print shows the border and, through the viewport, the line; model space prints without them.
TEST_F(Print_Fixture, AShownPaperLayoutPrintsInPlaceOfModelSpace) {
  line(-1000, 0, 1000, 0, 0x0000FF);
  auto* paper = new GX_Layout(GX_String("Layout1"));
  op.drawing()->layout_list().add_tail(paper);
  auto edge = [&](double x1, double y1, double x2, double y2) {
    auto* l = new GX_Line(Zy_Pt(x1, y1), Zy_Pt(x2, y2));
    l->general().color(0);
    paper->object_list().add_tail(l);
    l->build_draw();
  };
  edge(0, 0, 400, 0);
  edge(400, 0, 400, 280);
  edge(400, 280, 0, 280);
  edge(0, 280, 0, 0);
  GX_Layout_Viewport v;
  v.centre = Zy_Pt(200, 140, 0);
  v.width = 200;
  v.height = 100;
  v.view_centre = Zy_Pt(50, 0, 0);
  v.view_height = 100;
  paper->viewports().push_back(v);

  GX_Layout* shown = nullptr;
  job.print_layout_from([&] { return shown; });
  for (int with_layout = 0; with_layout < 2; ++with_layout) {
    shown = with_layout ? paper : nullptr;
    const std::string file = "layout" + std::to_string(with_layout) + ".pdf";
    ASSERT_EQ(print(file, 2), Print_Result::printed);
    // The paper's corners on the page, at the raster's 60 dpi of the printer's 600.
    const Zy_Tran to_px = job.layout().page_transform(1);
    const Zy_Pt left = Zy_Pt(0, 140, 0) * to_px, right = Zy_Pt(400, 140, 0) * to_px;
    const QImage img = raster(file, 1, 60);
    auto ink_near = [&](const Zy_Pt& p) {
      const int x = int(p.x / 10), y = int(p.y / 10);
      return ink(img, x - 2, y - 2, x + 3, y + 3, 200);
    };
    if (with_layout) {
      EXPECT_GT(ink_near(left), 0);
      EXPECT_GT(ink_near(right), 0);
      // The model-space line runs across the viewport, clipped to it (x 100..300 on paper).
      const Zy_Pt mid = Zy_Pt(200, 140, 0) * to_px, out = Zy_Pt(340, 140, 0) * to_px;
      EXPECT_GT(ink_near(mid), 0);
      EXPECT_EQ(ink_near(out), 0);
    } else {
      EXPECT_EQ(job.layout().extent.r - job.layout().extent.l, 2000);
    }
  }
}
