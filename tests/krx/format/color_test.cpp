/*
 * Pins down the byte layout and reading effects of colour, by-layer, by-block and colour-map
 * records, together with palette lookup and the tracking of pending rendition changes. Most tests
 * serialize into a Record_Writer and compare bytes, or feed bytes to a Record_Reader. There,
 * process_next_object applies a record to the stream's state, which the tests then inspect. The
 * last test checks the global colour and width tables.
 */
#include <gtest/gtest.h>

#include "kernel/core/file/gx_rendition.h"
#include "kernel/core/gx_url.h"
#include "kernel/core/krx/gx_color.h"
#include "kernel/core/krx/gx_opcode.h"
#include "tests/krx/format/krx_format_util.h"

namespace {

// Builds an opaque colour; tests where alpha matters call GX_RGBA32 directly.
GX_RGBA32 rgb(int r, int g, int b) { return GX_RGBA32(r, g, b, 255); }

TEST(Color, RecordBytesAndReadingSetsTheRenditionColour) {
  Record_Writer w;
  ASSERT_EQ(GX_Color(uint32_t(0x0000FF)).serialize(w.io), gx_result::ok);
  // The opcode byte 0x03 is followed by the 32-bit value, low byte first, so red (0x0000FF) puts
  // its 0xFF right after the opcode.
  EXPECT_EQ(w.bytes(), bytes_of({0x03, 0xFF, 0, 0, 0}));

  Record_Reader r(w.bytes());
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  EXPECT_EQ(r.io.fifo().color(), 0x0000FFu);
}

TEST(Color, ValueStartsAtZeroAndParenthesisedRecordStandsForWhite) {
  EXPECT_EQ(GX_Color().value(), 0u);
  // Passing components does not set value(), which stays zero for this constructor as well.
  EXPECT_EQ(GX_Color(1, 2, 3, color_map_cube).value(), 0u);
  // "(Color" operands are skipped up to the matching ')' and the record is white.
  Record_Reader r(bytes_of("(Color 1 2 3 (x)) ") + bytes_of({0x03, 5, 0, 0, 0}));
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  EXPECT_EQ(r.io.fifo().color(), 0xFFFFFFu);
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  EXPECT_EQ(r.io.fifo().color(), 5u);
}

TEST(Color, ByLayerAndByBlockRecords) {
  struct Case {
    GX_Object* record;
    Bytes bytes;
  };
  GX_Color_By_Layer layer_on(true), layer_off(false);
  GX_Color_By_Block block_on(true);
  for (const Case& c : {Case{&layer_on, bytes_of({0x3D, 1})}, Case{&layer_off, bytes_of({0x3D, 0})},
                        Case{&block_on, bytes_of({0x3C, 1})}}) {
    Record_Writer w;
    ASSERT_EQ(c.record->serialize(w.io), gx_result::ok);
    EXPECT_EQ(w.bytes(), c.bytes);
  }
  // Only the byte 1 means true.
  Record_Reader r(bytes_of({0x3D, 1, 0x3C, 1, 0x3D, 2}));
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  EXPECT_TRUE(r.io.fifo().color_by_layer());
  EXPECT_TRUE(r.io.fifo().color_by_block());
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  EXPECT_FALSE(r.io.fifo().color_by_layer());
}

TEST(ColorMap, BuiltInPalettes) {
  GX_Color_Map def;
  EXPECT_EQ(def.count(), 256);
  EXPECT_EQ(def.map(10), rgb(0, 0, 0));
  EXPECT_EQ(def.map(225), rgb(255, 255, 255));
  EXPECT_EQ(def.map(230), rgb(53, 53, 53));
  EXPECT_EQ(def.map(215), rgb(255, 204, 51));
  EXPECT_EQ(def.map(8), rgb(192, 220, 192));
  EXPECT_EQ(def.map(246), rgb(255, 251, 240));

  // The argument 37 picks a different built-in palette: entry 10 is red here but black in the
  // default map.
  GX_Color_Map early(37);
  struct Row {
    int i, r, g, b;
  };
  for (Row row : {Row{9, 220, 220, 220}, Row{10, 255, 0, 0}, Row{11, 255, 127, 127},
                  Row{13, 221, 110, 110}, Row{15, 184, 92, 92}, Row{17, 149, 74, 74},
                  Row{19, 114, 57, 57}, Row{20, 255, 63, 0}, Row{21, 255, 159, 127},
                  Row{22, 221, 55, 0}, Row{23, 221, 138, 110}, Row{249, 114, 57, 71},
                  Row{250, 84, 84, 84}, Row{255, 255, 255, 255}})
    EXPECT_EQ(early.map(uint8_t(row.i)), rgb(row.r, row.g, row.b)) << "entry " << row.i;
}

TEST(ColorMap, MapToIndexAndClosestIndex) {
  GX_Color_Map def;
  GX_RGBA32 white = rgb(255, 255, 255);
  // The cube index is computed without looking at the map: white is level 5 of 0 to 5 in each
  // channel, giving 5*36 + 5*6 + 5 = 215. In the default map the cube starts at entry 10, so entry
  // 215 holds (255, 204, 51) and the exact-cube lookup below fails.
  EXPECT_EQ(GX_Color::map_to_index(white, color_map_cube, def), 215);
  EXPECT_EQ(GX_Color::map_to_index(white, color_map_exact_cube, def), -1);
  // Not at its cube index, but entry 225 holds white.
  EXPECT_EQ(GX_Color::map_to_index(white, color_map_exact_closest, def), 225);
  EXPECT_EQ(GX_Color::map_to_index(white, color_map_closest, def), 225);
  // Black computes to index 0, and entry 0 of the default map really is black, so the exact check
  // passes.
  EXPECT_EQ(GX_Color::map_to_index(rgb(0, 0, 0), color_map_exact_cube, def), 0);
  // No entry equals this colour, and exact_closest does not settle for a near one.
  EXPECT_EQ(GX_Color::map_to_index(rgb(1, 2, 200), color_map_exact_closest, def), -1);
  EXPECT_EQ(GX_Color::map_to_index(white, color_map_none, def), -1);

  // The cube's (255, 0, 0) comes before entry 249, which holds the same colour.
  EXPECT_EQ(def.closest_index(GX_Color(250, 0, 0, color_map_none)), 190);
  // A colour that names its own index is taken at its word when the map agrees.
  EXPECT_EQ(def.closest_index(GX_Color(249, def)), 249);
  GX_Color_Map empty;
  empty.clear();
  EXPECT_EQ(empty.closest_index(GX_Color()), -1);

  Record_Writer w;
  GX_RGBA32 forty[40];
  for (auto& c : forty) c = rgb(9, 9, 9);
  GX_Color_Map small(40, forty, w.io);
  // 300 % 256 is 44, which lies past the 40 colours supplied; entries that were not supplied read
  // as opaque black.
  EXPECT_EQ(small.map(uint8_t(300 % 256)), GX_RGBA32(0, 0, 0, 255));
  EXPECT_EQ(small.incarnation(), 1);
}

TEST(ColorMap, BinaryRecordReadsBackWhatItWrites) {
  // 256 is the count that does not fit the single count byte and is written as 0; 3 is an ordinary
  // case.
  for (int count : {3, 256}) {
    Record_Writer w;
    GX_Color_Map source(37);
    GX_RGBA32 colors[256];
    // The channels differ from one another and alpha is not 255, so swapped channels or a dropped
    // alpha would show up.
    for (int i = 0; i < count; ++i) colors[i] = GX_RGBA32(i, 255 - i, i / 2, 200);
    source.set(count, colors, w.io);
    ASSERT_EQ(source.serialize(w.io), gx_result::ok);
    Bytes b = w.bytes();
    // The size field covers what follows it: two opcode bytes, the count byte, the colours and the
    // closing brace. For three colours that is 2 + 1 + 12 + 1 = 16, and with the '{' and the four
    // size bytes the record has 21 bytes.
    ASSERT_EQ(b.size(), size_t(7 + 1 + 4 * count + 1));
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8),
              bytes_of({'{', (4 * count + 4) & 0xFF, (4 * count + 4) >> 8, 0, 0, 1, 0,
                        count == 256 ? 0 : count}));
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 12), bytes_of({0, 255, 0, 200}));  // r g b a
    EXPECT_EQ(b.back(), '}');

    Record_Reader r(b);
    ASSERT_EQ(r.io.get_next_object(), gx_result::ok) << count;
    // The pointer is borrowed from the reader and is not deleted here; the cast also proves that
    // the opcode produced a colour map.
    auto* read = dynamic_cast<GX_Color_Map*>(r.io.current_object());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->count(), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(read->map()[i], colors[i]);
  }
}

