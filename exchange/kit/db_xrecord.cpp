/*
 * Converts a record's values between three forms: typed items in memory, the packed byte run of a
 * DWG record, and DXF groups. The group code alone decides how a value is stored, so both readers
 * and both writers go through odXrecordValueOf and must agree on its answer. For DWG, dwgFields
 * moves the raw bytes and the cloning flag, while odDwgXrecordItems and odDwgXrecordBytes decode
 * and build those bytes. For DXF, one function writes the groups and another gathers them again.
 * Writers leave out a value whose type does not match its code.
 */
#include "exchange/kit/db_xrecord.h"

#include <cstring>

#include "exchange/kit/dwg/dwg_archive.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/dxf_tokenizer.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

ODRX_DEFINE_MEMBERS(OdDbXrecord, OdDbObject)

OdDbXrecordValue odXrecordValueOf(int c) {
  using V = OdDbXrecordValue;
  // The ranges do not overlap, so the order of the tests does not matter. Codes in the gaps, such
  // as 80 to 89 or 106 to 109, and negative ones reach kNone at the end.
  if ((c >= 0 && c <= 9) || (c >= 100 && c <= 105) || (c >= 300 && c <= 309) ||
      (c >= 410 && c <= 419) || (c >= 430 && c <= 439) || (c >= 470 && c <= 479) || c == 999 ||
      (c >= 1000 && c <= 1003) || (c >= 1006 && c <= 1009))
    return V::kText;
  // Older programs' records hold extended-data codes too.
  if ((c >= 10 && c <= 18) || (c >= 110 && c <= 112) || c == 210 || (c >= 1010 && c <= 1013))
    return V::kPoint;
  // 20 and 30 fall here, so a Y or Z that does not directly follow its X counts as a plain real.
  if ((c >= 19 && c <= 59) || (c >= 140 && c <= 149) || (c >= 211 && c <= 239) ||
      (c >= 460 && c <= 469) || (c >= 1014 && c <= 1059))
    return V::kReal;
  if ((c >= 60 && c <= 79) || (c >= 170 && c <= 179) || (c >= 270 && c <= 279) ||
      (c >= 370 && c <= 389) || (c >= 400 && c <= 409) || (c >= 1060 && c <= 1070))
    return V::kInt16;
  if (c >= 280 && c <= 299) return V::kInt8;
  if ((c >= 90 && c <= 99) || (c >= 420 && c <= 429) || (c >= 440 && c <= 459) || c == 1071)
    return V::kInt32;
  if (c >= 160 && c <= 169) return V::kInt64;
  if ((c >= 310 && c <= 319) || c == 1004) return V::kBinary;
  if ((c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481 || c == 1005)
    return V::kHandle;
  return V::kNone;
}

// ---- DWG ----

void dwgFields(DwgArchive& ar, DwgXrecordRecord& r) {
  // When writing, n carries the size out; when reading, the archive overwrites it with the stored
  // count.
  int n = int(r.bytes.size());
  ar.bl(n);
  if (ar.isReading()) {
    // The bytes must fit in what is left of the record.
    if (n < 0 || size_t(n) > ar.data().bitsLeft() / 8) {
      ar.data().fail();
      return;
    }
    // Sized before the shared call below, which serves both directions on the same buffer.
    r.bytes.assign(size_t(n), 0);
  }
  ar.bytes(r.bytes);
  // Older forms have no flag, so on reading the caller's value stays.
  if (ar.r2000()) ar.bs(r.cloning);
}

namespace {

// Little-endian values in the record's bytes; a read past the end fails the cursor.
struct ByteCursor {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  bool failed = false;
  // Tests without advancing. A failure sticks, and since the position moves only after a
  // successful test, the subtraction cannot wrap below zero.
  bool has(size_t n) {
    if (failed || b.size() - at < n) failed = true;
    return !failed;
  }
  // Yields 0 once the cursor has failed, so callers can chain reads and check the flag once
  // afterwards. The bytes 34 12 give 0x1234.
  uint64_t le(int bytes) {
    if (!has(size_t(bytes))) return 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(b[at + size_t(i)]) << (8 * i);
    at += size_t(bytes);
    return v;
  }
  double real() {
    const uint64_t bits = le(8);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
};

// Keeps only the low bytes: -2 in two bytes becomes FE FF, which the reader's cast to int16_t
// turns back into -2.
void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putReal(std::vector<uint8_t>& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  putLe(out, bits, 8);
}

}  // namespace

// Items decoded before a failure are kept and returned; only the one being read is dropped.
std::vector<OdDbXrecordItem> odDwgXrecordItems(const std::vector<uint8_t>& bytes, int version,
                                               OdCodePageId cp, bool& cut) {
  using V = OdDbXrecordValue;
  std::vector<OdDbXrecordItem> items;
  ByteCursor c{bytes};
  cut = false;
  // Chooses the text layout, and the writer must choose the same way. "AB" is 02 00 41 00 42 00
  // when wide, otherwise 02 00, one code page byte, then 41 42.
  const bool wide = version >= OdDb::vAC27;
  while (c.at < bytes.size()) {
    OdDbXrecordItem item;
    item.code = int(int16_t(c.le(2)));
    switch (odXrecordValueOf(item.code)) {
      case V::kText: {
        const size_t n = size_t(c.le(2));
        if (wide) {
          // The length is tested before the string is allocated. This break leaves only the
          // switch; the failed flag then ends the loop.
          if (!c.has(n * 2)) break;
          OdString s(n, u'\0');
          for (size_t i = 0; i < n; ++i) s[i] = char16_t(c.le(2));
          item.value = std::move(s);
        } else {
          c.le(1);  // the text's code page; the drawing's is the one used
          if (!c.has(n)) break;
          item.value = dwgDecode(std::string(bytes.begin() + std::ptrdiff_t(c.at),
                                             bytes.begin() + std::ptrdiff_t(c.at + n)), cp);
          c.at += n;
        }
        break;
      }
      case V::kPoint: {
        OdGePoint3d p;
        p.x = c.real(), p.y = c.real(), p.z = c.real();
        item.value = p;
        break;
      }
      case V::kReal: item.value = c.real(); break;
      // The narrow signed cast comes first so the sign survives widening: FF becomes -1, not 255.
      case V::kInt8: item.value = int64_t(int8_t(c.le(1))); break;
      case V::kInt16: item.value = int64_t(int16_t(c.le(2))); break;
      case V::kInt32: item.value = int64_t(int32_t(c.le(4))); break;
      case V::kInt64: item.value = int64_t(c.le(8)); break;
      case V::kBinary: {
        const size_t n = size_t(c.le(1));
        if (!c.has(n)) break;
        item.value = std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(c.at),
                                          bytes.begin() + std::ptrdiff_t(c.at + n));
        c.at += n;
        break;
      }
      case V::kHandle: item.value = OdDbObjectId(nullptr, c.le(8)); break;
      // Without a known kind the value's length is unknown, so nothing after it can be located.
      case V::kNone: c.failed = true; break;
    }
    if (c.failed) {
      cut = true;
      break;
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<uint8_t> odDwgXrecordBytes(const std::vector<OdDbXrecordItem>& items, int version,
                                       OdCodePageId cp,
                                       const std::function<uint64_t(const OdDbObjectId&)>& handleOf) {
  using V = OdDbXrecordValue;
  std::vector<uint8_t> out;
  const bool wide = version >= OdDb::vAC27;
  for (const OdDbXrecordItem& item : items) {
    const V kind = odXrecordValueOf(item.code);
    // Must be skipped, since the reader would stop at such a code and lose the items behind it.
    if (kind == V::kNone) continue;
    // The code goes out before the value is checked against it, so cutting back to this point
    // removes both.
    const size_t start = out.size();
    putLe(out, uint16_t(item.code), 2);
    bool fits = true;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, OdString>) {
            // std::visit needs one return type for all alternatives; the cast to void sets the
            // flag and leaves in one statement.
            if (kind != V::kText) return void(fits = false);
            if (wide) {
              const size_t n = std::min<size_t>(v.size(), 0xFFFF);
              putLe(out, n, 2);
              for (size_t i = 0; i < n; ++i) putLe(out, v[i], 2);
            } else {
              std::string b = odEncode(v, cp);
              if (b.size() > 0xFFFF) b.resize(0xFFFF);
              putLe(out, b.size(), 2);
              out.push_back(uint8_t(cp));
              out.insert(out.end(), b.begin(), b.end());
            }
          } else if constexpr (std::is_same_v<T, int64_t>) {
            // The width follows the code, not the number's size: 280 takes one byte, 70 two, 90
            // four and 160 eight. Zero marks a code that holds no integer.
            const int bytes = kind == V::kInt8 ? 1 : kind == V::kInt16 ? 2 : kind == V::kInt32 ? 4
                              : kind == V::kInt64 ? 8 : 0;
            if (!bytes) return void(fits = false);
            putLe(out, uint64_t(v), bytes);
          } else if constexpr (std::is_same_v<T, double>) {
            if (kind != V::kReal) return void(fits = false);
            putReal(out, v);
          } else if constexpr (std::is_same_v<T, OdGePoint3d>) {
            if (kind != V::kPoint) return void(fits = false);
            putReal(out, v.x), putReal(out, v.y), putReal(out, v.z);
          } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
            if (kind != V::kBinary) return void(fits = false);
            // A value holds at most 255 bytes; a longer one goes as several of the same code.
            for (size_t at = 0; at < v.size() || at == 0; at += 255) {
              // 600 bytes go as 255, 255 and 90. An empty value still passes the loop once and
              // writes a zero length.
              const size_t n = std::min<size_t>(255, v.size() - at);
              // The first piece's code is already written above. On reading, the pieces come back
              // as separate items.
              if (at) putLe(out, uint16_t(item.code), 2);
              out.push_back(uint8_t(n));
              out.insert(out.end(), v.begin() + std::ptrdiff_t(at), v.begin() + std::ptrdiff_t(at + n));
              if (v.empty()) break;
            }
          } else {
            if (kind != V::kHandle) return void(fits = false);
            putLe(out, handleOf(v), 8);
          }
        },
        item.value);
    if (!fits) out.resize(start);  // a value its code cannot hold is left out
  }
  return out;
}

