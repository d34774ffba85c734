// Tables built without Qt's HTML parser against the document the parser
// makes of the same markup, format by format, and the markup left to it.
#include "BoldCells.h"
#include "SameDocument.h"
#include "TableBuild.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QtTest>

namespace {

// Put before the page and before the inserted piece alike, and handed to the builder, so both ways
// start from the same head.
const QByteArray kHead = "<html><head><title>Потери</title>\n<meta http-equiv='Content-Type' "
                         "content='text/html; charset=UTF-8' /></head><body>\n";
const QByteArray kBodyStyle = "<body style = 'font-size:11pt; font-weight:400; font-style:normal; "
                              "text-decoration:none; background-color: #FFFFFF'>\n";
const QByteArray kTable = "<table border='1' bgcolor='#DEECFC' align='center' width='100%' "
                          "cellspacing='0' cellpadding ='2'>\n";
const QByteArray kBold = "<span style=\" font-weight:600; \">";
const QByteArray kTd = "<td align='center'>";
// Cells with nowrap have a constant of their own because blanks and line breaks in them are tested
// separately from those in plain cells.
const QByteArray kNw = "<td align='center' style='white-space:nowrap'>";
// what the document holds before the piece: the page's first lines
const QByteArray kFirst = "<caption><h2 align = 'center'>Потери в сети 0,4-20 кВ</h2>\n" + kBodyStyle
                          + kTable + "<tr><th>Название</th></tr><tr><td>ф.1</td></tr></table>\n";

// The default start tag is the one the page writers use; a row that needs other table attributes
// passes its own.
QByteArray table(const QByteArray &rows, const QByteArray &start = kTable)
{
    return start + rows + "</table>\n";
}

// The loss summary's header rows: cells spanning rows and columns and an
// empty fourth row.
QByteArray lossHeader()
{
    // The grid has 7 columns: 1 + 3 + 2 + 1 in the first row. Rows 2 and 3 fill columns 2 to 6
    // under the two outer cells that span 4 rows. The five cells of row 3 span 2 rows each, so
    // they cover row 4 together with the outer two, and that row has no cell of its own.
    return "<tr><th rowspan=\"4\">Название</th><th colspan=\"3\">Отпуск электроэнергии, тыс.квтч</th>"
           "<th colspan=\"2\">Потери</th><th rowspan=\"4\">Потери<br>напряжения,<br> %</th></tr>"
           "<tr><th colspan=\"2\">в фидеры 3-20 кВ</th><th>в линии 0,4 кВ</th><th colspan=\"2\">"
           "нагрузочные</th></tr><tr><th rowspan=\"2\">Собственные/<br>Всего</th><th rowspan=\"2\">"
           "Транзит/<br>Абонентские</th><th rowspan=\"2\">Всего 0,4/<br>Собственные</th>"
           "<th rowspan=\"2\">в линиях</th><th rowspan=\"2\">в трансфор-<br>маторах</th></tr><tr></tr>";
}

} // namespace

// The tests hold both sides of one contract: markup that readTablesPiece accepts must be built
// exactly as the parser would make it, and markup outside that must be refused so that the parser
// gets it.
class TstTableBuild : public QObject
{
    Q_OBJECT
private slots:
    void buildsWhatTheParserMakes_data();
    void buildsWhatTheParserMakes();
    void leavesOtherMarkupToTheParser_data();
    void leavesOtherMarkupToTheParser();
    void exampleNotAsReadAddsNothing();
};

