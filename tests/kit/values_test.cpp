/*
 * Checks the kit's value types: the paged memory stream, text conversion, colours, result-buffer
 * chains and version tags. The tests share no objects. Failures are checked through odErrorOf,
 * which turns a thrown OdError into its code and gives 0 when nothing was thrown, so a call that
 * wrongly succeeds fails the comparison too. In the stream test each step starts from the position
 * the last one left, so its lines cannot be reordered.
 */
#include <gtest/gtest.h>

#include "exchange/kit/od_color.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_resbuf.h"
#include "exchange/kit/od_stream.h"
#include "exchange/kit/od_string.h"
#include "exchange/kit/od_version.h"
#include "tests/kit/od_error_of.h"

namespace {

TEST(OdMemoryStream, ReadsWritesAcrossPagesAndReportsErrors) {
  OdMemoryStreamPtr s = OdMemoryStream::createNew(4);  // tiny pages: every op crosses one
  const char text[] = "0123456789";
  s->putBytes(text, 10);
  EXPECT_EQ(s->length(), 10u);
  EXPECT_TRUE(s->isEof());
  EXPECT_EQ(s->seek(-3, OdDb::kSeekFromEnd), 7u);
  char back[3];
  // Bytes 7 to 9 lie on both sides of the page boundary at 8.
  s->getBytes(back, 3);
  EXPECT_EQ(std::string(back, 3), "789");
  EXPECT_EQ(odErrorOf([&] { s->getByte(); }), eUnexpectedEndOfFile);
  EXPECT_EQ(odErrorOf([&] { s->seek(1, OdDb::kSeekFromEnd); }), eFilerError);
  EXPECT_EQ(odErrorOf([&] { s->seek(-11, OdDb::kSeekFromEnd); }), eFilerError);
  s->seek(2, OdDb::kSeekFromStart);
  EXPECT_EQ(odErrorOf([&] { s->getBytes(back, 9); }), eUnexpectedEndOfFile);
  EXPECT_EQ(s->tell(), 2u) << "a failed read must not move";
  // Overwrites offset 2 and moves to 3, where truncate cuts, so "01x" remains; copying from 1 up
  // to but not including 3 then gives "1x".
  s->putByte('x');
  s->truncate();
  EXPECT_EQ(s->length(), 3u);
  OdMemoryStreamPtr d = OdMemoryStream::createNew();
  s->copyDataTo(d.get(), 1, 3);
  EXPECT_EQ(d->contents(), (std::vector<uint8_t>{'1', 'x'}));
  EXPECT_EQ(odErrorOf([&] { s->copyDataTo(nullptr, 0, 1); }), eNullObjectPointer);
}

TEST(OdText, Utf8RoundTripAndCodePages) {
  const OdString wide = u"层 Layer \u00B2 \U0001F600";
  EXPECT_EQ(odWide(odUtf8(wide)), wide);
  // The literal is split because 'a' is a hex digit and would be read as part of the \xFF escape.
  EXPECT_EQ(odWide("\xFF" "a"), u"\uFFFD" "a");
  // GBK holds characters GB2312 lacks (U+9555); the GB2312 code page is served as GBK.
  const OdString gbk = u"\u9555中";
  EXPECT_EQ(odDecode(odEncode(gbk, CP_GB2312), CP_GB2312), gbk);
  EXPECT_EQ(odEncode(u"中", CP_ANSI_936), "\xD6\xD0");
  // Unmappable characters are escaped, never replaced by '?'.
  EXPECT_EQ(odEncode(u"a\u3042\U0001F600", CP_ANSI_936), "a\xA4\xA2\\U+D83D\\U+DE00");
  // Escapes are per 16-bit unit, which is why U+1F600 above, a surrogate pair, gave two of them.
  EXPECT_EQ(odEncode(u"\uAC00", CP_ANSI_936), "\\U+AC00");
  EXPECT_EQ(odDecode("\xD6", CP_ANSI_936), u"\uFFFD");
  EXPECT_TRUE(odNamesEqual(u"Layer中", u"LAYER中"));
  // Handles as files write them: upper-case hexadecimal, no leading zeros.
  EXPECT_EQ(odHandleText(0), u"0");
  EXPECT_EQ(odHandleText(0x2Fab0), u"2FAB0");
  EXPECT_EQ(odHandleText(UINT64_MAX), u"FFFFFFFFFFFFFFFF");
}

TEST(OdCmColor, MethodsAndPalette) {
  const auto& p = odcmAcadPalette();
  struct Case { int index; uint32_t rgb; };
  const Case cases[] = {{1, 0xFF0000}, {7, 0xFFFFFF}, {8, 0x808080}, {10, 0xFF0000},
                        {11, 0xFF7F7F}, {12, 0xCC0000}, {13, 0xCC6666}, {20, 0xFF3F00},
                        {24, 0x992600}, {130, 0x00FFFF}, {170, 0x0000FF}, {250, 0x333333},
                        {255, 0xFFFFFF}};
  // From 10 to 249 a step of ten turns the hue by 15 degrees: 20 is at 15 degrees, so its green is
  // 255 * 15 / 60 = 63 (0x3F). Within a ten, 12 and 24 darken red to 204 and 153, and 11 and 13
  // are paler forms.
  for (const Case& c : cases) EXPECT_EQ(p[c.index], c.rgb) << c.index;

  OdCmColor c;
  EXPECT_TRUE(c.isByLayer());
  // 256 stands for by layer and 0 for by block, so 257 is the first index refused.
  EXPECT_EQ(c.colorIndex(), 256);
  c.setColorIndex(0);
  EXPECT_TRUE(c.isByBlock());
  c.setColorIndex(3);
  EXPECT_TRUE(c.isByACI());
  EXPECT_EQ(c.green(), 0xFF);
  c.setRGB(0x12, 0x34, 0x56);
  EXPECT_TRUE(c.isByColor());
  EXPECT_EQ(c.red(), 0x12);
  EXPECT_EQ(c.blue(), 0x56);
  EXPECT_EQ(odErrorOf([&] { c.setColorIndex(257); }), eInvalidInput);
}

TEST(OdResBuf, ChainsCopyAndCheckTypes) {
  OdResBufPtr head = odChain({OdResBuf::newRb(1001, OdString(u"KADREL")),
                              OdResBuf::newRb(1000, OdString(u"text")),
                              OdResBuf::newRb(1071, int32_t(70000))});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->last()->getInt32(), 70000);
  OdResBufPtr copy = head->copyChain();
  head->next()->set(OdString(u"changed"));
  EXPECT_EQ(copy->next()->getString(), u"text");
  EXPECT_EQ(odErrorOf([&] { copy->getDouble(); }), eInvalidInput);
  EXPECT_EQ(OdResBuf::typeOf(1071), OdResBuf::kRtInt32);
  EXPECT_EQ(OdResBuf::typeOf(1070), OdResBuf::kRtInt16);
  EXPECT_EQ(OdResBuf::typeOf(1040), OdResBuf::kRtDouble);
  EXPECT_EQ(OdResBuf::typeOf(1010), OdResBuf::kRtPoint);
  // A long chain is freed without recursion.
  OdResBufPtr longChain = OdResBuf::newRb(1000);
  OdResBuf* tail = longChain.get();
  // setNext returns the item just added, so each append is made at the tail; longChain owns the
  // items that the raw pointer walks along.
  for (int i = 0; i < 200000; ++i) tail = tail->setNext(OdResBuf::newRb(1070)).get();
  longChain.reset();
}

TEST(OdVersion, TagsMapToKitCodes) {
  struct Case { const char* tag; int code; };
  const Case cases[] = {{"AC1002", 9},  {"AC1009", 16}, {"AC1015", 23}, {"AC1018", 25},
                        {"AC701a", 26}, {"AC1021", 27}, {"AC1024", 29}, {"AC1027", 31},
                        {"AC1032", 33}, {"AC9999", 0}};
  for (const Case& c : cases) EXPECT_EQ(OdDb::versionFromTag(c.tag), c.code) << c.tag;
  // Codes 24 and 25 share this tag and reading it gives 25, so going from code to tag and back can
  // change the code.
  EXPECT_STREQ(OdDb::tagFromVersion(24), "AC1018");
  EXPECT_EQ(OdDb::tagFromVersion(28), nullptr);
}

}  // namespace
