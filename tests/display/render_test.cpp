// The view renderer (transforms, zoom, pan, frames into a headless window), the view history
// and the operation (drawing life cycle, shared drawings, file events).

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "display_test_util.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/core/gx_prop_codes.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_view_undo_redo.h"
#include "platform/gdi/window.h"
#include "platform/ui_service.h"
#include "tests/support/headless_view.h"
#include "test_line_entity.h"
#include "zybase/zy_globals.h"

namespace {

void expect_pt(const Zy_Pt& p, double x, double y, double tol = 1e-9) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

// A renderer over a headless window of the given client size.
struct View : ::testing::Test {
  void make(int w, int h) {
    wnd = zy_create_window(nullptr, RECT{0, 0, w, h});
    r.quick_dc().window(wnd);
    r.init_quick_dc(nullptr);
    r.compute_transf();
  }
  void TearDown() override { DestroyWindow(wnd); }
  Y_Up y_up;
  HWND wnd = nullptr;
  GX_Draw_Render r;
};

TEST_F(View, TransformsAgainstHandValues) {
  EXPECT_DOUBLE_EQ(r.paper_width(), 290.0);
  EXPECT_DOUBLE_EQ(r.paper_height(), 210.0);
  expect_pt(r.mode_center(), 145, 105);
  make(600, 300);
  // The paper takes the window's aspect (s = min(600/290, 300/210) pixels per unit).
  EXPECT_NEAR(r.paper_width(), 420.0, 1e-9);
  EXPECT_NEAR(r.paper_height(), 210.0, 1e-9);
  // Unzoomed, a drawing unit is a pixel; y grows upward: the origin sits on the bottom edge
  // and larger y is a smaller row.
  expect_pt(Zy_Pt(0, 0) * r.drawing_to_screen(), 0, 300);
  expect_pt(Zy_Pt(10, 20) * r.drawing_to_screen(), 10, 280);
  expect_pt(Zy_Pt(10, 280) * r.screen_to_drawing(), 10, 20);

  // A window: its centre lands on the client centre and it fills the tighter direction.
  r.zoom_window(Zy_Pt(10, 10), Zy_Pt(50, 30));
  expect_pt(Zy_Pt(30, 20) * r.drawing_to_screen(), 300, 150, 1e-6);
  EXPECT_NEAR(r.drawing_to_screen().scaling(), 300.0 / 20.0, 1e-9);
  // Equal points widen x by 1 each side, then y by a tenth of the widened distance (0.2).
  r.zoom_window(Zy_Pt(5, 5), Zy_Pt(5, 5));
  expect_pt(Zy_Pt(5, 5) * r.drawing_to_screen(), 300, 150, 1e-6);
  EXPECT_NEAR(r.drawing_to_screen().scaling(), std::min(600 / 2.0, 300 / 0.4), 1e-6);
}

TEST_F(View, ZoomAndPanRoundTripsAndClamps) {
  make(400, 200);
  const Zy_Tran start = r.drawing_to_screen();
  // Scaling about a pixel keeps the drawing point under it.
  const Zy_Pt under = Zy_Pt(123, 45) * r.screen_to_drawing();
  r.scale_view(2.0, 123, 45);
  expect_pt(under * r.drawing_to_screen(), 123, 45, 1e-6);
  r.scale_view(0.5, 123, 45);
  r.pan_view(Zy_Pt(1, 2), Zy_Pt(4, -3));
  r.pan_view(Zy_Pt(4, -3), Zy_Pt(1, 2));
  for (const Zy_Pt& p : {Zy_Pt(0, 0), Zy_Pt(100, 50)})
    expect_pt(p * r.drawing_to_screen(), (p * start).x, (p * start).y, 1e-6);

  // Extreme factors never make the view singular or non-finite.
  for (double f : {1e300, 0.0, -2.0, std::nan(""), 1e-300, double(INFINITY)}) {
    r.scale_view(f);
    r.set_zoom_transf(Zy_Vec(), f);
  }
  for (int i = 0; i < 200; ++i) r.scale_view(1e-3);
  EXPECT_GE(r.zoom_transf().scaling(), GX_Draw_Render::kMinZoom * 0.999);
  for (int i = 0; i < 400; ++i) r.scale_view(1e3);
  EXPECT_LE(r.zoom_transf().scaling(), GX_Draw_Render::kMaxZoom * 1.001);
  bool ok = false;
  r.drawing_to_screen().inverse(&ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::isfinite((Zy_Pt(1, 1) * r.screen_to_drawing()).x));
}

TEST_F(View, ThreeDViewNearlyUpsideDownStaysFinite) {
  make(200, 200);
  r.display_mode(1);
  // A view direction a rounding away from straight down: the half-chord exceeds 1.
  r.z_direction(Zy_Uvec(0.0, 1e-17, -1.0));
  r.x_direction(Zy_Uvec(1, 0, 0));
  r.compute_transf();
  const Zy_Pt p = Zy_Pt(3, 4, 5) * r.drawing_to_screen();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(View, HistorySteps) {
  make(100, 100);
  GX_View_Undo_Redo& h = *r.view_undo_redo();
  Zy_Tran t;
  Zy_Tran keep = translate_transf(Zy_Vec(7, 7));
  EXPECT_EQ(h.get_head(keep), 0);  // empty: 0, argument unchanged
  EXPECT_DOUBLE_EQ(keep.translation().x, 7.0);
  EXPECT_FALSE(h.next_view());
  auto v = [](double x) { return translate_transf(Zy_Vec(x, 0)); };
  auto shown = [&] { return r.zoom_transf().translation().x; };
  h.add_head(v(1));
  h.add_head(v(2));
  h.add_head(v(3));
  EXPECT_FALSE(h.previous_view());
  EXPECT_TRUE(h.next_view());
  EXPECT_DOUBLE_EQ(shown(), 2);
  EXPECT_TRUE(h.next_view());
  EXPECT_DOUBLE_EQ(shown(), 1);
  EXPECT_FALSE(h.next_view());
  EXPECT_TRUE(h.previous_view());
  EXPECT_DOUBLE_EQ(shown(), 2);
  h.add_head(v(4));  // drops V3
  std::vector<double> order;
  while (h.next_view()) order.push_back(shown());
  EXPECT_EQ(order, (std::vector<double>{2, 1}));
  ASSERT_EQ(h.get_head(t), 1);
  EXPECT_DOUBLE_EQ(t.translation().x, 4);
  for (int i = 0; i < 13; ++i) h.add_head(v(10 + i));
  EXPECT_EQ(h.size(), 12);
  while (h.next_view()) {
  }
  EXPECT_DOUBLE_EQ(shown(), 11);  // the oldest kept
}

// ---------------------------------------------------------------------------------------

struct Op_Fixture : ::testing::Test {
  void SetUp() override { wnd = zy_create_window(nullptr, RECT{0, 0, 64, 48}); }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    g_drawing_op_callback = nullptr;
    g_jxn_loader = loader;
    g_jxn_saver = saver;
    DestroyWindow(wnd);
  }
  Y_Up y_up;
  HWND wnd = nullptr;
  GX_Jxn_File_Fn loader = g_jxn_loader;
  GX_Jxn_File_Fn saver = g_jxn_saver;
};

TEST_F(Op_Fixture, FrameOfALineInTheWindow) {
  GX_Operation op;
  op.settings().set_long_val(gx_setting::long_background_colour, 0x000000);
  op.init(wnd, "frame");
  ASSERT_NE(op.draw_render(), nullptr);
  EXPECT_DOUBLE_EQ(op.draw_render()->paper_width(), 64.0);
  gx_set_active_operation(&op);
  auto* line = new Test_Line(Zy_Pt(0, 0), Zy_Pt(10, 10), 0x0000FF);
  op.drawing()->add_object(line);
  op.draw_render()->zoom_all();
  HDC dc = GetDC(wnd);
  op.draw_render()->draw(dc);
  // The line fills the tighter (vertical) direction: bottom-left to top, one pixel per row.
  EXPECT_EQ(GetPixel(dc, 8, 47), 0x0000FFu);
  EXPECT_EQ(GetPixel(dc, 8 + 20, 47 - 20), 0x0000FFu);
  EXPECT_EQ(GetPixel(dc, 2, 2), 0u);
  EXPECT_EQ(count_colour(dc, 64, 48, 0x0000FF), 48);
  EXPECT_EQ(op.draw_render()->display_array().size(), 1);

  // Selected: drawn in the selection pass, dashed, in the selection colour.
  op.settings().set_long_val(gx_setting::long_selection_colour, 0x00FF00);
  line->sel_flag(GX_Drawable::kSelected);
  op.drawing()->selection().add(line);
  op.draw_render()->draw(dc);
  EXPECT_EQ(count_colour(dc, 64, 48, 0x0000FF), 0);
  const int green = count_colour(dc, 64, 48, 0x00FF00);
  EXPECT_GT(green, 10);
  EXPECT_LT(green, 47);

  // Panned out of view: nothing drawn or collected.
  op.drawing()->selection().clear();
  line->sel_flag(1);
  op.draw_render()->pan_view(Zy_Vec(1000, 0));
  op.draw_render()->draw(dc);
  EXPECT_EQ(count_colour(dc, 64, 48, 0x0000FF), 0);
  EXPECT_EQ(op.draw_render()->display_array().size(), 0);
  ReleaseDC(wnd, dc);
}

TEST_F(Op_Fixture, DrawMakesItsOperationActiveAndLimitsPaintOutside) {
  GX_Operation op;
  op.init(wnd, "limits");
  op.settings().set_long_val(gx_setting::long_background_colour, 0x000000);
  op.settings().set_long_val(gx_setting::long_outside_limits_colour, 0x808080);
  GX_Draw_Render& r = *op.draw_render();
  r.enable_rect().set_rect(Zy_Pt(10, 10), Zy_Pt(20, 20));
  ASSERT_EQ(g_active_operation, nullptr);
  HDC dc = GetDC(wnd);
  r.draw(dc);
  EXPECT_EQ(g_active_operation, &op);
  EXPECT_EQ(GetPixel(dc, 2, 2), 0x808080u);
  EXPECT_EQ(GetPixel(dc, 15, 48 - 15), 0u);
  ReleaseDC(wnd, dc);
}

TEST_F(Op_Fixture, SharedDrawingsAreFreedByTheirLastUser) {
  auto* a = new GX_Operation;
  a->init(wnd, "shared");
  GX_Drawing* d = a->drawing();
  d->add_object(new Test_Line(Zy_Pt(0, 0), Zy_Pt(5, 5), 0xFF));
  GX_Operation b;  // the bird's-eye view of the same drawing
  b.init(wnd, d);
  EXPECT_TRUE(b.drawing_shared());
  EXPECT_EQ(b.undo_redo().drawing(), d);
  // Replacing the shared drawing in one operation leaves it to the other.
  a->create_drawing("other");
  EXPECT_NE(a->drawing(), d);
  HDC dc = GetDC(wnd);
  b.draw_render()->zoom_all();
  b.draw_render()->draw(dc);  // uses d: must still be alive
  EXPECT_EQ(b.draw_render()->display_array().size(), 1);
  a->drawing(d);  // shared again; a's own drawing is freed now
  EXPECT_EQ(a->undo_redo().drawing(), d);
  delete a;
  b.draw_render()->draw(dc);
  EXPECT_EQ(b.drawing(), d);
  ReleaseDC(wnd, dc);
  // A print job keeps a share of its own: the drawing outlives every operation that showed
  // it, and the job's share frees it (the sanitizers see a use after free or a leak).
  std::shared_ptr<GX_Drawing> job = b.shared_drawing();
  b.create_drawing("next");
  EXPECT_FALSE(b.drawing_shared());
  ASSERT_EQ(job.get(), d);
  EXPECT_NE(job->object_list().get_head(), nullptr);
}

// long[26] gates the reset of the undo log when the operation is handed another drawing. With
// the gate shut the log keeps its commands; when their drawing is freed they do nothing.
TEST_F(Op_Fixture, UndoGateDecidesWhetherANewDrawingResetsTheLog) {
  for (int gate : {1, 0}) {
    GX_Operation op;
    op.init(wnd, "first");
    op.settings().set_long_val(26, gate);
    GX_Drawing* first = op.drawing();
    gx_context::Scope scope(&op);
    op.rec_cmd_begin("add");
    first->add_object(new Test_Line(Zy_Pt(0, 0), Zy_Pt(5, 5), 0xFF));
    ASSERT_TRUE(op.is_can_undo());
    auto* second = new GX_Drawing(GX_String("second"));
    op.drawing(second);  // the first drawing is freed: nothing else shows it
    EXPECT_EQ(op.is_can_undo(), gate == 0) << gate;
    EXPECT_EQ(op.undo_redo().drawing(), gate ? second : first) << gate;
    Zy_Void_List touched;
    op.undo(touched);
    op.redo(touched);
    EXPECT_EQ(second->object_list().count(), 0) << gate;
  }
}

TEST_F(Op_Fixture, DrawingDelegatesWithAndWithoutADrawing) {
  GX_Operation op;
  EXPECT_EQ(op.current_layer(), nullptr);
  op.current_layer(nullptr);
  op.build_draw(false);
  EXPECT_EQ(op.delete_block("any", 2), -1);
  EXPECT_FALSE(op.is_can_undo());
  EXPECT_FALSE(op.is_can_redo());
  op.init(wnd, "delegates");
  auto* layer = new GX_Layer(GX_String("WALLS"));
  op.drawing()->layer_list().add_tail(layer);
  op.current_layer(layer);
  EXPECT_EQ(op.drawing()->current_layer(), layer);
  EXPECT_EQ(op.current_layer(), layer);
  EXPECT_EQ(&op.selection(), &op.drawing()->selection());
  EXPECT_EQ(op.delete_block("missing", 2), -1);
  gx_context::Scope scope(&op);
  op.rec_cmd_begin("line");
  auto* e = new Test_Line(Zy_Pt(0, 0), Zy_Pt(5, 5), 0xFF);
  op.drawing()->add_object(e);
  e->draw_node(nullptr);
  op.build_draw(false);
  EXPECT_NE(e->draw_node(), nullptr);
  Zy_Void_List touched;
  op.undo(touched);
  EXPECT_TRUE(op.is_can_redo());
  EXPECT_EQ(op.drawing()->object_list().count(), 0);
  op.redo(touched);
  EXPECT_EQ(op.drawing()->object_list().count(), 1);
}

// Undoing in one operation never records into the log of the operation that is active.
TEST_F(Op_Fixture, UndoRunsInItsOwnOperation) {
  GX_Operation a, b;
  a.init(wnd, "a");
  b.init(wnd, "b");
  auto* e = new Test_Line(Zy_Pt(0, 0), Zy_Pt(5, 5), 0xFF);
  a.drawing()->add_object(e);
  {
    gx_context::Scope scope(&a);
    a.rec_cmd_begin("colour");
    e->set_int(gx_prop::prop_colour, 0x00FF00, 0);
  }
  gx_set_active_operation(&b);
  b.rec_cmd_begin("other");
  Zy_Void_List touched;
  a.undo(touched);
  EXPECT_EQ(e->general().color(), 0xFFu);
  a.redo(touched);
  EXPECT_EQ(e->general().color(), 0x00FF00u);
  EXPECT_EQ(b.undo_redo().cmd_list().cur()->count(), 0);
  EXPECT_EQ(a.undo_redo().cmd_list().cur()->count(), 1);
}

// A new or reloaded drawing starts with nothing selected, and no entity keeps its flag.
TEST_F(Op_Fixture, NewAndLoadedDrawingsClearTheSelectionFlags) {
  GX_Operation op;
  op.init(wnd, "sel");
  auto* e = new Test_Line(Zy_Pt(0, 0), Zy_Pt(5, 5), 0xFF);
  op.drawing()->add_object(e);
  ASSERT_TRUE(op.add_entity_to_selection(e, false));
  g_jxn_loader = [](GX_Operation&, GX_Drawing&, const char*) { return gx_result::ok; };
  EXPECT_TRUE(op.load_jxn("a.krx"));
  EXPECT_TRUE(op.selection().is_empty());
  EXPECT_FALSE(e->is_selected());
  ASSERT_TRUE(op.add_entity_to_selection(e, false));
  EXPECT_EQ(op.selection().count(), 1);

  GX_Operation other;  // shows the same drawing, which outlives op's next drawing
  other.init(wnd, op.drawing());
  op.create_drawing("next");
  EXPECT_FALSE(e->is_selected());
  EXPECT_TRUE(other.selection().is_empty());
}

TEST(RenderList, CurrentRendererRules) {
  GX_Draw_Render_List list;
  list.add(nullptr);
  EXPECT_EQ(list.cur(), nullptr);
  list.add_one_render_to_tail();  // the first one becomes current
  GX_Draw_Render* first = list.cur();
  ASSERT_NE(first, nullptr);
  list.add_one_render_to_tail();  // a later one does not
  EXPECT_EQ(list.cur(), first);
  EXPECT_NE(list.tail(), first);
  GX_Layout sheet(GX_String("Sheet")), other(GX_String("Other"));
  auto* paper = new GX_Draw_Render;
  paper->layout(&sheet);
  list.add(paper);  // add makes it current
  EXPECT_EQ(list.cur(), paper);
  list.set_cur(nullptr);
  EXPECT_EQ(list.cur(), first);
  list.set_cur(&sheet);
  EXPECT_EQ(list.cur(), paper);
  list.set_cur(&other);  // shown by none: unchanged
  EXPECT_EQ(list.cur(), paper);
  list.kill_all();
  EXPECT_EQ(list.head(), nullptr);
  EXPECT_EQ(list.tail(), nullptr);
  EXPECT_EQ(list.cur(), nullptr);
}

// zoom_all frames the entities that show, skipping invisible and frozen ones, references
// whose bounds are one point and, after the first, bounds at the origin; in state -2 it
// stops before the last entity.
TEST_F(Op_Fixture, ZoomAllSkipRules) {
  GX_Operation op;
  op.init(wnd, "zoom");
  GX_Drawing& d = *op.drawing();
  op.zoom_all();  // nothing to frame: nothing changes
  EXPECT_EQ(d.max_rect().lt(), Zy_Pt());
  auto line = [&](const Zy_Pt& a, const Zy_Pt& b, GX_Object::GX_ID id = gx_id::id_line) {
    auto* e = new Test_Line(a, b, 0xFF, id);
    d.add_object(e);
    return e;
  };
  line(Zy_Pt(0, 0), Zy_Pt(10, 10));
  line(Zy_Pt(100, 100), Zy_Pt(200, 200))->general().visibility(false);
  line(Zy_Pt(-50, -50), Zy_Pt(-40, -40))->general().freeze(true);
  line(Zy_Pt(300, 300), Zy_Pt(300, 300), gx_id::id_insert);
  line(Zy_Pt(0, 0), Zy_Pt(0, 0));
  line(Zy_Pt(20, 5), Zy_Pt(30, -5));
  line(Zy_Pt(40, 40), Zy_Pt(41, 41));
  struct Case {
    int state;
    Zy_Pt lt, rb;
  } cases[] = {{-2, Zy_Pt(0, 10), Zy_Pt(30, -5)}, {0, Zy_Pt(0, 41), Zy_Pt(41, -5)}};
  for (const Case& c : cases) {
    op.state(c.state);
    op.zoom_all();
    EXPECT_EQ(d.max_rect().lt(), c.lt) << c.state;
    EXPECT_EQ(d.max_rect().rb(), c.rb) << c.state;
  }
}

TEST_F(Op_Fixture, ActiveOperationAndTempTextLifetimes) {
  auto* a = new GX_Operation;
  GX_Operation b;
  gx_set_active_operation(&b);
  delete a;  // not the active one: left as it is
  EXPECT_EQ(g_active_operation, &b);
  EXPECT_EQ(gx_context::active(), &b);
  auto* c = new GX_Operation;
  gx_set_active_operation(c);
  delete c;
  EXPECT_EQ(g_active_operation, nullptr);
  EXPECT_EQ(gx_context::active(), nullptr);

  auto* text = new Test_Line(Zy_Pt(), Zy_Pt(1, 1), 1);
  b.temp_tool_text(text);
  b.temp_tool_text(text);  // the same pointer again: kept, not freed
  EXPECT_EQ(b.temp_tool_text(), text);
  b.temp_tool_text(nullptr);
}

// The kernel reads the shown view through the context; an operation answers its current
// renderer's transform, and nothing (leaving out alone) before it has one. It owns its
// drawing, renderers and tool text, so it cannot be copied.
static_assert(!std::is_copy_constructible_v<GX_Operation> && !std::is_copy_assignable_v<GX_Operation>);

TEST_F(Op_Fixture, ViewTransformComesFromTheCurrentRenderer) {
  GX_Operation op;
  Zy_Tran out = translate_transf(Zy_Vec(7, 0, 0));
  EXPECT_FALSE(op.view_transform(out));
  expect_pt(Zy_Pt() * out, 7, 0);
  op.init(wnd, "view");
  op.draw_render()->pan_view(Zy_Vec(5, 3));
  GX_Kernel_Context& context = op;
  ASSERT_TRUE(context.view_transform(out));
  const Zy_Pt p(3, 4);
  const Zy_Pt want = p * op.draw_render()->drawing_to_screen();
  expect_pt(p * out, want.x, want.y);
}

std::vector<std::string> g_events;
int record_event(GX_Drawing*, const char* event, const char* extra) {
  g_events.push_back(std::string(event) + "|" + extra);
  return 0;
}
GX_Result g_file_result = gx_result::ok;
GX_Result fake_file(GX_Operation&, GX_Drawing&, const char*) { return g_file_result; }

TEST_F(Op_Fixture, FileEventsAndResults) {
  g_drawing_op_callback = record_event;
  GX_Operation op;
  g_events.clear();
  EXPECT_FALSE(op.load_jxn(nullptr));
  EXPECT_TRUE(g_events.empty());
  // Without a file layer: a clear failure, the events all the same.
  g_jxn_loader = g_jxn_saver = nullptr;
  EXPECT_FALSE(op.load_jxn("a.krx"));
  EXPECT_EQ(g_events, (std::vector<std::string>{"After Create|", "Before Load|", "After Load|"}));
  EXPECT_EQ(op.last_file_result(), gx_result::usage_error);

  g_jxn_loader = g_jxn_saver = fake_file;
  struct Case {
    bool save;
    GX_Result result;
    bool ok;
  } cases[] = {{false, gx_result::ok, true}, {false, gx_result::corrupt_data, false},
               {false, gx_result::read_with_losses, true}, {true, gx_result::ok, true},
               {true, gx_result::write_error, false}};
  for (const auto& c : cases) {
    g_events.clear();
    g_file_result = c.result;
    const bool ok = c.save ? op.save_jxn("a.krx") : op.load_jxn("a.krx");
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(op.last_file_result(), c.result);
    const std::vector<std::string> want =
        c.save ? std::vector<std::string>{"Before Save|", "After Save|"}
               : std::vector<std::string>{"Before Load|", "After Load|"};
    EXPECT_EQ(g_events, want);
  }
  EXPECT_FALSE(op.save_jxn(nullptr));
}

// Out of the box an operation reads and writes the kernel's own format, and a file it cannot
// read is a failure that leaves its drawing as it was.
TEST_F(Op_Fixture, SavesAndLoadsKrxByDefault) {
  const std::string path = ::testing::TempDir() + "op_default.krx";
  {
    GX_Operation op;
    op.create_drawing("saved");
    auto* layer = new GX_Layer(GX_String("WALLS"));
    op.drawing()->layer_list().add_tail(layer);
    ASSERT_TRUE(op.save_jxn(path.c_str())) << op.last_file_result();
  }
  GX_Operation op;
  ASSERT_TRUE(op.load_jxn(path.c_str())) << op.last_file_result();
  EXPECT_NE(op.drawing()->find_layer("walls"), nullptr);

  const std::string bad = ::testing::TempDir() + "op_default_bad.krx";
  FILE* f = std::fopen(bad.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("(KRX VA0475) not a drawing", f);
  std::fclose(f);
  EXPECT_FALSE(op.load_jxn(bad.c_str()));
  EXPECT_NE(op.last_file_result(), gx_result::ok);
  EXPECT_NE(op.drawing()->find_layer("WALLS"), nullptr);

  // Cut before its end: what was read is kept, the load succeeds and says it lost data.
  const std::string cut = ::testing::TempDir() + "op_default_cut.krx";
  std::filesystem::copy_file(path, cut, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(cut, std::filesystem::file_size(path) - 16);
  zy::UiRecorder ui;
  op.create_drawing("fresh");
  EXPECT_TRUE(op.load_jxn(cut.c_str()));
  EXPECT_EQ(op.last_file_result(), gx_result::read_with_losses);
  EXPECT_NE(op.drawing()->find_layer("WALLS"), nullptr);
  EXPECT_EQ(ui.count(), 1u);
  std::remove(path.c_str());
  std::remove(bad.c_str());
  std::remove(cut.c_str());
}

}  // namespace
