// Compressed sections: the shared history seed, the compressor's exact output and the
// staged decoder, including damaged input.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "kernel/core/file/gx_krx_seed.h"
#include "kernel/core/file/gx_lz_compressor.h"
#include "kernel/core/file/gx_lz_decompressor.h"
#include "krx_test_util.h"

namespace {

uint32_t adler32(const uint8_t* p, size_t n) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < n; ++i) {
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

const uint8_t* seed() { return gx_krx_history_seed(); }

// Offset of the digit run inside the seed.
constexpr int kDigitsAt = 65 + 1032 + 124 + 55 + 155 + 33;

Bytes compress_all(const std::vector<Bytes>& chunks) {
  Mem_Writer w;
  GX_LZ_Compressor c(w.io);
  EXPECT_EQ(c.start(), gx_result::ok);
  for (const Bytes& b : chunks) EXPECT_EQ(c.compress(static_cast<int>(b.size()), b.data()), 0);
  EXPECT_EQ(c.stop(), gx_result::ok);
  return w.bytes();
}

// Decodes a whole section (marker included) back through a reading stream.
GX_Result decompress_all(const Bytes& section, Bytes& out, size_t expect) {
  Mem_Reader r(Bytes(section.begin() + 7, section.end()));
  r.io.set_data_decompression(16);
  out.assign(expect, 0);
  GX_Result res = expect ? r.io.read(static_cast<int>(expect), out.data()) : 0;
  if (res) return res;
  // The next plain read must find nothing after the section's '}'.
  r.io.set_data_decompression(0);
  uint8_t extra = 0;
  GX_Result tail = r.io.read(extra);
  return tail == gx_result::ok ? gx_result::internal_error : gx_result::ok;
}

Bytes pseudo_random(size_t n, uint32_t state) {
  Bytes b(n);
  for (auto& v : b) {
    state = state * 1103515245u + 12345u;
    v = static_cast<uint8_t>(state >> 16);
  }
  return b;
}

}  // namespace

TEST(KrxSeed, LengthChecksumAndPaletteSamples) {
  EXPECT_EQ(adler32(seed(), kKrxHistorySeedSize), 0x70C64AB6u);
  EXPECT_EQ(std::memcmp(seed(), "(DashPattern (LineStyle (Copyright", 34), 0);
  EXPECT_EQ(std::memcmp(seed() + kDigitsAt, "0000100020003", 13), 0);
  EXPECT_EQ(std::memcmp(seed() + kDigitsAt + 10000, "000", 3), 0);
  // Colour records store blue, green, red, 255.
  auto colour_at = [](int offset, int index) {
    const uint8_t* p = seed() + offset + 4 * index;
    return std::vector<int>{p[2], p[1], p[0], p[3]};
  };
  const int palette2 = kDigitsAt + 10003 + 8;
  const int palette3 = palette2 + 1024;
  EXPECT_EQ(colour_at(palette3, 12), (std::vector<int>{204, 0, 0, 255}));
  EXPECT_EQ(colour_at(palette3, 21), (std::vector<int>{255, 159, 127, 255}));
  EXPECT_EQ(colour_at(palette2, 12), (std::vector<int>{165, 0, 0, 255}));
  EXPECT_EQ(colour_at(palette2, 22), (std::vector<int>{165, 41, 0, 255}));
  EXPECT_EQ(colour_at(65 + 8, 230), (std::vector<int>{53, 53, 53, 255}));
}

