// The viewer's tests assert the built-in (Chinese) texts. The module picks its texts by the
// system language (LC_ALL, LC_MESSAGES, LANG) when it starts, so every test process runs with
// a Chinese message locale unless LC_ALL names another; tests of the choice set their own.

#include <cstdlib>

namespace {

const bool chinese_messages = [] {
  setenv("LC_MESSAGES", "zh_CN.UTF-8", 1);
  return true;
}();

}  // namespace
