/*
 * Checks the HTML that the loss report functions build from finished result rows. Two row shapes
 * are used: result rows whose columns are found by name in attrArx, and 0.4 kV rows of a kind and
 * 18 numbered cells. The helpers build such rows with only the values a test cares about, the page
 * functions turn them into lines, and dataLines keeps the coloured table rows for comparison. Most
 * checks look for exact fragments of markup, so a changed space or quote fails them too. The slots
 * share no state and can run in any order.
 */
#include "LossReports.h"
#include "Table04.h"
#include "LossRows.h"
#include "TestEnv.h"

#include <QtTest>

namespace {

// An unknown name gives -1, which is no valid index into a row, so the names used here must match
// attrArx exactly.
int col(const char *name) { return attrArx.indexOf(name); }

// A result row with every number "0.000" and the given values.
QStringList arxRow(const QString &id, const QString &name,
                   const QList<QPair<const char *, QString>> &values)
{
    // The length comes from attrArx, so the row keeps one cell per column when columns are added
    // there.
    QStringList r;
    for (int j = 0; j < attrArx.size(); ++j)
        r << "0.000";
    r[0] = id;
    r[1] = name;
    for (const auto &v : values)
        r[col(v.first)] = v.second;
    return r;
}

// A 0.4 kV row: kind, 18 cells; cells given by number.
QStringList row04(const QString &kind, const QString &name, const QMap<int, QString> &cells)
{
    // The kind takes index 0 and the name index 1, so a cell's number is also its index in the
    // list.
    QStringList r{kind, name};
    // A cell missing from the map becomes an empty string through the default of QMap::value; the
    // finished row has 19 entries.
    for (int c = 2; c <= 18; ++c)
        r << cells.value(c);
    return r;
}

// The data lines of a page: those that start a table row with a colour.
QStringList dataLines(const QStringList &lines)
{
    // The prefix stops before the equals sign because the enterprise page writes "BGCOLOR = " and
    // the district page "BGCOLOR=".
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith("<tr BGCOLOR"))
            out << l;
    return out;
}

// kBold begins with the text of kTd, so counting kTd counts plain and bold cells alike, while kTd
// followed by a value matches a plain cell only.
const QString kTd = "<td align='center'>";
const QString kBold = "<td align='center'><span style=\" font-weight:600; \">";

} // namespace

class TestLossReports : public QObject
{
    Q_OBJECT
private slots:
    void percent();
    void rowColours_data();
    void rowColours();
    void cellsAndPercentages();
    void districtVoltageColumn();
    void captions_data();
    void captions();
    void emptyResult();
    void totalRow();
    void totalRowEmpty();
    void enterprise04Page();
    void district04Page();
    void titles();
};

void TestLossReports::percent()
{
    // 10 of 200 gives 5.00 %. A base of zero or below yields a single space instead of a division,
    // so the cell stays blank.
    QCOMPARE(lossPercent(10, 200), QString("5.00 %"));
    QCOMPARE(lossPercent(1, 3), QString("33.33 %"));
    QCOMPARE(lossPercent(5, 0), QString(" "));
    QCOMPARE(lossPercent(5, -10), QString(" "));
}

void TestLossReports::rowColours_data()
{
    // The id alone selects colour and weight: SUM, the class ids, a leading capital B, and white
    // for the rest. The "b 1" row pins that the letter's case matters.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("bold");
    QTest::newRow("SUM") << "SUM" << "#99CC99" << true;
    QTest::newRow("class") << "10kV" << "#DDCC99" << false;
    QTest::newRow("6kV") << "6kV" << "#DDCC99" << false;
    QTest::newRow("subtotal") << "B 1,2,3" << "#CCEEDD" << true;
    QTest::newRow("object") << "1,2,3,4" << "#FFFFFF" << false;
    QTest::newRow("lower-case b") << "b 1" << "#FFFFFF" << false;
}

