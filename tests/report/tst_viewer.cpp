#include "BoldCells.h"
#include "SameDocument.h"
#include "TableBuild.h"
#include "CViewHtml.h"
#include "PieceLayout.h"
#include "HtmlReport.h"
#include "ViewerPages.h"
#include "PageCells.h"
#include "PrintPages.h"
#include "PrintPreview.h"
#include "ReportFiles.h"
#include "NotRegularFiles.h"
#include "TestEnv.h"
#include "WindowFit.h"
#include "WindowPlace.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

#include <functional>
#include <memory>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <QTimer>
#include <QAction>
#include <QGraphicsView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <QThread>

namespace {

void processDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int pdfPages(const QByteArray &pdf)
{
    int n = 0;
    auto it = QRegularExpression("/Type\\s*/Page[^s]").globalMatch(QString::fromLatin1(pdf.constData(), pdf.size()));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// The preview the viewer's button opens (the click returns with it shown).
CPrintPreview *openPreview(CViewHtml *v)
{
    QSet<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets())
        before.insert(w);
    v->m_PreviewButton->click();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<CPrintPreview *>(w))
            if (!before.contains(p) && p->isVisible())
                return p;
    return nullptr;
}

// Runs the event loop until the preview has all its pages laid out; the
// rounds it took.
int layOutAll(CPrintPreview *p)
{
    int rounds = 0;
    for (; !p->isLaidOut() && rounds < 100000; ++rounds)
        QCoreApplication::processEvents();
    return rounds;
}

// White paper of the image's size.
QImage blankPaper(const QImage &image)
{
    QImage blank(image.size(), image.format());
    blank.fill(Qt::white);
    return blank;
}

// Page n of a document laid out by fitToPrinter for printer, on its paper
// as the printer prints it: the printable area at its margins, the page
// scaled onto it.
QImage printedPage(QTextDocument *doc, QPrinter &printer, int n)
{
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    const QSizeF page = doc->pageSize();
    QImage image(QSize(qRound(paper.width()), qRound(paper.height())), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.topLeft() - paper.topLeft());
    painter.scale(printer.width() / page.width(), printer.height() / page.height());
    const QRectF view(0, (n - 1) * page.height(), page.width(), page.height());
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc->documentLayout()->draw(&painter, context);
    return image;
}

} // namespace

class TstViewer : public QObject
{
    Q_OBJECT
private slots:
    void opensPageOfTitle_data();
    void opensPageOfTitle();
    void kindIsCaseSensitive();
    void showsLogAsPlainText();
    void missingFileShowsNothing();
    void specialFileIsRefused_data();
    void specialFileIsRefused();
    void searchWalksBothWays();
    void searchTextIsTakenAsTyped();
    void enterInSearchLineSearchesForward();
    void printsCurrentContentToPdf();
    void previewPaintsPages();
    void printsPageByPage();
    void numberCellsStayWhole();
    void viewersCascade();
    void opensWithinScreen();
    void fitRule_data();
    void fitRule();
    void fitRuleWithLayout_data();
    void fitRuleWithLayout();
    void placedBesideOpenerMovedBack();
    void longPageInPieces();
    void longLogInPieces();
    void longPageLaidOutWhereShown();
    void wholePageWhenAsked_data();
    void wholePageWhenAsked();
    void closedWhileLoading();
    void viewersLoadInTurn();
    void pagesMadeWhileACommandWritesPages();
    void boldCellsAsTags_data();
    void boldCellsAsTags();
    void boldCellsParseAsWritten();
    void tablesWithinTablesNeverCut();
    void hostilePagesShowWhatTheParserShows_data();
    void hostilePagesShowWhatTheParserShows();
    void bodyStyleChangesBetweenPieces();
    void previewShowsPrintedPages_data();
    void previewShowsPrintedPages();
    void previewWaitsWhileACommandRuns();
    void previewKeepsImagesOfPagesInView();
    void previewPrints();
};

void TstViewer::opensPageOfTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("page name from the page writer") << QString("Ф-1\u22152");
    QTest::newRow("title with slash") << "Ф-1/2";
}

void TstViewer::opensPageOfTitle()
{
    QFETCH(QString, name);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    HtmlBody("Ф-1/2", "Май 2024", {"<th>Итог</th></tr><tr><td>12.500</td></tr></table>"}, 1);
    QCOMPARE(env.ui.texts("viewer"), QStringList{"Ф-1/2"});

    QPointer<CViewHtml> v = new CViewHtml(name, "html", nullptr);
    QVERIFY(v->isLoaded());
    QVERIFY(v->isVisible());
    QVERIFY(v->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(v->windowTitle(), name);
    QCOMPARE(v->filePath(), env.path(QString("html/Ф-1\u22152.html")));
    QCOMPARE(v->pos(), QPoint(20, 20));
    const QString text = v->textEdit->toPlainText();
    QVERIFY(text.contains("Ф-1/2 ("));
    QVERIFY(text.contains("Расчетный период: Май 2024"));
    QVERIFY(text.contains("12.500"));
    QVERIFY(!text.contains("<td>"));
    QCOMPARE(v->textEdit->document()->defaultFont().pointSize(), 12);
    QVERIFY(v->textEdit->document()->defaultFont().bold());
    v->close();
    processDeletes();
    QVERIFY(v.isNull());
}

void TstViewer::kindIsCaseSensitive()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    HtmlBody("R", "", {}, 0);
    QPointer<CViewHtml> v = new CViewHtml("R", "HTML", nullptr);
    QCOMPARE(v->filePath(), env.path("R"));
    QVERIFY(!v->isLoaded());
    QVERIFY(!v->isVisible());
    processDeletes();
    QVERIFY(v.isNull());
    // the same name as plain text finds a file of that name
    env.writeFile("R", "<b>как есть</b>");
    v = new CViewHtml("R", "HTML", nullptr);
    QVERIFY(v->isLoaded());
    QCOMPARE(v->textEdit->toPlainText(), QString("<b>как есть</b>"));
    delete v;
}

void TstViewer::showsLogAsPlainText()
{
    TestEnv env;
    SaveLog("Ошибки в участках фидера.log", {"**** <b>узел</b> 5", "* вторая"});
    QCOMPARE(env.ui.texts("viewer"), QStringList{"Ошибки в участках фидера.log"});
    QPointer<CViewHtml> v = new CViewHtml("Ошибки в участках фидера.log", "", nullptr);
    QVERIFY(v->isLoaded());
    QVERIFY(v->isVisible());
    QCOMPARE(v->windowTitle(), QString("Ошибки в участках фидера.log"));
    QCOMPARE(v->textEdit->toPlainText(), QString("**** <b>узел</b> 5\n* вторая\n"));
    delete v;
}

void TstViewer::missingFileShowsNothing()
{
    TestEnv env;
    QPointer<CViewHtml> v = new CViewHtml("нет такого", "html", nullptr);
    QVERIFY(!v->isLoaded());
    QVERIFY(!v->isVisible());
    v->m_ValueFind->setText("x");
    v->FindTextInEditor(false);  // no document: nothing happens
    v->OnPrintPreviewClick(false);
    processDeletes();
    QVERIFY(v.isNull());
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstViewer::specialFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("viewerKind");
    for (const char *kind : {"fifo", "socket", "device"}) {
        QTest::newRow(qPrintable(QString("page, %1").arg(kind))) << kind << "html";
        QTest::newRow(qPrintable(QString("log, %1").arg(kind))) << kind << "";
    }
}

void TstViewer::specialFileIsRefused()
{
    // a FIFO, socket or device at a page's or a log's name: the viewer does
    // not wait for a writer, shows nothing and says what is there
    QFETCH(QString, kind);
    QFETCH(QString, viewerKind);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    const QString name = "Потери в сети 10 кВ";
    const QString path = viewerKind == "html" ? env.path("html/" + name + ".html") : env.path(name);
    const SpecialFile special(path, kind);
    QVERIFY(special.made());
    QPointer<CViewHtml> v;
    bool released = false;
    {
        const FifoWatchdog watchdog(path);
        v = new CViewHtml(name, viewerKind, nullptr);
        released = watchdog.released();
    }
    qInfo("%s: %s; told: %s", QTest::currentDataTag(),
          released ? "blocked (released by a writer after 3 s)" : "ended",
          qPrintable(env.ui.texts("notice").join(" | ")));
    QVERIFY2(!released, "the viewer waited for a writer");
    QVERIFY(!v->isLoaded());
    QVERIFY(!v->isVisible());
    processDeletes();
    QVERIFY(v.isNull());
    QCOMPARE(env.ui.count("notice"), 1);
    const QString told = env.ui.events[0].text;
    QVERIFY2(told.contains(path) && told.endsWith(": на месте файла " + special.kindText()),
             qPrintable(told));
    QVERIFY(special.unchanged());
}

