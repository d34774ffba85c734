#pragma once
// A supply centre 1,1,1 with feeders written as model tables, for the tests of
// the mean-load method. Brands are added per test.
#include "CalcFixture.h"
#include "TestEnv.h"

#include <QDir>

#include <complex>
#include <vector>

namespace fc {

struct Case {
    TestEnv env;
    TableRows lin;   // kat_lin rows (attrL)
    TableRows tr;    // kat_tr rows (attrTR)
    TableRows uch;   // uch_fid rows
    TableRows fid;   // fider rows
    TableRows f04;   // fider04 rows
    QMap<QString, QString> centre{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"},
                                  {"name", "ПС Тест"}, {"unom", "10"}, {"umin", "10"},
                                  {"umax", "10"}, {"tg_zp", "0.5"}, {"k_zapol", "0.5"},
                                  {"k_for", "1.1"}, {"tip_ras", "1"}, {"nom_graf", "1"}};

    Case()
    {
        QDir(env.path()).mkpath("html");
        NPES = NRES = NZP = "1";
        pT_RES = 20;
        pk_Nagr = 1;
        TmRas = 30;
        NamePeriod = "Январь 2026";
        pr_Bal = p_tranz = p_Iz = 0;
    }
    // overhead line brand with R and X in Ohm/km and practically no charging
    void lineBrand(const QString &name, double r, double x, double s = 70, double b = 1e-9)
    {
        lin << QStringList{name, QString::number(s), "0", QString::number(r, 'g', 12),
                           QString::number(x, 'g', 12), QString::number(b, 'g', 12), "1", "0"};
    }
    void trBrand(const QString &name, double s, double r = 0, double x = 0, double px = 0,
                 double qx = 0, const QString &unom = "10")
    {
        tr << QStringList{name, QString::number(s), QString::number(r), QString::number(x),
                          QString::number(px), QString::number(qx), unom, "0.4", "", ""};
    }
    void feeder(const QString &nfid, double enerp, QMap<QString, QString> more = {})
    {
        QMap<QString, QString> v{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", nfid},
                                 {"name", "Ф-" + nfid}, {"podkl", "0"},
                                 {"enerp", QString::number(enerp, 'f', 6)}, {"ener04", "0"},
                                 {"ras_doli", "1"}, {"tg_fid", "0.5"}, {"k_zapol", "0.5"},
                                 {"dola04", "0"}, {"dola04r", "0"}, {"sost", "0"},
                                 {"ind_tg", "0"}, {"ind_graf", "0"}, {"k_for", "1.1"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        fid << fx::row(attrFid, v);
    }
    void section(const QStringList &row, const QString &nfid = "1")
    {
        QStringList r = row;
        r[attrUchFid.indexOf("nfid")] = nfid;
        uch << r;
    }
    void write()
    {
        saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo", lin, true);
        saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo", tr, true);
        saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", {fx::row(attrZP, centre)});
        saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch, true);
        saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fid, true);
        saveShablonXML("fider04", attrFid04, "FID04", "net10_fider04", f04, true);
    }
};

// The demo working directory in env with the settings of its January run.
inline void demoRun(TestEnv &env)
{
    env.copyDemo();
    QDir(env.path()).mkpath("html");
    TmRas = 31;
    pk_Nagr = 1;
    pT_RES = -8.5;
    p_Iz = 1;
    pr_Bal = p_tranz = 0;
    NamePeriod = "Январь 2025";
}

// Voltage of a node number after a calculation, kV.
inline double nodeU(const CalcRadial &c, int number)
{
    const int i = c.NodeIndex(number);
    return i >= 0 ? c.m_NodeU[i] : -1;
}

// Independent radial load flow with complex phasors (current summation,
// constant-power loads): bus 0 is the source; parent[k] < k.
struct Phasor {
    std::vector<int> parent;
    std::vector<std::complex<double>> z;   // branch from parent, Ohm
    std::vector<std::complex<double>> s;   // load, MVA
    std::vector<std::complex<double>> v;   // kV (line-to-line, single-phase equivalent)
    std::vector<std::complex<double>> i;   // branch current (kA equivalent)

    void solve(double v0)
    {
        const size_t n = parent.size();
        v.assign(n, std::complex<double>(v0, 0));
        i.assign(n, 0);
        for (int it = 0; it < 200; ++it) {
            for (size_t k = n; k-- > 1;)
                i[k] = std::conj(s[k] / v[k]);
            std::vector<std::complex<double>> sum(i);
            for (size_t k = n; k-- > 1;)
                if (parent[k] > 0)
                    sum[parent[k]] += sum[k];
            i = sum;
            double move = 0;
            for (size_t k = 1; k < n; ++k) {
                const std::complex<double> nv = v[parent[k]] - z[k] * i[k];
                move = std::max(move, std::abs(nv - v[k]));
                v[k] = nv;
            }
            if (move < 1e-12)
                break;
        }
    }
    std::complex<double> losses() const
    {
        std::complex<double> l = 0;
        for (size_t k = 1; k < parent.size(); ++k)
            l += z[k] * std::norm(i[k]);
        return l;  // MW, Mvar
    }
    std::complex<double> head() const
    {
        std::complex<double> h = 0;
        for (size_t k = 1; k < parent.size(); ++k)
            h += s[k];
        return h + losses();
    }
};

}  // namespace fc
