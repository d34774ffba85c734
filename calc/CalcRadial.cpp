/*
 * Sets up the calculation of one supply centre and holds its message and catalogue helpers. The
 * constructor builds the HTML fragments, loads the centre's settings and derives voltages and
 * factors from them; bad data is logged and counted, and construction goes on. Warn ties a message
 * to the feeder in progress, and CentreMarks condenses the feeder outcomes. The catalogues depend
 * on the rated voltage loaded by the constructor.
 */
#include "CalcRadial.h"

#include "CalcSession.h"
#include "SectionTable.h"
#include "TableXml.h"

#include <cmath>

// The keys and temperature are taken once, here; a later change of the current object does not
// move this one to another centre.
CalcRadial::CalcRadial() : CalcRadial(CentreJob{NPES, NRES, NZP, pT_RES}) {}

CalcRadial::CalcRadial(const CentreJob &centre)
{
    m_HtmlBold = "<span style=\" font-weight:600; \">";
    m_HtmlTd = "<td align='center'>";
    m_HtmlTdBold = m_HtmlTd + m_HtmlBold;
    m_HtmlTdEnd = "</td>";
    m_HtmlTdEmpty = "<td></td>";
    m_HtmlRowWhite = "<tr BGCOLOR = '#FFFFFF'>";

    static const char *const captions[15] = {
        "Комментарий",
        "Начало",
        "Конец",
        "Элемент",
        "Балансовая<br>принад-<br>лежность",
        "Длина/<br>tg Фи",
        "Заданная<br>энергия/<br>Коэф-т<br>загрузки",
        "Плотность<br>тока/<br>Загрузка<br>РТ",
        "Активная<br>мощность,<br>кВт",
        "Реак-<br>тивная<br>мощность,<br>квар",
        "Рабочее<br>напря-<br>жение, кВ",
        "Падение<br>напряже-<br>ния, %",
        "Потери<br>мощности,<br>кВт",
        "Потери<br>энергии,<br>кВтч",
        "Доля, %",
    };
    for (const char *c : captions)
        m_SecHeader.append(m_HtmlTdBold + QString::fromUtf8(c) + m_HtmlTdEnd);

    m_Rows04.clear();
    m_FiderDirty = false;

    m_Npes = centre.npes;
    m_Nres = centre.nres;
    m_Nzp = centre.nzp;
    m_TRes = centre.tRes;
    const double tRes = m_TRes;

    // zentr: npes nres nzp name dnzp ener_stor tg_zp unom umax umin k_zapol
    //        k_for k_min tip_ras nom_graf TKZ
    // (the last row with the keys; a session has the centre's rows indexed)
    const TableRows rows = calc::ReadTable("zentr", attrZP, "ZP");  // once per session
    QVector<int> candidates;
    if (CalcSession *session = CalcSession::active()) {
        candidates = session->CentreRows("zentr", attrZP, "ZP", m_Npes, m_Nres, m_Nzp);
    } else {
        candidates.reserve(rows.size());
        for (int r = 0; r < rows.size(); ++r)
            candidates.append(r);
    }
    // There is no break, so a later matching row overwrites an earlier one. With no match the
    // member defaults stay, such as 10 kV for the voltages.
    for (int r : qAsConst(candidates)) {
        const QStringList &row = rows.at(r);
        // The length test comes first, so a short row is skipped before its cells are indexed.
        if (row.size() < attrZP.size() || row[0] != m_Npes || row[1] != m_Nres
            || row[2] != m_Nzp)
            continue;
        m_ZpName = row[3];
        m_ZpEnerStor = calc::num(row[5]);
        m_ZpTg = calc::num(row[6]);
        m_ZpUnom = calc::num(row[7]);
        m_ZpUmax = calc::num(row[8]);
        m_ZpUmin = calc::num(row[9]);
        m_ZpKzapol = calc::num(row[10]);
        m_ZpKfor = calc::num(row[11]);
        m_ZpKmin = calc::num(row[12]);
        m_ZpTipRas = m_ZpOwnTipRas = calc::integer(row[13]);
        m_ZpNomGraf = calc::integer(row[14]);
        if (m_ZpNomGraf == 0)
            m_ZpNomGraf = 1;
    }

    m_Log.append("================================= " + m_ZpName + " ================== ");
    if (!calc::usable(m_ZpEnerStor)) {
        // shown and summed with the results: an extreme value would spoil them
        m_Log.append("**** Отпуск электроэнергии ЦП задан неверно (" + QString::number(m_ZpEnerStor)
                     + ") и не учитывается");
        ++m_ErrCount;
        // Zeroed only after the log line above has quoted the stored value.
        m_ZpEnerStor = 0;
    }

    // Weighted mean squares: with Umin 10 and Umax 10.5, m_U1 is about 10.35, leaning to the
    // maximum, and m_U2 about 10.15.
    m_U1 = std::sqrt(0.3 * m_ZpUmin * m_ZpUmin + 0.7 * m_ZpUmax * m_ZpUmax);
    m_U2 = std::sqrt(0.3 * m_ZpUmax * m_ZpUmax + 0.7 * m_ZpUmin * m_ZpUmin);
    // 1 at 20 degrees, changing by 0.004 per degree: 30 gives 1.04, -5 gives 0.9.
    m_Kt = 1 + 0.004 * (tRes - 20);

    // Without its voltages the centre cannot be calculated: every division
    // by them is avoided and the methods give its feeders zero results.
    m_ZpVoltOk = m_ZpUnom > 0 && m_ZpUmin > 0 && m_ZpUmax > 0;
    // For example, 0.4 / 10 = 0.04.
    m_DefRatio = m_ZpUnom > 0 ? 0.4 / m_ZpUnom : 0.0;
    if (!m_ZpVoltOk) {
        // the stored values as they are, short even when extreme
        auto volt = [](double v) { return QString::number(v, 'g', 6); };
        m_Log.append("**** Не заданы напряжения ЦП (Uном = " + volt(m_ZpUnom)
                     + ", Umin = " + volt(m_ZpUmin) + ", Umax = " + volt(m_ZpUmax)
                     + " кВ). Расчет по ЦП не выполняется");
        ++m_ErrCount;
    }
}

CalcRadial::~CalcRadial() = default;

void CalcRadial::Warn(const QString &logLine, const QString &warning)
{
    m_Log.append(logLine);
    // Outside the feeder loop m_OutcomeAt is -1, and the message reaches the log alone. m_ErrCount
    // is left to the caller.
    if (m_OutcomeAt >= 0 && m_OutcomeAt < m_FidOutcomes.size())
        m_FidOutcomes[m_OutcomeAt].warn(warning);
}

calc::FigureMarks CalcRadial::CentreMarks() const
{
    return calc::totalMarks(m_FidOutcomes);
}

void CalcRadial::OpenCatalogues()
{
    m_KatLin.reset(new LoadKatalogLines());
    m_KatTr.reset(new LoadKatalogTrans(m_ZpUnom));
    // Remembered brand indices belong to the catalogue they were found in, so a new one must start
    // with none looked up.
    m_BrandLin.fill(-2);
    m_BrandTr.fill(-2);
}

void CalcRadial::CloseCatalogues()
{
    m_KatLin.reset();
    m_KatTr.reset();
    m_BrandLin.fill(-2);
    m_BrandTr.fill(-2);
}
