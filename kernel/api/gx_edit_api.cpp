// Drawing edits: layer moves between drawings, block clean-up, breaking entities, hatch
// explode, vertex edits and the KRX header's reference name.

#include "kernel/api/gx_edit_api.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_point.h"
#include "platform/paths.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_void_list.h"

namespace {

// Calls `visit` for `root` and, at any depth, the members of groups under it.
template <class F>
void walk_with_members(GX_Object* root, F&& visit) {
  std::vector<GX_Object*> stack{root};
  std::unordered_set<GX_Object*> seen;
  while (!stack.empty()) {
    GX_Object* o = stack.back();
    stack.pop_back();
    if (!o || !seen.insert(o).second) continue;
    visit(o);
    if (auto* g = dynamic_cast<GX_Group*>(o))
      for (GX_Object* m : g->members()) stack.push_back(m);
  }
}

// Moves objects, layers and blocks of one drawing into another, keeping every pointer inside
// the drawing that holds the object.
class Layer_Mover {
 public:
  Layer_Mover(GX_Drawing& target, GX_Drawing& source) : target_(target), source_(source) {}

  // The target's layer of that name; a copy of `layer` (line type bound by name) when it has
  // none.
  GX_Layer* target_layer(GX_Layer* layer) {
    if (!layer) return nullptr;
    const std::string name = layer->name().to_cp936();
    if (GX_Layer* l = target_.find_layer(name.c_str())) return l;
    GX_Object* copy = nullptr;
    if (!layer->copy_to(copy) || !copy) return nullptr;
    auto* l = static_cast<GX_Layer*>(copy);
    l->line_type(target_line_type(layer->line_type()));
    target_.layer_list().add_tail(l);
    return l;
  }

  GX_Line_Type* target_line_type(GX_Line_Type* type) {
    return type ? target_.find_or_adopt_line_type(type->name()) : nullptr;
  }

  // Moves the source's own `layer` into the target unless the source keeps using it (then a
  // copy goes). `leaving` lists every entity that leaves the source.
  GX_Layer* bring_layer(GX_Layer* layer, const std::unordered_set<GX_Object*>& leaving) {
    const std::string name = layer->name().to_cp936();
    if (GX_Layer* l = target_.find_layer(name.c_str())) return l;
    bool kept = source_.current_layer() == layer;
    if (!kept)
      for (GX_Drawable* user : source_.layer_users(layer))
        if (!leaving.count(user)) {
          kept = true;
          break;
        }
    if (kept) return target_layer(layer);
    source_.layer_list().remove(layer);
    layer->clear_index();
    layer->line_type(target_line_type(layer->line_type()));
    target_.layer_list().add_tail(layer);
    return layer;
  }

  // Brings over the `seeds` and the blocks their references reach (nested ones too) that
  // the target lacks by name. A block goes as it is when every reference to it leaves the
  // source with it, else as a copy.
  void bring_blocks(const std::vector<GX_Block*>& seeds,
                    const std::unordered_set<GX_Object*>& leaving) {
    std::vector<GX_Block*> order;
    std::unordered_set<GX_Block*> wanted;
    std::vector<GX_Block*> queue;
    auto want_block = [&](GX_Block* b) {
      if (!b || wanted.count(b)) return;
      if (target_.find_block(b->name().to_cp936().c_str())) return;
      wanted.insert(b);
      order.push_back(b);
      queue.push_back(b);
    };
    auto want = [&](GX_Object* o) {
      if (auto* ins = dynamic_cast<GX_Insert*>(o)) want_block(ins->block());
    };
    for (GX_Block* b : seeds) want_block(b);
    while (!queue.empty()) {
      GX_Block* b = queue.back();
      queue.pop_back();
      for (GX_Object* o = b->object_list().get_head(); o; o = o->next()) walk_with_members(o, want);
    }

    // A block is copied when a reference to it stays: outside everything that leaves and
    // outside every block that moves. Copies make their references stay, so repeat until
    // nothing changes.
    std::unordered_map<GX_Block*, bool> copy;
    for (GX_Block* b : order) copy[b] = false;
    auto moves_with = [&](GX_Insert* ins) {
      if (leaving.count(ins)) return true;
      for (GX_Block* b : order)
        if (!copy[b] && ins->owner_list() == &b->object_list()) return true;
      return false;
    };
    for (bool changed = true; changed;) {
      changed = false;
      for (GX_Block* b : order) {
        if (copy[b]) continue;
        for (GX_Insert* ins : b->inserts())
          if (!moves_with(ins)) {
            copy[b] = changed = true;
            break;
          }
      }
    }

    for (GX_Block* b : order) {
      GX_Block* brought = b;
      if (copy[b]) {
        GX_Object* c = nullptr;
        if (!b->copy_to(c) || !c) continue;
        brought = static_cast<GX_Block*>(c);
      } else {
        source_.block_list().remove(b);
        source_.notify_removed(b);
      }
      target_.block_list().add_tail(brought);
      brought_.push_back(brought);
    }
  }

