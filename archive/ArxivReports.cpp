/*
 * Adds up archived loss results over several periods and renders the rows as the bodies of the
 * energy and power reports. combineBlocksById is the core: it takes the rows of the first block,
 * adds the matching rows of the later blocks in exact integer arithmetic on several threads, and
 * writes two-decimal texts back. The body builders then turn such rows into HTML, with percentages
 * from percentText and with colour and weight chosen by the row id. Values travel as text
 * throughout, so arxNumber and the exact sum helpers decide what each text counts as. The no-load
 * substitution has to be done before rows are summed.
 */
#include "ArxivReports.h"
#include "UiSeam.h"

#include "FeederOutcome.h"
#include "HtmlReport.h"
#include "Threads.h"
#include "XmlGuard.h"
#include "XmlScan.h"

#include <QHash>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

const char *const kEnergyReportTitle = "Расчет потерь электроэнергии (архив)";
const char *const kPowerReportTitle = "Расчет потерь мощности (архив)";

namespace {

// The caption goes in unescaped, because some headers carry their own line break tags. Only fixed
// texts belong here, not data.
QString th(const QString &caption, int colspan = 1, int rowspan = 1)
{
    QString cell = "<th";
    if (colspan > 1)
        cell += QString(" colspan=\"%1\"").arg(colspan);
    if (rowspan > 1)
        cell += QString(" rowspan=\"%1\"").arg(rowspan);
    return cell + ">" + caption + "</th>";
}

QString cellStart(bool bold)
{
    QString s = "<td align='center'>";
    if (bold)
        s += "<span style=' font-weight:600; '>";
    return s;
}

// The content is inserted as markup, so the caller escapes it first; rowText and nameText do that
// for values and names.
QString cell(bool bold, const QString &content)
{
    return cellStart(bold) + content + "</td>\n";
}

// A row shorter than the column asked for gives an empty text instead of an index past its end.
QString rowText(const QStringList &row, int col)
{
    return HtmlEsc(col < row.size() ? row[col] : QString());
}

// The name of a row as the pages show it: the line break of a feeder's
// state kept, and what its marks say after it.
QString nameText(const QStringList &row)
{
    QString name = HtmlEsc(row.value(arx::Name));
    // Escaping comes first and only the line break tag is turned back, so other markup in a name
    // stays plain text. In the reverse order the tag itself would be escaped.
    name.replace("&lt;br&gt;", "<br>");
    return name + HtmlEsc(calc::rowMarks(row).suffix());
}

// What the marks of the rows shown mean, under the table.
QStringList marksNote(const TableRows &rows)
{
    calc::FigureMarks shown;
    for (const QStringList &row : rows) {
        const calc::FigureMarks m = calc::rowMarks(row);
        shown.add(m);
        // One partial row is enough for the note to mention it, whatever the other rows carry.
        shown.partial = shown.partial || m.partial;
    }
    return calc::marksNoteLines(shown);
}

QString rowStart(const QString &id)
{
    return "<tr BGCOLOR = '" + reportRowColor(id) + "'>\n";
}

} // namespace

// Period 13 stands for the whole year and 1 to 12 for months, captions[0] being the caption of
// month 1. With periods 4, 2, 1, 13 and the year 2024 the months sort to 1, 2, 4, giving "январь –
// февраль, апрель 2024 года, 2024 год". Other numbers are ignored, and without usable periods the
// text is empty.
QString periodCaption(const QList<int> &periods, const QStringList &captions,
                      const QString &year)
{
    QList<int> months;
    bool wholeYear = false;
    for (int p : periods) {
        if (p == 13)
            wholeYear = true;
        else if (p >= 1 && p <= 12 && !months.contains(p))
            months << p;
    }
    std::sort(months.begin(), months.end());
    QStringList runs;
    for (int i = 0; i < months.size();) {
        int j = i;
        // Stretches j to the last month that follows without a gap; i then continues behind it, so
        // each month lands in exactly one run.
        while (j + 1 < months.size() && months[j + 1] == months[j] + 1)
            ++j;
        const QString first = captions.value(months[i] - 1);
        runs << (j > i ? first + " – " + captions.value(months[j] - 1) : first);
        i = j + 1;
    }
    QString text;
    if (!runs.isEmpty())
        text = runs.join(", ") + " " + year + " года";
    if (wholeYear)
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + year + " год";
    return text;
}

