// The writing exports as a host finds them: by their plain names in the plug-in file.

#include <dlfcn.h>

#include "kernel/entities/gx_line.h"
#include "tests/export/export_test_util.h"

namespace {

#ifdef ZY_PLUGIN_FILE
using Export_Plugin = Export_Test;

TEST_F(Export_Plugin, TheExportsAreFoundByNameAndWrite) {
  // RTLD_NOW binds the plug-in's undefined symbols at load, so an unresolved one fails here with
  // dlerror's text instead of at a later call.
  void* plugin = dlopen(ZY_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(plugin) << dlerror();
  using FileFn = bool (*)(const char*, int, int, int, GX_Operation*);
  using BufFn = bool (*)(void*, int*, int, int, int);
  using ConvertFn = int (*)(const char*, const char*, int, int);
  // dlsym yields bare addresses, so the compiler cannot check these casts: the aliases above must
  // change together with the exports' signatures.
  auto file = reinterpret_cast<FileFn>(dlsym(plugin, "export_acad_file"));
  auto buf = reinterpret_cast<BufFn>(dlsym(plugin, "export_acad_buf"));
  auto convert = reinterpret_cast<ConvertFn>(dlsym(plugin, "convert_acad_file"));
  ASSERT_TRUE(file && buf && convert);

  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  Temp_Dir dir;
  const std::string path = dir.file("plug.dxf");
  EXPECT_TRUE(file(path.c_str(), 1, 0, 23, &op));
  EXPECT_EQ(model(read_back(path).get()).size(), 1u);
  int size = 0;
  // With no buffer the call returns false yet still puts a positive size in size.
  EXPECT_FALSE(buf(nullptr, &size, 1, 0, 23));
  EXPECT_GT(size, 0);
  // Success returns the version asked for, 23; a null source gives -1.
  EXPECT_EQ(convert(path.c_str(), dir.file("plug.dwg").c_str(), 0, 23), 23);
  EXPECT_EQ(convert(nullptr, path.c_str(), 1, 23), -1);
  // Comes last, since the three pointers point into the plug-in.
  dlclose(plugin);
}
#endif

}  // namespace
