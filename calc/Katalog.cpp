#include "Katalog.h"

#include "HtmlReport.h"

#include "CalcSession.h"
#include "TableXml.h"

#include <cmath>
#include <cstdint>

namespace calc {
namespace {
// A plain decimal of at most 15 digits ("-12.345", "50"): its digits as an
// integer below 2^53 divided by a power of ten no greater than 10^15, both
// exact, so the one rounding of the division is the correctly rounded value
// the general conversion gives. Anything else (exponents, spaces, a leading
// '+' or '.', leading zeros, more digits) returns false.
bool plainDecimal(const QString &text, double &v)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const QChar *c = text.constData();
    const int n = text.size();
    int i = 0;
    const bool negative = n > 0 && c[0] == QLatin1Char('-');
    if (negative)
        ++i;
    const int first = i;
    int64_t m = 0;
    int digits = 0, decimals = -1;
    for (; i < n; ++i) {
        const ushort u = c[i].unicode();
        if (u >= '0' && u <= '9') {
            if (++digits > 15)
                return false;
            m = m * 10 + (u - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (u == '.' && decimals < 0 && i > first && i + 1 < n) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    // "0", "0.5" but not "05"
    if (c[first] == QLatin1Char('0') && n > first + 1 && c[first + 1] != QLatin1Char('.'))
        return false;
    const double a = decimals > 0 ? double(m) / kPow10[decimals] : double(m);
    v = negative ? -a : a;
    return true;
}
}  // namespace

double num(const QString &text)
{
    double fast;
    if (plainDecimal(text, fast))
        return fast;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int integer(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

QString shortNumber(double v)
{
    return std::isfinite(v) ? QString::number(v, 'g', 3) : QStringLiteral("(не число)");
}

bool inVoltageBand(double unom, double u)
{
    return u == 0 || (unom > 0.8 * u && unom < 1.2 * u);
}
}  // namespace calc

namespace {
const double kIzBounds[12] = {12, 20, 30, 40, 60, 80, 100, 130, 160, 200, 250, 2000};
// Insulation loss of a cable, per class and voltage class (< 8, 8..12,
// 12..17, 17 kV and more), before the division by 8 640 000.
const double kIzTable[12][4] = {
    {140, 330, 950, 950},     {170, 370, 1100, 1100},   {260, 550, 1120, 1120},
    {290, 680, 1320, 1320},   {330, 750, 1520, 1520},   {420, 860, 1720, 1720},
    {550, 990, 1920, 1920},   {600, 1080, 2050, 2050},  {670, 1170, 2250, 2250},
    {740, 1280, 2440, 2440},  {830, 1670, 2800, 2800},  {950, 2000, 3400, 3400},
};
const double kIzDivisor = 8640000.0;

QString col(const QStringList &row, int j)
{
    return j < row.size() ? row[j] : QString();
}
}  // namespace

KatalogLines::~KatalogLines() = default;

int KatalogLines::InsulationClass(double s)
{
    if (s < kIzBounds[0])
        return 0;
    for (int c = 1; c < 12; ++c)
        if (kIzBounds[c] > s)
            return c;
    return 11;  // 2000 mm2 and more: the last class
}

double KatalogLines::InsulationValue(int cls, int column)
{
    if (cls < 0 || cls > 11 || column < 0 || column > 3)
        return 0;
    return kIzTable[cls][column];
}

double KatalogLines::IzFor(int i, double unom) const
{
    if (i < 0 || i >= Iz1.size())
        return 0;
    if (unom < 8)
        return Iz1[i];
    if (unom < 12)
        return Iz2[i];
    if (unom < 17)
        return Iz3[i];
    return Iz4[i];
}

void KatalogLines::AddRow(const QStringList &row)
{
    // attrL: name, S, KL, R, X, B, Material, Imax
    BrandIndex.insert(col(row, 0), S.size());
    const double s = calc::num(col(row, 1));
    const int kl = calc::integer(col(row, 2));
    const int material = calc::integer(col(row, 6));
    double b = calc::num(col(row, 5));
    int imax = calc::integer(col(row, 7));
    S.append(s);
    R.append(calc::num(col(row, 3)));
    X.append(calc::num(col(row, 4)));
    KL.append(kl);
    Material.append(material);
    if (b == 0)
        b = kl == 1 ? 75.0 : 2.6;
    B.append(b);
    if (imax == 0) {
        imax = int(3 * s);
        if (material == 2)
            imax = int(imax * 1.3);
        if (kl == 1)
            imax = s > 270 ? int(1.5 * s) : int(2 * s);
    }
    Imax.append(imax);
    if (kl == 1) {
        const int c = InsulationClass(s);
        Iz1.append(kIzTable[c][0] / kIzDivisor);
        Iz2.append(kIzTable[c][1] / kIzDivisor);
        Iz3.append(kIzTable[c][2] / kIzDivisor);
        Iz4.append(kIzTable[c][3] / kIzDivisor);
    } else {
        Iz1.append(0);
        Iz2.append(0);
        Iz3.append(0);
        Iz4.append(0);
    }
}

LoadKatalogLines::LoadKatalogLines()
{
    const TableRows rows = calc::ReadTable("kat_lin", attrL, "Wire");  // once per session
    for (const QStringList &row : rows)
        AddRow(row);
}

KatalogTrans::~KatalogTrans() = default;

bool KatalogTrans::AddRow(const QStringList &row, double u)
{
    // attrTR: name, S, R, X, Px, Qx, unom, u_nn, u_otv, n_otp
    const double unom = calc::num(col(row, 6));
    if (!calc::inVoltageBand(unom, u))
        return false;
    BrandIndex.insert(col(row, 0), S.size());
    S.append(calc::num(col(row, 1)));
    R.append(calc::num(col(row, 2)));
    X.append(calc::num(col(row, 3)));
    Px.append(calc::num(col(row, 4)));
    Qx.append(calc::num(col(row, 5)));
    double unn = calc::num(col(row, 7));
    if (unn < 0.1)
        unn = 0.4;
    u_nn.append(unn);
    // a row without its own nominal voltage has no ratio
    Ratio.append(unom > 0 ? unn / unom : 0.0);
    return true;
}

LoadKatalogTrans::LoadKatalogTrans(double u)
{
    const TableRows rows = calc::ReadTable("kat_tr", attrTR, "Trans");  // once per session
    for (const QStringList &row : rows)
        AddRow(row, u);
}

bool calc::usable(double v)
{
    return isUsableResult(v);
}

bool calc::usable(const QVector<double> &values)
{
    for (double v : values)
        if (!usable(v))
            return false;
    return true;
}
