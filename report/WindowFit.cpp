#include "WindowFit.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Title bar and borders of a window not shown yet; a shown one knows its own.
QSize frameAllowance(const QWidget *window)
{
    if (window->isVisible()) {
        const QSize frame = window->frameGeometry().size() - window->size();
        if (frame.width() > 0 || frame.height() > 0)
            return frame;
    }
    return QSize(8, 40);
}

QRect roomOf(const QWidget *window)
{
    const QScreen *screen = QGuiApplication::screenAt(window->pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// One axis: the window's start and length within [roomStart, roomStart + roomLen).
void fitAxis(int &start, int &length, int frame, int roomStart, int roomLen)
{
    length = std::max(1, std::min(length, roomLen - frame));
    start = std::max(start, roomStart);
    const int over = start + length + frame - (roomStart + roomLen);
    if (over <= 0)
        return;
    if (over <= length / 4)
        length -= over;
    else
        start -= over;
}

} // namespace

void fitWindowToScreen(QWidget *window, QSize size)
{
    if (!size.isValid())
        size = window->size();
    const QRect room = roomOf(window);
    if (!room.isValid()) {
        window->resize(size);
        return;
    }
    const QSize frame = frameAllowance(window);
    QPoint pos = window->pos();
    int w = size.width();
    int h = size.height();
    fitAxis(pos.rx(), w, frame.width(), room.left(), room.width());
    fitAxis(pos.ry(), h, frame.height(), room.top(), room.height());
    const QSize fitted(w, h);
    const QSize minimum = window->minimumSize().boundedTo(fitted);
    if (minimum != window->minimumSize())
        window->setMinimumSize(minimum);
    window->resize(fitted);
    if (pos != window->pos())
        window->move(pos);
}
