#include "UiSeam.h"

#include "CommandReads.h"
#include "SliceRelease.h"
#include "Threads.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

namespace {
UiHandler *g_handler = nullptr;
std::atomic<int> g_waitDepth{0};  // read from any thread (WaitActive)
std::atomic<bool> g_offThreadIgnored{false};
thread_local WaitRelay *t_relay = nullptr;
// the title of the outermost scope open, and of the last one an exception left
QString g_waitTitle, g_failedWaitTitle;

// True on the windows' thread. A call of the seam from another thread stops
// the program, or is ignored (false) where so set.
bool onWindowsThread(const char *call)
{
    if (onGuiThread())
        return true;
    if (!g_offThreadIgnored)
        qFatal("%s called off the GUI thread", call);
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qWarning("%s called off the GUI thread: ignored", call);
    return false;
}
} // namespace

void setOffThreadCallsIgnored(bool ignored) { g_offThreadIgnored = ignored; }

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
    if (!onWindowsThread("a message box"))
        return;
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
    if (!onWindowsThread("MsgBox"))
        return true;
    return g_handler ? g_handler->ask(question, title) : true;
}

void OpenViewer(const QString &name, const QString &kind)
{
    if (onWindowsThread("OpenViewer") && g_handler)
        g_handler->openViewer(name, kind);
}

UnsavedAnswer AskUnsaved(const QString &question, const QString &title)
{
    if (!onWindowsThread("AskUnsaved"))
        return UnsavedAnswer::Cancel;
    return g_handler ? g_handler->askUnsaved(question, title) : UnsavedAnswer::Cancel;
}

int AskChoice(const QString &question, const QString &title, const QStringList &answers)
{
    if (!onWindowsThread("AskChoice"))
        return -1;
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

// A scope opened on a thread whose reports are relayed is one within the
// command's scope: its steps go through the relay.
WaitScope::WaitScope(const QString &title)
    : m_counted(!t_relay || onGuiThread() ? onWindowsThread("WaitScope") : false)
{
    if (m_counted)
        m_reads.reset(new CommandReads(title));
    if (m_counted && g_waitDepth++ == 0) {
        g_waitTitle = title;
        g_failedWaitTitle.clear();
        if (g_handler)
            g_handler->waitBegin(title);
    }
}

WaitScope::~WaitScope()
{
    if (m_counted && --g_waitDepth == 0) {
        // left by an exception: its command is named by this title
        if (std::uncaught_exceptions() > 0)
            g_failedWaitTitle = g_waitTitle;
        g_waitTitle.clear();
        if (g_handler)
            g_handler->waitEnd();
        returnFreedMemory();
    }
    // what was not read is told once the waiting window is gone
    m_reads.reset();
}

QString takeFailedWaitTitle()
{
    return std::exchange(g_failedWaitTitle, QString());
}

void WaitScope::step(const QString &text, qint64 done, qint64 total)
{
    if (!m_counted)
        WaitProgress(text, done, total);
    else if (g_handler)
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
    if (!onGuiThread() && t_relay) {
        t_relay->keep(text, done, total);
        return;
    }
    if (!onWindowsThread("WaitProgress"))
        return;
    if (g_waitDepth > 0 && g_handler)
        g_handler->waitStep(text, done, total);
}

bool WaitActive() { return g_waitDepth > 0; }

namespace {
int g_pagesMadeNow = 0;  // the windows' thread
} // namespace

PagesMadeMeanwhile::PagesMadeMeanwhile() { ++g_pagesMadeNow; }

PagesMadeMeanwhile::~PagesMadeMeanwhile() { --g_pagesMadeNow; }

bool PagesMadeNow() { return g_pagesMadeNow > 0; }

WaitRelay::Attach::Attach(WaitRelay *relay) : m_previous(t_relay), m_set(relay != nullptr)
{
    if (m_set)
        t_relay = relay;
}

WaitRelay::Attach::~Attach()
{
    if (m_set)
        t_relay = m_previous;
}

bool WaitRelay::mayTell() { return onGuiThread() || t_relay; }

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
    if (m_wake)
        m_wake();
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
    ThreadGroup thread;
    WaitRelay relay([&thread] { thread.wakeUp(); });
    const std::thread::id caller = std::this_thread::get_id();
    thread.start([&] {
        // on this thread (no thread to be had) its reports are told as they come
        const WaitRelay::Attach attach(std::this_thread::get_id() != caller ? &relay : nullptr);
        job();
    });
    // a thread that may not tell the window only waits
    std::function<void()> tell;
    if (WaitRelay::mayTell())
        tell = [&relay] { relay.pass(); };
    thread.wait(tell, kWaitJobPulseMs);
    if (relay.fresh() && tell)
        relay.pass();  // the job's last report
}
