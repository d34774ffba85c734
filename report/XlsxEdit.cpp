// Text cells written into an existing workbook in place. The sheet's XML is
// edited as bytes: only the written cells, the cleared rows and the start
// tags that must name their place change; everything else is copied as it
// stands. The result is read back and compared before it replaces the file.
#include "Xlsx.h"
#include "XlsxPackage.h"
#include "XlsxZip.h"

#include "FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace xlsx {

namespace {

// ---- a small tag scanner over well-formed XML without a DOCTYPE ----------

struct Attr
{
    QByteArray name;       // as written, with its prefix
    // Offsets count from the start of the scanned document, not of the tag, so an Attr is usable
    // only with the same unchanged bytes. The value between them is still escaped; attrText()
    // decodes it, and SheetWriter copies it raw.
    int valueBegin = 0;    // raw value between the quotes
    int valueEnd = 0;
};

// One scanned tag, described by positions in the scanned bytes. For <x:row r="5"> qname is "x:row"
// and local is "row"; nameEnd stands just behind "x:row", where startTagWith() inserts a new
// attribute. Elements are matched by local, while new markup reuses the prefix of qname.
struct Tag
{
    int begin = 0, end = 0;  // the markup [begin, end)
    int nameEnd = 0;         // end of the element name
    QByteArray qname;        // with its prefix
    QByteArray local;
    bool closing = false;
    bool empty = false;      // <x/>
    QVector<Attr> attrs;
};

// End means no further "<" was found, Bad that the markup cannot be followed. Loops that merely
// collect tags stop at either one; the functions that need a complete element treat both as
// failure.
enum class Scan { TagFound, End, Bad };

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next start or end tag at or after pos; text, comments, CDATA and
// processing instructions are passed over.
Scan nextTag(const QByteArray &x, int &pos, Tag *t)
{
    const int n = x.size();
    // Compares at position i without reading past the end of the document, so a file cut off in
    // the middle of a marker just fails to match.
    auto at = [&x, n](int i, const char *s) {
        const int len = int(strlen(s));
        return i + len <= n && memcmp(x.constData() + i, s, size_t(len)) == 0;
    };
    // markup passed over: comments, CDATA sections, processing instructions
    static const char *const kSkipped[][2] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    while (true) {
        const int lt = x.indexOf('<', pos);
        if (lt < 0)
            return Scan::End;
        bool skipped = false;
        for (const auto &k : kSkipped) {
            if (!at(lt, k[0]))
                continue;
            // The search for the end starts behind the opening marker; otherwise "<!-->" would
            // count as a closed comment, its own dashes serving twice.
            const int e = x.indexOf(k[1], lt + int(strlen(k[0])));
            if (e < 0)
                return Scan::Bad;
            pos = e + int(strlen(k[1]));
            skipped = true;
            break;
        }
        if (skipped)
            continue;
        // Comments and CDATA were passed over above, so what still starts with "<!" is a
        // declaration such as a DOCTYPE. Its inner markup and entities are beyond this scanner,
        // hence Bad.
        if (at(lt, "<!"))
            return Scan::Bad;
        *t = Tag();
        t->begin = lt;
        int i = lt + 1;
        if (i < n && x[i] == '/') {
            t->closing = true;
            ++i;
        }
        const int nameBegin = i;
        while (i < n && !isSpace(x[i]) && x[i] != '/' && x[i] != '>')
            ++i;
        if (i == nameBegin || i >= n)
            return Scan::Bad;
        t->nameEnd = i;
        t->qname = x.mid(nameBegin, i - nameBegin);
        const int colon = t->qname.indexOf(':');
        t->local = colon >= 0 ? t->qname.mid(colon + 1) : t->qname;
        while (true) {
            while (i < n && isSpace(x[i]))
                ++i;
            if (i >= n)
                return Scan::Bad;
            if (x[i] == '>') {
                t->end = i + 1;
                break;
            }
            // A slash ends the tag only directly before ">" and not in a closing tag. Any other
            // slash falls through to the attribute code, where it gives an empty name and so Bad.
            if (x[i] == '/' && i + 1 < n && x[i + 1] == '>' && !t->closing) {
                t->empty = true;
                t->end = i + 2;
                break;
            }
            if (t->closing)
                return Scan::Bad;
            const int an = i;
            while (i < n && !isSpace(x[i]) && x[i] != '=' && x[i] != '>' && x[i] != '/')
                ++i;
            Attr a;
            a.name = x.mid(an, i - an);
            while (i < n && isSpace(x[i]))
                ++i;
            if (a.name.isEmpty() || i >= n || x[i] != '=')
                return Scan::Bad;
            ++i;
            while (i < n && isSpace(x[i]))
                ++i;
            if (i >= n || (x[i] != '"' && x[i] != '\''))
                return Scan::Bad;
            const char quote = x[i];
            a.valueBegin = i + 1;
            // The value runs to the same kind of quote that opened it, so ">", "/" or the other
            // quote inside a value does not end the tag early.
            a.valueEnd = x.indexOf(quote, a.valueBegin);
            if (a.valueEnd < 0)
                return Scan::Bad;
            t->attrs.append(a);
            i = a.valueEnd + 1;
        }
        // pos moves behind the tag only once the tag is complete. The element readers below rely
        // on it standing right after the tag they were given.
        pos = t->end;
        return Scan::TagFound;
    }
}

// XML text with its references resolved.
QString decodeXml(const QByteArray &raw)
{
    if (!raw.contains('&'))
        return QString::fromUtf8(raw);
    QString out;
    int i = 0;
    while (i < raw.size()) {
        const int amp = raw.indexOf('&', i);
        if (amp < 0) {
            out += QString::fromUtf8(raw.mid(i));
            break;
        }
        out += QString::fromUtf8(raw.mid(i, amp - i));
        const int semi = raw.indexOf(';', amp);
        // An "&" with no ";" after it is kept as written, together with the rest of the text.
        if (semi < 0) {
            out += QString::fromUtf8(raw.mid(amp));
            break;
        }
        const QByteArray ent = raw.mid(amp + 1, semi - amp - 1);
        if (ent == "amp")
            out += '&';
        else if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "quot")
            out += '"';
        else if (ent == "apos")
            out += '\'';
        else if (ent.startsWith('#')) {
            bool ok = false;
            // Both number forms give a code point: "&#x41;" is read in base 16 and "&#65;" in base
            // 10, and both yield "A". The code is bounded by 0x10FFFF, the last code point of
            // Unicode, before it is turned into text.
            const uint code = ent.startsWith("#x") ? ent.mid(2).toUInt(&ok, 16)
                                                   : ent.mid(1).toUInt(&ok, 10);
            if (ok && code <= 0x10FFFF)
                out += QString::fromUcs4(&code, 1);
        }
        i = semi + 1;
    }
    return out;
}

// Gives the decoded value of an attribute without a prefix; one like r:id does not match "id". A
// missing attribute and an empty one both come back as an empty string, so code that must tell
// them apart asks findAttr().
QString attrText(const QByteArray &x, const Tag &t, const char *local)
{
    for (const Attr &a : t.attrs) {
        const int colon = a.name.indexOf(':');
        const QByteArray name = colon >= 0 ? a.name.mid(colon + 1) : a.name;
        if (colon < 0 && name == local)
            return decodeXml(x.mid(a.valueBegin, a.valueEnd - a.valueBegin));
    }
    return QString();
}

// Compares the name exactly as written. The pointer leads into t.attrs and is good only while that
// Tag lives and is not assigned anew; it is used where the place of the value matters, for copying
// or replacing it.
const Attr *findAttr(const Tag &t, const char *name)
{
    for (const Attr &a : t.attrs)
        if (a.name == name)
            return &a;
    return nullptr;
}

