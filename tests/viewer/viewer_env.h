#pragma once

// What the viewer tests share: a private configuration folder (profile and registry store),
// a private plug-in folder, and the message boxes recorded.

#include <string>

#include "platform/ui_service.h"
#include "tests/platform/scoped_env.h"
#include "tests/support/temp_dir.h"

class Viewer_Env {
 public:
  Viewer_Env()
      : config_("ZY_CONFIG_DIR", dir_.file("config").c_str()),
        system_("ZY_SYSTEM_DIR", (dir_.file("plugins") + "/").c_str()),
        plugin_log_("VUELIX_TEST_PLUGIN_LOG", dir_.file("plugin.log").c_str()) {
    std::filesystem::create_directories(dir_.file("config"));
    std::filesystem::create_directories(dir_.file("plugins"));
  }

  const Temp_Dir& dir() const { return dir_; }
  zy::UiRecorder& boxes() { return boxes_; }
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const auto& e : boxes_.entries()) out.push_back(e.text);
    return out;
  }

  // Puts a copy of a test plug-in ("full", "v2" or "bare") into the plug-in folder as `name`.
  void install_plugin(const std::string& kind, const std::string& name) const {
    std::filesystem::copy_file(std::string(VUELIX_TEST_PLUGINS) + "/vuelix_test_plugin_" + kind +
                                   ".so",
                               dir_.file("plugins/" + name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The calls the test plug-ins logged, one per line, and forgets them.
  std::vector<std::string> plugin_calls() const {
    std::vector<std::string> out;
    std::ifstream in(dir_.file("plugin.log"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    std::filesystem::remove(dir_.file("plugin.log"));
    return out;
  }

 private:
  Temp_Dir dir_;
  ScopedEnv config_;
  ScopedEnv system_;
  ScopedEnv plugin_log_;
  zy::UiRecorder boxes_;
};
