#pragma once
// The one save path of model rows: level windows, table dialogs, the district
// data entry, the scheme editors and the calculation write-back all save
// through saveTableRows.
//
// A caller reads rows of a table and keeps them as its snapshot. It edits a
// copy (its current rows) and knows, for every current row, the snapshot row
// it came from (-1 for a row it added), so that a row keeps its identity when
// the user edits its key or node columns. saveTableRows then
//   1. reads the table file again; an incomplete read refuses the save,
//   2. finds each snapshot row in the fresh table (the same texts, else the
//      same identity: the key columns and, where the table has one, the
//      number column, when both reads hold it once),
//   3. applies onto the fresh table only what the caller changed: the cells
//      that differ from the snapshot, the rows it deleted, the rows it added;
//      every other row and cell stays as the file holds it now,
//   4. asks once (MsgBox, title "Сохранение"; No keeps the file), listing
//      every cell the file changed since the snapshot where the caller
//      changed it too (with who wrote the file's value), every row the
//      caller changed that the file no longer holds while it cannot tell
//      that its object was deleted, and every row the caller deleted that
//      was changed in the file; a cell the loss calculation writes itself
//      (ener04 by its share method, dola04r) is not asked about: the file's
//      value stays and the user is told, as for a changed row whose object
//      (its key or number) was deleted elsewhere, which is never written
//      again,
//   5. writes the table atomically through saveShablonXML when the result
//      differs from the file, and returns the outcome.
// Failures are shown to the user here; the caller shows "Данные сохранены"
// only for a successful outcome (reportSaved does both).
//
// Typical use (one feeder's sections, or one row of a level window):
//
//     TrackedRows rows(TableShape::uchFid());
//     rows.load(sectionsOfTheFeeder);         // snapshot = rows as read
//     rows.rows()[i][col] = "...";            // edit
//     rows.append(newRow);  rows.remove(j);   // add, delete
//     if (reportSaved(rows.save({true})))     // ask "Сохранить изменения?", merge, write
//         ...                                 // rows() now hold what the file holds
#include "FileUtil.h"
#include "Globals.h"

#include <QHash>
#include <QVector>

#include <functional>

// A model table file and how its rows are told apart.
struct TableShape {
    QString base;        // file name without ".xml"
    QStringList attrs;   // columns
    QString rowElem;     // row element
    QString rootElem;    // root element
    int keyColumns = 0;  // leading owner keys (npes, nres, ...)
    // Identity besides the keys: a column numbering the rows of one owner
    // ("key" of sections, "nlin" of 0.4 kV lines; -1 none). A row whose
    // number does not read as a non-zero whole number has no identity.
    int numberColumn = -1;
    // Tables without owner keys (reference books) may name a column that
    // identifies a row on its own (-1 none).
    int nameColumn = -1;
    // A table that may hold no row at all (a model without 0.4 kV lines or
    // sections): its last row deleted, the table is written empty.
    bool emptyAllowed = false;

    static TableShape pes();
    static TableShape res();
    static TableShape zentr();
    static TableShape fider();
    static TableShape uchFid();
    static TableShape fider04();
    static TableShape uch04();
};

enum class SaveOutcome {
    Saved,          // the table was written
    NothingToSave,  // the caller changed nothing the file does not hold already
    Cancelled,      // the user answered No to "Сохранить изменения?"
    Refused,        // the file could not be read completely (or is missing): nothing written
    Failed          // the write failed (or an empty table was refused): the file is as it was
};

// The rows a caller loaded and the rows it holds now.
struct RowEdits {
    TableRows snapshot;    // rows as the caller read them
    TableRows current;     // rows the caller holds now
    QVector<int> origin;   // per current row: its snapshot row, -1 for a new row
};

