// Cases built directly in a kit database (values ezdxf does not write, or hostile ones),
// converted by the import's passes into the test's drawing.

#include <cmath>
#include <ctime>
#include <functional>

#include "exchange/frame/call_frame.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_dim_style.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "tests/import/import_test_util.h"

using namespace importtest;

namespace {

class Kit_Import : public Import_Test {
 protected:
  // Builds a database with `build`, then converts it whole; false when an error ended it.
  bool convert(const std::function<void(OdDbDatabase&)>& build) {
    return zydwg::run_export(zydwg::FrameOptions{}, zydwg::ErrorReport::Silent,
                             [&](zydwg::KitCallFrame& f) {
                               OdDbDatabasePtr db = f.services().createDatabase(true, 1);
                               build(*db);
                               zydwg::Import_Context ctx(*db, drawing(), &op, kind);
                               zydwg::import_database(ctx, {});
                             }) == zydwg::Outcome::Done;
  }
  template <class T>
  static void add(OdDbDatabase& db, const OdSmartPtr<T>& e) {
    e->setDatabaseDefaults(&db);
    odOpen<OdDbBlockTableRecord>(db.getModelSpaceId())->appendOdDbEntity(e.get());
  }
  std::string kind;
};

TEST_F(Kit_Import, ViewportsBecomeNamedViewsWithTheirAxesAndCorners) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    auto table = odOpen<OdDbViewportTable>(db.getViewportTableId());
    struct Case {
      const char16_t* name;
      OdGeVector3d dir;
    };
    for (Case c : {Case{u"SIDE", {1, 0, 0}}, Case{u"BACK", {0, 2, 0}}, Case{u"UP", {0, 0, -1}}}) {
      auto rec = odNew<OdDbViewportTableRecord>();
      rec->setName(c.name);
      rec->setViewDirection(c.dir);
      rec->setCenterPoint({10, 5});
      rec->setHeight(20);
      rec->setWidth(40);
      table->add(rec);
    }
  }));
  std::map<std::string, GX_Named_View*> views;
  for (GX_Object* o = drawing().named_view_list().get_head(); o; o = o->next()) {
    auto* v = static_cast<GX_Named_View*>(o);
    views[v->name().to_cp936()] = v;
  }
  ASSERT_TRUE(views.count("SIDE") && views.count("BACK") && views.count("UP"));
  auto expect_vec = [](const Zy_Vec& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-12);
    EXPECT_NEAR(v.y, y, 1e-12);
    EXPECT_NEAR(v.z, z, 1e-12);
  };
  expect_vec(views["SIDE"]->z_direction(), 1, 0, 0);
  expect_vec(views["SIDE"]->x_direction(), 0, 1, 0);
  expect_vec(views["SIDE"]->y_direction(), 0, 0, 1);
  expect_vec(views["BACK"]->x_direction(), -1, 0, 0);
  expect_vec(views["BACK"]->y_direction(), 0, 0, 1);
  expect_vec(views["UP"]->x_direction(), -1, 0, 0);
  expect_vec(views["UP"]->z_direction(), 0, 0, -1);
  EXPECT_NEAR(views["SIDE"]->lt().x, -10, 1e-12);
  EXPECT_NEAR(views["SIDE"]->lt().y, 15, 1e-12);
  EXPECT_NEAR(views["SIDE"]->rb().x, 30, 1e-12);
  EXPECT_NEAR(views["SIDE"]->rb().y, -5, 1e-12);
}

TEST_F(Kit_Import, ObjectIdCounterFromTheHeader) {
  struct Case {
    double userr1;
    int32_t counter;
  };
  for (Case c : {Case{1234.9, 1234}, Case{-2.7, -2}, Case{1e300, 0}}) {
    op.create_drawing("ids");
    gx_set_active_operation(&op);
    ASSERT_TRUE(convert([&](OdDbDatabase& db) { db.setUSERR1(c.userr1); })) << c.userr1;
    EXPECT_EQ(drawing().max_system_id(), c.counter) << c.userr1;
  }
  // Entities get ids from 1 even when the counter was negative.
  op.create_drawing("ids");
  gx_set_active_operation(&op);
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    db.setUSERR1(-2.7);
    auto t = odNew<OdDbText>();
    t->setTextString(u"x");
    add(db, t);
  }));
  ASSERT_EQ(model().count(), 1);
  EXPECT_EQ(static_cast<GX_Drawable*>(model().get_head())->system_id(), 1u);
}

