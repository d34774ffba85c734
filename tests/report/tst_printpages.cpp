// The print copy: made a piece at a time with the waiting window told, and
// the same document as QTextDocument::clone gives, down to the pages it
// prints.
#include "CViewHtml.h"
#include "HtmlReport.h"
#include "PageCells.h"
#include "ViewerPages.h"
#include "PrintPages.h"
#include "TableParts.h"
#include "ReportFiles.h"
#include "TestEnv.h"
#include "UiSeam.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSignalSpy>
#include <QTextTable>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Two formats alike, a frame's own by the format of the frame it names
// rather than by its number, which the copy may give in another order.
bool sameFormat(const QTextDocument &a, QTextFormat f, const QTextDocument &b, QTextFormat g)
{
    const QTextObject *x = a.object(f.objectIndex()), *y = b.object(g.objectIndex());
    if (!x != !y || (x && x->format() != y->format()))
        return false;
    f.clearProperty(QTextFormat::ObjectIndex);
    g.clearProperty(QTextFormat::ObjectIndex);
    return f == g;
}

// The first difference of two documents (text, formats of every block, its
// fragments and its frame, the document's settings), or nothing.
QString difference(const QTextDocument &a, const QTextDocument &b)
{
    if (a.toHtml() != b.toHtml())
        return "html";
    if (a.blockCount() != b.blockCount())
        return "blocks";
    if (a.rootFrame()->frameFormat() != b.rootFrame()->frameFormat())
        return "root frame";
    if (a.defaultFont() != b.defaultFont() || a.pageSize() != b.pageSize()
        || a.defaultTextOption().wrapMode() != b.defaultTextOption().wrapMode()
        || a.defaultTextOption().alignment() != b.defaultTextOption().alignment()
        || a.defaultStyleSheet() != b.defaultStyleSheet() || a.indentWidth() != b.indentWidth()
        || a.metaInformation(QTextDocument::DocumentTitle)
               != b.metaInformation(QTextDocument::DocumentTitle))
        return "settings";
    for (QTextBlock x = a.begin(), y = b.begin(); x.isValid(); x = x.next(), y = y.next()) {
        const QString at = "block " + QString::number(x.blockNumber()) + ": ";
        if (x.text() != y.text() || x.position() != y.position())
            return at + "text";
        if (x.blockFormat() != y.blockFormat() || !sameFormat(a, x.charFormat(), b, y.charFormat()))
            return at + "format";
        QTextFrame *fx = QTextCursor(x).currentFrame(), *fy = QTextCursor(y).currentFrame();
        if (fx->frameFormat() != fy->frameFormat() || fx->firstPosition() != fy->firstPosition())
            return at + "frame";
        QTextBlock::iterator i = x.begin(), j = y.begin();
        for (; !i.atEnd() && !j.atEnd(); ++i, ++j)
            if (i.fragment().text() != j.fragment().text()
                || !sameFormat(a, i.fragment().charFormat(), b, j.fragment().charFormat()))
                return at + "fragment " + i.fragment().text();
        if (!i.atEnd() || !j.atEnd())
            return at + "fragments";
    }
    return QString();
}

