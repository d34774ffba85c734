/*
 * Loads one owner's rows from a table file into a QTableWidget, tells edits from mere sorting, and
 * writes the rows back. initTable comes first, since most methods use m_pTable unchecked;
 * setOwnerKeys precedes loadTable, which filters by those keys. Each loaded or added row carries a
 * tag in its column-0 cell, and m_TagToSnapshot leads from the tag to the stored row in
 * m_Snapshot, so saveTable can pair rows however they are sorted. A detail panel follows the
 * current row through a persistent index, and list boxes are created for the rows in view.
 */
#include "CTableDialog.h"

#include "BookUse.h"
#include "RowHighlight.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "UiSeam.h"
#include "ViewOnly.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// item data of a row's column-0 cell: a number given to the row when it
// was loaded or first saved, which sorting carries along
const int kTagRole = Qt::UserRole + 0x5a7e;
}

NumberSortItem::NumberSortItem(const QString &text) : QTableWidgetItem(text) { classify(); }

QTableWidgetItem *NumberSortItem::clone() const { return new NumberSortItem(*this); }

// The sort key is cached, so it has to be worked out again whenever the text changes. Other roles,
// such as the row tag, leave it alone.
void NumberSortItem::setData(int role, const QVariant &value)
{
    QTableWidgetItem::setData(role, value);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        classify();
}

QVariant NumberSortItem::data(int role) const
{
    if (role == Qt::ToolTipRole) {
        const QVariant own = QTableWidgetItem::data(role);
        if (own.isValid())
            return own;
        const QString t = text();
        // escaped: a cell holding markup shows as typed
        return t.size() > 24 ? QVariant(Qt::convertFromPlainText(t, Qt::WhiteSpaceNormal))
                             : QVariant();
    }
    return QTableWidgetItem::data(role);
}

void NumberSortItem::classify()
{
    const QString t = text().trimmed();
    bool ok = false;
    m_Number = t.toDouble(&ok);
    m_Rank = t.isEmpty() ? 0 : (ok && std::isfinite(m_Number) ? 1 : 2);
}

bool NumberSortItem::operator<(const QTableWidgetItem &other) const
{
    const auto *o = dynamic_cast<const NumberSortItem *>(&other);
    if (!o)
        return QTableWidgetItem::operator<(other);
    // Rank decides first, then the numeric value, then the text: "9" comes before "10", and "abc"
    // after both. Equal numbers written differently, such as "1" and "1.0", are ordered by their
    // text.
    if (m_Rank != o->m_Rank)
        return m_Rank < o->m_Rank;
    if (m_Rank == 1 && m_Number != o->m_Number)
        return m_Number < o->m_Number;
    return text() < o->text();
}

// While sorting is on, setting a cell in the sort column can move its row at once, and the next
// cell would then be written into a different row. Code that fills a row by index holds this
// object for as long as it uses the index. Nested use works, since the earlier state is restored.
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
    // The binding keeps these callbacks for later. They are stored here and not called, so the
    // virtual calls inside them reach the subclass's overrides once it is constructed.
    m_Binding.unsaved = [this] { return hasUnsavedChanges(); };
    m_Binding.save = [this] { return saveForClose(); };
    m_Binding.reread = [this] { reloadRows(); };
    m_Binding.topNumber = [this](NumberKind kind, const QStringList &owner) {
        return topNumber(kind, owner);
    };
    viewOnlyWhileReadOnly(this);
}

qint64 CTableDialog::topNumber(NumberKind, const QStringList &) const
{
    return 0;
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
    // cells the view makes (typing into an empty cell) sort by number too
    m_pTable->setItemPrototype(new NumberSortItem);
    // The indicator is set before sorting is switched on, because switching it on sorts by the
    // indicator at once: column 0, descending.
    m_pTable->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    m_pTable->setSortingEnabled(true);
    // the highlighted row is the current row, which the panels and the
    // commands of the current row work on
    highlightCurrentRow(m_pTable);
    // rows of this owner saved by another window (a scheme editor) are read
    // again; while this dialog holds unsaved changes of its own the user is
    // told that its save writes only those
    connect(TableEvents::instance(), &TableEvents::rowsWritten, this,
            [this](const QString &base, const QStringList &owner, const QObject *writer) {
                if (writer != this && base != m_Base && (base == "kat_lin" || base == "kat_tr"))
                    booksWritten();
                // The dialog's own save, other tables and other owners need no reread. Without the
                // writer test a save would reload the table it has just brought up to date.
                if (writer == this || base != m_Base || owner != m_OwnerKeys)
                    return;
                if (!hasUnsavedChanges())
                    reloadRows();
                else
                    ShowWarning("Предупреждение",
                                "Строки этой таблицы сохранены в другом окне. В таблице есть "
                                "несохраненные изменения: при сохранении будут записаны только они");
            });
}

