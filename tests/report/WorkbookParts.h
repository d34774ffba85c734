#pragma once
// Test helper: the fixed parts of a hand-made one-sheet workbook.
#include "ZipPeek.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <algorithm>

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

// A part's text in UTF-16, little or big endian, with or without a byte
// order mark; an XML declaration at its start names UTF-16 (one is added
// when `declare` and there is none).
inline QByteArray utf16Part(const QByteArray &utf8, bool bigEndian, bool bom, bool declare = true)
{
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith("<?xml")) {
        const int end = text.indexOf("?>");
        QString decl = text.left(std::max(end, 0));
        const int at = decl.indexOf("encoding");
        const int open = at < 0 ? -1 : decl.indexOf(QRegularExpression("[\"']"), at);
        const int close = open < 0 ? -1 : decl.indexOf(decl.at(open), open + 1);
        if (close > 0)
            decl.replace(open + 1, close - open - 1, "UTF-16");
        else if (at < 0)
            decl += " encoding=\"UTF-16\"";
        if (end > 0)
            text.replace(0, end, decl);
    } else if (declare) {
        text.prepend("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    }
    QByteArray out;
    if (bom)
        out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : qAsConst(text)) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}
