#pragma once
// One-pass reader of the plain XML documents the scheme writers produce:
// start elements with their attributes, straight from the bytes. Anything
// else (comments, DOCTYPE, CDATA, text, another encoding, doubtful
// characters) and every malformed document are left to QXmlStreamReader:
// the scan then answers Unsupported and the caller reads the document again
// with it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>

#include <functional>

// Names are short: compared here byte by byte, without a call.
inline bool sameXmlName(const char *a, const char *b, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

struct RawAttr {
    const char *nb;  // name
    int nl;
    const char *vb;  // value between the quotes, undecoded
    const char *ve;
    bool named(const QByteArray &name) const
    {
        return nl == name.size() && sameXmlName(nb, name.constData(), nl);
    }
    // the value with entities replaced, white space normalised and trimmed
    QString value() const;
    // the same, not trimmed (as QXmlStreamReader gives it)
    QString untrimmed() const;
};
using RawAttrs = QVarLengthArray<RawAttr, 12>;

// The columns a caller's attribute list fills, by attribute name (a name the
// list holds twice fills both columns).
struct AttrColumns {
    QVector<QByteArray> names;
    QVector<QVector<int>> positions;

    explicit AttrColumns(const QStringList &attrs);
    // index into names, trying the expected position first; -1 for a name
    // the list does not hold
    int find(const RawAttr &a, int hint) const;
};

// Texts of one column shared between rows: a value equal to the row
// before's, or a short value met before, is the same QString (one copy in
// memory for the keys, flags and brands repeated over the rows).
class ColumnTexts
{
public:
    QString text(const RawAttr &a);

private:
    static constexpr int kShort = 12;
    static constexpr int kMaxShort = 4096;
    QHash<QByteArray, QString> m_short;
    QByteArray m_lastRaw;
    QString m_last;
    bool m_hasLast = false;
};

class XmlScanHandler
{
public:
    virtual ~XmlScanHandler() = default;
    // A start element; false stops the scan. The tag begins at name - 1.
    virtual bool start(const char *name, int len, const RawAttrs &attrs) = 0;
    // The element opened last closes; after points behind its end tag (or
    // behind the "/>" of an empty-element tag).
    virtual void end(const char *after) { (void)after; }
    // The attribute names an element of this name usually carries, in their
    // order and pairwise distinct, or nullptr: attributes that come in that
    // order cannot name one attribute twice and are not checked for it.
    virtual const QVector<QByteArray> *attrOrder(const char *name, int len) const
    {
        (void)name;
        (void)len;
        return nullptr;
    }
};

enum class XmlScan {
    Done,        // the whole document was read and is well-formed
    Stopped,     // the handler stopped; everything before was well-formed
    Unsupported  // read the document with QXmlStreamReader instead
};

XmlScan scanXml(const QByteArray &data, XmlScanHandler &handler);

// A large document scanned in parts at once. The cuts are start tags of the
// row element (empty: the document is too small to cut); part k, from cut
// k - 1 to cut k, goes to the handler handlerOf(k) gives, the first part in
// the calling thread (its handler alone may report progress), the others in
// threads of their own (their handlers touch nothing shared). handlerOf(k)
// is called in the thread that scans part k, so that what the handler
// allocates lies apart from the other parts' memory; it lives until the
// call ends. Done when the document is one scanXml takes and every cut lies
// between two tags with only the root open there (which is not a row
// element): the handlers then got the events scanXml gives, in order, each
// its own part's. Anything else is Unsupported: scan the document again with
// scanXml, with fresh handlers.
//
//     const QVector<qint64> cuts = xmlRowCuts(data, "R");
//     std::vector<std::unique_ptr<Part>> parts(cuts.size() + 1);
//     auto handlerOf = [&](int k) { parts[k].reset(new Part(...)); return parts[k].get(); };
//     if (cuts.isEmpty() || scanXmlInParts(data, "R", cuts, handlerOf) != XmlScan::Done)
//         scanXml(data, whole);
using XmlPartHandler = std::function<XmlScanHandler *(int part)>;
QVector<qint64> xmlRowCuts(const QByteArray &data, const QByteArray &rowElem);
XmlScan scanXmlInParts(const QByteArray &data, const QByteArray &rowElem,
                       const QVector<qint64> &cuts, const XmlPartHandler &handlerOf);
// The size of the parts (0: the document in as many parts as there are
// threads, none below 8 MB); a test cuts small documents this way.
void setXmlPartBytes(qint64 bytes);
// Documents taken in parts since the start.
qint64 xmlPartScans();

// Number of elements named name in a well-formed document; -1 when the
// document is malformed.
int countXmlElements(const QByteArray &data, const QByteArray &name);
