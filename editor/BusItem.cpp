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
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges | ItemIsMovable);
    setAcceptHoverEvents(true);
    setZValue(5);
}

BusItem::~BusItem() = default;

void BusItem::setPreviousPosition(QPointF p)
{
    if (m_previousPosition == p)
        return;
    m_previousPosition = p;
    emit previousPositionChanged();
}

void BusItem::resizeRight(const QPointF &p)
{
    QRectF r = rect();
    const double w = p.x() - r.x();
    if (p.x() < r.x() || w < 3)
        return;
    m_Width = int(w);
    prepareGeometryChange();
    r.setWidth(w);
    QGraphicsRectItem::setRect(r);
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
    QGraphicsRectItem::setRect(r);
    update();
}

void BusItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPen pen(QBrush(Qt::black), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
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

void BusItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (m_Kind < 0) {
        m_ResizeMode = 5;
        setCursor(Qt::CrossCursor);
    } else {
        const QRectF r = rect();
        const QPointF p = event->pos();
        const double dR = QLineF(p, QPointF(r.width(), r.height() / 2)).length();
        const double dB = QLineF(p, QPointF(r.width() / 2, r.height())).length();
        m_ResizeMode = 0;
        if (dR < 8) {
            m_ResizeMode = 4;
            setCursor(Qt::SizeHorCursor);
        }
        if (dB < 8) {
            m_ResizeMode = 2;
            setCursor(Qt::SizeVerCursor);
        }
        if (m_ResizeMode == 0)
            setCursor(Qt::CrossCursor);
    }
    QGraphicsRectItem::hoverMoveEvent(event);
}

void BusItem::dropHandle()
{
    delete m_pHandle;
    m_pHandle = nullptr;
}

void BusItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    if (m_Kind >= 0) {
        dropHandle();   // never two handles on one node
        const QRectF r = rect();
        m_pHandle = new DotSignal(QPointF(r.width(), r.height() / 2), this, this, handleScale());
    }
    QGraphicsRectItem::hoverEnterEvent(event);
}

void BusItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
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
    const double dx = event->scenePos().x() - m_previousPosition.x();
    const double dy = event->scenePos().y() - m_previousPosition.y();
    setPos(pos() + QPointF(dx, dy));

    if (SchemeObjects *objects = schemeObjectsOf(scene())) {
        for (const QString &key : qAsConst(m_Links)) {
            for (const SORTED_OBJECT_INF *rec : qAsConst(objects->m_Objects)) {
                if (rec->key != key || (rec->kind != SchemeKind::Section && rec->kind != SchemeKind::Transformer))
                    continue;
                if (rec->kind == SchemeKind::Section) {
                    if (auto *line = qgraphicsitem_cast<VLKL_Item *>(rec->item)) {
                        line->m_EndCalls = 0;
                        line->setEND(int(dx), int(dy), line->m_StartNodeKey == m_NodeKey ? 0 : 1);
                    }
                } else if (auto *tr = qgraphicsitem_cast<Transf2 *>(rec->item)) {
                    tr->setPos(tr->pos() + QPointF(dx, dy));
                }
                break;
            }
        }
    }

    setPreviousPosition(event->scenePos());
    emit signalMove(this, dx, dy);
}
