#include "XmlScan.h"

#include "XmlGuard.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool nameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool nameChar(unsigned char c)
{
    return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Length of the valid UTF-8 sequence at p (lead byte >= 0x80), 0 when invalid.
int utf8Length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    int n;
    unsigned int cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF))
        || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

// Code of the entity between & and ; (0 when not supported).
unsigned int entityCode(const char *b, const char *e)
{
    const QByteArray ent = QByteArray::fromRawData(b, int(e - b));
    if (ent == "amp") return '&';
    if (ent == "lt") return '<';
    if (ent == "gt") return '>';
    if (ent == "quot") return '"';
    if (ent == "apos") return '\'';
    if (!ent.startsWith('#') || ent.size() < 2)
        return 0;
    bool ok = false;
    const uint code = ent.startsWith("#x") ? ent.mid(2).toUInt(&ok, 16) : ent.mid(1).toUInt(&ok, 10);
    if (!ok || (code < 0x20 && code != 9 && code != 10 && code != 13) || code > 0x10FFFF
        || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
        return 0;
    return code;
}

// An attribute value this scan can take: no "<", no control characters,
// known entities, valid UTF-8.
// True when none of the 8 bytes of w is below 0x20, at or above 0x80, '&'
// or '<': such a word needs no closer look.
inline bool plainWord(quint64 w)
{
    const quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto hasZero = [&](quint64 x) { return (x - ones) & ~x & highs; };
    if (w & highs)
        return false;
    // bytes below 0x20: adding 0x60 leaves them without the high bit
    if (~(w + 0x6060606060606060ull) & highs)
        return false;
    return !hasZero(w ^ (ones * '&')) && !hasZero(w ^ (ones * '<'));
}

bool valueOk(const char *b, const char *e)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(e);
    while (end - p >= 8) {
        quint64 w;
        memcpy(&w, p, 8);
        if (!plainWord(w))
            break;
        p += 8;
    }
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c == '<' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
                return false;
            if (c == '&') {
                const unsigned char *semi = static_cast<const unsigned char *>(
                    memchr(p, ';', size_t(end - p)));
                if (!semi || !entityCode(reinterpret_cast<const char *>(p + 1),
                                         reinterpret_cast<const char *>(semi)))
                    return false;
                p = semi + 1;
                continue;
            }
            ++p;
        } else {
            const int n = utf8Length(p, end);
            if (!n)
                return false;
            p += n;
        }
    }
    return true;
}

} // namespace

namespace {

// UTF-8 to UTF-16 keeping a leading U+FEFF, which QString::fromUtf8 drops.
QString fromUtf8Kept(const char *b, int n)
{
    QString out;
    while (n >= 3 && memcmp(b, "\xEF\xBB\xBF", 3) == 0) {
        out += QChar(0xFEFF);
        b += 3;
        n -= 3;
    }
    return out.isEmpty() ? QString::fromUtf8(b, n) : out + QString::fromUtf8(b, n);
}

// The UTF-8 bytes of a code point (QString::fromUcs4 would drop a U+FEFF).
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// Name hash for the duplicate check.
uint nameHash(const char *b, int n)
{
    uint h = 2166136261u;
    for (int i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(b[i])) * 16777619u;
    return h;
}

// The attribute names of one element: pairwise for a few, by hash beyond.
class NameSet
{
public:
    NameSet() { std::fill(std::begin(m_slots), std::end(m_slots), -1); }
    // only the slots the last element took are emptied
    void clear()
    {
        for (int i = 0; i < m_usedCount; ++i)
            m_slots[m_used[i]] = -1;
        m_usedCount = 0;
        m_hashed = false;
    }
    // false when a is already among attrs
    bool add(const RawAttrs &attrs, const RawAttr &a)
    {
        if (!m_hashed) {
            for (const RawAttr &o : attrs)
                if (o.nl == a.nl && sameXmlName(o.nb, a.nb, a.nl))
                    return false;
            if (attrs.size() < kPairwise)
                return true;
            // from now on by hash
            m_hashed = true;
            for (int i = 0; i < attrs.size(); ++i)
                insert(attrs, i);
            return true;
        }
        const uint h = nameHash(a.nb, a.nl);
        for (uint k = h & kMask;; k = (k + 1) & kMask) {
            const int i = m_slots[k];
            if (i < 0)
                break;
            const RawAttr &o = attrs[i];
            if (o.nl == a.nl && sameXmlName(o.nb, a.nb, a.nl))
                return false;
        }
        return true;
    }
    // records the last attribute of attrs (after add said it is new)
    void added(const RawAttrs &attrs)
    {
        if (m_hashed)
            insert(attrs, attrs.size() - 1);
    }

private:
    static constexpr int kPairwise = 8;
    static constexpr uint kMask = 255;  // more than twice kXmlMaxAttributes slots
    void insert(const RawAttrs &attrs, int i)
    {
        const RawAttr &a = attrs[i];
        uint k = nameHash(a.nb, a.nl) & kMask;
        while (m_slots[k] >= 0)
            k = (k + 1) & kMask;
        m_slots[k] = i;
        m_used[m_usedCount++] = int(k);
    }
    bool m_hashed = false;
    int m_slots[kMask + 1];
    int m_used[kMask + 1];
    int m_usedCount = 0;
};

} // namespace

