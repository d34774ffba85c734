#pragma once
// Table files by byte range. A scan of a table file records where each row
// element lies and the owner keys it carries (npes, nres, nzp, nfid, nlin,
// as far as the table's columns begin with them), without building texts for
// the other columns. Reads of one object decode only that object's rows;
// writers copy the rows they leave untouched as bytes and serialise only the
// changed and new rows (TableWriter), in exactly the layout of the table
// writer (tableXmlBytes), so a file reads the same either way.
//
// A document the one-pass scanner cannot take (another encoding, comments,
// rows holding elements, ...) is read by the reference reader instead: its
// rows are then held decoded, and a writer serialises every row, as the
// whole-table writer does.
//
//     TableFile f = TableFile::read(TableShape::uchFid());
//     if (f.status() == TableRead::Incomplete) ...        // never written back
//     const TableRows mine = f.rows(f.rowsOf({"1", "2", "3", "4"}));
//     TableWriter w(f);
//     for (int i = 0; i < f.size(); ++i)
//         changed(i) ? w.row(newTexts(i)) : w.copy(i);
//     const QByteArray bytes = w.finish(&error);
#include "FileUtil.h"
#include "Globals.h"
#include "TableXml.h"

#include <QByteArray>
#include <QHash>
#include <QVector>

#include <memory>

struct TableShape;

// Asks the system to back a large buffer not yet touched with huge pages:
// a fresh buffer of a hundred megabytes otherwise costs tens of thousands
// of page faults. Does nothing for small buffers. (Used by readXmlFile too.)
void adviseLargeBuffer(void *data, qint64 size);

// A 64-bit digest of the bytes (the scans of a file are kept while its size
// and digest stay the same).
quint64 bytesDigest(const char *data, qint64 size);
// The chunk of the content hash (tests; 0: the default of 8 MB).
void setContentHashChunk(qint64 bytes);

// The owner key names, in the order tables carry them.
const QStringList &ownerKeyNames();
// How many of the leading columns of attrs are owner keys.
int ownerKeyCount(const QStringList &attrs);

class TableFile
{
public:
    TableFile();

    // Reads and scans Lorva_PATH + base + ".xml" (attrs: the table's column
    // list). Shows no message; see status() and error(). An unchanged file
    // (the same bytes) is not scanned again: the scan is kept while the file
    // stays as it was.
    static TableFile read(const QString &base, const QStringList &attrs, const QString &rowElem);
    static TableFile read(const TableShape &shape);
    // read() that, when it scans the file in parts, also decodes the rows
    // whose leading owner keys are *wanted into *wantedRows in the same pass
    // (*collected then true; else the caller decodes them from the index).
    static TableFile readOwner(const QString &base, const QStringList &attrs,
                               const QString &rowElem, const QStringList *wanted,
                               TableRows *wantedRows, bool *collected);
    // The tables of a document in memory, one per shape (rows by element
    // name, wherever they stand, as parseTablesXml reads them).
    static QVector<TableFile> scan(const QByteArray &data, const QVector<RowElement> &shapes);

    TableRead status() const;
    // Why the file was not read completely (empty when it was).
    QString error() const;
    // Not read at all (Incomplete with nothing read: a FIFO at its name, no
    // permission, beyond the size bound), rather than cut by damage.
    bool unread() const;
    const QStringList &attrs() const;
    const QString &rowElem() const;

    int size() const;
    QStringList row(int i) const;
    TableRows rows() const;
    TableRows rows(const QVector<int> &which) const;

    // Owner keys: the leading columns of attrs named npes, nres, ...
    int keyCount() const;
    QString key(int i, int c) const;
    // True when the first keys.size() owner keys of row i equal keys (false
    // when keys are more than keyCount()).
    bool owned(int i, const QStringList &keys) const;
    // Rows owned by keys, in file order.
    QVector<int> rowsOf(const QStringList &keys) const;
    // An id per distinct text of owner key c (the same text, the same id),
    // -1 for a text no row holds.
    int keyId(int c, const QString &text) const;
    int keyIdAt(int i, int c) const;
    // The texts of owner key c, by id (many look-ups hash them once).
    QVector<QString> keyTexts(int c) const;

