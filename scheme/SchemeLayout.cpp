#include "SchemeLayout.h"

#include <algorithm>

TreeLayout layoutTree(const QVector<int> &from, const QVector<int> &to)
{
    TreeLayout t;
    const int nSec = qMin(from.size(), to.size());

    // node list, ascending by number
    t.nodes.reserve(2 * nSec);
    for (int i = 0; i < nSec; ++i) {
        t.nodes.append(from[i]);
        t.nodes.append(to[i]);
    }
    std::sort(t.nodes.begin(), t.nodes.end());
    t.nodes.erase(std::unique(t.nodes.begin(), t.nodes.end()), t.nodes.end());
    const int n = t.nodes.size();
    t.index.reserve(n);
    for (int k = 0; k < n; ++k)
        t.index.insert(t.nodes[k], k);
    t.level.fill(-1, n);
    t.parent.fill(-1, n);
    t.chain.fill(-1, n);
    t.row.fill(0, n);
    if (n == 0)
        return t;

    // touching sections per node in table order (compressed rows)
    QVector<int> start(n + 1, 0);
    QVector<int> a(nSec), b(nSec);
    for (int i = 0; i < nSec; ++i) {
        a[i] = t.index.value(from[i]);
        b[i] = t.index.value(to[i]);
        ++start[a[i] + 1];
        ++start[b[i] + 1];
    }
    for (int k = 0; k < n; ++k)
        start[k + 1] += start[k];
    QVector<int> fill = start;
    QVector<int> far(2 * nSec);
    for (int i = 0; i < nSec; ++i) {
        far[fill[a[i]]++] = b[i];
        far[fill[b[i]]++] = a[i];
    }

    // every part of the network is a tree of its own: first the part of
    // node 0 (else of the first node), then each part not reached yet, from
    // its smallest node, below the parts before it
    QVector<int> order, levelStart, byLevel, levelChainNodes;
    QVector<int> length, top, parentChain, chainStart, byChain, pos;
    int chainBase = 0, rowBase = 0;
    auto layoutPart = [&](int root) {
        // breadth-first walk
        order.clear();
        order.append(root);
        t.level[root] = 0;
        for (int q = 0; q < order.size(); ++q) {
            const int v = order[q];
            for (int e = start[v]; e < start[v + 1]; ++e) {
                const int w = far[e];
                if (t.level[w] < 0) {
                    t.level[w] = t.level[v] + 1;
                    t.parent[w] = v;
                    order.append(w);
                }
            }
        }
        const int levels = t.level[order.last()] + 1;
        t.levels = qMax(t.levels, levels);
        // the part's nodes by level, each level in list order
        QVector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        levelStart.fill(0, levels + 1);
        for (int k : qAsConst(sorted))
            ++levelStart[t.level[k] + 1];
        for (int L = 0; L < levels; ++L)
            levelStart[L + 1] += levelStart[L];
        byLevel.resize(sorted.size());
        pos = levelStart;
        for (int k : qAsConst(sorted))
            byLevel[pos[t.level[k]]++] = k;

        // chains, from the deepest level up; a parent takes its smallest chain
        int chains = 0;
        for (int L = levels - 1; L >= 0; --L)
            for (int j = levelStart[L]; j < levelStart[L + 1]; ++j) {
                const int v = byLevel[j];
                if (t.chain[v] < 0)
                    t.chain[v] = chainBase + chains++;
                const int p = t.parent[v];
                if (p >= 0 && (t.chain[p] < 0 || t.chain[p] > t.chain[v]))
                    t.chain[p] = t.chain[v];
            }

        // length, topmost node and parent chain of every chain (local numbers)
        length.fill(0, chains);
        top.fill(-1, chains);
        parentChain.fill(-1, chains);
        for (int k : qAsConst(sorted)) {
            const int c = t.chain[k] - chainBase;
            ++length[c];
            if (top[c] < 0 || t.level[k] < t.level[top[c]])
                top[c] = k;
        }
        for (int c = 1; c < chains; ++c) {
            const int p = top[c] >= 0 ? t.parent[top[c]] : -1;
            parentChain[c] = p >= 0 ? t.chain[p] - chainBase : -1;
        }

        // nodes of every level in ascending chain order: chains bucketed by
        // number, then spread over the levels
        chainStart.fill(0, chains + 1);
        for (int k : qAsConst(sorted))
            ++chainStart[t.chain[k] - chainBase + 1];
        for (int c = 0; c < chains; ++c)
            chainStart[c + 1] += chainStart[c];
        byChain.resize(sorted.size());
        pos = chainStart;
        for (int k : qAsConst(sorted))
            byChain[pos[t.chain[k] - chainBase]++] = k;
        levelChainNodes.resize(sorted.size());
        pos = levelStart;
        for (int k : qAsConst(byChain))
            levelChainNodes[pos[t.level[k]]++] = k;

        // single-node branches off the trunk go above it, each on a row of
        // its own (-1, -2, ...), so that no two nodes of a level share a point
        int minRow = 0, maxRow = 0;
        for (int L = 1; L < levels; ++L) {
            int counter = 0, above = 0;
            for (int j = levelStart[L]; j < levelStart[L + 1]; ++j) {
                const int k = levelChainNodes[j];
                const int c = t.chain[k] - chainBase;
                if (c == 0)
                    continue;
                if (length[c] == 1 && parentChain[c] == 0) {
                    t.row[k] = -1 - above;
                    ++above;
                } else {
                    t.row[k] = counter + 1;
                    ++counter;
                }
                minRow = qMin(minRow, t.row[k]);
                maxRow = qMax(maxRow, t.row[k]);
            }
        }
        for (int k : qAsConst(sorted))
            t.row[k] += rowBase - minRow;
        rowBase += maxRow - minRow + 1;
        chainBase += chains;
    };
    layoutPart(t.index.value(0, 0));
    for (int k = 0; k < n; ++k)
        if (t.level[k] < 0)
            layoutPart(k);
    return t;
}

bool runMeetsRect(const QLineF &run, const QRectF &r)
{
    if (r.contains(run.p1()) || r.contains(run.p2()))
        return true;
    const QLineF edges[4] = {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
                             QLineF(r.bottomRight(), r.bottomLeft()), QLineF(r.bottomLeft(), r.topLeft())};
    for (const QLineF &e : edges)
        if (run.intersects(e, nullptr) == QLineF::BoundedIntersection)
            return true;
    return false;
}
