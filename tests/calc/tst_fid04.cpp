// 0.4 kV network losses of a feeder: the worked line, caps, defaults, sharing
// of the feeder's 0.4 kV energy and the page.
#include "CalcFid04.h"
#include "FeederCase.h"
#include "FixedText.h"
#include "HtmlReport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {
// A 0.4 kV line of feeder 1: type, count, L, L3, L1, F, dn, dr, kz, tg, wp.
QStringList l04(const QString &name, QMap<QString, QString> v)
{
    QMap<QString, QString> d{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", "1"},
                             {"nlin", name}, {"nazv", name}, {"tip_lin", "1"}, {"kol_vo", "1"},
                             {"dlina", "1"}, {"dlina3f", "0"}, {"dlina1f", "0"}, {"f_faz", "35"},
                             {"d_n", "0"}, {"d_rasp", "0"}, {"k_zap", "0.5"}, {"tg", "0.5"},
                             {"wp", "0"}};
    for (auto it = v.begin(); it != v.end(); ++it)
        d[it.key()] = it.value();
    return fx::row(attrFid04, d);
}

double cellNum(const QStringList &row, int c)
{
    return row.value(c).toDouble();
}

struct F04 {
    fc::Case k;
    F04(QMap<QString, QString> feeder = {})
    {
        k.feeder("1", 1000, feeder);
    }
    CalcFid04 *calc(double E, int mode = 0)
    {
        k.write();
        return new CalcFid04("1", mode, E);
    }
};
}  // namespace

class TstFid04 : public QObject
{
    Q_OBJECT
private slots:
    void workedLine();
    void zeroFillFactor();
    void defaults();
    void fullShareAtHead();
    void openLinesShare();
    void givenEnergies_data();
    void givenEnergies();
    void nothingToShareTwice();
    void negativeGiven();
    void types220();
    void lossCap();
    void wideHouseholdShare();
    void totalRow();
    void outOfService();
    void page();
    void rowsGivenEqualsRead();
    void fixedText_data();
    void fixedText();
    void fixedTextAsQt();
};

void TstFid04::workedLine()
{
    // type 1, n 1, L 1 km, F 35, dn = dr = 0, kz 0.5, tg 0.5, Wi 10, 30 days, 20 C:
    // Kf = 4/3, B = 4/3 * 7.78 * 1.25 * 1.25 * 100 / 35 / 30 = 1.5437 = dW;
    // J = 10 * 63.38 * sqrt(1.25) / 30 / 35 = 0.675;
    // dU0 = 10 / 30 / 24 / 0.5 * 1 * 0.9 = 0.025, dU = (32/35 + 0.2) * 0.025 / 0.38 / 0.0038
    F04 f;
    f.k.f04 << l04("Л1", {{"wp", "10"}});
    std::unique_ptr<CalcFid04> c(f.calc(10));
    QCOMPARE(c->m_Rows.size(), 2);
    const QStringList r = c->m_Rows[0];
    QCOMPARE(r.size(), 19);
    QCOMPARE(r[0], QString("0"));
    QCOMPARE(r[1], QString("Л1"));
    QCOMPARE(r[2], QString("ВЛ380"));
    QCOMPARE(r[13], QString("10.000"));
    QCOMPARE(r[14], QString("1.544"));  // 1.5437
    QCOMPARE(r[12], QString("0.67"));  // 0.67493
    QCOMPARE(r[18], QString("19.29"));
    const double B = 4.0 / 3 * 7.78 * 1.25 * 1.25 * 100 / 35 / 30;
    QVERIFY(qAbs(c->m_dW04 - B) < 1e-9);
    QVERIFY(qAbs(c->m_dW04 - 1.5437) < 5e-5);
    QCOMPARE(r[15], r[14]);        // all three-phase (no branches)
    QCOMPARE(r[16], QString("0.000"));
    QCOMPARE(r[17], QString::number(B / 10 * 100, 'f', 2));
    QCOMPARE(c->m_W04, 10.0);
    QCOMPARE(c->m_W04own, 10.0);
    QVERIFY(c->m_Warnings.isEmpty());
}

