/*
 * Computes the three-phase load flow of one 0.4 kV line and the losses in its phase wires and
 * neutral, with the constructor doing the whole job. Switched-on sections become branches,
 * parallel ones merged, and a breadth-first walk from the supply nodes orders them by level. Outer
 * passes scale the loads until loads plus losses meet the mean supplied power; inside them
 * InnerPass sweeps flows toward the supply and voltages away from it. Neutral then works on the
 * final loads and voltages, and the totals come last. Node results are indexed like m_NodeNo, so
 * that list must be fixed before ZeroResults sizes them.
 */
#include "CalcLin04.h"

#include "LevelBuckets.h"

#include "CalcSession.h"
#include "Globals.h"
#include "Katalog.h"
#include "SectionFlags.h"
#include "TableXml.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// A column that is absent (-1) or beyond the end of the row reads as an empty string.
inline QString at(const QStringList &row, int j)
{
    return j >= 0 && j < row.size() ? row[j] : QString();
}

// Key of an undirected pair: the smaller number goes into the upper half, so 3-5 and 5-3 give the
// same key. The step through quint32 keeps the sign bits of a negative number out of the other
// half.
inline quint64 nodePair(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (quint64(quint32(a)) << 32) | quint64(quint32(b));
}

// New phase voltage of the forward sweep, 0 outside 100 .. 250 V.
inline double phaseVoltage(double up, double fp, double fq, double r, double x)
{
    // u1 is the parent voltage less the drop along it, delta the part across it. At 230 V a flow
    // of 2300 through r = 1, x = 0 drops 10 V and gives 220. The parent voltage up must not be 0.
    const double delta = (fp * x - r * fq) / up;
    const double u1 = up - (fp * r + fq * x) / up;
    const double u2 = u1 * u1 + delta * delta;
    // The limits are tested on the square, 100^2 and 250^2, both excluded. A NaN fails the test as
    // well and returns 0, which InnerPass treats as a collapse.
    return u2 > 10000 && u2 < 62500 ? std::sqrt(u2) : 0.0;
}
}  // namespace

// Binary search, so it is valid once m_NodeNo is filled in ascending order; an unknown number
// gives -1.
int CalcLin04::NodeIndex(int number) const
{
    // m_NodeNo is ascending
    const auto it = std::lower_bound(m_NodeNo.begin(), m_NodeNo.end(), number);
    return it != m_NodeNo.end() && *it == number ? int(it - m_NodeNo.begin()) : -1;
}

// Counts messages, not failed runs: a wrong wire brand, for example, is counted while the
// calculation goes on.
void CalcLin04::Error(const QString &message)
{
    m_Log.append(message);
    ++m_ErrCount;
}

