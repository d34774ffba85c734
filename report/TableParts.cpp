#include "TableParts.h"

#include "ByteFind.h"
#include "PageMarkup.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QHash>
#include <QPaintDevice>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cmath>

extern Q_GUI_EXPORT int qt_defaultDpiY();

struct TablePartRuns
{
    // every table of the page rich text keeps, in order: its rows and its
    // header rows (repeated on every printed page the table reaches)
    QVector<int> rows, headers;
    struct Run
    {
        int firstTable = 0;   // among the page's tables rich text keeps
        QVector<int> rows;    // rows of each part (header rows too)
        int columns = 0;
        QString probe;        // the page of the probe table
        // the widths at a width, device and root frame (key)
        mutable QHash<QString, QVector<QTextLength>> widths;
    };
    QVector<Run> runs;
};

Q_DECLARE_METATYPE(std::shared_ptr<const TablePartRuns>)

namespace {

const char kRuns[] = "lorvaTableParts";
const char kWidth[] = "lorvaTablePartsWidth";
// marks a table whose widths are its run's
constexpr int kAligned = QTextFormat::UserProperty + 0x7451;
// the rows of each column kept for the probe: longest lines, longest words
constexpr int kKept = 3;

// The next start tag of the name (such as "<tr") in [from, to), as the
// parser reads tags; -1 when there is none.
int findTag(const QByteArray &s, const char *name, int from, int to)
{
    return markup::findTag(s, name + 1, from, to);
}

// The next end tag of the name (such as "table") in [from, to); -1 when
// there is none.
int findCloseTag(const QByteArray &s, const char *name, int from, int to)
{
    markup::Scanner scan(s.constData(), from, to);
    while (scan.next())
        if (scan.tag().closes(name))
            return scan.tag().begin;
    return -1;
}

// Where the tag at `at` ends (after its '>').
int tagEndAt(const QByteArray &s, int at)
{
    return markup::readTag(s.constData(), at, s.size()).end;
}

// Widths of texts in a font, from the advance of each character (kerning
// left out: the probe takes every cell near the widest, see makeRun).
class Advances
{
public:
    explicit Advances(const QFont &font) : m_Metrics(font) {}
    qreal of(uint c)
    {
        if (c < 128) {
            if (m_Ascii[c] < 0)
                m_Ascii[c] = m_Metrics.horizontalAdvance(QChar(c));
            return m_Ascii[c];
        }
        auto it = m_Other.constFind(c);
        if (it == m_Other.constEnd())
            it = m_Other.insert(c, m_Metrics.horizontalAdvance(QString::fromUcs4(&c, 1)));
        return *it;
    }

private:
    QFontMetricsF m_Metrics;
    qreal m_Ascii[128] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    QHash<uint, qreal> m_Other;
};

// The widths of the widest line and of the widest word of a cell's markup
// [b, e) as shown (tags left out, "<br>" ends a line, the common entities
// one character each), in the font of the advances given.
void measureCell(const char *b, const char *e, Advances &font, qreal *line, qreal *word)
{
    qreal l = 0, w = 0;
    *line = *word = 0;
    for (const char *p = b; p < e;) {
        if (*p == '<') {
            const char *end = static_cast<const char *>(memchr(p, '>', size_t(e - p)));
            const bool br = e - p > 3 && (p[1] == 'b' || p[1] == 'B') && (p[2] == 'r' || p[2] == 'R')
                            && (p[3] == '>' || p[3] == '/' || markup::isBlank(p[3]));
            if (br) {
                *line = std::max(*line, l);
                *word = std::max(*word, w);
                l = w = 0;
            }
            if (!end)
                break;
            p = end + 1;
            continue;
        }
        uint c = uchar(*p);
        int n = 1;
        if (c == '&') {
            const char *end = static_cast<const char *>(memchr(p, ';', size_t(std::min<qptrdiff>(e - p, 10))));
            const QByteArray name = end ? QByteArray(p + 1, int(end - p - 1)) : QByteArray();
            c = name == "lt" ? '<' : name == "gt" ? '>' : name == "quot" ? '"' : name == "nbsp" ? 0xA0 : '&';
            n = end ? int(end - p) + 1 : 1;
        } else if (c >= 0xC0) {
            // a character of UTF-8
            const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            c &= more == 3 ? 0x07 : more == 2 ? 0x0F : 0x1F;
            for (int k = 1; k <= more && p + k < e; ++k)
                c = (c << 6) | (uchar(p[k]) & 0x3F);
            n = more + 1;
        }
        p += n;
        const qreal a = font.of(c);
        l += a;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            *word = std::max(*word, w);
            w = 0;
        } else {
            w += a;
        }
    }
    *line = std::max(*line, l);
    *word = std::max(*word, w);
}

