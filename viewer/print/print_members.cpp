/*
 * Turns print requests into job fields, process-wide print settings and a started run. The print
 * and preview functions set a job's range and mode, then hand the operation to PrintView or
 * PreviewView. Page texts, scale and a queue choice go into the shared settings, which a job
 * copies at the start of a run, so they must be set before it. Printing a named drawing uses no
 * job: it builds a temporary operation and prints through that.
 */
#include "viewer/print/print_members.h"

#include <filesystem>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/ui_service.h"
#include "viewer/ground/active_operation.h"
#include "viewer/ground/plugin_binders.h"
#include "viewer/ground/vuelix_resources.h"
#include "zybase/zy_globals.h"

namespace vuelix {

namespace {

void whole_drawing(CPrintJob& job) {
  job.preview_mode = false;
  job.window_range = false;
  job.all_pages = true;
}

// `tail` must be lower case, since only `s` is folded. For "PLAN.DWG" and "dwg", n is 3 and the
// comparison starts at index 5. The unsigned char cast keeps bytes above 127 from reaching tolower
// as negative values.
bool ends_with_nocase(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

}  // namespace

Print_Result print_file(CPrintJob& job, GX_Operation* view_op) {
  whole_drawing(job);
  return job.PrintView(view_op);
}

Print_Result print_direct(CPrintJob& job, GX_Operation* view_op) {
  whole_drawing(job);
  return job.PrintView(view_op);
}

void print_screen(CPrintJob& job) { job.preview_mode = false; }

Print_Result print_preview(CPrintJob& job, GX_Operation* view_op, bool window, const Zy_Pt& lt,
                           const Zy_Pt& rb) {
  job.preview_mode = true;
  job.all_pages = true;
  job.window_range = window;
  if (window) {
    job.corner1 = lt;
    job.corner2 = rb;
  }
  // The preview can run nested events in which the view, and the job embedded in it, is dropped;
  // the watch is taken first so the job is not touched afterwards if it is gone.
  const Liveness::Watch alive = job.watch();
  const Print_Result r = job.PreviewView(view_op);
  // The flag is for this preview only: the next print member prints.
  if (!alive.gone()) job.preview_mode = false;
  return r;
}

void set_print_image_mark(CPrintJob& job, const std::string& picture, double height,
                          int16_t position) {
  job.stamp_path = picture;
  job.stamp_height = height;
  job.stamp_position = position;
}

void set_print_page(const std::string& scale, int16_t to_centre, const std::string& header,
                    int16_t header_align, int16_t header_enable, const std::string& foot,
                    int16_t foot_align, int16_t foot_enable, const std::string& watermark) {
  Print_Settings& s = print_settings();
  s.print_scale_text = scale;
  // Fitting and tiling exclude each other: a scale text that parses as tiled turns fitting off.
  s.fit_to_page = !Print_Scale::parse(scale).tiled();
  s.center_on_page = to_centre != 0;
  s.header_text = header;
  s.header_pos = header_align;
  s.header_enabled = header_enable != 0;
  s.foot_text = foot;
  s.foot_pos = foot_align;
  s.foot_enabled = foot_enable != 0;
  s.watermark_text = watermark;
}

bool set_cur_printer(CPrintJob& job, const std::string& name, int32_t paper_size,
                     int32_t orientation) {
  if (name.empty()) return false;
  // The file is checked, and the save switch asked, when a print writes it.
  if (is_file_printer(name)) {
    job.set_own_printer(Printer_Choice{name, paper_size, orientation});
    return true;
  }
  // The DC only proves that the queue can be opened; on failure the earlier choice stays
  // untouched.
  HDC dc = CreateDCA(nullptr, name.c_str(), nullptr, nullptr);
  if (!dc) return false;
  DeleteDC(dc);
  Print_Settings& s = print_settings();
  s.printer_name = name;
  s.paper_size = paper_size;
  s.paper_orientation = orientation;
  s.orientation_chosen = true;
  // A job's own printer wins over the settings, so a file chosen earlier would otherwise still
  // receive the prints.
  job.set_own_printer({});
  return true;
}

bool print_file_with_name(const std::string& filename, const std::string& scale_text) {
  // Put back once the temporary operation is gone.
  const Active_Operation_Scope keep(g_active_operation);
  // Declared after the scope, so it is destroyed before the previous active operation is restored.
  GX_Operation tmp;
  tmp.create_drawing(filename.c_str());
  tmp.init_undoredo(tmp.drawing());
  // The plug-in imports into the active operation's drawing.
  gx_set_active_operation(&tmp);
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing, so it ends in
  // the same message.
  if (!std::filesystem::is_regular_file(zy::to_native_path(filename), ec)) {
    MessageBoxA(nullptr, load_text(res::print_no_file).c_str(), get_app_title(), MB_OK);
    return false;
  }
  if (ends_with_nocase(filename, "dwg") || ends_with_nocase(filename, "dxf")) {
    call_import_acad_file(filename.c_str(), nullptr);
    tmp.drawing()->build_draw(false);
  }
  const double scale = Print_Scale::parse(scale_text).factor();
  return tmp.print_direct(tmp.drawing(), scale);
}

}  // namespace vuelix
