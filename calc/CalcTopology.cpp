// Feeder topology: node index, adjacency, levels from the supply node.
#include "CalcRadial.h"
#include "LevelBuckets.h"

// Needs m_nNodes to be set. Each fill also resizes, so every array can be indexed by node straight
// afterwards. Level -1 means not reached, and the walk relies on it; parent and feeding branch
// mean something only once the level is above 0.
void CalcRadial::ResetNodeArrays()
{
    const int n = m_nNodes;
    m_NodeFirst.fill(0, n);
    m_NodeDeg.fill(0, n);
    m_NodeLevel.fill(-1, n);
    m_NodeParent.fill(0, n);
    m_NodeFeedBr.fill(0, n);
    m_BfsQueue.clear();
    m_BfsQueue.reserve(n);
    m_AdjNode.clear();
    m_AdjBranch.clear();
    m_LevelOrder.clear();
    m_LevelStart.clear();

    for (QVector<double> *v :
         {&m_NodeU, &m_NodeP, &m_NodeQ, &m_NodePx, &m_NodeQx, &m_NodePflow, &m_NodeQflow,
          &m_NodePxDown, &m_NodeQxDown, &m_NodedPmax, &m_NodedQmax, &m_NodedPavg, &m_NodedQavg,
          &m_NodedPxx, &m_NodedQxx, &m_NodedWp, &m_NodedWq, &m_NodedWpxx, &m_NodedWqxx,
          &m_NodeWpflow, &m_NodeWqflow, &m_PeakdP, &m_PeakdQ, &m_PeakU, &m_PeakPflow,
          &m_PeakQflow, &m_TkzSumR, &m_TkzSumX, &m_TkzRt, &m_TkzXt})
        v->fill(0.0, n);
    m_TkzIk.fill(0, n);
    m_FlMeter.fill(0, n);
    m_FlOwn.fill(1, n);
    m_NodeMeter.clear();
    m_NodeNotOwn.clear();
    // Without m_SectionTexts both lists stay empty and must not be indexed by node.
    if (m_SectionTexts) {
        m_NodeMeter.reserve(n);
        m_NodeNotOwn.reserve(n);
        for (int i = 0; i < n; ++i) {
            m_NodeMeter.append(QStringLiteral("0"));
            m_NodeNotOwn.append(QStringLiteral("0"));
        }
    }
}

// The graph variant neither demands the head section nor counts errors, though warnings are still
// issued.
bool CalcRadial::BuildTopology(int &depth)
{
    return BuildTopology(depth, !m_GraphVariant, !m_GraphVariant);
}

