#include "CTableDialog.h"

#include "UiSeam.h"

#include <QHeaderView>
#include <QTableWidget>

CTableDialog::SortingOff::SortingOff(QTableWidget *table)
    : m_table(table), m_was(table->isSortingEnabled())
{
    m_table->setSortingEnabled(false);
}

CTableDialog::SortingOff::~SortingOff()
{
    // switching sorting on sorts by the header's indicator
    if (m_was)
        m_table->setSortingEnabled(true);
}

CTableDialog::CTableDialog(QWidget *parent) : QDialog(parent), m_pOwner(parent)
{
}

void CTableDialog::initTable(QTableWidget *table, const QString &base, const QStringList &attrs,
                             const QString &rowElem, const QString &rootElem)
{
    m_pTable = table;
    m_Base = base;
    m_Attrs = attrs;
    m_RowElem = rowElem;
    m_RootElem = rootElem;
    if (m_pTable->columnCount() < attrs.size())
        m_pTable->setColumnCount(attrs.size());
    m_pTable->horizontalHeader()->setStyleSheet(
        "::section{Background-color:rgb(190,190,190)}");
    m_pTable->verticalHeader()->hide();
    m_pTable->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    m_pTable->setSortingEnabled(true);
}

void CTableDialog::setOwnerKeys(const QStringList &keys)
{
    m_OwnerKeys = keys;
    for (int c = 0; c < keys.size() && c < m_pTable->columnCount(); ++c)
        m_pTable->setColumnHidden(c, true);
}

void CTableDialog::setHeaderTexts(const QStringList &labels,
                                  const QList<QPair<int, QString>> &tips)
{
    m_pTable->setHorizontalHeaderLabels(labels);
    for (const auto &tip : tips)
        if (QTableWidgetItem *h = m_pTable->horizontalHeaderItem(tip.first))
            h->setToolTip(tip.second);
}

bool CTableDialog::ownsRow(const QStringList &row) const
{
    for (int c = 0; c < m_OwnerKeys.size(); ++c)
        if (row.value(c) != m_OwnerKeys[c])
            return false;
    return true;
}

void CTableDialog::loadTable()
{
    const TableRows rows = ReadShablonXML(m_Base, m_Attrs, m_RowElem, &m_ReadStatus);
    SortingOff off(m_pTable);
    m_pTable->setRowCount(0);
    for (const QStringList &row : rows) {
        if (!ownsRow(row))
            continue;
        const int r = m_pTable->rowCount();
        m_pTable->insertRow(r);
        fillRow(r, row);
    }
}

void CTableDialog::fillRow(int row, const QStringList &values)
{
    for (int c = 0; c < m_pTable->columnCount(); ++c)
        m_pTable->setItem(row, c, new QTableWidgetItem(values.value(c)));
}

QStringList CTableDialog::rowValues(int row) const
{
    QStringList values;
    for (int c = 0; c < m_Attrs.size(); ++c) {
        const QTableWidgetItem *it = m_pTable->item(row, c);
        values << (it ? it->text() : QString());
    }
    return values;
}

int CTableDialog::appendRow(const QStringList &values)
{
    QTableWidgetItem *anchor = nullptr;
    {
        SortingOff off(m_pTable);
        const int r = m_pTable->rowCount();
        m_pTable->insertRow(r);
        fillRow(r, values);
        anchor = m_pTable->item(r, 0);
        if (!anchor) {
            anchor = new QTableWidgetItem;
            m_pTable->setItem(r, 0, anchor);
        }
    }
    return m_pTable->row(anchor);
}

TableRows CTableDialog::dialogRows() const
{
    TableRows rows;
    rows.reserve(m_pTable->rowCount());
    for (int r = 0; r < m_pTable->rowCount(); ++r)
        rows.append(rowValues(r));
    return rows;
}

int CTableDialog::currentDataRow() const
{
    const int r = m_pTable->currentRow();
    if (r < 0 || r >= m_pTable->rowCount() || m_pTable->isRowHidden(r))
        return -1;
    return r;
}

void CTableDialog::selectRowAndFocus(int row, int column)
{
    if (row < 0 || row >= m_pTable->rowCount())
        return;
    if (QTableWidgetItem *it = m_pTable->item(row, column))
        m_pTable->scrollToItem(it);
    m_pTable->selectRow(row);
    m_pTable->setFocus();
}

