#include "kernel/display/gx_draw_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_band_pool.h"
#include "kernel/display/gx_dot_writer.h"
#include "kernel/display/gx_frame_bands.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_pen_cache.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_pen_rule.h"
#include "kernel/display/gx_view_undo_redo.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"
#include "zyimage/cx_image.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool usable(const Zy_Tran& t) {
  const double s = t.scaling();
  if (!std::isfinite(s) || s == 0.0) return false;
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(t.affine()[i])) return false;
  const Zy_Vec v = t.translation();
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Zy_Tran reflect_y() { return reflect_transf(Zy_Vec(0.0, 1.0, 0.0)); }

COLORREF effective_colour(const GX_Drawable& e) {
  return COLORREF(gx_pen_colour(e.general(), nullptr)) & 0xFFFFFF;
}

// How many members of a query's result are asked for ahead of their turn.
constexpr size_t kAhead = 16;
// The cache lines of an entity that a frame reads: its kind, display attributes, rectangle
// and screen size.
constexpr int kAheadLines = 5;

// Lines and curves: each a GX_Geom drawn from its display points.
bool line_or_curve(int id) {
  switch (id) {
    case gx_id::id_line:
    case gx_id::id_circle:
    case gx_id::id_arc:
    case gx_id::id_ellipse:
    case gx_id::id_ellipse_arc:
    case gx_id::id_bspline:
      return true;
    default:
      return false;
  }
}

// Lines and curves with no fill, and no draw node but their line type's, stroke through the
// surface's own pens or select their own: selecting the frame's pen and brush for each of them
// would cost two handle lookups an entity and change no pixel.
bool own_pens(const GX_Drawable& e, int id) {
  if (!line_or_curve(id) || e.fill()) return false;
  const GX_Draw_Node* node = e.draw_node();
  return !node || node->draw_node_id() == GX_Draw_Node::kLinesSets;
}

// At most this many cache lines of an entity's display points are asked for ahead.
constexpr int kAheadPointLines = 8;

// The drawable part of each object of a walk. A dynamic_cast across the libraries compares
// type names; its answer is kept per dynamic type for the rest of the walk.
class Drawable_Of {
 public:
  GX_Drawable* operator()(GX_Object* o) {
    const std::type_info* type = &typeid(*o);
    for (const Seen& s : seen_)
      if (s.type == type) return s.drawable ? static_cast<GX_Drawable*>(o) : nullptr;
    GX_Drawable* d = dynamic_cast<GX_Drawable*>(o);
    seen_.push_back(Seen{type, d != nullptr});
    return d;
  }

 private:
  struct Seen {
    const std::type_info* type;
    bool drawable;
  };
  std::vector<Seen> seen_;
};

bool same_tran(const Zy_Tran& a, const Zy_Tran& b) {
  for (int i = 0; i < 9; ++i)
    if (a.affine()[i] != b.affine()[i]) return false;
  const Zy_Vec& u = a.translation();
  const Zy_Vec& v = b.translation();
  return u.x == v.x && u.y == v.y && u.z == v.z && a.scaling() == b.scaling() &&
         a.flags() == b.flags();
}

std::mutex g_references;

bool on_ui_thread(std::thread::id owner) { return std::this_thread::get_id() == owner; }

}  // namespace

GX_Draw_Render::GX_Draw_Render()
    : history_(std::make_unique<GX_View_Undo_Redo>()),
      owner_thread_(std::this_thread::get_id()),
      poster_(std::make_unique<QObject>()) {
  history_->init(this);
  qdc_.detail_px(kDetailPx);
}

GX_Draw_Render::~GX_Draw_Render() {
  {
    // First, so that no hand-off request still posted can reach a renderer being torn down.
    std::lock_guard<std::mutex> lock(queue_mutex_);
    poster_.reset();
  }
  if (drawing_) drawing_->remove_observer(this);
}

void GX_Draw_Render::drawing(GX_Drawing* d) {
  if (d == drawing_) return;
  if (drawing_) drawing_->remove_observer(this);
  drawing_ = d;
  clear_shown();
  if (drawing_) drawing_->add_observer(this);
}

void GX_Draw_Render::object_removed(GX_Drawing&, GX_Object* object) {
  if (index_stale_) reindex_shown();
  const auto at = shown_at_.find(object);
  if (at != shown_at_.end()) {
    display_.set(at->second, nullptr);
    shown_at_.erase(at);
    ++holes_;
  }
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queued_.erase(std::remove(queued_.begin(), queued_.end(), object), queued_.end());
}

