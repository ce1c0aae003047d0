// The layer dialog: the cell order of its list, its rows and the actions on the drawing's
// layers (headless), and the list's clicks and in-place editor (offscreen).

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <functional>
#include <QLineEdit>
#include <QTest>

#include "kernel/core/gx_system_setting.h"
#include "viewer/ground/vuelix_resources.h"
#include "tests/viewer/dialog_test_util.h"
#include "viewer/dialogs/layer_cell_delegates.h"
#include "viewer/dialogs/layer_dlg.h"
#include "viewer/dialogs/layer_list_ctrl.h"
#include "viewer/dialogs/layer_list_model.h"
#include "viewer/dialogs/list_cell_order.h"
#include "viewer/dialogs/list_sort_proxy.h"

namespace {

using vuelix::Layer_List_Model;
using M = Layer_List_Model;

int sign(int v) { return (v > 0) - (v < 0); }

TEST(LayerCellOrder, FirstRuleBothTextsSatisfyDecides) {
  const QLocale locale = QLocale::system();
  auto date = [&](int y, int m, int d) {
    return zy::cp936_from_qstr(locale.toString(QDate(y, m, d), QLocale::ShortFormat));
  };
  struct Case {
    std::string a, b;
    int expected;
  };
  const Case cases[] = {
      {"ab", "10", 1},      // hexadecimal: 0xab > 0x10
      {"ff", "100", -1},    // 255 < 256, though "100" < "ff" by bytes
      {"1F", "1e", 1},      // digits in either case
      {"9.5", "10.5", -1},  // decimal
      {"9%", "10%", -1},    // one trailing percent sign
      {"1.5", "20", -1},
      {"9%%", "10%%", 1},                         // two signs: bytes
      {"-2", "-10", 1},                           // signed decimals
      {date(2024, 12, 1), date(2025, 1, 5), -1},  // dates by time
      {"walls", date(2025, 1, 5), 1},             // a name and a date: bytes
      {"Layer", "layer", -1},                     // bytes, case-sensitive
      {"abc", "abc", 0},
      {cp("图层"), "zz", 1},  // bytes unsigned: double-byte text after ASCII
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(sign(vuelix::compare_cells(c.a, c.b)), c.expected);
    EXPECT_EQ(sign(vuelix::compare_cells(c.b, c.a)), -c.expected);
  }
}

TEST(LayerCellOrder, SortingStaysAPermutationWhenTheRulesGoInACircle) {
  // "1e2" < "150.5" (decimal), "150.5" < "1f" (bytes), "1f" < "1e2" (hexadecimal).
  std::vector<vuelix::Cell_Key> keys;
  for (int i = 0; i < 300; ++i)
    for (const char* t : {"1e2", "150.5", "1f", "b", "2024-01-02", "x"})
      keys.push_back(vuelix::cell_key(t));
  for (bool ascending : {true, false}) {
    std::vector<int> order = vuelix::sorted_order(keys, ascending);
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], int(i));
  }
  // Consistent texts come out in order, equal ones in their old order.
  std::vector<vuelix::Cell_Key> names;
  for (const char* t : {"c", "a", "b", "a"}) names.push_back(vuelix::cell_key(t));
  EXPECT_EQ(vuelix::sorted_order(names, true), (std::vector<int>{1, 3, 2, 0}));
  EXPECT_EQ(vuelix::sorted_order(names, false), (std::vector<int>{0, 2, 1, 3}));
}

TEST(LayerCellOrder, ColumnSpecification) {
  const auto cols = vuelix::parse_column_spec("name,60;;on;centre,45,1;right,30,2;odd,x,7");
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(cols[0].name, "name");
  EXPECT_EQ(cols[0].width, 60);
  EXPECT_EQ(cols[1].width, 100);  // no width
  EXPECT_EQ(cols[2].align, Qt::AlignHCenter);
  EXPECT_EQ(cols[3].align, Qt::AlignRight);
  EXPECT_EQ(cols[4].width, 100);  // not a number
  EXPECT_EQ(cols[4].align, Qt::AlignLeft);
}

using LayerModel = Drawing_Fixture;

