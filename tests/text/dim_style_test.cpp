/*
 * Checks a dimension style on its own: its defaults and indexed tables, how it turns a value into
 * text, and how it is written, read back and copied. Two helpers write a style to bytes, with or
 * without the opcode; the tests then trim or overwrite those bytes and read them through a stream
 * or straight into a style. The byte offsets are counted back from the end of the record, because
 * the name ahead of the tables has no fixed length.
 */
#include <gtest/gtest.h>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/core/krx/gx_opcode.h"
#include "kernel/text/gx_dim_style.h"
#include "tests/support/mem_stream.h"

using Record_Writer = Mem_Writer_Of<GX_Krx_Stream>;
class Record_Reader : public Mem_Reader_Of<GX_Krx_Stream> {
 public:
  // The bytes handed in are a lone record with no file start before it, so the stream is told that
  // its first opcode is already behind it.
  explicit Record_Reader(const Bytes& data) : Mem_Reader_Of(data) { io.set_have_read_first_opcode(1); }
};

namespace {

GX_Dim_Style* first_style(GX_Drawing& d) {
  return dynamic_cast<GX_Dim_Style*>(d.dim_style_list().get_head());
}

// A failed write is reported with EXPECT because the ASSERT macros can only return from void
// functions; the caller still gets whatever bytes were written.
Bytes record_of(const GX_Dim_Style& s) {
  Record_Writer w;
  EXPECT_EQ(s.serialize(w.io), gx_result::ok);
  return w.bytes();
}

// The record without its opcode, as materialize reads it.
Bytes body_of(const GX_Dim_Style& s) {
  Record_Writer w;
  EXPECT_EQ(s.serialize_ex(w.io), gx_result::ok);
  return w.bytes();
}

}  // namespace

TEST(DimStyle, DefaultsAndIndexedSetters) {
  GX_Dim_Style s;
  EXPECT_EQ(s.color(gx_dim::DIMCLRE), 0x00FFFF);
  EXPECT_EQ(s.color(gx_dim::DIMCLRT), 0xFFFF00);
  EXPECT_EQ(s.color(gx_dim::DIMCLRD), 0xFF00FF);
  EXPECT_EQ(s.int_val(gx_dim::DIMDEC), 4);
  EXPECT_EQ(s.int_val(gx_dim::DIMTZIN), 0);
  EXPECT_EQ(s.int_val(gx_dim::int_unassigned_13), 1);
  EXPECT_EQ(s.real_val(gx_dim::DIMALTF), 25.4);
  EXPECT_EQ(s.real_val(gx_dim::DIMASZ), 3.0);
  EXPECT_EQ(s.real_val(gx_dim::DIMTXT), 3.0);
  EXPECT_EQ(s.real_val(gx_dim::DIMTFAC), 0.0);
  for (int i = 0; i < gx_dim::flag_count; ++i)
    EXPECT_EQ(s.bool_val(i), i == 3 || i == 10 || i == 11 || i == 15) << i;
  EXPECT_TRUE(s.show_value());
  EXPECT_FALSE(s.show_index());
  EXPECT_EQ(s.text_style().height(), 3.0);
  EXPECT_EQ(s.text_style().ali_flag(), 2);

  // real_count is one past the last real and -1 lies before the first integer: such writes must be
  // dropped, such reads give 0, and the neighbouring entry 0 keeps its 2.
  s.real_val(gx_dim::real_count, 9.0);
  s.int_val(-1, 9);
  s.color(3, 1);
  s.bool_val(21, false);
  EXPECT_EQ(s.real_val(gx_dim::real_count), 0.0);
  EXPECT_EQ(s.int_val(0), 2);
}

TEST(DimStyle, DecimalsAreBoundedWhateverTheFileSays) {
  GX_Dim_Style s;
  // dec goes into DIMDEC, and more than 16 decimals count as 16, so 65535 gives the same text as
  // 16.
  struct Case {
    uint16_t dec;
    double value;
    const char* text;
    const char* format;
  } cases[] = {
      {4, 10.0, "10.0000", "%.4f"},
      {0, 2.6, "3", "%.0f"},
      {16, 0.5, "0.5000000000000000", "%.16f"},
      {65535, 0.5, "0.5000000000000000", "%.16f"},
      // Halfway cases round as printf rounds them: by the double's exact value.
      {2, 0.125, "0.12", "%.2f"},
      {2, 2.675, "2.67", "%.2f"},
      {1, -0.04, "-0.0", "%.1f"},
  };
  for (const Case& c : cases) {
    s.int_val(gx_dim::DIMDEC, c.dec);
    EXPECT_EQ(s.format_value(c.value), c.text) << c.dec;
    EXPECT_EQ(s.get_dim_dec_string(), c.format) << c.dec;
  }
  s.int_val(gx_dim::DIMDEC, 2);
  // 1e300 has 301 digits before the point; the point and two decimals make 304.
  EXPECT_EQ(s.format_value(1e300).size(), 304u);  // long values are not cut short
  EXPECT_EQ(s.format_value(std::nan("")), "0.00");
}