// Page n of a document laid out by fitToPrinter, drawn into an image.
QImage pageImage(QTextDocument *doc, int n)
{
    const QSizeF page = doc->pageSize();
    QImage image(page.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRectF view(0, (n - 1) * page.height(), page.width(), page.height());
    painter.translate(0, -view.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    doc->documentLayout()->draw(&painter, context);
    return image;
}

// The first difference of the pages of two documents laid out by
// fitToPrinter (page size, count, the images of the first, middle and last
// page or of every page), or nothing.
QString pageDifference(QTextDocument *a, QTextDocument *b, bool every = false)
{
    if (a->pageSize() != b->pageSize())
        return "page size";
    const int pages = b->pageCount();
    if (a->pageCount() != pages)
        return "page count";
    QVector<int> shown{1, pages / 2, pages};
    if (every) {
        shown.clear();
        for (int n = 1; n <= pages; ++n)
            shown << n;
    }
    for (const int n : shown)
        if (n >= 1 && pageImage(a, n) != pageImage(b, n))
            return "page " + QString::number(n);
    return QString();
}

// The layouts of a print copy as the waiting window hears of them: how many
// blocks each laid out (each starts at block 0).
class LayoutRuns : public UiRecorder
{
public:
    QVector<qint64> blocks;
    void waitStep(const QString &text, qint64 done, qint64 total) override
    {
        UiRecorder::waitStep(text, done, total);
        if (done == 0)
            blocks << 0;
        else if (!blocks.isEmpty())
            blocks.last() = std::max(blocks.last(), done);
    }
};

// Plain cells of the long pages: numbers kept from wrapping.
const QString kNoWrap = " style='white-space:nowrap'";


// A district's loss page of n feeders as the page writer writes it: the
// table of losses, each feeder a row of two-line numbers (cut into parts).
void writeDistrictPage(const QString &title, int n)
{
    QDir().mkpath(Lorva_PATH + "html");
    pNameRas = QStringList{"Северные сети", "Район"};
    QStringList body = TableHtml(0);
    for (int i = 1; i <= n; ++i) {
        // names and numbers of other lengths in each part of the table
        const QString name = QString("ф.%1-%2 %3").arg(i / 10 + 1).arg(i % 10 + 1)
                                 .arg(i % 37 == 0 ? "ул. Новостроек Заречного микрорайона" : "ул. Садовая");
        const double e = i % 150 == 0 ? 123456.789 : 4000 + i * 7.31;
        QString row = "<tr BGCOLOR='#FFFFFF'><td align='center'>" + name + "</td>";
        for (int c = 0; c < 12; ++c)
            row += QString("<td align='center'>%1<br>%2 %</td>").arg(e / (c + 1), 0, 'f', 3)
                       .arg(100.0 / (c + 2), 0, 'f', 2);
        row += QString("<td align='center'>%1</td></tr>\n").arg(i % 9 + 0.125, 0, 'f', 3);
        body << row;
    }
    body << "</table>\n";
    HtmlBody(title, "Январь 2025", body, 1);
}

// The tables of the root frame of a document.
QVector<QTextTable *> rootTables(QTextDocument *doc)
{
    QVector<QTextTable *> out;
    for (QTextFrame *f : doc->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            out << t;
    return out;
}

// The left edges of the columns of a table: of the cells of its last row.
QVector<int> columnEdges(QTextDocument *doc, QTextTable *t)
{
    QVector<int> edges;
    const int r = t->rows() - 1;
    for (int c = 0; c < t->columns(); ++c)
        edges << qRound(doc->documentLayout()
                            ->blockBoundingRect(t->cellAt(r, c).firstCursorPosition().block())
                            .left());
    return edges;
}

QString edgesText(const QVector<int> &edges)
{
    QStringList out;
    for (const int e : edges)
        out << QString::number(e);
    return out.join(' ');
}

// The first row of a document laid out on pages whose cells begin on one
// page and end on another ("" when none), and how many tables reach over a
// page's end without their header rows marked.
QString rowCutByPage(QTextDocument *doc, int *bareTables)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal h = doc->pageSize().height();
    *bareTables = 0;
    for (QTextTable *t : rootTables(doc)) {
        const QRectF whole = layout->frameBoundingRect(t);
        if (int(whole.top() / h) != int(whole.bottom() / h) && t->format().headerRowCount() == 0)
            ++*bareTables;
        for (int r = t->format().headerRowCount(); r < t->rows(); ++r) {
            qreal top = 1e300, bottom = -1e300;
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                if (cell.row() != r)
                    continue;
                top = std::min(top, layout->blockBoundingRect(cell.firstCursorPosition().block()).top());
                bottom = std::max(bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
            }
            if (int(top / h) != int((bottom - 0.5) / h))
                return t->cellAt(r, 0).firstCursorPosition().block().text();
        }
    }
    return QString();
}
} // namespace

class TstPrintPages : public QObject
{
    Q_OBJECT
private slots:
    void copyIsTheCloneMadeInPieces();
    void copyPrintsTheSamePages();
    void eachPageSizeLaidOutOnce_data();
    void eachPageSizeLaidOutOnce();
    void stepsLayOutTheFittedPages_data();
    void stepsLayOutTheFittedPages();
    void widthMeasuredOnThreads_data();
    void widthMeasuredOnThreads();
    void fontOfItsOwnIsACopy();
    void longTablePrintsWhole_data();
    void longTablePrintsWhole();
    void partsOfOpenCells();
    void rowsKeptInOneChangePerTable();
};

void TstPrintPages::copyIsTheCloneMadeInPieces()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeLongPage("Длинная", 1000, kNoWrap);
    HtmlBody("Короткая", "", {"<th>Итог</th></tr><tr><td>1</td></tr></table>"}, 0);
    QStringList lines;
    for (int i = 1; i <= 3000; ++i)
        lines << QString("строка журнала %1: фидер %2 рассчитан").arg(i).arg(i % 40);
    SaveLog("long.log", lines);

    const struct {
        const char *name, *kind;
        int pieces;  // at least (a short document is copied at once)
    } cases[] = {{"Длинная", "html", 4}, {"long.log", "", 4}, {"Короткая", "html", 0}};
    for (const auto &c : cases) {
        std::unique_ptr<CViewHtml> v(new CViewHtml(c.name, c.kind, nullptr));
        QVERIFY(v->isLoaded());
        v->finishLoading();  // a long page is all there before anything is typed
        // with what was typed at its start and end
        v->textEdit->moveCursor(QTextCursor::End);
        typeText(v->textEdit, " и вписанный текст");
        v->textEdit->moveCursor(QTextCursor::Start);
        typeText(v->textEdit, "Вписано: ");
        const QTextDocument *shown = v->textEdit->document();
        std::unique_ptr<QTextDocument> clone(shown->clone());
        env.ui.clear();
        std::unique_ptr<QTextDocument> copy;
        {
            WaitScope wait("Печать отчета");
            copy.reset(printCopy(shown));
        }
        QVERIFY2(difference(*copy, *clone).isEmpty(),
                 qPrintable(QString(c.name) + ": " + difference(*copy, *clone)));
        QVERIFY(copy->toPlainText().startsWith("Вписано: "));
        QVERIFY(copy->toPlainText().endsWith(" и вписанный текст"));
        // each piece told to the waiting window
        QVERIFY2(env.ui.waitSteps >= c.pieces,
                 qPrintable(QString(c.name) + ": " + QString::number(env.ui.waitSteps)));
        // the viewer's own document is left as it was
        QVERIFY(difference(*shown, *clone).isEmpty());
        std::unique_ptr<QTextDocument> made(v->makePrintDocument());
        QVERIFY(difference(*made, *clone).isEmpty());
    }
}

