/*
 * Resolves object ids through their database and keeps the erase state, extended data, hyperlinks
 * and display properties of objects and entities. Extended data sits packed behind the Extras
 * header. The two setters check a chain, cut it at its 1001 items and pass the pieces to
 * storeXData, which unpacks what is stored, merges and packs again. Hyperlinks and the extension
 * dictionary share that Extras block, so a repack has to carry them over. Layers and linetypes are
 * held as ids, and their names are looked up in the database when asked for.
 */
#include "exchange/kit/db_object.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "exchange/kit/db_database.h"
#include "exchange/kit/od_error.h"

const OdDbObjectId OdDbObjectId::kNull;

OdDbObjectPtr OdDbObjectId::openObject(bool openErased) const {
  if (isNull()) return {};
  OdDbObjectPtr obj = db_->getObject(handle_);
  // An erased object is still found by its handle, which is what lets `openErased` reach it and
  // erase(false) restore it.
  if (obj && obj->isErased() && !openErased) return {};
  return obj;
}

OdDbObjectPtr OdDbObjectId::safeOpenObject(bool openErased) const {
  if (isNull()) odThrow(eNullObjectId);
  OdDbObjectPtr obj = db_->getObject(handle_);
  if (!obj) odThrow(eKeyNotFound);
  if (obj->isErased() && !openErased) odThrow(eWasErased);
  return obj;
}

// Also false for a null or unknown id, so false does not promise that the id opens. isValid is
// true for an erased object too.
bool OdDbObjectId::isErased() const {
  OdDbObjectPtr obj = isNull() ? OdDbObjectPtr() : db_->getObject(handle_);
  return obj && obj->isErased();
}

bool OdDbObjectId::isValid() const { return !isNull() && db_->getObject(handle_); }

ODRX_DEFINE_MEMBERS(OdDbObject, OdRxObject)
ODRX_DEFINE_MEMBERS(OdDbEntity, OdDbObject)

void OdDbObject::erase(bool erasing) {
  // Only erasing is refused; restoring passes on a protected object as well.
  if (erasing && !erasable_) odThrow(eInvalidInput);
  erased_ = erasing;
}

// The block is larger than sizeof(Extras) and was built by placement new, so it is destroyed by
// hand and freed with the matching global operator delete.
void OdDbObject::Extras::Free::operator()(Extras* x) const {
  x->~Extras();
  ::operator delete(x);
}

std::unique_ptr<OdDbObject::Extras, OdDbObject::Extras::Free> OdDbObject::Extras::make(
    size_t xdataSize) {
  // Header and packed bytes share one allocation. Its size is fixed from here on, so changed
  // extended data needs a new block.
  std::unique_ptr<Extras, Free> x(new (::operator new(sizeof(Extras) + xdataSize)) Extras);
  x->xdataSize = uint32_t(xdataSize);
  return x;
}

std::vector<OdResBufPtr> OdDbObject::xdataChains() const {
  std::vector<OdResBufPtr> chains;
  const Extras* x = extrasIfAny();
  if (!x || !x->xdataSize) return chains;
  OdResBuf* tail = nullptr;
  for (const uint8_t *at = x->xdata(), *end = at + x->xdataSize; at < end;) {
    OdResBufPtr item = OdResBuf::unpackItem(at);
    // The packed bytes begin with a 1001 item, as checkXData requires of every chain, so `tail` is
    // set before the first item is linked to it.
    if (item->restype() == 1001) chains.push_back(item);
    else tail->setNext(item);
    tail = item.get();
  }
  return chains;
}

void OdDbObject::packXData(const std::vector<OdResBufPtr>& chains) {
  std::vector<uint8_t> bytes;
  for (const OdResBufPtr& chain : chains)
    for (const OdResBuf* p = chain.get(); p; p = p->next().get()) p->packItem(bytes);
  // An object that has nothing and is given nothing stays without a block.
  if (bytes.empty() && !extrasIfAny()) return;
  auto x = Extras::make(bytes.size());
  std::copy(bytes.begin(), bytes.end(), x->xdata());
  // The new block replaces the old one whole; whatever is not moved across here would be lost with
  // it.
  if (extras_) {
    x->hyperlinks = std::move(extras_->hyperlinks);
    x->extensionDictionary = extras_->extensionDictionary;
  }
  extras_ = std::move(x);
}

