#pragma once

// The host side of the DWG kit: files and file facts, message texts, the code page, fonts,
// passwords, the bitmap device, progress and warnings, answered in one object that each
// export constructs for its call.
//
// Ownership: the object is owned by the export that creates it and outlives the kit session
// it serves; it borrows its password provider.

#include <cstdint>

#include "exchange/kit/od_services.h"
#include "platform/win_types.h"

// Asks the user for a drawing's password.
class PasswordProvider {
 public:
  virtual ~PasswordProvider() = default;
  // True with the typed text; false when the user cancels or nobody can be asked.
  virtual bool askPassword(const OdString& drawingName, bool isXref, OdString& password) = 0;
};

// The default provider: the plug-in's password dialog when a widgets application runs on a
// real display; otherwise it answers "cancelled".
PasswordProvider& defaultPasswordProvider();

class DrawingHostServices : public OdDbSystemServices,
                            public OdDbHostAppServices,
                            public OdDbHostAppProgressMeter {
 public:
  // Passwords longer than this are refused rather than cut.
  static constexpr size_t kMaxPassword = 260;

  // `ansiCodePage` is the Windows code page of the system (936 here).
  explicit DrawingHostServices(UINT ansiCodePage = 936);
  ~DrawingHostServices() override;

  // The kit code page of a Windows code page; 0 for one the table lacks.
  static OdCodePageId codePageFromAcp(UINT acp);

  // ---- System services ----
  // Read access alone gives a MappedFileReader, anything else a BufferedFileWriter.
  OdStreamBufPtr createFile(const OdString& name, uint32_t access, int shareMode,
                            int creationDisposition) override;
  bool accessFile(const OdString& name, uint32_t access) override;
  int64_t getFileCTime(const OdString& name) override;
  int64_t getFileMTime(const OdString& name) override;
  int64_t getFileSize(const OdString& name) override;
  // Codes 0..499: the kit's text (with the arguments); others "Unknown message (code: N)".
  OdString formatMessage(int code, const std::vector<OdString>& args = {}) override;
  OdCodePageId systemCodePage() const override { return codePage_; }

  // ---- Host application services ----
  // Warnings are left to the kit's default, which drops them.
  OdDbHostAppProgressMeter* newProgressMeter() override { return this; }
  // Upper-cases the typed text (ASCII letters, as the formats compare passwords) and hands
  // it over as typed, in UTF-16; false when cancelled or longer than kMaxPassword.
  bool getPassword(const OdString& drawingName, bool isXref, OdString& password) override;
  // Looks the face up through the font engine (Windows face names map to their installed
  // stand-ins); true only when the font found really is the face asked for, not a fallback,
  // with bold and italic preferred as asked.
  bool findTrueTypeFile(const OdTtfDescriptor& font, OdString& fileName) override;
  // The bitmap device of the "WinBitmap.gs" module, or none.
  OdGsDevicePtr gsBitmapDevice() override;

  void setPasswordProvider(PasswordProvider* p) { passwords_ = p; }

  // ---- Progress meter (nothing is shown) ----
  void start(const OdString& = {}) override {}
  void stop() override {}
  void meterProgress() override {}
  void setLimit(int) override {}

 private:
  OdCodePageId codePage_;
  PasswordProvider* passwords_;
};