// The rows are built anew, so earlier filter flags no longer fit and every row starts as shown.
void CTableDialog::reloadRows()
{
    loadTable();
    m_RowShow.clear();
    for (int r = 0; r < m_pTable->rowCount(); ++r)
        m_RowShow << 1;
    // the panel shows the first row, current
    if (m_Following && m_pTable->rowCount() > 0)
        makeCurrent(0);
}

void CTableDialog::setOwnerKeys(const QStringList &keys)
{
    m_OwnerKeys = keys;
    m_Binding.setObject(keys);
    // The owner's keys are taken to be the leading columns of the table. They are the same in each
    // row, so they are hidden; initTable must have set m_pTable before this.
    for (int c = 0; c < keys.size() && c < m_pTable->columnCount(); ++c)
        m_pTable->setColumnHidden(c, true);
}

QString CTableDialog::ownerTitle() const
{
    const QString name = m_Binding.name().trimmed();
    // The last key stands in for a missing name: keys 1, 2, 7 without a name give "№ 7". With no
    // keys, value(-1) yields an empty string and not an error.
    return name.isEmpty() ? "№ " + m_OwnerKeys.value(m_OwnerKeys.size() - 1)
                          : "«" + name + "»";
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
    // A row that is too short yields empty strings, which fail against a non-empty key. Without
    // owner keys every row belongs to the dialog.
    for (int c = 0; c < m_OwnerKeys.size(); ++c)
        if (row.value(c) != m_OwnerKeys[c])
            return false;
    return true;
}

void CTableDialog::loadTable()
{
    // the owner's rows are found in a table of the whole model
    WaitScope wait("Чтение таблицы");
    wait.step("Чтение " + m_Base + ".xml");
    const TableRows rows = ReadOwnerRows(m_Base, m_Attrs, m_RowElem, m_OwnerKeys, &m_ReadStatus);
    m_Snapshot.clear();
    for (const QStringList &row : rows)
        if (ownsRow(row))
            m_Snapshot.append(row);
    // filled in one go: no sorting, no repaint and no per-row insertion
    SortingOff off(m_pTable);
    const bool updates = m_pTable->updatesEnabled();
    m_pTable->setUpdatesEnabled(false);
    // Going down to zero rows first discards the old items with their tags, the hidden flags and
    // the cell widgets, so nothing of the former rows carries over.
    m_pTable->setRowCount(0);
    m_pTable->setRowCount(m_Snapshot.size());
    m_TagToSnapshot.clear();
    for (int r = 0; r < m_Snapshot.size(); ++r) {
        fillRow(r, m_Snapshot[r]);
        setTag(r, r);
        m_TagToSnapshot.insert(r, r);
    }
    // Right after loading, a row's tag equals its index in the snapshot. Counting on from the
    // snapshot's size gives later rows larger tags, which places them behind the loaded ones in
    // storedOrder.
    m_NextTag = m_Snapshot.size();
    m_pTable->setUpdatesEnabled(updates);
    takeShownRows();
}

namespace {
// The rows as texts in a fixed order: sorting the table is no edit.
QStringList rowSet(const TableRows &rows, int width)
{
    QStringList out;
    out.reserve(rows.size());
    for (const QStringList &r : rows) {
        QStringList v;
        for (int c = 0; c < width; ++c)
            v << r.value(c).trimmed();
        // The separator keeps cell borders distinct: "a", "bc" and "ab", "c" would otherwise
        // become the same text. Equal rows stay in the list as often as they occur, so deleting
        // one of two duplicates still counts as an edit.
        out << v.join(QChar(0x1f));
    }
    out.sort();
    return out;
}
} // namespace

void CTableDialog::takeShownRows()
{
    m_Shown = rowSet(dialogRows(), m_Attrs.size());
}

