// Daily-graph method: 24 hourly load flows per feeder along its typical daily
// graph, summed over the days of the period; the maximum regime is the step
// where the feeder's graph is largest.
#include "CalcFid04.h"
#include "CalcRadial.h"
#include "CalcSession.h"
#include "Katalog.h"
#include "ReportFiles.h"
#include "TableFile.h"
#include "UiSeam.h"

#include <cmath>

namespace {
struct FidCols {
    int npes, nres, nzp, nfid, name, podkl, enerp, ener04, ras_doli, tg_fid, dola04, dola04r,
        nom_graf, sost, ind_tg, ind_graf;
    FidCols()
    {
        const QStringList &a = attrFid;
        npes = a.indexOf("npes");
        nres = a.indexOf("nres");
        nzp = a.indexOf("nzp");
        nfid = a.indexOf("nfid");
        name = a.indexOf("name");
        podkl = a.indexOf("podkl");
        enerp = a.indexOf("enerp");
        ener04 = a.indexOf("ener04");
        ras_doli = a.indexOf("ras_doli");
        tg_fid = a.indexOf("tg_fid");
        dola04 = a.indexOf("dola04");
        dola04r = a.indexOf("dola04r");
        nom_graf = a.indexOf("nom_graf");
        sost = a.indexOf("sost");
        ind_tg = a.indexOf("ind_tg");
        ind_graf = a.indexOf("ind_graf");
    }
};

inline QString at(const QStringList &row, int j)
{
    return j >= 0 && j < row.size() ? row[j] : QString();
}

QString two(double v)
{
    // a message about extreme data names no "inf" or "nan"
    if (!std::isfinite(v))
        return QStringLiteral("(не число)");
    return QString::number(v, 'f', 2);
}

// One step of a load group's factor: d is the group's share of the power
// still missing, relative to the group's unscaled load, so adding it to the
// factor closes the gap; large steps are halved.
double groupFactor(double f, double d)
{
    f += std::abs(d) < 0.1 ? d : d / 2;
    return f < 0 ? 0.0 : f;
}
}  // namespace

