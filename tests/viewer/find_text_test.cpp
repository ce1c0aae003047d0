// The find-text dialog: order of matches, wrap-around, case, paragraph texts, decoded
// comparison and centring of the view.

#include <QLabel>
#include <QLineEdit>

#include "dialog_test_util.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/text/gx_text.h"
#include "tool_test_util.h"
#include "viewer/dialogs/find_text_dlg.h"

using vuelix::CFindTextDlg;
using vuelix::Text_Finder;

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

TEST_F(Find, EachPressCentresTheNextMatchAndWrapsAfterTheEnd) {
  GX_Text* first = text("AB", 10, 10);
  GX_Text* second = text("xABy", 180, 90);
  ASSERT_TRUE(first && second);
  const double scale = op->drawing_to_screen().scaling();
  CFindTextDlg dlg;
  dlg.edit().setText("AB");
  EXPECT_EQ(dlg.find_next(), Text_Finder::Result::found);
  EXPECT_EQ(dlg.finder().last_match(), first);
  EXPECT_EQ(dlg.status().text(), QStringLiteral("开始查找"));
  Zy_Pt p = at(first->base_pos());
  EXPECT_NEAR(p.x, kW / 2, 1.0);
  EXPECT_NEAR(p.y, kH / 2, 1.0);
  dlg.status().setText("-");
  EXPECT_EQ(dlg.find_next(), Text_Finder::Result::found);
  EXPECT_EQ(dlg.finder().last_match(), second);
  p = at(second->base_pos());
  EXPECT_NEAR(p.x, kW / 2, 1.0);
  EXPECT_NEAR(p.y, kH / 2, 1.0);
  EXPECT_EQ(dlg.find_next(), Text_Finder::Result::end);  // silently at the end
  EXPECT_EQ(dlg.status().text(), QStringLiteral("-"));
  EXPECT_EQ(dlg.find_next(), Text_Finder::Result::found);
  EXPECT_EQ(dlg.finder().last_match(), first);
  EXPECT_EQ(dlg.status().text(), QStringLiteral("开始查找"));
  EXPECT_DOUBLE_EQ(op->drawing_to_screen().scaling(), scale);  // the zoom stays
  EXPECT_FALSE(first->is_selected());
}

TEST_F(Find, CaseParagraphTextsAndEmptyDrawings) {
  Text_Finder f;
  EXPECT_EQ(f.find_next("AB", op.get()), Text_Finder::Result::end);  // no entity at all
  text("AB", 10, 10);
  api_gx_create_mtext(cp("has AB inside").c_str(), "", Zy_Pt(50, 50, 0), Zy_Pt(1, 0, 0), 50, 2.5,
                      1, 1.0, 1, 1);
  Text_Finder g;
  EXPECT_EQ(g.find_next("ab", op.get()), Text_Finder::Result::end);
  Text_Finder h;
  EXPECT_EQ(h.find_next("inside", op.get()), Text_Finder::Result::end);
}

TEST_F(Find, SearchComparesCharactersNotCodePageBytes) {
  // The two bytes in the middle of the GBK text "中文" form another character; a byte
  // search would find it there.
  const std::string both = cp("中文");
  const QString middle = QString::fromStdU16String(zy::cp936_to_utf16(both.substr(1, 2)));
  ASSERT_EQ(middle.size(), 1);
  GX_Text* t = text("中文", 10, 10);
  Text_Finder f;
  EXPECT_EQ(f.find_next(middle, op.get()), Text_Finder::Result::end);
  Text_Finder g;
  EXPECT_EQ(g.find_next(QStringLiteral("文"), op.get()), Text_Finder::Result::found);
  EXPECT_EQ(g.last_match(), t);
}

TEST_F(Find, NoListedOperationSearchesNothing) {
  text("AB", 10, 10);
  std::unique_ptr<GX_Operation> keep = std::move(op);
  gx_set_active_operation(nullptr);
  Text_Finder f;
  EXPECT_EQ(f.find_next("AB", nullptr), Text_Finder::Result::none);
  op = std::move(keep);
}

}  // namespace
