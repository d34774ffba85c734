// Daily-graph method: hourly load fitting, step voltages, maximum-load step,
// zero steps and graphs, the cross-check against the mean-load method, the
// feeder loop both methods share, and a run over the demo's graph-driven
// supply centre.
#include "CalcFixture.h"
#include "ConvergedFlow.h"
#include "CalcSession.h"
#include "HtmlReport.h"
#include "TestEnv.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <QtTest>

using fx::line;
using fx::row;
using fx::trans;

namespace {

const QVector<double> kEvening{46, 41, 38, 37, 37, 41, 55, 72, 78, 72, 66, 64,
                               62, 60, 60, 64, 75, 90, 100, 98, 92, 82, 68, 55};

QStringList graph(int nom, const QVector<double> &values, double scale = 1)
{
    QStringList r{QString::number(nom)};
    for (double v : values)
        r << QString::number(v * scale, 'g', 12);
    return r;
}

void writeGraphs(const TableRows &rows)
{
    saveShablonXML("grafiki", CalcRadial::GraphColumns(), "nomgr", "grafiki", rows, true);
}

void writeCentre(const QString &umin, const QString &umax, const QString &kzapol = "0.6",
                 const QString &nomGraf = "1")
{
    TableRows zp{row(attrZP, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"name", "ПС Южная"},
                              {"unom", "10"}, {"umin", umin}, {"umax", umax}, {"tg_zp", "0.4"},
                              {"k_zapol", kzapol}, {"k_for", "1.1"}, {"tip_ras", "3"},
                              {"nom_graf", nomGraf}})};
    saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zp);
}

