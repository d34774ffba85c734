#include "SliceRelease.h"
#include "UiSeam.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const int kSlice = 4096;  // rows freed per turn of the event loop

std::deque<TableRows> &pending()
{
    static std::deque<TableRows> rows;
    return rows;
}

bool g_scheduled = false;
bool g_trimPending = false;

// The heap's free pages back to the system: freed rows of hundreds of
// thousands of strings otherwise stay with the process, and the next
// command's buffers (taken from the system) come on top of them.
void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseSlice()
{
    g_scheduled = false;
    std::deque<TableRows> &queue = pending();
    if (queue.empty())
        return;
    TableRows &rows = queue.front();
    const int n = qMin(kSlice, rows.size());
    rows.erase(rows.end() - n, rows.end());
    if (rows.isEmpty())
        queue.pop_front();
    if (!queue.empty() && QCoreApplication::instance()) {
        g_scheduled = true;
        QTimer::singleShot(0, QCoreApplication::instance(), releaseSlice);
    } else if (queue.empty()) {
        returnFreedMemory();
    }
}

} // namespace

void releaseInSlices(TableRows &&rows)
{
    TableRows taken;
    taken.swap(rows);
    if (taken.isEmpty())
        return;
    if (!QCoreApplication::instance() || taken.size() <= kSlice || !taken.isDetached())
        return;  // small or shared: freed here (a shared copy frees nothing now)
    pending().push_back(std::move(taken));
    if (!g_scheduled) {
        g_scheduled = true;
        QTimer::singleShot(0, QCoreApplication::instance(), releaseSlice);
    }
}

void keepFreedMemoryWhileWorking()
{
#if defined(__GLIBC__)
    // freed memory goes back at the end of a command, not as it is freed;
    // blocks below 32 MB come from the heap, not each from the system anew
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

void returnFreedMemory()
{
    if (!QCoreApplication::instance()) {
        trimHeap();
        return;
    }
    g_trimPending = true;
}

void returnFreedMemoryWhileWaiting()
{
    if (!g_trimPending)
        return;
    g_trimPending = false;
    if (!onGuiThread() || !WaitActive()) {
        trimHeap();
        return;
    }
    try {
        WaitJob(trimHeap);
    } catch (...) {
        trimHeap();  // no thread for it (memory exhausted): here
    }
}

qint64 rowsAwaitingRelease()
{
    qint64 n = 0;
    for (const TableRows &rows : pending())
        n += rows.size();
    return n;
}
