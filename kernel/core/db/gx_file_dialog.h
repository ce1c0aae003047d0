#pragma once

// ShowFileDialog: asks the user for a file name through the platform's file-dialog service.

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

// Size of the file buffer callers pass, terminating NUL included.
inline constexpr int kShowFileDialogBuffer = 260;

// Opens an open (open != 0) or save dialog. `file` holds the initial name and receives the
// chosen one; it is kShowFileDialogBuffer bytes. A null dir means the current directory, a
// null title "Open File" / "Save File", a null filter list (double-NUL-terminated pairs of
// description and pattern) "All Files (*.*)" with "*.*". Returns 1 when a name was chosen and
// fits the buffer; 0 when cancelled, when `file` is null, or when the chosen path is too long
// for the buffer (the buffer is then left as it was).
ZYKERN_API int ShowFileDialog(HWND owner, int open, char* file, const char* dir,
                              const char* title, const char* filter);
