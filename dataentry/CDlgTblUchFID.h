#pragma once
// Sections of one feeder (uch_fid.xml): lines and transformers between
// numbered nodes, with an edit panel for the fields the table does not show.
#include "CSectionTable.h"
#include "ui_CDlgTblUchFID.h"

class CDlgTblUchFID : public CSectionTable, public Ui_CDlgTblUchFID
{
    Q_OBJECT
public:
    // The window edits the feeder named by NPES, NRES, NZP, NFID when it is
    // built and keeps those keys. opener, when given, is the opener's pointer
    // to this window; the destructor sets it back to null.
    explicit CDlgTblUchFID(QWidget *parent, QWidget **opener = nullptr);
    ~CDlgTblUchFID() override;

    enum Col {
        colName = 4, colName1, colNyzln, colNyzlk, colTipEl, colKodEl, colDl, colTipNagr,
        colNagr, colTgTp, colTipGraf, colKbal, colUchetTop, colPodkt, colPodkn, colIndTg,
        colIndGraf, colKey
    };

    QStringList m_attrKatLin{"name", "KL"};
    QStringList m_attrKatTr{"name", "unom"};
    TableRows m_KatLin, m_KatTr;
    QString m_sUNOM;
    int m_TypeCol = colTipEl;

public slots:
    void slot_LinesShow();
    void slot_TransfShow();
    void slot_addRow();
    void slot_addTrans();
    void slot_delRow();
    void slot_Find();
    void slot_Calc() {}
    void slot_MarkaChanged(int);
    // Makes the row current: the panel shows it.
    void slot_RowChanged(int row, int col);
    void slot_DlinaSpinChanged(double);
    void slot_EnerSpinChanged(double);
    void slot_TgSpinChanged(double);
    void slot_spinGrafChanged(int);
    void slot_OtklVNChanged(int);
    void slot_OtklNNChanged(int);
    void slot_TgChanged(int);
    void slot_GrafChanged(int);
    void slot_UchetVNChanged(int);
    void slot_BalanceChanged(int);
    void slot_radioENERChanged();
    void slot_radioKZChanged();
    void slot_radioPropChanged();

protected:
    void booksWritten() override;

private:
    // The brands offered for a line (the wire book) or a transformer (the
    // transformer book within the voltage band of the centre).
    QStringList brandList(bool transformer) const;
    // A flag cell of the row as the calculation reads it (sectionFlagSet).
    bool flagSet(int row, int col) const;
    // Shows the load kind chosen; with write the row's tip_nagr follows it.
    void applyLoadKind(bool write);
    void LoadVtv();
    void LoadKatLinTR();
    void NagrBoxChanged();
    void typeFilter(bool on, int type);
    // The panel shows the current row (-1: none, the panel empty and
    // disabled).
    void showCurrentRow(int row) override;
    void clearPanel();
    void addSection(bool transformer);

    QWidget **m_ppOpener = nullptr;
    double m_Unom = 0;                         // the centre's voltage, kV
    bool m_Loaded = false;
};
