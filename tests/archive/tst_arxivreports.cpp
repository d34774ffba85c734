// Energy and power loss reports of the archive window.
#include "ArxivFixture.h"
#include "FeederOutcome.h"
#include "HtmlReport.h"
#include "Xlsx.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QFile>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace fx;

namespace {

// One row of a report table. cells and bold run in parallel: rowsOf adds an entry to both for each
// cell it keeps. A cell holds raw HTML, so a value and its percentage read as "7.5<br>100.00 %".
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
    // The colour attribute tells data rows from the others, so the search goes by this exact text.
    // The colour itself starts right behind the quote and is cut out below as seven characters,
    // such as "#FFFFFF".
    const QString start = "<tr BGCOLOR = '";
    int pos = html.indexOf(start);
    while (pos >= 0) {
        const int next = html.indexOf(start, pos + 1);
        const int endRow = html.indexOf("</tr>\n", pos);
        // The segment stops at the row's own end tag and not at the next data row, so that
        // whatever lies between two data rows does not get into the last cell.
        const QString seg = html.mid(pos, endRow - pos);
        HtmlRow r;
        r.color = seg.mid(start.size(), 7);
        // Skips the rest of the row's opening tag (the quote, the bracket and the line break are
        // three characters) and cuts at the cell ends. The last piece has no cell start and is
        // dropped in the loop.
        const QStringList parts = seg.mid(seg.indexOf("'>\n") + 3).split("</td>\n", Qt::SkipEmptyParts);
        for (QString p : parts) {
            // Number cells carry one more attribute than text cells. Without it both begin alike,
            // and one comparison with the plain start does for both.
            p.replace(" style='white-space:nowrap'", QString());  // number cells
            const QString plain = "<td align='center'>";
            const QString span = "<span style=' font-weight:600; '>";
            if (!p.startsWith(plain))
                continue;
            p = p.mid(plain.size());
            const bool b = p.startsWith(span);
            if (b)
                p = p.mid(span.size());
            // Only the start of the cell has been cut off, so a name can be compared whole and a
            // figure by its beginning up to "<br>".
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

// The window tests write an archive into a fresh TestEnv, tick periods, click a report button and
// read the outcome from m_Rows, the written page and the recorded messages. periodLine, the two
// combine tests and the two stored-text tests call the functions underneath directly, without a
// window.
class TestArxivReports : public QObject
{
    Q_OBJECT
private slots:
    void oneMonthKeepsStoredTexts();
    void twoMonthsSumById();
    void yearWithItsMonthsRefused();
    void monthsCountOnce_data();
    void monthsCountOnce();
    void periodStoredTwice();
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
    void combineCountsEachValueWhole();
    void storedBlocksAddUpAsRead();
    void storedNumbersReadAsText();
    void longMonthsDecodedSideBySide();
};

// A single ticked period is shown with its texts as stored: "100.0" keeps one decimal and "1.2345"
// four, while sums of several periods get two. m_Rows must therefore equal the written rows
// exactly.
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
    // The percentage is worked out from the stored numbers: 1.2345 of 100.0 is 1.2345 %, shown as
    // 1.23 %. The value above it is not rounded.
    QCOMPARE(f.cells[4], QString("1.2345<br>1.23 %"));
    QCOMPARE(f.cells[13], QString("3.1"));

    w->ShowPower->click();
    QCOMPARE(env.ui.texts("viewer").last(), reportPageName(kPowerReportTitle));
    const QString power = page(env, kPowerReportTitle);
    QVERIFY(power.contains("Расчетный период: январь 2024 года"));
    const HtmlRow p = rowNamed(rowsOf(power), "Ф-1");
    QVERIFY(!p.cells.isEmpty());
    // The first figure of the power report is compared with itself, so any supply above zero shows
    // 100.00 %.
    QCOMPARE(p.cells[1], QString("7.5<br>100.00 %"));
    delete w;
}

// Rows are matched by id and not by place: A is first in January and second in February. Its sums
// are 100.000 + 50.5 = 150.50 and 0.125 + 0.126 = 0.251, shown as 0.25. January decides which rows
// there are, so Y stays with no partner and X, known to February alone, is left out.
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

// The year's record holds its months: the year with a month of it would
// count that month twice ("январь 2024 года, 2024 год": 1200 + 100).
void TestArxivReports::yearWithItsMonthsRefused()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeArchive(env, {block("2024", "13", "1", "0", "000", {row("SUM", "Всего", {{"lenerp", "1200"}})}),
                       block("2024", "1", "1", "0", "000", {row("SUM", "Всего", {{"lenerp", "100"}})})});
    CDlgArxiv *w = open("1", "0", "2024");
    // Period 13 is the record of the whole year, the others are months by number.
    tick(w, {1, 13});
    w->ShowButton->click();
    // The refusal comes before anything is built: no result rows, no viewer, no page, and one
    // notice that names the months in the way.
    QVERIFY(w->m_Rows.isEmpty());
    QCOMPARE(env.ui.count("viewer"), 0);
    QVERIFY(!QFile::exists(env.path("html/" + reportPageName(kEnergyReportTitle) + ".html")));
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "Отмечены и весь 2024 год, и его месяцы: январь 2024 года."));
    delete w;
}