CalcLin04::CalcLin04(QString nlin, int unused, double w)
{
    Q_UNUSED(unused);
    // The energy becomes a mean power: 720 over 30 days, or 720 hours, gives 1000. A period of
    // zero length gives 0 instead of a division by zero.
    m_H = 24.0 * TmRas;
    m_P = m_H > 0 ? 1000.0 * w / m_H : 0.0;
    m_C = 32 * 1.02 * pk_Nagr;
    // Resistance correction for temperature, 1 at 20 degrees and 1.1 at 45. It is applied to the
    // resistances below and not to the reactances.
    m_Kt = 1 + 0.004 * (pT_RES - 20);

    // 1. Sections of the line
    const LoadKatalogLines kat;
    const TableRows rows =
        calc::OwnerRows("uch_04", attrUch04, "UCH_04", {NPES, NRES, NZP, NFID, nlin});
    const QStringList &a = attrUch04;
    const int cNpes = a.indexOf("npes"), cNres = a.indexOf("nres"), cNzp = a.indexOf("nzp"),
              cNfid = a.indexOf("nfid"), cNlin = a.indexOf("nlin"), cName = a.indexOf("name"),
              cStart = a.indexOf("nyzln"), cEnd = a.indexOf("nyzlk"),
              cBrand = a.indexOf("kod_el"), cBrand0 = a.indexOf("kod_el0"), cLen = a.indexOf("dl"),
              cKind = a.indexOf("tip_nagr"), cWa = a.indexOf("wa"), cWb = a.indexOf("wb"),
              cWc = a.indexOf("wc"), cOff = a.indexOf("otkl"), cKey = a.indexOf("key");
    for (const QStringList &row : rows) {
        if (at(row, cNpes) != NPES || at(row, cNres) != NRES || at(row, cNzp) != NZP
            || at(row, cNfid) != NFID || at(row, cNlin) != nlin)
            continue;
        // The m_Sec lists take switched-off sections too, the m_Con lists just those in service,
        // so an index into one does not fit the other.
        m_SecName.append(at(row, cName));
        m_SecKey.append(at(row, cKey));
        m_SecOff.append(at(row, cOff));
        if (sectionFlagSet(QStringLiteral("otkl"), at(row, cOff)))
            continue;
        m_ConName.append(at(row, cName));
        m_ConStart.append(calc::integer(at(row, cStart)));
        m_ConEnd.append(calc::integer(at(row, cEnd)));
        m_ConBrand.append(at(row, cBrand));
        m_ConBrand0.append(at(row, cBrand0));
        m_ConLen.append(calc::num(at(row, cLen)));
        m_ConKind.append(calc::integer(at(row, cKind)));
        // phase values are numbers: 12.5 counts as 12.5
        m_ConA.append(calc::num(at(row, cWa)));
        m_ConB.append(calc::num(at(row, cWb)));
        m_ConC.append(calc::num(at(row, cWc)));
    }
    const int nCon = m_ConStart.size();

    // 2. Branches, parallel sections merged
    QMap<int, int> nodeSet;
    QHash<quint64, int> firstBranch;
    m_ConBranch.fill(-1, nCon);
    for (int k = 0; k < nCon; ++k) {
        const int s = m_ConStart[k], e = m_ConEnd[k];
        nodeSet.insert(s, 0);
        nodeSet.insert(e, 0);
        const QString label = QString::number(s) + " -" + QString::number(e);
        const double km = m_ConLen[k] / 1000.0;
        double r = 0, x = 0, rn = 0, xn = 0;
        // An unknown brand is logged and leaves r and x at 0: the section still connects its
        // nodes, but adds no drop and no loss.
        const int i = kat.Find(m_ConBrand[k]);
        if (i >= 0) {
            r = km * kat.R[i] * m_Kt;
            x = km * kat.X[i];
        } else {
            Error("*** задана неверная марка " + m_ConBrand[k] + " в ветви " + label);
        }
        const int i0 = kat.Find(m_ConBrand0[k]);
        if (i0 >= 0) {
            rn = km * kat.R[i0] * m_Kt;
            xn = km * kat.X[i0];
        } else {
            Error("*** задана неверная марка 0 провода" + m_ConBrand0[k] + " в ветви " + label);
        }
        const quint64 key = nodePair(s, e);
        const int j = firstBranch.value(key, -1);
        // A second section between the same nodes is merged into the first branch by the product
        // over the sum, R and X separately: 0.4 with 0.1 gives 0.04 / 0.5 = 0.08. Two zeros stay
        // 0. m_ConBranch points both sections at the shared branch.
        if (j >= 0) {
            const double rs = m_BrR[j] + r;
            m_BrR[j] = rs > 0 ? m_BrR[j] * r / rs : 0.0;
            const double xs = m_BrX[j] + x;
            m_BrX[j] = xs > 0 ? m_BrX[j] * x / xs : 0.0;
            m_ConBranch[k] = j;
            continue;
        }
        firstBranch.insert(key, m_BrStart.size());
        m_ConBranch[k] = m_BrStart.size();
        m_BrStart.append(s);
        m_BrEnd.append(e);
        m_BrLabel.append(label);
        m_BrR.append(r);
        m_BrX.append(x);
        m_BrRN.append(rn);
        m_BrXN.append(xn);
    }
    // The keys of a QMap come sorted and without duplicates, which is what the search in NodeIndex
    // relies on.
    m_NodeNo = nodeSet.keys().toVector();
    const int n = m_NodeNo.size();
    const int nBr = m_BrStart.size();
    ZeroResults();

    // 3. Head section
    if (!nodeSet.contains(0)) {
        // Node 0 is required even if other supply nodes exist. The return leaves the zeroed
        // results and m_Calculated false.
        Error("*** Головной участок отключен");
        return;
    }

    // 4. Topology: adjacency, walk from every supply node
    QVector<int> first(n + 1, 0), adjNode, adjBranch;
    QVector<int> si(nBr), ei(nBr);
    // Counts the neighbours of a node one place ahead, so that the running sum below turns counts
    // into start positions. Branches 0-1 and 1-2 give first = 0, 1, 3, 4: node 1 owns entries 1
    // and 2. A branch from a node to itself is entered once.
    for (int b = 0; b < nBr; ++b) {
        si[b] = NodeIndex(m_BrStart[b]);
        ei[b] = NodeIndex(m_BrEnd[b]);
        ++first[si[b] + 1];
        if (ei[b] != si[b])
            ++first[ei[b] + 1];
    }
    for (int i = 0; i < n; ++i)
        first[i + 1] += first[i];
    adjNode.fill(0, first[n]);
    adjBranch.fill(0, first[n]);
    // A copy serves as the write position, because first itself must stay intact for the walk.
    QVector<int> fill = first;
    for (int b = 0; b < nBr; ++b) {
        int p = fill[si[b]]++;
        adjNode[p] = ei[b];
        adjBranch[p] = b;
        if (ei[b] != si[b]) {
            p = fill[ei[b]]++;
            adjNode[p] = si[b];
            adjBranch[p] = b;
        }
    }
    QVector<int> used(nBr, 0), queue;
    queue.reserve(n);
    m_Depth = -1;
    // Numbers of 0 and below are supply nodes. One already reached from an earlier root is skipped
    // and stays an ordinary node of that tree.
    for (int root = 0; root < n; ++root) {
        if (m_NodeNo[root] > 0 || m_NodeLevel[root] != -1)
            continue;
        m_NodeLevel[root] = 0;
        m_Depth = qMax(m_Depth, 0);
        int head = queue.size();
        queue.append(root);
        while (head < queue.size()) {
            const int u = queue[head++];
            for (int p = first[u]; p < first[u + 1]; ++p) {
                const int v = adjNode[p], b = adjBranch[p];
                if (m_NodeLevel[v] == -1) {
                    m_NodeLevel[v] = m_NodeLevel[u] + 1;
                    m_NodeParent[v] = u;
                    m_NodeFeedBr[v] = b;
                    used[b] = 1;
                    queue.append(v);
                    m_Depth = qMax(m_Depth, m_NodeLevel[v]);
                } else if (!used[b]) {
                    // The neighbour has a level already and the branch did not feed a node, so it
                    // closes a loop. The branch back to the parent is marked in used and does not
                    // get here. The sweeps need a single feeding branch per node, so the results
                    // are cleared and the run ends.
                    Error("*** Ветвь " + m_BrLabel[b] + " образует кольцо");
                    ZeroResults();
                    return;
                }
            }
        }
    }
    // An unreached node does not stop the run. Its loads are set to 0 before step 5, otherwise
    // their weights would take a share of the energy from nodes that are supplied.
    for (int i = 0; i < n; ++i) {
        if (m_NodeLevel[i] == -1 && m_NodeNo[i] > 0) {
            Error("*** Узел " + QString::number(m_NodeNo[i]) + " не связан с питающим узлом ");
            for (int k = 0; k < nCon; ++k)
                if (m_ConEnd[k] == m_NodeNo[i])
                    m_ConA[k] = m_ConB[k] = m_ConC[k] = 0;
        }
    }
    // reached nodes by level, in node order within a level
    bucketByLevel(m_NodeLevel, n, m_Depth, m_LevelStart, m_LevelOrder);
    // Errors in the topology leave this false; a message from the load or voltage steps below does
    // not reset it.
    m_Calculated = true;

    // 5. Loads: energies to mean powers, weights share what is left
    for (int k = 0; k < nCon; ++k) {
        // Kind 0 holds weights, summed as they are. Other kinds hold energies and become powers:
        // 720 over 30 days with pk_Nagr 1 gives 1.
        if (m_ConKind[k] == 0) {
            m_Sw += m_ConA[k] + m_ConB[k] + m_ConC[k];
        } else {
            const double f = TmRas > 0 ? pk_Nagr / 24.0 / TmRas : 0.0;
            m_ConA[k] *= f;
            m_ConB[k] *= f;
            m_ConC[k] *= f;
            m_Se += m_ConA[k] + m_ConB[k] + m_ConC[k];
        }
    }
    // Loads are planned at 95 % of the supply, leaving 5 % for losses. With m_P 10 and 3.5 in
    // known loads, 6 is left; weights summing to 12 get the factor 0.5, so a weight of 4 becomes
    // 2.
    const double rest = 0.95 * m_P - m_Se;
    if (rest > 0 && m_Sw > 0) {
        const double f = rest / m_Sw;
        for (int k = 0; k < nCon; ++k) {
            if (m_ConKind[k] == 0) {
                m_ConA[k] *= f;
                m_ConB[k] *= f;
                m_ConC[k] *= f;
            }
        }
    } else if (rest <= 0) {
        Error("**** Заданная энергия превышает отпуск в линию");
    }
    QVector<int> loadNode(nCon);
    for (int k = 0; k < nCon; ++k)
        loadNode[k] = NodeIndex(m_ConEnd[k]);

    // 6. Start values
    m_UA.fill(230.0, n);
    m_UB.fill(230.0, n);
    m_UC.fill(230.0, n);
    m_SP = 0.95 * m_P;
    m_SQ = 0.5 * m_SP;
    m_SdP = 0.02 * m_P;
    m_SdQ = 0.01 * m_P;
    m_mQ = 0.1;
    m_kp = 1;
    m_kq = 0.9;

    // 7. Outer passes
    bool collapse = false;
    for (m_OuterPasses = 1; m_OuterPasses <= 20; ++m_OuterPasses) {
        // Without a supplied energy there is nothing to fit to: loads known by energy stand as
        // entered, and a line with weights alone gets no load.
        if (m_P <= 0) {
            if (m_Se > 0) {
                m_kp = 1;
                m_kq = 0.9;
            } else {
                m_kp = 0;
            }
        } else {
            // The reactive target is half the active supply; what the last loads and losses leave
            // of it is the misfit.
            m_mQ = (0.5 * m_P - m_SQ) - m_SdQ;
            if (m_SP <= 0) {
                m_kp = 0;
            } else {
                // The factor scales the loads as they stand, so that the fit
                // settles where loads plus losses meet the supplied power.
                const double d = ((m_P - m_SP) - m_SdP) / m_SP;
                // The correction is damped by size: under 1 % it is taken whole, under 20 % by
                // half, beyond that by a third. With the start values d = (1 - 0.95 - 0.02) / 0.95
                // = 0.0316, so m_kp goes from 1 to about 1.016.
                const double target = m_kp * (1 + d);
                if (std::abs(d) < 0.01)
                    m_kp = target;
                else if (std::abs(d) < 0.2)
                    m_kp = (target + m_kp) * 0.5;
                else
                    m_kp = (target + 2 * m_kp) / 3.0;
                if (m_kp < 0)
                    m_kp = 0;
            }
            if (m_SQ > 0) {
                // A relative misfit of 1.5 is cut to 0.8 and adds 0.4 to m_kq; the floor of 0.1
                // keeps the reactive load from vanishing or changing sign.
                const double r = qBound(-0.8, m_mQ / m_SQ, 0.8);
                m_kq = qMax(0.1, m_kq + r / 2);
            }
        }

        m_PA.fill(0.0, n); m_QA.fill(0.0, n); m_PB.fill(0.0, n);
        m_QB.fill(0.0, n); m_PC.fill(0.0, n); m_QC.fill(0.0, n);
        for (int k = 0; k < nCon; ++k) {
            const int i = loadNode[k];
            m_PA[i] = m_kp * m_ConA[k];
            m_QA[i] = m_kq * m_PA[i] * 0.5;
            m_PB[i] = m_kp * m_ConB[k];
            m_QB[i] = m_kq * m_PB[i] * 0.5;
            m_PC[i] = m_kp * m_ConC[k];
            m_QC[i] = m_kq * m_PC[i] * 0.5;
        }
        // The sums are taken from the loads just set, so that the next correction is relative to
        // the present m_kp.
        m_SP = m_SQ = 0;
        for (int i = 0; i < n; ++i) {
            m_SP += m_PA[i] + m_PB[i] + m_PC[i];
            m_SQ += m_QA[i] + m_QB[i] + m_QC[i];
        }

        while (m_InnerPasses < 25) {
            ++m_InnerPasses;
            // With supply nodes alone there are no branches, hence no losses.
            if (m_Depth < 1) {
                m_SdP = m_SdQ = 0;
                break;
            }
            const bool converged = InnerPass(collapse);
            if (collapse || converged)
                break;
        }
        if (collapse)
            break;

        // Ends when the active balance is within 0.001 and the reactive misfit, taken at the start
        // of this pass, within 0.01.
        if (((m_P == 0 || std::abs(m_P - m_SP - m_SdP) <= 0.001) && std::abs(m_mQ) <= 0.01)
            || m_OuterPasses == 20)
            break;
    }
    m_OuterPasses = qMin(m_OuterPasses, 20);

    // 9. Neutral wire
    Neutral();

    for (int i = 0; i < n; ++i) {
        m_SumdP += m_dPA[i] + m_dPB[i] + m_dPC[i] + m_dPN[i];
        m_SumW += m_WA[i] + m_WB[i] + m_WC[i] + m_WN[i];
    }
}

