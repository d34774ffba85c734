// Two monthly runs of a demo district, merged into the archive and drawn
// back through the archive window of the district window.
#include "ArxivFixture.h"
#include "ArxivForms.h"
#include "CDlgRES.h"
#include "FeederOutcome.h"
#include "HtmlReport.h"
#include "PageCells.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace fx;

namespace {

const QStringList *rowById(const TableRows &rows, const QString &id)
{
    for (const QStringList &r : rows)
        if (r[0] == id)
            return &r;
    return nullptr;
}

// The names in the first cells of the rows of a page of the working directory.
QStringList pageNames(const TestEnv &env, const QString &title)
{
    QStringList names;
    const QString html = QString::fromUtf8(env.readFile("html/" + reportPageName(title) + ".html"));
    for (const PageTable &t : pageTables(html))
        for (const QStringList &row : t)
            names << row.value(0).section('|', 0, 0);
    return names;
}

// A copy of the demo for runs of its first district; false without a demo.
bool demoDistrict(TestEnv &env)
{
    env.copyDemo();
    if (!QFile::exists(env.path("res.xml")) || !QFile::exists(env.path("zentr.xml")))
        return false;
    QDir(Lorva_PATH).mkpath("html");
    pT_sr = -8.5;
    pk_Nagr = 1.0;
    UROV = 1;
    NPES = "1";
    NRES = "1";
    return true;
}

void runMonth(CDlgRES *w, const QString &month, int days)
{
    pMec = month;
    pYear = "2025";
    TmRas = days;
    NamePeriod = "2025";
    w->CalcRES->click();
    w->SaveArxRES->click();
}

} // namespace

class TestArxivDemo : public QObject
{
    Q_OBJECT
private slots:
    void twoMonthsOfADistrict();
    void outcomeKeptInTheArchive();
};

void TestArxivDemo::twoMonthsOfADistrict()
{
    TestEnv env;
    if (!demoDistrict(env))
        QSKIP("no demo working directory");
    QWidget tree;
    auto *w = new CDlgRES("1,1", &tree);
    runMonth(w, "1", 31);
    const ResPoter jan = parsePoteriBlock(env.readFile("poteri.xml"));
    runMonth(w, "2", 28);
    const ResPoter feb = parsePoteriBlock(env.readFile("poteri.xml"));
    QCOMPARE(readArchive(env).size(), 2);
    QVERIFY(rowById(jan.rows, "SUM") && rowById(feb.rows, "SUM"));

    w->ArxivRES->click();
    CDlgArxiv *a = w->m_pArxiv;
    QVERIFY(a);
    QCOMPARE(a->m_Year, QString("2025"));
    QCOMPARE(a->windowTitle(), QString("Архив потерь: Приозерный РЭС"));
    QCOMPARE(tickableRows(a), (QList<int>{1, 2}));
    tick(a, {1, 2});
    env.ui.clear();
    a->ShowButton->click();
    QCOMPARE(env.ui.texts("viewer"), QStringList{reportPageName(kEnergyReportTitle)});
    QCOMPARE(a->m_Rows.size(), jan.rows.size());
    for (const char *col : {"lenerp", "dwpsuml", "dwpall", "dpsall"}) {
        const int c = attrArx.indexOf(col);
        const double expected = (*rowById(jan.rows, "SUM"))[c].toDouble()
                                + (*rowById(feb.rows, "SUM"))[c].toDouble();
        QCOMPARE((*rowById(a->m_Rows, "SUM"))[c], QString::number(expected, 'f', 2));
    }

    a->ShowExcel->click();
    const QString path = arxivWorkbookPath(pNameRas.join(' '));
    QVERIFY(path.endsWith("/Архив потерь Приозерный РЭС.xlsx"));
    xlsx::Workbook book;
    QCOMPARE(xlsx::Workbook::load(path, &book), xlsx::ReadStatus::Ok);
    const int n = a->m_Rows.size();
    // every number of the short and the reporting form is a number cell
    QStringList numbersAsText;
    int numbers = 0;
    for (const int s : {0, 2})
        for (int r = s == 0 ? 10 : 9; r < (s == 0 ? 10 + 2 * n : 9 + n); ++r)
            for (int c = 2; c <= 17; ++c) {
                const xlsx::Cell cell = book.cell(s, r, c);
                numbers += cell.kind == xlsx::Cell::Number;
                bool isNumber = false;
                QString(cell.text).remove(" %").toDouble(&isNumber);
                if (cell.kind == xlsx::Cell::Text && isNumber)
                    numbersAsText << QString("%1:%2,%3 %4").arg(s).arg(r).arg(c).arg(cell.text);
            }
    QVERIFY2(numbersAsText.isEmpty(), qPrintable(QString("%1 numbers as text, %2 number cells: %3")
                                                     .arg(numbersAsText.size())
                                                     .arg(numbers)
                                                     .arg(numbersAsText.mid(0, 5).join("; "))));
    // the SUM row is the last one: upper row of the short form, its lenerp
    const xlsx::Cell sumLenerp = book.cell(0, 10 + 2 * (n - 1), 2);
    QCOMPARE(sumLenerp.kind, xlsx::Cell::Number);
    QCOMPARE(sumLenerp.number, arxNumber((*rowById(a->m_Rows, "SUM"))[attrArx.indexOf("lenerp")]));
    QCOMPARE(book.cellText(2, 9 + n - 1, 1), QString("Всего по РЭС"));

    // a month written into the archive while the window is open is shown
    runMonth(w, "3", 31);
    QCOMPARE(readArchive(env).size(), 3);
    QCOMPARE(tickableRows(a), (QList<int>{1, 2, 3}));
    delete w;
}

