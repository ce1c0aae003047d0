#include "kernel/entities/gx_block.h"

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/core/krx/gx_krx_unsaved.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_insert.h"
#include "platform/codec.h"
#include "zybase/zy_globals.h"
#include "platform/gdi/gdi.h"
#include "platform/ui_service.h"
#include "zybase/zy_qdc.h"

namespace {
GX_Krx_Registration reg_block_begin('B', &gx_krx_make<GX_Block_Begin>);
GX_Krx_Registration reg_block_end('N', &gx_krx_make<GX_Block_End>);

thread_local int g_walk_depth = 0;
// What is left of the outermost walk's budget, and whether it ran out.
thread_local int64_t g_walk_left = 0;
thread_local bool g_walk_spent = false;
// The outermost walk's budget as the total had it, and what the walk was granted of it (less
// for a block whose walks were cut before).
thread_local int64_t g_walk_start = 0;
thread_local int64_t g_walk_granted = 0;
// The total was spent before the outermost walk began.
thread_local bool g_walk_found_spent = false;
// The blocks this thread is inside, outermost first: a block met inside itself is not walked
// again. Per thread, as the bands of one frame walk the same blocks at the same time.
thread_local const GX_Block* g_walking[GX_Block::kMaxDepth];

bool walking(const GX_Block* b) {
  for (int i = 0; i < g_walk_depth; ++i)
    if (g_walking[i] == b) return true;
  return false;
}

// Marks of a block that walks on several threads may set at once.
void mark(bool& flag) { std::atomic_ref<bool>(flag).store(true, std::memory_order_relaxed); }
bool marked(bool& flag) { return std::atomic_ref<bool>(flag).load(std::memory_order_relaxed); }

// The whole budget a walk starts from: its total's, or the settings' without one.
int64_t full_budget(const GX_Walk_Total* total) {
  return total ? total->budget() : gx_context::settings().walk_budget();
}

bool at_origin(const Zy_Rect& r) {
  return same_point(r.lt(), Zy_Pt(), resabs) && same_point(r.rb(), Zy_Pt(), resabs);
}

// The block a reference draws: its own for an insert; none for anything else.
GX_Block* referenced_block(GX_Object* o) {
  auto* ins = o ? dynamic_cast<GX_Insert*>(o) : nullptr;
  return ins ? ins->block() : nullptr;
}

const char* label_prefix(gx_id::GX_ID id) {
  switch (int(id)) {
    case gx_id::id_arc: return "A";
    case 10: return "BS";
    case gx_id::id_circle: return "C";
    case gx_id::id_ellipse: return "E";
    case gx_id::id_ellipse_arc: return "EA";
    case gx_id::id_hatch: return "H";
    case gx_id::id_insert: return "I";
    case gx_id::id_image: return "IM";
    case gx_id::id_line: return "L";
    case gx_id::id_lines: return "LS";
    case gx_id::id_polyline: return "PY";
    case gx_id::id_solid: return "S";
    case gx_id::id_text: return "T";
    case gx_id::id_mtext: return "MT";
    case gx_id::id_point: return "P";
    default: return "OT";
  }
}

}  // namespace

// ---------------------------------------------------------------- walks

GX_Block::Visit::Visit(GX_Block* block, int64_t copies) : block_(block) {
  if (!block_ || walking(block_)) return;
  if (g_walk_depth >= kMaxDepth) {
    block_->report_too_deep();
    return;
  }
  GX_Walk_Total* total = GX_Walk_Total::current();
  if (g_walk_depth == 0) {
    g_walk_start = total ? total->left() : gx_context::settings().walk_budget();
    g_walk_left = g_walk_start;
    if (marked(block_->walk_cut_))
      g_walk_left = std::min(g_walk_left, full_budget(total) / GX_Block::kCutWalkShare);
    g_walk_granted = g_walk_left;
    g_walk_spent = total && total->spent();
    g_walk_found_spent = g_walk_spent;
  }
  const int64_t cost = std::max<int64_t>(copies, 1) * (int64_t(block_->entities_.count()) + 1);
  if (g_walk_spent || cost > g_walk_left) {
    g_walk_spent = true;
    if (g_walk_depth == 0) {
      // Nothing further in: no walk ends to say so.
      block_->end_walk(total);
      g_walk_spent = false;
    }
    return;
  }
  g_walk_left -= cost;
  g_walking[g_walk_depth] = block_;
  ++g_walk_depth;
  entered_ = true;
}

