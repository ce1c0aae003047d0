/*
 * Lays a frame text out as rows of cells, each cell a single-line text, and boxes them with lines.
 * deal_string parses text_ from left to right, uses the built box of each cell to place the next
 * one, and turns the finished frame about pos_ when there is an angle. build_draw runs it and
 * takes the bounding box from the lines. draw and pick only use the pieces of the last build, so
 * build_draw must follow a change of text, position, height, angle or style.
 */
#include "kernel/text/gx_tolerance.h"

#include <cmath>

#include <algorithm>
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_text.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

GX_Krx_Registration reg_tolerance('?', &gx_krx_make<GX_Tolerance>);

// A symbol cell is the nine characters "{\Fgdt;x}"; the letter is the eighth.
constexpr size_t kSymbolLength = 9;
constexpr size_t kSymbolLetter = 7;

// The bound lets a separator end the string: in a three-character "%%v", i is 0 and 0 + 2 < 3
// holds.
bool separator_at(const std::string& s, size_t i) {
  return i + 2 < s.size() && s[i] == '%' && s[i + 1] == '%' && s[i + 2] == 'v';
}

}  // namespace

GX_Tolerance::GX_Tolerance() {
  GX_Undo_Pause pause;
  style_ = std::make_unique<GX_Dim_Style>();
}

GX_Tolerance::GX_Tolerance(const Zy_Pt& pos, const char* text) : GX_Tolerance() {
  pos_ = pos;
  text_ = text ? text : "";
}

GX_Tolerance::~GX_Tolerance() = default;

// Builds the text before returning it, because deal_string reads its box at once to find the next
// x. The pointer is borrowed: texts_ owns the text, and the next deal_string destroys it.
GX_Text* GX_Tolerance::add_text(const std::string& s, const Zy_Pt& at, double h, bool symbol) {
  auto t = std::make_unique<GX_Text>(at, GX_String(s.c_str()));
  if (symbol) {
    GX_Text_Style gdt("xxx", "gdt.shx", nullptr, 8.0, 1.0, 0.0, 0.0, 0, 0);
    t->init_text_style(&gdt);
  } else {
    t->init_text_style(&style_->text_style());
  }
  // Cells run left to right from x: the dimension text's centring would put each cell over
  // the separator before it.
  t->text_style().ali_flag(0);
  // Set after either style has been taken, so symbols get the frame's height, width factor and
  // slant too; the 8.0 of the gdt style never shows.
  t->text_style().height(h);
  t->text_style().width_scale(style_->text_style().width_scale());
  t->text_style().oblique_angle(style_->text_style().oblique_angle());
  t->general().color(style_->color(gx_dim::DIMCLRT));
  t->build_draw();
  texts_.push_back(std::move(t));
  return texts_.back().get();
}

void GX_Tolerance::add_line(const Zy_Pt& a, const Zy_Pt& b) {
  auto l = std::make_unique<GX_Line>(a, b);
  l->general().color(style_->color(gx_dim::DIMCLRD));
  l->build_draw();
  lines_.push_back(std::move(l));
}

// Each row is 2h high with its baseline 1.5h below the top. With pos_.y 10 and h 2 the first row
// spans 12 down to 8, its baseline is at 9 and pos_.y is its middle; the next row starts at 8.
void GX_Tolerance::deal_string() {
  texts_.clear();
  lines_.clear();
  const double scale = style_->real_val(gx_dim::DIMSCALE);
  const double h = scale > 0.0 ? height_ * scale : height_;
  const double x0 = pos_.x;
  double top = pos_.y + h;
  const std::string& s = text_;
  size_t i = 0;
  while (i < s.size()) {
    double x = x0 + 1.0;
    const double y = top - 1.5 * h;
    bool content = false, ends_with_sep = false;
    while (i < s.size() && s[i] != '\n') {
      ends_with_sep = false;
      // A symbol needs all nine characters; a cut-off one is read as plain text.
      if (s[i] == '{' && i + kSymbolLength <= s.size()) {
        GX_Text* t = add_text(std::string(1, s[i + kSymbolLetter]), Zy_Pt(x, y), h, true);
        x = std::max(t->rect().lt().x, t->rect().rb().x) + 0.32 * h;
        i += kSymbolLength;
        content = true;
      } else if (separator_at(s, i)) {
        // Only a cell with content gets a dividing line, so a leading or doubled separator adds
        // neither line nor space. With h 2 and x 10 the line stands at 10.16 and the next cell
        // starts at 10.96.
        if (content) {
          const double xs = x + 0.08 * h;
          add_line(Zy_Pt(xs, top), Zy_Pt(xs, top - 2 * h));
          x = xs + 0.4 * h;
        }
        content = false;
        ends_with_sep = true;
        i += 3;
      } else {
        // Starting at i + 1 takes at least one character, so a cut-off '{' cannot stall the loop.
        size_t j = i + 1;
        while (j < s.size() && s[j] != '\n' && !separator_at(s, j) &&
               !(s[j] == '{' && j + kSymbolLength <= s.size()))
          ++j;
        GX_Text* t = add_text(s.substr(i, j - i), Zy_Pt(x, y), h, false);
        x = std::max(t->rect().lt().x, t->rect().rb().x) + 0.32 * h;
        i = j;
        content = true;
      }
    }
    // Steps back over the 0.4h added after a drawn separator, so the right border falls on that
    // separator's line and leaves no empty cell.
    const double r = ends_with_sep ? x - 0.4 * h : x;
    add_line(Zy_Pt(x0, top), Zy_Pt(r, top));
    add_line(Zy_Pt(r, top), Zy_Pt(r, top - 2 * h));
    top -= 2 * h;
    add_line(Zy_Pt(x0, top), Zy_Pt(r, top));
    add_line(Zy_Pt(x0, top + 2 * h), Zy_Pt(x0, top));
    // A final newline opens no further row, while an empty row between two newlines gets a box 1
    // unit wide.
    if (i < s.size()) ++i;  // the '\n'
  }
  // The layout above is horizontal; this moves pos_ to the origin, turns, and moves back, so pos_
  // stays fixed.
  if (std::fabs(angle_) > 0.00001) {
    const Zy_Vec to_origin = Zy_Pt() - pos_;
    const Zy_Tran turn = translate_transf(to_origin) * rotate_transf(angle_) * translate_transf(-to_origin);
    for (auto& t : texts_) {
      t->translate(turn, 0);
      t->text_style().angle(angle_);
      t->build_draw();
    }
    for (auto& l : lines_) {
      l->translate(turn, 0);
      l->build_draw();
    }
  }
}

