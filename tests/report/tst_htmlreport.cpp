/*
 * Tests the making of HTML report pages: the page text and its time stamp, file naming, escaping,
 * header layout, the no-wrap marking of number cells and the cutting of long tables. Tests of the
 * writer create a TestEnv and its html folder, set pNameRas where the object line matters, call
 * HtmlBody, then read the file back and look at the UI events recorded in env.ui. Others call the
 * text functions directly. reportPageText takes the stamp as an argument, while HtmlBody puts in
 * the current time, so written pages pass through withoutStamp before they are compared whole.
 */
#include "FileUtil.h"
#include "HtmlReport.h"
#include "Threads.h"
#include "UiSeam.h"
#include "TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kStampRx = QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d");

// Puts (STAMP) for the time in brackets, so that a written page can be compared with an expected
// text or with a page made by reportPageText under the stamp STAMP.
QString withoutStamp(QString page)
{
    return page.replace(QRegularExpression(" \\(" + kStampRx + "\\)"), " (STAMP)");
}

// Lays the header cells out on a grid as a browser does and returns the
// column count of every row; -1 when a row is not filled evenly.
QVector<int> gridWidths(const QString &html)
{
    // Each cell marks every place it spans, in its own row and the rows below. For a first cell of
    // rowspan 2 and a second of colspan 3, row 0 has 4 places taken and row 1 starts with 1.
    QVector<QVector<bool>> grid;  // grid[row][col] occupied
    const QRegularExpression cellRx(
        "<th( colspan=\"(\\d+)\")?( rowspan=\"(\\d+)\")?>(.*?)</th>");
    // The text starts behind the first tr tag, so the first piece of the split has no tr tag of
    // its own; a later piece without one is what follows the table's last row.
    QString body = html.mid(html.indexOf("<tr>") + 4);
    const QStringList rows = body.split("</tr>");
    int r = 0;
    for (const QString &row : rows) {
        if (!row.contains("<tr>") && r > 0)
            break;  // text after the last row
        if (grid.size() <= r)
            grid.resize(r + 1);
        auto it = cellRx.globalMatch(row);
        int col = 0;
        while (it.hasNext()) {
            const auto m = it.next();
            const int cs = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
            const int rs = m.captured(4).isEmpty() ? 1 : m.captured(4).toInt();
            // Places taken by a cell spanning down from an earlier row push this one to the right,
            // as in a browser.
            while (col < grid[r].size() && grid[r][col])
                ++col;
            for (int rr = r; rr < r + rs; ++rr) {
                if (grid.size() <= rr)
                    grid.resize(rr + 1);
                if (grid[rr].size() < col + cs)
                    grid[rr].resize(col + cs);
                for (int cc = col; cc < col + cs; ++cc)
                    grid[rr][cc] = true;
            }
            col += cs;
        }
        ++r;
    }
    QVector<int> widths;
    // A gap inside a row gives -1. A row that is merely short gives its smaller width, which the
    // comparison with the expected widths shows.
    for (const auto &row : grid)
        widths << (row.contains(false) ? -1 : row.size());
    return widths;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration; a slot whose name ends in
// _data fills the table of rows for the test named before the suffix.
class TstHtmlReport : public QObject
{
    Q_OBJECT
private slots:
    void pageText_data();
    void pageText();
    void stampIsTimeOfWriting();
    void slashTitleNamesPageFile();
    void modelTextsAreEscaped();
    void escapeEachMarkupCharacter_data();
    void escapeEachMarkupCharacter();
    void sameTitleReplacesPage();
    void longTitlesKeepExtensionAndStayApart();
    void failedWriteWarns();
    void headerColumns_data();
    void headerColumns();
    void headerCellSyntax();
    void numberCellsDoNotWrap_data();
    void numberCellsDoNotWrap();
    void bodyPiecesMarkedAsWhole();
    void largeBodyMarkedOnThreads();
    void pageFileOfBodyOnThreads();
    void longTablesCut_data();
    void longTablesCut();
    void pageWriterCutsLongTables();
};

// Builds each expected page from the same blocks, so a row shows by its sum which block its case
// leaves out: modes 0 and 1 give the same text, mode 2 lacks the table start, and an empty period
// or name list drops its line.
void TstHtmlReport::pageText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");

    const QString head =
        "<html><head><title>Потери</title>\n"
        "<meta http-equiv='Content-Type' "
        "content='text/html; charset=UTF-8' />"
        "<style type='text/css'>p, li { white-space: pre-wrap; } </style></head><body>\n"
        "<caption><h1 align = 'center'>Программа расчета потерь электроэнергии в радиальных "
        "сетях 0,4 - 20 кВ ЛОРВА-10</h1>\n"
        "<caption><h2 align = 'center'>Потери (STAMP)</h2>\n";
    const QString periodLine = "<caption><h2 align = 'center'>Расчетный период: Май 2024</h2>\n";
    const QString objectLine = "<caption><h3 align = 'left'> Объект: Север ЦП-1</h3>\n";
    const QString style =
        "<body style = 'font-size:11pt; font-weight:400; font-style:normal; "
        "text-decoration:none; background-color: #FFFFFF'>\n";
    const QString table =
        "<table border='1' bgcolor='#DEECFC' align='center' width='100%' cellspacing='0' "
        "cellpadding ='2'>\n<tr>";
    // a number cell is marked not to wrap
    const QString body = "<td style='white-space:nowrap'>1</td></tr></table>";
    const QString tail = "</body></html>\n";
    const QStringList names{"Север", "ЦП-1"};

    QTest::newRow("mode 1, period and object")
        << 1 << "Май 2024" << names << head + periodLine + objectLine + style + table + body + tail;
    QTest::newRow("mode 0") << 0 << "Май 2024" << names
                            << head + periodLine + objectLine + style + table + body + tail;
    QTest::newRow("mode 2: no table start")
        << 2 << "Май 2024" << names << head + periodLine + objectLine + style + body + tail;
    QTest::newRow("no period") << 1 << "" << names
                               << head + objectLine + style + table + body + tail;
    QTest::newRow("no object") << 1 << "Май 2024" << QStringList()
                               << head + periodLine + style + table + body + tail;
}

