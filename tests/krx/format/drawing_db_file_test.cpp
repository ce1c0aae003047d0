/*
 * Saves a drawing with information, layers, line types and entities to a file, reads it back and
 * checks what survives. build makes the fixed content and expect_equal compares a source with its
 * copy; a stream is given its drawing before it saves or loads. Other tests read cut and altered
 * files, insert one drawing into another, save to a path that can't be opened and save a chosen
 * list of objects. Their expected counts follow from the loop in build, so a change there changes
 * the numbers here.
 */
#include <gtest/gtest.h>

#include <set>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/krx/gx_file_framing.h"
#include "platform/ui_service.h"
#include "tests/krx/format/krx_format_util.h"

namespace {

// The width is derived from the id, so id 3 gives width 6. The returned pointer stays useful to
// the caller because the drawing's list holds this same object, not a copy.
GX_Layer* add_layer(GX_Drawing& d, const char* name, uint32_t color, uint8_t flag, uint16_t id) {
  auto* l = new GX_Layer(GX_String(name));
  l->color(color);
  l->lay_flag(flag);
  l->id() = id;
  l->width(int16_t(id * 2));
  d.layer_list().add_tail(l);
  return l;
}

// A drawing with every record kind the kernel has so far: information, layers, line types,
// entities on layers with line types, display attributes and extension data.
void build(GX_Drawing& d) {
  GX_Drawing_Info& info = d.drawing_info();
  info.set_major_revision(2);
  info.set_minor_revision(7);
  info.set_string(gx_prop::prop_info_title, "Plan", 0);
  info.text(7) = "eighth";
  info.draw_lt(Zy_Pt(-5, 10, 0));
  info.draw_rb(Zy_Pt(50, -3, 0));
  info.prop_list().add("scale", "", "1:50", 1, "", "", "");
  GX_Layer* zero = add_layer(d, "0", 0xFFFFFF, GX_Layer::flag_visible, 0);
  GX_Layer* walls = add_layer(d, "walls", 0x0000FF, GX_Layer::flag_visible | GX_Layer::flag_locked, 2);
  add_layer(d, "hidden", 0x00FF00, GX_Layer::flag_frozen, 3);
  auto* dashed = new GX_Line_Type;
  dashed->init_dec("DASHED,__ __ __");
  dashed->init_data("A,12.7,-6.35");
  d.line_type_list().add_tail(dashed);
  for (int i = 0; i < 30; ++i) {
    auto* l = new Test_Line(Zy_Pt(i, i * 0.5, 0), Zy_Pt(i + 3, -i, 1));
    l->general().layer(i % 3 ? walls : zero);
    l->general().line_type(i % 2 ? dashed : nullptr);
    l->general().color(int32_t(0x10 * (i % 4)));
    l->general().thickness(i % 5 == 0 ? 0.75 : 0.0);
    d.add_object(l);
  }
  d.current_layer(walls);
}

// a is the drawing that was saved, b the one read from the file. a must come from build: the scale
// is compared with a literal, a line type is expected at the head of its list, and objects are
// cast to Test_Line unchecked. A failing ASSERT ends this function, not the test that called it.
void expect_equal(GX_Drawing& a, GX_Drawing& b) {
  GX_Drawing_Info &x = a.drawing_info(), &y = b.drawing_info();
  EXPECT_EQ(y.major_revision(), x.major_revision());
  EXPECT_EQ(y.minor_revision(), x.minor_revision());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(y.text(i), x.text(i)) << i;
  EXPECT_EQ(y.draw_lt(), x.draw_lt());
  EXPECT_EQ(y.draw_rb(), x.draw_rb());
  EXPECT_STREQ(y.prop_list().get_val("scale"), "1:50");

  // The counts must agree before the walk, because the loop tests p alone and would step through a
  // null q if b had fewer layers.
  ASSERT_EQ(b.layer_list().count(), a.layer_list().count());
  for (GX_Object *p = a.layer_list().get_head(), *q = b.layer_list().get_head(); p;
       p = p->next(), q = q->next()) {
    auto *l = static_cast<GX_Layer*>(p), *m = static_cast<GX_Layer*>(q);
    EXPECT_EQ(m->name(), l->name());
    EXPECT_EQ(m->color(), l->color());
    EXPECT_EQ(m->lay_flag(), l->lay_flag());
    EXPECT_EQ(m->id(), l->id());
    EXPECT_EQ(m->width(), l->width());
  }
  ASSERT_EQ(b.line_type_list().count(), a.line_type_list().count());
  auto* t = static_cast<GX_Line_Type*>(a.line_type_list().get_head());
  auto* u = static_cast<GX_Line_Type*>(b.line_type_list().get_head());
  EXPECT_STREQ(u->name(), t->name());
  EXPECT_STREQ(u->desc(), t->desc());
  EXPECT_STREQ(u->data(), t->data());
  EXPECT_EQ(u->linetype_loop().count(), t->linetype_loop().count());
  EXPECT_DOUBLE_EQ(u->pattern_length(), t->pattern_length());

  ASSERT_EQ(b.object_list().count(), a.object_list().count());
  for (GX_Object *p = a.object_list().get_head(), *q = b.object_list().get_head(); p;
       p = p->next(), q = q->next()) {
    auto *e = static_cast<Test_Line*>(p), *f = static_cast<Test_Line*>(q);
    EXPECT_EQ(f->a, e->a);
    EXPECT_EQ(f->b, e->b);
    ASSERT_NE(f->general().layer(), nullptr);
    EXPECT_EQ(f->general().layer()->name(), e->general().layer()->name());
    // Equal names aren't enough: the pointer must lead to a layer in b's own list, or the entity
    // would refer to an object of some other drawing.
    EXPECT_TRUE(b.layer_list().contains(f->general().layer()));
    if (e->general().line_type()) {
      ASSERT_NE(f->general().line_type(), nullptr);
      EXPECT_STREQ(f->general().line_type()->name(), e->general().line_type()->name());
      EXPECT_TRUE(b.line_type_list().contains(f->general().line_type()));
    } else {
      EXPECT_EQ(f->general().line_type(), nullptr);
    }
    EXPECT_EQ(f->general().color(), e->general().color());
    EXPECT_EQ(f->general().thickness(), e->general().thickness());
    EXPECT_EQ(f->system_id(), e->system_id());
  }
  ASSERT_NE(b.current_layer(), nullptr);
  EXPECT_EQ(b.current_layer()->name(), a.current_layer()->name());
  EXPECT_EQ(b.max_system_id(), a.max_system_id());
}

class DrawingDbFile : public ::testing::Test {
 protected:
  Line_Registration lines;
  Temp_Dir dir;
};

TEST_F(DrawingDbFile, WholeDrawingRoundTripCompressedAndPlain) {
  for (bool compress : {true, false}) {
    GX_Drawing source;
    build(source);
    std::string path = dir.file(compress ? "c.krx" : "p.krx");
    GX_Krx_Stream out;
    out.drawing(&source);
    out.compression(compress);
    ASSERT_TRUE(out.save_jxn(path.c_str())) << out.last_result();
    Bytes file = read_file(path);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), bytes_of("(KRX VA0475)"));
    EXPECT_EQ(Bytes(file.end() - 14, file.end()), bytes_of("\r\n(EndOfKRX)\r\n"));

