#pragma once
// Network parameter reports: transformers and line sections below an
// enterprise, a district, a supply centre or a feeder, from the engine's
// statistics of each supply centre.
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

using ParRow = QVector<double>;
using ParRows = QVector<ParRow>;

// The four lists of the statistics of one supply centre's feeders.
struct ParamStats {
    ParRows fidParams;     // one summary per feeder, then the centre's
    ParRows fidParamsBal;  // the same on the company's balance
    ParRows transRows;     // per rated power, then the total row
    ParRows lineRows;      // per cross-section, then the total row
};

// Statistics of the listed feeders of centre nzp, enterprise and district
// taken from NPES and NRES as they stand.
ParamStats paramStats(const QString &nzp, const QStringList &fids);

enum class ParMean { RatedPower, CrossSection };

// Rows pooled by the whole part of element 0 (the first row of a key gives
// element 0), ascending, followed by a total row.
ParRows GroupParRows(const ParRows &rows, int n, ParMean kind);

// One row of the first table of the enterprise and district reports.
void ParRowHtml(QStringList &lines, const ParRow &a, const ParRow &b, const QString &colour,
                const QString &label, const QString &cellOpening);

// Tables of transformers and of line sections; label of the last (total)
// row; compact: the cell and line endings of the supply-centre and feeder
// reports.
QStringList transTableLines(const ParRows &rows, const QString &totalLabel, bool compact,
                            const QString &caption, const QString &bgcolor);
QStringList lineTableLines(const ParRows &rows, const QString &totalLabel, bool compact,
                           const QString &caption);

// Called before each supply centre: its name, its number (1-based) and the
// count; false stops the report.
using ParProgress = std::function<bool(const QString &zpName, int k, int total)>;

// Page lines of the reports. The object is given by its keys; the
// current-object keys are put back afterwards. Model names are escaped.
// *ok is set false when the progress callback stopped the report.
QStringList resParamLines(const QString &npes, const QString &nres, const QString &resName,
                          const ParProgress &progress = {}, bool *ok = nullptr);
QStringList pesParamLines(const QString &npes, const QString &pesName,
                          const ParProgress &progress = {}, bool *ok = nullptr);
QStringList zpParamLines(const QString &npes, const QString &nres, const QString &nzp,
                         const QString &zpName);
QStringList fidParamLines(const QString &npes, const QString &nres, const QString &nzp,
                          const QString &nfid);

// Page titles.
QString resParamTitle(const QString &name);  // enterprise and district
QString zpParamTitle(const QString &zpName);
QString fidParamTitle(const QString &fidName);

// Writes the report page of a district or enterprise with a waiting window,
// and opens it. alive() false (the window went away) stops it silently.
void writePesParamReport(const QString &npes, const QString &pesName,
                         const std::function<bool()> &alive = {});
void writeResParamReport(const QString &npes, const QString &nres, const QString &resName,
                         const std::function<bool()> &alive = {});
