// The control's file members: opening from paths, addresses, FTP and bytes; saving by
// extension; the drawing's bytes.

#include <cmath>
#include <exception>
#include <fstream>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "viewer/ground/plugin_binders.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/view/open_path.h"
#include "viewer/view/view_commands.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_rect.h"

using zy::com::Variant;

namespace {

bool is_ext(const std::string& path, const char* ext) { return is_file_ext(path.c_str(), ext); }

// What GetFileBytes hands back at most; larger drawings are refused rather than cut.
constexpr std::size_t kMaxBytes = std::size_t(1) << 30;

// The version a save by name writes: the fixed 2000 code, except that a drawing opened from a
// DXF the writer can write again is saved as DXF in that file's own version, so the save can
// start from the file's records and keep what the system does not model, and one opened from
// a 2004 or later file is saved as DWG in the 2004 form or its own version.
int32_t acad_version(const GX_Drawing* d, int type) {
  constexpr int32_t kFixed = 23;
  const GX_Drawing_Source* src = d ? d->source() : nullptr;
  // The export writes the 2007 forms in the 2004 one and says so.
  if (type == 0 && src && src->file().version >= 25 &&
      (src->file().form == GX_Source_File::dwg || src->file().form == GX_Source_File::dxf))
    return src->file().form == GX_Source_File::dwg ? src->file().version : 25;
  if (type != 1 || !src || src->file().form != GX_Source_File::dxf) return kFixed;
  switch (src->file().version) {
    case 16: case 23: case 24: case 25: case 27: case 29: case 31: case 33:  // R12, 2000-2018
      return src->file().version;
    default: return kFixed;
  }
}

}  // namespace

void CVuelixCtrl::OpenFile(std::string filename) {
  if (m_pView && !filename.empty()) m_pView->open_file(filename);
}

int CVuelixCtrl::save_as(const std::string& fname) {
  // Every writer asks the save switch, so a page's lock holds for all formats.
  if (!allowed(vuelix::Limit::save)) return -1;
  if (fname.empty()) return 0;
  if (is_ext(fname, "wmf"))
    return vuelix::call_export_rect_wmf(fname.c_str(), 0.0, 0.0, 0.0, 0.0, 1000.0, 1000.0,
                                        RGB(255, 255, 255))
               ? 1
               : 0;
  if (is_ext(fname, "plt")) return vuelix::call_export_plt(fname.c_str(), 10.0, -1) ? 1 : 0;
  if (is_ext(fname, "rml")) return 1;
  if (!m_pView) return 0;
  GX_Operation& op = m_pView->operation();
  if (is_ext(fname, "jpg") || is_ext(fname, "bmp") || is_ext(fname, "tif") ||
      is_ext(fname, "gif") || is_ext(fname, "png")) {
    GX_Draw_Render* r = op.draw_render();
    GX_Drawing* d = op.drawing();
    if (!r || !d) return 0;
    d->rebuild_max_rect();
    Zy_Rect extents = d->max_rect();
    return r->export_image(fname.c_str(), extents, 500, 500, 0,
                           op.system_setting().get_long_val(0), 72)
               ? 1
               : 0;
  }
  const char* acad[] = {"dwg", "dxf", "dxb"};
  for (int type = 0; type < 3; ++type)
    if (is_ext(fname, acad[type]))
      return vuelix::call_export_acad_file(&op, fname.c_str(), 0, type,
                                           acad_version(op.drawing(), type))
                 ? 1
                 : 0;
  return op.save_jxn(fname.c_str()) ? 1 : 0;
}

// A writer's failure is the page's failure too.
int32_t CVuelixCtrl::SaveFile(std::string fname) {
  const int saved = save_as(fname);
  if (saved == 1 && m_pView) m_pView->saved_as(fname);
  return saved == 1 ? 1 : 0;
}

