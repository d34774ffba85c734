// Reading a workbook entirely in memory: the zip package is unpacked with
// libzip within the limits, its parts are parsed with QXmlStreamReader.
#include "Xlsx.h"
#include "XlsxPackage.h"
#include "XlsxZip.h"
#include "FileUtil.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace xlsx {

QString relsOf(const QString &part)
{
    const int slash = part.lastIndexOf('/');
    return part.left(slash + 1) + "_rels/" + part.mid(slash + 1) + ".rels";
}

namespace {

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

// The stream reader checks the attributes of an element for duplicates pair
// by pair and looks namespaces up through the open elements: work that grows
// with the square of the attributes of one element or of the nesting depth.
// Workbook parts stay far below these bounds; one linear pass over the bytes
// refuses a part beyond them before the stream reader sees it.
constexpr int kMaxAttributes = 1024;
constexpr int kMaxDepth = 256;

bool markupBounded(const QByteArray &xml, bool report = true)
{
    const char *p = xml.constData();
    const char *const end = p + xml.size();
    auto skipPast = [&](const char *what, int len) {
        const QByteArray key = QByteArray::fromRawData(what, len);
        const int at = xml.indexOf(key, int(p - xml.constData()));
        p = at < 0 ? end : xml.constData() + at + len;
    };
    int depth = 0;
    // a large part takes a while: the waiting window is told now and then
    constexpr qint64 kTellEvery = qint64(8) << 20;
    const char *tellAt = p + qMin<qint64>(kTellEvery, end - p);
    while (p < end) {
        if (p >= tellAt) {
            if (report)
                WaitProgress(QString());
            tellAt = p + qMin<qint64>(kTellEvery, end - p);
        }
        p = static_cast<const char *>(memchr(p, '<', size_t(end - p)));
        if (!p || ++p >= end)
            return true;
        if (*p == '/') {
            --depth;
            continue;
        }
        if (*p == '?') {
            skipPast("?>", 2);
            continue;
        }
        if (*p == '!') {
            if (end - p >= 3 && p[1] == '-' && p[2] == '-')
                skipPast("-->", 3);
            else if (end - p >= 8 && memcmp(p, "![CDATA[", 8) == 0)
                skipPast("]]>", 3);
            continue;
        }
        int attributes = 0;
        char quote = 0;
        while (p < end) {
            const char c = *p;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++attributes;
            } else if (c == '>') {
                break;
            }
            ++p;
        }
        if (attributes > kMaxAttributes)
            return false;
        if (p < end && p[-1] != '/' && ++depth > kMaxDepth)
            return false;
    }
    return true;
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The encoding the XML declaration at `at` names, and where its value lies;
// false for a declaration that does not end. No declaration: an empty name.
bool declaredEncoding(const QByteArray &x, int at, QByteArray *name, int *valueAt)
{
    name->clear();
    *valueAt = -1;
    if (!(x.mid(at, 5) == "<?xml" && x.size() > at + 5 && isXmlSpace(x[at + 5])))
        return true;
    const int end = x.indexOf("?>", at);
    if (end < 0)
        return false;
    const int key = x.indexOf("encoding", at);
    if (key < 0 || key > end)
        return true;
    int i = key + 8;
    while (i < end && isXmlSpace(x[i]))
        ++i;
    if (i >= end || x[i] != '=')
        return false;
    ++i;
    while (i < end && isXmlSpace(x[i]))
        ++i;
    if (i >= end || (x[i] != '"' && x[i] != '\''))
        return false;
    const int close = x.indexOf(x[i], i + 1);
    if (close < 0 || close > end)
        return false;
    *valueAt = i + 1;
    *name = x.mid(i + 1, close - i - 1).toLower();
    return true;
}

// A package part is in UTF-8 or in UTF-16 (known by its byte order mark or,
// without one, by the zero byte of its first character). A part in UTF-16
// is turned into UTF-8, its declaration saying so, so that every check of
// the bytes below and the stream reader see the one encoding. false: a part
// in another encoding (a package may use no other; some could hide markup
// from a check of the bytes), one whose declaration does not match, or one
// holding a NUL character, which XML never holds.
bool toUtf8Part(QByteArray *x)
{
    const QByteArray &b = *x;
    if (b.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)) || b.startsWith(QByteArray("\x00\x00", 2)))
        return false;  // UTF-32, or no text at all
    int skip = 0;
    int utf16 = 0;  // 1: little endian, 2: big endian
    if (b.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (b.startsWith("\xFF\xFE")) {
        skip = 2;
        utf16 = 1;
    } else if (b.startsWith("\xFE\xFF")) {
        skip = 2;
        utf16 = 2;
    } else if (b.size() >= 2 && b[0] != 0 && b[1] == 0) {
        utf16 = 1;
    } else if (b.size() >= 2 && b[0] == 0 && b[1] != 0) {
        utf16 = 2;
    }
    QByteArray name;
    int valueAt = -1;
    if (!utf16) {
        if (!declaredEncoding(b, skip, &name, &valueAt))
            return false;
        return (name.isEmpty() || name == "utf-8" || name == "us-ascii") && !b.contains('\0');
    }
    if ((b.size() - skip) % 2 != 0)
        return false;
    const int n = (b.size() - skip) / 2;
    QString text(n, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const uchar *>(b.constData() + skip);
    ushort *out = reinterpret_cast<ushort *>(text.data());
    const int hi = utf16 == 1 ? 1 : 0;
    for (int i = 0; i < n; ++i, in += 2)
        out[i] = ushort(in[hi] << 8 | in[1 - hi]);
    QByteArray utf8 = text.toUtf8();
    if (utf8.contains('\0') || !declaredEncoding(utf8, 0, &name, &valueAt))
        return false;
    if (!name.isEmpty()) {
        if (name != "utf-16" && name != "utf-16le" && name != "utf-16be")
            return false;
        utf8.replace(valueAt, name.size(), "UTF-8");
    }
    *x = utf8;
    return true;
}

// Reads a part for a stream reader, in UTF-8 (toUtf8Part); parts with a
// document type declaration are refused (workbooks never have one, entity
// tricks always do), and so are parts beyond the bounds of markupBounded.
// report: the waiting window may be told (not on threads of several parts).
ReadStatus checkPart(QByteArray *buffer, bool report)
{
    // each check reads the whole part: a large one takes a while
    const bool tell = report && buffer->size() > (4 << 20);
    if (tell)
        WaitProgress(QString());
    if (!toUtf8Part(buffer))
        return ReadStatus::Damaged;
    if (tell)
        WaitProgress(QString());
    if (buffer->contains("<!DOCTYPE") || buffer->contains("<!ENTITY"))
        return ReadStatus::Damaged;
    if (tell)
        WaitProgress(QString());
    return markupBounded(*buffer, report) ? ReadStatus::Ok : ReadStatus::Damaged;
}

ReadStatus openPart(ZipArchive &zip, const QString &name, QByteArray *buffer)
{
    const ReadStatus st = zip.member(name, buffer);
    return st != ReadStatus::Ok ? st : checkPart(buffer, true);
}

// The reader of a large part takes its bytes from a device, a piece at a
// time: given the bytes whole, it would first decode all of them into one
// text, a long step that tells the waiting window nothing.
class PartInput
{
public:
    explicit PartInput(const QByteArray &data)
    {
        m_device.setData(data);
        m_device.open(QIODevice::ReadOnly);
        m_xml.setDevice(&m_device);
    }
    QXmlStreamReader &xml() { return m_xml; }

private:
    QBuffer m_device;
    QXmlStreamReader m_xml;
};

struct Relationship
{
    QString type;    // the last segment of the type URI
    QString target;  // resolved part name
};

ReadStatus readRels(ZipArchive &zip, const QString &part, QHash<QString, Relationship> *out)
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

// Text of a string item: its <t> elements (escapes decoded), rich-text runs
// joined, phonetic hints (<rPh>) left out. The reader stands on the item's start element.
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
                text += decodeEscapes(xml.readElementText(QXmlStreamReader::IncludeChildElements));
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

// Where a worksheet part may be cut, so that its pieces can be read at
// once: before start tags of rows, about every pieceBytes; empty when it
// may not be cut or is too small to be worth it. In a part without
// comments, CDATA sections and processing instructions (past its
// declaration) every '<' begins a tag, so each cut is before a tag named
// "row"; whether the reading of the whole would meet it where the pieces
// meet it (between rows, with only the frame of the sheet open) is checked
// by reading the pieces: every piece between two cuts must read whole on
// its own in the root element, the first and the last read together as a
// document. rootTag and rootEnd: the root element's start and end tags.
QVector<int> sheetCuts(const QByteArray &data, int pieceBytes, QByteArray *rootTag,
                       QByteArray *rootEnd)
{
    if (data.size() < 3 * qint64(pieceBytes))
        return {};
    int at = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (data.mid(at, 2) == "<?") {
        const int e = data.indexOf("?>", at);
        if (e < 0)
            return {};
        at = e + 2;
    }
    if (data.indexOf("<?", at) >= 0 || data.indexOf("<!", at) >= 0)
        return {};
    const int open = data.indexOf('<', at);
    if (open < 0)
        return {};
    // the root's start tag ends at the first '>' outside quotes
    int close = -1;
    char quote = 0;
    for (int i = open + 1; i < data.size() && close < 0; ++i) {
        const char c = data[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            close = i;
        }
    }
    if (close < 0 || data[close - 1] == '/')
        return {};
    int nameEnd = open + 1;
    while (nameEnd < close && !isXmlSpace(data[nameEnd]) && data[nameEnd] != '/')
        ++nameEnd;
    *rootTag = data.mid(open, close + 1 - open);
    *rootEnd = "</" + data.mid(open + 1, nameEnd - open - 1) + ">";
    // the first piece and the last, read together, are about as large as one between
    QVector<int> cuts;
    for (int want = close + pieceBytes / 2; want < data.size() - pieceBytes / 2;) {
        int p = data.indexOf("<row", want);
        while (p >= 0 && p + 4 < data.size() && !isXmlSpace(data[p + 4]) && data[p + 4] != '>'
               && data[p + 4] != '/')
            p = data.indexOf("<row", p + 4);
        if (p < 0 || p + 4 >= data.size())
            break;
        cuts.append(p);
        want = p + pieceBytes;
    }
    if (cuts.size() < 2)
        return {};
    return cuts;
}

// 0: the pieces' size follows the parts' (a test sets a small one)
int g_sheetPieceBytes = 0;
std::atomic<qint64> g_sheetsInPieces{0};

} // namespace

