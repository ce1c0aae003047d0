#pragma once

// The visitor through which each kit class describes its DWG fields once. A field function
// (dwgFields in dwg_fields.h) passes every value by reference, in file order, with its bit
// code: reading overwrites the value, and a writer can walk the same function to store it,
// so the two directions cannot disagree on order or codes.
//
// Ownership: the archive borrows its streams and the id resolver for one object.

#include <cstdint>

#include "exchange/kit/db_object.h"
#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/od_string.h"
#include "exchange/kit/od_version.h"

// 8-bit text of a drawing as UTF-16: plain ASCII directly (most names and texts are), the
// rest through the code page.
inline OdString dwgDecode(const std::string& bytes, OdCodePageId cp) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return odDecode(bytes, cp);
  return OdString(bytes.begin(), bytes.end());
}

// Maps handles of the file to ids of the database being built.
class DwgIdResolver {
 public:
  virtual ~DwgIdResolver() = default;
  // The id of the object a file handle names; null when the file has no such object.
  virtual OdDbObjectId idOf(uint64_t handle) const = 0;
};

class DwgArchive {
 public:
  DwgArchive(DwgBitReader& data, DwgBitReader& handles, int version, OdCodePageId cp, uint64_t self,
             const DwgIdResolver* ids)
      : d_(data), h_(handles), version_(version), cp_(cp), self_(self), ids_(ids) {}

  bool isReading() const { return true; }
  int version() const { return version_; }
  // Version tests in file order: R13/R14 forms, the 2000 forms, 2004, 2007 and on.
  bool r2000() const { return version_ >= OdDb::vAC23; }
  bool r2004() const { return version_ >= OdDb::vAC25; }
  bool r2007() const { return version_ >= OdDb::vAC27; }
  bool r2010() const { return version_ >= OdDb::vAC29; }
  bool r2013() const { return version_ >= OdDb::vAC31; }
  bool r2018() const { return version_ >= OdDb::vAC33; }
  bool failed() const { return d_.failed() || h_.failed() || (s_ && s_->failed()); }
  // From 2007 texts come from a third stream at the end of the data.
  void setStrings(DwgBitReader* strings) { s_ = strings; }
  DwgBitReader& data() { return d_; }
  DwgBitReader& handles() { return h_; }
  uint64_t self() const { return self_; }

  // ---- Values in the data stream ----
  void b(bool& v) { v = d_.bit(); }
  void bb(int& v) { v = d_.bits2(); }
  void bs(int& v) { v = d_.bitShort(); }
  void bl(int& v) { v = d_.bitLong(); }
  void rc(int& v) { v = d_.rawChar(); }
  void rs(int& v) { v = d_.rawShort(); }
  void rl(int& v) { v = d_.rawLong(); }
  void bd(double& v) { v = d_.bitDouble(); }
  void rd(double& v) { v = d_.rawDouble(); }
  void dd(double& v, double def) { v = d_.defaultDouble(def); }
  void bt(double& v) { v = d_.thickness(r2000()); }
  void be(OdGeVector3d& v) { v = d_.extrusion(r2000()); }
  void rd2(OdGePoint2d& p) { p = d_.raw2d(); }
  void bd3(OdGePoint3d& p) { p = d_.bit3d(); }
  void bd3(OdGeVector3d& v) {
    OdGePoint3d p = d_.bit3d();
    v = {p.x, p.y, p.z};
  }
  void dd2(OdGePoint2d& p, const OdGePoint2d& def) { p = d_.default2d(def); }
  void dd3(OdGePoint3d& p, const OdGePoint3d& def) { p = d_.default3d(def); }
  void color(DwgColor& c) { c = d_.cmColor(r2004(), r2007() ? s_ : nullptr); }
  // Text (TV before 2007, decoded from the drawing's code page; TU from 2007).
  void text(OdString& s) {
    s = r2007() ? (s_ ? s_->text16() : d_.text16()) : dwgDecode(d_.text8(), cp_);
  }

  // ---- References in the handle stream ----
  // The absolute handle of the next reference.
  uint64_t handle() { return h_.handle().absolute(self_); }
  // The next reference as a database id; null when it names nothing the file has.
  void id(OdDbObjectId& v) {
    const uint64_t h = handle();
    v = (h && ids_) ? ids_->idOf(h) : OdDbObjectId();
  }

 private:
  DwgBitReader& d_;
  DwgBitReader& h_;
  int version_;
  OdCodePageId cp_;
  uint64_t self_;
  const DwgIdResolver* ids_;
  DwgBitReader* s_ = nullptr;
};
