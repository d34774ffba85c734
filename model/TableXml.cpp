#include "TableXml.h"

#include "FileUtil.h"
#include "UiSeam.h"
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

// Collects the rows of one element name from a one-pass scan.
class RowCollector : public XmlScanHandler
{
public:
    RowCollector(const QStringList &attrs, const QString &rowElem, TableRows &rows)
        : m_columns(attrs), m_rowName(rowElem.toUtf8()), m_width(attrs.size()), m_rows(rows)
    {
    }
    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        if (len != m_rowName.size() || memcmp(name, m_rowName.constData(), size_t(len)) != 0)
            return true;
        QStringList row;
        row.reserve(m_width);
        for (int j = 0; j < m_width; ++j)
            row.append(QString());
        for (int i = 0; i < attrs.size(); ++i) {
            const int k = m_columns.find(attrs[i], i);
            if (k < 0)
                continue;
            const QString value = attrs[i].value();
            for (int j : m_columns.positions[k])
                row[j] = value;
        }
        m_rows.append(row);
        return true;
    }

private:
    const Columns m_columns;
    const QByteArray m_rowName;
    const int m_width;
    TableRows &m_rows;
};

// The reference reader, for everything the fast one leaves.
TableRows streamParse(const QByteArray &data, const QStringList &attrs, const QString &rowElem,
                      QString *error)
{
    TableRows rows;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != rowElem)
            continue;
        QStringList row;
        row.reserve(attrs.size());
        for (int j = 0; j < attrs.size(); ++j)
            row.append(QString());
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            const QStringRef name = a.name();
            for (int j = 0; j < attrs.size(); ++j)
                if (attrs[j] == name)
                    row[j] = a.value().toString().trimmed();
        }
        rows.append(row);
    }
    if (xml.hasError() && error)
        *error = xml.errorString() + ", строка " + QString::number(xml.lineNumber());
    return rows;
}

}  // namespace

TableRows parseTableXml(const QByteArray &data, const QStringList &attrs, const QString &rowElem,
                        QString *error, bool allowFast)
{
    TableRows rows;
    if (allowFast) {
        RowCollector collector(attrs, rowElem, rows);
        if (scanXml(data, collector) == XmlScan::Done)
            return rows;
        rows.clear();
    }
    return streamParse(data, attrs, rowElem, error);
}

TableRows ReadShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                         TableRead *status)
{
    const QString path = Lorva_PATH + base + ".xml";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowWarning(kTitle, "Отсутствует файл -" + path);
        if (status)
            *status = TableRead::Missing;
        return TableRows();
    }
    const QByteArray data = file.readAll();
    file.close();
    QString error;
    TableRows rows = parseTableXml(data, attrs, rowElem, &error);
    if (!error.isEmpty())
        ShowWarning(kTitle, "Файл прочитан не полностью -" + path + " (" + error + ")");
    if (status)
        *status = error.isEmpty() ? TableRead::Complete : TableRead::Incomplete;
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
