/*
 * Builds small drawings in the kernel's own model, exports them with the fixture's convert(), and
 * reads the resulting kit database back through its tables and entities. The first tests cover the
 * header, text styles, line types and layers; the block tests cover naming, nesting and the order
 * of writing; the last one covers export of a selection. Objects must be in the drawing before
 * convert() runs, and the skipped list shows what the export left out.
 */
#include <cmath>
#include <ctime>
#include <memory>

#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_resbuf.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_text.h"
#include "tests/export/export_test_util.h"

namespace {

using Export_Driver = Export_Test;

// An id that opens no table record gives an empty name, so a missing link fails the comparison
// instead of dereferencing null.
OdString record_name(const OdDbObjectId& id) {
  auto r = odOpen<OdDbSymbolTableRecord>(id);
  return r ? r->getName() : OdString();
}

TEST_F(Export_Driver, HeaderTakesTheDrawingsExtentsAndDates) {
  auto* line = new GX_Line(Zy_Pt(-5, 2), Zy_Pt(40, 7));
  line->build_draw();
  add(line);
  // The creation date is stored as text holding a Julian day; the quarter shows that the time of
  // day survives as well.
  drawing().drawing_info().prop_list().add("*TDCREATE", "", "2451545.25", 0, "", "", "");
  // Taken before the export, so the update time must not be earlier. The 1e-4 of a day, about 8.6
  // seconds, absorbs rounding.
  const double before = OdDbDatabase::julianFromUnix(double(std::time(nullptr))) - 1e-4;
  OdDbDatabasePtr db = convert();
  EXPECT_EQ(db->getEXTMIN(), (OdGePoint3d{-5, 2, 0}));
  EXPECT_EQ(db->getEXTMAX(), (OdGePoint3d{40, 7, 0}));
  EXPECT_DOUBLE_EQ(db->getTDCREATE(), 2451545.25);
  // The same value is expected in both variables, with no shift for a time zone.
  EXPECT_DOUBLE_EQ(db->getSysVar(u"TDUCREATE")->getDouble(), 2451545.25);
  EXPECT_GE(db->getTDUPDATE(), before);
  EXPECT_TRUE(db->isAppRegistered(u"KADREL"));
  EXPECT_TRUE(db->getTILEMODE());
}

// The switch for line weights in views goes back out as LWDISPLAY, either way.
TEST_F(Export_Driver, HeaderKeepsWhetherViewsShowLineWeights) {
  for (bool shown : {true, false}) {
    // Both settings are exported in turn, since one alone could pass merely by matching the
    // database's default.
    op.system_setting().set_bool_val(gx_setting::flag_draw_line_widths, shown ? 1 : 0);
    OdDbDatabasePtr db = convert();
    OdResBufPtr lw = db->getSysVar(u"LWDISPLAY");
    ASSERT_TRUE(lw);
    EXPECT_EQ(lw->getInt32(), shown ? 1 : 0);
  }
}

TEST_F(Export_Driver, TextStylesLineTypesAndLayers) {
  // Shape fonts as the cache hands them out, whether or not their files are here.
  struct Font : GX_Font_Library {
    explicit Font(const char* file) {
      name() = file;
      file_name(file);
    }
    int font_type() const override { return font_shx; }
    GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
    GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
    GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  };
  // Owns the fonts, while the styles hold plain pointers to them, so it must outlive convert().
  // Storing unique_ptrs keeps each font at its address when the vector grows.
  std::vector<std::unique_ptr<Font>> fonts;
  auto style = [&](const char* name, const char* font) {
    // The values are read back below: 3.0 as the text size, 0.8 as the x scale, and the flag 0x80
    // as backwards text.
    auto* s = new GX_Text_Style(name, nullptr, nullptr, 3.0, 0.8, 0.1, 0.0, 0x80, 0);
    fonts.push_back(std::make_unique<Font>(font));
    s->font_lib(fonts.back().get());
    drawing().text_style_list().add_tail(s);
  };
  style("A", "simplex.shx");
  style("A", "romans.shx");  // a second "A": only the first is written
  // A style on this shape font is left out of the style table, as the check for "Shapes" shows.
  style("Shapes", "ltypeshp.shx");
  style("Standard", "romans.shx");

  struct Lt {
    const char* name;
    const char* desc;
    const char* data;
    const char* comments;
  };
  // The expected comment is the description without a leading line type name, in any letter case:
  // "Hidden line" for HIDDEN becomes "line". "Center" is nothing but the name, so it stays whole.
  const Lt lts[] = {{"DASHED", "Dashed __ __ __", "A,.5,-.25", "__ __ __"},
                    {"HIDDEN", "Hidden line", "A,.25,-.125", "line"},
                    {"CENTER", "Center", "A,1.25,-.25,.25,-.25", "Center"},
                    {"ONE", "", "A,3", ""}};
  for (const Lt& l : lts) {
    auto* lt = new GX_Line_Type();
    lt->name(l.name);
    lt->desc(l.desc);
    lt->init_data(l.data);
    drawing().line_type_list().add_tail(lt);
  }
  GX_Layer* zero = add_layer("0", 0);
  zero->freeze(true);
  GX_Layer* red = add_layer("Red", 0x0000FF);
  red->lock(true);
  red->width(30);
  // The head of the list is DASHED, the first one added, and the layer must refer to it by that
  // name after the export.
  red->line_type(static_cast<GX_Line_Type*>(drawing().line_type_list().get_head()));
  add_layer("Off", 0x123456)->visibility(false);

  OdDbDatabasePtr db = convert();
  auto styles = odOpen<OdDbTextStyleTable>(db->getTextStyleTableId());
  auto a = odOpen<OdDbTextStyleTableRecord>(styles->getAt(u"A"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->fileName(), u"simplex.shx");
  EXPECT_DOUBLE_EQ(a->xScale(), 0.8);
  EXPECT_TRUE(a->isBackwards());
  // Calls the style export directly. The .pfb font is replaced by txt.shx, and the flag 0x40 comes
  // out as upside-down text.
  const OdDbObjectId title = zydwg::export_text_style(db.get(), u"Title", 1, 0, 0, u"", u"",
                                                      u"simplex.pfb", 0x40);
  EXPECT_EQ(odOpen<OdDbTextStyleTableRecord>(title)->fileName(), u"txt.shx");
  EXPECT_TRUE(odOpen<OdDbTextStyleTableRecord>(title)->isUpsideDown());
  EXPECT_FALSE(styles->has(u"Shapes"));
  auto standard = odOpen<OdDbTextStyleTableRecord>(db->getTextStyleStandardId());
  // The drawing's own "Standard" must fill the record the database already has, so it is looked up
  // by its fixed id and not by name.
  EXPECT_EQ(standard->fileName(), u"romans.shx");
  EXPECT_DOUBLE_EQ(standard->textSize(), 3.0);

  auto ltypes = odOpen<OdDbLinetypeTable>(db->getLinetypeTableId());
  for (const Lt& l : lts) {
    auto rec = odOpen<OdDbLinetypeTableRecord>(ltypes->getAt(odWide(l.name)));
    ASSERT_TRUE(rec) << l.name;
    EXPECT_EQ(odUtf8(rec->comments()), l.comments) << l.name;
  }
  auto one = odOpen<OdDbLinetypeTableRecord>(ltypes->getAt(u"ONE"));
  // "A,3" has a single element, yet the record gets two dashes of 5 and a pattern length of 10.
  // CENTER, with four elements, keeps its count.
  EXPECT_EQ(one->numDashes(), 2);
  EXPECT_EQ((std::array<double, 3>{one->dashLengthAt(0), one->dashLengthAt(1), one->patternLength()}),
            (std::array<double, 3>{5, 5, 10}));
  EXPECT_EQ(odOpen<OdDbLinetypeTableRecord>(ltypes->getAt(u"CENTER"))->numDashes(), 4);

  auto layers = odOpen<OdDbLayerTable>(db->getLayerTableId());
  auto l0 = odOpen<OdDbLayerTableRecord>(db->getLayerZeroId());
  EXPECT_TRUE(l0->isFrozen());
  EXPECT_EQ(l0->colorIndex(), 7);  // colour 0 leaves layer 0's own
  auto r = odOpen<OdDbLayerTableRecord>(layers->getAt(u"Red"));
  EXPECT_EQ(r->colorIndex(), 1);
  EXPECT_TRUE(r->isLocked());
  EXPECT_EQ(r->lineWeight(), OdDb::kLnWt030);
  EXPECT_EQ(record_name(r->linetypeObjectId()), u"DASHED");
  auto off = odOpen<OdDbLayerTableRecord>(layers->getAt(u"Off"));
  EXPECT_TRUE(off->isOff());
  // 0x123456 is in no palette slot, so this layer carries a true colour where "Red" got index 1.
  EXPECT_TRUE(off->color().isByColor());
  // Leaving out the second "A" and the shape style does not count as skipping, so nothing may be
  // listed.
  EXPECT_TRUE(skipped.empty());
}

TEST_F(Export_Driver, WithoutTextStylesOnlyStandardGetsTheBigFont) {
  OdDbDatabasePtr db = convert();
  auto standard = odOpen<OdDbTextStyleTableRecord>(db->getTextStyleStandardId());
  EXPECT_EQ(standard->bigFontFileName(), u"GBCBIG.SHX");
}

// Adds helpers that define blocks and place references to them, either in the drawing itself or
// inside another block's list. The order of these calls is the order of definition and of the
// entities, which the tests rely on.
class Export_Blocks : public Export_Test {
 protected:
  GX_Block* block(const char* name) {
    auto* b = new GX_Block(Zy_Pt(1, 1), GX_String(name), GX_String(""));
    drawing().block_list().add_tail(b);
    return b;
  }
  // Without a target list the reference goes into the drawing and shows up in model(); with one it
  // becomes part of that block.
  GX_Insert* insert_of(GX_Block* b, GX_Object_List* into = nullptr) {
    auto* ins = new GX_Insert(Zy_Pt(2, 3), 0.25, 0.0, 2.0, 0.0);
    ins->block(b);
    if (into)
      into->add_tail(ins);
    else
      add(ins);
    return ins;
  }
  // Gives an empty name for an entity that is no block reference, so the comparison fails without
  // a null access.
  static OdString block_of(const OdDbEntityPtr& e) {
    auto ref = odCast<OdDbBlockReference>(e);
    return ref ? ref->blockName() : OdString();
  }
};

TEST_F(Export_Blocks, AnonymousBlocksAreRenumberedAndNamedByTheirReferences) {
  GX_Block* outer = block("Outer");
  GX_Block* x7 = block("*x7");
  GX_Block* d3 = block("*D3");
  GX_Block* inner = block("Inner");  // defined after the block that uses it
  x7->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  // An attribute text owned by the block itself comes out as an attribute definition; the one
  // given to the reference further down becomes an attribute value.
  auto room = std::make_unique<GX_Text>(Zy_Pt(0, 1), GX_String("default"));
  room->set_tag("ROOM");
  room->visibility(false);
  room->general().color_by_layer(true);
  outer->att_list().push_back(std::move(room));
  inner->object_list().add_tail(new GX_Circle(Zy_Pt(0, 0), 1));
  // Outer is defined first but refers to Inner, so the export has to write Inner earlier than its
  // place in the list.
  insert_of(inner, &outer->object_list());
  d3->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  // These three calls fix the order in model(): e[0] is the *x7 reference, e[1] the *D3 one and
  // e[2] Outer.
  insert_of(x7);
  insert_of(d3);
  GX_Insert* o = insert_of(outer);
  auto att = std::make_unique<GX_Text>(Zy_Pt(0, 0), GX_String("v"));
  att->set_tag("TAG");
  att->general().color(0xFFFFFF);
  o->attribute_list().push_back(std::move(att));

  OdDbDatabasePtr db = convert();
  auto table = odOpen<OdDbBlockTable>(db->getBlockTableId());
  EXPECT_TRUE(table->has(u"Outer") && table->has(u"Inner"));
  // Inner went first, then Outer took the turn it had.
  auto ob = odOpen<OdDbBlockTableRecord>(table->getAt(u"Outer"));
  EXPECT_EQ(ob->origin(), (OdGePoint3d{1, 1, 0}));
  OdSmartPtr<OdDbAttributeDefinition> def;
  // Outer also holds the reference to Inner, so the definition is picked out by its type and not
  // by position.
  for (auto it = ob->newIterator(); !it.done(); it.step())
    if (auto d = odCast<OdDbAttributeDefinition>(it.entity())) def = d;
  ASSERT_TRUE(def);
  EXPECT_EQ(def->tag(), u"ROOM");
  EXPECT_EQ(def->textString(), u"default");
  EXPECT_TRUE(def->isInvisible());
  EXPECT_TRUE(def->color().isByLayer());
  std::vector<OdDbEntityPtr> e = model(db.get());
  ASSERT_EQ(e.size(), 3u);
  const OdString x = block_of(e[0]);
  // The number is assigned anew by the export, so just the prefix is checked; the lower-case *x
  // has become *X.
  EXPECT_EQ(x.substr(0, 2), u"*X");
  EXPECT_TRUE(odOpen<OdDbBlockTableRecord>(table->getAt(x))->isAnonymous());
  // The *D3 reference, which no dimension owns, keeps its block as an anonymous one.
  const OdString u = block_of(e[1]);
  EXPECT_EQ(u.substr(0, 2), u"*U");
  // The single line shows that the renamed block kept its content.
  EXPECT_EQ(odOpen<OdDbBlockTableRecord>(table->getAt(u))->entityIds().size(), 1u);
  auto ref = odCast<OdDbBlockReference>(e[2]);
  EXPECT_EQ(ref->blockName(), u"Outer");
  // The insert was made with 0, 2, 0 as its last three values: a scale of zero comes out as 1, the
  // 2 is kept.
  EXPECT_EQ(ref->scaleFactors(), (OdGeScale3d{1, 2, 1}));
  ASSERT_EQ(ref->attributes().size(), 1u);
  EXPECT_EQ(ref->attributes()[0]->tag(), u"TAG");
  EXPECT_EQ(ref->attributes()[0]->colorIndex(), 7);
}

// A chain of blocks, each defined before the block it inserts and far deeper than a thread's
// stack would take one call per block: each block is written after the one it refers to.
TEST_F(Export_Blocks, AChainOfBlocksAsLongAsTheDrawingIsWrittenWhole) {
  constexpr int kDepth = 50000;
  std::vector<GX_Block*> chain;
  for (int i = 0; i < kDepth; ++i) chain.push_back(block(("C" + std::to_string(i)).c_str()));
  // Block i gets a reference to block i + 1, so every block but the last needs one that is defined
  // after it.
  for (int i = 0; i + 1 < kDepth; ++i) insert_of(chain[size_t(i) + 1], &chain[size_t(i)]->object_list());
  chain.back()->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  // One reference in the drawing leads into the chain; the rest are reached through the blocks.
  insert_of(chain.front());

  OdDbDatabasePtr db = convert();
  auto table = odOpen<OdDbBlockTable>(db->getBlockTableId());
  // Each block but the last holds one reference, so 50000 blocks must give 49999 that name their
  // successor. A lost or misdirected link lowers the count.
  size_t resolved = 0;
  for (int i = 0; i + 1 < kDepth; ++i) {
    auto rec = odOpen<OdDbBlockTableRecord>(table->getAt(odWide("C" + std::to_string(i))));
    ASSERT_TRUE(rec) << i;
    for (auto it = rec->newIterator(); !it.done(); it.step())
      if (auto ref = odCast<OdDbBlockReference>(it.entity()))
        resolved += ref->blockName() == odWide("C" + std::to_string(i + 1));
  }
  EXPECT_EQ(resolved, size_t(kDepth - 1));
  EXPECT_EQ(block_of(model(db.get()).at(0)), u"C0");
}

TEST_F(Export_Blocks, ABlockThatHoldsItselfEndsAndManyAnonymousBlocksAllResolve) {
  GX_Block* self = block("Self");
  // The block refers to itself, so no order of writing can put its content first. The export drops
  // this inner reference and lists it as skipped.
  insert_of(self, &self->object_list());
  insert_of(self);
  constexpr int kCount = 600;  // beyond the old fixed tables
  std::vector<GX_Block*> anon;
  for (int i = 0; i < kCount; ++i) {
    // Numbers run down from *X1000 to *X401, against the order of definition, so pairing
    // references with blocks by sorted name would be noticed.
    GX_Block* b = block(("*X" + std::to_string(1000 - i)).c_str());
    // The centre's x equals i and identifies the block, whatever number the export gives it.
    b->object_list().add_tail(new GX_Circle(Zy_Pt(i, 0), 1));
    anon.push_back(b);
  }
  for (GX_Block* b : anon) insert_of(b);
  OdDbDatabasePtr db = convert();
  std::vector<OdDbEntityPtr> e = model(db.get());
  // One reference to Self comes first, then the 600 anonymous ones, hence the offset of one below.
  ASSERT_EQ(e.size(), size_t(kCount) + 1);
  auto self_rec = odOpen<OdDbBlockTableRecord>(odCast<OdDbBlockReference>(e[0])->blockTableRecord());
  // The reference in the drawing still resolves, to a block that exists but is empty.
  EXPECT_TRUE(self_rec->entityIds().empty());
  EXPECT_EQ(skipped.size(), 1u);
  for (int i = 0; i < kCount; ++i) {
    auto rec = odOpen<OdDbBlockTableRecord>(odCast<OdDbBlockReference>(e[size_t(i) + 1])->blockTableRecord());
    ASSERT_TRUE(rec);
    auto c = odCast<OdDbCircle>(rec->newIterator().entity());
    ASSERT_TRUE(c);
    // Reference i must lead to the block drawn for it, not just to some anonymous block.
    EXPECT_EQ(c->center().x, i);
  }
}

TEST_F(Export_Driver, SelectionOnlyWritesTablesButOnlySelectedEntities) {
  add_layer("Kept");
  auto* a = add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(2, 0)));
  // With selection-only export and nothing selected, no entity is written, but the layer table
  // still is.
  OdDbDatabasePtr none = convert(true);
  EXPECT_TRUE(model(none.get()).empty());
  EXPECT_TRUE(odOpen<OdDbLayerTable>(none->getLayerTableId())->has(u"Kept"));
  drawing().selection().add(a);
  std::vector<OdDbEntityPtr> e = model(convert(true).get());
  ASSERT_EQ(e.size(), 1u);
  // The two lines differ in their end point, 1 against 2, so this shows that the selected one was
  // written.
  EXPECT_EQ(odCast<OdDbLine>(e[0])->endPoint().x, 1);
}

}  // namespace