TEST(ColorMap, DamagedBinaryRecordsAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes three_colours = bytes_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // Each record breaks one rule. The correct size for three colours is 16, so 99 fails on the
  // size, while the other two carry 16 and fail on the last byte or on missing data.
  for (const Case& c : {
           Case{"size disagrees with count", bytes_of({'{', 99, 0, 0, 0, 1, 0, 3}) + three_colours + bytes_of({'}'})},
           Case{"no closing brace", bytes_of({'{', 16, 0, 0, 0, 1, 0, 3}) + three_colours + bytes_of({'x'})},
           Case{"cut short", bytes_of({'{', 16, 0, 0, 0, 1, 0, 3, 1, 2})},
       }) {
    Record_Reader r(c.bytes);
    EXPECT_NE(r.io.get_next_object(), gx_result::ok) << c.what;
  }
}

TEST(ColorMap, TextualFormIsWrittenAndSkippedOnReading) {
  Record_Writer w;
  // Turning binary data off is what makes serialize choose the parenthesised text.
  w.io.heuristics().set_allow_binary_data(false);
  // The text has four colours to a line, so a fifth is needed to show the wrap.
  GX_RGBA32 c[5] = {rgb(1, 2, 3), rgb(4, 5, 6), rgb(7, 8, 9), rgb(10, 11, 12), rgb(13, 14, 15)};
  GX_Color_Map m(5, c, w.io);
  ASSERT_EQ(m.serialize(w.io), gx_result::ok);
  Bytes written = w.bytes();
  std::string text(written.begin(), written.end());
  EXPECT_EQ(text, "\r\n(ColorMap 5\r\n\t1,2,3,255 4,5,6,255 7,8,9,255 10,11,12,255\r\n\t13,14,15,255)");

  // Reading the text leaves the map with no entries. The colour record appended here checks that
  // the whole text was consumed and the stream is still in step.
  Record_Reader r(bytes_of(text) + bytes_of({0x03, 7, 0, 0, 0}));
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  EXPECT_EQ(static_cast<GX_Color_Map*>(r.io.current_object())->count(), 0);
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  EXPECT_EQ(r.io.fifo().color(), 7u);
}

