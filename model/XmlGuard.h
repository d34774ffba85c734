#pragma once
// What every XML reader and writer of the program shares: the bounds that
// keep a reading linear in the size of the file, and text that XML can carry.
#include <QByteArray>
#include <QString>
#include <QVector>

#include "Threads.h"  // runOnThreads, largeFileThreads

#include <functional>
#include <memory>

class QBuffer;
class QXmlStreamReader;

// At most this many attributes per element: a reader compares the names of
// one element pairwise, so more would make a small file take minutes.
constexpr int kXmlMaxAttributes = 64;
// Larger files are not read at all: the readers hold a file in one
// QByteArray (at most 2 GiB in Qt 5) and take about 2.4 bytes per byte of
// it. Every writer checks this bound before it writes (xmlWriteRefusal).
constexpr qint64 kXmlMaxFileBytes = qint64(1536) << 20;
// A document in another encoding than UTF-8 is decoded whole into a QString
// (at most 2^30 characters): larger ones are not read.
constexpr qint64 kXmlMaxDecodedBytes = qint64(512) << 20;

// The bound of files in force: kXmlMaxFileBytes unless a test lowered it.
qint64 xmlMaxFileBytes();
// Test seam: lowers the bound (bytes <= 0: back to kXmlMaxFileBytes).
void setXmlMaxFileBytes(qint64 bytes);

// Why the readers would refuse an XML document (content beginning with an
// XML declaration) made of these pieces, or empty when they would take it:
// every writer asks before it writes, so that nothing is written that
// could not be read again.
QString xmlWriteRefusal(const QVector<QByteArray> &pieces);
// The same for a document of size bytes that begins with pieces.
QString xmlWriteRefusal(const QVector<QByteArray> &pieces, qint64 size);
// The same for a document of about this many bytes (an estimate made before
// the document is): empty when the readers would take it.
QString xmlSizeRefusal(qint64 size);

enum class XmlFile {
    Ok,
    Missing,   // no such file (or a folder at its name)
    TooLarge,  // beyond xmlMaxFileBytes()
    ReadError  // the file could not be read whole, or not at all (a FIFO,
               // socket or device at its name, no permission): error says why
};

// Reads a whole XML file within the size bound; error receives the reason.
// Never waits on a FIFO (openRegularFile in FileUtil.h).
// A large file is read into the buffer of the previous large read when
// nobody holds that any more (data must then only be read, not changed).
XmlFile readXmlFile(const QString &path, QByteArray *data, QString *error = nullptr);

// The document for QXmlStreamReader with its work bounded. An element with
// more than kXmlMaxAttributes attributes or a DOCTYPE (no DTD is processed)
// ends the document there: the reader sees the part before it, and finish
// gives it the error, as at any other damage. A document in another
// encoding than UTF-8 is decoded first.
//
//     const XmlInput input(data);
//     QXmlStreamReader xml;
//     input.attach(xml);
//     while (!xml.atEnd()) { ... }
//     input.finish(xml);   // then xml.hasError() as usual
class XmlInput
{
public:
    explicit XmlInput(const QByteArray &data);
    ~XmlInput();
    // Gives the document to the reader (call once, on a new reader).
    void attach(QXmlStreamReader &xml) const;
    // After a reading that went to the end of what it was given: the reader
    // takes the error of a cut document (unless it met one of its own
    // before). A reading stopped early is left alone.
    void finish(QXmlStreamReader &xml) const;
    // After the reading: empty when the whole document was read, else why
    // and where it stopped.
    QString error(const QXmlStreamReader &xml) const;
    // The bound that cut the document (empty when none did).
    const QString &cutReason() const { return m_reason; }

private:
    QByteArray m_bytes;  // UTF-8 (or undecodable) document, possibly cut
    mutable std::unique_ptr<QBuffer> m_device;  // m_bytes, for the reader
    QString m_text;      // decoded document of another encoding, possibly cut
    bool m_decoded = false;
    QString m_reason;
    qint64 m_cutLine = 0;
};

// The reader's error in the user's words, in Russian ("закрывающий тег не
// совпадает с открывающим"), whatever the language of Qt's own text.
QString xmlErrorInWords(const QXmlStreamReader &xml);

// Where a document breaks the bounds: the offset of the offending markup in
// units (bytes or UTF-16 units), -1 when it does not; reason says what.
qint64 xmlBoundsViolation(const char *data, qint64 size, QString *reason);
qint64 xmlBoundsViolation(const QString &text, QString *reason);

// True when every character of text may stand in an XML document.
bool isXmlSafe(const QString &text);
// text with every character XML cannot carry (a lone surrogate, U+FFFE,
// U+FFFF, a control character other than tab, line feed and carriage
// return) replaced by U+FFFD.
QString xmlSafeText(const QString &text);
