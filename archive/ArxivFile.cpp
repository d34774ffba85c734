/*
 * Reads, writes and edits an XML archive in which each PoteriEn block is one calculation and its
 * ResArxiv children are the rows. Reading tries ArxivScanner first, one pass over the raw bytes
 * that also notes where blocks lie, and falls back to QXmlStreamReader when that pass cannot take
 * the document. Merging and deleting work on a scanned archive: BlockWriter copies untouched
 * blocks as bytes and writes new ones through appendBlock. Byte copying depends on the scanner's
 * layout checks matching appendBlock character for character, so the two must change together.
 * Offsets and pieces point into the source buffer, which has to stay alive and unchanged while
 * they are in use.
 */
#include "ArxivFile.h"
#include "ArxivReports.h"

#include "FeederOutcome.h"
#include "FileUtil.h"
#include "HtmlReport.h"
#include "TableFile.h"
#include "UiSeam.h"
#include "XmlGuard.h"
#include "XmlScan.h"

#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

const char *kMergeTitle = "Ошибка добавления в архив";

// The attributes of a row in the writer's order: attrArx's, then the marks
// of its figures (written only for a row that has some).
const QStringList &rowAttrs()
{
    // The position in this list is the column number used everywhere below: indexes under
    // attrArx.size() are the archive's own columns, indexes from there on are marks. Reordering it
    // changes the written layout and the meaning of stored rows in memory.
    static const QStringList names = attrArx + calc::outcomeAttrs();
    return names;
}

// Column of every row attribute.
const QHash<QString, int> &arxColumns()
{
    // Built once on first use; a lookup with default -1 tells an unknown attribute from column 0.
    static const QHash<QString, int> columns = [] {
        QHash<QString, int> h;
        for (int j = 0; j < rowAttrs().size(); ++j)
            h.insert(rowAttrs()[j], j);
        return h;
    }();
    return columns;
}

// A row read: attrArx's columns, and the marks only when it has some.
void putValue(QStringList &row, int j, const QString &value)
{
    // A mark can arrive before the marks to its left, so the gap is filled with empty cells first.
    while (row.size() <= j)
        row.append(QString());
    row[j] = value;
}

// Brings a row to one of two lengths: attrArx.size() when no mark has text, otherwise the full
// rowAttrs().size(). With 10 columns and 3 marks, a row that holds only the second mark arrives
// with 12 cells and leaves with 13; if that mark is empty it is cut to 10.
void finishRow(QStringList &row)
{
    const int n = attrArx.size();
    if (row.size() <= n)
        return;
    bool marks = false;
    for (int j = n; j < row.size(); ++j)
        marks = marks || !row[j].isEmpty();
    if (!marks)
        row.erase(row.begin() + n, row.end());
    else
        while (row.size() < rowAttrs().size())
            row.append(QString());
}

// A row whose marks are written: it has some.
bool hasMarks(const QStringList &row)
{
    for (int j = attrArx.size(); j < row.size(); ++j)
        if (!row[j].isEmpty())
            return true;
    return false;
}

// Fills only the five header fields and leaves block.rows alone, which parsePoteriBlock relies on.
// An absent attribute gives an empty string, and values are kept untrimmed.
void readHeader(const QXmlStreamReader &xml, ResPoter &block)
{
    const QXmlStreamAttributes attrs = xml.attributes();
    block.period = attrs.value("period").toString();
    block.year = attrs.value("year").toString();
    block.npes = attrs.value("npes").toString();
    block.nres = attrs.value("nres").toString();
    block.type = attrs.value("type").toString();
}

// Starts with every attrArx column empty, so an absent attribute still has its cell and indexes
// stay valid. Attributes with unknown names are skipped.
QStringList readRow(const QXmlStreamReader &xml)
{
    QStringList row;
    row.reserve(attrArx.size());
    for (int j = 0; j < attrArx.size(); ++j)
        row.append(QString());
    const QHash<QString, int> &columns = arxColumns();
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        const int j = columns.value(a.name().toString(), -1);
        if (j >= 0)
            putValue(row, j, a.value().toString().trimmed());
    }
    finishRow(row);
    return row;
}

// Compares the local name, so a namespace prefix makes no difference.
bool isElement(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name);
}

