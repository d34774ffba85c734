#include "PrintPages.h"

#include "TableParts.h"
#include "Threads.h"
#include "UiSeam.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <cmath>

namespace {

// Whether the rows kept whole on printed pages are worked out on copies of
// the tables first (setRowsKeptOnCopies).
bool rowsKeptOnCopies = true;

// Characters of the document copied in one step, about.
constexpr int kCopyPieceChars = 16 * 1024;

// Where the pieces of a copy end: at the start of a block of the root frame
// (so never inside a table) kCopyPieceChars or more after the last cut; the
// last at the document's end.
QVector<int> copyCuts(const QTextDocument *doc)
{
    QVector<int> cuts;
    int last = 0;
    for (QTextFrame::iterator it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (b.isValid() && b.position() - last >= kCopyPieceChars) {
            cuts.append(b.position());
            last = b.position();
        }
    }
    cuts.append(doc->characterCount() - 1);
    return cuts;
}

} // namespace

namespace {

// The copy of printCopy, made piece by piece: each piece's fragment is
// inserted into the copy and then handed to piece(its number, the start of
// the piece, the fragment). The insertion makes, on this thread, every object
// the fragment's own document makes when it is first read (its root frame,
// its lists), so whoever is handed it afterwards only reads it. A short
// document is cloned whole and hands nothing.
QTextDocument *copyInPieces(const QTextDocument *doc,
                            const std::function<void(int, int, const QTextDocumentFragment &)> &piece)
{
    const QVector<int> cuts = copyCuts(doc);
    if (cuts.size() == 1) {
        QTextDocument *copy = doc->clone(nullptr);
        copyTableParts(doc, copy);
        return copy;
    }
    // what clone does, the content added piece by piece: the separator that
    // ends a piece carries the format of the block after it, so the pieces
    // join as the whole would
    auto *copy = new QTextDocument;
    copy->setUndoRedoEnabled(false);
    // no page size while the pieces come: a layout would lay everything
    // added so far out again after each piece
    copy->setPageSize(QSizeF(0, 0));
    QTextCursor from(const_cast<QTextDocument *>(doc));
    QTextCursor to(copy);
    const int total = cuts.last();
    int start = 0;
    for (int i = 0; i < cuts.size(); ++i) {
        const int end = cuts[i];
        WaitProgress(QString(), start, total);
        from.setPosition(start);
        from.setPosition(end, QTextCursor::KeepAnchor);
        const QTextDocumentFragment fragment(from);
        to.movePosition(QTextCursor::End);
        to.insertFragment(fragment);
        if (piece)
            piece(i, start, fragment);
        start = end;
    }
    WaitProgress(QString(), total, total);
    copy->rootFrame()->setFrameFormat(doc->rootFrame()->frameFormat());
    for (const auto info : {QTextDocument::DocumentTitle, QTextDocument::DocumentUrl})
        copy->setMetaInformation(info, doc->metaInformation(info));
    copy->setPageSize(doc->pageSize());
    copy->setIndentWidth(doc->indentWidth());
    copy->setDefaultTextOption(doc->defaultTextOption());
    copy->setDefaultFont(doc->defaultFont());
    copy->setDefaultStyleSheet(doc->defaultStyleSheet());
    copyTableParts(doc, copy);
    return copy;
}

} // namespace

void setRowsKeptOnCopies(bool onCopies)
{
    rowsKeptOnCopies = onCopies;
}

QTextDocument *printCopy(const QTextDocument *doc)
{
    return copyInPieces(doc, nullptr);
}

namespace {

// Blocks laid out between two reports to the waiting window, less one: a
// table is laid out whole when its first block is asked for.
constexpr int kBlocksPerStep = 0x3F;

// Room kept free at the right of a printed page: a table's border may stand
// a pixel or two out of the width the table is given.
constexpr qreal kPrintRightRoom = 8;

// While alive, the document layout's own timer, which lays large parts of
// a long document out at once whenever events are let through, is held
// back: the layout is made here, block by block, as the blocks are asked for.
class LayoutInSteps : public QObject
{
public:
    explicit LayoutInSteps(QAbstractTextDocumentLayout *layout) : m_Layout(layout)
    {
        m_Layout->installEventFilter(this);
    }
    ~LayoutInSteps() override
    {
        if (m_Layout)
            m_Layout->removeEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Timer; }

private:
    QPointer<QAbstractTextDocumentLayout> m_Layout;
};

// A print copy remembers its last layout: the page size, the device's
// resolution and the right edge of its content, so that a layout is made
// only when one of them changes; and the width its content needs, learnt
// from a layout on a page too narrow for it, which spares later layouts a
// measuring pass.
const char kLaidOutPage[] = "lorvaPrintPage";
const char kLaidOutDpi[] = "lorvaPrintDpi";
const char kLaidOutNeed[] = "lorvaPrintNeed";
const char kContentNeed[] = "lorvaPrintContentNeed";
const char kContentDpi[] = "lorvaPrintContentDpi";
const char kPrintRoom[] = "lorvaPrintRoom";

// How far right a block laid out so far shows the content to reach, at
// least: in a table, the left edge of its last column (its first or last
// row's cell, where not spanned; a frame's bounding rectangle would lay the
// whole document out first); elsewhere, the block's own text.
qreal rightEdgeAt(QTextDocument *doc, const QTextBlock &b)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    QTextTable *table = QTextCursor(b).currentTable();
    if (!table)
        return b.text().isEmpty() ? 0 : layout->blockBoundingRect(b).right();
    qreal edge = 0;
    const int last = table->columns() - 1;
    for (const int row : {0, table->rows() - 1}) {
        const QTextTableCell cell = table->cellAt(row, last);
        if (cell.isValid() && cell.column() == last)
            edge = std::max(edge, layout->blockBoundingRect(cell.firstCursorPosition().block()).left());
    }
    return edge;
}

