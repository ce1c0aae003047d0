/*
 * Stores the plain, unsynchronised pointer that odCheckWork() reads on every call.
 */
#include "exchange/kit/od_work.h"

OdWorkCheck g_odWorkCheck = nullptr;

void odSetWorkCheck(OdWorkCheck check) { g_odWorkCheck = check; }
