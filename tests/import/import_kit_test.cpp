// Cases built directly in a kit database (values ezdxf does not write, or hostile ones),
// converted by the import's passes into the test's drawing.

#include <cmath>
#include <ctime>
#include <functional>

#include "exchange/frame/call_frame.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_kernel_globals.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_ole.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_dim_style.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "tests/import/import_test_util.h"

using namespace importtest;

namespace {

// Builds small kit databases in memory, imports them and compares the kernel objects that come
// out. Each test hands convert() a build step; the import passes then write into the drawing of
// `op`, and the test reads the result through drawing(), model() and all<>(), which returns
// objects in list order. The drawing outlives a convert() call, so a second call adds to what the
// first left; tests that loop over cases first create a new drawing and make `op` active again.
// Checks on the kit's own records belong in the `after` step, because the database is local to the
// call.
class Kit_Import : public Import_Test {
 protected:
  // Builds a database with `build`, then converts it whole, and gives it to `after` while it
  // lives; false when an error ended it.
  bool convert(const std::function<void(OdDbDatabase&)>& build,
               const std::function<void(OdDbDatabase&)>& after = {}) {
    // An error that ends the work gives another outcome than Done and so a false return. In that
    // case `note` may still hold the text of an earlier call, since it is assigned only after the
    // import has finished.
    return zydwg::run_export(zydwg::FrameOptions{}, zydwg::ErrorReport::Silent,
                             [&](zydwg::KitCallFrame& f) {
                               OdDbDatabasePtr db = f.services().createDatabase(true, 1);
                               build(*db);
                               zydwg::Import_Context ctx(*db, drawing(), &op, kind);
                               zydwg::import_database(ctx, {});
                               note = ctx.left_out_note();
                               // Runs while the database and the import context both still exist,
                               // so a check can compare a record's database() with the address of
                               // this one.
                               if (after) after(*db);
                             }) == zydwg::Outcome::Done;
  }
  // Appends an entity of any class to model space, after giving it the database's defaults. The
  // caller's pointer still refers to the same entity afterwards, so extended data can be set once
  // the entity is in the database.
  template <class T>
  static void add(OdDbDatabase& db, const OdSmartPtr<T>& e) {
    e->setDatabaseDefaults(&db);
    odOpen<OdDbBlockTableRecord>(db.getModelSpaceId())->appendOdDbEntity(e.get());
  }
  std::string kind;
  std::string note;  // what the last import left out, as the user is told
};

TEST_F(Kit_Import, ViewportsBecomeNamedViewsWithTheirAxesAndCorners) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    auto table = odOpen<OdDbViewportTable>(db.getViewportTableId());
    struct Case {
      const char16_t* name;
      OdGeVector3d dir;
    };
    // One direction along an axis, one that is not of unit length, and one parallel to world Z,
    // where a cross product with world Z would be null.
    for (Case c : {Case{u"SIDE", {1, 0, 0}}, Case{u"BACK", {0, 2, 0}}, Case{u"UP", {0, 0, -1}}}) {
      auto rec = odNew<OdDbViewportTableRecord>();
      rec->setName(c.name);
      rec->setViewDirection(c.dir);
      // With the centre at (10, 5), half the width is 20 and half the height 10, so the window
      // runs from x -10 to 30 and from y -5 to 15. The corner checks at the end expect just these
      // numbers.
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
  // Stops here when a name is missing: operator[] would otherwise insert a null pointer that the
  // checks below dereference.
  ASSERT_TRUE(views.count("SIDE") && views.count("BACK") && views.count("UP"));
  auto expect_vec = [](const Zy_Vec& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-12);
    EXPECT_NEAR(v.y, y, 1e-12);
    EXPECT_NEAR(v.z, z, 1e-12);
  };
  // The view's z axis is the view direction at unit length, and x is world Z cross that direction:
  // (0,0,1) x (1,0,0) = (0,1,0). The y axis completes the right-handed set and points up.
  expect_vec(views["SIDE"]->z_direction(), 1, 0, 0);
  expect_vec(views["SIDE"]->x_direction(), 0, 1, 0);
  expect_vec(views["SIDE"]->y_direction(), 0, 0, 1);
  // World Z cross (0,1,0) gives (-1,0,0). The stored direction had length 2, so an x axis of
  // length 1 also shows that it was normalised.
  expect_vec(views["BACK"]->x_direction(), -1, 0, 0);
  expect_vec(views["BACK"]->y_direction(), 0, 0, 1);
  // World Z gives no x axis for a vertical direction, so world Y takes its place: (0,1,0) x
  // (0,0,-1) = (-1,0,0).
  expect_vec(views["UP"]->x_direction(), -1, 0, 0);
  expect_vec(views["UP"]->z_direction(), 0, 0, -1);
  EXPECT_NEAR(views["SIDE"]->lt().x, -10, 1e-12);
  EXPECT_NEAR(views["SIDE"]->lt().y, 15, 1e-12);
  EXPECT_NEAR(views["SIDE"]->rb().x, 30, 1e-12);
  EXPECT_NEAR(views["SIDE"]->rb().y, -5, 1e-12);
}

