#pragma once

// GX_Draw_Render: one view of a drawing in a window. It keeps the transforms from drawing
// units to the client pixels (zoom and pan state, paper size, 3-D view set-up), the quick
// surface the view is painted on, the display array of the entities painted by the last
// frame, the view history and an optional background picture. Its own rectangle (the base)
// holds the view limits in drawing units; empty unless a host sets it.
//
// Ownership: owns its quick surface, view history and background picture; borrows its
// operation, drawing, layout and the entities of the display array. It watches its drawing so
// that entities removed from it leave the display array. Copying is withheld.
//
// Threads: the renderer belongs to the thread that made it. redraw_object from another
// thread (the picture loader) queues the entity and, when a Qt application exists, posts a
// request to the owning thread's event loop that takes the queue in and invalidates the
// window; without one the next frame or redraw on the owning thread takes it in.

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_coor_lines.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

class CxImage;
class GX_Area_Index;
class GX_Dot_Writer;
class GX_Drawable;
class GX_Pen_Cache;
class GX_System_Setting;
class GX_Walk_Total;
class QObject;
class GX_Layout;
class GX_Operation;
class GX_View_Undo_Redo;

class ZYKERN_API GX_Draw_Render : public Zy_Rect, private GX_Drawing_Observer {
 public:
  // Bounds of the zoom scale factor: beyond them the view transform loses all precision.
  static constexpr double kMinZoom = 1e-9;
  static constexpr double kMaxZoom = 1e9;
  using After_Draw = void (*)(HDC, intptr_t);

  GX_Draw_Render();
  ~GX_Draw_Render() override;
  GX_Draw_Render(const GX_Draw_Render&) = delete;
  GX_Draw_Render& operator=(const GX_Draw_Render&) = delete;

  // Binds to the operation: its window, drawing and margins; computes the transforms and
  // sizes the surface when there is a window.
  void init(GX_Operation* op, GX_Layout* layout);
  void init_quick_dc(HDC);
  // Resizes the surface and refreshes its visible rectangle (transforms unchanged).
  void resize();

  Zy_Rect& enable_rect() { return *this; }
  GX_Operation* operation() const { return operation_; }
  bool update_flag();
  // The entities the last frame painted (and those drawn or queued since), each once, in
  // the order painted. A caller may change the array; the renderer takes it as it finds it
  // (dropping repeats) when it next adds or removes an entity.
  Zy_Void_Array& display_array() {
    if (holes_) reindex_shown();
    index_stale_ = true;
    outside_change_ = true;
    by_address_.clear();
    return display_;
  }
  // The same array for reading only (the snapping pass); removed entities leave null slots.
  const Zy_Void_Array& shown_entities() {
    if (outside_change_) reindex_shown();
    return display_;
  }
  // The shown entities whose rectangle may meet `box` (and any not in the model list), in
  // the display array's order: the area index narrows the search when the array is large.
  void shown_near(const Zy_Rect& box, std::vector<GX_Drawable*>& out);
  bool printing() const { return printing_; }
  void printing(bool p) { printing_ = p; }
  const Zy_Tran& drawing_to_screen() const { return d2s_; }
  const Zy_Tran& screen_to_drawing() const { return s2d_; }
  const Zy_Tran& zoom_transf() const { return zoom_; }
  void zoom_transf(const Zy_Tran& t);
  const Zy_Tran& zoom3d_transf() const { return pre_; }
  void zoom3d_transf(const Zy_Tran& t) { pre_ = t; }
  const Zy_Tran& system_tran() const { return system_; }
  const Zy_Tran& Dcs_to_screen() const { return dcs_; }
  bool zoom3d_flag() const { return zoom3d_flag_; }
  void zoom3d_flag(bool f) { zoom3d_flag_ = f; }
  double paper_width() const { return paper_w_; }
  void paper_width(double w) { paper_w_ = w; }
  double paper_height() const { return paper_h_; }
  void paper_height(double h) { paper_h_ = h; }
  Zy_Void_List& mark_list() { return marks_; }
  GX_Drawing* drawing() const { return drawing_; }
  void drawing(GX_Drawing* d);
  GX_Layout* layout() const { return layout_; }
  void layout(GX_Layout* l) { layout_ = l; }
  Zy_Qdc& quick_dc() { return qdc_; }
  HDC get_quick_dc() const { return qdc_.GetDC(); }
  void get_dc_rect(RECT& r) const { qdc_.get_dc_rect(r); }
  GX_Draw_Render* next() const { return next_; }
  void next(GX_Draw_Render* r) { next_ = r; }
  GX_Draw_Render* prev() const { return prev_; }
  void prev(GX_Draw_Render* r) { prev_ = r; }
  GX_View_Undo_Redo* view_undo_redo() const { return history_.get(); }
  const Zy_Pt& mode_center() const { return mode_center_; }
  void mode_center(const Zy_Pt& p) { mode_center_ = p; }
  const Zy_Pt& view_target() const { return view_target_; }
  void view_target(const Zy_Pt& p) { view_target_ = p; }
  double twist_angle() const { return twist_; }
  void twist_angle(double a) { twist_ = a; }
  const Zy_Uvec& z_direction() const { return z_dir_; }
  void z_direction(const Zy_Uvec& v) { z_dir_ = v; }
  const Zy_Uvec& y_direction() const { return y_dir_; }
  void y_direction(const Zy_Uvec& v) { y_dir_ = v; }
  const Zy_Uvec& x_direction() const { return x_dir_; }
  void x_direction(const Zy_Uvec& v) { x_dir_ = v; }
  int display_mode() const { return display_mode_; }
  void display_mode(int m) { display_mode_ = m; }
  bool be_moving() const { return moving_; }
  void be_moving(bool m) { moving_ = m; }

