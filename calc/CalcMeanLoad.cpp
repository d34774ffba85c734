// Mean-load method: its steps of the feeder loop (load model, mean-load flow,
// section results, loss vector values), log and pages.
#include "CalcRadial.h"
#include "Katalog.h"
#include "ReportFiles.h"
#include "UiSeam.h"

#include <cmath>

namespace {
inline QString at(const QStringList &row, int j)
{
    return j >= 0 && j < row.size() ? row[j] : QString();
}
}  // namespace

// Hands RunFeeders two callbacks, prepare and flow, and leaves the results in members. The return
// value is 0 whatever happens, so trouble has to be read from m_ErrCount and m_Log.
int CalcRadial::CalcUR(QString nfid, int mode, int report, int html, int writeLog)
{
    static const int cIndGraf = attrFid.indexOf("ind_graf");
    static const int cKzapol = attrFid.indexOf("k_zapol");
    static const int cKfor = attrFid.indexOf("k_for");
    m_ErrCount = m_ZpVoltOk ? 0 : 1;  // a centre without its voltages stays counted
    // CollectSections and BuildBranches branch on this flag: while it is false no graph rows are
    // picked and unknown brands raise m_ErrCount.
    m_GraphVariant = false;
    m_MethodName = calc::methodName(false, m_ZpOwnTipRas);
    m_ZpTotals = LossVector(kLossVectorSize, 0.0);  // rebuilt by the summary
    m_ZpTotals[0] = m_ZpEnerStor;
    const bool wholeCentre = mode <= 0;

    // Shared by both callbacks through reference capture: prepare fills it and flow reads it, so
    // prepare has to run first for a feeder or flow would use the previous feeder's model.
    LoadModel model;
    FeederSteps steps;
    steps.prepare = [&](const QStringList &row, double) {
        model = MeanLoadModel(m_ZpTipRas, m_ZpKzapol, m_ZpKfor,
                              at(row, cIndGraf) == QLatin1String("1"),
                              calc::num(at(row, cKzapol)), calc::num(at(row, cKfor)));
        FeederPrep p;
        p.inputs = {model.kz, model.A, model.Z};
        p.kz = model.kz;
        return p;
    };
    steps.flow = [&](double W, double Pavg, double days, double tg) {
        const MeanFlow flow = MeanLoadFlow(Pavg, days, tg, model);
        m_FidFits.last() = flow.fit;
        const FlowSums &s = flow.sums;
        FeederFlow f;
        f.state = flow.state;
        // W is kept unless the average power is exactly zero and the flow found both a positive P1
        // and a positive supplyE.
        f.supply = Pavg == 0 && flow.P1 > 0 && flow.supplyE > 0 ? flow.supplyE : W;
        f.du = flow.du;
        if (flow.state == 0)
            f.overloads = TransformerOverloads(m_NodePflow, m_NodeQflow, m_NodeU, flow.model.A);
        if ((mode == 1 || mode == 2) && flow.state == 0) {
            // the feeder's drop stays the flow's, as in a run over the centre;
            // section values that are no numbers make the feeder uncalculated
            const double sections = MeanSectionResults(flow, days, m_FidNames.last(), mode);
            if (std::isnan(sections))
                f.du = sections;
        }
        const double Z = flow.model.Z;
        // The load part is scaled by Z, the constant part by 24 hours, and both by the days. With
        // dPall 500, Z 20, XXall 1 and 30 days: (10 + 24) * 30 = 1020.
        f.Ltot = (s.dPall * Z * 0.001 + s.XXall * 24) * days;
        f.Wtr = s.Pnotown * 24 * days;
        f.checks = {Z, s.dPline, s.dPtr, s.XXown, s.IZbal, s.PLoad};
        f.dWline = Z * s.dPline * days * 0.001;
        f.dWtr = Z * s.dPtr * days * 0.001;
        f.dWxx = s.XXown * 24 * days;
        f.dWiz = s.IZbal * 24 * days;
        f.pLoad = s.PLoad * 1000;
        f.dPline = s.dPline * 1000;
        f.dPtr = s.dPtr * 1000;
        f.dPxx = s.XXown * 1000;
        return f;
    };
    FeederRun run = RunFeeders(nfid, mode, report, html, steps);

    if (run.processed == 0) {
        m_Log.append("Для ЦП " + m_ZpName + " не заведены фидера");
        // A run over the whole centre just logs this; the message box is for a run with a positive
        // mode.
        if (!wholeCentre)
            ShowWarning("Предупреждение", "Для ЦП " + m_ZpName + " не заведены фидера");
    }
    FinishFeeders(run, wholeCentre);
    if (writeLog > 0 && m_ErrCount != 0)
        SaveLog("Ошибки при расчете потерь.log", m_Log);
    m_MethodCaption = " (Расчет методом средних нагрузок)";
    // Zero and negative modes write the centre's page. Mode 1 needs at least one processed feeder,
    // because last() on an empty list is invalid.
    if (mode == 0 || mode < 0)
        SaveHtml(m_ZpName, 0, report, m_MethodCaption);
    else if (mode == 1 && run.processed > 0)
        SaveHtml(m_FidNames.last(), 1, report, m_MethodCaption);  // the last feeder's name
    return 0;
}
