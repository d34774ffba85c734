#include "BoldCells.h"
#include "ByteFind.h"
#include "PageMarkup.h"

#include <algorithm>
#include <vector>

#include <cstring>
#include <initializer_list>

namespace {

// The bold cell openings of the page writers (the archive's in single quotes).
const QByteArray kBoldSpans[] = {QByteArrayLiteral("<span style=\" font-weight:600; \">"),
                                 QByteArrayLiteral("<span style=' font-weight:600; '>")};
const QByteArray kBold = QByteArrayLiteral("<b>");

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
    using markup::Tag;
    QByteArray out;
    int copied = 0;
    const char *const s = html.constData();
    markup::Scanner scan(html);
    // where a cell, its row or its table ends (or the next begins)
    auto endsCell = [](const Tag &t) {
        return t.kind == Tag::Open || t.kind == Tag::Close
                   ? t.is("td") || t.is("th") || t.is("tr") || t.is("table") || t.is("thead") || t.is("tbody")
                         || t.is("tfoot") || t.is("caption")
                   : false;
    };
    bool more = scan.next();
    while (more) {
        const Tag cell = scan.tag();
        more = scan.next();
        if (!cell.opens("td") || !cell.plain || cell.unterminated || cell.selfClosed)
            continue;
        const QByteArray *span = boldSpanAt(html, cell.end);
        if (!span || !more || scan.tag().begin != cell.end)
            continue;
        // the span is closed no sooner than the cell's end: every close tag
        // in the cell closes an element opened in it after the span (a
        // "</span>" that finds none would close the span, a "</b>" the <b>
        // written in its place)
        bool open = true;
        std::vector<QByteArray> inner;
        for (more = scan.next(); more && open && !endsCell(scan.tag()); more = scan.next()) {
            const Tag &t = scan.tag();
            if (!t.plain) {
                open = false;
            } else if (t.kind == Tag::Open && !t.selfClosed && !t.is("br") && !t.is("img") && !t.is("hr")
                       && !t.is("meta")) {
                inner.emplace_back(t.name);
            } else if (t.kind == Tag::Close) {
                auto it = std::find(inner.rbegin(), inner.rend(), QByteArray(t.name));
                if (it != inner.rend())
                    inner.erase(std::next(it).base(), inner.end());
                else if (t.is("span") || t.is("b"))
                    open = false;
            }
        }
        if (!open)
            continue;
        if (out.isEmpty())
            out.reserve(html.size());
        out.append(s + copied, cell.end - copied);
        out.append(kBold);
        copied = cell.end + span->size();
    }
    if (copied == 0)
        return html;
    out.append(s + copied, html.size() - copied);
    return out;
}
