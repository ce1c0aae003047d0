#pragma once

// Non-graphical objects of the database (dictionaries, layouts, groups, multiline styles,
// plot-style names, image definitions and variables) and the paper-space viewport entity.
//
// Ownership: a dictionary holds ids of its entries; the database owns every object.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "exchange/kit/db_object.h"

class OdDxfSink;
struct OdDxfGroup;

// Walks a dictionary's entries in insertion order.
class OdDbDictionaryIterator {
 public:
  explicit OdDbDictionaryIterator(std::vector<std::pair<OdString, OdDbObjectId>> items)
      : items_(std::move(items)) {}
  bool done() const { return pos_ >= items_.size(); }
  void next() { ++pos_; }
  const OdString& name() const { return items_[pos_].first; }
  OdDbObjectId objectId() const { return items_[pos_].second; }
  OdDbObjectPtr getObject() const { return objectId().openObject(); }

 private:
  std::vector<std::pair<OdString, OdDbObjectId>> items_;
  size_t pos_ = 0;
};

class OdDbDictionary : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbDictionary);
  // Adds `obj` under `name` (case-insensitive key). A fresh object joins the dictionary's
  // database; an existing entry of that name is replaced (and erased). Returns its id.
  OdDbObjectId setAt(const OdString& name, OdDbObject* obj);
  OdDbObjectId setAt(const OdString& name, const OdDbObjectPtr& obj) {
    return setAt(name, obj.get());
  }
  OdDbObjectId getAt(const OdString& name) const;
  // The key of an entry; empty when the id is not in the dictionary.
  OdString nameAt(const OdDbObjectId& id) const;
  bool has(const OdString& name) const { return !getAt(name).isNull(); }
  // Removes the entry (the object stays in the database); false when absent.
  bool remove(const OdString& name);
  // Puts the entries under `keys` first, in that order, and the others after them as they
  // were (a file's order over the one its reading filed them in).
  void orderAs(const std::vector<OdString>& keys);
  size_t numEntries() const;
  OdDbDictionaryIterator newIterator() const;
  // `base` when no entry has that key, else the first free of base_1, base_2, ...; a file
  // with thousands of entries under one key costs a few lookups each.
  OdString freeKey(const OdString& base);
  // Keys compared by lookups and inserts so far (for tests: a few each, whatever the size).
  uint64_t keyCompares() const { return compares_; }
  // How a copy merges an entry of a key the target holds (DXF 281; 1 keeps the target's).
  int mergeStyle() const { return mergeStyle_; }
  void setMergeStyle(int s) { mergeStyle_ = s; }
  // Whether the entries are owned hard (DXF 280).
  bool isTreatElementsAsHard() const { return hard_; }
  void setTreatElementsAsHard(bool h) { hard_ = h; }

 private:
  // The entry's position under `name`, or npos.
  size_t find(const OdString& name) const;

  std::vector<std::pair<OdString, OdDbObjectId>> items_;
  // Positions in `items_` by key in upper case, as the symbol tables file their names.
  std::unordered_map<OdString, size_t> index_;
  // The next suffix `freeKey` tries, by key in upper case.
  std::unordered_map<OdString, int> nextSuffix_;
  mutable uint64_t compares_ = 0;
  int mergeStyle_ = 1;
  bool hard_ = false;
};
using OdDbDictionaryPtr = OdSmartPtr<OdDbDictionary>;

// A dictionary with a default entry (the plot-style names keep "Normal" as default).
class OdDbDictionaryWithDefault : public OdDbDictionary {
  ODRX_DECLARE_MEMBERS(OdDbDictionaryWithDefault);
  OdDbObjectId defaultId() const { return default_; }
  void setDefaultId(const OdDbObjectId& id) { default_ = id; }

 private:
  OdDbObjectId default_;
};

class OdDbPlaceHolder : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbPlaceHolder);
};