// Sizes the node arrays once m_NodeNo is known, and wipes a partly finished walk when a loop is
// found. Level -1 means not reached, which the walk tests. The log and the error count are kept.
void CalcLin04::ZeroResults()
{
    const int n = m_NodeNo.size();
    m_NodeLevel.fill(-1, n);
    m_NodeParent.fill(0, n);
    m_NodeFeedBr.fill(0, n);
    for (QVector<double> *v :
         {&m_UA, &m_UB, &m_UC, &m_PA, &m_QA, &m_PB, &m_QB, &m_PC, &m_QC, &m_FPA, &m_FQA, &m_FPB,
          &m_FQB, &m_FPC, &m_FQC, &m_NP, &m_NQ, &m_D, &m_dPA, &m_dQA, &m_dPB, &m_dQB, &m_dPC,
          &m_dQC, &m_dPN, &m_dQN, &m_WA, &m_WB, &m_WC, &m_WN})
        v->fill(0.0, n);
    m_SP = m_SQ = m_SdP = m_SdQ = 0;
    m_SumdP = m_SumW = 0;
    m_Calculated = false;
}

// One backward and one forward sweep. True means no phase voltage moved by more than 0.1 V; on
// collapse the flag is set and the sweep stops midway.
bool CalcLin04::InnerPass(bool &collapse)
{
    const int n = m_NodeNo.size();
    for (QVector<double> *v : {&m_FPA, &m_FQA, &m_FPB, &m_FQB, &m_FPC, &m_FQC, &m_NP, &m_NQ})
        v->fill(0.0, n);
    m_SdP = m_SdQ = 0;

    // backward: flows and losses from the far nodes
    for (int l = m_Depth; l >= 1; --l) {
        // Going from the deepest level up, a node's children have already added their flows to it
        // by the time it is handled.
        for (int q = m_LevelStart[l]; q < m_LevelStart[l + 1]; ++q) {
            const int i = m_LevelOrder[q];
            const int b = m_NodeFeedBr[i], p = m_NodeParent[i];
            const double r = m_BrR[b], x = m_BrX[b];
            m_FPA[i] += m_PA[i]; m_FQA[i] += m_QA[i];
            m_FPB[i] += m_PB[i]; m_FQB[i] += m_QB[i];
            m_FPC[i] += m_PC[i]; m_FQC[i] += m_QC[i];
            // Squared current from the flow and voltage at the node's own end: 2300 at 230 V gives
            // 100.
            const double sa = (m_FPA[i] * m_FPA[i] + m_FQA[i] * m_FQA[i]) / (m_UA[i] * m_UA[i]);
            const double sb = (m_FPB[i] * m_FPB[i] + m_FQB[i] * m_FQB[i]) / (m_UB[i] * m_UB[i]);
            const double sc = (m_FPC[i] * m_FPC[i] + m_FQC[i] * m_FQC[i]) / (m_UC[i] * m_UC[i]);
            const double dpa = r * sa, dqa = x * sa;
            const double dpb = r * sb, dqb = x * sb;
            const double dpc = r * sc, dqc = x * sc;
            // The stored losses are twice the value that goes into the flows, m_SdP and the
            // energies: with r 0.1 and a squared current of 100, dpa is 10 and m_dPA 20.
            m_dPA[i] = 2 * dpa; m_dQA[i] = 2 * dqa;
            m_dPB[i] = 2 * dpb; m_dQB[i] = 2 * dqb;
            m_dPC[i] = 2 * dpc; m_dQC[i] = 2 * dqc;
            // c is in loss hours per day: the energy of the period
            m_WA[i] = m_C * TmRas * dpa;
            m_WB[i] = m_C * TmRas * dpb;
            m_WC[i] = m_C * TmRas * dpc;
            // The branch's own loss joins the flow before it passes to the parent, so the parent
            // carries load plus losses, and the forward sweep uses the flow at the sending end.
            m_FPA[i] += dpa; m_FQA[i] += dqa;
            m_FPB[i] += dpb; m_FQB[i] += dqb;
            m_FPC[i] += dpc; m_FQC[i] += dqc;
            m_FPA[p] += m_FPA[i]; m_FQA[p] += m_FQA[i];
            m_FPB[p] += m_FPB[i]; m_FQB[p] += m_FQB[i];
            m_FPC[p] += m_FPC[i]; m_FQC[p] += m_FQC[i];
            m_SdP += dpa + dpb + dpc;
            m_SdQ += dqa + dqb + dqc;
        }
    }

    // forward: voltages from the supply node
    bool converged = true;
    // Parents come first, so a node's voltage rests on the parent's value from this same sweep.
    for (int l = 1; l <= m_Depth; ++l) {
        for (int q = m_LevelStart[l]; q < m_LevelStart[l + 1]; ++q) {
            const int i = m_LevelOrder[q];
            const int b = m_NodeFeedBr[i], p = m_NodeParent[i];
            const double r = m_BrR[b], x = m_BrX[b];
            const double ua = phaseVoltage(m_UA[p], m_FPA[i], m_FQA[i], r, x);
            const double ub = phaseVoltage(m_UB[p], m_FPB[i], m_FQB[i], r, x);
            const double uc = phaseVoltage(m_UC[p], m_FPC[i], m_FQC[i], r, x);
            if (std::abs(ua - m_UA[i]) > 0.1 || std::abs(ub - m_UB[i]) > 0.1
                || std::abs(uc - m_UC[i]) > 0.1)
                converged = false;
            // The 0 that phaseVoltage returns outside its limits is caught here, before it is
            // stored and used as a divisor.
            if (ua < 100 || ub < 100 || uc < 100) {
                Error("**** Потеря напряжения в линии превышает 50%. Проверьте данные о нагрузках");
                collapse = true;
                return false;
            }
            m_UA[i] = ua;
            m_UB[i] = ub;
            m_UC[i] = uc;
        }
    }
    return converged;
}

