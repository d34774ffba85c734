#pragma once
// Result rows of an enterprise or district calculation: voltage-class sums,
// the rows of the current-result file and its writing.
#include "FeederOutcome.h"
#include "FileUtil.h"
#include "Globals.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Position of the voltage loss d_u in a LossVector.
constexpr int kLossDu = 14;

// Voltage class of a supply centre by its nominal voltage (kV):
// 0 below 7 kV ("6kV"), 1 from 7 to 12 kV ("10kV"), 2 above 12 kV ("20kV").
int voltageClass(double unom);

// A number text of the model; a text that is no number reads as 0.
double numberOf(const QString &text);

// A zero LossVector.
LossVector zeroLoss();

// Adds v into sum element by element; the voltage loss takes the larger of
// the two (never below 0), since a sum of percentages means nothing.
void addLossMaxDu(LossVector &sum, const LossVector &v);

// Adds v into sum element by element, d_u included.
void addLoss(LossVector &sum, const LossVector &v);

// A result row: id, name, ener_stor, lenerp, ener_sum, then the vector from
// w_storf on; values with the given decimals, ener_sum always with three;
// d_u left empty when emptyDu is set. A value that is no usable result
// (resultText) is kNoResult.
QStringList resultRow(const QString &id, const QString &name, const LossVector &v,
                      int decimals = 3, bool emptyDu = false);

// The switches of a calculation as three "0"/"1" characters.
QString calcTypeCode(int prBal, int pTranz, double kNagr);

// What an enterprise run collects.
struct PesRunData {
    QStringList resNames;
    QStringList resKeys;
    QVector<int> resZpBounds;     // 0, then the centre count after each district
    QStringList zpNames;
    QStringList zpKeys;
    QVector<double> zpUnom;
    QVector<LossVector> zpResults;
    QVector<calc::FigureMarks> zpMarks;  // what each centre's totals hold and miss
};

// What a district run collects.
struct ResRunData {
    QStringList zpNames;
    QStringList zpKeys;
    QVector<double> zpUnom;
    QVector<LossVector> zpResults;
    QStringList feederNames;
    QStringList feederKeys;
    QVector<LossVector> feederResults;
    QVector<int> zpFeederBounds;  // 0, then the feeder count after each centre
    QVector<calc::FigureMarks> zpMarks;      // what each centre's totals hold and miss
    QVector<calc::FigureMarks> feederMarks;  // what each feeder's figures hold
};

// The sums a set of result rows is built from.
struct LossSums {
    LossVector total;
    LossVector class6;
    LossVector class10;
    LossVector class20;
};

// Result rows of an enterprise run: per district its centres and the "B "
// subtotal, the class rows with energy, "SUM"; every row with its marks
// (calc::setRowMarks), a total with those of the centres it holds.
TableRows buildPesResultRows(const PesRunData &data, LossSums *sums = nullptr);

// Result rows of a district run: per centre its feeders and the "B "
// subtotal, the class rows with energy, "SUM"; marked as the enterprise's.
TableRows buildResResultRows(const ResRunData &data, LossSums *sums = nullptr);

// Header of the current-result file.
struct PoteriHeader {
    QString period;  // pMec
    QString year;    // pYear
    QString npes;
    QString nres;    // "0" for an enterprise calculation
    QString type;    // calcTypeCode
};

// The header for the current settings.
PoteriHeader currentPoteriHeader(const QString &npes, const QString &nres);

// The file Lorva_PATH + "poteri.xml" for the rows, for a commit of several
// files; false (and unusable naming it, or an empty unusable when the
// document could not be made) when rows hold a value that is no usable
// result.
bool poteriFileWrite(const PoteriHeader &header, const TableRows &rows, FileWrite *file,
                     QString *unusable = nullptr);

// Writes Lorva_PATH + "poteri.xml" atomically. Returns false when it could
// not be written; the previous file then stays as it was. Rows holding a
// value that is no usable result are not written: unusable then names it.
bool writePoteriFile(const PoteriHeader &header, const TableRows &rows,
                     QString *unusable = nullptr);

// poteriFileWrite for a window's run, whose commit writes it with the feeder
// cells the run changed: rows it cannot write are shown as savePoteriFile
// shows them (false).
bool poteriForCommit(const PoteriHeader &header, const TableRows &rows, FileWrite *file);