void TstViewer::searchWalksBothWays()
{
    TestEnv env;
    const QString content = "Потери в линиях.\nНагрузочные потери.\nИтого ПОТЕРИ: 5\nконец";
    env.writeFile("s.log", content.toUtf8());
    std::unique_ptr<CViewHtml> v(new CViewHtml("s.log", "", nullptr));
    QVERIFY(v->isLoaded());
    const QString plain = v->textEdit->toPlainText();
    QVector<int> hits;
    for (int i = plain.indexOf("потери", 0, Qt::CaseInsensitive); i >= 0;
         i = plain.indexOf("потери", i + 1, Qt::CaseInsensitive))
        hits << i;
    QCOMPARE(hits.size(), 3);

    v->m_ValueFind->setText("потери");
    for (int k = 0; k < 3; ++k) {
        v->m_ActNext->click();
        QCOMPARE(v->textEdit->textCursor().selectionStart(), hits[k]);
        QCOMPARE(v->textEdit->textCursor().selectedText().toLower(), QString("потери"));
    }
    v->m_ActNext->click();  // no wrap: stays on the last
    QCOMPARE(v->textEdit->textCursor().selectionStart(), hits[2]);
    v->m_ActPrev->click();
    QCOMPARE(v->textEdit->textCursor().selectionStart(), hits[1]);
    v->m_ActPrev->click();
    QCOMPARE(v->textEdit->textCursor().selectionStart(), hits[0]);
    v->m_ActPrev->click();  // stays on the first
    QCOMPARE(v->textEdit->textCursor().selectionStart(), hits[0]);
    v->OnActNextClick(false);
    QCOMPARE(v->textEdit->textCursor().selectionStart(), hits[1]);
}

void TstViewer::searchTextIsTakenAsTyped()
{
    TestEnv env;
    env.writeFile("s.log", QString("абв потери\nпотери где").toUtf8());
    std::unique_ptr<CViewHtml> v(new CViewHtml("s.log", "", nullptr));
    v->m_ValueFind->setText(" ПОТЕРИ");  // leading blank kept, case ignored
    v->FindTextInEditor(false);
    QCOMPARE(v->textEdit->textCursor().selectionStart(), 3);
    QCOMPARE(v->textEdit->textCursor().selectedText(), QString(" потери"));
    v->FindTextInEditor(false);  // the second "потери" has no blank before it
    QCOMPARE(v->textEdit->textCursor().selectionStart(), 3);

    v->m_ValueFind->setText("");
    v->FindTextInEditor(true);
    QCOMPARE(v->textEdit->textCursor().selectionStart(), 3);
    v->m_ValueFind->setText("нет");
    v->FindTextInEditor(false);
    QCOMPARE(v->textEdit->textCursor().selectedText(), QString(" потери"));
}

void TstViewer::enterInSearchLineSearchesForward()
{
    TestEnv env;
    env.writeFile("s.log", QString("потери 1\nпотери 2\nпотери 3\nпотери 4").toUtf8());
    std::unique_ptr<CViewHtml> v(new CViewHtml("s.log", "", nullptr));
    QVERIFY(v->isLoaded());
    v->m_ValueFind->setText("потери");
    auto hit = [&v] {
        const QTextCursor c = v->textEdit->textCursor();
        return c.hasSelection() ? v->textEdit->toPlainText().mid(c.selectionEnd() + 1, 1) : QString();
    };
    QCOMPARE(hit(), QString());  // the text alone searches nothing
    QTest::keyClick(v->m_ValueFind, Qt::Key_Return);
    QCOMPARE(hit(), QString("1"));
    QTest::keyClick(v->m_ValueFind, Qt::Key_Enter);  // the keypad's key too
    QCOMPARE(hit(), QString("2"));
    QTest::keyClick(v->m_ValueFind, Qt::Key_Return);
    QCOMPARE(hit(), QString("3"));
    v->m_ActPrev->click();
    QCOMPARE(hit(), QString("2"));
    QTest::keyClick(v->m_ValueFind, Qt::Key_Return);  // forward again
    QCOMPARE(hit(), QString("3"));
    QTest::keyClick(v->m_ValueFind, Qt::Key_Return);
    QTest::keyClick(v->m_ValueFind, Qt::Key_Return);  // no wrap at the end
    QCOMPARE(hit(), QString("4"));
    QCOMPARE(v->m_ValueFind->text(), QString("потери"));
}

void TstViewer::printsCurrentContentToPdf()
{
    TestEnv env;
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QString("строка журнала %1").arg(i);
    SaveLog("long.log", lines);
    env.writeFile("short.log", "одна строка");

    std::unique_ptr<CViewHtml> v(new CViewHtml("short.log", "", nullptr));
    QTest::keyClick(v->textEdit, Qt::Key_End, Qt::ControlModifier);
    typeText(v->textEdit, " и вписанный текст");
    std::unique_ptr<QTextDocument> doc(v->makePrintDocument());
    QCOMPARE(doc->toPlainText(), QString("одна строка и вписанный текст"));

    auto printPdf = [&env](const CViewHtml &viewer, const QString &file) {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(env.path(file));
        viewer.printTo(&printer);
    };  // the file is complete once the printer is gone
    printPdf(*v, "short.pdf");
    const QByteArray shortPdf = env.readFile("short.pdf");
    QVERIFY(shortPdf.startsWith("%PDF"));
    QCOMPARE(pdfPages(shortPdf), 1);

    std::unique_ptr<CViewHtml> lv(new CViewHtml("long.log", "", nullptr));
    printPdf(*lv, "long.pdf");
    QVERIFY(pdfPages(env.readFile("long.pdf")) > 3);
}

void TstViewer::previewPaintsPages()
{
    // the preview is a window of its own: the click returns with it shown
    TestEnv env;
    env.writeFile("p.log", "для предпросмотра");
    std::unique_ptr<CViewHtml> v(new CViewHtml("p.log", "", nullptr));
    env.ui.clear();
    QPointer<CPrintPreview> preview = openPreview(v.get());
    QVERIFY(preview);
    QVERIFY(!preview->isModal());
    QVERIFY(preview->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(preview->windowTitle().endsWith("p.log"));
    layOutAll(preview);
    QCOMPARE(preview->pageCount(), 1);
    QCOMPARE(preview->readyPages(), 1);
    QCOMPARE(preview->m_PageCount->text(), QString("из 1"));
    QCOMPARE(preview->orientation(), QPageLayout::Portrait);
    QVERIFY(preview->m_Portrait->isChecked() && !preview->m_Landscape->isChecked());
    // the copy's layout is told to the waiting window
    QVERIFY(env.ui.waitTitles.contains("Предварительный просмотр"));
    QVERIFY(!env.ui.waitOpen);
    // shown on the screen as on paper
    const QImage page = preview->pageImage(1, preview->zoom());
    QVERIFY(page != blankPaper(page));
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    preview->m_Scroll->widget()->repaint();
    QCOMPARE(preview->keptImages(), 1);
    preview->close();
    processDeletes();
    QVERIFY(preview.isNull());
}

void TstViewer::printsPageByPage()
{
    // printing draws the pages one by one, telling the waiting window, and
    // gives the pages the document's own printing gives
    TestEnv env;
    QStringList lines;
    for (int i = 1; i <= 400; ++i)
        lines << QString("строка журнала %1").arg(i);
    SaveLog("long.log", lines);
    std::unique_ptr<CViewHtml> v(new CViewHtml("long.log", "", nullptr));
    auto print = [&](const QString &file, bool viewer, int from, int to) {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(env.path(file));
        printer.setFromTo(from, to);
        if (viewer) {
            v->printTo(&printer);
        } else {
            std::unique_ptr<QTextDocument> doc(v->makePrintDocument());
            fitToPrinter(doc.get(), &printer);
            doc->print(&printer);
        }
        return file;
    };
    env.ui.clear();
    const int pages = pdfPages(env.readFile(print("viewer.pdf", true, 0, 0)));
    QVERIFY(pages > 5);
    QCOMPARE(env.ui.waitTitles, QStringList{"Печать отчета"});
    QVERIFY(env.ui.waitTexts.contains("Печать страниц"));
    QVERIFY(env.ui.waitSteps >= pages);
    QVERIFY(!env.ui.waitOpen);
    QCOMPARE(pdfPages(env.readFile(print("qt.pdf", false, 0, 0))), pages);
    // a page range, also one reaching beyond the last page
    const struct {
        int from, to, printed;
    } ranges[] = {{2, 3, 2}, {pages, pages + 5, 1}, {1, 1, 1}};
    for (const auto &r : ranges) {
        QCOMPARE(pdfPages(env.readFile(print("range.pdf", true, r.from, r.to))), r.printed);
        QCOMPARE(pdfPages(env.readFile(print("range.pdf", false, r.from, r.to))), r.printed);
    }
}

// Blocks of the number cells, each laid out without breaking.
int wholeNumberCells(QTextDocument *doc)
{
    int n = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!b.text().startsWith("2756.900"))
            continue;
        if (!b.blockFormat().nonBreakableLines())
            return -1;
        // the value and the percentage: two lines, as the page says
        if (b.layout()->lineCount() != 2)
            return -1;
        ++n;
    }
    return n;
}