// The right edge of the content of a document laid out to its end: of its
// tables and of the text of its other blocks.
qreal contentRight(QTextDocument *doc)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    qreal need = 0;
    for (QTextFrame::iterator it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame())
            need = std::max(need, layout->frameBoundingRect(frame).right());
        else if (!it.currentBlock().text().isEmpty())
            need = std::max(need, layout->blockBoundingRect(it.currentBlock()).right());
    }
    return need;
}

// The top of the first lines and the bottom of the last ones of the cells of
// rows [from, to] of a table laid out on pages (each cell within them).
void rowsExtent(QTextDocument *doc, QTextTable *t, int from, int to, qreal *top, qreal *bottom)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    *top = 1e300;
    *bottom = -1e300;
    for (int r = from; r <= to; ++r)
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (!cell.isValid() || cell.row() != r || cell.column() != c)
                continue;
            *top = std::min(*top, layout->blockBoundingRect(cell.firstCursorPosition().block()).top());
            *bottom = std::max(*bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
        }
}

// Whether a cell spans the boundary between row r - 1 and row r.
bool spansInto(QTextTable *t, int r)
{
    for (int c = 0; c < t->columns(); ++c) {
        const QTextTableCell cell = t->cellAt(r, c);
        if (cell.isValid() && cell.row() < r)
            return true;
    }
    return false;
}

// Gives every cell of the row rest pixels more room at the bottom, noting
// each cell's position and format before.
void padRow(QTextTable *t, int row, qreal rest,
            std::vector<std::pair<int, QTextCharFormat>> *was)
{
    for (int c = 0; c < t->columns(); ++c) {
        QTextTableCell cell = t->cellAt(row, c);
        if (!cell.isValid() || cell.column() != c)
            continue;
        const QTextCharFormat before = cell.format();
        QTextTableCellFormat f = before.toTableCellFormat();
        const qreal pad = f.hasProperty(QTextFormat::TableCellBottomPadding) ? f.bottomPadding()
                                                                             : t->format().cellPadding();
        f.setBottomPadding(pad + rest);
        if (was)
            was->push_back({cell.firstPosition(), before});
        cell.setFormat(f);
    }
}

// The pages a table's rows are kept whole on: their height, the bottom
// margin of the page, the table's header rows and their height.
struct PageRows
{
    qreal height = 0;
    qreal margin = 0;
    int header = 0;
    qreal headHeight = 0;
};

PageRows pageRowsOf(QTextDocument *doc, QTextTable *t, qreal height)
{
    PageRows p;
    p.height = height;
    p.margin = doc->rootFrame()->frameFormat().bottomMargin();
    p.header = std::min(t->format().headerRowCount(), t->rows());
    if (p.header > 0) {
        qreal top = 0, bottom = 0;
        rowsExtent(doc, t, 0, p.header - 1, &top, &bottom);
        p.headHeight = bottom - top;
    }
    return p;
}

// The first row from row first on that a page's end cuts and that fits on
// a page below the header (its group: the rows cells spanning rows hold
// together), with the room that moves it to the next page (rest: the rest
// of the page above it, given to the row before); -1 when none. Rows are
// counted as in the original table, whose rows after the header t holds
// less shift. moved: the group at first was moved where it is already.
int firstCutRow(QTextDocument *doc, QTextTable *t, const PageRows &p, int first, int shift,
                bool moved, qreal *rest)
{
    const int rows = t->rows() + shift;
    for (int r = first; r < rows;) {
        int e = r;
        while (e + 1 < rows && spansInto(t, e + 1 - shift))
            ++e;
        qreal top = 0, bottom = 0;
        rowsExtent(doc, t, r - shift, e - shift, &top, &bottom);
        const qreal pageEnd = (std::floor(top / p.height) + 1) * p.height - p.margin;
        if (bottom > pageEnd + 0.5 && !moved && bottom - top + p.headHeight < p.height - 2 * p.margin) {
            *rest = pageEnd - top - 1;
            return r;
        }
        moved = false;
        r = e + 1;
    }
    return -1;
}

// Keeps the rows of table t of doc whole on pages of the given height, each
// change made and laid out before the next row is looked at, noting what it
// changed: a row cut by a page's end that fits on a page below the table's
// header gets the rest of the page above it (its row before made taller); a
// table whose first row would be cut starts on the next page.
void keepRowsWhole(QTextDocument *doc, QTextTable *t, qreal height,
                   std::vector<std::pair<int, QTextCharFormat>> *cellsWere,
                   std::vector<std::pair<int, QTextTableFormat>> *tablesWere)
{
    const PageRows p = pageRowsOf(doc, t, height);
    qreal rest = 0;
    bool moved = false;  // the group at r was moved once already
    for (int r = p.header; (r = firstCutRow(doc, t, p, r, 0, moved, &rest)) >= 0; moved = true) {
        // one change of the document (each would lay the table out again),
        // made quietly: no view shows a print copy, and its layout is the
        // one being made
        const QSignalBlocker quiet(doc->documentLayout());
        if (r == p.header) {
            // the table's first row: the table on the next page
            QTextTableFormat f = t->format();
            if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                break;
            tablesWere->push_back({t->firstPosition(), f});
            f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
            t->setFormat(f);
            break;
        }
        if (rest > 0) {
            QTextCursor edit(doc);
            edit.beginEditBlock();
            padRow(t, r - 1, rest, cellsWere);
            edit.endEditBlock();
        }
        // the same rows again, where they went
    }
}

