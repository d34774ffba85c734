#include "UiSeam.h"

#include <QDebug>

namespace {
UiHandler *g_handler = nullptr;
}

UiHandler *setUiHandler(UiHandler *handler)
{
    UiHandler *old = g_handler;
    g_handler = handler;
    return old;
}

UiHandler *uiHandler() { return g_handler; }

void ShowWarning(const QString &title, const QString &text, QObject *parent)
{
    if (g_handler)
        g_handler->notice(title, text, parent);
    else
        qWarning().noquote() << title << ":" << text;
}

bool MsgBox(const QString &question, const QString &title)
{
    return g_handler ? g_handler->ask(question, title) : true;
}

void OpenViewer(const QString &name, const QString &kind)
{
    if (g_handler)
        g_handler->openViewer(name, kind);
}

UnsavedAnswer AskUnsaved(const QString &question, const QString &title)
{
    return g_handler ? g_handler->askUnsaved(question, title) : UnsavedAnswer::Cancel;
}

bool MayCloseUnsaved(const QString &title, const std::function<bool()> &save)
{
    switch (AskUnsaved("Данные изменены. Сохранить изменения?", title)) {
    case UnsavedAnswer::Save:
        return save();
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Cancel:
        break;
    }
    return false;
}