TEST_F(Kit_Import, RemoteTextExpandsDatesButNeverWhoOpenedIt) {
  setenv("USERNAME", "secret-user", 1);
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    auto r = odNew<OdDbRText>();
    r->setContents(
        u"Drawn by $(getenv,USERNAME) on $(edtime,$(getvar,DATE),DD-MO-YYYY) $(getenv,PATH)"
        u" (x)");
    r->setFlags(1);
    add(db, r);
  }));
  auto texts = all<GX_Text>(model(), gx_id::id_text);
  ASSERT_EQ(texts.size(), 1u);
  const std::string s(texts[0]->string().view());
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const std::string date = std::to_string(tm.tm_mday) + "-" + std::to_string(tm.tm_mon + 1) +
                           "-" + std::to_string(tm.tm_year + 1900);
  EXPECT_EQ(s, "Drawn by  on " + date + "  (x)");
  EXPECT_EQ(texts[0]->text_style().ali_flag(), 0x20);
}

TEST_F(Kit_Import, TextMirrorsAndAttributeDefinitionsOutsideBlocks) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    // Seen from below: a backwards text reads forwards, a plain one backwards.
    for (bool backwards : {true, false}) {
      auto t = odNew<OdDbText>();
      t->setTextString(backwards ? u"B" : u"P");
      t->mirrorInX(backwards);
      t->setNormal({0, 0, -1});
      add(db, t);
    }
    auto d = odNew<OdDbAttributeDefinition>();
    d->setTag(u"ROOM");
    d->setTextString(u"");
    add(db, d);
    // Characters the code page lacks arrive as escapes, however many there are.
    auto big = odNew<OdDbText>();
    big->setTextString(OdString(5000, u'\u2205'));
    add(db, big);
  }));
  auto texts = all<GX_Text>(model(), gx_id::id_text);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_FALSE(texts[0]->text_style().font_style() & GX_Text_Style::style_backward);
  EXPECT_TRUE(texts[1]->text_style().font_style() & GX_Text_Style::style_backward);
  EXPECT_EQ(std::string(texts[2]->string().view()), "ROOM");  // the tag shows outside blocks
  const std::string esc(texts[3]->string().view());
  ASSERT_EQ(esc.size(), 5000u * 7);
  EXPECT_EQ(esc.substr(0, 7), "\\U+2205");
}

TEST_F(Kit_Import, ArraysStayOneObjectAndHugeGridsAreRefused) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    auto blocks = odOpen<OdDbBlockTable>(db.getBlockTableId());
    auto b = odNew<OdDbBlockTableRecord>();
    b->setName(u"CELL");
    blocks->add(b);
    for (int n : {3, 100000}) {
      auto m = odNew<OdDbMInsertBlock>();
      m->setBlockTableRecord(blocks->getAt(u"CELL"));
      m->setRows(n);
      m->setColumns(n);
      m->setRowSpacing(1);
      m->setColumnSpacing(1);
      add(db, m);
    }
  }));
  auto arrays = all<GX_Minsert>(model(), gx_id::id_minsert);
  ASSERT_EQ(arrays.size(), 1u);
  EXPECT_EQ(arrays[0]->cell_count(), 9u);
}

TEST_F(Kit_Import, DimensionStylesOfAnExistingNameAreUpdated) {
  auto build = [](OdDbDatabase& db) {
    auto rec = odOpen<OdDbDimStyleTableRecord>(db.getDimStyleStandardId());
    rec->setDimasz(7.5);
    rec->vars().set(OdDimVar::DIMCLRD, int32_t(1));
    rec->vars().set(OdDimVar::DIMALTZ, int32_t(12));
  };
  ASSERT_TRUE(convert(build));
  const int32_t styles = drawing().dim_style_list().count();
  ASSERT_TRUE(convert(build));
  EXPECT_EQ(drawing().dim_style_list().count(), styles);
  GX_Dim_Style* standard = nullptr;
  for (GX_Object* o = drawing().dim_style_list().get_head(); o; o = o->next())
    if (static_cast<GX_Dim_Style*>(o)->char_name() == "Standard")
      standard = static_cast<GX_Dim_Style*>(o);
  ASSERT_TRUE(standard);
  EXPECT_DOUBLE_EQ(standard->real_val(gx_dim::DIMASZ), 7.5);
  EXPECT_EQ(standard->color(gx_dim::DIMCLRD), 0x0000FF);
  EXPECT_TRUE(standard->bool_val(gx_dim::DIMALTZ));
}

}  // namespace