void setSheetPieceBytes(int bytes)
{
    g_sheetPieceBytes = bytes;
}

qint64 sheetsReadInPieces()
{
    return g_sheetsInPieces;
}

class PackageReader
{
public:
    PackageReader(ZipArchive &zip, Workbook *wb, PackageInfo *info)
        : m_zip(zip), m_wb(wb), m_info(info)
    {
    }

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
        m_info->workbookPart = m_zip.exactName(book);

        QHash<QString, Relationship> bookRels;
        if ((st = readRels(m_zip, book, &bookRels)) != ReadStatus::Ok)
            return st;
        QStringList sheetParts;
        int activeTab = 0;
        if ((st = readWorkbook(book, bookRels, &sheetParts, &activeTab)) != ReadStatus::Ok)
            return st;
        if (m_wb->m_sheets.isEmpty())
            return ReadStatus::Damaged;
        // everything still to unpack, a part listed twice counted twice:
        // beyond the limit the read stops before the work
        qint64 planned = m_zip.unpacked();
        for (const Relationship &r : qAsConst(bookRels))
            if (r.type == QLatin1String("sharedStrings"))
                planned += m_zip.sizeOf(r.target);
        for (const QString &sheetPart : qAsConst(sheetParts))
            planned += sheetPart.isEmpty() ? 0 : m_zip.sizeOf(sheetPart);
        if (planned > Workbook::kMaxUnpackedSize)
            return ReadStatus::TooLarge;
        for (const Relationship &r : qAsConst(bookRels))
            if (r.type == QLatin1String("sharedStrings") && m_zip.has(r.target)) {
                if ((st = readSharedStrings(r.target)) != ReadStatus::Ok)
                    return st;
                m_info->sharedStringParts << m_zip.exactName(r.target);
            }
        m_info->sharedStrings = m_strings.size();
        // The sheets are unpacked and checked one after the other, then
        // parsed at once (readSheets); the outcome is the one of reading them
        // in turn: the first sheet that fails, unless the cells before its
        // failure are already beyond the bound.
        const int sheets = sheetParts.size();
        QVector<QByteArray> parts(sheets);
        QVector<ReadStatus> status(sheets, ReadStatus::Ok);
        // the present parts unpacked and checked at once
        QStringList present;
        for (const QString &part : qAsConst(sheetParts))
            if (!part.isEmpty() && m_zip.has(part))
                present << part;
        QVector<QByteArray> got;
        const QVector<ReadStatus> gotStatus = m_zip.members(present, &got, checkPart);
        int unpacked = 0;
        for (int k = 0; unpacked < sheets; ++unpacked) {
            const QString &part = sheetParts[unpacked];
            const bool isPresent = !part.isEmpty() && m_zip.has(part);
            m_info->sheetParts << (isPresent ? m_zip.exactName(part) : QString());
            if (!isPresent)
                continue;
            parts[unpacked] = got[k];
            got[k] = QByteArray();
            status[unpacked] = gotStatus[k++];
            if (status[unpacked] != ReadStatus::Ok)
                break;
        }
        const int count = qMin(unpacked, sheets);
        parts.resize(count);
        QVector<Workbook::Sheet> read(count);
        QVector<qint64> cells(count, 0);
        readSheets(parts, m_strings, &read, &status, &cells);
        qint64 total = 0;
        for (int i = 0; i < sheets; ++i) {
            if (i < count) {
                total += cells[i];
                if (total > Workbook::kMaxCells)
                    return ReadStatus::TooLarge;
            }
            if (status[i] != ReadStatus::Ok)
                return status[i];
            if (i < count) {
                m_wb->m_sheets[i].rows = std::move(read[i].rows);
                m_wb->m_sheets[i].widths = read[i].widths;
            }
        }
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
        PartInput input(data);
        QXmlStreamReader &xml = input.xml();
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                if (m_strings.size() >= Workbook::kMaxCells)
                    return ReadStatus::TooLarge;
                m_strings << readStringItem(xml);
                if ((m_strings.size() & 0x3FFF) == 0)
                    WaitProgress(QString(), xml.characterOffset(), data.size());
            }
        }
        return xml.hasError() ? ReadStatus::Damaged : ReadStatus::Ok;
    }

    // A cell's type attribute "t".
    enum CellType { Number, Shared, Inline, Boolean, Other };
    static CellType cellType(const QStringRef &t)
    {
        return t.isEmpty() || t == QLatin1String("n") ? Number
               : t == QLatin1String("s")              ? Shared
               : t == QLatin1String("inlineStr")      ? Inline
               : t == QLatin1String("b")              ? Boolean
                                                      : Other;
    }

    // The cells and column records of a worksheet part as a reader gives
    // them, into out.
    struct SheetParser
    {
        SheetParser(const QStringList &s, Workbook::Sheet *o) : strings(s), out(o) {}
        const QStringList &strings;  // the shared strings
        Workbook::Sheet *out;
        qint64 cells = 0;                          // cells taken
        QVector<Workbook::ColumnRange> columns;    // column records met
        int row = 0, col = 0;
        QMap<int, Cell> *rowCells = nullptr;  // the cells of row
        int rowCellsOf = 0;
        bool sawRow = false;           // a row element since the start or restart()
        bool firstRowNumbered = true;  // it carried its number

        // Another sheet from the place the reader stands on.
        void restart(Workbook::Sheet *o)
        {
            out = o;
            rowCells = nullptr;
            sawRow = false;
            firstRowNumbered = true;
        }

        // Reads to the end of the reader's data. more: given when more data
        // may follow; it tells that the data ended where it may go on.
        ReadStatus run(QXmlStreamReader &xml, bool report, qint64 size, bool *more = nullptr)
        {
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                const QStringRef name = xml.name();
                if (name == QLatin1String("c")) {
                    int r = row, c = col + 1;
                    CellType type;
                    {
                        // let go before the reader moves on: a copy held
                        // meanwhile would have it copy its attributes
                        const QXmlStreamAttributes attrs = xml.attributes();
                        const QStringRef ref = attrs.value(QLatin1String("r"));
                        if (!ref.isEmpty() && !cellAddress(ref, &r, &c))
                            return ReadStatus::Damaged;
                        type = cellType(attrs.value(QLatin1String("t")));
                    }
                    if (r < 1 || c < 1 || c > Workbook::kMaxCols)
                        return ReadStatus::Damaged;
                    row = r;
                    col = c;
                    Cell cell;
                    const ReadStatus cs = readCell(xml, type, strings, &cell);
                    if (cs != ReadStatus::Ok)
                        return cs;
                    if (cell.kind == Cell::Empty)
                        continue;
                    if (++cells > Workbook::kMaxCells)
                        return ReadStatus::TooLarge;
                    if (!rowCells || rowCellsOf != r) {
                        rowCells = &out->rows[r];
                        rowCellsOf = r;
                    }
                    rowCells->insert(c, cell);
                } else if (name == QLatin1String("row")) {
                    bool ok = false;
                    const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
                    if (!sawRow) {
                        sawRow = true;
                        firstRowNumbered = ok;
                    }
                    row = ok ? r : row + 1;
                    col = 0;
                    if (report && (row & 0x1FF) == 0)
                        WaitProgress(QString(), xml.characterOffset(), size);
                    if (row < 1 || row > Workbook::kMaxRows)
                        return ReadStatus::Damaged;
                } else if (name == QLatin1String("col")) {
                    // a sheet has at most one record per column
                    if (columns.size() >= Workbook::kMaxColumnRecords)
                        return ReadStatus::Damaged;
                    readColumns(xml.attributes(), &columns);
                }
            }
            if (more)
                *more = xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
            if (xml.hasError() && !(more && *more))
                return ReadStatus::Damaged;
            return ReadStatus::Ok;
        }
    };

    // One worksheet part into out, read from its start to its end.
    static ReadStatus readSheet(const QByteArray &data, const QStringList &strings,
                                Workbook::Sheet *out, qint64 *cells, bool report)
    {
        PartInput input(data);
        SheetParser parser(strings, out);
        const ReadStatus st = parser.run(input.xml(), report, data.size());
        *cells = parser.cells;
        if (st == ReadStatus::Ok)
            out->widths = paintColumns(parser.columns);
        return st;
    }

    // A piece of a worksheet part read on its own: the first piece together
    // with the last (the sheet's frame around its middle rows), or one of
    // the pieces between, wrapped in the root element.
    struct SheetPiece
    {
        int sheet = 0;
        int begin = 0, end = 0;  // the bytes; for the frame the first piece
        bool frame = false;
        Workbook::Sheet out, tailOut;  // tailOut: the frame's last piece
        QVector<Workbook::ColumnRange> columns, tailColumns;
        qint64 cells = 0;
        bool ok = false;  // read as a piece of the whole must read
    };

    // Reads the sheets' parts into read, each sheet's status and cells
    // taken into status and cells. The parts are read at once, a large part
    // in pieces (sheetCuts); a part whose pieces do not read as the whole
    // reads (see below) is read again whole.
    static void readSheets(QVector<QByteArray> &parts, const QStringList &strings,
                           QVector<Workbook::Sheet> *read, QVector<ReadStatus> *status,
                           QVector<qint64> *cells)
    {
        const int count = parts.size();
        qint64 bytes = 0;
        for (const QByteArray &p : qAsConst(parts))
            bytes += p.size();
        const int threads = bytes >= (1 << 20) || g_sheetPieceBytes > 0 ? largeFileThreads() : 1;
        const int pieceBytes = g_sheetPieceBytes > 0
                                   ? g_sheetPieceBytes
                                   : int(qMax<qint64>(1 << 20, bytes / (2 * threads) + 1));
        // the jobs: a sheet whole, or its frame and its middle pieces
        QVector<SheetPiece> pieces;
        QVector<QVector<int>> cutsOf(count);
        QVector<QByteArray> rootTag(count), rootEnd(count);
        for (int i = 0; i < count; ++i) {
            if (parts[i].isNull())
                continue;
            if (threads > 1)
                cutsOf[i] = sheetCuts(parts[i], pieceBytes, &rootTag[i], &rootEnd[i]);
            const QVector<int> &cuts = cutsOf[i];
            SheetPiece whole;
            whole.sheet = i;
            whole.end = parts[i].size();
            if (cuts.isEmpty()) {
                pieces.append(whole);
                continue;
            }
            whole.frame = true;
            whole.end = cuts.first();
            pieces.append(whole);
            for (int k = 0; k + 1 < cuts.size(); ++k) {
                SheetPiece middle;
                middle.sheet = i;
                middle.begin = cuts[k];
                middle.end = cuts[k + 1];
                pieces.append(middle);
            }
        }
        ReadStatus *const statusOf = status->data();
        qint64 *const cellsOf = cells->data();
        Workbook::Sheet *const sheetOf = read->data();
        SheetPiece *const piece = pieces.data();
        const QByteArray *const data = parts.constData();
        auto readPiece = [&](SheetPiece &p, bool report) {
            const QByteArray &d = data[p.sheet];
            if (cutsOf[p.sheet].isEmpty()) {
                statusOf[p.sheet] = readSheet(d, strings, sheetOf + p.sheet, cellsOf + p.sheet, report);
                return;
            }
            SheetParser parser(strings, &p.out);
            if (p.frame) {
                // the first piece, then the last: what lies between is left out
                QXmlStreamReader xml;
                xml.addData(QByteArray::fromRawData(d.constData(), p.end));
                bool more = false;
                if (parser.run(xml, report, d.size(), &more) != ReadStatus::Ok || !more)
                    return;
                p.columns = parser.columns;
                parser.columns.clear();
                parser.restart(&p.tailOut);
                const int tail = cutsOf[p.sheet].last();
                xml.addData(QByteArray::fromRawData(d.constData() + tail, d.size() - tail));
                if (parser.run(xml, report, d.size(), &more) != ReadStatus::Ok || more
                    || !parser.firstRowNumbered)
                    return;
                p.tailColumns = parser.columns;
            } else {
                const QByteArray wrapped = rootTag[p.sheet]
                                           + QByteArray::fromRawData(d.constData() + p.begin, p.end - p.begin)
                                           + rootEnd[p.sheet];
                PartInput input(wrapped);
                if (parser.run(input.xml(), report, wrapped.size()) != ReadStatus::Ok
                    || !parser.firstRowNumbered)
                    return;
                p.columns = parser.columns;
            }
            p.cells = parser.cells;
            p.ok = true;
        };
        if (threads > 1 && pieces.size() > 1) {
            std::atomic<int> next{0};
            runOnThreads(qMin(threads, pieces.size()), [&](int t) {
                for (int k = next++; k < pieces.size(); k = next++)
                    readPiece(piece[k], t == 0);
            });
        } else {
            for (SheetPiece &p : pieces)
                readPiece(p, true);
        }
        // the pieces of a sheet in the order of the part: the frame's first
        // piece, the middle ones, the frame's last
        for (int i = 0; i < count; ++i) {
            if (cutsOf[i].isEmpty())
                continue;
            QVector<SheetPiece *> of;
            bool ok = true;
            qint64 taken = 0;
            int records = 0;
            for (SheetPiece &p : pieces)
                if (p.sheet == i) {
                    of.append(&p);
                    ok = ok && p.ok;
                    taken += p.cells;
                    records += p.columns.size() + p.tailColumns.size();
                }
            if (ok && taken <= Workbook::kMaxCells && records <= Workbook::kMaxColumnRecords) {
                Workbook::Sheet &sheet = sheetOf[i];
                QVector<Workbook::ColumnRange> columns = of.first()->columns;
                sheet.rows = std::move(of.first()->out.rows);
                auto add = [&sheet](QMap<int, QMap<int, Cell>> &rows) {
                    for (auto r = rows.begin(); r != rows.end(); ++r) {
                        auto at = sheet.rows.find(r.key());
                        if (at == sheet.rows.end()) {
                            sheet.rows.insert(r.key(), std::move(r.value()));
                            continue;
                        }
                        for (auto c = r->constBegin(); c != r->constEnd(); ++c)
                            at->insert(c.key(), c.value());
                    }
                    rows.clear();
                };
                for (int k = 1; k < of.size(); ++k) {
                    add(of[k]->out.rows);
                    columns += of[k]->columns;
                }
                add(of.first()->tailOut.rows);
                columns += of.first()->tailColumns;
                sheet.widths = paintColumns(columns);
                cellsOf[i] = taken;
                statusOf[i] = ReadStatus::Ok;
                ++g_sheetsInPieces;
            } else {
                // read whole: the outcome and its place are those of a
                // reading in turn
                sheetOf[i] = Workbook::Sheet();
                statusOf[i] = readSheet(data[i], strings, sheetOf + i, cellsOf + i, true);
            }
        }
        for (QByteArray &p : parts)
            p = QByteArray();
    }

    // Column ranges as records list them, a later record winning where they
    // overlap, turned into ascending runs without overlap. Each column is
    // painted once (the records are taken last to first, skipping painted
    // columns), so the work stays linear in columns and records.
    static QVector<Workbook::ColumnRange> paintColumns(const QVector<Workbook::ColumnRange> &records)
    {
        if (records.isEmpty())
            return {};
        const int n = Workbook::kMaxCols;
        QVector<int> next(n + 2);  // next unpainted column at or after c
        for (int c = 0; c <= n + 1; ++c)
            next[c] = c;
        auto find = [&next](int c) {
            int root = c;
            while (next[root] != root)
                root = next[root];
            while (next[c] != root) {
                const int up = next[c];
                next[c] = root;
                c = up;
            }
            return root;
        };
        QVector<double> width(n + 1, -1);
        for (int i = records.size() - 1; i >= 0; --i) {
            const Workbook::ColumnRange &r = records[i];
            for (int c = find(r.first); c <= r.last; c = find(c)) {
                width[c] = r.width;
                next[c] = c + 1;
            }
        }
        QVector<Workbook::ColumnRange> out;
        for (int c = 1; c <= n; ++c) {
            if (width[c] < 0)
                continue;
            if (!out.isEmpty() && out.last().last == c - 1 && out.last().width == width[c])
                out.last().last = c;
            else
                out.append({c, c, width[c]});
        }
        return out;
    }

    // <col min max width>: the stored width holds the cell padding, which
    // the writer adds again; keep the width as it was asked for.
    static void readColumns(const QXmlStreamAttributes &a, QVector<Workbook::ColumnRange> *out)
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
        out->append({first, last, width});
    }

    // The cell the reader stands on (its type attribute typeRef, which the
    // reading moves past) into cell: Empty for a cell without a value.
    static ReadStatus readCell(QXmlStreamReader &xml, CellType type, const QStringList &strings,
                               Cell *out)
    {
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

        Cell &cell = *out;
        if (type == Inline) {
            cell.kind = Cell::Text;
            cell.text = hasInline ? inlineText : value;
        } else if (!hasValue) {
            return ReadStatus::Ok;
        } else if (type == Shared) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= strings.size())
                return ReadStatus::Damaged;
            cell.kind = Cell::Text;
            cell.text = strings[i];
        } else if (type == Boolean) {
            cell.kind = Cell::Text;
            cell.text = value.trimmed() == QLatin1String("1") ? QStringLiteral("true")
                                                              : QStringLiteral("false");
        } else if (type == Number) {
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
        if (cell.kind == Cell::Text && cell.text.isEmpty()) {
            cell = Cell();
            return ReadStatus::Ok;
        }
        if (cell.text.size() > Workbook::kMaxTextLength) {
            // never leave half of a pair at the cut
            int keep = Workbook::kMaxTextLength;
            if (cell.text.at(keep - 1).isHighSurrogate())
                --keep;
            cell.text.truncate(keep);
        }
        return ReadStatus::Ok;
    }

    ZipArchive &m_zip;
    Workbook *m_wb;
    PackageInfo *m_info;
    QStringList m_strings;
};