void TstFid04::zeroFillFactor()
{
    // kz 0: Kf 1, J = 50 above the limit 5, losses times (5/50)^2, no voltage loss
    F04 f;
    f.k.f04 << l04("Л1", {{"wp", "10"}, {"k_zap", "0"}});
    std::unique_ptr<CalcFid04> c(f.calc(10));
    const double B = 7.78 * 1.25 * 1.25 * 100 / 35 / 30;
    QVERIFY(qAbs(c->m_dW04 - B * 0.01) < 1e-12);
    QCOMPARE(c->m_Rows[0][12], QString("50.00"));
    QCOMPARE(c->m_Rows[0][18], QString("0.00"));
    QCOMPARE(c->m_Warnings, QStringList{"....** линия 0,4кВ - Л1 *** Коэффициент заполнения не "
                                        "может быть равен нулю"});
}

void TstFid04::defaults()
{
    // f_faz 0 is 35 mm2, kol_vo 0 is one line, tip_lin 0 is shown as ВЛ380
    F04 f;
    f.k.f04 << l04("Л1", {{"wp", "10"}, {"f_faz", "0"}, {"kol_vo", "0"}, {"tip_lin", "0"}});
    std::unique_ptr<CalcFid04> c(f.calc(10));
    const QStringList r = c->m_Rows[0];
    QCOMPARE(r[2], QString("ВЛ380"));
    QCOMPARE(r[3], QString("1"));  // a count
    QCOMPARE(r[7], QString("35.00"));
    QCOMPARE(r[14], QString("1.544"));  // 1.5437
    // type 0 takes the voltage-loss rule of other types: dU0 itself
    QCOMPARE(r[18], QString("0.03"));
}

void TstFid04::fullShareAtHead()
{
    F04 f;
    f.k.f04 << l04("Л1", {{"wp", "10"}, {"d_n", "1"}});
    std::unique_ptr<CalcFid04> c(f.calc(10));
    QCOMPARE(c->m_dW04, 0.0);
    QCOMPARE(c->m_Rows[0][18], QString("0.00"));
    QVERIFY(c->m_Warnings.contains("....* линия 0,4кВ - Л1 Доля потребления энергии в начале "
                                   "линии составляет 100%"));
}

void TstFid04::openLinesShare()
{
    // two open lines of 50 and 25 mm2 share the feeder's 0.4 kV energy 2 : 1
    F04 f;
    f.k.f04 << l04("Л1", {{"f_faz", "50"}}) << l04("Л2", {{"f_faz", "25"}});
    std::unique_ptr<CalcFid04> c(f.calc(30));
    QCOMPARE(c->m_Rows[0][13], QString("20.000"));
    QCOMPARE(c->m_Rows[1][13], QString("10.000"));
    QCOMPARE(c->m_Rows[2][13], QString("30.000"));
    QCOMPARE(c->m_W04, 30.0);
}

void TstFid04::givenEnergies_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<QString>("wGiven");
    QTest::addColumn<QString>("wOpen");
    QTest::addColumn<bool>("warned");
    // E = 100; a line of 50 mm2 with a given energy, an open line of 50 mm2
    // 2 % above: the given line is scaled to (100/102) * (1 - 0.5) * 102 = 50,
    // the open line gets 0.5 * 100
    QTest::newRow("2 % above") << 102.0 << "50.000" << "50.000" << true;
    // 1 % above: not scaled; the remainder 100 - 101 < 0 is taken as 0
    QTest::newRow("1 % above") << 101.0 << "101.000" << "0.000" << false;
    QTest::newRow("below") << 60.0 << "60.000" << "40.000" << false;
}

void TstFid04::givenEnergies()
{
    QFETCH(double, given);
    F04 f;
    f.k.f04 << l04("Л1", {{"f_faz", "50"}, {"wp", QString::number(given)}})
            << l04("Л2", {{"f_faz", "50"}});
    std::unique_ptr<CalcFid04> c(f.calc(100));
    QTEST(c->m_Rows[0][13], "wGiven");
    QTEST(c->m_Rows[1][13], "wOpen");
    QFETCH(bool, warned);
    QCOMPARE(c->m_Warnings.contains("...*** Заданная энергия по всем линиям 0.4кВ превышает "
                                    "отпуск в фидер на 2.00 %"),
             warned);
}

