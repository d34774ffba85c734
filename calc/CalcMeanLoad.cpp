// Mean-load method: the feeder loop of a supply centre, the 0.4 kV energy,
// the loss vector of every feeder, the write-back into fider, log and pages.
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
    int npes, nres, nzp, nfid, name, podkl, enerp, ener04, ras_doli, tg_fid, k_zapol, dola04,
        dola04r, sost, ind_tg, ind_graf, k_for;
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
        k_zapol = a.indexOf("k_zapol");
        dola04 = a.indexOf("dola04");
        dola04r = a.indexOf("dola04r");
        sost = a.indexOf("sost");
        ind_tg = a.indexOf("ind_tg");
        ind_graf = a.indexOf("ind_graf");
        k_for = a.indexOf("k_for");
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
}  // namespace

void CalcRadial::SetSectionRows(const TableRows &uchRows, const QVector<int> &centreRows)
{
    static const int cNfid = attrUchFid.indexOf("nfid");
    m_UchRows = uchRows;
    m_UchByFid.clear();
    for (int r : centreRows)
        if (r >= 0 && r < m_UchRows.size())
            m_UchByFid[at(m_UchRows.at(r), cNfid)].append(r);
}

double CalcRadial::FeederEnergy04(int r, double Wgiven, double Ltot, double Wtr, double supply,
                                  int nSec, int rasDoli, double dola04, double ener04,
                                  QVector<int> &changedRows)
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
            m_Log.append(" *** Заданная энергия, отпущенная в сеть 0.4кВ = " + two(E04)
                         + " превышает расчетное значение = " + two(rest));
            m_Log.append(" Расчет потерь будет произведен по расчетному значению");
        }
        E04 = avail;
    }
    if (rasDoli > 2 && p_tranz == 0)
        E04 = avail;
    if (E04 > supply && nSec <= 1)
        m_Log.append(" ** Энергия отпущенная в сеть 0.4кВ = " + two(E04)
                     + " превышает отпуск в фидер = " + two(supply));

    // a value that is no usable number is never written into the table
    if (pk_Nagr == 1.0 && calc::usable(E04) && calc::usable(share)) {
        const QString e04Text = QString::number(E04, 'f', 3);
        const QString shareText = two(share);
        if (e04Text != m_Ener04Text || shareText != m_Dola04rText) {
            QStringList &w = m_FiderRows[r];
            while (w.size() < attrFid.size())
                w.append(QString());
            w[cEner04] = e04Text;
            w[cDola04r] = shareText;
            m_FiderDirty = true;
            changedRows.append(r);
        }
    }
    return E04;
}

