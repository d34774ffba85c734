#pragma once
// Enterprise window: loss calculation of every supply centre of the
// enterprise, its reports and the merge of the result into the archive.
#include "CDlgArxiv.h"
#include "CLevelDlg.h"
#include "Globals.h"
#include "ZpEngine.h"
#include "ui_CDlgPES.h"

#include <QPointer>
#include <QStringList>
#include <QVector>

class CDlgPES : public CLevelDlg, public CentreLists, public Ui_CDlgPES
{
    Q_OBJECT
public:
    // code is not read: the window takes its enterprise from NPES. parent is
    // the object tree; host its interface (found from parent when null).
    CDlgPES(QString code, QWidget *parent, LevelWindowHost *host = nullptr);
    ~CDlgPES() override;

    // Key of the enterprise this window works on.
    QString objectKey() const { return m_Npes; }

    // Writes and shows the two loss pages of the last run.
    void SaveHtml();

    LossVector m_PesTotal;
    QStringList m_ResKeys;
    QStringList m_ResNames;
    QVector<int> m_ResZpBounds;
    QVector<int> m_Res04Bounds;
    QPointer<CDlgArxiv> m_pArxiv;
    QWidget *m_pTree = nullptr;
    LossVector m_Class6, m_Class10, m_Class20;
    LossVector m_ResTotal;
    QVector<QStringList> m_ResultRows;
    QStringList m_Row;
    QStringList m_ZentrAttrs;
    QString m_Name;

private slots:
    void slot_CalcPES();
    void slot_ShowPES();
    void slot_ShowPES04();
    void slot_SaveArxiv();
    void slot_ArxivPES();
    void slot_ParamPES();

protected:
    void setControlsEnabled(bool on) override;

private:
    // Rebuilds m_ResultRows from the last run and makes its poteri.xml
    // (false: rows it cannot write, which the user has been shown).
    bool ResultFile(FileWrite *file);

    QString m_Npes;             // the enterprise, fixed at construction
    bool m_PoteriWritten = false;
    // settings of the last run, as they were when it started
};
