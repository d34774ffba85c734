#include "WindowFit.h"

#include <QGuiApplication>
#include <QLayout>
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

// One axis: the window's start and length within [roomStart, roomStart + roomLen);
// it is made smaller no further than to least.
void fitAxis(int &start, int &length, int least, int frame, int roomStart, int roomLen)
{
    length = std::max(1, std::min(length, roomLen - frame));
    start = std::max(start, roomStart);
    int over = start + length + frame - (roomStart + roomLen);
    if (over <= 0)
        return;
    if (over <= length / 4) {
        const int cut = std::min(over, std::max(0, length - least));
        length -= cut;
        over -= cut;
    }
    start -= over;
}

} // namespace

void fitWindowToScreen(QWidget *window, QSize size, bool keepSize)
{
    if (!size.isValid())
        size = window->size();
    const QRect room = roomOf(window);
    if (!room.isValid()) {
        window->resize(size);
        return;
    }
    // shown, a window without a minimum of its own is as large as its
    // layout needs
    const QSize own = window->minimumSize();
    QSize need(0, 0);
    if (const QLayout *layout = window->layout()) {
        const QSize total = layout->totalMinimumSize();
        need = QSize(own.width() > 0 ? 0 : total.width(), own.height() > 0 ? 0 : total.height());
    }
    size = size.expandedTo(need);
    const QSize frame = frameAllowance(window);
    QPoint pos = window->pos();
    int w = size.width();
    int h = size.height();
    // what the window is made smaller to at most where it stands: its layout's
    // need (unless the screen is smaller still) or, kept, its whole size
    auto least = [keepSize](int asked, int needed, int roomLen) {
        if (keepSize)
            return std::min(asked, roomLen);
        return needed > roomLen ? 0 : needed;
    };
    fitAxis(pos.rx(), w, least(w, need.width(), room.width() - frame.width()), frame.width(),
            room.left(), room.width());
    fitAxis(pos.ry(), h, least(h, need.height(), room.height() - frame.height()), frame.height(),
            room.top(), room.height());
    const QSize fitted(w, h);
    // a minimum beyond the screen gives way (one set here also holds the
    // layout back)
    if (own.boundedTo(fitted) != own || need.boundedTo(fitted) != need)
        window->setMinimumSize(own.expandedTo(need).boundedTo(fitted));
    window->resize(fitted);
    if (pos != window->pos())
        window->move(pos);
}
