#pragma once
// Tells the open windows that rows of a table were written, so that another
// window showing rows of the same owner can read them again; and remembers
// who wrote which cells, so that a save that finds a cell changed since its
// window read it can say by whom.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

struct RowEdits;

class TableEvents : public QObject
{
    Q_OBJECT
public:
    static TableEvents *instance();
    // The rows of owner (its leading key values) in table base were written
    // by writer.
    static void announce(const QString &base, const QStringList &owner, const QObject *writer);
    // Announces, once per owner, the owners (the first keyColumns values) of
    // the rows the edits added, deleted or changed: only the windows whose
    // own rows were written hear of it.
    static void announceChanged(const QString &base, int keyColumns, const RowEdits &edits,
                                const QObject *writer);

    // Who wrote a cell of this process's tables, and when.
    struct Write {
        QString writer;  // "расчет потерь", "окно «…»"
        QDateTime when;
    };
    // Cell col of the row with identity id (see TableSave.cpp) of table base
    // was written by writer at when (now when not valid).
    static void recordWrite(const QString &base, const QString &id, int col,
                            const QString &writer, const QDateTime &when = QDateTime());
    // The last write of the cell; an empty writer when none is known.
    static Write lastWrite(const QString &base, const QString &id, int col);
    // A new model: nothing is known about its cells.
    static void forgetWrites();

signals:
    void rowsWritten(const QString &base, const QStringList &owner, const QObject *writer);
};
