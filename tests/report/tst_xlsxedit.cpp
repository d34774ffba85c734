// Writing into an existing workbook: only the written cells change, every
// other part of the package stays byte for byte, and another program's
// reader still reads the result.
#include "OrcusBook.h"
#include "ReportFiles.h"
#include "TestEnv.h"
#include "Xlsx.h"
#include "WorkbookParts.h"
#include "ZipPeek.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

using namespace xlsx;

namespace {

QString fixture(const QString &name)
{
    return QString(XLSX_FIXTURES) + "/" + name;
}

// The map sorts by part name, so two packages compare equal in keys() whatever the order of their
// archive entries. If a name occurred twice, the later entry would win.
QMap<QString, QByteArray> members(const QByteArray &zip)
{
    QMap<QString, QByteArray> out;
    for (const auto &m : zipMembers(zip))
        out.insert(m.first, m.second);
    return out;
}

// The sheet XML without the <c> elements of the given cells.
QByteArray withoutCells(QByteArray xml, const QStringList &cells)
{
    // One pass per cell, each over the result of the one before. A cell that is not in the sheet
    // matches nothing and leaves the XML as it was.
    for (const QString &c : cells) {
        // The closing quote after the reference keeps A1 from matching A10. The attributes are
        // matched lazily and "/>" is tried before ">", so an empty element such as <c r="A1"
        // s="2"/> ends there instead of running on to the </c> of the next cell. The pattern needs
        // r as the first attribute, and since the dot does not match a line break, a cell with one
        // inside is not found.
        const QRegularExpression re("<c r=\"" + c + "\"[^>]*?(/>|>.*?</c>)");
        xml = QString::fromUtf8(xml).remove(re).toUtf8();
    }
    return xml;
}

// Returns the whole element as written, attributes included, with the same pattern as
// withoutCells(). An absent cell gives an empty string, which the tests use to prove that a cell
// is gone.
QString cellXml(const QByteArray &sheet, const QString &cell)
{
    const QRegularExpression re("<c r=\"" + cell + "\"[^>]*?(/>|>.*?</c>)");
    return re.match(QString::fromUtf8(sheet)).captured(0);
}

// One fixed list serves every package built here, so it names the shared strings and the
// calculation chain even when package() leaves those parts out. Only the relationships from
// bookRels() follow the parts really present.
const QByteArray kTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
    "</Types>";

// The ids are fixed per kind rather than counted, so they stay unique in all four combinations: a
// chain without strings gives rId1 and rId3.
QByteArray bookRels(bool strings, bool chain)
{
    QByteArray r = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (strings)
        r += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    if (chain)
        r += "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/calcChain\" Target=\"calcChain.xml\"/>";
    return r + "</Relationships>";
}

// A package with one sheet; strings: the shared-string table ("" for none).
QByteArray package(const QByteArray &sheetXml, const QByteArray &strings = QByteArray(),
                   const QByteArray &chain = QByteArray())
{
    // The same two emptiness tests decide the relationship and the part, so a relationship to
    // strings or chain is written exactly when its part is added below.
    QVector<QPair<QString, QByteArray>> m{{"[Content_Types].xml", kTypes},
                                          {"_rels/.rels", kRootRels},
                                          {"xl/workbook.xml", kBook},
                                          {"xl/_rels/workbook.xml.rels",
                                           bookRels(!strings.isEmpty(), !chain.isEmpty())},
                                          {"xl/worksheets/sheet1.xml", sheetXml}};
    if (!strings.isEmpty())
        m.append({"xl/sharedStrings.xml", strings});
    if (!chain.isEmpty())
        m.append({"xl/calcChain.xml", chain});
    return storedZip(m);
}

// The text in before lands between the worksheet tag and sheetData. The default dimension covers
// A1 alone, so a test can see it grow when cells are written outside it.
QByteArray sheet(const QByteArray &data, const QByteArray &before = "<dimension ref=\"A1\"/>")
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + before
           + "<sheetData>" + data + "</sheetData></worksheet>";
}

// The second item is rich text: its runs "д" and "ва" read together as "два". The count of 3 is
// fixed and does not follow the sheet a test pairs it with, so what can be checked after an edit
// is by how much the count moved.
const QByteArray kStrings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "count=\"3\" uniqueCount=\"2\"><si><t>один</t></si>"
                            "<si><r><t>д</t></r><r><t>ва</t></r></si></sst>";

// Each tuple is row, column, text, both numbers from 1, so {2, 1, "x"} means A2. An empty text
// empties the cell. From row clearFrom on, cells that are not listed lose their content; the
// default 0 clears nothing.
SheetEdits cells(std::initializer_list<std::tuple<int, int, QString>> list, int clearFrom = 0)
{
    SheetEdits e;
    for (const auto &t : list)
        e.texts[std::get<0>(t)][std::get<1>(t)] = std::get<2>(t);
    e.clearFrom = clearFrom;
    return e;
}

} // namespace