void TstFid04::nothingToShareTwice()
{
    // E = 0: the given line keeps its 40, the open line gets nothing (the
    // given energies are not shared out a second time)
    F04 f({{"ener04", "0"}});
    f.k.f04 << l04("Л1", {{"wp", "40"}}) << l04("Л2", {});
    std::unique_ptr<CalcFid04> c(f.calc(0, 0));
    QCOMPARE(c->m_Rows[0][13], QString("40.000"));
    QCOMPARE(c->m_Rows[1][13], QString("0.000"));
    QCOMPARE(c->m_Rows[2][13], QString("40.000"));
    // mode 1 takes ener04 (0) and behaves the same
    std::unique_ptr<CalcFid04> c1(new CalcFid04("1", 1, 55));
    QCOMPARE(c1->m_Rows[1][13], QString("0.000"));
}

void TstFid04::negativeGiven()
{
    // a negative wp is energy fed from outside, on top of E
    F04 f;
    f.k.f04 << l04("Л1", {{"wp", "-15"}}) << l04("Л2", {});
    std::unique_ptr<CalcFid04> c(f.calc(20));
    QCOMPARE(c->m_Rows[0][13], QString("15.000"));
    QCOMPARE(c->m_Rows[1][13], QString("20.000"));
    QCOMPARE(c->m_W04, 35.0);
    QCOMPARE(c->m_W04own, 35.0);
}

void TstFid04::types220()
{
    // 220 V lines: three times the losses and 1.73 times the density of the
    // same 380 V line (below the density limit)
    F04 f;
    f.k.f04 << l04("Л1", {{"wp", "10"}}) << l04("Л3", {{"wp", "10"}, {"tip_lin", "3"}})
            << l04("Л4", {{"wp", "10"}, {"tip_lin", "4"}});
    std::unique_ptr<CalcFid04> c(f.calc(30));
    const double dw1 = cellNum(c->m_Rows[0], 14);
    QVERIFY(qAbs(cellNum(c->m_Rows[1], 14) - 3 * 1.5437) < 0.006);
    QVERIFY(dw1 > 1.5 && dw1 < 1.55);
    QCOMPARE(c->m_Rows[1][12], QString::number(0.67493 * 1.73, 'f', 2));
    QCOMPARE(c->m_Rows[1][2], QString("ВЛ220"));
    QCOMPARE(c->m_Rows[2][2], QString("КЛ220"));
}

void TstFid04::lossCap()
{
    // a long thin line: the losses never exceed the line's energy
    F04 f;
    f.k.f04 << l04("Л1", {{"wp", "50"}, {"dlina", "40"}, {"f_faz", "16"}});
    std::unique_ptr<CalcFid04> c(f.calc(50));
    QVERIFY(c->m_dW04 <= 50.0);
    QVERIFY(c->m_dW04 > 0);
    QVERIFY(cellNum(c->m_Rows[0], 15) <= cellNum(c->m_Rows[0], 14));
}

void TstFid04::wideHouseholdShare()
{
    F04 f;
    f.k.f04 << l04("Л1", {{"wp", "10"}, {"d_rasp", "1.5"}});
    std::unique_ptr<CalcFid04> c(f.calc(10));
    QCOMPARE(c->m_dW04, 0.0);
    QCOMPARE(c->m_Rows[0][12], QString("0.00"));
}

