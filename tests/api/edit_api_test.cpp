// Drawing edits: layer moves between drawings (blocks and layers moved or copied so neither
// drawing points into the other), block clean-up, breaking lines and vertex lists, hatch
// explode, vertex edits, and the reference name of handcrafted KRX headers.

#include <cstdint>
#include <memory>

#include "api_test_util.h"
#include "kernel/api/gx_edit_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_point.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_void_list.h"

namespace {

// put() asks again for layers a test has already made, and later checks on the first pointer rely
// on the name leading to the same layer.
GX_Layer* layer_of(GX_Drawing& d, const char* name) {
  GX_Layer* l = nullptr;
  api_gx_create_layer(l, name, 1, 0, true, false, false, &d);
  return l;
}

// Sets the layer and builds the picture before filing the entity. It returns the same pointer with
// its own type, so a test can keep it for later checks.
template <class T>
T* put(GX_Drawing& d, T* e, const char* layer) {
  e->general().layer(layer_of(d, layer));
  e->build_draw();
  d.add_object(e);
  return e;
}

// Members go straight into the block's list and not through add_object(), so their drawing is set
// by hand; expect_self_contained() checks that pointer for block members too.
GX_Block* block_in(GX_Drawing& d, const char* name, std::initializer_list<GX_Drawable*> members) {
  auto* b = new GX_Block(Zy_Pt(), GX_String(name), GX_String(""));
  for (GX_Drawable* m : members) {
    m->drawing(&d);
    b->object_list().add_tail(m);
  }
  d.block_list().add_tail(b);
  return b;
}

// The block is attached before put(), because put() builds the picture straight away and a
// reference draws what its block holds.
GX_Insert* ref_to(GX_Drawing& d, GX_Block* b, const char* layer) {
  auto* ins = new GX_Insert(Zy_Pt(), 0, 1, 1, 1);
  ins->block(b);
  return put(d, ins, layer);
}

int count(GX_Object_List& l) { return l.count(); }

// Every object reachable from the drawing's entity list and blocks points into it.
void expect_self_contained(GX_Drawing& d) {
  // Compares pointers, not names: a layer of the same name owned by the other drawing still fails.
  // An entity without a layer, line type or block passes that part. The ASSERT leaves only this
  // lambda, so the walk goes on to the next object.
  auto check = [&](GX_Object* o) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->drawing(), &d);
    if (GX_Layer* l = e->general().layer()) {
      EXPECT_TRUE(d.layer_list().contains(l));
    }
    if (GX_Line_Type* t = e->general().line_type()) {
      EXPECT_TRUE(d.line_type_list().contains(t));
    }
    auto* ins = dynamic_cast<GX_Insert*>(o);
    if (ins && ins->block()) {
      EXPECT_TRUE(d.block_list().contains(ins->block()));
    }
  };
  for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) check(o);
  // Layers carry a line type of their own, which would dangle just as an entity's would if it
  // stayed behind in the source drawing.
  for (GX_Object* o = d.layer_list().get_head(); o; o = o->next())
    if (GX_Line_Type* t = static_cast<GX_Layer*>(o)->line_type()) {
      EXPECT_TRUE(d.line_type_list().contains(t));
    }
  // No recursion is needed for nested references: the nested block must itself be in the block
  // list, so its members get their turn in this same loop.
  for (GX_Object* b = d.block_list().get_head(); b; b = b->next())
    for (GX_Object* o = static_cast<GX_Block*>(b)->object_list().get_head(); o; o = o->next()) check(o);
}

