#pragma once

#include "Globals.h"

// Frees rows a slice at a time from the event loop: dropping the rows of a
// whole district (millions of strings) in one call would stop the program
// for seconds. Without an event loop (no application object) the rows are
// freed at once. Main thread only. What is left when the program ends is freed then.
void releaseInSlices(TableRows &&rows);

// Gives the memory freed since back to the system once the event loop
// runs again (at once without an event loop): called when a command ends
// (WaitScope) and when the rows of releaseInSlices are all freed.
void returnFreedMemory();

// Rows still waiting to be freed (for tests).
qint64 rowsAwaitingRelease();
