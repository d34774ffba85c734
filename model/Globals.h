#pragma once
// Shared state of the program: current-object keys, period and calculation
// settings, working directory, and the table schema.
#include <QString>
#include <QStringList>
#include <QVector>

// One model table in memory: rows of text values in the order of the
// attribute list the table was read with.
using TableRow = QStringList;
using TableRows = QVector<QStringList>;

// The 24 loss results of a feeder or supply centre, positions 0..23:
// ener_stor, lenerp, w_storf, lener04, lener04s, dwpsuml, dwpsumt, dwpsumn,
// dwpsumxx, dwpsumIz, dwpsxx, dwpss, dwp04, dwpall, d_u, sump, sump04,
// dpsuml, dpsumt, dpsumn, dpsumxx, dpsum, dp04, dpsall
using LossVector = QVector<double>;
constexpr int kLossVectorSize = 24;

// Current-object keys
extern QString NPES, NRES, NZP, NFID, NLIN;
extern int UROV;
extern QStringList pNameRas;

// Period and settings
extern QString pMec;        // "1".."12", "13" for the whole year
extern QString pYear;
extern QString NamePeriod;
extern int TmRas;           // days of the period
extern double pT_sr;
extern double pT_RES;
extern double pHoly;
extern double pk_Nagr;
extern int pr_Bal, p_tranz, p_Iz;
extern double UNOM;

extern QString Lorva_PATH;  // working directory followed by "/"
extern double m_iScale;

// Table schema
extern const QStringList attrPES, attrRES, attrZP, attrFid, attrUchFid, attrFid04,
    attrUch04, attrArx, attrL, attrTR;

// Puts every global back to its start-up value (used by tests).
void resetGlobals();

// The period and calculation settings a run was started with.
struct RunSettings {
    QString period, year, namePeriod;
    int days = 0;
    double tAverage = 0, kNagr = 1;
    int bal = 0, tranz = 0, iz = 0;

    static RunSettings current();
    // Puts them into the settings globals.
    void apply() const;
};

// Saves the current-object keys, the per-object settings and the period and
// calculation settings on construction and puts them back on destruction,
// however the scope is left.
class CurrentObjectScope
{
public:
    CurrentObjectScope();
    ~CurrentObjectScope();
    CurrentObjectScope(const CurrentObjectScope &) = delete;
    CurrentObjectScope &operator=(const CurrentObjectScope &) = delete;

private:
    QString m_Npes, m_Nres, m_Nzp, m_Nfid, m_Nlin;
    double m_Unom, m_TRes;
    RunSettings m_Settings;
};
