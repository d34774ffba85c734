#include "Threads.h"

#include "UiSeam.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <system_error>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace {
std::atomic<int> g_startFailures{0};
std::atomic<int> g_processors{0};
std::mutex g_faultMutex;
std::function<void()> g_jobFault;

// The test seam's fault, before a job.
void jobFault()
{
    std::function<void()> fault;
    {
        const std::lock_guard<std::mutex> lock(g_faultMutex);
        fault = g_jobFault;
    }
    if (fault)
        fault();
}

// True when the test seam says this start fails.
bool startFails()
{
    int left = g_startFailures.load();
    while (left != 0) {
        if (left < 0)
            return true;
        if (g_startFailures.compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}
} // namespace

void setThreadStartFailures(int starts) { g_startFailures = starts; }

void setUsableProcessors(int count) { g_processors = qMax(0, count); }

void setJobFault(std::function<void()> fault)
{
    const std::lock_guard<std::mutex> lock(g_faultMutex);
    g_jobFault = std::move(fault);
}

int usableProcessors()
{
    if (const int set = g_processors.load())
        return set;
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return qMax(1, CPU_COUNT(&set));
#endif
    return int(qMax(1u, std::thread::hardware_concurrency()));
}

int largeFileThreads() { return qBound(1, usableProcessors(), 8); }

ThreadGroup::~ThreadGroup()
{
    for (const std::unique_ptr<Job> &job : m_jobs) {
        if (job->thread.joinable())
            job->thread.join();
    }
}

void ThreadGroup::end(Job &job)
{
    try {
        jobFault();
        job.run();
    } catch (...) {
        job.error = std::current_exception();
    }
    job.run = nullptr;  // what it holds goes on the thread that ran it
}

bool ThreadGroup::start(std::function<void()> job)
{
    m_jobs.push_back(std::make_unique<Job>());
    Job *j = m_jobs.back().get();
    j->run = std::move(job);
    if (startFails())
        return false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_running;
    }
    try {
        j->thread = std::thread([this, j] {
            end(*j);
            const std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            m_changed.notify_all();
        });
    } catch (const std::system_error &) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        return false;
    }
    return true;
}

int ThreadGroup::running()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void ThreadGroup::wakeUp()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
    m_changed.notify_all();
}

void ThreadGroup::wait(const std::function<void()> &tell, int pulseMs)
{
    for (const std::unique_ptr<Job> &job : m_jobs) {
        if (!job->thread.joinable() && job->run)
            end(*job);
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_running > 0) {
            if (!tell) {
                m_changed.wait(lock, [&] { return m_running == 0; });
                break;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(pulseMs),
                               [&] { return m_running == 0 || m_woken; });
            if (m_running == 0)
                break;
            m_woken = false;
            // tell may let events through: not under the lock
            lock.unlock();
            tell();
            lock.lock();
        }
        m_woken = false;
    }
    std::exception_ptr error;
    for (const std::unique_ptr<Job> &job : m_jobs) {
        if (job->thread.joinable())
            job->thread.join();
        if (job->error && !error)
            error = job->error;
    }
    m_jobs.clear();
    if (error)
        std::rethrow_exception(error);
}

void runOnThreads(int count, const std::function<void(int)> &job)
{
    if (count <= 0)
        return;
    // The jobs on threads of their own say when they end; meanwhile this
    // thread tells the waiting window that the command is alive (only the
    // thread of the program's windows speaks to them). While a waiting
    // window is up, job(0) too runs on a thread, its reports relayed: a
    // share of work done here would let no events through until it ends.
    const bool windowsThread = onGuiThread();
    const bool relayed = windowsThread && WaitActive();
    ThreadGroup threads;
    WaitRelay relay([&threads] { threads.wakeUp(); });
    const std::thread::id caller = std::this_thread::get_id();
    for (int k = relayed ? 0 : 1; k < count; ++k) {
        threads.start([&, k] {
            // job(0)'s reports: relayed from a thread, told as they come here
            const WaitRelay::Attach attach(k == 0 && std::this_thread::get_id() != caller ? &relay
                                                                                        : nullptr);
            job(k);
        });
    }
    std::exception_ptr error;
    if (!relayed) {
        try {
            jobFault();
            job(0);
        } catch (...) {
            error = std::current_exception();
        }
    }
    try {
        threads.wait(windowsThread ? std::function<void()>([&relay] { relay.pass(); })
                                   : std::function<void()>(),
                     kWaitJobPulseMs);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (relay.fresh())
        relay.pass();  // job(0)'s last report
    if (error)
        std::rethrow_exception(error);
}
