/*
 * Holds a workbook in memory as sheets with sparse rows of cells and saves it through
 * libxlsxwriter. Rows and columns count from 1 here and become 0-based at the library calls;
 * sheets count from 0. The write methods check the position, make the text fit for a cell and
 * store the format as an index into one table of the book, -1 being the default. save builds a
 * temporary file, loads its bytes back, compares them with the cells in memory and then replaces
 * the target with those same bytes.
 */
#include "Xlsx.h"
#include "XlsxPackage.h"
#include "UiSeam.h"

#include "FileUtil.h"
#include "Threads.h"
#include "WorkDirLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <xlsxwriter.h>

namespace xlsx {

bool CellFormat::isDefault() const
{
    return *this == CellFormat();
}

// Together with qHash this decides which formats share an index in formatIndex: a field left out
// here would let two different formats merge into one.
bool CellFormat::operator==(const CellFormat &o) const
{
    return fontSize == o.fontSize && bold == o.bold && borderLeft == o.borderLeft
           && borderRight == o.borderRight && borderTop == o.borderTop
           && borderBottom == o.borderBottom && fillRgb == o.fillRgb && align == o.align
           && numberFormat == o.numberFormat;
}

// Equal formats must hash alike, so this uses the fields operator== compares. The flags take one
// bit each, with align from bit 5 up: bold with a bottom border gives 1 + 16 = 17 before align is
// added.
uint qHash(const CellFormat &f, uint seed)
{
    const uint flags = uint(f.bold) | uint(f.borderLeft) << 1 | uint(f.borderRight) << 2
                       | uint(f.borderTop) << 3 | uint(f.borderBottom) << 4 | uint(f.align) << 5;
    return ::qHash(f.numberFormat, seed) ^ ::qHash(f.fontSize, seed) ^ ::qHash(qint64(f.fillRgb))
           ^ flags;
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Catches negative zero as well, which would come out as "-0".
    if (value == 0)
        return QStringLiteral("0");
    char buf[400];
    const double mag = std::fabs(value);
    // Plain decimals for every number a table can hold; exponent form only
    // for extreme magnitudes, where fixed notation would run to hundreds of
    // digits.
    const auto fmt = (mag >= 1e-9 && mag < 1e21) ? std::chars_format::fixed
                                                 : std::chars_format::general;
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, fmt);
    if (res.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// The number of decimals when the text is a plain decimal number that a number cell can hold,
// otherwise -1. "-12.50" has its dot at 3 and 6 characters, so 6 - 3 - 1 = 2. Empty text, ".5",
// "5.", "+1", "1,5" and "1e5" all give -1.
int numberCellDecimals(const QString &text)
{
    int i = text.startsWith('-') ? 1 : 0;
    int digits = 0, significant = 0, dot = -1;
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == '.' && dot < 0 && digits > 0) {
            dot = i;
        } else if (ch >= '0' && ch <= '9') {
            ++digits;
            // Leading zeros don't count: "0.0120" has three significant digits.
            if (significant > 0 || ch != '0')
                ++significant;
        } else {
            return -1;
        }
    }
    // A double keeps 15 significant decimal digits through a round trip; a longer number could
    // change if it became a number cell.
    if (digits == 0 || dot == text.size() - 1 || significant > 15)
        return -1;
    const int decimals = dot < 0 ? 0 : text.size() - dot - 1;
    return decimals <= 30 ? decimals : -1;
}

QString Workbook::sheetName(int sheet) const
{
    return sheet >= 0 && sheet < m_sheets.size() ? m_sheets[sheet].name : QString();
}

// Compares the case, unlike addSheet, which treats "Data" and "data" as the same name.
int Workbook::sheetIndex(const QString &name) const
{
    for (int i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].name == name)
            return i;
    return -1;
}

// Returns the new sheet's index, or -1 with the book unchanged. The checks are the spreadsheet's
// own rules for sheet names: length, no apostrophe at either end, none of the reserved characters,
// and no two names that differ in case alone.
int Workbook::addSheet(const QString &name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith('\'') || name.endsWith('\''))
        return -1;
    for (const QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.category() == QChar::Other_Control)
            return -1;
    for (const Sheet &s : qAsConst(m_sheets))
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return -1;
    Sheet s;
    s.name = name;
    m_sheets.append(s);
    return m_sheets.size() - 1;
}

