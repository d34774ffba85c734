#include "SchemeHit.h"

#include "BusItem.h"
#include "DotSignal.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QGraphicsScene>

#include <cmath>

namespace SchemeHit {

double toSegment(const QPointF &p, const QLineF &s)
{
    const QPointF d = s.p2() - s.p1();
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - s.p1(), d) / len2, 1.0) : 0.0;
    const QPointF q = s.p1() + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

namespace {

double toRect(const QPointF &p, const QRectF &r)
{
    const double dx = qMax(qMax(r.left() - p.x(), 0.0), p.x() - r.right());
    const double dy = qMax(qMax(r.top() - p.y(), 0.0), p.y() - r.bottom());
    return std::hypot(dx, dy);
}

QPointF clampInto(const QPointF &p, const QRectF &r)
{
    return QPointF(qBound(r.left(), p.x(), r.right()), qBound(r.top(), p.y(), r.bottom()));
}

// Distance of a point (item coordinates) from a line's centre line, and the
// nearest point of it.
double toPolyline(const VLKL_Item *line, const QPointF &p, QPointF *nearest = nullptr)
{
    const QVector<QPointF> pts = line->points();
    double best = qInf();
    for (int i = 0; i + 1 < pts.size(); ++i) {
        const QLineF s(pts[i], pts[i + 1]);
        const double d = toSegment(p, s);
        if (d < best) {
            best = d;
            if (nearest) {
                const QPointF v = s.p2() - s.p1();
                const double len2 = QPointF::dotProduct(v, v);
                double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - s.p1(), v) / len2, 1.0) : 0.0;
                // the stroke's ends are cut flat: a point just inside them
                const double len = std::sqrt(len2);
                if (len > 0) {
                    const double in = qMin(0.25, len / 2) / len;
                    if (i == 0)
                        t = qMax(t, in);
                    if (i + 2 == pts.size())
                        t = qMin(t, 1 - in);
                }
                *nearest = s.p1() + t * v;
            }
        }
    }
    if (pts.size() == 1)
        best = std::hypot(p.x() - pts[0].x(), p.y() - pts[0].y());
    return best;
}

// Distance of a point (item coordinates) from a transformer's drawn symbol.
double toSymbol(const Transf2 *tr, const QPointF &p)
{
    const Transf2::Figure f = tr->figure();
    double d = qMin(toSegment(p, f.hvLead), toSegment(p, f.lvLead));
    for (const QRectF &w : {f.hvWinding, f.lvWinding}) {
        const QPointF c = w.center();
        d = qMin(d, std::abs(std::hypot(p.x() - c.x(), p.y() - c.y()) - w.width() / 2));
    }
    return d;
}

} // namespace

QGraphicsItem *itemAt(QGraphicsScene *scene, const QPointF &at, double scale, Qt::MouseButton button)
{
    if (!scene)
        return nullptr;
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    const double unit = 1 / scale;   // scene units of a pixel
    // the widest reach: half the widest drawn line and the pixels beside it
    const double r = 3 + (Reach + 1) * unit;
    QGraphicsItem *node = nullptr, *handle = nullptr, *drawn = nullptr;
    double nodeD = 0, drawnD = 0;
    int drawnRank = 0;
    // rank: of as near, a stroke (line, transformer) before a label's text
    // and those before the inside of a transformer's symbol
    enum { Stroke, Text, Inside };
    auto offer = [](QGraphicsItem **best, double *bestD, int *bestRank, QGraphicsItem *item, double d,
                    int rank) {
        // the pixel at the point touches a stroke within half a pixel (a
        // label's text is as near as its box, which has a margin already)
        if (rank == Stroke)
            d = qMax(0.0, d - 0.5);
        // of as near and of one rank, the one found first: the topmost
        if (!*best || d < *bestD || (d == *bestD && rank < *bestRank)) {
            *best = item;
            *bestD = d;
            *bestRank = rank;
        }
    };
    int nodeRank = 0;
    const QRectF around(at - QPointF(r, r), at + QPointF(r, r));
    for (QGraphicsItem *i : scene->items(around, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
        if (!i->isVisible() || !(i->acceptedMouseButtons() & button))
            continue;
        switch (i->type()) {
        case BusItem::Type: {
            auto *b = static_cast<BusItem *>(i);
            const double d = toRect(at, b->mapRectToScene(b->rect())) * scale;
            if (d <= Slack)
                offer(&node, &nodeD, &nodeRank, b, d, Stroke);
            continue;
        }
        case VLKL_Item::Type: {
            auto *l = static_cast<VLKL_Item *>(i);
            const double half = l->isSelected() ? 0.5 : qMax(l->m_PenWidth, 1.0) / 2;
            const double d = qMax(0.0, toPolyline(l, l->mapFromScene(at)) - half) * scale;
            if (d <= Reach)
                offer(&drawn, &drawnD, &drawnRank, l, d, Stroke);
            continue;
        }
        case Transf2::Type: {
            auto *t = static_cast<Transf2 *>(i);
            const QPointF p = t->mapFromScene(at);
            const double d = qMax(0.0, toSymbol(t, p) - 0.5) * scale;
            if (d <= Reach)
                offer(&drawn, &drawnD, &drawnRank, t, d, Stroke);
            else if (QRectF(0, 0, t->m_Width, t->m_Height).contains(p))
                offer(&drawn, &drawnD, &drawnRank, t, 0, Inside);
            continue;
        }
        case TextParam::Type: {
            const double d = toRect(i->mapFromScene(at), i->boundingRect()) * scale;
            if (d <= Slack)
                offer(&drawn, &drawnD, &drawnRank, i, d, Text);
            continue;
        }
        default:
            break;
        }
        if (auto *dot = dynamic_cast<DotSignal *>(i)) {
            const double d = toRect(at, dot->mapRectToScene(dot->rect())) * scale;
            if (d > Slack)
                continue;
            if (!(dot->dotFlags() & 1u)) {
                // a node's handle only marks its end: the press is the node's
                if (auto *b = qgraphicsitem_cast<BusItem *>(dot->parentItem()))
                    offer(&node, &nodeD, &nodeRank, b, d, Stroke);
            } else if (button == Qt::LeftButton && !handle) {
                handle = dot;   // a line's point, dragged by its handle
            }
        }
    }
    if (node)
        return node;
    if (handle)
        return handle;
    return drawn;
}

QPointF pointOn(QGraphicsItem *item, const QPointF &at)
{
    if (!item)
        return at;
    const QPointF p = item->mapFromScene(at);
    if (item->contains(p))
        return at;
    QPointF on;
    if (auto *b = qgraphicsitem_cast<BusItem *>(item))
        on = clampInto(p, b->rect());
    else if (auto *l = qgraphicsitem_cast<VLKL_Item *>(item))
        toPolyline(l, p, &on);
    else if (auto *dot = dynamic_cast<DotSignal *>(item))
        on = clampInto(p, dot->rect());
    else
        on = clampInto(p, item->boundingRect().adjusted(0.25, 0.25, -0.25, -0.25));
    return item->mapToScene(on);
}

} // namespace SchemeHit
