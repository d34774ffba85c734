#pragma once
// Movable text label of a node, line section or transformer. A right click
// toggles its grey mark, a double click turns it by 90 degrees.
#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QString>
#include <QStringList>

#include "SchemeObjects.h"

class TextParam : public QGraphicsItem
{
public:
    enum { Type = SchemeItemType::Label };

    TextParam();
    ~TextParam() override;

    float m_TextWidth = 100;
    float m_LineHeight = 20;
    int m_Rotated = 0;
    QString m_OwnerKey;
    int m_Kind = 0;
    QStringList m_Lines;
    QColor m_TextColor;
    QFont m_Font;
    QColor m_FrameColor;
    int m_Hidden = 0;
    int m_Angle = 0;

    // Longest first line that is shown and kept.
    static constexpr int MaxFirstLine = 40;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    // Cuts the first line and measures it; announces a size change.
    void updateMetrics();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
};
