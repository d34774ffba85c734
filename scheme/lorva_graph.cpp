// lorva-graph: converts the imported graph tables uzl.xml, coord.xml and
// vtv.xml of a working directory (the current one, or the one named) into the
// scheme file sxema_base.xml, with the log create_graph.txt. It holds the
// folder's lock while it runs, as the program does, removes first what
// interrupted writes left (recoverFolder), and writes nothing when an input
// table is missing, damaged or no regular file.
#include "FileUtil.h"
#include "Globals.h"
#include "LoadGraph.h"
#include "UiSeam.h"
#include "WorkDirLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// Messages go to the terminal; nothing is asked.
class ConsoleUi : public UiHandler
{
public:
    int notices = 0;
    void notice(NoticeKind, const QString &title, const QString &text, QObject *) override
    {
        ++notices;
        QTextStream err(stderr);
        err.setCodec("UTF-8");
        err << title << ": " << text << "\n";
    }
    bool ask(const QString &question, const QString &) override
    {
        QTextStream err(stderr);
        err.setCodec("UTF-8");
        err << question << QStringLiteral(" — Нет\n");
        return true;
    }
    void openViewer(const QString &, const QString &) override {}
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout), err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    if (args.size() > 2 || (args.size() == 2 && args[1].startsWith('-'))) {
        err << QStringLiteral("Использование: lorva-graph [рабочая папка]\n"
                              "Преобразует uzl.xml, coord.xml и vtv.xml папки в sxema_base.xml "
                              "(протокол create_graph.txt).\n");
        return 2;
    }
    const QDir dir(args.size() == 2 ? args[1] : QDir::currentPath());
    if (!dir.exists()) {
        err << QStringLiteral("Нет папки -") << dir.path() << "\n";
        return 2;
    }
    Lorva_PATH = dir.absolutePath() + "/";

    // the folder's one writer: not while a copy of the program holds it
    WorkDirHolder holder;
    QString why;
    switch (lockWorkingDirectory(Lorva_PATH, &holder, &why)) {
    case WorkDirLock::Taken:
        break;
    case WorkDirLock::Busy:
    case WorkDirLock::OtherHost:
        releaseWorkingDirectory();
        err << QStringLiteral("Рабочую папку ") << dir.absolutePath()
            << QStringLiteral(" занимает копия программы")
            << (holder.named() ? " (" + holder.text() + ")" : QString())
            << QStringLiteral(". Схема не построена.\n");
        return 1;
    case WorkDirLock::NotLockable:
    case WorkDirLock::NotWritable:
        err << why << QStringLiteral(". Схема не построена.\n");
        return 1;
    }

    // what an earlier run (of this command or of the program) left unfinished
    // is settled first, as the program does at its start: the temporary files
    // of writers that have ended go, an interrupted commit is completed
    const FolderRecovery recovered = recoverFolder(dir.absolutePath());
    if (!recovered.completed.isEmpty())
        err << QStringLiteral("Завершена запись, прерванная раньше: ")
            << recovered.completed.join(", ") << "\n";
    if (!recovered.pending.isEmpty()) {
        releaseWorkingDirectory();
        err << QStringLiteral("Прерванная запись нескольких файлов не может быть ни завершена, "
                              "ни отменена (")
            << recovered.pendingReason << QStringLiteral("): ") << recovered.pending.join(", ")
            << QStringLiteral(". Схема не построена.\n");
        return 1;
    }

    ConsoleUi ui;
    setUiHandler(&ui);
    const LoadGraph graph;
    setUiHandler(nullptr);
    releaseWorkingDirectory();

    // a missing or damaged input table: nothing is written
    if (!graph.readProblems().isEmpty()) {
        for (const QString &line : graph.readProblems())
            err << line << "\n";
        err << QStringLiteral("Схема не построена: sxema_base.xml и create_graph.txt оставлены "
                              "без изменений.\n");
        return 1;
    }
    if (!graph.written() || ui.notices > 0) {
        err << QStringLiteral("Схема не записана; протокол: ") << Lorva_PATH
            << "create_graph.txt\n";
        return 1;
    }
    // the "****" lines of the log are remarks on the data
    int remarks = 0;
    QFile log;
    if (openRegularFile(log, Lorva_PATH + "create_graph.txt"))
        for (const QString &line : QString::fromUtf8(log.readAll()).split('\n'))
            remarks += line.trimmed().startsWith("****");
    out << QStringLiteral("Схема записана: ") << Lorva_PATH
        << QStringLiteral("sxema_base.xml; протокол: ") << Lorva_PATH
        << "create_graph.txt";
    if (remarks > 0)
        out << QStringLiteral(" (замечаний: ") << remarks << ")";
    out << "\n";
    return 0;
}
