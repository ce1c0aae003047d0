/*
 * Connects CVuelixView to Qt: mouse, key, scroll, resize and paint events become calls on the
 * view, and the view's host callbacks become widget updates. A Control_Widget holds a Frame_Widget
 * with toolbar and status bar, and that holds the View_Widget owning the view. Commands run from a
 * QAction into the view, and their enabled and checked states are read back before the event loop
 * waits. Scroll bars and layout tabs are both set from the view and used by the user, so flags
 * mute their signals during a refresh. The lock-key states are one record shared by the frames of
 * the process.
 */
#include "viewer/frame/vuelix_widgets.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>
#if __has_include(<xcb/xcb.h>) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
// Without this, read_lock_keys() does nothing and the states come from key events alone.
#define VUELIX_ASK_X11 1
#endif

#include "kernel/core/db/gx_layout.h"
#include "platform/codec.h"
#include "platform/gdi/window.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/ui_service.h"
#include "platform/win_messages.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/dialogs/bx_file_dialog.h"
#include "viewer/view/view_commands.h"
#include "viewer/print/print_settings.h"

namespace vuelix {

namespace {

// In milliseconds, about one refresh at 60 Hz. A view whose last full frame took longer is painted
// through the preview and bands of paintEvent().
constexpr double kFrameBudgetMs = 16.0;
constexpr double kBandBudgetMs = 12.0;  // leaves the rest of a frame to the events

// Builds the MK_ mask the view takes: the left button held with Ctrl gives MK_LBUTTON |
// MK_CONTROL.
unsigned mouse_flags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  unsigned f = 0;
  if (b & Qt::LeftButton) f |= unsigned(MK_LBUTTON);
  if (b & Qt::RightButton) f |= unsigned(MK_RBUTTON);
  if (m & Qt::ShiftModifier) f |= unsigned(MK_SHIFT);
  if (m & Qt::ControlModifier) f |= unsigned(MK_CONTROL);
  if (b & Qt::MiddleButton) f |= unsigned(MK_MBUTTON);
  return f;
}

// The desktop theme's names for each command's picture, best first. Themes differ: Breeze
// names pan, measure, freehand and layers; Adwaita has the zoom, find and print ones.
struct Theme_Names {
  int32_t command;
  // Tried from first to last; unused places are null and skipped.
  std::array<const char*, 3> names;
};
// A command missing here, or whose names the current theme lacks, gets the picture of its own
// View_Command entry.
constexpr Theme_Names kThemeNames[] = {
    {cmd::close_file, {"document-close", "window-close", nullptr}},
    {cmd::open_file, {"document-open", nullptr, nullptr}},
    {cmd::prev_drawing, {"go-previous", nullptr, nullptr}},
    {cmd::next_drawing, {"go-next", nullptr, nullptr}},
    {cmd::file_print, {"document-print", "printer", nullptr}},
    {cmd::print_setup, {"document-print-preview", "printer", nullptr}},
    {cmd::pan_view, {"transform-move", "hand", "object-move"}},
    {cmd::zoom_all, {"zoom-fit-best", "zoom-fit-page", nullptr}},
    {cmd::zoom_window, {"zoom-select", "zoom-fit-selection", nullptr}},
    {cmd::zoom_realtime, {"zoom", "zoom-original", nullptr}},
    {cmd::zoom_out, {"zoom-out", nullptr, nullptr}},
    {cmd::zoom_in, {"zoom-in", nullptr, nullptr}},
    {cmd::layers, {"layer-visible-on", "layers", "view-list-details"}},
    {cmd::redraw, {"view-refresh", nullptr, nullptr}},
    {cmd::find_text, {"edit-find", "system-search", nullptr}},
    {cmd::select, {"edit-select", "tool-pointer", nullptr}},
    {cmd::sketch, {"draw-freehand", "draw-brush", nullptr}},
    {cmd::measure, {"measure", "tool-measure", nullptr}},
    {cmd::help_about, {"help-about", nullptr, nullptr}},
    {cmd::bird_view, {"view-preview", nullptr, nullptr}},
    {cmd::eagle_view, {"zoom-fit-page", "view-fullscreen", nullptr}},
    {cmd::page_setup, {"document-page-setup", "document-properties", nullptr}},
};

// The function-local static is created at first use and lives as long as the process.
Lock_Keys& lock_state() {
  static Lock_Keys k;
  return k;
}

// X11's modifier bits for Caps Lock and (on every common layout) Num Lock.
constexpr quint32 kX11LockMask = 0x2;
constexpr quint32 kX11Mod2Mask = 0x10;

// Watches the key events reaching the view (where the keys go) for the lock states.
class Lock_Key_Watch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
      note_lock_keys(*static_cast<QKeyEvent*>(e));
    else if (e->type() == QEvent::FocusIn)
      read_lock_keys();  // a lock may have changed while another window had the keys
    // The base class returns false, so the event still reaches the view; this filter just
    // observes.
    return QObject::eventFilter(o, e);
  }
};


}  // namespace

