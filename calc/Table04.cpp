/*
 * Totals rows of the loss table from values that were never rounded. A row holds 19 printed
 * entries (indexes 0 to 18), then 16 unrounded values at 19 to 34. total04Row reads its input
 * through exact04 and ends with setExact04, so its result can feed the next level of totals
 * without adding up rounding errors.
 */
#include "Table04.h"

#include "HtmlReport.h"

#include <algorithm>
#include <cmath>

namespace calc {

namespace {
constexpr int kExactFrom = kCells04 + 1;  // where the unrounded values begin

// a zero is left empty
QString totalCell(double v, int decimals)
{
    const QString t = resultText(v, decimals);
    return t == QString::number(0.0, 'f', decimals) ? QString() : t;
}
}  // namespace

int decimals04(int c)
{
    if (c == 3)
        return 0;
    return c >= 13 && c <= 16 ? 3 : 2;
}

void setExact04(QStringList &row, const double (&v)[kCells04 + 1])
{
    while (row.size() < kExactFrom)
        row.append(QString());
    // A tail from an earlier call is dropped, so a second call replaces the values instead of
    // adding 16 more.
    row.erase(row.begin() + kExactFrom, row.end());
    // Seventeen significant digits bring a double back unchanged.
    for (int c = 3; c <= kCells04; ++c)
        row.append(QString::number(v[c], 'g', 17));
}

double exact04(const QStringList &row, int c)
{
    const int at = kExactFrom + c - 3;
    const QString &text = at < row.size() ? row.at(at) : row.value(c);
    if (text == kNoResult)
        return std::nan("");
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : (at < row.size() ? std::nan("") : 0.0);
}

QStringList total04Row(const QVector<QStringList> &rows, int from, int to, const QString &of,
                       const QString &kind, const QString &name, const QString &noEnergy)
{
    from = std::clamp(from, 0, int(rows.size()));
    to = std::clamp(to, from, int(rows.size()));
    double s[kCells04 + 1] = {};
    double maxDu = 0;
    int n = 0;  // rows with 0.4 kV lines: the averages are theirs
    for (int i = from; i < to; ++i) {
        const QStringList &row = rows.at(i);
        if (row.value(0) != of)
            continue;
        if (exact04(row, 3) > 0)
            ++n;
        // One NaN makes the whole sum of its cell NaN, while the maximum below passes over a NaN
        // because comparing with it is false.
        for (int c = 3; c <= 16; ++c)
            s[c] += exact04(row, c);
        maxDu = std::max(maxDu, exact04(row, 18));
    }
    double v[kCells04 + 1] = {};
    // With cell 7 at 10 and 20 in two rows with lines, the average is 30 / 2 = 15.
    for (int c = 3; c <= 16; ++c)
        v[c] = c >= 7 && c <= 12 ? (n > 0 ? s[c] / n : 0.0) : s[c];
    v[17] = s[13] > 0 ? s[14] / s[13] * 100 : 0.0;
    v[18] = maxDu;
    QStringList out{kind, "Всего по " + name, QString()};
    for (int c = 3; c <= 16; ++c)
        out << totalCell(v[c], decimals04(c));
    out << (s[13] > 0 ? totalCell(v[17], 2) : noEnergy);
    out << totalCell(v[18], 2);
    setExact04(out, v);
    return out;
}

}  // namespace calc
