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

// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
QString relsOf(const QString &part);

} // namespace xlsx