void CTableDialog::setTag(int row, int tag)
{
    QTableWidgetItem *it = m_pTable->item(row, 0);
    if (!it) {
        it = new NumberSortItem;
        m_pTable->setItem(row, 0, it);
    }
    it->setData(kTagRole, tag);
}

// A row without a column-0 cell or without a number in it has no tag and answers -1. originOf
// turns that, like the tag of an added row, into -1 for no stored row.
int CTableDialog::tagOf(int row) const
{
    const QTableWidgetItem *it = m_pTable->item(row, 0);
    if (!it)
        return -1;
    bool ok = false;
    const int tag = it->data(kTagRole).toInt(&ok);
    return ok ? tag : -1;
}

int CTableDialog::originOf(int row) const
{
    return m_TagToSnapshot.value(tagOf(row), -1);
}

void CTableDialog::setRowIdentity(int numberColumn, int nameColumn)
{
    m_NumberColumn = numberColumn;
    m_NameColumn = nameColumn;
}

TableShape CTableDialog::tableShape() const
{
    TableShape t;
    t.base = m_Base;
    t.attrs = m_Attrs;
    t.rowElem = m_RowElem;
    t.rootElem = m_RootElem;
    t.keyColumns = m_OwnerKeys.size();
    t.numberColumn = m_NumberColumn;
    t.nameColumn = m_NameColumn;
    // Whether a column may be empty is taken from the predefined shapes of these two tables;
    // another table keeps the default.
    for (const TableShape &own : {TableShape::fider04(), TableShape::uch04()})
        if (own.base == m_Base)
            t.emptyAllowed = own.emptyAllowed;
    return t;
}

QVector<int> CTableDialog::storedOrder() const
{
    // loaded rows carry their place in the file, rows added since a larger
    // tag in the order they were added: sorting the table moves neither
    const int count = m_pTable->rowCount();
    QVector<QPair<int, int>> tagged(count);
    for (int r = 0; r < count; ++r) {
        // If the table shows tags 2, 0, 5, 1 from top to bottom, the order is rows 1, 3, 0, 2.
        // Rows without a tag get INT_MAX and come last, in the order in which they stand in the
        // table.
        const int tag = tagOf(r);
        tagged[r] = {tag < 0 ? INT_MAX : tag, r};
    }
    std::stable_sort(tagged.begin(), tagged.end());
    QVector<int> order(count);
    for (int k = 0; k < count; ++k)
        order[k] = tagged[k].second;
    return order;
}

RowEdits CTableDialog::edits(const QVector<int> &order) const
{
    RowEdits e;
    e.snapshot = m_Snapshot;
    e.current.reserve(order.size());
    e.origin.reserve(order.size());
    // Entry k of current and entry k of origin both describe table row order[k]. saveTable relies
    // on this when it maps the stored rows back to the table.
    for (int r : order) {
        e.current.append(rowValues(r));
        e.origin.append(originOf(r));
    }
    return e;
}

RowEdits CTableDialog::edits() const
{
    return edits(storedOrder());
}

bool CTableDialog::hasUnsavedChanges() const
{
    // against the rows as they were shown: what showing normalised is no edit
    return m_pTable && rowSet(dialogRows(), m_Attrs.size()) != m_Shown;
}

// Every item of the row is replaced, including the column-0 item that holds the tag. Callers
// therefore set the tag after filling, as loadTable and appendRow do.
void CTableDialog::fillRow(int row, const QStringList &values)
{
    for (int c = 0; c < m_pTable->columnCount(); ++c)
        m_pTable->setItem(row, c, new NumberSortItem(values.value(c)));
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
    // The row is added at the end, but when sorting comes back on it may move. The item goes along
    // with it, so asking for the item's row afterwards gives the final place.
    QTableWidgetItem *anchor = nullptr;
    {
        SortingOff off(m_pTable);
        const int r = m_pTable->rowCount();
        m_pTable->insertRow(r);
        fillRow(r, values);
        markNewRow(r);
        anchor = m_pTable->item(r, 0);
    }
    return m_pTable->row(anchor);
}

