#include "platform/win_types.h"

// These structures are copied byte for byte into files and across module boundaries.
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8);
static_assert(sizeof(RECT) == 16 && sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(COLORREF) == 4);
