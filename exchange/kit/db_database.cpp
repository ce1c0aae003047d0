/*
 * Holds a drawing in memory: objects in a list indexed by handle, header and dimension variables,
 * symbol tables and dictionaries. The table of header variables drives defaults, comparison and
 * access by name. Construction fills the variables first and then the default objects, since those
 * overwrite some variables with ids. Reading picks a registered reader by the content of the
 * stream, writing a registered writer by save type. For a drawing that came from a file, the
 * file's handles are kept beside the database's own, and odDbWrittenHandles merges the two into
 * the numbers a writer uses.
 */
#include "exchange/kit/db_database.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "exchange/kit/db_file_formats.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbDatabase, OdRxObject)

namespace {

constexpr double kPaperEnglish[2] = {12.0, 9.0};
constexpr double kPaperMetric[2] = {420.0, 297.0};

constexpr OdDbHeaderVarInfo kHeaderVars[] = {
    {"DWGCODEPAGE", 3, 'S', 0, 0},   {"INSBASE", 10, 'P', 0, 0},
    {"EXTMIN", 10, 'P', 1e20, 1e20}, {"EXTMAX", 10, 'P', -1e20, -1e20},
    {"LIMMIN", 10, 'P', 0, 0},       {"LIMMAX", 10, 'P', 0, 0},
    {"ORTHOMODE", 70, 'I', 0, 0},    {"REGENMODE", 70, 'I', 1, 1},
    {"FILLMODE", 70, 'I', 1, 1},     {"QTEXTMODE", 70, 'I', 0, 0},
    {"MIRRTEXT", 70, 'I', 0, 0},     {"LTSCALE", 40, 'D', 1, 1},
    {"ATTMODE", 70, 'I', 1, 1},      {"TEXTSIZE", 40, 'D', 0.2, 2.5},
    {"TRACEWID", 40, 'D', 0.05, 1},  {"TEXTSTYLE", 7, 'H', 0, 0},
    {"CLAYER", 8, 'H', 0, 0},        {"CELTYPE", 6, 'H', 0, 0},
    {"CECOLOR", 62, 'I', 256, 256},  {"CELTSCALE", 40, 'D', 1, 1},
    {"DISPSILH", 70, 'I', 0, 0},     {"DIMSTYLE", 2, 'H', 0, 0},
    {"DIMASO", 70, 'I', 1, 1},       {"DIMSHO", 70, 'I', 1, 1},
    {"LUNITS", 70, 'I', 2, 2},       {"LUPREC", 70, 'I', 4, 4},
    {"SKETCHINC", 40, 'D', 0.1, 1},  {"FILLETRAD", 40, 'D', 0, 0},
    {"AUNITS", 70, 'I', 0, 0},       {"AUPREC", 70, 'I', 0, 0},
    {"MENU", 1, 'S', 0, 0},          {"ELEVATION", 40, 'D', 0, 0},
    {"PELEVATION", 40, 'D', 0, 0},   {"THICKNESS", 40, 'D', 0, 0},
    {"LIMCHECK", 70, 'I', 0, 0},     {"CHAMFERA", 40, 'D', 0, 0},
    {"CHAMFERB", 40, 'D', 0, 0},     {"CHAMFERC", 40, 'D', 0, 0},
    {"CHAMFERD", 40, 'D', 0, 0},     {"SKPOLY", 70, 'I', 0, 0},
    {"TDCREATE", 40, 'T', 0, 0},     {"TDUCREATE", 40, 'T', 0, 0},
    {"TDUPDATE", 40, 'T', 0, 0},     {"TDUUPDATE", 40, 'T', 0, 0},
    {"TDINDWG", 40, 'D', 0, 0},      {"TDUSRTIMER", 40, 'D', 0, 0},
    {"USRTIMER", 70, 'I', 1, 1},     {"ANGBASE", 50, 'D', 0, 0},
    {"ANGDIR", 70, 'I', 0, 0},       {"PDMODE", 70, 'I', 0, 0},
    {"PDSIZE", 40, 'D', 0, 0},       {"PLINEWID", 40, 'D', 0, 0},
    {"SPLFRAME", 70, 'I', 0, 0},     {"SPLINETYPE", 70, 'I', 6, 6},
    {"SPLINESEGS", 70, 'I', 8, 8},   {"SURFTAB1", 70, 'I', 6, 6},
    {"SURFTAB2", 70, 'I', 6, 6},     {"SURFTYPE", 70, 'I', 6, 6},
    {"SURFU", 70, 'I', 6, 6},        {"SURFV", 70, 'I', 6, 6},
    {"UCSORG", 10, 'P', 0, 0},       {"UCSXDIR", 10, 'P', 0, 0},
    {"UCSYDIR", 10, 'P', 0, 0},      {"USERI1", 70, 'I', 0, 0},
    {"USERI2", 70, 'I', 0, 0},       {"USERI3", 70, 'I', 0, 0},
    {"USERI4", 70, 'I', 0, 0},       {"USERI5", 70, 'I', 0, 0},
    {"USERR1", 40, 'D', 0, 0},       {"USERR2", 40, 'D', 0, 0},
    {"USERR3", 40, 'D', 0, 0},       {"USERR4", 40, 'D', 0, 0},
    {"USERR5", 40, 'D', 0, 0},       {"WORLDVIEW", 70, 'I', 1, 1},
    {"SHADEDGE", 70, 'I', 3, 3},     {"SHADEDIF", 70, 'I', 70, 70},
    {"TILEMODE", 70, 'I', 1, 1},     {"MAXACTVP", 70, 'I', 64, 64},
    {"PINSBASE", 10, 'P', 0, 0},     {"PLIMCHECK", 70, 'I', 0, 0},
    {"PEXTMIN", 10, 'P', 1e20, 1e20}, {"PEXTMAX", 10, 'P', -1e20, -1e20},
    {"PLIMMIN", 10, 'P', 0, 0},      {"PLIMMAX", 10, 'P', 0, 0},
    {"UNITMODE", 70, 'I', 0, 0},     {"VISRETAIN", 70, 'I', 1, 1},
    {"PLINEGEN", 70, 'I', 0, 0},     {"PSLTSCALE", 70, 'I', 1, 1},
    {"TREEDEPTH", 70, 'I', 3020, 3020}, {"CMLSTYLE", 2, 'S', 0, 0},
    {"CMLJUST", 70, 'I', 0, 0},      {"CMLSCALE", 40, 'D', 1, 20},
    {"PROXYGRAPHICS", 70, 'I', 1, 1}, {"MEASUREMENT", 70, 'I', 0, 1},
    {"CELWEIGHT", 370, 'I', -1, -1}, {"ENDCAPS", 280, 'I', 0, 0},
    {"JOINSTYLE", 280, 'I', 0, 0},   {"LWDISPLAY", 290, 'I', 0, 0},
    {"INSUNITS", 70, 'I', 1, 4},     {"HYPERLINKBASE", 1, 'S', 0, 0},
    {"STYLESHEET", 1, 'S', 0, 0},    {"XEDIT", 290, 'I', 1, 1},
    {"CEPSNTYPE", 380, 'I', 0, 0},   {"PSTYLEMODE", 290, 'I', 1, 1},
    {"EXTNAMES", 290, 'I', 1, 1},    {"PSVPSCALE", 40, 'D', 0, 0},
    {"OLESTARTUP", 290, 'I', 0, 0},
    // Held for the files that carry them, so that a save in another form keeps them.
    {"FINGERPRINTGUID", 2, 'S', 0, 0}, {"VERSIONGUID", 2, 'S', 0, 0},
    {"PUCSORG", 10, 'P', 0, 0},      {"PUCSXDIR", 10, 'P', 0, 0},
    {"PUCSYDIR", 10, 'P', 0, 0},     {"UCSORTHOVIEW", 70, 'I', 0, 0},
    {"PUCSORTHOVIEW", 70, 'I', 0, 0},
    {"UCSORGTOP", 10, 'P', 0, 0},    {"UCSORGBOTTOM", 10, 'P', 0, 0},
    {"UCSORGLEFT", 10, 'P', 0, 0},   {"UCSORGRIGHT", 10, 'P', 0, 0},
    {"UCSORGFRONT", 10, 'P', 0, 0},  {"UCSORGBACK", 10, 'P', 0, 0},
    {"PUCSORGTOP", 10, 'P', 0, 0},   {"PUCSORGBOTTOM", 10, 'P', 0, 0},
    {"PUCSORGLEFT", 10, 'P', 0, 0},  {"PUCSORGRIGHT", 10, 'P', 0, 0},
    {"PUCSORGFRONT", 10, 'P', 0, 0}, {"PUCSORGBACK", 10, 'P', 0, 0},
    {"SORTENTS", 280, 'I', 127, 127}, {"INDEXCTL", 280, 'I', 0, 0},
    {"HIDETEXT", 280, 'I', 1, 1},    {"XCLIPFRAME", 280, 'I', 0, 0},
    {"HALOGAP", 280, 'I', 0, 0},     {"OBSCOLOR", 70, 'I', 257, 257},
    {"OBSLTYPE", 280, 'I', 0, 0},    {"INTERSECTIONDISPLAY", 280, 'I', 0, 0},
    {"INTERSECTIONCOLOR", 70, 'I', 257, 257}, {"DIMASSOC", 280, 'I', 2, 2},
    {"PROJECTNAME", 1, 'S', 0, 0},    {"LASTSAVEDBY", 1, 'S', 0, 0},
    {"CAMERADISPLAY", 290, 'I', 0, 0}, {"LENSLENGTH", 40, 'D', 50, 50},
    {"CAMERAHEIGHT", 40, 'D', 0, 0}, {"STEPSPERSEC", 40, 'D', 2, 2},
    {"STEPSIZE", 40, 'D', 6, 6},     {"3DDWFPREC", 40, 'D', 2, 2},
    {"PSOLWIDTH", 40, 'D', 0.25, 0.25}, {"PSOLHEIGHT", 40, 'D', 4, 4},
    {"LOFTANG1", 40, 'D', M_PI / 2, M_PI / 2}, {"LOFTANG2", 40, 'D', M_PI / 2, M_PI / 2},
    {"LOFTMAG1", 40, 'D', 0, 0},     {"LOFTMAG2", 40, 'D', 0, 0},
    {"LOFTPARAM", 70, 'I', 7, 7},    {"LOFTNORMALS", 280, 'I', 1, 1},
    {"LATITUDE", 40, 'D', 37.795, 37.795}, {"LONGITUDE", 40, 'D', -122.394, -122.394},
    {"NORTHDIRECTION", 40, 'D', 0, 0}, {"TIMEZONE", 70, 'I', -8000, -8000},
    {"LIGHTGLYPHDISPLAY", 280, 'I', 1, 1}, {"TILEMODELIGHTSYNCH", 280, 'I', 1, 1},
    {"SOLIDHIST", 280, 'I', 0, 0},   {"SHOWHIST", 280, 'I', 1, 1},
    {"DWFFRAME", 280, 'I', 2, 2},    {"DGNFRAME", 280, 'I', 0, 0},
    {"REALWORLDSCALE", 290, 'I', 1, 1}, {"INTERFERECOLOR", 62, 'I', 1, 1},
    {"CSHADOW", 280, 'I', 0, 0},     {"SHADOWPLANELOCATION", 40, 'D', 0, 0},
    // Only DWG files hold these; the DXF forms have no place for them.
    {"ISOLINES", 70, 'I', 4, 4},     {"TEXTQLTY", 70, 'I', 50, 50},
    {"FACETRES", 40, 'D', 0.5, 0.5}, {"PELLIPSE", 70, 'I', 0, 0},
    {"TSTACKALIGN", 70, 'I', 1, 1},  {"TSTACKSIZE", 70, 'I', 70, 70},
    {"DIMALTMZF", 40, 'D', 100, 100}, {"DIMALTMZS", 1, 'S', 0, 0},
    {"DIMMZF", 40, 'D', 100, 100},   {"DIMMZS", 1, 'S', 0, 0},
    {"DIMSAV", 70, 'I', 0, 0},       {"WIREFRAME", 70, 'I', 0, 0},
    {"DRAGVS", 349, 'R', 0, 0},
    // Of the current dimension set, those the dimension styles of the kit do not hold.
    {"DIMFXL", 40, 'D', 1, 1},       {"DIMFXLON", 70, 'I', 0, 0},
    {"DIMJOGANG", 40, 'D', M_PI / 4, M_PI / 4}, {"DIMTFILL", 70, 'I', 0, 0},
    {"DIMTFILLCLR", 70, 'I', 0, 0},  {"DIMARCSYM", 70, 'I', 0, 0},
    {"DIMLTYPE", 6, 'H', 0, 0},      {"DIMLTEX1", 6, 'H', 0, 0},
    {"DIMLTEX2", 6, 'H', 0, 0},      {"DIMTXTDIRECTION", 70, 'I', 0, 0},
    // The named and base coordinate systems, and the current material and visual styles.
    {"UCSNAME", 2, 'H', 0, 0},       {"UCSBASE", 2, 'H', 0, 0},
    {"UCSORTHOREF", 2, 'H', 0, 0},   {"PUCSNAME", 2, 'H', 0, 0},
    {"PUCSBASE", 2, 'H', 0, 0},      {"PUCSORTHOREF", 2, 'H', 0, 0},
    {"CMATERIAL", 347, 'R', 0, 0},   {"INTERFEREOBJVS", 345, 'R', 0, 0},
    {"INTERFEREVPVS", 346, 'R', 0, 0},
    // Settings files up to R14 kept in the drawing; later ones keep them elsewhere.
    {"ATTDIA", 70, 'I', 0, 0},       {"ATTREQ", 70, 'I', 1, 1},
    {"BLIPMODE", 70, 'I', 0, 0},     {"COORDS", 70, 'I', 1, 1},
    {"DELOBJ", 70, 'I', 1, 1},       {"DRAGMODE", 70, 'I', 2, 2},
    {"OSMODE", 70, 'I', 0, 0},       {"PICKSTYLE", 70, 'I', 1, 1},
};

// What a reference a new drawing makes names: the entry of that name in the object's
// dictionary. Null counts as a new drawing's too.
const char16_t* defaultEntryOf(std::string_view name) {
  if (name == "CMATERIAL") return u"ByLayer";
  if (name == "INTERFEREOBJVS") return u"Realistic";
  if (name == "INTERFEREVPVS") return u"Wireframe";
  return nullptr;
}

// The stored variables are keyed by upper-case UTF-8 names, so "ltscale" and "LTSCALE" reach the
// same value.
std::string upperKey(std::u16string_view name) { return odUtf8(odUpperAscii(name)); }

// Reads a handle in hexadecimal, either case: "1F" gives 1 * 16 + 15 = 31. Sixteen digits fill 64
// bits exactly, so the length limit keeps the sum from overflowing; empty text and any other
// character raise eInvalidInput.
uint64_t handleFromText(std::u16string_view text) {
  uint64_t h = 0;
  if (text.empty() || text.size() > 16) odThrow(eInvalidInput);
  for (char16_t c : text) {
    const int v = c >= u'0' && c <= u'9'   ? c - u'0'
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                           : -1;
    if (v < 0) odThrow(eInvalidInput);
    h = h * 16 + uint64_t(v);
  }
  return h;
}

}  // namespace

