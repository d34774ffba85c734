// Short-circuit currents at every node of the feeders of a supply centre.
#include "CalcRadial.h"
#include "Katalog.h"
#include "CalcSession.h"
#include "FixedText.h"

#include "HtmlReport.h"
#include "ReportFiles.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <QHash>

#include <cmath>
#include <utility>

namespace {

// The key is the same for both directions: the smaller number goes to the upper half, so 7 and 3
// give (3 << 32) | 7, just as 3 and 7 do.
inline quint64 nodePair(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    // Going through quint32 first keeps a negative number from spreading its sign bits over the
    // other half of the key.
    return (quint64(quint32(a)) << 32) | quint64(quint32(b));
}

// The text goes in as it is, so model text has to pass HtmlEsc before it comes here.
inline QString cell(const QString &text)
{
    return QStringLiteral("<td align='center'>") + text + QStringLiteral("</td>");
}

inline QString emptyCell()
{
    return QStringLiteral("<td align='center'></td>");
}

inline QString fixed(double v, int decimals)
{
    return calc::cellNumber(v, decimals);
}

// Branches of the connected sections with impedances only; a section that
// joins the same two nodes as an earlier branch is merged into it. conBranch
// receives, for every connected section, the branch that carries it.
void buildImpedanceBranches(CalcRadial &c, QVector<int> &conBranch)
{
    const int n = c.m_ConStart.size();
    // The m_Br* arrays run in parallel, one entry per branch, and are refilled below. The m_Ld*
    // arrays stay empty: no loads take part here, and BuildTopology then has none to switch off.
    c.m_BrStart.clear(); c.m_BrEnd.clear(); c.m_BrLabel.clear(); c.m_BrIsTr.clear();
    c.m_BrR.clear(); c.m_BrX.clear(); c.m_BrB.clear(); c.m_BrRatio.clear(); c.m_BrS.clear();
    c.m_BrCable.clear(); c.m_BrIz.clear(); c.m_BrCircuits.clear(); c.m_BrBal.clear();
    c.m_BrCompany.clear(); c.m_LdNotOwnFlag.clear(); c.m_LdMeterFlag.clear();
    c.m_BrUsed.clear(); c.m_BrSection.clear();
    c.m_LdNode.clear(); c.m_LdP.clear(); c.m_LdKind.clear(); c.m_LdTg.clear(); c.m_LdPx.clear();
    c.m_LdQx.clear(); c.m_LdNotOwn.clear(); c.m_LdMeter.clear(); c.m_LdGraph.clear();
    c.m_LdSection.clear();
    c.m_nTr = 0;
    conBranch.fill(-1, n);

    c.m_NodeMap.assign(c.m_ConStart, c.m_ConEnd);
    c.m_nNodes = c.m_NodeMap.size();

    const double u = c.m_ZpUnom;
    // Below 9 kV a line's reactance is cut to 0.85: 2 km at 0.4 Ohm/km give 2 * 0.4 * 0.85 = 0.68
    // Ohm. kbCable touches only B, and only of lines whose KL is 1.
    const double kx = u < 9 ? 0.85 : 1.0;
    const double kbCable = u < 9 ? 0.7 : (u > 12 ? 1.25 : 1.0);

    QHash<quint64, int> firstBranch;
    firstBranch.reserve(n);
    int nBr = 0;
    for (int k = 0; k < n; ++k) {
        const int s = c.m_ConStart[k];
        const int e = c.m_ConEnd[k];
        const QString label = QString::number(s) + " -" + QString::number(e);
        const QString &brand = c.m_ConBrand[k];
        const bool isTr = c.m_ConKind[k] == QLatin1String("2");
        double S = 0, R = 0, X = 0, B = 0, ratio = 0;
        int cable = 0;
        if (isTr) {
            // A catalogue that is not open gives -1 too, and so takes the same path as an unknown
            // brand.
            const int i = c.m_KatTr ? c.m_KatTr->Find(brand) : -1;
            if (i >= 0) {
                S = c.m_KatTr->S[i];
                R = c.m_KatTr->R[i];
                X = c.m_KatTr->X[i];
                ratio = c.m_KatTr->Ratio[i];
            } else {
                // An unknown transformer stays in the tree with zero R and X and the default
                // ratio, so the nodes behind it are still reached. The counted error makes CalcTKZ
                // save the log.
                c.m_Log.append("*** задана неверная марка " + brand + " в ветви " + label);
                ++c.m_ErrCount;
                ratio = c.m_DefRatio;
                S = 1000;
            }
        } else {
            const int i = c.m_KatLin ? c.m_KatLin->Find(brand) : -1;
            if (i >= 0) {
                const double len = c.m_ConLen[k];
                cable = c.m_KatLin->KL[i];
                S = c.m_KatLin->S[i];
                R = len * c.m_KatLin->R[i] * c.m_Kt;
                X = len * c.m_KatLin->X[i] * kx;
                B = len * c.m_KatLin->B[i] * (cable == 1 ? kbCable : 1.0);
            } else {
                // All values stay 0, so this line adds nothing to the path sums of the nodes
                // behind it.
                c.m_Log.append("*** задана неверная марка " + brand + " в ветви " + label);
                ++c.m_ErrCount;
            }
        }

        const quint64 key = nodePair(s, e);
        const int j = firstBranch.value(key, -1);
        // Parallel sections must become one branch, as BuildTopology would report the second one
        // as a ring. R and X are each combined as a * b / (a + b): 2 and 3 Ohm give 1.2, and a
        // third section is combined with that result. A sum of 0 gives 0 and avoids a division by
        // zero. Label, kind and ratio remain those of the first section.
        if (j >= 0) {
            const double rs = c.m_BrR[j] + R;
            c.m_BrR[j] = rs > 0 ? c.m_BrR[j] * R / rs : 0.0;
            const double xs = c.m_BrX[j] + X;
            c.m_BrX[j] = xs > 0 ? c.m_BrX[j] * X / xs : 0.0;
            ++c.m_BrCircuits[j];
            conBranch[k] = j;
            continue;
        }
        firstBranch.insert(key, nBr);
        conBranch[k] = nBr;
        c.m_BrStart.append(s);
        c.m_BrEnd.append(e);
        c.m_BrLabel.append(label);
        c.m_BrIsTr.append(isTr);
        c.m_BrR.append(R);
        c.m_BrX.append(X);
        c.m_BrB.append(B);
        c.m_BrRatio.append(ratio);
        c.m_BrS.append(S);
        c.m_BrCable.append(cable);
        c.m_BrIz.append(0);
        c.m_BrCircuits.append(1);
        c.m_BrBal.append(QString());
        c.m_BrCompany.append(0);
        c.m_BrSection.append(k);
        ++nBr;
    }
    c.m_nBr = nBr;
}

}  // namespace

