// The archive workbook, read back with liborcus.
#include "ArxivFixture.h"
#include "ArxivForms.h"
#include "FileUtil.h"
#include "OrcusBook.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace fx;

namespace {

// The four rows stand for the four row kinds: a feeder, a "B" total, a "10kV" total and the "SUM"
// total. Their order matters, because tests address a row as k = 0 to 3 and expect SUM last. The
// scale makes a second month that differs from the first: scale 0.5 turns lenerp 100 into 50, so
// both months together give 150.
TableRows districtRows(double scale)
{
    // Three decimals here let the tests tell a stored text from a sum: one month shows "100.000",
    // while two months added up show "150.00".
    auto n = [scale](double v) { return QString::number(v * scale, 'f', 3); };
    // The 10 kV row has lenerp 0 but lener04 10 and dwp04 1, so its percentages of lenerp have no
    // base while the 0.4 kV one is 10 %.
    return {row("1,2,3,1", "Ф-1", {{"ener_stor", n(1)}, {"lenerp", n(100)}, {"ener_sum", n(101)},
                                   {"dwpsuml", n(2)}, {"lener04", n(40)}, {"dwp04", n(1)},
                                   {"d_u", n(2.5)}}),
            row("B 1,2,3", "Всего по ЦП-3", {{"lenerp", n(100)}, {"dwpsuml", n(2)}}),
            row("10kV", "Всего по 10 кВ", {{"lenerp", n(0)}, {"lener04", n(10)}, {"dwp04", n(1)}}),
            row("SUM", "Всего по РЭС", {{"lenerp", n(100)}, {"dwpsuml", n(2)}})};
}

// A cell as Excel shows it: a number in its number format ("0.000",
// "0.00\" %\""), a text as it stands.
QString shown(const OrcusBook &book, int s, int row, int col)
{
    // A text cell has no decimals to apply, so it is returned before its format is looked at.
    if (!book.isNumber(s, row, col))
        return book.text(s, row, col);
    QString format = book.numberFormat(s, row, col);
    QString suffix;
    if (format.endsWith("\" %\"")) {
        suffix = " %";
        // The quoted suffix is four characters long: quote, blank, percent sign, quote. Cutting it
        // from 0.00" %" leaves "0.00", from which the decimals can be counted.
        format.chop(4);
    }
    const int dot = format.indexOf('.');
    // Counts the characters behind the point: "0.000" has size 5 and its point at index 1, which
    // gives 5 - 1 - 1 = 3. A format without a point shows whole numbers.
    const int decimals = dot < 0 ? 0 : format.size() - dot - 1;
    return QString::number(book.number(s, row, col), 'f', decimals) + suffix;
}

// One blank between the words: "Архив потерь Энергосеть Южный РЭС.xlsx".
QString workbookName()
{
    // Reads the global pNameRas at the moment of the call, so a test has to set the names before
    // it asks for the name or exports.
    return "Архив потерь " + pNameRas.join(' ') + ".xlsx";
}

} // namespace

// Qt Test runs the private slots one after another. Each slot that exports builds its own TestEnv
// and sets pNameRas itself, so it does not rely on names left behind by an earlier slot; keep that
// when adding a test.
class TestArxivForms : public QObject
{
    Q_OBJECT
private slots:
    void sheetsAndFrame();
    void shortFormValues();
    // Qt Test pairs this slot with closingRows by the "_data" suffix and runs the test once for
    // each row it adds. Rename both together.
    void closingRows_data();
    void closingRows();
    void fillsAndBorders();
    void fullFormBands();
    void fullFormPercentBases();
    void columnWidths();
    void nothingTaken();
    void workbookReplaced();
    void failedSaveKeepsPrevious();
    void unsafeNamesStayInFolder();
    void numbersAreNumberCells();
    void existingWorkbookAsked();
};

// Opens a window of district 1/2 on January and February 2024 (type "100")
// and exports the ticked periods.
static QString exportTicked(TestEnv &env, std::initializer_list<int> periods,
                            const QString &type = "100")
{
    // Both months are stored whatever the caller ticks, so a one-month export also shows that the
    // unticked block stays out of the figures.
    writeArchive(env, {block("2024", "1", "1", "2", type, districtRows(1)),
                       block("2024", "2", "1", "2", type, districtRows(0.5))});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, periods);
    // The export is finished when click() returns, so the window can be deleted right after it and
    // the file read back.
    w->ShowExcel->click();
    delete w;
    // The path is worked out from the names and says nothing about success. A caller learns
    // whether the file was written by opening it or by looking at the recorded notices.
    return env.path(workbookName());
}

