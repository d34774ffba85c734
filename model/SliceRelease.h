#pragma once

#include "Globals.h"

// Frees rows a slice at a time from the event loop: dropping the rows of a
// whole district (millions of strings) in one call would stop the program
// for seconds. Without an event loop (no application object) the rows are
// freed at once. Main thread only. What is left when the program ends is freed then.
void releaseInSlices(TableRows &&rows);

// Gives the memory freed since back to the system (malloc_trim, a third of
// a second and more once a gigabyte was freed): while the waiting window of
// a command is up, at its end or at the start of the next one, on a thread
// of its own while the window keeps moving; never between commands, where
// it would stop the program unseen. At once without an event loop. Called
// when a command ends (WaitScope), when the rows of releaseInSlices are all
// freed and when a viewer's page is whole.
void returnFreedMemory();
// Gives back what returnFreedMemory left to give, now (WaitScope calls it
// at the start and at the end of a command, its window up).
void returnFreedMemoryWhileWaiting();

// Keeps the memory a command frees with the process until the command ends
// (returnFreedMemory gives it back then): a long command frees and takes
// again buffers of megabytes, each taken anew from the system a page at a
// time otherwise (a fault per page; a fifth of a district calculation's
// time). Called once, at start.
void keepFreedMemoryWhileWorking();

// Rows still waiting to be freed (for tests).
qint64 rowsAwaitingRelease();
