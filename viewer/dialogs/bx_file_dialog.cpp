#include "viewer/dialogs/bx_file_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/codec.h"
#include "viewer/control/vuelix_resources.h"
#include "viewer/dialogs/preview_pane.h"

namespace vuelix {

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

QStringList qt_name_filters(const std::vector<File_Filter>& filters) {
  QStringList out;
  for (const File_Filter& f : filters) {
    // Qt takes the patterns from the last parentheses, space-separated; the shown text is
    // what comes before them.
    QString patterns = QString::fromUtf8(f.patterns);
    patterns.replace(';', ' ');
    // "*.*" means every file on Windows, also those without an extension.
    if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
    const QString text = f.text ? QString::fromUtf8(f.text) : load_qtext(f.text_id);
    out << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return out;
}

BXFileDialog::BXFileDialog(bool open, bool preview, bool sizing, QWidget* parent)
    : QFileDialog(parent),
      pane_(new CPreviewPane(this)),
      box_(new QCheckBox(load_qtext(res::file_preview), this)),
      preview_on_(preview) {
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::HideNameFilterDetails);
  setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  setSizeGripEnabled(sizing);

  // The places bar: the user's folders that exist.
  QList<QUrl> places;
  for (QStandardPaths::StandardLocation where :
       {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation,
        QStandardPaths::HomeLocation}) {
    const QString dir = QStandardPaths::writableLocation(where);
    if (!dir.isEmpty() && QFileInfo(dir).isDir() && !places.contains(QUrl::fromLocalFile(dir)))
      places << QUrl::fromLocalFile(dir);
  }
  setSidebarUrls(places);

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
    grid->addLayout(side, 0, grid->columnCount(), grid->rowCount(), 1);
  }
}

void BXFileDialog::selection_changed(const QString& path) {
  if (path.isEmpty() || QFileInfo(path).isDir()) return;
  if (preview_on_) pane_->show_file(resolve_shortcut(path));
}

bool ask_open_drawing(QWidget* parent, std::string& path) {
  BXFileDialog dialog(true, true, true, parent);
  dialog.setNameFilters(qt_name_filters(open_file_filters()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = zy::cp936_from_qstr(dialog.selectedFiles().front());
  return true;
}

}  // namespace vuelix
