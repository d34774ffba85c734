#pragma once
// Which sections name the entries of a reference book: the feeder sections
// (uch_fid: a line by its wire brand, a transformer by its type) and, for
// the wire book, the sections of the 0.4 kV lines (uch_04: main and neutral
// wire). A book saved with an entry renamed or deleted asks about the
// sections that use it.
#include "TableSave.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>

class QObject;

class BookUse
{
public:
    enum Book { Wires, Transformers };
    explicit BookUse(Book book) : m_Book(book) {}

    // An entry gone from the book since it was read: renamed (to) or
    // deleted (to empty).
    struct Change {
        QString from, to;
    };
    // The names of snapshot rows no current row holds; an entry whose rows
    // all took one new name is renamed, any other is deleted.
    static QVector<Change> changes(const TableRows &snapshot, const TableRows &current,
                                   const QVector<int> &origin, int nameColumn);

    // Reads which sections name these entries (the key and brand columns
    // only). False, after saying why, when a table could not be read whole.
    bool read(const QSet<QString> &names);
    // Sections naming the entry.
    int count(const QString &name) const;
    // The owners of those sections as the tree and the tables name them, with
    // their counts, one a line (the first ones of a long list).
    QString owners(const QString &name) const;

    // The section tables' edits that give the sections of each entry its new
    // name (the whole rows of their owners, read now). False, after saying
    // why, when a table could not be read whole.
    bool renames(const QHash<QString, QString> &names, QVector<TableEdits> *out) const;
    // After those edits were written: the windows of their owners hear of it.
    static void announce(const QVector<TableEdits> &edits, const QObject *writer);

private:
    struct Table {
        TableShape shape;
        QVector<int> columns;  // the brand columns
        int kind = -1;         // the column telling lines from transformers, -1 none
        bool transformers = false;
    };
    QVector<Table> tables() const;
    static bool applies(const Table &t, const QStringList &row);

    struct Owner {
        QStringList keys;
        int count = 0;
    };
    Book m_Book;
    QHash<QString, QVector<Owner>> m_Owners;  // entry -> owners in file order
};
