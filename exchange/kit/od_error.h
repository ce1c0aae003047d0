#pragma once

// Kit result codes and the kit's error type. Every failure inside the kit is raised as an
// OdError; the plug-in's call frame catches them so none leaves an export.

#include <stdexcept>
#include <string>

// The codes the plug-in and the kit use by name; the numbering is the kit's and fixed.
enum OdResult : int {
  eOk = 0,
  eNotImplementedYet = 1,
  eNotApplicable = 2,
  eInvalidInput = 3,
  eAmbiguousInput = 4,
  eAmbiguousOutput = 5,
  eOutOfMemory = 7,
  eBufferTooSmall = 8,
  eInvalidOpenState = 9,
  eUnsupportedMethod = 10,
  eDuplicateHandle = 11,
  eNullHandle = 12,
  eNullObjectPointer = 13,
  eNullObjectId = 14,
  eNullBlockName = 15,
  eUnexpectedEndOfFile = 29,
  eCantOpenFile = 30,
  eFileCloseError = 31,
  eFileWriteError = 32,
  eNoFileName = 33,
  eFilerError = 34,
  eFileAccessErr = 35,
  eFileSystemErr = 36,
  eFileInternalErr = 37,
  eFileTooManyOpen = 38,
  eFileNotFound = 39,
  eUnknownFileType = 40,
  eIsReading = 41,
  eIsWriting = 42,
  eNotOpenForRead = 43,
  eNotOpenForWrite = 44,
  eNotThatKindOfClass = 45,
  eInvalidDwgVersion = 48,
  eDecryptionError = 50,
  eDuplicateKey = 52,
  eKeyNotFound = 55,
  eDuplicateRecordName = 56,
  eInvalidSymbolTableName = 59,
  eWrongDatabase = 61,
  eWasErased = 64,
  eInvalidIndex = 71,
  eRegappNotRegistered = 78,
  eInvalidExtents = 27,
  eNotInitializedYet = 116,
  eNotImplemented = 126,
  eInvalidPassword = 130,
  eExtendedError = 143,
};

// Text of a kit result code. Every code 0..499 has a text; other codes return an empty
// string (callers format "Unknown message" themselves).
std::string odResultText(int code);

class OdError : public std::runtime_error {
 public:
  explicit OdError(int code);
  // A file error names the file it concerns (UTF-8).
  OdError(int code, const std::string& fileName);
  int code() const noexcept { return code_; }
  const std::string& fileName() const noexcept { return file_; }
  // The code's text, with the file name when there is one.
  std::string description() const { return what(); }

 private:
  int code_;
  std::string file_;
};

// Shorthand used throughout the kit.
[[noreturn]] void odThrow(int code);
[[noreturn]] void odThrow(int code, const std::string& fileName);
