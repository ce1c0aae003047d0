// NC text output. The writer reads only what build_draw produced (draw nodes, display points,
// a hatch's rendered sets); block references are followed through their composed transforms.

#include "kernel/api/gx_nc_api.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_geom.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_tran.h"

namespace {

// Beyond 17 decimals a double has no more digits to give.
constexpr unsigned kMaxPrecision = 17;

// One coordinate: the largest double in fixed notation has 309 digits before the point.
constexpr size_t kCoordChars = 1 + 309 + 1 + kMaxPrecision + 1;

// Appends the point's three coordinates, each followed by ','; the same digits as
// printf("%.*f"), independent of the locale.
void append_point(std::string& out, const Zy_Pt& p, unsigned precision) {
  // Larger requests are cut to 17 decimals, and the buffer size below relies on this: with it, any
  // finite double fits.
  const int prec = int(std::min(precision, kMaxPrecision));
  for (double v : {p.x, p.y, p.z}) {
    char buf[kCoordChars];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    // to_chars writes no terminating zero, so r.ptr marks the end. If the conversion fails the
    // field stays empty, but its comma still follows, which keeps three fields to a point.
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
    out.push_back(',');
  }
}

// The point stands on the left of the product, so in a chain of transforms the leftmost applies
// first.
Zy_Pt mapped(const Zy_Pt& p, const Zy_Tran* t) { return t ? p * *t : p; }

void append_ptset(std::string& out, const Zy_Pt_Set& set, unsigned precision, const Zy_Tran* t) {
  if (set.count() <= 0) return;
  out += "*LINES " + std::to_string(set.count()) + "\r\n";
  for (int i = 0; i < set.count(); ++i) append_point(out, mapped(set[i], t), precision);
  out += "\r\n";
}

void append_ptsets(std::string& out, const Zy_Pt_Sets& sets, unsigned precision,
                   const Zy_Tran* t) {
  for (int s = 0; s < sets.set_count(); ++s) {
    const int n = sets.count(s);
    const Zy_Pt* pts = sets.set_points(s);
    if (n <= 0 || !pts) continue;
    if (n == 1) {
      out += "*POINT\r\n";
    } else {
      out += "*LINES" + std::to_string(n) + "\r\n";
    }
    for (int i = 0; i < n; ++i) append_point(out, mapped(pts[i], t), precision);
    // The closing point repeats the first and is not part of the count, so a closed set of 4 gives
    // *LINES4 and five points.
    if (n > 1 && sets.closed()) append_point(out, mapped(pts[0], t), precision);
    out += "\r\n";
  }
}

short put(const std::string& text, FILE* file) {
  // Success means that stdio took all the bytes; an error on the way to the disk can still show up
  // later, at fflush or fclose.
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 1 : 0;
}

bool is_solid_name(const std::string& name) {
  return zy::iequals_mbcs(name, "SOLID") || zy::iequals_mbcs(name, "_SOLID");
}

// The entity's records into `out`; `t` maps block coordinates to the drawing (null: none).
// Text is gathered per entity and flushed by the caller, so memory stays bounded by the
// largest entity.
class Nc_Writer {
 public:
  Nc_Writer(FILE* file, unsigned precision) : file_(file), precision_(precision) {}

  bool entity(GX_Drawable* e, const Zy_Tran* t) {
    if (!e) return false;
    char colour[16];
    // Hexadecimal without leading zeros, turned to capitals below: 0x0000ff is written as FF. A
    // 32-bit value has at most 8 digits, so the buffer is large enough.
    const auto r = std::to_chars(colour, colour + sizeof colour,
                                 uint32_t(e->general().color()), 16);
    std::string text = "*COLOR ";
    for (const char* c = colour; c < r.ptr; ++c) text.push_back(char(std::toupper(*c)));
    text += "\r\n";
    geometry(text, e, t);
    // The entity's own text goes out before the block is followed, so the colour record of a
    // reference stands ahead of the contents of its block.
    if (!flush(text)) return false;
    if (e->object_id() == gx_id::id_insert) reference(static_cast<GX_Insert*>(e), t);
    return ok_;
  }

  bool ok() const { return ok_; }
  bool flush(const std::string& text) {
    // The first failure sticks: later calls write nothing, so callers can flush several times and
    // ask ok() once at the end.
    if (ok_ && !put(text, file_)) ok_ = false;
    return ok_;
  }

 private:
  void geometry(std::string& out, GX_Drawable* e, const Zy_Tran* t) {
    const GX_Draw_Node* node = e->draw_node();
    if (e->object_type() == gx_id::type_geometry) {
      if (node) {
        if (node->draw_node_id() == GX_Draw_Node::kLinesSets) {
          if (auto* sets = dynamic_cast<const Zy_Pt_Sets*>(node)) append_ptsets(out, *sets, precision_, t);
        } else if (node->draw_node_id() == GX_Draw_Node::kSolid) {
          if (auto* set = dynamic_cast<const Zy_Pt_Set*>(node)) append_ptset(out, *set, precision_, t);
        }
        // A geometry entity with a draw node is finished here, even if the node is of another kind
        // and nothing was written. The cases below are for entities without a node.
        return;
      }
      if (e->object_id() == gx_id::id_hatch) {
        auto* hatch = static_cast<GX_Hatch*>(e);
        const GX_Hatch_Type* type = hatch->get_hatchtype();
        // A solid hatch adds nothing beyond its colour record, which entity() has already put into
        // the text.
        if (type && is_solid_name(type->name())) return;
        for (Zy_Void_Node* n = hatch->ptsets_list().head(); n; n = n->next())
          if (auto* sets = static_cast<const Zy_Pt_Sets*>(n->data())) append_ptsets(out, *sets, precision_, t);
        return;
      }
      // Other geometry without a node falls back on its display points.
      if (auto* geom = dynamic_cast<GX_Geom*>(e)) append_ptset(out, geom->segment_set(), precision_, t);
      return;
    }
    if (e->object_id() == gx_id::id_text && node) {
      if (auto* sets = dynamic_cast<const Zy_Pt_Sets*>(node)) append_ptsets(out, *sets, precision_, t);
    } else if (e->object_id() == gx_id::id_mtext) {
      if (auto* m = dynamic_cast<GX_Mtext*>(e))
        for (const auto& piece : m->text_list()) {
          // A piece that is only a line break has nothing to write.
          if (!piece || piece->string().to_cp936() == "\n") continue;
          if (auto* sets = dynamic_cast<const Zy_Pt_Sets*>(piece->draw_node()))
            append_ptsets(out, *sets, precision_, t);
        }
    }
  }

