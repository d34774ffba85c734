#include "NetExchange.h"

#include "FileUtil.h"
#include "ObjectOps.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QXmlStreamWriter>

namespace {
const char *kInfo = "Информация";
const char *kWarn = "Предупреждение";
const char *kError = "Ошибка";
} // namespace

const QVector<NetTable> &netTables()
{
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

NetRead readNetFile(const QString &path, QVector<TableRows> *tables, QString *error)
{
    tables->clear();
    tables->resize(netTables().size());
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
    QString parseError;
    *tables = parseTablesXml(data, netShapes(), &parseError);
    if (!parseError.isEmpty()) {
        if (error)
            *error = parseError;
        return NetRead::Damaged;
    }
    return NetRead::Complete;
}

bool CreateNet(const QString &path)
{
    const QVector<NetTable> &defs = netTables();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement("Net10");
    xml.writeAttribute("created", nowStamp());
    xml.writeAttribute("modeling_authority", "TAVIR");
    QVector<int> counts;
    for (const NetTable &d : defs) {
        TableRead status = TableRead::Complete;
        const TableRows rows = ReadShablonXML(d.base, d.attrs, d.rowElem, &status);
        if (status == TableRead::Incomplete) {
            ShowWarning(kError, "Модель сети не сохранена: таблица " + d.base
                                    + " прочитана не полностью");
            return false;
        }
        counts.append(rows.size());
        xml.writeStartElement(d.section);
        for (const QStringList &row : rows) {
            xml.writeStartElement(d.rowElem);
            for (int j = 0; j < d.attrs.size(); ++j)
                xml.writeAttribute(d.attrs[j], xmlSafeText(row.value(j)));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    buffer.close();
    // the file must read back with every row
    QString readBack;
    QVector<int> readCounts;
    if (!xml.hasError()) {
        for (const TableRows &rows : parseTablesXml(data, netShapes(), &readBack))
            readCounts.append(rows.size());
    }
    if (xml.hasError() || !readBack.isEmpty() || readCounts != counts) {
        ShowWarning(kWarn, "Невозможно создать файл -" + path + " (записанный документ не читается)");
        return false;
    }
    if (!writeFileAtomic(path, data)) {
        ShowWarning(kWarn, "Невозможно создать файл -" + path);
        return false;
    }
    ShowWarning(kInfo, "Модель сети сохранена");
    return true;
}

bool LoadNet(const QString &path)
{
    const QVector<NetTable> &defs = netTables();
    QVector<TableRows> tables;
    switch (readNetFile(path, &tables)) {
    case NetRead::Missing:
        ShowWarning(kWarn, "Отсутствует файл -" + path);
        return true;
    case NetRead::Damaged:
        ShowWarning(kWarn, "Файл модели сети поврежден, модель не загружена -" + path);
        return true;
    case NetRead::Complete:
        break;
    }
    if (tables[0].isEmpty()) {
        ShowWarning(kWarn, "В файле нет данных о сети, модель не загружена -" + path);
        return true;
    }
    QVector<TableUpdate> updates;
    for (int t = 0; t < defs.size(); ++t) {
        const NetTable &d = defs[t];
        TableRows &rows = tables[t];
        if (rows.isEmpty()) {
            if (d.rowElem == "FID04" || d.rowElem == "UCH_04") {
                QStringList row;
                for (int j = 0; j < d.attrs.size(); ++j)
                    row.append(QString());
                rows.append(row);
            } else if (d.rowElem == "Wire" || d.rowElem == "Trans") {
                // a model without a reference book keeps the one in place
                ShowWarning(kWarn, "Пустая таблица -" + d.base);
                continue;
            }
        }
        updates.append({d.base, d.attrs, d.rowElem, d.rootElem, rows});
    }
    QStringList notRestored;
    if (writeTablesAllOrNone(updates, &notRestored))
        return false;
    if (notRestored.isEmpty())
        ShowWarning(kError, "Модель сети не загружена. Таблицы оставлены без изменений");
    else
        ShowWarning(kError, "Модель сети загружена не полностью. Не восстановлены таблицы: "
                                + notRestored.join(", "));
    return true;
}