namespace {

// A stored text of three decimals in thousandths.
qint64 thousandths(const QString &text)
{
    const QStringList parts = text.split('.');
    // The sign is taken from the text, because the whole part of "-0.500" reads as 0 and has lost
    // it. "-12.034" gives -12000 - 34 = -12034, and "-0.500" gives 0 - 500 = -500.
    const bool minus = text.startsWith('-');
    const qint64 whole = parts[0].toLongLong();
    // Padding on the right gives each digit its place: "5" becomes "500". A text with no fraction
    // counts as zero thousandths. More than three decimals would not be cut off, so the function
    // is for texts of three at most.
    const qint64 fraction = parts.value(1, "0").leftJustified(3, '0').toLongLong();
    return whole * 1000 + (minus ? -fraction : fraction);
}

// A sum of thousandths as its text with two decimals, halves away from zero.
QString hundredthsText(qint64 sum)
{
    // Adding 5 before the division rounds the magnitude, so halves go away from zero on both
    // sides: 12345 gives 1235, "12.35", and -5 gives 1, "-0.01". A sum of -4 comes to 0 cents and
    // is written without a minus.
    const qint64 cents = (std::llabs(sum) + 5) / 10;
    return QString("%1%2.%3")
        .arg(sum < 0 && cents != 0 ? "-" : "")
        .arg(cents / 100)
        .arg(cents % 100, 2, 10, QChar('0'));
}

} // namespace

// Each row gives either a period line or a refusal, with the other column empty. The test takes
// its path by the empty line, so a row must not fill both.
void TestArxivReports::monthsCountOnce_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("line");  // the period line; empty: refused
    QTest::addColumn<QString>("refusal");  // the refusal, naming the months
    QTest::newRow("three months") << QList<int>{1, 2, 4} << "январь – февраль, апрель 2025 года" << "";
    QTest::newRow("four months") << QList<int>{1, 2, 3, 4} << "январь – апрель 2025 года" << "";
    QTest::newRow("one month") << QList<int>{3} << "март 2025 года" << "";
    QTest::newRow("the year") << QList<int>{13} << "2025 год" << "";
    // One month and several months get differently worded refusals: "этот месяц ... был бы учтен"
    // here and "эти месяцы ... были бы учтены" in the next row. The months are named in the same
    // form as in the period line.
    QTest::newRow("a month and the year")
        << QList<int>{3, 13} << ""
        << "Отмечены и весь 2025 год, и его месяцы: март 2025 года. Расчет за год уже включает "
           "этот месяц: в сумме он был бы учтен дважды. Отметьте либо месяцы, либо год.";
    QTest::newRow("months and the year")
        << QList<int>{1, 2, 4, 13} << ""
        << "Отмечены и весь 2025 год, и его месяцы: январь – февраль, апрель 2025 года. Расчет "
           "за год уже включает эти месяцы: в сумме они были бы учтены дважды. Отметьте либо "
           "месяцы, либо год.";
}

