// The mean-load iteration checked against a plain step-by-step version of it
// written here from scratch: full node scans per level, loads searched per
// node, factors, sweeps and sums as separate loops.
#include "CalcFid04.h"
#include "FeederCase.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using fx::line;
using fx::trans;

namespace {

// Results of the reference iteration. Powers are in MW, U in kV per node, du in percent of the
// supply voltage, dWp in kWh and dPmax in kW per node. State 0 is a normal end, 2 a voltage
// collapse.
struct Plain {
    int state = 0;
    double A = 0;
    double PLoad = 0, dPline = 0, dPtr = 0, dPall = 0, XXown = 0, XXall = 0, IZbal = 0,
           Pnotown = 0, dP = 0, du = 0;
    QVector<double> U, dWp, dPmax;
};

// The mean-load iteration of one built feeder, step by step.
Plain plainIteration(const CalcRadial &c, double Pavg, double days, double tg,
                     const CalcRadial::LoadModel &m)
{
    // Only the network and load arrays that CalcUR left in c are read; voltages, flows and factors
    // live in local vectors. The reference therefore neither starts from the result under test nor
    // disturbs it.
    const int nN = c.m_nNodes;
    const double Unom = c.m_ZpUnom, U1 = c.m_U1, A = m.A, Z = m.Z;
    Plain r;
    r.A = A;
    // A flat start: every node has the supply voltage. Nodes of level 0 keep it, since the sweeps
    // handle levels 1 and up.
    QVector<double> U(nN, U1), NP(nN), NQ(nN), Px(nN), Qx(nN), Pf(nN), Qf(nN);
    QVector<double> dPmax(nN), dWp(nN);
    QStringList meter, notOwn;
    for (int n = 0; n < nN; ++n)
        meter << "0", notOwn << "0";

    // The load is summed per kind, because each kind gets a correction factor of its own.
    double P1 = 0, P2 = 0, P3 = 0;
    for (int i = 0; i < c.m_LdP.size(); ++i) {
        if (c.m_LdKind[i] == 3)
            P3 += c.m_LdP[i];
        else if (c.m_LdKind[i] == 2)
            P2 += c.m_LdP[i];
        else
            P1 += c.m_LdP[i];
    }
    const double Psum = P1 + P2 + P3;
    double fq = 0.9, fqPrev = 0.9, f1 = 1, f2 = 1, f3 = 1, pr1 = 1, pr2 = 1, pr3 = 1;
    // Starting guesses, replaced after the first sweep. Without energy Qmis is never recalculated
    // and stays 0.1, above its limit, so that case runs through all 20 passes unless the voltage
    // collapses.
    double sQload = Psum * tg, sdQ = 0, dPest = Pavg / 24 / days * 0.01, Qmis = 0.1;
    int sweeps = 0;
    double largestMove = 0, spread = 0;  // of the last sweep pass, kV
    double maxDrop = 0;

    // 20 damped passes; a feeder still out of balance then goes on, up to
    // 100 passes and 125 sweeps in all, with factors that meet the last
    // sweep's balance at once, until a pass moves no factor
    for (int pass = 0; pass < (Pavg > 0 ? 100 : 20); ++pass) {
        const bool direct = pass >= 20;
        const double before[4] = {f1, f2, f3, fq};
        if (Pavg > 0) {
            // dPt is the power still to be spread over the loads: the metered mean less the loads
            // at factor 1 and the estimated losses. Qmis is the same gap for reactive power.
            const double dPt = Pavg - Psum - dPest;
            Qmis = Pavg * tg - sQload - sdQ;
            // The weights decide who takes the gap: kind 1 moves least and kind 3 most. With P1 =
            // P2 = P3 = 1 and dPt = 1.22 the relative changes are 1.22 times 1/61, 10/61 and
            // 50/61, that is 0.02, 0.2 and 1.
            const double w1 = P1 / Psum, w2 = 10 * P2 / Psum, w3 = 50 * P3 / Psum;
            const double w = w1 + w2 + w3;
            // A change at or above thr is averaged with the previous factor to stop swinging: from
            // a previous 1, a change of 0.2 gives (1.2 + 1) / 2 = 1.1, while 0.02 is taken whole
            // as 1.02. Direct passes skip the averaging. A factor is held at 0 or more, so a load
            // never turns into a source.
            auto step = [&](double Pk, double wk, double thr, double &prev) {
                const double d = (wk / w) * dPt / Pk;
                double f = 1 + d;
                if (!direct && std::fabs(d) >= thr)
                    f = (1 + d + prev) / 2;
                if (f < 0)
                    f = 0;
                prev = f;
                return f;
            };
            if (P1 > 0)
                f1 = step(P1, w1, 0.1, pr1);
            else
                f1 = pr1 = 1;
            // A kind without load gets a constant factor, which avoids dividing by its zero sum
            // and keeps it out of the later check for moved factors.
            f2 = P2 > 0 ? step(P2, w2, 0.1, pr2) : 0;
            f3 = P3 > 0 ? step(P3, w3, 0.05, pr3) : 0;
            if (direct) {
                // the reactive load at factor 1 (a later load at a node
                // replaces an earlier one)
                QVector<double> q1(nN, 0.0);
                for (int n = 0; n < nN; ++n)
                    for (int i = 0; i < c.m_LdNode.size(); ++i)
                        if (c.m_LdNode[i] == c.m_NodeNo[n]) {
                            const int k = c.m_LdKind[i];
                            q1[n] = c.m_LdP[i] * c.m_LdTg[i] * (k == 1 ? f1 : (k == 2 ? f2 : f3));
                        }
                double Q0 = 0;
                for (double v : q1)
                    Q0 += v;
                // Solves Q0 * fq + sdQ = Pavg * tg in one step, with the reactive losses of the
                // last sweep. The floor of 0.1 can leave this balance unmet.
                if (Q0 > 0)
                    fq = std::max(0.1, (Pavg * tg - sdQ) / Q0);
                fqPrev = fq;
            } else if (sQload > 0) {
                // fq and fqPrev are equal at this point, so the average adds half of the clipped
                // relative mismatch: with both at 0.9 and q = 0.2 the result is (0.2 + 0.9 + 0.9)
                // / 2 = 1.
                double q = Qmis / sQload;
                q = q < -0.8 ? -0.8 : (q > 0.8 ? 0.8 : q);
                fq = (q + fq + fqPrev) / 2;
                if (fq < 0.1)
                    fq = 0.1;
                fqPrev = fq;
            }
        } else {
            // With no metered energy there is nothing to balance against: loads of kind 1 are used
            // as entered, and kinds 2 and 3 drop out.
            f2 = f3 = 0;
            if (P1 > 0) {
                f1 = 1;
                fq = 0.9;
            } else {
                f1 = 0;
            }
        }
        // node loads
        NP.fill(0);
        NQ.fill(0);
        for (int n = 0; n < nN; ++n)
            for (int i = 0; i < c.m_LdNode.size(); ++i)
                if (c.m_LdNode[i] == c.m_NodeNo[n]) {
                    // Assigned, not added: the last load listed for a node wins, as in the q1 sum
                    // of the direct passes. Both places have to follow the same rule, or fq would
                    // aim at a different reactive load.
                    NP[n] = c.m_LdP[i];
                    NQ[n] = NP[n] * c.m_LdTg[i];
                    Px[n] = c.m_LdPx[i];
                    Qx[n] = c.m_LdQx[i];
                    meter[n] = c.m_LdMeter[i];
                    notOwn[n] = c.m_LdNotOwn[i];
                    const int k = c.m_LdKind[i];
                    const double f = k == 1 ? f1 : (k == 2 ? f2 : f3);
                    NP[n] *= f;
                    NQ[n] *= f * fq;
                }
        r.PLoad = 0;
        sQload = 0;
        for (int n = 0; n < nN; ++n)
            r.PLoad += NP[n], sQload += NQ[n];

        // sweeps
        bool collapse = false;
        // The sweep budget is shared by all passes and not reset. Once 25 are used, the remaining
        // damped passes change only factors and loads and keep the losses of the last sweep.
        // Direct passes then have up to 125 in all.
        while (sweeps < (direct ? 125 : 25)) {
            largestMove = spread = 0;
            ++sweeps;
            Pf.fill(0);
            Qf.fill(0);
            r.dPline = r.dPtr = r.dPall = r.XXown = r.XXall = r.IZbal = r.Pnotown = 0;
            double dPsum = 0, dQsum = 0;
            // Backward sweep, deepest level first: the flow of a node must hold all its children,
            // with their losses, before it is passed to its parent. Voltages stay fixed here.
            for (int L = c.m_Depth; L >= 1; --L)
                for (int n = 0; n < nN; ++n) {
                    if (c.m_NodeLevel[n] != L)
                        continue;
                    const int b = c.m_NodeFeedBr[n], p = c.m_NodeParent[n];
                    // No-load losses follow the square of the parent's voltage; 0.001 turns kW
                    // into MW. At 10.5 kV on a 10 kV network ku is 1.1025 * 0.001.
                    double ku = U[p] * U[p] / (Unom * Unom) * 0.001;
                    Pf[n] += NP[n];
                    // The charging power of the branch lowers the reactive flow. Qc is in kvar,
                    // hence the division by 1000 to reach Mvar.
                    const double Qc = U[n] * U[n] * c.m_BrB[b] * 0.001;
                    Qf[n] = NQ[n] + Qf[n] - Qc / 1000;
                    const double S2 = Pf[n] * Pf[n] + Qf[n] * Qf[n];
                    double dP = c.m_BrR[b] * S2 / (U[n] * U[n]);
                    double dQ = c.m_BrX[b] * S2 / (U[n] * U[n]);
                    // A takes the load losses from the mean load to the maximum; Z turns a mean
                    // loss in MW into kWh per day. The no-load part needs no such factor, only 24
                    // hours times 1000.
                    dPmax[n] = (ku * Px[n] + dP * A) * 1000;
                    dWp[n] = (ku * Px[n] * 24000 + Z * dP) * days;
                    // With the meter flag set, the losses of this node are neither passed up to
                    // the parent nor added to the sums. Both per-node results are already
                    // computed, and only dPmax is cleared; dWp keeps its value.
                    if (meter[n] == "1") {
                        dPmax[n] = 0;
                        ku = dP = dQ = 0;
                    } else {
                        Pf[n] += ku * Px[n] + dP + c.m_BrIz[b];
                        Qf[n] += ku * Qx[n] + dQ;
                    }
                    Pf[p] += Pf[n];
                    Qf[p] += Qf[n];
                    // No-load losses of nodes marked not own stay out of XXown, and their load is
                    // gathered in Pnotown instead. XXall takes both groups.
                    if (notOwn[n] == "0")
                        r.XXown += ku * Px[n] + c.m_BrIz[b];
                    else
                        r.Pnotown += NP[n];
                    r.dPall += dP;
                    r.XXall += c.m_BrIz[b] + ku * Px[n];
                    dPsum += ku * Px[n] + dP;
                    dQsum += dQ + ku * Qx[n] - Qc / 1000;
                    // Ownership of the branch is a separate flag from that of the load: only
                    // branches with "0" enter the line and transformer losses and IZbal, while
                    // dPall above has every branch.
                    if (c.m_BrBal[b] == "0") {
                        r.IZbal += c.m_BrIz[b];
                        if (c.m_BrIsTr[b])
                            r.dPtr += dP;
                        else
                            r.dPline += dP;
                    }
                }
            // These two carry the losses into the power balance of the next pass, which is how
            // sweeps and factors influence each other.
            dPest = dPsum;
            sdQ = dQsum;
            maxDrop = 0;
            bool moved = false;
            // Forward sweep, top level first, because each node needs the new voltage of its
            // parent.
            for (int L = 1; L <= c.m_Depth; ++L)
                for (int n = 0; n < nN; ++n) {
                    if (c.m_NodeLevel[n] != L)
                        continue;
                    const int b = c.m_NodeFeedBr[n];
                    const double Up = U[c.m_NodeParent[n]];
                    const double P = Pf[n], Q = Qf[n], R = c.m_BrR[b], X = c.m_BrX[b];
                    // Lengthwise and crosswise parts of the voltage drop. For Up = 10.5, P = 1, Q
                    // = 0.5, R = 2, X = 1 they are 2.5 / 10.5 = 0.238 and 0, so the node gets
                    // 10.262 kV.
                    const double dU1 = (P * R + Q * X) / Up, dU2 = (P * X - Q * R) / Up;
                    const double U2 = (Up - dU1) * (Up - dU1) + dU2 * dU2;
                    double u = U2 > 0.1 * Unom * Unom ? std::sqrt(U2) : Unom;
                    maxDrop = std::max(maxDrop, U1 - u);
                    largestMove = std::max(largestMove, std::fabs(u - U[n]));
                    spread = std::max(spread, std::fabs(U1 - u));
                    if (std::fabs(u - U[n]) > 0.02)
                        moved = true;
                    // One node outside 0.5 to 2 times the nominal voltage marks the whole feeder
                    // as collapsed. The sweep is finished with the nominal voltage in its place,
                    // and then both loops end.
                    if (u < 0.5 * Unom || u > 2 * Unom) {
                        collapse = true;
                        u = Unom;
                    }
                    U[n] = u;
                }
            if (collapse || !moved)
                break;
        }
        if (collapse) {
            r.state = 2;
            break;
        }
        // balanced within 0.0001 MW and 0.002 Mvar and within 1e-4 of the
        // mean power, the voltages settled within 0.02 kV and 1e-4 of their
        // spread from the supply voltage
        const double rel = 1e-4;
        // The stricter limit of each pair applies: for Pavg = 0.5 MW the active gap must be within
        // 0.00005 MW, for 2 MW within 0.0001. Qmis dates from the start of the pass, while the
        // active gap already uses the new loads and losses.
        if (!((Pavg != 0 && std::fabs(Pavg - r.PLoad - dPest) > std::min(0.0001, rel * Pavg))
              || std::fabs(Qmis) > std::min(0.002, rel * Pavg)
              || largestMove > std::min(0.02, rel * spread)))
            break;
        // A factor resting on its limit can make the balance unreachable. If neither voltages nor
        // factors move any more, further direct passes would repeat the same numbers, so the loop
        // ends with the gap left open.
        bool unmoved = largestMove <= std::min(0.02, rel * spread);
        const double after[4] = {f1, f2, f3, fq};
        for (int i = 0; i < 4; ++i)
            unmoved = unmoved && std::fabs(after[i] - before[i]) <= 1e-12 * std::max(1.0, std::fabs(after[i]));
        if (direct && unmoved)
            break;
    }
    // Nodes of negative level were skipped by the sweeps and still hold the starting voltage; they
    // are reported with 0 instead. Node 0 is left alone.
    for (int n = 1; n < nN; ++n)
        if (c.m_NodeLevel[n] < 0 && c.m_NodeNo[n] > 0)
            U[n] = 0;
    r.du = maxDrop / U1 * 100;
    r.dP = dPest;
    // After a collapse the sums belong to a broken sweep and are cleared, but PLoad, Pnotown and
    // the per-node values stay as they are.
    if (r.state == 2) {
        r.du = 0;
        r.dPline = r.dPtr = r.dPall = r.XXown = r.XXall = r.IZbal = r.dP = 0;
    }
    // Without metered energy the feeder's energy is the kind 1 load plus losses, in thousand kWh.
    // If there is none, and no load that is not own either, A has nothing to scale and becomes 1.
    if (Pavg == 0) {
        const double E = P1 * 24 * days + (r.dPall * Z * 0.001 + r.XXall * 24) * days;
        if ((P1 <= 0 || E == 0) && r.Pnotown == 0)
            r.A = 1;
    }
    r.U = U;
    r.dWp = dWp;
    r.dPmax = dPmax;
    return r;
}

// Input and results of one 0.4 kV line. The sign of wp selects the case: positive is a given part
// of the feeder's energy, negative an energy that comes on top of it, and 0 means the line shares
// what is left. The order of the fields matters, as feederVector fills them by position.
struct Line04 {
    int type, n;
    double L, L3, L1, F, dn, dr, kz, tg, wp, W = 0, dW = 0, dW3 = 0, J = 0, dU = 0;
};

struct Plain04 {
    double dW = 0, W04 = 0, own = 0, sumW = 0, sumNJ = 0, maxdU = 0;
    QVector<Line04> lines;
};

// 0.4 kV losses of a feeder's lines, step by step
Plain04 plainFid04(QVector<Line04> ls, double E, double days, double tRes)
{
    Plain04 r;
    double sumNF = 0, Wneg = 0, Wgiven = 0, F0 = 0;
    for (Line04 &l : ls) {
        sumNF += l.n * l.F;
        // A negative wp is kept apart in Wneg and does not reduce the energy to be shared. F0
        // collects the cross-sections of the lines that will share the rest.
        if (l.wp < 0) {
            l.W = -l.wp;
            Wneg += -l.wp;
        } else if (l.wp > 0) {
            l.W = l.wp;
            Wgiven += l.wp;
        } else if (l.L + l.L3 + l.L1 + l.F > 0) {
            F0 += l.n * l.F;
        }
    }
    double R;
    if (sumNF > 0 && E > 0) {
        // Given energies may exceed E by up to 1 percent: with E = 100 and 101 given, R is -1 and
        // is cut to 0 below. Beyond that they are scaled down.
        if (Wgiven * 100 / E - 100 <= 1) {
            R = E - Wgiven;
        } else {
            // Scaling splits E by cross-section between given and sharing lines. With E = 3, 6
            // given, F0 = 50 and sumNF = 100 the factor is 0.5 * 0.5 = 0.25, so the given lines
            // keep 1.5 and R is the other 1.5.
            for (Line04 &l : ls)
                if (l.wp > 0) {
                    l.wp *= (E / Wgiven) * (1 - F0 / sumNF);
                    l.W *= (E / Wgiven) * (1 - F0 / sumNF);
                }
            R = (F0 / sumNF) * E;
        }
    } else {
        R = std::max(0.0, E - Wgiven);
    }
    const double Rp = R < 0 ? 0 : R;
    // Resistance changes by 0.4 percent per degree from 20: at -5 degrees Kt is 0.9.
    const double Kt = 1 + 0.004 * (tRes - 20);
    for (Line04 &l : ls) {
        const double n = l.n;
        // The rest is shared by total cross-section: two conductors of 50 and one of 100 get half
        // each. A line with no length and no cross-section gets nothing.
        if (l.wp == 0)
            l.W = l.L + l.L3 + l.L1 + l.F > 0 ? Rp * n * l.F / F0 : 0;
        r.sumW += l.W;
        // Branches count with part of their length. L1 enters Leq only, so dW3 is the loss without
        // the L1 part.
        const double L3eq = l.L + 0.44 * l.L3, Leq = L3eq + 0.22 * l.L1;
        // The uneven load curve raises the losses: kz = 0.5 gives 2 / 1.5 = 1.333 and kz = 1 gives
        // 1. A missing kz also gives 1 and avoids a division by zero.
        const double Kf = l.kz > 0 ? (2 * l.kz + 1) / (3 * l.kz) : 1;
        // The cast drops the fraction, so the limit is 5 for one line and 4 for two or more: 1 /
        // 1.414 + 4 = 4.7 becomes 4.
        const double Jlim = int(1 / std::sqrt(n) + 4);
        // With dr above 1 the whole block is skipped, and losses, current density and voltage drop
        // stay 0.
        if (l.dr <= 1) {
            const double kd = l.dn <= 1 ? 1 - l.dn : 1;
            const double B = Kf * (7.78 - 2.67 * l.dr - 1.48 * l.dr * l.dr) * (0.14 * l.dr + 1.25)
                             * (1 + l.tg * l.tg) * (l.W * kd) * (l.W * kd) / l.F / days / n / n
                             * Kt;
            l.dW = Leq * B;
            l.dW3 = L3eq * B;
            // Without kz the density cannot be computed and is set to 50, far above Jlim. The
            // limit below then cuts the losses: for n = 1 and types up to 2 by (5 / 50) squared,
            // to 1 percent.
            if (l.kz <= 0) {
                l.J = 50;
                l.dU = 0;
            } else {
                l.J = std::fabs(l.W) * 63.38 * std::sqrt(1 + l.tg * l.tg) / n / days / l.F;
                double dU0 = (1 - 0.5 * l.dr) * (std::fabs(l.W) * kd / n / n / days / 24 / l.kz)
                             * (0.333 * (l.L1 + l.L3) + l.L) * (1.1 - 0.2 / n) * Kt;
                // The drop is linear in the current, so it is cut by the plain ratio, while the
                // losses below take its square. This comes before the factor 1.73 for types 3 and
                // 4, which affects only the cut of the losses.
                if (l.J > Jlim)
                    dU0 *= Jlim / l.J;
                double du = dU0;
                if (l.type == 1)
                    du = (32 / l.F + 0.4 * l.tg) * dU0 / 0.38 / 0.0038;
                else if (l.type == 2)
                    du = (32 / l.F) * dU0 / 0.38 / 0.0038;
                else if (l.type == 3)
                    du = (32 / l.F + 0.4 * l.tg) * dU0 / 0.22 / 0.0022;
                else if (l.type == 4)
                    du = (32 / l.F) * dU0 / 0.22 / 0.0022;
                l.dU = du > 100 ? 100 : du;
            }
        }
        if (l.type > 2) {
            l.dW *= 3;
            l.dW3 *= 3;
            l.J *= 1.73;
        }
        if (l.J > Jlim) {
            l.dW *= (Jlim / l.J) * (Jlim / l.J);
            l.dW3 *= (Jlim / l.J) * (Jlim / l.J);
        }
        // A line cannot lose more than flows into it. dW3 is cut afterwards, as it must not exceed
        // the final dW.
        if (l.W > 0 && l.dW > l.W)
            l.dW = l.W;
        l.dW3 = std::min(l.dW3, l.dW);
        if (Leq != 0)
            r.own += l.W;
        r.dW += l.dW;
        r.sumNJ += n * l.J;
        if (l.dU > r.maxdU)
            r.maxdU = l.dU;
    }
    // Energies with negative wp are added to E here. The own part counts only lines that have a
    // length, and is kept within this total.
    r.W04 = E + Wneg;
    r.own = std::min(r.own, r.W04);
    r.lines = ls;
    return r;
}

// The tolerance is absolute near zero and relative for large values, and it does not depend on
// which argument is the expected one.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * (1 + std::fabs(a) + std::fabs(b));
}
}  // namespace

