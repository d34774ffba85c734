/*
 * A small square that turns red under the pointer and, once bit 0 of its flags is set, follows a
 * left-button drag. A press stores the scene position, each move shifts the handle by the
 * difference and reports it through signalMove, and a release is signalled too. Flags start at 0,
 * so whoever creates a handle must set them before it can be dragged this way.
 */
#include "DotSignal.h"

#include "Globals.h"

#include <QBrush>
#include <QGraphicsSceneMouseEvent>
#include <QPen>

DotSignal::DotSignal(QGraphicsItem *owner, QObject *parent, int scale)
    : QObject(parent), QGraphicsRectItem(owner), m_pOwner(owner), m_Scale(scale)
{
    init();
}

DotSignal::DotSignal(QPointF pos, QGraphicsItem *owner, QObject *parent, int scale)
    : QObject(parent), QGraphicsRectItem(owner), m_pOwner(owner), m_previousPosition(pos), m_Scale(scale)
{
    // The position is in the owner's coordinates, since the owner is the parent item.
    setPos(pos);
    init();
}

DotSignal::~DotSignal() = default;

void DotSignal::init()
{
    setAcceptHoverEvents(true);
    setBrush(QBrush(Qt::green));
    setPenFromScale(m_Scale);
    setSizeFromScale(m_Scale);
    setDotFlags(0);
}

void DotSignal::setPreviousPosition(QPointF p)
{
    // An unchanged position emits nothing.
    if (m_previousPosition == p)
        return;
    m_previousPosition = p;
    emit previousPositionChanged();
}

void DotSignal::setPenFromScale(int s)
{
    QPen pen(Qt::black);
    // The outline thins as the scale grows: scale 2 gives 0.505. Zero or less takes 1.0, which
    // also avoids dividing by zero.
    pen.setWidthF(s <= 0 ? 1.0 : 1.01 / s);
    setPen(pen);
}

void DotSignal::setSizeFromScale(int s)
{
    double side;
    if (s < 0)
        return;
    switch (s) {
    case 0: side = 10; break;
    case 1: side = 6; break;
    case 2: side = 4; break;
    case 3: side = 3; break;
    default: side = 2; break;
    }
    // Centred on the item's origin, so pos() is the marked point: scale 1 gives a square from -3
    // to 3.
    setRect(-side / 2, -side / 2, side, side);
}

void DotSignal::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // a right click is the item's below (a line's menu on its bend point)
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_DotFlags & 1u) {
        // The event stays accepted, so the moves that follow come to this handle.
        setPreviousPosition(event->scenePos());
        return;
    }
    QGraphicsRectItem::mousePressEvent(event);
}

void DotSignal::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_DotFlags & 1u) {
        const double dx = event->scenePos().x() - m_previousPosition.x();
        const double dy = event->scenePos().y() - m_previousPosition.y();
        moveBy(dx, dy);
        // Stored before signalMove, so the next step counts from here: from (100, 50) to (103, 48)
        // reports 3 and -2.
        setPreviousPosition(event->scenePos());
        emit signalMove(this, dx, dy);
        return;
    }
    QGraphicsRectItem::mouseMoveEvent(event);
}

void DotSignal::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    emit signalMouseRelease();
    QGraphicsRectItem::mouseReleaseEvent(event);
}

void DotSignal::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    setBrush(QBrush(Qt::red));
    QGraphicsRectItem::hoverEnterEvent(event);
}

void DotSignal::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    setBrush(QBrush(Qt::green));
    QGraphicsRectItem::hoverLeaveEvent(event);
}

int handleScale()
{
    // The fraction is cut off: 1.9 gives 1, and a zoom below 1 gives 0, the largest handle.
    return int(m_iScale);
}
