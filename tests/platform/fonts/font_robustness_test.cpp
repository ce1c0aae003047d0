/*
 * Feeds the font engine bad files, extreme sizes and parallel callers, and checks that a usable
 * font still comes back. Bad files go straight to detail::open_font_file, while the other tests go
 * through open_font. A refused file or an overlong face name must end in the same default face,
 * recognised by its family name. The thread test records its answers on one thread first, then
 * compares what eight threads get with them.
 */
#include "font_test_util.h"
#include "platform/fonts/font_internal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace zy::fonts {
namespace {

using test::request;

std::string write_file(const QTemporaryDir& dir, const char* name, const std::string& bytes) {
  const std::string path = dir.filePath(name).toStdString();
  // The temporary stream closes at the end of this statement, so the bytes are flushed before the
  // path is handed out.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FontRobustness, FilesFreeTypeRefusesFallBackToTheDefaultFace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string real = read_file(match_face("Arial", 400, false).file);
  // The cuts below keep 2000 and 76 bytes, so the real file must be longer than that; an
  // unreadable file, read as an empty string, stops here too.
  ASSERT_GT(real.size(), 4096u);
  // A TrueType header claiming tables that are not there.
  std::string header = real.substr(0, 12 + 16 * 4);
  const std::string files[] = {
      write_file(dir, "empty.ttf", ""),
      write_file(dir, "garbage.ttf", std::string(5000, '\x5A')),
      write_file(dir, "truncated.ttf", real.substr(0, 2000)),
      write_file(dir, "header.ttf", header),
      dir.filePath("missing.ttf").toStdString(),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const auto font = detail::open_font_file(file, 0, request("", -20));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->metrics().family, "WenQuanYi Zen Hei");
    // A negative height asks for an em of that many pixels, so the cell height less the internal
    // leading is 20.
    EXPECT_EQ(font->metrics().height - font->metrics().internal_leading, 20);
    EXPECT_GT(font->advance(u"A中"), 0);
    EXPECT_GT(font->native_outline(u'A', nullptr, nullptr, 0), 0);
  }
  // A face index past the end of a good file is refused as well.
  const auto font = detail::open_font_file(match_face("Arial", 400, false).file, 7,
                                           request("", -20));
  EXPECT_EQ(font->metrics().family, "WenQuanYi Zen Hei");
}

TEST(FontRobustness, ExtremeRequestsStayBounded) {
  for (int32_t h : {INT32_MIN, INT32_MAX, -1, 1}) {
    SCOPED_TRACE(h);
    LogFont lf = request("Arial", h);
    lf.width = h == INT32_MAX ? INT32_MAX : 0;
    lf.weight = h == INT32_MIN ? INT32_MIN : 1000;
    const auto font = open_font(lf);
    const Metrics& m = font->metrics();
    EXPECT_GT(m.height, 0);
    EXPECT_LE(m.height, 40000);
    EXPECT_GE(font->advance(u"W"), 0);
    Font::GlyphMetrics gm;
    EXPECT_GE(font->native_outline(u'W', &gm, nullptr, 0), 0);
  }
  // A face name longer than a LOGFONT holds is cut, not overrun.
  const auto font = open_font(request(std::string(300, 'x').c_str(), -12));
  EXPECT_EQ(font->metrics().family, "WenQuanYi Zen Hei");
}

TEST(FontRobustness, ConcurrentUseOfTheCacheGivesTheSameAnswers) {
  const char* faces[] = {"Arial", "宋体", "Times New Roman", "黑体"};
  const std::u16string text = u"Glyph 汉字 test";
  struct Expect {
    int32_t advance;
    QRectF box;
    int32_t outline;
  };
  std::vector<Expect> expected;
  for (const char* face : faces) {
    const auto f = open_font(request(face, -30));
    expected.push_back({f->advance(text), f->path(text).boundingRect(),
                        f->native_outline(u'g', nullptr, nullptr, 0)});
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        const size_t i = size_t(t + round) % std::size(faces);
        // Fresh sizes realise new fonts while other threads draw with the cached ones.
        const auto fresh = open_font(request(faces[i], -(31 + (t * 40 + round) % 50)));
        // Fresh heights run from 31 to 80 and never meet the 30 asked for here; thread 2 in round
        // 5 gets 31 + 85 % 50 = 66.
        const auto f = open_font(request(faces[i], -30));
        if (fresh->advance(text) <= 0) ++mismatches;
        if (f->advance(text) != expected[i].advance) ++mismatches;
        if (f->path(text).boundingRect() != expected[i].box) ++mismatches;
        std::vector<uint8_t> buf(4096);
        if (f->native_outline(u'g', nullptr, buf.data(), uint32_t(buf.size())) !=
            expected[i].outline) {
          ++mismatches;
        }
      }
    });
  }
  // Join before reading the count: the workers hold this function's locals by reference, and
  // destroying a joinable std::thread ends the program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace zy::fonts