TEST_F(LayerModel, RowsShowEachLayerInTheDrawingsOrder) {
  GX_Layer* walls = layer("walls");
  walls->freeze(true);
  walls->lock(true);
  walls->plot(false);
  walls->color(0x123456);
  Layer_List_Model m;
  m.fill(op.get());
  ASSERT_EQ(m.row_count(), 3);
  EXPECT_EQ(m.columnCount(), 9);
  EXPECT_EQ(m.text(1, M::col_name), "walls");
  // A frozen layer is off too.
  EXPECT_EQ(m.image(1, M::col_on), M::img_off);
  EXPECT_EQ(m.image(1, M::col_frozen), M::img_frozen);
  EXPECT_EQ(m.image(1, M::col_locked), M::img_locked);
  EXPECT_EQ(m.image(1, M::col_plot), M::img_no_plot);
  EXPECT_EQ(m.background(1, M::col_colour), 0x123456u);
  EXPECT_EQ(m.image(2, M::col_on), M::img_on);
  // A layer plots until it is switched off.
  EXPECT_EQ(m.image(2, M::col_plot), M::img_plot);
  EXPECT_EQ(m.layer_at(2), layer("doors"));
}

TEST_F(LayerModel, NewLayerNamesAreUniqueWithoutRegardToCase) {
  layer("LAYER3");  // rows: 0, walls, doors, LAYER3
  Layer_List_Model m;
  m.fill(op.get());
  const int row = m.new_layer();
  ASSERT_EQ(row, 4);
  EXPECT_EQ(m.text(row, M::col_name), "layer4");
  GX_Layer* made = op->drawing()->find_layer("layer4");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(m.layer_at(row), made);
  EXPECT_EQ(made->color(), 0u);
  EXPECT_TRUE(made->visibility());
  EXPECT_FALSE(made->lock() || made->freeze());
  EXPECT_TRUE(made->plot());
  EXPECT_EQ(m.image(row, M::col_plot), M::img_plot);
  EXPECT_EQ(m.new_layer(), 5);
  EXPECT_EQ(m.text(5, M::col_name), "layer5");
  EXPECT_EQ(op->drawing()->layer_list().count(), 6);
}

TEST_F(LayerModel, RenamesRefuseEmptyZeroAndTakenNamesInAnyCase) {
  Layer_List_Model m;
  m.fill(op.get());
  const std::string refused = cp("图层名字不能相同或不能为空或图层名字不能是0");
  for (const char* bad : {"", "0", "DOORS", "Doors"}) {
    SCOPED_TRACE(bad);
    boxes.clear();
    EXPECT_EQ(m.commit_text(1, M::col_name, bad), M::Commit::refused);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.entries()[0].text, refused);
    EXPECT_TRUE(boxes.entries()[0].flags & MB_ICONERROR);
  }
  EXPECT_EQ(layer("walls")->name(), "walls");
  EXPECT_EQ(m.commit_text(1, M::col_name, "walls"), M::Commit::unchanged);
  // The layer's own name in another case is its own.
  GX_Layer* walls = m.layer_at(1);
  EXPECT_EQ(m.commit_text(1, M::col_name, "WALLS"), M::Commit::renamed);
  EXPECT_EQ(walls->name(), "WALLS");
  EXPECT_EQ(m.commit_text(1, M::col_name, cp("墙")), M::Commit::renamed);
  EXPECT_EQ(op->drawing()->find_layer(cp("墙").c_str()), walls);
  EXPECT_EQ(m.text(1, M::col_name), cp("墙"));
  // Layer "0" is never renamed, nor is a layer through another column.
  EXPECT_FALSE(m.editable(0, M::col_name));
  EXPECT_EQ(m.commit_text(0, M::col_name, "zero"), M::Commit::unchanged);
  EXPECT_EQ(m.commit_text(2, M::col_on, "x"), M::Commit::unchanged);
  EXPECT_EQ(layer("doors")->name(), "doors");
  EXPECT_EQ(m.text(2, M::col_on), "");
}

