#include "exchange/kit/db_layouts.h"

#include <vector>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/od_error.h"

void odApplyLayouts(OdDbDatabase& db, const std::vector<OdLayoutRecord>& records,
                    const std::function<OdDbObjectId(uint64_t)>& find,
                    OdDbObjectId defaultViewport) {
  auto dict = odOpen<OdDbDictionary>(db.getLayoutDictionaryId());
  // Blocks that are layouts already (the current paper space) take their names first: the
  // name a new database gave them ("Layout1") may be the file's name of another layout.
  std::vector<const OdLayoutRecord*> order;
  for (int pass = 0; pass < 2; ++pass)
    for (const OdLayoutRecord& l : records) {
      auto btr = odOpen<OdDbBlockTableRecord>(find(l.block));
      if (btr && btr->isLayout() == (pass == 0)) order.push_back(&l);
    }
  for (const OdLayoutRecord* record : order) {
    const OdLayoutRecord& l = *record;
    auto btr = odOpen<OdDbBlockTableRecord>(find(l.block));
    if (!btr || !dict) continue;
    if (btr->objectId() == db.getModelSpaceId()) {
      // Model space keeps its layout; only its page setup is the file's.
      if (auto model = odOpen<OdDbLayout>(btr->getLayoutId())) {
        if (l.paperW > 0 && l.paperH > 0 && l.paperW < 1e7 && l.paperH < 1e7)
          model->setPaperSize(l.paperW, l.paperH);
        model->setPlotSettings(l.plot);
        if (l.frame) model->setFrame(*l.frame);
      }
      continue;
    }
    OdSmartPtr<OdDbLayout> layout;
    try {
      if (btr->isLayout()) {
        layout = odOpen<OdDbLayout>(btr->getLayoutId());
        // The file's spelling, also where it differs only in case ("layout1").
        if (layout && layout->getLayoutName() != l.name &&
            (odNamesEqual(layout->getLayoutName(), l.name) || !dict->has(l.name))) {
          dict->remove(layout->getLayoutName());
          dict->setAt(l.name, layout);
          layout->setLayoutName(l.name);
        }
      } else if (!dict->has(l.name)) {
        layout = odOpen<OdDbLayout>(db.addLayout(l.name, btr->objectId(), l.tab));
      }
    } catch (const OdError&) {
      continue;  // a name no dictionary takes: the block stays a block
    }
    if (!layout) continue;
    layout->setTabOrder(l.tab);
    if (l.paperW > 0 && l.paperH > 0 && l.paperW < 1e7 && l.paperH < 1e7)
      layout->setPaperSize(l.paperW, l.paperH);
    layout->setPlotSettings(l.plot);
    if (l.frame) layout->setFrame(*l.frame);
    const OdDbObjectId vp = find(l.viewport);
    if (auto v = odOpen<OdDbViewport>(vp); v && v->ownerId() == btr->objectId())
      layout->setActiveViewportId(vp);
  }
  auto ps = odOpen<OdDbBlockTableRecord>(db.getPaperSpaceId());
  if (auto overall = odOpen<OdDbViewport>(defaultViewport); overall && ps) {
    bool others = false, viewports = false;
    for (OdDbObjectIterator it = ps->newIterator(); !it.done(); it.step()) {
      OdDbEntityPtr e = it.entity();
      if (!e || e->objectId() == defaultViewport) continue;
      others = true;
      if (odCast<OdDbViewport>(e)) viewports = true;
    }
    if (viewports || !others) overall->erase();
  }
  // Every paper layout shows through its own viewport: the file's choice, else its first.
  if (!dict) return;
  for (OdDbDictionaryIterator it = dict->newIterator(); !it.done(); it.next()) {
    auto layout = odOpen<OdDbLayout>(it.objectId());
    if (!layout || layout->modelType()) continue;
    const OdDbObjectId active = layout->activeViewportId();
    if (!active.isNull() && !active.isErased()) continue;
    const OdDbObjectIdArray vps = layout->getViewportArray();
    layout->setActiveViewportId(vps.empty() ? OdDbObjectId() : vps.front());
  }
}

std::vector<std::pair<uint64_t, OdDbObjectId>> odLayoutIds(
    const std::vector<OdLayoutRecord>& records, const std::function<OdDbObjectId(uint64_t)>& find) {
  std::vector<std::pair<uint64_t, OdDbObjectId>> out;
  for (const OdLayoutRecord& r : records)
    if (auto btr = odOpen<OdDbBlockTableRecord>(find(r.block)); btr && r.handle)
      if (const OdDbObjectId layout = btr->getLayoutId(); !layout.isNull()) out.emplace_back(r.handle, layout);
  return out;
}