OdDbObjectId OdDbObject::extensionDictionary() const {
  const Extras* x = extrasIfAny();
  return x && x->extensionDictionary ? OdDbObjectId(db_, x->extensionDictionary) : OdDbObjectId();
}

void OdDbObject::setExtensionDictionary(const OdDbObjectId& id) {
  // Only the handle is kept and later paired with db_, so an id from another database would come
  // to mean a different object.
  if (!id.isNull() && id.database() != db_) odThrow(eWrongDatabase);
  if (id.isNull() && !extras_) return;
  extras().extensionDictionary = id.getHandle();
}

// The chains are unpacked afresh on each call, so linking them together here, or changing the
// result, does not touch the stored data.
OdResBufPtr OdDbObject::xData(const OdString& regappName) const {
  OdResBufPtr head;
  OdResBuf* tail = nullptr;
  for (const OdResBufPtr& chain : xdataChains()) {
    if (!regappName.empty() && !odNamesEqual(chain->getString(), regappName)) continue;
    if (tail) tail->setNext(chain);
    else head = chain;
    tail = chain->last();
  }
  return head;
}

// Checks everything first so that a bad chain changes nothing.
void OdDbObject::checkXData(const OdResBuf* chain) const {
  if (chain->restype() != 1001) odThrow(eInvalidInput);
  for (const OdResBuf* p = chain; p; p = p->next().get()) {
    if (p->restype() == 1001) {
      if (!p->holdsString() || p->getString().empty()) odThrow(eInvalidInput);
      // An object that is not in a database yet has no registrations to check against, so any
      // application name passes.
      if (db_ && !db_->isAppRegistered(p->getString())) odThrow(eRegappNotRegistered);
    } else if (p->restype() < 1000 || p->restype() > 1071) {
      odThrow(eInvalidInput);
    }
  }
}

// A null chain is ignored and removes nothing; removal takes a 1001 item standing alone.
void OdDbObject::setXData(const OdResBuf* chain) {
  if (!chain) return;
  checkXData(chain);
  std::vector<OdResBufPtr> pieces;
  OdResBuf* tail = nullptr;
  for (const OdResBuf* p = chain; p; p = p->next().get()) {
    OdResBufPtr item = p->copyItem();
    if (p->restype() == 1001) pieces.push_back(item);
    else tail->setNext(item);
    tail = item.get();
  }
  storeXData(pieces);
}

void OdDbObject::adoptXData(OdResBufPtr chain) {
  if (!chain) return;
  checkXData(chain.get());
  std::vector<OdResBufPtr> pieces;
  OdResBuf* tail = nullptr;
  for (OdResBufPtr p = chain; p;) {
    // The successor is held before any link is cut, since cutting could otherwise free the rest of
    // the chain.
    OdResBufPtr next = p->next();
    if (p->restype() == 1001) {
      // Ends the previous application's piece. Without this it would run on into the next one, and
      // a lone 1001 item would no longer look like a removal.
      if (tail) tail->setNext(nullptr);
      pieces.push_back(p);
    }
    tail = p.get();
    p = std::move(next);
  }
  storeXData(pieces);
}

// Merges by application: those not named in `pieces` stay as they are, a replaced one keeps its
// place in the order, and a new one goes to the end. If an application comes twice, the later
// piece wins.
void OdDbObject::storeXData(const std::vector<OdResBufPtr>& pieces) {
  if (pieces.empty()) return;
  std::vector<OdResBufPtr> chains = xdataChains();
  for (const OdResBufPtr& piece : pieces) {
    const OdString& app = piece->getString();
    auto it = std::find_if(chains.begin(), chains.end(), [&](const OdResBufPtr& c) {
      return odNamesEqual(c->getString(), app);
    });
    bool remove = !piece->next();
    if (it != chains.end()) {
      if (remove) chains.erase(it);
      else *it = piece;
    } else if (!remove) {
      chains.push_back(piece);
    }
  }
  packXData(chains);
}

std::vector<OdString> OdDbObject::xDataApps() const {
  std::vector<OdString> names;
  for (const OdResBufPtr& c : xdataChains()) names.push_back(c->getString());
  return names;
}

