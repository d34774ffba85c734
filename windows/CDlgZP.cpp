#include "WindowEngine.h"
#include "CDlgZP.h"

#include "CDlgTKZ.h"
#include "CDlgZPtime.h"
#include "Globals.h"
#include "HtmlReport.h"
#include "LossRows.h"
#include "ParamReports.h"
#include "TableXml.h"
#include "UiSeam.h"

namespace {
QString general(double v)
{
    return QString::number(v, 'g', 6);
}
int integerOf(const QString &text)
{
    return int(numberOf(text));
}
} // namespace

CDlgZP::CDlgZP(QString /*code*/, QWidget *parent, LevelWindowHost *host)
    : CLevelDlg(parent, host, 2)
{
    setupUi(this);
    move(100, 60);
    m_pTree = parent;
    LoadZP();
    connect(SaveButton, &QPushButton::clicked, this, &CDlgZP::slot_Save);
    connect(CalcZP, &QPushButton::clicked, this, &CDlgZP::slot_Exec);
    connect(CalcTime, &QPushButton::clicked, this, &CDlgZP::slot_ExecTime);
    connect(CalcTKZ, &QPushButton::clicked, this, &CDlgZP::slot_TKZ);
    connect(CalcTKZfid, &QPushButton::clicked, this, &CDlgZP::slot_TKZfid);
    connect(FiderParam, &QPushButton::clicked, this, &CDlgZP::slot_Param);
    connect(radioKZ, &QRadioButton::clicked, this, &CDlgZP::slot_ChangeKZ);
    connect(radioKF, &QRadioButton::clicked, this, &CDlgZP::slot_ChangeKF);
    connect(radioGraf, &QRadioButton::clicked, this, &CDlgZP::slot_ChangeGr);
    SaveButton->setEnabled(true);
}

CDlgZP::~CDlgZP() = default;

void CDlgZP::LoadZP()
{
    m_Keys = QStringList{NPES, NRES, NZP};
    m_Unom = UNOM;
    QString title = "Режимы работы на уровне ЦП: ";
    title += enterDistrict(m_Keys, m_Names);
    m_TRes = pT_RES;

    const TableRows zentr = ReadShablonXML("zentr", attrZP, "ZP");
    for (const QStringList &row : zentr) {
        if (row[0] != m_Keys[0] || row[1] != m_Keys[1] || row[2] != m_Keys[2])
            continue;
        m_NameZP = row[3];
        setWindowTitle(title);
        NazvZP->setText(row[3]);
        DnZP->setText(row[4]);
        nomRES->setText(row[1]);
        nomZP->setText(row[2]);
        pNameRas.append(row[3]);
        m_Names.append(row[3]);
        Wab->setValue(numberOf(row[5]));
        tgZP->setValue(numberOf(row[6]));
        UNOM = numberOf(row[7]);
        m_Unom = UNOM;
        UnomZP->setValue(UNOM);
        UmaxZP->setValue(numberOf(row[8]));
        UminZP->setValue(numberOf(row[9]));
        KzZP->setValue(numberOf(row[10]));
        KfZP->setValue(numberOf(row[11]));
        KminZP->setValue(numberOf(row[12]));
        m_TipRas = integerOf(row[13]);
        nomGraf->setValue(integerOf(row[14]));
        TkzZP->setValue(integerOf(row[15]));
        break;
    }
    nomGraf->hide();
    label_10->hide();
    ChangeTask();
}

void CDlgZP::ChangeTask()
{
    label_10->hide();
    nomGraf->hide();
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
        if (m_TipRas == 2)
            radioKF->setChecked(true);
        label_kf->show();
        KfZP->show();
        label_kz->hide();
        KzZP->hide();
    }
}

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
    const QStringList row{m_Keys[0],
                          m_Keys[1],
                          m_Keys[2],
                          NazvZP->text(),
                          DnZP->text(),
                          QString::number(Wab->value(), 'f', 3),
                          general(tgZP->value()),
                          general(UnomZP->value()),
                          general(UmaxZP->value()),
                          general(UminZP->value()),
                          general(KzZP->value()),
                          general(KfZP->value()),
                          general(KminZP->value()),
                          QString::number(m_TipRas),
                          QString::number(nomGraf->value()),
                          QString::number(TkzZP->value())};
    UNOM = UnomZP->value();

    TableRead status = TableRead::Complete;
    TableRows zentr = ReadShablonXML("zentr", attrZP, "ZP", &status);
    if (status != TableRead::Complete)
        return;  // the reader has told the user; a partial table is not written back
    int found = -1;
    for (int i = 0; i < zentr.size() && found < 0; ++i)
        if (zentr[i][0] == m_Keys[0] && zentr[i][1] == m_Keys[1] && zentr[i][2] == m_Keys[2])
            found = i;
    if (found < 0) {
        ShowWarning("Предупреждение", "ЦП " + m_Keys.join(",")
                                          + " не найден в таблице zentr, данные не сохранены");
        return;
    }
    zentr[found] = row;
    if (!saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zentr))
        return;
    m_Unom = UnomZP->value();
    // the engine names the centre's pages by the stored name
    if (!m_NameZP.isEmpty() && !m_Names.isEmpty())
        m_Names.last() = row[3];
    m_NameZP = row[3];
    ShowWarning("Информация", "Данные сохранены");
}

void CDlgZP::slot_Exec()
{
    if (anotherRunActive() || !beginRun())
        return;
    {
        ObjectGlobals globals(object());
        EngineRequest r;
        r.kind = radioGraf->isChecked() ? EngineRequest::DailyGraph : EngineRequest::MeanLoad;
        runEngine(r);
    }
    endRun();
}

void CDlgZP::slot_ExecTime()
{
    auto *dlg = new CDlgZPtime(m_NameZP, nullptr);
    dlg->setCentre(object());
    dlg->show();
}

void CDlgZP::slot_TKZ()
{
    auto *dlg = new CDlgTKZ(m_NameZP, UnomZP->value(), this);
    dlg->show();
}

void CDlgZP::slot_TKZfid()
{
    const int ib = TkzZP->value();
    if (ib <= 0) {
        ShowWarning("Ошибка", "Нет данных о токе КЗ на шинах ПС");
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
    if (anotherRunActive() || !beginRun())
        return;
    {
        ObjectGlobals globals(object());
        const QStringList lines = zpParamLines(m_Keys[0], m_Keys[1], m_Keys[2], m_NameZP);
        HtmlBody(zpParamTitle(m_NameZP), QString(), lines, 2);
    }
    endRun();
}
