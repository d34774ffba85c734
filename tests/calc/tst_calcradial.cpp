/*
 * Checks the state a CalcRadial object holds right after construction, before any calculation is
 * run. Each test creates a TestEnv, in most cases writes a table of centres, sets the global keys
 * NPES, NRES and NZP, and then constructs the object, which takes its centre from the row matching
 * all three keys. The keys, the table and pT_RES must therefore be in place before the constructor
 * runs. The checks cover the fields read, the values derived from them, the fallbacks for absent
 * or unreadable data, and the log and notices left behind.
 */
#include "CalcFixture.h"
#include "TestEnv.h"

#include <QtTest>
#include <cmath>

class TstCalcRadial : public QObject
{
    Q_OBJECT
private slots:
    void defaultsWithoutRow();
    void centreRow();
    void derivedVoltages();
    void temperatureFactor_data();
    void temperatureFactor();
    void integerFields_data();
    void integerFields();
    void emptyVoltagesAreZeroAndReported_data();
    void emptyVoltagesAreZeroAndReported();
    void lastMatchingRowWins();
    void missingTable();
    void headerCells();
};

void TstCalcRadial::defaultsWithoutRow()
{
    TestEnv env;
    fx::writeCentre();
    NPES = "1";
    NRES = "1";
    // The key 7 matches no row of the fixture's table, so the fields must keep their built-in
    // values. This differs from a row with empty cells, which overwrites them.
    NZP = "7";
    pT_RES = 20;
    CalcRadial c;
    QCOMPARE(c.m_ZpName, QString());
    QCOMPARE(c.m_ZpUnom, 10.0);
    QCOMPARE(c.m_ZpUmin, 10.0);
    QCOMPARE(c.m_ZpUmax, 10.0);
    QCOMPARE(c.m_ZpTg, 0.0);
    QCOMPARE(c.m_ZpEnerStor, 0.0);
    QCOMPARE(c.m_ZpKzapol, 0.5);
    QCOMPARE(c.m_ZpKfor, 1.05);
    QCOMPARE(c.m_ZpKmin, 0.0);
    QCOMPARE(c.m_ZpTipRas, 1);
    QCOMPARE(c.m_ZpNomGraf, 1);
    QCOMPARE(c.m_U1, 10.0);
    QCOMPARE(c.m_U2, 10.0);
    // 0.4 kV over the default 10 kV gives 0.04.
    QCOMPARE(c.m_DefRatio, 0.04);
    QCOMPARE(c.m_Kt, 1.0);
    QCOMPARE(c.m_VecLen, 24);
    // The built-in 10 kV values count as usable voltages, so nothing is reported.
    QVERIFY(c.m_ZpVoltOk);
    QCOMPARE(c.m_ErrCount, 0);
    QCOMPARE(c.m_ReportFlag, 0);
    QCOMPARE(c.m_HtmlFlag, 0);
    QVERIFY(!c.m_FiderDirty);
    // The heading line is logged even without a centre; the empty name leaves two adjacent spaces.
    QCOMPARE(c.m_Log,
             QStringList{"=================================  ================== "});
    QVERIFY(c.m_Rows04.isEmpty());
    // A table without the row is accepted silently, while a missing table raises a notice.
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstCalcRadial::centreRow()
{
    TestEnv env;
    TableRows zp{fx::row(attrZP, {{"npes", "1"}, {"nres", "2"}, {"nzp", "3"}, {"name", "ПС-1"},
                                  {"ener_stor", "125.5"}, {"tg_zp", "0.45"}, {"unom", "6"},
                                  {"umax", "6.3"}, {"umin", "6"}, {"k_zapol", "0.62"},
                                  {"k_for", "1.12"}, {"k_min", "0.3"}, {"tip_ras", "2"},
                                  {"nom_graf", "4"}})};
    QVERIFY(saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zp));
    NPES = "1";
    NRES = "2";
    NZP = "3";
    CalcRadial c;
    QCOMPARE(c.m_ZpName, QString("ПС-1"));
    QCOMPARE(c.m_ZpEnerStor, 125.5);
    QCOMPARE(c.m_ZpTg, 0.45);
    QCOMPARE(c.m_ZpUnom, 6.0);
    QCOMPARE(c.m_ZpUmax, 6.3);
    QCOMPARE(c.m_ZpUmin, 6.0);
    QCOMPARE(c.m_ZpKzapol, 0.62);
    QCOMPARE(c.m_ZpKfor, 1.12);
    QCOMPARE(c.m_ZpKmin, 0.3);
    QCOMPARE(c.m_ZpTipRas, 2);
    QCOMPARE(c.m_ZpNomGraf, 4);
    QCOMPARE(c.m_DefRatio, 0.4 / 6);
    QCOMPARE(c.m_Log.first(), QString("================================= ПС-1 ================== "));
    QCOMPARE(c.m_Log.size(), 1);
}

