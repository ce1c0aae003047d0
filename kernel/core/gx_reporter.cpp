/*
 * Sends messages through one shared function pointer, g_reporter, which report calls unchecked: it
 * starts as to_stderr, and install puts that default back when given null.
 */
#include "kernel/core/gx_reporter.h"

#include <cstdio>

#include "platform/codec.h"

namespace gx_reporter {
namespace {

void to_stderr(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", zy::cp936_to_utf8(caption ? caption : "").c_str(),
               zy::cp936_to_utf8(text ? text : "").c_str());
}

Reporter g_reporter = &to_stderr;

}  // namespace

void report(const char* text, const char* caption) { g_reporter(text, caption); }

Reporter install(Reporter r) {
  Reporter previous = g_reporter;
  g_reporter = r ? r : &to_stderr;
  return previous;
}

}  // namespace gx_reporter
