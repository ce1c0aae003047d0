// A view's frame painted in bands of rows on several threads against the frame painted on one
// thread: the same pixels and the same display array, on a drawing of every kind a frame
// paints (lines, curves large and small, stroke and TrueType texts, paragraphs, hatches, an
// image, block references, line types, line weights, wide polylines, points, a dimension, a
// selection) at several window sizes and band counts. Run under ThreadSanitizer too.

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "display_test_util.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_dim_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zyimage/cx_image.h"

namespace {

const COLORREF kColours[] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF,
                             0xFFFF00, 0x000000};
// The drawing covers [0, kSide] x [0, kSide * 3 / 4].
constexpr double kSide = 200.0;

struct Bands : ::testing::Test {
  void SetUp() override {
    gx_kernel_start();
    saved_y = g_y_dir;
    g_y_dir = true;
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    op.reset();
    if (wnd) DestroyWindow(wnd);
    if (!png.empty()) std::remove(png.c_str());
    g_y_dir = saved_y;
  }

  void open(int w, int h) {
    width = w;
    height = h;
    wnd = zy_create_window(nullptr, RECT{0, 0, w, h});
    op = std::make_unique<GX_Operation>();
    op->settings().set_long_val(gx_setting::long_background_colour, 0x000000);
    op->settings().set_long_val(gx_setting::long_selection_colour, 0x00FF00);
    op->settings().set_bool_val(gx_setting::flag_draw_line_widths, 1);
    op->init(wnd, "bands");
    gx_set_active_operation(op.get());
  }
  GX_Drawing& drawing() { return *op->drawing(); }
  GX_Draw_Render& render() { return *op->draw_render(); }

  template <class E>
  E* add(E* e, int i) {
    drawing().add_object(own_colour(e, kColours[i % 8]));
    return e;
  }
  template <class E>
  E* adopt(long handle, int i) {
    auto* e = dynamic_cast<E*>(gx_handles::lookup(GX_Handle(handle)));
    return e ? own_colour(e, kColours[i % 8]) : nullptr;
  }

