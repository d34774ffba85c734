/*
 * Edits one supply district's stored row, calculates the losses of its supply centres and passes
 * the result on to the report pages and the archive. The constructor copies the globals NPES and
 * NRES into m_Npes and m_Nres, and the later reads, saves and reports work from these copies. In a
 * run, runLevelCentres calls back to choose the centres, to take each result into the parallel
 * feeder lists and to build the result file. ResultFile has to fill m_ResultRows before SaveHtml
 * prints them. A beginRun that succeeded is paired with endRun, except when the window was
 * destroyed meanwhile.
 */
#include "CDlgRES.h"

#include "ArxivFile.h"
#include "FileUtil.h"
#include "HtmlReport.h"
#include "LossReports.h"
#include "ParamReports.h"
#include "LossRows.h"
#include "ReportFiles.h"
#include "TableFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "ZpEngine.h"
#include "WindowPlace.h"

#include <QPointer>

#include <algorithm>

#include <memory>

namespace {
const char *kLogName = "Ошибки при расчете потерь.log";
}

CDlgRES::CDlgRES(QString /*code*/, QWidget *parent, LevelWindowHost *host)
    : CLevelDlg(parent, host, 1)
{
    m_ZentrAttrs = QStringList{"npes", "nres", "nzp", "unom", "name"};
    m_ResTotal = zeroLoss();
    setupUi(this);
    viewOnlyWrites({CalcRES});
    placeWindow(this, parent);
    m_pTree = parent;
    m_Npes = NPES;
    m_Nres = NRES;
    m_TRes = pT_RES;
    const LoadReads reads(this);
    // The numbers are column indexes in the res row: 0 and 1 hold the keys, 2 the name, 3 to 5 the
    // fields edited here. The fields are registered before m_Form.show(row), which fills them.
    m_Form.addText(DnRES, 3);
    m_Form.addFlag(checkTemp, 4);
    m_Form.addNumber(SpinTemp, 5, RowForm::Fixed1);
    m_Form.setCaption(2, "Название");
    m_Form.setCaption(3, groupBox->title());
    m_Form.setCaption(4, checkTemp->text());
    m_Form.setCaption(5, checkTemp->text() + ", град");

    const TableRows res = ReadOwnerRows("res", attrRES, "RES", {m_Npes, m_Nres});
    for (const QStringList &row : res) {
        if (row[0] != m_Npes || row[1] != m_Nres)
            continue;
        m_Name = row[2];
        NPES = row[0];
        NRES = row[1];
        m_Form.show(row);
        // Column 4 decides whether the district has its own temperature. With "1" and "12.5" in
        // column 5 the result is 12.5; with any other switch value column 5 is ignored and pT_sr
        // applies.
        pT_RES = row[4] == "1" ? numberOf(row[5]) : pT_sr;
        m_TRes = pT_RES;
        // the field shows the temperature in force; the stored one is kept
        // until the user edits it
        SpinTemp->setValue(pT_RES);
        // Comes after setValue, so the temperature set by the program counts as the unedited
        // state. Otherwise closing the window could ask about an edit the user never made.
        m_Form.markShown();
        setWindowTitle("Режимы работы на уровне " + m_Name);
        nomRES->setText(row[1]);
        pNameRas.append(m_Name);
    }

    // Gives the run copies a value before the first calculation, since SaveHtml is public and
    // prints from them.
    m_RunTRes = m_TRes;
    m_RunNamePeriod = NamePeriod;
    bindObject({m_Npes, m_Nres}, m_Name);

    connectCommand(VvodRES, &CDlgRES::slot_VvodRES, "ввода информации по центрам питания");
    connectCommand(CalcRES, &CDlgRES::slot_CalcRES, "расчета потерь");
    connectCommand(SaveArxRES, &CDlgRES::slot_SaveArx, "записи результатов в архив");
    connectCommand(ArxivRES, &CDlgRES::slot_ArxivRES, "чтения архива потерь");
    connect(ShowRES, &QPushButton::clicked, this, &CDlgRES::slot_ShowRES);
    connect(ShowRES04, &QPushButton::clicked, this, &CDlgRES::slot_ShowRES04);
    connect(ErrorRES, &QPushButton::clicked, this, &CDlgRES::slot_ErrorRES);
    connect(checkBox, &QCheckBox::stateChanged, this, &CDlgRES::slot_ShowZP);
    connectCommand(SaveButton, &CDlgRES::slot_Save, "сохранения данных");
    connectCommand(ParamRES, &CDlgRES::slot_ParamRES, "отчета о параметрах сети");
    // Goes through the common switch instead of enabling buttons one by one, so the archive button
    // starts disabled: m_PoteriWritten is still false.
    setControlsEnabled(true);
}

