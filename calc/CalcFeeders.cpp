// The feeder loop of both loss methods: the centre's tables, every feeder's
// data checks, model, topology, 0.4 kV energy and losses, its loss vector,
// and the write-back of fider. The method's own steps come as FeederSteps.
#include "CalcFid04.h"
#include "CalcRadial.h"
#include "CalcSession.h"
#include "FixedText.h"
#include "Katalog.h"
#include "SectionTable.h"
#include "TableFile.h"
#include "UiSeam.h"

#include <cmath>

namespace {
struct FidCols {
    int npes, nres, nzp, nfid, name, podkl, enerp, ener04, ras_doli, tg_fid, dola04, dola04r,
        sost, ind_tg;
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
        sost = a.indexOf("sost");
        ind_tg = a.indexOf("ind_tg");
    }
};

inline QString at(const QStringList &row, int j)
{
    return j >= 0 && j < row.size() ? row[j] : QString();
}

QString two(double v)
{
    // a message about extreme data names no "inf", "nan" or 300 digits
    return calc::messageNumber(v, 2);
}
}  // namespace

double CalcRadial::FeederEnergy04(int r, double Wgiven, double Ltot, double Wtr, double supply,
                                  int nSec, int rasDoli, double dola04, double ener04,
                                  FeederRun &run)
{
    static const int cEner04 = attrFid.indexOf("ener04");
    static const int cDola04r = attrFid.indexOf("dola04r");
    const double avail = qMax(0.0, Wgiven - Wtr - Ltot);
    double rest = Wgiven - Ltot;
    double threshold;
    if (rest < 0) {
        threshold = 0.1;
        rest = 0;
    } else {
        threshold = rest + 0.1;
    }
    const double share = Wgiven > 0 ? avail / Wgiven * 100 : 0.0;
    double E04;
    if (rasDoli == 2 && p_tranz != 1)
        E04 = qMin(Wgiven * dola04 * 0.01, avail);
    else
        E04 = ener04;
    if (E04 > threshold) {
        if (E04 > rest + 5) {
            Warn(" *** Заданная энергия, отпущенная в сеть 0.4кВ = " + two(E04)
                     + " превышает расчетное значение = " + two(rest),
                 "заданная энергия, отпущенная в сеть 0,4 кВ, " + two(E04)
                     + " тыс. кВт·ч превышает расчетное значение " + two(rest)
                     + ": потери рассчитаны по расчетному значению");
            m_Log.append(" Расчет потерь будет произведен по расчетному значению");
        }
        E04 = avail;
    }
    if (rasDoli > 2 && p_tranz == 0)
        E04 = avail;
    if (E04 > supply && nSec <= 1)
        Warn(" ** Энергия отпущенная в сеть 0.4кВ = " + two(E04) + " превышает отпуск в фидер = "
                 + two(supply),
             "энергия, отпущенная в сеть 0,4 кВ, " + two(E04)
                 + " тыс. кВт·ч превышает отпуск в фидер " + two(supply) + " тыс. кВт·ч");

    // a value that is no usable number is never written into the table
    if (pk_Nagr == 1.0 && calc::usable(E04) && calc::usable(share)) {
        const QString e04Text = calc::fixedText(E04, 3);
        const QString shareText = two(share);
        if (e04Text != m_Ener04Text || shareText != m_Dola04rText) {
            // the read table stays as read (shared with the session)
            QStringList w = m_FiderRows.at(r);
            while (w.size() < attrFid.size())
                w.append(QString());
            w[cEner04] = e04Text;
            w[cDola04r] = shareText;
            m_FiderDirty = true;
            run.changedRows.append(r);
            run.changedTexts.append(w);
        }
    }
    return E04;
}

