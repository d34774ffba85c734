#pragma once
// The tables of a report page as rich text shows them: one list of rows per
// table, a row being the texts of its cells, each with its weight and
// background ("text|weight|#rrggbb"). Header-only: needs Qt Gui.
#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QVector>

#include <algorithm>

using PageTable = QVector<QStringList>;

inline QString pageCellText(const QTextTableCell &cell)
{
    QString text;
    int weight = 0;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (!b.isValid())
            continue;
        if (!text.isEmpty())
            text += '\n';
        text += b.text();
        for (QTextBlock::iterator f = b.begin(); !f.atEnd(); ++f)
            weight = std::max(weight, f.fragment().charFormat().fontWeight());
    }
    return text + '|' + QString::number(weight) + '|'
           + cell.format().background().color().name();
}

inline QVector<PageTable> pageTables(const QTextDocument &doc)
{
    QVector<PageTable> tables;
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        PageTable rows;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList row;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() == r && cell.column() == c)  // not a spanned place
                    row << pageCellText(cell);
            }
            rows << row;
        }
        tables << rows;
    }
    return tables;
}

inline QVector<PageTable> pageTables(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return pageTables(doc);
}

// Whether the tables of a page whose long tables were cut into parts
// (split) hold the same rows as the page's tables without cuts (whole): the
// parts of a table follow one another, the first is the table's beginning,
// every further one repeats the table's leading rows (its header) and goes
// on where the previous part ended. why tells the first difference.
inline bool sameRowsInParts(const QVector<PageTable> &whole, const QVector<PageTable> &split,
                            QString *why)
{
    int s = 0;
    for (int t = 0; t < whole.size(); ++t) {
        const PageTable &table = whole[t];
        if (s >= split.size()) {
            *why = QString("table %1 missing").arg(t);
            return false;
        }
        PageTable joined = split[s++];
        while (joined.size() < table.size() && s < split.size()) {
            const PageTable &part = split[s];
            int header = 0;
            while (header < part.size() && header < table.size() && part[header] == table[header])
                ++header;
            if (header == 0 || table.mid(joined.size(), part.size() - header) != part.mid(header))
                break;
            joined += part.mid(header);
            ++s;
        }
        if (joined != table) {
            int r = 0;
            while (r < joined.size() && r < table.size() && joined[r] == table[r])
                ++r;
            *why = QString("table %1 row %2: %3 / %4")
                       .arg(t)
                       .arg(r)
                       .arg(r < joined.size() ? joined[r].join(' ') : QString("-"))
                       .arg(r < table.size() ? table[r].join(' ') : QString("-"));
            return false;
        }
    }
    if (s != split.size()) {
        *why = QString("%1 tables more").arg(split.size() - s);
        return false;
    }
    return true;
}

// The text of a page outside its tables, block by block.
inline QStringList pageTextOutsideTables(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (!QTextCursor(b).currentTable())
            out << b.text();
    return out;
}

// The right edge of the widest thing laid out: every table and every cell.
inline qreal rightmostEdge(QTextDocument *doc)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    qreal right = 0;
    for (QTextFrame *frame : doc->rootFrame()->childFrames()) {
        right = std::max(right, layout->frameBoundingRect(frame).right());
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextBlock b = table->cellAt(r, c).firstCursorPosition().block();
                right = std::max(right, layout->blockBoundingRect(b).right());
            }
    }
    return right;
}
