#pragma once

// GX_Block: a named set of entities with a base point, drawn by block references through the
// block's transform (the shift that puts the base point on the origin). The records 'B'
// (GX_Block_Begin) and 'N' (GX_Block_End) carry a block through a KRX stream.
//
// Ownership: a block owns its entities and attribute definitions. References bound to it are
// borrowed and registered with it, so a block that goes away by any path (delete_block, undo,
// the drawing's end) leaves every reference unbound instead of dangling.
//
// Blocks can reach themselves through references (any file can say so). Every walk through a
// block's references holds a GX_Block::Visit, which refuses a block already being walked and
// any walk deeper than kMaxDepth, so a cycle is skipped instead of overflowing the stack.
// Blocks that insert each other many times over are bounded by work, not by depth: each
// Visit spends the block's entity count from the walk's budget (the settings' walk_budget),
// and once it is spent the walk's further visits are refused and one message says so. A
// frame, picture, print, export or pick holds a GX_Walk_Total, so that all its walks share
// that one budget: many references to a costly block cannot multiply it. A block whose walk
// ran out once remembers it: its later walks get only a share of the budget
// (kCutWalkShare), so every later frame draws what fits that share instead of paying the
// whole budget again; the message is not repeated.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_prop_list.h"
#include "kernel/core/gx_string.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

class GX_Drawing;
class GX_Insert;
class GX_Layer;
class GX_Operation;

class ZYKERN_API GX_Block : public GX_Attribute {
 public:
  static constexpr int kMaxDepth = 32;
  // The property of a block that stands for an external reference: the path of the drawing
  // it refers to (CP936). Such a block holds none of that drawing's entities.
  static constexpr const char* kXrefPathProp = "*XREF_PATH";
  // After a walk of a block ran out, its later walks may spend 1/kCutWalkShare of the walk
  // budget: 10^5 of a frame's 10^7 steps, about a tenth of a second.
  static constexpr int64_t kCutWalkShare = 100;
  // String codes of blocks besides the table name.
  enum Code : int32_t { prop_name = -301, prop_description = -316 };

  GX_Block();
  // An empty name becomes "noname".
  GX_Block(const Zy_Pt& base, const GX_String& name, const GX_String& desc);
  // Copies of the listed entities, centred on the origin and labelled by kind ("L0", "A0"...).
  GX_Block(Zy_Void_List& entities, const char* name, const char* desc);
  ~GX_Block() override;
  GX_Block(const GX_Block&) = delete;
  GX_Block& operator=(const GX_Block&) = delete;

  GX_ID object_id() const override { return gx_id::id_block; }
  // 'B', base, name, description, properties, the entities' records, 'N'; nothing for an
  // empty name or an empty block.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  // A new block with copies of the entities (null target only; false otherwise).
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  const char* get_string(int n, int sub) override;

  const Zy_Pt& base_pos() const { return base_; }
  void base_pos(const Zy_Pt& p);
  GX_String& name() { return name_; }
  const GX_String& name() const { return name_; }
  GX_String& desc() { return desc_; }
  GX_Object_List& object_list() { return entities_; }
  Zy_Tran tran() const { return tran_; }
  Zy_Rect& rect() { return rect_; }
  GX_Prop_List& prop_list() { return props_; }
  std::vector<std::unique_ptr<GX_Object>>& att_list() { return attributes_; }

  // Rebuilds the entities' display and the bounds; hatches and texts keep saved display
  // nodes when the drawing keeps them. A null drawing rebuilds everything.
  void build_draw(GX_Drawing* drawing);
  void rebuild(GX_Drawing* drawing, GX_Operation* operation);
  // The top-level single references of the drawing bound to this block.
  bool get_insert_list(GX_Drawing* drawing, Zy_Void_List& out);
  // The blocks this block's references reach, nested ones before those holding them, each once.
  void get_owner_blocks(Zy_Void_List& out);
  void set_objects_layer(GX_Layer* layer);
  // A preview centred on (x, y) in a w x h pixel box; returns the transform used.
  Zy_Tran draw_to_dc(HDC dc, int x, int y, int w, int h, bool no_labels, long key_color);

  // References bound to this block (kept by GX_Insert::block).
  const std::unordered_set<GX_Insert*>& inserts() const { return inserts_; }
  void attach(GX_Insert* insert) { inserts_.insert(insert); }
  void detach(GX_Insert* insert) { inserts_.erase(insert); }

  // Marks a block as being walked for the scope's life; false when it already is, when
  // walks are nested kMaxDepth deep, or when the outermost walk's budget cannot pay for
  // `copies` times the block's entities.
  // True once a walk from this block ran out of budget.
  bool walk_cut() const { return walk_cut_; }
  class ZYKERN_API Visit {
   public:
    explicit Visit(GX_Block* block, int64_t copies = 1);
    ~Visit();
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    explicit operator bool() const { return entered_; }

   private:
    GX_Block* block_;
    bool entered_ = false;
  };

 private:
  void collect_owner_blocks(Zy_Void_List& out);

  Zy_Pt base_;
  GX_String name_;
  GX_String desc_;
  GX_Object_List entities_;
  Zy_Tran tran_;
  Zy_Rect rect_;
  GX_Prop_List props_;
  std::vector<std::unique_ptr<GX_Object>> attributes_;
  std::unordered_set<GX_Insert*> inserts_;
  bool budget_reported_ = false;  // a walk from this block ran out of budget, and said so
  bool walk_cut_ = false;         // a walk from this block ran out: later ones get a share
  bool depth_reported_ = false;   // a walk reached this block kMaxDepth deep, and said so
  // Tells once per block that walks from it ran out: now, or when the total's scope ends.
  void report_spent();
  // Tells once per block, through the walk's total, that walks reach it nested too deep.
  void report_too_deep();
  // The outermost walk from this block ends: settles the total, remembers and tells a cut.
  void end_walk(class GX_Walk_Total* total);
};

// 'B': opens a block while a stream is read. A 'B' that arrives while another block is still
// open closes that one first, so no block is lost.
class ZYKERN_API GX_Block_Begin : public GX_Attribute {
 public:
  GX_Block_Begin() = default;
  // The record of a block about to be written (a null name is empty).
  GX_Block_Begin(const Zy_Pt& base, const char* name, const GX_String& desc)
      : base_(base), name_(name), desc_(desc) {}
  GX_ID object_id() const override { return gx_id::id_block_begin; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  GX_Block* block() const { return block_; }
  // Not owned: the block being written. Reading replaces it by the block it opens.
  void block(GX_Block* b) { block_ = b; }

 private:
  Zy_Pt base_;
  GX_String name_;
  GX_String desc_;
  GX_Block* block_ = nullptr;
};

// 'N': closes the open block and files it at the end of the block list. A block whose name is
// already taken is renamed ("name_2", "name_3"...), so every block stays reachable by name.
class ZYKERN_API GX_Block_End : public GX_Attribute {
 public:
  GX_ID object_id() const override { return gx_id::id_block_end; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO& io) override;
  GX_Block* block() const { return block_; }

  // Files `block` (the drawing's open block) as the 'N' record does.
  static void close_block(GX_Drawing& drawing, GX_Block* block);

 private:
  GX_Block* block_ = nullptr;
};
