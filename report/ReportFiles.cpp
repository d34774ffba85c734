/*
 * Carries tables of strings between the program and .xlsx workbooks or UTF-8 text files, and
 * writes message logs. Savers build the whole content in memory first, then hand it over in one
 * call, so a failure is reported once. Both workbook readers load the file, turn the load status
 * into an XlsxRows status, choose a sheet and read from row 2. They differ in reporting: LoadXlsx
 * shows the error itself, while ReadXlsxRows returns status and reason, from which XlsxReadError
 * can make the message. Rows and columns are 0-based in the lists and 1-based in the sheets.
 */
#include "ReportFiles.h"

#include "CommandReads.h"
#include "FileUtil.h"
#include "Globals.h"
#include "UiSeam.h"
#include "Xlsx.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Bounds only LoadXlsx, which probes row after row; ReadXlsxRows is led by nextRow and needs no
// such limit.
const int kLastXlsxRow = 99999;

int targetSheet(const xlsx::Workbook &wb)
{
    const int i = wb.sheetIndex(QString::fromUtf8("Лист1"));
    return i >= 0 ? i : wb.activeSheet();
}

// The switch has no default, so a compiler can warn when a new ReadStatus value is left without
// its counterpart here.
XlsxRows::Status rowsStatus(xlsx::ReadStatus status)
{
    switch (status) {
    case xlsx::ReadStatus::Ok:
        break;
    case xlsx::ReadStatus::Missing:
        return XlsxRows::Missing;
    case xlsx::ReadStatus::TooLarge:
        return XlsxRows::TooLarge;
    case xlsx::ReadStatus::Damaged:
        return XlsxRows::Damaged;
    case xlsx::ReadStatus::Unreadable:
        return XlsxRows::Unreadable;
    }
    return XlsxRows::Ok;
}

} // namespace

void SaveLog(QString name, QStringList messages)
{
    // no log of a command that could not read a file it needs (told once)
    if (!commandMayWrite())
        return;
    QByteArray data;
    // Each message ends with a line feed, the last one too; an empty list gives an empty log,
    // which is still written and opened.
    for (const QString &m : qAsConst(messages)) {
        data += m.toUtf8();
        data += '\n';
    }
    const QString path = pathInFolder(Lorva_PATH, name);
    // On failure the function returns before OpenViewer, so the user isn't shown a log that
    // doesn't hold these messages.
    if (!writeFileAtomic(path, data)) {
        ShowError(QString::fromUtf8("Ошибка"), writeFailureText(path));
        return;
    }
    OpenViewer(safeFileName(name), QString());
}

namespace {
// The decimals of a number text written as a number cell, which reads back
// as the same number: numberCellDecimals, and no leading zero of its whole
// part (a key "007" stays a text); -1 for a text cell.
int plainNumberDecimals(const QString &text)
{
    // The sign is stepped over so that "-05" is refused just as "05" is, while "0", "0.5" and
    // "-0.5" pass on to numberCellDecimals.
    const int start = text.startsWith('-') ? 1 : 0;
    if (text.size() > start + 1 && text[start] == '0' && text[start + 1] != '.')
        return -1;
    return xlsx::numberCellDecimals(text);
}
} // namespace

