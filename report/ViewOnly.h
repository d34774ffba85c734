#pragma once
// Windows of a copy that may only look at its working directory (another
// copy holds it, or it cannot be written): their titles say "только
// просмотр" and their save buttons are disabled, with the reason in their
// tool tips.
#include <QString>

class QWidget;

// For a window that edits the model: in a read-only copy, " — только
// просмотр" goes after its title (also after a title set later) and every
// button whose object name holds "Save" is disabled with the reason as its
// tool tip (also when the window enables it again). Nothing in a copy that
// may write. Call from the window's constructor.
void viewOnlyWhileReadOnly(QWidget *window);

// The tool tip of a command disabled in a read-only copy: "Только просмотр:
// …" with the reason; empty in a copy that may write.
QString viewOnlyToolTip();
