// The KRX stream: primitive byte forms, reading with put-back, damage checks, and saving
// through a temporary file.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include "krx_test_util.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_rect.h"

namespace {

// Runs one case on a fresh in-memory stream. Stream errors are sticky, so the single check after
// fill covers each write made in it.
Bytes written(const std::function<void(GX_File_IO&)>& fill) {
  Mem_Writer w;
  fill(w.io);
  EXPECT_EQ(w.io.error(), gx_result::ok);
  return w.bytes();
}

// Copies the host's own representation, so the result is little-endian only where the host is.
Bytes le_double(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A file that cannot be opened reads as an empty string, so comparing with expected text also
// catches a missing file.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// These tests look at the stream's own bytes: no file header is written on open.
struct No_Header {
  // The header writer is shared by all streams of the process. It is saved before being cleared
  // and put back by the destructor, even after a failed ASSERT; otherwise later tests would save
  // without a header.
  No_Header() : saved(GX_File_IO::header_writer()) { GX_File_IO::set_header_writer(nullptr); }
  ~No_Header() { GX_File_IO::set_header_writer(saved); }
  GX_File_IO::Header_Writer saved;
};

}  // namespace

TEST(KrxStreamWrite, PrimitiveByteForms) {
  struct Case {
    const char* what;
    std::function<void(GX_File_IO&)> fill;
    Bytes expect;
  };
  // A count from 1 to 255 takes one byte. Larger ones are written as a zero byte and then the
  // count less 256 in 16 bits: 300 - 256 = 44 gives 00 2C 00, and 65535 + 256 = 65791 is the
  // largest. Binary wide text is a brace, a 32-bit number of 16-bit units, the units low byte
  // first, and a closing brace.
  const Case cases[] = {
      {"byte, 16 and 32 bit little-endian",
       [](GX_File_IO& io) {
         // The braced types pick the overload, and with it the number of bytes written.
         io.write(uint8_t{0xAB});
         io.write(int16_t{-2});
         io.write(int32_t{0x01020304});
       },
       bytes_of({0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01})},
      {"count 255", [](GX_File_IO& io) { io.write_count(255); }, bytes_of({0xFF})},
      {"count 300 escapes", [](GX_File_IO& io) { io.write_count(300); }, bytes_of({0x00, 0x2C, 0x00})},
      {"largest count", [](GX_File_IO& io) { io.write_count(65791); }, bytes_of({0x00, 0xFF, 0xFF})},
      {"hex byte", [](GX_File_IO& io) { io.write_hex(uint8_t{0x3A}); }, bytes_of("3A")},
      {"text without terminator", [](GX_File_IO& io) { io.write("(Abc"); }, bytes_of("(Abc")},
      {"bare word", [](GX_File_IO& io) { io.write_quoted_string("layer0", 0); }, bytes_of("layer0")},
      {"forced quotes", [](GX_File_IO& io) { io.write_quoted_string("layer0", 1); }, bytes_of("'layer0'")},
      {"space needs quotes", [](GX_File_IO& io) { io.write_quoted_string("a b", 0); }, bytes_of("'a b'")},
      {"quote and backslash escaped",
       [](GX_File_IO& io) { io.write_quoted_string("it's a\\b", 0); }, bytes_of("'it\\'s a\\\\b'")},
      {"leading double quote", [](GX_File_IO& io) { io.write_quoted_string("\"x", 0); }, bytes_of("'\"x'")},
      {"empty text", [](GX_File_IO& io) { io.write_quoted_string("", 0); }, bytes_of("''")},
      {"null text", [](GX_File_IO& io) { io.write_quoted_string(static_cast<const char*>(nullptr), 0); },
       bytes_of("''")},
      {"wide text, binary",
       [](GX_File_IO& io) { io.write_quoted_string(u"\u4E2DA"); },
       bytes_of({'{', 2, 0, 0, 0, 0x2D, 0x4E, 0x41, 0x00, '}'})},
      {"wide text, textual",
       [](GX_File_IO& io) {
         // Without binary data each 16-bit unit becomes four hex digits, high digit first, inside
         // double quotes; the length and the braces are gone.
         io.heuristics().set_allow_binary_data(false);
         io.write_quoted_string(u"\u4E2DA");
       },
       bytes_of("\"4E2D0041\"")},
      {"tab levels only in textual mode",
       [](GX_File_IO& io) {
         // The first write_tab_level runs in binary mode and adds nothing. The second gives a line
         // break and two spaces for level 2, and the geometry form gives a line break and five.
         io.set_tab_level(2);
         io.write_tab_level();
         io.heuristics().set_allow_binary_data(false);
         io.write_tab_level();
         io.write_geom_tab_level();
       },
       bytes_of("\r\n  \r\n     ")},
      {"hex run breaks every 30 bytes",
       [](GX_File_IO& io) {
         io.heuristics().set_allow_binary_data(false);
         // 31 bytes are one more than a line holds, so the last one starts a line of its own.
         Bytes b(31, 0x0F);
         io.write_hex(31, b.data());
       },
       bytes_of("\r\n\t" + repeat("0F", 30) + "\r\n\t0F")},
      {"decimal forms",
       [](GX_File_IO& io) {
         // Fractions are cut to eleven significant digits, and a large value switches to exponent
         // form.
         io.write_ascii(int32_t{-42});
         io.write(' ');
         io.write_ascii(1.0 / 3);
         io.write(' ');
         io.write_ascii(1e20);
       },
       bytes_of("-42 0.33333333333 1e+20")},
  };
  for (const Case& c : cases) {
    Bytes got = written(c.fill);
    EXPECT_EQ(got, c.expect) << c.what;
  }
}

TEST(KrxStreamWrite, DecimalFormIgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string that the pointer
  // refers to.
  std::string saved = previous ? previous : "C";
  // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  Bytes got = written([](GX_File_IO& io) { io.write_ascii(2.5); });
  // Restored before the check, so that a failure is reported, and later tests run, under the old
  // locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(got, bytes_of("2.5"));
}

TEST(KrxStreamWrite, CountsTheFormCannotCarryAreRefused) {
  // Zero is the escape byte and so cannot be a count itself; 65792 is one more than the escaped
  // form can hold.
  for (int n : {0, -1, 65792}) {
    Mem_Writer w;
    EXPECT_EQ(w.io.write_count(n), gx_result::usage_error) << n;
    // The error is sticky: nothing more reaches the file.
    EXPECT_EQ(w.io.write(uint8_t{1}), gx_result::usage_error);
    EXPECT_TRUE(w.bytes().empty());
  }
}

TEST(KrxStreamPositions, RelativeFormRoundTrips) {
  Mem_Writer w;
  // x and y are stored relative to the file position, z as it is: 10 - 4 = 6, 20 - 4 = 16, and 5
  // although the file position has z 9. Each position written then becomes the new file position,
  // so the order of writes is part of the format.
  w.io.set_file_position(Zy_Pt(4, 4, 9));
  ASSERT_EQ(w.io.write_position(Zy_Pt(10, 20, 5)), gx_result::ok);
  EXPECT_EQ(w.io.file_position().x, 10);
  EXPECT_EQ(w.bytes(), concat({le_double(6), le_double(16), le_double(5)}));
  // A rectangle is two positions; raw points are absolute and leave the file position alone.
  Zy_Rect rect;
  rect.lt() = Zy_Pt(0, 3, 0);
  rect.rb() = Zy_Pt(2, 1, 0);
  ASSERT_EQ(w.io.write(rect), gx_result::ok);
  Zy_Pt raw[2] = {Zy_Pt(7, 8, 9), Zy_Pt(-1, -2, -3)};
  ASSERT_EQ(w.io.write(2, raw), gx_result::ok);

  Mem_Reader r(w.bytes());
  // The reader has to start from the writer's file position, or the x and y it decodes would be
  // shifted by the difference.
  r.io.set_file_position(Zy_Pt(4, 4, 9));
  Zy_Pt p;
  ASSERT_EQ(r.io.read_position(p), gx_result::ok);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  EXPECT_EQ(p.z, 5);
  Zy_Rect back;
  ASSERT_EQ(r.io.read(back), gx_result::ok);
  EXPECT_EQ(back.lt().y, 3);
  EXPECT_EQ(back.rb().x, 2);
  Zy_Pt raw_back[2];
  ASSERT_EQ(r.io.read(2, raw_back), gx_result::ok);
  EXPECT_EQ(raw_back[1].z, -3);
  // 2 is the x of the rectangle's right-bottom corner, the last relative position read; the raw
  // points after it did not change it.
  EXPECT_EQ(r.io.file_position().x, 2);
}

TEST(KrxStreamRead, ValuesAndCounts) {
  // In order: the escaped count 300, the counts 255 and 7, a 16-bit -2 and a 32-bit value, which
  // makes 3 + 1 + 1 + 2 + 4 = 11 bytes.
  Mem_Reader r(bytes_of({0x00, 0x2C, 0x00, 0xFF, 0x07, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01}));
  int32_t n = 0;
  ASSERT_EQ(r.io.read_count(n), gx_result::ok);
  EXPECT_EQ(n, 300);
  ASSERT_EQ(r.io.read_count(n), gx_result::ok);
  EXPECT_EQ(n, 255);
  ASSERT_EQ(r.io.read_count(n), gx_result::ok);
  EXPECT_EQ(n, 7);
  int16_t s = 0;
  ASSERT_EQ(r.io.read(s), gx_result::ok);
  EXPECT_EQ(s, -2);
  int32_t v = 0;
  ASSERT_EQ(r.io.read(v), gx_result::ok);
  EXPECT_EQ(v, 0x01020304);
  EXPECT_EQ(r.io.logical_position(), 11);
}

TEST(KrxStreamRead, UnsignedLongFormReadsTwoBytesIntoTheLowHalf) {
  Mem_Reader r(bytes_of({0x34, 0x12, 0x78, 0x56, 0xAA}));
  // The start value has bits set above and below the low 16, so the check shows that 0xBEEF alone
  // is replaced and the higher bits stay. It needs an unsigned long wider than 32 bits.
  unsigned long v = 0xDEAD0000BEEFul;
  ASSERT_EQ(r.io.read(v), gx_result::ok);
  EXPECT_EQ(v, 0xDEAD00001234ul);
  // The 32-bit forms still read four bytes.
  Mem_Reader four(bytes_of({0x34, 0x12, 0x78, 0x56}));
  uint32_t u = 0;
  ASSERT_EQ(four.io.read(u), gx_result::ok);
  EXPECT_EQ(u, 0x56781234u);
  // A short read stores nothing.
  Mem_Reader one(bytes_of({0x01}));
  v = 7;
  // One byte is there and two are needed, so v keeps its 7.
  EXPECT_EQ(one.io.read(v), gx_result::waiting_for_data);
  EXPECT_EQ(v, 7ul);
}

TEST(KrxStreamRead, UnusedReadersOfTheOlderInterfaceReadNothing) {
  Mem_Reader r(bytes_of({0x41, 0x42}));
  // The targets hold known values before the calls. These readers report ok yet must neither store
  // anything nor consume a byte, so a caller cannot tell from the result that its variable was
  // left alone.
  int32_t l = 5;
  uint16_t us = 6, units[2] = {1, 2};
  double d = 7.5;
  GX_RGBA32 c(1, 2, 3, 4), cs[1] = {GX_RGBA32(9, 9, 9, 9)};
  GX_Logical_Point lp{3, 4};
  GX_Logical_Box lb{{1, 2}, {3, 4}};
  uint8_t h = 0x11, hs[2] = {0x22, 0x33};
  EXPECT_EQ(r.io.read_ascii(l), gx_result::ok);
  EXPECT_EQ(r.io.read_ascii(us), gx_result::ok);
  EXPECT_EQ(r.io.read_ascii(d), gx_result::ok);
  EXPECT_EQ(r.io.read_ascii(c), gx_result::ok);
  EXPECT_EQ(r.io.read_ascii(lp), gx_result::ok);
  EXPECT_EQ(r.io.read_ascii(lb), gx_result::ok);
  EXPECT_EQ(r.io.read_ascii(1, cs), gx_result::ok);
  EXPECT_EQ(r.io.read_hex(h), gx_result::ok);
  EXPECT_EQ(r.io.read_hex(2, hs), gx_result::ok);
  EXPECT_EQ(r.io.read(2, units), gx_result::ok);
  EXPECT_EQ(r.io.read(1, cs), gx_result::ok);
  EXPECT_EQ(r.io.read_index_tree(3, 0), gx_result::ok);
  EXPECT_EQ(l, 5);
  EXPECT_EQ(us, 6);
  EXPECT_EQ(d, 7.5);
  EXPECT_EQ(c.value, GX_RGBA32(1, 2, 3, 4).value);
  EXPECT_EQ(lp.y, 4);
  EXPECT_EQ(lb.max.x, 3);
  EXPECT_EQ(h, 0x11);
  EXPECT_EQ(hs[1], 0x33);
  EXPECT_EQ(units[1], 2);
  EXPECT_EQ(cs[0].value, GX_RGBA32(9, 9, 9, 9).value);
  EXPECT_EQ(r.io.logical_position(), 0);
  uint8_t first = 0;
  // The first byte is still next in the stream, which confirms that the calls above took nothing.
  ASSERT_EQ(r.io.read(first), gx_result::ok);
  EXPECT_EQ(first, 0x41);
}

TEST(KrxStreamRead, ShortReadKeepsItsBytesAndPutBackKeepsOrder) {
  Mem_Reader r(bytes_of("abcde"));
  uint8_t buf[8] = {};
  // Eight bytes are asked for and five exist. This result is not sticky: the five stay queued, the
  // position stays 0, and smaller reads still succeed.
  EXPECT_EQ(r.io.read(8, buf), gx_result::waiting_for_data);
  EXPECT_EQ(r.io.logical_position(), 0);
  uint8_t c = 0;
  ASSERT_EQ(r.io.read(c), gx_result::ok);
  EXPECT_EQ(c, 'a');
  // Returned bytes come out before the ones still queued.
  ASSERT_EQ(r.io.put_back(c), gx_result::ok);
  ASSERT_EQ(r.io.read(5, buf), gx_result::ok);
  EXPECT_EQ(std::memcmp(buf, "abcde", 5), 0);
  // The put-back also took the position back: 1 after reading 'a', 0 after returning it, then 5.
  EXPECT_EQ(r.io.logical_position(), 5);
  EXPECT_NE(r.io.read(c), gx_result::ok);
}

TEST(KrxStreamRead, SkipAdvancesPastQueuedAndFileBytes) {
  Mem_Reader r(bytes_of("0123456789"));
  uint8_t buf[3];
  ASSERT_EQ(r.io.read(3, buf), gx_result::ok);
  // Returned as a block, the bytes keep their order, so the queue again starts with "012" while
  // the file itself stands at '3'.
  ASSERT_EQ(r.io.put_back(3, buf), gx_result::ok);
  r.io.skip(5);  // two bytes beyond what is queued
  uint8_t c = 0;
  ASSERT_EQ(r.io.read(c), gx_result::ok);
  EXPECT_EQ(c, '5');
}

TEST(KrxStreamRead, CountsAreCheckedAgainstTheDataLeft) {
  Mem_Reader r(Bytes(100, 0));
  // 4 records of 24 bytes need 96 of the 100 bytes left, while 5 need 120. Each case that follows
  // a refusal takes a new reader, because the error sticks to the old one.
  EXPECT_EQ(r.io.check_count(4, 24), gx_result::ok);
  EXPECT_EQ(r.io.check_count(5, 24), gx_result::corrupt_data);
  Mem_Reader r2(Bytes(100, 0));
  EXPECT_EQ(r2.io.check_count(-1, 1), gx_result::corrupt_data);
  Mem_Reader r3(Bytes(100, 0));
  // With a record size of 0 the data left sets no bound, so the fixed limit on the record count is
  // what refuses this.
  EXPECT_EQ(r3.io.check_count(GX_Krx_Read_Limits::kMaxRecordCount + 1, 0), gx_result::corrupt_data);
  // A damaged count is sticky: the stream reads nothing more.
  uint8_t c;
  EXPECT_EQ(r3.io.read(c), gx_result::corrupt_data);
  Zy_Pt pts[8];
  Mem_Reader r4(Bytes(100, 0));
  // An array too long for the data left is reported as damage, unlike a short read of plain bytes,
  // which waits for more.
  EXPECT_EQ(r4.io.read(8, pts), gx_result::corrupt_data);
}

TEST(KrxStreamText, TokenReader) {
  struct Case {
    const char* input;
    bool allow_paren;
    std::vector<std::string> tokens;  // read in order
    GX_Result last;                   // result of the read after them
    int max = 100;
  };
  // Inside a bare word a double quote is kept, but a single quote or a brace is damage. An opening
  // parenthesis may start a token when allow_paren is set. The maximum counts characters without
  // the terminator: with 5, "abcde" passes and "abcdef" does not.
  const Case cases[] = {
      {"  abc def)", false, {"abc", "def"}, gx_result::corrupt_data},  // ')' is no token
      {"'it\\'s (x)' next ", false, {"it's (x)", "next"}, gx_result::read_error},
      {"\"say 'hi'\" ", false, {"say 'hi'"}, gx_result::read_error},
      {"a\"b ", false, {"a\"b"}, gx_result::read_error},
      {"ab'c ", false, {}, gx_result::corrupt_data},
      {"(Name rest ", true, {"(Name", "rest"}, gx_result::read_error},
      {"(Name ", false, {}, gx_result::corrupt_data},
      {"a{b ", false, {}, gx_result::corrupt_data},
      {"abcdef ", false, {}, gx_result::corrupt_data, 5},
      {"abcde ", false, {"abcde"}, gx_result::read_error, 5},
  };
  for (const Case& c : cases) {
    Mem_Reader r(bytes_of(c.input));
    GX_Result res = gx_result::ok;
    size_t i = 0;
    for (;; ++i) {
      // A new pointer for each read, so a token from the pass before cannot be mistaken for this
      // one.
      std::unique_ptr<char[]> token;
      res = r.io.read(token, c.max, c.allow_paren);
      if (res) break;
      ASSERT_LT(i, c.tokens.size()) << c.input;
      EXPECT_EQ(std::string(token.get()), c.tokens[i]) << c.input;
      // Taken by the first row alone; the other input with a ')' has it inside single quotes. The
      // ')' is read as a plain byte, so the row's last result is set by hand and i is raised here
      // because break skips the loop's own step.
      if (i + 1 == c.tokens.size() && std::strchr(c.input, ')') && !std::strchr(c.input, '\'')) {
        // The terminator stays in the stream for the caller.
        uint8_t t = 0;
        ASSERT_EQ(r.io.read(t), gx_result::ok);
        EXPECT_EQ(t, ')');
        res = gx_result::corrupt_data;
        ++i;
        break;
      }
    }
    EXPECT_EQ(i, c.tokens.size()) << c.input;
    // In the table read_error stands for running out of input, which may be reported as either of
    // two results.
    if (c.last == gx_result::read_error)
      EXPECT_TRUE(res == gx_result::read_error || res == gx_result::end_of_file) << c.input;
    else
      EXPECT_EQ(res, c.last) << c.input;
  }
}

TEST(KrxStreamText, QuoteCharacterBelongsToItsStream) {
  // A quoted token interrupted on one stream must not change how another stream reads.
  Mem_Reader a(bytes_of("'never closed"));
  std::unique_ptr<char[]> token;
  // The input ends inside the quotes, so the read fails while a quoted token is still open on this
  // stream.
  EXPECT_NE(a.io.read(token, 100, 0), gx_result::ok);
  Mem_Reader b(bytes_of("plain\"word "));
  ASSERT_EQ(b.io.read(token, 100, 0), gx_result::ok);
  EXPECT_STREQ(token.get(), "plain\"word");
}

TEST(KrxStreamText, SkipPastMatchingParen) {
  // With the count at 1, (b) raises it to 2 and lowers it again. The ')' in quotes, the one after
  // the backslash and the three inside the binary block do not count, so the one after d brings
  // the count to 0.
  Bytes data = bytes_of("a (b) 'c)' \\) {");
  Bytes block = bytes_of({3, 0, 0, 0, ')', ')', ')'});
  data = concat({data, block, bytes_of(" d) rest ")});
  Mem_Reader r(data);
  // Stands for an opening parenthesis that the caller has already read.
  r.io.set_paren_count(1);
  ASSERT_EQ(r.io.skip_past_matching_paren(0), gx_result::ok);
  EXPECT_EQ(r.io.paren_count(), 0);
  std::unique_ptr<char[]> token;
  ASSERT_EQ(r.io.read(token, 100, 0), gx_result::ok);
  EXPECT_STREQ(token.get(), "rest");

  // A binary block announcing more bytes than remain, or none, is damage.
  for (int32_t len : {0, -5, 1000}) {
    // The length is written low byte first, and only two bytes follow it, so 1000 reaches past the
    // end.
    Bytes bad = concat({bytes_of("{"), bytes_of({len & 0xFF, (len >> 8) & 0xFF, (len >> 16) & 0xFF, (len >> 24) & 0xFF}), bytes_of("))")});
    Mem_Reader rb(bad);
    rb.io.set_paren_count(1);
    EXPECT_EQ(rb.io.skip_past_matching_paren(0), gx_result::corrupt_data) << len;
  }
}

TEST(KrxStreamFile, OpenCloseAndResults) {
  No_Header no_header;
  Temp_Dir dir;
  // One stream object serves all the opens below. A failed open leaves its error on the stream, as
  // the write after it shows, so close has to come before the next attempt.
  GX_File_IO io;
  io.set_file_name(dir.path() + "/missing/x.krx");
  io.set_file_mode(GX_File_IO::File_Write);
  EXPECT_EQ(io.open(), gx_result::open_failed);
  EXPECT_EQ(io.write(uint8_t{1}), gx_result::open_failed);
  io.close();

  io.set_file_name(dir.path() + "/none.krx");
  io.set_file_mode(GX_File_IO::File_Read);
  EXPECT_EQ(io.open(), gx_result::open_failed);
  io.close();

  io.set_file_name(std::string("bad\xFF\xFF.krx"));
  io.set_file_mode(GX_File_IO::File_Read);
  // A name that is not valid UTF-8 is the caller's mistake and gets a result of its own, not
  // open_failed.
  EXPECT_EQ(io.open(), gx_result::usage_error);
  io.close();

  io.set_file_name(dir.path() + "/a.krx");
  io.set_file_mode(GX_File_IO::File_Write);
  ASSERT_EQ(io.open(), gx_result::ok);
  EXPECT_EQ(GX_File_IO::default_open(io), gx_result::file_already_open);
  ASSERT_EQ(io.write("head"), gx_result::ok);
  // Switched on in mid-stream: "head" stays plain, and the next write starts the compressed part
  // with its marker.
  io.heuristics().set_allow_data_compression(true);
  ASSERT_EQ(io.write("compressed part"), gx_result::ok);
  EXPECT_EQ(io.close(), gx_result::ok);
  EXPECT_TRUE(io.heuristics().allow_data_compression());  // kept across close
  EXPECT_EQ(io.close(), gx_result::ok);
  io.heuristics().set_allow_data_compression(false);

  std::string file = read_file(dir.path() + "/a.krx");
  // 4 bytes of plain text, a 7-byte marker and a 16-byte tail; anything beyond these is the
  // compressed data.
  ASSERT_GT(file.size(), 4u + 7u + 16u);
  EXPECT_EQ(file.substr(0, 4), "head");
  // The explicit lengths are needed because the literals contain zero bytes, at which a plain
  // string would end.
  EXPECT_EQ(file.substr(4, 7), std::string("\x7B\0\0\0\0\x10\0", 7));
  EXPECT_EQ(file.substr(file.size() - 16), std::string("\0}\r\n(EndOfKRX)\r\n", 16));
  // The temporary file used for saving must be gone after a good close.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.krx"});

  // Read it back: plain, then compressed once the marker is seen, then plain again.
  io.set_file_mode(GX_File_IO::File_Read);
  ASSERT_EQ(io.open(), gx_result::ok);
  char buf[32] = {};
  ASSERT_EQ(io.read(4 + 7, buf), gx_result::ok);
  // 16 is the 0x10 held in the marker. It is set after the marker's 7 bytes have been read, since
  // the bytes from here on are compressed.
  io.set_data_decompression(16);
  ASSERT_EQ(io.read(15, buf), gx_result::ok);
  EXPECT_EQ(std::string(buf, 15), "compressed part");
  // The zero byte and the brace that close the compressed part are not handed to the caller; the
  // next bytes read are the plain tail, and decompression has switched itself off.
  ASSERT_EQ(io.read(12, buf), gx_result::ok);
  EXPECT_EQ(std::string(buf, 12), "\r\n(EndOfKRX)");
  EXPECT_EQ(io.data_decompression(), 0);
  EXPECT_EQ(io.close(), gx_result::ok);
}

TEST(KrxStreamFile, FailedSaveKeepsTheOldFile) {
  Temp_Dir dir;
  const std::string path = dir.path() + "/keep.krx";
  { std::ofstream(path, std::ios::binary) << "the only good copy"; }

  // The file system refuses to grow the file past a limit, as a full disk would.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // By default this signal ends the process when a write passes the limit; ignored, it lets the
  // write fail with an error that the stream can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Lowering the soft limit alone keeps the hard limit, so the old value can be set again.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  GX_File_IO io;
  io.set_file_name(path);
  io.set_file_mode(GX_File_IO::File_Write);
  // Results are stored and not asserted here: a return at this point would leave the limit and the
  // signal handler in place for the tests that follow.
  GX_Result opened = io.open();
  Bytes big(64 * 1024, 'x');
  GX_Result wrote = io.write(static_cast<int>(big.size()), big.data());
  GX_Result closed = io.close();

  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(opened, gx_result::ok);
  // The error may come up in the write itself or, if the bytes are buffered, not before close.
  // Close has to report it in either case, so a caller that looks at close alone still learns of
  // the failure.
  EXPECT_TRUE(wrote == gx_result::write_error || closed == gx_result::write_error);
  EXPECT_EQ(closed, gx_result::write_error);
  EXPECT_EQ(read_file(path), "the only good copy");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.krx"});
}

TEST(KrxStreamFile, SaveKeepsPermissionsOfTheFileItReplaces) {
  No_Header no_header;
  Temp_Dir dir;
  const std::string path = dir.path() + "/mode.krx";
  { std::ofstream(path) << "old"; }
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so a mode that was
  // not carried over would show.
  chmod(path.c_str(), 0640);
  GX_File_IO io;
  io.set_file_name(path);
  io.set_file_mode(GX_File_IO::File_Write);
  ASSERT_EQ(io.open(), gx_result::ok);
  ASSERT_EQ(io.close(), gx_result::ok);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing was written between open and close, and still the old text is gone and the end mark is
  // there.
  EXPECT_EQ(read_file(path), "\r\n(EndOfKRX)\r\n");
}