// Moves the sheets of other behind the ones here and leaves other empty. All names are checked
// first, so a refusal changes neither book.
bool Workbook::appendSheets(Workbook &&other)
{
    for (const Sheet &o : qAsConst(other.m_sheets))
        for (const Sheet &s : qAsConst(m_sheets))
            if (s.name.compare(o.name, Qt::CaseInsensitive) == 0)
                return false;
    // Maps each format index of other to its index here. When every index stays the same, as when
    // this book had no formats yet, the walk over all the cells below is spared.
    QVector<int> index(other.m_formats.size());
    bool same = true;  // the formats keep their indices
    for (int i = 0; i < other.m_formats.size(); ++i) {
        index[i] = formatIndex(other.m_formats[i]);
        same = same && index[i] == i;
    }
    const int offset = m_sheets.size();
    for (Sheet &sheet : other.m_sheets) {
        if (!same)
            for (auto &row : sheet.rows)
                for (Cell &c : row)
                    if (c.format >= 0)
                        c.format = index[c.format];
        m_sheets.append(std::move(sheet));
    }
    // The active sheet of other stays the active one: with 3 sheets here and its sheet 1 active,
    // sheet 4 becomes active.
    if (!other.m_sheets.isEmpty())
        m_active = offset + other.m_active;
    other = Workbook();
    return true;
}

void Workbook::setActiveSheet(int sheet)
{
    if (sheet >= 0 && sheet < m_sheets.size())
        m_active = sheet;
}

bool Workbook::validCell(int sheet, int row, int col) const
{
    return sheet >= 0 && sheet < m_sheets.size() && row >= 1 && row <= kMaxRows && col >= 1
           && col <= kMaxCols;
}

// Finds the format by the last one used, then by the hash, and otherwise appends it. Appending
// leaves the indices already held by cells valid.
int Workbook::formatIndex(const CellFormat &format)
{
    if (format.isDefault())
        return -1;
    // cells written one after another mostly share their format
    if (m_lastFormat >= 0 && m_lastFormat < m_formats.size() && m_formats.at(m_lastFormat) == format)
        return m_lastFormat;
    const auto found = m_formatIndex.constFind(format);
    if (found != m_formatIndex.constEnd()) {
        m_lastFormat = found.value();
        return m_lastFormat;
    }
    m_formats.append(format);
    m_lastFormat = m_formats.size() - 1;
    m_formatIndex.insert(format, m_lastFormat);
    return m_lastFormat;
}

// Makes the row and the cell when they are missing, so callers check the position with validCell
// first. The pointer is for immediate use: a later change to the rows may invalidate it.
Cell *Workbook::cellRef(int sheet, int row, int col)
{
    return &m_sheets[sheet].rows[row][col];
}

bool Workbook::writeText(int sheet, int row, int col, const QString &text,
                         const CellFormat &format)
{
    if (!validCell(sheet, row, col))
        return false;
    // Empty text is not stored as a text cell: with a format it becomes a blank cell, without one
    // the cell is removed.
    if (text.isEmpty())
        return format.isDefault() ? clearCell(sheet, row, col) : writeBlank(sheet, row, col, format);
    Cell *c = cellRef(sheet, row, col);
    c->kind = Cell::Text;
    // The stored text may differ from the one passed: cellSafeText cuts it to the longest a cell
    // takes and replaces characters it may not hold. The result is true all the same.
    c->text = cellSafeText(text);
    c->number = 0;
    c->format = formatIndex(format);
    return true;
}

// NaN and infinity are refused, and the cell keeps what it had.
bool Workbook::writeNumber(int sheet, int row, int col, double value, const CellFormat &format)
{
    if (!validCell(sheet, row, col) || !std::isfinite(value))
        return false;
    Cell *c = cellRef(sheet, row, col);
    c->kind = Cell::Number;
    c->text.clear();
    c->number = value;
    c->format = formatIndex(format);
    return true;
}

bool Workbook::writeBlank(int sheet, int row, int col, const CellFormat &format)
{
    if (!validCell(sheet, row, col))
        return false;
    if (format.isDefault())
        return clearCell(sheet, row, col);
    Cell *c = cellRef(sheet, row, col);
    *c = Cell();
    // A blank cell exists for its format alone, which is why writeBlank removes the cell when the
    // format is the default.
    c->format = formatIndex(format);
    return true;
}

