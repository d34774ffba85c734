#pragma once
// The one way the program starts threads. Every start is checked: a job no
// thread can be had for (a process limit reached, say) runs on the calling
// thread instead, so nothing waits forever for a thread that never came. An
// exception a job throws comes back to the thread that waits for it.
#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The processors this process may run on (its affinity mask), at least one.
int usableProcessors();

// Threads that read, scan and decode one large file at once, or calculate
// the centres of a run: the processors the process may use, at most eight.
int largeFileThreads();

// Jobs on threads of their own, waited for together.
//
//     ThreadGroup threads;
//     for (...)
//         threads.start([&] { ... });
//     threads.wait();  // every job has ended; the first exception is thrown
class ThreadGroup
{
public:
    ThreadGroup() = default;
    // Waits for the jobs on threads (their exceptions are dropped); a job
    // that got no thread and was not waited for is not run.
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup &) = delete;
    ThreadGroup &operator=(const ThreadGroup &) = delete;

    // Starts job on a thread of its own. False when no thread could be had:
    // the job then runs on the thread that calls wait(), in wait().
    bool start(std::function<void()> job);
    // Runs here the jobs that got no thread, in their order, then waits for
    // the others. With tell, calls it on this thread every pulseMs while
    // jobs still run, and at once after wakeUp(). Then throws the exception
    // of the first job (in the order started) that threw one. The group may
    // be used again afterwards.
    void wait(const std::function<void()> &tell = {}, int pulseMs = 50);
    // Makes a wait() in progress call its tell now (any thread).
    void wakeUp();
    // Jobs started and not yet waited for.
    int size() const { return int(m_jobs.size()); }
    // Jobs on threads that have not ended.
    int running();

private:
    struct Job
    {
        std::function<void()> run;
        std::thread thread;
        std::exception_ptr error;
    };
    void end(Job &job);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;  // jobs on threads that have not ended
    bool m_woken = false;
    std::vector<std::unique_ptr<Job>> m_jobs;
};

// One job on a thread of its own that gives a value, used like std::future:
// start, then get() (the value, or the job's exception; a job that got no
// thread runs there).
template <class T>
class ThreadResult
{
public:
    ThreadResult() = default;
    ThreadResult(const ThreadResult &) = delete;
    ThreadResult &operator=(const ThreadResult &) = delete;

    template <class Job>
    void start(Job job)
    {
        m_threads.reset();  // one job at a time
        m_value.reset();
        m_threads = std::make_unique<ThreadGroup>();
        m_threads->start([this, job = std::move(job)]() mutable { m_value.emplace(job()); });
    }
    bool valid() const { return m_threads != nullptr; }
    // Waits for the job (runs it here when it got no thread); throws its
    // exception.
    void wait()
    {
        if (m_threads)
            m_threads->wait();
    }
    T get()
    {
        const std::unique_ptr<ThreadGroup> threads = std::move(m_threads);
        threads->wait();
        T value = std::move(*m_value);
        m_value.reset();
        return value;
    }

private:
    std::optional<T> m_value;
    std::unique_ptr<ThreadGroup> m_threads;  // joined before the value goes
};

// Runs job(0) … job(count - 1) at once: job(0) is the one that may tell the
// waiting window how far the work is (no other job may). Called from the
// windows' thread while a waiting window is up, every job runs on a thread
// of its own and the calling thread tells the window every kWaitJobPulseMs
// that the command is alive, with job(0)'s latest report; otherwise job(0)
// runs on the calling thread. A job no thread can be had for runs on the
// calling thread. Returns when every job has; then throws the exception of
// the first job that threw one.
void runOnThreads(int count, const std::function<void(int)> &job);

// Test seam: from now on the next `starts` thread starts fail as when no
// thread can be had (-1: every start; 0: none fail).
void setThreadStartFailures(int starts);

// Test seam: from now on usableProcessors() gives count, whatever the
// processors the process may use (0: those again), so that the paths of
// several threads run on one processor too.
void setUsableProcessors(int count);

// Test seam: every job started from now (ThreadGroup, runOnThreads,
// ThreadResult, WaitJob) calls fault first, on the thread that runs the job;
// fault may throw as the job would (std::bad_alloc, say). Empty: none.
void setJobFault(std::function<void()> fault);
