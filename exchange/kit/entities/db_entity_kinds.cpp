/*
 * Gathers the tables of all entity families into one registry and answers lookups by DXF name, DWG
 * number or class. The registry is built on the first lookup and is read-only afterwards. It
 * stores pointers into the families' static tables, so those must live as long as the program. The
 * message names at the end draw on the class lookup.
 */
#include "exchange/kit/entities/db_entity_kinds.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/entities/db_proxy_entity.h"

namespace {

struct Registry {
  std::vector<const OdDbEntityKind*> all;
  std::unordered_map<std::string_view, const OdDbEntityKind*> byName;
  std::unordered_map<const OdRxClass*, const OdDbEntityKind*> byClass;
  std::unordered_map<int, const OdDbEntityKind*> byDwgType;

  Registry() {
    // The order of the families matters: emplace keeps the first entry for a key, so an earlier
    // family wins over a later one with the same name, class or number.
    for (auto family : {odDbLineKinds, odDbPointKinds, odDbRayKinds, odDbCircleKinds,
                        odDbEllipseKinds, odDbSplineKinds, odDbSolidKinds, odDbFaceKinds,
                        odDbPolylineKinds, odDbHeavyPolylineKinds, odDbVertexKinds, odDbTextKinds,
                        odDbMTextKinds, odDbArcAlignedTextKinds, odDbRTextKinds,
                        odDbBlockReferenceKinds, odDbDimensionKinds, odDbLeaderKinds, odDbFcfKinds,
                        odDbHatchKinds, odDbRasterImageKinds, odDbOle2FrameKinds,
                        odDbModelerEntityKinds, odDbProxyEntityKinds, odDbShapeKinds,
                        odDbMlineKinds, odDbViewportKinds})
      for (const OdDbEntityKind& k : family()) {
        all.push_back(&k);
        // The first reading entry of a name reads it.
        if (k.dxfName && k.dxfRead) byName.emplace(k.dxfName, &k);
        byClass.emplace(k.desc(), &k);
        // Several kinds share 0 as "no fixed number", so it must not become a key.
        if (k.dwgType) byDwgType.emplace(k.dwgType, &k);
      }
  }
};

const Registry& registry() {
  static const Registry r;
  return r;
}

}  // namespace

const OdDbEntityKind* odDbKindByDxfName(std::string_view name) {
  const auto& m = registry().byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

const OdDbEntityKind* odDbKindByDwgType(int type) {
  const auto& m = registry().byDwgType;
  auto it = m.find(type);
  return it == m.end() ? nullptr : it->second;
}

const OdDbEntityKind* odDbKindOf(const OdDbEntity* ent) {
  if (!ent) return nullptr;
  const auto& m = registry().byClass;
  // Goes from the entity's own class upward, so a specific entry is found before that of its base.
  for (const OdRxClass* c = ent->isA(); c; c = c->myParent()) {
    auto it = m.find(c);
    if (it != m.end()) return it->second;
  }
  return nullptr;
}

std::span<const OdDbEntityKind* const> odDbEntityKinds() { return registry().all; }

std::string odDbKindName(const OdDbObject* o) {
  if (!o) return {};
  // Proxies and kept data are tested first, because the class lookup would name the holder and not
  // what it stands for.
  if (auto p = dynamic_cast<const OdDbProxyEntity*>(o); p && !p->originalClassName().empty())
    return odUtf8(p->originalClassName());
  if (auto kept = dynamic_cast<const OdDbOpaqueData*>(o)) return kept->kind();
  if (auto e = dynamic_cast<const OdDbEntity*>(o))
    if (const OdDbEntityKind* k = odDbKindOf(e); k && k->dxfName) return k->dxfName;
  std::string name = o->isA()->name();
  if (name.starts_with("OdDb")) name.erase(0, 4);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}