// The most rows a cell of the row spans (1 when none spans more).
int rowSpanOf(const QByteArray &row)
{
    return markup::rowSpanOf(row.constData(), 0, row.size());
}

struct ScannedTable
{
    int open = 0, close = 0;    // "<table" and "</table>"
    QByteArray tag, lead;       // its start tag; what comes before its first data row
    QVector<int> rowStarts;     // every row; the data rows from header on
    int header = 0;
    int repeated = 0;           // header rows to repeat on printed pages
    bool kept = false;          // rich text keeps it (it has a cell)
};

// The page's tables, or none when one holds another.
QVector<ScannedTable> scanTables(const QByteArray &page, bool *nested)
{
    QVector<ScannedTable> tables;
    *nested = false;
    int from = 0;
    while (true) {
        const int open = findTag(page, "<table", from, page.size());
        if (open < 0)
            break;
        const int tagEnd = tagEndAt(page, open) - 1;
        int close = findCloseTag(page, "table", tagEnd, page.size());
        const int next = findTag(page, "<table", tagEnd, page.size());
        if (next >= 0 && (close < 0 || next < close)) {
            *nested = true;
            return {};
        }
        if (close < 0)
            close = page.size();
        ScannedTable t;
        t.open = open;
        t.close = close;
        t.tag = page.mid(open, tagEnd + 1 - open);
        for (int i = findTag(page, "<tr", tagEnd, close); i >= 0; i = findTag(page, "<tr", i + 3, close))
            t.rowStarts.append(i);
        const int rows = t.rowStarts.size();
        auto rowText = [&](int k) {
            const int end = k + 1 < rows ? t.rowStarts[k + 1] : close;
            return page.mid(t.rowStarts[k], end - t.rowStarts[k]);
        };
        // sought within the table: to the page's end, each table's search
        // would cost as much as all the tables after it
        const int headEnd = findBytes(page, "</thead>", tagEnd, close);
        if (headEnd >= 0 && headEnd < close) {
            while (t.header < rows && t.rowStarts[t.header] < headEnd)
                ++t.header;
        } else {
            // as the page writer tells its header rows
            t.header = std::min(rows, 1);
            while (t.header < rows
                   && (findBytes(rowText(t.header), "<th", 0) >= 0
                       || findBytes(rowText(t.header), "<td", 0) < 0))
                ++t.header;
        }
        const int firstData = t.header < rows ? t.rowStarts[t.header] : close;
        t.lead = page.mid(tagEnd + 1, firstData - tagEnd - 1);
        // header rows a printed page repeats: not when a cell of them spans
        // data rows, nor when the table has no data row
        int span = 0;
        for (int k = 0; k < t.header; ++k)
            span = std::max(span - 1, rowSpanOf(rowText(k)) - 1);
        t.repeated = span == 0 && t.header < rows ? t.header : 0;
        t.kept = findBytes(page, "<td", tagEnd, close) >= 0 || findBytes(page, "<th", tagEnd, close) >= 0;
        tables.append(t);
        if (close >= page.size())
            break;
        from = close + 8;
    }
    return tables;
}

