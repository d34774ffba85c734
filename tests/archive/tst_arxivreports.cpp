// Energy and power loss reports of the archive window.
#include "ArxivFixture.h"
#include "HtmlReport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QFile>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace fx;

namespace {

struct HtmlRow {
    QString color;
    QStringList cells;  // cell contents without the cell start
    QList<bool> bold;
};

QString page(const TestEnv &env, const char *title)
{
    return QString::fromUtf8(env.readFile("html/" + reportPageName(title) + ".html"));
}

// The data rows of a report page, in page order.
QVector<HtmlRow> rowsOf(const QString &html)
{
    QVector<HtmlRow> rows;
    const QString start = "<tr BGCOLOR = '";
    int pos = html.indexOf(start);
    while (pos >= 0) {
        const int next = html.indexOf(start, pos + 1);
        const int endRow = html.indexOf("</tr>\n", pos);
        const QString seg = html.mid(pos, endRow - pos);
        HtmlRow r;
        r.color = seg.mid(start.size(), 7);
        const QStringList parts = seg.mid(seg.indexOf("'>\n") + 3).split("</td>\n", Qt::SkipEmptyParts);
        for (QString p : parts) {
            p.replace(" style='white-space:nowrap'", QString());  // number cells
            const QString plain = "<td align='center'>";
            const QString span = "<span style=' font-weight:600; '>";
            if (!p.startsWith(plain))
                continue;
            p = p.mid(plain.size());
            const bool b = p.startsWith(span);
            if (b)
                p = p.mid(span.size());
            r.cells << p;
            r.bold << b;
        }
        rows << r;
        pos = next;
    }
    return rows;
}

// The row of that name; no cells when there is none.
HtmlRow rowNamed(const QVector<HtmlRow> &rows, const QString &name)
{
    for (const HtmlRow &r : rows)
        if (!r.cells.isEmpty() && r.cells[0] == name)
            return r;
    return HtmlRow();
}

} // namespace

class TestArxivReports : public QObject
{
    Q_OBJECT
private slots:
    void oneMonthKeepsStoredTexts();
    void twoMonthsSumById();
    void yearRowAddsLikeAMonth();
    void firstStoredBlockDecidesRows();
    void rowStyles();
    void periodLine_data();
    void periodLine();
    void typeCaptions_data();
    void typeCaptions();
    void percentages();
    void voltageLossColumnAtDistrictOnly();
    void powerReportPairsById();
    void powerPercentages();
    void modelTextsEscaped();
    void combineIsLinear();
    void combineRoundsEachStep();
    void storedNumbersReadAsText();
    void longMonthsDecodedSideBySide();
};

void TestArxivReports::oneMonthKeepsStoredTexts()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    const TableRows rows{row("1,2,3,1", "Ф-1", {{"lenerp", "100.0"}, {"dwpsuml", "1.2345"},
                                               {"sump", "7.5"}, {"d_u", "3.1"}}),
                         row("SUM", "Всего по РЭС", {{"lenerp", "100.0"}})};
    writeArchive(env, {block("2024", "1", "1", "2", "000", rows)});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1});
    w->ShowButton->click();
    QCOMPARE(w->m_Rows, rows);
    QCOMPARE(env.ui.count("viewer"), 1);
    QCOMPARE(env.ui.texts("viewer").first(), reportPageName(kEnergyReportTitle));
    const QString html = page(env, kEnergyReportTitle);
    QVERIFY(html.contains("Расчетный период: январь 2024 года"));
    const HtmlRow f = rowNamed(rowsOf(html), "Ф-1");
    QVERIFY(!f.cells.isEmpty());
    QCOMPARE(f.cells[1], QString("100.0<br>0.000"));
    QCOMPARE(f.cells[4], QString("1.2345<br>1.23 %"));
    QCOMPARE(f.cells[13], QString("3.1"));

    w->ShowPower->click();
    QCOMPARE(env.ui.texts("viewer").last(), reportPageName(kPowerReportTitle));
    const QString power = page(env, kPowerReportTitle);
    QVERIFY(power.contains("Расчетный период: январь 2024 года"));
    const HtmlRow p = rowNamed(rowsOf(power), "Ф-1");
    QVERIFY(!p.cells.isEmpty());
    QCOMPARE(p.cells[1], QString("7.5<br>100.00 %"));
    delete w;
}