void TestLossReports::rowColours()
{
    QFETCH(QString, id);
    QFETCH(QString, colour);
    QFETCH(bool, bold);
    // One row goes through both page kinds, since colour and weight must agree while the attribute
    // spacing and the number of columns differ.
    const TableRows rows{arxRow(id, "x", {})};
    LossCaption ent;
    ent.enterprise = true;
    const QStringList e = dataLines(lossPageLines(rows, ent));
    QCOMPARE(e.size(), 1);
    QVERIFY(e[0].startsWith("<tr BGCOLOR = '" + colour + "'>"));
    QCOMPARE(e[0].contains(kBold), bold);
    QCOMPARE(e[0].count(kTd), 13); // name, three supplies, nine losses

    const QStringList d = dataLines(lossPageLines(rows, LossCaption()));
    QVERIFY(d[0].startsWith("<tr BGCOLOR='" + colour + "'>"));
    QCOMPARE(d[0].count(kTd), 14); // with the voltage-loss column
    QVERIFY(d[0].endsWith("</tr>\n"));
}

void TestLossReports::cellsAndPercentages()
{
    // Row 1 has supply 200 and 0.4 kV supply 50, so losses of 10 and 2.5 both come to 5.00 %. Row
    // 2 has no lenerp but a lener04 of 20, which separates the two bases.
    const TableRows rows{
        arxRow("1", "Ф <b>&1</b><br>Ошибка расчета",
               {{"lenerp", "200.000"}, {"ener_sum", "210.000"}, {"ener_stor", "10.000"},
                {"w_storf", "3.000"}, {"lener04", "50.000"}, {"lener04s", "40.000"},
                {"dwpsuml", "10.000"}, {"dwp04", "2.500"}, {"dwpall", "abc"}}),
        arxRow("2", "Ноль", {{"lenerp", "0.000"}, {"lener04", "20.000"}, {"dwpsuml", "1.000"},
                             {"dwp04", "1.000"}})};
    LossCaption ent;
    ent.enterprise = true;
    const QStringList lines = dataLines(lossPageLines(rows, ent));
    const QString first = lines[0];
    // model text escaped, the engine's line break kept
    QVERIFY(first.contains(kTd + "Ф &lt;b&gt;&amp;1&lt;/b&gt;<br>Ошибка расчета</td>"));
    QVERIFY(first.contains(kTd + "200.000<br>210.000</td>"));
    QVERIFY(first.contains(kTd + "3.000<br>10.000</td>"));
    QVERIFY(first.contains(kTd + "50.000<br>40.000</td>"));
    QVERIFY(first.contains(kTd + "10.000<br>5.00 %</td>"));
    QVERIFY(first.contains(kTd + "2.500<br>5.00 %</td>")); // dwp04 over lener04
    QVERIFY(first.contains(kTd + "abc<br>0.00 %</td>"));   // no number counts 0
    const QString second = lines[1];
    QVERIFY(second.contains(kTd + "1.000<br> </td>"));      // lenerp 0: blank
    QVERIFY(second.contains(kTd + "1.000<br>5.00 %</td>")); // dwp04 still from lener04
    // Of the nine loss cells only dwp04 has a usable base here, which leaves eight with a blank
    // percentage.
    QCOMPARE(second.count("<br> </td>"), 8);
}

void TestLossReports::districtVoltageColumn()
{
    // The voltage loss is the last cell of a district row and carries no percentage; an empty
    // value still produces its cell, so the columns stay aligned.
    const TableRows rows{arxRow("1", "a", {{"d_u", "3.456"}}), arxRow("SUM", "b", {{"d_u", ""}})};
    const QStringList lines = dataLines(lossPageLines(rows, LossCaption()));
    QVERIFY(lines[0].endsWith(kTd + "3.456</td></tr>\n"));
    QVERIFY(lines[1].endsWith(kBold + "</td></tr>\n"));
}

void TestLossReports::captions_data()
{
    QTest::addColumn<bool>("enterprise");
    QTest::addColumn<int>("bal");
    QTest::addColumn<int>("tranz");
    QTest::addColumn<double>("k");
    QTest::addColumn<QString>("text");
    // The enterprise text has no temperature, so a transit part standing first still starts with
    // its comma. A coefficient of 1.0 adds nothing, and 0.9 is printed with two decimals.
    QTest::newRow("enterprise transit")
        << true << 0 << 1 << 1.0 << ", Расчет без учета транзитных перетоков ";
    QTest::newRow("district transit")
        << false << 0 << 1 << 1.0 << "Температура -5.5, Расчет без учета транзитных перетоков ";
    QTest::newRow("enterprise all")
        << true << 1 << 1 << 0.9
        << "Расчет без учета балансовой принадлежности , Расчет без учета транзитных перетоков "
           ", Коэффициент коррекции нагрузки 0.90";
    QTest::newRow("district balance")
        << false << 1 << 0 << 1.0
        << "Температура -5.5, Расчет без учета балансовой принадлежности ";
    QTest::newRow("enterprise default") << true << 0 << 0 << 1.0 << "";
}

