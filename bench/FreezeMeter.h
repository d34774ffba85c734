#pragma once
// The seam of the program for the benchmarks that time freezes: real report
// viewers, events let through as the waiting window lets them through (at
// its start and end and at most every 100 ms of its steps), and the longest
// time between two such passes noted: what the user sees as a frozen
// program.
//
//     FreezeMeter ui;
//     setUiHandler(&ui);
//     ui.start();
//     ... one command ...
//     ui.mark();                                  // ui.longest: the freeze
//     const double gap = settleLayout(ui.viewers); // the pages' own layout
//     ui.closeViewers();
#include "CViewHtml.h"
#include "Threads.h"
#include "UiSeam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

// Seconds since the first call.
inline double benchNow()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed() / 1e9;
}

class FreezeMeter : public UiHandler
{
public:
    // LORVA_FREEZE_STACKS=file: the main thread's stack, taken by gdb, of
    // every freeze longer than 0.8 s (LORVA_FREEZE_STACKS_AFTER seconds) is
    // appended to file (the freeze's own figures are then spoilt: for
    // finding where, not how long).
    FreezeMeter()
    {
        const QByteArray file = qgetenv("LORVA_FREEZE_STACKS");
        if (file.isEmpty())
            return;
        bool given = false;
        const double after = qEnvironmentVariable("LORVA_FREEZE_STACKS_AFTER").toDouble(&given);
        // no thread to be had: no stacks (the job then runs, stopped, at the end)
        m_watch.start([this, file, after = given && after > 0 ? after : 0.8] {
            double dumped = -1;
            while (!m_stop) {
                usleep(100000);
                const double last = m_lastAtomic;
                if (last != dumped && benchNow() - last > after) {
                    dumped = last;
                    const QByteArray cmd = "gdb -p " + QByteArray::number(getpid())
                                           + " -batch -ex 'thread apply 1 bt 30' >> " + file
                                           + " 2>/dev/null";
                    FILE *f = fopen(file.constData(), "a");
                    if (f) {
                        fprintf(f, "==== freeze since %.2f s\n", last);
                        fclose(f);
                    }
                    if (system(cmd.constData()) != 0)
                        m_stop = true;
                }
            }
        });
    }
    ~FreezeMeter() override
    {
        m_stop = true;
        try {
            m_watch.wait();
        } catch (...) {
        }
    }
    void notice(NoticeKind kind, const QString &title, const QString &text, QObject *) override
    {
        notices << title + ": " + text;
        if (kind != NoticeKind::Information)
            failures << title + ": " + text;
        pass("box " + title);  // a box runs its own event loop
    }
    bool ask(const QString &question, const QString &) override  // Yes
    {
        pass("question " + question.left(40));
        return false;
    }
    UnsavedAnswer askUnsaved(const QString &, const QString &) override
    {
        pass("unsaved question");
        return UnsavedAnswer::Discard;
    }
    void openViewer(const QString &name, const QString &kind) override
    {
        mark("opening viewer " + name);
        m_lastText = "viewer " + name + " asked for";
        auto *v = new CViewHtml(name, kind, nullptr);
        openedAt = benchNow();
        openedPieces = v->piecesLoaded();
        if (v->isLoaded())
            viewers << v;
        else
            delete v;
        pass("viewer " + name + " shown");
    }
    void waitBegin(const QString &title) override
    {
        m_waiting = true;  // from here on (the gap before has none)
        pass("begin " + title);
    }
    void waitStep(const QString &text, qint64, qint64) override
    {
        ++steps;
        if (benchNow() - m_last >= 0.1)
            pass("step " + text);
    }
    void waitEnd() override
    {
        m_waiting = false;
        pass("end");
    }

