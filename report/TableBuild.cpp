#include "TableBuild.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <cstring>

namespace {

bool startsWith(const char *at, const char *end, const char *text)
{
    const size_t n = strlen(text);
    return size_t(end - at) >= n && memcmp(at, text, n) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The tag's name is followed by a blank or its end.
bool tagAt(const char *at, const char *end, const char *name)
{
    const size_t n = strlen(name);
    return size_t(end - at) > n && memcmp(at, name, n) == 0 && (at[n] == ' ' || at[n] == '>');
}

// A span attribute written as name="digits", taken out of the tag; false
// when the tag holds the name in any other form.
bool takeSpan(QByteArray &tag, const char *name, int *value)
{
    const QByteArray key = QByteArray(" ") + name + "=\"";
    const int at = tag.indexOf(key);
    if (at < 0) {
        *value = 1;
        return !tag.contains(name);
    }
    int i = at + key.size(), v = 0;
    const int first = i;
    while (i < tag.size() && tag[i] >= '0' && tag[i] <= '9' && i - first < 4)
        v = v * 10 + (tag[i++] - '0');
    if (i == first || i >= tag.size() || tag[i] != '"' || v < 1)
        return false;
    tag.remove(at, i + 1 - at);
    *value = v;
    return !tag.contains(name);
}

// The character a reference at `at` stands for, or none (QChar()).
QChar entityAt(const char *at, const char *end)
{
    static const struct
    {
        const char *text;
        char16_t ch;
    } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
    for (const auto &e : kEntities)
        if (startsWith(at, end, e.text))
            return QChar(e.ch);
    return QChar();
}

struct Reader
{
    TablesPiece &out;
    std::map<std::pair<QByteArray, int>, int> kinds;

    int kind(const QByteArray &markup, int offset, const QString &text)
    {
        const auto found = kinds.find({markup, offset});
        if (found != kinds.end())
            return found->second;
        const int k = int(out.kinds.size());
        out.kinds.push_back({markup, offset, text});
        kinds.emplace(std::make_pair(markup, offset), k);
        return k;
    }
};

} // namespace

std::unique_ptr<TablesPiece> readTablesPiece(const QByteArray &piece)
{
    auto out = std::make_unique<TablesPiece>();
    Reader reader{*out, {}};
    const char *at = piece.constData(), *const end = at + piece.size();
    // where the tag at `from` ends; none when a '>' may stand in a quoted
    // value of it (a quote left open)
    auto tagEnd = [&](const char *from) -> const char * {
        const void *gt = memchr(from, '>', size_t(end - from));
        if (!gt)
            return nullptr;
        const char *after = static_cast<const char *>(gt) + 1;
        int single = 0, twice = 0;
        for (const char *c = from; c < after; ++c) {
            single += *c == '\'';
            twice += *c == '"';
        }
        return single % 2 == 0 && twice % 2 == 0 ? after : nullptr;
    };
    while (true) {
        while (at < end && isBlank(*at))
            ++at;
        if (at == end)
            break;
        if (startsWith(at, end, "</body></html>")) {
            for (at += 14; at < end; ++at)
                if (!isBlank(*at))
                    return nullptr;
            break;
        }
        if (!tagAt(at, end, "<table"))
            return nullptr;
        const char *te = tagEnd(at);
        if (!te)
            return nullptr;
        const QByteArray tableTag(at, int(te - at));
        at = te;
        TablesPiece::Table table{reader.kind(tableTag + "<tr><td>x x</td></tr></table>", 0, "x x"), 0, 0, {}};
        // columns taken in each row by cells spanning rows from above
        std::vector<std::vector<bool>> taken;
        QByteArray rowTag;
        bool inRow = false;
        while (true) {
            while (at < end && isBlank(*at))
                ++at;
            if (at == end)
                return nullptr;
            if (startsWith(at, end, "</table>")) {
                at += 8;
                break;
            }
            if (startsWith(at, end, "</tr>")) {
                if (!inRow)
                    return nullptr;
                inRow = false;
                at += 5;
                continue;
            }
            if (tagAt(at, end, "<tr")) {
                te = tagEnd(at);
                if (!te)
                    return nullptr;
                rowTag = QByteArray(at, int(te - at));
                at = te;
                inRow = true;
                ++table.rows;
                if (int(taken.size()) < table.rows)
                    taken.resize(size_t(table.rows));
                continue;
            }
            const bool th = tagAt(at, end, "<th");
            if (!inRow || (!th && !tagAt(at, end, "<td")))
                return nullptr;
            te = tagEnd(at);
            if (!te)
                return nullptr;
            QByteArray cellTag(at, int(te - at));
            if ((tableTag + rowTag + cellTag).contains("pre"))
                return nullptr;  // blanks kept as written
            at = te;
            TablesPiece::Cell cell{table.rows - 1, 0, 1, 1, 0, {}};
            if (!takeSpan(cellTag, "rowspan", &cell.rows) || !takeSpan(cellTag, "colspan", &cell.columns)
                || cellTag.contains("width"))
                return nullptr;
            std::vector<bool> &row = taken[size_t(cell.row)];
            while (cell.column < int(row.size()) && row[size_t(cell.column)])
                ++cell.column;
            if (int(taken.size()) < cell.row + cell.rows)
                taken.resize(size_t(cell.row + cell.rows));
            for (int r = cell.row; r < cell.row + cell.rows; ++r) {
                std::vector<bool> &span = taken[size_t(r)];
                if (int(span.size()) < cell.column + cell.columns)
                    span.resize(size_t(cell.column + cell.columns), false);
                for (int c = cell.column; c < cell.column + cell.columns; ++c) {
                    if (span[size_t(c)])
                        return nullptr;
                    span[size_t(c)] = true;
                }
            }
            // The cell's text, in runs. The parser gives a text the format
            // of the element it stands in and of what came before it there
            // (the first text of a cell has the cell's background, a text
            // after a line break has not): each run's format is found by an
            // example of the cell's markup up to it, every text "x".
            const QByteArray start = tableTag + rowTag + cellTag;
            const QByteArray close = th ? "</th>" : "</td>";
            const QByteArray tail = close + "</tr></table>";
            QByteArray shape;  // the cell's markup so far, every text "x"
            QString chars;  // the text of the example of the shape
            std::vector<QByteArray> stack;  // the inline tags open
            bool blank = true;  // the text so far ends with a blank or line break, or is none
            auto addRun = [&](QString text, const QByteArray &item, const QString &itemText) {
                const int kind = reader.kind(start + shape + item + tail, chars.size(), chars + itemText);
                if (!cell.runs.empty() && cell.runs.back().kind == kind)
                    cell.runs.back().text += text;
                else
                    cell.runs.push_back({std::move(text), kind});
            };
            while (true) {
                if (at == end)
                    return nullptr;
                if (*at != '<') {
                    // blanks as the parser reads them: none at the cell's start
                    // nor after a line break, one of several
                    const char *lt = static_cast<const char *>(memchr(at, '<', size_t(end - at)));
                    const char *to = lt ? lt : end;
                    QString text;
                    const char *from = at;
                    for (const char *c = at; c <= to; ++c) {
                        if (c < to && (*c == '\n' || *c == '\r' || *c == '\t'))
                            return nullptr;
                        const bool entity = c < to && *c == '&';
                        if (c == to || entity || (*c == ' ' && blank)) {
                            if (c > from)
                                text += QString::fromUtf8(from, int(c - from));
                            from = c + 1;
                        }
                        if (entity) {
                            // the references model texts are escaped with
                            const QChar ch = entityAt(c, to);
                            if (ch.isNull())
                                return nullptr;
                            text += ch;
                            c = static_cast<const char *>(memchr(c, ';', size_t(to - c)));
                            from = c + 1;
                            blank = false;
                            continue;
                        }
                        if (c < to)
                            blank = *c == ' ';
                    }
                    if (text.isEmpty())
                        return nullptr;  // blanks only: a text the parser may drop
                    addRun(std::move(text), "x x", "x x");
                    shape += "x x";
                    chars += "x x";
                    at = to;
                    continue;
                }
                if (startsWith(at, end, close.constData())) {
                    at += close.size();
                    break;
                }
                // a cell left open ends where the next cell, row or table does
                if (tagAt(at, end, "<td") || tagAt(at, end, "<th") || tagAt(at, end, "<tr")
                    || startsWith(at, end, "</tr>") || startsWith(at, end, "</table>"))
                    break;
                if (startsWith(at, end, "<br>")) {
                    // (found with a text after it: a line break at a cell's
                    // end is not taken)
                    addRun(QString(QChar(0x2028)), "<br>x x", QString(QChar(0x2028)) + "x x");
                    shape += "<br>";
                    chars += QChar(0x2028);
                    blank = true;  // a blank after it is a leading one
                    at += 4;
                    continue;
                }
                te = tagEnd(at);
                if (!te)
                    return nullptr;
                const QByteArray tag(at, int(te - at));
                if (tag.contains("pre"))
                    return nullptr;  // blanks kept as written
                if (tag == "<b>" || tagAt(at, te, "<span") || tagAt(at, te, "<font")) {
                    stack.push_back(tag);
                } else if (tag == "</b>" || tag == "</span>" || tag == "</font>") {
                    const QByteArray name = tag.mid(2, tag.size() - 3);
                    int i = int(stack.size()) - 1;
                    while (i >= 0 && !(stack[size_t(i)].startsWith("<" + name + " ")
                                       || stack[size_t(i)] == "<" + name + ">"))
                        --i;
                    if (i < 0)
                        return nullptr;
                    stack.resize(size_t(i));
                } else {
                    return nullptr;
                }
                shape += tag;
                at = te;
            }
            if (!cell.runs.empty() && cell.runs.back().text.endsWith(QChar(0x2028)))
                return nullptr;  // a line break at the end
            if (cell.runs.empty()) {
                // an empty cell another cell of its row follows is given its
                // block apart by the parser
                const char *next = at;
                while (next < end && isBlank(*next))
                    ++next;
                // (in the format of that cell)
                QByteArray after;
                if (tagAt(next, end, "<td") || tagAt(next, end, "<th")) {
                    const char *ne = tagEnd(next);
                    if (!ne)
                        return nullptr;
                    after = QByteArray(next, int(ne - next));
                    int spans;
                    if (!takeSpan(after, "rowspan", &spans) || !takeSpan(after, "colspan", &spans))
                        return nullptr;
                    after += next[2] == 'h' ? "x x</th>" : "x x</td>";
                }
                cell.kind = reader.kind(start + shape + close + after + "</tr></table>", 0, chars);
            } else {
                cell.kind = cell.runs.front().kind;
            }
            table.cells.push_back(std::move(cell));
        }
        // every row fills the same columns; no cell spans rows past the last
        if (int(taken.size()) != table.rows)
            return nullptr;
        for (const std::vector<bool> &row : taken)
            table.columns = std::max(table.columns, int(row.size()));
        if (table.rows == 0 || table.columns == 0)
            return nullptr;
        for (const std::vector<bool> &row : taken) {
            if (int(row.size()) != table.columns)
                return nullptr;
            for (bool t : row)
                if (!t)
                    return nullptr;
        }
        out->tables.push_back(std::move(table));
    }
    return out;
}

QTextDocumentFragment parseFragment(const QByteArray &html, const QFont &font, const QString &sheet,
                                    const QUrl &url)
{
    QTextDocument defaults;
    defaults.setDefaultFont(font);
    defaults.setDefaultStyleSheet(sheet);
    defaults.setBaseUrl(url);
    return QTextDocumentFragment::fromHtml(QString::fromUtf8(html), &defaults);
}

struct TablesBuilder::Formats
{
    bool ok = false;  // the example gave the cell and text expected
    QTextTableFormat table;
    QTextCharFormat cell;
    QTextBlockFormat block;
    QTextCharFormat run;
    bool nbsp = false;  // the run's blanks are non-breaking (in a no-wrap cell)
};

TablesBuilder::TablesBuilder(QByteArray head, QFont font, QString sheet, QUrl url)
    : m_Head(std::move(head)), m_Font(std::move(font)), m_Sheet(std::move(sheet)), m_Url(std::move(url))
{
}

TablesBuilder::~TablesBuilder() = default;

const TablesBuilder::Formats &TablesBuilder::formats(const TablesPiece::Kind &kind,
                                                     const QByteArray &bodyStyle)
{
    const QByteArray key = bodyStyle + '\0' + kind.markup + '\0' + QByteArray::number(kind.offset);
    auto found = m_Formats.find(key);
    if (found != m_Formats.end())
        return *found->second;
    // the example parsed and inserted as a piece of the page would be
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(m_Font);
    doc.setDefaultStyleSheet(m_Sheet);
    doc.setBaseUrl(m_Url);
    QTextCursor(&doc).insertFragment(parseFragment(m_Head + bodyStyle + kind.markup, m_Font, m_Sheet, m_Url));
    auto f = std::make_unique<Formats>();
    const QList<QTextFrame *> frames = doc.rootFrame()->childFrames();
    QTextTable *table = frames.size() == 1 ? qobject_cast<QTextTable *>(frames.front()) : nullptr;
    if (table && table->rows() == 1) {
        f->table = table->format();
        f->table.clearProperty(QTextFormat::ObjectIndex);
        f->table.clearProperty(QTextFormat::TableColumns);
        const QTextTableCell cell = table->cellAt(0, 0);
        f->cell = cell.format();
        f->cell.clearProperty(QTextFormat::ObjectIndex);
        const QTextBlock block = cell.firstCursorPosition().block();
        f->block = block.blockFormat();
        // one block, of the text expected (blanks may be non-breaking)
        QString text = block.text();
        const int blank = text.indexOf(QRegularExpression(QStringLiteral("[ \\x{a0}]")), kind.offset);
        f->nbsp = blank >= 0 && text[blank] == QChar::Nbsp;
        text.replace(QChar::Nbsp, QLatin1Char(' '));
        f->ok = block == cell.lastCursorPosition().block() && text == kind.text;
        if (kind.offset < block.length() - 1) {
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment part = it.fragment();
                if (part.position() + part.length() > block.position() + kind.offset) {
                    f->run = part.charFormat();
                    break;
                }
            }
        }
    }
    return *m_Formats.emplace(key, std::move(f)).first->second;
}

