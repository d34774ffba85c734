#pragma once
// The one way out to the user: notices, Yes/No questions and report viewers.
// The GUI installs a handler that shows real boxes; tests install a recorder.
#include <QString>

#include <functional>

class QObject;

// Answers to the question asked when a window with unsaved changes closes.
enum class UnsavedAnswer { Save, Discard, Cancel };

class UiHandler
{
public:
    virtual ~UiHandler() = default;
    // A warning box with one OK button.
    virtual void notice(const QString &title, const QString &text, QObject *parent) = 0;
    // Yes/No question, default No. Returns true when the answer is No.
    virtual bool ask(const QString &question, const QString &title) = 0;
    // Opens a report viewer: kind "html" shows html/<name>.html, any other
    // kind shows the file <name> of the working directory as plain text.
    virtual void openViewer(const QString &name, const QString &kind) = 0;
    // Save / discard / cancel question, default Cancel.
    virtual UnsavedAnswer askUnsaved(const QString &question, const QString &title)
    {
        (void)question;
        (void)title;
        return UnsavedAnswer::Cancel;
    }
};

// Installs a handler (not owned); returns the previous one. With no handler,
// notices go to the debug log and questions are answered No.
UiHandler *setUiHandler(UiHandler *handler);
UiHandler *uiHandler();

void ShowWarning(const QString &title, const QString &text, QObject *parent = nullptr);
// The shared question box: true when the user answers No.
bool MsgBox(const QString &question, const QString &title);
void OpenViewer(const QString &name, const QString &kind);
// The question of a window closed with unsaved changes: "Сохранить",
// "Не сохранять" or "Отмена" (the default; also without a handler).
UnsavedAnswer AskUnsaved(const QString &question, const QString &title);
// For a window closed with unsaved changes: asks "Данные изменены. Сохранить
// изменения?" under title; true when the window may close (discarded, or
// saved and save returned true).
bool MayCloseUnsaved(const QString &title, const std::function<bool()> &save);