// The theme is asked for a name before the icon is made, so an unknown name moves on to the next
// one instead of giving an empty icon.
QIcon command_icon(const View_Command& c) {
  for (const Theme_Names& t : kThemeNames) {
    if (t.command != c.id) continue;
    for (const char* name : t.names)
      if (name && QIcon::hasThemeIcon(QLatin1String(name)))
        return QIcon::fromTheme(QLatin1String(name));
  }
  QIcon own;
  if (c.icon) own = QIcon(QString::fromLatin1(c.icon));
  // An icon built from a file name is not null even when the file does not load. The list of sizes
  // shows whether there is a picture; without one a null icon lets the action show its text.
  return own.availableSizes().isEmpty() ? QIcon() : own;
}

Lock_Keys lock_keys() { return lock_state(); }

void note_lock_keys(const QKeyEvent& e) {
  Lock_Keys& k = lock_state();
  // Events made by a program carry no native bits; only a key of the X server's tells.
  if (e.nativeScanCode() != 0 || e.nativeModifiers() != 0) {
    // The bits are the state before the event: a lock key's press switches its own lock,
    // and its release (switching off happens there) still shows the lock set.
    const bool caps_key = e.key() == Qt::Key_CapsLock, num_key = e.key() == Qt::Key_NumLock;
    // A held key repeats its press after the lock has already switched. Counting the repeat would
    // invert the new state back.
    const bool press = e.type() == QEvent::KeyPress && !e.isAutoRepeat();
    const bool caps = e.nativeModifiers() & kX11LockMask;
    const bool num = e.nativeModifiers() & kX11Mod2Mask;
    // For other keys the bit is the present state. If Caps Lock is pressed with the bit clear,
    // caps is false and the state becomes true; the release that follows changes nothing here.
    if (!caps_key) k.caps = caps;
    else if (press) k.caps = !caps;
    if (!num_key) k.num = num;
    else if (press) k.num = !num;
  }
  // No modifier bit is read for Scroll Lock, so its state is kept by switching at each real press.
  if (e.key() == Qt::Key_ScrollLock && e.type() == QEvent::KeyPress && !e.isAutoRepeat())
    k.scroll = !k.scroll;
}

void read_lock_keys() {
#ifdef VUELIX_ASK_X11
  // The interface is null when the application does not run on X11, for example on Wayland; the
  // states then stay as they were.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return;
  // The reply to a pointer query carries the modifier mask along with the position, so the locks
  // can be read without a key event. The call waits for the server's answer and gives null on
  // failure.
  xcb_query_pointer_reply_t* r =
      xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
  if (!r) return;
  Lock_Keys& k = lock_state();
  k.caps = r->mask & kX11LockMask;
  k.num = r->mask & kX11Mod2Mask;
  // xcb allocates the reply with malloc and leaves freeing it to the caller.
  std::free(r);
#endif
}

