#include "PieceLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace {

// Characters of a piece at least: a piece ends at the first block of the
// root frame after as many (a long page's tables, of a hundred rows or
// more, are a piece each; a text file's pieces are some dozens of lines).
constexpr int kPieceChars = 4096;
// The same for the document's first piece: a long table's short first part
// (the first screen of its page) is a piece of its own.
constexpr int kFirstPieceChars = 1024;

bool sameOption(const QTextOption &a, const QTextOption &b)
{
    return a.alignment() == b.alignment() && a.wrapMode() == b.wrapMode()
           && a.flags() == b.flags() && a.textDirection() == b.textDirection()
           && a.tabStopDistance() == b.tabStopDistance() && a.tabs() == b.tabs();
}

} // namespace

PieceLayout::PieceLayout(QTextDocument *doc) : QAbstractTextDocumentLayout(doc) {}

PieceLayout::~PieceLayout() = default;

int PieceLayout::documentEnd() const
{
    return document()->characterCount() - 1;
}

int PieceLayout::endOf(int k) const
{
    return k + 1 < pieceCount() ? m_Pieces[size_t(k) + 1].start : documentEnd();
}

int PieceLayout::pieceAt(int pos) const
{
    const auto it = std::upper_bound(m_Pieces.begin(), m_Pieces.end(), pos,
                                     [](int p, const Piece &piece) { return p < piece.start; });
    return std::max(0, int(it - m_Pieces.begin()) - 1);
}

qreal PieceLayout::heightOf(int k) const
{
    const Piece &p = m_Pieces[size_t(k)];
    if (p.tail >= 0)
        return k + 1 < pieceCount() ? p.tail : p.full;
    // not laid out yet: its rows at the height of the rows laid out so far
    qreal row = m_MeasuredRows > 0 ? m_MeasuredHeight / qreal(m_MeasuredRows) : 0;
    if (row <= 0)
        row = QFontMetricsF(m_Font).height() + 8;
    return std::max(1, p.rows) * row;
}

void PieceLayout::updateTops() const
{
    const int n = pieceCount();
    m_Tops.resize(size_t(n));
    for (int k = std::max(0, m_TopsValid); k < n; ++k)
        m_Tops[size_t(k)] = k > 0 ? m_Tops[size_t(k) - 1] + heightOf(k - 1) : 0;
    m_TopsValid = n;
    m_Height = n > 0 ? m_Tops.back() + heightOf(n - 1) : 0;
}

qreal PieceLayout::topOf(int k) const
{
    if (m_TopsValid <= k)
        updateTops();
    return m_Tops[size_t(k)];
}

qreal PieceLayout::offsetOf(int k) const
{
    return topOf(k) - m_Pieces[size_t(k)].firstTop;
}

int PieceLayout::pieceAtY(qreal y) const
{
    updateTops();
    const auto it = std::upper_bound(m_Tops.begin(), m_Tops.end(), y);
    return std::max(0, int(it - m_Tops.begin()) - 1);
}

int PieceLayout::measuredCount() const
{
    return int(std::count_if(m_Pieces.begin(), m_Pieces.end(),
                             [](const Piece &p) { return p.measured; }));
}

int PieceLayout::laidOutCount() const
{
    return int(std::count_if(m_Pieces.begin(), m_Pieces.end(),
                             [](const Piece &p) { return p.doc != nullptr; }));
}