    // True when the rows lie as byte ranges (the one-pass scan took the file).
    bool byRange() const;
    // Size of the document read (0 when not read by range).
    qint64 bytes() const;
    // Source bytes of row i (by range only).
    QByteArray rowBytes(int i) const;
    // Their length (0 when not by range).
    qint64 rowByteSize(int i) const;
    // True when row i lies in the writer's layout and its bytes are what the
    // writer writes for texts (every text trimmed and fit for XML as it
    // stands): the row then reads as texts without being decoded. scratch
    // is kept by the caller between calls.
    struct RowScratch {
        const void *of = nullptr;
        QByteArray start, buffer;
        QList<QByteArray> prefixes;
    };
    bool rowIs(int i, const QStringList &texts, RowScratch &scratch) const;
    // The digest (bytesDigest) of the bytes of row i when it lies in the
    // writer's layout, else 0; and the digest of the bytes the writer writes
    // for texts in this table's layout, 0 when a text would not be written
    // as it stands. Equal bytes, equal digests: a row rowIs texts has the
    // digest of texts.
    quint64 rowDigest(int i) const;
    quint64 textsDigest(const QStringList &texts, RowScratch &scratch) const;

    // Scans made by read() since the start (a kept index saves one).
    static qint64 scansMade();
    // True when a and b record the same rows: ranges, layout, owner keys.
    static bool sameIndex(const TableFile &a, const TableFile &b);

    struct Data;

private:
    friend class TableWriter;
    std::shared_ptr<const Data> d;
};

// What a writer made: the document as pieces written one after another.
// Runs of copied rows stay in the buffers of the files they were read from
// (keep holds them); with one table in the writer's own layout it also
// carries the scan of the document, for the next read of the file it goes to.
struct TableDocument {
    QVector<QByteArray> pieces;
    std::shared_ptr<const void> keep;
    std::shared_ptr<const TableFile::Data> index;
    // The rest of the document after the pieces, made as it is written
    // (TableWriter::generateRekeyed), or null.
    std::shared_ptr<const GeneratedPiece> generated;

    qint64 size() const;
    bool isEmpty() const { return pieces.isEmpty(); }
    QByteArray joined() const;
    FileWrite fileWrite(const QString &path, const QString &bakPath) const;
};

// Keeps the scan of doc for the next read of path, once path holds doc:
// the read takes it while the file's content is what doc holds.
void keepWrittenIndex(const QString &path, const TableDocument &doc);

// Reads the rows of Lorva_PATH + base + ".xml" owned by keys (the leading
// owner-key columns of attrs equal keys), decoding only those rows; the same
// messages and status as ReadShablonXML. With empty keys every row.
TableRows ReadOwnerRows(const QString &base, const QStringList &attrs, const QString &rowElem,
                        const QStringList &keys, TableRead *status = nullptr);

// A table document written row by row: the declaration and root the table
// writer writes ("created", "modeling_authority"), then copies of rows of
// scanned files (as bytes where they lie in the writer's layout) and rows of
// texts, each on its own line.
class TableWriter
{
public:
    // Rows of source may be copied with copy(); root element as given.
    TableWriter(const TableFile &source, const QString &rootElem);
    TableWriter(const QStringList &attrs, const QString &rowElem, const QString &rootElem);

    // Columns and row element of the rows that follow (bundles of tables).
    void setShape(const QStringList &attrs, const QString &rowElem);
    // Blanks before each row (2, rows of the root; 4, rows in a section).
    void setIndent(int spaces);

    void copy(int sourceRow);
    // Copies a row of another scanned table (serialised when its columns
    // differ or its bytes are not in the writer's layout).
    void copyFrom(const TableFile &source, int sourceRow);
    // Copies a row of a scanned table with its first keys.size() owner keys
    // replaced by keys: the bytes the writer writes for the row so re-keyed,
    // spliced from its bytes where it lies in the writer's layout.
    void copyRekeyed(const TableFile &source, int sourceRow, const QStringList &keys);
    // Re-keyed copies that end the document (a district imported into a
    // large table) are then not made here: the document's generated piece
    // makes them as the file is written, from the source's bytes, which it
    // keeps. Any other row written after them makes them here after all.
    void generateRekeyed(bool on) { m_GenerateRekeyed = on; }
    void row(const QStringList &texts);
    // Markup between rows (a section's tags), a whole line.
    void raw(const QByteArray &line);
    int rows() const { return m_Rows; }
    // Room for a document of about this many bytes (a large one is then
    // written without growing), and of this many rows in its index.
    void reserve(qint64 bytes);
    void reserveRows(int rows);

