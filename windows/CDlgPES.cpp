#include "CDlgPES.h"

#include "ArxivFile.h"
#include "HtmlReport.h"
#include "LossReports.h"
#include "ParamReports.h"
#include "LossRows.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "ZpEngine.h"
#include "WindowPlace.h"

#include <QHash>
#include <QPointer>

#include <memory>

CDlgPES::CDlgPES(QString /*code*/, QWidget *parent, LevelWindowHost *host)
    : CLevelDlg(parent, host, 0)
{
    m_ZentrAttrs = QStringList{"npes", "nres", "nzp", "unom", "name"};
    m_PesTotal = m_Class6 = m_Class10 = m_Class20 = m_ResTotal = zeroLoss();
    setupUi(this);
    viewOnlyWrites({CalcPES});
    placeWindow(this, parent);
    m_pTree = parent;
    m_Npes = NPES;

    const LoadReads reads(this);
    const TableRows pes = ReadOwnerRows("pes", attrPES, "PES", {m_Npes});
    for (const QStringList &row : pes) {
        if (row[0] == m_Npes) {
            m_Name = row[1];
            setWindowTitle(m_Name);
            pNameRas.append(m_Name);
        }
    }

    connectCommand(CalcPES, &CDlgPES::slot_CalcPES, "расчета потерь");
    connect(ShowPES, &QPushButton::clicked, this, &CDlgPES::slot_ShowPES);
    connect(PES04, &QPushButton::clicked, this, &CDlgPES::slot_ShowPES04);
    connectCommand(ArxivSave, &CDlgPES::slot_SaveArxiv, "записи результатов в архив");
    connectCommand(ArxivPES, &CDlgPES::slot_ArxivPES, "чтения архива потерь");
    connectCommand(ParamPES, &CDlgPES::slot_ParamPES, "отчета о параметрах сети");
    setControlsEnabled(true);
    bindObject({m_Npes}, m_Name);
}

CDlgPES::~CDlgPES()
{
    delete m_pArxiv.data();
}

void CDlgPES::setControlsEnabled(bool on)
{
    CalcPES->setEnabled(on);
    ShowPES->setEnabled(on);
    PES04->setEnabled(on);
    ArxivSave->setEnabled(on && m_PoteriWritten);
    ArxivPES->setEnabled(on);
    ParamPES->setEnabled(on);
    // nothing may change the model tables under a run
    if (m_pArxiv)
        m_pArxiv->setEnabled(on);
}

void CDlgPES::slot_CalcPES()
{
    if (!beginRun())
        return;
    // the waiting window stays until the pages are shown
    WaitScope wait(QString::fromUtf8("Расчет потерь"));

    // the whole run uses the settings it was started with, whatever is
    // changed meanwhile while events are let through
    const RunSettings settings = RunSettings::current();
    captureRunSettings();
    const double tAverage = pT_sr;

    clearCentres();
    m_ResNames.clear();
    m_ResKeys.clear();
    m_ResZpBounds = {0};
    m_Res04Bounds = {0};

    const TableRows res = ReadShablonXML("res", attrRES, "RES");
    QVector<int> lastOfRes;  // one past the last centre of each district
    int district = 0;
    // districts without centres close at once
    auto closeDistricts = [&](int upTo) {
        while (district < lastOfRes.size() && lastOfRes[district] <= upTo) {
            m_Res04Bounds.append(m_Table04.size());
            m_ResZpBounds.append(m_ZpResults.size());
            ++district;
        }
    };
    // the centres district by district, in table order
    auto choose = [&](const TableRows &zentr) {
        const int cNzp = attrZP.indexOf("nzp");
        const int cUnom = attrZP.indexOf("unom");
        QHash<QString, QVector<int>> zpOfRes;
        for (int i = 0; i < zentr.size(); ++i)
            zpOfRes[zentr[i][0] + "," + zentr[i][1]].append(i);
        QVector<LevelCentre> centres;
        for (const QStringList &resRow : res) {
            if (resRow[0] != m_Npes)
                continue;
            const QString nres = resRow[1];
            m_ResNames.append(resRow[2]);
            const double tRes = resRow[4] == "1" ? numberOf(resRow[5]) : tAverage;
            m_ResKeys.append(m_Npes + "," + nres);
            for (int i : zpOfRes.value(m_Npes + "," + nres)) {
                const QStringList &zp = zentr[i];
                centres.append({{CentreJob{m_Npes, nres, zp[cNzp], tRes}, numberOf(zp[cUnom])}, i});
            }
            lastOfRes.append(centres.size());
        }
        closeDistricts(0);
        return centres;
    };
    const LevelRunEnd end = runLevelCentres(
        this, wait, settings, 0, *this, choose,
        [&](int k, ZpCalcResult &) { closeDistricts(k + 1); },
        [&](FileWrite *file) { return ResultFile(file); });
    if (end.gone)
        return;
    if (end.stopped) {  // told: no page either
        endRun();
        return;
    }
    if (end.written)
        m_PoteriWritten = true;
    wait.step(QString::fromUtf8("Запись отчетов"));
    // the calculation has ended: the pages opened are made while the next is written
    const PagesMadeMeanwhile pages;
    SaveHtml();
    writeFeederNotes(m_Name, m_RunNamePeriod, m_FeederNotes, methodNoteLines());
    endRun();
}