void TestArxivReports::twoMonthsSumById()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeArchive(env, {block("2024", "1", "1", "2", "000",
                             {row("A", "Ф-A", {{"lenerp", "100.000"}, {"d_u", "1.5"},
                                               {"dpsall", "0.125"}}),
                              row("Y", "Ф-Y", {{"lenerp", "7.000"}})}),
                       block("2024", "2", "1", "2", "000",
                             {row("X", "Ф-X", {{"lenerp", "9.000"}}),
                              row("A", "Ф-A", {{"lenerp", "50.5"}, {"d_u", "2"},
                                               {"dpsall", "0.126"}})})});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1, 2});
    w->ShowButton->click();
    const int lenerp = attrArx.indexOf("lenerp");
    QCOMPARE(w->m_Rows.size(), 2);
    QCOMPARE(w->m_Rows[0][0], QString("A"));
    QCOMPARE(w->m_Rows[0][lenerp], QString("150.50"));
    QCOMPARE(w->m_Rows[0][attrArx.indexOf("d_u")], QString("3.50"));
    QCOMPARE(w->m_Rows[0][attrArx.indexOf("dpsall")], QString("0.25"));
    // every summed column has two decimals, zeros included
    QCOMPARE(w->m_Rows[0][attrArx.indexOf("ener_stor")], QString("0.00"));
    // the row only the earlier month has keeps its stored texts
    QCOMPARE(w->m_Rows[1][lenerp], QString("7.000"));
    const QString html = page(env, kEnergyReportTitle);
    QVERIFY(html.contains("Расчетный период: январь – февраль 2024 года"));
    const QVector<HtmlRow> rows = rowsOf(html);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rowNamed(rows, "Ф-X").cells.isEmpty());
    QCOMPARE(rowNamed(rows, "Ф-A").cells[13], QString("3.50"));
    // the archive itself is not changed
    QCOMPARE(w->m_Records[0].rows[0][lenerp], QString("100.000"));
    delete w;
}

void TestArxivReports::yearRowAddsLikeAMonth()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeArchive(env, {block("2024", "13", "1", "0", "000", {row("SUM", "Всего", {{"lenerp", "1200"}})}),
                       block("2024", "1", "1", "0", "000", {row("SUM", "Всего", {{"lenerp", "100"}})})});
    CDlgArxiv *w = open("1", "0", "2024");
    tick(w, {1, 13});
    w->ShowButton->click();
    QCOMPARE(w->m_Rows[0][attrArx.indexOf("lenerp")], QString("1300.00"));
    QVERIFY(page(env, kEnergyReportTitle).contains("январь 2024 года, 2024 год"));
    delete w;
}

void TestArxivReports::firstStoredBlockDecidesRows()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    // February is stored before January
    writeArchive(env, {block("2024", "2", "1", "0", "000",
                             {row("B", "Б", {{"lenerp", "2"}}), row("A", "А", {{"lenerp", "1"}})}),
                       block("2024", "1", "1", "0", "000",
                             {row("A", "А", {{"lenerp", "10"}}), row("C", "В", {{"lenerp", "5"}})})});
    CDlgArxiv *w = open("1", "0", "2024");
    tick(w, {1, 2});
    w->ShowButton->click();
    QCOMPARE(w->m_Rows.size(), 2);
    QCOMPARE(w->m_Rows[0][1], QString("Б"));
    QCOMPARE(w->m_Rows[0][3], QString("2"));
    QCOMPARE(w->m_Rows[1][1], QString("А"));
    QCOMPARE(w->m_Rows[1][3], QString("11.00"));
    delete w;
}

void TestArxivReports::rowStyles()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeArchive(env, {block("2024", "1", "1", "2", "000",
                             {row("1,2,3,4", "Ф-4"), row("B 1,2,3", "Всего по ЦП"),
                              row("10kV", "Всего по 10 кВ"), row("SUM", "Всего по РЭС"),
                              row("sum", "строчные")})});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1});
    for (QPushButton *button : {w->ShowButton, w->ShowPower}) {
        button->click();
        const QString html = page(env, button == w->ShowButton ? kEnergyReportTitle : kPowerReportTitle);
        const QVector<HtmlRow> rows = rowsOf(html);
        QCOMPARE(rows.size(), 5);
        const QStringList colors{"#FFFFFF", "#DDFFEE", "#EEDDAA", "#BBFFBB", "#FFFFFF"};
        const QList<bool> bold{false, true, false, true, false};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(rows[i].color, colors[i]);
            QVERIFY(!rows[i].bold.isEmpty());
            for (bool b : rows[i].bold)
                QCOMPARE(b, bold[i]);
        }
        QCOMPARE(rows[0].cells.size(), button == w->ShowButton ? 14 : 10);
    }
    delete w;
}

