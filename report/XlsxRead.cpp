// Reading a workbook entirely in memory: the zip package is unpacked with
// zlib within the size limits, its parts are parsed with QXmlStreamReader.
#include "Xlsx.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <zlib.h>

namespace xlsx {

namespace {

quint32 le32(const uchar *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24);
}
quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

// The members of a zip package, unpacked on request.
class ZipPackage
{
public:
    ReadStatus open(const QByteArray &data)
    {
        m_data = data;
        const auto *d = reinterpret_cast<const uchar *>(m_data.constData());
        const qint64 n = m_data.size();
        if (n < 22)
            return ReadStatus::Damaged;
        qint64 eocd = -1;
        const qint64 stop = qMax<qint64>(0, n - 22 - 65535);
        for (qint64 i = n - 22; i >= stop; --i) {
            if (le32(d + i) == 0x06054b50) {
                eocd = i;
                break;
            }
        }
        if (eocd < 0)
            return ReadStatus::Damaged;
        const quint16 entries = le16(d + eocd + 10);
        const quint32 cdSize = le32(d + eocd + 12);
        const quint32 cdOffset = le32(d + eocd + 16);
        if (entries == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu)
            return ReadStatus::TooLarge;  // zip64: far beyond what we exchange
        if (entries == 0 || qint64(cdOffset) + cdSize > eocd)
            return ReadStatus::Damaged;
        if (entries > Workbook::kMaxEntries)
            return ReadStatus::TooLarge;
        qint64 pos = cdOffset;
        qint64 total = 0;
        for (int e = 0; e < entries; ++e) {
            if (pos + 46 > eocd || le32(d + pos) != 0x02014b50)
                return ReadStatus::Damaged;
            Entry entry;
            entry.flags = le16(d + pos + 8);
            entry.method = le16(d + pos + 10);
            entry.crc = le32(d + pos + 16);
            entry.packed = le32(d + pos + 20);
            entry.unpacked = le32(d + pos + 24);
            const int nameLen = le16(d + pos + 28);
            const qint64 next = pos + 46 + nameLen + le16(d + pos + 30) + le16(d + pos + 32);
            entry.local = le32(d + pos + 42);
            if (next > eocd)
                return ReadStatus::Damaged;
            if (entry.packed == 0xFFFFFFFFu || entry.unpacked == 0xFFFFFFFFu)
                return ReadStatus::TooLarge;
            total += entry.unpacked;
            if (total > Workbook::kMaxUnpackedSize)
                return ReadStatus::TooLarge;
            const QString name = QString::fromUtf8(m_data.constData() + pos + 46, nameLen);
            m_entries.insert(name, entry);
            m_folded.insert(name.toLower(), name);
            pos = next;
        }
        return ReadStatus::Ok;
    }

    // Part names are compared without regard to case, as packages require.
    bool has(const QString &name) const { return m_folded.contains(name.toLower()); }

    ReadStatus member(const QString &name, QByteArray *out) const
    {
        out->clear();
        const auto it = m_entries.constFind(m_folded.value(name.toLower()));
        if (it == m_entries.constEnd())
            return ReadStatus::Damaged;
        const Entry &e = it.value();
        const auto *d = reinterpret_cast<const uchar *>(m_data.constData());
        const qint64 n = m_data.size();
        if ((e.flags & 1) || qint64(e.local) + 30 > n || le32(d + e.local) != 0x04034b50)
            return ReadStatus::Damaged;
        const qint64 start = qint64(e.local) + 30 + le16(d + e.local + 26) + le16(d + e.local + 28);
        if (start + qint64(e.packed) > n)
            return ReadStatus::Damaged;
        QByteArray data(int(e.unpacked), Qt::Uninitialized);
        if (e.method == 0) {
            if (e.packed != e.unpacked)
                return ReadStatus::Damaged;
            memcpy(data.data(), m_data.constData() + start, e.unpacked);
        } else if (e.method == 8) {
            z_stream zs{};
            if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
                return ReadStatus::Damaged;
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_data.constData() + start));
            zs.avail_in = e.packed;
            zs.next_out = reinterpret_cast<Bytef *>(data.data());
            zs.avail_out = e.unpacked;
            const int rc = inflate(&zs, Z_FINISH);
            const uLong produced = zs.total_out;
            inflateEnd(&zs);
            if (rc != Z_STREAM_END || produced != e.unpacked)
                return ReadStatus::Damaged;
        } else {
            return ReadStatus::Damaged;
        }
        if (crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())) != e.crc)
            return ReadStatus::Damaged;
        *out = data;
        return ReadStatus::Ok;
    }

