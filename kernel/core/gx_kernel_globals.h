#pragma once

// Process-wide switches the hosts set and read; the kernel itself keeps them only.

#include "kernel/zykern_export.h"

// Toggled by the viewer with Enter; read by its Up and Down keys.
ZYKERN_API extern bool g_enter_key_flag;
// Factors the print job applies across and down; 1.0 unless a host changes them.
ZYKERN_API extern double g_print_x_scale;
ZYKERN_API extern double g_print_y_scale;
// Operation limits the viewer enforces; all on at load.
ZYKERN_API extern bool g_limit_read;
ZYKERN_API extern bool g_limit_display;
ZYKERN_API extern bool g_limit_modify;
ZYKERN_API extern bool g_limit_add;
ZYKERN_API extern bool g_limit_save;
ZYKERN_API extern bool g_limit_print;
// The drawing import converts remote-text proxy objects only while this is set.
ZYKERN_API extern bool is_to_read_proxy_entity;