void TstHtmlReport::pageText()
{
    QFETCH(int, mode);
    QFETCH(QString, period);
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    TestEnv env;
    QDir().mkpath(env.path("html"));
    pNameRas = names;
    HtmlBody("Потери", period, {"<td>1</td>", "</tr></table>"}, mode);
    const QByteArray bytes = env.readFile("html/Потери.html");
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(withoutStamp(QString::fromUtf8(bytes)), expected);
    if (mode == 0) {
        QCOMPARE(env.ui.count("viewer"), 0);
    } else {
        QCOMPARE(env.ui.count("viewer"), 1);
        QCOMPARE(env.ui.events[0].title, QString("html"));
        QCOMPARE(env.ui.events[0].text, QString("Потери"));
    }
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstHtmlReport::stampIsTimeOfWriting()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    HtmlBody("T", "", {}, 0);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QString page = QString::fromUtf8(env.readFile("html/T.html"));
    const auto m = QRegularExpression("T \\((" + kStampRx + ")\\)</h2>").match(page);
    QVERIFY(m.hasMatch());
    const QDateTime stamp = QDateTime::fromString(m.captured(1), "dd.MM.yyyy hh:mm:ss");
    QVERIFY(stamp.isValid());
    // The stamp has whole seconds, so the lower bound loses its milliseconds: written at
    // 10:00:05.700, before is 10:00:04.700 and the bound 10:00:04.000.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
}