const OdDbHeaderVarInfo* OdDbDatabase::headerVarInfo(std::u16string_view name) {
  // Asked for every variable of a file's header: a table made once, the first of a name kept.
  static const std::unordered_map<std::string_view, const OdDbHeaderVarInfo*> index = [] {
    std::unordered_map<std::string_view, const OdDbHeaderVarInfo*> m;
    for (const OdDbHeaderVarInfo& v : kHeaderVars) m.emplace(v.name, &v);
    return m;
  }();
  const auto it = index.find(upperKey(name));
  return it == index.end() ? nullptr : it->second;
}

std::span<const OdDbHeaderVarInfo> OdDbDatabase::headerVarInfos() { return kHeaderVars; }

// An unknown name counts as default. The drawing's own MEASUREMENT picks the column to compare
// with, so INSUNITS 4 is the default of a metric drawing and a change in an English one.
bool OdDbDatabase::headerVarIsDefault(std::u16string_view name) const {
  const OdDbHeaderVarInfo* info = headerVarInfo(name);
  if (!info) return true;
  const double d = getMEASUREMENT() ? info->metric : info->english;
  const HeaderValue& v = header_.at(info->name);
  switch (info->kind) {
    case 'I': return std::get<int32_t>(v) == int32_t(d);
    // Within what a file's text of the number keeps (a right angle written to 12 places).
    case 'D':
    // The tolerance is relative above 1 and absolute below: 1e-9 for a default of 0 or 1, about
    // 1.2e-7 for the -122.394 of LONGITUDE.
    case 'T': return std::fabs(std::get<double>(v) - d) <= 1e-9 * std::max(1.0, std::fabs(d));
    case 'P': return std::get<OdGePoint3d>(v) == OdGePoint3d{d, d, 0};
    case 'S': {
      // A new drawing's current multi-line style is its "Standard" one.
      const OdString& text = std::get<OdString>(v);
      return std::string_view(info->name) == "CMLSTYLE" ? odNamesEqual(text, u"Standard") : text.empty();
    }
    case 'R': {
      const OdDbObjectId& id = std::get<OdDbObjectId>(v);
      if (id.isNull()) return true;
      const char16_t* entry = defaultEntryOf(info->name);
      // The object's owner must be a dictionary that holds it under the expected name, compared
      // without case. A variable with no expected name, such as DRAGVS, therefore counts as
      // changed as soon as it refers to something.
      OdDbObjectPtr o = id.openObject();
      auto dict = o ? odOpen<OdDbDictionary>(o->ownerId()) : OdSmartPtr<OdDbDictionary>();
      return entry && dict && odUpperAscii(dict->nameAt(id)) == odUpperAscii(entry);
    }
    default: return std::get<OdDbObjectId>(v).isNull();
  }
}

