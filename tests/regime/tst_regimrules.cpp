// Colour rules and value texts of the regime picture, cases worked by hand.
#include "RegimRules.h"
#include "TestEnv.h"

#include <QtTest>

#include <limits>

using namespace regim;

// QColor travels through the test tables as a QVariant, which needs the type known to the
// meta-type system; addColumn and QFETCH with QColor rely on it.
Q_DECLARE_METATYPE(QColor)

class TstRegimRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once
    // per row. The two names must stay in step, or the test runs without its table.
    void voltageClasses_data();
    void voltageClasses();
    void nodeColours_data();
    void nodeColours();
    void lineColours_data();
    void lineColours();
    void trColours_data();
    void trColours();
    void sectionTexts_data();
    void sectionTexts();
    void labelLift();
    void busText();
    void schemeText();
    void notFiniteNeverPrinted();
};

// A bound belongs to the class above it: 1999 is still class 9 and 2000 is class 10. The classes
// are steps over the nominal voltage, so 10 and 12 kV fall into different ones.
void TstRegimRules::voltageClasses_data()
{
    QTest::addColumn<double>("u");
    QTest::addColumn<int>("cls");
    QTest::newRow("0.4") << 0.4 << 0;
    QTest::newRow("1") << 1.0 << 1;
    QTest::newRow("6") << 6.0 << 2;
    QTest::newRow("10") << 10.0 << 3;
    QTest::newRow("12") << 12.0 << 4;
    QTest::newRow("110") << 110.0 << 6;
    QTest::newRow("1999") << 1999.0 << 9;
    QTest::newRow("2000") << 2000.0 << 10;
}

void TstRegimRules::voltageClasses()
{
    QFETCH(double, u);
    QFETCH(int, cls);
    QCOMPARE(voltageClass(u), cls);
}

// At 10 kV the lower bounds belong to the better colour: 8.0 is already blue and 9.0 already
// green, while 12.5 is still yellow and red starts above it. The bounds are not one share of the
// nominal for all voltages: 5.0 of 6 kV is 83 % and magenta, yet 8.0 of 10 kV is 80 % and blue.
void TstRegimRules::nodeColours_data()
{
    QTest::addColumn<double>("unom");
    QTest::addColumn<double>("u");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("10kV 7.9 magenta") << 10.0 << 7.9 << magenta();
    QTest::newRow("10kV 8.0 blue") << 10.0 << 8.0 << blue();
    QTest::newRow("10kV 8.5 blue") << 10.0 << 8.5 << blue();
    QTest::newRow("10kV 9.0 green") << 10.0 << 9.0 << green();
    QTest::newRow("10kV 10 green") << 10.0 << 10.0 << green();
    QTest::newRow("10kV 11.2 green") << 10.0 << 11.2 << green();
    QTest::newRow("10kV 11.5 yellow") << 10.0 << 11.5 << yellow();
    QTest::newRow("10kV 12.5 yellow") << 10.0 << 12.5 << yellow();
    QTest::newRow("10kV 12.6 red") << 10.0 << 12.6 << red();
    // Zero stands apart from the low voltages: white, not magenta. The 2000 kV rows show that this
    // holds even where a voltage of 1 is green.
    QTest::newRow("10kV 0 white") << 10.0 << 0.0 << white();
    QTest::newRow("6kV 5.0 magenta") << 6.0 << 5.0 << magenta();
    QTest::newRow("6kV 5.3 blue") << 6.0 << 5.3 << blue();
    QTest::newRow("6kV 7.5 yellow") << 6.0 << 7.5 << yellow();
    QTest::newRow("20kV 17 blue") << 20.0 << 17.0 << blue();
    QTest::newRow("2000kV any green") << 2000.0 << 1.0 << green();
    QTest::newRow("2000kV 0 white") << 2000.0 << 0.0 << white();
    // NaN compares false with any bound, so it needs a result of its own and must not slip into a
    // voltage band.
    QTest::newRow("nan grey") << 10.0 << std::numeric_limits<double>::quiet_NaN() << grey();
}

void TstRegimRules::nodeColours()
{
    QFETCH(double, unom);
    QFETCH(double, u);
    QFETCH(QColor, colour);
    QCOMPARE(nodeColor(unom, u), colour);
}