    GX_Krx_Stream in;
    // The second pass loads through the same stream, so state left over from the first load would
    // show. read is new in each pass, so the stream has to be pointed at it again before loading.
    for (int pass = 0; pass < 2; ++pass) {
      GX_Drawing read;
      in.drawing(&read);
      ASSERT_TRUE(in.load_jxn(path.c_str())) << in.last_result();
      expect_equal(source, read);
      EXPECT_EQ(read.read_version(), KRX_FORMAT_VERSION);
      // A save of what was read writes the same records again.
      if (pass == 0 && compress) {
        std::string again = dir.file("again.krx");
        GX_Krx_Stream re;
        re.drawing(&read);
        ASSERT_TRUE(re.save_jxn(again.c_str()));
        Bytes second = read_file(again);
        // Only the stored file name differs.
        EXPECT_NEAR(double(second.size()), double(file.size()), 16.0);
      }
    }
  }
}

TEST_F(DrawingDbFile, DamagedWholeFilesKeepAConsistentPartOrNothing) {
  GX_Drawing source;
  build(source);
  std::string path = dir.file("w.krx");
  GX_Krx_Stream out;
  out.drawing(&source);
  ASSERT_TRUE(out.save_jxn(path.c_str()));
  Bytes file = read_file(path);
  std::string bad = dir.file("bad.krx");
  zy::UiRecorder ui;
  // Refused: the drawing is as it was. Loaded: after_load_jxn ran and every entity kept names
  // a layer of this drawing, never one of the drawing the file was read into first.
  auto check = [&](const Bytes& b, const std::string& what) {
    write_file(bad, b);
    GX_Drawing d;
    // No layer called mine occurs in build, so finding it alone after a refusal shows that nothing
    // was added, and finding it at the head after a load shows that it was kept.
    GX_Layer* mine = add_layer(d, "mine", 1, 0, 9);
    GX_Krx_Stream io;
    io.drawing(&d);
    if (!io.load_jxn(bad.c_str())) {
      EXPECT_EQ(d.layer_list().count(), 1) << what;
      EXPECT_EQ(d.object_list().count(), 0) << what;
      return;
    }
    EXPECT_EQ(d.layer_list().get_head(), mine) << what;
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) {
      // Damaged bytes can make any entity kind, not only the stand-in line.
      auto* e = dynamic_cast<GX_Drawable*>(o);
      ASSERT_NE(e, nullptr) << what;
      GX_Layer* l = e->general().layer();
      EXPECT_TRUE(!l || d.layer_list().contains(l)) << what;
    }
    // A cut file has its information record whole once an entity was read.
    if (what.rfind("cut", 0) == 0 && d.object_list().count() > 0) {
      EXPECT_EQ(d.current_layer(), d.find_layer("walls")) << what;
    }
  };
  // The added 1 keeps the step above zero for short files, and the division limits the run to
  // about 150 cuts: 3000 bytes give a step of 21 and 143 cuts. The longest cut still lacks the
  // last three bytes, so the end text is incomplete.
  size_t step = file.size() / 150 + 1;
  for (size_t n = 0; n + 2 < file.size(); n += step)
    check(Bytes(file.begin(), file.begin() + long(n)), "cut " + std::to_string(n));
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 300; ++i) {
    Bytes m = file;
    // The mask lies between 1 and 255 because XOR with 0 would leave the byte unchanged. Both
    // changes may still land on the same byte.
    for (int k = 0; k < 2; ++k) m[next() % m.size()] ^= uint8_t(1 + next() % 255);
    check(m, "flip " + std::to_string(i));
  }
}

