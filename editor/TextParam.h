#pragma once
// Movable text label of a node, line section or transformer. A right click
// toggles its grey mark, a double click turns it by 90 degrees.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QGraphicsItem>
#include <QString>
#include <QStringList>

#include "SchemeObjects.h"

// Measures label texts in one font; a text is measured once.
class LabelMeasure
{
public:
    explicit LabelMeasure(const QFont &font);
    const QFont &font() const { return m_Font; }
    float width(const QString &text);
    float height() const { return m_Height; }

private:
    QFont m_Font;
    QFontMetricsF m_Metrics;
    float m_Height;
    QHash<QString, float> m_Widths;
};

// Whether text of lines this tall would be drawn less than 2 pixels tall
// (a navigation picture of a large drawing): no glyph could be read there,
// and a picture of thousands of labels would shape every one.
bool textTooSmallToRead(const QPainter *painter, double lineHeight);

class TextParam : public QGraphicsItem
{
public:
    enum { Type = SchemeItemType::Label };

    TextParam();
    // Labels made with one font share its metrics (the scenes' labels).
    explicit TextParam(const QFont &font);
    // The labels' font.
    static QFont labelFont();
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

    // Cuts the first line and measures it (through measure when given: its
    // font is the label's); announces a size change.
    void updateMetrics(LabelMeasure *measure = nullptr);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // the first line as measured last (a paint measures only a changed one)
    QString m_Measured;
};