// Pictures of the drawing: 0 whatever happened, as pages expect; the file shows the result.
int32_t CVuelixCtrl::ExportImage(std::string fname, int32_t wid, int32_t hei, int16_t type,
                                 int32_t back) {
  if (!allowed(vuelix::Limit::save) || !m_pView || fname.empty()) return 0;
  GX_Operation& op = m_pView->operation();
  GX_Draw_Render* r = op.draw_render();
  GX_Drawing* d = op.drawing();
  if (!r || !d) return 0;
  // A shown paper layout is what the picture shows.
  if (m_pView->shown_layout()) {
    m_pView->export_layout_image(fname.c_str(), hei, COLORREF(back));
    return 0;
  }
  d->rebuild_max_rect();
  Zy_Rect extents = d->max_rect();
  r->export_image(fname.c_str(), extents, wid, hei, type, back, 72);
  return 0;
}

int32_t CVuelixCtrl::ExportRectImage(std::string fname, double ltx, double lty, double rbx,
                                     double rby, int32_t wid, int32_t hei, int16_t type,
                                     int32_t back) {
  if (!allowed(vuelix::Limit::save) || !m_pView || fname.empty()) return 0;
  for (double v : {ltx, lty, rbx, rby})
    if (!std::isfinite(v)) return 0;
  GX_Draw_Render* r = m_pView->operation().draw_render();
  if (!r) return 0;
  Zy_Rect region(Zy_Pt(ltx, lty, 0), Zy_Pt(rbx, rby, 0));
  r->export_image(fname.c_str(), region, wid, hei, type, back, 72);
  return 0;
}

int32_t CVuelixCtrl::ExportAcadFile(std::string fname, int32_t type, int32_t version) {
  if (fname.empty() || !allowed(vuelix::Limit::save) || !m_pView) return 0;
  return vuelix::call_export_acad_file_2006(m_pView->operation().drawing(), fname.c_str(), 0,
                                            type, version)
             ? 1
             : 0;
}

int32_t CVuelixCtrl::ImportMif(std::string fname, int32_t) {
  // Into this control's drawing, whichever control was made active last.
  if (m_pView && !fname.empty()) m_pView->import_mif(fname);
  return 0;
}

int32_t CVuelixCtrl::OpenFtpFile(std::string ftp_name, std::string user, std::string password,
                                 int32_t port, std::string fname, std::string) {
  // Network and file errors end here: the page sees 0 and the drawing stays.
  try {
    if (!m_pView) return 0;
    const std::string address = vuelix::ftp_address(ftp_name, port, fname);
    if (address.empty()) return 0;
    vuelix::Temp_File local;
    std::string why;
    // On a worker, under a box whose cancel aborts it; the view may be dropped meanwhile.
    if (!m_pView->download(address, local, &why, user, password) || !m_pView) return 0;
    if (m_pView->open_file(local.path()) && m_pView) m_pView->set_current_file(fname);
  } catch (const std::exception&) {
  }
  return 0;
}

Variant CVuelixCtrl::GetFileBytes(std::string filetype) {
  // The argument only names the format: the bytes come from a private file this call writes,
  // never from (or over) a path the page chose.
  if (!allowed(vuelix::Limit::save) || !m_pView) return Variant();
  std::string type = vuelix::is_plain_file_type(filetype) ? filetype
                                                          : vuelix::path_extension(filetype);
  if (!vuelix::is_plain_file_type(type)) return Variant();
  vuelix::Temp_File file;
  if (!file.create(type) || save_as(file.path()) != 1) return Variant();
  std::vector<uint8_t> bytes;
  if (!vuelix::read_file_bytes(file.path(), bytes, kMaxBytes) || bytes.empty()) return Variant();
  return Variant(std::move(bytes));
}

int32_t CVuelixCtrl::OpenFileByBytes(Variant bytes, std::string filetype) {
  if (!m_pView || bytes.vt() != (zy::com::VT_ARRAY | zy::com::VT_UI1)) return 0;
  if (!vuelix::is_plain_file_type(filetype)) return 0;
  vuelix::Temp_File file;
  if (!file.create(filetype)) return 0;
  {
    std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
    const std::vector<uint8_t>& b = bytes.bytes();
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!out.flush()) return 0;
  }
  m_pView->open_file(file.path());
  return 0;
}

int32_t CVuelixCtrl::OpenFileWithFileDlg(int16_t) {
  // The same dialog and open as the view's open command.
  if (m_pView) m_pView->on_command(vuelix::cmd::open_file);
  return 0;
}

std::string CVuelixCtrl::GetCurrentFileName(int16_t) {
  return m_pView ? m_pView->current_file() : std::string();
}
