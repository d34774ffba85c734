#pragma once
// The one reader and the one writer of the model tables.
#include "Globals.h"

enum class TableRead {
    Complete,   // the whole file was read
    Missing,    // no such file, or it cannot be opened: empty result
    Incomplete  // an XML error stopped the reading: rows before it only
};

// Reads Lorva_PATH + base + ".xml": every element named rowElem becomes a row
// with one value per name of attrs. A missing file warns "Отсутствует файл -";
// an XML error warns once that the file was read incompletely. A table that
// was not read Complete (or Missing) must never be written back.
TableRows ReadShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                         TableRead *status = nullptr);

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

// The XML text saveShablonXML writes for these rows (also used by writers of
// files that bundle several tables).
QByteArray tableXmlBytes(const QStringList &attrs, const QString &rowElem,
                         const QString &rootElem, const TableRows &rows,
                         const QString &pathForWarnings);
