// The database opens and saves files through the formats registered with it: the kit's own
// (DWG, DXF, DWF) once odRegisterKitFormats has run, and any other a program adds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_file_formats.h"
#include "exchange/kit/dwf/dwf_export.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/formats/kit_formats.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/od_error_of.h"

namespace {

OdDbDatabasePtr oneLine() {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  auto line = odNew<OdDbLine>();
  line->setDatabaseDefaults(db.get());
  line->setStartPoint({1, 2, 0});
  line->setEndPoint({30, 40, 0});
  odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(line);
  return db;
}

OdMemoryStreamPtr streamOf(const void* data, size_t size) {
  OdMemoryStreamPtr s = OdMemoryStream::createNew();
  if (size) s->putBytes(data, uint32_t(size));
  s->rewind();
  return s;
}

int modelCount(OdDbDatabase* db) {
  int n = 0;
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  for (auto it = ms->newIterator(); !it.done(); it.step()) ++n;
  return n;
}

// The first `n` formats' names.
std::vector<std::string> names(const auto& entries, size_t n) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    if (out.size() < n) out.push_back(e.format);
  return out;
}

}  // namespace

TEST(KitFileFormats, SaveAndOpenThroughTheKitsFormats) {
  odRegisterKitFormats();
  const size_t readers = odDbFileReaders().size();
  odRegisterKitFormats();  // again: nothing is registered twice
  EXPECT_EQ(odDbFileReaders().size(), readers);
  EXPECT_EQ(names(odDbFileReaders(), 3), (std::vector<std::string>{"DWG", "DXF", "DWF"}));
  EXPECT_EQ(names(odDbFileWriters(), 2), (std::vector<std::string>{"DWG", "DXF"}));

  OdDbHostAppServices host;
  OdDbDatabasePtr db = oneLine();
  struct Case {
    int saveType;
    std::string head;  // how the file starts
  } cases[] = {
      {OdDb::kDwg, "AC1015"}, {OdDb::kDxf, "  0\r\nSECTION"}, {OdDb::kDxb, "AutoCAD Binary DXF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saveType);
    OdMemoryStreamPtr out = OdMemoryStream::createNew();
    db->writeFile(out.get(), c.saveType, OdDb::vAC23);
    const std::vector<uint8_t> bytes = out->contents();
    ASSERT_GE(bytes.size(), c.head.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(c.head.size())), c.head);
    out->rewind();
    OdDbDatabasePtr back = odReadDatabase(&host, out.get(), true, false, {});
    EXPECT_EQ(modelCount(back.get()), 1);
    EXPECT_EQ(back->originalFileVersion(), OdDb::vAC23);
  }

  // A DWF plot opens as a drawing of what it shows.
  OdDwfExportParams plot;
  plot.database = db.get();
  const std::string dwf = odDwfBytes(plot);
  OdDbDatabasePtr fromDwf =
      odReadDatabase(&host, streamOf(dwf.data(), dwf.size()).get(), true, false, {});
  EXPECT_EQ(modelCount(fromDwf.get()), 1);

  // What no format takes is refused, and nothing is written for a save type nobody writes.
  const char pdf[] = "%PDF-1.4\n0\n";
  EXPECT_EQ(
      odErrorOf([&] { odReadDatabase(&host, streamOf(pdf, sizeof pdf).get(), true, false, {}); }),
      eUnknownFileType);
  OdMemoryStreamPtr none = OdMemoryStream::createNew();
  EXPECT_EQ(odErrorOf([&] { db->writeFile(none.get(), 9, OdDb::vAC23); }), eInvalidDwgVersion);
  EXPECT_EQ(none->length(), 0u);
  // A version the writer lacks raises its own error, before anything is written.
  EXPECT_EQ(odErrorOf([&] { db->writeFile(none.get(), OdDb::kDwg, OdDb::vAC27); }),
            eInvalidDwgVersion);
  EXPECT_EQ(none->length(), 0u);
}

// A format of the program's own: found by its content after the kit's, replaced by name.
namespace {

int zyReads = 0;

bool looksLikeZy(const uint8_t* data, size_t size) {
  return size >= 4 && std::memcmp(data, "ZYF1", 4) == 0;
}

OdDbDatabasePtr readZy(OdDbHostAppServices* host, const uint8_t*, size_t) {
  ++zyReads;
  return odNew<OdDbDatabase>(host, true, 0);
}

OdDbDatabasePtr refuseZy(OdDbHostAppServices*, const uint8_t*, size_t) {
  odThrow(eInvalidDrawingFile);
}

void writeZy(OdDbDatabase*, OdStreamBuf* stream, const OdDbWriteRequest& request) {
  if (request.version != 1) odThrow(eInvalidDwgVersion);
  stream->putBytes("ZYF1", 4);
}

}  // namespace

TEST(KitFileFormats, ProgramsAddTheirOwnFormats) {
  odRegisterKitFormats();
  constexpr int kZySave = 7;
  odDbRegisterReader({"ZY", ".zy", looksLikeZy, readZy});
  odDbRegisterWriter({"ZY", 1u << kZySave, writeZy});

  OdDbHostAppServices host;
  OdDbDatabasePtr db = oneLine();
  OdMemoryStreamPtr out = OdMemoryStream::createNew();
  db->writeFile(out.get(), kZySave, 1);
  EXPECT_EQ(out->contents(), (std::vector<uint8_t>{'Z', 'Y', 'F', '1'}));
  EXPECT_EQ(odErrorOf([&] { db->writeFile(out.get(), kZySave, 2); }), eInvalidDwgVersion);

  out->rewind();
  zyReads = 0;
  odReadDatabase(&host, out.get(), true, false, {});
  EXPECT_EQ(zyReads, 1);
  // The kit's formats still read their own files.
  OdMemoryStreamPtr dxf = OdMemoryStream::createNew();
  db->writeFile(dxf.get(), OdDb::kDxf, OdDb::vAC23);
  dxf->rewind();
  EXPECT_EQ(modelCount(odReadDatabase(&host, dxf.get(), true, false, {}).get()), 1);
  EXPECT_EQ(zyReads, 1);

  // Registering a format again replaces it; the reader's errors reach the caller.
  const size_t readers = odDbFileReaders().size();
  odDbRegisterReader({"ZY", ".zy", looksLikeZy, refuseZy});
  EXPECT_EQ(odDbFileReaders().size(), readers);
  out->rewind();
  EXPECT_EQ(odErrorOf([&] { odReadDatabase(&host, out.get(), true, false, {}); }),
            eInvalidDrawingFile);
}