bool Workbook::clearCell(int sheet, int row, int col)
{
    if (!validCell(sheet, row, col))
        return false;
    auto &rows = m_sheets[sheet].rows;
    auto r = rows.find(row);
    if (r != rows.end()) {
        r->remove(col);
        // An emptied row goes too, so that nextRow and lastRow don't report a row without cells.
        if (r->isEmpty())
            rows.erase(r);
    }
    // True also when there was nothing to remove; false means a position outside the book.
    return true;
}

void Workbook::clearRowsFrom(int sheet, int row)
{
    if (sheet < 0 || sheet >= m_sheets.size())
        return;
    auto &rows = m_sheets[sheet].rows;
    // The given row itself is removed too, or the next one present when it is missing.
    auto it = rows.lowerBound(row);
    while (it != rows.end())
        it = rows.erase(it);
}

void Workbook::clear()
{
    // cells shared with another copy are only let go
    if (m_sheets.isDetached()) {
        // Walking a shared list by reference would copy it first, hence the check above.
        for (Sheet &s : m_sheets) {
            if (!s.rows.isDetached())
                continue;
            int freed = 0;
            // Rows go one at a time so that WaitProgress is called after every 4096 of them; the
            // assignment at the end would free a large sheet in one go.
            while (!s.rows.isEmpty()) {
                s.rows.erase(s.rows.begin());
                if ((++freed & 0xFFF) == 0)
                    WaitProgress(QString());
            }
        }
    }
    *this = Workbook();
}

// The ranges stay sorted and apart from each other, which columnWidth relies on. With columns 1 to
// 5 at width 10, setting column 3 to 20 gives 1 to 2 at 10, 3 at 20 and 4 to 5 at 10.
bool Workbook::setColumnWidth(int sheet, int col, double width)
{
    // Written as a negation so that a NaN width is refused as well.
    if (!validCell(sheet, 1, col) || !(width >= 0 && width <= 255))
        return false;
    // split the range holding col, if any, around it
    QVector<ColumnRange> &w = m_sheets[sheet].widths;
    QVector<ColumnRange> out;
    out.reserve(w.size() + 2);
    bool placed = false;
    for (const ColumnRange &r : qAsConst(w)) {
        if (r.last < col) {
            out.append(r);
            continue;
        }
        // The first range ending at or after col marks the place for it, even when that range
        // starts further right and col lies in a gap.
        if (!placed) {
            if (r.first < col)
                out.append({r.first, col - 1, r.width});
            out.append({col, col, width});
            placed = true;
        }
        // What remains of a range right of col keeps its width; a range starting after col is
        // taken whole. One that was col alone has been replaced and adds nothing.
        if (r.last > col && r.first <= col)
            out.append({col + 1, r.last, r.width});
        else if (r.first > col)
            out.append(r);
    }
    if (!placed)
        out.append({col, col, width});
    w = out;
    return true;
}

// Returns 0 for a column without a width of its own. The search finds the first range that ends at
// or after col; col may still lie in the gap before it, hence the check of its start.
double Workbook::columnWidth(int sheet, int col) const
{
    if (!validCell(sheet, 1, col))
        return 0;
    const QVector<ColumnRange> &w = m_sheets[sheet].widths;
    auto it = std::lower_bound(w.constBegin(), w.constEnd(), col,
                               [](const ColumnRange &r, int c) { return r.last < c; });
    return it != w.constEnd() && it->first <= col ? it->width : 0;
}

Cell Workbook::cell(int sheet, int row, int col) const
{
    if (!validCell(sheet, row, col))
        return Cell();
    // Looks up through const access, so reading a missing cell doesn't create its row.
    const auto &rows = m_sheets[sheet].rows;
    const auto r = rows.constFind(row);
    if (r == rows.constEnd())
        return Cell();
    return r->value(col);
}

QString Workbook::cellText(int sheet, int row, int col) const
{
    const Cell c = cell(sheet, row, col);
    switch (c.kind) {
    case Cell::Text:
        return c.text;
    case Cell::Number:
        return numberText(c.number);
    case Cell::Empty:
        break;
    }
    return QString();
}