void TestArxivForms::sheetsAndFrame()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    const QString path = exportTicked(env, {1, 2});
    QVERIFY(QFile::exists(path));
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Информация"));
    QCOMPARE(env.ui.events[0].text, "Данные сохранены в файл " + path);
    // two blanks between "потерь" and the first name
    QVERIFY(path.endsWith("/Архив потерь Энергосеть Южный РЭС.xlsx"));

    OrcusBook book(path);
    QCOMPARE(book.sheetNames(),
             (QStringList{"Сокращенная форма", "Полная форма", "Форма для отчетов"}));
    // The title lines stand at the same cells in all three sheets, so one loop covers them. Rows
    // and columns count from 1, sheets from 0.
    for (int s = 0; s < 3; ++s) {
        QCOMPARE(book.text(s, 1, 2),
                 QString("Программа расчета потерь электроэнергии в радиальных сетях 0,4-20 кВ ЛОРВА-10"));
        QCOMPARE(book.fontSize(s, 1, 2), 18.0);
        QVERIFY(!book.bold(s, 1, 2));
        QCOMPARE(book.text(s, 3, 4), QString("Расчет потерь электроэнергии (архив) Энергосеть Южный РЭС"));
        QCOMPARE(book.fontSize(s, 3, 4), 14.0);
        QCOMPARE(book.text(s, 4, 5), QString("Расчетный период: январь – февраль 2024 года"));
        QCOMPARE(book.fontSize(s, 4, 5), 12.0);
        // Borders come back as letters for the sides, L, R, T and B, and as an empty string for
        // none. The frame line under the titles starts in column 1.
        QCOMPARE(book.borders(s, 5, 1), QString("B"));
        QVERIFY(book.isEmpty(s, 2, 1));
    }
    // The line ends at the last column of each form: 14, 18 and 17. Column 18 of the third sheet
    // is checked to be without a border, which shows that the line does not run on.
    QCOMPARE(book.borders(0, 5, 14), QString("B"));
    QCOMPARE(book.borders(1, 5, 18), QString("B"));
    QCOMPARE(book.borders(2, 5, 17), QString("B"));
    QCOMPARE(book.borders(2, 5, 18), QString());
    // a header text of each sheet, blanks as written
    QCOMPARE(book.text(0, 7, 2), QString("          в фидеры 3-20 кВ"));
    QCOMPARE(book.text(1, 11, 3), QString("транзит 3-20"));
    // A single blank is a written text, not an empty cell, and has to survive saving and reading.
    QCOMPARE(book.text(1, 11, 6), QString(" "));
    QCOMPARE(book.text(2, 8, 9), QString("в трансформаторах"));
}

void TestArxivForms::shortFormValues()
{
    {
        // one month: the stored texts as they stand
        TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
        const QString path = exportTicked(env, {1});
        OrcusBook book(path);
        const int s = book.sheet(kShortFormSheet);
        QCOMPARE(book.text(s, 10, 1), QString("Ф-1"));
        QCOMPARE(shown(book, s, 10, 2), QString("100.000"));   // lenerp
        QCOMPARE(shown(book, s, 11, 2), QString("101.000"));   // ener_sum
        QCOMPARE(shown(book, s, 11, 3), QString("1.000"));     // ener_stor
        QCOMPARE(shown(book, s, 10, 5), QString("2.000"));     // dwpsuml
        // dwpsuml 2 of lenerp 100 is 2.00 %.
        QCOMPARE(shown(book, s, 11, 5), QString("2.00 %"));
        // The 0.4 kV loss is measured against lener04 and not lenerp: 1 of 40 is 2.50 %, where 1
        // of 100 would show 1.00 %.
        QCOMPARE(shown(book, s, 11, 12), QString("2.50 %"));   // dwp04 of lener04
        QCOMPARE(shown(book, s, 10, 14), QString("2.500"));
        QVERIFY(book.isNumber(s, 10, 2));
        QVERIFY(book.isNumber(s, 11, 5));
        const int r = book.sheet(kReportFormSheet);
        QCOMPARE(book.text(r, 9, 1), QString("Ф-1"));
        QCOMPARE(shown(book, r, 9, 2), QString("1.000"));
        QCOMPARE(shown(book, r, 9, 3), QString("100.000"));
        QCOMPARE(shown(book, r, 9, 4), QString("101.000"));
        QCOMPARE(shown(book, r, 9, 8), QString("2.000"));
        QCOMPARE(shown(book, r, 9, 17), QString("2.500"));
        QCOMPARE(book.text(r, 12, 1), QString("Всего по РЭС"));
    }
    {
        // two months: sums with two decimals
        TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
        const QString path = exportTicked(env, {1, 2});
        OrcusBook book(path);
        const int s = book.sheet(kShortFormSheet);
        QCOMPARE(shown(book, s, 10, 2), QString("150.00"));
        // 101 from January and 50.5 from February make 151.50.
        QCOMPARE(shown(book, s, 11, 2), QString("151.50"));
        QCOMPARE(shown(book, s, 10, 5), QString("3.00"));
        // The percentage is taken from the sums, 3 of 150, and is not the two monthly percentages
        // added, which would be 4.00 %.
        QCOMPARE(shown(book, s, 11, 5), QString("2.00 %"));
        // d_u is added up like the other values: 2.5 + 1.25 = 3.75.
        QCOMPARE(shown(book, s, 10, 14), QString("3.75"));
        // lenerp 0: a blank percentage, but the 0.4 kV one of lener04
        QCOMPARE(book.text(s, 15, 5), QString(" "));
        QCOMPARE(shown(book, s, 15, 12), QString("10.00 %"));
        const int r = book.sheet(kReportFormSheet);
        QCOMPARE(shown(book, r, 9, 3), QString("150.00"));
        QCOMPARE(shown(book, r, 12, 3), QString("150.00"));
    }
}

