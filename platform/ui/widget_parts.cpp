// The widget and print-system parts of the platform layer (see ui_parts.h): Qt message
// boxes and file dialogs, and print-system queues over QPrinter.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStringList>
#include <QTranslator>
#include <QWidget>
#include <optional>

#include "platform/codec.h"
#include "platform/file_dialog.h"
#include "platform/ui/ui_parts.h"
#include "platform/ui_service.h"

namespace zy {
namespace {

// IDOK..IDNO pair one to one with Qt's standard buttons, and from_qt is the inverse. Any other
// number becomes NoButton, for which the box has no button.
QMessageBox::StandardButton to_qt(int answer) {
  switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

// 0 lies outside IDOK..IDNO, so show_qt_box can read it as "no answer" and use the close answer
// instead.
int from_qt(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return 0;
  }
}

// The icon is a number inside its field, not a set of bits: 0x30 (exclamation) contains both 0x10
// and 0x20, so the whole masked field is compared. Flags 0x34 give 0x30, a Warning icon.
QMessageBox::Icon icon_of(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Qt words the details button ("Show Details...") in English where no Qt translation is
// installed, and words it again on every click. While a box in Chinese is up, Qt finds the
// Chinese words here.
class DetailsWords : public QTranslator {
 public:
  // The language is read once and kept in on_, so the destructor removes the translator exactly
  // when it was installed, even if set_ui_english is called in between.
  DetailsWords() : on_(!ui_english()) {
    if (on_) QCoreApplication::installTranslator(this);
  }
  ~DetailsWords() override {
    if (on_) QCoreApplication::removeTranslator(this);
  }
  DetailsWords(const DetailsWords&) = delete;
  DetailsWords& operator=(const DetailsWords&) = delete;
  // No translation file is loaded, which the base class would report as empty; the words come from
  // translate() instead.
  bool isEmpty() const override { return false; }
  // A null string means "not mine": Qt then asks the next translator and at last uses the source
  // text. Only the two texts of the details button are answered.
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (qstrcmp(context, "QMessageBox") != 0) return {};
    if (qstrcmp(source, "Show Details...") == 0) return QString::fromUtf8("显示详细信息...");
    if (qstrcmp(source, "Hide Details...") == 0) return QString::fromUtf8("隐藏详细信息...");
    return {};
  }

 private:
  bool on_;
};

// The window the user works in: the active one, else (no window manager has activated one)
// the first shown main window.
QWidget* box_parent() {
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() == Qt::Window) return w;
  // Without a parent the box is a top-level window of its own.
  return nullptr;
}

int show_qt_box(std::string_view text, std::string_view caption, UINT flags,
                std::string_view details) {
  // Declared before the box, so it is destroyed after it: the words are installed before
  // setDetailedText makes the button and stay while the box can still reword it.
  std::optional<DetailsWords> words;
  if (!details.empty()) words.emplace();
  // Over the window the user works in, not in the middle of the screen.
  QMessageBox box(icon_of(flags), qstr_from_cp936(caption), qstr_from_cp936(text),
                  QMessageBox::NoButton, box_parent());
  if (!details.empty()) box.setDetailedText(qstr_from_cp936(details));
  for (int id : message_box_buttons(flags)) box.addButton(to_qt(id));
  // Example: MB_YESNO | MB_DEFBUTTON2 gives IDNO, so Enter presses No.
  if (QAbstractButton* def = box.button(to_qt(message_box_default(flags))))
    box.setDefaultButton(qobject_cast<QPushButton*>(def));
  // Set explicitly because Qt would otherwise choose by button role: for plain MB_YESNO it would
  // take No, while message_box_close_answer gives the default, IDYES.
  if (QAbstractButton* esc = box.button(to_qt(message_box_close_answer(flags)))) box.setEscapeButton(esc);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // No clicked button, or one that is not a standard button, gives 0 and so the close answer.
  int answer = clicked ? from_qt(box.standardButton(clicked)) : 0;
  return answer ? answer : message_box_close_answer(flags);
}

// "All Files (*.*);;Drawings (*.dwg *.dxf)" from the pairs.
QString qt_filter(const FileDialogRequest& r) {
  // Qt separates patterns by spaces and filters by ";;", so the pair "Drawings", "*.dwg;*.dxf"
  // becomes "Drawings (*.dwg *.dxf)". No pairs give an empty filter.
  QStringList parts;
  for (const auto& [desc, patterns] : r.filters) {
    QString p = qstr_from_cp936(patterns);
    p.replace(QLatin1Char(';'), QLatin1Char(' '));
    parts << qstr_from_cp936(desc) + QStringLiteral(" (") + p + QStringLiteral(")");
  }
  return parts.join(QStringLiteral(";;"));
}

// `chosen` is written only when the result is true; a cancelled dialog leaves it as it was.
bool show_qt_dialog(const FileDialogRequest& r, std::string& chosen) {
  QString dir = r.initial_dir.empty() ? QDir::currentPath() : qstr_from_cp936(r.initial_dir);
  // Stored names may use either separator.
  dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString start = dir;
  if (!r.initial_name.empty()) {
    QString name = qstr_from_cp936(r.initial_name);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // QDir::filePath returns an absolute name unchanged, so a stored full path overrides `dir`.
    start = QDir(dir).filePath(name);
  }
  QString title = qstr_from_cp936(r.title);
  QString result = r.open ? QFileDialog::getOpenFileName(nullptr, title, start, qt_filter(r))
                          : QFileDialog::getSaveFileName(nullptr, title, start, qt_filter(r));
  // Qt reports a cancelled dialog as an empty path.
  if (result.isEmpty()) return false;
  chosen = cp936_from_qstr(result);
  return true;
}

// Sole owner of the QPrinter: the reference device() returns is valid only while this object
// lives.
class QueueOverQPrinter final : public PrintQueue {
 public:
  explicit QueueOverQPrinter(std::unique_ptr<QPrinter> printer) : p_(std::move(printer)) {}
  QPagedPaintDevice& device() override { return *p_; }
  int resolution() const override { return p_->resolution(); }
  void print_to_file(const QString& file) override {
    // The format is set explicitly because Qt infers PDF only from a ".pdf" suffix; a file with
    // another suffix gets PDF too.
    p_->setOutputFormat(QPrinter::PdfFormat);
    p_->setOutputFileName(file);
  }
  void set_doc_name(const QString& name) override { p_->setDocName(name); }
  void abort() override { p_->abort(); }
  QString output_file() const override {
    return p_->outputFormat() == QPrinter::PdfFormat ? p_->outputFileName() : QString();
  }

