#include <gtest/gtest.h>

#include <set>

#include "kernel/core/krx/gx_file_framing.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "tests/krx/format/krx_format_util.h"

namespace {

// Lines with changing display attributes and extension data.
void add_lines(GX_Drawing& d, int n) {
  for (int i = 0; i < n; ++i) {
    auto* l = new Test_Line(Zy_Pt(i, 2.0 * i, 0.5), Zy_Pt(i + 1.25, -i, 0.0));
    l->general().color(i % 3 == 0 ? 0x0000FF : 0x00FF00);
    l->general().width(i % 2 ? 0.5 : 0.0);
    l->general().thickness(i % 4 == 0 ? 2.0 : 0.0);
    l->general().line_scale(1.0 + (i % 5));
    l->general().color_by_layer(i % 2 == 0);
    l->user_id(uint32_t(100 + i));
    if (i % 3 == 1) l->string() = "note";
    l->prop_list().add("k", "", "v", 1, "", "", "");
    d.add_object(l);
  }
}

// Records of the drawing's entities only (the file layout save_jxn uses after the tables).
Bytes save_entities(const Temp_Dir& dir, GX_Drawing& d, bool compress, const char* name = "d.krx") {
  GX_Krx_Stream io;
  io.drawing(&d);
  io.compression(compress);
  std::string path = dir.file(name);
  EXPECT_EQ(io.begin_save(path.c_str()), gx_result::ok);
  for (GX_Object* p = d.object_list().get_head(); p; p = p->next())
    EXPECT_EQ(p->serialize(io), gx_result::ok);
  EXPECT_EQ(io.end_save(), gx_result::ok);
  return read_file(path);
}

void expect_same_lines(GX_Drawing& a, GX_Drawing& b) {
  ASSERT_EQ(a.object_list().count(), b.object_list().count());
  for (GX_Object *p = a.object_list().get_head(), *q = b.object_list().get_head(); p;
       p = p->next(), q = q->next()) {
    auto* x = static_cast<Test_Line*>(p);
    auto* y = dynamic_cast<Test_Line*>(q);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->a, y->a);
    EXPECT_EQ(x->b, y->b);
    EXPECT_EQ(x->general().color(), y->general().color());
    EXPECT_EQ(x->general().width(), y->general().width());
    EXPECT_EQ(x->general().thickness(), y->general().thickness());
    EXPECT_EQ(x->general().line_scale(), y->general().line_scale());
    EXPECT_EQ(x->general().color_by_layer(), y->general().color_by_layer());
    EXPECT_EQ(x->user_id(), y->user_id());
    EXPECT_EQ(x->system_id(), y->system_id());
    EXPECT_EQ(x->string(), y->string());
    EXPECT_STREQ(y->prop_list().get_val("k"), "v");
    EXPECT_EQ(y->drawing(), &b);
  }
}

class DrawingFile : public ::testing::Test {
 protected:
  Line_Registration lines;
  Temp_Dir dir;
};

TEST_F(DrawingFile, EntitiesRoundTripCompressedAndPlain) {
  for (bool compress : {true, false}) {
    GX_Drawing source;
    add_lines(source, 40);
    Bytes file = save_entities(dir, source, compress);
    // The compressed section is much smaller than the plain records.
    if (compress) {
      EXPECT_LT(file.size(), 2500u);
    }

    std::string path = dir.file("d.krx");
    GX_Drawing read;
    GX_Krx_Stream io;
    io.drawing(&read);
    ASSERT_TRUE(io.load_jxn(path.c_str())) << io.last_result();
    expect_same_lines(source, read);
    EXPECT_EQ(read.read_version(), KRX_FORMAT_VERSION);

    // The same stream loading the same file again gives the same drawing.
    GX_Drawing again;
    io.drawing(&again);
    ASSERT_TRUE(io.load_jxn(path.c_str()));
    expect_same_lines(source, again);
  }
}

