#pragma once
// Transformer reference book (kat_tr.xml), listed by nominal voltage.
#include "CTableDialog.h"
#include "ui_CDlgKatTR.h"

class CDlgKatTR : public CTableDialog, public Ui_CTableKatTrans
{
    Q_OBJECT
public:
    // opener, when given, is the opener's pointer to this window; the
    // destructor sets it back to null.
    explicit CDlgKatTR(QWidget *parent, CDlgKatTR **opener = nullptr);
    ~CDlgKatTR() override;

    bool LoadTrans();

    static const int colName = 0;
    static const int colUnom = 6;
    static const int colUnn = 7;

    QStringList m_UnomValues;
    QString m_Unom;

public slots:
    void slot_UnomComboChanged(int index);
    void slot_saveTrans();
    void slot_addRow();
    void slot_copyRow();
    void slot_delRow();
    void slot_Find();
    void slot_Calc(int, int);
    void slot_Change_Data(QTableWidgetItem *);
    void slot_Exit();

protected:
    void fillRow(int row, const QStringList &values) override;
    // Entries renamed or deleted that sections name are asked about; the
    // sections renamed go in the book's commit.
    bool tablesSavedWith(QVector<TableEdits> *also) override;
    void savedWith(const QVector<TableEdits> &also, const QVector<SaveResult> &results) override;
    // "Удалить трансформатор «ТМ-40/10» (10 кВ) из справочника?"
    QString deleteQuestion(int row) const override;

private:
    void applyFilter();

    CDlgKatTR **m_ppOpener = nullptr;
};
