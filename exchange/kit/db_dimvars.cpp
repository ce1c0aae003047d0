/*
 * Expands the table of dimension variables into an info array and a set of default values, both in
 * the enum's order, so one enum value indexes a variable's name, code, kind and stored value.
 * Lookups by name or code turn file data into that enum value, and setting a value checks it
 * against the kind first. The override functions at the end use the same table to apply entity
 * data onto a copy of a style and to write such data out.
 */
#include "exchange/kit/db_dimvars.h"

#include <string>
#include <unordered_map>

#include "exchange/kit/db_database.h"
#include "exchange/kit/od_error.h"

namespace {

constexpr OdDimVarInfo kInfo[] = {
#define OD_DV_INFO_D(N, a, s, c, e, m) {#N, c, 'D'},
#define OD_DV_INFO_I(N, a, s, c, e, m) {#N, c, 'I'},
#define OD_DV_INFO_B(N, a, s, c, e, m) {#N, c, 'B'},
#define OD_DV_INFO_C(N, a, s, c, e, m) {#N, c, 'C'},
#define OD_DV_INFO_H(N, a, s, c, e, m) {#N, c, 'H'},
#define OD_DV_INFO_S(N, a, s, c, e, m) {#N, c, 'S'},
    OD_DIM_VARS(OD_DV_INFO_D, OD_DV_INFO_I, OD_DV_INFO_B, OD_DV_INFO_C, OD_DV_INFO_H,
                OD_DV_INFO_S)};

// Integers, flags and colours share int32_t, so the default branch serves 'I', 'B' and 'C' alike.
bool kindAccepts(char kind, const OdDbDimVars::Value& v) {
  switch (kind) {
    case 'D': return std::holds_alternative<double>(v);
    case 'S': return std::holds_alternative<OdString>(v);
    case 'H': return std::holds_alternative<OdDbObjectId>(v);
    default: return std::holds_alternative<int32_t>(v);
  }
}

}  // namespace

static_assert(std::size(kInfo) == OdDbDimVars::kCount);

// Needs a real variable: kCount would index one past the table, so callers holding a lookup's
// result test for it first.
const OdDimVarInfo& OdDbDimVars::info(OdDimVar v) { return kInfo[static_cast<size_t>(v)]; }

OdDimVar OdDbDimVars::byName(std::u16string_view name) {
  // Asked for every variable of a file's header: found in a table made once, not by widening
  // and comparing every name each time. The names are ASCII, matched without case.
  static const std::unordered_map<std::string, OdDimVar> index = [] {
    std::unordered_map<std::string, OdDimVar> m;
    for (int i = 0; i < kCount; ++i) {
      std::string upper = kInfo[i].name;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
      m.emplace(std::move(upper), static_cast<OdDimVar>(i));
    }
    return m;
  }();
  std::string key(name.size(), '\0');
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    // Must come before the narrowing to char, which drops the high byte: U+0144 would become 0x44,
    // 'D', and a foreign name could match a variable.
    if (c >= 0x80) return OdDimVar::kCount;
    key[i] = c >= u'a' && c <= u'z' ? char(c - 32) : char(c);
  }
  const auto it = index.find(key);
  return it == index.end() ? OdDimVar::kCount : it->second;
}

OdDimVar OdDbDimVars::byCode(int code) {
  for (int i = 0; i < kCount; ++i)
    if (kInfo[i].code == code) return static_cast<OdDimVar>(i);
  return OdDimVar::kCount;
}

void OdDbDimVars::setDefaults(int measurement) {
  // Runs in table order, which is the enum's. Each assignment also fixes which alternative a slot
  // holds, and the typed getters depend on that.
  size_t i = 0;
#define OD_DV_DEF_D(N, a, s, c, e, m) values_[i++] = measurement ? double(m) : double(e);
#define OD_DV_DEF_I(N, a, s, c, e, m) values_[i++] = int32_t(measurement ? (m) : (e));
#define OD_DV_DEF_S(N, a, s, c, e, m) values_[i++] = OdString(measurement ? (m) : (e));
#define OD_DV_DEF_H(N, a, s, c, e, m) values_[i++] = OdDbObjectId();
  OD_DIM_VARS(OD_DV_DEF_D, OD_DV_DEF_I, OD_DV_DEF_I, OD_DV_DEF_I, OD_DV_DEF_H, OD_DV_DEF_S)
}

