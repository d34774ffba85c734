/*
 * Loads and saves drawn schemes kept as blocks of one XML document, each block found by its
 * leading key values and holding Node, Line and, for feeders, Transf rows. A SxemaKind gives the
 * code its element names, key length and file name, so both scheme types share the same path.
 * Loading goes through readStored to findSxemaBlock; saving parses the whole document, merges one
 * block and writes every block again. Parsing and writing each try a fast route first and start
 * over with Qt's XML stream classes when it gives up, so both routes must agree on elements,
 * columns and layout. A save stops if the present document cannot be read whole, because the
 * rewrite would lose the other schemes.
 */
#include "SxemaFile.h"

#include "FileUtil.h"
#include "UiSeam.h"
#include "XmlGuard.h"
#include "XmlScan.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>

// The place of a name in its list is the column of that value in a row, and also the order in
// which attributes are written. Inserting or moving a name shifts columns for all users of the
// rows: "xkt" is column 5 of a node but column 6 of a transformer, after "rotate".
const QStringList attrSxNode = {"x", "y", "w", "h", "key", "xkt", "ykt", "hide"};
const QStringList attrSxLine = {"points", "key", "xkt", "ykt", "hide"};
const QStringList attrSxTransf = {"x", "y", "w", "h", "key", "rotate", "xkt", "ykt", "hide"};
// The identifying names come first and "background-color" directly after them, because readStored
// takes the colour from index kind.identity: 4 here, 5 in the list below.
const QStringList attrSxFidKey = {"npes", "nres", "nzp", "nfid", "background-color"};
const QStringList attrSxLinKey = {"npes", "nres", "nzp", "nfid", "nlin", "background-color"};

namespace {

const char *kTitle = "Предупреждение";

// Row of an element: values placed by attribute name, missing ones empty.
QStringList readRow(const QXmlStreamReader &xml, const QStringList &names)
{
    // The row is filled to full width first, so a column can be read by index even when the
    // element lacks that attribute.
    QStringList row;
    row.reserve(names.size());
    for (int j = 0; j < names.size(); ++j)
        row.append(QString());
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        const QStringRef name = a.name();
        for (int j = 0; j < names.size(); ++j)
            if (names[j] == name) {
                // An attribute whose name is not in the list reaches no column and is dropped.
                row[j] = a.value().toString().trimmed();
                break;
            }
    }
    return row;
}

// Key values of a block element, in the order the attributes stand.
void readKey(const QXmlStreamReader &xml, const QStringList &keyNames, SxemaBlock &block)
{
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        const QStringRef name = a.name();
        for (const QString &k : keyNames)
            if (k == name) {
                // Name and value are appended together, so keyNames[i] belongs to key[i]; the
                // writers pair them by that index. An absent attribute leaves no gap: the lists
                // are just shorter.
                block.keyNames.append(k);
                block.key.append(a.value().toString().trimmed());
                break;
            }
    }
}

enum class Elem { Other, Block, Node, Line, Transf };

// Transf counts as Other for a kind without transformers, so such elements are skipped on reading
// and do not return when the file is rewritten.
Elem classify(const QXmlStreamReader &xml, const SxemaKind &kind)
{
    const QStringRef name = xml.name();
    if (name == QLatin1String(kind.blockElem))
        return Elem::Block;
    if (name == QLatin1String("Node"))
        return Elem::Node;
    if (name == QLatin1String("Line"))
        return Elem::Line;
    if (kind.transfs && name == QLatin1String("Transf"))
        return Elem::Transf;
    return Elem::Other;
}

void addRow(QXmlStreamReader &xml, Elem e, SxemaBlock &block)
{
    if (e == Elem::Node)
        block.nodes.append(readRow(xml, attrSxNode));
    else if (e == Elem::Line)
        block.lines.append(readRow(xml, attrSxLine));
    else if (e == Elem::Transf)
        block.transfs.append(readRow(xml, attrSxTransf));
}

