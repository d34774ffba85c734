#pragma once
// The common frame of the data-entry table dialogs: one QTableWidget whose
// cells hold the rows being edited. The rows loaded are kept as the snapshot
// and every loaded row remembers its snapshot row, so that a save writes only
// what the dialog changed onto a fresh read of the table (TableSave.h).
#include "Globals.h"
#include "TableSave.h"
#include "TableXml.h"
#include "WindowBinding.h"

#include <QDialog>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTableWidgetItem>

#include <functional>

class QComboBox;
class QTableWidget;
class QCloseEvent;

// A table cell that sorts by number where both cells hold numbers (node
// numbers 2 before 11); empty cells come first, texts after the numbers.
class NumberSortItem : public QTableWidgetItem
{
public:
    explicit NumberSortItem(const QString &text = QString());
    QTableWidgetItem *clone() const override;
    void setData(int role, const QVariant &value) override;
    // A long text is its own tooltip, for a column too narrow to show it.
    QVariant data(int role) const override;
    bool operator<(const QTableWidgetItem &other) const override;

private:
    void classify();
    int m_Rank = 0;  // 0 empty, 1 number, 2 other text
    double m_Number = 0;
};

class CTableDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CTableDialog(QWidget *parent);
    ~CTableDialog() override;

    QTableWidget *table() const { return m_pTable; }
    // How the table file was read when the dialog was loaded.
    TableRead readStatus() const { return m_ReadStatus; }

    // True when rows were added, deleted or changed since the load or the
    // last save (compared with the rows as shown then).
    bool hasUnsavedChanges() const;
    // Row of the current cell, -1 when there is none or it is hidden.
    int currentDataRow() const;
    // Row the panel of the current row shows and edits, -1 when none. It is
    // held as an index that sorting carries along, so that the panel keeps
    // its row until the current row moves.
    int panelRow() const;

    // The list shown over a cell of a list column (see setListColumn),
    // made now when the row has none yet; null for other columns.
    QComboBox *listBox(int row, int col) const;

    QWidget *m_pOwner = nullptr;  // the window that opened the dialog
    QString m_FindText;           // lower-cased text of the last search
    int m_FindRow = 0;            // row of the last hit, -1 after a miss

