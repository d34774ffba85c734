/*
 * Checks how logs, workbooks and CSV tables are written and read back, judging both the files left
 * on disk and the messages shown to the user. The tests build their own TestEnv, which gives a
 * directory for files and records viewer calls and notices in env.ui, so they share no state.
 * Workbook tests export with SaveXlsx, read joined lines back with LoadXlsx, and open the file
 * through xlsx::Workbook for what those lines cannot show, such as sheets, cell kinds and the last
 * row. Steps within one test that check messages need env.ui.clear() between them, because
 * events[0] and the counts cover everything recorded so far.
 */
#include "ReportFiles.h"
#include "NotRegularFiles.h"
#include "TestEnv.h"
#include "Xlsx.h"
#include "ZipPeek.h"

#include <QDir>
#include <QtTest>

namespace {

QString fixture(const QString &name)
{
    return QString(XLSX_FIXTURES) + "/" + name;
}

// A workbook with rows 1..n of "Лист1" filled, as another program left it.
void writeRows(const QString &path, int n, const QString &prefix)
{
    xlsx::Workbook wb;
    const int s = wb.addSheet("Лист1");
    for (int r = 1; r <= n; ++r) {
        wb.writeText(s, r, 1, QString("%1%2").arg(prefix).arg(r));
        // Column 2 holds numbers that depend on the row, 3 in row 2 and 12 in row 8, so a later
        // test can tell which old cells survived an export.
        wb.writeNumber(s, r, 2, r * 1.5);
    }
    // QVERIFY returns from this helper alone: a failed save is recorded as a test failure, but the
    // calling test goes on to its next line.
    QVERIFY(wb.save(path));
}

} // namespace

// QtTest runs the private slots in the order declared and calls a slot ending in _data first, to
// supply the rows for the test of the same name.
class TstReportFiles : public QObject
{
    Q_OBJECT
private slots:
    void logBytes();
    void emptyLog();
    void failedLogIsReported();
    void xlsxRoundTrip();
    void emptyRowKeepsItsPlace();
    void columnCounts_data();
    void columnCounts();
    void readsForeignWorkbooks_data();
    void readsForeignWorkbooks();
    void readingStopsAtBlankFirstCell();
    void laterShorterExportLeavesNoStaleRows();
    void otherSheetsKeepTheirValues();
    void activeSheetWhenNoList1();
    void valuesAreTextNeverFormulas();
    void missingAndDamagedFiles();
    void failedSaveKeepsOldWorkbook();
    void csv();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
};

void TstReportFiles::logBytes()
{
    TestEnv env;
    // The third item holds a line end of its own, which is written as it stands, so four items
    // make five lines in the file. Blanks at the start and end of the last item are kept too.
    SaveLog("Ошибки при расчете потерь.log",
            {"Фидер 1", "*** Марка АС-35 не найдена", "две\nстроки", "  пробелы  "});
    const QByteArray expected = QString("Фидер 1\n*** Марка АС-35 не найдена\nдве\nстроки\n"
                                        "  пробелы  \n")
                                    .toUtf8();
    QCOMPARE(env.readFile("Ошибки при расчете потерь.log"), expected);
    QCOMPARE(env.ui.count("viewer"), 1);
    // The viewer is given the name as the caller passed it, not the full path that the failure
    // notice shows.
    QCOMPARE(env.ui.events[0].text, QString("Ошибки при расчете потерь.log"));
    QCOMPARE(env.ui.events[0].title, QString());
    // written again: replaced, not appended
    SaveLog("Ошибки при расчете потерь.log", {"одна"});
    // Nine bytes are expected: four Cyrillic letters at two bytes each in UTF-8, then the line
    // end.
    QCOMPARE(env.readFile("Ошибки при расчете потерь.log"), QByteArray("\xd0\xbe\xd0\xb4\xd0\xbd\xd0\xb0\n"));
}

void TstReportFiles::emptyLog()
{
    TestEnv env;
    // An empty list still creates a file, of zero length, and still opens the viewer. A log left
    // by an earlier run is therefore not mistaken for the current one.
    SaveLog("Ошибки при расчете TKZ.log", {});
    QVERIFY(QFile::exists(env.path("Ошибки при расчете TKZ.log")));
    QCOMPARE(env.readFile("Ошибки при расчете TKZ.log"), QByteArray());
    QCOMPARE(env.ui.texts("viewer"), QStringList{"Ошибки при расчете TKZ.log"});
}

