// Network parameter reports on a tiny network, figures worked by hand.
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "LevelWindowHost.h"
#include "ParamModel.h"
#include "ParamReports.h"
#include "HtmlReport.h"
#include "TestEnv.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

// Checks the network parameter reports at three depths: the grouping and cell formatting functions
// on literal rows, the report writers on a small model network, and the report buttons of the
// district and enterprise windows. Tests that need files create a TestEnv and then call
// parammodel::write() before asking for a report. Page text is read back and compared with exact
// HTML fragments, so a change of markup, spacing or number format fails here as well as a wrong
// figure. NPES, NRES and NZP are shared globals, so the tests set the keys they depend on and
// check that reports leave them unchanged.
class FakeTree : public QWidget, public LevelWindowHost
{
public:
    QStringList calls;
    void Refresh(bool on) override { calls << (on ? "on" : "off"); }
    void levelWindowDestroyed(int level, QWidget *) override { calls << QString::number(level); }
};

// Markup around the expected cells: B opens a bold cell, P a plain one, and E ends both kinds.
const QString B = "<td align='center'><span style=\" font-weight:600; \">";
const QString P = "<td align='center'>";
const QString E = "</span></p>";
// Second line of a row label; it belongs to the second number of each cell, as in "3<br>1".
const QString BAL = "<br>В т.ч. на балансе ЭСО";

// A first-table row: label, then pairs of cell texts.
QString row(const QString &colour, const QString &cell, const QString &label,
            const QStringList &pairs)
{
    // The trailing newline is part of the expected text, so a match covers the row to its very end
    // and an extra cell would fail it.
    QString s = "<tr BGCOLOR='" + colour + "'>" + cell + label + E;
    for (const QString &p : pairs)
        s += cell + p + E;
    return s + "</tr>\n";
}

// Goes through reportPageName because the file is named by the converted title, not by the title
// itself.
QString page(const TestEnv &env, const QString &title)
{
    return QString::fromUtf8(env.readFile("html/" + reportPageName(title) + ".html"));
}

// Each search starts just after the start of the previous match, so a text that stands only
// earlier on the page counts as missing. A failed check leaves this helper but not the calling
// test, which runs on and is still reported as failed.
void checkOrder(const QString &text, const QStringList &parts)
{
    // Starting at -1 makes the first search begin at 0, and a missing first part (-1) still fails
    // the "greater than" check.
    int at = -1;
    for (const QString &p : parts) {
        const int i = text.indexOf(p, at + 1);
        QVERIFY2(i > at, qPrintable("out of order or missing: " + p));
        at = i;
    }
}

} // namespace

class TestParamReports : public QObject
{
    Q_OBJECT
private slots:
    void groupRows_data();
    void groupRows();
    void groupRowsNoNumber();
    void rowCells();
    void districtReport();
    void enterpriseReport();
    void centreLines();
    void feederLines();
    void noSectionsAtAll();
    void districtWindowButton();
    void enterpriseWindowButton();
    void windowGoneDuringReport();
};