void TestArxivForms::closingRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("conditions");
    QTest::newRow("no rows") << 0 << "000" << "";
    // The closing text gathers the conditions of each ticked period without removing repeats, so
    // two months of type "100" name the balance condition twice. Each such text carries a blank at
    // both ends, hence the two blanks in the middle.
    QTest::newRow("four rows, balance twice")
        << 4 << "100"
        << " Расчет без учета балансовой принадлежности  Расчет без учета балансовой принадлежности ";
    // With "111" each month contributes three texts. The last one has no blank behind it, so a
    // single blank separates the two months.
    QTest::newRow("four rows, all switches")
        << 4 << "111"
        << QString(" Расчет без учета балансовой принадлежности  Расчет без учета транзитных "
                   "перетоков  Коэффициент коррекции нагрузки не равен 1")
               .repeated(2);
}

void TestArxivForms::closingRows()
{
    QFETCH(int, rows);
    QFETCH(QString, type);
    QFETCH(QString, conditions);
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    QString path;
    if (rows == 0) {
        xlsx::Workbook wb;
        // exportTicked stores four rows at a time, so the case without rows calls the builder
        // directly. It shows that the forms still get their header and closing row when there is
        // no data.
        buildArxivWorkbook(wb, {}, ArxivFormTexts{" Энергосеть", "январь: 2024 года", ""});
        path = env.path("empty.xlsx");
        QVERIFY(wb.save(path));
    } else {
        path = exportTicked(env, {1, 2}, type);
    }
    OrcusBook book(path);
    // First data line plus lines per row: 2 in the short form, 3 in the full form and 1 in the
    // reporting form. Four rows give 18, 24 and 13; no rows give 10, 12 and 9, the place where
    // data would have begun.
    const int closing[3] = {10 + 2 * rows, 12 + 3 * rows, 9 + rows};
    const int lastCol[3] = {14, 18, 17};
    for (int s = 0; s < 3; ++s) {
        const int r = closing[s];
        QCOMPARE(book.text(s, r, 1), conditions);
        QCOMPARE(book.borders(s, r, 1), QString());
        // The top border closes the table from column 2 to the last column. Column 1, which holds
        // the conditions, and the column after the last stay without one.
        for (int c = 2; c <= lastCol[s]; ++c)
            QCOMPARE(book.borders(s, r, c), QString("T"));
        QCOMPARE(book.borders(s, r, lastCol[s] + 1), QString());
        // nothing below the closing row
        QVERIFY(book.isEmpty(s, r + 1, 1));
        QCOMPARE(book.borders(s, r + 1, 2), QString());
        // Without data rows the line above is part of the header and has no SUM colour to check.
        if (rows > 0) {
            QCOMPARE(book.fill(s, r - 1, 2), QString("#BBFFBB"));  // the SUM row above
        }
    }
}