void TstReportFiles::failedLogIsReported()
{
    TestEnv env;
    {
        // The item and its line end need 101 bytes against a limit of 10, so the write fails
        // partway. The inner block ends the limit's lifetime before the checks run.
        FileSizeLimit limit(10);
        SaveLog("a.log", {QString(100, 'x')});
    }
    // The file cut short must not stay behind, and the viewer must not open on it; the user gets
    // one notice instead.
    QVERIFY(!QFile::exists(env.path("a.log")));
    QCOMPARE(env.ui.count("viewer"), 0);
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл " + env.path("a.log")));
}

void TstReportFiles::xlsxRoundTrip()
{
    TestEnv env;
    const QString path = env.path("Север - фидера.xlsx");
    const QVector<QStringList> rows{{"Фидер", "Длина", "Марка"},
                                    {"Ф-1", "12.5", "АС-50"},
                                    {"Ф-2/3", "0.1", ""},
                                    {"  Ф-4 ", "150", "СИП"}};
    QVERIFY(SaveXlsx(path, rows));
    // Row 1 is taken as the heading and left out. Each cell read is followed by ';', so the empty
    // third cell of the second data row gives "Ф-2/3;0.1;;" and keeps its column, while the blanks
    // around "Ф-4" are trimmed on reading.
    QCOMPARE(LoadXlsx(path, 3),
             (QStringList{"Ф-1;12.5;АС-50;", "Ф-2/3;0.1;;", "Ф-4;150;СИП;"}));
    xlsx::Workbook wb;
    QCOMPARE(xlsx::Workbook::load(path, &wb), xlsx::ReadStatus::Ok);
    // Sheets are counted from 0, but rows and columns from 1, so cell(0, 2, 2) is the "12.5" of
    // the first data row.
    QCOMPARE(wb.sheetName(0), QString("Лист1"));
    QCOMPARE(wb.cell(0, 2, 2).kind, xlsx::Cell::Text);  // written as text
    QCOMPARE(wb.cellText(0, 1, 1), QString("Фидер"));
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstReportFiles::emptyRowKeepsItsPlace()
{
    TestEnv env;
    const QString path = env.path("t.xlsx");
    // The empty list in the middle takes up row 2, so "c" and "d" land in row 3 rather than moving
    // up.
    QVERIFY(SaveXlsx(path, {{"a", "b"}, {}, {"c", "d"}}));
    xlsx::Workbook wb;
    QCOMPARE(xlsx::Workbook::load(path, &wb), xlsx::ReadStatus::Ok);
    QCOMPARE(wb.cellText(0, 1, 1), QString("a"));
    QCOMPARE(wb.cell(0, 2, 1).kind, xlsx::Cell::Empty);
    QCOMPARE(wb.cellText(0, 3, 2), QString("d"));
    QCOMPARE(LoadXlsx(path, 2), QStringList());  // row 2 empty ends the reading
}

void TstReportFiles::columnCounts_data()
{
    QTest::addColumn<int>("columns");
    QTest::newRow("transformers") << 9;
    QTest::newRow("feeders") << 10;
}

void TstReportFiles::columnCounts()
{
    QFETCH(int, columns);
    TestEnv env;
    QStringList head, row;
    // Twelve columns are written, more than either count asked for, so the test also shows that
    // the surplus cells are left out.
    for (int c = 1; c <= 12; ++c) {
        head << QString("h%1").arg(c);
        row << QString("v%1").arg(c);
    }
    QVERIFY(SaveXlsx(env.path("c.xlsx"), {head, row, row}));
    const QStringList lines = LoadXlsx(env.path("c.xlsx"), columns);
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines) {
        const QStringList parts = line.split(';');
        // The closing ';' makes split give one more, empty part: 9 columns give 10 parts, and
        // parts[8] is "v9".
        QCOMPARE(parts.size(), columns + 1);
        QCOMPARE(parts.last(), QString());
        QCOMPARE(parts[columns - 1], QString("v%1").arg(columns));
    }
}