// A row holds the class value, a count and an amount; the last expected row is the total. Classes
// come out in ascending order whatever the input order.
void TestParamReports::groupRows_data()
{
    QTest::addColumn<ParRows>("rows");
    QTest::addColumn<int>("kind");
    QTest::addColumn<ParRows>("expected");
    // The count is 1 + 3 = 4 and the amount 1.0 + 0.5 = 1.5, while the class keeps the value met
    // first, 2.5. The total's cross-section is weighted by count: (2.5 x 4 + 70 x 2) / 6 = 25.
    QTest::newRow("cross-sections 2.5 and 2 pool under the first")
        << ParRows{{2.5, 1, 1.0}, {70, 2, 3.0}, {2, 3, 0.5}} << 1
        << ParRows{{2.5, 4, 1.5}, {70, 2, 3.0}, {(2.5 * 4 + 70 * 2) / 6.0, 6, 4.5}};
    // Here the mean is the summed amount over the summed count, (500 + 800) / 4 = 325; the class
    // values do not enter it.
    QTest::newRow("rated power mean")
        << ParRows{{400, 1, 400}, {250, 2, 500}, {400, 1, 400}} << 0
        << ParRows{{250, 2, 500}, {400, 2, 800}, {1300.0 / 4, 4, 1300}};
    QTest::newRow("nothing: a zero total row") << ParRows{} << 0 << ParRows{{0, 0, 0}};
    // 3e9 and 3e9 + 0.5 still pool, giving count 2 and amount 1 + 2 = 3, and the negative class
    // sorts first.
    QTest::newRow("values beyond the int range keep classes of their own")
        << ParRows{{3e9, 1, 1}, {70, 2, 3}, {3e9 + 0.5, 1, 2}, {-5e9, 1, 1}} << 1
        << ParRows{{-5e9, 1, 1}, {70, 2, 3}, {3e9, 2, 3}, {(-5e9 + 70 * 2 + 3e9 * 2) / 5, 5, 7}};
    // The mean stays finite, 501 / 3 = 167, because it is taken from the amounts and not from the
    // infinite class value.
    QTest::newRow("an infinite rated power after the others")
        << ParRows{{qInf(), 1, 1}, {250, 2, 500}} << 0
        << ParRows{{250, 2, 500}, {qInf(), 1, 1}, {501.0 / 3, 3, 501}};
}

// Kept apart from the table of cases because NaN never equals itself, so a whole-row comparison
// could not succeed. Both NaN rows must pool into one class after the numbers: count 1 + 1 = 2,
// amount 1 + 2 = 3.
void TestParamReports::groupRowsNoNumber()
{
    const ParRows out = GroupParRows({{qQNaN(), 1, 1}, {70, 2, 3}, {qQNaN(), 1, 2}}, 3,
                                     ParMean::RatedPower);
    QCOMPARE(out.size(), 3);
    QCOMPARE(out[0], (ParRow{70, 2, 3}));
    QVERIFY(std::isnan(out[1][0]));
    QCOMPARE(out[1][1], 2.0);
    QCOMPARE(out[1][2], 3.0);
    QCOMPARE(out[2], (ParRow{6.0 / 4, 4, 6}));
}

void TestParamReports::groupRows()
{
    QFETCH(ParRows, rows);
    QFETCH(int, kind);
    QFETCH(ParRows, expected);
    QCOMPARE(GroupParRows(rows, 3, kind == 0 ? ParMean::RatedPower : ParMean::CrossSection),
             expected);
}

// Eighteen values give fourteen cells. Value 4 is skipped, so value 5 lands in the fifth cell,
// rounded from 1.23456 to 1.235. Zeros become blanks, and 2500000 shows the switch to exponent
// form.
void TestParamReports::rowCells()
{
    ParRow a(18, 0.0), b(18, 0.0);
    a[0] = 3;
    a[2] = 2500000;
    b[2] = 1250;
    a[4] = 70;  // not written
    a[5] = 1.23456;
    QStringList lines;
    ParRowHtml(lines, a, b, "#FFFFFF", "x", P);
    const QString s = lines.join("");
    QCOMPARE(s, row("#FFFFFF", P, "x",
                    {"3<br> ", " <br> ", "2.5e+06<br>1250", " <br> ", "1.235<br> ", " <br> ",
                     " <br> ", " <br> ", " <br> ", " <br> ", " <br> ", " <br> ", " <br> ",
                     " <br> "}));
}

