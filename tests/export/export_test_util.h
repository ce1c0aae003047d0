#pragma once

// What the export tests share: an active operation with an empty drawing, kernel entities
// filed into it, its conversion into a fresh kit database, and reading a written file back
// with the kit's reader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/convert/export_context.h"
#include "exchange/convert/export_driver.h"
#include "exchange/kit/db_database.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/formats/kit_formats.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/display/gx_operation.h"
#include "platform/ui_service.h"
#include "tests/kit/dxfout/dxf_test_util.h"

class Export_Test : public ::testing::Test {
 protected:
  Export_Test() {
    gx_kernel_start();
    op.create_drawing("export");
    gx_set_active_operation(&op);
  }
  ~Export_Test() override { gx_set_active_operation(nullptr); }

  GX_Drawing& drawing() { return *op.drawing(); }
  template <class T>
  T* add(T* e) {
    drawing().add_object(e);
    return e;
  }
  GX_Layer* add_layer(const char* name, uint32_t colour = 0xFFFFFF) {
    auto* l = new GX_Layer(GX_String(name));
    l->color(colour);
    l->visibility(true);
    drawing().layer_list().add_tail(l);
    return l;
  }

  // The drawing (or its selection) in a new database; what was left out goes to `skipped`.
  OdDbDatabasePtr convert(bool selectionOnly = false) {
    OdDbDatabasePtr db = host.createDatabase(true, 1);
    std::string phase;
    zydwg::Export_Context ctx(db.get(), &op, phase);
    zydwg::export_drawing(ctx, selectionOnly);
    skipped = ctx.skipped;
    lastPhase = phase;
    return db;
  }

  // The entities of model space, in order.
  static std::vector<OdDbEntityPtr> model(OdDbDatabase* db) {
    std::vector<OdDbEntityPtr> out;
    auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
    for (auto it = ms->newIterator(); !it.done(); it.step()) out.push_back(it.entity());
    return out;
  }
  template <class T>
  static OdSmartPtr<T> only(OdDbDatabase* db) {
    std::vector<OdDbEntityPtr> all = model(db);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? OdSmartPtr<T>() : odCast<T>(all[0]);
  }

  // A written DXF file read back by the kit.
  OdDbDatabasePtr read_back(const std::string& path) {
    std::vector<uint8_t> bytes = dxftest::readFile(path);
    auto mem = OdMemoryStream::createNew();
    if (!bytes.empty()) mem->putBytes(bytes.data(), uint32_t(bytes.size()));
    mem->rewind();
    odRegisterKitFormats();
    return odReadDatabase(&host, mem.get(), true, false, OdString());
  }

  GX_Operation op;
  DrawingHostServices host;
  zy::UiRecorder ui;
  std::vector<std::string> skipped;
  std::string lastPhase;
};
