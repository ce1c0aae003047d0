#include "exchange/kit/db_file_objects.h"

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/od_error.h"

#include <unordered_set>

namespace {
// Deeper nesting than any drawing's is a damaged or hostile file; what lies below is left.
constexpr int kMaxDepth = 64;
}  // namespace

void odDbExtensionDictionaries(OdDbDatabase& db, std::vector<OdDbObjectId>& out) {
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    OdDbObjectPtr o = db.getObject(h);
    if (!o || o->isErased()) continue;
    if (const OdDbObjectId x = o->extensionDictionary(); !x.isNull() && !x.isErased()) out.push_back(x);
  }
}

void odDbLooseOpaqueObjects(OdDbDatabase& db, std::vector<OdDbObjectId>& out) {
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    OdDbObjectPtr o = db.getObject(h);
    if (!o || o->isErased() || !odCast<OdDbOpaqueObject>(o)) continue;
    if (!odOpen<OdDbDictionary>(o->ownerId())) out.push_back(o->objectId());
  }
}

void odDbResolveReferences(std::vector<OdDbXrecordItem>& items, const std::function<OdDbObjectId(uint64_t)>& find) {
  for (OdDbXrecordItem& item : items)
    if (auto* ref = std::get_if<OdDbObjectId>(&item.value)) *ref = find(ref->getHandle());
}

void odDbResolveKept(OdDbOpaqueData& into, std::vector<OdDbXrecordItem> groups, const std::vector<uint64_t>& reactors,
                     const std::function<OdDbObjectId(uint64_t)>& find) {
  odDbResolveReferences(groups, find);
  into.setGroups(std::move(groups));
  std::vector<OdDbObjectId> ids;
  for (uint64_t r : reactors)
    if (const OdDbObjectId id = find(r); !id.isNull()) ids.push_back(id);
  into.setReactors(std::move(ids));
}

OdDbObjectId odDbSymbolTableId(OdDbDatabase& db, std::string_view n) {
  if (n == "BLOCK_RECORD") return db.getBlockTableId();
  if (n == "LAYER") return db.getLayerTableId();
  if (n == "STYLE") return db.getTextStyleTableId();
  if (n == "LTYPE") return db.getLinetypeTableId();
  if (n == "VIEW") return db.getViewTableId();
  if (n == "UCS") return db.getUCSTableId();
  if (n == "VPORT") return db.getViewportTableId();
  if (n == "APPID") return db.getRegAppTableId();
  if (n == "DIMSTYLE") return db.getDimStyleTableId();
  return {};
}

void OdDbFileObjects::add(Dictionary d) {
  // The first record of a handle stays, as the readers keep the first of anything.
  if (!d.handle || known(d.handle)) return;
  dictAt_.emplace(d.handle, dicts_.size());
  dicts_.push_back(std::move(d));
}

void OdDbFileObjects::add(Xrecord x) {
  if (!x.handle || known(x.handle)) return;
  xrecordAt_.emplace(x.handle, xrecords_.size());
  xrecords_.push_back(std::move(x));
}

void OdDbFileObjects::add(Opaque o) {
  if (!o.handle || known(o.handle)) return;
  opaqueAt_.emplace(o.handle, opaques_.size());
  opaques_.push_back(std::move(o));
}