void TstReportFiles::readsForeignWorkbooks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("openpyxl, second sheet, inline strings")
        << "openpyxl_sheets.xlsx" << 4
        << QStringList{"ТП-1;0.1;150;true;", "Ф-2;-2.5;1234567.125;false;",
                       "Линия 0,4;0.001;3;текст;"};
    QTest::newRow("LibreOffice, shared strings, formulas")
        << "libreoffice_formula.xlsx" << 3
        << QStringList{"Жирный текст;150;300;", "дробь;0.1;0.1 кВт;"};
    QTest::newRow("rich inline string") << "inline_rich.xlsx" << 1
                                        << QStringList{"ТП-1;", "Ф-2;", "Линия 0,4;"};
    QTest::newRow("no Лист1: the active sheet") << "openpyxl_active.xlsx" << 2
                                               << QStringList{"активный;2;"};
}

void TstReportFiles::readsForeignWorkbooks()
{
    QFETCH(QString, file);
    QFETCH(int, columns);
    QFETCH(QStringList, lines);
    TestEnv env;
    // Reading works on the fixture itself; the tests that write copy it into their own directory
    // first, so the shared files stay as they are.
    QCOMPARE(LoadXlsx(fixture(file), columns), lines);
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstReportFiles::readingStopsAtBlankFirstCell()
{
    TestEnv env;
    const QString path = env.path("b.xlsx");
    // Row 5 has only blanks in its first cell. That counts as empty and ends the reading, although
    // its second cell is filled and row 6 holds "6".
    QVERIFY(SaveXlsx(path, {{"h"}, {"1"}, {"2"}, {"3"}, {"   ", "x"}, {"6"}}));
    QCOMPARE(LoadXlsx(path, 1), (QStringList{"1;", "2;", "3;"}));
}

void TstReportFiles::laterShorterExportLeavesNoStaleRows()
{
    TestEnv env;
    const QString path = env.path("s.xlsx");
    writeRows(path, 8, "старая ");
    // Eight rows less the heading leave seven lines.
    QCOMPARE(LoadXlsx(path, 1).size(), 7);
    QVERIFY(SaveXlsx(path, {{"Заголовок"}, {"н1"}, {"н2"}, {"н3"}, {"н4"}}));
    // The export gives one cell per row, so column 2 keeps its old numbers: row 2 still has 2 *
    // 1.5 = 3 and row 5 has 7.5. Old rows 6 to 8 lie below the export and must be gone.
    QCOMPARE(LoadXlsx(path, 2), (QStringList{"н1;3;", "н2;4.5;", "н3;6;", "н4;7.5;"}));
    xlsx::Workbook wb;
    QCOMPARE(xlsx::Workbook::load(path, &wb), xlsx::ReadStatus::Ok);
    QCOMPARE(wb.lastRow(0), 5);
}

void TstReportFiles::otherSheetsKeepTheirValues()
{
    TestEnv env;
    const QString path = env.path("lo.xlsx");
    QVERIFY(QFile::copy(fixture("libreoffice_formula.xlsx"), path));
    // QFile::copy carries over the permissions of the source, which may be read-only. Setting
    // owner read and write makes the copy writable and gives the check at the end a known mode to
    // compare with.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(SaveXlsx(path, {{"Новый"}, {"ряд", "", "x"}}));
    xlsx::Workbook wb;
    QCOMPARE(xlsx::Workbook::load(path, &wb), xlsx::ReadStatus::Ok);
    QCOMPARE(wb.sheetCount(), 2);
    QCOMPARE(wb.cellText(0, 1, 1), QString("первый лист"));
    // The export goes into the second sheet of this workbook; the first one, checked just above,
    // keeps its text.
    QCOMPARE(wb.cellText(1, 1, 1), QString("Новый"));
    QCOMPARE(wb.cellText(1, 1, 2), QString("Значение"));  // not written: kept
    QCOMPARE(wb.cellText(1, 2, 1), QString("ряд"));
    QCOMPARE(wb.cell(1, 2, 2).kind, xlsx::Cell::Empty);   // empty element: emptied
    QCOMPARE(wb.cellText(1, 2, 3), QString("x"));
    QCOMPARE(wb.lastRow(1), 2);  // row 3 was below the rows written
    // the replaced file keeps its permissions
    const QFile::Permissions p = QFile::permissions(path);
    QVERIFY(p.testFlag(QFile::ReadOwner) && p.testFlag(QFile::WriteOwner));
    QVERIFY(!p.testFlag(QFile::ReadGroup) && !p.testFlag(QFile::ReadOther));
}

void TstReportFiles::activeSheetWhenNoList1()
{
    TestEnv env;
    const QString path = env.path("a.xlsx");
    QVERIFY(QFile::copy(fixture("openpyxl_active.xlsx"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(SaveXlsx(path, {{"h"}, {"новое"}}));
    xlsx::Workbook wb;
    QCOMPARE(xlsx::Workbook::load(path, &wb), xlsx::ReadStatus::Ok);
    QCOMPARE(wb.sheetName(1), QString("Данные"));
    QCOMPARE(wb.cellText(1, 2, 1), QString("новое"));
    QCOMPARE(wb.cellText(0, 2, 1), QString("первый лист"));
    // Saving must not move the mark of the active sheet, or the next export or reading without a
    // "Лист1" would pick another sheet.
    QCOMPARE(wb.activeSheet(), 1);
}

void TstReportFiles::valuesAreTextNeverFormulas()
{
    TestEnv env;
    const QString path = env.path("f.xlsx");
    QVERIFY(SaveXlsx(path, {{"h"}, {"=HYPERLINK(\"http://x\")", "=1+1", "+7", "@x"}}));
    // The sheet's XML is taken straight from the archive, since reading through the workbook class
    // would show the text but not how the cell was stored.
    const QString sheet = QString::fromUtf8(zipMember(env.readFile("f.xlsx"),
                                                      "xl/worksheets/sheet1.xml"));
    QVERIFY(!sheet.isEmpty());
    QVERIFY(!sheet.contains("<f"));
    // The search is case-sensitive, so the capital HYPERLINK within the cell's own text does not
    // match; a link element in the sheet would.
    QVERIFY(!sheet.contains("hyperlink"));
    QCOMPARE(LoadXlsx(path, 4), QStringList{"=HYPERLINK(\"http://x\");=1+1;+7;@x;"});
}

void TstReportFiles::missingAndDamagedFiles()
{
    TestEnv env;
    // A missing file gives an empty list, the same as a workbook without data rows, so the notice
    // is what tells the two apart.
    QCOMPARE(LoadXlsx(env.path("нет.xlsx"), 3), QStringList());
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Ошибка"));
    QCOMPARE(env.ui.events[0].text, "Файл не найден " + env.path("нет.xlsx"));

    env.ui.clear();
    env.writeFile("плохой.xlsx", "это не книга");
    QCOMPARE(LoadXlsx(env.path("плохой.xlsx"), 3), QStringList());
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].text, "Ошибка чтения файла " + env.path("плохой.xlsx")
                                        + ": файл поврежден или не является книгой Excel (.xlsx)");

    // a file we cannot read is never replaced
    env.ui.clear();
    // An export edits the existing workbook in place and so has to read it first; when that fails,
    // it returns false and the bytes on disk stay the same.
    QVERIFY(!SaveXlsx(env.path("плохой.xlsx"), {{"h"}, {"v"}}));
    QCOMPARE(env.readFile("плохой.xlsx"), QByteArray("это не книга"));
    QCOMPARE(env.ui.count("notice"), 1);
}

void TstReportFiles::failedSaveKeepsOldWorkbook()
{
    TestEnv env;
    const QString path = env.path("w.xlsx");
    writeRows(path, 3, "r");
    const QByteArray old = env.readFile("w.xlsx");
    QVector<QStringList> rows;
    for (int i = 0; i < 3000; ++i)
        rows << QStringList{QString("длинная строка номер %1").arg(i)};
    {
        // The limit is 100 bytes above the old file's size, so the old workbook would fit but the
        // export of 3000 rows runs into it while writing.
        FileSizeLimit limit(old.size() + 100);
        QVERIFY(!SaveXlsx(path, rows));
    }
    QCOMPARE(env.readFile("w.xlsx"), old);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл " + path));
    // Hidden files are listed as well, so a temporary file left over from the failed save would
    // show up here.
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"w.xlsx"});
}

