#pragma once

// The visitor through which each kit class describes its DWG fields once. A field function
// (dwgFields in dwg_fields.h) passes every value by reference, in file order, with its bit
// code: reading overwrites the value, and a writer can walk the same function to store it,
// so the two directions cannot disagree on order or codes.
//
// Ownership: the archive borrows its streams and the id resolver (or, writing, the handle
// source) for one object.

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_limits.h"
#include "exchange/kit/od_string.h"
#include "exchange/kit/od_version.h"

// 8-bit text of a drawing as UTF-16: plain ASCII directly (most names and texts are), the
// rest through the code page, with the escapes of characters the page lacks resolved.
inline OdString dwgDecode(const std::string& bytes, OdCodePageId cp) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\\')
      return odResolveTextEscapes(odDecode(bytes, cp));
  return OdString(bytes.begin(), bytes.end());
}

// Maps handles of the file to ids of the database being built.
class DwgIdResolver {
 public:
  virtual ~DwgIdResolver() = default;
  // The id of the object a file handle names; null when the file has no such object.
  virtual OdDbObjectId idOf(uint64_t handle) const = 0;
  // Gives `set` the id `handle` names once every entity has one (an entity may name another
  // read after it); never when the file has no such object.
  virtual void later(uint64_t handle, std::function<void(const OdDbObjectId&)> set) const {
    if (const OdDbObjectId id = idOf(handle); !id.isNull()) set(id);
  }
};

// Maps ids of the database being written to the handles of the file.
class DwgHandleSource {
 public:
  virtual ~DwgHandleSource() = default;
  // The handle written for `id`; 0 (a null reference) when the file holds no such object.
  virtual uint64_t handleOf(const OdDbObjectId& id) const = 0;
};

class DwgArchive {
 public:
  // Reading an object's streams; from 2007 texts come from a third, `strings`.
  DwgArchive(DwgBitReader& data, DwgBitReader& handles, int version, OdCodePageId cp, uint64_t self,
             const DwgIdResolver* ids, DwgBitReader* strings = nullptr)
      : d_(&data), h_(&handles), version_(version), cp_(cp), self_(self), ids_(ids),
        s_(strings) {}
  // Writing them: the same calls store the values they are given; from 2007 texts go to
  // `strings` when given.
  DwgArchive(DwgBitWriter& data, DwgBitWriter& handles, int version, OdCodePageId cp, uint64_t self,
             const DwgHandleSource* handles2, DwgBitWriter* strings = nullptr)
      : d_(&none_), h_(&none_), wd_(&data), wh_(&handles), ws_(strings), version_(version),
        cp_(cp), self_(self), out_(handles2) {}
  DwgArchive(const DwgArchive&) = delete;
  DwgArchive& operator=(const DwgArchive&) = delete;

  bool isReading() const { return wd_ == nullptr; }
  int version() const { return version_; }
  OdCodePageId codePage() const { return cp_; }
  // Version tests in file order: R13/R14 forms, the 2000 forms, 2004, 2007 and on.
  bool r2000() const { return version_ >= OdDb::vAC23; }
  bool r2004() const { return version_ >= OdDb::vAC25; }
  bool r2007() const { return version_ >= OdDb::vAC27; }
  bool r2010() const { return version_ >= OdDb::vAC29; }
  bool r2013() const { return version_ >= OdDb::vAC31; }
  bool r2018() const { return version_ >= OdDb::vAC33; }
  bool failed() const {
    return isReading() && (d_->failed() || h_->failed() || (s_ && s_->failed()));
  }
  DwgBitReader& data() { return *d_; }
  DwgBitReader& handles() { return *h_; }
  // A declared count of items that each take at least `minBits` of `stream`, refused (failing
  // the data stream, giving 0) when negative, over `cap` or more than the stream can hold, so
  // nothing is allocated for counts a file cannot hold. Writing passes it through.
  int checkedCount(int n, const DwgBitReader& stream, size_t minBits, int cap = INT_MAX) {
    if (!isReading()) return n;
    if (n < 0 || n > cap || size_t(n) * minBits > stream.bitsLeft()) {
      d_->fail();
      return 0;
    }
    return n;
  }
  // A list of points, knots and the like in the data stream.
  int listCount(int n, size_t minBits) { return checkedCount(n, *d_, minBits, DwgReadLimits::kMaxListCount); }
  // The writer's streams; null when reading.
  DwgBitWriter* out() { return wd_; }
  DwgBitWriter* handleOut() { return wh_; }
  // Where texts are written: the string stream from 2007, else the data.
  DwgBitWriter* textOut() { return r2007() && ws_ ? ws_ : wd_; }
  uint64_t self() const { return self_; }

