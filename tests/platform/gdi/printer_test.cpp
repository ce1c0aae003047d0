// Printer DCs: a PDF printed through the GDI calls opens in poppler and shows the page.

#include "gdi_test_util.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

void ensure_app() {
  static int argc = 1;
  static char name[] = "gdi_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

bool have_pdftoppm() { return std::system("pdftoppm -v >/dev/null 2>&1") == 0; }

QImage render_page(const QString& pdf, int page, int dpi, const QString& dir) {
  QString prefix = dir + "/page";
  std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                    " -l " + std::to_string(page) + " -png '" + pdf.toStdString() + "' '" +
                    prefix.toStdString() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  QDir d(dir);
  for (const QString& f : d.entryList({"page*.png"})) {
    QImage img(dir + "/" + f);
    QFile::remove(dir + "/" + f);
    return img;
  }
  return {};
}

bool dark(QRgb c) { return qGray(c) < 80; }

TEST(GdiPrinter, PdfPrinterWritesPagesThatPopplerRenders) {
  if (!have_pdftoppm()) GTEST_SKIP() << "pdftoppm not installed";
  ensure_app();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QString pdf = tmp.path() + "/out.pdf";
  std::string name = "PDF:" + pdf.toStdString();
  HDC dc = CreateDCA(nullptr, name.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  EXPECT_EQ(dpi, 600);
  EXPECT_GT(GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, HORZRES));
  EXPECT_GT(GetDeviceCaps(dc, HORZSIZE), 100);
  const int off_x = GetDeviceCaps(dc, PHYSICALOFFSETX), off_y = GetDeviceCaps(dc, PHYSICALOFFSETY);

  DOCINFOA doc;
  doc.lpszDocName = "test";
  ASSERT_GT(StartDocA(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // A one-inch black square one inch from the printable origin, and an outlined one beside.
  RECT sq{dpi, dpi, 2 * dpi, 2 * dpi};
  FillRect(dc, &sq, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN pen = CreatePen(PS_SOLID, dpi / 20, kBlack);
  HGDIOBJ old = SelectObject(dc, pen);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 3 * dpi, dpi, 4 * dpi, 2 * dpi);
  SelectObject(dc, old);
  DeleteObject(pen);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  RECT second{0, 0, dpi, dpi};
  FillRect(dc, &second, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  const int r = 50;  // render resolution
  auto at = [&](const QImage& img, int x_dev, int y_dev) {
    return img.pixel((x_dev + off_x) * r / dpi, (y_dev + off_y) * r / dpi);
  };
  QImage p1 = render_page(pdf, 1, r, tmp.path());
  ASSERT_FALSE(p1.isNull());
  EXPECT_TRUE(dark(at(p1, dpi * 3 / 2, dpi * 3 / 2)));       // inside the filled square
  EXPECT_FALSE(dark(at(p1, dpi / 2, dpi / 2)));              // outside
  EXPECT_FALSE(dark(at(p1, dpi * 7 / 2, dpi * 3 / 2)));      // inside the outline only
  EXPECT_TRUE(dark(at(p1, 3 * dpi, dpi * 3 / 2)));           // on the outline
  QImage p2 = render_page(pdf, 2, r, tmp.path());
  ASSERT_FALSE(p2.isNull());
  EXPECT_TRUE(dark(at(p2, dpi / 2, dpi / 2)));
  EXPECT_FALSE(dark(at(p2, dpi * 3 / 2, dpi * 3 / 2)));
}

// Strokes are gathered per pen and drawn later: wherever strokes of two pens cross, the one
// drawn last must still lie on top, however the pens alternate; single-point strokes stay
// round dots; dashed pens keep their place between solid ones.
TEST(GdiPrinter, GatheredStrokesKeepTheirOrderWhereTheyCross) {
  if (!have_pdftoppm()) GTEST_SKIP() << "pdftoppm not installed";
  ensure_app();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString pdf = tmp.path() + "/order.pdf";
  const std::string name = "PDF:" + pdf.toStdString();
  HDC dc = CreateDCA(nullptr, name.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  const int off_x = GetDeviceCaps(dc, PHYSICALOFFSETX), off_y = GetDeviceCaps(dc, PHYSICALOFFSETY);
  ASSERT_GT(StartDocA(dc, nullptr), 0);
  ASSERT_GT(StartPage(dc), 0);
  const int w = dpi / 8;
  HPEN red = CreatePen(PS_SOLID, w, RGB(255, 0, 0));
  HPEN blue = CreatePen(PS_SOLID, w, RGB(0, 0, 255));
  HPEN green_dash = CreatePen(PS_DASH, 1, RGB(0, 160, 0));
  auto line = [&](HPEN pen, int x0, int y0, int x1, int y1) {
    SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
  };
  const int u = dpi;  // one inch
  // Red, blue across it, red across the blue further down: blue on top at the first cross,
  // red at the second.
  line(red, u, u, 3 * u, u);
  line(blue, 2 * u, u / 2, 2 * u, 3 * u);
  line(red, u, 2 * u, 3 * u, 2 * u);
  // Far from those, a blue and a red that do not meet, then a blue over the red's end.
  line(blue, 4 * u, u, 5 * u, u);
  line(red, 4 * u, 2 * u, 5 * u, 2 * u);
  line(blue, 5 * u, u / 2, 5 * u, 5 * u / 2);
  // A red dot (a stroke of one point) and a thin dashed green line under a later red one.
  line(red, 6 * u, u, 6 * u, u);
  line(green_dash, u, 4 * u, 3 * u, 4 * u);
  line(red, 2 * u, 7 * u / 2, 2 * u, 9 * u / 2);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  for (HPEN p : {red, blue, green_dash}) DeleteObject(p);

  const int r = 50;
  const QImage page = render_page(pdf, 1, r, tmp.path());
  ASSERT_FALSE(page.isNull());
  auto at = [&](int x, int y) {
    const QRgb c = page.pixel((x + off_x) * r / dpi, (y + off_y) * r / dpi);
    return qRed(c) > 200 && qBlue(c) < 80 ? 'r' : qBlue(c) > 200 && qRed(c) < 80 ? 'b' : '-';
  };
  EXPECT_EQ(at(2 * u, u), 'b');
  EXPECT_EQ(at(2 * u, 2 * u), 'r');
  EXPECT_EQ(at(3 * u / 2, u), 'r');
  EXPECT_EQ(at(5 * u, 2 * u), 'b');
  EXPECT_EQ(at(9 * u / 2, 2 * u), 'r');
  EXPECT_EQ(at(6 * u, u), 'r');                 // the dot
  EXPECT_EQ(at(6 * u + 2 * w, u), '-');         // and no more than a dot
  EXPECT_EQ(at(2 * u, 4 * u), 'r');             // red over the dashed green
}

TEST(GdiPrinter, AbortRemovesThePartialFileAndUnknownPrintersFail) {
  ensure_app();
  QTemporaryDir tmp;
  QString pdf = tmp.path() + "/aborted.pdf";
  std::string name = "PDF:" + pdf.toStdString();
  HDC dc = CreateDCA(nullptr, name.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(StartPage(dc), 0);  // no document yet
  ASSERT_GT(StartDocA(dc, nullptr), 0);
  StartPage(dc);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 500, 500);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_FALSE(QFile::exists(pdf));
  DeleteDC(dc);
  EXPECT_EQ(CreateDCA(nullptr, "no such printer here", nullptr, nullptr), nullptr);
  // The default printer can be pointed at a PDF file for headless runs.
  std::string def = "PDF:" + (tmp.path() + "/default.pdf").toStdString();
  setenv("ZY_DEFAULT_PRINTER", def.c_str(), 1);
  HDC d = CreateDCA(nullptr, nullptr, nullptr, nullptr);
  unsetenv("ZY_DEFAULT_PRINTER");
  ASSERT_NE(d, nullptr);
  ASSERT_GT(StartDocA(d, nullptr), 0);
  StartPage(d);
  EndPage(d);
  EndDoc(d);
  DeleteDC(d);
  EXPECT_TRUE(QFile::exists(tmp.path() + "/default.pdf"));
}

}  // namespace