QCursor cursor_for(const std::string& name) {
  // Every cursor the view and its tools name: a picture of the viewer's resources with its
  // hot spot, or the nearest shape of the platform's own.
  struct Entry {
    const char* name;
    const char* picture;  // under :/vuelix/cursors/, or null
    // Pixels from the picture's top left corner: the redline picture points with (2, 29), near its
    // left edge.
    int hot_x, hot_y;
    Qt::CursorShape shape;  // without a picture, or when it does not load
  };
  static const Entry table[] = {
      {"IDC_CURSOR_MOVE", nullptr, 0, 0, Qt::SizeAllCursor},
      {"IDC_CURSOR_UPDOWN", nullptr, 0, 0, Qt::SizeVerCursor},
      {"IDC_CURSOR_LEFTRIGHT", nullptr, 0, 0, Qt::SizeHorCursor},
      {"IDC_CURSOR_XIE01", nullptr, 0, 0, Qt::SizeBDiagCursor},
      {"IDC_CURSOR_XIE02", nullptr, 0, 0, Qt::SizeFDiagCursor},
      {"IDC_CURSOR_LINK", nullptr, 0, 0, Qt::PointingHandCursor},
      {"IDC_PAN_VIEW0", nullptr, 0, 0, Qt::OpenHandCursor},
      {"IDC_PAN_VIEW1", nullptr, 0, 0, Qt::ClosedHandCursor},
      {"IDC_WAIT", nullptr, 0, 0, Qt::WaitCursor},
      {"IDC_SPLITER", nullptr, 0, 0, Qt::SplitHCursor},
      {"IDC_ZOOM_WINDOW_CUR", "zoom_window", 11, 11, Qt::CrossCursor},
      {"IDC_ZOOM_OUTIN", "zoom_outin", 11, 11, Qt::SizeVerCursor},
      {"IDC_MEASURE_DIST", "measure_dist", 15, 15, Qt::CrossCursor},
      {"IDC_CURSOR_REDLINE", "redline", 2, 29, Qt::CrossCursor},
      {"IDC_RELATION_END", "relation_end", 11, 11, Qt::CrossCursor},
      {"IDC_RELATION_ON_LINE", "relation_on_line", 11, 11, Qt::CrossCursor},
      {"IDC_RELATION_ON_ARC", "relation_on_arc", 11, 11, Qt::CrossCursor},
      {"IDC_RELATION_ON_CIR", "relation_on_cir", 11, 11, Qt::CrossCursor},
      {"IDC_RELATION_ON_ELLI", "relation_on_elli", 11, 11, Qt::CrossCursor},
      {"IDC_RELATION_ON_SPLINE", "relation_on_spline", 11, 11, Qt::CrossCursor},
      {"IDC_RELATION_ON_PLOYLINE", "relation_on_ployline", 11, 11, Qt::CrossCursor},
      {"IDC_RELATION_ON_LINES", "relation_on_lines", 11, 11, Qt::CrossCursor},
      {"IDC_RELATION_SOLID", "relation_solid", 11, 11, Qt::CrossCursor},
  };
  for (const Entry& e : table) {
    if (name != e.name) continue;
    if (e.picture) {
      const QPixmap pixmap(QStringLiteral(":/vuelix/cursors/%1.png").arg(QLatin1String(e.picture)));
      // A picture that does not load falls through to the entry's shape, so a missing resource
      // still gives a usable cursor.
      if (!pixmap.isNull()) return QCursor(pixmap, e.hot_x, e.hot_y);
    }
    return QCursor(e.shape);
  }
  // Names not in the table get the arrow.
  return QCursor(Qt::ArrowCursor);
}

// ---- Border ----

