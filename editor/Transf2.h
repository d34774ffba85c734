#pragma once
// Two-winding transformer of a feeder scheme: two overlapping circles with a
// terminal line above and below.
#include <QColor>
#include <QGraphicsItem>
#include <QLineF>
#include <QObject>
#include <QPointF>
#include <QString>

#include "SchemeObjects.h"

class QGraphicsLineItem;

class Transf2 : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum { Type = SchemeItemType::Transf };

    Transf2();
    ~Transf2() override;

    int m_Width = 0;
    int m_Height = 0;
    int m_Rotation = 0;
    double m_Uhv = 0;
    double m_Ulv = 0;
    QColor m_HvColor;
    QColor m_LvColor;
    QString m_SectionKey;
    QString m_NodeKey;   // the node whose bar its high side hangs on
    QPointF m_MenuPos;

    // A symbol standing apart from its node's bar is joined to it by a thin
    // lead from its high side's terminal to the nearest point of the bar
    // (worked out from where both stand whenever either moves; not stored).
    void refreshLead();
    // The lead, or null while the symbol meets its bar.
    const QGraphicsLineItem *lead() const;

    // The drawn symbol, item coordinates: the terminal line and winding of
    // the high-voltage side, the winding and terminal line of the low one.
    struct Figure {
        QLineF hvLead;
        QRectF hvWinding;   // the square a circle is drawn in
        QRectF lvWinding;
        QLineF lvLead;
    };
    Figure figure() const;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void TransMenu(QPointF, QString, QGraphicsItem *item);

protected:
    // its label follows it (unless selected: it moves as such)
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QGraphicsLineItem *m_Lead = nullptr;
};