void TstReportFiles::csv()
{
    TestEnv env;
    const QString path = env.path("t.csv");
    // The heading is one ready-made string, while the cells of a row are joined with "; ". An
    // empty last cell therefore leaves the line "2; " with its trailing blank.
    SaveCsv(path, {{"1", "Ф-1"}, {"*", "x"}, {"2", ""}}, "№; Имя");
    QCOMPARE(env.readFile("t.csv"), QString("№; Имя\n1; Ф-1\n*; x\n2; \n").toUtf8());
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Информация"));
    QCOMPARE(env.ui.events[0].text, "Данные сохранены в файл " + path);
    // Unlike LoadXlsx, LoadCsv returns the heading line too. The line starting with "*" is written
    // to the file but left out on reading.
    QCOMPARE(LoadCsv(path), (QStringList{"№; Имя", "1; Ф-1", "2; "}));

    env.ui.clear();
    QCOMPARE(LoadCsv(env.path("нет.csv")), QStringList());
    QVERIFY(env.ui.has("notice", "Ошибка чтения файла " + env.path("нет.csv")));

    env.ui.clear();
    // The directory "нет" does not exist, so the file cannot be opened, and the single notice is
    // the error without the message of success.
    SaveCsv(env.path("нет/t.csv"), {{"1"}}, "h");
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Ошибка"));
    QCOMPARE(env.ui.events[0].text, "Ошибка открытия файла " + env.path("нет/t.csv"));
}