TEST(ColorMap, JustTheColoursAndTheDefaultProcess) {
  Record_Writer w;
  GX_Color_Map source(37);
  GX_RGBA32 colors[2] = {GX_RGBA32(1, 2, 3, 4), GX_RGBA32(5, 6, 7, 8)};
  source.set(2, colors, w.io);
  ASSERT_EQ(source.serialize_just_colors(w.io), gx_result::ok);
  GX_Opcode plain;  // no extended opcode: no size to agree with
  const Bytes b = w.bytes();
  Record_Reader r(b);
  GX_Color_Map read;
  const int before = read.count();
  // The second argument selects the form: 0 is textual and 1 is binary. The textual call must
  // leave the position at 0, because the binary call after it reads the same bytes from the start.
  ASSERT_EQ(read.materialize_just_colors(plain, 0, 0, r.io), gx_result::ok);
  EXPECT_EQ(read.count(), before);  // the textual form reads nothing
  EXPECT_EQ(r.io.logical_position(), 0);
  ASSERT_EQ(read.materialize_just_colors(plain, 1, 0, r.io), gx_result::ok);
  ASSERT_EQ(read.count(), 2);
  EXPECT_EQ(read.map()[1], colors[1]);
  // Two colours take eight bytes by themselves, so six cannot hold them and the read has to fail.
  Record_Reader cut(Bytes(b.begin(), b.begin() + 6));
  GX_Color_Map kept;
  EXPECT_NE(kept.materialize_just_colors(plain, 1, 0, cut.io), gx_result::ok);
  EXPECT_EQ(kept.count(), 256);  // a short record leaves the map as it was

  // The stream's current rendition takes a copy and marks its colour map pending.
  ASSERT_EQ(GX_Color_Map::default_process(read, r.io), gx_result::ok);
  EXPECT_EQ(r.io.rendition().color_map().count(), 2);
  EXPECT_EQ(r.io.rendition().color_map().map()[0], colors[0]);
  EXPECT_EQ(r.io.rendition().pending_mask(), GX_Rendition::kColorMapBit);
}

