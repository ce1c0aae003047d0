#pragma once

// Plot style tables into the kernel's print tables.

namespace zydwg {

// Loads the ".ctb"/".stb" file at `path` (system code page) and fills print_color and
// print_width entries 1.. from its styles. False when the file cannot be read or the table
// is damaged (entries written before the damage keep their new values); no message.
bool get_plot_style(const char* path);

}  // namespace zydwg