// The colon stays with the prefix: "x:sst" gives "x:", "sst" gives "". A new element name is
// therefore prefix + "si" in both cases, with no test for an empty prefix.
QByteArray prefixOf(const QByteArray &qname)
{
    const int colon = qname.indexOf(':');
    return colon >= 0 ? qname.left(colon + 1) : QByteArray();
}

QByteArray escapeText(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size() + 16);
    // Going byte by byte is enough in UTF-8: the characters replaced here are ASCII and never
    // occur inside a multi-byte sequence.
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // An XML reader turns a raw carriage return into a line feed. As a reference it survives,
        // and the written text is read back exactly as it was meant.
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// "B7" -> row 7, column 2.
bool parseCell(const QString &ref, int *row, int *col)
{
    // The letters are a number in base 26 with A = 1 and no zero: for "AB7" c goes 1, then 1 * 26
    // + 2 = 28, and the row is 7. The last column, "XFD", gives 24 * 676 + 6 * 26 + 4 = 16384.
    int i = 0, c = 0, r = 0;
    const QString s = ref.trimmed().remove('$');
    while (i < s.size() && s[i].unicode() < 128 && s[i].isLetter()) {
        c = c * 26 + (s[i].toUpper().unicode() - 'A' + 1);
        // Checked at each letter, not after the loop, so a long run of letters cannot overflow c.
        // The row below is bounded the same way.
        if (c > Workbook::kMaxCols)
            return false;
        ++i;
    }
    const int letters = i;
    while (i < s.size() && s[i].unicode() < 128 && s[i].isDigit()) {
        r = r * 10 + (s[i].unicode() - '0');
        if (r > Workbook::kMaxRows)
            return false;
        ++i;
    }
    // Refuses trailing characters, a missing column or row part, and row 0. The outputs are set
    // only after this, so on failure the caller's values stay untouched.
    if (i != s.size() || letters == 0 || i == letters || r == 0)
        return false;
    *row = r;
    *col = c;
    return true;
}

// A block of cells with both corners included; rows and columns count from 1.
struct Range
{
    int top = 0, left = 0, bottom = 0, right = 0;
    bool contains(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
};

// Reads "B2:D9" or a single cell, which becomes a range of one cell. The corners may come in any
// order: "D9:B2" gives top 2, left 2, bottom 9, right 4. *out is set only on success.
bool parseRange(const QString &ref, Range *out)
{
    const QStringList ends = ref.split(':');
    if (ends.isEmpty() || ends.size() > 2)
        return false;
    int r1, c1, r2, c2;
    if (!parseCell(ends.first(), &r1, &c1))
        return false;
    r2 = r1;
    c2 = c1;
    if (ends.size() == 2 && !parseCell(ends.last(), &r2, &c2))
        return false;
    *out = {qMin(r1, r2), qMin(c1, c2), qMax(r1, r2), qMax(c1, c2)};
    return true;
}

// ---- the sheet ----------------------------------------------------------

struct CellRec
{
    int begin = 0, end = 0;  // the whole <c> element
    Tag start;
    int col = 0;
    // Whether the cell carries its own r attribute. Without one its column follows from the cell
    // before it, so SheetWriter must write the reference out when the row changes.
    bool explicitRef = false;
    // The cell holds an index into the shared-string table (t="s"). Replacing or clearing it takes
    // one reference away from the table's count.
    bool sharedString = false;
    bool hasFormula = false;
    QString formulaType;     // "shared", "array", "dataTable" or ""
    QString formulaRef;      // the range of a master formula
    QString sharedIndex;     // si of a shared formula
};

// One row element with its cells in ascending column order. parseSheet() refuses any other order,
// and SheetWriter needs it to find the gaps for new cells.
struct RowRec
{
    int begin = 0, end = 0;
    Tag start;
    int contentEnd = 0;      // where the end tag starts (= end for <row/>)
    int number = 0;
    bool explicitRef = false;
    QVector<CellRec> cells;
};

// The sheet's bytes together with everything parseSheet() located in them. All tags and offsets
// point into x, so x must not be changed after parsing; edits are put together in a new array.
struct SheetXml
{
    QByteArray x;
    Tag dimension;
    bool hasDimension = false;
    Tag sheetData;
    // For <sheetData/> both stand at the end of the tag, which makes the content empty;
    // SheetWriter then opens the element when there are rows to add.
    int contentBegin = 0, contentEnd = 0;  // inside <sheetData>
    QVector<RowRec> rows;
};

// Skips to the end of the element whose start tag t was just read.
bool skipElement(const QByteArray &x, int &pos, const Tag &t)
{
    // Needs pos right behind t. An empty element has nothing to skip; for others the depth rises
    // with each nested start tag and falls with each end tag, and pos ends up just behind the
    // matching end tag. Tag names are not compared.
    if (t.empty)
        return true;
    int depth = 1;
    Tag u;
    while (depth > 0) {
        if (nextTag(x, pos, &u) != Scan::TagFound)
            return false;
        if (u.closing)
            --depth;
        else if (!u.empty)
            ++depth;
    }
    return true;
}

// What a visitor of eachChild did with a child.
enum class Visit { Skip, Read, Fail };

// Walks the direct children of the element whose start tag was just read,
// up to its end tag (given in *end; the start tag itself for <x/>). visit()
// sees the start tag of each child; it reads the child whole (Read) or
// leaves it to be skipped (Skip).
bool eachChild(const QByteArray &x, int &pos, const Tag &parent,
               const std::function<Visit(const Tag &child)> &visit, Tag *end)
{
    if (parent.empty) {
        *end = parent;
        return true;
    }
    while (true) {
        Tag t;
        if (nextTag(x, pos, &t) != Scan::TagFound)
            return false;
        // Children are consumed whole, so the first end tag seen at this level belongs to the
        // parent.
        if (t.closing) {
            *end = t;
            return true;
        }
        // A visitor that returns Read must have moved pos behind the child's end tag. If it left
        // pos inside the child, the grandchildren would be taken for children and the child's end
        // tag for the parent's.
        const Visit v = visit(t);
        if (v == Visit::Fail || (v == Visit::Skip && !skipElement(x, pos, t)))
            return false;
    }
}

// Expects pos right behind the start tag and reads through to the cell's end. Of the content only
// the formula's attributes are kept: the value is never needed, as a cell is either copied as it
// stands or replaced as a whole. Column and explicitRef are set by the caller.
bool readCellRec(const QByteArray &x, int &pos, const Tag &t, CellRec *c)
{
    c->begin = t.begin;
    c->start = t;
    c->sharedString = attrText(x, t, "t") == QLatin1String("s");
    Tag end;
    if (!eachChild(x, pos, t,
                   [&](const Tag &u) {
                       if (u.local == "f") {
                           c->hasFormula = true;
                           c->formulaType = attrText(x, u, "t");
                           c->formulaRef = attrText(x, u, "ref");
                           c->sharedIndex = attrText(x, u, "si");
                       }
                       return Visit::Skip;
                   },
                   &end))
        return false;
    c->end = end.end;
    return true;
}

// The scanner reads UTF-8 (or ASCII) documents; a part in UTF-16 is left alone.
bool utf8Part(const QByteArray &x)
{
    // The first two tests find a UTF-16 byte order mark. The search for a zero byte catches UTF-16
    // without one, where each ASCII character of the markup brings a zero byte with it.
    if (x.startsWith("\xFE\xFF") || x.startsWith("\xFF\xFE") || x.left(256).contains('\0'))
        return false;
    const int declEnd = x.startsWith("<?xml") ? x.indexOf("?>") : -1;
    const QByteArray decl = declEnd > 0 ? x.left(declEnd).toLower() : QByteArray();
    // Without a declaration, or with one that names no encoding, the document counts as UTF-8,
    // which is XML's default. A part in any other named encoding is refused, since inserted text
    // is written as UTF-8.
    return !decl.contains("encoding") || decl.contains("utf-8") || decl.contains("us-ascii");
}

// false: not a sheet this editor can follow (odd order, broken markup).
bool parseSheet(SheetXml *s)
{
    const QByteArray &x = s->x;
    if (!utf8Part(x))
        return false;
    int pos = 0;
    Tag t;
    bool found = false;
    while (!found) {
        const Scan sc = nextTag(x, pos, &t);
        if (sc != Scan::TagFound)
            return false;
        if (t.closing)
            continue;
        // Only a dimension that stands before the sheet data is noted. SheetWriter::head()
        // rebuilds just the bytes up to the data and counts on the tag lying inside them.
        if (t.local == "dimension") {
            s->dimension = t;
            s->hasDimension = true;
        } else if (t.local == "sheetData") {
            found = true;
        }
    }
    s->sheetData = t;
    s->contentBegin = s->contentEnd = t.end;
    int lastRow = 0;
    Tag dataEnd;
    const bool ok = eachChild(x, pos, t, [&](const Tag &u) {
        if (u.local != "row")
            return Visit::Skip;
        RowRec row;
        row.begin = u.begin;
        row.start = u;
        bool isNumber = false;
        const int r = attrText(x, u, "r").toInt(&isNumber);
        row.explicitRef = findAttr(u, "r") != nullptr;
        // A row without r comes right after the row before it. An r that is no number becomes -1,
        // which the next test refuses because lastRow is never below 0.
        row.number = row.explicitRef ? (isNumber ? r : -1) : lastRow + 1;
        // Row numbers must rise strictly: after row 5 another 5 or a 4 fails the sheet. New rows
        // are placed by number between the existing ones, which would have no definite place in an
        // unordered sheet.
        if (row.number <= lastRow || row.number > Workbook::kMaxRows)
            return Visit::Fail;
        lastRow = row.number;
        int lastCol = 0;
        Tag rowEnd;
        const bool cellsOk = eachChild(x, pos, u, [&](const Tag &v) {
            if (v.local != "c")
                return Visit::Skip;
            CellRec c;
            c.explicitRef = findAttr(v, "r") != nullptr;
            if (c.explicitRef) {
                int cr = 0, cc = 0;
                // The row in the cell's reference must agree with the row that holds it; "B7"
                // inside row 8 fails the sheet.
                if (!parseCell(attrText(x, v, "r"), &cr, &cc) || cr != row.number)
                    return Visit::Fail;
                c.col = cc;
            } else {
                c.col = lastCol + 1;
            }
            // Columns rise strictly, like the rows. The value of lastCol also gives the column of
            // a following cell without r: after "C4" such a cell is in column 4.
            if (c.col <= lastCol || c.col > Workbook::kMaxCols || !readCellRec(x, pos, v, &c))
                return Visit::Fail;
            lastCol = c.col;
            row.cells.append(c);
            return Visit::Read;
        }, &rowEnd);
        if (!cellsOk)
            return Visit::Fail;
        row.contentEnd = u.empty ? u.end : rowEnd.begin;
        row.end = rowEnd.end;
        s->rows.append(row);
        return Visit::Read;
    }, &dataEnd);
    if (ok && !t.empty)
        s->contentEnd = dataEnd.begin;
    return ok;
}

// A start tag with r="..." added after its name, and an attribute value replaced.
QByteArray startTagWith(const QByteArray &x, const Tag &t, const QByteArray &addRef,
                        const Attr *replace = nullptr, const QByteArray &value = QByteArray())
{
    // Any replaced attribute must belong to t, as its offsets are used on the same bytes. addRef
    // is given only for a tag without r, because a second r would make the XML malformed: <c
    // s="3"> with "B7" becomes <c r="B7" s="3">.
    QByteArray out = x.mid(t.begin, t.nameEnd - t.begin);
    if (!addRef.isEmpty())
        out += " r=\"" + addRef + "\"";
    if (replace) {
        out += x.mid(t.nameEnd, replace->valueBegin - t.nameEnd);
        out += value;
        out += x.mid(replace->valueEnd, t.end - replace->valueEnd);
    } else {
        out += x.mid(t.nameEnd, t.end - t.nameEnd);
    }
    return out;
}

// ---- shared strings -------------------------------------------------------

struct StringTable
{
    QByteArray x;
    Tag root;
    int insertAt = 0;              // before </sst>
    int items = 0;
    // Holds only items whose text can be reused for a plain cell. Where the table has a text
    // twice, the first index is kept; new items are entered here too, so a text written to many
    // cells is added once.
    QHash<QString, int> plain;     // text of plain items -> first index
    QVector<QByteArray> added;     // new <si> elements
    // References from cells gained and given up by the edit. SheetWriter counts them while it
    // writes cells, and result() brings the table's count up to date with them.
    int addedRefs = 0, removedRefs = 0;