CLayoutTabBar::CLayoutTabBar(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  tabs_ = new QTabBar(this);
  tabs_->setFocusPolicy(Qt::NoFocus);
  m_hScroll = new QScrollBar(Qt::Horizontal, this);
  // Reports a tab choice to the handler. Changes made by set_layouts() are muted by setting_, and
  // the index is -1 when the last tab has gone.
  QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
    if (!setting_ && i >= 0 && on_choose_) on_choose_(i);
  });
}

// This does not raise setting_, so selecting the new tab reaches a handler that is already
// registered.
void CLayoutTabBar::add_layout(const QString& name) { tabs_->setCurrentIndex(tabs_->addTab(name)); }

// Compares the names first and rebuilds the tabs only on a difference, because it is called on
// each border change and an unchanged list should not flicker or lay out again.
void CLayoutTabBar::set_layouts(const QStringList& names, int current) {
  // Removing and adding tabs moves the current index. The flag keeps those moves from being taken
  // for the user's choice.
  setting_ = true;
  bool same = tabs_->count() == names.size();
  for (int i = 0; same && i < names.size(); ++i) same = tabs_->tabText(i) == names[i];
  if (!same) {
    while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
    for (const QString& n : names) tabs_->addTab(n);
    lay_out();
  }
  // After a rebuild Qt has picked a tab by itself, so the wanted one is set while the signals are
  // still muted.
  if (tabs_->currentIndex() != current) tabs_->setCurrentIndex(current);
  setting_ = false;
}

void CLayoutTabBar::lay_out() {
  // The tabs get the width they ask for, up to three fifths of the bar, and the scroll bar the
  // rest. At a width of 500 the tabs take at most 300 and leave at least 200.
  const int tab_w = std::min(tabs_->sizeHint().width(), width() * 3 / 5);
  tabs_->setGeometry(0, 0, tab_w, height());
  m_hScroll->setGeometry(tab_w, 0, width() - tab_w, height());
}

// Makes the bars as children of the parent widget, which also deletes them. The connections keep a
// pointer to this object, so it must not move afterwards. While m_parent is null the other methods
// do nothing.
void CViewBorder::create(QWidget* parent, Scroll_Handler on_scroll) {
  m_parent = parent;
  m_vScroll = new QScrollBar(Qt::Vertical, parent);
  m_tabBar = new CLayoutTabBar(parent);
  for (QScrollBar* b : {m_vScroll, m_tabBar->h_scroll()}) {
    b->setRange(0, 0);
    // Clicking a bar must not take the keyboard away from the view.
    b->setFocusPolicy(Qt::NoFocus);
    const bool vertical = b == m_vScroll;
    // Qt emits this signal before the bar's value changes, while the slider position already holds
    // the requested place. That is why the position is passed and not value().
    QObject::connect(b, &QScrollBar::actionTriggered, parent,
                     [this, b, vertical, on_scroll](int a) {
                       if (!refreshing_) on_scroll(vertical, a, b->sliderPosition());
                     });
  }
}

void CViewBorder::lay_out(int width, int height) {
  if (!m_parent) return;
  // The vertical bar stops one margin above the bottom and the tab bar one margin short of the
  // right edge, leaving a free square in the corner.
  const int m = CVuelixView::kMargin;
  m_vScroll->setGeometry(width - m, 0, m, height - m);
  m_tabBar->setGeometry(0, height - m, width - m, m);
  // Must follow setGeometry(), as it divides the tab bar's own width and height.
  m_tabBar->lay_out();
}

void CViewBorder::refresh(const Scroll_State& horizontal, const Scroll_State& vertical) {
  if (!m_parent) return;
  refreshing_ = true;
  auto set = [](QScrollBar* b, const Scroll_State& s) {
    // The range goes first: setValue() clamps to the range in force, so a position beyond the old
    // maximum would be cut.
    b->setRange(0, s.max_position());
    // A page of 0 becomes 1, and one of 5000 becomes 1000.
    b->setPageStep(std::clamp(s.page, 1, 1000));
    b->setValue(s.position);
  };
  set(m_tabBar->h_scroll(), horizontal);
  set(m_vScroll, vertical);
  refreshing_ = false;
}

