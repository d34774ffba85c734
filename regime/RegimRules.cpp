/*
 * Turns regime values into colours and label texts through free functions that keep no state. A
 * node's nominal voltage picks a column of limits, and its actual voltage is judged against that
 * column. Branch colours pick one value by mode, usually send an exact zero to white, and leave
 * the rest to one shared band test with thresholds of their own. The label builders format their
 * numbers through fixedText, so a value that is not finite reads the same in all of them.
 */
#include "RegimRules.h"

#include <cmath>

namespace regim {

QColor white() { return QColor(255, 255, 255); }
QColor magenta() { return QColor(255, 0, 255); }
QColor cyan() { return QColor(0, 255, 255); }
QColor blue() { return QColor(0, 128, 255); }
QColor green() { return QColor(0, 178, 0); }
QColor yellow() { return QColor(228, 228, 0); }
QColor red() { return QColor(255, 0, 0); }
QColor grey() { return QColor(128, 128, 128); }
QColor darkGrey() { return QColor(28, 28, 28); }
QColor pink() { return QColor(255, 153, 204); }
QColor orange() { return QColor(255, 178, 102); }
QColor lightGreen() { return QColor(102, 255, 102); }

// The bounds must ascend, since the first one above u wins. RegimScene holds its own copy of the
// ten values, so a change belongs in both.
const double kUClassBounds[10] = {1, 4, 8, 12, 25, 50, 130, 250, 400, 2000};
// Columns follow the classes of kUClassBounds, and each column must ascend from row to row. At 10
// kV the class is 3, giving 8, 9, 11.2 and 12.5.
const double kULimits[4][10] = {
    {0.8, 2.4, 5.1, 8, 16, 31, 99, 198, 300, 475},
    {0.9, 2.7, 5.6, 9, 18, 33, 104, 208, 315, 488},
    {1.1, 3.5, 7.2, 11.2, 23, 39, 120, 232, 345, 515},
    {1.2, 4, 8, 12.5, 25, 42, 126, 242, 360, 526},
};

int voltageClass(double u)
{
    // The comparison is strict, so a value equal to a bound goes to the next class: 4 gives class
    // 2.
    for (int i = 0; i < 10; ++i)
        if (kUClassBounds[i] > u)
            return i;
    return 10;
}

QColor nodeColor(double unom, double u)
{
    if (u == 0)
        return white();
    if (!std::isfinite(u))  // not determined, never "in the norm"
        return grey();
    // Class 10 has no column in kULimits, so it must leave before the table is read.
    const int c = voltageClass(unom);
    if (c >= 10)
        return green();
    // below 80 %: a colour of its own, not the lowest band of the branches'
    if (u < kULimits[0][c])
        return magenta();
    if (u < kULimits[1][c])
        return blue();
    // Red comes before yellow because a voltage above row 3 is above row 2 as well; in class 3,
    // 12.6 is red and 12 yellow.
    if (u > kULimits[3][c])
        return red();
    if (u > kULimits[2][c])
        return yellow();
    return green();
}

namespace {
// Bands: below c cyan, below g green, above r red, at least y yellow, else grey.
QColor bands(double x, double c, double g, double r, double y)
{
    // The first match wins, so the order matters. With 0.5, 1, 5 and 2.5, a value of 1.7 is grey,
    // 3 yellow and 6 red; where g equals y, grey is left to values that are not numbers.
    if (x < c)
        return cyan();
    if (x < g)
        return green();
    if (x > r)
        return red();
    if (x >= y)
        return yellow();
    return grey();
}
}  // namespace

QColor lineColor(int lineMode, int podkt, double kz, double dU, double dP)
{
    switch (lineMode) {
    case 0:
        if (podkt == 1 || kz == 0)
            return white();
        return bands(kz, 0.2, 0.7, 1.0, 0.7);
    case 1:
        if (dU == 0)
            return white();
        return bands(dU, 0.5, 1.0, 5.0, 2.5);
    case 2: {
        const double x = dU * dP;
        if (x == 0)
            return white();
        return bands(x, 0.05, 0.2, 1.0, 0.5);
    }
    default:
        return grey();
    }
}

QColor trColor(int lineMode, double kz, double dU, double dP, double rating)
{
    switch (lineMode) {
    case 0:
        if (kz == 0)
            return white();
        return bands(kz, 0.2, 0.7, 1.0, 0.7);
    case 1:
        if (dU == 0)
            return white();
        return bands(dU, 0.2, 1.0, 2.5, 1.0);
    case 2: {
        // Tested first because rating is the divisor below.
        if (rating == 0)
            return darkGrey();
        const double x = 20 * dP / rating;
        if (x == 0)
            return white();
        return bands(x, 0.1, 0.3, 1.0, 0.5);
    }
    default:
        return grey();
    }
}

QString fixedText(double v, int decimals)
{
    if (!std::isfinite(v))
        return QStringLiteral("н/д");
    return QString::number(v, 'f', decimals);
}

QString busLabelText(int view, const QString &caption, double u)
{
    if (view == 3)
        return caption.left(24).trimmed();
    return "U=" + fixedText(u, 2);
}

QStringList sectionLabelLines(bool transformer, int view, const QStringList &params,
                              const SectionValues &v, int *lift)
{
    QStringList lines;
    int d = 0;
    const bool energy = view == 2;
    // each value by its own name: P and Q the active and reactive power, W
    // and Wр the active and reactive energy, d for their losses, xx at no
    // load
    const QString sep = transformer ? ", " : " ";
    if (params.contains("PTK")) {
        // Signs are dropped here, so the label does not tell the direction of flow; dQ and dWр
        // below keep theirs.
        if (energy)  // thousand kWh: three decimals keep small sections readable
            lines << "W=" + fixedText(std::fabs(v.P), 3) + sep + "Wр=" + fixedText(std::fabs(v.Q), 3);
        else
            lines << "P=" + fixedText(std::fabs(v.P), 2) + sep + "Q=" + fixedText(std::fabs(v.Q), 1);
    }
    if (params.contains("ITK")) {
        lines << "Ток=" + fixedText(std::fabs(v.I), 0) + " Кзагр=" + fixedText(v.Kz, 2);
        // Only ITK and DP raise the label, 10 each, so both together give -20.
        d -= 10;
    }
    if (params.contains("DP")) {
        if (energy) {
            lines << "dW=" + fixedText(std::fabs(v.dP), 3) + " dWр=" + fixedText(v.dQ, 3);
            if (transformer)
                lines << "dWxx=" + fixedText(std::fabs(v.dPxx), 3) + " dWрxx="
                             + fixedText(std::fabs(v.dQxx), 3);
        } else {
            lines << "dP=" + fixedText(std::fabs(v.dP), 2) + sep + "dQ=" + fixedText(v.dQ, 1);
            if (transformer)
                lines << "dPxx=" + fixedText(std::fabs(v.dPxx), 2) + " dQxx="
                             + fixedText(std::fabs(v.dQxx), 1);
        }
        d -= 10;
    }
    if (params.contains("DU"))
        lines << "Потеря U=" + fixedText(v.dU, 1);
    if (lift)
        *lift = transformer ? 0 : d;
    return lines;
}

QStringList schemeLabelLines(bool transformer, const QString &caption,
                             const QString &schemeText)
{
    // The caption is cut before trimming, so it may end up shorter than the limit.
    return {caption.left(transformer ? 18 : 24).trimmed(), schemeText};
}

}  // namespace regim
