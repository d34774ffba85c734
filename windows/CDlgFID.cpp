/*
 * Runs the window for one feeder: it binds the columns of the feeder's fider row to controls, then
 * shows, saves and recalculates that row. LoadFID copies the current-object globals into members
 * once, and later work starts from those members: calculations and the report hand them to
 * ObjectGlobals, while enterObject writes them back to the globals before a child window opens. A
 * content stamp of fider.xml links saving, calculating and window activation, since it decides
 * whether the row is read again. Runs are bracketed by beginRun and endRun, and saving or opening
 * a new child window is refused while one is active.
 */
#include "WindowEngine.h"
#include "CDlgFID.h"

#include "FileUtil.h"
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

#include <QEvent>
#include <QCryptographicHash>
#include <QFile>

namespace {

// Holds one opener per child window, indexed by the enum below. Being a function-local static, the
// array is built on first use, so a setter may be called at any point of start-up; a slot nobody
// has set stays empty and tests false.
ChildWindowFactory &factory(int which)
{
    static ChildWindowFactory f[4];
    return f[which];
}
// These values index the array in factory(), so a new entry here needs the array size raised as
// well.
enum { Sections, Lines04, SchemeEditor, RegimeDisplay };

// Columns of the feeder row (attrFid)
enum {
    // Numbering starts at 4 because columns 0 to 3 hold the keys npes, nres, nzp and nfid, which
    // LoadFID compares with m_Keys. The order has to follow attrFid: cDn is 5, cPodkl 6, and so on
    // to cKfor at 21. A column inserted in attrFid shifts everything after it.
    cName = 4, cDn, cPodkl, cEnerp, cEner04, cRasDoli, cTg, cKzapol, cKmin, cDola04, cDola04r,
    cNomGraf, cSost, cVfid, cIndTg, cIndGraf, cEnerGol, cKfor
};

} // namespace

QString fidWindowTitle(const QString &feeder)
{
    return "Режимы работы на уровне фидера: " + feeder;
}

void setFeederSectionsFactory(ChildWindowFactory f) { factory(Sections) = std::move(f); }
void setFeederLines04Factory(ChildWindowFactory f) { factory(Lines04) = std::move(f); }
void setFeederSchemeEditorFactory(ChildWindowFactory f) { factory(SchemeEditor) = std::move(f); }
void setRegimeDisplayFactory(ChildWindowFactory f) { factory(RegimeDisplay) = std::move(f); }

CDlgFID::CDlgFID(QString /*code*/, QWidget *parent, LevelWindowHost *host)
    : CLevelDlg(parent, host, 3)
{
    setupUi(this);
    viewOnlyWrites({CalcFid, CalcGraph});
    placeWindow(this, parent);
    m_pTree = parent;
    m_Form.addText(NazvFID, cName);
    m_Form.addText(DnFID, cDn);
    m_Form.addNumber(OtklFID, cPodkl, RowForm::Shortest);
    m_Form.addNumber(WotpFID, cEnerp, RowForm::Fixed3);
    m_Form.addNumber(Wotp04, cEner04, RowForm::Fixed3);
    m_Form.addIndex(combo04, cRasDoli, 1);
    m_Form.addNumber(tgFID, cTg, RowForm::Shortest);
    m_Form.addNumber(KzFID, cKzapol, RowForm::Shortest);
    m_Form.addNumber(KminFID, cKmin, RowForm::Shortest);
    m_Form.addNumber(DolaZad, cDola04, RowForm::Shortest);
    m_Form.addText(DolaRas, cDola04r);
    m_Form.addWhole(nomGraf, cNomGraf);
    m_Form.addFlag(checkPosl, cSost);
    m_Form.addFlag(checkVariant, cVfid);
    m_Form.addFlag(checkTG, cIndTg);
    m_Form.addFlag(checkIndGR, cIndGraf);
    m_Form.addFlag(checkEner, cEnerGol);
    m_Form.addNumber(KforFID, cKfor, RowForm::Shortest);
    // The two share fields have only short labels of their own, so their captions are put together
    // from the common label_4 and the lower-cased own label.
    const QString share = label_4->text() + ", ";
    for (const auto &c :
         {qMakePair(int(cName), label_11->text()), qMakePair(int(cDn), groupBox->title()),
          qMakePair(int(cPodkl), label_otkl->text()), qMakePair(int(cEnerp), label->text()),
          qMakePair(int(cEner04), label_3->text()), qMakePair(int(cRasDoli), label_9->text()),
          qMakePair(int(cTg), checkTG->text()), qMakePair(int(cKzapol), label_kz->text()),
          qMakePair(int(cKmin), label_kmin->text()),
          qMakePair(int(cDola04), share + label_6->text().toLower()),
          qMakePair(int(cDola04r), share + label_8->text().toLower()),
          qMakePair(int(cNomGraf), checkIndGR->text()), qMakePair(int(cSost), checkPosl->text()),
          qMakePair(int(cVfid), checkVariant->text()), qMakePair(int(cIndTg), checkTG->text()),
          qMakePair(int(cIndGraf), checkIndGR->text()), qMakePair(int(cEnerGol), checkEner->text()),
          qMakePair(int(cKfor), label_kfor->text())})
        m_Form.setCaption(c.first, c.second);
    // Comes after the field bindings, because it shows the row through m_Form, and before
    // bindObject, which is given the keys and name it fills in.
    LoadFID();
    bindObject(m_Keys, m_NameFID);
    connect(InfoUchFid, &QPushButton::clicked, this, &CDlgFID::slot_InfoUCH);
    connect(InfoLin04, &QPushButton::clicked, this, &CDlgFID::slot_Info04);
    connect(SxemaFid, &QPushButton::clicked, this, &CDlgFID::slot_Sxema);
    connect(SxemaEdit, &QPushButton::clicked, this, &CDlgFID::slot_EditSxema);
    connectCommand(ParamFid, &CDlgFID::slot_Param, "отчета о параметрах");
    connectCommand(CalcFid, &CDlgFID::slot_Calc, "расчета потерь");
    connectCommand(CalcGraph, &CDlgFID::slot_CalcGr, "расчета потерь по графикам");
    connectCommand(SaveButton, &CDlgFID::slot_Save, "сохранения данных");
    connect(checkTG, &QCheckBox::clicked, this, &CDlgFID::slot_Refresh);
    connect(checkIndGR, &QCheckBox::clicked, this, &CDlgFID::slot_Refresh);
    setControlsEnabled(true);
}

