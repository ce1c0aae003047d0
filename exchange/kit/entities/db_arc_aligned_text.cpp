// ARCALIGNEDTEXT: the class, its DXF groups and its entry.

#include "exchange/kit/entities/db_arc_aligned_text.h"

#include "exchange/kit/entities/db_circle.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/od_error.h"

// Carries text bent along an arc between DXF records and the database, and works out its box. The
// entry table at the end hands out the reader and the writer; both go through the class's
// accessors, so a group added to one needs its match in the other. The centre is held as the file
// gives it, and only the extents move it into the OCS of the normal.
ODRX_DEFINE_MEMBERS(OdDbArcAlignedText, OdDbEntity)

void OdDbArcAlignedText::setAlignment(int a) {
  if (a < 1 || a > 4) odThrow(eInvalidInput);
  align_ = static_cast<Alignment>(a);
}

// The box is built from two arcs over the same angles, one at the far edge of the text and one a
// text height inside the radius.
int OdDbArcAlignedText::getGeomExtents(OdGeExtents3d& ext) const {
  OdGeOcs ocs(normal_);
  ext = {};
  OdGePoint3d c = ocs.toOcs(center_);
  // With radius 10, offset 1 and size 2, side 1 gives 13 and side 2 gives 7. The clamp keeps a
  // small arc from getting a negative radius.
  const double r = std::max(0.0, radius_ + (side_ == 2 ? -1 : 1) * (offset_ + size_));
  odAddArcExtents(ext, ocs, c, r, start_, end_);
  odAddArcExtents(ext, ocs, c, std::max(0.0, radius_ - size_), start_, end_);
  return eOk;
}

namespace {

OdDbEntityPtr readArcText(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbArcAlignedText>());
  in.each([&](const OdDxfGroup& r, size_t& i) {
    // The try sits inside the loop so that a refused value, such as alignment 9, costs only its
    // own group and the default stays. Filer errors still end the read.
    try {
      switch (r.code) {
        case 1: e->setTextString(in.text(r)); break;
        case 7: e->setTextStyle(in.styleByName(r.text)); break;
        case 10: e->setCenter(in.point(i)); break;
        case 40: e->setRadius(r.asDouble()); break;
        case 41: e->setXScale(r.asDouble()); break;
        case 42: e->setTextSize(r.asDouble()); break;
        case 43: e->setCharSpacing(r.asDouble()); break;
        case 44: e->setOffsetFromArc(r.asDouble()); break;
        case 45: e->setRightOffset(r.asDouble()); break;
        case 46: e->setLeftOffset(r.asDouble()); break;
        case 50: e->setStartAngle(r.asDouble()); break;
        case 51: e->setEndAngle(r.asDouble()); break;
        case 70: e->setReversedCharOrder(r.asInt() != 0); break;
        case 71: e->setTextDirection(r.asInt32()); break;
        case 72: e->setAlignment(r.asInt32()); break;
        case 73: e->setTextPosition(r.asInt32()); break;
        case 210: e->setNormal(in.normal(i)); break;
        case 330:
          // The arc may come later in the file, so the handle is resolved afterwards. The lambda
          // holds its own pointer to the text, and an id that does not open as an arc leaves the
          // text unbound.
          in.later(r.asHandle(), [e](const OdDbObjectId& id) {
            if (odOpen<OdDbArc>(id)) e->setArcId(id);
          });
          break;
      }
    } catch (const OdError& err) {
      if (err.code() == eFilerError) throw;
    }
  });
  return e;
}

void writeArcText(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto at = static_cast<const OdDbArcAlignedText*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbArcAlignedText");
  out.str(1, at->textString());
  out.str(7, odDxfRecordName(at->textStyle(), u"Standard"));
  out.pt(10, at->center());
  out.d(40, at->radius());
  out.d(41, at->xScale());
  out.d(42, at->textSize());
  out.d(43, at->charSpacing());
  out.d(44, at->offsetFromArc());
  out.d(45, at->rightOffset());
  out.d(46, at->leftOffset());
  // This record keeps its angles in radians.
  out.d(50, at->startAngle());
  out.d(51, at->endAngle());
  out.i(70, at->isReversedCharOrder() ? 1 : 0);
  out.i(71, at->textDirection());
  out.i(72, at->alignment());
  out.i(73, at->textPosition());
  odDxfNormal(out, at->normal());
  if (!at->arcId().isNull() && !at->arcId().isErased()) out.handle(330, at->arcId().getHandle());
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "ARCALIGNEDTEXT", .dwgType = 0, .desc = OdDbArcAlignedText::desc, .dxfRead = readArcText,
     .dxfWrite = writeArcText, .customClass = true},
};

}  // namespace

std::span<const OdDbEntityKind> odDbArcAlignedTextKinds() { return kKinds; }
