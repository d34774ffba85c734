#include "ReportFiles.h"

#include "FileUtil.h"
#include "Globals.h"
#include "UiSeam.h"
#include "Xlsx.h"

#include <QFile>
#include <QTextStream>

namespace {

const int kLastXlsxRow = 99999;

int targetSheet(const xlsx::Workbook &wb)
{
    const int i = wb.sheetIndex(QString::fromUtf8("Лист1"));
    return i >= 0 ? i : wb.activeSheet();
}

} // namespace

void SaveLog(QString name, QStringList messages)
{
    QByteArray data;
    for (const QString &m : qAsConst(messages)) {
        data += m.toUtf8();
        data += '\n';
    }
    const QString path = pathInFolder(Lorva_PATH, name);
    if (!writeFileAtomic(path, data)) {
        ShowWarning(QString::fromUtf8("Ошибка"),
                    QString::fromUtf8("Невозможно создать файл -") + path);
        return;
    }
    OpenViewer(safeFileName(name), QString());
}

bool SaveXlsx(QString path, QVector<QStringList> rows)
{
    xlsx::Workbook wb;
    int sheet = -1;
    const xlsx::ReadStatus status = xlsx::Workbook::load(path, &wb);
    if (status == xlsx::ReadStatus::Ok) {
        sheet = targetSheet(wb);
    } else if (status == xlsx::ReadStatus::Missing) {
        sheet = wb.addSheet(QString::fromUtf8("Лист1"));
    } else {
        // Never replace a file we could not read: it may hold the user's data.
        ShowWarning(QString::fromUtf8("Ошибка"),
                    QString::fromUtf8("Ошибка чтения файла ") + path);
        return false;
    }
    for (int i = 0; i < rows.size(); ++i)
        for (int j = 0; j < rows[i].size(); ++j)
            wb.writeText(sheet, i + 1, j + 1, rows[i][j]);
    wb.clearRowsFrom(sheet, rows.size() + 1);
    if (!wb.save(path)) {
        ShowWarning(QString::fromUtf8("Ошибка"),
                    QString::fromUtf8("Невозможно создать файл -") + path);
        return false;
    }
    return true;
}

QStringList LoadXlsx(QString path, int columns)
{
    QStringList lines;
    xlsx::Workbook wb;
    const xlsx::ReadStatus status = xlsx::Workbook::load(path, &wb);
    if (status == xlsx::ReadStatus::Missing) {
        ShowWarning(QString::fromUtf8("Ошибка"), QString::fromUtf8("Файл не найден ") + path);
        return lines;
    }
    if (status != xlsx::ReadStatus::Ok) {
        ShowWarning(QString::fromUtf8("Ошибка"),
                    QString::fromUtf8("Ошибка чтения файла ") + path);
        return lines;
    }
    const int sheet = targetSheet(wb);
    for (int r = 2; r <= kLastXlsxRow; ++r) {
        if (wb.cellText(sheet, r, 1).trimmed().isEmpty())
            break;
        QString line;
        for (int c = 1; c <= columns; ++c)
            line += wb.cellText(sheet, r, c).trimmed() + ";";
        lines << line;
    }
    return lines;
}

void SaveCsv(QString path, QVector<QStringList> rows, QString header)
{
    QByteArray data = header.toUtf8() + '\n';
    for (const QStringList &row : qAsConst(rows))
        data += row.join("; ").toUtf8() + '\n';
    if (!writeFileAtomic(path, data)) {
        ShowWarning(QString::fromUtf8("Ошибка"), QString::fromUtf8("Ошибка открытия файла ") + path);
        return;
    }
    ShowWarning(QString::fromUtf8("Информация"),
                QString::fromUtf8("Данные сохранены в файл ") + path);
}

QStringList LoadCsv(QString path)
{
    QStringList lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ShowWarning(QString::fromUtf8("Ошибка"), QString::fromUtf8("Ошибка чтения файла ") + path);
        return lines;
    }
    QTextStream in(&f);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.startsWith('*'))
            lines << line;
    }
    return lines;
}