void TestLossReports::captions()
{
    QFETCH(bool, enterprise);
    QFETCH(int, bal);
    QFETCH(int, tranz);
    QFETCH(double, k);
    QFETCH(QString, text);
    LossCaption c;
    c.enterprise = enterprise;
    // Set for both page kinds, so the enterprise cases also prove that the temperature is left out
    // there.
    c.tRes = -5.5;
    c.prBal = bal;
    c.pTranz = tranz;
    c.kNagr = k;
    QCOMPARE(lossCaptionText(c), text);
    const QStringList lines = lossPageLines({}, c);
    // The caption closes the page even without rows, and it has no line break after it.
    QCOMPARE(lines.last(), "<caption><h3 align = 'left'>" + text + "</h3></caption>");
}

void TestLossReports::emptyResult()
{
    // A default LossCaption means the district page. Without rows the table is still opened and
    // closed, with the caption after it, and the voltage heading appears on this page kind only.
    const QStringList lines = lossPageLines({}, LossCaption());
    QCOMPARE(dataLines(lines).size(), 0);
    QCOMPARE(lines[lines.size() - 2], QString("</table>\n"));
    QVERIFY(lines.join("").contains("Потери<br>напряжения"));
    LossCaption ent;
    ent.enterprise = true;
    QVERIFY(!lossPageLines({}, ent).join("").contains("Потери<br>напряжения"));
}

void TestLossReports::totalRow()
{
    const TableRows table{
        row04("0", "линия", {{13, "999"}, {14, "99"}, {18, "50"}}), // lines are not counted
        row04("2", "Всего по ЦП1",
              {{3, "2"}, {4, "1.5"}, {7, "35"}, {10, "0.4"}, {13, "100"}, {14, "5"}, {18, "3.2"}}),
        row04("1", "фидер", {{13, "500"}}),
        row04("2", "Всего по ЦП2",
              {{3, "3"}, {4, "x"}, {7, "50"}, {10, "0.6"}, {13, "300"}, {14, "9"}, {18, "7.5"}}),
        // a centre whose feeders have no 0.4 kV lines: no zeros in the averages
        row04("2", "Всего по ЦП3", {})};
    // Only rows of kind 2 in the range count: cell 13 is 100 + 300, without the feeder's 500, and
    // cell 17 is 14 / 400 = 3.50 %. Cell 18 takes the largest value, 7.5, not the line's 50.
    const QStringList t = total04Row(table, 0, table.size(), "3", "Район");
    // 18 cells, then the unrounded values of cells 3-18 for a total above it
    QCOMPARE(t.size(), 19 + 16);
    QCOMPARE(calc::exact04(t, 13), 400.0);
    QCOMPARE(calc::exact04(t, 17), 3.5);
    QCOMPARE(t[0], QString("3"));
    QCOMPARE(t[1], QString("Всего по Район"));
    QCOMPARE(t[2], QString());
    QCOMPARE(t[3], QString("5"));  // a count
    // The "x" counts as 0, so 1.5 is left.
    QCOMPARE(t[4], QString("1.50"));
    QCOMPARE(t[5], QString());       // 0.00 shown empty
    // (35 + 50) / 2; counting the empty third centre would give 28.33.
    QCOMPARE(t[7], QString("42.50"));
    QCOMPARE(t[10], QString("0.50"));
    QCOMPARE(t[13], QString("400.000"));
    QCOMPARE(t[14], QString("14.000"));
    QCOMPARE(t[17], QString("3.50"));
    QCOMPARE(t[18], QString("7.50"));
}

void TestLossReports::totalRowEmpty()
{
    // With an empty range the loss percentage is a plain "0", while the other numeric cells stay
    // empty.
    const QStringList t = total04Row({}, 0, 0, "4", "ПЭС");
    QCOMPARE(t[1], QString("Всего по ПЭС"));
    for (int c = 2; c <= 18; ++c)
        QCOMPARE(t[c], c == 17 ? QString("0") : QString());
}

