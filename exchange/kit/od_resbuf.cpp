/*
 * Implements a linked chain of typed values tagged with group codes: building, copying, reading
 * and packing them to bytes. typeOf maps a code to its value kind, while the getters go by what
 * the item actually holds. packItem and unpackItem must mirror each other byte for byte, and they
 * handle one item without its link, so a caller keeps the order of a chain itself.
 */
#include "exchange/kit/od_resbuf.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdResBuf, OdRxObject)

OdResBuf::ValueType OdResBuf::typeOf(int c) {
  // The order of the tests matters because ranges overlap. 1004 and 1005 must be caught before the
  // string range 1000 to 1009, and 5 before 0 to 9.
  if (c == 1004 || (c >= 310 && c <= 319)) return kRtBinary;
  if (c == 1005 || c == 5 || c == 105 || (c >= 320 && c <= 369) || (c >= 390 && c <= 399) ||
      (c >= 480 && c <= 481))
    return kRtHandle;
  if ((c >= 0 && c <= 9) || (c >= 100 && c <= 102) || (c >= 300 && c <= 309) ||
      (c >= 410 && c <= 419) || (c >= 430 && c <= 439) || (c >= 470 && c <= 479) ||
      c == 999 || (c >= 1000 && c <= 1009))
    return kRtString;
  if ((c >= 10 && c <= 18) || (c >= 1010 && c <= 1013) || c == 210 || (c >= 110 && c <= 112))
    return kRtPoint;
  if ((c >= 38 && c <= 59) || (c >= 140 && c <= 149) || (c >= 460 && c <= 469) ||
      (c >= 1014 && c <= 1059) || c == 210 || (c >= 211 && c <= 239))
    return kRtDouble;
  if ((c >= 60 && c <= 79) || (c >= 170 && c <= 179) || (c >= 270 && c <= 289) ||
      (c >= 370 && c <= 389) || (c >= 400 && c <= 409) || (c >= 1060 && c <= 1070))
    return kRtInt16;
  if ((c >= 90 && c <= 99) || (c >= 420 && c <= 429) || (c >= 440 && c <= 459) || c == 1071)
    return kRtInt32;
  // 280 to 289 have already been answered as 16-bit above, so this line decides 290 to 299.
  if (c >= 280 && c <= 299) return kRtInt8;
  if (c >= 160 && c <= 169) return kRtInt64;
  return kRtNone;
}

OdResBufPtr OdResBuf::newRb(int restype) {
  OdResBufPtr r = odNew<OdResBuf>();
  r->type_ = restype;
  return r;
}

OdResBuf::~OdResBuf() {
  // Unlink iteratively so that a long chain cannot exhaust the stack.
  OdResBufPtr n = std::move(next_);
  // Each node is released with its link already taken out, so its own destructor has nothing to
  // follow. A node that someone else also holds ends the walk and keeps the rest of the chain.
  while (n && n->numRefs() == 1) {
    OdResBufPtr after = std::move(n->next_);
    n = std::move(after);
  }
}

template <class T>
static const T& need(const auto& v) {
  // No conversion takes place: asking for a double when an int32 is stored throws eInvalidInput.
  const T* p = std::get_if<T>(&v);
  if (!p) odThrow(eInvalidInput);
  return *p;
}

const OdString& OdResBuf::getString() const { return need<OdString>(value_); }
// Integers are held as 32 bits and cut here, so a stored 70000 reads as 4464.
int16_t OdResBuf::getInt16() const { return static_cast<int16_t>(need<int32_t>(value_)); }
int32_t OdResBuf::getInt32() const { return need<int32_t>(value_); }
double OdResBuf::getDouble() const { return need<double>(value_); }
const OdGePoint3d& OdResBuf::getPoint3d() const { return need<OdGePoint3d>(value_); }
const std::vector<uint8_t>& OdResBuf::getBinaryChunk() const {
  return need<std::vector<uint8_t>>(value_);
}

// Returns the node just attached, not this one, so a->setNext(b)->setNext(c) builds a, b, c.
// Whatever followed before is let go.
OdResBufPtr OdResBuf::setNext(OdResBufPtr n) {
  next_ = std::move(n);
  return next_;
}

OdResBuf* OdResBuf::last() {
  OdResBuf* p = this;
  while (p->next_) p = p->next_.get();
  return p;
}

OdResBufPtr OdResBuf::copyItem() const {
  OdResBufPtr c = newRb(type_);
  c->value_ = value_;
  return c;
}

// Copies from this item to the end, not items before it. The new nodes are separate, so relinking
// the copy leaves the source chain alone.
OdResBufPtr OdResBuf::copyChain() const {
  OdResBufPtr head, tail;
  for (const OdResBuf* p = this; p; p = p->next_.get()) {
    OdResBufPtr c = p->copyItem();
    if (tail) tail->setNext(c);
    else head = c;
    tail = c;
  }
  return head;
}

