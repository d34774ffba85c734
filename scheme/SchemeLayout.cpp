#include "SchemeLayout.h"

#include <algorithm>
#include <climits>
#include <limits>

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

namespace {
// The rows a chain and what hangs off it take: per row (0 the chain's own,
// then away from its parent) the leftmost and rightmost column taken.
struct Band {
    QVector<double> lo, hi;
    void take(int row, double a, double b)
    {
        while (lo.size() <= row) {
            lo.append(std::numeric_limits<double>::infinity());
            hi.append(-std::numeric_limits<double>::infinity());
        }
        lo[row] = qMin(lo[row], a);
        hi[row] = qMax(hi[row], b);
    }
    double left(int row) const
    {
        return row < lo.size() ? lo[row] : std::numeric_limits<double>::infinity();
    }
};

// Where a band hangs off a chain's band whose attach point is at column m:
// the first row d (from 1) where each of its rows ends a column before what
// takes that row already and the run from the attach point passes nothing
// (INT_MAX: nowhere); first: the column of the band's first node (m:
// straight on, m + 1: to the next column).
int fitRow(const Band &onto, const Band &b, double m, double first)
{
    for (int d = 1;; ++d) {
        // the run passes the rows before d
        if (d > 1 && !(first > m ? onto.left(d - 1) >= m : onto.left(d - 1) > m))
            return std::numeric_limits<int>::max();
        bool fits = true;
        for (int k = 0; k < b.lo.size() && fits; ++k)
            fits = b.hi[k] + 1 <= onto.left(d + k);
        if (fits)
            return d;
    }
}

void hangOff(Band &onto, const Band &b, int d, double m)
{
    for (int j = 1; j < d; ++j)
        onto.take(j, m, m);
    for (int k = 0; k < b.lo.size(); ++k)
        if (b.lo[k] <= b.hi[k])
            onto.take(d + k, b.lo[k], b.hi[k]);
}
}  // namespace

