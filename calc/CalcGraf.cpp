// Daily-graph method: 24 hourly load flows per feeder along its typical daily
// graph, summed over the days of the period; the maximum regime is the step
// where the feeder's graph is largest.
#include "CalcRadial.h"
#include "Katalog.h"
#include "ReportFiles.h"
#include "UiSeam.h"

#include <cmath>

namespace {
// An index of -1, as indexOf gives for an unknown column, or one past the end of a short row
// yields an empty string instead of an out-of-range read.
inline QString at(const QStringList &row, int j)
{
    return j >= 0 && j < row.size() ? row[j] : QString();
}
}  // namespace

// Runs one hour: the loads are scaled to hour h, the options and the fit task are set up, and
// FitLoads does the passes. The caller has to read the node arrays before the next hour overwrites
// them. The state argument goes from hour to hour: a collapse sets it to 2 and nothing here puts
// it back.
CalcRadial::GrafFlow CalcRadial::GrafStepFlow(int h, double Ph, double Uh, double W,
                                              double tg, double days,
                                              const QVector<double> &loadScale, int &state)
{
    GrafFlow r;
    const int nTr = m_LdP.size();
    QVector<double> loadP(nTr, 0.0);
    for (int t = 0; t < nTr; ++t) {
        const int g = m_LdGraph.value(t, 0);
        // m_LdGraph holds a row index into m_GrafValues. An index outside the table, or an hour
        // missing from the row, gives this load 0 for the hour.
        const double v = g >= 0 && g < m_GrafValues.size() ? m_GrafValues[g].value(h) : 0.0;
        loadP[t] = loadScale.value(t) * v;
    }
    double groups[3];
    LoadGroups(loadP, groups);
    // With no load at all there is nothing to fit, so the hour is logged and returned before ran
    // is set; the caller then leaves it out of its sums.
    if (nTr == 0 || groups[0] + groups[1] + groups[2] == 0) {
        m_Log.append("* Нулевой график на " + QString::number(h) + " ступени");
        return r;
    }
    r.ran = true;

    FlowOptions o;
    o.uNom = m_ZpUnom;
    o.uBase = Uh;
    o.uRef = Uh;
    o.A = 1;
    o.Z = 0;
    o.days = days;
    o.energies = false;
    o.insulation = false;

    // The hour starts from the same voltage at all nodes, so voltages of the hour before,
    // including the zeros set for unreached nodes, do not carry over.
    m_NodeU.fill(Uh, m_nNodes);
    FitTask t;
    t.P = Ph;
    t.tg = tg;
    // without an energy the loads are not fitted, and every pass is made
    t.fit = W > 0;
    t.checkP = W != 0;
    t.lossP = 0.01 * Ph;
    t.lossQ = 0.05 * Ph;
    t.limits = kStepLimits;
    t.passes = t.fit ? kFitPasses : kDampedPasses;
    r.fit = FitLoads(loadP, t, o, r.sums);
    if (r.fit.collapse)
        state = 2;
    // stopped with something undone: only a fit can leave its balance unmet
    r.fit.converged = r.fit.converged || state == 2 || !t.fit;
    return r;
}

// Blank lines and lines starting with ===== or ----- are taken as header; one line of another kind
// is enough for true.
bool CalcRadial::LogHasMessages() const
{
    for (const QString &line : m_Log) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1String("=====")) && !t.startsWith(QLatin1String("-----")))
            return true;
    }
    return false;
}