QString periodMixRefusal(const QList<int> &periods, const QStringList &captions,
                         const QString &year)
{
    QList<int> months;
    for (int p : periods)
        if (p >= 1 && p <= 12)
            months << p;
    // An empty text means there is nothing to refuse: the selection has the year alone, months
    // alone or neither.
    if (!periods.contains(13) || months.isEmpty())
        return QString();
    return "Отмечены и весь " + year + " год, и его месяцы: " + periodCaption(months, captions, year)
           + ". Расчет за год уже включает " + (months.size() == 1 ? "этот месяц" : "эти месяцы")
           + ": в сумме " + (months.size() == 1 ? "он был бы учтен" : "они были бы учтены")
           + " дважды. Отметьте либо месяцы, либо год.";
}

RaionPot raionPotFromBlock(const ResPoter &block)
{
    RaionPot pot;
    pot.year = block.year;
    pot.period = block.period;
    pot.npes = block.npes;
    pot.nres = block.nres;
    pot.type = block.type;
    pot.rows = block.rows;
    // Works on the copy held by pot, so the block keeps its stored texts.
    showNoLoadSums(pot.rows);
    return pot;
}

// The test compares text, not value: "0.00" or an empty cell is left alone. It therefore has to
// run before summing, since sumText writes two decimals and a summed zero would no longer match.
// Rows too short to hold the column are skipped.
void showNoLoadSums(TableRows &rows)
{
    for (QStringList &row : rows) {
        if (row.size() > arx::Dwpsxx && row[arx::Dwpsxx] == "0.000")
            row[arx::Dwpsxx] = row[arx::Dwpsumxx];
    }
}

double arxNumber(const QString &text)
{
    // The texts the program writes ("-12.345"): read without a copy. Both
    // readers round correctly, so they give the same number.
    const int n = text.size();
    // The limit keeps the text within buf. Longer texts take the general path below.
    if (n > 0 && n < 32) {
        char buf[32];
        const QChar *d = text.constData();
        int i = 0;
        if (d[0] == QLatin1Char('-'))
            buf[i++] = '-';
        const int firstDigit = i;
        while (i < n && d[i].unicode() >= '0' && d[i].unicode() <= '9') {
            buf[i] = char(d[i].unicode());
            ++i;
        }
        bool plain = i > firstDigit;
        if (plain && i < n && d[i] == QLatin1Char('.')) {
            buf[i++] = '.';
            const int fraction = i;
            while (i < n && d[i].unicode() >= '0' && d[i].unicode() <= '9') {
                buf[i] = char(d[i].unicode());
                ++i;
            }
            plain = i > fraction;
        }
        double v = 0;
        // The whole text must have been consumed; a leftover such as an exponent or a trailing
        // blank sends it to the slower reader, which trims and accepts more forms.
        if (plain && i == n) {
            const auto r = std::from_chars(buf, buf + n, v);
            if (r.ec == std::errc() && r.ptr == buf + n)
                return v;
        }
    }
    // a sum shown as none stays none in further sums
    if (text == kNoResult)
        return qQNaN();
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text that is no number counts as 0, unlike the no-result text above, which gives NaN and so
    // spoils any sum it enters.
    return ok ? v : 0.0;
}