void TstPrintPages::copyPrintsTheSamePages()
{
    // the copy lays out on the same pages as the clone and draws them alike;
    // the printed file has as many pages
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeLongPage("Длинная", 700, kNoWrap);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Длинная", "html", nullptr));
    QVERIFY(v->isLoaded());
    v->finishLoading();
    for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(orientation);
        std::unique_ptr<QTextDocument> clone(v->textEdit->document()->clone());
        // (the parts of the page's long tables go with its copies)
        copyTableParts(v->textEdit->document(), clone.get());
        std::unique_ptr<QTextDocument> copy(printCopy(v->textEdit->document()));
        fitToPrinter(clone.get(), &printer);
        fitToPrinter(copy.get(), &printer);
        QCOMPARE(copy->pageSize(), clone->pageSize());
        const int pages = clone->pageCount();
        QVERIFY(pages >= 5);
        QCOMPARE(copy->pageCount(), pages);
        for (const int n : {1, 2, pages / 2, pages}) {
            const QImage a = pageImage(copy.get(), n), b = pageImage(clone.get(), n);
            QVERIFY(a == b);
            QVERIFY(a != QImage(a.size(), a.format()));
        }

        auto pdfPages = [&](QTextDocument *doc, const QString &file) {
            {
                QPrinter pdf(QPrinter::ScreenResolution);
                pdf.setOutputFormat(QPrinter::PdfFormat);
                pdf.setPageSize(QPageSize(QPageSize::A4));
                pdf.setPageOrientation(orientation);
                pdf.setOutputFileName(env.path(file));
                if (doc) {
                    fitToPrinter(doc, &pdf);
                    printPages(doc, &pdf);
                } else {
                    v->printTo(&pdf);
                }
            }  // the file is complete once the printer is gone
            const QByteArray bytes = env.readFile(file);
            return int(QString::fromLatin1(bytes.constData(), bytes.size())
                           .count(QRegularExpression("/Type\\s*/Page[^s]")));
        };
        std::unique_ptr<QTextDocument> cloned(v->textEdit->document()->clone());
        copyTableParts(v->textEdit->document(), cloned.get());
        const int printed = pdfPages(cloned.get(), "clone.pdf");
        QVERIFY(printed >= 5);
        QCOMPARE(pdfPages(nullptr, "viewer.pdf"), printed);
    }
}

void TstPrintPages::eachPageSizeLaidOutOnce_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("wide");
    QTest::newRow("fits a portrait page") << "Узкая" << false;
    QTest::newRow("wider than a landscape page") << "Широкая" << true;
}

