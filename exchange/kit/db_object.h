#pragma once

// Database-resident objects: object ids, the object base with owner, erase state and
// extended data, and the entity base with the data every entity carries.
//
// Ownership: the database owns every object added to it (one reference each) and frees them
// with itself; an OdDbObjectId is a plain (database, handle) pair that owns nothing and is
// resolved on each open, so an id of an erased or unknown object opens to null.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "exchange/kit/od_color.h"
#include "exchange/kit/od_ge.h"
#include "exchange/kit/od_pool.h"
#include "exchange/kit/od_resbuf.h"
#include "exchange/kit/od_rx.h"
#include "exchange/kit/od_string.h"

class OdDbDatabase;
class OdDbObject;
using OdDbObjectPtr = OdSmartPtr<OdDbObject>;

class OdDbObjectId {
 public:
  OdDbObjectId() = default;
  OdDbObjectId(OdDbDatabase* db, uint64_t handle) : db_(db), handle_(handle) {}
  static const OdDbObjectId kNull;

  bool isNull() const { return db_ == nullptr || handle_ == 0; }
  uint64_t getHandle() const { return handle_; }
  OdDbDatabase* database() const { return db_; }
  // The object, or null when the id is null, unknown, or erased (unless `openErased`).
  OdDbObjectPtr openObject(bool openErased = false) const;
  // As openObject, but raises eNullObjectId, eKeyNotFound or eWasErased.
  OdDbObjectPtr safeOpenObject(bool openErased = false) const;
  bool isErased() const;
  bool isValid() const;

  bool operator==(const OdDbObjectId& o) const { return db_ == o.db_ && handle_ == o.handle_; }
  bool operator<(const OdDbObjectId& o) const { return handle_ < o.handle_; }

 private:
  OdDbDatabase* db_ = nullptr;
  uint64_t handle_ = 0;
};
using OdDbObjectIdArray = std::vector<OdDbObjectId>;

// Opens an id as class T; null when it is not one.
template <class T>
OdSmartPtr<T> odOpen(const OdDbObjectId& id, bool openErased = false) {
  return odCast<T>(id.openObject(openErased));
}

struct OdDbHyperlink {
  OdString name;
  OdString description;
  OdString subLocation;
  bool operator==(const OdDbHyperlink&) const = default;
};

// Every hyperlink of one entity, in order.
using OdDbHyperlinkCollection = std::vector<OdDbHyperlink>;

class OdDbObject : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdDbObject);
  // A drawing's records come from slabs, not one heap block each.
  static void* operator new(size_t size) { return odPool::takeObject(size); }
  static void operator delete(void* p, size_t size) noexcept { odPool::giveObject(p, size); }
  OdDbObjectId objectId() const { return id_; }
  OdDbObjectId ownerId() const { return owner_; }
  void setOwnerId(const OdDbObjectId& id) { owner_ = id; }
  OdDbDatabase* database() const { return db_; }
  bool isDBRO() const { return !id_.isNull(); }
  bool isErased() const { return erased_; }
  // Marks the object erased (or restores it). Objects the database needs (layer "0", the
  // spaces, ...) refuse with eInvalidInput.
  virtual void erase(bool erasing = true);

  // Extended data: with an application name that application's chain (starting with its
  // 1001 item); with an empty name every chain joined. Null when there is none.
  OdResBufPtr xData(const OdString& regappName = {}) const;
  // Sets the chains found in `chain` (each 1001 item starts one). An application must be
  // registered in the database (eRegappNotRegistered otherwise); a 1001 item with nothing
  // after it removes that application's data.
  void setXData(const OdResBuf* chain);
  // As setXData, but takes the items of a chain nobody else holds instead of copying them
  // (the readers build one per entity).
  void adoptXData(OdResBufPtr chain);
  // Names of the applications with extended data, in the order they were set.
  std::vector<OdString> xDataApps() const;
  // The dictionary the object owns for other applications' data; null when it has none.
  OdDbObjectId extensionDictionary() const;
  void setExtensionDictionary(const OdDbObjectId& id);

 protected:
  friend class OdDbDatabase;
  void assignDatabase(OdDbDatabase* db) { db_ = db; }
  bool erasable_ = true;
  // What few objects carry, kept apart so that the many that carry none (a drawing's
  // hundreds of thousands of lines) do not pay for it: extended data and an entity's
  // hyperlinks. Owned here; null until something is set. The extended data is kept packed,
  // every application's chain one after another in one block (a file that gives each of a
  // million lines a short chain would otherwise hold an object per item), and unpacked into
  // fresh chains when asked for.
  struct Extras {
    std::unique_ptr<OdDbHyperlinkCollection> hyperlinks;
    uint32_t xdataSize = 0;
    uint64_t extensionDictionary = 0;  // handle in the object's database
    // The packed extended data follows in the same heap block.
    const uint8_t* xdata() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint8_t* xdata() { return reinterpret_cast<uint8_t*>(this + 1); }
    struct Free {
      void operator()(Extras* x) const;
    };
    static std::unique_ptr<Extras, Free> make(size_t xdataSize);
  };
  const Extras* extrasIfAny() const { return extras_.get(); }
  Extras& extras() {
    if (!extras_) extras_ = Extras::make(0);
    return *extras_;
  }

 private:
  bool erased_ = false;  // beside erasable_, in the same word
  OdDbDatabase* db_ = nullptr;
  OdDbObjectId id_;
  OdDbObjectId owner_;
  std::unique_ptr<Extras, Extras::Free> extras_;
  void checkXData(const OdResBuf* chain) const;
  void storeXData(const std::vector<OdResBufPtr>& pieces);
  // Every application's chain, unpacked; and the chains packed in their place.
  std::vector<OdResBufPtr> xdataChains() const;
  void packXData(const std::vector<OdResBufPtr>& chains);
};