// The font of a table's cells under the body style line in force (its size
// and weight; rich text takes the document's default font for the rest),
// and its bold face (header cells, bold spans).
QFont styleFont(const QFont &base, const QByteArray &style)
{
    QFont f = base;
    const QString text = QString::fromUtf8(style);
    const QRegularExpressionMatch size = QRegularExpression("font-size:\\s*([0-9.]+)pt").match(text);
    const QRegularExpressionMatch weight = QRegularExpression("font-weight:\\s*([0-9]+)").match(text);
    const QRegularExpressionMatch italic = QRegularExpression("font-style:\\s*(\\w+)").match(text);
    if (size.hasMatch())
        f.setPointSizeF(size.captured(1).toDouble());
    if (weight.hasMatch())
        f.setBold(weight.captured(1).toInt() >= 600);
    if (italic.hasMatch())
        f.setItalic(italic.captured(1) == QLatin1String("italic"));
    return f;
}

// One run of parts from tables [first, last]: its probe, or false when its
// rows are not of one shape (cells spanning rows, rows of other lengths).
// The probe holds what stands between the body style line and the run (so
// that the style reaches its cells as it reaches the run's), the run's
// header rows, rows made of the cells of each column that are widest or hold
// the widest word (by the advances of their characters; every cell near the
// widest), and the rows with cells spanning columns as they are.
bool makeRun(const QByteArray &page, const QVector<ScannedTable> &tables, int first, int last,
             const QByteArray &head, const QFont &font, TablePartRuns::Run *run)
{
    // cells as wide as the widest but for this much (a few pixels, or the
    // twentieth part), where kerning or the style's font may order them
    // otherwise
    auto near = [](qreal widest) { return std::max<qreal>(4, widest / 20); };
    constexpr int kMost = 24;   // cells of a column kept
    struct Cell
    {
        qreal width;
        QByteArray markup;
    };
    // the body style line in force at the run (the page writer's), and what
    // stands between it and the run when that holds no table (a caption
    // there changes what the style reaches)
    QByteArray style, context;
    const int styleAt = page.lastIndexOf("<body style", tables[first].open);
    if (styleAt >= 0) {
        const int styleEnd = page.indexOf('>', styleAt) + 1;
        style = page.mid(styleAt, styleEnd - styleAt);
        context = page.mid(styleAt, tables[first].open - styleAt);
        if (context.contains("<table"))
            context = style + "\n";
    }
    const QFont plain = styleFont(font, style);
    QFont boldFont = plain;
    boldFont.setBold(true);
    Advances normal(plain), bold(boldFont);
    QVector<QVector<Cell>> widest, widestWord;  // per column, the widest first
    auto keep = [&](QVector<Cell> &cells, qreal width, const QByteArray &markup) {
        if (!cells.isEmpty() && width < cells.first().width - near(cells.first().width))
            return;
        int at = 0;
        while (at < cells.size() && cells[at].width >= width)
            ++at;
        cells.insert(at, {width, markup});
        const qreal top = cells.first().width;
        while (cells.size() > kMost || (cells.size() > 1 && cells.last().width < top - near(top)))
            cells.removeLast();
    };
    QVector<QByteArray> spanning;
    int columns = -1;
    for (int k = first; k <= last; ++k) {
        const ScannedTable &t = tables[k];
        run->rows.append(t.rowStarts.size());
        for (int r = t.header; r < t.rowStarts.size(); ++r) {
            const int end = r + 1 < t.rowStarts.size() ? t.rowStarts[r + 1] : t.close;
            const QByteArray row = QByteArray::fromRawData(page.constData() + t.rowStarts[r],
                                                          end - t.rowStarts[r]);
            if (rowSpanOf(row) > 1)
                return false;
            if (markup::spansColumns(row.constData(), 0, row.size())) {
                spanning.append(QByteArray(row.constData(), row.size()));
                continue;
            }
            int c = 0;
            for (int i = findTag(row, "<td", 0, row.size()); i >= 0;
                 i = findTag(row, "<td", i + 3, row.size()), ++c) {
                const int in = tagEndAt(row, i);
                // a cell ends with "</td>", or where the next one begins (a
                // page may leave its cells open)
                const int next = findTag(row, "<td", in, row.size());
                int close = findBytes(row, "</td>", in);
                if (close < 0 || (next >= 0 && close > next))
                    close = -1;
                const int textEndAt = close >= 0 ? close : next >= 0 ? next : row.size();
                const int out = close >= 0 ? close + 5 : textEndAt;
                const char *text = row.constData() + in;
                const char *textEnd = row.constData() + textEndAt;
                const bool isBold = findBytes(row, "font-weight:600", in, textEndAt) >= 0
                                    || findBytes(row, "<b>", in, textEndAt) >= 0;
                qreal line = 0, word = 0;
                measureCell(text, textEnd, isBold ? bold : normal, &line, &word);
                if (widest.size() <= c) {
                    widest.resize(c + 1);
                    widestWord.resize(c + 1);
                }
                const QByteArray markup(row.constData() + i, out - i);
                keep(widest[c], line, markup);
                keep(widestWord[c], word, markup);
            }
            if (columns < 0)
                columns = c;
            else if (c != columns)
                return false;
        }
    }
    if (columns <= 0)
        return false;
    QByteArray probe = head + context + tables[first].tag + tables[first].lead;
    for (const QByteArray &row : qAsConst(spanning))
        probe += row;
    int rows = 0;
    for (int c = 0; c < columns; ++c)
        rows = std::max(rows, int(widest[c].size() + widestWord[c].size()));
    for (int i = 0; i < rows; ++i) {
        probe += "<tr>";
        for (int c = 0; c < columns; ++c) {
            const int n = widest[c].size();
            const Cell *cell = i < n ? &widest[c][i]
                               : i - n < widestWord[c].size() ? &widestWord[c][i - n] : nullptr;
            probe += cell ? cell->markup : QByteArray("<td></td>");
        }
        probe += "</tr>\n";
    }
    probe += "</table>\n</body></html>\n";
    run->probe = QString::fromUtf8(probe);
    run->columns = columns;
    return true;
}