QStringList feeder(const QString &nfid, const QString &name, double enerp,
                   QMap<QString, QString> more = {})
{
    QMap<QString, QString> v{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", nfid},
                             {"name", name}, {"enerp", QString::number(enerp)},
                             {"podkl", "0"}, {"ener04", "0"}, {"ras_doli", "1"},
                             {"ind_tg", "0"}, {"ind_graf", "0"}, {"sost", "0"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        v[it.key()] = it.value();
    return row(attrFid, v);
}

QStringList onFeeder(QStringList r, const QString &nfid)
{
    r[attrUchFid.indexOf("nfid")] = nfid;
    return r;
}

struct Env {
    TestEnv env;
    Env(const QString &umin = "10", const QString &umax = "10")
    {
        QDir().mkpath(env.path("html"));
        fx::writeCatalogues();
        writeCentre(umin, umax);
        NPES = NRES = NZP = "1";
        pT_RES = 20;
        pk_Nagr = 1;
        TmRas = 30;
        NamePeriod = "Январь 2026";
    }
    void model(const TableRows &feeders, const TableRows &sections)
    {
        saveShablonXML("fider", attrFid, "FIDER", "net10_fider", feeders, true);
        saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", sections, true);
    }
};

// A feeder: a line, then two transformers with the given load kinds.
TableRows twoStations(const QString &kind1, const QString &nagr1, const QString &kind2,
                      const QString &nagr2)
{
    return {line(0, 1, "AC-70", 3),
            trans(1, 2, "ТМ-400", {{"tip_nagr", kind1}, {"nagr", nagr1}}),
            line(1, 3, "AC-35", 2),
            trans(3, 4, "ТМ-630", {{"tip_nagr", kind2}, {"nagr", nagr2}})};
}

bool finite(const LossVector &v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return v.size() == kLossVectorSize;
}

QString pageText(const QString &title)
{
    QFile f(reportPagePath(title));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool near(double a, double b, double rel, double abs = 0)
{
    return std::abs(a - b) <= std::max(abs, rel * std::abs(b));
}
#define QNEAR(a, b, rel, abs)                                                                   \
    QVERIFY2(near((a), (b), (rel), (abs)),                                                      \
             qPrintable(QString("%1 != %2").arg(a, 0, 'g', 12).arg(b, 0, 'g', 12)))

}  // namespace

class TstCalcGraf : public QObject
{
    Q_OBJECT
private slots:
    void flatGraphMatchesMeanLoad();
    void fitMeetsEnergy_data();
    void fitMeetsEnergy();
    void graphUnits();
    void zeroEnergy();
    void stepVoltages();
    void firstMaximumStep();
    void zeroSteps();
    void sharesWithoutLastStep();
    void missingOrZeroGraph_data();
    void missingOrZeroGraph();
    void peakStepWithoutLoad();
    void voltageCollapse();
    void centreWithoutVoltages();
    void graphChoice();
    void noInsulationLosses();
    void logAndNoFeeder();
    void writeBackAndSession();
    void namesAndModes();
    void demoCentre();
    void feederLoopOfBothMethods();
    void convergedOnEveryScale_data();
    void convergedOnEveryScale();
    void stoppedAtPassLimit();
    void lightMixedFeeders();
    void balanceNotMetOnPage();
    void heavyFeedersConverge_data();
    void heavyFeedersConverge();
    void collapseOnlyWithoutFlow_data();
    void collapseOnlyWithoutFlow();
    void tinyFeedersNoFalseAlarm();
};

void TstCalcGraf::flatGraphMatchesMeanLoad()
{
    // Same loads, one flat graph: every step is the mean regime, so the
    // daily method must give the mean-load method's regime with A = 1
    // (fill factor 1: Z = 24480 kWh per MW and day, i.e. 24 h * 1.02).
    Env e;
    writeCentre("10", "10", "1");
    writeGraphs({graph(1, QVector<double>(24, 1.0))});
    e.model({feeder("1", "Ф-1", 300)}, twoStations("3", "", "3", ""));

    CalcRadial mean;
    mean.CalcUR("", 0, 0, 0, 0);
    CalcRadial daily;
    QCOMPARE(daily.CalcGraf("", 0, 0, 0, 0), 0);
    QCOMPARE(daily.m_FidResults.size(), 1);
    const LossVector &m = mean.m_FidResults[0];
    const LossVector &d = daily.m_FidResults[0];
    QVERIFY(finite(d));
    QCOMPARE(d[1], 300.0);
    QVERIFY(d[5] > 0 && d[6] > 0 && d[8] > 0);
    // (the hourly fit stops at 0.001 MW and 0.005 Mvar, the mean-load
    // iteration at 0.0001 and 0.002: load losses agree within 1 %)
    QNEAR(d[5], m[5] / 1.02, 1e-2, 0);   // line load losses
    QNEAR(d[6], m[6] / 1.02, 1e-2, 0);   // transformer load losses
    QNEAR(d[8], m[8], 1e-3, 0);          // no-load losses
    QNEAR(d[15], m[15], 1e-3, 0);        // loads, kW
    QNEAR(d[17], m[17], 1e-2, 0);        // power losses of the mean regime
    QNEAR(d[18], m[18], 1e-2, 0);
    QNEAR(d[20], m[20], 1e-3, 0);
    QNEAR(d[14], m[14], 1e-2, 0);        // voltage drop
    QCOMPARE(d[9], 0.0);
    // a flat graph runs every step at the nominal voltage
    QCOMPARE(daily.m_StepU, QVector<double>(24, 10.0));
}

void TstCalcGraf::fitMeetsEnergy_data()
{
    QTest::addColumn<TableRows>("sections");
    // energies of the stations far below the feeder's: the energy group
    // must grow more than fourfold
    QTest::newRow("energy") << twoStations("1", "40", "1", "30");
    QTest::newRow("load factor") << twoStations("2", "0.3", "2", "0.5");
    QTest::newRow("proportional") << twoStations("3", "", "3", "");
    QTest::newRow("energy and proportional") << twoStations("1", "150", "3", "");
    QTest::newRow("load factor and proportional") << twoStations("2", "0.9", "3", "");
    QTest::newRow("energy and load factor") << twoStations("1", "20", "2", "0.9");
}

void TstCalcGraf::fitMeetsEnergy()
{
    QFETCH(TableRows, sections);
    Env e("10", "10.5");
    writeGraphs({graph(1, kEvening)});
    e.model({feeder("1", "Ф-1", 300)}, sections);
    CalcRadial c;
    QCOMPARE(c.CalcGraf("", 0, 0, 0, 0), 0);
    QVERIFY(finite(c.m_FidResults[0]));
    double fitted = 0, given = 0;
    for (int h = 0; h < 24; ++h) {
        // every step: loads plus losses meet the step's mean power
        QVERIFY2(std::abs(c.m_StepPh[h] - c.m_StepPload[h] - c.m_StepLoss[h]) <= 0.001,
                 qPrintable(QString("step %1: %2 != %3 + %4")
                                .arg(h)
                                .arg(c.m_StepPh[h])
                                .arg(c.m_StepPload[h])
                                .arg(c.m_StepLoss[h])));
        fitted += (c.m_StepPload[h] + c.m_StepLoss[h]) * 30;
        given += c.m_StepPh[h] * 30;
    }
    QNEAR(given, 300.0, 1e-12, 0);
    QVERIFY(std::abs(fitted - 300.0) <= 24 * 0.001 * 30);
    const LossVector &v = c.m_FidResults[0];
    QVERIFY(v[5] > 0 && v[6] > 0 && v[8] > 0);
    QVERIFY(v[11] < 0.1 * 300);
}

void TstCalcGraf::graphUnits()
{
    // the same graph in percent and per unit, for the feeder and for a
    // station with its own graph
    const QStringList cases[2] = {{"3", "", "1", "80"}, {"1", "120", "2", "0.6"}};
    for (const QStringList &kinds : cases) {
        LossVector results[2];
        for (int unit = 0; unit < 2; ++unit) {
            Env e("10", "10.5");
            const double scale = unit == 0 ? 1.0 : 0.01;
            QVector<double> other = kEvening;
            std::reverse(other.begin(), other.end());
            writeGraphs({graph(1, kEvening, scale), graph(2, other, scale)});
            TableRows s = twoStations(kinds[0], kinds[1], kinds[2], kinds[3]);
            s[3][attrUchFid.indexOf("ind_graf")] = "1";
            s[3][attrUchFid.indexOf("tip_graf")] = "2";
            e.model({feeder("1", "Ф-1", 300)}, s);
            CalcRadial c;
            c.CalcGraf("", 0, 0, 0, 0);
            results[unit] = c.m_FidResults.value(0);
        }
        QVERIFY(finite(results[0]));
        for (int i = 0; i < kLossVectorSize; ++i)
            QNEAR(results[1][i], results[0][i], 1e-9, 1e-12);
    }
}

void TstCalcGraf::zeroEnergy()
{
    // no given energy: the energy-given stations enter unscaled, along the graph
    Env e;
    writeGraphs({graph(1, kEvening)});
    e.model({feeder("1", "Ф-1", 0)}, twoStations("1", "72", "1", "144"));
    CalcRadial c;
    c.CalcGraf("", 0, 0, 0, 0);
    // 216 thousand kWh over 30 days: 0.3 MW on average, spread as the graph
    const double G = 1553;
    for (int h : {0, 18, 23}) {
        QCOMPARE(c.m_StepPh[h], 0.0);
        QNEAR(c.m_StepPload[h], 0.3 * 24 * kEvening[h] / G, 1e-12, 0);
    }
    const LossVector &v = c.m_FidResults[0];
    QCOMPARE(v[1], 0.0);
    QVERIFY(v[5] > 0 && v[6] > 0);
    QNEAR(v[15], 0.3 * 24 * kEvening[23] / G * 1000, 1e-9, 0);
}

void TstCalcGraf::stepVoltages()
{
    Env e("10", "10.5");
    QVector<double> g(24, 50);
    g[2] = 20;   // least loaded
    g[9] = 100;  // most loaded
    g[12] = 80;
    writeGraphs({graph(1, g)});
    e.model({feeder("1", "Ф-1", 300)}, twoStations("3", "", "3", ""));
    CalcRadial c;
    c.CalcGraf("", 0, 0, 0, 0);
    QCOMPARE(c.m_StepU[2], 10.0);
    QCOMPARE(c.m_StepU[9], 10.5);
    QNEAR(c.m_StepU[12], 10 + 0.5 * 60 / 80, 1e-12, 0);
    QNEAR(c.m_StepU[0], 10 + 0.5 * 30 / 80, 1e-12, 0);
    // step energies: 300 thousand kWh spread as the graph, over 30 days
    const double G = 21 * 50 + 20 + 100 + 80;
    QNEAR(c.m_StepPh[9], 300 * 100 / G / 30, 1e-12, 0);
}

void TstCalcGraf::firstMaximumStep()
{
    Env e("10", "10.5");
    QVector<double> g(24, 40);
    g[15] = 90;  // t16, first of two maxima
    g[19] = 90;
    g[4] = 10;
    writeGraphs({graph(1, g)});
    e.model({feeder("1", "Ф-1", 300)}, twoStations("3", "", "3", ""));
    CalcRadial c;
    QCOMPARE(c.CalcGraf("1", 1, 1, 1, 0), 0);
    // the peak state is the state of step 15: the head flow is the step's
    // loads and losses
    const int n1 = c.NodeIndex(1);
    QNEAR(c.m_PeakPflow[n1], c.m_StepPload[15] + c.m_StepLoss[15], 1e-9, 0);
    QVERIFY(c.m_PeakU[n1] < 10.5 && c.m_PeakU[n1] > 10);
    QCOMPARE(c.m_StepU[15], 10.5);
    // per-section results at that step, energies of the whole period
    QCOMPARE(c.m_Umax.first(), 10.5);
    QCOMPARE(c.m_NodeNames, (QVector<QString>{"0", "1", "2", "3", "4"}));
    QNEAR(c.m_Pmax[0], c.m_PeakPflow[n1] * 1000, 1e-9, 0);
    double wp = 0;
    for (int h = 0; h < 24; ++h)
        wp += (c.m_StepPload[h] + c.m_StepLoss[h]) * 1000 * 30;
    QNEAR(c.m_Wp[0], wp, 1e-6, 0);
    const QString page = pageText("Информация по участкам фидера Ф-1");
    QVERIFY(page.contains("Расчет по графикам нагрузки, режим максимальных нагрузок"));
    QVERIFY(page.contains("<td align='center' style='white-space:nowrap'>"
                          + QString::number(c.m_Pmax[0], 'f', 2) + "</td>"));
    // value 14 is the feeder's largest step drop, as in a run over the centre
    CalcRadial all;
    QCOMPARE(all.CalcGraf("", 0, 0, 0, 0), 0);
    QCOMPARE(c.m_FidResults[0][14], all.m_FidResults[0][14]);
    QVERIFY(c.m_FidResults[0][14] > 0);
}

void TstCalcGraf::zeroSteps()
{
    Env e;
    QVector<double> g(24, 1);
    g[3] = 0;
    g[23] = 0;
    writeGraphs({graph(1, g)});
    e.model({feeder("1", "Ф-1", 230)}, twoStations("3", "", "3", ""));
    CalcRadial c;
    c.CalcGraf("", 0, 0, 0, 0);
    QCOMPARE(c.m_Log.count("* Нулевой график на 3 ступени"), 1);
    QCOMPARE(c.m_Log.count("* Нулевой график на 23 ступени"), 1);
    QCOMPARE(c.m_StepPload[3], 0.0);
    const LossVector &v = c.m_FidResults[0];
    // step 24 left out: its single-step values are 0
    for (int i = 17; i <= 21; ++i)
        QCOMPARE(v[i], 0.0);
    QVERIFY(v[15] > 0);  // loads of the last step that ran
    QVERIFY(v[5] > 0);
    // 22 steps carry the energy: 230 / 22 / 30 MW each
    QNEAR(c.m_StepPh[0], 230.0 / 22 / 30, 1e-12, 0);
}

// The loss-share cells (the last of each section row) of a section page.
QStringList shareCells(const QString &page)
{
    QStringList out;
    const QRegularExpression cell("<td[^>]*>([^<]*)</td>");
    for (const QString &row : page.split("</tr>")) {
        if (!row.contains("<tr BGCOLOR"))
            continue;
        QString last;
        auto it = cell.globalMatch(row);
        while (it.hasNext())
            last = it.next().captured(1);
        out << last;
    }
    return out;
}

void TstCalcGraf::sharesWithoutLastStep()
{
    for (const bool zero24 : {false, true}) {
        Env e;
        QVector<double> g = kEvening;
        if (zero24)
            g[23] = 0;
        writeGraphs({graph(1, g)});
        e.model({feeder("1", "Ф-1", 300)}, twoStations("3", "", "3", ""));
        CalcRadial c;
        c.CalcGraf("1", 1, 1, 1, 0);
        const QStringList shares = shareCells(pageText("Информация по участкам фидера Ф-1"));
        QCOMPARE(shares.size(), 4);
        double sum = 0;
        for (const QString &v : shares) {
            bool ok = false;
            sum += v.toDouble(&ok);
            QVERIFY2(ok, qPrintable(v));
        }
        if (zero24)  // step 24 left out: no share at all
            QCOMPARE(shares, (QStringList{"0.00", "0.00", "0.00", "0.00"}));
        else  // the shares of the last step's load losses add up to 100 %
            QVERIFY2(qAbs(sum - 100) < 0.05, qPrintable(QString::number(sum)));
        QCOMPARE(c.m_Log.count("* Нулевой график на 23 ступени"), zero24 ? 1 : 0);
    }
}

void TstCalcGraf::missingOrZeroGraph_data()
{
    QTest::addColumn<TableRows>("graphs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << TableRows{graph(5, kEvening)}
                             << "*** Не найден суточный график 1 фидера. Фидер не рассчитывается"
                             << "нет суточного графика 1";
    QTest::newRow("zero") << TableRows{graph(1, QVector<double>(24, 0.0))}
                          << "*** Суточный график 1 фидера нулевой. Фидер не рассчитывается"
                          << "суточный график 1 нулевой";
    QTest::newRow("no table") << TableRows{}
                              << "*** Не найден суточный график 1 фидера. Фидер не рассчитывается"
                              << "нет суточного графика 1";
}

void TstCalcGraf::missingOrZeroGraph()
{
    QFETCH(TableRows, graphs);
    QFETCH(QString, message);
    QFETCH(QString, why);
    Env e;
    if (!graphs.isEmpty())
        writeGraphs(graphs);
    e.model({feeder("1", "Ф-1", 300), feeder("2", "Ф-2", 100, {{"ind_graf", "1"}, {"nom_graf", "5"}})},
            {line(0, 1, "AC-70", 1), trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}}),
             onFeeder(line(0, 1, "AC-70", 1), "2"),
             onFeeder(trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}}), "2")});
    CalcRadial c;
    QCOMPARE(c.CalcGraf("", 0, 1, 0, 0), 0);
    QVERIFY(c.m_Log.contains(message));
    // not calculated, and why: the feeder is in service
    QCOMPARE(c.m_FidNames.first(), "Ф-1<br>Не рассчитан, " + why);
    QVERIFY(!c.m_Log.join('\n').contains("отключен", Qt::CaseInsensitive));
    const QString centrePage = pageText("Потери в сети 3-20 кВ ЦП ПС Южная");
    QVERIFY(centrePage.contains(">Ф-1<br>Не рассчитан, " + why + "</td></tr>"));
    QVERIFY(!centrePage.contains("Отключен"));
    QCOMPARE(c.m_FidResults.first(), LossVector(kLossVectorSize, 0.0));
    QCOMPARE(c.m_FidResults.size(), 2);
    for (const LossVector &v : c.m_FidResults)
        QVERIFY(finite(v));
    QVERIFY(finite(c.m_ZpTotals));
    if (graphs.isEmpty())
        QVERIFY(e.env.ui.has("notice", "grafiki.xml"));
}