void TestArxivForms::fillsAndBorders()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    OrcusBook book(exportTicked(env, {1, 2}));
    const int sh = book.sheet(kShortFormSheet), fu = book.sheet(kFullFormSheet),
              re = book.sheet(kReportFormSheet);
    // header cells
    QCOMPARE(book.borders(sh, 6, 1), QString("LR"));
    // An empty string means that the cell has no fill, which is different from the explicit white
    // "#FFFFFF" expected in some header cells of the other forms.
    QCOMPARE(book.fill(sh, 6, 1), QString());
    QCOMPARE(book.borders(sh, 6, 5), QString("LB"));
    QCOMPARE(book.borders(sh, 7, 4), QString("LRB"));
    QCOMPARE(book.borders(sh, 8, 3), QString("T"));
    QVERIFY(book.bold(sh, 7, 1));
    QCOMPARE(book.align(sh, 7, 1), ss::hor_alignment_t::center);
    QCOMPARE(book.fill(fu, 6, 1), QString("#FFFFFF"));
    QCOMPARE(book.fill(fu, 11, 2), QString("#FFFFFF"));
    QCOMPARE(book.fill(fu, 6, 4), QString());
    QCOMPARE(book.borders(fu, 6, 2), QString("L"));
    QCOMPARE(book.align(fu, 6, 2), ss::hor_alignment_t::left);
    QCOMPARE(book.borders(fu, 6, 3), QString("R"));
    QCOMPARE(book.fill(re, 8, 2), QString("#FFFFFF"));
    QCOMPARE(book.borders(re, 8, 2), QString("LRB"));

    // data rows: the kind of the row decides fill and bold
    const QStringList fills{"#FFFFFF", "#DDFFEE", "#EEDDAA", "#BBFFBB"};
    const QList<bool> bold{false, true, true, true};
    // k follows the order of districtRows, so the lists above read feeder, B, 10kV, SUM. A change
    // to that order has to be made in both places.
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(book.fill(sh, 10 + 2 * k, 3), fills[k]);
        QCOMPARE(book.fill(sh, 11 + 2 * k, 3), fills[k]);
        QCOMPARE(book.bold(sh, 10 + 2 * k, 3), bold[k]);
        QCOMPARE(book.borders(sh, 10 + 2 * k, 3), QString("LR"));
        QCOMPARE(book.borders(sh, 11 + 2 * k, 3), QString("LRB"));
        QCOMPARE(book.borders(sh, 11 + 2 * k, 1), QString("LRB"));  // empty, with borders
        QCOMPARE(book.fill(re, 9 + k, 17), fills[k]);
        QCOMPARE(book.bold(re, 9 + k, 1), bold[k]);
        QCOMPARE(book.borders(re, 9 + k, 17), QString("LR"));
        for (int r = 12 + 3 * k; r < 15 + 3 * k; ++r)
            QCOMPARE(book.fill(fu, r, 10), fills[k]);
    }
    // full form: bold by column, whatever the row kind
    for (int r = 12; r <= 14; ++r) {
        // Taken on the feeder row, the one that is not bold in the other two forms: column 2 is
        // bold in all three lines, column 10 in the middle line and column 18 in none.
        QVERIFY(book.bold(fu, r, 2));
        QCOMPARE(book.bold(fu, r, 10), r == 13);
        QVERIFY(!book.bold(fu, r, 18));
    }
    QCOMPARE(book.borders(fu, 12, 5), QString("LR"));
    QCOMPARE(book.borders(fu, 14, 5), QString("LRB"));
    // The name and d_u stand in the middle line of the three, the one with the averages; the line
    // above leaves the d_u column empty.
    QCOMPARE(book.text(fu, 13, 1), QString("Ф-1"));
    QVERIFY(book.isNumber(fu, 12, 4));
    QVERIFY(book.isNumber(fu, 13, 18));
    QVERIFY(book.isEmpty(fu, 12, 18));
}

// The full form's band of one stored row, worked by hand:
// a = 10, b = 5, c = 4, d = 2, e = 3, lenerp 1000 (P = 10), lener04 200 (Q = 2).
void TestArxivForms::fullFormBands()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    writeArchive(env, {block("2024", "3", "1", "0", "000",
                             {row("SUM", "Всего по ПЭС",
                                  {{"ener_stor", "11"}, {"lenerp", "1000"}, {"ener_sum", "1011"},
                                   {"w_storf", "7"}, {"lener04", "200"}, {"lener04s", "150"},
                                   {"dwpsuml", "10"}, {"dwpsumt", "5"}, {"dwpsumn", "15"},
                                   {"dwpsumxx", "4"}, {"dwpsumIz", "2"}, {"dwpsxx", "6"},
                                   {"dwpss", "21"}, {"dwp04", "3"}, {"dwpall", "24"},
                                   {"d_u", "4.25"}})})});
    CDlgArxiv *w = open("1", "0", "2024");
    tick(w, {3});
    w->ShowExcel->click();
    delete w;
    OrcusBook book(env.path(workbookName()));
    const int s = book.sheet(kFullFormSheet);
    // sigmaL = sqrt(1.4^2 + 0.6^2) = 1.5231546..., sigma3 = sqrt(2.4624) =
    // 1.5692036..., sigmaT = sqrt(2.4624 + 0.035 * 9) = 1.6665533...
    const double minRow[16] = {11, 200, 8.6, 4.4, 13.477, 3.68, 1.8, 5.48, 17.431, 2.46, 20.333,
                               1.35, 0.55, 1.74, 1.23, 2.03};
    // The first two entries of each array are no band but six stored values spread over the three
    // lines: ener_stor, lenerp, ener_sum, then lener04, lener04s, w_storf. The last five entries
    // are percentages: 15 / P = 1.5 for dwpsumn, and 3 / Q = 1.5 for dwp04.
    const double avgRow[16] = {1000, 150, 10, 5, 15, 4, 2, 6, 21, 3, 24, 1.5, 0.6, 2.1, 1.5, 2.4};
    const double maxRow[16] = {1011, 7, 11.4, 5.6, 16.523, 4.32, 2.2, 6.52, 20.569, 3.54, 23.667,
                               1.65, 0.65, 2.06, 1.77, 2.37};
    // Entry c - 2 belongs to column c, since column 1 holds the name. The tight tolerance proves
    // that the cells hold rounded numbers: 15 - 1.5231546 has to be stored as 13.477, and the
    // unrounded 13.4768454 would fail.
    for (int c = 2; c <= 17; ++c) {
        QVERIFY2(std::fabs(book.number(s, 12, c) - minRow[c - 2]) < 1e-9, qPrintable(QString::number(c)));
        QVERIFY2(std::fabs(book.number(s, 13, c) - avgRow[c - 2]) < 1e-9, qPrintable(QString::number(c)));
        QVERIFY2(std::fabs(book.number(s, 14, c) - maxRow[c - 2]) < 1e-9, qPrintable(QString::number(c)));
    }
    QCOMPARE(book.number(s, 13, 18), 4.25);
    QCOMPARE(book.text(s, 13, 1), QString("Всего по ПЭС"));
    // the no-load percentage band brackets its average, the percentage of
    // the whole no-load sum
    QVERIFY(book.number(s, 12, 14) < book.number(s, 13, 14));
    QVERIFY(book.number(s, 13, 14) < book.number(s, 14, 14));
}