bool CDlgPES::ResultFile(FileWrite *file)
{
    PesRunData data;
    data.resNames = m_ResNames;
    data.resKeys = m_ResKeys;
    data.resZpBounds = m_ResZpBounds;
    data.zpNames = m_ZpNames;
    data.zpKeys = m_ZpKeys;
    data.zpUnom = m_ZpUnom;
    data.zpResults = m_ZpResults;
    data.zpMarks = m_ZpMarks;
    LossSums sums;
    m_ResultRows = buildPesResultRows(data, &sums);
    m_PesTotal = sums.total;
    m_Class6 = sums.class6;
    m_Class10 = sums.class10;
    m_Class20 = sums.class20;
    const PoteriHeader header{m_RunPeriod, m_RunYear, m_Npes, "0", m_RunType};
    return poteriForCommit(header, m_ResultRows, file);
}

void CDlgPES::SaveHtml()
{
    LossCaption caption;
    caption.enterprise = true;
    caption.prBal = m_RunBal;
    caption.pTranz = m_RunTranz;
    caption.kNagr = m_RunKNagr;
    // the rows carry their marks; the districts' 0.4 kV totals take those of
    // their centres; the feeders marked and the methods of the centres are
    // named under the tables
    QStringList resNames = m_ResNames;
    for (int r = 0; r < m_ResNames.size(); ++r) {
        calc::FigureMarks marks;
        for (int z = m_ResZpBounds.value(r); z < m_ResZpBounds.value(r + 1); ++z)
            marks.add(m_ZpMarks.value(z));
        resNames[r] += marks.suffix();
    }
    const QStringList note = calc::outcomeNoteLines(m_Noted) + methodNoteLines();
    // the 0.4 kV page is made on a thread while the first one is written and
    // opened (it is shown after it, as before)
    PageOnThread page04(loss04PageTitle(m_Name), m_RunNamePeriod, 1,
                        [table04 = m_Table04, resNames, bounds = m_Res04Bounds,
                         total = m_Name + allMarks().suffix(), note] {
                            return pes04PageLines(table04, resNames, bounds, total, note);
                        });
    HtmlBody(lossPageTitle(m_Name), m_RunNamePeriod, lossPageLines(m_ResultRows, caption, note),
             1);
    page04.finish();
}

void CDlgPES::slot_ShowPES()
{
    showReportPage(lossPageTitle(m_Name));
}

void CDlgPES::slot_ShowPES04()
{
    showReportPage(loss04PageTitle(m_Name));
}

void CDlgPES::slot_SaveArxiv()
{
    if (isRunning())
        return;
    WaitScope wait(QString::fromUtf8("Запись результатов в архив"));
    // the open archive windows show the archive as it is now
    if (SaveArxiv())
        reloadArchiveWindows();
}

void CDlgPES::slot_ArxivPES()
{
    if (m_pArxiv) {
        m_pArxiv->show();
        m_pArxiv->raise();
        return;
    }
    UROV = 0;
    NPES = m_Npes;
    m_pArxiv = new CDlgArxiv(this);
    m_pArxiv->show();
}

void CDlgPES::slot_ParamPES()
{
    if (!beginRun(true))
        return;
    QPointer<CDlgPES> self(this);
    writePesParamReport(m_Npes, m_Name, [self] { return !self.isNull(); });
    if (self)
        endRun();
}
