#pragma once
// Logs and the exchange of plain tables with workbooks and text files.
#include <QString>
#include <QStringList>
#include <QVector>

// Writes the messages, one a line, to the file of that name in the working
// directory and opens it in a report viewer.
void SaveLog(QString name, QStringList messages);

// Writes the rows into the sheet "Лист1" of the workbook at path (the active
// sheet when there is no "Лист1"; a new workbook gets "Лист1"), row i into
// spreadsheet row i + 1. Cells are text cells, except that a cell of one of
// numberColumns (0-based) below the first row holding a plain decimal number
// ("12", "-0.5", "1711.900"; no leading zero, at most 15 digits) is a number
// cell: in a new workbook shown with the text's decimals, in an existing one
// keeping the cell's format. Other sheets and cells keep their values; rows
// of that sheet below the rows written are cleared. Returns false after
// telling the user when the workbook was not written.
bool SaveXlsx(QString path, QVector<QStringList> rows, const QVector<int> &numberColumns = {});

// Reads the data rows (from row 2 on, up to the first row with an empty
// first cell) of the sheet "Лист1" or the active sheet: one line per row, the
// first columns values trimmed, each followed by ";". sheet, when given,
// receives the name of the sheet read.
QStringList LoadXlsx(QString path, int columns, QString *sheet = nullptr);

// The data rows of one sheet of a workbook, cell by cell.
struct XlsxRows {
    // Unreadable: no regular file at the path (a FIFO, socket, device,
    // folder) or one this user may not read; reason says which
    enum Status { Ok, Missing, TooLarge, Damaged, Unreadable };
    Status status = Ok;
    QString reason;             // for Unreadable, in the user's words
    QString sheet;              // the sheet read
    QVector<int> rowNumbers;    // spreadsheet row of each row read
    QVector<QStringList> rows;  // its first `columns` cells, trimmed
    int blankRows = 0;          // rows up to the last one read that hold nothing in those columns
};

// Reads every row from row 2 to the last row of the sheet that holds a value
// in the first `columns` columns; blank rows are skipped and counted. The
// sheet: of "Лист1" and the active sheet, the first whose row 1 begins with
// the header texts given, else the first holding a data row, else "Лист1"
// (the active sheet when there is none). Shows nothing.
XlsxRows ReadXlsxRows(const QString &path, int columns, const QStringList &header = QStringList());

// The message for a workbook that could not be read: the path and the reason
// (reason: what XlsxRows::reason holds for Unreadable).
QString XlsxReadError(XlsxRows::Status status, const QString &path,
                      const QString &reason = QString());

void SaveCsv(QString path, QVector<QStringList> rows, QString header);
// The lines of a text file, those starting with "*" left out; the file is
// read only when it is a regular file (openRegularFile), else the user is
// told what stands there.
QStringList LoadCsv(QString path);
