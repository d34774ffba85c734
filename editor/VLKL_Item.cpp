/*
 * Shows a line section as a polyline whose points can be dragged, added and removed, and carries
 * its text label along. The points are read from and written to the item's path. Hovering puts a
 * DotSignal on each point, and slotMove matches a dragged dot to its point by index, so adding or
 * removing points must rebuild the dots. A right press stores the place that InsertNewPoints and
 * DeletePoints later work at. Edits that move points shift the label by its anchor's or the
 * points' own step; moving the whole item shifts it by the change of position.
 */
#include "VLKL_Item.h"

#include "DotSignal.h"
#include "SchemeRows.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

namespace {
QPainterPath polyline(const QVector<QPointF> &pts)
{
    // Only straight segments go in, so path elements are the points themselves and can be moved by
    // index; curves would put control points among them.
    QPainterPath path;
    for (int i = 0; i < pts.size(); ++i) {
        if (i == 0)
            path.moveTo(pts[i]);
        else
            path.lineTo(pts[i]);
    }
    return path;
}
}

VLKL_Item::VLKL_Item()
{
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges | ItemIsMovable);
    setAcceptHoverEvents(true);
}

VLKL_Item::~VLKL_Item() = default;

QVector<QPointF> VLKL_Item::points() const
{
    const QPainterPath p = path();
    QVector<QPointF> pts;
    pts.reserve(p.elementCount());
    for (int i = 0; i < p.elementCount(); ++i)
        pts.append(QPointF(p.elementAt(i).x, p.elementAt(i).y));
    return pts;
}

QVector<QLineF> VLKL_Item::sceneRuns() const
{
    const QVector<QPointF> pts = points();
    QVector<QLineF> runs;
    // n points give n - 1 runs; qMax keeps an empty path from asking for -1.
    runs.reserve(qMax(0, pts.size() - 1));
    for (int k = 0; k + 1 < pts.size(); ++k)
        runs.append(QLineF(mapToScene(pts[k]), mapToScene(pts[k + 1])));
    return runs;
}

void VLKL_Item::setPoints(const QVector<QPointF> &pts)
{
    setPath(polyline(pts));
}

QPointF VLKL_Item::labelAnchor() const
{
    QVector<QPointF> pts = points();
    for (QPointF &p : pts)
        p = mapToScene(p);
    // value(0) yields (0, 0) for an empty path where indexing would be out of range. It is also
    // the result if lineLabelAnchor leaves the anchor as it is.
    QPointF anchor = pts.value(0);
    lineLabelAnchor(pts, &anchor);
    return anchor;
}

void VLKL_Item::carryLabel(const QPointF &before)
{
    // Call this after the path has changed, with the anchor taken before. An anchor going from
    // (50, 20) to (55, 20) moves the label 5 to the right, so its offset from the line is kept. A
    // selected label is left alone, since it moves with the selection.
    SchemeObjects *objects = schemeObjectsOf(scene());
    QGraphicsItem *label = objects ? objects->objectLabel(SchemeKind::Section, m_SectionKey) : nullptr;
    if (!label || label->isSelected())
        return;
    const QPointF d = labelAnchor() - before;
    if (!d.isNull())
        label->moveBy(d.x(), d.y());
}

QVariant VLKL_Item::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // moved whole: its label goes along
    if (change == ItemPositionChange)
        m_PosBefore = pos();
    else if (change == ItemPositionHasChanged && scene()) {
        SchemeObjects *objects = schemeObjectsOf(scene());
        QGraphicsItem *label = objects ? objects->objectLabel(SchemeKind::Section, m_SectionKey) : nullptr;
        // m_PosBefore was saved while pos() was still the old place, so this is the step really
        // made.
        const QPointF d = pos() - m_PosBefore;
        if (label && !label->isSelected() && !d.isNull())
            label->moveBy(d.x(), d.y());
    }
    return QGraphicsPathItem::itemChange(change, value);
}

void VLKL_Item::setEND(int dx, int dy, int end)
{
    QPainterPath p = path();
    const int n = p.elementCount();
    if (n == 0)
        return;
    const QPointF before = labelAnchor();
    const int i = end == 0 ? 0 : n - 1;
    p.setElementPositionAt(i, p.elementAt(i).x + dx, p.elementAt(i).y + dy);
    // The call that finds the count at 1 also takes the inner points along. Counting from 0, with
    // four points and both ends moved by (10, 0), the first call moves one end and the second
    // moves the other with both inner points, so the shape is kept. Later calls move just their
    // end.
    if (m_EndCalls++ == 1) {
        for (int k = 1; k < n - 1; ++k)
            p.setElementPositionAt(k, p.elementAt(k).x + dx, p.elementAt(k).y + dy);
    }
    setPath(p);
    carryLabel(before);
}

void VLKL_Item::shiftWhole(int dx, int dy)
{
    QPainterPath p = path();
    if (p.elementCount() == 0)
        return;
    for (int k = 0; k < p.elementCount(); ++k)
        p.setElementPositionAt(k, p.elementAt(k).x + dx, p.elementAt(k).y + dy);
    setPath(p);
    // Counts as the two setEND calls it stands for, so a setEND that follows does not move the
    // inner points again.
    m_EndCalls += 2;
    SchemeObjects *objects = schemeObjectsOf(scene());
    QGraphicsItem *label = objects ? objects->objectLabel(SchemeKind::Section, m_SectionKey) : nullptr;
    // Every point moved alike, so the label takes the same step without working out the anchor.
    if (label && !label->isSelected() && (dx || dy))
        label->moveBy(dx, dy);
}