// Supplies RunFeeders with two callbacks, prepare for the feeder's graph and flow for its 24
// hours, then writes the log and the page. Returns 1 when no feeder was processed and 0 otherwise.
int CalcRadial::CalcGraf(QString nfid, int mode, int report, int html, int writeLog)
{
    // The column numbers are looked up once, on the first call, so attrFid must be filled by then
    // and keep its order afterwards.
    static const int cName = attrFid.indexOf("name");
    static const int cNomGraf = attrFid.indexOf("nom_graf");
    static const int cIndGraf = attrFid.indexOf("ind_graf");
    m_GraphVariant = true;
    m_MethodName = calc::methodName(true, m_ZpOwnTipRas);
    const bool wholeCentre = mode <= 0;

    // the feeder's graph: its sum and the steps of least and most load
    QVector<double> g;
    // Both callbacks capture these by reference: prepare writes them and flow reads them, so
    // prepare must have run for the same feeder before flow does.
    double G = 0, gMax = 0, k = 0, Pmin = 0, Pmax = 0;
    int hmax = 0;
    FeederSteps steps;
    steps.prepare = [&](const QStringList &row, double Wgiven) {
        // The feeder's own graph counts when nom_graf is not 0 and ind_graf is not "0". With
        // nom_graf 7 and ind_graf "0" the number m_ZpNomGraf is used; an empty ind_graf keeps 7.
        const int ownGraph = calc::integer(at(row, cNomGraf));
        const int graphNo =
            ownGraph != 0 && at(row, cIndGraf) != QLatin1String("0") ? ownGraph : m_ZpNomGraf;
        m_FidGraphNo = graphNo;
        const int graphRow = GraphRowByNumber(graphNo);
        g.fill(0.0, 24);
        if (graphRow >= 0)
            g = m_GrafValues[graphRow];
        G = 0;
        gMax = 0;
        double gMin = 1000000;
        int hmin = 0;
        hmax = 0;
        // Strict comparisons keep the earliest of equal hours: a peak of 5 at hours 9 and 18 gives
        // hmax 9, and a flat positive graph leaves both hmin and hmax at 0.
        for (int h = 0; h < 24; ++h) {
            G += g[h];
            if (g[h] < gMin) {
                gMin = g[h];
                hmin = h;
            }
            if (g[h] > gMax) {
                gMax = g[h];
                hmax = h;
            }
        }
        // k is the energy per graph unit. With Wgiven 2400 and G 48 it is 50, so an hour of value
        // 3 carries 150 over the whole period. Pmin and Pmax are such hourly energies too, not
        // powers.
        k = G > 0 ? Wgiven / G : 0.0;
        Pmin = k * g[hmin];
        Pmax = k * g[hmax];

        FeederPrep p;
        // without a graph the feeder cannot be spread over the day
        if (graphRow < 0) {
            p.noData = "*** Не найден суточный график " + QString::number(graphNo)
                       + " фидера. Фидер не рассчитывается";
            p.why = "нет суточного графика " + QString::number(graphNo);
        } else if (G <= 0) {
            p.noData = "*** Суточный график " + QString::number(graphNo)
                       + " фидера нулевой. Фидер не рассчитывается";
            p.why = "суточный график " + QString::number(graphNo) + " нулевой";
        }
        // Mean over peak: G 48 and gMax 4 give 2 / 4 = 0.5. A graph without a positive value gives
        // 1, which avoids dividing by zero.
        p.inputs = {k, G, Pmin, Pmax};
        // loads given by a load factor: the fill factor of the feeder's graph
        p.kz = gMax > 0 ? G / 24 / gMax : 1.0;
        return p;
    };
    steps.flow = [&](double W, double, double days, double tg) {
        // Hourly loads: each load's mean power spread along its own graph,
        // so that a graph in any unit gives the same loads.
        const int nTr = m_LdP.size();
        // Example: a mean power of 10 on a graph with sum 48 gives the scale 5; an hour of value 3
        // then loads 15, and the 24 hours still average 10.
        QVector<double> loadScale(nTr, 0.0);
        for (int t = 0; t < nTr; ++t) {
            const int gr = m_LdGraph.value(t, 0);
            const double sum = gr >= 0 && gr < m_GrafSums.size() ? m_GrafSums[gr] : 0.0;
            loadScale[t] = sum > 0 ? m_LdP[t] * 24 / sum : 0.0;
        }

        // the 24 steps
        const double unom = m_ZpUnom;
        int state = 0;
        double EA = 0, EL = 0, ET = 0, EX = 0, maxDrop = 0, sump = 0;
        double dPline24 = 0, dPtr24 = 0, XXown24 = 0, Pnotown24 = 0;
        bool peakStored = false;
        QVector<Overload> overloads;  // at the step of most load
        // A reference into the list, so the feeder's entry must already be its last one and
        // nothing may be appended to m_FidFits while it is in use.
        FeederFit &fit = m_FidFits.last();  // the steps stopped with something undone
        bool lastStepRan = false;  // the shares come from step 24 alone
        m_StepPh.fill(0.0, 24);
        m_StepPload.fill(0.0, 24);
        m_StepLoss.fill(0.0, 24);
        m_StepU.fill(0.0, 24);
        for (int h = 0; h < 24; ++h) {
            const double Eh = k * g[h];
            // The voltage rises linearly with the load, from m_ZpUmin at the least hour to
            // m_ZpUmax at the greatest; an hour midway gets the midpoint. A flat graph has no
            // range to divide by and takes the nominal voltage.
            const double Uh = Pmax - Pmin > 0
                                  ? m_ZpUmin + (m_ZpUmax - m_ZpUmin) * (Eh - Pmin) / (Pmax - Pmin)
                                  : m_ZpUnom;
            const double Ph = Eh / days;
            m_StepPh[h] = Ph;
            m_StepU[h] = Uh;
            const GrafFlow f = GrafStepFlow(h, Ph, Uh, W, tg, days, loadScale, state);
            // A skipped hour keeps its zeros in m_StepPload and m_StepLoss. If it is hour 23 or
            // hmax, lastStepRan or peakStored also stays false.
            if (!f.ran)
                continue;
            const Fit &ft = f.fit;
            if (W > 0) {
                fit.fitted = true;
                // The largest misfit is chosen by magnitude but stored with its sign: after 3, a
                // later -5 replaces it.
                if (std::abs(ft.misP) > std::abs(fit.misP))
                    fit.misP = ft.misP;
                if (std::abs(ft.misQ) > std::abs(fit.misQ))
                    fit.misQ = ft.misQ;
            }
            if (!ft.converged) {
                fit.met = false;
                fit.steps << h;
                fit.undone.add(ft.pOut, ft.misP, ft.qOut, ft.misQ, ft.uOut, f.sums.maxMove);
            }
            const FlowSums &s = f.sums;
            m_StepPload[h] = s.PLoad;
            m_StepLoss[h] = ft.loss;

            for (int n = 0; n < m_nNodes; ++n) {
                m_NodedWp[n] += m_NodedPmax[n] * days;
                m_NodedWq[n] += m_NodedQmax[n] * days;
                m_NodedWpxx[n] += m_NodedPxx[n] * days;
                m_NodedWqxx[n] += m_NodedQxx[n] * days;
                m_NodeWpflow[n] += m_NodePflow[n] * 1000 * days;
                m_NodeWqflow[n] += m_NodeQflow[n] * 1000 * days;
            }
            // Unreached nodes with a positive number show 0 instead of the starting voltage. This
            // must come before the peak copy below, which takes m_NodeU as it stands.
            for (int n = 1; n < m_nNodes; ++n)
                if (m_NodeLevel[n] < 0 && m_NodeNo[n] > 0)
                    m_NodeU[n] = 0;

            sump = s.PLoad * 1000;
            // After a collapse state stays 2, so the loss sums and the largest drop hold just the
            // hours before it.
            if (state == 0) {
                const double drop = unom > 0 ? s.maxDrop / unom * 100 : 0.0;
                maxDrop = qMax(maxDrop, drop);
                EA += (s.dPall + s.XXall) * days;
                EL += s.dPline * days;
                ET += s.dPtr * days;
                EX += s.XXown * days;
            }
            if (h == 23) {
                lastStepRan = true;
                Pnotown24 = s.Pnotown;
                if (state == 0) {
                    dPline24 = s.dPline;
                    dPtr24 = s.dPtr;
                    XXown24 = s.XXown;
                }
            }
            // The peak regime is copied at once, because the following hours overwrite the node
            // arrays.
            if (h == hmax && state == 0) {
                overloads = TransformerOverloads(m_NodePflow, m_NodeQflow, m_NodeU, 1);
                if (mode >= 1) {
                    m_PeakdP = m_NodedPmax;
                    m_PeakdQ = m_NodedQmax;
                    m_PeakU = m_NodeU;
                    m_PeakPflow = m_NodePflow;
                    m_PeakQflow = m_NodeQflow;
                    peakStored = true;
                }
            }
        }
        if (!fit.met) {
            QStringList steps;
            for (int x : qAsConst(fit.steps))
                steps << QString::number(x);
            m_Log.append("* Режим фидера " + m_FidName + " не сошелся на ступенях "
                         + steps.join(", ") + ": " + fit.text());
        }
        FeederFlow r;
        r.state = state;
        if (state == 0)
            r.overloads = overloads;

        double du = maxDrop;
        if (mode >= 1 && state == 0) {
            if (peakStored) {
                SectionRegime sr;
                sr.uMax = &m_PeakU;
                sr.uReg = &m_PeakU;
                sr.pMax = &m_PeakPflow;
                sr.qMax = &m_PeakQflow;
                sr.dPmax = &m_PeakdP;
                sr.dQmax = &m_PeakdQ;
                sr.wp = &m_NodeWpflow;
                sr.wq = &m_NodeWqflow;
                sr.A = 1;
                sr.scaleKpKq = false;
                sr.nodeUmax = false;
                sr.countErrors = false;
                sr.shares = lastStepRan;
                sr.state = &state;
                sr.periodText = " (Расчет по графикам нагрузки, режим максимальных нагрузок)";
                sr.fitNote = fit.pageNote();
                // the feeder's drop stays the largest step drop, as in a run
                // over the centre
                const double sections = SectionResults(sr, m_FidNames.last(), mode);
                // Just a NaN from the sections is passed on, so that a failed section calculation
                // is not hidden behind a valid drop.
                if (std::isnan(sections))
                    du = sections;
            } else {
                m_Log.append("* Ступень наибольшей нагрузки " + QString::number(hmax)
                             + " не рассчитана: результатов по участкам нет");
            }
        }
        r.du = du;
        r.Ltot = EA;
        // The power of the last hour is held for the whole period: 2 over 30 days gives 2 * 24 *
        // 30 = 1440. It is 0 when that hour did not run.
        r.Wtr = Pnotown24 * 24 * days;
        r.supply = W;
        r.checks = {EL, ET, EX, sump, dPline24, dPtr24, XXown24};
        r.dWline = EL;
        r.dWtr = ET;
        r.dWxx = EX;
        r.dWiz = 0;
        r.pLoad = sump;
        r.dPline = dPline24 * 1000;
        r.dPtr = dPtr24 * 1000;
        r.dPxx = XXown24 * 1000;
        return r;
    };
    FeederRun run = RunFeeders(nfid, mode, report, html, steps);

    if (run.processed == 0) {
        ShowWarning("Предупреждение", "Для ЦП " + m_ZpName + " не заведены фидера");
        return 1;
    }
    FinishFeeders(run, wholeCentre);
    // the log is shown when it says something beyond the header lines
    if (writeLog > 0 && LogHasMessages())
        SaveLog("Ошибки при расчете потерь.log", m_Log);
    m_MethodCaption = " (Расчет методом суточных графиков)";
    // Mode 0 or below writes the page of the centre and mode 1 that of the feeder; above 1 no page
    // is saved here.
    if (mode <= 0) {
        SaveHtml(m_ZpName, 0, report, m_MethodCaption);
    } else if (mode == 1) {
        QString name;
        // A feeder not found gives -1, and the page is then saved with an empty name.
        const int r = run.firstFider.value(nfid, -1);
        if (r >= 0) {
            name = at(m_FiderRows.at(r), cName);
            if (m_FidSost.value(0) == 1)
                name += " Составной";
        }
        SaveHtml(name, 1, report, m_MethodCaption);
    }
    return 0;
}
