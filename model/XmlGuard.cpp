#include "XmlGuard.h"

#include "CommandReads.h"
#include "FileUtil.h"
#include "TableFile.h"
#include "UiSeam.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QVector>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

namespace {

template <typename C>
bool startsWith(const C *p, const C *e, const char *what)
{
    for (; *what; ++what, ++p)
        if (p >= e || *p != C(static_cast<unsigned char>(*what)))
            return false;
    return true;
}

template <typename C>
const C *findChar(const C *p, const C *e, char c)
{
    for (; p < e; ++p)
        if (*p == C(c))
            return p;
    return nullptr;
}

template <>
const char *findChar(const char *p, const char *e, char c)
{
    return p < e ? static_cast<const char *>(memchr(p, c, size_t(e - p))) : nullptr;
}

// First place of what at or after p, nullptr when there is none.
template <typename C>
const C *search(const C *p, const C *e, const char *what)
{
    while ((p = findChar(p, e, what[0])) != nullptr) {
        if (startsWith(p, e, what))
            return p;
        ++p;
    }
    return nullptr;
}

// Walks the markup the way an XML reader divides it (comments, CDATA,
// processing instructions and quoted attribute values can hold "<", ">" and
// "=" freely) and finds the first DOCTYPE or start tag with too many
// attributes. Where the markup is malformed the reader stops by itself, so
// only its well-formed parts need to be exact.
template <typename C>
qint64 violation(const C *const b, const C *const e, QString *reason)
{
    const C *p = b;
    while ((p = findChar(p, e, '<')) != nullptr) {
        const C *const tag = p++;
        if (p >= e)
            break;
        if (*p == C('!')) {
            if (startsWith(p, e, "!--")) {
                p = search(p + 3, e, "-->");
            } else if (startsWith(p, e, "![CDATA[")) {
                p = search(p + 8, e, "]]>");
            } else if (startsWith(p, e, "!DOCTYPE")) {
                if (reason)
                    *reason = "объявление DOCTYPE не допускается";
                return tag - b;
            }
            if (!p)
                break;
            continue;
        }
        if (*p == C('?')) {
            p = search(p + 1, e, "?>");
            if (!p)
                break;
            continue;
        }
        if (*p == C('/'))
            continue;
        int attributes = 0;
        C quote = 0;
        for (; p < e; ++p) {
            const C c = *p;
            if (quote) {
                if (c == quote)
                    quote = 0;
                else if (c == C('<'))
                    break;
            } else if (c == C('"') || c == C('\'')) {
                quote = c;
            } else if (c == C('=')) {
                if (++attributes > kXmlMaxAttributes) {
                    if (reason)
                        *reason = QString("у элемента больше %1 атрибутов").arg(kXmlMaxAttributes);
                    return tag - b;
                }
            } else if (c == C('>') || c == C('<')) {
                break;
            }
        }
    }
    return -1;
}

// The encoding named by the declaration at the start of text, empty when none.
QString declaredEncoding(const QString &text)
{
    if (!text.startsWith(QLatin1String("<?xml")))
        return QString();
    const int close = text.indexOf(QLatin1String("?>"));
    static const QRegularExpression enc("\\sencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1");
    const QRegularExpressionMatch m = enc.match(text.left(close < 0 ? 0 : close));
    return m.hasMatch() ? m.captured(2) : QString();
}

// The codec of a document that is not UTF-8, nullptr for UTF-8 (or an
// encoding no codec knows, which the reader then reports itself).
QTextCodec *foreignCodec(const QByteArray &data)
{
    if (data.size() >= 4) {
        const uchar *u = reinterpret_cast<const uchar *>(data.constData());
        const char *name = nullptr;
        if ((u[0] == 0 && u[1] == 0 && u[2] == 0xFE && u[3] == 0xFF)
            || (u[0] == 0 && u[1] == 0 && u[2] == 0 && u[3] == 0x3C))
            name = "UTF-32BE";
        else if ((u[0] == 0xFF && u[1] == 0xFE && u[2] == 0 && u[3] == 0)
                 || (u[0] == 0x3C && u[1] == 0 && u[2] == 0 && u[3] == 0))
            name = "UTF-32LE";
        else if ((u[0] == 0xFE && u[1] == 0xFF) || (u[0] == 0 && u[1] == 0x3C))
            name = "UTF-16BE";
        else if ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0x3C && u[1] == 0))
            name = "UTF-16LE";
        if (name)
            return QTextCodec::codecForName(name);
    }
    int start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (data.mid(start, 5) != "<?xml")
        return nullptr;
    const int close = data.indexOf("?>", start);
    if (close < 0)
        return nullptr;
    static const QRegularExpression enc("\\sencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1");
    const QRegularExpressionMatch m =
        enc.match(QString::fromLatin1(data.constData() + start, close - start));
    if (!m.hasMatch())
        return nullptr;
    QTextCodec *codec = QTextCodec::codecForName(m.captured(2).toLatin1());
    return codec && codec->mibEnum() != 106 ? codec : nullptr;
}