CalcRadial::FeederRun CalcRadial::RunFeeders(const QString &nfid, int mode, int report, int html,
                                             const FeederSteps &steps)
{
    static const FidCols c;
    m_ReportFlag = report;
    m_HtmlFlag = html;
    m_FidKeys.clear();
    m_FidNames.clear();
    m_FidSost.clear();
    m_FidFits.clear();
    m_FidOutcomes.clear();
    const bool withResults = mode <= 1;
    const bool wholeCentre = mode <= 0;
    const bool counted = !m_GraphVariant;  // the daily-graph method counts no messages
    m_SectionTexts = mode >= 1;  // the texts of the sections for their results only

    // tables: read once per call, or once per session
    FeederRun run;
    CalcSession *session = run.session = CalcSession::active();
    QVector<int> fiderCentre;           // rows of m_FiderRows that belong to the centre
    QHash<QString, TableRows> lines04;  // nfid -> fider04 rows of the centre
    if (session) {
        auto readFider = [&]() {
            m_FiderRows = session->Rows("fider", attrFid, "FIDER", &run.fiderStatus);
            fiderCentre = session->CentreRows("fider", attrFid, "FIDER", m_Npes, m_Nres, m_Nzp);
        };
        // in this order: grafiki, uch_fid, fider; the mean-load method fider first
        if (m_GraphVariant)
            SetGraphRows(session->Rows("grafiki", GraphColumns(), "nomgr"));
        else
            readFider();
        SetSections(session->Sections());
        if (m_GraphVariant)
            readFider();
        const TableRows &f04 = session->Rows("fider04", attrFid04, "FID04");
        for (int r : session->CentreRows("fider04", attrFid04, "FID04", m_Npes, m_Nres, m_Nzp))
            lines04[at(f04[r], 3)].append(f04[r]);
    } else {
        if (m_GraphVariant)
            SetGraphRows(ReadShablonXML("grafiki", GraphColumns(), "nomgr"));
        // the rows the caller read, or the centre's rows only, as numbers,
        // straight from the file's bytes
        SetSections(m_GivenSections ? m_GivenSections
                                    : calc::SectionTable::read({m_Npes, m_Nres, m_Nzp}));
        m_FiderRows = ReadOwnerRows("fider", attrFid, "FIDER", {m_Npes, m_Nres, m_Nzp},
                                    &run.fiderStatus);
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
    // the fider row the 0.4 kV calculation reads: the first with the keys, as stored
    for (int r : qAsConst(fiderCentre)) {
        const QString key = at(m_FiderRows.at(r), c.nfid);
        if (!run.firstFider.contains(key))
            run.firstFider.insert(key, r);
    }
    run.storedFider = m_FiderRows;  // as read (the changes go into the run)
    OpenCatalogues();

    for (int r : qAsConst(fiderCentre)) {
        const QStringList row = m_FiderRows.at(r);
        const QString fid = at(row, c.nfid);
        if (!wholeCentre && fid != nfid)
            continue;
        const QString name = at(row, c.name);
        m_FidName = name;
        if (m_ReportProgress)
            WaitProgress(QStringLiteral("Расчет ") + name, run.processed,
                         wholeCentre ? fiderCentre.size() : 1);
        m_FidKeys.append(at(row, c.npes) + "," + at(row, c.nres) + "," + at(row, c.nzp) + ","
                         + fid);
        m_FidFits.append(FeederFit());  // the method's flow tells how its loads met the balance
        // the feeder's outcome, made as its calculation goes
        m_FidOutcomes.append(calc::FeederOutcome());
        m_OutcomeAt = m_FidOutcomes.size() - 1;
        m_StateWhy.clear();
        auto outcome = [this]() -> calc::FeederOutcome & { return m_FidOutcomes[m_OutcomeAt]; };
        outcome().key = m_FidKeys.last();
        outcome().name = name;
        m_Log.append("--------------------- " + name + " --------------------- ");
        ++run.processed;

        m_FidTg = at(row, c.ind_tg) == QLatin1String("1") ? calc::num(at(row, c.tg_fid))
                                                          : m_ZpTg;
        const double tg = m_FidTg;
        const double podkl = calc::num(at(row, c.podkl));
        const double enerp = calc::num(at(row, c.enerp));
        const double ener04 = calc::num(at(row, c.ener04));
        const int rasDoli = calc::integer(at(row, c.ras_doli));
        const double dola04 = calc::num(at(row, c.dola04));
        const int sost = calc::integer(at(row, c.sost));
        m_Ener04Text = at(row, c.ener04);
        m_Dola04rText = at(row, c.dola04r);
        const double Wgiven = enerp * pk_Nagr;
        const FeederPrep prep = steps.prepare(row, Wgiven);

        const int nSec = CollectSections(fid);
        outcome().gaps = m_FeederGaps;
        const double W = nSec <= 1 ? 0.0 : Wgiven;

        m_FidSost.append(sost);
        QString display = name;
        if (sost == 1)
            display += " Составной";
        const LossVector zeros(kLossVectorSize, 0.0);
        outcome().display = display;

        if (podkl >= TmRas) {
            m_Log.append("* Фидер отключен");
            m_FidResults.append(zeros);
            m_FidNames.append(display + " Отключен");
            outcome().display = m_FidNames.last();
            outcome().state = calc::FeederState::OutOfService;
            outcome().reason = QStringLiteral("отключен весь расчетный период");
            continue;
        }
        // A feeder not calculated: its name says why, its outcome too, and
        // no figure of it stands (nothing of it reaches a total)
        auto failed = [&](const QString &nameLine, const QString &why) {
            m_FidNames.last() = display + "<br>" + nameLine;
            outcome().state = calc::FeederState::NotCalculated;
            outcome().reason = why;
            m_FidFits.last() = FeederFit();  // no results stand
            if (withResults)
                m_FidResults.append(zeros);
        };
        if (!prep.noData.isEmpty()) {
            // in service, but the method has nothing to calculate it with
            m_Log.append(prep.noData);
            m_FidNames.append(display);
            failed("Не рассчитан, " + prep.why, prep.why);
            continue;
        }
        const double days = TmRas - podkl;
        if (tg > 2) {
            Warn("** Заданный тангенс по фидеру превышает 2",
                 "заданный тангенс по фидеру " + two(tg) + " превышает 2");
            if (counted)
                ++m_ErrCount;
        }
        if (podkl > 0)
            display += " Отключен " + two(podkl) + " дней";
        m_FidNames.append(display);
        outcome().display = display;

        if (!m_ZpVoltOk) {
            failed("Ошибка расчета", QStringLiteral("не заданы напряжения ЦП"));
            continue;
        }
        // extreme data (a value such as 1e308) gives results that are no
        // numbers: such a feeder is not calculated and nothing of it is kept
        auto notCalculated = [&]() {
            m_Log.append("**** Результат расчета не является конечным числом. "
                         "Проверьте данные фидера и его участков");
            if (counted)
                ++m_ErrCount;
            failed("Ошибка расчета",
                   QStringLiteral("результат расчета не является конечным числом (проверьте "
                                  "данные фидера и его участков)"));
        };
        if (!calc::usable(QVector<double>{Wgiven, tg, days} + prep.inputs)) {
            notCalculated();
            continue;
        }

        double Pavg = W / days / 24;
        if (Pavg > m_SumS * 0.001 && m_SumS > 0) {
            Warn(" ** При заданной энергии средняя загрузка тр-ров фидера более 100%.",
                 "при заданной энергии средняя загрузка тр-ров фидера более 100%: средняя "
                 "нагрузка " + calc::messageNumber(Pavg * 1000, 0) + " кВт, мощность тр-ров "
                     + calc::messageNumber(m_SumS, 0) + " кВА");
            m_Log.append("     Проверьте данные о мощности трансформаторов и расчетном периоде");
            if (counted)
                ++m_ErrCount;
        }
        m_FidDays = days;
        if (m_GraphVariant)
            m_FidW = W;
        m_FidP = Pavg;
        m_FidKz = prep.kz;
        BuildBranches();
        Pavg = m_FidP;  // transit outlets may have lowered it

        const double ratioU = m_U1 / m_ZpUnom;
        const double Qxx = days * m_SumQx * 24 / (ratioU * ratioU);
        const double Wq = W * tg * 1000;
        if (Wq < Qxx + 10) {
            const double tgEst = Pavg > 0.01 ? m_SumQx / Pavg * 0.001 + 0.01 : 9.99;
            m_Log.append(" * Оценочные реактивные потери ХХ в фидере составляют " + two(Qxx)
                         + ", а заданный отпуск " + two(Wq) + " квар*ч");
            m_Log.append(" Расчет был произведен с учетом фактических реактивных потерь. "
                         "Расчетный тангенс="
                         + two(tgEst));
            if (counted)
                ++m_ErrCount;
        }

        int depth = -1;
        if (BuildTopology(depth)) {
            m_Log.append("**** Дана неверная информация об участках фидера");
            failed("Неверная информация об участках",
                   QStringLiteral("неверная информация об участках фидера"));
            continue;
        }
        // an energy and no load to carry it: nothing to calculate its losses by
        double loads = 0;
        for (double p : qAsConst(m_LdP))
            loads += p;
        const double toMeet = m_GraphVariant ? m_FidW : m_FidP;
        if (toMeet > 0 && !(loads > 0)) {
            m_Log.append("*** Задана энергия фидера " + two(W)
                         + " тыс.кВтч, но нет нагрузок, по которым ее можно распределить. "
                           "Фидер не рассчитывается");
            if (counted)
                ++m_ErrCount;
            failed("Не рассчитан, нет нагрузок",
                   "задана энергия фидера " + two(W)
                       + " тыс. кВт·ч, но нет нагрузок, по которым ее можно распределить "
                         "(трансформаторы отключены или их нет)");
            continue;
        }

        const FeederFlow f = steps.flow(W, Pavg, days, tg);
        if (f.state == 2) {
            // a collapse (or a drop beyond the limit): no figures stand
            failed("Ошибка расчета",
                   m_StateWhy.isEmpty()
                       ? QStringLiteral("потеря напряжения в фидере превышает 50% (режим не "
                                        "рассчитывается, проверьте данные о нагрузках)")
                       : m_StateWhy);
            continue;
        }

        // energy into the 0.4 kV network
        if (!calc::usable(QVector<double>{f.Ltot, f.Wtr, f.supply, f.du, m_SumTransit}
                          + f.checks)) {
            notCalculated();
            continue;
        }
        const double E04 = FeederEnergy04(r, Wgiven, f.Ltot, f.Wtr, f.supply, nSec, rasDoli,
                                          dola04, ener04, run);
        if (!calc::usable(E04)) {
            notCalculated();
            continue;
        }

        const int first = run.firstFider.value(fid, r);
        CalcFid04 f04(&run.storedFider.at(first), lines04.value(fid), 0, E04, m_TRes);
        m_Log += f04.m_Warnings;

        LossVector v(kLossVectorSize, 0.0);
        v[1] = Wgiven;
        v[2] = p_tranz == 1 ? 0.0 : m_SumTransit;
        v[3] = f04.m_W04;
        v[4] = qMin(f04.m_W04own, v[3]);
        v[5] = f.dWline;
        v[6] = f.dWtr;
        v[7] = v[5] + v[6];
        v[8] = f.dWxx;
        v[9] = f.dWiz;
        v[10] = v[8] + v[9];
        v[11] = v[5] + v[6] + v[8];
        v[12] = f04.m_dW04;
        v[13] = v[11] + v[12];
        v[14] = f.du;
        v[15] = f.pLoad;
        v[16] = v[1] > 0 ? v[15] * v[3] / v[1] : 0.0;
        v[17] = f.dPline;
        v[18] = f.dPtr;
        v[19] = v[17] + v[18];
        v[20] = f.dPxx;
        v[21] = v[19] + v[20];
        v[22] = v[12] * 1000 / (24 * days);  // kW, like values 17 to 21
        v[23] = v[21] + v[22];
        if (!f04.m_Finite || !calc::usable(v)) {
            notCalculated();
            continue;
        }
        // what its figures carry: estimates, a balance not met
        calc::FeederOutcome &o = outcome();
        o.estimate = calc::isEstimate(m_FeederGaps, v);
        const FeederFit &fit = m_FidFits.last();
        if (fit.fitted && !fit.met) {
            o.unmet = fit.undone.p || fit.undone.q;
            o.misP = fit.misP;
            o.misQ = fit.misQ;
            o.balanceText = fit.text();
            o.balanceNote = fit.pageNote();
            if (!o.unmet)
                o.warn(o.balanceNote);  // met, voltages still moving
        }
        o.warn(OverloadWarnings(f.overloads));
        m_Rows04 += f04.m_Rows;
        if (!f04.m_Rows.isEmpty())
            m_Rows04.last()[1] += o.marks().suffix();  // the feeder's total row
        if (v[11] > Wgiven)
            Warn(" ** Потери в сети = " + two(v[11]) + " превышают отпуск в фидер = " + two(Wgiven),
                 "потери в сети " + two(v[11]) + " тыс. кВт·ч превышают отпуск в фидер "
                     + two(Wgiven) + " тыс. кВт·ч");
        if (withResults)
            m_FidResults.append(v);
    }
    m_OutcomeAt = -1;
    CloseCatalogues();
    return run;
}

void CalcRadial::FinishFeeders(FeederRun &run, bool wholeCentre)
{
    if (m_FiderDirty && !m_WriteModel)
        m_FiderDirty = false;  // a what-if run keeps the model as it is
    if (m_FiderDirty) {
        if (run.fiderStatus != TableRead::Complete) {
            // a table read only in part is never written back
            m_FiderDirty = false;
        } else if (run.session && m_KeepFiderChanges) {
            m_FiderChanged = run.changedRows;
            m_FiderChangedRows = run.changedTexts;
        } else if (run.session) {
            run.session->SetFiderRows(run.changedRows, run.changedTexts);
        } else {
            // only the cells this calculation produced, onto a fresh read
            calc::WriteBackFider(run.storedFider, run.changedRows, run.changedTexts);
        }
    }
    if (wholeCentre)
        CheckCentreTotals();
}