// A multiline style: its lines (offset from the vertices, colour, line type), fill, caps and
// the angles of its ends. A new one is the standard style: two lines half a unit either side.
class OdDbMlineStyle : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbMlineStyle);
  // Colours are palette indexes (256 by layer, 0 by block); line types go by name.
  struct Line {
    double offset = 0;
    int16_t color = 256;
    OdString linetype = u"BYLAYER";
  };
  const OdString& name() const { return name_; }
  void setName(const OdString& n) { name_ = n; }
  const OdString& description() const { return description_; }
  void setDescription(const OdString& d) { description_ = d; }
  // Fill on (1), miters shown (2), start and end caps (16 square, 32 inner arcs, 64 round;
  // 256, 512, 1024 the same at the end).
  int flags() const { return flags_; }
  void setFlags(int f) { flags_ = f; }
  int16_t fillColor() const { return fill_; }
  void setFillColor(int16_t c) { fill_ = c; }
  // Radians; a non-finite angle raises eInvalidInput.
  double startAngle() const { return start_; }
  void setStartAngle(double a);
  double endAngle() const { return end_; }
  void setEndAngle(double a);
  const std::vector<Line>& lines() const { return lines_; }
  // At most 16 lines (the formats' limit) with finite offsets, else eInvalidInput.
  void setLines(std::vector<Line> lines);

 private:
  OdString name_, description_;
  int flags_ = 0;
  int16_t fill_ = 256;
  double start_ = 1.5707963267948966, end_ = 1.5707963267948966;
  std::vector<Line> lines_{{0.5, 256, u"BYLAYER"}, {-0.5, 256, u"BYLAYER"}};
};

// A multiline style's DXF groups after its common object groups, and back. A record without
// lines keeps the style's; a value that cannot be read raises eFilerError.
void odDxfWriteMlineStyle(OdDxfSink& out, const OdDbMlineStyle& m);
void odDxfReadMlineStyle(OdDbMlineStyle& m, const std::vector<OdDxfGroup>& groups,
                         const std::function<OdString(const OdDxfGroup&)>& decode);

class OdDbGroup : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbGroup);
  const OdString& description() const { return description_; }
  void setDescription(const OdString& d) { description_ = d; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool b) { selectable_ = b; }
  // Adds a member once; a group of any size costs a hash lookup per member.
  void append(const OdDbObjectId& id);
  const OdDbObjectIdArray& allEntityIds() const { return ids_; }
  size_t numEntities() const { return ids_.size(); }

 private:
  OdString description_;
  bool selectable_ = true;
  OdDbObjectIdArray ids_;
  std::unordered_set<uint64_t> handles_;  // of ids_ (all of one database)
};

// A paper-space viewport: a window on model space placed on a layout.
class OdDbViewport : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbViewport);
  OdGePoint3d centerPoint() const { return center_; }
  void setCenterPoint(const OdGePoint3d& p) { center_ = p; }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  double height() const { return height_; }
  void setHeight(double h) { height_ = h; }
  OdGePoint2d viewCenter() const { return viewCenter_; }
  void setViewCenter(const OdGePoint2d& p) { viewCenter_ = p; }
  double viewHeight() const { return viewHeight_; }
  void setViewHeight(double h) { viewHeight_ = h; }
  int number() const { return number_; }
  void setNumber(int n) { number_ = n; }
  bool isOn() const { return on_; }
  void setOn(bool b) { on_ = b; }
  // The view's turn about its centre (radians), and the layers frozen in this viewport only.
  double twistAngle() const { return twist_; }
  void setTwistAngle(double a) { twist_ = a; }
  // The model point the view looks at; the view centre is given about it.
  OdGePoint3d viewTarget() const { return target_; }
  void setViewTarget(const OdGePoint3d& p) { target_ = p; }
  const OdDbObjectIdArray& frozenLayers() const { return frozen_; }
  void setFrozenLayers(OdDbObjectIdArray ids) { frozen_ = std::move(ids); }
  void addFrozenLayer(const OdDbObjectId& id) { frozen_.push_back(id); }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d center_;
  double width_ = 12, height_ = 9;
  OdGePoint2d viewCenter_;
  double viewHeight_ = 9;
  double twist_ = 0;
  OdGePoint3d target_;
  OdDbObjectIdArray frozen_;
  int number_ = 1;
  bool on_ = true;
};
using OdDbViewportPtr = OdSmartPtr<OdDbViewport>;

// A layout's sheet (its plot settings) as a file holds it, kept to be written back: page
// setup, device and paper names, margins (left, bottom, right, top), paper size and origin in
// the units the file gives, plot area, scale and rotation.
struct OdDbPlotSettingsData {
  OdString pageSetup, device, paperName, plotView, styleSheet;
  int plotFlags = 688, units = 1, rotation = 0, plotType = 5, scaleType = 16;
  double margins[4] = {}, window[4] = {};
  double paperWidth = 0, paperHeight = 0, paperUnits = 1, drawingUnits = 1, scale = 1;
  OdGePoint2d plotOrigin, imageOrigin;
  int shadeMode = 0, shadeResolution = 2, shadeDpi = 300;
};