void TestArxivForms::fullFormPercentBases()
{
    // lenerp 0: every percentage 0 but the average 0.4 kV one of lener04
    const QStringList r = row("F", "Ф", {{"lenerp", "0"}, {"lener04", "50"}, {"dwpsuml", "3"},
                                         {"dwpsumn", "3"}, {"dwp04", "2"}, {"dwpall", "5"}});
    const FullFormValues v = fullFormValues(r);
    // Entries 11 to 15 are the percentages, columns 13 to 17 of the sheet. Entry 14 is dwp04 of
    // lener04, 2 of 50 = 4; its band stays 0 because lenerp is 0, although lener04 is not.
    for (int j = 11; j <= 15; ++j) {
        QCOMPARE(v.minRow[j], 0.0);
        QCOMPARE(v.maxRow[j], 0.0);
        QCOMPARE(v.avgRow[j], j == 14 ? 4.0 : 0.0);
    }
    // lener04 0 with lenerp positive: the 0.4 kV band is 0, the others are not
    const FullFormValues w = fullFormValues(
        row("F", "Ф", {{"lenerp", "100"}, {"dwpsuml", "3"}, {"dwp04", "2"}}));
    QCOMPARE(w.minRow[14], 0.0);
    QCOMPARE(w.avgRow[14], 0.0);
    // dwpsumn is not given here and yet its lower percentage is above 0, because the band is
    // worked out from the parts, here dwpsuml 3, and not from the stored sum.
    QVERIFY(w.minRow[11] > 0);
    // a text that is not a number counts as 0
    const FullFormValues t = fullFormValues(row("F", "Ф", {{"lenerp", "много"}, {"dwpsuml", "x"}}));
    // Entry 0 of the average line is lenerp itself, and entry 2 of the upper line is the top of
    // the dwpsuml band, so both a plain value and a derived one are covered.
    QCOMPARE(t.avgRow[0], 0.0);
    QCOMPARE(t.maxRow[2], 0.0);
}

void TestArxivForms::columnWidths()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    const QString path = exportTicked(env, {1});
    OrcusBook book(path);
    // Column 30 lies outside all three forms and so gives the width of a column that nobody set.
    const int defaultWidth = book.width(0, 30);
    auto w = [&](int s, int c) { return book.width(s, c); };
    // liborcus keeps widths in twips; compare them with one another
    const int w30 = w(0, 1), w12 = w(0, 2), w10 = w(0, 14);
    // Checks that the reference widths differ from one another; otherwise the comparisons below
    // could pass with all columns alike.
    QVERIFY(w30 > w12 && w12 > w10 && w10 != defaultWidth);
    for (int c = 2; c <= 13; ++c)
        QCOMPARE(w(0, c), w12);
    QCOMPARE(w(0, 15), defaultWidth);

    const int fu = book.sheet(kFullFormSheet);
    QCOMPARE(w(fu, 1), w30);
    QCOMPARE(w(fu, 2), w(fu, 3));
    QVERIFY(w(fu, 2) > w12);
    // These columns are 11 characters wide, between the 10 and the 12 of the short form, so they
    // are checked by order here and by number further down.
    for (int c = 4; c <= 6; ++c)
        QVERIFY(w(fu, c) > w10 && w(fu, c) < w12);
    for (int c = 7; c <= 15; ++c)
        QCOMPARE(w(fu, c), w10);
    QVERIFY(w(fu, 16) < w10);
    QCOMPARE(w(fu, 17), defaultWidth);

    const int re = book.sheet(kReportFormSheet);
    QCOMPARE(w(re, 1), w30);
    for (int c = 2; c <= 14; ++c)
        QCOMPARE(w(re, c), w12);
    QCOMPARE(w(re, 15), defaultWidth);

    // and in characters, as the workbook reader gives them back
    xlsx::Workbook wb;
    // Reading the same file through the workbook class gives widths in characters, which pins the
    // exact values that the comparisons in twips leave open.
    QCOMPARE(xlsx::Workbook::load(path, &wb), xlsx::ReadStatus::Ok);
    QCOMPARE(wb.columnWidth(0, 1), 30.0);
    QCOMPARE(wb.columnWidth(0, 14), 10.0);
    QCOMPARE(wb.columnWidth(1, 2), 15.0);
    QCOMPARE(wb.columnWidth(1, 5), 11.0);
    QCOMPARE(wb.columnWidth(1, 16), 9.0);
    QCOMPARE(wb.columnWidth(2, 14), 12.0);
}

