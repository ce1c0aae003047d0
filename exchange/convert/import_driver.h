#pragma once

// Opening DWG and DXF drawings into the kernel: the passes that turn a kit database's tables
// and block records into the active drawing's tables, blocks and entities, and the call around
// them that reads the file, runs the passes inside the plug-in's call frame and reports a
// failure.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/convert/import_context.h"
#include "zybase/zy_rect.h"

class DrawingHostServices;

namespace zydwg {

enum class Import_Variant {
  Full,    // everything
  Partly,  // model space limited to an area
  Layers,  // model space limited to some layers, no paper space
  Buffer,  // a drawing held in memory
  Dwf,     // a DWF file's graphics: no header values, tables and entities as Partly
};

struct Import_Request {
  Import_Variant variant = Import_Variant::Full;
  Zy_Rect area;                     // Partly
  std::vector<std::string> layers;  // Layers; empty: every layer
  // Whether a whole open keeps its file as the drawing's source, for saves of the unchanged
  // objects; a host that never saves the drawing as DWG or DXF spares the bookkeeping.
  bool keep_source = true;
};

// Runs the passes over `ctx.db` into `ctx.drawing`. Kit errors and conversion errors are
// raised; what was converted before stays in the drawing. The model space's entities leave
// `ctx.db` as they are converted: the database serves no other reading afterwards.
void import_database(Import_Context& ctx, const Import_Request& req);

// The import of one drawing: `read` gives the database (raising when it cannot), the passes
// run into the active operation's drawing with undo paused, and a failure is reported as the
// kit's text and the kind being converted, shown in the plug-in's message box after the kit
// is down. True when everything was converted. `error` (when given) receives the message.
bool run_import(const std::function<OdDbDatabasePtr(DrawingHostServices&)>& read,
                const Import_Request& req, std::string* error = nullptr);

// What a finished import tells: the reader's repairs (each after a line break) and what was
// left out, by kind and count.
struct Import_Note {
  std::string repairs, left_out;
};
Import_Note take_import_note(OdDbDatabase& db, Import_Context& ctx);
// One note box when there is anything to tell, shown once the kit is down.
void show_import_note(const Import_Note& note);

// While it lives, the reader of `services` is told which dimensions draw themselves from
// their own data, and leaves out the anonymous blocks only those name, since the import would
// not keep them. Files read after it ends (references met on the way) are read whole.
class Dimension_Judgement {
 public:
  explicit Dimension_Judgement(DrawingHostServices& services);
  ~Dimension_Judgement();
  Dimension_Judgement(const Dimension_Judgement&) = delete;
  Dimension_Judgement& operator=(const Dimension_Judgement&) = delete;
  // The verdicts of the read, by dimension handle, for the import of the database it made.
  std::shared_ptr<Dimension_Verdicts> verdicts() const { return verdicts_; }

 private:
  DrawingHostServices& services_;
  std::shared_ptr<Dimension_Verdicts> verdicts_ = std::make_shared<Dimension_Verdicts>();
};

// Readers for run_import. Paths are CP936.
OdDbDatabasePtr read_drawing_file(DrawingHostServices& services, const std::string& path);
// A null pointer or a size that is not positive raises eInvalidInput.
OdDbDatabasePtr read_drawing_buffer(DrawingHostServices& services, const void* data, int64_t size);

// The layer names of a drawing file in table order (CP936); false with `error` set when the
// file cannot be read.
bool read_layer_names(const std::string& path, std::vector<std::string>& names,
                      std::string* error = nullptr);

}  // namespace zydwg
