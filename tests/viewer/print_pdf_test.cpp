// The print engine onto a PDF-file printer, read back with pdfinfo and pdftoppm: page count
// and size, the order of tiles, the margin mask, page texts, stamp, pens and colours.

#include <QPainter>

#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/krx/gx_color.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_leader.h"
#include "kernel/display/gx_draw_nodes.h"
#include "platform/profile.h"
#include "tests/viewer/print_fixture.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_members.h"
#include "viewer/print/print_preview.h"

using namespace vuelix;
using namespace print_test;

namespace {

// A4 at 1:1 shows 209.97 x 297.0 units a page (600 dpi, 0.03937 inch per mm).
constexpr double kTileW = 4960 / (600 * 0.03937), kTileH = 7016 / (600 * 0.03937);
constexpr int kDpi = 50;
constexpr double kPx = kDpi / 25.4 * 25.4 * 0.03937;  // raster pixels per unit at 1:1

struct Tiles : Print_Fixture {
  // 300 x 800 units: 2 columns, 3 rows. Page n carries a mark in slot n - 1 of its tile.
  void SetUp() override {
    Print_Fixture::SetUp();
    if (IsSkipped()) return;
    print_settings().fit_to_page = false;
    print_settings().print_scale_text = "1:1";
    line(0, 800, 1, 800);
    line(299, 0, 300, 0);
    for (int n = 1; n <= 6; ++n) {
      const int c = (n - 1) / 3, r = (n - 1) % 3;
      square(c * kTileW + slot_x(n - 1), 800 - r * kTileH - 40, 15);
    }
  }
  static double slot_x(int slot) { return 10 + 25 * slot; }
  // The slots of a page that hold ink.
  std::vector<int> marks(const QImage& page) {
    std::vector<int> out;
    for (int s = 0; s < 6; ++s) {
      const int x0 = int(slot_x(s) * kPx) - 2, x1 = int((slot_x(s) + 15) * kPx) + 3;
      if (ink(page, x0, int(25 * kPx), x1, int(45 * kPx), 200) > 0) out.push_back(s + 1);
    }
    return out;
  }
};

}  // namespace

TEST_F(Tiles, SixPagesRunDownTheFirstColumnThenTheSecond) {
  ASSERT_EQ(print("tiles.pdf"), Print_Result::printed);
  EXPECT_EQ(pdf_pages(pdf("tiles.pdf")), 6);
  EXPECT_EQ(pdf_info(pdf("tiles.pdf"), "Page size"), "595 x 842 pts (A4)");
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(marks(raster("tiles.pdf", n, kDpi)), std::vector<int>{n});
  // Each page drew only the entities that meet its tile.
  EXPECT_EQ(job.last_page_draws(), 5);  // page 6: its mark and the corner line
  EXPECT_EQ(job.layout().pages, 6);
}

TEST_F(Tiles, APageRangeRunsBackwardsAndTheNextRunPrintsAllAgain) {
  job.culling = false;
  job.all_pages = false;
  job.first_page = 5;
  job.last_page = 2;
  ASSERT_EQ(print("range.pdf"), Print_Result::printed);
  ASSERT_EQ(pdf_pages(pdf("range.pdf")), 4);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(marks(raster("range.pdf", k + 1, kDpi)), std::vector<int>{5 - k});
  EXPECT_TRUE(job.all_pages);
  ASSERT_EQ(print("all.pdf"), Print_Result::printed);
  EXPECT_EQ(pdf_pages(pdf("all.pdf")), 6);
  // Without culling every entity draws on every page; the clip keeps the pages the same.
  EXPECT_EQ(job.last_page_draws(), 26);
  EXPECT_EQ(marks(raster("all.pdf", 6, kDpi)), std::vector<int>{6});
}