bool PieceLayout::beginsPiece(const QTextBlock &b) const
{
    // where Qt's layout of the whole document places the block as the
    // layout of a piece beginning with it does: an empty block right before
    // a table (hidden in the border of what is above), or a block without a
    // margin above after a table or after a block without a margin below
    QTextDocument *doc = document();
    if (b.position() == 0)
        return true;
    const QTextBlockFormat format = b.blockFormat();
    if (b.length() == 1 && !format.hasProperty(QTextFormat::PageBreakPolicy)
        && !format.hasProperty(QTextFormat::BackgroundBrush)) {
        QTextFrame *next = doc->frameAt(b.position() + 1);
        while (next && next->parentFrame() && next->parentFrame() != doc->rootFrame())
            next = next->parentFrame();
        if (qobject_cast<QTextTable *>(next) && next->firstPosition() == b.position() + 1)
            return true;
    }
    if (format.topMargin() != 0)
        return false;
    QTextFrame *before = doc->frameAt(b.position() - 1);
    if (before != doc->rootFrame())
        return b.length() > 1;  // an empty block after a table is hidden in its border
    return b.previous().blockFormat().bottomMargin() == 0;
}

std::vector<PieceLayout::Piece> PieceLayout::cut(int from, int to) const
{
    // the items of the root frame from the block at from: its blocks, and its
    // frames (tables) whole
    QTextDocument *doc = document();
    QTextFrame *root = doc->rootFrame();
    std::vector<Piece> pieces(1);
    pieces.back().start = from;
    int pos = from;
    while (pos < to) {
        QTextFrame *frame = doc->frameAt(pos);
        Piece &p = pieces.back();
        if (frame == root || !frame) {
            const QTextBlock b = doc->findBlock(pos);
            if (pos - p.start >= (p.start == 0 ? kFirstPieceChars : kPieceChars) && beginsPiece(b)) {
                p.chars = pos - p.start;
                pieces.emplace_back();
                pieces.back().start = pos;
            }
            ++pieces.back().rows;
            pos = std::max(pos + 1, b.position() + b.length());
        } else {
            while (frame->parentFrame() && frame->parentFrame() != root)
                frame = frame->parentFrame();
            const auto *table = qobject_cast<QTextTable *>(frame);
            p.rows += table ? table->rows() : 1;
            pos = std::max(pos + 1, frame->lastPosition() + 1);
        }
    }
    pieces.back().chars = std::max(0, to - pieces.back().start);
    return pieces;
}

void PieceLayout::cutAll()
{
    m_Pieces = cut(0, documentEnd());
    m_Length = document()->characterCount();
    m_TopsValid = 0;
}

void PieceLayout::noteSettings()
{
    const QTextDocument *doc = document();
    m_Width = doc->pageSize().width();
    m_Font = doc->defaultFont();
    m_Option = doc->defaultTextOption();
    m_Indent = doc->indentWidth();
}

bool PieceLayout::settingsChanged() const
{
    const QTextDocument *doc = document();
    return doc->pageSize().width() != m_Width || !(doc->defaultFont() == m_Font)
           || !sameOption(doc->defaultTextOption(), m_Option) || doc->indentWidth() != m_Indent;
}

void PieceLayout::announce(int fromPiece)
{
    if (m_Announcing)
        return;
    m_Announcing = true;
    emit documentSizeChanged(documentSize());
    // what is drawn anew: from the piece on (a view above it stays)
    const qreal top = fromPiece > 0 && fromPiece < pieceCount() ? topOf(fromPiece) : 0;
    emit update(QRectF(0, top, 1e9, 1e9));
    m_Announcing = false;
}

void PieceLayout::clearLines(int from, int to)
{
    // the lines given to the document's blocks (a block's layout, when it
    // has one, is only ever ours)
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        b.clearLayout();
}

void PieceLayout::dropLayout(Piece &p)
{
    p.doc.reset();
}

void PieceLayout::keepFew(int current)
{
    int kept = laidOutCount();
    while (kept > kKeptPieces) {
        int oldest = -1;
        for (int k = 0; k < pieceCount(); ++k) {
            const Piece &p = m_Pieces[size_t(k)];
            if (p.doc && k != current && (oldest < 0 || p.used < m_Pieces[size_t(oldest)].used))
                oldest = k;
        }
        if (oldest < 0)
            break;
        dropLayout(m_Pieces[size_t(oldest)]);
        --kept;
    }
}

