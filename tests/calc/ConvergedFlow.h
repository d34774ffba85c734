#pragma once
// An independent, fully converged radial load flow for the convergence tests
// of both loss methods, and the feeders it is checked on.
//
// The branch equations of the program's network model, solved on their own
// to 1e-13 kV: a branch carries at its receiving end the node's load, the
// charging of a line there (U^2 B) and what the branches beyond it take at
// their sending ends; it adds its loss z |S|^2 / U^2 and, for a transformer,
// its no-load power (given at the nominal voltage, proportional to U^2 of
// the high-voltage node); the receiving voltage follows from the sending
// power and voltage (longitudinal and transverse drop). The loads are fitted
// to the target as the program fits its load groups (energy-given, load
// factor, rated power: each group takes the share 1 : 10 : 50 of its size of
// the power still missing), and by one reactive factor, until the head
// carries the target power and tan phi to 1e-9 of the target. The reactive
// factor stops at its floor (the loads' least reactive power): there the head
// carries the target power and the reactive power of the loads at their
// least, which exceeds the target's by qExcess.
#include "FeederCase.h"

#include <algorithm>
#include <array>
#include <complex>
#include <numeric>
#include <vector>

namespace cf {

using cplx = std::complex<double>;

struct Net {
    double unom = 10;
    // node 0 is the supply; node i > 0 is fed by branch i from parent[i] < i
    std::vector<int> parent{0};
    std::vector<cplx> z{0};          // Ohm
    std::vector<bool> isTr{false};
    std::vector<double> b{0};        // charging at node i, uS
    std::vector<double> px{0}, qx{0};  // no-load of transformer branch i, kW, kvar
    std::vector<double> load{0};     // unscaled load at node i, MW (one group: any unit)
    std::vector<double> tg{0};
    std::vector<int> kind{0};        // load kind 1, 2 or 3 (other: as 1)