// The mode picks the value that is judged: 0 the loading kz, 1 the drop du, 2 the product du * dp.
// Another mode gives grey. Values go into a row by position, in the order of the columns.
void TstRegimRules::lineColours_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("podkt");
    QTest::addColumn<double>("kz");
    QTest::addColumn<double>("du");
    QTest::addColumn<double>("dp");
    QTest::addColumn<QColor>("colour");
    // loading
    QTest::newRow("kz 0.19") << 0 << 0 << 0.19 << 0.0 << 0.0 << cyan();
    QTest::newRow("kz 0.5") << 0 << 0 << 0.5 << 0.0 << 0.0 << green();
    QTest::newRow("kz 0.7") << 0 << 0 << 0.7 << 0.0 << 0.0 << yellow();
    QTest::newRow("kz 0.95") << 0 << 0 << 0.95 << 0.0 << 0.0 << yellow();
    // Exactly 1.0 is still yellow; red needs more. At the other end of the band 0.7 is already
    // yellow.
    QTest::newRow("kz 1.0") << 0 << 0 << 1.0 << 0.0 << 0.0 << yellow();
    QTest::newRow("kz 1.01") << 0 << 0 << 1.01 << 0.0 << 0.0 << red();
    // The drop and the loss are 1 here to show that mode 0 does not look at them.
    QTest::newRow("kz 0") << 0 << 0 << 0.0 << 1.0 << 1.0 << white();
    // A switched-off line is white in mode 0 even with a loading of 0.5, which would be green.
    // Mode 1 does not look at the switch: its row with podkt 1 and a drop of 0.9 stays green.
    QTest::newRow("disconnected loaded") << 0 << 1 << 0.5 << 0.0 << 0.0 << white();
    QTest::newRow("kz nan") << 0 << 0 << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0.0
                            << grey();
    // voltage drop
    QTest::newRow("du 0.4") << 1 << 0 << 0.0 << 0.4 << 0.0 << cyan();
    QTest::newRow("du 0.9") << 1 << 0 << 0.0 << 0.9 << 0.0 << green();
    // The bands for the drop do not join: 0.9 is green, 2.5 is yellow, and 1.5 between them gets
    // the grey of an unclassified value.
    QTest::newRow("du 1.5") << 1 << 0 << 0.0 << 1.5 << 0.0 << grey();
    QTest::newRow("du 2.5") << 1 << 0 << 0.0 << 2.5 << 0.0 << yellow();
    QTest::newRow("du 5.0") << 1 << 0 << 0.0 << 5.0 << 0.0 << yellow();
    QTest::newRow("du 5.1") << 1 << 0 << 0.0 << 5.1 << 0.0 << red();
    QTest::newRow("du 0") << 1 << 0 << 0.5 << 0.0 << 0.0 << white();
    QTest::newRow("du disconnected not white") << 1 << 1 << 0.0 << 0.9 << 0.0 << green();
    // losses: du x dP
    QTest::newRow("loss 2x0.3=0.6") << 2 << 0 << 0.0 << 2.0 << 0.3 << yellow();
    QTest::newRow("loss du 0") << 2 << 0 << 0.0 << 0.0 << 0.3 << white();
    // The product is judged, not either factor: 0.2 * 0.2 = 0.04 is cyan and 0.5 * 0.2 = 0.1 is
    // green. A product of 0.3 falls between green and yellow and is grey, and 2.0 * 0.6 = 1.2 is
    // red.
    QTest::newRow("loss 0.04") << 2 << 0 << 0.0 << 0.2 << 0.2 << cyan();
    QTest::newRow("loss 0.1") << 2 << 0 << 0.0 << 0.5 << 0.2 << green();
    QTest::newRow("loss 0.3 gap") << 2 << 0 << 0.0 << 1.0 << 0.3 << grey();
    QTest::newRow("loss 1.2") << 2 << 0 << 0.0 << 2.0 << 0.6 << red();
    QTest::newRow("other mode") << 5 << 0 << 0.5 << 0.5 << 0.5 << grey();
}

void TstRegimRules::lineColours()
{
    QFETCH(int, mode);
    QFETCH(int, podkt);
    QFETCH(double, kz);
    QFETCH(double, du);
    QFETCH(double, dp);
    QFETCH(QColor, colour);
    QCOMPARE(lineColor(mode, podkt, kz, du, dp), colour);
}