void CViewBorder::show(bool on) {
  if (!m_parent) return;
  m_vScroll->setVisible(on);
  m_tabBar->setVisible(on);
}

// ---- View widget ----

View_Widget::View_Widget(QWidget* parent)
    : QWidget(parent), view_(std::make_unique<CVuelixView>(200, 200)) {
  // Qt does not erase the widget before painting, so paintEvent() has to cover the whole area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  border_.create(this, [this](bool vertical, int action, int position) {
    scroll_action(vertical, action, position);
  });
  // Added before on_choose() registers the handler, so selecting this first tab does not call into
  // the view.
  border_.tab_bar()->add_layout(load_qtext(res::layout_model));
  border_.tab_bar()->on_choose([this](int i) { choose_layout(i); });
  // The host's border_changed() uses border_ and its tabs, so they are built before the view
  // learns of its host.
  view_->set_host(this);
  view_->refresh_border();
}

View_Widget::~View_Widget() {
  // The view is cut off first, so that nothing it does while being destroyed calls back into this
  // half-destroyed widget.
  view_->set_host(nullptr);
  view_.reset();
}

// Walks up from this widget and keeps the outermost frame or control found below the window. The
// window itself is taken when it is a Control_Widget; with no such parent the result is this
// widget.
QWidget* View_Widget::control_widget() {
  QWidget* top = this;
  for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget())
    if (dynamic_cast<Frame_Widget*>(w) || dynamic_cast<Control_Widget*>(w)) top = w;
  if (dynamic_cast<Control_Widget*>(window())) top = window();
  return top;
}

void View_Widget::status_text(const std::string& text) {
  // Text sent before a status pane is set is dropped. It is UTF-8, unlike the layout names, which
  // are code page 936.
  if (status_pane_) status_pane_->setText(QString::fromUtf8(text.c_str()));
}

// update() just schedules a paint, so several changes within one event end in one paintEvent().
void View_Widget::view_changed() { update(); }

void View_Widget::set_cursor(const std::string& name) { setCursor(cursor_for(name)); }

std::string View_Widget::choose_file() {
  std::string path;
  // An empty result stands both for a dialog that cannot be shown and for one that was cancelled.
  if (zy::dialogs_possible() && ask_open_drawing(this, path)) return path;
  return {};
}

void View_Widget::border_changed() {
  border_.refresh(view_->hscroll(), view_->vscroll());
  sync_layouts();
}

void View_Widget::sync_layouts() {
  QStringList names{load_qtext(res::layout_model)};
  const std::vector<GX_Layout*> all = view_->layouts();
  GX_Layout* shown = view_->shown_layout();
  // Stays 0, the model tab, when the shown layout is null or not in the list.
  int current = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const char* name = all[i]->name().ascii();
    names << zy::qstr_from_cp936(name ? name : "");
    // One more than the list index, because the model tab comes first: the layout at index 0 is
    // tab 1.
    if (all[i] == shown) current = int(i) + 1;
  }
  border_.tab_bar()->set_layouts(names, current);
}

// Tab 0 is model space; tab i the drawing's i-th paper layout.
void View_Widget::choose_layout(int index) {
  const std::vector<GX_Layout*> all = view_->layouts();
  // Index 0 and an index past the list both give null, which selects model space.
  GX_Layout* l = index > 0 && size_t(index) <= all.size() ? all[size_t(index) - 1] : nullptr;
  view_->show_layout(l);
  // Sets the tabs from what the view now shows, even if it did not switch.
  sync_layouts();
}