bool SaveXlsx(QString path, QVector<QStringList> rows, const QVector<int> &numberColumns)
{
    const QString list1 = QString::fromUtf8("Лист1");
    // Returns false in every case, so that a caller can report and return in one statement.
    auto failed = [&path](const QString &why) {
        ShowError(QString::fromUtf8("Ошибка"), writeFailureText(path, why));
        return false;
    };
    // the decimals of a cell written as a number, -1 for a text cell
    auto numberDecimals = [&numberColumns](int row, int col, const QString &text) {
        return row > 0 && numberColumns.contains(col) ? plainNumberDecimals(text) : -1;
    };
    QString why;
    if (!QFileInfo::exists(path)) {
        // a new workbook
        xlsx::Workbook wb;
        const int sheet = wb.addSheet(list1);
        for (int i = 0; i < rows.size(); ++i) {
            // True for rows 0, 1024, 2048 and so on, which keeps progress calls rare in a long
            // table.
            if ((i & 0x3FF) == 0)
                WaitProgress(QString(), i, rows.size());
            for (int j = 0; j < rows[i].size(); ++j) {
                const int decimals = numberDecimals(i, j, rows[i][j]);
                if (decimals < 0) {
                    wb.writeText(sheet, i + 1, j + 1, rows[i][j]);
                    continue;
                }
                xlsx::CellFormat f;
                // The format repeats the decimals of the text: "1711.900" has 3 and gets "0.000",
                // so its trailing zeros stay visible; "12" gets "0".
                f.numberFormat = decimals == 0 ? QStringLiteral("0") : "0." + QString(decimals, '0');
                const double v = rows[i][j].toDouble();
                // A text such as "-0.0" converts to negative zero, which compares equal to 0 and
                // is replaced by plain 0.0.
                wb.writeNumber(sheet, i + 1, j + 1, v == 0 ? 0.0 : v, f);
            }
        }
        const bool saved = wb.save(path, &why);
        wb.clear();
        // failed runs only when saved is false, so the message appears only for a save that went
        // wrong.
        return saved || failed(why);
    }
    // An existing workbook is edited in place: only these cells change, and
    // the rows below them are emptied so that no earlier row is read back.
    xlsx::SheetEdits edits;
    for (int i = 0; i < rows.size(); ++i) {
        if ((i & 0x3FF) == 0)
            WaitProgress(QString(), i, rows.size());
        for (int j = 0; j < rows[i].size(); ++j) {
            // The decimals only decide between number and text here; no format goes into the
            // edits, unlike in a new workbook.
            if (numberDecimals(i, j, rows[i][j]) >= 0) {
                const double v = rows[i][j].toDouble();
                edits.numbers[i + 1][j + 1] = v == 0 ? 0.0 : v;
            } else {
                edits.texts[i + 1][j + 1] = rows[i][j];
            }
        }
    }
    // With 3 rows written to spreadsheet rows 1 to 3, clearing starts at row 4; with no rows it
    // starts at row 1.
    edits.clearFrom = rows.size() + 1;
    switch (xlsx::editWorkbook(path, list1, edits, &why)) {
    case xlsx::EditStatus::Ok:
        return true;
    case xlsx::EditStatus::Missing:
    case xlsx::EditStatus::Unreadable:
        // Never replace a file we could not read: it may hold the user's data.
        ShowError(QString::fromUtf8("Ошибка"),
                  QString::fromUtf8("Ошибка чтения файла ") + path + ": " + why);
        return false;
    // This case and the next wrap the library's reason in an explanation of their own, whereas a
    // failed write passes it on unchanged after the switch.
    case xlsx::EditStatus::TooLarge:
        return failed(QString::fromUtf8("книга слишком велика для записи в нее (%1)").arg(why));
    case xlsx::EditStatus::Refused:
        return failed(QString::fromUtf8("запись нарушила бы ее формулы или строение листа (%1)")
                          .arg(why));
    case xlsx::EditStatus::WriteFailed:
        break;
    }
    return failed(why);
}

QStringList LoadXlsx(QString path, int columns, QString *sheetName)
{
    QStringList lines;
    xlsx::Workbook wb;
    QString why;
    const XlsxRows::Status status = rowsStatus(xlsx::Workbook::load(path, &wb, &why));
    if (status != XlsxRows::Ok) {
        ShowError(QString::fromUtf8("Ошибка"), XlsxReadError(status, path, why));
        return lines;
    }
    const int sheet = targetSheet(wb);
    // Set only after a successful load; on an error the caller's string keeps its old value.
    if (sheetName)
        *sheetName = wb.sheetName(sheet);
    for (int r = 2; r <= kLastXlsxRow; ++r) {
        if (wb.cellText(sheet, r, 1).trimmed().isEmpty())
            break;
        QString line;
        // Empty cells keep their place: with 3 columns, "a", an empty cell and "b" give "a;;b;".
        for (int c = 1; c <= columns; ++c)
            line += wb.cellText(sheet, r, c).trimmed() + ";";
        lines << line;
    }
    return lines;
}

QString XlsxReadError(XlsxRows::Status status, const QString &path, const QString &reason)
{
    switch (status) {
    case XlsxRows::Ok:
        break;
    case XlsxRows::Unreadable:
        return QString::fromUtf8("Ошибка чтения файла ") + path + ": " + reason;
    case XlsxRows::Missing:
        return QString::fromUtf8("Файл не найден ") + path;
    case XlsxRows::TooLarge:
        // The limits come from the Workbook constants, so the text follows any change to them; the
        // shift by 20 turns bytes into megabytes.
        return QString::fromUtf8("Ошибка чтения файла ") + path
               + QString::fromUtf8(": книга больше, чем программа читает (файл до %1 МБ, "
                                   "распакованные данные до %2 МБ, до %3 ячеек, до %4 частей)")
                     .arg(xlsx::Workbook::kMaxFileSize >> 20)
                     .arg(xlsx::Workbook::kMaxUnpackedSize >> 20)
                     .arg(xlsx::Workbook::kMaxCells)
                     .arg(xlsx::Workbook::kMaxEntries);
    case XlsxRows::Damaged:
        return QString::fromUtf8("Ошибка чтения файла ") + path
               + QString::fromUtf8(": файл поврежден или не является книгой Excel (.xlsx)");
    }
    return QString();
}

