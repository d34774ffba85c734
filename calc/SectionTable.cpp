/*
 * Loads uch_fid.xml into one array per column, with keys, brands and graphs stored as ids of
 * distinct texts. A whole-file read cuts the bytes at row boundaries, lets a scan fill a builder
 * for each part, joins the parts under common ids and then indexes the rows by centre for
 * feedersOf. The scanned table keeps the document's bytes and the offset of each row's tag, from
 * which text() fetches the remaining attributes on demand. Whatever the scan declines goes through
 * the table reader and fromRows, which store those texts outright.
 */
#include "SectionTable.h"

#include "Katalog.h"
#include "TableFile.h"
#include "UiSeam.h"
#include "XmlGuard.h"
#include "XmlScan.h"

#include <array>
#include <atomic>
#include <charconv>
#include <functional>
#include <cstring>
#include <memory>
#include <vector>

namespace calc {

namespace {

// The four key columns come first because their values 0 to 3 also index m_keys and m_keyTexts.
// The names in columnOf must follow the same order.
enum Col { cNpes, cNres, cNzp, cNfid, cName, cStart, cEnd, cKind, cBrand, cLen, cLoadKind, cLoad,
           cTg, cGraph, cBal, cMeter, cOff, cOffLV, cOwnTg, cIndGraf, cKey, kCols };

// Built once on first use; a name that attrUchFid lacks gives -1, which addText turns into empty
// text.
const QVector<int> &columnOf()
{
    // column of attrUchFid for each Col
    static const QVector<int> c = [] {
        const char *names[kCols] = {"npes", "nres", "nzp", "nfid", "name", "nyzln", "nyzlk",
                                    "tip_el", "kod_el", "dl", "tip_nagr", "nagr", "tg_tp",
                                    "tip_graf", "kbal", "uchet_top", "podkt", "podkn", "ind_tg",
                                    "ind_graf", "key"};
        QVector<int> v;
        for (const char *n : names)
            v << attrUchFid.indexOf(QLatin1String(n));
        return v;
    }();
    return c;
}

// Position in this array is the Text value: addText stores by it and text() looks names up by it,
// so the two orders must agree.
const Col kTextSource[SectionTable::TextCount] = {cName, cOff, cKind, cLen, cLoadKind, cLoad,
                                                  cTg, cOffLV, cKey, cMeter, cOwnTg};

// A value of a text row.
struct TextValue {
    // Borrowed from the row or from a static empty string, so a TextValue must not outlive the row
    // it was made from.
    const QString *s;
    bool is(char c) const { return s->size() == 1 && s->at(0) == QLatin1Char(c); }
    double number() const { return calc::num(*s); }
    int integer() const { return calc::integer(*s); }
    QString text() const { return *s; }
};

// A value straight from the bytes: plain bytes (no entity, no white space to
// normalise or trim) are read as they stand, anything else as the reader
// decodes it.
struct RawValue {
    // A null b marks an attribute not met yet; one given with an empty value has b equal to e, but
    // not null.
    const char *b = nullptr, *e = nullptr;
    bool plain() const
    {
        // Must precede the next test, which reads e[-1].
        if (b == e)
            return true;
        if (*b == ' ' || e[-1] == ' ')
            return false;
        for (const char *q = b; q < e; ++q)
            if (*q == '&' || *q == '\t' || *q == '\n' || *q == '\r')
                return false;
        return true;
    }
    QString decoded() const
    {
        RawAttr a{nullptr, 0, b, e};
        return a.value();
    }
    bool is(char c) const
    {
        // A single byte cannot be an entity, so it is compared directly. A longer value can still
        // match once decoded, as &#49; does for 1.
        if (e - b == 1)
            return *b == c;
        return !plain() && decoded() == QString(QLatin1Char(c));
    }
    // digits with an optional sign and fraction: read here (correctly
    // rounded, as the text reader's conversion); anything else through it
    static bool decimal(const char *p, const char *q, bool fraction)
    {
        // Takes -12.5 and 007, and refuses +5, 12., .5 and 1e3, which then go the slower way. The
        // whole range must be used up, so trailing characters refuse it too.
        if (p < q && *p == '-')
            ++p;
        const char *d = p;
        while (p < q && *p >= '0' && *p <= '9')
            ++p;
        if (p == d)
            return false;
        if (p < q && fraction && *p == '.') {
            const char *f = ++p;
            while (p < q && *p >= '0' && *p <= '9')
                ++p;
            if (p == f)
                return false;
        }
        return p == q;
    }
    double number() const
    {
        // from_chars takes an explicit end, which matters because the bytes are followed by the
        // closing quote and not by a terminator. An empty value fails decimal() and is left to
        // calc::num.
        if (e - b <= 24 && decimal(b, e, true)) {
            double v = 0;
            if (std::from_chars(b, e, v).ec == std::errc())
                return v;
        }
        return calc::num(decoded());
    }
    int integer() const
    {
        // Nine characters reach at most 999999999, which fits an int; longer values, and those
        // with a fraction, go to calc::integer.
        if (e - b <= 9 && decimal(b, e, false)) {
            int v = 0;
            if (std::from_chars(b, e, v).ec == std::errc())
                return v;
        }
        return calc::integer(decoded());
    }
    QString text() const { return plain() ? QString::fromUtf8(b, int(e - b)) : decoded(); }
};

// Distinct texts by id.
struct Interner {
    QStringList texts;
    QHash<QString, int> ids;
    // The id is the position in texts, so texts.at(id) gives the text back, and walking texts in
    // order visits the ids 0, 1, 2 and so on.
    int id(const QString &t)
    {
        auto it = ids.constFind(t);
        if (it != ids.constEnd())
            return it.value();
        ids.insert(t, texts.size());
        texts.append(t);
        return texts.size() - 1;
    }
};

// Raw values interned by their bytes while plain (no QString made for a
// value met before); the ids are those of the texts.
struct RawInterner {
    Interner in;
    QHash<QByteArray, int> raw;
    // The previous plain value: neighbouring rows that repeat it are settled by one memcmp,
    // without hashing.
    QByteArray lastRaw;
    int last = -1;
    int id(const RawValue &v)
    {
        const int len = int(v.e - v.b);
        if (last >= 0 && len == lastRaw.size() && memcmp(v.b, lastRaw.constData(), size_t(len)) == 0)
            return last;
        // A value that needs decoding bypasses the byte table but shares the text ids, so &#65;
        // and A get the same one. Setting last to -1 turns off the shortcut for the next call.
        if (!v.plain())
            return last = -1, in.id(v.decoded());
        // This key borrows the document's bytes for the lookup alone; what is stored below is a
        // deep copy.
        const QByteArray key = QByteArray::fromRawData(v.b, len);
        auto it = raw.constFind(key);
        int i;
        if (it != raw.constEnd()) {
            i = it.value();
        } else {
            i = in.id(v.text());
            raw.insert(QByteArray(v.b, len), i);
        }
        lastRaw = QByteArray(v.b, len);
        return last = i;
    }
};

}  // namespace

// Rows appended one by one (texts or raw values), ids local to the builder.
struct SectionTable::Builder {
    std::shared_ptr<SectionTable> t = std::make_shared<SectionTable>();
    Interner brands, graphs, keys[4];
    RawInterner rawBrands, rawGraphs, rawKeys[4];
    bool raw = false;
    const char *base = nullptr;  // start of the document (raw rows)