void View_Widget::scroll_action(bool vertical, int action, int position) {
  // Actions without a case below, such as a jump to the minimum, are passed on as other.
  Scroll_Action a = Scroll_Action::other;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: a = Scroll_Action::line_back; break;
    case QAbstractSlider::SliderSingleStepAdd: a = Scroll_Action::line_forward; break;
    case QAbstractSlider::SliderPageStepSub: a = Scroll_Action::page_back; break;
    case QAbstractSlider::SliderPageStepAdd: a = Scroll_Action::page_forward; break;
    case QAbstractSlider::SliderMove: a = Scroll_Action::track; break;
    default: break;
  }
  if (vertical) view_->scroll_vertical(a, position);
  else view_->scroll_horizontal(a, position);
}

void View_Widget::show_border(bool on) { border_.show(on); }

void View_Widget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A frame slower than the frame budget is not drawn inside the input's handling: the
  // picture shown is moved and scaled to where it belongs at once.
  // The frame is then drawn in bands between events, each shown as it is done.
  QTransform t;
  // The quick path needs a frame waiting, a slow last frame and a transform from the old picture
  // to its new place; the last call fills t. Otherwise the frame is painted at once through
  // image().
  if (view_->frame_due() && view_->last_full_ms() > kFrameBudgetMs &&
      view_->preview_transform(t)) {
    // Paints repeat while a banded frame is under way, so it is begun only when none is running.
    if (!view_->frame_in_bands()) view_->begin_frame_in_bands();
    // The moved or shrunken old picture may leave parts of the widget bare.
    p.fillRect(rect(), Qt::black);
    p.setTransform(t);
    p.drawImage(0, 0, zy_window_image(view_->window()));
    p.resetTransform();
    const int rows = view_->band_rows();
    if (rows > 0) {
      // The finished rows count from the top and are drawn unscaled over the preview. The right
      // margin is left out because the scroll bar lies there.
      const QRect done(0, 0, view_->width() - CVuelixView::kMargin, rows);
      p.drawImage(done, view_->surface_image(), done);
    }
    // The flag allows one waiting step however many paints arrive. The zero timer lets pending
    // input be handled before the next band.
    if (!frame_pending_) {
      frame_pending_ = true;
      QTimer::singleShot(0, this, [this] {
        frame_pending_ = false;
        // The frame may have been completed or dropped between the paint and this call.
        if (!view_->frame_due()) return;
        if (!view_->frame_in_bands()) view_->begin_frame_in_bands();
        view_->continue_frame(kBandBudgetMs);
        // The new paint shows the rows done so far and queues the next step, until no frame is
        // due. At 12 ms a step, a frame of 40 ms needs about four.
        update();
      });
    }
    return;
  }
  p.drawImage(0, 0, view_->image());
}

void View_Widget::resizeEvent(QResizeEvent*) {
  // The view gets the full size, border included; the bars lie over its right and bottom margins.
  view_->resize(width(), height());
  border_.lay_out(width(), height());
}

void View_Widget::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  view_->mouse_move(p.x(), p.y(), mouse_flags(e->buttons(), e->modifiers()));
}

void View_Widget::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // The middle button goes straight to the input handler. Buttons other than left, right and
  // middle are ignored.
  if (e->button() == Qt::MiddleButton) return view_->input().middle_down(p.x(), p.y());
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
  view_->button_down(e->button() == Qt::RightButton, p.x(), p.y(),
                     mouse_flags(e->buttons(), e->modifiers()));
}

void View_Widget::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::MiddleButton) return view_->input().middle_up(p.x(), p.y());
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
  // At a release Qt's buttons() no longer holds the button let go, so the flags show just those
  // still down.
  view_->button_up(e->button() == Qt::RightButton, p.x(), p.y(),
                   mouse_flags(e->buttons(), e->modifiers()));
}

void View_Widget::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends this in place of the second press, so for the left button the view sees down, up,
  // double click, up.
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  view_->double_click(p.x(), p.y(), mouse_flags(e->buttons(), e->modifiers()));
}

