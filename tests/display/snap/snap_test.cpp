// The snapping pass of mouse tools over a view's display array: each relation kind on simple
// geometry, ties and ordering, pixel tolerances at several zooms, crossings, the selection
// grips and the tracking aids (which must never make NaN points from zero-length vectors).

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_url.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_relation.h"
#include "kernel/display/gx_rubber.h"
#include "platform/gdi/window.h"
#include "snap_entities.h"
#include "tests/kernel-core/db/fake_entities.h"
#include "zybase/zy_globals.h"

namespace {

constexpr int32_t kSwitched[] = {gx_snap::snap_intersection, gx_snap::snap_extension,
                                 gx_snap::snap_horizontal, gx_snap::snap_vertical,
                                 gx_snap::snap_perpendicular};

// A 400 x 300 view where, unzoomed, a drawing unit is a pixel and y grows upward.
struct Snap : ::testing::Test {
  void SetUp() override {
    saved_y_dir = g_y_dir;
    g_y_dir = true;
    wnd = zy_create_window(nullptr, RECT{0, 0, 400, 300});
    op.init(wnd, "snap");
    gx_set_active_operation(&op);
    for (int32_t k : kSwitched) set().set_snap_val(k, false);
    set().set_bool_val(gx_setting::flag_selection_grips, 0);
    tool = new GX_Mouse_Tool(0, GX_String("snap"), &op, false);
  }
  void TearDown() override {
    op.clear_all_tools();
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd);
    g_y_dir = saved_y_dir;
  }
  GX_System_Setting& set() { return op.system_setting(); }
  GX_Draw_Render& view() { return *op.draw_render(); }
  template <class E>
  E* add(E* e) {
    op.drawing()->add_object(e);
    return e;
  }
  // Paints a frame, which fills the display array snapping searches.
  void frame() {
    HDC dc = GetDC(wnd);
    view().draw(dc);
    ReleaseDC(wnd, dc);
  }
  void move(const Zy_Pt& p) {
    const Zy_Pt px = p * view().drawing_to_screen();
    tool->process_mouse_event(GX_Mouse_Tool::msg_mouse_move, int(std::lround(px.x)),
                              int(std::lround(px.y)), p, 0);
  }
  int kind() const { return tool->get_relation() ? int(tool->get_relation()->type()) : -1; }
  void select(GX_Drawable* e) {
    e->sel_flag(GX_Drawable::kSelected);
    op.drawing()->selection().add(e);
    op.drawing()->build_sel_rect();
  }

  bool saved_y_dir = false;
  HWND wnd = nullptr;
  GX_Operation op;
  GX_Mouse_Tool* tool = nullptr;  // a plain tool: the base class snaps
};

void expect_at(const Zy_Pt& p, double x, double y, double tol = 1e-9) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