// Compares only the first identity values, so the colour behind them plays no part: with identity
// 4, {1, 2, 3, 4, colour} equals {1, 2, 3, 4}. A key that is too short equals nothing, not even
// another short one.
bool sameIdentity(const QStringList &a, const QStringList &b, int identity)
{
    if (a.size() < identity || b.size() < identity)
        return false;
    for (int i = 0; i < identity; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Reads a scheme file whole within the readers' bounds.
XmlFile readWhole(const QString &path, QByteArray &data)
{
    return readXmlFile(path, &data);
}

void writeRow(QXmlStreamWriter &xml, const char *elem, const QStringList &names,
              const QStringList &row)
{
    xml.writeStartElement(elem);
    // Cells the row does not have are written as empty attributes, so an element carries the full
    // set of names whatever the row's length.
    for (int j = 0; j < names.size(); ++j)
        xml.writeAttribute(names[j], j < row.size() ? row[j] : QString());
    xml.writeEndElement();
}

// Reads the stored scheme of key into the reader's members.
void readStored(const SxemaKind &kind, const QStringList &key, SxemaBlock &block,
                QString &bgColor, TableRead &status)
{
    // Missing is kept apart from Incomplete, so a caller can tell a file that does not exist yet
    // from one that could not be read.
    QByteArray data;
    switch (readWhole(Lorva_PATH + kind.fileBase + ".xml", data)) {
    case XmlFile::Missing:
        status = TableRead::Missing;
        return;
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        status = TableRead::Incomplete;
        return;
    case XmlFile::Ok:
        break;
    }
    QString error;
    bool found = false;
    block = findSxemaBlock(data, kind, key, &found, &error);
    // A sound file without the wanted key gives Complete with an empty block. With an error the
    // block may still hold the rows read before the damage, and it is passed on together with
    // Incomplete.
    status = error.isEmpty() ? TableRead::Complete : TableRead::Incomplete;
    // the background follows the identifying keys
    if (found && block.key.size() > kind.identity)
        bgColor = block.key[kind.identity];
}

// The new content of the scheme file with the block merged in; false (and
// the reason shown) when the file cannot be written safely.
bool blockFileWrite(const SxemaKind &kind, const SxemaBlock &block, FileWrite *out)
{
    // sameIdentity never matches a key this short, so without the test each save would append one
    // more block instead of replacing the last.
    if (block.key.size() < kind.identity) {
        ShowWarning(kTitle, "Нет данных о ключе схемы");
        return false;
    }
    const QString path = Lorva_PATH + kind.fileBase + ".xml";
    QVector<SxemaBlock> blocks;
    // With no file yet the block list stays empty, and the merged block becomes the first one of a
    // new document.
    if (QFile::exists(path)) {
        QByteArray data;
        QString why;
        // Too large and unreadable stop the save as well as damage does: the blocks in the file
        // are unknown then and could not be written back.
        if (readXmlFile(path, &data, &why) != XmlFile::Ok) {
            ShowWarning(kTitle, "Схема не сохранена: файл схем " + QDir::toNativeSeparators(path)
                                    + " не прочитан: " + why);
            return false;
        }
        // an empty file holds nothing to keep
        if (!data.trimmed().isEmpty()) {
            QString error;
            blocks = parseSxemaBlocks(data, kind, &error);
            if (!error.isEmpty()) {
                // rewriting would drop every block after the damage
                ShowWarning(kTitle, "Схема не сохранена: файл схем "
                                        + QDir::toNativeSeparators(path)
                                        + " поврежден (" + error
                                        + "), а запись потеряла бы схемы после повреждения");
                return false;
            }
        }
    }
    mergeSxemaBlock(blocks, block, kind.identity);
    QString error;
    // The complete document is built and checked in memory before anything on disk changes.
    out->data = sxemaXmlBytes(blocks, kind, true, &error);
    if (!error.isEmpty()) {
        ShowWarning(kTitle, writeFailureText(path, error));
        return false;
    }
    // The paths are set last. After a false return out->data may already be filled, so the result
    // may be used only on true.
    out->path = path;
    out->bakPath = Lorva_PATH + kind.fileBase + ".bak";
    return true;
}

// The reasons for a failure are shown here or in blockFileWrite whatever announce says; announce
// governs only the message of success.
bool saveBlock(const SxemaKind &kind, const SxemaBlock &block, bool announce)
{
    FileWrite file;
    if (!blockFileWrite(kind, block, &file))
        return false;
    if (!writeFileAtomic(file.path, file.data, file.bakPath)) {
        ShowWarning(kTitle, writeFailureText(file.path));
        return false;
    }
    if (announce)
        ShowInfo("Информация", "Данные сохранены");
    return true;
}

SxemaBlock newBlock(const QStringList &key, const QStringList &names)
{
    SxemaBlock block;
    // Cutting both lists to the shorter length keeps each value paired with its name: a key of six
    // values with five names keeps five.
    const int n = qMin(key.size(), names.size());
    block.key = key.mid(0, n);
    block.keyNames = names.mid(0, n);
    return block;
}


// ---- the same from the one-pass scan ----

struct FastNames {
    QByteArray block;
    QVector<QByteArray> node, line, transf, key;
    // The names are turned into UTF-8 once per scan, so the scanner's raw bytes can be compared
    // without making a string for each element.
    explicit FastNames(const SxemaKind &kind) : block(kind.blockElem)
    {
        for (const QString &n : attrSxNode)
            node << n.toUtf8();
        for (const QString &n : attrSxLine)
            line << n.toUtf8();
        for (const QString &n : attrSxTransf)
            transf << n.toUtf8();
        for (const QString &n : *kind.keyNames)
            key << n.toUtf8();
    }
};

bool sameBytes(const char *name, int len, const char *what)
{
    // The length is compared first, so memcmp stays within both texts and a longer name that
    // merely begins with "Node" does not match.
    return int(strlen(what)) == len && memcmp(name, what, size_t(len)) == 0;
}

// Must sort elements exactly as classify does, because the same document can be read by either
// route.
Elem classifyRaw(const char *name, int len, const SxemaKind &kind)
{
    if (sameBytes(name, len, kind.blockElem))
        return Elem::Block;
    if (sameBytes(name, len, "Node"))
        return Elem::Node;
    if (sameBytes(name, len, "Line"))
        return Elem::Line;
    if (kind.transfs && sameBytes(name, len, "Transf"))
        return Elem::Transf;
    return Elem::Other;
}

QStringList rawRow(const RawAttrs &attrs, const QVector<QByteArray> &names)
{
    QStringList row;
    row.reserve(names.size());
    for (int j = 0; j < names.size(); ++j)
        row.append(QString());
    for (int i = 0; i < attrs.size(); ++i) {
        const RawAttr &a = attrs[i];
        // writers put the attributes in list order: try that place first
        int j = i < names.size() && a.named(names[i]) ? i : -1;
        // Searches the whole list only when the guess by place failed. In a line element without
        // "key", "xkt" stands at place 1, where the list has "key"; the search then finds it at
        // column 2.
        for (int k = 0; j < 0 && k < names.size(); ++k)
            if (a.named(names[k]))
                j = k;
        if (j >= 0)
            row[j] = a.value();
    }
    return row;
}

void rawKey(const RawAttrs &attrs, const FastNames &names, const SxemaKind &kind, SxemaBlock &block)
{
    for (const RawAttr &a : attrs)
        for (int k = 0; k < names.key.size(); ++k)
            if (a.named(names.key[k])) {
                // names.key was built from kind.keyNames in the same order, so k is valid for both
                // lists.
                block.keyNames.append(kind.keyNames->at(k));
                block.key.append(a.value());
                break;
            }
}

void rawAddRow(const RawAttrs &attrs, Elem e, const FastNames &names, SxemaBlock &block)
{
    if (e == Elem::Node)
        block.nodes.append(rawRow(attrs, names.node));
    else if (e == Elem::Line)
        block.lines.append(rawRow(attrs, names.line));
    else if (e == Elem::Transf)
        block.transfs.append(rawRow(attrs, names.transf));
}

// Gathers all blocks in one scan. A block is closed by the start of the next one, so the last
// remains in current and the caller has to append it after the scan.
class BlockCollector : public XmlScanHandler
{
public:
    explicit BlockCollector(const SxemaKind &kind) : m_kind(kind), m_names(kind) {}
    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        const Elem e = classifyRaw(name, len, m_kind);
        if (e == Elem::Block) {
            // A block that fails hasRows is left out of the result, and thereby out of the file
            // when that result is written back.
            if (current.hasRows())
                blocks.append(current);
            current = SxemaBlock();
            rawKey(attrs, m_names, m_kind, current);
        } else if (e != Elem::Other) {
            rawAddRow(attrs, e, m_names, current);
        }
        return true;
    }
    QVector<SxemaBlock> blocks;
    SxemaBlock current;

private:
    const SxemaKind &m_kind;
    FastNames m_names;
};

// Takes the first block whose key matches, with its rows up to the next block element. It keeps
// references to the kind and the key, so both must outlive the scan.
class BlockFinder : public XmlScanHandler
{
public:
    BlockFinder(const SxemaKind &kind, const QStringList &key)
        : m_kind(kind), m_names(kind), m_key(key)
    {
    }
    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        const Elem e = classifyRaw(name, len, m_kind);
        if (m_done)
            return true;
        if (e == Elem::Block) {
            if (inBlock) {
                // read on only to learn that the whole document is sound
                m_done = true;
                return true;
            }
            // The key is read into a separate candidate, so a block that does not match leaves the
            // result untouched.
            SxemaBlock candidate;
            rawKey(attrs, m_names, m_kind, candidate);
            if (sameIdentity(candidate.key, m_key, m_kind.identity)) {
                block = candidate;
                inBlock = true;
            }
        } else if (inBlock && e != Elem::Other) {
            rawAddRow(attrs, e, m_names, block);
        }
        return true;
    }
    SxemaBlock block;
    bool inBlock = false;

private:
    const SxemaKind &m_kind;
    FastNames m_names;
    const QStringList &m_key;
    bool m_done = false;
};

} // namespace

