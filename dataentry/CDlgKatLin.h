#pragma once
// Wire and cable reference book (kat_lin.xml) with the length panel.
#include "CTableDialog.h"
#include "ui_CDlgKatLin.h"

class DSBDelegate;
class QComboBox;

class CDlgKatLin : public CTableDialog, public Ui_CTableKatLine
{
    Q_OBJECT
public:
    // opener, when given, is the opener's pointer to this window; the
    // destructor sets it back to null.
    explicit CDlgKatLin(QWidget *parent, CDlgKatLin **opener = nullptr);
    ~CDlgKatLin() override;

    bool LoadLine();
    void AddFind(const QString &text);

    // the Material list over a row's cell
    QComboBox *materialCombo(int row) const;

    static const int colName = 0;
    static const int colKL = 2;
    static const int colR = 3;
    static const int colX = 4;
    static const int colB = 5;
    static const int colMaterial = 6;

    QStringList m_Materials;

public slots:
    void slot_saveLine();
    void slot_addRow();
    void slot_copyRow();
    void slot_delRow();
    void slot_Find();
    void slot_Calc(double val);
    void slot_Calc1(int row, int col);
    void slot_UnomComboChanged(int);
    void slot_Change_Data(QTableWidgetItem *);
    void slot_Exit();

protected:
    void fillRow(int row, const QStringList &values) override;
    // Entries renamed or deleted that sections name are asked about; the
    // sections renamed go in the book's commit.
    bool tablesSavedWith(QVector<TableEdits> *also) override;
    void savedWith(const QVector<TableEdits> &also, const QVector<SaveResult> &results) override;
    QStringList rowValues(int row) const override;
    // The length panel shows the current row.
    void showCurrentRow(int row) override;
    // "Удалить марку «АС-50» из справочника?"
    QString deleteQuestion(int row) const override;

private:
    // The length panel for a row and a length in km (-1: no row, the
    // panel shows its captions).
    void showLength(int row, double km);

    CDlgKatLin **m_ppOpener = nullptr;
};