void TstViewer::numberCellsStayWhole()
{
    // a report wider than the window: the number cells keep their width and
    // the table grows (the viewer scrolls) instead of breaking a number
    TestEnv env;
    QDir().mkpath(env.path("html"));
    QString row = "<td align='center'>ф.10-12 Агрокомплекс</td>";
    for (int i = 0; i < 14; ++i)
        row += "<td align='center'>2756.900<br>12.34 %</td>";
    HtmlBody("Широкая", "", {row + "</tr></table>"}, 1);
    QPointer<CViewHtml> v = new CViewHtml("Широкая", "html", nullptr);
    QVERIFY(v->isLoaded());
    QTextDocument *doc = v->textEdit->document();
    const int width = v->textEdit->viewport()->width();
    QCOMPARE(qRound(doc->textWidth()), width);
    QVERIFY(doc->size().width() > width);
    QCOMPARE(wholeNumberCells(doc), 14);
    // a name wraps between its words, never inside one
    QCOMPARE(doc->defaultTextOption().wrapMode(), QTextOption::WordWrap);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!b.text().startsWith("ф.10-12"))
            continue;
        for (int i = 1; i < b.layout()->lineCount(); ++i) {
            const int at = b.layout()->lineAt(i).textStart();
            QVERIFY2(!b.text()[at - 1].isLetter() || !b.text()[at].isLetter(),
                     qPrintable(b.text()));
        }
    }
    // the print preview prints them whole as well
    std::unique_ptr<QTextDocument> printed(v->makePrintDocument());
    printed->setTextWidth(width);
    QVERIFY(printed->size().width() > width);
    QCOMPARE(wholeNumberCells(printed.get()), 14);
    v->close();
    processDeletes();
}

void TstViewer::viewersCascade()
{
    // the pages and the log of one calculation do not lie on top of each other
    TestEnv env;
    QDir().mkpath(env.path("html"));
    for (const char *t : {"A", "B", "C"})
        HtmlBody(t, "", {"</tr></table>"}, 0);
    QPointer<CViewHtml> a = new CViewHtml("A", "html", nullptr);
    QPointer<CViewHtml> missing = new CViewHtml("нет такой", "html", nullptr);  // never shown
    QPointer<CViewHtml> b = new CViewHtml("B", "html", nullptr);
    QPointer<CViewHtml> c = new CViewHtml("C", "html", nullptr);
    QCOMPARE(a->pos(), QPoint(20, 20));
    QCOMPARE(b->pos(), QPoint(50, 50));
    QCOMPARE(c->pos(), QPoint(80, 80));
    // a closed viewer's place is taken again
    b->close();
    processDeletes();
    QVERIFY(b.isNull() && missing.isNull());
    QPointer<CViewHtml> d = new CViewHtml("B", "html", nullptr);
    QCOMPARE(d->pos(), QPoint(50, 50));
    for (CViewHtml *v : {a.data(), c.data(), d.data()})
        v->close();
    processDeletes();
    QPointer<CViewHtml> e = new CViewHtml("C", "html", nullptr);
    QCOMPARE(e->pos(), QPoint(20, 20));
    e->close();
    processDeletes();
}

void TstViewer::opensWithinScreen()
{
    // the form's 1003 x 794 is larger than the offscreen screen: every viewer
    // of a cascade lies wholly on it, frame and title bar included
    TestEnv env;
    QDir().mkpath(env.path("html"));
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(room.width() < 1003 && room.height() < 794);
    std::vector<std::unique_ptr<CViewHtml>> viewers;
    for (int i = 0; i < 4; ++i) {
        const QString title = QString("Страница %1").arg(i);
        HtmlBody(title, "", {"</tr></table>"}, 0);
        viewers.emplace_back(new CViewHtml(title, "html", nullptr));
        const CViewHtml &v = *viewers.back();
        QCOMPARE(v.pos(), QPoint(20 + 30 * i, 20 + 30 * i));
        QVERIFY2(room.contains(QRect(v.pos(), v.size() + QSize(8, 40))),
                 qPrintable(QString("%1x%2").arg(v.width()).arg(v.height())));
        QVERIFY(v.width() >= room.width() * 3 / 4);
    }
}

void TstViewer::fitRule_data()
{
    // on the offscreen screen of 800 x 600 with a frame of 8 x 40
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("fittedPos");
    QTest::addColumn<QSize>("fittedSize");
    QTest::newRow("fits as it is") << QPoint(50, 60) << QSize(704, 419)
                                   << QPoint(50, 60) << QSize(704, 419);
    QTest::newRow("larger than the screen") << QPoint(0, 0) << QSize(1750, 850)
                                            << QPoint(0, 0) << QSize(792, 560);
    QTest::newRow("a little out: smaller where it stands") << QPoint(20, 20) << QSize(1003, 794)
                                                           << QPoint(20, 20) << QSize(772, 540);
    QTest::newRow("far out: moved back") << QPoint(500, 400) << QSize(600, 300)
                                         << QPoint(192, 260) << QSize(600, 300);
    QTest::newRow("above and left of the screen") << QPoint(-50, -30) << QSize(300, 200)
                                                  << QPoint(0, 0) << QSize(300, 200);
}

void TstViewer::fitRule()
{
    QFETCH(QPoint, pos);
    QFETCH(QSize, size);
    QFETCH(QPoint, fittedPos);
    QFETCH(QSize, fittedSize);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    QWidget w;
    w.setMinimumSize(900, 100);  // a minimum beyond the screen gives way
    w.move(pos);
    fitWindowToScreen(&w, size);
    QCOMPARE(w.pos(), fittedPos);
    QCOMPARE(w.size(), fittedSize);
    // without a size the window keeps its own, within the screen
    fitWindowToScreen(&w);
    QCOMPARE(w.pos(), fittedPos);
    QCOMPARE(w.size(), fittedSize);
}

void TstViewer::fitRuleWithLayout_data()
{
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QPoint>("fittedPos");
    QTest::addColumn<QSize>("fittedSize");
    QTest::newRow("fitted at the size it is shown at")
        << QSize(500, 300) << QPoint(500, 400) << QPoint(292, 260) << QSize(500, 300);
    QTest::newRow("a little out: moved, not cut below its layout")
        << QSize(500, 300) << QPoint(350, 60) << QPoint(292, 60) << QSize(500, 300);
    QTest::newRow("a layout beyond the screen gives way")
        << QSize(1000, 700) << QPoint(500, 400) << QPoint(0, 0) << QSize(792, 560);
}

void TstViewer::fitRuleWithLayout()
{
    // a window smaller than its layout needs grows when shown: it is fitted
    // at that size
    QFETCH(QSize, content);
    QFETCH(QPoint, pos);
    QFETCH(QPoint, fittedPos);
    QFETCH(QSize, fittedSize);
    QWidget w;
    auto *layout = new QVBoxLayout(&w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget;
    inner->setMinimumSize(content);
    layout->addWidget(inner);
    w.move(pos);
    fitWindowToScreen(&w, QSize(100, 100));
    QCOMPARE(w.pos(), fittedPos);
    QCOMPARE(w.size(), fittedSize);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), fittedSize);
}