OdDbObjectId OdDbDatabase::headerVarId(std::u16string_view name) const {
  const OdDbHeaderVarInfo* info = headerVarInfo(name);
  if (!info || (info->kind != 'H' && info->kind != 'R')) return {};
  const OdDbObjectId& id = std::get<OdDbObjectId>(header_.at(info->name));
  return id.isErased() ? OdDbObjectId() : id;
}

// Refuses by returning false and leaves the old value in place. A null id clears the reference
// without further tests; another must belong to this database and open. For kind H the record's
// owner must also be the table recordTableOf names, so CLAYER takes no line type.
bool OdDbDatabase::setHeaderVarId(std::u16string_view name, const OdDbObjectId& id) {
  const OdDbHeaderVarInfo* info = headerVarInfo(name);
  if (!info || (info->kind != 'H' && info->kind != 'R')) return false;
  if (!id.isNull()) {
    if (id.database() != this || !id.openObject()) return false;
    // A record names one of its own table.
    if (info->kind == 'H') {
      auto rec = odOpen<OdDbSymbolTableRecord>(id);
      if (!rec || rec->ownerId() != recordTableOf(info->name)) return false;
    }
  }
  header_[info->name] = id;
  return true;
}

// Covers the rows of kind H. The prefix DIML takes in DIMLTYPE, DIMLTEX1 and DIMLTEX2, the search
// for UCS also takes in the names that start with PUCS, and DIMSTYLE is what falls through to the
// last line. A new row of kind H for another table needs its own test here.
OdDbObjectId OdDbDatabase::recordTableOf(std::string_view name) const {
  if (name == "TEXTSTYLE") return styleTable_;
  if (name == "CLAYER") return layerTable_;
  if (name == "CELTYPE" || name.substr(0, 4) == "DIML") return ltypeTable_;
  if (name.find("UCS") != std::string_view::npos) return ucsTable_;
  return dimTable_;
}

OdDbDatabase::OdDbDatabase(OdDbHostAppServices* host, bool createDefaultObjects, int measurement)
    : host_(host) {
  if (measurement != 0 && measurement != 1) odThrow(eInvalidInput);
  // Must precede createDefaults, which stores the ids of new records in TEXTSTYLE, CLAYER, CELTYPE
  // and DIMSTYLE; run afterwards, it would set them back to null.
  setHeaderDefaults(measurement);
  dimVars_.setDefaults(measurement);
  if (createDefaultObjects) createDefaults(measurement, false);
}

OdDbDatabase::OdDbDatabase(OdDbHostAppServices* host, int measurement, ForReading)
    : OdDbDatabase(host, false, measurement) {
  createDefaults(measurement, true);
}

OdDbDatabase::~OdDbDatabase() {
  // Objects that outlive the database through outside references must not reach back.
  for (auto& obj : objects_) {
    if (!obj) continue;  // released
    obj->db_ = nullptr;
    obj->id_ = OdDbObjectId();
    obj->owner_ = OdDbObjectId();
  }
}

// Gives the object the next handle and a place at the end of the list. Both advance together,
// which keeps the rule the lookups rest on: the object with handle h is at index h - 1. An object
// may already name this database, but one that is resident is refused, so none gets two handles.
OdDbObjectId OdDbDatabase::addOdDbObject(OdDbObject* obj, const OdDbObjectId& ownerId) {
  if (!obj) odThrow(eNullObjectPointer);
  if (obj->isDBRO()) odThrow(eInvalidInput);
  if (obj->db_ && obj->db_ != this) odThrow(eWrongDatabase);
  OdDbObjectId id(this, nextHandle_++);
  obj->db_ = this;
  obj->id_ = id;
  obj->owner_ = ownerId;
  objects_.emplace_back(obj);
  return id;
}

// Handle 0 wraps to the largest 64-bit number when 1 is taken off, so the one comparison refuses
// it as well as handles past the end. With five objects, 5 gives index 4 and passes, 6 gives 5 and
// fails. The handle of a released object still gets an id, while getObject gives null for it.
OdDbObjectId OdDbDatabase::getOdDbObjectId(uint64_t handle) const {
  return handle - 1 < objects_.size() ? OdDbObjectId(const_cast<OdDbDatabase*>(this), handle)
                                      : OdDbObjectId();
}

