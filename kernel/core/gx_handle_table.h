#pragma once

// The process-wide handle table: hosts and page script name kernel objects by a 32-bit handle
// that is looked up and checked on every use. Every GX_Object registers itself on construction
// and unregisters on destruction, so a handle of a destroyed object is refused, never
// dereferenced. Handles are not reused until the 32-bit counter wraps.

#include <cstddef>
#include <cstdint>

#include "kernel/zykern_export.h"

class GX_Object;
using GX_Handle = uint32_t;

namespace gx_handles {

// A new handle (never 0) for a live object.
ZYKERN_API GX_Handle register_object(GX_Object* object);
ZYKERN_API void unregister_object(GX_Handle handle);
// The live object of `handle`; null for 0, an unknown or a released handle.
ZYKERN_API GX_Object* lookup(GX_Handle handle);
// Number of live handles.
ZYKERN_API size_t live_count();

}  // namespace gx_handles
