#pragma once
// The one sizing rule of every window: it opens within the available area of
// its screen (title bar and frame included), sized down to it.
#include <QSize>

class QWidget;

// Resizes a top-level window to size (its current size when size is not
// valid), no larger than the available area of its screen, and keeps it on
// that area: a window that would stand out by less than a quarter of its
// size is made smaller where it stands, one further out is moved back. A
// window without a minimum size of its own is taken as large as its layout
// needs (it grows to that when shown) and is never made smaller than that
// where it can be moved instead; with keepSize it is moved back rather than
// made smaller wherever the screen is large enough. The minimum size is
// lowered where the screen is smaller. Call it after the window's own
// move(), before it is shown.
void fitWindowToScreen(QWidget *window, QSize size = QSize(), bool keepSize = false);

