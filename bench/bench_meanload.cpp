// Mean-load calculation of a whole synthetic enterprise.
//
//   bench_meanload [feeders [sections-per-feeder [feeders-per-centre]]]
//
// Generates districts, supply centres, feeders (default 3000), feeder sections
// (default 100 a feeder: lines and transformers) and 0.4 kV lines as model
// tables in a temporary working directory, then times
//   (a) reading every table the calculation uses once (and uch_fid with
//       fider alone),
//   (b) the mean-load calculation of every supply centre inside one
//       calculation session (tables read once, fider written back once),
// and prints sections per second, the ratio (b)/(a), the median over the
// rounds of the centre loop (the engine alone) against the session's read of
// the tables (wall clock and processor time), and the time of the load flow alone.
#include "CalcRadial.h"
#include "CalcSession.h"
#include "CentreRun.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "SliceRelease.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>

namespace {
class Silent : public UiHandler
{
public:
    int notices = 0;
    void notice(NoticeKind, const QString &, const QString &, QObject *) override { ++notices; }
    bool ask(const QString &, const QString &) override { return true; }
    void openViewer(const QString &, const QString &) override {}
};

QStringList row(const QStringList &attrs, const QMap<QString, QString> &v)
{
    QStringList r;
    r.reserve(attrs.size());
    for (const QString &a : attrs)
        r << v.value(a);
    return r;
}

QString num(double v, int d = 3)
{
    return QString::number(v, 'f', d);
}
}  // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int feeders = args.size() > 1 ? args[1].toInt() : 3000;
    const int perFeeder = args.size() > 2 ? args[2].toInt() : 100;
    const int perCentre = args.size() > 3 ? args[3].toInt() : 10;
    const int centresPerRes = 30;
    QTextStream out(stdout);

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    Lorva_PATH = dir.path() + "/";
    QDir(dir.path()).mkpath("html");
    Silent silent;
    setUiHandler(&silent);
    TmRas = 31;
    pk_Nagr = 1;
    pT_RES = 20;
    NamePeriod = "Январь";

    // ---- the synthetic enterprise ---------------------------------------
    QElapsedTimer t;
    t.start();
    QRandomGenerator rnd(12345);
    TableRows pes{{"1", "Предприятие"}}, res, zentr, fider, uch, f04;
    const TableRows lin{
        {"АС-35", "35", "0", "0.773", "0.403", "0", "1", "0"},
        {"АС-50", "50", "0", "0.592", "0.392", "0", "1", "0"},
        {"АС-70", "70", "0", "0.42", "0.382", "0", "1", "0"},
        {"ААБ-95", "95", "1", "0.326", "0.083", "0", "1", "0"},
        {"ААБ-120", "120", "1", "0.258", "0.081", "0", "1", "0"},
    };
    const TableRows tr{
        {"ТМ-160", "160", "16.6", "44", "0.51", "4.2", "10", "0.4", "", ""},
        {"ТМ-250", "250", "10.2", "28", "0.74", "5.9", "10", "0.4", "", ""},
        {"ТМ-400", "400", "5.9", "17.6", "0.95", "8.4", "10", "0.4", "", ""},
        {"ТМ-630", "630", "3.4", "13.6", "1.31", "12.6", "10", "0.4", "", ""},
    };
    const int centres = (feeders + perCentre - 1) / perCentre;
    int f = 0;
    long sections = 0;
    for (int z = 0; z < centres; ++z) {
        const QString nres = QString::number(z / centresPerRes + 1);
        const QString nzp = QString::number(z % centresPerRes + 1);
        if (z % centresPerRes == 0)
            res << row(attrRES, {{"npes", "1"}, {"nres", nres}, {"name", "РЭС " + nres}});
        zentr << row(attrZP, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                              {"name", "ПС " + nres + "-" + nzp}, {"unom", "10"},
                              {"umin", "10.2"}, {"umax", "10.5"}, {"tg_zp", "0.4"},
                              {"k_zapol", "0.55"}, {"k_for", "1.1"}, {"tip_ras", "1"},
                              {"nom_graf", "1"}});
        for (int k = 0; k < perCentre && f < feeders; ++k, ++f) {
            const QString nfid = QString::number(k + 1);
            const QMap<QString, QString> keys{{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                              {"nfid", nfid}};
            const int nLines = perFeeder / 2;
            const int nTr = perFeeder - nLines;
            double ratedKva = 0;
            // lines: node i joins a random earlier node (a tree from node 0)
            for (int i = 1; i <= nLines; ++i) {
                QMap<QString, QString> v = keys;
                const int parent = i == 1 ? 0 : int(rnd.bounded(qMax(1, i - 1))) + (i > 3 ? 1 : 0);
                v["name"] = "уч " + QString::number(i);
                v["nyzln"] = QString::number(qMin(parent, i - 1));
                v["nyzlk"] = QString::number(i);
                v["tip_el"] = "1";
                v["kod_el"] = lin[int(rnd.bounded(int(lin.size())))][0];
                v["dl"] = num(0.1 + rnd.generateDouble() * 0.6);
                v["podkt"] = "0";
                v["kbal"] = "0";
                v["key"] = QString::number(i);
                uch << row(attrUchFid, v);
            }
            for (int i = 0; i < nTr; ++i) {
                QMap<QString, QString> v = keys;
                const int at = 1 + int(rnd.bounded(qMax(1, nLines)));
                const int b = int(rnd.bounded(int(tr.size())));
                ratedKva += tr[b][1].toDouble();
                v["name"] = "ТП " + QString::number(i + 1);
                v["nyzln"] = QString::number(at);
                v["nyzlk"] = QString::number(1000 + i);
                v["tip_el"] = "2";
                v["kod_el"] = tr[b][0];
                const bool energy = i % 4 == 0;
                v["tip_nagr"] = energy ? "1" : "3";
                v["nagr"] = energy ? num(20 + rnd.generateDouble() * 60) : "0";
                v["podkt"] = "0";
                v["podkn"] = "0";
                v["kbal"] = "0";
                v["ind_tg"] = "0";
                v["key"] = QString::number(1000 + i);
                uch << row(attrUchFid, v);
            }
            sections += nLines + nTr;
            // mean load about a quarter of the rated power
            const double enerp = ratedKva * 0.001 * 0.25 * 24 * TmRas;
            QMap<QString, QString> v = keys;
            v["name"] = "Ф " + nres + "-" + nzp + "-" + nfid;
            v["podkl"] = "0";
            v["enerp"] = num(enerp);
            v["ener04"] = "0";
            v["ras_doli"] = "3";
            v["tg_fid"] = "0.4";
            v["sost"] = "0";
            fider << row(attrFid, v);
            for (int l = 0; l < 10; ++l) {
                QMap<QString, QString> w = keys;
                w["nlin"] = QString::number(l + 1);
                w["nazv"] = "Л" + QString::number(l + 1);
                w["tip_lin"] = "1";
                w["kol_vo"] = "2";
                w["dlina"] = num(0.3 + rnd.generateDouble());
                w["dlina3f"] = num(rnd.generateDouble() * 0.5);
                w["dlina1f"] = num(rnd.generateDouble() * 0.3);
                w["f_faz"] = "50";
                w["d_n"] = "0.1";
                w["d_rasp"] = "0.6";
                w["k_zap"] = "0.45";
                w["tg"] = "0.3";
                w["wp"] = "0";
                f04 << row(attrFid04, w);
            }
        }
    }
    bool ok = saveShablonXML("pes", attrPES, "PES", "net10_pes", pes)
              && saveShablonXML("res", attrRES, "RES", "net10_res", res)
              && saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zentr)
              && saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider)
              && saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch)
              && saveShablonXML("fider04", attrFid04, "FID04", "net10_fider04", f04)
              && saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo", lin)
              && saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo", tr);
    if (!ok) {
        out << "could not write the model tables\n";
        return 1;
    }
    out << "enterprise: " << res.size() << " districts, " << centres << " centres, " << feeders
        << " feeders, " << sections << " sections, " << f04.size() << " 0.4 kV lines ("
        << t.elapsed() << " ms to generate and write)\n";
    pes.clear(); res.clear(); zentr.clear(); fider.clear(); uch.clear(); f04.clear();

    // (a) and (b) are measured in turns, three times; the best of each is
    // reported (the machine may be busy with other work).
    const TableRows zp = ReadShablonXML("zentr", attrZP, "ZP");
    double readBest = 1e300, read2Best = 1e300, calcBest = 1e300, readCpuBest = 1e300, calcCpuBest = 1e300;
    QVector<double> loopTimes, sessionReads, loopRatios;  // per round
    QVector<double> loopCpu, readCpu;                      // per round, processor time
    auto cpuMs = [] { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; };
    for (int round = 1; round <= 3; ++round) {
        // ---- (a) reading every table once (held together, then released,
        //      as the calculation holds them) -------------------------------
        t.restart();
        const double cpu0 = cpuMs();
        long rows = 0;
        {
            QVector<TableRows> all;
            all << ReadShablonXML("pes", attrPES, "PES") << ReadShablonXML("res", attrRES, "RES")
                << ReadShablonXML("zentr", attrZP, "ZP")
                << ReadShablonXML("fider", attrFid, "FIDER")
                << ReadShablonXML("uch_fid", attrUchFid, "UCH_FID")
                << ReadShablonXML("fider04", attrFid04, "FID04")
                << ReadShablonXML("kat_lin", attrL, "Wire")
                << ReadShablonXML("kat_tr", attrTR, "Trans");
            for (const TableRows &table : qAsConst(all))
                rows += table.size();
        }
        const double readMs = t.nsecsElapsed() / 1e6;
        readBest = qMin(readBest, readMs);
        // the project's read of the two big tables alone
        t.restart();
        {
            const TableRows u = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
            const TableRows f = ReadShablonXML("fider", attrFid, "FIDER");
            rows = u.size() + f.size();
        }
        const double read2Ms = t.nsecsElapsed() / 1e6;
        read2Best = qMin(read2Best, read2Ms);
        out << "    reading uch_fid and fider alone: " << num(read2Ms, 0) << " ms\n";
        readCpuBest = qMin(readCpuBest, cpuMs() - cpu0);
        out << "round " << round << "\n(a) reading all tables once: " << num(readMs, 0)
            << " ms (" << rows << " rows)\n";

        // ---- (b) the mean-load calculation of every centre ----------------
        t.restart();
        const double cpu1 = cpuMs();
        int calculated = 0, errors = 0;
        double lossSum = 0;
        double loopMs = 0, endMs = 0, sessionMs = 0;
        {
            CalcSession session;
            QElapsedTimer loop;
            loop.start();
            const double readCpu0 = cpuMs();
            // the session's reads first, to tell them from the centres' work
            session.Rows("zentr", attrZP, "ZP");
            session.CentreRows("fider", attrFid, "FIDER", "1", "1", "1");
            session.Sections();
            session.CentreRows("fider04", attrFid04, "FID04", "1", "1", "1");
            session.Rows("kat_lin", attrL, "Wire");
            session.Rows("kat_tr", attrTR, "Trans");
            sessionMs = loop.nsecsElapsed() / 1e6;
            readCpu << cpuMs() - readCpu0;
            loop.restart();
            const double loopCpu0 = cpuMs();
            // the enterprise run's centre loop (on threads inside the session)
            QVector<CentreJob> jobs;
            for (const QStringList &z : zp)
                jobs.append(CentreJob{z[0], z[1], z[2], pT_RES});
            calc::runCentresMeanLoad(jobs, [&](int, CentreResult &r) {
                calculated += r.fidResults.size();
                for (const QString &line : qAsConst(r.log))
                    errors += line.startsWith(QLatin1String(" **")) ? 1 : 0;
                lossSum += r.totals.value(11);
                return true;
            });
            loopMs = loop.nsecsElapsed() / 1e6;
            loopCpu << cpuMs() - loopCpu0;
            loop.restart();
            session.Flush();
            endMs = loop.nsecsElapsed() / 1e6;
        }
        const double calcMs = t.nsecsElapsed() / 1e6;
        calcBest = qMin(calcBest, calcMs);
        calcCpuBest = qMin(calcCpuBest, cpuMs() - cpu1);
        out << "(b) mean-load calculation of every centre: " << num(calcMs, 0) << " ms, "
            << calculated << " feeders, " << num(sections / (calcMs / 1000), 0)
            << " sections/s (3-20 kV losses " << num(lossSum, 1) << " thousand kWh, "
            << errors << " warnings in the log)\n";
        out << "    of which the session's reads " << num(sessionMs, 0)
            << " ms, the centre loop " << num(loopMs, 0)
            << " ms, writing fider back " << num(endMs, 0) << " ms, releasing the tables "
            << num(calcMs - sessionMs - loopMs - endMs, 0) << " ms\n";
        loopTimes << loopMs;
        sessionReads << sessionMs;
        loopRatios << loopMs / sessionMs;
        if (calculated != feeders)
            return 1;
    }
    out << "best: (a) " << num(readBest, 0) << " ms, (b) " << num(calcBest, 0) << " ms, "
        << num(sections / (calcBest / 1000), 0) << " sections/s, (b)/(a) = "
        << num(calcBest / readBest, 2) << "\n";
    out << "best: uch_fid + fider read " << num(read2Best, 0) << " ms, (b) / that read = "
        << num(calcBest / read2Best, 2) << "\n";
    auto median = [](QVector<double> v) {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? 0.0 : v[v.size() / 2];
    };
    out << "median: the engine alone (the centre loop) " << num(median(loopTimes), 0)
        << " ms, the session's read of the tables " << num(median(sessionReads), 0)
        << " ms, engine / read = " << num(median(loopRatios), 2) << "\n";
    out << "median processor time: the centre loop " << num(median(loopCpu), 0)
        << " ms, the session's read " << num(median(readCpu), 0) << " ms\n";
    out << "best processor time: (a) " << num(readCpuBest, 0) << " ms, (b) "
        << num(calcCpuBest, 0) << " ms, (b)/(a) = " << num(calcCpuBest / readCpuBest, 2) << "\n";

    // ---- the load flow alone ------------------------------------------------
    const TableRows uchRows = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    const TableRows fidRows = ReadShablonXML("fider", attrFid, "FIDER");
    QHash<QString, QVector<int>> uchByCentre;
    for (int r = 0; r < uchRows.size(); ++r)
        uchByCentre[uchRows[r][0] + "," + uchRows[r][1] + "," + uchRows[r][2]].append(r);
    double flowNs = 0, modelNs = 0;
    long passes = 0, flows = 0;
    QElapsedTimer part;
    for (const QStringList &z : zp) {
        NPES = z[0];
        NRES = z[1];
        NZP = z[2];
        CalcRadial c;
        c.OpenCatalogues();
        c.SetSectionRows(uchRows, uchByCentre.value(z[0] + "," + z[1] + "," + z[2]));
        for (const QStringList &fr : fidRows) {
            if (fr[0] != z[0] || fr[1] != z[1] || fr[2] != z[2])
                continue;
            part.start();
            int tip = c.m_ZpTipRas;
            const CalcRadial::LoadModel m =
                CalcRadial::MeanLoadModel(tip, c.m_ZpKzapol, c.m_ZpKfor, false, 0, 0);
            c.m_FidTg = 0.4;
            c.CollectSections(fr[3]);
            const double days = TmRas;
            const double P = fr[attrFid.indexOf("enerp")].toDouble() / days / 24;
            c.m_FidDays = days;
            c.m_FidP = P;
            c.m_FidKz = m.kz;
            c.BuildBranches();
            int depth = 0;
            c.BuildTopology(depth);
            modelNs += part.nsecsElapsed();
            part.start();
            const CalcRadial::MeanFlow mf = c.MeanLoadFlow(c.m_FidP, days, 0.4, m);
            flowNs += part.nsecsElapsed();
            passes += mf.passes;
            ++flows;
        }
        c.CloseCatalogues();
    }
    out << "feeder models alone: " << num(modelNs / 1e6, 0) << " ms; load flow alone: "
        << num(flowNs / 1e6, 0) << " ms (" << num(double(passes) / qMax(1L, flows), 1)
        << " outer passes a feeder)\n";
    setUiHandler(nullptr);
    return 0;
}