void TestArxivForms::nothingTaken()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    writeArchive(env, {block("2024", "1", "1", "2", "000", districtRows(1))});
    CDlgArxiv *w = open("1", "2", "2024");
    const TableRows before = {row("keep", "me")};
    // A marker row that no export could produce: if the handler touched m_Rows before finding that
    // nothing is ticked, the comparison after the click would fail.
    w->m_Rows = before;
    w->ShowExcel->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Не выбраны данные для вывода"});
    QCOMPARE(w->m_Rows, before);
    QVERIFY(!QFile::exists(env.path(workbookName())));
    // a period of another year is not taken either
    tick(w, {1});
    // January stays ticked while the year moves to 2023, for which the archive holds no block. The
    // notice count of 2 includes the one from the first click.
    w->spinBox->setValue(2023);
    w->ShowExcel->click();
    QCOMPARE(env.ui.count("notice"), 2);
    delete w;
}

void TestArxivForms::workbookReplaced()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    // The old content cannot be read as a workbook, so the test passes only if the file is
    // replaced as a whole and not opened and extended.
    env.writeFile(workbookName(), "not a workbook at all");
    // Answers are queued before the click, because the question is asked during the export. The
    // answer false stands for "Да", replace the file.
    env.ui.answers = {false};  // replace it
    const QString path = exportTicked(env, {1});
    QCOMPARE(env.ui.count("ask"), 1);
    OrcusBook book(path);
    QCOMPARE(book.sheetNames().size(), 3);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены в файл " + path});
}

void TestArxivForms::failedSaveKeepsPrevious()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    env.writeFile(workbookName(), "previous workbook");
    writeArchive(env, {block("2024", "1", "1", "2", "000", districtRows(1))});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1});
    env.ui.answers = {false};  // replace it
    {
        // The limit covers the click alone. The archive and the old workbook are written before
        // it, so the save is the step that fails, and the block lifts the limit before the checks.
        FileSizeLimit limit(200);
        w->ShowExcel->click();
    }
    // The old bytes survive a save that breaks off, so a new workbook must not be written straight
    // over the existing file.
    QCOMPARE(env.readFile(workbookName()), QByteArray("previous workbook"));
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл "));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    // no temporary file is left behind
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    delete w;
}

void TestArxivForms::unsafeNamesStayInFolder()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    pNameRas = QStringList{"../../Сеть", "a/b\\c"};
    writeArchive(env, {block("2024", "1", "1", "2", "000", districtRows(1))});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1});
    w->ShowExcel->click();
    delete w;
    // one path component; a "/" of a name keeps its meaning, a "\\" goes
    const QString expected = env.path(QString("Архив потерь ..\u2215..\u2215Сеть a\u2215bc.xlsx"));
    // The function takes the names already joined by a blank and adds the folder, the prefix and
    // the extension. Each "/" becomes U+2215, a character that looks like a slash but does not
    // separate folders, so the ".." parts cannot lead out of the folder.
    QCOMPARE(arxivWorkbookPath("../../Сеть a/b\\c"), expected);
    QVERIFY(QFile::exists(expected));
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены в файл " + expected});
    // The archive's file and the workbook; a file more or less would mean that the export wrote
    // somewhere else or twice.
    QCOMPARE(QDir(env.path()).entryList(QDir::Files).size(), 2);
}

namespace {

// The number format that shows a stored text's decimals ("12.50": "0.00").
QString decimalsFormat(const QString &text)
{
    const int dot = text.indexOf('.');
    // One zero per stored decimal: "0.0625" gives "0.0000", and "-3", which has no point, gives
    // "0".
    return dot < 0 ? QString("0") : "0." + QString(text.size() - dot - 1, '0');
}

} // namespace

