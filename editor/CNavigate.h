#pragma once
// Navigation window of the scheme views: a small picture of the whole scheme;
// a press on it tells the opener where to centre its view.
#include "ui_CShowReport.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

class QGraphicsScene;
class QGraphicsView;

class CNavigate : public QWidget, public Ui_CShowReport
{
    Q_OBJECT
public:
    // A top-level window (no parent) with its form and window flags.
    explicit CNavigate(QWidget *parent = nullptr);
    // Shows the picture file in the label and places the window at the
    // top-left corner of the screen, 400 wide and height high.
    void showPicture(const QString &file, int height);

signals:
    // The press point in the window's own coordinates.
    void clicked(QPointF pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// Renders the rectangle (0, 0, width, height) of the scene into a picture
// 400 pixels wide (height scaled alike), filled with the background first,
// and saves it as Lorva_PATH + "scene.png". Returns the picture height; 0
// (and no file) when the drawing has no width or the picture would be
// taller than 32000 pixels.
int saveNavigationPicture(QGraphicsScene *scene, int width, int height,
                          const QColor &background = Qt::white);

// The navigation of every scheme view: writes the picture of the view's
// scene on the view's background and opens a navigation window for it (it
// deletes itself when closed). The caller connects clicked() to its own
// centring, which calls centreFromNavigation.
CNavigate *openNavigation(QGraphicsView *view, int width, int height);
// Centres the view on a press point of the navigation window of a drawing
// width wide.
void centreFromNavigation(QGraphicsView *view, int width, QPointF p);
