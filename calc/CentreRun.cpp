/*
 * Calculates the mean load of a list of centres and hands each result to a callback in list order.
 * With an active session and no centre listed twice, the work may be spread over threads;
 * otherwise the centres run one after another. In the threaded case the session is filled
 * beforehand, and changed feeder rows are held in each result until the calling thread writes them
 * back. A callback returning false ends the run.
 */
#include "CentreRun.h"

#include "CalcSession.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <QSet>

#include <atomic>
#include <memory>

namespace calc {

CentreResult calcCentreMeanLoad(const CentreJob &centre, int report, bool onThread)
{
    auto calc = std::make_unique<CalcRadial>(centre);
    // On a thread there is no progress from inside the calculation, and feeder changes are kept
    // for the caller to apply.
    calc->m_ReportProgress = !onThread;
    calc->m_KeepFiderChanges = onThread;
    calc->CalcUR(QString(), 0, onThread ? 0 : report, 0, 0);
    CentreResult r;
    r.totals = std::move(calc->m_ZpTotals);
    r.name = std::move(calc->m_ZpName);
    r.rows04 = std::move(calc->m_Rows04);
    r.log = std::move(calc->m_Log);
    r.fidNames = std::move(calc->m_FidNames);
    r.fidKeys = std::move(calc->m_FidKeys);
    r.fidResults = std::move(calc->m_FidResults);
    r.marks = calc->CentreMarks();
    r.outcomes = std::move(calc->m_FidOutcomes);
    r.method = calc->m_MethodName;
    r.ownTipRas = calc->m_ZpOwnTipRas;
    r.fiderChanged = std::move(calc->m_FiderChanged);
    r.fiderRows = std::move(calc->m_FiderChangedRows);
    return r;
}

void runCentresMeanLoad(const QVector<CentreJob> &centres,
                        const std::function<bool(int, CentreResult &)> &take)
{
    CalcSession *session = CalcSession::active();
    bool apart = true;
    QSet<QString> keys;
    for (const CentreJob &c : centres) {
        // The separator keeps keys apart that would join alike, such as "1" + "23" and "12" + "3".
        const QString key = c.npes + QChar(0x1f) + c.nres + QChar(0x1f) + c.nzp;
        if (keys.contains(key)) {
            apart = false;
            break;
        }
        keys.insert(key);
    }
    const int threads = session && apart ? qMin(largeFileThreads(), int(centres.size())) : 1;
    if (threads <= 1) {
        for (int i = 0; i < centres.size(); ++i) {
            CentreResult r = calcCentreMeanLoad(centres[i], 0);
            if (!take(i, r))
                return;
        }
        return;
    }

    // every table a centre reads, read and indexed here, in the order one
    // centre reads them: the threads then only read the session
    session->ReadForMeanLoad();
    QVector<CentreResult> results(centres.size());
    std::atomic<int> next{0}, finished{0};
    runOnThreads(threads, [&](int job) {
        // The atomic counter gives each index to one thread only, so no two write the same element
        // and no lock is needed.
        for (int i = next++; i < centres.size(); i = next++) {
            results[i] = calcCentreMeanLoad(centres[i], 0, true);
            const int n = ++finished;
            if (job == 0)  // the one job that may tell the waiting window
                WaitProgress(QStringLiteral("Расчет ") + results[i].name, n, centres.size());
        }
    });
    for (int i = 0; i < results.size(); ++i) {
        CentreResult &r = results[i];
        // Done before take, in list order. After a stop, the changes of later centres are not
        // applied.
        session->SetFiderRows(r.fiderChanged, r.fiderRows);
        r.fiderChanged.clear();
        r.fiderRows.clear();
        if (!take(i, r))
            return;
        // Frees each centre's data once it has been taken.
        r = CentreResult();
    }
}

}  // namespace calc