    // Locates the root and the place for new items, and numbers the existing ones. It has to
    // succeed before indexOf() or result() is used, as both build on what it finds.
    bool parse()
    {
        if (!utf8Part(x))
            return false;
        int pos = 0;
        Tag t;
        do {
            if (nextTag(x, pos, &t) != Scan::TagFound)
                return false;
        } while (t.closing || t.local != "sst");
        root = t;
        Tag end;
        if (!eachChild(x, pos, t, [&](const Tag &u) {
                if (u.local != "si")
                    return Visit::Skip;
                // plain: <si><t>text</t></si> and nothing else
                bool isPlain = true;
                int children = 0;
                QString text;
                Tag siEnd;
                const bool read = eachChild(x, pos, u, [&](const Tag &v) {
                    ++children;
                    // A child other than t, such as a formatted run, makes the item unfit for
                    // reuse: a cell pointing to it would take over more than the bare text. An
                    // empty <t/> is left out as well.
                    if (v.local != "t" || v.empty) {
                        isPlain = false;
                        return Visit::Skip;
                    }
                    const int from = v.end;
                    if (!skipElement(x, pos, v))
                        return Visit::Fail;
                    // pos stands behind </t>, so the last "<" before it begins that end tag. In
                    // <t>ab</t> the text starts at 3, the end tag at 5, and mid(3, 2) gives "ab".
                    // A comment or CDATA section inside leaves a "<" in raw and marks the item as
                    // not plain.
                    const QByteArray raw = x.mid(from, x.lastIndexOf('<', pos - 1) - from);
                    if (raw.contains('<'))  // markup inside: not plain
                        isPlain = false;
                    else
                        text = decodeEscapes(decodeXml(raw));
                    return Visit::Read;
                }, &siEnd);
                if (!read)
                    return Visit::Fail;
                if (isPlain && children == 1 && !plain.contains(text))
                    plain.insert(text, items);
                // Every si counts, plain or not, because cells refer to items by position.
                // editWorkbook() compares this total with the number the reader found before it
                // trusts the indexes.
                ++items;
                return Visit::Read;
            }, &end))
            return false;
        insertAt = t.empty ? t.begin : end.begin;
        return true;
    }

    // Returns the index a cell must hold for this text, adding an item when no plain one has it.
    // New items follow the existing ones: with 10 items in the table and one already added, the
    // next new text gets index 11, counted from 0.
    int indexOf(const QString &text, const QByteArray &prefix)
    {
        const auto it = plain.constFind(text);
        if (it != plain.constEnd())
            return it.value();
        const int index = items + added.size();
        // xml:space="preserve" keeps spaces at the start and end of the text. The prefix is that
        // of the table's root, so the new elements fall into the same namespace.
        added.append("<" + prefix + "si><" + prefix + "t xml:space=\"preserve\">" + escapeText(escapeLiteralEscapes(text))
                     + "</" + prefix + "t></" + prefix + "si>");
        plain.insert(text, index);
        return index;
    }