void TstTableBuild::buildsWhatTheParserMakes_data()
{
    QTest::addColumn<QByteArray>("piece");
    QByteArray rows;
    for (int i = 0; i < 6; ++i) {
        // Rows 0 and 3 get the coloured background and the other four the white one, so row
        // formats alternate within a table. The seven cells match the header's seven columns.
        rows += "<tr BGCOLOR='" + QByteArray(i % 3 ? "#FFFFFF" : "#CCEEDD") + "'>" + kTd + "ф." + QByteArray::number(i)
                + "-1 ул. Молодежная</td>" + kNw + "7789.680<br>7789.680</td>" + kNw + "0.000<br>0.000</td>"
                + kNw + "7415.820<br>0.000</td>" + kNw + "256.575<br>3.29 %</td>" + kNw + "41.563<br>0.53 %</td>"
                + kNw + "7.733</td></tr>\n";
    }
    // The same table twice in one piece also checks the join between two neighbouring tables.
    QTest::newRow("loss summary") << table(lossHeader() + rows) + table(lossHeader() + rows);

    QByteArray lines = "<tr><th rowspan=\"2\">Наименование</th><th rowspan=\"2\">Тип<br>линий</th>"
                       "<th colspan=\"2\">Суммарная длина линий, км</th></tr><tr><th>магис-<br>трали</th>"
                       "<th>ответв-<br>лений</th></tr>";
    // The bold spans are left open, and the end of the cell has to close them. Two of these cells
    // hold no text at all, yet their character format still has to match the parser's.
    lines += "<tr BGCOLOR = '#FFFFFF'>" + kTd + kBold + "Всего по ф.13-8 ул. Заречная</td>" + kTd + kBold
             + "</td>" + kTd + kBold + "</td>" + kNw + kBold + "0.85</td></tr>\n";
    lines += "<tr BGCOLOR = '#FFFFFF'>" + kTd + "ВЛ-0,4 кВ ул. Лесная</td>" + kTd + "КЛ380</td>" + kNw + "1</td>"
             + kNw + "0.51</td></tr>\n";
    // Here bold ends or begins in the middle of a cell, and a red run lies inside nested spans, so
    // one cell may need several runs of different formats.
    lines += "<tr BGCOLOR = '#99CC99'>" + kTd + kBold + "Итог</span> без</td>" + kTd + "а " + kBold + "б</td>"
             + kNw + kBold + "<span><font color='red'>12.03</font></span></td>" + kTd + "</td></tr>\n";
    lines += "<tr>" + kTd + "<b>Жирный</b> и нет</td>" + kTd + "<font color='red'>красный<br>и</font> нет</td>"
             + kNw + "<span>1.5</span></td>" + kTd + kBold + "</td></tr>\n";
    QTest::newRow("0.4 kV lines, bold and coloured runs, empty cells") << table(lines);

    // blanks as the parser reads them, in plain and in no-wrap cells
    QByteArray blanks = "<tr><td>а  б</td><td>а <br>б</td><td>а<br> б</td><td>а </td></tr>\n"
                        "<tr>" + kNw + "1 %</td>" + kNw + "1  2 %</td>" + kNw + "3<br>  4</td>"
                        + kNw + "5 </td></tr>\n"
                        "<tr><td>а <b> б</b></td><td><b>а </b>б</td><td>в\xc2\xa0г</td><td>д</td></tr>\n"
                        "<tr><td>ТП-1 &lt;Л-2&gt;</td><td>ООО &quot;Ромашка&quot; &amp; &#39;ко&#39;</td>"
                        "<td>&lt; &gt;</td>" + kNw + "&quot;1 %&quot;</td></tr>\n";
    QTest::newRow("blanks") << table(blanks);

    // what the page writers never write but a page may hold, read as the
    // parser reads it: every kind of blank in a name (thin, narrow no-break,
    // en, ideographic, line separator, next line, VT, FF, line ends and
    // tabs), spans in capitals or without quotes, a '>' in a quoted value
    QByteArray hostile;
    const char *const blanksIn[] = {"\xe2\x80\x89", "\xe2\x80\xaf", "\xe2\x80\x82", "\xe3\x80\x80",
                                     "\xe2\x80\xa8", "\xc2\x85", "\x0b", "\x0c", "\n", "\t", "\r\n ", "\xc2\xa0"};
    int n = 0;
    for (const char *b : blanksIn) {
        // Puts the blank under test once between words, twice in a row and at the end of the name.
        // For the first one the name is "ТП", blank, 2990, two blanks, "ул.", blank.
        const QByteArray name = QByteArray("ТП") + b + QByteArray::number(2990 + n) + b + b + "ул." + b;
        // The same blank also opens a no-wrap cell and stands on both sides of a bold tag, where
        // it may belong to either run.
        hostile += "<tr><td>" + name + "</td>" + kNw + b + QByteArray::number(n) + b + "1.5</td>"
                   + "<td><b>" + b + "а</b>" + b + "<font color='red'>" + name + "</font></td></tr>\n";
        ++n;
    }
    // The first cell spans two rows and its neighbour two columns, so the next row supplies just
    // columns 2 and 3. In the third row the quote in a'b sits inside an unquoted value and opens
    // nothing, so the tag ends at its own '>'.
    hostile += "<tr><TD ROWSPAN=\"2\" Title='a>b'>1</TD><td COLSPAN=2>2</td></tr>\n"
               "<tr><td ColSpan='1'>3</td><td>4</td></tr>\n"
               "<tr><td class=a'b>5</td>< td>6</td><td >7</td></tr>\n";
    QTest::newRow("blanks of every kind, spans in capitals") << table(hostile);

    // one cell of many runs: as many examples as kinds of run
    QByteArray runs = "<tr><td>";
    // Gives 100 runs each of bold, red with a line break, and bold by span. The bold texts differ,
    // from а0 to а297, so this also shows that a new text does not count as a new kind.
    for (int i = 0; i < 300; ++i)
        runs += i % 3 == 0 ? QByteArray("<b>а") + QByteArray::number(i) + "</b> "
                : i % 3 == 1 ? QByteArray("<font color='red'>б</font><br>")
                             : QByteArray("<span style=\" font-weight:600; \">в</span>");
    runs += "г</td></tr>\n";
    QTest::newRow("a cell of many runs") << table(runs);

    // other table, row and cell tags; a page's last piece ends the page
    QTest::newRow("other tags") << table("<tr><th>A</th><th>B</th></tr><tr><td valign='top'>1</td>"
                                         "<td bgcolor='#FF0000'>2</td></tr>\n",
                                         "<table border='0' cellspacing='2'>\n")
                                       + table("<tr><td>левый</td><td align='right'>3</td></tr>")
                                       + "</body></html>\n";
}