protected:
    // Text of a cell, "" when it has no item.
    QString cell(int row, int col) const;
    // Sets a cell of the panel's row.
    void setCell(int col, const QString &text);

    // From now on the panel (or view) of the current row follows the
    // table's current row however it moves (keys, mouse, search, sort,
    // filter, rows added or deleted) and shows it again when a cell of it
    // changes from outside the panel; shows the current row now.
    void followCurrentRow();
    // The panel of the current row shows row afresh; -1: no current row in
    // view, the panel shows nothing and writes nothing. The default shows
    // nothing.
    virtual void showCurrentRow(int row) { Q_UNUSED(row); }
    // Shows the current row again (rows were hidden or shown).
    void showCurrentRowAgain();
    // Makes a row current (selected, in view), so that its panel shows it;
    // an unchanged current row is shown afresh.
    void makeCurrent(int row);

    // Row filter of the section tables: 1 shows the row, 0 hides it.
    QList<int> m_RowShow;
    // Shows every row and makes m_RowShow all ones.
    void ShowALL();
    // Hides the rows m_RowShow marks 0.
    void Filter();

    // Binds the dialog to its table widget and table file and styles the
    // table: grey header, hidden row header, sorting by header click, at first
    // on column 0 in descending order.
    void initTable(QTableWidget *table, const QString &base, const QStringList &attrs,
                   const QString &rowElem, const QString &rootElem);

    // Tables that belong to an owner object: the first keys.size() columns
    // are its keys. Only rows with these keys are shown; the key columns are
    // hidden; saving keeps the stored rows of all other owners. The dialog
    // is bound to the owner (WindowBinding.h): commands on it close the
    // dialog first, and a save after it was deleted elsewhere is refused.
    void setOwnerKeys(const QStringList &keys);
    WindowBinding &binding() { return m_Binding; }
    // The owner as the tree names it, in quotes ("№ " and its number when it
    // has no name), for window titles.
    QString ownerTitle() const;
    // The greatest number of the kind under owner the dialog's rows hold
    // (0: none), so that no other window gives it out; the default holds none.
    virtual qint64 topNumber(NumberKind kind, const QStringList &owner) const;
    const QStringList &ownerKeys() const { return m_OwnerKeys; }

    // Column header texts, and tooltips of some headers by column.
    void setHeaderTexts(const QStringList &labels, const QList<QPair<int, QString>> &tips = {});

    // Reads the table file and shows its rows (the owner's rows only).
    void loadTable();

    // Fills one inserted row whole. The default puts one text cell in each
    // column; dialogs with cell widgets or check boxes override it.
    virtual void fillRow(int row, const QStringList &values);
    // The values of one row in the order of the table's attributes. The
    // default takes the texts of the cells.
    virtual QStringList rowValues(int row) const;

    // Appends one row filled whole while sorting is off; returns the row it
    // stands at once sorting has placed it.
    int appendRow(const QStringList &values);
    // A row just inserted by other means: it is saved after the rows there
    // were before it, however the table is sorted.
    void markNewRow(int row);
    // All rows of the dialog in the order shown, hidden rows included.
    TableRows dialogRows() const;
    // The table's rows in the order they are stored: the file's order, rows
    // added since after them in the order they were added. Sorting the
    // table changes only the order shown.
    QVector<int> storedOrder() const;

    // Selects a row, scrolls to the given cell and gives the table the focus.
    void selectRowAndFocus(int row, int column = 0);

    // Asks deleteQuestion and removes the current row; with selectNext the
    // row that takes its place is selected. Nothing is asked without a
    // current row. Returns true when a row was removed.
    bool deleteCurrentRow(bool selectNext);
    // The question asked before a row is deleted, naming the row ("Удалить
    // марку «АС-50»?"). The default names it by the text of its first column.
    virtual QString deleteQuestion(int row) const;
    // A name in quotes, or "без названия" for an empty one.
    static QString quotedName(const QString &name);

    // Next row from the last hit whose lower-cased text in column contains
    // the lower-cased text; hidden rows are passed over.
    bool findNext(const QString &text, int column);
    // The same over several columns; the hit selects the row.
    bool findNext(const QString &text, const QList<int> &columns);
    // First row from the top whose text in column contains text.
    bool selectFirstContaining(const QString &text, int column);

    // How rows are found again in the file when another window changed
    // them: a column numbering the rows of one owner, or a column naming a
    // row of a table without owner (-1 none).
    void setRowIdentity(int numberColumn, int nameColumn = -1);
    TableShape tableShape() const;
    // Snapshot row a table row was loaded from, -1 for a row added here.
    int originOf(int row) const;
    // Takes the rows as shown now as the state without unsaved changes
    // (loading does; a dialog that corrects or adds rows while loading
    // calls it again).
    void takeShownRows();

    // Writes what the dialog changed since its snapshot onto a fresh read of
    // the table (rows of other owners and rows changed elsewhere stay as the
    // file has them). With ask the user confirms first. "Данные сохранены"
    // follows a successful save only; afterwards the dialog shows the rows
    // as the file holds them. Returns true on success.
    bool saveTable(bool ask);
    // Tables the save writes in one commit with the dialog's own (the
    // sections of the lines deleted, the sections of a renamed brand), asked
    // for after "Сохранить изменения?". False cancels the save.
    virtual bool tablesSavedWith(QVector<TableEdits> *also)
    {
        Q_UNUSED(also);
        return true;
    }
    // After a commit with those tables: their results, in the same order.
    virtual void savedWith(const QVector<TableEdits> &also, const QVector<SaveResult> &results)
    {
        Q_UNUSED(also);
        Q_UNUSED(results);
    }
    // For a reference book (tablesSavedWith): an entry renamed or deleted
    // that sections name is asked about. Renamed: Yes renames the sections
    // too (their edits go into also), No keeps the old entry beside the new
    // one. Deleted: No keeps the entry. False when the sections could not
    // be read.
    bool askAboutUsedEntries(bool transformers, int nameColumn, QVector<TableEdits> *also);
    // Puts a stored row back as the file holds it; a row made from it is
    // then a new row.
    void keepStoredRow(int snapshotRow);
    // After a save: a row takes the file's values (cells changed elsewhere).
    // The default sets the texts of the cells that differ.
    virtual void updateRow(int row, const QStringList &values);
    // Reads the dialog's rows from the file again (after another window
    // saved rows of this owner); dialogs with an edit panel refill it.
    virtual void reloadRows();
    // A reference book (kat_lin, kat_tr) was saved in another window: a
    // dialog with lists of brands reads them again. The default does nothing.
    virtual void booksWritten() {}
    // Saves for the close question ("Сохранить"): the dialog's own save
    // without asking again. True when saved.
    virtual bool saveForClose() { return saveTable(false); }

    // Closing with unsaved changes asks: save, discard or cancel (the open
    // child tables first; cancel keeps all open).
    void closeEvent(QCloseEvent *event) override;

public slots:
    void reject() override;

protected:
    // A column whose cells show a list: make builds the list of a row from
    // its cells. Lists are made for the rows in view (and on request through
    // listBox), not for every row when a large table is loaded.
    void setListColumn(int col, std::function<QComboBox *(int row)> make);

    // Switches sorting off for the lifetime of the guard.
    class SortingOff
    {
    public:
        explicit SortingOff(QTableWidget *table);
        ~SortingOff();
        SortingOff(const SortingOff &) = delete;
        SortingOff &operator=(const SortingOff &) = delete;

    private:
        QTableWidget *m_table;
        bool m_was;
    };

private:
    // Makes the lists of the list columns for the rows in view (soon, once).
    void scheduleListBoxes();
    void makeListBoxesInView();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QHash<int, std::function<QComboBox *(int)>> m_ListColumns;
    bool m_ListBoxesPending = false;

    void currentRowMoved(int row);
    QPersistentModelIndex m_PanelIndex;  // the row the panel shows, column 0
    bool m_Following = false;
    bool m_PanelWriting = false;  // a panel control is writing into its row

    bool ownsRow(const QStringList &row) const;
    // The rows in stored order (storedOrder) with their snapshot rows.
    RowEdits edits(const QVector<int> &order) const;
    RowEdits edits() const;
    void setTag(int row, int tag);
    int tagOf(int row) const;

    QTableWidget *m_pTable = nullptr;
    QString m_Base, m_RowElem, m_RootElem;
    QStringList m_Attrs;
    QStringList m_OwnerKeys;
    TableRead m_ReadStatus = TableRead::Missing;
    TableRows m_Snapshot;  // the dialog's rows as the file held them
    QStringList m_Shown;   // the rows as shown after loading or saving
    QHash<int, int> m_TagToSnapshot;  // row tag -> snapshot row
    int m_NextTag = 0;
    int m_NumberColumn = -1, m_NameColumn = -1;
    WindowBinding m_Binding{this};
};