GX_Block::Visit::~Visit() {
  if (!entered_) return;
  if (--g_walk_depth > 0) return;
  block_->end_walk(GX_Walk_Total::current());
  g_walk_spent = false;
}

void GX_Block::report_too_deep() {
  // Only a frame, picture, print or export tells: a rebuild of every block of a deep chain
  // would otherwise tell once for each.
  GX_Walk_Total* total = GX_Walk_Total::current();
  if (marked(depth_reported_) || !total) return;
  mark(depth_reported_);
  total->note("Blocks here nest more than " + std::to_string(kMaxDepth) + " deep; from block \"" +
              std::string(name_.ascii() ? name_.ascii() : "") + "\" on they are left out.");
}

void GX_Block::end_walk(GX_Walk_Total* total) {
  // A walk held to its share after an earlier cut takes only what it used from the total,
  // and running out of that share is what was expected: not a new cut.
  const bool held = g_walk_granted < g_walk_start;
  const int64_t used = g_walk_granted - g_walk_left;
  const bool spent = g_walk_spent && !held;
  if (total) total->settle(g_walk_start - used, spent);
  if (!spent) return;
  // Remembered only when the block alone outran a whole budget: a walk cut short because
  // other walks of the same picture had spent most of it says nothing of the block.
  if (!g_walk_found_spent && g_walk_start >= full_budget(total))
    mark(walk_cut_);
  report_spent();
}

void GX_Block::report_spent() {
  // One message for each block whose walks run out, not one for every repaint.
  if (marked(budget_reported_)) return;
  mark(budget_reported_);
  const std::string budget = std::to_string(full_budget(GX_Walk_Total::current()));
  const std::string name = "\"" + std::string(name_.ascii()) + "\"";
  if (GX_Walk_Total* total = GX_Walk_Total::current()) {
    // The first block to go short stands for the rest.
    total->note("The block references here reach more than " + budget +
                " entities in all; from block " + name + " on they are left out.");
    return;
  }
  const std::string text = "The references in block " + name + " nest more than " + budget +
                           " entities; the rest of it is left out.";
  MessageBoxA(nullptr, text.c_str(), get_app_title(), MB_ICONWARNING);
}

// ---------------------------------------------------------------- block

GX_Block::GX_Block() : name_("Block"), desc_("DESC") {}

GX_Block::GX_Block(const Zy_Pt& base, const GX_String& name, const GX_String& desc)
    : base_(base), name_(name.empty() ? GX_String("noname") : name), desc_(desc) {
  tran_ = translate_transf(Zy_Pt() - base_);
}

GX_Block::GX_Block(Zy_Void_List& entities, const char* name, const char* desc) {
  Zy_Rect all;
  api_gx_get_entity_list_rect(entities, all);
  const Zy_Pt c = all.lt() + (all.rb() - all.lt()) / 2.0;
  const Zy_Tran to_origin = translate_transf(Zy_Pt() - c);
  std::map<std::string, int> counters;
  for (Zy_Void_Node* n = entities.head(); n; n = n->next()) {
    auto* src = static_cast<GX_Object*>(n->data());
    GX_Object* copy = nullptr;
    if (!src || !src->copy_to(copy) || !copy) {
      delete copy;
      continue;
    }
    auto* d = dynamic_cast<GX_Drawable*>(copy);
    if (d) {
      d->translate(to_origin, 0);
      const std::string prefix = label_prefix(copy->object_id());
      const std::string label = prefix + std::to_string(counters[prefix]++);
      d->set_string(gx_prop::prop_xdata, label.c_str(), 0);
    }
    entities_.add_tail(copy);
  }
  build_draw(nullptr);
  name_ = name ? name : "";
  if (desc) desc_ = desc;
}

GX_Block::~GX_Block() {
  // References outlive their block in many orders (undo, the drawing's teardown): unbind them.
  for (GX_Insert* i : std::vector<GX_Insert*>(inserts_.begin(), inserts_.end())) i->unbind();
  entities_.kill_all();
}

void GX_Block::base_pos(const Zy_Pt& p) {
  base_ = p;
  tran_ = translate_transf(Zy_Pt() - base_);
}