// Four months of 2025 and the year's own record of a district, among
// periods of another year and of another district: the energy report, the
// power report and the workbook sum each ticked month once, checked
// against the months' stored values added up here in thousandths; a tick
// of the year with months is refused before anything is written.
void TestArxivReports::monthsCountOnce()
{
    QFETCH(QList<int>, ticked);
    QFETCH(QString, line);
    QFETCH(QString, refusal);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    // The names of the enterprise and the district, which also make up the file name of the
    // workbook looked for below.
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    // A fixed seed gives the same figures on each run, so a difference that was reported once can
    // be had again.
    QRandomGenerator rnd(51);
    const QStringList ids{"1,2,3,1", "B 1,2,3", "SUM"};
    auto period = [&](const QString &year, const QString &p, const QString &nres) {
        TableRows rows;
        for (const QString &id : ids) {
            QStringList r = row(id, "строка " + id);
            for (int c = arx::EnerStor; c < arx::Count; ++c) {
                // Values run from 0.000 to 1999.999. The voltage loss column is shifted down and
                // runs from -1000.000 to 999.999, so sums with a negative result are met too.
                const qint64 v = rnd.bounded(2000000) - (c == arx::DU ? 1000000 : 0);
                // Sign, whole part and thousandths are written separately, since -500 / 1000 is 0
                // in integers and the minus of "-0.500" would be lost.
                r[c] = QString("%1%2.%3")
                           .arg(v < 0 ? "-" : "")
                           .arg(std::llabs(v) / 1000)
                           .arg(std::llabs(v) % 1000, 3, 10, QChar('0'));
            }
            rows << r;
        }
        return block(year, p, "1", nres, "000", rows);
    };
    // The March of 2024 and the March of district 3 have the same row ids as the wanted blocks, so
    // taking in either of them would change the sums. The year's record is stored between the
    // months and not after them, so the place in the archive does not tell what a block is.
    QVector<ResPoter> blocks{period("2024", "3", "2"), period("2025", "1", "2"),
                             period("2025", "13", "2"), period("2025", "3", "3")};
    for (const QString p : {"2", "3", "4"})
        blocks << period("2025", p, "2");
    writeArchive(env, blocks);

    // The expected rows are added up from the blocks in memory, without the functions under test.
    // Thousandths in whole numbers keep the sum exact, and it is rounded only at its end.
    TableRows expected;
    for (int i = 0; i < ids.size(); ++i) {
        QStringList r = row(ids[i], "строка " + ids[i]);
        for (int c = arx::EnerStor; c < arx::Count; ++c) {
            qint64 sum = 0;
            QString only;
            for (const ResPoter &b : qAsConst(blocks))
                if (b.year == "2025" && b.nres == "2" && ticked.contains(b.period.toInt())) {
                    sum += thousandths(b.rows[i][c]);
                    only = b.rows[i][c];
                }
            // One ticked period is expected with its stored text of three decimals. Several are
            // expected as a rounded sum: 1.234 and 2.345 make 3579 thousandths, "3.58".
            r[c] = ticked.size() == 1 ? only : hundredthsText(sum);
        }
        expected << r;
    }

    CDlgArxiv *w = open("1", "2", "2025");
    const QString book = env.path("Архив потерь Энергосеть Южный РЭС.xlsx");
    for (int p : ticked)
        w->tableWidget->item(p - 1, 1)->setCheckState(Qt::Checked);
    // All three outputs start from the same ticks. Messages and result rows are emptied before
    // each click, so that what the button before left behind cannot pass for this one's result.
    for (QPushButton *button : {w->ShowButton, w->ShowPower, w->ShowExcel}) {
        env.ui.clear();
        w->m_Rows.clear();
        button->click();
        // A refusal has to leave no trace: neither workbook nor page may exist, and the only
        // notice is the expected one word for word. The checks of the figures below do not apply
        // then.
        if (line.isEmpty()) {
            QVERIFY(w->m_Rows.isEmpty());
            QCOMPARE(env.ui.count("viewer"), 0);
            QCOMPARE(env.ui.texts("notice"), QStringList{refusal});
            QVERIFY(!QFile::exists(book));
            QVERIFY(QDir(env.path("html")).entryList(QDir::Files).isEmpty());
            continue;
        }
        QCOMPARE(w->m_Rows.size(), expected.size());
        // Differences are gathered over the whole table before the test fails. The message gives
        // their number and the first four, which tells one wrong cell from a wrongly chosen
        // period.
        QStringList differ;
        for (int i = 0; i < expected.size(); ++i)
            for (int c = 0; c < arx::Count; ++c)
                if (w->m_Rows[i].value(c) != expected[i][c])
                    differ << QString("%1 %2: %3 instead of %4")
                                  .arg(ids[i], attrArx[c], w->m_Rows[i].value(c), expected[i][c]);
        QVERIFY2(differ.isEmpty(), qPrintable(QString("%1 of %2 values differ: %3")
                                                  .arg(differ.size())
                                                  .arg(expected.size() * arx::Count)
                                                  .arg(differ.mid(0, 4).join("; "))));
        if (button == w->ShowExcel) {
            xlsx::Workbook wb;
            QCOMPARE(xlsx::Workbook::load(book, &wb), xlsx::ReadStatus::Ok);
            QCOMPARE(wb.cellText(2, 4, 5), "Расчетный период: " + line);
            // the reporting form: a row a result row, columns 2 to 16 ener_stor .. dwpall
            for (int i = 0; i < ids.size(); ++i)
                for (int c = arx::EnerStor; c <= arx::Dwpall; ++c)
                    QCOMPARE(arxNumber(wb.cellText(2, 9 + i, c)), arxNumber(expected[i][c]));
        } else {
            const char *title = button == w->ShowButton ? kEnergyReportTitle : kPowerReportTitle;
            const QString html = page(env, title);
            QVERIFY(html.contains("Расчетный период: " + line));
            // "SUM" is the last of the three ids, hence expected[2] below. Only the beginning of
            // the cell is compared, up to "<br>", as the percentage behind it is tested elsewhere.
            const HtmlRow sum = rowNamed(rowsOf(html), "строка SUM");
            QVERIFY(!sum.cells.isEmpty());
            if (button == w->ShowButton)
                QVERIFY(sum.cells[1].startsWith(expected[2][arx::Lenerp] + "<br>"));
            else
                QVERIFY(sum.cells[1].startsWith(expected[2][arx::Sump] + "<br>"));
        }
    }
    delete w;
}

