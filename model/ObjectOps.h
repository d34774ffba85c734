#pragma once
// Operations on the objects of the hierarchy enterprise > district > supply
// centre > feeder that span several tables: create, paste a copy, move,
// delete, rename and sort by name.
//
// Levels: 0 enterprise (pes), 1 district (res), 2 supply centre (zentr),
// 3 feeder (fider). The rows below a feeder are its sections (uch_fid), its
// 0.4 kV lines (fider04) and their sections (uch_04); they follow the object
// on paste, move and delete.
//
// Every operation reads each table it needs once. When a table cannot be read
// completely the operation changes nothing; when a write fails, the tables
// already written are put back as they were and the failure is reported.
#include "FileUtil.h"
#include "Globals.h"

// Appends a default object of the level under the parent given by NPES, NRES,
// NZP. True when the table was written.
bool CreateNewObj(int level);

// Pastes a copy of the object with the given key path (and everything below
// it) under the parent given by the current-object keys. 0 when done.
int InsertObj(const QStringList &keys);

// Moves the object with the given key path (and everything below it) under the
// parent given by the current-object keys; it gets a new number. 0 when done.
int ChangeObj(const QStringList &keys);

// Deletes the object with these keys and everything below it; keys are matched
// exactly. True when done.
bool DeleteObj(int level, const QString &npes, const QString &nres, const QString &nzp,
               const QString &nfid);

// Sets the name of the object with these keys. 0 when done.
int UpdateObj(int level, const QString &name, const QString &npes, const QString &nres,
              const QString &nzp, const QString &nfid);

// Orders the whole table of the level (1 district, 2 supply centre, 3 feeder)
// by name, comparing UTF-16 code units; rows with equal names keep their
// order. Level 0 changes nothing. True when done.
bool SortObj(int level);

// One more than the largest key at column `level` among the rows whose first
// `level` columns equal parentKeys (a key that is not a whole number counts as
// 0) and among the numbers the open windows hold under that parent
// (heldNumber): a number is not given again while a window of the object
// that had it is open. "1" when there is none.
QString nextObjectKey(const TableRows &rows, int level, const QStringList &parentKeys);

// Row indices in name order (stable), by the text of column nameColumn.
QVector<int> nameOrder(const TableRows &rows, int nameColumn);

// One table to be rewritten by writeTablesAllOrNone.
struct TableUpdate {
    QString base;
    QStringList attrs;
    QString rowElem;
    QString rootElem;
    TableRows rows;
};

// Writes the tables as one commit (an empty table is written with its root
// and no rows): every new file is written beside the old one first, then all
// are switched together (writeFilesAtomic), so that even a killed process
// leaves the model wholly old or wholly new; a file that cannot be switched
// has the others put back. A failure is reported; when the files could be
// neither switched nor put back, every table of the commit is listed in
// notRestored (the next start completes or undoes the commit). True when
// every table was written.
bool writeTablesAllOrNone(const QVector<TableUpdate> &tables, QStringList *notRestored = nullptr);

// Table files whose documents are made already, written as one commit with
// the reports of writeTablesAllOrNone.
bool writeFilesAllOrNone(const QVector<FileWrite> &files, QStringList *notRestored = nullptr);