// The frame of the root frame holding position pos (a table and what it
// holds), null where pos is in the root frame itself.
QTextFrame *rootChildAt(QTextDocument *doc, int pos)
{
    QTextCursor at(doc);
    at.setPosition(pos);
    QTextFrame *f = at.currentFrame();
    while (f && f->parentFrame() && f->parentFrame() != doc->rootFrame())
        f = f->parentFrame();
    return f && f != doc->rootFrame() ? f : nullptr;
}

// Fixed-point units of the layout (1/64 pixel) of a position it gave.
qint64 layoutUnits(qreal y)
{
    return qRound64(y * 64);
}

// A document of its own holding a copy of a table of doc, laid out on pages
// as doc is, the table as far below the top of a page as asked: a table's
// layout on pages depends on nothing above it but where it starts on its
// page, so its rows stand there as in doc, and a change lays out only this
// table (a change of doc lays out again all that its layout has run ahead
// over).
class ScratchTable
{
public:
    ScratchTable(QTextDocument *doc, QTextTable *t)
    {
        m_Doc.setUndoRedoEnabled(false);
        m_Doc.setDefaultFont(doc->defaultFont());
        m_Doc.setDefaultTextOption(doc->defaultTextOption());
        m_Doc.setIndentWidth(doc->indentWidth());
        m_Doc.setUseDesignMetrics(doc->useDesignMetrics());
        m_Doc.rootFrame()->setFrameFormat(doc->rootFrame()->frameFormat());
        m_Doc.documentLayout()->setPaintDevice(doc->documentLayout()->paintDevice());
        m_Doc.setPageSize(QSizeF(0, 0));  // nothing laid out before it is placed
        QTextCursor from(doc);
        from.setPosition(t->firstPosition() - 1);
        from.setPosition(t->lastPosition() + 1, QTextCursor::KeepAnchor);
        QTextCursor(&m_Doc).insertFragment(QTextDocumentFragment(from));
        const QList<QTextFrame *> frames = m_Doc.rootFrame()->childFrames();
        m_Table = frames.size() == 1 ? qobject_cast<QTextTable *>(frames.first()) : nullptr;
        // the empty block above it holds it as far down as its top margin
        if (m_Table && (m_Doc.begin().length() != 1 || m_Table->firstPosition() != 1
                        || m_Table->rows() != t->rows() || m_Table->columns() != t->columns()
                        || m_Table->format() != t->format()))
            m_Table = nullptr;
    }
    QTextDocument *document() { return &m_Doc; }
    QTextTable *table() const { return m_Table; }
    // Lays the copy out on the pages of the original (once first placed).
    void layOut(const QSizeF &page)
    {
        if (m_Doc.pageSize() != page)
            m_Doc.setPageSize(page);
    }
    // Holds the table that far below the top of the first page (in layout
    // units).
    void setDepth(qint64 units)
    {
        QTextBlockFormat f = m_Doc.begin().blockFormat();
        f.setTopMargin(units / 64.0);
        f.setBottomMargin(0);
        QTextCursor(&m_Doc).setBlockFormat(f);
    }

private:
    QTextDocument m_Doc;
    QTextTable *m_Table = nullptr;
};

// The top of the first line of row r, in layout units (-1: no cell begins
// in the row).
qint64 rowTop(QTextDocument *doc, QTextTable *t, int r)
{
    qreal top = 1e300, bottom = 0;
    rowsExtent(doc, t, r, r, &top, &bottom);
    return top < 1e300 ? layoutUnits(top) : -1;
}

// Rows kept whole on the printed pages. Rich text moves the lines of a cell
// that do not fit on a page to the next one each by itself, so a row of two
// lines may start at the bottom of one page and end on the next; it moves a
// row whole only when none of its cells' first lines fits. A row that would
// be cut so goes to the next page whole (below the table's header, which
// rich text repeats there): the row before it is made as tall as the rest
// of the page, as rich text makes it before a row it moves itself, or, for
// a table's first row, the table starts on the next page. Each such change
// would lay the table and all after it out again, so the rows a table's
// pages end at are first worked out on a copy of the table (`ScratchTable`),
// from one page's end to the next, and the changes made to the table in
// one edit; the table is then looked at as it stands (nothing more to do
// where the copy was laid out as the table is). What was changed is given
// back before the document is laid out anew.
class KeptRows : public QObject
{
public:
    // The document's kept rows, made on first use.
    static KeptRows *of(QTextDocument *doc)
    {
        for (QObject *child : doc->children())
            if (child->objectName() == QLatin1String(kName))
                return static_cast<KeptRows *>(child);
        return new KeptRows(doc);
    }
    bool holdsChanges() const { return !m_Cells.empty() || !m_Tables.empty(); }
    // Gives every change back (before a layout on other pages).
    void giveBack()
    {
        m_Frames.clear();
        m_Checked = 0;
        if (m_Cells.empty() && m_Tables.empty())
            return;
        const QSignalBlocker quiet(m_Doc->documentLayout());
        QTextCursor edit(m_Doc);
        edit.beginEditBlock();
        for (auto it = m_Cells.crbegin(); it != m_Cells.crend(); ++it)
            if (QTextTable *t = tableAt(it->first))
                t->cellAt(it->first).setFormat(it->second);
        for (auto it = m_Tables.crbegin(); it != m_Tables.crend(); ++it)
            if (QTextTable *t = tableAt(it->first))
                t->setFormat(it->second);
        edit.endEditBlock();
        m_Cells.clear();
        m_Tables.clear();
    }
    // Lays out and keeps whole the rows of the tables of the root frame that
    // end before position pos (and were not kept before), on pages of the
    // document's page size.
    void keepUpTo(int pos)
    {
        const QSizeF page = m_Doc->pageSize();
        if (page.height() <= 0)
            return;
        if (m_Checked == 0)
            m_Frames = m_Doc->rootFrame()->childFrames();
        for (; m_Checked < m_Frames.size() && m_Frames[m_Checked]->lastPosition() < pos; ++m_Checked)
            if (auto *table = qobject_cast<QTextTable *>(m_Frames[m_Checked]))
                keep(table, page.height());
    }

private:
    static constexpr char kName[] = "lorvaKeptRows";
    explicit KeptRows(QTextDocument *doc) : QObject(doc), m_Doc(doc) { setObjectName(kName); }

