// One command of the program on a model folder, in a process of its own, as
// the user meets it: the first command after the program has started. Run
// by bench/run-table.sh, which makes the models and prints the table.
//
//   QT_QPA_PLATFORM=offscreen bench_command <folder> <command>
//
// The folder holds a model made by bench_bigmodel (one district). Commands:
//   district    the district window's loss calculation
//   enterprise  the enterprise window's loss calculation
//   centre      the supply-centre window's loss calculation
//   feeder      the feeder window's loss calculation
//   district-param  the district window's parameter report
//   regime      the feeder window's regime display ("Схема фидера"); the
//               feeder gets a stored scheme first (by a process of its own)
//   sections    the feeder window's sections table ("Информация об участках
//               фидера")
//   preview     the print preview of the district's loss page ("Потери в
//               сети 0,4-20 кВ ..." of html/, written by a district run
//               before), opened whole in its viewer: until the preview's
//               first page is drawn (whole), then until all its pages are
//               laid out (all, its page count pages, the longest round of
//               the event loop meanwhile gapall; after 600 s it stops
//               waiting and gives allover=600 in place of all)
//
// The object is given by its keys (run-table.sh gives the 2,000-section
// feeder for the feeder's commands), else the first of its kind.
//
// Before the command a process of its own reads every table once, so that
// the large ones have the index the program keeps beside them, as an
// earlier session leaves them (keepTableIndexes in BigModel.h).
//
// It measures the floor P of the folder (BigModel.h) just before the
// command, runs the command through its real window with the viewers it
// opens, then lets the event loop run until every page is whole, and
// prints one line of key=value figures (seconds):
//   p        the floor
//   total    the command, until it returned (its viewers shown)
//   whole    until every page it opened is whole
//   gap      the longest time the program let no events through, from the
//            command's start until the pages are whole (FreezeMeter.h)
//   gapwait  the same while a waiting window was up
//   gapfree  the same while none was (the pages loading after the
//            command, and any step of the command outside its waiting window)
//   cpu      the processor time of the process (all its threads) from the
//            command's start until its pages are whole
//   peak     the process's peak memory (bytes) from the command's start
// and, after "where=", the moments that began and ended the longest gap.
// A command that cannot do its work (no model or no html/ folder in the
// folder, a warning or error shown, no page or display opened) prints
// "refused: <reason>" in place of the figures and ends with status 1.
#include "BigModel.h"
#include "CDlgFID.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CDlgTblUchFID.h"
#include "CDlgZP.h"
#include "CRegimShow.h"
#include "CViewHtml.h"
#include "PrintPreview.h"
#include "CreateSxem.h"
#include "FreezeMeter.h"
#include "Globals.h"
#include "LevelWindowHost.h"
#include "TableXml.h"
#include "SliceRelease.h"

#include <QApplication>
#include <QDirIterator>
#include <QPushButton>
#include <QScrollArea>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <functional>