void TstCalcGraf::peakStepWithoutLoad()
{
    Env e;
    QVector<double> feederGraph(24, 50);
    feederGraph[10] = 100;
    QVector<double> own(24, 1);
    own[10] = 0;  // the stations' graph has no load at the feeder's peak
    writeGraphs({graph(1, feederGraph), graph(2, own)});
    const QMap<QString, QString> ownGraph{{"tip_nagr", "3"}, {"ind_graf", "1"}, {"tip_graf", "2"}};
    e.model({feeder("1", "Ф-1", 300)},
            {line(0, 1, "AC-70", 1), trans(1, 2, "ТМ-400", ownGraph), trans(1, 3, "ТМ-630", ownGraph)});
    CalcRadial c;
    c.CalcGraf("1", 1, 1, 1, 0);
    QVERIFY(c.m_Log.contains("* Нулевой график на 10 ступени"));
    QVERIFY(c.m_Log.contains("* Ступень наибольшей нагрузки 10 не рассчитана: результатов по участкам нет"));
    QVERIFY(c.m_NodeNames.isEmpty());
    QVERIFY(c.m_Umax.isEmpty());
    QVERIFY(pageText("Информация по участкам фидера Ф-1").isEmpty());
    QCOMPARE(c.m_PeakU, QVector<double>(c.m_nNodes, 0.0));
    QVERIFY(finite(c.m_FidResults[0]));

    // Two rows with the same key: the first feeder's peak is at step 5, the
    // second's at step 10, where the stations have no load. The second gets
    // no section results, and nothing of the first feeder's peak.
    QVector<double> early(24, 50);
    early[5] = 100;
    writeGraphs({graph(1, feederGraph), graph(2, own), graph(3, early)});
    e.model({feeder("1", "Ф-А", 300, {{"ind_graf", "1"}, {"nom_graf", "3"}}), feeder("1", "Ф-Б", 300)},
            {line(0, 1, "AC-70", 1), trans(1, 2, "ТМ-400", ownGraph), trans(1, 3, "ТМ-630", ownGraph)});
    QDir(e.env.path("html")).removeRecursively();
    QDir().mkpath(e.env.path("html"));
    CalcRadial two;
    two.CalcGraf("1", 1, 1, 1, 0);
    QCOMPARE(two.m_FidNames, (QStringList{"Ф-А", "Ф-Б"}));
    QVERIFY(!pageText("Информация по участкам фидера Ф-А").isEmpty());
    QVERIFY(pageText("Информация по участкам фидера Ф-Б").isEmpty());
    QCOMPARE(two.m_Log.count("* Ступень наибольшей нагрузки 10 не рассчитана: результатов по участкам нет"), 1);
    QCOMPARE(two.m_PeakU, QVector<double>(two.m_nNodes, 0.0));  // reset for the second feeder
}

void TstCalcGraf::voltageCollapse()
{
    Env e;
    writeGraphs({graph(1, kEvening)});
    e.model({feeder("1", "Ф-1", 60000)},
            {line(0, 1, "AC-35", 40), trans(1, 2, "ТМ-630", {{"tip_nagr", "3"}})});
    CalcRadial c;
    c.CalcGraf("1", 1, 1, 0, 0);
    QVERIFY(c.m_Log.count("**** Потеря напряжения в фидере превышает 50%. Проверьте данные о нагрузках") >= 1);
    QCOMPARE(c.m_FidNames.first(), QString("Ф-1<br>Ошибка расчета"));
    const LossVector &v = c.m_FidResults[0];
    QVERIFY(finite(v));
    for (int i : {5, 6, 8, 14, 17, 18, 20})
        QCOMPARE(v[i], 0.0);
    QCOMPARE(c.m_ErrCount, 0);
    QVERIFY(c.m_NodeNames.isEmpty());  // no per-section results
}

void TstCalcGraf::centreWithoutVoltages()
{
    Env e("0", "10.5");
    writeGraphs({graph(1, kEvening)});
    e.model({feeder("1", "Ф-1", 300)}, twoStations("3", "", "3", ""));
    CalcRadial c;
    QCOMPARE(c.CalcGraf("", 0, 1, 0, 0), 0);
    QCOMPARE(c.m_FidNames, QStringList{"Ф-1<br>Ошибка расчета"});
    QCOMPARE(c.m_FidResults, QVector<LossVector>{LossVector(kLossVectorSize, 0.0)});
    QVERIFY(finite(c.m_ZpTotals));
}

void TstCalcGraf::graphChoice()
{
    Env e;
    writeCentre("10", "10", "0.6", "3");
    writeGraphs({graph(3, kEvening), graph(5, kEvening), graph(7, kEvening)});
    e.model({feeder("1", "Ф-1", 300, {{"ind_graf", "0"}, {"nom_graf", "5"}}),
             feeder("2", "Ф-2", 300, {{"ind_graf", ""}, {"nom_graf", "5"}}),
             feeder("3", "Ф-3", 300, {{"ind_graf", "1"}, {"nom_graf", "x"}}),
             feeder("4", "Ф-4", 300, {{"ind_graf", "1"}, {"nom_graf", "7"}})},
            {});
    const int expected[4] = {3, 5, 3, 7};
    for (int f = 1; f <= 4; ++f) {
        CalcRadial c;
        c.CalcGraf(QString::number(f), 2, 0, 0, 0);
        QCOMPARE(c.m_FidGraphNo, expected[f - 1]);
    }
}

void TstCalcGraf::noInsulationLosses()
{
    Env e;
    p_Iz = 1;
    writeGraphs({graph(1, kEvening)});
    e.model({feeder("1", "Ф-1", 300)},
            {line(0, 1, "AAB-95", 2), trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}})});
    CalcRadial c;
    c.CalcGraf("", 0, 0, 0, 0);
    const LossVector &v = c.m_FidResults[0];
    QCOMPARE(v[9], 0.0);
    QCOMPARE(v[10], v[8]);
    QCOMPARE(c.m_BrIz, QVector<double>(c.m_nBr, 0.0));
    p_Iz = 0;
}

