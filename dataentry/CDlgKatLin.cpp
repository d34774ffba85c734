/*
 * Shows the wire and cable book as an editable table, with a panel that multiplies the current
 * row's R, X and B by a length. Two columns are not plain text: colKL is a check box and
 * colMaterial a list. fillRow and the list factory turn stored codes into these controls and
 * rowValues turns them back, so the two directions must change together. Before a save, sections
 * that use a changed brand are asked about, and after it their windows are told.
 */
#include "CDlgKatLin.h"

#include "BookUse.h"
#include "DSBDelegate.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "WindowPlace.h"

#include <QComboBox>
#include <QTableWidget>

namespace {
// entry of the Material list for a stored value: value - 1, below 0 "Медь",
// above the last entry none
int materialIndex(const QString &text)
{
    // "1" gives entry 0, "3" entry 2 and "4" no entry. An empty text or one that is no number
    // reads as 0 and so falls to "Медь".
    const int index = text.trimmed().toInt() - 1;
    return index < 0 ? 1 : (index > 2 ? -1 : index);
}
} // namespace

CDlgKatLin::CDlgKatLin(QWidget *parent, CDlgKatLin **opener)
    : CTableDialog(parent), m_ppOpener(opener)
{
    m_FindRow = 0;
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // brands added, copied or deleted in a copy that only looks could never be saved
    viewOnlyWrites({AddButton, CopyButton, DelButton});
    placeWindow(this, parent);

    connect(FindButton, &QPushButton::clicked, this, &CDlgKatLin::slot_Find);
    connect(LineFind, &QLineEdit::returnPressed, this, &CDlgKatLin::slot_Find);  // Enter searches
    connect(DelButton, &QPushButton::clicked, this, &CDlgKatLin::slot_delRow);
    connect(AddButton, &QPushButton::clicked, this, &CDlgKatLin::slot_addRow);
    connect(CopyButton, &QPushButton::clicked, this, &CDlgKatLin::slot_copyRow);
    connect(SaveButton, &QPushButton::clicked, this, &CDlgKatLin::slot_saveLine);
    connect(Line_L, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CDlgKatLin::slot_Calc);

    // Must be filled before LoadLine, whose list factory takes its items from here. The order is
    // that of the stored codes 1, 2 and 3.
    m_Materials << "Алюминий" << "Медь" << "Сталь";

    LoadLine();
    tableWgt->verticalHeader()->hide();
}

CDlgKatLin::~CDlgKatLin()
{
    // The pointer is cleared only while it still names this window; the opener may have put
    // another one there.
    if (m_ppOpener && *m_ppOpener == this)
        *m_ppOpener = nullptr;
}

bool CDlgKatLin::LoadLine()
{
    initTable(tableWgt, "kat_lin", attrL, "Wire", "net10_WireInfo");
    // Builds the list for a row from the cell's stored text, so the cell needs its value before
    // the list is made.
    setListColumn(colMaterial, [this](int row) {
        auto *combo = new QComboBox;
        combo->addItems(m_Materials);
        combo->setCurrentIndex(materialIndex(CTableDialog::cell(row, colMaterial)));
        return combo;
    });
    setRowIdentity(-1, 0);
    loadTable();

    // A table widget does not own its delegates, so the dialog is their parent, and one delegate
    // can serve several columns.
    auto *whole = new DSBDelegate(0, 1999, 1, 0, this);
    tableWgt->setItemDelegateForColumn(attrL.indexOf("S"), whole);
    tableWgt->setItemDelegateForColumn(attrL.indexOf("Imax"), whole);
    auto *ohm = new DSBDelegate(0, 19.99, 0.001, 3, this);
    tableWgt->setItemDelegateForColumn(colR, ohm);
    tableWgt->setItemDelegateForColumn(colX, ohm);
    // two decimals, as the cables' susceptances are given
    tableWgt->setItemDelegateForColumn(colB, new DSBDelegate(0, 999.9, 1, 2, this));

    // Done after loading, since the widths come from the contents.
    tableWgt->resizeColumnsToContents();
    followCurrentRow();
    return false;
}

