#pragma once
// Loss summary pages of an enterprise or district run: the 0.4-20 kV table
// built from the result rows and the 0.4 kV table built from the 0.4 kV
// report rows (kind, then 18 cells).
#include "Globals.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// Page titles; the show buttons open the same pages again.
QString lossPageTitle(const QString &objectName);    // "Потери в сети 0,4-20 кВ " + name
QString loss04PageTitle(const QString &objectName);  // "Потери в сети 0.4 кВ " + name

// Opens a report page written earlier; before there is one the user is
// told that the calculation makes it.
void showReportPage(const QString &title);
// The same for a log of the working directory.
void showLogFile(const QString &name);

// "value / (base / 100)" with two decimals and " %", or " " when the base is
// not above 0.
QString lossPercent(double value, double base);

// Settings printed under the 0.4-20 kV table.
struct LossCaption {
    bool enterprise = false;
    double tRes = 20.0;      // district only
    int prBal = 0;
    int pTranz = 0;
    double kNagr = 1.0;
};
QString lossCaptionText(const LossCaption &c);

// Body lines of the 0.4-20 kV page: header, one row per result row coloured
// by its id, the closing line and the caption. The district table has the
// d_u column. A row's name is followed by what its marks say
// (calc::rowMarks: estimates, a balance not met, the feeders a total
// misses); note follows the caption.
QStringList lossPageLines(const TableRows &resultRows, const LossCaption &caption,
                          const QStringList &note = {});

// Total row over the supply-centre totals (kind "2") among rows [from, to)
// of table04: kind, "Всего по " + name, empty type, cells 3-18, rounded from
// the centres' unrounded values (calc::total04Row).
QStringList total04Row(const TableRows &table04, int from, int to, const QString &kind,
                       const QString &name);

// Body lines of the enterprise's 0.4 kV page: the supply-centre totals of
// each district closed by the district's total, then the enterprise's total;
// a note closes the table and follows it.
QStringList pes04PageLines(const TableRows &table04, const QStringList &resNames,
                           const QVector<int> &res04Bounds, const QString &pesName,
                           const QStringList &note = {});

// Body lines of the district's 0.4 kV page over every row of table04 (the
// district's total already appended last); a note closes the table and
// follows it.
QStringList res04PageLines(const TableRows &table04, const QStringList &note = {});