TEST_F(LayerModel, ColumnActionsSwitchTheLayerAndLockItsEntities) {
  GX_Layer* doors = layer("doors");
  GX_Line* line = add_line(doors);
  Layer_List_Model m;
  m.fill(op.get());
  m.toggle(2, M::col_on);
  EXPECT_FALSE(doors->visibility());
  EXPECT_EQ(m.image(2, M::col_on), M::img_off);
  m.toggle(2, M::col_on);
  EXPECT_TRUE(doors->visibility());
  m.toggle(2, M::col_frozen);
  EXPECT_TRUE(doors->freeze());
  EXPECT_EQ(m.image(2, M::col_on), M::img_off);  // frozen is off
  m.toggle(2, M::col_frozen);
  EXPECT_FALSE(doors->freeze());
  m.toggle(2, M::col_locked);
  EXPECT_TRUE(doors->lock());
  EXPECT_TRUE(line->general().lock());
  m.toggle(2, M::col_locked);
  EXPECT_FALSE(line->general().lock());
  m.toggle(2, M::col_plot);
  EXPECT_FALSE(doors->plot());
  EXPECT_EQ(m.image(2, M::col_plot), M::img_no_plot);
  m.set_colour(2, 0x0000FF);
  EXPECT_EQ(doors->color(), 0x0000FFu);
  EXPECT_EQ(m.background(2, M::col_colour), 0x0000FFu);
  // Columns 5 to 7 do nothing; a row without a layer changes only the list.
  m.toggle(2, 5);
  EXPECT_EQ(m.image(2, 5), -1);
  doors->name("gone");
  m.set_item_data(2, 0);
  m.toggle(2, M::col_on);
  EXPECT_TRUE(doors->visibility());
  EXPECT_EQ(m.image(2, M::col_on), M::img_off);
}

TEST_F(LayerModel, RowsShowTheLineTypeAndThePlotSwitch) {
  GX_Line_Type* dashed = nullptr;
  ASSERT_TRUE(api_gx_create_line_type(dashed, "DASHED", "", 0, 0, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr));
  layer("walls")->line_type(dashed);
  layer("walls")->plot(true);
  layer("doors")->plot(false);
  Layer_List_Model m;
  m.fill(op.get());
  EXPECT_EQ(m.text(1, M::col_line_type), "DASHED");
  EXPECT_EQ(m.text(2, M::col_line_type), "Continuous");  // none of its own
  EXPECT_EQ(m.image(1, M::col_plot), M::img_plot);
  EXPECT_EQ(m.image(2, M::col_plot), M::img_no_plot);
}

TEST_F(LayerModel, RowsShowTheLineWidthAndThePlotColour) {
  layer("walls")->width(35);
  layer("doors")->width(-3);
  layer("walls")->color(0x336699);
  Layer_List_Model m;
  m.fill(op.get());
  EXPECT_EQ(m.text(1, M::col_line_width), "0.35 mm");
  EXPECT_EQ(m.text(2, M::col_line_width), cp("默认"));
  EXPECT_EQ(m.background(1, M::col_plot_colour), 0x336699u);
  // A colour given in the list is the plot colour too.
  m.set_colour(1, 0x00FF00);
  EXPECT_EQ(m.background(1, M::col_plot_colour), 0x00FF00u);
}

// Each row keeps a text and a background colour per column; inserting or deleting a column
// moves them with their cells, and the layer columns keep their meaning wherever they are.
TEST_F(LayerModel, ColumnChangesKeepEachRowsCellColours) {
  Layer_List_Model m;
  m.fill(op.get());
  m.set_text_colour(1, 2, 0x0000FF);
  m.set_background(1, 2, 0x00FFFF);
  m.set_text_colour(1, 7, 0x00FF00);
  struct Step {
    const char* name;
    std::function<void()> change;
    int frozen_column, plot_column;  // where those cells are after the step
  };
  const Step steps[] = {
      {"insert before 2", [&] { ASSERT_EQ(m.insert_column(2, {"note", 80}), 2); }, 3, 9},
      {"insert at the end", [&] { ASSERT_EQ(m.insert_column(m.column_total(), {"x"}), 10); },
       3, 9},
      {"delete the first inserted", [&] { ASSERT_TRUE(m.delete_column(2)); }, 2, 8},
      {"delete the name", [&] { ASSERT_TRUE(m.delete_column(0)); }, 1, 7},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    st.change();
    EXPECT_EQ(m.columnCount(), int(m.columns().size()));
    EXPECT_EQ(m.column_of(M::col_frozen), st.frozen_column);
    EXPECT_EQ(m.column_of(M::col_plot), st.plot_column);
    EXPECT_EQ(m.text_colour(1, st.frozen_column), 0x0000FFu);
    EXPECT_EQ(m.background(1, st.frozen_column), 0x00FFFFu);
    EXPECT_EQ(m.text_colour(1, st.plot_column - 1), 0x00FF00u);
    EXPECT_EQ(m.image(1, st.frozen_column), M::img_thawed);
    for (int row = 0; row < m.row_count(); ++row)
      for (int c = 0; c < m.column_total(); ++c)
        if (m.kind_of(c) == M::kPlainColumn) {
          EXPECT_EQ(m.text_colour(row, c), M::kDefaultText);
          EXPECT_EQ(m.background(row, c), M::kDefaultBackground);
        }
  }
  // The actions follow their columns; the layers are still found by name.
  m.toggle(1, m.column_of(M::col_frozen));
  EXPECT_TRUE(layer("walls")->freeze());
  EXPECT_EQ(m.layer_at(1), layer("walls"));
  EXPECT_EQ(m.insert_column(-1, {}), -1);
  EXPECT_FALSE(m.delete_column(m.column_total()));
}

