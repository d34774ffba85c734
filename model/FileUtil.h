#pragma once
#include <QByteArray>
#include <QString>

// Writes data to path atomically (temporary file, then rename). When bakPath
// is given and path existed, its previous content becomes bakPath, but only
// after the new file is in place. Returns false and leaves every file as it
// was when the write fails.
bool writeFileAtomic(const QString &path, const QByteArray &data,
                     const QString &bakPath = QString(), QString *error = nullptr);

// Turns a name taken from the model (object name, typed text) into one safe
// path component: no "/" or "\", no control characters, no leading dots or
// blanks, at most maxLength characters and 200 bytes, never empty.
QString safeFileName(const QString &name, int maxLength = 150);

// folder + "/" + safeFileName(name); the result always lies inside folder.
QString pathInFolder(const QString &folder, const QString &name);

// Current local time as "dd.MM.yyyy hh:mm:ss".
QString nowStamp();