  // ---- Values in the data stream ----
  void b(bool& v) { wd_ ? wd_->bit(v) : void(v = d_->bit()); }
  void bb(int& v) { wd_ ? wd_->bits2(v) : void(v = d_->bits2()); }
  void bs(int& v) { wd_ ? wd_->bitShort(v) : void(v = d_->bitShort()); }
  void bl(int& v) { wd_ ? wd_->bitLong(v) : void(v = d_->bitLong()); }
  void rc(int& v) { wd_ ? wd_->rawChar(v) : void(v = d_->rawChar()); }
  void rs(int& v) { wd_ ? wd_->rawShort(v) : void(v = d_->rawShort()); }
  void rl(int& v) { wd_ ? wd_->rawLong(v) : void(v = d_->rawLong()); }
  void bll(uint64_t& v) { wd_ ? wd_->bitLongLong(v) : void(v = d_->bitLongLong()); }
  // `n` plain bits (a field of flags).
  void bits(int& v, int n) { wd_ ? wd_->bits(uint32_t(v), n) : void(v = int(d_->bits(n))); }
  // Raw bytes, as many as `v` holds.
  void bytes(std::vector<uint8_t>& v) {
    if (v.empty()) return;
    wd_ ? wd_->rawBytes(v.data(), v.size()) : d_->rawBytes(v.data(), v.size());
  }
  void bd(double& v) { wd_ ? wd_->bitDouble(v) : void(v = d_->bitDouble()); }
  void rd(double& v) { wd_ ? wd_->rawDouble(v) : void(v = d_->rawDouble()); }
  void dd(double& v, double def) {
    wd_ ? wd_->defaultDouble(v, def) : void(v = d_->defaultDouble(def));
  }
  void bt(double& v) { wd_ ? wd_->thickness(v, r2000()) : void(v = d_->thickness(r2000())); }
  void be(OdGeVector3d& v) { wd_ ? wd_->extrusion(v, r2000()) : void(v = d_->extrusion(r2000())); }
  void rd2(OdGePoint2d& p) { wd_ ? wd_->raw2d(p) : void(p = d_->raw2d()); }
  void bd3(OdGePoint3d& p) { wd_ ? wd_->bit3d(p) : void(p = d_->bit3d()); }
  void bd3(OdGeVector3d& v) {
    OdGePoint3d p{v.x, v.y, v.z};
    bd3(p);
    v = {p.x, p.y, p.z};
  }
  void dd2(OdGePoint2d& p, const OdGePoint2d& def) {
    wd_ ? wd_->default2d(p, def) : void(p = d_->default2d(def));
  }
  void dd3(OdGePoint3d& p, const OdGePoint3d& def) {
    wd_ ? wd_->default3d(p, def) : void(p = d_->default3d(def));
  }
  void color(DwgColor& c) {
    wd_ ? wd_->cmColor(c, r2004()) : void(c = d_->cmColor(r2004(), r2007() ? s_ : nullptr));
  }
  // Text (TV before 2007, in the drawing's code page; TU from 2007).
  void text(OdString& s) {
    if (wd_) return r2007() ? textOut()->text16(s) : wd_->text8(odEncode(s, cp_));
    s = r2007() ? (s_ ? s_->text16() : d_->text16()) : dwgDecode(d_->text8(), cp_);
  }

  // ---- References in the handle stream ----
  // The absolute handle of the next reference (reading only).
  uint64_t handle() { return h_->handle().absolute(self_); }
  // A reference by file handle: read into `h`, or written from it with `code` (the kind of
  // reference: 2 soft owner, 3 hard owner, 4 soft pointer, 5 hard pointer).
  void ref(uint64_t& h, int code = 5) {
    if (wh_) return wh_->handle(code, h);
    h = handle();
  }
  // The next reference as a database id; null when it names nothing the file has.
  void id(OdDbObjectId& v, int code = 5) {
    if (wh_) return wh_->handle(code, out_ && !v.isNull() ? out_->handleOf(v) : 0);
    const uint64_t h = handle();
    v = (h && ids_) ? ids_->idOf(h) : OdDbObjectId();
  }
  // A reference that may name an entity read after this one: written from `v`, or read and
  // given to `set` once the entities have their ids.
  void idLater(OdDbObjectId v, int code, std::function<void(const OdDbObjectId&)> set) {
    if (wh_) return id(v, code);
    const uint64_t h = handle();
    if (h && ids_) ids_->later(h, std::move(set));
  }

 private:
  DwgBitReader none_;
  DwgBitReader* d_;
  DwgBitReader* h_;
  DwgBitWriter* wd_ = nullptr;
  DwgBitWriter* wh_ = nullptr;
  DwgBitWriter* ws_ = nullptr;
  int version_;
  OdCodePageId cp_;
  uint64_t self_;
  const DwgIdResolver* ids_ = nullptr;
  const DwgHandleSource* out_ = nullptr;
  DwgBitReader* s_ = nullptr;
};

// What a polyline or block reference says about the entities it owns (vertices,
// attributes): the reader collects them by owner, so these only serve the order.
struct DwgOwned {
  uint64_t first = 0, last = 0, seqend = 0;
  // From 2004 every owned entity is listed.
  std::vector<uint64_t> all;
};

// What some kinds name by handle: a multiline's style, an image's definition and (writing)
// its link to the definition and the block made for a dimension without one. Reading fills
// the first two.
struct DwgEntityRefs {
  uint64_t mlineStyle = 0, imageDef = 0, imageReactor = 0, dimBlock = 0;
};
