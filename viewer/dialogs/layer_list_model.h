#pragma once

// Layer_List_Model: the rows of the layer dialog's list, one per layer of an operation's
// drawing, and what the list's actions do to those layers. Every change goes to the kernel's
// layer at once. The model borrows the operation (the view owns it) for as long as it is
// filled from it; rows remember their layer by handle and find it again only while it is
// still in the drawing's layer list, else by name (without regard to case).
//
// Columns: 0 name, 1 on/off, 2 frozen, 3 locked, 4 colour (the cell's background), 5-7
// empty, 8 plotted. Layer names are unique without regard to case: a rename to another
// layer's name in any case is refused, and a new layer takes the first free "layer"+N.

#include <string>
#include <string_view>

#include "viewer/dialogs/edit_list_model.h"

class GX_Layer;
class GX_Operation;

namespace vuelix {

class VUELIX_API Layer_List_Model : public Edit_List_Model {
  Q_OBJECT
 public:
  enum Column {
    col_name = 0,
    col_on = 1,
    col_frozen = 2,
    col_locked = 3,
    col_colour = 4,
    col_plot = 8
  };
  // Indexes of the list's eight state images.
  enum Image {
    img_off = 0,
    img_on = 1,
    img_frozen = 2,
    img_thawed = 3,
    img_locked = 4,
    img_unlocked = 5,
    img_plot = 6,
    img_no_plot = 7,
  };
  enum class Commit { unchanged, renamed, refused };
  enum class Delete { deleted, refused, no_layer };

  explicit Layer_List_Model(QObject* parent = nullptr);

  // Replaces every row by one per layer of the operation's drawing, in the drawing's layer
  // order (no rows without an operation or drawing).
  void fill(GX_Operation* operation);
  GX_Operation* operation() const { return operation_; }
  GX_Layer* layer_at(int row) const;

  // A new visible, unlocked, thawed, unplotted black layer "layer"+N (N the row count, or the
  // next number free without regard to case), appended to the drawing and to the rows;
  // returns its row (-1 without a drawing).
  int new_layer();
  // Deletes the row's layer through the kernel as one undo command "删除图层": its entities
  // go with it, what blocks, groups and the undo log keep of it moves to layer "0". Refused
  // with a message for "0", the current layer, or when layer "0" is missing but needed; the
  // row goes when the layer went or no layer matches it.
  Delete delete_layer(int row);
  // The action of a click on columns 1, 2, 3 or 8 of a row; the row's images follow the
  // layer. Locking also locks (unlocking unlocks) every entity on the layer. On/off and
  // freezing redraw the view.
  void toggle(int row, int column);
  void set_colour(int row, COLORREF colour);
  // Whether a cell takes the in-place editor: the name of any layer but "0".
  bool editable(int row, int column) const;
  // Commits an edited text: in the name column a different, valid name renames the layer;
  // an empty name, "0" or another layer's name (any case) is refused with a message. Other
  // columns keep their text.
  Commit commit_text(int row, int column, std::string_view text);

 private:
  void show_layer(int row, const GX_Layer& layer);
  void redraw() const;

  GX_Operation* operation_ = nullptr;
};

}  // namespace vuelix
