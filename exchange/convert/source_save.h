#pragma once

// A save that starts from the file the drawing was opened from: the file's records are
// written again as they came, and only what changed in the kernel since the open (objects
// added, changed or erased, table records, blocks, paper layouts and groups added, renamed
// or removed, the current layer) is taken from today's export. Named views, viewports and
// page setups changed in the kernel are kept as the file had them and named in the notes.
// Whatever the kernel does not model (header variables, dictionaries and XRECORDs, extension
// dictionaries, other applications' extended data, page setups, kinds left out on open)
// stays as the file held it.
//
// Only an ASCII DXF source, still on disk as it was read, saved as DXF of its own version,
// can be copied; every other save is rebuilt from the kernel, and its note says why.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/kit/od_stream.h"
#include "kernel/core/db/gx_drawing_source.h"

class GX_Drawing;
class GX_Object;

namespace zydwg {

// Today's export of the drawing as DXF bytes, with the records that the objects asked for
// became (their handles in those bytes) and each kernel block's record.
struct Rebuilt_Dxf {
  std::vector<uint8_t> bytes;
  std::unordered_map<const GX_Object*, std::vector<uint64_t>> made;
  std::unordered_map<const GX_Object*, uint64_t> blocks;
};
using Rebuild_Dxf = std::function<Rebuilt_Dxf(const std::unordered_set<const GX_Object*>& wanted)>;

// Why the drawing's source cannot serve a save of that type and version; "" when it can.
// `has_source` is false for a drawing that has none (new, KRX, DWF): nothing to tell then.
std::string source_unusable(const GX_Drawing& d, int saveType, int version, bool& has_source);

// Writes `target` (UTF-8 path) from the source and the changes. False with `why` set, and
// nothing written, when the changes hold something a copy of the source cannot carry; kit
// errors (a failed write) are raised. What the file written keeps as the source had it
// although the kernel changed it goes to `notes`.
bool save_from_source(GX_Drawing& d, const std::string& target, const Rebuild_Dxf& rebuild,
                      std::string& why, std::vector<std::string>* notes = nullptr);

// As save_from_source, from the source's DXF text `source` already read (the file's bytes, or
// the text of a drawing the kit read from DWG, its handles the ones the open noted); the
// result goes to the stream `save` hands the writer.
using Dxf_Write = std::function<void(OdStreamBuf*)>;
using Dxf_Sink = std::function<void(const Dxf_Write& write)>;
// `written`, when given, gets the file record each object added or rewritten took (blocks,
// layouts and groups added, and what they hold, too); `complete` is false when the save wrote
// an object of the drawing whose record it could not tell.
struct Written_Records {
  bool complete = false;
  std::vector<std::pair<uint32_t, uint64_t>> records;  // kernel handle, file record
};
// `as_it_came`, when given, is set when nothing changed since the open: `save` is not called
// then, the source text being the result.
bool edit_source_text(GX_Drawing& d, std::string_view source, const Rebuild_Dxf& rebuild,
                      const Dxf_Sink& save, std::string& why,
                      std::vector<std::string>* notes = nullptr,
                      Written_Records* written = nullptr, bool* as_it_came = nullptr);

// The file's bytes in one read, into a block not cleared first; empty when it cannot be read
// whole.
OdByteBlock read_source_file(const std::string& path);

// The file just written at `path` from the drawing becomes its source: the records the
// source kept and those the save gave (`in_file`, when given, turns a record of the text the
// save edited into the written file's; 0 when it has none). False, the source left as it was,
// when some object's record cannot be told.
bool adopt_written_file(GX_Drawing& d, const std::string& path, GX_Source_File::Form form, int version,
                        const Written_Records& written,
                        const std::function<uint64_t(uint64_t)>& in_file = nullptr);

// The note of a save rebuilt from the kernel although the drawing came from a file: why, and
// what the file held that such a save does not keep.
std::string rebuilt_note(const GX_Drawing& d, const std::string& why);

}  // namespace zydwg
