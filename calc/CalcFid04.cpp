/*
 * Works out the energy losses and voltage drops of a feeder's 0.4 kV lines from the energy sent
 * into them. Both constructors end in Calculate, one after reading the feeder's row and lines
 * itself, the other with rows its caller has read. Calculate passes over the lines twice: the
 * first pass gathers the sums that sharing out the energy needs, the second derives each line's
 * energy, losses, current density and drop. Results, table rows and warnings stay in members,
 * where RunFeeders picks them up; with mode 1 or more they also go to an HTML page.
 */
#include "CalcFid04.h"

#include "FixedText.h"
#include "HtmlReport.h"
#include "Katalog.h"
#include "Table04.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <cmath>

namespace {
// The sign of wp, the energy given for a line, decides its part: above zero it is taken out of the
// feeder's energy, below zero it comes on top of it, and zero leaves the line a share of the rest.
// W is the energy the line ends up with.
struct Line {
    QString name;
    int type = 1;
    int n = 1;
    double L = 0, L3 = 0, L1 = 0, F = 35, dn = 0, dr = 0, kz = 0, tg = 0, wp = 0;
    double W = 0, dW = 0, dW3 = 0, J = 0, dU = 0;
};

QString two(double v, int decimals = 2)
{
    // a message about extreme data names no "inf" or "nan"
    if (!std::isfinite(v))
        return QStringLiteral("(не число)");
    return calc::cellNumber(v, decimals);
}

// Leaves a zero total blank. The formatted text is compared, not the value, so the outcome depends
// on the decimals asked for.
QString totalCell(double v, int decimals = 2)
{
    static const QString zeros[] = {QStringLiteral("0"), QStringLiteral("0.0"),
                                    QStringLiteral("0.00"), QStringLiteral("0.000")};
    const QString t = two(v, decimals);
    const QString zero = decimals >= 0 && decimals <= 3 ? zeros[decimals]
                                                         : calc::fixedText(0.0, decimals);
    return t == zero ? QString() : t;
}

QString typeName(int type)
{
    switch (type) {
    case 2: return QStringLiteral("КЛ380");
    case 3: return QStringLiteral("ВЛ220");
    case 4: return QStringLiteral("КЛ220");
    default: return QStringLiteral("ВЛ380");
    }
}

// Returns a reference, so a missing column (indexOf gives -1) or a short row yields a static empty
// string that outlives the call.
inline const QString &col(const QStringList &row, int j)
{
    static const QString none;
    return j >= 0 && j < row.size() ? row.at(j) : none;
}

// A row of cells moved into its list (the list copies what it is given).
template <size_t N>
QStringList movedRow(QString (&&cells)[N])
{
    QStringList row;
    row.reserve(int(N));
    // Swapping hands each text over without a copy and leaves the source cell empty, which the
    // temporary arrays passed here can bear.
    for (QString &c : cells) {
        row.append(QString());
        row.last().swap(c);
    }
    return row;
}
}  // namespace

QString CalcFid04::estimatePageTitle(const QString &feederName)
{
    return "Оценка потерь в сети 0.4 кВ по фидеру " + feederName;
}

// Takes the centre's keys and the temperature from the globals. Without a feeder row no lines are
// read and Calculate returns at once.
CalcFid04::CalcFid04(QString nfid, int mode, double energy) : m_TRes(pT_RES)
{
    const TableRows fider = ReadOwnerRows("fider", attrFid, "FIDER", {NPES, NRES, NZP, nfid});
    const QStringList *fiderRow = nullptr;
    for (const QStringList &row : fider) {
        if (row.size() >= 4 && row[0] == NPES && row[1] == NRES && row[2] == NZP
            && row[3] == nfid) {
            // Points into fider, which has to stay alive and unchanged until Calculate returns.
            fiderRow = &row;
            break;
        }
    }
    TableRows lines;
    if (fiderRow) {
        const TableRows all = ReadOwnerRows("fider04", attrFid04, "FID04", {NPES, NRES, NZP, nfid});
        for (const QStringList &row : all)
            if (row.size() >= 4 && row[0] == NPES && row[1] == NRES && row[2] == NZP
                && row[3] == nfid)
                lines.append(row);
    }
    Calculate(fiderRow, lines, mode, energy);
}