void View_Widget::wheelEvent(QWheelEvent* e) {
  const QPoint p = e->position().toPoint();
  // The delta is in eighths of a degree: a common wheel gives 120 a notch, positive when turned
  // away from the user.
  view_->wheel(e->angleDelta().y(), p.x(), p.y());
  e->accept();
}

void View_Widget::keyPressEvent(QKeyEvent* e) {
  const int vk = virtual_key(e->key(), e->modifiers() & Qt::KeypadModifier);
  // A key without a virtual code goes to the base class, which leaves it for the parent widgets.
  if (!vk) return QWidget::keyPressEvent(e);
  // Tab and the arrows reach the view ahead of the host's focus handling, with no flags.
  const bool pretranslated =
      vk == int(VK_TAB) || (vk >= int(VK_LEFT) && vk <= int(VK_DOWN));
  // The range test relies on the four arrow codes being consecutive, from left to down. Other keys
  // pass the low 16 bits of their scan code.
  view_->key_down(vk, pretranslated ? 0 : int(e->nativeScanCode() & 0xFFFF),
                  e->modifiers() & Qt::ControlModifier, e->modifiers() & Qt::ShiftModifier);
}

void View_Widget::keyReleaseEvent(QKeyEvent* e) {
  const int vk = virtual_key(e->key(), e->modifiers() & Qt::KeypadModifier);
  // A held key produces repeated releases as well as presses; dropping them gives the view one
  // key_up when the key is really let go.
  if (!vk || e->isAutoRepeat()) return QWidget::keyReleaseEvent(e);
  view_->key_up(vk, int(e->nativeScanCode() & 0xFFFF));
}

// ---- Frame ----

Frame_Widget::Frame_Widget(QWidget* parent) : QMainWindow(parent) {
  // A frame inside the control, not a window of its own.
  setWindowFlags(Qt::Widget);
  setDockOptions(QMainWindow::AnimatedDocks);
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("standard"));
  toolbar_->setIconSize(QSize(16, 16));
  // Docks on every side and floats, as a frame's toolbar with a gripper does.
  toolbar_->setMovable(true);
  toolbar_->setFloatable(true);
  toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
  addToolBar(Qt::TopToolBarArea, toolbar_);
  edge_ = new QFrame(this);
  auto* box = new QVBoxLayout(edge_);
  box->setContentsMargins(0, 0, 0, 0);
  view_ = new View_Widget(edge_);
  box->addWidget(view_);
  setCentralWidget(edge_);
  // Needs the layout of edge_, so it comes after the box is made.
  show_client_edge(false);
  status_ = new QStatusBar(this);
  pane_ = new QLabel(status_);
  status_->addWidget(pane_, 1);
  const char* names[] = {"CAP", "NUM", "SCRL"};
  for (size_t i = 0; i < indicators_.size(); ++i) {
    indicators_[i] = new QLabel(QString::fromLatin1(names[i]), status_);
    // A greyed label means the lock is off.
    indicators_[i]->setEnabled(false);
    status_->addPermanentWidget(indicators_[i]);
  }
  setStatusBar(status_);
  view_->set_status_sink(pane_);
  view_->installEventFilter(new Lock_Key_Watch(this));
  for (const View_Command& c : view_commands()) {
    // Entries of other kinds get no action, so action() returns null for them.
    if (c.kind != View_Command::Kind::run) continue;
    const QString tip = load_qtext(c.tooltip);
    const QString prompt = c.prompt ? load_qtext(c.prompt) : QString();
    // A command without a toolbar button still gets an action, owned by the frame, so that
    // action() can find it.
    auto* a = new QAction(command_icon(c), tip, c.toolbar ? static_cast<QObject*>(toolbar_)
                                                          : static_cast<QObject*>(this));
    a->setToolTip(tip);
    a->setStatusTip(prompt);
    if (c.toolbar) {
      if (c.separator_before) toolbar_->addSeparator();
      toolbar_->addAction(a);
    }
    const int32_t id = c.id;
    connect(a, &QAction::triggered, this, [this, id, prompt] {
      // The prompt stays while the command runs; hovering elsewhere replaces it.
      if (!prompt.isEmpty()) status_->showMessage(prompt);
      view_->view().on_command(id);
      // Shows the command's effect on the buttons at once instead of at the next idle moment.
      update_commands();
    });
    actions_.emplace_back(id, a);
  }
  load_print_settings(print_settings());
  // The command states follow whatever the events just handled changed: they are brought up
  // to date each time the event loop has nothing left and is about to wait. No timer: with
  // nothing happening, nothing runs.
  if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread()))
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { update_commands(); });
  // Gives the buttons their first states before the loop has waited once.
  update_commands();
}

