#pragma once
// Test helper: the fixed parts of a hand-made one-sheet workbook.
#include "ZipPeek.h"

#include <QByteArray>

// The package's relationships: the workbook at xl/workbook.xml.
inline const QByteArray kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

// A workbook of one sheet "Лист1", relationship rId1.
inline const QByteArray kBook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// A deflated package whose workbook lists sheet1.xml (the given text)
// `listed` times, as "Лист1", "Лист2", ...
inline QByteArray workbookListing(const QByteArray &sheet, int listed = 1)
{
    QByteArray book = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships\"><sheets>";
    for (int i = 1; i <= listed; ++i)
        book += "<sheet name=\"Лист" + QByteArray::number(i) + "\" sheetId=\""
                + QByteArray::number(i) + "\" r:id=\"rId1\"/>";
    book += "</sheets></workbook>";
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    return deflatedZip({{"_rels/.rels", kRootRels},
                        {"xl/workbook.xml", book},
                        {"xl/_rels/workbook.xml.rels", rels},
                        {"xl/worksheets/sheet1.xml", sheet}});
}
