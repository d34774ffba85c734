/*
 * Moves a whole network model between the separate table files of the working directory and one
 * exchange file. netTables() drives both directions: CreateNet copies each table's rows into its
 * section, and LoadNet turns the rows back into table files. Reading goes through scanNetFile,
 * which readNetFile wraps for callers that want decoded rows. Both directions build and check
 * their output in memory before replacing any file. Their results have opposite senses: CreateNet
 * returns true on success, LoadNet false.
 */
#include "NetExchange.h"

#include "CommandReads.h"
#include "FileUtil.h"
#include "ObjectOps.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamWriter>

namespace {
const char *kInfo = "Информация";
const char *kWarn = "Предупреждение";
const char *kError = "Ошибка";
} // namespace

const QVector<NetTable> &netTables()
{
    // Scan results are matched to these entries by index, and LoadNet takes entry 0 as the
    // enterprises, so the order matters. The attribute lists are copied on the first call, which
    // must therefore come after the globals are initialised. Section and root names may differ in
    // case, as net10_fid04 and net10_Fid04 do.
    static const QVector<NetTable> tables{
        {"net10_PES", "PES", "pes", "net10_PES", attrPES},
        {"net10_RES", "RES", "res", "net10_RES", attrRES},
        {"net10_ZP", "ZP", "zentr", "net10_ZP", attrZP},
        {"net10_fider", "FIDER", "fider", "net10_fider", attrFid},
        {"net10_uch_fid", "UCH_FID", "uch_fid", "net10_uch_fid", attrUchFid},
        {"net10_fid04", "FID04", "fider04", "net10_Fid04", attrFid04},
        {"net10_uch_04", "UCH_04", "uch_04", "net10_uch_04", attrUch04},
        {"katalog_wire10", "Wire", "kat_lin", "net10_WireInfo", attrL},
        {"katalog_tr10", "Trans", "kat_tr", "net10_TransInfo", attrTR},
    };
    return tables;
}

namespace {
QVector<RowElement> netShapes()
{
    QVector<RowElement> shapes;
    for (const NetTable &d : netTables())
        shapes.append({d.rowElem, d.attrs});
    return shapes;
}
} // namespace

// The result has one list per table whatever the status; they are all empty when the file could
// not be read. A Damaged file may still leave rows in them, so check the status first.
NetRead readNetFile(const QString &path, QVector<TableRows> *tables, QString *error)
{
    tables->clear();
    tables->resize(netTables().size());
    QVector<TableFile> files;
    const NetRead status = scanNetFile(path, &files, error);
    for (int t = 0; t < files.size() && t < tables->size(); ++t)
        (*tables)[t] = files[t].rows();
    return status;
}

bool CreateNet(const QString &path)
{
    WaitScope wait("Сохранение модели сети");
    const QVector<NetTable> &defs = netTables();
    // the rows are copied as they stand in the table files; the written
    // document is checked by its counts of row elements
    TableWriter w(QStringList(), QString(), "Net10");
    qint64 total = 0;
    for (const NetTable &d : defs)
        total += QFileInfo(Lorva_PATH + d.base + ".xml").size();
    // a file the readers would refuse is not even made
    if (total > xmlMaxFileBytes()) {
        // The total is rounded up and the limit down, so a file just over the limit does not show
        // as equal to it: one byte over 10 MB prints as 11.
        ShowWarning(kWarn, writeFailureText(path, QString("таблицы модели занимают %1 МБ, а "
                                                          "программа читает файлы не больше %2 МБ")
                                                      .arg((total + (1 << 20) - 1) >> 20)
                                                      .arg(xmlMaxFileBytes() >> 20)));
        return false;
    }
    // rows gain two blanks of indentation in the sections
    w.reserve(total + total / 100 + (1 << 16));
    for (const NetTable &d : defs) {
        wait.step("Таблица " + d.base, &d - defs.data(), defs.size());
        const TableFile file = TableFile::read(d.base, d.attrs, d.rowElem);
        reportTableRead(file, d.base);
        // a table not read whole is not saved as the model (told once)
        if (!commandMayWrite())
            return false;
        // An empty table still gets its section element; LoadNet later sees zero rows and applies
        // its rules for empty tables.
        if (file.size() == 0) {
            w.raw("  <" + d.section.toUtf8() + "/>\n");
            continue;
        }
        w.raw("  <" + d.section.toUtf8() + ">\n");
        // The writer was made without columns or a row element, so each section must set its own
        // before rows are copied.
        w.setShape(d.attrs, d.rowElem);
        w.setIndent(4);
        for (int i = 0; i < file.size(); ++i)
            w.copyFrom(file, i);
        w.raw("  </" + d.section.toUtf8() + ">\n");
    }
    QString error;
    const QByteArray data = w.finish(&error, path);
    if (!error.isEmpty()) {
        ShowWarning(kWarn, writeFailureText(path, "записанный документ не читается"));
        return false;
    }
    wait.step("Запись файла " + path);
    if (!writeFileAtomic(path, data)) {
        ShowWarning(kWarn, writeFailureText(path));
        return false;
    }
    ShowInfo(kInfo, "Модель сети сохранена");
    return true;
}