    void start()
    {
        m_traceEnds = qEnvironmentVariableIsSet("LORVA_FREEZE_ENDS");
        longestEnds.clear();
        if (m_traceEnds)
            m_lastTrace = trace();
        longest = 0;
        longestWaiting = 0;
        longestFree = 0;
        steps = 0;
        longestBefore.clear();
        m_lastText = "start";
        m_last = benchNow();
        m_waitingAtLast = m_waiting;
        m_lastAtomic = m_last;
    }
    // Events let through; what names the moment.
    void pass(const QString &what)
    {
        mark(what);
        QCoreApplication::processEvents();
        m_last = benchNow();
        m_waitingAtLast = m_waiting;
        m_lastText = what;
        m_lastAtomic = m_last;
        if (m_traceEnds)
            m_lastTrace = trace();
    }
    void mark(const QString &what = "finish")
    {
        const double gap = benchNow() - m_last;
        // LORVA_FREEZE_TRACE=1: every gap of 10 ms or more on the error output
        static const bool traced = qEnvironmentVariableIsSet("LORVA_FREEZE_TRACE");
        if (traced && gap >= 0.01)
            fprintf(stderr, "%8.3f %6.3f %s .. %s\n", benchNow(), gap,
                    qPrintable(m_lastText.left(60)), qPrintable(what.left(60)));
        // a gap belongs to the waiting window when it was up as the gap began
        double &kind = m_waitingAtLast ? longestWaiting : longestFree;
        kind = std::max(kind, gap);
        if (gap > longest) {
            longest = gap;
            longestBefore = m_lastText + " .. " + what;
            if (m_traceEnds)
                longestEnds = QByteArray("  from:\n") + m_lastTrace + "  to:\n" + trace();
        }
    }
    // LORVA_FREEZE_ENDS=1: the stacks of the two moments around the longest
    // freeze (addresses as "binary(+offset)", for addr2line), in longestEnds.
    QByteArray longestEnds;
    // Whether a viewer opened still takes its page in.
    bool loading() const;
    void closeViewers()
    {
        for (const auto &v : qAsConst(viewers))
            delete v.data();
        viewers.clear();
    }

    double longest = 0;
    double longestWaiting = 0;  // of the gaps that began with a waiting window up
    double longestFree = 0;     // of the others
    QString longestBefore;  // the moments that began and ended the longest freeze
    int steps = 0;
    double openedAt = 0;  // when the last viewer's constructor returned
    int openedPieces = 0;  // the pieces of its page it had then
    QStringList notices;
    QStringList failures;  // the warnings and errors among the notices
    QVector<QPointer<CViewHtml>> viewers;

private:
    static QByteArray trace()
    {
        void *frames[40];
        const int n = backtrace(frames, 40);
        char **names = backtrace_symbols(frames, n);
        QByteArray out;
        for (int i = 2; i < n && names; ++i) {
            out += "    ";
            out += names[i];
            out += '\n';
        }
        free(names);
        return out;
    }
    bool m_traceEnds = false;
    bool m_waiting = false, m_waitingAtLast = false;
    QByteArray m_lastTrace;
    double m_last = 0;
    QString m_lastText;
    std::atomic<double> m_lastAtomic{1e300};
    std::atomic<bool> m_stop{false};
    ThreadGroup m_watch;
};

// Whether one of the viewers still takes its page in.
inline bool stillLoading(const QVector<QPointer<CViewHtml>> &viewers)
{
    for (const auto &v : viewers)
        if (v && !v->isFullyLoaded())
            return true;
    return false;
}

inline bool FreezeMeter::loading() const
{
    return stillLoading(viewers);
}

// Runs the event loop, a round at a time, until the viewers have their whole
// pages; the longest round (what a round lays out is done before it repaints).
inline double loadToEnd(const QVector<QPointer<CViewHtml>> &viewers)
{
    double longest = 0, last = benchNow();
    while (stillLoading(viewers)) {
        // (pages made on threads: the loop waits for their rounds, not spins)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double t = benchNow();
        longest = std::max(longest, t - last);
        last = t;
    }
    return longest;
}

// Runs the event loop until the shown viewers' scroll ranges stay the same
// for half a second (their layout is done); the longest gap between two
// rounds of the loop.
inline double settleLayout(const QVector<QPointer<CViewHtml>> &viewers, double limit = 120)
{
    double longest = 0;
    double last = benchNow(), stableSince = benchNow();
    QVector<int> ranges;
    const double end = benchNow() + limit;
    while (benchNow() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const double t = benchNow();
        longest = std::max(longest, t - last);
        last = t;
        QVector<int> r;
        for (const auto &v : viewers)
            if (v)
                r << v->textEdit->verticalScrollBar()->maximum();
        if (r != ranges) {
            ranges = r;
            stableSince = t;
        } else if (t - stableSince > 0.5) {
            break;
        }
    }
    return longest;
}
