// 0.4 kV line per-phase calculation.
#include "CalcLin04.h"
#include "CalcFixture.h"
#include "CalcSession.h"
#include "OwnerRows.h"
#include "TestEnv.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// R 0.6, X 0.3 Ohm/km; A-25: R 1.2, X 0.35; A-2: R 40 (a very thin wire)
void writeBooks()
{
    TableRows lin{
        {"A-50", "50", "0", "0.6", "0.3", "0", "1", "0"},
        {"A-25", "25", "0", "1.2", "0.35", "0", "1", "0"},
        {"A-2", "2", "0", "40", "0.4", "0", "1", "0"},
    };
    saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo", lin);
}

// A connected section of line 1 of feeder 1; dl in metres.
QStringList sec(int start, int end, double metres, const QString &wa, const QString &wb,
                const QString &wc, QMap<QString, QString> more = {})
{
    QMap<QString, QString> v{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", "1"},
                             {"nlin", "1"}, {"nyzln", QString::number(start)},
                             {"nyzlk", QString::number(end)}, {"kod_el", "A-50"},
                             {"kod_el0", "A-50"}, {"dl", QString::number(metres)},
                             {"tip_nagr", "0"}, {"wa", wa}, {"wb", wb}, {"wc", wc},
                             {"otkl", "0"}};
    v["name"] = QString::number(start) + "-" + QString::number(end);
    for (auto it = more.begin(); it != more.end(); ++it)
        v[it.key()] = it.value();
    return fx::row(attrUch04, v);
}

struct Env {
    TestEnv env;
    Env()
    {
        writeBooks();
        NPES = NRES = NZP = NFID = "1";
        TmRas = 30;  // H = 720 h
        pk_Nagr = 1;
        pT_RES = 20;
    }
    void sections(const TableRows &rows)
    {
        saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04", rows, true);
    }
};

bool near(double a, double b, double rel, double abs = 0)
{
    return std::abs(a - b) <= std::max(abs, rel * std::abs(b));
}
#define QNEAR(a, b, rel, abs)                                                                   \
    QVERIFY2(near((a), (b), (rel), (abs)),                                                      \
             qPrintable(QString("%1 != %2").arg(a, 0, 'g', 12).arg(b, 0, 'g', 12)))

double sum(const QVector<double> &v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

}  // namespace

class TstCalcLin04 : public QObject
{
    Q_OBJECT
private slots:
    void balancedSingleSection();
    void fitMeetsEnergy_data();
    void fitMeetsEnergy();
    void unbalancedNeutral();
    void decimalPhaseValues();
    void missingHead();
    void ring();
    void unreachedNode();
    void energiesAboveSupply();
    void voltageCollapse();
    void missingBrands();
    void parallelSections();
    void zeroPhaseValues();
    void singlePhase();
    void demoLine();
    void readsOnlyItsLine_data();
    void readsOnlyItsLine();
};

void TstCalcLin04::balancedSingleSection()
{
    Env e;
    e.sections({sec(0, 1, 200, "1", "1", "1")});
    CalcLin04 c("1", 0, 7200);  // 7200 kWh over 720 h: P = 10000 W
    QVERIFY(c.m_Calculated);
    QCOMPARE(c.m_P, 10000.0);
    QCOMPARE(c.m_ErrCount, 0);
    // Worked out separately: phase load p and q = p / 2 per phase on
    // R 0.12, X 0.06 Ohm from 230 V, with 3p + 3R(p2 + q2)/U2 = P and
    // 3q + 3X(p2 + q2)/U2 = P / 2.
    const int n1 = c.NodeIndex(1);
    QNEAR(c.m_PA[n1], 3301.8273, 1e-5, 0);
    QNEAR(c.m_QA[n1], 1650.9137, 1e-4, 0);
    QCOMPARE(c.m_PB[n1], c.m_PA[n1]);
    QCOMPARE(c.m_PC[n1], c.m_PA[n1]);
    QNEAR(c.m_UA[n1], 227.826, 0, 0.05);
    QCOMPARE(c.m_UB[n1], c.m_UA[n1]);
    QNEAR(c.m_dPA[n1], 2 * 31.50599, 2e-3, 0);
    QNEAR(c.m_dQA[n1], 2 * 15.75299, 2e-3, 0);
    // energy: 32.64 loss hours a day over 30 days at the mean-regime loss
    QNEAR(c.m_WA[n1], 31.50599 * 32.64 * 30, 2e-3, 0);
    // the supply node keeps 230 V
    QCOMPARE(c.m_UA[c.NodeIndex(0)], 230.0);
    // balanced: no neutral flow, no neutral losses
    QCOMPARE(c.m_NP[n1], 0.0);
    QCOMPARE(c.m_NQ[n1], 0.0);
    QCOMPARE(c.m_dPN[n1], 0.0);
    QCOMPARE(c.m_WN[n1], 0.0);
    QNEAR(c.m_SumdP, 6 * 31.50599, 2e-3, 0);
}