TEST(Edit_Insert_Layer, MovesEntitiesLayerAndBlocksKeepingBothDrawingsWhole) {
  gx_kernel_start();
  GX_Drawing target;
  // Held by pointer so that it can be destroyed midway while the target lives on.
  auto source = std::make_unique<GX_Drawing>();
  GX_Layer* a = layer_of(*source, "A");
  put(*source, new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)), "A");
  GX_Line* stays = put(*source, new GX_Line(Zy_Pt(0, 1, 0), Zy_Pt(1, 1, 0)), "0");

  // Only the moved reference uses "Only" (which nests "Inner"); "Shared" is also used by a
  // reference that stays; "Known" exists in the target.
  GX_Block* inner = block_in(*source, "Inner", {new GX_Line(Zy_Pt(), Zy_Pt(2, 0, 0))});
  auto* nested = new GX_Insert(Zy_Pt(), 0, 1, 1, 1);
  nested->block(inner);
  GX_Block* only = block_in(*source, "Only", {nested});
  GX_Block* shared = block_in(*source, "Shared", {new GX_Circle(Zy_Pt(), 1)});
  GX_Block* known = block_in(*source, "Known", {new GX_Circle(Zy_Pt(), 2)});
  block_in(*source, "Unused", {new GX_Circle(Zy_Pt(), 3)});
  // Differs from the source's "Known" in case and in radius. The moved reference must still bind
  // to this block, so block names are matched without regard to case.
  block_in(target, "known", {new GX_Circle(Zy_Pt(), 4)});
  GX_Insert* r_only = ref_to(*source, only, "A");
  GX_Insert* r_shared = ref_to(*source, shared, "A");
  GX_Insert* r_known = ref_to(*source, known, "A");
  // Keeps "Shared" in use in the source after the move, which is what forces a copy instead of a
  // transfer.
  GX_Insert* r_stays = ref_to(*source, shared, "0");

  // The lower-case name has to find layer "A". On it are one line and three references, four
  // entities; the line and the reference on "0" make up the two that stay.
  ASSERT_TRUE(api_gx_insert_layer(target, *source, "a"));
  // The layer went over as it was; the four entities on it too.
  EXPECT_TRUE(target.layer_list().contains(a));
  EXPECT_EQ(source->find_layer("A"), nullptr);
  EXPECT_EQ(count(target.object_list()), 4);
  EXPECT_EQ(count(source->object_list()), 2);
  EXPECT_TRUE(source->object_list().contains(stays));
  EXPECT_EQ(r_only->general().line_type(), nullptr);
  // Moved whole: "Only" and the "Inner" it nests; copied: "Shared"; bound by name: "Known".
  EXPECT_TRUE(target.block_list().contains(only));
  EXPECT_TRUE(target.block_list().contains(inner));
  EXPECT_EQ(nested->block(), inner);
  // The moved reference is rebound to the copy, while the one left behind keeps the original
  // pointer.
  EXPECT_NE(r_shared->block(), shared);
  EXPECT_EQ(r_shared->block(), target.find_block("Shared"));
  EXPECT_EQ(r_stays->block(), shared);
  EXPECT_EQ(r_known->block(), target.find_block("Known"));
  EXPECT_TRUE(source->block_list().contains(known));
  // The unused block went in the clean-up.
  EXPECT_EQ(source->find_block("Unused"), nullptr);
  expect_self_contained(target);
  expect_self_contained(*source);

  // Destroying the source turns any leftover pointer into a dangling one, and the repeated check
  // would then no longer find it in the target's lists.
  source.reset();  // nothing in the target may point into it
  expect_self_contained(target);
  // Drawing again walks through "Only" into "Inner", so both blocks have to work without the
  // source.
  r_only->build_draw();
}

