#pragma once

// The text of the version dialog: library versions, the last paint time, the install and
// font folders, the drawing's file versions, the current file names and the plug-ins found
// in the system folder. Code page 936, lines ended by "\r\n".

#include <string>

#include "viewer/vuelix_export.h"

class GX_Drawing;

namespace vuelix {

// What the view tells the dialog (texts in code page 936).
struct Version_Source {
  const GX_Drawing* drawing = nullptr;  // the view's drawing; borrowed, may be null
  std::string document_name;            // the view's current document
  std::string local_file;               // the local file the view last read
  std::string import_note;              // the note buffer handed to the DWG import
  // The two names as the file system spells them (UTF-8), where known: they are shown and
  // looked up in place of code-page forms that lost letters.
  std::string native_document;
  std::string native_file;
};

// The plug-in files the list looks for, in order (Windows names, as shown).
inline constexpr const char* kListedPlugins[] = {"zywmf.dll",  "zydwg2008.dll", "zymif.dll",
                                                 "zyhpgl.dll", "zyxml.dll",     "zydgn.dll",
                                                 "zyjxm.dll",  "zyemf.dll"};

VUELIX_API std::string version_info_text(const Version_Source& source);
// The release number of a DWG or DXF file ("AC1015" gives 1015); 0 for other files.
VUELIX_API int acad_file_version(const std::string& native_path);
// "\r\n\r\n the file list:" and one "\r\n<n>.<name> ......ok" per plug-in present.
VUELIX_API std::string plugin_list_text();

}  // namespace vuelix
