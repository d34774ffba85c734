/*
 * Keeps a table of daily graphs, one row per graph with 24 hourly values, and derives three shape
 * coefficients from the current row. The constructor names the 25 columns before LoadGrafik binds
 * and fills the table; after that the base class calls showCurrentRow whenever the current row or
 * one of its cells changes. The slots for adding, copying, deleting and saving hand their work to
 * CTableDialog.
 */
#include "CGrafik.h"

#include "DSBDelegate.h"
#include "ViewOnly.h"
#include "WindowPlace.h"

#include <QTableWidget>

#include <algorithm>

CGrafik::CGrafik(QWidget *parent, CGrafik **opener) : CTableDialog(parent), m_ppOpener(opener)
{
    m_attrGraf << "nom";
    for (int h = 1; h <= 24; ++h)
        m_attrGraf << "t" + QString::number(h);

    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // graphs added, copied or deleted in a copy that only looks could never be saved
    viewOnlyWrites({AddButton, CopyButton, DelButton});
    placeWindow(this, parent);

    connect(DelButton, &QPushButton::clicked, this, &CGrafik::slot_delRow);
    connect(AddButton, &QPushButton::clicked, this, &CGrafik::slot_addRow);
    connect(CopyButton, &QPushButton::clicked, this, &CGrafik::slot_copyRow);
    connect(SaveButton, &QPushButton::clicked, this, &CGrafik::slot_saveGrafik);

    tableWgt->verticalHeader()->hide();
    LoadGrafik();
}

CGrafik::~CGrafik()
{
    // The opener may already point to another window, so its pointer is cleared only while it
    // still names this one.
    if (m_ppOpener && *m_ppOpener == this)
        *m_ppOpener = nullptr;
}

void CGrafik::LoadGrafik()
{
    initTable(tableWgt, "grafiki", m_attrGraf, "nomgr", "grafiki");
    // Column 0 identifies a graph as its name; -1 says there is no number column.
    setRowIdentity(-1, 0);
    loadTable();

    auto *hours = new DSBDelegate(0, 999.99, 0.1, 2, this);
    for (int c = 1; c <= 24; ++c)
        tableWgt->setItemDelegateForColumn(c, hours);

    tableWgt->resizeColumnsToContents();
    followCurrentRow();
}

void CGrafik::slot_Calc1(int, int)
{
    showCurrentRow(currentDataRow());
}

void CGrafik::showCurrentRow(int row)
{
    if (row < 0) {
        Kz->setText("Кз");
        Tay->setText("Тау");
        Kf2->setText("Кф2");
        return;
    }
    // With 12 hours at 100 and 12 at 0, sum is 1200, squares 120000 and top 100, which gives 0.50,
    // 0.50 and 2.00. An hour without a cell counts as 0.
    double sum = 0, squares = 0, top = 0;
    for (int c = 1; c <= 24; ++c) {
        const QTableWidgetItem *it = tableWgt->item(row, c);
        const double v = it ? cellNumber(it->text()) : 0.0;
        sum += v;
        squares += v * v;
        top = std::max(top, v);
    }
    if (!(top > 0)) {
        // a graph without load has no shape: nothing of another graph stays
        Kz->setText("Кз= не определен");
        Tay->setText("ТАУ= не определен");
        Kf2->setText("Кф2= не определен");
        return;
    }
    auto fixed = [](double v) { return QString::number(v, 'f', 2); };
    Kz->setText("Кз= " + fixed(sum / 24 / top));
    Tay->setText("ТАУ= " + fixed(squares / 24 / top / top));
    // negative hours may cancel out: no form factor without a mean load
    Kf2->setText(sum != 0 ? "Кф2= " + fixed(24 * squares / sum / sum) : "Кф2= не определен");
}

void CGrafik::slot_addRow()
{
    QStringList values;
    for (int c = 0; c < m_attrGraf.size(); ++c)
        values << "0";
    appendRow(values);
}

void CGrafik::slot_copyRow()
{
    const int src = currentDataRow();
    if (src < 0)
        return;
    // The copy keeps the number of its source. appendRow returns the row's place after sorting, so
    // the selection lands on the copy.
    selectRowAndFocus(appendRow(rowValues(src)));
}

QString CGrafik::deleteQuestion(int row) const
{
    const QString nom = cell(row, 0).trimmed();
    return nom.isEmpty() ? QString("Удалить график без номера?") : "Удалить график № " + nom + "?";
}

void CGrafik::slot_delRow()
{
    deleteCurrentRow(false);
}

void CGrafik::slot_saveGrafik()
{
    saveTable(false);
}