    QTextTable *tableAt(int pos) const
    {
        QTextCursor c(m_Doc);
        c.setPosition(pos);
        return c.currentTable();
    }
    void keep(QTextTable *t, qreal height)
    {
        qreal tableTop = 0, tableBottom = 0, lastTop = 0;
        rowsExtent(m_Doc, t, 0, 0, &tableTop, &tableBottom);
        rowsExtent(m_Doc, t, t->rows() - 1, t->rows() - 1, &lastTop, &tableBottom);
        if (std::floor(tableTop / height) == std::floor(tableBottom / height))
            return;  // on one page
        if (rowsKeptOnCopies)
            keepOnScratch(t, height);
        // as the table stands now: nothing more where the copy told all
        keepRowsWhole(m_Doc, t, height, &m_Cells, &m_Tables);
    }
    // Works out on a copy of t the rows its pages end at and makes t so in
    // one edit (nothing where the copy is not laid out as t is).
    void keepOnScratch(QTextTable *t, qreal height)
    {
        const qint64 page = qint64(height * 64);  // as the layout takes it
        const PageRows p = pageRowsOf(m_Doc, t, height);
        if (page <= 0 || p.header >= t->rows())
            return;
        // the first cut as the table stands (a first row cut: the table is
        // moved to the next page as it stands, then looked at again)
        qreal rest = 0;
        int cut = firstCutRow(m_Doc, t, p, p.header, 0, false, &rest);
        if (cut < 0 || cut == p.header || rest <= 0)
            return;
        std::vector<std::pair<int, qreal>> pads{{cut - 1, rest}};
        // where the row before the cut stands, in layout units
        qint64 target = rowTop(m_Doc, t, cut - 1);
        ScratchTable scratch(m_Doc, t);
        QTextTable *copy = scratch.table();
        if (!copy || target < 0)
            return;
        QTextDocument *doc = scratch.document();
        const QSignalBlocker quiet(doc->documentLayout());
        int removed = 0;  // rows after the header taken off the copy
        while (true) {
            // the copy from the row before the cut on (the rows above it
            // taken off), that row made taller and standing where it stands
            // in the table: laid out as the table will be from there
            const int from = pads.back().first;
            if (spansInto(copy, from - removed))
                return;
            qint64 depth = ((target - m_FirstRowAt) % page + page) % page;
            {
                QTextCursor edit(doc);
                edit.beginEditBlock();
                scratch.setDepth(depth);
                if (from - removed > p.header)
                    copy->removeRows(p.header, from - removed - p.header);
                removed = from - p.header;
                padRow(copy, p.header, pads.back().second, nullptr);
                edit.endEditBlock();
            }
            scratch.layOut(m_Doc->pageSize());
            qint64 top = rowTop(doc, copy, p.header);
            for (int tries = 0; top >= 0 && (top - target) % page != 0 && tries < 2; ++tries) {
                depth = (depth + ((target - top) % page + page) % page) % page;
                scratch.setDepth(depth);
                top = rowTop(doc, copy, p.header);
            }
            if (top < 0 || (top - target) % page != 0)
                return;
            m_FirstRowAt = top - depth;
            cut = firstCutRow(doc, copy, p, from + 1, removed, true, &rest);
            if (cut < 0)
                break;
            if (rest <= 0)
                return;
            pads.push_back({cut - 1, rest});
            target = rowTop(doc, copy, cut - 1 - removed);
        }
        const QSignalBlocker quietToo(m_Doc->documentLayout());
        QTextCursor edit(m_Doc);
        edit.beginEditBlock();
        for (const auto &pad : pads)
            padRow(t, pad.first, pad.second, &m_Cells);
        edit.endEditBlock();
    }

    QTextDocument *m_Doc;
    QList<QTextFrame *> m_Frames;  // the frames of the root frame, once a layout starts
    int m_Checked = 0;  // frames of the root frame kept so far
    qint64 m_FirstRowAt = 0;  // where a copy's first row below its header was, less its depth
    std::vector<std::pair<int, QTextCharFormat>> m_Cells;
    std::vector<std::pair<int, QTextTableFormat>> m_Tables;
};

// Before a layout on pages of the given width: the rows an earlier layout
// kept whole given back and the parts of long tables given their widths,
// while the document has no page size (else each change would lay it out
// again at once).
void prepareLayout(QTextDocument *doc, qreal width)
{
    KeptRows *kept = KeptRows::of(doc);
    if (!kept->holdsChanges() && !hasTableParts(doc)) {
        kept->giveBack();  // (nothing to give: from the first table again)
        return;
    }
    const QSignalBlocker quiet(doc->documentLayout());
    doc->setPageSize(QSizeF(0, 0));
    kept->giveBack();
    markTableHeaders(doc);
    alignTableParts(doc, 0, width);
}

