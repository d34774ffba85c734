#pragma once
// The layout of a long document in the viewer. Rich text lays out every
// cell of every table of a document (twice: the widths, then the cells at
// their widths), however little of it is shown; a district's pages hold
// hundreds of thousands of cells. This layout cuts the document into pieces
// at blocks of its root frame (never inside a table) and lays a piece out,
// in a document of its own holding a copy of it, only when it is shown or
// asked about (a position, a block's place); a piece not laid out yet counts
// with a height estimated from its rows. The document itself stays whole:
// its text, search, selection, typing and printing are the document's.
// The blocks the cursor visits get the lines of their piece's layout, so
// that cursor movement and its place on the screen are those of the layout.
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QSizeF>
#include <QTextOption>

#include <memory>
#include <vector>

class QTextDocument;

class PieceLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT
public:
    // Made for doc, whose layout it is to be (setDocumentLayout).
    explicit PieceLayout(QTextDocument *doc);
    ~PieceLayout() override;

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Lays out the pieces that reach into [top, bottom] of the document. As
    // pieces take their real heights, the place of position anchor moves
    // (when it is not in the range, or anchor is -1: the first piece in the
    // range laid out before, or the one at top; -2: the one at top); returns
    // how far it moved down, for the view to follow it.
    qreal layOut(qreal top, qreal bottom, int anchor = -1);

    int pieceCount() const { return int(m_Pieces.size()); }
    // Pieces whose height is that of their layout at the present width.
    int measuredCount() const;
    // Pieces holding a layout now (the others are laid out again when shown).
    int laidOutCount() const;
    // Laid-out pieces kept at most (the least recently used go first).
    static constexpr int kKeptPieces = 24;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Piece
    {
        int start = 0;             // its first block's position, a block of the root frame
        int rows = 0;              // blocks of the root frame and rows of its tables
        int chars = 0;             // its characters
        qreal tail = -1;           // height to its document's last block (-1: not known)
        qreal full = -1;           // height to its document's end
        bool measured = false;     // tail and full are those of a layout at m_Width
        bool counted = false;      // its rows and height are in the row estimate
        qreal width = 0;           // its content's width then
        qreal firstTop = 0;        // the top of its first block in its own document
        bool lines = false;        // blocks of the document were given lines from it
        quint64 used = 0;
        std::unique_ptr<QTextDocument> doc;
    };

    // The piece holding position pos.
    int pieceAt(int pos) const;
    // The top of the block at pos: as laid out, or as estimated in a piece
    // not laid out.
    qreal yOf(int pos) const;
    // The piece reaching to y of the document.
    int pieceAtY(qreal y) const;
    int endOf(int k) const;
    int documentEnd() const;
    qreal heightOf(int k) const;
    qreal topOf(int k) const;
    void updateTops() const;
    // Where piece k's own document is drawn: its y in the document less
    // its y in its own.
    qreal offsetOf(int k) const;

    // Whether a piece may begin at block b of the root frame (laid out alone,
    // the piece lays its blocks out where the whole document's layout does).
    bool beginsPiece(const QTextBlock &b) const;
    std::vector<Piece> cut(int from, int to) const;
    void cutAll();
    // Lays piece k out (when not laid out); whether its height changed.
    bool layOutPiece(int k);
    void dropLayout(Piece &p);
    // Where in a piece's document laid out the piece begins, and where the
    // piece after it begins.
    static qreal headOf(QTextDocument *own);
    static qreal tailOf(QTextDocument *own);
    void clearLines(int from, int to);
    void keepFew(int current);
    void noteSettings();
    bool settingsChanged() const;
    // Tells the view the document's size and what to draw anew (from piece
    // fromPiece on).
    void announce(int fromPiece = 0);
    // The block of piece k's document at position pos of the document.
    QTextBlock pieceBlock(int k, int pos) const;
    void giveLines(const QTextBlock &block, const QTextBlock &laidOut) const;

    std::vector<Piece> m_Pieces;
    mutable std::vector<qreal> m_Tops;  // valid for the pieces before m_TopsValid
    mutable int m_TopsValid = 0;
    mutable qreal m_Height = 0;
    int m_Length = 0;  // the document's length as last told
    qreal m_Width = -1;
    QFont m_Font;
    QTextOption m_Option;
    qreal m_Indent = 0;
    qreal m_MeasuredHeight = 0;
    qint64 m_MeasuredRows = 0;
    quint64 m_Clock = 0;
    bool m_Announcing = false;
    // a piece being copied: the cursors on the document that copy it ask
    // for places, which are not to be laid out for them
    bool m_Copying = false;
};
