#include <gtest/gtest.h>

#include <cmath>

#include "kernel/core/krx/gx_rendition_attributes.h"
#include "tests/krx/format/krx_format_util.h"

namespace {

Bytes record(uint8_t op, const Bytes& operand) { return bytes_of({op}) + operand; }

TEST(RenditionAttributes, RecordBytesAndDefaults) {
  struct Case {
    const GX_Object& record;
    Bytes bytes;
  };
  GX_Width width(0.25);
  GX_Display_Width display(3);
  GX_Line_Scale scale(2.0);
  GX_Thickness thickness(1.5);
  GX_Font_Style_Option style(7);
  GX_Text_Style_Name name("Standard");
  for (const Case& c : {Case{width, record('j', double_bytes(0.25))},
                        Case{display, bytes_of({0x68, 3, 0, 0, 0})},
                        Case{scale, record('i', double_bytes(2.0))},
                        Case{thickness, record('n', double_bytes(1.5))},
                        Case{style, record('o', int_bytes(7))},
                        Case{name, record('w', name_bytes("Standard"))}}) {
    Record_Writer w;
    ASSERT_EQ(c.record.serialize(w.io), gx_result::ok);
    EXPECT_EQ(w.bytes(), c.bytes) << c.record.object_id();
  }
  EXPECT_EQ(GX_Line_Scale().value(), 1.0);
  EXPECT_EQ(GX_Width().value(), 0.0);
  EXPECT_EQ(GX_Thickness().value(), 0.0);
}

TEST(RenditionAttributes, ReadingAppliesEveryRecordToTheState) {
  // Thickness and oblique angle are applied too, so entities keep the values they were
  // written with.
  std::string long_name(1000, 'n');
  Bytes in = record('i', double_bytes(2.0)) + record('j', double_bytes(0.25)) +
             record('n', double_bytes(1.5)) + record('h', int_bytes(4)) +
             record('H', double_bytes(3.5)) + record('K', double_bytes(0.8)) +
             record('d', double_bytes(0.5)) + record('A', double_bytes(0.2)) +
             record('b', int_bytes(9)) + record('o', int_bytes(2)) + record('C', int_bytes(77)) +
             record('w', name_bytes(long_name)) + record(0x06, name_bytes("romans.shx")) +
             record(0x0C, name_bytes("gbcbig.shx")) + record('J', name_bytes("DOOR")) +
             bytes_of({0x04, 7, 0x03, 1, 0, 0, 0});
  Record_Reader r(in);
  for (int i = 0; i < 17; ++i) ASSERT_EQ(r.io.process_next_object(), gx_result::ok) << i;
  const GX_FIFO_Rendition& s = r.io.fifo();
  EXPECT_EQ(s.line_scale(), 2.0);
  EXPECT_EQ(s.width(), 0.25);
  EXPECT_EQ(s.thickness(), 1.5);
  EXPECT_EQ(s.display_width(), 4);
  EXPECT_EQ(s.text_heigh(), 3.5);
  EXPECT_EQ(s.text_width_scale(), 0.8);
  EXPECT_EQ(s.text_angle(), 0.5);
  EXPECT_EQ(s.font_oblique_angle(), 0.2);
  EXPECT_EQ(s.text_flag(), 9);
  EXPECT_EQ(s.font_flag(), 2);
  EXPECT_EQ(s.text_style_name(), long_name);  // names longer than 255 bytes stay whole
  EXPECT_STREQ(s.font_name(), "romans.shx");
  EXPECT_STREQ(s.big_font_name(), "gbcbig.shx");
  EXPECT_STREQ(s.block_name(), "DOOR");
  // The byte attribute consumed exactly its one operand: the colour after it was read.
  EXPECT_EQ(s.color(), 1u);
}

TEST(RenditionAttributes, ByteAttributeOpcodes) {
  Record_Reader ok_f(bytes_of({'F'}));
  GX_Opcode f;
  f.set_single_byte('F');
  std::unique_ptr<GX_Object> b = GX_Byte_Attribute::make();
  EXPECT_EQ(b->materialize(f, ok_f.io), gx_result::ok);
  GX_Opcode other;
  other.set_single_byte('Q');
  EXPECT_EQ(b->materialize(other, ok_f.io), gx_result::corrupt_data);
  GX_Opcode binary;
  binary.set_extended_binary(4, 1);
  EXPECT_EQ(b->materialize(binary, ok_f.io), gx_result::corrupt_data);
}

class RenditionWriting : public ::testing::Test {
 protected:
  Bytes write_entity(Record_Writer& w, uint32_t color, double width, GX_Layer* layer,
                     GX_Line_Type* line_type = nullptr) {
    size_t before = w.bytes().size();
    EXPECT_TRUE(w.io.fifo().write_sync_prop(color, 0, 1.0, width, 0.0, line_type, layer, nullptr));
    Bytes all = w.bytes();
    return Bytes(all.begin() + long(before), all.end());
  }
  Fake_Link link;
};

TEST_F(RenditionWriting, OnlyChangedValuesAreWritten) {
  Fake_Tag l0{"0"}, walls{"walls"}, walls_again{"walls"}, unnamed{""}, dashed{"DASHED"};
  Record_Writer w;
  // The state starts with width and line scale 1.0 and thickness 0: nothing but the layer.
  EXPECT_EQ(write_entity(w, 0, 1.0, link.layer(l0)), record('x', name_bytes("0")));
  EXPECT_EQ(write_entity(w, 0, 1.0, link.layer(l0)), Bytes());
  EXPECT_EQ(write_entity(w, 0xFF, 0.5, link.layer(l0), link.line_type(dashed)),
            bytes_of({0x03, 0xFF, 0, 0, 0}) + record('j', double_bytes(0.5)) +
                record('7', name_bytes("DASHED")));
  // Back to no line type writes an empty name.
  EXPECT_EQ(write_entity(w, 0xFF, 0.5, link.layer(l0)), record('7', name_bytes("")));
  // A layer without a name is never written and the state keeps the previous layer.
  EXPECT_EQ(write_entity(w, 0xFF, 0.5, link.layer(unnamed)), Bytes());
  EXPECT_EQ(w.io.fifo().layer(), link.layer(l0));
  // Layers are told apart by identity: two layers of one name are both written.
  EXPECT_EQ(write_entity(w, 0xFF, 0.5, link.layer(walls)), record('x', name_bytes("walls")));
  EXPECT_EQ(write_entity(w, 0xFF, 0.5, link.layer(walls_again)), record('x', name_bytes("walls")));
  // A NaN never differs.
  EXPECT_EQ(write_entity(w, 0xFF, std::nan(""), link.layer(walls_again)), Bytes());
}

TEST_F(RenditionWriting, ANewFileStartsFromAFreshState) {
  // A layer pointer left from an earlier file must not suppress the record in the next one:
  // its reader starts with no layer.
  Fake_Tag l{"A"};
  Record_Writer first;
  first.io.fifo().write_sync_prop(5, 0, 1.0, 1.0, 0.0, nullptr, link.layer(l), nullptr);
  first.io.begin_file();
  size_t before = first.bytes().size();
  first.io.fifo().write_sync_prop(5, 0, 1.0, 1.0, 0.0, nullptr, link.layer(l), nullptr);
  Bytes all = first.bytes();
  EXPECT_EQ(Bytes(all.begin() + long(before), all.end()),
            bytes_of({0x03, 5, 0, 0, 0}) + record('x', name_bytes("A")));
}

TEST_F(RenditionWriting, FontAndBlockNameRecords) {
  Record_Writer w;
  GX_FIFO_Rendition& s = w.io.fifo();
  ASSERT_TRUE(s.write_sync_font(2.5, 1.0, 0.0, 0.0, 0, 0, "Standard", "txt.shx", nullptr));
  EXPECT_EQ(w.bytes(), record('H', double_bytes(2.5)) + record('w', name_bytes("Standard")) +
                           record(0x06, name_bytes("txt.shx")));
  // The null big-font name replaced the state's style name, so the same style is written
  // again next time.
  size_t before = w.bytes().size();
  ASSERT_TRUE(s.write_sync_font(2.5, 1.0, 0.0, 0.0, 0, 0, "Standard", "txt.shx", "big.shx"));
  Bytes all = w.bytes();
  EXPECT_EQ(Bytes(all.begin() + long(before), all.end()),
            record('w', name_bytes("Standard")) + record(0x0C, name_bytes("big.shx")));

  before = w.bytes().size();
  EXPECT_FALSE(s.write_sync_blk_name(nullptr));
  EXPECT_TRUE(s.write_sync_blk_name("DOOR"));
  EXPECT_FALSE(s.write_sync_blk_name("DOOR"));
  all = w.bytes();
  EXPECT_EQ(Bytes(all.begin() + long(before), all.end()), record('J', name_bytes("DOOR")));
}

TEST_F(RenditionWriting, WrittenRecordsReadBackIntoTheSameState) {
  Record_Writer w;
  GX_FIFO_Rendition& s = w.io.fifo();
  s.write_sync_prop(0x123456, 2, 3.0, 0.5, 0.25, nullptr, nullptr, nullptr);
  s.write_bylayerbyblock(true, false, false, false, false, false);
  s.write_sync_font(2.0, 0.7, 0.1, 0.3, 4, 5, "S", "f.shx", "b.shx");
  Record_Reader r(w.bytes());
  GX_Result res;
  while ((res = r.io.process_next_object()) == gx_result::ok) {
  }
  // Only the end of the data stopped the loop.
  EXPECT_TRUE(res == gx_result::waiting_for_data || res == gx_result::end_of_file ||
              res == gx_result::read_error)
      << res;
  const GX_FIFO_Rendition& t = r.io.fifo();
  EXPECT_EQ(t.color(), 0x123456u);
  EXPECT_EQ(t.display_width(), 2);
  EXPECT_EQ(t.line_scale(), 3.0);
  EXPECT_EQ(t.width(), 0.5);
  EXPECT_EQ(t.thickness(), 0.25);
  EXPECT_TRUE(t.color_by_layer());
  EXPECT_EQ(t.text_heigh(), 2.0);
  EXPECT_EQ(t.text_width_scale(), 0.7);
  EXPECT_EQ(t.text_angle(), 0.1);
  EXPECT_EQ(t.font_oblique_angle(), 0.3);
  EXPECT_EQ(t.text_flag(), 4);
  EXPECT_EQ(t.font_flag(), 5);
  EXPECT_STREQ(t.text_style_name(), "S");
  EXPECT_STREQ(t.font_name(), "f.shx");
  EXPECT_STREQ(t.big_font_name(), "b.shx");
}

}  // namespace

namespace {

TEST(RenditionCollecting, ObjectsGoToTheDrawingAndBlocksAreMadeByName) {
  Line_Registration lines;
  GX_Drawing d;
  GX_FIFO_Rendition s(&d);
  EXPECT_EQ(s.creating_list(), &d.object_list());
  auto* line = new Test_Line;
  s.add_object(line);
  s.add_object(line);  // already the tail
  s.add_object(nullptr);
  EXPECT_EQ(d.object_list().count(), 1);
  // The block kind registered by the entity layer makes a block of a new name.
  EXPECT_TRUE(s.start_block(GX_String("DOOR"), Zy_Pt()));
  EXPECT_NE(s.block(), nullptr);
  EXPECT_TRUE(s.set_block_base(Zy_Pt(1, 1, 0)));
  EXPECT_TRUE(s.end_block());
  EXPECT_EQ(s.block(), nullptr);
  EXPECT_NE(d.find_block("DOOR"), nullptr);
  GX_FIFO_Rendition none;
  EXPECT_EQ(none.creating_list(), nullptr);
  EXPECT_FALSE(none.start_block(GX_String("X"), Zy_Pt()));
}

}  // namespace
