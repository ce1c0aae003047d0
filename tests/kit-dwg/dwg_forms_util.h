#pragma once

// What the tests of kept kinds' field tables share: a host that gathers the writers' warnings,
// a drawing written as DXF or DWG of a version, at a fixed time, and a DWG read back.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "exchange/kit/db_xrecord.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_stream.h"
#include "exchange/kit/od_string.h"

// A group of a number or a text as "code=value" (doubles to the last digit).
inline std::string formsGroupText(const OdDbXrecordItem& g) {
  std::ostringstream text;
  text.precision(17);
  text << g.code << "=";
  if (const OdString* t = std::get_if<OdString>(&g.value)) text << odUtf8(*t);
  else if (const int64_t* n = std::get_if<int64_t>(&g.value)) text << *n;
  else if (const double* d = std::get_if<double>(&g.value)) text << *d;
  return text.str();
}

struct FormsHost : OdDbHostAppServices {
  std::string all;
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { all += odUtf8(text) + "\n"; }
};

inline std::vector<uint8_t> formsDxfOf(OdDbDatabase& db, int version) {
  auto mem = OdMemoryStream::createNew();
  OdDxfWriteOptions opt;
  opt.version = version;
  opt.now = 2460000.5;
  odWriteDxf(&db, mem.get(), opt);
  return mem->contents();
}

inline std::vector<uint8_t> formsDwgOf(OdDbDatabase& db, int version) {
  OdDwgWriteOptions opt;
  opt.version = version;
  opt.now = 2460000.5;
  return odDwgFileImage(&db, opt);
}

// A DWG read back, each of the reader's warnings a failure.
inline OdDbDatabasePtr formsDwgBack(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << w;
  return back;
}

// `db` written as DWG of `version` and read back, the writer's notes in `host`; a reader's
// warning fails the test.
inline OdDbDatabasePtr formsThroughDwg(OdDbDatabase& db, int version, FormsHost& host) {
  host.all.clear();
  return formsDwgBack(formsDwgOf(db, version));
}