    QByteArray result() const
    {
        QByteArray out;
        const QByteArray prefix = prefixOf(root.qname);
        QByteArray rootTag = x.mid(root.begin, root.end - root.begin);
        // counts in the root tag follow the change
        auto setCount = [&](const char *name, qint64 value) {
            Tag t;
            // The tag is scanned again at each call: a new value may be longer or shorter than the
            // old one and shift the offsets of the attributes behind it.
            int p = 0;
            nextTag(rootTag, p, &t);
            const Attr *a = findAttr(t, name);
            if (!a)
                return;
            rootTag = rootTag.left(a->valueBegin) + QByteArray::number(value)
                      + rootTag.mid(a->valueEnd);
        };
        bool okCount = false, okUnique = false;
        const qint64 count = attrText(x, root, "count").toLongLong(&okCount);
        const qint64 unique = attrText(x, root, "uniqueCount").toLongLong(&okUnique);
        // uniqueCount is the number of items, count the number of cells that refer to them. With
        // count 20, three references gained and one lost, count becomes 22. Each is changed only
        // where the table has it as a number.
        if (okUnique)
            setCount("uniqueCount", unique + added.size());
        if (okCount)
            setCount("count", qMax<qint64>(0, count + addedRefs - removedRefs));
        QByteArray items;
        for (const QByteArray &a : added)
            items += a;
        if (root.empty) {
            // Turns <sst/> into an open tag: the "/>" goes, then any space before it, and the new
            // items and an end tag follow.
            rootTag.chop(2);
            while (!rootTag.isEmpty() && isSpace(rootTag.back()))
                rootTag.chop(1);
            return x.left(root.begin) + rootTag + ">" + items + "</" + root.qname + ">"
                   + x.mid(root.end);
        }
        out = x.left(root.begin) + rootTag + x.mid(root.end, insertAt - root.end) + items
              + x.mid(insertAt);
        return out;
    }
};

// ---- relationships and content types of a dropped part -----------------

// The document without the first element (start tag .. end) for which
// match() holds; unchanged when none does.
QByteArray withoutElement(const QByteArray &x, const std::function<bool(const Tag &)> &match)
{
    int pos = 0;
    Tag t;
    // Looks at start tags at any depth, not just at children of the root. After skipElement() pos
    // stands behind the element, so the cut runs from its "<" to there. Broken markup inside the
    // element leaves the document as it was.
    while (nextTag(x, pos, &t) == Scan::TagFound) {
        if (t.closing || !match(t))
            continue;
        const int begin = t.begin;
        if (!skipElement(x, pos, t))
            return x;
        return x.left(begin) + x.mid(pos);
    }
    return x;
}

// The document with markup added as the last child of its root element.
QByteArray intoRoot(const QByteArray &x, const QByteArray &markup)
{
    // An empty result means failure: no root element, or a root that is never closed. Callers test
    // for it, since a document with markup added cannot be empty.
    int pos = 0, depth = 0;
    Tag t, root;
    bool haveRoot = false;
    while (nextTag(x, pos, &t) == Scan::TagFound) {
        if (!haveRoot) {
            if (t.closing)
                return QByteArray();
            root = t;
            haveRoot = true;
            if (t.empty) {
                QByteArray open = x.mid(t.begin, t.end - t.begin - 2);
                while (!open.isEmpty() && isSpace(open.back()))
                    open.chop(1);
                return x.left(t.begin) + open + ">" + markup + "</" + t.qname + ">" + x.mid(t.end);
            }
            depth = 1;
            continue;
        }
        // The depth starts at 1 for the root, rises with each child opened and falls with each one
        // closed. It reaches 0 exactly at the root's end tag, and the markup goes in front of
        // that.
        if (t.closing && --depth == 0)
            return x.left(t.begin) + markup + x.mid(t.begin);
        if (!t.closing && !t.empty)
            ++depth;
    }
    return QByteArray();
}

// New children are written with the root's own prefix, so they belong to its namespace whether the
// document uses a default namespace or a prefixed one.
QByteArray rootPrefix(const QByteArray &x)
{
    int pos = 0;
    Tag t;
    return nextTag(x, pos, &t) == Scan::TagFound ? prefixOf(t.qname) : QByteArray();
}

// An attribute value as XML writes it.
QByteArray escapeAttr(const QString &text)
{
    // escapeText() comes first; were it last, it would escape the "&" of the references added
    // here. Raw line feeds and tabs in an attribute would be read back as spaces, hence the
    // references for them.
    QByteArray out = escapeText(text);
    out.replace("\"", "&quot;");
    out.replace("\n", "&#10;");
    out.replace("\t", "&#9;");
    return out;
}

// The tables (list objects) of a sheet name their columns after the header
// cells; a written header cell renames its column, as Excel expects the two
// to agree. Returns the tables changed (part -> new XML); false when a write
// would leave a table header empty or twice the same, or clear it.
bool renameTableColumns(ZipArchive &zip, const QString &sheetPart,
                        const QMap<int, QMap<int, QString>> &texts, int clearFrom,
                        QHash<QString, QByteArray> *changed)
{
    const QString rels = relsOf(sheetPart);
    QByteArray relsXml;
    if (!zip.has(rels))
        return true;
    if (zip.member(rels, &relsXml) != ReadStatus::Ok)
        return false;
    // Targets are relative to the folder of the sheet. From "xl/worksheets/sheet1.xml" the folder
    // is xl/worksheets, and "../tables/table1.xml" resolves to "xl/tables/table1.xml". A target
    // that begins with "/" starts from the package root instead.
    QStringList dir = sheetPart.split('/');
    dir.removeLast();
    int pos = 0;
    Tag t;
    while (nextTag(relsXml, pos, &t) == Scan::TagFound) {
        if (t.closing || t.local != "Relationship"
            || !attrText(relsXml, t, "Type").endsWith(QLatin1String("/table"))
            || attrText(relsXml, t, "TargetMode") == QLatin1String("External"))
            continue;
        // the target, resolved against the sheet's folder
        QStringList parts = attrText(relsXml, t, "Target").startsWith('/') ? QStringList() : dir;
        for (const QString &seg : attrText(relsXml, t, "Target").split('/', Qt::SkipEmptyParts)) {
            if (seg == "..") {
                if (!parts.isEmpty())
                    parts.removeLast();
            } else if (seg != ".") {
                parts << seg;
            }
        }
        const QString table = parts.join('/');
        QByteArray xml;
        if (!zip.has(table) || zip.member(table, &xml) != ReadStatus::Ok || !utf8Part(xml))
            return false;
        int p = 0;
        Tag root;
        do {
            if (nextTag(xml, p, &root) != Scan::TagFound)
                return false;
        } while (root.closing);
        Range range;
        if (!parseRange(attrText(xml, root, "ref"), &range))
            return false;
        // A table without a header row has data in the first row of its range, so a write there
        // renames nothing.
        if (attrText(xml, root, "headerRowCount") == QLatin1String("0"))
            continue;
        const int header = range.top;
        const auto written = texts.constFind(header);
        const bool cleared = header >= clearFrom;
        // lowerBound() finds the first written column at or right of the table's left edge. For a
        // table over columns 2 to 4, a header row written only in column 5 gives 5 > 4, and the
        // table is left alone.
        if (!cleared && (written == texts.constEnd()
                         || written->lowerBound(range.left) == written->constEnd()
                         || written->lowerBound(range.left).key() > range.right))
            continue;  // header untouched
        if (cleared)
            return false;
        // rename the columns whose header cell is written
        QByteArray out;
        // copied marks how far xml has gone into out, and col follows the tableColumn elements
        // from the left edge of the range. Only the values of renamed columns are exchanged; the
        // bytes between them are copied.
        int copied = 0, col = range.left;
        QSet<QString> names;
        Tag c;
        while (nextTag(xml, p, &c) == Scan::TagFound) {
            if (c.closing || c.local != "tableColumn")
                continue;
            const Attr *name = findAttr(c, "name");
            QString value = name ? decodeXml(xml.mid(name->valueBegin, name->valueEnd - name->valueBegin))
                                 : QString();
            if (written->contains(col)) {
                value = written->value(col);
                if (value.isEmpty() || !name)
                    return false;
                out += xml.mid(copied, name->valueBegin - copied) + escapeAttr(value);
                copied = name->valueEnd;
            }
            // Kept and written names are checked together and in lower case, so "Sum" beside "sum"
            // counts as a duplicate and the edit is refused.
            if (names.contains(value.toLower()))
                return false;
            names.insert(value.toLower());
            ++col;
        }
        if (col != range.right + 1)
            return false;  // columns and range disagree: leave it to nobody
        out += xml.mid(copied);
        changed->insert(zip.exactName(table), out);
    }
    return true;
}

// The relationship type lets the workbook find a newly added string table, the content type tells
// readers what the part is. PackageEdit::addStrings() writes both.
const char kStringsType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
const char kStringsContent[] =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// ---- the edit -------------------------------------------------------------

// The texts to write, as cells will hold them, and what the edit changes.
struct Change
{
    QMap<int, QMap<int, QString>> texts;  // row -> column -> text (a number's shortest text)
    // Each cell here also has its text in texts; this set only decides whether it is written as a
    // number or as a string. The two must be filled together.
    QMap<int, QSet<int>> numbers;         // the written cells that are numbers
    // The default lies one past the last row, so without a clearing request no row compares as
    // cleared.
    int clearFrom = Workbook::kMaxRows + 1;