const SxemaKind &sxemaFidKind()
{
    // Built on the first call and kept until the program ends. It points to the name list rather
    // than copying it, and the identity of 4 covers the names before "background-color".
    static const SxemaKind kind{"sxemafid", "fider_sxemes", "FidID", &attrSxFidKey, 4, true};
    return kind;
}

const SxemaKind &sxemaLinKind()
{
    // One identifying name more than a feeder scheme ("nlin"), hence 5, and no transformers.
    static const SxemaKind kind{"sxema04", "lines_sxemes", "LinID", &attrSxLinKey, 5, false};
    return kind;
}

// Any scan result but Done throws away what the scan gathered and reads again from the start with
// the stream reader. The error text is set only on failure and never cleared here, so callers pass
// an empty string.
QVector<SxemaBlock> parseSxemaBlocks(const QByteArray &data, const SxemaKind &kind, QString *error,
                                     bool allowFast)
{
    if (allowFast) {
        BlockCollector fast(kind);
        if (scanXml(data, fast) == XmlScan::Done) {
            if (fast.current.hasRows())
                fast.blocks.append(fast.current);
            return fast.blocks;
        }
    }
    QVector<SxemaBlock> blocks;
    SxemaBlock current;
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    while (!xml.atEnd()) {
        // Only start elements matter: a block ends where the next one starts, so end tags and text
        // are passed over.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const Elem e = classify(xml, kind);
        if (e == Elem::Block) {
            if (current.hasRows())
                blocks.append(current);
            current = SxemaBlock();
            readKey(xml, *kind.keyNames, current);
        } else if (e != Elem::Other) {
            addRow(xml, e, current);
        }
    }
    input.finish(xml);
    // Closes the last block. After damage this may be a block with only part of its rows.
    if (current.hasRows())
        blocks.append(current);
    // The blocks before the damage are returned all the same; the error text alone tells that the
    // list is cut short, so it must be looked at before the list is written back.
    if (xml.hasError() && error)
        *error = input.error(xml);
    return blocks;
}

