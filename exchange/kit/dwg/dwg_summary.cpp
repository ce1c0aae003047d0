/*
 * Turns the summary section's bytes into a DwgSummary and back, and fills one from a database.
 * Both directions follow the same fixed order: eight texts, three dates, then the counted name and
 * value pairs, so a change to one needs the same change in the other. Reading goes through a
 * cursor whose failure sticks, which lets the caller read on and test once at the end.
 */
#include "exchange/kit/dwg/dwg_summary.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "exchange/kit/od_error.h"
#include "exchange/kit/od_resbuf.h"

namespace {

class SummaryIn {
 public:
  SummaryIn(std::span<const uint8_t> s, bool wide, OdCodePageId cp) : s_(s), wide_(wide), cp_(cp) {}
  bool failed() const { return failed_; }
  uint32_t le(int bytes) {
    // `at_` never passes the end, so the subtraction cannot wrap. After a failure each read gives
    // 0 and the position stays put.
    if (failed_ || s_.size() - at_ < size_t(bytes)) {
      failed_ = true;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(s_[at_ + size_t(i)]) << (8 * i);
    at_ += size_t(bytes);
    return v;
  }
  OdString text() {
    const size_t n = le(2), unit = wide_ ? 2 : 1;
    // Dividing the bytes left avoids multiplying a count from the file: with 5 bytes left the wide
    // form has room for 2 units, so a count of 3 fails.
    if (failed_ || n > (s_.size() - at_) / unit) {
      failed_ = true;
      return {};
    }
    OdString out;
    if (wide_) {
      for (size_t i = 0; i < n; ++i)
        out.push_back(char16_t(s_[at_ + 2 * i] | s_[at_ + 2 * i + 1] << 8));
    } else {
      out = odDecode(std::string_view(reinterpret_cast<const char*>(s_.data() + at_), n), cp_);
    }
    at_ += n * unit;
    // The count takes in the terminating zero.
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
  }
  double date() {
    // Two declarators in one statement are evaluated in order, so the days are read first.
    // 43200000 milliseconds add 0.5.
    const uint32_t days = le(4), ms = le(4);
    return double(days) + double(ms) / 86400000.0;
  }

 private:
  std::span<const uint8_t> s_;
  size_t at_ = 0;
  bool wide_;
  OdCodePageId cp_;
  bool failed_ = false;
};

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

bool odDwgReadSummary(std::span<const uint8_t> section, int version, OdCodePageId cp,
                      DwgSummary& out) {
  SummaryIn in(section, version >= OdDb::vAC27, cp);
  DwgSummary s;
  for (OdString* t :
       {&s.info.title, &s.info.subject, &s.info.author, &s.info.keywords, &s.info.comments,
        &s.lastSavedBy, &s.info.revisionNumber, &s.hyperlinkBase})
    *t = in.text();
  s.editingTime = in.date();
  s.created = in.date();
  s.updated = in.date();
  const uint32_t count = in.le(2);
  // Testing for failure here ends the loop at the first broken pair, however large the count.
  for (uint32_t i = 0; i < count && !in.failed(); ++i) {
    OdString name = in.text();
    OdString value = in.text();
    if (!in.failed()) s.info.custom.emplace_back(std::move(name), std::move(value));
  }
  if (in.failed()) return false;
  // `out` is assigned only after everything has been read, so a failed read leaves it as it was.
  out = std::move(s);
  return true;
}

std::vector<uint8_t> odDwgSummarySection(const DwgSummary& summary, int version, OdCodePageId cp,
                                         size_t* cut) {
  const bool wide = version >= OdDb::vAC27;
  std::vector<uint8_t> out;
  auto text = [&](const OdString& t) {
    if (wide) {
      // One below the 16-bit limit, so that the count with its terminating zero is at most 0xFFFF.
      const size_t n = std::min<size_t>(t.size(), 0xFFFE);
      if (cut && n < t.size()) ++*cut;
      putLe(out, n + 1, 2);
      for (size_t i = 0; i < n; ++i) putLe(out, t[i], 2);
      putLe(out, 0, 2);
    } else {
      std::string bytes = odEncode(t, cp);
      // The limit applies to encoded bytes, not to characters, so it is tested after encoding.
      if (bytes.size() > 0xFFFE) {
        bytes.resize(0xFFFE);
        if (cut) ++*cut;
      }
      putLe(out, bytes.size() + 1, 2);
      out.insert(out.end(), bytes.begin(), bytes.end());
      out.push_back(0);
    }
  };
  auto date = [&](double julian) {
    // Days past what 32 bits hold (or a date not set) go as zero.
    const bool held = julian > 0 && julian < 4294967295.0;
    const double day = held ? std::floor(julian) : 0;
    const double ms = held ? std::round((julian - day) * 86400000.0) : 0;
    putLe(out, uint32_t(day), 4);
    // Rounding can reach a whole day: a fraction of 0.999999999 gives 86400000, which is held to
    // the day's last millisecond, 86399999.
    putLe(out, uint32_t(std::min(ms, 86399999.0)), 4);
  };
  const OdDbSummaryInfo& i = summary.info;
  for (const OdString* t : {&i.title, &i.subject, &i.author, &i.keywords, &i.comments,
                            &summary.lastSavedBy, &i.revisionNumber, &summary.hyperlinkBase})
    text(*t);
  date(summary.editingTime);
  date(summary.created);
  date(summary.updated);
  // The same limited number serves as the count and as the loop's bound, so the two agree beyond
  // 65535 properties.
  const size_t count = std::min<size_t>(i.custom.size(), 0xFFFF);
  putLe(out, count, 2);
  for (size_t k = 0; k < count; ++k) {
    text(i.custom[k].first);
    text(i.custom[k].second);
  }
  putLe(out, 0, 4);
  putLe(out, 0, 4);
  return out;
}

DwgSummary odDwgSummaryOf(const OdDbDatabase& db, double created, double updated) {
  DwgSummary s;
  s.info = db.summaryInfo();
  // A variable the database refuses with an error gives a null pointer, and the field keeps its
  // default.
  auto var = [&](const char16_t* name) -> OdResBufPtr {
    try {
      return db.getSysVar(name);
    } catch (const OdError&) {
      return {};
    }
  };
  if (OdResBufPtr l = var(u"LASTSAVEDBY"); l && l->holdsString()) s.lastSavedBy = l->getString();
  if (OdResBufPtr h = var(u"HYPERLINKBASE"); h && h->holdsString())
    s.hyperlinkBase = h->getString();
  if (OdResBufPtr t = var(u"TDINDWG"); t && t->holdsDouble()) s.editingTime = t->getDouble();
  s.created = created;
  s.updated = updated;
  return s;
}