// A title is shown in the page as given, but its file name has to be one path component; the two
// are checked apart.
void TstHtmlReport::slashTitleNamesPageFile()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    // the "/" of the title stays a slash in the file's name: "Ф-1∕2", not "Ф-12"
    HtmlBody("Ф-1/2", "", {}, 1);
    const QString file = QString("Ф-1\u22152.html");
    QVERIFY(QFile::exists(env.path("html/" + file)));
    QCOMPARE(QDir(env.path("html")).entryList(QDir::Files), QStringList{file});
    const QString page = QString::fromUtf8(env.readFile("html/" + file));
    QVERIFY(page.startsWith("<html><head><title>Ф-1/2</title>\n"));
    QVERIFY(page.contains("<h2 align = 'center'>Ф-1/2 ("));
    // the viewer gets the title as it is and finds the page by it
    QCOMPARE(env.ui.texts("viewer"), QStringList{"Ф-1/2"});
    QCOMPARE(reportPagePath("Ф-1/2"), env.path("html/" + file));
    // Names that would leave the folder stay inside it.
    QCOMPARE(reportPagePath("../../x"), env.path("html/x.html"));
    // Backslashes separate folders on Windows, so they are dropped too, as are the leading dots:
    // ..\a\b becomes ab.
    QCOMPARE(reportPagePath("..\\a\\b"), env.path("html/ab.html"));
}

// The title, period and object name are given raw and HtmlBody escapes them. Body pieces are
// markup already, so the caller escapes its own texts with HtmlEsc, as the cell here does.
void TstHtmlReport::modelTextsAreEscaped()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    pNameRas = QStringList{"ТП <1> & \"2\""};
    HtmlBody("A<b>", "Май & июнь", {"<td>" + HtmlEsc("x<y") + "</td>"}, 0);
    const QString page = QString::fromUtf8(env.readFile("html/A<b>.html"));
    QVERIFY(page.contains("<title>A&lt;b&gt;</title>"));
    QVERIFY(page.contains("'center'>A&lt;b&gt; ("));
    QVERIFY(page.contains("Расчетный период: Май &amp; июнь</h2>"));
    QVERIFY(page.contains(" Объект: ТП &lt;1&gt; &amp; &quot;2&quot;</h3>"));
    QVERIFY(page.contains("<td>x&lt;y</td>"));
}

void TstHtmlReport::escapeEachMarkupCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << "ф.10-01 Приозерный 12,5 %" << "ф.10-01 Приозерный 12,5 %";
    QTest::newRow("less") << "<" << "&lt;";
    QTest::newRow("greater at end") << "a>" << "a&gt;";
    QTest::newRow("ampersand first") << "&b" << "&amp;b";
    QTest::newRow("quote") << "ТП \"2\"" << "ТП &quot;2&quot;";
    QTest::newRow("apostrophe stays") << "д'Арк" << "д'Арк";
    // Text that looks escaped is escaped once more, so the reader sees it as typed; escaping the
    // ampersand after the others would break the plain cases instead, turning < into &amp;lt;.
    QTest::newRow("entity again") << "&lt;br&gt;" << "&amp;lt;br&amp;gt;";
}

void TstHtmlReport::escapeEachMarkupCharacter()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(HtmlEsc(text), escaped);
    QCOMPARE(HtmlEsc(text), text.toHtmlEscaped());
}

void TstHtmlReport::sameTitleReplacesPage()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    HtmlBody("R", "", {"первый"}, 0);
    HtmlBody("R", "", {"второй"}, 0);
    const QString page = QString::fromUtf8(env.readFile("html/R.html"));
    QVERIFY(page.contains("второй"));
    QVERIFY(!page.contains("первый"));
    QCOMPARE(QDir(env.path("html")).entryList(QDir::Files), QStringList{"R.html"});
}