// A period stored twice for the object (an archive put together by hand):
// the same calculation counts once; two different ones are not added.
void TestArxivReports::periodStoredTwice()
{
    const TableRows march{row("SUM", "Всего", {{"lenerp", "5326.800"}})};
    const TableRows other{row("SUM", "Всего", {{"lenerp", "5000.000"}})};
    // The third block repeats March with the same figures in the first round and with 5000.000 in
    // the second. Everything else is equal, so only the figures decide between counting it once
    // and refusing.
    for (const bool same : {true, false}) {
        TestEnv env;
        QDir().mkpath(env.path("html"));
        writeArchive(env, {block("2025", "3", "1", "0", "100", march),
                           block("2025", "4", "1", "0", "000", march),
                           block("2025", "3", "1", "0", "100", same ? march : other)});
        CDlgArxiv *w = open("1", "0", "2025");
        tick(w, {3});
        w->ShowButton->click();
        if (same) {
            QCOMPARE(w->m_Rows, march);
            const QString html = page(env, kEnergyReportTitle);
            // March is of type "100" and is stored twice, yet its remark stands below the table
            // once: the repeated block is dropped for the remarks as well as for the sums.
            QCOMPARE(html.count("Расчет без учета балансовой принадлежности"), 1);
            // tick adds to the ticks already set, so March and April are both on now. Their sum is
            // 5326.800 * 2 = 10653.60; a March taken twice would make it 15980.40.
            tick(w, {4});
            w->ShowButton->click();
            QCOMPARE(w->m_Rows[0][arx::Lenerp], QString("10653.60"));
        } else {
            // With two different Marches there is no telling which one holds, so no result is made
            // and the notice names the month.
            QVERIFY(w->m_Rows.isEmpty());
            QCOMPARE(env.ui.count("viewer"), 0);
            QVERIFY(env.ui.has("notice", "март 2025 года"));
        }
        delete w;
    }
}

// The block stored first sets the rows and their order, whichever month it is. February gives B
// and A; C is in January alone and is left out. B has no partner and keeps its text "2", while A
// becomes 1 + 10 = "11.00".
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

// The look of a row follows from its id and not from its caption: a feeder is plain, "B ..." and
// "SUM" are bold, "10kV" has a colour of its own without bold. Capitals matter, so "sum" is drawn
// like a feeder.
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
        // The energy report of a district has 14 columns, the voltage loss among them, and the
        // power report has 10.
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
    // Neighbouring months are joined into a run, even when there are only two, and a month with no
    // neighbour stands alone: 1, 2, 3 | 5 | 7, 8 | 12 gives four parts. The year is written once,
    // after the last of them.
    QTest::newRow("runs") << QList<int>{1, 2, 3, 5, 7, 8, 12}
                          << "январь – март, май, июль – август, декабрь 2025 года";
    // The ticks need not come sorted or without repeats: 2, 1, 2 counts as January and February.
    QTest::newRow("in any order, twice") << QList<int>{2, 1, 2} << "январь – февраль 2025 года";
    QTest::newRow("the year") << QList<int>{13} << "2025 год";
    // December is 12 and the year 13, so by number they would continue one run. The year is kept
    // out of it and gets a part of its own.
    QTest::newRow("months and the year") << QList<int>{11, 12, 13}
                                         << "ноябрь – декабрь 2025 года, 2025 год";
}

void TestArxivReports::periodLine()
{
    QFETCH(QList<int>, periods);
    QFETCH(QString, line);
    // A caption is found at the period's number minus one, so the list must have thirteen entries
    // with "год" as the last.
    const QStringList captions{"январь", "февраль", "март",     "апрель",  "май",
                               "июнь",   "июль",    "август",   "сентябрь", "октябрь",
                               "ноябрь", "декабрь", "год"};
    QCOMPARE(periodCaption(periods, captions, "2025"), line);
}