// The writer's text of one block, as arxivXmlBytes lays it out.
void appendBlock(QByteArray &out, const ResPoter &block)
{
    // The opening text of each attribute, such as ` period="` for a header, is prepared once per
    // column because it is repeated for every row.
    static const QList<QByteArray> names = [] {
        QList<QByteArray> n;
        for (const QString &a : rowAttrs())
            n.append(" " + a.toUtf8() + "=\"");
        return n;
    }();
    out += "  <PoteriEn period=\"";
    appendXmlAttributeValue(out, block.period);
    out += "\" year=\"";
    appendXmlAttributeValue(out, block.year);
    out += "\" npes=\"";
    appendXmlAttributeValue(out, block.npes);
    out += "\" nres=\"";
    appendXmlAttributeValue(out, block.nres);
    out += "\" type=\"";
    appendXmlAttributeValue(out, block.type);
    // The quote that closes the type value is written in both branches: here together with the
    // self-closing tag, below together with the plain one.
    if (block.rows.isEmpty()) {
        out += "\"/>\n";
        return;
    }
    out += "\">\n";
    for (const QStringList &row : block.rows) {
        out += "    <ResArxiv";
        // The number of attributes is either attrArx.size() or the full list, never between;
        // ArxivScanner::start accepts just these two counts as the writer's layout.
        const int count = hasMarks(row) ? names.size() : attrArx.size();
        for (int j = 0; j < count; ++j) {
            out += names[j];
            // A row shorter than the column count still gets every attribute, with an empty value
            // for the missing cells.
            if (j < row.size())
                appendXmlAttributeValue(out, row[j]);
            out += '"';
        }
        out += "/>\n";
    }
    out += "  </PoteriEn>\n";
}

// Leaves the root's start tag open: the caller adds ">" before the first block, or "/>" when there
// is none.
QByteArray documentStart()
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ArxivPot created=\"";
    appendXmlAttributeValue(out, nowStamp());
    out += "\" modeling_authority=\"TAVIR\"";
    return out;
}

// Counting starts at an offset so that callers can leave out the document start they wrote
// themselves.
int countTags(const QByteArray &text, int from, const QByteArray &name)
{
    return countStartTags(text.constData() + from, text.constData() + text.size(), name);
}

// The order must be that of appendBlock, since the scanner compares header attributes with it
// position by position.
const QList<QByteArray> &headerNames()
{
    static const QList<QByteArray> n{"period", "year", "npes", "nres", "type"};
    return n;
}

// The blocks of an archive document as they are read: headers and rows
// (rows: when wanted), or where each block lies when the document has the
// writer's plain shape (root > PoteriEn > ResArxiv).
class ArxivScanner : public XmlScanHandler
{
public:
    // Offsets are bytes in the scanned buffer: begin is the "<" of the start tag, end is just past
    // the end tag. canonical means the bytes are laid out as appendBlock would lay them, so they
    // may be copied without decoding.
    struct Block {
        ResPoter header;  // rows only when decoded
        int begin = 0, end = 0;
        int rows = 0;
        bool canonical = false;
        bool gapBefore = false;  // "\n  " since the previous block
    };

    // Without decode only headers, counts and places are collected, which saves building a string
    // for every cell. report false keeps the scan from moving the progress display.
    ArxivScanner(const QByteArray &data, bool decode, bool report = true)
        : m_data(data), m_decode(decode), m_report(report)
    {
    }
    qint64 m_allRows = 0;