void TstPrintPages::eachPageSizeLaidOutOnce()
{
    // The copy is laid out once for each page it is printed on: the
    // preview's question whether it is wider than a portrait page leaves the
    // layout the portrait pages print from, or tells how wide the content is
    // so that the landscape page needs one layout (the portrait pages are
    // given up at the first table that sticks out, and the width measured
    // without page breaks); the pages are those of a copy laid out by
    // itself and of a plain layout of the page, with every column on them.
    QFETCH(QString, title);
    QFETCH(bool, wide);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    if (wide) {
        QString row = "<td align='center'>ф.10-12 Агрокомплекс</td>";
        for (int i = 0; i < 14; ++i)
            row += "<td align='center'" + kNoWrap + ">2756.900 12.34 %</td>";
        QStringList body{row + "</tr>\n"};
        for (int r = 0; r < 300; ++r)
            body << "<tr>" + row + "</tr>\n";
        body << "</table>";
        HtmlBody(title, "", body, 1);
    } else {
        QStringList body{"<th>Фидер</th><th>Потери, %</th></tr>\n"};
        for (int r = 0; r < 1500; ++r)
            body << QString("<tr><td>ф.10-%1 Агрокомплекс</td><td%2>%3</td></tr>\n")
                        .arg(r).arg(kNoWrap).arg(r * 0.37, 0, 'f', 3);
        body << "</table>";
        HtmlBody(title, "", body, 1);
    }
    std::unique_ptr<CViewHtml> v(new CViewHtml(title, "html", nullptr));
    QVERIFY(v->isLoaded());
    v->finishLoading();
    std::unique_ptr<QTextDocument> copy(v->makePrintDocument());
    QSignalSpy layouts(copy->documentLayout(), &QAbstractTextDocumentLayout::update);
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    {
        LayoutRuns runs;
        UiHandler *old = setUiHandler(&runs);
        {
            WaitScope wait("Предварительный просмотр");
            QCOMPARE(widerThanPortrait(copy.get(), &printer), wide);
        }
        setUiHandler(old);
        // the narrow content's portrait pages are laid out to the end and
        // kept; the wide one's given up within the first table, then the
        // whole measured
        const int blocks = copy->blockCount();
        if (wide) {
            QCOMPARE(runs.blocks.size(), 2);
            QVERIFY2(runs.blocks[0] < blocks / 4, qPrintable(QString::number(runs.blocks[0])));
            QCOMPARE(runs.blocks[1], qint64(blocks));
        } else {
            QCOMPARE(runs.blocks, QVector<qint64>{blocks});
        }
    }
    QCOMPARE(layouts.count(), wide ? 2 : 1);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
    int expected = layouts.count();
    for (const auto orientation : {wide ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   wide ? QPageLayout::Portrait : QPageLayout::Landscape}) {
        printer.setPageOrientation(orientation);
        fitToPrinter(copy.get(), &printer);
        // portrait after the question: kept; otherwise one layout
        expected += wide || orientation == QPageLayout::Landscape;
        QCOMPARE(layouts.count(), expected);
        fitToPrinter(copy.get(), &printer);  // asked again: kept
        QCOMPARE(layouts.count(), expected);
        const QSizeF page = copy->pageSize();
        QVERIFY(page.width() >= printer.width());
        QVERIFY(qAbs(page.height() / page.width() - qreal(printer.height()) / printer.width()) < 1e-6);
        QVERIFY2(rightmostEdge(copy.get()) <= page.width() + 0.5,
                 qPrintable(QString("%1 > %2").arg(rightmostEdge(copy.get())).arg(page.width())));
        QCOMPARE(page.width() > printer.width() + 0.5, wide);
        std::unique_ptr<QTextDocument> alone(v->makePrintDocument());
        fitToPrinter(alone.get(), &printer);
        QVERIFY2(pageDifference(copy.get(), alone.get()).isEmpty(),
                 qPrintable(pageDifference(copy.get(), alone.get())));
        const int pages = alone->pageCount();
        // Qt's own layout of the same content on that page (as the copy holds
        // it: its long tables' parts given their widths, its rows kept whole
        // on the pages): every page alike
        std::unique_ptr<QTextDocument> plain(copy->clone());
        plain->rootFrame()->setFrameFormat(copy->rootFrame()->frameFormat());
        plain->documentLayout()->setPaintDevice(&printer);
        plain->setPageSize(page);
        QCOMPARE(plain->pageCount(), pages);
        for (int n = 1; n <= pages; ++n)
            QVERIFY2(pageImage(copy.get(), n) == pageImage(plain.get(), n), qPrintable(QString::number(n)));
    }
}

void TstPrintPages::stepsLayOutTheFittedPages_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("measured");  // the content's width asked before
    QTest::newRow("narrow, portrait") << false << false << true;
    QTest::newRow("narrow, landscape") << false << true << true;
    QTest::newRow("wide, landscape") << true << true << true;
    QTest::newRow("wide, portrait") << true << false << true;
    QTest::newRow("wide, not measured") << true << true << false;
}

