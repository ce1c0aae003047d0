/*
 * Files the records of each symbol table twice: in `ids_`, in the order they were added, and in
 * `index_`, under the upper-case form of the name. `add` fills both, and a later `setName` on a
 * resident record goes back through its owner table (`checkName`, then `renamed`) so that the
 * index follows the name. Block records hold their entity list through a shared pointer, which
 * iterators hold as well and `appendOdDbEntity` copies before changing. The iterators skip erased
 * ids in whichever direction they move, and the record setters refuse values outside their range
 * by throwing.
 */
#include "exchange/kit/db_symtab.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbSymbolTableRecord, OdDbObject)
ODRX_DEFINE_MEMBERS(OdDbSymbolTable, OdDbObject)
ODRX_DEFINE_MEMBERS(OdDbViewportTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbTextStyleTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbLinetypeTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbLayerTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbDimStyleTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbBlockTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbRegAppTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbViewTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbUCSTableRecord, OdDbSymbolTableRecord)
ODRX_DEFINE_MEMBERS(OdDbLayerTable, OdDbSymbolTable)
ODRX_DEFINE_MEMBERS(OdDbTextStyleTable, OdDbSymbolTable)
ODRX_DEFINE_MEMBERS(OdDbLinetypeTable, OdDbSymbolTable)
ODRX_DEFINE_MEMBERS(OdDbDimStyleTable, OdDbSymbolTable)
ODRX_DEFINE_MEMBERS(OdDbRegAppTable, OdDbSymbolTable)
ODRX_DEFINE_MEMBERS(OdDbViewTable, OdDbSymbolTable)
ODRX_DEFINE_MEMBERS(OdDbUCSTable, OdDbSymbolTable)
ODRX_DEFINE_MEMBERS(OdDbViewportTable, OdDbSymbolTable)
ODRX_DEFINE_MEMBERS(OdDbBlockTable, OdDbSymbolTable)

void OdDbSymbolTableRecord::setName(const OdString& name) {
  // The table is opened only for a record already in a database; before that there is no index
  // entry to keep in step. Both checks come before any change, so a refused name leaves the record
  // and the index as they were.
  OdSmartPtr<OdDbSymbolTable> table;
  if (isDBRO()) {
    table = odOpen<OdDbSymbolTable>(ownerId(), true);
    if (table) table->checkName(name, this);
    // A record that cannot be erased may change only the letter case of its name.
    if (!erasable_ && !odNamesEqual(name, name_)) odThrow(eInvalidInput);
  }
  OdString old = std::move(name_);
  name_ = name;
  // Must follow the assignment to `name_`: `renamed` takes the old name from its argument but
  // reads the new one from the record.
  if (table) table->renamed(this, old);
}

// ---- Iterators ----

OdDbIdListIterator::OdDbIdListIterator(std::vector<OdDbObjectId> ids, bool skipErased)
    : OdDbIdListIterator(std::make_shared<const std::vector<OdDbObjectId>>(std::move(ids)),
                         skipErased) {}

OdDbIdListIterator::OdDbIdListIterator(std::shared_ptr<const std::vector<OdDbObjectId>> ids,
                                       bool skipErased)
    : ids_(std::move(ids)), skipErased_(skipErased) {
  start(true);
}

// `ids.size()` is the end position in both directions: a backward move from 0 goes there instead
// of wrapping below zero, and the loop then stops.
void OdDbIdListIterator::skip(bool forward) {
  const std::vector<OdDbObjectId>& ids = *ids_;
  while (pos_ < ids.size() && skipErased_ && ids[pos_].isErased())
    pos_ = forward ? pos_ + 1 : (pos_ == 0 ? ids.size() : pos_ - 1);
}

// An empty list gives position 0, which equals its size, so the walk is over at once. Starting at
// the end also skips backwards, so erased ids in the tail are passed over.
void OdDbIdListIterator::start(bool atBeginning) {
  pos_ = atBeginning ? 0 : (ids_->empty() ? 0 : ids_->size() - 1);
  skip(atBeginning);
}

void OdDbIdListIterator::step(bool forward) {
  if (done()) return;
  pos_ = forward ? pos_ + 1 : (pos_ == 0 ? ids_->size() : pos_ - 1);
  skip(forward);
}

// An iterator that shows erased records must also ask for them to be opened erased, hence the
// inverted flag.
OdDbSymbolTableRecordPtr OdDbSymbolTableIterator::getRecord() const {
  return odOpen<OdDbSymbolTableRecord>(getRecordId(), !skipsErased());
}