bool CTableDialog::deleteCurrentRow(bool selectNext)
{
    const int r = currentDataRow();
    if (r < 0)
        return false;
    if (MsgBox("Удалить запись", "Удаление"))
        return false;
    m_pTable->removeRow(r);
    if (selectNext && r < m_pTable->rowCount())
        selectRowAndFocus(r);
    return true;
}

bool CTableDialog::findNext(const QString &text, int column)
{
    return findNext(text, QList<int>{column});
}

bool CTableDialog::findNext(const QString &text, const QList<int> &columns)
{
    const int column = columns.value(0);
    const QString wanted = text.toLower();
    int start = 0;
    if (wanted == m_FindText) {
        start = m_FindRow + 1;
    } else {
        m_FindText = wanted;
        start = 0;
    }
    const int count = m_pTable->rowCount();
    if (start >= count) {
        if (count == 0) {
            m_FindRow = -1;
            return false;
        }
        start = 0;
    }
    for (int r = start; r < count; ++r) {
        if (m_pTable->isRowHidden(r))
            continue;
        for (int c : columns) {
            const QTableWidgetItem *it = m_pTable->item(r, c);
            if (it && it->text().toLower().contains(m_FindText)) {
                m_FindRow = r;
                selectRowAndFocus(r, column);
                return true;
            }
        }
    }
    m_FindRow = -1;
    return false;
}

bool CTableDialog::selectFirstContaining(const QString &text, int column)
{
    for (int r = 0; r < m_pTable->rowCount(); ++r) {
        const QTableWidgetItem *it = m_pTable->item(r, column);
        if (it && it->text().contains(text)) {
            selectRowAndFocus(r, column);
            return true;
        }
    }
    return false;
}

bool CTableDialog::saveTable(bool ask)
{
    if (ask && MsgBox("Сохранить изменения?", "Сохранение"))
        return false;
    const QString path = Lorva_PATH + m_Base + ".xml";
    if (m_ReadStatus == TableRead::Incomplete) {
        ShowWarning("Ошибка", "Файл был прочитан не полностью -" + path
                                  + ". Таблица не записана, чтобы не потерять данные.");
        return false;
    }
    TableRows rows = dialogRows();
    if (!m_OwnerKeys.isEmpty()) {
        TableRead status = TableRead::Missing;
        const TableRows stored = ReadShablonXML(m_Base, m_Attrs, m_RowElem, &status);
        if (status == TableRead::Incomplete) {
            ShowWarning("Ошибка", "Файл прочитан не полностью -" + path
                                      + ". Таблица не записана, чтобы не потерять данные.");
            return false;
        }
        for (const QStringList &row : stored)
            if (!ownsRow(row))
                rows.append(row);
    }
    if (!saveShablonXML(m_Base, m_Attrs, m_RowElem, m_RootElem, rows))
        return false;  // the writer has said why
    ShowWarning("Информация", "Данные сохранены");
    return true;
}

QString CTableDialog::cell(int row, int col) const
{
    const QTableWidgetItem *it = m_pTable ? m_pTable->item(row, col) : nullptr;
    return it ? it->text() : QString();
}

int CTableDialog::panelRow() const
{
    return m_pCurItem && m_pTable ? m_pTable->row(m_pCurItem) : -1;
}

void CTableDialog::setCell(int col, const QString &text)
{
    const int row = panelRow();
    if (row < 0)
        return;
    if (QTableWidgetItem *it = m_pTable->item(row, col))
        it->setText(text);
    else
        m_pTable->setItem(row, col, new QTableWidgetItem(text));
}

void CTableDialog::ShowALL()
{
    m_RowShow.clear();
    for (int r = 0; r < m_pTable->rowCount(); ++r) {
        m_pTable->setRowHidden(r, false);
        m_RowShow << 1;
    }
    m_pTable->resizeColumnsToContents();
}

void CTableDialog::Filter()
{
    for (int r = 0; r < m_pTable->rowCount(); ++r)
        m_pTable->setRowHidden(r, m_RowShow.value(r, 1) != 1);
}