    // Serves both kinds of row. idOf gets the interner number with the value: 0 to 3 for the keys,
    // 4 for the brand, 5 for the graph, the numbering interner() and joinParts use as well.
    template <typename V, typename Id>
    void add(const V *v, Id &&idOf)
    {
        SectionTable &s = *t;
        for (int k = 0; k < 4; ++k)
            s.m_keys[k].append(idOf(k, v[k]));
        s.m_start.append(v[cStart].integer());
        s.m_end.append(v[cEnd].integer());
        s.m_loadKind.append(v[cLoadKind].integer());
        s.m_len.append(v[cLen].number());
        s.m_load.append(v[cLoad].number());
        s.m_tg.append(v[cTg].number());
        s.m_brand.append(idOf(4, v[cBrand]));
        s.m_graph.append(idOf(5, v[cGraph]));
        // The tests are for exact one-character texts, so an absent or blank attribute leaves its
        // flag unset. OwnGraph is the exception: it is set unless one of its two attributes is 0.
        quint16 f = 0;
        if (v[cOff].is('0'))
            f |= Connected;
        if (v[cKind].is('2'))
            f |= Transformer;
        if (v[cKind].is('1'))
            f |= LineColour;
        if (v[cBal].is('1'))
            f |= Consumer;
        if (v[cMeter].is('1'))
            f |= Meter;
        if (v[cOffLV].is('1'))
            f |= OffLV;
        if (v[cOwnTg].is('0'))
            f |= FeederTg;
        if (!v[cIndGraf].is('0') && !v[cGraph].is('0'))
            f |= OwnGraph;
        s.m_flags.append(f);
    }
    void addText(const QStringList &row)
    {
        // Static, as v keeps pointers to it after the loop.
        static const QString empty;
        TextValue v[kCols];
        for (int c = 0; c < kCols; ++c) {
            const int j = columnOf()[c];
            v[c].s = j >= 0 && j < row.size() ? &row.at(j) : &empty;
        }
        add(v, [&](int k, const TextValue &x) {
            return k < 4 ? keys[k].id(*x.s) : (k == 4 ? brands : graphs).id(*x.s);
        });
        for (int i = 0; i < TextCount; ++i)
            t->m_texts[i].append(*v[kTextSource[i]].s);
    }
    void addRaw(const RawValue *v, const char *tag)
    {
        add(v, [&](int k, const RawValue &x) {
            return k < 4 ? rawKeys[k].id(x) : (k == 4 ? rawBrands : rawGraphs).id(x);
        });
        // Text rows keep their strings, raw rows this offset of the tag from the start of the
        // document; 32 bits cover documents below 4 GiB.
        t->m_rowAt.append(quint32(tag - base));
    }
    Interner &interner(int k)
    {
        if (raw)
            return k < 4 ? rawKeys[k].in : (k == 4 ? rawBrands.in : rawGraphs.in);
        return k < 4 ? keys[k] : (k == 4 ? brands : graphs);
    }
};

namespace {

// The scan of one part of uch_fid.xml into a builder.
class SectionScan : public SectionScanPart
{
public:
    // reports: the scan runs in the calling thread and keeps the waiting
    // window moving
    SectionScan(const char *base, const QByteArray &rowElem, bool reports)
        : m_rowElem(rowElem), m_reports(reports)
    {
        b.raw = true;
        b.base = base;
        // In Col order, so that the index of a matched name is also its place in v.
        for (int c = 0; c < kCols; ++c)
            m_names.append(attrUchFid.value(columnOf()[c]).toUtf8());
        m_order = AttrColumns(attrUchFid).names;
    }
    SectionTable::Builder b;
    bool odd = false;  // something the table reader reads otherwise
    SectionTable::Builder &builder() override { return b; }

