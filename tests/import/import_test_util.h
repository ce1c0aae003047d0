#pragma once

// Helpers of the import tests: the fixtures tests/import/make_import_fixtures.py writes with
// python3-ezdxf, an operation with an empty drawing made active for the test, and lookups of
// the imported objects by kind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "exchange/convert/import_driver.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_object.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_operation.h"
#include "platform/ui_service.h"

namespace importtest {

// The folder with this process's fixtures; empty when python3-ezdxf is missing.
inline const std::string& fixtureDir() {
  static const std::string dir = [] {
    const std::string out = std::string(ZY_TEST_BINARY_DIR) + "/import_fixtures/" +
                            std::to_string(static_cast<long>(::getpid()));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::string(ZY_TEST_BINARY_DIR) + "/import_fixtures/" +
                                      std::to_string(static_cast<long>(::getpid())),
                                  ec);
    });
    const std::string script =
        std::string(ZY_TEST_SOURCE_DIR) + "/tests/import/make_import_fixtures.py";
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + out + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? out : std::string();
  }();
  return dir;
}

inline std::string fixture(const std::string& name) { return fixtureDir() + "/" + name; }

// Whether python3-ezdxf can be imported at all.
inline bool haveEzdxf() {
  static const bool have = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
  return have;
}

// Skips without ezdxf; a fixture script that fails with ezdxf present is a test failure.
#define NEED_FIXTURES()                                                        \
  do {                                                                         \
    if (importtest::fixtureDir().empty()) {                                    \
      if (importtest::haveEzdxf()) FAIL() << "make_import_fixtures.py failed"; \
      GTEST_SKIP() << "no python3-ezdxf";                                      \
    }                                                                          \
  } while (0)

// Objects of exactly that kernel id in a list, in order.
template <class T>
std::vector<T*> all(GX_Object_List& list, gx_id::GX_ID id) {
  std::vector<T*> out;
  for (GX_Object* o = list.get_head(); o; o = o->next())
    if (o->object_id() == id) out.push_back(static_cast<T*>(o));
  return out;
}

class Import_Test : public ::testing::Test {
 protected:
  Import_Test() {
    gx_kernel_start();
    op.create_drawing("import");
    gx_set_active_operation(&op);
  }
  ~Import_Test() override { gx_set_active_operation(nullptr); }

  GX_Drawing& drawing() { return *op.drawing(); }
  GX_Object_List& model() { return drawing().object_list(); }

  bool open(const std::string& path, const zydwg::Import_Request& req = {}) {
    error.clear();
    return zydwg::run_import(
        [&path](DrawingHostServices& s) { return zydwg::read_drawing_file(s, path); }, req, &error);
  }
  bool open_bytes(const void* data, int64_t size) {
    error.clear();
    zydwg::Import_Request req;
    req.variant = zydwg::Import_Variant::Buffer;
    return zydwg::run_import(
        [data, size](DrawingHostServices& s) { return zydwg::read_drawing_buffer(s, data, size); },
        req, &error);
  }
  GX_Layer* layer(const char* name) { return drawing().find_layer(name); }

  zy::UiRecorder ui;
  GX_Operation op;
  std::string error;
};

}  // namespace importtest
