/*
 * Shows the transformer book one voltage at a time. All types are loaded into one table, and
 * applyFilter hides the rows whose voltage differs from m_Unom, the value behind the combo box. Qt
 * keeps the hidden state by row position, not by content, so the filter has to run again whenever
 * rows are added or sorted. Saving works as in the wire book: sections that use a changed type are
 * asked about first, and their windows are told afterwards.
 */
#include "CDlgKatTR.h"

#include "BookUse.h"
#include "DSBDelegate.h"
#include "ViewOnly.h"
#include "WindowPlace.h"

#include <QTableWidget>

CDlgKatTR::CDlgKatTR(QWidget *parent, CDlgKatTR **opener)
    : CTableDialog(parent), m_Unom("10"), m_ppOpener(opener)
{
    m_FindRow = 0;
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // brands added, copied or deleted in a copy that only looks could never be saved
    viewOnlyWrites({AddButton, CopyButton, DelButton});
    placeWindow(this, parent);

    connect(FindButton, &QPushButton::clicked, this, &CDlgKatTR::slot_Find);
    connect(LineFind, &QLineEdit::returnPressed, this, &CDlgKatTR::slot_Find);  // Enter searches
    connect(DelButton, &QPushButton::clicked, this, &CDlgKatTR::slot_delRow);
    connect(AddButton, &QPushButton::clicked, this, &CDlgKatTR::slot_addRow);
    connect(CopyButton, &QPushButton::clicked, this, &CDlgKatTR::slot_copyRow);
    connect(SaveButton, &QPushButton::clicked, this, &CDlgKatTR::slot_saveTrans);

    LoadTrans();
    tableWgt->verticalHeader()->hide();

    // The items go in before the signal is connected, because the first one added becomes current
    // and would call the slot while m_UnomValues is still empty.
    UNOMcombo->addItems({"3кВ", "6кВ", "10кВ", "15кВ", "20кВ"});
    // Parallel to the combo's items: the index of an item is the index of its value, so both lists
    // must keep one order.
    m_UnomValues << "3" << "6" << "10" << "15" << "20";
    connect(UNOMcombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDlgKatTR::slot_UnomComboChanged);
    UNOMcombo->setCurrentIndex(2);
    slot_UnomComboChanged(2);
    // sorting moves rows; the listed voltage stays the one chosen
    connect(tableWgt->model(), &QAbstractItemModel::layoutChanged, this, &CDlgKatTR::applyFilter);
}

CDlgKatTR::~CDlgKatTR()
{
    if (m_ppOpener && *m_ppOpener == this)
        *m_ppOpener = nullptr;
}

bool CDlgKatTR::LoadTrans()
{
    initTable(tableWgt, "kat_tr", attrTR, "Trans", "net10_TransInfo");
    setRowIdentity(-1, 0);
    loadTable();

    tableWgt->setItemDelegateForColumn(attrTR.indexOf("S"), new DSBDelegate(0, 100000, 10, 1, this));
    tableWgt->setItemDelegateForColumn(attrTR.indexOf("R"), new DSBDelegate(0, 9999, 0.1, 3, this));
    // three decimals, as the book's reactances and no-load losses are given
    // ("ТМ-40/10": Px 0.175)
    auto *losses = new DSBDelegate(0, 99999, 0.5, 3, this);
    for (const char *name : {"X", "Px", "Qx", "u_otv"})
        tableWgt->setItemDelegateForColumn(attrTR.indexOf(name), losses);
    tableWgt->setItemDelegateForColumn(colUnn, new DSBDelegate(0.23, 0.4, 0.2, 2, this));
    tableWgt->setItemDelegateForColumn(attrTR.indexOf("n_otp"), new DSBDelegate(0, 20, 1, 1, this));

    // The voltage column stays in the table, as the filter and the delete question read it.
    tableWgt->setColumnHidden(colUnom, true);
    tableWgt->resizeColumnsToContents();
    return false;
}

void CDlgKatTR::fillRow(int row, const QStringList &values)
{
    QStringList v = values;
    // Padding to the full width keeps the access to colUnn in range for a short row.
    while (v.size() < attrTR.size())
        v << QString();
    if (v[colUnn].isEmpty())
        v[colUnn] = "0.4";
    CTableDialog::fillRow(row, v);
}

void CDlgKatTR::slot_UnomComboChanged(int index)
{
    // A combo without a selection reports -1; the last voltage then stays in force.
    if (index < 0 || index >= m_UnomValues.size())
        return;
    m_Unom = m_UnomValues[index];
    applyFilter();
}

void CDlgKatTR::applyFilter()
{
    for (int r = 0; r < tableWgt->rowCount(); ++r) {
        const QTableWidgetItem *it = tableWgt->item(r, colUnom);
        // The texts are compared exactly, so a cell with "10.0" is not listed under "10", and a
        // row without the cell is hidden. Hidden rows remain in the table.
        tableWgt->setRowHidden(r, !(it && it->text() == m_Unom));
    }
}

void CDlgKatTR::slot_saveTrans()
{
    saveTable(true);
}

void CDlgKatTR::slot_addRow()
{
    QStringList values;
    // The new row takes the voltage being shown; with any other the filter would hide it at once.
    for (int c = 0; c < attrTR.size(); ++c)
        values << (c == colUnom ? m_Unom : QString());
    // an added type is shown with its empty u_nn cell
    QTableWidgetItem *anchor = nullptr;
    {
        SortingOff off(tableWgt);
        const int r = tableWgt->rowCount();
        tableWgt->insertRow(r);
        // The base version is called on purpose: this class's fillRow would put "0.4" into the
        // empty u_nn cell.
        CTableDialog::fillRow(r, values);
        markNewRow(r);
        // The item is kept instead of the row number, because the row can move when sorting
        // returns at the end of this block. row(anchor) then finds where it went.
        anchor = tableWgt->item(r, colName);
    }
    applyFilter();
    selectRowAndFocus(tableWgt->row(anchor));
}

void CDlgKatTR::slot_copyRow()
{
    const int src = currentDataRow();
    if (src < 0)
        return;
    // The copy keeps the source's voltage, so it is listed under the one chosen.
    const int row = appendRow(rowValues(src));
    applyFilter();
    selectRowAndFocus(row);
}

QString CDlgKatTR::deleteQuestion(int row) const
{
    // The voltage column is hidden, so the question states it, as in "(10 кВ)"; a blank one is
    // left out together with its brackets.
    const QString unom = cell(row, colUnom).trimmed();
    return "Удалить трансформатор " + quotedName(cell(row, colName))
           + (unom.isEmpty() ? QString() : " (" + unom + " кВ)") + " из справочника?";
}

void CDlgKatTR::slot_delRow()
{
    deleteCurrentRow(false);
}

void CDlgKatTR::slot_Find()
{
    findNext(LineFind->text(), colName);
}

void CDlgKatTR::slot_Calc(int, int) {}

void CDlgKatTR::slot_Change_Data(QTableWidgetItem *) {}

void CDlgKatTR::slot_Exit()
{
    close();
}

bool CDlgKatTR::tablesSavedWith(QVector<TableEdits> *also)
{
    const bool ok = askAboutUsedEntries(true, colName, also);
    // Runs whatever the answer was, so the list is right after a refused save too.
    applyFilter();  // an entry kept is listed with its voltage
    return ok;
}

void CDlgKatTR::savedWith(const QVector<TableEdits> &also, const QVector<SaveResult> &)
{
    BookUse::announce(also, this);
}