TEST(DimStyle, ValuesDropTheZerosDimzinSuppresses) {
  GX_Dim_Style s;
  // In zin, 4 drops the zero before the point and 8 the zeros at the end, so 12 turns -0.25 at
  // three decimals from -0.250 into -.25. Zeros of a whole number stay (300), and a value that
  // rounds to nothing becomes a plain 0 without its sign.
  struct Case {
    uint16_t zin, dec;
    double value;
    const char* text;
  } cases[] = {
      {0, 2, 20.0, "20.00"},   {8, 2, 20.0, "20"},     {8, 2, 12.5, "12.5"},
      {8, 2, 0.0, "0"},        {8, 0, 300.0, "300"},   {4, 2, 0.5, ".50"},
      {12, 3, -0.25, "-.25"},  {12, 2, -0.001, "0"},   {3, 2, 0.5, "0.50"},
  };
  for (const Case& c : cases) {
    s.int_val(gx_dim::DIMZIN, c.zin);
    s.int_val(gx_dim::DIMDEC, c.dec);
    EXPECT_EQ(s.format_value(c.value), c.text) << c.zin << " " << c.value;
  }
}

TEST(DimStyle, RecordRoundTripKeepsTablesNotFlags) {
  GX_Dim_Style s;
  s.name("ISO-25");
  s.color(gx_dim::DIMCLRD, 0x123456);
  s.int_val(gx_dim::DIMADEC, 3);
  s.real_val(gx_dim::ARROW_SHAPE, 2.0);
  s.real_val(gx_dim::DIMGAP, 0.625);
  s.bool_val(gx_dim::DIMTOH, false);
  s.bool_val(gx_dim::DIMALT, true);
  s.show_value(false);
  s.show_index(true);
  Bytes bytes = record_of(s);
  ASSERT_EQ(bytes[0], 'Q');
  EXPECT_EQ(bytes[bytes.size() - 2], 2);  // show_value false is stored as 2

  GX_Drawing drawing;
  for (int k = 0; k < 2; ++k) {  // a second style of the same name is appended too
    Record_Reader r(bytes);
    // The drawing must be set before the record is processed, since the style read is added to
    // that drawing's list.
    r.io.drawing(&drawing);
    ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  }
  GX_Dim_Style* read = first_style(drawing);
  ASSERT_NE(read, nullptr);
  // Head and tail differ only if the second read added a style of its own instead of replacing the
  // first.
  EXPECT_NE(drawing.dim_style_list().get_tail(), read);
  EXPECT_EQ(read->char_name(), "ISO-25");
  EXPECT_EQ(read->color(gx_dim::DIMCLRD), 0x123456);
  EXPECT_EQ(read->int_val(gx_dim::DIMADEC), 3);
  EXPECT_EQ(read->real_val(gx_dim::ARROW_SHAPE), 2.0);
  EXPECT_EQ(read->real_val(gx_dim::DIMGAP), 0.625);
  EXPECT_FALSE(read->show_value());
  EXPECT_TRUE(read->show_index());
  // The record has no room for the flag table: it comes back with the defaults.
  EXPECT_TRUE(read->bool_val(gx_dim::DIMTOH));
  EXPECT_FALSE(read->bool_val(gx_dim::DIMALT));

  // A stored show byte of 0 reads as false.
  Bytes zero = bytes;
  zero[zero.size() - 2] = 0;
  GX_Drawing d2;
  Record_Reader rz(zero);
  rz.io.drawing(&d2);
  ASSERT_EQ(rz.io.process_next_object(), gx_result::ok);
  EXPECT_FALSE(first_style(d2)->show_value());
}