TEST_F(DrawingDbFile, InsertRebindsByNameAndRenumbers) {
  GX_Drawing part;
  build(part);
  std::string path = dir.file("part.krx");
  GX_Krx_Stream out;
  out.drawing(&part);
  ASSERT_TRUE(out.save_jxn(path.c_str()));

  GX_Drawing d;
  GX_Layer* my_walls = add_layer(d, "WALLS", 0x123456, GX_Layer::flag_visible, 1);
  for (int i = 0; i < 5; ++i) d.add_object(new Test_Line);
  GX_Krx_Stream io;
  io.drawing(&d);
  ASSERT_TRUE(io.insert_jxn(path.c_str()));
  ASSERT_EQ(d.object_list().count(), 35);
  // "walls" matched the drawing's own layer (names compare without case); "0" and "hidden"
  // were new and moved over.
  EXPECT_EQ(d.layer_list().count(), 3);
  EXPECT_EQ(my_walls->color(), 0x123456u);
  std::set<uint32_t> ids;
  int on_my_walls = 0;
  for (GX_Object* p = d.object_list().get_head(); p; p = p->next()) {
    auto* e = static_cast<Test_Line*>(p);
    EXPECT_EQ(e->drawing(), &d);
    ids.insert(e->system_id());
    // The five default lines are allowed to have no layer. The comparison adds 1 for each line on
    // my_walls, and the total of 20 is the indexes from 0 to 29 that 3 doesn't divide.
    if (e->general().layer()) {
      EXPECT_TRUE(d.layer_list().contains(e->general().layer()));
      on_my_walls += e->general().layer() == my_walls;
    }
    if (e->general().line_type()) {
      EXPECT_TRUE(d.line_type_list().contains(e->general().line_type()));
    }
  }
  EXPECT_EQ(on_my_walls, 20);
  EXPECT_EQ(ids.size(), 35u);
  EXPECT_EQ(d.max_system_id(), 35);
}

}  // namespace