void TstTableBuild::buildsWhatTheParserMakes()
{
    QFETCH(QByteArray, piece);
    // The default font is 12 pt, different from both body styles below, so a size taken from the
    // wrong place shows up in the comparison.
    QFont font(QApplication::font().family(), 12);
    // Two styles are tried because cell text can inherit size, weight and slant from the body; a
    // builder with fixed formats would pass for one of them at most.
    for (const QByteArray &style : {kBodyStyle, QByteArray("<body style = 'font-size:16pt; font-weight:600; "
                                                           "font-style:italic'>\n")}) {
        // as the viewer makes a whole page: its first piece set, each after
        // it inserted at the end
        QTextDocument parsed, built;
        for (QTextDocument *doc : {&parsed, &built}) {
            doc->setUndoRedoEnabled(false);
            doc->setDefaultFont(font);
            doc->setHtml(QString::fromUtf8(kHead + kFirst));
        }
        // Both ways get the converted markup, so the comparison covers the builder alone and not
        // the conversion.
        const QByteArray given = boldCellsAsTags(piece);
        QTextDocument defaults;
        defaults.setDefaultFont(font);
        QTextCursor at(&parsed);
        at.movePosition(QTextCursor::End);
        // A fragment is parsed on its own and knows nothing of the page it goes into, so the head
        // and body style have to be given again.
        at.insertFragment(QTextDocumentFragment::fromHtml(QString::fromUtf8(kHead + style + given), &defaults));

        // The result is null for markup left to the parser, so it is checked before it is used.
        const std::unique_ptr<TablesPiece> read = readTablesPiece(given);
        QVERIFY(read);
        // the examples are as many as the kinds of cell and run, not as the runs
        QVERIFY2(read->kinds.size() < 40, qPrintable(QString::number(read->kinds.size())));
        // Gets the same head and font as the parsed side; any difference here would appear as a
        // difference between the documents.
        TablesBuilder builder(kHead, font, QString(), QUrl());
        QTextCursor in(&built);
        in.beginEditBlock();
        QVERIFY(builder.add(in, *read, style));
        in.endEditBlock();
        compareDocuments(parsed, built);
        // A failed check inside compareDocuments returns from that function only. Without this
        // test the loop would go on to the second style and bury the first report.
        if (QTest::currentTestFailed())
            return;
    }
}