namespace {

template <class T>
void put(std::vector<uint8_t>& out, const T& v) {
  // Writes the value's bytes as they lie in memory, so the packed form suits the same byte order
  // and layout only.
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), b, b + sizeof(T));
}

template <class T>
T take(const uint8_t*& at) {
  T v;
  // Copied rather than cast, because the cursor may stand at any alignment: the one-byte kind
  // alone shifts what follows.
  std::memcpy(&v, at, sizeof(T));
  at += sizeof(T);
  return v;
}

void putBytes(std::vector<uint8_t>& out, const void* data, size_t n) {
  put(out, uint32_t(n));
  const auto* b = static_cast<const uint8_t*>(data);
  out.insert(out.end(), b, b + n);
}

}  // namespace

namespace {
// Beyond the value's alternatives: a text whose every unit is below 256, one byte a unit.
constexpr uint8_t kNarrowString = 6;
}  // namespace

// Layout: two bytes of group code, one of kind, then the value, with a 32-bit length before text
// and binary. "ABC" takes 2 + 1 + 4 + 3 = 10 bytes in the narrow form, against 13 in the wide one.
void OdResBuf::packItem(std::vector<uint8_t>& out) const {
  // The kind byte is the value's alternative: unpackItem's cases follow this order.
  using Value = decltype(value_);
  static_assert(std::is_same_v<std::variant_alternative_t<1, Value>, OdString> &&
                std::is_same_v<std::variant_alternative_t<2, Value>, int32_t> &&
                std::is_same_v<std::variant_alternative_t<3, Value>, double> &&
                std::is_same_v<std::variant_alternative_t<4, Value>, OdGePoint3d> &&
                std::is_same_v<std::variant_alternative_t<5, Value>, std::vector<uint8_t>>);
  // Group codes fit 16 bits (extended data's are 1000 to 1071).
  put(out, int16_t(type_));
  const auto* s = std::get_if<OdString>(&value_);
  // Empty text counts as narrow and is written with length 0.
  const bool narrow = s && std::all_of(s->begin(), s->end(), [](char16_t c) { return c < 256; });
  out.push_back(narrow ? kNarrowString : uint8_t(value_.index()));
  if (narrow) {
    put(out, uint32_t(s->size()));
    for (char16_t c : *s) out.push_back(uint8_t(c));
  } else if (s) {
    // The length counts bytes, not units, which is why unpackItem halves it.
    putBytes(out, s->data(), s->size() * 2);
  } else if (const auto* i = std::get_if<int32_t>(&value_)) {
    put(out, *i);
  } else if (const auto* d = std::get_if<double>(&value_)) {
    put(out, *d);
  } else if (const auto* p = std::get_if<OdGePoint3d>(&value_)) {
    put(out, *p);
  } else if (const auto* b = std::get_if<std::vector<uint8_t>>(&value_)) {
    putBytes(out, b->data(), b->size());
  }
}

// Expects `at` at the start of an item written by packItem and leaves it just past that item, so
// repeated calls read items in sequence. Lengths are taken from the bytes as they stand.
OdResBufPtr OdResBuf::unpackItem(const uint8_t*& at) {
  OdResBufPtr r = newRb(take<int16_t>(at));
  const uint8_t kind = *at++;
  switch (kind) {
    case kNarrowString: {
      const uint32_t n = take<uint32_t>(at);
      // Each byte widens back to one 16-bit unit, undoing the narrow form.
      r->value_ = OdString(at, at + n);
      at += n;
      break;
    }
    case 1: {
      const uint32_t n = take<uint32_t>(at);
      OdString s(n / 2, u'\0');
      std::memcpy(s.data(), at, n);
      at += n;
      r->value_ = std::move(s);
      break;
    }
    case 2: r->value_ = take<int32_t>(at); break;
    case 3: r->value_ = take<double>(at); break;
    case 4: r->value_ = take<OdGePoint3d>(at); break;
    case 5: {
      const uint32_t n = take<uint32_t>(at);
      r->value_ = std::vector<uint8_t>(at, at + n);
      at += n;
      break;
    }
    // Kind 0 has no bytes after it, so the item keeps the value newRb gave it.
    default: break;
  }
  return r;
}

// Links the given items themselves, not copies, and skips null ones, so optional parts can be
// passed inline. If all are null, the result is null.
OdResBufPtr odChain(std::initializer_list<OdResBufPtr> items) {
  OdResBufPtr head;
  OdResBuf* tail = nullptr;
  for (const OdResBufPtr& it : items) {
    if (!it) continue;
    if (tail) tail->setNext(it);
    else head = it;
    // An item may bring a chain of its own, so the next one goes after its end: a, null, b with c
    // behind it, and d give a, b, c, d.
    tail = it->last();
  }
  return head;
}