// The child windows go while this window's members still exist. Left to Qt they would be destroyed
// in the base destructor, after those members. A window already closed and deleted leaves a null
// QPointer, and deleting null does nothing.
CDlgRES::~CDlgRES()
{
    delete m_pArxiv.data();
    delete m_pVvodRES.data();
}

void CDlgRES::setControlsEnabled(bool on)
{
    // Data entry also needs a registered factory; without one the button stays disabled even when
    // no run is active.
    VvodRES->setEnabled(on && bool(districtEntryFactory()));
    CalcRES->setEnabled(on);
    SaveArxRES->setEnabled(on && m_PoteriWritten);
    ArxivRES->setEnabled(on);
    ShowRES->setEnabled(on);
    ShowRES04->setEnabled(on);
    ParamRES->setEnabled(on);
    ErrorRES->setEnabled(on);
    checkBox->setEnabled(on);
    SaveButton->setEnabled(on);
    // nothing may change the model tables under a run
    if (m_pArxiv)
        m_pArxiv->setEnabled(on);
    if (m_pVvodRES)
        m_pVvodRES->setEnabled(on);
}

void CDlgRES::slot_CalcRES()
{
    if (!beginRun())
        return;
    // the waiting window stays until the pages and the log are shown
    WaitScope wait(QString::fromUtf8("Расчет потерь"));

    // the whole run uses the settings it was started with, whatever is
    // changed meanwhile while events are let through
    const RunSettings settings = RunSettings::current();
    captureRunSettings();
    // Kept apart from m_TRes, which a reload or a save may change later, so the pages still state
    // the temperature the figures were calculated with.
    m_RunTRes = m_TRes;
    const int report = m_ZpReport;

    clearCentres();
    m_FeederNames.clear();
    m_FeederKeys.clear();
    m_FeederMarks.clear();
    m_FeederResults.clear();
    m_Messages.clear();
    // Centre i owns the feeders from bound i up to, but not including, bound i + 1. Two centres
    // with 3 and 2 feeders give {0, 3, 5}, so the second one owns indexes 3 and 4. The leading 0
    // is needed for the first centre.
    m_ZpFeederBounds = {0};

    // the district's centres in table order
    auto choose = [&](const TableRows &zentr) {
        const int cNzp = attrZP.indexOf("nzp");
        const int cUnom = attrZP.indexOf("unom");
        QVector<LevelCentre> centres;
        for (int i = 0; i < zentr.size(); ++i)
            if (zentr[i][0] == m_Npes && zentr[i][1] == m_Nres)
                centres.append({{CentreJob{m_Npes, m_Nres, zentr[i][cNzp], m_RunTRes},
                                 numberOf(zentr[i][cUnom])},
                                i});
        // Each centre carries its row index in the whole table, not its place among the chosen
        // ones: if rows 4 and 7 match the district, the indexes are 4 and 7.
        return centres;
    };
    auto take = [&](int, ZpCalcResult &r) {
        m_Messages += r.log;
        // keep the three feeder lists aligned whatever the engine returned
        const int n = std::max({r.fidNames.size(), r.fidKeys.size(), r.fidResults.size()});
        // The longest list sets the count and the shorter ones are padded. With 3 names, 3 keys
        // and 2 results the third feeder gets zeroLoss(); without padding the results of later
        // centres would shift onto the wrong feeders.
        for (int f = 0; f < n; ++f) {
            m_FeederNames.append(f < r.fidNames.size() ? r.fidNames[f] : QString());
            m_FeederKeys.append(f < r.fidKeys.size() ? r.fidKeys[f] : QString());
            m_FeederResults.append(f < r.fidResults.size() ? r.fidResults[f] : zeroLoss());
            m_FeederMarks.append(r.outcomes.value(f).marks());
        }
        // Added for a centre without feeders too. It then repeats the previous bound, which gives
        // an empty range and keeps the bounds in step with the centres.
        m_ZpFeederBounds.append(m_FeederNames.size());
    };
    const LevelRunEnd end = runLevelCentres(this, wait, settings, report, *this, choose, take,
                                            [&](FileWrite *file) { return ResultFile(file); });
    // The window was destroyed while events were let through, so no member may be touched here,
    // not even through endRun.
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
    SaveHtml(0);
    SaveLog(kLogName, m_Messages);
    writeFeederNotes(m_Name, m_RunNamePeriod, m_FeederNotes, methodNoteLines());
    endRun();
}

