#include "viewer/dialogs/find_text_dlg.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/text/gx_text.h"
#include "platform/gdi/window.h"
#include "viewer/ground/active_operation.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/tools/select_tool.h"

namespace vuelix {
namespace {

// Room kept around a found text whose box is not known yet, in pixels.
constexpr int kHitMargin = 8;

QString decoded(const GX_String& s) {
  const char16_t* u = s.unicode();
  return u ? QString::fromUtf16(u) : QString();
}

void centre_on(GX_Operation& op, const Zy_Pt& p) {
  GX_Draw_Render* r = op.draw_render();
  if (!r || !op.wnd()) return;
  RECT c{};
  GetClientRect(op.wnd(), &c);
  const Zy_Pt centre = Zy_Pt((c.right - c.left) / 2, (c.bottom - c.top) / 2, 0) *
                       r->screen_to_drawing();
  op.pan_view(p, centre);
}

// The object of `h` while it is still an entity of `d`'s model space.
GX_Object* entity_of(GX_Handle h, GX_Drawing& d) {
  GX_Object* o = gx_handles::lookup(h);
  return o && o->owner_list() == &d.object_list() ? o : nullptr;
}

}  // namespace

bool Text_Finder::matches(const GX_Text& t, const QString& text) {
  return decoded(t.string()).contains(text, Qt::CaseSensitive);
}

bool Text_Finder::same_drawing(const std::shared_ptr<GX_Drawing>& d) const {
  // The weak share holds the old drawing's control block, so a new drawing at the old
  // address is still told apart.
  return !drawing_.expired() && !drawing_.owner_before(d) && !d.owner_before(drawing_);
}

GX_Text* Text_Finder::last_match() const {
  const std::shared_ptr<GX_Drawing> d = drawing_.lock();
  GX_Object* o = d && match_ ? entity_of(match_, *d) : nullptr;
  return o && o->object_id() == gx_id::id_text ? static_cast<GX_Text*>(o) : nullptr;
}

Text_Finder::Result Text_Finder::find_next(const QString& text, GX_Operation* op,
                                           bool* restarted) {
  bool from_first = false;
  match_ = 0;
  const std::shared_ptr<GX_Drawing> d = op ? op->shared_drawing() : nullptr;
  if (!d) {
    if (restarted) *restarted = false;
    drawing_.reset();
    started_ = false;
    return Result::none;
  }
  // Another drawing than last time, or the next entity gone from it: the old position means
  // nothing now.
  if (!same_drawing(d) || (next_ && !entity_of(next_, *d))) started_ = false;
  drawing_ = d;
  GX_Object* next = nullptr;
  if (started_) {
    next = next_ ? entity_of(next_, *d) : nullptr;
  } else {
    next = d->object_list().get_head();
    started_ = true;
    from_first = true;
  }
  if (restarted) *restarted = from_first;
  while (next) {
    GX_Object* e = next;
    next = e->next();
    if (e->object_id() == gx_id::id_text && matches(*static_cast<GX_Text*>(e), text)) {
      next_ = next ? next->handle() : 0;
      auto* hit = static_cast<GX_Text*>(e);
      match_ = hit->handle();
      // The kernel reads its settings through the active operation: make it this view's.
      Active_Operation_Scope active(op);
      op->clear_selectlist(false);
      op->add_entity_to_selection(hit, false);
      centre_on(*op, hit->base_pos());
      // The selection tool's grips move to the found text (their box is in pixels: after the
      // view moved).
      if (auto* select = dynamic_cast<CSelectTool*>(op->get_active_tool()))
        select->update_grips();
      op->invalidate();
      return Result::found;
    }
  }
  // The end of the list: the next press starts again at the first entity.
  next_ = 0;
  started_ = false;
  return from_first ? Result::not_found : Result::end;
}

QPoint place_off(const QRect& dialog, const QRect& hit, const QRect& screen) {
  if (!dialog.intersects(hit)) return dialog.topLeft();
  const int w = dialog.width(), h = dialog.height();
  auto clamp_x = [&](int x) {
    return std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - w));
  };
  auto clamp_y = [&](int y) {
    return std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - h));
  };
  if (hit.bottom() + 1 + h <= screen.bottom() + 1)
    return {clamp_x(dialog.left()), hit.bottom() + 1};
  if (hit.top() - h >= screen.top()) return {clamp_x(dialog.left()), hit.top() - h};
  if (hit.right() + 1 + w <= screen.right() + 1) return {hit.right() + 1, clamp_y(dialog.top())};
  return {clamp_x(hit.left() - w), clamp_y(dialog.top())};
}

CFindTextDlg::CFindTextDlg(GX_Operation* op, QWidget* parent) : QDialog(parent), op_(op) {
  setWindowTitle(load_qtext(res::find_caption));
  auto* group = new QGroupBox(load_qtext(res::find_prompt), this);
  edit_ = new QLineEdit(group);
  auto* gl = new QVBoxLayout(group);
  gl->addWidget(edit_);
  next_ = new QPushButton(load_qtext(res::find_next), this);
  next_->setDefault(true);
  auto* quit = new QPushButton(load_qtext(res::find_quit), this);
  status_ = new QLabel(load_qtext(res::find_starting), this);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(next_);
  buttons->addWidget(quit);
  buttons->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(group, 1);
  top->addLayout(buttons);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(status_);
  connect(next_, &QPushButton::clicked, this, [this] { find_next(); });
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

QRect CFindTextDlg::match_on_screen() const {
  // Read through const: the writable rect() would tell the area index it changed.
  const GX_Text* t = finder_.last_match();
  GX_Draw_Render* r = op_ ? op_->draw_render() : nullptr;
  if (!t || !r || !parentWidget()) return {};
  const Zy_Tran& d2s = r->drawing_to_screen();
  const Zy_Pt at = t->base_pos() * d2s;
  QRect px(QPoint(int(at.x) - kHitMargin, int(at.y) - kHitMargin),
           QSize(2 * kHitMargin, 2 * kHitMargin));
  const Zy_Rect& box = t->rect();
  if (box.rb().x > box.lt().x) {
    const Zy_Pt a = box.lt() * d2s, b = box.rb() * d2s;
    px |= QRect(QPoint(int(std::min(a.x, b.x)), int(std::min(a.y, b.y))),
                QPoint(int(std::max(a.x, b.x)), int(std::max(a.y, b.y))));
  }
  return QRect(parentWidget()->mapToGlobal(px.topLeft()), px.size());
}

Text_Finder::Result CFindTextDlg::find_next() {
  bool restarted = false;
  const Text_Finder::Result r = finder_.find_next(edit_->text(), op_, &restarted);
  switch (r) {
    case Text_Finder::Result::found: {
      if (restarted) status_->setText(load_qtext(res::find_restarted));
      const QRect hit = match_on_screen();
      if (hit.isEmpty()) break;
      const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
      const QRect area = s ? s->availableGeometry() : QRect(frameGeometry());
      // A window's position is its frame's.
      const QPoint to = place_off(frameGeometry(), hit, area);
      if (to != frameGeometry().topLeft()) move(to);
      break;
    }
    case Text_Finder::Result::not_found:
      status_->setText(load_qtext(res::find_not_found).replace(QLatin1String("%1"), edit_->text()));
      break;
    case Text_Finder::Result::end: status_->setText(load_qtext(res::find_wrapped)); break;
    case Text_Finder::Result::none: break;
  }
  return r;
}

}  // namespace vuelix