// Returns true on failure: no head section when it is demanded, or a ring. Nodes out of reach are
// reported but do not fail the feeder. depth becomes the deepest level reached, 0 for supply nodes
// alone and -1 when there are none. m_NodeMap must hold both ends of every branch, as their
// indexes are used unchecked.
bool CalcRadial::BuildTopology(int &depth, bool checkHead, bool countErrors)
{
    depth = -1;
    m_Depth = -1;
    m_nNodes = m_NodeMap.size();
    m_nBr = m_BrStart.size();
    m_NodeNo = m_NodeMap.numbers();
    m_NodeNumbers = m_NodeNo;
    ResetNodeArrays();
    m_BrUsed.fill(0, m_nBr);

    if (checkHead && !m_NodeMap.contains(0)) {
        Warn("*** Головной участок отключен", QStringLiteral("головной участок отключен"));
        if (countErrors)
            ++m_ErrCount;
        return true;
    }

    // Adjacency in one pass over the branches, in branch order per node; a
    // branch from a node to itself gives one entry.
    QVector<int> si(m_nBr), ei(m_nBr);
    int *deg = m_NodeDeg.data(), *first = m_NodeFirst.data();
    for (int b = 0; b < m_nBr; ++b) {
        si[b] = NodeIndex(m_BrStart.at(b));
        ei[b] = NodeIndex(m_BrEnd.at(b));
        ++deg[si[b]];
        if (ei[b] != si[b])
            ++deg[ei[b]];
    }
    // Running sums turn the degrees into start positions: degrees 1, 3, 2 give starts 0, 1, 4 and
    // a total of 6. The neighbours of node i then lie from first[i] up to first[i] + deg[i].
    int total = 0;
    for (int i = 0; i < m_nNodes; ++i) {
        first[i] = total;
        total += deg[i];
    }
    m_AdjNode.fill(0, total);
    m_AdjBranch.fill(0, total);
    int *adjNode = m_AdjNode.data(), *adjBranch = m_AdjBranch.data();
    // A copy, because the positions move on while filling and m_NodeFirst must keep the starts.
    QVector<int> fillPos = m_NodeFirst;
    int *pos = fillPos.data();
    for (int b = 0; b < m_nBr; ++b) {
        int p = pos[si[b]]++;
        adjNode[p] = ei[b];
        adjBranch[p] = b;
        if (ei[b] != si[b]) {
            p = pos[ei[b]]++;
            adjNode[p] = si[b];
            adjBranch[p] = b;
        }
    }

    // Breadth-first walk from every supply node (number below 1) not yet
    // reached; the queue keeps the walk order of all roots (each node enters
    // it once).
    m_BfsQueue.resize(m_nNodes);
    int *queue = m_BfsQueue.data();
    int tail = 0;
    int *level = m_NodeLevel.data(), *parent = m_NodeParent.data(), *feed = m_NodeFeedBr.data();
    auto *used = m_BrUsed.data();
    const int *nodeNo = m_NodeNo.constData();
    int maxLevel = -1;
    // A supply node already reached from an earlier one is skipped and stays an ordinary node of
    // that tree.
    for (int r = 0; r < m_nNodes; ++r) {
        if (nodeNo[r] >= 1 || level[r] != -1)
            continue;
        level[r] = 0;
        maxLevel = qMax(maxLevel, 0);
        int head = tail;
        queue[tail++] = r;
        while (head < tail) {
            const int u = queue[head++];
            const int end = first[u] + deg[u];
            for (int a = first[u]; a < end; ++a) {
                const int w = adjNode[a];
                const int b = adjBranch[a];
                if (level[w] == -1) {
                    level[w] = level[u] + 1;
                    parent[w] = u;
                    feed[w] = b;
                    used[b] = 1;
                    queue[tail++] = w;
                    maxLevel = qMax(maxLevel, level[w]);
                } else if (used[b] == 0) {
                    // The neighbour is already reached, but not over this branch, so there are two
                    // ways to it. The branch back to the parent has used = 1 and passes. With
                    // branches 0-1, 1-2 and 2-0, nodes 1 and 2 are reached from 0, and 1-2 closes
                    // the ring. A branch from a node to itself ends here too. The queue is cut to
                    // the nodes really entered; the level lists stay empty.
                    m_BfsQueue.resize(tail);
                    const QString branch = QString::number(m_BrStart.value(b)) + " -"
                                           + QString::number(m_BrEnd.value(b));
                    Warn("*** Ветвь " + branch + " образует кольцо",
                         "ветвь " + branch + " образует кольцо");
                    if (countErrors)
                        ++m_ErrCount;
                    m_Depth = depth = maxLevel;
                    return true;
                }
            }
        }
    }
    // Drops the unused tail, so loops over the queue meet reached nodes only.
    m_BfsQueue.resize(tail);
    m_Depth = depth = maxLevel;

    // Reached nodes by level, in index order within a level
    bucketByLevel(m_NodeLevel, m_nNodes, maxLevel, m_LevelStart, m_LevelOrder);

    // Nodes the supply does not reach: reported, and every load on them off
    bool anyUnreached = false;
    for (int i = 0; i < m_nNodes; ++i) {
        if (m_NodeLevel[i] == -1 && m_NodeNo[i] > 0) {
            Warn("*** Узел " + QString::number(m_NodeNo[i]) + " не связан с питающим узлом ",
                 "узел " + QString::number(m_NodeNo[i])
                     + " не связан с питающим узлом: его нагрузка не учтена");
            if (countErrors)
                ++m_ErrCount;
            anyUnreached = true;
        }
    }
    if (anyUnreached) {
        // Only the entry in m_LdP is set to 0; the load keeps its place, so the parallel m_Ld*
        // arrays stay aligned.
        for (int t = 0; t < m_LdNode.size(); ++t) {
            const int i = NodeIndex(m_LdNode[t]);
            if (i >= 0 && m_NodeLevel[i] == -1 && m_NodeNo[i] > 0 && t < m_LdP.size())
                m_LdP[t] = 0;
        }
    }
    return false;
}
