// Radial load flow of one feeder: node loads, backward and forward sweeps
// over the level buckets, and the mean-load iteration that matches the
// feeder's energy.
#include "CalcRadial.h"
#include "FixedText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

CalcRadial::LoadModel CalcRadial::MeanLoadModel(int &tipRas, double zpKzapol, double zpKfor,
                                                bool own, double fidKzapol, double fidKfor)
{
    LoadModel m;
    if (tipRas > 2 || tipRas == 0)
        tipRas = 1;
    if (tipRas == 1) {
        const double kz = own ? fidKzapol : zpKzapol;
        if (kz < 0.01 || kz > 1) {
            m.kz = 0.5;
            m.A = 2;
            m.Z = 32640;
        } else {
            m.kz = kz;
            m.A = 1 / kz;
            m.Z = (m.A + 2) * 8000 * 1.02;
        }
    } else {
        const double kf = own ? fidKfor : zpKfor;
        if (kf < 1) {
            m.Z = 25704;
            m.A = 3 * 1.05 - 2;
        } else {
            m.A = 3 * kf - 2;
            m.Z = kf * 24000 * 1.02;
        }
        m.kz = 1 / m.A;
    }
    return m;
}

namespace {
// the flag texts "0" / "1" compared without the general string comparison
inline bool isFlag(const QString &text, ushort c)
{
    return text.size() == 1 && text.at(0).unicode() == c;
}
}  // namespace

void CalcRadial::Undone::add(bool pOut, double mp, bool qOut, double mq, bool uOut, double mv)
{
    if (pOut && !(std::abs(mp) <= std::abs(misP))) {
        p = true;
        misP = mp;
    }
    if (qOut && !(std::abs(mq) <= std::abs(misQ))) {
        q = true;
        misQ = mq;
    }
    if (uOut && !(mv <= move)) {
        u = true;
        move = mv;
    }
}

QString CalcRadial::Undone::text(const QString &rel) const
{
    QStringList parts;
    if (p)
        parts << "небаланс P " + rel + " " + calc::shortNumber(misP) + " МВт";
    if (q)
        parts << "небаланс Q " + rel + " " + calc::shortNumber(misQ) + " Мвар";
    if (u)
        parts << "напряжения не установились: сдвиг " + rel + " " + calc::shortNumber(move)
                     + " кВ";
    return parts.join(", ");
}

void CalcRadial::SetNodeLoads(const QVector<double> &loadP, double f1, double f2, double f3,
                              double fq, FlowSums &s)
{
    const int n = m_nNodes;
    const int nLoads = m_LdNode.size();
    m_NodeP.fill(0.0, n);
    m_NodeQ.fill(0.0, n);
    if (m_FlMeter.size() != n || m_FlOwn.size() != n) {
        m_FlMeter.fill(0, n);
        m_FlOwn.fill(1, n);
    }
    m_LdNodeIdx.resize(nLoads);
    int *idx = m_LdNodeIdx.data();
    double *NP = m_NodeP.data(), *NQ = m_NodeQ.data();
    double *NPx = m_NodePx.data(), *NQx = m_NodeQx.data();
    char *flMeter = m_FlMeter.data(), *flOwn = m_FlOwn.data();
    const int *nodeNo = m_NodeNo.constData();
    const int *ldNode = m_LdNode.constData();
    // a load beyond one of the per-load arrays takes that array's default
    auto at = [](const QVector<double> &v, int i) { return i < v.size() ? v.constData()[i] : 0.0; };
    const int nKind = m_LdKind.size();
    const int *ldKind = m_LdKind.constData();
    const int nNodeNo = m_NodeNo.size();
    // loads in order: a later load at the same node replaces an earlier one
    for (int i = 0; i < nLoads; ++i) {
        int k = idx[i];
        if (k < 0 || k >= n || k >= nNodeNo || nodeNo[k] != ldNode[i])
            k = idx[i] = NodeIndex(ldNode[i]);
        if (k < 0)
            continue;
        const int kind = i < nKind ? ldKind[i] : 3;
        const double f = kind == 2 ? f2 : (kind == 3 ? f3 : f1);
        const double p = at(loadP, i);
        NP[k] = p * f;
        NQ[k] = p * at(m_LdTg, i) * f * fq;
        NPx[k] = at(m_LdPx, i);
        NQx[k] = at(m_LdQx, i);
        if (i < m_LdMeterFlag.size()) {
            flMeter[k] = m_LdMeterFlag.at(i);
            if (i < m_LdMeter.size() && k < m_NodeMeter.size())
                m_NodeMeter[k] = m_LdMeter.at(i);
        }
        if (i < m_LdNotOwnFlag.size()) {
            flOwn[k] = !m_LdNotOwnFlag.at(i);
            if (i < m_LdNotOwn.size() && k < m_NodeNotOwn.size())
                m_NodeNotOwn[k] = m_LdNotOwn.at(i);
        }
    }
    s.PLoad = s.QLoad = 0;
    for (int k = 0; k < n; ++k) {
        s.PLoad += NP[k];
        s.QLoad += NQ[k];
    }
}