template <typename C>
qint64 lineAt(const C *b, qint64 offset)
{
    qint64 line = 1;
    for (qint64 i = 0; i < offset; ++i)
        if (b[i] == C('\n'))
            ++line;
    return line;
}

} // namespace

qint64 xmlBoundsViolation(const char *data, qint64 size, QString *reason)
{
    return violation(data, data + size, reason);
}

qint64 xmlBoundsViolation(const QString &text, QString *reason)
{
    const ushort *b = text.utf16();
    return violation(b, b + text.size(), reason);
}

void adviseLargeBuffer(void *data, qint64 size)
{
    const uintptr_t huge = uintptr_t(2) << 20;
    if (size < qint64(8 * huge))
        return;
    const uintptr_t b = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(data) + uintptr_t(size)) & ~(huge - 1);
    if (e > b)
        madvise(reinterpret_cast<void *>(b), e - b, MADV_HUGEPAGE);
}

namespace {
// The buffer of the last large file read. A fresh buffer of a hundred
// megabytes costs a page fault and a cleared page for every page of it; the
// next read takes this one instead once nobody holds it any more.
constexpr int kSpareFrom = 8 << 20;
QByteArray &spareReadBuffer()
{
    static QByteArray buffer;
    return buffer;
}
} // namespace

namespace {

// A file this large is read by several threads at once: the first touch of
// a fresh buffer (the kernel clears every page) and the copy out of the page
// cache then run side by side.
constexpr int kParallelFrom = 32 << 20;

// Reads [0, want) of file into buffer with pread, the first part here (with the
// waiting window told how far), the others in threads. Returns how many bytes
// from the start were read without a gap; the caller reads on from there.
qint64 readInParallel(QFile &file, char *buffer, qint64 want)
{
    const int fd = file.handle();
    if (fd < 0)
        return 0;
    const int parts = largeFileThreads();
    const qint64 step = (want / parts + 4095) & ~qint64(4095);
    QVector<qint64> done(parts, 0);
    auto readPart = [&](int p, bool progress) {
        const qint64 from = qMin(want, p * step), end = qMin(want, from + step);
        qint64 at = from;
        while (at < end) {
            const ssize_t n = ::pread(fd, buffer + at, size_t(qMin<qint64>(end - at, 2 << 20)), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
            if (progress)
                WaitProgress(QString(), at, want);
        }
        done[p] = at - from;
    };
    runOnThreads(parts, [&](int p) { readPart(p, p == 0); });
    qint64 got = 0;
    for (int p = 0; p < parts; ++p) {
        got += done[p];
        if (done[p] < qMin(want, (p + 1) * step) - qMin(want, p * step))
            break;  // a short part: the file ends (or failed) here
    }
    // QFile reads on from its own position
    return file.seek(got) ? got : 0;
}

} // namespace

namespace {

qint64 g_maxFileBytes = kXmlMaxFileBytes;

QString tooLarge(qint64 bound)
{
    return QString("файл больше %1 МБ").arg(bound >> 20);
}

} // namespace

qint64 xmlMaxFileBytes()
{
    return g_maxFileBytes;
}

void setXmlMaxFileBytes(qint64 bytes)
{
    g_maxFileBytes = bytes > 0 ? qMin(bytes, kXmlMaxFileBytes) : kXmlMaxFileBytes;
}

QString xmlWriteRefusal(const QVector<QByteArray> &pieces)
{
    qint64 size = 0;
    for (const QByteArray &p : pieces)
        size += p.size();
    return xmlWriteRefusal(pieces, size);
}

QString xmlWriteRefusal(const QVector<QByteArray> &pieces, qint64 size)
{
    QByteArray head;
    for (const QByteArray &p : pieces)
        if (head.size() < 8)
            head += p.left(8);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    return head.startsWith("<?xml") ? xmlSizeRefusal(size) : QString();
}

QString xmlSizeRefusal(qint64 size)
{
    const qint64 bound = xmlMaxFileBytes();
    if (size <= bound)
        return QString();
    const auto mb = [](qint64 n) { return QString::number((n + (1 << 20) - 1) >> 20); };
    return "файл получился бы размером " + mb(size) + " МБ, а программа читает файлы не больше "
           + QString::number(bound >> 20) + " МБ";
}

XmlFile readXmlFile(const QString &path, QByteArray *data, QString *error)
{
    const qint64 bound = xmlMaxFileBytes();
    QFile file;
    QString why;
    if (!openRegularFile(file, path, &why)) {
        const int code = errno;
        if (error)
            *error = why;
        // a FIFO, socket or device, or a file this user may not read, is
        // there: no table to take as empty, and nothing to be written over it
        // (a folder is no file, and no writer replaces it)
        if (code == ENOENT || code == ENOTDIR || code == EISDIR)
            return XmlFile::Missing;
        noteFilePresent(path);
        return XmlFile::ReadError;
    }
    noteFilePresent(path);
    if (file.size() > bound) {
        if (error)
            *error = tooLarge(bound);
        return XmlFile::TooLarge;
    }
    // as much as the file holds and one byte more, to notice a file that grew
    // (asking for the bound would allocate it on every read)
    const int want = int(qMin(file.size(), bound) + 1);
    data->clear();
    QByteArray &spare = spareReadBuffer();
    const bool large = want >= kSpareFrom;
    if (large && spare.isDetached() && spare.capacity() >= want) {
        data->swap(spare);
    } else if (large) {
        // room for the file growing by a save or two
        data->reserve(int(qMin<qint64>(qint64(want) + want / 16, bound + 1)));
        adviseLargeBuffer(data->data(), data->capacity());
    }
    data->resize(want);
    qint64 got = 0;
    if (want >= kParallelFrom)
        got = readInParallel(file, data->data(), want);
    // in parts, telling the waiting window how far
    while (got < want) {
        const qint64 n = file.read(data->data() + got, qMin<qint64>(want - got, 2 << 20));
        if (n <= 0)
            break;
        got += n;
        WaitProgress(QString(), got, want);
    }
    data->resize(int(got));
    if (large)
        spare = *data;  // reused by the next read once the caller lets go of it
    if (data->size() > bound) {
        data->clear();
        if (error)
            *error = tooLarge(bound);
        return XmlFile::TooLarge;
    }
    if (file.error() != QFileDevice::NoError || data->size() != file.size()) {
        if (error)
            *error = file.error() != QFileDevice::NoError
                         ? "ошибка чтения с диска"
                         : "файл изменился во время чтения";
        return XmlFile::ReadError;
    }
    return XmlFile::Ok;
}

XmlInput::XmlInput(const QByteArray &data)
{
    QTextCodec *codec = foreignCodec(data);
    qint64 cut = -1;
    const qint64 decodedBound = qMin(kXmlMaxDecodedBytes, xmlMaxFileBytes());
    if (codec && data.size() > decodedBound) {
        // decoded whole, it would not fit a QString
        m_decoded = true;
        m_reason = QString("документ в кодировке %1 больше %2 МБ")
                       .arg(QString::fromLatin1(codec->name()))
                       .arg(decodedBound >> 20);
        m_cutLine = 1;
    } else if (codec) {
        m_decoded = true;
        m_text = codec->toUnicode(data);
        if (m_text.startsWith(QChar(0xFEFF)))
            m_text.remove(0, 1);
        cut = xmlBoundsViolation(m_text, &m_reason);
        // a document in UTF-16 or UTF-32 that names another encoding is
        // damaged (read as it names it, it is garbage)
        const QString declared = declaredEncoding(m_text).toUpper();
        const QByteArray name = codec->name().toUpper();
        if ((name.startsWith("UTF-16") || name.startsWith("UTF-32")) && !declared.isEmpty()
            && !declared.startsWith(QString::fromLatin1(name.left(6)))
            && !declared.startsWith("ISO-10646")) {
            cut = 0;
            m_reason = "кодировка документа не та, что объявлена";
        }
        if (cut >= 0) {
            m_cutLine = lineAt(m_text.utf16(), cut);
            m_text.truncate(int(cut));
        }
    } else {
        m_bytes = data;
        cut = xmlBoundsViolation(data.constData(), data.size(), &m_reason);
        if (cut >= 0) {
            m_cutLine = lineAt(data.constData(), cut);
            m_bytes.truncate(int(cut));
        }
    }
}

XmlInput::~XmlInput() = default;

void XmlInput::attach(QXmlStreamReader &xml) const
{
    if (m_decoded) {
        xml.addData(m_text);
        return;
    }
    // from a device the reader decodes a few kilobytes at a time; data added
    // whole it would decode whole into one QString, which a document of more
    // than 2^30 characters does not fit
    m_device.reset(new QBuffer);
    m_device->setData(m_bytes);
    m_device->open(QIODevice::ReadOnly);
    xml.setDevice(m_device.get());
}

void XmlInput::finish(QXmlStreamReader &xml) const
{
    if (m_reason.isEmpty() || !xml.atEnd())
        return;
    // the part before the cut may be a whole document, or end in the middle
    if (!xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        xml.raiseError(m_reason + ", строка " + QString::number(m_cutLine));
}

QString XmlInput::error(const QXmlStreamReader &xml) const
{
    if (!xml.hasError())
        return QString();
    if (xml.error() == QXmlStreamReader::CustomError)
        return xml.errorString();
    return xmlErrorInWords(xml) + ", строка " + QString::number(xml.lineNumber());
}

namespace {

// Qt's texts of the XML reader's errors (%1, %2: what it quotes) and ours.
struct ErrorWords {
    const char *qt;
    const char *ours;
};
const ErrorWords kXmlErrors[] = {
    {"Premature end of document.", "документ обрывается на середине"},
    {"Invalid document.", "это не документ XML"},
    {"Extra content at end of document.", "после конца документа идет еще текст"},
    {"Opening and ending tag mismatch.", "закрывающий тег не совпадает с открывающим"},
    {"Start tag expected.", "нет открывающего тега"},
    {"Expected %1, but got '%2'.", "ожидалось %1, а стоит «%2»"},
    {"Unexpected '%1'.", "лишний знак «%1»"},
    {"Invalid XML character.", "символ, недопустимый в XML"},
    {"Invalid XML name.", "недопустимое имя элемента или атрибута"},
    {"Attribute '%1' redefined.", "атрибут «%1» задан дважды"},
    {"Invalid character reference.", "неверная ссылка на символ"},
    {"Invalid entity value.", "неверное значение сущности"},
    {"Entity '%1' not declared.", "сущность «%1» не объявлена"},
    {"Expected character data.", "ожидался текст"},
    {"Encountered incorrectly encoded content.", "байты не в кодировке документа"},
    {"Invalid XML version string.", "неверная версия XML"},
    {"Unsupported XML version.", "версия XML не поддерживается"},
    {"Encoding %1 is unsupported", "кодировка %1 не поддерживается"},
    {"%1 is an invalid encoding name.", "«%1» — не имя кодировки"},
    {"Invalid attribute in XML declaration.", "неверный атрибут в объявлении XML"},
    {"The standalone pseudo attribute must appear after the encoding.",
     "атрибут standalone объявления XML стоит раньше encoding"},
    {"Standalone accepts only yes or no.", "атрибут standalone может быть только yes или no"},
    {"XML declaration not at start of document.", "объявление XML стоит не в начале документа"},
    {"Namespace prefix '%1' not declared", "префикс пространства имен «%1» не объявлен"},
    {"Illegal namespace declaration.", "недопустимое объявление пространства имен"},
    {"Invalid processing instruction name.", "неверное имя инструкции обработки"},
    {"%1 is an invalid processing instruction name.", "«%1» — неверное имя инструкции обработки"},
    {"%1 is an invalid PUBLIC identifier.", "«%1» — неверный идентификатор PUBLIC"},
    {"Unexpected character '%1' in public id literal.",
     "недопустимый знак «%1» в идентификаторе PUBLIC"},
    {"NDATA in parameter entity declaration.", "NDATA в объявлении параметрической сущности"},
    {"Reference to unparsed entity '%1'.", "ссылка на неразбираемую сущность «%1»"},
    {"Reference to external entity '%1' in attribute value.",
     "ссылка на внешнюю сущность «%1» в значении атрибута"},
    {"Sequence ']]>' not allowed in content.", "последовательность ]]> в тексте"},
    {"Self-referencing entity detected.", "сущность ссылается сама на себя"},
    {"Entity expands to more characters than the entity expansion limit.",
     "сущность раскрывается в слишком длинный текст"},
    {"Length of XML attribute name exceeds implementation limits (4KiB characters).",
     "имя атрибута длиннее 4096 знаков"},
};

// The quoted parts of text as the pattern (with %1, %2) places them; false
// when text is not of the pattern.
bool matchPattern(const QString &pattern, const QString &text, QStringList *parts)
{
    const QStringList pieces = pattern.split(QRegularExpression("%[12]"));
    QString re = QRegularExpression::escape(pieces.first());
    for (int i = 1; i < pieces.size(); ++i)
        re += "(.*)" + QRegularExpression::escape(pieces[i]);
    const QRegularExpressionMatch m = QRegularExpression("^" + re + "$",
                                                         QRegularExpression::DotMatchesEverythingOption)
                                          .match(text);
    if (!m.hasMatch())
        return false;
    parts->clear();
    for (int i = 1; i <= m.lastCapturedIndex(); ++i)
        parts->append(m.captured(i));
    return true;
}

} // namespace

QString xmlErrorInWords(const QXmlStreamReader &xml)
{
    const QString text = xml.errorString();
    for (const ErrorWords &e : kXmlErrors) {
        QStringList parts;
        if (!matchPattern(QString::fromLatin1(e.qt), text, &parts))
            continue;
        QString ours = QString::fromUtf8(e.ours);
        for (int i = 0; i < parts.size(); ++i) {
            // Qt's list of what it expected: "'>'", "'=', or '/'"
            QString part = parts[i];
            if (i == 0 && QString::fromLatin1(e.qt).startsWith("Expected") && part.size() >= 2
                && part.startsWith('\'') && part.endsWith('\'')) {
                // 'a', 'b', or 'c' (a token may be a quote itself)
                const QStringList tokens =
                    part.mid(1, part.size() - 2).split(QRegularExpression("', (or )?'|' or '"));
                QString list;
                for (int t = 0; t < tokens.size(); ++t)
                    list += (t == 0 ? QString() : t + 1 == tokens.size() ? QString(" или ")
                                                                         : QString(", "))
                            + "«" + tokens[t] + "»";
                part = list;
            }
            ours = ours.arg(part);
        }
        return ours;
    }
    // Qt's own translation, where one is installed, is Russian already
    for (const QChar c : text)
        if (c.script() == QChar::Script_Cyrillic)
            return text.left(1).toLower() + text.mid(1);
    switch (xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return QString::fromUtf8("документ обрывается");
    default:
        return QString::fromUtf8("нарушена разметка XML");
    }
}

bool isXmlSafe(const QString &text)
{
    const ushort *p = text.utf16();
    const ushort *const e = p + text.size();
    for (; p < e; ++p) {
        const ushort u = *p;
        if (u >= 0x20 && u < 0xD800)
            continue;
        if (u < 0x20) {
            if (u != 9 && u != 10 && u != 13)
                return false;
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (p + 1 >= e || p[1] < 0xDC00 || p[1] > 0xDFFF)
                return false;
            ++p;
        } else if ((u >= 0xDC00 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF) {
            return false;
        }
    }
    return true;
}

QString xmlSafeText(const QString &text)
{
    if (isXmlSafe(text))
        return text;
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const ushort u = text[i].unicode();
        if (u < 0x20 && u != 9 && u != 10 && u != 13) {
            out += QChar(0xFFFD);
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < n && text[i + 1].unicode() >= 0xDC00 && text[i + 1].unicode() <= 0xDFFF) {
                out += text[i];
                out += text[++i];
            } else {
                out += QChar(0xFFFD);
            }
        } else if ((u >= 0xDC00 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF) {
            out += QChar(0xFFFD);
        } else {
            out += text[i];
        }
    }
    return out;
}
