#include "viewer/view/vuelix_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_kernel_globals.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_rubber.h"
#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/window.h"
#include "platform/ui_scopes.h"
#include "platform/ui_service.h"
#include "platform/numfmt.h"
#include "platform/win_messages.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/dialogs/layer_dlg.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/print/print_set_dialog.h"
#include "viewer/tools/measure_tool.h"
#include "viewer/tools/redline_tool.h"
#include "viewer/tools/select_tool.h"
#include "viewer/tools/tool_host.h"
#include "viewer/tools/view_nav_tool.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace cmd = vuelix::cmd;

namespace {

// The view handling a mouse event, for the kernel's context-free cursor hook.
CVuelixView* g_mouse_view = nullptr;
int g_views = 0;

void cursor_hook(int kind, int) {
  if (g_mouse_view) g_mouse_view->relation_changed(kind);
}

struct Mouse_View_Scope {
  explicit Mouse_View_Scope(CVuelixView* v) : saved(g_mouse_view) { g_mouse_view = v; }
  ~Mouse_View_Scope() { g_mouse_view = saved; }
  CVuelixView* saved;
};

constexpr int kUnlimitedLog = 26;
constexpr int kMinBand = 8;  // rows
constexpr double kLumpFactor = 2.0;  // settings long: undo log on

}  // namespace

CVuelixView::CVuelixView(int width, int height)
    : width_(std::max(width, 2)), height_(std::max(height, 2)) {
  wnd_ = zy_create_window(nullptr, RECT{0, 0, width_, height_});
  op_ = std::make_unique<GX_Operation>();
  gx_set_active_operation(op_.get());
  op_->system_setting().set_long_val(kUnlimitedLog, 0);
  op_->system_setting().set_bool_val(gx_setting::flag_selection_grips, 0);
  op_->set_rect_dist(0, kMargin, kMargin, 0);
  op_->init(wnd_, "New file");
  setup_renderer();
  // The kernel invalidates the window after zooms and redraw requests: draw a full frame.
  // The view's own drawing through the window's DC reports itself the same way: that only
  // needs showing.
  zy_set_window_invalidated(wnd_, [this](const RECT&) {
    if (tool_panning_) return;  // the view shows the pan itself
    if (!painting_) changed();
    else if (host_) host_->view_changed();
  });
  g_mouse_cursor_callback = cursor_hook;
  ++g_views;
  // The preview's print button prints as the toolbar's does.
  print_job_.on_print_command([this] { on_command(cmd::file_print); });
  // Print and preview follow the layout the view shows.
  print_job_.print_layout_from([this] { return shown_layout(); });
  // The preview takes over the window the view sits in while it shows.
  print_job_.set_main_window([this]() -> QWidget* {
    QWidget* w = dialog_parent();
    return w ? w->window() : nullptr;
  });
  gx_set_active_operation(op_.get());
  // The overview windows are widgets: none without a widget application (benchmarks).
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    bird_ = std::make_unique<vuelix::CBirdViewDlg>();
    bird_->Bind(op_.get());
    eagle_ = std::make_unique<vuelix::CEagleViewDlg>();
    eagle_->Bind(op_.get());
  }
}


CVuelixView::~CVuelixView() {
  // A download or read the view waits for ends now: nobody wants what it brings.
  cancel_read();
  // The overview windows hold the operation's drawing: they go first.
  bird_.reset();
  eagle_.reset();
  if (owner_) owner_->view_gone(*this);
  print_job_.on_print_command({});
  print_job_.print_layout_from({});
  print_job_.set_main_window({});
  m_layerDlg.reset();
  print_set_dlg_.reset();
  zy_set_window_invalidated(wnd_, {});
  if (GX_Mouse_Tool* t = op_->get_active_tool()) t->rubber().reset();
  op_->clear_all_tools();
  strip_.reset();
  if (g_mouse_view == this) g_mouse_view = nullptr;
  if (--g_views == 0 && g_mouse_cursor_callback == cursor_hook) g_mouse_cursor_callback = nullptr;
  op_.reset();
  DestroyWindow(wnd_);
}