void TstViewer::placedBesideOpenerMovedBack()
{
    // a window opening beside another near the screen's right edge is moved
    // back whole, not cut where it stands
    QWidget opener;
    opener.resize(300, 200);
    opener.move(300, 100);
    opener.show();
    QVERIFY(QTest::qWaitForWindowExposed(&opener));
    QWidget w;
    w.resize(500, 300);
    placeWindow(&w, &opener);
    QCOMPARE(w.size(), QSize(500, 300));
    QCOMPARE(w.pos(), QPoint(800 - 500 - 8, opener.frameGeometry().top() + 30));
}

namespace {

// A page of rows in tables cut by the page writer in the html folder; its text.
QString writeLongPage(TestEnv &env, int rows)
{
    ::writeLongPage("Длинная страница", rows);
    return QString::fromUtf8(env.readFile("html/Длинная страница.html"));
}

// The document shown is the one the whole page gives at once.
void compareWithWhole(QTextDocument *shown, const QString &page)
{
    QTextDocument whole;
    whole.setDefaultFont(shown->defaultFont());
    whole.setHtml(page);
    QCOMPARE(shown->toPlainText(), whole.toPlainText());
    QCOMPARE(pageTables(*shown), pageTables(whole));
    QCOMPARE(pageTextOutsideTables(*shown), pageTextOutsideTables(whole));
    // the cells keep their fonts (the page's body style) in every piece
    QCOMPARE(shown->blockCount(), whole.blockCount());
    for (QTextBlock a = shown->begin(), b = whole.begin(); a.isValid(); a = a.next(), b = b.next()) {
        QVERIFY2(a.charFormat().font() == b.charFormat().font(),
                 qPrintable(QString::number(a.blockNumber()) + " " + a.text() + " | "
                            + a.charFormat().font().toString() + " | "
                            + b.charFormat().font().toString()));
        QCOMPARE(a.blockFormat().alignment(), b.blockFormat().alignment());
    }
}

// Runs rounds of the event loop (all of them until the page is whole when
// rounds < 0), each waiting for an event; the rounds run, or -1 when a round
// added more than it should: a log adds one piece a round; a page is made
// whole on threads, the windows' thread showing its first screen till then
// and the whole page in one round.
int runLoading(CViewHtml *v, int rounds = -1)
{
    const bool page = v->filePath().endsWith(".html");
    int n = 0;
    while (!v->isFullyLoaded() && (rounds < 0 || n < rounds) && n < 100000) {
        const QTextDocument *shown = v->textEdit->document();
        const int blocks = shown->blockCount(), before = v->piecesLoaded();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (page ? !v->isFullyLoaded() && (v->textEdit->document() != shown || shown->blockCount() != blocks)
                 : v->piecesLoaded() > before + 1)
            return -1;
        ++n;
    }
    return n;
}

} // namespace

void TstViewer::longLogInPieces()
{
    // a long log opens with its first lines and takes in the rest from the
    // event loop; the text is the file's, line by line, with its line ends
    TestEnv env;
    QStringList lines;
    for (int i = 0; i < 30000; ++i)
        lines << QString("--------------------- ф.%1 ул. Садовая ---------------------").arg(i)
              << (i % 3 ? QString() : QString("...*** Не задана сеть 0,4 кВ для расчета потерь. %1").arg(i));
    SaveLog("Ошибки при расчете потерь.log", lines);
    QPointer<CViewHtml> v = new CViewHtml("Ошибки при расчете потерь.log", "", nullptr);
    QVERIFY(v->isLoaded());
    QVERIFY(v->pieceCount() >= 5);
    QVERIFY(v->piecesLoaded() >= 1 && !v->isFullyLoaded());
    QVERIFY(v->textEdit->toPlainText().startsWith(lines[0] + "\n"));
    QVERIFY(runLoading(v) > 0);
    QVERIFY(v->isFullyLoaded());
    QCOMPARE(v->textEdit->toPlainText(), lines.join("\n") + "\n");
    QCOMPARE(v->textEdit->document()->blockCount(), lines.size() + 1);
    QVERIFY(!v->textEdit->isReadOnly());
    delete v;
}

namespace {

// The blocks of the viewer's document that reach into its view, each with its
// place in Qt's own layout of the same document (whole, at the same width).
QVector<QPair<QTextBlock, QRectF>> blocksInView(CViewHtml *v, QTextDocument *whole)
{
    QTextDocument *shown = v->textEdit->document();
    const int top = v->textEdit->verticalScrollBar()->value();
    const int bottom = top + v->textEdit->viewport()->height();
    QVector<QPair<QTextBlock, QRectF>> blocks;
    for (QTextBlock a = shown->begin(), b = whole->begin(); a.isValid(); a = a.next(), b = b.next()) {
        const QRectF place = whole->documentLayout()->blockBoundingRect(b);
        if (place.bottom() >= top && place.top() < bottom)
            blocks.append({a, place});
        if (place.top() >= bottom)
            break;
    }
    return blocks;
}

} // namespace

void TstViewer::longPageLaidOutWhereShown()
{
    // a long page is laid out a piece at a time, only where it is shown, each
    // block in the place Qt's layout of the whole document gives it; the view
    // scrolls through it, finds, takes keys, typing and a narrower window
    TestEnv env;
    writeLongPage(env, 3000);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Длинная страница", "html", nullptr));
    v->finishLoading();
    QTextDocument *shown = v->textEdit->document();
    auto *layout = qobject_cast<PieceLayout *>(shown->documentLayout());
    QVERIFY(layout);
    QVERIFY2(layout->pieceCount() > PieceLayout::kKeptPieces, qPrintable(QString::number(layout->pieceCount())));
    QVERIFY(layout->laidOutCount() >= 1 && layout->laidOutCount() <= 2);
    std::unique_ptr<QTextDocument> whole(shown->clone());
    QCOMPARE(whole->pageSize(), shown->pageSize());
    auto samePlaces = [&](const char *where) {
        const auto blocks = blocksInView(v.get(), whole.get());
        QVERIFY2(blocks.size() > 10, where);
        for (const auto &b : blocks)
            QVERIFY2(layout->blockBoundingRect(b.first) == b.second,
                     qPrintable(QString("%1: block %2 at %3,%4 %5x%6, Qt's at %7,%8 %9x%10").arg(where)
                                    .arg(b.first.blockNumber()).arg(layout->blockBoundingRect(b.first).x())
                                    .arg(layout->blockBoundingRect(b.first).y()).arg(layout->blockBoundingRect(b.first).width())
                                    .arg(layout->blockBoundingRect(b.first).height())
                                    .arg(b.second.x()).arg(b.second.y()).arg(b.second.width()).arg(b.second.height())));
    };
    samePlaces("top");
    // paged down to the end: every piece laid out on the way, a few kept
    QScrollBar *bar = v->textEdit->verticalScrollBar();
    for (int i = 0; bar->value() < bar->maximum() && i < 10000; ++i) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        if (i % 25 == 0)
            samePlaces("paging");
    }
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(layout->measuredCount(), layout->pieceCount());
    QVERIFY(layout->laidOutCount() <= PieceLayout::kKeptPieces);
    QCOMPARE(shown->size(), whole->size());
    samePlaces("end");
    // drawn as Qt's editor draws the whole document, a selection too
    auto plain = std::make_unique<QTextEdit>();
    plain->setDocument(whole.get());
    plain->setWordWrapMode(QTextOption::WordWrap);
    plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain->resize(v->textEdit->size());
    plain->show();
    QVERIFY(QTest::qWaitForWindowExposed(plain.get()));
    QCOMPARE(plain->viewport()->size(), v->textEdit->viewport()->size());
    auto sameImage = [&](const char *where) {
        // a selection from a cell in view to a cell some rows below it
        QTextCursor selected = v->textEdit->cursorForPosition(QPoint(30, 60));
        selected.setPosition(v->textEdit->cursorForPosition(QPoint(300, 200)).position(),
                             QTextCursor::KeepAnchor);
        const int value = bar->value();
        v->textEdit->setTextCursor(selected);
        QCOMPARE(bar->value(), value);
        QVERIFY(selected.hasSelection());
        QTextCursor selection(whole.get());
        selection.setPosition(selected.anchor());
        selection.setPosition(selected.position(), QTextCursor::KeepAnchor);
        plain->setTextCursor(selection);
        plain->verticalScrollBar()->setValue(value);
        QCOMPARE(plain->verticalScrollBar()->value(), value);
        const QImage a = v->textEdit->viewport()->grab().toImage(), b = plain->viewport()->grab().toImage();
        QVERIFY2(a == b, where);
    };
    sameImage("end");
    bar->setValue(bar->maximum() / 3);
    samePlaces("a third");
    sameImage("a third");
    plain.reset();  // (it shows the copy, which is made anew below)

    // typed into a cell in view: that piece laid out again at once
    const QPoint cell = v->textEdit->cursorRect(v->textEdit->cursorForPosition(QPoint(40, 100))).center();
    QTest::mouseClick(v->textEdit->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    const int at = v->textEdit->textCursor().position();
    typeText(v->textEdit, "Ж");
    QCOMPARE(shown->characterAt(at), QChar(0x0416));
    whole.reset(shown->clone());
    samePlaces("typed");
    // a narrower window: the pieces in view laid out anew at its width
    v->resize(v->width() - 150, v->height());
    QCoreApplication::processEvents();
    whole.reset(shown->clone());
    QCOMPARE(whole->pageSize(), shown->pageSize());
    samePlaces("narrower");

    // a viewer just opened: found at the end, and the end reached by keys,
    // the view on them while the pieces around take their heights
    std::unique_ptr<CViewHtml> w(new CViewHtml("Длинная страница", "html", nullptr));
    w->finishLoading();
    auto *wLayout = qobject_cast<PieceLayout *>(w->textEdit->document()->documentLayout());
    QVERIFY(wLayout && wLayout->laidOutCount() <= 2);
    auto cursorInView = [&w] {
        const QRect r = w->textEdit->cursorRect();
        return r.top() >= 0 && r.bottom() <= w->textEdit->viewport()->height();
    };
    w->m_ValueFind->setText("Температура");
    w->m_ActNext->click();
    QCOMPARE(w->textEdit->textCursor().selectedText(), QString("Температура"));
    QVERIFY(cursorInView());
    QVERIFY(wLayout->laidOutCount() <= 4);
    QTest::keyClick(w->textEdit, Qt::Key_Home, Qt::ControlModifier);
    // (Qt's editor scrolls to the cursor's line, below the document's margin)
    QCOMPARE(w->textEdit->textCursor().position(), 0);
    QVERIFY(cursorInView());
    QVERIFY(w->textEdit->verticalScrollBar()->value() <= w->textEdit->document()->documentMargin());
    QTest::keyClick(w->textEdit, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(w->textEdit->textCursor().position(), w->textEdit->document()->characterCount() - 1);
    QVERIFY(cursorInView());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w->textEdit, Qt::Key_PageUp);
    QVERIFY(cursorInView());
    QVERIFY(w->textEdit->textCursor().position() < w->textEdit->document()->characterCount() - 1000);
    QVERIFY(wLayout->measuredCount() < wLayout->pieceCount() / 2);
}