TEST_F(Snap, EachPickedKindOnSimpleGeometry) {
  auto* line = add(new Snap_Line(Zy_Pt(20, 100), Zy_Pt(120, 100)));
  auto* circle = add(new Snap_Circle(Zy_Pt(250, 150), 40));
  auto* x1 = add(new Snap_Line(Zy_Pt(300, 30), Zy_Pt(360, 90)));
  auto* x2 = add(new Snap_Line(Zy_Pt(290, 80), Zy_Pt(340, 30)));
  frame();
  ASSERT_EQ(view().display_array().size(), 4);
  const double c60 = std::cos(3.14159265358979323846 / 3), s60 = std::sin(3.14159265358979323846 / 3);
  const struct {
    Zy_Pt cursor;
    bool crossings;
    int kind;
    Zy_Pt at;
    GX_Drawable* entity;
  } cases[] = {
      {Zy_Pt(21, 101), false, gx_snap::snap_start, Zy_Pt(20, 100), line},
      {Zy_Pt(119, 99), false, gx_snap::snap_end, Zy_Pt(120, 100), line},
      {Zy_Pt(70.5, 101), false, gx_snap::snap_middle, Zy_Pt(70, 100), line},
      {Zy_Pt(45, 102), false, gx_snap::snap_near_line, Zy_Pt(45, 100), line},
      {Zy_Pt(251, 149), false, gx_snap::snap_centre, Zy_Pt(250, 150), circle},
      {Zy_Pt(290.5, 150.5), false, gx_snap::snap_key_point, Zy_Pt(290, 150), circle},
      {Zy_Pt(250 + 41.5 * c60, 150 + 41.5 * s60), false, gx_snap::snap_near_circle,
       Zy_Pt(250 + 40 * c60, 150 + 40 * s60), circle},
      // Crossing lines: with the kind on, the crossing heads the list with both entities.
      {Zy_Pt(321, 51), true, gx_snap::snap_intersection, Zy_Pt(320, 50), x2},
      // Off: the two nearest points tie in order and the later entity comes first.
      {Zy_Pt(321, 51), false, gx_snap::snap_near_line, Zy_Pt(320, 50), x2},
      // Nothing near: no relation and the snap point is the cursor.
      {Zy_Pt(180, 250), true, -1, Zy_Pt(180, 250), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    set().set_snap_val(gx_snap::snap_intersection, c.crossings);
    move(c.cursor);
    EXPECT_EQ(kind(), c.kind);
    expect_at(tool->snap_pos(), c.at.x, c.at.y, 1e-6);
    EXPECT_EQ(tool->get_snap_entity(), c.entity);
    if (c.kind == gx_snap::snap_intersection) {
      EXPECT_EQ(tool->get_relation()->ent_list().size(), 2);
      EXPECT_EQ(tool->get_relation()->ent_list().tail()->data(), x1);
      EXPECT_EQ(tool->relation_list().size(), 3);
    }
  }
  // Through the operation's routing: the window pixel next to the line's end.
  const Zy_Pt px = Zy_Pt(120, 100) * view().drawing_to_screen();
  EXPECT_EQ(op.process_event(GX_Mouse_Tool::msg_mouse_move, int(px.x) - 1, int(px.y) + 1, 0), 1);
  EXPECT_EQ(kind(), gx_snap::snap_end);
  EXPECT_EQ(tool->get_snap_entity(), line);
}

TEST_F(Snap, TiesSelectionRememberedRelationAndHyperlinks) {
  auto* a = add(new Snap_Line(Zy_Pt(20, 200), Zy_Pt(100, 200)));
  auto* b = add(new Snap_Line(Zy_Pt(100, 280), Zy_Pt(100, 200)));
  frame();
  // Both end at (100, 200): equal kinds, the later one first.
  move(Zy_Pt(101, 201));
  ASSERT_EQ(tool->relation_list().size(), 2);
  EXPECT_EQ(kind(), gx_snap::snap_end);
  EXPECT_EQ(tool->get_snap_entity(), b);
  // The same relations again keep the current list as it is.
  GX_Relation* first = tool->get_relation();
  move(Zy_Pt(101.2, 200.8));
  EXPECT_EQ(tool->get_relation(), first);

  // snap_next remembers the last relation; the next pass puts its match first.
  ASSERT_TRUE(tool->snap_next());
  move(Zy_Pt(101, 201));
  EXPECT_EQ(tool->get_snap_entity(), a);
  EXPECT_EQ(tool->get_relation()->order(), 0);
  tool->remembered_relation() = GX_Relation();

  // A selected entity's relation has order 5 and beats every kind number.
  select(a);
  frame();
  move(Zy_Pt(60, 201));
  EXPECT_EQ(tool->get_snap_entity(), a);
  EXPECT_EQ(tool->get_relation()->order(), 5);
  move(Zy_Pt(101, 201));
  EXPECT_EQ(tool->get_snap_entity(), a);

  // An entity with a hyperlink reports the link kind in place of its pick's kind.
  b->general().url(std::make_unique<GX_URL>());
  move(Zy_Pt(100, 250));
  EXPECT_EQ(kind(), gx_snap::snap_hyperlink);
  expect_at(tool->snap_pos(), 100, 250);
}

// A group that picks through its members and remembers the one it hit, as groups do.
class Snap_Group : public Snap_Entity {
 public:
  explicit Snap_Group(std::vector<Snap_Line*> members) : members_(std::move(members)) {
    rect().set_rect(Zy_Pt(0, 300), Zy_Pt(400, 0));
  }
  ~Snap_Group() override {
    for (Snap_Line* m : members_) delete m;
  }
  GX_ID object_id() const override { return gx_id::id_group; }
  bool pick(const Zy_Pt& p, Zy_Pt_List& l, double tol, Zy_Pt& at, int& code, int& index,
            GX_Mouse_Tool* t) override {
    picked = nullptr;
    for (Snap_Line* m : members_)
      if (m->pick(p, l, tol, at, code, index, t)) {
        picked = m;
        return true;
      }
    return false;
  }
  Snap_Line* picked = nullptr;

 private:
  std::vector<Snap_Line*> members_;
};

struct Group_Link : Fake_Entity_Link {
  GX_Object* picked_member(GX_Object& g) override {
    auto* sg = dynamic_cast<Snap_Group*>(&g);
    return sg ? sg->picked : nullptr;
  }
};

TEST_F(Snap, GroupPicksRelateToTheHitMemberOnlyWithFlag25) {
  Group_Link link;
  auto* first = new Snap_Line(Zy_Pt(20, 100), Zy_Pt(60, 100));
  auto* second = new Snap_Line(Zy_Pt(100, 100), Zy_Pt(140, 100));
  auto* group = add(new Snap_Group({first, second}));
  frame();
  for (bool members : {false, true}) {
    set().set_bool_val(gx_setting::flag_pick_group_member, members);
    move(Zy_Pt(140.5, 100.5));
    EXPECT_EQ(kind(), 1014);
    EXPECT_EQ(tool->get_snap_entity(), members ? static_cast<GX_Drawable*>(second) : group);
  }
}

// Stopping clears what was snapped and keeps the cursor raw; starting and restarting snap
// again. api_get_snap_pos works on a tool without an operation: it never snaps.
TEST_F(Snap, StoppingStartingAndRestartingSnapping) {
  auto* line = add(new Snap_Line(Zy_Pt(20, 100), Zy_Pt(60, 100)));
  frame();
  const Zy_Pt near_end(60.5, 100.5);
  Zy_Pt out(-1, -1, -1);
  int out_kind = -7;
  Zy_Void_List found;
  auto api_finds_nothing = [&] {
    EXPECT_FALSE(api_get_snap_pos(view(), near_end, out, out_kind, found));
    EXPECT_EQ(out, Zy_Pt(-1, -1, -1));
    EXPECT_EQ(out_kind, -7);
    EXPECT_TRUE(found.is_empty());
  };
  move(near_end);
  EXPECT_EQ(kind(), 1014);
  api_finds_nothing();

  tool->snap_stop();
  EXPECT_FALSE(op.is_snap());
  EXPECT_TRUE(tool->relation_list().is_empty());
  move(near_end);
  EXPECT_EQ(kind(), -1);
  expect_at(tool->snap_pos(), 60.5, 100.5);
  api_finds_nothing();

  tool->snap_start();
  EXPECT_TRUE(op.is_snap());
  move(near_end);
  EXPECT_EQ(kind(), 1014);
  expect_at(tool->snap_pos(), 60, 100);
  EXPECT_EQ(tool->get_snap_entity(), line);

  tool->snap_restart();  // drops the current relations, snapping stays on
  EXPECT_TRUE(tool->relation_list().is_empty());
  EXPECT_TRUE(op.is_snap());
  move(near_end);
  EXPECT_EQ(kind(), 1014);
  api_finds_nothing();
}

TEST_F(Snap, ToleranceIsFixedInPixelsAtEveryZoom) {
  add(new Snap_Line(Zy_Pt(50, 50), Zy_Pt(150, 50)));
  const Zy_Pt end(150, 50);
  for (double zoom : {0.25, 1.0, 4.0, 16.0}) {
    SCOPED_TRACE(zoom);
    const Zy_Pt px = end * view().drawing_to_screen();
    view().scale_view(zoom, int(px.x), int(px.y));
    frame();
    const double unit = view().screen_to_drawing().scaling();  // drawing units per pixel
    EXPECT_NEAR(api_gx_get_snap_tol(&op), 4 * unit, 1e-9);
    set().set_long_val(gx_setting::long_snap_aperture, 4);
    move(Zy_Pt(end.x + 3 * unit, end.y));
    EXPECT_EQ(kind(), gx_snap::snap_end);
    expect_at(tool->snap_pos(), 150, 50, 1e-9);
    move(Zy_Pt(end.x + 5 * unit, end.y));
    EXPECT_EQ(kind(), -1);
    // A wider aperture reaches further.
    set().set_long_val(gx_setting::long_snap_aperture, 8);
    move(Zy_Pt(end.x + 5 * unit, end.y));
    EXPECT_EQ(kind(), gx_snap::snap_end);
    set().set_long_val(gx_setting::long_snap_aperture, 4);
    view().scale_view(1 / zoom, int(px.x), int(px.y));
  }
  // Shift suspends snapping: the snap point is the cursor.
  tool->process_keyboard_event(GX_Mouse_Tool::msg_key_down, 16, 1, 0);
  frame();
  move(Zy_Pt(151, 50));
  expect_at(tool->snap_pos(), 151, 50);
}

TEST_F(Snap, EntityDrawnAtAFixedScreenSizeIsAnArea) {
  auto* icon = add(new Snap_Line(Zy_Pt(200, 250), Zy_Pt(202, 250)));
  icon->set_int(gx_prop::prop_screen_size_first, 20, 0);
  icon->set_int(gx_prop::prop_screen_size_second, 20, 0);
  frame();
  // The line's own pick would give its middle; the fixed-size box answers first.
  move(Zy_Pt(201, 251));
  EXPECT_EQ(kind(), gx_snap::snap_inside_area);
  expect_at(tool->snap_pos(), 201, 251);
}

TEST_F(Snap, HorizontalAndVerticalTracking) {
  set().set_long_val(gx_setting::long_snap_aperture, 1);  // one drawing unit at this zoom
  const struct {
    int32_t kinds[2];
    Zy_Pt last, cursor, expected;
  } cases[] = {
      {{gx_snap::snap_horizontal, 0}, Zy_Pt(0, 10), Zy_Pt(55, 10.5), Zy_Pt(55, 10)},
      {{gx_snap::snap_horizontal, 0}, Zy_Pt(0, 10), Zy_Pt(55, 11.5), Zy_Pt(55, 11.5)},
      {{gx_snap::snap_vertical, 0}, Zy_Pt(10, 0), Zy_Pt(10.5, 55), Zy_Pt(10, 55)},
      {{gx_snap::snap_horizontal, gx_snap::snap_vertical},
       Zy_Pt(10, 10),
       Zy_Pt(10.5, 10.5),
       Zy_Pt(10, 10)},
      {{gx_snap::snap_vertical, 0}, Zy_Pt(10, 10), Zy_Pt(10.5, 10.5), Zy_Pt(10, 10.5)},
      {{0, 0}, Zy_Pt(10, 10), Zy_Pt(10.5, 10.5), Zy_Pt(10.5, 10.5)},
  };
  frame();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cursor.x << "," << c.cursor.y);
    for (int32_t k : kSwitched) set().set_snap_val(k, false);
    for (int32_t k : c.kinds)
      if (k) set().set_snap_val(k, true);
    tool->clear_pos_list();
    tool->pos_list().add_tail(c.last);
    move(c.cursor);
    expect_at(tool->snap_pos(), c.expected.x, c.expected.y);
    EXPECT_EQ(kind(), -1);  // tracking moves the point without a relation
  }
  // Without a taken point there is nothing to track.
  tool->clear_pos_list();
  EXPECT_FALSE(tool->add_hor_relation());
  EXPECT_FALSE(tool->add_ver_relation());
  EXPECT_FALSE(tool->add_prepe_relation());
}

