#include "UiSeam.h"

#include "SliceRelease.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {
UiHandler *g_handler = nullptr;
int g_waitDepth = 0;
thread_local WaitRelay *t_relay = nullptr;
}

UiHandler *setUiHandler(UiHandler *handler)
{
    UiHandler *old = g_handler;
    g_handler = handler;
    return old;
}

UiHandler *uiHandler() { return g_handler; }

namespace {
void showNotice(NoticeKind kind, const QString &title, const QString &text, QObject *parent)
{
    if (g_handler)
        g_handler->notice(kind, title, text, parent);
    else
        qWarning().noquote() << title << ":" << text;
}
}

void ShowInfo(const QString &title, const QString &text, QObject *parent)
{
    showNotice(NoticeKind::Information, title, text, parent);
}

void ShowWarning(const QString &title, const QString &text, QObject *parent)
{
    showNotice(NoticeKind::Warning, title, text, parent);
}

void ShowError(const QString &title, const QString &text, QObject *parent)
{
    showNotice(NoticeKind::Error, title, text, parent);
}

bool MsgBox(const QString &question, const QString &title)
{
    return g_handler ? g_handler->ask(question, title) : true;
}

void OpenViewer(const QString &name, const QString &kind)
{
    if (g_handler)
        g_handler->openViewer(name, kind);
}

UnsavedAnswer AskUnsaved(const QString &question, const QString &title)
{
    return g_handler ? g_handler->askUnsaved(question, title) : UnsavedAnswer::Cancel;
}

int AskChoice(const QString &question, const QString &title, const QStringList &answers)
{
    const int answer = g_handler ? g_handler->choose(question, title, answers) : -1;
    return answer >= 0 && answer < answers.size() ? answer : -1;
}

bool MayCloseUnsaved(const QString &title, const std::function<bool()> &save)
{
    switch (AskUnsaved("Данные изменены. Сохранить изменения?", title)) {
    case UnsavedAnswer::Save:
        return save();
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

WaitScope::WaitScope(const QString &title)
{
    if (g_waitDepth++ == 0 && g_handler)
        g_handler->waitBegin(title);
}

WaitScope::~WaitScope()
{
    if (--g_waitDepth == 0) {
        if (g_handler)
            g_handler->waitEnd();
        returnFreedMemory();
    }
}

void WaitScope::step(const QString &text, qint64 done, qint64 total)
{
    if (g_handler)
        g_handler->waitStep(text, done, total);
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void WaitProgress(const QString &text, qint64 done, qint64 total)
{
    // The waiting window runs the event loop: a widget may then read what
    // the caller's threads are filling. Only the GUI thread tells it.
    if (!onGuiThread()) {
        if (t_relay) {
            t_relay->keep(text, done, total);
            return;
        }
#ifndef QT_NO_DEBUG
        qFatal("WaitProgress called off the GUI thread");
#else
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            qWarning("WaitProgress called off the GUI thread: ignored");
#endif
        return;
    }
    if (g_waitDepth > 0 && g_handler)
        g_handler->waitStep(text, done, total);
}

bool WaitActive() { return g_waitDepth > 0; }

void WaitRelay::attach(WaitRelay *relay) { t_relay = relay; }

void WaitRelay::keep(const QString &text, qint64 done, qint64 total)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!text.isEmpty() || !m_fresh)
            m_text = text;  // a step's text stays until the windows' thread passed it on
        m_done = done;
        m_total = total;
        m_fresh = true;
    }
    const std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake.notify_one();
}

void WaitRelay::pass()
{
    QString text;
    qint64 done = -1, total = -1;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fresh) {
            text = std::move(m_text);
            m_text.clear();
            done = m_done;
            total = m_total;
            m_fresh = false;
        }
    }
    WaitProgress(text, done, total);
}

void runWaitJob(const std::function<void()> &job)
{
    std::mutex mutex;
    std::condition_variable ended;  // or the job reported
    WaitRelay relay(mutex, ended);
    bool done = false;
    std::exception_ptr error;
    std::thread worker([&] {
        WaitRelay::attach(&relay);
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        WaitRelay::attach(nullptr);
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_one();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!(ended.wait_for(lock, std::chrono::milliseconds(kWaitJobPulseMs),
                                [&] { return done || relay.fresh(); })
                 && done)) {
            // the window may let events through: not under the lock
            lock.unlock();
            relay.pass();
            lock.lock();
        }
    }
    worker.join();
    if (relay.fresh())
        relay.pass();  // the job's last report
    if (error)
        std::rethrow_exception(error);
}
