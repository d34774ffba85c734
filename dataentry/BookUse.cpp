/*
 * Finds the sections that name entries of a reference book and prepares the edits that follow a
 * rename. changes() compares the stored book with the edited one. read() then scans the section
 * tables and fills m_Owners, on which count(), owners() and renames() all rely, so it has to run
 * first. renames() reads the tables again, this time as whole rows, but only looks for owners that
 * read() found. announce() comes last, once the edits are written.
 */
#include "BookUse.h"

#include "CommandReads.h"
#include "SectionCheck.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <QFile>

namespace {

const QStringList kKeys{"npes", "nres", "nzp", "nfid", "nlin"};

bool tableExists(const QString &base)
{
    return QFile::exists(Lorva_PATH + base + ".xml");
}

// Names of the feeders (4 keys) and 0.4 kV lines (5 keys) of these owners.
QHash<QString, QString> ownerNames(const QSet<QString> &feeders, const QSet<QString> &lines)
{
    // Both kinds of id share one hash: a feeder's has four keys joined by commas and a line's
    // five, so they do not collide. A table is read only when some of its ids are asked for.
    QHash<QString, QString> names;
    if (!feeders.isEmpty() && tableExists("fider"))
        for (const QStringList &r :
             ReadShablonXML("fider", {"npes", "nres", "nzp", "nfid", "name"}, "FIDER"))
            if (feeders.contains(QStringList(r.mid(0, 4)).join(',')))
                names.insert(QStringList(r.mid(0, 4)).join(','), r.value(4));
    if (!lines.isEmpty() && tableExists("fider04"))
        for (const QStringList &r :
             ReadShablonXML("fider04", {"npes", "nres", "nzp", "nfid", "nlin", "nazv"}, "FID04"))
            if (lines.contains(QStringList(r.mid(0, 5)).join(',')))
                names.insert(QStringList(r.mid(0, 5)).join(','), r.value(5));
    return names;
}

// Russian plural by the last digits: 1 and 21 give "участок", 3 and 24 "участка", 5 and 12
// "участков". The test on the last two digits comes first, or 12 would be taken for a 2 and 111
// for a 1.
QString sectionsWord(int n)
{
    const int tens = n % 100, ones = n % 10;
    if (tens >= 11 && tens <= 14)
        return "участков";
    return ones == 1 ? "участок" : (ones >= 2 && ones <= 4 ? "участка" : "участков");
}

} // namespace

QVector<BookUse::Change> BookUse::changes(const TableRows &snapshot, const TableRows &current,
                                          const QVector<int> &origin, int nameColumn)
{
    // A name that some current row still holds is not a change, even if another row that had it
    // was renamed or removed.
    QSet<QString> now;
    for (const QStringList &r : current)
        now.insert(r.value(nameColumn));
    // the new names of the rows that came from each stored name
    QHash<QString, QSet<QString>> to;
    for (int i = 0; i < current.size(); ++i) {
        // origin gives the snapshot index of each current row. A missing or out-of-range one marks
        // a row with no stored name, which can't be the target of a rename.
        const int o = origin.value(i, -1);
        if (o >= 0 && o < snapshot.size())
            to[snapshot[o].value(nameColumn)].insert(current[i].value(nameColumn));
    }
    QVector<Change> out;
    QSet<QString> seen;
    for (const QStringList &r : snapshot) {
        const QString name = r.value(nameColumn);
        if (name.isEmpty() || now.contains(name) || seen.contains(name))
            continue;
        seen.insert(name);
        const QSet<QString> targets = to.value(name);
        // Rows "A" that became "B" and "C" leave two targets, so there is no single new name and
        // "A" counts as deleted. The same holds for no target or an empty one. A removed row adds
        // no target.
        out.append({name, targets.size() == 1 && !targets.begin()->isEmpty()
                              ? *targets.begin()
                              : QString()});
    }
    return out;
}

