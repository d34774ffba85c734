/*
 * Paints node bars, line sections, transformers and value labels, and turns right-button presses
 * on the first three into signals carrying the screen position and the item's key. Painting reads
 * the items' public fields directly. A label measures its text in updateMetrics and, once
 * setOwnerRuns has given it runs, keeps a dotted child line to the nearest one: refreshLead works
 * when the runs are set and again from itemChange when the label moves or turns. It asks ownerGap
 * for the distance first and looks for the end points only when a lead has to be shown.
 */
#include "RegimItems.h"

#include "TextParam.h"
#include "ValueLabels.h"

#include <QGraphicsLineItem>

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace {
// Screen coordinates, not scene ones, so a receiver can place a popup with them whatever the zoom
// of the view.
QPointF screenPoint(const QGraphicsSceneMouseEvent *event)
{
    const QPoint p = event->screenPos();
    return QPointF(p.x(), p.y());
}

QPen selectionPen()
{
    return QPen(QBrush(Qt::red), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
}
}  // namespace

// ---- BussItem ------------------------------------------------------------

BussItem::BussItem(QObject *parent) : QObject(parent)
{
    // Above transformers, which are put at 0, so a bar covers the ends of what meets it.
    setZValue(5);
}

BussItem::~BussItem() = default;

void BussItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The signal goes out before the base handler runs, so receivers see the selection as it was
    // before this press. A kind of 0 is still a circle with a menu.
    if ((event->buttons() & Qt::RightButton) && m_Kind >= 0)
        emit BusMenu(screenPoint(event), m_ItemKey);
    QGraphicsItem::mousePressEvent(event);
}

void BussItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setBrush(QBrush(m_Color, Qt::SolidPattern));
    // Width 0 makes the pen cosmetic: the outline stays one pixel wide at any zoom.
    painter->setPen(QPen(QBrush(Qt::black), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    auto figure = [&] {
        if (m_Kind > 0)
            painter->drawRect(0, 0, m_Width, m_Height);
        else
            painter->drawEllipse(0, 0, m_Width, m_Width);
    };
    figure();
    // The selected figure is drawn a second time over the first, so red hides m_Color while the
    // field keeps its value.
    if (isSelected()) {
        painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
        figure();
    }
}

// ---- VLKLs_Item ----------------------------------------------------------

VLKLs_Item::VLKLs_Item(QObject *parent) : QObject(parent)
{
    setFlag(QGraphicsItem::ItemIsSelectable);
}

VLKLs_Item::~VLKLs_Item() = default;

void VLKLs_Item::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton)
        emit LineMenu(screenPoint(event), m_ItemKey);
    QGraphicsItem::mousePressEvent(event);
}

QPen VLKLs_Item::currentPen() const
{
    // Selection comes before the state, so a selected line looks the same in every state.
    if (isSelected())
        return selectionPen();
    switch (m_State) {
    case 0:
        return QPen(QBrush(m_Color), m_PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    case 1:
        return QPen(QBrush(QColor(255, 255, 255)), 3.0, Qt::DashLine, Qt::RoundCap,
                    Qt::RoundJoin);
    case 2:
    case 3:
        return QPen(QBrush(m_Color), 1.0, Qt::DashDotLine, Qt::RoundCap, Qt::RoundJoin);
    default:
        return QPen();
    }
}

void VLKLs_Item::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    draw(painter, option);
}

void VLKLs_Item::draw(QPainter *painter, const QStyleOptionGraphicsItem *)
{
    painter->save();
    // For a state outside 0 to 3 the painter keeps the pen it came with, unless the line is
    // selected; the default pen of currentPen is not used here.
    if (isSelected() || (m_State >= 0 && m_State <= 3))
        painter->setPen(currentPen());
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path());
    painter->restore();
}

// The hit area is a band 1 unit wide along the path, whatever m_PenWidth is. Stroking the path
// keeps the area enclosed by a bent line from catching clicks meant for items inside the bend.
QPainterPath VLKLs_Item::shape() const
{
    QPainterPathStroker stroker;
    stroker.setWidth(1.0);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::SvgMiterJoin);
    stroker.setCurveThreshold(0);
    return stroker.createStroke(path());
}

// ---- Transf2s ------------------------------------------------------------

Transf2s::Transf2s(QObject *parent) : QObject(parent)
{
    setFlag(QGraphicsItem::ItemIsSelectable);
    setZValue(0);
}

Transf2s::~Transf2s() = default;

QRectF Transf2s::boundingRect() const
{
    return QRectF(-2, -2, m_Width + 2, m_Height + 2);
}

