#pragma once
// The markup of a report page (its UTF-8 bytes) read as Qt's HTML parser
// reads it: a '<' starts a tag wherever it stands, blanks may follow it, a
// name is read in any case, a value in quotes runs to its closing quote
// whatever stands in it, "<!--" runs to "-->". One scanner for the page
// writer's parts, the viewer's pieces, the table builder and the bold cells.
#include <QByteArray>

#include <cstring>

namespace markup {

// The ASCII blanks the parser skips between words (QChar::isSpace).
inline bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct Attribute
{
    int nameBegin = 0, nameEnd = 0;
    int valueBegin = 0, valueEnd = 0;  // without its quotes
    bool hasValue = false;
};

struct Tag
{
    enum Kind { Open, Close, Comment, Declaration };
    Kind kind = Open;
    int begin = 0, end = 0;  // from its '<' to after its '>' (the text's end when none)
    char name[12] = {};      // in lower case; empty when longer or not plain
    // read with ASCII blanks only and a closed quote, its name not in quotes
    // nor beyond 11 bytes (what else the parser may read another way)
    bool plain = true;
    bool selfClosed = false;   // a '/' before its '>'
    bool unterminated = false; // the text ends before its '>' (or "-->")
    int attributes = 0;        // read as the parser reads them
    static constexpr int kMostAttributes = 8;
    Attribute attribute[kMostAttributes];  // the first of them
    bool is(const char *lowerName) const { return strcmp(name, lowerName) == 0; }
    bool opens(const char *lowerName) const { return kind == Open && is(lowerName); }
    bool closes(const char *lowerName) const { return kind == Close && is(lowerName); }
    // The value of the attribute of the name (in lower case): false when it
    // has none, or more than one, or more than kMostAttributes are there.
    bool value(const char *text, const char *lowerName, QByteArray *out) const;
    // Whether an attribute of the name is there (or may be).
    bool has(const char *text, const char *lowerName) const;
};

// Reads the tag whose '<' is at text[at], the text ending at `end`.
Tag readTag(const char *text, int at, int end);

// The tags of [from, to) of a text, one after the other, with the text
// before each.
class Scanner
{
public:
    Scanner(const char *text, int from, int to) : m_Text(text), m_At(from), m_End(to) {}
    Scanner(const QByteArray &text, int from = 0, int to = -1)
        : Scanner(text.constData(), from, to < 0 ? text.size() : to)
    {
    }
    // To the next tag; false at the end (the text then runs to it).
    bool next();
    const Tag &tag() const { return m_Tag; }
    int textBegin() const { return m_TextBegin; }  // the text before the tag
    int at() const { return m_At; }
    void moveTo(int at) { m_At = at; }

private:
    const char *m_Text;
    int m_At, m_End;
    int m_TextBegin = 0;
    Tag m_Tag;
};

// The next start tag of the name (lower case, such as "tr") in [from, to),
// as the parser reads tags; -1 when there is none.
int findTag(const QByteArray &text, const char *lowerName, int from, int to);

// The rows or columns (name "rowspan" or "colspan") the cell of the tag
// spans, as the parser reads the attribute (a number it cannot read: 1; the
// name given twice: the most).
int spanOf(const char *text, const Tag &tag, const char *name);

// The most rows a cell of the markup spans, as the parser reads the
// rowspan attributes (1 when none spans more).
int rowSpanOf(const char *text, int from, int to);

// Whether the markup [from, to) holds a cell spanning several columns.
bool spansColumns(const char *text, int from, int to);

} // namespace markup
