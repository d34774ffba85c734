#pragma once
// The rows of one model table held by the district data entry, as an item
// model: it holds every row the dialog loaded (the table's rows) and shows a
// subset of them (the rows of the current supply centre or feeder), so that
// choosing another owner changes what is shown, not the rows held.
#include "Globals.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QVector>

class DistrictRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    DistrictRowsModel(const QStringList &attrs, QObject *parent = nullptr);
    // The rows are freed a slice at a time from the event loop.
    ~DistrictRowsModel() override;

    // Row sets of at least this many rows are copied and looked at by
    // several threads (tests lower it to run the threaded path).
    static int threadedRows();
    static void setThreadedRows(int rows);

    // Takes rows as loaded or as the file holds them after a save: they are
    // the rows and their snapshot; nothing is shown until show(). The copy is
    // made apart from the rows the views read and taken in once every
    // thread has joined: the views may repaint while the work reports how
    // far it is.
    void setRows(const TableRows &rows);
    const TableRows &rows() const { return m_Rows; }
    const TableRows &snapshot() const { return m_Snapshot; }
    const QStringList &attrs() const { return m_Attrs; }
    int column(const char *attr) const { return m_Attrs.indexOf(QLatin1String(attr)); }
    QString text(int row, int column) const
    {
        return row >= 0 && row < m_Rows.size() ? m_Rows.at(row).value(column) : QString();
    }
    // Sets a cell of a held row, shown or not; emits edited when its text
    // changes. Returns true then.
    bool setText(int row, int column, const QString &text);
    // True when a held row differs from its snapshot (blanks around texts
    // aside).
    bool unsaved() const;

    // Shows these held rows, in this order unless a sort is set.
    void show(const QVector<int> &rows);
    void showAll();
    // Held row of a shown row; -1 when out of range.
    int heldRow(int shownRow) const { return m_Shown.value(shownRow, -1); }

    void setHeader(int column, const QString &label, const QString &tip = QString());

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Orders the shown rows by a column (numbers by value, before texts);
    // the order stays for the rows shown later.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A cell's text was changed (by an edit or setText).
    void edited(int row, int column);

private:
    void applySort();

    QStringList m_Attrs;
    QStringList m_Labels, m_Tips;
    TableRows m_Rows, m_Snapshot;
    QVector<int> m_Shown;
    QSet<int> m_Edited;  // held rows whose cells were set since setRows
    int m_SortColumn = -1;
    Qt::SortOrder m_SortOrder = Qt::AscendingOrder;
};