SxemaBlock findSxemaBlock(const QByteArray &data, const SxemaKind &kind, const QStringList &key,
                          bool *found, QString *error, bool allowFast)
{
    if (allowFast) {
        // a damaged document is left to the reference reader, which decides
        // where the reading stops
        BlockFinder fast(kind, key);
        if (scanXml(data, fast) == XmlScan::Done) {
            // Distinguishes a block that exists without rows from a key that is not in the
            // document; the returned block alone does not show it.
            if (found)
                *found = fast.inBlock;
            return fast.block;
        }
    }
    SxemaBlock block;
    bool inBlock = false;
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const Elem e = classify(xml, kind);
        if (e == Elem::Block) {
            // No element after the wanted block is asked for, so a scheme standing whole before a
            // damaged place can still be returned.
            if (inBlock)
                break;
            SxemaBlock candidate;
            readKey(xml, *kind.keyNames, candidate);
            if (sameIdentity(candidate.key, key, kind.identity)) {
                block = candidate;
                inBlock = true;
            }
        } else if (inBlock && e != Elem::Other) {
            addRow(xml, e, block);
        }
    }
    input.finish(xml);
    if (found)
        *found = inBlock;
    if (xml.hasError() && error)
        *error = input.error(xml);
    return block;
}

namespace {

// Appends text escaped as the stream writer escapes attribute values; false
// for characters it treats in its own way (controls, non-characters).
bool appendEscaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Tab (9) and line feed (10) fall under this too, so one line break in a value sends the
        // whole document to the stream writer. The text appended so far stays in out, and the
        // callers discard it.
        if (u < 0x20 || u >= 0xFFFE)
            return false;
        switch (u) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return true;
}

