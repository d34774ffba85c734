#pragma once
// The whole-model exchange file: the seven object tables and the two
// reference books bundled in one XML file (root "Net10", one section per
// table, the rows inside it).
#include "FileUtil.h"
#include "Globals.h"
#include "TableFile.h"

struct NetTable {
    QString section;   // section element of the exchange file
    QString rowElem;   // row element, also that of the table file
    QString base;      // table file base name
    QString rootElem;  // root element of the table file
    QStringList attrs; // columns
};

// The nine tables in file order: pes, res, zentr, fider, uch_fid, fider04,
// uch_04, kat_lin, kat_tr.
const QVector<NetTable> &netTables();

enum class NetRead {
    Complete,  // the whole file was read
    Missing,   // the file cannot be opened
    Damaged    // an XML error stopped the reading
};

// Reads the rows of the nine tables from an exchange file, in netTables()
// order; rows are gathered by their element name wherever they stand.
// Shows no message.
NetRead readNetFile(const QString &path, QVector<TableRows> *tables, QString *error = nullptr);

// The nine tables of an exchange file as byte ranges (TableFile.h), in
// netTables() order: rows are decoded only when asked for. Shows no message.
NetRead scanNetFile(const QString &path, QVector<TableFile> *tables, QString *error = nullptr);

// Writes the current model tables into the exchange file at path (replacing
// it atomically). Shows "Модель сети сохранена" and returns true on success;
// refuses when a table cannot be read completely, and reports a failed write.
bool CreateNet(const QString &path);

// Replaces the model tables by those of the exchange file at path. The whole
// file is read and checked first; then all tables are written or none.
// Returns false when the model was loaded, true when it was not (a missing or
// damaged file, a file without enterprises, a failed write), after a warning.
// extraFiles (of the working directory, the settings say) are written in the
// same commit: with the tables or not at all.
bool LoadNet(const QString &path, const QVector<FileWrite> &extraFiles = {});
