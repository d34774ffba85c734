#pragma once
// Line section of a scheme: a polyline in scene coordinates from the start
// node through its bend points to the end node; every point has a handle
// while the pointer is over the section.
#include <QColor>
#include <QGraphicsPathItem>
#include <QList>
#include <QObject>
#include <QLineF>
#include <QPointF>
#include <QString>
#include <QVector>

#include "SchemeObjects.h"

class DotSignal;

class VLKL_Item : public QObject, public QGraphicsPathItem
{
    Q_OBJECT

public:
    enum { Type = SchemeItemType::Line };

    VLKL_Item();
    ~VLKL_Item() override;

    QColor m_Color;
    double m_Unom = 0;
    double m_PenWidth = 1.0;
    QString m_SectionKey;
    QString m_StartNodeKey;
    int m_EndCalls = 0;
    QPointF m_MenuPos;
    QList<DotSignal *> m_Dots;

    // Moves the first (end 0) or last (end 1) point; the second call after a
    // reset of m_EndCalls moves the bend points as well.
    void setEND(int dx, int dy, int end);
    // Moves every point by (dx, dy) and the label along, as setEND of both
    // ends after a reset of m_EndCalls does.
    void shiftWhole(int dx, int dy);
    void updateDots();
    void draw(QPainter *painter, const QStyleOptionGraphicsItem *option);

    // The points of the path in order.
    QVector<QPointF> points() const;
    // The runs between its points, in scene coordinates.
    QVector<QLineF> sceneRuns() const;
    void setPoints(const QVector<QPointF> &pts);
    // The scene point the line's label keeps its place by: the middle of
    // its longest run.
    QPointF labelAnchor() const;

    int type() const override { return Type; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QPainterPath shape() const override;
    QRectF boundingRect() const override;

public slots:
    void slotMove(QGraphicsItem *signalOwner, double dx, double dy);
    void DeletePoints();
    void InsertNewPoints();

signals:
    void BranchMenu(QPointF, QString, QGraphicsItem *item);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void dropDots();
    // Moves the line's label (unless it is selected and moves as such) by
    // as much as the anchor moved from before: the label follows its line.
    void carryLabel(const QPointF &before);
    QPointF m_PosBefore;
};
