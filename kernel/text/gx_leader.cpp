/*
 * Keeps a leader's values and turns them into display nodes, and also picks, copies, saves and
 * loads them. build_draw makes the node list from the vertices, flags and private style, and notes
 * in parts_ which nodes it made; part finds a node again from those bits. A changed flag, number
 * or base point therefore shows only after another build. A straight leader's line node looks
 * straight into the storage of set_, so own_line_points has to run before that storage is replaced
 * or handed out for writing.
 */
#include "kernel/text/gx_leader.h"

#include <cmath>
#include <string>
#include <utility>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/text/gx_annotation_index.h"
#include "kernel/text/gx_dim_geometry.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_text_layout.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_spline.h"

int32_t g_leader_index = 0;

namespace {

// serialize writes this same byte after the attribute records, so the two have to change together.
GX_Krx_Registration reg_leader('>', &gx_krx_make<GX_Leader>);

// Takes corners in either winding and counts the edges as inside. For corners (0,0), (4,0), (0,3)
// and p at (1,1) the sides are 4, 5 and 3, all of one sign, so p is inside.
bool in_triangle(const Zy_Pt& p, const Zy_Pt* c) {
  auto side = [](const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& q) {
    return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
  };
  const double s0 = side(c[0], c[1], p), s1 = side(c[1], c[2], p), s2 = side(c[2], c[0], p);
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// A node's box for the leader's extents: a point-set node's worked out from its points and
// not kept, so that a leader's nodes hold no boxes; others' built and kept as usual.
bool leader_node_box(GX_Draw_Node& n, Zy_Rect& box) {
  if (auto* s = dynamic_cast<GX_Draw_Pt_Set_Node*>(&n)) return s->Zy_Pt_Set::build_rect(box);
  return GX_Draw_Nodes::kept_box(n, box);
}

}  // namespace

GX_Leader::GX_Leader() {
  GX_Undo_Pause pause;
  style_ = std::make_shared<GX_Dim_Style>();
}

GX_Leader::GX_Leader(int count, const Zy_Pt* pts) : GX_Leader() {
  if (count > 0 && pts) set_.init(pts, count);
}

// A null style is replaced by a default one, because the other methods dereference style_ without
// a check.
GX_Leader::GX_Leader(int count, const Zy_Pt* pts, std::shared_ptr<GX_Dim_Style> style)
    : style_(std::move(style)) {
  if (!style_) {
    GX_Undo_Pause pause;
    style_ = std::make_shared<GX_Dim_Style>();
  }
  if (count > 0 && pts) set_.init(pts, count);
}

// Copies on write: while someone else holds the style, this leader moves to a copy first. A
// reference taken earlier from the const accessor may then still show the shared style.
GX_Dim_Style& GX_Leader::dim_style() {
  if (style_.use_count() > 1) {
    GX_Undo_Pause pause;
    style_ = std::make_shared<GX_Dim_Style>(*style_);
  }
  return *style_;
}

GX_Leader::~GX_Leader() = default;

Zy_Pt_Set& GX_Leader::set() {
  own_line_points();
  return set_;
}

// Nodes lie in the list in ascending bit order, so the set bits below p tell how many to skip.
// With parts_ = 12 (line and arrow), asking for part_arrow leaves 12 & 7 = 4, one bit, hence the
// second node.
GX_Draw_Node* GX_Leader::part(Part p) const {
  if (!(parts_ & p)) return nullptr;
  auto* nodes = dynamic_cast<GX_Draw_Nodes*>(draw_node());
  if (!nodes) return nullptr;
  GX_Draw_Node* n = nodes->node_list().head();
  for (unsigned before = parts_ & (p - 1u); n && before; before &= before - 1u) n = n->next();
  return n;
}

// Must run while the old vertices still exist, since init reads them through the view.
void GX_Leader::own_line_points() {
  auto* line = dynamic_cast<GX_Draw_Lines_Set*>(part(part_line));
  if (line && line->is_view()) line->init(line->points(), line->count());
}

GX_Drawable* GX_Leader::annotation() const {
  if (annotation_id_ < 0) return nullptr;
  GX_Drawing* d = drawing() ? drawing() : gx_context::drawing();
  return d ? d->find_obj(static_cast<unsigned long>(annotation_id_)) : nullptr;
}

// The order in which nodes are added must follow the Part bits, or part returns the wrong node.
// Old nodes and bits go first, so an early return leaves nothing on display.
void GX_Leader::build_draw() {
  GX_Undo_Pause pause;
  parts_ = 0;
  draw_node(nullptr);
  const int count = set_.count();
  if (!show_number_ && count < 2) return;
  const GX_Dim_Style& s = *style_;
  const double asz = s.real_val(gx_dim::DIMASZ), scale = s.real_val(gx_dim::DIMSCALE);
  const COLORREF text_c = COLORREF(s.color(gx_dim::DIMCLRT));
  const COLORREF line_c = COLORREF(s.color(gx_dim::DIMCLRD));
  auto nodes = std::make_unique<GX_Draw_Nodes>();
  nodes->owner(this);
  // This points into set_ itself, so a write through v changes the leader's own vertices.
  Zy_Pt* v = set_.points();
  bool lines = count >= 2;
  if (show_number_) {
    GX_Text_Style ts = s.text_style();
    ts.ali_flag(512);
    const double h = s.real_val(gx_dim::DIMTXT) * scale;
    ts.height(h);
    const std::string digits = std::to_string(number_);
    auto text = std::make_unique<GX_Draw_Lines_Sets>(text_c, this);
    Zy_Rect r;
    // Laying out with a copy keeps base_pt_ where it is if the pen is moved.
    Zy_Pt pen = base_pt_;
    if (text_2_ptsets(digits.c_str(), &pen, &ts, text.get(), &r, nullptr, nullptr)) {
      // TrueType digits are outlines: painted filled.
      if (ts.font_lib() && ts.font_lib()->is_ttf_font()) text->closed(true);
      nodes->node_list().add(text.release());
      // The margin is a quarter of the text height: digits from (0,0) to (3,2) with h = 2 get a
      // box from (-0.5,-0.5) to (3.5,2.5).
      const double k = h / 4.0;
      const Zy_Pt box[5] = {Zy_Pt(r.lt().x - k, r.lt().y + k), Zy_Pt(r.rb().x + k, r.lt().y + k),
                            Zy_Pt(r.rb().x + k, r.rb().y - k), Zy_Pt(r.lt().x - k, r.rb().y - k),
                            Zy_Pt(r.lt().x - k, r.lt().y + k)};
      nodes->node_list().add(new GX_Draw_Lines_Set(box, 5, line_c, this));
      parts_ |= part_number | part_box;
      const double x0 = box[0].x, x1 = box[1].x, y0 = box[2].y, y1 = box[0].y;
      // With no vertices, or vertex 0 inside the box or on its edge, neither line nor arrow is
      // drawn.
      if (count == 0 || (v[0].x >= x0 && v[0].x <= x1 && v[0].y >= y0 && v[0].y <= y1)) {
        lines = false;
      } else if (count >= 2) {
        // Left and right win over top and bottom. With a box from (-0.5,-0.5) to (3.5,2.5), vertex
        // 0 at (10,9) attaches at (3.5,1), though it also lies above.
        Zy_Pt attach;
        if (v[0].x < x0)
          attach = Zy_Pt(x0, (y0 + y1) / 2);
        else if (v[0].x > x1)
          attach = Zy_Pt(x1, (y0 + y1) / 2);
        else if (v[0].y > y1)
          attach = Zy_Pt((x0 + x1) / 2, y1);
        else
          attach = Zy_Pt((x0 + x1) / 2, y0);
        // The move is permanent: later builds, copies and saves see the new vertex 1.
        v[1] = attach;
      }
    }
  }
  if (lines) {
    // The arrow's direction runs from vertex 0 to m. A curve replaces m with its second output
    // point, so the head follows the curve's start; if the curve fails, vertex 1 remains the aim.
    Zy_Pt m = v[1];
    GX_Draw_Lines_Set* line = nullptr;
    if (is_line_) {
      // The line shows the vertices where they lie (set() hands it a copy before a change).
      line = new GX_Draw_Lines_Set();
      line->view(v, count);
      line->drawable(this);
      line->color(line_c);
    } else {
      Generate_Spline spline(3, count, 1e-5, Zy_Vec(), Zy_Vec(), 0, 1.3);
      if (Zy_Pt* in = spline.input_points())
        for (int i = 0; i < count; ++i) in[i] = v[i];
      if (spline.generate() && spline.output_count() >= 1) {
        line = new GX_Draw_Lines_Set(spline.output_points(), spline.output_count(), line_c, this);
        if (spline.output_count() >= 2) m = spline.output_points()[1];
      }
      // Freed only after the node and m have taken their points from it.
      zy_base_free_array(spline.output_points());
    }
    if (line) {
      nodes->node_list().add(line);
      parts_ |= part_line;
    }
    Zy_Pt c[3];
    // Coinciding first points give no direction, so no arrow.
    if (arrow_head_ && gx_dim_geom::arrow_corners(v[0], m - v[0], scale * asz, scale * asz / 3.0, c)) {
      std::swap(c[1], c[2]);
      nodes->node_list().add(new GX_Draw_Solid(c, 3, line_c, this));
      parts_ |= part_arrow;
    }
  }
  for (GX_Draw_Node* n = nodes->node_list().head(); n; n = n->next()) n->build_color();
  Zy_Rect box;
  // When the boxes give no result, rect() keeps its earlier value.
  if (nodes->join_boxes(box, leader_node_box)) rect() = box;
  draw_node(std::move(nodes));
}

void GX_Leader::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  gx_draw_annotation_nodes(draw_node(), dc, qdc, view);
}

