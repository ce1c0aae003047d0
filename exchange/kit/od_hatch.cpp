/*
 * Parses hatch pattern text and looks patterns up by upper-case name. Custom patterns live in one
 * table, predefined ones in two, chosen by measurement. The first predefined lookup for a
 * measurement reads its support file and merges it under what was already appended; later lookups
 * use the table alone.
 */
#include "exchange/kit/od_hatch.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "exchange/kit/od_error.h"
#include "exchange/kit/od_services.h"

namespace {

// Hostile files cannot make us allocate without bound.
constexpr size_t kMaxDashes = 64;
constexpr size_t kMaxLines = 256;
constexpr size_t kMaxPatterns = 4096;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Pattern files are opened in binary mode, so CRLF line ends leave a '\r' here.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Succeeds only if every comma-separated item is a whole number text: "1,,2" and "1,2x" are both
// refused. On failure `out` may hold the items read so far.
bool parseNumbers(std::string_view line, std::vector<double>& out) {
  out.clear();
  while (true) {
    size_t comma = line.find(',');
    std::string_view item = trim(line.substr(0, comma));
    double v = 0;
    auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size()) return false;
    out.push_back(v);
    // Five leading values plus 64 dashes make 69 at most; the 70th refuses the line.
    if (out.size() > kMaxDashes + 5) return false;
    if (comma == std::string_view::npos) return true;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

void OdHatchPatternManager::parsePatternFile(std::string_view text,
                                             std::map<OdString, OdHatchPattern>& out) {
  OdHatchPattern* current = nullptr;
  std::vector<double> nums;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (size_t sc = line.find(';'); sc != std::string_view::npos) line = trim(line.substr(0, sc));
    if (line.empty()) continue;
    if (line.front() == '*') {
      // For "*ANSI31, iron" the comma is at 7, so six characters are taken. Without a comma the
      // count is huge and substr stops at the line's end.
      std::string_view name = trim(line.substr(1, line.find(',') - 1));
      current = nullptr;
      // The cap stops new names only; a known one can still be replaced. With current null, the
      // lines below a refused header are skipped too.
      if (name.empty() || (out.size() >= kMaxPatterns && !out.count(odUpperAscii(odWide(name)))))
        continue;
      // Map nodes do not move, so the pointer survives later insertions.
      current = &out[odUpperAscii(odWide(name))];
      // A repeated name starts over, so its last definition wins.
      current->clear();
      continue;
    }
    if (!current || current->size() >= kMaxLines || !parseNumbers(line, nums) || nums.size() < 5)
      continue;
    OdHatchPatternLine l;
    l.m_dLineAngle = nums[0] * M_PI / 180.0;
    l.m_basePoint = {nums[1], nums[2]};
    l.m_patternOffset = {nums[3], nums[4]};
    // Exactly five numbers leave the dash list empty.
    l.m_dashes.assign(nums.begin() + 5, nums.end());
    current->push_back(std::move(l));
  }
}

void OdHatchPatternManager::appendPattern(OdHatchPatternKinds::HatchPatternType type, const OdString& name,
                                          const OdHatchPattern& pattern) {
  if (name.empty()) odThrow(eInvalidInput);
  if (type == OdHatchPatternKinds::kPreDefined) {
    // Stored for both measurements, since either table may be asked for it.
    for (auto& table : predefined_) table[odUpperAscii(name)] = pattern;
  } else {
    custom_[odUpperAscii(name)] = pattern;
  }
}

int OdHatchPatternManager::retrievePattern(OdHatchPatternKinds::HatchPatternType type, const OdString& name,
                                           OdHatchPattern& pattern, int measurement) {
  const OdString key = odUpperAscii(name);
  if (type == OdHatchPatternKinds::kCustomDefined) {
    auto it = custom_.find(key);
    if (it == custom_.end()) return eKeyNotFound;
    pattern = it->second;
    return eOk;
  }
  int m = measurement ? 1 : 0;
  if (!loaded_[m]) {
    // Set before the search, so a missing file is looked for once and not on each lookup.
    loaded_[m] = true;
    OdString path = host_ ? host_->findFile(m ? u"acadiso.pat" : u"acad.pat") : OdString();
    if (!path.empty()) {
      std::ifstream f(odUtf8(path), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      std::map<OdString, OdHatchPattern> fromFile;
      parsePatternFile(ss.str(), fromFile);
      // Patterns appended before the file was read keep precedence.
      for (auto& [k, v] : predefined_[m]) fromFile[k] = std::move(v);
      predefined_[m].swap(fromFile);
    }
  }
  auto it = predefined_[m].find(key);
  if (it == predefined_[m].end()) return eKeyNotFound;
  pattern = it->second;
  return eOk;
}