TEST_F(Kit_Import, LwdisplaySaysWhetherViewsShowLineWeights) {
  for (int32_t shown : {0, 1}) {
    op.create_drawing("weights");
    gx_set_active_operation(&op);
    // Starts from the opposite of the expected value, so the check passes only if the import
    // itself wrote the setting.
    op.system_setting().set_bool_val(gx_setting::flag_draw_line_widths, !shown);
    ASSERT_TRUE(convert([&](OdDbDatabase& db) {
      // Group code 290 carries a boolean, the type this variable is handed over in.
      const auto v = OdResBuf::newRb(290, shown);
      db.setSysVar(u"LWDISPLAY", v.get());
    }));
    EXPECT_EQ(op.system_setting().get_bool_val(gx_setting::flag_draw_line_widths) != 0,
              shown != 0);
  }
}

TEST_F(Kit_Import, ObjectIdCounterFromTheHeader) {
  struct Case {
    double userr1;
    int32_t counter;
  };
  // The header variable is a real and the counter a 32-bit integer: fractions are cut towards zero
  // (1234.9 gives 1234, -2.7 gives -2), and a value beyond the integer's range gives 0, since
  // converting it directly is undefined in C++.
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
  // Counting on from -2 would give -1, which an unsigned id shows as 4294967295.
  EXPECT_EQ(static_cast<GX_Drawable*>(model().get_head())->system_id(), 1u);
}

TEST_F(Kit_Import, RemoteTextExpandsDatesButNeverWhoOpenedIt) {
  // Gives the variable a known value, so that an expansion would show up in the compared string
  // whatever account runs the test.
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
  // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
  const std::string date = std::to_string(tm.tm_mday) + "-" + std::to_string(tm.tm_mon + 1) + "-" +
                           std::to_string(tm.tm_year + 1900);
  // Each getenv call becomes nothing while the spaces on both sides of it stay, which leaves two
  // spaces after "by" and two before "(x)".
  EXPECT_EQ(s, "Drawn by  on " + date + "  (x)");
  EXPECT_EQ(texts[0]->text_style().ali_flag(), 0x20);
}

// The host's proxy gate turns remote texts off; the other texts beside them still come.
TEST_F(Kit_Import, RemoteTextsOnlyWhileTheProxyGateIsOpen) {
  // The gate is a global that other tests in the process share. The destructor opens it again on
  // every way out, including the early return of a failed ASSERT.
  struct Gate {
    ~Gate() { is_to_read_proxy_entity = true; }
  } restore;
  for (bool open : {false, true}) {
    SCOPED_TRACE(open);
    op.create_drawing("gate");
    gx_set_active_operation(&op);
    is_to_read_proxy_entity = open;
    ASSERT_TRUE(convert([](OdDbDatabase& db) {
      auto r = odNew<OdDbRText>();
      r->setContents(u"remote");
      r->setFlags(1);
      add(db, r);
      auto t = odNew<OdDbText>();
      t->setTextString(u"plain");
      add(db, t);
    }));
    auto texts = all<GX_Text>(model(), gx_id::id_text);
    // Must stop the test on a mismatch, as back() on an empty vector is undefined.
    ASSERT_EQ(texts.size(), open ? 2u : 1u);
    // The plain text was appended last, so it is the last one found whether or not the remote text
    // came before it.
    EXPECT_EQ(std::string(texts.back()->string().view()), "plain");
  }
}