void GX_Draw_Render::drawing_destroyed(GX_Drawing& d) {
  if (&d != drawing_) return;
  drawing_ = nullptr;
  clear_shown();
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queued_.clear();
}

void GX_Draw_Render::init(GX_Operation* op, GX_Layout* layout) {
  operation_ = op;
  layout_ = layout;
  if (!op) return;
  qdc_.window(op->wnd());
  drawing(op->drawing());
  const int32_t* m = op->rect_dist();
  qdc_.set_rect_dist(m[0], m[1], m[2], m[3]);
  if (op->wnd()) {
    init_quick_dc(nullptr);
    compute_transf();
  }
}

void GX_Draw_Render::init_quick_dc(HDC) { qdc_.resize(); }

void GX_Draw_Render::resize() {
  qdc_.resize();
  qdc_.visible_rect().build_by_RECT(qdc_.client_rect(), screen_to_drawing());
}

bool GX_Draw_Render::update_flag() {
  const bool f = update_;
  update_ = false;
  return f;
}

void GX_Draw_Render::zoom_transf(const Zy_Tran& t) {
  if (usable(t)) zoom_ = t;
}

bool GX_Draw_Render::install(const Zy_Tran& d2s) {
  bool ok = usable(d2s);
  const Zy_Tran s2d = ok ? d2s.inverse(&ok) : Zy_Tran();
  if (!ok) return false;
  d2s_ = d2s;
  s2d_ = s2d;
  return true;
}

void GX_Draw_Render::compute_transf() {
  const RECT& c = qdc_.client_rect();
  const double w = double(c.right) - c.left;
  const double h = double(c.bottom) - c.top;
  if (w <= 1 || h <= 1 || std::fabs(paper_w_) < 0.001 || std::fabs(paper_h_) < 0.001) return;
  const double s = std::min(w / paper_w_, h / paper_h_);
  if (!std::isfinite(s) || s == 0.0) return;
  paper_w_ = w / s;
  paper_h_ = h / s;
  if (display_mode_ == 0) {
    const double ox = (w - paper_w_ * s) / 2;
    double oy = (h - paper_h_ * s) / 2;
    if (g_y_dir) oy += paper_h_ * s;
    Zy_Tran m = translate_transf(zoom_.translation()) * scale_transf(zoom_.scaling());
    if (g_y_dir) m = m * reflect_y();
    m = m * translate_transf(Zy_Vec(ox, oy, 0));
    install(pre_ * m);
    return;
  }
  Zy_Tran r;
  const bool plan = std::fabs(z_dir_.z - 1) <= resabs && std::fabs(x_dir_.x - 1) <= resabs &&
                    std::fabs(y_dir_.y - 1) <= resabs;
  if (!plan) {
    Zy_Vec axis(1, 0, 0);
    if (z_dir_.x != 0.0) {
      const double e = -z_dir_.y / z_dir_.x;
      const double f = -1.0 / std::sqrt(e * e + 1);
      axis = Zy_Vec(e * f, f, 0);
    }
    // Rounding can carry the half-chord just above 1; asin would then give NaN.
    const double chord = (Zy_Vec(0, 0, 1) - Zy_Vec(z_dir_)).len() / 2;
    double phi = 2 * std::asin(std::clamp(chord, -1.0, 1.0));
    Zy_Tran r1 = rotate_transf(phi, axis);
    if ((Zy_Vec(z_dir_) * r1 - Zy_Vec(0, 0, 1)).len() >= resabs) {
      phi = 2 * kPi - phi;
      r1 = rotate_transf(phi, axis);
    }
    const double alpha = (Zy_Vec(x_dir_) * r1).angle2D();
    r = r1 * rotate_transf(2 * kPi - alpha, Zy_Vec(0, 0, 1));
  }
  system_ = translate_transf(-Zy_Vec(view_target_)) * rotate_transf(twist_, z_dir_) * r;
  Zy_Tran v2s = scale_transf(s, s, s) *
                translate_transf(Zy_Vec(w / 2 - s * mode_center_.x, h / 2 - s * mode_center_.y, 0));
  if (g_y_dir) {
    const Zy_Tran u = translate_transf(Zy_Vec(-w / 2, -h / 2, 0));
    v2s = v2s * u * reflect_y() * u.inverse();
  }
  dcs_ = v2s;
  install(system_ * dcs_);
}