// Compares sheet names and the kind, text and number of cells; formats, column widths and the
// active sheet don't count. The cells skip names are left out on the given sheet alone; with an
// empty skip that sheet is compared whole.
bool Workbook::sameCells(const Workbook &other, int sheet,
                         const std::function<bool(int, int)> &skip) const
{
    if (m_sheets.size() != other.m_sheets.size())
        return false;
    for (int i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].name != other.m_sheets[i].name)
            return false;
        const bool filtered = i == sheet && skip;
        if (!filtered) {
            const auto &a = m_sheets[i].rows, &b = other.m_sheets[i].rows;
            if (a.size() != b.size())
                return false;
            // Both maps go in key order, so they can be walked side by side. The sizes are
            // compared beforehand, which keeps the second iterator from running past its end.
            for (auto r = a.constBegin(), q = b.constBegin(); r != a.constEnd(); ++r, ++q) {
                if (r.key() != q.key() || r->size() != q->size())
                    return false;
                for (auto c = r->constBegin(), d = q->constBegin(); c != r->constEnd(); ++c, ++d)
                    if (c.key() != d.key() || c->kind != d->kind || c->text != d->text
                        || c->number != d->number)
                        return false;
            }
            continue;
        }
        // both ways: every kept cell of one is the same cell of the other
        for (const Workbook *x : {this, &other}) {
            // One direction alone would miss a cell that only the other book has.
            const Workbook *y = x == this ? &other : this;
            const auto &rows = x->m_sheets[i].rows;
            for (auto r = rows.constBegin(); r != rows.constEnd(); ++r)
                for (auto c = r->constBegin(); c != r->constEnd(); ++c) {
                    if (skip(r.key(), c.key()))
                        continue;
                    // A missing cell reads as an empty one, so here a blank cell equals no cell at
                    // all; the side-by-side walk above tells them apart.
                    const Cell o = y->cell(i, r.key(), c.key());
                    if (o.kind != c->kind || o.text != c->text || o.number != c->number)
                        return false;
                }
        }
    }
    return true;
}

QString cellSafeText(const QString &text)
{
    // most texts hold only characters a cell may hold: kept as they are
    const int size = text.size();
    // The quick scan also stops at tabs, line breaks and surrogates; such texts go through the
    // loop below, which keeps them where they are allowed.
    if (size <= Workbook::kMaxTextLength) {
        const ushort *u = reinterpret_cast<const ushort *>(text.constData());
        int i = 0;
        while (i < size && ((u[i] >= 0x20 && u[i] < 0xD800) || (u[i] >= 0xE000 && u[i] <= 0xFFFD)))
            ++i;
        if (i == size)
            return text;
    }
    QString out;
    out.reserve(qMin(text.size(), int(Workbook::kMaxTextLength)));
    const int n = text.size();
    for (int i = 0; i < n && out.size() < Workbook::kMaxTextLength; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // A surrogate pair is not cut in half: with room for one more unit the text ends
            // before the pair.
            if (out.size() + 2 > Workbook::kMaxTextLength)
                break;
            out.append(c);
            out.append(text[++i]);
            continue;
        }
        const ushort u = c.unicode();
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800)
                             || (u >= 0xE000 && u <= 0xFFFD);
        // Control characters and lone surrogates can't stand in the XML of a workbook. Each is
        // replaced by one U+FFFD, so the positions of the rest don't shift.
        out.append(allowed ? c : QChar(0xFFFD));
    }
    return out;
}

// Base 26 without a zero digit, hence the col - 1. For 28: 27 % 26 = 1 gives "B", then 27 / 26 = 1
// gives "A" before it, so "AB". Column 0 gives an empty name.
QByteArray columnName(int col)
{
    QByteArray name;
    while (col > 0) {
        const int d = (col - 1) % 26;
        name.prepend(char('A' + d));
        col = (col - 1) / 26;
    }
    return name;
}

QByteArray cellName(int row, int col)
{
    return columnName(col) + QByteArray::number(row);
}

namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The code of an escape "_xHHHH_" at `at`, or -1.
int escapeAt(const QString &text, int at)
{
    // The length is checked first, since an escape takes 7 characters and the indexing after it
    // reaches as far as at + 6.
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return -1;
    int code = 0;
    for (int i = at + 2; i < at + 6; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            return -1;
        code = code * 16 + d;
    }
    // For example "_x000D_" gives 13, a carriage return.
    return code;
}

} // namespace