TEST_F(Kit_Import, TextMirrorsAndAttributeDefinitionsOutsideBlocks) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    // A style with a big font and a vertical one: flags of the font, not of the mirror.
    auto styles = odOpen<OdDbTextStyleTable>(db.getTextStyleTableId());
    auto rec = odNew<OdDbTextStyleTableRecord>();
    rec->setName(u"BIG");
    rec->setFileName(u"txt");
    rec->setBigFontFileName(u"gbcbig");
    rec->setIsVertical(true);
    const OdDbObjectId big_font = styles->add(rec);
    // Seen from below: a backwards text reads forwards, a plain one backwards.
    for (bool backwards : {true, false}) {
      auto t = odNew<OdDbText>();
      t->setTextString(backwards ? u"B" : u"P");
      t->mirrorInX(backwards);
      // A normal pointing down mirrors the text once. For "B" this cancels the backwards flag, for
      // "P" it sets it, as the two font_style() checks show.
      t->setNormal({0, 0, -1});
      t->setTextStyle(big_font);
      add(db, t);
    }
    // Its text is empty and only the tag is filled, so the string found later can only have come
    // from the tag.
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
  // Two mirrored texts, the attribute definition and the long text, in the order they were
  // appended; the indexes below rely on it.
  ASSERT_EQ(texts.size(), 4u);
  const int32_t font_bits = 2 | GX_Text_Style::style_vertical;  // a big font, vertical
  // Compared as a whole value: the mirror may change the backward bit alone and must leave the big
  // font and vertical bits as the style set them.
  EXPECT_EQ(texts[0]->text_style().font_style(), font_bits);
  EXPECT_EQ(texts[1]->text_style().font_style(), font_bits | GX_Text_Style::style_backward);
  EXPECT_EQ(std::string(texts[2]->string().view()), "ROOM");  // the tag shows outside blocks
  const std::string esc(texts[3]->string().view());
  // One character becomes seven bytes, a backslash, "U+" and four hex digits, so 5000 characters
  // need 35000 bytes. A fixed-size buffer would cut the text short.
  ASSERT_EQ(esc.size(), 5000u * 7);
  EXPECT_EQ(esc.substr(0, 7), "\\U+2205");
}

TEST_F(Kit_Import, ArcAlignedTextKeepsItsArcAndAlignment) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    auto a = odNew<OdDbArcAlignedText>();
    a->setTextString(u"ARC");
    a->setCenter({5, 5, 0});
    a->setRadius(10);
    a->setStartAngle(0.5);
    a->setEndAngle(2.0);
    a->setTextSize(1.5);
    a->setAlignment(4);  // centred
    // The position and direction codes come out as flags: position 2 as outside() false, direction
    // 2 as rotate180() true.
    a->setTextPosition(2);
    a->setTextDirection(2);
    a->setReversedCharOrder(true);
    add(db, a);
  }));
  auto texts = all<GX_Arc_Text>(model(), gx_id::id_arc_text);
  ASSERT_EQ(texts.size(), 1u);
  GX_Arc_Text& t = *texts[0];
  EXPECT_EQ(t.str(), "ARC");
  EXPECT_DOUBLE_EQ(t.radius(), 10);
  EXPECT_DOUBLE_EQ(t.start_angle(), 0.5);
  EXPECT_DOUBLE_EQ(t.end_angle(), 2.0);
  EXPECT_DOUBLE_EQ(t.height(), 1.5);
  // The whole attribute value is compared, so a further bit set beside the centring would fail
  // too.
  EXPECT_EQ(t.att(), uint32_t(GX_Arc_Text::att_centre));
  EXPECT_FALSE(t.outside());
  EXPECT_TRUE(t.rotate180());
  EXPECT_TRUE(t.reverse());
}

TEST_F(Kit_Import, PaperSpaceGoesToTheFirstLayout) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    auto l = odNew<OdDbLine>();
    l->setEndPoint({5, 5, 0});
    l->setDatabaseDefaults(&db);
    // Appended by hand because add() puts entities into model space.
    odOpen<OdDbBlockTableRecord>(db.getPaperSpaceId())->appendOdDbEntity(l.get());
  }));
  EXPECT_TRUE(model().is_empty());
  ASSERT_GE(drawing().layout_list().count(), 1);
  auto* layout = static_cast<GX_Layout*>(drawing().layout_list().get_head());
  EXPECT_EQ(all<GX_Object>(layout->object_list(), gx_id::id_line).size(), 1u);
}