TEST_F(Snap, ExtensionAndPerpendicularFromRecentEntities) {
  add(new Snap_Line(Zy_Pt(20, 100), Zy_Pt(120, 100)));
  auto* dot = add(new Snap_Line(Zy_Pt(300, 200), Zy_Pt(300, 200)));
  frame();
  move(Zy_Pt(60, 101));  // the line joins the queue of recent entities
  move(Zy_Pt(300.5, 200.5));  // so does the zero-length one
  ASSERT_EQ(tool->queue_list().size(), 2);
  EXPECT_EQ(tool->get_snap_entity(), dot);

  set().set_snap_val(gx_snap::snap_extension, true);
  move(Zy_Pt(150, 100.8));
  expect_at(tool->snap_pos(), 150, 100);
  EXPECT_EQ(kind(), -1);
  // Beyond the tolerance of the extension line: the cursor stays.
  move(Zy_Pt(150, 106));
  expect_at(tool->snap_pos(), 150, 106);
  // Near the zero-length line nothing is projected (no direction), and nothing is NaN.
  move(Zy_Pt(306, 203));
  expect_at(tool->snap_pos(), 306, 203);
  set().set_snap_val(gx_snap::snap_extension, false);

  set().set_snap_val(gx_snap::snap_perpendicular, true);
  tool->pos_list().add_tail(Zy_Pt(70, 150));
  move(Zy_Pt(70.7, 200));
  expect_at(tool->snap_pos(), 70, 200, 1e-9);
  // A last point on the line has no perpendicular: the cursor stays, finite.
  tool->clear_pos_list();
  tool->pos_list().add_tail(Zy_Pt(50, 100));
  move(Zy_Pt(50.5, 160));
  EXPECT_TRUE(std::isfinite(tool->snap_pos().x) && std::isfinite(tool->snap_pos().y));
  expect_at(tool->snap_pos(), 50.5, 160);
}

