/*
 * Checks the wire and transformer catalogues and the text-to-number conversion against fixed
 * expected values. Rows reach a catalogue either straight through AddRow or by way of an XML file,
 * written with saveShablonXML and read back when a Load class is constructed. The results are then
 * read from arrays with one entry per accepted row, where Find turns a brand into the index. Tests
 * that involve files create a TestEnv first and read the notices raised meanwhile from its ui. The
 * conversion is compared bit by bit with Qt's own, on chosen texts and on random ones.
 */
#include "CalcFixture.h"
#include "Katalog.h"
#include "TestEnv.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>

// QtTest runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, once per row, so a renamed test must take its data slot along.
class TstKatalog : public QObject
{
    Q_OBJECT
private slots:
    void insulationClass_data();
    void insulationClass();
    void wireDefaults_data();
    void wireDefaults();
    void duplicateBrandAndLookup();
    void transformerFilter_data();
    void transformerFilter();
    void transformerLowVoltageAndRatio();
    void transformerWithoutNominalVoltage();
    void missingFiles();
    void numberTexts_data();
    void numberTexts();
    void numberTextsAsQt();
};

void TstKatalog::insulationClass_data()
{
    QTest::addColumn<double>("s");
    QTest::addColumn<int>("cls");
    QTest::addColumn<double>("iz10");  // table value for 8..12 kV
    // The rows sit on the class edges: a lower edge belongs to its class (12 gives 1, 250 gives 11
    // while 249.9 gives 10), and sections above 2000 stay in class 11.
    QTest::newRow("10") << 10.0 << 0 << 330.0;
    QTest::newRow("12") << 12.0 << 1 << 370.0;
    QTest::newRow("19.9") << 19.9 << 1 << 370.0;
    QTest::newRow("95") << 95.0 << 6 << 990.0;
    QTest::newRow("249.9") << 249.9 << 10 << 1670.0;
    QTest::newRow("250") << 250.0 << 11 << 2000.0;
    QTest::newRow("1999") << 1999.0 << 11 << 2000.0;
    QTest::newRow("2000") << 2000.0 << 11 << 2000.0;
    QTest::newRow("3000") << 3000.0 << 11 << 2000.0;
}

void TstKatalog::insulationClass()
{
    QFETCH(double, s);
    QFETCH(int, cls);
    QFETCH(double, iz10);
    QCOMPARE(KatalogLines::InsulationClass(s), cls);
    KatalogLines k;
    k.AddRow({"cab", QString::number(s), "1", "0.1", "0.1", "", "1", ""});
    // For section 10 this expects 330 / 8640000, about 3.82e-5. The next check shows that IzFor
    // picks this same array at 10 kV.
    QCOMPARE(k.Iz2[0], iz10 / 8640000.0);
    QCOMPARE(k.IzFor(0, 10), iz10 / 8640000.0);
    // the same cross-section as an overhead wire has no insulation loss
    k.AddRow({"ovh", QString::number(s), "0", "0.1", "0.1", "", "1", ""});
    // Index 1 is the overhead row. QCOMPARE's tolerance is relative, so against 0.0 the sum has to
    // be exactly zero.
    QCOMPARE(k.Iz1[1] + k.Iz2[1] + k.Iz3[1] + k.Iz4[1], 0.0);
}

void TstKatalog::wireDefaults_data()
{
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("imax");
    // attrL: name, S, KL, R, X, B, Material, Imax
    QTest::newRow("aluminium 70") << QStringList{"a", "70", "0", "0.4", "0.4", "", "1", ""}
                                  << 2.6 << 210;
    // A "0" for B or Imax counts as not given, just like an empty text. The expected 273 is 1.3
    // times the 210 of aluminium with the same section.
    QTest::newRow("copper 70") << QStringList{"a", "70", "0", "0.4", "0.4", "0", "2", "0"}
                               << 2.6 << 273;
    QTest::newRow("cable 240") << QStringList{"a", "240", "1", "0.1", "0.1", "", "1", ""}
                               << 75.0 << 480;
    // The default current is not monotone in the section: 480 at 240, but 450 at 300.
    QTest::newRow("cable 300") << QStringList{"a", "300", "1", "0.1", "0.1", "", "2", ""}
                               << 75.0 << 450;
    QTest::newRow("given values") << QStringList{"a", "70", "1", "0.4", "0.4", "60", "1", "190"}
                                  << 60.0 << 190;
    // Texts that are no number fall back to the defaults too; 105 is 3 per unit of section, as is
    // 210 for aluminium 70.
    QTest::newRow("steel 35") << QStringList{"a", "35", "0", "1", "0.4", "x", "3", "abc"}
                              << 2.6 << 105;
}

