// NC text output: golden files byte for byte (CR LF, the "*LINES n" and "*LINESn" forms,
// block references through their transforms), the point writers, and targets that cannot be
// written.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "api_test_util.h"
#include "kernel/api/gx_nc_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "platform/clock.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_pt_set.h"

namespace {

// Binary mode keeps CR LF pairs as they are, which the byte for byte comparisons depend on. A file
// that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string golden(const char* name) {
  return slurp(std::string(ZY_TEST_SOURCE_DIR) + "/tests/api/golden/" + name);
}

// What a writer puts into a FILE*.
template <class F>
std::string captured(F&& write) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  write(f);
  // Closing comes before the read because buf and size are only brought up to date when the stream
  // is flushed or closed. The buffer was allocated by open_memstream and has to be released with
  // free.
  std::fclose(f);
  std::string out(buf, size);
  std::free(buf);
  return out;
}

// Holds the clock at one instant for the whole test, so the output cannot vary with the time of
// the run. clock_ must stay declared before use_, because members are initialised in declaration
// order and use_ is built from clock_.
class Nc_Test : public Api_Test {
 protected:
  Nc_Test() : clock_(zy::systemtime_from_unix_ms(1700000000000)), use_(clock_) {}
  zy::TestClock clock_;  // 2023-11-14 22:13:20 UTC
  zy::ClockOverride use_;
  Temp_Dir dir_;
};

TEST_F(Nc_Test, EmptyDrawingIsHeaderAndEof) {
  const std::string path = dir_.file("empty.nc");
  ASSERT_TRUE(api_gx_save_nc_file(path.c_str(), 3));
  EXPECT_EQ(slurp(path), golden("empty.nc"));
}

// Each entity stands for one form of output, and the file is compared as a whole, so adding or
// changing an entity here also means updating the golden file.
TEST_F(Nc_Test, DrawingMatchesGoldenFile) {
  GX_Line* l = add(new GX_Line(Zy_Pt(1, 2.25, 0), Zy_Pt(-3.5, 0, 1)));
  l->general().color(255);

  // A multi-set node: one set of one point and one of three.
  GX_Line* m = add(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 1, 0)));
  m->general().color(-1);
  const Zy_Pt pts[] = {{7, 7, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  // The counts split pts in order: the first set takes (7, 7) and the second the other three
  // points. They must add up to the length of the array.
  const int counts[] = {1, 3};
  auto node = std::make_unique<GX_Draw_Lines_Sets>(0, m);
  node->init(2, counts, pts);
  m->draw_node(std::move(node));

  // A closed node of two sets of four: each line repeats its set's first point.
  GX_Line* c = add(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 1, 0)));
  c->general().color(0x00ABCDEF);
  const Zy_Pt sq[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                      {2, 2, 0}, {3, 2, 0}, {3, 3, 0}, {2, 3, 0}};
  const int four[] = {4, 4};
  auto closed = std::make_unique<GX_Draw_Lines_Sets>(0, c);
  closed->init(2, four, sq, true);
  c->draw_node(std::move(closed));

  // A solid hatch writes its colour only.
  auto* h = new GX_Hatch();
  h->get_hatchtype()->name("_solid");
  h->general().color(3);
  drawing().add_object(h);

  // A reference to a block holding one line, scaled by 2 and moved to (10, 0).
  GX_Block* b = nullptr;
  const double base[3] = {0, 0, 0};
  // Between this call and api_gx_end_block, add_object puts entities into the block and not into
  // the drawing's own list, so the order of these calls matters.
  ASSERT_TRUE(api_gx_create_block(b, "B", base));
  auto* in_block = new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0));
  in_block->general().color(0x10);
  in_block->build_draw();
  drawing().add_object(in_block);
  api_gx_end_block(b);
  GX_Insert* ins = nullptr;
  const double at[3] = {10, 0, 0};
  // The block's line from (0, 0) to (1, 0) becomes (10, 0) to (12, 0): scaled first, then moved.
  ASSERT_TRUE(api_gx_create_insert(ins, at, 2, 2, 1, 0, "B", &drawing()));
  // Differs from the 0x10 of the line inside, so the file shows which of the two colours is
  // written.
  ins->general().color(0x20);

  const std::string path = dir_.file("drawing.nc");
  ASSERT_TRUE(api_gx_save_nc_file(path.c_str(), 3));
  EXPECT_EQ(slurp(path), golden("drawing.nc"));
}

