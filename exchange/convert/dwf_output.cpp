/*
 * Carries drawings to and from DWF with a kit database as the middle step. An export fills the
 * database from the kernel drawing and hands it to the DWF writer; an import fills it from the
 * file and converts it into a kernel drawing. The PDF route is that same import into a temporary
 * operation, followed by the PDF writer. The kit work runs inside run_export, and its Outcome
 * decides what the caller is told.
 */
#include "exchange/convert/dwf_output.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/export_driver.h"
#include "exchange/convert/import_driver.h"
#include "exchange/convert/pdf_output.h"
#include "exchange/frame/call_frame.h"
#include "exchange/kit/dwf/dwf_export.h"
#include "exchange/kit/dwf/dwf_import.h"
#include "exchange/kit/od_error.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "zybase/zy_globals.h"

namespace zydwg {

namespace {

// The writer's paper, in thousandths of an inch.
constexpr double kPaperWidth = 36000, kPaperHeight = 24000;

// A target the writer could not replace is refused before anything is converted.
void check_dwf_target(const std::string& file) {
  namespace fs = std::filesystem;
  // The error_code overloads report a failed query as false instead of throwing, so a folder that
  // cannot be examined is refused below like a missing one.
  std::error_code ec;
  if (file.empty()) odThrow(eNoFileName);
  if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) odThrow(eCantOpenFile, file);
  fs::path dir = fs::path(file).parent_path();
  if (dir.empty()) dir = ".";
  if (!fs::is_directory(dir, ec) || ::access(dir.c_str(), W_OK | X_OK) != 0)
    odThrow(eCantOpenFile, file);
}

// The model view shows the whole drawing.
void zoom_extents(OdDbDatabase& db) {
  auto vp = odOpen<OdDbViewportTableRecord>(db.activeViewportId());
  if (!vp) return;
  const OdGePoint3d lo = db.getEXTMIN(), hi = db.getEXTMAX();
  // Extents with the minimum above the maximum, or with NaN, describe no area, and the view is
  // left alone. Extents (0,0) to (200,100) give centre (100,50), width 200 and height 100.
  if (!(lo.x <= hi.x && lo.y <= hi.y)) return;
  vp->setCenterPoint({(lo.x + hi.x) / 2, (lo.y + hi.y) / 2});
  vp->setTarget({});
  // The floor keeps the view size above zero when the drawing is a single point or a straight
  // horizontal or vertical line.
  const double w = std::max(hi.x - lo.x, 1e-6), h = std::max(hi.y - lo.y, 1e-6);
  vp->setWidth(w);
  vp->setHeight(h);
}

OdDbDatabasePtr read_dwf(DrawingHostServices& services, const OdString& path, double width,
                         double height) {
  OdDbDatabasePtr db = services.createDatabase(true, 0);
  OdDwfImportParams p;
  p.database = db.get();
  p.dwfPath = path;
  p.paperWidth = width, p.paperHeight = height;
  odImportDwf(p);
  return db;
}

}  // namespace

Dwf_Kind dwf_kind(const char* kind) {
  struct Row {
    const char* kind;
    Dwf_Kind value;
  };
  static const Row rows[] = {{"B6", {1, 600}}, {"C5", {0, 55}}, {"B5", {1, 55}}, {"A5", {2, 55}},
                             {"C4", {0, 42}},  {"B4", {1, 42}}, {"A4", {2, 42}}};
  if (kind)
    for (const Row& r : rows)
      if (std::strcmp(kind, r.kind) == 0) return r.value;
  // A null kind ends here like an unknown one; so does "a4", since case counts, while "A4" gives
  // {2, 42}.
  return {2, 600};
}

