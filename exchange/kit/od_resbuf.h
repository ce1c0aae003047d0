#pragma once

// Extended-data chains: items tagged with a DXF group code, linked one after another. An
// entity's extended data is a chain per registered application, starting with a 1001 item
// that names the application.

#include <cstdint>
#include <variant>
#include <vector>

#include "exchange/kit/od_ge.h"
#include "exchange/kit/od_rx.h"
#include "exchange/kit/od_string.h"

class OdResBuf;
using OdResBufPtr = OdSmartPtr<OdResBuf>;

class OdResBuf : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdResBuf);
  // What a group code holds.
  enum ValueType { kRtNone, kRtString, kRtInt16, kRtInt32, kRtDouble, kRtPoint, kRtBinary,
                   kRtHandle, kRtInt8, kRtInt64 };
  static ValueType typeOf(int groupCode);

  static OdResBufPtr newRb(int restype = 0);
  template <class T>
  static OdResBufPtr newRb(int restype, const T& value) {
    OdResBufPtr r = newRb(restype);
    r->set(value);
    return r;
  }

  int restype() const { return type_; }
  void setRestype(int t) { type_ = t; }

  // Typed access; a getter of the wrong type raises eInvalidInput.
  void set(const OdString& s) { value_ = s; }
  void set(const char16_t* s) { value_ = OdString(s); }
  void set(int32_t v) { value_ = v; }
  void set(double v) { value_ = v; }
  void set(const OdGePoint3d& p) { value_ = p; }
  void set(const std::vector<uint8_t>& b) { value_ = b; }
  const OdString& getString() const;
  int16_t getInt16() const;
  int32_t getInt32() const;
  double getDouble() const;
  const OdGePoint3d& getPoint3d() const;
  const std::vector<uint8_t>& getBinaryChunk() const;
  bool holdsString() const { return std::holds_alternative<OdString>(value_); }
  bool holdsInt() const { return std::holds_alternative<int32_t>(value_); }
  bool holdsDouble() const { return std::holds_alternative<double>(value_); }

  OdResBufPtr next() const { return next_; }
  // Links `n` after this item, replacing what followed; returns `n`.
  OdResBufPtr setNext(OdResBufPtr n);
  // The last item of the chain that starts here.
  OdResBuf* last();
  // A deep copy of the chain from here on.
  OdResBufPtr copyChain() const;
  // A copy of this item alone.
  OdResBufPtr copyItem() const;
  // This item alone, appended to `out` in a compact form (group code, kind of value, value)
  // that unpackItem reads back as it was.
  void packItem(std::vector<uint8_t>& out) const;
  // The item packed at `at`, which moves past it.
  static OdResBufPtr unpackItem(const uint8_t*& at);
  ~OdResBuf() override;

 private:
  int type_ = 0;
  std::variant<std::monostate, OdString, int32_t, double, OdGePoint3d, std::vector<uint8_t>>
      value_;
  OdResBufPtr next_;
};

// Builds a chain from items in order; returns its head.
OdResBufPtr odChain(std::initializer_list<OdResBufPtr> items);