void TestArxivReports::periodLine_data()
{
    QTest::addColumn<QList<int>>("periods");
    QTest::addColumn<QString>("line");
    QTest::newRow("one month") << QList<int>{3} << "март 2025 года";
    QTest::newRow("two months") << QList<int>{1, 2} << "январь – февраль 2025 года";
    QTest::newRow("apart") << QList<int>{1, 3} << "январь, март 2025 года";
    QTest::newRow("runs") << QList<int>{1, 2, 3, 5, 7, 8, 12}
                          << "январь – март, май, июль – август, декабрь 2025 года";
    QTest::newRow("in any order, twice") << QList<int>{2, 1, 2} << "январь – февраль 2025 года";
    QTest::newRow("the year") << QList<int>{13} << "2025 год";
    QTest::newRow("months and the year") << QList<int>{11, 12, 13}
                                         << "ноябрь – декабрь 2025 года, 2025 год";
}

void TestArxivReports::periodLine()
{
    QFETCH(QList<int>, periods);
    QFETCH(QString, line);
    const QStringList captions{"январь", "февраль", "март",     "апрель",  "май",
                               "июнь",   "июль",    "август",   "сентябрь", "октябрь",
                               "ноябрь", "декабрь", "год"};
    QCOMPARE(periodCaption(periods, captions, "2025"), line);
}

void TestArxivReports::typeCaptions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("balance");
    QTest::addColumn<int>("transit");
    QTest::addColumn<int>("factor");
    QTest::newRow("000") << "000" << 0 << 0 << 0;
    QTest::newRow("100") << "100" << 2 << 0 << 0;
    QTest::newRow("011") << "011" << 0 << 2 << 2;
    QTest::newRow("111") << "111" << 2 << 2 << 2;
    QTest::newRow("101") << "101" << 2 << 0 << 2;
}

void TestArxivReports::typeCaptions()
{
    QFETCH(QString, type);
    QFETCH(int, balance);
    QFETCH(int, transit);
    QFETCH(int, factor);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    const TableRows rows{row("SUM", "Всего")};
    writeArchive(env, {block("2024", "3", "1", "0", type, rows),
                       block("2024", "4", "1", "0", type, rows)});
    CDlgArxiv *w = open("1", "0", "2024");
    tick(w, {3, 4});
    w->ShowButton->click();
    const QString html = page(env, kEnergyReportTitle);
    const int at = html.indexOf("<caption><h3 align = 'left'>", html.indexOf("</table>"));
    QVERIFY(at > 0);
    const QString caption = html.mid(at);
    QCOMPARE(caption.count("Расчет без учета балансовой принадлежности"), balance);
    QCOMPARE(caption.count("Расчет без учета транзитных перетоков"), transit);
    QCOMPARE(caption.count("Коэффициент коррекции нагрузки не равен 1"), factor);
    w->ShowPower->click();
    QVERIFY(!page(env, kPowerReportTitle).contains("Расчет без учета"));
    delete w;
}

void TestArxivReports::percentages()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeArchive(env, {block("2024", "1", "1", "2", "000",
                             {row("F", "с отпуском", {{"lenerp", "200"}, {"lener04", "50"},
                                                       {"dwpsuml", "3"}, {"dwp04", "2"},
                                                       {"dwpall", "abc"}}),
                              row("G", "без отпуска", {{"lenerp", "0"}, {"lener04", "40"},
                                                        {"dwpsuml", "3"}, {"dwp04", "1"}}),
                              row("H", "отрицательный", {{"lenerp", "-5"}, {"dwpsuml", "3"}})})});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1});
    w->ShowButton->click();
    const QVector<HtmlRow> rows = rowsOf(page(env, kEnergyReportTitle));
    const HtmlRow f = rowNamed(rows, "с отпуском");
    QCOMPARE(f.cells[4], QString("3<br>1.50 %"));
    QCOMPARE(f.cells[11], QString("2<br>4.00 %"));    // of the 0.4 kV supply
    QCOMPARE(f.cells[12], QString("abc<br>0.00 %"));  // not a number: 0
    const HtmlRow g = rowNamed(rows, "без отпуска");
    for (int c = 4; c <= 12; ++c) {
        if (c == 11)
            QCOMPARE(g.cells[c], QString("1<br>2.50 %"));
        else
            QVERIFY2(g.cells[c].endsWith("<br> "), qPrintable(g.cells[c]));
    }
    QCOMPARE(rowNamed(rows, "отрицательный").cells[4], QString("3<br> "));
    delete w;
}