// One load of `bytes` into a drawing that already holds one entity.
struct Damaged_Load {
  bool loaded;
  bool damaged;
  GX_Result result;
  int kept;  // entities read from the file
  std::vector<zy::UiRecorder::Entry> boxes;
};

Damaged_Load load_bytes(const Temp_Dir& dir, const Bytes& bytes, int64_t max_objects = -1) {
  const std::string path = dir.file("bad.krx");
  write_file(path, bytes);
  zy::UiRecorder ui;
  GX_Drawing d;
  d.add_object(new Test_Line);
  GX_Krx_Stream io;
  io.drawing(&d);
  if (max_objects >= 0) io.max_objects(max_objects);
  Damaged_Load out;
  out.loaded = io.load_jxn(path.c_str());
  out.damaged = io.damaged();
  out.result = io.last_result();
  out.kept = d.object_list().count() - 1;
  out.boxes = ui.entries();
  return out;
}

void expect_damage_box(const Damaged_Load& l) {
  ASSERT_EQ(l.boxes.size(), 1u);
  EXPECT_EQ(l.boxes[0].text.rfind(zy::utf8_to_cp936("此文件损坏,读取错误!"), 0), 0u);
  EXPECT_EQ(l.boxes[0].flags, UINT(MB_OK | MB_ICONERROR));
}

// Writes a record no reader knows: an opcode byte without an object.
class Unknown_Record : public Test_Line {
 public:
  GX_Result serialize(GX_File_IO& io) const override { return io.write(uint8_t(0x02)); }
};

TEST_F(DrawingFile, TruncatedFilesKeepWhatPrecedesTheCut) {
  GX_Drawing source;
  add_lines(source, 12);
  Bytes file = save_entities(dir, source, true);
  // Cut inside the header: refused, the drawing untouched and nothing said. Cut after it:
  // loaded with what came before the cut, and the user told once.
  bool header_seen = false;
  int kept = 0;
  for (size_t n = 0; n + 2 < file.size(); ++n) {
    Damaged_Load l = load_bytes(dir, Bytes(file.begin(), file.begin() + long(n)));
    if (!l.loaded) {
      EXPECT_FALSE(header_seen) << n;
      EXPECT_EQ(l.kept, 0) << n;
      EXPECT_TRUE(l.boxes.empty()) << n;
      continue;
    }
    header_seen = true;
    EXPECT_TRUE(l.damaged) << n;
    EXPECT_NE(l.result, gx_result::ok) << n;
    EXPECT_GE(l.kept, kept) << n;
    kept = l.kept;
    expect_damage_box(l);
  }
  EXPECT_TRUE(header_seen);
  // Only the end text was missing from the last cut: every entity came through.
  EXPECT_EQ(kept, 12);
}

TEST_F(DrawingFile, DamagedEntityInTheMiddleKeepsTheEntitiesBeforeIt) {
  for (bool compress : {true, false}) {
    GX_Drawing source;
    add_lines(source, 5);
    source.add_object(new Unknown_Record);
    add_lines(source, 4);
    Damaged_Load l = load_bytes(dir, save_entities(dir, source, compress));
    EXPECT_TRUE(l.loaded);
    EXPECT_TRUE(l.damaged);
    EXPECT_EQ(l.result, gx_result::corrupt_data);
    EXPECT_EQ(l.kept, 5);
    expect_damage_box(l);
  }
  // A whole file says nothing and is not damaged.
  GX_Drawing whole;
  add_lines(whole, 3);
  Damaged_Load l = load_bytes(dir, save_entities(dir, whole, true));
  EXPECT_TRUE(l.loaded);
  EXPECT_FALSE(l.damaged);
  EXPECT_EQ(l.kept, 3);
  EXPECT_TRUE(l.boxes.empty());
}