// Each place of the type is a switch of its own: the first is the balance remark, the second the
// transit remark, the third the load factor remark. The count is 2 and not 1 because two months of
// that type are ticked and each brings its own remark.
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
    // The search starts behind the end of the table, so only the remarks below it are counted and
    // the headings above it cannot add to the numbers.
    const int at = html.indexOf("<caption><h3 align = 'left'>", html.indexOf("</table>"));
    QVERIFY(at > 0);
    const QString caption = html.mid(at);
    QCOMPARE(caption.count("Расчет без учета балансовой принадлежности"), balance);
    QCOMPARE(caption.count("Расчет без учета транзитных перетоков"), transit);
    QCOMPARE(caption.count("Коэффициент коррекции нагрузки не равен 1"), factor);
    w->ShowPower->click();
    // The same two months give no "Расчет без учета" remark in the power report, whatever their
    // type.
    QVERIFY(!page(env, kPowerReportTitle).contains("Расчет без учета"));
    delete w;
}

// Most losses are shown as a share of the whole supply: 3 of 200 is 1.50 %. Column 11 is measured
// against the 0.4 kV supply instead: 2 of 50 is 4.00 %. A text that is no number is printed as
// stored and counts as 0 in the share.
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
    // With a supply of 0 there is nothing to divide by, so the place of the percentage holds a
    // single blank. Column 11 has its own supply of 40 and still shows 1 of 40 = 2.50 %.
    for (int c = 4; c <= 12; ++c) {
        if (c == 11)
            QCOMPARE(g.cells[c], QString("1<br>2.50 %"));
        else
            QVERIFY2(g.cells[c].endsWith("<br> "), qPrintable(g.cells[c]));
    }
    // A supply below zero is treated like none: the loss is shown and the percentage is left
    // blank.
    QCOMPARE(rowNamed(rows, "отрицательный").cells[4], QString("3<br> "));
    delete w;
}

// Both levels store a voltage loss of 4.2, so it is the level and not the data that decides: the
// enterprise's table ends one column earlier, without the heading, and the district's has it as
// the fourteenth.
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

// The power report sums by id as the energy report does: B is 20 + 2.5 = 22.50 although it stands
// second in January and first in February. SUM is matched by its id like any other row, 30 + 3.5 =
// 33.50, and C with its 99 is not shown.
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

// A total supply of 0 leaves out the percentages that are measured against it; the cell then ends
// right at "<br>". Column 8 goes by the 0.4 kV supply: 1 of 20 is 5.00 % in the first row, and 1
// of 10 is 10.00 % in the second.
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

// Both a name and a value are tested, since either may be any text from the archive. Written as
// they are, the brackets would become tags of the page and the text would vanish from the cell.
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
    // The second list runs backwards, so each partner lies at the mirrored place. Looking through
    // the list for every row would take up to 20000 * 20000 = 400 million comparisons.
    const int n = 20000;
    TableRows a, b;
    for (int i = 0; i < n; ++i) {
        a.append(row(QString::number(i), "r", {{"lenerp", "1"}}));
        b.append(row(QString::number(n - 1 - i), "r", {{"lenerp", QString::number(i)}}));
    }
    const TableRows sum = combineById({&a, &b});
    QCOMPARE(sum.size(), n);
    // Id 0 is the last row of b and has the value n - 1 there, so 1 + 19999 gives "20000.00". Id n
    // - 1 is its first row with the value 0, which gives "1.00".
    QCOMPARE(sum[0][3], QString::number(1 + (n - 1), 'f', 2));
    QCOMPARE(sum[n - 1][3], QString("1.00"));
}

