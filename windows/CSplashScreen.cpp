/*
 * Opens a progress window for long work and keeps the program repainting from inside that work.
 * WaitWindow::begin must come before the steps: it creates an application-modal window and starts
 * the interval that step measures. A step stores its text and counts, and once the interval is
 * over it passes them to the window and runs pending events; end deletes the window. The window is
 * held through a QPointer, so if it is destroyed elsewhere the steps go on without it.
 */
#include "CSplashScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>

CSplashScreen::CSplashScreen(QWidget *parent, Qt::WindowModality modality)
    : QWidget(parent)
{
    setupUi(this);
    setParent(parent);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    setWindowModality(modality);
    move(500, 220);
    m_pLabel->setText(QString());
    m_pProgress->hide();
    show();
    QCoreApplication::processEvents();
}

CSplashScreen::~CSplashScreen() = default;

void CSplashScreen::setTotal(int total)
{
    // A range of 0 to 0 would turn a Qt progress bar into a busy indicator, so an empty run gets 0
    // to 1.
    m_pProgress->setRange(0, total > 0 ? total : 1);
    m_pProgress->setValue(0);
    m_pProgress->setVisible(total > 0);
}

void CSplashScreen::stepDone(int k, const QString &zpName)
{
    m_pLabel->setText("Расчет " + zpName);
    m_pProgress->setValue(k);
    show();
    QCoreApplication::processEvents();
}

void CSplashScreen::showStep(const QString &text, qint64 done, qint64 total)
{
    if (m_pLabel->text() != text)
        m_pLabel->setText(text);
    if (total > 0) {
        // the bar counts in int: large totals (bytes) are scaled down
        const qint64 scale = std::max<qint64>(1, total / 1000000);
        // A total of 5000000 gives scale 5: the bar runs to 1000000 and done 2500000 stands at
        // 500000, shown as a percentage. Below 2000000 the scale stays 1 and the real counts are
        // shown.
        const int max = int(total / scale);
        const int value = int(std::clamp<qint64>(done, 0, total) / scale);
        if (m_pProgress->maximum() != max)
            m_pProgress->setRange(0, max);
        m_pProgress->setValue(value);
        m_pProgress->setFormat(scale == 1 ? QString::fromUtf8("%v из %m")
                                          : QString::fromUtf8("%p%"));
        m_pProgress->show();
    } else {
        m_pProgress->hide();
    }
    if (!isVisible())
        show();
}

namespace {

WaitWindow::Clock steadyClock()
{
    // Copies of the returned function share this timer and so count from the same start.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

WaitWindow::WaitWindow(Clock clock, qint64 interval)
    : m_Clock(clock ? std::move(clock) : steadyClock()), m_Interval(interval)
{
}

WaitWindow::~WaitWindow()
{
    delete m_Window.data();
}

void WaitWindow::begin(const QString &title)
{
    delete m_Window.data();
    m_Text.clear();
    m_Done = m_Total = -1;
    // modal: input to every other window waits for the command's end
    m_Window = new CSplashScreen(nullptr, Qt::ApplicationModal);
    if (!title.isEmpty())
        m_Window->setWindowTitle(title);
    ++m_Passes;  // the window let events through as it opened
    m_LastPass = m_Clock();
}

void WaitWindow::step(const QString &text, qint64 done, qint64 total)
{
    // code deep in a command reports progress without text (the text of
    // the step it belongs to stays) or only that it is alive (the bar too)
    if (!text.isEmpty())
        m_Text = text;
    if (!text.isEmpty() || total > 0) {
        m_Done = done;
        m_Total = total;
    }
    if (m_Clock() - m_LastPass >= m_Interval)
        pass();
}

void WaitWindow::end()
{
    delete m_Window.data();
    m_Window = nullptr;
}

void WaitWindow::pass()
{
    if (m_Window)
        m_Window->showStep(m_Text, m_Done, m_Total);
    ++m_Passes;
    QCoreApplication::processEvents();
    // Read after the events have run, so time spent handling them does not use up the next
    // interval.
    m_LastPass = m_Clock();
}

WaitWindow::Aside::Aside(WaitWindow &wait) : m_Window(wait.window())
{
    if (m_Window)
        m_Window->hide();
}

WaitWindow::Aside::~Aside()
{
    if (m_Window)
        m_Window->show();
}