void TestArxivReports::voltageLossColumnAtDistrictOnly()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    const TableRows rows{row("SUM", "Всего", {{"d_u", "4.2"}})};
    writeArchive(env, {block("2024", "1", "1", "0", "000", rows),
                       block("2024", "1", "1", "2", "000", rows)});
    for (const QString nres : {"0", "2"}) {
        CDlgArxiv *w = open("1", nres, "2024");
        tick(w, {1});
        w->ShowButton->click();
        const QString html = page(env, kEnergyReportTitle);
        const HtmlRow r = rowNamed(rowsOf(html), "Всего");
        QCOMPARE(r.cells.size(), nres == "0" ? 13 : 14);
        QCOMPARE(html.contains("Потери<br>напряжения"), nres != "0");
        delete w;
    }
}

void TestArxivReports::powerReportPairsById()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeArchive(env, {block("2024", "1", "1", "2", "000",
                             {row("A", "Ф-A", {{"sump", "10"}}), row("B", "Ф-B", {{"sump", "20"}}),
                              row("SUM", "Всего", {{"sump", "30"}})}),
                       block("2024", "2", "1", "2", "000",
                             {row("B", "Ф-B", {{"sump", "2.5"}}), row("C", "Ф-C", {{"sump", "99"}}),
                              row("A", "Ф-A", {{"sump", "1"}}), row("SUM", "Всего", {{"sump", "3.5"}})})});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1, 2});
    w->ShowPower->click();
    const QVector<HtmlRow> rows = rowsOf(page(env, kPowerReportTitle));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].cells[0], QString("Ф-A"));
    QCOMPARE(rows[0].cells[1], QString("11.00<br>100.00 %"));
    QCOMPARE(rows[1].cells[1], QString("22.50<br>100.00 %"));
    QCOMPARE(rows[2].cells[1], QString("33.50<br>100.00 %"));
    QVERIFY(rowNamed(rows, "Ф-C").cells.isEmpty());
    delete w;
}

void TestArxivReports::powerPercentages()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeArchive(env, {block("2024", "1", "1", "2", "000",
                             {row("A", "ноль", {{"sump", "0"}, {"sump04", "20"}, {"dpsuml", "4"},
                                                {"dp04", "1"}}),
                              row("B", "есть", {{"sump", "40"}, {"sump04", "10"}, {"dpsuml", "4"},
                                                {"dp04", "1"}})})});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1});
    w->ShowPower->click();
    const QVector<HtmlRow> rows = rowsOf(page(env, kPowerReportTitle));
    const HtmlRow a = rowNamed(rows, "ноль");
    for (int c = 1; c <= 9; ++c) {
        if (c == 8)
            QCOMPARE(a.cells[c], QString("1<br>5.00 %"));
        else
            QVERIFY2(a.cells[c].endsWith("<br>"), qPrintable(a.cells[c]));
    }
    const HtmlRow b = rowNamed(rows, "есть");
    QCOMPARE(b.cells[2], QString("10<br>25.00 %"));  // 0.4 kV supply of the whole
    QCOMPARE(b.cells[3], QString("4<br>10.00 %"));
    QCOMPARE(b.cells[8], QString("1<br>10.00 %"));
    delete w;
}

void TestArxivReports::modelTextsEscaped()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeArchive(env, {block("2024", "1", "1", "0", "000",
                             {row("SUM", "<b>ПЭС & Ко</b>", {{"lenerp", "<i>"}})})});
    CDlgArxiv *w = open("1", "0", "2024");
    tick(w, {1});
    w->ShowButton->click();
    const QString html = page(env, kEnergyReportTitle);
    QVERIFY(html.contains("&lt;b&gt;ПЭС &amp; Ко&lt;/b&gt;"));
    QVERIFY(html.contains("&lt;i&gt;<br>"));
    QVERIFY(!html.contains("<b>ПЭС"));
    delete w;
}

// Thousands of rows a period: the rows are found by id through a hash.
void TestArxivReports::combineIsLinear()
{
    const int n = 20000;
    TableRows a, b;
    for (int i = 0; i < n; ++i) {
        a.append(row(QString::number(i), "r", {{"lenerp", "1"}}));
        b.append(row(QString::number(n - 1 - i), "r", {{"lenerp", QString::number(i)}}));
    }
    const TableRows sum = combineById({&a, &b});
    QCOMPARE(sum.size(), n);
    QCOMPARE(sum[0][3], QString::number(1 + (n - 1), 'f', 2));
    QCOMPARE(sum[n - 1][3], QString("1.00"));
}