void TstHtmlReport::longTitlesKeepExtensionAndStayApart()
{
    TestEnv env;
    QDir().mkpath(env.path("html"));
    // about 120 Cyrillic letters: 240 bytes, beyond what a page name may take
    const QString stem = "Информация по участкам фидера " + QString("Ж").repeated(86);
    // The titles differ in their last letter alone, beyond the place where a name has to be cut,
    // so a plain cut would put both reports into one file.
    const QString a = stem + " А", b = stem + " Б";
    QVERIFY(a.size() > 110);
    HtmlBody(a, "", {"первый"}, 1);
    HtmlBody(b, "", {"второй"}, 1);
    const QStringList files = QDir(env.path("html")).entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    for (const QString &f : files) {
        QVERIFY2(f.endsWith(".html"), qPrintable(f));
        // Counted in UTF-8 bytes, extension included, since file systems commonly limit a name to
        // 255 bytes and a Cyrillic letter takes two.
        QVERIFY(f.toUtf8().size() <= 200);
        QVERIFY(f.startsWith("Информация по участкам фидера ЖЖЖ"));
    }
    QVERIFY(reportPageName(a) != reportPageName(b));
    QVERIFY(QString::fromUtf8(env.readFile("html/" + reportPageName(a) + ".html")).contains("первый"));
    QVERIFY(QString::fromUtf8(env.readFile("html/" + reportPageName(b) + ".html")).contains("второй"));
    // the viewer finds the page from the name it is given
    QCOMPARE(env.ui.texts("viewer"), (QStringList{a, b}));
    // Naming a name changes nothing, so a page is found by its title or by its shortened name
    // alike.
    QCOMPARE(reportPageName(reportPageName(a)), reportPageName(a));
    QCOMPARE(reportPagePath(reportPageName(b)), reportPagePath(b));
    // the same long title always names the same page; short titles are kept whole
    QCOMPARE(reportPageName(a), reportPageName(QString(a)));
    QCOMPARE(reportPageName("Потери в сети 3-20 кВ ЦП ПС-1"), QString("Потери в сети 3-20 кВ ЦП ПС-1"));
    const QString latin = QString("x").repeated(300);
    QVERIFY(reportPagePath(latin).endsWith(".html"));
    // One-byte letters would fit 120 characters well within the bytes allowed above, so the length
    // in characters has a bound of its own.
    QVERIFY(reportPageName(latin).size() <= 120);
}

// Covers two failures: a missing folder, where no file comes to be, and a write that breaks off,
// where the old page must stay byte for byte. In both one notice is shown and no viewer opened.
void TstHtmlReport::failedWriteWarns()
{
    TestEnv env;  // no html folder
    HtmlBody("R", "", {}, 1);
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Отчет не сохранен"));
    // the page, why, and what stayed
    QCOMPARE(env.ui.events[0].text, "Ошибка записи в файл " + env.path("html/R.html") + ": нет папки "
                                        + env.path("html") + ". Файл не создан.");
    QCOMPARE(env.ui.count("viewer"), 0);

    // A write that fails half-way leaves the earlier page whole.
    QDir().mkpath(env.path("html"));
    HtmlBody("R", "", {"старый"}, 0);
    const QByteArray old = env.readFile("html/R.html");
    env.ui.clear();
    {
        // The new page holds 5000 characters where the old had 6, so it runs past a limit of 100
        // bytes above the old size. The block ends the limit's life before the file is read.
        FileSizeLimit limit(old.size() + 100);
        HtmlBody("R", "", {QString(5000, 'x')}, 1);
    }
    QCOMPARE(env.readFile("html/R.html"), old);
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.count("viewer"), 0);
}

// One width for each header row, equal along the column when the spans add up. TableHtml(0) ends
// with a row without cells, filled wholly by cells reaching down from above, hence four widths.
void TstHtmlReport::headerColumns_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QVector<int>>("widths");
    QTest::newRow("TableHtml(0)") << TableHtml(0) << QVector<int>{14, 14, 14, 14};
    QTest::newRow("TableHtml(1)") << TableHtml(1) << QVector<int>{13, 13, 13, 13};
    QTest::newRow("Tab04Html") << Tab04Html() << QVector<int>{18, 18, 18};
    QTest::newRow("TabParHtml(0)") << TabParHtml(0) << QVector<int>{17, 17, 17, 17};
    QTest::newRow("TabParHtml(1)") << TabParHtml(1) << QVector<int>{15, 15, 15, 15};
}

