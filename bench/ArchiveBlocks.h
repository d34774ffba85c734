#pragma once
// Archive months as the benchmarks fill the archive with them.

#include "ArxivFile.h"

#include <QStringList>

// An archive result row of the given name.
inline QStringList resultRow(const QString &id, const QString &name, int i)
{
    QStringList r{id, name};
    for (int j = 2; j < attrArx.size(); ++j)
        r << QString::number((i % 997) * 1.125 + j * 0.5, 'f', 3);
    return r;
}

// A month of the district's results: rows feeders of ten a centre.
inline ResPoter monthBlock(const QStringList &district, int year, int month, int rows)
{
    ResPoter b{QString::number(year), QString::number(month), district[0], district[1], "000", {}};
    for (int i = 0; i < rows; ++i)
        b.rows << resultRow(QString("%1,%2,%3,%4").arg(district[0], district[1]).arg(i / 10 + 1).arg(i % 10 + 1),
                            QString("ф.%1-%2 ул. Садовая").arg(i / 10 + 1).arg(i % 10 + 1), i);
    return b;
}
