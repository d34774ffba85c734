#pragma once
// Supply-centre window: the centre's row, its calculation method, the loss
// calculation of its feeders, the date-range run, the bus short-circuit
// estimate, the short-circuit currents of its feeders and its network
// parameter report.
#include "CLevelDlg.h"
#include "RowForm.h"
#include "WindowEngine.h"
#include "ui_CDlgZP.h"

#include <QStringList>

// "Режимы работы на уровне ЦП: <centre>": the window names its object as the
// tree shows it (a longer title is cut by the window frame).
QString zpWindowTitle(const QString &centre);

class CDlgZP : public CLevelDlg, public Ui_CDlgZP
{
    Q_OBJECT
public:
    // code is not read: the window takes its centre from NPES, NRES, NZP.
    // parent is the object tree; host its interface (found from parent
    // when null).
    CDlgZP(QString code, QWidget *parent, LevelWindowHost *host = nullptr);
    ~CDlgZP() override;

    void LoadZP();
    void ChangeTask();

    // The centre this window works on (keys fixed at construction).
    ObjectContext object() const;

    QWidget *m_pTree = nullptr;
    QString m_NameZP;
    int m_TipRas = 0;
    QStringList m_Keys;  // npes, nres, nzp

private slots:
    void slot_Save();
    void slot_Exec();
    void slot_ExecTime();
    void slot_TKZ();
    void slot_TKZfid();
    void slot_ChangeKZ();
    void slot_ChangeKF();
    void slot_ChangeGr();
    void slot_Param();

protected:
    void setControlsEnabled(bool on) override;
    // Closing with unsaved changes asks: save, discard or cancel.
    bool hasUnsavedEdits() const override;
    void reloadObject() override;
    bool saveEdits() override;

private:
    // Saves what the user changed onto a fresh read of zentr; true on success.
    bool saveRow();
    // The centre's voltage as it would be saved (stored text while not edited).
    double unomValue() const;
    // The bus short-circuit current the window shows, in A (0: none).
    int busCurrent() const;
    RowForm m_Form;
    double m_Unom = 0;        // nominal voltage of the stored row
    double m_TRes = 20;       // the district's air temperature
    QStringList m_Names;      // district and centre names for page headers
};
