#pragma once
// One-pass reader of the plain XML documents the scheme writers produce:
// start elements with their attributes, straight from the bytes. Anything
// else (comments, DOCTYPE, CDATA, text, another encoding, doubtful
// characters) and every malformed document are left to QXmlStreamReader:
// the scan then answers Unsupported and the caller reads the document again
// with it.
#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

struct RawAttr {
    const char *nb;  // name
    int nl;
    const char *vb;  // value between the quotes, undecoded
    const char *ve;
    bool named(const QByteArray &name) const;
    // the value with entities replaced, white space normalised and trimmed
    QString value() const;
};
using RawAttrs = QVarLengthArray<RawAttr, 12>;

class XmlScanHandler
{
public:
    virtual ~XmlScanHandler() = default;
    // A start element; false stops the scan.
    virtual bool start(const char *name, int len, const RawAttrs &attrs) = 0;
};

enum class XmlScan {
    Done,        // the whole document was read and is well-formed
    Stopped,     // the handler stopped; everything before was well-formed
    Unsupported  // read the document with QXmlStreamReader instead
};

XmlScan scanXml(const QByteArray &data, XmlScanHandler &handler);

// Number of elements named name in a well-formed document; -1 when the
// document is malformed.
int countXmlElements(const QByteArray &data, const QByteArray &name);
