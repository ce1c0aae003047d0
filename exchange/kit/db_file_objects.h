#pragma once

// The dictionaries and XRECORDs a file holds beyond the kit's own (other applications' root
// entries, extension dictionaries of entities, table records and objects, and what is under
// them), gathered as a reader meets them and filed into the database once every object they
// name has its id. The DWG and DXF readers share it, so both keep the same.

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/db_xrecord.h"

class OdDbDatabase;

// Appends to `out` the extension dictionaries of the database's live objects, in handle order
// (the writers write them after what reaches them from the root dictionary).
void odDbExtensionDictionaries(OdDbDatabase& db, std::vector<OdDbObjectId>& out);

// Appends to `out` the objects of kinds the kit does not model that no dictionary owns, in
// handle order.
void odDbLooseOpaqueObjects(OdDbDatabase& db, std::vector<OdDbObjectId>& out);

// Takes out of `objects` what an object left out owns (its extension dictionary and what lies
// under it), so that no file holds an object under an owner it lacks: their handles join
// `left`, and `gone` hears of each.
template <class HandleSet>
void odDbDropOwnedByLeftOut(std::vector<OdDbObjectPtr>& objects, HandleSet& left,
                            const std::function<void(const OdDbObject&)>& gone) {
  for (bool dropped = true; dropped;) {
    dropped = false;
    std::erase_if(objects, [&](const OdDbObjectPtr& o) {
      if (!left.count(o->ownerId().getHandle())) return false;
      left.insert(o->objectId().getHandle());
      gone(*o);
      return dropped = true;
    });
  }
}

// Turns the references among `items`, which hold the file's handle, into the ids `find` gives
// for it; one to nothing kept becomes null.
void odDbResolveReferences(std::vector<OdDbXrecordItem>& items, const std::function<OdDbObjectId(uint64_t)>& find);
// Gives a record kept as it came its groups and reactors, references by the file's handle
// resolved by `find`; a reactor to nothing kept is left out.
void odDbResolveKept(OdDbOpaqueData& into, std::vector<OdDbXrecordItem> groups, const std::vector<uint64_t>& reactors,
                     const std::function<OdDbObjectId(uint64_t)>& find);

// The database's symbol table of a DXF table name ("LAYER", "BLOCK_RECORD", ...); null for
// any other name.
OdDbObjectId odDbSymbolTableId(OdDbDatabase& db, std::string_view dxfName);

class OdDbFileObjects {
 public:
  struct Dictionary {
    uint64_t handle = 0, owner = 0;
    bool withDefault = false;
    uint64_t defaultEntry = 0;
    int cloning = 1;  // how a copy merges entries of the same key (DXF 281)
    bool hardOwner = false;  // its entries are owned hard (DXF 280)
    std::vector<std::pair<OdString, uint64_t>> entries;
    OdResBufPtr xdata;  // other applications' data
  };
  struct Xrecord {
    uint64_t handle = 0, owner = 0;
    int cloning = 1;
    std::vector<OdDbXrecordItem> items;  // references by the file's handle
  };
  // An object of a kind the kit does not model.
  struct Opaque {
    uint64_t handle = 0, owner = 0;
    std::string kind;
    OdDbOpaqueClass cls;
    int version = 0;
    std::vector<OdDbXrecordItem> groups;  // references by the file's handle
    std::vector<uint64_t> reactors;
  };
  void add(Dictionary d);
  void add(Xrecord x);
  void add(Opaque o);
  bool empty() const { return dicts_.empty() && xrecords_.empty() && opaques_.empty(); }

  // Files the objects into `db`: the entries of the file's root dictionary (handle `root`)
  // under keys the database's own root does not hold, with everything under them, and each
  // dictionary whose owner `resolve` finds (by file handle) as that object's extension
  // dictionary; the objects of kinds the kit does not model that no dictionary lists go to
  // their owner when it is found. The dictionaries the database holds itself get the entries
  // they lack. References among the values become ids; one to nothing kept becomes null.
  // Returns the file handle and id of each object filed, and of the root and each of its
  // entries the database holds itself.
  std::vector<std::pair<uint64_t, OdDbObjectId>> apply(
      OdDbDatabase& db, uint64_t root, const std::function<OdDbObjectId(uint64_t)>& resolve);

 private:
  std::vector<Dictionary> dicts_;
  std::vector<Xrecord> xrecords_;
  std::vector<Opaque> opaques_;
  std::unordered_map<uint64_t, size_t> dictAt_, xrecordAt_, opaqueAt_;  // by file handle
  bool known(uint64_t h) const { return dictAt_.count(h) || xrecordAt_.count(h) || opaqueAt_.count(h); }
};
