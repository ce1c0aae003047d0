// A small host of the kernel: opens a drawing file (DWG or DXF through the exchange plug-in's
// import, KRX through the kernel; the shipped sample drawing when none is given) and exports
// it as an image through the view renderer, as a PDF through the print pass, or converts it
// to DWG or DXF through the plug-in's export.
//
//   zy_export_example [--out picture.png|plan.pdf|plan.dwg|plan.dxf] [--version R2000]
//                     [drawing.dwg|drawing.dxf|drawing.krx]
//
// The picture's type follows its extension (png, bmp, jpg, gif, tif, wmf); ".pdf" writes an
// A4 page turned like the drawing; ".dwg" writes DWG in the 2000 form and ".dxf" DXF in the
// 2018 form unless --version names another (R12, R13, R14, R2000 ... R2018).

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "exchange/convert/export_acad.h"
#include "exchange/convert/import_driver.h"
#include "exchange/convert/pdf_output.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_result.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_export_image.h"
#include "kernel/display/gx_layout_draw.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/gdi/window.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zyimage/cx_image.h"

namespace {

// The sample drawing the project ships, beside the program's share folder.
std::string sample_drawing() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "sample.dxf";
  return (exe.parent_path().parent_path() / "share/kadrel/samples/sample.dxf").string();
}

bool has_extension(const std::string& path, const char* ext) {
  return strcasecmp(std::filesystem::path(path).extension().string().c_str(), ext) == 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: zy_export_example [--out picture.png|plan.pdf|plan.dwg|plan.dxf]\n"
               "                         [--version R12|R13|R14|R2000|R2004|R2007|R2010|R2013|"
               "R2018] [drawing.dwg|.dxf|.krx]\n");
  return 2;
}

// The kit's version code of a release name ("R2000", "2000", "r14"); 0 when unknown.
int version_code(std::string name) {
  if (!name.empty() && (name[0] == 'R' || name[0] == 'r')) name.erase(0, 1);
  static const std::pair<const char*, int> kNames[] = {
      {"12", 16}, {"13", 19}, {"14", 21}, {"2000", 23}, {"2004", 25},
      {"2007", 27}, {"2010", 29}, {"2013", 31}, {"2018", 33}};
  for (const auto& [n, code] : kNames)
    if (name == n) return code;
  return 0;
}

// Pixels high of a picture of the model.
constexpr int kPictureHeight = 600;

// How many times one side is the other, as a note says it: whole up to 10^15, then in
// powers of ten (a drawing one unit high may be 10^300 wide).
std::string times_text(double ratio) {
  if (ratio < 1e15) return std::to_string(std::llround(ratio));
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", ratio);
  return text;
}

// Half the widest span a picture frames, each way: the span times a picture's pixels (2^16
// at most across), the scale and the distance of any point of the drawing from the centre
// must stay within a double.
constexpr double kWidestHalfSpan = std::numeric_limits<double>::max() / double(1 << 20);

// The model extents with a margin of 5 % around them. Extents that reach far enough that
// the span, the margin or the centre would pass what a double holds (a text 10^308 high
// reaches +-1.7e308) are framed about their centre within kWidestHalfSpan each way, and the
// note says so.
Zy_Rect model_region(const Zy_Rect& extents) {
  auto bounded = [](double v) {
    constexpr double most = std::numeric_limits<double>::max();
    return v < -most ? -most : v > most ? most : v;
  };
  const double x0 = bounded(extents.lt().x), x1 = bounded(extents.rb().x);
  const double y0 = bounded(extents.rb().y), y1 = bounded(extents.lt().y);
  // Halves first: neither the sum nor the difference of two corners may overflow.
  const double cx = x0 / 2 + x1 / 2, cy = y0 / 2 + y1 / 2;
  const double half_w = x1 / 2 - x0 / 2, half_h = y1 / 2 - y0 / 2;
  double hw = half_w * 1.05 + 0.5, hh = half_h * 1.05 + 0.5;
  if (hw > kWidestHalfSpan || hh > kWidestHalfSpan) {
    hw = std::min(hw, kWidestHalfSpan);
    hh = std::min(hh, kWidestHalfSpan);
    char text[256];
    std::snprintf(text, sizeof text,
                  "The drawing reaches further than a picture can frame (%.3g wide, %.3g high); "
                  "the picture shows %.3g by %.3g about its centre.",
                  2 * half_w, 2 * half_h, 2 * hw, 2 * hh);
    MessageBoxA(nullptr, text, "Note", MB_OK | MB_ICONINFORMATION);
  }
  return Zy_Rect(Zy_Pt(cx - hw, cy + hh), Zy_Pt(cx + hw, cy - hh));
}