void planarRows(TreeLayout &t, QVector<double> *column)
{
    const int n = t.nodes.size();
    column->resize(n);
    for (int k = 0; k < n; ++k)
        (*column)[k] = t.level[k];
    if (n == 0)
        return;
    int chains = 0;
    for (int k = 0; k < n; ++k)
        chains = qMax(chains, t.chain[k] + 1);
    // per chain: its first and last node, where it hangs off, its children
    QVector<int> top(chains, -1), last(chains, -1);
    for (int k = 0; k < n; ++k) {
        const int c = t.chain[k];
        if (top[c] < 0 || t.level[k] < t.level[top[c]])
            top[c] = k;
        if (last[c] < 0 || t.level[k] > t.level[last[c]])
            last[c] = k;
    }
    QVector<int> attach(chains, -1);
    QVector<QVector<int>> children(chains);
    for (int c = 0; c < chains; ++c) {
        attach[c] = t.parent[top[c]];
        if (attach[c] >= 0)
            children[t.chain[attach[c]]].append(c);
    }
    // those hanging off further along first
    for (QVector<int> &ch : children)
        std::stable_sort(ch.begin(), ch.end(), [&](int a, int b) {
            return t.level[attach[a]] > t.level[attach[b]];
        });
    auto isLeaf = [&](int c) { return top[c] == last[c] && children[c].isEmpty(); };

    // bands from the deepest chains up: a chain's children hang off it
    // before it hangs off its parent
    QVector<int> order(chains);
    for (int c = 0; c < chains; ++c)
        order[c] = c;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return t.level[top[a]] > t.level[top[b]]; });
    QVector<Band> band(chains);
    QVector<int> offset(chains, 0);   // rows from the parent chain (above a trunk: negative)
    QVector<char> straight(chains, 0);
    QVector<int> fan(chains, -1);     // a trunk's house input: its place in its pole's fan
    QVector<int> fanned(n, 0);        // per trunk node: its house inputs
    QVector<int> inputs(n, 0);        // per trunk node: its house inputs
    for (int c = 0; c < chains; ++c)
        if (attach[c] >= 0 && attach[t.chain[attach[c]]] < 0 && isLeaf(c))
            ++inputs[attach[c]];
    for (int c : qAsConst(order)) {
        const bool trunk = attach[c] < 0;
        Band own, above;   // above: the trunk's other side
        own.take(0, t.level[top[c]], t.level[last[c]]);
        above.take(0, t.level[top[c]], t.level[last[c]]);
        for (int ch : qAsConst(children[c])) {
            const int a = attach[ch];
            const double m = t.level[a];
            if (trunk && isLeaf(ch)) {
                // the house inputs of a trunk's pole fan out above it: the
                // first straight up, each further one half a column on
                if (fanned[a] == 0)
                    above.take(1, m, inputs[a] > 1 ? m + 0.99 : m);
                fan[ch] = fanned[a]++;
                offset[ch] = -1;
                continue;
            }
            // a house input straight on where it fits as near, else to the
            // next column; a branch to the next column, off a trunk above it
            // where it fits nearer and its pole has no inputs fanning there
            struct Try {
                Band *side;
                int sign;
                bool straight;
                int d;
            };
            QVector<Try> tries;
            for (Band *side : trunk && inputs[a] == 0 ? QVector<Band *>{&own, &above} : QVector<Band *>{&own}) {
                const int sign = side == &above ? -1 : 1;
                if (isLeaf(ch)) {
                    Band b;
                    b.take(0, m, m);
                    tries.append({side, sign, true, fitRow(*side, b, m, m)});
                }
                tries.append({side, sign, false, fitRow(*side, band[ch], m, m + 1)});
            }
            const Try *best = &tries[0];
            for (const Try &tr : tries)
                if (tr.d < best->d)
                    best = &tr;
            Band b = band[ch];
            if (best->straight) {
                b = Band();
                b.take(0, m, m);
            }
            hangOff(*best->side, b, best->d, m);
            offset[ch] = best->sign * best->d;
            straight[ch] = best->straight;
        }
        band[c] = own;
    }

    // the columns: each pole of a trunk with a fan of more than two house
    // inputs has half a column more for each further one
    QVector<double> extra(t.levels + 1, 0);
    for (int k = 0; k < n; ++k)
        if (fanned[k] > 2)
            extra[t.level[k]] = qMax(extra[t.level[k]], 0.5 * (fanned[k] - 2));
    QVector<double> colX(t.levels + 1, 0);
    for (int L = 1; L <= t.levels; ++L)
        colX[L] = colX[L - 1] + 1 + extra[L - 1];

    // rows from the trunks down: a chain off a trunk takes its side, a chain
    // further off its parent's
    QVector<int> row(chains, 0), sideOf(chains, 1);
    QVector<int> down(order.size());
    std::reverse_copy(order.begin(), order.end(), down.begin());
    for (int c : qAsConst(down)) {
        if (attach[c] < 0)
            continue;
        const int p = t.chain[attach[c]];
        if (attach[p] < 0) {
            sideOf[c] = offset[c] < 0 ? -1 : 1;
            row[c] = row[p] + offset[c];
        } else {
            sideOf[c] = sideOf[p];
            row[c] = row[p] + sideOf[c] * offset[c];
        }
    }
    // each part from the rows below the parts before it
    QVector<int> partOf(chains, -1);
    QVector<int> roots;
    for (int c : qAsConst(down)) {
        if (attach[c] < 0) {
            partOf[c] = roots.size();
            roots.append(c);
        } else {
            partOf[c] = partOf[t.chain[attach[c]]];
        }
    }
    // parts in the order of their roots' nodes (node 0's first)
    QVector<int> partOrder(roots.size());
    for (int i = 0; i < roots.size(); ++i)
        partOrder[i] = i;
    QVector<int> firstNode(roots.size(), n);
    for (int k = 0; k < n; ++k)
        if (t.parent[k] < 0)
            firstNode[partOf[t.chain[k]]] = qMin(firstNode[partOf[t.chain[k]]], k);
    const int head = partOf[t.chain[t.index.value(0, 0)]];
    std::stable_sort(partOrder.begin(), partOrder.end(), [&](int a, int b) {
        if ((a == head) != (b == head))
            return a == head;
        return firstNode[a] < firstNode[b];
    });
    QVector<int> lowest(roots.size(), 0), highest(roots.size(), 0);
    for (int c = 0; c < chains; ++c) {
        lowest[partOf[c]] = qMin(lowest[partOf[c]], row[c]);
        highest[partOf[c]] = qMax(highest[partOf[c]], row[c]);
    }
    QVector<int> base(roots.size(), 0);
    int next = 0;
    for (int p : qAsConst(partOrder)) {
        base[p] = next - lowest[p];
        next += highest[p] - lowest[p] + 1;
    }
    for (int k = 0; k < n; ++k) {
        const int c = t.chain[k];
        t.row[k] = row[c] + base[partOf[c]];
        const int L = t.level[k];
        if (fan[c] >= 0)
            (*column)[k] = colX[L - 1] + 0.5 * fan[c];
        else if (straight[c])
            (*column)[k] = colX[L - 1];
        else
            (*column)[k] = colX[L];
    }
}