void TstViewer::longPageInPieces()
{
    // a page of 4000 rows is parsed in pieces between its tables: the viewer
    // opens with its first screen; the whole page is made on threads and
    // shown at once in its place; the document is the one the whole page
    // gives at once
    TestEnv env;
    const QString page = writeLongPage(env, 4000);
    QVERIFY(page.size() > 4 * 256 * 1024);
    // a short first part, then parts of kPageTableRows rows
    QCOMPARE(page.count("</table>\n<table"),
             (4000 - kPageFirstTableRows + kPageTableRows - 1) / kPageTableRows);

    env.ui.clear();
    QPointer<CViewHtml> v = new CViewHtml("Длинная страница", "html", nullptr);
    QVERIFY(v->isLoaded());
    QVERIFY(v->isVisible());
    const int first = v->piecesLoaded();
    QVERIFY(v->pieceCount() >= 5);
    QVERIFY2(first >= 1 && first < v->pieceCount(), qPrintable(QString::number(first)));
    QVERIFY(!v->isFullyLoaded());
    QTextDocument *shown = v->textEdit->document();
    QVERIFY(shown->toPlainText().contains("ТП-0 <Л-0>"));
    QVERIFY(!shown->toPlainText().contains("Температура"));
    // the first screen is laid out
    QVERIFY(shown->documentLayout()->documentSize().height() > v->textEdit->viewport()->height());
    // the viewer tells how far it is, and takes no typing meanwhile
    QVERIFY(v->m_LoadProgress->isVisible());
    QVERIFY2(QRegularExpression("^Загрузка страницы: \\d+ %$").match(v->m_LoadProgress->text()).hasMatch(),
             qPrintable(v->m_LoadProgress->text()));
    QVERIFY(v->textEdit->isReadOnly());
    QCOMPARE(v->textEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(v->textEdit->textCursor().position(), 0);

    const int rounds = runLoading(v);
    QVERIFY(rounds >= 1);
    QVERIFY(v->isFullyLoaded());
    QVERIFY(v->textEdit->document() != shown);
    shown = v->textEdit->document();
    QCOMPARE(v->piecesLoaded(), v->pieceCount());
    // no waiting window: the user reads meanwhile
    QVERIFY(env.ui.waitTitles.isEmpty());
    QCOMPARE(env.ui.waitSteps, 0);
    QVERIFY(!v->m_LoadProgress->isVisible());
    QVERIFY(!v->textEdit->isReadOnly());
    QCOMPARE(v->textEdit->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(v->textEdit->document()->isUndoRedoEnabled());
    QCOMPARE(v->textEdit->textCursor().position(), 0);
    compareWithWhole(shown, page);
    if (QTest::currentTestFailed())
        return;
    // its table parts were built, not parsed
    const QByteArray bytes = page.toUtf8();
    const int from = bytes.indexOf("</table>\n<table") + 9;
    QVERIFY(readTablesPiece(::boldCellsAsTags(bytes.mid(from, bytes.indexOf("</table>\n", from) + 9 - from))));
    v->close();
    processDeletes();
    QVERIFY(v.isNull());

    // a short page is given at once, with no waiting window
    env.ui.clear();
    HtmlBody("Короткая", "", {"<th>Итог</th></tr><tr><td>1</td></tr></table>"}, 0);
    std::unique_ptr<CViewHtml> s(new CViewHtml("Короткая", "html", nullptr));
    QVERIFY(s->isFullyLoaded());
    QVERIFY(!s->m_LoadProgress->isVisible());
    QVERIFY(!s->textEdit->isReadOnly());
    QVERIFY(s->textEdit->toPlainText().contains("Итог"));
    QVERIFY(env.ui.waitTitles.isEmpty());
    QCOMPARE(env.ui.waitSteps, 0);
    QVERIFY(env.ui.waitTexts.isEmpty());
}

void TstViewer::wholePageWhenAsked_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("rounds");  // of the event loop before
    QTest::newRow("search at once") << "next" << 0;
    QTest::newRow("search back after a piece") << "prev" << 1;
    QTest::newRow("print copy") << "copy" << 0;
    QTest::newRow("printing") << "print" << 1;
    QTest::newRow("preview") << "preview" << 0;
}

void TstViewer::wholePageWhenAsked()
{
    // search, the print copy, printing and the preview need the whole page:
    // the rest is added at once, with the waiting window
    QFETCH(QString, action);
    QFETCH(int, rounds);
    TestEnv env;
    const QString page = writeLongPage(env, 1000);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Длинная страница", "html", nullptr));
    QVERIFY(v->pieceCount() >= 3);
    QCOMPARE(runLoading(v.get(), rounds), rounds);
    QVERIFY(!v->isFullyLoaded());
    env.ui.clear();
    if (action == "next" || action == "prev") {
        v->m_ValueFind->setText("Температура");
        (action == "next" ? v->m_ActNext : v->m_ActPrev)->click();
        // found in the last piece going forward; nothing before the top
        QCOMPARE(v->textEdit->textCursor().selectedText(),
                 action == "next" ? QString("Температура") : QString());
    } else if (action == "copy") {
        std::unique_ptr<QTextDocument> copy(v->makePrintDocument());
        QVERIFY(copy->toPlainText().contains("Температура -8.5"));
    } else if (action == "print") {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(env.path("long.pdf"));
        v->printTo(&printer);
    } else {
        std::unique_ptr<CPrintPreview> preview(openPreview(v.get()));
        QVERIFY(preview);
        QVERIFY(preview->readyPages() > 0 || !preview->isLaidOut());
    }
    if (action == "print")
        QVERIFY(pdfPages(env.readFile("long.pdf")) > 5);
    QVERIFY(v->isFullyLoaded());
    QVERIFY(!env.ui.waitTitles.isEmpty());
    QCOMPARE(env.ui.waitTitles.first(), QString("Открытие отчета"));
    QVERIFY(env.ui.waitTexts.contains("Открытие страницы Длинная страница"));
    QVERIFY(!env.ui.waitOpen);
    QVERIFY(!v->m_LoadProgress->isVisible());
    QVERIFY(!v->textEdit->isReadOnly());
    compareWithWhole(v->textEdit->document(), page);
    if (QTest::currentTestFailed())
        return;
    // nothing comes after
    const int blocks = v->textEdit->document()->blockCount();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(v->textEdit->document()->blockCount(), blocks);
}

void TstViewer::closedWhileLoading()
{
    // a viewer closed or deleted halfway stops loading; nothing fires later
    TestEnv env;
    writeLongPage(env, 4000);
    QPointer<CViewHtml> closed = new CViewHtml("Длинная страница", "html", nullptr);
    QPointer<CViewHtml> deleted = new CViewHtml("Длинная страница", "html", nullptr);
    QCOMPARE(runLoading(closed, 2), 2);
    QVERIFY(!closed->isFullyLoaded() && !deleted->isFullyLoaded());
    closed->close();
    processDeletes();
    QVERIFY(closed.isNull());
    QVERIFY(!deleted->isFullyLoaded());
    delete deleted.data();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    QVERIFY(deleted.isNull());
}

void TstViewer::viewersLoadInTurn()
{
    // the pages of several viewers are made whole on threads, none going on
    // while a command's waiting window is up (the command would pay for it);
    // once made, one viewer a round of the event loop shows its whole page
    TestEnv env;
    const QString page = writeLongPage(env, 4000);
    QPointer<CViewHtml> a = new CViewHtml("Длинная страница", "html", nullptr);
    QPointer<CViewHtml> b = new CViewHtml("Длинная страница", "html", nullptr);
    QVERIFY(a->pieceCount() - a->piecesLoaded() >= 6);
    const QTextDocument *firstA = a->textEdit->document(), *firstB = b->textEdit->document();
    const int blocksA = firstA->blockCount(), blocksB = firstB->blockCount();
    {
        WaitScope wait("Расчет потерь");
        // a piece being added when the hold came is added (under a sanitizer
        // on a loaded machine that takes a while)
        for (int i = 0; i < 40; ++i) {
            wait.step("Расчет");
            QCoreApplication::processEvents();
            QThread::msleep(30);
        }
        // held: no piece more however long the command runs
        const int heldA = a->piecesLoaded(), heldB = b->piecesLoaded();
        for (int i = 0; i < 10; ++i) {
            wait.step("Расчет");
            QCoreApplication::processEvents();
            QThread::msleep(30);
        }
        QCOMPARE(a->piecesLoaded(), heldA);
        QCOMPARE(b->piecesLoaded(), heldB);
        QVERIFY(heldA < a->pieceCount() && heldB < b->pieceCount());
    }
    QVERIFY(!a->isFullyLoaded() && !b->isFullyLoaded());
    QCOMPARE(a->textEdit->document(), firstA);
    QCOMPARE(firstA->blockCount(), blocksA);
    QCOMPARE(b->textEdit->document(), firstB);
    QCOMPARE(firstB->blockCount(), blocksB);
    // the command over, both go on to their whole pages, one viewer a round
    for (int round = 0; round < 100000 && !(a->isFullyLoaded() && b->isFullyLoaded()); ++round) {
        const bool wasA = a->isFullyLoaded(), wasB = b->isFullyLoaded();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QVERIFY((a->isFullyLoaded() && !wasA) + (b->isFullyLoaded() && !wasB) <= 1);
    }
    compareWithWhole(a->textEdit->document(), page);
    compareWithWhole(b->textEdit->document(), page);
    delete a.data();
    delete b.data();
}

void TstViewer::pagesMadeWhileACommandWritesPages()
{
    // a command that only writes its pages now lets the pages it opened be
    // made whole meanwhile; they are shown once its window closes
    TestEnv env;
    const QString page = writeLongPage(env, 4000);
    QPointer<CViewHtml> a = new CViewHtml("Длинная страница", "html", nullptr);
    const QTextDocument *first = a->textEdit->document();
    {
        WaitScope wait("Расчет потерь");
        const PagesMadeMeanwhile pages;
        for (int i = 0; i < 100000 && a->piecesLoaded() < a->pieceCount(); ++i) {
            wait.step("Запись отчетов");
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        QCOMPARE(a->piecesLoaded(), a->pieceCount());
        // not shown under the command's window
        QCOMPARE(a->textEdit->document(), first);
    }
    QVERIFY(runLoading(a) >= 0);
    QVERIFY(a->isFullyLoaded());
    compareWithWhole(a->textEdit->document(), page);
    delete a.data();
}

void TstViewer::boldCellsAsTags_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("parsed");
    const QByteArray d = "<span style=\" font-weight:600; \">";
    const QByteArray s = "<span style=' font-weight:600; '>";
    const QByteArray td = "<td align='center'>";
    QTest::newRow("open to the cell's end")
        << td + d + "Всего</td>" + td + d + "1.5</td>" << td + "<b>Всего</td>" + td + "<b>1.5</td>";
    QTest::newRow("archive's quotes") << td + s + "12</td>\n" << td + "<b>12</td>\n";
    QTest::newRow("red text in it")
        << td + d + "<span><font color='red'>12.03</font></span></td>"
        << td + "<b><span><font color='red'>12.03</font></span></td>";
    QTest::newRow("line break in it") << td + d + "1.0<br>2.0</td>" << td + "<b>1.0<br>2.0</td>";
    QTest::newRow("cell left open") << td + d + "7" + td + d + "8</tr>" << td + "<b>7" + td + "<b>8</tr>";
    QTest::newRow("closed in the cell: kept")
        << td + d + "Итог</span> и</td>" << td + d + "Итог</span> и</td>";
    QTest::newRow("after text: kept") << td + "а " + d + "б</td>" << td + "а " + d + "б</td>";
    QTest::newRow("header cell: kept") << "<th>" + d + "Итог</th>" << "<th>" + d + "Итог</th>";
    QTest::newRow("no bold") << td + "1</td>" << td + "1</td>";
}

void TstViewer::boldCellsAsTags()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, parsed);
    QCOMPARE(::boldCellsAsTags(html), parsed);
}

