/*
 * Makes damaged XML from a given document, judges documents with Qt's stream reader alone, and
 * turns environment variables into sweep sizes. mutate() sends a copy of the document through
 * one() one to three times, and a pass works on the bytes the previous one left, so mutations pile
 * up. The random draws come from the mutator's own generator, so a seed repeats its documents only
 * while the calls and the order of draws stay the same. xmlSound() shares no state with the
 * mutator.
 */
#include "Fuzz.h"

#include <QTextCodec>
#include <QXmlStreamReader>

namespace {

const QVector<QByteArray> &tokens()
{
    // The NUL token needs its explicit length, since a QByteArray made from a plain C string would
    // end before it.
    static const QVector<QByteArray> t{
        "<", ">", "&", "&amp;", "&#0;", "&#xD800;", "&#xFFFE;", "&#xFEFF;", "\"", "'", "=", "/>",
        "</", "<!--", "-->", "<![CDATA[", "]]>", "<?xml version=\"1.0\"?>", "<?pi x?>",
        "<!DOCTYPE r [<!ENTITY e \"xxxxxxxxxx\">]>", "<!DOCTYPE r>", "&e;", "&nbsp;",
        QByteArray("\0", 1), "\xEF\xBB\xBF", "\xFF\xFE", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\x01", "\t", "\r\n", "xmlns:a=\"u\" ", "a:b=\"1\" ", " x=\"1\"", "1e308", "-1e308",
        "4.9e-324", "nan", "inf", "\xD0\x9A", "<r>", "</r>", "<PES npes=\"9\"/>",
    };
    return t;
}

// Start of a random start tag, -1 when there is none.
int tagStart(const QByteArray &doc, QRandomGenerator &rng)
{
    // A try searches forward from a random byte, so it misses when no '<' follows or the one found
    // does not open a start tag. Eight tries bound the work on documents with few of them.
    for (int tries = 0; tries < 8 && !doc.isEmpty(); ++tries) {
        const int p = doc.indexOf('<', int(rng.bounded(doc.size())));
        if (p >= 0 && p + 1 < doc.size() && doc[p + 1] != '/' && doc[p + 1] != '?'
            && doc[p + 1] != '!')
            return p;
    }
    return -1;
}

} // namespace

QByteArray XmlMutator::mutate(const QByteArray &seed, const QVector<QByteArray> &others, bool *bomb)
{
    *bomb = false;
    QByteArray doc = seed;
    const int n = 1 + int(m_rng.bounded(3));
    for (int i = 0; i < n; ++i)
        doc = one(doc, others, bomb);
    // a later mutation may have cut the bomb short or away: below 1,000 of
    // its attributes the exact judgement (xmlSound) is quick enough
    *bomb = *bomb && doc.count("\" q") >= 1000;
    return doc;
}

