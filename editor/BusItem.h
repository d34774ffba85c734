#pragma once
// Node of a scheme: a small bus bar that drags its line ends and
// transformers along. The handle at the end of its length sizes the length,
// a thin band along the far long edge the thickness; the body moves it.
#include <QColor>
#include <QGraphicsRectItem>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include "SchemeObjects.h"

class DotSignal;

class BusItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
    Q_PROPERTY(QPointF previousPosition READ previousPosition WRITE setPreviousPosition NOTIFY previousPositionChanged)

public:
    enum { Type = SchemeItemType::Bus };

    BusItem();
    ~BusItem() override;

    int m_Kind = 1;          // > 0 bar, <= 0 circle; < 0 also no handle and no resizing
    int m_Width = 10;
    int m_Height = 3;
    QColor m_FillColor;
    QString m_NodeKey;
    double m_Unom = 0;
    QVector<QString> m_Links;
    unsigned m_ResizeMode = 0;   // 0 none, 2 bottom edge, 4 right edge, 5 not resizable
    // Reach of the end handle and of the thickness band around their lines.
    static constexpr double EndZone = 4;
    static constexpr double EdgeZone = 1.5;
    QPointF m_previousPosition;
    QPointF m_MenuPos;
    bool m_LeftPressed = false;
    DotSignal *m_pHandle = nullptr;

    void addLink(QString key) { m_Links.append(key); }
    // (the leads of its transformers standing apart follow the bar)
    void setRect(const QRectF &r)
    {
        QGraphicsRectItem::setRect(r);
        refreshLeads();
    }
    void setRect(double x, double y, double w, double h) { setRect(QRectF(x, y, w, h)); }
    void resizeRight(const QPointF &p);
    void resizeBottom(const QPointF &p);
    // The end of the bar's length (the handle's place), item coordinates.
    QPointF endPoint() const;
    // Resize zone (m_ResizeMode value) of an item point.
    unsigned zoneAt(const QPointF &p) const;

    QPointF previousPosition() const { return m_previousPosition; }
    void setPreviousPosition(QPointF p);

    int type() const override { return Type; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void previousPositionChanged();
    void clicked(BusItem *rect);
    void signalMove(QGraphicsItem *item, double dx, double dy);
    void NodeMenu(QPointF, QString, QGraphicsItem *item);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void dropHandle();
    // The leads of its transformers to the bar where it now stands.
    void refreshLeads();
};