void GX_Tolerance::build_draw() {
  deal_string();
  bool first = true;
  for (auto& l : lines_) {
    const Zy_Rect& r = l->rect();
    if (first) {
      rect() = r;
      first = false;
    } else {
      rect().lt().x = std::min(rect().lt().x, r.lt().x);
      // y grows upwards here, so the top left corner takes the larger y and the bottom right the
      // smaller.
      rect().lt().y = std::max(rect().lt().y, r.lt().y);
      rect().rb().x = std::max(rect().rb().x, r.rb().x);
      rect().rb().y = std::min(rect().rb().y, r.rb().y);
    }
  }
}

void GX_Tolerance::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  if (text_.empty() || texts_.empty()) return;
  qdc.SetColor(COLORREF(texts_.front()->general().color()), false);
  if (dc) {
    // Frame texts are written with a 0.3 mm pen at the device's resolution.
    const int width = int(GetDeviceCaps(dc, LOGPIXELSX) * 0.011811023622047244 + 0.5);
    const COLORREF back = qdc.bg_color() & 0xFFFFFF;
    for (auto& t : texts_) {
      COLORREF c = COLORREF(t->general().color()) & 0xFFFFFF;
      // A text in the background colour would vanish, so its colour is inverted: white on white
      // becomes black.
      if (c == back) c ^= 0xFFFFFF;
      GX_Paint_Scope pen(dc, CreatePen(PS_SOLID, width, c), nullptr);
      t->draw(dc, qdc, view);
    }
  } else {
    for (auto& t : texts_) t->draw(dc, qdc, view);
  }
  if (!lines_.empty()) qdc.SetColor(COLORREF(lines_.front()->general().color()), false);
  for (auto& l : lines_) l->draw(dc, qdc, view);
}

bool GX_Tolerance::pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
                        int& index, GX_Mouse_Tool* tool) {
  // frame_string can empty the text while pieces of the last build remain; these must not be hit.
  if (text_.empty()) return false;
  for (auto& t : texts_)
    if (t->pick(p, scratch, tol, snapped, code, index, tool)) return true;
  for (auto& l : lines_)
    if (l->pick(p, scratch, tol, snapped, code, index, tool)) return true;
  return false;
}

// A turn or scale in t leaves angle_ and height_ as they were.
void GX_Tolerance::translate(const Zy_Tran& t, int16_t) { pos_ *= t; }

bool GX_Tolerance::copy_to(GX_Object*& target) {
  GX_Tolerance* c;
  if (!target) {
    c = new GX_Tolerance(pos_, text_.c_str());
    target = c;
  } else {
    c = dynamic_cast<GX_Tolerance*>(target);
    if (!c) return false;
    c->pos_ = pos_;
    c->text_ = text_;
  }
  c->angle_ = angle_;
  c->height_ = height_;
  return GX_Drawable::copy_to(target);
}

GX_Result GX_Tolerance::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('?')));
  GX_TRY(const_cast<GX_Tolerance*>(this)->save_xdata(io));
  GX_TRY(io.write_position(pos_));
  GX_TRY(io.write_double(height_));
  return GX_String(text_.c_str()).serialize(io);
}

// The fields are read in the order serialize writes them after the '?'. Position, height and text
// go through locals, so a failed read leaves those members unchanged.
GX_Result GX_Tolerance::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  Zy_Pt pos;
  double height = 0.0;
  GX_String text;
  GX_TRY(gx_entity_io::read_position(io, pos));
  GX_TRY(gx_entity_io::read_finite(io, height));
  GX_TRY(text.materialize(io));
  GX_TRY(general().materialize(op, io));
  pos_ = pos;
  height_ = height;
  text_ = text.to_cp936();
  return gx_result::ok;
}

GX_Result GX_Tolerance::process(GX_File_IO& io) { return gx_entity_io::process(*this, io); }