double GX_Draw_Render::limited_factor(double f) const {
  if (!std::isfinite(f) || f <= 0.0) return 0.0;
  const double now = std::fabs(zoom_.scaling());
  if (!(now > 0.0) || !std::isfinite(now)) return 0.0;
  const double want = std::clamp(now * f, kMinZoom, kMaxZoom);
  return want / now;
}

void GX_Draw_Render::multiply_zoom(const Zy_Tran& t) {
  const Zy_Tran z = zoom_ * t;
  if (usable(z)) zoom_ = z;
}

void GX_Draw_Render::set_zoom_transf(const Zy_Vec& v, double f) {
  const double k = limited_factor(f);
  if (k == 0.0) return;
  multiply_zoom(translate_transf(v) * scale_transf(k));
  compute_transf();
}

void GX_Draw_Render::zoom_window(const Zy_Pt& a, const Zy_Pt& b) {
  Zy_Pt p1 = a, p2 = b;
  if (p1.x == p2.x) {
    double d = 0.1 * (p1 - p2).len();
    if (d == 0.0) d = 1.0;
    p1.x -= d;
    p2.x += d;
  }
  if (p1.y == p2.y) {
    double d = 0.1 * (p1 - p2).len();
    if (d == 0.0) d = 1.0;
    p1.y += d;
    p2.y -= d;
  }
  if (display_mode_ == 1) {
    p1 *= system_;
    p2 *= system_;
    paper_h_ = std::fabs(p1.y - p2.y);
    paper_w_ = std::fabs(p1.x - p2.x);
    mode_center_ = Zy_Pt((p1.x + p2.x) / 2, (p1.y + p2.y) / 2, 0);
    compute_transf();
    return;
  }
  const double k = d2s_.scaling();
  const double ww = k * std::fabs(p1.x - p2.x);
  const double wh = k * std::fabs(p1.y - p2.y);
  if (ww == 0.0 || wh == 0.0 || !std::isfinite(ww) || !std::isfinite(wh)) return;
  const RECT& c = qdc_.client_rect();
  const int cw = c.right - c.left, ch = c.bottom - c.top;
  if (cw == 0 || ch == 0) return;
  const double f = std::min(cw / ww, ch / wh);
  set_zoom_transf(Zy_Vec(), f);
  const Zy_Pt mid((p1.x + p2.x) / 2, (p1.y + p2.y) / 2, (p1.z + p2.z) / 2);
  const Zy_Pt cpx = mid * d2s_;
  const Zy_Pt target(c.left + cw / 2, c.top + ch / 2, cpx.z);
  const Zy_Vec v = (target - cpx) * screen_to_drawing();
  set_zoom_transf(v, 1.0);
  compute_transf();
}

namespace {

// What one run of entities adds to the drawing's extent, in list order: the first entity
// that counts is taken whatever its rectangle, later ones not when a bare point at the origin.
struct Extent_Part {
  bool any = false;
  bool first_at_origin = false;
  bool rest = false;
  bool nan = false;
  Zy_Rect first, others;

