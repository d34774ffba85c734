/*
 * Checks the spreadsheet code from outside: numbers as text, reading workbooks, writing them and
 * reading them back, and refusing damaged or oversized input with a status. Input comes from
 * fixture files, from packages put together in memory out of XML strings, and from workbooks saved
 * into a test's own TestEnv folder. Written files are checked twice over, by loading them again
 * and, for formats and widths, by looking at the XML inside the package. The tests share no
 * fields, so each builds its own Workbook and they can run alone or in any order. Randomised
 * damage uses fixed seeds, so a failing run repeats exactly.
 */
#include "TestEnv.h"
#include "Xlsx.h"
#include "WorkbookParts.h"
#include "ZipPeek.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>

using namespace xlsx;

namespace {

// XLSX_FIXTURES has to be a string literal given by the build; it is the folder of the sample
// workbooks.
QString fixture(const QString &name)
{
    return QString(XLSX_FIXTURES) + "/" + name;
}

// A file that can't be opened gives an empty array, just like an empty file. Callers therefore
// check for content, or for the number of zip members, before using the bytes, so that a missing
// fixture fails the test instead of passing as damaged input.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Names in sheet order, so that one comparison checks the number of sheets, their names and their
// order.
QStringList sheetNames(const Workbook &wb)
{
    QStringList names;
    for (int i = 0; i < wb.sheetCount(); ++i)
        names << wb.sheetName(i);
    return names;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot ending in _data is not a
// test: it fills the table of rows for the slot of the same name without the suffix, which then
// runs once for each row. A new test has to be declared here to run at all.
class TstXlsx : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void readsOpenpyxlWorkbook();
    void readsLibreOfficeWorkbook();
    void readsRichInlineString();
    void activeSheetWithoutList1();
    void roundTrip();
    void lineEndsAndEscapesRoundTrip();
    void escapesOfOtherWritersRead();
    void cellNotWrittenSaysWhich();
    void formatsReachThePackage();
    void columnWidthsSurviveRewrites();
    void sheetNamesChecked();
    void sheetsJoinedAsWrittenInTurn();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void damagedBytesNeverCrash();
    void handMadeParts_data();
    void handMadeParts();
    void damagedXmlNeverCrashes();
    void failedSaveKeepsOldFile();
    void workIsBounded_data();
    void workIsBounded();
    void columnRecordsAreRanges();
    void partEncodings_data();
    void partEncodings();
    void everyPartInUtf16();
    void hostileUtf16WorkbookRefused();
    void longTextsCutWholeCharacters();
    void largePartsKeepTheWindowTold();
    void clearFreesOnlyItsOwnCells();
    void largeTextPartsReadWhole();
};

void TstXlsx::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("150") << 150.0 << "150";
    QTest::newRow("-2.5") << -2.5 << "-2.5";
    QTest::newRow("0.001") << 0.001 << "0.001";
    QTest::newRow("big") << 1234567.125 << "1234567.125";
    QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333";
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("zero") << 0.0 << "0";
    // The sign of a negative zero is dropped, so a sheet doesn't show "-0".
    QTest::newRow("minus zero") << -0.0 << "0";
    // These two rows pin where plain digits end: 1e20 is still written out in full, 1e21 is the
    // first power of ten in exponent form.
    QTest::newRow("1e20") << 1e20 << "100000000000000000000";
    QTest::newRow("1e21") << 1e21 << "1e+21";
}

void TstXlsx::numbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numberText(value), text);
}

