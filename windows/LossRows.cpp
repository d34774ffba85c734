/*
 * Turns the loss vectors a run has collected into rows of text cells, and those rows into the
 * contents of poteri.xml. The two build functions walk groups given by lists of bounds and add
 * each centre to its voltage class and to the grand total, with its marks added in step.
 * currentPoteriHeader reads the global settings, so it must be called while they still hold the
 * values of the run. poteriFileWrite only prepares path and bytes; writePoteriFile also writes
 * them, while poteriForCommit leaves the writing to its caller and tells the user about a failure.
 */
#include "LossRows.h"

#include "ArxivFile.h"
#include "FileUtil.h"
#include "HtmlReport.h"
#include "UiSeam.h"

#include <algorithm>

int voltageClass(double unom)
{
    if (unom < 7.0)
        return 0;
    if (unom > 12.0)
        return 2;
    return 1;
}

double numberOf(const QString &text)
{
    bool ok = false;
    // The conversion expects a decimal point whatever the system's locale, so a text such as 1,5
    // reads as 0.
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

LossVector zeroLoss()
{
    return LossVector(kLossVectorSize, 0.0);
}

void addLoss(LossVector &sum, const LossVector &v)
{
    // Only the common length is added and sum never grows, so it has to start from zeroLoss; an
    // empty sum would stay empty.
    const int n = std::min(sum.size(), v.size());
    for (int j = 0; j < n; ++j)
        sum[j] += v[j];
}

void addLossMaxDu(LossVector &sum, const LossVector &v)
{
    const int n = std::min(sum.size(), v.size());
    for (int j = 0; j < n; ++j) {
        // Losses of 3.1 and 4.5 percent give 4.5, not 7.6.
        if (j == kLossDu)
            sum[j] = std::max({sum[j], v[j], 0.0});
        else
            sum[j] += v[j];
    }
}

QStringList resultRow(const QString &id, const QString &name, const LossVector &v,
                      int decimals, bool emptyDu)
{
    auto at = [&v](int j) { return j < v.size() ? v[j] : 0.0; };
    // a sum of usable results may be none: it is written as none
    auto num = [decimals](double x) { return resultText(x, decimals); };
    QStringList row;
    row.reserve(27);
    // The sum is made from the unrounded values: 10 and 250.5 give 260.5. With fewer decimals in
    // the neighbouring cells it may differ from what they add up to.
    row << id << name << num(at(0)) << num(at(1)) << resultText(at(0) + at(1), 3);
    // Element j lands in cell j + 3, so d_u (14) is cell 17. The loop runs to the full vector size
    // even when v is shorter, which keeps all rows the same width, with missing elements read as
    // 0.
    for (int j = 2; j < kLossVectorSize; ++j)
        row << ((j == kLossDu && emptyDu) ? QString() : num(at(j)));
    return row;
}

QString calcTypeCode(int prBal, int pTranz, double kNagr)
{
    // A calculation with prBal 1, pTranz 0 and kNagr 1.1 gives 101.
    QString type = "000";
    if (prBal == 1)
        type[0] = '1';
    if (pTranz == 1)
        type[1] = '1';
    if (kNagr != 1.0)
        type[2] = '1';
    return type;
}

namespace {

LossVector lossAt(const QVector<LossVector> &list, int i)
{
    return i >= 0 && i < list.size() ? list[i] : zeroLoss();
}

QString textAt(const QStringList &list, int i)
{
    return i >= 0 && i < list.size() ? list[i] : QString();
}

int boundAt(const QVector<int> &bounds, int i, int limit)
{
    // A missing bound means the end of the list, so the last group takes whatever remains.
    const int b = i >= 0 && i < bounds.size() ? bounds[i] : limit;
    return std::clamp(b, 0, limit);
}

// The marks of the class and total rows, as their sums.
struct ClassMarks {
    calc::FigureMarks byClass[3], total;
};

QStringList marked(QStringList row, const calc::FigureMarks &m)
{
    calc::setRowMarks(row, m);
    return row;
}

void addClassRows(TableRows &rows, const LossSums &s, const ClassMarks &m, bool emptyDu)
{
    // Element 1 is lenerp: a class without this energy gets no row, though its centres still count
    // in the grand total.
    if (s.class6[1] > 0)
        rows.append(marked(resultRow("6kV", "Всего по 6 кВ и ниже", s.class6, 3, emptyDu),
                           m.byClass[0]));
    if (s.class10[1] > 0)
        rows.append(marked(resultRow("10kV", "Всего по 10 кВ", s.class10, 3, emptyDu),
                           m.byClass[1]));
    if (s.class20[1] > 0)
        rows.append(marked(resultRow("20kV", "Всего по 15 кВ и выше", s.class20, 3, emptyDu),
                           m.byClass[2]));
}

void addToClass(LossSums &s, ClassMarks &m, double unom, const LossVector &v,
                const calc::FigureMarks &marks)
{
    // One class number picks both the sum and the marks, so a class row's marks belong to the
    // centres it adds up.
    const int c = voltageClass(unom);
    switch (c) {
    case 0:
        addLossMaxDu(s.class6, v);
        break;
    case 1:
        addLossMaxDu(s.class10, v);
        break;
    default:
        addLossMaxDu(s.class20, v);
        break;
    }
    addLossMaxDu(s.total, v);
    m.byClass[c].add(marks);
    m.total.add(marks);
}

calc::FigureMarks marksAt(const QVector<calc::FigureMarks> &list, int i)
{
    return i >= 0 && i < list.size() ? list[i] : calc::FigureMarks();
}

LossSums zeroSums()
{
    return {zeroLoss(), zeroLoss(), zeroLoss(), zeroLoss()};
}

} // namespace

TableRows buildPesResultRows(const PesRunData &d, LossSums *sumsOut)
{
    TableRows rows;
    LossSums sums = zeroSums();
    ClassMarks marks;
    const int zpCount = d.zpResults.size();
    for (int r = 0; r < d.resNames.size(); ++r) {
        LossVector resTotal = zeroLoss();
        calc::FigureMarks resMarks;
        const int from = boundAt(d.resZpBounds, r, zpCount);
        // A bound smaller than the one before it gives an empty group.
        const int to = std::max(from, boundAt(d.resZpBounds, r + 1, zpCount));
        for (int z = from; z < to; ++z) {
            const LossVector v = lossAt(d.zpResults, z);
            const calc::FigureMarks zm = marksAt(d.zpMarks, z);
            // This adds up d_u as well, a meaningless figure that is never shown because the
            // subtotal row below leaves d_u empty.
            addLoss(resTotal, v);
            resMarks.add(zm);
            // A centre without a voltage entry counts as 0 kV and falls into the lowest class.
            addToClass(sums, marks, z < d.zpUnom.size() ? d.zpUnom[z] : 0.0, v, zm);
            rows.append(
                marked(resultRow(textAt(d.zpKeys, z), textAt(d.zpNames, z), v, 3, true), zm));
        }
        rows.append(marked(resultRow("B " + textAt(d.resKeys, r), "Всего по " + d.resNames[r],
                                     resTotal, 3, true),
                           resMarks));
    }
    // Class and grand total rows show the largest d_u of their centres here, while the centre rows
    // leave it empty. In a district run only the feeder rows show it.
    addClassRows(rows, sums, marks, false);
    rows.append(marked(resultRow("SUM", "Всего по ПЭС", sums.total, 3, false), marks.total));
    if (sumsOut)
        *sumsOut = sums;
    return rows;
}

TableRows buildResResultRows(const ResRunData &d, LossSums *sumsOut)
{
    TableRows rows;
    LossSums sums = zeroSums();
    ClassMarks marks;
    const int feederCount = d.feederResults.size();
    for (int z = 0; z < d.zpResults.size(); ++z) {
        const int from = boundAt(d.zpFeederBounds, z, feederCount);
        const int to = std::max(from, boundAt(d.zpFeederBounds, z + 1, feederCount));
        // Feeder rows are only listed. The sums come from zpResults, so a centre's vector must
        // already include its feeders.
        for (int f = from; f < to; ++f)
            rows.append(marked(resultRow(textAt(d.feederKeys, f), textAt(d.feederNames, f),
                                         lossAt(d.feederResults, f), 3, false),
                               marksAt(d.feederMarks, f)));
        const LossVector v = d.zpResults[z];
        const calc::FigureMarks zm = marksAt(d.zpMarks, z);
        addToClass(sums, marks, z < d.zpUnom.size() ? d.zpUnom[z] : 0.0, v, zm);
        rows.append(marked(resultRow("B " + textAt(d.zpKeys, z), "Всего по " + textAt(d.zpNames, z),
                                     v, 3, true),
                           zm));
    }
    addClassRows(rows, sums, marks, true);
    rows.append(marked(resultRow("SUM", "Всего по РЭС", sums.total, 3, true), marks.total));
    // The caller gets the unrounded sums, not the figures as printed in the rows.
    if (sumsOut)
        *sumsOut = sums;
    return rows;
}

PoteriHeader currentPoteriHeader(const QString &npes, const QString &nres)
{
    return {pMec, pYear, npes, nres, calcTypeCode(pr_Bal, p_tranz, pk_Nagr)};
}

bool poteriFileWrite(const PoteriHeader &h, const TableRows &rows, FileWrite *file,
                     QString *unusable)
{
    ResPoter block;
    block.period = h.period;
    block.year = h.year;
    block.npes = h.npes;
    block.nres = h.nres;
    block.type = h.type;
    block.rows = rows;
    // a result that is no usable number never reaches the file (nor the archive)
    const QString bad = unusableValue(block);
    if (!bad.isEmpty()) {
        // unusable is set only on this path and is not cleared elsewhere. Callers pass it in
        // empty, so that an empty text after a failure means the document itself could not be
        // made.
        if (unusable)
            *unusable = bad;
        return false;
    }
    QString error;
    file->path = Lorva_PATH + "poteri.xml";
    file->data = arxivXmlBytes({block}, &error);
    // Path and data are filled in even when this is false, so file may be used only after true.
    return error.isEmpty();
}

bool writePoteriFile(const PoteriHeader &h, const TableRows &rows, QString *unusable)
{
    FileWrite file;
    // Nothing is written unless the document was made, so the previous file survives a refusal.
    return poteriFileWrite(h, rows, &file, unusable) && writeFileAtomic(file.path, file.data);
}

namespace {
void showUnwritable(const QString &unusable)
{
    // A named value points the user to the source data; without one the general write failure text
    // is shown.
    if (!unusable.isEmpty())
        ShowError("Ошибка", "Результаты расчета не записаны в файл " + Lorva_PATH
                                  + "poteri.xml: итог вне допустимых пределов (" + unusable
                                  + "). Проверьте исходные данные");
    else
        ShowError("Ошибка", writeFailureText(Lorva_PATH + "poteri.xml"));
}
}  // namespace

bool poteriForCommit(const PoteriHeader &header, const TableRows &rows, FileWrite *file)
{
    QString unusable;
    if (poteriFileWrite(header, rows, file, &unusable))
        return true;
    showUnwritable(unusable);
    return false;
}

