/*
 * Puts the windows of a copy that may not write into a look-only state and takes them out of it
 * again. Each window passed to viewOnlyWhileReadOnly gets one ViewOnlyFilter as its child, entered
 * in a process-wide list that the viewOnlyFollow functions walk. An active filter remembers what a
 * button had before marking it, then watches the window and the marked buttons so that later
 * changes don't undo the marks. Whether the copy may write is asked of readOnlyRefusal at each
 * call and not kept here.
 */
#include "ViewOnly.h"

#include "Globals.h"
#include "WorkDirLock.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

const char *const kSuffix = " — только просмотр";
const char *const kWrites = "lorvaViewOnlyWrites";

class ViewOnlyFilter;

// The filters of the open windows, so that they follow a lock lost later.
QVector<QPointer<ViewOnlyFilter>> &filters()
{
    static QVector<QPointer<ViewOnlyFilter>> all;
    return all;
}

class ViewOnlyFilter : public QObject
{
public:
    explicit ViewOnlyFilter(QWidget *window) : QObject(window), m_Window(window)
    {
        // Entered even while inactive, so that a lock lost later reaches this window too.
        filters().append(this);
    }
    // The guarded pointers still hold this object here, as QObject clears them in its own
    // destructor, so the entry is found.
    ~ViewOnlyFilter() override { filters().removeAll(this); }

    // From now on the window only looks.
    void activate()
    {
        // viewOnlyFollowReadOnly calls this for windows already active as well.
        if (m_Active)
            return;
        m_Active = true;
        m_Window->installEventFilter(this);
        markTitle();
        markButtons();
        // the buttons of a window whose form is built after this call
        QMetaObject::invokeMethod(this, [this] { markButtons(); }, Qt::QueuedConnection);
    }
    QWidget *window() const { return m_Window; }

    // May be called repeatedly: a button already marked is skipped, or its disabled state would be
    // remembered as its own.
    void markButtons()
    {
        if (!m_Active)
            return;
        for (QAbstractButton *b : m_Window->findChildren<QAbstractButton *>()) {
            if (m_Marked.contains(b))
                continue;
            if (!b->objectName().contains("save", Qt::CaseInsensitive)
                && !b->property(kWrites).toBool())
                continue;
            m_Marked.append(b);
            // Taken before the two changes below, and appended together with m_Marked so that one
            // index serves both lists.
            m_Own.append({b->toolTip(), b->isEnabled()});
            b->setToolTip(viewOnlyToolTip());
            b->setEnabled(false);
            b->installEventFilter(this);
        }
    }

    // The reason changed (another copy holds the folder now, or none): the
    // tool tips say the one now.
    void tellReason()
    {
        if (!m_Active)
            return;
        for (QAbstractButton *b : qAsConst(m_Marked))
            if (b)
                b->setToolTip(viewOnlyToolTip());
    }

    // The copy may write again (it took its folder over): the title and the
    // buttons as the window has them.
    void deactivate()
    {
        if (!m_Active)
            return;
        m_Active = false;
        // Taken off before the title is restored: the title change would otherwise reach
        // markTitle, which puts the suffix back.
        m_Window->removeEventFilter(this);
        const QString title = m_Window->windowTitle();
        if (title.endsWith(QString::fromUtf8(kSuffix)))
            m_Window->setWindowTitle(title.left(title.size() - QString::fromUtf8(kSuffix).size()));
        for (int i = 0; i < m_Marked.size(); ++i) {
            QAbstractButton *b = m_Marked[i];
            if (!b)
                continue;
            // Must go before setEnabled, or eventFilter would disable the button again at once.
            b->removeEventFilter(this);
            b->setToolTip(m_Own[i].toolTip);
            b->setEnabled(m_Own[i].enabled);
        }
        m_Marked.clear();
        m_Own.clear();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_Window) {
            if (event->type() == QEvent::WindowTitleChange)
                markTitle();
            else if (event->type() == QEvent::Show || event->type() == QEvent::Polish)
                markButtons();
        } else if (event->type() == QEvent::EnabledChange) {
            // the window's own rules may enable a save button again: kept
            // disabled, and enabled when the copy may write again
            auto *button = qobject_cast<QAbstractButton *>(watched);
            // The setEnabled(false) below sends this event again; the button is disabled by then,
            // which ends the recursion.
            if (button && button->isEnabled()) {
                const int i = m_Marked.indexOf(button);
                if (i >= 0)
                    m_Own[i].enabled = true;
                button->setEnabled(false);
            }
        }
        return false;
    }

private:
    // Setting the title sends another WindowTitleChange that leads back here; the check of the
    // ending stops it there.
    void markTitle()
    {
        const QString title = m_Window->windowTitle();
        if (!title.endsWith(QString::fromUtf8(kSuffix)))
            m_Window->setWindowTitle(title + QString::fromUtf8(kSuffix));
    }

    struct Own {
        QString toolTip;
        bool enabled = true;
    };
    QWidget *m_Window;
    bool m_Active = false;
    // A deleted button leaves a null entry instead of going away, so the indices stay in step with
    // m_Own.
    QList<QPointer<QAbstractButton>> m_Marked;
    QVector<Own> m_Own;  // per marked button: its tool tip, its state wanted
};

ViewOnlyFilter *filterOf(const QWidget *window)
{
    for (const QPointer<ViewOnlyFilter> &f : filters())
        if (f && window && f->window() == window)
            return f;
    return nullptr;
}

bool readOnlyNow()
{
    return !readOnlyRefusal(Lorva_PATH).isEmpty();
}

} // namespace

void viewOnlyWhileReadOnly(QWidget *window)
{
    // A second filter would take the first one's disabled buttons and tool tip for the window's
    // own.
    if (!window || filterOf(window))
        return;
    auto *filter = new ViewOnlyFilter(window);
    if (readOnlyNow())
        filter->activate();
}

void viewOnlyWrites(std::initializer_list<QAbstractButton *> buttons)
{
    for (QAbstractButton *b : buttons) {
        if (!b)
            continue;
        // Set even in a copy that may write, so that markButtons finds the button if the window
        // turns look-only later.
        b->setProperty(kWrites, true);
        if (ViewOnlyFilter *filter = filterOf(b->window()))
            filter->markButtons();
    }
}

void viewOnlyFollowReadOnly()
{
    if (!readOnlyNow())
        return;
    // Walks a copy of the list, so a filter added or removed meanwhile doesn't disturb the loop.
    const QVector<QPointer<ViewOnlyFilter>> open = filters();
    for (const QPointer<ViewOnlyFilter> &f : open)
        if (f)
            f->activate();
}

void viewOnlyFollowWritable()
{
    if (readOnlyNow())
        return;
    const QVector<QPointer<ViewOnlyFilter>> open = filters();
    for (const QPointer<ViewOnlyFilter> &f : open)
        if (f)
            f->deactivate();
}

void viewOnlyFollowReason()
{
    const QVector<QPointer<ViewOnlyFilter>> open = filters();
    for (const QPointer<ViewOnlyFilter> &f : open)
        if (f)
            f->tellReason();
}

QString viewOnlyReason()
{
    QString why = readOnlyRefusal(Lorva_PATH);
    // The tool tip opens with its own words for this, so the phrase would be said twice.
    why.remove("; эта копия открыта только для просмотра");
    return why;
}

QString viewOnlyToolTip()
{
    const QString why = viewOnlyReason();
    return why.isEmpty() ? QString() : "Только просмотр: " + why;
}
