/*
 * Walks the bytes of a page from tag to tag and answers questions about cell spans.
 * Scanner::next() jumps to the next '<' and has readTag() parse there; a Reader moves over that
 * one tag and fills a Tag, whose end is where the next search starts. A Tag keeps attributes as
 * offsets into the text, not as copies, so value(), has() and spanOf() must get the same unchanged
 * text it was read from. Doubtful markup does not stop the scan but is noted in the Tag's flags.
 */
#include "PageMarkup.h"

#include <algorithm>

namespace markup {

namespace {

// A cursor over one tag. pos only moves forward and stays within end; what is found goes straight
// into the caller's Tag through the reference.
struct Reader
{
    const char *s;
    int pos, end;
    Tag &tag;

    // A byte beyond ASCII where the parser takes blanks: it may be one (a
    // no-break space, a thin space), so the tag is not read as plain.
    void eatSpace()
    {
        while (pos < end && isBlank(s[pos]))
            ++pos;
        if (pos < end && uchar(s[pos]) >= 0x80)
            tag.plain = false;
    }
    bool at(char c) const { return pos < end && s[pos] == c; }
    // A word as the parser reads one: in double or single quotes to the
    // closing one, else to a blank, '<', '=', '>' or "/>".
    void word(int *begin, int *stop, bool *quoted)
    {
        *quoted = false;
        if (at('"') || at('\'')) {
            const char q = s[pos++];
            *quoted = true;
            *begin = pos;
            const void *close = memchr(s + pos, q, size_t(end - pos));
            // Without a closing quote the word takes the rest of the range. With pos at end the
            // attribute loop stops, and toEnd() sets tag.end to the range's end.
            if (!close) {
                tag.plain = false;
                tag.unterminated = true;
                *stop = pos = end;
                return;
            }
            *stop = int(static_cast<const char *>(close) - s);
            pos = *stop + 1;
            return;
        }
        *begin = pos;
        while (pos < end) {
            const char c = s[pos];
            // A '/' ends a word only right before '>': in <a href=x/y/> the value is x/y, and the
            // last slash is left for toEnd() to note.
            if (c == '>' || c == '<' || c == '=' || isBlank(c) || (c == '/' && pos + 1 < end && s[pos + 1] == '>'))
                break;
            if (uchar(c) >= 0x80)
                tag.plain = false;
            ++pos;
        }
        *stop = pos;
    }
    void setName(int begin, int stop)
    {
        const int n = stop - begin;
        // The array's last byte is for the closing zero, so 11 bytes fit and 12 leave the name
        // empty. An absent name leaves plain as it is.
        if (n <= 0 || n >= int(sizeof(tag.name))) {
            if (n > 0)
                tag.plain = false;
            return;
        }
        for (int i = 0; i < n; ++i) {
            const char c = s[begin + i];
            tag.name[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        tag.name[n] = 0;
    }
    // To after the next '>'.
    void toEnd(bool noteSlash)
    {
        // Quotes no longer count here: whatever was left unread ends at the first '>', even one
        // between quotes.
        while (pos < end && s[pos] != '>') {
            if (noteSlash && s[pos] == '/')
                tag.selfClosed = true;
            ++pos;
        }
        if (pos >= end)
            tag.unterminated = true;
        tag.end = std::min(pos + 1, end);
    }
};

bool nameIs(const char *s, const Attribute &a, const char *lowerName)
{
    const int n = a.nameEnd - a.nameBegin;
    // The name in the text has no closing zero, so the lengths must agree before the bytes are
    // compared; this also keeps "col" from matching "colspan".
    if (n != int(strlen(lowerName)))
        return false;
    for (int i = 0; i < n; ++i) {
        char c = s[a.nameBegin + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerName[i])
            return false;
    }
    return true;
}

} // namespace

Tag readTag(const char *s, int at, int end)
{
    Tag tag;
    tag.begin = at;
    Reader r{s, at + 1, end, tag};
    r.eatSpace();
    if (r.at('!')) {
        ++r.pos;
        if (r.pos + 1 < end && s[r.pos] == '-' && s[r.pos + 1] == '-') {
            tag.kind = Tag::Comment;
            const QByteArray rest = QByteArray::fromRawData(s + r.pos + 2, end - r.pos - 2);
            const int close = rest.indexOf("-->");
            tag.unterminated = close < 0;
            // The search began after the opening dashes, so their length is added back: in
            // <!--a--> at 0, r.pos is 2 and close is 1, giving 2 + 2 + 1 + 3 = 8.
            tag.end = close < 0 ? end : r.pos + 2 + close + 3;
        } else {
            tag.kind = Tag::Declaration;
            r.toEnd(false);
        }
        return tag;
    }
    int begin = 0, stop = 0;
    bool quoted = false;
    if (r.at('/')) {
        tag.kind = Tag::Close;
        ++r.pos;
        r.word(&begin, &stop, &quoted);
        if (quoted)
            tag.plain = false;
        r.setName(begin, stop);
        r.toEnd(false);
        return tag;
    }
    r.word(&begin, &stop, &quoted);
    if (quoted)
        tag.plain = false;
    r.setName(begin, stop);
    // attributes only after a blank, as the parser reads them
    if (r.pos < end && (isBlank(s[r.pos]) || uchar(s[r.pos]) >= 0x80)) {
        while (r.pos < end) {
            r.eatSpace();
            if (r.at('>') || r.at('/'))
                break;
            Attribute a;
            r.word(&a.nameBegin, &a.nameEnd, &quoted);
            if (quoted)
                tag.plain = false;
            // An empty name means the word stopped where it began, as at a stray '=' or '<'. Going
            // on would read the same byte forever.
            if (a.nameEnd == a.nameBegin)
                break;
            r.eatSpace();
            if (r.at('=')) {
                ++r.pos;
                r.eatSpace();
                r.word(&a.valueBegin, &a.valueEnd, &quoted);
                a.hasValue = true;
                if (a.valueEnd == a.valueBegin)
                    continue;  // an empty value: the parser drops the attribute
            }
            // Attributes past the eighth are counted but not stored, so value() and has() can tell
            // that the list is incomplete.
            if (tag.attributes < Tag::kMostAttributes)
                tag.attribute[tag.attributes] = a;
            ++tag.attributes;
        }
    }
    r.toEnd(true);
    return tag;
}

bool Tag::value(const char *s, const char *lowerName, QByteArray *out) const
{
    if (attributes > kMostAttributes)
        return false;
    // *out is written at each match, before a repeat is known, so it holds an answer only when the
    // result is true. A name without a value gives "1".
    int found = 0;
    for (int i = 0; i < attributes; ++i) {
        const Attribute &a = attribute[i];
        if (nameIs(s, a, lowerName)) {
            ++found;
            *out = a.hasValue ? QByteArray(s + a.valueBegin, a.valueEnd - a.valueBegin) : QByteArray("1");
        }
    }
    return found == 1;
}

bool Tag::has(const char *s, const char *lowerName) const
{
    // An attribute that was not stored may have this name, so the answer is yes, while value()
    // says no. spanOf() relies on that difference.
    if (attributes > kMostAttributes)
        return true;
    for (int i = 0; i < attributes; ++i)
        if (nameIs(s, attribute[i], lowerName))
            return true;
    return false;
}

bool Scanner::next()
{
    // moveTo() may have put m_At beyond m_End; the test keeps a negative length from becoming a
    // huge size_t.
    const void *lt = m_At < m_End ? memchr(m_Text + m_At, '<', size_t(m_End - m_At)) : nullptr;
    m_TextBegin = m_At;
    if (!lt) {
        m_At = m_End;
        return false;
    }
    m_Tag = readTag(m_Text, int(static_cast<const char *>(lt) - m_Text), m_End);
    m_At = m_Tag.end;
    return true;
}

int findTag(const QByteArray &text, const char *lowerName, int from, int to)
{
    // This constructor takes a negative end as it stands, giving an empty range; the QByteArray
    // one would read to the end of the text.
    Scanner scan(text.constData(), from, std::min(to, int(text.size())));
    while (scan.next())
        if (scan.tag().opens(lowerName))
            return scan.tag().begin;
    return -1;
}

// The span a cell tag gives in the attribute, as the parser reads it (a
// number it cannot read leaves 1).
int spanOf(const char *s, const Tag &tag, const char *name)
{
    QByteArray value;
    if (!tag.value(s, name, &value))
        return tag.has(s, name) ? 1000000 : 1;  // more than one: the most
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    // "0" and "-2" give 1, " 3 " gives 3.
    return ok ? std::min(std::max(n, 1), 1000000) : 1;
}

int rowSpanOf(const char *text, int from, int to)
{
    int most = 1;
    Scanner scan(text, from, to);
    while (scan.next()) {
        // Nesting is not followed, so cells of an inner table count too. Cells inside a comment do
        // not, as the scanner passes a comment as one tag.
        const Tag &t = scan.tag();
        if (t.opens("td") || t.opens("th"))
            most = std::max(most, spanOf(text, t, "rowspan"));
    }
    return most;
}

bool spansColumns(const char *text, int from, int to)
{
    Scanner scan(text, from, to);
    while (scan.next()) {
        const Tag &t = scan.tag();
        // A cell whose colspan is repeated, or that has more than eight attributes, gets the
        // largest span and so counts as spanning.
        if ((t.opens("td") || t.opens("th")) && spanOf(text, t, "colspan") > 1)
            return true;
    }
    return false;
}

} // namespace markup