// Tests go from arrow to vertices to segments or curve, and the first hit within tol wins, not the
// nearest. index is written only together with code 2060.
bool GX_Leader::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int& index,
                     GX_Mouse_Tool*) {
  const int count = set_.count();
  const Zy_Pt* v = set_.points();
  if (auto* a = dynamic_cast<GX_Draw_Solid*>(part(part_arrow)))
    if (a->count() == 3 && in_triangle(p, a->points())) {
      snapped = v[0];
      code = 1022;
      return true;
    }
  for (int i = 0; i < count; ++i)
    if ((p - v[i]).len() < tol) {
      snapped = v[i];
      code = is_line_ ? 1022 : i == 0 ? 1013 : i == count - 1 ? 1014 : 1022;
      return true;
    }
  if (is_line_) {
    for (int i = 0; i + 1 < count; ++i) {
      const Zy_Pt f = nearest_on_segment(p, v[i], v[i + 1]);
      if ((p - f).len() < tol) {
        snapped = f;
        code = 2060;
        index = i;
        return true;
      }
    }
    // Lets a straight leader also be hit on its other nodes, such as the number; code is not set
    // here.
    Zy_Pt out;
    if (draw_node() && draw_node()->pick(p, out, tol)) {
      snapped = out;
      return true;
    }
    return false;
  }
  // The curve itself, whether or not a number is shown.
  auto* curve = dynamic_cast<GX_Draw_Lines_Set*>(part(part_line));
  // A curve is tested against its drawn points, since the chords between vertices may lie well
  // away from it.
  if (!curve || curve->count() < 2) return false;
  const Zy_Pt* c = curve->points();
  for (int i = 0; i + 1 < curve->count(); ++i) {
    const Zy_Pt f = nearest_on_segment(p, c[i], c[i + 1]);
    if ((p - f).len() < tol) {
      snapped = f;
      code = 2055;
      return true;
    }
  }
  return false;
}

