/*
 * Turns XML table documents into rows of texts, one cell per requested attribute, and rows back
 * into XML. A read goes from readTable through parseRows, which tries a scan in parts, then a
 * single scan, and falls back to QXmlStreamReader when neither reports Done; a RowCollector
 * receives the elements of both scans. The fallback alone fills in the error text, and readTable
 * takes an empty error as a complete read. Owner and filter conditions are applied during the
 * scans but after the fallback, so the paths must be kept in agreement when one of them changes.
 * Writing goes through a TableWriter, whether the result is bytes or a file.
 */
#include "TableXml.h"

#include "CommandReads.h"
#include "FileUtil.h"
#include "TableFile.h"
#include "UiSeam.h"
#include "XmlGuard.h"
#include "XmlScan.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>
#include <memory>
#include <vector>

namespace {
const char *kTitle = "Предупреждение";
}

namespace {

using Columns = AttrColumns;

// The row gets its full width at once because the readers assign cells by index, in whatever order
// the attributes come. A cell whose attribute is absent stays an empty text.
QStringList emptyRow(int width)
{
    QStringList row;
    row.reserve(width);
    for (int j = 0; j < width; ++j)
        row.append(QString());
    return row;
}

// The hash depends on the order of hashColumns, so {2, 0} and {0, 2} give different input to
// textsHash. A column past the end of the row counts as an empty text.
quint64 notedHash(const OwnerRowFilter &filter, const QStringList &row)
{
    QStringList cells;
    cells.reserve(filter.hashColumns.size());
    for (int c : filter.hashColumns)
        cells.append(row.value(c));
    return textsHash(cells);
}

// Collects the rows of the element names of the shapes from a one-pass scan.
class RowCollector : public XmlScanHandler
{
public:
    // The collector keeps a reference to rows, which must outlive it and already hold one table
    // per shape: start() indexes it with the shape's number.
    RowCollector(const QVector<RowElement> &shapes, QVector<TableRows> &rows) : m_rows(rows)
    {
        for (const RowElement &s : shapes)
            m_tables.append({Columns(s.attrs), s.rowElem.toUtf8(), int(s.attrs.size()),
                             QVector<ColumnTexts>(s.attrs.size())});
    }
    // Only rows whose leading columns hold these texts are taken (one shape).
    void setOwner(const QStringList *owner)
    {
        // Only the pointer is stored, so the list must live until the scan ends. The UTF-8 forms
        // are made once here, so that most comparisons can be done on raw bytes without decoding
        // each row.
        m_owner = owner;
        m_ownerUtf8.clear();
        m_ownerTrimmed.clear();
        if (owner)
            for (const QString &text : *owner) {
                m_ownerUtf8.append(text.toUtf8());
                m_ownerTrimmed.append(text == text.trimmed());
            }
    }
    // Takes one element: finds its shape, rejects rows of other owners, fills the cells, then asks
    // the filter. The first shape with a matching name wins, so a second shape of the same name
    // would get no rows; streamParse follows the same rule. It returns true even for skipped
    // elements.
    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        for (int t = 0; t < m_tables.size(); ++t) {
            Table &table = m_tables[t];
            if (len != table.rowName.size()
                || memcmp(name, table.rowName.constData(), size_t(len)) != 0)
                continue;
            // The owner is checked on the raw attributes before a row is built, so rows of other
            // owners cost no list and no cell texts.
            if (m_owner && !ownerRow(table, attrs)) {
                // Skipped rows count towards progress too; otherwise a long stretch of other
                // owners' rows would report nothing. The mask lets through every 16384th row.
                if ((++m_count & 0x3FFF) == 0 && m_progress)
                    WaitProgress(QString(), name - m_base, m_size);
                break;
            }
            QStringList row = emptyRow(table.width);
            for (int i = 0; i < attrs.size(); ++i) {
                const int k = table.columns.find(attrs[i], i);
                if (k < 0)
                    continue;
                // One attribute name may be asked for in several columns. Its value is taken once,
                // through the first of them, and then put in each.
                const QVector<int> &at = table.columns.positions[k];
                const QString value = table.texts[at.first()].text(attrs[i]);
                for (int j : at)
                    row[j] = value;
            }
            // The filter sees the row with its cells filled in. Without a filter each row that
            // passed the owner check is kept.
            const OwnerRowFilter::Choice choice =
                m_filter ? m_filter->choose(row) : OwnerRowFilter::Keep;
            if (choice == OwnerRowFilter::Keep)
                m_rows[t].append(std::move(row));
            else if (choice == OwnerRowFilter::Note)
                noted.append(notedHash(*m_filter, row));
            // The distance from the start of the document serves as the progress position, so
            // setDocument must have been called before a scan that reports progress.
            if ((++m_count & 0x3FFF) == 0 && m_progress)
                WaitProgress(QString(), name - m_base, m_size);
            break;
        }
        return true;
    }
    const QVector<QByteArray> *attrOrder(const char *name, int len) const override
    {
        for (const Table &table : m_tables)
            if (len == table.rowName.size()
                && memcmp(name, table.rowName.constData(), size_t(len)) == 0)
                return table.columns.names.size() == table.width ? &table.columns.names : nullptr;
        return nullptr;
    }
    void setDocument(const QByteArray &data)
    {
        m_base = data.constData();
        m_size = data.size();
    }
    // Progress up to `to` only (the first part of a document scanned in
    // parts), or none (a part scanned by another thread).
    void progressUntil(qint64 to) { m_size = to; }
    void noProgress() { m_progress = false; }
    // Only the owner's rows filter keeps are taken; the hashes of those it
    // notes go to noted.
    void setFilter(const OwnerRowFilter *filter) { m_filter = filter; }
    QVector<quint64> noted;

private:
    // What one shape needs during the scan. The index of a Table in m_tables is also the index of
    // its rows in m_rows.
    struct Table {
        Columns columns;
        QByteArray rowName;
        int width;
        QVector<ColumnTexts> texts;
    };
    // The row's leading columns hold the owner's texts (as decoded, trimmed
    // values; an absent attribute holds the empty text).
    bool ownerRow(const Table &table, const RawAttrs &attrs) const
    {
        const int m = m_owner->size();
        // Bit j records that leading column j was present and matched. For the owner {"7", ""}, a
        // row with only the first attribute gives seen = 1; column 1 is absent but its wanted text
        // is empty, so the row is taken.
        quint64 seen = 0;
        for (int i = 0; i < attrs.size(); ++i) {
            const int k = table.columns.find(attrs[i], i);
            if (k < 0)
                continue;
            for (int j : table.columns.positions[k]) {
                // Columns after the owner's leading ones have no say in whose row it is.
                if (j >= m)
                    continue;
                if (!ownerText(attrs[i], j))
                    return false;
                seen |= quint64(1) << j;
            }
        }
        for (int j = 0; j < m; ++j)
            if (!(seen & (quint64(1) << j)) && !m_owner->at(j).isEmpty())
                return false;
        return true;
    }
    // Decides from the raw bytes where it can and decodes the value only when they leave the
    // answer open.
    bool ownerText(const RawAttr &a, int j) const
    {
        const QByteArray &want = m_ownerUtf8[j];
        const int len = int(a.ve - a.vb);
        const bool same = len == want.size() && memcmp(a.vb, want.constData(), size_t(len)) == 0;
        // Equal bytes are not enough when the owner's text has outer spaces, because values are
        // compared trimmed; such a text goes on to the decoded comparison.
        if (same && m_ownerTrimmed[j])
            return true;
        // printable ASCII without entities reads as it stands
        bool plain = true;
        // Raw "12" against the wanted "13" is plain and differs, so it is refused without
        // decoding. Raw "A&amp;B" against "A&B" differs too, but the '&' makes it not plain, and
        // decoding finds the match. Spaces and bytes outside ASCII also lead to decoding.
        for (const char *q = a.vb; q < a.ve && plain; ++q)
            plain = *q > ' ' && *q < 0x7F && *q != '&';
        if (plain && !same)
            return false;
        return a.value() == m_owner->at(j);
    }

