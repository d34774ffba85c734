#pragma once
// Nodes grouped by level for the sweeps: the nodes of level L are
// order[start[L]] .. order[start[L + 1] - 1], in index order within a level.
// Nodes with a negative level (not reached) are left out.
#include <QVector>

inline void bucketByLevel(const QVector<int> &level, int count, int depth, QVector<int> &start,
                          QVector<int> &order)
{
    start.fill(0, depth + 2);
    for (int i = 0; i < count; ++i)
        if (level[i] >= 0)
            ++start[level[i] + 1];
    for (int l = 1; l < start.size(); ++l)
        start[l] += start[l - 1];
    order.fill(0, start.isEmpty() ? 0 : start.last());
    QVector<int> cursor = start;
    for (int i = 0; i < count; ++i)
        if (level[i] >= 0)
            order[cursor[level[i]]++] = i;
}
