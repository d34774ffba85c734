// Benchmark, run by hand: reading a large workbook and writing an export
// into it in place. Prints the median of several runs.
//   bench_xlsx [rows] [blank MB]
// The second part writes a small export into a small workbook whose sheet
// unpacks to a large blank sheet (empty rows, then blanks), against a read of
// the same workbook.
#include "ReportFiles.h"
#include "TestEnv.h"
#include "WorkbookParts.h"
#include "Xlsx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace xlsx;

namespace {

// Sorts its own copy and takes the middle element: index 3 of 7 runs, 2 of 5, 1 of 3. The list
// must not be empty.
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 50000;
    TestEnv env;
    // BENCH_KEEP names a path for the big workbook in place of the one in the test environment.
    const QString path = qEnvironmentVariableIsSet("BENCH_KEEP") ? qEnvironmentVariable("BENCH_KEEP") : env.path("big.xlsx");
    {
        Workbook wb;
        const int s = wb.addSheet("Лист1");
        for (int r = 1; r <= rows; ++r) {
            wb.writeText(s, r, 1, QString("Фидер %1").arg(r));
            for (int c = 2; c <= 10; ++c)
                wb.writeNumber(s, r, c, r * 0.25 + c);
        }
        wb.writeNumber(wb.addSheet("Итоги"), 1, 1, rows);
        if (!wb.save(path))
            return 1;
    }
    const qint64 size = QFile(path).size();
    QVector<double> reads;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        // Declared inside the loop, after the timer has started, so each run fills a fresh
        // workbook and its construction counts in the time.
        Workbook wb;
        if (Workbook::load(path, &wb) != ReadStatus::Ok)
            return 2;
        reads << t.nsecsElapsed() / 1e6;
    }
    std::printf("read %d rows x 10 columns (%lld bytes): %.1f ms\n", rows, size, median(reads));

    QVector<QStringList> table;
    // Row 0 is included, so the default 50000 gives 25001 rows of text, about half the rows of the
    // workbook they go into.
    for (int r = 0; r <= rows / 2; ++r) {
        QStringList row;
        for (int c = 0; c < 10; ++c)
            row << QString("н%1-%2").arg(r).arg(c);
        table << row;
    }
    QVector<double> edits;
    for (int i = 0; i < 5; ++i) {
        // QFile::copy does not overwrite an existing file, so the last run's copy goes first. Each
        // run thus edits the unedited workbook, and the copying stays outside the timing.
        QFile::remove(env.path("e.xlsx"));
        QFile::copy(path, env.path("e.xlsx"));
        QElapsedTimer t;
        t.start();
        if (!SaveXlsx(env.path("e.xlsx"), table))
            return 3;
        edits << t.nsecsElapsed() / 1e6;
    }
    std::printf("write %d rows x 10 columns into it in place: %.1f ms\n", int(table.size()),
                median(edits));

    // a blank sheet: a million empty rows, then white space up to the size
    const int blankMb = argc > 2 ? atoi(argv[2]) : 100;
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                       "main\"><sheetData>";
    // The rows stop at half the wanted size or at a million. With 100 MB the million comes first,
    // at about 17 million bytes, and blanks fill the other 88 million or so.
    for (int r = 1; r <= 1000000 && sheet.size() < blankMb * (1 << 20) / 2; ++r)
        sheet += "<row r=\"" + QByteArray::number(r) + "\"/>";
    sheet += QByteArray(qMax(0, blankMb * (1 << 20) - sheet.size()), ' ');
    sheet += "</sheetData></worksheet>";
    const QString blank = env.path("blank.xlsx");
    {
        QFile f(blank);
        if (!f.open(QIODevice::WriteOnly))
            return 4;
        f.write(workbookListing(sheet));
    }
    QVector<double> blankReads, blankEdits;
    QString outcome;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        Workbook wb;
        // The status is kept for the printed outcome rather than ending the run: a refused read is
        // still a result, and its time means something else than that of a full read.
        const ReadStatus st = Workbook::load(blank, &wb);
        blankReads << t.nsecsElapsed() / 1e6;
        QFile::remove(env.path("b.xlsx"));
        QFile::copy(blank, env.path("b.xlsx"));
        t.restart();
        QString why;
        const EditStatus e = editWorkbook(env.path("b.xlsx"), "Лист1",
                                          SheetEdits{{{1, {{1, "Фидер"}, {2, "1"}}}}, 2}, &why);
        blankEdits << t.nsecsElapsed() / 1e6;
        // Overwritten by each pass, so the line printed shows the last one's statuses and message.
        outcome = QString("read %1, edit %2 %3").arg(int(st)).arg(int(e)).arg(why);
    }
    std::printf("workbook of %lld bytes, blank sheet of %d MB: read %.1f ms, export into it "
                "%.1f ms (%s)\n",
                QFile(blank).size(), blankMb, median(blankReads), median(blankEdits),
                qPrintable(outcome));
    return 0;
}
