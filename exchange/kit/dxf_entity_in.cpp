/*
 * Reads typed values from the groups of one record. The point and normal readers stop at own_ and
 * move the caller's index to the last group used, so a loop does not visit y or z again.
 */
#include "exchange/kit/dxf_entity_in.h"

#include "exchange/kit/od_error.h"

int32_t OdDxfEntityIn::intOf(int code, int32_t otherwise) const {
  int32_t v = otherwise;
  for (const OdDxfGroup& g : groups_) {
    if (g.code >= 1000) break;  // extended data
    if (g.code == code) v = g.asInt32();
  }
  return v;
}

OdGePoint3d OdDxfEntityIn::point(size_t& i) const {
  const int c = groups_[i].code;
  OdGePoint3d p{groups_[i].asDouble(), 0, 0};
  // From code 10, only an adjacent 20 gives y and then 30 gives z.
  if (i + 1 < own_ && groups_[i + 1].code == c + 10) {
    p.y = groups_[++i].asDouble();
    if (i + 1 < own_ && groups_[i + 1].code == c + 20) p.z = groups_[++i].asDouble();
  }
  return p;
}

OdGeVector3d OdDxfEntityIn::normal(size_t& i) const {
  const OdGeVector3d v = vec(i);
  return odLength(v) < 1e-12 ? OdGeVector3d::kZAxis() : odNormalized(v);
}

OdGeVector3d OdDxfEntityIn::normal() const {
  OdGeVector3d n = OdGeVector3d::kZAxis();
  for (size_t i = 0; i < own_; ++i)
    if (groups_[i].code == 210) n = normal(i);
  return n;
}

void OdDxfEntityIn::bad() { odThrow(eFilerError); }
