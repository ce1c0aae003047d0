/*
 * Turns SHP source text into glyph records and places them as strokes. Loading reads the file,
 * parses it, compiles the shapes into a temporary list and runs each one there; the resulting
 * strokes are replayed through the pen status into a glyph record. Drawing then looks a code up,
 * scales the recorded strokes by the wanted height over the font height and places them, either as
 * point lists or through a cache of point arrays. The code map points into the owned glyph vector,
 * so the two are filled and cleared together.
 */
#include "kernel/text/gx_shp_library.h"

#include <cmath>
#include <cstring>

#include "kernel/core/db/gx_system_resource.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/text/gx_font_files.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_shx_library.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_shx_char.h"
#include "zybase/zy_void_list.h"

// Each call with true begins another stroke, even when the pen is already down, and records the
// current position as its first point. The position must therefore be set before the pen goes
// down.
void GX_Shp_Status::pen_down(bool down) {
  down_ = down;
  if (down && char_) {
    char_->new_pos_list();
    char_->add_pos(x_, y_);
  }
}

void GX_Shp_Status::add_pos(double x, double y) {
  x_ = x;
  y_ = y;
  if (down_ && char_) char_->add_pos(x, y);
}

void GX_Shp_Status::set_end_pos() {
  if (char_) char_->set_end_pos(x_, y_);
}

void GX_Shp_Status::font_char(GX_Font_Char* c) {
  x_ = y_ = 0;
  down_ = false;
  scale_ = 1.0;
  char_ = c;
}

GX_Shp_Library::GX_Shp_Library(const char* name) {
  this->name() = name ? name : "";
  file_name(name);
  load_data();
}

GX_Shp_Library::~GX_Shp_Library() = default;

GX_Result GX_Shp_Library::serialize(GX_File_IO& io) const { return io.write(uint8_t('f')); }

bool GX_Shp_Library::copy_to(GX_Object*& target) {
  auto* t = gx_copy_target<GX_Shp_Library>(target);
  // Copying onto itself must stop here, because clear() would empty the source as well.
  if (!t || t == this) return t != nullptr;
  t->clear();
  t->name() = name();
  t->desc() = desc();
  t->file_name(file_name());
  t->above_ = above_;
  t->below_ = below_;
  t->mode_ = mode_;
  t->bigfont_ = bigfont_;
  for (const auto& s : subs_) t->subs_.push_back(std::make_unique<GX_Sub_Shp>(*s));
  for (const auto& g : glyphs_) {
    t->glyphs_.push_back(std::make_unique<GX_Font_Char>(*g));
    // The map must point at the copy's own glyphs, not at those of the source. Cached strokes are
    // not copied; the copy makes them again on demand.
    t->by_code_.emplace(g->index(), t->glyphs_.back().get());
  }
  return true;
}

// Falls back from above to below and then to 1, so the divisions by height() never meet a zero.
double GX_Shp_Library::height() const {
  double h = above_ ? above_ : below_;
  return h == 0 ? 1.0 : h;
}

GX_Font_Char* GX_Shp_Library::font_char_set(uint16_t code) {
  auto it = by_code_.find(code);
  return it == by_code_.end() ? nullptr : it->second;
}

bool GX_Shp_Library::char_2_ptlist(uint32_t code, Zy_Void_List& out, Zy_Pt& pos, double h,
                                   double w, bool vertical) {
  if (code == 0 || code > 0xFFFF) return false;
  GX_Font_Char* g = font_char_set(uint16_t(code));
  if (!g) return false;
  // A wanted height of 5 in a font whose height() is 10 gives a scale of 0.5.
  double s = h / height();
  if (!std::isfinite(s) || !std::isfinite(w)) return false;
  Zy_Void_List strokes;
  for (Zy_Void_Node* n = g->position_list().head(); n; n = n->next()) {
    auto* pts = static_cast<Zy_Void_List*>(n->data());
    // A stroke of fewer than two points has no line to draw.
    if (pts->count() < 2) continue;
    auto* stroke = new Zy_Pt_List();
    for (Zy_Void_Node* p = pts->head(); p; p = p->next())
      stroke->add_tail(*static_cast<Zy_Pt*>(p->data()));
    strokes.add(stroke);
  }
  gx_place_glyph(strokes, out, g->end_pos(), pos, s, h, w, vertical);
  return true;
}

bool GX_Shp_Library::char_strokes(uint32_t code, GX_Stroke_Points& out, Zy_Pt& pos, double h,
                                  double w, bool vertical) {
  if (code == 0 || code > 0xFFFF) return false;
  GX_Font_Char* g = font_char_set(uint16_t(code));
  if (!g) return false;
  double s = h / height();
  if (!std::isfinite(s) || !std::isfinite(w)) return false;
  // The cached strokes stay in font units, so one entry per code serves every height, width and
  // direction; the scale is applied when they are placed. The lambda fills an entry that is not
  // yet there.
  const GX_Glyph_Strokes& strokes = strokes_.get(code, false, [&](GX_Glyph_Strokes& made) {
    std::vector<Zy_Pt> stroke;
    for (Zy_Void_Node* n = g->position_list().head(); n; n = n->next()) {
      auto* pts = static_cast<Zy_Void_List*>(n->data());
      if (pts->count() < 2) continue;
      stroke.clear();
      for (Zy_Void_Node* p = pts->head(); p; p = p->next())
        stroke.push_back(*static_cast<Zy_Pt*>(p->data()));
      made.strokes.add(stroke.data(), int(stroke.size()));
    }
    made.end = g->end_pos();
  });
  gx_place_glyph_strokes(strokes, out, pos, s, h, w, vertical);
  return true;
}

