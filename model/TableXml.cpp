#include "TableXml.h"

#include "FileUtil.h"
#include "UiSeam.h"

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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
    int find(const char *name, int len, int hint) const
    {
        auto same = [&](int k) {
            return names[k].size() == len && memcmp(names[k].constData(), name, size_t(len)) == 0;
        };
        if (hint >= 0 && hint < names.size() && same(hint))
            return hint;
        for (int k = 0; k < names.size(); ++k)
            if (same(k))
                return k;
        return -1;
    }
};

// Decodes an attribute value: entities, and white space normalised as XML
// does. False for an entity it does not know.
bool decodeValue(const char *b, const char *e, QString &out)
{
    bool plain = true;
    for (const char *q = b; q < e; ++q)
        if (*q == '&' || *q == '\t' || *q == '\n' || *q == '\r') {
            plain = false;
            break;
        }
    if (plain) {
        out = QString::fromUtf8(b, int(e - b)).trimmed();
        return true;
    }
    QByteArray buf;
    buf.reserve(int(e - b));
    for (const char *q = b; q < e; ++q) {
        const char c = *q;
        if (c == '\r') {
            if (q + 1 < e && q[1] == '\n')
                ++q;
            buf.append(' ');
        } else if (c == '\n' || c == '\t') {
            buf.append(' ');
        } else if (c == '&') {
            const char *semi = static_cast<const char *>(memchr(q, ';', size_t(e - q)));
            if (!semi)
                return false;
            const QByteArray ent(q + 1, int(semi - q - 1));
            if (ent == "amp") buf.append('&');
            else if (ent == "lt") buf.append('<');
            else if (ent == "gt") buf.append('>');
            else if (ent == "quot") buf.append('"');
            else if (ent == "apos") buf.append('\'');
            else if (ent.startsWith('#')) {
                bool ok = false;
                const uint code = ent.startsWith("#x") ? ent.mid(2).toUInt(&ok, 16)
                                                       : ent.mid(1).toUInt(&ok, 10);
                if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    return false;
                const char32_t ch = code;
                buf.append(QString::fromUcs4(&ch, 1).toUtf8());
            } else {
                return false;
            }
            q = semi;
        } else {
            buf.append(c);
        }
    }
    out = QString::fromUtf8(buf).trimmed();
    return true;
}

// Reads the plain documents tables are made of in one pass over the bytes.
// Returns false, leaving rows unspecified, on anything it does not handle
// (DOCTYPE, CDATA, entities in text, another encoding) or on malformed
// input; the caller then reads the document with QXmlStreamReader.
bool fastParse(const QByteArray &data, const QStringList &attrs, const QString &rowElem,
               TableRows &rows)
{
    const Columns columns(attrs);
    const QByteArray rowName = rowElem.toUtf8();
    const char *p = data.constData();
    const char *const end = p + data.size();
    if (data.startsWith("\xEF\xBB\xBF"))
        p += 3;
    QVector<QByteArray> stack;
    bool rootSeen = false, rootClosed = false;
    QVector<int> seen(columns.names.size(), -1);
    int elementNo = 0;
    while (p < end) {
        const char *lt = static_cast<const char *>(memchr(p, '<', size_t(end - p)));
        const char *textEnd = lt ? lt : end;
        for (const char *q = p; q < textEnd; ++q) {
            if (stack.isEmpty() ? !isSpace(*q) : *q == '&')
                return false;
        }
        if (!lt)
            break;
        p = lt + 1;
        if (p >= end)
            return false;
        if (*p == '?') {
            const QByteArray rest = QByteArray::fromRawData(p, int(end - p));
            const int close = rest.indexOf("?>");
            if (close < 0)
                return false;
            if (rest.startsWith("?xml ")) {
                const QByteArray decl = rest.left(close).toLower();
                const int enc = decl.indexOf("encoding");
                if (enc >= 0 && !decl.mid(enc).contains("utf-8"))
                    return false;
            }
            p += close + 2;
            continue;
        }
        if (*p == '!') {
            const QByteArray rest = QByteArray::fromRawData(p, int(end - p));
            if (!rest.startsWith("!--"))
                return false;
            const int close = rest.indexOf("-->", 3);
            if (close < 0)
                return false;
            p += close + 3;
            continue;
        }
        if (*p == '/') {
            const char *nb = ++p;
            while (p < end && *p != '>' && !isSpace(*p))
                ++p;
            const QByteArray name(nb, int(p - nb));
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end || *p != '>' || stack.isEmpty() || stack.last() != name)
                return false;
            stack.removeLast();
            rootClosed = stack.isEmpty();
            ++p;
            continue;
        }
        // start tag
        if (rootClosed)
            return false;
        const char *nb = p;
        while (p < end && *p != '>' && *p != '/' && !isSpace(*p))
            ++p;
        const int nameLen = int(p - nb);
        if (nameLen == 0 || *nb == '-' || *nb == '.' || (*nb >= '0' && *nb <= '9'))
            return false;
        const bool isRow = nameLen == rowName.size() && memcmp(nb, rowName.constData(), size_t(nameLen)) == 0;
        ++elementNo;
        QStringList row;
        if (isRow) {
            row.reserve(attrs.size());
            for (int j = 0; j < attrs.size(); ++j)
                row.append(QString());
        }
        QVector<QByteArray> unknown;
        int attrNo = 0;
        bool closed = false;
        while (true) {
            const char *before = p;
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end)
                return false;
            if (*p == '/') {
                if (p + 1 >= end || p[1] != '>')
                    return false;
                p += 2;
                closed = true;
                break;
            }
            if (*p == '>') {
                ++p;
                break;
            }
            if (p == before)  // attributes are separated by white space
                return false;
            const char *ab = p;
            while (p < end && *p != '=' && *p != '>' && *p != '/' && *p != '<' && !isSpace(*p))
                ++p;
            const int attrLen = int(p - ab);
            while (p < end && isSpace(*p))
                ++p;
            if (attrLen == 0 || p >= end || *p != '=')
                return false;
            ++p;
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            const char *vb = p;
            const char *ve = static_cast<const char *>(memchr(p, quote, size_t(end - p)));
            if (!ve || memchr(vb, '<', size_t(ve - vb)))
                return false;
            p = ve + 1;
            const int k = columns.find(ab, attrLen, attrNo++);
            if (k >= 0) {
                if (seen[k] == elementNo)  // attribute given twice
                    return false;
                seen[k] = elementNo;
            } else {
                const QByteArray name(ab, attrLen);
                if (unknown.contains(name))
                    return false;
                unknown.append(name);
            }
            QString value;
            if (!decodeValue(vb, ve, value))
                return false;
            if (isRow && k >= 0)
                for (int j : columns.positions[k])
                    row[j] = value;
        }
        if (isRow)
            rows.append(row);
        rootSeen = true;
        if (!closed)
            stack.append(QByteArray(nb, nameLen));
        else if (stack.isEmpty())
            rootClosed = true;
    }
    return rootSeen && stack.isEmpty();
}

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
    if (allowFast && fastParse(data, attrs, rowElem, rows))
        return rows;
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