bool PieceLayout::layOutPiece(int k)
{
    Piece &p = m_Pieces[size_t(k)];
    p.used = ++m_Clock;
    if (p.doc)
        return false;
    QTextDocument *doc = document();
    const int from = p.start, to = endOf(k);
    // the piece in a document of its own with the document's settings: the
    // copy of what a print copy of the document holds there (a piece begins
    // with a block of the root frame, whose formats are set as they are)
    auto own = std::make_unique<QTextDocument>();
    own->setUndoRedoEnabled(false);
    own->setDefaultFont(doc->defaultFont());
    own->setDefaultTextOption(doc->defaultTextOption());
    own->setIndentWidth(doc->indentWidth());
    own->setDefaultCursorMoveStyle(doc->defaultCursorMoveStyle());
    own->rootFrame()->setFrameFormat(doc->rootFrame()->frameFormat());
    m_Copying = true;
    if (to > from) {
        QTextCursor range(doc);
        range.setPosition(from);
        range.setPosition(to, QTextCursor::KeepAnchor);
        QTextCursor(own.get()).insertFragment(QTextDocumentFragment(range));
    }
    m_Copying = false;
    const QTextBlock first = doc->findBlock(from);
    QTextCursor head(own.get());
    head.setBlockFormat(first.blockFormat());
    head.setBlockCharFormat(first.charFormat());
    // laid out now, whole, at the document's width
    QAbstractTextDocumentLayout *layout = own->documentLayout();
    if (paintDevice())
        layout->setPaintDevice(paintDevice());
    const QVariant cursorWidth = property("cursorWidth");
    if (cursorWidth.isValid())
        layout->setProperty("cursorWidth", cursorWidth);
    own->setPageSize(doc->pageSize());
    const QSizeF size = layout->documentSize();

    const qreal before = heightOf(k);
    p.firstTop = k > 0 ? headOf(own.get()) : 0;
    p.tail = tailOf(own.get()) - p.firstTop;
    p.full = size.height() - p.firstTop;
    p.width = size.width();
    p.doc = std::move(own);
    p.measured = true;
    bool changed = heightOf(k) != before;
    if (!p.counted) {
        // the height of a row, for the pieces not laid out yet
        p.counted = true;
        m_MeasuredRows += std::max(1, p.rows);
        m_MeasuredHeight += heightOf(k);
        m_TopsValid = 0;
        changed = true;
    } else if (changed) {
        m_TopsValid = std::min(m_TopsValid, k + 1);
    }
    keepFew(k);
    return changed;
}

qreal PieceLayout::headOf(QTextDocument *own)
{
    // where the piece begins: at the top of its first block, but for an
    // empty block right before a table, which rich text hides in the border
    // of the table before it: there at the table's top
    QAbstractTextDocumentLayout *layout = own->documentLayout();
    const QTextBlock first = own->firstBlock();
    if (first.length() == 1) {
        QTextFrame *frame = own->frameAt(first.position() + 1);
        while (frame && frame->parentFrame() && frame->parentFrame() != own->rootFrame())
            frame = frame->parentFrame();
        auto *table = qobject_cast<QTextTable *>(frame);
        if (table && table->firstPosition() == first.position() + 1)
            return layout->frameBoundingRect(table).top();
    }
    return layout->blockBoundingRect(first).top();
}

qreal PieceLayout::tailOf(QTextDocument *own)
{
    // where the piece after this one begins: at the top of the last block
    // of the piece's document (the document's block that follows it), but
    // for an empty block right after a table, which rich text hides at the
    // table's bottom: there at the table's end
    QAbstractTextDocumentLayout *layout = own->documentLayout();
    const QTextBlock last = own->lastBlock();
    if (last.length() == 1 && last.position() > 0) {
        auto *table = qobject_cast<QTextTable *>(own->frameAt(last.position() - 1));
        if (table && table->lastPosition() == last.position() - 1)
            return layout->frameBoundingRect(table).bottom();
    }
    return layout->blockBoundingRect(last).top();
}