void TstPrintPages::stepsLayOutTheFittedPages()
{
    // laid out in steps, a document gets the pages fitToPrinter gives it at
    // once, the first of them complete long before the last; content found
    // wider than the page is fitted at once
    QFETCH(bool, wide);
    QFETCH(bool, landscape);
    QFETCH(bool, measured);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    writeLongPage("Длинная", 1000, wide ? kNoWrap : QString());
    if (!wide) {
        QStringList body{"<th>Фидер</th><th>Потери, %</th></tr>\n"};
        for (int r = 0; r < 1500; ++r)
            body << QString("<tr><td>ф.10-%1 Агрокомплекс</td><td%2>%3</td></tr>\n")
                        .arg(r).arg(kNoWrap).arg(r * 0.37, 0, 'f', 3);
        body << "</table>";
        HtmlBody("Длинная", "", body, 1);
    }
    std::unique_ptr<CViewHtml> v(new CViewHtml("Длинная", "html", nullptr));
    v->finishLoading();
    const auto orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    std::unique_ptr<QTextDocument> copy(v->makePrintDocument());
    if (measured)
        QCOMPARE(widerThanPortrait(copy.get(), &printer), wide);
    printer.setPageOrientation(orientation);
    int steps = 0, readyBefore = 0, lastReady = 0;
    {
        PrintLayoutSteps layout(copy.get(), &printer);
        // a narrow content's portrait pages were laid out by the question
        QCOMPARE(layout.isDone(), !wide && !landscape && measured);
        while (!layout.step(0)) {
            ++steps;
            QVERIFY(layout.readyPages() >= lastReady);
            lastReady = layout.readyPages();
            if (readyBefore == 0)
                readyBefore = lastReady;
        }
        QVERIFY(layout.isDone());
        QVERIFY(layout.step(0));
        QCOMPARE(layout.readyPages(), copy->pageCount());
    }
    std::unique_ptr<QTextDocument> alone(v->makePrintDocument());
    fitToPrinter(alone.get(), &printer);
    QVERIFY2(pageDifference(copy.get(), alone.get(), true).isEmpty(),
             qPrintable(pageDifference(copy.get(), alone.get(), true)));
    const int pages = alone->pageCount();
    QVERIFY(pages >= 8);
    QCOMPARE(copy->pageSize().width() > printer.width() + 0.5, wide);
    if (wide && !measured) {
        QCOMPARE(steps, 0);  // the first table sticks out: fitted at once
    } else if (!(!wide && !landscape)) {
        // the first pages are shown after a few steps of many
        QVERIFY2(steps > 10, qPrintable(QString::number(steps)));
        QVERIFY(readyBefore >= 1 && readyBefore < pages / 4);
    }
    // printing takes that layout as it is
    QSignalSpy layouts(copy->documentLayout(), &QAbstractTextDocumentLayout::update);
    fitToPrinter(copy.get(), &printer);
    QCOMPARE(layouts.count(), 0);
}

void TstPrintPages::widthMeasuredOnThreads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("wide tables") << "wide";
    QTest::newRow("one table wider, late") << "late";
    QTest::newRow("narrow") << "narrow";
    QTest::newRow("long line") << "line";
    QTest::newRow("log") << "log";
    QTest::newRow("short") << "short";
}

