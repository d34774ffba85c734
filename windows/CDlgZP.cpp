/*
 * Edits the stored row of one supply centre and starts its loss, short-circuit and feeder
 * parameter calculations. LoadZP takes the keys from the globals NPES, NRES and NZP and fills the
 * fields through m_Form; later work uses the copies in m_Keys, m_Unom, m_TRes and m_Names. The
 * calculation slots put these copies, gathered by object(), into an ObjectGlobals scope around the
 * work, between beginRun and endRun. m_TipRas holds the load type and ChangeTask shows the fields
 * that belong to it, so it has to be called after each change of that value.
 */
#include "WindowEngine.h"
#include "CDlgZP.h"

#include "CDlgTKZ.h"
#include "CDlgZPtime.h"
#include "Globals.h"
#include "HtmlReport.h"
#include "LossRows.h"
#include "ParamReports.h"
#include "TableFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "WindowPlace.h"

QString zpWindowTitle(const QString &centre)
{
    return "Режимы работы на уровне ЦП: " + centre;
}

CDlgZP::CDlgZP(QString /*code*/, QWidget *parent, LevelWindowHost *host)
    : CLevelDlg(parent, host, 2)
{
    setupUi(this);
    viewOnlyWrites({CalcZP, CalcTKZfid});
    placeWindow(this, parent);
    m_pTree = parent;
    m_Form.addText(NazvZP, 3);
    m_Form.addText(DnZP, 4);
    m_Form.addNumber(Wab, 5, RowForm::Fixed3);
    m_Form.addNumber(tgZP, 6, RowForm::Shortest);
    m_Form.addNumber(UnomZP, 7, RowForm::Shortest);
    m_Form.addNumber(UmaxZP, 8, RowForm::Shortest);
    m_Form.addNumber(UminZP, 9, RowForm::Shortest);
    m_Form.addNumber(KzZP, 10, RowForm::Shortest);
    m_Form.addNumber(KfZP, 11, RowForm::Shortest);
    m_Form.addNumber(KminZP, 12, RowForm::Shortest);
    // The load type has no field of its own: the form works on m_TipRas directly, so
    // m_Form.show(row) also sets it and the radio button slots edit this column by changing the
    // member.
    m_Form.addInt(&m_TipRas, 13);
    m_Form.addWhole(nomGraf, 14);
    m_Form.addWhole(TkzZP, 15);
    // The column captions are taken from the window's own labels, so a column is named to the user
    // as it is on the screen.
    const QString dn = groupBox->title();
    for (const auto &c : {qMakePair(3, label_11->text()), qMakePair(4, dn),
                          qMakePair(5, label->text()), qMakePair(6, label_2->text()),
                          qMakePair(7, label_3->text()), qMakePair(8, label_4->text()),
                          qMakePair(9, label_6->text()), qMakePair(10, label_kz->text()),
                          qMakePair(11, label_kf->text()), qMakePair(12, label_7->text()),
                          qMakePair(13, groupBox_2->title().trimmed()),
                          qMakePair(14, label_10->text()), qMakePair(15, label_kf_2->text())})
        m_Form.setCaption(c.first, c.second.trimmed());
    // Has to come before bindObject, which needs the m_Keys and m_NameZP set here, and after the
    // columns are registered, because it shows the row.
    LoadZP();
    bindObject(m_Keys, m_NameZP);
    connectCommand(SaveButton, &CDlgZP::slot_Save, "сохранения данных");
    connectCommand(CalcZP, &CDlgZP::slot_Exec, "расчета потерь");
    connect(CalcTime, &QPushButton::clicked, this, &CDlgZP::slot_ExecTime);
    connect(CalcTKZ, &QPushButton::clicked, this, &CDlgZP::slot_TKZ);
    connectCommand(CalcTKZfid, &CDlgZP::slot_TKZfid, "расчета токов КЗ");
    connectCommand(FiderParam, &CDlgZP::slot_Param, "отчета о параметрах фидеров");
    // Connected to clicked, which Qt does not emit for setChecked. ChangeTask can therefore set
    // the buttons without calling these slots again.
    connect(radioKZ, &QRadioButton::clicked, this, &CDlgZP::slot_ChangeKZ);
    connect(radioKF, &QRadioButton::clicked, this, &CDlgZP::slot_ChangeKF);
    connect(radioGraf, &QRadioButton::clicked, this, &CDlgZP::slot_ChangeGr);
    SaveButton->setEnabled(true);
}

CDlgZP::~CDlgZP() = default;

