// Per-section results of a calculated feeder: the 24 regime arrays of the
// regime display and the section report.
#include "CalcRadial.h"
#include "FixedText.h"
#include "HtmlReport.h"
#include "Katalog.h"
#include "SectionTable.h"

#include <cmath>

namespace {
// a cell of the page: a value that rounds to zero has no sign
QString fix(double v, int decimals)
{
    return calc::cellNumber(v, decimals);
}
}  // namespace

// Returns the index of the node where section s ends and sets b to the branch feeding it. The two
// are valid together or both are -1, so a caller that gets n >= 0 may use b as a branch index
// without testing it. The page and the overload list both ask here, so they agree on which
// sections count as calculated.
int CalcRadial::ComputedNode(int s, const QVector<double> &uReg, int &b) const
{
    b = -1;
    if (!(m_SecFlags.value(s) & calc::SectionTable::Connected))
        return -1;
    const int n = NodeIndex(m_SecEnd.value(s));
    // value() gives 0 past the end of uReg, so a node the voltage array does not cover counts as
    // not reached, just like one with a voltage below 1.
    if (n < 0 || uReg.value(n) < 1.0)
        return -1;
    b = m_NodeFeedBr.value(n, -1);
    if (b < 0 || b >= m_nBr) {
        b = -1;
        return -1;
    }
    return n;
}

// Apparent power per circuit over the rating of branch b, as a fraction: 1.0 is full load. With p
// = 0.3, q = 0.4, two circuits, a rating of 250 and A = 1, S is 0.5 and the result 0.5 / 2 / 250 *
// 1000 = 1.0. A scales the given flows to the maximum regime.
double CalcRadial::TransformerLoading(int n, int b, const QVector<double> &pFlow,
                                      const QVector<double> &qFlow, double A) const
{
    const double F = m_BrS.value(b);
    // Written as a negation so that a NaN rating is refused along with zero and a missing one; the
    // division below needs F above zero.
    if (!(F > 0))
        return 0;
    const int c = qMax(1, m_BrCircuits.value(b, 1));
    const double p = pFlow.value(n), q = qFlow.value(n);
    const double S = std::sqrt(p * p + q * q);
    return S / c / F * A * 1000;
}

// Collects the sections whose transformer is loaded above 100 %, each with the loading as text.
// OverloadWarnings builds its percentages from that text and not from the number, so a second
// rounding cannot make them differ from the page.
QVector<CalcRadial::Overload> CalcRadial::TransformerOverloads(const QVector<double> &pFlow,
                                                               const QVector<double> &qFlow,
                                                               const QVector<double> &uReg,
                                                               double A) const
{
    QVector<Overload> out;
    for (int s = 0; s < m_nSec; ++s) {
        if (!(m_SecFlags.value(s) & calc::SectionTable::Transformer))
            continue;
        int b = -1;
        const int n = ComputedNode(s, uReg, b);
        // as the section page: a transformer branch whose end node is live
        if (n < 0 || !m_BrIsTr.value(b) || !(m_NodeU.value(n) > 1.0))
            continue;
        const double kz = TransformerLoading(n, b, pFlow, qFlow, A);
        // The negated test drops NaN as well as loadings up to 1.0. What passes can still round
        // down to the limit: 1.004 becomes "1.00" and is left out below, 1.006 becomes "1.01" and
        // stays.
        if (!(kz > 1.0) || !calc::usable(kz))
            continue;
        // above 100 % as the page prints it: "1.00" is not
        const QString loading = fix(kz, 2);
        if (loading != QLatin1String("1.00"))
            out.append({s, loading});
    }
    return out;
}

