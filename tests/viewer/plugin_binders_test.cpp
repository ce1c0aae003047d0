// Format plug-in binding: each binder against a plug-in that works, one that lacks the
// export, one that will not load, one of another version, and none at all.

#include <gtest/gtest.h>

#include "tests/viewer/viewer_env.h"
#include "viewer/ground/plugin_binders.h"

namespace {

using Binder = std::function<bool()>;

struct Plugin_Case {
  const char* file;  // the Linux file name the binder looks for
  const char* not_found;
  const char* load_error;
  const char* run_error;
  Binder call;
  const char* logged;  // what the working stand-in logs, with <p> for the path
};

std::vector<Plugin_Case> plugin_cases() {
  return {
      {"zywmf.so", "Not find zywmf.dll", "Load zywmf.dll error!", "zywmf.dll run error!!!",
       [] { return vuelix::call_export_rect_wmf("a.wmf", 1, 2, 3, 4, 5, 6, 0x0000FF); },
       "export_rect_wmf a.wmf 1 2 3 4 5 6 0000ff"},
      {"zydwg2006.so", "Not find zydwg2006.dll", "Load zydwg2006.dll error!",
       "zydwg2006.dll run error !!",
       [] { return vuelix::call_export_acad_file_2006(nullptr, "a.dwg", 0, 1, 23); },
       "export_acad_file a.dwg 1 0 23 null"},
      {"zyhpgl.so", "Not find zyhpgl.dll", "Load zyhpgl.dll error!", "zyhpgl.dll run error !!",
       [] { return vuelix::call_export_plt("a.plt", 2.5, -1); }, "export_plt a.plt null 2.5 -1"},
      {"zyhpgl.so", "Not find zyhpgl.dll", "Load zyhpgl.dll error!", "zyhpgl.dll run error !!",
       [] { return vuelix::call_import_plt("b.plt"); }, "import_plt b.plt null"},
      {"zydwf2006.so", "Not find zydwf2006.dll", "Load zydwf2006.dll error!",
       "zydwf2006.dll run error!", [] { return vuelix::call_import_dwf2006("a.dwf"); },
       "import_dwf2006 a.dwf"},
      {"zydwg2008.so", "Not find zydwg2008.dll", "Load zydwg2008.dll error!",
       "zydwg2008.dll run error !!", [] { return vuelix::call_import_dwf_file("c.dwf"); },
       "import_dwf_file c.dwf"},
      {"zymif.so", "Not find zymif.dll", "Load zymif.dll error!", "zymif.dll run error !!",
       [] { return vuelix::call_import_mif("a.mif"); }, "import_mif a.mif"},
      {"zydgn.so", "Not find zydgn.dll", "Load zydgn.dll error!", "zydgn.dll run error !!",
       [] { return vuelix::call_api_read_dgn_fun("a.dgn"); }, "api_read_dgn_fun a.dgn"},
      {"zydwg2008.so", "Not find zydwg2008.dll", "Load zydwg2008.dll error!",
       "zydwg2008.dll run error !!", [] { return vuelix::call_import_acad_file("a.dxf", nullptr); },
       nullptr},
  };
}

TEST(PluginBinding, EachFailureShowsItsPluginsTextAndNothingStaysLoaded) {
  for (const Plugin_Case& c : plugin_cases()) {
    SCOPED_TRACE(c.file);
    Viewer_Env env;
    const std::string target = env.dir().file("plugins/") + c.file;

    // Absent.
    EXPECT_FALSE(c.call());
    EXPECT_EQ(env.box_texts(), std::vector<std::string>{c.not_found});
    env.boxes().clear();

    // A file that is no library, and a library of another version.
    env.dir().write(std::string("plugins/") + c.file, "not a library");
    EXPECT_FALSE(c.call());
    env.install_plugin("v2", c.file);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(env.box_texts(), (std::vector<std::string>{c.load_error, c.load_error}));
    env.boxes().clear();

    // A library without the export.
    env.install_plugin("bare", c.file);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(env.box_texts(), std::vector<std::string>{c.run_error});
    env.boxes().clear();
    EXPECT_TRUE(env.plugin_calls().empty());

    // A working one: called once per call, with the arguments in the export's order.
    if (c.logged) {
      env.install_plugin("full", c.file);
      EXPECT_TRUE(c.call());
      EXPECT_TRUE(c.call());
      EXPECT_EQ(env.plugin_calls(), (std::vector<std::string>{c.logged, c.logged}));
      EXPECT_EQ(env.boxes().count(), 0u);
    }
  }
}

// The folder setting is joined to the file name whether or not it ends in a separator.
TEST(PluginBinding, TheFolderSettingNeedsNoTrailingSeparator) {
  Viewer_Env env;
  env.install_plugin("full", "zyhpgl.so");
  const std::string folder = env.dir().file("plugins");
  for (const std::string& setting : {folder, folder + "/", folder + "//"}) {
    SCOPED_TRACE(setting);
    ScopedEnv system("ZY_SYSTEM_DIR", setting.c_str());
    EXPECT_TRUE(vuelix::call_export_plt("a.plt", 2.0, -1));
    EXPECT_EQ(env.plugin_calls(), std::vector<std::string>{"export_plt a.plt null 2 -1"});
  }
  EXPECT_EQ(env.boxes().count(), 0u);
}

TEST(PluginBinding, RedlineImportNeedsNoPlugin) {
  Viewer_Env env;
  EXPECT_TRUE(vuelix::call_import_rml("a.rml"));
  EXPECT_EQ(env.boxes().count(), 0u);
}

// The system's own exchange plug-in, bound by its Linux file name from the library folder:
// its import runs and reports a bad argument itself, and the failure comes back.
TEST(PluginBinding, TheExchangePluginIsBoundByItsLinuxName) {
  Viewer_Env env;
  ScopedEnv system("ZY_SYSTEM_DIR", nullptr);
  EXPECT_FALSE(vuelix::call_import_acad_file("", nullptr));
  const auto texts = env.box_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].find("Not find"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0].find("error"), std::string::npos) << texts[0];
}

}  // namespace
