#pragma once
// The mutated workbooks of tst_xlsxfuzz, shared with bench/bench_readers,
// which times their reads (the test asserts no time).
#include "ZipPeek.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QVector>

#include <functional>

inline QByteArray fixtureBytes(const QString &name)
{
    QFile f(QString(XLSX_FIXTURES) + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char *const kFixtures[] = {"libreoffice_kept.xlsx", "libreoffice_formula.xlsx",
                                 "openpyxl_sheets.xlsx", "openpyxl_active.xlsx", "inline_rich.xlsx"};

// Members of the fixtures that the reader reads.
inline bool readPart(const QString &name)
{
    return name == "_rels/.rels" || name == "xl/_rels/workbook.xml.rels" || name == "xl/workbook.xml"
           || (name.startsWith("xl/worksheets/sheet") && name.endsWith(".xml"))
           || name == "xl/sharedStrings.xml";
}

// The members of a fixture and which of them the reader reads.
inline QVector<int> readParts(const QVector<QPair<QString, QByteArray>> &members)
{
    QVector<int> parts;
    for (int m = 0; m < members.size(); ++m)
        if (readPart(members[m].first))
            parts << m;
    return parts;
}

// Changes one part: noise characters, cut or repeated stretches, hostile
// markup (entities, column records, many attributes, deep nesting).
// Returns the kind of change (4: huge markup the reader alone judges).
inline int mutatePart(QByteArray &xml, QRandomGenerator &rng)
{
    static const char noise[] = "<>/\"'=&;:#x0123456789AZaz \n!?-[]";
    static const QByteArray hostile[] = {
        "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]>",
        "<col min=\"1\" max=\"16384\" width=\"9\"/>",
        "<x a=\"1\" a=\"2\"/>",
        "&#0;",
        "<c r=\"XFE1\"><v>1</v></c>",
        "<row r=\"1048577\"/>",
        "<c r=\"A1\" t=\"s\"><v>999999</v></c>",
        "<si><t>x</t></si>",
        "<sheet name=\"Лист1\" sheetId=\"9\" r:id=\"rId1\"/>",
        "<Relationship Id=\"rId9\" Type=\"x/worksheet\" Target=\"../../../../etc/passwd\"/>",
    };
    const int kind = int(rng.bounded(5));
    if (kind == 0) {
        for (int k = 0, n = 1 + int(rng.bounded(4)); k < n; ++k)
            xml[int(rng.bounded(xml.size()))] = noise[rng.bounded(int(sizeof(noise) - 1))];
    } else if (kind == 1) {
        xml.truncate(int(rng.bounded(xml.size())));
    } else if (kind == 2) {
        const int at = int(rng.bounded(xml.size())), len = 1 + int(rng.bounded(300));
        xml.insert(at, xml.mid(at, len).repeated(1 + int(rng.bounded(50))));
    } else if (kind == 3) {
        // hostile markup after a tag end
        const int gt = xml.indexOf('>', int(rng.bounded(xml.size())));
        const QByteArray &h = hostile[rng.bounded(int(sizeof(hostile) / sizeof(hostile[0])))];
        xml.insert(gt < 0 ? xml.size() : gt + 1, h.repeated(1 + int(rng.bounded(3000))));
    } else {
        // many attributes or deep nesting
        const int gt = xml.indexOf('>', int(rng.bounded(xml.size())));
        QByteArray h;
        if (rng.bounded(2)) {
            h = "<y";
            for (int a = 0, n = int(rng.bounded(5000)); a < n; ++a)
                h += " a" + QByteArray::number(a) + "=\"1\"";
            h += "/>";
        } else {
            const int n = int(rng.bounded(2000));
            h = QByteArray("<y>").repeated(n) + QByteArray("</y>").repeated(n);
        }
        xml.insert(gt < 0 ? xml.size() : gt + 1, h);
    }
    return kind;
}

// One case of partCases.
struct PartCase
{
    int index = 0;       // of the fixture's cases
    QString label;       // fixture, part, case, kind (and what encode added)
    int kind = 0;        // mutatePart's
    QByteArray part;     // the changed part
    bool encoded = true; // what encode answered
    QByteArray bytes;    // the workbook
};

// For each fixture, `cases` times: one part the reader reads changed by
// mutatePart, then by `encode` when given (which may add to the label),
// packed again with its right checksum (stored; deflated every second case)
// and handed to each.
inline void partCases(QRandomGenerator &rng, int cases,
                      const std::function<bool(QByteArray &xml, QString *label)> &encode,
                      const std::function<void(const PartCase &)> &each)
{
    for (const char *name : kFixtures) {
        const auto members = zipMembers(fixtureBytes(name));
        const QVector<int> parts = readParts(members);
        if (parts.isEmpty())
            continue;
        for (int i = 0; i < cases; ++i) {
            auto changed = members;
            const int m = parts[int(rng.bounded(parts.size()))];
            QByteArray &xml = changed[m].second;
            PartCase c;
            c.index = i;
            c.kind = mutatePart(xml, rng);
            c.label = QString("%1 %2 #%3 kind %4").arg(name, changed[m].first).arg(i).arg(c.kind);
            if (encode)
                c.encoded = encode(xml, &c.label);
            c.part = xml;
            c.bytes = i % 2 ? deflatedZip(changed) : storedZip(changed);
            each(c);
        }
    }
}