QTextBlock PieceLayout::pieceBlock(int k, int pos) const
{
    const Piece &p = m_Pieces[size_t(k)];
    return p.doc ? p.doc->findBlock(pos - p.start) : QTextBlock();
}

void PieceLayout::giveLines(const QTextBlock &block, const QTextBlock &laidOut) const
{
    // the same lines: the same text and formats broken at the same widths
    QTextLayout *to = block.layout();
    const QTextLayout *from = laidOut.layout();
    if (!to || !from || to->lineCount() > 0)
        return;
    to->setTextOption(from->textOption());
    to->setCursorMoveStyle(from->cursorMoveStyle());
    to->beginLayout();
    for (int i = 0; i < from->lineCount(); ++i) {
        const QTextLine source = from->lineAt(i);
        QTextLine line = to->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(source.leadingIncluded());
        line.setLineWidth(source.width());
        line.setPosition(source.position());
    }
    to->endLayout();
    to->setPosition(from->position());
}

void PieceLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    const int length = doc->characterCount();
    if (from == 0 && charsRemoved == 0 && charsAdded == length && length == m_Length
        && !m_Pieces.empty()) {
        // a layout anew asked for (the page's width, the default font): the
        // pieces stay; those laid out are laid out again at once (they are
        // the ones in view), the others keep their heights till shown
        if (!settingsChanged())
            return;
        noteSettings();
        std::vector<int> shown;
        for (int k = 0; k < pieceCount(); ++k) {
            Piece &p = m_Pieces[size_t(k)];
            if (p.lines)
                clearLines(p.start, endOf(k));
            p.lines = false;
            p.measured = false;
            if (p.doc)
                shown.push_back(k);
            dropLayout(p);
        }
        m_TopsValid = 0;
        for (const int k : shown)
            layOutPiece(k);
        announce();
        return;
    }
    noteSettings();
    const int n = pieceCount();
    const int oldEnd = m_Length - 1;
    if (n == 0 || from < 0 || charsRemoved < 0 || from + charsRemoved > oldEnd
        || length != m_Length - charsRemoved + charsAdded) {
        cutAll();
        announce();
        return;
    }
    m_Length = length;
    const int newEnd = length - 1;
    const int delta = charsAdded - charsRemoved;
    if (charsRemoved == 0 && from == oldEnd && doc->findBlock(from).position() == from
        && beginsPiece(doc->findBlock(from))) {
        // added at the end after an empty last block (a long page coming
        // in): the pieces before stay as they are
        std::vector<Piece> added = cut(from, newEnd);
        for (Piece &p : added)
            m_Pieces.push_back(std::move(p));
        m_TopsValid = std::min(m_TopsValid, n - 1);
        announce(n - 1);
        return;
    }
    const int k1 = pieceAt(from), k2 = pieceAt(from + charsRemoved);
    const int regionStart = m_Pieces[size_t(k1)].start;
    const int regionEnd = k2 + 1 < n ? m_Pieces[size_t(k2) + 1].start + delta : newEnd;
    bool shown = false, lines = false;
    qreal tail = 0, full = 0;
    for (int k = k1; k <= k2; ++k) {
        const Piece &p = m_Pieces[size_t(k)];
        shown = shown || p.doc;
        lines = lines || p.lines;
        tail += heightOf(k);
    }
    full = tail;
    std::vector<Piece> fresh = cut(regionStart, regionEnd);
    if (fresh.size() == 1) {
        // one piece for one: its height as before until laid out again
        fresh.front().tail = tail;
        fresh.front().full = full;
    }
    for (int k = k2 + 1; k < n; ++k)
        m_Pieces[size_t(k)].start += delta;
    if (lines)
        clearLines(regionStart, regionEnd);
    const int count = int(fresh.size());
    m_Pieces.erase(m_Pieces.begin() + k1, m_Pieces.begin() + k2 + 1);
    m_Pieces.insert(m_Pieces.begin() + k1, std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    m_TopsValid = std::min(m_TopsValid, k1);
    if (shown) {
        // typed where the user looks: laid out again at once
        for (int k = k1; k < k1 + count; ++k)
            layOutPiece(k);
    }
    announce(shown ? 0 : k1);
}