void TstCalcGraf::logAndNoFeeder()
{
    {
        Env e;
        writeGraphs({graph(1, kEvening)});
        e.model({feeder("1", "Ф-1", 300)}, twoStations("3", "", "3", ""));
        CalcRadial c;
        QCOMPARE(c.CalcGraf("", 0, 1, 1, 1), 0);
        QCOMPARE(c.m_ErrCount, 0);
        // a log of header lines only is neither written nor shown
        QCOMPARE(c.m_Log.size(), 2);
        QVERIFY(!e.env.ui.has("viewer", "Ошибки при расчете потерь.log"));
        QVERIFY(!QFile::exists(e.env.path("Ошибки при расчете потерь.log")));
        QCOMPARE(c.m_MethodCaption, QString(" (Расчет методом суточных графиков)"));
        QVERIFY(!pageText("Потери в сети 3-20 кВ ЦП ПС Южная").isEmpty());
    }
    {
        // a message (a graph the table lacks): written and shown
        Env e;
        writeGraphs({graph(1, kEvening)});
        e.model({feeder("1", "Ф-1", 300, {{"nom_graf", "7"}, {"ind_graf", "1"}})},
                twoStations("3", "", "3", ""));
        CalcRadial c;
        QCOMPARE(c.CalcGraf("", 0, 1, 1, 1), 0);
        QVERIFY(e.env.ui.has("viewer", "Ошибки при расчете потерь.log"));
        QVERIFY(e.env.readFile("Ошибки при расчете потерь.log").contains("Не найден суточный график 7"));
    }
    {
        Env e;
        writeGraphs({graph(1, kEvening)});
        e.model({feeder("1", "Ф-1", 300)}, twoStations("3", "", "3", ""));
        CalcRadial c;
        const QStringList before = c.m_Log;
        QCOMPARE(c.CalcGraf("9", 1, 1, 1, 1), 1);
        QVERIFY(e.env.ui.has("notice", "Для ЦП ПС Южная не заведены фидера"));
        QCOMPARE(c.m_Log, before);
        QCOMPARE(e.env.ui.count("viewer"), 0);
        QVERIFY(!QFile::exists(e.env.path("Ошибки при расчете потерь.log")));
    }
}

void TstCalcGraf::writeBackAndSession()
{
    Env e;
    writeGraphs({graph(1, kEvening)});
    // ras_doli 3: the 0.4 kV energy is what the losses leave
    e.model({feeder("1", "Ф-1", 300, {{"ras_doli", "3"}}), feeder("2", "Ф-2", 200, {{"ras_doli", "3"}})},
            twoStations("3", "", "3", "") + TableRows{onFeeder(line(0, 1, "AC-70", 1), "2"),
                                                      onFeeder(trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}}), "2")});
    LossVector first;
    {
        CalcRadial c;
        c.CalcGraf("", 0, 0, 0, 0);
        first = c.m_FidResults[0];
        const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
        const int e04 = attrFid.indexOf("ener04"), share = attrFid.indexOf("dola04r");
        // avail = W - losses (nothing transit, nothing not-own)
        QNEAR(fider[0][e04].toDouble(), 300 - first[11], 0, 0.0011);
        QNEAR(fider[0][share].toDouble(), (300 - first[11]) / 3, 0, 0.011);
        QVERIFY(first[11] > 0);
    }
    const QByteArray stored = e.env.readFile("fider.xml");
    {
        // the same data again: nothing to write back
        CalcRadial c;
        c.CalcGraf("", 0, 0, 0, 0);
        QCOMPARE(e.env.readFile("fider.xml"), stored);
    }
    {
        // inside a session of a run over many centres: same results, and the
        // table written back once when the session ends
        TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
        fider[0][attrFid.indexOf("ener04")] = "1.000";
        saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider);
        {
            CalcSession session;
            CalcRadial c;
            c.CalcGraf("", 0, 0, 0, 0);
            for (int i = 0; i < kLossVectorSize; ++i)
                QNEAR(c.m_FidResults[0][i], first[i], 1e-12, 1e-12);
            QCOMPARE(c.m_FidResults.size(), 2);
            QVERIFY(e.env.readFile("fider.xml") != stored);
        }
        const TableRows back = ReadShablonXML("fider", attrFid, "FIDER");
        QNEAR(back[0][attrFid.indexOf("ener04")].toDouble(), 300 - first[11], 0, 0.0011);
    }
    {
        // a load correction factor other than 1 never writes the table back
        const QByteArray before = e.env.readFile("fider.xml");
        pk_Nagr = 1.1;
        CalcRadial c;
        c.CalcGraf("", 0, 0, 0, 0);
        QCOMPARE(e.env.readFile("fider.xml"), before);
        QNEAR(c.m_FidResults[0][1], 330.0, 1e-12, 0);
        pk_Nagr = 1;
    }
}

void TstCalcGraf::namesAndModes()
{
    Env e;
    writeGraphs({graph(1, kEvening)});
    e.model({feeder("1", "Ф<1>", 300, {{"sost", "1"}, {"podkl", "2"}}),
             feeder("2", "Ф-2", 300, {{"podkl", "30"}}), feeder("3", "Ф-3", 300)},
            twoStations("3", "", "3", "")
                + TableRows{onFeeder(line(0, 1, "AC-70", 1), "2"), onFeeder(line(0, 1, "AC-70", 1), "3"),
                            onFeeder(line(1, 1, "AC-70", 1), "3")});
    {
        CalcRadial c;
        c.CalcGraf("", 0, 1, 0, 0);
        QCOMPARE(c.m_FidNames, (QStringList{"Ф<1> Составной Отключен 2.00 дней", "Ф-2 Отключен",
                                            "Ф-3<br>Неверная информация об участках"}));
        QCOMPARE(c.m_FidKeys, (QStringList{"1,1,1,1", "1,1,1,2", "1,1,1,3"}));
        QCOMPARE(c.m_FidSost, (QVector<int>{1, 0, 0}));
        QCOMPARE(c.m_FidResults.size(), 3);
        QVERIFY(c.m_Log.contains("* Фидер отключен"));
        QVERIFY(c.m_Log.contains("*** Ветвь 1 -1 образует кольцо"));
        QVERIFY(c.m_Log.contains("**** Дана неверная информация об участках фидера"));
        const QString page = pageText("Потери в сети 3-20 кВ ЦП ПС Южная");
        QVERIFY(page.contains("Ф&lt;1&gt; Составной"));
        QVERIFY(!page.contains("Ф<1>"));
    }
    {
        // mode 1: section page of the feeder (name escaped), summary of the feeder
        CalcRadial c;
        c.CalcGraf("1", 1, 1, 1, 0);
        QCOMPARE(c.m_FidResults.size(), 1);
        QNEAR(c.m_StepPh[18], 300 * 100 / 1553.0 / 28, 1e-9, 0);
        const QString sections = pageText("Информация по участкам фидера Ф<1> Составной Отключен 2.00 дней");
        QVERIFY(sections.contains("Расчет по графикам нагрузки"));
        QVERIFY(!pageText("Потери по фидеру Ф<1> Составной Отключен 2.00 дней").isEmpty());
        QCOMPARE(c.m_Rows04.last()[1], QString("Всего по Ф<1> Составной"));
    }
    {
        // mode 2: per-section arrays only
        CalcRadial c;
        c.CalcGraf("1", 2, 1, 1, 0);
        QVERIFY(c.m_FidResults.isEmpty());
        QCOMPARE(c.m_UchKeys.size(), 4);
        QCOMPARE(c.m_dUavg.size(), 4);
    }
}

void TstCalcGraf::demoCentre()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("grafiki.xml")))
        QSKIP("no demo");
    QDir().mkpath(env.path("html"));
    NPES = "1";
    NRES = "2";
    NZP = "1";
    pT_RES = -11;
    pk_Nagr = 1;
    TmRas = 31;
    NamePeriod = "Январь 2026";
    CalcRadial c;
    QVERIFY(c.m_ZpName.contains("Заречная"));
    QCOMPARE(c.m_ZpTipRas, 3);
    QCOMPARE(c.CalcGraf("", 0, 1, 1, 1), 0);
    QVERIFY(!c.m_FidResults.isEmpty());
    QCOMPARE(c.m_FidResults.size(), c.m_FidNames.size());
    for (int i = 0; i < c.m_FidResults.size(); ++i) {
        const LossVector &v = c.m_FidResults[i];
        QVERIFY(finite(v));
        if (v[1] > 0 && !c.m_FidNames[i].contains("Отключен")) {
            QVERIFY2(v[11] > 0 && v[11] < 0.2 * v[1], qPrintable(c.m_FidNames[i]));
            QVERIFY(v[14] >= 0 && v[14] < 20);
        }
    }
    QVERIFY(finite(c.m_ZpTotals));
    QVERIFY(!c.m_Log.join('\n').contains("Потеря напряжения в фидере"));
    QVERIFY(!pageText("Потери в сети 3-20 кВ ЦП " + c.m_ZpName).isEmpty());
    QVERIFY(env.ui.has("viewer", "Ошибки при расчете потерь.log"));
}