    // True for a cell given an empty text as well: emptying a cell is also a write and replaces
    // what it held.
    bool written(int r, int c) const
    {
        const auto it = texts.constFind(r);
        return it != texts.constEnd() && it->contains(c);
    }
    bool number(int r, int c) const
    {
        const auto it = numbers.constFind(r);
        return it != numbers.constEnd() && it->contains(c);
    }
    // the cell loses what it held
    bool changed(int r, int c) const { return r >= clearFrom || written(r, c); }
};

// Refuses formulas the edit would cut in two (a shared formula losing its
// first cell while others refer to it, an array formula partly overwritten);
// tells whether a formula is replaced.
bool formulasKept(const SheetXml &sx, const Change &ch, bool *formulaReplaced, QString *why)
{
    *formulaReplaced = false;
    QHash<QString, QPair<int, int>> sharedMasters;  // si -> first cell
    QSet<QString> sharedKept;                       // si with a cell that stays
    QVector<Range> arrays;
    for (const RowRec &row : sx.rows)
        for (const CellRec &c : row.cells) {
            if (!c.hasFormula)
                continue;
            const bool changed = ch.changed(row.number, c.col);
            *formulaReplaced = *formulaReplaced || changed;
            if (c.formulaType == QLatin1String("shared")) {
                // In a shared formula the first cell carries the range, and the others name just
                // the index si. The first cells and the dependants that stay are collected here
                // and compared after the loop, because the verdict needs the whole sheet.
                if (!c.formulaRef.isEmpty())
                    sharedMasters.insert(c.sharedIndex, {row.number, c.col});
                else if (!changed)
                    sharedKept.insert(c.sharedIndex);
            } else if (c.formulaType == QLatin1String("array")
                       || c.formulaType == QLatin1String("dataTable")) {
                Range range;
                // Without a readable range the formula is taken to cover its own cell alone.
                if (!parseRange(c.formulaRef, &range))
                    range = {row.number, c.col, row.number, c.col};
                arrays.append(range);
            }
        }
    // Losing the first cell is fine when all its dependants go too. With the formula in B2 shared
    // by B3 and B4, clearing from row 2 passes, while writing B2 alone is refused, as B3 and B4
    // would refer to nothing.
    for (auto m = sharedMasters.constBegin(); m != sharedMasters.constEnd(); ++m)
        if (ch.changed(m->first, m->second) && sharedKept.contains(m.key())) {
            *why = QString::fromUtf8("общая формула листа потеряла бы свою первую ячейку");
            return false;
        }
    for (const Range &range : qAsConst(arrays)) {
        bool someChanged = false, someKept = false;
        for (const RowRec &row : sx.rows) {
            if (row.number < range.top || row.number > range.bottom)
                continue;
            for (const CellRec &c : row.cells)
                if (range.contains(row.number, c.col))
                    (ch.changed(row.number, c.col) ? someChanged : someKept) = true;
        }
        // The loop above sees only cells present in the sheet's XML. A write to a cell of the
        // array that has no element yet counts as a change as well, so it is looked up among the
        // written cells.
        for (auto r = ch.texts.constBegin(); r != ch.texts.constEnd(); ++r)
            for (auto c = r->constBegin(); c != r->constEnd(); ++c)
                someChanged = someChanged || range.contains(r.key(), c.key());
        if (someChanged && someKept) {
            *why = QString::fromUtf8("формула массива была бы заменена не целиком");
            return false;
        }
    }
    return true;
}

// The sheet XML with the change made: every byte outside the written cells,
// the cleared rows and the tags that must follow them is copied.
class SheetWriter
{
public:
    // Keeps references to the parsed sheet, the change and the string table, so all three must
    // outlive the writer. The string table is modified, the other two are only read.
    SheetWriter(const SheetXml &sx, const Change &ch, StringTable &sst)
        : m_sx(sx), m_x(sx.x), m_ch(ch), m_sst(sst), m_p(prefixOf(sx.sheetData.qname))
    {
    }

    // Has to run before the string table is put out, because writing the cells is what adds items
    // to it and counts the references. A second call on the same table would count them twice.
    QByteArray result()
    {
        QSet<int> existing;
        for (const RowRec &row : m_sx.rows)
            existing.insert(row.number);
        // the rows in order, new ones in the gaps between the existing ones
        QByteArray data;
        auto pending = m_ch.texts.constBegin();
        // One iterator runs through the written rows, so each is met once. With rows 2 and 5
        // present and 3, 5 and 7 written, row 3 is made before row 5, row 5 is left to rowXml(),
        // and row 7 comes after the last row.
        auto newRowsBefore = [&](int limit) {
            for (; pending != m_ch.texts.constEnd() && pending.key() < limit; ++pending)
                if (!existing.contains(pending.key()))
                    data += newRow(pending.key());
        };
        int cursor = m_sx.contentBegin;
        for (const RowRec &row : m_sx.rows) {
            // Whatever stands between two rows, such as line breaks, is copied too, so the
            // untouched part of the data stays the same byte for byte.
            data += m_x.mid(cursor, row.begin - cursor);
            newRowsBefore(row.number);
            data += rowXml(row);
            cursor = row.end;
        }
        data += m_x.mid(cursor, m_sx.contentEnd - cursor);
        newRowsBefore(Workbook::kMaxRows + 1);

        const Tag &sd = m_sx.sheetData;
        if (!sd.empty)
            return head(m_sx.contentBegin) + data + m_x.mid(m_sx.contentEnd);
        // An empty <sheetData/> with nothing to add stays as it is; only real content turns it
        // into a start and an end tag.
        if (data.isEmpty())
            return m_x;
        return head(sd.begin) + "<" + sd.qname + ">" + data + "</" + sd.qname + ">" + m_x.mid(sd.end);
    }

private:
    QByteArray attrValue(const Attr &a) const { return m_x.mid(a.valueBegin, a.valueEnd - a.valueBegin); }

