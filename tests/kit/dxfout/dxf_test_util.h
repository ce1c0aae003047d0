#pragma once

// Shared pieces of the DXF writer tests: a database with default objects, writing to bytes,
// temporary folders, and running the ezdxf audit script on a written file.

#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "tests/support/temp_dir.h"

namespace dxftest {

struct Host : OdDbHostAppServices {
  std::vector<OdString> warnings;
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { warnings.push_back(text); }
};

inline std::string toString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

inline std::vector<uint8_t> writeToBytes(OdDbDatabase* db, OdDxfWriteOptions opt = {}) {
  auto mem = OdMemoryStream::createNew();
  odWriteDxf(db, mem.get(), opt);
  return mem->contents();
}

using TempDir = Temp_Dir;

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::filesystem::path& p);

// The python interpreter that has ezdxf, or empty when none has.
std::string ezdxfPython();

// Runs the audit script on `file` and returns its summary; `ok` is false when the script
// reported read or audit errors (listed in the summary's "errors").
QJsonObject audit(const std::filesystem::path& file, const std::vector<std::string>& headerVars,
                  bool& ok);

}  // namespace dxftest

// Skips the current test when ezdxf is not available.
#define DXF_REQUIRE_EZDXF()                                                  \
  do {                                                                       \
    if (dxftest::ezdxfPython().empty()) GTEST_SKIP() << "python3-ezdxf missing"; \
  } while (0)