void OdDbDimVars::set(OdDimVar v, Value value) {
  if (v == OdDimVar::kCount) odThrow(eInvalidInput);
  const OdDimVarInfo& in = info(v);
  if (!kindAccepts(in.kind, value)) odThrow(eInvalidInput);
  // Flags are stored as 0 or 1, so a 5 and a 1 compare equal in operator==.
  if (in.kind == 'B') value = int32_t(std::get<int32_t>(value) != 0);
  if (in.kind == 'C') {
    int32_t c = std::get<int32_t>(value);
    if (c < 0 || c > 256) odThrow(eInvalidInput);
  }
  // Reached only after every check, so a rejected value leaves the old one in place.
  values_[static_cast<size_t>(v)] = std::move(value);
}

double OdDbDimVars::getDouble(OdDimVar v) const {
  // No conversion between kinds: asking for an integer variable such as DIMTAD here raises.
  const double* d = std::get_if<double>(&get(v));
  if (!d) odThrow(eInvalidInput);
  return *d;
}

int32_t OdDbDimVars::getInt(OdDimVar v) const {
  const int32_t* d = std::get_if<int32_t>(&get(v));
  if (!d) odThrow(eInvalidInput);
  return *d;
}

OdString OdDbDimVars::getString(OdDimVar v) const {
  const OdString* d = std::get_if<OdString>(&get(v));
  if (!d) odThrow(eInvalidInput);
  return *d;
}

OdDbObjectId OdDbDimVars::getId(OdDimVar v) const {
  const OdDbObjectId* d = std::get_if<OdDbObjectId>(&get(v));
  if (!d) odThrow(eInvalidInput);
  return *d;
}

int OdDbDimVars::dimfit() const {
  // Anything outside the two variables' ranges reads as the default fit, 3; clamping
  // would turn a damaged header into a real but different choice.
  int atfit = getInt(OdDimVar::DIMATFIT);
  int move = getInt(OdDimVar::DIMTMOVE);
  if (atfit < 0 || atfit > 3 || move < 0 || move > 2) return 3;
  // A nonzero DIMTMOVE decides alone: 1 gives 4 and 2 gives 5, whatever DIMATFIT holds. setDimfit
  // reverses this, so 5 is stored as DIMATFIT 3 and DIMTMOVE 2.
  return move == 0 ? atfit : move + 3;
}

void OdDbDimVars::setDimfit(int fit) {
  if (fit < 0 || fit > 5) odThrow(eInvalidInput);
  set(OdDimVar::DIMATFIT, int32_t(fit <= 3 ? fit : 3));
  set(OdDimVar::DIMTMOVE, int32_t(fit <= 3 ? 0 : fit - 3));
}

int OdDbDimVars::dimunit() const {
  // Out-of-range values read as decimal (2), the default unit.
  int lunit = getInt(OdDimVar::DIMLUNIT);
  int frac = getInt(OdDimVar::DIMFRAC);
  if (lunit < 1 || lunit > 6 || frac < 0 || frac > 2) return 2;
  // DIMFRAC matters only for units 4 and 5, which become 6 and 7 when it is 2.
  bool unstacked = frac == 2;
  switch (lunit) {
    case 4: return unstacked ? 6 : 4;
    case 5: return unstacked ? 7 : 5;
    case 6: return 8;
    default: return lunit;
  }
}

void OdDbDimVars::setDimunit(int unit) {
  if (unit < 1 || unit > 8) odThrow(eInvalidInput);
  // Indexed by unit, with slot 0 as padding. Units 6 and 7 share DIMLUNIT 4 and 5 with their
  // stacked forms, and DIMFRAC tells them apart.
  static constexpr int kLunit[9] = {0, 1, 2, 3, 4, 5, 4, 5, 6};
  set(OdDimVar::DIMLUNIT, int32_t(kLunit[unit]));
  // Units 4 and 5 clear DIMFRAC only when it is 2, since 4 would then read back as 6; a DIMFRAC of
  // 1 is kept.
  if (unit == 6 || unit == 7) set(OdDimVar::DIMFRAC, int32_t(2));
  else if ((unit == 4 || unit == 5) && getInt(OdDimVar::DIMFRAC) == 2)
    set(OdDimVar::DIMFRAC, int32_t(0));
}