TEST(KrxCompressor, GoldenSections) {
  const Bytes end = {0x00, 0x7D};
  // Empty section.
  EXPECT_EQ(compress_all({}), concat({compression_marker(), end}));
  // The seed's keyword text: one match of 65 bytes reaching back to the seed's start.
  Bytes keywords(seed(), seed() + 65);
  EXPECT_EQ(compress_all({keywords}), concat({compression_marker(), bytes_of({0xF0, 0x2F, 0xD2, 0x34}), end}));
  // Match length codes: 18 bytes is code 15 with extension 0; 17 bytes is code 14.
  const int at = kDigitsAt + 5000;
  const int distance = kKrxHistorySeedSize - at;
  const Bytes offset = bytes_of({(distance - 1) & 0xFF, (distance - 1) >> 8});
  EXPECT_EQ(compress_all({Bytes(seed() + at, seed() + at + 18)}),
            concat({compression_marker(), bytes_of({0xF0, 0x00}), offset, end}));
  EXPECT_EQ(compress_all({Bytes(seed() + at, seed() + at + 17)}),
            concat({compression_marker(), bytes_of({0xE0}), offset, end}));
}

TEST(KrxCompressor, LiteralRunsSplitAt270) {
  // 300 bytes none of whose 4-byte strings occurs in the seed or twice among themselves.
  Bytes data = pseudo_random(300, 7);
  std::set<uint32_t> grams;
  Bytes all(seed(), seed() + kKrxHistorySeedSize);
  all.insert(all.end(), data.begin(), data.end());
  for (size_t i = 0; i + 4 <= all.size(); ++i) {
    uint32_t g;
    std::memcpy(&g, &all[i], 4);
    if (i >= kKrxHistorySeedSize - 3) ASSERT_TRUE(grams.insert(g).second) << "fixture repeats at " << i;
    else grams.insert(g);
  }
  Bytes out = compress_all({data});
  Bytes expect = concat({compression_marker(), bytes_of({0x0F, 0xFF}), Bytes(data.begin(), data.begin() + 270),
                         bytes_of({0x0F, 0x0F}), Bytes(data.begin() + 270, data.end()), bytes_of({0x00, 0x7D})});
  EXPECT_EQ(out, expect);
}

TEST(KrxCompressor, RoundTripsAcrossTheHistoryWindow) {
  // Text-like data with long-range repeats beyond 64 KiB, random runs and byte runs.
  Bytes data;
  Bytes noise = pseudo_random(40000, 99);
  for (int i = 0; i < 3; ++i) data.insert(data.end(), noise.begin(), noise.end());
  for (int i = 0; i < 5000; ++i) {
    std::string line = "(Layer 'layer" + std::to_string(i % 37) + "' " + std::to_string(i * 7) + ")\r\n";
    data.insert(data.end(), line.begin(), line.end());
  }
  data.insert(data.end(), 5000, 0xAA);
  // Delivered whole, and in the small pieces the stream's primitives produce.
  std::vector<Bytes> pieces;
  for (size_t i = 0; i < data.size(); i += 7)
    pieces.emplace_back(data.begin() + i, data.begin() + std::min(data.size(), i + 7));
  for (const auto& chunks : {std::vector<Bytes>{data}, pieces}) {
    Bytes section = compress_all(chunks);
    EXPECT_LT(section.size(), data.size() / 2);
    Bytes back;
    ASSERT_EQ(decompress_all(section, back, data.size()), gx_result::ok);
    EXPECT_TRUE(back == data);
  }
}

TEST(KrxDecoder, EmptySectionEndsDecompression) {
  Mem_Reader r(bytes_of({0x00, 0x7D, 'x'}));
  r.io.set_data_decompression(16);
  uint8_t b = 0;
  ASSERT_EQ(r.io.read(b), gx_result::ok);
  EXPECT_EQ(b, 'x');
  EXPECT_EQ(r.io.data_decompression(), 0);
}