  static bool counts(const GX_Drawable& e, const Zy_Rect& r) {
    // A frozen entity is not visible.
    if (!e.general().visibility()) return false;
    if (int(e.object_id()) == 45 && same_point(r.lt(), r.rb(), resabs)) return false;
    return !gx_id::unbounded(e.object_id());
  }
  static bool at_origin(const Zy_Rect& r) {
    const Zy_Pt origin;
    return same_point(r.lt(), origin, resabs) && same_point(r.rb(), origin, resabs);
  }
  // The walk of the list: entity after entity into one box.
  static void take(const GX_Drawable& e, bool& any, Zy_Rect& box) {
    // Read only: the writable form would send every member to the area index to be looked
    // at again before the next frame.
    const Zy_Rect& r = e.rect();
    if (!counts(e, r)) return;
    if (!any) {
      box = r;
      any = true;
    } else if (!at_origin(r)) {
      box.add_rect(r);
    }
  }
  void add(const GX_Drawable& e) {
    const Zy_Rect& r = e.rect();
    if (!counts(e, r)) return;
    // min and max give the list's answer in any grouping only for numbers.
    for (const Zy_Pt* p : {&r.lt(), &r.rb()})
      if (std::isnan(p->x) || std::isnan(p->y) || std::isnan(p->z)) nan = true;
    if (!any) {
      any = true;
      first = r;
      first_at_origin = at_origin(r);
    } else if (!at_origin(r)) {
      if (rest) others.add_rect(r);
      else others = r;
      rest = true;
    }
  }
};

// Zoom all's extent of the members of `index`, in parts on the band pool, `found` the scratch
// of the query; false where the list is to be walked instead.
bool extent_from_index(GX_Area_Index& index, GX_Object* tail,
                       std::vector<GX_Drawable*>& found, bool& any, Zy_Rect& box) {
  // Every drawable member, in list order; the walk of the list chases a pointer an entity.
  const double inf = std::numeric_limits<double>::infinity();
  index.query(-inf, -inf, inf, inf, found);
  if (found.size() != index.size()) return false;
  const size_t n = found.size();
  GX_Band_Pool& pool = GX_Band_Pool::shared();
  const size_t parts = std::clamp<size_t>(n / 16384, 1, size_t(4 * pool.threads()));
  std::vector<Extent_Part> got(parts);
  GX_Kernel_Context* context = gx_context::active();
  pool.run(int(parts), [&](int p) {
    gx_context::Scope scope(context);
    Extent_Part& part = got[size_t(p)];
    const size_t to = n * (size_t(p) + 1) / parts;
    for (size_t i = n * size_t(p) / parts; i < to; ++i) {
      if (i + kAhead < to) {
        const char* ahead = reinterpret_cast<const char*>(found[i + kAhead]);
        for (int line = 0; line < kAheadLines; ++line) __builtin_prefetch(ahead + 64 * line);
      }
      if (found[i] != tail) part.add(*found[i]);
    }
  });
  any = false;
  for (const Extent_Part& part : got) {
    if (part.nan) return false;
    if (!part.any) continue;
    if (!any) {
      box = part.first;
      any = true;
    } else if (!part.first_at_origin) {
      box.add_rect(part.first);
    }
    if (part.rest) box.add_rect(part.others);
  }
  return true;
}

}  // namespace

void GX_Draw_Render::zoom_all() {
  if (!drawing_) return;
  GX_Object_List& list = drawing_->get_active_object_list();
  const bool stop_before_last = operation_ && operation_->state() == -2;
  bool any = false;
  Zy_Rect box;
  // Where the frames ask the area index anyway; making one costs more than the walk saves.
  GX_System_Setting& set = operation_ ? operation_->system_setting() : gx_context::settings();
  const int16_t ref_mode = int16_t(set.get_short_val(gx_setting::short_reference_display));
  GX_Area_Index* index = use_index_ && display_mode_ == 0 && &list == &drawing_->object_list() &&
                                 (!drawing_->ref_tail() || (ref_mode != 1 && ref_mode != 2))
                             ? GX_Area_Index::of(list)
                             : nullptr;
  GX_Object* tail = stop_before_last ? list.get_tail() : nullptr;
  if (!index || !extent_from_index(*index, tail, candidates_, any, box)) {
    any = false;
    Drawable_Of drawable;
    for (GX_Object* o = list.get_head(); o; o = o->next()) {
      if (stop_before_last && o == list.get_tail()) break;
      if (GX_Drawable* e = drawable(o)) Extent_Part::take(*e, any, box);
    }
  }
  if (!any) return;
  drawing_->max_rect() = box;
  zoom_window(box.lt(), box.rb());
  qdc_.visible_rect().build_by_RECT(qdc_.client_rect(), screen_to_drawing());
  invalidate();
}

void GX_Draw_Render::scale_view(double f, int x, int y) {
  const double k = limited_factor(f);
  if (k == 0.0) return;
  const Zy_Pt px(x, y, 0);
  const Zy_Pt m1 = px * screen_to_drawing();
  multiply_zoom(scale_transf(k));
  compute_transf();
  const Zy_Pt m2 = px * screen_to_drawing();
  multiply_zoom(translate_transf(m2 - m1));
  compute_transf();
}

void GX_Draw_Render::scale_view(double f) {
  const RECT& c = qdc_.client_rect();
  scale_view(f, c.left + (c.right - c.left) / 2, c.top + (c.bottom - c.top) / 2);
}

void GX_Draw_Render::pan_view(const Zy_Pt& from, const Zy_Pt& to) {
  multiply_zoom(translate_transf(to - from));
  compute_transf();
}

void GX_Draw_Render::pan_view(const Zy_Vec& v) {
  multiply_zoom(translate_transf(v));
  compute_transf();
}