void CalcRadial::BackwardSweep(const FlowOptions &o, FlowSums &s)
{
    SweepFlows(o, s);
    SweepLosses(o);
}

void CalcRadial::SweepFlows(const FlowOptions &o, FlowSums &s)
{
    const int n = m_nNodes;
    m_NodePflow.fill(0.0, n);
    m_NodeQflow.fill(0.0, n);
    s.dPline = s.dPtr = s.dPall = s.XXown = s.XXall = s.IZbal = s.Pnotown = 0;
    s.dPloss = s.dQ = s.QxxNet = 0;
    if (m_Depth < 1 || m_LevelStart.size() < 2)
        return;
    if (m_FlMeter.size() != n || m_FlOwn.size() != n) {
        // no topology since the node arrays changed: nothing metered, all own
        m_FlMeter.fill(0, n);
        m_FlOwn.fill(1, n);
    }
    if (m_BrCompany.size() != m_nBr) {
        m_BrCompany.resize(m_nBr);
        for (int b = 0; b < m_nBr; ++b)
            m_BrCompany[b] = isFlag(m_BrBal.value(b), '0');
    }
    m_NodeSweep.resize(4 * n);

    const double unom2 = o.uNom * o.uNom;
    const double *U = m_NodeU.constData();
    const double *NP = m_NodeP.constData(), *NQ = m_NodeQ.constData();
    const double *NPx = m_NodePx.constData(), *NQx = m_NodeQx.constData();
    const double *BR = m_BrR.constData(), *BX = m_BrX.constData(), *BB = m_BrB.constData();
    const double *BIz = m_BrIz.constData();
    const bool *BTr = m_BrIsTr.constData();
    const int *feed = m_NodeFeedBr.constData(), *parent = m_NodeParent.constData();
    const int *order = m_LevelOrder.constData(), *start = m_LevelStart.constData();
    const char *meter = m_FlMeter.constData(), *own = m_FlOwn.constData();
    const char *bal = m_BrCompany.constData();
    double *Pf = m_NodePflow.data();
    double *Qf = m_NodeQflow.data();
    double *kept = m_NodeSweep.data();  // ku, dP, dQ, qc of each node for SweepLosses
    // the sums kept in locals (a store through the arrays could otherwise
    // change them), added in the same order and handed back at the end
    const bool insulation = o.insulation;
    double XXown = 0, Pnotown = 0, dPall = 0, XXall = 0, dPloss = 0, dQsum = 0, QxxNet = 0;
    double IZbal = 0, dPtr = 0, dPline = 0;
    for (int L = m_Depth; L >= 1; --L) {
        for (int q = start[L]; q < start[L + 1]; ++q) {
            const int k = order[q];
            const int b = feed[k];
            const int p = parent[k];
            double ku = unom2 > 0 ? U[p] * U[p] / unom2 * 0.001 : 0.0;
            const double px = NPx[k];
            const double qx = NQx[k];
            const double iz = insulation ? BIz[b] : 0.0;

            Pf[k] += NP[k];
            const double u2 = U[k] * U[k];
            const double qc = u2 * BB[b] * 0.001;  // kvar
            Qf[k] = NQ[k] + Qf[k] - qc / 1000;
            const double s2 = Pf[k] * Pf[k] + Qf[k] * Qf[k];
            double dP = u2 > 0 ? BR[b] * s2 / u2 : 0.0;
            double dQ = u2 > 0 ? BX[b] * s2 / u2 : 0.0;
            double *keep = kept + 4 * k;
            keep[0] = ku;
            keep[1] = dP;
            keep[2] = dQ;
            keep[3] = qc;

            if (meter[k]) {
                // metered on the high-voltage side: the losses are the consumer's
                ku = dP = dQ = 0;
            } else {
                Pf[k] += ku * px + dP + iz;
                Qf[k] += ku * qx + dQ;
            }
            Pf[p] += Pf[k];
            Qf[p] += Qf[k];

            if (own[k])
                XXown += ku * px + iz;
            else
                Pnotown += NP[k];
            dPall += dP;
            XXall += iz + ku * px;
            dPloss += ku * px + dP;
            dQsum += dQ + ku * qx - qc / 1000;
            QxxNet += ku * qx - qc / 1000;
            if (bal[b]) {
                IZbal += iz;
                if (BTr[b])
                    dPtr += dP;
                else
                    dPline += dP;
            }
        }
    }
    s.XXown = XXown;
    s.Pnotown = Pnotown;
    s.dPall = dPall;
    s.XXall = XXall;
    s.dPloss = dPloss;
    s.dQ = dQsum;
    s.QxxNet = QxxNet;
    s.IZbal = IZbal;
    s.dPtr = dPtr;
    s.dPline = dPline;
}

