// Report pages and the program's freezes on the large model.
//
//   QT_QPA_PLATFORM=offscreen bench_pages [megabytes [folder]] [--runs n]
//   QT_QPA_PLATFORM=offscreen bench_pages --page file.html [--runs n]
//
// --runs: how often the district's loss calculation, the opening of the
// largest page and its preview are measured (default 3); their medians
// follow, also as multiples of the floor P, and the processor time they
// took (all threads; a figure that other work on the machine changes little).
// --open-only: the page is only opened, not previewed or printed.
//
// Makes the large model of BigModel.h as one district (3,000 feeders at the
// default 160 MB), measures the floor P and R (every model table read once
// with the program's reader), then runs the district's loss calculation and
// its parameter report, a supply centre's calculation and short circuits
// and one feeder's calculation through the windows' code, each with the
// viewers it opens, and prints per command its time and its longest freeze:
// the longest time between two moments the program lets events through (a
// step of the waiting window, which lets them through every 100 ms, a
// viewer opened, the start and the end), and afterwards the longest gap of
// the event loop while the shown pages finish their layout. Last it opens
// the largest page again: the time until it is shown (the viewer's
// constructor returned with the first screen laid out), per megabyte and as
// a share of R, and its longest freeze; the time until the whole page is
// there (the other pieces added from the event loop) and the longest gap
// between two rounds of the loop meanwhile; the time until its layout is
// done and the longest gap until then; then its print
// preview: the time until its first page is drawn, turned to the other
// orientation until the first page is drawn again, and until all its pages
// are laid out; and its printing into a PDF file, each with its longest
// freeze (the longest gap between two rounds of the event loop). --page
// does only the last part, for a page made before (with P when the page's
// model is still beside its folder html).
#include "BigModel.h"
#include "CDlgRES.h"
#include "CViewHtml.h"
#include "FreezeMeter.h"
#include "Globals.h"
#include "HtmlReport.h"
#include "LevelWindowHost.h"
#include "ParamReports.h"
#include "PrintPreview.h"
#include "TableXml.h"
#include "UiSeam.h"
#include "WindowEngine.h"
#include "SliceRelease.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

double now() { return benchNow(); }

// Processor seconds of this process so far, all threads.
double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

class NoHost : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

void closeViewers(FreezeMeter &ui) { ui.closeViewers(); }

QString fmt(double v, int decimals = 2) { return QString::number(v, 'f', decimals); }

// The longest time the event loop did not run a round while fn ran: a
// timer of 10 ms notes every round it gets.
double longestGap(const std::function<void()> &fn)
{
    double last = now(), longest = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, now() - last);
        last = now();
    });
    tick.start();
    fn();
    return std::max(longest, now() - last);
}