void TstFid04::totalRow()
{
    // averages weighted by the line count; zero cells of the total are empty;
    // column 17 is taken of the lines' energy (column 13), like the line
    // rows, not of the share stored in the feeder row (1000 x 5 % = 50)
    F04 f({{"dola04r", "5"}});
    f.k.f04 << l04("Л1", {{"wp", "10"}, {"kol_vo", "2"}, {"f_faz", "50"}})
            << l04("Л2", {{"wp", "10"}, {"f_faz", "35"}, {"tg", "2"}});
    std::unique_ptr<CalcFid04> c(f.calc(20));
    const QStringList t = c->m_Rows.last();
    QCOMPARE(t[0], QString("1"));
    QCOMPARE(t[1], QString("Всего по Ф-1"));
    QCOMPARE(t[2], QString());
    QCOMPARE(t[3], QString("3"));  // a count
    QCOMPARE(t[7], QString::number((2 * 50 + 35) / 3.0, 'f', 2));
    QCOMPARE(t[8], QString());   // dn 0
    QCOMPARE(t[16], QString());  // no single-phase part
    QCOMPARE(t[13], QString("20.000"));
    QCOMPARE(t[17], QString::number(c->m_dW04 / 20 * 100, 'f', 2));
    QVERIFY(c->m_Warnings.contains("....** линия 0,4кВ - Л2 Заданный тангенс превышает 1.5"));
}

void TstFid04::outOfService()
{
    F04 f({{"podkl", "30"}});
    f.k.f04 << l04("Л1", {{"wp", "10"}});
    std::unique_ptr<CalcFid04> c(f.calc(10));
    QVERIFY(c->m_Rows.isEmpty());
    QCOMPARE(c->m_dW04, 0.0);
    QCOMPARE(f.k.env.ui.count("notice"), 1);
    QCOMPARE(f.k.env.ui.events[0].title, QString("Предупреждение"));
    QCOMPARE(f.k.env.ui.events[0].text, QString("Фидер отключен"));
}