void TstHtmlReport::headerColumns()
{
    QFETCH(QStringList, pieces);
    QFETCH(QVector<int>, widths);
    // gridWidths reads from behind the first tr tag, so pieces that begin inside a row need one in
    // front; without it their first row would be lost.
    const QString joined = pieces.join(QString());
    // TableHtml and Tab04Html follow the "<tr>" of the table start.
    const QString html = joined.contains("<tr>") && joined.indexOf("<tr>") < joined.indexOf("<th")
                             ? joined
                             : "<tr>" + joined;
    QCOMPARE(gridWidths(html), widths);
}

void TstHtmlReport::headerCellSyntax()
{
    const QString t = TableHtml(0).join(QString());
    QVERIFY(t.startsWith("<th rowspan=\"4\">Название</th>"
                         "<th colspan=\"3\">Отпуск электроэнергии, тыс.квтч</th>"));
    QVERIFY(t.contains("<th rowspan=\"4\">Потери<br>напряжения,<br> %</th></tr><tr>"));
    QVERIFY(t.endsWith("<th rowspan=\"2\">суммарные</th></tr><tr></tr>"));
    QVERIFY(!TableHtml(1).join(QString()).contains("Потери<br>напряжения"));
    const QString p = TabParHtml(0).join(QString());
    QVERIFY(p.startsWith("<caption><h2>Обобщенные параметры трансформаторов и линий</h2>"
                         "</caption>\n<body style = 'font-size:11pt;"));
    QVERIFY(p.contains("cellpadding ='2'>\n<tr><th rowspan=\"4\">Название фидера</th>"
                       "<th colspan=\"2\" rowspan=\"3\">Количество<br>трансформаторов</th>"));
    QVERIFY(p.endsWith("<th>ВЛ</th><th>КЛ</th></tr>"));
    QVERIFY(Tab04Html().join(QString()).endsWith(
        "<th>Всего</th><th>в т.ч 3ф</th><th>в т.ч 1ф</th></tr>"));
}

// Each row gives a piece of markup and what it becomes. A cell of digits, signs, points, percent
// and line breaks gets the no-wrap style, also when inner tags surround the number; letters,
// entities or no text at all leave the cell unchanged.
void TstHtmlReport::numberCellsDoNotWrap_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");
    const QString nw = " style='white-space:nowrap'";
    QTest::newRow("value and percentage")
        << "<td align='center'>2756.900<br>2.94 %</td>"
        << "<td align='center'" + nw + ">2756.900<br>2.94 %</td>";
    QTest::newRow("bold, negative, red")
        << "<td align='center'><span style=\" font-weight:600; \">-164.40</td>"
           "<td><span><font color='red'>12.30</font></span></td>"
        << "<td align='center'" + nw + "><span style=\" font-weight:600; \">-164.40</td>"
           "<td" + nw + "><span><font color='red'>12.30</font></span></td>";
    QTest::newRow("names and empty cells wrap as before")
        << "<td align='center'>ф.10-01 Поселок</td><td align='center'></td><td> </td>"
           "<td>&nbsp;</td><td>5 &amp; 6</td>"
        << "<td align='center'>ф.10-01 Поселок</td><td align='center'></td><td> </td>"
           "<td>&nbsp;</td><td>5 &amp; 6</td>";
    // A second style attribute would be ignored by a browser, so a cell with its own style is left
    // as it is; the style goes behind other attributes.
    QTest::newRow("headers, own style, other attributes")
        << "<tr><th>12</th><td style='color:red'>12</td><td width='5'>7</td></tr>"
        << "<tr><th>12</th><td style='color:red'>12</td><td width='5'" + nw + ">7</td></tr>";
    // Without an end tag the content is not known to be complete, so nothing is marked.
    QTest::newRow("unclosed cell") << "<td>12" << "<td>12";
}

void TstHtmlReport::numberCellsDoNotWrap()
{
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    QCOMPARE(numberCellsNoWrap(markup), expected);
}

