#pragma once
// What the tests of the main window and its windows share: the main window
// started as main() starts it, a stand-in for the object tree, and the files
// of the working directory to compare before and after a command.
#include "LevelWindowHost.h"
#include "Lorva10.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QWidget>

#include <memory>

// The main window on the current directory, without its about box.
inline std::unique_ptr<Lorva10> startMainWindow()
{
    std::unique_ptr<Lorva10> w(new Lorva10);
    delete w->m_pAbout;
    w->m_pAbout = nullptr;
    return w;
}

// The object tree as the level windows see it.
class FakeTree : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

// Every file below folder, hidden ones too, with its bytes; the lock file
// of the working directory left out.
inline QMap<QString, QByteArray> folderFiles(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith("/.lorva-workdir.lock"))
            continue;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return out;
}
