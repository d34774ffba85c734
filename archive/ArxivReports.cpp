#include "ArxivReports.h"
#include "UiSeam.h"

#include "FeederOutcome.h"
#include "HtmlReport.h"
#include "XmlGuard.h"

#include <QHash>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *const kEnergyReportTitle = "Расчет потерь электроэнергии (архив)";
const char *const kPowerReportTitle = "Расчет потерь мощности (архив)";

namespace {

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

QString cell(bool bold, const QString &content)
{
    return cellStart(bold) + content + "</td>\n";
}

QString rowText(const QStringList &row, int col)
{
    return HtmlEsc(col < row.size() ? row[col] : QString());
}

// The name of a row as the pages show it: the line break of a feeder's
// state kept, and what its marks say after it.
QString nameText(const QStringList &row)
{
    QString name = HtmlEsc(row.value(arx::Name));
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
        shown.partial = shown.partial || m.partial;
    }
    return calc::marksNoteLines(shown);
}

QString rowStart(const QString &id)
{
    return "<tr BGCOLOR = '" + reportRowColor(id) + "'>\n";
}

} // namespace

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
    showNoLoadSums(pot.rows);
    return pot;
}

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
    return ok ? v : 0.0;
}

namespace {

// A sum of stored values kept exact: whole units and millionths of a
// millionth, each adding up on its own (a stored text has at most three
// decimals, a sum of periods two); none once a value is no usable result.
constexpr qint64 kPart = 1000000000000LL;  // parts of a unit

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
    if (std::llabs(sum.part) >= kPart) {
        sum.whole += sum.part / kPart;
        sum.part %= kPart;
    }
    // far beyond the bound of results: none, before it could overflow
    if (std::llabs(sum.whole) > (qint64(1) << 62))
        sum.none = true;
}

// The value of a stored text into sum: a plain decimal ("-12.345") exactly,
// any other text as arxNumber reads it.
void addText(ExactSum &sum, const QString &text)
{
    if (sum.none)
        return;
    const int n = text.size();
    const QChar *d = text.constData();
    int i = 0;
    const bool minus = n > 0 && d[0] == QLatin1Char('-');
    i += minus;
    qint64 whole = 0, part = 0;
    const int firstDigit = i;
    while (i < n && i - firstDigit < 17 && d[i].unicode() >= '0' && d[i].unicode() <= '9')
        whole = whole * 10 + (d[i++].unicode() - '0');
    bool plain = i > firstDigit;
    if (plain && i < n && d[i] == QLatin1Char('.')) {
        const int fraction = ++i;
        qint64 scale = kPart;
        while (i < n && i - fraction < 12 && d[i].unicode() >= '0' && d[i].unicode() <= '9') {
            scale /= 10;
            part += (d[i++].unicode() - '0') * scale;
        }
        plain = i > fraction;
    }
    if (plain && i == n) {
        if (whole > qint64(kResultBound) || (whole == qint64(kResultBound) && part != 0)) {
            sum.none = true;
            return;
        }
        addValue(sum, minus ? -whole : whole, minus ? -part : part);
        return;
    }
    const double v = arxNumber(text);
    if (!isUsableResult(v)) {
        sum.none = true;
        return;
    }
    const double w = std::trunc(v);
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

} // namespace