// Called back by runLevelCentres once the lists are filled. Besides making the file it leaves
// m_ResultRows and m_ResTotal for the pages.
bool CDlgRES::ResultFile(FileWrite *file)
{
    ResRunData data;
    data.zpNames = m_ZpNames;
    data.zpKeys = m_ZpKeys;
    data.zpUnom = m_ZpUnom;
    data.zpResults = m_ZpResults;
    data.feederNames = m_FeederNames;
    data.feederKeys = m_FeederKeys;
    data.feederResults = m_FeederResults;
    data.zpFeederBounds = m_ZpFeederBounds;
    data.zpMarks = m_ZpMarks;
    data.feederMarks = m_FeederMarks;
    LossSums sums;
    m_ResultRows = buildResResultRows(data, &sums);
    m_ResTotal = sums.total;
    // The header uses the period, year and type captured at the start, so changing the global
    // settings during the run cannot mislabel the figures.
    const PoteriHeader header{m_RunPeriod, m_RunYear, m_Npes, m_Nres, m_RunType};
    return poteriForCommit(header, m_ResultRows, file);
}

// Call it once per run: each call adds another total row to m_Table04, and that total covers all
// rows present at that moment.
void CDlgRES::SaveHtml(int)
{
    LossCaption caption;
    caption.enterprise = false;
    caption.tRes = m_RunTRes;
    caption.prBal = m_RunBal;
    caption.pTranz = m_RunTranz;
    caption.kNagr = m_RunKNagr;
    // the rows carry their marks; the feeders they mark and the methods of
    // the centres are named under the tables
    const QStringList note = calc::outcomeNoteLines(m_Noted) + methodNoteLines();
    // the 0.4 kV page is made on a thread while the first one is written and
    // opened (it is shown after it, as before)
    m_Table04.append(
        total04Row(m_Table04, 0, m_Table04.size(), "3", m_Name + allMarks().suffix()));
    // The lambda holds copies of the table and the notes, so the thread does not touch the
    // window's members. The total row has to be appended before the copy is taken.
    PageOnThread page04(loss04PageTitle(m_Name), m_RunNamePeriod, 1,
                        [table04 = m_Table04, note] { return res04PageLines(table04, note); });
    HtmlBody(lossPageTitle(m_Name), m_RunNamePeriod, lossPageLines(m_ResultRows, caption, note),
             1);
    page04.finish();
}

void CDlgRES::slot_ShowRES()
{
    // The page is looked up by title, so this call and SaveHtml must build the title with the same
    // function.
    showReportPage(lossPageTitle(m_Name));
}

void CDlgRES::slot_ShowRES04()
{
    showReportPage(loss04PageTitle(m_Name));
}