// QTest calls each private slot as a test, apart from the _data one, which feeds rows to the slot
// of the same name. Every test makes its own TestEnv, so none depends on files or notices left by
// another.
class TstXlsxEdit : public QObject
{
    Q_OBJECT
private slots:
    void foreignWorkbookKeepsEverything();
    void stringTableAddedWhenMissing();
    void placesOfNewCellsAndRows_data();
    void placesOfNewCellsAndRows();
    void textsAsCellsHoldThem();
    void numberColumnsWrittenAsNumbers();
    void sharedStringsReusedAndCounted();
    void clearedRowsKeepTheirFormats();
    void droppedCellLeavesTheNextInPlace();
    void tableHeadersFollowTheirCells();
    void formulasCutInTwoAreRefused();
    void replacedFormulaDropsTheChain();
    void unreadableWorkbooksAreNeverWritten();
    void hugeBlankSheetIsRefusedAtOnce();
};

void TstXlsxEdit::foreignWorkbookKeepsEverything()
{
    TestEnv env;
    const QString path = env.path("lo.xlsx");
    QVERIFY(QFile::copy(fixture("libreoffice_kept.xlsx"), path));
    // QFile::copy also copies the permissions of the fixture, which may be read-only. Setting
    // owner read and write makes the copy editable and gives a known mode to compare with at the
    // end.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Must be read before the save, which changes this same file; it is the reference for all
    // comparisons below.
    const QByteArray oldZip = env.readFile("lo.xlsx");
    // two columns of three rows: C2 (a formula) is not written
    QVERIFY(SaveXlsx(path, {{"Название", "Длина"}, {"новое", "12"}, {"ещё", "3"}}));
    QCOMPARE(env.ui.count("notice"), 0);

    const auto before = members(oldZip), after = members(env.readFile("lo.xlsx"));
    // No part was added or lost. This also makes the loop below complete, since it walks only the
    // old names.
    QCOMPARE(after.keys(), before.keys());
    const QString sheet1 = "xl/worksheets/sheet1.xml", strings = "xl/sharedStrings.xml";
    for (const QString &name : before.keys())
        if (name != sheet1 && name != strings)
            QVERIFY2(after[name] == before[name], qPrintable(name));
    // the sheet: only the written cells differ
    const QStringList written{"A1", "B1", "A2", "B2", "A3", "B3"};
    // With the six written cells cut from both versions, the remaining XML has to be identical,
    // including row attributes, column widths and the formulas in column C.
    QCOMPARE(withoutCells(after[sheet1], written), withoutCells(before[sheet1], written));
    // Guards against a save that did nothing, which would pass the comparison above.
    QVERIFY(after[sheet1] != before[sheet1]);
    // The stored result stays 300 although B2 now holds "12": the edit copies the formula cell as
    // it is and recalculates nothing.
    QCOMPARE(cellXml(after[sheet1], "C2"), QString("<c r=\"C2\" s=\"0\" t=\"n\"><f aca=\"false\">B2*2</f><v>300</v></c>"));
    // a written cell keeps its format (bold, filled)
    QVERIFY(cellXml(after[sheet1], "A1").startsWith("<c r=\"A1\" s=\"1\" t=\"s\">"));
    // the shared strings only grow
    const QByteArray oldItems = before[strings].mid(before[strings].indexOf("<si>"));
    QVERIFY(after[strings].contains(oldItems.left(oldItems.indexOf("</sst>"))));
    QVERIFY(after[strings].contains("uniqueCount=\"12\""));

    // read back by us
    Workbook wb;
    // Sheets are counted from 0 here, rows and columns from 1, so cellText(0, 2, 3) is C2 of the
    // first sheet. No number columns were passed to SaveXlsx, which is why "12" comes back as a
    // text.
    QCOMPARE(Workbook::load(path, &wb), ReadStatus::Ok);
    QCOMPARE(wb.cellText(0, 1, 1), QString("Название"));
    QCOMPARE(wb.cellText(0, 2, 2), QString("12"));
    QCOMPARE(wb.cell(0, 2, 2).kind, Cell::Text);  // written as text
    QCOMPARE(wb.cellText(0, 2, 3), QString("300"));
    QCOMPARE(wb.cellText(0, 1, 4), QString("объединено"));
    QCOMPARE(wb.cellText(1, 2, 1), QString("160"));
    // The import leaves out the header row and ends each of the three requested columns with a
    // semicolon. The third value is the stored result of the formula.
    QCOMPARE(LoadXlsx(path, 3), (QStringList{"новое;12;300;", "ещё;3;14;"}));

    // and by another program's reader: formulas, format, second sheet
    OrcusBook book(path);
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QCOMPARE(book.sheetNames(), (QStringList{"Лист1", "Расчет"}));
    QCOMPARE(book.text(0, 1, 1), QString("Название"));
    QCOMPARE(book.text(0, 3, 2), QString("3"));
    QVERIFY(book.isFormula(0, 2, 3));
    QVERIFY(book.isFormula(1, 2, 1));
    QVERIFY(book.bold(0, 1, 1));
    QCOMPARE(book.fill(0, 1, 1), QString("#FFFF00"));
    // the file keeps its permissions
    const QFile::Permissions p = QFile::permissions(path);
    QVERIFY(p.testFlag(QFile::ReadOwner) && p.testFlag(QFile::WriteOwner));
    QVERIFY(!p.testFlag(QFile::ReadGroup) && !p.testFlag(QFile::ReadOther));
    // Hidden files are listed too, so a temporary file left beside the workbook would show up.
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lo.xlsx"});
}

