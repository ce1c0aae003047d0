// The find-text dialog: order of matches, wrap-around, case, paragraph texts, decoded
// comparison, centring and selecting the match, its messages, the dialog moving off the
// match, and a search position that survives its drawing being replaced.

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "dialog_test_util.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/text/gx_text.h"
#include "tool_test_util.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/dialogs/find_text_dlg.h"
#include "viewer/tools/select_tool.h"

using vuelix::CFindTextDlg;
using vuelix::Text_Finder;
using R = Text_Finder::Result;

namespace {

struct Find : Tool_View {
  void SetUp() override {
    dialog_test_app();
    Tool_View::SetUp();
  }
  GX_Text* text(const char* utf8, double x, double y) {
    GX_Text* t = nullptr;
    const double pos[3] = {x, y, 0};
    api_gx_create_text(t, cp(utf8).c_str(), "", pos, 2.5, 1.0, 0.0);
    return t;
  }
  // The pixel of a drawing point.
  Zy_Pt at(const Zy_Pt& p) { return to_pixel(p); }
};

TEST_F(Find, EachPressCentresAndSelectsTheNextMatchAndWrapsAfterTheEnd) {
  GX_Text* first = text("AB", 10, 10);
  GX_Text* second = text("xABy", 180, 90);
  ASSERT_TRUE(first && second);
  const double scale = op->drawing_to_screen().scaling();
  CFindTextDlg dlg(op.get());
  dlg.edit().setText("AB");
  EXPECT_EQ(dlg.find_next(), R::found);
  EXPECT_EQ(dlg.finder().last_match(), first);
  EXPECT_EQ(dlg.status().text(), QStringLiteral("开始查找"));
  EXPECT_TRUE(first->is_selected());
  Zy_Pt p = at(first->base_pos());
  EXPECT_NEAR(p.x, kW / 2, 1.0);
  EXPECT_NEAR(p.y, kH / 2, 1.0);
  dlg.status().setText("-");
  EXPECT_EQ(dlg.find_next(), R::found);
  EXPECT_EQ(dlg.finder().last_match(), second);
  // The selection follows the match.
  EXPECT_TRUE(second->is_selected());
  EXPECT_FALSE(first->is_selected());
  EXPECT_EQ(op->selection().count(), 1);
  p = at(second->base_pos());
  EXPECT_NEAR(p.x, kW / 2, 1.0);
  EXPECT_NEAR(p.y, kH / 2, 1.0);
  EXPECT_EQ(dlg.find_next(), R::end);
  EXPECT_EQ(dlg.status().text(), QStringLiteral("已查到图形末尾，再按“查找下一个”从头查找"));
  EXPECT_EQ(dlg.find_next(), R::found);
  EXPECT_EQ(dlg.finder().last_match(), first);
  EXPECT_EQ(dlg.status().text(), QStringLiteral("开始查找"));
  EXPECT_DOUBLE_EQ(op->drawing_to_screen().scaling(), scale);  // the zoom stays
}

TEST_F(Find, CaseParagraphTextsAndEmptyDrawings) {
  Text_Finder f;
  EXPECT_EQ(f.find_next("AB", op.get()), R::not_found);  // no entity at all
  text("AB", 10, 10);
  api_gx_create_mtext(cp("has AB inside").c_str(), "", Zy_Pt(50, 50, 0), Zy_Pt(1, 0, 0), 50, 2.5,
                      1, 1.0, 1, 1);
  Text_Finder g;
  EXPECT_EQ(g.find_next("ab", op.get()), R::not_found);
  Text_Finder h;
  EXPECT_EQ(h.find_next("inside", op.get()), R::not_found);
}

TEST_F(Find, NothingFoundSaysSoInTheUsersLanguage) {
  text("AB", 10, 10);
  CFindTextDlg dlg(op.get());
  dlg.edit().setText("zz");
  EXPECT_EQ(dlg.find_next(), R::not_found);
  EXPECT_EQ(dlg.status().text(), QStringLiteral("找不到文字“zz”"));
  vuelix::Resource_Strings english;
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  vuelix::use_strings(vuelix::Language::english, &english);
  EXPECT_EQ(dlg.find_next(), R::not_found);
  EXPECT_EQ(dlg.status().text(), QStringLiteral("Cannot find \"zz\""));
  vuelix::use_strings(vuelix::Language::chinese, nullptr);
}

// The selection tool's grips follow the selection Find makes: their box is around the found
// text, not around what was selected before.
TEST_F(Find, GripsFollowTheFoundText) {
  add_line(Zy_Pt(20, 20, 0), Zy_Pt(40, 20, 0));
  GX_Text* found = text("AB", 180, 90);
  ASSERT_TRUE(found);
  auto* tool = new vuelix::CSelectTool(vuelix::CSelectTool::kId, GX_String("select"), op.get(),
                                       host());
  op->system_setting().set_bool_val(gx_setting::flag_selection_grips, 1);
  op->system_setting().set_bool_val(gx_setting::flag_pick_arms_rect, 1);
  paint();
  const Zy_Pt p = to_pixel(Zy_Pt(30, 20, 0));
  click(int(p.x + 0.5), int(p.y + 0.5));
  ASSERT_TRUE(tool->grips_shown());
  ASSERT_EQ(op->selection().size(), 1);
  ASSERT_TRUE(op->drawing()->sel_rect().pt_in_rect(Zy_Pt(30, 20, 0)));
  CFindTextDlg dlg(op.get());
  dlg.edit().setText("AB");
  EXPECT_EQ(dlg.find_next(), R::found);
  const Zy_Rect& box = op->drawing()->sel_rect();
  EXPECT_TRUE(tool->grips_shown());
  EXPECT_TRUE(box.pt_in_rect(found->base_pos()));
  EXPECT_FALSE(box.pt_in_rect(Zy_Pt(30, 20, 0)));
}

TEST_F(Find, SearchComparesCharactersNotCodePageBytes) {
  // The two bytes in the middle of the GBK text "中文" form another character; a byte
  // search would find it there.
  const std::string both = cp("中文");
  const QString middle = QString::fromStdU16String(zy::cp936_to_utf16(both.substr(1, 2)));
  ASSERT_EQ(middle.size(), 1);
  GX_Text* t = text("中文", 10, 10);
  Text_Finder f;
  EXPECT_EQ(f.find_next(middle, op.get()), R::not_found);
  Text_Finder g;
  EXPECT_EQ(g.find_next(QStringLiteral("文"), op.get()), R::found);
  EXPECT_EQ(g.last_match(), t);
}

TEST_F(Find, WithoutAnOperationNothingIsSearched) {
  text("AB", 10, 10);
  Text_Finder f;
  EXPECT_EQ(f.find_next("AB", nullptr), R::none);
  CFindTextDlg dlg(nullptr);
  EXPECT_EQ(dlg.find_next(), R::none);
}

// The dialog searches the view it was opened for, whichever operation the pointer last made
// active.
TEST_F(Find, SearchesItsViewsOperationNotTheActiveOne) {
  GX_Text* mine = text("AB", 10, 10);
  HWND other_wnd = zy_create_window(nullptr, RECT{0, 0, kW, kH});
  auto other = std::make_unique<GX_Operation>();
  other->init(other_wnd, "other");
  gx_set_active_operation(other.get());
  GX_Text* theirs = text("AB", 30, 30);
  ASSERT_EQ(theirs->owner_list(), &other->drawing()->object_list());

  CFindTextDlg dlg(op.get());
  dlg.edit().setText("AB");
  EXPECT_EQ(dlg.find_next(), R::found);
  EXPECT_EQ(dlg.finder().last_match(), mine);
  EXPECT_FALSE(theirs->is_selected());
  EXPECT_EQ(g_active_operation, other.get());  // left as it was
  EXPECT_EQ(dlg.find_next(), R::end);

  gx_set_active_operation(op.get());
  other.reset();
  DestroyWindow(other_wnd);
}

// Between two presses the view's drawing is replaced twice. The position kept from the
// first press must not be walked in whatever drawing is there now: each case ends with a
// search from the first entity. Run under AddressSanitizer.
TEST_F(Find, ADrawingReplacedTwiceBetweenPressesStartsAgain) {
  struct Case {
    const char* name;
    // Replaces op's drawing twice; `kept` is the drawing of the first press.
    std::function<void(GX_Operation&, std::shared_ptr<GX_Drawing> kept, GX_Text* next)> replace;
    R second_press;
  };
  const Case cases[] = {
      {"two new drawings",
       [](GX_Operation& o, std::shared_ptr<GX_Drawing>, GX_Text*) {
         o.create_drawing("one");
         o.create_drawing("two");
       },
       R::not_found},
      {"away and back, the next text deleted meanwhile",
       [](GX_Operation& o, std::shared_ptr<GX_Drawing> kept, GX_Text* next) {
         o.create_drawing("one");
         delete next;  // leaves the kept drawing's list
         o.drawing(kept);
       },
       R::found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op->create_drawing("drawing");
    gx_set_active_operation(op.get());
    GX_Text* first = text("AB", 10, 10);
    GX_Text* next = text("xABy", 180, 90);
    ASSERT_TRUE(first && next);
    Text_Finder f;
    bool restarted = false;
    ASSERT_EQ(f.find_next("AB", op.get(), &restarted), R::found);
    ASSERT_EQ(f.last_match(), first);
    c.replace(*op, op->shared_drawing(), next);
    gx_set_active_operation(op.get());
    EXPECT_EQ(f.find_next("AB", op.get(), &restarted), c.second_press);
    EXPECT_TRUE(restarted);
    if (c.second_press == R::found) {
      EXPECT_EQ(f.last_match(), first);
    }
  }
}

TEST(FindPlacement, TheDialogMovesOffTheMatchAndStaysOnTheScreen) {
  const QRect screen(0, 0, 1000, 800);
  struct Case {
    const char* name;
    QRect dialog, hit;
    QPoint expected;
  };
  const Case cases[] = {
      {"clear of the match: stays", {600, 50, 300, 120}, {490, 390, 20, 20}, {600, 50}},
      {"covering it: goes below", {350, 340, 300, 120}, {490, 390, 20, 20}, {350, 410}},
      {"no room below: above", {350, 600, 300, 120}, {490, 700, 20, 20}, {350, 580}},
      {"neither: beside", {350, 0, 300, 700}, {490, 300, 20, 200}, {510, 0}},
      {"beside, kept on the screen", {800, 0, 300, 700}, {880, 300, 20, 200}, {580, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint to = vuelix::place_off(c.dialog, c.hit, screen);
    EXPECT_EQ(to, c.expected);
    EXPECT_FALSE(QRect(to, c.dialog.size()).intersects(c.hit));
  }
}

TEST_F(Find, TheShownDialogLeavesTheFoundTextVisible) {
  GX_Text* t = text("AB", 10, 10);
  QWidget view;
  view.setGeometry(100, 100, kW, kH);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  CFindTextDlg dlg(op.get(), &view);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // Right over the view's centre, where the match will be.
  dlg.move(view.mapToGlobal(QPoint(kW / 2, kH / 2)) - QPoint(dlg.width() / 2, dlg.height() / 2));
  dlg.edit().setText("AB");
  ASSERT_EQ(dlg.find_next(), R::found);
  const QRect hit = dlg.match_on_screen();
  ASSERT_FALSE(hit.isEmpty());
  EXPECT_TRUE(hit.contains(view.mapToGlobal(QPoint(kW / 2, kH / 2))));
  EXPECT_FALSE(dlg.frameGeometry().intersects(hit));
  (void)t;
}

}  // namespace
