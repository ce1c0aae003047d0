// PDF output of kernel drawings and drawing files, checked with poppler's tools: the page
// size of each paper rule, the drawing's ink against the kernel's own picture export, the
// text a reader extracts, and failures that keep the old file.

#include <signal.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "exchange/convert/pdf_output.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "platform/gdi/window.h"
#include "platform/ui_service.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_globals.h"

namespace {

constexpr COLORREF kBlue = 0xFF0000;

// Output of a shell command whose arguments are the test's own paths.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

// Printing needs the application object a host always has.
void ensure_app() {
  static int argc = 1;
  static char name[] = "output_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

bool have_poppler() {
  return run("for t in pdfinfo pdftoppm pdftotext pdfimages; do command -v $t; done | wc -l") ==
         "4\n";
}

// The page size pdfinfo reports, in points.
std::pair<double, double> page_points(const std::string& pdf) {
  const std::string info = run("pdfinfo '" + pdf + "' 2>&1");
  double w = 0, h = 0;
  const auto at = info.find("Page size:");
  if (at != std::string::npos) std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
  return {w, h};
}

double points(double mm) { return mm * 72 / 25.4; }

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The bounding box of the ink (dark pixels): x0, y0, x1, y1; x1 is -1 without ink.
std::array<int, 4> ink_box(const QImage& img) {
  int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.constScanLine(y)[x] < 160) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  return {x0, y0, x1, y1};
}

// Which cells of an n x m grid over the ink's bounding box hold ink (dark pixels).
std::vector<bool> ink_cells(const QImage& src, int n, int m) {
  const QImage img = src.convertToFormat(QImage::Format_Grayscale8);
  auto dark = [&](int x, int y) { return img.constScanLine(y)[x] < 160; };
  const auto [x0, y0, x1, y1] = ink_box(img);
  std::vector<bool> cells(size_t(n * m), false);
  if (x1 < 0) return cells;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (dark(x, y)) {
        const int cx = std::min(n - 1, (x - x0) * n / (x1 - x0 + 1));
        const int cy = std::min(m - 1, (y - y0) * m / (y1 - y0 + 1));
        cells[size_t(cy * n + cx)] = true;
      }
  return cells;
}

// Caps the size of files this process writes while it lives.
class File_Size_Limit {
 public:
  explicit File_Size_Limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit l = old_;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~File_Size_Limit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  File_Size_Limit(const File_Size_Limit&) = delete;
  File_Size_Limit& operator=(const File_Size_Limit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

// A drawing 200 x 100: a frame, a diagonal, a circle, a TrueType text and a paragraph, all
// blue.
class Pdf_Output : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils are not installed";
    ensure_app();
    saved_y_dir_ = g_y_dir;
    g_y_dir = true;
    gx_kernel_start();
    wnd_ = zy_create_window(nullptr, RECT{0, 0, 64, 48});
    op_.init(wnd_, "pdf");
    gx_set_active_operation(&op_);
    const Zy_Pt c[] = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    for (int i = 0; i < 4; ++i) add(new GX_Line(c[i], c[(i + 1) % 4]));
    add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(80, 100)));
    add(new GX_Circle(Zy_Pt(150, 60), 25));
    auto* t = new GX_Text(Zy_Pt(20, 15), GX_String("KADREL PLAN 42"));
    GX_Text_Style style("T", "DejaVuSans.ttf", nullptr, 8, 1, 0, 0, 0, 0);
    style.copy_to(t->text_style());
    add(t);
    auto* m = new GX_Mtext(Zy_Pt(110, 95), "SECOND FLOOR\\PNORTH WING");
    style.copy_to(m->text_style());
    m->set_base_ht(5);
    add(m);
  }
  void TearDown() override {
    if (!wnd_) return;
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd_);
    g_y_dir = saved_y_dir_;
  }
  template <class T>
  T* add(T* e) {
    e->general().color(kBlue);
    e->build_draw();
    op_.drawing()->add_object(e);
    return e;
  }

  bool saved_y_dir_ = false;
  HWND wnd_ = nullptr;
  GX_Operation op_;
  Temp_Dir dir_;
  zy::UiRecorder ui_;
};

