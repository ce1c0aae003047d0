#pragma once

// The fixed object type numbers of R13 to 2000 (later files number some kinds the same way;
// others are classes, numbered by the file's class table). Shared by the reader and the writer.

namespace dwgtype {

enum : int {
  kText = 1,
  kAttrib = 2,
  kAttdef = 3,
  kBlock = 4,
  kEndblk = 5,
  kSeqend = 6,
  kInsert = 7,
  kMinsert = 8,
  kVertex2d = 10,
  kVertex3d = 11,
  kVertexMesh = 12,
  kVertexPface = 13,
  kVertexPfaceFace = 14,
  kPolyline2d = 15,
  kPolyline3d = 16,
  kArc = 17,
  kCircle = 18,
  kLine = 19,
  kDimFirst = 20,  // the seven dimension kinds, in this order:
  kOrdinate = 20,
  kRotated = 21,
  kAligned = 22,
  kAngular3Point = 23,
  kAngular2Line = 24,
  kRadius = 25,
  kDiameter = 26,
  kDimLast = 26,
  kPoint = 27,
  k3dFace = 28,
  kPolylinePface = 29,
  kPolylineMesh = 30,
  kSolid = 31,
  kTrace = 32,
  kShape = 33,
  kViewportEnt = 34,
  kEllipse = 35,
  kSpline = 36,
  kRegion = 37,
  k3dSolid = 38,
  kBody = 39,
  kRay = 40,
  kXline = 41,
  kDictionary = 42,
  kMtext = 44,
  kLeader = 45,
  kTolerance = 46,
  kMline = 47,
  kBlockControl = 48,
  kBlockHeader = 49,
  kLayerControl = 50,
  kLayer = 51,
  kStyleControl = 52,
  kStyle = 53,
  kLtypeControl = 56,
  kLtype = 57,
  kViewControl = 60,
  kView = 61,
  kUcsControl = 62,
  kUcs = 63,
  kVportControl = 64,
  kVport = 65,
  kAppidControl = 66,
  kAppid = 67,
  kDimstyleControl = 68,
  kDimstyle = 69,
  kVxControl = 70,
  kGroup = 72,
  kMlineStyle = 73,
  kOle2Frame = 74,
  kLwPolyline = 77,
  kHatch = 78,
  kXrecord = 79,
  kPlaceholder = 80,
  kLayout = 82,
  kProxyEntity = 498,
  kProxyObject = 499,
};

// True for the fixed numbers of entity kinds (42, a dictionary, and the rest are objects').
inline bool isFixedEntityType(int t) {
  return (t >= 1 && t <= 41 && t != 9) || (t >= 43 && t <= 47) || t == kOle2Frame || t == kLwPolyline ||
         t == kHatch || t == kProxyEntity;
}

}  // namespace dwgtype
