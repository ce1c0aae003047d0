#pragma once

// DWF through the plug-in: a kernel drawing saved as DWF, a DWF file opened into the active
// drawing, and a DWF file turned into PDF. Each runs inside the kit call frame; no error
// leaves them.

class GX_Operation;

namespace zydwg {

// The kind text chooses the opcode form and version: "A4"/"B4"/"C4" a version 0.42 file,
// "A5"/"B5"/"C5" version 0.55, "B6" and anything else a DWF 6 package (compared exactly).
struct Dwf_Kind {
  int format;
  int version;
};
Dwf_Kind dwf_kind(const char* kind);

// Saves the operation's drawing to `path` (code page 936). False after an error, which a
// message box has shown with the stage the save was in; the old file is then left as it was.
bool export_dwf(const char* path, const char* kind, GX_Operation* operation);

// Opens the DWF file at `path` into the active drawing. A kit error (a file that is not DWF,
// a damaged package) shows the kit's text and gives true, with what was converted before it
// kept; any other error shows "Unknown Error." and gives false.
bool import_dwf_file(const char* path);

// Turns a DWF file into a PDF page of `paperWidth` x `paperHeight` millimetres (A4 portrait
// unless both are given), through a scratch drawing. False on any failure, without a message.
bool convert_dwf_to_pdf(const char* source, const char* pdf, double paperHeight, double paperWidth);

}  // namespace zydwg