TEST_F(Pdf_Output, PaperRuleGivesThePageSize) {
  struct Case {
    int w, h;
    double want_w, want_h;
  } cases[] = {
      {0, 0, 210, 297},      // A4 portrait
      {420, 297, 420, 297},  // A3 landscape
      {0, 297, 210, 297},    // one size alone is not a paper
      {-5, 100, 210, 297},  {100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::string pdf = dir_.file("page.pdf");
    ASSERT_TRUE(zydwg::export_pdf(pdf.c_str(), c.w, c.h));
    const auto [w, h] = page_points(pdf);
    EXPECT_NEAR(w, points(c.want_w), 0.6);
    EXPECT_NEAR(h, points(c.want_h), 0.6);
  }
  EXPECT_EQ(ui_.count(), 0u);

  // An empty drawing is an empty page, not a failure.
  GX_Operation empty;
  empty.create_drawing("empty");
  gx_set_active_operation(&empty);
  const std::string blank = dir_.file("blank.pdf");
  EXPECT_TRUE(zydwg::export_pdf(blank.c_str(), 0, 0));
  gx_set_active_operation(&op_);
  EXPECT_NEAR(page_points(blank).first, points(210), 0.6);
}

// A PDF file needs no printer: writing one neither loads the print system's plugin nor asks
// it for its printers, which cost a converter most of its start-up.
TEST_F(Pdf_Output, WritesWithoutThePrintSystem) {
  const std::string pdf = dir_.file("plain.pdf");
  ASSERT_TRUE(zydwg::export_pdf(pdf.c_str(), 0, 0));
  EXPECT_NEAR(page_points(pdf).first, points(210), 0.6);
  std::ifstream in("/proc/self/maps");
  const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(maps.find("plugins/printsupport/"), std::string::npos);
  EXPECT_EQ(maps.find("libcups.so"), std::string::npos);
}

TEST_F(Pdf_Output, InkLandsWhereThePictureExportPutsIt) {
  const std::string pdf = dir_.file("plan.pdf"), png = dir_.file("plan.png");
  ASSERT_TRUE(zydwg::export_pdf(pdf.c_str(), 297, 210));
  // A margin, so that the frame's right and bottom edges are inside the picture.
  Zy_Rect region(Zy_Pt(-5, 105), Zy_Pt(205, -5));
  ASSERT_TRUE(op_.draw_render()->export_image(png.c_str(), region, 0, 400, 0, 0xFFFFFF, 96));
  run("pdftoppm -r 100 -png -singlefile '" + pdf + "' '" + dir_.file("raster") + "'");
  const QImage page(QString::fromStdString(dir_.file("raster.png")));
  const QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(page.isNull());
  ASSERT_FALSE(picture.isNull());
  // Fitted and centred on the landscape page: 200 x 100 fills its width but for a margin of
  // 5 % of the extents on either side.
  EXPECT_NEAR(page.width(), 297 / 25.4 * 100, 2);
  const auto box = ink_box(page.convertToFormat(QImage::Format_Grayscale8));
  const double margin = page.width() / 1.1 * 0.05;
  EXPECT_NEAR(box[0], margin, 3);
  EXPECT_NEAR(page.width() - 1 - box[2], margin, 3);
  EXPECT_NEAR(box[1] + box[3], page.height() - 1, 3);  // centred up and down
  const std::vector<bool> a = ink_cells(page, 40, 20), b = ink_cells(picture, 40, 20);
  int same = 0, inked = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    same += a[i] == b[i];
    inked += a[i];
  }
  EXPECT_GT(inked, 80);  // the frame alone crosses 116 cells
  EXPECT_GE(same, int(a.size()) * 95 / 100);
  if (std::getenv("ZY_KEEP_PDF")) {
    page.save("/tmp/zy_pdf_page.png");
    picture.save("/tmp/zy_pdf_picture.png");
  }
}

