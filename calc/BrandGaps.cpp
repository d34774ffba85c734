/*
 * Decides whether a feeder's figures count as estimates and words the mark and the explanation
 * shown for elements whose brand is missing.
 */
#include "BrandGaps.h"


namespace calc {

bool isEstimate(const BrandGaps &gaps, const LossVector &results)
{
    if (gaps.isEmpty())
        return false;
    // A vector of zeros, as RunFeeders stores for a feeder out of service, holds no figures to
    // mark.
    for (double v : results)
        if (v != 0)
            return true;
    return false;
}

QString estimateMark()
{
    return QStringLiteral(" (оценка)");
}

QString brandGapText(const BrandGap &g)
{
    QString text = QString(g.transformer ? "трансформатор «" : "участок «") + g.name + "» "
                   + QString::number(g.start) + "-" + QString::number(g.end) + ", ";
    text += g.brand.trimmed().isEmpty() ? QString("марка не задана")
                                        : "марки «" + g.brand + "» нет в справочнике";
    if (g.transformer)
        text += ": принят " + QString::number(kDefaultTransformerKva) + " кВА";
    else
        text += ": без потерь";
    return text;
}

}  // namespace calc