OdDbObjectPtr OdDbDatabase::getObject(uint64_t handle) const {
  return handle - 1 < objects_.size() ? objects_[handle - 1] : OdDbObjectPtr();
}

// Empties the place but keeps it in the list, since removing it would shift the index of each
// later object; the handle is not given out again. An id of another database, an unknown handle
// and a protected object are passed over without an error.
void OdDbDatabase::releaseObject(const OdDbObjectId& id) {
  const uint64_t handle = id.getHandle();
  if (id.database() != this || handle - 1 >= objects_.size()) return;
  OdDbObjectPtr& slot = objects_[handle - 1];
  if (!slot || !slot->erasable_) return;
  // The object may outlive the database through its last holder: it must not reach back.
  slot->db_ = nullptr;
  slot->id_ = OdDbObjectId();
  slot->owner_ = OdDbObjectId();
  slot = OdDbObjectPtr();
}

// Puts a new object under an existing handle and owner, so ids held elsewhere now lead to the new
// one. The place must still hold an object, and the new one must not be resident yet.
void OdDbDatabase::replaceObject(const OdDbObjectId& id, OdDbObject* obj) {
  const uint64_t handle = id.getHandle();
  if (!obj) odThrow(eNullObjectPointer);
  if (id.database() != this || handle - 1 >= objects_.size() || !objects_[handle - 1]) odThrow(eInvalidInput);
  if (obj->isDBRO() || (obj->db_ && obj->db_ != this)) odThrow(eInvalidInput);
  OdDbObjectPtr& slot = objects_[handle - 1];
  // The new object is filled in before the old one is cleared: its owner comes from the old
  // object, and id may be a reference to the old object's own id.
  obj->db_ = this;
  obj->id_ = id;
  obj->owner_ = slot->owner_;
  slot->db_ = nullptr;
  slot->id_ = OdDbObjectId();
  slot->owner_ = OdDbObjectId();
  slot = OdDbObjectPtr(obj);
}

void OdDbDatabase::protect(const OdDbObjectId& id) {
  if (OdDbObjectPtr o = getObject(id.getHandle())) o->erasable_ = false;
}

OdDbObjectId OdDbDatabase::addTable(OdDbSymbolTable* table) {
  OdDbObjectId id = addOdDbObject(table);
  protect(id);
  return id;
}

OdDbObjectId OdDbDatabase::recordByName(const OdDbObjectId& tableId, const OdString& name) const {
  auto table = odOpen<OdDbSymbolTable>(tableId);
  return table ? table->getAt(name) : OdDbObjectId();
}

OdString OdDbDatabase::recordName(const OdDbObjectId& id) const {
  auto rec = odOpen<OdDbSymbolTableRecord>(id, true);
  return rec ? rec->getName() : OdString();
}

OdDbObjectId OdDbDatabase::namedDictEntry(const char16_t* name) const {
  auto nod = odOpen<OdDbDictionary>(nod_);
  return nod ? nod->getAt(name) : OdDbObjectId();
}

OdDbObjectId OdDbDatabase::getGroupDictionaryId() const { return namedDictEntry(u"ACAD_GROUP"); }
OdDbObjectId OdDbDatabase::getLayoutDictionaryId() const { return namedDictEntry(u"ACAD_LAYOUT"); }
OdDbObjectId OdDbDatabase::getMLStyleDictionaryId() const {
  return namedDictEntry(u"ACAD_MLINESTYLE");
}
OdDbObjectId OdDbDatabase::getPlotStyleNameDictionaryId() const {
  return namedDictEntry(u"ACAD_PLOTSTYLENAME");
}
OdDbObjectId OdDbDatabase::getModelSpaceId() const { return modelSpace_; }
OdDbObjectId OdDbDatabase::getPaperSpaceId() const { return paperSpace_; }
OdDbObjectId OdDbDatabase::getLayerZeroId() const { return recordByName(layerTable_, u"0"); }
OdDbObjectId OdDbDatabase::getLinetypeByLayerId() const {
  return recordByName(ltypeTable_, u"ByLayer");
}
OdDbObjectId OdDbDatabase::getLinetypeByBlockId() const {
  return recordByName(ltypeTable_, u"ByBlock");
}
OdDbObjectId OdDbDatabase::getLinetypeContinuousId() const {
  return recordByName(ltypeTable_, u"Continuous");
}
OdDbObjectId OdDbDatabase::getTextStyleStandardId() const {
  return recordByName(styleTable_, u"Standard");
}
OdDbObjectId OdDbDatabase::getDimStyleStandardId() const {
  return recordByName(dimTable_, u"Standard");
}
OdDbObjectId OdDbDatabase::getRegAppAcadId() const { return recordByName(appTable_, u"ACAD"); }

OdDbObjectId OdDbDatabase::registerApp(const OdString& name) {
  OdDbObjectId id = recordByName(appTable_, name);
  if (!id.isNull()) return id;
  auto table = odOpen<OdDbRegAppTable>(appTable_);
  if (!table) odThrow(eNullObjectId);
  auto rec = odNew<OdDbRegAppTableRecord>();
  rec->setName(name);
  return table->add(rec);
}

bool OdDbDatabase::isAppRegistered(const OdString& name) const {
  return !recordByName(appTable_, name).isNull();
}

// ---- Defaults ----

void OdDbDatabase::setHeaderDefaults(int m) {
  const double* paper = m ? kPaperMetric : kPaperEnglish;
  for (const OdDbHeaderVarInfo& v : kHeaderVars) {
    const double d = m ? v.metric : v.english;
    switch (v.kind) {
      case 'I': header_[v.name] = int32_t(d); break;
      case 'D':
      case 'T': header_[v.name] = d; break;
      // z is 0 except for the extents, which get the same number in all three: a minimum of 1e20
      // and a maximum of -1e20 form an inside-out box, the usual mark of extents not known yet.
      case 'P': header_[v.name] = OdGePoint3d{d, d, std::string(v.name).find("EXT") !=
                                                        std::string::npos ? d : 0.0}; break;
      case 'S': header_[v.name] = OdString(); break;
      case 'H':
      case 'R': header_[v.name] = OdDbObjectId(); break;
    }
  }
  header_["LIMMAX"] = OdGePoint3d{paper[0], paper[1], 0};
  header_["PLIMMAX"] = OdGePoint3d{paper[0], paper[1], 0};
  header_["UCSXDIR"] = OdGePoint3d{1, 0, 0};
  header_["UCSYDIR"] = OdGePoint3d{0, 1, 0};
  header_["PUCSXDIR"] = OdGePoint3d{1, 0, 0};
  header_["PUCSYDIR"] = OdGePoint3d{0, 1, 0};
  header_["DWGCODEPAGE"] = OdString(u"ANSI_936");
  header_["MENU"] = OdString(u".");
  header_["CMLSTYLE"] = OdString(u"Standard");
  const double now = julianFromUnix(static_cast<double>(std::time(nullptr)));
  for (const char* t : {"TDCREATE", "TDUCREATE", "TDUPDATE", "TDUUPDATE"}) header_[t] = now;
}