void TstViewer::boldCellsParseAsWritten()
{
    // the document Qt makes of the markup given to the parser is the one it
    // makes of the page as written: every block's text, formats and cell
    // format, and the layout at a wide and at a narrow width
    const QByteArray d = "<span style=\" font-weight:600; \">";
    const QByteArray s = "<span style=' font-weight:600; '>";
    const QByteArray td = "<td align='center'>";
    const QByteArray nw = "<td align='center' style='white-space:nowrap'>";
    QByteArray page = "<html><head><title>т</title></head><body>\n"
                      "<body style = 'font-size:11pt; font-weight:400; font-style:normal; "
                      "text-decoration:none; background-color: #FFFFFF'>\n"
                      "<table border='1' bgcolor='#DEECFC' align='center' width='100%' "
                      "cellspacing='0' cellpadding ='2'>\n<tr><th>Имя</th><th>A</th><th>B</th></tr>\n";
    for (int i = 0; i < 60; ++i) {
        const QByteArray colour = i % 3 == 0 ? "#CCEEDD" : "#FFFFFF";
        const QByteArray b = i % 4 == 3 ? s : d;
        page += "<tr BGCOLOR = '" + colour + "'>" + td + b + "Всего по ф." + QByteArray::number(i)
                + " ул. Садовая</td>" + nw + b + QByteArray::number(i * 1.25, 'f', 3) + "<br>"
                + QByteArray::number(i, 'f', 2) + " %</td>" + nw + b
                + (i % 5 == 0 ? "<span><font color='red'>12.03</font></span>" : QByteArray("0.5"))
                + "</td></tr>\n";
        page += "<tr BGCOLOR = '#FFFFFF'>" + td + "ВЛ-0,4 кВ ул. Лесная " + QByteArray::number(i)
                + "</td>" + nw + "1.5</td>" + td + (i % 2 ? d + "</td>" : QByteArray("</td>"))
                + "</tr>\n";
        page += "<tr>" + td + d + "Итог</span> без</td>" + td + "а " + d + "б</td>" + td + d
                + "</td></tr>\n";
    }
    page += "</table>\n</body></html>\n";
    const QByteArray given = ::boldCellsAsTags(page);
    QVERIFY(given != page);
    QFont font(QApplication::font().family(), 12);
    font.setBold(true);
    QTextDocument written, parsed;
    written.setDefaultFont(font);
    parsed.setDefaultFont(font);
    written.setHtml(QString::fromUtf8(page));
    parsed.setHtml(QString::fromUtf8(given));
    compareDocuments(written, parsed);
}