struct SaveOptions {
    // Ask "Сохранить изменения?" (title "Сохранение") first.
    bool confirm = false;
    // The caller's rows are stored as one block in the caller's order, where
    // its first row stood in the file; otherwise they keep the file's order
    // and new rows follow the caller's row before them.
    bool callerOrder = false;
    // On a conflict: ask, or keep the file's value without asking (a
    // calculation writing back what it produced).
    enum Conflicts { Ask, KeepFile } conflicts = Ask;
    // Files of the same folder written in one commit with the table
    // (writeFilesAtomic): after a failure or a kill either all hold their
    // new content or none does. They are written also when the table needs
    // no change; the outcome is then Saved.
    QVector<FileWrite> alsoWrite;
    // How the question speaks: the caption of a column as the window shows
    // it (else the column name) and the object a row stands for (else by the
    // table: "фидер «name»", "ТП «name»", ... followed by ownerText, e.g.
    // "фидера «ф.10-01»").
    QHash<int, QString> captions;
    std::function<QString(const QStringList &row)> describe;
    QString ownerText;
    // Who writes, for the questions of later saves: "окно «…»", "расчет потерь".
    QString writer;
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    // Saved and NothingToSave: per current row, the row as the file holds it
    // now (the caller's changes and the file's other cells), and whether the
    // row is in the file at all (false: deleted from the file meanwhile and
    // not written again). Other outcomes: the current rows, all true.
    TableRows stored;
    QVector<bool> inFile;
    int questions = 0;  // conflict questions asked
};

SaveResult saveTableRows(const TableShape &table, const RowEdits &edits,
                         const SaveOptions &options = SaveOptions());

// One table of a save of several tables.
struct TableEdits {
    TableShape table;
    RowEdits edits;
    // How the question speaks of this table's columns and rows (as
    // SaveOptions::captions and describe; the options' own when empty).
    QHash<int, QString> captions;
    std::function<QString(const QStringList &row)> describe;
    // The rows keep the file's order even when the options store the
    // caller's rows in its order (a few rows of many owners).
    bool fileOrder = false;
};

// Saves several tables as saveTableRows saves one, as one commit: every table
// is merged onto a fresh read first (one "Сохранить изменения?" with
// confirm), then all tables that changed are written together
// (writeTablesAllOrNone), so the files are all old or all new. When one table
// is refused or the write fails, none is written and every result says so;
// Cancelled likewise. One result per table, in the order given.
QVector<SaveResult> saveTableRowsTogether(const QVector<TableEdits> &tables,
                                          const SaveOptions &options = SaveOptions());

// True for Saved and NothingToSave, after showing "Данные сохранены" (title
// "Информация"); false otherwise (the failure has been shown already).
bool reportSaved(SaveOutcome outcome);
inline bool reportSaved(const SaveResult &result) { return reportSaved(result.outcome); }

// A caller's rows of one table with their snapshot.
class TrackedRows
{
public:
    explicit TrackedRows(const TableShape &table) : m_Table(table) {}

    const TableShape &table() const { return m_Table; }
    // Takes rows as read from the file: they become the snapshot and the
    // current rows.
    void load(const TableRows &rows);
    TableRows &rows() { return m_Edits.current; }
    const TableRows &rows() const { return m_Edits.current; }
    // Snapshot row of current row i, -1 for a row added since the last load
    // or save.
    int originOf(int i) const { return m_Edits.origin.value(i, -1); }
    const TableRows &snapshot() const { return m_Edits.snapshot; }
    void append(const QStringList &row);
    void insert(int i, const QStringList &row);
    void remove(int i);
    // True when the current rows differ from the snapshot.
    bool changed() const;

    // Saves through saveTableRows. After Saved or NothingToSave the current
    // rows are what the file holds (rows deleted from the file are dropped)
    // and become the new snapshot.
    SaveResult save(const SaveOptions &options = SaveOptions());

private:
    TableShape m_Table;
    RowEdits m_Edits;
};

class TableFile;