GX_Result GX_Block::serialize(GX_File_IO& io) const {
  if (name_.empty()) return gx_result::ok;
  if (entities_.is_empty()) {
    // The format keeps no empty block, so an external reference, which holds only its path,
    // cannot be kept: say so rather than lose it unseen.
    const char* path = props_.get_val(kXrefPathProp);
    return path && *path ? gx_krx_drop(io, "external reference") : gx_result::ok;
  }
  GX_TRY(io.write(uint8_t('B')));
  GX_TRY(io.write_position(base_));
  GX_TRY(name_.serialize(io));
  GX_TRY(desc_.serialize(io));
  GX_TRY(props_.serialize(io));
  for (GX_Object* e = entities_.get_head(); e; e = e->next())
    GX_TRY(e->serialize(io));
  return io.write(uint8_t('N'));
}

bool GX_Block::copy_to(GX_Object*& target) {
  if (target) return false;
  auto* b = new GX_Block(base_, name_, desc_);
  b->name_ = name_;
  for (GX_Object* e = entities_.get_head(); e; e = e->next()) {
    GX_Object* copy = nullptr;
    if (e->copy_to(copy) && copy)
      b->entities_.add_tail(copy);
    else
      delete copy;
  }
  props_.copy_to(b->props_);
  target = b;
  return true;
}

Zy_Pt GX_Block::get_point(int n, int) const {
  return n == gx_prop::prop_insertion ? base_ : Zy_Pt();
}

const char* GX_Block::get_string(int n, int) {
  if (n == prop_description) return desc_.ascii();
  if (n == gx_prop::prop_table_name || n == prop_name) return name_.ascii();
  return "";
}

void GX_Block::build_draw(GX_Drawing* drawing) {
  if (entities_.is_empty()) return;
  // A block reached again through its own references is already being built.
  Visit visit(this);
  if (!visit) return;
  const bool skip = drawing && drawing->drawing_info().is_save_display_node();
  for (GX_Object* e = entities_.get_head(); e; e = e->next()) {
    auto* d = dynamic_cast<GX_Drawable*>(e);
    if (!d) continue;
    const gx_id::GX_ID id = e->object_id();
    if (skip && (id == gx_id::id_hatch || id == gx_id::id_text)) continue;
    d->build_draw();
  }
  Zy_Rect r;
  bool first = true;
  for (GX_Object* e = entities_.get_head(); e; e = e->next()) {
    auto* d = dynamic_cast<GX_Drawable*>(e);
    if (!d || gx_id::unbounded(e->object_id())) continue;
    if (first) {
      r = d->rect();
      first = false;
      continue;
    }
    if (at_origin(d->rect())) continue;
    r.add_rect(d->rect());
  }
  r.translate(tran_);
  rect_ = r;
}

void GX_Block::rebuild(GX_Drawing* drawing, GX_Operation* operation) {
  Visit visit(this);
  if (!visit) return;
  for (GX_Object* e = entities_.get_head(); e; e = e->next())
    if (auto* d = dynamic_cast<GX_Drawable*>(e)) d->rebuild(drawing, operation);
  Zy_Rect r;
  if (api_gx_get_entity_list_rect(entities_, r)) {
    r.translate(tran_);
    rect_ = r;
  }
}

bool GX_Block::get_insert_list(GX_Drawing* drawing, Zy_Void_List& out) {
  out.clear();
  if (!drawing) return false;
  for (GX_Object* o = drawing->object_list().get_head(); o; o = o->next())
    if (o->object_id() == gx_id::id_insert && referenced_block(o) == this) out.add(o);
  return !out.is_empty();
}

void GX_Block::get_owner_blocks(Zy_Void_List& out) { collect_owner_blocks(out); }

void GX_Block::collect_owner_blocks(Zy_Void_List& out) {
  Visit visit(this);
  if (!visit) return;
  for (GX_Object* e = entities_.get_head(); e; e = e->next()) {
    GX_Block* b = referenced_block(e);
    if (!b) continue;
    b->collect_owner_blocks(out);
    out.addIfAbsent(b);
  }
}

void GX_Block::set_objects_layer(GX_Layer* layer) {
  for (GX_Object* e = entities_.get_head(); e; e = e->next())
    if (auto* d = dynamic_cast<GX_Drawable*>(e)) d->general().layer(layer);
}