    QVector<Table> m_tables;
    // Borrowed; null means that rows of every owner are taken.
    const QStringList *m_owner = nullptr;
    const OwnerRowFilter *m_filter = nullptr;
    QVector<QByteArray> m_ownerUtf8;
    QVector<bool> m_ownerTrimmed;
    QVector<TableRows> &m_rows;
    const char *m_base = nullptr;
    // The end of the progress range: the document's size, or the first cut when progressUntil is
    // called after setDocument.
    qint64 m_size = 0;
    qint64 m_count = 0;
    bool m_progress = true;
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
        // An XML error makes atEnd() true, so the loop ends there and the rows gathered before the
        // error are returned.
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
                // There is no break after a match, because the same name may stand for several
                // columns.
                for (int j = 0; j < attrs.size(); ++j)
                    if (attrs[j] == name)
                        row[j] = a.value().toString().trimmed();
            }
            rows[t].append(std::move(row));
            break;
        }
    }
    input.finish(xml);
    // The error text is touched only on failure; callers that test it for emptiness must pass it
    // in empty.
    if (xml.hasError() && error)
        *error = input.error(xml);
    return rows;
}

}  // namespace

namespace {

// The reference reader's rows of the owner only.
void keepOwnerRows(TableRows &rows, const QStringList &owner)
{
    TableRows kept;
    for (QStringList &row : rows) {
        bool mine = true;
        // A column missing from the row compares as empty, which agrees with how ownerRow treats
        // an absent attribute. An empty owner list keeps every row.
        for (int c = 0; c < owner.size() && mine; ++c)
            mine = row.value(c) == owner[c];
        if (mine)
            kept.append(std::move(row));
    }
    rows = std::move(kept);
}

// parseTablesXml, with owner: of one shape, the owner's rows only.
QVector<TableRows> parseRows(const QByteArray &data, const QVector<RowElement> &shapes,
                             const QStringList *owner, QString *error, bool allowFast,
                             OwnerRowFilter *filter = nullptr)
{
    // Owner and filter apply to a single shape, the first. Neither fast attempt sets error, and
    // what an attempt collected is dropped unless it ends with Done, so no row or noted hash is
    // counted twice.
    if (allowFast && shapes.size() == 1) {
        // a large table in parts at once, each part's rows then in order
        const QByteArray rowName = shapes[0].rowElem.toUtf8();
        const QVector<qint64> cuts = xmlRowCuts(data, rowName);
        if (!cuts.isEmpty()) {
            // The cuts lie between the parts: three cuts make four parts.
            const int parts = cuts.size() + 1;
            // The collector refers to rows, so the two live together on the heap, where moving the
            // owning pointer does not move them. Being declared first, rows is also destroyed
            // last.
            struct Part {
                QVector<TableRows> rows;
                std::unique_ptr<RowCollector> collector;
            };
            // Sized beforehand, so each part's handler is stored in its own slot and the vector
            // does not grow while parts are being set up.
            std::vector<std::unique_ptr<Part>> partOf(static_cast<size_t>(parts));
            auto handlerOf = [&](int k) -> XmlScanHandler * {
                auto part = std::make_unique<Part>();
                part->rows.resize(1);
                part->collector.reset(new RowCollector(shapes, part->rows));
                part->collector->setDocument(data);
                part->collector->setOwner(owner);
                part->collector->setFilter(filter);
                // Progress comes from the first part alone, measured up to its own end;
                // setDocument has to come first because it would overwrite that limit.
                if (k == 0)
                    part->collector->progressUntil(cuts[0]);
                else
                    part->collector->noProgress();
                partOf[size_t(k)] = std::move(part);
                return partOf[size_t(k)]->collector.get();
            };
            if (scanXmlInParts(data, rowName, cuts, handlerOf) == XmlScan::Done) {
                int total = 0;
                // The parts are joined in index order, which keeps the rows in document order.
                for (const auto &p : partOf)
                    total += p->rows[0].size();
                QVector<TableRows> rows(1);
                rows[0].reserve(total);
                // moved, not copied: a copy would touch every row once more here
                for (auto &p : partOf) {
                    for (QStringList &row : p->rows[0])
                        rows[0].append(std::move(row));
                    if (filter)
                        filter->noted += p->collector->noted;
                }
                // each part's texts are freed by a thread of its own
                runOnThreads(parts, [&](int k) { partOf[size_t(k)].reset(); });
                return rows;
            }
        }
    }
    if (allowFast) {
        QVector<TableRows> rows(shapes.size());
        RowCollector collector(shapes, rows);
        collector.setDocument(data);
        collector.setOwner(owner);
        collector.setFilter(filter);
        if (scanXml(data, collector) == XmlScan::Done) {
            if (filter)
                filter->noted += collector.noted;
            return rows;
        }
    }
    QVector<TableRows> rows = streamParse(data, shapes, error);
    // The reference reader returns the rows of every owner. They are narrowed to this owner before
    // the filter runs, so choose() meets the same rows as in the fast scans.
    if (owner && !rows.isEmpty())
        keepOwnerRows(rows[0], *owner);
    if (filter && !rows.isEmpty()) {
        TableRows kept;
        for (QStringList &row : rows[0]) {
            const OwnerRowFilter::Choice choice = filter->choose(row);
            if (choice == OwnerRowFilter::Keep)
                kept.append(std::move(row));
            else if (choice == OwnerRowFilter::Note)
                filter->noted.append(notedHash(*filter, row));
        }
        rows[0] = std::move(kept);
    }
    return rows;
}

} // namespace