void TstCalcLin04::fitMeetsEnergy_data()
{
    QTest::addColumn<TableRows>("rows");
    QTest::addColumn<double>("w");
    // energies in Wh: 720000 Wh over 720 h is 1000 W
    QTest::newRow("weights") << TableRows{sec(0, 1, 150, "3", "2", "1"),
                                          sec(1, 2, 100, "1", "1", "4"),
                                          sec(1, 3, 80, "2", "0", "0")}
                             << 9000.0;
    QTest::newRow("energies only")
        << TableRows{sec(0, 1, 150, "720000", "360000", "0", {{"tip_nagr", "1"}}),
                     sec(1, 2, 200, "0", "720000", "1440000", {{"tip_nagr", "1"}})}
        << 6000.0;
    QTest::newRow("mixed") << TableRows{sec(0, 1, 150, "720000", "0", "0", {{"tip_nagr", "1"}}),
                                        sec(1, 2, 200, "1", "2", "3")}
                           << 12000.0;
    QTest::newRow("heavy losses")
        << TableRows{sec(0, 1, 300, "1", "1", "1", {{"kod_el", "A-25"}}),
                     sec(1, 2, 300, "1", "1", "1", {{"kod_el", "A-25"}})}
        << 14000.0;
}

void TstCalcLin04::fitMeetsEnergy()
{
    QFETCH(TableRows, rows);
    QFETCH(double, w);
    Env e;
    e.sections(rows);
    CalcLin04 c("1", 0, w);
    QVERIFY(c.m_Calculated);
    QVERIFY(c.m_Log.isEmpty());
    const double p = 1000 * w / 720;
    // the node loads are the ones the sums describe
    QNEAR(sum(c.m_PA) + sum(c.m_PB) + sum(c.m_PC), c.m_SP, 1e-12, 1e-9);
    // loads plus load losses meet the supplied power
    QNEAR(c.m_SP + c.m_SdP, p, 1e-6, 0);
    QVERIFY(c.m_SdP > 0);
    // the reactive side approaches half the power
    QNEAR(c.m_SQ + c.m_SdQ, 0.5 * p, 1e-4, 0);
}

void TstCalcLin04::unbalancedNeutral()
{
    Env e;
    // phase A alone at node 1, a balanced load at node 2
    e.sections({sec(0, 1, 150, "2", "0", "0"), sec(1, 2, 100, "1", "1", "1")});
    CalcLin04 c("1", 0, 7200);
    QVERIFY(c.m_Calculated);
    const int n1 = c.NodeIndex(1), n2 = c.NodeIndex(2);
    // weights 2 + 3 share the power: node 1 phase A holds 2/5 of it, each
    // phase of node 2 1/5
    QNEAR(c.m_PA[n1], 2 * c.m_PA[n2], 1e-12, 0);
    QCOMPARE(c.m_PB[n1], 0.0);
    // node 2 is balanced: no neutral flow beyond node 1
    QNEAR(c.m_NP[n2], 0.0, 0, 1e-9);
    QNEAR(c.m_NQ[n2], 0.0, 0, 1e-9);
    QNEAR(c.m_dPN[n2], 0.0, 0, 1e-9);
    // node 1: the unbalance is phase A's load; phase A sags below B and C
    QNEAR(c.m_NP[n1], c.m_PA[n1], 1e-12, 1e-9);
    QNEAR(c.m_NQ[n1], c.m_QA[n1], 1e-12, 1e-9);
    QVERIFY(c.m_UA[n1] < c.m_UB[n1]);
    QCOMPARE(c.m_UB[n1], c.m_UC[n1]);
    const double d = c.m_UB[n1] - c.m_UA[n1];  // |UA - 0.5 UB - 0.5 UC|
    QNEAR(c.m_D[n1], d, 1e-9, 0);
    QVERIFY(d > 1);
    // neutral of A-50, 150 m: RN 0.09, XN 0.045 Ohm; its current is the
    // unbalanced power over the phase voltage
    const double u = (c.m_UA[n1] + c.m_UB[n1] + c.m_UC[n1]) / 3;
    const double k = (c.m_NP[n1] * c.m_NP[n1] + c.m_NQ[n1] * c.m_NQ[n1]) / (u * u);
    QNEAR(c.m_dPN[n1], 2 * 0.09 * k, 1e-9, 0);
    QNEAR(c.m_dQN[n1], 2 * 0.045 * k, 1e-9, 0);
    QNEAR(c.m_WN[n1], 0.09 * k * 32.64 * 30, 1e-9, 0);
    // of the order of the phase losses, not of the loads
    QVERIFY(c.m_dPN[n1] < c.m_dPA[n1]);
    // phase A carries more than B and C on the head section
    QVERIFY(c.m_dPA[n1] > c.m_dPB[n1]);
    QCOMPARE(c.m_dPB[n1], c.m_dPC[n1]);
}