TEST_F(Print_Fixture, LandscapeFitWithMarginsHeaderFooterAndWatermark) {
  write_print_margins(Print_Margins{3, 3, 2, 2});
  Print_Settings& s = print_settings();
  s.header_enabled = true;
  s.header_text = "HEAD &f";
  s.header_pos = 2;  // right
  s.foot_enabled = true;
  s.foot_text = "Page &p of &P";
  s.foot_pos = 0;  // left
  s.watermark_text = "COPY";
  // The window shows the middle of a long cross; its arms run into the margins.
  line(-1000, 50, 1100, 50);
  line(50, -1000, 50, 1100);
  job.window_range = true;
  job.corner1 = Zy_Pt(0, 100, 0);
  job.corner2 = Zy_Pt(100, 0, 0);
  ASSERT_EQ(print("fit.pdf", 2), Print_Result::printed);
  EXPECT_EQ(pdf_info(pdf("fit.pdf"), "Page size"), "842 x 595 pts (A4)");
  const QImage page = raster("fit.pdf", 1, kDpi);
  ASSERT_EQ(page.width(), 585);  // 297 mm at 50 dpi
  const double cm = kDpi / 2.54;
  const int l = int(2 * cm), t = int(3 * cm), r = page.width() - int(2 * cm),
            b = page.height() - int(3 * cm);
  // The margins stay white (the 8-pixel band at 600 dpi is under one pixel here).
  EXPECT_EQ(ink(page, 0, 0, page.width(), t - 2, 200), 0);
  EXPECT_EQ(ink(page, 0, b + 2, page.width(), page.height(), 200), 0);
  EXPECT_EQ(ink(page, 0, 0, l - 2, page.height(), 200), 0);
  EXPECT_EQ(ink(page, r + 2, 0, page.width(), page.height(), 200), 0);
  // The cross reaches the printable rectangle's edges.
  EXPECT_GT(ink(page, l, (t + b) / 2 - 20, l + 10, (t + b) / 2 + 20, 200), 0);
  // Header on the right under the top edge, footer on the left above the bottom.
  const int h = (b - t) / 30;
  EXPECT_GT(ink(page, r - 12 * h, t + h, r, t + 2 * h + 2), 0);
  EXPECT_EQ(ink(page, l, t + h, l + 6 * h, t + 2 * h + 2), 0);
  EXPECT_GT(ink(page, l, b - 2 * h - 2, l + 12 * h, b - h), 0);
  EXPECT_EQ(ink(page, r - 6 * h, b - 2 * h - 2, r, b - h), 0);
  // The watermark is grey, on the middle, across the cross (looked at closer).
  const QImage fine = raster("fit.pdf", 1, 150);
  const int mx = fine.width() / 2, my = fine.height() / 2, k = fine.height() / 40;
  int grey = 0;
  for (int y = my - 2 * k; y < my + 2 * k; ++y)
    for (int x = mx - 3 * k; x < mx + 3 * k; ++x)
      if (std::abs(x - mx) > 3 && std::abs(y - my) > 3) {
        const int v = fine.pixelColor(x, y).red();
        grey += v > 40 && v < 230;
      }
  EXPECT_GT(grey, 20);
}

TEST_F(Print_Fixture, MarginsNeverConfirmedAreTheOnesTheSettingsShow) {
  // A PDF file has no unprintable edge: without the settings' margins the ink met the paper.
  WritePrivateProfileStringA("Kadrel Print Setting", nullptr, nullptr, kProfileFile);
  line(-1000, 50, 1100, 50);
  line(50, -1000, 50, 1100);
  job.window_range = true;
  job.corner1 = Zy_Pt(0, 100, 0);
  job.corner2 = Zy_Pt(100, 0, 0);
  ASSERT_EQ(print("unset.pdf"), Print_Result::printed);
  const QImage page = raster("unset.pdf", 1, kDpi);
  const int edge = int(kDefaultPrintMargin * kDpi / 2.54) - 2;
  EXPECT_EQ(ink(page, 0, 0, edge, page.height(), 200), 0);
  EXPECT_EQ(ink(page, page.width() - edge, 0, page.width(), page.height(), 200), 0);
  EXPECT_GT(ink(page, edge + 2, 0, edge + 12, page.height(), 200), 0);
}

TEST(PrintTexts, PageTokensAreReplaced) {
  EXPECT_EQ(expand_page_text("Page &p of &P", "a.dwg", 2, 6), "Page 2 of 6");
  EXPECT_EQ(expand_page_text("&f&&x&", "a.dwg", 1, 1), "a.dwg&&x&");
}