void CalcRadial::SweepLosses(const FlowOptions &o)
{
    const int n = m_nNodes;
    m_NodePxDown.fill(0.0, n);
    m_NodeQxDown.fill(0.0, n);
    if (m_Depth < 1 || m_LevelStart.size() < 2 || m_NodeSweep.size() != 4 * n)
        return;
    const double A = o.A, Z = o.Z, days = o.days;
    const double *NPx = m_NodePx.constData(), *NQx = m_NodeQx.constData();
    const int *parent = m_NodeParent.constData();
    const int *order = m_LevelOrder.constData(), *start = m_LevelStart.constData();
    const char *meter = m_FlMeter.constData();
    const double *kept = m_NodeSweep.constData();
    double *PxD = m_NodePxDown.data();
    double *QxD = m_NodeQxDown.data();
    double *dPmax = m_NodedPmax.data(), *dQmax = m_NodedQmax.data();
    double *dPavg = m_NodedPavg.data(), *dQavg = m_NodedQavg.data();
    double *dPxx = m_NodedPxx.data(), *dQxx = m_NodedQxx.data();
    double *dWp = m_NodedWp.data(), *dWq = m_NodedWq.data();
    double *dWpxx = m_NodedWpxx.data(), *dWqxx = m_NodedWqxx.data();
    const bool energies = o.energies;
    // in the order of the sweep, so the sums down the feeder add up alike
    for (int L = m_Depth; L >= 1; --L) {
        for (int q = start[L]; q < start[L + 1]; ++q) {
            const int k = order[q];
            const int p = parent[k];
            const double *keep = kept + 4 * k;
            const double ku = keep[0], dP = keep[1], dQ = keep[2], qc = keep[3];
            const double px = NPx[k];
            const double qx = NQx[k];
            // metered on the high-voltage side: no maximum-regime loss
            dPmax[k] = meter[k] ? 0.0 : (ku * px + dP * A) * 1000;
            dQmax[k] = (ku * qx + dQ * A) * 1000 - qc;
            dPavg[k] = (ku * px + dP) * 1000;
            dQavg[k] = (ku * qx + dQ) * 1000 - qc;
            dPxx[k] = ku * px * 1000;
            dQxx[k] = ku * qx * 1000 - qc;
            if (energies) {
                dWp[k] = (ku * px * 24000 + Z * dP) * days;
                dWq[k] = ((qx - qc) * ku * 24000 + Z * dQ) * days;
                dWpxx[k] = ku * px * 24000 * days;
                dWqxx[k] = (qx - qc) * ku * 24000 * days;
            }
            if (!meter[k]) {
                PxD[k] += ku * px;
                QxD[k] += ku * qx;
            }
            PxD[p] += PxD[k];
            QxD[p] += QxD[k];
        }
    }
}

void CalcRadial::ForwardSweep(const FlowOptions &o, FlowSums &s)
{
    s.level = o.uBase;
    s.maxDrop = 0;
    s.maxMove = 0;
    s.spread = 0;
    s.collapse = false;
    s.converged = true;
    if (m_Depth < 1 || m_LevelStart.size() < 2)
        return;
    s.spread = 0;
    // a squared voltage this small comes only from absurd data
    const double floor2 = 0.1 * o.uBase * o.uBase;
    double *U = m_NodeU.data();
    const double *Pf = m_NodePflow.constData(), *Qf = m_NodeQflow.constData();
    const double *BR = m_BrR.constData(), *BX = m_BrX.constData();
    const int *feed = m_NodeFeedBr.constData(), *parent = m_NodeParent.constData();
    const int *order = m_LevelOrder.constData(), *start = m_LevelStart.constData();
    // the extremes kept in locals, handed back at the end
    const double uBase = o.uBase, uRef = o.uRef;
    double maxDrop = 0, spread = 0, maxMove = 0;
    bool collapse = false;
    for (int L = 1; L <= m_Depth; ++L) {
        for (int q = start[L]; q < start[L + 1]; ++q) {
            const int k = order[q];
            const int b = feed[k];
            const double up = U[parent[k]];
            const double P = Pf[k], Q = Qf[k];
            const double R = BR[b], X = BX[b];
            double u = uBase;
            if (up > 0) {
                const double du1 = (P * R + Q * X) / up;
                const double du2 = (P * X - Q * R) / up;
                const double u2 = (up - du1) * (up - du1) + du2 * du2;
                if (u2 > floor2)
                    u = std::sqrt(u2);
            }
            if (uRef - u > maxDrop)
                maxDrop = uRef - u;
            spread = std::max(spread, std::abs(uRef - u));
            maxMove = std::max(maxMove, std::abs(u - U[k]));
            if (u < 0.5 * uBase || u > 2 * uBase) {
                collapse = true;
                u = uBase;
            }
            U[k] = u;
        }
    }
    s.maxDrop = maxDrop;
    s.spread = spread;
    s.maxMove = maxMove;
    s.collapse = collapse;
    s.converged = s.maxMove <= 0.02;
}

int CalcRadial::RunSweeps(const FlowOptions &o, int &budget, FlowSums &s, bool losses)
{
    int passes = 0;
    while (budget > 0) {
        SweepFlows(o, s);
        ForwardSweep(o, s);
        --budget;
        ++passes;
        if (s.collapse || s.converged)
            break;
    }
    // the node losses of the last backward sweep
    if (passes > 0 && losses)
        SweepLosses(o);
    return passes;
}

void CalcRadial::LoadGroups(const QVector<double> &loadP, double (&P)[3]) const
{
    P[0] = P[1] = P[2] = 0;
    for (int i = 0; i < loadP.size(); ++i) {
        const int kind = m_LdKind.value(i, 3);
        P[kind == 3 ? 2 : (kind == 2 ? 1 : 0)] += loadP[i];
    }
}