QVector<QTextTable *> rootTables(const QTextDocument *doc)
{
    QVector<QTextTable *> out;
    for (QTextFrame *f : doc->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            out.append(t);
    return out;
}

// The left edges of the cells of the last row of plain cells of a table
// and the right edge of the table; empty when it has no such row.
QVector<qreal> edgesOf(const QTextDocument *doc, QTextTable *t)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    for (int r = t->rows() - 1; r >= 0; --r) {
        QVector<qreal> edges;
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (!cell.isValid() || cell.row() != r || cell.column() != c || cell.columnSpan() != 1)
                break;
            edges.append(layout->blockBoundingRect(cell.firstCursorPosition().block()).left());
        }
        if (edges.size() == t->columns()) {
            edges.append(layout->frameBoundingRect(t).right());
            return edges;
        }
    }
    return {};
}

bool sameEdges(const QVector<qreal> &a, const QVector<qreal> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 0.51)
            return false;
    return true;
}

// The fixed widths that give the parts of a run the columns its probe takes
// in a document like doc; empty when the probe cannot tell them.
QVector<QTextLength> runWidths(const TablePartRuns::Run &run, const QTextDocument *doc,
                               QPaintDevice *device, qreal width)
{
    QTextDocument probe;
    probe.setUndoRedoEnabled(false);
    probe.setDefaultFont(doc->defaultFont());
    probe.setDefaultTextOption(doc->defaultTextOption());
    probe.setIndentWidth(doc->indentWidth());
    probe.setDefaultStyleSheet(doc->defaultStyleSheet());
    probe.setHtml(run.probe);
    probe.rootFrame()->setFrameFormat(doc->rootFrame()->frameFormat());
    if (device)
        probe.documentLayout()->setPaintDevice(device);
    probe.setPageSize(QSizeF(width, -1));
    const QVector<QTextTable *> tables = rootTables(&probe);
    if (tables.size() != 1 || tables[0]->columns() != run.columns)
        return {};
    QTextTable *t = tables[0];
    const QVector<qreal> edges = edgesOf(&probe, t);
    if (edges.isEmpty())
        return {};
    // lengths are scaled to the device as rich text lays them out
    const qreal scale = device ? device->logicalDpiY() / qreal(qt_defaultDpiY()) : 1;
    const QTextTableFormat format = t->format();
    const qreal between = (2 * format.border() + format.cellSpacing()) * scale;
    QVector<QTextLength> widths;
    for (int c = 0; c < run.columns; ++c) {
        const bool last = c + 1 == run.columns;
        const qreal w = edges[c + 1] - edges[c] - (last ? 2 * between : between);
        if (w <= 0)
            return {};
        widths.append(QTextLength(QTextLength::FixedLength, w / scale));
    }
    // the probe given them lays its columns out where it did without them
    QTextTableFormat fixed = format;
    fixed.setColumnWidthConstraints(widths);
    t->setFormat(fixed);
    if (!sameEdges(edgesOf(&probe, t), edges))
        return {};
    return widths;
}