namespace {

TEST_F(DrawingDbFile, AFailedSaveKeepsTheOldFileAndTheDrawingsName) {
  GX_Drawing d;
  build(d);
  d.set_filename("before.krx");
  std::string path = dir.file("no/such/folder/x.krx");
  GX_Krx_Stream io;
  io.drawing(&d);
  EXPECT_FALSE(io.save_jxn(path.c_str()));
  EXPECT_EQ(io.last_result(), gx_result::open_failed);
  EXPECT_EQ(d.filename(), "before.krx");
  // Saving works without an operation or window: no preview, default values.
  std::string ok = dir.file("ok.krx");
  // The same stream is used after its failure, so the earlier open_failed must not block a later
  // save. This time the drawing's name does change, to the full path.
  ASSERT_TRUE(io.save_jxn(ok.c_str()));
  EXPECT_EQ(d.filename(), ok.c_str());
  Bytes file = read_file(ok);
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 20), int_bytes(0) + int_bytes(0));
}

}  // namespace

namespace {

TEST_F(DrawingDbFile, SaveObjlistWritesTheTablesAndOnlyTheGivenObjects) {
  GX_Drawing d;
  build(d);
  Zy_Void_List chosen;
  GX_Object* second = d.object_list().get(1);
  GX_Object* fifth = d.object_list().get(4);
  // The objects are added in reverse of their order in the drawing, so the test can tell that the
  // file follows the chosen list. The fifth line starts at (4, 2, 0) and must come back first, the
  // second at (1, 0.5, 0) last.
  chosen.add(fifth);
  chosen.add(second);
  std::string path = dir.file("some.krx");
  GX_Krx_Stream io;
  io.drawing(&d);
  ASSERT_TRUE(io.save_objlist(path.c_str(), chosen)) << io.last_result();

  GX_Drawing read;
  GX_Krx_Stream in;
  in.drawing(&read);
  ASSERT_TRUE(in.load_jxn(path.c_str())) << in.last_result();
  EXPECT_EQ(read.layer_list().count(), 3);
  // Line types are not part of such a file: a line type named by an entity comes from the
  // kernel resources, if at all, not from the saved drawing.
  for (GX_Object* p = read.line_type_list().get_head(); p; p = p->next())
    EXPECT_STRNE(static_cast<GX_Line_Type*>(p)->desc(), "__ __ __");
  ASSERT_EQ(read.object_list().count(), 2);
  EXPECT_EQ(static_cast<Test_Line*>(read.object_list().get_head())->a,
            static_cast<Test_Line*>(fifth)->a);
  EXPECT_EQ(static_cast<Test_Line*>(read.object_list().get_tail())->a,
            static_cast<Test_Line*>(second)->a);
}

}  // namespace
