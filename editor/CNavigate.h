#pragma once
// Navigation window of the scheme views: a small picture of the whole scheme;
// a press on it tells the opener where to centre its view.
#include "ui_CShowReport.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QGraphicsScene;
class QGraphicsView;

class CNavigate : public QWidget, public Ui_CShowReport
{
    Q_OBJECT
public:
    // A top-level window (no parent) with its form and window flags.
    explicit CNavigate(QWidget *parent = nullptr);
    // Shows the picture of the scene area in the label and places the window
    // at the top-left corner of the screen, 400 wide and as high as the
    // picture.
    void showPicture(const QImage &picture, const QRectF &area);
    // The area of the scene the picture shows.
    QRectF area() const { return m_Area; }
    // The scene point under a press point of the window.
    QPointF scenePoint(QPointF p) const;

signals:
    // The press point in the window's own coordinates.
    void clicked(QPointF pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF m_Area;
};

// Renders the area of the scene into a picture 400 pixels wide (height
// scaled alike), filled with the background first. A null picture when the
// area has no width or the picture would be taller than 32000 pixels. The
// picture is kept in memory: nothing is written.
QImage navigationPicture(QGraphicsScene *scene, const QRectF &area,
                         const QColor &background = Qt::white);

// The area a navigation picture of a view shows: the view's scene
// rectangle, which holds every item the view draws.
QRectF navigationArea(const QGraphicsView *view);

// The navigation of every scheme view: the picture of the view's scene on
// the view's background in a navigation window (it deletes itself when
// closed). The caller connects clicked() to its own centring, which calls
// centreFromNavigation.
CNavigate *openNavigation(QGraphicsView *view);
// Centres the view on a press point of a navigation picture of the area.
void centreFromNavigation(QGraphicsView *view, const QRectF &area, QPointF p);