  void reference(GX_Insert* ins, const Zy_Tran* outer) {
    GX_Block* block = ins->block();
    if (!block) return;
    // A block that reaches itself is written once per level up to the walk's depth cap.
    GX_Block::Visit visit(block);
    // The visit object has to live until the loop below ends, since it marks the block as being
    // walked during the recursion.
    if (!visit) return;
    // The block's own transform applies first, then the reference's, then the outer one. If the
    // reference doubles and the outer one shifts by (10,0), the point (1,1) goes to (2,2) and then
    // (12,2); the other order would give (22,2).
    Zy_Tran t = block->tran() * ins->trans();
    if (outer) t = t * *outer;
    for (GX_Object* o = block->object_list().get_head(); o && ok_; o = o->next())
      if (auto* e = dynamic_cast<GX_Drawable*>(o)) entity(e, &t);
  }

  // Borrowed: the writer never closes it, that is left to api_gx_save_nc_file.
  FILE* file_;
  unsigned precision_;
  bool ok_ = true;
};

std::string header_text() {
  SYSTEMTIME st{};
  GetSystemTime(&st);
  std::string h = ";;" + std::string(64, '-') + "\r\n";
  h += ";;Kadrel NC code\r\n;;\r\n";
  // The numbers are not padded, so a time can read 7:4:9.
  h += ";;Create Time: " + std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" +
       std::to_string(st.wDay) + " " + std::to_string(st.wHour) + ":" +
       std::to_string(st.wMinute) + ":" + std::to_string(st.wSecond) + " \r\n";
  h += ";;" + std::string(66, '-') + "\r\n";
  return h;
}

}  // namespace

short write_pt_to_file(const Zy_Pt& p, FILE* file, unsigned short precision) {
  if (!file) return 0;
  std::string text;
  // Gives three fields and no line break: (1, 2.5, 0) with precision 2 becomes 1.00,2.50,0.00,
  // with the last comma included.
  append_point(text, p, precision);
  put(text, file);
  return 1;
}

short write_ptset_to_file(const Zy_Pt_Set& set, FILE* file, unsigned short precision) {
  if (!file || set.count() <= 0) return 0;
  std::string text;
  // Without a transform, so the points are written in the coordinates they are stored in.
  append_ptset(text, set, precision, nullptr);
  put(text, file);
  return 1;
}

short write_ptsets_to_file(const Zy_Pt_Sets& sets, FILE* file, unsigned short precision) {
  if (!file || sets.set_count() <= 0) return 0;
  std::string text;
  append_ptsets(text, sets, precision, nullptr);
  put(text, file);
  return 1;
}

bool api_gx_save_nc_file(const char* path, short precision) {
  GX_Drawing* drawing = g_active_operation ? g_active_operation->drawing() : nullptr;
  if (!drawing || !path || !*path) return false;
  const std::string native = zy::to_native_path(path);
  // The new file is renamed over the target: a device, pipe or folder there must stay.
  struct stat st {};
  // A path that does not exist fails the stat call and passes, since a new file may be created
  // there.
  if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  std::string temp;
  // Everything is written to a temporary file, and the target keeps its old contents until
  // finish_replacement is told of success.
  const int fd = zy::open_replacement(native, &temp);
  if (fd < 0) return false;
  FILE* file = fdopen(fd, "wb");
  // Only a successful fdopen hands the descriptor to the stream, so in this branch it must be
  // closed by hand.
  if (!file) {
    ::close(fd);
    zy::finish_replacement(temp, native, false);
    return false;
  }
  // The cast makes a negative precision a large one: -1 becomes 65535, which append_point cuts to
  // 17.
  Nc_Writer writer(file, uint16_t(precision));
  writer.flush(header_text());
  GX_Walk_Total walks;
  for (GX_Object* o = drawing->object_list().get_head(); o && writer.ok(); o = o->next())
    if (auto* e = dynamic_cast<GX_Drawable*>(o)) writer.entity(e, nullptr);
  writer.flush("*EOF\r\n");
  // The order matters: fflush moves the stdio buffer to the descriptor, and only then can fsync
  // bring it to the disk.
  bool ok = writer.ok() && std::fflush(file) == 0 && !std::ferror(file) && ::fsync(fd) == 0;
  // Kept out of the chain above so that the stream is closed even after an earlier failure.
  if (std::fclose(file) != 0) ok = false;
  return zy::finish_replacement(temp, native, ok) && ok;
}
