// Text styles: defaults, property codes, fonts with their fallbacks, and the file records.

#include <gtest/gtest.h>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_shx_library.h"
#include "kernel/text/gx_text_style.h"
#include "tests/support/mem_stream.h"
#include "tests/text/text_test_util.h"
#include "tools/shp2shx/shx_writer.h"

namespace {

using namespace gx_prop;

// Exercises a text style from its defaults through font lookup to its stored records. Fonts are
// compiled in memory from shape source text and written into a temporary folder, which has to be
// in place before a style names a font. Records are written to memory and read back through a
// drawing, either as one whole style or as separate option records that the stream gathers for a
// later sync_read.
std::string font_bytes(const std::string& shp) {
  GX_Shp_Source src;
  src.parse(shp);
  std::vector<uint8_t> out;
  std::string error;
  write_shx(src, out, error);
  return bytes_text(out);
}

// A fonts folder with the two default fonts and one more.
struct Style_Fonts : Fonts_Dir {
  Style_Fonts() {
    std::string main = font_bytes("*0,4,t\n10,2,0,0\n*65,2,\n010,0\n");
    write("txt.shx", main);
    write("romans.shx", main);
    // The big font defines a single character, 0B0A1, whose lead byte B0 lies in the declared
    // range 081 to 0FE. FontsComeFromTheCacheWithFallbacks looks for that code to recognise this
    // font.
    write("gbcbig.shx", font_bytes("*BIGFONT 1,1,081,0FE\n*0,5,b\n8,0,0,0,0\n*0B0A1,2,\n010,0\n"));
  }
};

using Record_Writer = Mem_Writer_Of<GX_Krx_Stream>;
class Record_Reader : public Mem_Reader_Of<GX_Krx_Stream> {
 public:
  // The data begins directly with a record, so the flag has to be set before the first
  // process_next_object call.
  explicit Record_Reader(const Bytes& data) : Mem_Reader_Of(data) { io.set_have_read_first_opcode(1); }
};

TEST(TextStyle, DefaultsAndPropertyCodes) {
  GX_Text_Style s;
  EXPECT_STREQ(s.name().ascii(), "*no name");
  EXPECT_EQ(s.height(), 10.0);
  EXPECT_EQ(s.width_scale(), 0.0);
  EXPECT_EQ(s.font_lib(), nullptr);
  // A height of zero or below is ignored, so the default 10 survives both calls.
  s.set_real(prop_text_height, 0.0, 0);
  s.set_real(prop_text_height, -1.0, 0);
  EXPECT_EQ(s.get_real(prop_text_height, 0), 10.0);
  s.set_real(prop_text_height, 2.5, 0);
  s.set_real(prop_text_width_scale, 0.0, 0);
  s.set_real(prop_text_angle, 0.5, 0);
  s.set_real(prop_text_oblique, 0.25, 0);
  EXPECT_EQ(s.height(), 2.5);
  EXPECT_EQ(s.get_real(prop_text_width_scale, 0), 0.0);
  EXPECT_EQ(s.angle(), 0.5);
  EXPECT_EQ(s.oblique_angle(), 0.25);
  EXPECT_EQ(s.get_real(-999, 0), 0.0);
  EXPECT_STREQ(s.get_string(prop_text_font, 0), "");
  // The height is a real property: asked for as an integer it gives 0, not a truncated 2.
  EXPECT_EQ(s.get_int(prop_text_height, 0), 0);
}

TEST(TextStyle, FontsComeFromTheCacheWithFallbacks) {
  Style_Fonts fonts;
  // After the height and width scale come the oblique angle (0.1), then the text angle (0.2), the
  // font style and the alignment flag; the two angles are easily swapped.
  GX_Text_Style s("Main", "romans.shx", "nosuchbig.shx", 3.5, 0.8, 0.1, 0.2, 4, 2);
  ASSERT_NE(s.font_lib(), nullptr);
  EXPECT_STREQ(s.get_string(prop_text_font, 0), "romans.shx");
  // A missing big font is drawn with the default big font's glyphs.
  ASSERT_NE(s.big_font_lib(), nullptr);
  EXPECT_NE(static_cast<GX_Shx_Library*>(s.big_font_lib())->char_list().find(0xB0A1), nullptr);
  EXPECT_EQ(s.oblique_angle(), 0.1);
  EXPECT_EQ(s.angle(), 0.2);
  // The same file is one library, found again in the cache.
  GX_Text_Style t;
  // Only the case differs from the name used for s, so equal pointers show that the lookup ignores
  // case.
  t.set_string(prop_text_font, "ROMANS.SHX", 0);
  EXPECT_EQ(t.font_lib(), s.font_lib());
  // The cast picks the overload taking a file name, since font_lib also accepts a library pointer.
  // A null name keeps the current font.
  t.font_lib(static_cast<const char*>(nullptr));
  EXPECT_EQ(t.font_lib(), s.font_lib());

  // copy_to takes values, fonts and name but leaves the GDI settings.
  t.use_gdi(1);
  t.fixed_height(1);
  t.gdi_font("Arial");
  s.copy_to(t);
  EXPECT_STREQ(t.name().ascii(), "Main");
  EXPECT_EQ(t.height(), 3.5);
  EXPECT_EQ(t.ali_flag(), 2);
  EXPECT_EQ(t.use_gdi(), 1);
  EXPECT_STREQ(t.gdi_font().ascii(), "Arial");

  GX_Text_Style d;
  d.load_default();
  EXPECT_STREQ(d.name().ascii(), "*default");
  EXPECT_EQ(d.width_scale(), 1.0);
  EXPECT_STREQ(d.font_lib()->file_name(), "txt.shx");
  EXPECT_STREQ(d.big_font_lib()->file_name(), "gbcbig.shx");
}

TEST(TextStyle, RecordRoundTrip) {
  Style_Fonts fonts;
  GX_Text_Style s("Notes", "romans.shx", nullptr, 2.5, 0.9, 0.3, 0.4, 0x100, 512);
  Record_Writer w;
  ASSERT_EQ(s.serialize(w.io), gx_result::ok);
  Bytes bytes = w.bytes();
  ASSERT_EQ(bytes[0], 'u');

  GX_Drawing drawing;
  Record_Reader r(bytes);
  // The drawing must be set before reading, because the style is looked up there afterwards.
  r.io.drawing(&drawing);
  ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
  auto* read = dynamic_cast<GX_Text_Style*>(drawing.find_text_style("NOTES"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->height(), 2.5);
  EXPECT_EQ(read->width_scale(), 0.9);
  EXPECT_EQ(read->oblique_angle(), 0.3);
  EXPECT_EQ(read->angle(), 0.4);
  EXPECT_EQ(read->font_style(), 0x100);
  EXPECT_EQ(read->ali_flag(), 512);
  EXPECT_EQ(read->font_lib(), s.font_lib());
  EXPECT_EQ(read->big_font_lib(), nullptr);  // "*no font"

  // A record cut short, or with a height that is no number, is refused.
  Bytes cut(bytes.begin(), bytes.end() - 3);
  Record_Reader rc(cut);
  rc.io.drawing(&drawing);
  EXPECT_NE(rc.io.process_next_object(), gx_result::ok);
  Bytes nan = bytes;
  // The last 40 bytes match four 8-byte reals, height first, plus two 4-byte integers. Eight FF
  // bytes make a double that is NaN.
  size_t reals = nan.size() - 40;
  for (int k = 0; k < 8; ++k) nan[reals + k] = 0xFF;
  Record_Reader rn(nan);
  rn.io.drawing(&drawing);
  EXPECT_NE(rn.io.process_next_object(), gx_result::ok);
}

TEST(TextStyle, OptionRecordsOnlyForChangedValues) {
  Style_Fonts fonts;
  GX_Text_Style s("Notes", "romans.shx", "gbcbig.shx", 2.5, 0.9, 0.0, 0.0, 0, 0);
  Record_Writer w;
  ASSERT_EQ(s.sync_write(w.io), gx_result::ok);
  size_t first = w.bytes().size();
  EXPECT_GT(first, 0u);
  // The same stream is used again because it remembers the values already written; a fresh one
  // would get the records anew.
  ASSERT_EQ(s.sync_write(w.io), gx_result::ok);
  EXPECT_EQ(w.bytes().size(), first);  // the second text writes nothing

  // Reading the records back gives a style with the same values and fonts.
  GX_Drawing drawing;
  Record_Reader r(w.bytes());
  r.io.drawing(&drawing);
  // Option records change the reader's state and not a style, so all are consumed before sync_read
  // copies that state into t.
  while (r.io.process_next_object() == gx_result::ok) {
  }
  GX_Text_Style t;
  GX_Opcode op;
  ASSERT_EQ(t.sync_read(op, r.io), gx_result::ok);
  // A new style has height 10 and width scale 0, so 2.5 and 0.9 can only come from the records.
  EXPECT_EQ(t.height(), 2.5);
  EXPECT_EQ(t.width_scale(), 0.9);
  EXPECT_EQ(t.font_lib(), s.font_lib());
  EXPECT_EQ(t.big_font_lib(), s.big_font_lib());
}

}  // namespace
