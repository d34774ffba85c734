#include "TableFile.h"

#include "CommandReads.h"
#include "FileUtil.h"
#include "TableSave.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "XmlGuard.h"
#include "XmlScan.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include <xxhash.h>

namespace {

const char *kTitle = "Предупреждение";

struct RowRef {
    quint32 begin = 0, end = 0;
    bool canonical = false;  // in the writer's layout, byte for byte
    quint8 gap = 255;        // the bytes since the previous row: "\n" and this many blanks (255: other)
};

} // namespace

struct TableFile::Data {
    QByteArray bytes;
    QStringList attrs;
    QString rowElem;
    TableRead status = TableRead::Missing;
    QString error;
    bool unread = false;  // not Complete: nothing of the file was read
    bool byRange = false;
    QVector<RowRef> refs;
    TableRows parsed;
    int keyCount = 0;
    QVector<qint32> keyIds;             // size() * keyCount
    QVector<QVector<QString>> keyTexts; // per key column: id -> text
    int count() const { return byRange ? refs.size() : parsed.size(); }
};

namespace {

const QStringList kOwnerKeys{"npes", "nres", "nzp", "nfid", "nlin"};

bool isSpaceCode(uint cp)
{
    return cp < 0x10000 && QChar(ushort(cp)).isSpace();
}

// The code point of the UTF-8 sequence at p (valid, lead byte >= 0x80).
uint decodeAt(const unsigned char *p)
{
    if (p[0] < 0xE0)
        return (uint(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    if (p[0] < 0xF0)
        return (uint(p[0] & 0x0F) << 12) | (uint(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return 0x10000;  // beyond the plane of spaces
}

} // namespace

bool xmlValueInWriterForm(const char *b, const char *e, bool trimmedOnRead)
{
    if (b == e)
        return true;
    // eight bytes at a time while none is a control character, '&' or '>'
    const char *p = b;
    for (; e - p >= 8; p += 8) {
        quint64 w;
        memcpy(&w, p, 8);
        const quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        auto hasZero = [&](quint64 x) { return (x - ones) & ~x & highs; };
        // a byte below 0x20: without its high bit, adding 0x60 leaves it below 0x80
        // (no carry from one byte into the next)
        const quint64 low = ~((w & ~highs) + 0x6060606060606060ull) & ~w & highs;
        if (low || hasZero(w ^ (ones * '&')) || hasZero(w ^ (ones * '>')))
            break;
    }
    for (; p < e; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '>')
            return false;
        if (c == '&') {
            const int left = int(e - p);
            if (left >= 5 && memcmp(p, "&amp;", 5) == 0)
                p += 4;
            else if (left >= 4 && (memcmp(p, "&lt;", 4) == 0 || memcmp(p, "&gt;", 4) == 0))
                p += 3;
            else if (left >= 6 && memcmp(p, "&quot;", 6) == 0)
                p += 5;
            else
                return false;
        }
    }
    if (!trimmedOnRead)
        return true;
    const unsigned char *ub = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *ue = reinterpret_cast<const unsigned char *>(e);
    if (*ub == ' ' || (*ub >= 0x80 && isSpaceCode(decodeAt(ub))))
        return false;
    const unsigned char *last = ue - 1;
    if (*last == ' ')
        return false;
    if (*last >= 0x80) {
        while (last > ub && (*last & 0xC0) == 0x80)
            --last;
        if (isSpaceCode(decodeAt(last)))
            return false;
    }
    return true;
}

namespace {

// A value whose text is its bytes (no entity, blank or non-ASCII byte).
bool plainKey(const char *b, const char *e)
{
    for (const char *p = b; p < e; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c >= 0x80 || c == '&')
            return false;
    }
    return true;
}

using Columns = AttrColumns;

QStringList blankRow(int width)
{
    QStringList row;
    row.reserve(width);
    for (int j = 0; j < width; ++j)
        row.append(QString());
    return row;
}

// Decodes the one element of a row range.
class RowDecoder : public XmlScanHandler
{
public:
    RowDecoder(const Columns &columns, int width) : m_columns(columns), row(blankRow(width)) {}
    bool start(const char *, int, const RawAttrs &attrs) override
    {
        for (int i = 0; i < attrs.size(); ++i) {
            const int k = m_columns.find(attrs[i], i);
            if (k < 0)
                continue;
            const QString value = attrs[i].value();
            for (int j : m_columns.positions[k])
                row[j] = value;
        }
        return false;  // one element only
    }

private:
    const Columns &m_columns;

public:
    QStringList row;
};

// Decodes the one element of a row range, texts shared with the rows decoded
// before (ColumnTexts).
class SharedRowDecoder : public XmlScanHandler
{
public:
    SharedRowDecoder(const Columns &columns, QVector<ColumnTexts> &texts, int width)
        : m_columns(columns), m_texts(texts), m_width(width)
    {
    }
    void reset() { row = blankRow(m_width); }
    bool start(const char *, int, const RawAttrs &attrs) override
    {
        for (int i = 0; i < attrs.size(); ++i) {
            const int k = m_columns.find(attrs[i], i);
            if (k < 0)
                continue;
            const QVector<int> &at = m_columns.positions[k];
            const QString value = m_texts[at.first()].text(attrs[i]);
            for (int j : at)
                row[j] = value;
        }
        return false;  // one element only
    }

private:
    const Columns &m_columns;
    QVector<ColumnTexts> &m_texts;
    int m_width;

public:
    QStringList row;
};

// Rows decoded by one thread below this many.
constexpr int kParallelRows = 40000;

// Interns the texts of one owner key column.
struct KeyColumn {
    QByteArray name;
    QHash<QByteArray, int> ids;  // UTF-8 of the text -> id
    QVector<QString> texts;
    QByteArray lastRaw;
    int lastId = -1;

    int idOfText(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        auto it = ids.constFind(utf8);
        if (it != ids.constEnd())
            return it.value();
        const int id = texts.size();
        ids.insert(utf8, id);
        texts.append(text);
        return id;
    }
    int idOf(const RawAttr *a)
    {
        if (!a)
            return idOfText(QString());
        const int len = int(a->ve - a->vb);
        if (lastId >= 0 && len == lastRaw.size() && memcmp(a->vb, lastRaw.constData(), size_t(len)) == 0)
            return lastId;
        int id;
        if (plainKey(a->vb, a->ve)) {
            const QByteArray raw = QByteArray::fromRawData(a->vb, len);
            auto it = ids.constFind(raw);
            if (it != ids.constEnd()) {
                id = it.value();
            } else {
                id = texts.size();
                ids.insert(QByteArray(a->vb, len), id);
                texts.append(QString::fromLatin1(a->vb, len));
            }
        } else {
            id = idOfText(a->value());
        }
        lastRaw = QByteArray(a->vb, len);
        lastId = id;
        return id;
    }
};

// The gap of a row beginning at begin after a row ending at lastEnd: "\n"
// and that many blanks, 255 for anything else.
quint8 gapOf(const char *base, quint32 lastEnd, quint32 begin)
{
    const char *g = base + lastEnd;
    const char *ge = base + begin;
    if (g < ge && *g == '\n') {
        const char *q = g + 1;
        while (q < ge && *q == ' ')
            ++q;
        if (q == ge && ge - g - 1 < 255)
            return quint8(ge - g - 1);
    }
    return 255;
}

// Records the row ranges of the shapes' elements.
class RangeScanner : public XmlScanHandler
{
public:
    struct Shape {
        QByteArray name;
        QList<QByteArray> attrNames;
        QVector<QByteArray> order;  // attrNames when they name no attribute twice
        QVector<KeyColumn> keys;
        TableFile::Data *d = nullptr;
        quint32 lastEnd = 0;
        bool any = false;
        qint64 expected = -1;  // canonical length of the open row, -1 not canonical
        // the rows of one owner decoded as they are met (wanted: its leading
        // owner keys), texts shared between them
        const QStringList *wanted = nullptr;
        const Columns *columns = nullptr;
        QVector<ColumnTexts> texts;
        QVector<int> wantedIds;  // per key column: the id of the wanted text, -1 not met
        TableRows wantedRows;
    };

    RangeScanner(const QByteArray &data, QVector<Shape> &shapes)
        : m_base(data.constData()), m_size(data.size()), m_shapes(shapes)
    {
    }

    bool nested = false;

    // Progress of a part [from, to) of the document, or none (a part scanned
    // by another thread).
    void progressOf(qint64 from, qint64 to)
    {
        m_progressFrom = from;
        m_size = to;
    }
    void noProgress() { m_progress = false; }

    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        if (m_open >= 0) {
            nested = true;  // a row holding elements: not by range
            return false;
        }
        for (int t = 0; t < m_shapes.size(); ++t) {
            Shape &s = m_shapes[t];
            if (len != s.name.size() || memcmp(name, s.name.constData(), size_t(len)) != 0)
                continue;
            RowRef ref;
            ref.begin = quint32(name - 1 - m_base);
            if (s.any)
                ref.gap = gapOf(m_base, s.lastEnd, ref.begin);
            for (int k = 0; k < s.keys.size(); ++k) {
                const RawAttr *found = nullptr;
                if (k < attrs.size() && attrs[k].named(s.keys[k].name)) {
                    found = &attrs[k];
                } else {
                    for (const RawAttr &a : attrs)
                        if (a.named(s.keys[k].name)) {
                            found = &a;
                            break;
                        }
                }
                s.d->keyIds.append(s.keys[k].idOf(found));
            }
            if (s.wanted && isWanted(s))
                s.wantedRows.append(decode(s, attrs));
            s.expected = -1;
            if (attrs.size() == s.attrNames.size()) {
                qint64 expected = 1 + len + 2;
                bool ok = true;
                for (int j = 0; j < attrs.size() && ok; ++j) {
                    const RawAttr &a = attrs[j];
                    ok = a.named(s.attrNames[j]) && a.vb[-1] == '"' && xmlValueInWriterForm(a.vb, a.ve, true);
                    expected += 1 + a.nl + 2 + (a.ve - a.vb) + 1;
                }
                if (ok)
                    s.expected = expected;
            }
            s.d->refs.append(ref);
            m_open = t;
            if ((++m_rows & 0x3FFF) == 0 && m_progress)
                WaitProgress(QString(), ref.begin - m_progressFrom, m_size - m_progressFrom);
            return true;
        }
        return true;
    }
    const QVector<QByteArray> *attrOrder(const char *name, int len) const override
    {
        for (const Shape &s : m_shapes)
            if (len == s.name.size() && memcmp(name, s.name.constData(), size_t(len)) == 0)
                return s.order.isEmpty() ? nullptr : &s.order;
        return nullptr;
    }
    void end(const char *after) override
    {
        if (m_open < 0)
            return;
        Shape &s = m_shapes[m_open];
        RowRef &ref = s.d->refs.last();
        ref.end = quint32(after - m_base);
        ref.canonical = s.expected >= 0 && qint64(ref.end - ref.begin) == s.expected;
        s.lastEnd = ref.end;
        s.any = true;
        m_open = -1;
    }

private:
    // The owner keys of the row just recorded are the wanted ones.
    static bool isWanted(Shape &s)
    {
        const qint32 *ids = s.d->keyIds.constData() + s.d->keyIds.size() - s.keys.size();
        for (int c = 0; c < s.wanted->size(); ++c) {
            int &want = s.wantedIds[c];
            if (want < 0 && s.keys[c].texts[ids[c]] == s.wanted->at(c))
                want = ids[c];
            if (ids[c] != want)
                return false;
        }
        return true;
    }
    static QStringList decode(Shape &s, const RawAttrs &attrs)
    {
        QStringList row = blankRow(s.d->attrs.size());
        for (int i = 0; i < attrs.size(); ++i) {
            const int k = s.columns->find(attrs[i], i);
            if (k < 0)
                continue;
            const QVector<int> &at = s.columns->positions[k];
            const QString value = s.texts[at.first()].text(attrs[i]);
            for (int j : at)
                row[j] = value;
        }
        return row;
    }

    const char *m_base;
    qint64 m_size;
    qint64 m_progressFrom = 0;
    bool m_progress = true;
    QVector<Shape> &m_shapes;
    int m_open = -1;
    qint64 m_rows = 0;
};

void internParsedKeys(TableFile::Data &d)
{
    QVector<KeyColumn> keys(d.keyCount);
    d.keyIds.reserve(d.parsed.size() * d.keyCount);
    for (const QStringList &row : qAsConst(d.parsed))
        for (int k = 0; k < d.keyCount; ++k)
            d.keyIds.append(keys[k].idOfText(row.value(k)));
    d.keyTexts.resize(d.keyCount);
    for (int k = 0; k < d.keyCount; ++k)
        d.keyTexts[k] = keys[k].texts;
}

// The scanner's shape of the rows recorded into d (attrs, rowElem and
// keyCount set).
RangeScanner::Shape scanShapeOf(TableFile::Data *d)
{
    RangeScanner::Shape s;
    s.name = d->rowElem.toUtf8();
    for (const QString &a : qAsConst(d->attrs))
        s.attrNames.append(a.toUtf8());
    if (QSet<QByteArray>(s.attrNames.begin(), s.attrNames.end()).size() == s.attrNames.size())
        s.order = s.attrNames.toVector();
    s.keys.resize(d->keyCount);
    for (int k = 0; k < d->keyCount; ++k)
        s.keys[k].name = d->attrs[k].toUtf8();
    s.d = d;
    return s;
}

// The rows of one table scanned in parts at once (xmlRowCuts) and joined
// into the index one scan of the whole document makes: the ranges in order,
// the gap before each part's first row measured across the cut, the owner
// keys given their ids in the order their texts first occur. False when
// the document is not to be taken so (d is then as it came).
bool scanRowsInParts(const QByteArray &data, TableFile::Data &d, const QStringList *wanted,
                     TableRows *wantedRows)
{
    const Columns columns(d.attrs);
    const QByteArray rowName = d.rowElem.toUtf8();
    const QVector<qint64> cuts = xmlRowCuts(data, rowName);
    if (cuts.isEmpty())
        return false;
    const int parts = cuts.size() + 1;
    struct Part {
        TableFile::Data data;
        QVector<RangeScanner::Shape> shapes;
        std::unique_ptr<RangeScanner> scanner;
    };
    std::vector<std::unique_ptr<Part>> partOf(static_cast<size_t>(parts));
    auto handlerOf = [&](int k) -> XmlScanHandler * {
        auto part = std::make_unique<Part>();
        TableFile::Data &pd = part->data;
        pd.attrs = d.attrs;
        pd.rowElem = d.rowElem;
        pd.keyCount = d.keyCount;
        const qint64 from = k ? cuts[k - 1] : 0, to = k + 1 < parts ? cuts[k] : data.size();
        const int rows = int((to - from) / 250) + 16;
        pd.refs.reserve(rows);
        pd.keyIds.reserve(rows * pd.keyCount);
        part->shapes.append(scanShapeOf(&pd));
        if (wanted) {
            RangeScanner::Shape &s = part->shapes.first();
            s.wanted = wanted;
            s.columns = &columns;
            s.texts.resize(d.attrs.size());
            s.wantedIds.fill(-1, wanted->size());
        }
        part->scanner.reset(new RangeScanner(data, part->shapes));
        if (k == 0)
            part->scanner->progressOf(0, to);
        else
            part->scanner->noProgress();
        partOf[size_t(k)] = std::move(part);
        return partOf[size_t(k)]->scanner.get();
    };
    if (scanXmlInParts(data, rowName, cuts, handlerOf) != XmlScan::Done)
        return false;
    for (const auto &p : partOf)
        if (p->scanner->nested)
            return false;
    int total = 0, wantedTotal = 0;
    for (const auto &p : partOf) {
        total += p->data.refs.size();
        wantedTotal += p->shapes[0].wantedRows.size();
    }
    if (wantedRows) {
        wantedRows->clear();
        wantedRows->reserve(wantedTotal);
        // moved, not copied: a copy would touch every row once more here
        for (const auto &p : partOf)
            for (QStringList &row : p->shapes[0].wantedRows)
                wantedRows->append(std::move(row));
    }
    // in order: the gap before each part's first row (measured across the
    // cut) and the ids of each part's key texts in the whole (ids go in the
    // order texts first occur)
    const int kc = d.keyCount;
    QVector<KeyColumn> keys = partOf[0]->shapes[0].keys;
    quint32 lastEnd = partOf[0]->shapes[0].lastEnd;
    bool any = partOf[0]->shapes[0].any;
    std::vector<QVector<QVector<qint32>>> idMaps(static_cast<size_t>(parts));
    QVector<int> at(parts + 1, 0);
    at[1] = partOf[0]->data.refs.size();
    for (int k = 1; k < parts; ++k) {
        TableFile::Data &pd = partOf[size_t(k)]->data;
        const RangeScanner::Shape &s = partOf[size_t(k)]->shapes[0];
        at[k + 1] = at[k] + pd.refs.size();
        if (pd.refs.isEmpty())
            continue;
        if (any)
            pd.refs[0].gap = gapOf(data.constData(), lastEnd, pd.refs[0].begin);
        QVector<QVector<qint32>> &idMap = idMaps[size_t(k)];
        idMap.resize(kc);
        for (int c = 0; c < kc; ++c) {
            const QVector<QString> &texts = s.keys[c].texts;
            idMap[c].resize(texts.size());
            for (int i = 0; i < texts.size(); ++i)
                idMap[c][i] = keys[c].idOfText(texts[i]);
        }
        lastEnd = s.lastEnd;
        any = true;
    }
    // then every part's ranges and ids are put in place, and the part freed,
    // by a thread of its own
    // the fresh memory of a large table costs its page faults: taken on
    // threads, so that the waiting window keeps moving meanwhile
    runOnThreads(2, [&](int k) {
        if (k == 0)
            d.refs.resize(total);
        else
            d.keyIds.resize(total * kc);
    });
    RowRef *refs = d.refs.data();
    qint32 *ids = d.keyIds.data();
    runOnThreads(parts, [&](int k) {
        const TableFile::Data &pd = partOf[size_t(k)]->data;
        std::copy(pd.refs.cbegin(), pd.refs.cend(), refs + at[k]);
        const qint32 *from = pd.keyIds.constData();
        qint32 *to = ids + qint64(at[k]) * kc;
        const int n = pd.keyIds.size();
        if (k == 0) {
            std::copy(from, from + n, to);
        } else {
            const QVector<QVector<qint32>> &idMap = idMaps[size_t(k)];
            for (int i = 0; i < n; i += kc)
                for (int c = 0; c < kc; ++c)
                    to[i + c] = idMap[c][from[i + c]];
        }
        partOf[size_t(k)].reset();
    });
    d.keyTexts.resize(kc);
    for (int c = 0; c < kc; ++c)
        d.keyTexts[c] = keys[c].texts;
    d.byRange = true;
    d.status = TableRead::Complete;
    return true;
}

// With wanted, a table scanned in parts also has the rows of that owner
// decoded in the same pass into wantedRows (*collected true).
QVector<std::shared_ptr<TableFile::Data>> scanShapes(const QByteArray &data,
                                                     const QVector<RowElement> &shapes,
                                                     const QStringList *wanted = nullptr,
                                                     TableRows *wantedRows = nullptr,
                                                     bool *collected = nullptr)
{
    if (collected)
        *collected = false;
    QVector<std::shared_ptr<TableFile::Data>> out;
    QVector<RangeScanner::Shape> scan(shapes.size());
    for (int t = 0; t < shapes.size(); ++t) {
        auto d = std::make_shared<TableFile::Data>();
        d->bytes = data;
        d->attrs = shapes[t].attrs;
        d->rowElem = shapes[t].rowElem;
        d->keyCount = ownerKeyCount(d->attrs);
        out.append(d);
        scan[t] = scanShapeOf(d.get());
    }
    if (shapes.size() == 1 && scanRowsInParts(data, *out[0], wanted, wantedRows)) {
        if (collected)
            *collected = wanted != nullptr;
        return out;
    }
    for (int t = 0; t < shapes.size(); ++t) {
        // about one row per 250 bytes of the document, shared by the shapes
        const int rows = int(data.size() / 250 / shapes.size()) + 16;
        out[t]->refs.reserve(rows);
        out[t]->keyIds.reserve(rows * out[t]->keyCount);
    }
    RangeScanner scanner(data, scan);
    if (scanXml(data, scanner) == XmlScan::Done && !scanner.nested) {
        for (int t = 0; t < shapes.size(); ++t) {
            TableFile::Data &d = *out[t];
            d.byRange = true;
            d.status = TableRead::Complete;
            d.keyTexts.resize(d.keyCount);
            for (int k = 0; k < d.keyCount; ++k)
                d.keyTexts[k] = scan[t].keys[k].texts;
        }
        return out;
    }
    // the reference reader, rows decoded
    QString error;
    const QVector<TableRows> rows = parseTablesXml(data, shapes, &error, false);
    for (int t = 0; t < shapes.size(); ++t) {
        TableFile::Data &d = *out[t];
        d.bytes.clear();
        d.refs.clear();
        d.keyIds.clear();
        d.byRange = false;
        d.parsed = rows.value(t);
        d.status = error.isEmpty() ? TableRead::Complete : TableRead::Incomplete;
        d.error = error;
        internParsedKeys(d);
    }
    return out;
}

// The content hash: XXH3-128 under a secret drawn at random for this
// process (the hashes are compared within it only), so that no file can be
// made beforehand to hash like another. A file is taken as unchanged when
// its size and hash are.
struct ContentHash {
    quint64 low = 0, high = 0;
    bool operator==(const ContentHash &o) const { return low == o.low && high == o.high; }
};

const unsigned char *hashSecret()
{
    static const std::vector<unsigned char> secret = [] {
        std::vector<unsigned char> s(XXH3_SECRET_SIZE_MIN * 2);
        QRandomGenerator *random = QRandomGenerator::system();
        for (size_t i = 0; i < s.size(); i += sizeof(quint32)) {
            const quint32 r = random->generate();
            memcpy(s.data() + i, &r, qMin(sizeof r, s.size() - i));
        }
        return s;
    }();
    return secret.data();
}
constexpr size_t kSecretSize = XXH3_SECRET_SIZE_MIN * 2;

// The hash of bytes given in parts.
class Hasher
{
public:
    Hasher() : m_state(XXH3_createState(), &XXH3_freeState) { reset(); }
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    void reset() { XXH3_128bits_reset_withSecret(m_state.get(), hashSecret(), kSecretSize); }
    void feed(const char *p, qint64 n)
    {
        while (n > 0) {
            const size_t take = size_t(qMin<qint64>(n, qint64(1) << 30));
            XXH3_128bits_update(m_state.get(), p, take);
            p += take;
            n -= qint64(take);
        }
    }
    ContentHash done() const
    {
        const XXH128_hash_t h = XXH3_128bits_digest(m_state.get());
        return {h.low64, h.high64};
    }
    static ContentHash of(const char *p, qint64 n)
    {
        const XXH128_hash_t h = XXH3_128bits_withSecret(p, size_t(n), hashSecret(), kSecretSize);
        return {h.low64, h.high64};
    }

private:
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t *)> m_state;
};

// Bytes beyond this are hashed in chunks of it, each on its own (so that
// the chunks of a large buffer are hashed by several threads at once), and
// the chunks' hashes are hashed in their order.
constexpr qint64 kDefaultHashChunk = qint64(8) << 20;
qint64 g_hashChunk = kDefaultHashChunk;

// The hash of the chunks' hashes, in their order.
void feedDigest(Hasher &h, const ContentHash &c)
{
    const quint64 words[2] = {c.low, c.high};
    h.feed(reinterpret_cast<const char *>(words), sizeof words);
}

// The hash of bytes given in parts, chunk by chunk.
class ContentHasher
{
public:
    void feed(const char *p, qint64 n)
    {
        while (n > 0) {
            if (m_inChunk == g_hashChunk)
                chunkDone();
            const qint64 take = qMin(n, g_hashChunk - m_inChunk);
            m_chunk.feed(p, take);
            m_inChunk += take;
            p += take;
            n -= take;
        }
    }
    ContentHash done()
    {
        if (!m_chunks)
            return m_chunk.done();
        chunkDone();
        return m_outer.done();
    }

private:
    void chunkDone()
    {
        feedDigest(m_outer, m_chunk.done());
        ++m_chunks;
        m_chunk.reset();
        m_inChunk = 0;
    }
    Hasher m_chunk, m_outer;
    qint64 m_inChunk = 0;
    int m_chunks = 0;
};

ContentHash hashOf(const char *p, qint64 n)
{
    const qint64 chunks = (n + g_hashChunk - 1) / g_hashChunk;
    if (chunks <= 1)
        return Hasher::of(p, n);
    // as ContentHasher would: every chunk on its own, by several threads
    std::vector<ContentHash> of(static_cast<size_t>(chunks));
    std::atomic<qint64> next{0};
    auto work = [&] {
        for (qint64 k; (k = next.fetch_add(1)) < chunks;)
            of[size_t(k)] = Hasher::of(p + k * g_hashChunk, qMin(g_hashChunk, n - k * g_hashChunk));
    };
    if (chunks <= 2)
        work();
    else
        runOnThreads(int(qMin<qint64>(largeFileThreads(), chunks)), [&](int) { work(); });
    Hasher outer;
    for (const ContentHash &c : of)
        feedDigest(outer, c);
    return outer.done();
}

ContentHash hashOf(const QByteArray &data)
{
    return hashOf(data.constData(), data.size());
}

struct CacheEntry {
    qint64 size = -1;
    ContentHash hash;
    std::shared_ptr<const TableFile::Data> data;  // index only: bytes cleared
};

QHash<QString, CacheEntry> &scanCache()
{
    static QHash<QString, CacheEntry> cache;
    return cache;
}

qint64 g_scans = 0;

QString cacheKeyOf(const QString &path, const QString &rowElem, const QStringList &attrs)
{
    return path + QChar(0x1f) + rowElem + QChar(0x1f) + attrs.join(QChar(0x1f));
}

std::shared_ptr<const TableFile::Data> emptyData()
{
    static const auto d = std::make_shared<const TableFile::Data>();
    return d;
}

} // namespace

