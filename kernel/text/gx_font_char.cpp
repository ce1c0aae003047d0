/*
 * Collects a glyph's strokes as lists of heap points, flattens them into one point set and lays
 * that set out along a moving pen. Strokes come in through new_pos_list and add_pos;
 * conver_list_to_set must run after them, because drawing and export read only the flattened set.
 * Both output paths leave the pen at the glyph's transformed end point, ready for the next
 * character.
 */
#include "kernel/text/gx_font_char.h"

#include <cstdlib>
#include <vector>

#include "zybase/zy_tran.h"

GX_Font_Char::GX_Font_Char(uint16_t code) : index_(code) {}

GX_Font_Char::GX_Font_Char(const GX_Font_Char& other)
    : GX_Attribute(other), index_(other.index_), sets_(other.sets_), end_(other.end_) {
  copy_strokes(other);
}

GX_Font_Char& GX_Font_Char::operator=(const GX_Font_Char& other) {
  if (this == &other) return *this;
  index_ = other.index_;
  sets_ = other.sets_;
  end_ = other.end_;
  free_strokes();
  copy_strokes(other);
  return *this;
}

GX_Font_Char::~GX_Font_Char() { free_strokes(); }

// The lists hold untyped pointers, so points and inner lists are deleted by hand before the outer
// list is emptied.
void GX_Font_Char::free_strokes() {
  for (Zy_Void_Node* s = strokes_.head(); s; s = s->next()) {
    auto* pts = static_cast<Zy_Void_List*>(s->data());
    for (Zy_Void_Node* p = pts->head(); p; p = p->next()) delete static_cast<Zy_Pt*>(p->data());
    delete pts;
  }
  strokes_.emptyYourself();
}

void GX_Font_Char::copy_strokes(const GX_Font_Char& other) {
  for (Zy_Void_Node* s = other.strokes_.head(); s; s = s->next()) {
    auto* copy = new Zy_Void_List();
    for (Zy_Void_Node* p = static_cast<Zy_Void_List*>(s->data())->head(); p; p = p->next())
      copy->add(new Zy_Pt(*static_cast<Zy_Pt*>(p->data())));
    strokes_.add(copy);
  }
}

void GX_Font_Char::new_pos_list() { strokes_.add(new Zy_Void_List()); }

void GX_Font_Char::add_pos(double x, double y) {
  // A point before the first new_pos_list has no stroke to join and is dropped.
  if (!strokes_.tail()) return;
  static_cast<Zy_Void_List*>(strokes_.tail()->data())->add(new Zy_Pt(x, y, 0));
}

void GX_Font_Char::conver_list_to_set() {
  Zy_Void_Node* s = strokes_.head();
  while (s) {
    // Taken first, since remove_node may take s out of the list.
    Zy_Void_Node* next = s->next();
    auto* pts = static_cast<Zy_Void_List*>(s->data());
    // A stroke needs two points to make a line.
    if (pts->count() < 2) {
      for (Zy_Void_Node* p = pts->head(); p; p = p->next()) delete static_cast<Zy_Pt*>(p->data());
      delete pts;
      strokes_.remove_node(s);
    }
    s = next;
  }
  if (strokes_.is_empty()) return;
  std::vector<int> counts;
  std::vector<Zy_Pt> points;
  for (Zy_Void_Node* n = strokes_.head(); n; n = n->next()) {
    auto* pts = static_cast<Zy_Void_List*>(n->data());
    counts.push_back(pts->count());
    for (Zy_Void_Node* p = pts->head(); p; p = p->next())
      points.push_back(*static_cast<Zy_Pt*>(p->data()));
  }
  // Strokes of 3 and 2 points give counts {3, 2} and five points in a row.
  sets_.init(int(counts.size()), counts.data(), points.data());
}

void GX_Font_Char::char_2_pts_sets(Zy_Void_List& out, const Zy_Tran& tran, Zy_Pt& pos) const {
  Zy_Vec v = pos - Zy_Pt(0, 0, 0);
  if (sets_.set_count() > 0) {
    auto* copy = new Zy_Pt_Sets(sets_);
    Zy_Pt* p = copy->points();
    for (int i = 0; i < copy->total_count(); ++i) p[i] = p[i] * tran + v;
    out.add(copy);
  }
  // Runs without strokes too, so a blank still advances the pen.
  pos = end_ * tran + v;
}

void GX_Font_Char::draw(HDC hdc, const Zy_Tran& view, double scale, double angle,
                        Zy_Pt& pos) const {
  // Scale, turn, then move to the pen: at scale 2, angle 0, pen (10,0), an end of (3,0) leaves the
  // pen at (16,0).
  Zy_Tran m = scale_transf(scale, scale, 1.0) * rotate_transf(angle) *
              translate_transf(pos - Zy_Pt(0, 0, 0));
  sets_.draw(hdc, m * view, 0xFF0000);
  pos = end_ * m;
}

GX_Sub_Shp::GX_Sub_Shp(const char* name) : name_(name ? name : "") {
  // A name not starting with a number gives 0.
  number_ = int16_t(std::atoi(name_.c_str()));
}
