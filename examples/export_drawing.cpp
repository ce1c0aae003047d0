// A small host of the kernel: opens a drawing file (DWG or DXF through the exchange plug-in's
// import, KRX through the kernel; the shipped sample drawing when none is given) and exports
// it as an image through the view renderer, as a PDF through the print pass, or converts it
// to DWG or DXF through the plug-in's export.
//
//   zy_export_example [--out picture.png|plan.pdf|plan.dwg|plan.dxf] [--version R2000]
//                     [drawing.dwg|drawing.dxf|drawing.krx]
//   zy_export_example --out-dir DIR --format png|pdf|dwg|dxf|... [--version R2000] drawing...
//
// The picture's type follows its extension (png, bmp, jpg, gif, tif, wmf); ".pdf" writes an
// A4 page turned like the drawing; ".dwg" writes DWG in the drawing's own version when it came
// from a DWG of 2004 on (the 2007 forms in the 2004 one), in the 2004 form from a DXF of 2004
// on and otherwise in the 2000 form, and ".dxf" DXF in the 2018 form, unless --version names
// another (R12, R13, R14, R2000 ... R2018). With --out-dir
// each drawing is converted on its own into DIR, named after it with the format's extension;
// one that fails says why and the others go on. The status is 0 only when all succeeded.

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
#include "exchange/services/drawing_host_services.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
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

// A run from the command line has nobody to ask for a drawing's password: a protected drawing
// fails with the import's reason. Defined here, this provider stands in for the plug-in's
// password dialog, which the linker then leaves out, and with it Qt Widgets, which the
// converter would otherwise load at every start.
PasswordProvider& defaultPasswordProvider() {
  struct NobodyToAsk final : PasswordProvider {
    bool askPassword(const OdString&, bool, OdString&) override { return false; }
  };
  static NobodyToAsk provider;
  return provider;
}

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

int usage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "%s\n", why);
  std::fprintf(stderr,
               "usage: zy_export_example [--out picture.png|plan.pdf|plan.dwg|plan.dxf]\n"
               "                         [--version R12|R13|R14|R2000|R2004|R2007|R2010|R2013|"
               "R2018] [drawing.dwg|.dxf|.krx]\n"
               "       zy_export_example --out-dir DIR --format png|pdf|dwg|dxf|bmp|jpg|gif|tif|wmf\n"
               "                         [--version ...] drawing...\n");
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

// The DWG version a drawing is saved in unless asked: a 2004 or later DWG's own (the export
// writes the 2007 form in the 2010 one and says so), the 2004 form for a DXF of those
// versions, else 2000.
int dwg_version_of(const GX_Drawing* d) {
  const GX_Drawing_Source* src = d ? d->source() : nullptr;
  if (!src || src->file().version < 25) return 23;
  if (src->file().form == GX_Source_File::dwg) return src->file().version;
  return src->file().form == GX_Source_File::dxf ? 25 : 23;
}

// Opens `input` (the shipped sample when null) into an operation of its own on `wnd` and
// writes it to `out`; 0 on success, 1 after saying what failed.
int convert(HWND wnd, const char* input, const std::string& out, int version) {
  int rc = 0;
  GX_Operation op;
  op.init(wnd, "example");
  gx_set_active_operation(&op);
  const std::string path = input ? input : sample_drawing();
  const bool to_acad = has_extension(out, ".dwg") || has_extension(out, ".dxf");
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
    zydwg::Import_Request request;
    // Only a DWG or DXF save goes back to the file for the objects it left as they were.
    request.keep_source = to_acad;
    if (!zydwg::run_import(
            [&local](DrawingHostServices& s) { return zydwg::read_drawing_file(s, local); },
            request, &why)) {
      std::fprintf(stderr, "Cannot open %s: %s\n", path.c_str(), why.c_str());
      rc = 1;
    }
  }

  if (rc == 0 && to_acad) {
    // Saving through the plug-in's export, in the version dwg_version_of gives or DXF 2018
    // unless asked otherwise. The export shows its own reason when it refuses.
    const bool dwg = has_extension(out, ".dwg");
    if (!version) version = dwg ? dwg_version_of(op.drawing()) : 33;
    if (!zydwg::export_acad_file(zy::utf8_to_cp936(out).c_str(), dwg ? 0 : 1, 0, version, &op)) {
      std::fprintf(stderr, "Cannot write %s.\n", out.c_str());
      rc = 1;
    }
  }
  Zy_Rect extents;
  // A PDF prints, and a picture shows, the paper layout the drawing had current, when it
  // had one.
  GX_Layout* layout =
      rc == 0 && op.drawing() && !to_acad ? gx_current_layout(*op.drawing()) : nullptr;
  if (layout && !gx_layout_extents(*layout, extents)) layout = nullptr;
  if (rc == 0 && !to_acad && !layout &&
      !api_gx_get_entity_list_rect(op.drawing()->object_list(), extents)) {
    // What the drawing held and is not shown, the import has said already.
    std::fprintf(stderr, "Nothing to export from %s: no entity of the drawing is shown.\n",
                 path.c_str());
    rc = 1;
  }
  if (rc == 0 && !to_acad && has_extension(out, ".pdf")) {
    const bool wide = extents.rb().x - extents.lt().x > extents.lt().y - extents.rb().y;
    std::string why;
    if (!zydwg::write_drawing_pdf(*op.drawing(), zy::utf8_to_cp936(out),
                                  wide ? zydwg::Pdf_Paper{297, 210} : zydwg::Pdf_Paper{}, &why)) {
      std::fprintf(stderr, "Cannot write %s: %s\n", out.c_str(), zy::cp936_to_utf8(why).c_str());
      rc = 1;
    }
  } else if (rc == 0 && !to_acad) {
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
               !op.draw_render()->export_image(out.c_str(), region, 0, kPictureHeight, 0, 0x000000,
                                               96)) {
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
  return rc;
}

