/*
 * Keeps the model tables of a run in memory and gathers the feeder rows that calculations change.
 * A table is read on first request and cached with its read status; the free functions in calc go
 * to the active session and read the file themselves when there is none. Changed rows replace the
 * cached ones while the originals are set aside, so Flush can hand before and after to
 * WriteBackFider, which saves through the table code. The cache has no lock, so tables must be
 * loaded before other threads use it.
 */
#include "CalcSession.h"

#include "CommandReads.h"
#include "ObjectOps.h"
#include "SectionTable.h"
#include "TableFile.h"
#include "TableSave.h"

#include <exception>

namespace {
CalcSession *g_active = nullptr;

// The separator keeps neighbouring numbers apart: "1" and "23" must not give the same key as "12"
// and "3".
QString centreKey(const QString &npes, const QString &nres, const QString &nzp)
{
    return npes + QChar(0x1f) + nres + QChar(0x1f) + nzp;
}
}  // namespace

// Stores the number of exceptions in flight, not a yes or no, so a session opened while another
// exception is already unwinding can still tell whether a new one ends it.
CalcSession::CalcSession() : m_Previous(g_active), m_Uncaught(std::uncaught_exceptions())
{
    g_active = this;
}

CalcSession::~CalcSession()
{
    // a run ended by an exception (memory exhausted, say) writes nothing
    if (std::uncaught_exceptions() <= m_Uncaught)
        Flush();
    // Nested sessions must end in reverse order of their start, as scoped objects do; otherwise
    // g_active is left pointing at a destroyed session.
    g_active = m_Previous;
}

CalcSession *CalcSession::active()
{
    return g_active;
}

// The name alone is the cache key: the columns and row element of the first call decide what is
// stored, so every caller must pass the same ones for a table. A failed read is cached too and not
// tried again. Loading another table may move the entries, so the returned reference should not be
// held across that.
CalcSession::Table &CalcSession::Get(const QString &base, const QStringList &attrs,
                                     const QString &rowElem)
{
    auto it = m_Tables.find(base);
    if (it == m_Tables.end()) {
        Table t;
        t.rows = ReadShablonXML(base, attrs, rowElem, &t.status);
        it = m_Tables.insert(base, t);
    }
    return it.value();
}

const TableRows &CalcSession::Rows(const QString &base, const QStringList &attrs,
                                   const QString &rowElem, TableRead *status)
{
    Table &t = Get(base, attrs, rowElem);
    if (status)
        *status = t.status;
    return t.rows;
}

QVector<int> CalcSession::CentreRows(const QString &base, const QStringList &attrs,
                                     const QString &rowElem, const QString &npes,
                                     const QString &nres, const QString &nzp)
{
    Table &t = Get(base, attrs, rowElem);
    if (!t.indexed) {
        // rows of one centre usually follow each other: the key is built
        // again only when the centre changes
        QVector<int> *bucket = nullptr;
        const QStringList *last = nullptr;
        for (int r = 0; r < t.rows.size(); ++r) {
            const QStringList &row = t.rows.at(r);
            // Rows too short to name a centre are left out of the index but keep their place in
            // the table, so the stored numbers stay valid.
            if (row.size() < 3)
                continue;
            if (!last || row.at(0) != last->at(0) || row.at(1) != last->at(1)
                || row.at(2) != last->at(2)) {
                bucket = &t.byCentre[centreKey(row.at(0), row.at(1), row.at(2))];
                last = &row;
            }
            bucket->append(r);
        }
        t.indexed = true;
    }
    return t.byCentre.value(centreKey(npes, nres, nzp));
}

std::shared_ptr<const calc::SectionTable> CalcSession::Sections()
{
    if (!m_Sections)
        m_Sections = calc::SectionTable::read();
    return m_Sections;
}

void CalcSession::ReadForMeanLoad()
{
    // The rows returned are not used; the call is made to load the table and build its index. The
    // catalogues below are not looked up by centre and need no index.
    CentreRows("zentr", attrZP, "ZP", QString(), QString(), QString());
    CentreRows("fider", attrFid, "FIDER", QString(), QString(), QString());
    Sections();
    CentreRows("fider04", attrFid04, "FID04", QString(), QString(), QString());
    Rows("kat_lin", attrL, "Wire");
    Rows("kat_tr", attrTR, "Trans");
}

void CalcSession::SetFiderRows(const QVector<int> &changed, const TableRows &rows)
{
    Table &t = Get("fider", attrFid, "FIDER");
    for (int i = 0; i < changed.size() && i < rows.size(); ++i) {
        const int r = changed[i];
        if (r < 0 || r >= t.rows.size())
            continue;
        // Only the first change of a row stores its original, so a row calculated twice is still
        // compared with what was read from the file. The index is not rebuilt, so new rows must
        // keep their first three columns.
        if (!m_FiderBefore.contains(r))
            m_FiderBefore.insert(r, t.rows.at(r));
        t.rows[r] = rows.at(i);
        m_FiderDirty = true;
    }
}

