#pragma once
// The 0.4 kV lines of one feeder (fider04.xml): groups of like lines fed from
// one transformer substation, with the loss estimate of the feeder's 0.4 kV
// network and the sections table of each line.
#include "CTableDialog.h"
#include "ui_CDlgTblFid04.h"

#include <QMap>
#include <QPointer>
#include <QSet>

class CDlgTblUch04;
class QComboBox;

class CDlgTblFid04 : public CTableDialog, public Ui_CDlgTblFid04
{
    Q_OBJECT
public:
    // The window edits the lines of the feeder named by NPES, NRES, NZP,
    // NFID when it is built and keeps those keys. opener, when given, is the
    // opener's pointer to this window; the destructor sets it back to null.
    explicit CDlgTblFid04(QWidget *parent, QWidget **opener = nullptr);
    ~CDlgTblFid04() override;

    enum Col {
        colNlin = 4, colNazv, colNomtp, colTipLin, colKolVo, colDlina, colDlina3f, colDlina1f,
        colFFaz, colDn, colDRasp, colKZap, colTg, colWp
    };

    QComboBox *typeBox(int row) const;

    QPointer<CDlgTblUch04> m_pTblUch04;  // the open sections table
    QStringList m_TipLin;
    int m_MaxIN = 0;

public slots:
    void slot_saveFid04();
    void slot_addRow();
    void slot_delRow();
    void slot_copyRow();
    void CalcMaxIN();
    void slot_Calc();
    void slot_Find();
    void slot_Sxema04();

protected:
    void updateRow(int row, const QStringList &values) override;
    bool saveForClose() override;
    qint64 topNumber(NumberKind kind, const QStringList &owner) const override;
    // The stored sections of the lines deleted go in the lines' commit.
    bool tablesSavedWith(QVector<TableEdits> *also) override;
    void savedWith(const QVector<TableEdits> &also, const QVector<SaveResult> &results) override;

private:
    void LoadFid04();
    QComboBox *makeTypeBox(int row);
    // Saves the lines and removes the sections of the lines deleted, as one
    // commit.
    bool saveLines(bool ask);
    // Stored sections of this feeder's lines: line number -> count.
    QMap<int, int> sectionLines() const;
    QSet<int> m_DropSections;  // lines whose sections go at the next save
    QSet<int> m_DeletedLines;  // lines deleted since the last save
    QList<int> m_SectionsDropped;  // lines whose sections the save removes

    QWidget **m_ppOpener = nullptr;
    QStringList m_Keys;  // npes, nres, nzp, nfid of the window
};