CalcRadial::GrafFlow CalcRadial::GrafStepFlow(int h, double Ph, double Uh, double W,
                                              double tg, double days,
                                              const QVector<double> &loadScale, int &state)
{
    GrafFlow r;
    FlowSums &s = r.sums;
    const int nTr = m_LdP.size();
    QVector<double> loadP(nTr, 0.0);
    for (int t = 0; t < nTr; ++t) {
        const int g = m_LdGraph.value(t, 0);
        const double v = g >= 0 && g < m_GrafValues.size() ? m_GrafValues[g].value(h) : 0.0;
        loadP[t] = loadScale.value(t) * v;
        const int kind = m_LdKind.value(t, 3);
        if (kind == 3)
            r.P3 += loadP[t];
        else if (kind == 2)
            r.P2 += loadP[t];
        else
            r.P1 += loadP[t];
    }
    const double T = r.P1 + r.P2 + r.P3;
    if (nTr == 0 || T == 0) {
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

    m_NodeU.fill(Uh, m_nNodes);
    double dPloss = 0.01 * Ph;
    double sumdQ = 0.05 * Ph;
    double sumPload = T;
    double sumQload = tg * T;
    double f1 = 1, f2 = 1, f3 = 1, fq = 0.9;
    double Qmis = 0.1;
    int budget = 25;
    for (int pass = 0; pass < 20; ++pass) {
        ++r.passes;
        if (W <= 0) {
            f1 = f2 = f3 = 1;
            if (r.P1 > 0)
                fq = 0.9;
        } else {
            const double dPt = Ph - sumPload - dPloss;
            Qmis = Ph * tg - sumQload - sumdQ;
            const double w1 = r.P1 / T, w2 = 10 * r.P2 / T, w3 = 50 * r.P3 / T;
            const double w = w1 + w2 + w3;
            // each group's share of the missing power (no share without weights)
            auto share = [&](double wk, double Pk) { return w > 0 ? (wk / w) * dPt / Pk : 0.0; };
            f1 = r.P1 > 0 ? groupFactor(f1, share(w1, r.P1)) : 1.0;
            f2 = r.P2 > 0 ? groupFactor(f2, share(w2, r.P2)) : 1.0;
            f3 = r.P3 > 0 ? groupFactor(f3, share(w3, r.P3)) : 1.0;
            if (sumQload > 0) {
                const double q = qBound(-0.8, Qmis / sumQload, 0.8);
                fq = qMax(0.1, fq + q / 2);
            }
        }
        SetNodeLoads(loadP, f1, f2, f3, fq, s);
        sumPload = s.PLoad;
        sumQload = s.QLoad;
        if (budget > 0) {
            RunSweeps(o, budget, s);
            dPloss = s.dPloss;
            sumdQ = s.dQ;
        }
        if (s.collapse) {
            m_Log.append("**** Потеря напряжения в фидере превышает 50%. Проверьте данные о "
                         "нагрузках");
            state = 2;
            break;
        }
        const bool more = (W != 0 && std::abs(Ph - sumPload - dPloss) > 0.001)
                          || std::abs(Qmis) > 0.005;
        if (!more)
            break;
    }
    r.loss = dPloss;
    return r;
}

int CalcRadial::CalcGraf(QString nfid, int mode, int report, int html, int writeLog)
{
    static const FidCols c;
    m_ReportFlag = report;
    m_HtmlFlag = html;
    m_FidKeys.clear();
    m_FidNames.clear();
    m_FidSost.clear();
    m_GraphVariant = true;
    const bool withResults = mode <= 1;
    const bool wholeCentre = mode <= 0;

    // tables, in this order: grafiki, uch_fid, fider; once per call or per session
    CalcSession *session = CalcSession::active();
    TableRead fiderStatus = TableRead::Complete;
    QVector<int> fiderCentre;
    QHash<QString, TableRows> lines04;
    QHash<QString, int> firstFider;
    if (session) {
        SetGraphRows(session->Rows("grafiki", GraphColumns(), "nomgr"));
        SetSectionRows(session->Rows("uch_fid", attrUchFid, "UCH_FID"),
                       session->CentreRows("uch_fid", attrUchFid, "UCH_FID", m_Npes, m_Nres,
                                           m_Nzp));
        m_FiderRows = session->Rows("fider", attrFid, "FIDER", &fiderStatus);
        fiderCentre = session->CentreRows("fider", attrFid, "FIDER", m_Npes, m_Nres, m_Nzp);
        const TableRows &f04 = session->Rows("fider04", attrFid04, "FID04");
        for (int r : session->CentreRows("fider04", attrFid04, "FID04", m_Npes, m_Nres, m_Nzp))
            lines04[at(f04[r], 3)].append(f04[r]);
    } else {
        SetGraphRows(ReadShablonXML("grafiki", GraphColumns(), "nomgr"));
        SetSectionRows(ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {m_Npes, m_Nres, m_Nzp}));
        m_FiderRows = ReadOwnerRows("fider", attrFid, "FIDER", {m_Npes, m_Nres, m_Nzp}, &fiderStatus);
        for (int r = 0; r < m_FiderRows.size(); ++r) {
            const QStringList &row = m_FiderRows.at(r);
            if (at(row, c.npes) == m_Npes && at(row, c.nres) == m_Nres && at(row, c.nzp) == m_Nzp)
                fiderCentre.append(r);
        }
        const TableRows f04 = ReadOwnerRows("fider04", attrFid04, "FID04", {m_Npes, m_Nres, m_Nzp});
        for (const QStringList &row : f04)
            if (at(row, 0) == m_Npes && at(row, 1) == m_Nres && at(row, 2) == m_Nzp)
                lines04[at(row, 3)].append(row);
    }
    for (int r : qAsConst(fiderCentre)) {
        const QString key = at(m_FiderRows.at(r), c.nfid);
        if (!firstFider.contains(key))
            firstFider.insert(key, r);
    }
    // the sum of every graph row, for loads that follow their own graph
    QVector<double> graphSum(m_GrafValues.size(), 0.0);
    for (int g = 0; g < m_GrafValues.size(); ++g)
        for (double v : m_GrafValues[g])
            graphSum[g] += v;

    TableRows storedFider = m_FiderRows;  // the rows as stored, for the 0.4 kV calculation
    QVector<int> changedRows;
    OpenCatalogues();

    int processed = 0;
    QString lastName;
    for (int r : qAsConst(fiderCentre)) {
        const QStringList row = m_FiderRows.at(r);
        const QString fid = at(row, c.nfid);
        if (!wholeCentre && fid != nfid)
            continue;
        const QString name = at(row, c.name);
        WaitProgress(QStringLiteral("Расчет ") + name, processed,
                     wholeCentre ? fiderCentre.size() : 1);
        m_FidKeys.append(at(row, c.npes) + "," + at(row, c.nres) + "," + at(row, c.nzp) + ","
                         + fid);
        m_Log.append("--------------------- " + name + " --------------------- ");
        ++processed;

        m_FidTg = at(row, c.ind_tg) == QLatin1String("1") ? calc::num(at(row, c.tg_fid))
                                                          : m_ZpTg;
        const double tg = m_FidTg;
        const int ownGraph = calc::integer(at(row, c.nom_graf));
        const int graphNo =
            ownGraph != 0 && at(row, c.ind_graf) != QLatin1String("0") ? ownGraph : m_ZpNomGraf;
        m_FidGraphNo = graphNo;

        const double podkl = calc::num(at(row, c.podkl));
        const double enerp = calc::num(at(row, c.enerp));
        const double ener04 = calc::num(at(row, c.ener04));
        const int rasDoli = calc::integer(at(row, c.ras_doli));
        const double dola04 = calc::num(at(row, c.dola04));
        const int sost = calc::integer(at(row, c.sost));
        m_Ener04Text = at(row, c.ener04);
        m_Dola04rText = at(row, c.dola04r);

        // the feeder's graph: its sum and the steps of least and most load
        const int graphRow = GraphRowByNumber(graphNo);
        QVector<double> g(24, 0.0);
        if (graphRow >= 0)
            g = m_GrafValues[graphRow];
        double G = 0, gMin = 1000000, gMax = 0;
        int hmin = 0, hmax = 0;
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
        const double Wgiven = enerp * pk_Nagr;
        const double k = G > 0 ? Wgiven / G : 0.0;
        const double Pmin = k * g[hmin];
        const double Pmax = k * g[hmax];

        const int nSec = CollectSections(fid);
        const double W = nSec <= 1 ? 0.0 : Wgiven;

        m_FidSost.append(sost);
        QString display = name;
        if (sost == 1)
            display += " Составной";
        const LossVector zeros(kLossVectorSize, 0.0);

        if (podkl >= TmRas || graphRow < 0 || G <= 0) {
            if (podkl < TmRas) {
                // without a graph the feeder cannot be spread over the day
                m_Log.append(graphRow < 0
                                 ? "*** Не найден суточный график " + QString::number(graphNo)
                                       + " фидера. Фидер не рассчитывается"
                                 : "*** Суточный график " + QString::number(graphNo)
                                       + " фидера нулевой. Фидер не рассчитывается");
            }
            m_Log.append("* Фидер отключен");
            m_FidResults.append(zeros);
            m_FidNames.append(display + " Отключен");
            lastName = m_FidNames.last();
            continue;
        }
        const double days = TmRas - podkl;
        if (tg > 2)
            m_Log.append("** Заданный тангенс по фидеру превышает 2");
        if (podkl > 0)
            display += " Отключен " + two(podkl) + " дней";
        m_FidNames.append(display);
        lastName = display;

        if (!m_ZpVoltOk) {
            m_FidNames.last() = display + "<br>Ошибка расчета";
            lastName = m_FidNames.last();
            if (withResults)
                m_FidResults.append(zeros);
            continue;
        }
        // extreme data (a value such as 1e308) gives results that are no
        // numbers: such a feeder is not calculated and nothing of it is kept
        auto notCalculated = [&]() {
            m_Log.append("**** Результат расчета не является конечным числом. "
                         "Проверьте данные фидера и его участков");
            m_FidNames.last() = display + "<br>Ошибка расчета";
            lastName = m_FidNames.last();
            if (withResults)
                m_FidResults.append(zeros);
        };
        if (!calc::usable(QVector<double>{Wgiven, tg, days, k, G, Pmin, Pmax})) {
            notCalculated();
            continue;
        }

        const double Pavg = W / days / 24;
        if (Pavg > m_SumS * 0.001 && m_SumS > 0) {
            m_Log.append(" ** При заданной энергии средняя загрузка тр-ров фидера более 100%.");
            m_Log.append("     Проверьте данные о мощности трансформаторов и расчетном периоде");
        }
        m_FidDays = days;
        m_FidW = W;
        m_FidP = Pavg;
        // loads given by a load factor: the fill factor of the feeder's graph
        m_FidKz = gMax > 0 ? G / 24 / gMax : 1.0;
        BuildBranches();

        const double unom = m_ZpUnom;
        const double ratioU = m_U1 / unom;
        const double Qxx = days * m_SumQx * 24 / (ratioU * ratioU);
        const double Wq = W * tg * 1000;
        if (Wq < Qxx + 10) {
            const double tgEst = Pavg > 0.01 ? m_SumQx / Pavg * 0.001 + 0.01 : 9.99;
            m_Log.append(" * Оценочные реактивные потери ХХ в фидере составляют " + two(Qxx)
                         + ", а заданный отпуск " + two(Wq) + " квар*ч");
            m_Log.append(" Расчет был произведен с учетом фактических реактивных потерь. "
                         "Расчетный тангенс="
                         + two(tgEst));
        }

        int depth = -1;
        if (BuildTopology(depth)) {
            m_Log.append("**** Дана неверная информация об участках фидера");
            m_FidNames.last() = display + "<br>Неверная информация об участках";
            lastName = m_FidNames.last();
            if (withResults)
                m_FidResults.append(zeros);
            continue;
        }

        // Hourly loads: each load's mean power spread along its own graph,
        // so that a graph in any unit gives the same loads.
        const int nTr = m_LdP.size();
        QVector<double> loadScale(nTr, 0.0);
        for (int t = 0; t < nTr; ++t) {
            const int gr = m_LdGraph.value(t, 0);
            const double sum = gr >= 0 && gr < graphSum.size() ? graphSum[gr] : 0.0;
            loadScale[t] = sum > 0 ? m_LdP[t] * 24 / sum : 0.0;
        }

        // the 24 steps
        int state = 0;
        double EA = 0, EL = 0, ET = 0, EX = 0, maxDrop = 0, sump = 0;
        double dPline24 = 0, dPtr24 = 0, XXown24 = 0, Pnotown24 = 0;
        bool peakStored = false;
        bool lastStepRan = false;  // the shares come from step 24 alone
        m_StepPh.fill(0.0, 24);
        m_StepPload.fill(0.0, 24);
        m_StepLoss.fill(0.0, 24);
        m_StepU.fill(0.0, 24);
        for (int h = 0; h < 24; ++h) {
            const double Eh = k * g[h];
            const double Uh = Pmax - Pmin > 0
                                  ? m_ZpUmin + (m_ZpUmax - m_ZpUmin) * (Eh - Pmin) / (Pmax - Pmin)
                                  : m_ZpUnom;
            const double Ph = Eh / days;
            m_StepPh[h] = Ph;
            m_StepU[h] = Uh;
            const GrafFlow f = GrafStepFlow(h, Ph, Uh, W, tg, days, loadScale, state);
            if (!f.ran)
                continue;
            const FlowSums &s = f.sums;
            m_StepPload[h] = s.PLoad;
            m_StepLoss[h] = f.loss;

            for (int n = 0; n < m_nNodes; ++n) {
                m_NodedWp[n] += m_NodedPmax[n] * days;
                m_NodedWq[n] += m_NodedQmax[n] * days;
                m_NodedWpxx[n] += m_NodedPxx[n] * days;
                m_NodedWqxx[n] += m_NodedQxx[n] * days;
                m_NodeWpflow[n] += m_NodePflow[n] * 1000 * days;
                m_NodeWqflow[n] += m_NodeQflow[n] * 1000 * days;
            }
            for (int n = 1; n < m_nNodes; ++n)
                if (m_NodeLevel[n] < 0 && m_NodeNo[n] > 0)
                    m_NodeU[n] = 0;

            sump = s.PLoad * 1000;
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
            if (h == hmax && mode >= 1 && state == 0) {
                m_PeakdP = m_NodedPmax;
                m_PeakdQ = m_NodedQmax;
                m_PeakU = m_NodeU;
                m_PeakPflow = m_NodePflow;
                m_PeakQflow = m_NodeQflow;
                peakStored = true;
            }
        }
        if (state == 2) {
            m_FidNames.last() = display + "<br>Ошибка расчета";
            lastName = m_FidNames.last();
        }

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
                du = SectionResults(sr, m_FidNames.last(), mode);
            } else {
                m_Log.append("* Ступень наибольшей нагрузки " + QString::number(hmax)
                             + " не рассчитана: результатов по участкам нет");
            }
        }

        // energy into the 0.4 kV network
        const double Ltot = EA;
        const double Wtr = Pnotown24 * 24 * days;
        const double supply = W;
        if (!calc::usable(QVector<double>{Ltot, Wtr, EL, ET, EX, du, sump, dPline24, dPtr24,
                                          XXown24, m_SumTransit})) {
            notCalculated();
            continue;
        }
        const double E04 = FeederEnergy04(r, Wgiven, Ltot, Wtr, supply, nSec, rasDoli, dola04,
                                          ener04, changedRows);
        if (!calc::usable(E04)) {
            notCalculated();
            continue;
        }

        const int first = firstFider.value(fid, r);
        CalcFid04 f04(&storedFider.at(first), lines04.value(fid), 0, E04);
        m_Log += f04.m_Warnings;

        LossVector v(kLossVectorSize, 0.0);
        v[1] = Wgiven;
        v[2] = p_tranz == 1 ? 0.0 : m_SumTransit;
        v[3] = f04.m_W04;
        v[4] = qMin(f04.m_W04own, v[3]);
        v[5] = EL;
        v[6] = ET;
        v[7] = v[5] + v[6];
        v[8] = EX;
        v[9] = 0;
        v[10] = v[8] + v[9];
        v[11] = v[5] + v[6] + v[8];
        v[12] = f04.m_dW04;
        v[13] = v[11] + v[12];
        v[14] = du;
        v[15] = sump;
        v[16] = v[1] > 0 ? v[15] * v[3] / v[1] : 0.0;
        v[17] = dPline24 * 1000;
        v[18] = dPtr24 * 1000;
        v[19] = v[17] + v[18];
        v[20] = XXown24 * 1000;
        v[21] = v[19] + v[20];
        v[22] = v[12] * 1000 / (24 * days);  // kW, like values 17 to 21
        v[23] = v[21] + v[22];
        if (!f04.m_Finite || !calc::usable(v)) {
            notCalculated();
            continue;
        }
        m_Rows04 += f04.m_Rows;
        if (v[11] > Wgiven)
            m_Log.append(" ** Потери в сети = " + two(v[11]) + " превышают отпуск в фидер = "
                         + two(Wgiven));
        if (withResults)
            m_FidResults.append(v);
    }

    CloseCatalogues();
    if (processed == 0) {
        ShowWarning("Предупреждение", "Для ЦП " + m_ZpName + " не заведены фидера");
        return 1;
    }

    if (m_FiderDirty && !m_WriteModel)
        m_FiderDirty = false;  // a what-if run keeps the model as it is
    if (m_FiderDirty) {
        if (fiderStatus != TableRead::Complete) {
            m_FiderDirty = false;  // a table read only in part is never written back
        } else if (session) {
            storedFider = TableRows();  // the session's table is no longer shared here
            session->SetFiderRows(changedRows, m_FiderRows);
        } else {
            // only the cells this calculation produced, onto a fresh read
            calc::WriteBackFider(storedFider, m_FiderRows, changedRows);
        }
    }
    if (wholeCentre)
        CheckCentreTotals();
    if (writeLog > 0)
        SaveLog("Ошибки при расчете потерь.log", m_Log);
    m_MethodCaption = " (Расчет методом суточных графиков)";
    if (mode <= 0) {
        SaveHtml(m_ZpName, 0, report, m_MethodCaption);
    } else if (mode == 1) {
        QString name;
        for (int r : qAsConst(fiderCentre))
            if (at(m_FiderRows.at(r), c.nfid) == nfid) {
                name = at(m_FiderRows.at(r), c.name);
                if (m_FidSost.value(0) == 1)
                    name += " Составной";
                break;
            }
        SaveHtml(name, 1, report, m_MethodCaption);
    }
    return 0;
}
