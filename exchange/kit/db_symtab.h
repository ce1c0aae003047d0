#pragma once

// Symbol tables and their records: viewports, text styles, linetypes, layers, dimension
// styles, block records, registered applications, views and UCSs.
//
// Ownership: a table holds the ids of its records in table order; the database owns both.

#include <memory>
#include <unordered_map>
#include <vector>

#include "exchange/kit/db_dimvars.h"
#include "exchange/kit/db_object.h"

class OdDbSymbolTableRecord : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbSymbolTableRecord);
  const OdString& getName() const { return name_; }
  // Renaming a record in a table checks the name like adding it does.
  void setName(const OdString& name);
  // Part of an external reference ("xref|name").
  bool isDependent() const { return name_.find(u'|') != OdString::npos; }

 private:
  OdString name_;
};
using OdDbSymbolTableRecordPtr = OdSmartPtr<OdDbSymbolTableRecord>;

class OdDbSymbolTable;

// Walks a fixed list of ids either way; skips erased ones unless asked not to.
class OdDbIdListIterator {
 public:
  OdDbIdListIterator(std::vector<OdDbObjectId> ids, bool skipErased);
  // Over a list it shares with its owner, which copies it before changing it while shared.
  OdDbIdListIterator(std::shared_ptr<const std::vector<OdDbObjectId>> ids, bool skipErased);
  void start(bool atBeginning = true);
  bool done() const { return pos_ >= ids_->size(); }
  void step(bool forward = true);

 protected:
  // The id at the position; null when done.
  OdDbObjectId current() const { return done() ? OdDbObjectId() : (*ids_)[pos_]; }
  bool skipsErased() const { return skipErased_; }

 private:
  void skip(bool forward);
  std::shared_ptr<const std::vector<OdDbObjectId>> ids_;
  bool skipErased_;
  size_t pos_ = 0;
};

// Walks a table's records in table order; skips erased ones unless asked not to.
class OdDbSymbolTableIterator : public OdDbIdListIterator {
 public:
  using OdDbIdListIterator::OdDbIdListIterator;
  OdDbObjectId getRecordId() const { return current(); }
  OdDbSymbolTableRecordPtr getRecord() const;
};

class OdDbSymbolTable : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbSymbolTable);
  // Adds a record that is not yet in a database and returns its id. Raises eInvalidInput for
  // a record of another table's kind, eInvalidSymbolTableName for a bad name,
  // eDuplicateRecordName for a name already present.
  OdDbObjectId add(OdDbSymbolTableRecord* record);
  OdDbObjectId add(const OdDbSymbolTableRecordPtr& record) { return add(record.get()); }
  // Null when absent (erased records are found only with getErased).
  OdDbObjectId getAt(const OdString& name, bool getErased = false) const;
  bool has(const OdString& name) const { return !getAt(name).isNull(); }
  OdDbSymbolTableIterator newIterator(bool atBeginning = true, bool skipErased = true) const;
  const std::vector<OdDbObjectId>& recordIds() const { return ids_; }

  // Checks a name for this table (also used on rename); raises as add does.
  virtual void checkName(const OdString& name, const OdDbSymbolTableRecord* self) const;
  // Keeps the name index current when a record in the table is renamed.
  void renamed(const OdDbSymbolTableRecord* rec, const OdString& oldName);

 protected:
  virtual bool accepts(const OdDbSymbolTableRecord* rec) const = 0;
  virtual bool allowsDuplicates() const { return false; }
  // A chance to change the name as it is added (anonymous blocks are numbered).
  virtual OdString nameOnAdd(const OdString& name) { return name; }
  // Whether a record, erased or not, carries the upper-case name `key`.
  bool taken(const OdString& key) const {
    auto it = index_.find(key);
    return it != index_.end() && !it->second.empty();
  }

 private:
  static void checkCharacters(const OdString& name);
  std::vector<OdDbObjectId> ids_;
  // Upper-cased name to the records carrying it (several for viewports and erased ones).
  std::unordered_map<OdString, std::vector<OdDbObjectId>> index_;
};
using OdDbSymbolTablePtr = OdSmartPtr<OdDbSymbolTable>;

// ---- Records ----

