#pragma once

// CFindTextDlg "搜索文字": finds single-line texts of a view's drawing by a piece of their
// text. Each "查找下一个" brings the next match to the centre of the view without changing
// its scale and selects it, and moves the dialog off it when it covers it. A press that
// reaches the end of the drawing says so (or that nothing matches at all); the next press
// starts again at the first entity. Texts are compared as decoded characters
// (case-sensitive), never as code-page bytes, so a search cannot match half of one
// character and half of the next.
//
// The view's find command runs one on its stack with the view's own operation (borrowed for
// the run), so every opening starts at the first entity and searches that view alone.

#include <QDialog>
#include <QRect>
#include <QString>
#include <memory>

#include "kernel/core/gx_handle_table.h"
#include "viewer/vuelix_export.h"

class GX_Drawing;
class GX_Operation;
class GX_Text;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vuelix {

// The search itself, without the window. Between presses it keeps the next entity by handle
// and the drawing by a weak share: a drawing replaced meanwhile, or an entity deleted, starts
// the search again at the first entity rather than walking freed memory.
class VUELIX_API Text_Finder {
 public:
  enum class Result {
    none,       // no operation or no drawing: nothing searched
    found,      // a match, centred and selected
    end,        // the end of the drawing reached after earlier matches
    not_found,  // the whole drawing searched without a match
  };
  // Searches the drawing of `op` from the current position. `restarted` tells whether this
  // press started at the first entity. A match is centred in op's view and made op's
  // selection.
  Result find_next(const QString& text, GX_Operation* op, bool* restarted = nullptr);
  // The last match while it is still in the drawing searched; null otherwise.
  GX_Text* last_match() const;

  static bool matches(const GX_Text& t, const QString& text);

 private:
  bool same_drawing(const std::shared_ptr<GX_Drawing>& d) const;

  std::weak_ptr<GX_Drawing> drawing_;
  GX_Handle next_ = 0;   // 0: the end of the list
  GX_Handle match_ = 0;
  // False before the first press and after the end was reached.
  bool started_ = false;
};

// Where a dialog of `dialog` geometry goes so that it leaves `hit` (both in screen
// coordinates) free, staying on `screen`: below the hit when it fits there, else above, else
// beside it; unchanged when it does not cover the hit.
VUELIX_API QPoint place_off(const QRect& dialog, const QRect& hit, const QRect& screen);

class VUELIX_API CFindTextDlg : public QDialog {
  Q_OBJECT
 public:
  // `op`: the view's operation, searched by every press (none: nothing is searched).
  // `parent`: the widget that shows that view, with the view's pixels at its origin.
  explicit CFindTextDlg(GX_Operation* op, QWidget* parent = nullptr);

  QLineEdit& edit() const { return *edit_; }
  QLabel& status() const { return *status_; }
  QPushButton& next_button() const { return *next_; }
  Text_Finder& finder() { return finder_; }

  // "查找下一个".
  Text_Finder::Result find_next();
  // The last match's rectangle in screen coordinates (empty without a parent or a match).
  QRect match_on_screen() const;

 private:
  GX_Operation* op_;
  QLineEdit* edit_;
  QLabel* status_;
  QPushButton* next_;
  Text_Finder finder_;
};

}  // namespace vuelix
