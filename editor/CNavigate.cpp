#include "CNavigate.h"

#include "Globals.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CNavigate::CNavigate(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowCloseButtonHint);
}

void CNavigate::showPicture(const QString &file, int height)
{
    label->setPixmap(QPixmap(file));
    setGeometry(0, 0, 400, height);
}

void CNavigate::mousePressEvent(QMouseEvent *event)
{
    emit clicked(event->localPos());
    QWidget::mousePressEvent(event);
}

int saveNavigationPicture(QGraphicsScene *scene, int width, int height, const QColor &background)
{
    // no picture of an earlier drawing is shown for this one
    QFile::remove(Lorva_PATH + "scene.png");
    if (width <= 0 || height <= 0)
        return 0;
    const long long h = (long long)height * 400 / width;
    if (h <= 0 || h > 32000)
        return 0;
    QImage image(400, int(h), QImage::Format_RGB32);
    // the picture has no alpha: a transparent fill would come out black
    image.fill(background.isValid() ? QColor(background.rgb()) : QColor(Qt::white));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene->render(&painter, QRectF(0, 0, 400, h), QRectF(0, 0, width, height),
                      Qt::KeepAspectRatio);
    }
    image.save(Lorva_PATH + "scene.png");
    return int(h);
}

CNavigate *openNavigation(QGraphicsView *view, int width, int height)
{
    const int h = saveNavigationPicture(view->scene(), width, height,
                                        view->backgroundBrush().color());
    auto *nav = new CNavigate();
    nav->setAttribute(Qt::WA_DeleteOnClose);
    nav->showPicture(Lorva_PATH + "scene.png", h);
    nav->show();
    return nav;
}

void centreFromNavigation(QGraphicsView *view, int width, QPointF p)
{
    const double f = width / 400.0;
    view->centerOn(p.x() * f, p.y() * f);
}