// Qt Test pairs the slots by name: a slot ending in _data supplies the rows for the slot without
// that ending.
class TstReview : public QObject
{
    Q_OBJECT
private slots:
    void iterationStepByStep_data();
    void iterationStepByStep();
    void fid04StepByStep_data();
    void fid04StepByStep();
    void feederVector_data();
    void feederVector();
};

void TstReview::iterationStepByStep_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<double>("energyScale");
    for (int s = 1; s <= 12; ++s)
        QTest::newRow(qPrintable("seed " + QString::number(s))) << s << 1.0;
    // The named rows reach branches the ordinary energies may not: factor 0 takes the path without
    // energy, 40 loads the network hard, and 0.05 leaves far less energy than the entered loads
    // suggest.
    QTest::newRow("no energy") << 21 << 0.0;
    QTest::newRow("heavy") << 22 << 40.0;
    QTest::newRow("light") << 23 << 0.05;
}

void TstReview::iterationStepByStep()
{
    QFETCH(int, seed);
    QFETCH(double, energyScale);
    // The seed drives everything that follows, so an extra draw changes all later values. Draws
    // inside one argument list have no fixed order in C++; this does no harm, as no expected
    // numbers are stored and both calculations use the same network.
    QRandomGenerator rnd(seed);
    fc::Case k;
    p_Iz = 1;
    k.centre["umin"] = "10.2";
    k.centre["umax"] = "10.6";
    k.lineBrand("L", 0.6, 0.38, 70, 2.7);
    k.lin << QStringList{"K", "95", "1", "0.33", "0.08", "80", "1", "240"};
    k.trBrand("T4", 400, 3.4, 11, 1.05, 8);
    k.trBrand("T6", 630, 1.9, 7, 1.3, 12);
    k.feeder("1", energyScale * (300 + rnd.bounded(1500)),
             {{"tg_fid", "0.45"}, {"ind_tg", "1"}});
    const int lines = 4 + rnd.bounded(30);
    // Section i starts at a random node from 0 to i - 1, so it always hangs on an existing node
    // and the feeder is a tree without loops.
    for (int i = 1; i <= lines; ++i)
        k.section(line(int(rnd.bounded(i)), i, rnd.bounded(3) == 0 ? "K" : "L",
                       0.1 + 2 * rnd.generateDouble(),
                       {{"kbal", rnd.bounded(6) == 0 ? "1" : "0"}}));
    for (int t = 0; t < lines / 2 + 2; ++t) {
        const int kind = 1 + rnd.bounded(3);
        // For kind 2 nagr is a fraction, here 0.2 to 0.8; for the other kinds it is a load of 20
        // to 119.
        const double nagr = kind == 2 ? 0.2 + 0.6 * rnd.generateDouble() : 20 + rnd.bounded(100);
        k.section(trans(1 + int(rnd.bounded(lines)), 500 + t, rnd.bounded(2) ? "T4" : "T6",
                        {{"tip_nagr", QString::number(kind)},
                         {"nagr", QString::number(nagr)},
                         {"ind_tg", rnd.bounded(3) == 0 ? "1" : "0"},
                         {"tg_tp", "0.7"},
                         {"uchet_top", rnd.bounded(6) == 0 ? "1" : "0"},
                         {"kbal", rnd.bounded(5) == 0 ? "1" : "0"}}));
    }
    k.write();
    CalcRadial c;
    c.CalcUR("1", 2, 0, 0, 0);
    // Without these two checks an unbuilt feeder would pass, since both calculations would then
    // agree on nothing.
    QVERIFY(c.m_Depth >= 1);
    QVERIFY(c.m_U1 > 10.2);

    const double days = 30;
    const double Pavg = c.m_FidP;
    int tip = 1;
    const CalcRadial::LoadModel m = CalcRadial::MeanLoadModel(tip, 0.5, 1.1, false, 0, 0);
    // The order matters: the reference reads c as CalcUR left it, before MeanLoadFlow writes the
    // node voltages and losses that are compared at the end.
    const Plain want = plainIteration(c, Pavg, days, 0.45, m);
    const CalcRadial::MeanFlow got = c.MeanLoadFlow(Pavg, days, 0.45, m);
    const CalcRadial::FlowSums &s = got.sums;
    QCOMPARE(got.state, want.state);
    QVERIFY2(near(s.PLoad, want.PLoad), qPrintable(QString::number(s.PLoad - want.PLoad)));
    QVERIFY(near(s.dPline, want.dPline));
    QVERIFY(near(s.dPtr, want.dPtr));
    QVERIFY(near(s.dPall, want.dPall));
    QVERIFY(near(s.XXown, want.XXown));
    QVERIFY(near(s.XXall, want.XXall));
    QVERIFY(near(s.IZbal, want.IZbal));
    QVERIFY(near(s.Pnotown, want.Pnotown));
    QVERIFY(near(s.dPloss, want.dP));
    QVERIFY(near(got.du, want.du));
    QVERIFY(near(got.model.A, want.A));
    for (int n = 0; n < c.m_nNodes; ++n) {
        QVERIFY(near(c.m_NodeU[n], want.U[n]));
        QVERIFY(near(c.m_NodedWp[n], want.dWp[n]));
        QVERIFY(near(c.m_NodedPmax[n], want.dPmax[n]));
    }
}

