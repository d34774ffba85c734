#include "BoldCells.h"
#include "ByteFind.h"

#include <cstring>
#include <initializer_list>

namespace {

// The bold cell openings of the page writers (the archive's in single quotes).
const QByteArray kBoldSpans[] = {QByteArrayLiteral("<span style=\" font-weight:600; \">"),
                                 QByteArrayLiteral("<span style=' font-weight:600; '>")};
const QByteArray kBold = QByteArrayLiteral("<b>");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first tag of any of the names (such as "<td") in [from, to): the name
// followed by '>' or a blank; `to` when there is none.
int firstTag(const QByteArray &s, std::initializer_list<const char *> names, int from, int to)
{
    int first = to;
    for (const char *name : names) {
        const int size = int(strlen(name));
        for (int at = from; at < first;) {
            const int i = findBytes(s, name, at, first);
            if (i < 0 || i + size >= first)
                break;
            const char c = s[i + size];
            if (c == '>' || isBlank(c)) {
                first = i;
                break;
            }
            at = i + size;
        }
    }
    return first;
}

// Occurrences of text in [from, to).
int countIn(const QByteArray &s, const char *text, int from, int to)
{
    int n = 0;
    const int size = int(strlen(text));
    for (int i = findBytes(s, text, from, to); i >= 0; i = findBytes(s, text, i + size, to))
        ++n;
    return n;
}

// The bold span opening at `at`, or none.
const QByteArray *boldSpanAt(const QByteArray &s, int at)
{
    for (const QByteArray &span : kBoldSpans)
        if (s.size() - at >= span.size()
            && memcmp(s.constData() + at, span.constData(), size_t(span.size())) == 0)
            return &span;
    return nullptr;
}

} // namespace

QByteArray boldCellsAsTags(const QByteArray &html)
{
    if (!html.contains(kBoldSpans[0]) && !html.contains(kBoldSpans[1]))
        return html;
    QByteArray out;
    int copied = 0;
    const int size = html.size();
    for (int cell = firstTag(html, {"<td"}, 0, size); cell < size;) {
        // the page writers put no '>' within a tag
        const int in = html.indexOf('>', cell) + 1;
        if (in <= 0)
            break;
        // the cell's text ends where the cell, its row or its table does, or
        // where the next cell or a table in it begins
        const int end = firstTag(html, {"</td", "<td", "</tr", "<tr", "<table", "</table", "<th"},
                                 in, size);
        const QByteArray *span = boldSpanAt(html, in);
        // the span is closed no sooner than the cell's end: its closings
        // inside are those of the spans opened after it
        const int text = in + (span ? span->size() : 0);
        if (span && countIn(html, "</span", text, end) <= countIn(html, "<span", text, end)
            && findBytes(html, "</SPAN", text, end) < 0 && findBytes(html, "<SPAN", text, end) < 0) {
            if (out.isEmpty())
                out.reserve(size);
            out.append(html.constData() + copied, in - copied);
            out.append(kBold);
            copied = text;
        }
        cell = firstTag(html, {"<td"}, end, size);
    }
    if (copied == 0)
        return html;
    out.append(html.constData() + copied, size - copied);
    return out;
}