TEST_F(LayerModel, DeletingALayerTakesItsEntitiesAsOneUndoCommand) {
  op->system_setting().set_long_val(gx_setting::long_undo_recording, 1);
  op->init_undoredo(op->drawing());
  GX_Layer* doors = layer("doors");
  add_line(doors);
  Layer_List_Model m;
  m.fill(op.get());

  // Layer "0" and the current layer stay.
  EXPECT_EQ(m.delete_layer(0), M::Delete::refused);
  op->drawing()->current_layer(layer("walls"));
  EXPECT_EQ(m.delete_layer(1), M::Delete::refused);
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.entries()[0].text, cp("该图层为默认图层不能删除"));
  EXPECT_EQ(m.row_count(), 3);

  EXPECT_EQ(m.delete_layer(2), M::Delete::deleted);
  EXPECT_EQ(m.row_count(), 2);
  EXPECT_EQ(op->drawing()->find_layer("doors"), nullptr);
  EXPECT_EQ(op->drawing()->object_list().count(), 2);
  EXPECT_STREQ(op->undo_redo().cmd_list().cur()->name(), cp("删除图层").c_str());

  Zy_Void_List touched;
  op->undo(touched);
  EXPECT_EQ(op->drawing()->find_layer("doors"), doors);
  EXPECT_EQ(entities_on(doors), 2);

  // A row whose layer is not there goes alone.
  m.fill(op.get());
  m.set_text(2, M::col_name, "ghost");
  m.set_item_data(2, 0);
  EXPECT_EQ(m.delete_layer(2), M::Delete::no_layer);
  EXPECT_EQ(op->drawing()->layer_list().count(), 3);
}

TEST_F(LayerModel, SortingFollowsTheCellOrderAndATakenEditResetsIt) {
  layer("10");
  layer("ab");
  layer("9.5");
  Layer_List_Model m;
  m.fill(op.get());
  vuelix::List_Sort_Proxy p;
  p.setSourceModel(&m);
  p.sort_by(M::col_name, true);
  auto shown = [&] {
    std::vector<std::string> names;
    for (int r = 0; r < p.rowCount(); ++r)
      names.push_back(zy::cp936_from_qstr(p.index(r, M::col_name).data().toString()));
    return names;
  };
  // 0 < 10 < ab (hexadecimal), 9.5 < 10 (decimal), "9.5" < "ab" < "doors" (bytes).
  EXPECT_EQ(shown(), (std::vector<std::string>{"0", "9.5", "10", "ab", "doors", "walls"}));
  EXPECT_EQ(p.sort_column(), 0);
  const int ab = p.source_row(3);
  EXPECT_EQ(m.layer_at(ab), op->drawing()->find_layer("ab"));
  EXPECT_EQ(p.proxy_row(ab), 3);
  EXPECT_EQ(m.commit_text(ab, M::col_name, "cd"), M::Commit::renamed);
  EXPECT_EQ(p.sort_column(), -1);
  // The rows keep their places until the next sort; a new layer shows at the end.
  EXPECT_EQ(shown()[3], "cd");
  const int added = m.new_layer();
  EXPECT_EQ(p.proxy_row(added), p.rowCount() - 1);
  p.sort_by(M::col_name, false);
  EXPECT_EQ(shown().front(), "walls");
  // A removed row leaves the others in their order.
  m.delete_layer(p.source_row(0));
  EXPECT_EQ(shown(), (std::vector<std::string>{"layer6", "doors", "cd", "10", "9.5", "0"}));
}

