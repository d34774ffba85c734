#pragma once
// Where a window opens: beside what opened it, never over the main window's
// tool bar or the object tree, and within the screen (fitWindowToScreen).
class QWidget;

// Places window, not shown yet, for opener: right of a panel inside a window
// (the object tree), below the tool bars of a main window, or below and right
// of another window (further for each window it already opened); then moves
// it back onto the screen, sized down only where the screen is smaller. Without an opener the window keeps its place and is
// only fitted to the screen.
void placeWindow(QWidget *window, QWidget *opener);