// The short and the reporting form hold every stored number as a number
// cell shown with the stored decimals (sums with two), the percentages as
// numbers shown "2.00 %"; a text only where the archive holds no number or
// there is no percentage; no formula anywhere. The full form shows its
// numbers with the same decimals: a stored value with its own, the bands
// with three, the percentages with two.
void TestArxivForms::numbersAreNumberCells()
{
    // The first round exports January alone, where stored texts pass through unchanged; the second
    // adds February, where the rows are sums.
    for (const bool twoMonths : {false, true}) {
        TestEnv env;
        pNameRas = QStringList{"Энергосеть"};
        TableRows rows = districtRows(1);
        // Three unusual values for the cells: four decimals, a word in place of a number, and a
        // negative whole number.
        rows[0][attrArx.indexOf("dwpsumIz")] = "0.0625";
        rows[1][attrArx.indexOf("dwpall")] = "нет";
        rows[2][attrArx.indexOf("w_storf")] = "-3";
        writeArchive(env, {block("2024", "1", "1", "2", "000", rows),
                           block("2024", "2", "1", "2", "000", districtRows(0.5))});
        CDlgArxiv *w = open("1", "2", "2024");
        tick(w, {1});
        if (twoMonths)
            tick(w, {2});
        w->ShowExcel->click();
        // After the click m_Rows holds the rows that went into the workbook, added up when two
        // months are ticked, so the expected cells are taken from it. The copy has to be made
        // before the window is deleted.
        const TableRows shown = w->m_Rows;
        delete w;
        OrcusBook book(env.path(workbookName()));
        QVERIFY2(book.ok(), qPrintable(book.error()));
        // A failing check inside a lambda leaves only the lambda, not the test. That is why the
        // loop asks currentTestFailed() after groups of calls and returns itself.
        auto checkValue = [&](int s, int r, int c, const QString &text) {
            const QString where = QString("%1: %2,%3 %4").arg(s).arg(r).arg(c).arg(text);
            QVERIFY2(!book.isFormula(s, r, c), qPrintable(where));
            bool isNumber = false;
            const double v = text.toDouble(&isNumber);
            if (!isNumber) {
                // A stored word such as "нет" has to arrive as the same text and not as 0 or an
                // empty cell.
                QVERIFY2(book.isText(s, r, c) && book.text(s, r, c) == text, qPrintable(where));
                return;
            }
            QVERIFY2(book.isNumber(s, r, c), qPrintable(where));
            QCOMPARE(book.number(s, r, c), v);
            QCOMPARE(book.numberFormat(s, r, c), decimalsFormat(text));
        };
        const int sh = book.sheet(kShortFormSheet), re = book.sheet(kReportFormSheet);
        int numbers = 0;
        for (int k = 0; k < shown.size(); ++k) {
            const QStringList &row = shown[k];
            if (!twoMonths)
                QCOMPARE(row, rows[k]);
            const int up = 10 + 2 * k, low = up + 1;
            QCOMPARE(book.text(sh, up, 1), row[arx::Name]);
            // The upper line does not follow the order of the archive attributes, so the columns 2
            // to 14 are listed one by one.
            const int upper[13] = {arx::Lenerp, arx::WStorf, arx::Lener04, arx::Dwpsuml,
                                   arx::Dwpsumt, arx::Dwpsumn, arx::Dwpsumxx, arx::DwpsumIz,
                                   arx::Dwpsxx, arx::Dwpss, arx::Dwp04, arx::Dwpall, arx::DU};
            for (int c = 0; c < 13; ++c)
                checkValue(sh, up, 2 + c, row[upper[c]]);
            if (QTest::currentTestFailed())
                return;
            checkValue(sh, low, 2, row[arx::EnerSum]);
            checkValue(sh, low, 3, row[arx::EnerStor]);
            checkValue(sh, low, 4, row[arx::Lener04s]);
            for (int c = arx::Dwpsuml; c <= arx::Dwpall; ++c) {
                // The attributes from Dwpsuml to Dwpall follow one another, so their distance from
                // the first gives the column, 5 to 13. Inserting an attribute between them would
                // shift the percentages.
                const int col = 5 + c - arx::Dwpsuml;
                const double base = row[c == arx::Dwp04 ? arx::Lener04 : arx::Lenerp].toDouble();
                bool valueIsNumber = false;
                const double value = row[c].toDouble(&valueIsNumber);
                // Written as a negation so that a base of 0, a negative one and a NaN all lead to
                // the blank text.
                if (!(base > 0)) {
                    QCOMPARE(book.text(sh, low, col), QString(" "));
                    continue;
                }
                QVERIFY(book.isNumber(sh, low, col));
                QCOMPARE(book.numberFormat(sh, low, col), QString("0.00\" %\""));
                // the percentage as shown: rounded to two decimals
                QCOMPARE(book.number(sh, low, col),
                         QString::number(valueIsNumber ? value / (base * 0.01) : 0.0, 'f', 2).toDouble());
                ++numbers;
            }
            QVERIFY(book.isEmpty(sh, low, 14));
            QCOMPARE(book.text(re, 9 + k, 1), row[arx::Name]);
            // In the reporting form the attribute's index is also its column number, so c serves
            // for both.
            for (int c = arx::EnerStor; c <= arx::Dwpall; ++c)
                checkValue(re, 9 + k, c, row[c]);
            checkValue(re, 9 + k, 17, row[arx::DU]);

            // the full form: a number cell in every place, shown as described
            const int fu = book.sheet(kFullFormSheet);
            const int rMin = 12 + 3 * k, rAvg = rMin + 1, rMax = rMin + 2;
            // The full form writes a number even where the archive holds a word: such a value has
            // no decimals of its own and is shown with three.
            auto stored = [&row](int attr) {
                bool number = false;
                row[attr].toDouble(&number);
                return number ? decimalsFormat(row[attr]) : QString("0.000");
            };
            auto checkFull = [&](int r, int c, const QString &format) {
                const QString where = QString("full form %1,%2").arg(r).arg(c);
                QVERIFY2(book.isNumber(fu, r, c), qPrintable(where));
                QVERIFY2(book.numberFormat(fu, r, c) == format,
                         qPrintable(where + ": " + book.numberFormat(fu, r, c) + ", not " + format));
            };
            checkFull(rMin, 2, stored(arx::EnerStor));
            checkFull(rAvg, 2, stored(arx::Lenerp));
            checkFull(rMax, 2, stored(arx::EnerSum));
            checkFull(rMin, 3, stored(arx::Lener04));
            checkFull(rAvg, 3, stored(arx::Lener04s));
            checkFull(rMax, 3, stored(arx::WStorf));
            for (int c = 4; c <= 12; ++c) {
                checkFull(rMin, c, "0.000");
                checkFull(rAvg, c, stored(arx::Dwpsuml + c - 4));
                checkFull(rMax, c, "0.000");
            }
            // The percentages of the full form have two decimals but, unlike those of the short
            // form, no percent sign in the format.
            for (int c = 13; c <= 17; ++c)
                for (int r : {rMin, rAvg, rMax})
                    checkFull(r, c, "0.00");
            checkFull(rAvg, 18, stored(arx::DU));
            if (QTest::currentTestFailed())
                return;
        }
        for (int s : {sh, re})
            for (int r = 1; r <= 20; ++r)
                for (int c = 1; c <= 18; ++c)
                    numbers += book.isNumber(s, r, c);
        // four rows: 16 values a row in each form, the percentages of the short form
        QVERIFY2(numbers > 4 * 16 * 2, qPrintable(QString::number(numbers)));
    }
}