// Transformers have no switch column but add the rating, which is used for the losses in mode 2.
// The loading rows expect the same colours as for lines.
void TstRegimRules::trColours_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("kz");
    QTest::addColumn<double>("du");
    QTest::addColumn<double>("dp");
    QTest::addColumn<double>("rating");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("kz 0.19") << 0 << 0.19 << 0.0 << 0.0 << 0.0 << cyan();
    QTest::newRow("kz 0.5") << 0 << 0.5 << 0.0 << 0.0 << 0.0 << green();
    QTest::newRow("kz 0.7") << 0 << 0.7 << 0.0 << 0.0 << 0.0 << yellow();
    QTest::newRow("kz 1.0") << 0 << 1.0 << 0.0 << 0.0 << 0.0 << yellow();
    QTest::newRow("kz 1.01") << 0 << 1.01 << 0.0 << 0.0 << 0.0 << red();
    // The limits for the drop are tighter than for lines: 2.6 is already red here, while a line
    // stays yellow up to 5.0. Also 1.5 is yellow, where a line gives grey.
    QTest::newRow("du 0.1") << 1 << 0.0 << 0.1 << 0.0 << 0.0 << cyan();
    QTest::newRow("du 0.5") << 1 << 0.0 << 0.5 << 0.0 << 0.0 << green();
    QTest::newRow("du 1.5") << 1 << 0.0 << 1.5 << 0.0 << 0.0 << yellow();
    QTest::newRow("du 2.5") << 1 << 0.0 << 2.5 << 0.0 << 0.0 << yellow();
    QTest::newRow("du 2.6") << 1 << 0.0 << 2.6 << 0.0 << 0.0 << red();
    // The rating is the divisor of the loss share, so a rating of 0 has to be caught first. It
    // gives dark grey even with a loss of 5, distinct from the white of a rated transformer
    // without loss.
    QTest::newRow("loss no rating") << 2 << 0.0 << 0.0 << 5.0 << 0.0 << darkGrey();
    QTest::newRow("loss 0 rated") << 2 << 0.0 << 0.0 << 0.0 << 100.0 << white();
    QTest::newRow("loss 20x1/400=0.05") << 2 << 0.0 << 0.0 << 1.0 << 400.0 << cyan();
    QTest::newRow("loss 20x2/200=0.2") << 2 << 0.0 << 0.0 << 2.0 << 200.0 << green();
    // 20 * 2 / 100 = 0.4 lies between green (0.2) and yellow (0.6), hence grey.
    QTest::newRow("loss 0.4 gap") << 2 << 0.0 << 0.0 << 2.0 << 100.0 << grey();
    QTest::newRow("loss 0.6") << 2 << 0.0 << 0.0 << 3.0 << 100.0 << yellow();
    QTest::newRow("loss 1.2") << 2 << 0.0 << 0.0 << 6.0 << 100.0 << red();
}

void TstRegimRules::trColours()
{
    QFETCH(int, mode);
    QFETCH(double, kz);
    QFETCH(double, du);
    QFETCH(double, dp);
    QFETCH(double, rating);
    QFETCH(QColor, colour);
    QCOMPARE(trColor(mode, kz, du, dp, rating), colour);
}

// Views 0 and 1 print the same form, view 2 prints energies. The lines come out in the fixed order
// PTK, ITK, DP, DU, whatever the order of the codes.
void TstRegimRules::sectionTexts_data()
{
    QTest::addColumn<bool>("transformer");
    QTest::addColumn<int>("view");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("lines");
    const QStringList all{"DU", "DP", "ITK", "PTK"};  // order of choice does not matter
    QTest::newRow("line max PTK") << false << 0 << QStringList{"PTK"}
                                  << QStringList{"P=123.46 Q=10.0"};
    QTest::newRow("tr max PTK") << true << 0 << QStringList{"PTK"}
                                << QStringList{"P=123.46, Q=10.0"};
    QTest::newRow("line max all") << false << 0 << all
                                  << QStringList{"P=123.46 Q=10.0", "Ток=13 Кзагр=-0.45",
                                                 "dP=0.50 dQ=-2.4", "Потеря U=-1.3"};
    // A transformer puts commas between its pairs and adds a dPxx line right after the losses;
    // that line belongs to the DP choice and has no code of its own.
    QTest::newRow("tr mean all") << true << 1 << all
                                 << QStringList{"P=123.46, Q=10.0", "Ток=13 Кзагр=-0.45",
                                                "dP=0.50, dQ=-2.4", "dPxx=1.05 dQxx=8.0",
                                                "Потеря U=-1.3"};
    // Energies have three decimals where the other views use two for P and one for Q: 10.04 is
    // 10.040 here and 10.0 there.
    QTest::newRow("line energy") << false << 2 << QStringList{"PTK", "DP"}
                                 << QStringList{"W=123.456 Wр=10.040", "dW=0.500 dWр=-2.360"};
    QTest::newRow("tr energy") << true << 2 << QStringList{"PTK", "DP"}
                               << QStringList{"W=123.456, Wр=10.040", "dW=0.500 dWр=-2.360",
                                               "dWxx=1.050 dWрxx=7.960"};
    QTest::newRow("nothing chosen") << false << 0 << QStringList{} << QStringList{};
}