// The proxy hands its order to the merge sort: texts whose order goes in a circle still sort
// into a permutation, and the view's selection stays with its rows.
TEST_F(LayerModel, ProxySortStaysInRangeAndKeepsTheSelection) {
  // Per i: hexadecimal and decimal ("<i>e1"), decimal only ("<100+i>.5"), hexadecimal only
  // ("<i>f"), as "1e2" < "150.5" < "1f" < "1e2".
  for (int i = 1; i <= 40; ++i)
    for (const std::string& t :
         {std::to_string(i) + "e1", std::to_string(100 + i) + ".5", std::to_string(i) + "f"})
      layer(t.c_str());
  Layer_List_Model m;
  m.fill(op.get());
  vuelix::List_Sort_Proxy p;
  p.setSourceModel(&m);
  QItemSelectionModel selection(&p);
  const int picked = p.proxy_row(m.row_count() - 1);
  selection.select(p.index(picked, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  for (bool ascending : {true, false, true}) {
    p.sort_by(M::col_name, ascending);
    std::vector<int> rows;
    for (int r = 0; r < p.rowCount(); ++r) {
      rows.push_back(p.source_row(r));
      ASSERT_EQ(p.mapFromSource(p.mapToSource(p.index(r, 1))).row(), r);
    }
    std::sort(rows.begin(), rows.end());
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], int(i));
    const QModelIndexList sel = selection.selectedRows();
    ASSERT_EQ(sel.size(), 1);
    EXPECT_EQ(p.source_row(sel.front().row()), m.row_count() - 1);
  }
}

TEST(LayerMarks, EveryStateHasAPictureFromTheResources) {
  dialog_test_app();
  for (int i = M::img_off; i <= M::img_no_plot; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(vuelix::layer_mark(i).pixmap(16, 16).isNull());
  }
  EXPECT_TRUE(vuelix::layer_mark(M::img_no_plot + 1).isNull());
  EXPECT_TRUE(vuelix::layer_mark(-1).isNull());
}

// The dialogs' texts come from the string table in the language the module chose.
TEST(DialogTexts, EveryTextHasAnEnglishOneAndTheDialogsFollowTheChoice) {
  dialog_test_app();
  vuelix::Resource_Strings english;
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  for (UINT id : vuelix::Resource_Strings::chinese().ids()) {
    if (id < vuelix::res::ok) continue;
    EXPECT_FALSE(english.text(id).empty()) << id;
  }
  EXPECT_EQ(vuelix::parse_column_spec(english.text(vuelix::res::layer_columns)).size(),
            size_t(M::column_count));

  vuelix::use_strings(vuelix::Language::english, &english);
  {
    vuelix::CLayerDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Layers"));
    EXPECT_EQ(dlg.list().model()->headerData(M::col_on, Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("On/Off"));
  }
  vuelix::use_strings(vuelix::Language::chinese, nullptr);
  vuelix::CLayerDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("图层"));
}

// ---- the list and the dialog, offscreen ----

struct LayerList : Drawing_Fixture {
  void SetUp() override {
    Drawing_Fixture::SetUp();
    dlg = std::make_unique<vuelix::CLayerDlg>();
    dlg->load(op.get());
    dlg->resize(1100, 400);  // every column in sight
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  void TearDown() override {
    dlg.reset();
    Drawing_Fixture::TearDown();
  }
  vuelix::CLayerListCtrl& list() { return dlg->list(); }
  void click(int row, int column) {
    const QRect r = list().visualRect(list().model()->index(row, column));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, r.center());
  }
  std::unique_ptr<vuelix::CLayerDlg> dlg;
};