void TestLossReports::enterprise04Page()
{
    const TableRows table{
        row04("0", "л1", {{13, "10"}}), row04("1", "ф1", {{13, "10"}}),
        row04("2", "Всего по А", {{13, "100"}, {14, "5"}, {18, "12"}}),
        row04("2", "Всего по Б", {{13, "300"}, {14, "9"}}),
        row04("2", "Всего по В", {{13, "200"}, {14, "2"}})};
    // district 1 owns rows 0..3, district 2 nothing, district 3 row 4
    const QStringList lines =
        dataLines(pes04PageLines(table, {"Р1", "Р2", "Р3"}, {0, 4, 4, 5}, "ПЭС"));
    // Three centre rows, three district totals and the enterprise total; rows of kind 0 and 1 are
    // left out. The bounds hold one entry more than there are districts, and equal neighbours mean
    // an empty district, which still gets its total.
    QCOMPARE(lines.size(), 7);
    QVERIFY(lines[0].startsWith("<tr BGCOLOR = '#FFFFFF'>" + kTd + "Всего по А</td>"));
    QVERIFY(!lines[0].contains("red")); // no red on the enterprise page
    QVERIFY(lines[1].contains(kTd + "Всего по Б</td>"));
    QVERIFY(lines[2].startsWith("<tr BGCOLOR = '#CCEEDD'>" + kBold + "Всего по Р1</td>"));
    QVERIFY(lines[2].contains(kBold + "400.000</td>"));
    QVERIFY(lines[3].startsWith("<tr BGCOLOR = '#CCEEDD'>" + kBold + "Всего по Р2</td>"));
    QVERIFY(lines[3].contains(kBold + "0</td>"));
    QVERIFY(lines[4].contains("Всего по В"));
    QVERIFY(lines[5].contains("Всего по Р3"));
    QVERIFY(lines[6].startsWith("<tr BGCOLOR = '#DDEEDD'>" + kBold + "Всего по ПЭС</td>"));
    QVERIFY(lines[6].contains(kBold + "600.000</td>"));
    QVERIFY(lines[6].contains(kBold + "2.67</td>")); // 16 / 600
}

void TestLossReports::district04Page()
{
    TableRows table{row04("0", "л1", {{18, "10.00"}}), row04("0", "л2", {{18, "9.99"}}),
                    row04("1", "ф1", {{18, "10.00"}}), row04("2", "Всего по ЦП", {{18, "10.00"}})};
    // The total is computed before it is appended, so it covers the four rows above and not
    // itself. It takes 10.00 in cell 18 from the centre row.
    table.append(total04Row(table, 0, table.size(), "3", "Район"));
    const QStringList lines = dataLines(res04PageLines(table));
    QCOMPARE(lines.size(), 5);
    // The red mark starts at 10.00 inclusive; 9.99 stays plain.
    const QString red = "<span><font color='red'>10.00</font></span></td>";
    QVERIFY(lines[0].startsWith("<tr BGCOLOR = '#FFFFFF'>" + kTd + "л1</td>"));
    QVERIFY(lines[0].endsWith(kTd + red + "</tr>\n"));
    QVERIFY(lines[1].endsWith(kTd + "9.99</td></tr>\n"));
    QVERIFY(lines[2].startsWith("<tr BGCOLOR = '#FFFFFF'>" + kBold));
    QVERIFY(lines[3].startsWith("<tr BGCOLOR = '#CCEEDD'>" + kBold));
    QVERIFY(lines[4].startsWith("<tr BGCOLOR = '#99CC99'>" + kBold + "Всего по Район</td>"));
    // The row ends with cell 18, so the unrounded values that total04Row stores behind it don't
    // reach the page.
    QVERIFY(lines[4].endsWith(kBold + red + "</tr>\n"));
}

void TestLossReports::titles()
{
    // The two titles differ in the decimal sign, "0,4" against "0.4", and are compared literally.
    QCOMPARE(lossPageTitle("Р1"), QString("Потери в сети 0,4-20 кВ Р1"));
    QCOMPARE(loss04PageTitle("Р1"), QString("Потери в сети 0.4 кВ Р1"));
}

QTEST_GUILESS_MAIN(TestLossReports)
#include "tst_lossreports.moc"