void TestParamReports::districtReport()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    // Keys that differ from the arguments "1", "1" show that the report works from its arguments
    // and puts the globals back.
    NPES = "7";
    NRES = "8";
    NZP = "9";
    writeResParamReport("1", "1", "Район А");
    // the current-object keys are as they were
    QCOMPARE(NPES + NRES + NZP, QString("789"));
    QCOMPARE(env.ui.texts("viewer"), QStringList{reportPageName("Параметры фидеров: Район А")});
    const QString s = page(env, "Параметры фидеров: Район А");

    QVERIFY(s.contains("Ф1" + BAL));
    QVERIFY(s.contains("Ф2" + BAL));
    QVERIFY(!s.contains("Ф3"));  // v_fid 1
    QVERIFY(s.contains(row("#DDFFDD", B, "ЦП-1" + BAL,
                           {"3<br>1", "1<br> ", "900<br>250", "400<br> ", "7.000<br>5.500",
                            "6.500<br>5.000", "0.500<br>0.500", "1.500<br> ", " <br> ",
                            "2.000<br>2.000", " <br> ", " <br> ", "0.500<br>0.500",
                            "3.000<br>3.000"})));
    // ЦП-2 (6 kV) makes the 6 kV class row; no 20 kV centre
    QVERIFY(s.contains(row("#DDCC99", P, "Всего по 6 кВ" + BAL,
                           {"1<br>1", " <br> ", "400<br>400", " <br> ", "1.000<br>1.000",
                            "1.000<br>1.000", " <br> ", " <br> ", " <br> ", "1.000<br>1.000",
                            " <br> ", " <br> ", " <br> ", " <br> "})));
    QVERIFY(s.contains("Всего по 10 кВ" + BAL));
    QVERIFY(!s.contains("Всего по 20 кВ"));
    // The district total is the sum of the two centre rows: 3 + 1 = 4 and 1 + 1 = 2 in the first
    // cell, 900 + 400 = 1300 and 250 + 400 = 650 in the third, 7.000 + 1.000 = 8.000 in the fifth.
    QVERIFY(s.contains(row("#CCEEDD", B, "Всего по Район А" + BAL,
                           {"4<br>2", "1<br> ", "1300<br>650", "400<br> ", "8.000<br>6.500",
                            "7.500<br>6.000", "0.500<br>0.500", "1.500<br> ", " <br> ",
                            "3.000<br>3.000", " <br> ", " <br> ", "0.500<br>0.500",
                            "3.000<br>3.000"})));
    // Feeders come before the subtotal of their centre, voltage classes before the district total,
    // and the breakdown tables only after the first table is closed.
    checkOrder(s, {"Ф1" + BAL, "Ф2" + BAL, "ЦП-1" + BAL, "Ф4" + BAL, "ЦП-2" + BAL,
                   "Всего по 6 кВ", "Всего по 10 кВ", "Всего по Район А", "</table>\n",
                   "с разбивкой по типовым мощностям", "с разбивкой по сечениям"});
    // pooled transformers: 250 kVA and 400 kVA (one of each centre)
    QVERIFY(s.contains("<tr>" + P + "Всего" + BAL + E + P + "400" + E + P + "2<br>1" + E + P
                       + "800<br>400" + E + P + "1<br>0" + E + P + "400<br>0" + E + "</tr>\n"));
    // Mean power is 1300 / 4 = 325. Zeros are written as "0" in this table, unlike the blanks of
    // the first one.
    QVERIFY(s.contains("<tr>" + B + "Всего по ЦП" + BAL + E + B + "325" + E + B + "4<br>2" + E
                       + B + "1300<br>650" + E + B + "1<br>0" + E + B + "400<br>0" + E
                       + "</tr>\n"));
    // pooled lines: mean cross-section (25 + 35 + 2 x 70 + 120) / 5
    QVERIFY(s.contains("<tr>" + B + "Всего по ЦП" + BAL + E + B + "64" + E + B + "5<br>4" + E
                       + B + "8.000<br>6.500" + E + B + "1<br>1" + E + B + "0.500<br>0.500" + E
                       + B + "4<br>3" + E + B + "7.500<br>6.000" + E + B + "3.000<br>3.000" + E
                       + "</tr>\n"));
    QCOMPARE(env.ui.count("notice"), 0);
}

