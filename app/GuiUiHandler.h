#pragma once
// The real message boxes, question box and report viewers of the program.
#include "CSplashScreen.h"
#include "UiSeam.h"

#include <QMessageBox>

class GuiUiHandler : public UiHandler
{
public:
    void notice(NoticeKind kind, const QString &title, const QString &text,
                QObject *parent) override;
    bool ask(const QString &question, const QString &title) override;
    void openViewer(const QString &name, const QString &kind) override;
    UnsavedAnswer askUnsaved(const QString &question, const QString &title) override;
    int choose(const QString &question, const QString &title, const QStringList &answers) override;
    void waitBegin(const QString &title) override { m_Wait.begin(title); }
    void waitStep(const QString &text, qint64 done, qint64 total) override
    {
        m_Wait.step(text, done, total);
    }
    void waitEnd() override { m_Wait.end(); }

private:
    WaitWindow m_Wait;
};

// Every box of the program (not yet shown): its text is plain text, so a
// name holding markup shows as typed. A text of more than 1200 characters
// is shown shortened in the middle, and whole in the box's details. The box
// fits the screen it opens on: a text too tall for it scrolls inside the box
// ("messageScroll"), its buttons in reach below it. (Its icon and details
// are set here: set again, they would lay the box out anew.)
QMessageBox *createMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                              QMessageBox::StandardButtons buttons, QWidget *parent);

// The Yes/No question box (not yet shown): Arial 12 bold, question icon,
// No as the default and the Escape answer.
QMessageBox *createQuestionBox(const QString &question, const QString &title);

// Makes Russian the default locale of every widget: calendars, dates and the
// numbers shown in spin boxes follow it, whatever the machine's LANG. The
// tables are read and written in the C locale regardless.
void setRussianLocale();

// Installs Qt's Russian translations (qtbase_ru from Qt's translations
// folder) on the application, so that the toolkit's own texts (message box
// buttons, print preview) are Russian; the number locale stays as it is.
// False when they are not installed on the machine.
bool loadQtTranslations();