TableRows combineById(const QVector<const TableRows *> &blocks)
{
    if (blocks.isEmpty())
        return {};
    TableRows sum = *blocks.first();
    if (blocks.size() == 1)
        return sum;
    // working rows by id; an id may stand on several rows
    QHash<QString, QVector<int>> byId;
    byId.reserve(sum.size());
    for (int r = 0; r < sum.size(); ++r) {
        if ((r & 0xFF) == 0)
            WaitProgress(QString(), -1, -1);
        while (sum[r].size() < arx::Count)
            sum[r].append(QString());
        byId[sum[r][arx::Id]].append(r);
    }
    // The additions in their order: each later row with the sums of every
    // working row of its id (slot: the working row's sums in acc).
    struct Addition
    {
        const QStringList *row;
        int slot;
    };
    QVector<Addition> additions;
    QVector<int> slot(sum.size(), -1);  // row -> its sums in acc
    QVector<int> rowOfSlot;
    for (int b = 1; b < blocks.size(); ++b) {
        WaitProgress(QString(), -1, -1);
        for (const QStringList &row : *blocks[b]) {
            if (row.isEmpty())
                continue;
            const auto it = byId.constFind(row[arx::Id]);
            if (it == byId.constEnd())
                continue;
            for (const int r : it.value()) {
                if (slot[r] < 0) {
                    slot[r] = rowOfSlot.size();
                    rowOfSlot.append(r);
                }
                additions.append({&row, slot[r]});
            }
        }
    }
    // Each stored value counts whole: the sums are exact and rounded to two
    // decimals once, at the end. Each column adds up on its own: the
    // columns are shared out between threads.
    constexpr int kFirst = arx::EnerStor, kColumns = arx::Count - arx::EnerStor;
    const int slots = rowOfSlot.size();
    QVector<ExactSum> acc(slots * kColumns);
    ExactSum *const a = acc.data();
    const TableRows &start = sum;
    const int threads = additions.size() > 4096 ? qMin(kColumns, largeFileThreads()) : 1;
    runOnThreads(threads, [&](int t) {
        for (int c = t; c < kColumns; c += threads) {
            if (t == 0)
                WaitProgress(QString(), c, kColumns);
            for (int s = 0; s < slots; ++s)
                addText(a[s * kColumns + c], start[rowOfSlot[s]][kFirst + c]);
            for (const Addition &add : qAsConst(additions)) {
                const QStringList &row = *add.row;
                if (kFirst + c < row.size())
                    addText(a[add.slot * kColumns + c], row[kFirst + c]);
            }
        }
    });
    // what the rows of the periods carry, together
    QVector<calc::FigureMarks> marks(slots);
    for (int s = 0; s < slots; ++s)
        marks[s] = calc::rowMarks(sum[rowOfSlot[s]]);
    for (const Addition &add : qAsConst(additions))
        marks[add.slot].addPeriod(calc::rowMarks(*add.row));
    for (int s = 0; s < slots; ++s) {
        if ((s & 0xFF) == 0)
            WaitProgress(QString(), -1, -1);
        QStringList &row = sum[rowOfSlot[s]];
        for (int c = 0; c < kColumns; ++c)
            row[kFirst + c] = sumText(a[s * kColumns + c]);
        calc::setRowMarks(row, marks[s]);
    }
    return sum;
}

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

QString percentText(const QString &value, const QString &base, const QString &none)
{
    const double hundredth = arxNumber(base) * 0.01;
    if (std::isnan(hundredth))
        return kNoResult;
    if (!(hundredth > 0))
        return none;
    const QString share = resultText(arxNumber(value) / hundredth, 2);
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
            const int base = c == arx::Dwp04 ? arx::Lener04 : arx::Lenerp;
            body << cell(bold, rowText(row, c) + "<br>"
                                   + percentText(row.value(c), row.value(base), " "));
        }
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
    body << th("Фидер, ЦП", 1, 4) << th("Потребляемая мощность, кВт", 2)
         << th("Потери мощности, кВт / % от отпуска в соответствующую сеть", 7);
    body << "</tr>" << "<tr>";
    body << th("в фидеры 3-20 кВ", 1, 3) << th("в линии 0,4 кВ", 1, 3) << th("нагрузочные", 3)
         << th("холостого<br>хода", 1, 3) << th("всего<br>3-20 кВ", 1, 3)
         << th("сеть 0,4 кВ", 1, 3) << th("суммарные", 1, 3);
    body << "</tr>" << "<tr>";
    body << th("в линиях", 1, 2) << th("в трансфор-<br>маторах", 1, 2) << th("суммарные", 1, 2);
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