void setContentHashChunk(qint64 bytes)
{
    g_hashChunk = bytes > 0 ? bytes : kDefaultHashChunk;
}

quint64 bytesDigest(const char *data, qint64 size)
{
    const ContentHash c = hashOf(data, size);
    // never 0, which stands for "none" with the callers
    return c.low ? c.low : c.high | 1;
}

const QStringList &ownerKeyNames()
{
    return kOwnerKeys;
}

int ownerKeyCount(const QStringList &attrs)
{
    int n = 0;
    while (n < kOwnerKeys.size() && n < attrs.size() && attrs[n] == kOwnerKeys[n])
        ++n;
    return n;
}

TableFile::TableFile() : d(emptyData()) {}

TableFile TableFile::read(const QString &base, const QStringList &attrs, const QString &rowElem)
{
    return readOwner(base, attrs, rowElem, nullptr, nullptr, nullptr);
}

TableFile TableFile::readOwner(const QString &base, const QStringList &attrs,
                               const QString &rowElem, const QStringList *wanted,
                               TableRows *wantedRows, bool *collected)
{
    if (collected)
        *collected = false;
    const QString path = Lorva_PATH + base + ".xml";
    TableFile f;
    auto fresh = std::make_shared<Data>();
    fresh->attrs = attrs;
    fresh->rowElem = rowElem;
    fresh->keyCount = ownerKeyCount(attrs);
    fresh->keyTexts.resize(fresh->keyCount);
    QByteArray data;
    QString error;
    switch (readXmlFile(path, &data, &error)) {
    case XmlFile::Missing:
        fresh->status = TableRead::Missing;
        fresh->error = error;
        f.d = fresh;
        return f;
    case XmlFile::TooLarge:
    case XmlFile::ReadError:
        fresh->status = TableRead::Incomplete;
        fresh->error = error;
        fresh->unread = true;
        f.d = fresh;
        return f;
    case XmlFile::Ok:
        break;
    }
    WaitProgress("Чтение " + base + ".xml");
    const QString cacheKey = cacheKeyOf(path, rowElem, attrs);
    const ContentHash hash = hashOf(data);
    auto it = scanCache().constFind(cacheKey);
    if (it != scanCache().constEnd() && it->size == data.size() && it->hash == hash) {
        auto copy = std::make_shared<Data>(*it->data);
        copy->bytes = data;
        f.d = copy;
        return f;
    }
    ++g_scans;
    f.d = scanShapes(data, {{rowElem, attrs}}, wanted, wantedRows, collected).first();
    if (f.d->byRange && f.d->status == TableRead::Complete) {
        auto index = std::make_shared<Data>(*f.d);
        index->bytes.clear();
        scanCache().insert(cacheKey, {data.size(), hash, index});
    } else {
        scanCache().remove(cacheKey);
    }
    return f;
}