void CTableDialog::markNewRow(int row)
{
    setTag(row, m_NextTag++);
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
    // A row hidden by a filter counts as no current row, so copying and deleting cannot touch a
    // row the user does not see.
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

QString CTableDialog::quotedName(const QString &name)
{
    return name.trimmed().isEmpty() ? QString("без названия") : "«" + name.trimmed() + "»";
}

QString CTableDialog::deleteQuestion(int row) const
{
    return "Удалить запись " + quotedName(cell(row, 0)) + "?";
}

bool CTableDialog::deleteCurrentRow(bool selectNext)
{
    const int r = currentDataRow();
    if (r < 0)
        return false;
    if (MsgBox(deleteQuestion(r), "Удаление"))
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
    // The same text continues behind the last hit, and a new text starts at the top. With hits in
    // rows 2 and 5 of 8, repeated calls give 2, 5, false and then 2 again, because a miss sets
    // m_FindRow to -1.
    if (wanted == m_FindText) {
        start = m_FindRow + 1;
    } else {
        m_FindText = wanted;
        start = 0;
    }
    const int count = m_pTable->rowCount();
    // The last hit was in the bottom row, or rows have gone since: the search starts over at the
    // top. An empty table simply fails.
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

// Unlike findNext, this search respects case, starts at row 0 on each call and also looks at
// hidden rows.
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
    // the rows of an object deleted elsewhere (or of another model) stay here
    if (!m_Binding.mayWrite())
        return false;
    // a large table (all sections of the model) takes a while to rewrite
    WaitScope wait("Сохранение таблицы");
    SaveOptions o;
    // the rows in the file's order, whatever column the table is sorted by;
    // rows added since after them
    o.callerOrder = true;
    // the questions speak of the columns and the owner as the dialog shows them
    for (int c = 0; c < m_Attrs.size(); ++c)
        if (const QTableWidgetItem *h = m_pTable->horizontalHeaderItem(c))
            o.captions.insert(c, h->text());
    // Four owner keys denote a feeder and five a 0.4 kV line. This affects just the wording of the
    // questions.
    if (m_OwnerKeys.size() == 4)
        o.ownerText = "фидера «" + m_Binding.name() + "»";
    else if (m_OwnerKeys.size() == 5)
        o.ownerText = "линии 0,4 кВ «" + m_Binding.name() + "»";
    o.writer = "окно «" + windowTitle() + "»";
    if (ask && MsgBox("Сохранить изменения?", "Сохранение"))
        return false;
    // A subclass can add edits of other tables here that must be written together with this one,
    // or stop the save by returning false.
    QVector<TableEdits> also;
    if (!tablesSavedWith(&also))
        return false;
    // The order is taken after tablesSavedWith, so that rows added to the table during its
    // questions are included.
    const QVector<int> order = storedOrder();
    SaveResult r;
    if (also.isEmpty()) {
        r = saveTableRows(tableShape(), edits(order), o);
    } else {
        // The dialog's own table goes first, so result 0 is its own and the results from 1 on
        // match the entries of also.
        QVector<TableEdits> all{{tableShape(), edits(order), o.captions, {}}};
        all += also;
        // one commit: every result has the same outcome unless nothing failed
        const QVector<SaveResult> results = saveTableRowsTogether(all, o);
        r = results.value(0);
        bool written = false;
        for (const SaveResult &other : results)
            written = written || other.outcome == SaveOutcome::Saved;
        // If this table had no changes but another one was written, the save as a whole counts as
        // Saved, so that savedWith and the announcement below still run.
        if (written && r.outcome == SaveOutcome::NothingToSave)
            r.outcome = SaveOutcome::Saved;
        if (r.outcome == SaveOutcome::Saved)
            savedWith(also, results.mid(1));
    }
    // On failure the snapshot, the tags and the shown rows are left untouched, so the edits still
    // count as unsaved and can be saved again.
    if (!reportSaved(r))
        return false;
    if (r.outcome == SaveOutcome::Saved)
        TableEvents::announce(m_Base, m_OwnerKeys, this);
    // the dialog now shows what the file holds and takes it as its snapshot;
    // stored row k is the table's row order[k]
    m_Snapshot.clear();
    // Sorting stays off until the method returns, because order, gone and shift all address rows
    // by their present index.
    SortingOff off(m_pTable);
    // Rows that did not end up in the file are marked first and removed from the bottom up, so the
    // indices of those still to be removed stay valid.
    QVector<char> gone(m_pTable->rowCount(), 0);
    for (int k = 0; k < r.stored.size() && k < order.size(); ++k)
        if (!r.inFile.value(k))
            gone[order[k]] = 1;
    for (int row = gone.size() - 1; row >= 0; --row) {
        if (!gone[row])
            continue;
        m_pTable->removeRow(row);
        if (row < m_RowShow.size())
            m_RowShow.removeAt(row);
    }
    // a row's place once the rows above it that went are gone
    QVector<int> shift(gone.size());
    // With rows 1 and 3 of five gone, shift is 0, 0, 1, 1, 2, so the former row 4 is now row 2.
    for (int row = 0, n = 0; row < gone.size(); ++row) {
        shift[row] = n;
        n += gone[row];
    }
    // A sorted table finds an item's row by searching: cells are written
    // only where the file differs, and rows keep their tags (a new row gets
    // one now), so that a save stays linear.
    m_TagToSnapshot.clear();
    for (int k = 0; k < r.stored.size() && k < order.size(); ++k) {
        if (!r.inFile.value(k))
            continue;
        const int row = order[k] - shift[order[k]];
        if (rowValues(row) != r.stored[k])
            updateRow(row, r.stored[k]);
        int tag = tagOf(row);
        // Each tag may lead to one stored row only. A row without a tag, or with one already
        // entered in the rebuilt map, therefore gets a fresh one.
        if (tag < 0 || m_TagToSnapshot.contains(tag)) {
            tag = m_NextTag++;
            setTag(row, tag);
        }
        m_TagToSnapshot.insert(tag, m_Snapshot.size());
        m_Snapshot.append(r.stored[k]);
    }
    m_pTable->viewport()->update();
    takeShownRows();
    return true;
}

// Existing items get new text and are not replaced, so the column-0 item keeps its tag, which
// fillRow would lose.
void CTableDialog::updateRow(int row, const QStringList &values)
{
    const QStringList now = rowValues(row);
    for (int c = 0; c < m_Attrs.size(); ++c) {
        if (now.value(c) == values.value(c))
            continue;
        if (QTableWidgetItem *it = m_pTable->item(row, c))
            it->setText(values.value(c));
        else
            m_pTable->setItem(row, c, new NumberSortItem(values.value(c)));
    }
}

// Closing the window and pressing Esc both arrive here, so this one test covers unsaved work in
// the dialog and its child windows.
void CTableDialog::reject()
{
    if (!mayCloseWithChildren(this))
        return;
    QDialog::reject();
}

void CTableDialog::closeEvent(QCloseEvent *event)
{
    // QDialog asks reject(), which keeps the dialog open on "Отмена"
    QDialog::closeEvent(event);
}

QString CTableDialog::cell(int row, int col) const
{
    const QTableWidgetItem *it = m_pTable ? m_pTable->item(row, col) : nullptr;
    return it ? it->text() : QString();
}

int CTableDialog::panelRow() const
{
    return m_PanelIndex.isValid() ? m_PanelIndex.row() : -1;
}

void CTableDialog::setCell(int col, const QString &text)
{
    const int row = panelRow();
    if (row < 0)
        return;
    // The flag keeps the dataChanged handler from refilling the panel while the panel itself is
    // writing. The earlier value is restored, not false, so that a nested call does not lift the
    // guard too soon.
    const bool was = m_PanelWriting;
    m_PanelWriting = true;
    if (QTableWidgetItem *it = m_pTable->item(row, col))
        it->setText(text);
    else
        m_pTable->setItem(row, col, new NumberSortItem(text));
    m_PanelWriting = was;
}

void CTableDialog::followCurrentRow()
{
    // The signals are connected once; a repeated call, after another load for instance, just
    // refreshes the panel.
    if (!m_Following) {
        m_Following = true;
        // the current index moves with keys, clicks, searches and deletions;
        // sorting carries it (and the panel's index) along without a signal
        connect(m_pTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) { currentRowMoved(current.row()); });
        // a cell of the panel's row changed in the table or by a save
        connect(m_pTable->model(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) {
                    if (m_PanelWriting || !m_PanelIndex.isValid())
                        return;
                    const int row = m_PanelIndex.row();
                    if (row >= from.row() && row <= to.row())
                        showCurrentRow(row);
                });
    }
    showCurrentRowAgain();
}

