/*
 * Defines the result codes from one macro list and the exception that carries them. The list is
 * expanded once here into the enum and again in the source file into the table behind odResultText
 * and odResultName, so numbers, names and texts cannot drift apart. A failing call goes through
 * odThrow, which builds an OdError; its constructor composes the message at once and keeps the
 * number and file name beside it. A handler can therefore branch on code() and show description()
 * without looking anything up.
 */
#pragma once

// Kit result codes and the kit's error type. Every failure inside the kit is raised as an
// OdError; the plug-in's call frame catches them so none leaves an export.

#include <stdexcept>
#include <string>

// The kit's result codes: name, number (the kit's own, fixed) and text, one line each.
#define OD_RESULT_CODES(X) \
  X(eOk, 0, "No error") \
  X(eNotImplementedYet, 1, "Not implemented yet") \
  X(eNotApplicable, 2, "Not applicable") \
  X(eInvalidInput, 3, "Invalid input") \
  X(eAmbiguousInput, 4, "Ambiguous input") \
  X(eAmbiguousOutput, 5, "Ambiguous output") \
  X(eNoMemory, 6, "Out of memory") \
  X(eOutOfMemory, 7, "Out of memory") \
  X(eBufferTooSmall, 8, "Buffer is too small") \
  X(eInvalidOpenState, 9, "Invalid open state") \
  X(eUnsupportedMethod, 10, "Unsupported method") \
  X(eDuplicateHandle, 11, "Duplicate handle") \
  X(eNullHandle, 12, "Null handle") \
  X(eNullObjectPointer, 13, "Null object pointer") \
  X(eNullObjectId, 14, "Null object id") \
  X(eNullBlockName, 15, "Null block name") \
  X(eContainerNotEmpty, 16, "Container not empty") \
  X(eNullEntityPointer, 17, "Null entity pointer") \
  X(eIllegalEntityType, 18, "Illegal entity type") \
  X(eEntryKeyNotFound, 19, "Key not found") \
  X(eDuplicateEntryKey, 20, "Duplicate key") \
  X(eInvalidEntryIndex, 21, "Invalid index") \
  X(eDuplicateIndex, 22, "Duplicate index") \
  X(eAlreadyInDb, 23, "Already in database") \
  X(eOutOfDisk, 24, "Out of disk space") \
  X(eDeletedEntry, 25, "Deleted entry") \
  X(eNegativeValueNotAllowed, 26, "Negative value not allowed") \
  X(eInvalidExtents, 27, "Invalid extents") \
  X(eInvalidAdjustment, 28, "Invalid adjustment") \
  X(eUnexpectedEndOfFile, 29, "Unexpected end of file") \
  X(eCantOpenFile, 30, "Can't open file") \
  X(eFileCloseError, 31, "File close error") \
  X(eFileWriteError, 32, "File write error") \
  X(eNoFileName, 33, "No filename") \
  X(eFilerError, 34, "File internal error") \
  X(eFileAccessErr, 35, "File access error") \
  X(eFileSystemErr, 36, "File system error") \
  X(eFileInternalErr, 37, "File internal error") \
  X(eFileTooManyOpen, 38, "Too many open files") \
  X(eFileNotFound, 39, "File not found") \
  X(eUnknownFileType, 40, "Unknown file type") \
  X(eIsReading, 41, "Is reading") \
  X(eIsWriting, 42, "Is writing") \
  X(eNotOpenForRead, 43, "Not opened for read") \
  X(eNotOpenForWrite, 44, "Not opened for write") \
  X(eNotThatKindOfClass, 45, "Not that kind of class") \
  X(eInvalidDrawingVersion, 46, "Invalid drawing version") \
  X(eInvalidDrawingFile, 47, "Invalid drawing file") \
  X(eInvalidDwgVersion, 48, "Invalid drawing version") \
  X(eObjectNotFound, 49, "Object was not found") \
  X(eDecryptionError, 50, "Decryption error") \
  X(eEncryptionError, 51, "Encryption error") \
  X(eDuplicateKey, 52, "Duplicate key") \
  X(eInvalidKey, 53, "Invalid key") \
  X(eRecordAlreadyExists, 54, "Record already exists") \
  X(eKeyNotFound, 55, "Key not found") \
  X(eDuplicateRecordName, 56, "Duplicate record name") \
  X(eInvalidOwnerObject, 57, "Invalid owner object") \
  X(eNotInDatabase, 58, "Not in database") \
  X(eInvalidSymbolTableName, 59, "Invalid symbol table name") \
  X(eSelfReference, 60, "Self reference") \
  X(eWrongDatabase, 61, "Wrong database") \
  X(eObjectToBeDeleted, 62, "Object to be deleted") \
  X(eObjectIsBeingErased, 63, "Object is being erased") \
  X(eWasErased, 64, "Object was erased") \
  X(eWasNotified, 65, "Object was notified") \
  X(eWasOpenForUndo, 66, "Object was opened for undo") \
  X(eWasOpenForWrite, 67, "Object was opened for write") \
  X(eWasOpenForRead, 68, "Object was opened for read") \
  X(eWasNotOpen, 69, "Object was not opened") \
  X(eObjectIsOpen, 70, "Object is open") \
  X(eInvalidIndex, 71, "Invalid index") \
  X(eInvalidHandle, 72, "Invalid handle") \
  X(eHandleInUse, 73, "Handle in use") \
  X(eHandleExceedsMax, 74, "Handle exceeds maximum") \
  X(eInvalidGroupCode, 75, "Invalid group code") \
  X(eInvalidXData, 76, "Invalid xdata") \
  X(eXDataSizeExceeded, 77, "Xdata size exceeded") \
  X(eRegappNotRegistered, 78, "Regapp not registered") \
  X(eInvalidLayer, 79, "Invalid layer") \
  X(eInvalidLinetype, 80, "Invalid linetype") \
  X(eInvalidTextStyle, 81, "Invalid text style") \
  X(eInvalidDimStyle, 82, "Invalid dimension style") \
  X(eInvalidBlock, 83, "Invalid block") \
  X(eInvalidView, 84, "Invalid view") \
  X(eInvalidViewport, 85, "Invalid viewport") \
  X(eInvalidLayout, 86, "Invalid layout") \
  X(eInvalidPlotStyleName, 87, "Invalid plot style name") \
  X(eInvalidColor, 88, "Invalid colour") \
  X(eInvalidLineweight, 89, "Invalid lineweight") \
  X(eInvalidHatchPattern, 90, "Invalid hatch pattern") \
  X(eInvalidRasterImage, 91, "Invalid raster image") \
  X(eInvalidProperty, 92, "Invalid property") \
  X(eDegenerateGeometry, 93, "Degenerate geometry") \
  X(eInvalidDictionary, 94, "Invalid dictionary") \
  X(eEntryNotFound, 95, "Entry not found") \
  X(eInvalidExtendedEntity, 96, "Invalid extended entity") \
  X(eNotAnEntity, 97, "Not an entity") \
  X(eNotACurve, 98, "Not a curve") \
  X(eNotADimension, 99, "Not a dimension") \
  X(eInvalidFileFormat, 100, "Invalid file format") \
  X(eDwgDamaged, 101, "Drawing file is damaged") \
  X(eSectionMissing, 102, "Section is missing") \
  X(eSectionDamaged, 103, "Section is damaged") \
  X(eCrcMismatch, 104, "CRC mismatch") \
  X(eBadDxfGroup, 105, "Bad DXF group") \
  X(eBadDxfSequence, 106, "Bad DXF sequence") \
  X(eDxfEndOfFileMissing, 107, "DXF end of file missing") \
  X(eBinaryDxfDamaged, 108, "Binary DXF is damaged") \
  X(eCompressionError, 109, "Compression error") \
  X(eDecompressionError, 110, "Decompression error") \
  X(eUnsupportedSaveType, 111, "Unsupported save type") \
  X(eUnsupportedVersion, 112, "Unsupported version") \
  X(ePreviewNotFound, 113, "Preview not found") \
  X(eClassNotRegistered, 114, "Class is not registered") \
  X(eClassAlreadyRegistered, 115, "Class is already registered") \
  X(eNotInitializedYet, 116, "Not initialized yet") \
  X(eAlreadyInitialized, 117, "Already initialized") \
  X(eModuleNotFound, 118, "Module not found") \
  X(eModuleLoadError, 119, "Module load error") \
  X(eServiceNotFound, 120, "Service not found") \
  X(eServiceAlreadyRegistered, 121, "Service already registered") \
  X(eHostServicesMissing, 122, "Host services are missing") \
  X(ePasswordNeeded, 123, "Password is needed") \
  X(ePasswordCancelled, 124, "Password was cancelled") \
  X(eOperationCancelled, 125, "Operation cancelled") \
  X(eNotImplemented, 126, "Not Implemented") \
  X(eUnsupportedEncryption, 127, "Unsupported encryption") \
  X(eCryptoServiceMissing, 128, "Crypto service is missing") \
  X(eCryptoServiceFailed, 129, "Crypto service failed") \
  X(eInvalidPassword, 130, "Invalid password") \
  X(eUnknownCodePage, 131, "Code page is unknown") \
  X(eTextConversionError, 132, "Text conversion error") \
  X(eFontFileNotFound, 133, "Font file not found") \
  X(eShapeFileNotFound, 134, "Shape file not found") \
  X(ePatternNotFound, 135, "Pattern not found") \
  X(ePatternInvalid, 136, "Pattern is invalid") \
  X(eLinetypeNotFound, 137, "Linetype not found") \
  X(eTooManyDashes, 138, "Too many dashes") \
  X(eTooManyVertices, 139, "Too many vertices") \
  X(eTooManyItems, 140, "Too many items") \
  X(eLimitExceeded, 141, "Limit exceeded") \
  X(eRecursionTooDeep, 142, "Recursion is too deep") \
  X(eExtendedError, 143, "Extended error")