void TstCalcGraf::feederLoopOfBothMethods()
{
    // the feeder loop both methods share: the same progress, keys, names,
    // states and log lines; only the mean-load method counts its messages
    Env e;
    writeGraphs({graph(1, kEvening)});
    TableRows sections;
    for (const char *f : {"1", "2", "3", "5"})
        for (const QStringList &r : twoStations("3", "", "3", ""))
            sections << onFeeder(r, f);
    for (const QStringList &r : TableRows{line(0, 1, "AC-70", 1), line(1, 2, "AC-70", 1),
                                          line(2, 3, "AC-70", 1), line(3, 1, "AC-70", 1),
                                          trans(2, 5, "ТМ-400", {{"tip_nagr", "3"}})})
        sections << onFeeder(r, "4");  // a ring
    e.model({feeder("1", "Ф-1", 300, {{"sost", "1"}}), feeder("2", "Ф-2", 300, {{"podkl", "40"}}),
             feeder("3", "Ф-3", 300, {{"podkl", "2"}}), feeder("4", "Ф-4", 300),
             feeder("5", "Ф-5", 1e308)},
            sections);
    const QStringList names{"Ф-1 Составной", "Ф-2 Отключен", "Ф-3 Отключен 2.00 дней",
                            "Ф-4<br>Неверная информация об участках", "Ф-5<br>Ошибка расчета"};
    const QStringList keys{"1,1,1,1", "1,1,1,2", "1,1,1,3", "1,1,1,4", "1,1,1,5"};
    const QStringList progress{"Расчет Ф-1", "Расчет Ф-2", "Расчет Ф-3", "Расчет Ф-4",
                               "Расчет Ф-5"};
    for (int method = 0; method < 2; ++method) {
        e.env.ui.clear();
        CalcRadial c;
        const int errorsBefore = c.m_ErrCount;
        {
            WaitScope wait("Расчет потерь");
            QCOMPARE(method == 0 ? c.CalcUR("", 0, 0, 0, 0) : c.CalcGraf("", 0, 0, 0, 0), 0);
        }
        QCOMPARE(e.env.ui.waitTexts.filter(QRegularExpression("^Расчет ")), progress);
        QCOMPARE(c.m_FidKeys, keys);
        QCOMPARE(c.m_FidNames, names);
        QCOMPARE(c.m_FidSost, (QVector<int>{1, 0, 0, 0, 0}));
        QCOMPARE(c.m_FidResults.size(), 5);
        for (int f : {1, 3, 4})
            QCOMPARE(c.m_FidResults[f], LossVector(kLossVectorSize, 0.0));
        for (int f : {0, 2}) {
            QCOMPARE(c.m_FidResults[f][1], 300.0);
            QVERIFY(c.m_FidResults[f][11] > 0 && finite(c.m_FidResults[f]));
        }
        for (const QString &name : QStringList{"Ф-1", "Ф-2", "Ф-3", "Ф-4", "Ф-5"})
            QCOMPARE(c.m_Log.count("--------------------- " + name + " --------------------- "), 1);
        QCOMPARE(c.m_Log.count("* Фидер отключен"), 1);
        QCOMPARE(c.m_Log.count("**** Дана неверная информация об участках фидера"), 1);
        QCOMPARE(c.m_Log.count("**** Результат расчета не является конечным числом. "
                               "Проверьте данные фидера и его участков"),
                 1);
        if (method == 0)
            QVERIFY(c.m_ErrCount >= errorsBefore + 2);
        else
            QCOMPARE(c.m_ErrCount, errorsBefore);
    }
}

void TstCalcGraf::convergedOnEveryScale_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("unom");
    for (double unom : {10.0, 6.0})
        for (int kind : {1, 2, 3})
            QTest::addRow("%g kV, kind %d", unom, kind) << kind << unom;
}

void TstCalcGraf::convergedOnEveryScale()
{
    // A centre of feeders of 0.02 to 5 MW, all loads of one kind, two light
    // ones on large transformers (6 x 160 kVA for 0.1 MW, 6 x 400 kVA for
    // 0.2 MW): every hourly flow is that of the fully converged flow, so the
    // month's energy losses are within 0.1 % and the power losses of step 24
    // and the largest drop within 0.2 % of it, small feeders as well as large
    // ones; the feeder window's run of each feeder gives the same.
    QFETCH(int, kind);
    QFETCH(double, unom);
    fc::Case k;
    cf::centre(k, unom);
    const double umin = unom, umax = unom * 1.05;
    const QVector<double> sizes{0.02, 0.05, 0.2, 1, unom > 9 ? 5.0 : 3.0, 0.1, 0.2};
    const QVector<int> trIndex{-1, -1, -1, -1, -1, 2, 3};
    double gsum = 0, gtop = 0;
    for (double g : kEvening) {
        gsum += g;
        gtop = std::max(gtop, g);
    }
    QVector<cf::Net> nets;
    for (int i = 0; i < sizes.size(); ++i)
        nets << cf::feeder(k, QString::number(i + 1), sizes[i], kind, unom, 30, trIndex[i],
                           gsum / 24 / gtop);
    k.write();
    writeGraphs({graph(1, kEvening)});
    CalcRadial c;
    QCOMPARE(c.CalcGraf("", 0, 0, 0, 0), 0);
    QCOMPARE(c.m_FidResults.size(), sizes.size());

    // the steps as the method spreads the feeder's energy over the day
    double G = 0, gmin = 1e300, gmax = 0;
    for (double g : kEvening) {
        G += g;
        gmin = std::min(gmin, g);
        gmax = std::max(gmax, g);
    }
    QStringList failed;
    for (int i = 0; i < sizes.size(); ++i) {
        const double W = QString::number(sizes[i] * 720, 'f', 6).toDouble(), kk = W / G;
        double EL = 0, ET = 0, EX = 0, drop = 0;
        cf::Flow last;
        for (int h = 0; h < 24; ++h) {
            const double Eh = kk * kEvening[h];
            const double Uh = umin + (umax - umin) * (Eh - kk * gmin) / (kk * (gmax - gmin));
            last = cf::solve(nets[i], Uh, Eh / 30, 0.5);
            QVERIFY(last.ok);
            EL += last.dPline * 30;
            ET += last.dPtr * 30;
            EX += last.XXown * 30;
            drop = std::max(drop, last.maxDrop / unom * 100);
        }
        const LossVector &v = c.m_FidResults[i];
        const double dev[] = {cf::dev(v[5], EL),
                              cf::dev(v[6], ET),
                              cf::dev(v[8], EX),
                              cf::dev(v[17], last.dPline * 1000),
                              cf::dev(v[18], last.dPtr * 1000),
                              cf::dev(v[20], last.XXown * 1000),
                              cf::dev(v[14], drop)};
        const QString text =
            QString("%1 MW: deviations in %: energies %2 %3 %4, step 24 powers %5 %6 %7, drop %8")
                .arg(sizes[i]).arg(dev[0] * 100, 0, 'f', 3).arg(dev[1] * 100, 0, 'f', 3)
                .arg(dev[2] * 100, 0, 'f', 3).arg(dev[3] * 100, 0, 'f', 3)
                .arg(dev[4] * 100, 0, 'f', 3).arg(dev[5] * 100, 0, 'f', 3)
                .arg(dev[6] * 100, 0, 'f', 3);
        qInfo("%s", qPrintable(text));
        bool within = true;
        for (int j = 0; j < 7; ++j)
            within = within && dev[j] <= (j < 3 ? 0.001 : 0.002);
        if (!within)
            failed << text;
        // the feeder window's run gives the same vector, its drop included
        CalcRadial one;
        one.CalcGraf(QString::number(i + 1), 1, 0, 0, 0);
        if (one.m_FidResults.value(0) != v)
            failed << QString("%1 MW: feeder run drop %2, centre run %3")
                          .arg(sizes[i]).arg(one.m_FidResults.value(0).value(14)).arg(v[14]);
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join("\n")));
    QVERIFY2(c.m_Log.filter("не сошелся").isEmpty(), qPrintable(c.m_Log.join("\n")));
}

void TstCalcGraf::stoppedAtPassLimit()
{
    // loads whose own tan phi 5 cannot give the feeder's 0.1 (the reactive
    // factor stops at 0.1): the steps stop at the pass limit and the log
    // names the feeder, its steps and what failed (the reactive balance, the
    // active one being met), once
    Env e("10", "10.5");
    writeGraphs({graph(1, kEvening)});
    e.model({feeder("1", "Ф-1", 100), feeder("2", "Ф-2", 100, {{"ind_tg", "1"}, {"tg_fid", "0.1"}})},
            {onFeeder(line(0, 1, "AC-70", 3), "1"),
             onFeeder(trans(1, 2, "ТМ-400", {{"nagr", "80"}}), "1"),
             onFeeder(line(0, 1, "AC-70", 3), "2"),
             onFeeder(trans(1, 2, "ТМ-400", {{"nagr", "80"}, {"ind_tg", "1"}, {"tg_tp", "5"}}),
                      "2")});
    CalcRadial c;
    QCOMPARE(c.CalcGraf("", 0, 0, 0, 0), 0);
    const QStringList hits = c.m_Log.filter("не сошелся");
    QCOMPARE(hits.size(), 1);
    QVERIFY2(hits[0].startsWith("* Режим фидера Ф-2 не сошелся на ступенях 0, 1, 2, ")
                 && hits[0].contains(", 23: небаланс Q до -") && hits[0].endsWith(" Мвар"),
             qPrintable(hits[0]));
    // it stands under the feeder's own header
    const int head = c.m_Log.indexOf("--------------------- Ф-2 --------------------- ");
    QVERIFY(head > 0 && c.m_Log.indexOf(hits[0]) > head);
}