QVector<TableRows> parseTablesXml(const QByteArray &data, const QVector<RowElement> &shapes,
                                  QString *error, bool allowFast)
{
    return parseRows(data, shapes, nullptr, error, allowFast);
}

// The attributes of successive matching elements run together in one flat list, with no mark where
// one element ends and the next begins.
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

namespace {
// The one list shared by the setter and the query below, created at first use.
QStringList &announcedMissing()
{
    static QStringList paths;
    return paths;
}
} // namespace

void setAnnouncedMissingFiles(const QStringList &paths) { announcedMissing() = paths; }

void noteTableRead(const QString &path, TableRead status, const QString &why, bool unread)
{
    // The flag unread matters only for Incomplete: it separates a file of which nothing was read
    // from one cut off partway.
    switch (status) {
    case TableRead::Complete:
        noteFileRead(path, FileReadEnd::Whole);
        return;
    case TableRead::Missing:
        noteFileRead(path, FileReadEnd::Missing, why);
        return;
    case TableRead::Incomplete:
        noteFileRead(path, unread ? FileReadEnd::Unread : FileReadEnd::Cut, why);
        return;
    }
}
// The path must be spelled exactly as it was announced, including letter case.
bool isAnnouncedMissing(const QString &path) { return announcedMissing().contains(path); }

