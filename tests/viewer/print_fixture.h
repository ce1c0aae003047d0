#pragma once

// What the print tests share: a widgets application, a private profile, an operation with a
// drawing built from lines, a PDF-file printer and the poppler tools that read its output.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QRect>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "tests/support/widgets_app.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_settings.h"
#include "zybase/zy_globals.h"

namespace print_test {

// The standard output of a shell command (and its errors, merged).
inline std::string run(const std::string& cmd) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("/bin/sh", {"-c", QString::fromStdString(cmd)});
  p.waitForFinished(60000);
  return p.readAll().toStdString();
}

inline bool have_poppler() {
  return run("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null && echo y") == "y\n";
}

inline void ensure_app() { test_widgets_app("viewer_print_tests"); }

// The value after "<key>:" in pdfinfo's report.
inline std::string pdf_info(const std::string& file, const std::string& key) {
  const std::string info = run("pdfinfo '" + file + "' 2>&1");
  const size_t at = info.find(key + ":");
  if (at == std::string::npos) return {};
  const size_t from = info.find_first_not_of(' ', at + key.size() + 1);
  return info.substr(from, info.find('\n', from) - from);
}

inline int pdf_pages(const std::string& file) {
  const std::string v = pdf_info(file, "Pages");
  return v.empty() ? -1 : std::stoi(v);
}

struct Print_Fixture : ::testing::Test {
  void SetUp() override {
    ensure_app();
    if (!have_poppler()) GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are not installed";
    saved_y_dir = g_y_dir;
    g_y_dir = true;
    vuelix::print_settings() = vuelix::Print_Settings{};
    // Pages laid out edge to edge unless a test sets margins.
    vuelix::write_print_margins(vuelix::Print_Margins{});
    op.create_drawing("plan");
    gx_set_active_operation(&op);
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    g_y_dir = saved_y_dir;
    vuelix::print_settings() = vuelix::Print_Settings{};
  }

  GX_Line* line(double x1, double y1, double x2, double y2, int32_t colour = 0) {
    auto* l = new GX_Line(Zy_Pt(x1, y1), Zy_Pt(x2, y2));
    l->general().color(colour);
    op.drawing()->add_object(l);
    l->build_draw();
    return l;
  }
  // A square outline of side s at (x, y).
  void square(double x, double y, double s, int32_t colour = 0) {
    line(x, y, x + s, y, colour);
    line(x + s, y, x + s, y + s, colour);
    line(x + s, y + s, x, y + s, colour);
    line(x, y + s, x, y, colour);
  }

  std::string pdf(const std::string& name) const { return env.dir().file(name); }

  // Prints with the job onto a fresh A4 (portrait unless told) PDF printer.
  vuelix::Print_Result print(const std::string& file, int32_t orientation = 1) {
    HDC dc = CreateDCA(nullptr, ("PDF:" + pdf(file)).c_str(), nullptr, nullptr);
    if (!dc) return vuelix::Print_Result::no_printer;
    vuelix::apply_paper(dc, 9, orientation);
    const vuelix::Print_Result r = job.print_on(&op, dc);
    DeleteDC(dc);
    return r;
  }

  // Page n (1-based) at dpi, decoded as 8-bit grey.
  QImage raster(const std::string& file, int n, int dpi) {
    const std::string base = env.dir().file("page");
    run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(n) + " -l " +
        std::to_string(n) + " -png -singlefile '" + pdf(file) + "' '" + base + "' 2>&1");
    QImage img(QString::fromStdString(base + ".png"));
    std::remove((base + ".png").c_str());
    return img.convertToFormat(QImage::Format_Grayscale8);
  }

  Viewer_Env env;
  bool saved_y_dir = false;
  GX_Operation op;
  vuelix::CPrintJob job;
};

// Dark pixels within the box [x0, x1) x [y0, y1).
inline int ink(const QImage& img, int x0, int y0, int x1, int y1, int below = 128) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) n += row[x] < below;
  }
  return n;
}

// The smallest rectangle holding every dark pixel (null when there is none).
inline QRect ink_box(const QImage& grey, int below = 128) {
  int l = grey.width(), t = grey.height(), r = -1, b = -1;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) {
      if (row[x] >= below) continue;
      l = std::min(l, x);
      r = std::max(r, x);
      t = std::min(t, y);
      b = std::max(b, y);
    }
  }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

}  // namespace print_test
