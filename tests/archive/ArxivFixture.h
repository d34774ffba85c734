/*
 * Builds archive blocks in memory, stores them as arxiv10.xml in a test directory and drives the
 * archive window opened on them. Rows go into blocks, blocks into the file, and the window is
 * opened only after that. Period p sits in table row p - 1, with its caption in column 0 and its
 * check box in column 1. The level, the ids and the year reach the window through globals, which
 * keep their values until the next open.
 */
#pragma once
// Small archives for the archive window tests.
#include "ArxivFile.h"
#include "CDlgArxiv.h"
#include "Globals.h"
#include "TestEnv.h"

#include <QMap>
#include <QTableWidgetItem>
#include <QVector>

namespace fx {

// A result row: every number column "0.000" unless given.
inline QStringList row(const QString &id, const QString &name,
                       const QMap<QString, QString> &values = {})
{
    QStringList r;
    for (int j = 0; j < attrArx.size(); ++j)
        r.append(j < 2 ? QString() : QString("0.000"));
    r[0] = id;
    r[1] = name;
    // Keys must be names from attrArx: an unknown one gives index -1, which r does not have.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        r[attrArx.indexOf(it.key())] = it.value();
    return r;
}

inline ResPoter block(const QString &year, const QString &period, const QString &npes,
                      const QString &nres, const QString &type, const TableRows &rows)
{
    ResPoter b;
    b.year = year;
    b.period = period;
    b.npes = npes;
    b.nres = nres;
    b.type = type;
    b.rows = rows;
    return b;
}

inline void writeArchive(const TestEnv &env, const QVector<ResPoter> &blocks)
{
    env.writeFile("arxiv10.xml", arxivXmlBytes(blocks));
}

inline QVector<ResPoter> readArchive(const TestEnv &env)
{
    return readArxivFile(env.path("arxiv10.xml"));
}

// Opens the window of an enterprise (nres "0") or a district.
inline CDlgArxiv *open(const QString &npes, const QString &nres, const QString &year,
                       QWidget *parent = nullptr)
{
    // The constructor takes only the parent, so these globals must be set before it runs.
    UROV = nres == "0" ? 0 : 1;
    NPES = npes;
    NRES = nres;
    pYear = year;
    return new CDlgArxiv(parent);
}

// Period rows (1..13) that can be ticked.
inline QList<int> tickableRows(const CDlgArxiv *w)
{
    QList<int> rows;
    for (int i = 0; i < w->tableWidget->rowCount(); ++i) {
        const QTableWidgetItem *check = w->tableWidget->item(i, 1);
        const QTableWidgetItem *caption = w->tableWidget->item(i, 0);
        if ((check->flags() & Qt::ItemIsUserCheckable) && (check->flags() & Qt::ItemIsEnabled)
            && (caption->flags() & Qt::ItemIsEnabled))
            rows.append(i + 1);
    }
    return rows;
}

inline int tickedCount(const CDlgArxiv *w)
{
    int n = 0;
    // A comparison adds 0 or 1; a partly checked box counts as ticked.
    for (int i = 0; i < w->tableWidget->rowCount(); ++i)
        n += w->tableWidget->item(i, 1)->checkState() != Qt::Unchecked;
    return n;
}

inline void tick(CDlgArxiv *w, std::initializer_list<int> periods)
{
    // Adds to the ticks already set and clears none, so tick {1} and then {1, 2} leaves two.
    for (const int p : periods)
        w->tableWidget->item(p - 1, 1)->setCheckState(Qt::Checked);
}

// The blocks' keys "year/period/npes/nres".
inline QStringList keys(const QVector<ResPoter> &blocks)
{
    QStringList k;
    for (const ResPoter &b : blocks)
        k << b.year + "/" + b.period + "/" + b.npes + "/" + b.nres;
    return k;
}

} // namespace fx
