#pragma once

// What an entity or table record kind's DXF writing sees of the writer: the sink, the version written and
// what the writer planned for the entity; and the small pieces several kinds write alike.
//
// Ownership: nothing is kept; entities are borrowed for the call.

#include "exchange/kit/db_object.h"
#include "exchange/kit/dxfout/dxf_sink.h"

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

// The groups several kinds write.
// The normal (210), left out when it is the z axis that readers assume.
void odDxfNormal(OdDxfSink& out, const OdGeVector3d& n);
// The thickness (39), left out when 0.
void odDxfThickness(OdDxfSink& out, double t);
void odDxfVector(OdDxfSink& out, int code, const OdGeVector3d& v);
// The name of a symbol table record; `fallback` when the record is missing.
OdString odDxfRecordName(const OdDbObjectId& id, const char16_t* fallback = u"");
