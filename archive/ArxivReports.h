#pragma once
// Archive blocks as the archive window holds them, the combining of several
// periods and the two loss report bodies drawn from them.
#include "ArxivFile.h"
#include "Globals.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One archive block of the window: the selection mark, the header texts and
// the result rows (27 texts each in attrArx order).
struct RaionPot {
    bool sel = false;
    QString year;
    QString period;
    QString npes;
    QString nres;
    QString type;
    TableRows rows;      // decoded when asked for (CDlgArxiv::recordRows)
    quint64 digest = 0;  // of the stored block the rows were read from (0: unknown)
    int begin = -1, end = -1;  // where the rows still to decode lie (-1: rows decoded)
};

// Column positions of a result row.
namespace arx {
enum Column {
    Id = 0, Name, EnerStor, Lenerp, EnerSum, WStorf, Lener04, Lener04s,
    Dwpsuml, Dwpsumt, Dwpsumn, Dwpsumxx, DwpsumIz, Dwpsxx, Dwpss, Dwp04, Dwpall,
    DU, Sump, Sump04, Dpsuml, Dpsumt, Dpsumn, Dpsumxx, Dpsum, Dp04, Dpsall,
    Count
};
}

// A stored block as the window shows it: a dwpsxx of exactly "0.000" takes
// the dwpsumxx text.
RaionPot raionPotFromBlock(const ResPoter &block);
// The same rule on rows read later.
void showNoLoadSums(TableRows &rows);

// A stored value as a number; a text that is not a number counts as 0.
double arxNumber(const QString &text);

// Rows of several periods added up: the first block's rows in their order;
// each later block adds, column 2 to 26, every row with the same id into
// them. A sum is exact, each stored value counted whole, and written with
// two decimals (halves away from zero); "—" when a value or the sum is no
// usable result. Rows only later blocks have are left out; a row no later
// block adds to keeps its texts. With one block its rows come back unchanged.
TableRows combineById(const QVector<const TableRows *> &blocks);
// The same with blocks given as their rows or as stored blocks, whose rows
// (with the window's rule of showNoLoadSums) are read as they are added and
// never kept; the first block's rows must be given.
struct ArxivRowsOf {
    const TableRows *rows = nullptr;  // the rows, or
    const QByteArray *data = nullptr; // the stored block at [begin, end) of data
    int begin = -1, end = -1;
    int whole = -1;  // arxivBlockWhole of the stored block (-1: not asked yet)
};
TableRows combineBlocksById(const QVector<ArxivRowsOf> &blocks);

// The period line of the reports and forms for the ticked periods (1..12 the
// months, 13 the year) of a year: runs of months as "январь – март", runs
// apart joined by ", ", then the year: "январь – февраль, апрель 2025 года";
// the year row alone "2025 год", with months after them ("…, 2025 год").
QString periodCaption(const QList<int> &periods, const QStringList &captions,
                      const QString &year);

// Why the ticked periods (1..12 the months, 13 the year) of a year cannot be
// added up: the year's record holds its months, so the year with months
// would count them twice; the months ticked are named as periodCaption
// names them (captions: the month names). Empty when they can.
QString periodMixRefusal(const QList<int> &periods, const QStringList &captions,
                         const QString &year);

// The condition captions of a calculation type ("100" and the like), in
// the order balance ownership, transit flows, load correction.
QString typeCaptions(const QString &type);

// Row background and bold start of the report rows, by id.
QString reportRowColor(const QString &id);
bool reportRowBold(const QString &id);

// percentage text of value against base, or empty when base*0.01 <= 0
QString percentText(const QString &value, const QString &base, const QString &none);

// Bodies for HtmlBody(…, 1). Model texts are escaped.
QStringList energyReportBody(const TableRows &rows, int iPES, const QString &captions);
QStringList powerReportBody(const TableRows &rows);

extern const char *const kEnergyReportTitle;  // "Расчет потерь электроэнергии (архив)"
extern const char *const kPowerReportTitle;   // "Расчет потерь мощности (архив)"