    QVector<Block> blocks;
    bool regular = true;       // only PoteriEn under the root, only ResArxiv in them
    TableRows loose;           // rows before the first block (not regular)
    int looseRows = 0;         // how many (counted when not decoded too)

    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        // The depth is taken before the increment: the root is 0, a block 1, a row 2. A block
        // scanned on its own, cut out of its archive, sits at depth 0 and makes regular false, so
        // callers that do this look at blocks and looseRows instead.
        const int depth = m_depth++;
        const QByteArray n = QByteArray::fromRawData(name, len);
        if (n == "PoteriEn") {
            if (depth != 1)
                regular = false;
            Block b;
            // name points just behind the "<", hence the step back by one.
            b.begin = int(name - 1 - m_data.constData());
            // The distance test comes first so that memcmp compares only bytes lying between the
            // two blocks. The gap must be exactly a newline and two spaces, because BlockWriter
            // then takes it over as part of one run.
            b.gapBefore = b.begin >= m_lastEnd + 3 && m_lastEnd > 0
                          && memcmp(m_data.constData() + m_lastEnd, "\n  ", 3) == 0
                          && b.begin == m_lastEnd + 3;
            for (const RawAttr &a : attrs) {
                if (a.named("period")) b.header.period = a.untrimmed();
                else if (a.named("year")) b.header.year = a.untrimmed();
                else if (a.named("npes")) b.header.npes = a.untrimmed();
                else if (a.named("nres")) b.header.nres = a.untrimmed();
                else if (a.named("type")) b.header.type = a.untrimmed();
            }
            // Computes how long the start tag would be in the writer's layout. It begins with "<",
            // the name and ">", and each attribute adds a space, its name, =", the value and a
            // quote: period="3" counts 1 + 6 + 2 + 1 + 1 = 11. Any other order, name, quote
            // character or value form gives -1.
            qint64 expected = -1;
            if (attrs.size() == headerNames().size()) {
                expected = 1 + len + 1;
                for (int j = 0; j < attrs.size() && expected >= 0; ++j) {
                    const RawAttr &a = attrs[j];
                    if (!a.named(headerNames()[j]) || a.vb[-1] != '"'
                        || !xmlValueInWriterForm(a.vb, a.ve, false))
                        expected = -1;
                    else
                        expected += 1 + a.nl + 2 + (a.ve - a.vb) + 1;
                }
            }
            // Extra white space in the tag moves the ">" away from the computed place, and a
            // self-closed block has "/" there, so both fail this test.
            b.canonical = expected >= 0 && b.begin + expected < m_data.size()
                          && m_data.at(int(b.begin + expected - 1)) == '>';
            // The end of the last piece that matched the layout, here the header; the first row
            // must follow directly. When expected is -1 the value is meaningless, but it is read
            // only while canonical is true.
            m_rowEnd = int(b.begin + expected);
            blocks.append(b);
            m_inBlock = true;
        } else if (n == "ResArxiv") {
            // A row before the first block is set aside as loose. A misplaced row after some block
            // is counted with the last one, as the stream reader in parseArxivBlocks would do.
            if (depth != 2 || !m_inBlock) {
                regular = false;
                if (blocks.isEmpty()) {
                    ++looseRows;
                    if (m_decode)
                        loose.append(rowOf(attrs));
                    return true;
                }
            }
            if (blocks.isEmpty())
                return true;
            Block &b = blocks.last();
            ++b.rows;
            // Reports once in 4096 rows, so that progress does not slow the scan.
            if ((++m_allRows & 0xFFF) == 0 && m_report)
                WaitProgress(QString(), name - m_data.constData(), m_data.size());
            if (m_decode)
                b.header.rows.append(rowOf(attrs));
            if (onRow)
                onRow(columnsOf(attrs));
            // Once one row breaks the layout the whole block stays non-canonical, and its later
            // rows skip the comparison.
            if (b.canonical) {
                const int begin = int(name - 1 - m_data.constData());
                qint64 expected = -1;
                // The row must start right after the previous end plus a newline and four spaces,
                // which is 5 bytes.
                if (begin == m_rowEnd + 5 && memcmp(m_data.constData() + m_rowEnd, "\n    ", 5) == 0
                    && (attrs.size() == attrArx.size() || attrs.size() == m_arxNames.size())) {
                    // Same sum as for the header, but a row closes itself, so the fixed part is
                    // "<", the name and "/>": 1 + 8 + 2 = 11 for ResArxiv.
                    expected = 1 + len + 2;
                    for (int j = 0; j < attrs.size() && expected >= 0; ++j) {
                        const RawAttr &a = attrs[j];
                        if (a.nl != m_arxNames[j].size() || !a.named(m_arxNames[j])
                            || a.vb[-1] != '"' || !xmlValueInWriterForm(a.vb, a.ve, true))
                            expected = -1;
                        else
                            expected += 1 + a.nl + 2 + (a.ve - a.vb) + 1;
                    }
                }
                if (expected < 0)
                    b.canonical = false;
                m_rowEnd = int(begin + expected);  // checked at the row's end
            }
        } else if (depth != 0) {
            // An unknown element below the root would be lost when blocks are rewritten or copied,
            // so it takes the document out of the byte-copying path.
            regular = false;
        }
        return true;
    }
    void end(const char *after) override
    {
        // After the decrement the depth is that of the element being closed, the same number
        // start() saw for it.
        const int depth = --m_depth;
        const int at = int(after - m_data.constData());
        // The row's true end is known only now; a difference from the length computed in start()
        // means that something in the tag was not as the writer puts it.
        if (depth == 2 && !blocks.isEmpty() && blocks.last().canonical && at != m_rowEnd)
            blocks.last().canonical = false;
        if (depth == 1 && m_inBlock && !blocks.isEmpty()) {
            Block &b = blocks.last();
            b.end = at;
            // the block ends "\n  </PoteriEn>" right after its last row
            if (b.canonical && (b.rows == 0 || at != m_rowEnd + 14
                                || memcmp(m_data.constData() + m_rowEnd, "\n  </PoteriEn>", 14) != 0))
                b.canonical = false;
            // Kept for the next block, which measures its gap from here.
            m_lastEnd = at;
            m_inBlock = false;
        }
    }

    // Each row's raw columns, as they come (with or without decode).
    std::function<void(const RawAttr *const *)> onRow;