TEST(DimStyle, OldVersionsReadShorterTables) {
  GX_Dim_Style s;
  s.int_val(gx_dim::int_unassigned_13, 77);
  s.int_val(gx_dim::DIMADEC, 5);
  s.int_val(gx_dim::DIMZIN, 9);
  s.real_val(gx_dim::DIMTFAC, 4.0);
  s.real_val(gx_dim::DIMTXT, 6.0);
  // A version-464 record: 13 integers, 16 reals and no show bytes.
  GX_Dim_Style old_style;
  old_style.int_val(gx_dim::DIMZIN, 9);
  old_style.real_val(gx_dim::DIMTXT, 6.0);
  Bytes full = body_of(old_style);
  // Behind the name stand 3 colours of 4 bytes (12), 15 integers of 2 (30), 18 reals of 8 (144)
  // and the 2 show bytes, so name_end is where the colours begin.
  const size_t name_end = full.size() - (12 + 30 + 144 + 2);
  Bytes old(full.begin(), full.begin() + static_cast<long>(name_end + 12 + 26));
  // Keeping 26 of the 30 integer bytes leaves out the last two integers; copying resumes at the
  // reals and stops after 16 of them, 128 bytes.
  old.insert(old.end(), full.begin() + static_cast<long>(name_end + 12 + 30),
             full.begin() + static_cast<long>(name_end + 12 + 30 + 128));
  Record_Reader r(old);
  // The version has to be known before materialize, which takes the table lengths from it.
  r.io.version_read(464);
  GX_Dim_Style read;
  GX_Opcode op;
  ASSERT_EQ(read.materialize(op, r.io), gx_result::ok);
  EXPECT_EQ(read.int_val(gx_dim::DIMZIN), 9);
  // Index 13 is the first one past the 13 stored integers, so it keeps the default of 1.
  EXPECT_EQ(read.int_val(gx_dim::int_unassigned_13), 1);
  EXPECT_EQ(read.real_val(gx_dim::DIMTXT), 6.0);
  EXPECT_EQ(read.real_val(gx_dim::DIMTFAC), 0.0);
  EXPECT_TRUE(read.show_value());
  EXPECT_FALSE(read.show_index());
}

TEST(DimStyle, DamagedRecordIsRefusedAndChangesNothing) {
  GX_Dim_Style s;
  s.real_val(gx_dim::DIMASZ, 5.0);
  Bytes bytes = body_of(s);
  // Five bytes take away both show bytes and the last three of the final real, so the reals end
  // midway.
  Bytes cut(bytes.begin(), bytes.end() - 5);
  Bytes nan = bytes;
  // The reals start 144 + 2 bytes before the end, and DIMASZ is the second of them, hence the
  // further 8. Eight bytes of 0xFF there make a NaN.
  const size_t asz = bytes.size() - 2 - 144 + 8;
  for (int k = 0; k < 8; ++k) nan[asz + k] = 0xFF;
  Bytes huge_name = bytes;
  // The record body opens with the length of the name, low byte first; these four bytes make it
  // 0x7FFFFFFF, far more than the data holds.
  huge_name[0] = huge_name[1] = huge_name[2] = 0xFF;
  huge_name[3] = 0x7F;
  for (const Bytes* b : {&cut, &nan, &huge_name}) {
    Record_Reader r(*b);
    GX_Dim_Style read;
    GX_Opcode op;
    EXPECT_NE(read.materialize(op, r.io), gx_result::ok);
    // The cut record still holds the 5.0 whole, ahead of the damage, so finding the default 3.0
    // shows that nothing is taken over until the entire record has been read.
    EXPECT_EQ(read.real_val(gx_dim::DIMASZ), 3.0);
  }
}

TEST(DimStyle, CopyCarriesEverything) {
  GX_Dim_Style s;
  s.name("A");
  s.color(gx_dim::DIMCLRT, 7);
  s.bool_val(gx_dim::DIMTIX, true);
  s.text_style().width_scale(0.7);
  // With a null target copy_to makes the new style itself, and the caller has to delete it.
  GX_Object* target = nullptr;
  ASSERT_TRUE(s.copy_to(target));
  auto* c = dynamic_cast<GX_Dim_Style*>(target);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->char_name(), "A");
  EXPECT_EQ(c->color(gx_dim::DIMCLRT), 7);
  EXPECT_TRUE(c->bool_val(gx_dim::DIMTIX));
  EXPECT_EQ(c->text_style().width_scale(), 0.7);
  delete target;
  GX_Text_Style other;
  // A target that already exists must be a dimension style; one of another type is refused with
  // false.
  GX_Object* wrong = &other;
  EXPECT_FALSE(s.copy_to(wrong));
}