OdDbEntityPtr OdDbObjectIterator::entity() const {
  return odOpen<OdDbEntity>(objectId(), !skipsErased());
}

// ---- Tables ----

void OdDbSymbolTable::checkCharacters(const OdString& name) {
  if (name.empty()) odThrow(eInvalidSymbolTableName);
  // Only what would break a file's record is refused: a line break ends a DXF value, and '*'
  // opens anonymous and system names only. The characters AutoCAD keeps out of names it
  // makes (/ : < > and the like) are found in files from other programs, which hold them.
  for (size_t i = 0; i < name.size(); ++i) {
    // '*' passes only as the first character: "*D12" is accepted, "A*1" throws. The control range
    // takes in tabs as well as line breaks.
    char16_t c = name[i];
    if (c < 0x20 || (c == u'*' && i > 0)) odThrow(eInvalidSymbolTableName, odUtf8(name));
  }
}

void OdDbSymbolTable::checkName(const OdString& name, const OdDbSymbolTableRecord* self) const {
  checkCharacters(name);
  if (allowsDuplicates()) return;
  // Erased records are looked up too, so they still hold their names. `self` is let through, which
  // allows a record to be renamed from "Wall" to "WALL" although both share one key.
  OdDbObjectId existing = getAt(name, true);
  if (!existing.isNull() && (!self || existing != self->objectId()))
    odThrow(eDuplicateRecordName, odUtf8(name));
}

OdDbObjectId OdDbSymbolTable::add(OdDbSymbolTableRecord* record) {
  if (!record) odThrow(eNullObjectPointer);
  if (!database()) odThrow(eNullObjectPointer);
  if (record->isDBRO()) odThrow(eInvalidInput);  // already in a database
  if (!accepts(record)) odThrow(eInvalidInput);
  // The table may replace the name here, as the block table does for anonymous blocks, so the
  // checks and the key below must use the result and not the record's own name.
  OdString name = nameOnAdd(record->getName());
  // checkName() for a record not yet in the table, the upper-case key made once: a drawing
  // of many dimensions adds thousands of blocks.
  checkCharacters(name);
  OdString key = odUpperAscii(name);
  if (!allowsDuplicates() && taken(key)) odThrow(eDuplicateRecordName, odUtf8(name));
  // The record is not yet resident, so `setName` leaves the table alone and the index entry is
  // made below. Were it called after `addOdDbObject`, `renamed` would file the id as well and it
  // would be listed twice.
  record->setName(name);
  OdDbObjectId id = database()->addOdDbObject(record, objectId());
  ids_.push_back(id);
  index_[std::move(key)].push_back(id);
  return id;
}

// A change of letter case alone gives the same key: the id is taken out and put back at the end of
// that key's list. Lists left empty are dropped.
void OdDbSymbolTable::renamed(const OdDbSymbolTableRecord* rec, const OdString& oldName) {
  auto it = index_.find(odUpperAscii(oldName));
  if (it != index_.end()) {
    std::erase(it->second, rec->objectId());
    if (it->second.empty()) index_.erase(it);
  }
  index_[odUpperAscii(rec->getName())].push_back(rec->objectId());
}

OdDbObjectId OdDbSymbolTable::getAt(const OdString& name, bool getErased) const {
  auto it = index_.find(odUpperAscii(name));
  if (it == index_.end()) return {};
  // Table order decides between records of one name.
  OdDbObjectId found;
  // The list's own order cannot decide, because `renamed` appends: a record with a low id may
  // stand last. The whole list is scanned for the lowest id that qualifies; null comes back when
  // every match is erased and `getErased` is false.
  for (const OdDbObjectId& id : it->second) {
    if (!getErased && id.isErased()) continue;
    if (found.isNull() || id < found) found = id;
  }
  return found;
}

OdDbSymbolTableIterator OdDbSymbolTable::newIterator(bool atBeginning, bool skipErased) const {
  OdDbSymbolTableIterator it(ids_, skipErased);
  it.start(atBeginning);
  return it;
}

// The form is '*', one ASCII letter, then nothing but digits, possibly none. "*U" and "*D12"
// match; "*Model_Space" does not, since 'o' is no digit.
static bool isAnonymousName(const OdString& name) {
  if (name.size() < 2 || name[0] != u'*') return false;
  char16_t k = name[1];
  if (!((k >= u'A' && k <= u'Z') || (k >= u'a' && k <= u'z'))) return false;
  for (size_t i = 2; i < name.size(); ++i)
    if (name[i] < u'0' || name[i] > u'9') return false;
  return true;
}