// The scale sits in the inner reference and the long move in the outer one, so the order shows in
// the result. Applying the outer one first would give x = (1 + 100) * 3 = 303 instead of 103.
TEST_F(Nc_Test, NestedReferencesComposeInnermostFirst) {
  const double base[3] = {0, 0, 0};
  GX_Block* inner = nullptr;
  ASSERT_TRUE(api_gx_create_block(inner, "Inner", base));
  // Both ends are the same point, so the expected record is one coordinate triple written twice.
  drawing().add_object(new GX_Line(Zy_Pt(1, 0, 0), Zy_Pt(1, 0, 0)));
  api_gx_end_block(inner);
  GX_Block* outer = nullptr;
  ASSERT_TRUE(api_gx_create_block(outer, "Outer", base));
  const double at1[3] = {0, 5, 0};
  GX_Insert* i1 = nullptr;
  ASSERT_TRUE(api_gx_create_insert(i1, at1, 3, 3, 1, 0, "Inner", &drawing()));
  api_gx_end_block(outer);
  // Entities in blocks keep their own display points; give the inner line one.
  for (GX_Object* o = static_cast<GX_Block*>(inner)->object_list().get_head(); o; o = o->next())
    static_cast<GX_Drawable*>(o)->build_draw();
  const double at2[3] = {100, 0, 0};
  GX_Insert* i2 = nullptr;
  ASSERT_TRUE(api_gx_create_insert(i2, at2, 1, 1, 1, 0, "Outer", &drawing()));

  const std::string path = dir_.file("nested.nc");
  // With no decimals the coordinates come out as plain whole numbers, which keeps the searched
  // text short.
  ASSERT_TRUE(api_gx_save_nc_file(path.c_str(), 0));
  // (1, 0) scaled by 3, moved by (0, 5), then by (100, 0).
  EXPECT_NE(slurp(path).find("*LINES 2\r\n103,5,0,103,5,0,\r\n"), std::string::npos);
}

// Expects one record for every non-empty set of strokes in the text's draw node, without depending
// on the shapes of the letters.
TEST_F(Nc_Test, TextWritesItsStrokes) {
  auto* t = new GX_Text(Zy_Pt(0, 0, 0), GX_String("AB"));
  t->init_text_style(&drawing(), "none");
  t->general().color(0x42);
  add(t);
  const auto* sets = dynamic_cast<const Zy_Pt_Sets*>(t->draw_node());
  ASSERT_NE(sets, nullptr);
  const std::string path = dir_.file("text.nc");
  ASSERT_TRUE(api_gx_save_nc_file(path.c_str(), 2));
  const std::string out = slurp(path);
  // Colours are written in hexadecimal without a prefix: 0x42 gives 42, where decimal would give
  // 66.
  EXPECT_NE(out.find("*COLOR 42\r\n*LINES"), std::string::npos);
  int records = 0;
  // Each match begins at the CR LF before a record, so the record's name starts two characters on.
  // Comparing six characters accepts both forms of *LINES, while other records such as *COLOR are
  // not counted.
  for (size_t at = out.find("\r\n*"); at != std::string::npos; at = out.find("\r\n*", at + 1))
    if (out.compare(at + 2, 6, "*LINES") == 0 || out.compare(at + 2, 6, "*POINT") == 0) ++records;
  int non_empty = 0;
  // The comparison binds tighter than +=, so a set adds 1 or 0, not its number of points.
  for (int s = 0; s < sets->set_count(); ++s) non_empty += sets->count(s) > 0;
  EXPECT_EQ(records, non_empty);
}