TableFile TableFile::read(const TableShape &shape)
{
    return read(shape.base, shape.attrs, shape.rowElem);
}

QVector<TableFile> TableFile::scan(const QByteArray &data, const QVector<RowElement> &shapes)
{
    QVector<TableFile> out;
    for (const auto &d : scanShapes(data, shapes)) {
        TableFile f;
        f.d = d;
        out.append(f);
    }
    return out;
}

qint64 TableFile::scansMade()
{
    return g_scans;
}

bool TableFile::sameIndex(const TableFile &a, const TableFile &b)
{
    const Data &x = *a.d, &y = *b.d;
    if (x.byRange != y.byRange || x.status != y.status || x.attrs != y.attrs
        || x.rowElem != y.rowElem || x.keyCount != y.keyCount || x.keyIds != y.keyIds
        || x.keyTexts != y.keyTexts || x.refs.size() != y.refs.size() || x.parsed != y.parsed)
        return false;
    for (int i = 0; i < x.refs.size(); ++i) {
        const RowRef &p = x.refs[i], &q = y.refs[i];
        if (p.begin != q.begin || p.end != q.end || p.canonical != q.canonical || p.gap != q.gap)
            return false;
    }
    return true;
}

TableRead TableFile::status() const { return d->status; }
bool TableFile::unread() const { return d->status != TableRead::Complete && d->unread; }
QString TableFile::error() const { return d->error; }
const QStringList &TableFile::attrs() const { return d->attrs; }
const QString &TableFile::rowElem() const { return d->rowElem; }
int TableFile::size() const { return d->count(); }
int TableFile::keyCount() const { return d->keyCount; }
bool TableFile::byRange() const { return d->byRange; }
qint64 TableFile::bytes() const { return d->byRange ? d->bytes.size() : 0; }