// Unscoped and based on int, so a value such as eInvalidInput passes straight to odThrow(int) or
// out of a function returning int, and the names are visible without a qualifier. To add a code,
// append it after 143 with the number 144 and continue the line before it with a backslash. A gap,
// a repeated number or an entry out of order stops the build, because the source file asserts that
// each entry's number equals its position.
enum OdResult : int {
// The text is dropped here, so X(eOk, 0, "No error") becomes "eOk = 0,". The comma after the last
// enumerator is allowed.
#define OD_RESULT_ENUM(name, code, text) name = code,
  // A helper macro passed to the list must take the three arguments name, code and text in that
  // order, even when it uses just two of them.
  OD_RESULT_CODES(OD_RESULT_ENUM)
#undef OD_RESULT_ENUM
};

// Text of a kit result code. Codes up to 499 without a name of their own read "Kit status N";
// other codes return an empty string (callers format "Unknown message" themselves).
std::string odResultText(int code);
// The code's name ("eFilerError"), or an empty string for a code without one.
std::string odResultName(int code);

// Deriving from std::runtime_error lets a handler for std::exception catch it too and read the
// message through what(). The base class holds the finished message, while the members hold the
// parts it was made from. Compare code() rather than the message to tell failures apart: eNoMemory
// and eOutOfMemory, for example, both read "Out of memory", and a file name may follow the text.
class OdError : public std::runtime_error {
 public:
  // Explicit, so a plain int or an OdResult never turns into an error object by accident, for
  // instance when passed to a function that takes an OdError. A number outside the enum is
  // accepted and kept as given; the message then falls back to a numbered wording.
  explicit OdError(int code);
  // A file error names the file it concerns (UTF-8).
  OdError(int code, const std::string& fileName);
  // Returns int rather than OdResult because the stored number need not have an enumerator.
  // Comparing it with one, as in code() == eFileNotFound, works through the enum's implicit
  // conversion.
  int code() const noexcept { return code_; }
  // Empty when the error was raised without a file, so test for that before showing it. The
  // reference points into the error object and is valid only as long as that object; copy the name
  // if it must outlive the handler.
  const std::string& fileName() const noexcept { return file_; }
  // The code's text, with the file name when there is one.
  std::string description() const { return what(); }

 private:
  // Set once by the constructor together with the message. There is no setter, so the number and
  // the text stay in step.
  int code_;
  // Kept apart from the message so that a handler can get the name without cutting it out of the
  // text.
  std::string file_;
};

// Shorthand used throughout the kit.
[[noreturn]] void odThrow(int code);
// Use this form when the failure concerns a particular file, so that the name reaches both the
// message and fileName(). Since neither overload returns, a function may end in a call to one
// without a return statement after it, as the value getters of OdResBuf rely on when the type is
// wrong.
[[noreturn]] void odThrow(int code, const std::string& fileName);