    // Takes one start tag. Anything but a single root and flat rows sets odd, and read() then
    // discards what the scan has gathered.
    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        ++m_depth;
        // Lengths are compared first, so sameXmlName gets two names of equal length.
        if (len != m_rowElem.size() || !sameXmlName(name, m_rowElem.constData(), len)) {
            // only the root and the rows, as the model's writer writes them
            if (m_depth > 1 || m_seenRoot) {
                odd = true;
                return false;
            }
            m_seenRoot = true;
            return true;
        }
        if (m_inRow || attrs.size() > 64) {
            odd = true;
            return false;
        }
        m_inRow = true;
        RawValue v[kCols];
        for (const RawAttr &a : attrs) {
            // the wanted names, tried at their usual place first
            int c = m_hint < kCols && a.named(m_names[m_hint]) ? m_hint : -1;
            for (int i = 0; c < 0 && i < kCols; ++i)
                if (a.named(m_names[i]))
                    c = i;
            if (c < 0)
                continue;
            if (v[c].b) {  // given twice: the reader decides
                odd = true;
                return false;
            }
            v[c].b = a.vb;
            v[c].e = a.ve;
            m_hint = c + 1;
        }
        m_hint = 0;
        // Gives absent attributes a valid zero-length range, so the RawValue methods need no null
        // check.
        static const char nothing = 0;
        for (RawValue &x : v)
            if (!x.b)
                x.b = x.e = &nothing;  // an absent attribute reads as ""
        // The name starts right after the opening bracket, so name - 1 is the tag's first byte;
        // text() adds the 1 back.
        b.addRaw(v, name - 1);
        if (m_reports && ++m_rows % 8192 == 0)
            WaitProgress(QStringLiteral("Чтение uch_fid.xml"));
        return true;
    }
    void end(const char *) override
    {
        --m_depth;
        // Rows have no child elements, as start() refuses them, so the first end tag after a row's
        // start is the row's own.
        m_inRow = false;
    }
    const QVector<QByteArray> *attrOrder(const char *name, int len) const override
    {
        return len == m_rowElem.size() && sameXmlName(name, m_rowElem.constData(), len)
                   ? &m_order
                   : nullptr;
    }

private:
    QByteArray m_rowElem;
    QVector<QByteArray> m_names, m_order;
    int m_depth = 0, m_hint = 0, m_rows = 0;
    bool m_seenRoot = false, m_inRow = false, m_reports = false;
};

}  // namespace

