/*
 * Checks what fill a background holds after being set from a colour, an image file or a saved
 * record, and what it writes back. A record is the mode, the length-prefixed image path, then a
 * byte count followed by that many PNG bytes. The tests write through save, read the bytes back
 * through load, and also feed load hand-made records whose count or picture data is bad.
 */
#include <gtest/gtest.h>

#include "kernel/core/krx/gx_object_background.h"
#include "tests/krx/format/krx_format_util.h"
#include "zyimage/cx_image.h"

namespace {

TEST(Background, NewBackgroundHasNoFillAndSavesAnEmptyRecord) {
  GX_Object_Background bg;
  EXPECT_EQ(bg.brush(), nullptr);
  Record_Writer w;
  ASSERT_EQ(bg.save(w.io), gx_result::ok);
  // The three zeros are the mode, the length of an empty path and the image byte count.
  EXPECT_EQ(w.bytes(), int_bytes(0) + int_bytes(0) + int_bytes(0));
}

TEST(Background, ImageRecordRoundTripAndColourDropsTheImage) {
  Temp_Dir dir;
  CxImage tile;
  ASSERT_NE(tile.Create(4, 3, 24, CXIMAGE_FORMAT_PNG), nullptr);
  std::string path = dir.file("tile.png");
  // The tile has to be on disk first, because init_image is given a path and not pixels.
  ASSERT_TRUE(tile.Save(path.c_str(), CXIMAGE_FORMAT_PNG));

  GX_Object_Background bg;
  bg.init_image(path.c_str());
  bg.mode(7);
  ASSERT_NE(bg.image(), nullptr);
  EXPECT_NE(bg.brush(), nullptr);
  Record_Writer w;
  ASSERT_EQ(bg.save(w.io), gx_result::ok);
  Bytes b = w.bytes();
  // Mode, path, then PNG bytes (the signature follows the count).
  size_t at = 4 + 4 + path.size() + 4;
  ASSERT_GT(b.size(), at + 8);
  // A PNG signature starts with one non-letter byte, so the letters sit at offsets 1 to 3 from the
  // image data.
  EXPECT_EQ(Bytes(b.begin() + long(at) + 1, b.begin() + long(at) + 4), bytes_of("PNG"));

  Record_Reader r(b);
  GX_Object_Background read;
  ASSERT_EQ(read.load(r.io), gx_result::ok);
  EXPECT_EQ(read.mode(), 7);
  EXPECT_EQ(read.image_file(), path);
  ASSERT_NE(read.image(), nullptr);
  EXPECT_EQ(read.image()->GetWidth(), 4u);
  EXPECT_EQ(read.image()->GetHeight(), 3u);
  EXPECT_NE(read.brush(), nullptr);

  // A copy owns its own brush.
  GX_Object_Background copy(read);
  EXPECT_NE(copy.brush(), nullptr);
  EXPECT_NE(copy.brush(), read.brush());

  read.init_color(0x0000FF);
  EXPECT_EQ(read.image(), nullptr);
  EXPECT_NE(read.brush(), nullptr);
  Record_Writer w2;
  ASSERT_EQ(read.save(w2.io), gx_result::ok);
  Bytes b2 = w2.bytes();
  // The record ends with the image byte count when no image follows, so its last four bytes must
  // be zero once the colour has replaced the picture.
  EXPECT_EQ(Bytes(b2.end() - 4, b2.end()), int_bytes(0));
}

TEST(Background, HostileByteCountsAreRefusedBeforeAllocating) {
  struct Case {
    int32_t count;
    GX_Result result;
  };
  // Three bytes follow the count. A negative count is read as no image and succeeds, while 1000
  // and 0x7FFFFFFF claim more than remains and fail.
  for (Case c : {Case{-5, gx_result::ok}, Case{0x7FFFFFFF, gx_result::corrupt_data},
                 Case{1000, gx_result::corrupt_data}}) {
    Record_Reader r(int_bytes(1) + name_bytes("x.png") + int_bytes(c.count) + bytes_of({1, 2, 3}));
    GX_Object_Background bg;
    EXPECT_EQ(bg.load(r.io), c.result) << c.count;
    EXPECT_EQ(bg.image(), nullptr);
  }
  // Bytes that are no picture: the record is read, no fill results.
  Record_Reader r(int_bytes(1) + name_bytes("x.png") + int_bytes(3) + bytes_of({1, 2, 3}));
  GX_Object_Background bg;
  EXPECT_EQ(bg.load(r.io), gx_result::ok);
  EXPECT_EQ(bg.brush(), nullptr);
}

}  // namespace
