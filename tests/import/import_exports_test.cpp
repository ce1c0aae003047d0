// The import exports of the plug-in file, bound by name as the viewer binds them.

#include <dlfcn.h>

#include <cstdlib>

#include "tests/import/import_test_util.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_void_list.h"

#ifdef ZY_PLUGIN_FILE

using namespace importtest;

namespace {

// Loads the plug-in at run time and calls its import functions through pointers looked up by name,
// so the tests go through the exported signatures. Each test checks the module, then its bound
// pointers, before the first call. Results are read from the fixture's active drawing and message
// list.
class Exports : public Import_Test {
 protected:
  // RTLD_NOW resolves every function reference during loading, so a missing one leaves module null
  // here instead of failing at a later call.
  Exports() : module(dlopen(ZY_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL)) {}
  ~Exports() override {
    if (module) dlclose(module);
  }
  // dlsym knows no types: F must repeat the export's signature exactly, since the compiler cannot
  // catch a mismatch. Null means no module or no such name.
  template <class F>
  F* bind(const char* name) {
    return module ? reinterpret_cast<F*>(dlsym(module, name)) : nullptr;
  }
  void* module;
};

TEST_F(Exports, OpenDrawingsFromFilesAndMemory) {
  NEED_FIXTURES();
  ASSERT_TRUE(module) << dlerror();
  auto* file = bind<bool(const char*, char*)>("import_acad_file");
  auto* buf = bind<bool(const void*, int32_t)>("import_acad_buf");
  ASSERT_TRUE(file && buf);
  EXPECT_FALSE(buf(nullptr, 0));
  EXPECT_FALSE(buf("x", -1));
  EXPECT_FALSE(file(nullptr, nullptr));
  // One message for each of the three refused calls.
  EXPECT_EQ(ui.count(), 3u);
  EXPECT_TRUE(model().is_empty());
  char note[64] = "";
  EXPECT_TRUE(file(fixture("kinds_R2000.dxf").c_str(), note));
  EXPECT_FALSE(model().is_empty());
}

TEST_F(Exports, LayerFilteredAndPartialImports) {
  NEED_FIXTURES();
  ASSERT_TRUE(module) << dlerror();
  auto* layers = bind<bool(const char*, char*, Zy_Void_List*)>("LayerReferance");
  auto* partly = bind<bool(const char*, char*, Zy_Rect)>("import_acad_file_partly");
  ASSERT_TRUE(layers && partly);
  char walls[] = "WALLS";
  Zy_Void_List names;
  names.add(walls);
  ASSERT_TRUE(layers(fixture("kinds_R2000.dxf").c_str(), nullptr, &names));
  EXPECT_EQ(model().count(), 1);
  // An area far from everything converts no model entity.
  op.create_drawing("far");
  gx_set_active_operation(&op);
  ASSERT_TRUE(partly(fixture("kinds_R2000.dxf").c_str(), nullptr,
                     Zy_Rect(Zy_Pt(1e6, 1e6 + 1), Zy_Pt(1e6 + 1, 1e6))));
  EXPECT_TRUE(model().is_empty());
  // The area limits entities only; the layer table still comes in whole.
  EXPECT_TRUE(layer("WALLS"));
}

TEST_F(Exports, LayerNamesAreHandedOverAsCopies) {
  NEED_FIXTURES();
  ASSERT_TRUE(module) << dlerror();
  auto* list = bind<bool(const char*, Zy_Void_List*)>("Get_Dwgfile_Layer_Name");
  ASSERT_TRUE(list);
  Zy_Void_List names;
  ASSERT_TRUE(list(fixture("kinds_R2000.dxf").c_str(), &names));
  ASSERT_GE(names.count(), 4);
  EXPECT_STREQ(static_cast<const char*>(names.head()->data()), "0");
  // The caller owns each name and releases it with free.
  for (Zy_Void_Node* n = names.head(); n; n = n->next()) std::free(n->data());
  Zy_Void_List none;
  EXPECT_FALSE(list("/nonexistent.dwg", &none));
  EXPECT_EQ(none.count(), 0);
}

}  // namespace

#endif