TEST_F(Print_Fixture, DocumentNameIsTheFilePartOfThePath) {
  EXPECT_EQ(job.document_name(), "printer");  // no job operation yet
  op.drawing()->set_filename("C:\\plans\\a.dwg");
  line(0, 0, 10, 10);
  ASSERT_EQ(print("name.pdf"), Print_Result::printed);
  EXPECT_EQ(job.document_name(), "a.dwg");
  EXPECT_EQ(pdf_info(pdf("name.pdf"), "Title"), "a.dwg");
}

TEST_F(Print_Fixture, WhitePrintsBlackPensAreAtLeastThreeTenthsOfAMillimetre) {
  // A white horizontal line of width 0 and an invisible one further down.
  line(0, 100, 100, 100, 0xFFFFFF);
  GX_Line* hidden = line(0, 0, 100, 0);
  hidden->general().visibility(false);
  const int32_t saved_bg = 0x123456;
  op.system_setting().set_long_val(gx_setting::long_background_colour, saved_bg);
  ASSERT_EQ(print("pens.pdf"), Print_Result::printed);
  // The background setting is the operation's own again.
  EXPECT_EQ(op.system_setting().get_long_val(gx_setting::long_background_colour), saved_bg);
  const QImage page = raster("pens.pdf", 1, 300);
  // Fitted: the white line is the top edge; count its thickness in the middle column.
  int first = -1, thick = 0;
  for (int y = 0; y < page.height() / 2; ++y)
    if (page.pixelColor(page.width() / 2, y).red() < 128) {
      if (first < 0) first = y;
      ++thick;
    }
  ASSERT_GE(first, 0) << "the white line did not print";
  EXPECT_GE(thick, 3);  // 0.3 mm at 300 dpi is 3.5 pixels
  EXPECT_LE(thick, 5);
  EXPECT_EQ(ink(page, 0, page.height() / 2, page.width(), page.height()), 0);
}

// The preview shows the page in the colours the print gives it: a red and a blue square come
// out red and blue in both.
TEST_F(Print_Fixture, PreviewShowsThePrintsColours) {
  square(0, 0, 100, 0x0000FF);
  square(20, 20, 60, 0xFF0000);
  ASSERT_EQ(print("colours.pdf"), Print_Result::printed);
  const std::string base = env.dir().file("colours");
  run("pdftoppm -r 100 -png -singlefile '" + pdf("colours.pdf") + "' '" + base + "'");
  const QImage printed(QString::fromStdString(base + ".png"));
  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  ASSERT_NE(job.preview_window(), nullptr);
  const QImage previewed = job.preview_window()->shown_page();
  job.preview_window()->window()->close();
  struct Count {
    int red = 0, blue = 0;
  };
  auto count = [](const QImage& page) {
    Count n;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        n.red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        n.blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
      }
    return n;
  };
  const Count p = count(printed), v = count(previewed);
  EXPECT_GT(p.red, 50);
  EXPECT_GT(p.blue, 50);
  EXPECT_GT(v.red, 50);
  EXPECT_GT(v.blue, 50);
}

TEST_F(Print_Fixture, PlotStyleReplacesColourAndKeepsWidthAtMinusOne) {
  const bool saved_use = use_plot_style;
  const uint32_t saved_colour = print_color[1];
  const double saved_width = print_width[1];
  use_plot_style = true;
  print_color[1] = 0x00FF00;  // red entities print green
  print_width[1] = -1.0;
  line(0, 0, 100, 0, int32_t(acad_color[1]));
  line(0, 50, 100, 50, 0);
  const Print_Result r = print("style.pdf");
  use_plot_style = saved_use;
  print_color[1] = saved_colour;
  print_width[1] = saved_width;
  ASSERT_EQ(r, Print_Result::printed);
  const std::string base = env.dir().file("style");
  run("pdftoppm -r 100 -png -singlefile '" + pdf("style.pdf") + "' '" + base + "'");
  const QImage page(QString::fromStdString(base + ".png"));
  int green = 0, red = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      green += c.green() > 150 && c.red() < 100 && c.blue() < 100;
      red += c.red() > 150 && c.green() < 100;
    }
  EXPECT_GT(green, 50);
  EXPECT_EQ(red, 0);
}