Zy_Tran GX_Block::draw_to_dc(HDC dc, int x, int y, int w, int h, bool no_labels, long key_color) {
  if (entities_.is_empty() || !dc) return Zy_Tran();
  w -= 4;
  h -= 4;
  const Zy_Rect r = rect_;
  if (!(r.height() > 1e-6) || !(r.width() > 1e-6)) return Zy_Tran();
  Visit visit(this);
  if (!visit) return Zy_Tran();
  const Zy_Pt c = r.center();
  const double s = std::min(w / r.width(), h / r.height());
  Zy_Tran m = translate_transf(Zy_Pt() - c) * scale_transf(s) *
              reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) *
              translate_transf(Zy_Vec(double(x), double(y), 0.0));
  Zy_Qdc surface;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  for (GX_Object* e = entities_.get_head(); e; e = e->next()) {
    auto* d = dynamic_cast<GX_Drawable*>(e);
    if (!d) continue;
    COLORREF colour = COLORREF(d->general().color()) & 0xFFFFFF;
    if (long(colour) == key_color) colour = ~colour & 0xFFFFFF;
    const int width = int(int64_t(d->general().display_width()) * dpi / 1270);
    GX_Paint_Scope paint(dc, CreatePen(PS_SOLID, std::max(width, 0), colour),
                         CreateSolidBrush(colour));
    d->draw(dc, surface, m);
  }
  if (!no_labels) {
    static const std::string face = zy::utf8_to_cp936("黑体");
    HFONT font = CreateFontA(10, 0, 0, 0, 1, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                             CLIP_STROKE_PRECIS, DRAFT_QUALITY, FF_MODERN | FIXED_PITCH,
                             face.c_str());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0xAB00AB);
    SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
    for (GX_Object* e = entities_.get_head(); e; e = e->next()) {
      auto* d = dynamic_cast<GX_Drawable*>(e);
      const char* label = d ? d->get_string(gx_prop::prop_xdata, 0) : nullptr;
      if (!label || !*label) continue;
      const POINT p = gx_pixel::map(d->get_point(gx_prop::prop_middle, 0), m);
      TextOutA(dc, p.x, p.y, label, int(std::strlen(label)));
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }
  return m;
}

// ---------------------------------------------------------------- records

GX_Result GX_Block_Begin::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(uint8_t('B')));
  GX_TRY(io.write_position(base_));
  GX_TRY(name_.serialize(io));
  return desc_.serialize(io);
}

GX_Result GX_Block_Begin::materialize(const GX_Opcode&, GX_File_IO& io) {
  GX_TRY(gx_entity_io::read_position(io, base_));
  GX_TRY(name_.materialize(io));
  return desc_.materialize(io);
}

GX_Result GX_Block_Begin::process(GX_File_IO& io) {
  GX_Drawing* d = io.drawing();
  if (!d) return gx_result::internal_error;
  auto block = std::make_unique<GX_Block>(base_, name_, desc_);
  if (GX_Krx_Stream::version_of(io) >= 456)
    GX_TRY(block->prop_list().materialize(io));
  // Blocks do not nest: an unclosed one is filed before the next opens.
  if (auto* open = dynamic_cast<GX_Block*>(d->temp_block())) GX_Block_End::close_block(*d, open);
  block_ = block.release();
  d->temp_block(block_);
  return gx_result::ok;
}

GX_Result GX_Block_End::serialize(GX_File_IO& io) const { return io.write(uint8_t('N')); }

void GX_Block_End::close_block(GX_Drawing& d, GX_Block* block) {
  d.temp_block(nullptr);
  if (!block || d.block_list().get_tail() == block) return;
  if (d.find_block(block->name().to_cp936().c_str())) {
    const std::string base = block->name().to_cp936();
    for (int i = 2;; ++i) {
      const std::string candidate = base + "_" + std::to_string(i);
      if (!d.find_block(candidate.c_str())) {
        block->name() = GX_String(candidate.c_str());
        break;
      }
    }
  }
  d.block_list().add_tail(block);
}

GX_Result GX_Block_End::process(GX_File_IO& io) {
  GX_Drawing* d = io.drawing();
  if (!d) return gx_result::internal_error;
  block_ = dynamic_cast<GX_Block*>(d->temp_block());
  close_block(*d, block_);
  return gx_result::ok;
}