void VLKL_Item::dropDots()
{
    for (DotSignal *dot : qAsConst(m_Dots)) {
        dot->hide();   // gone from sight at once; deleted by the event loop
        // Deferred deletion lets a dot finish an event it may still be handling.
        dot->deleteLater();
    }
    m_Dots.clear();
}

void VLKL_Item::updateDots()
{
    dropDots();
    const QVector<QPointF> pts = points();
    for (const QPointF &pt : pts) {
        // Dots are made in path order; slotMove relies on dot i belonging to point i.
        auto *dot = new DotSignal(pt, this, this, handleScale());
        connect(dot, &DotSignal::signalMove, this, &VLKL_Item::slotMove);
        dot->setDotFlags(1);
        m_Dots.append(dot);
    }
}

void VLKL_Item::slotMove(QGraphicsItem *signalOwner, double dx, double dy)
{
    const QPointF before = labelAnchor();
    QPainterPath p = path();
    // Both limits are needed: setPoints alone does not rebuild the dots, so the two counts can
    // differ.
    for (int i = 0; i < p.elementCount() && i < m_Dots.size(); ++i) {
        if (static_cast<QGraphicsItem *>(m_Dots[i]) == signalOwner)
            p.setElementPositionAt(i, p.elementAt(i).x + dx, p.elementAt(i).y + dy);
    }
    setPath(p);
    carryLabel(before);
}

void VLKL_Item::InsertNewPoints()
{
    const QVector<QPointF> pts = points();
    if (pts.size() < 2)
        return;
    // the path is in item coordinates; the click point in the scene's
    const QPointF c = mapFromScene(m_MenuPos);
    // The two diagonals form a cross of 10 by 10 units around the click, which catches lines of
    // any direction. A long horizontal segment 3 units above the click crosses it and gets the
    // click as a new point; one 6 units above does not.
    const QLineF d1(c.x() - 5, c.y() - 5, c.x() + 5, c.y() + 5);
    const QLineF d2(c.x() + 5, c.y() - 5, c.x() - 5, c.y() + 5);
    QVector<QPointF> out;
    for (int i = 0; i + 1 < pts.size(); ++i) {
        out.append(pts[i]);
        const QLineF seg(pts[i], pts[i + 1]);
        if (seg.intersects(d1, nullptr) == QLineF::BoundedIntersection
            || seg.intersects(d2, nullptr) == QLineF::BoundedIntersection)
            out.append(c);
    }
    // The loop adds only the start of each segment, so the last point is still to come.
    out.append(pts.last());
    setPoints(out);
    updateDots();
}

void VLKL_Item::DeletePoints()
{
    QVector<QPointF> pts = points();
    const QPointF c = mapFromScene(m_MenuPos);
    // The end points are left out, so the line keeps both ends, and at most one bend goes per
    // call. A bend at (100, 50) is removed for a click at (107, 50) but not at (108, 50).
    for (int i = 1; i + 1 < pts.size(); ++i) {
        if (qAbs(pts[i].x() - c.x()) < 8 && qAbs(pts[i].y() - c.y()) < 8) {
            pts.remove(i);
            break;
        }
    }
    setPoints(pts);
    updateDots();
}

void VLKL_Item::draw(QPainter *painter, const QStyleOptionGraphicsItem *option)
{
    // With no option given, the item's own selection state picks the pen.
    QPen pen(QBrush(m_Color, Qt::SolidPattern), m_PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (option && (option->state & QStyle::State_Selected))
        pen = QPen(QBrush(Qt::red), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    else if (!option && isSelected())
        pen = QPen(QBrush(Qt::red), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path());
}

void VLKL_Item::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    draw(painter, option);
}

QRectF VLKL_Item::boundingRect() const
{
    // the drawn pen may be wider than the item's own pen
    const double half = qMax(m_PenWidth, 1.0) / 2 + 0.5;
    // A width of 4 gives a margin of 2.5. Widths below 1 count as 1, which also covers the
    // selection pen.
    return path().controlPointRect().adjusted(-half, -half, half, half);
}

QPainterPath VLKL_Item::shape() const
{
    // Mouse hits follow a band 1 unit wide along the line. The path itself is not added, so the
    // area inside a bent line does not react.
    QPainterPathStroker stroker;
    stroker.setWidth(1.0);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::SvgMiterJoin);
    stroker.setCurveThreshold(0);
    return stroker.createStroke(path());
}

void VLKL_Item::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // Stored before the signal goes out, so a directly connected slot already finds the new
        // place.
        m_MenuPos = event->scenePos();
        emit BranchMenu(QPointF(event->screenPos()), m_SectionKey, this);
    }
    QGraphicsPathItem::mousePressEvent(event);
}

void VLKL_Item::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsPathItem::mouseMoveEvent(event);
}

void VLKL_Item::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsPathItem::mouseReleaseEvent(event);
}

void VLKL_Item::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // Built afresh from the path on entry, so changes made while no dots were shown are included.
    updateDots();
    QGraphicsPathItem::hoverEnterEvent(event);
}

void VLKL_Item::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    // With the list empty, slotMove changes no point until dots are made again.
    dropDots();
    QGraphicsPathItem::hoverLeaveEvent(event);
}

void VLKL_Item::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsPathItem::hoverMoveEvent(event);
}