// A few compressed bytes make an object: past the reader's object budget the file reads as
// damaged there, keeping what came before. The budget is the stream's, so a small one shows it.
TEST_F(DrawingFile, ObjectsPastTheBudgetAreDamage) {
  GX_Drawing source;
  add_lines(source, 12);
  const Bytes file = save_entities(dir, source, true);
  int kept = -1;
  for (int64_t budget : {4, 12, 20}) {
    Damaged_Load l = load_bytes(dir, file, budget);
    ASSERT_TRUE(l.loaded) << budget;
    EXPECT_TRUE(l.damaged) << budget;
    EXPECT_EQ(l.result, gx_result::corrupt_data) << budget;
    EXPECT_LT(l.kept, 12) << budget;
    EXPECT_GE(l.kept, kept) << budget;
    kept = l.kept;
    expect_damage_box(l);
  }
  EXPECT_GT(kept, 0);
  EXPECT_EQ(load_bytes(dir, file).kept, 12);
}

TEST_F(DrawingFile, ByteChangesNeverCrashAndRefusalsChangeNothing) {
  GX_Drawing source;
  add_lines(source, 12);
  Bytes file = save_entities(dir, source, true);
  // Some flips land in values and still load whole.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 400; ++i) {
    Bytes m = file;
    int flips = 1 + int(next() % 3);
    for (int k = 0; k < flips; ++k) m[next() % m.size()] ^= uint8_t(1 + next() % 255);
    Damaged_Load l = load_bytes(dir, m);
    if (!l.loaded) {
      EXPECT_EQ(l.kept, 0) << i;
    } else if (l.damaged) {
      expect_damage_box(l);
    }
  }
}

TEST_F(DrawingFile, LoadAndSaveWithoutADrawingOrFileFail) {
  GX_Krx_Stream io;
  EXPECT_FALSE(io.load_jxn(dir.file("x.krx").c_str()));
  EXPECT_FALSE(io.save_jxn(dir.file("x.krx").c_str()));
  GX_Drawing d;
  io.drawing(&d);
  EXPECT_FALSE(io.load_jxn(dir.file("missing.krx").c_str()));
  EXPECT_EQ(io.last_result(), gx_result::open_failed);
  write_file(dir.file("text.krx"), bytes_of("hello, world"));
  EXPECT_FALSE(io.load_jxn(dir.file("text.krx").c_str()));
  EXPECT_EQ(io.last_result(), gx_result::not_krx_file);
}

}  // namespace

namespace {

TEST_F(DrawingFile, InsertAddsEntitiesWithNewIdsBoundToTheDrawing) {
  GX_Drawing other;
  add_lines(other, 2);
  save_entities(dir, other, true, "part.krx");

  GX_Drawing d;
  add_lines(d, 3);
  GX_Krx_Stream io;
  io.drawing(&d);
  ASSERT_TRUE(io.insert_jxn(dir.file("part.krx").c_str()));
  ASSERT_EQ(d.object_list().count(), 5);
  std::set<uint32_t> ids;
  for (GX_Object* p = d.object_list().get_head(); p; p = p->next()) {
    auto* e = static_cast<Test_Line*>(p);
    EXPECT_EQ(e->drawing(), &d);
    ids.insert(e->system_id());
  }
  EXPECT_EQ(ids, (std::set<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(d.max_system_id(), 5);
  auto* last = static_cast<Test_Line*>(d.object_list().get_tail());
  EXPECT_EQ(last->a, Zy_Pt(1, 2, 0.5));
  EXPECT_FALSE(io.insert_jxn(dir.file("missing.krx").c_str()));
  EXPECT_EQ(d.object_list().count(), 5);
  // A damaged file inserts nothing and says so once.
  Bytes part = read_file(dir.file("part.krx"));
  write_file(dir.file("cut.krx"), Bytes(part.begin(), part.end() - 20));
  zy::UiRecorder ui;
  EXPECT_FALSE(io.insert_jxn(dir.file("cut.krx").c_str()));
  EXPECT_EQ(d.object_list().count(), 5);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].flags, UINT(MB_OK | MB_ICONERROR));
}

}  // namespace