  // Seeded: a few hundred entities of every kind, small and large, overlapping.
  void fill(int count = 600) {
    std::mt19937 rng(83);
    std::uniform_real_distribution<double> x(-10.0, kSide + 10), y(-10.0, kSide * 0.75 + 10),
        small(0.05, 4.0), large(10.0, 150.0), unit(0.0, 1.0);
    auto at = [&] { return Zy_Pt(x(rng), y(rng)); };

    auto* dashed = new GX_Line_Type();
    dashed->init_data("A,2,-1,0.5,-1");
    drawing().line_type_list().add_tail(dashed);

    auto* block = new GX_Block(Zy_Pt(), GX_String("mark"), GX_String(""));
    drawing().block_list().add_tail(block);
    block->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(6, 3)));
    block->object_list().add_tail(new GX_Circle(Zy_Pt(3, 0), 2));
    for (GX_Object* o = block->object_list().get_head(); o; o = o->next())
      static_cast<GX_Drawable*>(o)->build_draw();

    GX_Text_Style ttf("T", "DejaVuSans.ttf", nullptr, 3, 1, 0, 0, 0, 0);
    for (int i = 0; i < count; ++i) {
      const Zy_Pt p = at();
      const double s = i % 7 == 0 ? large(rng) : small(rng);
      switch (i % 15) {
        case 0:
        case 1:
        case 2: {
          auto* l = add(new GX_Line(p, Zy_Pt(p.x + s * (unit(rng) - 0.5), p.y + s * (unit(rng) - 0.5))), i);
          if (i % 5 == 0) l->general().line_type(dashed);
          if (i % 4 == 0) l->general().display_width(int32_t(30 + 60 * unit(rng)));
          break;
        }
        case 3:
          add(new GX_Circle(p, s), i);
          break;
        case 4:
          add(new GX_Arc(p, s, 6 * unit(rng), 6 * unit(rng)), i);
          break;
        case 5: {
          auto* t = add(new GX_Text(p, GX_String("Band 83 gj")), i);
          if (i % 2) ttf.copy_to(t->text_style());
          t->text_style().height(s / 2);
          break;
        }
        case 6: {
          Zy_Loop loop;
          loop.add(p);
          loop.add(Zy_Pt(p.x + s, p.y));
          loop.add(Zy_Pt(p.x + s, p.y + s * 0.7));
          Zy_Void_List loops;
          loops.add(&loop);
          loops.add(nullptr);
          char line[] = "45, 0, 0, 0, 1.5";
          Zy_Void_List defs;
          defs.add(line);
          adopt<GX_Hatch>(api_gx_create_hatch(loops, defs, i % 2 ? "ANSI31" : "SOLID", 1.0, 0.0), i);
          break;
        }
        case 7: {
          auto* ins = add(new GX_Insert(p, unit(rng), s / 4, s / 4, 1), i);
          ins->block(block);
          break;
        }
        case 8: {
          const Zy_Pt pts[3] = {p, Zy_Pt(p.x + s, p.y + s / 3), Zy_Pt(p.x + s / 2, p.y - s / 2)};
          const double w0[3] = {0.0, s / 10, 1.0}, w1[3] = {s / 10, 0.5, 0.0};
          adopt<GX_Polyline>(api_gx_create_polyline(3, pts, w0, w1, nullptr, i % 2), i);
          break;
        }
        case 9:
          adopt<GX_Point>(api_gx_create_point(p, 0, 1.0), i);
          break;
        case 10:
          adopt<GX_Drawable>(
              api_gx_create_mtext("Para\\Pgraph", "", p, Zy_Pt(1, 0), s * 3, s / 2, 1, 1.0, 1, 1), i);
          break;
        case 11:
          adopt<GX_Drawable>(api_gx_create_dimension(p, Zy_Pt(p.x + s, p.y), Zy_Pt(p.x + s / 2, p.y + 3), 0, &drawing()), i);
          break;
        default: {
          // Dots: entities under a pixel.
          const double d = 0.01 * unit(rng);
          add(new GX_Line(p, Zy_Pt(p.x + d, p.y + d)), i);
          break;
        }
      }
    }
    // A picture of its own colours.
    png = "/tmp/zy_frame_bands_" + std::to_string(getpid()) + ".png";
    {
      CxImage pic;
      ASSERT_NE(pic.Create(16, 12, 24, CXIMAGE_FORMAT_PNG), nullptr);
      for (int py = 0; py < 12; ++py)
        for (int px = 0; px < 16; ++px) pic.SetPixelColor(px, py, COLORREF(px * 16 | (py * 20) << 8));
      ASSERT_TRUE(pic.Save(png.c_str(), CXIMAGE_FORMAT_PNG));
    }
    ASSERT_NE(api_gx_create_image(png.c_str(), Zy_Pt(kSide / 2, kSide / 3)), 0);
    op->build_draw(false);
    // A selection: drawn after the bands, over them.
    int n = 0;
    for (GX_Object* o = drawing().object_list().get_head(); o; o = o->next(), ++n)
      if (n % 37 == 5)
        if (auto* e = dynamic_cast<GX_Drawable*>(o)) {
          e->sel_flag(GX_Drawable::kSelected);
          drawing().selection().add(e);
        }
  }

  // The screen boxes the frame left on the entities it painted, as hit tests read them.
  std::vector<RECT> boxes;

  std::vector<COLORREF> frame(int bands, std::vector<void*>* shown = nullptr) {
    render().frame_bands(bands);
    HDC dc = GetDC(wnd);
    render().draw(dc);
    ReleaseDC(wnd, dc);
    std::vector<COLORREF> px;
    HDC q = render().get_quick_dc();
    for (int py = 0; py < height; ++py)
      for (int px_ = 0; px_ < width; ++px_) px.push_back(GetPixel(q, px_, py));
    if (shown) {
      shown->clear();
      const Zy_Void_Array& a = render().shown_entities();
      for (int i = 0; i < a.size(); ++i) shown->push_back(a.at(i));
      boxes.clear();
      for (void* e : *shown) boxes.push_back(static_cast<GX_Drawable*>(e)->screen_rect());
    }
    return px;
  }

  // The first differing pixel, for the failure message.
  std::string first_difference(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d,%d): %06X against %06X", int(i % size_t(width)),
                      int(i / size_t(width)), unsigned(a[i]), unsigned(b[i]));
        return text;
      }
    return a.size() == b.size() ? "none" : "sizes";
  }

  bool saved_y = false;
  HWND wnd = nullptr;
  std::unique_ptr<GX_Operation> op;
  int width = 0, height = 0;
  std::string png;
};

struct Case {
  int w, h;
  // The view: the whole drawing, or zoomed in about a point (a wheel step's kind of frame).
  double zoom;
  // Enough entities make several sorting chunks, which each band paints one after another.
  int entities = 600;
  // Where the zoom is about, as a share of the width.
  double about = 1.0 / 3;
};

