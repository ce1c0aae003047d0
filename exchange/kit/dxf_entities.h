#pragma once

// What an entity or table record kind's DXF writing sees of the writer: the sink, the version
// written and what the writer planned for the entity, in the 2000 and later forms and in R12;
// and the small pieces several kinds write alike.
//
// Ownership: nothing is kept; entities are borrowed for the call.

#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/dxf_sink.h"

class OdDbDimension;

class OdDxfEntityOut {
 public:
  static constexpr double kDeg = 57.29577951308232;  // degrees per radian

  OdDxfEntityOut(OdDxfSink& sink, int kit_version) : out(sink), version(kit_version) {}
  bool atLeast(int v) const { return version >= v; }

  OdDxfSink& out;
  int version;  // the kit's version number
  // The block a dimension shows in the file when it has none of its own.
  const OdString* dimBlock = nullptr;
  // The handle of an image's link object to its definition.
  uint64_t imageReactor = 0;
  // The handle of the plot style layers name ("Normal").
  uint64_t plotStyleNormal = 0;
  // A view's UCS, always the world's.
  void worldUcs();
};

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

// The groups several kinds write.
// The normal (210), left out when it is the z axis that readers assume.
void odDxfNormal(OdDxfSink& out, const OdGeVector3d& n);
// The thickness (39), left out when 0.
void odDxfThickness(OdDxfSink& out, double t);
void odDxfVector(OdDxfSink& out, int code, const OdGeVector3d& v);
// The name of a symbol table record; `fallback` when the record is missing.
OdString odDxfRecordName(const OdDbObjectId& id, const char16_t* fallback = u"");