// A large file's records must not stand beside the drawing's entities at the end of the
// import: the model space's go as they are converted; blocks and paper keep theirs, and a
// group still finds the entities its members became.
TEST_F(Kit_Import, ModelSpaceRecordsGoAsTheyAreConverted) {
  // These pointers live outside the build step, so the records can still be examined after the
  // import has let go of them. Each counts as one reference.
  std::vector<OdSmartPtr<OdDbLine>> model_lines;
  OdSmartPtr<OdDbLine> block_line, paper_line;
  auto line = [](OdDbDatabase& db, double x) {
    auto l = odNew<OdDbLine>();
    l->setStartPoint({x, 0, 0});
    l->setEndPoint({x, 5, 0});
    l->setDatabaseDefaults(&db);
    return l;
  };
  ASSERT_TRUE(convert(
      [&](OdDbDatabase& db) {
        auto blk = odNew<OdDbBlockTableRecord>();
        blk->setName(u"B");
        odOpen<OdDbBlockTable>(db.getBlockTableId())->add(blk);
        block_line = line(db, -1);
        blk->appendOdDbEntity(block_line.get());
        paper_line = line(db, -2);
        odOpen<OdDbBlockTableRecord>(db.getPaperSpaceId())->appendOdDbEntity(paper_line.get());
        auto model = odOpen<OdDbBlockTableRecord>(db.getModelSpaceId());
        auto group = odNew<OdDbGroup>();
        odOpen<OdDbDictionary>(db.getGroupDictionaryId())->setAt(u"PAIR", group);
        for (double x : {1.0, 2.0, 3.0}) {
          model_lines.push_back(line(db, x));
          model->appendOdDbEntity(model_lines.back().get());
          // The id is taken after the append, since a record gets it from the database it joins.
          // The lines at x = 1 and 2 become the group's members; the one at x = 3 stays on its
          // own.
          if (x < 3) group->append(model_lines.back()->objectId());
        }
      },
      [&](OdDbDatabase& db) {
        for (const auto& l : model_lines) {
          // The single reference left is the one in model_lines. The loop takes each pointer by
          // reference because a copy would raise the count to 2.
          EXPECT_EQ(l->numRefs(), 1) << "the database still holds a converted record";
          EXPECT_EQ(l->database(), nullptr);
        }
        EXPECT_EQ(block_line->database(), &db);
        EXPECT_EQ(paper_line->database(), &db);
      }));
  // Only the line at x = 3 stands directly in the model list; the two members are inside the group
  // object.
  EXPECT_EQ(all<GX_Object>(model(), gx_id::id_line).size(), 1u);
  auto groups = all<GX_Group>(model(), gx_id::id_group);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->name(), "PAIR");
  auto* layout = static_cast<GX_Layout*>(drawing().layout_list().get_head());
  EXPECT_EQ(all<GX_Object>(layout->object_list(), gx_id::id_line).size(), 1u);
}

TEST_F(Kit_Import, OleFramesKeepTheirDocumentBytes) {
  const std::vector<uint8_t> doc = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 1, 2, 3};
  ASSERT_TRUE(convert([&doc](OdDbDatabase& db) {
    auto f = odNew<OdDbOle2Frame>();
    std::vector<uint8_t> item = {9, 9, 9, 9};  // the item header before the document
    item.insert(item.end(), doc.begin(), doc.end());
    f->setData(item);
    // The corners are upper left (2, 8) and lower right (12, 3), which gives the width of 10 and
    // height of 5 checked below.
    f->setPosition({2, 8, 0}, {12, 3, 0});
    add(db, f);
  }));
  auto frames = all<GX_Ole>(model(), gx_id::id_ole);
  ASSERT_EQ(frames.size(), 1u);
  // The item is 15 bytes long and the document 11, so this length shows the header was dropped. It
  // also keeps std::equal from reading past the frame's data.
  ASSERT_EQ(frames[0]->get_len(), int(doc.size()));
  EXPECT_TRUE(std::equal(doc.begin(), doc.end(), frames[0]->get_data()));
  EXPECT_NEAR(frames[0]->upleft().x, 2, 1e-12);
  EXPECT_NEAR(frames[0]->upleft().y, 8, 1e-12);
  EXPECT_NEAR(frames[0]->width(), 10, 1e-12);
  EXPECT_NEAR(frames[0]->height(), 5, 1e-12);
}

