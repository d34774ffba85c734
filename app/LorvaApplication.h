#pragma once
// The program's application object: a command that throws (memory
// exhausted on a big model, in the command or in one of its jobs) ends with
// a box that says so, not the program with every window and its unsaved
// edits. The commands that hold state of their own around their work catch
// at the command (runCommand, model/CommandGuard.h); this catches whatever
// else reaches the event loop.
#include <QApplication>

class LorvaApplication : public QApplication
{
public:
    LorvaApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