AttrColumns::AttrColumns(const QStringList &attrs)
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

int AttrColumns::find(const RawAttr &a, int hint) const
{
    if (hint >= 0 && hint < names.size() && a.named(names[hint]))
        return hint;
    for (int k = 0; k < names.size(); ++k)
        if (a.named(names[k]))
            return k;
    return -1;
}

QString ColumnTexts::text(const RawAttr &a)
{
    const int len = int(a.ve - a.vb);
    if (m_hasLast && len == m_lastRaw.size()
        && memcmp(a.vb, m_lastRaw.constData(), size_t(len)) == 0)
        return m_last;
    QString value;
    if (len <= kShort) {
        const QByteArray raw = QByteArray::fromRawData(a.vb, len);
        auto it = m_short.constFind(raw);
        if (it != m_short.constEnd()) {
            value = it.value();
        } else {
            value = a.value();
            if (m_short.size() < kMaxShort)
                m_short.insert(QByteArray(a.vb, len), value);
        }
    } else {
        value = a.value();
    }
    // the buffer is kept: no allocation per value
    m_lastRaw.resize(len);
    if (len)
        memcpy(m_lastRaw.data(), a.vb, size_t(len));
    m_last = value;
    m_hasLast = true;
    return value;
}

QString RawAttr::value() const
{
    return untrimmed().trimmed();
}

QString RawAttr::untrimmed() const
{
    bool plain = true;
    for (const char *q = vb; q < ve; ++q)
        if (*q == '&' || *q == '\t' || *q == '\n' || *q == '\r') {
            plain = false;
            break;
        }
    if (plain)
        return fromUtf8Kept(vb, int(ve - vb));
    QByteArray buf;
    buf.reserve(int(ve - vb));
    for (const char *q = vb; q < ve; ++q) {
        const char c = *q;
        if (c == '\r') {
            if (q + 1 < ve && q[1] == '\n')
                ++q;
            buf.append(' ');
        } else if (c == '\n' || c == '\t') {
            buf.append(' ');
        } else if (c == '&') {
            const char *semi = static_cast<const char *>(memchr(q, ';', size_t(ve - q)));
            const char32_t ch = semi ? entityCode(q + 1, semi) : 0;
            if (ch)
                appendUtf8(buf, ch);
            q = semi ? semi : ve;
        } else {
            buf.append(c);
        }
    }
    return fromUtf8Kept(buf.constData(), buf.size());
}