QVector<BookUse::Table> BookUse::tables() const
{
    const int kind = attrUchFid.indexOf("tip_el");
    if (m_Book == Transformers)
        return {{TableShape::uchFid(), {int(attrUchFid.indexOf("kod_el"))}, kind, true}};
    return {{TableShape::uchFid(), {int(attrUchFid.indexOf("kod_el"))}, kind, false},
            {TableShape::uch04(),
             {int(attrUch04.indexOf("kod_el")), int(attrUch04.indexOf("kod_el0"))},
             -1,
             false}};
}

// t.kind must be an index into the row that is passed: read() passes narrowed rows and renames()
// whole ones. Without a kind column each row applies.
bool BookUse::applies(const Table &t, const QStringList &row)
{
    if (t.kind < 0)
        return true;
    return (checkInt(row.value(t.kind)) == 2) == t.transformers;
}

bool BookUse::read(const QSet<QString> &names)
{
    m_Owners.clear();
    // With nothing to look for no table is read, and the owners of an earlier call are already
    // cleared.
    if (names.isEmpty())
        return true;
    WaitScope wait("Проверка участков");
    for (const Table &t : tables()) {
        if (!tableExists(t.shape.base))
            continue;
        wait.step("Чтение " + t.shape.base + ".xml");
        // the keys, the kind and the brands: no other column is decoded
        QStringList columns = kKeys.mid(0, t.shape.keyColumns);
        // Positions in the narrowed row: the keys first, then the kind if the table has one, then
        // the brands. For four keys and a kind column, the kind is at 4 and the brands start at 5.
        const int kindAt = t.kind >= 0 ? columns.size() : -1;
        if (t.kind >= 0)
            columns << t.shape.attrs[t.kind];
        const int brandsAt = columns.size();
        for (int c : t.columns)
            columns << t.shape.attrs[c];
        const TableRows rows = ReadShablonXML(t.shape.base, columns, t.shape.rowElem);
        // the book is saved only with every table of sections read whole (told once)
        if (!commandMayWrite())
            return false;
        // The copy's kind points into the narrowed columns, while t keeps the index in the whole
        // row that was used to pick the column.
        Table narrow = t;
        narrow.kind = kindAt;
        // Remembers where each owner stands in the entry's list, so that a large table needs no
        // search through the list for each row. Owners keep the order in which they first appear.
        QHash<QString, QHash<QString, int>> at;  // entry -> owner -> its place
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList &r = rows[i];
            // Progress is shown once in 16384 rows.
            if ((i & 0x3FFF) == 0)
                WaitProgress(QString(), i, rows.size());
            if (!applies(narrow, r))
                continue;
            QSet<QString> named;  // main and neutral wire of one section count once
            for (int k = 0; k < t.columns.size(); ++k) {
                const QString &brand = r.value(brandsAt + k);
                if (!names.contains(brand) || named.contains(brand))
                    continue;
                named.insert(brand);
                const QStringList owner = r.mid(0, t.shape.keyColumns);
                const QString id = owner.join(',');
                QVector<Owner> &list = m_Owners[brand];
                auto found = at[brand].constFind(id);
                if (found == at[brand].constEnd()) {
                    at[brand].insert(id, list.size());
                    list.append({owner, 1});
                } else {
                    ++list[*found].count;
                }
            }
        }
    }
    return true;
}

int BookUse::count(const QString &name) const
{
    int n = 0;
    for (const Owner &o : m_Owners.value(name))
        n += o.count;
    return n;
}