void TstCalcGraf::lightMixedFeeders()
{
    // Feeders of 0.005 to 0.09 MW with loads of all three kinds, on
    // transformers sized to them and on larger ones (6 x 25, 63, 160 kVA),
    // 10 and 6 kV, all loads on the feeder's evening graph or the load-factor
    // ones on a morning graph of their own: every hourly flow against the
    // independent converged flow of the same step loads. A feeder whose every
    // step can be met (the rule's factors not below 0, a reactive excess with
    // the loads at their floor within 0.005 Mvar) is named in no log and its
    // results are those of the converged flow (energies within 0.1 %, the
    // powers of step 24 and the drop within 0.2 %); one whose no-load
    // reactive power exceeds its reactive energy by more is named with the
    // steps that cannot be met, its results still those of the flow at the
    // floor; its fit outcome says the same. The mean-load method likewise on
    // the same feeders.
    const QVector<double> morning{30, 28, 27, 27, 30, 45, 80, 100, 95, 85, 70, 60,
                                  55, 50, 50, 55, 60, 70, 75, 70, 60, 50, 40, 35};
    const QVector<double> ps{0.005, 0.01, 0.015, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09};
    const QVector<int> trs{-1, 0, 1, 2};
    auto sum = [](const QVector<double> &g) { return std::accumulate(g.begin(), g.end(), 0.0); };
    auto joined = [](const QVector<int> &v) {
        QStringList t;
        for (int x : v)
            t << QString::number(x);
        return t.join(",");
    };
    const double G = sum(kEvening), Gm = sum(morning);
    const double gmin = *std::min_element(kEvening.begin(), kEvening.end());
    const double gmax = *std::max_element(kEvening.begin(), kEvening.end());
    const int cG = attrUchFid.indexOf("tip_graf"), cInd = attrUchFid.indexOf("ind_graf");
    const int cKind = attrUchFid.indexOf("tip_nagr");

    int total = 0, logged = 0, cannot = 0, floorCases = 0;
    double worst[3] = {0, 0, 0}, edge = 1, qDiff = 0;
    int meanTotal = 0, meanFloor = 0, meanCannot = 0, meanLogged = 0;
    double meanWorst[3] = {0, 0, 0};
    QStringList failed;
    struct Set {
        double unom;
        bool ownGraph;
    };
    for (const Set &set : {Set{10, false}, Set{6, false}, Set{10, true}}) {
        fc::Case k;
        cf::centre(k, set.unom);
        const double umin = set.unom, umax = set.unom * 1.05;
        QVector<cf::Net> nets;
        QVector<double> sizes;
        for (double p : ps)
            for (int t : trs) {
                const QString nfid = QString::number(nets.size() + 1);
                nets << cf::feeder(k, nfid, p, 0, set.unom, 30, t, G / 24 / gmax);
                sizes << p;
            }
        if (set.ownGraph)
            for (QStringList &r : k.uch)
                if (r[cKind] == "2") {
                    r[cG] = "2";
                    r[cInd] = "1";
                }
        k.write();
        writeGraphs({graph(1, kEvening), graph(2, morning)});
        CalcRadial c;
        QCOMPARE(c.CalcGraf("", 0, 0, 0, 0), 0);
        QCOMPARE(c.m_FidFits.size(), nets.size());
        for (int i = 0; i < nets.size(); ++i) {
            ++total;
            const QString name = QString("%1 kV%2, %3 MW on %4: ")
                                     .arg(set.unom)
                                     .arg(set.ownGraph ? " (own graphs)" : "")
                                     .arg(sizes[i])
                                     .arg(trs[i % trs.size()]);
            const double W = QString::number(sizes[i] * 720, 'f', 6).toDouble(), kk = W / G;
            double EL = 0, ET = 0, EX = 0, drop = 0;
            cf::Flow last;
            bool pMet = true, floor = false;
            double excess = 0;
            QVector<int> undone;
            for (int h = 0; h < 24; ++h) {
                const double Eh = kk * kEvening[h];
                const double Uh = umin + (umax - umin) * (Eh - kk * gmin) / (kk * (gmax - gmin));
                cf::Net n = nets[i];
                for (size_t j = 1; j < n.load.size(); ++j)
                    n.load[j] *= set.ownGraph && n.kind[j] == 2 ? 24 * morning[h] / Gm
                                                                : 24 * kEvening[h] / G;
                last = cf::solve(n, Uh, Eh / 30, 0.5);
                // a negative factor: the rule's loads cannot meet the step
                const bool stepMet = last.ok && last.fmin >= 0 && last.qExcess <= 0.005;
                pMet = pMet && last.ok && last.fmin >= 0;
                excess = std::max(excess, last.qExcess);
                floor = floor || last.qExcess > 0;
                if (last.qExcess > 0)
                    edge = std::min(edge, std::abs(last.qExcess - 0.005));
                if (!stepMet)
                    undone << h;
                EL += last.dPline * 30;
                ET += last.dPtr * 30;
                EX += last.XXown * 30;
                drop = std::max(drop, last.maxDrop / set.unom * 100);
            }
            floorCases += floor;
            const CalcRadial::FeederFit &fit = c.m_FidFits[i];
            const bool named = !c.m_Log.filter("* Режим фидера Ф-" + QString::number(i + 1)
                                               + " не сошелся на ступенях ")
                                    .isEmpty();
            logged += named;
            cannot += !undone.isEmpty();
            if (named != !undone.isEmpty() || fit.met != undone.isEmpty() || fit.steps != undone
                || !fit.fitted)
                failed << name + QString("named %1, met %2, steps %3, steps the flow cannot meet %4")
                                     .arg(named)
                                     .arg(fit.met)
                                     .arg(joined(fit.steps))
                                     .arg(joined(undone));
            if (!pMet)
                continue;  // no factors of the rule meet the power: nothing to compare with
            if (excess > 0)
                qDiff = std::max(qDiff, std::abs(fit.misQ + excess));
            const LossVector &v = c.m_FidResults[i];
            const double dev[] = {cf::dev(v[5], EL), cf::dev(v[6], ET), cf::dev(v[8], EX),
                                  cf::dev(v[17], last.dPline * 1000),
                                  cf::dev(v[18], last.dPtr * 1000),
                                  cf::dev(v[20], last.XXown * 1000), cf::dev(v[14], drop)};
            const double e = std::max({dev[0], dev[1], dev[2]});
            const double pw = std::max({dev[3], dev[4], dev[5]});
            worst[0] = std::max(worst[0], e);
            worst[1] = std::max(worst[1], pw);
            worst[2] = std::max(worst[2], dev[6]);
            if (!(e <= 0.001 && pw <= 0.002 && dev[6] <= 0.002))
                failed << name + QString("deviations in %: energies %1, powers %2, drop %3")
                                     .arg(e * 100, 0, 'f', 3)
                                     .arg(pw * 100, 0, 'f', 3)
                                     .arg(dev[6] * 100, 0, 'f', 3);
        }
        if (set.ownGraph)
            continue;  // the mean-load method reads no graphs

        // the same feeders by the mean-load method (the centre's fill factor
        // 0.5 for the load-factor loads), the limit 0.002 Mvar at the floor
        CalcRadial m;
        m.CalcUR("", 0, 0, 0, 0);
        QCOMPARE(m.m_FidFits.size(), nets.size());
        const double u1 = std::sqrt(0.3 * umin * umin + 0.7 * umax * umax);
        const double Z = (2 + 2) * 8000 * 1.02;
        for (int i = 0; i < nets.size(); ++i) {
            ++meanTotal;
            const QString name = QString("mean load, %1 kV, %2 MW on %3: ")
                                     .arg(set.unom)
                                     .arg(sizes[i])
                                     .arg(trs[i % trs.size()]);
            cf::Net n = nets[i];
            for (size_t j = 1; j < n.load.size(); ++j)
                if (n.kind[j] == 2)
                    n.load[j] *= 0.5 / (G / 24 / gmax);
            const double W = QString::number(sizes[i] * 720, 'f', 6).toDouble();
            const cf::Flow r = cf::solve(n, u1, W / 720, 0.5);
            const bool pMet = r.ok && r.fmin >= 0, can = pMet && r.qExcess <= 0.002;
            const bool named = !m.m_Log.filter("* Режим фидера Ф-" + QString::number(i + 1)
                                               + " не сошелся: ")
                                    .isEmpty();
            meanFloor += r.qExcess > 0;
            meanCannot += !can;
            meanLogged += named;
            if (named == can || m.m_FidFits[i].met != can)
                failed << name + QString("named %1, met %2, the flow can meet it %3")
                                     .arg(named)
                                     .arg(m.m_FidFits[i].met)
                                     .arg(can);
            if (!pMet)
                continue;
            const LossVector &v = m.m_FidResults[i];
            const std::array<double, 7> dev = cf::deviations(v, r, Z, u1);
            const double e = std::max({dev[0], dev[1], dev[2]});
            const double pw = std::max({dev[3], dev[4], dev[5]});
            meanWorst[0] = std::max(meanWorst[0], e);
            meanWorst[1] = std::max(meanWorst[1], pw);
            meanWorst[2] = std::max(meanWorst[2], dev[6]);
            if (!(e <= 0.001 && pw <= 0.002 && dev[6] <= 0.002))
                failed << name + QString("deviations in %: energies %1, powers %2, drop %3")
                                     .arg(e * 100, 0, 'f', 3)
                                     .arg(pw * 100, 0, 'f', 3)
                                     .arg(dev[6] * 100, 0, 'f', 3);
        }
    }
    qInfo("%d feeders, %d with a reactive floor, %d that cannot be met, %d named in the log; "
          "worst deviations: energies %.4f %%, powers %.4f %%, drop %.4f %%; nearest excess "
          "to the limit %.2g Mvar, largest difference of the excess %.2g Mvar",
          total, floorCases, cannot, logged, worst[0] * 100, worst[1] * 100, worst[2] * 100,
          edge, qDiff);
    qInfo("mean load: %d feeders, %d with a reactive floor, %d that cannot be met, %d named in "
          "the log; worst deviations: energies %.4f %%, powers %.4f %%, drop %.4f %%",
          meanTotal, meanFloor, meanCannot, meanLogged, meanWorst[0] * 100, meanWorst[1] * 100,
          meanWorst[2] * 100);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join("\n")));
    QVERIFY(floorCases > 10 && cannot > 5 && cannot < total / 2);
    QVERIFY(meanFloor > 10 && meanCannot > 5 && meanCannot < meanTotal / 2);
}