// Each escape is decoded once and its result isn't looked at again: "_x005F_x000D_" becomes "_"
// followed by "x000D_", the literal text "_x000D_". That undoes escapeLiteralEscapes.
QString decodeEscapes(const QString &text)
{
    int at = text.indexOf(QLatin1String("_x"));
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    int copied = 0;
    while (at >= 0) {
        const int code = escapeAt(text, at);
        if (code < 0) {
            // Moves on by one character, not seven, as a real escape may begin inside the text
            // that failed.
            at = text.indexOf(QLatin1String("_x"), at + 1);
            continue;
        }
        out += text.midRef(copied, at - copied);
        out += QChar(ushort(code));
        copied = at + 7;
        at = text.indexOf(QLatin1String("_x"), copied);
    }
    out += text.midRef(copied);
    return out;
}

// Protects text that merely looks like an escape, which a reader would otherwise decode: "_x000D_"
// becomes "_x005F_x000D_". Other text is returned as it is.
QString escapeLiteralEscapes(const QString &text)
{
    int at = text.indexOf(QLatin1String("_x"));
    if (at < 0)
        return text;
    QString out;
    int copied = 0;
    // Goes on from at + 1 because the closing underscore of one escape may open the next: in
    // "_x0041_x0042_" both are protected.
    for (; at >= 0; at = text.indexOf(QLatin1String("_x"), at + 1)) {
        if (escapeAt(text, at) < 0)
            continue;
        out += text.midRef(copied, at - copied) + QLatin1String("_x005F");
        // The underscore at this place is copied with the next piece, where it closes the inserted
        // "_x005F".
        copied = at;
    }
    return out + text.midRef(copied);
}

// The first row at or after the given one that has cells, or 0 when there is none, which can't be
// mistaken for a row as rows start at 1. Asking again with the result plus one walks the sheet.
int Workbook::nextRow(int sheet, int row) const
{
    if (sheet < 0 || sheet >= m_sheets.size())
        return 0;
    const auto &rows = m_sheets[sheet].rows;
    const auto it = rows.lowerBound(row);
    return it == rows.constEnd() ? 0 : it.key();
}

int Workbook::lastRow(int sheet) const
{
    if (sheet < 0 || sheet >= m_sheets.size() || m_sheets[sheet].rows.isEmpty())
        return 0;
    return m_sheets[sheet].rows.lastKey();
}

namespace {

// The format belongs to the library's workbook and is freed with it. Fields without a setting of
// their own are not passed on, so the library's defaults hold for them.
lxw_format *makeFormat(lxw_workbook *wb, const CellFormat &f)
{
    lxw_format *fmt = workbook_add_format(wb);
    if (!fmt)
        return nullptr;
    if (f.fontSize > 0)
        format_set_font_size(fmt, f.fontSize);
    if (f.bold)
        format_set_bold(fmt);
    if (f.borderLeft)
        format_set_left(fmt, LXW_BORDER_THIN);
    if (f.borderRight)
        format_set_right(fmt, LXW_BORDER_THIN);
    if (f.borderTop)
        format_set_top(fmt, LXW_BORDER_THIN);
    if (f.borderBottom)
        format_set_bottom(fmt, LXW_BORDER_THIN);
    // Zero is black, so a negative value is what stands for no fill.
    if (f.fillRgb >= 0) {
        format_set_pattern(fmt, LXW_PATTERN_SOLID);
        format_set_bg_color(fmt, lxw_color_t(f.fillRgb & 0xFFFFFF));
    }
    switch (f.align) {
    case CellFormat::AlignLeft:
        format_set_align(fmt, LXW_ALIGN_LEFT);
        break;
    case CellFormat::AlignCenter:
        format_set_align(fmt, LXW_ALIGN_CENTER);
        break;
    case CellFormat::AlignRight:
        format_set_align(fmt, LXW_ALIGN_RIGHT);
        break;
    case CellFormat::AlignGeneral:
        break;
    }
    if (!f.numberFormat.isEmpty())
        format_set_num_format(fmt, f.numberFormat.toUtf8().constData());
    return fmt;
}

} // namespace