// Makes a block and its layout and ties them both ways. Each needs the other's id, and an id comes
// only with being added: so the block goes into its table first, the layout takes its id, and the
// block is told of the layout once the dictionary holds it.
OdDbObjectId OdDbDatabase::addBlockWithLayout(const OdString& blockName,
                                              const OdString& layoutName, int tab, bool model) {
  auto blocks = odOpen<OdDbBlockTable>(blockTable_);
  auto btr = odNew<OdDbBlockTableRecord>();
  btr->setName(blockName);
  OdDbObjectId btrId = blocks->add(btr);
  auto layouts = odOpen<OdDbDictionary>(getLayoutDictionaryId());
  auto layout = odNew<OdDbLayout>();
  layout->setLayoutName(layoutName);
  layout->setTabOrder(tab);
  layout->setModelType(model);
  layout->setBlockTableRecordId(btrId);
  OdDbObjectId layoutId = layouts->setAt(layoutName, layout);
  btr->setLayoutId(layoutId);
  if (model) {
    // The model layout uses the "*Active" entry of the viewport table, which must exist by now;
    // createDefaults adds it before the spaces.
    layout->setActiveViewportId(activeViewportId());
  } else {
    const double* paper = getMEASUREMENT() ? kPaperMetric : kPaperEnglish;
    // The layout takes its paper size in millimetres whatever the drawing's units: the English
    // sheet of 12 by 9 becomes 304.8 by 228.6. The viewport below stays in drawing units.
    if (getMEASUREMENT()) layout->setPaperSize(paper[0], paper[1]);
    else layout->setPaperSize(paper[0] * 25.4, paper[1] * 25.4);
    // The overall paper viewport.
    auto vp = odNew<OdDbViewport>();
    vp->setDatabaseDefaults(this);
    vp->setCenterPoint({paper[0] / 2, paper[1] / 2, 0});
    vp->setWidth(paper[0]);
    vp->setHeight(paper[1]);
    vp->setViewCenter({paper[0] / 2, paper[1] / 2});
    vp->setViewHeight(paper[1]);
    vp->setNumber(1);
    layout->setActiveViewportId(btr->appendOdDbEntity(vp));
  }
  return btrId;
}

void OdDbDatabase::createDefaults(int m, bool forReading) {
  // The order of creation fixes the handles: the block table gets 1, the layer table 2, and so on
  // to 9 for the dimension styles and 10 for the named object dictionary. fileHandleOf passes
  // these on unchanged for a drawing without file handles, so a reordering changes the numbers it
  // is written with.
  blockTable_ = addTable(odNew<OdDbBlockTable>().get());
  layerTable_ = addTable(odNew<OdDbLayerTable>().get());
  styleTable_ = addTable(odNew<OdDbTextStyleTable>().get());
  ltypeTable_ = addTable(odNew<OdDbLinetypeTable>().get());
  viewTable_ = addTable(odNew<OdDbViewTable>().get());
  ucsTable_ = addTable(odNew<OdDbUCSTable>().get());
  vportTable_ = addTable(odNew<OdDbViewportTable>().get());
  appTable_ = addTable(odNew<OdDbRegAppTable>().get());
  dimTable_ = addTable(odNew<OdDbDimStyleTable>().get());
  nod_ = addOdDbObject(odNew<OdDbDictionary>().get());
  protect(nod_);

  // Records go in by dependency: layer 0 needs the Continuous line type, and the dimension styles
  // need the Standard text style. Moved before those, the lookups by name would find nothing.
  auto ltypes = odOpen<OdDbLinetypeTable>(ltypeTable_);
  for (const char16_t* name : {u"ByBlock", u"ByLayer", u"Continuous"}) {
    auto lt = odNew<OdDbLinetypeTableRecord>();
    lt->setName(name);
    if (OdString(name) == u"Continuous") lt->setComments(u"Solid line");
    protect(ltypes->add(lt));
  }

  auto layer = odNew<OdDbLayerTableRecord>();
  layer->setName(u"0");
  layer->setLinetypeObjectId(getLinetypeContinuousId());
  protect(odOpen<OdDbLayerTable>(layerTable_)->add(layer));

  auto style = odNew<OdDbTextStyleTableRecord>();
  style->setName(u"Standard");
  style->setFileName(u"txt");
  style->setPriorSize(m ? 2.5 : 0.2);
  protect(odOpen<OdDbTextStyleTable>(styleTable_)->add(style));

  protect(registerApp(u"ACAD"));

  auto dims = odOpen<OdDbDimStyleTable>(dimTable_);
  // ISO-25 is metric in either kind of drawing, while Standard follows the drawing's units.
  // Reading leaves ISO-25 out, so it cannot turn up in a drawing whose file had none; only
  // Standard is protected.
  for (const char16_t* name : {u"Standard", u"ISO-25"}) {
    if (forReading && OdString(name) == u"ISO-25") continue;
    auto ds = odNew<OdDbDimStyleTableRecord>();
    ds->setName(name);
    ds->vars().setDefaults(OdString(name) == u"ISO-25" ? 1 : m);
    ds->setDimtxsty(getTextStyleStandardId());
    OdDbObjectId id = dims->add(ds);
    if (OdString(name) == u"Standard") protect(id);
  }
  dimVars_.setDefaults(m);
  dimVars_.set(OdDimVar::DIMTXSTY, getTextStyleStandardId());

  auto nod = odOpen<OdDbDictionary>(nod_);
  nod->setAt(u"ACAD_GROUP", odNew<OdDbDictionary>());
  nod->setAt(u"ACAD_LAYOUT", odNew<OdDbDictionary>());
  auto mlDict = odNew<OdDbDictionary>();
  nod->setAt(u"ACAD_MLINESTYLE", mlDict);
  auto ml = odNew<OdDbMlineStyle>();
  ml->setName(u"Standard");
  mlDict->setAt(u"Standard", ml);
  auto psDict = odNew<OdDbDictionaryWithDefault>();
  nod->setAt(u"ACAD_PLOTSTYLENAME", psDict);
  psDict->setDefaultId(psDict->setAt(u"Normal", odNew<OdDbPlaceHolder>()));
  nod->setAt(u"ACAD_PLOTSETTINGS", odNew<OdDbDictionary>());
  // A file read brings its own image dictionary when it has images; one made here would be
  // saved into a file that had none.
  if (!forReading) OdDbRasterImageDef::createImageDictionary(this);
  for (const char16_t* n : {u"ACAD_GROUP", u"ACAD_LAYOUT", u"ACAD_MLINESTYLE",
                            u"ACAD_PLOTSTYLENAME", u"ACAD_IMAGE_DICT"})
    protect(namedDictEntry(n));

  auto vp = odNew<OdDbViewportTableRecord>();
  vp->setName(u"*Active");
  const double* paper = m ? kPaperMetric : kPaperEnglish;
  vp->setCenterPoint({paper[0] / 2, paper[1] / 2});
  vp->setHeight(paper[1]);
  vp->setWidth(paper[0]);
  protect(odOpen<OdDbViewportTable>(vportTable_)->add(vp));

  modelSpace_ = addBlockWithLayout(u"*Model_Space", u"Model", 0, true);
  paperSpace_ = addBlockWithLayout(u"*Paper_Space", u"Layout1", 1, false);
  protect(modelSpace_);
  protect(paperSpace_);
  protect(odOpen<OdDbBlockTableRecord>(modelSpace_)->getLayoutId());
  currentLayout_ = odOpen<OdDbBlockTableRecord>(modelSpace_)->getLayoutId();

  header_["TEXTSTYLE"] = getTextStyleStandardId();
  header_["CLAYER"] = getLayerZeroId();
  header_["CELTYPE"] = getLinetypeByLayerId();
  // A metric drawing starts with ISO-25 as its current style. An English one, or one made for
  // reading, where the lookup finds no ISO-25, starts with Standard.
  const OdDbObjectId iso = m ? recordByName(dimTable_, u"ISO-25") : OdDbObjectId();
  header_["DIMSTYLE"] = iso.isNull() ? getDimStyleStandardId() : iso;
}

