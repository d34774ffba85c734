#include "TableXml.h"

#include "FileUtil.h"
#include "UiSeam.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
const char *kTitle = "Предупреждение";
}

TableRows ReadShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                         TableRead *status)
{
    TableRows rows;
    const QString path = Lorva_PATH + base + ".xml";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowWarning(kTitle, "Отсутствует файл -" + path);
        if (status)
            *status = TableRead::Missing;
        return rows;
    }
    QHash<QString, int> column;
    for (int j = attrs.size() - 1; j >= 0; --j)
        column.insert(attrs[j], j);

    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != rowElem)
            continue;
        QStringList row;
        row.reserve(attrs.size());
        for (int j = 0; j < attrs.size(); ++j)
            row.append(QString());
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            const QString name = a.name().toString();
            const QString value = a.value().toString().trimmed();
            // a name may stand more than once in a caller's list
            for (int j = column.value(name, -1); j >= 0 && j < attrs.size(); ++j)
                if (attrs[j] == name)
                    row[j] = value;
        }
        rows.append(row);
    }
    const bool broken = xml.hasError();
    if (broken)
        ShowWarning(kTitle, "Файл прочитан не полностью -" + path + " (" + xml.errorString()
                                + ", строка " + QString::number(xml.lineNumber()) + ")");
    if (status)
        *status = broken ? TableRead::Incomplete : TableRead::Complete;
    return rows;
}

QByteArray tableXmlBytes(const QStringList &attrs, const QString &rowElem,
                         const QString &rootElem, const TableRows &rows,
                         const QString &pathForWarnings)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(rootElem);
    xml.writeAttribute("created", nowStamp());
    xml.writeAttribute("modeling_authority", "TAVIR");
    for (const QStringList &row : rows) {
        xml.writeStartElement(rowElem);
        for (int j = 0; j < attrs.size(); ++j) {
            if (j >= row.size()) {
                ShowWarning(kTitle, "Размер данных нарушен, файл -" + pathForWarnings);
                break;
            }
            xml.writeAttribute(attrs[j], row[j]);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

bool saveShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                     const QString &rootElem, const TableRows &rows, bool allowEmpty)
{
    if (rows.isEmpty() && !allowEmpty) {
        ShowWarning(kTitle, "Пустая таблица -" + base);
        return false;
    }
    const QString path = Lorva_PATH + base + ".xml";
    const QByteArray data = tableXmlBytes(attrs, rowElem, rootElem, rows, path);
    if (!writeFileAtomic(path, data, Lorva_PATH + base + ".bak")) {
        ShowWarning(kTitle, "Невозможно создать файл -" + path);
        return false;
    }
    return true;
}