QString BookUse::owners(const QString &name) const
{
    const QVector<Owner> list = m_Owners.value(name);
    QSet<QString> feeders, lines;
    for (const Owner &o : list) {
        // The first four keys are the feeder for both kinds of owner, so a line with five keys
        // also brings in its feeder's name.
        feeders.insert(QStringList(o.keys.mid(0, 4)).join(','));
        if (o.keys.size() == 5)
            lines.insert(o.keys.join(','));
    }
    const QHash<QString, QString> names = ownerNames(feeders, lines);
    // A list of 18 owners gives 15 lines and then "… и еще 3".
    const int shown = 15;
    QStringList out;
    for (int i = 0; i < list.size() && i < shown; ++i) {
        const Owner &o = list[i];
        // An owner whose name was not found is shown by its keys: the feeder as its four keys in
        // brackets, the line as "№ " and its last key.
        const QString feeder = names.value(QStringList(o.keys.mid(0, 4)).join(','),
                                           "(" + QStringList(o.keys.mid(0, 4)).join(',') + ")");
        QString text = o.keys.size() == 5
                           ? "линия 0,4 кВ «" + names.value(o.keys.join(','), "№ " + o.keys[4])
                                 + "» фидера «" + feeder + "»"
                           : "фидер «" + feeder + "»";
        out << text + " — " + QString::number(o.count) + " " + sectionsWord(o.count);
    }
    if (list.size() > shown)
        out << "… и еще " + QString::number(list.size() - shown);
    return out.join('\n');
}

bool BookUse::renames(const QHash<QString, QString> &names, QVector<TableEdits> *out) const
{
    WaitScope wait("Переименование марок в участках");
    for (const Table &t : tables()) {
        // the owners whose sections name a renamed entry
        QSet<QString> owners;
        for (auto n = names.cbegin(); n != names.cend(); ++n)
            for (const Owner &o : m_Owners.value(n.key()))
                if (o.keys.size() == t.shape.keyColumns)
                    owners.insert(o.keys.join(','));
        if (owners.isEmpty())
            continue;
        wait.step("Чтение " + t.shape.base + ".xml");
        const TableFile file = TableFile::read(t.shape);
        reportTableRead(file, t.shape.base);
        if (!commandMayWrite())
            return false;
        // their rows by the ids of their keys: one pass over the index
        QSet<QVector<int>> ids;
        for (const QString &owner : qAsConst(owners)) {
            // Splitting gives the keys back only while no key contains a comma.
            const QStringList keys = owner.split(',');
            QVector<int> id;
            for (int c = 0; c < keys.size(); ++c)
                id << file.keyId(c, keys[c]);
            // An id of -1 means that the file read now has no such key text, so the owner has no
            // rows in it and is left out.
            if (!id.contains(-1))
                ids.insert(id);
        }
        QVector<int> which;
        // One buffer serves all rows, and rows are matched by integers, without building their
        // texts.
        QVector<int> id(t.shape.keyColumns);
        for (int i = 0; i < file.size(); ++i) {
            for (int c = 0; c < id.size(); ++c)
                id[c] = file.keyIdAt(i, c);
            if (ids.contains(id))
                which.append(i);
        }
        TableEdits e;
        e.table = t.shape;
        e.fileOrder = true;
        // These are all rows of the owners, including sections of the other kind and of other
        // brands, so both are filtered out below.
        for (const QStringList &row : file.rows(which)) {
            if (!applies(t, row))
                continue;
            QStringList renamed = row;
            bool changed = false;
            for (int c : t.columns) {
                // The lookup uses the stored text, not the renamed one, so with A to B and B to C
                // in one call a section of A ends as B, not C. Each brand column is changed on its
                // own.
                auto to = names.constFind(row.value(c));
                if (to != names.cend()) {
                    renamed[c] = *to;
                    changed = true;
                }
            }
            if (!changed)
                continue;
            // Taken before the append, so row i of current has origin i: the edits only change
            // rows and neither add nor remove any.
            e.edits.origin.append(e.edits.snapshot.size());
            e.edits.snapshot.append(row);
            e.edits.current.append(renamed);
        }
        if (!e.edits.snapshot.isEmpty())
            out->append(e);
    }
    return true;
}

void BookUse::announce(const QVector<TableEdits> &edits, const QObject *writer)
{
    for (const TableEdits &e : edits)
        TableEvents::announceChanged(e.table.base, e.table.keyColumns, e.edits, writer);
}