  // Host-facing settings of the background picture (ownership taken; null removes it), its
  // mode (0 to 2 stretched over the client area, else natural size at the position) and the
  // after-draw hook.
  void background_picture(std::unique_ptr<CxImage> picture, int16_t mode, int x, int y);
  CxImage* background_picture() const { return picture_.get(); }
  void after_draw(After_Draw fn, intptr_t value) {
    after_draw_ = fn;
    after_draw_value_ = value;
  }
  // What draw() lays over each frame in this renderer's pixels: the active tool's preview
  // (without XOR mode) and the after-draw hook. A renderer that draws only a part of another
  // renderer's view is told to leave them out (they belong to the whole view).
  void draw_overlays(HDC dc);
  void draws_overlays(bool on) { overlays_ = on; }

  // View control. Degenerate input (a client of a pixel or less, a paper side under 0.001,
  // a zero-size window, a non-finite or non-positive factor) leaves the view unchanged; the
  // zoom scale stays within [kMinZoom, kMaxZoom]; a transform that cannot be inverted is
  // never installed.
  void compute_transf();
  void set_zoom_transf(const Zy_Vec& v, double f);
  void zoom_window(const Zy_Pt& p1, const Zy_Pt& p2);
  void zoom_all();
  void scale_view(double f, int x, int y);
  void scale_view(double f);
  void pan_view(const Zy_Pt& from, const Zy_Pt& to);
  void pan_view(const Zy_Vec& v);

  void invalidate();
  void redraw_all() { invalidate(); }
  void redraw_rect(RECT&) { invalidate(); }
  void redraw_list(Zy_Void_List& list);
  void redraw_object(GX_Drawable* e);
  bool build_limit() { return false; }