// A picture `height` pixels high shows `region` at its aspect, which a drawing much wider than
// high (or higher than wide) turns into a width no picture may have. Such a region gets room
// added across its short side, around its centre, so the picture stays within what a picture
// may hold (and at least two pixels wide); the note says so.
void fit_picture(Zy_Rect& region, int height) {
  const double rw = region.rb().x - region.lt().x, rh = region.lt().y - region.rb().y;
  if (!(rw > 0) || !(rh > 0) || !std::isfinite(rw) || !std::isfinite(rh)) return;
  const double widest = std::min(double(CxImage::kMaxDimension),
                                 std::floor(double(g_export_image_max_pixels) / height));
  const double aspect = std::clamp(rw / rh, 2.0 / height, (widest - 1) / height);
  if (aspect == rw / rh) return;
  const Zy_Pt c = region.center();
  const double w = std::max(rw, rh * aspect) / 2, h = std::max(rh, rw / aspect) / 2;
  region = Zy_Rect(Zy_Pt(c.x - w, c.y + h), Zy_Pt(c.x + w, c.y - h));
  const bool across = rw > rh;
  const std::string text =
      "The drawing is " + times_text(std::max(rw / rh, rh / rw)) + " times " +
      (across ? "wider than high" : "higher than wide") + "; the picture, " +
      std::to_string(height) + " pixels high, has room added " +
      (across ? "above and below to stay within " + std::to_string(long(widest)) + " pixels wide."
              : "left and right to be at least 2 pixels wide.");
  MessageBoxA(nullptr, text.c_str(), "Note", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs without a display: the kernel draws into images, never onto the screen here.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // PDF output prints through Qt, which needs the application object.
  QGuiApplication app(argc, argv);
  // A command-line tool: its notes are in English, as its own messages are.
  zy::set_ui_english(true);
  std::string out = "example.png";
  const char* input = nullptr;
  int version = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
      version = version_code(argv[++i]);
      if (!version) return usage();
    } else if (argv[i][0] == '-') return usage();
    else if (!input) input = argv[i];
    else return usage();
  }
  g_y_dir = true;

  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 800, 600});
  int rc = 0;
  {
    GX_Operation op;
    op.init(wnd, "example");
    gx_set_active_operation(&op);
    const std::string path = input ? input : sample_drawing();
    if (has_extension(path, ".krx")) {
      if (!op.load_jxn(path.c_str())) {
        std::fprintf(stderr, "Cannot open %s: %s (file result %d).\n", path.c_str(),
                     gx_result_text(op.last_file_result()), int(op.last_file_result()));
        rc = 1;
      }
    } else {
      std::string why;
      // Paths reach the import as CP936, the kernel's text.
      const std::string local = zy::utf8_to_cp936(path);
      if (!zydwg::run_import(
              [&local](DrawingHostServices& s) { return zydwg::read_drawing_file(s, local); },
              zydwg::Import_Request{}, &why)) {
        std::fprintf(stderr, "Cannot open %s: %s\n", path.c_str(), why.c_str());
        rc = 1;
      }
    }

    const bool convert = has_extension(out, ".dwg") || has_extension(out, ".dxf");
    if (rc == 0 && convert) {
      // Saving through the plug-in's export: DWG in the 2000 form, DXF in the 2018 form
      // unless asked otherwise. The export shows its own reason when it refuses.
      const bool dwg = has_extension(out, ".dwg");
      if (!zydwg::export_acad_file(zy::utf8_to_cp936(out).c_str(), dwg ? 0 : 1, 0,
                                   version ? version : dwg ? 23 : 33, &op)) {
        std::fprintf(stderr, "Cannot write %s.\n", out.c_str());
        rc = 1;
      }
    }
    Zy_Rect extents;
    // A PDF prints, and a picture shows, the paper layout the drawing had current, when it
    // had one.
    GX_Layout* layout = op.drawing() && !convert ? gx_current_layout(*op.drawing()) : nullptr;
    if (layout && !gx_layout_extents(*layout, extents)) layout = nullptr;
    if (rc == 0 && !convert && !layout &&
        !api_gx_get_entity_list_rect(op.drawing()->object_list(), extents)) {
      // What the drawing held and is not shown, the import has said already.
      std::fprintf(stderr, "Nothing to export: no entity of the drawing is shown.\n");
      rc = 1;
    }
    if (rc == 0 && !convert && has_extension(out, ".pdf")) {
      const bool wide = extents.rb().x - extents.lt().x > extents.lt().y - extents.rb().y;
      std::string why;
      if (!zydwg::write_drawing_pdf(*op.drawing(), zy::utf8_to_cp936(out),
                                    wide ? zydwg::Pdf_Paper{297, 210} : zydwg::Pdf_Paper{}, &why)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", out.c_str(), zy::cp936_to_utf8(why).c_str());
        rc = 1;
      }
    } else if (rc == 0 && !convert) {
      Zy_Rect region;
      if (!layout) {
        region = model_region(extents);
        fit_picture(region, kPictureHeight);
      }
      const std::string why = gx_export_image_path_error(out.c_str());
      if (!why.empty()) {
        std::fprintf(stderr, "Cannot write %s: %s.\n", out.c_str(), why.c_str());
        rc = 1;
      } else if (layout) {
        if (!gx_export_layout_image(wnd, *op.drawing(), *layout, op.system_setting(), out.c_str(),
                                    600, 0x000000)) {
          std::fprintf(stderr, "Exporting %s failed: the paper layout has no extent to frame, "
                       "or the picture could not be written.\n", out.c_str());
          rc = 1;
        }
      } else if (!op.draw_render() ||
                 // Black, as drawings are made to be seen: colour 7 is white.
                 !op.draw_render()->export_image(out.c_str(), region, 0, kPictureHeight, 0, 0x000000, 96)) {
        std::fprintf(stderr, "Exporting %s failed.\n", out.c_str());
        rc = 1;
      }
    }
    if (rc == 0) {
      std::error_code ec;
      const auto full = std::filesystem::absolute(out, ec);
      std::printf("Exported %s to %s\n", input ? input : "the sample drawing",
                  (ec ? out : full.string()).c_str());
    }
    gx_set_active_operation(nullptr);
  }
  DestroyWindow(wnd);
  return rc;
}
