/*
 * Checks drawable entities and their general display attributes: defaults, property codes, layer
 * lookup, copying, moving and the extension block written to and read from a byte stream. The
 * drawing database is replaced by Fake_Link: plain structs are passed to the kernel as GX_Drawing
 * and GX_Layer pointers, and the link casts them back when the kernel asks about them. Tests that
 * need a current drawing or settings fill a GX_Basic_Context and make it current with a Scope,
 * which must be in place before the entity is constructed, because new objects read their defaults
 * then. Save tests write one entity into bytes and read those into another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawing_link.h"
#include "kernel/core/gx_fill.h"
#include "kernel/core/gx_url.h"
#include "platform/ui_service.h"
#include "tests/kernel-core/core_test_util.h"

namespace {

// Stand-ins for the drawing-database classes: a drawing is a list of named layers with flags.
struct Fake_Layer {
  // May be empty; find_layer skips such a layer, so an empty search name matches nothing.
  std::string name;
  uint16_t id = 0;
  // Separate switches; a frozen layer is reported as not visible even while visible is true.
  bool visible = true, locked = false, frozen = false;
};
struct Fake_Drawing {
  // Borrowed pointers to layers on the test's stack. Order matters, since both lookups return the
  // first match.
  std::vector<Fake_Layer*> layers;
  // Null means there is no current layer, and the link passes that null on.
  Fake_Layer* current = nullptr;
  int32_t version = 475;
};
// Only the address is carried through the kernel's type. This works as long as every question
// about the drawing goes through the link, which casts the address back to Fake_Drawing.
GX_Drawing* as_drawing(Fake_Drawing& d) { return reinterpret_cast<GX_Drawing*>(&d); }
GX_Layer* as_layer(Fake_Layer& l) { return reinterpret_cast<GX_Layer*>(&l); }
const Fake_Layer& fake(const GX_Layer& l) { return reinterpret_cast<const Fake_Layer&>(l); }
Fake_Drawing& fake(GX_Drawing& d) { return reinterpret_cast<Fake_Drawing&>(d); }

// Answers the kernel's questions about drawings and layers from the fake structs. Creating one
// installs it and destroying it restores the link before it, so it has to outlive the entities
// whose layers it describes and must be released in reverse order of creation.
class Fake_Link : public GX_Drawing_Link {
 public:
  Fake_Link() { previous_ = install(this); }
  ~Fake_Link() override { install(previous_); }
  GX_Layer* current_layer(GX_Drawing& d) override {
    return fake(d).current ? as_layer(*fake(d).current) : nullptr;
  }
  // Compares with GX_String's equality and returns null when no layer has the name.
  GX_Layer* find_layer(GX_Drawing& d, const GX_String& name) override {
    for (Fake_Layer* l : fake(d).layers)
      if (!l->name.empty() && GX_String(l->name.c_str()) == name) return as_layer(*l);
    return nullptr;
  }
  // Layers keep id 0 unless a test sets one, so among several such layers id 0 finds the first.
  GX_Layer* find_layer(GX_Drawing& d, uint16_t id) override {
    for (Fake_Layer* l : fake(d).layers)
      if (l->id == id) return as_layer(*l);
    return nullptr;
  }
  // There are no line types here, which is why the round trip below leaves out the code that needs
  // a table of them.
  GX_Line_Type* find_line_type(GX_Drawing&, const char*) override { return nullptr; }
  const char* layer_name(const GX_Layer& l) override { return fake(l).name.c_str(); }
  // Visibility as the kernel sees it combines two switches: shown and not frozen.
  bool layer_visible(const GX_Layer& l) override { return fake(l).visible && !fake(l).frozen; }
  bool layer_locked(const GX_Layer& l) override { return fake(l).locked; }
  bool layer_frozen(const GX_Layer& l) override { return fake(l).frozen; }
  const char* line_type_name(const GX_Line_Type&) override { return nullptr; }
  const char* line_type_desc(const GX_Line_Type&) override { return nullptr; }
  int32_t read_version(const GX_Drawing& d) override {
    return reinterpret_cast<const Fake_Drawing&>(d).version;
  }

 private:
  GX_Drawing_Link* previous_;
};

// With no context current, the built-in defaults apply.
TEST(GX_Drawable, DefaultsWithoutAnOperation) {
  Test_Entity e;
  EXPECT_EQ(e.general().color(), 0xFFFFFF);
  EXPECT_EQ(e.general().fill_color(), -1);
  EXPECT_DOUBLE_EQ(e.general().width(), 0.3);
  EXPECT_EQ(e.general().flag(), 1);
  EXPECT_EQ(e.sel_flag(), 1);
  // An entity without a layer reports this placeholder text and not null, so callers can show or
  // compare it directly.
  EXPECT_EQ(e.get_string(gx_prop::prop_layer_name, 0), std::string("~No layer"));
  EXPECT_EQ(e.get_int(gx_prop::prop_fill_alpha, 0), 100);
  // Without a fill, the fill colour code falls back to the entity's own colour and the alpha code
  // reads as 100.
  EXPECT_EQ(e.get_int(gx_prop::prop_fill_colour, 0), e.general().color());
  // The default normal must give a transform that changes nothing. An exact identity passes at
  // once; one with rounding errors passes if it keeps a sample point within 1e-9.
  EXPECT_TRUE(e.build_tran_by_normal().is_identity() ||
              same_point(Zy_Pt(3, 4, 5) * e.build_tran_by_normal(), Zy_Pt(3, 4, 5), 1e-9));
  EXPECT_EQ(e.screen_rect().left, -1);
}

// Goes through the kernel's own code table, so a readable and writable real, integer or string
// code added there is tested without touching this loop.
TEST(GX_Drawable, EveryPropertyCodeRoundTrips) {
  Fake_Link link;
  Fake_Drawing d;
  Fake_Layer walls{"walls"};
  d.layers = {&walls};
  Test_Entity e;
  e.drawing(as_drawing(d));
  e.rect().set_rect(Zy_Pt(0, 10, 0), Zy_Pt(4, 2, 0));
  // The fill must exist before the loop, since the fill codes ignore writes without one and would
  // not read back.
  e.create_fill(0x00FF00, 50);
  int n = 0;
  const gx_prop::Code_Info* codes = gx_prop::drawable_codes(n);
  for (int i = 0; i < n; ++i) {
    const gx_prop::Code_Info& c = codes[i];
    SCOPED_TRACE(c.code);
    if (!c.writable || !c.readable) continue;
    switch (c.kind) {
      case gx_prop::real:
        // 1.75 is exact in binary, so it survives storage even in a narrower floating-point type.
        e.set_real(c.code, 1.75, 0);
        EXPECT_DOUBLE_EQ(e.get_real(c.code, 0), 1.75);
        break;
      case gx_prop::integer:
        // 77 lies within the limits of the guarded codes, below 512 for the display width and
        // below 256 for the fill alpha, so none of them refuses it.
        e.set_int(c.code, 77, 0);
        EXPECT_EQ(e.get_int(c.code, 0), 77);
        break;
      case gx_prop::string: {
        if (c.code == -304) continue;  // needs a line-type table
        // Code -310 looks the layer up by name, so it keeps only a name that exists in the
        // drawing; the other codes take free text.
        const char* v = c.code == -310 ? "walls" : "text";
        e.set_string(c.code, v, 0);
        EXPECT_STREQ(e.get_string(c.code, 0), v);
        break;
      }
      case gx_prop::point:
        break;
    }
  }
  // Read-only derived values.
  EXPECT_EQ(e.get_point(gx_prop::prop_centre, 0), Zy_Pt(2, 6, 0));
  // The rectangle is held as left top (0,10) and right bottom (4,2), so these two corners are
  // mixed from both: (0,2) and (4,10). The centre is (4 / 2, (10 + 2) / 2) = (2,6).
  EXPECT_EQ(e.get_point(gx_prop::prop_left_bottom, 0), Zy_Pt(0, 2, 0));
  EXPECT_EQ(e.get_point(gx_prop::prop_right_top, 0), Zy_Pt(4, 10, 0));
  EXPECT_DOUBLE_EQ(e.get_real(gx_prop::prop_rect_width, 0), 4.0);
  // Height is top minus bottom, 10 - 2 = 8, since y points up.
  EXPECT_DOUBLE_EQ(e.get_real(gx_prop::prop_rect_height, 0), 8.0);
}

TEST(GX_Drawable, GuardedIntegerCodes) {
  Test_Entity e;
  struct Case {
    // Display widths from 1 to 511 are accepted; 512 is refused and leaves the value as it was.
    int32_t code, value, expect;
  } width_cases[] = {{-212, 512, 0}, {-212, 0, 0}, {-212, 511, 511}, {-212, 1, 1}};
  for (const Case& c : width_cases) {
    // Reset before each case, so a refused write reads as 0 and not as the width of the row
    // before.
    e.general().display_width(0);
    e.set_int(c.code, c.value, 0);
    EXPECT_EQ(e.get_int(c.code, 0), c.expect) << c.value;
  }
  e.general().color_by_layer(true);
  e.general().color_by_block(true);
  e.set_int(gx_prop::prop_colour, 0x123456, 0);
  // Setting a colour directly ends colour by layer, or the new colour would not show, but it
  // leaves the by-block switch alone.
  EXPECT_FALSE(e.general().color_by_layer());
  EXPECT_TRUE(e.general().color_by_block());
  e.set_int(gx_prop::prop_colour_by_layer, 1, 0);
  EXPECT_TRUE(e.general().color_by_layer());
  // Fill codes do nothing without a fill; alpha above 255 is ignored.
  e.set_int(gx_prop::prop_fill_alpha, 10, 0);
  // The write of 10 above had no fill to go to, so the reading stays at 100.
  EXPECT_EQ(e.get_int(gx_prop::prop_fill_alpha, 0), 100);
  e.create_fill(0xFF, 128);
  EXPECT_EQ(e.get_int(gx_prop::prop_fill_alpha, 0), 128);
  // 300 is out of range and is dropped, not clipped to 255: the reading stays at 128.
  e.set_int(gx_prop::prop_fill_alpha, 300, 0);
  EXPECT_EQ(e.get_int(gx_prop::prop_fill_alpha, 0), 128);
  e.set_int(gx_prop::prop_fill_alpha, 64, 0);
  EXPECT_EQ(e.get_int(gx_prop::prop_fill_alpha, 0), 64);
  EXPECT_EQ(e.get_int(gx_prop::prop_fill_colour, 0), 0xFF);
  e.kill_fill();
  EXPECT_EQ(e.fill(), nullptr);
}

// Both drawings hold a layer called doors, and comparing addresses shows which one was chosen. The
// entity must search its own drawing and not the one active in the context.
TEST(GX_Drawable, LayerByNameUsesTheEntitysOwnDrawing) {
  Fake_Link link;
  Fake_Drawing mine, active;
  Fake_Layer here{"doors"}, there{"doors"}, unnamed{""};
  // The unnamed layer comes first, so a lookup that let empty names match would pick it.
  mine.layers = {&unnamed, &here};
  active.layers = {&there};
  GX_Basic_Context ctx;
  ctx.drawing(as_drawing(active));
  gx_context::Scope scope(&ctx);
  Test_Entity e;
  e.general().layer(nullptr);
  e.set_string(gx_prop::prop_layer_name, "doors", 0);
  EXPECT_EQ(e.general().layer(), nullptr);  // not in any drawing yet: nothing to look in
  e.drawing(as_drawing(mine));
  e.set_string(gx_prop::prop_layer_name, "doors", 0);
  EXPECT_EQ(e.general().layer(), as_layer(here));
  // A failed lookup keeps the current layer and does not reset it to null.
  e.set_string(gx_prop::prop_layer_name, "", 0);  // a layer without a name never matches
  EXPECT_EQ(e.general().layer(), as_layer(here));
  e.set_string(gx_prop::prop_layer_name, "DOORS", 0);  // exact comparison
  EXPECT_EQ(e.general().layer(), as_layer(here));
}

// A new entity takes the current layer and the new-object colour from the active drawing and
// settings, and starts with colour by layer on.
TEST(GX_General, DefaultsFromTheActiveDrawingAndVisibility) {
  Fake_Link link;
  Fake_Drawing d;
  Fake_Layer zero{"0"};
  d.current = &zero;
  GX_Basic_Context ctx;
  ctx.drawing(as_drawing(d));
  ctx.settings().set_long_val(gx_setting::long_new_colour, 0x00FF00);
  gx_context::Scope scope(&ctx);
  Test_Entity e;
  EXPECT_EQ(e.general().layer(), as_layer(zero));
  EXPECT_TRUE(e.general().color_by_layer());
  EXPECT_EQ(e.general().color(), 0x00FF00);

  // The entity's own bits are 1 for visible, 2 for locked and 4 for frozen. The effective state
  // joins them with the layer's: locked or frozen on either side is enough, while visible needs
  // both sides and no freezing. With 4 | 1 the entity's own frozen bit therefore hides it on a
  // visible layer.
  struct Case {
    uint8_t flag;
    bool layer_visible, layer_locked, layer_frozen;
    bool visible, locked, frozen;
  } cases[] = {
      {1, true, false, true, false, false, true},   // frozen layer hides and freezes
      {1, false, false, false, false, false, false},  // hidden layer hides
      {0, true, false, false, false, false, false},   // own visible bit off
      {2 | 1, true, false, false, true, true, false},  // own lock bit
      {1, true, true, false, true, true, false},    // locked layer
      {4 | 1, true, false, false, false, false, true},  // own frozen bit
  };
  for (const Case& c : cases) {
    // Changing the layer in place is enough, because the entity points to it and asks the link
    // anew at each call.
    zero.visible = c.layer_visible;
    zero.locked = c.layer_locked;
    zero.frozen = c.layer_frozen;
    e.general().flag(c.flag);
    SCOPED_TRACE(int(c.flag));
    EXPECT_EQ(e.general().visibility(), c.visible);
    EXPECT_EQ(e.general().lock(), c.locked);
    EXPECT_EQ(e.general().freeze(), c.frozen);
  }
}

// The plot switch is bit 0x08 and the disable switch 0x10, and each must leave the other bits
// alone: 0x0F without plot is 0x07, and 0x08 with disable is 0x18.
TEST(GX_General, FlagBits) {
  GX_General g;
  g.flag(0x0F);
  g.plot(false);
  EXPECT_EQ(g.flag(), 0x07);
  g.flag(0);
  g.plot(true);
  EXPECT_EQ(g.flag(), 0x08);
  EXPECT_TRUE(g.disable(true));
  EXPECT_EQ(g.flag(), 0x18);
  EXPECT_TRUE(g.is_disable());
}

TEST(GX_General, UrlIsOwnedAndCopiedDeeply) {
  Test_Entity e;
  // Creates the URL record on the first call and returns the same one afterwards, so the pointer
  // stays usable between calls.
  GX_URL* url = e.general().get_enable_url();
  EXPECT_EQ(e.general().get_enable_url(), url);
  url->current_address("http://a");
  GX_General copy(e.general());
  ASSERT_NE(copy.url(), nullptr);
  EXPECT_NE(copy.url(), url);
  EXPECT_STREQ(copy.url()->current_address().ascii(), "http://a");
  // Null clears the address. The copy keeps its text because it has a URL record of its own.
  url->current_address(nullptr);
  EXPECT_STREQ(copy.url()->current_address().ascii(), "http://a");
  EXPECT_TRUE(url->current_address().empty());
}

TEST(GX_General, RarelySetValuesKeepTheirDefaultsAndTravelWithCopies) {
  GX_Basic_Context ctx;
  ctx.settings().set_long_val(gx_setting::long_new_fill_colour, 0x123456);
  ctx.settings().set_real_val(gx_setting::real_new_thickness, 2.5);
  ctx.settings().set_real_val(gx_setting::real_new_line_scale, 4.0);
  // Zero is a real setting here and must not be taken for "not set", which would bring back the
  // built-in 0.3.
  ctx.settings().set_real_val(gx_setting::real_new_width, 0.0);
  {
    // The settings count only while this scope is open: g takes its defaults from them, and plain,
    // made after it closes, gets the built-in ones.
    gx_context::Scope scope(&ctx);
    GX_General g;
    EXPECT_EQ(g.fill_color(), 0x123456);
    EXPECT_EQ(g.thickness(), 2.5);
    EXPECT_EQ(g.line_scale(), 4.0);
    EXPECT_EQ(g.width(), 0.0);
  }
  GX_General plain;
  EXPECT_EQ(plain.fill_color(), -1);
  EXPECT_EQ(plain.thickness(), 0.0);
  EXPECT_EQ(plain.line_scale(), 1.0);
  EXPECT_EQ(plain.width(), 0.3);
  EXPECT_EQ(plain.max_linetype_dashed_length(), -1.0);
  EXPECT_EQ(plain.url(), nullptr);

  Test_Entity src, dst;
  src.general().fill_color(0x00AA00);
  // Negative zero equals 0.0 in a comparison, so code that drops values equal to the default would
  // lose its sign. The signbit checks catch that.
  src.general().thickness(-0.0);
  src.general().max_linetype_dashed_length(4.0);
  src.general().width(1.5);
  EXPECT_TRUE(std::signbit(src.general().thickness()));
  GX_General copied(src.general());
  GX_General assigned;
  assigned = src.general();
  // The copy constructor and the assignment operator are separate paths, so both results get the
  // same checks.
  for (const GX_General* g : {&copied, &assigned}) {
    EXPECT_EQ(g->fill_color(), 0x00AA00);
    EXPECT_TRUE(std::signbit(g->thickness()));
    EXPECT_EQ(g->max_linetype_dashed_length(), 4.0);
    EXPECT_EQ(g->width(), 1.5);
  }
  // copy_to takes the colours and widths, not the dash length.
  dst.general().max_linetype_dashed_length(7.0);
  // copy_to takes the pointer by reference, so it needs a named variable and not the address of
  // dst itself.
  GX_Object* target = &dst;
  ASSERT_TRUE(src.general().copy_to(target));
  EXPECT_EQ(dst.general().fill_color(), 0x00AA00);
  EXPECT_EQ(dst.general().width(), 1.5);
  EXPECT_EQ(dst.general().max_linetype_dashed_length(), 7.0);
  // Back to the defaults.
  src.general().fill_color(-1);
  src.general().thickness(0.0);
  GX_Object* back = &dst;
  ASSERT_TRUE(src.general().copy_to(back));
  // Copying defaults must overwrite what the target got from the first copy, including the sign of
  // its zero thickness. Skipping values that are at their default would leave 0x00AA00 behind.
  EXPECT_EQ(dst.general().fill_color(), -1);
  EXPECT_FALSE(std::signbit(dst.general().thickness()));
}

// The entity's rarer fields share one block with its display attributes' rarer values:
// copying or assigning display attributes must neither carry nor drop the entity's own data.
TEST(GX_General, AssigningDisplayAttributesKeepsTheEntitysOwnData) {
  Test_Entity e, holder;
  e.user_id(7);
  e.string() = "mine";
  e.owner(&holder);
  GX_General other;
  other.line_scale(3.0);
  other.color_by_block(true);
  // Assigns into attributes that live inside an entity. The scale and the by-block switch arrive,
  // while user id, string and owner must stay although they share storage with them.
  e.general() = other;
  EXPECT_EQ(e.general().line_scale(), 3.0);
  EXPECT_TRUE(e.general().color_by_block());
  EXPECT_EQ(e.user_id(), 7u);
  EXPECT_STREQ(e.string().ascii(), "mine");
  EXPECT_EQ(e.owner(), &holder);
  // Assigning plain defaults is the harder case: the scale falls back to 1.0, but the shared block
  // can't simply be dropped, since the user id and owner still live in it.
  e.general() = GX_General();
  EXPECT_EQ(e.general().line_scale(), 1.0);
  EXPECT_EQ(e.user_id(), 7u);
  EXPECT_EQ(e.owner(), &holder);

  // A copy of the attributes takes their values only.
  GX_General copy(e.general());
  // Checks the other direction: the attributes came from an entity with user id 7 and an owner,
  // and neither may reach this one.
  Test_Entity fresh;
  fresh.general() = copy;
  EXPECT_EQ(fresh.user_id(), 0u);
  EXPECT_EQ(fresh.owner(), nullptr);
}

// Line scales are kept as numbers into a table of the scales met; every value must come back
// bit for bit, through copies and assignments, also once the table is full.
TEST(GX_General, LineScalesComeBackExactly) {
  // Covers a repeated value (2.5), the default (1.0), a negative zero, a tiny number and one with
  // no exact binary form (0.1).
  const double values[] = {2.5, -0.0, 1e-300, 0.1, 1.0, 2.5};
  // The second round repeats the checks after 70000 further scales have gone through the table, so
  // the same values must also come back when it has no room left.
  for (int round = 0; round < 2; ++round) {
    std::vector<GX_General> kept(std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) kept[i].line_scale(values[i]);
    for (size_t i = 0; i < std::size(values); ++i) {
      GX_General copied(kept[i]);
      GX_General assigned;
      assigned = kept[i];
      for (const GX_General* g : {&kept[i], &copied, &assigned}) {
        EXPECT_EQ(g->line_scale(), values[i]);
        // The equality test above can't tell -0.0 from 0.0, so the sign is compared separately.
        EXPECT_EQ(std::signbit(g->line_scale()), std::signbit(values[i]));
      }
    }
    // Fill the table: later scales are still kept exactly.
    GX_General g;
    for (int k = 0; k < 70000; ++k) g.line_scale(1000.0 + k * 0.001);
    // The last step of the loop has k = 69999, about 1069.999. Both sides use the same expression,
    // so exact equality is a fair demand.
    EXPECT_EQ(g.line_scale(), 1000.0 + 69999 * 0.001);
  }
  GX_General nan;
  // NaN is not equal even to itself, so a table searched by plain comparison would never find it
  // again. It must still be stored and returned.
  nan.line_scale(std::nan(""));
  EXPECT_TRUE(std::isnan(nan.line_scale()));
}

// Copying attributes into another object needs an existing drawable as target. Colour goes over,
// while the target keeps its own flag byte and gets no URL.
TEST(GX_General, CopyToChecksTheTarget) {
  Test_Entity src, dst;
  src.general().color(0x112233);
  src.general().flag(0x05);
  src.general().get_enable_url();
  dst.general().flag(0x01);
  GX_Object* target = &dst;
  EXPECT_TRUE(src.general().copy_to(target));
  EXPECT_EQ(dst.general().color(), 0x112233);
  EXPECT_EQ(dst.general().flag(), 0x01);  // the flag byte and URL stay the target's
  EXPECT_EQ(dst.general().url(), nullptr);
  Test_Attribute not_drawable;
  GX_Object* attr = &not_drawable;
  // A target that is not drawable has no display attributes to fill, so the call reports false.
  EXPECT_FALSE(src.general().copy_to(attr));
  GX_Object* none = nullptr;
  // Null is refused here, unlike the entity's own copy_to, which creates a new object for a null
  // target.
  EXPECT_FALSE(src.general().copy_to(none));
}

TEST(GX_Drawable, CopyToCopiesTheCallerDataDeeply) {
  Test_Entity src;
  src.user_id(7);
  src.string() = "tag";
  src.real_val(2.5);
  // Three bytes go in without their terminator, yet the copy below compares as a C string, so the
  // buffer must keep a zero behind its data.
  src.xdata().buffer("abc", 3);
  src.prop_list().add("k", "t", "v", 1, nullptr, nullptr, nullptr);
  src.create_fill(0xFF, 10);
  src.system_id(99);
  // Null asks copy_to for a new entity, which the unique_ptr then owns and deletes.
  GX_Object* copy = nullptr;
  ASSERT_TRUE(src.copy_to(copy));
  std::unique_ptr<GX_Object> owned(copy);
  auto* c = static_cast<Test_Entity*>(copy);
  EXPECT_EQ(c->user_id(), 7u);
  EXPECT_STREQ(c->string().ascii(), "tag");
  // Both buffers exist until the end of the test, so equal addresses would mean that two entities
  // share one.
  EXPECT_NE(c->xdata().buffer(), src.xdata().buffer());
  EXPECT_STREQ(c->xdata().buffer(), "abc");
  // Property names are found without regard to case: added as k, read as K.
  EXPECT_STREQ(c->prop_list().get_val("K"), "v");
  ASSERT_NE(c->fill(), nullptr);
  EXPECT_NE(c->fill(), src.fill());
  EXPECT_EQ(c->fill()->alpha(), 10);
  EXPECT_EQ(c->system_id(), 0u);  // ids belong to the drawing
  EXPECT_EQ(c->owner_list(), nullptr);
}

// A plain source holds none of the rarer fields: copying it still clears the target's string,
// number and properties, and leaves its extension bytes and fill as a copy always did.
TEST(GX_Drawable, CopyFromAPlainEntityClearsTheTargetsCallerData) {
  Test_Entity plain, target;
  target.string() = "old";
  target.real_val(3.0);
  target.prop_list().add("k", "t", "v", 1, nullptr, nullptr, nullptr);
  target.xdata().buffer("xy", 2);
  target.create_fill(0x12, 5);
  GX_Object* t = &target;
  ASSERT_TRUE(plain.copy_to(t));
  EXPECT_TRUE(target.string().empty());
  EXPECT_EQ(target.real_val(), 0.0);
  EXPECT_TRUE(target.prop_list().is_empty());
  // Unlike the string, number and properties, the bytes and the fill stay, because the source has
  // none to replace them.
  EXPECT_STREQ(target.xdata().buffer(), "xy");
  ASSERT_NE(target.fill(), nullptr);

  // Reads of the rarer fields on a plain entity see their defaults.
  const Test_Entity& c = plain;
  // Reads go through a const reference, so they use the const accessors and can't change the
  // entity.
  EXPECT_TRUE(c.string().empty());
  EXPECT_EQ(c.xdata().size(), 0u);
  EXPECT_TRUE(c.prop_list().is_empty());
  EXPECT_TRUE(c.block_tran().is_identity());
  EXPECT_FALSE(c.tran_used());
  EXPECT_EQ(c.mark_list().count(), 0);
  EXPECT_EQ(c.normal().z, 1.0);
  EXPECT_EQ(c.uAxis().x, 1.0);
  EXPECT_EQ(c.vAxis().y, 1.0);
  EXPECT_EQ(c.fill(), nullptr);
  plain.normal(Zy_Uvec(0.0, 1.0, 0.0));
  EXPECT_EQ(plain.normal().y, 1.0);
  // A fresh entity must still see z = 1. If setting the normal above had written into a common
  // default object, this one would see the changed direction.
  EXPECT_EQ(Test_Entity().normal().z, 1.0);  // the defaults are not shared storage
}

TEST(GX_Drawable, TranslateMovesRectangleAndOnlyInModeOneTheNode) {
  // Stands in for a real display node and only counts how often it is asked to move.
  struct Counting_Node : GX_Draw_Node {
    void translate(const Zy_Tran&) override { ++moves; }
    int moves = 0;
  };
  Test_Entity e;
  auto node = std::make_unique<Counting_Node>();
  // Kept because the unique_ptr is handed over to the entity on the next line; the pointer stays
  // good while the entity holds the node.
  Counting_Node* n = node.get();
  e.draw_node(std::move(node));
  e.rect().set_rect(Zy_Pt(0, 1, 0), Zy_Pt(1, 0, 0));
  Zy_Tran t = translate_transf(Zy_Vec(10, 0, 0));
  // Mode 0 moves the rectangle and leaves the display node where it is.
  e.translate(t, 0);
  EXPECT_EQ(n->moves, 0);
  EXPECT_DOUBLE_EQ(e.rect().lt().x, 10.0);
  e.translate(t, 1);
  EXPECT_EQ(n->moves, 1);
  // The rectangle moved in both modes: 0 + 10 + 10 = 20.
  EXPECT_DOUBLE_EQ(e.rect().lt().x, 20.0);
}

TEST(GX_Drawable, SaveFlag) {
  Test_Entity e;
  e.user_id(7);
  // Each kind of data present sets a bit: the user id gives 2 and the system id adds 1. String,
  // number and extension bytes then add the remaining 0x1C, making 0x1F.
  EXPECT_EQ(e.build_save_flag(), 2u);
  e.system_id(3);
  EXPECT_EQ(e.build_save_flag(), 3u);
  e.string() = "s";
  e.real_val(1.0);
  e.xdata().buffer("x", 1);
  EXPECT_EQ(e.build_save_flag(), 0x1Fu);
}

// Returns the entity's extension block as raw bytes. EXPECT reports a failed save and still lets
// the function return; ASSERT can't be used in a function that returns a value.
Bytes write_block(Test_Entity& e) {
  Mem_Writer w;
  EXPECT_EQ(e.save_xdata(w.io), gx_result::ok);
  return w.bytes();
}

// Writes an entity with every part of the block filled and reads it into an empty one, so a part
// written and read in a different order would upset those behind it.
TEST(GX_Drawable, ExtensionBlockRoundTrip) {
  Fake_Link link;
  Fake_Drawing d;
  Test_Entity src;
  src.general().get_enable_url()->display_name("site");
  src.general().get_enable_url()->current_address("http://x");
  src.general().flag(0x03);
  src.system_id(12);
  src.user_id(7);
  src.string() = "note";
  src.real_val(4.25);
  // Holds a zero byte in the middle, so the data must be stored by length. The check below uses
  // size() and memcmp for the same reason.
  src.xdata().buffer("\x01\x00\x02", 3);
  src.prop_list().add("weight", "W", "5", 2, "0", "9", "1");
  src.general().fill_color(255);
  src.create_fill(0x0000FF, 90);
  Bytes b = write_block(src);
  // The fill colour of the general attributes has no field of its own in the block: saving puts it
  // into the source's property list as text, and reading turns that entry back into the number
  // 255.
  EXPECT_STREQ(src.prop_list().get_val("*FILL_COLOR"), "255");

  Mem_Reader r(b);
  // Gives the reader a drawing, through which the link can supply the file version.
  r.io.drawing(as_drawing(d));
  Test_Entity dst;
  const GX_Opcode* no_op = nullptr;
  ASSERT_EQ(dst.read_xdata(*reinterpret_cast<const GX_Opcode*>(&no_op), r.io), gx_result::ok);
  EXPECT_STREQ(dst.get_string(gx_prop::prop_url_name, 0), "site");
  EXPECT_STREQ(dst.get_string(gx_prop::prop_url_address, 0), "http://x");
  EXPECT_EQ(dst.general().flag(), 0x03);  // the locked state survives a reload
  EXPECT_EQ(dst.system_id(), 12u);
  EXPECT_EQ(dst.user_id(), 7u);
  EXPECT_STREQ(dst.string().ascii(), "note");
  EXPECT_DOUBLE_EQ(dst.real_val(), 4.25);
  ASSERT_EQ(dst.xdata().size(), 3u);
  EXPECT_EQ(std::memcmp(dst.xdata().buffer(), "\x01\x00\x02", 3), 0);
  EXPECT_STREQ(dst.prop_list().get_val("weight"), "5");
  EXPECT_EQ(dst.general().fill_color(), 255);
  ASSERT_NE(dst.fill(), nullptr);
  EXPECT_EQ(dst.fill()->alpha(), 90);
  EXPECT_EQ(dst.fill()->color(), 0x0000FF);
}

// A property count beyond what the reader accepts must end the read with an error, before the
// target's own list is touched.
TEST(GX_Drawable, DamagedPropertyListStopsTheBlock) {
  Test_Entity src;
  src.prop_list().add("a", "", "1", 0, "", "", "");
  Bytes b = write_block(src);
  // The property count sits after URL byte, flag byte and save flag: offset 6.
  ASSERT_EQ(b[6], 1);
  // The count is stored low byte first: 0x01 + 0x04 * 256 = 1025.
  b[6] = 0x01;
  b[7] = 0x04;  // 1025
  Mem_Reader r(b);
  Test_Entity dst;
  // An entry already in the target shows whether the failed read cleared or extended the list.
  dst.prop_list().add("keep", "", "k", 0, "", "", "");
  zy::UiRecorder ui;
  const GX_Opcode* no_op = nullptr;
  EXPECT_EQ(dst.read_xdata(*reinterpret_cast<const GX_Opcode*>(&no_op), r.io),
            gx_result::corrupt_data);
  // The user is told of the damage once, not once for each of the 1025 claimed entries.
  EXPECT_EQ(ui.count(), 1u);
  EXPECT_EQ(dst.prop_list().size(), 1);  // the list is left as it was
}

}  // namespace

// The contrast rule swaps a colour near the background for its complement exactly once: near
// mid-grey both the colour and its complement lie within reach of the background.
TEST(GX_Drawable, ColourCodeContrastsWithTheBackgroundOnce) {
  // The background comes from the context's settings, so the scope must be open when the colour is
  // set.
  GX_Basic_Context ctx;
  ctx.settings().set_long_val(gx_setting::long_background_colour, 0x7FFFFF);
  gx_context::Scope scope(&ctx);
  Test_Entity e;
  auto node = std::make_unique<GX_Draw_Node>();
  // The entity takes over the node below, so this pointer is what remains for reading the
  // resulting colour.
  GX_Draw_Node* n = node.get();
  e.draw_node(std::move(node));
  e.set_int(gx_prop::prop_colour, 0x7FFFC0, 0);
  // The complement is 0xFFFFFF - 0x7FFFC0 = 0x80003F. A second swap would turn it back into
  // 0x7FFFC0, the colour that was too near the background.
  EXPECT_EQ(n->color(), 0x80003Fu);
}