void setWidths(QTextTable *t, const QVector<QTextLength> &widths)
{
    QTextTableFormat f = t->format();
    if (widths.isEmpty()) {
        if (!f.hasProperty(kAligned))
            return;
        f.clearColumnWidthConstraints();
        f.clearProperty(kAligned);
    } else {
        if (f.hasProperty(kAligned) && f.columnWidthConstraints() == widths)
            return;
        f.setColumnWidthConstraints(widths);
        f.setProperty(kAligned, true);
    }
    t->setFormat(f);
}

// The paint device a document is laid out for (a document without a layout
// gets none here: asking for it would make one).
QPaintDevice *deviceOf(const QTextDocument *doc)
{
    const auto *layout = doc->findChild<QAbstractTextDocumentLayout *>(QString(), Qt::FindDirectChildrenOnly);
    return layout ? layout->paintDevice() : nullptr;
}

// What the widths of a run depend on beside it: the width, the device's
// resolution, the root frame's margins, the default font.
QString keyOf(const QTextDocument *doc, const QPaintDevice *device, qreal width)
{
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    return QString::number(width, 'f', 2) + '/' + QString::number(device ? device->logicalDpiY() : 0)
           + '/' + QString::number(root.leftMargin() + root.rightMargin(), 'f', 2) + '/'
           + doc->defaultFont().toString();
}

// The run's widths for the key, made when not made before.
const QVector<QTextLength> &widthsOf(const TablePartRuns::Run &run, const QTextDocument *doc,
                                     QPaintDevice *device, qreal width, const QString &key)
{
    auto found = run.widths.constFind(key);
    if (found == run.widths.constEnd()) {
        if (run.widths.size() >= 16)
            run.widths.clear();  // of widths the window had before
        found = run.widths.insert(key, runWidths(run, doc, device, width));
    }
    return *found;
}

} // namespace

int prepareTablePartWidths(const TablePartRuns &runs, const QTextDocument *like, int next)
{
    const qreal width = like->pageSize().width();
    if (next >= runs.runs.size() || width <= 0)
        return next;
    QPaintDevice *device = deviceOf(like);
    widthsOf(runs.runs[next], like, device, width, keyOf(like, device, width));
    return next + 1;
}