    // The part before the sheet data, its dimension grown to the new cells.
    QByteArray head(int end) const
    {
        int top = 0, left = 0, bottom = 0, right = 0;
        for (auto r = m_ch.texts.constBegin(); r != m_ch.texts.constEnd(); ++r)
            for (auto c = r->constBegin(); c != r->constEnd(); ++c) {
                // Emptied cells do not stretch the dimension. Rows and columns start at 1, so 0
                // serves as "nothing found yet" for all four bounds.
                if (c->isEmpty())
                    continue;
                top = top ? qMin(top, r.key()) : r.key();
                bottom = qMax(bottom, r.key());
                left = left ? qMin(left, c.key()) : c.key();
                right = qMax(right, c.key());
            }
        const Attr *ref = m_sx.hasDimension ? findAttr(m_sx.dimension, "ref") : nullptr;
        Range dim;
        if (bottom == 0 || !ref || !parseRange(decodeXml(attrValue(*ref)), &dim))
            return m_x.left(end);
        // The range only grows: "A1:C10" with a text written in E12 becomes "A1:E12". Clearing
        // rows does not shrink it, and a sheet without a readable dimension keeps what it has.
        const Range grown{qMin(dim.top, top), qMin(dim.left, left), qMax(dim.bottom, bottom),
                          qMax(dim.right, right)};
        if (grown.top == dim.top && grown.left == dim.left && grown.bottom == dim.bottom
            && grown.right == dim.right)
            return m_x.left(end);
        const Tag &d = m_sx.dimension;
        return m_x.left(d.begin)
               + startTagWith(m_x, d, QByteArray(),
                              ref, cellName(grown.top, grown.left) + ":" + cellName(grown.bottom, grown.right))
               + m_x.mid(d.end, end - d.end);
    }

    // A written cell; style: the s attribute of the cell it replaces.
    QByteArray newCell(int r, int c, const Attr *style)
    {
        const QString text = m_ch.texts.value(r).value(c);
        const QByteArray head = "<" + m_p + "c r=\"" + cellName(r, c) + "\""
                                + (style ? " s=\"" + attrValue(*style) + "\"" : QByteArray());
        // An emptied cell remains as an element only when it has a style to keep; without one
        // nothing is written, and a missing cell reads as empty.
        if (text.isEmpty())
            return style ? head + "/>" : QByteArray();
        // A cell without a t attribute is a number by default. The text comes from numberText()
        // and holds plain ASCII, so it needs no escaping.
        if (m_ch.number(r, c))
            return head + "><" + m_p + "v>" + text.toLatin1() + "</" + m_p + "v></" + m_p + "c>";
        // Counted per cell, even when the text already has an item. The prefix passed on is the
        // string table's and not m_p, as the two are separate documents with prefixes of their
        // own.
        ++m_sst.addedRefs;
        return head + " t=\"s\"><" + m_p + "v>"
               + QByteArray::number(m_sst.indexOf(text, prefixOf(m_sst.root.qname))) + "</" + m_p
               + "v></" + m_p + "c>";
    }

    // The written cells of row r from column `from` up to (not with) `to`.
    QByteArray newCells(int r, int from, int to)
    {
        // Meant for the gaps between existing cells, hence no style to carry over. The caller sets
        // from and to so that no existing cell falls in between; those go through cellXml().
        QByteArray out;
        const auto it = m_ch.texts.constFind(r);
        if (it != m_ch.texts.constEnd())
            for (auto c = it->lowerBound(from); c != it->constEnd() && c.key() < to; ++c)
                out += newCell(r, c.key(), nullptr);
        return out;
    }

    QByteArray newRow(int r)
    {
        // A row whose written texts are all empty yields no cells, and then no row element either.
        const QByteArray cells = newCells(r, 1, Workbook::kMaxCols + 1);
        return cells.isEmpty() ? QByteArray()
                               : "<" + m_p + "row r=\"" + QByteArray::number(r) + "\">" + cells + "</"
                                     + m_p + "row>";
    }

    // A row without r follows the row before it, so no new row ever comes
    // just before it: rows keep their start tags (spans apart). A cell without
    // r in a changed row gets one, since a cell dropped before it would move it.
    QByteArray rowXml(const RowRec &row)
    {
        if (row.number < m_ch.clearFrom && !m_ch.texts.contains(row.number))
            return m_x.mid(row.begin, row.end - row.begin);
        // spans widened to the cells now in the row
        const Attr *spans = findAttr(row.start, "spans");
        QByteArray spansValue;
        if (spans) {
            // A spans value such as "1:3" names the first and last used column. With columns 2 and
            // 6 written it becomes "1:6". Cells already in the row are taken in too, in case the
            // old value was too narrow.
            const QStringList ab = decodeXml(attrValue(*spans)).split(':');
            int a = ab.value(0).toInt(), b = ab.value(1).toInt();
            const auto it = m_ch.texts.constFind(row.number);
            if (it != m_ch.texts.constEnd() && !it->isEmpty() && a > 0 && b >= a) {
                a = qMin(a, it->firstKey());
                b = qMax(b, it->lastKey());
                for (const CellRec &c : row.cells) {
                    a = qMin(a, c.col);
                    b = qMax(b, c.col);
                }
            }
            spansValue = QByteArray::number(a) + ":" + QByteArray::number(b);
        }
        QByteArray out = startTagWith(m_x, row.start, QByteArray(), spans, spansValue);
        if (row.start.empty) {  // <row/> opens to take cells
            // Drops the "/>" and any space before it, so that the row can be closed with an end
            // tag after its new cells.
            out.chop(2);
            while (!out.isEmpty() && isSpace(out.back()))
                out.chop(1);
            return out + ">" + newCells(row.number, 1, Workbook::kMaxCols + 1) + "</"
                   + row.start.qname + ">";
        }
        // prevCol and the next cell's column bound the gap to fill. With cells in columns 1 and 4
        // and writes to 2, 4 and 6, column 2 goes in before cell 4, cell 4 is replaced by
        // cellXml(), and column 6 follows the last cell.
        int cursor = row.start.end, prevCol = 0;
        for (const CellRec &c : row.cells) {
            out += m_x.mid(cursor, c.begin - cursor);
            out += newCells(row.number, prevCol + 1, c.col);
            out += cellXml(row.number, c);
            cursor = c.end;
            prevCol = c.col;
        }
        out += newCells(row.number, prevCol + 1, Workbook::kMaxCols + 1);
        return out + m_x.mid(cursor, row.end - cursor);
    }

    QByteArray cellXml(int r, const CellRec &c)
    {
        const bool isWritten = m_ch.written(r, c.col);
        if (!isWritten && r < m_ch.clearFrom) {
            if (c.explicitRef)
                return m_x.mid(c.begin, c.end - c.begin);
            return startTagWith(m_x, c.start, cellName(r, c.col)) + m_x.mid(c.start.end, c.end - c.start.end);
        }
        // The old reference goes whether the cell is rewritten or cleared; newCell() adds the new
        // one. Replacing one shared text by another therefore leaves the total count unchanged.
        if (c.sharedString)
            ++m_sst.removedRefs;
        const Attr *style = findAttr(c.start, "s");
        // Tested before clearing, so a cell written in a row that is also cleared gets its new
        // content.
        if (isWritten)
            return newCell(r, c.col, style);
        // cleared: a styled cell stays empty with its style
        return style ? "<" + m_p + "c r=\"" + cellName(r, c.col) + "\" s=\"" + attrValue(*style) + "\"/>"
                     : QByteArray();
    }

