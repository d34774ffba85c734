#pragma once
// A command of the user ends, not the program, when it throws: memory
// exhausted on a big model (std::bad_alloc, also in one of its jobs, which
// model/Threads.h passes back to the command) or any other exception.
#include <QString>

#include <exception>
#include <functional>

// Runs command. When it throws, the user is told (ShowError, "Ошибка")
// "Недостаточно памяти для <what>. …" or the exception's reason, and false
// is returned; the program and its windows go on. what names the command in
// the genitive ("расчета потерь района «Север»"); empty: the command of the
// waiting window the exception went through ("команды «Расчет потерь»"), or
// "команды". The command must leave its window usable however it ends
// (scopes, not calls at its end) and write its files only once its work is
// done, so that a failure writes nothing.
bool runCommand(const QString &what, const std::function<void()> &command);

// slot of object run through runCommand, what() naming it: for the
// connection of a window's button.
template <class Object>
std::function<void()> guardedSlot(Object *object, void (Object::*slot)(),
                                  std::function<QString()> what)
{
    return [object, slot, what] { runCommand(what(), [object, slot] { (object->*slot)(); }); };
}

// The text of that notice for the exception error.
QString commandFailureText(const QString &what, std::exception_ptr error);

// The title of the outermost waiting window (WaitScope) that an exception
// closed last, empty when none; cleared by the call.
QString takeFailedWaitTitle();
