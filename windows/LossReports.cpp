/*
 * Lays out the 0.4-20 kV and 0.4 kV loss tables as HTML lines and opens pages and logs that
 * already exist on disk. The functions that return lines write no file; the caller does that with
 * the result. Input rows hold text cells, and numbers are read back from them only for percentages
 * and for the voltage limit. Cell 0 of a row, its id or kind, decides the row's colour and weight.
 * The 0.4-20 kV table finds its columns by name in attrArx, the 0.4 kV table by fixed position.
 */
#include "LossReports.h"

#include "FeederOutcome.h"
#include "HtmlReport.h"
#include "LossRows.h"
#include "Table04.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "WorkDirLock.h"

#include <QFileInfo>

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
    // An unchanged length is taken to mean that nothing was escaped, which spares most cells the
    // search for line breaks.
    if (s.size() != text.size())
        s.replace("&lt;br&gt;", "<br>");
    return s;
}

QString cellAt(const QStringList &row, int i)
{
    // A short row reads as empty cells. Only the upper end is checked, so i must be 0 or more, and
    // names looked up through column must be present in attrArx.
    return i < row.size() ? row[i] : QString();
}

int column(const char *name)
{
    return attrArx.indexOf(QString::fromLatin1(name));
}

// The number of a result cell; a result shown as none stays none.
double resultOf(const QString &text)
{
    // The no-result text is tested first because numberOf would turn it into 0, which looks like a
    // real figure; NaN lets lossPercent tell the two apart.
    return text == kNoResult ? qQNaN() : numberOf(text);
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

namespace {

// A page or log not made yet: it comes with a calculation, which a copy
// that only looks cannot run.
void notMadeYet(const QString &what)
{
    const QString why = viewOnlyReason();
    if (why.isEmpty()) {
        ShowInfo("Информация", what + " еще нет: он появится после расчета потерь");
        return;
    }
    QString text = what + " еще нет, а эта копия программы не может рассчитать потери: расчет "
                          "записывает отчеты и результаты в рабочую папку, а " + why + ".";
    // When another copy holds the folder the user only has to wait for its calculation; otherwise
    // somebody with write access has to run it.
    text += workingDirectoryHeldElsewhere()
                ? " Он появится после расчета потерь в копии, которая занимает папку."
                : " Рассчитать потери может тот, у кого есть право записи в эту папку.";
    ShowInfo("Информация", text);
}

} // namespace

void showReportPage(const QString &title)
{
    if (QFileInfo::exists(reportPagePath(title)))
        OpenViewer(title, "html");
    else
        notMadeYet("Отчета \"" + title + "\"");
}

void showLogFile(const QString &name)
{
    if (QFileInfo::exists(Lorva_PATH + name))
        OpenViewer(name, "");
    else
        notMadeYet("Журнала \"" + name + "\"");
}

QString lossPercent(double value, double base)
{
    if (!isUsableResult(value) || !isUsableResult(base))
        return kNoResult;
    // With value 5 and base 200 this is 5 / 2 = 2.5 percent. A base of zero or below falls through
    // to the blank, so nothing is divided by zero.
    if (base / 100.0 > 0)
        return resultText(value / (base / 100.0), 2) + " %";
    return " ";
}

QString lossCaptionText(const LossCaption &c)
{
    QString text;
    if (!c.enterprise)
        text += "Температура " + QString::number(c.tRes, 'f', 1);
    // The district text already begins with the temperature and needs the comma; the enterprise
    // text begins here.
    if (c.prBal == 1)
        text += c.enterprise ? "Расчет без учета балансовой принадлежности "
                             : ", Расчет без учета балансовой принадлежности ";
    if (c.pTranz == 1)
        text += ", Расчет без учета транзитных перетоков ";
    // The same exact comparison sets the third character in calcTypeCode, so the caption and the
    // stored type agree on whether a correction was used.
    if (c.kNagr != 1.0)
        text += ", Коэффициент коррекции нагрузки " + QString::number(c.kNagr, 'f', 2);
    return text;
}

QStringList lossPageLines(const TableRows &resultRows, const LossCaption &caption,
                          const QStringList &note)
{
    QStringList lines = TableHtml(caption.enterprise ? 1 : 0);
    static const char *const kLossColumns[] = {"dwpsuml", "dwpsumt", "dwpsumn",
                                               "dwpsumxx", "dwpsumIz", "dwpsxx",
                                               "dwpss", "dwp04", "dwpall"};
    // Column positions are looked up once here, not again for each row.
    const int cLenerp = column("lenerp");
    const int cLener04 = column("lener04");
    const int cEnerSum = column("ener_sum");
    const int cWStorf = column("w_storf");
    const int cEnerStor = column("ener_stor");
    const int cLener04s = column("lener04s");
    const int cDu = column("d_u");
    constexpr int kLossCount = int(sizeof kLossColumns / sizeof kLossColumns[0]);
    // This is the position of dwp04 in kLossColumns and has to change with it when that list is
    // reordered.
    constexpr int kDwp04 = 7;  // its share is of the 0.4 kV supply
    int lossColumns[kLossCount];
    for (int k = 0; k < kLossCount; ++k)
        lossColumns[k] = column(kLossColumns[k]);
    int done = 0;
    for (const QStringList &row : resultRows) {
        // The mask lets one row in 2048 through: rows 2048, 4096 and so on.
        if ((++done & 0x7FF) == 0)  // the waiting window keeps moving
            WaitProgress(QString(), done, resultRows.size());
        const QString id = cellAt(row, 0);
        QString colour = "#FFFFFF";
        bool bold = false;
        // The ids are those LossRows gives: SUM for the grand total, 6kV, 10kV or 20kV for a
        // class, and B with a key for a subtotal. The last two kinds are searched for anywhere in
        // the id, so an ordinary key must contain neither kV nor a capital B.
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
        auto val = [&](int c) { return cellText(cellAt(row, c)); };

        QString line = (caption.enterprise ? "<tr BGCOLOR = '" : "<tr BGCOLOR='") + colour + "'>";
        line += cell(cellText(cellAt(row, 1)) + HtmlEsc(calc::rowMarks(row).suffix()));
        line += cell(val(cLenerp) + "<br>" + val(cEnerSum));
        line += cell(val(cWStorf) + "<br>" + val(cEnerStor));
        line += cell(val(cLener04) + "<br>" + val(cLener04s));
        const double lenerp = resultOf(cellAt(row, cLenerp));
        const double lener04 = resultOf(cellAt(row, cLener04));
        // Each loss cell shows the value above its share of the supply. A loss of 25 with lenerp
        // 1000 gives 2.5 percent; dwp04 is instead measured against lener04.
        for (int k = 0; k < kLossCount; ++k) {
            const double base = k == kDwp04 ? lener04 : lenerp;
            line += cell(val(lossColumns[k]) + "<br>"
                         + lossPercent(resultOf(cellAt(row, lossColumns[k])), base));
        }
        if (!caption.enterprise)
            line += cell(val(cDu));
        line += kRowEnd;
        lines << line;
    }
    lines << "</table>\n";
    lines << "<caption><h3 align = 'left'>" + lossCaptionText(caption) + "</h3></caption>";
    lines += note;
    return lines;
}

QStringList total04Row(const TableRows &table04, int from, int to, const QString &kind,
                       const QString &name)
{
    // over the centres' unrounded values, as the centres' rows over their feeders'
    return calc::total04Row(table04, from, to, "2", kind, name, "0");
}

namespace {

QString row04(const QStringList &row, const QString &colour, bool bold, bool redVoltage)
{
    const QString td = bold ? kTdBold : kTd;
    QString line = "<tr BGCOLOR = '" + colour + "'>";
    // Cell 0 is the kind and is not printed; cell 18 follows separately because it may be
    // coloured.
    for (int c = 1; c <= 17; ++c)
        line += td + cellText(cellAt(row, c)) + kTdEnd;
    const QString du = cellText(cellAt(row, 18));
    // The limit is inclusive: 10.0 turns red and 9.99 does not. Text that is no number reads as 0
    // and stays plain.
    if (redVoltage && numberOf(cellAt(row, 18)) >= 10.0)
        line += td + "<span><font color='red'>" + du + "</font></span>" + kTdEnd;
    else
        line += td + du + kTdEnd;
    return line + kRowEnd;
}

} // namespace

QStringList pes04PageLines(const TableRows &table04, const QStringList &resNames,
                           const QVector<int> &res04Bounds, const QString &pesName,
                           const QStringList &note)
{
    QStringList lines = Tab04Html();
    const int size = table04.size();
    for (int k = 0; k < resNames.size(); ++k) {
        // A missing bound counts as the table's end, and to is never below from, so incomplete or
        // disordered bounds give a shorter or empty range instead of an index outside the table.
        // With bounds 0, 3, 7 and seven rows, district 1 takes rows 3 to 6.
        const int from = std::clamp(k < res04Bounds.size() ? res04Bounds[k] : size, 0, size);
        const int to =
            std::clamp(k + 1 < res04Bounds.size() ? res04Bounds[k + 1] : size, from, size);
        for (int i = from; i < to; ++i) {
            if ((i & 0x7FF) == 0x7FF)
                WaitProgress(QString(), i, size);
            if (cellAt(table04[i], 0) == "2")
                lines << row04(table04[i], "#FFFFFF", false, false);
        }
        // The total is added even when the district's range is empty, so each name in resNames has
        // its row.
        lines << row04(total04Row(table04, from, to, "3", resNames[k]), "#CCEEDD", true, false);
    }
    // The enterprise total is taken over the centres' rows of the whole table, not over the
    // district totals just printed, which are never put into table04.
    lines << row04(total04Row(table04, 0, size, "4", pesName), "#DDEEDD", true, false);
    if (!note.isEmpty())
        lines << "</table>\n" << note;
    return lines;
}

QStringList res04PageLines(const TableRows &table04, const QStringList &note)
{
    QStringList lines = Tab04Html();
    int done = 0;
    for (const QStringList &row : table04) {
        if ((++done & 0x7FF) == 0)
            WaitProgress(QString(), done, table04.size());
        // Kinds other than 0, 1 and 2 take the look of the closing total. Unlike the enterprise
        // page, this one prints every row and marks high voltage losses in red.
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
    if (!note.isEmpty())
        lines << "</table>\n" << note;
    return lines;
}
