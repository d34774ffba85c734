// Two monthly runs of a demo district, merged into the archive and drawn
// back through the archive window of the district window.
#include "ArxivFixture.h"
#include "ArxivForms.h"
#include "CDlgRES.h"
#include "HtmlReport.h"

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
};

void TestArxivDemo::twoMonthsOfADistrict()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("res.xml")) || !QFile::exists(env.path("zentr.xml")))
        QSKIP("no demo working directory");
    QDir(Lorva_PATH).mkpath("html");
    pT_sr = -8.5;
    pk_Nagr = 1.0;
    UROV = 1;
    NPES = "1";
    NRES = "1";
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

QTEST_MAIN(TestArxivDemo)
#include "tst_arxivdemo.moc"