void TstCalcRadial::derivedVoltages()
{
    TestEnv env;
    // The arguments are nominal, minimum and maximum voltage. Widely separated limits make the two
    // weightings give clearly different results: m_U1 leans towards the maximum and m_U2 towards
    // the minimum.
    fx::writeCentre("10", "6", "10.5");
    NPES = NRES = NZP = "1";
    CalcRadial c;
    // 0.3 * 36 + 0.7 * 110.25 = 87.975; 0.3 * 110.25 + 0.7 * 36 = 58.275
    QVERIFY(std::abs(c.m_U1 - 9.37950) < 1e-4);
    QVERIFY(std::abs(c.m_U2 - 7.63381) < 1e-4);
    QCOMPARE(c.m_U1 * c.m_U1, 87.975);
}

void TstCalcRadial::temperatureFactor_data()
{
    // The expected factors follow 1 + 0.004 * (t - 20): at -10 degrees 1 - 0.12 = 0.88, at 35
    // degrees 1 + 0.06 = 1.06.
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("kt");
    QTest::newRow("-10") << -10.0 << 0.88;
    QTest::newRow("20") << 20.0 << 1.0;
    QTest::newRow("35") << 35.0 << 1.06;
}

void TstCalcRadial::temperatureFactor()
{
    QFETCH(double, t);
    QFETCH(double, kt);
    TestEnv env;
    fx::writeCentre();
    NPES = NRES = NZP = "1";
    pT_RES = t;
    CalcRadial c;
    pT_RES = 99;  // read once by the constructor
    QCOMPARE(c.m_Kt, kt);
}

void TstCalcRadial::integerFields_data()
{
    QTest::addColumn<QString>("tipRas");
    QTest::addColumn<QString>("nomGraf");
    QTest::addColumn<int>("expTipRas");
    QTest::addColumn<int>("expNomGraf");
    // The two fields treat zero differently: tip_ras keeps 0, while nom_graf is raised to 1. Empty
    // or non-integer text reads as 0 first, so "1.5" is not truncated to 1 and "x" ends as graph
    // 1.
    QTest::newRow("zeros") << "0" << "0" << 0 << 1;
    QTest::newRow("empty") << "" << "" << 0 << 1;
    QTest::newRow("values") << "3" << "12" << 3 << 12;
    QTest::newRow("not integers") << "1.5" << "x" << 0 << 1;
}

void TstCalcRadial::integerFields()
{
    QFETCH(QString, tipRas);
    QFETCH(QString, nomGraf);
    QFETCH(int, expTipRas);
    QFETCH(int, expNomGraf);
    TestEnv env;
    TableRows zp{fx::row(attrZP, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"unom", "10"},
                                  {"umin", "10"}, {"umax", "10"}, {"tip_ras", tipRas},
                                  {"nom_graf", nomGraf}})};
    QVERIFY(saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zp));
    NPES = NRES = NZP = "1";
    CalcRadial c;
    QCOMPARE(c.m_ZpTipRas, expTipRas);
    QCOMPARE(c.m_ZpNomGraf, expNomGraf);
}

void TstCalcRadial::emptyVoltagesAreZeroAndReported_data()
{
    QTest::addColumn<QString>("unom");
    QTest::addColumn<QString>("umin");
    QTest::addColumn<QString>("umax");
    QTest::newRow("unom empty") << "" << "10" << "10.5";
    QTest::newRow("umin empty") << "10" << "" << "10.5";
    // The decimal separator is a point, so "10,5" does not read as 10.5.
    QTest::newRow("umax decimal comma") << "10" << "10" << "10,5";
}