void TstHtmlReport::bodyPiecesMarkedAsWhole()
{
    // the page of a body is the same however its text is cut into pieces:
    // between rows, within a cell, within a tag, a cell left open
    const QString whole =
        "<tr><td align='center'>ф.10-01</td><td>12.5</td><td style='color:red'>7</td></tr>\n"
        "<tr><td>3<br>4 %</td><td>а</td><td><span><font color='red'>-1.5</font></span></td></tr>\n"
        "<tr><td>8<td>9</td></tr>\n<tr><td>1</td><td>2</td></tr>\n</table>\n"
        "<table><tr><td>5";
    pNameRas.clear();
    const QString expected = reportPageText("Т", "Май", {whole}, 1, kPageTableRows, "STAMP");
    // Tries each first cut with a second one 1 or 7 characters later or at the very end, where the
    // third piece is empty. Wherever the cuts fall, a cell begun in one piece must be judged with
    // its rest from the next.
    for (int a = 1; a < whole.size(); ++a)
        for (int b : {a + 1, a + 7, int(whole.size())})
            if (b <= whole.size()) {
                const QStringList body{whole.left(a), whole.mid(a, b - a), whole.mid(b)};
                QCOMPARE(reportPageText("Т", "Май", body, 1, kPageTableRows, "STAMP"), expected);
            }
}

void TstHtmlReport::largeBodyMarkedOnThreads()
{
    // a body of some megabytes is marked in runs of pieces on several
    // threads: the page is the one of the body given whole (marked on one),
    // with a last piece that leaves its cell open, and without
    setUsableProcessors(4);
    QStringList rows;
    // Rows are added until they hold 20971520 characters, which is 40 MB in UTF-16; the repeated
    // table starts are not counted.
    for (int i = 0, size = 0; size < (40 << 20) / 2; ++i) {
        QString row = QString("<tr BGCOLOR = '#FFFFFF'><td align='center'>ф.%1 ул. Садовая</td>").arg(i);
        for (int c = 0; c < 8; ++c)
            row += c % 3 == 0 ? QString("<td align='center'>%1<br>%2 %</td>").arg(i * 7.25 + c).arg(c)
                              : QString("<td style='color:#000000'>%1</td>").arg(i + c);
        rows << row + "</tr>\n";
        size += rows.last().size();
        // After each thousand rows the table is closed and a new one begun, so the runs also meet
        // table ends and header cells.
        if (i % 1000 == 999)
            rows << "</table>\n" + pageTableStart() + TableHtml(0).join(QString()) + "</tr>\n";
    }
    pNameRas.clear();
    for (const bool openLast : {false, true}) {
        QStringList body = TableHtml(0);
        body << "</tr>\n" << rows;
        body << (openLast ? QString("</table>\n<table><tr><td>5") : QString("</table>\n"));
        const QString joined = body.join(QString());
        QVERIFY(joined.size() > (2 << 20));
        QCOMPARE(reportPageText("Т", "Май", body, 1, kPageTableRows, "STAMP"),
                 reportPageText("Т", "Май", {joined}, 1, kPageTableRows, "STAMP"));
    }
    setUsableProcessors(0);
}