TEST_F(Kit_Import, WeightedSplinesKeepTheirShape) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    // A quarter of the unit circle, exactly: the middle point weighs cos 45 degrees.
    auto s = odNew<OdDbSpline>();
    // Degree 2 with three control points takes 3 + 2 + 1 = 6 knots. With the weights, the curve's
    // middle is (0.7071, 0.7071), at distance 1 from the origin; if they were ignored it would be
    // (0.75, 0.75), at distance 1.06, and the check on the vertices would fail.
    s->setNurbsData(2, true, false, false, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 0, 1, 1, 1},
                    {1, std::sqrt(0.5), 1});
    add(db, s);
  }));
  auto polys = all<GX_Polyline>(model(), gx_id::id_polyline);
  ASSERT_EQ(polys.size(), 1u);
  ASSERT_GT(polys[0]->count(), 4u);
  for (uint32_t i = 0; i < polys[0]->count(); ++i) {
    const Zy_Pt& p = polys[0]->pline_pos()[i].pos;
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9) << i;
  }
}

// Arrays hold no cells of their own, so the cap is on the drawing's arrays together: the
// 4095 x 4095 array fits beside the first, the 91 x 91 one after it does not.
TEST_F(Kit_Import, ArraysStayOneObjectAndHugeGridsAreRefused) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    auto blocks = odOpen<OdDbBlockTable>(db.getBlockTableId());
    auto b = odNew<OdDbBlockTableRecord>();
    b->setName(u"CELL");
    blocks->add(b);
    // Cells are n x n against a cap of 16,777,216. The first array takes 9; 100000 squared is
    // 10,000,000,000, past the cap and past 32 bits as well. 4095 squared is 16,769,025, bringing
    // the total to 16,769,034 and leaving 8,182, while 91 squared needs 8,281. The refused array
    // must not count towards the total, or the third would not fit.
    for (int n : {3, 100000, 4095, 91}) {
      auto m = odNew<OdDbMInsertBlock>();
      m->setBlockTableRecord(blocks->getAt(u"CELL"));
      m->setRows(n);
      m->setColumns(n);
      m->setRowSpacing(1);
      m->setColumnSpacing(10);
      m->setRotation(3.14159265358979323846 / 2);
      add(db, m);
    }
  }));
  auto arrays = all<GX_Minsert>(model(), gx_id::id_minsert);
  ASSERT_EQ(arrays.size(), 2u);
  ASSERT_EQ(arrays[0]->cell_count(), 9u);
  EXPECT_EQ(arrays[1]->cell_count(), 4095u * 4095u);
  // The grid turns with the array: the second column stands 10 up, not 10 right.
  EXPECT_NEAR(arrays[0]->cell_point(1).x, 0, 1e-9);
  // Cells are numbered along a row first, so cell 1 is one column on: the offset (10, 0), turned
  // by 90 degrees, becomes (0, 10).
  EXPECT_NEAR(arrays[0]->cell_point(1).y, 10, 1e-9);
  EXPECT_EQ(note, "Left out, as block arrays past 16,777,216 cells (one array alone or the "
                  "drawing's arrays together): 2.");
}