QStringList CalcRadial::OverloadWarnings(const QVector<Overload> &overloads) const
{
    QStringList out;
    for (const Overload &o : overloads) {
        // the page's loading in per cent, to its last digit: "2.21" -> "221"
        QString percent = o.loading;
        percent.remove('.');
        // A loading under 1 would leave zeros in front, "0.95" giving "095" and then "95". The
        // size test keeps the last digit of an all-zero text.
        while (percent.size() > 1 && percent.startsWith('0'))
            percent.remove(0, 1);
        // A section without a row in the table still gets its warning, with an empty name; the
        // node numbers identify it.
        const int row = m_SecRows.value(o.sec, -1);
        const QString name = m_Sections && row >= 0
                                 ? m_Sections->text(row, calc::SectionTable::TName)
                                 : QString();
        out << "трансформатор «" + name + "» " + QString::number(m_SecStart.value(o.sec)) + "-"
                   + QString::number(m_SecEnd.value(o.sec)) + " загружен на " + percent
                   + "% (режим максимальных нагрузок)";
    }
    return out;
}

// Fills the result arrays in one pass over the sections and, in mode 1, builds the page from the
// same figures. Returns the largest mean voltage drop in per cent, or NaN when a result is not
// finite. The array pointers in r must be set; only r.state may be null. Besides the arrays it
// changes m_SecOff, the log and, on an excessive drop, *r.state.
double CalcRadial::SectionResults(const SectionRegime &r, const QString &fidName, int mode)
{
    const QVector<double> &uMax = *r.uMax;
    const QVector<double> &uReg = *r.uReg;
    const QVector<double> &pMx = *r.pMax;
    const QVector<double> &qMx = *r.qMax;
    const QVector<double> &dPmax = *r.dPmax;
    const QVector<double> &dQmax = *r.dQmax;
    const QVector<double> &wp = *r.wp;
    const QVector<double> &wq = *r.wq;
    const double A = r.A;
    const double unom = m_ZpUnom;

    m_NodeNames.clear();
    m_NodeNames.append(QStringLiteral("0"));
    m_UchKeys = m_SecKey.toVector();
    if (r.nodeUmax) {
        // With nodeUmax the array starts with one value per node and the section values are
        // appended behind them; otherwise a single supply voltage stands in front. A reader has to
        // know which layout the run used.
        m_Umax = m_NodeU;
        // the supply bus in the maximum regime is the centre's maximum voltage
        for (int k = 0; k < m_nNodes && k < m_Umax.size(); ++k)
            if (m_NodeNo.value(k) <= 0)
                m_Umax[k] = m_ZpUmax;
    } else
        m_Umax = QVector<double>{m_ZpUmax};
    m_Uavg = m_NodeU;
    // The list drives clearing, the zeros of sections that are off and the finite check at the
    // end. A new result array belongs here and also needs its own append for live sections, or its
    // indexes drift away from the section numbers.
    QVector<double> *arrays[] = {&m_dUmax, &m_dUavg, &m_Imax, &m_Iavg, &m_Kzmax, &m_Kzavg,
                                 &m_Pmax,  &m_Qmax,  &m_Pavg, &m_Qavg, &m_dPmax, &m_dQmax,
                                 &m_dPavg, &m_dQavg, &m_dPxx, &m_dQxx, &m_Wp,   &m_Wq,
                                 &m_dWp,   &m_dWq,   &m_dWpxx, &m_dWqxx};
    for (QVector<double> *a : arrays) {
        a->clear();
        a->reserve(m_nSec);
    }

    double sumPavg = 0;
    for (int k = 0; k < m_nNodes; ++k)
        sumPavg += m_NodedPavg.value(k);

    QStringList rows;
    if (mode == 1) {
        rows = m_SecHeader;
        rows.append("</tr>\n");
    }
    double maxDrop = 0;
    // sections whose brand the books lack: no parameters, so no losses
    QStringList noBrand;
    bool noBrandTransformer = false;
    const QString td = m_HtmlTd, tdEnd = m_HtmlTdEnd;
    // a cell appended to the row in place
    QString row;
    auto cell = [&](const QString &text) {
        row += td;
        row += text;
        row += tdEnd;
    };

    for (int s = 0; s < m_nSec; ++s) {
        // Only kind "2" is laid out as a transformer; every other kind gets the length cell.
        const bool isLine = m_SecKind[s] != QLatin1String("2");
        int b = -1;
        const int n = ComputedNode(s, uReg, b);
        const bool off = n < 0;
        // Changes the member, in every mode, so later readers of m_SecOff see the section as off
        // too. A section that already carries another code keeps it.
        if (off && m_SecOff[s] == QLatin1String("0"))
            m_SecOff[s] = QStringLiteral("1");  // connected, but cut off by the topology

        row.clear();
        if (mode == 1) {
            row.reserve(512);
            row += m_SecKind[s] == QLatin1String("1") ? QLatin1String("<tr BGCOLOR = '#99DD99'>")
                                                      : QLatin1String("<tr BGCOLOR = '#DDDDDD'>");
            cell(HtmlEsc(m_SecName[s]));
            cell(QString::number(m_SecStart[s]));
            cell(QString::number(m_SecEnd[s]));
            cell(HtmlEsc(m_SecBrand[s]));
            QString bal = m_SecBal[s] == QLatin1String("0") ? "ЭСО" : "Абонент";
            const int id = m_SecBrandId.value(s, -1);
            const bool tr = m_SecFlags.value(s) & calc::SectionTable::Transformer;
            // A section with no brand id (-1) is not reported as unknown; only an id that the
            // matching catalogue lookup fails to find is.
            const bool unknown = id >= 0 && (tr ? TransBrand(id) : LineBrand(id)) < 0;
            if (off)
                bal += "-Отключен";
            else if (m_SecOffLV[s] == QLatin1String("1"))
                bal += "-Отключен по НН";
            if (unknown && !off) {
                bal += "-неверная марка";
                noBrandTransformer = noBrandTransformer || tr;
                const QString brand = m_SecBrand[s].trimmed();
                // Name and brand are escaped here because the joined list goes into the page as it
                // is, whereas fitNote is escaped only when it is written out.
                noBrand << (tr ? "трансформатор «" : "участок «") + HtmlEsc(m_SecName[s]) + "» "
                               + QString::number(m_SecStart[s]) + "-"
                               + QString::number(m_SecEnd[s])
                               + (brand.isEmpty() ? QString(" (марка не задана)")
                                                  : " (марка «" + HtmlEsc(brand) + "»)");
            }
            cell(bal);
            if (isLine) {
                cell(HtmlEsc(m_SecLen[s]));
                row += m_HtmlTdEmpty;
            } else {
                cell(HtmlEsc(m_SecTg[s]));
                const QString &lk = m_SecLoadKind[s];
                if (lk == QLatin1String("1") || lk == QLatin1String("2"))
                    cell(HtmlEsc(m_SecLoad[s]));
                else
                    row += m_HtmlTdEmpty;
            }
        }

        if (off) {
            if (mode == 1) {
                // Stands in for the eight figure cells of a live row, from loading to loss share.
                // A column added there must be added here too, or the rows stop lining up.
                for (int i = 0; i < 8; ++i)
                    row += m_HtmlTdEmpty;
                row += QLatin1String("</tr>\n");
                rows.append(row);
            }
            m_NodeNames.append(QStringLiteral("0"));
            m_Umax.append(0);
            m_Uavg.append(0);
            for (QVector<double> *a : arrays)
                a->append(0);
            continue;
        }

        const int p = m_NodeParent.value(n);
        // Parallel circuits share the flow equally, so the flows and losses shown on the page are
        // per circuit. A missing or zero count is taken as one, which keeps the divisions by c
        // valid.
        const int c = qMax(1, m_BrCircuits.value(b, 1));
        const bool isTr = m_BrIsTr.value(b);
        // The node's part of the feeder's mean losses, in per cent per circuit and capped at 100:
        // a loss of 2 out of 40 gives 5, or 2.5 with two circuits. A zero total gives 0 instead of
        // a division by zero.
        const double share =
            r.shares && sumPavg > 0 ? qMin(100.0, m_NodedPavg.value(n) / sumPavg * 100 / c) : 0.0;

        if (r.nodeUmax && n < m_Umax.size())
            m_Umax[n] = uMax.value(n);
        // The bounded voltage goes into the drop and the arrays, while cell11 keeps the unbounded
        // one for the page.
        const double umaxN = qBound(0.0, uMax.value(n), 99.0);
        double cell11 = uMax.value(n);
        double secU = umaxN;
        double Imax = 0, dUmax = 0, dUavg = 0, j = 0, Kz = 0;
        // At a dead end node the current, drops and loading stay 0. The test also proves that n
        // lies inside m_NodeU, and so inside m_Uavg, which was copied from it and is indexed
        // directly below.
        if (m_NodeU.value(n) > 1.0) {
            const double S = std::sqrt(pMx.value(n) * pMx.value(n) + qMx.value(n) * qMx.value(n));
            const double upmax = uMax.value(p);
            // Uses the voltage at the parent end of the branch. For S = 1, 10 at the parent, A = 1
            // and one circuit the current is 57.7.
            Imax = upmax > 0 ? S / upmax * 577 * A / c : 0.0;
            dUmax = unom > 0 ? (upmax - umaxN) / unom * 100 : 0.0;
            dUavg = unom > 0 ? (uReg.value(p) - uReg.value(n)) / unom * 100 : 0.0;
            // The same field means two things: the conductor cross-section for a line, the rated
            // power for a transformer.
            const double F = m_BrS.value(b);
            if (!isTr) {
                if (F > 0) {
                    j = Imax / F;
                    // The loading of a line reaches 1.0 at a density of 2.5 A/mm2, below the 3.0
                    // that triggers the message.
                    Kz = 0.4 * j;
                    if (j > 3.0) {
                        m_Log.append("* Средняя плотность тока на участке "
                                     + QString::number(m_BrStart[b]) + " -"
                                     + QString::number(m_BrEnd[b]) + " более "
                                     + calc::messageNumber(j / A, 1) + " A/мм2");
                        if (r.countErrors)
                            ++m_ErrCount;
                    }
                }
            } else {
                const double ratio = m_BrRatio.value(b);
                secU = ratio * uReg.value(n);
                cell11 = uMax.value(n) * ratio;
                // Puts the node on the secondary side of the transformer. It is computed from
                // m_NodeU and not from m_Uavg itself, so a second section ending at the same node
                // does not apply the ratio twice; m_Umax[n] is likewise set afresh above before it
                // is scaled.
                m_Uavg[n] = ratio * m_NodeU.value(n);
                if (r.nodeUmax && n < m_Umax.size())
                    m_Umax[n] *= ratio;
                if (F > 0) {
                    Kz = TransformerLoading(n, b, pMx, qMx, A);
                    // the feeder's outcome names it as this page prints it
                    // (TransformerOverloads, every run)
                    if (Kz > 1.0) {
                        // The limit is tested on the maximum regime, but the text quotes the mean
                        // loading: Kz = 1.2 with A = 1.5 is reported as 80 %.
                        m_Log.append("* Средняя расчетная загрузка тр-ра "
                                     + QString::number(m_BrStart[b]) + " -"
                                     + QString::number(m_BrEnd[b]) + " равна "
                                     + calc::messageNumber(Kz * 100 / A, 1) + "%");
                        if (r.countErrors)
                            ++m_ErrCount;
                    }
                }
            }
            // Takes the mean drop before it is multiplied by A, so the 50 % limit below applies to
            // the mean regime and not to the figure in the page's drop column.
            maxDrop = qMax(maxDrop, dUavg);
            dUmax = qBound(0.0, dUmax, 100.0);
        }

        double Pm, Qm;
        const double pf = pMx.value(n), qf = qMx.value(n);
        if (!r.scaleKpKq) {
            Pm = pf * 1000 / c;
            Qm = qf * 1000 / c;
        } else if (m_BrStart.value(b) == 0) {
            Pm = pf * 1000 / c * A;
            Qm = qf * 1000 / c * A;
        } else {
            const double pxd = m_NodePxDown.value(n), qxd = m_NodeQxDown.value(n);
            // Only the load part of the flow grows with A; the no-load part below the node is
            // taken out first and added back unscaled. With pf = 1.1, pxd = 0.1, A = 2, kP = 0.8
            // and one circuit this gives (1.0 * 2 / 0.8 + 0.1) * 1000 = 2600.
            Pm = ((pf - pxd) * A / r.kP + pxd) * 1000 / c;
            Qm = ((qf - qxd) * A / r.kQ + qxd) * 1000 / c;
        }

        if (mode == 1) {
            // One column serves both kinds: loading for a transformer, current density for a line.
            cell(fix(isTr ? Kz : j, 2));
            cell(fix(Pm, 2));
            cell(fix(Qm, 2));
            cell(fix(cell11, 2));
            cell(fix(A * dUavg, 2));
            cell(fix(dPmax.value(n) / c, 3));
            cell(fix(m_NodedWp.value(n) / c, 0));
            cell(fix(share, 2));
            row += QLatin1String("</tr>\n");
            rows.append(row);
        }

        m_NodeNames.append(QString::number(m_SecEnd[s]));
        m_Umax.append(isTr ? secU : umaxN);
        m_dUmax.append(dUmax);
        m_dUavg.append(dUavg);
        m_Imax.append(Imax);
        // Mean values are the maximum ones divided by A, so A must not be zero.
        m_Iavg.append(Imax / A);
        m_Kzmax.append(Kz);
        m_Kzavg.append(Kz / A);
        m_Pmax.append(Pm);
        m_Qmax.append(Qm);
        m_Pavg.append(m_NodePflow.value(n));
        m_Qavg.append(m_NodeQflow.value(n));
        m_dPavg.append(m_NodedPavg.value(n) / c);
        m_dQavg.append(m_NodedQavg.value(n) / c);
        m_dPmax.append(dPmax.value(n) / c);
        m_dQmax.append(dQmax.value(n) / c);
        m_dPxx.append(m_NodedPxx.value(n) / c);
        m_dQxx.append(m_NodedQxx.value(n) / c);
        m_Wp.append(wp.value(n) / c);
        m_Wq.append(wq.value(n) / c);
        m_dWp.append(m_NodedWp.value(n) / c);
        m_dWq.append(m_NodedWq.value(n) / c);
        m_dWpxx.append(m_NodedWpxx.value(n) / c);
        m_dWqxx.append(m_NodedWqxx.value(n) / c);
    }

    // extreme data gives values that are no numbers: no page, no arrays to show
    bool finite = calc::usable(m_Umax) && calc::usable(m_Uavg);
    for (QVector<double> *a : arrays)
        finite = finite && calc::usable(*a);
    // The arrays are zeroed but keep their length, so displays that index them by section still
    // work. The return comes before the page is built and leaves *r.state alone; the caller learns
    // of the failure from the NaN.
    if (!finite) {
        m_Log.append("**** Результаты по участкам фидера не являются конечными числами. "
                     "Проверьте данные фидера и его участков");
        if (r.countErrors)
            ++m_ErrCount;
        for (QVector<double> *a : arrays)
            a->fill(0);
        m_Umax.fill(0);
        m_Uavg.fill(0);
        return std::nan("");
    }

    bool check = true;
    // A feeder that already failed keeps its first reason: the drop is tested only while the state
    // is 0, or when the caller passed no state.
    if (r.state)
        check = *r.state == 0;
    if (check && maxDrop > 50) {
        const QString drop = calc::usable(maxDrop) ? QString::number(maxDrop, 'g', 6)
                                                   : QStringLiteral("(не число)");
        const QString line =
            "**** Потери напряжения достигают " + drop + " %. Проверьте информацию о нагрузках";
        const QString why = "потери напряжения на участке достигают " + drop
                            + " % (проверьте информацию о нагрузках)";
        if (r.countErrors)
            ++m_ErrCount;
        if (r.state) {
            // the feeder is not calculated: this is why
            m_Log.append(line);
            m_StateWhy = why;
            *r.state = 2;
        } else {
            Warn(line, why);
        }
    }
    if (mode == 1) {
        // remarks under the table: what the figures above lack
        if (!noBrand.isEmpty() || !r.fitNote.isEmpty())
            rows << "</table>\n";
        if (!r.fitNote.isEmpty())
            rows << "<caption><h3 align = 'left'>" + HtmlEsc(r.fitNote) + "</h3></caption>";
        if (!noBrand.isEmpty())
            rows << "<caption><h3 align = 'left'>Потери не рассчитаны: марки нет в справочнике ("
                        + QString::number(noBrand.size()) + "): " + noBrand.join("; ")
                        + (noBrandTransformer
                               ? ". Трансформатор без марки из справочника принят мощностью "
                                     + QString::number(calc::kDefaultTransformerKva)
                                     + " кВА: он взял долю нагрузки фидера, цифры фидера "
                                       "оценочные"
                               : QString())
                        + "</h3></caption>";
        // Reached after an excessive drop as well, so the page that shows the suspicious figures
        // is still written.
        HtmlBody("Информация по участкам фидера " + fidName, NamePeriod + r.periodText, rows, 1);
    }
    return maxDrop;
}