// The sums of several periods count each stored value whole: the exact sum
// of the values, rounded to two decimals once (halves away from zero).
// Checked against that sum worked out here in whole 1e-12 units, on values
// whose sums fall on halves (…0.125, …0.005), none ("—"), beyond the
// bound, texts that are no numbers, ids on several rows and ids only some
// periods have.
void TestArxivReports::combineCountsEachValueWhole()
{
    // a text in 1e-12 units; false when it is none
    auto units = [](const QString &text, __int128 *out) {
        // "—" means no result, which is different from a text that is no number. The first makes
        // the whole sum "—", while the second counts as 0 and leaves the sum standing.
        if (text == kNoResult)
            return false;
        bool ok = false;
        double v = text.trimmed().toDouble(&ok);
        if (!ok)
            v = 0;
        if (!std::isfinite(v) || std::fabs(v) > 1e15)
            return false;
        // a plain decimal as written, any other number through its fixed text
        static const QRegularExpression plain("^-?[0-9]+(\\.[0-9]{1,12})?$");
        // Going through the double would bring in its own error, so a plain decimal is taken from
        // its text digit by digit. " 3.5 " and "1e15" do not fit the pattern and are first written
        // out with twelve decimals.
        const QString t = plain.match(text).hasMatch() ? text : QString::number(v, 'f', 12);
        const bool minus = t.startsWith('-');
        const QStringList parts = t.mid(minus ? 1 : 0).split('.');
        // In units of 1e-12 a 64-bit integer would overflow from about 9.2 million on, hence the
        // 128-bit type.
        __int128 u = __int128(parts[0].toLongLong()) * 1000000000000LL
                     + parts.value(1).leftJustified(12, '0').toLongLong();
        *out = minus ? -u : u;
        // The bound is tested again on the exact figure. "1000000000000000.001" becomes exactly
        // 1e15 as a double and passes the first test, but here it is above the bound and counts as
        // none.
        return u <= __int128(1000000000000000LL) * 1000000000000LL;
    };
    auto text = [](bool none, __int128 sum) -> QString {
        const __int128 magnitude = sum < 0 ? -sum : sum;
        // One missing value makes the column's sum missing, and so does a sum beyond the bound.
        // Two values of 999999999999999.9 are each allowed, but together they give "—".
        if (none || magnitude > __int128(1000000000000000LL) * 1000000000000LL)
            return kNoResult;
        // A hundredth is 1e10 units, so half of it is added before the division. 0.125 is 125e9
        // units and gives 13, "0.13"; -0.005 gives 1, "-0.01".
        const __int128 cents = (magnitude + 5000000000LL) / 10000000000LL;
        return QString("%1%2.%3")
            .arg(sum < 0 && cents != 0 ? "-" : "")
            .arg(qint64(cents / 100))
            .arg(int(cents % 100), 2, 10, QChar('0'));
    };
    // A slow but plain version of the sum to compare with: for every row of the first block it
    // goes through all rows of all later blocks. Rows, order and the texts before the figures come
    // from the first block.
    auto reference = [&](const QVector<const TableRows *> &blocks) {
        TableRows sum = *blocks.first();
        // Short rows are filled up with empty texts, so that each target has all columns before
        // its figures are added and written back.
        for (QStringList &r : sum)
            while (r.size() < arx::Count)
                r.append(QString());
        for (QStringList &target : sum) {
            // Remembers whether a later period has the id at all. A row without a partner must
            // keep its stored texts and not be rewritten with two decimals.
            bool added = false;
            QVector<__int128> total(arx::Count, 0);
            QVector<bool> none(arx::Count, false);
            auto add = [&](const QStringList &row) {
                for (int c = arx::EnerStor; c < arx::Count && c < row.size(); ++c) {
                    __int128 u = 0;
                    if (units(row[c], &u))
                        total[c] += u;
                    else
                        none[c] = true;
                }
            };
            add(target);
            // An id on several rows of a later period is added each time it occurs. If it is on
            // several rows of the first block, each of them gets the full sum of the later ones,
            // but they are not added to each other.
            for (int b = 1; b < blocks.size(); ++b)
                for (const QStringList &row : *blocks[b])
                    if (row.value(arx::Id) == target[arx::Id] && !row.isEmpty()) {
                        add(row);
                        added = true;
                    }
            if (added)
                for (int c = arx::EnerStor; c < arx::Count; ++c)
                    target[c] = text(none[c], total[c]);
        }
        return sum;
    };
    QRandomGenerator rnd(7);
    const QStringList special{"0.125", "-0.375", "2.625", "0.875", "—", "1e15", "999999999999999.9",
                              "abc", "", " 3.5 ", "-0.001", "0.005", "0.015", "-0.005", "1e16",
                              "1000000000000000.001"};
    // A quarter of the values each come from the special list, from eighths, from a wide range on
    // both sides of zero, and from small numbers of nine significant digits. Eighths have exactly
    // three decimals and often end on a half, such as 0.125 or 0.375.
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
        // The first period keeps 40 rows even in the last trial, because the reference goes
        // through all later rows once for each row of the first.
        for (TableRows &p : periods)
            for (int i = 0, n = trial < 30 || &p == &periods[0] ? 40 : 6000; i < n; ++i) {
                // Forty rows share thirty possible ids, so each period is bound to have some id
                // twice, and some ids are likely to be missing from it.
                QStringList r = row(QString::number(rnd.bounded(30)), "r");
                for (int c = arx::EnerStor; c < arx::Count; ++c)
                    r[c] = value();
                // About one row in ten is cut to between 2 and 21 columns. The id and the name
                // survive, so it can still be matched while figures are missing.
                if (rnd.bounded(10) == 0)
                    r = r.mid(0, 2 + rnd.bounded(20));  // a short row
                p.append(r);
            }
        QVector<const TableRows *> blocks;
        // The addresses are taken only when all periods are filled. The list points into them, so
        // neither the periods nor their rows may be changed before the sums are compared.
        for (const TableRows &p : periods)
            blocks.append(&p);
        QCOMPARE(combineById(blocks), reference(blocks));
    }
}

