#pragma once

// The DWG fields of the table records and of the objects the writer writes, one description
// per kind in file order: the data stream's fields, then the references in the handle stream
// (the common object data is read and written around them). Each description walks a plain
// record of the file's values both ways, so the reader and the writer cannot disagree on
// order, codes or versions; turning those values into kit records is theirs.

#include <cmath>
#include <cstdint>
#include <vector>

#include "exchange/kit/db_dimvars.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/dwg/dwg_archive.h"
#include "exchange/kit/dwg/dwg_header.h"
#include "exchange/kit/od_ge.h"

// A table's control object: its records, and for the block and linetype tables the two
// records every drawing has (model and paper space; by block and by layer).
struct DwgControlRecord {
  int type = 0;  // the control object's type number
  std::vector<uint64_t> entries;
  std::vector<uint64_t> fixed;
  int further = 0;  // dimension styles from 2000: references after the entries
};

// What every table record starts with.
struct DwgRecordHead {
  OdString name;
  bool referenced = false;
  int xrefIndex = 0;  // stored up to 2004
  bool dependent = false;
  uint64_t xrefBlock = 0;
};

struct DwgAppIdRecord {
  DwgRecordHead head;
  int unknown = 0;
};

struct DwgStyleRecord {
  DwgRecordHead head;
  bool shapeFile = false, vertical = false;
  double size = 0, xScale = 1, oblique = 0, priorSize = 0;
  int generation = 0;  // 2 backwards, 4 upside down
  OdString font, bigFont;
};

struct DwgLtypeDash {
  double length = 0, scale = 1, rotation = 0;
  OdGePoint2d offset;
  int shape = 0;
  int flags = 0;  // 1 UCS-oriented rotation, 2 a text (in `text`), 4 a shape
  OdString text;
  OdDbObjectId style;
};
struct DwgLtypeRecord {
  DwgRecordHead head;
  OdString comments;
  double patternLength = 0;
  int alignment = 'A';
  std::vector<DwgLtypeDash> dashes;
};

struct DwgLayerRecord {
  DwgRecordHead head;
  bool frozen = false, on = true, locked = false, plottable = true;
  int lineWeight = -3;  // the kit's: by default until 2000, which stores it
  DwgColor color;       // the file marks an off layer by a negative index; this one is not
  uint64_t plotStyle = 0, material = 0;
  OdDbObjectId linetype;
};

struct DwgBlockRecord {
  DwgRecordHead head;
  bool anonymous = false, hasAttributes = false, xref = false, overlaid = false,
       loaded = false;
  OdGePoint3d base;
  OdString path, description;
  int inserts = 0;  // inserts listed by the record
  std::vector<uint8_t> preview;
  int insertUnits = 0, scaling = 0;
  bool explodable = true;
  uint64_t blockBegin = 0, blockEnd = 0;
  // Owned entities: the first and last up to 2000, every one from 2004.
  uint64_t first = 0, last = 0;
  std::vector<uint64_t> owned;
  std::vector<uint64_t> insertHandles;
  OdDbObjectId layout;
};

struct DwgDimStyleRecord {
  DwgRecordHead head;
  OdDbDimVars vars;
  DwgDimRefs refs;
  bool flag = false;
};

// Viewport and view records share the view itself.
struct DwgViewData {
  double height = 0, width = 0, twist = 0, lens = 50, front = 0, back = 0;
  OdGePoint2d center;
  OdGePoint3d target;
  OdGeVector3d direction{0, 0, 1};
  int viewMode = 0, renderMode = 0;
  // 2007 on: lighting.
  bool defaultLights = true;
  int lightingType = 1;
  double brightness = 0, contrast = 0;
  DwgColor ambient;
};
struct DwgUcsData {
  OdGePoint3d origin;
  OdGeVector3d xAxis{1, 0, 0}, yAxis{0, 1, 0};
  double elevation = 0;
  int orthoType = 0;
};

struct DwgVportRecord {
  DwgRecordHead head;
  DwgViewData view;
  OdGePoint2d lowerLeft, upperRight{1, 1};
  bool ucsFollow = false, fastZoom = true, grid = false, snap = false, snapStyle = false,
       ucsPerViewport = true;
  int circleZoom = 1000, ucsIcon = 3, snapIsoPair = 0, gridFlags = 0, gridMajor = 5;
  double snapRotation = 0;
  OdGePoint2d gridSpacing{10, 10}, snapBase, snapSpacing{10, 10};
  DwgUcsData ucs;
  uint64_t background = 0, visualStyle = 0, sun = 0, namedUcs = 0, baseUcs = 0;
};

