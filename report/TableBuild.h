#pragma once
// Adding the long tables of a report page to a document without Qt's HTML
// parser: a piece holding only tables of the page writers' plain shape is
// read here, and its cells are put into the document with the formats the
// parser gives the same markup (found once, by parsing a one-cell example
// of each kind of cell). Anything else in a piece makes it the parser's.
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QTextFormat>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

class QTextCursor;
class QTextDocumentFragment;

// Markup parsed into a fragment the way a document of these defaults parses
// what it is given (a page's piece, on any thread).
QTextDocumentFragment parseFragment(const QByteArray &html, const QFont &font, const QString &sheet,
                                    const QUrl &url);

struct TablesPiece
{
    // a run of a cell's text in one format; a line break is U+2028
    struct Run
    {
        QString text;
        int kind;  // index into kinds
    };
    struct Cell
    {
        int row, column, rows, columns;
        int kind;  // the cell with no text (its own formats)
        std::vector<Run> runs;
    };
    struct Table
    {
        int kind;  // its start tag's formats
        int rows, columns;
        std::vector<Cell> cells;
    };
    // The markup each format is found by: a one-cell table of the same tags
    // and of the cell's markup up to the run, with the run's first character
    // at offset in the cell's text.
    struct Kind
    {
        QByteArray markup;
        int offset;
        QString text;  // of the example's cell
    };
    std::vector<Kind> kinds;
    std::vector<Table> tables;
};

// The tables of the piece, or nothing when it holds anything but tables of
// that shape, read as Qt's parser reads them (markup::Scanner): whitespace
// between them; rows of td and th cells (no cell missing nor too many: every
// row fills the same columns; spans as whole numbers); cell texts with no
// character reference but &lt; &gt; &amp; &quot; &#39;, no control or
// format character nor paragraph separator (every other blank is a blank);
// within cells only <br>, <b>, <span ...>, <font ...> and their ends, each
// end closing an element opened in the cell.
std::unique_ptr<TablesPiece> readTablesPiece(const QByteArray &piece);

// Adds read pieces at the end of one document. The formats are those a
// fragment of the same markup, parsed within the page's head and the body
// style in force and inserted there, gets.
class TablesBuilder
{
public:
    TablesBuilder(QByteArray head, QFont font, QString sheet, QUrl url);
    ~TablesBuilder();
    // False, with nothing added, when an example is not parsed as read (the
    // piece is then the parser's).
    bool add(QTextCursor &at, const TablesPiece &piece, const QByteArray &bodyStyle);

private:
    struct Formats;
    const Formats &formats(const TablesPiece::Kind &kind, const QByteArray &bodyStyle);
    QByteArray m_Head;
    QFont m_Font;
    QString m_Sheet;
    QUrl m_Url;
    std::map<QByteArray, std::unique_ptr<Formats>> m_Formats;
};