TEST_F(Print_Fixture, StampSitsInItsCornerAndAnUnreadableOneIsLeftOut) {
  line(0, 0, 100, 50);
  QImage pic(40, 20, QImage::Format_RGB32);
  pic.fill(Qt::white);
  QPainter(&pic).fillRect(10, 5, 20, 10, Qt::black);
  const std::string png = env.dir().file("stamp.png");
  ASSERT_TRUE(pic.save(QString::fromStdString(png)));
  job.stamp_path = png;
  job.stamp_height = 20;  // mm: 40 mm wide
  job.stamp_position = 2;  // top right
  ASSERT_EQ(print("stamp.pdf"), Print_Result::printed);
  const QImage page = raster("stamp.pdf", 1, kDpi);
  const double mm = kDpi / 25.4;
  const int W = page.width();
  // The black middle of the picture: x 10..30 mm from the stamp's left, y 5..15 mm.
  EXPECT_GT(ink(page, W - int(28 * mm), int(7 * mm), W - int(12 * mm), int(13 * mm)), 50);
  // Its white border lets the drawing through: nothing printed white over the line.
  job.stamp_path = env.dir().write("bad.png", "not a picture");
  ASSERT_EQ(print("bad.pdf"), Print_Result::printed);
  EXPECT_EQ(pdf_pages(pdf("bad.pdf")), 1);
  job.stamp_path = env.dir().file("missing.png");
  EXPECT_EQ(print("missing.pdf"), Print_Result::printed);
}

TEST_F(Print_Fixture, RefusedLayoutsPrintNothingAndSayWhy) {
  line(0, 0, 1e7, 1e7);
  print_settings().fit_to_page = false;
  print_settings().print_scale_text = "100:1";
  EXPECT_EQ(print("many.pdf"), Print_Result::too_many_pages);
  EXPECT_FALSE(std::filesystem::exists(pdf("many.pdf")));
  print_settings().fit_to_page = true;
  write_print_margins(Print_Margins{20, 20, 0, 0});  // 40 cm of margins on 29.7 cm
  EXPECT_EQ(print("margins.pdf"), Print_Result::no_printable_area);
  EXPECT_TRUE(job.all_pages);
  EXPECT_FALSE(job.running());
}

TEST_F(Print_Fixture, AnEmptyDrawingPrintsItsPageTexts) {
  print_settings().foot_enabled = true;
  ASSERT_EQ(print("empty.pdf"), Print_Result::printed);
  EXPECT_EQ(pdf_pages(pdf("empty.pdf")), 1);
  const QImage page = raster("empty.pdf", 1, kDpi);
  EXPECT_GT(ink(page, 0, page.height() * 9 / 10, page.width() / 2, page.height()), 0);
  EXPECT_EQ(ink(page, 0, 0, page.width(), page.height() * 9 / 10), 0);
}

namespace {

// Pixels of the page (rasterised in colour) that are clearly red, green or blue.
std::array<int, 3> primaries(Print_Fixture& f, const std::string& file) {
  const std::string base = f.env.dir().file("rgb");
  run("pdftoppm -r 60 -png -singlefile '" + f.pdf(file) + "' '" + base + "'");
  const QImage page(QString::fromStdString(base + ".png"));
  std::array<int, 3> n{};
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      n[0] += c.red() > 150 && c.green() < 100 && c.blue() < 100;
      n[1] += c.green() > 150 && c.red() < 100 && c.blue() < 100;
      n[2] += c.blue() > 150 && c.red() < 100 && c.green() < 100;
    }
  return n;
}

}  // namespace

