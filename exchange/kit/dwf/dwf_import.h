#pragma once

// The kit's DWF reader: the 2-D graphics of a single-stream DWF file or of one sheet of a
// DWF 6 package, turned into lines, polylines, circles, arcs, ellipses, solid fills and
// texts in a database's model space, on layers named as in the file.
//
// The file is untrusted input: the package's entries are bounded in count, size and name,
// and the stream's opcodes are checked as they are read (exchange/kit/dwf/dwf_w2d.h). A file
// of which nothing can be read raises; damage further in ends the reading there, keeps what
// came before and is reported through the host's warning and the database's read warnings.
// 3-D content of a package is not read.

#include <cstddef>
#include <cstdint>

#include "exchange/kit/od_string.h"

class OdDbDatabase;

struct OdDwfImportParams {
  OdDbDatabase* database = nullptr;
  OdString dwfPath;
  OdString password;  // packages with encrypted entries are refused
  // The page, in millimetres, that a stream without a units transform is fitted into.
  double paperWidth = 297, paperHeight = 210;
  // Indexed colours keep their index; otherwise they take the file's colour, as an index
  // when it is the standard one for that index and as a true colour when it is not.
  bool preserveColorIndices = false;
  // The sheet of a package, counted from 0; -1 for the first.
  int layoutNumber = -1;
  bool importW3d = true;
};

// Registers this reader with the database's file formats (exchange/kit/db_file_formats.h):
// a DWF file read that way lands in a new metric database, its first sheet for a package.
void odDwfRegisterReader();

// Reads params.dwfPath through the kit's system services. Raises eUnknownFileType for a file
// that is not DWF, eInvalidDrawingFile for a damaged package or one without 2-D graphics,
// eInvalidIndex for a sheet the package lacks, and the services' errors for the file.
void odImportDwf(const OdDwfImportParams& params);

// The same from bytes in memory (params.dwfPath is not used).
void odImportDwfBuffer(const OdDwfImportParams& params, const uint8_t* data, size_t size);
