#include "viewer/dialogs/find_text_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/text/gx_text.h"
#include "platform/gdi/window.h"
#include "viewer/control/vuelix_resources.h"

namespace vuelix {
namespace {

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
  op.invalidate();
}

}  // namespace

bool Text_Finder::matches(const GX_Text& t, const QString& text) {
  return decoded(t.string()).contains(text, Qt::CaseSensitive);
}

Text_Finder::Result Text_Finder::find_next(const QString& text, GX_Operation* op,
                                           bool* restarted) {
  if (restarted) *restarted = false;
  match_ = nullptr;
  if (!op) op = g_operation_list.is_empty() ? nullptr : g_active_operation;
  GX_Drawing* d = op ? op->drawing() : nullptr;
  // Another drawing than last time: the old position means nothing there.
  if (d != drawing_) started_ = false;
  drawing_ = d;
  if (!d) return Result::none;
  if (!started_) {
    next_ = d->object_list().get_head();
    started_ = true;
    if (restarted) *restarted = true;
  }
  while (next_) {
    GX_Object* e = next_;
    next_ = e->next();
    if (e->object_id() == gx_id::id_text && matches(*static_cast<GX_Text*>(e), text)) {
      match_ = static_cast<GX_Text*>(e);
      centre_on(*op, match_->base_pos());
      return Result::found;
    }
  }
  // The end of the list: the next press starts again at the first entity.
  started_ = false;
  return Result::end;
}

CFindTextDlg::CFindTextDlg(QWidget* parent) : QDialog(parent) {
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

Text_Finder::Result CFindTextDlg::find_next() {
  bool restarted = false;
  const Text_Finder::Result r = finder_.find_next(edit_->text(), nullptr, &restarted);
  if (restarted) status_->setText(load_qtext(res::find_restarted));
  return r;
}

}  // namespace vuelix