// The sums of several periods are the texts with two decimals that adding
// one period after the other, each sum written as its text and read again,
// gives: checked against that reading of the rule, on values that round
// half up (…0.125), none ("—"), beyond the bound, texts that are no numbers,
// ids on several rows and ids only some periods have.
void TestArxivReports::combineRoundsEachStep()
{
    auto reference = [](const QVector<const TableRows *> &blocks) {
        TableRows sum = *blocks.first();
        for (QStringList &r : sum)
            while (r.size() < arx::Count)
                r.append(QString());
        for (int b = 1; b < blocks.size(); ++b)
            for (const QStringList &row : *blocks[b])
                for (QStringList &target : sum)
                    if (target[arx::Id] == row.value(arx::Id))
                        for (int c = arx::EnerStor; c < arx::Count; ++c)
                            target[c] = resultText(
                                arxNumber(target[c]) + (c < row.size() ? arxNumber(row[c]) : 0.0),
                                2);
        return sum;
    };
    QRandomGenerator rnd(7);
    const QStringList special{"0.125", "-0.375", "2.625", "0.875", "—", "1e15", "999999999999999.9",
                              "abc", "", " 3.5 ", "-0.001", "0.005"};
    auto value = [&]() -> QString {
        switch (rnd.bounded(4)) {
        case 0:
            return special[rnd.bounded(special.size())];
        case 1:
            return QString::number(rnd.bounded(100000) / 8.0, 'f', 3);
        case 2:
            return QString::number((rnd.generateDouble() - 0.5) * 2e6, 'f', 3);
        default:
            return QString::number(rnd.generateDouble() * 100, 'g', 9);
        }
    };
    // the last trial has later periods long enough to be added up by several threads
    for (int trial = 0; trial < 31; ++trial) {
        QVector<TableRows> periods(2 + rnd.bounded(4));
        for (TableRows &p : periods)
            for (int i = 0, n = trial < 30 || &p == &periods[0] ? 40 : 6000; i < n; ++i) {
                QStringList r = row(QString::number(rnd.bounded(30)), "r");
                for (int c = arx::EnerStor; c < arx::Count; ++c)
                    r[c] = value();
                if (rnd.bounded(10) == 0)
                    r = r.mid(0, 2 + rnd.bounded(20));  // a short row
                p.append(r);
            }
        QVector<const TableRows *> blocks;
        for (const TableRows &p : periods)
            blocks.append(&p);
        QCOMPARE(combineById(blocks), reference(blocks));
    }
}

// A stored value reads as the trimmed text's number (0 when it is none, NaN
// for "—"), whatever way the text is written.
void TestArxivReports::storedNumbersReadAsText()
{
    auto reference = [](const QString &text) {
        if (text == kNoResult)
            return qQNaN();
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    };
    QStringList texts{"0", "-0", "-0.00", "007", "12.50", "1.", ".5", "-.5", "-", ".", "", "1e5",
                      "1E-3", "+2", " 3.5 ", "2 ", "1.2.3", "0x10", "inf", "nan", "—", "١٢",
                      "123456789012345678901234567890", "0.1000000000000000055511151231257827",
                      "1" + QString(400, '0'), "-1" + QString(400, '0') + ".5",
                      "0." + QString(400, '0') + "1", "9007199254740993", "2.5e-324"};
    QRandomGenerator rnd(11);
    for (int i = 0; i < 2000; ++i) {
        const double v = (rnd.generateDouble() - 0.5) * std::pow(10.0, rnd.bounded(18));
        texts << QString::number(v, 'f', rnd.bounded(8)) << QString::number(v, 'g', 17);
    }
    for (const QString &t : qAsConst(texts)) {
        const double want = reference(t), got = arxNumber(t);
        if (std::isnan(want))
            QVERIFY2(std::isnan(got), qPrintable(t));
        else
            QVERIFY2(std::memcmp(&want, &got, sizeof want) == 0,
                     qPrintable(t + ": " + QString::number(got, 'g', 17) + " instead of "
                                + QString::number(want, 'g', 17)));
    }
}

// Months of more rows than a block's decode reports after are decoded by
// several threads, only one of which tells the waiting window how far:
// the sums are those of the months.
void TestArxivReports::longMonthsDecodedSideBySide()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    QVector<ResPoter> months;
    for (int m = 1; m <= 3; ++m) {
        QVector<QStringList> rows;
        for (int i = 0; i < 4200; ++i)
            rows << row(QString::number(i), "Ф", {{"lenerp", QString::number(m) + ".000"}});
        months << block("2024", QString::number(m), "1", "2", "000", rows);
    }
    writeArchive(env, months);
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1, 2, 3});
    w->ShowButton->click();
    QCOMPARE(w->m_Rows.size(), 4200);
    for (const QStringList &r : qAsConst(w->m_Rows))
        QCOMPARE(r[attrArx.indexOf("lenerp")], QString("6.00"));
    delete w;
}

QTEST_MAIN(TestArxivReports)
#include "tst_arxivreports.moc"
