#include "LorvaApplication.h"

#include "CommandGuard.h"
#include "CommandReads.h"
#include "UiSeam.h"

LorvaApplication::LorvaApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool LorvaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        // what one action of the user could not read is told once, and keeps
        // it from writing (events handled within it belong to it)
        CommandReads reads;
        return QApplication::notify(receiver, event);
    } catch (...) {
        // the command the event started ends here; the event loop goes on
        ShowError("Ошибка", commandFailureText(QString(), std::current_exception()));
    }
    return false;
}