OdDbDimVars odDbEffectiveDimVars(const OdDbDimVars& style, const OdResBuf* xdata,
                                 OdDbDatabase* db) {
  OdDbDimVars out = style;
  const OdResBuf* p = xdata;
  // Find the "ACAD" application's "DSTYLE" list.
  bool inAcad = false;
  for (; p; p = p->next().get()) {
    // Each 1001 item starts another application's data, so the flag is set afresh and a "DSTYLE"
    // under a different name is passed over.
    if (p->restype() == 1001) inAcad = p->holdsString() && odNamesEqual(p->getString(), u"ACAD");
    else if (inAcad && p->restype() == 1000 && p->holdsString() &&
             odNamesEqual(p->getString(), u"DSTYLE"))
      break;
  }
  if (!p) return out;
  p = p->next().get();
  if (!p || p->restype() != 1002 || !p->holdsString() || p->getString() != u"{") return out;
  // Steps over code and value together, so a skipped pair keeps the list in step. A last code
  // without a value is ignored, and a closing brace fails the 1070 test below.
  for (p = p->next().get(); p && p->next(); p = p->next()->next().get()) {
    if (p->restype() != 1070 || !p->holdsInt()) break;
    const OdResBuf* val = p->next().get();
    OdDimVar v = OdDbDimVars::byCode(p->getInt16());
    if (v == OdDimVar::kCount) continue;
    char kind = OdDbDimVars::info(v).kind;
    // std::stoull throws on text that is not hexadecimal or exceeds 64 bits; catching inside the
    // loop lets later pairs still apply.
    try {
      if (kind == 'D' && val->holdsDouble()) out.set(v, val->getDouble());
      else if ((kind == 'I' || kind == 'B' || kind == 'C') && val->holdsInt())
        out.set(v, int32_t(val->getInt32()));
      else if (kind == 'S' && val->holdsString()) out.set(v, val->getString());
      else if (kind == 'H' && val->restype() == 1005 && val->holdsString() && db)
        out.set(v, db->getOdDbObjectId(std::stoull(odUtf8(val->getString()), nullptr, 16)));
    } catch (const std::exception&) {
      // A damaged override keeps the style's value.
    }
  }
  return out;
}

OdResBufPtr odDbDimOverrideXData(
    const std::vector<std::pair<OdDimVar, OdDbDimVars::Value>>& overrides) {
  OdResBufPtr head = odChain({OdResBuf::newRb(1001, OdString(u"ACAD")),
                              OdResBuf::newRb(1000, OdString(u"DSTYLE")),
                              OdResBuf::newRb(1002, OdString(u"{"))});
  // Kept at the end of the chain so each pair is appended without walking the list again.
  OdResBuf* tail = head->last();
  for (const auto& [v, value] : overrides) {
    if (v == OdDimVar::kCount) continue;
    const OdDimVarInfo& in = OdDbDimVars::info(v);
    if (!kindAccepts(in.kind, value)) odThrow(eInvalidInput);
    // Each override is its group code, then its value: DIMASZ at 2.5 becomes 1070 with 41, then
    // 1040 with 2.5.
    tail = tail->setNext(OdResBuf::newRb(1070, int32_t(in.code))).get();
    OdResBufPtr val;
    if (const double* d = std::get_if<double>(&value)) val = OdResBuf::newRb(1040, *d);
    else if (const int32_t* i = std::get_if<int32_t>(&value)) val = OdResBuf::newRb(1070, *i);
    else if (const OdString* s = std::get_if<OdString>(&value)) val = OdResBuf::newRb(1000, *s);
    else val = OdResBuf::newRb(1005, odHandleText(std::get<OdDbObjectId>(value).getHandle()));
    tail = tail->setNext(val).get();
  }
  // With no overrides the braces are still written, around nothing.
  tail->setNext(OdResBuf::newRb(1002, OdString(u"}")));
  return head;
}
