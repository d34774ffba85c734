/*
 * Calculates the mean-load losses of a list of supply centres and gathers the results for an
 * enterprise or district run. runLevelCentres opens one session, lets its caller choose centres
 * from the table that session read, and passes them to runZpCentres, which either gives the whole
 * batch to the engine or sets the globals and calculates one centre at a time. Each result comes
 * back through a callback that fills CentreLists, hands it to the caller and lets events through;
 * returning false ends the run. The result file and the changed cells are then flushed through the
 * same session.
 */
#include "ZpEngine.h"

#include "CalcSession.h"
#include "CLevelDlg.h"
#include "CommandReads.h"
#include "HtmlReport.h"
#include "LossRows.h"
#include "UiSeam.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace {

ZpCalcResult engineCalc(int report)
{
    // The job is built from the globals at the moment of the call, so the caller must have set
    // them for the centre it wants.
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
    // A replaced calculator has to be called once per centre, so it never takes this path. The
    // jobs carry the keys and temperature of their centres, which leaves just the settings to be
    // set globally; the scope keeps them in force until the batch returns.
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
            // The scope ends before take is called, so take sees the caller's globals and not
            // those of centre i. Its end also undoes the settings, which is why they are applied
            // again on each turn.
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
    // Names, keys, methods and the other lists with one entry per centre are matched by index, so
    // they must be emptied together; a list left filled would pair the next run's centres with old
    // values.
    m_ZpResults.clear();
    m_ZpNames.clear();
    m_ZpKeys.clear();
    m_ZpUnom.clear();
    m_Table04.clear();
    m_Noted.clear();
    m_ZpMarks.clear();
    m_ZpMethods.clear();
    m_ZpOwnTipRas.clear();
    m_FeederNotes.clear();
}

QStringList CentreLists::methodNoteLines() const
{
    // the centres by method, in run order
    QStringList methods;
    QVector<QStringList> centres;
    QStringList ownGraphs;  // set for daily graphs, calculated otherwise
    const QString graphs = calc::methodName(true, 3);
    for (int z = 0; z < m_ZpNames.size(); ++z) {
        const QString method = m_ZpMethods.value(z);
        if (method.isEmpty())
            continue;
        const QString name = "«" + HtmlEsc(m_ZpNames[z]) + "»";
        int i = methods.indexOf(method);
        if (i < 0) {
            methods << method;
            centres.append(QStringList());
            i = methods.size() - 1;
        }
        centres[i] << name;
        // Noted when the centre's own setting is 3 but the method used differs from the name that
        // setting gives.
        if (m_ZpOwnTipRas.value(z) == 3 && method != graphs)
            ownGraphs << name;
    }
    QStringList lines;
    if (methods.size() == 1) {
        lines << (centres[0].size() == 1
                      ? "<p>ЦП " + centres[0][0] + " рассчитан методом " + HtmlEsc(methods[0])
                            + ".</p>\n"
                      : "<p>Все ЦП рассчитаны методом " + HtmlEsc(methods[0]) + ".</p>\n");
    } else if (methods.size() > 1) {
        QStringList parts;
        for (int i = 0; i < methods.size(); ++i)
            parts << "методом " + HtmlEsc(methods[i]) + " — ЦП " + centres[i].join(", ");
        lines << "<p>Методы расчета: " + parts.join("; ") + ".</p>\n";
    }
    if (!ownGraphs.isEmpty())
        lines << "<p>Для ЦП " + ownGraphs.join(", ")
                     + " задан расчет по суточным графикам, но расчет района или предприятия "
                       "ведется методом средних нагрузок: цифры "
                     + (ownGraphs.size() == 1 ? "этого ЦП" : "этих ЦП")
                     + " отличаются от расчета в окне ЦП по суточным графикам.</p>\n";
    return lines;
}

calc::FigureMarks CentreLists::allMarks() const
{
    calc::FigureMarks all;
    for (const calc::FigureMarks &m : m_ZpMarks)
        all.add(m);
    return all;
}

LevelRunEnd runLevelCentres(QObject *window, WaitScope &wait, const RunSettings &settings,
                            int report, CentreLists &lists,
                            const std::function<QVector<LevelCentre>(const TableRows &zentr)> &choose,
                            const std::function<void(int, ZpCalcResult &)> &take,
                            const std::function<bool(FileWrite *)> &results)
{
    // Becomes null when the window is destroyed, which can happen while events are let through;
    // the raw pointer would not show it.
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
        // centres was filled from chosen one for one, so k is valid for both, and zentrRow leads
        // back to the centre's row in the session's table.
        const QStringList &zp = zentr[chosen[k].zentrRow];
        // Totals of an unexpected size are stored as zeros, not skipped, so that this list stays
        // in step with the names and keys.
        lists.m_ZpResults.append(r.totals.size() == kLossVectorSize ? r.totals : zeroLoss());
        lists.m_ZpNames.append(r.name);
        // Keys "1", "2" and "7" are joined as "1,2,7".
        lists.m_ZpKeys.append(zp[0] + "," + zp[1] + "," + zp[cNzp]);
        lists.m_ZpUnom.append(numberOf(zp[cUnom]));
        lists.m_Table04 += r.rows04;
        for (const calc::FeederOutcome &o : qAsConst(r.outcomes))
            if (calc::noted(o))
                lists.m_Noted.append({r.name, o});
        lists.m_ZpMarks.append(r.marks);
        lists.m_ZpMethods.append(r.method);
        lists.m_ZpOwnTipRas.append(r.ownTipRas);
        lists.m_FeederNotes += feederNotes(r.name, r.fidKeys.size(), r.outcomes);
        take(k, r);
        // Counted after the calculation: the first of 4 centres moves the progress to 1 of 4.
        wait.step(QString::fromUtf8("Расчет ") + r.name, ++done, total);
        // Handling events can destroy the window, so this comes after lists and take have finished
        // with the result. The test that follows stops the run before another result is handed
        // over.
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
    // When results returns false, Flush still runs with an empty file list so that the changed
    // feeder cells are saved, and end.written stays false.
    if (results(&file))
        files.append(file);
    bool written = false;
    session.Flush(files, &written);
    end.written = !files.isEmpty() && written;
    return end;
}
