#pragma once
// The one reader and the one writer of the model tables.
#include "Globals.h"

#include <functional>

enum class TableRead {
    Complete,   // the whole file was read
    Missing,    // no such file, or it cannot be opened: empty result
    Incomplete  // an XML error stopped the reading: rows before it only
};

// Reads Lorva_PATH + base + ".xml": every element named rowElem becomes a row
// with one value per name of attrs. A read that was not whole (missing,
// unreadable, cut by an XML error or beyond the readers' bounds, XmlGuard.h)
// is noted for the command (noteTableRead). A table that
// was not read Complete (or Missing) must never be written back.
TableRows ReadShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                         TableRead *status = nullptr);

// The rows of one owner (their leading columns hold the texts of owner), in
// one pass of the reader over the whole file, only those rows decoded; the
// same messages and status. Nothing is kept for later reads: for an owner
// holding much of a large file, read once (a district's data entry), where
// ReadOwnerRows (TableFile.h) would also index every row of the file.
TableRows ReadOwnerRowsInOnePass(const QString &base, const QStringList &attrs,
                                 const QString &rowElem, const QStringList &owner,
                                 TableRead *status = nullptr);

// Which of the owner's rows a read keeps: choose(row) says for each (it is
// called by several threads at once and must only look at the row). Of
// each row left out with Note, the textsHash of its cells in hashColumns
// goes to noted (in no particular order), so that the caller can tell what
// those rows are named by without holding them.
struct OwnerRowFilter {
    enum Choice { Keep, Note, Pass };  // kept; left out, noted; left out
    std::function<Choice(const QStringList &row)> choose;
    QVector<int> hashColumns;
    QVector<quint64> noted;
};
TableRows ReadOwnerRowsInOnePass(const QString &base, const QStringList &attrs,
                                 const QString &rowElem, const QStringList &owner,
                                 OwnerRowFilter *filter, TableRead *status = nullptr);

// A 64-bit hash of texts, in their order.
quint64 textsHash(const QStringList &texts);

// Table files the user has been told are absent (the start-up names them
// once): reading one of them while it is still absent gives no rows without
// a warning of its own.
void setAnnouncedMissingFiles(const QStringList &paths);
bool isAnnouncedMissing(const QString &path);

// A read of the table file at path ended with status (why: the reason it was
// not whole; unread: nothing of it was read): noted for the command
// running, or told now outside one (CommandReads.h).
void noteTableRead(const QString &path, TableRead status, const QString &why = QString(),
                   bool unread = false);

// Rewrites Lorva_PATH + base + ".xml" atomically; the previous file becomes
// the ".bak" copy once the new one is in place. An empty row list is refused
// with "Пустая таблица -" unless allowEmpty is set. Returns true on success;
// failures are also shown to the user.
bool saveShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                     const QString &rootElem, const TableRows &rows, bool allowEmpty = false);

// Rows of a table document in memory; error receives the reason when the
// document is malformed (rows before the error are returned). allowFast
// false forces the reference reader (tests compare the two).
TableRows parseTableXml(const QByteArray &data, const QStringList &attrs, const QString &rowElem,
                        QString *error = nullptr, bool allowFast = true);

// The rows of several element names at once, one table per shape; the same
// rules as parseTableXml.
struct RowElement {
    QString rowElem;
    QStringList attrs;
};
QVector<TableRows> parseTablesXml(const QByteArray &data, const QVector<RowElement> &shapes,
                                  QString *error = nullptr, bool allowFast = true);

// The attributes (name and value as the reader gives it, not trimmed) of
// every element named elem, in document order; error receives the reason
// when the document is malformed or beyond the readers' bounds.
QVector<QPair<QString, QString>> parseElementAttributes(const QByteArray &data,
                                                        const QString &elem,
                                                        QString *error = nullptr);

// The XML text saveShablonXML writes for these rows (also used by writers of
// files that bundle several tables). Characters XML cannot carry are written
// as U+FFFD. When error is given it receives why the document is unfit to be
// written (the XML writer failed, or the bytes do not read back as the rows),
// and is left empty when the document is sound.
QByteArray tableXmlBytes(const QStringList &attrs, const QString &rowElem,
                         const QString &rootElem, const TableRows &rows,
                         const QString &pathForWarnings, QString *error = nullptr);
