#pragma once
// What a command of the user could not read.
//
// A calculation, and any command that writes, needs every file it reads read
// whole: a table cut short by damage, one that cannot be read (a FIFO in its
// place, no permission) or one gone since it was read is never taken as
// empty. The readers note every read that was not whole (noteFileRead); a
// command keeps the notes of its reads in a record (CommandReads, opened by
// the command: runCommand, the outermost WaitScope, the writers that read
// what they write), and its writers ask before they write (commandMayWrite):
// after a read that was not whole the command writes nothing, and the user
// is told once which file and why. A command that only shows tells once at
// its end. Outside a command every problem is told as it is read.
//
//     CommandReads reads(QString::fromUtf8("Расчет потерь"));
//     const TableRows res = ReadShablonXML("res", attrRES, "RES");
//     ...
//     if (!commandMayWrite())   // told: nothing is written
//         return;
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// How a read of a file ended.
enum class FileReadEnd {
    Whole,    // read completely
    Missing,  // nothing at the name (no such file, or a folder)
    Unread,   // there, but nothing of it could be read (a FIFO, socket or
              // device in its place, no permission, beyond the size bound, an
              // error of the disk)
    Cut       // read only up to damage (an XML error): the rows before it
};

// The record of one command's reads. Records nest: an inner one (a writer
// that reads what it writes, inside a calculation) joins the command's
// outermost record. The title names the command in the message that stops
// it ("Расчет потерь"); an inner record gives the title when the outer one
// has none.
class CommandReads
{
public:
    explicit CommandReads(const QString &title = QString());
    // Tells the problems not told yet, once (a command that did not write).
    ~CommandReads();
    CommandReads(const CommandReads &) = delete;
    CommandReads &operator=(const CommandReads &) = delete;

private:
    bool m_outermost;
    bool m_counted;
};

// A read of path ended so; why says what kept it from being whole. A file
// missing that was read before in this process has gone: it counts as not
// read; so does a folder at its name. A file missing that was never there (a table not made yet) is no
// problem; it is named once a command ("Отсутствует файл -<path>"), unless
// the start-up named it already (setAnnouncedMissingFiles). May be called
// from any thread; a problem outside a command is told at once (the
// windows' thread only).
void noteFileRead(const QString &path, FileReadEnd end, const QString &why = QString());
// A problem of a file read that no reader can see (a table that vanished
// under rows a window holds): as noteFileRead, the text given.
void noteReadProblem(const QString &path, const QString &problem);

// True when every file the command read so far was read whole (nothing is
// told).
bool commandReadsWhole();
// What the command could not read so far: per file its path and the text
// that says so (for a window, whose later commands work on what it read).
QVector<QPair<QString, QString>> commandReadProblems();
// For a writer: true when every file the command read so far was read
// whole. Otherwise false, and the user is told once a command that it wrote
// nothing, which files it could not read and why (title: the command's).
// Outside a command always true: a writer that reads what it writes opens
// a record of its own.
bool commandMayWrite();
// Why no file may be written now (the command read a file not whole), empty
// when one may: the atomic writers ask.
QString commandReadRefusal();

// The user's words for a read of path that was not whole: "Файл <path> не
// прочитан: <why>", "Файл <path> прочитан не полностью: <why>", "Отсутствует
// файл -<path>", "Файла <path> нет, хотя он был прочитан раньше …".
QString fileReadText(const QString &path, FileReadEnd end, const QString &why);

// The file at path exists: a later read that finds none finds it gone
// (readXmlFile calls this for every file it finds).
void noteFilePresent(const QString &path);