GX_Draw_Render* CVuelixView::renderer() const { return op_->draw_render(); }

void CVuelixView::set_host(Host* h) {
  host_ = h;
  // Tool windows of the view's widget: above the viewer's window and minimised with it. The
  // view still owns them; the widget only holds them while it is the host.
  QWidget* owner = h ? h->dialog_parent() : nullptr;
  for (QDialog* d : {static_cast<QDialog*>(bird_.get()), static_cast<QDialog*>(eagle_.get())})
    if (d && d->parentWidget() != owner) d->setParent(owner, Qt::Tool);
}

// After every new drawing: the renderer's surface keeps the margins, its paper is the client
// in pixels, and the strip renderer follows the drawing.
namespace {

void fit_new_renderer(GX_Draw_Render& r, const int32_t* m) {
  r.quick_dc().set_rect_dist(m[0], m[1], m[2], m[3]);
  r.resize();
  const RECT& c = r.quick_dc().client_rect();
  const double w = std::abs(double(c.right) - c.left), h = std::abs(double(c.bottom) - c.top);
  r.paper_width(w);
  r.paper_height(h);
  r.mode_center(Zy_Pt(w / 2, h / 2, 0));
  r.compute_transf();
  r.resize();
}

}  // namespace

Zy_Pt CVuelixView::new_drawing_centre() const {
  GX_Draw_Render r;
  r.init(op_.get(), nullptr);
  fit_new_renderer(r, op_->rect_dist());
  const RECT& c = r.quick_dc().client_rect();
  return Zy_Pt((c.left + c.right) / 2, (c.top + c.bottom) / 2, 0) * r.screen_to_drawing();
}

void CVuelixView::setup_renderer() {
  GX_Draw_Render* r = renderer();
  if (!r) return;
  fit_new_renderer(*r, op_->rect_dist());
  strip_ = std::make_unique<GX_Draw_Render>();
  strip_->init(op_.get(), nullptr);
  strip_->quick_dc().window(nullptr);
  strip_->quick_dc().set_rect_dist(0, 0, 0, 0);
  // The tools' previews and grips are placed in the view's pixels: a strip would put them at
  // its own rows. A frame in bands lays them on once it is whole.
  strip_->draws_overlays(false);
  // A new drawing opens in model space.
  layout_ = nullptr;
  full_due_ = true;
}

// Every change of the view comes here (the kernel's invalidations included: zoom window,
// the bird's eye, the automation members), so the scroll bars follow each one.
void CVuelixView::changed() {
  full_due_ = true;
  band_y_ = -1;
  refresh_border();
  if (host_) host_->view_changed();
}

void CVuelixView::resize(int width, int height) {
  width = std::max(width, 2);
  height = std::max(height, 2);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  MoveWindow(wnd_, 0, 0, width_, height_, FALSE);
  if (GX_Draw_Render* r = renderer()) {
    r->resize();
    r->compute_transf();
    r->resize();
  }
  full_due_ = true;
  refresh_border();
  if (host_) host_->view_changed();
}

void CVuelixView::redraw_now() {
  const auto t0 = std::chrono::steady_clock::now();
  const vuelix::Liveness::Watch alive = watch();
  {
    // A frame is drawn inside a paint event: what it has to tell (a walk cut short) waits for
    // the event loop, so no modal loop runs in the middle of the frame.
    zy::BoxesLater later;
    painting_ = true;
    HDC dc = GetDC(wnd_);
    if (GX_Draw_Render* r = renderer(); r && draw_shown_layout(*r)) r->quick_dc().bitblt(dc);
    else op_->draw(dc);
    if (alive.gone()) return;
    ReleaseDC(wnd_, dc);
  }
  painting_ = false;
  zy_take_window_invalid_rect(wnd_);
  band_y_ = -1;
  single_frame_ms_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  frame_done(single_frame_ms_);
}