// ---- DXF ----

void odDxfWriteXrecord(OdDxfSink& out, const OdDbXrecord& x,
                       const std::function<uint64_t(const OdDbObjectId&)>& handleOf) {
  using V = OdDbXrecordValue;
  out.str8(100, "AcDbXrecord");
  out.i(280, x.cloning());
  for (const OdDbXrecordItem& item : x.items()) {
    const V kind = odXrecordValueOf(item.code);
    // No cutting back is needed here, because each sink call gets code and value together and a
    // mismatch simply makes no call.
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, OdString>) {
            if (kind == V::kText) out.str(item.code, v);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            if (kind == V::kInt8 || kind == V::kInt16 || kind == V::kInt32 || kind == V::kInt64)
              out.i(item.code, v);
          } else if constexpr (std::is_same_v<T, double>) {
            if (kind == V::kReal) out.d(item.code, v);
          } else if constexpr (std::is_same_v<T, OdGePoint3d>) {
            if (kind == V::kPoint) out.pt(item.code, v);
          } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
            // A line holds at most 127 bytes.
            if (kind == V::kBinary)
              for (size_t at = 0; at < v.size() || at == 0; at += 127) {
                // 300 bytes become groups of 127, 127 and 46 bytes; an empty value gives one empty
                // group.
                out.bin(item.code, v.data() + at, std::min<size_t>(127, v.size() - at));
                if (v.empty()) break;
              }
          } else {
            if (kind == V::kHandle) out.handle(item.code, handleOf(v));
          }
        },
        item.value);
  }
}