void TstPrintPages::widthMeasuredOnThreads()
{
    // the copy made while threads measure its pieces is the plain copy, and
    // the width they find is the one a layout of the whole finds: the same
    // answer, the same width noted, the same pages after
    QFETCH(QString, kind);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    QString name = "Страница", viewerKind = "html";
    auto rows = [](int count, int cells, const QString &style) {
        QStringList body{"<th>Фидер</th></tr>\n"};
        for (int r = 0; r < count; ++r) {
            QString row = QString("<tr><td>ф.10-%1 Агрокомплекс</td>").arg(r);
            for (int c = 0; c < cells; ++c)
                row += QString("<td%1>%2 %3</td>").arg(style).arg(r * 0.37 + c, 0, 'f', 3).arg(c);
            body << row + "</tr>\n";
        }
        return body;
    };
    if (kind == "wide") {
        writeLongPage(name, 1000, kNoWrap);
    } else if (kind == "late") {
        // narrow tables, then one wider than a portrait page near the end
        QStringList body = rows(1400, 2, kNoWrap);
        body << "</table>\n<table border=1><tr><th>Итог</th></tr>\n";
        body << rows(3, 16, kNoWrap).mid(1);
        body << "</table>";
        HtmlBody(name, "", body, 1);
    } else if (kind == "narrow") {
        QStringList body = rows(1500, 1, kNoWrap);
        body << "</table>";
        HtmlBody(name, "", body, 1);
    } else if (kind == "line") {
        // a line that must not wrap, wider than the page, between tables
        QStringList body = rows(700, 1, QString());
        body << "</table>\n<p style='white-space:nowrap'>" + QString("Итого по фидерам ").repeated(20)
                    + "</p>\n<table border=1><tr><th>Фидер</th></tr>\n";
        body << rows(700, 1, QString()).mid(1);
        body << "</table>";
        HtmlBody(name, "", body, 1);
    } else if (kind == "log") {
        QStringList lines;
        for (int i = 1; i <= 3000; ++i)
            lines << QString("строка журнала %1: фидер %2 рассчитан").arg(i).arg(i % 40);
        SaveLog("long.log", lines);
        name = "long.log";
        viewerKind = "";
    } else {
        HtmlBody(name, "", {"<th>Итог</th></tr><tr><td>1</td></tr></table>"}, 0);
    }
    // the page as a viewer shows it, made here whole: no other threads than
    // the measuring ones (this test runs under the thread sanitizer)
    QTextDocument page;
    QFont font(QApplication::font().family(), 12);
    font.setBold(true);
    // a strategy set: setting it again leaves a copy's data shared
    font.setStyleStrategy(QFont::PreferAntialias);
    page.setDefaultFont(font);
    QTextOption wrap = page.defaultTextOption();
    wrap.setWrapMode(QTextOption::WordWrap);
    page.setDefaultTextOption(wrap);
    {
        QFile file(viewerKind == "html" ? reportPagePath(name) : Lorva_PATH + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        if (viewerKind == "html")
            page.setHtml(text);
        else
            page.setPlainText(text);
    }
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);  // the question is about portrait
    const QTextDocument *shown = &page;
    std::unique_ptr<QTextDocument> plain(printCopy(shown));
    const bool wider = widerThanPortrait(plain.get(), &printer);
    QCOMPARE(wider, kind == "wide" || kind == "late" || kind == "line");
    bool measuredWider = !wider;
    std::unique_ptr<QTextDocument> copy;
    {
        // a measuring thread makes no object inside a fragment this thread
        // made (Qt warns and leaves it without its parent)
        static QAtomicInt foreignChildren;
        foreignChildren = 0;
        const QtMessageHandler old = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) {
                if (text.contains("Cannot create children"))
                    foreignChildren.ref();
            });
        WaitScope wait("Предварительный просмотр");
        copy.reset(printCopyFor(shown, &printer, &measuredWider));
        qInstallMessageHandler(old);
        QCOMPARE(foreignChildren.loadAcquire(), 0);
    }
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(measuredWider, wider);
    QCOMPARE(copy->blockCount(), plain->blockCount());
    QCOMPARE(copy->toHtml(), plain->toHtml());
    const QVariant need = plain->property("lorvaPrintContentNeed");
    QCOMPARE(copy->property("lorvaPrintContentNeed"), need);
    // the pages of either orientation alike
    for (const auto orientation : {QPageLayout::Landscape, QPageLayout::Portrait}) {
        printer.setPageOrientation(orientation);
        fitToPrinter(copy.get(), &printer);
        fitToPrinter(plain.get(), &printer);
        QVERIFY2(pageDifference(copy.get(), plain.get()).isEmpty(),
                 qPrintable(pageDifference(copy.get(), plain.get())));
    }

    // the first pages laid out meanwhile for the width of the pieces
    // measured by then: taken on where that is the content's (a table wider
    // than them later drops them), the same pages in the end either way
    printer.setPageOrientation(QPageLayout::Portrait);
    std::unique_ptr<PrintLayoutSteps> steps;
    bool earlyWider = !wider;
    {
        WaitScope wait("Предварительный просмотр");
        copy.reset(printCopyFor(shown, &printer, &earlyWider, &steps));
    }
    QCOMPARE(earlyWider, wider);
    QCOMPARE(copy->property("lorvaPrintContentNeed"), need);
    if (kind == "narrow")
        QVERIFY(steps && steps->readyPages() > 0);
    if (kind == "short")
        QVERIFY(!steps);  // copied whole, measured at once
    QCOMPARE(printer.pageLayout().orientation(),
             steps && wider ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (steps) {
        while (!steps->step(0)) {
        }
        steps.reset();
    } else {
        if (wider)
            printer.setPageOrientation(QPageLayout::Landscape);
        fitToPrinter(copy.get(), &printer);
    }
    fitToPrinter(plain.get(), &printer);
    QVERIFY2(pageDifference(copy.get(), plain.get()).isEmpty(),
             qPrintable(pageDifference(copy.get(), plain.get())));
}

void TstPrintPages::fontOfItsOwnIsACopy()
{
    // each measuring thread lays out with a font whose data (and the
    // engines it caches) no other thread touches: the same font, not
    // sharing its data, whatever was set on it
    QFont plain(QApplication::font().family(), 12);
    plain.setBold(true);
    QFont strategy = plain;
    strategy.setStyleStrategy(QFont::PreferAntialias);
    QFont defaultStrategy = plain;
    defaultStrategy.setStyleStrategy(QFont::PreferDefault);
    QFont smallCaps = strategy;
    smallCaps.setCapitalization(QFont::SmallCaps);
    for (const QFont &font : {plain, strategy, defaultStrategy, smallCaps, QFont()}) {
        const QFont own = fontOfItsOwn(font);
        QVERIFY(!own.isCopyOf(font));
        QVERIFY(own == font);
        QCOMPARE(own.resolve(), font.resolve());
        QCOMPARE(own.styleStrategy(), font.styleStrategy());
        QCOMPARE(own.toString(), font.toString());
    }
}

