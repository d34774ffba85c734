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

// Keeps the memory a command frees with the process until the command ends
// (returnFreedMemory gives it back then): a long command frees and takes
// again buffers of megabytes, each taken anew from the system a page at a
// time otherwise (a fault per page; a fifth of a district calculation's
// time). Called once, at start.
void keepFreedMemoryWhileWorking();

// Rows still waiting to be freed (for tests).
qint64 rowsAwaitingRelease();