void CVuelixView::frame_done(double ms) {
  last_full_ms_ = ms;
  if (GX_Draw_Render* r = renderer()) shown_d2s_ = r->drawing_to_screen();
  full_due_ = false;
  ++full_frames_;
}

QImage CVuelixView::surface_image() const {
  GX_Draw_Render* r = renderer();
  HDC dc = r ? r->quick_dc().GetDC() : nullptr;
  HBITMAP bmp = dc ? HBITMAP(GetCurrentObject(dc, OBJ_BITMAP)) : nullptr;
  return bmp ? zy_bitmap_view(bmp) : QImage();
}

void CVuelixView::begin_frame_in_bands() {
  if (!full_due_ || !renderer()) return;
  band_y_ = 0;
  band_h_ = 64;
  band_ms_ = 0.0;
}

bool CVuelixView::continue_frame(double budget_ms) {
  if (band_y_ < 0) return !full_due_;
  zy::BoxesLater later;  // as in redraw_now: a frame runs no modal loop
  GX_Draw_Render* r = renderer();
  Zy_Qdc& q = r->quick_dc();
  const RECT c = q.client_rect();
  const int w = c.right - c.left, h = c.bottom - c.top;
  const auto t0 = std::chrono::steady_clock::now();
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  };
  while (band_y_ < h) {
    const auto tb = std::chrono::steady_clock::now();
    const int rows = std::min(band_h_, h - band_y_);
    draw_strip(0, band_y_, w, rows);
    band_y_ += rows;
    const double ms = since(tb);
    // A band over the budget is halved next time (down to a few rows). When bands at this
    // cost would take far longer than one whole frame did (each band then pays for the whole
    // drawing: no area index to ask), the rest goes in one piece.
    if (ms > budget_ms && band_h_ > kMinBand) band_h_ /= 2;
    const double bands_left = double(h - band_y_) / band_h_;
    if (single_frame_ms_ > 0 && ms * bands_left > kLumpFactor * single_frame_ms_) band_h_ = h;
    if (since(t0) >= budget_ms) break;
  }
  band_ms_ += since(t0);
  if (band_y_ < h) return false;
  band_y_ = -1;
  q.visible_rect().build_by_RECT(c, r->screen_to_drawing());
  // As a frame of model space in one piece ends: the overlays on the whole picture, then the
  // XOR previews over the window.
  const bool model = !shown_layout();
  if (model) r->draw_overlays(q.GetDC());
  painting_ = true;
  HDC dc = GetDC(wnd_);
  q.bitblt(dc);
  if (model) GX_Rubber::overlay(*r, dc);
  ReleaseDC(wnd_, dc);
  painting_ = false;
  frame_done(band_ms_);
  return true;
}

void CVuelixView::set_current_file(std::string name) {
  current_file_ = std::move(name);
  history_key_ = current_file_;
  native_file_ = zy::cp936_to_utf8(current_file_);
}

