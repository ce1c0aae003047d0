/*
 * Turns result codes into text and names by expanding the header's code list into a table, and
 * builds the messages that OdError carries. The error constructors go through compose, which asks
 * odResultText first and supplies its own wording when that has none.
 */
#include "exchange/kit/od_error.h"

#include <iterator>

namespace {

struct CodeInfo {
  int code;
  const char* name;
  const char* text;
};

constexpr CodeInfo kCodes[] = {
#define OD_RESULT_INFO(name, code, text) {code, #name, text},
    OD_RESULT_CODES(OD_RESULT_INFO)
#undef OD_RESULT_INFO
};

// The numbers run 0, 1, 2, ... without gaps, so a code is its own index.
constexpr bool dense() {
  for (size_t i = 0; i < std::size(kCodes); ++i)
    if (kCodes[i].code != static_cast<int>(i)) return false;
  return true;
}
static_assert(dense());

constexpr int kStatusCodes = 500;  // codes the kit may report without a name

const CodeInfo* info(int code) {
  // The range test must come before the index: with 144 entries, -1 and 144 both yield null.
  if (code < 0 || code >= static_cast<int>(std::size(kCodes))) return nullptr;
  return &kCodes[code];
}

// Code 39 with "a.dwg" gives "File not found: a.dwg"; code 600 gives "Unknown error 600". An empty
// file name adds no colon.
std::string compose(int code, const std::string& file) {
  std::string text = odResultText(code);
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  if (!file.empty()) text += ": " + file;
  return text;
}

}  // namespace

std::string odResultText(int code) {
  if (const CodeInfo* i = info(code)) return i->text;
  if (code >= 0 && code < kStatusCodes) return "Kit status " + std::to_string(code);
  return {};
}

std::string odResultName(int code) {
  const CodeInfo* i = info(code);
  return i ? i->name : std::string();
}

OdError::OdError(int code) : std::runtime_error(compose(code, {})), code_(code) {}

OdError::OdError(int code, const std::string& fileName)
    : std::runtime_error(compose(code, fileName)), code_(code), file_(fileName) {}

void odThrow(int code) { throw OdError(code); }
void odThrow(int code, const std::string& fileName) { throw OdError(code, fileName); }