TEST_F(Snap, SelectionGrips) {
  auto* a = add(new Snap_Line(Zy_Pt(100, 100), Zy_Pt(200, 150)));
  auto* b = add(new Snap_Line(Zy_Pt(100, 20), Zy_Pt(120, 40)));
  set().set_bool_val(gx_setting::flag_selection_grips, 1);
  select(a);
  frame();
  // Four pixels (units here) outside the selection: G = (96,154)-(204,96); G2 4 further.
  const struct {
    int flags[4];  // 34 corners, 36 centre, 35 sides, 33 outer corners
    Zy_Pt cursor;
    int kind;
    Zy_Pt at;
  } cases[] = {
      {{1, 0, 0, 1}, Zy_Pt(96.5, 153.5), gx_snap::snap_grip_first, Zy_Pt(96, 154)},
      {{1, 0, 0, 0}, Zy_Pt(203, 97), gx_snap::snap_grip_second, Zy_Pt(204, 96)},
      {{1, 0, 0, 0}, Zy_Pt(97, 97), gx_snap::snap_grip_first_second, Zy_Pt(96, 96)},
      {{0, 0, 0, 1}, Zy_Pt(92, 158), gx_snap::snap_grip_outer_first, Zy_Pt(92, 158)},
      {{0, 1, 0, 0}, Zy_Pt(151, 126), gx_snap::snap_grip_centre, Zy_Pt(150, 125)},
      {{0, 0, 1, 0}, Zy_Pt(97, 125), gx_snap::snap_grip_left, Zy_Pt(96, 125)},
      {{0, 0, 1, 0}, Zy_Pt(150, 95), gx_snap::snap_grip_bottom, Zy_Pt(150, 96)},
      {{2, 0, 0, 0}, Zy_Pt(96.5, 153.5), -1, Zy_Pt(96.5, 153.5)},  // only 1 counts as on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    set().set_bool_val(gx_setting::flag_corner_grips, uint16_t(c.flags[0]));
    set().set_bool_val(gx_setting::flag_centre_grip, uint16_t(c.flags[1]));
    set().set_bool_val(gx_setting::flag_side_grips, uint16_t(c.flags[2]));
    set().set_bool_val(gx_setting::flag_outer_corner_grips, uint16_t(c.flags[3]));
    move(c.cursor);
    EXPECT_EQ(kind(), c.kind);
    expect_at(tool->snap_pos(), c.at.x, c.at.y);
    if (c.kind > 0) {
      EXPECT_EQ(tool->get_relation()->ent_list().size(), 0);
    }
  }
  // Two selected entities: grips only with flag 37.
  set().set_bool_val(gx_setting::flag_corner_grips, 1);
  set().set_bool_val(gx_setting::flag_grips_for_many, 0);
  select(b);
  frame();
  const Zy_Pt corner = op.drawing()->sel_rect().lt();
  move(Zy_Pt(corner.x - 4, corner.y + 4));
  EXPECT_EQ(kind(), -1);
  set().set_bool_val(gx_setting::flag_grips_for_many, 1);
  move(Zy_Pt(corner.x - 4, corner.y + 4));
  EXPECT_EQ(kind(), gx_snap::snap_grip_first);
}