 private:
  std::unique_ptr<QPrinter> p_;
};

// Needs at least one character after the prefix: a bare "PDF:" is looked up as a queue name, and
// so is a mixed-case "Pdf:x".
bool starts_with_pdf(const std::string& s) {
  return s.size() > 4 && (s.compare(0, 4, "PDF:") == 0 || s.compare(0, 4, "pdf:") == 0);
}

std::unique_ptr<PrintQueue> open_print_queue(const std::string& name, int dpi) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setResolution(dpi);
  printer->setFullPage(false);
  if (starts_with_pdf(name)) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    // "PDF:/tmp/a.pdf" prints to "/tmp/a.pdf"; no print-system queue is looked up.
    printer->setOutputFileName(qstr_from_cp936(name.substr(4)));
  } else {
    // The name is looked up first, so an unknown one yields null here instead of a printer object
    // without a queue.
    QPrinterInfo info = QPrinterInfo::printerInfo(qstr_from_cp936(name));
    if (info.isNull()) return nullptr;
    printer->setPrinterName(info.printerName());
    if (!printer->isValid()) return nullptr;
  }
  return std::make_unique<QueueOverQPrinter>(std::move(printer));
}

std::string default_printer() {
  QPrinterInfo def = QPrinterInfo::defaultPrinter();
  return def.isNull() ? std::string() : cp936_from_qstr(def.printerName());
}

// Filled by position: the order must match the members of UiParts. The table is static, so the
// pointer handed out stays valid as long as the library is loaded.
const UiParts kParts = {show_qt_box, show_qt_dialog, open_print_queue, default_printer};

}  // namespace
}  // namespace zy

// ui_parts() finds this by its plain name through dlsym; the extern "C" on the header's
// declaration keeps the name unmangled, so a rename must be made in both places.
const zy::UiParts* zy_platform_ui_parts() { return &zy::kParts; }