// ---- Layouts ----

std::vector<const char*> OdDbSummaryInfo::textsHeld() const {
  std::vector<const char*> out;
  const std::pair<const OdString*, const char*> texts[] = {
      {&title, "title"},       {&subject, "subject"},   {&author, "author"},
      {&keywords, "keywords"}, {&comments, "comments"}, {&revisionNumber, "revision number"}};
  for (const auto& [text, name] : texts)
    if (!text->empty()) out.push_back(name);
  return out;
}

OdDbObjectId OdDbDatabase::activeViewportId() const {
  auto table = odOpen<OdDbViewportTable>(vportTable_);
  return table ? table->getAt(u"*Active") : OdDbObjectId();
}

OdDbObjectId OdDbDatabase::findLayoutNamed(const OdString& name) const {
  auto dict = odOpen<OdDbDictionary>(getLayoutDictionaryId());
  return dict ? dict->getAt(name) : OdDbObjectId();
}

OdDbObjectId OdDbDatabase::createLayout(const OdString& name) {
  auto dict = odOpen<OdDbDictionary>(getLayoutDictionaryId());
  if (!dict) odThrow(eNullObjectId);
  if (dict->has(name)) odThrow(eDuplicateRecordName, odUtf8(name));
  // The dictionary holds the model layout too, hence the 1 taken off. With Model and Layout1 there
  // is one paper layout, so k starts at 0, the block becomes "*Paper_Space0" and the tab 2. With
  // no paper layout k is -1 and the plain "*Paper_Space" is tried first. The loop steps over names
  // still in use.
  int paperLayouts = static_cast<int>(dict->numEntries()) - 1;
  auto blocks = odOpen<OdDbBlockTable>(blockTable_);
  OdString blockName;
  for (int k = paperLayouts - 1;; ++k) {
    blockName = u"*Paper_Space" + (k < 0 ? OdString() : odWide(std::to_string(k)));
    if (!blocks->has(blockName)) break;
  }
  OdDbObjectId btr = addBlockWithLayout(blockName, name, paperLayouts + 1, false);
  return odOpen<OdDbBlockTableRecord>(btr)->getLayoutId();
}

// Gives a block that is already in the table a layout of its own. Unlike addBlockWithLayout it
// sets no paper size and adds no viewport, and it refuses a block that is a layout already.
OdDbObjectId OdDbDatabase::addLayout(const OdString& name, const OdDbObjectId& blockId, int tab) {
  auto dict = odOpen<OdDbDictionary>(getLayoutDictionaryId());
  auto btr = odOpen<OdDbBlockTableRecord>(blockId);
  if (!dict || !btr || btr->isLayout()) odThrow(eInvalidInput);
  if (dict->has(name)) odThrow(eDuplicateRecordName, odUtf8(name));
  auto layout = odNew<OdDbLayout>();
  layout->setLayoutName(name);
  layout->setTabOrder(tab);
  layout->setBlockTableRecordId(blockId);
  const OdDbObjectId id = dict->setAt(name, layout);
  btr->setLayoutId(id);
  return id;
}

void OdDbDatabase::setCurrentLayout(const OdDbObjectId& layoutId) {
  auto layout = odOpen<OdDbLayout>(layoutId);
  if (!layout) odThrow(eInvalidInput);
  currentLayout_ = layoutId;
  // TILEMODE says which kind of layout is current, so it changes together with the layout: 1 for
  // the model, 0 for paper.
  setInt(u"TILEMODE", layout->modelType() ? 1 : 0);
  if (layout->modelType()) return;
  // The current paper layout's block always carries the name "*Paper_Space".
  OdDbObjectId btrId = layout->getBlockTableRecordId();
  if (btrId == paperSpace_) return;
  auto oldPs = odOpen<OdDbBlockTableRecord>(paperSpace_);
  auto newPs = odOpen<OdDbBlockTableRecord>(btrId);
  // The two blocks swap names by way of a third, so the table holds no name twice at any step: if
  // the new one was "*Paper_Space0", the old one ends with that name. The protection moves as
  // well: the block that is now "*Paper_Space" cannot be released, the former one can.
  OdString oldName = newPs->getName();
  oldPs->erasable_ = newPs->erasable_ = true;
  newPs->setName(u"*Paper_Space_tmp");
  oldPs->setName(oldName);
  newPs->setName(u"*Paper_Space");
  newPs->erasable_ = false;
  paperSpace_ = btrId;
}

// ---- Header variables ----

int OdDbDatabase::getInt(std::u16string_view n) const {
  return std::get<int32_t>(header_.at(upperKey(n)));
}
double OdDbDatabase::getReal(std::u16string_view n) const {
  return std::get<double>(header_.at(upperKey(n)));
}
OdGePoint3d OdDbDatabase::getPoint(std::u16string_view n) const {
  return std::get<OdGePoint3d>(header_.at(upperKey(n)));
}
// The setters store without consulting the table of variables, so the name must be one of the
// matching kind; setSysVar looks up the kind before it calls them.
void OdDbDatabase::setInt(std::u16string_view n, int v) { header_[upperKey(n)] = int32_t(v); }
void OdDbDatabase::setReal(std::u16string_view n, double v) {
  if (!std::isfinite(v)) odThrow(eInvalidInput);
  header_[upperKey(n)] = v;
}
void OdDbDatabase::setPoint(std::u16string_view n, const OdGePoint3d& p) {
  header_[upperKey(n)] = p;
}

// Searches the header variables first, then the dimension variables, then the values worked out on
// the spot. A record comes back as its name and an object of kind R as the text of its handle, the
// forms setSysVar takes back.
OdResBufPtr OdDbDatabase::getSysVar(const OdString& name) const {
  const std::string key = upperKey(name);
  if (const OdDbHeaderVarInfo* info = headerVarInfo(name)) {
    const HeaderValue& v = header_.at(info->name);
    switch (info->kind) {
      case 'I': return OdResBuf::newRb(info->code, std::get<int32_t>(v));
      case 'D':
      case 'T': return OdResBuf::newRb(info->code, std::get<double>(v));
      case 'P': return OdResBuf::newRb(info->code, std::get<OdGePoint3d>(v));
      case 'S': return OdResBuf::newRb(info->code, std::get<OdString>(v));
      case 'R': return OdResBuf::newRb(info->code, odHandleText(headerVarId(name).getHandle()));
      default: return OdResBuf::newRb(info->code, recordName(std::get<OdDbObjectId>(v)));
    }
  }
  if (key == "DIMFIT") return OdResBuf::newRb(70, int32_t(dimVars_.dimfit()));
  if (key == "DIMUNIT") return OdResBuf::newRb(70, int32_t(dimVars_.dimunit()));
  OdDimVar dv = OdDbDimVars::byName(name);
  if (dv != OdDimVar::kCount) {
    const OdDbDimVars::Value& v = dimVars_.get(dv);
    if (const double* d = std::get_if<double>(&v)) return OdResBuf::newRb(40, *d);
    if (const int32_t* i = std::get_if<int32_t>(&v)) return OdResBuf::newRb(70, *i);
    if (const OdString* s = std::get_if<OdString>(&v)) return OdResBuf::newRb(1, *s);
    return OdResBuf::newRb(7, recordName(std::get<OdDbObjectId>(v)));
  }
  if (key == "DWGNAME" || key == "DWGPREFIX") {
    // The cut is after the last slash of either sort: "plans/a.dwg" gives the prefix "plans/" and
    // the name "a.dwg". Without a slash the prefix is empty, and a drawing that has no file name
    // yet is called Drawing1.dwg.
    size_t cut = filename_.find_last_of(u"/\\");
    OdString base = cut == OdString::npos ? filename_ : filename_.substr(cut + 1);
    OdString dir = cut == OdString::npos ? OdString() : filename_.substr(0, cut + 1);
    if (key == "DWGNAME") return OdResBuf::newRb(1, base.empty() ? OdString(u"Drawing1.dwg") : base);
    return OdResBuf::newRb(1, dir);
  }
  if (key == "HANDSEED") {
    return OdResBuf::newRb(5, odHandleText(nextHandle_));
  }
  odThrow(eKeyNotFound, odUtf8(name));
}