    int add(int from, cplx zz, bool tr, double bb = 0, double pxx = 0, double qxx = 0,
            double ld = 0, double t = 0, int k = 1)
    {
        kind.push_back(k);
        parent.push_back(from);
        z.push_back(zz);
        isTr.push_back(tr);
        b.push_back(bb);
        px.push_back(pxx);
        qx.push_back(qxx);
        load.push_back(ld);
        tg.push_back(t);
        return int(parent.size()) - 1;
    }
};

struct Flow {
    double Pload = 0;    // MW
    double dPline = 0;   // MW
    double dPtr = 0;     // MW
    double XXown = 0;    // no-load active power, MW
    double maxDrop = 0;  // kV below the supply voltage
    double fq = 1;       // reactive factor of the loads
    double fmin = 1;     // least group factor (below 0: no factors of the rule meet the target)
    double qExcess = 0;  // reactive power beyond the target with fq at its floor, Mvar
    bool ok = false;     // a flow meets the target (false: none does within the band)
};

// The flow of one set of loads: the node voltages it starts from and ends
// with, what the head carries and the parts of it.
struct State {
    std::vector<double> u;  // kV
    cplx head = 0;          // MW, Mvar
    double Pload = 0, dPline = 0, dPtr = 0, XXown = 0, maxDrop = 0;
    bool ok = false;        // settled with every voltage within the band
};

// The program's rule of the load groups: the factor of node i's load when
// the groups together lack D (MW) beyond their unscaled sums.
struct Rule {
    const Net &n;
    double P[3] = {0, 0, 0}, w[3] = {0, 0, 0}, wsum = 0, base = 0;
    static int group(int kind) { return kind == 2 ? 1 : (kind == 3 ? 2 : 0); }
    explicit Rule(const Net &net) : n(net)
    {
        for (size_t i = 1; i < n.parent.size(); ++i)
            P[group(n.kind[i])] += n.load[i];
        base = P[0] + P[1] + P[2];
        const double k[3] = {1, 10, 50};
        for (int g = 0; g < 3; ++g)
            wsum += w[g] = base > 0 ? k[g] * P[g] / base : 0.0;
    }
    double factor(size_t i, double D) const
    {
        const int g = group(n.kind[i]);
        return P[g] > 0 ? 1 + w[g] / wsum * D / P[g] : 0.0;
    }
};

// The loads of D and fq with every voltage settled to 1e-12 kV, from the
// voltages st.u (those of a flow near it, or all u0): false when a voltage
// leaves band/2 .. 2 band or the sweeps do not settle.
inline bool settle(const Rule &rule, double u0, double band, double D, double fq, State &st)
{
    const Net &n = rule.n;
    const size_t N = n.parent.size();
    std::vector<double> &u = st.u;
    if (u.size() != N)
        u.assign(N, u0);
    u[0] = u0;
    std::vector<cplx> recv(N), send(N);
    std::vector<double> loss(N), noLoad(N);
    st.ok = false;
    double lastMove = 0;
    int rising = 0;  // sweeps in a row whose move grew: running away, no flow
    for (int it = 0; it < 5000 && rising < 8; ++it) {
        for (size_t i = 1; i < N; ++i) {
            const double l = n.load[i] * rule.factor(i, D);
            recv[i] = cplx(l, l * n.tg[i] * fq) - cplx(0, u[i] * u[i] * n.b[i] * 1e-6);
        }
        st.head = 0;
        for (size_t i = N; i-- > 1;) {
            const int p = n.parent[i];
            const cplx l = n.z[i] * std::norm(recv[i]) / (u[i] * u[i]);
            const cplx nl = n.isTr[i] ? cplx(n.px[i], n.qx[i]) * 1e-3 * u[p] * u[p]
                                            / (n.unom * n.unom)
                                      : cplx(0);
            loss[i] = l.real();
            noLoad[i] = nl.real();
            send[i] = recv[i] + l + nl;
            (p > 0 ? recv[p] : st.head) += send[i];
        }
        double move = 0;
        for (size_t i = 1; i < N; ++i) {
            const double up = u[n.parent[i]], P = send[i].real(), Q = send[i].imag();
            const double R = n.z[i].real(), X = n.z[i].imag();
            const double du1 = (P * R + Q * X) / up, du2 = (P * X - Q * R) / up;
            const double nu = std::sqrt((up - du1) * (up - du1) + du2 * du2);
            if (!(nu >= 0.5 * band && nu <= 2 * band))
                return false;
            move = std::max(move, std::abs(nu - u[i]));
            u[i] = nu;
        }
        if (move < 1e-12) {
            st.ok = true;
            break;
        }
        rising = it > 0 && move > lastMove ? rising + 1 : 0;
        lastMove = move;
    }
    if (!st.ok)
        return false;
    st.Pload = st.dPline = st.dPtr = st.XXown = st.maxDrop = 0;
    for (size_t i = 1; i < N; ++i) {
        st.Pload += n.load[i] * rule.factor(i, D);
        (n.isTr[i] ? st.dPtr : st.dPline) += loss[i];
        st.XXown += noLoad[i];
        st.maxDrop = std::max(st.maxDrop, u0 - u[i]);
    }
    return true;
}

// A root x of f(x) = want between lo (f below want) and hi (above it, or no
// flow there), each step a secant through the nearest points on both sides
// (the Illinois rule) or, where no value is known, halfway; eval(x, state)
// gives f, or false where x has no flow. Returns false when the bracket
// closes with no root (beyond the last flow).
template <class Eval>
bool root(double lo, double hi, double x, double tol, State &st, const Eval &eval,
          double &value, double edge = 1e-7)
{
    double fLo = NAN, fHi = NAN;
    bool lastLo = false, lastHi = false;
    State good = st;
    for (int it = 0; it < 300; ++it) {
        State s = good;
        double f = 0;
        if (!eval(x, s, f)) {
            hi = x;
            fHi = NAN;
        } else if (std::abs(f) <= tol) {
            st = s;
            value = x;
            return true;
        } else if (f < 0) {
            lo = x;
            fLo = f;
            good = s;
            if (lastLo && !std::isnan(fHi))
                fHi /= 2;
            lastLo = true;
            lastHi = false;
        } else {
            hi = x;
            fHi = f;
            if (lastHi && !std::isnan(fLo))
                fLo /= 2;
            lastHi = true;
            lastLo = false;
        }
        // the edge of the flows found to `edge`, a root to the last digits
        const double width = hi - lo, scale = std::max(1.0, std::abs(lo));
        if (width <= (std::isnan(fHi) ? edge : 1e-15) * scale)
            break;
        if (!std::isnan(fLo) && !std::isnan(fHi))
            x = lo - fLo * (hi - lo) / (fHi - fLo);
        else if (std::isinf(hi))
            x = lo + 2 * std::max(x - lo, 0.1 * std::max(1.0, std::abs(lo)));  // no end seen yet
        else
            x = (lo + hi) / 2;
        if (!(x > lo && x < hi))
            x = (lo + hi) / 2;
    }
    st = good;
    value = lo;
    return false;
}

// The flow at supply voltage u0 whose head carries ptarget (MW, loads plus
// losses) at tan phi tg, every voltage within band/2 .. 2 band (band 0: u0):
// for each reactive factor the loads that carry ptarget, and the reactive
// factor whose flow carries the reactive power (or the floor, where even
// the least reactive power is more).
inline Flow solve(const Net &n, double u0, double ptarget, double tgFeeder, double floor = 0.1,
                  double band = 0)
{
    if (band <= 0)
        band = u0;
    const Rule rule(n);
    const double Qt = ptarget * tgFeeder, tol = 1e-10 * ptarget;
    Flow r;
    double D = ptarget - rule.base;  // of the last flow that carried ptarget
    // the flow at the reactive factor fq whose head carries ptarget; g: its
    // reactive power over the target's; false: none does within the band
    auto withP = [&](double fq, State &s, double &g) {
        auto p = [&](double d, State &t, double &f) {
            if (!settle(rule, u0, band, d, fq, t))
                return false;
            f = t.head.real() - ptarget;
            return true;
        };
        double x = 0;
        if (!root(-rule.base, INFINITY, D, tol, s, p, x)) {
            return false;
        }
        D = x;
        g = s.head.imag() - Qt;
        return true;
    };
    State st;
    st.u.assign(n.parent.size(), u0);
    double g = 0;
    if (!withP(floor, st, g))
        return r;  // not even the least reactive power has a flow
    if (g >= 0) {
        r.ok = true;
        r.fq = floor;
        r.qExcess = g;
    } else {
        double fq = 0;
        r.ok = root(floor, INFINITY, std::max(1.0, 1.5 * floor), tol, st, withP, fq);
        r.fq = fq;
    }
    if (!r.ok)
        return r;
    for (size_t i = 1; i < n.parent.size(); ++i)
        if (n.load[i] > 0)
            r.fmin = std::min(r.fmin, rule.factor(i, D));
    r.Pload = st.Pload;
    r.dPline = st.dPline;
    r.dPtr = st.dPtr;
    r.XXown = st.XXown;
    r.maxDrop = st.maxDrop;
    return r;
}

// The largest x (from 1 up, to within rel of it) for which has(x) holds:
// a flow exists at the scale x of a feeder's energy.
template <class Has>
double limit(const Has &has, double rel = 1e-4)
{
    double lo = 0, hi = 1;
    while (has(hi))
        lo = hi, hi *= 2;
    while (hi - lo > rel * hi) {
        const double mid = (lo + hi) / 2;
        (has(mid) ? lo : hi) = mid;
    }
    return lo;
}

// The feeder n made for an energy of scale 1 with the energy of scale x:
// the loads by rated power follow it (the others keep their given energies
// and load factors).
inline Net scaled(const Net &n, double x)
{
    Net m = n;
    for (size_t i = 1; i < m.load.size(); ++i)
        if (m.kind[i] == 3)
            m.load[i] *= x;
    return m;
}

// Transformer brands of 10 kV by rated power: R, X (Ohm), Px (kW), Qx (kvar).
struct TrBrand {
    const char *name;
    double s, r, x, px, qx;
};
inline const std::vector<TrBrand> &trBrands()
{
    static const std::vector<TrBrand> b{
        {"Т-25", 25, 96, 154, 0.13, 0.8},      {"Т-63", 63, 32.2, 63.7, 0.24, 1.8},
        {"Т-160", 160, 10.35, 26.1, 0.46, 3.8}, {"Т-400", 400, 3.44, 10.7, 0.95, 8.4},
        {"Т-1000", 1000, 1.1, 5.39, 2.1, 14},  {"Т-1600", 1600, 0.645, 3.38, 2.8, 20},
    };
    return b;
}
struct LineBrand {
    const char *name;
    double s, r, x, b;
};
inline const std::vector<LineBrand> &lineBrands()
{
    static const std::vector<LineBrand> b{
        {"Л-35", 35, 0.8, 0.4, 2.6}, {"Л-70", 70, 0.42, 0.4, 2.7}, {"Л-150", 150, 0.2, 0.38, 2.8}};
    return b;
}

// The brands above in the case's books, once per case.
inline void brands(fc::Case &k)
{
    if (!k.tr.isEmpty())
        return;
    for (const TrBrand &t : trBrands()) {
        k.trBrand(t.name, t.s, t.r, t.x, t.px, t.qx, "10");
        k.trBrand(QString(t.name) + "/6", t.s, t.r * 0.36, t.x * 0.36, t.px, t.qx, "6");
    }
    for (const LineBrand &l : lineBrands())
        k.lineBrand(l.name, l.r, l.x, l.s, l.b);
}

// A generated feeder of six transformers on five lines, sized for a mean load
// of p MW; written into the case as feeder nfid and described as a reference
// network (voltage class unom: 6 kV scales the transformers' impedances by
// 0.36 and the lines' reactance by 0.85). The loads are all of one kind, or of
// kinds 1, 2, 3, 1, 3, 2 with kind 0. The transformers are sized to the load
// (about 2.5 times the mean load in all), or of brand trIndex of trBrands()
// whatever the load; the method fills loads of kind 2 at the fill factor kz
// (the centre's 0.5, or the graph's in the daily-graph method).
inline Net feeder(fc::Case &k, const QString &nfid, double p, int kind, double unom,
                  double days, int trIndex = -1, double kz = 0.5)
{
    brands(k);
    const bool six = unom < 9;
    const double want = p * 1000 * 2.5 / 6;  // kVA a transformer
    int ti = 0;
    while (ti + 1 < int(trBrands().size()) && trBrands()[ti].s < want)
        ++ti;
    if (trIndex >= 0)
        ti = trIndex;
    const TrBrand &t = trBrands()[ti];
    const LineBrand &l = lineBrands()[p < 0.5 ? 0 : (p <= 2 ? 1 : 2)];
    const QString trName = six ? QString(t.name) + "/6" : QString(t.name);
    const double trScale = six ? 0.36 : 1.0, fx = six ? 0.85 : 1.0;

    Net n;
    n.unom = unom;
    // lines 0-1, 1-2, 2-3, 1-4, 4-5 (km); transformers at 1, 2, 3, 4, 5, 5
    const int lfrom[5] = {0, 1, 2, 1, 4};
    const double km[5] = {2, 1.5, 1, 0.8, 1.2};
    for (int i = 0; i < 5; ++i) {
        k.section(fx::line(lfrom[i], i + 1, l.name, km[i]), nfid);
        n.add(lfrom[i], cplx(km[i] * l.r, km[i] * l.x * fx), false, km[i] * l.b);
    }
    const int at[6] = {1, 2, 3, 4, 5, 5};
    const double share[6] = {1, 0.6, 1.4, 0.8, 1.1, 0.5};
    const double tgs[6] = {0.3, 0.5, 0.7, 0.4, 0.6, 0.45};
    const int mix[6] = {1, 2, 3, 1, 3, 2};
    // the feeder's energy and mean power as the program reads them
    const QString enerp = QString::number(p * days * 24, 'f', 6);
    const double pavg = enerp.toDouble() / days / 24;
    for (int j = 0; j < 6; ++j) {
        const int kj = kind == 0 ? mix[j] : kind;
        // the load as the program makes it, MW: an energy over the days, a
        // load factor of the rating at the fill factor, a share of the
        // mean power by rated power
        QString nagr = "0";
        double mw = t.s / (6 * t.s) * pavg;
        if (kj == 1) {
            nagr = QString::number(share[j] * p * days * 24 / 6, 'f', 3);
            mw = nagr.toDouble() / days / 24;
        } else if (kj == 2) {
            nagr = QString::number(share[j] * 0.5 * std::min(1.0, want / t.s), 'f', 3);
            mw = t.s * kz * nagr.toDouble() * 0.001;
        }
        k.section(fx::trans(at[j], 11 + j, trName,
                            {{"tip_nagr", QString::number(kj)}, {"nagr", nagr},
                             {"ind_tg", "1"}, {"tg_tp", QString::number(tgs[j])},
                             {"uchet_top", "0"}}),
                  nfid);
        n.add(at[j], cplx(t.r * trScale, t.x * trScale), true, 0, t.px, t.qx, mw, tgs[j], kj);
    }
    k.feeder(nfid, p * days * 24, {{"ind_tg", "1"}, {"tg_fid", "0.5"}});
    return n;
}

// Every line of feeder nfid (generated above, its lines first) made a cable
// of charging b uS/km: the brands of the case's book and the reference
// network (a cable's charging scaled by 0.7 below 9 kV).
inline void cables(fc::Case &k, Net &n, const QString &nfid, double b)
{
    for (QStringList &l : k.lin) {
        l[2] = "1";
        l[5] = QString::number(b);
    }
    const int cFid = attrUchFid.indexOf("nfid"), cKind = attrUchFid.indexOf("tip_el");
    const int cLen = attrUchFid.indexOf("dl");
    size_t i = 1;
    for (const QStringList &row : k.uch)
        if (row[cFid] == nfid && row[cKind] == "1" && i < n.b.size())
            n.b[i++] = row[cLen].toDouble() * b * (n.unom < 9 ? 0.7 : 1.0);
}

// Random numbers of a generated feeder: the same on every platform.
struct Rng {
    quint64 s;
    explicit Rng(quint64 seed) : s(seed) {}
    quint64 next()
    {
        quint64 z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform(double a, double b) { return a + (b - a) * double(next() >> 11) / 9007199254740992.0; }
    int below(int n) { return int(next() % quint64(n)); }
};

// A generated feeder of about n sections on a random tree (seed): lines of
// 0.2 to 1.6 km times stretch, their brand by the feeder's size, mostly in
// long chains, and transformers at their nodes sized to their loads (shares
// of 0.3 to 1.7, tan phi 0.2 to 0.8), all of load kind `kind` or, with kind
// 0, of kinds 1, 2, 3 at random; written into the case as feeder nfid and
// described as a reference network (see feeder()).
inline Net tree(fc::Case &k, const QString &nfid, double p, int kind, double unom, double days,
                int n, quint64 seed, double stretch = 1, double kz = 0.5)
{
    Net net;
    net.unom = unom;
    brands(k);
    Rng rng(seed);
    const bool six = unom < 9;
    const double trScale = six ? 0.36 : 1.0, fx = six ? 0.85 : 1.0;
    const LineBrand &l = lineBrands()[p < 0.5 ? 0 : (p <= 2 ? 1 : 2)];
    const int nLines = n / 2, nTr = n - nLines;
    for (int i = 1; i <= nLines; ++i) {
        const int from = i == 1 ? 0 : (rng.uniform(0, 1) < 0.7 ? i - 1 : rng.below(i));
        const double km = std::round(rng.uniform(0.2, 1.6) * stretch * 1000) / 1000;
        k.section(fx::line(from, i, l.name, km), nfid);
        net.add(from, cplx(km * l.r, km * l.x * fx), false, km * l.b);
    }
    std::vector<double> share(nTr);
    double shares = 0;
    for (double &s : share)
        shares += s = rng.uniform(0.3, 1.7);
    const QString enerp = QString::number(p * days * 24, 'f', 6);
    const double pavg = enerp.toDouble() / days / 24;
    std::vector<int> at(nTr), kinds(nTr), brand(nTr);
    std::vector<double> tgs(nTr);
    double sumS = 0;
    for (int j = 0; j < nTr; ++j) {
        at[j] = 1 + rng.below(nLines);
        kinds[j] = kind == 0 ? 1 + rng.below(3) : kind;
        tgs[j] = std::round(rng.uniform(0.2, 0.8) * 100) / 100;
        const double want = share[j] / shares * p * 1000 * 2.5;
        int ti = 0;
        while (ti + 1 < int(trBrands().size()) && trBrands()[ti].s < want)
            ++ti;
        brand[j] = ti;
        sumS += trBrands()[ti].s;
    }
    for (int j = 0; j < nTr; ++j) {
        const TrBrand &t = trBrands()[brand[j]];
        const double mine = share[j] / shares * p;
        QString nagr = "0";
        double mw = t.s / sumS * pavg;
        if (kinds[j] == 1) {
            nagr = QString::number(mine * days * 24, 'f', 3);
            mw = nagr.toDouble() / days / 24;
        } else if (kinds[j] == 2) {
            nagr = QString::number(mine / (t.s * kz * 0.001), 'f', 3);
            mw = t.s * kz * nagr.toDouble() * 0.001;
        }
        const QString trName = six ? QString(t.name) + "/6" : QString(t.name);
        k.section(fx::trans(at[j], 1001 + j, trName,
                            {{"tip_nagr", QString::number(kinds[j])}, {"nagr", nagr},
                             {"ind_tg", "1"}, {"tg_tp", QString::number(tgs[j])},
                             {"uchet_top", "0"}}),
                  nfid);
        net.add(at[j], cplx(t.r * trScale, t.x * trScale), true, 0, t.px, t.qx, mw, tgs[j],
                kinds[j]);
    }
    k.feeder(nfid, p * days * 24, {{"ind_tg", "1"}, {"tg_fid", "0.5"}});
    return net;
}

// The case's centre at unom kV, its bus between unom and 1.05 unom.
inline void centre(fc::Case &k, double unom)
{
    k.centre["unom"] = QString::number(unom);
    k.centre["umin"] = QString::number(unom);
    k.centre["umax"] = QString::number(unom * 1.05);
}

// Case k made the centre of unom with the books, sections and the one
// feeder of made, the feeder's energy set to enerp (thousand kWh).
inline void sameFeeder(fc::Case &k, const fc::Case &made, double unom, double enerp)
{
    centre(k, unom);
    k.lin = made.lin;
    k.tr = made.tr;
    k.uch = made.uch;
    k.fid = made.fid;
    k.fid[0][attrFid.indexOf("enerp")] = QString::number(enerp, 'f', 6);
}

// Relative deviation of a from the reference b.
inline double dev(double a, double b)
{
    return b != 0 ? std::abs(a - b) / std::abs(b) : std::abs(a);
}

// The deviations of a feeder's result record v from the flow r, energies at
// Z (hours times the loss factor) over a 30-day month: the energy losses of
// lines, transformers and no-load, the same powers, the largest drop in % of u1.
template <class Record>
std::array<double, 7> deviations(const Record &v, const Flow &r, double Z, double u1)
{
    return {dev(v[5], Z * r.dPline * 30 * 0.001), dev(v[6], Z * r.dPtr * 30 * 0.001),
            dev(v[8], r.XXown * 24 * 30),         dev(v[17], r.dPline * 1000),
            dev(v[18], r.dPtr * 1000),            dev(v[20], r.XXown * 1000),
            dev(v[14], r.maxDrop / u1 * 100)};
}

// The steps of the daily-graph method by the converged flow: energy W
// (thousand kWh) over 30 days spread along the graph g, the loads along g
// too (those of load kind 2 along g2 when given), each step at its share of
// the supply voltage between umin (the least loaded step) and umax.
struct Day {
    std::vector<Flow> steps;
    std::vector<int> none;           // the steps without a flow
    double EL = 0, ET = 0, EX = 0;   // energy losses of lines, transformers, no-load, thousand kWh
    double drop = 0;                 // the largest drop, % of unom
};
inline Day day(const Net &n, double W, const QVector<double> &g, double umin, double umax,
               double tg = 0.5, const QVector<double> *g2 = nullptr)
{
    auto sum = [](const QVector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.0); };
    const double G = sum(g), G2 = g2 ? sum(*g2) : G;
    const double gmin = *std::min_element(g.begin(), g.end());
    const double gmax = *std::max_element(g.begin(), g.end());
    Day d;
    for (int h = 0; h < 24; ++h) {
        Net m = n;
        for (size_t j = 1; j < m.load.size(); ++j)
            m.load[j] *= g2 && m.kind[j] == 2 ? 24 * (*g2)[h] / G2 : 24 * g[h] / G;
        const double Uh = gmax > gmin ? umin + (umax - umin) * (g[h] - gmin) / (gmax - gmin)
                                      : n.unom;
        d.steps.push_back(solve(m, Uh, W / G * g[h] / 30, tg));
        const Flow &f = d.steps.back();
        if (!f.ok) {
            d.none.push_back(h);
            continue;
        }
        d.EL += f.dPline * 30;
        d.ET += f.dPtr * 30;
        d.EX += f.XXown * 30;
        d.drop = std::max(d.drop, f.maxDrop / n.unom * 100);
    }
    return d;
}

// The deviations of a daily-graph result record v from the steps of d:
// energy losses of lines, transformers and no-load, the powers of step 24,
// the largest drop.
template <class Record>
std::array<double, 7> deviations(const Record &v, const Day &d)
{
    const Flow &last = d.steps.back();
    return {dev(v[5], d.EL),                 dev(v[6], d.ET),
            dev(v[8], d.EX),                 dev(v[17], last.dPline * 1000),
            dev(v[18], last.dPtr * 1000),    dev(v[20], last.XXown * 1000),
            dev(v[14], d.drop)};
}

}  // namespace cf