// A model or paper layout: its tab, its block record and its viewports. The model layout's
// active viewport is the "*Active" viewport record; a paper layout's is its first viewport.
// What a file gives a layout beyond its sheet: the extents it last had, its insertion base
// and its coordinate system.
struct OdDbLayoutFrame {
  OdGePoint3d insBase, extMin, extMax, ucsOrigin;
  OdGeVector3d ucsX{1, 0, 0}, ucsY{0, 1, 0};
  double elevation = 0;
  int orthoType = 0;
};

class OdDbLayout : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbLayout);
  const OdString& getLayoutName() const { return name_; }
  void setLayoutName(const OdString& n) { name_ = n; }
  int getTabOrder() const { return tab_; }
  void setTabOrder(int t) { tab_ = t; }
  OdDbObjectId getBlockTableRecordId() const { return block_; }
  void setBlockTableRecordId(const OdDbObjectId& id) { block_ = id; }
  bool modelType() const { return model_; }
  void setModelType(bool b) { model_ = b; }
  OdDbObjectId activeViewportId() const { return active_; }
  void setActiveViewportId(const OdDbObjectId& id) { active_ = id; }
  // Paper size in millimetres.
  double paperWidth() const { return paperW_; }
  double paperHeight() const { return paperH_; }
  void setPaperSize(double w, double h) { paperW_ = w, paperH_ = h; }
  // The sheet as a file or the caller gave it; null for a layout that has only the default
  // sheet of its paper size.
  const OdDbPlotSettingsData* plotSettings() const { return hasPlot_ ? &plot_ : nullptr; }
  void setPlotSettings(const OdDbPlotSettingsData& p) { plot_ = p, hasPlot_ = true; }
  // As a file gave it; null for a layout without one (the writers work the extents out).
  const OdDbLayoutFrame* frame() const { return hasFrame_ ? &frame_ : nullptr; }
  void setFrame(const OdDbLayoutFrame& f) { frame_ = f, hasFrame_ = true; }
  // Ids of the viewport entities in the layout's block, in drawing order.
  OdDbObjectIdArray getViewportArray() const;
  // Fits the active viewport to the extents of the layout's entities; eOk, or
  // eInvalidExtents when nothing in the layout has extents (the view is left as it was).
  int zoomExtents();

 private:
  OdString name_;
  int tab_ = 0;
  OdDbObjectId block_, active_;
  bool model_ = false;
  double paperW_ = 297, paperH_ = 210;
  OdDbPlotSettingsData plot_;
  bool hasPlot_ = false;
  OdDbLayoutFrame frame_;
  bool hasFrame_ = false;
};
using OdDbLayoutPtr = OdSmartPtr<OdDbLayout>;

// A raster image file referenced by image entities; kept in the image dictionary.
class OdDbRasterImageDef : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbRasterImageDef);
  const OdString& sourceFileName() const { return source_; }
  void setSourceFileName(const OdString& f) { source_ = f; }
  // Pixel size of the image.
  void setImageSize(int width, int height);
  OdGePoint2d size() const { return {double(w_), double(h_)}; }
  OdGePoint2d resolutionMMPerPixel() const { return res_; }
  void setResolutionMMPerPixel(const OdGePoint2d& r) { res_ = r; }
  bool isLoaded() const { return w_ > 0 && h_ > 0; }
  // The image dictionary ("ACAD_IMAGE_DICT"), created when missing.
  static OdDbObjectId createImageDictionary(OdDbDatabase* db);
  static OdDbObjectId imageDictionary(OdDbDatabase* db);

 private:
  OdString source_;
  int w_ = 0, h_ = 0;
  OdGePoint2d res_{1, 1};
};
using OdDbRasterImageDefPtr = OdSmartPtr<OdDbRasterImageDef>;

// Drawing-wide image settings ("ACAD_IMAGE_VARS").
class OdDbRasterVariables : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbRasterVariables);
  enum FrameSettings { kImageFrameOff = 0, kImageFrameAbove = 1, kImageFrameBelow = 2 };
  enum ImageQuality { kImageQualityDraft = 0, kImageQualityHigh = 1 };
  int imageFrame() const { return frame_; }
  void setImageFrame(int f) { frame_ = f; }
  int imageQuality() const { return quality_; }
  void setImageQuality(int q) { quality_ = q; }
  int userScale() const { return units_; }
  void setUserScale(int u) { units_ = u; }
  // The drawing's variables object, created when missing.
  static OdSmartPtr<OdDbRasterVariables> openRasterVariables(OdDbDatabase* db);

 private:
  int frame_ = kImageFrameAbove, quality_ = kImageQualityHigh, units_ = 0;
};
