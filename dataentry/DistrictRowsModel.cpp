/*
 * Serves the rows of a table to Qt views, holding them as edited, as loaded (the snapshot), and as
 * a list of row numbers telling which are shown and in what order. setRows fills the first two and
 * empties the list, so views stay blank until show or showAll. A view's row is then translated
 * through m_Shown before a held row is read or written. Edits pass through setText, which notes
 * the row in m_Edited for unsaved to compare with the snapshot. Sorting rearranges m_Shown alone,
 * so held row numbers keep their meaning until the next setRows.
 */
#include "DistrictRowsModel.h"

#include "SliceRelease.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <algorithm>
#include <cmath>

DistrictRowsModel::DistrictRowsModel(const QStringList &attrs, QObject *parent)
    : QAbstractTableModel(parent), m_Attrs(attrs)
{
    // One entry per column, so that setHeader and headerData can index both lists by any valid
    // column.
    for (int c = 0; c < attrs.size(); ++c) {
        m_Labels << QString();
        m_Tips << QString();
    }
}

namespace {
int g_threadedRows = 65536;
}

int DistrictRowsModel::threadedRows()
{
    return g_threadedRows;
}

void DistrictRowsModel::setThreadedRows(int rows)
{
    g_threadedRows = qMax(1, rows);
}

DistrictRowsModel::~DistrictRowsModel()
{
    // the held rows share their texts with the snapshot: both go in slices
    releaseInSlices(std::move(m_Rows));
    releaseInSlices(std::move(m_Snapshot));
}

void DistrictRowsModel::setRows(const TableRows &rows)
{
    // The held rows get a container of their own: sharing it with the
    // snapshot made the first edit copy every row of a big district in one
    // go. A big district's rows are copied by several threads in slices,
    // into rows no view reaches until every thread has joined.
    const int n = rows.size();
    TableRows fresh(n);
    // Taken once before the threads start: data() detaches the container here, and each slice then
    // writes only its own elements through the plain pointer.
    QStringList *held = fresh.data();
    const int slices = n >= g_threadedRows ? largeFileThreads() : 1;
    const int every = qBound(1, g_threadedRows / 4, 0x4000);
    runOnThreads(slices, [&](int s) {
        // The product is formed in 64 bits, as rows times slices could overflow an int. With 10
        // rows and 4 slices the ranges are 0-2, 2-5, 5-7 and 7-10, the end excluded, so no row is
        // missed or copied twice.
        const int from = int(qint64(n) * s / slices), to = int(qint64(n) * (s + 1) / slices);
        for (int i = from; i < to; ++i) {
            if (s == 0 && (i - from) % every == every - 1)
                WaitProgress(QString(), i, to);
            held[i] = rows.at(i);
        }
    });
    TableRows oldSnapshot = rows;
    beginResetModel();
    m_Rows.swap(fresh);
    m_Snapshot.swap(oldSnapshot);
    // Both hold row numbers of the former rows, which mean nothing for the new ones.
    m_Edited.clear();
    m_Shown.clear();
    endResetModel();
    // the rows held before are freed a slice at a time
    releaseInSlices(std::move(fresh));
    releaseInSlices(std::move(oldSnapshot));
}

// row is a held row, not a view row, so a row not shown can be edited too. The order shown is left
// alone, even when the sorted column changes.
bool DistrictRowsModel::setText(int row, int column, const QString &text)
{
    if (row < 0 || row >= m_Rows.size() || column < 0 || column >= m_Attrs.size())
        return false;
    QStringList &r = m_Rows[row];
    while (r.size() < m_Attrs.size())
        r.append(QString());
    if (r[column] == text)
        return false;
    r[column] = text;
    m_Edited.insert(row);
    const int shown = m_Shown.indexOf(row);
    if (shown >= 0)
        emit dataChanged(index(shown, column), index(shown, column));
    emit edited(row, column);
    return true;
}

bool DistrictRowsModel::unsaved() const
{
    // Only edited rows can differ. A cell typed back to its loaded text, or differing in outer
    // spaces alone, does not count as a change.
    for (int row : m_Edited) {
        const QStringList &now = m_Rows[row];
        const QStringList &then = m_Snapshot.value(row);
        for (int c = 0; c < m_Attrs.size(); ++c)
            if (now.value(c).trimmed() != then.value(c).trimmed())
                return true;
    }
    return false;
}

void DistrictRowsModel::show(const QVector<int> &rows)
{
    beginResetModel();
    m_Shown = rows;
    applySort();
    endResetModel();
}

void DistrictRowsModel::showAll()
{
    QVector<int> all(m_Rows.size());
    for (int i = 0; i < all.size(); ++i)
        all[i] = i;
    show(all);
}

void DistrictRowsModel::setHeader(int column, const QString &label, const QString &tip)
{
    if (column < 0 || column >= m_Attrs.size())
        return;
    m_Labels[column] = label;
    // A null tip keeps the tip set before; an empty one that is not null clears it.
    if (!tip.isNull())
        m_Tips[column] = tip;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int DistrictRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_Shown.size();
}

int DistrictRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_Attrs.size();
}

QVariant DistrictRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return text(m_Shown.value(index.row(), -1), index.column());
}

bool DistrictRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setText(m_Shown.value(index.row(), -1), index.column(), value.toString());
    return true;
}

QVariant DistrictRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_Attrs.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_Labels[section];
    if (role == Qt::ToolTipRole && !m_Tips[section].isEmpty())
        return m_Tips[section];
    return QVariant();
}

Qt::ItemFlags DistrictRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void DistrictRowsModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_Attrs.size())
        return;
    m_SortColumn = column;
    m_SortOrder = order;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // Persistent indexes (selection, current cell) must follow their row. If m_Shown goes from 4,
    // 7, 2 to 7, 2, 4, an index at view row 1 remembers held row 7 and moves to view row 0.
    QVector<int> held;
    for (const QModelIndex &i : before)
        held.append(m_Shown.value(i.row(), -1));
    applySort();
    QHash<int, int> position;
    for (int i = 0; i < m_Shown.size(); ++i)
        position.insert(m_Shown[i], i);
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k)
        after.append(index(position.value(held[k], 0), before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void DistrictRowsModel::applySort()
{
    if (m_SortColumn < 0)
        return;
    const int c = m_SortColumn;
    struct Key {
        bool number;
        double value;
        QString text;
    };
    // Each cell is parsed once here rather than at every comparison.
    QHash<int, Key> keys;
    keys.reserve(m_Shown.size());
    for (int row : qAsConst(m_Shown)) {
        const QString t = text(row, c).trimmed();
        bool ok = false;
        const double v = t.toDouble(&ok);
        // "nan" and "inf" count as texts, since a NaN among the numbers would break the ordering
        // the sort relies on.
        keys.insert(row, {ok && std::isfinite(v), v, t});
    }
    // Numbers come before texts, and an empty cell is a text: "A", "11", "", "2" sort ascending as
    // 2, 11, empty, A.
    auto less = [&](int a, int b) {
        const Key &x = keys[a];
        const Key &y = keys[b];
        if (x.number != y.number)
            return x.number;
        return x.number ? x.value < y.value : x.text < y.text;
    };
    // Descending swaps the arguments instead of reversing the result, so rows with equal keys keep
    // their present order either way.
    if (m_SortOrder == Qt::AscendingOrder)
        std::stable_sort(m_Shown.begin(), m_Shown.end(), less);
    else
        std::stable_sort(m_Shown.begin(), m_Shown.end(), [&](int a, int b) { return less(b, a); });
}
