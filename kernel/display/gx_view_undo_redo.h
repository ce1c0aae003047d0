#pragma once

// GX_View_Undo_Redo: the recent zoom states of one renderer, newest first, at most 12, so that
// a user can step between views. previous_view goes toward newer entries, next_view toward
// older ones. Recording happens only when asked.
//
// Ownership: owns its recorded transforms; borrows the renderer. Copying is withheld.

#include <deque>

#include "kernel/zykern_export.h"
#include "zybase/zy_tran.h"

class GX_Draw_Render;

class ZYKERN_API GX_View_Undo_Redo {
 public:
  static constexpr int kCapacity = 12;

  GX_View_Undo_Redo() = default;
  virtual ~GX_View_Undo_Redo() = default;
  GX_View_Undo_Redo(const GX_View_Undo_Redo&) = delete;
  GX_View_Undo_Redo& operator=(const GX_View_Undo_Redo&) = delete;

  // Binds the renderer and forgets every entry.
  void init(GX_Draw_Render* render);
  // Records the renderer's zoom transform.
  void add_trans();
  // Records a copy of t as the newest entry and makes it current; entries newer than the
  // current one are dropped first, and the oldest goes when there are more than 12.
  void add_head(const Zy_Tran& t);
  // Shows the next newer / older entry: its transform becomes the renderer's zoom transform
  // and the transforms are recomputed. False (nothing changes) when there is none.
  bool previous_view();
  bool next_view();
  bool is_can_previous() const;
  bool is_can_next() const;
  // Copies the newest entry into t and returns 1; 0 (t unchanged) when there is none.
  int get_head(Zy_Tran& t) const;
  int size() const { return int(entries_.size()); }
  // 0-based index of the current entry from the newest; -1 when none.
  int current() const { return current_; }

 private:
  bool show(int index);

  std::deque<Zy_Tran> entries_;  // front = newest
  int current_ = -1;
  GX_Draw_Render* render_ = nullptr;  // borrowed
};
