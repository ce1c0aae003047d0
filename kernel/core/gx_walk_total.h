#pragma once

// One walk budget for a whole frame, picture, print, export or pick. Block walks spend the
// settings' walk_budget (see GX_Block::Visit); without a total each outermost walk has its
// own, so many references to a costly block would multiply it. While a GX_Walk_Total lives,
// the outermost walks on its thread draw on its one budget, and when that runs out the first
// block to go short is named in one message as the scope ends. A scope opened while another
// lives joins it.

#include <cstdint>
#include <string>

#include "kernel/zykern_export.h"

class ZYKERN_API GX_Walk_Total {
 public:
  GX_Walk_Total();
  ~GX_Walk_Total();
  GX_Walk_Total(const GX_Walk_Total&) = delete;
  GX_Walk_Total& operator=(const GX_Walk_Total&) = delete;

  // The most one frame, picture, print, export or pick spends, whatever the settings allow: a
  // PDF page keeps every primitive drawn until the page ends (about 8 bytes and a CPU
  // microsecond each), so more would take a file of nested references past 30 s and 1 GB.
  static constexpr int64_t kMaxBudget = 10'000'000;
  // The budget the scope began with.
  int64_t budget() const;
  // The scope whose budget this thread's walks draw on; null when there is none.
  static GX_Walk_Total* current();
  // What is left of the budget, and whether a walk has gone short of it.
  int64_t left() const;
  bool spent() const { return spent_; }
  // What an outermost walk left.
  void settle(int64_t left, bool spent);
  // Keeps the first message given, to show as the scope ends; true when it was kept.
  bool note(const std::string& text);
  // Gives up the message kept so far (a scope on a frame's band thread hands it to the
  // frame's own scope, which shows it).
  std::string take_note() {
    std::string m;
    m.swap(message_);
    return m;
  }

 private:
  bool owner_ = false;
  int64_t budget_ = 0;
  int64_t left_ = 0;
  bool spent_ = false;
  std::string message_;
};