void GX_Draw_Render::invalidate() {
  update_ = true;
  HWND w = qdc_.window();
  if (!w) return;
  const RECT& c = qdc_.client_rect();
  const RECT r{c.left + qdc_.left_dist(), c.top + qdc_.top_dist(), c.right - qdc_.right_dist(),
               c.bottom - qdc_.bottom_dist()};
  InvalidateRect(w, &r, TRUE);
}

void GX_Draw_Render::redraw_list(Zy_Void_List& list) {
  if (!list.is_empty()) invalidate();
}

bool GX_Draw_Render::take_queued() {
  std::vector<GX_Drawable*> q;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    q.swap(queued_);
    post_pending_ = false;
  }
  for (GX_Drawable* e : q) show(e);
  return !q.empty();
}

bool GX_Draw_Render::show(GX_Drawable* e) {
  if (index_stale_) reindex_shown();
  if (!e || !shown_at_.emplace(e, display_.size()).second) return false;
  display_.add(e);
  by_address_.clear();
  return true;
}

void GX_Draw_Render::clear_shown() {
  display_.clear();
  // A large map is dropped rather than cleared: clearing walks every bucket.
  if (shown_at_.bucket_count() > 4096)
    std::unordered_map<const void*, int>().swap(shown_at_);
  else
    shown_at_.clear();
  by_address_.clear();
  holes_ = 0;
  index_stale_ = false;
}

void GX_Draw_Render::reindex_shown() {
  shown_at_.clear();
  int kept = 0;
  for (int i = 0; i < display_.size(); ++i) {
    void* e = display_.at(i);
    if (!e || !shown_at_.emplace(e, kept).second) continue;
    if (kept != i) display_.set(kept, e);
    ++kept;
  }
  while (display_.size() > kept) display_.remove_at(display_.size() - 1);
  holes_ = 0;
  index_stale_ = false;
  outside_change_ = false;
  by_address_.clear();
}

void GX_Draw_Render::redraw_object(GX_Drawable* e) {
  if (!e) return;
  if (!on_ui_thread(owner_thread_)) {
    // A worker (the picture loader) must not touch the display array or the window: the
    // owning thread takes the entity in and invalidates, at once when its event loop runs.
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queued_.push_back(e);
    if (post_pending_ || !poster_ || !QCoreApplication::instance()) return;
    post_pending_ = true;
    QMetaObject::invokeMethod(
        poster_.get(),
        [this] {
          if (take_queued()) invalidate();
        },
        Qt::QueuedConnection);
    return;
  }
  take_queued();
  show(e);
  invalidate();
}

void GX_Draw_Render::background_picture(std::unique_ptr<CxImage> picture, int16_t mode, int x,
                                        int y) {
  picture_ = std::move(picture);
  picture_mode_ = mode;
  picture_x_ = x;
  picture_y_ = y;
}

bool GX_Draw_Render::sub_pixel(int id, const Zy_Rect& r, int& x, int& y) const {
  // Points keep their marker, and kinds drawn beyond their rectangle are drawn whole;
  // everything else under a pixel each way is one dot.
  if (id == gx_id::id_point || GX_Area_Index::always_drawn(id)) return false;
  // Zy_Pt * d2s_ written out, in the same order of operations: a frame asks this of each
  // entity it finds.
  const double* m = d2s_.affine();
  const Zy_Vec t = d2s_.translation();
  const Zy_Pt& p = r.lt();
  const Zy_Pt& q = r.rb();
  const double ax = (p.x * m[0] + p.y * m[3] + p.z * m[6]) + t.x;
  const double ay = (p.x * m[1] + p.y * m[4] + p.z * m[7]) + t.y;
  const double bx = (q.x * m[0] + q.y * m[3] + q.z * m[6]) + t.x;
  const double by = (q.x * m[1] + q.y * m[4] + q.z * m[7]) + t.y;
  if (!(std::fabs(ax - bx) < 1.0 && std::fabs(ay - by) < 1.0)) return false;
  x = zy_saturate_pixel(std::floor((ax + bx) / 2 + 0.5));
  y = zy_saturate_pixel(std::floor((ay + by) / 2 + 0.5));
  return true;
}

bool GX_Draw_Render::overlaps(const Zy_Rect& r, const Zy_Rect& v) const {
  if (r.rb().x < v.lt().x || r.lt().x > v.rb().x) return false;
  return !(r.lt().y < v.rb().y || r.rb().y > v.lt().y);
}

