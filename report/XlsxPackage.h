#pragma once
// Inside the workbook code: what the reader learnt about the package's parts,
// for the in-place editor.
#include "Xlsx.h"

#include <QString>
#include <QStringList>

namespace xlsx {

class ZipArchive;

struct PackageInfo
{
    QString workbookPart;          // e.g. "xl/workbook.xml"
    QStringList sheetParts;        // per sheet, "" for a sheet without a worksheet part
    QStringList sharedStringParts; // shared-string parts read, in order
    int sharedStrings = 0;         // items read from them
};

// Reads the package in zip into out (replaced) and fills info.
ReadStatus readPackage(ZipArchive &zip, Workbook *out, PackageInfo *info);

// A worksheet part larger than three pieces is read in pieces at once; the
// pieces' size (0: two a thread, none below 1 MB), for tests.
void setSheetPieceBytes(int bytes);
// Worksheet parts read in pieces since the start.
qint64 sheetsReadInPieces();

// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
QString relsOf(const QString &part);

// Cell texts in the parts: "_xHHHH_" stands for the character of that code
// (how a carriage return survives XML, whose reader makes every line end a
// line feed), "_x005F_" for the "_" of a text that holds such a sequence.
QString decodeEscapes(const QString &text);
// A text for a string item: a literal "_xHHHH_" in it is kept by escaping its
// "_" (the writer escapes the control characters).
QString escapeLiteralEscapes(const QString &text);

// A cell text for a message: line ends and tabs shown as \r, \n and \t,
// a long text cut, in quotes.
QString quotedCellText(const QString &text);

// "A" for column 1, "AB" for 28; "B7" for row 7, column 2.
QByteArray columnName(int col);
QByteArray cellName(int row, int col);

} // namespace xlsx