namespace {

// A sum of stored values kept exact: whole units and millionths of a
// millionth, each adding up on its own (a stored text has at most three
// decimals, a sum of periods two); none once a value is no usable result.
constexpr qint64 kPart = 1000000000000LL;  // parts of a unit

// The value is whole + part / kPart. The two may differ in sign while adding: 2.5 and -3.25 give
// whole -1 and part +0.25 of a unit, which sumText settles at the end.
struct ExactSum
{
    qint64 whole = 0;
    qint64 part = 0;
    bool none = false;
};

void addValue(ExactSum &sum, qint64 whole, qint64 part)
{
    sum.whole += whole;
    sum.part += part;
    // Keeps part below one unit in size, so the next addition cannot overflow it. For 0.7 + 0.6
    // the part reaches 1.3 units, one moves to whole and 0.3 stays.
    if (std::llabs(sum.part) >= kPart) {
        sum.whole += sum.part / kPart;
        sum.part %= kPart;
    }
    // far beyond the bound of results: none, before it could overflow
    if (std::llabs(sum.whole) > (qint64(1) << 62))
        sum.none = true;
}

inline uint codeOf(QChar c)
{
    return c.unicode();
}
inline uint codeOf(char c)
{
    // Going through uchar keeps bytes from 0x80 up as 128 to 255; a signed char would turn into a
    // huge unsigned number.
    return uchar(c);
}

// A plain decimal ("-12.345") of the characters d[0, n) into sum exactly;
// false for any other text (nothing added).
template <typename Char>
bool addPlain(ExactSum &sum, const Char *d, int n)
{
    int i = 0;
    const bool minus = n > 0 && codeOf(d[0]) == '-';
    i += minus;
    qint64 whole = 0, part = 0;
    const int firstDigit = i;
    // At most 17 digits are taken, which fits a qint64. A longer number leaves i short of n and is
    // refused below, so it is read as a double instead.
    while (i < n && i - firstDigit < 17 && codeOf(d[i]) >= '0' && codeOf(d[i]) <= '9')
        whole = whole * 10 + (codeOf(d[i++]) - '0');
    bool plain = i > firstDigit;
    if (plain && i < n && codeOf(d[i]) == '.') {
        const int fraction = ++i;
        qint64 scale = kPart;
        // Each digit is worth a tenth of the one before, and the twelfth is worth a single part.
        // For "-12.345" this gives whole 12 and part 345000000000, both negated when added.
        while (i < n && i - fraction < 12 && codeOf(d[i]) >= '0' && codeOf(d[i]) <= '9') {
            scale /= 10;
            part += (codeOf(d[i++]) - '0') * scale;
        }
        plain = i > fraction;
    }
    if (!plain || i != n)
        return false;
    if (whole > qint64(kResultBound) || (whole == qint64(kResultBound) && part != 0)) {
        // Returns true because the text was understood: the sum is now none, and the caller must
        // not try another reader.
        sum.none = true;
        return true;
    }
    addValue(sum, minus ? -whole : whole, minus ? -part : part);
    return true;
}

// The value of a stored text into sum: a plain decimal ("-12.345") exactly,
// any other text as arxNumber reads it.
void addText(ExactSum &sum, const QString &text)
{
    if (sum.none || addPlain(sum, text.constData(), text.size()))
        return;
    const double v = arxNumber(text);
    if (!isUsableResult(v)) {
        sum.none = true;
        return;
    }
    const double w = std::trunc(v);
    // Rounding may yield a full kPart when the fraction is just below one; addValue carries that
    // over.
    addValue(sum, qint64(w), std::llround((v - w) * double(kPart)));
}

// The sum with two decimals, halves away from zero, zero without a sign;
// none when a value or the sum is no usable result.
QString sumText(const ExactSum &sum)
{
    if (sum.none)
        return kNoResult;
    qint64 whole = sum.whole + sum.part / kPart;
    qint64 part = sum.part % kPart;
    // Brings both halves to one sign before the sign and the cents are taken. Whole -1 with part
    // +0.25 becomes whole 0 with part -0.75, shown as "-0.75".
    if (whole > 0 && part < 0) {
        --whole;
        part += kPart;
    } else if (whole < 0 && part > 0) {
        ++whole;
        part -= kPart;
    }
    const bool negative = whole < 0 || part < 0;
    qint64 w = std::llabs(whole), p = std::llabs(part);
    if (w > qint64(kResultBound) || (w == qint64(kResultBound) && p != 0))
        return kNoResult;
    constexpr qint64 kCent = kPart / 100;
    qint64 cents = p / kCent + (p % kCent >= kCent / 2 ? 1 : 0);
    // Rounding can fill the unit: 1.995 has 99 cents and a remainder of exactly half a cent,
    // giving 100 cents and so "2.00".
    if (cents == 100) {
        ++w;
        cents = 0;
    }
    char buf[32];
    const int len = std::snprintf(buf, sizeof buf, "%s%lld.%02lld",
                                  negative && (w != 0 || cents != 0) ? "-" : "",
                                  static_cast<long long>(w), static_cast<long long>(cents));
    return QString::fromLatin1(buf, len);
}

// The text of a stored value as the reader gives it is its bytes: ASCII
// without entities, control characters or blanks at either end.
bool rawIsText(const RawAttr *a)
{
    // The emptiness test must precede the look at the first and last byte, which do not exist in
    // an empty value.
    if (!a || a->vb == a->ve || a->vb[0] == ' ' || a->ve[-1] == ' ')
        return false;
    for (const char *p = a->vb; p < a->ve; ++p)
        if (uchar(*p) >= 0x80 || uchar(*p) < 0x20 || *p == '&')
            return false;
    return true;
}

QString textOf(const RawAttr *a)
{
    if (!a)
        return QString();
    // Plain bytes are taken over directly; a value that needs decoding goes through value(). An
    // absent attribute reads as an empty text.
    return rawIsText(a) ? QString::fromLatin1(a->vb, int(a->ve - a->vb)) : a->value();
}

void addRaw(ExactSum &sum, const RawAttr *a)
{
    if (sum.none)
        return;
    // Adds straight from the file bytes without building a QString. What is not a plain decimal
    // falls back to addText, so both routes count a value alike.
    if (rawIsText(a) && addPlain(sum, a->vb, int(a->ve - a->vb)))
        return;
    addText(sum, textOf(a));
}

void addSum(ExactSum &into, const ExactSum &s)
{
    // None spreads from any partial sum to the total, and the numbers left in a sum that is none
    // no longer matter.
    if (s.none)
        into.none = true;
    if (!into.none)
        addValue(into, s.whole, s.part);
}

} // namespace