// A viewport record's settings beyond its view as a DWG gave them: the drawing aids, lens and
// clipping, its coordinate system and, from 2007, its grid, lighting and visual style.
struct OdDbViewportSettings {
  OdGePoint2d snapBase, snapSpacing{1, 1}, gridSpacing{1, 1};
  double lens = 50, front = 0, back = 0, snapAngle = 0;
  int renderMode = 0, ucsIcon = 3, isoPair = 0;
  bool fastZoom = true, snapOn = false, gridOn = false, isometricSnap = false,
       ucsPerViewport = true;
  OdGePoint3d ucsOrigin;
  OdGeVector3d ucsX{1, 0, 0}, ucsY{0, 1, 0};
  double elevation = 0;
  int orthoType = 0;
  bool has2007 = false;  // the grid, lighting and visual style below came with the file
  int gridFlags = 3, gridMajor = 5, lightingType = 1;
  bool defaultLights = true;
  double brightness = 0, contrast = 0;
  int ambientIndex = 250;
  int32_t ambientRgb = -1;  // none
  OdDbObjectId visualStyle;
};

class OdDbViewportTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbViewportTableRecord);
  // As a file gave them; null for a record without them (the writers' defaults).
  const OdDbViewportSettings* settings() const { return hasSettings_ ? &settings_ : nullptr; }
  void setSettings(const OdDbViewportSettings& s) { settings_ = s, hasSettings_ = true; }
  void setVisualStyle(const OdDbObjectId& id) { settings_.visualStyle = id; }
  OdGePoint2d centerPoint() const { return center_; }
  void setCenterPoint(const OdGePoint2d& p) { center_ = p; }
  double height() const { return height_; }
  void setHeight(double h);
  double width() const { return width_; }
  void setWidth(double w);
  OdGePoint3d target() const { return target_; }
  void setTarget(const OdGePoint3d& p) { target_ = p; }
  OdGeVector3d viewDirection() const { return dir_; }
  void setViewDirection(const OdGeVector3d& v) { dir_ = v; }
  double viewTwist() const { return twist_; }
  void setViewTwist(double a) { twist_ = a; }
  OdGePoint2d lowerLeftCorner() const { return ll_; }
  OdGePoint2d upperRightCorner() const { return ur_; }
  void setLowerLeftCorner(const OdGePoint2d& p) { ll_ = p; }
  void setUpperRightCorner(const OdGePoint2d& p) { ur_ = p; }

 private:
  OdGePoint2d center_;
  double height_ = 9.0, width_ = 12.0;
  OdGePoint3d target_;
  OdGeVector3d dir_{0, 0, 1};
  double twist_ = 0;
  OdGePoint2d ll_{0, 0}, ur_{1, 1};
  OdDbViewportSettings settings_;
  bool hasSettings_ = false;
};

class OdDbTextStyleTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbTextStyleTableRecord);
  // The TrueType face behind the style (empty typeface: a shape font file).
  void setFont(const OdString& typeface, bool bold, bool italic, int charset,
               int pitchAndFamily);
  void font(OdString& typeface, bool& bold, bool& italic, int& charset,
            int& pitchAndFamily) const;
  const OdString& fileName() const { return file_; }
  void setFileName(const OdString& f) { file_ = f; }
  const OdString& bigFontFileName() const { return bigFont_; }
  void setBigFontFileName(const OdString& f) { bigFont_ = f; }
  double textSize() const { return size_; }
  void setTextSize(double s);
  double priorSize() const { return prior_; }
  void setPriorSize(double s) { prior_ = s; }
  double xScale() const { return xscale_; }
  void setXScale(double s);
  double obliquingAngle() const { return oblique_; }
  // Radians; kept within ±85 degrees as the formats require.
  void setObliquingAngle(double a);
  bool isBackwards() const { return flags_ & 2; }
  void setIsBackwards(bool b) { setFlag(2, b); }
  bool isUpsideDown() const { return flags_ & 4; }
  void setIsUpsideDown(bool b) { setFlag(4, b); }
  bool isVertical() const { return vertical_; }
  void setIsVertical(bool b) { vertical_ = b; }
  bool isShapeFile() const { return shape_; }
  void setIsShapeFile(bool b) { shape_ = b; }

 private:
  void setFlag(int bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
  OdString typeface_, file_, bigFont_;
  bool bold_ = false, italic_ = false, vertical_ = false, shape_ = false;
  int charset_ = 0, pitch_ = 0, flags_ = 0;
  double size_ = 0, prior_ = 0.2, xscale_ = 1, oblique_ = 0;
};

class OdDbLinetypeTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbLinetypeTableRecord);
  static constexpr int kMaxDashes = 12;  // what the formats store
  const OdString& comments() const { return comments_; }
  void setComments(const OdString& c) { comments_ = c; }
  double patternLength() const { return length_; }
  void setPatternLength(double l) { length_ = l; }
  int numDashes() const { return static_cast<int>(dashes_.size()); }
  // 0..12; more raises eInvalidInput.
  void setNumDashes(int n);
  // Dash accessors raise eInvalidIndex for an index outside 0..numDashes-1.
  double dashLengthAt(int i) const { return dash(i).length; }
  void setDashLengthAt(int i, double l) { dash(i).length = l; }
  int shapeNumberAt(int i) const { return dash(i).shape; }
  void setShapeNumberAt(int i, int n) { dash(i).shape = n; }
  OdDbObjectId shapeStyleAt(int i) const { return dash(i).style; }
  void setShapeStyleAt(int i, const OdDbObjectId& id) { dash(i).style = id; }
  OdGePoint2d shapeOffsetAt(int i) const { return dash(i).offset; }
  void setShapeOffsetAt(int i, const OdGePoint2d& p) { dash(i).offset = p; }
  double shapeScaleAt(int i) const { return dash(i).scale; }
  void setShapeScaleAt(int i, double s) { dash(i).scale = s; }
  double shapeRotationAt(int i) const { return dash(i).rotation; }
  void setShapeRotationAt(int i, double a) { dash(i).rotation = a; }
  bool shapeIsUcsOrientedAt(int i) const { return dash(i).absolute; }
  void setShapeIsUcsOrientedAt(int i, bool b) { dash(i).absolute = b; }
  const OdString& textAt(int i) const { return dash(i).text; }
  void setTextAt(int i, const OdString& t) { dash(i).text = t; }

 private:
  struct Dash {
    double length = 0;
    int shape = 0;
    OdDbObjectId style;
    OdGePoint2d offset;
    double scale = 1, rotation = 0;
    bool absolute = false;
    OdString text;
  };
  Dash& dash(int i);
  const Dash& dash(int i) const;
  OdString comments_;
  double length_ = 0;
  std::vector<Dash> dashes_;
};

class OdDbLayerTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbLayerTableRecord);
  const OdCmColor& color() const { return color_; }
  // A layer has an index or a true colour; by layer / by block are refused (eInvalidInput).
  void setColor(const OdCmColor& c);
  int16_t colorIndex() const { return color_.colorIndex(); }
  bool isOff() const { return off_; }
  void setIsOff(bool b) { off_ = b; }
  bool isFrozen() const { return frozen_; }
  void setIsFrozen(bool b) { frozen_ = b; }
  bool isLocked() const { return locked_; }
  void setIsLocked(bool b) { locked_ = b; }
  bool isPlottable() const { return plottable_; }
  void setIsPlottable(bool b) { plottable_ = b; }
  OdDbObjectId linetypeObjectId() const { return linetype_; }
  void setLinetypeObjectId(const OdDbObjectId& id) { linetype_ = id; }
  OdDb::LineWeight lineWeight() const { return lineweight_; }
  void setLineWeight(int w) { lineweight_ = odDbNearestLineWeight(w); }
  const OdString& description() const { return description_; }
  void setDescription(const OdString& d) { description_ = d; }
  // The plot-style name: a placeholder of the database's plot-style name dictionary; null
  // stands for the dictionary's default.
  OdDbObjectId plotStyleNameId() const { return plotStyle_; }
  void setPlotStyleName(const OdDbObjectId& id) { plotStyle_ = id; }
  // The dictionary's key of the placeholder; "" when the layer names none.
  OdString plotStyleName() const;
  // The entry of that name, added when the dictionary lacks it; "" names none. Needs the
  // record in a database.
  void setPlotStyleName(const OdString& name);

 private:
  OdCmColor color_ = [] {
    OdCmColor c;
    c.setColorIndex(7);
    return c;
  }();
  bool off_ = false, frozen_ = false, locked_ = false, plottable_ = true;
  OdDbObjectId linetype_;
  OdDb::LineWeight lineweight_ = OdDb::kLnWtByLwDefault;
  OdString description_;
  OdDbObjectId plotStyle_;
};

// The placeholder of `name` in the database's plot-style name dictionary, added when missing;
// null for an empty name or a database without that dictionary.
OdDbObjectId odPlotStyleNameId(OdDbDatabase& db, const OdString& name);

class OdDbDimStyleTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbDimStyleTableRecord);
  const OdDbDimVars& vars() const { return vars_; }
  OdDbDimVars& vars() { return vars_; }
#define OD_DS_D(N, a, s, c, e, m) \
  double a() const { return vars_.getDouble(OdDimVar::N); } \
  void s(double v) { vars_.set(OdDimVar::N, v); }
