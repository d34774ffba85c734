// Feeder topology: node index, adjacency, levels from the supply node.
#include "CalcRadial.h"
#include "LevelBuckets.h"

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
    m_NodeMeter.clear();
    m_NodeNotOwn.clear();
    m_NodeMeter.reserve(n);
    m_NodeNotOwn.reserve(n);
    for (int i = 0; i < n; ++i) {
        m_NodeMeter.append(QStringLiteral("0"));
        m_NodeNotOwn.append(QStringLiteral("0"));
    }
}

bool CalcRadial::BuildTopology(int &depth)
{
    return BuildTopology(depth, !m_GraphVariant, !m_GraphVariant);
}

bool CalcRadial::BuildTopology(int &depth, bool checkHead, bool countErrors)
{
    depth = -1;
    m_Depth = -1;
    m_nNodes = m_NodeMap.size();
    m_nBr = m_BrStart.size();
    m_NodeNo = m_NodeMap.keys().toVector();
    m_NodeNumbers = m_NodeNo;
    ResetNodeArrays();
    m_BrUsed.fill(0, m_nBr);

    if (checkHead && !m_NodeMap.contains(0)) {
        m_Log.append("*** Головной участок отключен");
        if (countErrors)
            ++m_ErrCount;
        return true;
    }

    // Adjacency in one pass over the branches, in branch order per node; a
    // branch from a node to itself gives one entry.
    QVector<int> si(m_nBr), ei(m_nBr);
    for (int b = 0; b < m_nBr; ++b) {
        si[b] = NodeIndex(m_BrStart[b]);
        ei[b] = NodeIndex(m_BrEnd[b]);
        ++m_NodeDeg[si[b]];
        if (ei[b] != si[b])
            ++m_NodeDeg[ei[b]];
    }
    int total = 0;
    for (int i = 0; i < m_nNodes; ++i) {
        m_NodeFirst[i] = total;
        total += m_NodeDeg[i];
    }
    m_AdjNode.fill(0, total);
    m_AdjBranch.fill(0, total);
    QVector<int> fillPos = m_NodeFirst;
    for (int b = 0; b < m_nBr; ++b) {
        int p = fillPos[si[b]]++;
        m_AdjNode[p] = ei[b];
        m_AdjBranch[p] = b;
        if (ei[b] != si[b]) {
            p = fillPos[ei[b]]++;
            m_AdjNode[p] = si[b];
            m_AdjBranch[p] = b;
        }
    }

    // Breadth-first walk from every supply node (number below 1) not yet
    // reached; the queue keeps the walk order of all roots.
    int maxLevel = -1;
    for (int r = 0; r < m_nNodes; ++r) {
        if (m_NodeNo[r] >= 1 || m_NodeLevel[r] != -1)
            continue;
        m_NodeLevel[r] = 0;
        maxLevel = qMax(maxLevel, 0);
        int head = m_BfsQueue.size();
        m_BfsQueue.append(r);
        while (head < m_BfsQueue.size()) {
            const int u = m_BfsQueue[head++];
            const int end = m_NodeFirst[u] + m_NodeDeg[u];
            for (int a = m_NodeFirst[u]; a < end; ++a) {
                const int w = m_AdjNode[a];
                const int b = m_AdjBranch[a];
                if (m_NodeLevel[w] == -1) {
                    m_NodeLevel[w] = m_NodeLevel[u] + 1;
                    m_NodeParent[w] = u;
                    m_NodeFeedBr[w] = b;
                    m_BrUsed[b] = 1;
                    m_BfsQueue.append(w);
                    maxLevel = qMax(maxLevel, m_NodeLevel[w]);
                } else if (m_BrUsed[b] == 0) {
                    m_Log.append("*** Ветвь " + QString::number(m_BrStart.value(b)) + " -"
                                 + QString::number(m_BrEnd.value(b)) + " образует кольцо");
                    if (countErrors)
                        ++m_ErrCount;
                    m_Depth = depth = maxLevel;
                    return true;
                }
            }
        }
    }
    m_Depth = depth = maxLevel;

    // Reached nodes by level, in index order within a level
    bucketByLevel(m_NodeLevel, m_nNodes, maxLevel, m_LevelStart, m_LevelOrder);

    // Nodes the supply does not reach: reported, and every load on them off
    bool anyUnreached = false;
    for (int i = 0; i < m_nNodes; ++i) {
        if (m_NodeLevel[i] == -1 && m_NodeNo[i] > 0) {
            m_Log.append("*** Узел " + QString::number(m_NodeNo[i])
                         + " не связан с питающим узлом ");
            if (countErrors)
                ++m_ErrCount;
            anyUnreached = true;
        }
    }
    if (anyUnreached) {
        for (int t = 0; t < m_LdNode.size(); ++t) {
            const int i = NodeIndex(m_LdNode[t]);
            if (i >= 0 && m_NodeLevel[i] == -1 && m_NodeNo[i] > 0 && t < m_LdP.size())
                m_LdP[t] = 0;
        }
    }
    return false;
}