qreal PieceLayout::layOut(qreal top, qreal bottom, int anchor)
{
    if (m_Pieces.empty())
        return 0;
    updateTops();
    // what the view holds to: the position anchor when it is in view, else
    // the first piece in view laid out before, else the piece at its top
    int a = -1;
    if (anchor >= 0) {
        const qreal y = yOf(anchor);
        a = y >= top && y < bottom ? std::clamp(anchor, 0, documentEnd()) : -1;
    }
    if (a < 0 && anchor != -2) {
        for (int k = pieceAtY(top); k < pieceCount() && topOf(k) < bottom; ++k)
            if (m_Pieces[size_t(k)].measured) {
                a = m_Pieces[size_t(k)].start;
                break;
            }
    }
    if (a < 0)
        a = m_Pieces[size_t(pieceAtY(top))].start;
    const qreal was = yOf(a);
    bool changed = false;
    qreal shift = 0;
    // (a range of more pieces than are kept would lay them out in turn for ever)
    for (int round = 0; round <= kKeptPieces; ++round) {
        // the first piece in the range (which follows the anchor) not laid out
        int next = -1;
        for (int k = pieceAtY(top + shift); k < pieceCount() && topOf(k) < bottom + shift; ++k)
            if (!m_Pieces[size_t(k)].doc) {
                next = k;
                break;
            }
        if (next < 0)
            break;
        changed |= layOutPiece(next);
        shift = yOf(a) - was;
    }
    if (changed)
        announce();
    return shift;
}

QSizeF PieceLayout::documentSize() const
{
    updateTops();
    qreal width = std::max<qreal>(0, document()->pageSize().width());
    for (const Piece &p : m_Pieces)
        if (p.measured)
            width = std::max(width, p.width);
    return QSizeF(width, m_Height);
}

int PieceLayout::pageCount() const
{
    return 1;
}

void PieceLayout::draw(QPainter *painter, const PaintContext &context)
{
    if (m_Pieces.empty())
        return;
    QRectF clip = context.clip;
    if (!clip.isValid())
        clip = QRectF(QPointF(0, 0), documentSize());
    bool changed = false;
    for (int k = pieceAtY(clip.top()); k < pieceCount() && topOf(k) < clip.bottom(); ++k) {
        changed |= layOutPiece(k);
        const Piece &p = m_Pieces[size_t(k)];
        const qreal top = topOf(k);
        const QRectF band = QRectF(clip.left(), top, clip.width(), heightOf(k)).intersected(clip);
        if (band.isEmpty())
            continue;
        const int start = p.start, end = endOf(k), last = end - start;
        const bool lastPiece = k + 1 == pieceCount();
        auto inPiece = [&](int pos) { return pos >= start && (pos < end || (lastPiece && pos == end)); };
        const qreal dy = top - p.firstTop;
        PaintContext own;
        own.palette = context.palette;
        own.clip = band.translated(0, -dy);
        own.cursorPosition = inPiece(context.cursorPosition) ? context.cursorPosition - start : -1;
        for (const Selection &s : context.selections) {
            const int from = s.cursor.selectionStart(), to = s.cursor.selectionEnd();
            if (to < start || from > end || (from == to && !inPiece(from)))
                continue;
            // a selection within the piece as it is (a range of table cells
            // too); one reaching beyond it, cut at its ends
            const bool within = inPiece(s.cursor.anchor()) && inPiece(s.cursor.position());
            const int anchor = within ? s.cursor.anchor() : from;
            const int position = within ? s.cursor.position() : to;
            Selection mapped;
            mapped.format = s.format;
            mapped.cursor = QTextCursor(p.doc.get());
            mapped.cursor.setPosition(std::clamp(anchor - start, 0, last));
            mapped.cursor.setPosition(std::clamp(position - start, 0, last), QTextCursor::KeepAnchor);
            own.selections.append(mapped);
        }
        painter->save();
        painter->translate(0, dy);
        painter->setClipRect(own.clip, Qt::IntersectClip);
        p.doc->documentLayout()->draw(painter, own);
        painter->restore();
    }
    if (changed) {
        // heights learnt while drawing: told once the drawing is over
        QPointer<PieceLayout> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->announce(); }, Qt::QueuedConnection);
    }
}

int PieceLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (m_Pieces.empty() || m_Copying)
        return -1;
    auto *self = const_cast<PieceLayout *>(this);
    int k = pieceAtY(point.y());
    // laid out, the piece may not reach to the point any more
    for (int i = 0; i < 4; ++i) {
        self->layOutPiece(k);
        const int again = pieceAtY(point.y());
        if (again == k)
            break;
        k = again;
    }
    self->layOutPiece(k);
    const Piece &p = m_Pieces[size_t(k)];
    const int at = p.doc->documentLayout()->hitTest(QPointF(point.x(), point.y() - offsetOf(k)),
                                                    accuracy);
    if (at < 0)
        return -1;
    return std::min(p.start + at, endOf(k));
}

qreal PieceLayout::yOf(int pos) const
{
    const int k = pieceAt(pos);
    const Piece &p = m_Pieces[size_t(k)];
    if (p.doc) {
        const QTextBlock b = p.doc->findBlock(pos - p.start);
        return p.doc->documentLayout()->blockBoundingRect(b).top() + offsetOf(k);
    }
    // within a piece not laid out: as far down as it is into its characters
    const int chars = std::max(1, endOf(k) - p.start);
    return topOf(k) + heightOf(k) * qreal(std::clamp(pos - p.start, 0, chars)) / chars;
}

QRectF PieceLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (m_Pieces.empty() || m_Copying || !block.isValid() || block.document() != document())
        return QRectF();
    const int k = pieceAt(block.position());
    const Piece &p = m_Pieces[size_t(k)];
    if (!p.doc) {
        // a piece not laid out is not laid out for a place asked for (a
        // cursor moved over the document asks for the place of each block
        // it passes): where it would be, about
        return QRectF(0, yOf(block.position()), documentSize().width(),
                      QFontMetricsF(m_Font).height());
    }
    const QTextBlock laidOut = pieceBlock(k, block.position());
    if (!laidOut.isValid())
        return QRectF();
    giveLines(block, laidOut);
    const_cast<PieceLayout *>(this)->m_Pieces[size_t(k)].lines = true;
    return p.doc->documentLayout()->blockBoundingRect(laidOut).translated(0, offsetOf(k));
}

QRectF PieceLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (!frame || m_Pieces.empty() || m_Copying)
        return QRectF();
    if (frame == document()->rootFrame())
        return QRectF(QPointF(0, 0), documentSize());
    const int pos = frame->firstPosition();
    const int k = pieceAt(pos);
    const Piece &p = m_Pieces[size_t(k)];
    if (!p.doc)
        return QRectF(0, topOf(k), documentSize().width(), heightOf(k));
    // the frame at the same place and depth in the piece's document
    auto depthOf = [](QTextFrame *f) {
        int depth = 0;
        for (; f && f->parentFrame(); f = f->parentFrame())
            ++depth;
        return depth;
    };
    const int depth = depthOf(frame);
    QTextCursor at(p.doc.get());
    at.setPosition(std::clamp(pos - p.start, 0, p.doc->characterCount() - 1));
    QTextFrame *own = at.currentFrame();
    for (int d = depthOf(own); own && d > depth; --d)
        own = own->parentFrame();
    if (!own || depthOf(own) != depth)
        return QRectF();
    return p.doc->documentLayout()->frameBoundingRect(own).translated(0, offsetOf(k));
}
