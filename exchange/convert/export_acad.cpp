#include "exchange/convert/export_acad.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "exchange/convert/export_driver.h"
#include "exchange/convert/export_entities.h"
#include "exchange/convert/export_preview.h"
#include "exchange/convert/source_save.h"
#include "exchange/convert/source_save_dwg.h"
#include "exchange/frame/call_frame.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dxfout/dxf_common.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/dxfout/safe_save.h"
#include "exchange/kit/od_error.h"
#include "exchange/services/text_encoders.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/gx_object.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_group.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"

namespace zydwg {

namespace {

FrameOptions writing_options() {
  FrameOptions o;
  o.searchPath = true;
  o.supportDir = get_support_dir();
  o.fontsDir = get_fonts_dir();
  return o;
}

// A target that cannot take the new file is refused before anything is converted.
void check_target(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (file.empty()) odThrow(eNoFileName);
  const fs::path target(file);
  // Only a regular file is replaced; a device or folder of that name is left alone.
  if (fs::exists(target, ec) && !fs::is_regular_file(target, ec)) odThrow(eCantOpenFile, file);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  if (!fs::is_directory(dir, ec) || ::access(dir.c_str(), W_OK | X_OK) != 0)
    odThrow(eCantOpenFile, file);
}

// The saved type and version are known to the writers before any work is done; a version
// they do not write is refused with those they do.
void check_type(int saveType, int version) {
  if (odDxfCanWrite(saveType, version) || odDwgCanWrite(saveType, version)) return;
  static constexpr std::pair<int, const char*> kReleases[] = {
      {OdDb::vAC16, "R12"},   {OdDb::vAC19, "R13"},   {OdDb::vAC21, "R14"},
      {OdDb::vAC23, "R2000"}, {OdDb::vAC25, "R2004"}, {OdDb::vAC27, "R2007"},
      {OdDb::vAC29, "R2010"}, {OdDb::vAC31, "R2013"}, {OdDb::vAC33, "R2018"}};
  std::vector<const char*> written;
  for (const auto& [v, name] : kReleases)
    if (odDxfCanWrite(saveType, v) || odDwgCanWrite(saveType, v)) written.push_back(name);
  std::string list;
  for (size_t i = 0; i < written.size(); ++i)
    list += std::string(i == 0 ? "" : i + 1 == written.size() ? zy::ui_pick(" 或 ", " or ") : ", ") + written[i];
  const char* form = saveType == OdDb::kDwg ? "DWG" : "DXF";
  odThrow(eInvalidDwgVersion, std::string(form) + zy::ui_pick(" 只能保存为 ", " is saved as ") + list);
}

// The DWG version a save writes: the one asked, or for a drawing opened from a 2007 DWG (whose
// container the writer does not write) saved in that same version, the 2010 form, which `note`
// then names. Other versions are left to check_type.
int dwg_version_written(const GX_Drawing& d, int saveType, int version, std::string& note) {
  const GX_Drawing_Source* src = d.source();
  if (saveType != OdDb::kDwg || odDwgCanWrite(saveType, version) || !src ||
      src->file().form != GX_Source_File::dwg || src->file().version != version ||
      version < OdDb::vAC25)
    return version;
  const char* tag = OdDb::tagFromVersion(version);
  note = std::string(zy::ui_pick("DWG 以 2010 格式（AC1024）保存，源文件的 ",
                                 "DWG saved in the 2010 form (AC1024): the form of the file's ")) +
         (tag ? tag : "?") +
         zy::ui_pick(" 格式不能写出", " is not written");
  return OdDb::vAC29;
}

// Runs `step` and, when the kit refuses, adds its reason to the phase text the export shows.
template <class F>
void explained(KitCallFrame& frame, F&& step) {
  try {
    step();
  } catch (const OdError& e) {
    std::string& phase = frame.phase();
    std::string reason = odUtf8(frame.services().formatMessage(e.code()));
    // A version refused says which the save writes.
    if (e.code() == eInvalidDwgVersion && !e.fileName().empty()) reason += ": " + e.fileName();
    phase = phase.empty() ? reason : phase + ": " + reason;
    throw;
  }
}

// Writes `db` with its preview through the kit's DWG or DXF writer.
void write_database(OdDbDatabase* db, OdStreamBuf* s, int saveType, int version,
                    const std::vector<uint8_t>& preview, const OdDwgSourceRecords* source = nullptr) {
  if (saveType == OdDb::kDwg) {
    OdDwgWriteOptions opt;
    opt.version = version;
    opt.source = source;
    opt.saveThumbnail = !preview.empty();
    opt.thumbnail = [&preview](OdDbDatabase*) { return preview; };
    odWriteDwg(db, s, opt);
    return;
  }
  OdDxfWriteOptions opt;
  opt.saveType = OdDb::SaveType(saveType);
  opt.version = version;
  opt.saveThumbnail = true;
  opt.precision = 16;
  opt.thumbnail = [&preview](OdDbDatabase*) { return preview; };
  odWriteDxf(db, s, opt);
}

// The entities of `db` the writers refuse (a value no file can hold), each written alone into
// a scratch buffer; they are erased and named. None found leaves the database as it was.
std::vector<std::string> erase_unwritable(OdDbDatabase* db, int version) {
  std::vector<std::string> named;
  auto mem = OdMemoryStream::createNew(2048);
  auto table = odOpen<OdDbBlockTable>(db->getBlockTableId());
  if (!table) return named;
  auto probe = [&](const OdDbEntity* e) {
    OdDxfAsciiSink sink(mem.get(), CP_UNDEFINED, true, 16);
    sink.d(48, e->linetypeScale());
    if (const OdDbEntityKind* kind = odDbKindOf(e); kind && kind->dxfWrite) {
      OdDxfEntityOut body(sink, version);
      kind->dxfWrite(body, e);
    }
    for (OdResBufPtr rb = e->xData(); rb; rb = rb->next()) odDxfWriteXDataValue(sink, rb.get());
    sink.flush();
  };
  for (OdDbSymbolTableIterator t = table->newIterator(); !t.done(); t.step()) {
    auto record = odOpen<OdDbBlockTableRecord>(t.getRecordId());
    if (!record) continue;
    std::vector<OdDbEntityPtr> refused;
    for (OdDbObjectIterator it = record->newIterator(); !it.done(); it.step()) {
      OdDbEntityPtr e = it.entity();
      if (!e) continue;
      try {
        probe(e.get());
        if (const OdDbEntityKind* kind = odDbKindOf(e.get()); kind && kind->followers)
          for (const OdDbEntityPtr& f : kind->followers(e.get())) probe(f.get());
      } catch (const OdError&) {
        refused.push_back(e);
      }
      mem->rewind();
      mem->truncate();
    }
    for (const OdDbEntityPtr& e : refused) {
      named.push_back(odDbKindName(e.get()) + " " + odUtf8(odHandleText(e->objectId().getHandle())) +
                      ": a value no file can hold");
      e->erase();
    }
  }
  return named;
}

// Writes `db` to `file` safely; an entity the writer refuses is left out and named in
// `skipped` rather than failing the whole save.
void write_leaving_out(const std::string& file, OdDbDatabase* db, int saveType, int version,
                       const std::vector<uint8_t>& preview, std::vector<std::string>& skipped) {
  try {
    odSaveFileSafely(file, [&](OdStreamBuf* s) { write_database(db, s, saveType, version, preview); });
    return;
  } catch (const OdError& e) {
    if (e.code() != eInvalidInput) throw;
    std::vector<std::string> named = erase_unwritable(db, saveType == OdDb::kDwg ? OdDb::vAC23 : version);
    if (named.empty()) throw;
    skipped.insert(skipped.end(), named.begin(), named.end());
  }
  odSaveFileSafely(file, [&](OdStreamBuf* s) { write_database(db, s, saveType, version, preview); });
}

// The host of the database one save fills: the frame's services for files and fonts, and
// the writers' warnings (what a format cannot hold) kept for the report after the save.
class Save_Host : public OdDbHostAppServices {
 public:
  explicit Save_Host(DrawingHostServices& services) : services_(services) {
    setSearchPath(services.searchPath());
    setR12SaveAccuracy(services.getR12SaveAccuracy());
  }
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { warnings.push_back(odUtf8(text)); }
  OdString findFile(const OdString& name) override { return services_.findFile(name); }
  bool findTrueTypeFile(const OdTtfDescriptor& font, OdString& fileName) override {
    return services_.findTrueTypeFile(font, fileName);
  }
  std::vector<std::string> warnings;