void TstCalcLin04::decimalPhaseValues()
{
    Env e;
    e.sections({sec(0, 1, 100, "12.5", "0", "0"), sec(1, 2, 100, "25", "0", "0"),
                sec(1, 3, 100, "12,5", "0", "0")});
    CalcLin04 c("1", 0, 3600);
    QNEAR(c.m_PA[c.NodeIndex(1)] * 2, c.m_PA[c.NodeIndex(2)], 1e-12, 0);
    QVERIFY(c.m_PA[c.NodeIndex(1)] > 0);
    QCOMPARE(c.m_PA[c.NodeIndex(3)], 0.0);  // a decimal comma is not a number
}

void TstCalcLin04::missingHead()
{
    Env e;
    e.sections({sec(1, 2, 100, "1", "1", "1"), sec(2, 3, 100, "1", "1", "1")});
    CalcLin04 c("1", 0, 7200);
    QCOMPARE(c.m_Log, QStringList{"*** Головной участок отключен"});
    QCOMPARE(c.m_ErrCount, 1);
    QVERIFY(!c.m_Calculated);
    QCOMPARE(c.m_NodeNo, (QVector<int>{1, 2, 3}));
    QCOMPARE(c.m_UA, QVector<double>(3, 0.0));
    QCOMPARE(c.m_PA, QVector<double>(3, 0.0));
    QCOMPARE(c.m_dPA, QVector<double>(3, 0.0));
    QCOMPARE(c.m_SumdP, 0.0);
    QCOMPARE(c.m_SumW, 0.0);
}

void TstCalcLin04::ring()
{
    Env e;
    e.sections({sec(0, 1, 100, "1", "1", "1"), sec(1, 2, 100, "1", "1", "1"),
                sec(2, 0, 100, "1", "1", "1")});
    CalcLin04 c("1", 0, 7200);
    QCOMPARE(c.m_Log, QStringList{"*** Ветвь 1 -2 образует кольцо"});
    QCOMPARE(c.m_ErrCount, 1);
    QVERIFY(!c.m_Calculated);
    QCOMPARE(c.m_UA, QVector<double>(3, 0.0));
    QCOMPARE(c.m_WA, QVector<double>(3, 0.0));
    QCOMPARE(c.m_SumW, 0.0);
}

void TstCalcLin04::unreachedNode()
{
    Env e;
    e.sections({sec(0, 1, 100, "1", "1", "1"), sec(5, 6, 100, "1", "1", "1"),
                sec(1, 2, 100, "1", "1", "1", {{"otkl", "1"}})});
    CalcLin04 c("1", 0, 7200);
    QCOMPARE(c.m_Log, (QStringList{"*** Узел 5 не связан с питающим узлом ",
                                   "*** Узел 6 не связан с питающим узлом "}));
    QCOMPARE(c.m_ErrCount, 2);
    QVERIFY(c.m_Calculated);
    QCOMPARE(c.m_PA[c.NodeIndex(6)], 0.0);
    QCOMPARE(c.m_NodeNo, (QVector<int>{0, 1, 5, 6}));  // the disconnected section has no nodes
    QCOMPARE(c.m_SecName.size(), 3);
    // the whole power goes to node 1
    QNEAR(c.m_SP + c.m_SdP, 10000.0, 1e-6, 0);
    QNEAR(c.m_PA[c.NodeIndex(1)], c.m_SP / 3, 1e-12, 0);
}