private:
    // The attribute of each column of attrArx (nullptr: none), as rowOf takes them.
    const RawAttr *const *columnsOf(const RawAttrs &attrs)
    {
        // The array has one entry for each rowAttrs name, marks included. It is reused for the
        // next row and points into attrs, so an onRow callback has to take what it needs before it
        // returns.
        m_columns.fill(nullptr, m_arxNames.size());
        for (int i = 0; i < attrs.size(); ++i) {
            // Files in the writer's order hit at the same index at once; the search over all names
            // runs only for attributes out of place.
            int j = i < m_arxNames.size() && attrs[i].named(m_arxNames[i]) ? i : -1;
            for (int k = 0; j < 0 && k < m_arxNames.size(); ++k)
                if (attrs[i].named(m_arxNames[k]))
                    j = k;
            if (j >= 0)
                m_columns[j] = &attrs[i];
        }
        return m_columns.constData();
    }
    QVector<const RawAttr *> m_columns;

    // Builds the row at full width with the marks, then lets finishRow cut them off when they are
    // all empty, so the result equals that of readRow in shape.
    QStringList rowOf(const RawAttrs &attrs)
    {
        const RawAttr *const *columns = columnsOf(attrs);
        QStringList row;
        row.reserve(m_arxNames.size());
        for (int j = 0; j < m_arxNames.size(); ++j)
            row.append(columns[j] ? columns[j]->value() : QString());
        finishRow(row);
        return row;
    }

    // Held by reference: the buffer must outlive the scanner and must not change while offsets
    // into it are in use.
    const QByteArray &m_data;
    bool m_decode;
    bool m_report;
    int m_depth = 0;
    bool m_inBlock = false;
    // m_lastEnd 0 means that no block has ended yet, so the first block never reports a gap.
    int m_rowEnd = 0, m_lastEnd = 0;
    const QList<QByteArray> m_arxNames = [] {
        QList<QByteArray> n;
        for (const QString &a : rowAttrs())
            n.append(a.toUtf8());
        return n;
    }();
};

// An archive document made of copies of blocks of a scanned one (as bytes,
// where they stand in the writer's layout) and blocks written anew. The
// document comes as pieces: long runs of copied blocks stay in the source's
// buffer (which must outlive the pieces).
class BlockWriter
{
public:
    explicit BlockWriter(const QByteArray &source) : m_src(source), m_out(documentStart())
    {
        // finish() counts tags from here on, past the document start.
        m_headerEnd = m_out.size();
    }
    // Adds a stored block without decoding it where possible. Neighbouring blocks are only noted
    // as one growing run; flush() puts the bytes out later.
    void copy(const ArxivScanner::Block &b)
    {
        if (!b.canonical) {
            // read the block again in full and write it as the writer does
            ArxivRead st = ArxivRead::Complete;
            const QVector<ResPoter> one =
                parseArxivBlocks(QByteArray::fromRawData(m_src.constData() + b.begin,
                                                         b.end - b.begin), &st);
            for (const ResPoter &p : one)
                write(p);
            return;
        }
        // These totals are what finish() expects to find again in the text.
        ++m_blocks;
        m_rows += b.rows;
        // The block joins the run only if it follows the run's last block directly. With a run
        // ending at byte 500, a block at 503 after "\n  " extends it; if a block between them was
        // dropped or replaced, the positions differ and a new run begins.
        if (m_runBegin >= 0 && b.gapBefore && b.begin == m_runEnd + 3) {
            m_runEnd = b.end;
            return;
        }
        flush();
        m_runBegin = b.begin;
        m_runEnd = b.end;
    }
    // A pending run is put out first, otherwise the new block would land ahead of blocks that were
    // copied before it.
    void write(const ResPoter &block)
    {
        flush();
        open();
        appendBlock(m_out, block);
        ++m_blocks;
        m_rows += block.rows.size();
    }
    // Completes the document, checks it and hands the pieces over. error is always set, to empty
    // when all is well, so it must not be null. The writer is spent afterwards.
    QVector<QByteArray> finish(QString *error)
    {
        flush();
        // If no block was added the root tag is still open and is closed as an empty element.
        if (m_opened)
            m_out += "</ArxivPot>\n";
        else
            m_out += "/>\n";
        m_pieces.append(m_out);
        m_out.clear();
        error->clear();
        // Pieces can be counted one by one because they are split only before a block's "<" or
        // after its last ">", so no tag lies across two of them.
        int blocks = 0, rows = 0;
        for (int i = 0; i < m_pieces.size(); ++i) {
            const int from = i == 0 ? m_headerEnd : 0;
            blocks += countTags(m_pieces[i], from, "PoteriEn");
            rows += countTags(m_pieces[i], from, "ResArxiv");
        }
        if (blocks != m_blocks || rows != m_rows)
            *error = "записанный документ не читается";
        QVector<QByteArray> out;
        out.swap(m_pieces);
        return out;
    }

private:
    // The root tag is finished only when the first block comes, which leaves finish() free to
    // write an empty root.
    void open()
    {
        if (!m_opened) {
            m_out += ">\n";
            m_opened = true;
        }
    }
    // Puts out the pending run with the writer's indentation before it and newline after it; the
    // gaps inside the run are already in the copied bytes. Does nothing when there is no run.
    void flush()
    {
        if (m_runBegin < 0)
            return;
        open();
        m_out += "  ";
        const int length = m_runEnd - m_runBegin;
        if (length >= kOwnPiece) {
            // a long run is written from the source's buffer
            m_pieces.append(m_out);
            // fromRawData does not copy, so this piece is valid only as long as the source buffer.
            m_pieces.append(QByteArray::fromRawData(m_src.constData() + m_runBegin, length));
            m_out = QByteArray();
        } else {
            m_out.append(m_src.constData() + m_runBegin, length);
        }
        m_out += '\n';
        m_runBegin = -1;
    }
    // Runs from 65536 bytes up become pieces of their own; shorter ones are cheaper to append than
    // to keep as separate small pieces.
    static const int kOwnPiece = 1 << 16;
    const QByteArray &m_src;
    QVector<QByteArray> m_pieces;
    QByteArray m_out;
    int m_headerEnd = 0;
    bool m_opened = false;
    int m_blocks = 0, m_rows = 0;
    int m_runBegin = -1, m_runEnd = -1;
};