void TstReview::fid04StepByStep_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<double>("E");
    for (int s = 1; s <= 10; ++s)
        QTest::newRow(qPrintable("seed " + QString::number(s))) << s << 40.0 + 30 * s;
    // With so little energy a positive wp of 1 to 30 soon exceeds E, which leads into the scaling
    // branch.
    QTest::newRow("given above E") << 31 << 3.0;
    QTest::newRow("no energy") << 32 << 0.0;
}

void TstReview::fid04StepByStep()
{
    QFETCH(int, seed);
    QFETCH(double, E);
    QRandomGenerator rnd(seed);
    fc::Case k;
    // Must match the -5 passed to plainFid04 below, just as podkl 4 matches its 30 - 4 days.
    pT_RES = -5;
    k.feeder("1", 1000, {{"podkl", "4"}, {"dola04r", "30"}});
    QVector<Line04> ls;
    const int count = 1 + rnd.bounded(8);
    for (int i = 0; i < count; ++i) {
        Line04 l;
        l.type = rnd.bounded(5);
        l.n = 1 + rnd.bounded(3);
        l.L = rnd.bounded(4) == 0 ? 0 : 0.1 + rnd.generateDouble();
        l.L3 = rnd.bounded(2) * rnd.generateDouble();
        l.L1 = rnd.bounded(2) * rnd.generateDouble();
        l.F = QVector<double>{16, 25, 35, 50, 70, 95}[rnd.bounded(6)];
        // Now and then a limit value is drawn on purpose: dn = 1 makes the useful energy zero, dr
        // = 1.2 skips the loss formula, and kz = 0 takes the path without a load factor.
        l.dn = rnd.bounded(5) == 0 ? 1.0 : 0.3 * rnd.generateDouble();
        l.dr = rnd.bounded(6) == 0 ? 1.2 : rnd.generateDouble();
        l.kz = rnd.bounded(6) == 0 ? 0.0 : 0.2 + 0.6 * rnd.generateDouble();
        l.tg = 0.2 + rnd.generateDouble();
        const int w = rnd.bounded(3);
        l.wp = w == 0 ? 0.0 : (w == 1 ? 1 + rnd.bounded(30) : -double(1 + rnd.bounded(10)));
        ls << l;
        // Seventeen digits bring a double back from text unchanged. With the default six, the
        // tested class would calculate with other lengths than the reference.
        k.f04 << fx::row(attrFid04,
                         {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", "1"},
                          {"nlin", QString::number(i + 1)}, {"nazv", "Л" + QString::number(i)},
                          {"tip_lin", QString::number(l.type)}, {"kol_vo", QString::number(l.n)},
                          {"dlina", QString::number(l.L, 'g', 17)},
                          {"dlina3f", QString::number(l.L3, 'g', 17)},
                          {"dlina1f", QString::number(l.L1, 'g', 17)},
                          {"f_faz", QString::number(l.F)}, {"d_n", QString::number(l.dn, 'g', 17)},
                          {"d_rasp", QString::number(l.dr, 'g', 17)},
                          {"k_zap", QString::number(l.kz, 'g', 17)},
                          {"tg", QString::number(l.tg, 'g', 17)}, {"wp", QString::number(l.wp)}});
    }
    k.write();
    CalcFid04 f("1", 0, E);
    const Plain04 want = plainFid04(ls, E, 30 - 4, -5);
    QVERIFY2(near(f.m_dW04, want.dW), qPrintable(QString::number(f.m_dW04 - want.dW)));
    QVERIFY(near(f.m_W04, want.W04));
    QVERIFY(near(f.m_W04own, want.own));
    QCOMPARE(f.m_Rows.size(), count + 1);
    for (int i = 0; i < count; ++i) {
        const Line04 &l = want.lines[i];
        const QStringList &row = f.m_Rows[i];
        QCOMPARE(row.value(12), QString::number(l.J, 'f', 2));
        // energies and losses in thousand kWh with three decimals, as on the loss pages
        QCOMPARE(row.value(13), QString::number(l.W, 'f', 3));
        QCOMPARE(row.value(14), QString::number(l.dW, 'f', 3));
        QCOMPARE(row.value(15), QString::number(l.dW3, 'f', 3));
        QCOMPARE(row.value(18), QString::number(l.dU, 'f', 2));
    }
    const QStringList &total = f.m_Rows.last();
    const double maxdU = want.maxdU;
    // The totals row leaves a cell blank where the rounded value would read 0.00, and the loss
    // percentage below does the same.
    QCOMPARE(total.value(18), maxdU > 0.005 ? QString::number(maxdU, 'f', 2) : QString());
    // losses in % of the energy into these lines (column 13), not of the
    // share stored in the feeder row (enerp 1000 x 30 %)
    const QString pct = QString::number(want.dW / want.sumW * 100, 'f', 2);
    QCOMPARE(total.value(17), pct == "0.00" ? QString() : pct);
}

