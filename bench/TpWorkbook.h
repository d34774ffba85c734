#pragma once
// The district's transformer workbook as the benchmarks import it: the
// workbook the data entry exported (at path), written anew with a new
// energy in each of its first `rows` data rows; the data rows written.
#include "ReportFiles.h"
#include "Xlsx.h"

#include <QFile>

#include <algorithm>

inline int editTransformerWorkbook(const QString &path, int rows = 60000)
{
    QVector<QStringList> book;
    {
        xlsx::Workbook wb;
        xlsx::Workbook::load(path, &wb);
        const int last = std::min(wb.lastRow(0), rows + 1);
        for (int i = 1; i <= last; ++i) {
            QStringList row;
            for (int c = 1; c <= 9; ++c)
                row << wb.cellText(0, i, c);
            if (i > 1)
                row[8] = QString::number(i);  // a new energy for every row
            book << row;
        }
    }
    QFile::remove(path);
    return SaveXlsx(path, book) ? book.size() - 1 : -1;
}