ReadStatus readPackage(ZipArchive &zip, Workbook *out, PackageInfo *info)
{
    *out = Workbook();
    *info = PackageInfo();
    Workbook wb;
    PackageInfo found;
    PackageReader reader(zip, &wb, &found);
    const ReadStatus st = reader.read();
    if (st != ReadStatus::Ok)
        return st;
    *out = wb;
    *info = found;
    return ReadStatus::Ok;
}

ReadStatus Workbook::loadData(const QByteArray &data, Workbook *out)
{
    *out = Workbook();
    if (data.size() > kMaxFileSize)
        return ReadStatus::TooLarge;
    ZipArchive zip;
    const ReadStatus st = zip.open(data);
    if (st != ReadStatus::Ok)
        return st;
    PackageInfo info;
    return readPackage(zip, out, &info);
}

ReadStatus Workbook::load(const QString &path, Workbook *out, QString *why)
{
    *out = Workbook();
    // a FIFO would keep a blocking open waiting for good: the checked file
    // is the one read
    QFile f;
    QString reason;
    if (!openRegularFile(f, path, &reason)) {
        const int code = errno;
        if (why)
            *why = reason;
        return code == ENOENT || code == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
    }
    if (f.size() > kMaxFileSize)
        return ReadStatus::TooLarge;
    return loadData(f.read(qMin(f.size(), kMaxFileSize) + 1), out);
}

} // namespace xlsx