TEST_F(Kit_Import, DimensionStylesOfAnExistingNameAreUpdated) {
  // Run twice against the same drawing: the first import brings the style in, the second meets it
  // under its own name.
  auto build = [](OdDbDatabase& db) {
    auto rec = odOpen<OdDbDimStyleTableRecord>(db.getDimStyleStandardId());
    rec->setDimasz(7.5);
    rec->vars().set(OdDimVar::DIMCLRD, int32_t(1));
    rec->vars().set(OdDimVar::DIMALTZ, int32_t(12));
    rec->vars().set(OdDimVar::DIMCLRE, int32_t(256));  // by layer: no palette entry
  };
  ASSERT_TRUE(convert(build));
  // Taken after the first import, so the count already includes whatever styles that import added.
  const int32_t styles = drawing().dim_style_list().count();
  ASSERT_TRUE(convert(build));
  EXPECT_EQ(drawing().dim_style_list().count(), styles);
  GX_Dim_Style* standard = nullptr;
  for (GX_Object* o = drawing().dim_style_list().get_head(); o; o = o->next())
    if (static_cast<GX_Dim_Style*>(o)->char_name() == "Standard")
      standard = static_cast<GX_Dim_Style*>(o);
  ASSERT_TRUE(standard);
  EXPECT_DOUBLE_EQ(standard->real_val(gx_dim::DIMASZ), 7.5);
  // Colour index 1 is red, and the kernel's colour value holds red in its lowest byte.
  EXPECT_EQ(standard->color(gx_dim::DIMCLRD), 0x0000FF);
  // The variable is a number in the database and a flag here; 12 shows that values other than 1
  // also count as set.
  EXPECT_TRUE(standard->bool_val(gx_dim::DIMALTZ));
  // The by-layer value has no colour to translate, so the style keeps the colour a newly made one
  // starts with.
  EXPECT_EQ(standard->color(gx_dim::DIMCLRE), GX_Dim_Style().color(gx_dim::DIMCLRE));
}

TEST_F(Kit_Import, TextStylesTakeTheirFontFilesAndFlags) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    auto table = odOpen<OdDbTextStyleTable>(db.getTextStyleTableId());
    auto add_style = [&](const char16_t* name, const char16_t* face, const char16_t* file,
                         const char16_t* big, bool bold, bool backwards) {
      auto rec = odNew<OdDbTextStyleTableRecord>();
      rec->setName(name);
      rec->setFont(face, bold, false, 134, 0);
      rec->setFileName(file);
      rec->setBigFontFileName(big);
      rec->setIsBackwards(backwards);
      table->add(rec);
    };
    add_style(u"CN", u"SimSun", u"SIMSUN.TTF", u"", true, false);
    // The shape fonts are named without an extension; the libraries found for them below carry
    // ".shx".
    add_style(u"R1", u"", u"romans", u"", false, true);
    add_style(u"R2", u"", u"txt", u"gbcbig", false, false);
  }));
  auto style = [this](const char* n) {
    return static_cast<GX_Text_Style*>(drawing().find_text_style(n));
  };
  // The lookups are used without further tests below, so a missing style has to end the test here.
  ASSERT_TRUE(style("CN") && style("R1") && style("R2"));
  EXPECT_EQ(style("CN")->font_style(), 5);     // TrueType, bold
  EXPECT_EQ(style("R1")->font_style(), 0x80);  // shape font, backwards
  EXPECT_EQ(style("R2")->font_style(), 2);     // with a big font
  ASSERT_TRUE(style("R1")->font_lib());
  EXPECT_STREQ(style("R1")->font_lib()->file_name(), "romans.shx");
  ASSERT_TRUE(style("R2")->big_font_lib());
  EXPECT_STREQ(style("R2")->big_font_lib()->file_name(), "gbcbig.shx");
  // The library of the face's own file is named after the face; a fallback keeps its name.
  if (GX_Font_Library* lib = style("CN")->font_lib()) {
    // Which file is found depends on the fonts of the machine, so both outcomes are accepted, and
    // so is having no library at all.
    if (std::string(lib->file_name()).find("simsun.ttc") != std::string::npos) {
      EXPECT_EQ(lib->name().to_cp936(), "simsun");
    } else {
      EXPECT_NE(lib->name().to_cp936(), "simsun");
    }
  }
}

}  // namespace