namespace {

TableRows readTable(const QString &base, const QStringList &attrs, const QString &rowElem,
                    const QStringList *owner, TableRead *status, OwnerRowFilter *filter = nullptr)
{
    const QString path = Lorva_PATH + base + ".xml";
    QByteArray data;
    QString error;
    // A file that is too large or fails while being read counts as Incomplete, not Missing: it
    // exists, and the empty result says nothing about its contents.
    switch (readXmlFile(path, &data, &error)) {
    case XmlFile::Missing:
        noteTableRead(path, TableRead::Missing, error);
        if (status)
            *status = TableRead::Missing;
        return TableRows();
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        noteTableRead(path, TableRead::Incomplete, error, true);
        if (status)
            *status = TableRead::Incomplete;
        return TableRows();
    case XmlFile::Ok:
        break;
    }
    // parseRows appends to noted, so hashes left from an earlier read with the same filter are
    // removed first.
    if (filter)
        filter->noted.clear();
    TableRows rows = parseRows(data, {{rowElem, attrs}}, owner, &error, true, filter).value(0);
    const TableRead read = error.isEmpty() ? TableRead::Complete : TableRead::Incomplete;
    noteTableRead(path, read, error);
    if (status)
        *status = read;
    return rows;
}

} // namespace

TableRows ReadShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                         TableRead *status)
{
    return readTable(base, attrs, rowElem, nullptr, status);
}

TableRows ReadOwnerRowsInOnePass(const QString &base, const QStringList &attrs,
                                 const QString &rowElem, const QStringList &owner,
                                 TableRead *status)
{
    return readTable(base, attrs, rowElem, &owner, status);
}

TableRows ReadOwnerRowsInOnePass(const QString &base, const QStringList &attrs,
                                 const QString &rowElem, const QStringList &owner,
                                 OwnerRowFilter *filter, TableRead *status)
{
    return readTable(base, attrs, rowElem, &owner, status, filter);
}

quint64 textsHash(const QStringList &texts)
{
    // FNV-1a over the UTF-16 units, each text ended by a unit no text holds
    quint64 h = 14695981039346656037ull;
    for (const QString &t : texts) {
        const ushort *u = t.utf16();
        for (int i = 0; i < t.size(); ++i)
            h = (h ^ u[i]) * 1099511628211ull;
        h = (h ^ 0xFFFFu) * 1099511628211ull;
    }
    return h;
}

QByteArray tableXmlBytes(const QStringList &attrs, const QString &rowElem,
                         const QString &rootElem, const TableRows &rows,
                         const QString &pathForWarnings, QString *error)
{
    TableWriter w(attrs, rowElem, rootElem);
    for (const QStringList &row : rows)
        w.row(row);
    // finish() comes after the last row; the reason for a failure goes to error.
    return w.finish(error, pathForWarnings);
}

bool saveShablonXML(const QString &base, const QStringList &attrs, const QString &rowElem,
                     const QString &rootElem, const TableRows &rows, bool allowEmpty)
{
    // The refusal comes before anything is written, so a list that is empty by mistake leaves the
    // existing file as it was.
    if (rows.isEmpty() && !allowEmpty) {
        ShowWarning(kTitle, "Пустая таблица -" + base);
        return false;
    }
    TableWriter w(attrs, rowElem, rootElem);
    for (const QStringList &row : rows)
        w.row(row);
    return writeTableDocument(base, w);
}