int CalcRadial::CalcUR(QString nfid, int mode, int report, int html, int writeLog)
{
    static const FidCols c;
    m_ReportFlag = report;
    m_HtmlFlag = html;
    m_ErrCount = m_ZpVoltOk ? 0 : 1;  // a centre without its voltages stays counted
    m_FidKeys.clear();
    m_FidNames.clear();
    m_FidSost.clear();
    m_GraphVariant = false;
    m_ZpTotals = LossVector(kLossVectorSize, 0.0);  // rebuilt by the summary
    m_ZpTotals[0] = m_ZpEnerStor;
    const bool withResults = mode == 0 || mode == 1 || mode < 0;
    const bool wholeCentre = mode <= 0;

    // tables: read once per call, or once per session
    CalcSession *session = CalcSession::active();
    TableRead fiderStatus = TableRead::Complete;
    QVector<int> fiderCentre;  // rows of m_FiderRows that belong to the centre
    QHash<QString, TableRows> lines04;  // nfid -> fider04 rows of the centre
    QHash<QString, int> firstFider;     // nfid -> first fider row of the centre
    if (session) {
        m_FiderRows = session->Rows("fider", attrFid, "FIDER", &fiderStatus);
        fiderCentre = session->CentreRows("fider", attrFid, "FIDER", m_Npes, m_Nres, m_Nzp);
        SetSectionRows(session->Rows("uch_fid", attrUchFid, "UCH_FID"),
                       session->CentreRows("uch_fid", attrUchFid, "UCH_FID", m_Npes, m_Nres,
                                           m_Nzp));
        const TableRows &f04 = session->Rows("fider04", attrFid04, "FID04");
        for (int r : session->CentreRows("fider04", attrFid04, "FID04", m_Npes, m_Nres, m_Nzp))
            lines04[at(f04[r], 3)].append(f04[r]);
    } else {
        SetSectionRows(ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {m_Npes, m_Nres, m_Nzp}));
        m_FiderRows = ReadOwnerRows("fider", attrFid, "FIDER", {m_Npes, m_Nres, m_Nzp}, &fiderStatus);
        for (int r = 0; r < m_FiderRows.size(); ++r) {
            const QStringList &row = m_FiderRows[r];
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
        if (!firstFider.contains(key))
            firstFider.insert(key, r);
    }
    TableRows storedFider = m_FiderRows;  // shares the data until the first change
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
        const LoadModel model = MeanLoadModel(
            m_ZpTipRas, m_ZpKzapol, m_ZpKfor, at(row, c.ind_graf) == QLatin1String("1"),
            calc::num(at(row, c.k_zapol)), calc::num(at(row, c.k_for)));
        const double podkl = calc::num(at(row, c.podkl));
        const double enerp = calc::num(at(row, c.enerp));
        const double ener04 = calc::num(at(row, c.ener04));
        const int rasDoli = calc::integer(at(row, c.ras_doli));
        const double dola04 = calc::num(at(row, c.dola04));
        const int sost = calc::integer(at(row, c.sost));
        m_Ener04Text = at(row, c.ener04);
        m_Dola04rText = at(row, c.dola04r);

        const int nSec = CollectSections(fid);
        const double Wgiven = enerp * pk_Nagr;
        const double W = nSec <= 1 ? 0.0 : Wgiven;
        double supply = W;

        m_FidSost.append(sost);
        QString display = name;
        if (sost == 1)
            display += " Составной";
        const LossVector zeros(kLossVectorSize, 0.0);

        if (podkl >= TmRas) {
            m_Log.append("* Фидер отключен");
            m_FidResults.append(zeros);
            m_FidNames.append(display + " Отключен");
            lastName = m_FidNames.last();
            continue;
        }
        const double days = TmRas - podkl;
        if (tg > 2) {
            m_Log.append("** Заданный тангенс по фидеру превышает 2");
            ++m_ErrCount;
        }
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
            ++m_ErrCount;
            m_FidNames.last() = display + "<br>Ошибка расчета";
            lastName = m_FidNames.last();
            if (withResults)
                m_FidResults.append(zeros);
        };
        if (!calc::usable(QVector<double>{Wgiven, tg, days, model.kz, model.A, model.Z})) {
            notCalculated();
            continue;
        }

        double Pavg = W / days / 24;
        if (Pavg > m_SumS * 0.001 && m_SumS > 0) {
            m_Log.append(" ** При заданной энергии средняя загрузка тр-ров фидера более 100%.");
            m_Log.append("     Проверьте данные о мощности трансформаторов и расчетном периоде");
            ++m_ErrCount;
        }
        m_FidDays = days;
        m_FidP = Pavg;
        m_FidKz = model.kz;
        BuildBranches();
        Pavg = m_FidP;  // transit outlets may have lowered it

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
            ++m_ErrCount;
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

        MeanFlow flow = MeanLoadFlow(Pavg, days, tg, model);
        const FlowSums &s = flow.sums;
        if (flow.state == 2) {
            m_FidNames.last() = display + "<br>Ошибка расчета";
            lastName = m_FidNames.last();
        }
        if (Pavg == 0 && flow.P1 > 0 && flow.supplyE > 0)
            supply = flow.supplyE;

        double du = flow.du;
        if ((mode == 1 || mode == 2) && flow.state == 0)
            du = MeanSectionResults(flow, days, m_FidNames.last(), mode);

        // energy into the 0.4 kV network
        const double Z = flow.model.Z;
        const double Ltot = (s.dPall * Z * 0.001 + s.XXall * 24) * days;
        const double Wtr = s.Pnotown * 24 * days;
        if (!calc::usable(QVector<double>{Ltot, Wtr, supply, du, Z, s.dPline, s.dPtr, s.XXown,
                                          s.IZbal, s.PLoad, m_SumTransit})) {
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
        const TableRows lines = lines04.value(fid);
        CalcFid04 f04(&storedFider.at(first), lines, 0, E04);
        m_Log += f04.m_Warnings;

        LossVector v(kLossVectorSize, 0.0);
        v[0] = 0;
        v[1] = Wgiven;
        v[2] = p_tranz == 1 ? 0.0 : m_SumTransit;
        v[3] = f04.m_W04;
        v[4] = qMin(f04.m_W04own, v[3]);
        v[5] = Z * s.dPline * days * 0.001;
        v[6] = Z * s.dPtr * days * 0.001;
        v[7] = v[5] + v[6];
        v[8] = s.XXown * 24 * days;
        v[9] = s.IZbal * 24 * days;
        v[10] = v[8] + v[9];
        v[11] = v[5] + v[6] + v[8];
        v[12] = f04.m_dW04;
        v[13] = v[11] + v[12];
        v[14] = du;
        v[15] = s.PLoad * 1000;
        v[16] = v[1] > 0 ? v[15] * v[3] / v[1] : 0.0;
        v[17] = s.dPline * 1000;
        v[18] = s.dPtr * 1000;
        v[19] = v[17] + v[18];
        v[20] = s.XXown * 1000;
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
        m_Log.append("Для ЦП " + m_ZpName + " не заведены фидера");
        if (!wholeCentre)
            ShowWarning("Предупреждение", "Для ЦП " + m_ZpName + " не заведены фидера");
    }

    if (m_FiderDirty && !m_WriteModel)
        m_FiderDirty = false;  // a what-if run keeps the model as it is
    if (m_FiderDirty) {
        if (fiderStatus != TableRead::Complete) {
            // a table read only in part is never written back
            m_FiderDirty = false;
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
    if (writeLog > 0 && m_ErrCount != 0)
        SaveLog("Ошибки при расчете потерь.log", m_Log);
    m_MethodCaption = " (Расчет методом средних нагрузок)";
    if (mode == 0 || mode < 0)
        SaveHtml(m_ZpName, 0, report, m_MethodCaption);
    else if (mode == 1 && processed > 0)
        SaveHtml(lastName, 1, report, m_MethodCaption);
    return 0;
}