void Transf2s::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const int w = m_Width;
    const int h = m_Height;
    // The proportions follow the two sizes. With m_Width 20 and m_Height 40 the first circle spans
    // y 5 to 23 and the second 14 to 32, so they overlap as in the usual transformer symbol.
    painter->setPen(QPen(QBrush(m_ColorHV), 1));
    painter->drawLine(w / 2, 0, w / 2, h / 8);
    painter->drawEllipse(0, h / 8, w - 2, w - 2);
    painter->setPen(QPen(QBrush(m_ColorLV), 1));
    painter->drawEllipse(0, int(0.36 * h), w - 2, w - 2);
    painter->drawLine(w / 2, int(0.85 * h), w / 2, h);
    painter->drawRect(int(0.34 * w), h - 2, int(0.33 * w), 2);
    if (isSelected()) {
        painter->setPen(selectionPen());
        painter->drawRect(0, 0, w, h);
    }
}

void Transf2s::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton)
        emit TrMenu(screenPoint(event), m_ItemKey);
    QGraphicsItem::mousePressEvent(event);
}

void Transf2s::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseReleaseEvent(event);
}

// ---- TextMS --------------------------------------------------------------

TextMS::TextMS() : m_Font("SansSerif", 6)
{
    setFlag(QGraphicsItem::ItemIsMovable);
    setFlag(QGraphicsItem::ItemIsSelectable);
    // Far above the other items here, so labels are drawn over the scheme and get the mouse first.
    setZValue(2000);
}

TextMS::~TextMS() = default;

QRectF TextMS::boundingRect() const
{
    // A label without lines still takes one line's height, so its rectangle is never flat.
    const int n = m_TextLines.isEmpty() ? 1 : m_TextLines.size();
    return QRectF(-1, -1, m_TextWidth + 1, n * m_LineHeight + 1);
}

namespace {
// The point of segment s nearest to p.
QPointF nearestOnRun(const QPointF &p, const QLineF &s)
{
    const QPointF d = s.p2() - s.p1();
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // A run of zero length has no direction; returning its start avoids dividing by zero below.
    if (len2 <= 0)
        return s.p1();
    // The projection is held to the segment. For a run from (0, 0) to (10, 0) and p at (14, 3), t
    // would be 1.4 and becomes 1, giving the end (10, 0).
    const double t = qBound(0.0, ((p.x() - s.x1()) * d.x() + (p.y() - s.y1()) * d.y()) / len2, 1.0);
    return s.p1() + t * d;
}

QPointF nearestInRect(const QPointF &p, const QRectF &r)
{
    return QPointF(qBound(r.left(), p.x(), r.right()), qBound(r.top(), p.y(), r.bottom()));
}

// The nearest points of a run and a rectangle (from the rectangle, to the
// run); equal when the run meets it.
QLineF nearestBetween(const QLineF &run, const QRectF &r)
{
    QLineF best;
    double least = -1;
    auto offer = [&](const QPointF &a, const QPointF &b) {
        const double d = QLineF(a, b).length();
        if (least < 0 || d < least) {
            least = d;
            best = QLineF(a, b);
        }
    };
    // When the two do not cross, the shortest link touches an end of the run or a corner of the
    // rectangle, so these six offers are enough.
    for (const QPointF &end : {run.p1(), run.p2()})
        offer(nearestInRect(end, r), end);
    for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        offer(corner, nearestOnRun(corner, run));
    // a run through the rectangle meets it
    const QLineF sides[4] = {{r.topLeft(), r.topRight()}, {r.topRight(), r.bottomRight()},
                             {r.bottomRight(), r.bottomLeft()}, {r.bottomLeft(), r.topLeft()}};
    for (const QLineF &side : sides) {
        QPointF at;
        if (run.intersects(side, &at) == QLineF::BoundedIntersection)
            offer(at, at);
    }
    return best;
}
}  // namespace

void TextMS::setOwnerRuns(const QVector<QLineF> &runs)
{
    m_OwnerRuns = runs;
    // Qt reports position and rotation changes to itemChange only with this flag, so labels
    // without runs are spared the calls. An empty list also hides a lead shown earlier.
    setFlag(ItemSendsGeometryChanges, !runs.isEmpty());
    refreshLead();
}

const QGraphicsLineItem *TextMS::lead() const
{
    return m_Lead && m_Lead->isVisible() ? m_Lead : nullptr;
}

