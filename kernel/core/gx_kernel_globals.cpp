/*
 * Defines the process-wide switches with their load values: limits on, print scales 1.0, Enter
 * flag off.
 */
#include "kernel/core/gx_kernel_globals.h"

bool g_enter_key_flag = false;
double g_print_x_scale = 1.0;
double g_print_y_scale = 1.0;
bool g_limit_read = true;
bool g_limit_display = true;
bool g_limit_modify = true;
bool g_limit_add = true;
bool g_limit_save = true;
bool g_limit_print = true;
bool is_to_read_proxy_entity = true;