namespace {

// Uses the same trimmed test as the reading loop of ReadXlsxRows, so a sheet accepted here yields
// at least one row. Row 1 doesn't count.
bool holdsData(const xlsx::Workbook &wb, int sheet, int columns)
{
    for (int r = wb.nextRow(sheet, 2); r > 0; r = wb.nextRow(sheet, r + 1))
        for (int c = 1; c <= columns; ++c)
            if (!wb.cellText(sheet, r, c).trimmed().isEmpty())
                return true;
    return false;
}

bool startsWithHeader(const xlsx::Workbook &wb, int sheet, const QStringList &header)
{
    // Without this an empty header would match any sheet, and the first candidate would win before
    // the search for data began.
    if (header.isEmpty())
        return false;
    // Only the sheet's cell is trimmed, and the comparison is case-sensitive; further columns to
    // the right of the header don't matter.
    for (int c = 0; c < header.size(); ++c)
        if (wb.cellText(sheet, 1, c + 1).trimmed() != header[c])
            return false;
    return true;
}

} // namespace

XlsxRows ReadXlsxRows(const QString &path, int columns, const QStringList &header)
{
    XlsxRows out;
    xlsx::Workbook wb;
    out.status = rowsStatus(xlsx::Workbook::load(path, &wb, &out.reason));
    if (out.status != XlsxRows::Ok)
        return out;
    QVector<int> candidates;
    const int list1 = wb.sheetIndex(QString::fromUtf8("Лист1"));
    if (list1 >= 0)
        candidates << list1;
    // Adds the active sheet unless it is already listed, so no sheet is tested twice.
    if (wb.activeSheet() != list1)
        candidates << wb.activeSheet();
    int sheet = -1;
    for (int s : candidates)
        if (sheet < 0 && startsWithHeader(wb, s, header))
            sheet = s;
    // Runs after the header pass has seen all candidates: an active sheet with the right header
    // beats a "Лист1" that merely holds data.
    for (int s : candidates)
        if (sheet < 0 && holdsData(wb, s, columns))
            sheet = s;
    if (sheet < 0)
        sheet = candidates.value(0, 0);
    out.sheet = wb.sheetName(sheet);
    // Starts at the header row, so that a sheet without data gives a blank count of 0.
    int lastRead = 1;
    const int lastRow = wb.lastRow(sheet);
    int seen = 0;
    for (int r = wb.nextRow(sheet, 2); r > 0; r = wb.nextRow(sheet, r + 1)) {
        // Counts rows visited but reports the row number, since nextRow may jump over gaps and the
        // total is a row number too.
        if ((++seen & 0x3FF) == 0)
            WaitProgress(QString(), r, lastRow);
        QStringList cells;
        bool any = false;
        for (int c = 1; c <= columns; ++c) {
            cells << wb.cellText(sheet, r, c).trimmed();
            any = any || !cells.last().isEmpty();
        }
        if (!any)
            continue;
        // rowNumbers and rows must grow together: the same index in both means the same
        // spreadsheet row.
        out.rowNumbers << r;
        out.rows << cells;
        lastRead = r;
    }
    // If rows 2, 3 and 6 hold data, lastRead is 6 and 6 - 1 - 3 gives 2 blanks, rows 4 and 5.
    // Blank rows after the last data row aren't counted.
    out.blankRows = lastRead - 1 - out.rows.size();
    wb.clear();
    return out;
}

void SaveCsv(QString path, QVector<QStringList> rows, QString header)
{
    // The header line is written even when there are no rows.
    QByteArray data = header.toUtf8() + '\n';
    for (const QStringList &row : qAsConst(rows))
        data += row.join("; ").toUtf8() + '\n';
    if (!writeFileAtomic(path, data)) {
        ShowError(QString::fromUtf8("Ошибка"), QString::fromUtf8("Ошибка открытия файла ") + path);
        return;
    }
    ShowInfo(QString::fromUtf8("Информация"),
                QString::fromUtf8("Данные сохранены в файл ") + path);
}

QStringList LoadCsv(QString path)
{
    QStringList lines;
    QFile f;
    QString why;
    if (!openRegularFile(f, path, &why)) {
        ShowError(QString::fromUtf8("Ошибка"),
                  QString::fromUtf8("Ошибка чтения файла ") + path + ": " + why);
        return lines;
    }
    // Has to follow the opening, because a QIODevice accepts this flag only while open; it turns
    // "\r\n" into "\n" on reading.
    f.setTextModeEnabled(true);
    QTextStream in(&f);
    // Set before the first read, as the stream would otherwise decode by the system locale.
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Only a "*" in the very first position drops a line; blank lines and those with a space
        // before the "*" are kept.
        if (!line.startsWith('*'))
            lines << line;
    }
    return lines;
}
