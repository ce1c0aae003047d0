#pragma once

// What the kit asks of its host: files and file facts, message texts, the code page (system
// services); databases, passwords, fonts, devices, progress and warnings (host application
// services). Also the crypto and graphics-module interfaces the host can plug in.
//
// Ownership: the kit borrows the services objects for as long as it is initialised with them;
// streams, databases and devices they return are reference counted.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/kit/od_hatch.h"
#include "exchange/kit/od_rx.h"
#include "exchange/kit/od_stream.h"
#include "exchange/kit/od_string.h"

class OdDbDatabase;
class OdDbDimension;
using OdDbDatabasePtr = OdSmartPtr<OdDbDatabase>;

class OdDbSystemServices {
 public:
  virtual ~OdDbSystemServices() = default;
  // A stream opened on `name`; errors are raised (33 no name, 30 cannot open).
  virtual OdStreamBufPtr createFile(const OdString& name, uint32_t access, int shareMode,
                                    int creationDisposition) = 0;
  virtual bool accessFile(const OdString& name, uint32_t access) = 0;
  // Seconds since the epoch; -1 when the file's status cannot be read.
  virtual int64_t getFileCTime(const OdString& name) = 0;
  virtual int64_t getFileMTime(const OdString& name) = 0;
  // -1 when the file cannot be found.
  virtual int64_t getFileSize(const OdString& name) = 0;
  // The text of a kit result code, with `args` appended when given.
  virtual OdString formatMessage(int code, const std::vector<OdString>& args = {});
  virtual OdCodePageId systemCodePage() const = 0;
  // Environment access; hosts that keep the kit's environment to themselves answer
  // eNotImplemented.
  virtual int getEnvVar(const OdString& name, OdString& value);
  virtual int setEnvVar(const OdString& name, const OdString& value);
};

// A TrueType face as the kit asks for it.
struct OdTtfDescriptor {
  OdString typeface;
  OdString fileName;
  bool bold = false;
  bool italic = false;
  int charset = 0;
  int pitchAndFamily = 0;
};

class OdDbHostAppProgressMeter {
 public:
  virtual ~OdDbHostAppProgressMeter() = default;
  virtual void start(const OdString& displayString = {}) = 0;
  virtual void stop() = 0;
  virtual void meterProgress() = 0;
  virtual void setLimit(int max) = 0;
};

// A graphics device that renders into a bitmap; created by a graphics-system module.
class OdGsDevice : public OdRxObject {};
using OdGsDevicePtr = OdSmartPtr<OdGsDevice>;

class OdGsModule : public OdRxModule {
  ODRX_DECLARE_MEMBERS(OdGsModule);
  virtual OdGsDevicePtr createBitmapDevice() { return {}; }
};

// Host settings the kit reads by name.
struct OdDbHostAppSettings {
  // Segments per quarter turn when curves are approximated for R12 output.
  int r12SaveAccuracy = 8;
};

class OdDbHostAppServices {
 public:
  virtual ~OdDbHostAppServices();

  // A new database with the default objects for `measurement` (0 English, 1 metric).
  virtual OdDbDatabasePtr createDatabase(bool createDefaultObjects = true, int measurement = 0);
  // Reads a database from a file through the current system services.
  virtual OdDbDatabasePtr readFile(const OdString& name, bool allowCodePageConversion = true,
                                   bool partialLoad = false, int shareMode = Oda::kShareDenyNo,
                                   const OdString& password = {});
  virtual OdDbHostAppProgressMeter* newProgressMeter() { return nullptr; }
  virtual void warning(int code) {}
  virtual void warning(const OdString& text) {}
  // Asks for a drawing's password; false when none is given.
  virtual bool getPassword(const OdString& drawingName, bool isXref, OdString& password) {
    return false;
  }
  virtual bool findTrueTypeFile(const OdTtfDescriptor& font, OdString& fileName) {
    return false;
  }
  virtual OdGsDevicePtr gsBitmapDevice() { return {}; }
  virtual OdHatchPatternManager* patternManager();
  // A support file by name, looked up in the search path; empty when not found.
  virtual OdString findFile(const OdString& name);

  OdDbHostAppSettings& settings() { return settings_; }
  int getR12SaveAccuracy() const { return settings_.r12SaveAccuracy; }
  void setR12SaveAccuracy(int n) { settings_.r12SaveAccuracy = n; }
  // Folders searched for fonts and support files, in order. Given explicitly by the host
  // rather than read from the process environment.
  void setSearchPath(std::vector<std::string> dirs) { searchPath_ = std::move(dirs); }
  const std::vector<std::string>& searchPath() const { return searchPath_; }
  // Set by a host that draws some dimensions from their own data: whether `d` is one. A
  // reader may then leave out the entities of an anonymous dimension block ("*D") that only
  // such dimensions name. Unset, every block is built.
  std::function<bool(const OdDbDimension& d)> dimensionDrawsItself;

 private:
  OdDbHostAppSettings settings_;
  std::vector<std::string> searchPath_;
  OdSmartPtr<OdHatchPatternManager> patterns_;
};

// Security parameters of a password-protected drawing.
struct OdSecurityParams {
  uint32_t nFlags = 0;
  OdString password;
  uint32_t nProvType = 1;  // PROV_RSA_FULL
  OdString provName;
  uint32_t nAlgId = 0x6801;  // RC4
  uint32_t nKeyLength = 40;
};

// The crypto interface the kit calls for protected drawings. The host registers a class
// deriving from it and puts the class into the service dictionary under "OdCrypt".
class OdCrypt : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdCrypt);
  virtual bool initialize(const OdSecurityParams& params) = 0;
  virtual bool decryptData(uint8_t* buffer, uint32_t length) = 0;
  virtual bool encryptData(uint8_t* buffer, uint32_t length) = 0;
};
using OdCryptPtr = OdSmartPtr<OdCrypt>;