// Answers from the stored strings if there are any, else parses the row's start tag again on each
// call. For a tag holding name="A" key="7", asking for the key steps over the first pair and
// returns 7.
QString SectionTable::text(int r, Text t) const
{
    if (!m_texts[t].isEmpty())
        return m_texts[t].at(r);
    // the row's start tag as the scan took it: name="value" pairs up to its end
    static const QVector<QByteArray> names = [] {
        QVector<QByteArray> n;
        for (Col c : kTextSource)
            n << attrUchFid.value(columnOf()[c]).toUtf8();
        return n;
    }();
    const QByteArray &want = names[t];
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const char *p = m_bytes.constData() + m_rowAt.at(r) + 1;
    const char *end = m_bytes.constData() + m_bytes.size();
    while (p < end && !space(*p) && *p != '/' && *p != '>')
        ++p;  // the element's name
    while (p < end) {
        while (p < end && space(*p))
            ++p;
        if (p >= end || *p == '/' || *p == '>')
            break;
        const char *nb = p;
        while (p < end && *p != '=' && !space(*p))
            ++p;
        const char *ne = p;
        // Skips the equals sign with any space around it and stops at the opening quote.
        while (p < end && (space(*p) || *p == '='))
            ++p;
        if (p >= end)
            break;
        const char quote = *p++;
        const char *vb = p;
        // Runs to the same kind of quote that opened the value, so a slash, a closing bracket or
        // the other quote inside it does not end the search.
        while (p < end && *p != quote)
            ++p;
        if (ne - nb == want.size() && sameXmlName(nb, want.constData(), int(ne - nb)))
            return RawValue{vb, p}.text();
        ++p;
    }
    return QString();  // an absent attribute reads as ""
}

// Needs m_keys complete and holding the table's final ids, as the index is built from them.
void SectionTable::indexCentres()
{
    m_centres.clear();
    quint64 last = ~quint64(0);
    QVector<int> *bucket = nullptr;
    for (int r = 0; r < size(); ++r) {
        // Three ids packed at 21 bits each, so each must stay below 2097152 or it would run into
        // its neighbour. Ids 0, 1 and 5 give 2097152 + 5 = 2097157.
        const quint64 key = (quint64(m_keys[0][r]) << 42) | (quint64(m_keys[1][r]) << 21)
                            | quint64(m_keys[2][r]);
        // The map is consulted just when the centre changes from one row to the next. The pointer
        // is fetched anew at that moment, so none is used across an insertion.
        if (key != last || !bucket) {
            bucket = &m_centres[key];
            last = key;
        }
        bucket->append(r);
    }
}

QHash<QString, QVector<int>> SectionTable::feedersOf(const QString &npes, const QString &nres,
                                                     const QString &nzp) const
{
    QHash<QString, QVector<int>> out;
    // The texts are turned into ids by a search of the distinct values; one the table does not
    // hold means no such centre and an empty result.
    const int a = m_keyTexts[0].indexOf(npes), b = m_keyTexts[1].indexOf(nres),
              c = m_keyTexts[2].indexOf(nzp);
    if (a < 0 || b < 0 || c < 0)
        return out;
    // Must be packed exactly as in indexCentres. The rows come back in table order within each
    // feeder.
    const quint64 key = (quint64(a) << 42) | (quint64(b) << 21) | quint64(c);
    for (int r : m_centres.value(key))
        out[m_keyTexts[3].at(m_keys[3][r])].append(r);
    return out;
}

