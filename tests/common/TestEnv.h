#pragma once
// Test fixture: a temporary working directory and a recorder in place of
// every message box, question and report viewer.
#include "Globals.h"
#include "UiSeam.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

class UiRecorder : public UiHandler
{
public:
    struct Event {
        QString kind;   // "notice", "ask", "unsaved", "choose" or "viewer"
        QString title;  // box title; the viewer kind for "viewer"
        QString text;   // box text or question; the viewer's file name
        NoticeKind level = NoticeKind::Warning;  // the icon of a notice
    };
    QVector<Event> events;
    QList<bool> answers;  // scripted answers to questions: true = No
    bool defaultAnswer = true;
    // scripted answers to the unsaved-changes question
    QList<UnsavedAnswer> unsavedAnswers;
    UnsavedAnswer defaultUnsaved = UnsavedAnswer::Cancel;
    // scripted answers to questions with answers of their own (indexes)
    QList<int> choices;
    int defaultChoice = -1;

    void notice(NoticeKind level, const QString &title, const QString &text, QObject *) override;
    bool ask(const QString &question, const QString &title) override;
    void openViewer(const QString &name, const QString &kind) override;
    UnsavedAnswer askUnsaved(const QString &question, const QString &title) override;
    int choose(const QString &question, const QString &title, const QStringList &answers) override;
    // Waiting windows: titles opened, steps reported (kept apart from events).
    QStringList waitTitles;
    QStringList waitTexts;
    int waitSteps = 0;
    bool waitOpen = false;
    void waitBegin(const QString &title) override;
    void waitStep(const QString &text, qint64 done, qint64 total) override;
    void waitEnd() override;

    int count(const QString &kind) const;
    QStringList texts(const QString &kind) const;
    // true when some event of the kind has a text containing part
    bool has(const QString &kind, const QString &part) const;
    // forgets every record (events and waiting windows); an open waiting
    // window stays open
    void clear()
    {
        events.clear();
        waitTitles.clear();
        waitTexts.clear();
        waitSteps = 0;
    }
};

class TestEnv
{
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv &) = delete;
    TestEnv &operator=(const TestEnv &) = delete;

    QString path(const QString &relative = QString()) const;
    void writeFile(const QString &relative, const QByteArray &data) const;
    QByteArray readFile(const QString &relative) const;
    // Replaces the first occurrence of from by to in a file of the test
    // directory (UTF-8); false when from is not there.
    bool editFile(const QString &relative, const QString &from, const QString &to) const;
    // Copies the shipped demo working directory into the test directory.
    void copyDemo() const;
    static QString sourceDir();

    UiRecorder ui;

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    UiHandler *m_oldHandler = nullptr;
};

// While alive, no file of this process may grow beyond the given size: writes
// past it fail (for root as well), which lets tests provoke a failed write.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    unsigned long m_oldCur = 0;
    void (*m_oldHandler)(int) = nullptr;
};

// While alive, this process obeys file permissions even as root (the
// capabilities that override them are switched off), so that a read-only
// folder refuses writes in tests.
class ObeyFilePermissions
{
public:
    ObeyFilePermissions();
    ~ObeyFilePermissions();
    ObeyFilePermissions(const ObeyFilePermissions &) = delete;
    ObeyFilePermissions &operator=(const ObeyFilePermissions &) = delete;

private:
    unsigned int m_saved[6] = {};
    bool m_changed = false;
};

// Makes the object of the keys (npes, nres, nzp, nfid; as many as given)
// the current one, as the object tree does.
inline void enterObject(const QStringList &keys)
{
    NPES = keys.value(0);
    NRES = keys.value(1);
    NZP = keys.value(2);
    NFID = keys.value(3);
    pNameRas.clear();
}