// Lays the document out to its end in steps of a few dozen blocks, telling
// the waiting window how far; the right edge of its content: of its tables
// and of the text of its other blocks (wider than the page where cells that
// must not wrap need more room). With stopBeyond given, it stops at the
// first step whose table or text reaches past it: the right edge then is
// only that of the content laid out so far, and *stopped is set.
qreal layOutInSteps(QTextDocument *doc, qreal stopBeyond = 0, bool *stopped = nullptr)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const LayoutInSteps steps(layout);
    KeptRows *kept = KeptRows::of(doc);
    const int blocks = doc->blockCount();
    int n = 0;
    WaitProgress(QString(), 0, blocks);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if ((++n & kBlocksPerStep) == 0 || !b.next().isValid()) {
            layout->blockBoundingRect(b);
            kept->keepUpTo(b.next().isValid() ? b.position() : doc->characterCount());
            WaitProgress(QString(), n, blocks);
            if (stopBeyond > 0) {
                const qreal right = rightEdgeAt(doc, b);
                if (right > stopBeyond + 0.5) {
                    if (stopped)
                        *stopped = true;
                    return right;
                }
            }
        }
    return contentRight(doc);
}

// Lays the document out on pages of the given size for the device (kept
// when it is laid out so already); the right edge of its content. A page
// found too narrow on the way is not laid out to its end: the content's
// width is then measured on a page as wide without page breaks, which costs
// about half a layout with them (the widths of tables and lines do not
// depend on where the pages break), and the document is left so; unless
// measure is false: then it is laid out on the page whatever it holds.
// Gives the document its room at the right (once) and the device to lay
// out for.
void prepareFor(QTextDocument *doc, QPaintDevice *device)
{
    if (!doc->property(kPrintRoom).toBool()) {
        // no page size meanwhile: a layout of the document as it is would be
        // made at once, whole, for the new margin
        doc->setPageSize(QSizeF(0, 0));
        QTextFrameFormat root = doc->rootFrame()->frameFormat();
        root.setRightMargin(root.rightMargin() + kPrintRightRoom);
        doc->rootFrame()->setFrameFormat(root);
        doc->setProperty(kPrintRoom, true);
        doc->setProperty(kLaidOutPage, QVariant());
    }
    doc->documentLayout()->setPaintDevice(device);
}

// Whether the document is laid out on the page for the device already.
bool laidOutOn(const QTextDocument *doc, const QPaintDevice *device, const QSizeF &page)
{
    const QPoint dpi(device->logicalDpiX(), device->logicalDpiY());
    return doc->property(kLaidOutPage).toSizeF() == page && doc->property(kLaidOutDpi).toPoint() == dpi;
}

// Notes a layout made on the page for the device, with the right edge of
// its content.
void noteLayout(QTextDocument *doc, const QPaintDevice *device, const QSizeF &laidOut,
                const QSizeF &page, qreal need)
{
    const QPoint dpi(device->logicalDpiX(), device->logicalDpiY());
    doc->setProperty(kLaidOutPage, laidOut);
    doc->setProperty(kLaidOutDpi, dpi);
    doc->setProperty(kLaidOutNeed, need);
    if (need > page.width() + 0.5) {
        doc->setProperty(kContentNeed, need);
        doc->setProperty(kContentDpi, dpi);
    }
}

qreal layOutFor(QTextDocument *doc, QPaintDevice *device, const QSizeF &page, bool measure = true)
{
    prepareFor(doc, device);
    if (laidOutOn(doc, device, page))
        return doc->property(kLaidOutNeed).toReal();
    prepareLayout(doc, page.width());
    doc->setPageSize(page);  // a layout anew, made as the blocks are asked for
    bool stopped = false;
    qreal need = layOutInSteps(doc, measure ? page.width() : 0, &stopped);
    QSizeF laidOut = page;
    if (stopped) {
        laidOut = QSizeF(page.width(), -1);
        doc->setPageSize(laidOut);
        need = layOutInSteps(doc);
        if (need <= page.width() + 0.5) {
            // it fits after all: laid out on its pages
            laidOut = page;
            doc->setPageSize(page);
            need = layOutInSteps(doc);
        }
    }
    noteLayout(doc, device, laidOut, page, need);
    return need;
}

// The width the content needs on the device as far as an earlier layout
// tells (0: not known to be more than a page it was laid out on).
qreal knownNeed(const QTextDocument *doc, const QPaintDevice *device)
{
    const QPoint dpi(device->logicalDpiX(), device->logicalDpiY());
    return doc->property(kContentDpi).toPoint() == dpi ? doc->property(kContentNeed).toReal() : 0;
}

// The width of the first page a fitting layout tries: the paper's, or the
// content's as far as an earlier layout tells.
qreal firstWidth(const QTextDocument *doc, const QPaintDevice *device, qreal paperWidth)
{
    qreal width = paperWidth;
    if (const qreal need = knownNeed(doc, device))
        width = std::max(width, std::ceil(need) + kPrintRightRoom);
    return width;
}

// Lays the document out for the paint device on pages in the paper's
// proportion, from the paper's width up to the narrowest on which nothing
// of the content sticks out.
void layOutFitting(QTextDocument *doc, QPaintDevice *device, qreal paperWidth, qreal paperHeight)
{
    const qreal ratio = paperHeight / paperWidth;
    qreal width = firstWidth(doc, device, paperWidth);
    for (int i = 0; i < 4; ++i) {
        // the last try is laid out on its pages, whatever sticks out
        const qreal need = layOutFor(doc, device, QSizeF(width, width * ratio), i < 3);
        if (need <= width + 0.5)
            break;
        width = std::ceil(need) + kPrintRightRoom;
    }
}

} // namespace

void fitToPrinter(QTextDocument *doc, QPrinter *printer)
{
    // laid out in the printer's pixels, on pages as wide as the content
    // needs and as tall as the paper's proportion gives: printing scales
    // such a page down onto the paper as a whole
    const qreal paperWidth = printer->width();
    const qreal paperHeight = printer->height();
    if (paperWidth <= 0 || paperHeight <= 0)
        return;
    layOutFitting(doc, printer, paperWidth, paperHeight);
}