QByteArray XmlMutator::one(QByteArray doc, const QVector<QByteArray> &others, bool *bomb)
{
    // bounded(14) gives 0 to 13: 13 lands in default, and a token is twice as likely as another
    // kind because it owns two numbers.
    switch (m_rng.bounded(14)) {
    case 0:  // a byte changed
        if (!doc.isEmpty())
            doc[int(m_rng.bounded(doc.size()))] = char(m_rng.bounded(256));
        break;
    case 1:
    case 2:  // a token put in
        doc.insert(at(doc), tokens()[int(m_rng.bounded(tokens().size()))]);
        break;
    case 3: {  // a piece taken out
        const int p = at(doc);
        // Takes 1 to 64 bytes; near the end it takes what is left, and at the very end nothing.
        doc.remove(p, int(m_rng.bounded(64)) + 1);
        break;
    }
    case 4: {  // a piece doubled
        const int p = at(doc);
        doc.insert(p, doc.mid(p, int(m_rng.bounded(200)) + 1));
        break;
    }
    case 5:  // cut off
        doc.truncate(at(doc));
        break;
    case 6:  // the head of one, the tail of another
        if (!others.isEmpty()) {
            // The + 1 below allows an empty tail and keeps the bound above zero when o is empty.
            const QByteArray &o = others[int(m_rng.bounded(others.size()))];
            doc = doc.left(at(doc)) + o.mid(int(m_rng.bounded(o.size() + 1)));
        }
        break;
    case 7: {  // an attribute value replaced
        const int q = doc.indexOf("=\"", at(doc));
        const int e = q >= 0 ? doc.indexOf('"', q + 2) : -1;
        // Without an opening or closing quote e is -1 and the test fails. In x="5" q is 1 and e is
        // 4, so one byte from position 3 is replaced.
        if (e > q) {
            static const QVector<QByteArray> values{
                "1e308", "-1e308", "4.9e-324", "nan", "-inf", "", " ", QByteArray(70000, 'x'),
                "\xED\xA0\x80", "&#xDC00;", "&#1;", "&lt;&gt;", "\xEF\xBB\xBF" "1", "<", "&"};
            doc.replace(q + 2, e - q - 2, values[int(m_rng.bounded(values.size()))]);
        }
        break;
    }
    case 8: {  // many attributes on one element
        const int p = tagStart(doc, m_rng);
        const int name = p >= 0 ? doc.indexOf(' ', p) : -1;
        if (name > p) {
            static const int counts[] = {63, 64, 65, 300, 20000};
            // 300 attributes hold 299 matches of the pattern mutate() counts, too few on their own
            // to keep the flag; 20000 are enough.
            const int count = counts[m_rng.bounded(5)];
            QByteArray attrs;
            attrs.reserve(count * 9);
            for (int i = 0; i < count; ++i)
                attrs += " q" + QByteArray::number(i) + "=\"\"";
            doc.insert(name, attrs);
            // each element already carries up to 27 attributes of its own
            *bomb = *bomb || count > 64;
        }
        break;
    }
    case 9: {  // an attribute given twice
        const int p = tagStart(doc, m_rng);
        const int sp = p >= 0 ? doc.indexOf(' ', p) : -1;
        const int eq = sp >= 0 ? doc.indexOf('=', sp) : -1;
        // For x="5" the bytes from the space up to the equals sign are copied in front with the
        // value 1, so x stands twice in the tag. The limit of 40 bytes passes over an equals sign
        // far from the space.
        if (eq > sp && eq - sp < 40)
            doc.insert(sp, doc.mid(sp, eq - sp) + "=\"1\"");
        break;
    }
    case 10: {  // deep nesting
        const int depth = int(m_rng.bounded(20000));
        const int p = tagStart(doc, m_rng);
        if (p >= 0)
            doc.insert(p, QByteArray("<d>").repeated(depth) + QByteArray("</d>").repeated(depth));
        break;
    }
    case 11: {  // another encoding
        static const QVector<QByteArray> names{"UTF-16", "windows-1251", "ISO-8859-1", "KOI8-R",
                                               "UTF-7", "ISO-2022-JP", "EBCDIC", "x"};
        const int e = doc.indexOf("encoding=\"");
        if (e >= 0) {
            const int q = doc.indexOf('"', e + 10);
            if (q > e)
                doc.replace(e + 10, q - e - 10, names[int(m_rng.bounded(names.size()))]);
        }
        break;
    }
    case 12: {  // the whole document in UTF-16
        const QString text = QString::fromUtf8(doc);
        const bool bom = m_rng.bounded(2);
        // The size is in bytes, two per UTF-16 unit, and the array copies them, so text may go
        // away afterwards.
        doc = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        if (bom)
            doc.prepend("\xFF\xFE");
        break;
    }
    default: {  // a DTD with entities
        const int p = doc.indexOf("?>");
        // The DOCTYPE has to follow the XML declaration, hence the place after the first "?>", or
        // the front when there is none. Entity b expands to six times ten, 60 characters.
        doc.insert(p >= 0 ? p + 2 : 0,
                   "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
                   "<!ATTLIST PES extra CDATA \"&b;\">]>");
        break;
    }
    }
    return doc;
}

bool xmlSound(const QByteArray &doc, int maxAttributes)
{
    QXmlStreamReader xml(doc);
    // atEnd() also turns true on an error, so damage ends the loop and hasError() below tells the
    // two endings apart.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::DTD)
            return false;
        if (t == QXmlStreamReader::StartElement && xml.attributes().size() > maxAttributes)
            return false;
    }
    return !xml.hasError();
}

QString FuzzFigures::text(const QString &reader) const
{
    return QString("%1: %2 cases, %3 read as damaged, %4 complete; %5 damaged read as "
                   "complete, %6 sound read as damaged, %7 damaged written back")
        .arg(reader)
        .arg(cases)
        .arg(damaged)
        .arg(complete)
        .arg(silent)
        .arg(falseDamage)
        .arg(lost);
}

int fuzzCases(int byDefault)
{
    // An unset or non-numeric variable reads as 0, and like a negative one it leaves the scale at
    // 1. With 500 cases and a scale of 3 the result is 1500.
    const int scale = qEnvironmentVariableIntValue("LORVA_FUZZ_SCALE");
    return byDefault * (scale > 0 ? scale : 1);
}

#ifdef LORVA_SANITIZED
constexpr int kSanitizedShare = 3;
#else
constexpr int kSanitizedShare = 1;
#endif

int faultTrials(int byDefault)
{
    const int n = qEnvironmentVariableIntValue("LORVA_FAULT_TRIALS");
    // The variable's number is taken undivided. qMax keeps one trial when the division gives 0, as
    // 2 / 3 does.
    return n > 0 ? n : qMax(1, byDefault / kSanitizedShare);
}

int faultStepStride()
{
    const int n = qEnvironmentVariableIntValue("LORVA_FAULT_STRIDE");
    return n > 0 ? n : kSanitizedShare;
}