// Wraps decoded tables as blocks without a stored range. Tables after the first must not be null,
// since a block without rows would be read from its data, which is null here.
TableRows combineById(const QVector<const TableRows *> &blocks)
{
    QVector<ArxivRowsOf> of;
    for (const TableRows *b : blocks)
        of.append({b, nullptr, -1, -1});
    return combineBlocksById(of);
}

// The first block fixes which rows appear and in what order, and it must be decoded already. Rows
// of later blocks whose id it lacks are dropped. Blocks given as decoded rows are expected to have
// passed showNoLoadSums; stored ranges get the same substitution here. A single block comes back
// with its texts unchanged, not rounded.
TableRows combineBlocksById(const QVector<ArxivRowsOf> &blocks)
{
    if (blocks.isEmpty() || !blocks.first().rows)
        return {};
    TableRows sum = *blocks.first().rows;
    if (blocks.size() == 1)
        return sum;
    // working rows by id; an id may stand on several rows
    QHash<QString, QVector<int>> byId;
    byId.reserve(sum.size());
    for (int r = 0; r < sum.size(); ++r) {
        if ((r & 0xFF) == 0)
            WaitProgress(QString(), -1, -1);
        // Short rows are padded so that the summing below can index every column.
        while (sum[r].size() < arx::Count)
            sum[r].append(QString());
        byId[sum[r][arx::Id]].append(r);
    }
    // Each stored value counts whole: the sums are exact and rounded to two
    // decimals once, at the end. Later blocks are added by several threads,
    // each into sums of its own (exact sums add up in any order), the stored
    // ones read as they are added.
    constexpr int kFirst = arx::EnerStor, kColumns = arx::Count - arx::EnerStor;
    const int rows = sum.size();
    const int later = blocks.size() - 1;
    // No more threads than later blocks, as a block is not split, and at least one.
    const int threads = qMax(1, qMin(later, largeFileThreads()));
    std::vector<QVector<ExactSum>> acc(static_cast<size_t>(threads));
    // the marks of each row a block adds, kept by the block (one thread
    // each) and joined in the blocks' order afterwards
    struct RowMarks
    {
        int row;
        calc::FigureMarks marks;
    };
    // Sized before the threads start, so each writes to the element of its own block and nothing
    // is moved under another thread.
    std::vector<QVector<RowMarks>> blockMarks(static_cast<size_t>(blocks.size()));
    QVector<char> added(rows, 0);  // rows some later block adds to
    runOnThreads(threads, [&](int t) {
        QVector<ExactSum> &a = acc[size_t(t)];
        a.resize(rows * kColumns);
        auto addRow = [&](const QVector<int> &to, const calc::FigureMarks &rowMarks,
                          QVector<RowMarks> &marksOf, const auto &valueAt) {
            // An id standing on several rows receives the values on each of them.
            for (const int r : to) {
                marksOf.append({r, rowMarks});
                ExactSum *s = a.data() + qint64(r) * kColumns;
                for (int c = 0; c < kColumns; ++c)
                    valueAt(s[c], kFirst + c);
            }
        };
        // Blocks are dealt out in turn: with 5 blocks and 2 threads, one takes blocks 1 and 3, the
        // other 2 and 4.
        for (int b = 1 + t; b < blocks.size(); b += threads) {
            if (t == 0)
                WaitProgress(QString(), b, blocks.size());
            const ArxivRowsOf &block = blocks[b];
            QVector<RowMarks> &marksOf = blockMarks[size_t(b)];
            auto addRows = [&](const TableRows &of) {
                for (const QStringList &row : of) {
                    if (row.isEmpty())
                        continue;
                    const auto it = byId.constFind(row[arx::Id]);
                    if (it == byId.constEnd())
                        continue;
                    addRow(it.value(), calc::rowMarks(row), marksOf,
                           [&row](ExactSum &s, int column) {
                        if (column < row.size())
                            addText(s, row[column]);
                    });
                }
            };
            if (block.rows) {
                addRows(*block.rows);
                continue;
            }
            // The direct reading must report failure before handing over any row, because the
            // fallback below adds the whole block and rows already added would count twice. A
            // block with whole equal to 0 goes straight to the fallback.
            const bool read = block.whole != 0 && forEachArxivRow(
                *block.data, block.begin, block.end, [&](const RawAttr *const *cols) {
                    const auto it = byId.constFind(textOf(cols[arx::Id]));
                    if (it == byId.constEnd())
                        return;
                    // a stored dwpsxx of "0.000" stands for the dwpsumxx (showNoLoadSums)
                    const bool noLoad = textOf(cols[arx::Dwpsxx]) == QLatin1String("0.000");
                    // The two entries behind the archive columns hold the marks; when both are
                    // absent the row adds empty marks.
                    const RawAttr *flags = cols[attrArx.size()];
                    const RawAttr *missing = cols[attrArx.size() + 1];
                    const calc::FigureMarks rowMarks =
                        flags || missing
                            ? calc::FigureMarks::fromRecord(textOf(flags), textOf(missing))
                            : calc::FigureMarks();
                    addRow(it.value(), rowMarks, marksOf,
                           [cols, noLoad](ExactSum &s, int column) {
                        addRaw(s, cols[noLoad && column == arx::Dwpsxx ? int(arx::Dwpsumxx)
                                                                       : column]);
                    });
                }, block.whole == 1);
            if (!read) {
                TableRows decoded = arxivBlockRows(*block.data, block.begin, block.end, false);
                showNoLoadSums(decoded);
                addRows(decoded);
            }
        }
    });
    // what the rows of the periods carry, together, in the periods' order
    QVector<calc::FigureMarks> marks(rows);
    // Runs on one thread after the adding is done, because the marks are joined in block order
    // while threads finish in any order. The row's own marks from the first block are taken as the
    // start at its first hit.
    for (int b = 1; b < blocks.size(); ++b)
        for (const RowMarks &rm : qAsConst(blockMarks[size_t(b)])) {
            if (!added[rm.row]) {
                added[rm.row] = 1;
                marks[rm.row] = calc::rowMarks(sum[rm.row]);
            }
            marks[rm.row].addPeriod(rm.marks);
        }
    // the sums' texts, the rows shared out between the threads
    QStringList *const sumRows = sum.data();
    runOnThreads(threads, [&](int t) {
        for (int r = t; r < rows; r += threads) {
            if (t == 0 && (r & 0xFF) == 0)
                WaitProgress(QString(), -1, -1);
            if (!added[r])
                continue;  // a row no later block adds to keeps its texts
            QStringList &row = sumRows[r];
            for (int c = 0; c < kColumns; ++c) {
                ExactSum s;
                // The first block's text joins only now, with the partial sums of all threads.
                // Three periods of 1.004 make 3.012 and show as 3.01; rounding each first would
                // have given 3.00.
                addText(s, row[kFirst + c]);
                for (size_t k = 0; k < acc.size(); ++k)
                    addSum(s, acc[k][r * kColumns + c]);
                row[kFirst + c] = sumText(s);
            }
            calc::setRowMarks(row, marks[r]);
        }
    });
    return sum;
}