bool widerThanPortrait(QTextDocument *doc, QPrinter *printer)
{
    const QPageLayout::Orientation was = printer->pageLayout().orientation();
    printer->setPageOrientation(QPageLayout::Portrait);
    const qreal width = printer->width(), height = printer->height();
    bool wider = false;
    if (width > 0 && height > 0) {
        // one layout on a portrait page: kept when the content fits it (the
        // preview then prints on it), else given up at the first table that
        // sticks out and the content's width measured
        wider = knownNeed(doc, printer) > width + 0.5
                || layOutFor(doc, printer, QSizeF(width, height)) > width + 0.5;
    }
    printer->setPageOrientation(was);
    return wider;
}

namespace {

// Threads that measure the pieces of a print copy while it is made: one a
// processor beside the copying thread, at least one, eight at most.
int measureThreads()
{
    return std::clamp(usableProcessors() - 1, 1, 8);
}

// A paint device of no size with the logical resolution of another: what a
// text layout asks of its device (fonts are made for its resolution).
class ResolutionOf : public QPaintDevice
{
public:
    explicit ResolutionOf(const QPaintDevice *device)
        : m_X(device->logicalDpiX()), m_Y(device->logicalDpiY())
    {
    }
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_X;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_Y;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int m_X, m_Y;
};

// Pieces of a copy handed from the copying thread to the measuring ones.
struct MeasureQueue
{
    struct Piece
    {
        QTextDocumentFragment fragment;
        QTextBlockFormat blockFormat;
        QTextCharFormat charFormat;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Piece> pieces;
    size_t taken = 0;  // pieces a thread has taken to measure
    qreal measuredRight = -1;  // the widest right edge of the pieces measured so far
    bool closed = false;

    // No more pieces come.
    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        changed.notify_all();
    }
};

// One measuring thread: lays out the next piece no thread has taken, in a
// document of its own, without page breaks, as wide as the page, until no
// more come, and gives the right edge of what it laid out (tell called
// after each piece). Every table of a piece and every block at its top
// level is laid out as in the whole copy (a piece begins with a block of
// the root frame, whose formats are set as the source has them); widths do
// not depend on what is above or below.
struct MeasureSettings
{
    QTextFrameFormat root;
    qreal indentWidth;
    QTextOption textOption;
    QFont font;
};

qreal measurePieces(MeasureQueue &queue, const MeasureSettings &settings,
                    const QPaintDevice &device, qreal width,
                    const std::function<void()> &tell = {})
{
    // the font's shared data keeps the engines of one thread's font cache:
    // each thread lays out with data of its own (the same font)
    const QFont font = fontOfItsOwn(settings.font);
    qreal right = 0;
    for (;;) {
        MeasureQueue::Piece piece;
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            queue.changed.wait(lock, [&] { return queue.pieces.size() > queue.taken || queue.closed; });
            if (queue.pieces.size() <= queue.taken)
                break;
            piece = queue.pieces[queue.taken++];
        }
        // each piece in a document of its own, laid out once (a layout
        // made while the widths of the parts are taken off would be made
        // again): what is above or below a piece changes no width in it
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        doc.setIndentWidth(settings.indentWidth);
        doc.setDefaultTextOption(settings.textOption);
        doc.setDefaultFont(font);
        doc.rootFrame()->setFrameFormat(settings.root);
        doc.documentLayout()->setPaintDevice(const_cast<QPaintDevice *>(&device));
        doc.setPageSize(QSizeF(width, -1));
        QTextCursor at(&doc);
        at.beginEditBlock();
        at.insertFragment(piece.fragment);
        piece.fragment = QTextDocumentFragment();
        at.setPosition(0);
        at.setBlockFormat(piece.blockFormat);
        at.setBlockCharFormat(piece.charFormat);
        // the widths a long table's parts take on the page are not known
        // here: each part measured as it asks
        dropTablePartWidths(&doc);
        at.endEditBlock();
        doc.documentLayout()->documentSize();
        const qreal pieceRight = contentRight(&doc);
        right = std::max(right, pieceRight);
        {
            const std::lock_guard<std::mutex> lock(queue.mutex);
            queue.measuredRight = std::max(queue.measuredRight, pieceRight);
        }
        queue.changed.notify_all();
        if (tell)
            tell();
    }
    return right;
}

} // namespace

void readyTextThreads()
{
    static const bool ready = [] {
        // the elements and styles the page writer uses
        QTextDocument doc;
        doc.setDefaultStyleSheet(QStringLiteral("td { padding: 1px; }"));
        doc.setHtml(QStringLiteral(
            "<html><head><title>t</title><style type='text/css'>p, li { white-space: pre-wrap; } "
            "</style></head><body style = 'font-size:11pt; font-weight:400; font-style:normal; "
            "text-decoration:none; background-color: #FFFFFF'><caption><h1 align = 'center'>h"
            "</h1></caption><p>p<br/><b>b</b> <i>i</i> <font color='#FF0000' size='3'>f</font></p>"
            "<table border='1' bgcolor='#DEECFC' align='center' width='100%' cellspacing='0' "
            "cellpadding ='2'><tr><th colspan=\"2\" rowspan=\"1\">t</th></tr><tr>"
            "<td align='center' width='40%' style='white-space:nowrap'><span style=\" "
            "font-weight:600; \">1.5</span></td><td align='right' style='color:#000000; "
            "background-color:#FFFF00; border-width:1px'>2</td></tr></table><ul><li>l</li></ul>"
            "<hr/></body></html>"));
        doc.setTextWidth(400);
        doc.documentLayout()->documentSize();
        QTextDocument copy;
        QTextCursor(&copy).insertFragment(QTextDocumentFragment(&doc));
        copy.documentLayout()->documentSize();
        return true;
    }();
    Q_UNUSED(ready);
}

