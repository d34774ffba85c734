#pragma once
// Feeder window: the feeder's row, its loss calculation by either method,
// its network parameter report, and its tables, scheme editor and regime
// display.
#include "CLevelDlg.h"
#include "WindowEngine.h"
#include "ui_CDlgFID.h"

#include <QPointer>
#include <QStringList>

// Openers of the feeder's child windows; each gets the feeder window as
// owner after the current-object keys have been set to its feeder. The
// sections table and the 0.4 kV lines table are tracked (one of each per
// feeder window); the scheme editor and the regime display are new top-level
// windows on every request. A button stays disabled while its opener is
// not set.
void setFeederSectionsFactory(ChildWindowFactory factory);
void setFeederLines04Factory(ChildWindowFactory factory);
void setFeederSchemeEditorFactory(ChildWindowFactory factory);
void setRegimeDisplayFactory(ChildWindowFactory factory);

class CDlgFID : public CLevelDlg, public Ui_CDlgFID
{
    Q_OBJECT
public:
    // code is not read: the window takes its feeder from NPES, NRES, NZP,
    // NFID. parent is the object tree; host its interface (found from
    // parent when null).
    CDlgFID(QString code, QWidget *parent, LevelWindowHost *host = nullptr);
    ~CDlgFID() override;

    void LoadFID();

    // The feeder this window works on (keys fixed at construction).
    ObjectContext object() const;

    QPointer<QWidget> m_pTblUchFID;  // the open feeder sections table
    QPointer<QWidget> m_pTblFid04;   // the open 0.4 kV lines table
    QWidget *m_pTree = nullptr;
    int m_TipRas = 0;
    QStringList m_Keys;  // npes, nres, nzp, nfid
    QString m_NameFID;

public slots:
    void slot_Refresh();

private slots:
    void slot_Save();
    void slot_Calc();
    void slot_CalcGr();
    void slot_InfoUCH();
    void slot_Info04();
    void slot_Sxema();
    void slot_EditSxema();
    void slot_Param();

protected:
    void setControlsEnabled(bool on) override;

private:
    void calculate(int kind);
    // Sets the current-object globals to this feeder for a child window.
    void enterObject() const;
    // Stored ener04 and dola04r of the feeder; false when its row is missing.
    bool storedComputed(QString *ener04, QString *dola04r) const;

    double m_Unom = 0;
    double m_TRes = 20;
    QStringList m_Names;
};
