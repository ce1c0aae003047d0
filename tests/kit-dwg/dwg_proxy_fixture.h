#pragma once

// Proxy records for tests: no sample drawing holds one, so a kept record of a sample (a
// multileader, a scale) is made into the proxy a program without its class would have
// written: the record's own data after the class number, the version that wrote it and the
// flag that it is DWG data.

#include <memory>

#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/od_version.h"

// Where the record's own data starts: an entity's after its line weight (2007 on), an
// object's after its reactors' count and flags.
inline size_t dwgOwnDataBit(const OdDwgRawRecord& r) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  if (r.entity) {
    in.setBitPos(r.stylesBit + (r.version >= OdDb::vAC29 ? 3 : 0));
    in.bitShort();  // invisible
    in.rawChar();   // line weight
  } else {
    in.setBitPos(r.bodyBit);
    in.bitLong();
    if (r.version >= OdDb::vAC25) in.bit();
    if (r.version >= OdDb::vAC31) in.bit();
  }
  return in.bitPos();
}

// `r` (of the object at file handle `self`) as a proxy naming its class by `number`. The
// references past its head become soft, so that it needs nothing to be written. An entity's
// graphics are left out unless `graphics`.
inline std::shared_ptr<OdDwgRawRecord> dwgProxyRecordOf(const OdDwgRawRecord& r, uint64_t self, int number,
                                                        bool graphics = true) {
  const size_t own = dwgOwnDataBit(r);
  DwgBitWriter out;
  // Bits of the record left out, before the class number (the graphics).
  const size_t cut = r.entity && !graphics ? r.entmodeBit - r.bodyBit - 1 : 0;
  auto copy = [&](size_t from, size_t to) { odDwgRawCopyBits(r, from, to, out); };
  if (cut) {
    copy(0, r.bodyBit);
    out.bit(false);
    copy(r.entmodeBit, own);
  } else {
    copy(0, own);
  }
  out.bitLong(number);
  // The version that wrote the data (from 2018 with its maintenance release apart), and that
  // it is DWG data.
  out.bitLong(r.version);
  if (r.version >= OdDb::vAC33) out.bitLong(0);
  out.bit(false);
  copy(own, r.handleBit);
  auto made = std::make_shared<OdDwgRawRecord>(r);
  made->type = r.entity ? 498 : 499;
  made->classBit = own - cut;
  if (cut) made->entmodeBit -= cut, made->stylesBit -= cut;
  made->handleBit = out.bitPos();
  const size_t shift = made->handleBit - r.handleBit;  // modulo: the net of the cut and the added
  std::vector<OdDwgRawRef> refs;
  odDwgRawRefs(r, self, refs);
  for (size_t i = 0; i < refs.size(); ++i) {
    const int code = refs[i].code;
    const bool absolute = code == 2 || code == 3 || code == 4 || code == 5;
    out.handle(absolute && (int(i) < r.headRefs() || code == 2 || code == 4) ? code : 4, refs[i].target);
  }
  made->endBit = out.bitPos();
  if (made->linksBit != SIZE_MAX) made->linksBit += made->linksBit > own ? shift : 0 - cut;
  made->bytes = out.take();
  return made;
}
