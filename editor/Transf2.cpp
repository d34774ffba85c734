/*
 * Draws a transformer symbol and keeps two other items in step with it: a dashed lead to its
 * node's bar and its text label. The symbol's geometry comes from figure(), which both paint and
 * refreshLead use, so the lead starts at the drawn terminal. Moves arrive through itemChange,
 * which shifts the label before the new position is set and works out the lead after it. Bar and
 * label are looked up through the scene's SchemeObjects each time, not kept as pointers.
 */
#include "Transf2.h"

#include "BusItem.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

Transf2::Transf2()
{
    // Without ItemSendsGeometryChanges itemChange would not hear of moves and turns, and neither
    // label nor lead would follow.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setCacheMode(DeviceCoordinateCache);
    setZValue(-1);
}

Transf2::~Transf2() = default;

QRectF Transf2::boundingRect() const
{
    return QRectF(-0.5, -0.5, m_Width + 0.5, m_Height + 0.5);
}

Transf2::Figure Transf2::figure() const
{
    const int w = m_Width;
    const int h = m_Height;
    // For w = 22 and h = 40 the terminals stand at x = 10, the circles are 20 across and span y 5
    // to 25 and 14 to 34, and the lower lead runs from 34 to 40.
    const int xt = w / 2 - 1;
    Figure f;
    f.hvLead = QLineF(xt, 0, xt, h / 8);
    f.hvWinding = QRectF(0, h / 8, w - 2, w - 2);
    f.lvWinding = QRectF(0, int(0.36 * h), w - 2, w - 2);
    f.lvLead = QLineF(xt, int(0.85 * h), xt, h);
    return f;
}

void Transf2::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const int w = m_Width;
    const int h = m_Height;
    const Figure f = figure();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(m_HvColor, 1));
    painter->drawLine(f.hvLead);
    painter->drawEllipse(f.hvWinding);
    painter->setPen(QPen(m_LvColor, 1));
    painter->drawEllipse(f.lvWinding);
    painter->drawLine(f.lvLead);
    if (option->state & QStyle::State_Selected) {
        painter->setPen(QPen(QBrush(Qt::red), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(0, 0, w, h);
    }
}

void Transf2::refreshLead()
{
    const SchemeObjects *objects = schemeObjectsOf(scene());
    const SORTED_OBJECT_INF *rec = objects && !m_NodeKey.isEmpty() ? objects->nodeOf(m_NodeKey) : nullptr;
    const auto *bar = rec ? qgraphicsitem_cast<const BusItem *>(rec->item) : nullptr;
    QLineF lead;
    if (bar && bar->scene() == scene() && bar->isVisible()) {
        const QPointF from = mapToScene(figure().hvLead.p1());
        const QRectF r = bar->mapRectToScene(bar->rect());
        // Clamping gives the nearest point: on a bar from x = 0 to 100, a terminal at 130 leads to
        // 100, one at 40 to 40.
        const QPointF to(qBound(r.left(), from.x(), r.right()), qBound(r.top(), from.y(), r.bottom()));
        // a terminal on its bar (or a unit off it) needs none
        if (QLineF(from, to).length() > 1)
            lead = QLineF(mapFromScene(from), mapFromScene(to));
    }
    // A lookup that failed, a hidden bar and a terminal within 1 unit all leave the line null. An
    // existing lead is hidden and kept for reuse.
    if (lead.isNull()) {
        if (m_Lead)
            m_Lead->hide();
        return;
    }
    if (!m_Lead) {
        // As a child it moves and is deleted with the symbol, hence the line in item coordinates.
        m_Lead = new QGraphicsLineItem(this);
        m_Lead->setFlag(ItemStacksBehindParent);
        m_Lead->setAcceptedMouseButtons(Qt::NoButton);
    }
    m_Lead->setPen(QPen(m_HvColor, 1, Qt::DashLine));
    m_Lead->setLine(lead);
    m_Lead->show();
}

const QGraphicsLineItem *Transf2::lead() const
{
    return m_Lead && m_Lead->isVisible() ? m_Lead : nullptr;
}

QVariant Transf2::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if ((change == ItemPositionHasChanged || change == ItemRotationHasChanged
         || change == ItemSceneHasChanged)
        && scene())
        refreshLead();
    if (change == ItemPositionChange && scene())
        if (SchemeObjects *objects = schemeObjectsOf(scene()))
            if (QGraphicsItem *label = objects->objectLabel(SchemeKind::Transformer, m_SectionKey))
                if (!label->isSelected()) {
                    // The old position is still in pos() here: going from (10, 10) to (25, 10)
                    // moves the label by (15, 0).
                    const QPointF d = value.toPointF() - pos();
                    label->moveBy(d.x(), d.y());
                }
    return QGraphicsItem::itemChange(change, value);
}

void Transf2::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        m_MenuPos = event->scenePos();
        emit TransMenu(QPointF(event->screenPos()), m_SectionKey, this);
    }
    update();
    QGraphicsItem::mousePressEvent(event);
}

void Transf2::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    update();
    QGraphicsItem::mouseReleaseEvent(event);
}
