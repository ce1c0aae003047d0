#pragma once

// A count of the changes to every object list of the process: each link and unlink moves it
// on. A caller that remembers positions in a list (an index and the object found there) keeps
// them only while the count stands still; any change to any list, the drawing order, inserts,
// deletes and undo among them, makes it look again.

#include <cstdint>

#include "kernel/zykern_export.h"

ZYKERN_API uint64_t gx_object_list_changes();
