#include "ZpEngine.h"

#include "CLevelDlg.h"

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