// The type is three flags in fixed places: ownership balance, transit flows, load correction.
// "110" gives the first two captions, "000" or an unknown text gives an empty one. Each caption
// starts with a blank so they can follow one another.
QString typeCaptions(const QString &type)
{
    QString s;
    if (type == "100" || type == "110" || type == "111" || type == "101")
        s += " Расчет без учета балансовой принадлежности ";
    if (type == "010" || type == "110" || type == "111" || type == "011")
        s += " Расчет без учета транзитных перетоков ";
    if (type == "001" || type == "011" || type == "111" || type == "101")
        s += " Коэффициент коррекции нагрузки не равен 1";
    return s;
}

// The order of the tests matters: an id containing both "kV" and "B" counts as a kV row.
// reportRowBold tests in the same order, so colour and weight agree.
QString reportRowColor(const QString &id)
{
    if (id == "SUM")
        return "#BBFFBB";
    if (id.contains("kV"))
        return "#EEDDAA";
    if (id.contains("B"))
        return "#DDFFEE";
    return "#FFFFFF";
}

bool reportRowBold(const QString &id)
{
    if (id == "SUM")
        return true;
    if (id.contains("kV"))
        return false;
    return id.contains("B");
}

// Gives value as a share of base: 5 of 200 divides 5 by 2 and yields 2.5 percent. A base without
// result gives the no-result text, while a zero or negative base gives the caller's filler, so
// nothing is divided by zero.
QString percentText(const QString &value, const QString &base, const QString &none)
{
    const double hundredth = arxNumber(base) * 0.01;
    if (std::isnan(hundredth))
        return kNoResult;
    if (!(hundredth > 0))
        return none;
    const QString share = resultText(arxNumber(value) / hundredth, 2);
    // The no-result text is passed on without a percent sign.
    return share == kNoResult ? share : share + " %";
}