OdDb::LineWeight odDbNearestLineWeight(int w) {
  static constexpr int kWeights[] = {0,  5,  9,  13, 15, 18, 20,  25,  30,  35,  40,  50,
                                     53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  if (w == -1 || w == -2 || w == -3) return static_cast<OdDb::LineWeight>(w);
  // Other negative values become the default weight rather than the nearest one, 0.
  if (w < 0) return OdDb::kLnWtByLwDefault;
  int best = 0;
  // The strict comparison gives a tie to the thinner weight: 7 lies 2 from both 5 and 9 and
  // becomes 5. Values above 211 become 211.
  for (int k : kWeights)
    if (std::abs(k - w) < std::abs(best - w)) best = k;
  return static_cast<OdDb::LineWeight>(best);
}

void OdDbEntity::setDatabaseDefaults(OdDbDatabase* db) {
  if (!db) odThrow(eNullObjectPointer);
  // An entity that already has a database keeps it. Visibility and transparency are not reset
  // below.
  if (!database()) assignDatabase(db);
  layer_ = db->getLayerZeroId();
  linetype_ = db->getLinetypeByLayerId();
  color_ = OdCmColor();
  ltscale_ = 1.0;
  lineweight_ = OdDb::kLnWtByLayer;
}

void OdDbEntity::setColor(const OdCmColor& c, bool doSubents) {
  color_ = c;
  if (doSubents) subSetColor(c);
}

void OdDbEntity::setColorIndex(int index, bool doSubents) {
  OdCmColor c;
  c.setColorIndex(index);
  setColor(c, doSubents);
}

static OdString nameOf(const OdDbObjectId& id) {
  // Opened even when erased, so an entity on an erased layer can still report the layer's name.
  auto rec = odOpen<OdDbSymbolTableRecord>(id, true);
  return rec ? rec->getName() : OdString();
}

OdString OdDbEntity::layer() const { return nameOf(layer_); }
OdString OdDbEntity::linetype() const { return nameOf(linetype_); }

// The record called `name` in a table; raises eKeyNotFound when there is none.
static OdDbObjectId recordNamed(const OdDbObjectId& tableId, const OdString& name) {
  auto table = odOpen<OdDbSymbolTable>(tableId);
  OdDbObjectId id = table ? table->getAt(name) : OdDbObjectId();
  if (id.isNull()) odThrow(eKeyNotFound, odUtf8(name));
  return id;
}

void OdDbEntity::setLayer(const OdString& name) {
  if (!database()) odThrow(eNullObjectPointer);
  layer_ = recordNamed(database()->getLayerTableId(), name);
}

void OdDbEntity::setLinetype(const OdString& name) {
  if (!database()) odThrow(eNullObjectPointer);
  linetype_ = recordNamed(database()->getLinetypeTableId(), name);
}

void OdDbEntity::setLinetypeScale(double s) {
  // Written as !(s > 0) so that NaN is refused along with zero and negatives.
  if (!(s > 0) || !std::isfinite(s)) odThrow(eInvalidInput);
  ltscale_ = s;
}

// The base class has no geometry; `ext` is left untouched.
int OdDbEntity::getGeomExtents(OdGeExtents3d&) const { return eInvalidExtents; }

OdDbHyperlinkCollection OdDbEntityHyperlinkPE::getHyperlinkCollection(const OdDbEntity* ent) {
  const OdDbEntity::Extras* x = ent ? ent->extrasIfAny() : nullptr;
  return x && x->hyperlinks ? *x->hyperlinks : OdDbHyperlinkCollection();
}

void OdDbEntityHyperlinkPE::setHyperlinkCollection(OdDbEntity* ent,
                                                   const OdDbHyperlinkCollection& links) {
  if (!ent) odThrow(eNullObjectPointer);
  if (!links.empty() && ent->database()) ent->database()->registerApp(u"PE_URL");
  // Clearing links that were never set must not allocate a block. With a block present an empty
  // collection is stored, which is why hasHyperlink tests for null and for empty.
  if (links.empty() && !ent->extrasIfAny()) return;
  ent->extras().hyperlinks = std::make_unique<OdDbHyperlinkCollection>(links);
}

void OdDbEntityHyperlinkPE::append(OdDbEntity* ent, const OdDbHyperlink& link) {
  if (!ent) odThrow(eNullObjectPointer);
  if (ent->database()) ent->database()->registerApp(u"PE_URL");
  auto& links = ent->extras().hyperlinks;
  if (!links) links = std::make_unique<OdDbHyperlinkCollection>();
  links->push_back(link);
}

bool OdDbEntityHyperlinkPE::hasHyperlink(const OdDbEntity* ent) {
  const OdDbEntity::Extras* x = ent ? ent->extrasIfAny() : nullptr;
  return x && x->hyperlinks && !x->hyperlinks->empty();
}