void TstRegimRules::sectionTexts()
{
    QFETCH(bool, transformer);
    QFETCH(int, view);
    QFETCH(QStringList, params);
    QFETCH(QStringList, lines);
    SectionValues v;
    // P and dPxx lose their minus in the text (-123.456 becomes 123.46), while Kz, dQ and dU keep
    // theirs. The current is rounded to a whole number, 12.6 to 13.
    v.P = -123.456;
    v.Q = 10.04;
    v.I = 12.6;
    v.Kz = -0.454;
    v.dP = 0.5;
    v.dQ = -2.36;
    v.dPxx = -1.05;
    v.dQxx = 7.96;
    v.dU = -1.26;
    QCOMPARE(sectionLabelLines(transformer, view, params, v), lines);
}

// The lift moves a line's label up by an amount that depends on the chosen codes: -20 for all
// four, -10 for DP alone, 0 for PTK alone. The transformer label with ITK and DP is not lifted.
// One variable serves all the calls, so each has to write its result, zero included, over the
// previous one.
void TstRegimRules::labelLift()
{
    SectionValues v;
    int lift = 1;
    sectionLabelLines(false, 0, {"PTK", "ITK", "DP", "DU"}, v, &lift);
    QCOMPARE(lift, -20);
    sectionLabelLines(false, 0, {"PTK"}, v, &lift);
    QCOMPARE(lift, 0);
    sectionLabelLines(false, 1, {"DP"}, v, &lift);
    QCOMPARE(lift, -10);
    sectionLabelLines(true, 0, {"ITK", "DP"}, v, &lift);
    QCOMPARE(lift, 0);
}

// Views 0 and 2 print the voltage and ignore the name; view 3 prints the name and ignores the
// voltage. The name is cut to 24 characters, here "Узел " and 19 digits. A voltage of 0 is still
// printed.
void TstRegimRules::busText()
{
    QCOMPARE(busLabelText(0, "Узел 5", 10.456), QString("U=10.46"));
    QCOMPARE(busLabelText(2, "Узел 5", 0), QString("U=0.00"));
    QCOMPARE(busLabelText(3, "Узел 12345678901234567890123456", 1),
             QString("Узел 1234567890123456789"));
    QCOMPARE(busLabelText(0, "", 12345.5), QString("U=12345.50"));
}

// Only the name is cut, to 24 characters for a line and 18 for a transformer. The first cut ends
// right after "имя", the second falls inside a word and leaves "ТП-101 Очень длинн". The brand
// line stays whole.
void TstRegimRules::schemeText()
{
    const QString name = "ТП-101 Очень длинное имя подстанции";  // 35 characters
    QCOMPARE(schemeLabelLines(false, name, "AC-70 1.20 км"),
             (QStringList{name.left(24).trimmed(), "AC-70 1.20 км"}));
    QCOMPARE(schemeLabelLines(true, name, "ТМ-400"),
             (QStringList{name.left(18).trimmed(), "ТМ-400"}));
}

// Infinity of either sign and NaN turn into "н/д" with the prefix kept, and the minus of -infinity
// is not printed either. A finite value beside them would still need its own format, so the check
// belongs to each number, not to the line.
void TstRegimRules::notFiniteNeverPrinted()
{
    SectionValues v;
    v.P = std::numeric_limits<double>::infinity();
    v.Q = std::numeric_limits<double>::quiet_NaN();
    v.dU = -std::numeric_limits<double>::infinity();
    const QStringList lines = sectionLabelLines(false, 0, {"PTK", "DU"}, v);
    QCOMPARE(lines, (QStringList{"P=н/д Q=н/д", "Потеря U=н/д"}));
    QCOMPARE(busLabelText(0, "", std::numeric_limits<double>::quiet_NaN()), QString("U=н/д"));
    for (const QString &l : lines) {
        QVERIFY(!l.contains("inf", Qt::CaseInsensitive));
        QVERIFY(!l.contains("nan", Qt::CaseInsensitive));
    }
}

// The moc file included below is needed because the class with Q_OBJECT is declared in this source
// and not in a header.
QTEST_MAIN(TstRegimRules)
#include "tst_regimrules.moc"