// type is left out on purpose of identity: a calculation for the same period, year and object
// replaces the stored one even if its type differs.
bool sameBlock(const ResPoter &a, const ResPoter &b)
{
    return a.period == b.period && a.year == b.year && a.npes == b.npes && a.nres == b.nres;
}

} // namespace

QVector<ResPoter> parseArxivBlocks(const QByteArray &data, ArxivRead *status, bool report)
{
    {
        // plain documents in one pass over the bytes
        ArxivScanner scan(data, true, report);
        // Loose rows send the document to the stream reader, which gathers them into a block with
        // an empty header.
        if (scanXml(data, scan) == XmlScan::Done && scan.loose.isEmpty()) {
            QVector<ResPoter> out;
            out.reserve(scan.blocks.size());
            // A block without rows is left out here, just as the stream reader below leaves it
            // out.
            for (ArxivScanner::Block &b : scan.blocks)
                if (!b.header.rows.isEmpty())
                    out.append(std::move(b.header));
            if (status)
                *status = ArxivRead::Complete;
            return out;
        }
    }
    QVector<ResPoter> blocks;
    ResPoter current;
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The stream reader closes a block when the next one starts, so the rows collected so far
        // are stored before the header is replaced.
        if (isElement(xml, "PoteriEn")) {
            if (!current.rows.isEmpty())
                blocks.append(current);
            current = ResPoter();
            readHeader(xml, current);
        } else if (isElement(xml, "ResArxiv")) {
            current.rows.append(readRow(xml));
        }
    }
    input.finish(xml);
    // The last block has no successor to push it out of current.
    if (!current.rows.isEmpty())
        blocks.append(current);
    // After an error the blocks read up to that point are still returned. A caller that writes the
    // result back has to check status first, or the rest of the archive is lost.
    if (status)
        *status = xml.hasError() ? ArxivRead::Incomplete : ArxivRead::Complete;
    return blocks;
}

QVector<ResPoter> readArxivFile(const QString &path, ArxivRead *status)
{
    QByteArray data;
    switch (readXmlFile(path, &data)) {
    case XmlFile::Missing:
        if (status)
            *status = ArxivRead::Missing;
        return {};
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        // A file that exists but cannot be read counts as Incomplete, not Missing, so that it is
        // not taken for an archive yet to be created.
        if (status)
            *status = ArxivRead::Incomplete;
        return {};
    case XmlFile::Ok:
        break;
    }
    return parseArxivBlocks(data, status);
}

namespace {

// The blocks of the archive at path, read into data: a block's rows are
// decoded when decode(digest) says so; with placesOnly none is, and each
// block says where it lies.
QVector<ArxivBlock> scanArxivBlocks(const QString &path, QByteArray &data, ArxivRead *status,
                                    const std::function<bool(quint64)> &decode)
{
    ArxivRead st = ArxivRead::Complete;
    switch (readXmlFile(path, &data)) {
    case XmlFile::Missing:
        st = ArxivRead::Missing;
        break;
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        st = ArxivRead::Incomplete;
        break;
    case XmlFile::Ok:
        break;
    }
    QVector<ArxivBlock> out;
    if (st != ArxivRead::Complete) {
        if (status)
            *status = st;
        return out;
    }
    ArxivScanner scan(data, false);
    // Places are given out only for the plain shape, where every row lies inside a block directly
    // under the root.
    if (scanXml(data, scan) == XmlScan::Done && scan.regular && scan.looseRows == 0) {
        out.reserve(scan.blocks.size());
        for (const ArxivScanner::Block &b : qAsConst(scan.blocks)) {
            if (b.rows == 0)
                continue;
            ArxivBlock a;
            // The digest covers the raw bytes of the block, so the same figures in another layout
            // count as a different block.
            a.digest = bytesDigest(data.constData() + b.begin, b.end - b.begin);
            if (decode(a.digest)) {
                a.block = parseArxivBlocks(QByteArray::fromRawData(data.constData() + b.begin,
                                                                   b.end - b.begin))
                              .value(0, b.header);
            } else {
                // An undecoded block has its header and place but no rows; arxivBlockRows can
                // fetch them from data later.
                a.block = b.header;
                a.begin = b.begin;
                a.end = b.end;
            }
            out.append(a);
            WaitProgress(QString(), b.end, data.size());
        }
    } else {
        // In the fallback every block comes with its rows, digest 0 and no place, whatever decode
        // would have answered.
        for (ResPoter &b : parseArxivBlocks(data, &st))
            out.append({std::move(b), 0, -1, -1});
    }
    if (status)
        *status = st;
    return out;
}

} // namespace