// Counterpart of getSysVar with the same order of search. Integer variables take integer values
// alone, while real ones also take an integer and widen it. An unknown name raises eKeyNotFound.
void OdDbDatabase::setSysVar(const OdString& name, const OdResBuf* value) {
  if (!value) odThrow(eNullObjectPointer);
  const std::string key = upperKey(name);
  auto intOf = [&]() -> int32_t {
    if (!value->holdsInt()) odThrow(eInvalidInput);
    return value->getInt32();
  };
  if (const OdDbHeaderVarInfo* info = headerVarInfo(name)) {
    switch (info->kind) {
      case 'I': setInt(name, intOf()); return;
      case 'D':
      case 'T':
        setReal(name, value->holdsInt() ? double(value->getInt32()) : value->getDouble());
        return;
      case 'P': setPoint(name, value->getPoint3d()); return;
      case 'S': header_[info->name] = value->getString(); return;
      case 'R': {
        // By handle; 0 names nothing.
        const uint64_t h = handleFromText(value->getString());
        // An empty text is refused by handleFromText, so clearing the reference takes the text
        // "0". A handle past the last object fails at the lookup, that of a released object when
        // setHeaderVarId tries to open it; both raise eKeyNotFound.
        const OdDbObjectId id = h ? getOdDbObjectId(h) : OdDbObjectId();
        if ((h && id.isNull()) || !setHeaderVarId(name, id)) odThrow(eKeyNotFound, odUtf8(value->getString()));
        return;
      }
      default: {
        const OdString& text = value->getString();
        const OdDbObjectId id = recordByName(recordTableOf(info->name), text);
        // The current layer, styles and line type always name one; the others may name none.
        const bool named = key == "TEXTSTYLE" || key == "CLAYER" || key == "CELTYPE" || key == "DIMSTYLE";
        if (id.isNull() && (named || !text.empty())) odThrow(eKeyNotFound, odUtf8(text));
        header_[info->name] = id;
        return;
      }
    }
  }
  if (key == "DIMFIT") return dimVars_.setDimfit(intOf());
  if (key == "DIMUNIT") return dimVars_.setDimunit(intOf());
  OdDimVar dv = OdDbDimVars::byName(name);
  if (dv != OdDimVar::kCount) {
    switch (OdDbDimVars::info(dv).kind) {
      case 'D':
        dimVars_.set(dv, value->holdsInt() ? double(value->getInt32()) : value->getDouble());
        return;
      case 'S': dimVars_.set(dv, value->getString()); return;
      case 'H': {
        // DIMTXSTY is looked up among the text styles, the other references of the set among the
        // blocks. An empty name is stored as null.
        OdDbObjectId id = recordByName(dv == OdDimVar::DIMTXSTY ? styleTable_ : blockTable_,
                                       value->getString());
        if (id.isNull() && !value->getString().empty())
          odThrow(eKeyNotFound, odUtf8(value->getString()));
        dimVars_.set(dv, id);
        return;
      }
      default: dimVars_.set(dv, intOf()); return;
    }
  }
  // getSysVar works these three out from other state, so they can be read but not set; the
  // separate error tells that from an unknown name.
  if (key == "DWGNAME" || key == "DWGPREFIX" || key == "HANDSEED") odThrow(eInvalidInput);
  odThrow(eKeyNotFound, odUtf8(name));
}

void OdDbDatabase::writeFile(OdStreamBuf* stream, int saveType, int version, bool saveThumbnail,
                             int dxfPrecision) {
  if (!stream) odThrow(eNullObjectPointer);
  const std::optional<OdDbFileWriter> writer = odDbWriterFor(saveType);
  if (!writer) {
    if (odDbFileWriters().empty()) odThrow(eNotInitializedYet, "no file format registered");
    odThrow(eInvalidDwgVersion);
  }
  writer->write(this, stream, {saveType, version, saveThumbnail, dxfPrecision});
}

// ---- Host application services: databases ----

OdDbDatabasePtr OdDbHostAppServices::createDatabase(bool createDefaultObjects, int measurement) {
  return odNew<OdDbDatabase>(this, createDefaultObjects, measurement);
}

// Without recorded pairs the database's handle serves as the file's. Once there are pairs, an
// object that has none gives 0. Searching for (h, 0) lands on the first pair of h, as no second
// part is below 0.
uint64_t OdDbDatabase::fileHandleOf(uint64_t h) const {
  if (fileHandles_.empty()) return h;
  auto it = std::lower_bound(fileHandles_.begin(), fileHandles_.end(), std::make_pair(h, uint64_t(0)));
  return it != fileHandles_.end() && it->first == h ? it->second : 0;
}

// Keeps the pairs sorted by database handle, which the binary searches here and in fileHandleOf
// rely on, with one pair for each handle: a second note replaces the first. Handles noted in
// rising order go at the end, so nothing has to be shifted.
void OdDbDatabase::noteFileHandle(uint64_t h, uint64_t fileHandle) {
  auto it = std::lower_bound(fileHandles_.begin(), fileHandles_.end(), std::make_pair(h, uint64_t(0)));
  if (it != fileHandles_.end() && it->first == h) it->second = fileHandle;
  else fileHandles_.insert(it, {h, fileHandle});
}