void TstReview::feederVector_data()
{
    QTest::addColumn<int>("seed");
    for (int s = 1; s <= 24; ++s)
        QTest::newRow(qPrintable("seed " + QString::number(s))) << s;
}

void TstReview::feederVector()
{
    QFETCH(int, seed);
    QRandomGenerator rnd(seed);
    fc::Case k;
    // The settings are drawn per seed, so the rows mix their combinations. pr_Bal appears nowhere
    // in the expected values: the vector must come out the same with it on or off.
    p_Iz = rnd.bounded(2);
    p_tranz = rnd.bounded(2);
    pr_Bal = rnd.bounded(3) == 0;
    pk_Nagr = rnd.bounded(3) == 0 ? 0.9 : 1.0;
    k.centre["umin"] = "10.1";
    k.centre["umax"] = "10.5";
    k.lineBrand("L", 0.6, 0.38, 70, 2.7);
    k.lin << QStringList{"K", "95", "1", "0.33", "0.08", "80", "1", "240"};
    k.trBrand("T4", 400, 3.4, 11, 1.05, 8);
    k.trBrand("T6", 630, 1.9, 7, 1.3, 12);
    k.trBrand("TR", 0);
    const double podkl = rnd.bounded(3) == 0 ? 5 : 0;
    const double enerp = 400 + rnd.bounded(1200);
    const int rasDoli = 1 + rnd.bounded(4);
    const double dola04 = rnd.bounded(90);
    // 5000 is above every possible enerp, which reaches at most 1599, so a quarter of the draws on
    // average exceed what the feeder can deliver.
    const double ener04 = rnd.bounded(4) == 0 ? 5000 : rnd.bounded(300);
    k.feeder("1", enerp,
             {{"podkl", QString::number(podkl)}, {"ras_doli", QString::number(rasDoli)},
              {"dola04", QString::number(dola04)}, {"ener04", QString::number(ener04)},
              {"dola04r", "12.5"}});
    const int lines = 3 + rnd.bounded(20);
    for (int i = 1; i <= lines; ++i)
        k.section(line(int(rnd.bounded(i)), i, rnd.bounded(3) == 0 ? "K" : "L",
                       0.1 + 2 * rnd.generateDouble(),
                       {{"kbal", rnd.bounded(6) == 0 ? "1" : "0"}}));
    double transit = 0;
    for (int t = 0; t < lines / 2 + 2; ++t) {
        const int kind = 1 + rnd.bounded(3);
        const double nagr = kind == 2 ? 0.2 + 0.6 * rnd.generateDouble() : 10 + rnd.bounded(60);
        // Some loads hang on the TR type of power 0 and are added to the transit sum. Because the
        // test adds up nagr itself, the value is written with 17 digits.
        const bool outlet = kind != 3 && rnd.bounded(5) == 0;
        if (outlet)
            transit += nagr * pk_Nagr;
        k.section(trans(1 + int(rnd.bounded(lines)), 500 + t,
                        outlet ? "TR" : (rnd.bounded(2) ? "T4" : "T6"),
                        {{"tip_nagr", QString::number(kind)},
                         {"nagr", QString::number(nagr, 'g', 17)},
                         {"uchet_top", rnd.bounded(6) == 0 ? "1" : "0"},
                         {"kbal", rnd.bounded(5) == 0 ? "1" : "0"}}));
    }
    k.f04 << fx::row(attrFid04, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", "1"},
                                 {"nlin", "1"}, {"nazv", "Л1"}, {"tip_lin", "1"},
                                 {"kol_vo", "2"}, {"dlina", "0.8"}, {"f_faz", "50"},
                                 {"k_zap", "0.4"}, {"tg", "0.6"}, {"wp", "0"}})
          << fx::row(attrFid04, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", "1"},
                                 {"nlin", "2"}, {"nazv", "Л2"}, {"tip_lin", "2"},
                                 {"kol_vo", "1"}, {"dlina", "0.3"}, {"f_faz", "95"},
                                 {"k_zap", "0.5"}, {"tg", "0.4"}, {"wp", "-7"}});
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    QCOMPARE(c.m_FidResults.size(), 1);
    // Copied before MeanLoadFlow runs on the same object again.
    const LossVector v = c.m_FidResults[0];

    // the same feeder model once more, for the sums of the iteration
    const double days = 30 - podkl;
    int tip = 1;
    const CalcRadial::LoadModel m = CalcRadial::MeanLoadModel(tip, 0.5, 1.1, false, 0, 0);
    const CalcRadial::MeanFlow flow = c.MeanLoadFlow(c.m_FidP, days, 0.5, m);
    QCOMPARE(flow.state, 0);
    const CalcRadial::FlowSums &s = flow.sums;
    const double W = enerp * pk_Nagr, Z = m.Z;
    // Losses in thousand kWh. What remains of W after them and after the loads that are not own is
    // the most the 0.4 kV side can receive, never below 0.
    const double Ltot = (s.dPall * Z * 0.001 + s.XXall * 24) * days;
    const double avail = std::max(0.0, W - s.Pnotown * 24 * days - Ltot);
    // The entered energy may exceed W less losses by 0.1 at most. With W = 1000 and Ltot = 40 the
    // threshold is 960.1, and an ener04 of 5000 is replaced by avail.
    double rest = W - Ltot, threshold = rest + 0.1;
    if (rest < 0)
        threshold = 0.1, rest = 0;
    double E04 = ener04;
    // The steps run in this order: mode 2 takes a percentage of W, too large a value falls back to
    // avail, and modes 3 and 4 take avail outright. The last two depend on p_tranz, and mode 1
    // keeps the entered energy if it fits.
    if (rasDoli == 2 && p_tranz != 1)
        E04 = std::min(W * dola04 * 0.01, avail);
    if (E04 > threshold)
        E04 = avail;
    if (rasDoli > 2 && p_tranz == 0)
        E04 = avail;
    const double share = avail / W * 100;

    QVector<Line04> ls(2);
    // The same two lines as in the table above, field by field. The second has a negative energy,
    // so it adds 7 to the total and leaves E04 whole to the first.
    ls[0] = Line04{1, 2, 0.8, 0, 0, 50, 0, 0, 0.4, 0.6, 0};
    ls[1] = Line04{2, 1, 0.3, 0, 0, 95, 0, 0, 0.5, 0.4, -7};
    const Plain04 f04 = plainFid04(ls, E04, days, 20);

    LossVector w(24, 0.0);
    w[1] = W;
    // Values 1 to 13 are energies in thousand kWh, 14 is the voltage drop in percent, and 15 to 23
    // are powers in kW. Value 0 is expected to stay 0.
    w[2] = p_tranz == 1 ? 0 : transit;
    w[3] = f04.W04;
    w[4] = std::min(f04.own, w[3]);
    w[5] = Z * s.dPline * days * 0.001;
    w[6] = Z * s.dPtr * days * 0.001;
    w[7] = w[5] + w[6];
    w[8] = s.XXown * 24 * days;
    w[9] = s.IZbal * 24 * days;
    w[10] = w[8] + w[9];
    w[11] = w[5] + w[6] + w[8];
    w[12] = f04.dW;
    w[13] = w[11] + w[12];
    w[14] = flow.du;
    w[15] = s.PLoad * 1000;
    w[16] = w[15] * w[3] / w[1];
    // The part of the mean load that belongs to the 0.4 kV side, in proportion to the energies.
    w[17] = s.dPline * 1000;
    w[18] = s.dPtr * 1000;
    w[19] = w[17] + w[18];
    w[20] = s.XXown * 1000;
    w[21] = w[19] + w[20];
    w[22] = w[12] * 1000 / (24 * days);
    // From thousand kWh to mean kW: 7.2 over 30 days is 7200 / 720 = 10.
    w[23] = w[21] + w[22];
    for (int j = 0; j < 24; ++j)
        QVERIFY2(near(v[j], w[j]), qPrintable(QString("value %1: %2, by hand %3")
                                                  .arg(j)
                                                  .arg(v[j], 0, 'g', 12)
                                                  .arg(w[j], 0, 'g', 12)));

    // the calculated 0.4 kV energy and share go back into the feeder table
    const TableRows fid = ReadShablonXML("fider", attrFid, "FIDER");
    const QStringList &row = fid.value(0);
    // The table is updated only when the load coefficient is 1. With 0.9 the share must still be
    // the 12.5 entered at the start.
    if (pk_Nagr == 1.0) {
        QCOMPARE(row.value(attrFid.indexOf("ener04")), QString::number(E04, 'f', 3));
        QCOMPARE(row.value(attrFid.indexOf("dola04r")), QString::number(share, 'f', 2));
    } else {
        QCOMPARE(row.value(attrFid.indexOf("dola04r")), QString("12.5"));
    }
}

QTEST_GUILESS_MAIN(TstReview)
#include "tst_review.moc"