// The name goes in as it is, without escaping, so it has to be a valid attribute name like those
// in the lists at the top. The result speaks for the value only.
bool appendAttr(QString &out, const QString &name, const QString &value)
{
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    const bool ok = appendEscaped(out, value);
    out += QLatin1Char('"');
    return ok;
}

bool appendRows(QString &out, const char *elem, const QStringList &names, const TableRows &rows)
{
    for (const QStringList &row : rows) {
        out += QLatin1String("    <");
        out += QLatin1String(elem);
        // Pads short rows with empty attributes just as writeRow does, so both writers give the
        // same elements.
        for (int j = 0; j < names.size(); ++j)
            if (!appendAttr(out, names[j], j < row.size() ? row[j] : QString()))
                return false;
        out += QLatin1String("/>\n");
    }
    return true;
}

// The document written straight, in the stream writer's layout; empty when
// some text needs the stream writer.
QByteArray fastXmlBytes(const QVector<SxemaBlock> &blocks, const SxemaKind &kind)
{
    // A rough guess of 120 characters per row and per block, to spare repeated growth: two blocks
    // of ten rows each give 2 * (1200 + 120) = 2640.
    qint64 size = 0;
    for (const SxemaBlock &b : blocks)
        size += 120 * (b.nodes.size() + b.lines.size() + b.transfs.size()) + 120;
    QString out;
    // Below 2^28 the size fits an int; beyond it nothing is reserved and the string grows as
    // needed.
    if (size < (1 << 28))
        out.reserve(int(size));
    out += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<");
    out += QLatin1String(kind.rootElem);
    appendAttr(out, "created", nowStamp());
    appendAttr(out, "modeling_authority", "TAVIR");
    // An empty list still gives a complete document with a self-closed root, not an empty array,
    // which would mean that the stream writer is needed.
    if (blocks.isEmpty()) {
        out += QLatin1String("/>\n");
        return out.toUtf8();
    }
    out += QLatin1String(">\n");
    for (const SxemaBlock &b : blocks) {
        out += QLatin1String("  <");
        out += QLatin1String(kind.blockElem);
        for (int i = 0; i < b.key.size() && i < b.keyNames.size(); ++i)
            if (!appendAttr(out, b.keyNames[i], b.key[i]))
                return QByteArray();
        // Transformers count only if the kind writes them; otherwise a block with nothing else
        // would get an opening and a closing tag with no rows between, unlike the stream writer's
        // self-closed element.
        if (b.nodes.isEmpty() && b.lines.isEmpty() && (b.transfs.isEmpty() || !kind.transfs)) {
            out += QLatin1String("/>\n");
            continue;
        }
        out += QLatin1String(">\n");
        if (!appendRows(out, "Node", attrSxNode, b.nodes) || !appendRows(out, "Line", attrSxLine, b.lines)
            || (kind.transfs && !appendRows(out, "Transf", attrSxTransf, b.transfs)))
            return QByteArray();
        out += QLatin1String("  </");
        out += QLatin1String(kind.blockElem);
        out += QLatin1String(">\n");
    }
    out += QLatin1String("</");
    out += QLatin1String(kind.rootElem);
    out += QLatin1String(">\n");
    return out.toUtf8();
}

} // namespace

