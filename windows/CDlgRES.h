#pragma once
// District window: the district's settings, loss calculation of its supply
// centres, its reports, error log and the merge into the archive.
#include "CDlgArxiv.h"
#include "CLevelDlg.h"
#include "RowForm.h"
#include "Globals.h"
#include "ZpEngine.h"
#include "ui_CDlgRES.h"

#include <QPointer>
#include <QStringList>
#include <QVector>

class CDlgRES : public CLevelDlg, public CentreLists, public Ui_CDlgRES
{
    Q_OBJECT
public:
    // code is not read: the window takes its district from NPES and NRES.
    // parent is the object tree; host its interface (found from parent
    // when null).
    CDlgRES(QString code, QWidget *parent, LevelWindowHost *host = nullptr);
    ~CDlgRES() override;

    QString objectNpes() const { return m_Npes; }
    QString objectNres() const { return m_Nres; }
    // Air temperature the district's calculation uses.
    double districtTemperature() const { return m_TRes; }

    // Writes and shows the two loss pages; appends the district's total to
    // m_Table04. The argument is not used.
    void SaveHtml(int mode = 0);

    QVector<LossVector> m_FeederResults;
    LossVector m_ResTotal;
    QStringList m_FeederNames;
    QStringList m_FeederKeys;
    QVector<calc::FigureMarks> m_FeederMarks;  // what each feeder's figures hold
    QVector<int> m_ZpFeederBounds;
    QPointer<CDlgArxiv> m_pArxiv;
    QPointer<QWidget> m_pVvodRES;
    QVector<QStringList> m_ResultRows;
    QStringList m_Messages;
    QStringList m_ZentrAttrs;
    QString m_Name;
    RowForm m_Form;  // number, temperature switch and temperature of the row
    QWidget *m_pTree = nullptr;
    int m_ZpReport = 0;

private slots:
    void slot_CalcRES();
    void slot_ShowRES();
    void slot_ShowRES04();
    void slot_SaveArx();
    void slot_ArxivRES();
    void slot_VvodRES();
    void slot_ErrorRES();
    void slot_Save();
    void slot_ShowZP();
    void slot_AnalizRES() {}
    void slot_ParamRES();

protected:
    void setControlsEnabled(bool on) override;
    // Closing with an unsaved edit of the district's row asks: save,
    // discard or cancel (the open data entry first).
    bool hasUnsavedEdits() const override;
    void reloadObject() override;
    bool saveEdits() override;

private:
    // Rebuilds m_ResultRows from the last run and makes its poteri.xml
    // (false: rows it cannot write, which the user has been shown).
    bool ResultFile(FileWrite *file);
    // Saves what the user edited of the district's row; true on success.
    bool saveRow();
    QString m_Npes, m_Nres;    // the district, fixed at construction
    double m_TRes = 20.0;      // its air temperature
    bool m_PoteriWritten = false;
    double m_RunTRes = 20.0;
};