void TestParamReports::enterpriseReport()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    NPES = "1";
    NRES = "5";
    // The angle brackets in the name test escaping: the page text must hold them as entities,
    // while the title used to find the file stays raw.
    writePesParamReport("1", "ПЭС <Юг>");
    QCOMPARE(NRES, QString("5"));
    const QString s = page(env, "Параметры фидеров: ПЭС <Юг>");
    QVERIFY(!s.contains("Ф1"));  // no feeder rows
    QVERIFY(!s.contains("ЦП-3"));  // its only feeder has an empty v_fid
    // Район Б made no centre row: its blank subtotal follows Район А's
    checkOrder(s, {"ЦП-1" + BAL, "ЦП-2" + BAL, "Район А" + BAL, "Район Б" + BAL,
                   "Всего по 6 кВ", "Всего по 10 кВ", "Всего по ПЭС &lt;Юг&gt;" + BAL});
    // A centre is a plain white detail row here; the bold green subtotal style it has in the
    // district report passes to the districts.
    QVERIFY(s.contains(row("#FFFFFF", P, "ЦП-2" + BAL,
                           {"1<br>1", " <br> ", "400<br>400", " <br> ", "1.000<br>1.000",
                            "1.000<br>1.000", " <br> ", " <br> ", " <br> ", "1.000<br>1.000",
                            " <br> ", " <br> ", " <br> ", " <br> "})));
    QStringList blanks;
    for (int i = 0; i < 14; ++i)
        blanks << " <br> ";
    QVERIFY(s.contains(row("#DDFFDD", B, "Район Б" + BAL, blanks)));
    // The same figures as the district report's own total, so the two reports must agree on this
    // district.
    QVERIFY(s.contains(row("#DDFFDD", B, "Район А" + BAL,
                           {"4<br>2", "1<br> ", "1300<br>650", "400<br> ", "8.000<br>6.500",
                            "7.500<br>6.000", "0.500<br>0.500", "1.500<br> ", " <br> ",
                            "3.000<br>3.000", " <br> ", " <br> ", "0.500<br>0.500",
                            "3.000<br>3.000"})));
    QVERIFY(!s.contains("<ЮГ>"));
}

void TestParamReports::centreLines()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    // Joined without a separator because the lines bring their own newlines.
    const QString s = zpParamLines("1", "1", "1", "ЦП-1").join("");
    const QString e = E + "\n";
    // Ф1: head section 70 mm2, cable and overhead lines; no-load kW over kvar
    QVERIFY(s.contains("<tr BGCOLOR = '#FFFFFF'>" + P + "Ф1" + BAL + e + P + "2<br>1" + e + P
                       + "1<br> " + e + P + "650<br>250" + e + P + "400<br> " + e + P
                       + "70<br>КВЛ" + e));
    // Matching into the start of the next row proves that these are the last figures of Ф1.
    QVERIFY(s.contains(P + "0.740<br>4.500" + e + "</tr>\n<tr BGCOLOR = '#FFFFFF'>" + P + "Ф2"));
    QVERIFY(s.contains(P + "25<br>ВЛ" + e));
    // the total: sum of head sections, no line type
    QVERIFY(s.contains("<tr BGCOLOR = '#FFFFFF'>" + B + "Всего по ЦП-1" + BAL + e));
    // Head sections are added, not averaged: 70 + 25 = 95.
    QVERIFY(s.contains(B + "95<br>" + e));
    // The total doubles the figures of Ф1, 0.740 and 4.500, and must be the last row of the table.
    QVERIFY(s.contains(B + "1.480<br>9.000" + e + "</tr>\n</table>\n"));
    QVERIFY(!s.contains("Ф3"));
    QVERIFY(s.contains("Количество и мощность трансформаторов по мощностям"));
    QVERIFY(s.contains("Длины участков линий по классам напряжения и сечениям, км"));
    QVERIFY(s.contains("<table border='1' bgcolor='#EEEEEE'"));
    // transformers of the centre as the statistics give them
    QVERIFY(s.contains("<tr>" + P + "Всего" + BAL + e + P + "250" + e + P + "2<br>1" + e));
    // The mean power is weighted by count: (2 x 250 + 400) / 3 = 300.
    QVERIFY(s.contains(B + "Всего по ЦП" + BAL + e + B + "300" + e + B + "3<br>1" + e));
}

