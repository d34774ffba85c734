// lorva-graph: converts the imported graph tables uzl.xml, coord.xml and
// vtv.xml of a working directory (the current one, or the one named) into the
// scheme file sxema_base.xml, with the log create_graph.txt.
#include "Globals.h"
#include "LoadGraph.h"
#include "UiSeam.h"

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

    ConsoleUi ui;
    setUiHandler(&ui);
    LoadGraph graph;
    setUiHandler(nullptr);

    // a missing or damaged input table is a failure; other "****" lines of
    // the log are remarks on the data
    int problems = 0, remarks = 0;
    QFile log(Lorva_PATH + "create_graph.txt");
    if (log.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(log.readAll()).split('\n')) {
            const QString text = line.trimmed();
            if (text.startsWith("**** Отсутствует файл -")
                || text.startsWith("**** Файл прочитан не полностью -")) {
                ++problems;
                err << text << "\n";
            } else if (text.startsWith("****")) {
                ++remarks;
            }
        }
    }
    if (ui.notices > 0 || problems > 0) {
        err << QStringLiteral("Схема не построена из всех таблиц; протокол: ") << Lorva_PATH
            << "create_graph.txt\n";
        return 1;
    }
    out << QStringLiteral("Схема записана: ") << Lorva_PATH
        << QStringLiteral("sxema_base.xml; протокол: ") << Lorva_PATH << "create_graph.txt";
    if (remarks > 0)
        out << QStringLiteral(" (замечаний: ") << remarks << ")";
    out << "\n";
    return 0;
}