private:
    struct Entry
    {
        quint16 flags = 0, method = 0;
        quint32 crc = 0, packed = 0, unpacked = 0, local = 0;
    };
    QByteArray m_data;
    QHash<QString, Entry> m_entries;
    QHash<QString, QString> m_folded;
};

bool endsWith(const QStringRef &s, const char *tail)
{
    return s.endsWith(QLatin1String(tail));
}

// A relationship target resolved against the folder of the part that holds
// the relationships; absolute targets start at the package root.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    QStringList parts;
    if (!target.startsWith('/')) {
        parts = sourcePart.split('/');
        parts.removeLast();
    }
    for (const QString &seg : target.split('/', Qt::SkipEmptyParts)) {
        if (seg == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (seg != ".") {
            parts << seg;
        }
    }
    return parts.join('/');
}

QString relsOf(const QString &part)
{
    const int slash = part.lastIndexOf('/');
    return part.left(slash + 1) + "_rels/" + part.mid(slash + 1) + ".rels";
}

// Reads a part into a stream reader; parts with a document type declaration
// are refused (workbooks never have one, entity tricks always do).
ReadStatus openPart(const ZipPackage &zip, const QString &name, QByteArray *buffer)
{
    const ReadStatus st = zip.member(name, buffer);
    if (st != ReadStatus::Ok)
        return st;
    if (buffer->contains("<!DOCTYPE") || buffer->contains("<!ENTITY"))
        return ReadStatus::Damaged;
    return ReadStatus::Ok;
}

struct Relationship
{
    QString type;    // the last segment of the type URI
    QString target;  // resolved part name
};

ReadStatus readRels(const ZipPackage &zip, const QString &part, QHash<QString, Relationship> *out)
{
    const QString rels = relsOf(part);
    if (!zip.has(rels))
        return ReadStatus::Ok;
    QByteArray data;
    const ReadStatus st = openPart(zip, rels, &data);
    if (st != ReadStatus::Ok)
        return st;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship"))
            continue;
        const auto a = xml.attributes();
        if (a.value("TargetMode") == QLatin1String("External"))
            continue;
        Relationship r;
        const QString type = a.value("Type").toString();
        r.type = type.mid(type.lastIndexOf('/') + 1);
        r.target = resolveTarget(part, a.value("Target").toString());
        out->insert(a.value("Id").toString(), r);
    }
    return xml.hasError() ? ReadStatus::Damaged : ReadStatus::Ok;
}

// Text of a string item: its <t> elements, rich-text runs joined, phonetic
// hints (<rPh>) left out. The reader stands on the item's start element.
QString readStringItem(QXmlStreamReader &xml)
{
    QString text;
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// "B7" -> row 7, column 2; false when it is no cell address.
bool cellAddress(const QStringRef &ref, int *row, int *col)
{
    int i = 0, c = 0, r = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (c > Workbook::kMaxCols)
            return false;
        ++i;
    }
    const int digits = i;
    while (i < ref.size() && ref.at(i).isDigit() && ref.at(i).unicode() < 128) {
        r = r * 10 + (ref.at(i).unicode() - '0');
        if (r > Workbook::kMaxRows)
            return false;
        ++i;
    }
    if (i != ref.size() || c == 0 || r == 0 || i == digits)
        return false;
    *row = r;
    *col = c;
    return true;
}

} // namespace

class PackageReader
{
public:
    PackageReader(const ZipPackage &zip, Workbook *wb) : m_zip(zip), m_wb(wb) {}