// Quotes a cell's text for a message on one line. The cut comes before the line breaks and tabs
// are spelled out, so the result may be longer than 60 characters; the ellipsis shows that the
// text itself was.
QString quotedCellText(const QString &text)
{
    constexpr int kShown = 60;
    QString shown = text.left(kShown);
    shown.replace('\r', QLatin1String("\\r")).replace('\n', QLatin1String("\\n"))
        .replace('\t', QLatin1String("\\t"));
    if (text.size() > kShown)
        shown += QChar(0x2026);
    return QChar(0xAB) + shown + QChar(0xBB);
}

// Says how a book read back differs from this one, or returns an empty string. Names, the active
// sheet, texts and numbers count; formats, blank cells and column widths are not compared.
QString Workbook::readBackDifference(const Workbook &back) const
{
    if (m_sheets.size() != back.m_sheets.size())
        return QString::fromUtf8("листов %1 вместо %2").arg(back.m_sheets.size()).arg(m_sheets.size());
    if (m_active != back.m_active)
        return QString::fromUtf8("выбран лист %1 вместо %2").arg(back.m_active + 1).arg(m_active + 1);
    auto values = [](const Sheet &sheet) {
        int n = 0;
        for (const auto &row : sheet.rows)
            for (const Cell &c : row)
                n += c.kind != Cell::Empty;
        return n;
    };
    // the sheets compared at once; the first sheet that differs tells
    QVector<QString> differs(m_sheets.size());
    // Each sheet's work writes its own element of differs alone, so no lock is needed.
    runOnThreads(m_sheets.size(), [&](int s) {
        const Sheet &a = m_sheets[s];
        const QString sheet = QString::fromUtf8("лист %1").arg(quotedCellText(a.name));
        if (a.name != back.m_sheets[s].name) {
            differs[s] = QString::fromUtf8("лист %1 назван %2 вместо %3")
                             .arg(s + 1)
                             .arg(quotedCellText(back.m_sheets[s].name), quotedCellText(a.name));
            return;
        }
        const auto &backRows = back.m_sheets[s].rows;
        for (auto r = a.rows.constBegin(); r != a.rows.constEnd(); ++r) {
            if (s == 0 && (r.key() & 0x3FF) == 0)
                WaitProgress(QString());
            const auto br = backRows.constFind(r.key());
            for (auto c = r->constBegin(); c != r->constEnd(); ++c) {
                if (c->kind == Cell::Empty)
                    continue;
                // Stays empty when the read book lacks the cell, and is then reported as such.
                Cell b;
                if (br != backRows.constEnd()) {
                    const auto bc = br->constFind(c.key());
                    if (bc != br->constEnd())
                        b = *bc;
                }
                // Numbers pass through decimal text, so a tiny difference is let through: up to
                // 1e-14 for values up to 1, and in proportion above, such as 1e-8 for a million.
                // Texts must match exactly.
                const bool same =
                    b.kind == c->kind
                    && (c->kind == Cell::Text
                            ? c->text == b.text
                            : std::abs(c->number - b.number)
                                  <= 1e-14 * std::max(1.0, std::abs(c->number)));
                if (same)
                    continue;
                const QString where = sheet + QString::fromUtf8(", ячейка ")
                                      + QString::fromLatin1(cellName(r.key(), c.key()));
                const QString wrote = c->kind == Cell::Text ? quotedCellText(c->text)
                                                            : numberText(c->number);
                const QString read = b.kind == Cell::Text     ? quotedCellText(b.text)
                                     : b.kind == Cell::Number ? numberText(b.number)
                                                              : QString::fromUtf8("пусто");
                differs[s] = where + QString::fromUtf8(": записано %1, прочитано %2").arg(wrote, read);
                return;
            }
        }
        // Every written cell has been found by now, so unequal counts mean that the file holds
        // cells nobody wrote.
        const int written = values(a), read = values(back.m_sheets[s]);
        if (written != read)
            differs[s] = sheet + QString::fromUtf8(": прочитано ячеек %1 вместо %2").arg(read).arg(written);
    });
    // Goes by sheet order, so the message doesn't depend on which thread finished first.
    for (const QString &d : qAsConst(differs))
        if (!d.isEmpty())
            return d;
    return QString();
}