bool export_dwf(const char* path, const char* kind, GX_Operation* operation) {
  if (!path || !operation || !operation->drawing()) return false;
  FrameOptions options;
  options.searchPath = true;
  options.supportDir = get_support_dir();
  options.fontsDir = get_fonts_dir();
  const Outcome out = run_export(options, ErrorReport::PhaseText, [&](KitCallFrame& frame) {
    // Caught inside the frame because the reason must be in the phase text before the rethrow
    // reaches run_export, which reports that text. A failure in odExportDwf reads "DWF: " and the
    // reason.
    try {
      const std::string file = zy::cp936_to_utf8(path);
      check_dwf_target(file);
      GX_System_Setting& settings = operation->system_setting();
      OdDbDatabasePtr db =
          frame.services().createDatabase(true, settings.get_short_val(11) ? 1 : 0);
      const int dimfit = settings.get_long_val(35);
      // A setting outside 0 to 5 leaves the new database's own DIMFIT in place.
      if (dimfit >= 0 && dimfit <= 5) db->setDIMFIT(dimfit);
      db->setUSERR1(double(operation->drawing()->max_system_id()));
      Export_Context ctx(db.get(), operation, frame.phase());
      export_drawing(ctx, false);
      // Must follow export_drawing, since it reads the extents of the filled database.
      zoom_extents(*db);
      frame.phase() = "DWF";
      const Dwf_Kind k = dwf_kind(kind);
      OdDwfExportParams p;
      p.database = db.get();
      p.fileName = odWide(file);
      p.paperWidth = kPaperWidth, p.paperHeight = kPaperHeight;
      p.format = k.format, p.version = k.version;
      odExportDwf(p);
    } catch (const OdError& e) {
      const std::string reason = odUtf8(frame.services().formatMessage(e.code()));
      frame.phase() = frame.phase().empty() ? reason : frame.phase() + ": " + reason;
      throw;
    }
  });
  return out == Outcome::Done;
}

bool import_dwf_file(const char* path) {
  if (!path || !*path) {
    show_error_box("No drawing file was named.");
    return false;
  }
  // With an empty operation list g_active_operation is not consulted at all.
  GX_Operation* op = g_operation_list.is_empty() ? nullptr : g_active_operation;
  GX_Drawing* d = op ? op->drawing() : nullptr;
  if (!d) {
    show_error_box("No drawing is open to import into.");
    return false;
  }
  FrameOptions options;
  options.crypto = false;
  Import_Note note;
  const Outcome out = run_export(options, ErrorReport::KitText, [&](KitCallFrame& f) {
    // The page the importer fits a stream without units into: A4 landscape.
    OdDbDatabasePtr db = read_dwf(f.services(), kernel_text(path), 297.0, 210.0);
    GX_Undo_Pause pause;
    Import_Context ctx(*db, *d, op, f.kindKeyword());
    Import_Request req;
    req.variant = Import_Variant::Dwf;
    import_database(ctx, req);
    // Taken while the database and context still exist; both end with this lambda, and the note is
    // shown after it.
    note = take_import_note(*db, ctx);
  });
  if (out == Outcome::Done) show_import_note(note);
  return out != Outcome::OtherError;
}

bool convert_dwf_to_pdf(const char* source, const char* pdf, double paperHeight,
                        double paperWidth) {
  if (!source || !pdf || !*source || !*pdf) return false;
  // The order changes here: this function receives the height first, pdf_paper takes the width
  // first.
  const Pdf_Paper paper = pdf_paper(paperWidth, paperHeight);
  GX_Operation* prev = g_active_operation;
  bool ok = false;
  {
    // A scratch drawing of our own: the host's open drawing is left as it was.
    GX_Operation op;
    op.create_drawing("dwf");
    gx_set_active_operation(&op);
    FrameOptions options;
    options.crypto = false;
    const Outcome out = run_export(options, ErrorReport::Silent, [&](KitCallFrame& f) {
      OdDbDatabasePtr db =
          read_dwf(f.services(), kernel_text(source), paper.width_mm, paper.height_mm);
      GX_Undo_Pause pause;
      Import_Context ctx(*db, *op.drawing(), &op, f.kindKeyword());
      Import_Request req;
      req.variant = Import_Variant::Dwf;
      import_database(ctx, req);
    });
    // Only a complete import is written, and while the temporary operation is still the active
    // one.
    if (out == Outcome::Done) ok = write_drawing_pdf(*op.drawing(), pdf, paper);
    // Has to come before the block ends: op is destroyed there, and the global would be left
    // pointing at a dead object.
    gx_set_active_operation(prev);
  }
  return ok;
}

}  // namespace zydwg