bool TablesBuilder::add(QTextCursor &at, const TablesPiece &piece, const QByteArray &bodyStyle)
{
    std::vector<const Formats *> kinds;
    kinds.reserve(piece.kinds.size());
    for (const TablesPiece::Kind &kind : piece.kinds) {
        kinds.push_back(&formats(kind, bodyStyle));
        if (!kinds.back()->ok)
            return false;
    }
    for (const TablesPiece::Table &t : piece.tables) {
        at.movePosition(QTextCursor::End);
        QTextTableFormat format = kinds[size_t(t.kind)]->table;
        // no cell gives a width: every column's is free, as the parser writes
        if (format.hasProperty(QTextFormat::TableColumnWidthConstraints))
            format.setColumnWidthConstraints(QVector<QTextLength>(t.columns));
        QTextTable *table = at.insertTable(t.rows, t.columns, format);
        for (const TablesPiece::Cell &c : t.cells)
            if (c.rows > 1 || c.columns > 1)
                table->mergeCells(c.row, c.column, c.rows, c.columns);
        for (const TablesPiece::Cell &c : t.cells) {
            const Formats &f = *kinds[size_t(c.kind)];
            QTextTableCell cell = table->cellAt(c.row, c.column);
            cell.setFormat(f.cell);
            QTextCursor in = cell.firstCursorPosition();
            in.setBlockFormat(f.block);
            for (const TablesPiece::Run &run : c.runs) {
                const Formats &r = *kinds[size_t(run.kind)];
                if (r.nbsp && run.text.contains(QLatin1Char(' ')))
                    in.insertText(QString(run.text).replace(QLatin1Char(' '), QChar::Nbsp), r.run);
                else
                    in.insertText(run.text, r.run);
            }
        }
    }
    return true;
}