QFont fontOfItsOwn(const QFont &font)
{
    // a setter that changes nothing leaves the data shared (and, once the
    // strategy is set, setting it again changes nothing): change it and back
    QFont own = font;
    const QFont::StyleStrategy strategy = font.styleStrategy();
    own.setStyleStrategy(QFont::StyleStrategy(strategy ^ QFont::NoSubpixelAntialias));
    own.setStyleStrategy(strategy);
    own.resolve(font.resolve());
    return own;
}

namespace {

// Time one step of an early layout takes, about.
constexpr int kEarlyStepMilliseconds = 40;

// Notes the width the content needs on the printer, as a layout on a page
// too narrow for it would.
void noteContentNeed(QTextDocument *doc, const QPrinter *printer, qreal need)
{
    doc->setProperty(kContentNeed, need);
    doc->setProperty(kContentDpi, QPoint(printer->logicalDpiX(), printer->logicalDpiY()));
}

// The widest right edge of the pieces measured so far, once a thread has
// measured one; -1 when no thread runs that could.
qreal measuredSoFar(MeasureQueue &queue, ThreadGroup &threads, const QString &text)
{
    while (true) {
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            queue.changed.wait_for(lock, std::chrono::milliseconds(kEarlyStepMilliseconds),
                                   [&] { return queue.measuredRight >= 0; });
            if (queue.measuredRight >= 0)
                return queue.measuredRight;
        }
        if (threads.running() == 0)
            return -1;
        WaitProgress(text);
    }
}

// Whether content whose right edge is at a and at b is laid out on the same
// pages (width: the printable width of a portrait page).
bool samePages(qreal a, qreal b, qreal width)
{
    const bool wider = a > width + 0.5;
    return wider == (b > width + 0.5) && (!wider || std::ceil(a) == std::ceil(b));
}

} // namespace

QTextDocument *printCopyFor(const QTextDocument *doc, QPrinter *printer, bool *wider,
                            std::unique_ptr<PrintLayoutSteps> *steps)
{
    if (steps)
        steps->reset();
    readyTextThreads();
    const QPageLayout::Orientation was = printer->pageLayout().orientation();
    printer->setPageOrientation(QPageLayout::Portrait);
    const qreal width = printer->width(), height = printer->height();
    printer->setPageOrientation(was);
    // as the copy will have them when laid out for printing
    MeasureSettings settings{doc->rootFrame()->frameFormat(), doc->indentWidth(),
                             doc->defaultTextOption(), doc->defaultFont()};
    settings.root.setRightMargin(settings.root.rightMargin() + kPrintRightRoom);
    const ResolutionOf device(printer);

    MeasureQueue queue;
    const int measuring = measureThreads();
    std::vector<qreal> needs(size_t(measuring), 0);
    const bool measure = width > 0 && height > 0;
    ThreadGroup threads;
    // the threads end once no more pieces come, however the copy ends
    const std::unique_ptr<MeasureQueue, void (*)(MeasureQueue *)> closing(
        &queue, [](MeasureQueue *q) { q->close(); });
    auto handOver = [&](int, int start, const QTextDocumentFragment &fragment) {
        if (!measure)
            return;
        const QTextBlock b = doc->findBlock(start);
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            queue.pieces.push_back({fragment, b.blockFormat(), b.charFormat()});
        }
        queue.changed.notify_all();
        // a measure that gets no thread is made once the copy is
        if (threads.size() < measuring) {
            const size_t k = size_t(threads.size());
            threads.start([&, k] {
                needs[k] = measurePieces(queue, settings, device, width);
            });
        }
    };
    std::unique_ptr<QTextDocument> copy(copyInPieces(doc, handOver));
    queue.close();
    const bool measured = threads.size() > 0;
    const QString text = QString::fromUtf8("Разметка страниц");
    // While the threads measure the rest, the first pages are laid out for
    // the width of the pieces measured so far (as a rule the content's: a
    // long table's parts have one set of widths); dropped as soon as a piece
    // is found to need more.
    std::unique_ptr<PrintLayoutSteps> early;
    qreal guess = -1;
    auto dropEarly = [&] {
        early.reset();
        printer->setPageOrientation(was);
        copy->setProperty(kContentNeed, QVariant());
        copy->setProperty(kContentDpi, QVariant());
    };
    if (measured && steps)
        guess = measuredSoFar(queue, threads, text);
    if (guess >= 0) {
        prepareFor(copy.get(), printer);
        if (guess > width + 0.5) {
            noteContentNeed(copy.get(), printer, guess);
            printer->setPageOrientation(QPageLayout::Landscape);
        }
        early = std::make_unique<PrintLayoutSteps>(copy.get(), printer);
        while (!early->isDone() && early->readyPages() == 0) {
            early->step(kEarlyStepMilliseconds);
            WaitProgress(text);
            if (!samePages(guess, measuredSoFar(queue, threads, text), width)) {
                dropEarly();
                break;
            }
        }
    }
    // this thread then measures the pieces no thread has taken yet
    const qreal mine = measured ? measurePieces(queue, settings, device, width, [&] { WaitProgress(text); })
                                : 0;
    threads.wait([&] { WaitProgress(text); });
    if (!measured) {
        // a short document, copied at once, is measured at once
        *wider = widerThanPortrait(copy.get(), printer);
        return copy.release();
    }
    const qreal need = std::max(mine, *std::max_element(needs.begin(), needs.end()));
    *wider = need > width + 0.5;
    if (early) {
        if (samePages(guess, need, width)) {
            // the pages laid out are the ones the content's width gives
            if (*wider)
                noteContentNeed(copy.get(), printer, need);
            *steps = std::move(early);
            return copy.release();
        }
        // wider than the pieces first measured: laid out anew by whoever
        // lays it out
        dropEarly();
    }
    // noted as a layout on the portrait page that stopped at the first
    // table sticking out and measured the content would note it
    prepareFor(copy.get(), printer);
    if (*wider)
        noteContentNeed(copy.get(), printer, need);
    return copy.release();
}