void TstKatalog::wireDefaults()
{
    QFETCH(QStringList, row);
    QFETCH(double, b);
    QFETCH(int, imax);
    KatalogLines k;
    k.AddRow(row);
    QCOMPARE(k.B[0], b);
    QCOMPARE(k.Imax[0], imax);
    QCOMPARE(k.Count(), 1);
}

void TstKatalog::duplicateBrandAndLookup()
{
    TestEnv env;
    TableRows lin{{"AC-70", "70", "0", "0.42", "0.4", "", "1", ""},
                  {"AC-50", "50", "0", "0.6", "0.4", "", "1", ""},
                  {"AC-70", "70", "0", "0.45", "0.41", "", "1", ""}};
    QVERIFY(saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo", lin));
    LoadKatalogLines k;
    QCOMPARE(k.Count(), 3);  // the earlier row keeps its entries
    // The last row of a repeated brand wins, so index 2 with R 0.45 is found and not index 0 with
    // 0.42.
    QCOMPARE(k.Find("AC-70"), 2);
    QCOMPARE(k.R[k.Find("AC-70")], 0.45);
    QCOMPARE(k.Find("AC-50"), 1);
    QCOMPARE(k.Find("AC-95"), -1);
    // Asked twice because a lookup that inserted the missing brand could answer differently the
    // second time.
    QCOMPARE(k.Find("AC-95"), -1);
    QCOMPARE(k.BrandIndex.size(), 2);  // a lookup never adds a brand
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstKatalog::transformerFilter_data()
{
    QTest::addColumn<double>("filter");
    QTest::addColumn<QStringList>("accepted");
    const QStringList all{"T6", "T8", "T8.5", "T10", "T11.9", "T12", "T0"};
    // The accepted rows fit a distance strictly below 2 kV from the filter: 8.5 is 1.5 away and
    // passes, while 8 and 12 are exactly 2 away and drop out.
    QTest::newRow("10 kV") << 10.0 << QStringList{"T8.5", "T10", "T11.9"};
    QTest::newRow("12.5 kV") << 12.5 << QStringList{"T11.9", "T12"};
    QTest::newRow("11.5 kV") << 11.5 << QStringList{"T10", "T11.9", "T12"};
    QTest::newRow("6 kV") << 6.0 << QStringList{"T6"};
    // Filter 0 switches the selection off, so even the row with nominal voltage 0 is taken.
    QTest::newRow("every row") << 0.0 << all;
}

void TstKatalog::transformerFilter()
{
    QFETCH(double, filter);
    QFETCH(QStringList, accepted);
    TestEnv env;
    TableRows tr;
    for (const QString u : {"6", "8", "8.5", "10", "11.9", "12", "0"})
        tr << QStringList{"T" + u, "100", "1", "2", "0.3", "2", u, "0.4", "", ""};
    QVERIFY(saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo", tr));
    LoadKatalogTrans k(filter);
    // With equal counts and each accepted brand at its own index, no rejected row can have slipped
    // in.
    QCOMPARE(k.Count(), accepted.size());
    for (int i = 0; i < accepted.size(); ++i)
        QCOMPARE(k.Find(accepted[i]), i);  // index counts accepted rows only
}

void TstKatalog::transformerLowVoltageAndRatio()
{
    KatalogTrans k;
    // attrTR: name, S, R, X, Px, Qx, unom, u_nn, u_otv, n_otp
    QVERIFY(k.AddRow({"a", "400", "3.4", "11", "1.05", "8", "10", "0.04", "", ""}, 10));
    QVERIFY(k.AddRow({"b", "400", "3.4", "11", "1.05", "8", "10", "", "", ""}, 10));
    QVERIFY(k.AddRow({"c", "400", "3.4", "11", "1.05", "8", "10", "0.69", "", ""}, 10));
    QVERIFY(k.AddRow({"a", "250", "5", "15", "0.8", "6", "10.5", "0.4", "", ""}, 10));
    // The given 0.04 is replaced by 0.4, and the ratio uses the replaced value: 0.4 / 10 = 0.04,
    // not 0.004.
    QCOMPARE(k.u_nn[0], 0.4);
    QCOMPARE(k.Ratio[0], 0.04);
    QCOMPARE(k.u_nn[1], 0.4);
    QCOMPARE(k.Ratio[2], 0.069);
    QCOMPARE(k.Find("a"), 3);  // the later row with the same brand is used
    QCOMPARE(k.S[k.Find("a")], 250.0);
    // The ratio divides by the row's own 10.5, not by the filter's 10.
    QCOMPARE(k.Ratio[3], 0.4 / 10.5);
    QCOMPARE(k.Px[0], 1.05);
    QCOMPARE(k.Qx[0], 8.0);
}

void TstKatalog::transformerWithoutNominalVoltage()
{
    KatalogTrans k;
    // accepted only without a filter; the ratio stays finite
    QVERIFY(!k.AddRow({"x", "400", "3", "11", "1", "8", "", "0.4", "", ""}, 10));
    QVERIFY(k.AddRow({"x", "400", "3", "11", "1", "8", "", "0.4", "", ""}, 0));
    QVERIFY(k.AddRow({"y", "400", "3", "11", "1", "8", "0", "0.4", "", ""}, 0));
    // The rejected first call must leave no entry, so Ratio[0] belongs to the second "x" and
    // Ratio[1] to "y".
    QCOMPARE(k.Ratio[0], 0.0);
    QCOMPARE(k.Ratio[1], 0.0);
}

void TstKatalog::missingFiles()
{
    TestEnv env;
    LoadKatalogLines l;
    LoadKatalogTrans t(10);
    QCOMPARE(l.Count(), 0);
    QCOMPARE(t.Count(), 0);
    // One notice per missing file, in the order of construction, and both catalogues stay usable
    // but empty.
    QCOMPARE(env.ui.count("notice"), 2);
    QCOMPARE(env.ui.texts("notice")[0], "Отсутствует файл -" + Lorva_PATH + "kat_lin.xml");
    QCOMPARE(env.ui.texts("notice")[1], "Отсутствует файл -" + Lorva_PATH + "kat_tr.xml");
}

namespace {
// the same double, -0.0 told from 0.0
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// what the engine has always read: the C locale conversion, 0 for no number
double qtNumber(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Qt converts "inf" and "nan" with ok set, so the finiteness test is what turns them into 0.
    return ok && std::isfinite(v) ? v : 0.0;
}
}  // namespace

void TstKatalog::numberTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "50" << 50.0;
    QTest::newRow("decimal") << "0.45" << 0.45;
    QTest::newRow("negative") << "-12.345" << -12.345;
    QTest::newRow("minus zero") << "-0" << -0.0;
    QTest::newRow("minus zero decimal") << "-0.000" << -0.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("15 digits") << "123456789.012345" << 123456789.012345;
    QTest::newRow("16 digits") << "1234567890.123456" << 1234567890.123456;
    QTest::newRow("rounds up in binary") << "0.1" << 0.1;
    // This is 2^53 + 1, halfway between two doubles; the tie goes to the even one, ending in 992.
    QTest::newRow("tie region") << "9007199254740993" << 9007199254740992.0;
    QTest::newRow("leading zeros") << "007.5" << 7.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("plus") << "+2" << 2.0;
    QTest::newRow("spaces") << " 3.5 " << 3.5;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("point last") << "5." << 5.0;
    QTest::newRow("comma") << "0,5" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("minus") << "-" << 0.0;
    // The whole text must be a number; a valid beginning such as 1.2 is not used.
    QTest::newRow("two points") << "1.2.3" << 0.0;
    QTest::newRow("text") << "abc" << 0.0;
    QTest::newRow("inf") << "inf" << 0.0;
    QTest::newRow("nan") << "nan" << 0.0;
    QTest::newRow("huge") << "1e400" << 0.0;
    QTest::newRow("max") << "1.7976931348623157e308" << 1.7976931348623157e308;
    QTest::newRow("tiny") << "4.9e-324" << 4.9e-324;
    // The expected value is asked from Qt, so this row demands agreement only.
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\u0663") << qtNumber(QString::fromUtf8("\u0663"));
}

void TstKatalog::numberTexts()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // Compared by bits, since QCOMPARE's tolerance would hide an error in the last digit.
    QVERIFY2(sameBits(calc::num(text), value), qPrintable(text));
    QVERIFY2(sameBits(calc::num(text), qtNumber(text)), qPrintable(text));
}

void TstKatalog::numberTextsAsQt()
{
    // decimal texts of every length and scale read to the same double as the
    // general conversion
    QRandomGenerator rnd(37);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(rnd.bounded(17));
        QString t;
        if (rnd.bounded(3) == 0)
            t += '-';
        const int point = int(rnd.bounded(digits + 1));
        for (int d = 0; d < digits; ++d) {
            // A point position of 0 or digits writes no point, so texts never start or end with
            // one: with 3 digits, position 1 gives the form d.dd, while 0 and 3 give ddd.
            if (d == point && d > 0)
                t += '.';
            t += QChar('0' + int(rnd.bounded(10)));
        }
        const double expected = qtNumber(t);
        if (!sameBits(calc::num(t), expected))
            QFAIL(qPrintable(QString("%1: %2, expected %3")
                                 .arg(t)
                                 .arg(calc::num(t), 0, 'g', 17)
                                 .arg(expected, 0, 'g', 17)));
        ++checked;
    }
    QCOMPARE(checked, 200000);
}

QTEST_GUILESS_MAIN(TstKatalog)
#include "tst_katalog.moc"