TEST_F(Bands, PixelsAndDisplayArrayMatchOneThread) {
  const Case cases[] = {
      {320, 240, 1.0}, {173, 331, 1.0}, {640, 97, 2.5}, {257, 190, 7.0}, {300, 200, 1.0, 6500},
      // Wider than 32767 pixels, the drawing zoomed to its right edge: ends past that.
      {33000, 24, 2.0, 600, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " zoom " +
                 std::to_string(c.zoom) + ", " + std::to_string(c.entities) + " entities");
    TearDown();
    SetUp();
    open(c.w, c.h);
    fill(c.entities);
    render().zoom_all();
    if (c.zoom != 1.0) render().scale_view(c.zoom, int(c.w * c.about), c.h / 2);
    std::vector<void*> one_shown;
    const std::vector<COLORREF> one = frame(1, &one_shown);
    ASSERT_GT(one_shown.size(), 100u);
    const std::vector<RECT> one_boxes = boxes;
    for (int bands : {2, 3, 7, 16, c.h}) {
      SCOPED_TRACE(bands);
      std::vector<void*> shown;
      const std::vector<COLORREF> banded = frame(bands, &shown);
      EXPECT_TRUE(banded == one) << "first difference " << first_difference(banded, one);
      EXPECT_EQ(shown, one_shown);
      bool same_boxes = boxes.size() == one_boxes.size();
      for (size_t i = 0; same_boxes && i < boxes.size(); ++i)
        same_boxes = boxes[i].left == one_boxes[i].left && boxes[i].top == one_boxes[i].top &&
                     boxes[i].right == one_boxes[i].right && boxes[i].bottom == one_boxes[i].bottom;
      EXPECT_TRUE(same_boxes);
    }
    // The automatic choice, and one thread again after bands: nothing is left behind.
    EXPECT_TRUE(frame(0) == one);
    EXPECT_TRUE(frame(1) == one);
  }
}

// Zoom all takes the drawing's extent from the area index in parts on the pool's threads: the
// same view as the walk of the list, with the list's own rules (the first entity counts
// wherever it lies, a later bare point at the origin does not, nor a hidden one), also where
// such an entity begins a part.
TEST_F(Bands, ZoomAllFromIndexMatchesTheWalk) {
  struct Extent_Case {
    const char* name;
    bool origin_first;    // a line of no length at the origin heads the list
    bool origin_at_part;  // and another where the second part of the walk begins
    bool hidden_far;      // a hidden line far out
  };
  const Extent_Case cases[] = {{"plain", false, false, false},
                               {"origin first", true, false, false},
                               {"origin later", false, true, false},
                               {"both and hidden", true, true, true}};
  constexpr int kCount = 40000;  // enough for several parts
  for (const Extent_Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    open(320, 240);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(50.0, 90.0);
    auto line = [&](const Zy_Pt& a, const Zy_Pt& b) {
      auto* l = new GX_Line(a, b);
      l->build_draw();  // its rectangle
      drawing().add_object(l);
      return l;
    };
    if (c.origin_first) line(Zy_Pt(), Zy_Pt());
    for (int i = 0; i < kCount; ++i) {
      if (c.origin_at_part && i == kCount / 2) line(Zy_Pt(), Zy_Pt());
      const Zy_Pt p(pos(rng), pos(rng));
      line(p, Zy_Pt(p.x + 1, p.y + 0.5));
    }
    if (c.hidden_far) line(Zy_Pt(-900, -900), Zy_Pt(-800, 900))->general().visibility(false);
    render().use_index(false);
    render().zoom_all();
    const Zy_Tran walked = render().drawing_to_screen();
    const Zy_Rect walked_box = drawing().max_rect();
    // The walk's own rules, as the cases expect them.
    EXPECT_EQ(walked_box.lt().x == 0.0, c.origin_first);
    EXPECT_GT(walked_box.rb().x, 80.0);
    render().use_index(true);
    render().pan_view(Zy_Vec(5, 5, 0));
    render().zoom_all();
    const Zy_Tran& indexed = render().drawing_to_screen();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(indexed.affine()[i], walked.affine()[i]) << i;
    EXPECT_EQ(indexed.translation().x, walked.translation().x);
    EXPECT_EQ(indexed.translation().y, walked.translation().y);
    EXPECT_EQ(drawing().max_rect().lt().x, walked_box.lt().x);
    EXPECT_EQ(drawing().max_rect().lt().y, walked_box.lt().y);
    EXPECT_EQ(drawing().max_rect().rb().x, walked_box.rb().x);
    EXPECT_EQ(drawing().max_rect().rb().y, walked_box.rb().y);
  }
}

}  // namespace