void TstCalcGraf::balanceNotMetOnPage()
{
    // Consumers whose given energies (100 + 52.64 thousand kWh) exceed the
    // feeder's (72.72), beside a load by rated power: no step can be met.
    // The log names the steps and the largest imbalance, the section page
    // says the same, and the fit outcome holds the steps and the numbers.
    Env e("10", "10.5");
    writeGraphs({graph(1, kEvening)});
    e.model({feeder("1", "Ф-1", 72.72), feeder("2", "Ф-2", 300)},
            {onFeeder(line(0, 1, "AC-70", 2), "1"),
             onFeeder(trans(1, 11, "ТМ-400", {{"tip_nagr", "1"}, {"nagr", "100"}}), "1"),
             onFeeder(trans(1, 12, "ТМ-630", {{"tip_nagr", "1"}, {"nagr", "52.64"}}), "1"),
             onFeeder(trans(1, 13, "ТМ-400", {{"tip_nagr", "3"}}), "1"),
             onFeeder(line(0, 1, "AC-70", 2), "2"),
             onFeeder(trans(1, 11, "ТМ-400", {{"tip_nagr", "3"}}), "2")});
    CalcRadial c;
    QCOMPARE(c.CalcGraf("1", 1, 1, 1, 0), 0);
    const QStringList hits = c.m_Log.filter("не сошелся");
    QCOMPARE(hits.size(), 1);
    QVector<int> all;
    QStringList allText;
    for (int h = 0; h < 24; ++h) {
        all << h;
        allText << QString::number(h);
    }
    const QString head = "* Режим фидера Ф-1 не сошелся на ступенях " + allText.join(", ") + ": ";
    QVERIFY2(hits[0].startsWith(head + "небаланс P до -0."), qPrintable(hits[0]));
    const QString said = hits[0].mid(head.size());
    QCOMPARE(c.m_FidFits.size(), 1);
    const CalcRadial::FeederFit &fit = c.m_FidFits[0];
    QVERIFY(fit.fitted && !fit.met && fit.undone.p);
    QCOMPARE(fit.steps, all);
    QCOMPARE(fit.text(), said);
    // the largest imbalance of the steps: their power less loads and losses
    double worst = 0;
    for (int h = 0; h < 24; ++h) {
        const double left = c.m_StepPh[h] - c.m_StepPload[h] - c.m_StepLoss[h];
        QVERIFY(left < -0.001);
        if (std::abs(left) > std::abs(worst))
            worst = left;
    }
    QVERIFY2(std::abs(fit.misP - worst) < 1e-12, qPrintable(QString::number(worst)));

    const QString page = pageText("Информация по участкам фидера Ф-1");
    QVERIFY2(page.contains("Баланс фидера не сведен (режим не сошелся на ступенях "
                           + allText.join(", ") + "): " + said
                           + ". Нагрузки участков с потерями не равны отпуску в фидер, "
                             "результаты приближенные."),
             qPrintable(page.right(700)));

    CalcRadial met;
    QCOMPARE(met.CalcGraf("2", 1, 1, 1, 0), 0);
    QVERIFY(met.m_FidFits.value(0).met && met.m_FidFits.value(0).fitted);
    const QString other = pageText("Информация по участкам фидера Ф-2");
    QVERIFY(!other.isEmpty() && !other.contains("не сведен") && !other.contains("не сошелся"));
}

void TstCalcGraf::heavyFeedersConverge_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("stretch");
    // generated feeders of 123 sections and load kinds at random, 10 kV,
    // whose hourly flows reach drops of about 40 %: the damped passes of
    // their heaviest steps left the band
    QTest::newRow("0.64 MW") << 0.64 << 8.0;
    QTest::newRow("2.12 MW") << 2.12 << 4.0;
}

void TstCalcGraf::heavyFeedersConverge()
{
    // A flow exists at every step (the converged flow finds it): the method
    // finds it too, declares no collapse, meets the balance and gives the
    // converged flow's losses and drop.
    QFETCH(double, p);
    QFETCH(double, stretch);
    const double G = std::accumulate(kEvening.begin(), kEvening.end(), 0.0);
    const double gmax = *std::max_element(kEvening.begin(), kEvening.end());
    fc::Case k;
    cf::centre(k, 10);
    const cf::Net net = cf::tree(k, "1", p, 0, 10, 30, 123, 1, stretch, G / 24 / gmax);
    k.write();
    writeGraphs({graph(1, kEvening)});
    CalcRadial c;
    QCOMPARE(c.CalcGraf("", 0, 0, 0, 0), 0);
    const double W = QString::number(p * 720, 'f', 6).toDouble();
    const cf::Day d = cf::day(net, W, kEvening, 10, 10.5);
    QVERIFY(d.none.empty());
    for (const cf::Flow &f : d.steps)
        QVERIFY(f.fmin >= 0 && f.qExcess <= 0.005);
    const CalcRadial::FeederFit &fit = c.m_FidFits.value(0);
    QVERIFY2(fit.met && !fit.collapse && fit.collapseSteps.isEmpty(), qPrintable(c.m_Log.join("\n")));
    QCOMPARE(c.m_FidNames.value(0), QString("Ф-1"));
    QVERIFY(c.m_Log.filter("Потеря напряжения").isEmpty());
    const std::array<double, 7> dev = cf::deviations(c.m_FidResults.value(0), d);
    const QString text = QString("drop %1 %: deviations in %: energies %2 %3 %4, step 24 powers "
                                 "%5 %6 %7, drop %8")
                             .arg(d.drop, 0, 'f', 1).arg(dev[0] * 100, 0, 'f', 4)
                             .arg(dev[1] * 100, 0, 'f', 4).arg(dev[2] * 100, 0, 'f', 4)
                             .arg(dev[3] * 100, 0, 'f', 4).arg(dev[4] * 100, 0, 'f', 4)
                             .arg(dev[5] * 100, 0, 'f', 4).arg(dev[6] * 100, 0, 'f', 4);
    qInfo("%s", qPrintable(text));
    QVERIFY(d.drop > 35);
    for (int i = 0; i < 7; ++i)
        QVERIFY2(dev[i] <= (i < 3 ? 0.001 : 0.002), qPrintable(text));
}