TEST(KrxDecoder, DamagedSectionsFailCleanly) {
  struct Case {
    const char* what;
    Bytes section;  // after the marker
    GX_Result expect;
  };
  const Case cases[] = {
      {"offset before the history's start", bytes_of({0x10, 0xFF, 0xFF}), gx_result::corrupt_data},
      {"offset equal to the seed size", bytes_of({0x10, 13523 & 0xFF, 13523 >> 8}), gx_result::corrupt_data},
      {"no closing brace", bytes_of({0x00, 0x7C}), gx_result::corrupt_data},
      {"file ends inside a token", bytes_of({0x05, 'a', 'b'}), gx_result::end_of_file},
      {"file ends before the offset", bytes_of({0x10, 0x01}), gx_result::read_error},
  };
  for (const Case& c : cases) {
    Mem_Reader r(c.section);
    r.io.set_data_decompression(16);
    uint8_t buf[8];
    EXPECT_EQ(r.io.read(8, buf), c.expect) << c.what;
  }
  // The largest valid offset reaches the seed's first byte.
  Mem_Reader ok(bytes_of({0x10, 13522 & 0xFF, 13522 >> 8, 0x00, 0x7D}));
  ok.io.set_data_decompression(16);
  uint8_t buf[4];
  ASSERT_EQ(ok.io.read(4, buf), gx_result::ok);
  EXPECT_EQ(std::memcmp(buf, "(Das", 4), 0);
}

TEST(KrxDecoder, OverlappingMatchRepeatsItsOwnOutput) {
  // One literal 'z', then a match of 10 at distance 1: eleven 'z'.
  Mem_Reader r(bytes_of({0x71, 'z', 0x00, 0x00, 0x00, 0x7D}));
  r.io.set_data_decompression(16);
  Bytes buf(11);
  ASSERT_EQ(r.io.read(11, buf.data()), gx_result::ok);
  EXPECT_EQ(buf, Bytes(11, 'z'));
}

// The coder's output on a large mixed input is pinned by its size and checksum, taken from the
// byte-at-a-time coder the format was first written with: any change to the match search shows
// here. The input has drawing-like records, text, long-range repeats beyond the window, byte runs
// and chains longer than the candidate limit; it is coded whole and in uneven small pieces, so
// matches that wait for more input are covered too.
TEST(KrxCompressor, LargeInputCodesAsTheReferenceCoderDid) {
  Bytes data;
  uint32_t state = 1;
  for (int i = 0; i < 30000; ++i) {
    if (i % 50 == 0) {
      std::string layer = "x\x0A layer" + std::to_string(i % 7);
      data.insert(data.end(), layer.begin(), layer.end());
    }
    data.push_back('L');
    for (int k = 0; k < 6; ++k) {
      state = state * 1103515245u + 12345u;
      double v = (k % 3 == 2) ? 0.0 : static_cast<double>((state >> 16) % 1000) * 0.5;
      const auto* b = reinterpret_cast<const uint8_t*>(&v);
      data.insert(data.end(), b, b + 8);
    }
  }
  Bytes noise = pseudo_random(70000, 5);
  data.insert(data.end(), noise.begin(), noise.end());
  data.insert(data.end(), 1000, 0x00);
  data.insert(data.end(), noise.begin(), noise.begin() + 30000);
  for (int i = 0; i < 4000; ++i) {
    std::string line = "(Layer 'l" + std::to_string(i % 3) + "')(Color " + std::to_string(i % 5) + ")";
    data.insert(data.end(), line.begin(), line.end());
  }
  std::vector<Bytes> pieces;
  for (size_t i = 0, k = 0; i < data.size(); ++k) {
    const size_t n = std::min(data.size() - i, size_t(1 + (k * 7) % 13));
    pieces.emplace_back(data.begin() + i, data.begin() + i + n);
    i += n;
  }
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
    size_t size;
    uint32_t sum;
  };
  const Case cases[] = {
      {"whole", {data}, 518872, 0xA37015BEu},
      {"pieces", pieces, 518409, 0xBD006410u},
  };
  for (const Case& c : cases) {
    Bytes section = compress_all(c.chunks);
    EXPECT_EQ(section.size(), c.size) << c.what;
    EXPECT_EQ(adler32(section.data(), section.size()), c.sum) << c.what;
    Bytes back;
    ASSERT_EQ(decompress_all(section, back, data.size()), gx_result::ok) << c.what;
    EXPECT_TRUE(back == data) << c.what;
  }
}