std::shared_ptr<const SectionTable> SectionTable::fromRows(const TableRows &rows)
{
    Builder b;
    for (const QStringList &row : rows)
        b.addText(row);
    SectionTable &t = *b.t;
    // With a single builder its local ids are already those of the table, so nothing is mapped.
    for (int k = 0; k < 4; ++k)
        t.m_keyTexts[k] = b.keys[k].texts;
    t.m_brands = b.brands.texts;
    t.m_graphs = b.graphs.texts;
    t.indexCentres();
    return b.t;
}

namespace {

// Runs task(0) ... task(count - 1) on the threads of a large read, each
// task once; task 0's thread tells the waiting window how far they are.
void runTasks(int count, const std::function<void(int)> &task)
{
    // next hands each index to one thread, so a thread with short tasks takes more of them;
    // finished counts completed tasks, in whatever order they end.
    std::atomic<int> next{0}, finished{0};
    runOnThreads(qMin(count, largeFileThreads()), [&](int job) {
        for (int i = next++; i < count; i = next++) {
            task(i);
            const int n = ++finished;
            if (job == 0)
                WaitProgress(QStringLiteral("Чтение uch_fid.xml"), n, count);
        }
    });
}

// dst[at + i] = src[i] for every i.
template <typename T>
void copyInto(T *dst, int at, const QVector<T> &src)
{
    std::copy(src.constBegin(), src.constEnd(), dst + at);
}

// dst[at + i] = map[ids[i]] for every i.
void mapInto(int *dst, int at, const QVector<int> &ids, const QVector<int> &map)
{
    // The ids are positions in map, unchecked here, so map needs an entry for each local id.
    const int *m = map.constData();
    const int *from = ids.constData();
    for (int i = 0, n = ids.size(); i < n; ++i)
        dst[at + i] = m[from[i]];
}

}  // namespace

// The scanned parts as one table, their ids mapped onto the ids of the
// whole. Several threads fill the arrays (each part into its own range)
// and free the parts, so no step of the windows' thread grows with the
// rows.
std::shared_ptr<SectionTable> SectionTable::joinParts(std::vector<std::unique_ptr<SectionScanPart>> &parts)
{
    auto t = std::make_shared<SectionTable>();
    const int n = int(parts.size());
    // the distinct texts (brands, graphs, keys: few) in part order
    Interner ids[6];
    std::vector<std::array<QVector<int>, 6>> maps(parts.size());
    // First row of each part in the whole: parts of 100, 50 and 70 rows give 0, 100, 150 and 220,
    // the last being the row count.
    QVector<int> at(n + 1, 0);
    for (int p = 0; p < n; ++p) {
        Builder &b = parts[p]->builder();
        // Texts are walked in local id order, so maps[p][k] at a local id is the joined id. If
        // part 0 has X, Y and part 1 has Y, Z, the map of part 1 is 1, 2.
        for (int k = 0; k < 6; ++k)
            for (const QString &text : b.interner(k).texts)
                maps[p][k].append(ids[k].id(text));
        at[p + 1] = at[p] + b.t->size();
    }
    const int rows = at[n];
    // the arrays sized by threads (sizing fills them), then filled part by part
    QVector<int> *ints[] = {&t->m_keys[0], &t->m_keys[1], &t->m_keys[2], &t->m_keys[3],
                            &t->m_start,   &t->m_end,     &t->m_loadKind, &t->m_brand,
                            &t->m_graph};
    QVector<double> *doubles[] = {&t->m_len, &t->m_load, &t->m_tg};
    const int nInts = int(sizeof ints / sizeof *ints), nDoubles = int(sizeof doubles / sizeof *doubles);
    // One task per array, with the last two for m_flags and m_rowAt. Sizing must be over before
    // the pointers below are taken, because resize may move the data.
    runTasks(nInts + nDoubles + 2, [&](int i) {
        if (i < nInts)
            ints[i]->resize(rows);
        else if (i < nInts + nDoubles)
            doubles[i - nInts]->resize(rows);
        else if (i == nInts + nDoubles)
            t->m_flags.resize(rows);
        else
            t->m_rowAt.resize(rows);
    });
    int *key[4];
    for (int k = 0; k < 4; ++k)
        key[k] = t->m_keys[k].data();
    int *start = t->m_start.data(), *end = t->m_end.data(), *loadKind = t->m_loadKind.data(),
        *brand = t->m_brand.data(), *graph = t->m_graph.data();
    double *len = t->m_len.data(), *load = t->m_load.data(), *tg = t->m_tg.data();
    quint16 *flags = t->m_flags.data();
    quint32 *rowAt = t->m_rowAt.data();
    // Part p writes rows at[p] up to at[p + 1], so the threads never touch the same element and
    // need no lock.
    runTasks(n, [&](int p) {
        const SectionTable &s = *parts[p]->builder().t;
        const int r = at[p];
        for (int k = 0; k < 4; ++k)
            mapInto(key[k], r, s.m_keys[k], maps[p][k]);
        mapInto(brand, r, s.m_brand, maps[p][4]);
        mapInto(graph, r, s.m_graph, maps[p][5]);
        copyInto(start, r, s.m_start);
        copyInto(end, r, s.m_end);
        copyInto(loadKind, r, s.m_loadKind);
        copyInto(len, r, s.m_len);
        copyInto(load, r, s.m_load);
        copyInto(tg, r, s.m_tg);
        copyInto(flags, r, s.m_flags);
        copyInto(rowAt, r, s.m_rowAt);
        // Has to be the last step of the task, as s refers into the part being freed.
        parts[p].reset();  // freed here, not on the windows' thread
    });
    for (int k = 0; k < 4; ++k)
        t->m_keyTexts[k] = ids[k].texts;
    t->m_brands = ids[4].texts;
    t->m_graphs = ids[5].texts;
    // Returned without m_bytes and the centre index; the caller sets both before the table is
    // used.
    return t;
}