void GX_Draw_Render::draw(HDC target) {
  if (!g_active_operation && operation_) gx_set_active_operation(operation_);
  HDC dc = qdc_.GetDC();
  if (!dc) return;
  take_queued();
  // The frame's references share one walk budget.
  GX_Walk_Total walks;
  GX_System_Setting& set = operation_ ? operation_->system_setting() : gx_context::settings();
  const auto start = std::chrono::steady_clock::now();
  clear_shown();
  paint_background(set);
  paint_entities(set, walks);
  if (drawing_ && !drawing_->selection().is_empty()) {
    Zy_Tran t = d2s_;
    draw_select_list(t, qdc_);
    draw_sel_rect(qdc_, t);
  }
  if (overlays_) draw_overlays(dc);
  qdc_.bitblt(target);
  lay_previews(target);
  g_draw_time = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
}

void GX_Draw_Render::paint_background(GX_System_Setting& set) {
  HDC dc = qdc_.GetDC();
  const bool limits = !same_point(lt(), rb(), resabs);
  const COLORREF bg = COLORREF(set.get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF;
  const COLORREF fill =
      limits ? COLORREF(set.get_long_val(gx_setting::long_outside_limits_colour)) & 0xFFFFFF : bg;
  const RECT client = qdc_.client_rect();
  if (picture_ && picture_mode_ >= 0 && picture_mode_ <= 2) {
    picture_->Draw(dc, client, nullptr, false);
  } else {
    qdc_.bg_color(bg);
    qdc_.SetColor(fill, false);
    qdc_.FillRect(client);
    if (picture_) picture_->Draw(dc, picture_x_, picture_y_, -1, -1, nullptr, false);
  }
  coor_.draw(dc, d2s_, *this);
  qdc_.visible_rect().build_by_RECT(client, screen_to_drawing());
  if (limits) {
    const Zy_Pt a = lt() * d2s_, b = rb() * d2s_;
    const RECT r{zy_saturate_pixel(std::min(a.x, b.x)), zy_saturate_pixel(std::min(a.y, b.y)),
                 zy_saturate_pixel(std::max(a.x, b.x)), zy_saturate_pixel(std::max(a.y, b.y))};
    qdc_.SetColor(bg, false);
    qdc_.FillRect(r);
  }
}

void GX_Draw_Render::paint_entity(Zy_Qdc& s, GX_Pen_Cache& pens, GX_Dot_Writer& dots,
                                  Zy_Tran& frame_t, GX_Drawable* e, int id,
                                  const Zy_Rect& r) const {
  const int32_t* size = e->scr_size();
  const bool fixed = size[0] > 0 && size[1] > 0;
  int x = 0, y = 0;
  if (!fixed && sub_pixel(id, r, x, y)) {
    COLORREF c = effective_colour(*e);
    if (c == s.bg_color()) c = ~c & 0xFFFFFF;
    dots.dot(x, y, c);
    return;
  }
  // A block reference lends its colour and width to the block's entities while it paints
  // them, and other references share those entities: the bands of a frame take turns.
  std::unique_lock<std::mutex> turn;
  if (id == gx_id::id_insert || id == gx_id::id_minsert) turn = std::unique_lock(g_references);
  s.SetColor(effective_colour(*e), true);
  if (fixed || !own_pens(*e, id)) {
    pens.pen(fixed, PS_SOLID, 0, COLORREF(e->general().color()) & 0xFFFFFF);
    pens.brush(s.cur_color());
  }
  if (fixed) {
    Zy_Tran t = d2s_;
    screen_size_tran(*e, t);
    e->draw(nullptr, s, t);
    return;
  }
  e->draw(nullptr, s, frame_t);
  // An entity may change the transform it is handed; the next one gets the frame's again.
  if (!same_tran(frame_t, d2s_)) frame_t = d2s_;
}

void GX_Draw_Render::paint_entities(GX_System_Setting& set, GX_Walk_Total& walks) {
  int qualified = 0;
  if (drawing_) {
    GX_Object_List& list = drawing_->object_list();
    const int16_t ref_mode = int16_t(set.get_short_val(gx_setting::short_reference_display));
    // The plan view without a reference cut-off asks the area index; the rest walk the list.
    GX_Area_Index* index = nullptr;
    if (use_index_ && display_mode_ == 0 &&
        (!drawing_->ref_tail() || (ref_mode != 1 && ref_mode != 2)))
      index = GX_Area_Index::of(list);
    if (index) {
      const Zy_Rect& v = qdc_.visible_rect();
      index->query(v.lt().x, v.lt().y, v.rb().x, v.rb().y, candidates_);
    }
    if (!index || !paint_in_bands(set, walks, qualified)) paint_on_one_core(set, index, qualified);
  } else {
    // The pass's pen scope with nothing to paint, as a frame of an empty view has always had.
    paint_on_one_core(set, nullptr, qualified);
  }
  qualified_ = qualified;
}

void GX_Draw_Render::paint_on_one_core(GX_System_Setting& set, GX_Area_Index* index,
                                       int& qualified) {
  HDC dc = qdc_.GetDC();
  // Thinning keeps about 8000 entities of what qualified last time, counted before any
  // thinning, so moving frames stay light and the first frame after moving is complete.
  const double step = qualified_ * 0.000125;
  // Each entity is painted as soon as it qualifies, while it is still in the cache; one
  // under a pixel is a single dot. The pens go back before the selection is drawn.
  GX_Pen_Cache pens(dc);
  GX_Dot_Writer dots(dc);
  // One transform handed to every entity, not a fresh copy each: reading a copy just
  // written waits behind the frame's pending pixel stores.
  Zy_Tran frame_t = d2s_;
  if (!drawing_) return;
  const Zy_Rect& v = qdc_.visible_rect();
  GX_Object_List& list = drawing_->object_list();
  const bool stop_before_last = operation_ && operation_->state() == -2;
  const int16_t ref_mode = int16_t(set.get_short_val(gx_setting::short_reference_display));
  const double cx0 = mode_center_.x - paper_w_ / 2, cx1 = mode_center_.x + paper_w_ / 2;
  const double cy0 = mode_center_.y - paper_h_ / 2, cy1 = mode_center_.y + paper_h_ / 2;
  double k = 0;
  const bool keep_invisible = set.get_bool_val(gx_setting::flag_keep_invisible) != 0;
  // The frame's entities are distinct: the display array takes them without a lookup.
  auto take = [&](GX_Drawable* e) {
    display_.add(e);
    index_stale_ = true;
  };
  auto consider = [&](GX_Drawable* e) {
    const int id = int(e->object_id());
    const bool visible = e->general().visibility();
    const Zy_Rect& r = std::as_const(*e).rect();
    if (e->is_selected() && id != 47) {
      e->screen_rect(RECT{-1, -1, -1, -1});
    } else if (!visible) {
      e->screen_rect(RECT{-1, -1, -1, -1});
      if (keep_invisible && overlaps(r, v)) take(e);
    } else {
      bool qualifies = false;
      if (display_mode_ == 0) {
        qualifies = overlaps(r, v) || GX_Area_Index::always_drawn(id);
      } else if (display_mode_ == 1) {
        const Zy_Pt c = r.center() * system_;
        qualifies = c.x >= cx0 && c.x <= cx1 && c.y >= cy0 && c.y <= cy1;
      }
      if (qualifies) ++qualified;
      if (qualifies && moving_) {
        k += 1;
        if (k >= step) k = std::trunc(k - step);
        else qualifies = false;
      }
      if (qualifies) {
        take(e);
        paint_entity(qdc_, pens, dots, frame_t, e, id, r);
      }
    }
  };
  if (index) {
    GX_Object* tail = list.get_tail();
    const size_t n = candidates_.size();
    for (size_t i = 0; i < n; ++i) {
      ask_ahead(i);
      GX_Drawable* e = candidates_[i];
      if (!stop_before_last || e != tail) consider(e);
    }
    return;
  }
  GX_Object* o = list.get_head();
  if (ref_mode == 2 && drawing_->ref_tail()) o = drawing_->ref_tail()->next();
  Drawable_Of drawable;
  for (; o; o = o->next()) {
    if (stop_before_last && o == list.get_tail()) break;
    if (GX_Drawable* e = drawable(o)) consider(e);
    if (ref_mode == 1 && o == drawing_->ref_tail()) break;
  }
}

bool gx_same_tran(const Zy_Tran& a, const Zy_Tran& b) { return same_tran(a, b); }

void GX_Draw_Render::ask_ahead(size_t i) const { gx_ask_ahead(candidates_, i); }

void gx_ask_ahead(const std::vector<GX_Drawable*>& list, size_t i) {
  const size_t n = list.size();
  gx_ask_ahead(i + kAhead < n ? list[i + kAhead] : nullptr,
               i + kAhead / 2 < n ? list[i + kAhead / 2] : nullptr);
}

void gx_ask_ahead(const GX_Drawable* far, const GX_Drawable* near) {
  // The members found lie scattered in memory: ask for those a few steps ahead early.
  if (far) {
    const char* ahead = reinterpret_cast<const char*>(far);
    for (int line = 0; line < kAheadLines; ++line) __builtin_prefetch(ahead + 64 * line);
  }
  // Halfway there the entity itself has arrived: ask for what it points to.
  if (near) {
    __builtin_prefetch(&near->screen_rect());
    if (const GX_Draw_Node* node = near->draw_node()) __builtin_prefetch(node);
    // The display points lie apart from the entity: their first read is otherwise a
    // wait on memory for nearly every entity of a whole frame.
    int bytes = 0;
    if (const Zy_Pt* pts = near->display_points(bytes)) {
      const char* at = reinterpret_cast<const char*>(pts);
      const int lines = std::min(kAheadPointLines, (bytes + 63) / 64);
      for (int line = 0; line < lines; ++line) __builtin_prefetch(at + 64 * line);
    }
  }
}

void GX_Draw_Render::draw_overlays(HDC dc) {
  if (operation_)
    if (GX_Mouse_Tool* tool = operation_->get_active_tool()) tool->rubber().draw_no_xor(dc);
  if (after_draw_) after_draw_(dc, after_draw_value_);
}

// ---------------------------------------------------------------------------------------

void GX_Draw_Render_List::add(GX_Draw_Render* r) {
  if (!r) return;
  r->next(nullptr);
  r->prev(tail_);
  if (tail_) tail_->next(r); else head_ = r;
  tail_ = r;
  cur_ = r;
}

void GX_Draw_Render_List::add_one_render_to_tail() {
  GX_Draw_Render* keep = cur_;
  add(new GX_Draw_Render);
  if (keep) cur_ = keep;
}

void GX_Draw_Render_List::set_cur(GX_Layout* layout) {
  if (!layout) {
    cur_ = head_;
    return;
  }
  for (GX_Draw_Render* r = head_; r; r = r->next())
    if (r->layout() == layout) {
      cur_ = r;
      return;
    }
}

void GX_Draw_Render_List::kill_all() {
  GX_Draw_Render* r = head_;
  head_ = tail_ = cur_ = nullptr;
  while (r) {
    GX_Draw_Render* next = r->next();
    delete r;
    r = next;
  }
}

void GX_Draw_Render::shown_near(const Zy_Rect& box, std::vector<GX_Drawable*>& out) {
  out.clear();
  if (outside_change_) reindex_shown();
  GX_Area_Index* index =
      drawing_ && use_index_ && display_.size() > 256 ? GX_Area_Index::of(drawing_->object_list())
                                                      : nullptr;
  if (!index) {
    for (int i = 0; i < display_.size(); ++i)
      if (auto* e = static_cast<GX_Drawable*>(display_.at(i))) out.push_back(e);
    return;
  }
  GX_Object_List& model = drawing_->object_list();
  std::vector<std::pair<int, GX_Drawable*>> found;
  if (by_address_.empty()) {
    foreign_.clear();
    by_address_.reserve(size_t(display_.size()));
    for (int i = 0; i < display_.size(); ++i)
      if (void* e = display_.at(i)) {
        by_address_.emplace_back(e, i);
        // Outside the model list, or hit by a screen-size box rather than the rectangle.
        auto* d = static_cast<GX_Drawable*>(e);
        const int32_t* size = d->scr_size();
        if (d->owner_list() != &model || size[0] != 0 || size[1] != 0) foreign_.push_back(i);
      }
    std::sort(by_address_.begin(), by_address_.end());
  }
  for (const int i : foreign_)
    if (auto* e = static_cast<GX_Drawable*>(display_.at(i))) found.emplace_back(i, e);
  std::vector<GX_Drawable*> near;
  index->query(box.lt().x, box.lt().y, box.rb().x, box.rb().y, near);
  for (GX_Drawable* e : near) {
    const void* key = e;
    auto at = std::lower_bound(by_address_.begin(), by_address_.end(),
                               std::pair<const void*, int>(key, -1));
    for (; at != by_address_.end() && at->first == key; ++at)
      if (display_.at(at->second) == key) {
        found.emplace_back(at->second, e);
        break;
      }
  }
  std::sort(found.begin(), found.end());
  for (const auto& f : found) out.push_back(f.second);
}