TEST(Edit_Insert_Layer, SameNamedLayerAndLayerStillUsed) {
  gx_kernel_start();
  GX_Drawing target, source;
  GX_Layer* mine = layer_of(target, "A");
  GX_Layer* theirs = layer_of(source, "A");
  GX_Line* l = put(source, new GX_Line(Zy_Pt(), Zy_Pt(1, 0, 0)), "A");
  ASSERT_TRUE(api_gx_insert_layer(target, source, "A"));
  // The target already has an "A", so the line is switched to that layer and the source keeps its
  // own object.
  EXPECT_EQ(l->general().layer(), mine);
  EXPECT_TRUE(source.layer_list().contains(theirs));

  // "B" is the source's current layer: the target gets a copy.
  GX_Drawing other;
  GX_Layer* b = layer_of(source, "B");
  // A drawing must not lose its current layer, so "B" cannot be handed over even once its entities
  // are gone.
  source.current_layer(b);
  GX_Line* m = put(source, new GX_Line(Zy_Pt(), Zy_Pt(1, 0, 0)), "B");
  ASSERT_TRUE(api_gx_insert_layer(other, source, "B"));
  EXPECT_TRUE(source.layer_list().contains(b));
  EXPECT_NE(m->general().layer(), b);
  EXPECT_TRUE(other.layer_list().contains(m->general().layer()));

  EXPECT_FALSE(api_gx_insert_layer(other, source, "missing"));
  // The layer still exists in the source, but its one line left with the previous call; an empty
  // layer counts as nothing done.
  EXPECT_FALSE(api_gx_insert_layer(other, source, "B"));  // nothing left on it
  EXPECT_FALSE(api_gx_insert_layer(source, source, "0"));
}

TEST(Edit_Simplify, DeletesOnlyBlocksNothingReferences) {
  gx_kernel_start();
  GX_Drawing d;
  GX_Block* inner = block_in(d, "Inner", {new GX_Circle(Zy_Pt(), 1)});
  auto* nested = new GX_Insert(Zy_Pt(), 0, 1, 1, 1);
  nested->block(inner);
  GX_Block* outer = block_in(d, "Outer", {nested});
  ref_to(d, outer, "0");
  // The result tells whether anything was deleted. The reference on "0" holds "Outer", and the one
  // nested in there holds "Inner", so no block goes.
  EXPECT_FALSE(api_gx_simplify_drawing(d));  // "Inner" is used inside "Outer"
  block_in(d, "Lone", {new GX_Circle(Zy_Pt(), 1)});
  EXPECT_TRUE(api_gx_simplify_drawing(d));
  EXPECT_EQ(d.find_block("Lone"), nullptr);
  EXPECT_EQ(count(d.block_list()), 2);
}

class Break_Test : public Api_Test {};

TEST_F(Break_Test, LineSplitsAtThePickAndNotAtItsEnds) {
  GX_Line* l = add(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(10, 0, 0)));
  l->general().color(7);
  // A pick on an end counts as handled, hence true, but it would leave a piece of zero length, so
  // no entity is added.
  EXPECT_TRUE(api_gx_break_geom(l, Zy_Pt(0, 0, 0), 0.1, drawing()));
  EXPECT_EQ(count(drawing().object_list()), 1);
  EXPECT_FALSE(api_gx_break_geom(l, Zy_Pt(5, 3, 0), 0.1, drawing()));  // missed

  // The pick is 0.05 off the line, within the tolerance of 0.1, and the cut lands on the line at
  // (4,0), not at the pick. The original keeps the front part; the remainder is a new entity at
  // the tail with the same colour.
  ASSERT_TRUE(api_gx_break_geom(l, Zy_Pt(4, 0.05, 0), 0.1, drawing()));
  ASSERT_EQ(count(drawing().object_list()), 2);
  auto* rest = static_cast<GX_Line*>(drawing().object_list().get_tail());
  EXPECT_EQ(l->end(), Zy_Pt(4, 0, 0));
  EXPECT_EQ(rest->start(), Zy_Pt(4, 0, 0));
  EXPECT_EQ(rest->end(), Zy_Pt(10, 0, 0));
  EXPECT_EQ(rest->general().color(), 7);

  GX_Circle* c = add(new GX_Circle(Zy_Pt(), 2));
  // True again without a split: the count of 3 is the two line pieces plus the circle itself.
  EXPECT_TRUE(api_gx_break_geom(c, Zy_Pt(2, 0, 0), 0.1, drawing()));
  EXPECT_EQ(count(drawing().object_list()), 3);
  EXPECT_FALSE(api_gx_break_geom(nullptr, Zy_Pt(), 0.1, drawing()));
}

