#include "ViewOnly.h"

#include "Globals.h"
#include "WorkDirLock.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

const char *const kSuffix = " — только просмотр";

class ViewOnlyFilter : public QObject
{
public:
    ViewOnlyFilter(QWidget *window) : QObject(window), m_Window(window)
    {
        window->installEventFilter(this);
        markTitle();
        markButtons();
        // the buttons of a window whose form is built after this call
        QMetaObject::invokeMethod(this, [this] { markButtons(); }, Qt::QueuedConnection);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_Window) {
            if (event->type() == QEvent::WindowTitleChange)
                markTitle();
            else if (event->type() == QEvent::Show || event->type() == QEvent::Polish)
                markButtons();
        } else if (event->type() == QEvent::EnabledChange) {
            // the window's own rules may enable a save button again
            auto *button = qobject_cast<QAbstractButton *>(watched);
            if (button && button->isEnabled())
                button->setEnabled(false);
        }
        return false;
    }

private:
    void markTitle()
    {
        const QString title = m_Window->windowTitle();
        if (!title.endsWith(QString::fromUtf8(kSuffix)))
            m_Window->setWindowTitle(title + QString::fromUtf8(kSuffix));
    }
    void markButtons()
    {
        for (QAbstractButton *b : m_Window->findChildren<QAbstractButton *>()) {
            if (!b->objectName().contains("save", Qt::CaseInsensitive) || m_Marked.contains(b))
                continue;
            m_Marked.append(b);
            b->setToolTip(viewOnlyToolTip());
            b->setEnabled(false);
            b->installEventFilter(this);
        }
    }

    QWidget *m_Window;
    QList<QAbstractButton *> m_Marked;
};

} // namespace

void viewOnlyWhileReadOnly(QWidget *window)
{
    if (window && !readOnlyRefusal(Lorva_PATH).isEmpty())
        new ViewOnlyFilter(window);
}

QString viewOnlyToolTip()
{
    QString why = readOnlyRefusal(Lorva_PATH);
    if (why.isEmpty())
        return QString();
    why.remove("; эта копия открыта только для просмотра");
    return "Только просмотр: " + why;
}