namespace {

// Where the markup of a document starts: behind the BOM and the declaration
// (version 1.0 and, when named, UTF-8); nullptr for a declaration this scan
// does not take.
const char *afterProlog(const QByteArray &data)
{
    const char *p = data.constData();
    const char *const end = p + data.size();
    if (data.startsWith("\xEF\xBB\xBF"))
        p += 3;
    // the declaration, when there is one, comes first
    if (end - p >= 6 && memcmp(p, "<?xml", 5) == 0 && isSpace(p[5])) {
        const QByteArray rest = QByteArray::fromRawData(p, int(end - p));
        const int close = rest.indexOf("?>");
        if (close < 0)
            return nullptr;
        static const QRegularExpression form(
            "^<\\?xml\\s+version\\s*=\\s*([\"'])1\\.0\\1"
            "(\\s+encoding\\s*=\\s*([\"'])[Uu][Tt][Ff]-8\\3)?\\s*$");
        // every byte counts: a NUL must not end the text checked
        if (!form.match(QString::fromLatin1(rest.constData(), close)).hasMatch())
            return nullptr;
        p += close + 2;
    }
    return p;
}

// What a scan of tags leaves open. A part of a document cut between two rows
// of the root starts inside the root, whose name it does not know: base
// stands for it until a close tag ends it (baseClose receives its name).
struct TagState {
    QVector<QByteArray> stack;
    bool base = false;
    QByteArray baseClose;
    bool rootDone = false;
    bool open() const { return !stack.isEmpty() || base; }
};

// Tags and blanks of [p, end), nothing else. Done when the range ends
// between two tags (whether the document is whole is the caller's check).
XmlScan scanTags(const char *p, const char *const end, XmlScanHandler &handler, TagState &st)
{
    QVector<QByteArray> &stack = st.stack;
    RawAttrs attrs;
    NameSet names;
    while (true) {
        while (p < end && isSpace(*p))
            ++p;
        if (p >= end)
            break;
        // only tags: any text, a second root or anything after the root is left over
        if (*p != '<' || st.rootDone || p + 1 >= end)
            return XmlScan::Unsupported;
        ++p;
        if (*p == '/') {
            const char *nb = ++p;
            while (p < end && nameChar(static_cast<unsigned char>(*p)))
                ++p;
            const int len = int(p - nb);
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end || *p != '>')
                return XmlScan::Unsupported;
            if (!stack.isEmpty()) {
                if (stack.last().size() != len
                    || memcmp(stack.last().constData(), nb, size_t(len)) != 0)
                    return XmlScan::Unsupported;
                stack.removeLast();
            } else if (st.base) {
                st.baseClose = QByteArray(nb, len);
                st.base = false;
            } else {
                return XmlScan::Unsupported;
            }
            ++p;
            st.rootDone = !st.open();
            handler.end(p);
            continue;
        }
        if (!nameStart(static_cast<unsigned char>(*p)))
            return XmlScan::Unsupported;  // comment, declaration, instruction
        const char *nb = p;
        while (p < end && nameChar(static_cast<unsigned char>(*p)))
            ++p;
        const int nameLen = int(p - nb);
        attrs.clear();
        names.clear();
        const QVector<QByteArray> *order = handler.attrOrder(nb, nameLen);
        bool inOrder = order != nullptr;
        bool closed = false;
        while (true) {
            const char *before = p;
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end)
                return XmlScan::Unsupported;
            if (*p == '/') {
                if (p + 1 >= end || p[1] != '>')
                    return XmlScan::Unsupported;
                p += 2;
                closed = true;
                break;
            }
            if (*p == '>') {
                ++p;
                break;
            }
            if (p == before || !nameStart(static_cast<unsigned char>(*p)))
                return XmlScan::Unsupported;
            RawAttr a;
            a.nb = p;
            while (p < end && nameChar(static_cast<unsigned char>(*p)))
                ++p;
            a.nl = int(p - a.nb);
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end || *p != '=')
                return XmlScan::Unsupported;
            ++p;
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end || (*p != '"' && *p != '\''))
                return XmlScan::Unsupported;
            const char quote = *p++;
            a.vb = p;
            a.ve = static_cast<const char *>(memchr(p, quote, size_t(end - p)));
            if (!a.ve || !valueOk(a.vb, a.ve))
                return XmlScan::Unsupported;
            p = a.ve + 1;
            if (attrs.size() >= kXmlMaxAttributes)
                return XmlScan::Unsupported;  // too many to be a row
            if (inOrder) {
                const int i = attrs.size();
                if (i < order->size() && a.nl == order->at(i).size()
                    && memcmp(a.nb, order->at(i).constData(), size_t(a.nl)) == 0) {
                    attrs.append(a);
                    continue;
                }
                // out of the usual order: from here on checked against all
                // names so far (the set, still empty, compares them pairwise)
                inOrder = false;
            }
            // an attribute given twice
            if (!names.add(attrs, a))
                return XmlScan::Unsupported;
            attrs.append(a);
            names.added(attrs);
        }
        if (!handler.start(nb, nameLen, attrs))
            return XmlScan::Stopped;
        if (!closed) {
            stack.append(QByteArray(nb, nameLen));
        } else {
            if (!st.open())
                st.rootDone = true;
            handler.end(p);
        }
    }
    return XmlScan::Done;
}

// A cut is a start tag of the row element: "<", the name, then a blank,
// "/" or ">".
bool rowTagAt(const char *p, const char *end, const QByteArray &rowElem)
{
    const int n = rowElem.size();
    if (end - p < n + 2 || *p != '<' || memcmp(p + 1, rowElem.constData(), size_t(n)) != 0)
        return false;
    const char c = p[1 + n];
    return c == ' ' || c == '/' || c == '>' || c == '\t' || c == '\n' || c == '\r';
}

qint64 g_partBytes = 0;  // 0: by the document's size
std::atomic<qint64> g_partScans{0};

constexpr qint64 kMinPartBytes = qint64(8) << 20;
constexpr int kMaxParts = 256;

int scanThreads()
{
    return largeFileThreads();
}

} // namespace