std::shared_ptr<const SectionTable> SectionTable::read(const QStringList &owner, TableRead *status)
{
    // one object's rows: through the owner index beside the file, or its scan
    if (!owner.isEmpty())
        return fromRows(ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", owner, status));
    return read(status);
}

std::shared_ptr<const SectionTable> SectionTable::read(TableRead *status)
{
    const QString path = Lorva_PATH + "uch_fid.xml";
    QByteArray data;
    if (readXmlFile(path, &data) == XmlFile::Ok) {
        WaitProgress("Чтение uch_fid.xml");
        const QByteArray rowElem("UCH_FID");
        // The parts number one more than the cuts, and the vector gets its full size now so that
        // handlerOf just fills its own slot.
        const QVector<qint64> cuts = xmlRowCuts(data, rowElem);
        std::vector<std::unique_ptr<SectionScanPart>> parts(cuts.size() + 1);
        bool done = false;
        if (!cuts.isEmpty()) {
            auto handlerOf = [&](int k) {
                auto *scan = new SectionScan(data.constData(), rowElem, k == 0);
                parts[k].reset(scan);
                return scan;
            };
            // One part that is missing or odd rejects the whole joined scan, since its rows would
            // be lost or read differently.
            done = scanXmlInParts(data, rowElem, cuts, handlerOf) == XmlScan::Done;
            for (const auto &p : parts)
                done = done && p && !static_cast<const SectionScan &>(*p).odd;
        }
        // Reached with no cuts as well as after a failed scan in parts. The file is then scanned
        // whole from the start, with none of the earlier rows kept.
        if (!done) {
            parts.clear();
            parts.resize(1);
            auto *scan = new SectionScan(data.constData(), rowElem, true);
            parts[0].reset(scan);
            done = scanXml(data, *scan) == XmlScan::Done && !scan->odd;
        }
        if (done) {
            auto t = joinParts(parts);
            // text() needs these bytes for as long as the table lives; the row offsets count from
            // their beginning.
            t->m_bytes = data;
            WaitProgress(QStringLiteral("Чтение uch_fid.xml"));
            // Comes after the join because the centre keys are made from the joined ids.
            t->indexCentres();
            if (status)
                *status = TableRead::Complete;
            WaitProgress(QStringLiteral("Чтение uch_fid.xml"));
            return t;
        }
    }
    // anything else: the table reader, its messages and status
    return fromRows(ReadShablonXML("uch_fid", attrUchFid, "UCH_FID", status));
}

}  // namespace calc
