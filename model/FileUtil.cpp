#include "FileUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool writeFileAtomic(const QString &path, const QByteArray &data, const QString &bakPath,
                     QString *error)
{
    // Keep the old content aside first; it becomes the backup only once the
    // new file has replaced the old one.
    QString pendingBak;
    if (!bakPath.isEmpty() && QFile::exists(path)) {
        pendingBak = bakPath + ".tmp";
        QFile::remove(pendingBak);
        if (!QFile::copy(path, pendingBak))
            pendingBak.clear();
    }
    QSaveFile out(path);
    // flush() and size() catch a short write (disk full, file size limit),
    // which commit() alone lets through.
    bool ok = out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.flush()
              && out.size() == data.size() && out.commit();
    if (!ok) {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        if (!pendingBak.isEmpty())
            QFile::remove(pendingBak);
        return false;
    }
    if (!pendingBak.isEmpty()) {
        QFile::remove(bakPath);
        QFile::rename(pendingBak, bakPath);
    }
    return true;
}

QString safeFileName(const QString &name, int maxLength)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == '/' || c == '\\' || c.category() == QChar::Other_Control || c == QChar(0x7f))
            continue;
        out.append(c);
    }
    int start = 0;
    while (start < out.size() && (out[start] == '.' || out[start].isSpace()))
        ++start;
    out = out.mid(start);
    if (out.size() > maxLength)
        out.truncate(maxLength);
    // file systems count bytes: keep room for an extension within 255
    while (out.toUtf8().size() > 200 || (!out.isEmpty() && QChar(out.back()).isHighSurrogate()))
        out.chop(1);
    out = out.trimmed();
    if (out.isEmpty())
        out = "_";
    return out;
}

QString pathInFolder(const QString &folder, const QString &name)
{
    QString dir = folder;
    while (dir.endsWith('/'))
        dir.chop(1);
    return dir + "/" + safeFileName(name);
}

QString nowStamp()
{
    return QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss");
}