namespace {

// Chains a list of (group code, value) items.
template <class... Items>
OdResBufPtr chain(Items... items) {
  // `head` keeps the first item for the caller while `tail` moves along. The fold over the comma
  // operator links the items from left to right, so they keep their written order, which matters
  // because a 1001 item opens the section of the items after it. With no items the result is null.
  OdResBufPtr head, tail;
  auto link = [&](OdResBufPtr rb) {
    if (tail) tail = tail->setNext(rb);
    else head = tail = rb;
  };
  (link(OdResBuf::newRb(items.first, items.second)), ...);
  return head;
}

TEST_F(Kit_Import, ExtendedDataTakesOnlyTheApplicationsOwnTextJoined) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) {
    // Both application names are registered before any extended data refers to them.
    db.registerApp(u"ACAD");
    db.registerApp(u"KADREL");
    // A dimension override's text of another application comes first, and the long text
    // arrives in two pieces.
    auto l = odNew<OdDbLine>();
    l->setEndPoint({1, 0, 0});
    add(db, l);
    // Code 1001 names an application, 1000 holds a string and 1071 an integer. Only what follows
    // the KADREL name counts: the two strings are joined and 42 becomes the entity's system id.
    l->setXData(chain(std::pair{1001, OdString(u"ACAD")}, std::pair{1000, OdString(u"DSTYLE")},
                      std::pair{1001, OdString(u"KADREL")},
                      std::pair{1000, OdString(u"first piece, ")},
                      std::pair{1000, OdString(u"second piece")}, std::pair{1071, int32_t(42)})
                    .get());
    // Only another application's data: no text.
    auto other = odNew<OdDbLine>();
    other->setEndPoint({2, 0, 0});
    add(db, other);
    other->setXData(
        chain(std::pair{1001, OdString(u"ACAD")}, std::pair{1000, OdString(u"DSTYLE")}).get());
  }));
  ASSERT_EQ(model().count(), 2);
  auto* first = static_cast<GX_Drawable*>(model().get_head());
  ASSERT_TRUE(first->xdata().buffer());
  // The string is built from the buffer and its size, so the check does not depend on a
  // terminating null.
  EXPECT_EQ(std::string(first->xdata().buffer(), size_t(first->xdata().size())),
            "first piece, second piece");
  EXPECT_EQ(first->system_id(), 42u);
  auto* second = static_cast<GX_Drawable*>(first->next());
  EXPECT_EQ(second->xdata().size(), 0);
}

// Ids a file asks for are kept when free, low or high; one taken twice gets the next number,
// and none is left at the counter's top.
TEST_F(Kit_Import, SystemIdsAskedForAreKeptOnceLowOrHigh) {
  constexpr int32_t kTop = 2147483647;
  const int32_t asked[] = {5, 5, 1 << 24, 1 << 24, (1 << 24) - 1, 4000, kTop, kTop};
  // Traced in order: 5 is free, the second 5 moves to 6, and 1 << 24 is likewise kept once and
  // then raised by one. The value just below it and 4000 are free, so they stay although larger
  // ids were given out before. The top value is kept once; nothing follows it, so the last line
  // gets 0.
  const uint32_t got[] = {5, 6, 1u << 24, (1u << 24) + 1, (1u << 24) - 1, 4000, uint32_t(kTop), 0};
  ASSERT_TRUE(convert([&](OdDbDatabase& db) {
    db.registerApp(u"KADREL");
    for (int32_t id : asked) {
      auto l = odNew<OdDbLine>();
      l->setEndPoint({1, 0, 0});
      add(db, l);
      l->setXData(chain(std::pair{1001, OdString(u"KADREL")}, std::pair{1071, id}).get());
    }
  }));
  // Also keeps the index into `got` within its bounds in the loop below.
  ASSERT_EQ(model().count(), int(std::size(asked)));
  int i = 0;
  for (GX_Object* o = model().get_head(); o; o = o->next(), ++i)
    EXPECT_EQ(static_cast<GX_Drawable*>(o)->system_id(), got[i]) << i;
  EXPECT_EQ(drawing().max_system_id(), kTop);
}

TEST_F(Kit_Import, CreationDateIsKeptWhereTheSaveReadsIt) {
  ASSERT_TRUE(convert([](OdDbDatabase& db) { db.setTDCREATE(2451545.25); }));
  // The property list holds the date as text, under the name the save looks up.
  const char* v = drawing().drawing_info().prop_list().get_val("*TDCREATE");
  ASSERT_TRUE(v);
  // The fraction is a quarter of a day and has to survive the trip through text: printed with six
  // significant digits, the value would come back as 2451550.
  EXPECT_DOUBLE_EQ(std::strtod(v, nullptr), 2451545.25);
}

}  // namespace