void TstFid04::page()
{
    F04 f({{"ener04", "10"}});
    f.k.f04 << l04("Л<1>", {{"wp", "10"}, {"k_zap", "0"}});
    std::unique_ptr<CalcFid04> c(f.calc(0, 1));
    // named by its feeder
    QCOMPARE(f.k.env.ui.texts("viewer"),
             QStringList{"Оценка потерь в сети 0.4 кВ по фидеру Ф-1"});
    QFile file(reportPagePath(CalcFid04::estimatePageTitle("Ф-1")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    QVERIFY(page.contains("<td align='center'>Л&lt;1&gt;</td>"));
    QVERIFY(!page.contains("</span></p>"));
    QVERIFY(page.contains("<tr BGCOLOR = '#99CC99'>"));
    // the warnings go with the page
    QVERIFY(page.contains("Коэффициент заполнения не может быть равен нулю"));
}

void TstFid04::rowsGivenEqualsRead()
{
    F04 f({{"dola04r", "3"}});
    f.k.f04 << l04("Л1", {{"wp", "10"}}) << l04("Л2", {{"f_faz", "70"}, {"dlina3f", "2"}});
    std::unique_ptr<CalcFid04> a(f.calc(40));
    const QStringList fid = f.k.fid[0];
    std::unique_ptr<CalcFid04> b(new CalcFid04(&fid, f.k.f04, 0, 40, pT_RES));
    QCOMPARE(a->m_Rows, b->m_Rows);
    QCOMPARE(a->m_dW04, b->m_dW04);
    QCOMPARE(a->m_W04own, b->m_W04own);
}

void TstFid04::fixedText_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // ties of the binary value round away from zero; 2.675 and 1.005 lie
    // below their ties in binary
    QTest::newRow("0.125/2") << 0.125 << 2 << "0.13";
    QTest::newRow("0.375/2") << 0.375 << 2 << "0.38";
    QTest::newRow("2.5/0") << 2.5 << 0 << "3";
    QTest::newRow("0.5/0") << 0.5 << 0 << "1";
    QTest::newRow("-0.5/0") << -0.5 << 0 << "-1";
    QTest::newRow("-0.5/1") << -0.5 << 1 << "-0.5";
    QTest::newRow("2.675/2") << 2.675 << 2 << "2.67";
    QTest::newRow("-2.675/2") << -2.675 << 2 << "-2.67";
    QTest::newRow("1.005/2") << 1.005 << 2 << "1.00";
    QTest::newRow("9.995/2") << 9.995 << 2 << "9.99";
    QTest::newRow("9.995/1") << 9.995 << 1 << "10.0";
    QTest::newRow("99.995/2") << 99.995 << 2 << "100.00";
    QTest::newRow("0.0005/3") << 0.0005 << 3 << "0.001";
    QTest::newRow("0.0015/2") << 0.0015 << 2 << "0.00";
    // a negative value keeps its sign where it rounds to zero; -0.0 has none
    QTest::newRow("-0.0/2") << -0.0 << 2 << "0.00";
    QTest::newRow("-0.001/0") << -0.001 << 0 << "-0";
    QTest::newRow("-0.004/2") << -0.004 << 2 << "-0.00";
    QTest::newRow("-0.005/2") << -0.005 << 2 << "-0.01";
    QTest::newRow("-0.0049999/3") << -0.0049999 << 3 << "-0.005";
    QTest::newRow("zero/3") << 0.0 << 3 << "0.000";
    QTest::newRow("tiny/3") << 1e-320 << 3 << "0.000";
    QTest::newRow("-tiny/3") << -1e-320 << 3 << "-0.000";
    QTest::newRow("1e-7/6") << 1e-7 << 6 << "0.000000";
    QTest::newRow("5e-7/6") << 5e-7 << 6 << "0.000000";  // below its tie in binary
    QTest::newRow("6e-7/6") << 6e-7 << 6 << "0.000001";
    QTest::newRow("123.456/0") << 123.456 << 0 << "123";
    QTest::newRow("-1234.5678/3") << -1234.5678 << 3 << "-1234.568";
    QTest::newRow("2^52+0.5/1") << 4503599627370496.5 << 1 << "4503599627370496.0";
    QTest::newRow("1e15-0.125/3") << 999999999999999.875 << 3 << "999999999999999.875";
    QTest::newRow("1e15-0.125/2") << 999999999999999.875 << 2 << "999999999999999.88";
    QTest::newRow("1e15-0.125/0") << 999999999999999.875 << 0 << "1000000000000000";
    QTest::newRow("1e15/2") << 1e15 << 2 << "1000000000000000.00";
    QTest::newRow("-1e17/3") << -1e17 << 3 << "-100000000000000000.000";
    QTest::newRow("1e22/0") << 1e22 << 0 << "10000000000000000000000";
    QTest::newRow("7/7") << 7.0 << 7 << "7.0000000";
}

void TstFid04::fixedText()
{
    QFETCH(double, v);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(calc::fixedText(v, decimals), text);
    QCOMPARE(calc::fixedText(v, decimals), QString::number(v, 'f', decimals));
}

void TstFid04::fixedTextAsQt()
{
    // the same text as QString::number over values of every size, their
    // neighbours and the ties of each number of decimals
    QVector<double> values{qInf(), -qInf(), qQNaN(), 1e300, -1e300,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min()};
    QRandomGenerator rnd(2026);
    for (int i = 0; i < 20000; ++i) {
        const double mag = std::pow(10.0, -9.0 + 25.0 * rnd.generateDouble());
        const double v = (rnd.bounded(2) ? -1 : 1) * rnd.generateDouble() * mag;
        values << v << std::nextafter(v, 0.0) << std::nextafter(v, 1e300);
    }
    for (int d = 0; d <= 6; ++d)
        for (int i = -2000; i <= 2000; ++i) {
            const double tie = (i + 0.5) / std::pow(10.0, d);
            values << tie << std::nextafter(tie, 0.0) << std::nextafter(tie, 1e300);
        }
    // twice: the second pass takes texts made in the first where they are kept
    int checked = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (double v : qAsConst(values)) {
            for (int d = 0; d <= 7; ++d) {
                const QString expected = QString::number(v, 'f', d);
                if (calc::fixedText(v, d) != expected)
                    QFAIL(qPrintable(QString("%1 with %2 decimals: %3, expected %4")
                                         .arg(v, 0, 'g', 17)
                                         .arg(d)
                                         .arg(calc::fixedText(v, d), expected)));
                ++checked;
            }
        }
    }
    QVERIFY(checked > 1000000);
}

QTEST_GUILESS_MAIN(TstFid04)
#include "tst_fid04.moc"