void CalcRadial::GroupFactors(const double (&P)[3], double D, double (&f)[3], double (&prev)[3],
                              bool damped)
{
    const double Psum = P[0] + P[1] + P[2];
    double w[3], wsum = 0;
    for (int g = 0; g < 3; ++g) {
        w[g] = kGroupWeight[g] * P[g] / Psum;
        wsum += w[g];
    }
    for (int g = 0; g < 3; ++g) {
        if (!(P[g] > 0)) {
            // an empty group: energy-given loads 1, the others 0
            f[g] = prev[g] = g == 0 ? 1.0 : 0.0;
            continue;
        }
        const double d = wsum != 0 ? (w[g] / wsum) * D / P[g] : 0.0;
        double fg = 1 + d;
        if (damped && std::abs(d) >= kGroupDampFrom[g])
            fg = (1 + d + prev[g]) / 2;
        if (fg < 0)
            fg = 0;
        f[g] = prev[g] = fg;
    }
}

CalcRadial::Fit CalcRadial::FitLoads(const QVector<double> &loadP, const FitTask &t,
                                     const FlowOptions &o, FlowSums &s)
{
    Fit r;
    LoadGroups(loadP, r.P);
    const double *P = r.P;
    double *f = r.f;
    const double Psum = P[0] + P[1] + P[2];
    const double target = t.P, tg = t.tg;
    const FitLimits lim = t.limits;

    double &fq = r.fq;
    double fqPrev = fq;
    double prev[3] = {1, 1, 1};
    double sumQload = Psum * tg;
    double sumdQ = t.lossQ;
    double dPloss = t.lossP;
    double Qmis = 0.1;
    int sweepBudget = kFirstSweeps, moreSweeps = kMoreSweeps;
    bool more = true, swept = false;
    bool stalled = false;  // a direct pass that moved nothing: no balance to be had
    double lastLoss = t.lossP;  // of the last sweep within the band
    // The loads that meet the task searched for from the passes' state
    // (FitWithinBand); where none has a flow within the band, the passes'
    // last state is put back for the collapse they end in.
    auto search = [&]() {
        r.searched = true;
        const FlowSums sums = s;
        const QVector<double> u = m_NodeU, np = m_NodeP, nq = m_NodeQ, pf = m_NodePflow,
                              qf = m_NodeQflow, kept = m_NodeSweep;
        const Fit was = r;
        if (FitWithinBand(loadP, t, o, lastLoss, s, r)) {
            SweepLosses(o);
            return true;
        }
        s = sums;
        m_NodeU = u;
        m_NodeP = np;
        m_NodeQ = nq;
        m_NodePflow = pf;
        m_NodeQflow = qf;
        m_NodeSweep = kept;
        r = was;
        r.searched = true;
        return false;
    };
    for (int pass = 0; pass < t.passes && more && !stalled; ++pass) {
        ++r.passes;
        // after the damped passes, factors that meet the last sweep's balance
        const bool direct = pass >= kDampedPasses;
        const double before[4] = {f[0], f[1], f[2], fq};
        if (t.fit) {
            // each group takes its share of the power the unscaled loads and
            // the losses leave, relative to its own size
            const double dPt = target - Psum - dPloss;
            Qmis = target * tg - sumQload - sumdQ;
            GroupFactors(r.P, dPt, r.f, prev, !direct);
            if (direct) {
                // the loads' reactive power at factor 1 with the new groups
                SetNodeLoads(loadP, f[0], f[1], f[2], 1.0, s);
                if (s.QLoad > 0)
                    fq = qMax(kReactiveFloor, (target * tg - sumdQ) / s.QLoad);
                fqPrev = fq;
            } else if (sumQload > 0) {
                double q = Qmis / sumQload;
                q = qBound(-kReactiveStep, q, kReactiveStep);
                fq = (q + fq + fqPrev) / 2;
                if (fq < kReactiveFloor)
                    fq = kReactiveFloor;
                fqPrev = fq;
            }
        } else {
            for (int g = 0; g < 3; ++g)
                f[g] = t.unfitted[g];
        }

        SetNodeLoads(loadP, f[0], f[1], f[2], fq, s);
        sumQload = s.QLoad;

        if (direct && sweepBudget == 0 && moreSweeps > 0) {
            sweepBudget = moreSweeps;
            moreSweeps = 0;
        }
        if (sweepBudget > 0) {
            // the node losses are filled once, after the last pass
            swept = RunSweeps(o, sweepBudget, s, false) > 0 || swept;
            dPloss = s.dPloss;
            sumdQ = s.dQ;
        }
        if (s.collapse && t.fit && search())
            return r;  // the loads that meet the task within the band
        if (s.collapse) {
            m_Log.append("**** Потеря напряжения в фидере превышает 50%. Проверьте данные о "
                         "нагрузках");
            if (!m_GraphVariant)
                ++m_ErrCount;
            r.collapse = true;
            break;
        }
        lastLoss = dPloss;
        r.misP = t.checkP ? target - s.PLoad - dPloss : 0.0;
        r.misQ = Qmis;
        r.pOut = t.checkP && std::abs(r.misP) > Tolerance(lim.p, target);
        r.qOut = std::abs(Qmis) > Tolerance(lim.q, target) && !ReactiveFloorMet(fq, Qmis, lim.q);
        r.uOut = !s.Settled();
        more = r.pOut || r.qOut || r.uOut;
        stalled = direct && !r.uOut && Unmoved(before, {f[0], f[1], f[2], fq});
    }
    if (r.uOut && !r.collapse && s.SettledForFigures()) {
        // still moving, but by less than any figure printed can show
        r.uOut = false;
        more = r.pOut || r.qOut;
    }
    if (more && t.fit && !r.collapse && !stalled) {
        // the passes ended short of the task (near the feeder's limit a
        // step of the losses overshoots and the passes swing): the search
        // finds its flow, or the highest there is below it, or none
        if (search())
            return r;
        m_Log.append("**** Потеря напряжения в фидере превышает 50%. Проверьте данные о "
                     "нагрузках");
        if (!m_GraphVariant)
            ++m_ErrCount;
        r.collapse = true;
    }
    r.converged = !more;
    r.loss = dPloss;
    if (swept)
        SweepLosses(o);
    return r;
}

