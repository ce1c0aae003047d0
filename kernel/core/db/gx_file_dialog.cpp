/*
 * Turns the C-style arguments into a request for the platform's dialog service and copies the
 * chosen path back into the caller's buffer.
 */
#include "kernel/core/db/gx_file_dialog.h"

#include <cstring>
#include <string>

#include "platform/file_dialog.h"

int ShowFileDialog(HWND owner, int open, char* file, const char* dir, const char* title,
                   const char* filter) {
  if (!file) return 0;
  zy::FileDialogRequest r;
  r.owner = owner;
  r.open = open != 0;
  // Reads at most 259 bytes, so a buffer without a terminating NUL is not overrun.
  r.initial_name.assign(file, strnlen(file, kShowFileDialogBuffer - 1));
  if (dir) r.initial_dir = dir;
  r.title = title ? title : (r.open ? "Open File" : "Save File");
  if (filter) r.filters = zy::parse_filter_list(filter);
  // Also covers a filter list that parses to nothing.
  if (r.filters.empty()) r.filters.emplace_back("All Files (*.*)", "*.*");
  std::string chosen;
  if (!zy::file_dialog_service().show(r, chosen)) return 0;
  // Never a cut path: a name that does not fit is no name.
  if (chosen.size() >= size_t(kShowFileDialogBuffer)) return 0;
  std::memcpy(file, chosen.c_str(), chosen.size() + 1);
  return 1;
}
