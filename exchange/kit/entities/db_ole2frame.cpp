// OLE2FRAME: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_ole2frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_stream.h"

// Keeps an embedded OLE item as raw bytes, usually an item header followed by a compound document,
// with the frame's corners held beside them. In a DWG the corners travel inside that header, so
// writing puts the current frame into a copy of the bytes and reading takes it back out. In a DXF
// two corners have groups of their own and the bytes go in chunks. Callers can fetch the compound
// document alone or replace the bytes from a stream.
ODRX_DEFINE_MEMBERS(OdDbOle2Frame, OdDbEntity)

OdDbOle2Frame::Rect OdDbOle2Frame::position() const { return rect_; }

// Derives the other two corners for an upright frame: (0,5,0) and (8,1,0) give upper right (8,5,0)
// and lower left (0,1,0).
void OdDbOle2Frame::setPosition(const OdGePoint3d& ul, const OdGePoint3d& lr) {
  rect_.upLeft = ul;
  rect_.lowRight = lr;
  rect_.upRight = {lr.x, ul.y, ul.z};
  rect_.lowLeft = {ul.x, lr.y, lr.z};
}

void OdDbOle2Frame::getCompoundDocument(OdStreamBuf* stream) const {
  if (!stream) odThrow(eNullObjectPointer);
  // The compound document starts at its signature; anything before is the item header.
  static constexpr uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // Stays 0 when no signature is found, so the data then goes out whole.
  size_t at = 0;
  for (size_t i = 0; i + 8 <= data_.size(); ++i)
    if (std::equal(kSig, kSig + 8, data_.begin() + i)) {
      at = i;
      break;
    }
  if (data_.size() > at) stream->putBytes(data_.data() + at, uint32_t(data_.size() - at));
}

void OdDbOle2Frame::setItemHandler(OdStreamBuf* stream) {
  if (!stream) odThrow(eNullObjectPointer);
  // Counts from the stream's current position, not its start. The min keeps a position past the
  // end from wrapping the unsigned difference: length 100 at position 120 leaves 0.
  const uint64_t left = stream->length() - std::min(stream->length(), stream->tell());
  // Checked before the buffer is allocated.
  if (left > kMaxData) odThrow(eOutOfMemory);
  std::vector<uint8_t> d(static_cast<size_t>(left));
  if (!d.empty()) stream->getBytes(d.data(), uint32_t(d.size()));
  // Replaced last, so an exception on the way leaves the old data in place.
  data_ = std::move(d);
}

int OdDbOle2Frame::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : {rect_.upLeft, rect_.upRight, rect_.lowRight, rect_.lowLeft})
    ext.addPoint(p);
  return eOk;
}

namespace {

// The item header before the compound document: two bytes, then the frame's four corners
// (upper left, upper right, lower right, lower left) as three doubles each.
constexpr size_t kOleCornersAt = 2, kOleHeader = kOleCornersAt + 4 * 24, kOleItemHeader = 0x80;

bool oleHasHeader(const std::vector<uint8_t>& d) {
  static constexpr uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // The corners end at byte 98 (2 + 4 * 24). A true result therefore also tells callers that all
  // of them can be copied.
  if (d.size() < kOleHeader) return false;
  // Data that starts with its compound document has no header.
  return !std::equal(kSig, kSig + 8, d.begin());
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbOle2Frame& e) {
  std::vector<uint8_t> data;
  if (!ar.isReading()) {
    // A copy, so the header changes below do not touch the entity's own bytes.
    data = e.data();
    // An item made here starts with its compound document: the header that carries the
    // frame goes before it.
    if (!oleHasHeader(data)) {
      // At 128 bytes it is longer than the 98 the corners need, and the compound document follows
      // directly after it.
      std::vector<uint8_t> head(kOleItemHeader, 0);
      head[0] = 0x80, head[1] = 0x55;
      data.insert(data.begin(), head.begin(), head.end());
    }
  }
  // The size is taken after the header may have been added, so the written count includes it.
  int type = e.type(), mode = e.tileMode(), size = int(data.size());
  ar.bs(type);
  if (ar.r2000()) ar.bs(mode);
  ar.bl(size);
  if (!ar.isReading()) {
    // The header carries the frame, which may have moved since the data was read.
    const OdDbOle2Frame::Rect r = e.position();
    size_t at = kOleCornersAt;
    for (const OdGePoint3d& p : {r.upLeft, r.upRight, r.lowRight, r.lowLeft})
      for (double v : {p.x, p.y, p.z}) {
        // Copied bytewise because the doubles start at offset 2 and are not aligned.
        std::memcpy(data.data() + at, &v, 8);
        at += 8;
      }
    ar.out()->rawBytes(data.data(), data.size());
    if (ar.r2000()) ar.out()->rawChar(0);  // aspect not locked
    return;
  }
  // A damaged count fails the archive before any memory is reserved for it.
  if (size < 0 || size_t(size) * 8 > ar.data().bitsLeft() || size_t(size) > OdDbOle2Frame::kMaxData)
    return ar.data().fail();
  data.resize(static_cast<size_t>(size));
  ar.data().rawBytes(data.data(), data.size());
  if (ar.failed()) return;
  e.setType(type);
  e.setTileMode(mode);
  if (oleHasHeader(data)) {
    OdGePoint3d c[4];
    size_t at = kOleCornersAt;
    bool finite = true;
    for (OdGePoint3d& p : c)
      for (double* v : {&p.x, &p.y, &p.z}) {
        std::memcpy(v, data.data() + at, 8);
        finite = finite && std::isfinite(*v);
        at += 8;
      }
    // One NaN or infinite coordinate rejects the whole frame, and the entity keeps the position it
    // had.
    if (finite) e.setPosition({c[0], c[1], c[2], c[3]});
  }
  // The header stays in the data, but the next DWG write overwrites its corners from position().
  e.setData(std::move(data));
}

namespace {

OdDbEntityPtr readOle(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbOle2Frame>());
  OdGePoint3d ul, lr;
  std::vector<uint8_t> data;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 70: e->setOleVersion(r.asInt32()); break;
      case 10: ul = in.point(i); break;
      case 11: lr = in.point(i); break;
      case 71: e->setType(r.asInt32()); break;
      case 72: e->setTileMode(r.asInt32()); break;
      case 310: r.appendBinary(data); break;
    }
  });
  // Set after the loop because both corners are needed at once and their groups may come in either
  // order.
  e->setPosition(ul, lr);
  e->setData(std::move(data));
  return e;
}

void writeOle(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto ole = static_cast<const OdDbOle2Frame*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbOle2Frame");
  out.i(70, ole->oleVersion());
  const OdDbOle2Frame::Rect r = ole->position();
  out.pt(10, r.upLeft);
  out.pt(11, r.lowRight);
  out.i(71, ole->type());
  out.i(72, ole->tileMode());
  const std::vector<uint8_t>& data = ole->data();
  out.i(90, int64_t(data.size()));
  // 127 bytes make 254 hexadecimal digits, which keeps each value within 255 characters; 300 bytes
  // go as 127, 127 and 46.
  for (size_t k = 0; k < data.size(); k += 127)
    out.bin(310, data.data() + k, std::min<size_t>(127, data.size() - k));
  out.str8(1, "OLE");
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "OLE2FRAME", .dwgType = dwgtype::kOle2Frame, .desc = OdDbOle2Frame::desc,
     .dxfRead = readOle, .dxfWrite = writeOle, .dwgFields = odDwgFieldsOf<OdDbOle2Frame>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbOle2FrameKinds() { return kKinds; }
