#pragma once

// CFindTextDlg "搜索文字": finds single-line texts of the active drawing by a piece of their
// text. Each "查找下一个" brings the next match to the centre of the view without changing
// its scale; after the last one the search starts again at the first entity. Texts are
// compared as decoded characters (case-sensitive), never as code-page bytes, so a search
// cannot match half of one character and half of the next.
//
// The view's find command runs one on its stack, so every opening starts at the first entity.

#include <QDialog>
#include <QString>

#include "viewer/vuelix_export.h"

class GX_Drawing;
class GX_Object;
class GX_Operation;
class GX_Text;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vuelix {

// The search itself, without the window.
class VUELIX_API Text_Finder {
 public:
  enum class Result { none, found, end };
  // Searches the drawing of `op` (g_active_operation when null; nothing when no operation
  // is listed) from the current position. `restarted` tells whether this press started at
  // the first entity. A match is centred in op's view.
  Result find_next(const QString& text, GX_Operation* op, bool* restarted = nullptr);
  GX_Text* last_match() const { return match_; }

  static bool matches(const GX_Text& t, const QString& text);

 private:
  GX_Object* next_ = nullptr;
  GX_Drawing* drawing_ = nullptr;
  GX_Text* match_ = nullptr;
  // False before the first press and after the end was reached.
  bool started_ = false;
};

class VUELIX_API CFindTextDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CFindTextDlg(QWidget* parent = nullptr);

  QLineEdit& edit() const { return *edit_; }
  QLabel& status() const { return *status_; }
  QPushButton& next_button() const { return *next_; }
  Text_Finder& finder() { return finder_; }

  // "查找下一个".
  Text_Finder::Result find_next();

 private:
  QLineEdit* edit_;
  QLabel* status_;
  QPushButton* next_;
  Text_Finder finder_;
};

}  // namespace vuelix
