#pragma once
// The mean-load calculation of one supply centre as the enterprise and
// district runs use it: the engine object is created, called once, its
// results are taken over and it is deleted.
#include "Globals.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct ZpCalcResult {
    LossVector totals;              // m_ZpTotals
    QString name;                   // m_ZpName
    TableRows rows04;               // m_Rows04
    QStringList log;                // m_Log
    QStringList fidNames;           // m_FidNames
    QStringList fidKeys;            // m_FidKeys
    QVector<LossVector> fidResults; // m_FidResults
};

// Calculates every feeder of the supply centre named by NPES, NRES, NZP with
// pT_RES and UNOM as they stand; report 1 writes the centre's own pages.
using ZpCalculator = std::function<ZpCalcResult(int report)>;

// The calculator the runs use; the engine unless replaced.
ZpCalculator zpCalculator();
// Replaces the calculator (an empty one restores the engine).
void setZpCalculator(ZpCalculator calculator);