void CTableDialog::currentRowMoved(int row)
{
    if (row < 0 || row >= m_pTable->rowCount() || m_pTable->isRowHidden(row)) {
        m_PanelIndex = QPersistentModelIndex();
        showCurrentRow(-1);
        return;
    }
    // A persistent index moves with its row through sorting, insertion and removal, so setCell
    // writes to the row the panel shows. It becomes invalid when that row is removed, and panelRow
    // then answers -1.
    m_PanelIndex = QPersistentModelIndex(m_pTable->model()->index(row, 0));
    showCurrentRow(row);
}

void CTableDialog::showCurrentRowAgain()
{
    currentRowMoved(m_pTable->currentRow());
}

void CTableDialog::makeCurrent(int row)
{
    if (row < 0 || row >= m_pTable->rowCount())
        return;
    // Selecting the row that is already current emits no currentRowChanged, so the panel has to be
    // refreshed by hand.
    if (row == m_pTable->currentRow()) {
        m_pTable->selectRow(row);
        currentRowMoved(row);
        return;
    }
    m_pTable->selectRow(row);  // the view scrolls to its current row
}

CTableDialog::~CTableDialog()
{
    // QDialog's destructor hides the table, which still signals its scroll
    // range; this part of the object is gone by then
    m_pTable->verticalScrollBar()->disconnect(this);
    m_pTable->model()->disconnect(this);
    m_pTable->selectionModel()->disconnect(this);
    m_pTable->viewport()->removeEventFilter(this);
}

