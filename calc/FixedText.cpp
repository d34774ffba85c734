#include "FixedText.h"
#include "HtmlReport.h"
#include "Katalog.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <cstring>

namespace calc {

namespace {
QString format(double v, uint64_t bits, int decimals);

// The last texts made, by value and decimals: table data repeats its values
// (counts, cross-sections, factors, zeros), and a text shared is one
// allocation fewer.
struct RecentTexts {
    static constexpr int kSlots = 512;
    uint64_t bits[kSlots];
    int decimals[kSlots];
    QString text[kSlots];
    RecentTexts()
    {
        std::fill(std::begin(decimals), std::end(decimals), -1);
    }
};
}  // namespace

QString fixedText(double v, int decimals)
{
    if (decimals < 0 || decimals > 6 || !(std::fabs(v) < 1e15))
        return QString::number(v, 'f', decimals);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    thread_local RecentTexts recent;
    const uint64_t h = (bits ^ uint64_t(decimals)) * 0x9E3779B97F4A7C15ull;
    const int slot = int(h >> 55);  // 9 bits
    if (recent.decimals[slot] == decimals && recent.bits[slot] == bits)
        return recent.text[slot];
    QString text = format(v, bits, decimals);
    recent.bits[slot] = bits;
    recent.decimals[slot] = decimals;
    recent.text[slot] = text;
    return text;
}

namespace {
QString format(double v, uint64_t bits, int decimals)
{
    static constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

    // v = m * 2^e exactly
    const int field = int((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int e;
    if (field == 0) {
        e = -1074;
    } else {
        m |= uint64_t(1) << 52;
        e = field - 1075;
    }

    // q = |v| * 10^decimals rounded half up; m * 10^6 < 2^73 does not fit in
    // 64 bits, so the product is taken in 128
    const unsigned __int128 p = (unsigned __int128)m * kPow10[decimals];
    unsigned __int128 q;
    if (e >= 0) {
        q = p << e;  // |v| < 1e15: an integer below 2^50, times 10^6
    } else if (-e >= 127) {
        q = 0;  // below 2^-74: 0 at six decimals
    } else {
        const int s = -e;
        q = p >> s;
        if ((p >> (s - 1)) & 1)
            ++q;
    }

    // the digits backwards, at least one before the point
    char digits[48];
    int nd = 0;
    if (q <= ~uint64_t(0)) {
        uint64_t q64 = uint64_t(q);
        do {
            digits[nd++] = char('0' + int(q64 % 10));
            q64 /= 10;
        } while (q64 != 0);
    } else {
        do {
            digits[nd++] = char('0' + int(q % 10));
            q /= 10;
        } while (q != 0);
    }
    while (nd <= decimals)
        digits[nd++] = '0';
    const bool negative = v < 0;
    QString text(nd + (decimals > 0) + negative, Qt::Uninitialized);
    QChar *out = text.data();
    if (negative)
        *out++ = QLatin1Char('-');
    for (int i = nd - 1; i >= 0; --i) {
        *out++ = QLatin1Char(digits[i]);
        if (i == decimals && decimals > 0)
            *out++ = QLatin1Char('.');
    }
    return text;
}
}  // namespace

QString cellNumber(double v, int decimals)
{
    return withoutSignedZero(fixedText(v, decimals));
}

QString messageNumber(double v, int decimals)
{
    return usable(v) ? fixedText(v, decimals) : QStringLiteral("(не число)");
}

}  // namespace calc