// The sheet wanted here is neither first nor active, so it has to be found by name; A1 of the
// active sheet holds a text that would give away a mix-up. The sheet also covers leading and
// trailing spaces, booleans read as "true" and "false", and a gap in the rows.
void TstXlsx::readsOpenpyxlWorkbook()
{
    Workbook wb;
    QCOMPARE(Workbook::load(fixture("openpyxl_sheets.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(sheetNames(wb), (QStringList{"Сводка", "Лист1"}));
    QCOMPARE(wb.activeSheet(), 0);
    QCOMPARE(wb.cellText(0, 1, 1), QString("не тот лист"));
    const int s = wb.sheetIndex("Лист1");
    QCOMPARE(s, 1);
    QCOMPARE(wb.cellText(s, 1, 1), QString("Название"));
    QCOMPARE(wb.cellText(s, 2, 1), QString("  ТП-1  "));
    QCOMPARE(wb.cell(s, 2, 2).kind, Cell::Number);
    QCOMPARE(wb.cellText(s, 2, 2), QString("0.1"));
    QCOMPARE(wb.cellText(s, 2, 3), QString("150"));
    QCOMPARE(wb.cellText(s, 2, 4), QString("true"));
    QCOMPARE(wb.cellText(s, 3, 4), QString("false"));
    QCOMPARE(wb.cellText(s, 3, 3), QString("1234567.125"));
    QCOMPARE(wb.cellText(s, 4, 2), QString("0.001"));
    // An absent cell reads as Empty and doesn't end the sheet: B5 beside it and A6 below it are
    // still found, and the last row counts as 6.
    QCOMPARE(wb.cell(s, 5, 1).kind, Cell::Empty);
    QCOMPARE(wb.cellText(s, 5, 2), QString("7"));
    QCOMPARE(wb.cellText(s, 6, 1), QString("после пустой"));
    QCOMPARE(wb.lastRow(s), 6);
}

void TstXlsx::readsLibreOfficeWorkbook()
{
    Workbook wb;
    QCOMPARE(Workbook::load(fixture("libreoffice_formula.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(sheetNames(wb), (QStringList{"Итоги", "Лист1"}));
    QCOMPARE(wb.activeSheet(), 0);
    QCOMPARE(wb.cellText(0, 1, 1), QString("первый лист"));
    // shared strings, one of them in three rich-text runs
    QCOMPARE(wb.cellText(1, 1, 3), QString("Удвоено"));
    QCOMPARE(wb.cellText(1, 2, 1), QString("Жирный текст"));
    // formulas give their cached values
    QCOMPARE(wb.cell(1, 2, 3).kind, Cell::Number);
    QCOMPARE(wb.cellText(1, 2, 3), QString("300"));
    QCOMPARE(wb.cellText(1, 3, 3), QString("0.1 кВт"));
    QCOMPARE(wb.cellText(1, 3, 2), QString("0.1"));
}

void TstXlsx::readsRichInlineString()
{
    Workbook wb;
    QCOMPARE(Workbook::load(fixture("inline_rich.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(wb.cellText(1, 3, 1), QString("Ф-2"));
    QCOMPARE(wb.cellText(1, 2, 1), QString("  ТП-1  "));
}

// With no sheet named "Лист1", the active sheet stored in the file has to come through, here the
// second one, index 1. A reader that fell back to the first sheet would fail.
void TstXlsx::activeSheetWithoutList1()
{
    Workbook wb;
    QCOMPARE(Workbook::load(fixture("openpyxl_active.xlsx"), &wb), ReadStatus::Ok);
    QCOMPARE(sheetNames(wb), (QStringList{"Первый", "Данные"}));
    QCOMPARE(wb.activeSheet(), 1);
    QCOMPARE(wb.cellText(1, 2, 1), QString("активный"));
}

// Takes one workbook through write, save and load. Sheets are counted from 0, rows and columns
// from 1. The writes expected to fail are mixed in with the good ones to show that a refused write
// returns false and leaves the workbook usable.
void TstXlsx::roundTrip()
{
    TestEnv env;
    Workbook wb;
    const int a = wb.addSheet("Форма 1");
    const int b = wb.addSheet("Потери по РЭС");
    QCOMPARE(a, 0);
    QCOMPARE(b, 1);
    CellFormat head;
    head.bold = true;
    head.fontSize = 14;
    head.setBorders(true);
    head.fillRgb = 0xDEECFC;
    head.align = CellFormat::AlignCenter;
    QVERIFY(wb.writeText(a, 1, 1, "Название", head));
    // A text that starts with "=" has to stay text. The check after loading looks at the cell's
    // kind as well as its characters, since a formula could show the same characters.
    QVERIFY(wb.writeText(a, 2, 1, "=1+2"));
    QVERIFY(wb.writeNumber(a, 2, 2, 0.1));
    QVERIFY(wb.writeNumber(a, 2, 3, -12345.678));
    QVERIFY(wb.writeText(a, 3, 1, QString("многострочный\nтекст")));
    QVERIFY(wb.writeBlank(a, 5, 2, head));
    QVERIFY(wb.setColumnWidth(a, 1, 40));
    QVERIFY(wb.writeText(b, 100, 30, "далеко"));
    // Row 0 doesn't exist, because rows start at 1; the next line names a sheet that was not
    // added.
    QVERIFY(!wb.writeText(b, 0, 1, "x"));
    QVERIFY(!wb.writeText(5, 1, 1, "x"));
    // NaN has no form in a cell, so it is refused. A1 already holds "Название", and the check
    // after loading shows that the refused number did not replace it.
    QVERIFY(!wb.writeNumber(a, 1, 1, qQNaN()));
    wb.setActiveSheet(b);
    const QString path = env.path("Архив потерь.xlsx");
    QVERIFY(wb.save(path));
    // Hidden files are listed too, so a temporary file left behind by the save would make the list
    // differ.
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Архив потерь.xlsx"});

    Workbook back;
    QCOMPARE(Workbook::load(path, &back), ReadStatus::Ok);
    QCOMPARE(sheetNames(back), (QStringList{"Форма 1", "Потери по РЭС"}));
    QCOMPARE(back.activeSheet(), 1);
    QCOMPARE(back.cellText(0, 1, 1), QString("Название"));
    QCOMPARE(back.cell(0, 2, 1).kind, Cell::Text);
    QCOMPARE(back.cellText(0, 2, 1), QString("=1+2"));
    QCOMPARE(back.cell(0, 2, 2).kind, Cell::Number);
    QCOMPARE(back.cellText(0, 2, 2), QString("0.1"));
    QCOMPARE(back.cellText(0, 2, 3), QString("-12345.678"));
    QCOMPARE(back.cellText(0, 3, 1), QString("многострочный\nтекст"));
    // A blank cell written only for its format reads back as Empty: it has a place in the file but
    // no value.
    QCOMPARE(back.cell(0, 5, 2).kind, Cell::Empty);
    QCOMPARE(back.cellText(1, 100, 30), QString("далеко"));
}

namespace {

// Texts a cell must give back as they are: line ends (a carriage return
// does not survive XML as a character), tabs, and texts that look like the
// escapes that carry them.
const QStringList kAwkwardTexts{"Ф-1\rВосток", "Ф-2\r\nЗапад", "Ф-3\nЮг", "Ф-4\tСевер", "\r",
                                "_x000D_", "a_x005F_b", "__x0041__", "_x00e4_", "_xZZZZ_",
                                "_x000", " ведущий и хвостовой\t"};

} // namespace

void TstXlsx::lineEndsAndEscapesRoundTrip()
{
    TestEnv env;
    Workbook wb;
    const int s = wb.addSheet("Лист1");
    for (int i = 0; i < kAwkwardTexts.size(); ++i)
        QVERIFY(wb.writeText(s, i + 1, 1, kAwkwardTexts[i]));
    // a new workbook
    const QString path = env.path("w.xlsx");
    QString error;
    QVERIFY2(wb.save(path, &error), qPrintable(error));
    Workbook back;
    QCOMPARE(Workbook::load(path, &back), ReadStatus::Ok);
    for (int i = 0; i < kAwkwardTexts.size(); ++i)
        QCOMPARE(back.cellText(0, i + 1, 1), kAwkwardTexts[i]);
    // written into the existing one, next to the texts written before
    SheetEdits e;
    // The edit fills columns 2 and 3 and leaves column 1 alone, so the reload checks both the new
    // texts and that the old ones survive. Column 3 takes the list backwards: with 12 texts, row 1
    // gets the last one, index 11, so that each row holds different texts side by side.
    for (int i = 0; i < kAwkwardTexts.size(); ++i) {
        e.texts[i + 1][2] = kAwkwardTexts[i];
        e.texts[i + 1][3] = kAwkwardTexts[kAwkwardTexts.size() - 1 - i];
    }
    QCOMPARE(editWorkbook(path, "Лист1", e, &error), EditStatus::Ok);
    QCOMPARE(Workbook::load(path, &back), ReadStatus::Ok);
    for (int i = 0; i < kAwkwardTexts.size(); ++i) {
        QCOMPARE(back.cellText(0, i + 1, 1), kAwkwardTexts[i]);
        QCOMPARE(back.cellText(0, i + 1, 2), kAwkwardTexts[i]);
        QCOMPARE(back.cellText(0, i + 1, 3), kAwkwardTexts[kAwkwardTexts.size() - 1 - i]);
    }
}

void TstXlsx::cellNotWrittenSaysWhich()
{
    // a text that fills a cell and then grows by its escapes: the library
    // refuses it, and the failure names the cell
    TestEnv env;
    Workbook wb;
    const int s = wb.addSheet("Лист1");
    // Each "_x0041_" is 7 characters, so the text fits the limit and writeText accepts it. On
    // saving, the leading "_" has to be escaped as "_x005F_", which makes 13 characters of every 7
    // and takes the text over the limit. The error can therefore only come from save, not from the
    // write.
    QVERIFY(wb.writeText(s, 3, 2, QString("_x0041_").repeated(Workbook::kMaxTextLength / 7)));
    QString error;
    QVERIFY(!wb.save(env.path("w.xlsx"), &error));
    QVERIFY2(error.contains("«Лист1», ячейка B3"), qPrintable(error));
    // A save that fails leaves no file under the target name, not even a partial one.
    QVERIFY(!QFile::exists(env.path("w.xlsx")));
}

// Reads the XML of the package itself, because loading the file again would not show fonts, fills
// or borders. The matches are on exact text, so they also depend on how the writer orders
// attributes and spells empty elements.
void TstXlsx::formatsReachThePackage()
{
    TestEnv env;
    Workbook wb;
    const int s = wb.addSheet("Лист1");
    CellFormat f;
    f.bold = true;
    f.fontSize = 14;
    f.borderLeft = f.borderBottom = true;
    f.fillRgb = 0xDEECFC;
    f.align = CellFormat::AlignRight;
    wb.writeText(s, 1, 1, "x", f);
    wb.writeBlank(s, 2, 2, f);
    wb.writeText(s, 3, 1, "=SUM(A1:A2)");
    wb.setColumnWidth(s, 3, 25.5);
    QVERIFY(wb.save(env.path("f.xlsx")));
    const QByteArray zip = env.readFile("f.xlsx");
    const QString styles = QString::fromUtf8(zipMember(zip, "xl/styles.xml"));
    const QString sheet = QString::fromUtf8(zipMember(zip, "xl/worksheets/sheet1.xml"));
    QVERIFY2(!styles.isEmpty() && !sheet.isEmpty(), "package members missing");
    QVERIFY(styles.contains("<b/>"));
    QVERIFY(styles.contains("<sz val=\"14\"/>"));
    QVERIFY(styles.contains("patternType=\"solid\""));
    // Colours are stored as ARGB: the 0xDEECFC set above, with an opaque FF in front.
    QVERIFY(styles.contains("FFDEECFC"));
    QVERIFY(styles.contains("<left style=\"thin\">"));
    QVERIFY(styles.contains("<bottom style=\"thin\">"));
    // Only the left and bottom borders were asked for, so the right one has to be there as an
    // empty element, without a style.
    QVERIFY(styles.contains("<right/>"));
    QVERIFY(styles.contains("horizontal=\"right\""));
    // The file may hold the width as given or with the padding added: 25.5 plus 5/7 is about
    // 26.21. Either form is accepted.
    QVERIFY(sheet.contains("width=\"25.5")  || sheet.contains("width=\"26.2"));
    // the styled empty cell is there with its format; no formulas anywhere
    QVERIFY(QRegularExpression("<c r=\"B2\" s=\"[1-9]\"/>").match(sheet).hasMatch());
    QVERIFY(!sheet.contains("<f>"));
    // Shows that the "=SUM" text went to the shared strings, as any other text does.
    QVERIFY(sheet.contains("t=\"s\""));
}

// Widths are stored in the file with padding added, which the reader has to take off again. If it
// didn't, each load and save would widen the columns a little.
void TstXlsx::columnWidthsSurviveRewrites()
{
    TestEnv env;
    Workbook wb;
    const int s = wb.addSheet("Лист1");
    wb.setColumnWidth(s, 1, 40);
    wb.setColumnWidth(s, 3, 12.5);
    wb.writeText(s, 1, 1, "x");
    QVERIFY(wb.save(env.path("a.xlsx")));
    const QByteArray first = zipMember(env.readFile("a.xlsx"), "xl/worksheets/sheet1.xml");
    QVERIFY(first.contains("<col "));

    Workbook back;
    QCOMPARE(Workbook::load(env.path("a.xlsx"), &back), ReadStatus::Ok);
    QVERIFY(qAbs(back.columnWidth(0, 1) - 40) < 0.1);
    QVERIFY(qAbs(back.columnWidth(0, 3) - 12.5) < 0.1);
    // Column 2 was given no width and reads as 0, the mark of a default width, though it lies
    // between two columns that have one.
    QCOMPARE(back.columnWidth(0, 2), 0.0);
    // saved again: the same widths, not wider by the padding each time
    QVERIFY(back.save(env.path("b.xlsx")));
    const QByteArray second = zipMember(env.readFile("b.xlsx"), "xl/worksheets/sheet1.xml");
    const QRegularExpression colRx("<cols>.*</cols>");
    const QString cols1 = colRx.match(QString::fromUtf8(first)).captured(0);
    QVERIFY(!cols1.isEmpty());
    // Compares the whole cols element of the two packages as text, so that even a small drift of a
    // width, or a record split in two, shows up. The check above makes sure that two empty matches
    // can't pass as equal.
    QCOMPARE(colRx.match(QString::fromUtf8(second)).captured(0), cols1);
}

// A refused name returns -1 and uses up no index: after five refusals the next good name still
// becomes sheet 1. Names are compared without regard to case, and the length limit lies between 31
// characters, accepted, and 32, refused.
void TstXlsx::sheetNamesChecked()
{
    Workbook wb;
    QCOMPARE(wb.addSheet("Лист1"), 0);
    QCOMPARE(wb.addSheet("лист1"), -1);
    QCOMPARE(wb.addSheet(""), -1);
    QCOMPARE(wb.addSheet("a/b"), -1);
    QCOMPARE(wb.addSheet("a[1]"), -1);
    QCOMPARE(wb.addSheet(QString(32, QChar(0x0416))), -1);
    QCOMPARE(wb.addSheet(QString(31, QChar(0x0416))), 1);
}

void TstXlsx::sheetsJoinedAsWrittenInTurn()
{
    // three sheets written into one book, and each into a book of its own
    // then joined: the same package, part for part (formats in the order
    // first used, shared strings in the order of the cells, active sheet)
    auto fill = [](Workbook &wb, int which) {
        const int s = wb.addSheet(QString("Лист%1").arg(which + 1));
        CellFormat bold, fill3, border;
        bold.bold = true;
        fill3.fillRgb = 0x112233 * (which + 1);
        fill3.numberFormat = "0." + QString(which + 1, '0');
        border.setBorders(true);
        for (int r = 1; r <= 40; ++r) {
            wb.writeText(s, r, 1, QString("строка %1").arg(r % 7), r % 2 ? bold : border);
            wb.writeNumber(s, r, 2, r * 1.25 + which, fill3);
            wb.writeNumber(s, r, 3, -r, which == 1 ? bold : CellFormat());
            wb.writeBlank(s, r, 4, r % 3 ? fill3 : border);
        }
        wb.setColumnWidth(s, 1, 20 + which);
        if (which == 1)
            wb.setActiveSheet(s);
    };
    TestEnv env;
    Workbook whole;
    for (int i = 0; i < 3; ++i)
        fill(whole, i);
    Workbook joined, parts[3];
    for (int i = 0; i < 3; ++i) {
        fill(parts[i], i);
        // appendSheets takes over the part's sheets, so a part is not used again after this. The
        // order of the calls decides the order of sheets, formats and shared strings.
        QVERIFY(joined.appendSheets(std::move(parts[i])));
    }
    QCOMPARE(joined.formats().size(), whole.formats().size());
    // The whole book keeps sheet 1 active, set by the second fill. The joined one follows the part
    // appended last, whose only sheet has become sheet 2. The next line levels them, as the active
    // sheet is written into the package too.
    QCOMPARE(joined.activeSheet(), whole.activeSheet() + 1);  // the last part's own
    joined.setActiveSheet(whole.activeSheet());
    QVERIFY(joined.sameCells(whole));
    QVERIFY(whole.save(env.path("whole.xlsx")));
    QVERIFY(joined.save(env.path("joined.xlsx")));
    const auto a = zipMembers(env.readFile("whole.xlsx"));
    const auto b = zipMembers(env.readFile("joined.xlsx"));
    QCOMPARE(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        QCOMPARE(b[i].first, a[i].first);
        // The member is still compared by name and place; only its content is left out.
        if (a[i].first != "docProps/core.xml")  // the time of writing
            QVERIFY2(a[i].second == b[i].second, qPrintable(a[i].first));
    }
    // a name taken: nothing moves
    Workbook again;
    fill(again, 0);
    QVERIFY(!joined.appendSheets(std::move(again)));
    QCOMPARE(joined.sheetCount(), 3);
    // std::move by itself moves nothing; it only lets appendSheets take the contents. Because the
    // name is refused first, the source keeps its sheet and may still be read here.
    QCOMPARE(again.sheetCount(), 1);
}

void TstXlsx::badFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    const QByteArray good = readAll(fixture("libreoffice_formula.xlsx"));
    QVERIFY(!good.isEmpty());
    QTest::newRow("empty") << QByteArray() << int(ReadStatus::Damaged);
    QTest::newRow("text") << QByteArray("Название;Длина\nТП-1;2\n") << int(ReadStatus::Damaged);
    QTest::newRow("truncated") << good.left(good.size() / 2) << int(ReadStatus::Damaged);
    QTest::newRow("tail only") << good.mid(good.size() / 2) << int(ReadStatus::Damaged);

    // a zip member that claims to unpack to 2 GB
    QByteArray bomb = good;
    // Finds the first record of the zip's central directory by its signature. The length is passed
    // because the bytes are not plain text. Offsets 24 to 27 of that record hold the unpacked
    // size, lowest byte first, so FF FF FF 7F makes 2,147,483,647.
    const int cd = bomb.indexOf(QByteArray("PK\x01\x02", 4));
    QVERIFY(cd > 0);
    bomb[cd + 24] = '\xff';
    bomb[cd + 25] = '\xff';
    bomb[cd + 26] = '\xff';
    bomb[cd + 27] = '\x7f';
    QTest::newRow("huge member") << bomb << int(ReadStatus::TooLarge);
    // One byte over the limit. The content isn't a zip either, so TooLarge rather than Damaged
    // shows that the size is judged before the structure.
    QTest::newRow("too big a file") << QByteArray(int(Workbook::kMaxFileSize) + 1, 'x')
                                    << int(ReadStatus::TooLarge);
}

void TstXlsx::badFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    TestEnv env;
    env.writeFile("bad.xlsx", bytes);
    Workbook wb;
    QCOMPARE(int(Workbook::load(env.path("bad.xlsx"), &wb)), status);
    // A refused file leaves no sheets behind, so a caller can't take half a workbook for a whole
    // one.
    QCOMPARE(wb.sheetCount(), 0);
    QCOMPARE(Workbook::load(env.path("none.xlsx"), &wb), ReadStatus::Missing);
}

void TstXlsx::damagedBytesNeverCrash()
{
    // Single damaged bytes anywhere in real workbooks: every outcome is a
    // status, never a crash or a hang.
    QRandomGenerator rng(20240517);
    for (const char *name : {"libreoffice_formula.xlsx", "openpyxl_sheets.xlsx"}) {
        const QByteArray good = readAll(fixture(name));
        QVERIFY(!good.isEmpty());
        for (int i = 0; i < 300; ++i) {
            QByteArray bad = good;
            // The upper bound of bounded is not included, so this gives 1 to 3 bytes for each try.
            // A byte may happen to be replaced by its own value, which is one reason why Ok counts
            // as a fair outcome.
            const int n = 1 + int(rng.bounded(3));
            for (int k = 0; k < n; ++k)
                bad[int(rng.bounded(bad.size()))] = char(rng.bounded(256));
            Workbook wb;
            const ReadStatus st = Workbook::loadData(bad, &wb);
            QVERIFY(st == ReadStatus::Ok || st == ReadStatus::Damaged
                    || st == ReadStatus::TooLarge);
            if (st != ReadStatus::Ok)
                QCOMPARE(wb.sheetCount(), 0);
        }
    }
}

namespace {

// One target is relative to the xl folder, the other starts from the root of the package. Both
// have to lead to the members that package() stores.
const QByteArray kBookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/></Relationships>";
const QByteArray kStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>один</t></si><si><r><t>д</t></r><r><t>ва</t></r><rPh><t>x</t></rPh></si></sst>";

// Wraps the given rows into a minimal workbook of five members. The order matters: other tests
// replace the shared strings as member 3 and count on there being five.
QByteArray package(const QByteArray &sheetData)
{
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>" + sheetData + "</sheetData></worksheet>";
    return storedZip({{"_rels/.rels", kRootRels},
                      {"xl/workbook.xml", kBook},
                      {"xl/_rels/workbook.xml.rels", kBookRels},
                      {"xl/sharedStrings.xml", kStrings},
                      {"xl/worksheets/sheet1.xml", sheet}});
}

} // namespace

void TstXlsx::handMadeParts_data()
{
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("row1");
    // The second string comes in two runs, "д" and "ва", which join to "два"; the phonetic text
    // "x" must not be added. C1 is not in the data and is expected to read as an empty text.
    QTest::newRow("shared strings, phonetic hint left out")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>")
        << int(ReadStatus::Ok) << QStringList{"один", "два", ""};
    // Without r attributes, the row is the first one and the cells take A1, B1 and C1 in turn.
    // "1.50" comes back as "1.5" because the value is held as a number, not as the text of the
    // file. An error value keeps its text.
    QTest::newRow("positions implied without r")
        << QByteArray("<row><c><v>1.50</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c></row>")
        << int(ReadStatus::Ok) << QStringList{"1.5", "true", "#DIV/0!"};
    // The result stored beside the formula is what counts, not the formula. B1 is skipped in the
    // data and C1 has a formula with no result; both read as empty.
    QTest::newRow("formula string and empty result")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"str\"><f>A2&amp;\"x\"</f><v>ax</v></c>"
                      "<c r=\"C1\"><f>1/0</f></c></row>")
        << int(ReadStatus::Ok) << QStringList{"ax", "", ""};
    // The table built above has two strings, so only indexes 0 and 1 exist.
    QTest::newRow("string index out of range")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>")
        << int(ReadStatus::Damaged) << QStringList();
    QTest::newRow("column beyond the sheet")
        << QByteArray("<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>")
        << int(ReadStatus::Damaged) << QStringList();
    QTest::newRow("row beyond the sheet")
        << QByteArray("<row r=\"99999999\"><c><v>1</v></c></row>") << int(ReadStatus::Damaged)
        << QStringList();
    QTest::newRow("broken xml") << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</c></row>")
                                << int(ReadStatus::Damaged) << QStringList();
}

void TstXlsx::handMadeParts()
{
    QFETCH(QByteArray, sheetData);
    QFETCH(int, status);
    QFETCH(QStringList, row1);
    Workbook wb;
    QCOMPARE(int(Workbook::loadData(package(sheetData), &wb)), status);
    // Rows that expect damage bring an empty list, so for them the status alone is checked.
    for (int c = 0; c < row1.size(); ++c)
        QCOMPARE(wb.cellText(0, 1, c + 1), row1[c]);
}

void TstXlsx::escapesOfOtherWritersRead()
{
    // as Excel writes them: "_xHHHH_" for a character, "_x005F_" for the
    // "_" of a text holding such a sequence, in shared and inline strings,
    // in rich-text runs alike
    const QByteArray strings =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>a_x000D_b</t></si><si><t>_x005F_x000D_</t></si>"
        "<si><r><t>c_x000D_</t></r><r><t>_x000A_d_x0009_</t></r></si><si><t>_x000d_</t></si></sst>";
    auto members = zipMembers(package(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><t>e_x000D__x000A_f</t></is></c></row>"));
    // Member 3 is xl/sharedStrings.xml, by the order in package().
    members[3].second = strings;
    Workbook wb;
    QCOMPARE(Workbook::loadData(storedZip(members), &wb), ReadStatus::Ok);
    const QStringList expect{"a\rb", "_x000D_", "c\r\nd\t", "\r", "e\r\nf"};
    for (int c = 0; c < expect.size(); ++c)
        QCOMPARE(wb.cellText(0, 1, c + 1), expect[c]);
}

void TstXlsx::damagedXmlNeverCrashes()
{
    // Entity tricks are refused outright.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>&lol2;</t></si></sst>";
    auto members = zipMembers(package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"));
    QCOMPARE(members.size(), 5);
    members[3].second = laughs;
    Workbook wb;
    QCOMPARE(Workbook::loadData(storedZip(members), &wb), ReadStatus::Damaged);

    // Damaged characters inside the parts of a real workbook.
    const auto real = zipMembers(readAll(fixture("libreoffice_formula.xlsx")));
    QVERIFY(real.size() >= 5);
    QRandomGenerator rng(7);
    const char noise[] = "<>/\"=&;:0123456789AZaz \n";
    for (int i = 0; i < 400; ++i) {
        // Each try damages a fresh copy, so the damage doesn't add up and the undamaged members
        // are still there for the last check.
        auto parts = real;
        auto &part = parts[int(rng.bounded(parts.size()))].second;
        if (part.isEmpty())
            continue;
        // One is taken off sizeof so that the NUL ending the string is never picked. The
        // characters are those of markup, digits and references, which reach further into the
        // parser than random bytes would.
        for (int k = 0; k < 3; ++k)
            part[int(rng.bounded(part.size()))] = noise[rng.bounded(int(sizeof(noise) - 1))];
        const ReadStatus st = Workbook::loadData(storedZip(parts), &wb);
        // TooLarge isn't accepted here, unlike in the test with raw bytes: characters are replaced
        // in place and the zip is built anew, so all sizes stay true and small.
        QVERIFY(st == ReadStatus::Ok || st == ReadStatus::Damaged);
    }
    // and the real workbook rebuilt without damage still reads
    QCOMPARE(Workbook::loadData(storedZip(real), &wb), ReadStatus::Ok);
    QCOMPARE(wb.cellText(1, 2, 3), QString("300"));
}

void TstXlsx::failedSaveKeepsOldFile()
{
    TestEnv env;
    Workbook small;
    small.writeText(small.addSheet("Лист1"), 1, 1, "старое");
    const QString path = env.path("w.xlsx");
    QVERIFY(small.save(path));
    const QByteArray old = env.readFile("w.xlsx");

    Workbook big;
    const int s = big.addSheet("Лист1");
    for (int r = 1; r <= 3000; ++r)
        big.writeText(s, r, 1, QString("строка %1 с текстом").arg(r));
    {
        // The new file needs much more than the old size plus 200 bytes, so writing breaks off
        // partway. The block ends the limit before the checks below, and before the save that has
        // to succeed.
        FileSizeLimit limit(old.size() + 200);
        QString error;
        QVERIFY(!big.save(path, &error));
        QVERIFY(!error.isEmpty());
    }
    QCOMPARE(env.readFile("w.xlsx"), old);
    // Only the old file may be in the folder; a temporary file left by the failed save would show
    // up, hidden or not.
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"w.xlsx"});
    // The folder "нет" was not created, so the save has to fail and not make it.
    QVERIFY(!big.save(env.path("нет/w.xlsx")));
    // the new workbook saves once the limit is gone
    QVERIFY(big.save(path));
    Workbook back;
    QCOMPARE(Workbook::load(path, &back), ReadStatus::Ok);
    QCOMPARE(back.cellText(0, 3000, 1), QString("строка 3000 с текстом"));
}

namespace {

// Builds n column records over the same range. Widths run from 9 to 15 and start again after
// seven, so neighbouring records differ and can't be merged into one.
QByteArray colRecords(int n, const char *range = "min=\"1\" max=\"16384\"")
{
    QByteArray cols = "<cols>";
    for (int i = 0; i < n; ++i)
        cols += QByteArray("<col ") + range + " width=\"" + QByteArray::number(9 + i % 7) + "\"/>";
    return cols + "</cols>";
}

// The first argument goes ahead of sheetData, where column records and sheet properties belong;
// the second is the rows. By default there is one cell, so that a sheet expected to be accepted
// has something to read.
QByteArray sheetWith(const QByteArray &before, const QByteArray &data = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + before
           + "<sheetData>" + data + "</sheetData></worksheet>";
}

} // namespace

// Most kinds of excess come in pairs, one far beyond a limit and one modest, so that a limit set
// too tight is noticed as well as one that is missing.
void TstXlsx::workIsBounded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    // one record per column at most: 20,000 whole-sheet records are damage
    QTest::newRow("20,000 column records") << workbookListing(sheetWith(colRecords(20000)))
                                           << int(ReadStatus::Damaged);
    QTest::newRow("200,000 column records") << workbookListing(sheetWith(colRecords(200000)))
                                            << int(ReadStatus::Damaged);
    QByteArray attrs = "<sheetPr";
    for (int i = 0; i < 100000; ++i)
        attrs += " a" + QByteArray::number(i) + "=\"1\"";
    attrs += "/>";
    QTest::newRow("100,000 attributes") << workbookListing(sheetWith(attrs)) << int(ReadStatus::Damaged);
    // Cuts the same text just before attribute a1000, which leaves a0 to a999. The "=" in the
    // search keeps it from matching longer names such as a10000.
    QTest::newRow("1,000 attributes") << workbookListing(sheetWith(attrs.left(attrs.indexOf(" a1000=")) + "/>"))
                                      << int(ReadStatus::Ok);
    QTest::newRow("deep nesting")
        << workbookListing(sheetWith(QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000)))
        << int(ReadStatus::Damaged);
    QTest::newRow("nesting of 200")
        << workbookListing(sheetWith(QByteArray("<x>").repeated(200) + QByteArray("</x>").repeated(200)))
        << int(ReadStatus::Ok);
    // 65 MB of blank sheet, listed 60 times: the unpacked total of one read counts
    const QByteArray blank = sheetWith(QByteArray(65 << 20, ' '));
    QTest::newRow("one big blank sheet listed 60 times") << workbookListing(blank, 60)
                                                         << int(ReadStatus::TooLarge);
    QTest::newRow("a blank sheet listed 5 times")
        << workbookListing(sheetWith(QByteArray(4 << 20, ' ')), 5) << int(ReadStatus::Ok);
}

void TstXlsx::workIsBounded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    // small files (bench_readers times them)
    QVERIFY(bytes.size() < (1 << 20));
    Workbook wb;
    QCOMPARE(int(Workbook::loadData(bytes, &wb)), status);
}

namespace {

// A sheet whose cell A1 holds a text with characters whose UTF-16 bytes
// are "<" (м, U+043C) and a quote (Т, U+0422), B1 a number.
const QByteArray kPlainSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Тема м &amp; Т</t></is></c>"
    "<c r=\"B1\"><v>2.5</v></c></row></sheetData></worksheet>";

// The same sheet after a document type declaration whose entity fills A1.
QByteArray entitySheet(int entityChars, int references)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE worksheet [<!ENTITY e \""
           + QString("Ж").repeated(entityChars).toUtf8()
           + "\">]><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
           + QByteArray("&e;").repeated(references) + "</t></is></c></row></sheetData></worksheet>";
}

} // namespace

void TstXlsx::partEncodings_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("reads");
    const QByteArray dtd = entitySheet(40, 10);
    // Runs through both byte orders, with and without a byte order mark, and gives each four
    // sheets: as it is, with a DTD, and both again without the XML declaration. With neither mark
    // nor declaration, only the bytes themselves can tell the encoding.
    for (const bool big : {false, true})
        for (const bool bom : {true, false}) {
            const QString name = QString("UTF-16 %1%2").arg(big ? "BE" : "LE", bom ? " with BOM" : "");
            QTest::newRow(qPrintable(name)) << utf16Part(kPlainSheet, big, bom) << true;
            QTest::newRow(qPrintable(name + ", DTD")) << utf16Part(dtd, big, bom) << false;
            // Everything up to the first "?>" is the XML declaration, so cutting two characters
            // past it leaves the rest of the sheet unchanged.
            QTest::newRow(qPrintable(name + ", no declaration")) << utf16Part(
                kPlainSheet.mid(kPlainSheet.indexOf("?>") + 2), big, bom, false) << true;
            QTest::newRow(qPrintable(name + ", DTD, no declaration"))
                << utf16Part(dtd.mid(dtd.indexOf("?>") + 2), big, bom, false) << false;
        }
    QTest::newRow("UTF-8") << kPlainSheet << true;
    QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + kPlainSheet << true;
    QTest::newRow("UTF-8, DTD") << dtd << false;
    // The bytes stay UTF-8 and only the name in the declaration changes. Such a contradiction has
    // to be refused, not settled by a guess.
    QByteArray plain8 = kPlainSheet;
    QTest::newRow("UTF-8 bytes declared UTF-16")
        << plain8.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"") << false;
    // no other encoding: UTF-7 spells "<!DOCTYPE" without those bytes
    QByteArray utf7 = dtd;
    utf7.replace("encoding=\"UTF-8\"", "encoding=\"UTF-7\"").replace("<!DOCTYPE", "+ADwAIQ-DOCTYPE");
    QTest::newRow("UTF-7, DTD") << utf7 << false;
    QTest::newRow("windows-1251") << QTextCodec::codecForName("windows-1251")->fromUnicode(
                                          QString::fromUtf8(kPlainSheet).replace("UTF-8", "windows-1251")) << false;
    QByteArray utf32 = "\xFF\xFE\x00\x00";
    for (const QChar c : QString::fromUtf8(kPlainSheet))
        utf32 += QByteArray(1, char(c.unicode() & 0xFF)) + char(c.unicode() >> 8) + '\0' + '\0';
    QTest::newRow("UTF-32") << utf32 << false;
    // UTF-16 comes in units of two bytes, so one extra byte leaves half a unit at the end.
    QTest::newRow("UTF-16, odd length") << utf16Part(kPlainSheet, false, true) + "x" << false;
    // The NUL is added as a single character, since inside a C string it would end the text. XML
    // allows no such character, whatever the encoding.
    QTest::newRow("NUL character") << QByteArray(kPlainSheet).replace("Тема", QByteArray("Те") + '\0' + "ма")
                                   << false;
}

void TstXlsx::partEncodings()
{
    // Parts in UTF-8 or UTF-16 read alike; a document type declaration is
    // refused in either; no other encoding is taken.
    QFETCH(QByteArray, sheet);
    QFETCH(bool, reads);
    Workbook wb;
    const ReadStatus st = Workbook::loadData(workbookListing(sheet), &wb);
    QCOMPARE(st, reads ? ReadStatus::Ok : ReadStatus::Damaged);
    if (reads) {
        QCOMPARE(wb.cellText(0, 1, 1), QString("Тема м & Т"));
        QCOMPARE(wb.cell(0, 1, 2).kind, Cell::Number);
        // 2.5 is exact in binary, so the number can be compared without a tolerance.
        QCOMPARE(wb.cell(0, 1, 2).number, 2.5);
    }
}

void TstXlsx::everyPartInUtf16()
{
    // the relationships, the workbook and the shared strings as the sheet
    const auto members = zipMembers(package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"));
    QCOMPARE(members.size(), 5);
    for (int m = 0; m < members.size(); ++m)
        for (const bool big : {false, true}) {
            // Only one member is changed at a time, so the other four stay in UTF-8 and a failure
            // points to one part. Little-endian goes with a byte order mark and big-endian
            // without.
            auto changed = members;
            changed[m].second = utf16Part(changed[m].second, big, !big);
            Workbook wb;
            QCOMPARE(Workbook::loadData(storedZip(changed), &wb), ReadStatus::Ok);
            QCOMPARE(wb.cellText(0, 1, 1), QString("один"));
            // Starts again from the original member, because the one in changed is in UTF-16
            // already and would be converted twice.
            changed[m].second =
                utf16Part("<!DOCTYPE x [<!ENTITY e \"e\">]>" + members[m].second, big, !big);
            QCOMPARE(Workbook::loadData(storedZip(changed), &wb), ReadStatus::Damaged);
        }
}

void TstXlsx::hostileUtf16WorkbookRefused()
{
    // 6.5 KB packed: a sheet in UTF-16 whose DTD declares an entity of 4,000
    // characters, referred to 100,000 times (400 million characters once
    // expanded). Refused before any of it is expanded.
    const QByteArray sheet = utf16Part(entitySheet(4000, 100000), false, true);
    const QByteArray bytes = workbookListing(sheet);
    // Shows that the file is small enough to pass as harmless by its size, so the refusal can't
    // come from the limit on files.
    QVERIFY2(bytes.size() < 10000, qPrintable(QString::number(bytes.size())));
    Workbook wb;
    QCOMPARE(Workbook::loadData(bytes, &wb), ReadStatus::Damaged);
    QCOMPARE(wb.sheetCount(), 0);
}

void TstXlsx::columnRecordsAreRanges()
{
    // 16,384 records over the whole sheet (the most a sheet may hold): read
    // as ranges, the last record wins
    Workbook wb;
    QCOMPARE(Workbook::loadData(workbookListing(sheetWith(colRecords(16384))), &wb), ReadStatus::Ok);
    // Record 16,383 has width 9 + 3 = 12. A width read from a file is rounded to sevenths and
    // loses five of them as padding, so 12 is 84 sevenths, less 5 makes 79, about 11.29.
    const double last = (qRound((9 + 16383 % 7) * 7.0) - 5) / 7.0;
    QCOMPARE(wb.columnWidth(0, 1), last);
    QCOMPARE(wb.columnWidth(0, 16384), last);
    // overlapping records: later ones win where they overlap
    QByteArray cols = "<cols><col min=\"1\" max=\"10\" width=\"20\"/><col min=\"4\" max=\"5\" width=\"30\"/>"
                      "<col min=\"9\" max=\"12\" width=\"40\"/></cols>";
    QCOMPARE(Workbook::loadData(workbookListing(sheetWith(cols)), &wb), ReadStatus::Ok);
    // Widths of columns 1 to 13 as the file gives them. The second record changes only 4 and 5, so
    // 6 to 8 go back to the 20 of the first. The third takes 9 to 12, and column 13 has no record,
    // which reads as 0 without any padding taken off.
    const QVector<double> expect{20, 20, 20, 30, 30, 20, 20, 20, 40, 40, 40, 40, 0};
    for (int c = 1; c <= expect.size(); ++c) {
        const double stored = expect[c - 1];
        const double want = stored == 0 ? 0 : (qRound(stored * 7) - 5) / 7.0;
        QCOMPARE(wb.columnWidth(0, c), want);
    }
    // a width set afterwards splits the range it falls in
    QVERIFY(wb.setColumnWidth(0, 10, 5));
    QCOMPARE(wb.columnWidth(0, 9), (qRound(40 * 7.0) - 5) / 7.0);
    // A width set by call is kept exactly as given; the padding is only taken off widths that come
    // from a file.
    QCOMPARE(wb.columnWidth(0, 10), 5.0);
    QCOMPARE(wb.columnWidth(0, 11), (qRound(40 * 7.0) - 5) / 7.0);
    TestEnv env;
    QVERIFY(wb.save(env.path("c.xlsx")));
    Workbook back;
    QCOMPARE(Workbook::load(env.path("c.xlsx"), &back), ReadStatus::Ok);
    // Goes one column past the last range, so the save is also checked for not spreading a width
    // to column 13. The small tolerance allows for rounding when widths are written and read.
    for (int c = 1; c <= 13; ++c)
        QVERIFY2(qAbs(back.columnWidth(0, c) - wb.columnWidth(0, c)) < 0.1, qPrintable(QString::number(c)));
}

void TstXlsx::longTextsCutWholeCharacters()
{
    // a cell longer than a cell may hold, with a pair of surrogates at the cut
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // One place is left and the emoji needs two UTF-16 units, so a plain cut at the limit would
    // keep only its first half. The whole pair has to go, which leaves one character fewer than
    // the limit.
    const QString text = QString("Ж").repeated(Workbook::kMaxTextLength - 1) + emoji + "хвост";
    const QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text.toUtf8()
                            + "</t></is></c></row>";
    Workbook wb;
    QCOMPARE(Workbook::loadData(package(data), &wb), ReadStatus::Ok);
    const QString read = wb.cellText(0, 1, 1);
    QCOMPARE(read, QString("Ж").repeated(Workbook::kMaxTextLength - 1));
    // the same text written: cut the same way, never half a pair
    Workbook out;
    const int s = out.addSheet("Лист1");
    QVERIFY(out.writeText(s, 1, 1, text));
    QCOMPARE(out.cellText(s, 1, 1), read);
    // Here the pair ends exactly at the limit, so nothing may be cut. This tells a cut made only
    // where needed from one that always drops a pair near the end.
    QVERIFY(out.writeText(s, 2, 1, QString("Ж").repeated(Workbook::kMaxTextLength - 2) + emoji));
    QCOMPARE(out.cellText(s, 2, 1).size(), Workbook::kMaxTextLength);
    QVERIFY(out.cellText(s, 2, 1).endsWith(emoji));
}

// Starts the tests without a graphical application, so they need no display. The macro needs only
// the class, which is why test bodies may still follow it.
QTEST_GUILESS_MAIN(TstXlsx)
namespace {

// The waiting window's reports of one command: done and total of each.
class StepLog : public UiRecorder
{
public:
    QVector<QPair<qint64, qint64>> steps;
    void waitStep(const QString &text, qint64 done, qint64 total) override
    {
        UiRecorder::waitStep(text, done, total);
        steps.append({done, total});
    }
};

} // namespace

void TstXlsx::largePartsKeepTheWindowTold()
{
    // a sheet of 21 MB of blank and one cell: no row to report by
    const QByteArray sheet = sheetWith(QByteArray(21 << 20, ' '),
                                       "<row r=\"3\"><c r=\"B3\"><v>7.5</v></c></row>");
    const QByteArray bytes = workbookListing(sheet);
    QVERIFY(bytes.size() < (1 << 20));
    StepLog log;
    UiHandler *old = setUiHandler(&log);
    Workbook wb;
    ReadStatus st;
    {
        WaitScope wait("Чтение");
        st = Workbook::loadData(bytes, &wb);
    }
    // The former handler goes back before the checks that follow: a failing QCOMPARE returns from
    // the function at once, and log is a local that ends with it.
    setUiHandler(old);
    QCOMPARE(st, ReadStatus::Ok);
    QCOMPARE(wb.cellText(0, 3, 2), QString("7.5"));
    // unpacked in pieces of 4 MB, each reported with the part's size
    QVector<qint64> unpacked;
    int last = -1;
    // Picks out the reports of unpacking by their total, which is the exact size of the sheet. The
    // part is a little over 21 MB, so there are five full pieces, and the rest past 20 MB gets no
    // report. last remembers where the later checks begin.
    for (int i = 0; i < log.steps.size(); ++i)
        if (log.steps[i].second == sheet.size()) {
            unpacked << log.steps[i].first;
            last = i;
        }
    QCOMPARE(unpacked, (QVector<qint64>{4 << 20, 8 << 20, 12 << 20, 16 << 20, 20 << 20}));
    // then checked with reports between: before each of the three checks,
    // and on in the markup once past 8 MB
    QVERIFY2(log.steps.size() - 1 - last >= 4, qPrintable(QString::number(log.steps.size() - 1 - last)));
}

void TstXlsx::clearFreesOnlyItsOwnCells()
{
    Workbook wb;
    const int s = wb.addSheet("Лист1");
    for (int r = 1; r <= 10000; ++r) {
        wb.writeText(s, r, 1, QString("ТП-%1").arg(r));
        wb.writeNumber(s, r, 3, r * 0.5);
    }
    // Copying a workbook shares its cells rather than duplicating them. The test rests on this:
    // the first clear has nothing of its own to free and must not report, while the second is then
    // the only owner.
    Workbook copy = wb;
    StepLog log;
    UiHandler *old = setUiHandler(&log);
    {
        WaitScope wait("Освобождение");
        wb.clear();  // shares its cells with the copy: lets them go
        QCOMPARE(wb.sheetCount(), 0);
        QCOMPARE(copy.lastRow(0), 10000);
        QCOMPARE(copy.cellText(0, 9999, 1), QString("ТП-9999"));
        QCOMPARE(copy.cellText(0, 10000, 3), QString("5000"));
        QCOMPARE(log.steps.size(), 0);
        copy.clear();  // its own now: freed row by row, the window told
    }
    setUiHandler(old);
    QCOMPARE(copy.sheetCount(), 0);
    QCOMPARE(copy.lastRow(0), 0);
    // Integer division gives 2: one report for every 4,096 rows freed, and none for the last
    // 1,808.
    QCOMPARE(log.steps.size(), 10000 / 4096);
    // a cleared workbook is a new one
    QCOMPARE(copy.addSheet("Лист1"), 0);
    QVERIFY(copy.writeText(0, 1, 1, "снова"));
    QCOMPARE(copy.cellText(0, 1, 1), QString("снова"));
}

void TstXlsx::largeTextPartsReadWhole()
{
    // parts far larger than the reader's pieces, multi-byte characters at
    // every offset: each text comes back as written (save reads it back too)
    TestEnv env;
    Workbook wb;
    const int s = wb.addSheet("Лист1");
    QStringList words{"Ж", "щё", "Ёлка", "ф", "Садовая", "№"};
    for (int r = 1; r <= 30000; ++r) {
        // Mixes words of different lengths with 1 to 7 repeats and the row number, so character
        // boundaries keep shifting against any fixed piece size. A character split between two
        // pieces would come back broken.
        wb.writeText(s, r, 1, words[r % words.size()].repeated(1 + r % 7) + QString::number(r));
        wb.writeText(s, r, 2, QString("ул. Садовая, д. %1").arg(r % 113));
        // Eighths are exact in binary, so the numbers come back equal without a tolerance.
        wb.writeNumber(s, r, 3, r / 8.0);
    }
    const QString path = env.path("большая.xlsx");
    QString error;
    QVERIFY2(wb.save(path, &error), qPrintable(error));
    Workbook back;
    QCOMPARE(Workbook::load(path, &back), ReadStatus::Ok);
    QVERIFY(back.sameCells(wb));
    // Worked by hand as a check on the generator: 32 % 6 is 2, the word "Ёлка", and 1 + 32 % 7 is
    // 5 repeats, followed by the row number.
    QCOMPARE(back.cellText(0, 32, 1), QString("ЁлкаЁлкаЁлкаЁлкаЁлка32"));
}

#include "tst_xlsx.moc"
