#pragma once
// The sections of one 0.4 kV line (uch_04.xml), with a panel for the wire
// brands, the load kind and the off flag of the section clicked last.
#include "CSectionTable.h"
#include "ui_CDlgTblUch04.h"

#include <functional>

// Opener of the 0.4 kV line scheme editor: owner, the line's keys (npes..nlin),
// the feeder's nominal voltage (kV) and the names of the entered objects.
// "Редактор схемы" stays disabled while no opener is set.
using Line04EditorFactory = std::function<QWidget *(QWidget *owner, const QStringList &keys,
                                                    double unom, const QStringList &names)>;
void setLine04SchemeEditorFactory(Line04EditorFactory factory);

class CDlgTblUch04 : public CSectionTable, public Ui_CDlgTblUch04
{
    Q_OBJECT
public:
    // keys: npes, nres, nzp, nfid, nlin of the line; empty takes NPES, NRES,
    // NZP, NFID, NLIN. The window keeps the keys it was built with. lineName:
    // the line as the lines table names it (else as fider04 holds it); the
    // title names the line and its feeder.
    explicit CDlgTblUch04(QWidget *parent, const QStringList &keys = QStringList(),
                          const QString &lineName = QString());

    // "Информация об участках линии 0,4 кВ «line» фидера «feeder»"
    static QString lineTitle(const QString &line, const QString &feeder);

    enum Col {
        colName = 5, colNyzln, colNyzlk, colKodEl, colKodEl0, colDl, colTipNagr, colWa, colWb,
        colWc, colOtkl, colKey
    };
    // The longest section the length column takes, in metres.
    static constexpr int kMaxSectionLength = 9999;

    const QStringList &keys() const { return m_Keys; }
    // The line's name as the lines table shows it now (empty: as fider04
    // holds it); the title follows.
    void setLineName(const QString &name);
    TableRows dialogRowsForTest() const { return dialogRows(); }

    QStringList m_attrKatLin{"name", "KL"};
    TableRows m_KatLin;
    QStringList m_KatLinNames;  // the brands of the book, sorted

public slots:
    void slot_F1Show();
    void slot_F2Show();
    void slot_addRow();
    void slot_delRow();
    void slot_Find();
    void slot_Calc() {}
    void slot_EditSx();
    void slot_ShowSx() {}
    void slot_MarkaChanged(int);
    void slot_Marka0Changed(int);
    // Makes the row current: the panel shows it.
    void slot_RowChanged(int row, int col);
    void slot_radioENERChanged();
    void slot_radioVESChanged();
    void slot_OtklVNChanged(int);

protected:
    void booksWritten() override;
    // The brands of the wire book, sorted, and the panel's lists of them.
    void readBrands();
    void fillBrandLists();

private:
    void LoadVtv(const QString &lineName);
    // The title from the line's name the binding holds and its feeder's.
    void showTitle();
    void phaseFilter(bool on, int phases);
    // The panel shows the current row (-1: none, the panel disabled).
    void showCurrentRow(int row) override;
    void clearPanel();
    // The panel's controls of a section's own values.
    QVector<QWidget *> panelWidgets() const;

    QStringList m_Names;      // the names of the entered objects at opening
    bool m_Loaded = false;
};
