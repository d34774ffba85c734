#include "CNavigate.h"

#include "Globals.h"

#include <QGraphicsScene>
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

int saveNavigationPicture(QGraphicsScene *scene, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const long long h = (long long)height * 400 / width;
    if (h <= 0 || h > 32000)
        return 0;
    QImage image(400, int(h), QImage::Format_RGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene->render(&painter, QRectF(0, 0, 400, h), QRectF(0, 0, width, height),
                      Qt::KeepAspectRatio);
    }
    image.save(Lorva_PATH + "scene.png");
    return int(h);
}