QStringList energyReportBody(const TableRows &rows, int iPES, const QString &captions)
{
    QStringList body = TableHtml(iPES);
    int done = 0;
    for (const QStringList &row : rows) {
        if ((++done & 0xFF) == 0)
            WaitProgress(QString(), done, rows.size());
        const QString id = row.value(arx::Id);
        const bool bold = reportRowBold(id);
        body << rowStart(id);
        body << cell(bold, nameText(row));
        body << cell(bold, rowText(row, arx::Lenerp) + "<br>" + rowText(row, arx::EnerSum));
        body << cell(bold, rowText(row, arx::WStorf) + "<br>" + rowText(row, arx::EnerStor));
        body << cell(bold, rowText(row, arx::Lener04) + "<br>" + rowText(row, arx::Lener04s));
        for (int c = arx::Dwpsuml; c <= arx::Dwpall; ++c) {
            // Losses of the 0.4 kV network are measured against the energy of that network, the
            // other columns against Lenerp.
            const int base = c == arx::Dwp04 ? arx::Lener04 : arx::Lenerp;
            body << cell(bold, rowText(row, c) + "<br>"
                                   + percentText(row.value(c), row.value(base), " "));
        }
        // This extra cell depends on the same iPES that TableHtml received for the header; the two
        // have to agree on the number of columns.
        if (iPES == 0)
            body << cell(bold, rowText(row, arx::DU));
        body << "</tr>\n";
    }
    body << "</table>\n";
    body << "<caption><h3 align = 'left'>" + HtmlEsc(captions) + "</h3></caption>";
    body += marksNote(rows);
    return body;
}

QStringList powerReportBody(const TableRows &rows)
{
    QStringList body;
    // The header spans one name column, two of consumption and seven of losses, so the figures
    // loop below must yield nine cells per row to line up.
    body << th("Фидер, ЦП", 1, 4) << th("Потребляемая мощность, кВт", 2)
         << th("Потери мощности, кВт / % от отпуска в соответствующую сеть", 7);
    body << "</tr>" << "<tr>";
    body << th("в фидеры 3-20 кВ", 1, 3) << th("в линии 0,4 кВ", 1, 3) << th("нагрузочные", 3)
         << th("холостого<br>хода", 1, 3) << th("всего<br>3-20 кВ", 1, 3)
         << th("сеть 0,4 кВ", 1, 3) << th("суммарные", 1, 3);
    body << "</tr>" << "<tr>";
    body << th("в линиях", 1, 2) << th("в трансфор-<br>маторах", 1, 2) << th("суммарные", 1, 2);
    // The fourth header row is empty because every cell of it is covered by row spans from above;
    // without it the spans of 4, 3 and 2 would reach into the data.
    body << "</tr>" << "<tr></tr>\n";
    int done = 0;
    for (const QStringList &row : rows) {
        if ((++done & 0xFF) == 0)
            WaitProgress(QString(), done, rows.size());
        const QString id = row.value(arx::Id);
        const bool bold = reportRowBold(id);
        body << rowStart(id);
        body << cell(bold, nameText(row));
        for (int c = arx::Sump; c <= arx::Dpsall; ++c) {
            // Dp04 is shown relative to Sump04 and the rest relative to Sump, so the Sump column
            // itself reads as 100 percent wherever it is positive.
            const int base = c == arx::Dp04 ? arx::Sump04 : arx::Sump;
            body << cell(bold, rowText(row, c) + "<br>"
                                   + percentText(row.value(c), row.value(base), QString()));
        }
        body << "</tr>\n";
    }
    body << "</table>\n";
    body += marksNote(rows);
    return body;
}