CDlgFID::~CDlgFID()
{
    // The QPointer is null if the table has already been destroyed, and deleting null does
    // nothing.
    delete m_pTblUchFID.data();
    delete m_pTblFid04.data();
}

// Takes the keys from the globals, then reads the centre's row and the feeder's row, using the
// first match of each. If the feeder isn't found, m_NameFID stays empty and the form gets no row.
void CDlgFID::LoadFID()
{
    const LoadReads reads(this);
    m_Keys = QStringList{NPES, NRES, NZP, NFID};
    m_Unom = UNOM;
    enterDistrict(m_Keys, m_Names);
    m_TRes = pT_RES;

    const TableRows zentr = ReadOwnerRows("zentr",
                                          {"npes", "nres", "nzp", "name", "unom", "k_for", "tip_ras"},
                                          "ZP", m_Keys.mid(0, 3));
    for (const QStringList &row : zentr) {
        if (row[0] != m_Keys[0] || row[1] != m_Keys[1] || row[2] != m_Keys[2])
            continue;
        // Names go both to the global pNameRas and to m_Names; the member copy lets enterObject
        // restore the list after other windows have changed the global.
        pNameRas.append(row[3]);
        m_Names.append(row[3]);
        UNOM = numberOf(row[4]);
        m_Unom = UNOM;
        // With 0, slot_Refresh shows neither the KzFID nor the KforFID field.
        if (!storedWhole(row[6], &m_TipRas))
            m_TipRas = 0;
        break;
    }

    const TableRows fider = ReadOwnerRows("fider", attrFid, "FIDER", m_Keys);
    for (const QStringList &row : fider) {
        if (row[0] != m_Keys[0] || row[1] != m_Keys[1] || row[2] != m_Keys[2]
            || row[3] != m_Keys[3])
            continue;
        m_NameFID = row[cName];
        setWindowTitle(fidWindowTitle(m_NameFID));
        pNameRas.append(row[cName]);
        m_Names.append(row[cName]);
        nomRES->setText(row[1]);
        nomZP->setText(row[2]);
        nomFID->setText(row[3]);
        // The items must be in place before m_Form.show, which sets the combo box from the stored
        // row.
        combo04->addItems({"Использовать заданную энергию", "Использовать заданную долю",
                           "Использовать расчетную долю", "Задается потреблением сети 0,4 кВ"});
        // the controls show the stored texts; what the user leaves alone is
        // saved as stored
        m_Form.show(row);
        break;
    }
    m_FileStamp = fileStamp();
    nomGraf->hide();
    slot_Refresh();
}