TEST_F(Pdf_Output, TrueTypeTextIsExtractableAndLinesStayVectors) {
  const std::string pdf = dir_.file("text.pdf");
  ASSERT_TRUE(zydwg::export_pdf(pdf.c_str(), 0, 0));
  const std::string text = run("pdftotext '" + pdf + "' -");
  for (const char* line : {"KADREL PLAN 42", "SECOND FLOOR", "NORTH WING"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
  // Vector output: a page of lines is small, where a 600 dpi picture of it would not be.
  EXPECT_LT(slurp(pdf).size(), 200u * 1024);
  EXPECT_EQ(run("pdfimages -list '" + pdf + "' | tail -n +3 | wc -l"), "0\n");
}

TEST_F(Pdf_Output, AFailedWriteGivesFalseAndKeepsTheOldFile) {
  const std::string pdf = dir_.write("old.pdf", "old contents");
  {
    // A disk that fills up half way: writes past 2 KiB fail (EFBIG instead of the signal).
    File_Size_Limit full(2048);
    EXPECT_FALSE(zydwg::export_pdf(pdf.c_str(), 0, 0));
  }
  EXPECT_EQ(slurp(pdf), "old contents");
  ASSERT_EQ(ui_.count(), 1u);
  EXPECT_EQ(ui_.entries()[0].caption, "PDF error");
  EXPECT_NE(ui_.entries()[0].text.find("Cannot write the PDF file"), std::string::npos);
  EXPECT_EQ(dir_.entries().size(), 1u);  // no temporary file left behind

  // Paper larger than a PDF page can be, a target that is a folder, a missing folder, and no
  // drawing at all.
  EXPECT_FALSE(zydwg::export_pdf(pdf.c_str(), 6000, 297));
  EXPECT_EQ(slurp(pdf), "old contents");
  EXPECT_FALSE(zydwg::export_pdf(dir_.path().c_str(), 0, 0));
  EXPECT_FALSE(zydwg::export_pdf(dir_.file("no/such/dir.pdf").c_str(), 0, 0));
  gx_set_active_operation(nullptr);
  EXPECT_FALSE(zydwg::export_pdf(dir_.file("none.pdf").c_str(), 0, 0));
  gx_set_active_operation(&op_);
  EXPECT_EQ(ui_.count(), 5u);
  EXPECT_EQ(dir_.entries().size(), 1u);
}

// Blocks B0 (one line) to B9, each inserting the one before ten times: 10^9 lines. The
// page's walks draw on one budget however many references reach the costly block; the
// steps walked are counted by an enclosing total, which the page's own joins.
TEST_F(Pdf_Output, FanOutReferencesPrintWithinOneWalkBudget) {
  GX_Drawing& d = *op_.drawing();
  auto* prev = new GX_Block(Zy_Pt(), GX_String("B0"), GX_String("d"));
  d.block_list().add_tail(prev);
  prev->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  prev->build_draw(&d);
  for (int level = 1; level <= 9; ++level) {
    auto* b = new GX_Block(Zy_Pt(), GX_String(("B" + std::to_string(level)).c_str()), GX_String("d"));
    d.block_list().add_tail(b);
    for (int i = 0; i < 10; ++i) {
      auto* ins = new GX_Insert(Zy_Pt(i, 0), 0.0, 1.0, 1.0, 1.0);
      ins->block(prev);
      b->object_list().add_tail(ins);
      ins->build_draw();
    }
    b->build_draw(&d);
    prev = b;
  }
  auto* top = new GX_Insert(Zy_Pt(300, 0), 0.0, 1.0, 1.0, 1.0);
  top->block(prev);
  add(top);
  const int64_t budget = 50000;
  op_.settings().walk_budget(budget);
  int64_t walked = 0;
  {
    GX_Walk_Total total;
    ASSERT_EQ(total.budget(), budget);
    ASSERT_TRUE(zydwg::write_drawing_pdf(d, dir_.file("fan.pdf"), zydwg::Pdf_Paper{}));
    walked = total.budget() - total.left();
    EXPECT_TRUE(total.spent());
  }
  // Spent to within one block's cost (B1: ten references and itself), never past it.
  EXPECT_LE(walked, budget);
  EXPECT_GT(walked, budget - 11);
  ASSERT_EQ(ui_.count(), 1u);
  EXPECT_NE(ui_.entries()[0].text.find("\"B9\""), std::string::npos) << ui_.entries()[0].text;
  // However large the settings make it, a page walks at most the total's cap.
  op_.settings().walk_budget(int64_t(1) << 40);
  GX_Walk_Total capped;
  EXPECT_EQ(capped.budget(), GX_Walk_Total::kMaxBudget);
}

// A DXF of two lines written by hand: the convert opens it into a fresh drawing.
const char kDxf[] =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
    "0\nLINE\n8\n0\n10\n0\n20\n50\n30\n0\n11\n100\n21\n0\n31\n0\n"
    "0\nENDSEC\n0\nEOF\n";

TEST_F(Pdf_Output, ConvertTakesHeightBeforeWidthAndLeavesTheOpenDrawing) {
  const std::string dxf = dir_.write("plan.dxf", kDxf), pdf = dir_.file("plan.pdf");
  const int32_t before = op_.drawing()->object_list().count();
  ASSERT_TRUE(zydwg::convert_dwg2pdf(dxf.c_str(), pdf.c_str(), 297, 420));
  const auto [w, h] = page_points(pdf);
  EXPECT_NEAR(w, points(420), 0.6);
  EXPECT_NEAR(h, points(297), 0.6);
  EXPECT_EQ(g_active_operation, &op_);
  EXPECT_EQ(op_.drawing()->object_list().count(), before);
  // The two crossing lines are on the page.
  run("pdftoppm -r 20 -png -singlefile '" + pdf + "' '" + dir_.file("cross") + "'");
  const std::vector<bool> ink =
      ink_cells(QImage(QString::fromStdString(dir_.file("cross.png"))), 4, 2);
  EXPECT_EQ(std::count(ink.begin(), ink.end(), true), 8);

  // A source that cannot be read: false, no message, the old PDF stays.
  const std::string old = slurp(pdf);
  EXPECT_FALSE(
      zydwg::convert_dwg2pdf(dir_.write("bad.dwg", "not a drawing").c_str(), pdf.c_str(), 0, 0));
  EXPECT_FALSE(zydwg::convert_dwg2pdf(dir_.file("missing.dxf").c_str(), pdf.c_str(), 0, 0));
  EXPECT_EQ(slurp(pdf), old);
  EXPECT_EQ(ui_.count(), 0u);
}

TEST_F(Pdf_Output, GradientHatchesAreFilledWhole) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  // A square 100 x 100 filled from red to blue inside a wide frame, on a tall page: the
  // drawing is centred up and down, and the fill must follow it there.
  const std::string dxf = dir_.file("gradient.dxf"), pdf = dir_.file("gradient.pdf");
  const std::string script =
      "import ezdxf\n"
      "doc = ezdxf.new('R2004')\n"
      "msp = doc.modelspace()\n"
      "h = msp.add_hatch()\n"
      "h.set_gradient(color1=(255, 0, 0), color2=(0, 0, 255), rotation=0, name='LINEAR')\n"
      "h.paths.add_polyline_path([(0, 0), (100, 0), (100, 100), (0, 100)], is_closed=True)\n"
      "msp.add_lwpolyline([(-100, -50), (200, -50), (200, 150), (-100, 150)], close=True)\n"
      "doc.saveas('" + dxf + "')\n";
  const std::string py = dir_.write("gradient.py", script);
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + py + "'").c_str()), 0);
  ASSERT_TRUE(zydwg::convert_dwg2pdf(dxf.c_str(), pdf.c_str(), 0, 0));
  run("pdftoppm -r 40 -png -singlefile '" + pdf + "' '" + dir_.file("gradient") + "'");
  const QImage page =
      QImage(QString::fromStdString(dir_.file("gradient.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull());
  // Coloured pixels: the gradient (the frame is black).
  int x0 = page.width(), y0 = page.height(), x1 = -1, y1 = -1, coloured = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 60)
        continue;
      ++coloured;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  ASSERT_GT(coloured, 0);
  const double w = x1 - x0 + 1, h = y1 - y0 + 1;
  // A third of the frame's width, square, and filled in full.
  const double frame = page.width() / 1.1;
  EXPECT_NEAR(w, frame / 3, frame * 0.02);
  EXPECT_NEAR(h, frame / 3, frame * 0.02);
  EXPECT_GT(coloured, 0.95 * w * h);
}

TEST_F(Pdf_Output, WhiteInkPrintsDarkWhateverTheScreenBackground) {
  // A line at y = 0, a polyline at y = 50 and a block's by-block text from y = 100, all white
  // on a white layer, built while the screen has a black or a white background.
  for (const COLORREF screen : {COLORREF(0x000000), COLORREF(0xFFFFFF)}) {
    SCOPED_TRACE(screen);
    GX_Operation op;
    op.init(wnd_, "white");
    gx_set_active_operation(&op);
    op.settings().set_long_val(gx_setting::long_background_colour, int32_t(screen));
    auto* layer = new GX_Layer(GX_String("WHITE"));
    layer->color(0xFFFFFF);
    layer->lay_flag(GX_Layer::flag_visible);
    op.drawing()->layer_list().add_tail(layer);
    auto white = [&](GX_Drawable* e, bool by_block = false) {
      e->general().layer(layer);
      e->general().visibility(true);
      e->general().color(0xFFFFFF);
      e->general().color_by_layer(!by_block);
      e->general().color_by_block(by_block);
      return e;
    };
    op.drawing()->add_object(white(new GX_Line(Zy_Pt(0, 0), Zy_Pt(200, 0))));
    auto polyline = [](double y) {
      return new GX_Polyline(false, 2, new GX_Pline_Pos[2]{GX_Pline_Pos{Zy_Pt(0, y), 0, 0, 0},
                                                           GX_Pline_Pos{Zy_Pt(200, y), 0, 0, 0}});
    };
    op.drawing()->add_object(white(polyline(50)));
    auto* b = new GX_Block(Zy_Pt(), GX_String("mark"), GX_String(""));
    op.drawing()->block_list().add_tail(b);
    auto* member = new GX_Text(Zy_Pt(0, 100), GX_String("HHHHHHHHHHHH"));
    GX_Text_Style style("T", "DejaVuSans.ttf", nullptr, 10, 1, 0, 0, 0, 0);
    style.copy_to(member->text_style());
    white(member, true);
    b->object_list().add_tail(member);
    member->build_draw();
    auto* ins = new GX_Insert(Zy_Pt(0, 0), 0, 1, 1, 1);
    ins->block(b);
    op.drawing()->add_object(white(ins));
    op.build_draw(false);
    ASSERT_NE(member->draw_node(), nullptr);
    const COLORREF screen_ink = member->draw_node()->color();

    const std::string pdf = dir_.file("white.pdf");
    ASSERT_TRUE(zydwg::export_pdf(pdf.c_str(), 297, 210));
    EXPECT_EQ(COLORREF(op.settings().get_long_val(gx_setting::long_background_colour)), screen);
    EXPECT_EQ(member->draw_node()->color(), screen_ink);  // the screen draws as before
    run("pdftoppm -r 40 -gray -png -singlefile '" + pdf + "' '" + dir_.file("white") + "'");
    const QImage page = QImage(QString::fromStdString(dir_.file("white.png")))
                            .convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());
    // Rows dark across most of the page: two separate lines, and the text's ink above them.
    int lines = 0, first_line = -1, above = 0;
    bool in_line = false;
    for (int y = 0; y < page.height(); ++y) {
      int dark = 0;
      for (int x = 0; x < page.width(); ++x) dark += page.constScanLine(y)[x] < 160;
      const bool full = dark > page.width() / 2;
      if (full && first_line < 0) first_line = y;
      if (!full && first_line < 0) above += dark;
      lines += full && !in_line;
      in_line = full;
    }
    EXPECT_EQ(lines, 2);
    EXPECT_GT(above, 50) << "the text";
    gx_set_active_operation(&op_);
  }
}

}  // namespace

