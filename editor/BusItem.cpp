/*
 * Draws a scheme node and lets the mouse move or resize it, taking its linked lines, transformers
 * and label along. Hovering picks a resize zone and shows the end handle; a press records the
 * starting point, and each mouse move then either resizes, by the zone last found, or shifts the
 * node and everything linked to it. The size is held twice, in the item's rectangle for geometry
 * and in m_Width and m_Height for painting, and both must change together.
 */
#include "BusItem.h"

#include "DotSignal.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QPen>

BusItem::BusItem()
{
    // Without ItemSendsGeometryChanges, Qt would not report position changes to itemChange, and
    // the leads would not follow a moved bar.
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges | ItemIsMovable);
    setAcceptHoverEvents(true);
    setZValue(5);
}

BusItem::~BusItem() = default;

void BusItem::setPreviousPosition(QPointF p)
{
    // An unchanged point emits no signal.
    if (m_previousPosition == p)
        return;
    m_previousPosition = p;
    emit previousPositionChanged();
}

QVariant BusItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // These notifications come after the change, so scene() and the position are already the new
    // ones; scene() is null once the node is taken off.
    if (change == ItemPositionHasChanged || change == ItemVisibleHasChanged || change == ItemSceneHasChanged)
        refreshLeads();
    return QGraphicsRectItem::itemChange(change, value);
}

void BusItem::refreshLeads()
{
    SchemeObjects *objects = scene() ? schemeObjectsOf(scene()) : nullptr;
    if (!objects || objects->m_AddingBuilt)
        return;
    // A link may name a line, or a transformer whose own node key is another node; both are passed
    // over, as is a transformer in a different scene.
    for (const QString &key : qAsConst(m_Links))
        if (const SORTED_OBJECT_INF *rec = objects->branchOf(key))
            if (auto *tr = qgraphicsitem_cast<Transf2 *>(rec->item))
                if (tr->m_NodeKey == m_NodeKey && tr->scene() == scene())
                    tr->refreshLead();
}

void BusItem::resizeRight(const QPointF &p)
{
    QRectF r = rect();
    // Widths under 3 are refused, so a drag past the left edge can't collapse or invert the node.
    const double w = p.x() - r.x();
    if (p.x() < r.x() || w < 3)
        return;
    // The painted width drops the fraction: a drag to 7.8 from a left edge at 0 paints 7, while
    // the rectangle keeps 7.8.
    m_Width = int(w);
    prepareGeometryChange();
    r.setWidth(w);
    setRect(r);
    // The handle exists only while the node is hovered.
    if (m_pHandle)
        m_pHandle->setPos(endPoint());
    update();
}

void BusItem::resizeBottom(const QPointF &p)
{
    setSelected(false);
    QRectF r = rect();
    const double h = p.y() - r.y();
    if (p.y() < r.y() || h < 3)
        return;
    m_Height = int(h);
    r.setHeight(h);
    setRect(r);
    if (m_pHandle)
        m_pHandle->setPos(endPoint());
    update();
}

void BusItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // A pen of width 0 is cosmetic: one pixel wide at any zoom.
    QPen pen(QBrush(Qt::black), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    // A circle takes m_Width for both diameters and ignores m_Height.
    auto drawShape = [&]() {
        if (m_Kind > 0)
            painter->drawRect(QRectF(0, 0, m_Width, m_Height));
        else
            painter->drawEllipse(QRectF(0, 0, m_Width, m_Width));
    };
    painter->setBrush(QBrush(m_FillColor, Qt::SolidPattern));
    drawShape();
    if (isSelected()) {
        painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
        drawShape();
    }
}

// A 10 x 3 bar gives (10, 1.5), a 3 x 10 one (1.5, 10); equal sides count as lying.
QPointF BusItem::endPoint() const
{
    const QRectF r = rect();
    // the far end of the bar's length: right for a lying bar, bottom for a standing one
    return r.height() > r.width() ? QPointF(r.width() / 2, r.height())
                                  : QPointF(r.width(), r.height() / 2);
}

