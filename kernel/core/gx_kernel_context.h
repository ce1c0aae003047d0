#pragma once

// The kernel context seam: what kernel code reads of "the active operation". The operation
// (a later layer) implements GX_Kernel_Context and makes itself current; with no context at
// all, kernel code runs with the process default settings, no undo recording and no drawing.

#include "kernel/core/gx_system_setting.h"
#include "kernel/zykern_export.h"

class GX_Undo_Redo;
class GX_Drawing;
class Zy_Tran;

class ZYKERN_API GX_Kernel_Context {
 public:
  virtual ~GX_Kernel_Context();
  // The settings in effect; never null.
  virtual GX_System_Setting& settings() = 0;
  // The undo log that records edits, null when none does.
  virtual GX_Undo_Redo* undo_log() = 0;
  // The drawing new objects go to, null when none.
  virtual GX_Drawing* drawing() = 0;
  // The current view's drawing-to-screen transform in out; false (out untouched) when the
  // context shows no view.
  virtual bool view_transform(Zy_Tran& out) const { return false; }
};

// A plain context holding its own settings and borrowing a log and a drawing; used by hosts
// without an operation and by tests.
class ZYKERN_API GX_Basic_Context : public GX_Kernel_Context {
 public:
  GX_Basic_Context();
  ~GX_Basic_Context() override;
  GX_Basic_Context(const GX_Basic_Context&) = delete;
  GX_Basic_Context& operator=(const GX_Basic_Context&) = delete;

  GX_System_Setting& settings() override;
  GX_Undo_Redo* undo_log() override { return undo_log_; }
  GX_Drawing* drawing() override { return drawing_; }
  void undo_log(GX_Undo_Redo* log) { undo_log_ = log; }
  void drawing(GX_Drawing* d) { drawing_ = d; }

 private:
  GX_System_Setting settings_;
  GX_Undo_Redo* undo_log_ = nullptr;
  GX_Drawing* drawing_ = nullptr;
};

namespace gx_context {

// The current context, null when there is none.
ZYKERN_API GX_Kernel_Context* active();
// Makes `context` current (null: none) and returns the previous one.
ZYKERN_API GX_Kernel_Context* set_active(GX_Kernel_Context* context);
// The settings of the current context, else the process defaults.
ZYKERN_API GX_System_Setting& settings();
// The process default settings (read-only).
ZYKERN_API const GX_System_Setting& default_settings();
// The current context's log and drawing, null without a context.
ZYKERN_API GX_Undo_Redo* undo_log();
ZYKERN_API GX_Drawing* drawing();

// Makes a context current for a scope and restores the previous one.
class Scope {
 public:
  explicit Scope(GX_Kernel_Context* context) : previous_(set_active(context)) {}
  ~Scope() { set_active(previous_); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  GX_Kernel_Context* previous_;
};

}  // namespace gx_context
