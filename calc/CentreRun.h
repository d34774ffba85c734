#pragma once
// The mean-load calculation of a run over many supply centres (enterprise,
// district): one centre at a time, or the centres on worker threads when a
// calculation session holds the tables.
#include "CalcRadial.h"

#include <functional>

// What a run keeps of one centre's calculation.
struct CentreResult {
    LossVector totals;               // m_ZpTotals
    QString name;                    // m_ZpName
    TableRows rows04;                // m_Rows04
    QStringList log;                 // m_Log
    QStringList fidNames;            // m_FidNames
    QStringList fidKeys;             // m_FidKeys
    QVector<LossVector> fidResults;  // m_FidResults
    calc::FeederOutcomes outcomes;   // m_FidOutcomes: each feeder's outcome
    calc::FigureMarks marks;         // CentreMarks(): what the centre's totals hold and miss
    QString method;                  // m_MethodName: the method it was calculated with
    int ownTipRas = 1;               // the method set for the centre (3: daily graphs)
    // calculated on a thread: the fider rows it changed and their new texts,
    // not yet in the session
    QVector<int> fiderChanged;
    TableRows fiderRows;
};

namespace calc {
// The mean-load calculation of every feeder of the centre; report 1 writes
// the centre's own pages. onThread: no progress reports, no pages, and the
// fider cells it changes are kept in the result instead of the session.
CentreResult calcCentreMeanLoad(const CentreJob &centre, int report, bool onThread = false);

// Calculates every centre (no pages) and hands each result to take, on the
// calling thread, in the order of centres; take returning false ends the run.
// Inside a calculation session the centres run on worker threads (as many as
// largeFileThreads()), reading only the session's tables, while the waiting
// window is kept told; their results, and their fider cells to the session,
// are handed over once all have run. Without a session, or when two centres
// have the same keys (the later one reads what the earlier wrote), they run
// one after the other, each handed over as it is made.
void runCentresMeanLoad(const QVector<CentreJob> &centres,
                        const std::function<bool(int, CentreResult &)> &take);
}  // namespace calc