// Needs the final loads and phase voltages, so it runs after the passes. It adds up the loads
// beyond a branch, without phase losses, and does not feed back into the voltages.
void CalcLin04::Neutral()
{
    const int n = m_NodeNo.size();
    m_NP.fill(0.0, n);
    m_NQ.fill(0.0, n);
    for (int l = m_Depth; l >= 1; --l) {
        for (int q = m_LevelStart[l]; q < m_LevelStart[l + 1]; ++q) {
            const int i = m_LevelOrder[q];
            const int b = m_NodeFeedBr[i], p = m_NodeParent[i];
            // Phases B and C are turned by 120 degrees, with 0.5 and 0.866 as cosine and sine.
            // Equal loads in three phases cancel to 0, while 1000 in phase A alone stays 1000.
            m_NP[i] += m_PA[i] - 0.5 * m_PB[i] - 0.5 * m_PC[i] - 0.866 * m_QB[i] + 0.866 * m_QC[i];
            m_NQ[i] += m_QA[i] - 0.5 * m_QB[i] - 0.5 * m_QC[i] + 0.866 * m_PB[i] - 0.866 * m_PC[i];
            // The unbalance passes up as a vector, so a surplus in one phase at one node can
            // offset another phase's surplus elsewhere.
            m_NP[p] += m_NP[i];
            m_NQ[p] += m_NQ[i];
            // Voltage unbalance: phase A against the mean of B and C, so 220, 230 and 230 give 10.
            m_D[i] = std::abs(m_UA[i] - 0.5 * m_UB[i] - 0.5 * m_UC[i]);
            // NP + jNQ is S_A + a S_B + a^2 S_C: the neutral current is its
            // magnitude over the phase voltage, its loss RN times that squared
            const double u = (m_UA[i] + m_UB[i] + m_UC[i]) / 3;
            const double k =
                u > 0 ? (m_NP[i] * m_NP[i] + m_NQ[i] * m_NQ[i]) / (u * u) : 0.0;
            // Example: m_NP 2300 at a mean of 230 V gives k = 100; with a neutral resistance of
            // 0.5 a is 50. As with the phases, the stored loss is doubled to 100, while the energy
            // uses 50.
            const double a = m_BrRN[b] * k;
            const double q2 = m_BrXN[b] * k;
            m_dPN[i] = 2 * a;
            m_dQN[i] = 2 * q2;
            m_WN[i] = a * m_C * TmRas;
        }
    }
}
