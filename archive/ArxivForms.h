#pragma once
// The archive workbook: the short, the full and the reporting form of the
// combined result rows, one sheet each.
#include "Globals.h"
#include "Xlsx.h"

#include <QString>

extern const char *const kShortFormSheet;   // "Сокращенная форма"
extern const char *const kFullFormSheet;    // "Полная форма"
extern const char *const kReportFormSheet;  // "Форма для отчетов"

// Texts of the frame of every sheet.
struct ArxivFormTexts {
    QString names;       // the names of pNameRas, joined by blanks
    QString period;      // "январь – февраль 2024 года"
    QString conditions;  // the condition captions of the taken periods
};

// Values of the full form for one result row: the minimum, average and
// maximum rows, columns 2 to 17 (index 0 stands for column 2). Column 18
// (d_u) is in the average row only.
struct FullFormValues {
    double minRow[16];
    double avgRow[16];
    double maxRow[16];
    double du;
};
FullFormValues fullFormValues(const QStringList &row);

// Builds the three sheets of the rows into an empty workbook.
void buildArxivWorkbook(xlsx::Workbook &book, const TableRows &rows, const ArxivFormTexts &texts);

// Where the workbook of the entered chain of objects is written: the working
// directory, "Архив потерь", one blank and the names, made a safe file name.
QString arxivWorkbookPath(const QString &names);