TEST_F(Break_Test, VertexListsSplitOnASegment) {
  const Zy_Pt pts[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}};
  // Runs the same picks over both ways a vertex list stores its points, since the split has to
  // read and shorten either one.
  for (bool list_mode : {false, true}) {
    SCOPED_TRACE(list_mode);
    auto* lines = new GX_Lines();
    if (list_mode)
      lines->init_list(pts, 4);
    else
      lines->init(4, pts);
    add(lines);
    // Taken anew in each pass, because the pieces of the first pass are still in the drawing
    // during the second.
    const int before = count(drawing().object_list());
    // The last vertex answers false where an inner vertex answers true, yet neither adds an
    // entity.
    EXPECT_FALSE(api_gx_break_geom(lines, Zy_Pt(20, 10, 0), 0.1, drawing()));  // last vertex
    EXPECT_TRUE(api_gx_break_geom(lines, Zy_Pt(10, 0, 0), 0.1, drawing()));   // a vertex
    EXPECT_EQ(count(drawing().object_list()), before);

    // The pick lies on the second segment, from (10,0) to (10,10). The new entity takes the front,
    // (0,0), (10,0), (10,4), and the original keeps (10,4), (10,10), (20,10). That is the reverse
    // of a plain line, where the original keeps the front.
    ASSERT_TRUE(api_gx_break_geom(lines, Zy_Pt(10, 4, 0), 0.1, drawing()));
    auto* first = static_cast<GX_Lines*>(drawing().object_list().get_tail());
    ASSERT_EQ(first->count(), 3);
    EXPECT_EQ(first->get_point(0, 0), Zy_Pt(0, 0, 0));
    EXPECT_EQ(first->get_point(1, 0), Zy_Pt(10, 0, 0));
    EXPECT_EQ(first->get_point(2, 0), Zy_Pt(10, 4, 0));
    ASSERT_EQ(lines->count(), 3);
    EXPECT_EQ(lines->start(), Zy_Pt(10, 4, 0));
    EXPECT_EQ(lines->end(), Zy_Pt(20, 10, 0));
  }
}