QImage CVuelixView::image() {
  if (full_due_ && !reading_) redraw_now();
  if (full_frames_ == 0 && width_ > 0 && height_ > 0) {
    // Nothing drawn yet (the first drawing is still being read): the empty drawing's paper.
    const COLORREF bg = COLORREF(op_->system_setting().get_long_val(0));
    QImage paper(width_, height_, QImage::Format_RGB32);
    paper.fill(QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
    return paper;
  }
  return zy_window_image(wnd_);
}

void CVuelixView::invalidate() { changed(); }

bool CVuelixView::preview_transform(QTransform& out) const {
  GX_Draw_Render* r = renderer();
  if (!r || full_frames_ == 0) return false;
  // A pixel of the picture shown -> its drawing point -> where the view shows that now.
  bool ok = true;
  const Zy_Tran back = shown_d2s_.inverse(&ok);
  if (!ok) return false;
  const Zy_Tran m = back * r->drawing_to_screen();
  const Zy_Pt o = Zy_Pt(0, 0, 0) * m, ex = Zy_Pt(1, 0, 0) * m, ey = Zy_Pt(0, 1, 0) * m;
  out = QTransform(ex.x - o.x, ex.y - o.y, ey.x - o.x, ey.y - o.y, o.x, o.y);
  return std::isfinite(o.x) && std::isfinite(o.y);
}

// ---- Scroll bars ----

void CVuelixView::refresh_border() {
  GX_Draw_Render* r = renderer();
  // A reader that adds has the view's drawing, extents included, to itself meanwhile; the
  // read's end refreshes the bars.
  if (!r || !op_->drawing() || reading_) return;
  // The visible area as the next frame shows it.
  Zy_Rect v;
  v.build_by_RECT(r->quick_dc().client_rect(), r->screen_to_drawing());
  const Zy_Rect d = shown_extents();
  hbar_ = vuelix::horizontal_scroll(v, d);
  vbar_ = vuelix::vertical_scroll(v, d);
  if (host_) host_->border_changed();
}

void CVuelixView::scroll_horizontal(vuelix::Scroll_Action a, int track) { scroll(false, a, track); }
void CVuelixView::scroll_vertical(vuelix::Scroll_Action a, int track) { scroll(true, a, track); }

void CVuelixView::scroll(bool vertical, vuelix::Scroll_Action a, int track) {
  vuelix::Scroll_State& bar = vertical ? vbar_ : hbar_;
  const vuelix::Scroll_Step s =
      vertical ? vuelix::vertical_step(bar, a, track) : vuelix::horizontal_step(bar, a, track);
  bar.position = s.position;
  if (s.pan.x == 0.0 && s.pan.y == 0.0) return;
  const vuelix::Scroll_State keep_v = vbar_, keep_h = hbar_;
  pan_drawing(s.pan);
  // The bars keep their units until the next refresh from elsewhere.
  hbar_ = keep_h;
  vbar_ = keep_v;
  if (host_) host_->border_changed();
}

// ---- Mouse ----

void CVuelixView::relation_changed(int kind) {
  const char* name = vuelix::relation_cursor(kind);
  if (!name) return;
  // Without a snap relation the tool's own cursor shows again, not the arrow.
  const std::string want = *name ? std::string(name) : tool_cursor_;
  if (cursor_ == want) return;
  cursor_ = want;
  if (host_) host_->set_cursor(cursor_);
}

void CVuelixView::mouse_event(int msg, int x, int y, unsigned flags) {
  gx_set_active_operation(op_.get());
  Mouse_View_Scope scope(this);
  POINT p{x, y};
  GX_Draw_Render* r = renderer();
  if (!r || op_->get_active_tool_id() != cmd::tool_pan) {
    op_->process_mouse_event(msg, flags, p);
    return;
  }
  // The pan tool moves the renderer by whole pixels: show that by strips when it is one.
  const Zy_Pt before = Zy_Pt(0, 0, 0) * r->drawing_to_screen();
  tool_panning_ = true;
  op_->process_mouse_event(msg, flags, p);
  tool_panning_ = false;
  r = renderer();
  if (!r) return;
  const Zy_Pt after = Zy_Pt(0, 0, 0) * r->drawing_to_screen();
  const double dx = after.x - before.x, dy = after.y - before.y;
  if (dx == 0.0 && dy == 0.0) return;
  const double rx = std::round(dx), ry = std::round(dy);
  if (std::abs(dx - rx) < 1e-3 && std::abs(dy - ry) < 1e-3 && std::abs(rx) < width_ &&
      std::abs(ry) < height_) {
    shift_after_pan(int(rx), int(ry));
  } else {
    changed();
    refresh_border();
  }
}

void CVuelixView::show_cursor(const std::string& name) {
  tool_cursor_ = name;
  cursor_ = name;
  if (host_) host_->set_cursor(cursor_);
}

vuelix::Tool_Host CVuelixView::tool_host() {
  vuelix::Tool_Host h;
  h.show_cursor = [this](const char* name) { show_cursor(name ? name : ""); };
  h.view_cursor_callback = cursor_hook;
  h.tool_cursor = [this] { return tool_cursor_; };
  h.modify_allowed = [this] { return !owner_ || owner_->view_modify_allowed(); };
  h.area_label = vuelix::ui_text(vuelix::res::measure_area);
  h.perimeter_label = vuelix::ui_text(vuelix::res::measure_perimeter);
  return h;
}

// Pushes the tool of a tool id; the navigation tools sit on the one that was active.
void CVuelixView::start_tool(int32_t id) {
  using namespace vuelix;
  GX_Operation* op = op_.get();
  gx_set_active_operation(op);
  auto title = [](UINT text) { return GX_String(load_text(text).c_str()); };
  switch (id) {
    case cmd::tool_pan:
      new CViewNavTool(CViewNavTool::kPan, title(res::tool_pan), op, tool_host());
      break;
    case cmd::tool_zoom_window:
      new CViewNavTool(CViewNavTool::kZoomWindow, title(res::tool_zoom_window), op, tool_host());
      break;
    case cmd::tool_zoom_realtime:
      new CViewNavTool(CViewNavTool::kRealtimeZoom, title(res::tool_zoom_window), op,
                       tool_host());
      break;
    case cmd::tool_select:
      new CSelectTool(CSelectTool::kId, title(res::tool_select), op, tool_host());
      break;
    case cmd::tool_measure:
      new CMeasureTool(CMeasureTool::kId, title(res::tool_measure), op, tool_host());
      break;
    case cmd::tool_sketch:
      new CRedlineTool(CRedlineTool::kId, title(res::tool_sketch), op, tool_host());
      break;
    default: break;
  }
}

void CVuelixView::rebind_overviews() {
  if (!bird_) return;
  bird_->Bind(op_.get());
  // A hidden bird's eye draws when it is shown; drawing it now would cost a second whole
  // frame of the drawing.
  if (bird_->isVisible()) bird_->Refresh();
}

// ---- Commands ----

bool CVuelixView::command_enabled(int32_t id) const {
  const vuelix::View_Command* c = vuelix::find_command(id);
  if (!c) return true;  // nothing to run: the caller finds no handler
  if (c->enable_rule) return c->enable_rule(*this);
  return c->flag < 0 || commands_.enabled(c->flag);
}

bool CVuelixView::command_checked(int32_t id) const {
  const vuelix::View_Command* c = vuelix::find_command(id);
  return c && c->pressed_at != 0 && op_->get_active_tool_id() == c->pressed_at;
}

bool CVuelixView::on_command(int32_t id) {
  const vuelix::View_Command* c = vuelix::find_command(id);
  if (!c || !command_enabled(id)) return false;
  // Nothing runs while a drawing is read, and the status pane says why at once.
  if (reading_) {
    refuse_while_reading();
    return false;
  }
  // A print run turns the window's events between pages: nothing may change its drawing.
  if (vuelix::print_run_active() &&
      (id == cmd::close_file || id == cmd::open_file || id == cmd::prev_drawing ||
       id == cmd::next_drawing || id == cmd::layers || id == cmd::file_print))
    return false;
  // The overview windows exist only with a widget application.
  if ((id == cmd::bird_view && !bird_) || (id == cmd::eagle_view && !eagle_)) return false;
  if (c->kind == vuelix::View_Command::Kind::run) c->handler(*this);
  return true;
}

void CVuelixView::run_layer_dialog() {
  if (!m_layerDlg) m_layerDlg = std::make_unique<vuelix::CLayerDlg>();
  m_layerDlg->load(op_.get());
  const vuelix::Liveness::Watch alive = watch();
  run_modal(*m_layerDlg);
  if (!alive.gone()) changed();
}

int CVuelixView::run_modal(QDialog& dlg) {
  if (run_dialog_) return run_dialog_(dlg);
  return zy::dialogs_possible() ? dlg.exec() : int(QDialog::Rejected);
}

bool CVuelixView::open_with_dialog() {
  const vuelix::Liveness::Watch alive = watch();
  const std::string path = host_ ? host_->choose_file() : std::string();
  if (alive.gone()) return false;
  const bool ok = !path.empty() && open_native_file(path);
  if (alive.gone()) return false;
  refresh_border();
  return ok;
}

void CVuelixView::visible_corners(Zy_Pt& lt, Zy_Pt& rb) const {
  GX_Draw_Render* r = renderer();
  if (!r) return;
  bool ok = true;
  const Zy_Tran back = (full_frames_ ? shown_d2s_ : r->drawing_to_screen()).inverse(&ok);
  if (!ok) return;
  const int32_t* m = op_->rect_dist();
  lt = Zy_Pt(0, 0, 0) * back;
  rb = Zy_Pt(width_ - m[1], height_ - m[2], 0) * back;
}

int CVuelixView::print_setup() {
  if (!print_set_dlg_)
    print_set_dlg_ = std::make_unique<vuelix::CPrintSetDlg>(print_job_);
  // The window pick closes the dialog and starts the rectangle pick; the picked corners go
  // back into the dialog, which reopens once the tool's mouse message is over (queued on the
  // dialog, so nothing runs after the view is gone).
  print_set_dlg_->prepare(op_.get(), [this] {
    gx_set_active_operation(op_.get());
    const GX_String title(vuelix::load_text(vuelix::res::tool_print_window).c_str());
    new vuelix::CRectPickTool(0, title, op_.get(),
                              [this](const vuelix::Print_Area_Texts& t) {
      QTimer::singleShot(0, print_set_dlg_.get(), [this, t] {
        if (GX_Mouse_Tool* tool = op_->get_active_tool(); tool && tool->id() == 0)
          gx_dispose_tool(tool);
        print_set_dlg_->set_window_corners(
            Zy_Pt(zy::atof_c(t.left.c_str()), zy::atof_c(t.top.c_str()), 0),
            Zy_Pt(zy::atof_c(t.right.c_str()), zy::atof_c(t.bottom.c_str()), 0));
        print_setup();
      });
    });
  });
  const vuelix::Liveness::Watch alive = watch();
  const int result = run_modal(*print_set_dlg_);
  if (alive.gone()) return QDialog::Rejected;
  // Print, preview and OK leave the dialog accepted: the view keeps the printer it showed. The
  // fields are the dialog's controls 287 and 288.
  if (result == QDialog::Accepted) {
    auto field = [this](const char* name) {
      const auto* e = print_set_dlg_->findChild<QLineEdit*>(QLatin1String(name));
      return e ? zy::cp936_from_qstr(e->text()) : std::string();
    };
    printer_name_ = field("c287");
    printer_port_ = field("c288");
  }
  return result;
}

// ---- Files ----

bool CVuelixView::close_drawing() {
  if (vuelix::print_run_active()) return false;
  op_->delete_selection();
  op_->clear_all_tools();
  op_->create_drawing("new file");
  file_shown_ = false;
  incomplete_ = false;
  setup_renderer();
  changed();
  refresh_border();
  rebind_overviews();
  return true;
}

// open_file lives in open_path_view.cpp.

void CVuelixView::progress_text(const std::string& text_utf8, COLORREF colour) {
  const std::string text = zy::utf8_to_cp936(text_utf8);
  painting_ = true;
  HDC dc = GetDC(wnd_);
  if (!dc) {
    painting_ = false;
    return;
  }
  HFONT font = CreateFontA(14, 0, 0, 0, 1, 0, 0, 0, GB2312_CHARSET, OUT_STROKE_PRECIS,
                           CLIP_STROKE_PRECIS, DRAFT_QUALITY, FF_MODERN | FIXED_PITCH,
                           vuelix::load_text(vuelix::res::font_progress).c_str());
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  const COLORREF old_colour = SetTextColor(dc, colour);
  const UINT old_align = SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
  TextOutA(dc, width_ / 2, height_ - 18, text.c_str(), int(text.size()));
  SetTextAlign(dc, old_align);
  SetTextColor(dc, old_colour);
  if (old_font) SelectObject(dc, old_font);
  ReleaseDC(wnd_, dc);
  painting_ = false;
  if (font) DeleteObject(font);
  if (host_) host_->view_changed();
}