void CDlgZP::LoadZP()
{
    const LoadReads reads(this);
    m_Keys = QStringList{NPES, NRES, NZP};
    // Stays in force when no row matches; otherwise the voltage in column 7 replaces it below.
    m_Unom = UNOM;
    enterDistrict(m_Keys, m_Names);
    m_TRes = pT_RES;

    const TableRows zentr = ReadOwnerRows("zentr", attrZP, "ZP", m_Keys);
    for (const QStringList &row : zentr) {
        if (row[0] != m_Keys[0] || row[1] != m_Keys[1] || row[2] != m_Keys[2])
            continue;
        m_NameZP = row[3];
        setWindowTitle(zpWindowTitle(m_NameZP));
        NazvZP->setText(row[3]);
        DnZP->setText(row[4]);
        nomRES->setText(row[1]);
        nomZP->setText(row[2]);
        pNameRas.append(row[3]);
        // The centre's name becomes the last entry of m_Names; saveRow relies on this place when
        // the centre is renamed.
        m_Names.append(row[3]);
        // the controls show the stored texts; what the user leaves alone is
        // saved as stored
        m_Form.show(row);
        UNOM = numberOf(row[7]);
        m_Unom = UNOM;
        break;
    }
    nomGraf->hide();
    label_10->hide();
    // Called after m_Form.show(row), since the load type it reads comes from column 13 of that
    // row.
    ChangeTask();
}

// Refreshes the members and the fields from the first matching row. The global UNOM is left alone,
// and if the centre is no longer in the table the fields stay as they are.
void CDlgZP::reloadObject()
{
    m_TRes = storedDistrictTemperature(m_Keys, m_TRes);
    for (const QStringList &row : ReadOwnerRows("zentr", attrZP, "ZP", m_Keys)) {
        if (row.mid(0, 3) != m_Keys)
            continue;
        m_NameZP = row[3];
        setWindowTitle(zpWindowTitle(m_NameZP));
        NazvZP->setText(row[3]);
        DnZP->setText(row[4]);
        m_Form.show(row);
        m_Unom = numberOf(row[7]);
        ChangeTask();
        return;
    }
}

// Type 1 shows the KzZP field, type 3 the graph number alone, and any other type KfZP. KminZP is
// visible for all but type 3.
void CDlgZP::ChangeTask()
{
    label_10->hide();
    nomGraf->hide();
    // Type 3 hides these two, so they have to be brought back when the user moves from it to
    // another type.
    label_7->show();
    KminZP->show();
    if (m_TipRas == 1) {
        radioKZ->setChecked(true);
        label_kz->show();
        KzZP->show();
        label_kf->hide();
        KfZP->hide();
    } else if (m_TipRas == 3) {
        radioGraf->setChecked(true);
        label_10->show();
        nomGraf->show();
        label_7->hide();
        KminZP->hide();
        label_kz->hide();
        KzZP->hide();
        label_kf->hide();
        KfZP->hide();
    } else {
        // A stored type outside 1 to 3, such as 0, selects no button here but still shows KfZP.
        // m_TipRas is not changed, so saving does not replace the stored type by itself.
        if (m_TipRas == 2)
            radioKF->setChecked(true);
        label_kf->show();
        KfZP->show();
        label_kz->hide();
        KzZP->hide();
    }
}

// QStringList::value gives an empty string for a missing key, so this does not fail on a short
// m_Keys. The voltage is the one last loaded or saved, not an edit in progress.
ObjectContext CDlgZP::object() const
{
    ObjectContext c;
    c.npes = m_Keys.value(0);
    c.nres = m_Keys.value(1);
    c.nzp = m_Keys.value(2);
    c.unom = m_Unom;
    c.tRes = m_TRes;
    c.names = m_Names;
    return c;
}

void CDlgZP::setControlsEnabled(bool on)
{
    SaveButton->setEnabled(on);
    CalcZP->setEnabled(on);
    CalcTime->setEnabled(on);
    FiderParam->setEnabled(on);
    CalcTKZ->setEnabled(on);
    CalcTKZfid->setEnabled(on);
}

void CDlgZP::slot_ChangeKZ()
{
    m_TipRas = radioKZ->isChecked() ? 1 : 2;
    ChangeTask();
}

void CDlgZP::slot_ChangeKF()
{
    m_TipRas = radioKF->isChecked() ? 2 : 1;
    ChangeTask();
}

void CDlgZP::slot_ChangeGr()
{
    m_TipRas = radioGraf->isChecked() ? 3 : 1;
    ChangeTask();
}

void CDlgZP::slot_Save()
{
    if (isRunning() || MsgBox("Сохранить изменения?", "Сохранение"))
        return;
    saveRow();
}