void CTableDialog::setListColumn(int col, std::function<QComboBox *(int)> make)
{
    // The signals serve all list columns together, so they are connected with the first one.
    // Further columns just add their maker function.
    const bool first = m_ListColumns.isEmpty();
    m_ListColumns.insert(col, std::move(make));
    if (!first)
        return;
    // the rows in view change with scrolling, resizing, sorting, adding and removing
    connect(m_pTable->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CTableDialog::scheduleListBoxes);
    connect(m_pTable->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &CTableDialog::scheduleListBoxes);
    QAbstractItemModel *model = m_pTable->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &CTableDialog::scheduleListBoxes);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CTableDialog::scheduleListBoxes);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CTableDialog::scheduleListBoxes);
    m_pTable->viewport()->installEventFilter(this);
    scheduleListBoxes();
}

QComboBox *CTableDialog::listBox(int row, int col) const
{
    if (!m_pTable || row < 0 || row >= m_pTable->rowCount() || !m_ListColumns.contains(col))
        return nullptr;
    // A box is made the first time its cell is asked for and reused afterwards. If the maker
    // returns null the cell stays without a box, and the next request tries again.
    if (auto *box = qobject_cast<QComboBox *>(m_pTable->cellWidget(row, col)))
        return box;
    QComboBox *box = m_ListColumns.value(col)(row);
    if (box)
        m_pTable->setCellWidget(row, col, box);
    return box;
}

void CTableDialog::scheduleListBoxes()
{
    // Loading or scrolling sends many signals in a row; the flag merges them into one run when
    // control returns to the event loop. With this as the timer's context, the call is dropped if
    // the dialog is destroyed first.
    if (m_ListBoxesPending)
        return;
    m_ListBoxesPending = true;
    QTimer::singleShot(0, this, &CTableDialog::makeListBoxesInView);
}

void CTableDialog::makeListBoxesInView()
{
    m_ListBoxesPending = false;
    if (!m_pTable || m_pTable->rowCount() == 0)
        return;
    // rowAt gives -1 where no row lies. If the rows end above the lower edge, the last row is
    // used, but at most 100 beyond the first: 30 rows give 29, 500 rows give 100. The limit keeps
    // a long table from getting a box in every row.
    int first = m_pTable->rowAt(0);
    int last = m_pTable->rowAt(m_pTable->viewport()->height() - 1);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = qMin(m_pTable->rowCount() - 1, first + 100);
    for (int r = first; r <= last; ++r)
        for (auto it = m_ListColumns.cbegin(); it != m_ListColumns.cend(); ++it)
            listBox(r, it.key());
}

bool CTableDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_pTable && watched == m_pTable->viewport()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleListBoxes();
    return QDialog::eventFilter(watched, event);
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