// Returns false with the reason in error, which may be null. The target isn't touched before the
// last step, so a failure up to there leaves the earlier file as it was.
bool Workbook::save(const QString &path, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(path);
    // nothing, not even the library's own file, goes into a folder this copy may only read
    const QString readOnly = readOnlyRefusal(target.absoluteFilePath());
    if (!readOnly.isEmpty())
        return fail(readOnly);
    // the library does not say why its file could not be made: the folder may
    auto libraryFailure = [&target](const QString &library) {
        const QString problem = folderWriteProblem(target.absolutePath());
        if (!problem.isEmpty())
            return problem;
        return QString::fromUtf8("книгу не удалось записать")
               + (library.isEmpty() ? QString() : " (" + library + ")");
    };
    // a temporary file of this process only: two processes writing one
    // workbook never write into the same one, and one left by a killed
    // process is removed at the next start (recoverFolder)
    const QString tmpPath = privateTemporaryPath(target.absoluteFilePath());
    QFile::remove(tmpPath);

    lxw_workbook_options options;
    // Zeroed options leave the library's constant memory mode off. Its cells then stay in memory
    // until workbook_close and may be written in any order, which the two passes below need.
    std::memset(&options, 0, sizeof(options));
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(tmpPath).constData(), &options);
    if (!wb) {
        QFile::remove(tmpPath);
        return fail(libraryFailure(QString()));
    }

    bool ok = true;
    QString failed;  // what could not be written, and why
    // Has the same indices as m_formats, so a cell's format number leads straight to the library's
    // format.
    QVector<lxw_format *> formats(m_formats.size(), nullptr);
    for (int i = 0; ok && i < m_formats.size(); ++i) {
        formats[i] = makeFormat(wb, m_formats[i]);
        ok = formats[i] != nullptr;
        if (!ok)
            failed = QString::fromUtf8("не удалось задать формат ячеек");
    }

    QVector<Sheet> sheets = m_sheets;
    // A workbook file needs at least one sheet. The book compared after reading gets the same
    // sheet, or the counts would differ.
    if (sheets.isEmpty()) {
        Sheet s;
        s.name = QString::fromUtf8("Лист1");
        sheets.append(s);
    }
    // The sheets are added in turn, then their cells at once, a sheet's
    // cells by one thread at a time (they touch only that sheet): the text
    // cells of the sheets in their order (the texts join the shared strings
    // in the order of the cells), the number and blank cells of the other
    // sheets meanwhile. First the first sheet's texts beside the other
    // sheets' numbers, then the other sheets' texts beside the first's numbers.
    QVector<lxw_worksheet *> added(sheets.size(), nullptr);
    for (int si = 0; ok && si < sheets.size(); ++si) {
        const Sheet &s = sheets[si];
        lxw_worksheet *ws = workbook_add_worksheet(wb, s.name.toUtf8().constData());
        if (!ws) {
            failed = QString::fromUtf8("не удалось добавить лист ") + quotedCellText(s.name);
            ok = false;
            break;
        }
        added[si] = ws;
        for (auto w = s.widths.constBegin(); ok && w != s.widths.constEnd(); ++w)
            ok = worksheet_set_column(ws, lxw_col_t(w->first - 1), lxw_col_t(w->last - 1),
                                      w->width, nullptr)
                 == LXW_NO_ERROR;
        if (ok && si == m_active)
            worksheet_activate(ws);
    }
    // what could not be written: of each sheet, its texts' and its numbers'
    QVector<QString> textFailed(sheets.size()), numberFailed(sheets.size());
    // the cells of one kind of sheet si; tell: the waiting window may be told
    auto writeCells = [&](int si, bool texts, bool tell) {
        const Sheet &s = sheets[si];
        lxw_worksheet *ws = added[si];
        QString &why = texts ? textFailed[si] : numberFailed[si];
        for (auto r = s.rows.constBegin(); r != s.rows.constEnd(); ++r) {
            const lxw_row_t row = lxw_row_t(r.key() - 1);
            if (tell && (row & 0x1FF) == 0)
                WaitProgress(QString());
            for (auto c = r->constBegin(); c != r->constEnd(); ++c) {
                const Cell &cell = c.value();
                // Blank cells go with the numbers, as they don't touch the shared strings either.
                if ((cell.kind == Cell::Text) != texts)
                    continue;
                lxw_format *fmt = cell.format >= 0 && cell.format < formats.size()
                                      ? formats[cell.format]
                                      : nullptr;
                const lxw_col_t col = lxw_col_t(c.key() - 1);
                lxw_error err = LXW_NO_ERROR;
                // Without the escaping, a text that itself reads "_x000D_" would come back as a
                // carriage return and fail the comparison at the end.
                if (cell.kind == Cell::Text)
                    err = worksheet_write_string(
                        ws, row, col, escapeLiteralEscapes(cell.text).toUtf8().constData(), fmt);
                else if (cell.kind == Cell::Number)
                    err = worksheet_write_number(ws, row, col, cell.number, fmt);
                else if (fmt)
                    err = worksheet_write_blank(ws, row, col, fmt);
                if (err != LXW_NO_ERROR) {
                    why = QString::fromUtf8("лист %1, ячейка %2 не записана: %3")
                              .arg(quotedCellText(s.name),
                                   QString::fromLatin1(cellName(r.key(), c.key())),
                                   QString::fromUtf8(lxw_strerror(err)));
                    return false;
                }
            }
        }
        return true;
    };
    if (ok) {
        const int n = sheets.size();
        // With three sheets, this pass writes the texts of sheet 0 beside the numbers of 1 and 2;
        // the next writes the texts of 1, then 2, beside the numbers of 0. One thread at a time
        // thus adds to the shared strings, and no sheet is written by two threads at once.
        runOnThreads(n, [&](int t) {
            if (t == 0)
                writeCells(0, true, true);
            else
                writeCells(t, false, false);
        });
        runOnThreads(n > 1 ? 2 : 1, [&](int t) {
            if (t == 0) {
                // Not started after a failure in the first sheet's texts, since the save fails
                // anyway.
                for (int si = 1; si < n && textFailed[0].isEmpty(); ++si)
                    if (!writeCells(si, true, true))
                        break;
            } else {
                writeCells(0, false, false);
            }
        });
        // A single sheet has no second thread in the pass above, so its numbers are written here.
        if (n == 1)
            writeCells(0, false, true);
        // Reports the first sheet that failed, its texts before its numbers.
        for (int si = 0; ok && si < n; ++si) {
            failed = !textFailed[si].isEmpty() ? textFailed[si] : numberFailed[si];
            ok = failed.isEmpty();
        }
    }
    // the file is packed and written by one call of the library, which
    // takes a while for a large sheet: on a thread of its own
    bool closing = false;
    lxw_error closed = LXW_NO_ERROR;
    try {
        // Called after a failure too, because workbook_close also frees the workbook. The flag
        // tells the handler below whether that has begun: from then on the workbook must not be
        // freed a second time.
        closed = WaitJob([wb, &closing] {
            closing = true;
            return workbook_close(wb);
        });
    } catch (...) {
        // the job did not run (no memory for it, say): nothing of the book is left
        if (!closing)
            lxw_workbook_free(wb);
        QFile::remove(tmpPath);
        throw;
    }
    if (!ok || closed != LXW_NO_ERROR) {
        QFile::remove(tmpPath);
        // A failure to close outranks a failed cell in the message, since it may come from the
        // folder itself.
        if (closed == LXW_NO_ERROR)
            return fail(failed);
        return fail(libraryFailure(QString::fromUtf8(lxw_strerror(closed))));
    }
    // The bytes checked below are the very ones written to the target, so the temporary file can
    // go before the check.
    QByteArray data;
    {
        QFile written;
        if (openRegularFile(written, tmpPath))
            data = written.readAll();
    }
    QFile::remove(tmpPath);
    // what replaces the file must read back as what was meant
    Workbook meant = *this;
    if (meant.m_sheets.isEmpty())
        meant.addSheet(QString::fromUtf8("Лист1"));
    Workbook back;
    // Data that couldn't be read from the temporary file is empty and is reported the same way as
    // a book that doesn't load.
    if (data.isEmpty() || loadData(data, &back) != ReadStatus::Ok)
        return fail(QString::fromUtf8("записанная книга не читается"));
    const QString difference = meant.readBackDifference(back);
    if (!difference.isEmpty())
        return fail(QString::fromUtf8("записанная книга читается не так, как записана: ")
                    + difference);
    // Lets the second book go in steps, before the write, instead of all at once when the function
    // returns.
    back.clear();
    QString why;
    // The one step that changes the target; it runs after the comparison has found no difference.
    if (!writeFileAtomic(target.absoluteFilePath(), data, QString(), &why))
        return fail(why);
    return true;
}

} // namespace xlsx