void TstTableBuild::leavesOtherMarkupToTheParser_data()
{
    QTest::addColumn<QByteArray>("piece");
    QTest::newRow("text between tables") << table("<tr><td>1</td></tr>") + "Итого\n" + table("<tr><td>2</td></tr>");
    QTest::newRow("a paragraph") << table("<tr><td><p>1</p></td></tr>");
    QTest::newRow("a character reference") << table("<tr><td>A &nbsp; B</td></tr>");
    QTest::newRow("a cell's width") << table("<tr><td width='40%'>1</td></tr>");
    QTest::newRow("blanks kept") << table("<tr><td style='white-space:pre'>1  2</td></tr>");
    // The first row sets two columns and the second fills one of them, with no span to cover the
    // other.
    QTest::newRow("a missing cell") << table("<tr><td>1</td><td>2</td></tr><tr><td>3</td></tr>");
    QTest::newRow("a table in a cell") << table("<tr><td>" + table("<tr><td>1</td></tr>") + "</td></tr>");
    QTest::newRow("a line break at a cell's end") << table("<tr><td>1<br></td></tr>");
    QTest::newRow("blanks only") << table("<tr><td>1<br> </td></tr>");
    QTest::newRow("a table left open") << kTable + "<tr><td>1</td></tr>";
    // The cell asks for three rows but the table has two, so the span runs past its end.
    QTest::newRow("rows spanned past the last") << table("<tr><td rowspan=\"3\">1</td></tr><tr></tr>");
    // The quote opened in title has no partner in its own tag. The next one is in the second
    // table's border=', so the value would swallow the end of the first table.
    QTest::newRow("a quote left open") << table("<tr><td title='a>1</td></tr>") + table("<tr><td>'2</td></tr>");
    // The quote in a'b opens nothing, but the one after title= does. Merely counting quotes would
    // find an even number in this tag and miss that.
    QTest::newRow("a quote opening a value after a word")
        << table("<tr><td class=a'b title='c>1</td></tr>") + table("<tr><td>'2</td></tr>");
    QTest::newRow("a comment in a cell") << table("<tr><td>1<!-- </td> --></td></tr>");
    QTest::newRow("a NUL") << table(QByteArray("<tr><td>1\0002</td></tr>", 20));
    // The literal is split because a hex escape takes in all hex digits after it: \xbf followed by
    // 1 would be read as one longer escape. The same holds for the paragraph separator below.
    QTest::newRow("a byte-order mark") << table("<tr><td>\xef\xbb\xbf" "1</td></tr>");
    QTest::newRow("a paragraph separator") << table("<tr><td>1\xe2\x80\xa9" "2</td></tr>");
    QTest::newRow("a cell closed by its tag") << table("<tr><td/>1</td></tr>");
    QTest::newRow("a slash before the attributes") << table("<tr><td / rowspan=\"2\">1</td></tr><tr></tr>");
    QTest::newRow("a span closed outside the cell") << table("<tr><td>1</span>2</td></tr>");
    // Attribute names ignore case, so these are two different values for one attribute.
    QTest::newRow("spans twice") << table("<tr><td rowspan=\"2\" ROWSPAN=\"3\">1</td></tr><tr></tr><tr></tr>");
    QTest::newRow("an image") << table("<tr><td><img src='a.png'></td></tr>");
    // The body style is passed to the builder's add() separately, so it does not belong in the
    // piece.
    QTest::newRow("a body style") << kBodyStyle + table("<tr><td>1</td></tr>");
}

void TstTableBuild::leavesOtherMarkupToTheParser()
{
    QFETCH(QByteArray, piece);
    QVERIFY(!readTablesPiece(piece));
}

void TstTableBuild::exampleNotAsReadAddsNothing()
{
    // a kind whose example the parser makes into another text than the one
    // read: the builder adds nothing, and the piece goes to the parser
    const QByteArray piece = table("<tr><td>1</td></tr>");
    // Not const, unlike in the comparison test, because an example's text is changed below.
    std::unique_ptr<TablesPiece> read = readTablesPiece(piece);
    QVERIFY(read);
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(kHead + kFirst));
    const QString before = doc.toHtml();
    TablesBuilder builder(kHead, doc.defaultFont(), QString(), QUrl());
    QTextCursor at(&doc);
    // The unchanged piece has to succeed first; otherwise the refusal further down could have some
    // other cause than the changed text.
    QVERIFY(builder.add(at, *read, kBodyStyle));
    QVERIFY(doc.toPlainText().endsWith("1\n"));
    // Takes the page back to the state saved in before, without the table just added.
    doc.setHtml(QString::fromUtf8(kHead + kFirst));
    // The markup still gives "1" for this example, so the text expected and the text parsed no
    // longer agree.
    read->kinds.back().text = "1 2";
    // A new builder is used so that nothing the first one may hold from its successful run plays a
    // part.
    TablesBuilder another(kHead, doc.defaultFont(), QString(), QUrl());
    QVERIFY(!another.add(at, *read, kBodyStyle));
    // Comparing the whole HTML also catches an empty table or a stray paragraph left by a builder
    // that gave up halfway.
    QCOMPARE(doc.toHtml(), before);
}

// The tests use QApplication::font() and text documents with fonts, so they need the full
// application, not the one without a GUI.
QTEST_MAIN(TstTableBuild)
#include "tst_tablebuild.moc"