 private:
  DrawingHostServices& services_;
};

OdDbDatabasePtr new_database(Save_Host& host, int measurement, int dimfit) {
  OdDbDatabasePtr db = host.createDatabase(true, measurement ? 1 : 0);
  if (dimfit >= 0 && dimfit <= 5) db->setDIMFIT(dimfit);
  return db;
}

// What the saved file lacks: kinds not written with their counts, then objects the kit
// refused, then what the target form could not hold.
std::vector<std::string> save_notes(Export_Context& ctx, const Save_Host& host) {
  std::vector<std::string> notes = not_written_lines(ctx);
  notes.insert(notes.end(), ctx.skipped.begin(), ctx.skipped.end());
  notes.insert(notes.end(), host.warnings.begin(), host.warnings.end());
  return notes;
}

// The file was written: what it lacks is a note, not an error.
void report_skipped(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return;
  std::string text = "Not everything could be saved:";
  const size_t shown = std::min<size_t>(skipped.size(), 10);
  for (size_t i = 0; i < shown; ++i) text += "\n" + skipped[i];
  if (shown < skipped.size()) text += "\n...";
  show_note_box(text);
}

// Today's export of the operation's drawing as DXF bytes of `version`, telling which records
// the `wanted` objects and the kernel's blocks became.
Rebuilt_Dxf rebuild_dxf(KitCallFrame& frame, Save_Host& host, GX_Operation& operation, int version,
                        const std::unordered_set<const GX_Object*>& wanted) {
  GX_System_Setting& settings = operation.system_setting();
  OdDbDatabasePtr db = new_database(host, settings.get_short_val(11), settings.get_long_val(35));
  db->setUSERR1(double(operation.drawing()->max_system_id()));
  Export_Context ctx(db.get(), &operation, frame.phase());
  // The export keeps the records of the members of groups it writes; every object asked for
  // is such a member here.
  for (const GX_Object* o : wanted)
    if (o->object_id() != gx_id::id_group) ctx.groupMembers.insert(o);
  // Model space's other plain objects are not asked for: left out of this export.
  ctx.onlyModel = &wanted;
  export_drawing(ctx, false);
  auto mem = OdMemoryStream::createNew(2048);
  try {
    write_database(db.get(), mem.get(), OdDb::kDxf, version, {});
  } catch (const OdError& e) {
    // A changed object the writer refuses is not among those written: the save falls back to
    // the rebuild, which names it.
    if (e.code() != eInvalidInput || erase_unwritable(db.get(), version).empty()) throw;
    mem = OdMemoryStream::createNew(2048);
    write_database(db.get(), mem.get(), OdDb::kDxf, version, {});
  }
  Rebuilt_Dxf out;
  out.bytes = mem->contents();
  for (const GX_Object* o : wanted)
    if (auto it = ctx.memberIds.find(o); it != ctx.memberIds.end())
      for (const OdDbObjectId& id : it->second)
        if (!id.isErased()) out.made[o].push_back(id.getHandle());
  for (const auto& [block, id] : ctx.blocks) out.blocks[block] = id.getHandle();
  for (const auto& [group, id] : ctx.groupRecords)
    if (wanted.count(group)) out.made[group] = {id.getHandle()};
  return out;
}

}  // namespace

bool export_acad_file(const char* path, int saveType, int selectionOnly, int version,
                      GX_Operation* operation) {
  if (!path || !operation || !operation->drawing()) return false;
  std::vector<std::string> skipped;
  const Outcome out = run_export(writing_options(), ErrorReport::PhaseText, [&](KitCallFrame& frame) {
    explained(frame, [&] {
      const std::string file = zy::cp936_to_utf8(path);
      check_target(file);
      GX_Drawing& drawing = *operation->drawing();
      // The version asked decides whether the file is copied as it came; the one written
      // whether it can be written at all.
      std::string form_note;
      const int asked = version;
      version = dwg_version_written(drawing, saveType, asked, form_note);
      check_type(saveType, version);
      Save_Host host(frame.services());
      // A drawing opened from a file is that file plus the edits, when the file can serve.
      bool has_source = false;
      std::string why = selectionOnly ? std::string() : source_unusable(drawing, saveType, version, has_source);
      const bool chosen_form =
          has_source && (saveType != GX_Source_File::dxf ||
                         drawing.source()->file().form != GX_Source_File::dxf ||
                         version != drawing.source()->file().version);
      if (has_source && why.empty()) {
        frame.phase() = "save";
        const auto rebuild = [&](const std::unordered_set<const GX_Object*>& wanted) {
          return rebuild_dxf(frame, host, *operation, version, wanted);
        };
        if (save_from_source(drawing, file, rebuild, why, &skipped)) return;
      }
      // A DWG source, or a DXF one saved as DWG or DXF of another version: the file through
      // the kit, plus the edits.
      const bool through_kit = has_source && !selectionOnly && kit_route_wanted(drawing, saveType, version);
      if (through_kit) {
        frame.phase() = "save";
        Kit_Route how;
        how.host = &host;
        how.warnings = &host.warnings;
        how.rebuild = [&](int v, const std::unordered_set<const GX_Object*>& wanted) {
          // Only the changed objects of this export are written: its warnings are not the save's.
          const size_t told = host.warnings.size();
          Rebuilt_Dxf made = rebuild_dxf(frame, host, *operation, v, wanted);
          host.warnings.resize(told);
          return made;
        };
        how.write = [&](OdDbDatabase* db, OdStreamBuf* s, const OdDwgSourceRecords* source) {
          write_database(db, s, saveType, version, export_preview(*operation), source);
        };
        if (version != asked) {
          how.written_version = version;
          how.written_note = form_note;
        }
        if (save_through_kit(drawing, file, saveType, asked, how, skipped, why)) return;
      }
      GX_System_Setting& settings = operation->system_setting();
      OdDbDatabasePtr db = new_database(host, settings.get_short_val(11), settings.get_long_val(35));
      db->setUSERR1(double(operation->drawing()->max_system_id()));
      Export_Context ctx(db.get(), operation, frame.phase());
      export_drawing(ctx, selectionOnly != 0);
      frame.phase() = "save";
      const std::vector<uint8_t> preview = export_preview(*operation);
      std::vector<std::string> refused;
      write_leaving_out(file, db.get(), saveType, version, preview, refused);
      skipped = save_notes(ctx, host);
      skipped.insert(skipped.end(), refused.begin(), refused.end());
      if (!form_note.empty()) skipped.insert(skipped.begin(), form_note);
      // A save to another form or version is the caller's choice: it is told only when the
      // open left kinds out. Any other reason is a surprise and always told.
      if (has_source && !selectionOnly &&
          (!chosen_form || through_kit || !drawing.source()->left_out().empty()))
        skipped.insert(skipped.begin(), rebuilt_note(drawing, why));
    });
  });
  if (out != Outcome::Done) return false;
  report_skipped(skipped);
  return true;
}

bool export_acad_buf(void* dest, int* size, int saveType, int selectionOnly, int version) {
  if (!size) return false;
  const int capacity = *size;
  *size = 0;
  GX_Operation* op = g_operation_list.is_empty() ? nullptr : g_active_operation;
  if (!op || !op->drawing() || capacity < 0) return false;
  int64_t needed = 0;
  bool written = false;
  std::vector<std::string> skipped;
  const Outcome out = run_export(writing_options(), ErrorReport::PhaseText, [&](KitCallFrame& frame) {
    explained(frame, [&] {
      check_type(saveType, version);
      Save_Host host(frame.services());
      OdDbDatabasePtr db = new_database(host, 1, 0);
      Export_Context ctx(db.get(), op, frame.phase());
      export_drawing(ctx, selectionOnly != 0);
      frame.phase() = "save";
      auto mem = OdMemoryStream::createNew(2048);
      write_database(db.get(), mem.get(), saveType, version, export_preview(*op));
      if (mem->length() > uint64_t(INT_MAX)) odThrow(eOutOfMemory);
      needed = int64_t(mem->length());
      if (dest && needed <= capacity) {
        mem->rewind();
        if (needed > 0) mem->getBytes(dest, uint32_t(needed));
        written = true;
      }
      skipped = save_notes(ctx, host);
    });
  });
  if (out != Outcome::Done) return false;
  *size = static_cast<int>(needed);
  if (written) report_skipped(skipped);
  return written;
}

int convert_acad_file(const char* source, const char* target, int saveType, int version) {
  if (!source || !target) return -1;
  int result = -1;
  std::vector<std::string> skipped;
  run_export(writing_options(), ErrorReport::Silent, [&](KitCallFrame& frame) {
    frame.services().setR12SaveAccuracy(48);
    const std::string file = zy::cp936_to_utf8(target);
    check_target(file);
    check_type(saveType, version);
    // The reader's repairs and kinds it does not read, then what the target form cannot
    // hold, are told as the kernel's export tells them.
    Save_Host host(frame.services());
    host.setR12SaveAccuracy(48);
    OdDbDatabasePtr db =
        host.readFile(ansi_to_wide(source), true, false, Oda::kShareDenyNo, OdString());
    const int read = db->originalFileVersion();
    std::vector<std::string> refused;
    write_leaving_out(file, db.get(), saveType, version, {}, refused);
    result = read;
    skipped = std::move(host.warnings);
    skipped.insert(skipped.end(), refused.begin(), refused.end());
  });
  if (result >= 0) report_skipped(skipped);
  return result;
}

}  // namespace zydwg