void TstCalcLin04::energiesAboveSupply()
{
    Env e;
    // 0.95 P = 9500 W; energies of 3 x 3600 W reach it
    e.sections({sec(0, 1, 100, "2592000", "2592000", "2592000", {{"tip_nagr", "1"}}),
                sec(1, 2, 100, "1", "1", "1")});
    CalcLin04 c("1", 0, 7200);
    QVERIFY(c.m_Log.contains("**** Заданная энергия превышает отпуск в линию"));
    QCOMPARE(c.m_Se, 3 * 3600.0);
    // the weights keep their values and the fit still meets the power
    QCOMPARE(c.m_ConA[1], 1.0);
    QNEAR(c.m_SP + c.m_SdP, 10000.0, 1e-6, 0);
}

void TstCalcLin04::voltageCollapse()
{
    Env e;
    e.sections({sec(0, 1, 500, "1", "1", "1", {{"kod_el", "A-2"}})});
    CalcLin04 c("1", 0, 36000);  // 50 kW on 20 Ohm
    QVERIFY(c.m_Log.contains(
        "**** Потеря напряжения в линии превышает 50%. Проверьте данные о нагрузках"));
    QVERIFY(c.m_ErrCount >= 1);
    // the voltage of the pass that collapsed is not stored
    QVERIFY(c.m_UA[c.NodeIndex(1)] >= 100);
}

void TstCalcLin04::missingBrands()
{
    Env e;
    e.sections({sec(0, 1, 100, "1", "1", "1", {{"kod_el", "НЕТ"}, {"kod_el0", "НЕТ0"}})});
    CalcLin04 c("1", 0, 7200);
    QCOMPARE(c.m_Log, (QStringList{"*** задана неверная марка НЕТ в ветви 0 -1",
                                   "*** задана неверная марка 0 проводаНЕТ0 в ветви 0 -1"}));
    QCOMPARE(c.m_ErrCount, 2);
    QCOMPARE(c.m_BrR[0], 0.0);
    QCOMPARE(c.m_BrRN[0], 0.0);
    // a zero-impedance line: no losses, the full power reaches the load
    QNEAR(c.m_SP, 10000.0, 1e-6, 0);
    QCOMPARE(c.m_UA[c.NodeIndex(1)], 230.0);
}

void TstCalcLin04::parallelSections()
{
    Env e;
    e.sections({sec(0, 1, 100, "1", "1", "1"),
                sec(1, 0, 100, "0", "0", "0", {{"kod_el", "A-25"}, {"kod_el0", "A-25"}})});
    pT_RES = 45;  // Kt 1.1
    CalcLin04 c("1", 0, 7200);
    QCOMPARE(c.m_BrR.size(), 1);
    const double r1 = 0.1 * 0.6 * 1.1, r2 = 0.1 * 1.2 * 1.1;
    QNEAR(c.m_BrR[0], r1 * r2 / (r1 + r2), 1e-12, 0);
    QNEAR(c.m_BrX[0], 0.03 * 0.035 / 0.065, 1e-12, 0);
    QNEAR(c.m_BrRN[0], r1, 1e-12, 0);  // the neutral keeps the first section's
    QCOMPARE(c.m_ConBranch, (QVector<int>{0, 0}));
    // the reversed section's load node is the supply node
    QCOMPARE(c.m_PA[c.NodeIndex(0)], 0.0);
    QVERIFY(c.m_PA[c.NodeIndex(1)] > 0);
    QNEAR(c.m_SP + c.m_SdP, 10000.0, 1e-6, 0);
}

void TstCalcLin04::zeroPhaseValues()
{
    Env e;
    e.sections({sec(0, 1, 100, "0", "0", "0")});
    CalcLin04 c("1", 0, 7200);
    QCOMPARE(c.m_kp, 0.0);
    QCOMPARE(c.m_SP, 0.0);
    QCOMPARE(c.m_UA[c.NodeIndex(1)], 230.0);
    QCOMPARE(c.m_SumdP, 0.0);
}

void TstCalcLin04::singlePhase()
{
    // one phase loaded: the neutral carries the phase current back
    Env e;
    e.sections({sec(0, 1, 200, "1", "0", "0")});
    CalcLin04 c("1", 0, 2400);  // 2400 kWh over 720 h: 3333 W
    const int n1 = c.NodeIndex(1);
    QCOMPARE(c.m_NP[n1], c.m_PA[n1]);
    QCOMPARE(c.m_NQ[n1], c.m_QA[n1]);
    QCOMPARE(c.m_UB[n1], 230.0);  // unloaded phases keep the supply voltage
    // the same wire: the neutral loss is the phase loss, up to the voltage
    // (phase A's own voltage there, the mean of the three here)
    const double u = (c.m_UA[n1] + 2 * 230.0) / 3;
    QNEAR(c.m_dPN[n1], c.m_dPA[n1] * c.m_UA[n1] * c.m_UA[n1] / (u * u), 1e-6, 0);
    QNEAR(c.m_dPN[n1], c.m_dPA[n1], 0.02, 0);
    QVERIFY(c.m_D[n1] > 1);
    QNEAR(c.m_WN[n1], c.m_WA[n1] * c.m_dPN[n1] / c.m_dPA[n1], 1e-9, 0);
}

