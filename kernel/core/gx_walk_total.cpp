/*
 * Lets walks on one thread share a budget through a thread-local pointer to the outermost scope,
 * which nested scopes read from.
 */
#include "kernel/core/gx_walk_total.h"

#include <algorithm>

#include "kernel/core/gx_kernel_context.h"
#include "platform/gdi/gdi.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"

namespace {
thread_local GX_Walk_Total* g_current = nullptr;
}  // namespace

GX_Walk_Total::GX_Walk_Total() {
  if (g_current) return;
  owner_ = true;
  budget_ = std::min(gx_context::settings().walk_budget(), kMaxBudget);
  left_ = budget_;
  g_current = this;
}

GX_Walk_Total::~GX_Walk_Total() {
  if (!owner_) return;
  // Cleared before the message box: its modal loop can run paint code on this thread, and a scope
  // opened there would otherwise join this dying one.
  g_current = nullptr;
  if (!message_.empty()) MessageBoxA(nullptr, message_.c_str(), get_app_title(), MB_ICONWARNING);
}

GX_Walk_Total* GX_Walk_Total::current() { return g_current; }

int64_t GX_Walk_Total::budget() const { return owner_ || !g_current ? budget_ : g_current->budget_; }

int64_t GX_Walk_Total::left() const { return owner_ || !g_current ? left_ : g_current->left_; }

void GX_Walk_Total::settle(int64_t left, bool spent) {
  left_ = left;
  // Sticky: one short walk marks the scope for good.
  spent_ = spent_ || spent;
}

bool GX_Walk_Total::note(const std::string& text) {
  if (!message_.empty()) return false;
  message_ = text;
  return true;
}