// A row with no entry in m_RowShow, such as one appended after the flags were set, counts as
// shown.
void CTableDialog::Filter()
{
    for (int r = 0; r < m_pTable->rowCount(); ++r)
        m_pTable->setRowHidden(r, m_RowShow.value(r, 1) != 1);
}

void CTableDialog::keepStoredRow(int snapshotRow)
{
    if (snapshotRow < 0 || snapshotRow >= m_Snapshot.size())
        return;
    // a row that came from it becomes a row of its own, saved after the
    // others; the stored row keeps its tag, and so its place in the file
    int tag = -1;
    // The map still knows the stored row's tag even when its table row has been deleted, so the
    // restored row can return to its old place. The result is -1 only if no tag leads to it.
    for (auto it = m_TagToSnapshot.cbegin(); it != m_TagToSnapshot.cend() && tag < 0; ++it)
        if (it.value() == snapshotRow)
            tag = it.key();
    // If stored row 1 has tag 1 and was renamed, the renamed row gets a new tag, say 9, and the
    // stored text comes back with tag 1. The save then treats row 1 as unchanged and the renamed
    // one as added.
    for (int r = 0; r < m_pTable->rowCount(); ++r)
        if (originOf(r) == snapshotRow)
            setTag(r, m_NextTag++);
    const int row = appendRow(m_Snapshot[snapshotRow]);
    if (tag < 0)
        tag = m_NextTag++;
    // appendRow has already given the row a new tag; it is overwritten here, so that originOf
    // finds the stored row again.
    setTag(row, tag);
    m_TagToSnapshot.insert(tag, snapshotRow);
}

bool CTableDialog::askAboutUsedEntries(bool transformers, int nameColumn, QVector<TableEdits> *also)
{
    const RowEdits e = edits();
    const QVector<BookUse::Change> changes =
        BookUse::changes(e.snapshot, e.current, e.origin, nameColumn);
    if (changes.isEmpty())
        return true;
    BookUse use(transformers ? BookUse::Transformers : BookUse::Wires);
    QSet<QString> names;
    for (const BookUse::Change &c : changes)
        names.insert(c.from);
    // Usage is looked up under the old names, since those are what the sections still hold. If
    // reading fails, the save stops before any question is asked.
    if (!use.read(names))
        return false;
    // the entry as the question names it: a wire brand, a transformer type
    struct Words {
        const char *entry, *renamed, *deleted, *it, *them;
    };
    const Words w = transformers
                        ? Words{"Тип трансформатора", "переименован", "удален", "Его", "его"}
                        : Words{"Марка", "переименована", "удалена", "Ее", "ее"};
    QHash<QString, QString> renamed;
    // Old names whose stored entry has to survive. At the end remove() succeeds once per name, so
    // two stored rows with the same name bring back a single row.
    QSet<QString> kept;
    for (const BookUse::Change &c : changes) {
        const int n = use.count(c.from);
        if (n == 0)
            continue;
        const QString head = QString(w.entry) + " «" + c.from + "» ";
        const QString users = ". " + QString(w.it) + " используют участки ("
                              + QString::number(n) + "):\n" + use.owners(c.from) + "\n\n";
        // Agreeing to a rename carries it into the sections through renamed, while declining keeps
        // the old entry beside the new one. For a deletion, agreeing needs no action, because the
        // row is already absent from the table.
        if (!c.to.isEmpty()) {
            if (!MsgBox(head + w.renamed + " в «" + c.to + "»" + users + "Переименовать "
                            + w.them + " и в этих участках? «Нет» — в справочнике останется и "
                              "прежняя запись «"
                            + c.from + "».",
                        "Сохранение"))
                renamed.insert(c.from, c.to);
            else
                kept.insert(c.from);
        } else if (MsgBox(head + w.deleted + " из справочника" + users + "Удалить " + w.them
                              + " все равно? Участки будут ссылаться на запись, которой нет в "
                                "справочнике. «Нет» — запись останется в справочнике.",
                          "Сохранение")) {
            kept.insert(c.from);
        }
    }
    // the entries kept stay as stored, once
    for (int s = 0; s < m_Snapshot.size(); ++s)
        if (kept.remove(m_Snapshot[s].value(nameColumn)))
            keepStoredRow(s);
    // The renames are added to also, to be written in the same commit as the book. A failure there
    // stops the save.
    return renamed.isEmpty() || use.renames(renamed, also);
}
