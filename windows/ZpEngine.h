#pragma once
// The mean-load calculation of one supply centre as the enterprise and
// district runs use it, and the run over their centres.
#include "CentreRun.h"
#include "Globals.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct RunSettings;

using ZpCalcResult = CentreResult;

// Calculates every feeder of the supply centre named by NPES, NRES, NZP with
// pT_RES and UNOM as they stand; report 1 writes the centre's own pages.
using ZpCalculator = std::function<ZpCalcResult(int report)>;

// The calculator the runs use; the engine unless replaced.
ZpCalculator zpCalculator();
// Replaces the calculator (an empty one restores the engine).
void setZpCalculator(ZpCalculator calculator);

// A centre of an enterprise or district run.
struct ZpRunCentre {
    CentreJob job;
    double unom = 0;
};

// Calculates the centres with the run's settings and hands each result to
// take(i, result) on this thread, in order; take returning false ends the
// run. The engine without centre pages (report 0) runs the centres on worker
// threads (calc::runCentresMeanLoad); a calculator put in its place, or one
// writing pages, runs one centre at a time with the current-object globals
// set for it. The globals are as before afterwards.
void runZpCentres(const QVector<ZpRunCentre> &centres, const RunSettings &settings, int report,
                  const std::function<bool(int, ZpCalcResult &)> &take);
