// Benchmark, run by hand: a year of a large enterprise in the archive window
// (twelve months and the year, thousands of rows each): the months combined
// into the energy and power reports and the workbook.
#include "ArxivFixture.h"
#include "ArxivForms.h"
#include "HtmlReport.h"
#include "Xlsx.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 5000;
    TestEnv env;
    QDir().mkpath(env.path("html"));
    pNameRas = QStringList{"Энергосеть"};

    QVector<ResPoter> blocks;
    for (int m = 1; m <= 13; ++m) {
        TableRows r;
        r.reserve(rows);
        // every month lists the rows in another order
        for (int i = 0; i < rows; ++i) {
            const int k = (i * 7919 + m * 31) % rows;
            r.append(fx::row("1," + QString::number(k), "ЦП " + QString::number(k),
                             {{"lenerp", "123.456"}, {"dwpsuml", "1.5"}, {"sump", "20"}}));
        }
        blocks.append(fx::block("2025", QString::number(m), "1", "0", "000", r));
    }
    fx::writeArchive(env, blocks);

    QTextStream out(stdout);
    QElapsedTimer t;
    t.start();
    out << "file read alone: " << readArxivFile(env.path("arxiv10.xml")).size() << " blocks, "
        << t.restart() << " ms\n";
    CDlgArxiv *w = fx::open("1", "0", "2025");
    out << "open (read " << 13 * rows << " rows): " << t.restart() << " ms\n";
    // the months (the year's record holds them: it is not added to them)
    for (int m = 1; m <= 12; ++m)
        fx::tick(w, {m});
    w->ShowButton->click();
    out << "energy report: " << t.restart() << " ms\n";
    w->ShowPower->click();
    out << "power report: " << t.restart() << " ms\n";
    w->ShowExcel->click();
    out << "workbook: " << t.restart() << " ms\n";

    // the steps of the reports apart
    {
        QVector<const TableRows *> all;
        for (int i = 0; i < w->m_Records.size(); ++i)
            all.append(&w->recordRows(i));
        t.restart();
        const TableRows sum = combineById(all);
        out << "  combine: " << t.restart() << " ms\n";
        const QStringList body = energyReportBody(sum, 1, QString());
        out << "  energy page lines: " << t.restart() << " ms\n";
        const QString page = reportPageText(kEnergyReportTitle, "2025", body, 1);
        out << "  energy page text: " << t.restart() << " ms (" << page.size() / 1024 << " KB)\n";
        xlsx::Workbook book;
        buildArxivWorkbook(book, sum, ArxivFormTexts{" Энергосеть", "2025 год", ""});
        out << "  workbook cells: " << t.restart() << " ms\n";
        book.save(env.path("bench.xlsx"));
        out << "  workbook save: " << t.restart() << " ms\n";
    }
    env.ui.answers = {false};
    w->DelButton->click();
    out << "delete all periods: " << t.restart() << " ms\n";
    delete w;
    return 0;
}
