#pragma once
// What a mouse press on a scheme reaches, as a drawing program finds it:
// measured in the view's pixels, so at every zoom. A node's bar answers for
// the node wherever something else lies near or over it; a line answers
// within a few pixels of its drawn stroke; a transformer on its drawn
// symbol and inside it; a label on its text. Of several, the nearest; of as
// near, a stroke before a label's text before the inside of a symbol, and
// then the topmost.
#include <QLineF>
#include <QPointF>

class QGraphicsItem;
class QGraphicsScene;

namespace SchemeHit {

// Pixels beside a drawn stroke (line, transformer) that still reach it.
constexpr double Reach = 4;
// Pixels around a node's bar, a label's text and a handle that still reach them.
constexpr double Slack = 1.5;

// The item a press of button at a scene point reaches when the view shows
// the scene at scale (pixels per scene unit); null when none.
QGraphicsItem *itemAt(QGraphicsScene *scene, const QPointF &at, double scale, Qt::MouseButton button);
// A scene point of the item's own shape nearest to at (at itself when the
// shape holds it): where a press is delivered to it.
QPointF pointOn(QGraphicsItem *item, const QPointF &at);

// Distance of a point from a segment.
double toSegment(const QPointF &p, const QLineF &s);

} // namespace SchemeHit