// For a caller that already holds the tables, as RunFeeders does. fiderRow may be null, which
// gives no results.
CalcFid04::CalcFid04(const QStringList *fiderRow, const TableRows &lines, int mode,
                     double energy, double tRes)
    : m_TRes(tRes)
{
    Calculate(fiderRow, lines, mode, energy);
}

CalcFid04::~CalcFid04() = default;

void CalcFid04::Calculate(const QStringList *fiderRow, const TableRows &lines, int mode,
                          double energy)
{
    // no feeder row: nothing is defined to calculate with
    if (!fiderRow)
        return;
    static const int cName = attrFid.indexOf("name"), cPodkl = attrFid.indexOf("podkl"),
                     cEnerp = attrFid.indexOf("enerp"), cEner04 = attrFid.indexOf("ener04"),
                     cDola04r = attrFid.indexOf("dola04r");
    const QString fidName = col(*fiderRow, cName);
    const double podkl = calc::num(col(*fiderRow, cPodkl));
    const double enerp = calc::num(col(*fiderRow, cEnerp));
    const double dola04r = calc::num(col(*fiderRow, cDola04r));
    // Mode 1 takes the energy stored with the feeder; other modes take the argument, in RunFeeders
    // the E04 it has just settled.
    const double E = mode == 1 ? calc::num(col(*fiderRow, cEner04)) : energy;

    const double days = TmRas - podkl;
    // days divides the losses and drops below, so a feeder out of service for the whole period has
    // to leave before them.
    if (days <= 0) {
        ShowWarning("Предупреждение", "Фидер отключен");
        return;
    }

    static const int cNazv = attrFid04.indexOf("nazv"), cTip = attrFid04.indexOf("tip_lin"),
                     cKol = attrFid04.indexOf("kol_vo"), cL = attrFid04.indexOf("dlina"),
                     cL3 = attrFid04.indexOf("dlina3f"), cL1 = attrFid04.indexOf("dlina1f"),
                     cF = attrFid04.indexOf("f_faz"), cDn = attrFid04.indexOf("d_n"),
                     cDr = attrFid04.indexOf("d_rasp"), cKz = attrFid04.indexOf("k_zap"),
                     cTg = attrFid04.indexOf("tg"), cWp = attrFid04.indexOf("wp");

    QVector<Line> ls;
    ls.reserve(lines.size());
    double sumNtg = 0, sumNkz = 0, sumNdn = 0, sumNdr = 0, sumNF = 0;
    double Wneg = 0, Wgiven = 0, F0 = 0;
    for (const QStringList &row : lines) {
        Line l;
        l.name = col(row, cNazv);
        l.type = calc::integer(col(row, cTip));
        l.n = calc::integer(col(row, cKol));
        // The count is a divisor and a weight later on, so a blank or zero one becomes a single
        // line.
        if (l.n < 1)
            l.n = 1;
        l.L = calc::num(col(row, cL));
        l.L3 = calc::num(col(row, cL3));
        l.L1 = calc::num(col(row, cL1));
        l.F = calc::num(col(row, cF));
        // The section is a divisor too, and the weight by which energy is shared: a missing one is
        // taken as 35, not as zero.
        if (l.F < 1)
            l.F = 35;
        l.dn = calc::num(col(row, cDn));
        l.dr = calc::num(col(row, cDr));
        l.kz = calc::num(col(row, cKz));
        l.tg = calc::num(col(row, cTg));
        l.wp = calc::num(col(row, cWp));
        const double n = l.n;
        sumNtg += n * l.tg;
        sumNkz += n * l.kz;
        sumNdn += n * l.dn;
        sumNdr += n * l.dr;
        sumNF += n * l.F;
        // With wp = -5 the line carries 5 and Wneg grows by 5; the energy left for the other lines
        // does not shrink, since Wgiven is untouched.
        if (l.wp < 0) {
            l.W = -l.wp;
            Wneg += -l.wp;
        } else if (l.wp > 0) {
            l.W = l.wp;
            Wgiven += l.wp;
        } else if (l.L + l.L3 + l.L1 + l.F > 0) {
            // F0 gathers count times section of the lines without an energy of their own, the base
            // for sharing the rest among them.
            F0 += n * l.F;
        }
        if (l.tg > 1.5)
            m_Warnings << "....** линия 0,4кВ - " + l.name + " Заданный тангенс превышает 1.5";
        if (l.kz == 0)
            m_Warnings << "....** линия 0,4кВ - " + l.name
                              + " *** Коэффициент заполнения не может быть равен нулю";
        if (l.dn == 1)
            m_Warnings << "....* линия 0,4кВ - " + l.name
                              + " Доля потребления энергии в начале линии составляет 100%";
        ls.append(l);
    }

    if (ls.isEmpty() && E > 0) {
        m_Warnings << "...*** Не задана сеть 0,4 кВ для расчета потерь.";
    } else if (sumNF <= 0 && E > 0) {
        m_Warnings << "...*** Не заданы параметры сети 0,4 кВ для расчета потерь. Отпуск "
                      "электроэнергии в эту сеть задан"
                   << "...*** Суммарное сечение линий 0,4 кВ равно 0. Расчет невозможен";
    }
    if (E == 0 && enerp * dola04r / 100 > 0)
        m_Warnings << "....** Энергия, отпущенная в линии 0.4 кВ равна 0. Проверьте отпуск в "
                      "сеть 0,4 кВ у фидера";

    // the feeder's 0.4 kV energy shared out over the lines
    double R;
    if (sumNF > 0 && E > 0) {
        // Percent by which the given energies exceed E. Up to 1 % is tolerated and the lines keep
        // what they were given: E = 100 and Wgiven = 100.5 give 0.5 and R = -0.5.
        const double excess = Wgiven * 100 / E - 100;
        if (excess <= 1) {
            R = E - Wgiven;
        } else {
            m_Warnings << "...*** Заданная энергия по всем линиям 0.4кВ превышает отпуск в фидер на "
                              + two(excess) + " %";
            // Scales the given energies down so that lines without one still get their part by
            // section. With E = 100, Wgiven = 200 and F0 / sumNF = 0.25, f is 0.375: the given
            // lines come to 75 and R is 25, together E again.
            const double f = (E / Wgiven) * (1 - F0 / sumNF);
            for (Line &l : ls)
                if (l.wp > 0) {
                    l.wp *= f;
                    l.W *= f;
                }
            R = (F0 / sumNF) * E;
        }
    } else {
        // the given energies are already the lines' own: nothing is left over
        R = qMax(0.0, E - Wgiven);
    }
    // Within the 1 % tolerance R can fall below zero; the lines sharing it then get nothing rather
    // than a negative energy.
    const double Rp = R < 0 ? 0.0 : R;
    // Temperature correction, 1 at 20 degrees and 1.04 at 30; it scales both losses and drops.
    const double Kt = 1 + 0.004 * (m_TRes - 20);

    double sumN = 0, sumL = 0, sumL3 = 0, sumL1 = 0, sumW = 0, sumdW = 0, sumdW3 = 0, sumNJ = 0;
    double maxdU = 0, own = 0;
    for (Line &l : ls) {
        const double n = l.n;
        sumN += n;
        sumL += l.L;
        sumL3 += l.L3;
        sumL1 += l.L1;
        // Share by count times section: Rp = 30 over one line of 50 and two of 35 (F0 = 120) gives
        // 12.5 and 17.5.
        if (l.wp == 0)
            l.W = (l.L + l.L3 + l.L1 + l.F > 0 && F0 > 0) ? Rp * n * l.F / F0 : 0.0;
        sumW += l.W;
        // Lengths are brought to a common equivalent: L = 1, L3 = 0.5 and L1 = 1 give L3eq = 1.22
        // and Leq = 1.44.
        const double L3eq = l.L + 0.44 * l.L3;
        const double Leq = L3eq + 0.22 * l.L1;
        // Load shape factor: 1 for an even load (kz = 1), 1.33 for kz = 0.5. The test keeps a zero
        // kz out of the division.
        const double Kf = l.kz > 0 ? (2 * l.kz + 1) / (3 * l.kz) : 1.0;
        // Comes to 5 for a single line and 4 for two or more, because of the rounding down.
        const double Jlim = std::floor(1 / std::sqrt(n) + 4);
        if (l.dr > 1) {
            l.dW = l.dW3 = l.J = l.dU = 0;
        } else {
            // The part of the energy used at the line's start causes no loss along it: dn = 0.2
            // leaves 0.8 of W to carry.
            const double kd = l.dn <= 1 ? 1 - l.dn : 1.0;
            const double wk = l.W * kd;
            // Loss per unit of equivalent length, shared by dW and dW3. It grows with the square
            // of the energy per line, wk / n.
            const double B = Kf * (7.78 - 2.67 * l.dr - 1.48 * l.dr * l.dr)
                             * (0.14 * l.dr + 1.25) * (1 + l.tg * l.tg) * wk * wk / l.F / days
                             / n / n * Kt;
            l.dW = Leq * B;
            l.dW3 = L3eq * B;
            // The drop divides by kz, so none is worked out without a fill factor.
            if (l.kz <= 0) {
                l.J = 50;
                l.dU = 0;
            } else {
                const double aw = std::abs(l.W);
                l.J = aw * 63.38 * std::sqrt(1 + l.tg * l.tg) / n / days / l.F;
                double dU0 = (1 - 0.5 * l.dr) * (aw * kd / n / n / days / 24 / l.kz)
                             * (0.333 * (l.L1 + l.L3) + l.L) * (1.1 - 0.2 / n) * Kt;
                // The drop follows the current and is cut by Jlim / J itself, while the losses
                // further down are cut by its square.
                if (l.J > Jlim)
                    dU0 *= Jlim / l.J;
                double dU;
                // Dividing by the voltage and by a hundredth of it gives percent. Types 1 and 3
                // add a reactive term: F = 50 and tg = 0.5 give 0.84 against 0.64 for types 2 and
                // 4.
                switch (l.type) {
                case 1: dU = (32 / l.F + 0.4 * l.tg) * dU0 / 0.38 / 0.0038; break;
                case 2: dU = (32 / l.F) * dU0 / 0.38 / 0.0038; break;
                case 3: dU = (32 / l.F + 0.4 * l.tg) * dU0 / 0.22 / 0.0022; break;
                case 4: dU = (32 / l.F) * dU0 / 0.22 / 0.0022; break;
                default: dU = dU0; break;
                }
                l.dU = qMin(dU, 100.0);
            }
        }
        // The 220 V types. This has to come before the limit below, which must see the raised J.
        if (l.type > 2) {
            l.dW *= 3;
            l.dW3 *= 3;
            l.J *= 1.73;
        }
        // Losses go with the square of the current: J = 10 against a limit of 5 leaves a quarter
        // of them. J itself is not cut, so the table shows it as calculated.
        if (l.J > Jlim) {
            const double f = Jlim / l.J;
            l.dW *= f * f;
            l.dW3 *= f * f;
        }
        if (l.W > 0 && l.dW > l.W)
            l.dW = l.W;
        // Needed after dW was capped at W, or the column dW - dW3 could turn negative: W = 10, dW
        // = 12 and dW3 = 11 end as 10 and 10.
        l.dW3 = qMin(l.dW3, l.dW);
        // A line without length has no loss, and its energy is not counted as passing through the
        // feeder's own network.
        if (Leq != 0)
            own += l.W;
        sumdW += l.dW;
        sumdW3 += l.dW3;
        sumNJ += n * l.J;
        if (l.dU > maxdU)
            maxdU = l.dU;
    }

    m_dW04 = sumdW;
    // Energies given as negative come on top of E: E = 100 and a line with -5 make 105.
    m_W04 = E + Wneg;
    // The tolerated 1 % can lift the lines' sum above the feeder's energy, hence the cap.
    m_W04own = qMin(own, m_W04);

    // extreme data (a length of 1e308, say) gives values that are no numbers:
    // nothing of them is shown or used
    bool finite = calc::usable({sumN, sumL, sumL3, sumL1, sumW, sumdW, sumdW3, sumNJ, maxdU,
                                sumNF, sumNdn, sumNdr, sumNkz, sumNtg, m_W04, own,
                                sumW > 0 ? sumdW / sumW * 100 : 0.0});
    for (int i = 0; finite && i < ls.size(); ++i) {
        const Line &l = ls.at(i);
        for (double v : {double(l.n), l.L, l.L3, l.L1, l.F, l.dn, l.dr, l.kz, l.tg, l.J, l.W, l.dW,
                         l.dW3, l.dU, l.W > 0 ? l.dW / l.W * 100 : 0.0})
            finite = finite && calc::usable(v);
    }
    if (!finite) {
        // RunFeeders reads this flag and drops the whole feeder. With ls cleared and the total row
        // skipped, m_Rows stays empty.
        m_Finite = false;
        m_dW04 = 0;
        m_W04own = 0;
        m_W04 = calc::usable(m_W04) ? m_W04 : 0.0;
        m_Warnings << "...**** Результат расчета сети 0,4 кВ не является конечным числом. "
                      "Проверьте параметры линий 0,4 кВ";
        ls.clear();
    }

    for (const Line &l : ls) {
        // Cell 0 tells a line's row (0) from the total row (1) and is not shown on the page; cells
        // 1 to 18 are the table's columns.
        m_Rows.append(movedRow({QStringLiteral("0"),
                                  l.name,
                                  typeName(l.type),
                                  two(l.n, 0),
                                  two(l.L),
                                  two(l.L3),
                                  two(l.L1),
                                  two(l.F),
                                  two(l.dn),
                                  two(l.dr),
                                  two(l.kz),
                                  two(l.tg),
                                  two(l.J),
                                  two(l.W, 3),
                                  two(l.dW, 3),
                                  two(l.dW3, 3),
                                  two(l.dW - l.dW3, 3),
                                  l.W > 0 ? two(l.dW / l.W * 100) : QString(),
                                  two(l.dU)}));
    }
    // Means are weighted by the line count: one line of 50 and two of 35 average 120 / 3 = 40. The
    // 1 avoids dividing by zero when there are no lines.
    const double avg = sumN > 0 ? sumN : 1.0;
    if (m_Finite) {
        // Must stay the last row, with the name in cell 1: RunFeeders appends the feeder's marks
        // there, and the page colours the last row as the total.
        m_Rows.append(movedRow({QStringLiteral("1"),
                              "Всего по " + fidName,
                              QString(),
                              totalCell(sumN, 0),
                              totalCell(sumL),
                              totalCell(sumL3),
                              totalCell(sumL1),
                              totalCell(sumNF / avg),
                              totalCell(sumNdn / avg),
                              totalCell(sumNdr / avg),
                              totalCell(sumNkz / avg),
                              totalCell(sumNtg / avg),
                              totalCell(sumNJ / avg),
                              totalCell(sumW, 3),
                              totalCell(sumdW, 3),
                              totalCell(sumdW3, 3),
                              totalCell(sumdW - sumdW3, 3),
                              // of the energy into these lines, as in the line rows
                              sumW > 0 ? totalCell(sumdW / sumW * 100) : QString(),
                              totalCell(maxdU)}));
        // the totals above the feeder's are sums of these, not of their texts
        const double exact[calc::kCells04 + 1] = {
            0, 0, 0, sumN, sumL, sumL3, sumL1, sumNF / avg, sumNdn / avg, sumNdr / avg,
            sumNkz / avg, sumNtg / avg, sumNJ / avg, sumW, sumdW, sumdW3, sumdW - sumdW3,
            sumW > 0 ? sumdW / sumW * 100 : 0.0, maxdU};
        // The array runs by cell number, so a column added to or moved in the row above has to
        // change in it as well.
        calc::setExact04(m_Rows.last(), exact);
    }

    if (mode >= 1) {
        QStringList body = Tab04Html();
        // Is -1 when the results were not finite; the table then has no rows, but the warnings
        // below it still say why.
        const int last = m_Rows.size() - 1;
        for (int i = 0; i <= last; ++i) {
            QString row = i == last ? "<tr BGCOLOR = '#99CC99'>" : "<tr>";
            for (int c = 1; c <= 18; ++c)
                row += "<td align='center'>" + HtmlEsc(m_Rows[i].value(c)) + "</td>";
            body << row + "</tr>\n";
        }
        body << "</table>\n";
        for (const QString &w : qAsConst(m_Warnings))
            body << "<p>" + HtmlEsc(w) + "</p>\n";
        // named by its feeder, apart from the feeder calculation's own page
        HtmlBody(estimatePageTitle(fidName), NamePeriod, body, 1);
    }
}
