/*
 * Kills the objects of a layout's entity list when the layout goes.
 */
#include "kernel/core/db/gx_layout.h"

GX_Layout::~GX_Layout() { objects_.kill_all(); }