// Prepares the maximum regime from the mean flow and hands it to SectionResults. Flows are passed
// as means and scaled there. The member arrays are indexed directly, so m_NodeU, m_NodePflow and
// m_NodeQflow need at least m_nNodes entries.
double CalcRadial::MeanSectionResults(const MeanFlow &flow, double days, const QString &fidName,
                                      int mode)
{
    const double A = flow.model.A;
    const int n = m_nNodes;
    QVector<double> uMax(n), wp(n), wq(n);
    for (int k = 0; k < n; ++k) {
        // The mean drop from the supply bus is enlarged by A and taken off the centre's maximum
        // voltage: 10.5 - (10.4 - 10.2) * 1.5 = 10.2.
        uMax[k] = m_ZpUmax - (m_U1 - m_NodeU[k]) * A;
        wp[k] = m_NodePflow[k] * 24000 * days;
        wq[k] = m_NodeQflow[k] * 24000 * days;
    }
    // mean power for the no-load corrections of the maximum regime
    double Pm = flow.Pavg;
    // Without a mean power it is derived from the supplied energy: 72000 over 30 days gives 100.
    if (Pm == 0 && flow.supplyE > 0 && days > 0)
        Pm = flow.supplyE / days / 24;
    SectionRegime r;
    // r only points at these locals and at members, so it must not outlive this call.
    r.uMax = &uMax;
    r.uReg = &m_NodeU;
    r.pMax = &m_NodePflow;
    r.qMax = &m_NodeQflow;
    r.dPmax = &m_NodedPmax;
    r.dQmax = &m_NodedQmax;
    r.wp = &wp;
    r.wq = &wq;
    r.A = A;
    r.scaleKpKq = true;
    // The margin of 0.1 keeps Pm above the no-load loss, so the factor stays above zero and can be
    // divided by: a loss of 20 at a mean power of 100 gives 0.8. Otherwise no correction is made.
    r.kP = flow.sums.XXown + 0.1 < Pm ? 1 - flow.sums.XXown / Pm : 1.0;
    r.kQ = flow.sums.QxxNet + 0.1 < Pm ? 1 - flow.sums.QxxNet / Pm : 1.0;
    r.nodeUmax = true;
    r.countErrors = true;
    r.periodText = " (Расчет по коэффициенту заполнения, режим максимальных нагрузок)";
    r.fitNote = flow.fit.pageNote();
    return SectionResults(r, fidName, mode);
}