void TstCalcLin04::demoLine()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("uch_04.xml")))
        QSKIP("no demo");
    NPES = NRES = NZP = NFID = "1";
    TmRas = 31;
    pk_Nagr = 1;
    pT_RES = -5;
    CalcLin04 c("1", 0, 9000);  // 9000 kWh in January
    QVERIFY2(c.m_Log.isEmpty(), qPrintable(c.m_Log.join('\n')));
    QVERIFY(c.m_Calculated);
    QVERIFY(c.m_SecName.size() > 1);
    const double p = 1000 * 9000 / (24.0 * 31);
    QNEAR(c.m_SP + c.m_SdP, p, 1e-6, 0);
    double wPhases = 0, wNeutral = 0;
    for (int i = 0; i < c.m_NodeNo.size(); ++i) {
        QVERIFY(c.m_UA[i] > 200 && c.m_UA[i] <= 230);
        QVERIFY(c.m_UB[i] > 200 && c.m_UC[i] > 200);
        wPhases += c.m_WA[i] + c.m_WB[i] + c.m_WC[i];
        wNeutral += c.m_WN[i];
    }
    // losses of a few per cent of the 9 MWh supplied, the neutral's a part of them
    QVERIFY(wPhases > 0.005 * 9e6 && wPhases < 0.1 * 9e6);
    QVERIFY(wNeutral > 0 && wNeutral < wPhases);
    QNEAR(c.m_SumW, wPhases + wNeutral, 1e-9, 0);
}

void TstCalcLin04::readsOnlyItsLine_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("session");
    for (const bool session : {false, true}) {
        const QByteArray run = session ? ", in a session" : "";
        QTest::newRow("only its rows" + run) << "mmmmm" << session;
        QTest::newRow("others before" + run) << "aebdcmmmmm" << session;
        QTest::newRow("others after" + run) << "mmmmmbcaed" << session;
        QTest::newRow("interleaved" + run) << "ambmcmdmemam" << session;
        QTest::newRow("none of its rows" + run) << "abcdeab" << session;
    }
}

// Other lines' rows around the line's rows (the next line, line 11, line 1
// of other feeders, centres, districts, enterprises) change nothing: the
// results are those of a table holding the line's rows alone.
void TstCalcLin04::readsOnlyItsLine()
{
    QFETCH(QString, pattern);
    QFETCH(bool, session);
    Env e;
    const TableRows all = owned::sectionRows(pattern, true);
    const TableRows mine = owned::ownedBy(all, owned::ownerKeys('m', true));
    e.sections(mine);
    const CalcLin04 alone("1", 0, 7200);
    QCOMPARE(alone.m_Calculated, !mine.isEmpty());
    QCOMPARE(alone.m_SecKey.size(), mine.size());

    e.sections(all);
    std::unique_ptr<CalcSession> run(session ? new CalcSession : nullptr);
    const CalcLin04 c("1", 0, 7200);
    QCOMPARE(c.m_Calculated, alone.m_Calculated);
    QCOMPARE(c.m_SecName, alone.m_SecName);
    QCOMPARE(c.m_SecKey, alone.m_SecKey);
    QCOMPARE(c.m_ConBrand, alone.m_ConBrand);
    QCOMPARE(c.m_ConLen, alone.m_ConLen);
    QCOMPARE(c.m_NodeNo, alone.m_NodeNo);
    QCOMPARE(c.m_UA, alone.m_UA);
    QCOMPARE(c.m_PB, alone.m_PB);
    QCOMPARE(c.m_dPC, alone.m_dPC);
    QCOMPARE(c.m_WN, alone.m_WN);
    QCOMPARE(c.m_SumdP, alone.m_SumdP);
    QCOMPARE(c.m_SumW, alone.m_SumW);
    QCOMPARE(c.m_Log, alone.m_Log);
}

QTEST_GUILESS_MAIN(TstCalcLin04)
#include "tst_calclin04.moc"