namespace {

bool rowsSafe(const TableRows &rows)
{
    for (const QStringList &row : rows)
        for (const QString &v : row)
            if (!isXmlSafe(v))
                return false;
    return true;
}

void makeSafe(QStringList &values)
{
    for (QString &v : values)
        v = xmlSafeText(v);
}

// The blocks with every text XML cannot carry made safe (shared when all are).
QVector<SxemaBlock> safeBlocks(const QVector<SxemaBlock> &blocks)
{
    bool safe = true;
    for (const SxemaBlock &b : blocks) {
        for (const QString &v : b.key)
            safe = safe && isXmlSafe(v);
        safe = safe && rowsSafe(b.nodes) && rowsSafe(b.lines) && rowsSafe(b.transfs);
    }
    if (safe)
        return blocks;
    // Works on a copy, so the caller's blocks keep their original text.
    QVector<SxemaBlock> out = blocks;
    for (SxemaBlock &b : out) {
        makeSafe(b.key);
        // The list holds pointers because an initializer list of the tables themselves would hold
        // copies, and the changes would be lost.
        for (TableRows *rows : {&b.nodes, &b.lines, &b.transfs})
            for (QStringList &row : *rows)
                makeSafe(row);
    }
    return out;
}

// Why the written document is unfit (empty when it reads back whole).
QString checkWritten(const QByteArray &data, const QVector<SxemaBlock> &blocks,
                     const SxemaKind &kind)
{
    // Expects the totals over all blocks: two blocks with 3 and 4 nodes must read back as 7 Node
    // elements. This notices lost or extra elements, not an altered value.
    int nodes = 0, lines = 0, transfs = 0;
    for (const SxemaBlock &b : blocks) {
        nodes += b.nodes.size();
        lines += b.lines.size();
        // Transformers of a kind that does not write them are left out of the expected total, as
        // no element stands for them.
        transfs += kind.transfs ? b.transfs.size() : 0;
    }
    if (countXmlElements(data, kind.blockElem) != blocks.size()
        || countXmlElements(data, "Node") != nodes || countXmlElements(data, "Line") != lines
        || (kind.transfs && countXmlElements(data, "Transf") != transfs))
        return "записанный документ не читается";
    return QString();
}

} // namespace