std::shared_ptr<const TablePartRuns> findTableParts(const QByteArray &page, const QFont &font)
{
    bool nested = false;
    QVector<ScannedTable> all = scanTables(page, &nested);
    if (nested)
        return nullptr;
    // rich text drops a table without cells
    QVector<ScannedTable> tables;
    for (const ScannedTable &t : qAsConst(all))
        if (t.kept)
            tables.append(t);
    const int body = page.indexOf("<body>");
    const QByteArray head = body >= 0 ? page.left(body + 6) : QByteArray("<html><body>");
    auto runs = std::make_shared<TablePartRuns>();
    bool headers = false;
    for (const ScannedTable &t : qAsConst(tables)) {
        runs->rows.append(t.rowStarts.size());
        runs->headers.append(t.repeated);
        headers = headers || t.repeated > 0;
    }
    for (int first = 0; first < tables.size();) {
        int last = first;
        // the page writer's parts: "</table>\n<table" with the same start tag
        // and header rows
        while (last + 1 < tables.size() && tables[last + 1].open == tables[last].close + 9
               && page.mid(tables[last].close, 9) == "</table>\n"
               && tables[last + 1].tag == tables[last].tag
               && tables[last + 1].lead == tables[last].lead
               && tables[last].header < tables[last].rowStarts.size())
            ++last;
        TablePartRuns::Run run;
        run.firstTable = first;
        if (last > first && makeRun(page, tables, first, last, head, font, &run))
            runs->runs.append(run);
        first = last + 1;
    }
    if (runs->runs.isEmpty() && !headers)
        return nullptr;
    return runs;
}

void setTableParts(QTextDocument *doc, std::shared_ptr<const TablePartRuns> runs)
{
    doc->setProperty(kRuns, runs ? QVariant::fromValue(runs) : QVariant());
}

void copyTableParts(const QTextDocument *from, QTextDocument *to)
{
    to->setProperty(kRuns, from->property(kRuns));
}

bool hasTableParts(const QTextDocument *doc)
{
    return bool(doc->property(kRuns).value<std::shared_ptr<const TablePartRuns>>());
}

int alignTableParts(QTextDocument *doc, int fromTable, qreal width)
{
    const QVector<QTextTable *> tables = rootTables(doc);
    const auto runs = doc->property(kRuns).value<std::shared_ptr<const TablePartRuns>>();
    if (width <= 0)
        width = doc->pageSize().width();
    if (!runs || width <= 0)
        return tables.size();
    QPaintDevice *device = deviceOf(doc);
    const QString key = keyOf(doc, device, width);
    if (doc->property(kWidth).toString() != key) {
        // another width or device: every part anew
        doc->setProperty(kWidth, key);
        fromTable = 0;
    }
    for (const TablePartRuns::Run &run : runs->runs) {
        for (int k = 0; k < run.rows.size(); ++k) {
            const int i = run.firstTable + k;
            if (i < fromTable)
                continue;
            if (i >= tables.size())
                return tables.size();
            QTextTable *t = tables[i];
            if (t->rows() != run.rows[k] || t->columns() != run.columns)
                continue;  // not the table the page was read with
            setWidths(t, widthsOf(run, doc, device, width, key));
        }
    }
    return tables.size();
}

void markTableHeaders(QTextDocument *doc)
{
    const auto runs = doc->property(kRuns).value<std::shared_ptr<const TablePartRuns>>();
    if (!runs)
        return;
    const QVector<QTextTable *> tables = rootTables(doc);
    for (int i = 0; i < tables.size() && i < runs->rows.size(); ++i) {
        QTextTable *t = tables[i];
        if (t->rows() != runs->rows[i])
            continue;  // not the table the page was read with
        QTextTableFormat f = t->format();
        if (f.headerRowCount() != runs->headers[i]) {
            f.setHeaderRowCount(runs->headers[i]);
            t->setFormat(f);
        }
    }
}

void dropTablePartWidths(QTextDocument *doc)
{
    for (QTextTable *t : rootTables(doc))
        setWidths(t, {});
}
