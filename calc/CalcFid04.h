#pragma once
// Energy losses and voltage loss of the 0.4 kV network of one feeder, line by
// line, by empirical formulas. The constructor does the whole calculation.
#include "Globals.h"

#include <QString>
#include <QStringList>
#include <QVector>

class CalcFid04
{
public:
    // "Оценка потерь в сети 0.4 кВ по фидеру " + the feeder's name: the page
    // of the estimate of the 0.4 kV lines table.
    static QString estimatePageTitle(const QString &feederName);

    // Reads the feeder row (NPES, NRES, NZP, nfid) from fider and its lines
    // from fider04. mode 1: the energy is the feeder's ener04 and the page
    // estimatePageTitle(feeder's name) is written and shown; mode above 1:
    // the page with the given energy; mode 0: only computed.
    CalcFid04(QString nfid, int mode, double energy);
    // The same with the rows already at hand: the feeder's fider row (columns
    // attrFid; nullptr when there is none) and its fider04 rows in table
    // order (columns attrFid04); tRes the district's temperature (pT_RES
    // for the constructor above).
    CalcFid04(const QStringList *fiderRow, const TableRows &lines, int mode, double energy,
              double tRes);
    ~CalcFid04();

    QVector<QStringList> m_Rows;  // kind "0" per line, "1" the feeder total, then 18 cells
    double m_dW04 = 0;            // loss energy, thousand kWh
    double m_W04 = 0;             // energy into the 0.4 kV network, thousand kWh
    double m_W04own = 0;          // part of it in lines with a length, at most m_W04
    QStringList m_Warnings;       // calculation warnings ("*" weights)
    bool m_Finite = true;         // false: the data gave no usable numbers (no rows then)

private:
    double m_TRes = 20;
    void Calculate(const QStringList *fiderRow, const TableRows &lines, int mode, double energy);
};
