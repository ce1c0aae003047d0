/*
 * Builds a file dialog out of Qt's widget-based one by finding its inner widgets by object name
 * and adding a places bar and a preview column. A click in the bar emits jump, which changes the
 * dialog's directory; directoryEntered flows back so that the bar lights the matching place. A
 * change of the current file goes to selection_changed, which feeds the pane while the preview is
 * on. ask_open_drawing runs the whole and stores the chosen folder in a process-wide variable,
 * which file_places reads when the next bar is built.
 */
#include "viewer/dialogs/bx_file_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

#include "viewer/ground/vuelix_resources.h"
#include "viewer/dialogs/preview_pane.h"

namespace vuelix {
namespace {

constexpr int kPlaceIcon = 32;

// A function-local static, so the folder outlives each dialog and is empty until a file has been
// chosen in this process.
QString& chosen_folder() {
  static QString folder;
  return folder;
}

// Turns a missing folder, or a path that is not a folder, into an empty string, the mark by which
// the bar disables a button.
QString existing(const QString& dir) {
  return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QString();
}

// Gives two spellings of one folder the same text, with symbolic links and ".." resolved.
// canonicalFilePath() is empty for a path that does not exist, so such a path is only tidied as
// text.
QString same_form(const QString& dir) {
  const QString c = QFileInfo(dir).canonicalFilePath();
  return c.isEmpty() ? QDir::cleanPath(dir) : c;
}

// Asks the desktop's icon theme first and falls back to the style's own pixmap where the theme
// lacks the name. A command outside the table gets a null icon.
QIcon place_icon(int command, const QStyle& style) {
  struct Icon {
    int command;
    const char* theme;
    QStyle::StandardPixmap fallback;
  };
  static constexpr Icon icons[] = {
      {4097, "document-open-recent", QStyle::SP_FileDialogContentsView},
      {4098, "folder-documents", QStyle::SP_DirIcon},
      {4099, "user-desktop", QStyle::SP_DesktopIcon},
      {4100, "user-bookmarks", QStyle::SP_DirHomeIcon},
      {4101, "network-workgroup", QStyle::SP_DriveNetIcon},
  };
  for (const Icon& i : icons)
    if (i.command == command)
      return QIcon::fromTheme(QLatin1String(i.theme), style.standardIcon(i.fallback));
  return {};
}

}  // namespace

// Looks at the file system anew on each call, so a network mount or history folder that appears
// later shows up only in a bar built after that.
std::vector<File_Place> file_places() {
  const auto where = [](QStandardPaths::StandardLocation l) {
    return existing(QStandardPaths::writableLocation(l));
  };
  // The desktop mounts network shares (smb, sftp ...) here.
  const QString network = QStringLiteral("/run/user/%1/gvfs").arg(::getuid());
  return {
      {res::place_history, 4097, existing(chosen_folder())},
      {res::place_documents, 4098, where(QStandardPaths::DocumentsLocation)},
      {res::place_desktop, 4099, where(QStandardPaths::DesktopLocation)},
      {res::place_favourites, 4100, where(QStandardPaths::HomeLocation)},
      {res::place_network, 4101, existing(network)},
  };
}

void remember_chosen_folder(const QString& folder) { chosen_folder() = folder; }

CPlacesBar::CPlacesBar(QWidget* parent) : QWidget(parent), places_(file_places()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Every place gets a button, even a disabled one, so buttons_[i] and places_[i] always describe
  // the same place; select_folder relies on that.
  for (const File_Place& p : places_) {
    auto* b = new QToolButton(this);
    b->setText(load_qtext(p.label));
    b->setIcon(place_icon(p.command, *style()));
    b->setIconSize(QSize(kPlaceIcon, kPlaceIcon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    b->setEnabled(!p.folder.isEmpty());
    b->setToolTip(p.folder);
    // Captured by value because the handler runs long after this loop and its reference p are
    // gone.
    const QString folder = p.folder;
    connect(b, &QToolButton::clicked, this, [this, folder] {
      // A click toggles a checkable button, so clicking the lit place would switch it off.
      // Selecting by folder sets every button again before the jump is announced.
      select_folder(folder);
      emit jump(folder);
    });
    column->addWidget(b);
    buttons_.push_back(b);
  }
  column->addStretch();
}

// An empty folder, or one that belongs to no place, clears all the buttons.
void CPlacesBar::select_folder(const QString& folder) {
  const QString want = folder.isEmpty() ? QString() : same_form(folder);
  bool taken = false;
  for (size_t i = 0; i < places_.size(); ++i) {
    // Only the first match from the top is lit, since places can share a folder. If the last file
    // came from the desktop folder, places 0 and 2 both match and only 0 is checked, even when 2
    // was the one clicked.
    const bool on = !taken && !want.isEmpty() && !places_[i].folder.isEmpty() &&
                    same_form(places_[i].folder) == want;
    taken = taken || on;
    buttons_[i]->setChecked(on);
  }
}

int CPlacesBar::selected() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return int(i);
  return -1;
}

const std::vector<File_Filter>& open_file_filters() {
  static const std::vector<File_Filter> filters = {
      {nullptr,
       "*.dwg;*.dxf;*.jxm;*.dgn;*.dwf;*.krx;*.jpg;*.bmp;*.tif;*.jxn;*.png;*.plt;*.rml;*.mif;*.wmf;*"
       ".emf",
       res::filter_supported},
      {"RedlineXML(*.rml)", "*.rml"},
      {nullptr, "*.krx", res::filter_krx},
      {nullptr, "*.dwg;*.dxf;*.dwf", res::filter_acad},
      {nullptr, "*.dgn", res::filter_dgn},
      {nullptr, "*.mif", res::filter_mif},
      {nullptr, "*.jpg;*.bmp;*.tif;*.wmf;*.emf;*.gif;*.tga;*.png;*.pcx;*.ico", res::filter_raster},
      {"HPGL(*.hgl,*.plt)", "*.hgl;*.plt"},
      {"Jpeg (*.jpg)", "*.jpg"},
      {"Bitmap (*.bmp)", "*.bmp"},
      {"Gif (*.gif)", "*.gif"},
      {"Ico (*.ico)", "*.ico"},
      {"Tga (*.tga)", "*.tga"},
      {"Pcx (*.pcx)", "*.pcx"},
      {"WMF (*.wmf)", "*.wmf"},
      {"EMF (*.emf)", "*.emf"},
      {"Png (*.png)", "*.png"},
      {"Mng (*.mng)", "*.mng"},
      {"Tiff (*.tif)", "*.tif"},
      {"Pnm (*.pnm)", "*.pnm"},
      {"Ppm (*.ppm)", "*.ppm"},
      {"Pgm (*.pgm)", "*.pgm"},
      {"Ras (*.ras)", "*.ras"},
      {"dwg (*.dwg)", "*.dwg"},
      {"dxf (*.dxf)", "*.dxf"},
      {"dwf (*.dwf)", "*.dwf"},
      {"Dgn (*.dgn)", "*.dgn"},
      {"Access Database mdb (*.mdb)", "*.mdb"},
      {nullptr, "*.*", res::filter_all},
  };
  return filters;
}

// Makes one Qt filter string per entry, in the same order. For example, "HPGL(*.hgl,*.plt)" with
// "*.hgl;*.plt" becomes "HPGL(*.hgl,*.plt) (*.hgl *.plt)", where Qt reads only the last group as
// patterns.
QStringList qt_name_filters(const std::vector<File_Filter>& filters) {
  QStringList out;
  for (const File_Filter& f : filters) {
    // Qt takes the patterns from the last parentheses, space-separated; the shown text is
    // what comes before them.
    QString patterns = QString::fromUtf8(f.patterns);
    patterns.replace(';', ' ');
    // "*.*" means every file on Windows, also those without an extension.
    if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
    // A null text means the wording comes from the string table through text_id.
    const QString text = f.text ? QString::fromUtf8(f.text) : load_qtext(f.text_id);
    out << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return out;
}

BXFileDialog::BXFileDialog(bool open, bool preview, bool sizing, QWidget* parent)
    : QFileDialog(parent),
      pane_(new CPreviewPane(this)),
      places_(new CPlacesBar(this)),
      box_(new QCheckBox(load_qtext(res::file_preview), this)),
      preview_on_(preview) {
  // Has to come before the child lookups and layout() below: a native dialog has none of the
  // widgets they look for.
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::HideNameFilterDetails);
  setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  setSizeGripEnabled(sizing);

  setLabelText(QFileDialog::Accept,
               load_qtext(open ? res::file_open_button : res::file_save_button));
  // Looked up after setAcceptMode, because the mode decides whether the button box holds an Open
  // or a Save button.
  if (QPushButton* b = accept_button())
    b->setIcon(style()->standardIcon(open ? QStyle::SP_DialogOpenButton
                                          : QStyle::SP_DialogSaveButton));

  // The places bar takes the place of Qt's side bar.
  if (auto* split = findChild<QSplitter*>(QStringLiteral("splitter"))) {
    // Index 0 puts the bar at the left end of the splitter, where the side bar was. If Qt names
    // its widgets differently, the lookup gives null and this step is skipped.
    split->insertWidget(0, places_);
    if (QWidget* side = findChild<QWidget*>(QStringLiteral("sidebar"))) side->hide();
  }
  connect(places_, &CPlacesBar::jump, this, [this](const QString& folder) {
    setDirectory(folder);
    // The file name typed before the jump belongs to the old folder.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
  });
  connect(this, &QFileDialog::directoryEntered, places_, &CPlacesBar::select_folder);
  // The starting folder is set by hand, as no directoryEntered has reached the bar yet.
  places_->select_folder(directory().absolutePath());

  // Set before toggled is connected, so the pane is told its first state directly on the next
  // line.
  box_->setChecked(preview_on_);
  pane_->set_preview_on(preview_on_);
  box_->setVisible(preview);
  pane_->setVisible(preview);
  connect(box_, &QCheckBox::toggled, this, [this](bool on) {
    preview_on_ = on;
    pane_->set_preview_on(on);
  });
  connect(this, &QFileDialog::currentChanged, this, &BXFileDialog::selection_changed);

  // The non-native dialog lays itself out on a grid; the preview takes a new column.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    auto* side = new QVBoxLayout;
    side->addWidget(pane_, 1);
    side->addWidget(box_);
    // Columns count from 0, so columnCount() is the index of the first free one: a grid of 3
    // columns gets the preview in column 3, spanning all rows.
    grid->addLayout(side, 0, grid->columnCount(), grid->rowCount(), 1);
  }
}

// Tries Open first and then Save, so one call serves both modes.
QPushButton* BXFileDialog::accept_button() const {
  auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (!box) return nullptr;
  QPushButton* b = box->button(QDialogButtonBox::Open);
  return b ? b : box->button(QDialogButtonBox::Save);
}

// Folders and an empty path are ignored, so the pane keeps its last file while the user browses.
// isDir() follows symbolic links, so a link to a folder is ignored too.
void BXFileDialog::selection_changed(const QString& path) {
  if (path.isEmpty() || QFileInfo(path).isDir()) return;
  if (preview_on_) pane_->show_file(resolve_shortcut(path));
}

// On cancel, path and the remembered folder stay as they were.
bool ask_open_drawing(QWidget* parent, std::string& path) {
  BXFileDialog dialog(true, true, true, parent);
  dialog.setNameFilters(qt_name_filters(open_file_filters()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  remember_chosen_folder(QFileInfo(dialog.selectedFiles().front()).absolutePath());
  path = dialog.selectedFiles().front().toStdString();
  return true;
}

}  // namespace vuelix