#define OD_DS_I(N, a, s, c, e, m) \
  int a() const { return vars_.getInt(OdDimVar::N); } \
  void s(int v) { vars_.set(OdDimVar::N, int32_t(v)); }
#define OD_DS_B(N, a, s, c, e, m) \
  bool a() const { return vars_.getInt(OdDimVar::N) != 0; } \
  void s(bool v) { vars_.set(OdDimVar::N, int32_t(v)); }
#define OD_DS_C(N, a, s, c, e, m) \
  OdCmColor a() const { OdCmColor r; r.setColorIndex(vars_.getInt(OdDimVar::N)); return r; } \
  void s(const OdCmColor& v) { vars_.set(OdDimVar::N, int32_t(v.colorIndex())); }
#define OD_DS_H(N, a, s, c, e, m) \
  OdDbObjectId a() const { return vars_.getId(OdDimVar::N); } \
  void s(const OdDbObjectId& v) { vars_.set(OdDimVar::N, v); }
#define OD_DS_S(N, a, s, c, e, m) \
  OdString a() const { return vars_.getString(OdDimVar::N); } \
  void s(const OdString& v) { vars_.set(OdDimVar::N, v); }
  OD_DIM_VARS(OD_DS_D, OD_DS_I, OD_DS_B, OD_DS_C, OD_DS_H, OD_DS_S)
#undef OD_DS_D
#undef OD_DS_I
#undef OD_DS_B
#undef OD_DS_C
#undef OD_DS_H
#undef OD_DS_S
  int dimfit() const { return vars_.dimfit(); }
  void setDimfit(int v) { vars_.setDimfit(v); }
  int dimunit() const { return vars_.dimunit(); }
  void setDimunit(int v) { vars_.setDimunit(v); }

 private:
  OdDbDimVars vars_;
};

class OdDbBlockTableRecord;
using OdDbBlockTableRecordPtr = OdSmartPtr<OdDbBlockTableRecord>;

// Walks the entities of a block record in drawing order.
class OdDbObjectIterator : public OdDbIdListIterator {
 public:
  using OdDbIdListIterator::OdDbIdListIterator;
  OdDbObjectId objectId() const { return current(); }
  OdDbEntityPtr entity() const;
};

class OdDbBlockTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbBlockTableRecord);
  // Adds `ent` (not yet in a database) to the record's database and appends it.
  OdDbObjectId appendOdDbEntity(OdDbEntity* ent);
  OdDbObjectId appendOdDbEntity(const OdDbEntityPtr& ent) { return appendOdDbEntity(ent.get()); }
  // With sortedByDrawOrder the entities come in the record's draw order (see setDrawOrder);
  // otherwise in append order.
  OdDbObjectIterator newIterator(bool atBeginning = true, bool skipErased = true,
                                 bool sortedByDrawOrder = false) const;
  const std::vector<OdDbObjectId>& entityIds() const { return *entities_; }
  // The draw order read from a file's sort table: these entities first, in this order, then
  // any others of the record in append order. Ids not in the record are ignored.
  void setDrawOrder(std::vector<OdDbObjectId> order) { drawOrder_ = std::move(order); }
  const std::vector<OdDbObjectId>& drawOrder() const { return drawOrder_; }
  OdGePoint3d origin() const { return origin_; }
  void setOrigin(const OdGePoint3d& p) { origin_ = p; }
  bool isLayout() const { return !layout_.isNull(); }
  OdDbObjectId getLayoutId() const { return layout_; }
  void setLayoutId(const OdDbObjectId& id) { layout_ = id; }
  bool isAnonymous() const;
  bool isFromExternalReference() const { return !xrefPath_.empty(); }
  const OdString& pathName() const { return xrefPath_; }
  void setPathName(const OdString& p) { xrefPath_ = p; }
  const OdString& comments() const { return comments_; }
  void setComments(const OdString& c) { comments_ = c; }
  // The file's handles of the record's BLOCK and ENDBLK (0: none), which have no object here.
  uint64_t fileBlockBegin() const { return fileBegin_; }
  uint64_t fileBlockEnd() const { return fileEnd_; }
  void setFileBlockEnds(uint64_t begin, uint64_t end) {
    fileBegin_ = begin;
    fileEnd_ = end;
  }

 private:
  // Shared with the iterators walking it in append order (a copy of a million lines' ids
  // cost 16 MB at the start of an import's walk); copied before a change while shared.
  std::shared_ptr<std::vector<OdDbObjectId>> entities_ =
      std::make_shared<std::vector<OdDbObjectId>>();
  std::vector<OdDbObjectId> drawOrder_;
  OdGePoint3d origin_;
  OdDbObjectId layout_;
  OdString xrefPath_, comments_;
  uint64_t fileBegin_ = 0, fileEnd_ = 0;
};

class OdDbRegAppTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbRegAppTableRecord);
};

class OdDbViewTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbViewTableRecord);
  OdGePoint2d centerPoint() const { return center_; }
  void setCenterPoint(const OdGePoint2d& p) { center_ = p; }
  double height() const { return height_; }
  void setHeight(double h) { height_ = h; }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }

 private:
  OdGePoint2d center_;
  double height_ = 1, width_ = 1;
};

class OdDbUCSTableRecord : public OdDbSymbolTableRecord {
  ODRX_DECLARE_MEMBERS(OdDbUCSTableRecord);
  OdGePoint3d origin() const { return origin_; }
  void setOrigin(const OdGePoint3d& p) { origin_ = p; }
  OdGeVector3d xAxis() const { return x_; }
  OdGeVector3d yAxis() const { return y_; }
  void setAxes(const OdGeVector3d& x, const OdGeVector3d& y) { x_ = x, y_ = y; }

 private:
  OdGePoint3d origin_;
  OdGeVector3d x_{1, 0, 0}, y_{0, 1, 0};
};

// ---- Tables ----

#define OD_DECLARE_TABLE(Table, Record)                                        \
  class Table : public OdDbSymbolTable {                                       \
    ODRX_DECLARE_MEMBERS(Table);                                               \
                                                                               \
   protected:                                                                  \
    bool accepts(const OdDbSymbolTableRecord* r) const override {              \
      return dynamic_cast<const Record*>(r) != nullptr;                        \
    }                                                                          \
    OD_TABLE_EXTRA_##Table                                                     \
  };                                                                           \
  using Table##Ptr = OdSmartPtr<Table>;

#define OD_TABLE_EXTRA_OdDbLayerTable
#define OD_TABLE_EXTRA_OdDbTextStyleTable
#define OD_TABLE_EXTRA_OdDbLinetypeTable
#define OD_TABLE_EXTRA_OdDbDimStyleTable
#define OD_TABLE_EXTRA_OdDbRegAppTable
#define OD_TABLE_EXTRA_OdDbViewTable
#define OD_TABLE_EXTRA_OdDbUCSTable
// Several viewport records may share a name ("*Active" once per tiled viewport).
#define OD_TABLE_EXTRA_OdDbViewportTable \
  bool allowsDuplicates() const override { return true; }
// Anonymous block names ("*U", "*X", ... with or without a number) are numbered on add.
#define OD_TABLE_EXTRA_OdDbBlockTable                 \
  OdString nameOnAdd(const OdString& name) override; \
                                                      \
 private:                                             \
  int anonymousSeed_ = 0;

OD_DECLARE_TABLE(OdDbLayerTable, OdDbLayerTableRecord)
OD_DECLARE_TABLE(OdDbTextStyleTable, OdDbTextStyleTableRecord)
OD_DECLARE_TABLE(OdDbLinetypeTable, OdDbLinetypeTableRecord)
OD_DECLARE_TABLE(OdDbDimStyleTable, OdDbDimStyleTableRecord)
OD_DECLARE_TABLE(OdDbRegAppTable, OdDbRegAppTableRecord)
OD_DECLARE_TABLE(OdDbViewTable, OdDbViewTableRecord)
OD_DECLARE_TABLE(OdDbUCSTable, OdDbUCSTableRecord)
OD_DECLARE_TABLE(OdDbViewportTable, OdDbViewportTableRecord)
OD_DECLARE_TABLE(OdDbBlockTable, OdDbBlockTableRecord)

using OdDbLayerTableRecordPtr = OdSmartPtr<OdDbLayerTableRecord>;
using OdDbTextStyleTableRecordPtr = OdSmartPtr<OdDbTextStyleTableRecord>;
using OdDbLinetypeTableRecordPtr = OdSmartPtr<OdDbLinetypeTableRecord>;
using OdDbDimStyleTableRecordPtr = OdSmartPtr<OdDbDimStyleTableRecord>;
using OdDbRegAppTableRecordPtr = OdSmartPtr<OdDbRegAppTableRecord>;
using OdDbViewportTableRecordPtr = OdSmartPtr<OdDbViewportTableRecord>;