  // Paints a frame on the quick surface and copies it to target: background, axes and grid,
  // limits, the entities in view (collected into the display array, each once), the
  // selection with its grips, the active tool's preview, the after-draw hook; then the shown
  // previews are laid over the window. With no active operation the renderer's own becomes
  // active.
  void draw(HDC target);
  // A plainer full frame: background, the entities in view, the selection.
  void draw_all(HDC target);
  // The selection pass: selected entities in the selection colour (dashed up to 3000).
  void draw_select_list(Zy_Tran& t, Zy_Qdc& s);
  // Grips of the selection rectangle, as settings flag[9], [34] to [37] ask.
  void draw_sel_rect(Zy_Qdc& s, Zy_Tran& t);
  // Highlights the block references among the frame's entities.
  void draw_other(HDC dc, Zy_Qdc& s, const Zy_Tran& t);
  // Draws one entity at once on the view (and adds it to the display array once).
  void draw_object(GX_Drawable* e);
  // Draws one entity fitted into w x h pixels; nothing for point-like bounds.
  void draw_object(HDC dc, GX_Drawable* e, int w, int h);
  GX_Coor_Lines& coor_lines() { return coor_; }
  // The number of entities that qualified for the last frame before thinning.
  int qualified_count() const { return qualified_; }
  // Whether windowed draws ask the drawing's area index (on by default; tests and benches
  // compare against the plain walk).
  void use_index(bool on) { use_index_ = on; }
  // Whether the view's frames draw small entities in a simpler form (on by default; the
  // tests compare against the full form).
  void use_detail_levels(bool on) { qdc_.detail_px(on ? kDetailPx : 0.0); }
  // Texts under this many pixels high are drawn as their box.
  static constexpr double kDetailPx = 3.0;
  // How many bands of rows the view's frames are painted in at once, each on its own thread
  // of the band pool over its rows of the one frame: 0 (the default) as many as suit the
  // machine and the frame, 1 every frame on the drawing thread alone. The picture is the same
  // either way.
  void frame_bands(int n) { frame_bands_ = n < 0 ? 0 : n; }
  int frame_bands() const { return frame_bands_; }

  // Renders the entities of a drawing region into a bitmap of `height` pixels (the width
  // follows the region's aspect) on `background`, and saves it to `path` by its extension
  // (bmp, gif, tif/tiff, png, wmf; jpg/jpeg otherwise) at `dpi`; an empty path hands the
  // bitmap to the clipboard. `width` and `kind` are not read. False, with nothing written,
  // for a degenerate region or size, a picture over the pixel cap, a missing directory, an
  // unknown extension, or a failed bitmap or save.
  bool export_image(const char* path, Zy_Rect& region, int32_t width, int32_t height,
                    int16_t kind, int32_t background, int32_t dpi);
  // The earlier form: a picture of exactly width x height pixels, every visible entity
  // drawn, no resolution stored; the same checks and results.
  bool export_image_old(const char* path, Zy_Rect& region, int32_t width, int32_t height,
                        int16_t kind, int32_t background, int32_t unused);
  // The entity pass of the exports on its own: a new width x height bitmap compatible with
  // the window's DC (the screen's without one) on `background`, every visible entity of
  // `drawing` drawn through `view` with a thin pen and a brush of its colour (a colour equal
  // to the background in its complement). The caller deletes the bitmap; null when it cannot
  // be made or the size is empty or over the export's pixel cap.
  HBITMAP draw_entity_bitmap(GX_Drawing& drawing, int width, int height, const Zy_Tran& view,
                             COLORREF background);

 private:
  void object_removed(GX_Drawing& drawing, GX_Object* object) override;
  void drawing_destroyed(GX_Drawing& drawing) override;
  // Moves the entities queued by other threads into the display array; true when any came.
  bool take_queued();
  // Adds e to the display array unless it is there; true when added.
  bool show(GX_Drawable* e);
  void clear_shown();
  // A removal only blanks its slot, so that deleting many entities costs time linear in
  // their number; this closes the holes (and rebuilds the index after outside changes).
  void tidy_shown() {
    if (holes_ || index_stale_) reindex_shown();
  }
  void reindex_shown();
  bool install(const Zy_Tran& d2s);
  void multiply_zoom(const Zy_Tran& t);
  // The factor f limited so that the zoom scale stays within bounds; 0 when f is unusable.
  double limited_factor(double f) const;
  bool overlaps(const Zy_Rect& r, const Zy_Rect& v) const;
  // True, with the pixel, when an entity of kind id with rectangle r maps to less than a
  // pixel each way.
  bool sub_pixel(int id, const Zy_Rect& r, int& x, int& y) const;
  // The fixed-screen-size transform of an entity (the size from scr_size()); false for
  // point-like bounds.
  bool screen_size_tran(GX_Drawable& e, Zy_Tran& out) const;
  void lay_previews(HDC target);
  // The steps of a frame: the background (fill or picture, axes and grid, limits), then the
  // entities in view, on one thread or in bands.
  void paint_background(GX_System_Setting& set);
  void paint_entities(GX_System_Setting& set, GX_Walk_Total& walks);
  // With `index`, the candidates of the view are in candidates_; without, the list is walked.
  void paint_on_one_core(GX_System_Setting& set, GX_Area_Index* index, int& qualified);
  // Paints candidates_ in bands; false, with nothing painted, when the frame is one for a
  // single thread (a moving view, few candidates, one band asked for).
  bool paint_in_bands(GX_System_Setting& set, GX_Walk_Total& walks, int& qualified);
  // One qualified entity on surface s: a dot when under a pixel, else its own draw.
  void paint_entity(Zy_Qdc& s, GX_Pen_Cache& pens, GX_Dot_Writer& dots, Zy_Tran& frame_t,
                    GX_Drawable* e, int id, const Zy_Rect& r) const;
  // Asks memory early for the candidates a few steps after the i-th.
  void ask_ahead(size_t i) const;