// The steps of saveTableRows, each on its own (the table tests take them one
// by one). A district's save holds hundreds of thousands of rows: the steps
// look at rows where they are held (RowRefs) and copy none they need not.
// "Owner rows" are the file rows that may be the caller's, in file order.
namespace saveSteps {

// Rows looked at where they are held, one pointer per row.
using RowRefs = QVector<const QStringList *>;
RowRefs refsOf(const TableRows &rows);

// The rows as the reader gives them back: one trimmed text per column. A row
// that is so already (or known[i]: known to be *known[i] so) is pointed at;
// the others are made so in `made`.
struct NormalRows {
    RowRefs rows;
    TableRows made;
};
NormalRows normalisedRows(const TableRows &rows, int width, const RowRefs &known = {});

// 1. The owner rows: the file rows with the owner keys of a snapshot row
// (every row of a table without owner keys) and their texts. A row whose
// bytes are what the writer writes for a snapshot row (looked for at its
// place, else by the digest of the bytes) has that row's texts (the
// snapshot row is then as the reader gives it) and is not decoded. When
// every snapshot row is found so, the other rows of the owners are none of
// the caller's (added elsewhere, or rows the caller does not hold): they
// are left out, and stay as the file holds them.
struct OwnerRows {
    QVector<int> rows;    // file rows, in file order
    RowRefs texts;        // per owner row: its texts (a snapshot row, or in decoded)
    QVector<int> sameAs;  // per owner row: the snapshot row whose bytes it holds, -1
    TableRows decoded;    // the texts of the rows decoded
};
OwnerRows readOwnerRows(const TableFile &file, const TableShape &t, const TableRows &snapshot);

// 2. The snapshot rows among the owner rows: by equal texts (rows of equal
// texts paired in order), else by identity (the key columns and, where the
// table has one, the number column) when the snapshot and the owner rows
// each hold it once.
struct RowMatch {
    QVector<int> snapToOwner;  // per snapshot row: its owner row, -1 none
    QVector<int> ownerToSnap;  // per owner row: its snapshot row, -1 none
    // identities of the snapshot rows not found by their texts -> the owner
    // row holding it (-1: held twice); an identity no owner row holds is absent
    QHash<QString, int> ownerById;
};
RowMatch matchRows(const TableShape &t, const RowRefs &snapshot, const OwnerRows &owner);

// 3. What the caller did with each row, merged three-way with the file's
// rows: a cell the caller changed takes its value unless the file changed it
// too (a conflict); the caller's deletions and additions. Conflicts are
// collected for one question (asked) or only told (told: a cell the
// calculation writes itself, a changed row whose object was deleted).
enum class RowState { Matched, New, Gone };
struct Conflict {
    enum Kind {
        Cell,     // a cell both changed: "Да" writes the window's value
        Rewrite,  // a changed row the file no longer holds: "Да" writes it again
        Delete    // a row deleted here and changed in the file: "Да" deletes it
    } kind;
    int row;      // current row (Cell, Rewrite), owner row (Delete)
    int column;   // Cell
    QString text;  // the line of the question
};
struct RowMerge {
    QVector<RowState> state;  // per current row
    QVector<int> ownerRow;    // per current row: its owner row when Matched, else -1
    QVector<int> holder;      // per snapshot row: the current row holding it, -1 (deleted here)
    // per owner row: its texts after the merge where the caller changed it
    // (a current row, or a row of changed), else null (as the file has it)
    RowRefs mergedFrom;
    TableRows changed;        // rows both the caller and the file changed, merged
    QVector<int> changedAt;   // per owner row: its row in changed, -1
    QVector<bool> deleted;    // per owner row: deleted by the caller
    QVector<Conflict> asked;
    QStringList told;
    // the texts of owner row j after the merge
    const QStringList &merged(const OwnerRows &owner, int j) const
    {
        return mergedFrom[j] ? *mergedFrom[j] : *owner.texts[j];
    }
};
RowMerge mergeRows(const TableShape &t, const RowRefs &snapshot, const RowRefs &current,
                   const QVector<int> &origin, const OwnerRows &owner, const RowMatch &match,
                   const SaveOptions &options);

// 4. Asks once about the conflicts (and tells what is kept); true when the
// user chose the window's values. Nothing is asked with KeepFile.
bool askConflicts(const RowMerge &merge, const SaveOptions &options, int *questions);
// Takes the window's side of every asked conflict.
void takeWindowSide(RowMerge &merge, const RowRefs &current);

// 5. The rows of the table to write, in order: a file row copied as it
// stands (source) or texts written anew (row).
struct DocumentRow {
    int source = -1;
    const QStringList *row = nullptr;
};
QVector<DocumentRow> layOutRows(int fileRows, const OwnerRows &owner, const RowMerge &merge,
                                const RowRefs &current, bool callerOrder);
// True when the rows laid out are the file's rows as they stand.
bool sameAsFile(const QVector<DocumentRow> &rows, int fileRows, const OwnerRows &owner);

} // namespace saveSteps
