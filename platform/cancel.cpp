/*
 * Keeps the process-wide count of cancelled tokens and each thread's current token, which nested
 * scopes save and restore.
 */
#include "platform/cancel.h"

namespace zy {

std::atomic<int> g_cancelled_tokens{0};

namespace {
thread_local const Cancel_Token* t_token = nullptr;
}  // namespace

Cancel_Token::~Cancel_Token() {
  // Takes back this token's share, so the count can return to zero.
  if (cancelled()) g_cancelled_tokens.fetch_sub(1, std::memory_order_relaxed);
}

void Cancel_Token::cancel() {
  // The exchange lets one caller alone raise the count.
  if (!cancelled_.exchange(true, std::memory_order_acq_rel))
    g_cancelled_tokens.fetch_add(1, std::memory_order_relaxed);
}

Cancel_Scope::Cancel_Scope(const Cancel_Token& token) : previous_(t_token) { t_token = &token; }

Cancel_Scope::~Cancel_Scope() { t_token = previous_; }

bool work_cancelled_here() { return t_token && t_token->cancelled(); }

}  // namespace zy
