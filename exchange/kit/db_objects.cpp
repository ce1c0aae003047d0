/*
 * Implements named dictionaries and the objects kept in them: multiline styles with their DXF
 * form, groups, layouts, and raster image definitions and variables, along with paper viewports. A
 * dictionary keeps its entries in order in items_, while index_ maps each upper-cased key to a
 * position there, so whatever moves entries must also correct the index. Erased objects keep their
 * entries; lookups by name, counts and iteration pass over them. The raster helpers find their
 * objects under fixed keys in the named objects dictionary and can create them there.
 */
#include "exchange/kit/db_objects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/dxf_tokenizer.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbDictionary, OdDbObject)
ODRX_DEFINE_MEMBERS(OdDbDictionaryWithDefault, OdDbDictionary)
ODRX_DEFINE_MEMBERS(OdDbPlaceHolder, OdDbObject)
ODRX_DEFINE_MEMBERS(OdDbMlineStyle, OdDbObject)
ODRX_DEFINE_MEMBERS(OdDbGroup, OdDbObject)

namespace {
// Radians in one degree. Styles hold radians and DXF holds degrees: a group 51 of 90 is read as
// about 1.5708 and written as 90 again.
constexpr double kDegree = 3.14159265358979323846 / 180.0;
}

void OdDbMlineStyle::setStartAngle(double a) {
  if (!std::isfinite(a)) odThrow(eInvalidInput);
  start_ = a;
}

void OdDbMlineStyle::setEndAngle(double a) {
  if (!std::isfinite(a)) odThrow(eInvalidInput);
  end_ = a;
}

void OdDbMlineStyle::setLines(std::vector<Line> lines) {
  // The same limit is tested by the DXF reader, which reports it as a filer error instead.
  if (lines.size() > 16) odThrow(eInvalidInput);
  for (const Line& l : lines)
    if (!std::isfinite(l.offset)) odThrow(eInvalidInput);
  lines_ = std::move(lines);
}

void odDxfWriteMlineStyle(OdDxfSink& out, const OdDbMlineStyle& m) {
  out.str8(100, "AcDbMlineStyle");
  out.str(2, m.name());
  out.i(70, m.flags());
  out.str(3, m.description());
  // The fill colour must come before the first 49: the reader tells it from the line colours by
  // position alone, as both use group 62.
  out.i(62, m.fillColor());
  out.d(51, m.startAngle() / kDegree);
  out.d(52, m.endAngle() / kDegree);
  out.i(71, int64_t(m.lines().size()));
  for (const OdDbMlineStyle::Line& l : m.lines()) {
    out.d(49, l.offset);
    out.i(62, l.color);
    out.str(6, l.linetype);
  }
}

void odDxfReadMlineStyle(OdDbMlineStyle& m, const std::vector<OdDxfGroup>& groups,
                         const std::function<OdString(const OdDxfGroup&)>& decode) {
  std::vector<OdDbMlineStyle::Line> lines;
  bool body = false;
  const auto colour = [](const OdDxfGroup& g) {
    const int32_t c = g.asInt32();
    // Colours outside 0..256 become 256, the same value a line starts with when it has no colour
    // group.
    return int16_t(c < 0 || c > 256 ? 256 : c);
  };
  for (const OdDxfGroup& g : groups) {
    // Each 100 group switches reading on or off, so groups of other subclasses that use the same
    // codes are skipped.
    if (g.code == 100) body = g.text == "AcDbMlineStyle";
    if (!body) continue;
    switch (g.code) {
      case 2: m.setName(decode(g)); break;
      case 3: m.setDescription(decode(g)); break;
      case 70: m.setFlags(g.asInt32()); break;
      case 51: m.setStartAngle(g.asDouble() * kDegree); break;
      case 52: m.setEndAngle(g.asDouble() * kDegree); break;
      // The first colour is the fill's; each line's follows its offset.
      case 62:
        if (lines.empty()) m.setFillColor(colour(g));
        else lines.back().color = colour(g);
        break;
      case 49: lines.push_back({g.asDouble(), 256, u"BYLAYER"}); break;
      case 6:
        if (!lines.empty()) lines.back().linetype = decode(g);
        break;
      default: break;
    }
  }
  if (lines.size() > 16) odThrow(eFilerError);
  // With no 49 groups the style keeps the lines it had.
  if (!lines.empty()) m.setLines(std::move(lines));
}
ODRX_DEFINE_MEMBERS(OdDbViewport, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbLayout, OdDbObject)
ODRX_DEFINE_MEMBERS(OdDbRasterImageDef, OdDbObject)
ODRX_DEFINE_MEMBERS(OdDbRasterVariables, OdDbObject)

