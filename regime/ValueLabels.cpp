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

QRectF drawnRect(const QGraphicsItem *item)
{
    if (item->type() == BussItem::Type)
        return item->mapRectToScene(static_cast<const BussItem *>(item)->rect());
    if (item->type() == Transf2s::Type) {
        const auto *t = static_cast<const Transf2s *>(item);
        return item->mapRectToScene(QRectF(0, 0, t->m_Width, t->m_Height));
    }
    return item->sceneBoundingRect();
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

// How far a line section's runs are from a text.
double runsGap(const QGraphicsItem *line, const QRectF &text)
{
    const QPainterPath path = static_cast<const VLKLs_Item *>(line)->path();
    double least = 1e18;
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
        const QLineF run(line->mapToScene(QPointF(path.elementAt(i).x, path.elementAt(i).y)),
                         line->mapToScene(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y)));
        least = qMin(least, TextMS::gapOf(run, text));
    }
    return least;
}

// How far an item is from a text: a line section by its runs, others by
// their rectangles.
double gapTo(const QGraphicsItem *item, const QRectF &text)
{
    return item->type() == VLKLs_Item::Type ? runsGap(item, text) : rectGap(text, item->sceneBoundingRect());
}

// How much nearer to the text another item of the owner's kind stands than
// its owner (0 or less: none; far from its owner counts as astray too).
double astray(const QGraphicsItem *owner, const QRectF &text)
{
    if (!owner || !owner->scene())
        return 0;
    const double d = gapTo(owner, text);
    if (d > 200)
        return d;
    double worst = 0;
    for (QGraphicsItem *i : owner->scene()->items(text.adjusted(-d, -d, d, d), Qt::IntersectsItemBoundingRect))
        if (i != owner && i->type() == owner->type())
            worst = qMax(worst, d - gapTo(i, text));
    return worst;
}
// Does a label's text standing there cover a node's bar or a transformer's
// symbol (as drawn, not the margin about it)?
bool coversItem(const TextMS *label, const QVector<QRectF> &there)
{
    if (!label->scene())
        return false;
    for (const QRectF &r : there) {
        const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
        for (QGraphicsItem *i : label->scene()->items(in, Qt::IntersectsItemBoundingRect))
            if ((i->type() == BussItem::Type || i->type() == Transf2s::Type) && drawnRect(i).intersects(in))
                return true;
    }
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
        if (placed.covers(rects) || coversItem(label, rects)) {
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
                // then over a node or a transformer. A line's label far
                // from it is joined to it by a lead, which says whose it
                // is: there over a node or a transformer weighs more than
                // far, and a nearer line (by more than 8, lines meeting at
                // a node stand close) misleads only a label by its own.
                const QRectF text = boxOf(there);
                const bool far = owner && gapTo(owner, text) > 40;
                const bool line = owner && owner->type() == VLKLs_Item::Type;
                const double off = far && line ? 0 : astray(owner, text) - (line ? 8 : 0);
                const double a = (off > 0 ? 1000 + off : 0) + (far ? (line ? 200 : 300) : 0)
                                 + (coversItem(label, there) ? (line ? 300 : 200) : 0);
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
            // the text's lines moved with the label; a place more than 40
            // from the owner's rectangle (so from the owner) does no better
            // than a fallback that is only far
            const QVector<QRectF> homeRects = rects;
            const QRectF ownRect = owner ? owner->sceneBoundingRect() : QRectF();
            const double farWeight = owner && owner->type() == VLKLs_Item::Type ? 200 : 300;
            auto tryAt = [&](const QPointF &at) {
                QVector<QRectF> there = homeRects;
                for (QRectF &r : there)
                    r.translate(at - home);
                if (owner && anyFree && leastAstray <= farWeight && rectGap(boxOf(there), ownRect) > 40)
                    return;
                if (!placed.covers(there))
                    consider(at, there);
            };
            // its own place, when only a node or a transformer is under it,
            // is kept unless a free place does better
            if (!placed.covers(rects))
                consider(home, rects);
            auto rings = [&](int from, int to) {
                for (int ring = from; ring < to && !found; ++ring) {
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
            };
            // a line's label tries the places along its line before the
            // stacks further off
            const bool byLine = owner && owner->type() == VLKLs_Item::Type;
            rings(1, byLine ? 8 : 100);
            if (!found && byLine) {
                // along its line's runs: above and below a level run, beside
                // an upright one, from the middle of each outwards
                const QPainterPath path = static_cast<const VLKLs_Item *>(owner)->path();
                const QPointF shift = home - box.topLeft();
                for (int i = 0; i + 1 < path.elementCount() && !found; ++i) {
                    const QLineF run(owner->mapToScene(QPointF(path.elementAt(i).x, path.elementAt(i).y)),
                                     owner->mapToScene(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y)));
                    const bool level = std::abs(run.dx()) >= std::abs(run.dy());
                    const int steps = qBound(1, int(run.length() / (level ? dx / 2 : dy)), 24);
                    for (int k = 0; k <= steps && !found; ++k) {
                        const double t = 0.5 + (k % 2 ? -1 : 1) * ((k + 1) / 2) / double(steps + 1);
                        if (t < 0 || t > 1)
                            continue;
                        const QPointF p = run.pointAt(t);
                        const QPointF corners[2] = {
                            level ? QPointF(p.x() - box.width() / 2, p.y() - box.height() - 2)
                                  : QPointF(p.x() + 3, p.y() - box.height() / 2),
                            level ? QPointF(p.x() - box.width() / 2, p.y() + 2)
                                  : QPointF(p.x() - box.width() - 3, p.y() - box.height() / 2)};
                        for (const QPointF &corner : corners) {
                            tryAt(corner + shift);
                            if (found)
                                break;
                        }
                    }
                }
                rings(8, 100);
            } else if (!found && owner) {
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
                rects = homeRects;
                for (QRectF &r : rects)
                    r.translate(fallback - home);
            }
        }
        placed.take(rects);
    }
}
