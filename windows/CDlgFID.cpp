#include "WindowEngine.h"
#include "CDlgFID.h"

#include "Globals.h"
#include "HtmlReport.h"
#include "LossRows.h"
#include "ParamReports.h"
#include "TableXml.h"
#include "UiSeam.h"

namespace {

ChildWindowFactory &factory(int which)
{
    static ChildWindowFactory f[4];
    return f[which];
}
enum { Sections, Lines04, SchemeEditor, RegimeDisplay };

QString general(double v)
{
    return QString::number(v, 'g', 6);
}

// Columns of the feeder row (attrFid)
enum {
    cName = 4, cDn, cPodkl, cEnerp, cEner04, cRasDoli, cTg, cKzapol, cKmin, cDola04, cDola04r,
    cNomGraf, cSost, cVfid, cIndTg, cIndGraf, cEnerGol, cKfor
};

} // namespace

void setFeederSectionsFactory(ChildWindowFactory f) { factory(Sections) = std::move(f); }
void setFeederLines04Factory(ChildWindowFactory f) { factory(Lines04) = std::move(f); }
void setFeederSchemeEditorFactory(ChildWindowFactory f) { factory(SchemeEditor) = std::move(f); }
void setRegimeDisplayFactory(ChildWindowFactory f) { factory(RegimeDisplay) = std::move(f); }

CDlgFID::CDlgFID(QString /*code*/, QWidget *parent, LevelWindowHost *host)
    : CLevelDlg(parent, host, 3)
{
    setupUi(this);
    move(100, 60);
    m_pTree = parent;
    LoadFID();
    connect(InfoUchFid, &QPushButton::clicked, this, &CDlgFID::slot_InfoUCH);
    connect(InfoLin04, &QPushButton::clicked, this, &CDlgFID::slot_Info04);
    connect(SxemaFid, &QPushButton::clicked, this, &CDlgFID::slot_Sxema);
    connect(SxemaEdit, &QPushButton::clicked, this, &CDlgFID::slot_EditSxema);
    connect(ParamFid, &QPushButton::clicked, this, &CDlgFID::slot_Param);
    connect(CalcFid, &QPushButton::clicked, this, &CDlgFID::slot_Calc);
    connect(CalcGraph, &QPushButton::clicked, this, &CDlgFID::slot_CalcGr);
    connect(SaveButton, &QPushButton::clicked, this, &CDlgFID::slot_Save);
    connect(checkTG, &QCheckBox::clicked, this, &CDlgFID::slot_Refresh);
    connect(checkIndGR, &QCheckBox::clicked, this, &CDlgFID::slot_Refresh);
    setControlsEnabled(true);
}

CDlgFID::~CDlgFID()
{
    delete m_pTblUchFID.data();
    delete m_pTblFid04.data();
}

