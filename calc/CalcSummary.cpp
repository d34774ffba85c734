// Supply-centre summary: the centre's totals, the 3-20 kV loss page and the
// 0.4 kV table with its centre row.
#include "CalcRadial.h"
#include "Table04.h"
#include "HtmlReport.h"
#include "Katalog.h"

namespace {
// a sum of usable results may be none: it is shown as none
QString fix(double v, int decimals)
{
    return resultText(v, decimals);
}

// share of part in whole, %; 0 when there is no whole
QString pct(double part, double whole, int decimals = 2)
{
    return shareText(part, whole, decimals);
}
}  // namespace

QString CalcRadial::HtmlName(const QString &displayName)
{
    // model text escaped; the "<br>" of our own state suffixes kept
    return displayName.toHtmlEscaped().replace("&lt;br&gt;", "<br>");
}

LossVector CalcRadial::CentreTotals() const
{
    const int len = m_VecLen > 0 ? m_VecLen : kLossVectorSize;
    LossVector T(len, 0.0);
    T[0] = m_ZpEnerStor;
    for (int i = 0; i < m_FidResults.size(); ++i) {
        const LossVector &L = m_FidResults[i];
        if (L.size() < kLossVectorSize)
            continue;
        if (m_FidSost.value(i, 0) == 0)
            T[1] += L[1];
        for (int j = 2; j < kLossVectorSize; ++j)
            T[j] += L[j];
    }
    return T;
}

void CalcRadial::CheckCentreTotals()
{
    // every feeder result is usable, but their sum need not be
    const LossVector T = CentreTotals();
    if (calc::usable(T) && calc::usable(T.value(0) + T.value(1)))
        return;
    m_Log.append("**** Итоги ЦП " + m_ZpName + " вне допустимых пределов (по модулю более "
                 + QString::number(kResultBound, 'g') + "), они не показываются и не "
                   "записываются. Проверьте данные фидеров");
    ++m_ErrCount;
}

void CalcRadial::SaveHtml(QString name, int mode, int report, QString caption)
{
    // a feeder's display name may carry the markup of its state suffix
    name.replace("<br>", " ");
    m_ZpTotals = CentreTotals();
    LossVector &T = m_ZpTotals;
    m_SumRows = TableHtml(0);
    const QString td = m_HtmlTd, tdEnd = m_HtmlTdEnd;
    auto cell = [&](const QString &text) { return td + text + tdEnd; };

    // what the figures hold besides calculated values, as the feeders'
    // outcomes say: the feeders' rows and the totals holding them are marked,
    // and the feeders named under the tables
    QVector<calc::NotedFeeder> noted;
    for (const calc::FeederOutcome &o : qAsConst(m_FidOutcomes))
        if (calc::noted(o))
            noted.append({QString(), o});
    const calc::FigureMarks marks =
        mode == 0 ? CentreMarks() : m_FidOutcomes.value(0).marks();
    const QString mark = marks.suffix();
    const QStringList note = calc::outcomeNoteLines(noted);

    for (int i = 0; m_ReportFlag != 0 && i < m_FidResults.size(); ++i) {
        const LossVector &L = m_FidResults[i];
        if (L.size() < kLossVectorSize)
            continue;
        QString row = m_HtmlRowWhite
                      + cell(HtmlName(m_FidNames.value(i))
                             + HtmlEsc(m_FidOutcomes.value(i).marks().suffix()));
        if (L[1] > 0) {
            row += cell(fix(L[1], 3)) + cell(fix(L[2], 3))
                   + cell(fix(L[3], 3) + "<br>" + fix(L[4], 3));
            for (int j = 5; j <= 11; ++j)
                row += cell(fix(L[j], 3) + "<br>" + pct(L[j], L[1]) + " %");
            row += cell(fix(L[12], 3) + "<br>" + (L[3] > 0 ? pct(L[12], L[3]) : "0") + " %");
            row += cell(fix(L[13], 3) + "<br>" + pct(L[13], L[1]) + " %");
            row += cell(fix(L[14], 3));
        }
        m_SumRows << row + "</tr>\n";
    }

    if (mode == 0) {
        T[14] = 0;
        QString row = "<tr BGCOLOR = '#99CC99'>" + cell(HtmlEsc(name + mark));
        row += cell(fix(T[1], 3) + "<br>" + fix(T[0] + T[1], 3));
        row += cell(fix(T[2], 3) + "<br>" + fix(T[0], 3));
        row += cell(fix(T[3], 3) + "<br>" + fix(T[4], 3));
        for (int j = 5; j <= 11; ++j)
            row += cell(fix(T[j], 3) + "<br>" + pct(T[j], T[1]) + " %");
        row += cell(fix(T[12], 3) + "<br>" + (T[3] > 0 ? pct(T[12], T[3], 2) : "0") + " %");
        row += cell(fix(T[13], 3) + "<br>" + pct(T[13], T[1]) + " %");
        row += td + tdEnd;
        m_SumRows << row + "</tr>";
    }

    QString closing = "<caption><h3 align = 'left'>Температура " + fix(m_TRes, 1);
    if (pr_Bal == 1)
        closing += ", Расчет без учета балансовой принадлежности ";
    if (p_tranz == 1)
        closing += ", Расчет без учета транзитных перетоков ";
    if (pk_Nagr != 1)
        closing += ", Коэффициент коррекции нагрузки " + fix(pk_Nagr, 2);
    closing += "</h3></caption>";
    m_SumRows << "</table>\n" << closing;
    m_SumRows += note;

    if (mode == 0 && m_ReportFlag >= 1) {
        HtmlBody("Потери в сети 3-20 кВ ЦП " + name, NamePeriod + caption, m_SumRows,
                 m_HtmlFlag);
    } else if (mode == 1 && !m_FidNames.isEmpty()) {
        HtmlBody("Потери по фидеру " + QString(m_FidNames.first()).replace("<br>", " "),
                 NamePeriod + caption, m_SumRows, m_HtmlFlag);
    }

    // centre row of the 0.4 kV table over the feeder totals (their unrounded
    // values); the averages are taken over the feeders that have 0.4 kV lines
    m_Rows04.append(calc::total04Row(m_Rows04, 0, m_Rows04.size(), "1", "2", name + mark));

    if (report != 0) {
        m_SumRows = Tab04Html();
        for (const QStringList &r : qAsConst(m_Rows04)) {
            const QString kind = r.value(0);
            const bool plain = kind == QLatin1String("0");
            QString row = plain || kind == QLatin1String("1") ? m_HtmlRowWhite
                                                               : "<tr BGCOLOR = '#CCEEDD'>";
            const QString open = plain ? m_HtmlTd : m_HtmlTdBold;
            for (int c = 1; c <= 18; ++c) {
                QString text = HtmlEsc(r.value(c));
                if (c == 18 && !text.isEmpty() && calc::num(r.value(c)) >= 10)
                    text = "<span><font color='red'>" + text + "</font></span>";
                row += open + text + tdEnd;
            }
            m_SumRows << row + "</tr>\n";
        }
        m_SumRows << "</table>\n";
        m_SumRows += note;
        if (!m_MethodName.isEmpty())
            m_SumRows << "<p>Расчет методом " + HtmlEsc(m_MethodName) + ".</p>\n";
        // a centre's page, or one feeder's (its name is no centre's)
        HtmlBody(mode == 1 ? "Потери в сети 0.4 кВ по фидеру " + name
                           : "Потери в сети 0.4 кВ ЦП " + name,
                 NamePeriod, m_SumRows, 1);
    }
}
