/*
 * Tells listeners which owners' rows a table write touched, and remembers in memory who last wrote
 * a cell and when. announceChanged compares the rows before and after an edit and sends one
 * rowsWritten signal per affected owner through the single instance. The write journal is separate
 * from the signals and lasts until forgetWrites or the end of the process.
 */
#include "TableEvents.h"

#include "TableSave.h"
#include "UiSeam.h"

#include <QHash>
#include <QSet>

namespace {

QHash<QString, TableEvents::Write> &journal()
{
    static QHash<QString, TableEvents::Write> writes;
    return writes;
}

// The separators keep the parts apart: without them id "1" with column 23 and id "12" with column
// 3 would give the same key.
QString cellKey(const QString &base, const QString &id, int col)
{
    return base + QChar(0x1e) + id + QChar(0x1e) + QString::number(col);
}

QStringList trimmed(const QStringList &row)
{
    QStringList out;
    out.reserve(row.size());
    for (const QString &v : row)
        out.append(v.trimmed());
    return out;
}

} // namespace

TableEvents *TableEvents::instance()
{
    static TableEvents events;
    return &events;
}

void TableEvents::announce(const QString &base, const QStringList &owner, const QObject *writer)
{
    emit instance()->rowsWritten(base, owner, writer);
}

void TableEvents::announceChanged(const QString &base, int keyColumns, const RowEdits &edits,
                                  const QObject *writer)
{
    QVector<QStringList> owners;
    QSet<QString> seen;
    // An owner is the row's first keyColumns cells, trimmed; the set drops repeats and the vector
    // keeps the order of discovery.
    auto add = [&](const QStringList &row) {
        const QStringList owner = trimmed(row.mid(0, keyColumns));
        if (!seen.contains(owner.join(QChar(0x1f)))) {
            seen.insert(owner.join(QChar(0x1f)));
            owners.append(owner);
        }
    };
    // Marks the old rows that a current row still comes from; those left unmarked were deleted and
    // are announced by the second loop.
    QVector<bool> kept(edits.snapshot.size(), false);
    for (int k = 0; k < edits.current.size(); ++k) {
        if ((k & 0x3FFF) == 0x3FFF)
            WaitProgress(QString());  // a large district's sections
        // No valid origin means a new row, which has nothing to be compared with.
        const int o = edits.origin.value(k, -1);
        if (o < 0 || o >= edits.snapshot.size()) {
            add(edits.current[k]);
            continue;
        }
        kept[o] = true;
        // The plain comparison comes first so that trimmed copies are made only for rows that
        // differ; a difference in outer blanks alone is no change.
        if (edits.current[k] != edits.snapshot[o]
            && trimmed(edits.current[k]) != trimmed(edits.snapshot[o])) {
            add(edits.snapshot[o]);
            add(edits.current[k]);  // a row moved to another owner
        }
    }
    for (int i = 0; i < edits.snapshot.size(); ++i) {
        if ((i & 0x3FFF) == 0x3FFF)
            WaitProgress(QString());
        if (!kept[i])
            add(edits.snapshot[i]);
    }
    for (const QStringList &owner : qAsConst(owners))
        announce(base, owner, writer);
}

void TableEvents::recordWrite(const QString &base, const QString &id, int col,
                              const QString &writer, const QDateTime &when)
{
    // Rows without an id would all share one journal entry per column.
    if (id.isEmpty())
        return;
    journal().insert(cellKey(base, id, col),
                     Write{writer, when.isValid() ? when : QDateTime::currentDateTime()});
}

// Gives a default-made Write when nothing was recorded for the cell.
TableEvents::Write TableEvents::lastWrite(const QString &base, const QString &id, int col)
{
    return journal().value(cellKey(base, id, col));
}

void TableEvents::forgetWrites()
{
    journal().clear();
}