namespace {
// How closely the search finds the edge of the flows within the band: the
// power the groups take relative to the feeder's power, the reactive factor.
constexpr double kEdgeP = 1e-8, kEdgeQ = 1e-6;
// A flow of the search has settled when what is left to move is within a
// tenth of the passes' tolerance: near the edge its losses change steeply
// with its voltages.
constexpr double kSearchSettle = 10;
// Sweeps in a row whose moves grow: a flow that runs away.
constexpr int kRunaway = 8;
// How many times the fold's largest fall the power left must exceed before
// the search gives up on meeting it (for what the fold's form leaves out).
constexpr double kUnreachableMargin = 4;

// A root of g, falling with x, sought upward from a point where g > 0; past
// some x g has no value (no flow within the band). Each step goes from the
// highest point below the root by Newton's rule with the slope of the secant
// through the two highest such points (a feeder's power rises with its
// loads ever more steeply, so that slope is never less than the rise at the
// point and the steps stay below the root), or, once a point past the root
// has a value, by the Illinois rule between the two; a step to where g has
// no value halves the gap to it.
struct RootSearch {
    double lo = 0, gLo = 0, wLo = 0;  // g(lo) > 0 (wLo: its weight in the Illinois rule)
    double slope = 1;                 // -dg/dx
    double hi = std::numeric_limits<double>::infinity();
    double wHi = std::numeric_limits<double>::quiet_NaN();  // NaN: no value at hi
    int last = 0;                     // the last step moved lo (1) or hi (-1)

    RootSearch(double x, double g, double s) : lo(x), gLo(g), wLo(g), slope(s > 0 ? s : 1) {}
    double next() const
    {
        double x = !std::isnan(wHi) ? lo + wLo * (hi - lo) / (wLo - wHi) : lo + gLo / slope;
        if (!(x > lo && x < hi))
            x = std::isfinite(hi) ? (lo + hi) / 2 : lo + std::abs(lo) + 1;
        return x;
    }
    void below(double x, double g)
    {
        if (x > lo && gLo > g)
            slope = (gLo - g) / (x - lo);
        if (x > lo) {
            prev = true;
            loPrev = lo;
            gPrev = gLo;
        }
        lo = x;
        gLo = wLo = g;
        if (last > 0 && !std::isnan(wHi))
            wHi /= 2;
        last = 1;
    }
    void above(double x, double g)
    {
        hi = x;
        wHi = g;
        if (last < 0)
            wLo /= 2;
        last = -1;
    }
    void none(double x)
    {
        hi = x;
        wHi = std::numeric_limits<double>::quiet_NaN();
        last = 0;
    }
    // The gap closed: to rel of the scale of x where past it there is no
    // flow (how closely the edge is found), to the last digits between two
    // values.
    bool closed(double scale, double rel) const
    {
        return hi - lo <= (noneBeyond() ? rel : 1e-13) * scale;
    }
    bool noneBeyond() const { return std::isnan(wHi); }
    // Past the last flow (none at hi), g cannot come down to tol. A flow
    // ends at its edge x* <= hi as a fold: g(x) = g* + k sqrt(x* - x) +
    // m (x* - x) near it, k and m >= 0 (g falls at least as its loads
    // rise). Through the two highest points below, a < b, k is at most
    // kb = (g(a) - g(b)) / (sqrt(hi - a) - sqrt(hi - b)) and m (b - a) at
    // most g(a) - g(b), so g falls from b by at most kb sqrt(hi - b) +
    // (g(a) - g(b)) (hi - b) / (b - a); some times as much for what the
    // form leaves out.
    bool unreachable(double tol) const
    {
        if (!prev || !noneBeyond() || !std::isfinite(hi) || !(gPrev > gLo) || !(lo > loPrev))
            return false;
        const double fall = gPrev - gLo;
        const double kb = fall / (std::sqrt(hi - loPrev) - std::sqrt(hi - lo));
        const double most = kb * std::sqrt(hi - lo) + fall * (hi - lo) / (lo - loPrev);
        return gLo - kUnreachableMargin * most > tol;
    }
    bool prev = false;
    double loPrev = 0, gPrev = 0;  // the point below before lo
};
}  // namespace