QVector<ArxivBlock> readArxivBlocks(const QString &path, ArxivRead *status,
                                    const QSet<quint64> &known)
{
    // a block's rows are decoded only when the caller does not hold them
    QByteArray data;
    // A block whose digest is in known comes back with header and digest but empty rows; the
    // caller puts in the ones it holds.
    QVector<ArxivBlock> out =
        scanArxivBlocks(path, data, status, [&](quint64 d) { return !known.contains(d); });
    for (ArxivBlock &b : out)
        b.begin = b.end = -1;  // data goes with this call
    return out;
}

// The offsets returned refer to *data, so the caller keeps that buffer unchanged beside the index.
// Blocks that came through the fallback have begin -1 and carry their rows already.
QVector<ArxivBlock> readArxivIndex(const QString &path, QByteArray *data, ArxivRead *status)
{
    return scanArxivBlocks(path, *data, status, [](quint64) { return false; });
}

TableRows arxivBlockRows(const QByteArray &data, int begin, int end, bool report)
{
    // Also catches the -1 places of blocks that were decoded at once, which give an empty table.
    if (begin < 0 || end <= begin || end > data.size())
        return {};
    return parseArxivBlocks(QByteArray::fromRawData(data.constData() + begin, end - begin),
                            nullptr, report)
        .value(0)
        .rows;
}

bool arxivBlockWhole(const QByteArray &data, int begin, int end)
{
    if (begin < 0 || end <= begin || end > data.size())
        return false;
    const QByteArray block = QByteArray::fromRawData(data.constData() + begin, end - begin);
    // read as arxivBlockRows reads it: the one pass takes the whole block, of
    // one header and its rows
    ArxivScanner check(block, false, false);
    return scanXml(block, check) == XmlScan::Done && check.looseRows == 0
           && check.blocks.size() == 1;
}

// Passes each row's raw columns to the callback without building strings. Unless checked is true
// the block is scanned once beforehand, so the callback sees no row of a block that turns out
// damaged. With checked true, rows may already have been delivered when false is returned.
bool forEachArxivRow(const QByteArray &data, int begin, int end,
                     const std::function<void(const RawAttr *const *columns)> &row, bool checked)
{
    if (!checked && !arxivBlockWhole(data, begin, end))
        return false;
    // Needed for the checked path, which skips the same test inside arxivBlockWhole.
    if (begin < 0 || end <= begin || end > data.size())
        return false;
    const QByteArray block = QByteArray::fromRawData(data.constData() + begin, end - begin);
    ArxivScanner scan(block, false, false);
    scan.onRow = row;
    return scanXml(block, scan) == XmlScan::Done;
}

// Reads a document of one calculation: all rows go into a single block, and with several PoteriEn
// elements the last header stays. On an error the rows read so far are returned with status
// Incomplete.
ResPoter parsePoteriBlock(const QByteArray &data, ArxivRead *status)
{
    ResPoter block;
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (isElement(xml, "PoteriEn"))
            readHeader(xml, block);
        else if (isElement(xml, "ResArxiv"))
            block.rows.append(readRow(xml));
    }
    input.finish(xml);
    if (status)
        *status = xml.hasError() ? ArxivRead::Incomplete : ArxivRead::Complete;
    return block;
}

QByteArray arxivXmlBytes(const QVector<ResPoter> &blocks, QString *error)
{
    QByteArray data = documentStart();
    const int headerEnd = data.size();
    int rows = 0;
    // Unlike the readers, this writes a block without rows too, as a self-closed element; an empty
    // list gives an empty root.
    if (blocks.isEmpty()) {
        data += "/>\n";
    } else {
        data += ">\n";
        for (const ResPoter &block : blocks) {
            appendBlock(data, block);
            rows += block.rows.size();
            WaitProgress(QString(), data.size(), -1);
        }
        data += "</ArxivPot>\n";
    }
    // A null error skips the check altogether; otherwise an empty text means that the bytes may be
    // written.
    if (error) {
        error->clear();
        // every block and row must read back
        if (countTags(data, headerEnd, "PoteriEn") != blocks.size()
            || countTags(data, headerEnd, "ResArxiv") != rows
            || countXmlElements(data, "ResArxiv") != rows)
            *error = "записанный документ не читается";
    }
    return data;
}