void CDlgRES::slot_ErrorRES()
{
    showLogFile(kLogName);
}

void CDlgRES::slot_ShowZP()
{
    // slot_CalcRES copies this value at its start, so a change applies from the next run.
    m_ZpReport = checkBox->isChecked() ? 1 : 0;
}

void CDlgRES::slot_SaveArx()
{
    if (isRunning())
        return;
    WaitScope wait(QString::fromUtf8("Запись результатов в архив"));
    // the open archive windows show the archive as it is now
    if (SaveArxiv())
        reloadArchiveWindows();
}

void CDlgRES::slot_ArxivRES()
{
    if (m_pArxiv) {
        m_pArxiv->show();
        m_pArxiv->raise();
        return;
    }
    // CDlgArxiv receives no keys in its constructor; the level and the district are put into the
    // globals first, because another window may have changed them since.
    UROV = 1;
    NPES = m_Npes;
    NRES = m_Nres;
    m_pArxiv = new CDlgArxiv(this);
    m_pArxiv->show();
}

void CDlgRES::slot_VvodRES()
{
    if (m_pVvodRES) {
        m_pVvodRES->show();
        m_pVvodRES->raise();
        return;
    }
    if (const ChildWindowFactory factory = districtEntryFactory()) {
        NPES = m_Npes;
        NRES = m_Nres;
        m_pVvodRES = factory(this);
        // The factory may return null, and then nothing is opened.
        if (m_pVvodRES)
            m_pVvodRES->show();
    }
}

void CDlgRES::slot_Save()
{
    // A non-zero answer from MsgBox means the user declined. The run check comes first, so no
    // question appears during a run.
    if (isRunning() || MsgBox("Сохранить изменения?", "Сохранение"))
        return;
    saveRow();
}

bool CDlgRES::hasUnsavedEdits() const
{
    return m_Form.edited();
}

// Takes the first matching row and shows it as unedited. If the district is no longer in the
// table, the fields and m_TRes keep their values.
void CDlgRES::reloadObject()
{
    for (const QStringList &row : ReadOwnerRows("res", attrRES, "RES", {m_Npes, m_Nres})) {
        if (row[0] != m_Npes || row[1] != m_Nres)
            continue;
        m_Form.show(row);
        m_TRes = row[4] == "1" ? numberOf(row[5]) : pT_sr;
        SpinTemp->setValue(m_TRes);
        m_Form.markShown();
        return;
    }
}

bool CDlgRES::saveEdits()
{
    return saveRow();
}

bool CDlgRES::saveRow()
{
    if (!objectWritable())
        return false;
    // The same rule as on loading, read from the controls: a cleared switch gives pT_sr whatever
    // number the field shows.
    m_TRes = checkTemp->isChecked() ? SpinTemp->number() : pT_sr;
    pT_RES = m_TRes;
    switch (m_Form.save(TableShape::res(), {m_Npes, m_Nres}, writerName())) {
    case RowForm::SaveState::Failed:
        return false;  // the save path has said why
    case RowForm::SaveState::Missing:
        ShowWarning("Предупреждение", "Район " + m_Npes + "," + m_Nres
                                          + " не найден в таблице res, данные не сохранены");
        return false;
    case RowForm::SaveState::Saved:
        break;
    }
    // With the switch off this puts pT_sr into the field. markShown follows, so the saved state is
    // not taken for a new edit.
    SpinTemp->setValue(m_TRes);
    m_Form.markShown();
    ShowInfo("Информация", "Данные сохранены");
    return true;
}

void CDlgRES::slot_ParamRES()
{
    if (!beginRun(true))
        return;
    // The report may let events through and the window may be closed meanwhile. The guarded
    // pointer lets the report notice this, and endRun is skipped for a destroyed window.
    QPointer<CDlgRES> self(this);
    writeResParamReport(m_Npes, m_Nres, m_Name, [self] { return !self.isNull(); });
    if (self)
        endRun();
}