    const SheetXml &m_sx;
    const QByteArray &m_x;
    const Change &m_ch;
    StringTable &m_sst;
    const QByteArray m_p;  // namespace prefix of the sheet's elements
};

// The parts of the package besides the sheet that an edit changes.
class PackageEdit
{
public:
    // Holds references to the archive and the package info, which must outlive it. Nothing is
    // written here: the changes gather in replaced, added and deleted until editWorkbook() passes
    // them to zip.rewrite().
    PackageEdit(ZipArchive &zip, const PackageInfo &info) : m_zip(zip), m_info(info)
    {
        m_typesPart = zip.exactName("[Content_Types].xml");
        m_relsPart = relsOf(info.workbookPart);
    }

    QHash<QString, QByteArray> replaced, added;
    QStringList deleted;

    // A new shared-string part beside the workbook, with its relationship
    // and content type.
    bool addStrings(const QByteArray &xml, QString *why)
    {
        if (!readRels(why))
            return false;
        const QString folder = folderOf(m_info.workbookPart);
        QString name = "sharedStrings.xml";
        // Tries "sharedStrings.xml", then "sharedStrings1.xml" and so on until the name is free,
        // so no part of the package is overwritten.
        for (int i = 1; m_zip.has(folder + name); ++i)
            name = QString("sharedStrings%1.xml").arg(i);
        added.insert(folder + name, xml);
        QSet<QByteArray> ids;
        int pos = 0;
        Tag t;
        while (nextTag(m_rels, pos, &t) == Scan::TagFound)
            if (!t.closing && t.local == "Relationship")
                ids.insert(attrText(m_rels, t, "Id").toUtf8());
        // Counting starts above the number of ids and goes on past those taken: with rId1, rId2
        // and rId4 it tries rId4, finds it in use and takes rId5.
        int n = ids.size() + 1;
        while (ids.contains("rId" + QByteArray::number(n)))
            ++n;
        m_rels = intoRoot(m_rels, "<" + rootPrefix(m_rels) + "Relationship Id=\"rId" + QByteArray::number(n)
                                      + "\" Type=\"" + kStringsType + "\" Target=\"" + name.toUtf8() + "\"/>");
        if (m_rels.isEmpty()) {
            *why = QString::fromUtf8("не удается изменить связи частей книги");
            return false;
        }
        // The edited copy stays in m_rels, so if dropCalcChain() runs afterwards it works on this
        // version and its result keeps the new relationship.
        replaced.insert(m_relsPart, m_rels);
        if (m_typesPart.isEmpty())
            return true;
        if (!readTypes(why))
            return false;
        // Content types name parts by their full path from the package root, with a leading "/",
        // unlike the relationship above, which is relative to the workbook's folder.
        m_types = intoRoot(m_types, "<" + rootPrefix(m_types) + "Override PartName=\"/" + folder.toUtf8()
                                        + name.toUtf8() + "\" ContentType=\"" + kStringsContent + "\"/>");
        if (m_types.isEmpty()) {
            *why = QString::fromUtf8("не удается изменить типы частей книги");
            return false;
        }
        replaced.insert(m_typesPart, m_types);
        return true;
    }

    // Drops the calculation chain with its relationship and content type.
    bool dropCalcChain(QString *why)
    {
        if (!readRels(why))
            return false;
        QString target;
        const QByteArray rels = withoutElement(m_rels, [&](const Tag &t) {
            if (t.local != "Relationship"
                || !attrText(m_rels, t, "Type").endsWith(QLatin1String("/calcChain")))
                return false;
            // The target is taken out while the element is being matched, as it is gone from the
            // result. If it stays empty, there was no chain to drop and the relationships are left
            // as they were.
            target = attrText(m_rels, t, "Target");
            return true;
        });
        if (target.isEmpty())
            return true;
        m_rels = rels;
        replaced.insert(m_relsPart, m_rels);
        // A target with a leading "/" is a path from the package root, others count from the
        // workbook's folder. Part names in the archive have no leading slash, so it is cut off.
        const QString chain = target.startsWith('/') ? target.mid(1) : folderOf(m_info.workbookPart) + target;
        if (m_zip.has(chain))
            deleted << m_zip.exactName(chain);
        if (m_typesPart.isEmpty())
            return true;
        if (!readTypes(why))
            return false;
        const QByteArray types = withoutElement(m_types, [&](const Tag &t) {
            return t.local == "Override"
                   && attrText(m_types, t, "PartName").compare("/" + chain, Qt::CaseInsensitive) == 0;
        });
        // A package may lack an entry for the chain; the types part is replaced only when one was
        // removed.
        if (types != m_types) {
            m_types = types;
            replaced.insert(m_typesPart, m_types);
        }
        return true;
    }

private:
    static QString folderOf(const QString &part)
    {
        // Keeps the slash, so that a file name can be appended directly: "xl/workbook.xml" gives
        // "xl/". A part in the package root gives "".
        const int slash = part.lastIndexOf('/');
        return slash < 0 ? QString() : part.left(slash + 1);
    }
    bool readRels(QString *why)
    {
        // The part is read once. Reading it again would overwrite the changes already made to the
        // copy; readTypes() follows the same rule.
        if (m_relsRead)
            return true;
        m_relsRead = m_zip.memberRead(m_relsPart, &m_rels) || m_zip.member(m_relsPart, &m_rels) == ReadStatus::Ok;
        if (!m_relsRead)
            *why = QString::fromUtf8("не читаются связи частей книги");
        return m_relsRead;
    }
    bool readTypes(QString *why)
    {
        if (m_typesRead)
            return true;
        m_typesRead = m_zip.member(m_typesPart, &m_types) == ReadStatus::Ok;
        if (!m_typesRead)
            *why = QString::fromUtf8("не читаются типы частей книги");
        return m_typesRead;
    }

    ZipArchive &m_zip;
    const PackageInfo &m_info;
    QString m_typesPart, m_relsPart;
    QByteArray m_types, m_rels;  // as edited so far
    bool m_typesRead = false, m_relsRead = false;
};

// The new package read back: the written cells hold their texts, the cleared
// rows nothing, every other cell of every sheet what it held before.
bool readsBack(const QByteArray &package, const Workbook &before, int sheet, const Change &ch,
               QString *why)
{
    Workbook after;
    if (Workbook::loadData(package, &after) != ReadStatus::Ok) {
        *why = QString::fromUtf8("измененная книга не читается");
        return false;
    }
    auto where = [&](int r, int c) {
        return QString::fromUtf8("лист %1, ячейка %2")
            .arg(quotedCellText(after.sheetName(sheet)), QString::fromLatin1(cellName(r, c)));
    };
    for (auto r = ch.texts.constBegin(); r != ch.texts.constEnd(); ++r)
        for (auto c = r->constBegin(); c != r->constEnd(); ++c) {
            const Cell cell = after.cell(sheet, r.key(), c.key());
            // What is expected depends on the write: an empty text must leave an empty cell, a
            // number must come back as a number with the same shortest text, and a text must match
            // exactly. Comparing numbers as text fits because ch.texts holds them in that form.
            const bool number = ch.number(r.key(), c.key());
            if (c->isEmpty() ? cell.kind != Cell::Empty
                 : number    ? cell.kind != Cell::Number || numberText(cell.number) != c.value()
                             : cell.kind != Cell::Text || cell.text != c.value()) {
                *why = where(r.key(), c.key())
                       + QString::fromUtf8(": записано %1, прочитано %2")
                             .arg(quotedCellText(c.value()),
                                  quotedCellText(after.cellText(sheet, r.key(), c.key())));
                return false;
            }
        }
    // nextRow() jumps over rows without cells and returns 0 at the end. Cleared cells that kept a
    // style are present but of kind Empty, so they pass.
    for (int r = after.nextRow(sheet, ch.clearFrom); r > 0; r = after.nextRow(sheet, r + 1))
        for (int c = 1; c <= Workbook::kMaxCols; ++c)
            if (after.cell(sheet, r, c).kind != Cell::Empty && !ch.written(r, c)) {
                *why = where(r, c) + QString::fromUtf8(": строка не очищена, в ячейке %1")
                                         .arg(quotedCellText(after.cellText(sheet, r, c)));
                return false;
            }
    // The changed cells of the edited sheet were checked above and are left out here; all other
    // cells, the sheets' names and order and the active sheet must equal the workbook read before
    // the edit.
    if (!after.sameCells(before, sheet, [&ch](int r, int c) { return ch.changed(r, c); })
        || after.activeSheet() != before.activeSheet()) {
        *why = QString::fromUtf8("в измененной книге изменились другие ячейки");
        return false;
    }
    return true;
}

} // namespace