size_t OdDbDictionary::find(const OdString& name) const {
  const OdString key = odUpperAscii(name);
  const size_t bucket = index_.bucket(key);
  for (auto it = index_.begin(bucket); it != index_.end(bucket); ++it) {
    ++compares_;
    if (it->first == key) return it->second;
  }
  return std::string::npos;
}

OdDbObjectId OdDbDictionary::setAt(const OdString& name, OdDbObject* obj) {
  if (!obj || !database()) odThrow(eNullObjectPointer);
  if (name.empty()) odThrow(eInvalidInput);
  // An object not yet in a database is added to this one, with the dictionary as its owner.
  OdDbObjectId id = obj->isDBRO() ? obj->objectId() : database()->addOdDbObject(obj, objectId());
  if (obj->database() != database()) odThrow(eWrongDatabase);
  obj->setOwnerId(objectId());
  if (const size_t at = find(name); at != std::string::npos) {
    OdDbObjectId& entry = items_[at].second;
    if (entry != id) {
      // The displaced object is erased, not just unlinked. A caller that wants to keep it must
      // remove the entry first. One erased already opens to null and is passed over.
      if (OdDbObjectPtr old = entry.openObject()) old->erase(true);
      // Only the id changes; the entry keeps its position and the old spelling of its key. To
      // change the spelling, remove the entry and set it again, as odApplyLayouts does.
      entry = id;
    }
    return id;
  }
  // The size before the append is the position the new entry will take.
  index_.emplace(odUpperAscii(name), items_.size());
  items_.emplace_back(name, id);
  return id;
}

OdDbObjectId OdDbDictionary::getAt(const OdString& name) const {
  const size_t at = find(name);
  if (at == std::string::npos || items_[at].second.isErased()) return {};
  return items_[at].second;
}

OdString OdDbDictionary::nameAt(const OdDbObjectId& id) const {
  for (const auto& [key, entry] : items_)
    if (entry == id) return key;
  return {};
}

bool OdDbDictionary::remove(const OdString& name) {
  const size_t at = find(name);
  if (at == std::string::npos) return false;
  index_.erase(odUpperAscii(name));
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  // Entries behind the gap move up by one: with A, B, C at 0, 1, 2, removing B leaves C at 1. The
  // object itself is not erased.
  for (auto& [key, pos] : index_)
    if (pos > at) --pos;
  return true;
}

// Listed keys come first and the rest follow in their old order: A, B, C ordered by {C, A} gives
// C, A, B. Unknown and repeated keys are ignored, so no entry is lost or doubled.
void OdDbDictionary::orderAs(const std::vector<OdString>& keys) {
  std::vector<std::pair<OdString, OdDbObjectId>> ordered;
  ordered.reserve(items_.size());
  std::vector<char> moved(items_.size(), 0);
  for (const OdString& key : keys)
    if (const size_t at = find(key); at != std::string::npos && !moved[at]) {
      moved[at] = 1;
      ordered.push_back(items_[at]);
    }
  for (size_t i = 0; i < items_.size(); ++i)
    if (!moved[i]) ordered.push_back(items_[i]);
  items_ = std::move(ordered);
  // find relied on the old positions up to here; now each one is written anew.
  for (size_t i = 0; i < items_.size(); ++i) index_[odUpperAscii(items_[i].first)] = i;
}

OdString OdDbDictionary::freeKey(const OdString& base) {
  if (!has(base)) return base;
  // The counter is kept per base name, so a long run of clashes does not retry every suffix from
  // 1. With "A" taken the first try is "A_1", and the next call goes on from "A_2" even if "A_1"
  // was not used.
  int& next = nextSuffix_[odUpperAscii(base)];
  OdString key;
  do key = base + u"_" + odWide(std::to_string(++next));
  while (has(key));
  return key;
}

size_t OdDbDictionary::numEntries() const {
  return static_cast<size_t>(std::count_if(items_.begin(), items_.end(),
                                           [](const auto& kv) { return !kv.second.isErased(); }));
}

OdDbDictionaryIterator OdDbDictionary::newIterator() const {
  // The iterator gets its own copy, so the dictionary may change during a walk without upsetting
  // it.
  std::vector<std::pair<OdString, OdDbObjectId>> live;
  for (const auto& kv : items_)
    if (!kv.second.isErased()) live.push_back(kv);
  return OdDbDictionaryIterator(std::move(live));
}

