#include "ValueLabels.h"

#include "GridCells.h"
#include "RegimItems.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHash>
#include <QTransform>

#include <cmath>

QVector<QRectF> valueTextRects(const TextMS *label, const QPointF &pos)
{
    QVector<QRectF> out;
    const QFontMetricsF fm(label->m_Font);
    const int h = int(label->m_LineHeight);
    QTransform t;
    t.translate(pos.x(), pos.y());
    t.rotate(label->rotation());
    for (int i = 0; i < label->m_TextLines.size(); ++i) {
        const double w = fm.horizontalAdvance(label->m_TextLines[i]);
        if (w > 0)
            out << t.mapRect(QRectF(0, i * h, w, h));
    }
    return out;
}

namespace {
// The texts placed so far, in cells of 64 x 16 units.
class Placed
{
public:
    bool covers(const QVector<QRectF> &rects) const
    {
        for (const QRectF &r : rects) {
            const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
            bool hit = false;
            forCells(in, [&](quint64 c) {
                if (hit)
                    return;
                for (int i : m_Cells.value(c))
                    if (m_Rects[i].intersects(in)) {
                        hit = true;
                        return;
                    }
            });
            if (hit)
                return true;
        }
        return false;
    }
    void take(const QVector<QRectF> &rects)
    {
        for (const QRectF &r : rects) {
            const int i = m_Rects.size();
            m_Rects.append(r);
            forCells(r, [&](quint64 c) { m_Cells[c].append(i); });
        }
    }

private:
    template <class F> void forCells(const QRectF &r, F f) const { forGridCells(r, 64, 16, f); }
    QVector<QRectF> m_Rects;
    QHash<quint64, QVector<int>> m_Cells;
};
}  // namespace

namespace {
double rectGap(const QRectF &a, const QRectF &b)
{
    const double dx = qMax(qMax(b.left() - a.right(), 0.0), a.left() - b.right());
    const double dy = qMax(qMax(b.top() - a.bottom(), 0.0), a.top() - b.bottom());
    return std::hypot(dx, dy);
}

QRectF boxOf(const QVector<QRectF> &rects)
{
    QRectF box;
    for (const QRectF &r : rects)
        box |= r;
    return box;
}

// How much nearer to the text another item of the owner's kind stands than
// its owner (0 or less: none; far from its owner counts as astray too).
double astray(const QGraphicsItem *owner, const QRectF &text)
{
    if (!owner || !owner->scene())
        return 0;
    const QRectF own = owner->sceneBoundingRect();
    const double d = rectGap(text, own);
    if (d > 200)
        return d;
    double worst = 0;
    for (QGraphicsItem *i : owner->scene()->items(text.adjusted(-d, -d, d, d), Qt::IntersectsItemBoundingRect))
        if (i != owner && i->type() == owner->type())
            worst = qMax(worst, d - rectGap(text, i->sceneBoundingRect()));
    return worst;
}
// Does a label's text standing there cover a node's bar or a transformer's
// symbol?
bool coversItem(const TextMS *label, const QVector<QRectF> &there)
{
    if (!label->scene())
        return false;
    for (const QRectF &r : there)
        for (QGraphicsItem *i : label->scene()->items(r.adjusted(0.5, 0.5, -0.5, -0.5), Qt::IntersectsItemBoundingRect))
            if (i->type() == BussItem::Type || i->type() == Transf2s::Type)
                return true;
    return false;
}
}  // namespace

void keepLabelsApart(const QVector<TextMS *> &labels, const QVector<QGraphicsItem *> &owners)
{
    Placed placed;
    for (int n = 0; n < labels.size(); ++n) {
        TextMS *label = labels[n];
        const QGraphicsItem *owner = owners.value(n, nullptr);
        if (label->m_TextLines.isEmpty())
            continue;
        const QPointF home = label->pos();
        QVector<QRectF> rects = valueTextRects(label, home);
        if (rects.isEmpty())
            continue;
        if (placed.covers(rects)) {
            const QRectF box = boxOf(rects);
            // a stack a label's height apart below and above it, then the
            // stacks half and a whole label's width beside it, and further,
            // then around its owner; the first free place that is not
            // nearer to another item of its owner's kind, within 40 of it
            // and over no node or transformer, else the free place that does
            // best
            const double dy = box.height() + 1, dx = box.width() + 4;
            QPointF fallback;
            double leastAstray = 0;
            bool found = false, anyFree = false;
            // a free place: taken when no other item of its owner's kind is
            // nearer, it is within 40 of its owner and covers no node or
            // transformer, else kept as the fallback when it does better
            // than the one so far
            auto consider = [&](const QPointF &at, const QVector<QRectF> &there) {
                // astray weighs most, then more than 40 from its owner,
                // then over a node or a transformer
                const QRectF text = boxOf(there);
                const double off = astray(owner, text);
                const bool far = owner && rectGap(text, owner->sceneBoundingRect()) > 40;
                const double a = (off > 0 ? 1000 + off : 0) + (far ? 300 : 0) + (coversItem(label, there) ? 200 : 0);
                if (a <= 0) {
                    label->setPos(at);
                    rects = there;
                    found = true;
                } else if (!anyFree || a < leastAstray) {
                    anyFree = true;
                    leastAstray = a;
                    fallback = at;
                }
            };
            auto tryAt = [&](const QPointF &at) {
                const QVector<QRectF> there = valueTextRects(label, at);
                if (!placed.covers(there))
                    consider(at, there);
            };
            for (int ring = 1; ring < 100 && !found; ++ring) {
                const int across = ring < 8 ? 0 : (ring - 8) / 4 + 1;
                const int k = ring < 8 ? ring : 1 + (ring - 8) % 4;
                for (int side : {1, -1}) {
                    for (int col = -across; col <= across && !found; ++col) {
                        if (across > 0 && col == 0)
                            continue;
                        tryAt(home + QPointF(col * dx / 2, side * k * dy));
                    }
                    if (found)
                        break;
                }
            }
            if (!found && owner) {
                // around its owner: below, above and beside it, stacked
                const QRectF own = owner->sceneBoundingRect();
                const QPointF shift = home - box.topLeft();   // from the text's corner to the label's place
                const double w = box.width();
                const double xs[4] = {own.left() - 20, own.center().x() - w / 2, own.left(), own.right() - w};
                for (int k = 0; k < 12 && !found; ++k) {
                    QVector<QPointF> corners;
                    for (double x : xs)
                        corners << QPointF(x, own.bottom() + 1 + k * dy) << QPointF(x, own.top() - dy - k * dy);
                    const double y = own.center().y() - dy / 2 + (k % 2 ? -1 : 1) * ((k + 1) / 2) * dy;
                    corners << QPointF(own.right() + 3, y) << QPointF(own.left() - dx - 3, y);
                    for (const QPointF &corner : qAsConst(corners)) {
                        tryAt(corner + shift);
                        if (found)
                            break;
                    }
                }
            }
            if (!found && anyFree) {
                label->setPos(fallback);
                rects = valueTextRects(label, fallback);
            }
        }
        placed.take(rects);
    }
}