namespace {

// A paper layout made with ezdxf, current when the file was saved: a border 400 x 280 and a
// text on paper, and two viewports onto a model space of a red circle of radius 10 and a
// long green line through it: the left one at 4 : 1 (160 x 160 about (100, 140)), the right
// one at 1 : 1 (120 x 120 about (300, 160)), a frozen layer in the right one only.
constexpr char kLayoutScript[] =
    "import sys\n"
    "import ezdxf\n"
    "doc = ezdxf.new('R2000')\n"
    "doc.layers.add('HIDDEN_RIGHT', color=5)\n"
    "msp = doc.modelspace()\n"
    "msp.add_circle((0, 0), 10, dxfattribs={'color': 1})\n"
    "msp.add_line((-1000, 0), (1000, 0), dxfattribs={'color': 3})\n"
    "msp.add_circle((0, 0), 4, dxfattribs={'layer': 'HIDDEN_RIGHT'})\n"
    "paper = doc.layout('Layout1')\n"
    "paper.add_lwpolyline([(0, 0), (400, 0), (400, 280), (0, 280)], close=True)\n"
    "paper.add_text('TITLE', dxfattribs={'insert': (300, 20), 'height': 8})\n"
    "paper.add_viewport(center=(100, 140), size=(160, 160), view_center_point=(0, 0),\n"
    "                   view_height=40)\n"
    "right = paper.add_viewport(center=(300, 160), size=(120, 120), view_center_point=(0, 0),\n"
    "                           view_height=120)\n"
    "right.frozen_layers = ['HIDDEN_RIGHT']\n"
    "doc.layouts.set_active_layout('Layout1')\n"
    "doc.header['$TILEMODE'] = 0\n"
    "doc.saveas(sys.argv[1])\n";

}  // namespace

