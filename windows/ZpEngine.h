#pragma once
// The mean-load calculation of one supply centre as the enterprise and
// district runs use it, and the run over their centres.
#include "CentreRun.h"
#include "FeederNotes.h"
#include "FileUtil.h"
#include "Globals.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct RunSettings;
class QObject;
class WaitScope;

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

// What the enterprise and district runs keep of every centre of their last
// run, in run order.
struct CentreLists {
    QVector<LossVector> m_ZpResults;  // the centres' totals
    QStringList m_ZpNames;
    QStringList m_ZpKeys;             // npes,nres,nzp
    QVector<double> m_ZpUnom;
    QVector<QStringList> m_Table04;   // the 0.4 kV rows of every centre
    // as the feeders' outcomes say: the feeders named under the pages'
    // tables (estimates, balances not met, not calculated), what each
    // centre's totals hold and miss, the method each centre was calculated
    // with and the one set for it (tip_ras)
    QVector<calc::NotedFeeder> m_Noted;
    QVector<calc::FigureMarks> m_ZpMarks;
    QStringList m_ZpMethods;
    QVector<int> m_ZpOwnTipRas;
    // the feeders not calculated or calculated with a warning
    QVector<FeederNote> m_FeederNotes;

    void clearCentres();
    // What all the centres' totals hold and miss.
    calc::FigureMarks allMarks() const;
    // The lines under the pages of the run naming the method each centre
    // was calculated with, and why a centre set for daily graphs shows other
    // figures than in its own window.
    QStringList methodNoteLines() const;
};

// A centre of an enterprise or district run and its row of zentr.
struct LevelCentre {
    ZpRunCentre centre;
    int zentrRow = -1;
};

// How an enterprise or district run ended.
struct LevelRunEnd {
    bool gone = false;     // the window went away while the centres ran
    bool stopped = false;  // a table it needs was not read whole (told): nothing written
    bool written = false;  // the result file was written
};

// The centre loop of the enterprise and district runs, inside one
// calculation session (one read of every table): choose names the centres
// from zentr as the session read it; each centre's result goes into lists
// and then to take(k, result), in order, while the waiting window names the
// centre and events are let through (lists first, then take). When all have run, results() gives the
// run's result file (false: none to write), written in one commit with the
// feeder cells the centres changed (a kill leaves both old or both new).
// Nothing is kept or written once window has gone, nor when a table the run
// read was not read whole (it stops before its centres when it knows then).
LevelRunEnd runLevelCentres(QObject *window, WaitScope &wait, const RunSettings &settings,
                            int report, CentreLists &lists,
                            const std::function<QVector<LevelCentre>(const TableRows &zentr)> &choose,
                            const std::function<void(int, ZpCalcResult &)> &take,
                            const std::function<bool(FileWrite *)> &results);