// The files of a run with --out-dir: each input's target in `dir`, named after it with the
// extension `ext`. An input whose target another input already takes, or that would be its
// own target, gets an empty name and the reason.
struct Target {
  std::string path, refusal;
};

std::vector<Target> targets(const std::vector<const char*>& inputs, const std::string& dir,
                            const std::string& ext) {
  namespace fs = std::filesystem;
  std::vector<Target> out;
  std::vector<std::string> taken;
  for (const char* input : inputs) {
    Target t;
    const fs::path target = fs::path(dir) / (fs::path(input).stem().string() + "." + ext);
    std::error_code ec;
    const std::string key = fs::weakly_canonical(target, ec).string();
    if (std::find(taken.begin(), taken.end(), key) != taken.end())
      t.refusal = target.string() + " is the target of an earlier drawing of the same name";
    else if (fs::equivalent(input, target, ec))
      t.refusal = target.string() + " is the drawing itself";
    else
      t.path = target.string();
    taken.push_back(key);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs without a display: the kernel draws into images, never onto the screen here.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string out, out_dir, format;
  std::vector<const char*> inputs;
  int version = 0;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--out") == 0 && has_value) out = argv[++i];
    else if (std::strcmp(argv[i], "--out-dir") == 0 && has_value) out_dir = argv[++i];
    else if (std::strcmp(argv[i], "--format") == 0 && has_value) format = argv[++i];
    else if (std::strcmp(argv[i], "--version") == 0 && has_value) {
      version = version_code(argv[++i]);
      if (!version) return usage("Unknown version.");
    } else if (argv[i][0] == '-') return usage();
    else inputs.push_back(argv[i]);
  }
  const bool batch = !out_dir.empty();
  if (!format.empty() && format[0] == '.') format.erase(0, 1);
  if (batch) {
    if (!out.empty()) return usage("--out and --out-dir exclude each other.");
    if (format.empty()) return usage("--out-dir needs --format.");
    if (inputs.empty()) return usage("--out-dir needs at least one drawing.");
    const std::string probe = "x." + format;
    if (!has_extension(probe, ".pdf") && !has_extension(probe, ".dwg") &&
        !has_extension(probe, ".dxf") && !gx_export_image_format(probe.c_str()))
      return usage(("Unknown format " + format + ".").c_str());
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (!std::filesystem::is_directory(out_dir, ec)) {
      std::fprintf(stderr, "Cannot make the folder %s.\n", out_dir.c_str());
      return 1;
    }
  } else {
    if (!format.empty()) return usage("--format goes with --out-dir.");
    if (inputs.size() > 1) return usage("Several drawings need --out-dir.");
    if (out.empty()) out = "example.png";
  }

  // PDF output prints through Qt, which needs the application object, and so may the DWG and
  // DXF exports' notes. Pictures are drawn and written without it: making it loads the
  // platform plug-in and reads the plug-in folder, a sixth of a small picture's cost.
  const std::string target = batch ? "x." + format : out;
  std::unique_ptr<QGuiApplication> app;
  if (!gx_export_image_format(target.c_str())) app = std::make_unique<QGuiApplication>(argc, argv);
  // A command-line tool: its notes are in English, as its own messages are.
  zy::set_ui_english(true);
  g_y_dir = true;

  // The window only hosts the renderers: pictures are drawn at their own size and PDF pages
  // on their paper, so a small one spares clearing a screen-sized surface at every start.
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 64, 48});
  int rc = 0;
  if (!batch) {
    rc = convert(wnd, inputs.empty() ? nullptr : inputs[0], out, version);
  } else {
    int failed = 0;
    const std::vector<Target> files = targets(inputs, out_dir, format);
    for (size_t k = 0; k < inputs.size(); ++k) {
      if (!files[k].refusal.empty()) {
        std::fprintf(stderr, "Not converting %s: %s.\n", inputs[k], files[k].refusal.c_str());
        ++failed;
      } else if (convert(wnd, inputs[k], files[k].path, version) != 0) {
        ++failed;
      }
    }
    if (failed) {
      std::fprintf(stderr, "%d of %zu drawings not converted.\n", failed, inputs.size());
      rc = 1;
    }
  }
  DestroyWindow(wnd);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Every file is written and closed: the process ends without taking Qt's font database and
  // the libraries' state apart piece by piece. Sanitizer builds end normally, for their leak
  // check.
  std::fflush(nullptr);
  std::_Exit(rc);
#else
  return rc;
#endif
}