TEST_F(LayerList, OneClickSwitchesAStateCellAndTheNameTakesTwo) {
  GX_Layer* doors = layer("doors");
  struct Case {
    int column;
    std::function<bool()> state;
  };
  const Case cases[] = {
      {M::col_on, [&] { return doors->visibility(); }},
      {M::col_frozen, [&] { return doors->freeze(); }},
      {M::col_locked, [&] { return doors->lock(); }},
      {M::col_plot, [&] { return doors->plot(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    list().clearSelection();
    const bool before = c.state();
    click(2, c.column);  // a row not selected before
    EXPECT_EQ(list().single_selected_row(), 2);
    EXPECT_NE(c.state(), before);
    // A double click (a press, then the double-click event in place of the second press)
    // switches once.
    const QRect r = list().visualRect(list().model()->index(2, c.column));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(c.state(), before);
  }
  // The first click on a name selects the row; the second edits it.
  click(1, M::col_name);
  EXPECT_FALSE(list().editing());
  click(1, M::col_name);
  EXPECT_TRUE(list().editing());
  QTest::keyClick(list().editor(), Qt::Key_Escape);
  // Colour: cancelled changes nothing, a chosen colour goes to cell and layer.
  int asked = 0;
  std::optional<COLORREF> answer;
  list().set_colour_chooser([&](QWidget*, COLORREF) {
    ++asked;
    return answer;
  });
  click(2, M::col_colour);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(layer("doors")->color(), 0x00FF00u);
  answer = 0x0000FF;
  click(1, M::col_colour);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(layer("walls")->color(), 0x0000FFu);
  EXPECT_EQ(list().model_rows().background(1, M::col_colour), 0x0000FFu);
}

TEST_F(LayerList, EditorRenamesOnEnterKeepsARefusedNameAndMovesWithTheKeys) {
  click(1, M::col_name);
  click(1, M::col_name);
  ASSERT_TRUE(list().editing());
  QLineEdit* ed = list().editor();
  EXPECT_EQ(ed->selectedText(), QStringLiteral("walls"));
  QTest::keyClicks(ed, "Doors");
  QTest::keyClick(ed, Qt::Key_Return);
  // Taken in another case: refused, the editor stays for a correction.
  EXPECT_TRUE(list().editing());
  EXPECT_EQ(boxes.count(), 1u);
  ed->setText("rooms");
  QTest::keyClick(ed, Qt::Key_Return);
  EXPECT_FALSE(list().editing());
  EXPECT_EQ(op->drawing()->find_layer("rooms"), layer("rooms"));
  EXPECT_EQ(op->drawing()->layer_list().count(), 3);

  // Escape drops the text; Down commits and goes to the row below; Up stops at row 1, as
  // layer "0" takes no editor.
  list().edit_cell(1, M::col_name);
  ed->setText("lost");
  QTest::keyClick(ed, Qt::Key_Escape);
  EXPECT_FALSE(list().editing());
  EXPECT_EQ(list().model_rows().text(1, M::col_name), "rooms");
  list().edit_cell(1, M::col_name);
  ed->setText("halls");
  QTest::keyClick(ed, Qt::Key_Down);
  EXPECT_EQ(list().edit_row(), 2);
  EXPECT_EQ(list().model_rows().text(1, M::col_name), "halls");
  // Tab goes through every column of the row and back to the name; what is typed into a
  // layer's other cells renames nothing.
  for (int column = 1; column <= M::column_count; ++column) {
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_EQ(list().edit_row(), 2);
    EXPECT_EQ(list().edit_column(), column % M::column_count);
    if (column < M::column_count) ed->setText("typed");
  }
  EXPECT_EQ(layer("doors")->name(), "doors");
  EXPECT_EQ(list().model_rows().text(2, M::col_line_type), "Continuous");
  QTest::keyClick(ed, Qt::Key_Up);
  EXPECT_EQ(list().edit_row(), 1);
  // On layer "0" Tab passes over the name, which it keeps.
  list().edit_cell(0, M::col_plot);
  QTest::keyClick(ed, Qt::Key_Tab);
  EXPECT_EQ(list().edit_row(), 0);
  EXPECT_EQ(list().edit_column(), M::col_on);
  list().edit_cell(1, M::col_name);
  // A header click commits before it sorts.
  ed->setText("aisles");
  list().horizontalHeader()->sectionClicked(0);
  EXPECT_FALSE(list().editing());
  EXPECT_EQ(list().model_rows().text(1, M::col_name), "aisles");
}

// The list scrolls to a new layer's row before the editor takes it: the scroll must not
// commit what the hidden editor held last.
TEST_F(LayerList, ANewLayerFarDownTheListKeepsItsName) {
  for (int i = 0; i < 60; ++i) layer(("extra" + std::to_string(i)).c_str());
  dlg->load(op.get());
  list().edit_cell(1, M::col_name);
  list().editor()->setText("stale");
  QTest::keyClick(list().editor(), Qt::Key_Escape);
  dlg->on_new_layer();
  EXPECT_EQ(boxes.count(), 0u);
  ASSERT_TRUE(list().editing());
  EXPECT_EQ(list().editor()->text(), QStringLiteral("layer63"));
  EXPECT_NE(op->drawing()->find_layer("layer63"), nullptr);
  EXPECT_EQ(op->drawing()->find_layer("stale"), nullptr);
}

TEST_F(LayerList, DialogCountsLayersAndOkSetsTheCurrentLayer) {
  EXPECT_EQ(dlg->count_text(), QStringLiteral("3"));
  dlg->on_new_layer();
  EXPECT_EQ(dlg->count_text(), QStringLiteral("4"));
  ASSERT_TRUE(list().editing());
  EXPECT_EQ(list().edit_row(), 3);
  list().editor()->setText("stairs");
  QTest::keyClick(list().editor(), Qt::Key_Return);
  GX_Layer* stairs = op->drawing()->find_layer("stairs");
  ASSERT_NE(stairs, nullptr);
  stairs->color(0x336699);

  click(3, M::col_plot);
  dlg->on_current_layer();
  EXPECT_EQ(dlg->current_layer_text(), "stairs");
  dlg->accept();
  EXPECT_EQ(op->drawing()->current_layer(), stairs);
  EXPECT_EQ(op->settings().get_long_val(gx_setting::long_new_colour), 0x336699);

  // Deleting: the count follows; an empty current-layer box leaves no current layer.
  dlg->load(op.get());
  click(2, M::col_name);
  dlg->on_delete_layer();
  EXPECT_EQ(dlg->count_text(), QStringLiteral("3"));
  EXPECT_EQ(op->drawing()->find_layer("doors"), nullptr);
  dlg->on_current_layer();  // nothing selected now: the box keeps "stairs"
  EXPECT_EQ(dlg->current_layer_text(), "stairs");

  // Each run starts at the drawing's current layer.
  vuelix::CLayerDlg fresh;
  fresh.load(op.get());
  EXPECT_EQ(fresh.current_layer_text(), "stairs");
  fresh.accept();
  EXPECT_EQ(op->drawing()->current_layer(), stairs);
  op->drawing()->current_layer(nullptr);
  fresh.load(op.get());
  EXPECT_EQ(fresh.current_layer_text(), "");
  fresh.accept();
  EXPECT_EQ(op->drawing()->current_layer(), nullptr);
}

// The dialog opens wide enough to show all nine columns without scrolling sideways.
TEST_F(LayerModel, DialogOpensWideEnoughForEveryColumn) {
  layer("mechanical_ducts_level_2");
  vuelix::CLayerDlg dlg;
  dlg.load(op.get());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QApplication::processEvents();
  EXPECT_EQ(dlg.list().horizontalScrollBar()->maximum(), 0);
  EXPECT_GE(dlg.list().viewport()->width(), dlg.list().horizontalHeader()->length());
}

TEST_F(LayerList, ColumnsHoldTheirLongestTextAndHeader) {
  const std::string long_name = cp("一个很长很长的图层名字_with_a_long_tail_0123456789");
  layer(long_name.c_str());
  dlg->load(op.get());
  const QFontMetrics fm(list().font());
  EXPECT_GT(list().columnWidth(M::col_name),
            fm.horizontalAdvance(zy::qstr_from_cp936(long_name)));
  for (int c = 0; c < M::column_count; ++c) {
    SCOPED_TRACE(c);
    EXPECT_GE(list().columnWidth(c), list().horizontalHeader()->sectionSizeHint(c));
  }
}

// A column inserted into the shown list moves the cells' delegates with their columns.
TEST_F(LayerList, AnInsertedColumnKeepsTheClicksOnTheirCells) {
  list().edit_cell(1, M::col_name);
  list().editor()->setText("walls2");
  ASSERT_EQ(list().insert_column(1, {"note", 50}), 1);
  EXPECT_FALSE(list().editing());  // committed first
  EXPECT_NE(op->drawing()->find_layer("walls2"), nullptr);
  const int on = list().model_rows().column_of(M::col_on);
  ASSERT_EQ(on, 2);
  list().clearSelection();
  click(2, on);
  EXPECT_FALSE(layer("doors")->visibility());
  click(2, 1);  // the plain column: nothing happens to the layer
  EXPECT_FALSE(layer("doors")->visibility());
  ASSERT_TRUE(list().delete_column(1));
  click(2, M::col_on);
  EXPECT_TRUE(layer("doors")->visibility());
}

}  // namespace