// The number given is ignored and one counter serves all letters: with the seed at 3, "*u7"
// becomes "*U4", or "*U5" if "*U4" is taken. Other names pass unchanged.
OdString OdDbBlockTable::nameOnAdd(const OdString& name) {
  if (!isAnonymousName(name)) return name;
  // Numbers are never reused within a database, so a renamed block cannot take an old name.
  const char16_t kind = name[1] >= u'a' && name[1] <= u'z' ? char16_t(name[1] - 32) : name[1];
  OdString candidate;
  do {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, ++anonymousSeed_).ptr;
    candidate.assign({u'*', kind});
    for (const char* d = digits; d != end; ++d) candidate.push_back(char16_t(*d));
  } while (taken(candidate));  // upper case already
  return candidate;
}

// ---- Records ----

void OdDbViewportTableRecord::setHeight(double h) {
  // Written as `!(h > 0)` so that NaN, for which every comparison is false, is refused too.
  if (!(h > 0) || !std::isfinite(h)) odThrow(eInvalidInput);
  height_ = h;
}

void OdDbViewportTableRecord::setWidth(double w) {
  if (!(w > 0) || !std::isfinite(w)) odThrow(eInvalidInput);
  width_ = w;
}

void OdDbTextStyleTableRecord::setFont(const OdString& typeface, bool bold, bool italic,
                                       int charset, int pitchAndFamily) {
  typeface_ = typeface, bold_ = bold, italic_ = italic, charset_ = charset;
  pitch_ = pitchAndFamily;
  // A file's "ACAD" data named the face the style had; the writers name the new one.
  if (xData(u"ACAD")) {
    OdResBufPtr remove = OdResBuf::newRb(1001, OdString(u"ACAD"));
    setXData(remove.get());
  }
}

void OdDbTextStyleTableRecord::font(OdString& typeface, bool& bold, bool& italic, int& charset,
                                    int& pitchAndFamily) const {
  typeface = typeface_, bold = bold_, italic = italic_, charset = charset_;
  pitchAndFamily = pitch_;
}

void OdDbTextStyleTableRecord::setTextSize(double s) {
  // Unlike the width factor below, zero is accepted here.
  if (!(s >= 0) || !std::isfinite(s)) odThrow(eInvalidInput);
  size_ = s;
}

void OdDbTextStyleTableRecord::setXScale(double s) {
  if (!(s > 0) || !std::isfinite(s)) odThrow(eInvalidInput);
  xscale_ = s;
}

void OdDbTextStyleTableRecord::setObliquingAngle(double a) {
  // Has to come first: the remainder of an infinity is NaN, and `std::clamp` would let that
  // through.
  if (!std::isfinite(a)) odThrow(eInvalidInput);
  const double limit = 85.0 * M_PI / 180.0;
  // Angles are taken modulo a full turn first, so -10 degrees given as 350 stays -10.
  a = std::remainder(a, 2 * M_PI);
  // After the reduction to half a turn either way, 100 degrees is held to 85 and 200 degrees,
  // taken as -160, to -85.
  oblique_ = std::clamp(a, -limit, limit);
}

void OdDbLinetypeTableRecord::setNumDashes(int n) {
  if (n < 0 || n > kMaxDashes) odThrow(eInvalidInput);
  // Shrinking drops dashes from the end. Set the count before taking references from `dash`, as
  // resizing can move the entries.
  dashes_.resize(static_cast<size_t>(n));
}

OdDbLinetypeTableRecord::Dash& OdDbLinetypeTableRecord::dash(int i) {
  if (i < 0 || i >= numDashes()) odThrow(eInvalidIndex);
  return dashes_[static_cast<size_t>(i)];
}

const OdDbLinetypeTableRecord::Dash& OdDbLinetypeTableRecord::dash(int i) const {
  if (i < 0 || i >= numDashes()) odThrow(eInvalidIndex);
  return dashes_[static_cast<size_t>(i)];
}

void OdDbLayerTableRecord::setColor(const OdCmColor& c) {
  // Entities take these two colours from their layer or block; a layer has nothing to take them
  // from, so it needs a colour of its own.
  if (c.isByLayer() || c.isByBlock()) odThrow(eInvalidInput);
  color_ = c;
}