Frame_Widget::~Frame_Widget() = default;

QAction* Frame_Widget::action(int32_t command) const {
  for (const auto& [id, a] : actions_)
    if (id == command) return a;
  return nullptr;
}

// Runs before each wait of the event loop, so it must stay cheap and settle: setting an unchanged
// state does nothing, whereas a change on every call would keep waking the loop.
void Frame_Widget::update_commands() {
  CVuelixView& v = view_->view();
  for (const auto& [id, a] : actions_) {
    a->setEnabled(v.command_enabled(id));
    const bool checked = v.command_checked(id);
    if (checked != a->isChecked()) {
      // setChecked() has no effect on an action that is not checkable. An action therefore becomes
      // checkable when first checked and stays so. Setting the state this way does not emit
      // triggered, so the command is not run.
      a->setCheckable(checked || a->isCheckable());
      a->setChecked(checked);
    }
  }
  const Lock_Keys k = lock_keys();
  // In the order of the labels CAP, NUM and SCRL.
  const bool on[] = {k.caps, k.num, k.scroll};
  for (size_t i = 0; i < indicators_.size(); ++i) indicators_[i]->setEnabled(on[i]);
}

// isHidden() tells what was asked of the bar itself, so the answer holds even while the frame is
// not yet on screen.
bool Frame_Widget::toolbar_visible() const { return !toolbar_->isHidden(); }
void Frame_Widget::show_toolbar(bool on) { toolbar_->setVisible(on); }
bool Frame_Widget::status_bar_visible() const { return !status_->isHidden(); }
void Frame_Widget::show_status_bar(bool on) { status_->setVisible(on); }
void Frame_Widget::show_scroll(bool on) { view_->show_border(on); }

void Frame_Widget::show_client_edge(bool on) {
  // The sunken two-pixel edge of a window with a client edge.
  edge_->setFrameStyle(on ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
  edge_->setLineWidth(on ? 2 : 0);
  edge_->layout()->setContentsMargins(0, 0, 0, 0);
  edge_->update();
}

bool Frame_Widget::client_edge() const { return edge_->frameStyle() != int(QFrame::NoFrame); }

// ---- Control ----

Control_Widget::Control_Widget(CVuelixCtrl& ctrl, QWidget* parent) : QFrame(parent), ctrl_(ctrl) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  frame_ = new Frame_Widget(this);
  box->addWidget(frame_);
  resize(200, 200);
  set_border(true);  // a new control shows a single border
  // The view exists once the frame is built, so the control is attached last. ctrl_ is a reference
  // that the destructor uses too, so the control must outlive this widget.
  ctrl_.attach(&frame_->view_widget()->view(), this);
}

// Runs while the frame and its view still exist, as child widgets are deleted later, in the base
// class destructor.
Control_Widget::~Control_Widget() { ctrl_.detach_view(&frame_->view_widget()->view()); }

void Control_Widget::set_border(bool on) {
  setFrameStyle(on ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
  setLineWidth(on ? 1 : 0);
}

}  // namespace vuelix