// The note of a relation is its first entity as a green polyline, for lines and multi-segment
// lines only, and only inside an open frame.
TEST_F(Snap, DrawNoteOfTheFirstEntity) {
  auto* line = add(new Snap_Line(Zy_Pt(1, 2), Zy_Pt(30, 40)));
  auto* lines = add(new Snap_Lines({Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10)}));
  auto* circle = add(new Snap_Circle(Zy_Pt(50, 50), 5));
  struct Case {
    std::vector<GX_Drawable*> ents;
    std::vector<Zy_Pt> pts;  // empty: no node
  };
  const Case cases[] = {
      {{line, circle}, {Zy_Pt(1, 2), Zy_Pt(30, 40)}},
      {{lines}, {Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10)}},
      {{circle, line}, {}},
      {{}, {}},
  };
  set().set_long_val(gx_setting::long_rubber_colour,
                     0x0000FF);  // the rubber-band colour is not used
  for (const Case& c : cases) {
    GX_Relation rel(gx_snap::snap_near_line, op.drawing());
    for (GX_Drawable* e : c.ents) rel.ent_list().add(e);
    GX_Rubber r;
    r.renderer(&view());
    rel.add_draw_note_to_rubber(r);  // no frame open: nothing
    EXPECT_TRUE(r.new_list().is_empty());
    r.draw_begin();
    rel.add_draw_note_to_rubber(r);
    if (c.pts.empty()) {
      EXPECT_TRUE(r.new_list().is_empty());
      continue;
    }
    ASSERT_EQ(r.new_list().size(), 1);
    auto* node = dynamic_cast<GX_Rubber_Lines*>(
        static_cast<GX_Rubber_Node*>(r.new_list().head()->data()));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->style(), PS_SOLID);
    EXPECT_EQ(node->width(), 0);
    EXPECT_EQ(node->colour(), 0x00FF00u);
    ASSERT_EQ(node->count(), int(c.pts.size()));
    for (size_t i = 0; i < c.pts.size(); ++i) EXPECT_EQ(node->points()[i], c.pts[i]);
  }
}

TEST_F(Snap, KeyPointLabelIgnoresTheProcessLocale) {
  add(new Snap_Line(Zy_Pt(20.5, 100), Zy_Pt(120, 100)));
  frame();
  move(Zy_Pt(21, 101));
  ASSERT_EQ(kind(), gx_snap::snap_start);
  set().set_bool_val(gx_setting::flag_label_snap_point, 1);
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  tool->hightlight_key_point();
  std::setlocale(LC_NUMERIC, saved.c_str());
  const GX_Rubber_Text* label = nullptr;
  for (Zy_Void_Node* n = tool->rubber().new_list().head(); n && !label; n = n->next())
    label = dynamic_cast<const GX_Rubber_Text*>(static_cast<GX_Rubber_Node*>(n->data()));
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->text(), "20.50,100.00");
}

}  // namespace