// Reads the form's current row, so a voltage typed but not yet saved counts, unlike m_Unom.
double CDlgZP::unomValue() const
{
    return numberOf(m_Form.row().value(7));
}

int CDlgZP::busCurrent() const
{
    // the current shown, a stored one beyond the field's range too
    const double shown = TkzZP->number();
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. 12500.7 gives 12500, while 0.4 and 3000000000 give 0, which callers treat as no
    // current.
    return shown >= 1 && shown <= 2147483647.0 ? int(shown) : 0;
}

// Writes the row, then refreshes the copies from what was stored. If the save fails or the row is
// missing, m_Unom, m_NameZP and the title keep their old values.
bool CDlgZP::saveRow()
{
    // UNOM follows the voltage field (its stored value while not edited)
    UNOM = unomValue();
    if (!objectWritable())
        return false;
    switch (m_Form.save(TableShape::zentr(), m_Keys, writerName())) {
    case RowForm::SaveState::Failed:
        return false;  // the save path has said why
    case RowForm::SaveState::Missing:
        ShowWarning("Предупреждение", "ЦП " + m_Keys.join(",")
                                          + " не найден в таблице zentr, данные не сохранены");
        return false;
    case RowForm::SaveState::Saved:
        break;
    }
    ChangeTask();
    const QStringList &row = m_Form.stored();
    m_Unom = numberOf(row.value(7));
    // the engine names the centre's pages by the stored name
    if (!m_NameZP.isEmpty() && !m_Names.isEmpty())
        m_Names.last() = row.value(3);
    // Replaced only after the check above, which needs the old name: an empty one can mean that
    // LoadZP found no row, and then the last entry of m_Names is not this centre's.
    m_NameZP = row.value(3);
    setWindowTitle(zpWindowTitle(m_NameZP));
    ShowInfo("Информация", "Данные сохранены");
    return true;
}

bool CDlgZP::hasUnsavedEdits() const
{
    return m_Form.edited();
}

bool CDlgZP::saveEdits()
{
    return saveRow();
}

void CDlgZP::slot_Exec()
{
    // The other windows are checked first, so a refusal there leaves no run started here and needs
    // no endRun.
    if (anotherRunActive() || !beginRun())
        return;
    {
        // The inner block ends the ObjectGlobals scope before endRun is called.
        ObjectGlobals globals(object());
        EngineRequest r;
        // Follows the button selected now, so a load type chosen but not yet saved already decides
        // the kind of calculation.
        r.kind = radioGraf->isChecked() ? EngineRequest::DailyGraph : EngineRequest::MeanLoad;
        runEngine(r);
    }
    endRun();
}

void CDlgZP::slot_ExecTime()
{
    // Created without a parent, so it is not deleted together with this window. The centre is
    // handed over before the window is shown.
    auto *dlg = new CDlgZPtime(m_NameZP, nullptr);
    dlg->setCentre(object());
    dlg->show();
}

void CDlgZP::slot_TKZ()
{
    // The dialog deletes itself on closing, so no pointer is kept. It writes its result straight
    // into TkzZP, where it remains an unsaved edit until the row is saved.
    auto *dlg = new CDlgTKZ(m_NameZP, unomValue(), this, busCurrent());
    dlg->show();
}

void CDlgZP::slot_TKZfid()
{
    // Read and checked before beginRun, so the early return has no run to end. The current shown
    // is used even if it has not been saved.
    const int ib = busCurrent();
    if (ib <= 0) {
        ShowError("Ошибка", "Нет данных о токе КЗ на шинах ПС");
        return;
    }
    if (anotherRunActive() || !beginRun())
        return;
    {
        ObjectGlobals globals(object());
        EngineRequest r;
        r.kind = EngineRequest::ShortCircuit;
        r.ib = ib;
        runEngine(r);
    }
    endRun();
}

void CDlgZP::slot_Param()
{
    if (anotherRunActive() || !beginRun(true))
        return;
    {
        // the waiting window stays until the page is shown
        WaitScope wait(QString::fromUtf8("Параметры фидеров"));
        wait.step("Параметры фидеров ЦП " + m_NameZP);
        ObjectGlobals globals(object());
        const QStringList lines = zpParamLines(m_Keys[0], m_Keys[1], m_Keys[2], m_NameZP);
        wait.step(QString::fromUtf8("Запись отчета"));
        // The empty second argument leaves the page without a period, as the parameters are not
        // tied to one.
        HtmlBody(zpParamTitle(m_NameZP), QString(), lines, 2);
    }
    endRun();
}