void TestParamReports::feederLines()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    // a variant feeder has its own report
    const QString s = fidParamLines("1", "1", "1", "3").join("");
    const QString e = E + "\n";
    // A feeder's report opens directly with the transformer breakdown, with no summary table
    // before it.
    QVERIFY(s.startsWith("<caption><h2 align = 'left'>Количество и мощность трансформаторов по "
                         "мощностям</h2></caption>\n"));
    QVERIFY(s.contains("<table border='1' bgcolor='#DEECFC'"));
    QVERIFY(s.contains(B + "Всего по фидеру" + BAL + e + B + "400" + e + B + "1<br>1" + e));
    QVERIFY(s.contains(B + "Всего по фидеру" + BAL + e + B + "70" + e + B + "1<br>1" + e + B
                       + "10.000<br>10.000" + e));
    QVERIFY(!s.contains("Обобщенные параметры"));
}

void TestParamReports::noSectionsAtAll()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    // Must follow parammodel::write(), which would otherwise put the sections back.
    env.writeFile("uch_fid.xml", "<?xml version=\"1.0\"?><net10_uch_fid/>\n");
    writeResParamReport("1", "1", "Район А");
    // one warning per supply centre, the page is still written
    QCOMPARE(env.ui.texts("notice"),
             QStringList({"Для фидера не заведены участки", "Для фидера не заведены участки"}));
    const QString s = page(env, "Параметры фидеров: Район А");
    QVERIFY(s.contains("Всего по Район А" + BAL));
    QCOMPARE(env.ui.count("viewer"), 1);
}

// The window must report on the district it was opened for, not on the one the global keys name at
// the moment of the click.
void TestParamReports::districtWindowButton()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    NPES = "1";
    NRES = "1";
    FakeTree tree;
    QPointer<CDlgRES> w = new CDlgRES("1,1", &tree);
    QVERIFY(w->ParamRES->isEnabled());
    w->show();
    NRES = "2";  // the keys changed meanwhile
    // a close request while the report lets events through waits for its end
    QTimer::singleShot(0, w, [&] {
        // Runs inside click(), when the report lets events through; the disabled button keeps a
        // second report from starting meanwhile.
        QVERIFY(!w->ParamRES->isEnabled());
        w->close();
    });
    w->ParamRES->click();
    QCOMPARE(env.ui.texts("viewer"), QStringList{reportPageName("Параметры фидеров: Район А")});
    QVERIFY(page(env, "Параметры фидеров: Район А").contains("Всего по Район А" + BAL));
    QCOMPARE(NRES, QString("2"));
    // The window is destroyed through the event loop, so the check has to keep processing events
    // until the pointer clears.
    QTRY_VERIFY(!w);
}

void TestParamReports::enterpriseWindowButton()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    NPES = "1";
    NRES = "2";
    FakeTree tree;
    auto *w = new CDlgPES("1", &tree);
    QVERIFY(w->ParamPES->isEnabled());
    w->ParamPES->click();
    QCOMPARE(env.ui.texts("viewer"), QStringList{reportPageName("Параметры фидеров: ПЭС <Юг>")});
    QCOMPARE(NRES, QString("2"));
    // The button is disabled only while the report runs and must be usable again afterwards.
    QVERIFY(w->ParamPES->isEnabled());
    delete w;
}

void TestParamReports::windowGoneDuringReport()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    NPES = "1";
    NRES = "1";
    // On the heap, because the timer deletes it in the middle of the click; w is its child and
    // goes with it.
    auto *tree = new FakeTree;
    QPointer<CDlgRES> w = new CDlgRES("1,1", tree);
    // the tree (and with it the window) goes while events are let through
    QTimer::singleShot(0, tree, [tree] { delete tree; });
    w->ParamRES->click();
    QVERIFY(!w);
    // A report whose window has gone must stop without opening the viewer.
    QCOMPARE(env.ui.count("viewer"), 0);
}

QTEST_MAIN(TestParamReports)
#include "tst_paramreports.moc"
