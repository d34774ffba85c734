#include "CalcSession.h"

namespace {
CalcSession *g_active = nullptr;

QString centreKey(const QString &npes, const QString &nres, const QString &nzp)
{
    return npes + QChar(0x1f) + nres + QChar(0x1f) + nzp;
}
}  // namespace

CalcSession::CalcSession() : m_Previous(g_active)
{
    g_active = this;
}

CalcSession::~CalcSession()
{
    Flush();
    g_active = m_Previous;
}

CalcSession *CalcSession::active()
{
    return g_active;
}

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
        for (int r = 0; r < t.rows.size(); ++r) {
            const QStringList &row = t.rows[r];
            if (row.size() >= 3)
                t.byCentre[centreKey(row[0], row[1], row[2])].append(r);
        }
        t.indexed = true;
    }
    return t.byCentre.value(centreKey(npes, nres, nzp));
}

void CalcSession::SetFiderRows(const QVector<int> &changed, const TableRows &rows)
{
    Table &t = Get("fider", attrFid, "FIDER");
    for (int r : changed) {
        if (r < 0 || r >= t.rows.size() || r >= rows.size())
            continue;
        t.rows[r] = rows.at(r);
        m_FiderDirty = true;
    }
}

void CalcSession::SetFiderRow(int r, const QStringList &row)
{
    Table &t = Get("fider", attrFid, "FIDER");
    if (r < 0 || r >= t.rows.size())
        return;
    t.rows[r] = row;
    m_FiderDirty = true;
}

bool CalcSession::Flush()
{
    if (!m_FiderDirty)
        return true;
    m_FiderDirty = false;
    const Table &t = m_Tables["fider"];
    // a table that was not read whole is never written back
    if (t.status != TableRead::Complete)
        return false;
    return saveShablonXML("fider", attrFid, "FIDER", "net10_fider", t.rows);
}

namespace calc {
TableRows ReadTable(const QString &base, const QStringList &attrs, const QString &rowElem,
                    TableRead *status)
{
    if (CalcSession *s = CalcSession::active())
        return s->Rows(base, attrs, rowElem, status);
    return ReadShablonXML(base, attrs, rowElem, status);
}
}  // namespace calc