namespace {

class Host : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

// The keys of the first row of a table (npes, nres, ... as many as n), or
// of the first row with lead keys when given.
QStringList firstKeys(const QString &base, const QStringList &attrs, const QString &elem, int n,
                      const QStringList &lead = {})
{
    for (const QStringList &row : ReadShablonXML(base, attrs, elem))
        if (row.mid(0, lead.size()) == lead)
            return row.mid(0, n);
    return {};
}

// Why the folder cannot take the command: no model tables, or no html/
// folder to write the pages into; empty when it can.
QString folderProblem(const QString &folder)
{
    for (const QString &table : modelTableFiles(folder))
        if (!QFileInfo(table).isFile())
            return "no model table " + table;
    const QFileInfo html(folder + "/html");
    if (!html.isDir() || !html.isWritable())
        return "no writable html folder in " + folder + " for the pages";
    return QString();
}

// The stored scheme of the feeder of keys, laid out and saved when there is
// none (bench_command <folder> make-scheme <keys>, a process of its own, so
// that the command's process reads the tables first).
int makeScheme(const QStringList &keys)
{
    enterObject(keys);
    if (!ReadSxem().m_Nodes.isEmpty())
        return 0;
    SxemaFid s = CreateSxem(1);
    s.m_Key = keys.mid(0, 4) << "RGB(232,252,232)";
    return saveSxemaXML(s, false) ? 0 : 1;
}

// The print preview of the district's loss page, its viewer opened and its
// page whole first: the time until the preview's first page is drawn.
int previewCommand(const QString &folder, QTextStream &out)
{
    QString page;
    QDirIterator it(folder + "/html", {QString::fromUtf8("Потери в сети 0,4-20 кВ *.html")}, QDir::Files);
    qint64 largest = -1;
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.size() > largest) {
            largest = file.size();
            page = file.completeBaseName();
        }
    }
    if (page.isEmpty()) {
        out << "refused: no district loss page in " << folder << "/html (run the district first)\n";
        return 1;
    }
    FreezeMeter ui;
    setUiHandler(&ui);
    ui.openViewer(page, "html");
    loadToEnd(ui.viewers);
    settleLayout(ui.viewers);
    QPointer<CViewHtml> v = ui.viewers.value(0);
    if (!v || !v->isFullyLoaded()) {
        out << "refused: the page did not open whole\n";
        return 1;
    }
    const double p = floorSeconds(folder, 3);
    ui.start();
    const double t0 = benchNow();
    v->m_PreviewButton->click();
    ui.mark();
    CPrintPreview *preview = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *pv = qobject_cast<CPrintPreview *>(w))
            if (pv->isVisible())
                preview = pv;
    if (!preview) {
        out << "refused: no preview opened\n";
        return 1;
    }
    // drawn: the pages' widget painted once its first page is ready (a
    // window not shown yet on the screen paints only once it is)
    struct PaintSeen : QObject
    {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            seen = seen || event->type() == QEvent::Paint;
            return false;
        }
    } painted;
    auto *scroll = preview->findChild<QScrollArea *>();
    if (!scroll || !scroll->widget()) {
        out << "refused: no pages in the preview\n";
        return 1;
    }
    while (preview->readyPages() <= 0)
        QCoreApplication::processEvents();
    scroll->widget()->installEventFilter(&painted);
    preview->repaint();
    while (!painted.seen)
        QCoreApplication::processEvents();
    scroll->widget()->removeEventFilter(&painted);
    const double first = benchNow() - t0;
    // the rest of the pages laid out from the event loop, a step a round
    const QPointer<CPrintPreview> alive(preview);
    double gapAll = 0;
    constexpr double kAllLimit = 600;
    while (alive && !preview->isLaidOut() && benchNow() - t0 < kAllLimit) {
        const double round = benchNow();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gapAll = std::max(gapAll, benchNow() - round);
    }
    if (!alive) {
        out << "refused: the preview closed\n";
        return 1;
    }
    const double all = benchNow() - t0;
    auto fmt = [](double x) { return QString::number(x, 'f', 3); };
    out << "command=preview p=" << fmt(p) << " total=" << fmt(first) << " whole=" << fmt(first)
        << (preview->isLaidOut() ? " all=" : " allover=") << fmt(preview->isLaidOut() ? all : kAllLimit)
        << " gapall=" << fmt(gapAll)
        << " gap=" << fmt(ui.longest) << " pages=" << preview->readyPages()
        << " orientation=" << (preview->orientation() == QPageLayout::Landscape ? "landscape" : "portrait")
        << "\n";
    delete preview;
    ui.closeViewers();
    setUiHandler(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    QApplication app(argc, argv);
    benchNow();
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "usage: bench_command <folder> district|district-param|enterprise|centre|feeder|regime|sections [keys]\n";
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    const QString command = args[2];
    QDir::setCurrent(folder);
    Lorva_PATH = folder + "/";
    const QString problem = folderProblem(folder);
    if (!problem.isEmpty()) {
        out << "refused: " << problem << "\n";
        return 1;
    }
    setBenchSettings();
    if (command == "make-scheme")
        return makeScheme(args.value(3).split(','));
    if (command == "index") {
        keepTableIndexes(folder);
        return 0;
    }
    if (command == "preview")
        return previewCommand(folder, out);

    // the object the command works on: the district and, in it, the centre
    // and feeder bench_bigmodel names (the one calculated in its benchmarks)
    const QString object = args.value(3);
    QStringList keys = object.split(',', Qt::SkipEmptyParts);
    const int depth = command == "enterprise"                                 ? 1
                      : command == "district" || command == "district-param" ? 2
                      : command == "centre"                                   ? 3
                                                                              : 4;
    if (keys.size() < depth) {
        // no object given: the first of its kind in the tables
        keys = depth == 4 ? firstKeys("fider", attrFid, "FIDER", 4)
                          : firstKeys("zentr", attrZP, "ZP", 3);
    }
    keys = keys.mid(0, depth);
    if (keys.size() < depth) {
        out << "refused: no object for " << command << " in " << folder << "\n";
        return 1;
    }
    // the tables' indexes as an earlier session leaves them (a copy of the
    // folder by hard links, as bench_model_command makes, changed the
    // tables' inode times)
    QProcess::execute(QCoreApplication::applicationFilePath(), {folder, "index"});
    if (command == "regime"
        && QProcess::execute(QCoreApplication::applicationFilePath(),
                             {folder, "make-scheme", keys.join(',')}) != 0) {
        out << "refused: no stored scheme of the feeder " << keys.join(',') << "\n";
        return 1;
    }

    Host host;
    FreezeMeter ui;
    setUiHandler(&ui);
    std::function<void()> run;
    std::unique_ptr<QWidget> window;
    enterObject(keys);
    UNOM = 10;
    if (command == "district") {
        auto *w = new CDlgRES(keys.join(','), &host, &host);
        window.reset(w);
        run = [w] { QMetaObject::invokeMethod(w, "slot_CalcRES"); };
    } else if (command == "district-param") {
        auto *w = new CDlgRES(keys.join(','), &host, &host);
        window.reset(w);
        run = [w] { QMetaObject::invokeMethod(w, "slot_ParamRES"); };
    } else if (command == "enterprise") {
        auto *w = new CDlgPES(keys.join(','), &host, &host);
        window.reset(w);
        run = [w] { QMetaObject::invokeMethod(w, "slot_CalcPES"); };
    } else if (command == "centre") {
        auto *w = new CDlgZP(keys.join(','), &host, &host);
        window.reset(w);
        run = [w] { QMetaObject::invokeMethod(w, "slot_Exec"); };
    } else if (command == "feeder") {
        auto *w = new CDlgFID(keys.join(','), &host, &host);
        window.reset(w);
        run = [w] { QMetaObject::invokeMethod(w, "slot_Calc"); };
    } else if (command == "regime") {
        setRegimeDisplayFactory(createRegimeDisplay);
        auto *w = new CDlgFID(keys.join(','), &host, &host);
        window.reset(w);
        run = [w] { QMetaObject::invokeMethod(w, "slot_Sxema"); };
    } else if (command == "sections") {
        setFeederSectionsFactory(
            [](QWidget *owner) -> QWidget * { return new CDlgTblUchFID(owner); });
        auto *w = new CDlgFID(keys.join(','), &host, &host);
        window.reset(w);
        run = [w] { QMetaObject::invokeMethod(w, "slot_InfoUCH"); };
    } else {
        out << "unknown command " << command << "\n";
        return 2;
    }
    window->show();
    QApplication::processEvents();

    const QWidgetList before = QApplication::topLevelWidgets();
    const double p = floorSeconds(folder, 3);
    resetPeakResident();
    const double cpu0 = processSeconds();
    ui.start();
    const double t0 = benchNow();
    run();
    ui.mark();
    const double total = benchNow() - t0;
    // the windows the command opened beside its viewers (the regime display),
    // painted in the first round of the event loop after it
    QVector<QPointer<QWidget>> opened;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w->isVisible() && !qobject_cast<CViewHtml *>(w))
            opened << w;
    if (!opened.isEmpty()) {
        const double shown = benchNow();
        QApplication::processEvents();
        const double paint = benchNow() - shown;
        if (paint > ui.longest) {
            ui.longest = paint;
            ui.longestBefore = "the first paint of the window opened";
        }
        ui.longestFree = std::max(ui.longestFree, paint);
    }
    // the pages come in from the event loop: a round at a time until whole,
    // each round's time a gap (what it does is done before it repaints)
    ui.pass("command returned");
    const double loadGap = loadToEnd(ui.viewers);
    const double whole = benchNow() - t0;
    const double cpu = processSeconds() - cpu0;
    const qint64 peak = peakResidentBytes();
    if (loadGap > ui.longest) {
        ui.longest = loadGap;
        ui.longestBefore = "a round of the event loop loading the pages";
    }
    ui.longestFree = std::max(ui.longestFree, loadGap);

 // a figure of a command that did not do its work is none
    QString refusal;
    int pages = 0;
    for (const auto &v : qAsConst(ui.viewers))
        pages += v && v->filePath().endsWith(".html") ? 1 : 0;
    if (!ui.failures.isEmpty())
        refusal = "the command failed: " + ui.failures.join(" / ");
    else if (command == "regime" && opened.isEmpty())
        refusal = "no regime display opened";
    else if (command == "sections" && opened.isEmpty())
        refusal = "no sections table opened";
    else if (command != "regime" && command != "sections" && pages == 0)
        refusal = "no page opened";
    if (!refusal.isEmpty()) {
        out << "refused: " << refusal.left(400).replace('\n', ' ') << "\n";
        ui.closeViewers();
        for (const auto &w : qAsConst(opened))
            delete w.data();
        window.reset();
        setUiHandler(nullptr);
        return 1;
    }

    auto fmt = [](double v) { return QString::number(v, 'f', 3); };
    out << "command=" << command << " p=" << fmt(p) << " total=" << fmt(total)
        << " whole=" << fmt(whole) << " gap=" << fmt(ui.longest)
        << " gapwait=" << fmt(ui.longestWaiting) << " gapfree=" << fmt(ui.longestFree)
        << " cpu=" << fmt(cpu) << " peak=" << peak << " viewers=" << ui.viewers.size()
        << " where=" << ui.longestBefore << "\n";
    for (const QString &n : qAsConst(ui.notices))
        if (!n.startsWith(QString::fromUtf8("Информация")))
            out << "notice: " << n.left(200).replace('\n', ' ') << "\n";
    if (!ui.longestEnds.isEmpty())  // LORVA_FREEZE_ENDS=1
        fprintf(stderr, "%s", ui.longestEnds.constData());
    ui.closeViewers();
    for (const auto &w : qAsConst(opened))
        delete w.data();
    window.reset();
    setUiHandler(nullptr);
    return 0;
}
