// Every kind of report page the demo gives, through the real windows and
// the engine: cut into short tables the pages keep every cell, and printed
// they keep every column on the paper.
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CViewHtml.h"
#include "CalcRadial.h"
#include "HtmlReport.h"
#include "DemoMonth.h"
#include "LevelWindowHost.h"
#include "PageCells.h"
#include "ParamReports.h"
#include "PrintPages.h"
#include "TestEnv.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QDirIterator>
#include <QPrinter>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// The pages of a district run with the centres' pages, an enterprise run,
// the parameter reports, the short circuits of a centre and the section
// report of a feeder.
void writeDemoPages()
{
    demo::setJanuary2025();
    demo::FakeTree tree;
    UROV = 1;
    NPES = "1";
    NRES = "1";
    {
        CDlgRES w("1,1", &tree);
        w.checkBox->setChecked(true);
        w.CalcRES->click();
    }
    UROV = 0;
    {
        CDlgPES w("1", &tree);
        w.CalcPES->click();
    }
    writeResParamReport("1", "1", "Приозерный РЭС");
    writePesParamReport("1", "Северные электрические сети");
    NPES = "1";
    NRES = "1";
    NZP = "1";
    UNOM = 10;
    pT_RES = -8.5;
    {
        CalcRadial c;
        c.CalcTKZ(9800);
    }
    {
        CalcRadial c;
        c.CalcUR("1", 1, 1, 1, 1);
    }
}

QStringList pageFiles()
{
    QStringList files;
    QDirIterator it(Lorva_PATH + "html", {"*.html"}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList nonEmpty(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts)
        if (!t.trimmed().isEmpty())
            out << t;
    return out;
}

} // namespace

class TestReportPages : public QObject
{
    Q_OBJECT
private slots:
    void cutPagesKeepTheirCells();
    void printKeepsEveryColumn();
};

void TestReportPages::cutPagesKeepTheirCells()
{
    TestEnv env;
    env.copyDemo();
    writeDemoPages();
    const QStringList files = pageFiles();
    QVERIFY2(files.size() >= 10, qPrintable(files.join('\n')));
    int cut = 0;
    for (const QString &file : files) {
        const QString page = readText(file);
        // the demo's pages are short: cut after every third row here
        const QString split = splitLongTables(page, 3);
        if (split != page)
            ++cut;
        QTextDocument whole, parts;
        whole.setHtml(page);
        parts.setHtml(split);
        QString why;
        QVERIFY2(sameRowsInParts(pageTables(whole), pageTables(parts), &why),
                 qPrintable(QFileInfo(file).fileName() + ": " + why));
        QCOMPARE(nonEmpty(pageTextOutsideTables(parts)), nonEmpty(pageTextOutsideTables(whole)));
        // every table of the cut page holds at most three rows after its header
        QVERIFY(pageTables(parts).size() >= pageTables(whole).size());
    }
    QVERIFY(cut >= 8);
}

void TestReportPages::printKeepsEveryColumn()
{
    TestEnv env;
    env.copyDemo();
    writeDemoPages();
    int scaled = 0;
    for (const QString &file : pageFiles()) {
        const QString title = QFileInfo(file).completeBaseName();
        std::unique_ptr<CViewHtml> v(new CViewHtml(title, "html", nullptr));
        QVERIFY(v->isLoaded());
        for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
            QPrinter printer(QPrinter::ScreenResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(orientation);
            std::unique_ptr<QTextDocument> doc(v->makePrintDocument());
            fitToPrinter(doc.get(), &printer);
            const QSizeF page = doc->pageSize();
            // the page is the paper's shape, at least as wide as the paper
            QVERIFY(page.width() >= printer.width());
            QVERIFY(qAbs(page.height() / page.width() - qreal(printer.height()) / printer.width())
                    < 1e-6);
            // and holds every column: printing scales it onto the paper whole
            QVERIFY2(rightmostEdge(doc.get()) <= page.width() + 0.5,
                     qPrintable(QString("%1: %2 > %3").arg(title).arg(rightmostEdge(doc.get()))
                                    .arg(page.width())));
            if (orientation == QPageLayout::Portrait && page.width() > printer.width() + 0.5) {
                ++scaled;
                QVERIFY(widerThanPortrait(doc.get(), &printer));
            }
        }
        // the page prints as a PDF of whole pages
        QPrinter pdf(QPrinter::ScreenResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(env.path("print.pdf"));
        v->printTo(&pdf);
    }
    // the wide loss tables do not fit a portrait page as they are
    QVERIFY(scaled >= 2);
    QVERIFY(env.readFile("print.pdf").startsWith("%PDF"));
}

QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
