#include "TableXml.h"

#include "FileUtil.h"
#include "UiSeam.h"
#include "XmlGuard.h"
#include "XmlScan.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>

namespace {
const char *kTitle = "Предупреждение";
}

namespace {

// Attribute names of the caller's list, with every column a name fills.
struct Columns {
    QVector<QByteArray> names;
    QVector<QVector<int>> positions;

    explicit Columns(const QStringList &attrs)
    {
        for (int j = 0; j < attrs.size(); ++j) {
            const QByteArray name = attrs[j].toUtf8();
            const int k = names.indexOf(name);
            if (k >= 0) {
                positions[k].append(j);
            } else {
                names.append(name);
                positions.append(QVector<int>{j});
            }
        }
    }
    // index into names, trying the expected position first
    int find(const RawAttr &a, int hint) const
    {
        if (hint >= 0 && hint < names.size() && a.named(names[hint]))
            return hint;
        for (int k = 0; k < names.size(); ++k)
            if (a.named(names[k]))
                return k;
        return -1;
    }
};

QStringList emptyRow(int width)
{
    QStringList row;
    row.reserve(width);
    for (int j = 0; j < width; ++j)
        row.append(QString());
    return row;
}

// Collects the rows of the element names of the shapes from a one-pass scan.
class RowCollector : public XmlScanHandler
{
public:
    RowCollector(const QVector<RowElement> &shapes, QVector<TableRows> &rows) : m_rows(rows)
    {
        for (const RowElement &s : shapes)
            m_tables.append({Columns(s.attrs), s.rowElem.toUtf8(), int(s.attrs.size())});
    }
    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        for (int t = 0; t < m_tables.size(); ++t) {
            const Table &table = m_tables[t];
            if (len != table.rowName.size()
                || memcmp(name, table.rowName.constData(), size_t(len)) != 0)
                continue;
            QStringList row = emptyRow(table.width);
            for (int i = 0; i < attrs.size(); ++i) {
                const int k = table.columns.find(attrs[i], i);
                if (k < 0)
                    continue;
                const QString value = attrs[i].value();
                for (int j : table.columns.positions[k])
                    row[j] = value;
            }
            m_rows[t].append(row);
            break;
        }
        return true;
    }

private:
    struct Table {
        Columns columns;
        QByteArray rowName;
        int width;
    };
    QVector<Table> m_tables;
    QVector<TableRows> &m_rows;
};

// The reference reader, for everything the fast one leaves.
QVector<TableRows> streamParse(const QByteArray &data, const QVector<RowElement> &shapes,
                               QString *error)
{
    QVector<TableRows> rows(shapes.size());
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef elem = xml.name();
        for (int t = 0; t < shapes.size(); ++t) {
            if (elem != shapes[t].rowElem)
                continue;
            const QStringList &attrs = shapes[t].attrs;
            QStringList row = emptyRow(attrs.size());
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                const QStringRef name = a.name();
                for (int j = 0; j < attrs.size(); ++j)
                    if (attrs[j] == name)
                        row[j] = a.value().toString().trimmed();
            }
            rows[t].append(row);
            break;
        }
    }
    input.finish(xml);
    if (xml.hasError() && error)
        *error = input.error(xml);
    return rows;
}

}  // namespace

QVector<TableRows> parseTablesXml(const QByteArray &data, const QVector<RowElement> &shapes,
                                  QString *error, bool allowFast)
{
    if (allowFast) {
        QVector<TableRows> rows(shapes.size());
        RowCollector collector(shapes, rows);
        if (scanXml(data, collector) == XmlScan::Done)
            return rows;
    }
    return streamParse(data, shapes, error);
}

QVector<QPair<QString, QString>> parseElementAttributes(const QByteArray &data,
                                                        const QString &elem, QString *error)
{
    QVector<QPair<QString, QString>> out;
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != elem)
            continue;
        for (const QXmlStreamAttribute &a : xml.attributes())
            out.append({a.name().toString(), a.value().toString()});
    }
    input.finish(xml);
    if (xml.hasError() && error)
        *error = input.error(xml);
    return out;
}

TableRows parseTableXml(const QByteArray &data, const QStringList &attrs, const QString &rowElem,
                        QString *error, bool allowFast)
{
    return parseTablesXml(data, {{rowElem, attrs}}, error, allowFast).value(0);
}

TableRows ReadShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                         TableRead *status)
{
    const QString path = Lorva_PATH + base + ".xml";
    QByteArray data;
    QString error;
    switch (readXmlFile(path, &data, &error)) {
    case XmlFile::Missing:
        ShowWarning(kTitle, "Отсутствует файл -" + path);
        if (status)
            *status = TableRead::Missing;
        return TableRows();
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        ShowWarning(kTitle, "Файл прочитан не полностью -" + path + " (" + error + ")");
        if (status)
            *status = TableRead::Incomplete;
        return TableRows();
    case XmlFile::Ok:
        break;
    }
    TableRows rows = parseTableXml(data, attrs, rowElem, &error);
    if (!error.isEmpty())
        ShowWarning(kTitle, "Файл прочитан не полностью -" + path + " (" + error + ")");
    if (status)
        *status = error.isEmpty() ? TableRead::Complete : TableRead::Incomplete;
    return rows;
}

QByteArray tableXmlBytes(const QStringList &attrs, const QString &rowElem,
                         const QString &rootElem, const TableRows &rows,
                         const QString &pathForWarnings, QString *error)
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
            xml.writeAttribute(attrs[j], xmlSafeText(row[j]));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (error) {
        error->clear();
        if (xml.hasError())
            *error = "ошибка записи XML";
        else if (countXmlElements(data, rowElem.toUtf8()) != rows.size())
            *error = "записанный документ не читается";
    }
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
    QString error;
    const QByteArray data = tableXmlBytes(attrs, rowElem, rootElem, rows, path, &error);
    if (!error.isEmpty()) {
        ShowWarning(kTitle, "Невозможно создать файл -" + path + " (" + error + ")");
        return false;
    }
    if (!writeFileAtomic(path, data, Lorva_PATH + base + ".bak")) {
        ShowWarning(kTitle, "Невозможно создать файл -" + path);
        return false;
    }
    return true;
}