bool CalcRadial::FitWithinBand(const QVector<double> &loadP, const FitTask &t,
                               const FlowOptions &o, double lossBefore, FlowSums &s, Fit &r)
{
    const double *P = r.P;
    const double Psum = P[0] + P[1] + P[2];
    const double target = t.P, tg = t.tg;
    // Met with room to spare for the judgement of the result; the power
    // closer, as the reactive power of a flow that meets it still moves
    // with where in its tolerance it does (steeply near the edge).
    const double tolP = Tolerance(t.limits.p, target) / 2;
    const double tolQ = Tolerance(t.limits.q, target) / 2;
    const double scale = qMax(target, Psum);
    double wsum = 0;
    for (int g = 0; g < 3; ++g)
        wsum += kGroupWeight[g] * P[g] / Psum;
    const double zero = -wsum * Psum;  // the groups' D with every load at zero

    struct Trial {
        bool flow = false;  // settled within the band
        double D = 0, fq = 0, misP = 0, misQ = 0;
        // what the rule would still give the groups: the power less their
        // unscaled sums, D and the losses (misP while no group is held at 0)
        double left = 0;
        double lossP = 0, qLoad = 0;  // losses, MW; reactive loads at fq 1, Mvar
        QVector<double> u;            // its node voltages
    };
    // Every flow starts from the voltages of the last one found: a flow of
    // loads near it settles in a few sweeps and stays on its branch.
    QVector<double> uGood(m_nNodes, o.uRef);
    int flows = 0;
    bool spent = false;  // the search's flows are used up: undecided
    Trial last;
    double prev[3];
    // the flow of the groups taking D beyond their sums, reactive factor fq
    auto flow = [&](double D, double fq) {
        Trial tr;
        tr.D = D;
        tr.fq = fq;
        if (++flows > kSearchFlows) {
            spent = true;
            return tr;
        }
        m_NodeU = uGood;
        GroupFactors(r.P, D, r.f, prev, false);
        SetNodeLoads(loadP, r.f[0], r.f[1], r.f[2], fq, s);
        // Settled when what is left to move, by the moves' ratio, is within
        // the tolerance (near the edge of the flows the sweeps crawl: a
        // small move is no small distance); running away (moves that grow
        // sweep after sweep) or leaving the band: none.
        double before = std::numeric_limits<double>::infinity();
        int growing = 0;
        for (int k = 0; k < kSearchSweeps && !tr.flow && growing < kRunaway; ++k) {
            SweepFlows(o, s);
            ForwardSweep(o, s);
            if (s.collapse)
                break;
            const double ratio = s.maxMove / before;
            const double tolU = Tolerance(0.02, s.spread) / kSearchSettle;
            tr.flow = s.maxMove <= tolU && (ratio <= 0.5 || s.maxMove * ratio / (1 - ratio) <= tolU);
            growing = ratio >= 1 ? growing + 1 : 0;
            before = s.maxMove;
        }
        if (tr.flow) {
            uGood = tr.u = m_NodeU;
            tr.misP = target - s.PLoad - s.dPloss;
            tr.left = target - Psum - D - s.dPloss;
            tr.misQ = target * tg - s.QLoad - s.dQ;
            tr.lossP = s.dPloss;
            tr.qLoad = fq > 0 ? s.QLoad / fq : 0.0;
        }
        return last = tr;
    };
    // the groups held at zero by D: unreachable() holds only where the same
    // groups take the power (the loads rise alike)
    auto heldAtZero = [&](double D) {
        double f[3], p[3];
        GroupFactors(r.P, D, f, p, false);
        return (f[0] > 0 ? 0 : 1) | (f[1] > 0 ? 0 : 2) | (f[2] > 0 ? 0 : 4);
    };

    // At the reactive factor fq, the loads the rule gives the power (D
    // equal to what the power leaves them: met unless a group is held at 0,
    // which leaves its share missing): Met; or, with side, a flow that
    // already shows on which side of the reactive power fq lies (its misQ
    // has the sign the met flow's would have): more load still to come would
    // add to the reactive power too, less would take from it; Short: the
    // loads at zero take more than the power; None: no flow at fq carries
    // the power within the band.
    enum Kind { Met, Side, Short, None, Spent };
    struct Out {
        Kind kind = None;
        Trial trial;
    };
    double Dlast = target - Psum - lossBefore;  // each search starts at the last D met
    auto withP = [&](double fq, bool side) {
        auto decided = [&](const Trial &c, Out &out) {
            if (!c.flow)
                return false;
            if (std::abs(c.left) <= tolP)
                out.kind = Met;
            else if (side && ((c.left > tolP && c.misQ < -tolQ) || (c.left < -tolP && c.misQ > tolQ)))
                out.kind = Side;
            else
                return false;
            out.trial = c;
            if (out.kind == Met)
                Dlast = c.D;
            return true;
        };
        Out out;
        const Trial a = flow(Dlast, fq);
        if (decided(a, out))
            return out;
        std::unique_ptr<RootSearch> d;
        if (a.flow && a.left > 0) {
            d.reset(new RootSearch(a.D, a.left, 1));
        } else {
            // below: the loads the losses of this flow leave (less load loses
            // less), else the loads at zero
            Trial b;
            if (a.flow) {
                b = flow(qMax(zero, target - Psum - a.lossP), fq);
                if (decided(b, out))
                    return out;
            }
            if (!b.flow || b.left < 0) {
                b = flow(zero, fq);
                if (decided(b, out))
                    return out;
                if (b.flow && b.left < 0) {
                    out.kind = Short;
                    out.trial = b;
                    return out;
                }
            }
            if (!b.flow) {
                out.kind = spent ? Spent : None;
                return out;
            }
            d.reset(new RootSearch(b.D, b.left, 1));
            if (a.flow)
                d->above(a.D, a.left);
            else
                d->none(a.D);
        }
        auto beyond = [&]() {
            return d->prev && std::isfinite(d->hi) && heldAtZero(d->loPrev) == heldAtZero(d->hi)
                   && heldAtZero(d->lo) == heldAtZero(d->hi) && d->unreachable(tolP);
        };
        while (!spent && !d->closed(scale, kEdgeP) && !beyond()) {
            const Trial c = flow(d->next(), fq);
            if (decided(c, out))
                return out;
            if (!c.flow)
                d->none(c.D);
            else if (c.left > 0)
                d->below(c.D, c.left);
            else
                d->above(c.D, c.left);
        }
        if (spent) {
            out.kind = Spent;
        } else if (d->noneBeyond()) {
            out.kind = None;
        } else {
            // closed between two flows: the nearer takes it
            out.trial = flow(d->gLo < -d->wHi ? d->lo : d->hi, fq);
            out.kind = out.trial.flow ? Met : None;
            if (out.kind == Met)
                Dlast = out.trial.D;
        }
        return out;
    };

    // The reactive factor: from the last one up, or from the floor when it
    // gives too much reactive power or no flow; past the last factor with
    // a flow that carries the power, none.
    auto metQ = [&](const Trial &c) {
        return std::abs(c.misQ) <= tolQ || (c.misQ < 0 && c.fq <= kReactiveFloor);
    };
    const double fq0 = qMax(kReactiveFloor, r.fq);
    // best: the highest flow that meets the power below the reactive one;
    // closest: the flow that meets the power nearest to the reactive one
    Trial done, best, closest;
    auto near = [&](const Out &c) {
        if (c.kind == Met && (!closest.flow || std::abs(c.trial.misQ) < std::abs(closest.misQ)))
            closest = c.trial;
    };
    bool found = false, unmet = false;
    Out A = withP(fq0, true);
    near(A);
    if (A.kind == Met && metQ(A.trial)) {
        found = true;
        done = A.trial;
    } else if (A.kind == Spent) {
        return false;
    } else if (A.kind == Short) {
        unmet = true;  // no loads by the rule meet the power
        done = A.trial;
    }
    std::unique_ptr<RootSearch> q;
    if (!found && !unmet) {
        if ((A.kind == Met || A.kind == Side) && A.trial.misQ > 0) {
            q.reset(new RootSearch(fq0, A.trial.misQ, A.trial.qLoad));
            if (A.kind == Met)
                best = A.trial;
        } else {
            const Out B = withP(kReactiveFloor, false);
            near(B);
            if (B.kind == None || B.kind == Spent)
                return false;  // not even the least reactive power has a flow
            if (B.kind == Short || metQ(B.trial)) {
                found = B.kind == Met;
                unmet = !found;
                done = B.trial;
            } else {
                best = B.trial;
                q.reset(new RootSearch(kReactiveFloor, B.trial.misQ, B.trial.qLoad));
                if (A.kind == Met || A.kind == Side)
                    q->above(fq0, A.trial.misQ);
                else
                    q->none(fq0);
            }
        }
    }
    while (q && !found && !unmet && !spent && !q->closed(1, kEdgeQ)) {
        const double x = q->next();
        const Out C = withP(x, true);
        near(C);
        if (C.kind == Met && metQ(C.trial)) {
            found = true;
            done = C.trial;
        } else if (C.kind == Met || C.kind == Side) {
            if (C.trial.misQ > 0) {
                q->below(x, C.trial.misQ);
                if (C.kind == Met)
                    best = C.trial;
            } else {
                q->above(x, C.trial.misQ);
            }
        } else if (C.kind != Spent) {
            q->none(x);  // no flow carries the power at x
        }
    }
    if (!found && !unmet) {
        // the reactive power lies beyond the last flow that carries the
        // power: no flow meets the task within the band
        if (!spent && q && q->noneBeyond())
            return false;
        // undecided (or closed between two flows a step apart): the flow
        // nearest to the reactive power, with what it leaves
        done = closest.flow ? closest : best;
        if (!done.flow)
            return false;
    }
    if (last.D != done.D || last.fq != done.fq || !last.flow) {
        // the flow again from its own voltages, for its node arrays
        flows = 0;
        spent = false;
        uGood = done.u;
        done = flow(done.D, done.fq);
        if (!done.flow)
            return false;
    }
    r.fq = done.fq;
    r.misP = done.misP;
    r.misQ = done.misQ;
    r.pOut = std::abs(r.misP) > Tolerance(t.limits.p, target);
    r.qOut = std::abs(r.misQ) > Tolerance(t.limits.q, target)
             && !ReactiveFloorMet(r.fq, r.misQ, t.limits.q);
    r.uOut = false;
    r.converged = !r.pOut && !r.qOut;
    r.collapse = false;
    r.loss = s.dPloss;
    r.passes += flows;
    return true;
}

