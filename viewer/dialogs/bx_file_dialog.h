#pragma once

// BXFileDialog: the control's open dialog. Qt's own (non-native) file dialog with the places
// bar (documents, desktop, home folder), a "&P预览" box and a preview pane (preview_pane.h)
// beside the file list. Selecting a file previews it, or the file its shortcut (a symbolic
// link or a ".desktop" link) points at, while the preview box is on; with the box off the
// pane keeps the file it had.
//
// The view's open command and the automation member OpenFileWithFileDlg both ask through
// ask_open_drawing(), which runs the dialog as an open dialog with the preview on, sizing
// allowed and the drawing formats' filter list.

#include <QFileDialog>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "viewer/vuelix_export.h"

class QCheckBox;

namespace vuelix {

class CPreviewPane;

struct File_Filter {
  const char* text;      // UTF-8; null: the text of text_id
  const char* patterns;  // "*.dwg;*.dxf"
  UINT text_id = 0;      // a text of the string table
};
// The open dialog's filters, in order ("所有支持格式" first).
VUELIX_API const std::vector<File_Filter>& open_file_filters();
// The same as Qt name filters ("text (*.a *.b)").
VUELIX_API QStringList qt_name_filters(const std::vector<File_Filter>& filters);

class VUELIX_API BXFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  BXFileDialog(bool open, bool preview, bool sizing, QWidget* parent = nullptr);

  CPreviewPane& preview_pane() const { return *pane_; }
  QCheckBox& preview_box() const { return *box_; }
  bool preview_on() const { return preview_on_; }
  // What a change of the selected file does (the dialog's currentChanged).
  void selection_changed(const QString& path);

 private:
  CPreviewPane* pane_;
  QCheckBox* box_;
  bool preview_on_;
};

// Runs the open dialog; true with the chosen path (code page 936) on OK.
VUELIX_API bool ask_open_drawing(QWidget* parent, std::string& path);

}  // namespace vuelix