void TstCalcGraf::collapseOnlyWithoutFlow_data()
{
    QTest::addColumn<double>("unom");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("seed");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("stretch");
    QTest::newRow("10 kV, mixed") << 10.0 << 0 << 1 << 1.0 << 24.0;
    QTest::newRow("6 kV, energies") << 6.0 << 1 << 2 << 1.0 << 4.0;
    QTest::newRow("10 kV, rated power, 4 MW") << 10.0 << 3 << 4 << 4.0 << 6.0;
    QTest::newRow("6 kV, mixed, 4 MW") << 6.0 << 0 << 4 << 4.0 << 4.0;
}

void TstCalcGraf::collapseOnlyWithoutFlow()
{
    // Generated feeders 1 % below and 1 % above the largest energy for which
    // the converged flow has a flow at the heaviest step: the steps the
    // method declares without a flow are those the converged flow has none
    // at; below, none, the balance met and the converged flow's figures;
    // above, the feeder not calculated and its fit outcome not met.
    QFETCH(double, unom);
    QFETCH(int, kind);
    QFETCH(int, seed);
    QFETCH(double, p);
    QFETCH(double, stretch);
    const double G = std::accumulate(kEvening.begin(), kEvening.end(), 0.0);
    const double gmax = *std::max_element(kEvening.begin(), kEvening.end());
    const int peak = int(std::max_element(kEvening.begin(), kEvening.end()) - kEvening.begin());
    const double umin = unom, umax = unom * 1.05;
    fc::Case made;
    cf::centre(made, unom);
    const cf::Net net = cf::tree(made, "1", p, kind, unom, 30, 24, seed, stretch, G / 24 / gmax);
    // x: the scale of the feeder's energy
    const double limit = cf::limit(
        [&](double x) {
            cf::Net m = cf::scaled(net, x);
            for (size_t j = 1; j < m.load.size(); ++j)
                m.load[j] *= 24 * gmax / G;
            return cf::solve(m, umax, x * p * 720 / G * gmax / 30, 0.5).ok;
        },
        3e-3);
    for (double m : {-0.01, 0.01}) {
        const double x = limit * (1 + m);
        fc::Case k;
        cf::sameFeeder(k, made, unom, x * p * 720);
        k.write();
        writeGraphs({graph(1, kEvening)});
        CalcRadial c;
        QCOMPARE(c.CalcGraf("", 0, 0, 0, 0), 0);
        const double W = QString::number(x * p * 720, 'f', 6).toDouble();
        const cf::Day d = cf::day(cf::scaled(net, x), W, kEvening, umin, umax);
        // the loads of the program's rule (no group below 0)
        for (const cf::Flow &f : d.steps)
            QVERIFY(!f.ok || f.fmin >= 0);
        const CalcRadial::FeederFit &fit = c.m_FidFits.value(0);
        const QVector<int> none(d.none.begin(), d.none.end());
        QStringList ks, ns;
        for (int h : fit.collapseSteps)
            ks << QString::number(h);
        for (int h : none)
            ns << QString::number(h);
        const QString said = QString("%1 % of the limit (%2 of the energy): collapse at [%3], "
                                     "no flow at [%4]")
                                 .arg(m * 100 + 100).arg(limit, 0, 'f', 4).arg(ks.join(","))
                                 .arg(ns.join(","));
        qInfo("%s", qPrintable(said));
        QVERIFY2(fit.collapseSteps == none, qPrintable(said));
        QCOMPARE(c.m_Log.filter("Потеря напряжения в фидере превышает 50%").size(), none.size());
        if (m < 0) {
            QVERIFY(none.isEmpty());
            // met but where the loads at their least reactive power still
            // take more than the feeder's reactive energy leaves them
            QVector<int> floor;
            for (int h = 0; h < 24; ++h)
                if (d.steps[h].qExcess > 0.005)
                    floor << h;
            QVERIFY2(fit.steps == floor && fit.met == floor.isEmpty() && !fit.collapse,
                     qPrintable(c.m_Log.join("\n")));
            QCOMPARE(c.m_FidNames.value(0), QString("Ф-1"));
            const std::array<double, 7> dev = cf::deviations(c.m_FidResults.value(0), d);
            for (int i = 0; i < 7; ++i)
                QVERIFY2(dev[i] <= (i < 3 ? 0.001 : 0.002), qPrintable(QString::number(dev[i])));
        } else {
            QVERIFY(none.contains(peak));
            QVERIFY(fit.collapse && !fit.met);
            QCOMPARE(c.m_FidNames.value(0), QString("Ф-1<br>Ошибка расчета"));
        }
    }
}

void TstCalcGraf::tinyFeedersNoFalseAlarm()
{
    // Feeders of 0.0005 to 0.004 MW, every load kind and their mix, 10 and
    // 6 kV, a light and a heavy reactive power, by both methods: whose
    // balance the rule can meet (the converged flow's factors not below 0,
    // the excess at the reactive floor within the limit) are named in no
    // log, their fit outcome met and their section page without a remark,
    // their figures those of the converged flow; the others are named with
    // the balance they miss, and only with that.
    const double G = std::accumulate(kEvening.begin(), kEvening.end(), 0.0);
    const double gmax = *std::max_element(kEvening.begin(), kEvening.end());
    int runs = 0, met = 0;
    double worst = 0;
    for (double unom : {10.0, 6.0})
        for (int kind : {0, 1, 2, 3})
            for (double p : {0.0005, 0.002, 0.004})
                for (double tg : {0.5, 6.0}) {
                    fc::Case k;
                    cf::centre(k, unom);
                    const cf::Net net = cf::feeder(k, "1", p, kind, unom, 30, -1, G / 24 / gmax);
                    k.fid[0][attrFid.indexOf("tg_fid")] = QString::number(tg);
                    k.write();
                    writeGraphs({graph(1, kEvening)});
                    const double W = QString::number(p * 720, 'f', 6).toDouble();
                    const double umin = unom, umax = unom * 1.05;
                    const double u1 = std::sqrt(0.3 * umin * umin + 0.7 * umax * umax);
                    for (int method = 0; method < 2; ++method) {
                        CalcRadial c;
                        if (method)
                            c.CalcGraf("1", 1, 1, 1, 0);
                        else
                            c.CalcUR("1", 1, 1, 1, 0);
                        const CalcRadial::FeederFit &fit = c.m_FidFits.value(0);
                        const QString page = pageText("Информация по участкам фидера Ф-1");
                        const QStringList hits = c.m_Log.filter("не сошелся");
                        bool can = true;
                        std::array<double, 7> dev{};
                        if (method) {
                            const cf::Day d = cf::day(net, W, kEvening, umin, umax, tg);
                            for (const cf::Flow &f : d.steps)
                                can = can && f.ok && f.fmin >= 0 && f.qExcess <= 0.005;
                            if (can)
                                dev = cf::deviations(c.m_FidResults.value(0), d);
                        } else {
                            // the mean-load method fills load factors at the centre's 0.5
                            cf::Net m = net;
                            for (size_t j = 1; j < m.load.size(); ++j)
                                if (m.kind[j] == 2)
                                    m.load[j] *= 0.5 / (G / 24 / gmax);
                            const cf::Flow r = cf::solve(m, u1, W / 720, tg, 0.1, unom);
                            can = r.ok && r.fmin >= 0 && r.qExcess <= 0.002;
                            if (can)
                                dev = cf::deviations(c.m_FidResults.value(0), r,
                                                     (2 + 2) * 8000 * 1.02, u1);
                        }
                        const QString what = QString("%1 kV, kind %2, %3 MW, tan phi %4, %5: %6")
                                                 .arg(unom).arg(kind).arg(p).arg(tg)
                                                 .arg(method ? "daily graph" : "mean load")
                                                 .arg(hits.join(" | "));
                        ++runs;
                        QVERIFY2(!fit.undone.u, qPrintable(what));
                        QCOMPARE(fit.met, can);
                        QCOMPARE(hits.isEmpty(), can);
                        QVERIFY2(!page.isEmpty(), qPrintable(what));
                        if (can) {
                            ++met;
                            QVERIFY2(!page.contains("не равны отпуску") && !page.contains("не сошелся"),
                                     qPrintable(what));
                            for (int i = 0; i < 7; ++i) {
                                worst = std::max(worst, dev[i]);
                                QVERIFY2(dev[i] <= (i < 3 ? 0.001 : 0.002),
                                         qPrintable(what + " " + QString::number(dev[i])));
                            }
                        } else {
                            QVERIFY2((fit.undone.p || fit.undone.q) && page.contains("небаланс"), qPrintable(what));
                        }
                    }
                }
    qInfo("%d runs, %d met; worst deviation of the met %.4f %%", runs, met, worst * 100);
}

QTEST_GUILESS_MAIN(TstCalcGraf)
#include "tst_calcgraf.moc"