unsigned BusItem::zoneAt(const QPointF &p) const
{
    if (m_Kind < 0)
        return 5;
    const QRectF r = rect();
    const bool standing = r.height() > r.width();
    // the zones take at most a quarter of the length and of the thickness,
    // so that a small node (a 0.4 kV one: 5 x 5) keeps a body to move it by
    const double length = standing ? r.height() : r.width();
    const double thickness = standing ? r.width() : r.height();
    // For a 10 x 3 bar the reach is 2.5 and the band 0.75: (9, 1) gives 4, (3, 2.8) gives 2 and
    // (3, 1) gives 0, the body.
    const double endReach = qMin(EndZone, length / 4);
    const double band = qMin(EdgeZone, thickness / 4);
    // the end handle sizes the length
    const QPointF end = endPoint();
    // Tested before the band, so where the two overlap the length wins. The value names the
    // direction of sizing, 2 down and 4 across, which is why a standing bar swaps them.
    if (qAbs(p.x() - end.x()) <= endReach && qAbs(p.y() - end.y()) <= endReach)
        return standing ? 2 : 4;
    // the thin band along the long side's far edge sizes the thickness
    if (standing ? qAbs(p.x() - r.width()) <= band : qAbs(p.y() - r.height()) <= band)
        return standing ? 4 : 2;
    return 0;
}

void BusItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // mouseMoveEvent does not work out the zone itself but acts on the one stored here.
    m_ResizeMode = zoneAt(event->pos());
    switch (m_ResizeMode) {
    case 4: setCursor(Qt::SizeHorCursor); break;
    case 2: setCursor(Qt::SizeVerCursor); break;
    default: setCursor(Qt::CrossCursor); break;
    }
    QGraphicsRectItem::hoverMoveEvent(event);
}

void BusItem::dropHandle()
{
    delete m_pHandle;
    // The resize methods move the handle whenever this pointer is set, so it must not outlive the
    // object.
    m_pHandle = nullptr;
}

void BusItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    if (m_Kind >= 0) {
        dropHandle();   // never two handles on one node
        m_pHandle = new DotSignal(endPoint(), this, this, handleScale());
    }
    QGraphicsRectItem::hoverEnterEvent(event);
}

void BusItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    // Kinds below 0 keep mode 5, which mouseMoveEvent treats as a plain move.
    if (m_Kind >= 0) {
        m_ResizeMode = 0;
        setCursor(Qt::CrossCursor);
    }
    dropHandle();
    QGraphicsRectItem::hoverLeaveEvent(event);
}

void BusItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        m_MenuPos = event->scenePos();
        emit NodeMenu(QPointF(event->screenPos()), m_NodeKey, this);
    } else if (event->button() == Qt::LeftButton) {
        m_LeftPressed = true;
        // The first step of a drag is measured from this point.
        setPreviousPosition(event->scenePos());
        emit clicked(this);
    }
    QGraphicsRectItem::mousePressEvent(event);
}

void BusItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_LeftPressed = false;
    QGraphicsRectItem::mouseReleaseEvent(event);
}

void BusItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Resizing returns before the move code, so linked items are not shifted by it.
    if (m_ResizeMode == 2) {
        resizeBottom(event->pos());
        return;
    }
    if (m_ResizeMode == 4) {
        resizeRight(event->pos());
        return;
    }
    if (!m_LeftPressed)
        return;

    setCursor(Qt::ClosedHandCursor);
    // The step is taken in scene coordinates, because item coordinates shift with the node itself.
    const double dx = event->scenePos().x() - m_previousPosition.x();
    const double dy = event->scenePos().y() - m_previousPosition.y();
    setPos(pos() + QPointF(dx, dy));

    if (SchemeObjects *objects = schemeObjectsOf(scene())) {
        for (const QString &key : qAsConst(m_Links)) {
            const SORTED_OBJECT_INF *rec = objects->branchOf(key);
            if (!rec)
                continue;
            if (rec->kind == SchemeKind::Section) {
                if (auto *line = qgraphicsitem_cast<VLKL_Item *>(rec->item)) {
                    line->m_EndCalls = 0;
                    // The last argument tells which end to drag: 0 when the line starts at this
                    // node, otherwise 1.
                    line->setEND(int(dx), int(dy), line->m_StartNodeKey == m_NodeKey ? 0 : 1);
                }
            } else if (auto *tr = qgraphicsitem_cast<Transf2 *>(rec->item)) {
                tr->setPos(tr->pos() + QPointF(dx, dy));
            }
        }
        // and its label, unless it is selected
        if (QGraphicsItem *label = objects->nodeLabel(m_NodeKey))
            if (!label->isSelected())
                label->moveBy(dx, dy);
    }

    // Stored after the move, so the next event adds only its own step. The base handler is not
    // called: the item is movable, and Qt would apply a move of its own.
    setPreviousPosition(event->scenePos());
    emit signalMove(this, dx, dy);
}
