#pragma once

// The host's say in long kit work: the readers call odCheckWork() where they loop over
// records, and a host that wants a read to stop (the user's Cancel, a quit) raises its own
// exception from the check it installed. The kit catches no such exception: the read ends.
// Without an installed check nothing happens.

using OdWorkCheck = void (*)();

// Installs the check (null removes it); the host does so once, before any reading.
void odSetWorkCheck(OdWorkCheck check);

extern OdWorkCheck g_odWorkCheck;

inline void odCheckWork() {
  if (OdWorkCheck check = g_odWorkCheck) check();
}