OdString OdDbLayerTableRecord::plotStyleName() const {
  if (plotStyle_.isNull() || !database()) return {};
  auto dict = odOpen<OdDbDictionary>(database()->getPlotStyleNameDictionaryId());
  return dict ? dict->nameAt(plotStyle_) : OdString();
}

void OdDbLayerTableRecord::setPlotStyleName(const OdString& name) {
  if (name.empty()) {
    plotStyle_ = {};
    return;
  }
  // Naming a style the dictionary lacks adds it. Outside a database no name can be resolved, so
  // any name but the empty one throws.
  plotStyle_ = database() ? odPlotStyleNameId(*database(), name) : OdDbObjectId();
  if (plotStyle_.isNull()) odThrow(eNullObjectId);
}

OdDbObjectId odPlotStyleNameId(OdDbDatabase& db, const OdString& name) {
  auto dict = odOpen<OdDbDictionary>(db.getPlotStyleNameDictionaryId());
  if (!dict || name.empty()) return {};
  const OdDbObjectId id = dict->getAt(name);
  // The entry is only a placeholder object; the style's name lives in the dictionary key, which is
  // why `plotStyleName` looks it up by id.
  return id.isNull() ? dict->setAt(name, odNew<OdDbPlaceHolder>()) : id;
}

OdDbObjectId OdDbBlockTableRecord::appendOdDbEntity(OdDbEntity* ent) {
  if (!ent || !database()) odThrow(eNullObjectPointer);
  if (ent->isDBRO()) odThrow(eInvalidInput);
  if (ent->database() && ent->database() != database()) odThrow(eWrongDatabase);
  if (ent->layerId().isNull()) ent->setLayer(database()->getLayerZeroId());
  if (ent->linetypeId().isNull()) ent->setLinetype(database()->getLinetypeByLayerId());
  OdDbObjectId id = database()->addOdDbObject(ent, objectId());
  // A live iterator may share this list. Copying it first leaves that walk on the old list, so it
  // does not meet entities appended meanwhile; later appends need no copy until another iterator
  // shares the new list.
  if (entities_.use_count() > 1)
    entities_ = std::make_shared<std::vector<OdDbObjectId>>(*entities_);
  entities_->push_back(id);
  return id;
}

// With a draw order, the listed entities come first in that order and the rest follow in block
// order. For entities with handles 5, 6, 7, 8 and a draw order of 7, 5, 7, 20 the walk gives 7, 5,
// 6, 8: the second 7 is already marked 2, and 20 lies past the marks.
OdDbObjectIterator OdDbBlockTableRecord::newIterator(bool atBeginning, bool skipErased,
                                                     bool sortedByDrawOrder) const {
  if (!sortedByDrawOrder || drawOrder_.empty()) {
    OdDbObjectIterator it(std::shared_ptr<const std::vector<OdDbObjectId>>(entities_),
                          skipErased);
    it.start(atBeginning);
    return it;
  }
  std::vector<OdDbObjectId> ids;
  ids.reserve(entities_->size());
  // Handles are handed out in turn, so a byte per handle marks the record's entities (a hash
  // of a million lines cost some 50 MB at the start of the walk): 1 ours, 2 placed already.
  uint64_t top = 0;
  for (const OdDbObjectId& id : *entities_) top = std::max(top, id.getHandle());
  const size_t handles = size_t(top) + 1;
  std::vector<uint8_t> mark(handles);
  auto slot = [&](const OdDbObjectId& id) -> uint8_t* {
    const uint64_t h = id.getHandle();
    // The draw order may name handles above the highest one in this block; they have no byte to
    // look at.
    return h < handles ? &mark[size_t(h)] : nullptr;
  };
  for (const OdDbObjectId& id : *entities_)
    if (uint8_t* m = slot(id)) *m = 1;
  for (const OdDbObjectId& id : drawOrder_) {
    uint8_t* m = slot(id);
    if (!m || *m != 1) continue;  // not ours, or listed twice
    *m = 2;
    ids.push_back(id);
  }
  for (const OdDbObjectId& id : *entities_)
    if (uint8_t* m = slot(id); !m || *m != 2) ids.push_back(id);
  OdDbObjectIterator it(std::move(ids), skipErased);
  it.start(atBeginning);
  return it;
}

bool OdDbBlockTableRecord::isAnonymous() const { return isAnonymousName(getName()); }