TEST_F(Print_Fixture, BlockReferencesOpenWithEachEntitysOwnPen) {
  auto* b = new GX_Block(Zy_Pt(), GX_String("parts"), GX_String(""));
  op.drawing()->block_list().add_tail(b);
  b->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(100, 0)));
  b->object_list().add_tail(new GX_Line(Zy_Pt(0, 50), Zy_Pt(100, 50)));
  auto* red = dynamic_cast<GX_Line*>(b->object_list().get_head());
  red->general().color(0x0000FF);
  dynamic_cast<GX_Line*>(red->next())->general().color(0xFF0000);  // blue
  for (GX_Object* o = b->object_list().get_head(); o; o = o->next())
    dynamic_cast<GX_Drawable*>(o)->build_draw();
  auto* ins = new GX_Insert(Zy_Pt(0, 0), 0, 1, 1, 1);
  ins->block(b);
  ins->general().color(0x00FF00);  // the reference's own colour is not the entities'
  op.drawing()->add_object(ins);
  ins->build_draw();
  ASSERT_EQ(print("block.pdf"), Print_Result::printed);
  const auto n = primaries(*this, "block.pdf");
  EXPECT_GT(n[0], 20);
  EXPECT_GT(n[2], 20);
  EXPECT_EQ(n[1], 0);
}

TEST_F(Print_Fixture, LeadersPrintNodeByNodeInTheirColours) {
  const Zy_Pt pts[3] = {Zy_Pt(0, 0), Zy_Pt(50, 30), Zy_Pt(100, 30)};
  auto* leader = new GX_Leader(3, pts);
  leader->general().color(0x00FF00);
  op.drawing()->add_object(leader);
  leader->build_draw();
  auto* nodes = dynamic_cast<GX_Draw_Nodes*>(leader->draw_node());
  ASSERT_NE(nodes, nullptr);
  for (GX_Draw_Node* c = nodes->node_list().head(); c; c = c->next()) c->color(0x0000FF);
  ASSERT_EQ(print("leader.pdf"), Print_Result::printed);
  // The nodes' red, not the entity's green.
  const auto n = primaries(*this, "leader.pdf");
  EXPECT_GT(n[0], 20);
  EXPECT_EQ(n[1], 0);
  EXPECT_EQ(job.last_page_draws(), 1);
}

// A window print asks the drawing's area index; every page comes out as the plain walk of
// the list draws it, before and after entities join the drawing.
TEST_F(Print_Fixture, AWindowPrintsTheSameThroughTheAreaIndex) {
  uint32_t state = 44;
  auto next = [&](double lo, double hi) {
    state = state * 1103515245u + 12345u;
    return lo + (hi - lo) * double((state >> 8) & 0xFFFF) / 65535.0;
  };
  auto scatter = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const double x = next(0, 1000), y = next(0, 1000);
      line(x, y, x + next(-30, 30), y + next(-30, 30));
    }
  };
  scatter(3000);
  print_settings().fit_to_page = false;
  print_settings().print_scale_text = "1:1";
  job.window_range = true;
  job.corner1 = Zy_Pt(300, 650, 0);
  job.corner2 = Zy_Pt(700, 350, 0);
  for (int round = 0; round < 2; ++round) {
    std::vector<QImage> pages[2];
    int64_t last_draws[2] = {0, 0};
    for (int plain = 0; plain < 2; ++plain) {
      GX_Area_Index::set_enabled(plain == 0);
      const std::string file = "window" + std::to_string(plain) + ".pdf";
      ASSERT_EQ(print(file), Print_Result::printed);
      last_draws[plain] = job.last_page_draws();
      const int n = pdf_pages(pdf(file));
      for (int p = 1; p <= n; ++p) pages[plain].push_back(raster(file, p, kDpi));
    }
    GX_Area_Index::set_enabled(true);
    ASSERT_EQ(pages[0].size(), 4u);  // 400 x 300 units at 1:1: two columns, two rows
    ASSERT_EQ(pages[1].size(), pages[0].size());
    for (size_t p = 0; p < pages[0].size(); ++p)
      EXPECT_TRUE(pages[0][p] == pages[1][p]) << "round " << round << ", page " << p + 1;
    EXPECT_EQ(last_draws[0], last_draws[1]) << "round " << round;
    EXPECT_GT(last_draws[0], 0);
    EXPECT_LT(last_draws[0], 1000);  // a tile of the window, not the drawing
    scatter(500);
  }
}