    // The document. error receives why it is unfit to be written: a row
    // written here that does not read back, or a count of row elements that
    // is not the number of rows written; empty when sound. A row shorter than
    // the columns is written short and warned about once per row, naming
    // pathForWarnings, as the table writer does.
    QByteArray finish(QString *error = nullptr, const QString &pathForWarnings = QString());
    // The same as pieces, without copying the runs of copied rows.
    TableDocument finishDocument(QString *error = nullptr,
                                 const QString &pathForWarnings = QString());

    struct IndexBuild;

private:
    void open();
    void flushRun();
    void serialise(const QStringList &texts);
    void indexCopiedRow(const TableFile::Data *src, int i, qint64 begin, qint64 end,
                        int newKeys);
    bool rekeyInWriterForm(const QStringList &keys);
    void makeTail();
    void pushChunk();
    void stopIndex();
    qint64 position() const { return m_Offset + m_Doc.size(); }
    QStringList m_Attrs;
    QList<QByteArray> m_AttrPrefix;  // ' name="'
    QByteArray m_RowElem, m_RootElem;
    QByteArray m_Indent = "  ";
    TableFile m_Source;
    QVector<TableFile> m_Kept;        // sources of pending runs
    QVector<TableFile> m_Sources;     // sources the pieces point into
    QByteArray m_Doc;
    qint64 m_Planned = 0;  // where the document was to end at the last reserve
    int m_HeaderEnd = 0;
    bool m_Opened = false;
    int m_Rows = 0;
    QHash<QByteArray, int> m_Counts;  // rows written per element name
    int m_RunFirst = -1, m_RunLast = -1;  // pending run of copied source rows
    const TableFile::Data *m_RunData = nullptr;
    const TableFile::Data *m_ShapeOf = nullptr;  // source whose columns were compared
    bool m_SameShape = false;
    QVector<QPair<int, int>> m_Written;   // ranges of serialised rows in m_Doc
    int m_Short = 0;
    QVector<QByteArray> m_Pieces;         // written before m_Doc
    qint64 m_Offset = 0;                  // their size
    qint64 m_Unreported = 0;              // bytes copied since the last progress
    bool m_Unreadable = false;            // a serialised row did not read back
    std::shared_ptr<IndexBuild> m_Index;  // scan of the document as written
    QStringList m_RekeyTexts;             // keys of copyRekeyed as last met
    QVector<QByteArray> m_RekeyBytes;     // as written
    bool m_RekeyCanonical = false;        // each reads back as it is
    bool m_GenerateRekeyed = false;
    struct RekeyedTail;
    std::shared_ptr<RekeyedTail> m_Tail;  // re-keyed rows at the end, to be generated
    QStringList m_TailKeys;               // their keys
};

// True when the raw attribute value (between its double quotes) is what the
// writers write for the text the reader takes from it: only the entities the
// writers make, no raw control character or ">", and, for a value the
// reader trims, no blank at either end.
bool xmlValueInWriterForm(const char *b, const char *e, bool trimmedOnRead);

// Number of start tags named name in [b, e) of a document written by the
// writers (attribute values hold no "<").
int countStartTags(const char *b, const char *e, const QByteArray &name);

// The texts tableXmlBytes would write for a value (xmlSafeText, escaped).
void appendXmlAttributeValue(QByteArray &out, const QString &value);

// The messages of the table reader for a read that was not complete:
// "Отсутствует файл -" for a missing file, "Файл прочитан не полностью -"
// for a damaged one.
void reportTableRead(const TableFile &file, const QString &base);

// Writes the document of w as Lorva_PATH + base + ".xml" atomically (the
// previous file becomes the ".bak" copy); a document that does not read back
// or a failed write is reported ("Невозможно создать файл -") and false.
// The scan of what was written is kept for the next read.
bool writeTableDocument(const QString &base, TableWriter &w);