// Files too large or unreadable count as Damaged, like XML errors. When a table's scan is
// incomplete, the first such table supplies the error text and tables stays filled.
NetRead scanNetFile(const QString &path, QVector<TableFile> *tables, QString *error)
{
    tables->clear();
    QByteArray data;
    switch (readXmlFile(path, &data, error)) {
    case XmlFile::Missing:
        return NetRead::Missing;
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        return NetRead::Damaged;
    case XmlFile::Ok:
        break;
    }
    *tables = TableFile::scan(data, netShapes());
    for (const TableFile &t : qAsConst(*tables))
        if (t.status() != TableRead::Complete) {
            if (error)
                *error = t.error();
            return NetRead::Damaged;
        }
    return NetRead::Complete;
}

bool LoadNet(const QString &path, const QVector<FileWrite> &extraFiles)
{
    WaitScope wait("Загрузка модели сети");
    const QVector<NetTable> &defs = netTables();
    QVector<TableFile> tables;
    wait.step("Чтение файла " + path);
    switch (scanNetFile(path, &tables)) {
    case NetRead::Missing:
        ShowWarning(kWarn, "Отсутствует файл -" + path);
        return true;
    case NetRead::Damaged:
        ShowWarning(kWarn, "Файл модели сети поврежден, модель не загружена -" + path);
        return true;
    case NetRead::Complete:
        break;
    }
    if (tables[0].size() == 0) {
        ShowWarning(kWarn, "В файле нет данных о сети, модель не загружена -" + path);
        return true;
    }
    QVector<FileWrite> files;
    for (int t = 0; t < defs.size(); ++t) {
        const NetTable &d = defs[t];
        const TableFile &rows = tables[t];
        wait.step("Таблица " + d.base, t, defs.size());
        TableWriter w(d.attrs, d.rowElem, d.rootElem);
        // rows lose two blanks of indentation in the table file
        w.reserve(qint64(rows.size()) * 320 + (1 << 16));
        // Empty tables fall into three cases. FID04 and UCH_04 get one row of blank values, 18 and
        // 17 of them. Wire and Trans are left out of the commit, so their files stay. Any other
        // table is written without rows, replacing the old content.
        if (rows.size() == 0) {
            if (d.rowElem == "FID04" || d.rowElem == "UCH_04") {
                QStringList row;
                for (int j = 0; j < d.attrs.size(); ++j)
                    row.append(QString());
                w.row(row);
            } else if (d.rowElem == "Wire" || d.rowElem == "Trans") {
                // a model without a reference book keeps the one in place
                ShowWarning(kWarn, "Пустая таблица -" + d.base);
                continue;
            }
        }
        for (int i = 0; i < rows.size(); ++i)
            w.copyFrom(rows, i);
        const QString target = Lorva_PATH + d.base + ".xml";
        QString error;
        const QByteArray data = w.finish(&error, target);
        // Nothing has been written yet, so giving up here leaves even the tables already prepared
        // unchanged on disk.
        if (!error.isEmpty()) {
            ShowWarning(kWarn, writeFailureText(target, error));
            ShowError(kError, "Модель сети не загружена. Таблицы оставлены без изменений");
            return true;
        }
        // The empty pieces and keep members make data the content to write.
        files.append({target, data, Lorva_PATH + d.base + ".bak", {}, {}});
    }
    tables.clear();
    files += extraFiles;
    wait.step("Запись таблиц");
    QStringList notRestored;
    // Success returns false here. On failure, notRestored tells a commit that changed nothing from
    // one that left some tables without their old content.
    if (writeFilesAllOrNone(files, &notRestored))
        return false;
    if (notRestored.isEmpty())
        ShowError(kError, "Модель сети не загружена. Таблицы оставлены без изменений");
    else
        ShowError(kError, "Модель сети загружена не полностью. Не восстановлены таблицы: "
                                + notRestored.join(", "));
    return true;
}