double median(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// " = 1.23 P" when p is known.
QString inP(double seconds, double p)
{
    return p > 0 ? " = " + fmt(seconds / p) + " P" : QString();
}

// Opens the page of the folder html `runs` times, then previews it (as it
// opens and turned) `runs` times and prints it; r: the reading of the
// model's tables, p: the floor (0: not known).
void openLargest(FreezeMeter &ui, const QString &page, double mb, double r, double p, int runs,
                 bool print, QTextStream &out)
{
    out << "\npage \"" << page << "\": " << fmt(mb) << " MB\n";
    QVector<double> shownTimes, wholeTimes, wholeGaps, wholeCpu;
    for (int run = 0; run < runs; ++run) {
        ui.start();
        const double c0 = cpuNow();
        const double t0 = now();
        ui.openViewer(page, "html");
        const double shown = ui.openedAt - t0;
        const QPointer<CViewHtml> v = ui.viewers.value(0);
        const int first = ui.openedPieces, pieces = v ? v->pieceCount() : 0;
        const double loadGap = loadToEnd(ui.viewers);
        const double loaded = now() - t0;
        wholeCpu << cpuNow() - c0;
        const double gap = settleLayout(ui.viewers);
        const double laidOut = now() - t0 - 0.5;  // less the quiet half second
        out << "shown in " << fmt(shown) << " s = " << fmt(shown / mb) << " s per MB";
        if (r > 0)
            out << " = " << fmt(shown / r) << " R";
        out << " (" << first << " of " << pieces << " pieces); longest freeze " << fmt(ui.longest)
            << " s\n  whole page in " << fmt(loaded) << " s, longest gap " << fmt(loadGap)
            << " s; layout done in " << fmt(laidOut) << " s, longest gap " << fmt(gap) << " s\n";
        out.flush();
        shownTimes << shown;
        wholeTimes << loaded;
        wholeGaps << loadGap;
        if (run < runs - 1)
            ui.closeViewers();
    }
    out << "median: shown in " << fmt(median(shownTimes)) << " s, whole page in "
        << fmt(median(wholeTimes)) << " s" << inP(median(wholeTimes), p) << " (cpu "
        << fmt(median(wholeCpu)) << " s), longest gap while loading " << fmt(median(wholeGaps))
        << " s\n";
    CViewHtml *v = ui.viewers.value(0);
    if (!v || !print) {
        ui.closeViewers();
        return;
    }
    // the preview: until its first page is drawn, then turned to the other
    // orientation until its first page is drawn again, then until all its
    // pages are laid out; closed
    QVector<double> previewTimes[2], previewGaps[2], previewCpu[2], wholeLayout[2];
    for (int run = 0; run < runs; ++run)
        for (const bool turn : {false, true}) {
            int pages = -1;
            double shownAt = -1, cpuShown = -1, turnedAt = -1, laidOutAt = -1;
            const double c0 = cpuNow();
            const double t0 = now();
            const double gap = longestGap([&] {
                v->m_PreviewButton->click();
                CPrintPreview *preview = nullptr;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *p = qobject_cast<CPrintPreview *>(w))
                        if (p->isVisible())
                            preview = p;
                if (!preview)
                    return;
                auto firstPageDrawn = [&] {
                    while (preview->readyPages() == 0)
                        QCoreApplication::processEvents();
                    preview->repaint();
                };
                firstPageDrawn();
                shownAt = now();
                cpuShown = cpuNow() - c0;
                if (turn) {
                    preview->turn(preview->orientation() == QPageLayout::Landscape
                                      ? QPageLayout::Portrait
                                      : QPageLayout::Landscape);
                    firstPageDrawn();
                    turnedAt = now();
                }
                while (!preview->isLaidOut())
                    QCoreApplication::processEvents();
                laidOutAt = now();
                pages = preview->pageCount();
                preview->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            });
            const double shown = (shownAt < 0 ? now() : shownAt) - t0;
            out << (turn ? "preview turned: " : "preview: ") << pages << " pages, first shown in "
                << fmt(shown) << " s" << inP(shown, p);
            if (turn)
                out << ", turned and shown in " << fmt(turnedAt - t0) << " s" << inP(turnedAt - t0, p);
            out << ", all laid out in " << fmt(laidOutAt - t0) << " s; longest freeze " << fmt(gap)
                << " s\n";
            out.flush();
            previewTimes[turn] << (turn ? turnedAt - t0 : shown);
            previewGaps[turn] << gap;
            previewCpu[turn] << cpuShown;
            wholeLayout[turn] << laidOutAt - t0;
        }
    out << "median: preview shown in " << fmt(median(previewTimes[0])) << " s"
        << inP(median(previewTimes[0]), p) << " (cpu " << fmt(median(previewCpu[0]))
        << " s, all laid out in " << fmt(median(wholeLayout[0])) << " s, longest freeze "
        << fmt(median(previewGaps[0])) << " s); shown and turned in "
        << fmt(median(previewTimes[1])) << " s" << inP(median(previewTimes[1]), p)
        << " (all laid out in " << fmt(median(wholeLayout[1])) << " s, longest freeze "
        << fmt(median(previewGaps[1])) << " s)\n";
    QTemporaryDir pdfDir;
    const double c0 = cpuNow();
    const double t0 = now();
    const double gap = longestGap([&] {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfDir.filePath("page.pdf"));
        v->printTo(&printer);
    });
    out << "printed into a PDF file in " << fmt(now() - t0) << " s" << inP(now() - t0, p)
        << " (cpu " << fmt(cpuNow() - c0) << " s); longest freeze " << fmt(gap) << " s\n";
    ui.closeViewers();
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    QApplication app(argc, argv);
    benchNow();
    QStringList args = app.arguments();
    int runs = 3;
    const int runsAt = args.indexOf("--runs");
    if (runsAt > 0) {
        runs = std::max(1, args.value(runsAt + 1).toInt());
        args.erase(args.begin() + runsAt, args.begin() + std::min(runsAt + 2, int(args.size())));
    }
    const bool print = !args.contains("--open-only");
    args.removeAll("--open-only");
    QTextStream out(stdout);
    if (args.value(1) == "--page") {
        const QFileInfo file(args.value(2));
        Lorva_PATH = file.absoluteDir().absolutePath() + "/../";
        // the floor of the model the page was made from, when its tables are there
        const bool tables = QFileInfo::exists(Lorva_PATH + "uch_fid.xml");
        const double p = tables ? floorSeconds(Lorva_PATH) : 0;
        if (tables)
            out << "P = " << fmt(p, 3) << " s\n";
        FreezeMeter ui;
        setUiHandler(&ui);
        openLargest(ui, file.completeBaseName(), file.size() / 1048576.0, 0, p, runs, print, out);
        setUiHandler(nullptr);
        return 0;
    }
    const double megabytes = args.size() > 1 ? args[1].toDouble() : 160;
    QTemporaryDir temp;
    const QString folder = args.size() > 2 ? QDir(args[2]).absolutePath() : temp.path();
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    Lorva_PATH = folder + "/";

    BigModelOptions o = BigModelOptions::ofSize(megabytes);
    o.centresPerDistrict = (o.feeders + o.feedersPerCentre - 1) / o.feedersPerCentre;
    const BigModel m = makeBigModel(folder, o);
    if (!m.ok) {
        out << "could not write the model into " << folder << "\n";
        return 1;
    }
    out << m.districts << " district, " << m.centres << " centres, " << m.feeders
        << " feeders, " << fmt(m.tableBytes / 1048576.0, 1) << " MB of tables\n";
    const double p = floorSeconds(folder);
    const double r = secondsOf([] {
        ReadShablonXML("pes", attrPES, "PES");
        ReadShablonXML("res", attrRES, "RES");
        ReadShablonXML("zentr", attrZP, "ZP");
        ReadShablonXML("fider", attrFid, "FIDER");
        ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
        ReadShablonXML("fider04", attrFid04, "FID04");
        ReadShablonXML("uch_04", attrUch04, "UCH_04");
    });
    out << "P = " << fmt(p, 3) << " s, R = " << fmt(r, 3) << " s\n\n";
    out << "command                          time, s   longest freeze, s   steps   layout gap, s\n";
    out.flush();

    FreezeMeter ui;
    setUiHandler(&ui);
    pMec = "1";
    pYear = "2025";
    TmRas = 31;
    NamePeriod = "Январь 2025 г.";
    pT_sr = -8.5;
    pk_Nagr = 1.0;

    // the time of the command; whole: until its pages are whole as well
    double cpu = 0, cpuWhole = 0;  // of the last command, and with its pages whole
    auto measure = [&](const QString &name, const std::function<void()> &command,
                       double *whole = nullptr, double *wholeGap = nullptr) {
        ui.start();
        const double c0 = cpuNow();
        const double t0 = now();
        command();
        ui.mark();
        const double t = now() - t0;
        cpu = cpuNow() - c0;
        const double loadGap = loadToEnd(ui.viewers);
        cpuWhole = cpuNow() - c0;
        if (whole)
            *whole = now() - t0;
        if (wholeGap)
            *wholeGap = loadGap;
        const double gap = std::max(loadGap, settleLayout(ui.viewers));
        out << name.leftJustified(32) << fmt(t).rightJustified(8) << fmt(ui.longest).rightJustified(20)
            << QString::number(ui.steps).rightJustified(8) << fmt(gap).rightJustified(16) << "\n";
        out.flush();
        closeViewers(ui);
        return t;
    };

    const QStringList d = m.district, c = m.centre, f = m.calcFeeder;
    NoHost host;
    QVector<double> calcTimes, calcWhole, calcGaps, calcCpu, calcCpuWhole;
    for (int run = 0; run < runs; ++run) {
        double whole = 0, gap = 0;
        calcTimes << measure("district loss calculation", [&] {
            NPES = d[0];
            NRES = d[1];
            UROV = 1;
            CDlgRES w(d[0] + "," + d[1], &host);
            w.CalcRES->click();
        }, &whole, &gap);
        calcWhole << whole;
        calcGaps << gap;
        calcCpu << cpu;
        calcCpuWhole << cpuWhole;
    }
    out << "median: district loss calculation " << fmt(median(calcTimes)) << " s"
        << inP(median(calcTimes), p) << " (cpu " << fmt(median(calcCpu))
        << " s), its pages whole after " << fmt(median(calcWhole)) << " s"
        << inP(median(calcWhole), p) << " (cpu " << fmt(median(calcCpuWhole))
        << " s; longest gap while they load " << fmt(median(calcGaps)) << " s)\n";
    measure("district parameter report", [&] { writeResParamReport(d[0], d[1], "РЭС"); });
    auto engine = [&](EngineRequest::Kind kind, const QString &nfid, int mode) {
        NPES = c[0];
        NRES = c[1];
        NZP = c[2];
        NFID = nfid.isEmpty() ? NFID : nfid;
        UNOM = 10;
        pT_RES = -8.5;
        EngineRequest q;
        q.kind = kind;
        q.nfid = nfid;
        q.mode = mode;
        q.ib = 6400;
        runEngine(q);
    };
    measure("supply centre calculation", [&] { engine(EngineRequest::MeanLoad, QString(), 0); });
    measure("supply centre short circuits", [&] { engine(EngineRequest::ShortCircuit, QString(), 0); });
    measure("one feeder's calculation", [&] { engine(EngineRequest::MeanLoad, f[3], 1); });

    // the largest page, opened again, previewed and printed
    QString largest;
    qint64 largestBytes = 0;
    QDirIterator it(folder + "/html", {"*.html"}, QDir::Files);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.size() > largestBytes) {
            largestBytes = file.size();
            largest = file.completeBaseName();
        }
    }
    openLargest(ui, largest, largestBytes / 1048576.0, r, p, runs, print, out);
    for (const QString &n : qAsConst(ui.notices))
        out << "notice: " << n << "\n";
    out << "P again at the end = " << fmt(floorSeconds(folder), 3) << " s\n";
    setUiHandler(nullptr);
    return 0;
}