// A workbook of the same name (an engineer's annotated copy) is replaced
// only when the user says so: "Нет" leaves it as it is and writes nothing.
void TestArxivForms::existingWorkbookAsked()
{
    TestEnv env;
    pNameRas = QStringList{"Энергосеть", "Южный РЭС"};
    xlsx::Workbook annotated;
    const int s = annotated.addSheet("Сокращенная форма");
    annotated.writeText(s, 1, 1, "мои пометки");
    const QString path = env.path(workbookName());
    QVERIFY(annotated.save(path));
    const QByteArray before = env.readFile(workbookName());
    writeArchive(env, {block("2024", "1", "1", "2", "000", districtRows(1))});
    CDlgArxiv *w = open("1", "2", "2024");
    tick(w, {1});
    // Here true is the answer "Нет", which keeps the file; the default of the question is thus not
    // what the test relies on.
    env.ui.answers = {true};  // No
    w->ShowExcel->click();
    QCOMPARE(env.ui.count("ask"), 1);
    QVERIFY(env.ui.has("ask", "Архив потерь Энергосеть Южный РЭС.xlsx"));
    QCOMPARE(env.ui.count("notice"), 0);
    // Compared byte by byte, because a file that was read and saved again could look the same and
    // still have lost something.
    QCOMPARE(env.readFile(workbookName()), before);
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Clears the recorded questions and notices so that the counts below start from 0. The window
    // and its tick stay, which shows that a refused export can simply be repeated.
    env.ui.clear();
    env.ui.answers = {false};  // Yes
    w->ShowExcel->click();
    QCOMPARE(env.ui.count("ask"), 1);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены в файл " + path});
    QCOMPARE(OrcusBook(path).sheetNames().size(), 3);

    // no question while there is no such file
    QFile::remove(path);
    env.ui.clear();
    // No answer is queued for this click, since the export is expected to go through without
    // asking.
    w->ShowExcel->click();
    QCOMPARE(env.ui.count("ask"), 0);
    QVERIFY(QFile::exists(path));
    delete w;
}

// Supplies main() with the application object that the windows need. The .moc file has to be
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestArxivForms)
#include "tst_arxivforms.moc"