// Only visibility changes here, not values. With checkIndGR ticked and m_TipRas 1, the graph
// number, KminFID and KzFID are visible and KforFID is hidden; with m_TipRas 2, KforFID takes the
// place of KzFID. Without the tick all four are hidden.
void CDlgFID::slot_Refresh()
{
    const bool ind = checkIndGR->isChecked();
    tgFID->setVisible(checkTG->isChecked());
    nomGraf->setVisible(ind);
    label_kmin->setVisible(ind);
    KminFID->setVisible(ind);
    label_kz->setVisible(ind && m_TipRas == 1);
    KzFID->setVisible(ind && m_TipRas == 1);
    label_kfor->setVisible(ind && m_TipRas == 2);
    KforFID->setVisible(ind && m_TipRas == 2);
}

ObjectContext CDlgFID::object() const
{
    ObjectContext c;
    c.npes = m_Keys.value(0);
    c.nres = m_Keys.value(1);
    c.nzp = m_Keys.value(2);
    c.nfid = m_Keys.value(3);
    c.unom = m_Unom;
    c.tRes = m_TRes;
    c.names = m_Names;
    return c;
}

void CDlgFID::setControlsEnabled(bool on)
{
    // A button needs both an idle window and a registered opener, so enabling the controls after a
    // run can't switch on a button that has nothing to open.
    InfoUchFid->setEnabled(on && bool(factory(Sections)));
    InfoLin04->setEnabled(on && bool(factory(Lines04)));
    SxemaFid->setEnabled(on && bool(factory(RegimeDisplay)));
    SxemaEdit->setEnabled(on && bool(factory(SchemeEditor)));
    ParamFid->setEnabled(on);
    CalcFid->setEnabled(on);
    CalcGraph->setEnabled(on);
    SaveButton->setEnabled(on);
    // the tables change the model the calculation reads
    if (m_pTblUchFID)
        m_pTblUchFID->setEnabled(on);
    if (m_pTblFid04)
        m_pTblFid04->setEnabled(on);
}

void CDlgFID::slot_Save()
{
    // A non-zero answer from MsgBox means the user did not confirm, and nothing is written.
    if (isRunning() || MsgBox("Сохранить изменения?", "Сохранение"))
        return;
    saveRow();
}

// Shared by the save button and by saveEdits; true is returned only once the row is stored, so
// every other outcome reports failure to the caller.
bool CDlgFID::saveRow()
{
    if (!objectWritable())
        return false;
    switch (m_Form.save(TableShape::fider(), m_Keys, writerName())) {
    case RowForm::SaveState::Failed:
        return false;  // the save path has said why
    case RowForm::SaveState::Missing:
        ShowWarning("Предупреждение", "Фидер " + m_Keys.join(",")
                                          + " не найден в таблице fider, данные не сохранены");
        return false;
    case RowForm::SaveState::Saved:
        break;
    }
    // the window shows the row as stored now, with what others wrote into it
    slot_Refresh();
    // Takes in this window's own write, so the next activation doesn't treat it as a change made
    // elsewhere.
    m_FileStamp = fileStamp();
    const QString name = m_Form.stored().value(cName);
    // The last entry of m_Names is the feeder's name only if LoadFID found its row, which a
    // non-empty m_NameFID shows. Otherwise the last entry could be the centre's name and must not
    // be overwritten.
    if (!m_NameFID.isEmpty() && !m_Names.isEmpty())
        m_Names.last() = name;
    m_NameFID = name;
    setWindowTitle(fidWindowTitle(m_NameFID));
    ShowInfo("Информация", "Данные сохранены");
    return true;
}