std::vector<OdDbXrecordItem> odDxfXrecordItems(const std::vector<OdDxfGroup>& groups, int& cloning,
                                               const std::function<OdString(const OdDxfGroup&)>& decode) {
  using V = OdDbXrecordValue;
  std::vector<OdDbXrecordItem> items;
  size_t i = 0;
  while (i < groups.size() && !(groups[i].code == 100 && groups[i].text == "AcDbXrecord")) ++i;
  // Without the marker the result is empty and the caller's cloning value is untouched.
  if (i == groups.size()) return items;
  ++i;
  // Only a 280 directly after the marker is the flag; later ones are ordinary 8-bit values.
  if (i < groups.size() && groups[i].code == 280) cloning = groups[i++].asInt32();
  for (; i < groups.size(); ++i) {
    const OdDxfGroup& g = groups[i];
    // Must come before the switch, where 1001 would pass as text.
    if (g.code == 1001) break;  // the record's extended data
    OdDbXrecordItem item;
    item.code = g.code;
    switch (odXrecordValueOf(g.code)) {
      case V::kText: item.value = decode(g); break;
      case V::kPoint: {
        // Its Y and Z follow under the code plus 10 and plus 20, when given.
        OdGePoint3d p;
        p.x = g.asDouble();
        // Taking the group here keeps the loop from seeing it again: 10, 20, 30 become one item.
        // Here g still refers to the X group, so both offsets count from its code.
        if (i + 1 < groups.size() && groups[i + 1].code == g.code + 10) p.y = groups[++i].asDouble();
        if (i + 1 < groups.size() && groups[i + 1].code == g.code + 20) p.z = groups[++i].asDouble();
        item.value = p;
        break;
      }
      case V::kReal: item.value = g.asDouble(); break;
      case V::kInt8:
      case V::kInt16:
      case V::kInt32:
      case V::kInt64: item.value = g.asInt(); break;
      case V::kBinary: {
        std::vector<uint8_t> b;
        g.appendBinary(b);
        item.value = std::move(b);
        break;
      }
      case V::kHandle: item.value = OdDbObjectId(nullptr, g.asHandle()); break;
      // Continues the for loop, bypassing the push_back. Unlike in the DWG bytes, each group
      // stands alone, so an unknown one can be passed over.
      case V::kNone: continue;  // xdata and other groups are not the record's values
    }
    items.push_back(std::move(item));
  }
  return items;
}
