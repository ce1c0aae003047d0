/*
 * Shows a control's properties as form fields and writes edits back by property name through the
 * same dispatch interface. Each name doubles as its widget's object name, which is how Apply finds
 * the field again. Each widget also carries a baseline value as a dynamic property, and Apply
 * writes only where the two differ. The target must be set before the page is created, because the
 * fields are filled as they are built.
 */
#include "viewer/control/vuelix_prop_page.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codec.h"
#include "platform/ui_service.h"
#include "viewer/control/vuelix_app.h"

namespace {

const zy::com::DispatchTable<CVuelixPropPage>& page_table() {
  static const zy::com::DispatchTable<CVuelixPropPage> t;
  return t;
}

// The switches, each a short property shown as a check box.
constexpr const char* kSwitches[] = {"DisplayBorderStyle", "DisplayClientEdge",
                                     "DisplayStandardBar", "DisplayStatusBar", "DisplayScroll"};
constexpr const char* kTexts[] = {"DocumentName", "AppTitle"};
constexpr const char* kBackColor = "BackColor";
// The value a control keeps for "not edited".
const char* const kInitial = "initial";

// Without a target the variant stays as constructed. The call's result is not looked at, so the
// caller works with whatever the call left in `v`.
zy::com::Variant get(zy::com::Dispatch* d, const char* name) {
  zy::com::Variant v;
  if (d) d->call(name, {}, &v);
  return v;
}

QString colour_style(QRgb rgb) {
  return QStringLiteral("background-color: %1").arg(QColor(rgb).name());
}

}  // namespace

// Pairs with the call in the destructor; copying is deleted, so each page reports once in each
// direction.
CVuelixPropPage::CVuelixPropPage() : dispatch_(*this, page_table()) {
  vuelix::vuelix_app().object_created();
}

CVuelixPropPage::~CVuelixPropPage() { vuelix::vuelix_app().object_destroyed(); }

std::string CVuelixPropPage::caption() const {
  return vuelix::vuelix_app().text(vuelix::res::page_caption);
}

QWidget* CVuelixPropPage::create_page(QWidget* parent) {
  // Apply searches this widget, so it works on the page created last.
  page_ = new QWidget(parent);
  auto* form = new QFormLayout(page_);
  for (const char* name : kTexts) {
    auto* edit = new QLineEdit(zy::qstr_from_cp936(get(target_, name).cp936()), page_);
    edit->setObjectName(QLatin1String(name));
    edit->setProperty(kInitial, edit->text());
    form->addRow(QLatin1String(name), edit);
  }
  auto* colour = new QPushButton(page_);
  colour->setObjectName(QLatin1String(kBackColor));
  // A COLORREF is 0x00BBGGRR.
  const int32_t ref = get(target_, kBackColor).i4();
  // For example 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF; qRgb adds full alpha, making
  // 0xFF0080FF.
  const QRgb rgb = qRgb(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
  // A button has no value of its own, so "rgb" holds the colour now chosen while the baseline
  // keeps the one to compare with.
  colour->setProperty(kInitial, rgb);
  colour->setProperty("rgb", rgb);
  colour->setStyleSheet(colour_style(rgb));
  QObject::connect(colour, &QPushButton::clicked, colour, [colour] {
    if (!zy::dialogs_possible()) return;
    const QColor c = QColorDialog::getColor(QColor(colour->property("rgb").toUInt()), colour);
    // A cancelled colour dialog returns an invalid colour, which leaves the choice as it was.
    if (!c.isValid()) return;
    colour->setProperty("rgb", c.rgb());
    colour->setStyleSheet(colour_style(c.rgb()));
  });
  form->addRow(QLatin1String(kBackColor), colour);
  for (const char* name : kSwitches) {
    auto* box = new QCheckBox(QLatin1String(name), page_);
    box->setObjectName(QLatin1String(name));
    box->setChecked(get(target_, name).i2() != 0);
    // The baseline is the box's state, not the number read: a property holding 5 shows as checked
    // and is not rewritten as 1 unless the box is changed.
    box->setProperty(kInitial, box->isChecked());
    form->addRow(box);
  }
  return page_;
}

// The button handlers capture this page object, so it must outlive the dialog returned here.
std::unique_ptr<QDialog> CVuelixPropPage::create_dialog(QWidget* parent) {
  auto dlg = std::make_unique<QDialog>(parent);
  dlg->setWindowTitle(zy::qstr_from_cp936(caption()));
  auto* box = new QVBoxLayout(dlg.get());
  box->addWidget(create_page(dlg.get()));
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, dlg.get());
  box->addWidget(buttons);
  QDialog* d = dlg.get();
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, [this, d] {
    Apply();
    d->accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, d,
                   [this] { Apply(); });
  return dlg;
}

// With no target or no page there is nothing to write, which counts as success. A failed put does
// not stop the later ones.
HRESULT CVuelixPropPage::Apply() {
  if (!target_ || !page_) return S_OK;
  HRESULT first = S_OK;
  auto put = [&](const char* name, zy::com::Variant v) {
    const HRESULT hr = target_->put(name, std::move(v));
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  };
  // Each value written once per change: the next Apply compares with what was written.
  for (const char* name : kTexts) {
    auto* edit = page_->findChild<QLineEdit*>(QLatin1String(name));
    if (edit->text() == edit->property(kInitial).toString()) continue;
    put(name, zy::com::Variant::from_cp936(zy::utf8_to_cp936(edit->text().toStdString())));
    edit->setProperty(kInitial, edit->text());
  }
  auto* colour = page_->findChild<QPushButton*>(QLatin1String(kBackColor));
  const QRgb rgb = colour->property("rgb").toUInt();
  if (rgb != colour->property(kInitial).toUInt()) {
    // The reverse of the conversion in create_page, with alpha dropped: 0xFF0080FF goes back to
    // 0x00FF8000.
    put(kBackColor, int32_t(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16)));
    colour->setProperty(kInitial, rgb);
  }
  for (const char* name : kSwitches) {
    auto* box = page_->findChild<QCheckBox*>(QLatin1String(name));
    if (box->isChecked() == box->property(kInitial).toBool()) continue;
    put(name, int16_t(box->isChecked() ? 1 : 0));
    box->setProperty(kInitial, box->isChecked());
  }
  return first;
}