void TstXlsxEdit::stringTableAddedWhenMissing()
{
    // openpyxl writes every string inline and no shared-string table
    TestEnv env;
    const QString path = env.path("o.xlsx");
    QVERIFY(QFile::copy(fixture("openpyxl_sheets.xlsx"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const auto before = members(env.readFile("o.xlsx"));
    QVERIFY(!before.contains("xl/sharedStrings.xml"));
    // "Лист1" is the second sheet here; rows 6 on are cleared
    QVERIFY(SaveXlsx(path, {{"Имя"}, {"А"}, {"Б"}, {"В"}, {"Г"}}));
    const auto after = members(env.readFile("o.xlsx"));
    QVERIFY(after.contains("xl/sharedStrings.xml"));
    // Together with the line above: the string table is the one and only new part.
    QCOMPARE(after.size(), before.size() + 1);
    // Adding a table touches three old parts: the sheet that uses it, the workbook relationships
    // that point to it and the content types that declare it.
    const QStringList edited{"xl/worksheets/sheet2.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml"};
    for (const QString &name : before.keys())
        if (!edited.contains(name))
            QVERIFY2(after[name] == before[name], qPrintable(name));
    // the relationship and the content type are added, nothing else changes
    const QByteArray oldRel = before["xl/_rels/workbook.xml.rels"];
    // Cutting at the closing tag gives the part that must survive as a prefix. What follows it in
    // the new file is then exactly one added relationship and the closing tag; its id may be any
    // number, as the free one depends on the fixture.
    const QByteArray keptRel = oldRel.left(oldRel.indexOf("</Relationships>"));
    const QByteArray rel = after["xl/_rels/workbook.xml.rels"];
    QVERIFY(rel.startsWith(keptRel));
    const QByteArray newRel = rel.mid(keptRel.size());
    QVERIFY(QRegularExpression("^<Relationship Id=\"rId\\d+\" Type=\"http://schemas.openxmlformats.org/"
                               "officeDocument/2006/relationships/sharedStrings\" "
                               "Target=\"sharedStrings.xml\"/></Relationships>$")
                .match(QString::fromUtf8(newRel)).hasMatch());
    const QByteArray oldTypes = before["[Content_Types].xml"];
    const QByteArray keptTypes = oldTypes.left(oldTypes.indexOf("</Types>"));
    QCOMPARE(after["[Content_Types].xml"],
             keptTypes + "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>");
    // The new table starts empty and gets the five texts in row order, so "Имя" has index 0 and
    // "Г" in A5 has index 4.
    const QByteArray s2 = after["xl/worksheets/sheet2.xml"];
    QCOMPARE(cellXml(s2, "A5"), QString("<c r=\"A5\" t=\"s\"><v>4</v></c>"));
    QVERIFY(cellXml(s2, "A6").isEmpty());  // cleared
    QCOMPARE(cellXml(s2, "D4"), cellXml(before["xl/worksheets/sheet2.xml"], "D4"));  // inline kept
    Workbook wb;
    QCOMPARE(Workbook::load(path, &wb), ReadStatus::Ok);
    QCOMPARE(wb.cellText(1, 5, 1), QString("Г"));
    // Only one column was written, so B5 keeps its value even though its row was edited. Clearing
    // reaches whole rows from 6 on, which leaves 5 as the last row.
    QCOMPARE(wb.cellText(1, 5, 2), QString("7"));
    QCOMPARE(wb.cellText(1, 4, 4), QString("  текст  "));
    QCOMPARE(wb.lastRow(1), 5);
    // The sheet is chosen by name: the first sheet keeps its content and stays the active one,
    // while the texts went to the second.
    QCOMPARE(wb.cellText(0, 1, 1), QString("не тот лист"));
    QCOMPARE(wb.activeSheet(), 0);
    // (liborcus finds no cells in openpyxl's workbooks, before or after:
    // their relationship targets are absolute part names)
}

void TstXlsxEdit::placesOfNewCellsAndRows_data()
{
    // The types and names given here must match the QFETCH lines of the test, or the fetch fails
    // at run time. Each row gets the same edit, B1 = "b" and B2 = "x", which become strings 0 and
    // 1 of a new table.
    QTest::addColumn<QByteArray>("sheetXml");
    QTest::addColumn<QByteArray>("expected");  // the new sheetData content
    // B1 goes between A1 and C1, and a whole row 2 is created between rows 1 and 4, as both rows
    // and cells must stay in ascending order. The spans end at 3, not 2, because they have to
    // cover C1 as well.
    QTest::newRow("between cells and rows, spans and dimension grow")
        << sheet("<row r=\"1\" spans=\"1:1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c></row>"
                 "<row r=\"4\"><c r=\"A4\"><v>4</v></c></row>")
        << QByteArray("<row r=\"1\" spans=\"1:3\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
                      "<c r=\"C1\"><v>3</v></c></row><row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c></row>"
                      "<row r=\"4\"><c r=\"A4\"><v>4</v></c></row>");
    // Without r, a cell stands one column after its predecessor and a row one below. Once a row is
    // rewritten its cells get explicit references, so a later insertion or removal cannot shift
    // them. The third row is not edited and stays without any.
    QTest::newRow("positions without r: cells of a changed row get it")
        << sheet("<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row><row><c><v>4</v></c></row>"
                 "<row><c><v>5</v></c></row>")
        << QByteArray("<row><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\"><v>3</v></c></row>"
                      "<row><c r=\"A2\"><v>4</v></c><c r=\"B2\" t=\"s\"><v>1</v></c></row>"
                      "<row><c><v>5</v></c></row>");
    // The self-closed row has to be opened to take a cell and keeps its height; row 2 is appended
    // after it.
    QTest::newRow("empty rows and an empty sheet body")
        << sheet("<row r=\"1\" ht=\"20\"/>") 
        << QByteArray("<row r=\"1\" ht=\"20\"><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
                      "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c></row>");
}

void TstXlsxEdit::placesOfNewCellsAndRows()
{
    QFETCH(QByteArray, sheetXml);
    QFETCH(QByteArray, expected);
    TestEnv env;
    env.writeFile("w.xlsx", package(sheetXml));
    // Loaded before the edit, to be compared with the result at the end.
    Workbook before;
    QCOMPARE(Workbook::load(env.path("w.xlsx"), &before), ReadStatus::Ok);
    QString why;
    const EditStatus st = editWorkbook(env.path("w.xlsx"), "Лист1", cells({{1, 2, "b"}, {2, 2, "x"}}), &why);
    QVERIFY2(st == EditStatus::Ok, qPrintable(why));
    const QByteArray after = zipMember(env.readFile("w.xlsx"), "xl/worksheets/sheet1.xml");
    // 11 is the length of "<sheetData>", so the slice holds only what stands between the two tags.
    const int a = after.indexOf("<sheetData>") + 11, b = after.indexOf("</sheetData>");
    QCOMPARE(after.mid(a, b - a), expected);
    // The dimension is the old A1 widened by the written cells B1 and B2. It is not measured anew:
    // in the first data row the sheet also has C1 and A4, yet the result is still A1:B2.
    QVERIFY(after.contains("<dimension ref=\"A1:B2\"/>"));
    Workbook wb;
    QCOMPARE(Workbook::load(env.path("w.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(wb.cellText(0, 1, 2), QString("b"));
    QCOMPARE(wb.cellText(0, 2, 2), QString("x"));
    // The lambda picks out B1 and B2, the two cells that may differ; the rest of the sheet must
    // read as before.
    QVERIFY(wb.sameCells(before, 0, [](int r, int c) { return c == 2 && r <= 2; }));
    // a sheet body that is one empty element
    env.writeFile("e.xlsx", package("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>"));
    // The single <sheetData/> has to become an opening and a closing tag to hold row 3. This sheet
    // has no dimension element either, so the edit must work without one.
    QCOMPARE(editWorkbook(env.path("e.xlsx"), "Лист1", cells({{3, 1, "z"}})), EditStatus::Ok);
    QCOMPARE(Workbook::load(env.path("e.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(wb.cellText(0, 3, 1), QString("z"));
}

void TstXlsxEdit::textsAsCellsHoldThem()
{
    TestEnv env;
    env.writeFile("w.xlsx", package(sheet(""), kStrings));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Pairs of text written and text expected back. XML 1.0 allows neither the control character 1
    // nor a lone surrogate, so each becomes U+FFFD. A bare carriage return would be read back as a
    // line feed, so it must be escaped to survive. The last text is one UTF-16 unit too long: the
    // limit falls inside the emoji's surrogate pair, and the whole emoji is dropped rather than
    // half of it kept.
    const QVector<QPair<QString, QString>> cases{
        {"  пробелы  ", "  пробелы  "},
        {"a & b < c > d \"e\" 'f'", "a & b < c > d \"e\" 'f'"},
        {"строка\r\nи\tещё", "строка\r\nи\tещё"},
        {QString("x") + QChar(1) + "y", QString("x") + QChar(0xFFFD) + "y"},
        {QString("z") + QChar(0xD800), QString("z") + QChar(0xFFFD)},
        {emoji, emoji},
        {"=1+1", "=1+1"},
        {QString("Ж").repeated(Workbook::kMaxTextLength - 1) + emoji,
         QString("Ж").repeated(Workbook::kMaxTextLength - 1)},
    };
    // All cases go into column A in one edit, case i into row i + 1.
    SheetEdits e;
    for (int i = 0; i < cases.size(); ++i)
        e.texts[i + 1][1] = cases[i].first;
    QCOMPARE(editWorkbook(env.path("w.xlsx"), "Лист1", e), EditStatus::Ok);
    Workbook wb;
    QCOMPARE(Workbook::load(env.path("w.xlsx"), &wb), ReadStatus::Ok);
    for (int i = 0; i < cases.size(); ++i)
        QCOMPARE(wb.cellText(0, i + 1, 1), cases[i].second);
    // "=1+1" must have been stored as a text; a formula would show as an <f> element.
    const QByteArray s = zipMember(env.readFile("w.xlsx"), "xl/worksheets/sheet1.xml");
    QVERIFY(!s.contains("<f"));
}

void TstXlsxEdit::numberColumnsWrittenAsNumbers()
{
    // the exchange workbooks: a plain number of a number column is a number
    // cell (a new workbook shows it with the text's decimals, an existing one
    // keeps the cell's format); a name, a key with a leading zero, a text
    // that is no plain number and the header stay texts; read by liborcus
    TestEnv env;
    // The first row is the header. The others mix plain numbers with texts that only look like
    // numbers: a leading zero, an exponent, too many digits, a point with nothing after it.
    const QVector<QStringList> rows{{"nfid", "название", "энергия", "тангенс"},
                                    {"1", "Ф-1", "1711.900", "0.42"},
                                    {"12", "10", "-5", "0"},
                                    {"007", "Ф-3", "1e3", ""},
                                    {"3", "Ф-4", "0.12345678901234567", "2."}};
    // Columns count from 0 here, unlike in the reader calls below. Column 1 is left out, so its
    // "10" must stay a text.
    const QVector<int> numbers{0, 2, 3};
    // SaveXlsx creates a workbook where there is none and edits one that exists. Both ways must
    // give the same cell kinds, so the second pass puts a file in place first.
    for (const bool existing : {false, true}) {
        const QString path = env.path(existing ? "existing.xlsx" : "new.xlsx");
        if (existing)
            env.writeFile("existing.xlsx", package(sheet(""), kStrings));
        QVERIFY(SaveXlsx(path, rows, numbers));
        OrcusBook book(path);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        const int s = 0;
        const QString where = existing ? "in place" : "new";
        for (int c = 1; c <= 4; ++c)
            QVERIFY2(book.isText(s, 1, c), qPrintable(where));
        QVERIFY(book.isNumber(s, 2, 1) && book.number(s, 2, 1) == 1);
        QVERIFY(book.isText(s, 2, 2));
        QVERIFY(book.isNumber(s, 2, 3) && book.number(s, 2, 3) == 1711.9);
        QVERIFY(book.isNumber(s, 2, 4) && book.number(s, 2, 4) == 0.42);
        QVERIFY(book.isNumber(s, 3, 1) && book.number(s, 3, 1) == 12);
        QVERIFY2(book.isText(s, 3, 2) && book.text(s, 3, 2) == "10", qPrintable(where));
        QVERIFY(book.isNumber(s, 3, 3) && book.number(s, 3, 3) == -5);
        QVERIFY(book.isNumber(s, 3, 4) && book.number(s, 3, 4) == 0);
        QVERIFY(book.isText(s, 4, 1) && book.text(s, 4, 1) == "007");
        QVERIFY(book.isText(s, 4, 3) && book.text(s, 4, 3) == "1e3");
        // An empty text in a number column leaves an empty cell, not a zero.
        QVERIFY(book.isEmpty(s, 4, 4));
        QVERIFY(book.isText(s, 5, 3));  // more digits than a number cell keeps
        QVERIFY(book.isText(s, 5, 4));
        // The format follows each text, not the column: "1711.900" has three decimals and gives
        // 0.000, "0.42" gives 0.00 and "12" gives 0.
        if (!existing) {
            QCOMPARE(book.numberFormat(s, 2, 3), QString("0.000"));
            QCOMPARE(book.numberFormat(s, 2, 4), QString("0.00"));
            QCOMPARE(book.numberFormat(s, 3, 1), QString("0"));
        }
        // read back as the import reads: the numbers' shortest texts
        const QStringList lines = LoadXlsx(path, 4);
        QCOMPARE(lines.value(0), QString("1;Ф-1;1711.9;0.42;"));
        QCOMPARE(lines.value(1), QString("12;10;-5;0;"));
    }
}

void TstXlsxEdit::sharedStringsReusedAndCounted()
{
    TestEnv env;
    env.writeFile("w.xlsx", package(sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                          "<c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>0</v></c></row>"),
                                    kStrings));
    // "один" is in the table already; "два" only as rich text; "три" is new
    QCOMPARE(editWorkbook(env.path("w.xlsx"), "Лист1",
                          cells({{1, 1, "один"}, {1, 2, "два"}, {2, 1, "три"}, {2, 2, "три"}})),
             EditStatus::Ok);
    // Two of the three old references are replaced and four are written, so count goes from 3 to 3
    // - 2 + 4 = 5. Only "два" and "три" are new items, "три" once for both its cells, so
    // uniqueCount goes from 2 to 4. The rich item stays though no cell uses it now, since removing
    // it would shift the indexes after it.
    const QByteArray strings = zipMember(env.readFile("w.xlsx"), "xl/sharedStrings.xml");
    QCOMPARE(strings, QByteArray("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                 "count=\"5\" uniqueCount=\"4\"><si><t>один</t></si>"
                                 "<si><r><t>д</t></r><r><t>ва</t></r></si>"
                                 "<si><t xml:space=\"preserve\">два</t></si>"
                                 "<si><t xml:space=\"preserve\">три</t></si></sst>"));
    Workbook wb;
    QCOMPARE(Workbook::load(env.path("w.xlsx"), &wb), ReadStatus::Ok);
    // C1 was not written and still points to item 0.
    QCOMPARE(wb.cellText(0, 1, 3), QString("один"));
    QCOMPARE(wb.cellText(0, 2, 2), QString("три"));
}

void TstXlsxEdit::clearedRowsKeepTheirFormats()
{
    TestEnv env;
    env.writeFile("w.xlsx", package(sheet("<row r=\"1\"><c r=\"A1\" s=\"2\"><v>1</v></c></row>"
                                          "<row r=\"2\" ht=\"30\" customHeight=\"1\"><c r=\"A2\" s=\"3\"><v>2</v></c><c r=\"B2\"><v>5</v></c></row>"
                                          "<row r=\"7\"><c r=\"F7\" t=\"s\"><v>0</v></c></row>"),
                                    kStrings));
    // Row 1 gets "h", and everything from row 2 on is cleared.
    QCOMPARE(editWorkbook(env.path("w.xlsx"), "Лист1", cells({{1, 1, "h"}}, 2)), EditStatus::Ok);
    const QByteArray zip = env.readFile("w.xlsx");
    const QByteArray s = zipMember(zip, "xl/worksheets/sheet1.xml");
    // A2 stays as an empty element because it carries a format, while B2 and F7 have none and go.
    // The rows themselves stay, with their height.
    QVERIFY(s.contains("<row r=\"2\" ht=\"30\" customHeight=\"1\"><c r=\"A2\" s=\"3\"/></row><row r=\"7\"></row>"));
    // The table's count is adjusted by the change: "h" adds a reference and F7 gives one up, so it
    // stays 3. A recount of the sheet would give 1.
    QVERIFY(zipMember(zip, "xl/sharedStrings.xml").contains("count=\"3\""));  // +1 -1
    Workbook wb;
    QCOMPARE(Workbook::load(env.path("w.xlsx"), &wb), ReadStatus::Ok);
    // An empty cell with a format and a row without cells do not count as content.
    QCOMPARE(wb.lastRow(0), 1);
    QCOMPARE(wb.cellText(0, 1, 1), QString("h"));
}

void TstXlsxEdit::droppedCellLeavesTheNextInPlace()
{
    // cells without r: the one emptied goes, the next keeps its column
    TestEnv env;
    env.writeFile("w.xlsx", package(sheet("<row><c><v>1</v></c><c><v>2</v></c></row>")));
    QCOMPARE(editWorkbook(env.path("w.xlsx"), "Лист1", cells({{1, 1, ""}})), EditStatus::Ok);
    const QByteArray s = zipMember(env.readFile("w.xlsx"), "xl/worksheets/sheet1.xml");
    // Without r="B1" the remaining cell would be the first in its row and would be read as A1.
    QVERIFY(s.contains("<sheetData><row><c r=\"B1\"><v>2</v></c></row></sheetData>"));
    Workbook wb;
    QCOMPARE(Workbook::load(env.path("w.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(wb.cell(0, 1, 1).kind, Cell::Empty);
    QCOMPARE(wb.cellText(0, 1, 2), QString("2"));
}

void TstXlsxEdit::tableHeadersFollowTheirCells()
{
    const QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"B2\"><v>6</v></c></row>";
    const QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<si><t>Имя</t></si><si><t>Длина</t></si></sst>";
    // The table covers A1:B2 with its headers in row 1. Each column name repeats the text of its
    // header cell, and spreadsheet programs expect the two to agree, so an edit of A1 or B1 has to
    // reach this part too.
    const QByteArray table =
        "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
        "name=\"T1\" displayName=\"T1\" ref=\"A1:B2\"><autoFilter ref=\"A1:B2\"/>"
        "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Имя\"/><tableColumn id=\"2\" "
        "name=\"Длина\"/></tableColumns><tableStyleInfo name=\"TableStyleMedium9\"/></table>";
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/table\" Target=\"../tables/table1.xml\"/></Relationships>";
    // package() knows nothing of tables, so its result is unpacked, the table and the sheet's
    // relationship to it are added, and the whole is packed again.
    auto parts = zipMembers(package(sheet(data), strings));
    parts.append({"xl/worksheets/_rels/sheet1.xml.rels", rels});
    parts.append({"xl/tables/table1.xml", table});
    const QByteArray zip = storedZip(parts);
    struct Case {
        const char *name;
        SheetEdits edits;
        EditStatus status;
        QByteArray columns;
    };
    // Column names stand in an attribute, so quotes are escaped as well as & and <. A table needs
    // a distinct, non-empty name for each column: emptying A1, making it equal to B1 or clearing
    // from row 1 on would break that, so these edits are refused.
    const Case cases[] = {
        {"header renamed", cells({{1, 2, "Длина, \"км\" & <м>"}, {2, 2, "7"}}), EditStatus::Ok,
         "<tableColumn id=\"1\" name=\"Имя\"/><tableColumn id=\"2\" "
         "name=\"Длина, &quot;км&quot; &amp; &lt;м&gt;\"/>"},
        {"body only", cells({{2, 1, "x"}}), EditStatus::Ok,
         "<tableColumn id=\"1\" name=\"Имя\"/><tableColumn id=\"2\" name=\"Длина\"/>"},
        {"header emptied", cells({{1, 1, ""}}), EditStatus::Refused, ""},
        {"two headers alike", cells({{1, 1, "Длина"}}), EditStatus::Refused, ""},
        {"header cleared", cells({}, 1), EditStatus::Refused, ""},
    };
    for (const Case &c : cases) {
        TestEnv env;
        env.writeFile("w.xlsx", zip);
        QCOMPARE(editWorkbook(env.path("w.xlsx"), "Лист1", c.edits), c.status);
        const QByteArray after = env.readFile("w.xlsx");
        // A refusal must leave the file byte for byte as it was; there is no new table to look at
        // then.
        if (c.status != EditStatus::Ok) {
            QVERIFY2(after == zip, c.name);
            continue;
        }
        const QByteArray t = zipMember(after, "xl/tables/table1.xml");
        QVERIFY2(t.contains("<tableColumns count=\"2\">" + c.columns + "</tableColumns>"), t.constData());
        QCOMPARE(zipMember(after, "xl/worksheets/_rels/sheet1.xml.rels"), rels);
    }
    // a sheet in UTF-16 is read, but not edited
    TestEnv env;
    QByteArray utf16 = "\xFF\xFE";
    const QString text = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + sheet(data));
    // utf16() gives the units in the machine's own byte order, so the mark FF FE fits on a
    // little-endian machine. Each unit takes two bytes, hence the doubled size.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // Packed without the table this time, so that the refusal below can come only from the
    // encoding.
    parts = zipMembers(package(utf16, strings));
    env.writeFile("u.xlsx", storedZip(parts));
    Workbook wb;
    QCOMPARE(Workbook::load(env.path("u.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(wb.cellText(0, 1, 2), QString("Длина"));
    const QByteArray before = env.readFile("u.xlsx");
    QCOMPARE(editWorkbook(env.path("u.xlsx"), "Лист1", cells({{1, 1, "x"}})), EditStatus::Refused);
    QCOMPARE(env.readFile("u.xlsx"), before);
}

void TstXlsxEdit::formulasCutInTwoAreRefused()
{
    struct Case {
        const char *name;
        QByteArray data;
        SheetEdits edits;
        EditStatus status;
    };
    // A1 holds the formula for the whole range A1:A3; A2 and A3 only refer to it by si.
    // Overwriting A1 alone would leave them without a formula, while A3 can go on its own.
    const QByteArray shared = "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>2</v></c></row>"
                              "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
                              "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>";
    // C1 holds the array formula for C1:C2, and C2 has nothing but a value. That C2 belongs to the
    // array can be told only from the ref in C1.
    const QByteArray array = "<row r=\"1\"><c r=\"C1\"><f t=\"array\" ref=\"C1:C2\">A1:A2*2</f><v>2</v></c></row>"
                             "<row r=\"2\"><c r=\"C2\"><v>4</v></c></row>";
    // A group may be replaced as a whole, by writing or by clearing: in "whole shared range" A1
    // and A2 are written and A3 falls to clearFrom 3. Writing beside an array is allowed, even
    // into A1, which its formula reads.
    const Case cases[] = {
        {"shared master alone", shared, cells({{1, 1, "x"}}), EditStatus::Refused},
        {"shared dependent alone", shared, cells({{3, 1, "x"}}), EditStatus::Ok},
        {"whole shared range", shared, cells({{1, 1, "x"}, {2, 1, "y"}}, 3), EditStatus::Ok},
        {"part of an array", array, cells({{2, 3, "x"}}), EditStatus::Refused},
        {"array master alone", array, cells({{1, 3, "x"}}), EditStatus::Refused},
        {"whole array", array, cells({{1, 3, "x"}, {2, 3, "y"}}), EditStatus::Ok},
        {"array kept beside", array, cells({{1, 1, "x"}, {2, 2, "y"}}), EditStatus::Ok},
    };
    for (const Case &c : cases) {
        TestEnv env;
        const QByteArray zip = package(sheet(c.data));
        env.writeFile("w.xlsx", zip);
        QCOMPARE(editWorkbook(env.path("w.xlsx"), "Лист1", c.edits), c.status);
        if (c.status != EditStatus::Ok)
            QVERIFY2(env.readFile("w.xlsx") == zip, c.name);
        // Checked after refusals and successful edits alike: the file must still load.
        Workbook wb;
        QCOMPARE(Workbook::load(env.path("w.xlsx"), &wb), ReadStatus::Ok);
    }
    // through the export: the user is told, nothing changes
    TestEnv env;
    // The export writes one row of one column, so it would replace A1, which holds the shared
    // formula, and leave B1 depending on it.
    const QByteArray zip = package(sheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:B1\" si=\"0\">C1*2</f><v>2</v></c>"
                                         "<c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"));
    env.writeFile("w.xlsx", zip);
    QVERIFY(!SaveXlsx(env.path("w.xlsx"), {{"x"}}));
    QCOMPARE(env.readFile("w.xlsx"), zip);
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.events[0].text.startsWith("Невозможно создать файл " + env.path("w.xlsx")));
}

void TstXlsxEdit::replacedFormulaDropsTheChain()
{
    TestEnv env;
    // The chain lists the cells with formulas, here only B1. An entry for a cell that no longer
    // has a formula would make the workbook inconsistent, which is why the part must go when B1 is
    // overwritten.
    const QByteArray chain = "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<c r=\"B1\" i=\"1\"/></calcChain>";
    env.writeFile("w.xlsx", package(sheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>A1*2</f><v>4</v></c></row>"),
                                    QByteArray(), chain));
    // a value elsewhere keeps the chain
    QCOMPARE(editWorkbook(env.path("w.xlsx"), "Лист1", cells({{1, 1, "x"}})), EditStatus::Ok);
    QVERIFY(members(env.readFile("w.xlsx")).contains("xl/calcChain.xml"));
    // the formula replaced: chain, its relationship and content type go
    QCOMPARE(editWorkbook(env.path("w.xlsx"), "Лист1", cells({{1, 2, "y"}})), EditStatus::Ok);
    // This second edit works on the result of the first. A part, its relationship and its content
    // type must go together, as a relationship to an absent part would damage the package; the
    // entries of the sheet must stay.
    const auto m = members(env.readFile("w.xlsx"));
    QVERIFY(!m.contains("xl/calcChain.xml"));
    QVERIFY(!m["xl/_rels/workbook.xml.rels"].contains("calcChain"));
    QVERIFY(m["xl/_rels/workbook.xml.rels"].contains("worksheets/sheet1.xml"));
    QVERIFY(!m["[Content_Types].xml"].contains("calcChain"));
    QVERIFY(m["[Content_Types].xml"].contains("/xl/worksheets/sheet1.xml"));
    Workbook wb;
    QCOMPARE(Workbook::load(env.path("w.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(wb.cellText(0, 1, 2), QString("y"));
    // A second reader confirms that the package still holds together without the chain.
    OrcusBook book(env.path("w.xlsx"));
    QVERIFY2(book.ok(), qPrintable(book.error()));
    QCOMPARE(book.text(0, 1, 2), QString("y"));
}

void TstXlsxEdit::unreadableWorkbooksAreNeverWritten()
{
    TestEnv env;
    // An edit never creates a workbook: a missing file has its own status and stays missing.
    QCOMPARE(editWorkbook(env.path("нет.xlsx"), "Лист1", cells({{1, 1, "x"}})), EditStatus::Missing);
    QVERIFY(!QFile::exists(env.path("нет.xlsx")));
    const QByteArray good = package(sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    // In order: no zip at all; a zip without its last 30 bytes, which takes away the end record a
    // reader starts from; a sheet with an unclosed <c>; and a sheet with a DOCTYPE, which is
    // turned down although its XML is well formed.
    const QVector<QByteArray> bad{"не книга", good.left(good.size() - 30),
                                  package(sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")),
                                  package("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]>" + sheet(""))};
    for (const QByteArray &b : bad) {
        env.writeFile("b.xlsx", b);
        QCOMPARE(editWorkbook(env.path("b.xlsx"), "Лист1", cells({{1, 1, "x"}})), EditStatus::Unreadable);
        QCOMPARE(env.readFile("b.xlsx"), b);
    }
    // rows out of order: not a sheet we can follow; left alone
    const QByteArray odd = package(sheet("<row r=\"3\"><c r=\"A3\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"));
    env.writeFile("o.xlsx", odd);
    // The XML itself is well formed, so the status is Refused and not Unreadable as above.
    QCOMPARE(editWorkbook(env.path("o.xlsx"), "Лист1", cells({{1, 1, "x"}})), EditStatus::Refused);
    QCOMPARE(env.readFile("o.xlsx"), odd);
    // Neither the missing workbook nor any temporary file has appeared after all the failed edits.
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"b.xlsx", "o.xlsx"}));
}

void TstXlsxEdit::hugeBlankSheetIsRefusedAtOnce()
{
    // a small file whose sheet unpacks beyond what an edit takes: refused
    // before the work, the file as it was
    TestEnv env;
    // The cast is for the int arithmetic and the QByteArray size below.
    const int limit = int(Workbook::kMaxEditUnpackedSize);
    const QByteArray start = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    // The blanks stand between the row and the end of sheetData, where they mean nothing, so size
    // is the only thing wrong with this workbook. They alone exceed the limit by 1024 bytes.
    const QByteArray big = package(sheet(start + QByteArray(limit + 1024, ' ')));
    env.writeFile("big.xlsx", big);
    QString why;
    QCOMPARE(editWorkbook(env.path("big.xlsx"), "Лист1", cells({{1, 1, "x"}}), &why),
             EditStatus::TooLarge);
    // The reason handed back names the size in megabytes, so a caller can show it to the user.
    QVERIFY(why.contains("МБ"));
    QCOMPARE(env.readFile("big.xlsx"), big);
    // the export says why it did not write
    QVERIFY(!SaveXlsx(env.path("big.xlsx"), {{"a"}}));
    QVERIFY(env.ui.has("notice", "слишком велика"));
    QCOMPARE(env.readFile("big.xlsx"), big);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstXlsxEdit)
#include "tst_xlsxedit.moc"