    ReadStatus read()
    {
        QHash<QString, Relationship> rootRels;
        ReadStatus st = readRels(m_zip, QString(), &rootRels);
        if (st != ReadStatus::Ok)
            return st;
        QString book = QStringLiteral("xl/workbook.xml");
        for (const Relationship &r : qAsConst(rootRels))
            if (r.type == QLatin1String("officeDocument"))
                book = r.target;
        if (!m_zip.has(book))
            return ReadStatus::Damaged;

        QHash<QString, Relationship> bookRels;
        if ((st = readRels(m_zip, book, &bookRels)) != ReadStatus::Ok)
            return st;
        QStringList sheetParts;
        int activeTab = 0;
        if ((st = readWorkbook(book, bookRels, &sheetParts, &activeTab)) != ReadStatus::Ok)
            return st;
        if (m_wb->m_sheets.isEmpty())
            return ReadStatus::Damaged;
        for (const Relationship &r : qAsConst(bookRels))
            if (r.type == QLatin1String("sharedStrings") && m_zip.has(r.target))
                if ((st = readSharedStrings(r.target)) != ReadStatus::Ok)
                    return st;
        for (int i = 0; i < sheetParts.size(); ++i)
            if (!sheetParts[i].isEmpty() && m_zip.has(sheetParts[i]))
                if ((st = readSheet(i, sheetParts[i])) != ReadStatus::Ok)
                    return st;
        if (activeTab >= 0 && activeTab < m_wb->m_sheets.size())
            m_wb->m_active = activeTab;
        return ReadStatus::Ok;
    }

private:
    ReadStatus readWorkbook(const QString &book, const QHash<QString, Relationship> &rels,
                            QStringList *parts, int *activeTab)
    {
        QByteArray data;
        const ReadStatus st = openPart(m_zip, book, &data);
        if (st != ReadStatus::Ok)
            return st;
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("workbookView")) {
                bool ok = false;
                const int tab = xml.attributes().value("activeTab").toInt(&ok);
                if (ok)
                    *activeTab = tab;
            } else if (xml.name() == QLatin1String("sheet")) {
                QString id;
                for (const QXmlStreamAttribute &a : xml.attributes())
                    if (a.name() == QLatin1String("id") && endsWith(a.namespaceUri(), "relationships"))
                        id = a.value().toString();
                Workbook::Sheet s;
                s.name = xml.attributes().value("name").toString();
                m_wb->m_sheets.append(s);
                const Relationship r = rels.value(id);
                parts->append(r.type == QLatin1String("worksheet") ? r.target : QString());
            }
        }
        return xml.hasError() ? ReadStatus::Damaged : ReadStatus::Ok;
    }

    ReadStatus readSharedStrings(const QString &part)
    {
        QByteArray data;
        const ReadStatus st = openPart(m_zip, part, &data);
        if (st != ReadStatus::Ok)
            return st;
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                if (m_strings.size() >= Workbook::kMaxCells)
                    return ReadStatus::TooLarge;
                m_strings << readStringItem(xml);
            }
        }
        return xml.hasError() ? ReadStatus::Damaged : ReadStatus::Ok;
    }

    ReadStatus readSheet(int sheet, const QString &part)
    {
        QByteArray data;
        const ReadStatus st = openPart(m_zip, part, &data);
        if (st != ReadStatus::Ok)
            return st;
        QXmlStreamReader xml(data);
        int row = 0, col = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("row")) {
                bool ok = false;
                const int r = xml.attributes().value("r").toInt(&ok);
                row = ok ? r : row + 1;
                col = 0;
                if (row < 1 || row > Workbook::kMaxRows)
                    return ReadStatus::Damaged;
            } else if (xml.name() == QLatin1String("col")) {
                readColumns(xml.attributes(), sheet);
            } else if (xml.name() == QLatin1String("c")) {
                int r = row, c = col + 1;
                const QStringRef ref = xml.attributes().value("r");
                if (!ref.isEmpty() && !cellAddress(ref, &r, &c))
                    return ReadStatus::Damaged;
                if (r < 1 || c < 1 || c > Workbook::kMaxCols)
                    return ReadStatus::Damaged;
                row = r;
                col = c;
                const ReadStatus cs = readCell(xml, sheet, r, c);
                if (cs != ReadStatus::Ok)
                    return cs;
            }
        }
        return xml.hasError() ? ReadStatus::Damaged : ReadStatus::Ok;
    }

    // <col min max width>: the stored width holds the cell padding, which
    // the writer adds again; keep the width as it was asked for.
    void readColumns(const QXmlStreamAttributes &a, int sheet)
    {
        bool okMin = false, okMax = false, okWidth = false;
        const int first = a.value("min").toInt(&okMin);
        const int last = a.value("max").toInt(&okMax);
        const double stored = a.value("width").toDouble(&okWidth);
        if (!okMin || !okMax || !okWidth || first < 1 || last < first
            || last > Workbook::kMaxCols || !(stored > 0 && stored <= 255))
            return;
        const int pixels = qRound(stored * 7);
        const double width = pixels <= 12 ? pixels / 12.0 : (pixels - 5) / 7.0;
        auto &widths = m_wb->m_sheets[sheet].widths;
        for (int c = first; c <= last; ++c)
            widths[c] = width;
    }

    ReadStatus readCell(QXmlStreamReader &xml, int sheet, int row, int col)
    {
        const QString type = xml.attributes().value("t").toString();
        QString value;
        QString inlineText;
        bool hasValue = false, hasInline = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    hasValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    inlineText = readStringItem(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();  // formula and the rest
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        if (xml.hasError())
            return ReadStatus::Damaged;

        Cell cell;
        if (type == QLatin1String("inlineStr")) {
            cell.kind = Cell::Text;
            cell.text = hasInline ? inlineText : value;
        } else if (!hasValue) {
            return ReadStatus::Ok;
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= m_strings.size())
                return ReadStatus::Damaged;
            cell.kind = Cell::Text;
            cell.text = m_strings[i];
        } else if (type == QLatin1String("b")) {
            cell.kind = Cell::Text;
            cell.text = value.trimmed() == QLatin1String("1") ? QStringLiteral("true")
                                                              : QStringLiteral("false");
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            if (ok) {
                cell.kind = Cell::Number;
                cell.number = v;
            } else {
                cell.kind = Cell::Text;
                cell.text = value;
            }
        } else {  // "str" (formula text), "e" (error), "d" (date text)
            cell.kind = Cell::Text;
            cell.text = value;
        }
        if (cell.kind == Cell::Text && cell.text.isEmpty())
            return ReadStatus::Ok;
        if (++m_cells > Workbook::kMaxCells)
            return ReadStatus::TooLarge;
        if (cell.text.size() > Workbook::kMaxTextLength)
            cell.text.truncate(Workbook::kMaxTextLength);
        m_wb->m_sheets[sheet].rows[row][col] = cell;
        return ReadStatus::Ok;
    }

    const ZipPackage &m_zip;
    Workbook *m_wb;
    QStringList m_strings;
    qint64 m_cells = 0;
};

ReadStatus Workbook::loadData(const QByteArray &data, Workbook *out)
{
    *out = Workbook();
    if (data.size() > kMaxFileSize)
        return ReadStatus::TooLarge;
    ZipPackage zip;
    ReadStatus st = zip.open(data);
    if (st != ReadStatus::Ok)
        return st;
    Workbook wb;
    PackageReader reader(zip, &wb);
    st = reader.read();
    if (st != ReadStatus::Ok)
        return st;
    *out = wb;
    return ReadStatus::Ok;
}

ReadStatus Workbook::load(const QString &path, Workbook *out)
{
    *out = Workbook();
    if (!QFileInfo(path).isFile())
        return ReadStatus::Missing;
    QFile f(path);
    if (f.size() > kMaxFileSize)
        return ReadStatus::TooLarge;
    if (!f.open(QIODevice::ReadOnly))
        return ReadStatus::Damaged;
    return loadData(f.read(kMaxFileSize + 1), out);
}

} // namespace xlsx
