#pragma once
// Something else than a file at a file's name, as the tests make it: a FIFO,
// a bound socket, a link to a device; and a watchdog that frees a reader
// blocked on a FIFO, so that a blocking open fails its test instead of
// hanging it.
#include "Threads.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// An AF_UNIX socket bound at path while it lives (closed when it goes; the
// name stays).
struct BoundSocket {
    int fd = -1;
    explicit BoundSocket(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof addr.sun_path)
            return;
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~BoundSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    BoundSocket(const BoundSocket &) = delete;
    BoundSocket &operator=(const BoundSocket &) = delete;
};

// One of the special files at path (nothing else may be there): "fifo", a
// named pipe; "socket", a bound socket; "device", a link to /dev/null. The
// words the program uses for it: kindText().
class SpecialFile
{
public:
    SpecialFile(const QString &path, const QString &kind) : m_path(path), m_kind(kind)
    {
        const QByteArray name = QFile::encodeName(path);
        if (kind == "fifo")
            m_made = ::mkfifo(name.constData(), 0644) == 0;
        else if (kind == "socket")
            m_socket.reset(new BoundSocket(path)), m_made = m_socket->fd >= 0;
        else if (kind == "device")
            m_made = ::symlink("/dev/null", name.constData()) == 0;
    }
    bool made() const { return m_made; }
    QString kindText() const
    {
        return m_kind == "fifo" ? "именованный канал"
                                : m_kind == "socket" ? "сокет" : "файл устройства";
    }
    // The same thing still stands at the name.
    bool unchanged() const
    {
        struct stat st;
        if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0)
            return false;
        return m_kind == "fifo" ? S_ISFIFO(st.st_mode)
                                : m_kind == "socket" ? S_ISSOCK(st.st_mode) : S_ISLNK(st.st_mode);
    }

private:
    QString m_path, m_kind;
    std::unique_ptr<BoundSocket> m_socket;
    bool m_made = false;
};

// While alive, watches the FIFO at path: when the code under test has not
// let it go after ms, it opens it for writing (without waiting) and closes
// it, so that a reader waiting in a blocking open goes on and reads an empty
// file. released() then tells that a reader was blocked.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const QString &path, int ms = 3000) : m_path(QFile::encodeName(path))
    {
        m_thread.start([this, ms] { watch(ms); });
    }
    ~FifoWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.wait();
    }
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;
    bool released() const { return m_released; }

private:
    void watch(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; }))
            return;
        // a reader waits for a writer: one comes and goes
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                m_released = true;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
        }
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_released{false};
    ThreadGroup m_thread;
};