void drawPrintPage(QPainter *painter, QTextDocument *doc, const QPrinter *printer, int n)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const QSizeF page = doc->pageSize();
    if (page.width() <= 0 || page.height() <= 0)
        return;
    // from the pixels of the device the document was laid out for to the
    // printer's, then the page onto the paper
    const QPaintDevice *laidOutFor = layout->paintDevice();
    const qreal dpiX = laidOutFor ? laidOutFor->logicalDpiX() : printer->logicalDpiX();
    const qreal dpiY = laidOutFor ? laidOutFor->logicalDpiY() : printer->logicalDpiY();
    const qreal scaleX = printer->logicalDpiX() / dpiX, scaleY = printer->logicalDpiY() / dpiY;
    painter->save();
    painter->scale(scaleX, scaleY);
    painter->scale(printer->width() / (page.width() * scaleX),
                   printer->height() / (page.height() * scaleY));
    const QRectF view(0, (n - 1) * page.height(), page.width(), page.height());
    painter->translate(0, -view.top());
    painter->setClipRect(view, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // black text whatever the system palette says
    context.palette.setColor(QPalette::Text, Qt::black);
    layout->draw(painter, context);
    painter->restore();
}

void printPages(QTextDocument *doc, QPrinter *printer)
{
    QPainter painter(printer);
    if (!painter.isActive())
        return;
    const QSizeF page = doc->pageSize();
    if (page.width() <= 0 || page.height() <= 0)
        return;
    const int count = doc->pageCount();
    int from = printer->fromPage(), to = printer->toPage();
    if (from == 0 && to == 0) {
        from = 1;
        to = count;
    }
    from = std::max(1, from);
    to = std::min(count, to);
    const QString text = QString::fromUtf8("Печать страниц");
    for (int n = from; n <= to; ++n) {
        WaitProgress(text, n - from, to - from + 1);
        drawPrintPage(&painter, doc, printer, n);
        if (n < to && !printer->newPage())
            break;
    }
}

PrintLayoutSteps::PrintLayoutSteps(QTextDocument *doc, QPrinter *printer)
    : m_Doc(doc), m_Printer(printer)
{
    const qreal paperWidth = printer->width(), paperHeight = printer->height();
    if (paperWidth <= 0 || paperHeight <= 0)
        return;
    const qreal width = firstWidth(doc, printer, paperWidth);
    m_Page = QSizeF(width, width * (paperHeight / paperWidth));
    prepareFor(doc, printer);
    if (laidOutOn(doc, printer, m_Page)) {
        // laid out so before: kept, or fitted further as printing would
        fitToPrinter(doc, printer);
        m_Page = doc->pageSize();
        return;
    }
    // the layout's own timer would lay large parts out at once
    m_Hold = std::make_unique<LayoutInSteps>(doc->documentLayout());
    prepareLayout(doc, m_Page.width());
    doc->setPageSize(m_Page);
    m_Next = doc->begin();
    m_Done = false;
}

PrintLayoutSteps::~PrintLayoutSteps() = default;

bool PrintLayoutSteps::step(int milliseconds)
{
    if (m_Done)
        return true;
    QAbstractTextDocumentLayout *layout = m_Doc->documentLayout();
    QElapsedTimer clock;
    clock.start();
    // the first page is shown as soon as it is complete, before more is
    // laid out
    const bool noneReady = readyPages() == 0;
    while (m_Next.isValid()) {
        QTextBlock b = m_Next;
        for (int i = 0; i < kBlocksPerStep && b.next().isValid(); ++i)
            b = b.next();
        m_Next = b.next();
        layout->blockBoundingRect(b);
        KeptRows::of(m_Doc)->keepUpTo(m_Next.isValid() ? b.position() : m_Doc->characterCount());
        qreal top = layout->blockBoundingRect(b).top();
        if (m_Next.isValid())
            if (QTextFrame *table = rootChildAt(m_Doc, b.position())) {
                // not kept whole yet: it may still move to later pages, and
                // its rows too (from the block above it, as a frame's own
                // rectangle would have all laid out first)
                const QTextBlock above = table->firstCursorPosition().block().previous();
                top = std::min(top, above.isValid() ? layout->blockBoundingRect(above).top() : 0);
            }
        m_Top = std::max(m_Top, top);
        if (rightEdgeAt(m_Doc, b) > m_Page.width() + 0.5) {
            // wider than the page: fitted as printing does it, at once
            fitAtOnce();
            return true;
        }
        if (m_Next.isValid() && (clock.elapsed() >= milliseconds || (noneReady && readyPages() > 0)))
            return false;
    }
    const qreal need = contentRight(m_Doc);
    noteLayout(m_Doc, m_Printer, m_Page, m_Page, need);
    if (need > m_Page.width() + 0.5) {
        fitAtOnce();
        return true;
    }
    m_Hold.reset();
    m_Done = true;
    return true;
}

void PrintLayoutSteps::fitAtOnce()
{
    m_Hold.reset();
    {
        WaitScope wait(QString::fromUtf8("Разметка страниц"));
        fitToPrinter(m_Doc, m_Printer);
    }
    m_Page = m_Doc->pageSize();
    m_Done = true;
}

int PrintLayoutSteps::readyPages() const
{
    if (m_Done)
        return m_Page.height() > 0 ? m_Doc->pageCount() : 0;
    // the pages above the top of the last block laid out are complete
    return int(m_Top / m_Page.height());
}