TEST_F(Break_Test, VertexEditAndHatchExplode) {
  const Zy_Pt pts[] = {{0, 0, 0}, {10, 0, 0}};
  auto* lines = add(new GX_Lines());
  lines->init(2, pts);
  double tol = 0.1;
  // One call does both edits. With no vertex near the pick it inserts one into the segment; the
  // second call picks the vertex just made at x 5 and takes it out again, so the count goes 2, 3,
  // 2.
  EXPECT_TRUE(api_geom_add_or_remove_point(lines, Zy_Pt(5, 0.05, 0), tol));
  EXPECT_EQ(lines->count(), 3);
  EXPECT_TRUE(api_geom_add_or_remove_point(lines, Zy_Pt(5, 0, 0), tol));
  EXPECT_EQ(lines->count(), 2);
  EXPECT_FALSE(api_geom_add_or_remove_point(nullptr, Zy_Pt(), tol));

  auto* h = add(new GX_Hatch());
  const Zy_Pt rendered[] = {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  // Splits the four points into a set of one, (1,1), and a set of three. The single point must
  // become a point entity and the other set a vertex list.
  const int counts[] = {1, 3};
  auto* sets = new Zy_Pt_Sets();
  sets->init(2, counts, rendered);
  h->ptsets_list().add(sets);
  Zy_Void_List created;
  Zy_Tran shift = translate_transf(Zy_Vec(10, 0, 0));
  const int before = count(drawing().object_list());
  // The shift of 10 in x applies to the created entities: (1,1) comes out as (11,1), both for the
  // point and for the last vertex of the list.
  api_explode_hatch(h, 0, &drawing(), created, shift);
  ASSERT_EQ(created.size(), 2);
  auto* p = static_cast<GX_Drawable*>(created.at(0));
  auto* l = static_cast<GX_Lines*>(created.at(1));
  EXPECT_EQ(p->object_id(), gx_id::id_point);
  EXPECT_EQ(p->get_point(-1, 0), Zy_Pt(11, 1, 0));
  EXPECT_EQ(l->count(), 3);
  EXPECT_EQ(l->get_point(2, 0), Zy_Pt(11, 1, 0));
  EXPECT_EQ(count(drawing().object_list()), before + 2);
  EXPECT_TRUE(drawing().object_list().contains(h));
  // A null hatch must leave the list as it was, with the two entities of the call before.
  api_explode_hatch(nullptr, 0, &drawing(), created, shift);
  EXPECT_EQ(created.size(), 2);
}

// A KRX header: token, version, optional preview of w x h pixels, a stored name length and
// the name, then the '{' of the compressed stream.
std::string krx_header(const char* version, uint32_t w, uint32_t h, const std::string& name,
                       bool close = true) {
  // The token takes 12 bytes: 7 for the opening, 4 for the version and 1 for the bracket. Width
  // and height follow at 12 and 16, and the preview starts at 20.
  std::string s = std::string("(KRX VA") + version + ")";
  // Lowest byte first: 150 is written as 96 00 00 00 in hex.
  auto le = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  // Without a preview there is no size, length or name either; the brace comes right after the
  // token.
  if (w == 0 && h == 0 && name.empty()) {
    s += "{";
    return s;
  }
  le(w);
  le(h);
  // Four bytes a pixel, so 150 x 180 makes 108000 bytes. The product is formed in 64 bits because
  // two sizes of 0xFFFFFFFF would wrap in 32. Above a million pixels the header only claims a
  // preview, and no bytes are written for it.
  if (uint64_t(w) * h <= 1000000) s.append(size_t(w) * h * 4, '\x7f');
  le(uint32_t(name.size()));
  s += name;
  if (close) s += "{compressed";
  return s;
}

TEST(Edit_Krx_Reference_Name, HandcraftedHeaders) {
  Temp_Dir dir;
  char name[64];
  std::strcpy(name, "untouched");
  const std::string good = dir.write("good.krx", krx_header("0475", 150, 180, "plan.krx"));
  ASSERT_TRUE(api_gx_get_referance_file_of_KRX(good.c_str(), name, sizeof name));
  EXPECT_STREQ(name, "plan.krx");

  std::string braces = krx_header("0475", 2, 2, "a{b");
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string giant = krx_header("0475", 0xFFFFFFFF, 0xFFFFFFFF, "x");
  // 5000 bytes end well inside the 108000 of the preview, so neither the length nor the name can
  // be reached.
  std::string cut = krx_header("0475", 150, 180, "plan.krx").substr(0, 5000);
  std::string long_len = krx_header("0475", 1, 1, "abc");
  // The offset is 12 for the token, 8 for the sizes and 4 for the one pixel, which hits the low
  // byte of the length. It turns 3 into 80, while only 14 bytes follow: the name and
  // "{compressed".
  long_len[12 + 8 + 4] = '\x50';  // the stored length says 0x50 bytes
  const Case refused[] = {
      {"version 463", krx_header("0463", 150, 180, "plan.krx")},
      {"no preview", krx_header("0475", 0, 0, "")},
      {"zero width", krx_header("0475", 0, 4, "n")},
      {"truncated", cut},
      {"name without its brace", krx_header("0475", 1, 1, "plan", false)},
      {"giant preview", giant},
      {"length past the end", long_len},
      {"not a header", std::string("hello world, not krx at all")},
      {"short", std::string("(KRX VA04")},
  };
  for (const Case& c : refused) {
    const std::string p = dir.write("bad.krx", c.bytes);
    EXPECT_FALSE(api_gx_get_referance_file_of_KRX(p.c_str(), name, sizeof name)) << c.what;
    // The buffer still holds the name of the good file, so this shows that a refused header does
    // not write to it.
    EXPECT_STREQ(name, "plan.krx") << c.what;
  }
  // The stored length decides, braces inside the name included.
  const std::string b = dir.write("braces.krx", braces);
  ASSERT_TRUE(api_gx_get_referance_file_of_KRX(b.c_str(), name, sizeof name));
  EXPECT_STREQ(name, "a{b");
  // The caller's buffer bounds the name.
  char small[4];
  // "plan.krx" needs nine bytes with its terminator; a name that does not fit is refused, not cut
  // short.
  EXPECT_FALSE(api_gx_get_referance_file_of_KRX(good.c_str(), small, sizeof small));
  // The bytes are those of the good file, so the extension alone causes the refusal.
  const std::string other_ext = dir.write("good.txt", krx_header("0475", 150, 180, "plan.krx"));
  EXPECT_FALSE(api_gx_get_referance_file_of_KRX(other_ext.c_str(), name, sizeof name));
  EXPECT_FALSE(api_gx_get_referance_file_of_KRX(dir.file("none.krx").c_str(), name));
  EXPECT_FALSE(api_gx_get_referance_file_of_KRX(nullptr, name));
  EXPECT_FALSE(api_gx_get_referance_file_of_KRX(good.c_str(), nullptr));
}

class Krx_Layers_Test : public Api_Test {};

TEST_F(Krx_Layers_Test, SavedFileRoundTrip) {
  Temp_Dir dir;
  const std::string path = dir.file("source.krx");
  {
    // Lives in its own scope, so the source operation is gone before the file is read back and
    // whatever arrives comes from the file.
    GX_Operation src;
    src.create_drawing("src");
    GX_Drawing& d = *src.drawing();
    GX_Block* b = block_in(d, "Part", {new GX_Line(Zy_Pt(), Zy_Pt(1, 1, 0))});
    GX_Line* dashed = put(d, new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(5, 5, 0)), "A");
    dashed->general().line_type(d.find_or_adopt_line_type("DASHED"));
    ASSERT_NE(dashed->general().line_type(), nullptr);
    ref_to(d, b, "A");
    put(d, new GX_Circle(Zy_Pt(), 1), "B");
    layer_of(d, "Empty");
    d.ref_name() = "ref-name.krx";
    ASSERT_TRUE(src.save_jxn(path.c_str()));
  }
  char name[260];
  ASSERT_TRUE(api_gx_get_referance_file_of_KRX(path.c_str(), name));
  EXPECT_STREQ(name, "ref-name.krx");

  Zy_Void_List names;
  // The list takes untyped pointers, hence the cast. The names are string literals, so the import
  // may read them but must not write through them.
  names.add(const_cast<char*>("A"));
  names.add(const_cast<char*>("Empty"));
  names.add(const_cast<char*>("Missing"));
  // Succeeds although "Missing" is not in the file: one unknown name does not spoil the others.
  ASSERT_TRUE(api_insert_layer_krx(&drawing(), path.c_str(), names));
  EXPECT_EQ(g_active_operation, &op);
  // The dashed line and the reference, both on "A"; the circle stays out because "B" was not asked
  // for.
  EXPECT_EQ(count(drawing().object_list()), 2);
  EXPECT_NE(drawing().find_layer("A"), nullptr);
  EXPECT_NE(drawing().find_layer("Empty"), nullptr);
  EXPECT_EQ(drawing().find_layer("B"), nullptr);
  ASSERT_NE(drawing().find_block("Part"), nullptr);
  expect_self_contained(drawing());
  // Line types come over by name.
  bool dashed = false;
  for (GX_Object* o = drawing().object_list().get_head(); o; o = o->next())
    if (GX_Line_Type* t = static_cast<GX_Drawable*>(o)->general().line_type())
      dashed = dashed || std::string(t->name()) == "DASHED";
  EXPECT_TRUE(dashed);

  EXPECT_FALSE(api_insert_layer_krx(&drawing(), dir.file("missing.krx").c_str(), names));
  const std::string junk = dir.write("junk.krx", "not a drawing");
  EXPECT_FALSE(api_insert_layer_krx(&drawing(), junk.c_str(), names));
  // Reading the file must not leave another operation active, not even when it fails on a missing
  // or broken file.
  EXPECT_EQ(g_active_operation, &op);
  Zy_Void_List none;
  EXPECT_FALSE(api_insert_layer_krx(&drawing(), path.c_str(), none));
  EXPECT_FALSE(api_insert_layer_krx(nullptr, path.c_str(), names));
  EXPECT_EQ(count(drawing().object_list()), 2);
}

}  // namespace