EditStatus editWorkbook(const QString &path, const QString &sheetName, const SheetEdits &edits,
                        QString *error)
{
    QString why;
    // The helpers called below leave their reason in why; every failing exit goes through here,
    // which hands it to the caller if one was asked for.
    auto fail = [&](EditStatus st) {
        if (error)
            *error = why;
        return st;
    };
    // opened without waiting and only when a regular file (a FIFO would
    // block); the checked file is the one read
    QFile f;
    if (!openRegularFile(f, path, &why)) {
        // errno is taken at once, before another call can change it. ENOTDIR means that a folder
        // in the path is a file, so the workbook is as absent as with ENOENT.
        const int code = errno;
        return fail(code == ENOENT || code == ENOTDIR ? EditStatus::Missing
                                                      : EditStatus::Unreadable);
    }
    if (f.size() > Workbook::kMaxFileSize) {
        why = QString::fromUtf8("файл не читается");
        return fail(EditStatus::Unreadable);
    }
    // The amount is bounded again, so at most 64 MiB and one byte are read even if the file has
    // grown since its size was checked.
    const QByteArray original = f.read(qMin(f.size(), Workbook::kMaxFileSize) + 1);
    f.close();

    ZipArchive zip;
    Workbook before;
    PackageInfo info;
    const ReadStatus opened = zip.open(original);
    // the work of an edit grows with what the package unpacks to (a small
    // file may hold a huge blank sheet): bounded before any of it is done
    if (opened == ReadStatus::Ok && zip.announcedSize() > Workbook::kMaxEditUnpackedSize) {
        // The shift by 20 turns bytes into megabytes; the limit of 128 MiB / 4 is shown as 32.
        why = QString::fromUtf8("книга в распакованном виде занимает %1 МБ, запись в нее возможна до %2 МБ")
                  .arg(zip.announcedSize() >> 20)
                  .arg(Workbook::kMaxEditUnpackedSize >> 20);
        return fail(EditStatus::TooLarge);
    }
    if (opened != ReadStatus::Ok || readPackage(zip, &before, &info) != ReadStatus::Ok) {
        why = QString::fromUtf8("файл поврежден или не является книгой Excel (.xlsx)");
        return fail(EditStatus::Unreadable);
    }
    // This index chooses the part to edit and is used again in readsBack(), which works because an
    // edit never adds, removes or reorders sheets.
    int sheet = before.sheetIndex(sheetName);
    if (sheet < 0)
        sheet = before.activeSheet();
    const QString part = info.sheetParts.value(sheet);
    SheetXml sx;
    if (part.isEmpty() || !zip.memberRead(part, &sx.x) || !parseSheet(&sx)) {
        why = QString::fromUtf8("лист устроен так, что программа не может записать в него (порядок строк и ячеек, кодировка)");
        return fail(EditStatus::Refused);
    }
    // Cells refer to strings by bare index, and the editor keeps a single table to look them up
    // and extend.
    if (info.sharedStringParts.size() > 1) {
        why = QString::fromUtf8("в книге больше одной таблицы строк");
        return fail(EditStatus::Refused);
    }

    Change ch;
    for (auto r = edits.texts.constBegin(); r != edits.texts.constEnd(); ++r)
        for (auto c = r->constBegin(); c != r->constEnd(); ++c) {
            if (r.key() < 1 || r.key() > Workbook::kMaxRows || c.key() < 1 || c.key() > Workbook::kMaxCols) {
                why = QString::fromUtf8("ячейка за пределами листа");
                return fail(EditStatus::Refused);
            }
            // The text is brought into the form a cell can hold before anything is built, so that
            // the comparison in readsBack() is made with what was really written.
            ch.texts[r.key()][c.key()] = cellSafeText(c.value());
        }
    for (auto r = edits.numbers.constBegin(); r != edits.numbers.constEnd(); ++r)
        for (auto c = r->constBegin(); c != r->constEnd(); ++c) {
            if (r.key() < 1 || r.key() > Workbook::kMaxRows || c.key() < 1 || c.key() > Workbook::kMaxCols
                || !std::isfinite(c.value())) {
                why = QString::fromUtf8("ячейка за пределами листа или число не конечно");
                return fail(EditStatus::Refused);
            }
            // Runs after the texts and replaces a text given for the same cell. NaN and infinity
            // were refused just above, since a number cell cannot hold them.
            ch.texts[r.key()][c.key()] = numberText(c.value());
            ch.numbers[r.key()].insert(c.key());
        }
    if (edits.clearFrom > 0)
        ch.clearFrom = edits.clearFrom;

    bool formulaReplaced = false;
    if (!formulasKept(sx, ch, &formulaReplaced, &why))
        return fail(EditStatus::Refused);

    // strings: into the shared-string table, made when the workbook has none
    StringTable sst;
    const bool newTable = info.sharedStringParts.isEmpty();
    if (newTable) {
        // An empty table with both counts at zero: parse() then finds the place for new items, and
        // result() has counts to update. The part joins the package only if a text is really
        // added.
        sst.x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "count=\"0\" uniqueCount=\"0\"></sst>";
        sst.parse();
    } else if (!zip.memberRead(info.sharedStringParts.first(), &sst.x) || !sst.parse()
               || sst.items != info.sharedStrings) {
        why = QString::fromUtf8("не удается изменить таблицу строк книги");
        return fail(EditStatus::Refused);
    }

    PackageEdit edit(zip, info);
    // This step fills sst, so the tests on sst.added and the reference counts below must come
    // after it.
    edit.replaced.insert(part, SheetWriter(sx, ch, sst).result());
    // An existing table is rewritten when items were added or the number of references changed. If
    // every text was reused and the references balance, the part stays untouched.
    if (!newTable && (!sst.added.isEmpty() || sst.addedRefs != sst.removedRefs))
        edit.replaced.insert(info.sharedStringParts.first(), sst.result());
    else if (newTable && !sst.added.isEmpty() && !edit.addStrings(sst.result(), &why))
        return fail(EditStatus::Refused);
    // tables whose header cells are written follow them
    if (!renameTableColumns(zip, part, ch.texts, ch.clearFrom, &edit.replaced)) {
        why = QString::fromUtf8("таблица листа не может принять записанные заголовки столбцов");
        return fail(EditStatus::Refused);
    }
    // a replaced formula drops the calculation chain, which Excel builds again
    if (formulaReplaced && !edit.dropCalcChain(&why))
        return fail(EditStatus::Refused);

    // The new package is built and checked in memory. Up to the atomic write below, path has not
    // been touched, so each failure before it leaves the old workbook in place.
    const QByteArray package = zip.rewrite(edit.replaced, edit.deleted, edit.added, &why);
    if (package.isEmpty() || !readsBack(package, before, sheet, ch, &why))
        return fail(EditStatus::WriteFailed);
    if (!writeFileAtomic(path, package, QString(), &why))
        return fail(EditStatus::WriteFailed);
    return EditStatus::Ok;
}

} // namespace xlsx