// Uses set_ directly, as copying the vertices for a line node that build_draw discards would be
// wasted.
void GX_Leader::translate(const Zy_Tran& t, int16_t) {
  for (int i = 0; i < set_.count(); ++i) set_.points()[i] *= t;
  base_pt_ *= t;
  build_draw();
}

// The style is copied by value through dim_style(), so leaders sharing the target's old style keep
// theirs. The annotation id is copied as it stands, so both leaders name the same annotation.
bool GX_Leader::copy_to(GX_Object*& target) {
  GX_Leader* l;
  if (!target) {
    l = new GX_Leader(set_.count(), set_.points());
    target = l;
  } else {
    l = dynamic_cast<GX_Leader*>(target);
    if (!l) return false;
    l->own_line_points();
    l->set_ = set_;
  }
  style_->copy_to(l->dim_style());
  l->is_line_ = is_line_;
  l->arrow_head_ = arrow_head_;
  l->annotation_id_ = annotation_id_;
  l->show_number_ = show_number_;
  l->number_ = number_;
  l->base_pt_ = base_pt_;
  return GX_Drawable::copy_to(target);
}

int32_t GX_Leader::get_int(int n, int sub) const {
  if (n == gx_prop::prop_dim_number) return number_;
  return GX_Drawable::get_int(n, sub);
}

