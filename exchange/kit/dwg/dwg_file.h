#pragma once

// The file structure of DWG drawings R13 to 2018 (AC1012 to AC1032): the file header with its
// section locators (or, from 2004, the paged container of named sections; 2007 has its own),
// the header-variable and class sections, the object map, and the stored preview. Checksums and
// sentinels are checked; a mismatch becomes a warning and reading goes on where the structure still
// holds together.
//
// Ownership: a DwgFile borrows the file's bytes, which must outlive it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/dwg/dwg_r2004.h"
#include "exchange/kit/od_version.h"

// A class of the file's class section: objects of type number `number` (500 on) are of it.
struct DwgClassDef {
  int number = 0;
  int proxyFlags = 0;
  std::string appName, cppName, dxfName;
  bool wasZombie = false;
  bool isEntity = false;
};

// One object of the object map: its handle and where its record starts in the file.
struct DwgObjectLocation {
  uint64_t handle = 0;
  uint64_t offset = 0;
};

// The stored picture: three blocks, each empty when the file has none of that kind.
struct OdDwgPreview {
  std::vector<uint8_t> header;
  std::vector<uint8_t> bitmap;
  std::vector<uint8_t> metafile;
  std::vector<uint8_t> png;
  bool empty() const { return header.empty() && bitmap.empty() && metafile.empty() && png.empty(); }
};

// A section or record as its streams. Before 2007 the three are one: `split` is false and
// only `data` is used. From 2007 texts sit in their own stream at the end of the data, and
// handles follow the data.
struct DwgStreams {
  DwgBitReader data, strings, handles;
  bool split = false;
};

// An object record's type number, read where the record's data starts: a BS, or from 2010
// two bits saying how it is stored.
int odDwgObjectType(DwgBitReader& d, bool r2010);

class DwgFile {
 public:
  // Reads the file header. A file that is not an R13-2018 DWG, or whose header cannot be
  // read, raises eInvalidDwgVersion or eDwgObjectImproperlyRead.
  DwgFile(const uint8_t* data, size_t size);

  // The kit version (OdDb::vAC19 to vAC33) and the file's code page (kit numbering).
  int version() const { return version_; }
  int codePage() const { return codePage_; }
  bool isR2000() const;
  bool isR2004() const { return container_ != nullptr; }
  bool isR2007() const { return version_ >= OdDb::vAC27; }
  bool isR2010() const { return version_ >= OdDb::vAC29; }
  // The bytes object offsets count from: the whole file, or from 2004 the objects section.
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // The header variables as readers over their data; raises when the section is missing or
  // out of the file.
  DwgStreams headerVariables();
  // False when a paged file's pages, found without their maps, do not hold them.
  bool hasHeaderVariables() const { return !container_ || container_->section("AcDb:Header"); }
  // The classes and the object map (sorted by handle, duplicates dropped); read once. An
  // entry whose record carries another handle is dropped: one record listed under many
  // handles would otherwise be read as many objects.
  const std::vector<DwgClassDef>& classes();
  const std::vector<DwgObjectLocation>& objectMap();
  const DwgClassDef* classOf(int type);

  // The drawing's measurement from its own small section: 0 English, 1 metric (0 when the
  // section is missing).
  int measurement() const;

  // The summary section's bytes (2004 on); null when the file has none.
  const std::vector<uint8_t>* summary() const {
    return container_ ? container_->section("AcDb:SummaryInfo") : nullptr;
  }

  // The preview, read without anything else; false when the file has none.
  bool readPreview(OdDwgPreview& out) const;

  // Takes `bytes` of record checksum work; false once the work would pass a few times the
  // object data's size. Records that overlap (a crafted file's) would otherwise each be
  // summed over what they claim, the square of the file's size in all.
  bool checksumWithinBudget(size_t bytes);

  const std::vector<std::string>& warnings() const { return warnings_; }
  void warn(std::string text) { warnings_.push_back(std::move(text)); }

 private:
  struct Locator {
    int number = -1;
    uint32_t offset = 0, size = 0;
  };
  const Locator* section(int number) const;
  // From 2010 (in files of a later maintenance release) a high part follows a section's size.
  bool hasHighSize() const;
  // The bytes of a section framed by sentinels: checks them and the checksum and returns a
  // reader over the data that follows the size field.
  DwgBitReader framedSection(int number, const uint8_t* startSentinel, const uint8_t* endSentinel,
                             const char* what);
  DwgBitReader framedAt(const uint8_t* base, size_t size, size_t off, const uint8_t* startSentinel,
                        const uint8_t* endSentinel, const char* what);
  // A named section of the 2004 container; raises when it is missing.
  const std::vector<uint8_t>& named(const char* name, const char* what) const;
  void readClasses();
  // From 2007 a framed section starts its data with sizes: a high size part (2010 on, in
  // most files) and the bit size of the data and strings; splits `r` into its streams.
  DwgStreams splitSection(DwgBitReader r, const char* what);
  // Reads the map; when it is missing or cut short, adds the objects walkObjects finds.
  void readObjectMap();
  // Finds the objects by walking their records in order through the object data, each record
  // checked (its size, type, handle and checksum); the first that does not hold together ends
  // the walk. Warns with the counts.
  void walkObjects(bool mapLocated);
  // The record at `offset` when it holds together within `end`: its handle and where the next
  // record would start.
  bool recordAt(size_t offset, size_t end, size_t& next, uint64_t& handle);
  // The handle stored at the start of the record at `offset`; false when it cannot be read.
  bool recordHandle(uint64_t offset, uint64_t& handle) const;

  const uint8_t* data_;
  size_t size_;
  const uint8_t* fileData_;
  size_t fileSize_;
  std::unique_ptr<DwgContainer2004> container_;
  int version_ = 0;
  int codePage_ = 0;
  int maintenance_ = 0;
  uint32_t previewOffset_ = 0;
  std::vector<Locator> sections_;
  std::vector<DwgClassDef> classes_;
  std::unordered_map<int, size_t> classIndex_;  // class number -> first class of it
  std::vector<DwgObjectLocation> map_;
  bool classesRead_ = false, mapRead_ = false;
  uint64_t checksumWork_ = 0;
  bool checksumSpent_ = false;
  std::vector<std::string> warnings_;
};

// True when the bytes start with a DWG version tag ("AC10" and two more characters).
bool odDwgLooksLike(const uint8_t* data, size_t size);