void TstReportFiles::specialFilesAreRefused_data()
{
    // the reader, what stands at the file's name
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    // Three readers times three kinds give nine rows, named like "LoadCsv, fifo".
    for (const char *reader : {"LoadXlsx", "SaveXlsx", "LoadCsv"})
        for (const char *kind : {"fifo", "socket", "device"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(reader, kind))) << reader << kind;
}

void TstReportFiles::specialFilesAreRefused()
{
    // A FIFO, a socket or a device at a workbook's or a text file's name:
    // the reading (also the one before an export edits the workbook in
    // place) ends at once, says what is there, and leaves it as it was.
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    TestEnv env;
    const QString path = env.path(reader == "LoadCsv" ? "таблица.csv" : "книга.xlsx");
    const SpecialFile special(path, kind);
    QVERIFY(special.made());
    bool released = false;
    {
        // Opening a FIFO for reading normally waits until a writer opens it, which would hang the
        // whole test run. The watchdog acts as that writer after 3 s, and released() then tells
        // that the reading had been waiting.
        const FifoWatchdog watchdog(path);
        if (reader == "LoadXlsx")
            QCOMPARE(LoadXlsx(path, 3), QStringList());
        else if (reader == "SaveXlsx")
            QVERIFY(!SaveXlsx(path, {{"h"}, {"v"}}));
        else
            QCOMPARE(LoadCsv(path), QStringList());
        // Taken inside the block, because the watchdog is destroyed at its end while the result is
        // needed below.
        released = watchdog.released();
    }
    // Logged ahead of the checks, so the outcome is on record even when one of them ends the test.
    qInfo("%s: %s; told: %s", QTest::currentDataTag(),
          released ? "blocked (released by a writer after 3 s)" : "ended",
          qPrintable(env.ui.texts("notice").join(" | ")));
    QVERIFY2(!released, "the reading waited for a writer");
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Ошибка"));
    const QString told = env.ui.events[0].text;
    QVERIFY2(told.contains(path) && told.endsWith(": на месте файла " + special.kindText()),
             qPrintable(told));
    QVERIFY(special.unchanged());
    // QDir::System is needed here: without it Qt leaves FIFOs, sockets and devices out of the
    // listing, and the expected entry would be missing.
    QCOMPARE(QDir(env.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(path).fileName()});
}

// No GUI application is started; viewer calls and notices are read from env.ui instead.
QTEST_GUILESS_MAIN(TstReportFiles)
#include "tst_reportfiles.moc"