QByteArray TableFile::rowBytes(int i) const
{
    if (!d->byRange || i < 0 || i >= d->refs.size())
        return QByteArray();
    const RowRef &r = d->refs[i];
    return d->bytes.mid(int(r.begin), int(r.end - r.begin));
}

qint64 TableFile::rowByteSize(int i) const
{
    if (!d->byRange || i < 0 || i >= d->refs.size())
        return 0;
    return d->refs[i].end - d->refs[i].begin;
}

namespace {
void appendEscapedUtf8(QByteArray &out, const QString &safe);

// The scratch of a row of d as the writer writes it, its buffer empty but
// for the row's start tag name.
QByteArray &rowStart(const TableFile::Data &d, TableFile::RowScratch &scratch)
{
    if (scratch.of != &d) {
        scratch.of = &d;
        scratch.start = "<" + d.rowElem.toUtf8();
        scratch.prefixes.clear();
        for (const QString &a : d.attrs)
            scratch.prefixes.append(" " + a.toUtf8() + "=\"");
    }
    QByteArray &out = scratch.buffer;
    if (out.capacity() < 4096)
        out.reserve(4096);  // kept when cleared
    out.resize(0);
    out += scratch.start;
    return out;
}
} // namespace

bool TableFile::rowIs(int i, const QStringList &texts, RowScratch &scratch) const
{
    if (!d->byRange || i < 0 || i >= d->refs.size() || !d->refs[i].canonical
        || texts.size() != d->attrs.size())
        return false;
    const RowRef &r = d->refs[i];
    const char *b = d->bytes.constData() + r.begin;
    const int n = int(r.end - r.begin);
    QByteArray &out = rowStart(*d, scratch);
    int compared = 0;  // bytes of out found equal to the row's
    for (int j = 0; j < texts.size(); ++j) {
        const QString &v = texts[j];
        if (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()))
            return false;
        if (!isXmlSafe(v))
            return false;
        out += scratch.prefixes[j];
        appendEscapedUtf8(out, v);
        out += '"';
        if (out.size() > n
            || memcmp(out.constData() + compared, b + compared, size_t(out.size() - compared)) != 0)
            return false;
        compared = out.size();
    }
    out += "/>";
    return out.size() == n
           && memcmp(out.constData() + compared, b + compared, size_t(n - compared)) == 0;
}

