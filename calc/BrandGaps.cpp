#include "BrandGaps.h"

#include "HtmlReport.h"

namespace calc {

bool isEstimate(const BrandGaps &gaps, const LossVector &results)
{
    if (gaps.isEmpty())
        return false;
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

QStringList estimateNoteLines(const QVector<EstimatedFeeder> &feeders)
{
    if (feeders.isEmpty())
        return {};
    bool transformers = false, lines = false;
    for (const EstimatedFeeder &f : feeders)
        for (const BrandGap &g : f.gaps)
            (g.transformer ? transformers : lines) = true;
    QString what = "<p><b>" + HtmlEsc(estimateMark().trimmed())
                   + "</b> — цифры отмеченных строк и итогов, в которые они входят, оценочные: "
                     "в справочнике нет марок названных ниже элементов.";
    if (transformers)
        what += " Трансформатор без марки из справочника принят мощностью "
                + QString::number(kDefaultTransformerKva)
                + " кВА по умолчанию: он взял долю нагрузки фидера как трансформатор этой "
                  "мощности, потери в нем не рассчитаны.";
    if (lines)
        what += " Участок без марки из справочника рассчитан без сопротивления и потерь.";
    QStringList out{what + "</p>\n"};
    for (const EstimatedFeeder &f : feeders) {
        QStringList elements;
        for (const BrandGap &g : f.gaps)
            elements << HtmlEsc(brandGapText(g));
        out << "<p>" + (f.centre.isEmpty() ? QString() : "ЦП «" + HtmlEsc(f.centre) + "», ")
                   + "фидер «" + HtmlEsc(f.feeder) + "»: " + elements.join("; ") + "</p>\n";
    }
    return out;
}

}  // namespace calc