void CDlgKatLin::fillRow(int row, const QStringList &values)
{
    for (int c = 0; c < tableWgt->columnCount(); ++c) {
        // value() gives an empty text past the end, so a short or empty list still fills the whole
        // row.
        auto *it = new NumberSortItem(values.value(c));
        if (c == colKL) {
            it->setCheckState(values.value(c) == "1" ? Qt::Checked : Qt::Unchecked);
            // The text is blanked so that only the box shows. Anyone reading this cell must
            // therefore use its check state, as rowValues and slot_copyRow do.
            it->setText(QString());
        }
        tableWgt->setItem(row, c, it);
    }
}

QStringList CDlgKatLin::rowValues(int row) const
{
    QStringList values = CTableDialog::rowValues(row);
    const QTableWidgetItem *kl = tableWgt->item(row, colKL);
    values[colKL] = kl && kl->checkState() == Qt::Checked ? "1" : "0";
    // the list when the row has one, else the stored text as the list would show it
    const auto *combo = qobject_cast<QComboBox *>(tableWgt->cellWidget(row, colMaterial));
    const int index = combo ? combo->currentIndex() : materialIndex(values[colMaterial]);
    // Back from list position to stored code: entry 0, "Алюминий", is saved as "1".
    values[colMaterial] = QString::number(index + 1);
    return values;
}

QComboBox *CDlgKatLin::materialCombo(int row) const
{
    return listBox(row, colMaterial);
}

void CDlgKatLin::slot_saveLine()
{
    // the check boxes and lists give their values through rowValues
    saveTable(true);
}

void CDlgKatLin::slot_addRow()
{
    const int row = appendRow(QStringList());
    // The empty Material of a new row would be read as "Медь", so the first entry is chosen
    // explicitly.
    if (QComboBox *combo = materialCombo(row))
        combo->setCurrentIndex(0);
    selectRowAndFocus(row);
}

void CDlgKatLin::slot_copyRow()
{
    const int src = currentDataRow();
    if (src < 0)
        return;
    QStringList values = CTableDialog::rowValues(src);  // stored Material text
    const QTableWidgetItem *kl = tableWgt->item(src, colKL);
    // The base rowValues does not go through this class's conversion, so the check box is turned
    // into its stored value here.
    values[colKL] = kl && kl->checkState() == Qt::Checked ? "1" : "0";
    values[colName] += "-копия";
    appendRow(values);
    // The search goes by the new name, "АС-50-копия" for a copy of "АС-50", and takes the first
    // row that contains it.
    AddFind(values[colName]);
}

void CDlgKatLin::AddFind(const QString &text)
{
    selectFirstContaining(text, colName);
}

QString CDlgKatLin::deleteQuestion(int row) const
{
    return "Удалить марку " + quotedName(cell(row, 0)) + " из справочника?";
}

void CDlgKatLin::slot_delRow()
{
    deleteCurrentRow(true);
}

void CDlgKatLin::slot_Find()
{
    findNext(LineFind->text(), colName);
}

void CDlgKatLin::slot_Calc(double val)
{
    showLength(currentDataRow(), val);
}

void CDlgKatLin::showCurrentRow(int row)
{
    showLength(row, Line_L->value());
}

void CDlgKatLin::showLength(int row, double val)
{
    // Without a row the panel goes back to its bare captions, so no figures of an earlier row stay
    // on show.
    if (row < 0) {
        RLin->setText("R");
        XLin->setText("X");
        BLin->setText("B");
        return;
    }
    auto number = [this, row](int col) {
        const QTableWidgetItem *it = tableWgt->item(row, col);
        return it ? cellNumber(it->text()) : 0.0;
    };
    // + 0.0 turns a negative zero into 0
    RLin->setText("R= " + QString::number(number(colR) * val + 0.0, 'f', 2));
    XLin->setText("X= " + QString::number(number(colX) * val + 0.0, 'f', 2));
    BLin->setText("BC= " + QString::number(-(number(colB) * val) + 0.0, 'f', 2));
}

void CDlgKatLin::slot_Calc1(int, int)
{
    slot_Calc(Line_L->value());
}

void CDlgKatLin::slot_UnomComboChanged(int) {}

void CDlgKatLin::slot_Change_Data(QTableWidgetItem *) {}

void CDlgKatLin::slot_Exit()
{
    // The window deletes itself on close, so an accepted close also ends the object.
    close();
}

bool CDlgKatLin::tablesSavedWith(QVector<TableEdits> *also)
{
    const bool ok = askAboutUsedEntries(false, colName, also);
    return ok;
}

void CDlgKatLin::savedWith(const QVector<TableEdits> &also, const QVector<SaveResult> &)
{
    BookUse::announce(also, this);
}
