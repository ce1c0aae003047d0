#pragma once

// BXFileDialog: the control's open dialog. Qt's own (non-native) file dialog with a places
// bar of five large buttons in place of Qt's side bar, its own Open ("&O打开") or Save
// ("&S保存") button text, a "&P预览" box and a preview pane (preview_pane.h) beside the file
// list. Selecting a file previews it, or the file its shortcut (a symbolic link or a
// ".desktop" link) points at, while the preview box is on; with the box off the pane keeps
// the file it had.
//
// The places, top to bottom, and where they lead on this system: "历史记录" the folder the
// last file was chosen from (this process), "我的文档" the user's documents folder, "桌面" the
// desktop folder, "收藏夹" the home folder, "网络邻居" the folder where the desktop mounts
// network shares. A place whose folder does not exist is disabled. A button shows
// selected while the dialog is in its folder.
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
class QPushButton;
class QToolButton;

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

struct File_Place {
  UINT label;      // a text of the string table
  int command;     // 4097..4101
  QString folder;  // empty: none on this system
};
// The five places, top to bottom.
VUELIX_API std::vector<File_Place> file_places();
// Remembers the folder of a chosen file for the history place.
VUELIX_API void remember_chosen_folder(const QString& folder);

// The places bar: one large button per place, each jumping to its folder.
class VUELIX_API CPlacesBar : public QWidget {
  Q_OBJECT
 public:
  explicit CPlacesBar(QWidget* parent = nullptr);
  int count() const { return int(buttons_.size()); }
  QToolButton& button(int i) const { return *buttons_[size_t(i)]; }
  const File_Place& place(int i) const { return places_[size_t(i)]; }
  // Shows the place of `folder` selected (none when it is no place's).
  void select_folder(const QString& folder);
  // The selected place's index, or -1.
  int selected() const;

 signals:
  void jump(const QString& folder);

 private:
  std::vector<File_Place> places_;
  std::vector<QToolButton*> buttons_;
};

class VUELIX_API BXFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  BXFileDialog(bool open, bool preview, bool sizing, QWidget* parent = nullptr);

  CPreviewPane& preview_pane() const { return *pane_; }
  CPlacesBar& places_bar() const { return *places_; }
  // The Open or Save button (null if Qt's dialog has none).
  QPushButton* accept_button() const;
  QCheckBox& preview_box() const { return *box_; }
  bool preview_on() const { return preview_on_; }
  // What a change of the selected file does (the dialog's currentChanged).
  void selection_changed(const QString& path);

 private:
  CPreviewPane* pane_;
  CPlacesBar* places_;
  QCheckBox* box_;
  bool preview_on_;
};

// Runs the open dialog; true with the chosen path as the file system names it (UTF-8) on OK.
VUELIX_API bool ask_open_drawing(QWidget* parent, std::string& path);

}  // namespace vuelix
