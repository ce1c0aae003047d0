#pragma once

// The R12 form of a DXF file (AC1009): no handles, subclass markers, classes or objects;
// kinds that came later are written as what R12 has (light polylines as polylines, ellipses
// and splines as polylines through points on the curve, multi-line texts as one text per
// line) or left out with a warning to the host.
//
// Ownership: borrows the database and the sink for the call.

#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/dxfout/dxf_writer.h"

class OdDxfSink;
class OdDbDimension;

// What an entity kind's R12 writing sees of the writer.
class OdDxfR12Out {
 public:
  static constexpr double kDeg = 57.29577951308232;  // degrees per radian

  virtual OdDxfSink& sink() = 0;
  // Starts a record: type, layer, linetype, colour and the paper-space flag.
  virtual void common(const OdDbEntity* e, const char* type) = 0;
  // The entity as a 3D polyline through `pts` (with its extended data).
  virtual void polyline(const OdDbEntity* e, const std::vector<OdGePoint3d>& pts, bool closed) = 0;
  virtual void seqend(const OdDbEntity* e) = 0;
  // The object's extended data; `except` names an application left out.
  virtual void xdata(const OdDbObject* o, const char16_t* except = nullptr) = 0;
  // A record's name (cached); `fallback` when it is missing.
  virtual OdString name(const OdDbObjectId& id, const char16_t* fallback = u"") = 0;
  // Pieces for a curve turning through `sweep` radians, and per quarter turn.
  virtual int segments(double sweep) const = 0;
  virtual int accuracy() const = 0;
  // Tells the host the entity has no R12 form and is not written.
  virtual void warn(const OdDbObject* o) = 0;
  // The block a dimension shows: its own, or the one made for it.
  virtual OdString dimBlock(const OdDbDimension* d) = 0;
  void normal(const OdGeVector3d& n);

 protected:
  virtual ~OdDxfR12Out() = default;
};

// Dimension variables R12 stores: the ones with these style codes.
bool odDxfR12DimCode(int code);

// Writes `db` in the R12 form. Curves are cut into `segmentsPerQuarter` pieces per quarter
// turn (the host's R12 save accuracy).
void odWriteDxfR12(OdDbDatabase* db, OdDxfSink& out, const OdDxfWriteOptions& options,
                   int segmentsPerQuarter);