TEST_F(Nc_Test, ParagraphWritesItsPiecesButNotLineBreaks) {
  auto* m = new GX_Mtext(Zy_Pt(0, 0, 0), "ab\\Pcd");
  m->init_text_style(&drawing(), "none");
  add(m);
  // The \P in the source text is a paragraph break, which becomes a piece of its own between "ab"
  // and "cd".
  ASSERT_EQ(m->text_list().size(), 3u);
  ASSERT_EQ(m->text_list()[1]->string().to_cp936(), "\n");
  // The break piece gets a stroke here, so leaving it out shows.
  auto* brk = m->text_list()[1].get();
  const Zy_Pt dot(5, 5, 0);
  const int one = 1;
  auto node = std::make_unique<GX_Draw_Lines_Sets>(0, brk);
  // One set of one point, which would be written as a *POINT record at (5, 5) if the break were
  // not skipped.
  node->init(1, &one, &dot);
  brk->draw_node(std::move(node));
  const std::string path = dir_.file("mtext.nc");
  ASSERT_TRUE(api_gx_save_nc_file(path.c_str(), 1));
  const std::string out = slurp(path);
  EXPECT_EQ(out.find("*POINT\r\n5.0,5.0,0.0,"), std::string::npos);
  int expected = 0;
  // Only the two text pieces count; the break at index 1 is left out of the expected total.
  for (size_t i : {size_t(0), size_t(2)})
    if (auto* s = dynamic_cast<const Zy_Pt_Sets*>(m->text_list()[i]->draw_node()))
      for (int k = 0; k < s->set_count(); ++k) expected += s->count(k) > 0;
  int records = 0;
  for (size_t at = out.find("\r\n*"); at != std::string::npos; at = out.find("\r\n*", at + 1))
    if (out.compare(at + 2, 6, "*LINES") == 0 || out.compare(at + 2, 6, "*POINT") == 0) ++records;
  // Without this, a file with no strokes would pass the comparison below as 0 equals 0.
  EXPECT_GT(expected, 0);
  EXPECT_EQ(records, expected);
}

TEST(Nc_Writers, PointFormatsAndEmptyInputs) {
  struct Case {
    Zy_Pt p;
    unsigned short precision;
    const char* text;
  };
  // Exact halves show the rounding: 0.125 has an exact binary form and gives 0.12 with two
  // decimals, to the even digit. 1e20 must appear in full, not with an exponent.
  const Case cases[] = {
      {{1, 2.25, 0}, 3, "1.000,2.250,0.000,"},
      {{1, 2.25, 0}, 0, "1,2,0,"},
      {{-0.5, 1e20, 0.125}, 2, "-0.50,100000000000000000000.00,0.12,"},
      // Beyond 17 decimals nothing more is written.
      {{0.1, 0, 0}, 40, "0.10000000000000001,0.00000000000000000,0.00000000000000000,"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(captured([&](FILE* f) { EXPECT_EQ(write_pt_to_file(c.p, f, c.precision), 1); }),
              c.text);

  // The largest double has 309 digits before the point; with the point, three decimals, the comma
  // and the terminator that makes 315 characters, which fits.
  char big[400];
  std::snprintf(big, sizeof big, "%.3f,", 1.7976931348623157e308);
  EXPECT_EQ(captured([](FILE* f) { write_pt_to_file(Zy_Pt(1.7976931348623157e308, 0, 0), f, 3); })
                .substr(0, std::strlen(big)),
            big);

  Zy_Pt_Set empty;
  Zy_Pt_Sets none;
  // An empty set returns 0 and writes nothing at all, not even a header with a count of zero.
  EXPECT_EQ(captured([&](FILE* f) { EXPECT_EQ(write_ptset_to_file(empty, f, 3), 0); }), "");
  EXPECT_EQ(captured([&](FILE* f) { EXPECT_EQ(write_ptsets_to_file(none, f, 3), 0); }), "");
  const Zy_Pt two[] = {{0, 0, 0}, {1, 1, 0}};
  Zy_Pt_Set set(two, 2);
  EXPECT_EQ(captured([&](FILE* f) { EXPECT_EQ(write_ptset_to_file(set, f, 1), 1); }),
            "*LINES 2\r\n0.0,0.0,0.0,1.0,1.0,0.0,\r\n");
}

TEST_F(Nc_Test, UnwritableTargetFails) {
  add(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)));
  // The parent folder does not exist, and the save must fail instead of creating it.
  EXPECT_FALSE(api_gx_save_nc_file(dir_.file("missing/out.nc").c_str(), 3));
  EXPECT_FALSE(api_gx_save_nc_file(dir_.path().c_str(), 3));  // a folder
  EXPECT_FALSE(api_gx_save_nc_file("", 3));
  EXPECT_FALSE(api_gx_save_nc_file(nullptr, 3));
  // A special file is never replaced by a plain one.
  const std::string fifo = dir_.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(api_gx_save_nc_file(fifo.c_str(), 3));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  // Removed by the test itself, so that the final check on the folder sees only what the failed
  // saves might have left.
  std::filesystem::remove(fifo);
  // With no active operation even a writable path is refused. This stays last because the earlier
  // calls are meant to fail for their targets alone.
  gx_set_active_operation(nullptr);
  EXPECT_FALSE(api_gx_save_nc_file(dir_.file("x.nc").c_str(), 3));
  EXPECT_TRUE(dir_.entries().empty());
}

}  // namespace
