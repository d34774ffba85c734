#include "WindowPlace.h"

#include "WindowFit.h"

#include <QMainWindow>
#include <QWidget>

namespace {

// Windows of opener shown now, other than window: each opens a step further.
int openSiblings(const QWidget *window, const QWidget *opener)
{
    int n = 0;
    for (const QObject *o : opener->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (w && w != window && w->isWindow() && w->isVisible())
            ++n;
    }
    return n;
}

} // namespace

void placeWindow(QWidget *window, QWidget *opener)
{
    if (opener) {
        const int step = 24 * (openSiblings(window, opener) % 8);
        QPoint at;
        if (!opener->isWindow()) {
            at = opener->mapToGlobal(QPoint(opener->width() + 4, 0));
        } else if (const auto *main = qobject_cast<const QMainWindow *>(opener)) {
            const QWidget *central = main->centralWidget();
            at = central ? central->mapToGlobal(QPoint(24, 0)) : main->mapToGlobal(QPoint(24, 0));
        } else {
            at = opener->frameGeometry().topLeft() + QPoint(30, 30);
        }
        window->move(at + QPoint(step, step));
    }
    // moved back rather than cut: a table keeps the columns it shows
    fitWindowToScreen(window, QSize(), true);
}