double TextMS::gapOf(const QLineF &run, const QRectF &r)
{
    // squared distances: of the run's ends to the rectangle, of its corners
    // to the run; none when the run meets it (clipped to it)
    const double x1 = run.x1(), y1 = run.y1(), dx = run.x2() - x1, dy = run.y2() - y1;
    // The part of the run inside the rectangle is kept as the interval t0 to t1, and each call
    // cuts it at one edge. For a run from (0, 0) to (10, 0) and a left edge at 20, p is -10 and q
    // is -20, so t0 becomes 2, passes t1, and the run misses.
    double t0 = 0, t1 = 1;
    auto clip = [&](double p, double q) {
        // A run parallel to this edge never crosses it, so only its side of the edge counts.
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            t0 = qMax(t0, t);
        else
            t1 = qMin(t1, t);
        return t0 <= t1;
    };
    if (clip(-dx, x1 - r.left()) && clip(dx, r.right() - x1) && clip(-dy, y1 - r.top()) && clip(dy, r.bottom() - y1))
        return 0;
    auto toRect = [&](double x, double y) {
        const double ex = qMax(qMax(r.left() - x, 0.0), x - r.right());
        const double ey = qMax(qMax(r.top() - y, 0.0), y - r.bottom());
        return ex * ex + ey * ey;
    };
    const double len2 = dx * dx + dy * dy;
    auto toRun = [&](double x, double y) {
        const double t = len2 > 0 ? qBound(0.0, ((x - x1) * dx + (y - y1) * dy) / len2, 1.0) : 0;
        const double ex = x1 + t * dx - x, ey = y1 + t * dy - y;
        return ex * ex + ey * ey;
    };
    // Squares are compared and a single root is taken at the end. With that run and a rectangle
    // from (20, 5) to (30, 10) the least is 10 * 10 + 5 * 5 = 125, a gap of about 11.2.
    const double least = qMin(qMin(qMin(toRect(x1, y1), toRect(run.x2(), run.y2())),
                                   qMin(toRun(r.left(), r.top()), toRun(r.right(), r.top()))),
                              qMin(toRun(r.left(), r.bottom()), toRun(r.right(), r.bottom())));
    return std::sqrt(least);
}

double TextMS::ownerGap(const QRectF &r) const
{
    double least = -1;
    // An empty rectangle gives -1, as an empty run list does, and refreshLead takes that as near
    // enough for no lead.
    if (!r.isEmpty())
        for (const QLineF &run : qAsConst(m_OwnerRuns)) {
            const double d = gapOf(run, r);
            if (least < 0 || d < least)
                least = d;
        }
    return least;
}

void TextMS::refreshLead()
{
    QRectF text;
    for (const QRectF &r : valueTextRects(this, pos()))
        text |= r;
    if (ownerGap(text) <= 40) {
        if (m_Lead)
            m_Lead->hide();
        return;
    }
    // from the text to the nearest point of the nearest run
    QLineF nearest;
    double least = -1;
    for (const QLineF &run : qAsConst(m_OwnerRuns)) {
        const QLineF l = nearestBetween(run, text);
        if (least < 0 || l.length() < least) {
            least = l.length();
            nearest = l;
        }
    }
    // Made on first need and then hidden or shown again. As a child it is deleted with the label,
    // and it takes no mouse buttons, so a press on it does not act on the lead.
    if (!m_Lead) {
        m_Lead = new QGraphicsLineItem(this);
        m_Lead->setAcceptedMouseButtons(Qt::NoButton);
    }
    m_Lead->setPen(QPen(m_TextColor, 1, Qt::DotLine));
    // The end points are in scene coordinates, but a child draws in the label's own, which also
    // turn with it; hence the mapping, and the need to repeat it after each move.
    m_Lead->setLine(QLineF(mapFromScene(nearest.p1()), mapFromScene(nearest.p2())));
    m_Lead->show();
}

QVariant TextMS::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Both are the notices sent after the change, so pos() already holds the new place when the
    // lead is worked out.
    if ((change == ItemPositionHasChanged || change == ItemRotationHasChanged) && !m_OwnerRuns.isEmpty())
        refreshLead();
    return QGraphicsItem::itemChange(change, value);
}

void TextMS::updateMetrics()
{
    if (m_TextLines.isEmpty())
        return;
    m_TextLines[0] = m_TextLines[0].left(32);
    const QFontMetrics fm(m_Font);
    // as wide as its widest line: every line is drawn within it
    int widest = 0;
    for (const QString &line : qAsConst(m_TextLines))
        widest = qMax(widest, fm.horizontalAdvance(line));
    const float width = widest + 20, height = fm.height();
    // Unchanged sizes stop here, so the call made on each paint does not disturb the scene.
    if (width == m_TextWidth && height == m_LineHeight)
        return;
    // Must come before the fields change: the scene has to learn of the change while boundingRect
    // still gives the old area.
    if (scene())
        prepareGeometryChange();
    m_TextWidth = width;
    m_LineHeight = height;
}

void TextMS::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_TextLines.isEmpty())
        return;
    const int h = int(m_LineHeight);
    updateMetrics();
    if (textTooSmallToRead(painter, h))
        return;
    painter->setPen(QPen(m_TextColor));
    painter->setFont(m_Font);
    // Line i starts at i * h, so with h at 9 the third line is drawn from y 18.
    for (int i = 0; i < m_TextLines.size(); ++i)
        painter->drawText(QRectF(0, i * h, int(m_TextWidth), h), Qt::AlignLeft,
                          m_TextLines[i]);
}