XmlScan scanXml(const QByteArray &data, XmlScanHandler &handler)
{
    const char *p = afterProlog(data);
    if (!p)
        return XmlScan::Unsupported;
    TagState st;
    const XmlScan r = scanTags(p, data.constData() + data.size(), handler, st);
    if (r != XmlScan::Done)
        return r;
    return st.rootDone ? XmlScan::Done : XmlScan::Unsupported;
}

void setXmlPartBytes(qint64 bytes)
{
    g_partBytes = bytes;
}

qint64 xmlPartScans()
{
    return g_partScans.load();
}

QVector<qint64> xmlRowCuts(const QByteArray &data, const QByteArray &rowElem)
{
    QVector<qint64> cuts;
    const qint64 size = data.size();
    const int parts = int(g_partBytes > 0 ? qMin<qint64>(kMaxParts, size / g_partBytes)
                                          : qMin<qint64>(scanThreads(), size / kMinPartBytes));
    if (rowElem.isEmpty() || parts < 2)
        return cuts;
    const char *const b = data.constData();
    const char *const end = b + size;
    for (int k = 1; k < parts; ++k) {
        const qint64 from = qMax(size * k / parts, cuts.isEmpty() ? 1 : cuts.last() + 1);
        const char *p = b + from;
        while ((p = static_cast<const char *>(memchr(p, '<', size_t(end - p)))) != nullptr
               && !rowTagAt(p, end, rowElem))
            ++p;
        if (!p)
            break;
        cuts.append(p - b);
    }
    return cuts;
}

XmlScan scanXmlInParts(const QByteArray &data, const QByteArray &rowElem,
                       const QVector<qint64> &cuts, const XmlPartHandler &handlerOf)
{
    const int parts = cuts.size() + 1;
    const char *const b = data.constData();
    const char *const first = afterProlog(data);
    if (!first)
        return XmlScan::Unsupported;
    for (int k = 0; k < cuts.size(); ++k)
        if (cuts[k] <= (k ? cuts[k - 1] : first - b) || cuts[k] >= data.size())
            return XmlScan::Unsupported;
    std::vector<TagState> states(static_cast<size_t>(parts));
    std::vector<XmlScan> results(size_t(parts), XmlScan::Unsupported);
    std::atomic<int> next{0};
    // the first part by the calling thread (its handler may tell the
    // waiting window how far it is), the others by whichever thread is free
    auto scanPart = [&](int k) {
        const char *from = k == 0 ? first : b + cuts[k - 1];
        const char *to = k + 1 < parts ? b + cuts[k] : b + data.size();
        states[size_t(k)].base = k > 0;
        XmlScanHandler *handler = handlerOf(k);
        if (handler)
            results[size_t(k)] = scanTags(from, to, *handler, states[size_t(k)]);
    };
    auto work = [&] {
        for (int k; (k = next.fetch_add(1)) < parts;)
            scanPart(k);
    };
    next = 1;
    runOnThreads(qMin(scanThreads(), parts), [&](int t) {
        if (t == 0)
            scanPart(0);
        work();
    });
    // the parts join into the document scanXml reads: the root opens in the
    // first part and is the only element open at every cut (so no row is),
    // and the last part closes it
    for (int k = 0; k < parts; ++k)
        if (results[size_t(k)] != XmlScan::Done)
            return XmlScan::Unsupported;
    const TagState &head = states[0];
    if (head.rootDone || head.stack.size() != 1 || head.stack[0] == rowElem)
        return XmlScan::Unsupported;
    for (int k = 1; k < parts; ++k) {
        const TagState &st = states[size_t(k)];
        if (!st.stack.isEmpty())
            return XmlScan::Unsupported;
        if (k + 1 < parts ? !st.base : (!st.rootDone || st.baseClose != head.stack[0]))
            return XmlScan::Unsupported;
    }
    ++g_partScans;
    return XmlScan::Done;
}

namespace {
class ElementCounter : public XmlScanHandler
{
public:
    explicit ElementCounter(const QByteArray &name) : m_name(name) {}
    bool start(const char *name, int len, const RawAttrs &) override
    {
        if (len == m_name.size() && memcmp(name, m_name.constData(), size_t(len)) == 0)
            ++count;
        return true;
    }
    int count = 0;

private:
    const QByteArray &m_name;
};
} // namespace

int countXmlElements(const QByteArray &data, const QByteArray &name)
{
    ElementCounter counter(name);
    if (scanXml(data, counter) == XmlScan::Done)
        return counter.count;
    const XmlInput input(data);
    QXmlStreamReader xml;
    input.attach(xml);
    const QString wanted = QString::fromUtf8(name);
    int count = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == wanted)
            ++count;
    input.finish(xml);
    return xml.hasError() ? -1 : count;
}
