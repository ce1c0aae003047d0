// Function curves (points from the host's hook, bounded expressions, left out of saves with a
// notice) and the display-only boundary outline.

#include <string>

#include "entity_test_util.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_fubian.h"
#include "kernel/entities/gx_fun_curver.h"
#include "kernel/entities/gx_line.h"
#include "platform/ui_service.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Tests curves whose points are supplied by the global callback g_parser_callback, and an outline
// that exists for display alone. Hook installs a callback for one scope and puts the former one
// back, so a test can build the same curve with and without it. three_points stands in for the
// host and fills the curve's segment set during build_draw. The last test saves a drawing holding
// both kinds and reads it back.
struct Hook {
  // The initialiser reads the old callback before the body overwrites it; the other order would
  // lose it.
  explicit Hook(void (*h)(GX_Fun_Curver*)) : saved(g_parser_callback) { g_parser_callback = h; }
  ~Hook() { g_parser_callback = saved; }
  void (*saved)(GX_Fun_Curver*);
};

void three_points(GX_Fun_Curver* c) {
  // These points are relative to the curve's base: with base (5, 5), the second one lands on (15,
  // 5).
  const Zy_Pt pts[3] = {Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10)};
  c->segment_set().init(pts, 3);
}

TEST(GX_Fun_Curver, PointsComeFromTheHookAndArePlacedAtTheBase) {
  GX_Fun_Curver c;
  c.base_pos(Zy_Pt(5, 5));
  c.build_draw();  // no hook: nothing, no failure
  EXPECT_EQ(c.segment_set().count(), 0);
  {
    Hook hook(&three_points);
    c.build_draw();
  }
  ASSERT_EQ(c.segment_set().count(), 3);
  EXPECT_EQ(c.segment_set()[1], Zy_Pt(15, 5));
  expect_pt(c.rect().rb(), 15, 5);
  // Without the hook a rebuild leaves the curve where it is.
  c.build_draw();
  // Adding the base a second time would give (20, 10).
  EXPECT_EQ(c.segment_set()[1], Zy_Pt(15, 5));

  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  ASSERT_TRUE(c.pick(Zy_Pt(15, 5), scratch, 0.5, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_near_function);
  EXPECT_EQ(out, Zy_Pt(15, 5));
  // This is the hook's raw third point, 5 away from both placed legs, so a hit would mean picking
  // ignored the base.
  EXPECT_FALSE(c.pick(Zy_Pt(10, 10), scratch, 0.5, out, code, index, nullptr));

  c.translate(translate_transf(Zy_Vec(1, 0)), 1);
  // Base and points must move together, since a later build through the hook places the points
  // from the base.
  EXPECT_EQ(c.base_pos(), Zy_Pt(6, 5));
  EXPECT_EQ(c.segment_set()[1], Zy_Pt(16, 5));
}

TEST(GX_Fun_Curver, ExpressionsAreBoundedAndCopied) {
  GX_Fun_Curver c;
  const std::string longer(300, 't');
  c.x_express(longer.c_str());
  EXPECT_EQ(std::string(c.x_express()).size(), GX_Fun_Curver::kMaxExpression);
  c.y_express("sin(t)");
  // Null clears the text set just before, and it reads back as an empty string.
  c.y_express(nullptr);
  EXPECT_STREQ(c.y_express(), "");
  c.z_express("t");
  c.para()[1] = 6.28;
  c.precision(0.5);
  GX_Object* copy = nullptr;
  ASSERT_TRUE(c.copy_to(copy));
  auto* k = static_cast<GX_Fun_Curver*>(copy);
  EXPECT_STREQ(k->z_express(), "t");
  EXPECT_EQ(k->para()[1], 6.28);
  delete copy;
  GX_Line l;
  GX_Object* wrong = &l;
  EXPECT_FALSE(c.copy_to(wrong));
}

TEST(GX_Fun_Curver, SavesLeaveItOutWithANoticeAndTheOutlineSilently) {
  Temp_Dir dir;
  // Must be in place before the save so that it records the notice.
  zy::UiRecorder ui;
  GX_Drawing d;
  d.add_object(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  d.add_object(new GX_Fun_Curver());
  auto* outline = new GX_Fubian();
  outline->max_loop().add(Zy_Pt(0, 0));
  outline->max_loop().add(Zy_Pt(4, 0));
  outline->max_loop().add(Zy_Pt(4, 3));
  outline->build_draw();
  // y grows upward here, so the left top corner takes the largest y, 3.
  expect_pt(outline->rect().lt(), 0, 3);
  expect_pt(outline->rect().rb(), 4, 0);
  GX_Object* none = nullptr;
  EXPECT_FALSE(outline->copy_to(none));
  EXPECT_EQ(none, nullptr);
  d.add_object(outline);

  GX_Krx_Stream io;
  io.drawing(&d);
  ASSERT_TRUE(io.save_jxn(dir.file("f.krx").c_str()));
  // One notice for the whole save: it counts the curve and leaves the outline unmentioned.
  ASSERT_EQ(ui.count(), 1u);
  const std::string text = ui.entries()[0].text;
  EXPECT_NE(text.find("function curve: 1"), std::string::npos) << text;
  EXPECT_EQ(text.find("outline"), std::string::npos);
  GX_Drawing back;
  GX_Krx_Stream in;
  in.drawing(&back);
  ASSERT_TRUE(in.load_jxn(dir.file("f.krx").c_str()));
  // Of the three objects added, just the line comes back.
  EXPECT_EQ(back.object_list().count(), 1);
}

}  // namespace
