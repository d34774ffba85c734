#include "TableBuild.h"

#include "PageMarkup.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <cstring>

namespace {

using markup::Tag;

bool startsWith(const char *at, const char *end, const char *text)
{
    const size_t n = strlen(text);
    return size_t(end - at) >= n && memcmp(at, text, n) == 0;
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

// The tag as written, in lower case (for what its attributes hold).
QByteArray lowerTag(const char *s, const Tag &t)
{
    return QByteArray(s + t.begin, t.end - t.begin).toLower();
}

// A span attribute of a cell tag: 1 when there is none; false when it is
// written other than once, as a whole number of 1 to 9999.
bool spanOf(const char *s, const Tag &t, const char *name, int *value)
{
    *value = 1;
    if (!t.has(s, name))
        return true;
    QByteArray v;
    if (!t.value(s, name, &v) || v.isEmpty() || v.size() > 4)
        return false;
    for (const char c : v)
        if (c < '0' || c > '9')
            return false;
    *value = v.toInt();
    return *value >= 1;
}

// A tag the builder takes as the parser reads it: plain, ended, no '/'.
bool clean(const Tag &t)
{
    return t.plain && !t.unterminated && !t.selfClosed && (t.kind == Tag::Open || t.kind == Tag::Close);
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

// Inline tags open at once within a cell, at most (more: the parser's).
constexpr int kMostOpen = 12;

} // namespace

std::unique_ptr<TablesPiece> readTablesPiece(const QByteArray &piece)
{
    auto out = std::make_unique<TablesPiece>();
    Reader reader{*out, {}};
    const char *const s = piece.constData();
    const int size = piece.size();
    int at = 0;
    auto skipBlanks = [&] {
        while (at < size && markup::isBlank(s[at]))
            ++at;
    };
    // the tag at `at`, which must begin there
    auto tagHere = [&](Tag *t) {
        if (at >= size || s[at] != '<')
            return false;
        *t = markup::readTag(s, at, size);
        return clean(*t);
    };
    while (true) {
        skipBlanks();
        if (at == size)
            break;
        if (startsWith(s + at, s + size, "</body></html>")) {
            for (at += 14; at < size; ++at)
                if (!markup::isBlank(s[at]))
                    return nullptr;
            break;
        }
        Tag tableTag;
        if (!tagHere(&tableTag) || !tableTag.opens("table") || lowerTag(s, tableTag).contains("pre"))
            return nullptr;
        const QByteArray tableMarkup(s + tableTag.begin, tableTag.end - tableTag.begin);
        at = tableTag.end;
        TablesPiece::Table table{reader.kind(tableMarkup + "<tr><td>x x</td></tr></table>", 0, "x x"), 0, 0, {}};
        // columns taken in each row by cells spanning rows from above
        std::vector<std::vector<bool>> taken;
        QByteArray rowTag;
        bool inRow = false;
        Tag t;
        bool pending = false;  // t is the next tag, read already
        while (true) {
            if (!pending) {
                skipBlanks();
                if (at == size || !tagHere(&t))
                    return nullptr;
            }
            pending = false;
            if (t.closes("table")) {
                at = t.end;
                break;
            }
            if (t.closes("tr")) {
                if (!inRow)
                    return nullptr;
                inRow = false;
                at = t.end;
                continue;
            }
            if (t.opens("tr")) {
                if (t.attributes > 0 && lowerTag(s, t).contains("pre"))
                    return nullptr;
                rowTag = QByteArray(s + t.begin, t.end - t.begin);
                at = t.end;
                inRow = true;
                ++table.rows;
                if (int(taken.size()) < table.rows)
                    taken.resize(size_t(table.rows));
                continue;
            }
            const bool th = t.opens("th");
            if (!inRow || (!th && !t.opens("td")))
                return nullptr;
            const QByteArray cellTag(s + t.begin, t.end - t.begin);
            const QByteArray lower = cellTag.toLower();
            if (lower.contains("pre") || t.has(s, "width"))
                return nullptr;  // blanks kept as written; a width of its own
            TablesPiece::Cell cell{table.rows - 1, 0, 1, 1, 0, {}};
            if (!spanOf(s, t, "rowspan", &cell.rows) || !spanOf(s, t, "colspan", &cell.columns))
                return nullptr;
            // the cell's tag as the examples give it: without its spans
            QByteArray start = tableMarkup + rowTag;
            {
                QByteArray tag = cellTag;
                for (int i = t.attributes - 1; i >= 0; --i) {
                    const markup::Attribute &a = t.attribute[i];
                    const QByteArray name = QByteArray(s + a.nameBegin, a.nameEnd - a.nameBegin).toLower();
                    if (name == "rowspan" || name == "colspan") {
                        // to the attribute's end (its closing quote)
                        int e = a.hasValue ? a.valueEnd : a.nameEnd;
                        if (e < t.end && (s[e] == '"' || s[e] == '\''))
                            ++e;
                        tag.remove(a.nameBegin - t.begin, e - a.nameBegin);
                    }
                }
                start += tag;
            }
            at = t.end;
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
            // of the element it stands in: the cell's own text (before any
            // tag in it) has the cell's background, a text in an element
            // opened or after one closed (or a line break) has not. Each
            // run's format is found by an example of that state: the cell's
            // tags, the inline tags open at the run, the text "x x"; so the
            // examples are as many as the states, not as the runs.
            const char *const tail = th ? "</th></tr></table>" : "</td></tr></table>";
            std::vector<QByteArray> stack;  // the inline tags open, as written
            QByteArray openTags;            // the same, joined
            bool own = true;       // no tag since the innermost element opened
            bool blank = true;     // the text so far ends with a blank or line break, or is none
            QByteArray tagsSeen;   // every tag of the cell (for an empty one's example)
            auto addRun = [&](QString text, bool lineBreak) {
                const QByteArray markup = lineBreak ? start + openTags + "<br>x x" + tail
                                                    : start + openTags + (own ? "" : "<span></span>") + "x x" + tail;
                const QString example = lineBreak ? QString(QChar(0x2028)) + "x x" : QString("x x");
                const int kind = reader.kind(markup, 0, example);
                if (!cell.runs.empty() && cell.runs.back().kind == kind)
                    cell.runs.back().text += text;
                else
                    cell.runs.push_back({std::move(text), kind});
            };
            while (true) {
                if (at == size)
                    return nullptr;
                if (s[at] != '<') {
                    // the text to the next tag, as the parser reads it:
                    // references resolved, every blank (QChar::isSpace but
                    // the no-break space) one blank, none at the cell's
                    // start nor after a line break, one of several
                    const char *lt = static_cast<const char *>(memchr(s + at, '<', size_t(size - at)));
                    const int to = lt ? int(lt - s) : size;
                    // (a byte-order mark would be dropped by the decoder
                    // at a run's start, kept elsewhere)
                    if (QByteArray::fromRawData(s + at, to - at).contains("\xef\xbb\xbf"))
                        return nullptr;
                    QString raw;
                    for (int c = at, from = at; c <= to; ++c) {
                        if (c == to || s[c] == '&') {
                            raw += QString::fromUtf8(s + from, c - from);
                            if (c == to)
                                break;
                            const QChar ch = entityAt(s + c, s + to);
                            if (ch.isNull())
                                return nullptr;
                            raw += ch;
                            c = int(static_cast<const char *>(memchr(s + c, ';', size_t(to - c))) - s);
                            from = c + 1;
                        }
                    }
                    QString text;
                    text.reserve(raw.size());
                    for (const QChar ch : qAsConst(raw)) {
                        if (ch.isSpace() && ch != QChar::Nbsp && ch != QChar::ParagraphSeparator) {
                            if (!blank)
                                text += QLatin1Char(' ');
                            blank = true;
                            continue;
                        }
                        // what the parser may drop, or make a block of
                        const QChar::Category category = ch.category();
                        if (ch == QChar::ParagraphSeparator || category == QChar::Other_Control
                            || category == QChar::Other_Format || ch == QChar::ReplacementCharacter
                            || ch == QChar::Null)
                            return nullptr;
                        text += ch;
                        blank = false;
                    }
                    if (text.isEmpty())
                        return nullptr;  // blanks only: a text the parser may drop
                    addRun(std::move(text), false);
                    at = to;
                    continue;
                }
                if (!tagHere(&t))
                    return nullptr;
                if (t.closes(th ? "th" : "td")) {
                    at = t.end;
                    break;
                }
                // a cell left open ends where the next cell, row or table does
                if (t.opens("td") || t.opens("th") || t.opens("tr") || t.closes("tr") || t.closes("table")) {
                    pending = true;
                    break;
                }
                at = t.end;
                if (t.opens("br") && t.attributes == 0) {
                    // (found with a text after it: a line break at a cell's
                    // end is not taken)
                    addRun(QString(QChar(0x2028)), true);
                    blank = true;  // a blank after it is a leading one
                    own = false;
                    continue;
                }
                const QByteArray written(s + t.begin, t.end - t.begin);
                if (t.attributes > 0 && written.toLower().contains("pre"))
                    return nullptr;  // blanks kept as written
                if (t.opens("b") || t.opens("span") || t.opens("font")) {
                    if (int(stack.size()) >= kMostOpen)
                        return nullptr;
                    stack.push_back(written);
                    openTags += written;
                    own = true;
                } else if (t.closes("b") || t.closes("span") || t.closes("font")) {
                    // closes the innermost element of its name, and those in it
                    int i = int(stack.size()) - 1;
                    while (i >= 0 && !markup::readTag(stack[size_t(i)].constData(), 0, stack[size_t(i)].size()).is(t.name))
                        --i;
                    if (i < 0)
                        return nullptr;
                    stack.resize(size_t(i));
                    openTags.clear();
                    for (const QByteArray &open : stack)
                        openTags += open;
                    own = false;
                } else {
                    return nullptr;
                }
                if (cell.runs.empty()) {
                    if (tagsSeen.size() > 4096)
                        return nullptr;
                    tagsSeen += written;
                }
            }
            if (!cell.runs.empty() && cell.runs.back().text.endsWith(QChar(0x2028)))
                return nullptr;  // a line break at the end
            if (cell.runs.empty()) {
                // an empty cell another cell of its row follows is given its
                // block apart by the parser
                const int cellEnd = at;
                skipBlanks();
                // (in the format of that cell)
                QByteArray after;
                Tag next;
                if (at < size && s[at] == '<') {
                    next = markup::readTag(s, at, size);
                    if ((next.opens("td") || next.opens("th")) && clean(next)) {
                        int spans;
                        if (!spanOf(s, next, "rowspan", &spans) || !spanOf(s, next, "colspan", &spans))
                            return nullptr;
                        after = QByteArray(s + next.begin, next.end - next.begin)
                                + (next.opens("th") ? "x x</th>" : "x x</td>");
                    }
                }
                at = cellEnd;
                cell.kind = reader.kind(start + tagsSeen + (th ? "</th>" : "</td>") + after + "</tr></table>", 0,
                                        QString());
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
            for (const bool filled : row)
                if (!filled)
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
