/*
 * Renders a scene area into a picture 400 pixels wide, shows it in a small window and converts a
 * press on it back into a scene point. The width of 400 is shared by the rendering, the window
 * geometry and both conversions, so it must change in all of them together.
 */
#include "CNavigate.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

CNavigate::CNavigate(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowCloseButtonHint);
}

void CNavigate::showPicture(const QImage &picture, const QRectF &area)
{
    // Kept for scenePoint, which needs the area that belongs to this picture.
    m_Area = area;
    label->setPixmap(QPixmap::fromImage(picture));
    setGeometry(0, 0, 400, picture.height());
}

QPointF CNavigate::scenePoint(QPointF p) const
{
    // With an area 2000 wide at (100, 50), f is 5 and a press at (200, 30) gives (1100, 200).
    const double f = m_Area.width() / 400.0;
    return m_Area.topLeft() + p * f;
}

void CNavigate::mousePressEvent(QMouseEvent *event)
{
    emit clicked(event->localPos());
    QWidget::mousePressEvent(event);
}

QImage navigationPicture(QGraphicsScene *scene, const QRectF &area, const QColor &background)
{
    // Written as negated comparisons so that NaN sizes are rejected too.
    if (!(area.width() > 0) || !(area.height() > 0))
        return QImage();
    const double h = std::floor(area.height() * 400 / area.width());
    // A very flat area would round down to no pixel rows at all; a 2000 x 1000 one gives 200.
    if (!(h >= 1) || h > 32000)
        return QImage();
    QImage image(400, int(h), QImage::Format_RGB32);
    // the picture has no alpha: a transparent fill would come out black
    image.fill(background.isValid() ? QColor(background.rgb()) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene->render(&painter, QRectF(0, 0, 400, h), area, Qt::KeepAspectRatio);
    return image;
}

QRectF navigationArea(const QGraphicsView *view)
{
    return view->sceneRect();
}

CNavigate *openNavigation(QGraphicsView *view)
{
    const QRectF area = navigationArea(view);
    const QImage picture =
        navigationPicture(view->scene(), area, view->backgroundBrush().color());
    auto *nav = new CNavigate();
    // The window has no parent and frees itself on closing, so the returned pointer is not valid
    // after that.
    nav->setAttribute(Qt::WA_DeleteOnClose);
    nav->showPicture(picture, area);
    nav->show();
    return nav;
}

void centreFromNavigation(QGraphicsView *view, const QRectF &area, QPointF p)
{
    // The same scaling as scenePoint, but from the caller's area, so no window object is needed.
    const double f = area.width() / 400.0;
    view->centerOn(area.topLeft() + p * f);
}
