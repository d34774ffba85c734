#pragma once
// Typical daily load graphs (grafiki.xml) with their shape coefficients.
#include "CTableDialog.h"
#include "ui_CGrafik.h"

class CGrafik : public CTableDialog, public Ui_CGrafik
{
    Q_OBJECT
public:
    // opener, when given, is the opener's pointer to this window; the
    // destructor sets it back to null.
    explicit CGrafik(QWidget *parent, CGrafik **opener = nullptr);
    ~CGrafik() override;

    void LoadGrafik();

    // "nom", "t1" … "t24"
    QStringList m_attrGraf;

public slots:
    void slot_addRow();
    void slot_copyRow();
    void slot_delRow();
    void slot_saveGrafik();
    void slot_Calc1(int row, int col);

protected:
    // The coefficients of the current row (-1: none, the labels' captions).
    void showCurrentRow(int row) override;
    // "Удалить график № 3?"
    QString deleteQuestion(int row) const override;

private:
    CGrafik **m_ppOpener = nullptr;
};
