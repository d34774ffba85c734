#pragma once
// Display items of the regime picture: node bar, line section, transformer
// and value label. Plain painting items; the scene builder and the window
// fill their fields.
#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QLineF>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

class QGraphicsLineItem;

class BussItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 14 };
    explicit BussItem(QObject *parent = nullptr);
    ~BussItem() override;
    int type() const override { return Type; }

    int m_Kind = 1;     // > 0 rectangle, else circle; < 0 no menu signal
    int m_Width = 0;
    int m_Height = 0;
    int m_Index = -1;   // node index, -1 when not a node of the feeder
    QColor m_Color;
    QString m_ItemKey;
    double m_LabelX = 0;
    double m_LabelY = 0;
    int m_HideLabel = 0;

signals:
    void BusMenu(QPointF pos, QString key);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;
};

class VLKLs_Item : public QObject, public QGraphicsPathItem
{
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 15 };
    explicit VLKLs_Item(QObject *parent = nullptr);
    ~VLKLs_Item() override;
    int type() const override { return Type; }
    QPainterPath shape() const override;
    // The pen the line is drawn with in its present state.
    QPen currentPen() const;

    QColor m_Color;
    int m_Index = -1;
    int m_State = 0;        // 0 solid, 1 white dashed, 2 and 3 dash-dot
    double m_PenWidth = 1.0;
    double m_LabelX = 0;
    double m_LabelY = 0;
    int m_HideLabel = 0;
    QString m_ItemKey;

signals:
    void LineMenu(QPointF pos, QString key);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;

private:
    void draw(QPainter *painter, const QStyleOptionGraphicsItem *option);
};

class Transf2s : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    enum { Type = QGraphicsItem::UserType + 11 };
    explicit Transf2s(QObject *parent = nullptr);
    ~Transf2s() override;
    int type() const override { return Type; }
    QRectF boundingRect() const override;

    int m_Width = 0;
    int m_Height = 0;
    int m_Kbal = 0;
    int m_Index = -1;
    QColor m_ColorHV;
    QColor m_ColorLV;
    QString m_ItemKey;
    double m_LabelX = 0;
    double m_LabelY = 0;
    int m_HideLabel = 0;

signals:
    void TrMenu(QPointF pos, QString key);

protected:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
};

class TextMS : public QGraphicsItem
{
public:
    TextMS();
    ~TextMS() override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;
    // Cuts the first line to 32 characters and measures the widest line and
    // the line height in the label font, as painting does; announced to the
    // scene.
    void updateMetrics();
    // The runs of the line section it names, scene coordinates (the lines
    // stay where they are drawn): a label whose text stands more than 40
    // from them is joined to the nearest by a thin lead, worked out again
    // whenever the label moves.
    void setOwnerRuns(const QVector<QLineF> &runs);
    // The lead, or null while the text stands by its line.
    const QGraphicsLineItem *lead() const;
    // How far a run is from a rectangle.
    static double gapOf(const QLineF &run, const QRectF &r);

    float m_TextWidth = 100;
    float m_LineHeight = 10;
    QStringList m_TextLines;
    QColor m_TextColor;
    QFont m_Font;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void refreshLead();
    // How far a text standing in r is from the nearest of the runs (-1:
    // none given).
    double ownerGap(const QRectF &r) const;
    QVector<QLineF> m_OwnerRuns;
    QGraphicsLineItem *m_Lead = nullptr;
};
