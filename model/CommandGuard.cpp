#include "CommandGuard.h"

#include "CommandReads.h"
#include "UiSeam.h"

#include <new>
#include <stdexcept>

QString commandFailureText(const QString &what, std::exception_ptr error)
{
    QString command = what;
    const QString wait = takeFailedWaitTitle();
    if (command.isEmpty())
        command = wait.isEmpty() ? QString("команды") : "команды «" + wait + "»";
    const QString goesOn = " Команда прервана; программа и ее окна продолжают работу, "
                           "несохраненные изменения в окнах на месте.";
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return "Недостаточно памяти для " + command + "." + goesOn;
    } catch (const std::exception &e) {
        return "Ошибка при выполнении " + command + ": " + QString::fromLocal8Bit(e.what()) + "."
               + goesOn;
    } catch (...) {
    }
    return "Непредвиденная ошибка при выполнении " + command + "." + goesOn;
}

bool runCommand(const QString &what, const std::function<void()> &command)
{
    takeFailedWaitTitle();  // one an exception caught elsewhere left
    try {
        // what the command could not read keeps it from writing
        CommandReads reads;
        command();
        return true;
    } catch (...) {
        // the scopes the exception left are closed: the box is the command's last word
        ShowError("Ошибка", commandFailureText(what, std::current_exception()));
    }
    return false;
}