void TstHtmlReport::longTablesCut_data()
{
    // at most two data rows a table
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");
    const QString t = "<table border='1'>\n";
    // Two header rows and an empty one; the empty row belongs to the header too and is repeated
    // with it.
    const QString head = "<tr><th rowspan=\"2\">Н</th><th>А</th></tr><tr><th>Б</th></tr><tr></tr>";
    auto rows = [](int from, int to) {
        QString r;
        for (int i = from; i <= to; ++i)
            r += QString("<tr BGCOLOR = '#FFFFFF'><td>%1</td><td>%1.5</td></tr>\n").arg(i);
        return r;
    };
    QTest::newRow("short table as it is")
        << "<p>x</p>" + t + head + rows(1, 2) + "</table>\n<p>y</p>"
        << "<p>x</p>" + t + head + rows(1, 2) + "</table>\n<p>y</p>";
    QTest::newRow("header rows repeated")
        << "<body>" + t + head + rows(1, 5) + "</table>\n<caption>Итог</caption>"
        << "<body>" + t + head + rows(1, 2) + "</table>\n" + t + head + rows(3, 4) + "</table>\n"
               + t + head + rows(5, 5) + "</table>\n<caption>Итог</caption>";
    const QString bold = "<tr><td align='center'><span style=\" font-weight:600; \">Начало</td>"
                         "</tr>\n";
    // The bold row counts as header though its cell is a td: it is repeated and does not use up
    // one of the two data rows.
    QTest::newRow("first row of bold cells heads")
        << t + bold + rows(1, 3) + "</table>"
        << t + bold + rows(1, 2) + "</table>\n" + t + bold + rows(3, 3) + "</table>";
    const QString spanned = "<tr><td rowspan='3'>ЦП</td><td>1</td></tr>\n<tr><td>2</td></tr>\n"
                            "<tr><td>3</td></tr>\n";
    // The cell spans rows 1 to 3, so a cut after row 2 would tear it; the cut waits until the span
    // ends, and the first table has three rows.
    QTest::newRow("no cut within spanned rows")
        << t + head + spanned + rows(4, 5) + "</table>"
        << t + head + spanned + "</table>\n" + t + head + rows(4, 5) + "</table>";
    // The parts cut off are closed, but the last one stays open as the source left it.
    QTest::newRow("table left open ends with the body")
        << t + head + rows(1, 3) + "</body></html>\n"
        << t + head + rows(1, 2) + "</table>\n" + t + head + rows(3, 3) + "</body></html>\n";
    // The count starts anew with each table: the last row is the first of its own table, not a
    // fellow of row 3.
    QTest::newRow("each table on its own")
        << t + head + rows(1, 3) + "</table>\n" + t + head + rows(4, 4) + "</table>"
        << t + head + rows(1, 2) + "</table>\n" + t + head + rows(3, 3) + "</table>\n" + t
               + head + rows(4, 4) + "</table>";
    const QString inner = "<tr><td><table><tr><td>в</td></tr></table></td></tr>";
    // Five rows and the inner one exceed the limit, yet the table is kept whole.
    QTest::newRow("table within a table as it is")
        << t + head + rows(1, 3) + inner + rows(4, 5) + "</table>"
        << t + head + rows(1, 3) + inner + rows(4, 5) + "</table>";
    QTest::newRow("no table") << "<p>5</p>" << "<p>5</p>";
}

void TstHtmlReport::longTablesCut()
{
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    QCOMPARE(splitLongTables(markup, 2), expected);
}

void TstHtmlReport::pageFileOfBodyOnThreads()
{
    // a page file whose body is marked and converted on several threads is
    // the page text in UTF-8, also with a character of two halves inside a
    // piece and across two pieces
    TestEnv env;
    QDir().mkpath(env.path("html"));
    setUsableProcessors(4);
    // A character beyond 16 bits, held by QString as a surrogate pair. Either half converted alone
    // to UTF-8 would give a replacement character.
    const QString wide = QString::fromUcs4(U"\U0001D7D9");
    QStringList body = TableHtml(0);
    body << "</tr>\n";
    // Each piece holds its row three times. The wide character comes at 0, 97 and so on to 1455,
    // in 16 pieces, so 48 times, and once more when split.
    for (int i = 0; i < 1500; ++i)
        body << QString("<tr BGCOLOR = '#DDDDDD'><td align='center'>Л-%1 %2</td>"
                        "<td align='center'>%3</td><td align='center'>-%4</td></tr>\n")
                    .arg(i)
                    .arg(i % 97 == 0 ? wide : QString("ул. Садовая, д. 12"))
                    .arg(i * 1.25, 0, 'f', 2)
                    .arg(i)
                    .repeated(3);
    body << "</table>\n";
    QVERIFY(body.join(QString()).size() > (1 << 18));
    // The second pass leaves one half at the end of piece 100 and the other at the start of piece
    // 101.
    for (const bool split : {false, true}) {
        QStringList pieces = body;
        if (split) {
            pieces[100] += wide.left(1);
            pieces[101].prepend(wide.mid(1));
        }
        HtmlBody("Участки", "", pieces, 1);
        const QByteArray file = env.readFile("html/Участки.html");
        QCOMPARE(withoutStamp(QString::fromUtf8(file)).toUtf8(),
                 reportPageText("Участки", "", pieces, 1, kPageTableRows, "STAMP").toUtf8());
        QCOMPARE(file.count(wide.toUtf8()), pieces.join(QString()).count(wide));
    }
    setUsableProcessors(0);
}

