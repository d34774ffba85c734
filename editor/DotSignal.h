#pragma once
// Small square handle of the scheme editors: marks a node's right edge and
// drags the points of a line section.
#include <QGraphicsRectItem>
#include <QObject>
#include <QPointF>

class DotSignal : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
    Q_PROPERTY(QPointF previousPosition READ previousPosition WRITE setPreviousPosition NOTIFY previousPositionChanged)

public:
    DotSignal(QGraphicsItem *owner, QObject *parent, int scale);
    DotSignal(QPointF pos, QGraphicsItem *owner, QObject *parent, int scale);
    ~DotSignal() override;

    QPointF previousPosition() const { return m_previousPosition; }
    void setPreviousPosition(QPointF p);

    // bit 0: dragging moves the handle and reports the step
    void setDotFlags(unsigned flags) { m_DotFlags = flags; }
    unsigned dotFlags() const { return m_DotFlags; }
    void setPenFromScale(int s);
    void setSizeFromScale(int s);
    int scale() const { return m_Scale; }
    QGraphicsItem *owner() const { return m_pOwner; }

signals:
    void previousPositionChanged();
    void signalMouseRelease();
    void signalMove(QGraphicsItem *signalOwner, double dx, double dy);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void init();

    QGraphicsItem *m_pOwner = nullptr;
    unsigned m_DotFlags = 0;
    QPointF m_previousPosition;
    int m_Scale = 1;
};

// Zoom step of new handles: the shared zoom factor as a whole number.
int handleScale();
