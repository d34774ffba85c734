#pragma once
// Windows of a copy that may only look at its working directory (another
// copy holds it, or it cannot be written): their titles say "только
// просмотр" and their save buttons, and every other command of theirs that
// would write, are disabled, with the reason in their tool tips.
#include <QString>

#include <initializer_list>

class QAbstractButton;
class QWidget;

// For a window that edits the model: in a read-only copy, " — только
// просмотр" goes after its title (also after a title set later) and every
// button whose object name holds "Save", and every button given to
// viewOnlyWrites, is disabled with the reason as its tool tip (also when the
// window enables it again). A window of a copy that may write does so too
// the moment the copy turns read-only (viewOnlyFollowReadOnly). Call from
// the window's constructor.
void viewOnlyWhileReadOnly(QWidget *window);

// Commands of such a window that write into the working directory besides
// its saves (a calculation, which writes results, a deletion, an export, or
// rows added, copied or deleted that could never be saved): disabled with
// its saves. A command that only shows a page stays (its page goes to a
// folder of the copy's own, reportPageWritePath). Call after the window's
// form is built.
void viewOnlyWrites(std::initializer_list<QAbstractButton *> buttons);

// The copy turned read-only while running (its lock was lost): every open
// window of viewOnlyWhileReadOnly says so now. Called by the main window
// when it is told (setWorkingDirectoryReadOnlyListener).
void viewOnlyFollowReadOnly();

// The copy may write again (it took its working directory over when the
// copy holding it had gone): every window of viewOnlyWhileReadOnly loses
// its mark, its buttons as the window has them.
void viewOnlyFollowWritable();
// The reason changed (another copy holds the folder now, or none does): the
// tool tips say the one now.
void viewOnlyFollowReason();

// Why this copy may only look at its working directory ("рабочую папку …
// занимает другая копия программы (…)", "папка … открыта только для чтения:
// …"); empty in a copy that may write.
QString viewOnlyReason();
// The tool tip of a command disabled in a read-only copy: "Только просмотр:
// …" with the reason; empty in a copy that may write.
QString viewOnlyToolTip();