// The bytes are returned even when error is set, so the caller has to test error before storing
// them.
QByteArray sxemaXmlBytes(const QVector<SxemaBlock> &unsafeBlocks, const SxemaKind &kind,
                         bool allowFast, QString *error)
{
    const QVector<SxemaBlock> blocks = safeBlocks(unsafeBlocks);
    if (error)
        error->clear();
    if (allowFast) {
        const QByteArray fast = fastXmlBytes(blocks, kind);
        // An empty array means that some text needs the stream writer, which then builds the
        // document from the beginning.
        if (!fast.isEmpty()) {
            if (error)
                *error = checkWritten(fast, blocks, kind);
            return fast;
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    // Two spaces per level match the fixed indents of fastXmlBytes: two before a block, four
    // before a row.
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(kind.rootElem);
    xml.writeAttribute("created", nowStamp());
    xml.writeAttribute("modeling_authority", "TAVIR");
    for (const SxemaBlock &b : blocks) {
        xml.writeStartElement(kind.blockElem);
        for (int i = 0; i < b.key.size() && i < b.keyNames.size(); ++i)
            xml.writeAttribute(b.keyNames[i], b.key[i]);
        for (const QStringList &row : b.nodes)
            writeRow(xml, "Node", attrSxNode, row);
        for (const QStringList &row : b.lines)
            writeRow(xml, "Line", attrSxLine, row);
        if (kind.transfs)
            for (const QStringList &row : b.transfs)
                writeRow(xml, "Transf", attrSxTransf, row);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // A failure of the writer itself is reported first; the elements are counted only when it had
    // none.
    if (error)
        *error = xml.hasError() ? QString("ошибка записи XML") : checkWritten(data, blocks, kind);
    return data;
}

void mergeSxemaBlock(QVector<SxemaBlock> &blocks, const SxemaBlock &block, int identity)
{
    bool replaced = false;
    // The loop does not stop at the first match: if the file holds the same key twice, both blocks
    // get the new content and no old copy remains. The block is replaced whole, colour included.
    for (SxemaBlock &b : blocks)
        if (sameIdentity(b.key, block.key, identity)) {
            b = block;
            replaced = true;
        }
    // A new key goes to the end, so the blocks already there keep their order.
    if (!replaced)
        blocks.append(block);
}

ReadSxem::ReadSxem()
{
    SxemaBlock block;
    // The values must stand in the order of attrSxFidKey, since keys are compared place by place.
    // The colour member is set only when the block is found and has one.
    readStored(sxemaFidKind(), {NPES, NRES, NZP, NFID}, block, m_BgColor, m_Status);
    m_Nodes = block.nodes;
    m_Lines = block.lines;
    m_Transfs = block.transfs;
}

ReadSxem04::ReadSxem04()
{
    SxemaBlock block;
    // Five values, in the order of attrSxLinKey. Transformers are not taken over because this kind
    // reads none.
    readStored(sxemaLinKind(), {NPES, NRES, NZP, NFID, NLIN}, block, m_BgColor, m_Status);
    m_Nodes = block.nodes;
    m_Lines = block.lines;
}

namespace {
bool fidBlock(const SxemaFid &sxema, SxemaBlock *block)
{
    // Only an empty key is caught here; one with too few values is refused later by
    // blockFileWrite.
    if (sxema.m_Key.isEmpty()) {
        ShowWarning(kTitle, "Нет данных о ключе схемы");
        return false;
    }
    *block = newBlock(sxema.m_Key, attrSxFidKey);
    block->nodes = sxema.m_Nodes;
    block->lines = sxema.m_Lines;
    block->transfs = sxema.m_Transfs;
    return true;
}

bool linBlock(const SxemaLin &sxema, SxemaBlock *block)
{
    if (sxema.m_Key.isEmpty()) {
        ShowWarning(kTitle, "Нет данных о ключе схемы");
        return false;
    }
    *block = newBlock(sxema.m_Key, attrSxLinKey);
    // The block's transformer table stays empty, in keeping with a kind that writes none.
    block->nodes = sxema.m_Nodes;
    block->lines = sxema.m_Lines;
    return true;
}
}  // namespace

bool saveSxemaXML(SxemaFid sxema, bool announce)
{
    SxemaBlock block;
    // The && stops at the first failure, whose warning has been shown by then, so the user sees
    // one message and the file is not touched.
    return fidBlock(sxema, &block) && saveBlock(sxemaFidKind(), block, announce);
}

bool saveSxema04(SxemaLin sxema, bool announce)
{
    SxemaBlock block;
    return linBlock(sxema, &block) && saveBlock(sxemaLinKind(), block, announce);
}

// Prepares the content but leaves the writing to the caller. The file is read at this moment, so
// two results prepared for the same file before either is written each lack the other's change.
bool sxemaFileWrite(const SxemaFid &sxema, FileWrite *out)
{
    SxemaBlock block;
    return fidBlock(sxema, &block) && blockFileWrite(sxemaFidKind(), block, out);
}

// The line scheme's counterpart, with the same rule: write one result before preparing the next
// for the same file.
bool sxema04FileWrite(const SxemaLin &sxema, FileWrite *out)
{
    SxemaBlock block;
    return linBlock(sxema, &block) && blockFileWrite(sxemaLinKind(), block, out);
}