// Returns a description of the first value that is no usable number, or an empty string when there
// is none. For a row whose second column is X and whose third is abc the text is "X, ener_stor =
// abc". Marks are not looked at.
QString unusableValue(const ResPoter &block)
{
    // ener_stor and every column after it hold numbers
    for (const QStringList &row : block.rows)
        for (int j = 2; j < row.size() && j < attrArx.size(); ++j) {
            const QString text = row[j].trimmed();
            // An empty cell is allowed; it stands for a figure that is absent.
            if (text.isEmpty())
                continue;
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok || !isUsableResult(v))
                return row.value(1) + ", " + attrArx[j] + " = " + row[j];
        }
    return QString();
}

// Does for decoded blocks what SaveArxiv does with scanned ones. The loop goes on after a match,
// so no older figures for the same period and object remain. Returns true if something was
// replaced.
bool mergeArxivBlock(QVector<ResPoter> &blocks, const ResPoter &block)
{
    bool matched = false;
    for (ResPoter &stored : blocks) {
        if (stored.period == block.period && stored.year == block.year
            && stored.npes == block.npes && stored.nres == block.nres) {
            stored = block;
            matched = true;
        }
    }
    if (!matched)
        blocks.append(block);
    return matched;
}

namespace {

// "Данные добавлены в архив: март 2025 года." or, for a period stored
// before, "Данные за март 2025 года в архиве заменены новыми."
void reportMerged(const ResPoter &block, bool replaced)
{
    static const QStringList months{"январь", "февраль", "март",     "апрель",  "май",
                                    "июнь",   "июль",    "август",   "сентябрь", "октябрь",
                                    "ноябрь", "декабрь"};
    // If no caption comes out for the period, the messages below fall back to the raw period text
    // or leave it out.
    const QString period = periodCaption({block.period.toInt()}, months, block.year);
    if (replaced)
        ShowInfo("Запись результатов в архив",
                 "Данные за " + (period.isEmpty() ? "период " + block.period : period)
                     + " в архиве заменены новыми (прежние данные за этот период удалены).");
    else
        ShowInfo("Запись результатов в архив",
                 "Данные добавлены в архив" + (period.isEmpty() ? QString() : ": " + period)
                     + ".");
}

} // namespace