void TstCalcRadial::emptyVoltagesAreZeroAndReported()
{
    QFETCH(QString, unom);
    QFETCH(QString, umin);
    QFETCH(QString, umax);
    TestEnv env;
    fx::writeCentre(unom, umin, umax);
    NPES = NRES = NZP = "1";
    CalcRadial c;
    const double un = unom.toDouble(), mn = umin.toDouble(), mx = calc::num(umax);
    QCOMPARE(c.m_ZpUnom, un);
    QCOMPARE(c.m_ZpUmin, mn);
    QCOMPARE(c.m_ZpUmax, mx);
    // A zero limit still enters the formula: with umin empty, m_U1 is sqrt(0.7 * 110.25), about
    // 8.79.
    QCOMPARE(c.m_U1, std::sqrt(0.3 * mn * mn + 0.7 * mx * mx));
    // With unom empty, a plain 0.4 / unom would be infinite; the ratio must stay finite so that
    // later arithmetic does not spread it.
    QVERIFY(std::isfinite(c.m_DefRatio));
    QVERIFY(!c.m_ZpVoltOk);
    // The heading line plus one message, which also counts as one error.
    QCOMPARE(c.m_Log.size(), 2);
    QVERIFY(c.m_Log[1].startsWith("**** "));
    QCOMPARE(c.m_ErrCount, 1);
}

void TstCalcRadial::lastMatchingRowWins()
{
    TestEnv env;
    // Two rows share the key 1/1/1, and between them stands centre 10, which must not be taken for
    // centre 1.
    TableRows zp{
        fx::row(attrZP, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"name", "A"},
                         {"unom", "6"}, {"umin", "6"}, {"umax", "6.3"}, {"tg_zp", "0.3"}}),
        fx::row(attrZP, {{"npes", "1"}, {"nres", "1"}, {"nzp", "10"}, {"name", "C"},
                         {"unom", "35"}}),
        fx::row(attrZP, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"name", "B"},
                         {"unom", "20"}, {"umin", "20"}, {"umax", "21"}}),
    };
    QVERIFY(saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zp));
    NPES = NRES = NZP = "1";
    CalcRadial c;
    QCOMPARE(c.m_ZpName, QString("B"));
    QCOMPARE(c.m_ZpUnom, 20.0);
    // The later row replaces the earlier one whole, so the 0.3 of row A must not survive.
    QCOMPARE(c.m_ZpTg, 0.0);  // empty in the later row
    QCOMPARE(c.m_DefRatio, 0.02);
}

void TstCalcRadial::missingTable()
{
    TestEnv env;
    NPES = NRES = NZP = "1";
    CalcRadial c;
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + Lorva_PATH + "zentr.xml"});
    QCOMPARE(c.m_ZpUnom, 10.0);
    QVERIFY(c.m_ZpVoltOk);
    // Only the heading is logged; the missing file is told through the notice.
    QCOMPARE(c.m_Log.size(), 1);
}

void TstCalcRadial::headerCells()
{
    TestEnv env;
    fx::writeCentre();
    NPES = NRES = NZP = "1";
    CalcRadial c;
    QCOMPARE(c.m_SecHeader.size(), 15);
    QCOMPARE(c.m_SecHeader.first(),
             QString("<td align='center'><span style=\" font-weight:600; \">Комментарий</td>"));
    QCOMPARE(c.m_SecHeader.last(),
             QString("<td align='center'><span style=\" font-weight:600; \">Доля, %</td>"));
    // Cells are built from the shared markup members, so a change to m_HtmlTdBold changes the
    // header cells too.
    QCOMPARE(c.m_SecHeader[4], c.m_HtmlTdBold + "Балансовая<br>принад-<br>лежность" + "</td>");
    QCOMPARE(c.m_HtmlTdEmpty, QString("<td></td>"));
    QCOMPARE(c.m_HtmlRowWhite, QString("<tr BGCOLOR = '#FFFFFF'>"));
}

QTEST_GUILESS_MAIN(TstCalcRadial)
#include "tst_calcradial.moc"