void TstPrintPages::longTablePrintsWhole_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::newRow("portrait") << false;
    QTest::newRow("landscape") << true;
}

void TstPrintPages::longTablePrintsWhole()
{
    // a district of 300 feeders: its table, cut into parts by the page
    // writer, prints with its header at the top of every page, no row cut
    // by a page's end, and one set of column widths in every part, on the
    // screen and on paper
    QFETCH(bool, landscape);
    TestEnv env;
    writeDistrictPage("Район", 300);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Район", "html", nullptr));
    v->resize(1366, 700);
    v->finishLoading();
    QTextDocument *shown = v->textEdit->document();
    const QVector<QTextTable *> parts = rootTables(shown);
    QVERIFY(parts.size() >= 4);
    // on the screen: every part laid out where it is shown
    for (QTextTable *t : parts) {
        v->textEdit->setTextCursor(t->lastCursorPosition());
        v->textEdit->ensureCursorVisible();
        const QVector<int> edges = columnEdges(shown, t), firstEdges = columnEdges(shown, parts.first());
        QVERIFY2(edges == firstEdges, qPrintable("on the screen, part " + QString::number(parts.indexOf(t))
                                                 + ": " + edgesText(edges) + " / " + edgesText(firstEdges)));
    }

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    for (const bool steps : {false, true}) {
        std::unique_ptr<QTextDocument> copy(v->makePrintDocument());
        if (steps) {
            // as the preview lays it out, after a layout for another page
            fitToPrinter(copy.get(), &printer);
            printer.setPageOrientation(landscape ? QPageLayout::Portrait : QPageLayout::Landscape);
            fitToPrinter(copy.get(), &printer);
            printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            PrintLayoutSteps layout(copy.get(), &printer);
            while (!layout.step(5)) {
            }
        } else {
            fitToPrinter(copy.get(), &printer);
        }
        QVERIFY(copy->pageCount() >= 6);
        int bare = 0;
        const QString cut = rowCutByPage(copy.get(), &bare);
        QVERIFY2(cut.isEmpty(), qPrintable("a row cut by a page's end: " + cut));
        QCOMPARE(bare, 0);
        const QVector<QTextTable *> printed = rootTables(copy.get());
        for (QTextTable *t : printed) {
            const QVector<int> edges = columnEdges(copy.get(), t),
                               firstEdges = columnEdges(copy.get(), printed.first());
            QVERIFY2(edges == firstEdges,
                     qPrintable("printed, part " + QString::number(printed.indexOf(t)) + ": "
                                + edgesText(edges) + " / " + edgesText(firstEdges)));
        }
        // every page a table reaches from the page before begins with the
        // table's header: its first row on the page stands below a header
        // as tall as the table's own
        QAbstractTextDocumentLayout *layout = copy->documentLayout();
        const qreal h = copy->pageSize().height();
        int continued = 0;
        for (QTextTable *t : printed) {
            const int head = t->format().headerRowCount();
            QVERIFY(head > 0);
            const qreal tableTop = layout->frameBoundingRect(t).top();
            const qreal headHeight =
                layout->blockBoundingRect(t->cellAt(head, 0).firstCursorPosition().block()).top()
                - tableTop;
            int page = int(tableTop / h);
            for (int r = head; r < t->rows(); ++r) {
                const qreal top = layout->blockBoundingRect(t->cellAt(r, 0).firstCursorPosition().block()).top();
                if (int(top / h) == page)
                    continue;
                page = int(top / h);
                ++continued;
                QVERIFY2(top - page * h >= headHeight - 1,
                         qPrintable(QString("page %1 begins without the header").arg(page + 1)));
            }
        }
        QVERIFY(continued >= 3);
    }
}