// Periods added up from their stored blocks (read as they are added, never
// kept) give the sums of their rows as the reader decodes them, the rule of
// a dwpsxx of "0.000" applied; whatever the values (entities, blanks, none,
// no numbers, missing columns) and the blocks' layout.
void TestArxivReports::storedBlocksAddUpAsRead()
{
    QRandomGenerator rnd(17);
    // The second half of the list holds characters that need care in an XML attribute: the
    // ampersand, brackets, quotes, a tab and a line break. They have to come back the same by both
    // ways of reading.
    const QStringList special{"0.125", "—", "1e15", "abc", "", " 3.5 ", "-0.005", "0.000",
                              "1&2", "<7>", "\"4\"", "12.5\t", "5\n"};
    for (int trial = 0; trial < 12; ++trial) {
        QVector<ResPoter> periods(2 + rnd.bounded(4));
        for (int p = 0; p < periods.size(); ++p) {
            ResPoter &b = periods[p];
            b.year = "2024";
            b.period = QString::number(p + 1);
            b.npes = "1";
            b.nres = "2";
            b.type = "000";
            for (int i = 0, n = trial == 11 ? 3000 : 40; i < n; ++i) {
                // About one id in twenty ends in "&", so matching has to work on the decoded id
                // and not on the bytes of the file.
                QStringList r = row(QString::number(rnd.bounded(30)) + (rnd.bounded(20) ? "" : "&"), "r");
                for (int c = arx::EnerStor; c < arx::Count; ++c)
                    r[c] = rnd.bounded(3) ? QString::number(rnd.bounded(100000) / 8.0, 'f', 3)
                                          : special[rnd.bounded(special.size())];
                // Roughly a quarter of the rows get this text at least, so that the special rule
                // showNoLoadSums applies is met often.
                if (rnd.bounded(4) == 0)
                    r[arx::Dwpsxx] = "0.000";
                if (rnd.bounded(3) == 0) {
                    // the marks of the row's figures, added up with the periods
                    calc::FigureMarks m;
                    m.estimate = rnd.bounded(2);
                    m.unmet = rnd.bounded(3) == 0;
                    m.notCalculated = rnd.bounded(3) == 0;
                    // The missing names are drawn from four possible ones, so the same name turns
                    // up in several periods and the joining of the lists is tested too.
                    if (rnd.bounded(2))
                        m.missing << "ф.;" + QString::number(rnd.bounded(4));
                    calc::setRowMarks(r, m);
                }
                b.rows.append(r);
            }
        }
        QString error;
        QByteArray data = arxivXmlBytes(periods, &error);
        QVERIFY(error.isEmpty());
        if (trial % 3 == 1) {
            // another program's layout: single quotes, other order of attributes
            data.replace("id=\"1\" name=\"r\"", "name='r' id='1'");
        }
        // the blocks where they lie
        QVector<QPair<int, int>> places;
        // Each place runs from the block's opening bracket to just behind its end tag, which is 11
        // characters long. The end tag has a slash after the bracket, so the search for starts
        // does not stop at it.
        for (int at = data.indexOf("<PoteriEn"); at >= 0; at = data.indexOf("<PoteriEn", at + 1))
            places.append({at, data.indexOf("</PoteriEn>", at) + 11});
        QCOMPARE(places.size(), periods.size());
        QVector<TableRows> read;
        for (const auto &p : places) {
            TableRows rows = arxivBlockRows(data, p.first, p.second, false);
            // Applied here to each block by hand. combineBlocksById reads the later blocks itself
            // and has to apply the same rule for the two results to agree.
            showNoLoadSums(rows);
            read.append(rows);
        }
        QVector<const TableRows *> decoded;
        // An entry gives either decoded rows or the bytes of a block with its begin and end. The
        // first period is handed over decoded, since its rows are the frame of the result; the
        // later ones are given as bytes.
        QVector<ArxivRowsOf> stored{{&read[0], nullptr, -1, -1}};
        for (int p = 0; p < read.size(); ++p) {
            decoded.append(&read[p]);
            if (p > 0)
                stored.append({nullptr, &data, places[p].first, places[p].second});
        }
        const TableRows combined = combineBlocksById(stored);
        QCOMPARE(combined, combineById(decoded));
        // each row carries the marks of its id's rows of every period, in
        // the periods' order
        for (int r = 0; r < read[0].size(); ++r) {
            // The expected marks start from the row itself and take in the later periods one by
            // one. The order matters for the list of missing names, which is compared as a whole.
            calc::FigureMarks expected = calc::rowMarks(read[0][r]);
            for (int p = 1; p < read.size(); ++p)
                for (const QStringList &later : qAsConst(read[p]))
                    if (later[arx::Id] == read[0][r][arx::Id])
                        expected.addPeriod(calc::rowMarks(later));
            const calc::FigureMarks got = calc::rowMarks(combined[r]);
            QCOMPARE(got.flagsText(), expected.flagsText());
            QCOMPARE(got.missing, expected.missing);
        }
        // a block the one-pass reader does not take is read in full
        QByteArray damaged = data;
        damaged.insert(places.last().first + 11, "<!-- x -->");
        // The inserted text is ten characters long, so the end of the block moves by ten. Being in
        // the last block, it leaves the places of the earlier ones as they were.
        const int shift = 10;
        QVector<ArxivRowsOf> withDamaged = stored;
        withDamaged.last() = {nullptr, &damaged, places.last().first, places.last().second + shift};
        TableRows last = arxivBlockRows(damaged, places.last().first, places.last().second + shift, false);
        showNoLoadSums(last);
        decoded.last() = &last;
        QCOMPARE(combineBlocksById(withDamaged), combineById(decoded));
        // the blocks checked beforehand, as the window checks them while it
        // decodes the first: the same sums, the damaged one read in full
        for (int k = 1; k < withDamaged.size(); ++k) {
            // The answer is kept with the entry: 1 for a block the one-pass reader takes and 0 for
            // one it does not. Only the last block was altered, so only it gets 0, and the sums
            // must not depend on whether this was settled beforehand.
            ArxivRowsOf &b = withDamaged[k];
            b.whole = arxivBlockWhole(*b.data, b.begin, b.end);
            QCOMPARE(b.whole, k + 1 < withDamaged.size() ? 1 : 0);
        }
        QCOMPARE(combineBlocksById(withDamaged), combineById(decoded));
    }
}

