/*
 * Shows a movable text label and keeps its bounding box in step with the text. updateMetrics cuts
 * and measures the first line, through a LabelMeasure shared by the caller or on the label's own
 * font, and stores the width and line height that boundingRect and paint read. Painting calls it
 * again, so a first line changed in between is picked up there. Mouse presses and double clicks
 * change the label's own state, and the destructor takes it out of the scene's lookup.
 */
#include "TextParam.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

QFont TextParam::labelFont()
{
    return QFont("SansSerif", 8);
}

TextParam::TextParam() : TextParam(labelFont()) {}

TextParam::TextParam(const QFont &font)
    : m_Font(font)
{
    setFlags(ItemIsMovable | ItemIsSelectable);
    setZValue(2000);
}

TextParam::~TextParam()
{
    // a label is looked up by its object; a label gone is not
    if (SchemeObjects *objects = schemeObjectsOf(scene()))
        objects->forgetObjectLabel(m_Kind, m_OwnerKey, this);
}

QRectF TextParam::boundingRect() const
{
    // An empty label still counts as one line. With 3 lines of height 12 the box runs from -1 to
    // 36.
    const int k = m_Lines.isEmpty() ? 1 : m_Lines.size();
    return QRectF(-1, -1, m_TextWidth + 1, k * m_LineHeight + 1);
}

LabelMeasure::LabelMeasure(const QFont &font)
    : m_Font(font), m_Metrics(font), m_Height(float(m_Metrics.height()))
{
}

float LabelMeasure::width(const QString &text)
{
    auto found = m_Widths.constFind(text);
    if (found == m_Widths.constEnd())
        found = m_Widths.insert(text, float(m_Metrics.horizontalAdvance(text)));
    return *found;
}

void TextParam::updateMetrics(LabelMeasure *measure)
{
    if (m_Lines.isEmpty())
        return;
    if (m_Lines.first().size() > MaxFirstLine)
        m_Lines.first() = m_Lines.first().left(MaxFirstLine);
    // a text measured before keeps its size (in the one font of the label)
    if (!measure && m_Lines.first() == m_Measured)
        return;
    // Recorded on the shared measure's path too, so a later paint finds the text unchanged and
    // builds no font metrics.
    m_Measured = m_Lines.first();
    float width, height;
    if (measure) {
        width = measure->width(m_Lines.first());
        height = measure->height();
    } else {
        const QFontMetricsF fm(m_Font);
        width = float(fm.horizontalAdvance(m_Lines.first()));
        height = float(fm.height());
    }
    if (width != m_TextWidth || height != m_LineHeight) {
        // Must come before the two fields change, because boundingRect is computed from them and
        // the scene still needs the old area.
        prepareGeometryChange();
        m_TextWidth = width;
        m_LineHeight = height;
    }
}

bool textTooSmallToRead(const QPainter *painter, double lineHeight)
{
    return QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform()) * lineHeight < 2;
}

void TextParam::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (m_Lines.isEmpty())
        return;
    const int step = int(m_LineHeight);
    updateMetrics();
    if (textTooSmallToRead(painter, step))
        return;
    painter->setPen(QPen(m_TextColor));
    painter->setFont(m_Font);
    QRectF last;
    for (int i = 0; i < m_Lines.size(); ++i) {
        last = QRectF(0, i * step, int(m_TextWidth), step);
        painter->drawText(last, Qt::AlignLeft, m_Lines[i]);
    }
    m_FrameColor = m_TextColor;
    if (option->state & QStyle::State_Selected) {
        QPen frame(m_FrameColor, 1, Qt::DashLine);
        // A cosmetic pen stays one pixel wide at every zoom.
        frame.setCosmetic(true);
        painter->setPen(frame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(last);
    }
}

void TextParam::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (m_Hidden == 1) {
            m_Hidden = 0;
            m_TextColor = QColor(192, 255, 192);
        } else {
            m_Hidden = 1;
            m_TextColor = QColor(192, 192, 192);
        }
        update();
    }
    QGraphicsItem::mousePressEvent(event);
}

void TextParam::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    if (m_Angle == 90) {
        setRotation(0);
        m_Angle = 0;
        m_Rotated = 0;
    } else {
        setRotation(90);
        m_Angle = 90;
        m_Rotated = 1;
    }
}