// The order of writes is the file format, and materialize must read in the same order.
GX_Result GX_Leader::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('>')));
  GX_TRY(style_->serialize_ex(io));
  GX_TRY(io.write(uint8_t(is_line_ ? 1 : 0)));
  GX_TRY(io.write(uint8_t(arrow_head_ ? 1 : 0)));
  GX_TRY(io.write(uint8_t(show_number_ ? 1 : 0)));
  GX_TRY(io.write(number_));
  GX_TRY(io.write_position(base_pt_));
  GX_TRY(io.write(annotation_id_));
  GX_TRY(io.write(set_));
  return io.write_double(gx_annotation_indexes(io.drawing() ? io.drawing() : drawing()).leader);
}

// Values are read into locals and assigned only after every read and check has passed, so a
// failure past the attribute records leaves the leader's own fields as they were.
GX_Result GX_Leader::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(general().materialize(op, io));
  GX_Dim_Style style(*style_);
  GX_TRY(style.materialize(io));
  uint8_t flags[3];
  int32_t number = 0, annotation = -1;
  Zy_Pt base;
  Zy_Pt_Set set;
  for (uint8_t& f : flags) GX_TRY(io.read(f));
  GX_TRY(io.read(number));
  GX_TRY(gx_entity_io::read_position(io, base));
  GX_TRY(io.read(annotation));
  GX_TRY(io.read(set));
  for (int i = 0; i < set.count(); ++i) {
    const Zy_Pt& p = set.points()[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return gx_result::corrupt_data;
  }
  // The index travels as a double, so it is held to the 32-bit range before the cast, which would
  // be undefined outside it.
  double index = 0.0;
  const bool has_index = GX_Krx_Stream::version_of(io) >= 467;
  if (has_index) GX_TRY(gx_entity_io::read_finite(io, index));
  style.copy_to(dim_style());
  is_line_ = flags[0] != 0;
  arrow_head_ = flags[1] != 0;
  show_number_ = flags[2] != 0;
  number_ = number;
  base_pt_ = base;
  annotation_id_ = annotation;
  // Has to precede the assignment below, which may release the points the line node still views.
  own_line_points();
  set_ = set;
  // A file without the index leaves the drawing's as it was.
  if (has_index && io.drawing() && index > -2147483648.0 && index < 2147483648.0)
    gx_set_leader_index(*io.drawing(), static_cast<int32_t>(index));
  return gx_result::ok;
}

GX_Result GX_Leader::process(GX_File_IO& io) { return gx_entity_io::process(*this, io); }