  GX_Operation* operation_ = nullptr;
  bool update_ = false;
  Zy_Void_Array display_;
  std::unordered_map<const void*, int> shown_at_;  // entity -> its index in display_
  int holes_ = 0;
  bool index_stale_ = false;
  bool printing_ = false;
  Zy_Tran d2s_, zoom_, pre_, system_, dcs_;
  Zy_Tran s2d_;  // the inverse of d2s_, set with it: the mouse path maps through it often
  bool zoom3d_flag_ = false;
  double paper_w_ = 290.0;
  double paper_h_ = 210.0;
  Zy_Void_List marks_;
  GX_Drawing* drawing_ = nullptr;
  GX_Layout* layout_ = nullptr;
  Zy_Qdc qdc_;
  GX_Draw_Render* next_ = nullptr;
  GX_Draw_Render* prev_ = nullptr;
  std::unique_ptr<GX_View_Undo_Redo> history_;
  Zy_Pt mode_center_{145.0, 105.0, 0.0};
  Zy_Pt view_target_;
  double twist_ = 0.0;
  Zy_Uvec z_dir_{0.0, 0.0, 1.0};
  Zy_Uvec y_dir_{0.0, 1.0, 0.0};
  Zy_Uvec x_dir_{1.0, 0.0, 0.0};
  int display_mode_ = 0;
  bool moving_ = false;
  After_Draw after_draw_ = nullptr;
  intptr_t after_draw_value_ = 0;
  bool overlays_ = true;
  std::unique_ptr<CxImage> picture_;
  int16_t picture_mode_ = 0;
  int picture_x_ = 0, picture_y_ = 0;
  std::thread::id owner_thread_;
  std::mutex queue_mutex_;
  std::vector<GX_Drawable*> queued_;
  // Receives the owning thread's hand-off requests; its pending requests die with it.
  std::unique_ptr<QObject> poster_;
  bool post_pending_ = false;
  GX_Coor_Lines coor_;
  int qualified_ = 0;
  bool use_index_ = true;
  bool outside_change_ = false;  // the array was handed out for writing
  // The shown entities by address, with their place in the array (built by shown_near).
  std::vector<std::pair<const void*, int>> by_address_;
  std::vector<int> foreign_;  // places of shown entities outside the model list
  // Scratch of a frame, kept so that a frame allocates nothing per entity.
  std::vector<GX_Drawable*> candidates_;
  int frame_bands_ = 0;
  // The kept scratch of frames painted in bands.
  struct Band_Scratch;
  std::unique_ptr<Band_Scratch> bands_;
};

// The renderers of an operation, one current. Owns its renderers.
class ZYKERN_API GX_Draw_Render_List {
 public:
  GX_Draw_Render_List() = default;
  ~GX_Draw_Render_List() { kill_all(); }
  GX_Draw_Render_List(const GX_Draw_Render_List&) = delete;
  GX_Draw_Render_List& operator=(const GX_Draw_Render_List&) = delete;

  GX_Draw_Render* head() const { return head_; }
  GX_Draw_Render* tail() const { return tail_; }
  GX_Draw_Render* cur() const { return cur_; }
  // Appends (ownership taken) and makes it current; null is ignored.
  void add(GX_Draw_Render* r);
  // Appends a new renderer; current only when there was none.
  void add_one_render_to_tail();
  // Null: the head; else the first renderer of that layout; unchanged when none shows it.
  void set_cur(GX_Layout* layout);
  void kill_all();

 private:
  GX_Draw_Render* head_ = nullptr;
  GX_Draw_Render* tail_ = nullptr;
  GX_Draw_Render* cur_ = nullptr;
};