void TstViewer::bodyStyleChangesBetweenPieces()
{
    // the body style changes twice between the tables of a long page: each
    // piece, parsed while the one before it is added, takes the style in
    // force before it, as the whole page does
    TestEnv env;
    QDir().mkpath(env.path("html"));
    QStringList body{"<th>Фидер</th><th>Потери</th></tr>\n</table>\n"};
    const QString start = "<table border='1' bgcolor='#DEECFC' align='center' width='100%' "
                          "cellspacing='0' cellpadding ='2'>\n";
    for (int t = 0; t < 12; ++t) {
        if (t == 4)
            body << "<body style = 'font-size:16pt; font-weight:600; font-style:italic'>\n";
        if (t == 8)
            body << "<body style = 'font-size:9pt; font-weight:400; font-style:normal'>\n";
        QString table = start + "<tr><th>Фидер</th><th>Потери</th></tr>\n";
        for (int r = 0; r < 700; ++r)
            table += QString("<tr><td>ф.%1-%2 Заречная</td><td>%3</td></tr>\n")
                         .arg(t).arg(r).arg(r * 1.25, 0, 'f', 3);
        body << table + "</table>\n";
    }
    HtmlBody("Стили", "Январь 2025", body, 1);
    const QString page = QString::fromUtf8(env.readFile("html/Стили.html"));
    QPointer<CViewHtml> v = new CViewHtml("Стили", "html", nullptr);
    QVERIFY(v->pieceCount() >= 8);
    QVERIFY(runLoading(v) > 0);
    QVERIFY(v->isFullyLoaded());
    QTextDocument *shown = v->textEdit->document();
    QSet<qreal> sizes;
    for (QTextBlock b = shown->begin(); b.isValid(); b = b.next())
        sizes.insert(b.charFormat().font().pointSizeF());
    QVERIFY(sizes.contains(16) && sizes.contains(9));
    compareWithWhole(shown, page);
    delete v.data();
}

void TstViewer::hostilePagesShowWhatTheParserShows_data()
{
    // long pages (many pieces, most of them built without the parser) with
    // what the page writers never write: each shown as Qt's parser shows
    // the page whole
    QTest::addColumn<QByteArray>("cell");     // %1: the row's number
    QTest::addColumn<QByteArray>("between");  // after every seventh table
    QTest::addColumn<QByteArray>("around");   // "%1" for the tables
    const QByteArray bold = "<span style=\" font-weight:600; \">";
    QTest::newRow("blanks of every kind in names")
        << QByteArray("ТП\xe2\x80\x89%1 ул.\xe2\x80\xaf" "Лесная\xe2\x80\x82" "1\xe3\x80\x80" "2\xe2\x80\xa8" "3\xc2\x85"
                      "4\x0b" "5\x0c" "6\xc2\xa0" "7")
        << QByteArray() << QByteArray("%1");
    QTest::newRow("spans in capitals")
        << QByteArray("ТП %1</td><TD ROWSPAN=\"2\">а</td></tr><tr><td COLSPAN='2'>б") << QByteArray()
        << QByteArray("%1");
    QTest::newRow("a byte-order mark, NUL")
        << QByteArray("ТП %1 \xef\xbb\xbf" "а\x00" "б", 16) << QByteArray() << QByteArray("%1");
    QTest::newRow("a comment holding a cut")
        << QByteArray("ТП %1") << QByteArray("<!-- </table>\n<table><tr><td>скрыто</td></tr></table>\n<table> -->")
        << QByteArray("%1");
    QTest::newRow("a script holding a cut")
        << QByteArray("ТП %1") << QByteArray("<script></table>\n<table><tr><td>скрыто</td></tr></table>\n<table>")
        << QByteArray("%1</script>");
    QTest::newRow("an outer table in capitals")
        << QByteArray("ТП %1") << QByteArray() << QByteArray("<TABLE><tr><td>%1</td></tr></TABLE>");
    QTest::newRow("a quote left open")
        << QByteArray("ТП %1") << QByteArray("<table title='</table>\n<table>") << QByteArray("%1");
    QTest::newRow("a bold span closed and another opened")
        << (bold + "А %1</span><span>Б</span>") << QByteArray() << QByteArray("%1");
    QByteArray runs = "ТП %1";
    for (int i = 0; i < 200; ++i)
        runs += i % 2 ? QByteArray("<b>а</b> ") : QByteArray("<font color='red'>б</font><br>");
    QTest::newRow("a cell of many runs") << runs << QByteArray() << QByteArray("%1");
}