// Puts back the state of an empty font. The cached strokes go too, as they were made from the
// glyphs dropped here.
void GX_Shp_Library::clear() {
  strokes_.clear();
  subs_.clear();
  glyphs_.clear();
  by_code_.clear();
  above_ = below_ = 1;
  mode_ = 0;
  bigfont_ = false;
}

bool GX_Shp_Library::load_data() {
  std::string path = gx_font_file_path(file_name());
  std::vector<uint8_t> bytes;
  bool ok = !path.empty() && gx_read_font_file(path, bytes) &&
            load_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!ok) {
    // Without a resolved path the message names the place where the file was expected.
    std::string shown = path.empty() ? std::string(g_system_resource.fonts_dir()) + file_name()
                                     : path;
    std::string text = std::string("Error open the shp file:") + shown;
    MessageBoxA(nullptr, text.c_str(), get_app_title(), MB_OK);
  }
  return ok;
}

bool GX_Shp_Library::load_text(std::string_view text) {
  // Clearing comes before parsing, so text that yields no shape leaves the library empty.
  clear();
  GX_Shp_Source src;
  if (!src.parse(text)) return false;
  take(src);
  return true;
}

void GX_Shp_Library::take(const GX_Shp_Source& src) {
  bigfont_ = src.kind == GX_Shp_Source::bigfont;
  if (const GX_Shp_Shape* info = src.info()) {
    desc() = info->name.c_str();
    const std::vector<uint8_t>& b = info->bytes;
    // The info shape starts with above, below and mode: bytes 21, 7, 2 give 21, 7 and 2. With
    // fewer than three bytes the defaults from clear() stay.
    if (b.size() >= 3) {
      above_ = b[0];
      below_ = b[1];
      mode_ = int16_t(b[2]);
    }
  }
  // The compiled shapes form a glyph list of their own so that sub-shapes resolve as in the
  // binary form; each glyph is run once and its strokes recorded.
  Zy_Shx_Char_List shapes;
  shapes.wide_subshapes(src.wide_subshapes());
  shapes.cell_subshapes(src.kind == GX_Shp_Source::bigfont);
  shapes.above(above_);
  for (const GX_Shp_Shape& s : src.shapes_) {
    if (s.number == 0) continue;
    // A record is the name, a zero and the shape bytes, and its length must fit 16 bits. Name "A"
    // with 5 bytes makes 1 + 1 + 5 = 7.
    size_t len = s.name.size() + 1 + s.bytes.size();
    if (len > 0xFFFF) continue;
    Zy_Shx_Char* c = shapes.create_shx_char(s.number, uint16_t(len));
    if (!c) continue;
    std::memcpy(c->data(), s.name.data(), s.name.size());
    c->data()[s.name.size()] = 0;
    std::memcpy(c->data() + s.name.size() + 1, s.bytes.data(), s.bytes.size());
  }
  // Sub-shapes: every shape another one calls by code 7, in the order of first call, kept
  // with its source text.
  for (const GX_Shp_Shape& s : src.shapes_) {
    for (uint32_t n : gx_shp_subshape_calls(s.source, src.wide_subshapes())) {
      bool known = false;
      // Going through 16 bits keeps a negative number() from widening to a huge value that would
      // match no call.
      for (const auto& sub : subs_) known = known || uint32_t(uint16_t(sub->number())) == n;
      if (known || n == 0) continue;
      for (const GX_Shp_Shape& t : src.shapes_)
        if (t.number == n) {
          auto sub = std::make_unique<GX_Sub_Shp>(std::to_string(n).c_str());
          sub->definition(t.source);
          subs_.push_back(std::move(sub));
          break;
        }
    }
  }
  for (const Zy_Shx_Char* c = shapes.head(); c; c = c->next()) {
    // When two shapes share a code, the first one is kept.
    if (by_code_.count(c->code())) continue;
    auto glyph = std::make_unique<GX_Font_Char>(uint16_t(c->code()));
    status_.font_char(glyph.get());
    Zy_Void_List strokes;
    Zy_Pt end(0, 0, 0);
    // The whole list must be filled before this runs, since a shape may call another that stands
    // later in the source.
    c->add_shx_char_to_list(strokes, end, shapes, false);
    for (Zy_Void_Node* n = strokes.head(); n; n = n->next()) {
      auto* stroke = static_cast<Zy_Pt_List*>(n->data());
      Zy_Pt_Node* p = stroke->head();
      if (p) {
        // The pen is lifted while it jumps to the stroke's start. Putting it down records that
        // first point, so the loop goes on from the second.
        status_.pen_down(false);
        status_.x(p->pt.x);
        status_.y(p->pt.y);
        status_.pen_down(true);
        for (p = p->next(); p; p = p->next()) status_.add_pos(p->pt.x, p->pt.y);
      }
      delete stroke;
    }
    status_.pen_down(false);
    // The end point is set with the pen up, so that it moves the glyph's end without adding to a
    // stroke.
    status_.x(end.x);
    status_.y(end.y);
    status_.set_end_pos();
    by_code_.emplace(c->code(), glyph.get());
    glyphs_.push_back(std::move(glyph));
  }
  // Detaches the pen from the last glyph, so the status keeps no pointer into the glyph list.
  status_.init();
}
