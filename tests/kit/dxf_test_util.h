#pragma once

// Helpers for the DXF reader tests: fixtures made by tools/dxf_fixtures with python3-ezdxf,
// and entity lookup by exact class.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "exchange/kit/db_database.h"

namespace dxftest {

// The folder with the generated fixtures; empty when python3-ezdxf is not available. Each test
// process writes its own copy: ctest runs the cases as parallel processes, and one process
// regenerating a shared folder would truncate the files another is reading.
inline const std::string& fixtureDir() {
  static const std::string dir = [] {
    const std::string out = std::string(ZY_TEST_BINARY_DIR) + "/dxf_fixtures/" +
                            std::to_string(static_cast<long>(::getpid()));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::string(ZY_TEST_BINARY_DIR) + "/dxf_fixtures/" +
                                      std::to_string(static_cast<long>(::getpid())),
                                  ec);
    });
    const std::string script =
        std::string(ZY_TEST_SOURCE_DIR) + "/tools/dxf_fixtures/make_fixtures.py";
    for (const char* py : {"/usr/bin/python3", "python3"}) {
      std::string cmd = std::string(py) + " '" + script + "' '" + out + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) return out;
    }
    return std::string();
  }();
  return dir;
}

// Entities of exactly class T (not derived ones) in a block record, in order.
template <class T>
std::vector<OdSmartPtr<T>> entitiesOf(const OdDbObjectId& btrId) {
  std::vector<OdSmartPtr<T>> out;
  auto btr = odOpen<OdDbBlockTableRecord>(btrId);
  if (!btr) return out;
  for (OdDbObjectIterator it = btr->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr e = it.entity();
    if (e && e->isA() == T::desc()) out.push_back(odCast<T>(e));
  }
  return out;
}

template <class T>
OdSmartPtr<T> first(const OdDbDatabasePtr& db) {
  auto all = entitiesOf<T>(db->getModelSpaceId());
  return all.empty() ? OdSmartPtr<T>() : all.front();
}

}  // namespace dxftest