// Adds the result file to the archive, or replaces the stored block of the same period and object.
// The result file is read and checked completely before the archive is touched. Each failure shows
// its own warning and returns false; true comes only after the write succeeded.
bool SaveArxiv()
{
    const QString poteriPath = Lorva_PATH + "poteri.xml";
    const QString arxivPath = Lorva_PATH + "arxiv10.xml";

    QFile poteri;
    QString unreadable;
    if (!openRegularFile(poteri, poteriPath, &unreadable)) {
        ShowWarning(kMergeTitle, errno == ENOENT ? "Нет файла " + poteriPath
                                                 : "Файл " + poteriPath + " не прочитан: "
                                                       + unreadable);
        return false;
    }
    const QByteArray poteriBytes = poteri.readAll();
    poteri.close();

    // A cut-off result file would replace a stored calculation by part of it.
    ArxivRead poteriStatus = ArxivRead::Complete;
    const ResPoter block = parsePoteriBlock(poteriBytes, &poteriStatus);
    if (poteriStatus != ArxivRead::Complete) {
        ShowWarning(kMergeTitle, "Данные не добавлены в архив: файл результатов "
                                     + QDir::toNativeSeparators(poteriPath) + " поврежден");
        return false;
    }
    // a result that is no number would stay in every later report
    const QString bad = unusableValue(block);
    if (!bad.isEmpty()) {
        ShowWarning(kMergeTitle, "Данные не добавлены в архив: в файле результатов "
                                     + QDir::toNativeSeparators(poteriPath)
                                     + " недопустимое значение (" + bad + ")");
        return false;
    }

    if (!QFile::exists(arxivPath)) {
        // The first archive is the result file byte for byte, so its layout is that file's own; a
        // later copy() rewrites the block if it differs from the writer's.
        if (!writeFileAtomic(arxivPath, poteriBytes)) {
            ShowWarning(kMergeTitle, writeFailureText(arxivPath));
            return false;
        }
        reportMerged(block, false);
        return true;
    }

    WaitScope wait("Запись результатов в архив");
    QByteArray stored;
    QString why;
    switch (readXmlFile(arxivPath, &stored, &why)) {
    case XmlFile::Missing:
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        ShowWarning(kMergeTitle, "Данные не добавлены в архив: файл архива "
                                     + QDir::toNativeSeparators(arxivPath) + " не прочитан: "
                                     + (why.isEmpty() ? QString("это не файл") : why));
        return false;
    case XmlFile::Ok:
        break;
    }
    QString error;
    bool replaced = false;
    QVector<QByteArray> data;  // pieces may lie in stored
    ArxivScanner scan(stored, false);
    // Only a regular document may be handled by byte ranges; in any other, elements outside the
    // blocks would vanish without the full reading below.
    if (scanXml(stored, scan) == XmlScan::Done && scan.regular) {
        // the stored blocks are copied; the new one takes the place of those
        // of its period and object, or goes to the end
        BlockWriter w(stored);
        bool matched = false;
        for (const ArxivScanner::Block &b : qAsConst(scan.blocks)) {
            // Blocks without rows are dropped on the way, as the full reading drops them.
            if (b.rows == 0)
                continue;
            if (sameBlock(b.header, block)) {
                w.write(block);
                matched = true;
            } else {
                w.copy(b);
            }
        }
        if (!matched)
            w.write(block);
        replaced = matched;
        data = w.finish(&error);
    } else {
        ArxivRead arxivStatus = ArxivRead::Complete;
        QVector<ResPoter> blocks = parseArxivBlocks(stored, &arxivStatus);
        // Writing back what was read before the damage would drop the rest.
        if (arxivStatus != ArxivRead::Complete) {
            ShowWarning(kMergeTitle, "Данные не добавлены в архив: файл архива "
                                         + QDir::toNativeSeparators(arxivPath)
                                         + " поврежден, а запись потеряла бы данные после "
                                           "повреждения");
            return false;
        }
        replaced = mergeArxivBlock(blocks, block);
        // The blocks now hold their own strings, so the buffer can go before the new text is
        // built. In the branch above this must not be done: pieces of data may point into stored.
        stored.clear();
        data = {arxivXmlBytes(blocks, &error)};
    }
    // The text failed its own count of blocks and rows, so the stored archive is left as it is.
    if (!error.isEmpty()) {
        ShowWarning(kMergeTitle, writeFailureText(arxivPath, error));
        return false;
    }
    // On this path nothing has been written to the archive before this call, and stored must still
    // be alive here because pieces may refer to it.
    if (!writeFilePiecesAtomic(arxivPath, data, Lorva_PATH + "arxiv10.bak")) {
        ShowWarning(kMergeTitle, writeFailureText(arxivPath));
        return false;
    }
    reportMerged(block, replaced);
    return true;
}

// Removes the blocks for which drop returns true. In the scanned branch drop receives a header
// with empty rows, in the fallback the full block, so it may decide by the header only. Refused
// means that the archive could not be read whole, Failed that the new text did not pass its check
// or was not written.
ArxivEdit deleteArxivBlocks(const QString &path, const QString &bakPath,
                            const std::function<bool(const ResPoter &)> &drop, QString *error)
{
    QString why;
    QByteArray stored;
    if (readXmlFile(path, &stored, &why) != XmlFile::Ok) {
        if (error)
            *error = why;
        return ArxivEdit::Refused;
    }
    QVector<QByteArray> data;  // pieces may lie in stored
    int dropped = 0;
    ArxivScanner scan(stored, false);
    if (scanXml(stored, scan) == XmlScan::Done && scan.regular) {
        BlockWriter w(stored);
        for (const ArxivScanner::Block &b : qAsConst(scan.blocks)) {
            // A block without rows is not shown to drop and not counted, so such blocks alone do
            // not cause a rewrite.
            if (b.rows == 0)
                continue;
            if (drop(b.header))
                ++dropped;
            else
                w.copy(b);
        }
        data = w.finish(&why);
    } else {
        ArxivRead st = ArxivRead::Complete;
        const QVector<ResPoter> blocks = parseArxivBlocks(stored, &st);
        if (st != ArxivRead::Complete) {
            if (error)
                *error = "файл архива поврежден, а запись потеряла бы данные после повреждения";
            return ArxivEdit::Refused;
        }
        QVector<ResPoter> kept;
        for (const ResPoter &b : blocks) {
            if (drop(b))
                ++dropped;
            else
                kept.append(b);
        }
        // data will own its bytes in this branch, so the source buffer can be released early.
        stored.clear();
        data = {arxivXmlBytes(kept, &why)};
    }
    // Asked before why is looked at: with nothing dropped the file is not rewritten, and the state
    // of the unused text does not matter.
    if (dropped == 0)
        return ArxivEdit::NothingToDo;
    // why may already hold the failed count from finish() or arxivXmlBytes; in that case the write
    // is not attempted.
    if (!why.isEmpty() || !writeFilePiecesAtomic(path, data, bakPath, &why)) {
        if (error)
            *error = why;
        return ArxivEdit::Failed;
    }
    return ArxivEdit::Done;
}