TEST(Rendition, DefaultsAndFlushingPendingChanges) {
  Record_Writer w;
  GX_Rendition& desired = w.io.desired_rendition();
  EXPECT_EQ(desired.revision(), 100);
  EXPECT_EQ(desired.color().rgba(), GX_RGBA32(255, 255, 255, 255));
  EXPECT_EQ(desired.color_map().count(), 256);
  EXPECT_EQ(desired.color_map().map(10), GX_RGBA32(0, 0, 0, 255));  // the default palette
  // Flushing the colour and colour-map bits marks them in the current rendition only.
  ASSERT_EQ(desired.flush(w.io, GX_Rendition::kColorBit | GX_Rendition::kColorMapBit |
                                    GX_Rendition::kUrlBit),
            gx_result::ok);
  EXPECT_EQ(w.io.rendition().pending_mask(), GX_Rendition::kColorBit | GX_Rendition::kColorMapBit);
  EXPECT_EQ(desired.pending_mask(), 0u);

  // The link record settles the second mask and the link bit and writes only "(URL)".
  desired.set_second_mask(0x80);
  // The colour bit is set alongside the link bit to show that writing a link leaves unrelated
  // pending changes alone.
  desired.set_pending(GX_Rendition::kUrlBit | GX_Rendition::kColorBit);
  ASSERT_EQ(GX_URL().serialize(w.io), gx_result::ok);
  EXPECT_EQ(w.bytes(), bytes_of("(URL)"));
  EXPECT_EQ(desired.second_mask(), 0u);
  EXPECT_EQ(desired.pending_mask(), GX_Rendition::kColorBit);
}

TEST(ColorTables, ExportedIndexTables) {
  struct Row {
    int i;
    uint32_t v;
  };
  // The values have red in the low byte, so index 1 is red and index 5 is blue. This table is not
  // the 37 palette: index 13 is 0x6666CC, or (204, 102, 102), where that palette has (221, 110,
  // 110).
  for (Row row : {Row{0, 0x000000}, Row{1, 0x0000FF}, Row{2, 0x00FFFF}, Row{3, 0x00FF00},
                  Row{4, 0xFFFF00}, Row{5, 0xFF0000}, Row{6, 0xFF00FF}, Row{7, 0x000000},
                  Row{8, 0x808080}, Row{9, 0xC0C0C0}, Row{10, 0x0000FF}, Row{11, 0x7F7FFF},
                  Row{12, 0x0000CC}, Row{13, 0x6666CC}, Row{14, 0x000099}, Row{15, 0x4C4C99},
                  Row{16, 0x00007F}, Row{17, 0x3F3F7F}, Row{18, 0x00004C}, Row{19, 0x26264C},
                  Row{250, 0x333333}, Row{251, 0x5B5B5B}, Row{252, 0x848484},
                  Row{253, 0xADADAD}, Row{254, 0xD6D6D6}, Row{255, 0xFFFFFF}})
    EXPECT_EQ(acad_color[row.i], row.v) << "index " << row.i;
  // The print colours must equal the screen table entry by entry, and the widths must all start at
  // zero.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(print_color[i], acad_color[i]);
    EXPECT_EQ(print_width[i], 0.0);
  }
  EXPECT_FALSE(use_plot_style);
}

}  // namespace