void OdDbGroup::append(const OdDbObjectId& id) {
  if (id.isNull()) odThrow(eNullObjectId);
  // The set of handles filters out repeats; an id keeps the place of its first append.
  if (handles_.insert(id.getHandle()).second) ids_.push_back(id);
}

// The box is the viewport's frame around its centre, not the area seen through it.
int OdDbViewport::getGeomExtents(OdGeExtents3d& ext) const {
  ext = OdGeExtents3d();
  ext.addPoint({center_.x - width_ / 2, center_.y - height_ / 2, center_.z});
  ext.addPoint({center_.x + width_ / 2, center_.y + height_ / 2, center_.z});
  return eOk;
}

// Follows the order of entities in the block; odApplyLayouts takes the first as the active
// viewport when none is usable.
OdDbObjectIdArray OdDbLayout::getViewportArray() const {
  OdDbObjectIdArray out;
  auto block = odOpen<OdDbBlockTableRecord>(block_);
  if (!block) return out;
  for (const OdDbObjectId& id : block->entityIds())
    if (!id.isErased() && odOpen<OdDbViewport>(id)) out.push_back(id);
  return out;
}

int OdDbLayout::zoomExtents() {
  auto block = odOpen<OdDbBlockTableRecord>(block_);
  if (!block) return eInvalidExtents;
  OdGeExtents3d ext;
  for (auto it = block->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr ent = it.entity();
    if (!ent || odCast<OdDbViewport>(ent)) continue;  // viewports frame the view, not content
    OdGeExtents3d e;
    if (ent->getGeomExtents(e) == eOk) ext.addExt(e);
  }
  if (!ext.isValid()) return eInvalidExtents;
  const OdGePoint2d center{(ext.min.x + ext.max.x) / 2, (ext.min.y + ext.max.y) / 2};
  // The floor keeps the view from shrinking to zero size when the content is a single point or a
  // straight line along an axis.
  double w = std::max(ext.max.x - ext.min.x, 1e-9), h = std::max(ext.max.y - ext.min.y, 1e-9);
  if (auto vp = odOpen<OdDbViewportTableRecord>(active_)) {
    // Keep the viewport's aspect ratio and fit the box inside it.
    double aspect = vp->width() / vp->height();
    // For a box 10 wide and 2 high and an aspect of 2, the height is max(2, 10 / 2) = 5 and the
    // width 10, so the whole box fits.
    double height = std::max(h, w / aspect);
    vp->setCenterPoint(center);
    vp->setHeight(height);
    vp->setWidth(height * aspect);
    return eOk;
  }
  if (auto vp = odOpen<OdDbViewport>(active_)) {
    double aspect = vp->width() / vp->height();
    vp->setViewCenter(center);
    // Only the view height is set here; the frame on the paper keeps its size.
    vp->setViewHeight(std::max(h, w / aspect));
    return eOk;
  }
  return eInvalidExtents;
}

void OdDbRasterImageDef::setImageSize(int width, int height) {
  if (width < 0 || height < 0) odThrow(eInvalidInput);
  w_ = width, h_ = height;
}

OdDbObjectId OdDbRasterImageDef::imageDictionary(OdDbDatabase* db) {
  if (!db) return {};
  auto nod = odOpen<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  return nod ? nod->getAt(u"ACAD_IMAGE_DICT") : OdDbObjectId();
}

OdDbObjectId OdDbRasterImageDef::createImageDictionary(OdDbDatabase* db) {
  if (!db) odThrow(eNullObjectPointer);
  OdDbObjectId id = imageDictionary(db);
  if (!id.isNull()) return id;
  auto nod = odOpen<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  if (!nod) odThrow(eNullObjectId);
  return nod->setAt(u"ACAD_IMAGE_DICT", odNew<OdDbDictionary>());
}

OdSmartPtr<OdDbRasterVariables> OdDbRasterVariables::openRasterVariables(OdDbDatabase* db) {
  if (!db) odThrow(eNullObjectPointer);
  auto nod = odOpen<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  if (!nod) odThrow(eNullObjectId);
  // An entry of another class opens to null here, and the setAt below then replaces and erases it.
  if (auto vars = odOpen<OdDbRasterVariables>(nod->getAt(u"ACAD_IMAGE_VARS"))) return vars;
  auto vars = odNew<OdDbRasterVariables>();
  nod->setAt(u"ACAD_IMAGE_VARS", vars);
  return vars;
}