// Works out the handle each object is written with; byHandle[h - 1] belongs to database handle h.
// The file's handles are kept where they do not clash, the rest are numbered past the largest in
// use, and a writer's own handles start at seed. Example without block ends or followers: four
// objects have file handles 16, 32, 32 and none. The second 32 is dropped, so objects 3 and 4 get
// 33 and 34 and seed becomes 35.
OdDbWrittenHandles odDbWrittenHandles(const OdDbDatabase& db,
                                      uint64_t (*keptFileHandle)(const OdDbObject*)) {
  OdDbWrittenHandles w;
  w.databaseSeed = w.seed = db.handseed();
  if (!db.hasFileHandles()) return w;
  const uint64_t n = db.handseed() - 1;
  w.byHandle.assign(n, 0);
  // The pairs are sorted by database handle: one walk along them, not a search per object.
  uint64_t last = 0;
  for (const auto& [h, f] : db.fileHandles()) {
    // Of two pairs for one object, the first counts, as for fileHandleOf.
    if (h >= 1 && h <= n && h != last) w.byHandle[h - 1] = f;
    last = h;
  }
  // The callback is optional. It is asked only about objects that are still held and have no
  // handle so far, and its answers go through the duplicate check below like the others.
  if (keptFileHandle)
    for (uint64_t h = 1; h <= n; ++h)
      if (!w.byHandle[h - 1])
        if (OdDbObjectPtr o = db.getObject(h)) w.byHandle[h - 1] = keptFileHandle(o.get());
  // A handle the file gave two records stays with the first object read; the others are
  // numbered anew with what was added.
  std::vector<std::pair<uint64_t, uint64_t>> sorted;  // file handle, database handle
  sorted.reserve(n);
  for (uint64_t h = 1; h <= n; ++h)
    if (w.byHandle[h - 1]) sorted.emplace_back(w.byHandle[h - 1], h);
  // Files mostly number their records in the order they are read.
  if (!std::is_sorted(sorted.begin(), sorted.end())) std::sort(sorted.begin(), sorted.end());
  // Equal file handles are ordered by database handle, so the first object read leads its group.
  // Neighbours are compared in the sorted list, which is left as it is, so of three equal ones the
  // last two are both cleared.
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].first == sorted[i - 1].first) w.byHandle[sorted[i].second - 1] = 0;
  uint64_t past = sorted.empty() ? 0 : sorted.back().first;
  // BLOCK and ENDBLK keep the file's handles where no other record of the file took them.
  std::vector<std::pair<uint64_t, std::pair<uint64_t, uint64_t>>> ends;
  // Then the followers, where neither took them; the first of a handle keeps it.
  std::vector<std::pair<uint64_t, const void*>> follow;  // file handle, key
  if (auto blocks = odOpen<OdDbBlockTable>(db.getBlockTableId())) {
    const auto held = [&](uint64_t f) {
      auto it = std::lower_bound(sorted.begin(), sorted.end(), std::pair<uint64_t, uint64_t>{f, 0});
      return it != sorted.end() && it->first == f;
    };
    std::set<uint64_t> taken;
    OdDbEntity::FileFollowers of;
    for (auto it = blocks->newIterator(); !it.done(); it.step()) {
      auto rec = odOpen<OdDbBlockTableRecord>(it.getRecordId());
      if (!rec) continue;
      for (auto e = rec->newIterator(); !e.done(); e.step())
        if (OdDbEntityPtr ent = e.entity()) {
          // The buffer is reused from entity to entity; clearing it keeps the followers of an
          // earlier one from being listed again.
          of.clear();
          ent->fileFollowers(of);
          for (const auto& [key, f] : of)
            if (f && !held(f)) follow.emplace_back(f, key);
        }
      const uint64_t b = rec->fileBlockBegin(), e = rec->fileBlockEnd();
      // The two ends are accepted as a pair or not at all: both known, different, used by no
      // object and by no earlier block. A block that fails here gets no entry in blockEnds.
      if (!b || !e || b == e || held(b) || held(e) || taken.count(b) || taken.count(e)) continue;
      taken.insert({b, e});
      ends.push_back({it.getRecordId().getHandle(), {b, e}});
      past = std::max({past, b, e});
    }
    // A stable sort keeps followers of one handle in the order they were met, so unique leaves the
    // first.
    std::stable_sort(follow.begin(), follow.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    follow.erase(std::unique(follow.begin(), follow.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 follow.end());
    // Done after the walk over the blocks, because a later block may have taken a handle that the
    // follower of an earlier entity also claims.
    std::erase_if(follow, [&](const auto& f) { return taken.count(f.first) != 0; });
    if (!follow.empty()) past = std::max(past, follow.back().first);
  }
  uint64_t next = past + 1;
  for (uint64_t& f : w.byHandle)
    if (!f) f = next++;
  // The writer's own handles follow; they stay clear of the database's handles, which a
  // writer passes through the same mapping.
  w.seed = std::max(next, w.databaseSeed);
  w.endsFrom = w.seed;
  // Written handles from endsFrom on map back through endsTo by position: entry i belongs to
  // endsFrom + i. Each block adds two to both the seed and the list, each follower one; a step out
  // of line would shift those after it. With endsFrom 35 and a first block whose file ends are 20
  // and 21, 35 stands for 20 and 36 for 21.
  for (const auto& [record, fileEnds] : ends) {
    w.blockEnds[record] = {w.seed, w.seed + 1};
    w.endsTo.push_back(fileEnds.first);
    w.endsTo.push_back(fileEnds.second);
    w.seed += 2;
  }
  for (const auto& [fileHandle, key] : follow) {
    w.followers.emplace_back(key, w.seed++);
    w.endsTo.push_back(fileHandle);
  }
  std::sort(w.followers.begin(), w.followers.end());
  return w;
}

OdDbDatabasePtr OdDbHostAppServices::readFile(const OdString& name, bool allowCodePageConversion,
                                              bool partialLoad, int shareMode,
                                              const OdString& password) {
  OdDbSystemServices* sys = odSystemServices();
  if (!sys) odThrow(eNotInitializedYet);
  OdStreamBufPtr stream = sys->createFile(name, Oda::kFileRead, shareMode, Oda::kOpenExisting);
  OdDbDatabasePtr db =
      odReadDatabase(this, stream.get(), allowCodePageConversion, partialLoad, password);
  // Replaces the name odReadDatabase took from the stream by the one the caller gave.
  db->setFilename(name);
  return db;
}

OdDbDatabasePtr odReadDatabase(OdDbHostAppServices* host, OdStreamBuf* stream, bool, bool,
                               const OdString&) {
  if (!host || !stream) odThrow(eNullObjectPointer);
  // A file stream goes to a reader that reads in pieces when its head names one.
  uint64_t held = 0;
  // A stream that is not in memory is first looked at through its head alone, so that a format
  // able to read in pieces need not have the whole file loaded.
  if (!stream->inMemory(held)) {
    const uint64_t at = stream->tell(), len = stream->length();
    uint8_t head[4096];
    // At most 4096 bytes, fewer when less is left: 100 remaining bytes give 100. The test before
    // the subtraction keeps a position past the end from wrapping to a huge count.
    const uint32_t n = uint32_t(std::min<uint64_t>(len > at ? len - at : 0, sizeof head));
    if (n) stream->getBytes(head, n);
    // Puts the stream back, so the reader that follows meets the bytes just looked at.
    stream->seek(int64_t(at), OdDb::kSeekFromStart);
    const std::optional<OdDbFileReader> reader = odDbReaderFor(head, n);
    if (reader && reader->readStream) {
      OdDbDatabasePtr db = reader->readStream(host, stream);
      db->setFilename(stream->fileName());
      return db;
    }
  }
  // Parsed where the stream holds them, or read once.
  OdByteBlock hold;
  size_t size = 0;
  const uint8_t* bytes = odStreamBytes(stream, hold, size);
  // The content decides, not the file name.
  const std::optional<OdDbFileReader> reader = odDbReaderFor(bytes, size);
  if (!reader) {
    // Tells a program that registered no formats from content that none of the registered ones
    // knows.
    if (odDbFileReaders().empty()) odThrow(eNotInitializedYet, "no file format registered");
    odThrow(eUnknownFileType);
  }
  OdDbDatabasePtr db = reader->read(host, bytes, size);
  db->setFilename(stream->fileName());
  return db;
}