void TstPrintPages::partsOfOpenCells()
{
    // a page whose cells end in "</span></p>" and never close (as a network
    // parameter report writes them): its parts still take one set of widths,
    // each cell measured up to the next (a cell taken to the row's end made
    // a probe of cells within cells, whose layout never ended)
    TestEnv env;
    QDir().mkpath(env.path("html"));
    QStringList body{"<th>Название фидера</th><th>Количество</th><th>Мощность, кВА</th></tr>\n"};
    for (int i = 1; i <= 300; ++i)
        body << QString("<tr BGCOLOR='#FFFFFF'><td align='center'>ф.%1 %2<br>В т.ч. на балансе ЭСО</span></p>"
                        "<td align='center'>%3<br>%3</span></p><td align='center'>%4<br>%4</span></p></tr>\n")
                    .arg(i).arg(i % 50 == 0 ? "ул. Новостроек Заречного микрорайона" : "ул. Садовая")
                    .arg(i % 90 + 1).arg(i * 137.5, 0, 'f', 1);
    body << "</table>\n";
    HtmlBody("Параметры", "", body, 1);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Параметры", "html", nullptr));
    v->resize(1366, 700);
    v->finishLoading();
    QTextDocument *shown = v->textEdit->document();
    const QVector<QTextTable *> parts = rootTables(shown);
    QVERIFY(parts.size() >= 3);
    for (QTextTable *t : parts) {
        v->textEdit->setTextCursor(t->lastCursorPosition());
        v->textEdit->ensureCursorVisible();
        QCOMPARE(t->columns(), 3);
        QVERIFY2(columnEdges(shown, t) == columnEdges(shown, parts.first()),
                 qPrintable(edgesText(columnEdges(shown, t)) + " / " + edgesText(columnEdges(shown, parts.first()))));
    }
}

void TstPrintPages::rowsKeptInOneChangePerTable()
{
    // the rows a long table's pages end at are worked out on a copy of each
    // of its parts: the print copy changes once a part, however many of its
    // rows go to the next page (each change lays out again all that the
    // layout has run ahead over), and its pages are those that keeping the
    // rows whole a change at a time gives: no row cut, the header on top
    TestEnv env;
    writeDistrictPage("Район", 400);
    std::unique_ptr<CViewHtml> v(new CViewHtml("Район", "html", nullptr));
    v->finishLoading();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // pages on which rows of several parts would be cut
    const struct {
        QPageSize::PageSizeId size;
        QPageLayout::Orientation orientation;
        const char *name;
    } papers[] = {{QPageSize::A4, QPageLayout::Landscape, "A4 landscape: "},
                  {QPageSize::Letter, QPageLayout::Portrait, "Letter portrait: "}};
    for (const auto &paper : papers) {
        printer.setPageSize(QPageSize(paper.size));
        printer.setPageOrientation(paper.orientation);
        std::unique_ptr<QTextDocument> copies[2];
        int changes[2] = {0, 0};
        // pages drawn as soon as the steps count them ready: as printed
        QMap<int, QImage> drawnReady;
        for (const bool onCopies : {true, false}) {
            setRowsKeptOnCopies(onCopies);
            std::unique_ptr<QTextDocument> &copy = copies[onCopies];
            copy.reset(v->makePrintDocument());
            PrintLayoutSteps layout(copy.get(), &printer);
            const QMetaObject::Connection counting =
                connect(copy.get(), &QTextDocument::contentsChange, [&] { ++changes[onCopies]; });
            while (!layout.step(5)) {
            }
            disconnect(counting);
            setRowsKeptOnCopies(true);
        }
        const QString at = paper.name;
        const int parts = rootTables(copies[1].get()).size();
        QVERIFY(parts >= 4);
        // rows of the parts moved a change at a time: more changes
        QVERIFY2(changes[0] > parts, qPrintable(at + QString::number(changes[0])));
        QVERIFY2(changes[1] >= 1 && changes[1] <= parts,
                 qPrintable(at + QString::number(changes[1]) + " changes, " + QString::number(parts) + " parts"));
        QVERIFY(copies[1]->pageCount() >= 8);
        QVERIFY2(pageDifference(copies[1].get(), copies[0].get(), true).isEmpty(),
                 qPrintable(at + pageDifference(copies[1].get(), copies[0].get(), true)));
        if (&paper == papers) {
            // as the preview lays it out: its width measured first
            std::unique_ptr<QTextDocument> copy(v->makePrintDocument());
            widerThanPortrait(copy.get(), &printer);
            PrintLayoutSteps layout(copy.get(), &printer);
            while (!layout.step(5))
                for (int n = drawnReady.size() + 1; n <= std::min(layout.readyPages(), 6); ++n)
                    drawnReady[n] = pageImage(copy.get(), n);
            QCOMPARE(copy->pageSize(), copies[0]->pageSize());
        }
        QVERIFY(&paper != papers || !drawnReady.isEmpty());
        for (auto it = drawnReady.cbegin(); it != drawnReady.cend(); ++it)
            QVERIFY2(it.value() == pageImage(copies[0].get(), it.key()),
                     qPrintable(at + "page " + QString::number(it.key()) + " changed once ready"));
        int bare = 0;
        const QString cut = rowCutByPage(copies[1].get(), &bare);
        QVERIFY2(cut.isEmpty(), qPrintable(at + "a row cut by a page's end: " + cut));
        QCOMPARE(bare, 0);
    }
}

QTEST_MAIN(TstPrintPages)
#include "tst_printpages.moc"
