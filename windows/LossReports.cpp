#include "LossReports.h"

#include "HtmlReport.h"
#include "LossRows.h"

#include <algorithm>

namespace {

const QString kTd = "<td align='center'>";
const QString kTdBold = "<td align='center'><span style=\" font-weight:600; \">";
const QString kTdEnd = "</td>";
const QString kRowEnd = "</tr>\n";

// Model texts are escaped; the line breaks the engine puts into display
// names stay line breaks.
QString cellText(const QString &text)
{
    QString s = HtmlEsc(text);
    s.replace("&lt;br&gt;", "<br>");
    return s;
}

QString cellAt(const QStringList &row, int i)
{
    return i < row.size() ? row[i] : QString();
}

int column(const char *name)
{
    return attrArx.indexOf(QString::fromLatin1(name));
}

QString twoDecimalsOrEmpty(double v)
{
    const QString s = QString::number(v, 'f', 2);
    return s == "0.00" ? QString() : s;
}

} // namespace

QString lossPageTitle(const QString &objectName)
{
    return "Потери в сети 0,4-20 кВ " + objectName;
}

QString loss04PageTitle(const QString &objectName)
{
    return "Потери в сети 0.4 кВ " + objectName;
}

QString lossPercent(double value, double base)
{
    if (base / 100.0 > 0)
        return QString::number(value / (base / 100.0), 'f', 2) + " %";
    return " ";
}

QString lossCaptionText(const LossCaption &c)
{
    QString text;
    if (!c.enterprise)
        text += "Температура " + QString::number(c.tRes, 'f', 1);
    if (c.prBal == 1)
        text += c.enterprise ? "Расчет без учета балансовой принадлежности "
                             : ", Расчет без учета балансовой принадлежности ";
    if (c.pTranz == 1)
        text += ", Расчет без учета транзитных перетоков ";
    if (c.kNagr != 1.0)
        text += ", Коэффициент коррекции нагрузки " + QString::number(c.kNagr, 'f', 2);
    return text;
}

QStringList lossPageLines(const TableRows &resultRows, const LossCaption &caption)
{
    QStringList lines = TableHtml(caption.enterprise ? 1 : 0);
    static const char *const kLossColumns[] = {"dwpsuml", "dwpsumt", "dwpsumn",
                                               "dwpsumxx", "dwpsumIz", "dwpsxx",
                                               "dwpss", "dwp04", "dwpall"};
    const int cLenerp = column("lenerp");
    const int cLener04 = column("lener04");
    for (const QStringList &row : resultRows) {
        const QString id = cellAt(row, 0);
        QString colour = "#FFFFFF";
        bool bold = false;
        if (id == "SUM") {
            colour = "#99CC99";
            bold = true;
        } else if (id.contains("kV")) {
            colour = "#DDCC99";
        } else if (id.contains("B")) {
            colour = "#CCEEDD";
            bold = true;
        }
        const QString td = bold ? kTdBold : kTd;
        auto cell = [&](const QString &content) { return td + content + kTdEnd; };
        auto val = [&](const char *name) { return cellText(cellAt(row, column(name))); };

        QString line = (caption.enterprise ? "<tr BGCOLOR = '" : "<tr BGCOLOR='") + colour + "'>";
        line += cell(cellText(cellAt(row, 1)));
        line += cell(val("lenerp") + "<br>" + val("ener_sum"));
        line += cell(val("w_storf") + "<br>" + val("ener_stor"));
        line += cell(val("lener04") + "<br>" + val("lener04s"));
        const double lenerp = numberOf(cellAt(row, cLenerp));
        const double lener04 = numberOf(cellAt(row, cLener04));
        for (const char *name : kLossColumns) {
            const double base = QLatin1String(name) == QLatin1String("dwp04") ? lener04 : lenerp;
            line += cell(val(name) + "<br>"
                         + lossPercent(numberOf(cellAt(row, column(name))), base));
        }
        if (!caption.enterprise)
            line += cell(val("d_u"));
        line += kRowEnd;
        lines << line;
    }
    lines << "</table>\n";
    lines << "<caption><h3 align = 'left'>" + lossCaptionText(caption) + "</h3></caption>";
    return lines;
}

QStringList total04Row(const TableRows &table04, int from, int to, const QString &kind,
                       const QString &name)
{
    from = std::clamp(from, 0, int(table04.size()));
    to = std::clamp(to, from, int(table04.size()));
    QVector<double> sum(19, 0.0);
    double maxDu = 0.0;
    int n = 0;
    for (int i = from; i < to; ++i) {
        const QStringList &row = table04[i];
        if (cellAt(row, 0) != "2")
            continue;
        ++n;
        for (int c = 3; c <= 16; ++c)
            sum[c] += numberOf(cellAt(row, c));
        maxDu = std::max(maxDu, numberOf(cellAt(row, 18)));
    }
    QStringList out;
    out << kind << "Всего по " + name << QString();
    for (int c = 3; c <= 16; ++c) {
        const double v = (c >= 7 && c <= 12) ? (n > 0 ? sum[c] / n : 0.0) : sum[c];
        out << twoDecimalsOrEmpty(v);
    }
    out << (sum[13] > 0 ? twoDecimalsOrEmpty(100.0 * sum[14] / sum[13]) : QString("0"));
    out << twoDecimalsOrEmpty(maxDu);
    return out;
}

namespace {

QString row04(const QStringList &row, const QString &colour, bool bold, bool redVoltage)
{
    const QString td = bold ? kTdBold : kTd;
    QString line = "<tr BGCOLOR = '" + colour + "'>";
    for (int c = 1; c <= 17; ++c)
        line += td + cellText(cellAt(row, c)) + kTdEnd;
    const QString du = cellText(cellAt(row, 18));
    if (redVoltage && numberOf(cellAt(row, 18)) >= 10.0)
        line += td + "<span><font color='red'>" + du + "</font></span>" + kTdEnd;
    else
        line += td + du + kTdEnd;
    return line + kRowEnd;
}

} // namespace

QStringList pes04PageLines(const TableRows &table04, const QStringList &resNames,
                           const QVector<int> &res04Bounds, const QString &pesName)
{
    QStringList lines = Tab04Html();
    const int size = table04.size();
    for (int k = 0; k < resNames.size(); ++k) {
        const int from = std::clamp(k < res04Bounds.size() ? res04Bounds[k] : size, 0, size);
        const int to =
            std::clamp(k + 1 < res04Bounds.size() ? res04Bounds[k + 1] : size, from, size);
        for (int i = from; i < to; ++i)
            if (cellAt(table04[i], 0) == "2")
                lines << row04(table04[i], "#FFFFFF", false, false);
        lines << row04(total04Row(table04, from, to, "3", resNames[k]), "#CCEEDD", true, false);
    }
    lines << row04(total04Row(table04, 0, size, "4", pesName), "#DDEEDD", true, false);
    return lines;
}

QStringList res04PageLines(const TableRows &table04)
{
    QStringList lines = Tab04Html();
    for (const QStringList &row : table04) {
        const QString kind = cellAt(row, 0);
        if (kind == "0")
            lines << row04(row, "#FFFFFF", false, true);
        else if (kind == "1")
            lines << row04(row, "#FFFFFF", true, true);
        else if (kind == "2")
            lines << row04(row, "#CCEEDD", true, true);
        else
            lines << row04(row, "#99CC99", true, true);
    }
    return lines;
}