TEST_F(Pdf_Output, ACurrentPaperLayoutPrintsWithItsViewports) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  const std::string dxf = dir_.file("layout.dxf"), pdf = dir_.file("layout.pdf");
  const std::string script = dir_.write("layout.py", kLayoutScript);
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + dxf + "'").c_str()), 0);
  ASSERT_TRUE(zydwg::convert_dwg2pdf(dxf.c_str(), pdf.c_str(), 210, 297));
  constexpr int kDpi = 50;
  run("pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile '" + pdf + "' '" +
      dir_.file("layout") + "'");
  const QImage page =
      QImage(QString::fromStdString(dir_.file("layout.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull());
  // Paper to pixels: the border fitted within a 5 % margin and centred.
  const double W = page.width(), H = page.height();
  const double s = std::min(W / 400, H / 280) / 1.1;
  const double ox = (W - 400 * s) / 2, oy = (H - 280 * s) / 2;
  auto px = [&](double x) { return ox + x * s; };
  auto py = [&](double y) { return oy + (280 - y) * s; };
  auto kind = [&](int x, int y) {
    const QColor c = page.pixelColor(x, y);
    if (c.red() > 180 && c.green() < 100 && c.blue() < 100) return 'r';
    if (c.green() > 150 && c.red() < 100 && c.blue() < 100) return 'g';
    if (c.blue() > 150 && c.red() < 100 && c.green() < 100) return 'b';
    if (c.red() < 100 && c.green() < 100 && c.blue() < 100) return 'k';
    return ' ';
  };
  // Extents of each colour left and right of the page's middle (x0, x1).
  struct Span {
    int x0 = 1 << 30, x1 = -1;
    void add(int x) { x0 = std::min(x0, x), x1 = std::max(x1, x); }
  };
  Span red[2], green[2], blue[2];
  int black_text = 0, green_in_gap = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const char k = kind(x, y);
      const int side = x < px(200) ? 0 : 1;
      if (k == 'r') red[side].add(x);
      if (k == 'g') green[side].add(x);
      if (k == 'b') blue[side].add(x);
      if (k == 'g' && x > px(182) && x < px(238)) ++green_in_gap;
      if (k == 'k' && x > px(298) && x < px(340) && y > py(30) && y < py(18)) ++black_text;
    }
  // The two views, scaled: the circle 80 units wide on paper at 4 : 1, 20 at 1 : 1, each
  // about its viewport's centre.
  EXPECT_NEAR(red[0].x1 - red[0].x0, 80 * s, 3);
  EXPECT_NEAR((red[0].x0 + red[0].x1) / 2.0, px(100), 3);
  EXPECT_NEAR(red[1].x1 - red[1].x0, 20 * s, 3);
  EXPECT_NEAR((red[1].x0 + red[1].x1) / 2.0, px(300), 3);
  // Clipped: the endless line stops at each viewport's edge.
  EXPECT_NEAR(green[0].x0, px(20), 3);
  EXPECT_NEAR(green[0].x1, px(180), 3);
  EXPECT_NEAR(green[1].x0, px(240), 3);
  EXPECT_NEAR(green[1].x1, px(360), 3);
  EXPECT_EQ(green_in_gap, 0);
  // The layer frozen in the right viewport shows in the left one only.
  EXPECT_GE(blue[0].x1, 0);
  EXPECT_LT(blue[1].x1, 0);
  // The border and the paper text.
  auto border_at = [&](double x) {
    for (int d = -3; d <= 3; ++d)
      if (kind(int(px(x)) + d, int(py(140))) == 'k') return true;
    return false;
  };
  EXPECT_TRUE(border_at(0));
  EXPECT_TRUE(border_at(400));
  EXPECT_GT(black_text, 0);
}