void TstHtmlReport::pageWriterCutsLongTables()
{
    // a body of F + 2 T rows: tables of F (the first part), T and T rows,
    // each with the header
    TestEnv env;
    QDir().mkpath(env.path("html"));
    QStringList body = TableHtml(0);
    // If F were 10 and T 50, the rows 0 to 109 would fall into 0 to 9, 10 to 59 and 60 to 109; the
    // checks below look at the rows on either side of each cut.
    const int F = kPageFirstTableRows, T = kPageTableRows;
    for (int i = 0; i < F + 2 * T; ++i)
        body << QString("<tr BGCOLOR='#FFFFFF'><td align='center'>Ф-%1</td></tr>\n").arg(i);
    body << "</table>\n";
    HtmlBody("Длинная", "", body, 1);
    const QString page = QString::fromUtf8(env.readFile("html/Длинная.html"));
    QCOMPARE(page.count("<table "), 3);
    QCOMPARE(page.count("<th rowspan=\"4\">Название</th>"), 3);
    QCOMPARE(page.count("</table>\n<table "), 2);
    const QStringList parts = page.split("</table>\n<table ");
    QCOMPARE(parts[0].count("<tr BGCOLOR"), F);
    QCOMPARE(parts[1].count("<tr BGCOLOR"), T);
    QCOMPARE(parts[2].count("<tr BGCOLOR"), T);
    QVERIFY(parts[0].contains(QString("Ф-%1</td>").arg(F - 1))
            && parts[1].contains(QString("Ф-%1</td>").arg(F)));
    QVERIFY(parts[1].contains(QString("Ф-%1</td>").arg(F + T - 1))
            && parts[2].contains(QString("Ф-%1</td>").arg(F + T)));
    // the same page without cuts is the body as given
    const QString whole = reportPageText("Длинная", "", body, 1, 0, "STAMP");
    QCOMPARE(whole.count("<table "), 1);
    QCOMPARE(withoutStamp(page), reportPageText("Длинная", "", body, 1, kPageTableRows, "STAMP"));
    // Cutting the uncut page afterwards, with the default limits, must give the written page.
    QCOMPARE(splitLongTables(whole), withoutStamp(page));
    // a table of fewer rows than a part but more than the first part: its
    // first part is short too (the first screen of a feeder's sections)
    const QStringList partsOfOne =
        reportPageText("Средняя", "", body.mid(0, TableHtml(0).size() + F + T - 1) << "</table>\n", 1)
            .split("</table>\n<table ");
    // Of F + T - 1 rows the first table takes F and leaves T - 1, which fit the second.
    QCOMPARE(partsOfOne.size(), 2);
    QCOMPARE(partsOfOne[0].count("<tr BGCOLOR"), F);
    QCOMPARE(partsOfOne[1].count("<tr BGCOLOR"), T - 1);
    // under a waiting window the page is made and written on a thread: the
    // same page, and the window told that the command is alive meanwhile
    env.ui.clear();
    {
        WaitScope wait("Расчет потерь");
        HtmlBody("Длинная", "", body, 1);
    }
    QCOMPARE(withoutStamp(QString::fromUtf8(env.readFile("html/Длинная.html"))), withoutStamp(page));
    QCOMPARE(env.ui.texts("viewer"), QStringList{"Длинная"});
    QCOMPARE(env.ui.waitTitles, QStringList{"Расчет потерь"});
}

// The tests need no display: this main makes a QCoreApplication. The moc file is included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstHtmlReport)
#include "tst_htmlreport.moc"
