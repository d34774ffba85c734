#pragma once
// Rows of the 0.4 kV loss table: the kind ("0" a line, "1" a feeder's total,
// "2" a centre's, "3" a district's, "4" an enterprise's), then 18 cells. A
// total row carries after its cells the unrounded values of cells 3-18, so
// that a total over totals is the rounded sum of unrounded values: one
// quantity prints one figure wherever it stands.
#include <QString>
#include <QStringList>
#include <QVector>

namespace calc {

constexpr int kCells04 = 18;

// Decimals of cell c: the line count none, energies and losses (thousand
// kWh, cells 13-16) three, the rest two.
int decimals04(int c);

// Puts the unrounded values v[3] .. v[18] after the 18 cells of row.
void setExact04(QStringList &row, const double (&v)[kCells04 + 1]);

// The unrounded value of cell c (3..18) of a row: the one it carries, else
// the cell's text (a text that is no number reads as 0, no result as NaN).
double exact04(const QStringList &row, int c);

// The total row over the rows of kind `of` among rows [from, to): kind,
// "Всего по " + name, an empty type cell, then cells 3-6 and 13-16 summed,
// 7-12 averaged over the rows with lines (cell 3 above 0), 17 the losses in
// % of the energy (noEnergy when there is none), 18 the largest; every cell
// rounded from the unrounded values, a zero left empty. It carries its
// unrounded values.
QStringList total04Row(const QVector<QStringList> &rows, int from, int to, const QString &of,
                       const QString &kind, const QString &name,
                       const QString &noEnergy = QString());

}  // namespace calc