namespace OdDb {
enum LineWeight : int {
  kLnWt000 = 0, kLnWt005 = 5, kLnWt009 = 9, kLnWt013 = 13, kLnWt015 = 15, kLnWt018 = 18,
  kLnWt020 = 20, kLnWt025 = 25, kLnWt030 = 30, kLnWt035 = 35, kLnWt040 = 40, kLnWt050 = 50,
  kLnWt053 = 53, kLnWt060 = 60, kLnWt070 = 70, kLnWt080 = 80, kLnWt090 = 90, kLnWt100 = 100,
  kLnWt106 = 106, kLnWt120 = 120, kLnWt140 = 140, kLnWt158 = 158, kLnWt200 = 200,
  kLnWt211 = 211, kLnWtByLayer = -1, kLnWtByBlock = -2, kLnWtByLwDefault = -3,
};
enum Visibility { kVisible = 0, kInvisible = 1 };
}  // namespace OdDb

// A lineweight the formats can store: -1/-2/-3 stay, anything else becomes the nearest
// standard weight in 1/100 mm (the files keep an index, not a free value).
OdDb::LineWeight odDbNearestLineWeight(int weight);

class OdDbEntity : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbEntity);
  // Layer "0", linetype and colour by layer, scale 1, lineweight by layer, taken from `db`.
  void setDatabaseDefaults(OdDbDatabase* db);

  const OdCmColor& color() const { return color_; }
  void setColor(const OdCmColor& c, bool doSubents = true);
  int16_t colorIndex() const { return color_.colorIndex(); }
  void setColorIndex(int index, bool doSubents = true);

  OdDbObjectId layerId() const { return layer_; }
  OdString layer() const;
  void setLayer(const OdDbObjectId& id) { layer_ = id; }
  // By name; an unknown name raises eKeyNotFound and leaves the entity as it was.
  void setLayer(const OdString& name);

  OdDbObjectId linetypeId() const { return linetype_; }
  OdString linetype() const;
  void setLinetype(const OdDbObjectId& id) { linetype_ = id; }
  void setLinetype(const OdString& name);

  double linetypeScale() const { return ltscale_; }
  void setLinetypeScale(double s);
  OdDb::LineWeight lineWeight() const { return lineweight_; }
  void setLineWeight(int w) { lineweight_ = odDbNearestLineWeight(w); }
  OdDb::Visibility visibility() const { return visibility_; }
  void setVisibility(OdDb::Visibility v) { visibility_ = v; }
  // The file's transparency value as it stores it (group 440: 0x02000000 and an alpha
  // 0..255, 0x01000000 by block); 0 for by layer, as most entities have it.
  uint32_t transparency() const { return transparency_; }
  void setTransparency(uint32_t t) { transparency_ = t; }

  // The entity's box in world coordinates; eOk or eInvalidExtents when it has none.
  virtual int getGeomExtents(OdGeExtents3d& ext) const;

  // Sub-entities (attributes of a reference, vertices of a polyline) follow colour changes
  // made with doSubents; classes that own some override this.
  virtual void subSetColor(const OdCmColor& c) {}

  // What follows the entity in its file that the database does not hold (vertices,
  // attributes, their sequence end, an image's link to its definition) keeps the handle the
  // file gave it, so that a save writes it there again: each as a key (the follower itself;
  // for the sequence end odDbSeqendKey) and that handle, 0 where there was none. Classes that
  // own some override this.
  using FileFollowers = std::vector<std::pair<const void*, uint64_t>>;
  virtual void fileFollowers(FileFollowers& out) const {}

 protected:
  friend class OdDbEntityHyperlinkPE;

 private:
  OdCmColor color_;
  OdDbObjectId layer_;
  OdDbObjectId linetype_;
  double ltscale_ = 1.0;
  OdDb::LineWeight lineweight_ = OdDb::kLnWtByLayer;
  OdDb::Visibility visibility_ = OdDb::kVisible;
  uint32_t transparency_ = 0;
};
using OdDbEntityPtr = OdSmartPtr<OdDbEntity>;

// The key fileFollowers gives the sequence end of `owner`: no object lies at it.
inline const void* odDbSeqendKey(const OdDbEntity* owner) { return reinterpret_cast<const char*>(owner) + 1; }

// Hyperlinks of an entity. They travel in files as the "PE_URL" application's extended data,
// so adding one registers "PE_URL" in the entity's database.
class OdDbEntityHyperlinkPE {
 public:
  static OdDbHyperlinkCollection getHyperlinkCollection(const OdDbEntity* ent);
  static void setHyperlinkCollection(OdDbEntity* ent, const OdDbHyperlinkCollection& links);
  static void append(OdDbEntity* ent, const OdDbHyperlink& link);
  static bool hasHyperlink(const OdDbEntity* ent);
};