void TestArxivDemo::outcomeKeptInTheArchive()
{
    // January: ТП-104 of ф.10-01 of a type the book lacks (estimates);
    // February: the type again, but ф.10-03 given 20 GWh, which collapses
    // (not calculated). The archive keeps each month's outcome with its
    // results; its reports and workbook show it, alone and added up.
    TestEnv env;
    if (!demoDistrict(env))
        QSKIP("no demo working directory");
    const QString type = "nyzln=\"9\" nyzlk=\"10\" tip_el=\"2\" kod_el=\"ТМ-100/10";
    const QString energy = "dnfid=\"10-03\" podkl=\"2\" enerp=\"216.300\"";
    const QString centre = "ПС 110/10 кВ Приозерная, 1 СШ 10 кВ";
    const QString feeder1 = "ф.10-01 Поселок Приозерный";
    const QString feeder3 = "ф.10-03 Лесозавод";
    QWidget tree;
    auto *w = new CDlgRES("1,1", &tree);
    QVERIFY(env.editFile("uch_fid.xml", type + "\"", type + "х\""));
    runMonth(w, "1", 31);
    QVERIFY(env.editFile("uch_fid.xml", type + "х\"", type + "\""));
    QVERIFY(env.editFile("fider.xml", energy, "dnfid=\"10-03\" podkl=\"2\" enerp=\"20000.000\""));
    runMonth(w, "2", 28);

    // the archive's rows: their marks as the runs made them
    const QVector<ResPoter> stored = readArchive(env);
    QCOMPARE(stored.size(), 2);
    const QStringList *janFeeder = rowById(stored[0].rows, "1,1,1,1");
    const QStringList *febFeeder = rowById(stored[1].rows, "1,1,1,3");
    QVERIFY(janFeeder && febFeeder);
    QCOMPARE(calc::rowMarks(*janFeeder).flagsText(), QString("100"));
    QCOMPARE(calc::rowMarks(*febFeeder).flagsText(), QString("001"));
    QCOMPARE(calc::rowMarks(*rowById(stored[1].rows, "SUM")).missing, QStringList{feeder3});
    QVERIFY(calc::rowMarks(*rowById(stored[0].rows, "6kV")).isEmpty());
    // a reader of the 27 columns alone reads every row as before
    QCOMPARE(janFeeder->mid(0, attrArx.size()).size(), attrArx.size());

    w->ArxivRES->click();
    CDlgArxiv *a = w->m_pArxiv;
    QVERIFY(a);
    // January alone: the estimate in the feeder's row and every total
    tick(a, {1});
    a->ShowButton->click();
    for (const QString &title : {QString(kEnergyReportTitle), QString(kPowerReportTitle)}) {
        const QStringList names = pageNames(env, title);
        for (const QString &n : {feeder1, "Всего по " + centre, QString("Всего по 10 кВ"),
                                 QString("Всего по РЭС")})
            QVERIFY2(names.contains(n + " (оценка)"), qPrintable(title + ": " + n));
        QVERIFY2(names.contains("Всего по 6 кВ и ниже"), qPrintable(title));
        if (title == kEnergyReportTitle)
            a->ShowPower->click();
    }
    // both months: the totals miss ф.10-03 of February and say so, its own
    // row was calculated in one month only
    tick(a, {1, 2});
    a->ShowButton->click();
    const QStringList names = pageNames(env, kEnergyReportTitle);
    const QString sum = "Всего по РЭС (оценка) (без фидеров: " + feeder3 + ")";
    QVERIFY2(names.contains(sum), qPrintable(names.join(" | ")));
    QVERIFY(names.contains(feeder3 + " Отключен 2.00 дней (рассчитан не за все периоды)"));
    QVERIFY(QString::fromUtf8(env.readFile("html/" + reportPageName(kEnergyReportTitle) + ".html"))
                .contains("(без фидеров: …)</b> — названные фидера не рассчитаны"));
    // the workbook: the names of its three forms, and what the marks mean
    a->ShowExcel->click();
    xlsx::Workbook book;
    QCOMPARE(xlsx::Workbook::load(arxivWorkbookPath(pNameRas.join(' ')), &book),
             xlsx::ReadStatus::Ok);
    const int n = a->m_Rows.size();
    QCOMPARE(book.cellText(0, 10 + 2 * (n - 1), 1), sum);
    QCOMPARE(book.cellText(1, 13 + 3 * (n - 1), 1), sum);
    QCOMPARE(book.cellText(2, 9 + n - 1, 1), sum);
    QVERIFY(book.cellText(2, 9 + n + 1, 1).startsWith("(оценка) — "));
    delete w;
}

QTEST_MAIN(TestArxivDemo)
#include "tst_arxivdemo.moc"
