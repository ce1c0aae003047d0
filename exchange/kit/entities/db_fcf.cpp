// TOLERANCE: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_fcf.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"

ODRX_DEFINE_MEMBERS(OdDbFcf, OdDbDimStyled)

int OdDbFcf::getGeomExtents(OdGeExtents3d& ext) const {
  // One text line per "^J" separated row, each cell about two text heights.
  double h = 0.18;
  try {
    h = dimtxt() * dimscale();
  } catch (const OdError&) {
  }
  size_t rows = 1, chars = 0, cur = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    // The extra step skips the J, the loop's own step the caret. "A^JBCD" gives two rows, the
    // longest with 3 characters.
    if (text_.compare(i, 2, u"^J") == 0) rows++, chars = std::max(chars, cur), cur = 0, ++i;
    else ++cur;
  }
  // The last row has no separator after it and is counted here.
  chars = std::max(chars, cur);
  OdGeVector3d y = odCross(normal_, dir_);
  ext = {};
  ext.addPoint(loc_);
  // A text height of 1 with 2 rows of at most 3 characters gives a width of 0.6 * 3 + 2 = 3.8 and
  // a depth of 4 below the location.
  ext.addPoint(loc_ + dir_ * (0.6 * h * double(chars) + 2 * h) + y * (-2.0 * h * double(rows)));
  ext.addPoint(loc_ + y * (h));
  return eOk;
}

void dwgFields(DwgArchive& ar, OdDbFcf& e) {
  // Older forms have three more fields in front. They go out as zeros and are dropped when read,
  // but must be passed over to reach the location.
  if (!ar.r2000()) {
    int unknown = 0;
    double height = 0, gap = 0;
    ar.bs(unknown);
    ar.bd(height);
    ar.bd(gap);
  }
  OdGePoint3d pos = e.location();
  OdGeVector3d dir = e.direction(), n = e.normal();
  OdString text = e.text();
  ar.bd3(pos);
  ar.bd3(dir);
  ar.bd3(n);
  ar.text(text);
  OdDbObjectId style = e.dimensionStyle();
  ar.id(style);
  if (!ar.isReading() || ar.failed()) return;
  e.setLocation(pos);
  e.setDirection(odDwgFileNormal(dir));
  e.setNormal(odDwgFileNormal(n));
  e.setText(text);
  // A null style in the file leaves the entity the style it already has.
  if (!style.isNull()) e.setDimensionStyle(style);
}

namespace {

OdDbEntityPtr readTolerance(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbFcf>());
  // The default comes first so that group 3, if there is one, replaces it.
  e->setDimensionStyle(in.db()->getDimStyleStandardId());
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 3: e->setDimensionStyle(in.dimStyleByName(r.text)); break;
      case 10: e->setLocation(in.point(i)); break;
      case 11: e->setDirection(in.normal(i)); break;
      case 1: e->setText(in.text(r)); break;
      case 210: e->setNormal(in.normal(i)); break;
    }
  });
  return e;
}

void writeTolerance(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto f = static_cast<const OdDbFcf*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbFcf");
  out.str(3, odDxfRecordName(f->dimensionStyle(), u"Standard"));
  out.pt(10, f->location());
  out.str(1, f->text());
  odDxfNormal(out, f->normal());
  odDxfVector(out, 11, f->direction());
}

// No R12 writer is given, so that form leaves the kind out with a warning.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "TOLERANCE", .dwgType = dwgtype::kTolerance, .desc = OdDbFcf::desc, .dxfRead = readTolerance, .dxfWrite = writeTolerance,
     .dwgFields = odDwgFieldsOf<OdDbFcf>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbFcfKinds() { return kKinds; }
