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
    bool ok = false;
};

// The flow at supply voltage u0 whose head carries ptarget (MW, loads plus
// losses) at tan phi tg.
inline Flow solve(const Net &n, double u0, double ptarget, double tgFeeder, double floor = 0.1)
{
    const size_t N = n.parent.size();
    // the groups' unscaled sums and the share of the missing power each takes
    auto group = [&](size_t i) { return n.kind[i] == 2 ? 1 : (n.kind[i] == 3 ? 2 : 0); };
    double P[3] = {0, 0, 0};
    for (size_t i = 1; i < N; ++i)
        P[group(i)] += n.load[i];
    const double base = P[0] + P[1] + P[2];
    const double w[3] = {P[0] / base, 10 * P[1] / base, 50 * P[2] / base};
    const double wsum = w[0] + w[1] + w[2];
    // the factor of node i's load when the groups together lack D
    auto factor = [&](size_t i, double D) {
        const int g = group(i);
        return P[g] > 0 ? 1 + w[g] / wsum * D / P[g] : 0.0;
    };
    double D = ptarget - base, fq = 1;
    std::vector<double> u(N, u0), loss(N), noLoad(N);
    std::vector<cplx> send(N), recv(N);
    Flow out;
    for (int outer = 0; outer < 1000 && !out.ok; ++outer) {
        cplx head = 0;
        double qbase = 0;
        for (size_t i = 1; i < N; ++i)
            qbase += n.load[i] * factor(i, D) * n.tg[i];
        for (int it = 0; it < 1000; ++it) {
            for (size_t i = 1; i < N; ++i)
                recv[i] = cplx(n.load[i] * factor(i, D), n.load[i] * n.tg[i] * factor(i, D) * fq)
                          - cplx(0, u[i] * u[i] * n.b[i] * 1e-6);
            head = 0;
            for (size_t i = N; i-- > 1;) {
                const int p = n.parent[i];
                const cplx l = n.z[i] * std::norm(recv[i]) / (u[i] * u[i]);
                const cplx nl = n.isTr[i] ? cplx(n.px[i], n.qx[i]) * 1e-3 * u[p] * u[p]
                                                / (n.unom * n.unom)
                                          : cplx(0);
                loss[i] = l.real();
                noLoad[i] = nl.real();
                send[i] = recv[i] + l + nl;
                (p > 0 ? recv[p] : head) += send[i];
            }
            double move = 0;
            for (size_t i = 1; i < N; ++i) {
                const double up = u[n.parent[i]], P = send[i].real(), Q = send[i].imag();
                const double R = n.z[i].real(), X = n.z[i].imag();
                const double du1 = (P * R + Q * X) / up, du2 = (P * X - Q * R) / up;
                const double nu = std::sqrt((up - du1) * (up - du1) + du2 * du2);
                move = std::max(move, std::abs(nu - u[i]));
                u[i] = nu;
            }
            if (move < 1e-13)
                break;
        }
        const double dp = ptarget - head.real(), dq = ptarget * tgFeeder - head.imag();
        const bool atFloor = fq <= floor && dq < 0;
        out.ok = std::abs(dp) < 1e-9 * ptarget && (std::abs(dq) < 1e-9 * ptarget || atFloor);
        out.qExcess = atFloor ? -dq : 0.0;
        D += dp;
        fq = std::max(floor, fq + dq / qbase);
    }
    Flow r;
    r.ok = out.ok;
    r.fq = fq;
    r.qExcess = out.qExcess;
    for (size_t i = 1; i < N; ++i)
        if (n.load[i] > 0)
            r.fmin = std::min(r.fmin, factor(i, D));
    for (size_t i = 1; i < N; ++i) {
        r.Pload += n.load[i] * factor(i, D);
        (n.isTr[i] ? r.dPtr : r.dPline) += loss[i];
        r.XXown += noLoad[i];
        r.maxDrop = std::max(r.maxDrop, u0 - u[i]);
    }
    return r;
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
    // brands once per case
    if (k.tr.isEmpty()) {
        for (const TrBrand &t : trBrands()) {
            k.trBrand(t.name, t.s, t.r, t.x, t.px, t.qx, "10");
            k.trBrand(QString(t.name) + "/6", t.s, t.r * 0.36, t.x * 0.36, t.px, t.qx, "6");
        }
        for (const LineBrand &l : lineBrands())
            k.lineBrand(l.name, l.r, l.x, l.s, l.b);
    }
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

// The case's centre at unom kV, its bus between unom and 1.05 unom.
inline void centre(fc::Case &k, double unom)
{
    k.centre["unom"] = QString::number(unom);
    k.centre["umin"] = QString::number(unom);
    k.centre["umax"] = QString::number(unom * 1.05);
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

}  // namespace cf
