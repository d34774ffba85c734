#pragma once
// Another copy of the program holding a working directory, as the tests make
// it: the lock file names that copy, and an OS lock of a file description of
// its own may be on it.
#include "WorkDirLock.h"

#include <QFile>
#include <QString>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

inline QByteArray lockText(const QString &host, qint64 pid, const QString &started,
                    const QByteArray &machine = QByteArray())
{
    return "LORVA-WORKDIR-LOCK 1\nhost=" + host.toUtf8().toPercentEncoding()
           + (machine.isEmpty() ? QByteArray() : "\nmachine=" + machine)
           + "\npid=" + QByteArray::number(pid) + "\nticks=0\nstarted=" + started.toUtf8() + "\n";
}

class ForeignHolder
{
public:
    ForeignHolder(const QString &folder, const QString &host, qint64 pid, bool locked,
                  const QByteArray &machine = QByteArray())
    {
        QFile f(workDirLockPath(folder));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(lockText(host, pid, "01.02.2025 10:00:00", machine));
        f.close();
        if (locked) {
            m_fd = ::open(QFile::encodeName(workDirLockPath(folder)).constData(), O_RDWR | O_CLOEXEC);
            if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~ForeignHolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