quint64 TableFile::rowDigest(int i) const
{
    if (!d->byRange || i < 0 || i >= d->refs.size() || !d->refs[i].canonical)
        return 0;
    const RowRef &r = d->refs[i];
    return bytesDigest(d->bytes.constData() + r.begin, qint64(r.end - r.begin));
}

quint64 TableFile::textsDigest(const QStringList &texts, RowScratch &scratch) const
{
    if (!d->byRange || texts.size() != d->attrs.size())
        return 0;
    QByteArray &out = rowStart(*d, scratch);
    for (int j = 0; j < texts.size(); ++j) {
        const QString &v = texts[j];
        if ((!v.isEmpty() && (v.front().isSpace() || v.back().isSpace())) || !isXmlSafe(v))
            return 0;
        out += scratch.prefixes[j];
        appendEscapedUtf8(out, v);
        out += '"';
    }
    out += "/>";
    return bytesDigest(out.constData(), out.size());
}

QStringList TableFile::row(int i) const
{
    if (i < 0 || i >= size())
        return QStringList();
    if (!d->byRange)
        return d->parsed[i];
    const Columns columns(d->attrs);
    RowDecoder decoder(columns, d->attrs.size());
    const RowRef &r = d->refs[i];
    scanXml(QByteArray::fromRawData(d->bytes.constData() + r.begin, int(r.end - r.begin)),
            decoder);
    return decoder.row;
}

TableRows TableFile::rows(const QVector<int> &which) const
{
    TableRows out;
    out.reserve(which.size());
    if (!d->byRange) {
        for (int i : which)
            out.append(d->parsed.value(i));
        return out;
    }
    const Columns columns(d->attrs);
    const int n = which.size();
    std::vector<QStringList> decoded(static_cast<size_t>(n));
    std::atomic<int> done{0};
    // rows [from, to) of which, with texts shared between the rows of the
    // slice; the calling thread tells the waiting window how far all are
    auto decode = [&](int from, int to, bool progress) {
        QVector<ColumnTexts> texts(d->attrs.size());
        SharedRowDecoder decoder(columns, texts, d->attrs.size());
        for (int k = from; k < to; ++k) {
            if (((k - from + 1) & 0xFFF) == 0) {
                done += 0x1000;
                if (progress)
                    WaitProgress(QString(), done.load(), n);
            }
            const int i = which[k];
            if (i < 0 || i >= d->refs.size())
                continue;
            const RowRef &r = d->refs[i];
            decoder.reset();
            scanXml(QByteArray::fromRawData(d->bytes.constData() + r.begin, int(r.end - r.begin)),
                    decoder);
            decoded[size_t(k)] = decoder.row;
        }
    };
    // many rows (a district's) are decoded by several threads in slices
    const int slices = n >= kParallelRows ? qMin(largeFileThreads(), n / (kParallelRows / 4)) : 1;
    runOnThreads(slices, [&](int s) {
        decode(int(qint64(n) * s / slices), int(qint64(n) * (s + 1) / slices), s == 0);
    });
    for (QStringList &row : decoded)
        out.append(std::move(row));
    return out;
}

TableRows TableFile::rows() const
{
    if (!d->byRange)
        return d->parsed;
    QVector<int> all(size());
    for (int i = 0; i < all.size(); ++i)
        all[i] = i;
    return rows(all);
}

QString TableFile::key(int i, int c) const
{
    if (i < 0 || i >= size() || c < 0 || c >= d->keyCount)
        return QString();
    return d->keyTexts[c].value(d->keyIds[i * d->keyCount + c]);
}

int TableFile::keyIdAt(int i, int c) const
{
    if (i < 0 || i >= size() || c < 0 || c >= d->keyCount)
        return -1;
    return d->keyIds[i * d->keyCount + c];
}

int TableFile::keyId(int c, const QString &text) const
{
    if (c < 0 || c >= d->keyCount || c >= d->keyTexts.size())
        return -1;
    return d->keyTexts[c].indexOf(text);
}

QVector<QString> TableFile::keyTexts(int c) const
{
    return c >= 0 && c < d->keyCount ? d->keyTexts.value(c) : QVector<QString>();
}

bool TableFile::owned(int i, const QStringList &keys) const
{
    if (keys.size() > d->keyCount || i < 0 || i >= size())
        return false;
    for (int c = 0; c < keys.size(); ++c)
        if (d->keyTexts[c].value(d->keyIds[i * d->keyCount + c]) != keys[c])
            return false;
    return true;
}

QVector<int> TableFile::rowsOf(const QStringList &keys) const
{
    QVector<int> out;
    const int n = size();
    if (keys.isEmpty()) {
        out.resize(n);
        for (int i = 0; i < n; ++i)
            out[i] = i;
        return out;
    }
    if (keys.size() > d->keyCount)
        return out;
    QVector<int> ids;
    for (int c = 0; c < keys.size(); ++c) {
        const int id = keyId(c, keys[c]);
        if (id < 0)
            return out;
        ids.append(id);
    }
    const int stride = d->keyCount;
    const qint32 *k = d->keyIds.constData();
    for (int i = 0; i < n; ++i) {
        bool match = true;
        for (int c = 0; c < ids.size() && match; ++c)
            match = k[i * stride + c] == ids[c];
        if (match)
            out.append(i);
    }
    return out;
}

TableRows ReadOwnerRows(const QString &base, const QStringList &attrs, const QString &rowElem,
                        const QStringList &keys, TableRead *status)
{
    // a file not scanned before has the owner's rows decoded by its scan
    const QStringList owner = keys.mid(0, ownerKeyCount(attrs));
    TableRows scanned;
    bool collected = false;
    const TableFile f = TableFile::readOwner(base, attrs, rowElem, &owner, &scanned, &collected);
    if (status)
        *status = f.status();
    reportTableRead(f, base);
    if (!collected)
        scanned = f.rows(f.rowsOf(owner));
    if (keys.size() > f.keyCount()) {
        // keys beyond the owner columns: compared on the decoded rows
        TableRows out;
        for (const QStringList &row : qAsConst(scanned)) {
            bool match = true;
            for (int c = f.keyCount(); c < keys.size() && match; ++c)
                match = row.value(c) == keys[c];
            if (match)
                out.append(row);
        }
        return out;
    }
    return scanned;
}

// ---- the writer