QString CalcRadial::FeederFit::pageNote() const
{
    // a feeder without a flow has no results to remark on
    if (met || collapse)
        return QString();
    const QString where =
        steps.isEmpty() ? QString() : " на ступенях " + [this] {
            QStringList h;
            for (int x : steps)
                h << QString::number(x);
            return h.join(", ");
        }();
    if (!undone.p && !undone.q)
        return "Режим фидера не сошелся" + where + ": " + text() + ".";
    return "Баланс фидера не сведен (режим не сошелся" + where + "): " + text()
           + ". Нагрузки участков с потерями не равны отпуску в фидер, результаты приближенные.";
}

CalcRadial::MeanFlow CalcRadial::MeanLoadFlow(double Pavg, double days, double tg,
                                              const LoadModel &model)
{
    MeanFlow r;
    r.model = model;
    r.Pavg = Pavg;
    r.supplyE = Pavg * 24 * days;
    FlowSums &s = r.sums;

    FlowOptions o;
    o.uNom = m_ZpUnom;
    o.uBase = m_ZpUnom;
    o.uRef = m_U1;
    o.A = model.A;
    o.Z = model.Z;
    o.days = days;

    m_NodeU.fill(m_U1, m_nNodes);
    double groups[3];
    LoadGroups(m_LdP, groups);
    const bool noLoads = Pavg > 0 && groups[0] + groups[1] + groups[2] <= 0;
    if (noLoads) {
        m_Log.append("*** Задана энергия фидера " + calc::messageNumber(r.supplyE, 2)
                     + " тыс.кВтч, но нет нагрузок, по которым ее можно распределить");
        ++m_ErrCount;
    }

    FitTask t;
    t.P = Pavg;
    t.tg = tg;
    t.fit = Pavg > 0 && !noLoads;
    t.checkP = Pavg != 0;
    // the estimate of the losses before the first sweep: the mean power
    // divided once more by 24 and by the days, at 1 %
    t.lossP = days > 0 ? Pavg / 24 / days * 0.01 : 0.0;
    t.lossQ = 0;
    t.limits = kMeanLimits;
    // without an energy to meet nothing is fitted: the first passes only
    // (one, when there are no loads to meet it with)
    t.passes = noLoads ? 1 : (t.fit ? kFitPasses : kDampedPasses);
    // without an energy the energy-given loads enter as given, the others not
    t.unfitted[0] = groups[0] > 0 ? 1 : 0;
    t.unfitted[1] = t.unfitted[2] = 0;
    const Fit fit = FitLoads(m_LdP, t, o, s);
    r.P1 = fit.P[0];
    r.P2 = fit.P[1];
    r.P3 = fit.P[2];
    r.passes = fit.passes;
    if (fit.collapse)
        r.state = 2;

    r.fit.fitted = t.fit || noLoads;
    r.fit.misP = fit.misP;
    r.fit.misQ = fit.misQ;
    if (fit.collapse) {
        // no flow: no imbalance of one to tell
        r.fit.met = false;
        r.fit.collapse = true;
        r.fit.misP = r.fit.misQ = 0;
    }
    if (r.state == 0 && noLoads) {
        // an energy and no loads to meet it with (logged above)
        r.fit.met = false;
        r.fit.undone.add(true, fit.misP, false, 0, false, 0);
    }
    if (r.state == 0 && t.fit && !fit.converged) {
        r.converged = false;
        r.fit.met = false;
        r.fit.undone.add(fit.pOut, fit.misP, fit.qOut, fit.misQ, fit.uOut, s.maxMove);
        m_Log.append("* Режим фидера " + m_FidName + " не сошелся: " + r.fit.text());
        ++m_ErrCount;
    }

    // nodes the supply does not reach
    for (int k = 1; k < m_nNodes; ++k)
        if (m_NodeLevel[k] < 0 && m_NodeNo[k] > 0)
            m_NodeU[k] = 0;

    r.du = m_U1 > 0 ? s.maxDrop / m_U1 * 100 : 0.0;
    if (r.state == 2) {
        r.du = 0;
        s.dPline = s.dPtr = s.dPall = s.XXown = s.XXall = s.IZbal = s.dPloss = 0;
    }
    if (Pavg == 0) {
        const double energy =
            r.P1 * 24 * days + (s.dPall * model.Z * 0.001 + s.XXall * 24) * days;
        if ((r.P1 <= 0 || energy == 0) && s.Pnotown == 0)
            r.model.A = 1;
        if (r.P1 > 0 && energy > 0)
            r.supplyE = energy;
    }
    return r;
}
