// RTEXT: the class, its DXF groups and its entry.

#include "exchange/kit/entities/db_rtext.h"

#include <algorithm>

#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dxf_entity_in.h"

// Sizes remote text, reads it from DXF, writes it back and lists these functions in one table
// entry. Reading copies each known group straight into the entity and skips other codes; writing
// puts the same groups out in a fixed order after the class marker. The point is kept in world
// coordinates, so reading it need not wait for the normal.
ODRX_DEFINE_MEMBERS(OdDbRText, OdDbEntity)

int OdDbRText::getGeomExtents(OdGeExtents3d& ext) const {
  // The length counts as at least one character, so empty contents still get a box. It is the
  // stored name or expression that is measured, not what it yields on display.
  ext = odTextBox(odWcsToOcs(pos_, normal_), normal_, rotation_, height_, 1,
                  std::max<size_t>(contents_.size(), 1));
  return eOk;
}

namespace {

OdDbEntityPtr readRText(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbRText>());
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: e->setPoint(in.point(i)); break;
      case 210: e->setNormal(in.normal(i)); break;
      case 50: e->setRotation(r.asDouble()); break;
      case 40: e->setHeight(r.asDouble()); break;
      case 7: e->setTextStyle(in.styleByName(r.text)); break;
      case 70: e->setFlags(r.asInt32()); break;
      case 1: e->setContents(in.text(r)); break;
    }
  });
  return e;
}

void writeRText(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto rt = static_cast<const OdDbRText*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "RText");
  out.pt(10, rt->point());
  odDxfNormal(out, rt->normal());
  out.d(50, rt->rotation());
  out.d(40, rt->height());
  out.str(7, odDxfRecordName(rt->textStyle(), u"Standard"));
  out.i(70, rt->flags());
  out.str(1, rt->contents());
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "RTEXT", .dwgType = 0, .desc = OdDbRText::desc, .dxfRead = readRText, .dxfWrite = writeRText,
     .customClass = true},
};

}  // namespace

std::span<const OdDbEntityKind> odDbRTextKinds() { return kKinds; }
