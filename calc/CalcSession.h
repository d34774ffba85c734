#pragma once
// A run over many supply centres (enterprise, district, benchmark) opens one
// CalcSession around its loop: while it is alive the calculation objects
// share one read of each model table, indexed by centre, and the feeder
// table is written back once, when the session ends. Without a session every
// calculation object reads the tables itself.
#include "FileUtil.h"
#include "Globals.h"
#include "TableXml.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

namespace calc {
class SectionTable;
}

class CalcSession
{
public:
    CalcSession();
    // Writes the feeder table back when a calculation changed it (not when
    // an exception ends the session).
    ~CalcSession();
    CalcSession(const CalcSession &) = delete;
    CalcSession &operator=(const CalcSession &) = delete;

    // The session alive in this process, or nullptr.
    static CalcSession *active();

    // The table read once for the session (status of that read in *status).
    const TableRows &Rows(const QString &base, const QStringList &attrs, const QString &rowElem,
                          TableRead *status = nullptr);
    // Rows of the table (first four columns npes, nres, nzp, ...) that belong
    // to the centre, in table order.
    QVector<int> CentreRows(const QString &base, const QStringList &attrs,
                            const QString &rowElem, const QString &npes, const QString &nres,
                            const QString &nzp);

    // The feeder sections as numbers, read once for the session.
    std::shared_ptr<const calc::SectionTable> Sections();
    // Reads and indexes every table a centre's mean-load calculation takes,
    // in the order it takes them: calculations on other threads then only
    // read the session.
    void ReadForMeanLoad();

    // Feeder table write-back: the rows changed[i] of "fider" get the texts
    // rows[i]; when the session ends (or at Flush()) the cells changed are
    // written onto a fresh read of the table (TableSave.h): rows and cells
    // other windows saved during the run stay, and where one changed a cell
    // the calculation produced too, the window's value stays.
    void SetFiderRows(const QVector<int> &changed, const TableRows &rows);
    // Writes the changed feeder table now; true when nothing was to be
    // written or the write succeeded. A command that could not read a file
    // it needs writes nothing (CommandReads.h). The files alsoWrite (of the working
    // directory) are written in the same commit: all new or all old after a
    // failure or a kill; when the feeder table cannot be written back at all
    // (it was not read whole), they are written alone. *alsoWritten: whether
    // they were written.
    bool Flush(const QVector<FileWrite> &alsoWrite = {}, bool *alsoWritten = nullptr);

private:
    struct Table {
        TableRows rows;
        TableRead status = TableRead::Complete;
        bool indexed = false;
        QHash<QString, QVector<int>> byCentre;
    };
    Table &Get(const QString &base, const QStringList &attrs, const QString &rowElem);

    QHash<QString, Table> m_Tables;
    std::shared_ptr<const calc::SectionTable> m_Sections;
    bool m_FiderDirty = false;
    QHash<int, QStringList> m_FiderBefore;  // changed rows as read
    CalcSession *m_Previous = nullptr;
    int m_Uncaught = 0;  // exceptions in flight when the session began
};

namespace calc {
// Reads a model table, through the active session when there is one.
TableRows ReadTable(const QString &base, const QStringList &attrs, const QString &rowElem,
                    TableRead *status = nullptr);
// The rows of a model table owned by keys (its leading columns equal keys),
// in table order: from the active session's read when there is one (the
// centre's rows looked up by its index), else only these rows decoded from
// the file.
TableRows OwnerRows(const QString &base, const QStringList &attrs, const QString &rowElem,
                    const QStringList &keys, TableRead *status = nullptr);
// Writes the cells of the rows changed[i] where after[i] differs from before
// (the rows of fider as read) onto a fresh read of fider; a cell another
// window changed meanwhile keeps that window's value. True when written or
// nothing was to be written.
// The files alsoWrite go in the same commit (TableSave.h); when fider cannot
// be read whole they are written alone. *alsoWritten: whether they were.
bool WriteBackFider(const TableRows &before, const QVector<int> &changed, const TableRows &after,
                    const QVector<FileWrite> &alsoWrite = {}, bool *alsoWritten = nullptr);
}