  // Everything inside the brought blocks points into the target: drawing, layers, line
  // types and blocks by name.
  void bind_block_contents() {
    for (GX_Block* b : brought_) {
      for (GX_Object* o = b->object_list().get_head(); o; o = o->next())
        walk_with_members(o, [&](GX_Object* x) {
          auto* d = dynamic_cast<GX_Drawable*>(x);
          if (!d) return;
          d->drawing(&target_);
          d->general().layer(target_layer(d->general().layer()));
          d->general().line_type(target_line_type(d->general().line_type()));
          if (auto* ins = dynamic_cast<GX_Insert*>(d)) bind_reference(ins);
        });
    }
    for (GX_Block* b : brought_) b->build_draw(&target_);
  }

  void bind_reference(GX_Insert* ins) {
    const std::string name = ins->block() ? ins->block()->name().to_cp936()
                                          : ins->block_name().to_cp936();
    if (!name.empty()) ins->block0(GX_String(name.c_str()), target_);
  }

 private:
  GX_Drawing& target_;
  GX_Drawing& source_;
  std::vector<GX_Block*> brought_;
};

// A group leaves only when every member goes with it (its own or leaving too).
bool group_can_leave(GX_Object* group, GX_Object_List& list,
                     const std::unordered_set<GX_Object*>& leaving) {
  auto* g = dynamic_cast<GX_Group*>(group);
  if (!g) return true;
  for (GX_Object* m : g->members())
    if (m && m->owner_list() == &list && !leaving.count(m)) return false;
  return true;
}

// The entities of the source's entity list on `layer` that may leave.
std::vector<GX_Object*> leaving_entities(GX_Layer* layer, GX_Drawing& source) {
  Zy_Void_List found;
  layer->get_ent_list(found, &source);
  std::unordered_set<GX_Object*> candidates;
  std::vector<GX_Object*> out;
  for (Zy_Void_Node* n = found.head(); n; n = n->next()) {
    auto* o = static_cast<GX_Object*>(n->data());
    if (o && o->owner_list() == &source.object_list() && candidates.insert(o).second)
      out.push_back(o);
  }
  std::vector<GX_Object*> kept;
  for (GX_Object* o : out)
    if (group_can_leave(o, source.object_list(), candidates)) kept.push_back(o);
  return kept;
}

// Blocks that references among `roots` (and their group members) are bound to.
std::vector<GX_Block*> referenced_blocks(const std::vector<GX_Object*>& roots) {
  std::vector<GX_Block*> out;
  for (GX_Object* r : roots)
    walk_with_members(r, [&](GX_Object* o) {
      if (auto* ins = dynamic_cast<GX_Insert*>(o))
        if (ins->block()) out.push_back(ins->block());
    });
  return out;
}

// `keep_line_types`: bind the moved entities' line types by name instead of clearing them.
bool move_layer(GX_Drawing& target, GX_Drawing& source, GX_Layer* layer, bool keep_line_types,
                std::vector<GX_Drawable*>* moved) {
  const std::vector<GX_Object*> roots = leaving_entities(layer, source);
  if (roots.empty()) return false;
  api_gx_simplify_drawing(source);

  std::unordered_set<GX_Object*> leaving;
  for (GX_Object* r : roots) walk_with_members(r, [&](GX_Object* o) { leaving.insert(o); });
  Layer_Mover mover(target, source);
  GX_Layer* tl = mover.bring_layer(layer, leaving);
  mover.bring_blocks(referenced_blocks(roots), leaving);

  for (GX_Object* o : roots) {
    auto* e = static_cast<GX_Drawable*>(o);
    source.object_list().remove(e);
    source.notify_removed(e);
    e->general().layer(tl);
    e->general().line_type(keep_line_types ? mover.target_line_type(e->general().line_type())
                                           : nullptr);
    target.add_object(e);
    // Members a group owns came along inside it.
    walk_with_members(e, [&](GX_Object* x) {
      auto* d = dynamic_cast<GX_Drawable*>(x);
      if (!d) return;
      d->drawing(&target);
      if (d != e) {
        d->general().layer(mover.target_layer(d->general().layer()));
        d->general().line_type(mover.target_line_type(d->general().line_type()));
      }
      if (auto* ins = dynamic_cast<GX_Insert*>(d)) mover.bind_reference(ins);
    });
    if (moved) moved->push_back(e);
  }
  mover.bind_block_contents();
  if (!moved)
    for (GX_Object* o : roots) static_cast<GX_Drawable*>(o)->build_draw();
  layer->clear_index();
  if (tl) tl->clear_index();
  return true;
}

uint32_t le32(const unsigned char* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Restores the active operation on every way out.
class Active_Guard {
 public:
  explicit Active_Guard(GX_Operation* during) : before_(g_active_operation) {
    gx_set_active_operation(during);
  }
  ~Active_Guard() { gx_set_active_operation(before_); }
  Active_Guard(const Active_Guard&) = delete;
  Active_Guard& operator=(const Active_Guard&) = delete;

 private:
  GX_Operation* before_;
};

// Points of a vertex list in order, whatever its storage.
std::vector<Zy_Pt> vertex_points(GX_Lines& lines) {
  std::vector<Zy_Pt> pts;
  if (lines.list_mode()) {
    for (const GX_Lines::Vertex& v : lines.pt_list()) pts.push_back(v.p);
  } else {
    pts.assign(lines.pt_set().points(), lines.pt_set().points() + lines.pt_set().count());
  }
  return pts;
}

bool break_lines_at(GX_Lines& lines, const Zy_Pt& p, double tol, GX_Drawing& drawing) {
  if (same_point(p, lines.start(), resabs) || same_point(p, lines.end(), resabs)) return false;
  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = -1;
  if (!lines.pick(p, scratch, tol, snapped, code, index, nullptr)) return false;
  if (code == 1022) return true;
  const std::vector<Zy_Pt> pts = vertex_points(lines);
  const Zy_Pt_Set set(pts.data(), int(pts.size()));
  const int k = set.snap_lines(p, tol, snapped);
  const int n = int(pts.size());
  if (k < 0 || k + 1 >= n) return false;

  GX_Object* c = nullptr;
  if (!lines.copy_to(c) || !c) return false;
  auto* first = static_cast<GX_Lines*>(c);
  std::vector<Zy_Pt> head(pts.begin(), pts.begin() + k + 1);
  head.push_back(snapped);
  if (first->list_mode())
    first->init_list(head.data(), int(head.size()));
  else
    first->init(int(head.size()), head.data());

  if (lines.list_mode()) {
    // References on the vertices that go stay attached only where they still sit.
    std::vector<GX_Lines::Vertex>& list = lines.pt_list();
    std::vector<GX_Insert*> dropped;
    for (int i = 0; i <= k; ++i)
      if (list[size_t(i)].insert) dropped.push_back(list[size_t(i)].insert);
    list.erase(list.begin(), list.begin() + k + 1);
    list.insert(list.begin(), GX_Lines::Vertex{snapped, nullptr, 0});
    for (GX_Insert* ins : dropped) {
      bool still = false;
      for (const GX_Lines::Vertex& v : list) still = still || v.insert == ins;
      if (!still) ins->unlink_lines(&lines);
    }
  } else {
    std::vector<Zy_Pt> tail{snapped};
    tail.insert(tail.end(), pts.begin() + k + 1, pts.end());
    lines.init(int(tail.size()), tail.data());
  }
  first->build_draw();
  drawing.add_object(first);
  lines.build_draw();
  return true;
}

}  // namespace

bool api_gx_simplify_drawing(GX_Drawing& drawing) {
  std::vector<GX_Block*> unused;
  for (GX_Object* o = drawing.block_list().get_head(); o; o = o->next()) {
    auto* b = dynamic_cast<GX_Block*>(o);
    if (!b) continue;
    // Every reference bound to the block counts, nested ones and those the undo log keeps
    // included; only the block's own references to itself do not.
    bool used = false;
    for (GX_Insert* ins : b->inserts())
      if (ins->owner_list() != &b->object_list()) {
        used = true;
        break;
      }
    if (!used) unused.push_back(b);
  }
  for (GX_Block* b : unused) drawing.remove_object(b, drawing.block_list());
  return !unused.empty();
}

bool api_gx_insert_layer(GX_Drawing& target, GX_Drawing& source, const char* layer_name) {
  if (&target == &source || !layer_name) return false;
  GX_Layer* layer = source.find_layer(layer_name);
  return layer && move_layer(target, source, layer, false, nullptr);
}

bool api_gx_break_geom(GX_Drawable* entity, const Zy_Pt& point, double tolerance,
                       GX_Drawing& drawing) {
  if (!entity) return false;
  switch (entity->object_id()) {
    case gx_id::id_line: {
      auto* line = static_cast<GX_Line*>(entity);
      Zy_Pt_List scratch;
      Zy_Pt snapped;
      int code = 0, index = -1;
      if (!line->pick(point, scratch, tolerance, snapped, code, index, nullptr)) return false;
      if (code == 1013 || code == 1014) return true;
      GX_Object* c = nullptr;
      if (!line->copy_to(c) || !c) return false;
      auto* rest = static_cast<GX_Line*>(c);
      rest->set_point(gx_prop::prop_start, snapped, 0);
      rest->build_draw();
      drawing.add_object(rest);
      line->set_point(gx_prop::prop_end, snapped, 0);
      line->build_draw();
      return true;
    }
    case gx_id::id_arc:
    case gx_id::id_bspline:
    case gx_id::id_circle:
    case gx_id::id_ellipse:
    case gx_id::id_ellipse_arc:
      return true;
    case gx_id::id_lines:
      if (auto* lines = dynamic_cast<GX_Lines*>(entity)) return break_lines_at(*lines, point, tolerance, drawing);
      return false;
    default:
      return false;
  }
}

bool api_gx_get_referance_file_of_KRX(const char* path, char* name, size_t capacity) {
  if (!path || !name || capacity == 0 || !is_file_ext(path, "krx")) return false;
  const std::string native = zy::to_native_path(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(native.c_str(), "rb"), std::fclose);
  if (!f) return false;
  const uint64_t size = uint64_t(st.st_size);

  unsigned char head[21];
  if (std::fread(head, 1, 13, f.get()) != 13 || std::memcmp(head, "(KRX V", 6) != 0) return false;
  int version = 0;
  for (int i = 8; i <= 10; ++i) {
    if (head[i] < '0' || head[i] > '9') return false;
    version = version * 10 + (head[i] - '0');
  }
  // Versions up to 463 keep no name; '{' here means no preview.
  if (version < 464 || head[12] == '{') return false;
  if (std::fread(head + 13, 1, 7, f.get()) != 7) return false;
  const uint64_t width = le32(head + 12), height = le32(head + 16);
  if (width == 0 || height == 0) return false;
  // Two 32-bit sides fit a 64-bit product; the pixel bytes must lie inside the file.
  const uint64_t pixels = width * height;
  if (pixels > size / 4) return false;
  const uint64_t name_at = 20 + pixels * 4;
  if (name_at + 4 > size) return false;
  if (fseeko(f.get(), off_t(name_at), SEEK_SET) != 0) return false;
  unsigned char len_bytes[4];
  if (std::fread(len_bytes, 1, 4, f.get()) != 4 || len_bytes[0] == '{') return false;
  const uint64_t len = le32(len_bytes);
  // The name, then the '{' that opens the compressed stream.
  if (len + 1 > capacity || name_at + 4 + len + 1 > size) return false;
  std::string bytes(size_t(len) + 1, '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || bytes.back() != '{')
    return false;
  std::memcpy(name, bytes.data(), size_t(len));
  name[len] = '\0';
  return true;
}

bool api_gx_get_referance_file_of_KRX(const char* path, char* name) {
  return api_gx_get_referance_file_of_KRX(path, name, 260);
}

void api_explode_hatch(GX_Hatch* hatch, short, GX_Drawing* drawing, Zy_Void_List& created,
                       Zy_Tran& transform) {
  if (!hatch || !drawing) return;
  for (Zy_Void_Node* n = hatch->ptsets_list().head(); n; n = n->next()) {
    auto* sets = static_cast<const Zy_Pt_Sets*>(n->data());
    if (!sets) continue;
    Zy_Void_List lists;
    sets->set_to_list(lists, transform);
    for (Zy_Void_Node* l = lists.head(); l; l = l->next()) {
      std::unique_ptr<Zy_Pt_List> pts(static_cast<Zy_Pt_List*>(l->data()));
      if (!pts || pts->count() < 1) continue;
      GX_Drawable* e = nullptr;
      if (pts->count() == 1) {
        e = new GX_Point(pts->head()->pt);
      } else {
        auto* lines = new GX_Lines();
        lines->pt_set().init(*pts);
        e = lines;
      }
      e->build_draw();
      drawing->add_object(e);
      created.add(e);
    }
  }
}

bool api_insert_layer_krx(GX_Drawing* target, const char* path, Zy_Void_List& layer_names) {
  if (!target || !path || layer_names.is_empty()) return false;
  GX_Operation scratch;
  std::vector<GX_Drawable*> moved;
  {
    Active_Guard active(&scratch);
    if (!scratch.load_jxn(path) || !scratch.drawing()) return false;
    GX_Drawing& loaded = *scratch.drawing();
    if (&loaded == target) return false;
    Layer_Mover mover(*target, loaded);

    // The file's blocks the target lacks come over whole.
    std::vector<GX_Block*> lacking;
    for (GX_Object* b = loaded.block_list().get_head(); b; b = b->next())
      if (auto* blk = dynamic_cast<GX_Block*>(b)) lacking.push_back(blk);
    mover.bring_blocks(lacking, {});
    mover.bind_block_contents();

    for (Zy_Void_Node* n = layer_names.head(); n; n = n->next()) {
      const char* name = static_cast<const char*>(n->data());
      GX_Layer* layer = name ? loaded.find_layer(name) : nullptr;
      if (!layer) continue;
      // An empty layer comes over too.
      mover.target_layer(layer);
      move_layer(*target, loaded, layer, true, &moved);
    }
    scratch.close_drawing();
  }
  for (GX_Drawable* e : moved) e->rebuild(target, g_active_operation);
  return true;
}

bool api_geom_add_or_remove_point(GX_Drawable* entity, const Zy_Pt& point, double& tolerance) {
  if (!entity) return false;
  if (entity->object_id() == gx_id::id_lines)
    if (auto* lines = dynamic_cast<GX_Lines*>(entity)) {
      lines->add_or_remove_point(point, tolerance);
      lines->build_draw();
    }
  return true;
}