// A stored value reads as the trimmed text's number (0 when it is none, NaN
// for "—"), whatever way the text is written.
void TestArxivReports::storedNumbersReadAsText()
{
    // Qt's own conversion of the trimmed text is the measure. A text it refuses counts as 0, and
    // "—" is told apart before that, as it would otherwise be 0 too.
    auto reference = [](const QString &text) {
        if (text == kNoResult)
            return qQNaN();
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    };
    // Besides odd spellings the list has numbers at the limits of a double: 9007199254740993 lies
    // halfway between two neighbouring doubles, and 2.5e-324 is smaller than the smallest positive
    // one. A reader that gathers digits in its own way easily rounds these differently.
    QStringList texts{"0", "-0", "-0.00", "007", "12.50", "1.", ".5", "-.5", "-", ".", "", "1e5",
                      "1E-3", "+2", " 3.5 ", "2 ", "1.2.3", "0x10", "inf", "nan", "—", "١٢",
                      "123456789012345678901234567890", "0.1000000000000000055511151231257827",
                      "1" + QString(400, '0'), "-1" + QString(400, '0') + ".5",
                      "0." + QString(400, '0') + "1", "9007199254740993", "2.5e-324"};
    QRandomGenerator rnd(11);
    for (int i = 0; i < 2000; ++i) {
        // The power of ten runs from 0 to 17, so the numbers reach from fractions to about 5e16.
        // Each is written with up to seven decimals and again with 17 significant digits, which
        // are enough to give back the same double.
        const double v = (rnd.generateDouble() - 0.5) * std::pow(10.0, rnd.bounded(18));
        texts << QString::number(v, 'f', rnd.bounded(8)) << QString::number(v, 'g', 17);
    }
    for (const QString &t : qAsConst(texts)) {
        const double want = reference(t), got = arxNumber(t);
        // NaN is unequal even to itself, so it is tested apart. The rest is compared byte by byte,
        // which also tells -0 from 0; a comparison with == would let "-0.00" read as 0 pass.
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
        // The figure is the month's own number, the same in all 4200 rows, so each row must come
        // to 1 + 2 + 3 = "6.00". A month that is lost or taken twice anywhere shows up in that
        // row.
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