namespace {

// UTF-8 of a text fit for XML (isXmlSafe), escaped as the writers escape
// attribute values.
void appendEscapedUtf8(QByteArray &out, const QString &safe)
{
    const ushort *p = safe.utf16();
    const int n = safe.size();
    char buf[1024];
    char *o = buf;
    for (int i = 0; i < n; ++i) {
        if (o > buf + sizeof buf - 8) {
            out.append(buf, int(o - buf));
            o = buf;
        }
        const uint u = p[i];
        if (u < 0x80) {
            const char *esc = nullptr;
            int len = 0;
            switch (u) {
            case '<': esc = "&lt;"; len = 4; break;
            case '>': esc = "&gt;"; len = 4; break;
            case '&': esc = "&amp;"; len = 5; break;
            case '"': esc = "&quot;"; len = 6; break;
            case '\t': esc = "&#9;"; len = 4; break;
            case '\n': esc = "&#10;"; len = 5; break;
            case '\r': esc = "&#13;"; len = 5; break;
            default: *o++ = char(u); continue;
            }
            memcpy(o, esc, size_t(len));
            o += len;
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const uint cp = 0x10000 + ((u - 0xD800) << 10) + (p[++i] - 0xDC00);
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    out.append(buf, int(o - buf));
}

} // namespace

void appendXmlAttributeValue(QByteArray &out, const QString &value)
{
    if (isXmlSafe(value))
        appendEscapedUtf8(out, value);
    else
        appendEscapedUtf8(out, xmlSafeText(value));
}

// The scan of the document a writer writes, built as it writes: runs of
// copied rows shift the ranges of their source, serialised rows are scanned
// as the reader scans them.
struct TableWriter::IndexBuild {
    std::shared_ptr<TableFile::Data> d;
    QVector<RangeScanner::Shape> shape;  // one: the owner keys interned
    const TableFile::Data *mapOf = nullptr;
    QVector<QVector<int>> idMap;  // per key column: source id -> id here
    QStringList rekeyOf;          // the keys of copyRekeyed rekeyIds are for
    QVector<int> rekeyIds;
    bool rowBefore = false;       // the last thing written was a row
};

namespace {

// Runs of copied rows this long are written from the source's buffer (the
// rows between the changed rows of a district's save: a copy of them all
// would be as large as the table).
constexpr quint32 kViewRun = 1 << 10;
// The waiting window is told every this many bytes copied.
constexpr qint64 kReportBytes = qint64(64) << 10;
// Chunks of the writer's own below this size are copied out as pieces.
constexpr int kShortChunk = 64 << 10;

class Acceptor : public XmlScanHandler
{
public:
    bool start(const char *, int, const RawAttrs &) override { return true; }
};

} // namespace

// Re-keyed copies of rows of one source, with the same new keys, that end
// a document: each row as the writer writes it, made when the document is
// written (then the root's end tag).
struct TableWriter::RekeyedTail : GeneratedPiece {
    TableFile source;    // keeps the bytes
    QByteArray indent;
    QByteArray head;     // "<ROW" and the new keys' attributes
    int elemLen = 0;     // of the row element's name
    int keys = 0;        // the source's key attributes replaced
    QVector<int> rows;
    QByteArray footer;
    qint64 bytes = 0;    // the rows' bytes, the footer aside

    // The source row's bytes after its first keys attributes.
    const char *rest(int i, const char **end) const
    {
        const TableFile::Data *d = source.d.get();
        const RowRef &r = d->refs[i];
        const char *p = d->bytes.constData() + r.begin + 1 + elemLen;
        *end = d->bytes.constData() + r.end;
        for (int c = 0; c < keys; ++c) {
            p = static_cast<const char *>(memchr(p, '"', size_t(*end - p))) + 1;
            p = static_cast<const char *>(memchr(p, '"', size_t(*end - p))) + 1;
        }
        return p;
    }
    qint64 size() const override { return bytes + footer.size(); }
    bool write(const std::function<bool(const char *, qint64)> &sink) const override
    {
        constexpr int kPart = 1 << 20;
        QByteArray part;
        part.reserve(kPart + (1 << 16));
        for (int i : rows) {
            const char *e = nullptr;
            const char *p = rest(i, &e);
            part += indent;
            part += head;
            part.append(p, int(e - p));
            part += '\n';
            if (part.size() >= kPart) {
                if (!sink(part.constData(), part.size()))
                    return false;
                part.resize(0);
            }
        }
        part += footer;
        return sink(part.constData(), part.size());
    }
};

TableWriter::TableWriter(const TableFile &source, const QString &rootElem)
    : TableWriter(source.attrs(), source.rowElem(), rootElem)
{
    m_Source = source;
    if (source.byRange() && source.status() == TableRead::Complete
        && m_RootElem != m_RowElem) {
        m_Index = std::make_shared<IndexBuild>();
        auto d = std::make_shared<TableFile::Data>();
        d->attrs = source.attrs();
        d->rowElem = source.rowElem();
        d->keyCount = source.keyCount();
        d->refs.reserve(source.size() + 64);
        d->keyIds.reserve((source.size() + 64) * d->keyCount);
        m_Index->d = d;
        m_Index->shape.append(scanShapeOf(d.get()));
    }
}

TableWriter::TableWriter(const QStringList &attrs, const QString &rowElem,
                         const QString &rootElem)
    : m_RootElem(rootElem.toUtf8())
{
    setShape(attrs, rowElem);
    m_Doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    m_Doc += m_RootElem;
    m_Doc += " created=\"";
    appendXmlAttributeValue(m_Doc, nowStamp());
    m_Doc += "\" modeling_authority=\"TAVIR\"";
    m_HeaderEnd = m_Doc.size();
}

void TableWriter::reserve(qint64 bytes)
{
    if (bytes <= m_Doc.capacity() || bytes >= (qint64(1) << 31) - 4096)
        return;
    QByteArray grown;
    grown.reserve(int(bytes));
    adviseLargeBuffer(grown.data(), bytes);
    grown += m_Doc;
    m_Doc.swap(grown);
    m_Planned = m_Offset + bytes;
}

void TableWriter::reserveRows(int rows)
{
    if (!m_Index)
        return;
    TableFile::Data &d = *m_Index->d;
    d.refs.reserve(rows + 64);
    d.keyIds.reserve((rows + 64) * d.keyCount);
}

void TableWriter::stopIndex()
{
    m_Index.reset();
}

void TableWriter::makeTail()
{
    if (!m_Tail)
        return;
    // the rows generated so far are made here after all, where the index has them
    const std::shared_ptr<RekeyedTail> tail = std::move(m_Tail);
    m_Tail.reset();
    m_Doc.reserve(m_Doc.size() + int(qMin<qint64>(tail->bytes, (qint64(1) << 31) - 4096 - m_Doc.size())));
    tail->write([this](const char *p, qint64 n) {
        m_Doc.append(p, int(n));
        return true;
    });
}

void TableWriter::setShape(const QStringList &attrs, const QString &rowElem)
{
    makeTail();
    flushRun();
    stopIndex();
    m_ShapeOf = nullptr;
    m_Attrs = attrs;
    m_RowElem = rowElem.toUtf8();
    m_AttrPrefix.clear();
    for (const QString &a : attrs)
        m_AttrPrefix.append(" " + a.toUtf8() + "=\"");
}

void TableWriter::setIndent(int spaces)
{
    makeTail();
    flushRun();
    if (spaces != m_Indent.size())
        stopIndex();
    m_Indent = QByteArray(spaces, ' ');
}

void TableWriter::open()
{
    if (!m_Opened) {
        m_Doc += ">\n";
        m_Opened = true;
    }
}

void TableWriter::pushChunk()
{
    // the rows serialised here read back; copied ones were read before
    int checked = 0;
    for (const QPair<int, int> &r : qAsConst(m_Written)) {
        if ((++checked & 0x3FFF) == 0)
            WaitProgress(QString());
        Acceptor a;
        const QByteArray one =
            QByteArray::fromRawData(m_Doc.constData() + r.first, r.second - r.first);
        if (scanXml(one, a) != XmlScan::Done && countXmlElements(one, m_RowElem) != 1)
            m_Unreadable = true;
    }
    m_Written.clear();
    if (m_Doc.isEmpty())
        return;
    m_Offset += m_Doc.size();
    // a short chunk (rows between two runs) is copied out: the buffer and
    // the room it has stay for the next
    if (m_Doc.size() < kShortChunk) {
        m_Pieces.append(QByteArray(m_Doc.constData(), m_Doc.size()));
        m_Doc.resize(0);
        return;
    }
    // the room asked for goes on in the next piece (a buffer grown by
    // doubling copies hundreds of MB in one step), not kept in this one
    const bool planned = m_Planned - m_Offset > (1 << 20);
    if (planned && m_Doc.capacity() - m_Doc.size() > (1 << 20))
        m_Doc.squeeze();
    m_Pieces.append(m_Doc);
    m_Doc = QByteArray();
    if (planned)
        reserve(m_Planned - m_Offset);
}

void TableWriter::flushRun()
{
    if (m_RunFirst < 0)
        return;
    const TableFile::Data *src = m_RunData;
    const QVector<RowRef> &refs = src->refs;
    const quint32 b = refs[m_RunFirst].begin, e = refs[m_RunLast].end;
    open();
    m_Doc += m_Indent;
    const qint64 at = position();
    if (e - b >= kViewRun) {
        // written later straight from the read buffer
        pushChunk();
        m_Pieces.append(QByteArray::fromRawData(src->bytes.constData() + b, int(e - b)));
        m_Offset += e - b;
        if (m_Sources.isEmpty() || m_Sources.last().d.get() != src)
            m_Sources.append(m_Kept.last());
    } else {
        m_Doc.append(src->bytes.constData() + b, int(e - b));
    }
    // many runs: the waiting window goes on
    m_Unreported += e - b;
    if (m_Unreported >= kReportBytes) {
        m_Unreported = 0;
        WaitProgress(QString());
    }
    m_Doc += '\n';
    if (m_Index)
        for (int i = m_RunFirst; i <= m_RunLast; ++i) {
            if (((i - m_RunFirst) & 0x3FFF) == 0x3FFF)
                WaitProgress(QString());  // a run of a whole table is indexed long
            indexCopiedRow(src, i, at + (refs[i].begin - b), at + (refs[i].end - b), 0);
        }
    m_RunFirst = m_RunLast = -1;
    m_RunData = nullptr;
    m_Kept.clear();
}

// Records copied row i of src, now at [begin, end) of the document, in the
// index: its first newKeys owner keys are those of the last copyRekeyed.
void TableWriter::indexCopiedRow(const TableFile::Data *src, int i, qint64 begin, qint64 end,
                                 int newKeys)
{
    IndexBuild &x = *m_Index;
    TableFile::Data &d = *x.d;
    const int kc = d.keyCount;
    QVector<KeyColumn> &keys = x.shape[0].keys;
    if (x.mapOf != src) {
        x.mapOf = src;
        x.idMap.resize(kc);
        for (int c = 0; c < kc; ++c)
            x.idMap[c] = QVector<int>(src->keyTexts.value(c).size(), -1);
    }
    if (newKeys > 0 && x.rekeyOf != m_RekeyTexts) {
        x.rekeyOf = m_RekeyTexts;
        x.rekeyIds.clear();
        for (int c = 0; c < newKeys; ++c)
            x.rekeyIds.append(keys[c].idOfText(m_RekeyTexts[c]));
    }
    RowRef r = src->refs[i];
    r.begin = quint32(begin);
    r.end = quint32(end);
    r.gap = x.rowBefore ? quint8(m_Indent.size()) : quint8(255);
    x.rowBefore = true;
    d.refs.append(r);
    for (int c = 0; c < kc; ++c) {
        if (c < newKeys) {
            d.keyIds.append(x.rekeyIds[c]);
            continue;
        }
        const int from = src->keyIds[i * kc + c];
        int &id = x.idMap[c][from];
        if (id < 0)
            id = keys[c].idOfText(src->keyTexts[c][from]);
        d.keyIds.append(id);
    }
}

// True when every key of a re-keyed copy is written as a text the reader
// gives back as it stands (else the row is written anew); the keys' bytes
// are kept for the rows that follow with the same keys.
bool TableWriter::rekeyInWriterForm(const QStringList &keys)
{
    if (keys == m_RekeyTexts && m_RekeyBytes.size() == keys.size())
        return m_RekeyCanonical;
    m_RekeyTexts = keys;
    m_RekeyBytes.clear();
    m_RekeyCanonical = true;
    for (const QString &k : keys) {
        QByteArray bytes;
        appendXmlAttributeValue(bytes, k);
        m_RekeyCanonical = m_RekeyCanonical && isXmlSafe(k)
                           && xmlValueInWriterForm(bytes.constData(),
                                                   bytes.constData() + bytes.size(), true);
        m_RekeyBytes.append(bytes);
    }
    return m_RekeyCanonical;
}

void TableWriter::copyRekeyed(const TableFile &source, int i, const QStringList &keys)
{
    const TableFile::Data *d = source.d.get();
    if (i < 0 || i >= d->count())
        return;
    if (d != m_ShapeOf) {
        m_ShapeOf = d;
        m_SameShape = d->attrs == m_Attrs && d->rowElem.toUtf8() == m_RowElem;
    }
    flushRun();
    if (!d->byRange || !d->refs[i].canonical || !m_SameShape || keys.size() > d->keyCount
        || !rekeyInWriterForm(keys)) {
        makeTail();
        QStringList row = source.row(i);
        for (int c = 0; c < keys.size() && c < row.size(); ++c)
            row[c] = keys[c];
        serialise(row);
        return;
    }
    if (m_GenerateRekeyed) {
        open();
        if (m_Tail && (m_Tail->source.d != source.d || m_Tail->keys != keys.size()
                       || m_Tail->indent != m_Indent || m_TailKeys != keys))
            makeTail();
        if (!m_Tail) {
            m_Tail = std::make_shared<RekeyedTail>();
            m_Tail->source = source;
            m_Tail->indent = m_Indent;
            m_Tail->keys = keys.size();
            m_Tail->elemLen = m_RowElem.size();
            m_Tail->head = '<' + m_RowElem;
            for (int c = 0; c < keys.size(); ++c)
                m_Tail->head += m_AttrPrefix[c] + m_RekeyBytes[c] + '"';
            m_TailKeys = keys;
        }
        const char *e = nullptr;
        const char *p = m_Tail->rest(i, &e);
        const qint64 begin = position() + m_Tail->bytes + m_Indent.size();
        const qint64 end = begin + m_Tail->head.size() + (e - p);
        if (m_Index)
            indexCopiedRow(d, i, begin, end, keys.size());
        m_Tail->rows.append(i);
        m_Tail->bytes = end + 1 - position();
        ++m_Rows;
        ++m_Counts[m_RowElem];
        return;
    }
    makeTail();
    // the row's bytes from the first attribute after the keys on: each
    // attribute ' name="value"', no value holding a quote
    const RowRef &r = d->refs[i];
    const char *p = d->bytes.constData() + r.begin + 1 + m_RowElem.size();
    const char *const e = d->bytes.constData() + r.end;
    for (int c = 0; c < keys.size(); ++c) {
        p = static_cast<const char *>(memchr(p, '"', size_t(e - p))) + 1;
        p = static_cast<const char *>(memchr(p, '"', size_t(e - p))) + 1;
    }
    open();
    m_Doc += m_Indent;
    const int from = m_Doc.size();
    m_Doc += '<';
    m_Doc += m_RowElem;
    for (int c = 0; c < keys.size(); ++c) {
        m_Doc += m_AttrPrefix[c];
        m_Doc += m_RekeyBytes[c];
        m_Doc += '"';
    }
    m_Doc.append(p, int(e - p));
    if (m_Index)
        indexCopiedRow(d, i, m_Offset + from, m_Offset + m_Doc.size(), keys.size());
    m_Doc += '\n';
    ++m_Rows;
    ++m_Counts[m_RowElem];
}

void TableWriter::copyFrom(const TableFile &source, int i)
{
    const TableFile::Data *d = source.d.get();
    if (i < 0 || i >= d->count())
        return;
    makeTail();
    if (d != m_ShapeOf) {
        // rows of this source keep the written columns and element
        m_ShapeOf = d;
        m_SameShape = d->attrs == m_Attrs && d->rowElem.toUtf8() == m_RowElem;
    }
    if (!d->byRange || !d->refs[i].canonical || !m_SameShape) {
        flushRun();
        serialise(source.row(i));
        return;
    }
    ++m_Rows;
    ++m_Counts[m_RowElem];
    if (m_RunFirst >= 0 && m_RunData == d && i == m_RunLast + 1
        && d->refs[i].gap == m_Indent.size()) {
        m_RunLast = i;
        return;
    }
    flushRun();
    m_RunFirst = m_RunLast = i;
    m_RunData = d;
    m_Kept.append(source);  // the bytes stay alive until the run is written
}

void TableWriter::copy(int sourceRow)
{
    copyFrom(m_Source, sourceRow);
}

void TableWriter::row(const QStringList &texts)
{
    makeTail();
    flushRun();
    serialise(texts);
}

void TableWriter::raw(const QByteArray &line)
{
    makeTail();
    flushRun();
    stopIndex();
    open();
    m_Doc += line;
}

void TableWriter::serialise(const QStringList &texts)
{
    open();
    m_Doc += m_Indent;
    const int from = m_Doc.size();
    m_Doc += '<';
    m_Doc += m_RowElem;
    for (int j = 0; j < m_AttrPrefix.size(); ++j) {
        if (j >= texts.size()) {
            ++m_Short;
            break;
        }
        m_Doc += m_AttrPrefix[j];
        appendXmlAttributeValue(m_Doc, texts[j]);
        m_Doc += '"';
    }
    m_Doc += "/>";
    bool readBack = false;
    if (m_Index) {
        // the row as the reader's scan records it (which reads it back)
        IndexBuild &x = *m_Index;
        TableFile::Data &d = *x.d;
        const int before = d.refs.size();
        x.shape[0].any = false;
        const QByteArray one = QByteArray::fromRawData(m_Doc.constData() + from, m_Doc.size() - from);
        RangeScanner scanner(one, x.shape);
        if (scanXml(one, scanner) != XmlScan::Done || scanner.nested
            || d.refs.size() != before + 1 || d.refs.last().end != quint32(one.size())) {
            stopIndex();
        } else {
            RowRef &r = d.refs.last();
            r.begin = quint32(m_Offset + from);
            r.end = quint32(m_Offset + m_Doc.size());
            r.gap = x.rowBefore ? quint8(m_Indent.size()) : quint8(255);
            x.rowBefore = true;
            readBack = true;
        }
    }
    if (!readBack)
        m_Written.append({from, m_Doc.size()});
    m_Doc += '\n';
    ++m_Rows;
    ++m_Counts[m_RowElem];
}

int countStartTags(const char *p, const char *const e, const QByteArray &name)
{
    int count = 0;
    while ((p = static_cast<const char *>(memchr(p, '<', size_t(e - p)))) != nullptr) {
        ++p;
        if (e - p > name.size() && memcmp(p, name.constData(), size_t(name.size())) == 0) {
            const char c = p[name.size()];
            if (c == ' ' || c == '/' || c == '>' || c == '\t' || c == '\n' || c == '\r')
                ++count;
        }
    }
    return count;
}

namespace {
// Bytes of a written document counted between two reports.
constexpr qint64 kCountStretch = qint64(16) << 20;
} // namespace

TableDocument TableWriter::finishDocument(QString *error, const QString &pathForWarnings)
{
    flushRun();
    for (int i = 0; i < m_Short; ++i)
        ShowWarning(kTitle, "Размер данных нарушен, файл -" + pathForWarnings);
    if (!m_Opened)
        m_Doc += "/>\n";
    else if (m_Tail)
        m_Tail->footer = "</" + m_RootElem + ">\n";
    else
        m_Doc += "</" + m_RootElem + ">\n";
    m_Planned = 0;  // nothing follows the last piece
    pushChunk();
    QString why;
    if (m_Unreadable)
        why = "записанный документ не читается";
    if (error && why.isEmpty()) {
        // every row written is there once (no piece splits a tag)
        for (auto it = m_Counts.constBegin(); it != m_Counts.constEnd() && why.isEmpty(); ++it) {
            qint64 n = 0;
            for (int p = 0; p < m_Pieces.size(); ++p) {
                const QByteArray &piece = m_Pieces[p];
                const char *b = piece.constData() + (p == 0 ? qMin(m_HeaderEnd, piece.size()) : 0);
                const char *const e = piece.constData() + piece.size();
                // a large piece in stretches cut before a '<', the window told between
                while (b < e) {
                    const char *cut = e;
                    if (e - b > kCountStretch) {
                        cut = static_cast<const char *>(memchr(b + kCountStretch, '<',
                                                               size_t(e - b - kCountStretch)));
                        if (!cut)
                            cut = e;
                    }
                    n += countStartTags(b, cut, it.key());
                    b = cut;
                    WaitProgress(QString());
                }
            }
            // the generated rows, each a copy of one row of its source
            if (m_Tail && it.key() == m_RowElem)
                n += m_Tail->rows.size();
            if (n != it.value())
                why = "записанный документ не читается";
        }
    }
    if (error)
        *error = why;
    TableDocument doc;
    doc.pieces.swap(m_Pieces);
    doc.keep = std::make_shared<const QVector<TableFile>>(m_Sources);
    doc.generated = std::move(m_Tail);
    m_Tail.reset();
    if (m_Index && why.isEmpty()) {
        IndexBuild &x = *m_Index;
        TableFile::Data &d = *x.d;
        d.byRange = true;
        d.status = TableRead::Complete;
        d.keyTexts.resize(d.keyCount);
        for (int k = 0; k < d.keyCount; ++k)
            d.keyTexts[k] = x.shape[0].keys[k].texts;
        doc.index = x.d;
    }
    m_Index.reset();
    m_Sources.clear();
    m_Offset = 0;
    return doc;
}

QByteArray TableWriter::finish(QString *error, const QString &pathForWarnings)
{
    return finishDocument(error, pathForWarnings).joined();
}

qint64 TableDocument::size() const
{
    qint64 n = generated ? generated->size() : 0;
    for (const QByteArray &p : pieces)
        n += p.size();
    return n;
}

QByteArray TableDocument::joined() const
{
    if (pieces.size() == 1 && !generated)
        return pieces.first();  // a chunk of the writer's own (runs lie between chunks)
    QByteArray out;
    const qint64 n = size();
    out.reserve(int(n));
    adviseLargeBuffer(out.data(), n);
    for (const QByteArray &p : pieces)
        out += p;
    if (generated)
        generated->write([&out](const char *p, qint64 size) {
            out.append(p, int(size));
            return true;
        });
    return out;
}

FileWrite TableDocument::fileWrite(const QString &path, const QString &bakPath) const
{
    FileWrite f;
    f.path = path;
    f.bakPath = bakPath;
    f.pieces = pieces;
    f.keep = keep;
    f.generated = generated;
    return f;
}

void keepWrittenIndex(const QString &path, const TableDocument &doc)
{
    if (!doc.index)
        return;
    // hundreds of MB: fed in stretches, the waiting window told between
    constexpr qint64 kStretch = qint64(16) << 20;
    const bool tell = onGuiThread();
    ContentHasher h;
    auto feed = [&](const char *p, qint64 n) {
        for (qint64 at = 0; at < n; at += kStretch) {
            h.feed(p + at, qMin<qint64>(kStretch, n - at));
            if (tell)
                WaitProgress(QString());
        }
        return true;
    };
    for (const QByteArray &p : doc.pieces)
        feed(p.constData(), p.size());
    if (doc.generated)
        doc.generated->write(feed);
    scanCache().insert(cacheKeyOf(path, doc.index->rowElem, doc.index->attrs),
                       {doc.size(), h.done(), doc.index});
}

void reportTableRead(const TableFile &file, const QString &base)
{
    noteTableRead(Lorva_PATH + base + ".xml", file.status(), file.error(), file.unread());
}

bool writeTableDocument(const QString &base, TableWriter &w)
{
    const QString path = Lorva_PATH + base + ".xml";
    QString error;
    const TableDocument doc = w.finishDocument(&error, path);
    if (!error.isEmpty()) {
        ShowWarning(kTitle, writeFailureText(path, error));
        return false;
    }
    if (!writeFilePiecesAtomic(path, doc.pieces, Lorva_PATH + base + ".bak")) {
        ShowWarning(kTitle, writeFailureText(path));
        return false;
    }
    keepWrittenIndex(path, doc);
    return true;
}