void TstViewer::hostilePagesShowWhatTheParserShows()
{
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, between);
    QFETCH(QByteArray, around);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    const QByteArray start = "<table border='1' bgcolor='#DEECFC' align='center' width='100%' cellspacing='0' "
                             "cellpadding ='2'>\n";
    QByteArray tables;
    int row = 0;
    for (int t = 0; t < 40; ++t) {
        tables += start + "<tr><th>Название</th><th>Потери</th></tr>\n";
        for (int r = 0; r < 25; ++r, ++row)
            tables += "<tr><td align='center'>" + QByteArray(cell).replace("%1", QByteArray::number(row))
                      + "</td><td align='center' style='white-space:nowrap'>1.5 %</td></tr>\n";
        tables += "</table>\n";
        if (t % 7 == 3)
            tables += between;
    }
    QByteArray page = "<html><head><title>Т</title>\n<meta http-equiv='Content-Type' content='text/html; "
                      "charset=UTF-8' /><style type='text/css'>p, li { white-space: pre-wrap; } </style>"
                      "</head><body>\n<caption><h2 align = 'center'>Потери</h2>\n"
                      "<body style = 'font-size:11pt; font-weight:400; font-style:normal; "
                      "text-decoration:none; background-color: #FFFFFF'>\n"
                      + QByteArray(around).replace("%1", tables) + "</body></html>\n";
    QFile file(env.path("html/Чужая.html"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(page);
    file.close();
    std::unique_ptr<CViewHtml> v(new CViewHtml("Чужая", "html", nullptr));
    QVERIFY(v->isLoaded());
    v->finishLoading();
    QVERIFY(v->isFullyLoaded());
    compareWithWhole(v->textEdit->document(), QString::fromUtf8(page));
}

void TstViewer::tablesWithinTablesNeverCut()
{
    // pieces end between two tables of the body, never between two tables
    // within a cell
    TestEnv env;
    QDir().mkpath(env.path("html"));
    const QString start = "<table border='1' bgcolor='#DEECFC' align='center' width='100%' "
                          "cellspacing='0' cellpadding ='2'>\n";
    QStringList body{"<th>Фидер</th><th>Потери</th></tr>\n</table>\n"};
    for (int t = 0; t < 80; ++t) {
        QString table = start + "<tr><th>Фидер</th><th>Потери</th></tr>\n";
        for (int r = 0; r < 80; ++r) {
            // a cell holding two tables, one after the other
            const QString inner = start + "<tr><td>вложенная</td></tr>\n</table>\n";
            table += QString("<tr><td>ф.%1-%2 %3</td><td>%4</td></tr>\n")
                         .arg(t).arg(r).arg(r % 20 == 10 ? inner + inner : "").arg(r * 1.5, 0, 'f', 3);
        }
        body << table + "</table>\n";
    }
    body << "<caption><h3 align = 'left'>Температура -8.5</h3></caption>";
    HtmlBody("Вложенные", "Январь 2025", body, 1);
    const QString page = QString::fromUtf8(env.readFile("html/Вложенные.html"));
    QVERIFY(page.contains("</table>\n<table border='1' bgcolor='#DEECFC' align='center' width='100%' "
                          "cellspacing='0' cellpadding ='2'>\n<tr><td>вложенная"));
    std::unique_ptr<CViewHtml> v(new CViewHtml("Вложенные", "html", nullptr));
    QVERIFY2(v->pieceCount() >= 6, qPrintable(QString::number(v->pieceCount())));
    runLoading(v.get());
    QVERIFY(v->isFullyLoaded());
    compareWithWhole(v->textEdit->document(), page);
}

namespace {

// A waiting window that lets events through as it steps and as it closes,
// with what a user does meanwhile.
class PassingRecorder : public UiRecorder
{
public:
    std::function<void()> meanwhile;
    void waitStep(const QString &text, qint64 done, qint64 total) override
    {
        UiRecorder::waitStep(text, done, total);
        pass();
    }
    void waitEnd() override
    {
        UiRecorder::waitEnd();
        pass();
    }

private:
    void pass()
    {
        QCoreApplication::processEvents();
        if (meanwhile)
            meanwhile();
    }
};

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void TstViewer::previewWaitsWhileACommandRuns()
{
    // an open preview lays out no page while another command's waiting
    // window lets events through (the command would pay for it), and goes
    // on after
    TestEnv env;
    writeLongPage(env, 1200);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Длинная страница", "html", nullptr));
    v->finishLoading();
    std::unique_ptr<CPrintPreview> preview(openPreview(v.get()));
    QVERIFY(preview);
    QVERIFY(!preview->isLaidOut());
    const int ready = preview->readyPages();
    {
        WaitScope wait("Расчет потерь");
        for (int i = 0; i < 20; ++i) {
            wait.step("Расчет");
            QCoreApplication::processEvents();
        }
        QCOMPARE(preview->readyPages(), ready);
    }
    QVERIFY(layOutAll(preview.get()) < 100000);
    QVERIFY(preview->readyPages() > ready);
}

void TstViewer::previewShowsPrintedPages_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::newRow("portrait") << false;
    QTest::newRow("landscape") << true;
}

void TstViewer::previewShowsPrintedPages()
{
    // the preview's pages are the printed pages, in either orientation, also
    // when turned while it lays them out; the first are shown before the
    // last are laid out (a few pages show it: each is drawn twice)
    QFETCH(bool, landscape);
    TestEnv env;
    writeLongPage(env, 240);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Длинная страница", "html", nullptr));
    v->finishLoading();
    std::unique_ptr<CPrintPreview> preview(openPreview(v.get()));
    QVERIFY(preview);
    // wider than a portrait page: opened on a landscape one
    QCOMPARE(preview->orientation(), QPageLayout::Landscape);
    const auto orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (landscape) {  // turned there and back while laying out
        preview->m_Portrait->click();
        QCOMPARE(preview->orientation(), QPageLayout::Portrait);
        QVERIFY(!preview->isLaidOut());
    }
    (landscape ? preview->m_Landscape : preview->m_Portrait)->click();
    QCOMPARE(preview->orientation(), orientation);
    QCOMPARE(preview->m_Landscape->isChecked(), landscape);
    QCOMPARE(preview->m_Portrait->isChecked(), !landscape);
    while (!preview->isLaidOut()) {
        QCOMPARE(preview->pageCount(), -1);
        QCOMPARE(preview->m_PageCount->text(), QString("из …"));
        QCoreApplication::processEvents();
    }
    const int pages = preview->pageCount();
    QCOMPARE(preview->readyPages(), pages);
    QCOMPARE(preview->m_PageCount->text(), QString("из %1").arg(pages));
    QCOMPARE(preview->m_PageNumber->maximum(), pages);

    // the copy laid out at once for a printer of that orientation
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(orientation);
    std::unique_ptr<QTextDocument> printed(v->makePrintDocument());
    fitToPrinter(printed.get(), &printer);
    QCOMPARE(preview->document()->pageSize(), printed->pageSize());
    QCOMPARE(pages, printed->pageCount());
    QVERIFY(pages >= 3);
    for (int n = 1; n <= pages; ++n) {
        const QImage shown = preview->pageImage(n, 1);
        QVERIFY2(shown == printedPage(printed.get(), printer, n), qPrintable(QString::number(n)));
        if (n == 1 || n == pages)
            QVERIFY(shown != blankPaper(shown));
    }
    // the page on the screen is that image at the preview's zoom
    preview->showPage(pages);
    QWidget *pagesView = preview->m_Scroll->widget();
    const QRect place = preview->pagePlace(pages);
    QVERIFY(pagesView->visibleRegion().intersects(place));
    QCOMPARE(pagesView->grab(place).toImage().convertToFormat(QImage::Format_RGB32),
             preview->pageImage(pages, preview->zoom()));
    // and it prints as many pages
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(env.path("long.pdf"));
    v->printTo(&printer);
    QCOMPARE(pdfPages(env.readFile("long.pdf")), pages);
}

void TstViewer::previewKeepsImagesOfPagesInView()
{
    // paged through from first to last, the preview keeps the images of the
    // pages near the view only
    TestEnv env;
    writeLongPage(env, 1200);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Длинная страница", "html", nullptr));
    std::unique_ptr<CPrintPreview> preview(openPreview(v.get()));
    QVERIFY(preview);
    layOutAll(preview.get());
    const int pages = preview->pageCount();
    QVERIFY(pages >= 8);
    QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
    QWidget *pagesView = preview->m_Scroll->widget();
    int most = 0;
    for (int n = 1; n <= pages; ++n) {
        preview->m_PageNumber->setValue(n);
        QVERIFY(pagesView->visibleRegion().intersects(preview->pagePlace(n)));
        pagesView->repaint();
        most = std::max(most, preview->keptImages());
    }
    QVERIFY(most >= 1);
    QVERIFY2(most <= 8, qPrintable(QString::number(most)));
    // zoomed: the pages grow, the view keeps its page
    const QSize before = preview->pagePlace(1).size();
    preview->m_ZoomIn->click();
    QCOMPARE(preview->m_ZoomLabel->text(), QString("125 %"));
    QVERIFY(preview->pagePlace(1).width() > before.width());
    QCOMPARE(preview->m_PageNumber->value(), pages);
    preview->m_ZoomOut->click();
    preview->m_ZoomOut->click();
    QCOMPARE(preview->m_ZoomLabel->text(), QString("80 %"));
}

void TstViewer::previewPrints()
{
    // the print button asks for the printer without blocking; what it
    // prints are the pages the viewer prints
    TestEnv env;
    writeLongPage(env, 600);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Длинная страница", "html", nullptr));
    std::unique_ptr<CPrintPreview> preview(openPreview(v.get()));
    QVERIFY(preview);
    preview->m_Print->click();
    QPointer<QPrintDialog> dialog = preview->findChild<QPrintDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    dialog->reject();
    processDeletes();
    QVERIFY(dialog.isNull());
    QVERIFY(!preview->isLaidOut());  // nothing printed, the layout goes on
    // a PDF file of the preview's paper, printed by print
    auto printPdf = [&](const QString &file, const std::function<void(QPrinter *)> &print) {
        QPrinter pdf(QPrinter::ScreenResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(env.path(file));
        pdf.setPageOrientation(preview->orientation());
        print(&pdf);
    };  // the file is complete once the printer is gone
    env.ui.clear();
    printPdf("preview.pdf", [&](QPrinter *p) { preview->printOn(p); });
    QVERIFY(env.ui.waitTitles.contains("Печать отчета"));
    QVERIFY(env.ui.waitTexts.contains("Печать страниц"));
    QVERIFY(!env.ui.waitOpen);
    layOutAll(preview.get());
    QVERIFY(preview->pageCount() > 3);
    printPdf("viewer.pdf", [&](QPrinter *p) { v->printTo(p); });
    QCOMPARE(pdfPages(env.readFile("preview.pdf")), preview->pageCount());
    QCOMPARE(pdfPages(env.readFile("viewer.pdf")), preview->pageCount());
}

QTEST_MAIN(TstViewer)
#include "tst_viewer.moc"
