#include "ZpEngine.h"

#include "CalcSession.h"
#include "CLevelDlg.h"
#include "CommandReads.h"
#include "LossRows.h"
#include "UiSeam.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace {

ZpCalcResult engineCalc(int report)
{
    return calc::calcCentreMeanLoad(CentreJob{NPES, NRES, NZP, pT_RES}, report);
}

ZpCalculator &current()
{
    static ZpCalculator calculator;
    return calculator;
}

} // namespace

ZpCalculator zpCalculator()
{
    return current() ? current() : ZpCalculator(engineCalc);
}

void setZpCalculator(ZpCalculator calculator)
{
    current() = std::move(calculator);
}

void runZpCentres(const QVector<ZpRunCentre> &centres, const RunSettings &settings, int report,
                  const std::function<bool(int, ZpCalcResult &)> &take)
{
    if (!current() && report == 0) {
        CurrentObjectScope scope;
        settings.apply();  // the period and settings the engine reads
        QVector<CentreJob> jobs;
        jobs.reserve(centres.size());
        for (const ZpRunCentre &c : centres)
            jobs.append(c.job);
        calc::runCentresMeanLoad(jobs, take);
        return;
    }
    const ZpCalculator calculate = zpCalculator();
    for (int i = 0; i < centres.size(); ++i) {
        const ZpRunCentre &c = centres[i];
        ZpCalcResult r;
        {
            CurrentObjectScope scope;
            settings.apply();
            NPES = c.job.npes;
            NRES = c.job.nres;
            NZP = c.job.nzp;
            UNOM = c.unom;
            pT_RES = c.job.tRes;
            r = calculate(report);
        }
        if (!take(i, r))
            return;
    }
}

void CentreLists::clearCentres()
{
    m_ZpResults.clear();
    m_ZpNames.clear();
    m_ZpKeys.clear();
    m_ZpUnom.clear();
    m_Table04.clear();
    m_Estimated.clear();
    m_EstimatedKeys.clear();
    m_ZpEstimated.clear();
    m_FeederNotes.clear();
}

LevelRunEnd runLevelCentres(QObject *window, WaitScope &wait, const RunSettings &settings,
                            int report, CentreLists &lists,
                            const std::function<QVector<LevelCentre>(const TableRows &zentr)> &choose,
                            const std::function<void(int, ZpCalcResult &)> &take,
                            const std::function<bool(FileWrite *)> &results)
{
    const QPointer<QObject> self(window);
    LevelRunEnd end;
    CalcSession session;
    const TableRows zentr = session.Rows("zentr", attrZP, "ZP");
    const int cNzp = attrZP.indexOf("nzp");
    const int cUnom = attrZP.indexOf("unom");
    const QVector<LevelCentre> chosen = choose(zentr);
    // the centres of an object whose tables were not read whole are not
    // calculated (the districts of an enterprise, its centres)
    if (!commandMayWrite()) {
        end.stopped = true;
        return end;
    }
    const int total = chosen.size();
    wait.step(QString(), 0, total);  // nothing calculated yet

    QVector<ZpRunCentre> centres;
    centres.reserve(total);
    for (const LevelCentre &c : chosen)
        centres.append(c.centre);
    int done = 0;
    runZpCentres(centres, settings, report, [&](int k, ZpCalcResult &r) {
        if (!self) {  // went away while the centres ran
            end.gone = true;
            return false;
        }
        const QStringList &zp = zentr[chosen[k].zentrRow];
        lists.m_ZpResults.append(r.totals.size() == kLossVectorSize ? r.totals : zeroLoss());
        lists.m_ZpNames.append(r.name);
        lists.m_ZpKeys.append(zp[0] + "," + zp[1] + "," + zp[cNzp]);
        lists.m_ZpUnom.append(numberOf(zp[cUnom]));
        lists.m_Table04 += r.rows04;
        bool estimated = false;
        for (int f = 0; f < r.fidNames.size(); ++f) {
            if (!calc::isEstimate(r.fidGaps.value(f), r.fidResults.value(f)))
                continue;
            lists.m_Estimated.append({r.name, QString(r.fidNames[f]).replace("<br>", " "),
                                      r.fidGaps[f]});
            lists.m_EstimatedKeys.append(r.fidKeys.value(f));
            estimated = true;
        }
        lists.m_ZpEstimated.append(estimated);
        lists.m_FeederNotes += feederNotes(r.name, r.fidNames, r.log, r.fidGaps, r.fidFits);
        take(k, r);
        wait.step(QString::fromUtf8("Расчет ") + r.name, ++done, total);
        QCoreApplication::processEvents();
        end.gone = !self;  // the window went away while events were let through
        return !end.gone;
    });
    if (end.gone)
        return end;  // the session writes the feeder cells alone
    if (!commandMayWrite()) {
        end.stopped = true;
        return end;  // the session writes nothing
    }
    FileWrite file;
    QVector<FileWrite> files;
    if (results(&file))
        files.append(file);
    bool written = false;
    session.Flush(files, &written);
    end.written = !files.isEmpty() && written;
    return end;
}