void CDlgFID::LoadFID()
{
    m_Keys = QStringList{NPES, NRES, NZP, NFID};
    m_Unom = UNOM;
    QString title = "Режимы работы на уровне фидера ";
    title += enterDistrict(m_Keys, m_Names);
    m_TRes = pT_RES;

    const TableRows zentr = ReadShablonXML(
        "zentr", {"npes", "nres", "nzp", "name", "unom", "k_for", "tip_ras"}, "ZP");
    for (const QStringList &row : zentr) {
        if (row[0] != m_Keys[0] || row[1] != m_Keys[1] || row[2] != m_Keys[2])
            continue;
        title += " ЦП: " + row[3];
        pNameRas.append(row[3]);
        m_Names.append(row[3]);
        UNOM = numberOf(row[4]);
        m_Unom = UNOM;
        m_TipRas = int(numberOf(row[6]));
        break;
    }

    const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    for (const QStringList &row : fider) {
        if (row[0] != m_Keys[0] || row[1] != m_Keys[1] || row[2] != m_Keys[2]
            || row[3] != m_Keys[3])
            continue;
        setWindowTitle(title);
        m_NameFID = row[cName];
        NazvFID->setText(row[cName]);
        pNameRas.append(row[cName]);
        m_Names.append(row[cName]);
        DnFID->setText(row[cDn]);
        nomRES->setText(row[1]);
        nomZP->setText(row[2]);
        nomFID->setText(row[3]);
        checkPosl->setChecked(row[cSost] == "1");
        checkVariant->setChecked(row[cVfid] == "1");
        checkTG->setChecked(row[cIndTg] == "1");
        checkIndGR->setChecked(row[cIndGraf] == "1");
        checkEner->setChecked(row[cEnerGol] == "1");
        tgFID->setValue(numberOf(row[cTg]));
        nomGraf->setValue(int(numberOf(row[cNomGraf])));
        KzFID->setValue(numberOf(row[cKzapol]));
        KforFID->setValue(numberOf(row[cKfor]));
        KminFID->setValue(numberOf(row[cKmin]));
        OtklFID->setValue(numberOf(row[cPodkl]));
        WotpFID->setValue(numberOf(row[cEnerp]));
        Wotp04->setValue(numberOf(row[cEner04]));
        DolaZad->setValue(numberOf(row[cDola04]));
        DolaRas->setText(row[cDola04r]);
        combo04->addItems({"Использовать заданную энергию", "Использовать заданную долю",
                           "Использовать расчетную долю", "Задается потреблением сети 0,4 кВ"});
        const int ras = int(numberOf(row[cRasDoli]));
        combo04->setCurrentIndex(ras >= 1 && ras <= 4 ? ras - 1 : -1);
        break;
    }
    nomGraf->hide();
    slot_Refresh();
}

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
    if (isRunning() || MsgBox("Сохранить изменения?", "Сохранение"))
        return;
    const QStringList row{m_Keys[0],
                          m_Keys[1],
                          m_Keys[2],
                          m_Keys[3],
                          NazvFID->text(),
                          DnFID->text(),
                          general(OtklFID->value()),
                          QString::number(WotpFID->value(), 'f', 3),
                          QString::number(Wotp04->value(), 'f', 3),
                          QString::number(combo04->currentIndex() + 1),
                          general(tgFID->value()),
                          general(KzFID->value()),
                          general(KminFID->value()),
                          general(DolaZad->value()),
                          DolaRas->text(),
                          QString::number(nomGraf->value()),
                          checkPosl->isChecked() ? "1" : "0",
                          checkVariant->isChecked() ? "1" : "0",
                          checkTG->isChecked() ? "1" : "0",
                          checkIndGR->isChecked() ? "1" : "0",
                          checkEner->isChecked() ? "1" : "0",
                          general(KforFID->value())};

    TableRead status = TableRead::Complete;
    TableRows fider = ReadShablonXML("fider", attrFid, "FIDER", &status);
    if (status != TableRead::Complete)
        return;  // the reader has told the user; a partial table is not written back
    int found = -1;
    for (int i = 0; i < fider.size() && found < 0; ++i)
        if (fider[i][0] == m_Keys[0] && fider[i][1] == m_Keys[1] && fider[i][2] == m_Keys[2]
            && fider[i][3] == m_Keys[3])
            found = i;
    if (found < 0) {
        ShowWarning("Предупреждение", "Фидер " + m_Keys.join(",")
                                          + " не найден в таблице fider, данные не сохранены");
        return;
    }
    fider[found] = row;
    if (!saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider))
        return;
    if (!m_NameFID.isEmpty() && !m_Names.isEmpty())
        m_Names.last() = row[cName];
    m_NameFID = row[cName];
    ShowWarning("Информация", "Данные сохранены");
}

bool CDlgFID::storedComputed(QString *ener04, QString *dola04r) const
{
    const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    for (const QStringList &row : fider) {
        if (row[0] == m_Keys[0] && row[1] == m_Keys[1] && row[2] == m_Keys[2]
            && row[3] == m_Keys[3]) {
            *ener04 = row[cEner04];
            *dola04r = row[cDola04r];
            return true;
        }
    }
    return false;
}

void CDlgFID::calculate(int kind)
{
    if (anotherRunActive() || !beginRun())
        return;
    QString e04Before, shareBefore;
    const bool had = storedComputed(&e04Before, &shareBefore);
    {
        ObjectGlobals globals(object());
        EngineRequest r;
        r.kind = EngineRequest::Kind(kind);
        r.nfid = m_Keys[3];
        r.mode = 1;
        runEngine(r);
    }
    // what the calculation wrote into the feeder's row is shown, so that a
    // later save does not put the old values back
    QString e04After, shareAfter;
    if (had && storedComputed(&e04After, &shareAfter)) {
        if (e04After != e04Before)
            Wotp04->setValue(numberOf(e04After));
        if (shareAfter != shareBefore)
            DolaRas->setText(shareAfter);
    }
    endRun();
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
    if (anotherRunActive() || !beginRun())
        return;
    {
        ObjectGlobals globals(object());
        const QStringList lines = fidParamLines(m_Keys[0], m_Keys[1], m_Keys[2], m_Keys[3]);
        HtmlBody(fidParamTitle(m_NameFID), QString(), lines, 2);
    }
    endRun();
}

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
