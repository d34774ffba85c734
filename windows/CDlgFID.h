#pragma once
// Feeder window: the feeder's row, its loss calculation by either method,
// its network parameter report, and its tables, scheme editor and regime
// display.
#include "CLevelDlg.h"
#include "RowForm.h"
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

// "Режимы работы на уровне фидера: <feeder>": the window names its object as
// the tree shows it (a longer title is cut by the window frame).
QString fidWindowTitle(const QString &feeder);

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
    // Shows the stored row again where a calculation or another window
    // changed it, for the fields not edited here (also when the window is
    // activated and fider.xml changed).
    void refreshFromFile();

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
    // Closing with unsaved changes asks: save, discard or cancel (the open
    // sections and lines tables first).
    bool hasUnsavedEdits() const override;
    void reloadObject() override;
    bool saveEdits() override;
    bool event(QEvent *e) override;

private:
    void calculate(int kind);
    // Sets the current-object globals to this feeder for a child window.
    void enterObject() const;
    // Saves what the user changed onto a fresh read of fider; true on success.
    bool saveRow();
    QString fileStamp() const;

    RowForm m_Form;
    QString m_FileStamp;  // fider.xml as last read
    double m_Unom = 0;
    double m_TRes = 20;
    QStringList m_Names;
};