std::vector<std::pair<uint64_t, OdDbObjectId>> OdDbFileObjects::apply(
    OdDbDatabase& db, uint64_t root, const std::function<OdDbObjectId(uint64_t)>& resolve) {
  std::vector<std::pair<uint64_t, OdDbObjectId>> made;
  std::unordered_map<uint64_t, OdDbObjectId> ids;  // file handle -> id, of those filed here
  std::unordered_map<uint64_t, OdDbObjectId> known;  // the database's own, by file handle
  std::vector<std::pair<OdDbDictionaryWithDefault*, uint64_t>> defaults;

  // Files the entries of dictionary record `d` into `into`, then those under them.
  std::function<void(OdDbDictionary&, const Dictionary&, int)> fileEntries;
  auto fileOne = [&](OdDbDictionary& into, const OdString& key, uint64_t h, int depth) {
    // An object filed once stays where it was filed; the kit's own objects stay the kit's.
    if (key.empty() || into.has(key) || ids.count(h) || known.count(h) || !resolve(h).isNull()) return;
    if (auto d = dictAt_.find(h); d != dictAt_.end()) {
      const Dictionary& rec = dicts_[d->second];
      OdDbDictionaryPtr dict = rec.withDefault ? OdDbDictionaryPtr(odNew<OdDbDictionaryWithDefault>())
                                               : odNew<OdDbDictionary>();
      const OdDbObjectId id = into.setAt(key, dict);
      ids.emplace(h, id);
      made.emplace_back(h, id);
      if (rec.withDefault)
        defaults.emplace_back(static_cast<OdDbDictionaryWithDefault*>(dict.get()), rec.defaultEntry);
      if (depth < kMaxDepth) fileEntries(*dict, rec, depth + 1);
    } else if (auto x = xrecordAt_.find(h); x != xrecordAt_.end()) {
      const OdDbObjectId id = into.setAt(key, odNew<OdDbXrecord>());
      ids.emplace(h, id);
      made.emplace_back(h, id);
    } else if (opaqueAt_.count(h)) {
      const OdDbObjectId id = into.setAt(key, odNew<OdDbOpaqueObject>());
      ids.emplace(h, id);
      made.emplace_back(h, id);
    }
  };
  fileEntries = [&](OdDbDictionary& into, const Dictionary& rec, int depth) {
    for (const auto& [key, h] : rec.entries) fileOne(into, key, h, depth);
  };

  auto find = [&](uint64_t h) {
    if (!h) return OdDbObjectId();
    if (auto it = ids.find(h); it != ids.end()) return it->second;
    if (auto it = known.find(h); it != known.end()) return it->second;
    return resolve(h);
  };

  if (auto r = dictAt_.find(root); r != dictAt_.end())
    if (auto nod = odOpen<OdDbDictionary>(db.getNamedObjectsDictionaryId())) {
      // The root and the entries the database holds itself are the database's, standing for
      // the file's records: a save writes them under the file's handles.
      known.emplace(root, nod->objectId());
      made.emplace_back(root, nod->objectId());
      std::vector<std::pair<OdDbDictionaryPtr, const Dictionary*>> own;
      for (const auto& [key, h] : dicts_[r->second].entries)
        if (const OdDbObjectId id = nod->getAt(key); !id.isNull() && known.emplace(h, id).second) {
          made.emplace_back(h, id);
          auto d = dictAt_.find(h);
          if (auto dict = odOpen<OdDbDictionary>(id); dict && d != dictAt_.end())
            own.emplace_back(dict, &dicts_[d->second]);
        }
      fileEntries(*nod, dicts_[r->second], 1);
      // The database's own dictionaries take the file's entries of kinds it does not read
      // itself (page setups, and the like).
      for (const auto& [dict, rec] : own) {
        dict->setMergeStyle(rec->cloning);
        dict->setTreatElementsAsHard(rec->hardOwner);
        fileEntries(*dict, *rec, 2);
      }
      // The database made its own entries first and others as it read them: the file's order.
      const auto fileOrder = [](OdDbDictionary& dict, const Dictionary& rec) {
        std::vector<OdString> order;
        for (const auto& entry : rec.entries) order.push_back(entry.first);
        dict.orderAs(order);
      };
      fileOrder(*nod, dicts_[r->second]);
      for (const auto& [dict, rec] : own) fileOrder(*dict, *rec);
    }

  // Extension dictionaries: those no dictionary lists, owned by an object found. Twice, so
  // that the objects filed by the first round get theirs too.
  std::unordered_set<uint64_t> listed;
  for (const Dictionary& rec : dicts_)
    for (const auto& entry : rec.entries) listed.insert(entry.second);
  for (int round = 0; round < 3; ++round) {
    // Objects no dictionary lists go to their owner (an entity, a record, another object).
    for (const Opaque& rec : opaques_) {
      if (ids.count(rec.handle) || listed.count(rec.handle) || !resolve(rec.handle).isNull()) continue;
      const OdDbObjectId owner = find(rec.owner);
      if (owner.isNull() || owner.isErased()) continue;
      const OdDbObjectId id = db.addOdDbObject(odNew<OdDbOpaqueObject>().get(), owner);
      ids.emplace(rec.handle, id);
      made.emplace_back(rec.handle, id);
    }
    for (const Dictionary& rec : dicts_) {
      if (ids.count(rec.handle) || known.count(rec.handle) || listed.count(rec.handle) ||
          !resolve(rec.handle).isNull())
        continue;
      OdDbObjectPtr owner = find(rec.owner).openObject();
      if (!owner || !owner->extensionDictionary().isNull()) continue;
      OdDbDictionaryPtr dict = rec.withDefault ? OdDbDictionaryPtr(odNew<OdDbDictionaryWithDefault>())
                                               : odNew<OdDbDictionary>();
      const OdDbObjectId id = db.addOdDbObject(dict.get(), owner->objectId());
      owner->setExtensionDictionary(id);
      ids.emplace(rec.handle, id);
      made.emplace_back(rec.handle, id);
      if (rec.withDefault)
        defaults.emplace_back(static_cast<OdDbDictionaryWithDefault*>(dict.get()), rec.defaultEntry);
      fileEntries(*dict, rec, 1);
    }
  }

  // The values, now that every object they may name has its id.
  for (const auto& [h, id] : made) {
    if (auto d = dictAt_.find(h); d != dictAt_.end()) {
      if (auto dict = odOpen<OdDbDictionary>(id)) {
        dict->setMergeStyle(dicts_[d->second].cloning);
        dict->setTreatElementsAsHard(dicts_[d->second].hardOwner);
        if (const OdResBufPtr& x = dicts_[d->second].xdata) {
          try {
            dict->setXData(x.get());
          } catch (const OdError& e) {
            if (e.code() == eOutOfMemory) throw;  // data the object cannot hold stays out
          }
        }
      }
      continue;
    }
    if (auto o = opaqueAt_.find(h); o != opaqueAt_.end()) {
      auto obj = odOpen<OdDbOpaqueObject>(id);
      if (!obj) continue;
      const Opaque& rec = opaques_[o->second];
      obj->setKind(rec.kind);
      obj->setDxfClass(rec.cls);
      obj->setDxfVersion(rec.version);
      odDbResolveKept(*obj, rec.groups, rec.reactors, find);
      continue;
    }
    auto x = xrecordAt_.find(h);
    auto xrec = x == xrecordAt_.end() ? OdDbXrecordPtr() : odOpen<OdDbXrecord>(id);
    if (!xrec) continue;
    const Xrecord& rec = xrecords_[x->second];
    std::vector<OdDbXrecordItem> items = rec.items;
    odDbResolveReferences(items, find);
    xrec->setItems(std::move(items));
    xrec->setCloning(rec.cloning);
  }
  for (const auto& [dict, h] : defaults) dict->setDefaultId(find(h));
  return made;
}