QString tkzPageTitle(const QString &centreName)
{
    return QStringLiteral("Расчет ТКЗ по участкам фидеров ЦП ") + centreName;
}

// The wording has to agree with the formula in CalcTKZ, which divides the voltage by the impedance
// without √3 and applies the ratio at nodes fed by a transformer.
QString tkzPageNote()
{
    return QStringLiteral("Токи КЗ - оценка Uном/|Z| без деления на √3 (не ток трехфазного КЗ); "
                          "в строках трансформаторов ток приведен к стороне 0,4 кВ");
}

// Takes the feeders of the centre one by one: sections, impedance branches, tree, path sums from
// the supply node, then currents and table rows. The rows of all feeders gather in m_SecHeader and
// go out as one page at the end. ib is the short-circuit current at the buses in amperes; below 1
// it counts as not given. The result is 0 in every case: failures show in m_Log, m_ErrCount and
// the page.
int CalcRadial::CalcTKZ(int ib)
{
    OpenCatalogues();
    // Switched off for the run and put back before the page is written. An early return added in
    // between would have to restore it as well.
    const bool wasGraph = m_GraphVariant;
    m_GraphVariant = false;

    // tables read once per call, or once per session of a run over many centres
    const int cNpes = 0, cNres = 1, cNzp = 2, cNfid = 3, cName = 4;
    TableRows fidRows;
    QVector<int> fidCentre;
    // Both ways end alike: fidRows holds the rows and fidCentre the indexes of this centre's rows
    // in it. Those indexes are valid for that one table only, so the two must be set together.
    if (CalcSession *session = CalcSession::active()) {
        SetSectionRows(session->Rows("uch_fid", attrUchFid, "UCH_FID"),
                       session->CentreRows("uch_fid", attrUchFid, "UCH_FID", m_Npes, m_Nres,
                                           m_Nzp));
        fidRows = session->Rows("fider", attrFid, "FIDER");
        fidCentre = session->CentreRows("fider", attrFid, "FIDER", m_Npes, m_Nres, m_Nzp);
    } else {
        SetSectionRows(ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {m_Npes, m_Nres, m_Nzp}));
        fidRows = ReadOwnerRows("fider", attrFid, "FIDER", {m_Npes, m_Nres, m_Nzp});
        for (int r = 0; r < fidRows.size(); ++r) {
            const QStringList &fr = fidRows.at(r);
            if (fr.size() > cName && fr[cNpes] == m_Npes && fr[cNres] == m_Nres
                && fr[cNzp] == m_Nzp)
                fidCentre.append(r);
        }
    }

    m_FidNames.clear();
    m_FidKeys.clear();
    m_SecHeader.clear();

    static const char *const captions[10] = {
        "Комментарий", "Начало", "Конец", "Элемент", "Длина, км<br>/ KTT",
        "R уч, Ом", "Х уч, Ом", "R сум, Ом", "Х сум, Ом", "Ток КЗ, А",
    };
    for (const char *caption : captions)
        m_SecHeader.append(QStringLiteral("<td align='center'>")
                           + QStringLiteral("<span style=\" font-weight:600; \">")
                           + QString::fromUtf8(caption) + QStringLiteral("</td>"));
    m_SecHeader.append(QStringLiteral("</tr>\n"));

    // Without a nominal voltage or a bus current there is no current to show:
    // the impedances are still listed.
    const bool currents = m_ZpUnom > 0 && ib >= 1;
    // Either gap counts as an error, so the log is saved at the end. A missing voltage hides a
    // missing bus current, as only the first of the two is reported.
    if (m_ZpUnom <= 0) {
        m_Log.append("**** Не задано номинальное напряжение ЦП: токи КЗ не рассчитываются");
        ++m_ErrCount;
    } else if (ib < 1) {
        m_Log.append("**** Нет данных о токе КЗ на шинах ПС: токи КЗ не рассчитываются");
        ++m_ErrCount;
    }
    // The system's own impedance, split 600 to 800 so that its modulus is 1000 * cs. With 10 kV
    // and 5000 A, cs is 0.002, rs 1.2 and xs 1.6 Ohm; the modulus is 2 Ohm, and 10 / 2 * 1000
    // gives back the 5000 A at the buses.
    const double cs = currents ? m_ZpUnom / ib : 0.0;
    const double rs = 600 * cs;
    const double xs = 800 * cs;

    int feeders = 0;
    QString lastName;
    QVector<int> conBranch;
    QVector<int> secCon;  // section row -> connected-section index, -1 when not connected
    for (int r : qAsConst(fidCentre)) {
        const QStringList &fr = fidRows.at(r);
        if (fr.size() <= cName)
            continue;
        const QString name = fr[cName];
        WaitProgress(QStringLiteral("Расчет ") + name, feeders, fidCentre.size());
        lastName = name;
        ++feeders;
        m_Log.append("--------------------- " + name + " --------------------- ");

        // Has to come before buildImpedanceBranches, which reads the connected sections of the
        // current feeder.
        CollectSections(fr[cNfid]);
        m_FidNames.append(name);
        buildImpedanceBranches(*this, conBranch);

        int depth = -1;
        // True means failure, here a ring. The head section is not demanded: without a supply node
        // every node is unreached, which is logged and counted, and the rows show impedances
        // without currents.
        if (BuildTopology(depth, false, true)) {
            m_Log.append("**** Дана неверная информация об участках фидера");
            m_SecHeader.append(QStringLiteral("<tr>\n"));
            m_SecHeader.append(cell(HtmlEsc(name) + "- Неверная информация об участках фидера"));
            m_SecHeader.append(QStringLiteral("</tr>\n"));
            m_FidNames.last() = name + "<br>Неверная информация об участках";
            continue;
        }

        // Path sums accumulated down the tree in walk order: a parent is
        // always met before its children.
        for (int q = 0; q < m_BfsQueue.size(); ++q) {
            // Supply nodes have level 0 and keep the sums of 0 set by ResetNodeArrays. With 0.5
            // Ohm to the first node and 0.7 Ohm from there to the next, the sums are 0.5 and 1.2.
            const int i = m_BfsQueue[q];
            if (m_NodeLevel[i] <= 0)
                continue;
            const int p = m_NodeParent[i];
            const int b = m_NodeFeedBr[i];
            m_TkzSumR[i] = m_TkzSumR[p] + m_BrR[b];
            m_TkzSumX[i] = m_TkzSumX[p] + m_BrX[b];
        }
        // extreme data (a length of 1e308, say) gives impedances that are no
        // numbers: the feeder is then not calculated
        bool finite = calc::usable(m_TkzSumR) && calc::usable(m_TkzSumX)
                      && calc::usable(m_BrR) && calc::usable(m_BrX) && calc::usable(m_BrRatio)
                      && calc::usable(QVector<double>{rs, xs});
        // The branch values are tested besides the sums because a branch out of the supply's reach
        // enters no sum, yet its R and X are printed.
        if (!finite) {
            m_Log.append("**** Сопротивления участков фидера не являются конечными числами. "
                         "Проверьте данные фидера и его участков");
            ++m_ErrCount;
            m_SecHeader.append(QStringLiteral("<tr>\n"));
            m_SecHeader.append(cell(HtmlEsc(name) + "- Ошибка расчета"));
            m_SecHeader.append(QStringLiteral("</tr>\n"));
            m_FidNames.last() = name + "<br>Ошибка расчета";
            continue;
        }
        // Index 0 is left out and keeps its zeros, as do nodes the supply does not reach.
        for (int i = 1; i < m_nNodes; ++i) {
            if (m_NodeLevel[i] < 0 || !currents)
                continue;
            double ktt = 1;
            // A supply node has no feeding branch; its m_NodeFeedBr of 0 is only the fill value
            // and would wrongly point to the first branch.
            if (m_NodeLevel[i] > 0) {
                const int b = m_NodeFeedBr[i];
                if (m_BrIsTr[b])
                    ktt = m_BrRatio[b] != 0 ? m_BrRatio[b] : m_DefRatio;
            }
            m_TkzRt[i] = m_TkzSumR[i] + rs;
            m_TkzXt[i] = m_TkzSumX[i] + xs;
            // With path sums of 1.8 and 2.4 Ohm added to rs = 1.2 and xs = 1.6, the totals are 3
            // and 4, z is 5 and 10 kV give 2000 A. Behind a transformer with a ratio of 0.04 that
            // becomes about 50000 A.
            const double z = std::sqrt(m_TkzRt[i] * m_TkzRt[i] + m_TkzXt[i] * m_TkzXt[i]);
            const double ik = z > 0 && ktt != 0 ? m_ZpUnom / z * 1000 / ktt : 0.0;
            // Converting a double beyond the range of int is undefined, hence the limit just under
            // the int maximum; such a current is shown as 0. The fraction is cut off, not rounded.
            m_TkzIk[i] = std::isfinite(ik) && ik < 2.0e9 ? int(ik) : 0;
        }

        m_SecHeader.append(m_HtmlRowWhite);
        m_SecHeader.append(cell(HtmlEsc(name)));
        for (int j = 0; j < 9; ++j)
            m_SecHeader.append(emptyCell());
        m_SecHeader.append(QStringLiteral("</tr>\n"));

        // Section rows; the connected ones in the same order as m_Con*.
        secCon.fill(-1, m_nSec);
        // Counts only sections whose m_SecOff is "0", so the numbers match the m_Con* order that
        // conBranch is indexed by. Flags 0, 1, 0 give 0, -1, 1.
        for (int k = 0, con = 0; k < m_nSec; ++k)
            if (m_SecOff[k] == QLatin1String("0"))
                secCon[k] = con++;
        for (int k = 0; k < m_nSec; ++k) {
            // any kind but a transformer is calculated, and shown, as a line
            const bool isLine = m_SecKind[k] != QLatin1String("2");
            m_SecHeader.append(isLine ? QStringLiteral("<tr BGCOLOR = '#DDFFDD'>")
                                      : QStringLiteral("<tr BGCOLOR = '#EEEEEE'>"));
            m_SecHeader.append(cell(HtmlEsc(m_SecName[k])));
            m_SecHeader.append(cell(QString::number(m_SecStart[k])));
            m_SecHeader.append(cell(QString::number(m_SecEnd[k])));
            m_SecHeader.append(cell(HtmlEsc(m_SecBrand[k])));
            const int con = secCon[k];
            const int b = con >= 0 ? conBranch.value(con, -1) : -1;
            // Four cells are already written; this one and five empty ones fill the ten columns of
            // the header.
            if (b < 0) {
                m_SecHeader.append(cell(QStringLiteral("Отключен")));
                for (int j = 0; j < 5; ++j)
                    m_SecHeader.append(emptyCell());
            } else {
                // One column serves both kinds: the length for a line, the ratio for a
                // transformer. Sections merged into one branch each get their own row, all with
                // the R and X of the merged branch.
                m_SecHeader.append(cell(isLine ? HtmlEsc(m_SecLen[k]) : fixed(m_BrRatio[b], 3)));
                m_SecHeader.append(cell(fixed(m_BrR[b], 2)));
                m_SecHeader.append(cell(fixed(m_BrX[b], 2)));
                // Sums and current are those of the node entered as the section's end.
                const int n = NodeIndex(m_SecEnd[k]);
                if (n >= 0 && m_NodeLevel[n] >= 0 && currents) {
                    m_SecHeader.append(cell(fixed(m_TkzRt[n], 2)));
                    m_SecHeader.append(cell(fixed(m_TkzXt[n], 2)));
                    m_SecHeader.append(cell(QString::number(m_TkzIk[n])));
                } else {
                    for (int j = 0; j < 3; ++j)
                        m_SecHeader.append(emptyCell());
                }
            }
            m_SecHeader.append(QStringLiteral("</tr>\n"));
        }
    }

    // Only after the loop, as buildImpedanceBranches looks up brands for every feeder.
    CloseCatalogues();
    m_GraphVariant = wasGraph;

    // the page lists every feeder of the centre; a line under the title
    // says what kind of current the figures are
    QStringList page{QStringLiteral("<caption><h3 align = 'left'>") + tkzPageNote()
                         + QStringLiteral("</h3></caption>\n"),
                     pageTableStart()};
    page += m_SecHeader;
    HtmlBody(tkzPageTitle(m_ZpName), NamePeriod, page, 2);
    if (feeders == 0)
        m_Log.append("Для ЦП " + m_ZpName + " не заведены фидера");
    // m_ErrCount is not set to zero in this method, so errors counted before the call also cause
    // the log to be saved.
    if (feeders == 0 || m_ErrCount > 0)
        SaveLog("Ошибки при расчете TKZ.log", m_Log);
    return 0;
}
