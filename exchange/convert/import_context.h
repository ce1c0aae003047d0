#pragma once

// The state of one import call: the kit database read, the kernel drawing it goes into, the
// hashed name lookups of the tables imported so far, the blocks whose references wait for a
// later block, and the keyword of the entity kind being converted (shown when an error ends
// the import). Nothing outlives the call.
//
// Ownership: borrows the database, the drawing and the operation; everything the import
// creates belongs to the drawing.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/kit/db_database.h"
#include "kernel/entities/gx_image.h"
#include "platform/win_types.h"
#include "zybase/zy_rect.h"

class GX_Block;
class GX_Dim_Style;
class GX_Drawable;
class GX_Drawing;
class GX_Drawing_Source;
class GX_Object;
class GX_Layer;
class GX_Line_Type;
class GX_Object_List;
class GX_Operation;
class GX_Text_Style;

namespace zydwg {

// How one block record's entities are walked.
struct Import_Walk {
  bool in_block = false;
  // Only entities whose extents meet `area` (inside, crossing or containing it).
  bool area_test = false;
  Zy_Rect area;
  // Only entities on these layers (exact bytes); empty: every layer.
  const std::vector<std::string>* layer_filter = nullptr;
  // The walk is the last to read the record's entities: each is released from the file's
  // database once converted, so the file's records and the drawing's entities do not stand
  // side by side at the end of a large import.
  bool consume = false;
};

// The values every entity carries, captured before its kind is converted.
struct Entity_Common {
  std::string layer;
  std::string line_type;
  OdCmColor colour;
  double line_scale = 1.0;
  int line_weight = -1;  // hundredths of a millimetre; -1 by layer, -2 by block, -3 default
  OdResBufPtr xdata;
};

// The file's groups, read once per import (defined by the entity import).
struct File_Groups;
// Whether each dimension of one database draws itself from its own data, by its handle; a
// judge that met dimensions of another database too says so (`mixed`).
struct Dimension_Verdicts {
  const OdDbDatabase* db = nullptr;
  bool mixed = false;
  // By handle once sorted (one block, not a node a dimension).
  std::vector<std::pair<uint64_t, bool>> by_handle;
  bool sorted = true;
  void add(uint64_t d, bool drawn) {
    sorted = sorted && (by_handle.empty() || by_handle.back().first < d);
    by_handle.emplace_back(d, drawn);
  }
  // The verdict for `d` of `on`, when there is one.
  const bool* find(const OdDbDatabase& on, uint64_t d) {
    if (mixed || db != &on) return nullptr;
    if (!sorted) {
      std::stable_sort(by_handle.begin(), by_handle.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      sorted = true;
    }
    const auto it = std::lower_bound(by_handle.begin(), by_handle.end(), std::make_pair(d, false),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return it != by_handle.end() && it->first == d ? &it->second : nullptr;
  }
};

class Import_Context {
 public:
  // `kind` receives the keyword of the entity kind being converted.
  Import_Context(OdDbDatabase& db, GX_Drawing& drawing, GX_Operation* op, std::string& kind);
  Import_Context(const Import_Context&) = delete;
  Import_Context& operator=(const Import_Context&) = delete;

  OdDbDatabase& db;
  GX_Drawing& drawing;
  GX_Operation* op;
  std::string& kind;
  double ltscale = 1.0;
  bool text_rect_from_file = false;
  // Blocks being defined that received a reference to a block not defined yet.
  std::vector<GX_Block*> fix_blocks;
  // The block being defined, while its entities are converted.
  GX_Block* open_block = nullptr;
  // Marks the open block for fixing once every block is defined. Blocks are defined one at a
  // time, so the open block, if marked already, is the last one marked.
  void fix_later() {
    if (open_block && (fix_blocks.empty() || fix_blocks.back() != open_block))
      fix_blocks.push_back(open_block);
  }
  // Entities of kinds the import does not convert, wherever they are (model space, layouts,
  // blocks): the kind's own name and count, in the order first met.
  std::vector<std::pair<std::string, size_t>> left_out;
  void note_left_out(const OdDbEntity& e);
  void note_left_out(const std::string& name, size_t n);
  // Entities opened as another kind, or with a part the kernel does not keep ("POLYLINE
  // (polyface mesh) as 3DFACE"), and entities whose data cannot be drawn ("RAY without a
  // direction"): what and how many, in the order first met.
  std::vector<std::pair<std::string, size_t>> changed, unusable;
  void note_changed(const std::string& what, size_t n = 1);
  void note_unusable(const std::string& what, size_t n = 1);
  // The image definitions some image shows (by handle); the others are named as left out.
  std::unordered_set<uint64_t> used_image_defs;
  // Made on the first record walked; shared by every record, as a group may span them.
  std::shared_ptr<File_Groups> file_groups;
  // Dimension blocks ("*D") left in the file: their dimensions draw their own geometry.
  std::unordered_set<uint64_t> unkept_dim_blocks;
  // Whether each dimension draws itself, by handle, as the reader judged it (some or none).
  Dimension_Verdicts* dimension_verdicts = nullptr;
  // A dimension style's values as its entities without overrides see them, by its handle.
  std::unordered_map<uint64_t, OdDbDimVars> dim_vars;
  // The private style made for dimensions without overrides, by their style's handle and
  // their layer's and own colours: such dimensions share it until one changes its own.
  using Shared_Style_Key = std::tuple<uint64_t, uint32_t, uint32_t>;
  std::map<Shared_Style_Key, std::shared_ptr<GX_Dim_Style>> shared_dim_styles;
  // The same for leaders.
  std::map<Shared_Style_Key, std::shared_ptr<GX_Dim_Style>> shared_leader_styles;
  // Block arrays left out: past the cells the kernel's array holds (`GX_Minsert::kMaxCells`),
  // alone or with the arrays read before them.
  size_t oversized_arrays = 0;
  uint64_t array_cells = 0;
  // Files the drawing names (pictures) that were not found, each once.
  std::vector<std::string> missing_files;
  void note_missing_file(const std::string& path);
  // The pictures the drawing's images show, each file decoded once, within one pixel budget.
  GX_Picture_Share pictures;
  // What was left out or not found, as one sentence each; "" when nothing was.
  std::string left_out_note() const;

  // The CP936 name of a table record, converted once per record ("" for none).
  const std::string& record_name(const OdDbObjectId& id);

  // Exact (byte) name lookups, as the file's references name them.
  GX_Layer* layer(const std::string& name) const;
  GX_Text_Style* text_style(const std::string& name) const;
  GX_Dim_Style* dim_style(const std::string& name) const;
  // Without regard to ASCII case (line types and blocks compare so).
  GX_Line_Type* line_type(const std::string& name) const;
  GX_Block* block(const std::string& name) const;

  void add_layer(GX_Layer* l);
  void add_text_style(GX_Text_Style* s);
  void add_dim_style(GX_Dim_Style* s);
  void add_line_type(GX_Line_Type* t);
  void add_block(GX_Block* b);
  void forget_block(GX_Block* b);

  // The open's record of which file record each kernel object came from; null when the
  // drawing keeps no source (a partial, buffer or merging import).
  GX_Drawing_Source* source = nullptr;
  // The objects `target` gained after `last` (its tail before; null: from its head) came
  // from the file record of `e`.
  void note_made(const OdDbEntity& e, GX_Object* last, GX_Object_List& target);

  // Files a converted entity into `target`: bound to the drawing and appended.
  void place(GX_Drawable* e, GX_Object_List& target);
  // A system id for `e`: `wanted` when it is free and positive, else the next free number.
  // The drawing's counter is raised to cover it and never overflows.
  void assign_system_id(GX_Drawable& e, int64_t wanted);

 private:
  // The system ids taken: a bit each for the low numbers a file's counter hands out, a hash
  // set for the rare high ones; a hash node per entity was a tenth of a dimension's import.
  class Id_Set {
   public:
    bool has(uint32_t id) const {
      if (id < kDense) return id / 64 < bits_.size() && (bits_[id / 64] >> (id % 64) & 1);
      return high_.count(id) != 0;
    }
    void add(uint32_t id) {
      if (id >= kDense) {
        high_.insert(id);
        return;
      }
      if (id / 64 >= bits_.size()) bits_.resize(std::max<size_t>(id / 64 + 1, bits_.size() * 2));
      bits_[id / 64] |= uint64_t(1) << (id % 64);
    }
    void remove(uint32_t id) {
      if (id >= kDense) high_.erase(id);
      else if (id / 64 < bits_.size()) bits_[id / 64] &= ~(uint64_t(1) << (id % 64));
    }

   private:
    static constexpr uint32_t kDense = 1u << 24;
    std::vector<uint64_t> bits_;
    std::unordered_set<uint32_t> high_;
  };

  std::unordered_map<std::string, GX_Layer*> layers_;
  std::unordered_map<std::string, GX_Text_Style*> styles_;
  std::unordered_map<std::string, GX_Dim_Style*> dim_styles_;
  std::unordered_map<std::string, GX_Line_Type*> line_types_;
  std::unordered_map<std::string, GX_Block*> blocks_;
  Id_Set ids_;
  std::unordered_map<uint64_t, std::string> record_names_;
};

}  // namespace zydwg