struct DwgViewRecord {
  DwgRecordHead head;
  DwgViewData view;
  bool paperSpace = false, hasUcs = false, cameraPlottable = false;
  DwgUcsData ucs;
  uint64_t background = 0, visualStyle = 0, sun = 0, baseUcs = 0, namedUcs = 0,
           liveSection = 0;
};

struct DwgUcsRecord {
  DwgRecordHead head;
  DwgUcsData ucs;
  int orthoViewType = 0;
  uint64_t baseUcs = 0, namedUcs = 0;
};

// ---- Objects ----

// Dictionaries, with a default entry for the kind that has one (known from its class).
struct DwgDictionaryRecord {
  int cloning = 1;    // 2000 on
  int hardOwner = 0;  // R14 too, where AutoCAD's DXF gives it as 280 as 2000's does
  std::vector<OdString> keys;
  std::vector<uint64_t> entries;   // one per key
  bool withDefault = false;
  uint64_t defaultEntry = 0;
};

struct DwgGroupRecord {
  OdString description;
  int unnamed = 0, selectable = 1;
  std::vector<uint64_t> entities;
};

// A layout: its sheet (the plot settings, the shading fields from 2004 on) first, then the
// layout's own part.
struct DwgLayoutRecord {
  OdDbPlotSettingsData sheet;
  OdString name;
  int tab = 0, flags = 1, orthoType = 0;
  OdGePoint3d ucsOrigin, insBase, extMin, extMax;
  OdGePoint2d limMin, limMax;
  OdGeVector3d ucsX{1, 0, 0}, ucsY{0, 1, 0};
  double elevation = 0;
  uint64_t plotViewRef = 0, visualStyle = 0, block = 0, lastViewport = 0, baseUcs = 0,
           namedUcs = 0;
  std::vector<uint64_t> viewports;  // 2004 on
};

struct DwgMlineStyleLine {
  double offset = 0;
  DwgColor color;
  int linetypeIndex = 0x7FFF;  // by layer; up to 2013
  uint64_t linetype = 0;       // 2018 on
};
struct DwgMlineStyleRecord {
  OdString name, description;
  int flags = 0;
  DwgColor fill;
  double startAngle = M_PI / 2, endAngle = M_PI / 2;
  std::vector<DwgMlineStyleLine> lines;
};

// Image settings of the drawing, and the link between an image and its definition (the reader
// keeps no link: the writers make them anew from the images).
struct DwgRasterVariablesRecord {
  int classVersion = 0, frame = 1, quality = 1, units = 0;
};
struct DwgImageLinkRecord {
  int classVersion = 2;
};

void dwgFields(DwgArchive& ar, DwgControlRecord& r);
void dwgFields(DwgArchive& ar, DwgRecordHead& r);
void dwgFields(DwgArchive& ar, DwgAppIdRecord& r);
void dwgFields(DwgArchive& ar, DwgStyleRecord& r);
void dwgFields(DwgArchive& ar, DwgLtypeRecord& r);
void dwgFields(DwgArchive& ar, DwgLayerRecord& r);
void dwgFields(DwgArchive& ar, DwgBlockRecord& r);
void dwgFields(DwgArchive& ar, DwgDimStyleRecord& r);
void dwgFields(DwgArchive& ar, DwgVportRecord& r);
void dwgFields(DwgArchive& ar, DwgViewRecord& r);
void dwgFields(DwgArchive& ar, DwgUcsRecord& r);
void dwgFields(DwgArchive& ar, DwgDictionaryRecord& r);
void dwgFields(DwgArchive& ar, DwgGroupRecord& r);
void dwgFields(DwgArchive& ar, DwgLayoutRecord& r);
void dwgFields(DwgArchive& ar, DwgMlineStyleRecord& r);
void dwgFields(DwgArchive& ar, DwgRasterVariablesRecord& r);
void dwgFields(DwgArchive& ar, DwgImageLinkRecord& r);