// Returns the SHA-1 of fider.xml as hex, or an empty string if the file can't be opened or read.
// refreshFromFile takes empty as "unknown" and leaves the shown row alone.
QString CDlgFID::fileStamp() const
{
    // by content: two writes within the file system's time resolution and of
    // the same size leave the modification time and size as they were
    QFile file;
    if (!openRegularFile(file, Lorva_PATH + "fider.xml"))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

void CDlgFID::refreshFromFile()
{
    // During a run the row is left as it is; calculate calls this again after endRun.
    if (!m_Form.hasRow() || isRunning())
        return;
    const QString stamp = fileStamp();
    if (stamp.isEmpty() || stamp == m_FileStamp)
        return;
    m_FileStamp = stamp;
    TableRead status = TableRead::Missing;
    const TableRows fider = ReadOwnerRows("fider", attrFid, "FIDER", m_Keys, &status);
    // Rows from an incomplete read are not used, so the controls keep what they show.
    if (status != TableRead::Complete)
        return;
    for (const QStringList &row : fider) {
        if (row.mid(0, 4) == m_Keys) {
            // a calculation or another window changed the row: the fields not
            // edited here show the stored values again
            m_Form.refresh(row);
            slot_Refresh();
            return;
        }
    }
}

void CDlgFID::reloadObject()
{
    m_TRes = storedDistrictTemperature(m_Keys, m_TRes);
    for (const QStringList &row :
         ReadOwnerRows("zentr", {"npes", "nres", "nzp", "unom"}, "ZP", m_Keys.mid(0, 3)))
        if (row.mid(0, 3) == m_Keys.mid(0, 3))
            m_Unom = numberOf(row[3]);
    // An empty stamp never equals a real one, so the row is read again even if fider.xml hasn't
    // changed.
    m_FileStamp.clear();
    refreshFromFile();
}

bool CDlgFID::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        refreshFromFile();
    return CLevelDlg::event(e);
}

bool CDlgFID::hasUnsavedEdits() const
{
    return m_Form.edited();
}

bool CDlgFID::saveEdits()
{
    return saveRow();
}

void CDlgFID::calculate(int kind)
{
    // The order matters: beginRun is reached only if no other run is active, and once it succeeds
    // every path leads to endRun.
    if (anotherRunActive() || !beginRun())
        return;
    {
        // The inner block limits this object's life to the engine call, so it is destroyed before
        // endRun.
        ObjectGlobals globals(object());
        EngineRequest r;
        r.kind = EngineRequest::Kind(kind);
        r.nfid = m_Keys[3];
        r.mode = 1;
        runEngine(r);
    }
    endRun();
    // what the calculation wrote into the feeder's row is shown
    refreshFromFile();
}

void CDlgFID::slot_Calc()
{
    calculate(EngineRequest::MeanLoad);
}

void CDlgFID::slot_CalcGr()
{
    calculate(EngineRequest::DailyGraph);
}

void CDlgFID::slot_Param()
{
    if (anotherRunActive() || !beginRun(true))
        return;
    {
        // the waiting window stays until the page is shown
        WaitScope wait(QString::fromUtf8("Параметры фидера"));
        wait.step("Параметры фидера " + m_NameFID);
        ObjectGlobals globals(object());
        const QStringList lines = fidParamLines(m_Keys[0], m_Keys[1], m_Keys[2], m_Keys[3]);
        wait.step(QString::fromUtf8("Запись отчета"));
        HtmlBody(fidParamTitle(m_NameFID), QString(), lines, 2);
    }
    endRun();
}

// The counterpart of LoadFID. Unlike the scoped ObjectGlobals, the values stay set after return,
// for the child window about to be built. pNameRas is replaced as a whole, so names appended by
// other windows don't pile up.
void CDlgFID::enterObject() const
{
    NPES = m_Keys[0];
    NRES = m_Keys[1];
    NZP = m_Keys[2];
    NFID = m_Keys[3];
    UNOM = m_Unom;
    pT_RES = m_TRes;
    pNameRas = m_Names;
}

void CDlgFID::slot_InfoUCH()
{
    // An open table is brought forward even during a run, because this test precedes isRunning().
    // Once the table is destroyed the QPointer turns null and the next click builds a new one.
    if (m_pTblUchFID) {
        m_pTblUchFID->show();
        m_pTblUchFID->raise();
        return;
    }
    if (isRunning() || !factory(Sections))
        return;
    enterObject();
    m_pTblUchFID = factory(Sections)(this);
    if (m_pTblUchFID)
        m_pTblUchFID->show();
}

void CDlgFID::slot_Info04()
{
    if (m_pTblFid04) {
        m_pTblFid04->show();
        m_pTblFid04->raise();
        return;
    }
    if (isRunning() || !factory(Lines04))
        return;
    enterObject();
    m_pTblFid04 = factory(Lines04)(this);
    if (m_pTblFid04)
        m_pTblFid04->show();
}

void CDlgFID::slot_Sxema()
{
    if (isRunning() || !factory(RegimeDisplay))
        return;
    enterObject();
    // The opener may return null, in which case nothing is shown. The pointer isn't kept, so
    // another click asks for another window.
    if (QWidget *w = factory(RegimeDisplay)(this))
        w->show();
}

void CDlgFID::slot_EditSxema()
{
    if (isRunning() || !factory(SchemeEditor))
        return;
    enterObject();
    if (QWidget *w = factory(SchemeEditor)(this))
        w->show();
}