bool CalcSession::Flush(const QVector<FileWrite> &alsoWrite, bool *alsoWritten)
{
    auto alone = [&] {
        const bool done = alsoWrite.isEmpty() || writeFilesAllOrNone(alsoWrite);
        if (alsoWritten)
            *alsoWritten = done;
        return done;
    };
    // nothing of a run that could not read a table it needs (told once)
    if ((m_FiderDirty || !alsoWrite.isEmpty()) && !commandMayWrite()) {
        // The pending changes are dropped, so the destructor's own Flush does not try them again.
        m_FiderDirty = false;
        m_FiderBefore.clear();
        if (alsoWritten)
            *alsoWritten = false;
        return false;
    }
    if (!m_FiderDirty)
        return alone();
    // Cleared before the write, so changes are offered once even when the write fails.
    m_FiderDirty = false;
    const Table &t = m_Tables["fider"];
    const QHash<int, QStringList> before = std::move(m_FiderBefore);
    m_FiderBefore.clear();
    // a table that was not read whole is never written back
    if (t.status != TableRead::Complete) {
        // The other files are still written, but the result stays false because the feeder changes
        // were not.
        alone();
        return false;
    }
    TableRows beforeRows = t.rows, after;
    QVector<int> changed;
    // The hash gives the rows in no fixed order; filling changed and after in the same step keeps
    // their positions matched.
    for (auto it = before.begin(); it != before.end(); ++it) {
        beforeRows[it.key()] = it.value();
        changed.append(it.key());
        after.append(t.rows.at(it.key()));
    }
    return calc::WriteBackFider(beforeRows, changed, after, alsoWrite, alsoWritten);
}

namespace calc {
TableRows ReadTable(const QString &base, const QStringList &attrs, const QString &rowElem,
                    TableRead *status)
{
    if (CalcSession *s = CalcSession::active())
        return s->Rows(base, attrs, rowElem, status);
    return ReadShablonXML(base, attrs, rowElem, status);
}

TableRows OwnerRows(const QString &base, const QStringList &attrs, const QString &rowElem,
                    const QStringList &keys, TableRead *status)
{
    CalcSession *s = CalcSession::active();
    if (!s)
        return ReadOwnerRows(base, attrs, rowElem, keys, status);
    // Stays valid below because CentreRows finds this table already cached and adds none.
    const TableRows &all = s->Rows(base, attrs, rowElem, status);
    auto owned = [&](const QStringList &row) {
        for (int c = 0; c < keys.size(); ++c)
            if (row.value(c) != keys[c])
                return false;
        return true;
    };
    TableRows out;
    // The index covers the first three keys only, so owned() still has to check the rest, such as
    // a feeder number in a fourth. Fewer keys mean a scan of the whole table.
    if (keys.size() >= 3) {
        for (int r : s->CentreRows(base, attrs, rowElem, keys[0], keys[1], keys[2]))
            if (owned(all.at(r)))
                out.append(all.at(r));
    } else {
        for (const QStringList &row : all)
            if (owned(row))
                out.append(row);
    }
    return out;
}

bool WriteBackFider(const TableRows &before, const QVector<int> &changed, const TableRows &after,
                    const QVector<FileWrite> &alsoWrite, bool *alsoWritten)
{
    auto alone = [&] {
        const bool done = alsoWrite.isEmpty() || writeFilesAllOrNone(alsoWrite);
        if (alsoWritten)
            *alsoWritten = done;
        return done;
    };
    if (!commandMayWrite()) {
        if (alsoWritten)
            *alsoWritten = false;
        return false;
    }
    RowEdits e;
    QSet<int> seen;
    for (int i = 0; i < changed.size() && i < after.size(); ++i) {
        const int r = changed[i];
        // A row listed twice is written once, with the texts given first.
        if (r < 0 || r >= before.size() || seen.contains(r))
            continue;
        seen.insert(r);
        e.origin.append(e.snapshot.size());
        e.snapshot.append(before.at(r));
        e.current.append(after.at(i));
    }
    if (e.snapshot.isEmpty())
        return alone();
    SaveOptions o;
    o.conflicts = SaveOptions::KeepFile;
    o.writer = "расчет потерь";
    o.alsoWrite = alsoWrite;
    const SaveOutcome out = saveTableRows(TableShape::fider(), e, o).outcome;
    const bool written = out == SaveOutcome::Saved || out == SaveOutcome::NothingToSave;
    // With no other files requested this reports true even if the feeder save failed; the return
    // value speaks for the feeder table alone.
    if (alsoWritten)
        *alsoWritten = written || alsoWrite.isEmpty();
    // a feeder table that cannot be read whole takes no cells: the other
    // files are written alone
    if (out == SaveOutcome::Refused)
        alone();
    return written;
}
}  // namespace calc
