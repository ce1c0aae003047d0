#pragma once

// Where TrueType faces and files are found. Windows keeps a table of font entries (a name such
// as "SimSun & NSimSun (TrueType)" and a file); here fontconfig lists the installed faces in
// the same form and the platform's alias table stands in for the Windows faces that are not
// installed. Names from drawings are base names only and never leave the configured folders.

#include <string>
#include <vector>

#include "kernel/zykern_export.h"

struct GX_Font_Entry {
  std::string name;  // UTF-8, e.g. "DejaVu Sans & DejaVu Sans Condensed (TrueType)"
  std::string file;  // full path
  int index = 0;     // face index inside a collection
};

// True when `face` (UTF-8) is one of the faces an entry name lists: the whole name before
// " (", split at " & ", compared ignoring ASCII case. "Arial" never matches "Arial Black".
ZYKERN_API bool gx_entry_names_face(const std::string& entry_name, const std::string& face);
// The first entry of `table` naming `face` (CP936, after the Windows search-key renames).
ZYKERN_API const GX_Font_Entry* gx_find_font_entry(const std::vector<GX_Font_Entry>& table,
                                                   const char* face);
// The installed outline faces, listed once per process in a stable order.
ZYKERN_API const std::vector<GX_Font_Entry>& gx_installed_fonts();

// The file of face `face` (CP936): an installed entry naming it, else a Windows face of the
// alias table. False (file untouched) when no face answers; `file` may be null.
ZYKERN_API bool api_gx_get_font_filename(const char* face, std::string* file,
                                         int* index = nullptr);

// The path of TrueType file `name` as a drawing names it: the fonts folder of the kernel
// resources, then a Windows file name the alias table knows ("simsun.ttc"), then an installed
// file of that base name. "" when none; `index` gets the face index.
ZYKERN_API std::string gx_ttf_font_path(const char* name, int* index = nullptr);

// While one is alive on a thread, that thread's look-ups of TrueType files take the fonts
// folder as it stood at its first look-up: an import lays out thousands of texts, and asking
// the file system about the folder for each cost a sixth of a dimension's import. Holds nest.
class ZYKERN_API GX_Font_Folder_Hold {
 public:
  GX_Font_Folder_Hold();
  ~GX_Font_Folder_Hold();
  GX_Font_Folder_Hold(const GX_Font_Folder_Hold&) = delete;
  GX_Font_Folder_Hold& operator=(const GX_Font_Folder_Hold&) = delete;
};
