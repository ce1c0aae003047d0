/*
 * Keeps a bounded history of zoom transforms and a cursor into it. Recording puts a transform at
 * the front and resets the cursor to 0, while stepping goes through show, which hands a stored
 * transform back to the renderer without recording it. With no renderer bound, add_trans does
 * nothing and stepping moves only the cursor.
 */
#include "kernel/display/gx_view_undo_redo.h"

#include "kernel/display/gx_draw_render.h"

void GX_View_Undo_Redo::init(GX_Draw_Render* render) {
  render_ = render;
  entries_.clear();
  current_ = -1;
}

void GX_View_Undo_Redo::add_trans() {
  if (render_) add_head(render_->zoom_transf());
}

void GX_View_Undo_Redo::add_head(const Zy_Tran& t) {
  // Entries newer than the one on display are dropped; with none on display, all are.
  const int drop = current_ < 0 ? int(entries_.size()) : current_;
  // With five entries and current_ 2, entries 0 and 1 go, so the one on display ends up at index
  // 1, behind t.
  entries_.erase(entries_.begin(), entries_.begin() + drop);
  entries_.push_front(t);
  current_ = 0;
  while (int(entries_.size()) > kCapacity) entries_.pop_back();
}

bool GX_View_Undo_Redo::show(int index) {
  if (current_ < 0 || index < 0 || index >= int(entries_.size())) return false;
  current_ = index;
  if (render_) {
    render_->zoom_transf(entries_[size_t(index)]);
    render_->compute_transf();
  }
  return true;
}

bool GX_View_Undo_Redo::previous_view() { return is_can_previous() && show(current_ - 1); }
bool GX_View_Undo_Redo::next_view() { return is_can_next() && show(current_ + 1); }
bool GX_View_Undo_Redo::is_can_previous() const { return current_ > 0; }
bool GX_View_Undo_Redo::is_can_next() const {
  return current_ >= 0 && current_ + 1 < int(entries_.size());
}

int GX_View_Undo_Redo::get_head(Zy_Tran& t) const {
  if (entries_.empty()) return 0;
  t = entries_.front();
  return 1;
}
