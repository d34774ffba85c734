// The district data entry on a large district: opening it, clicking feeders
// and centres, exporting and importing the transformer workbook, saving,
// closing it (the longest time the event loop waits until its rows are
// freed, and whether a waiting window showed).
// Figures are multiples of R, reading every model table once with the
// program's reader in the same run, and of reading the workbook imported.
// R and the opening are each the median of five: every opening reads the
// tables anew (a blank line added behind uch_fid's root before each makes
// the file one not read before).
//
//   bench_entry [feeders [tp-rows]]     (default 3000 feeders in one district,
//                                        an import of 60000 transformer rows)
//
// Peak memory is measured in child processes (bench_entry --memory reader|open
// folder npes nres), each from its own start.
#include "BigModel.h"
#include "CDlgVvodRES.h"
#include "DistrictRowsModel.h"
#include "Globals.h"
#include "QuietUi.h"
#include "SliceRelease.h"
#include "ReportFiles.h"
#include "TableXml.h"
#include "TpWorkbook.h"
#include "Xlsx.h"
#include "SliceRelease.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

struct T {
    const char *base;
    QStringList attrs;
    const char *elem;
};

QVector<T> modelTables()
{
    return {{"pes", attrPES, "PES"},           {"res", attrRES, "RES"},
            {"zentr", attrZP, "ZP"},           {"fider", attrFid, "FIDER"},
            {"uch_fid", attrUchFid, "UCH_FID"}, {"fider04", attrFid04, "FID04"},
            {"uch_04", attrUch04, "UCH_04"}};
}

// Child: the peak memory one action adds to a started process.
int memoryChild(const QStringList &args)
{
    QuietUi quiet;
    setUiHandler(&quiet);
    QDir::setCurrent(args[3]);
    Lorva_PATH = args[3] + "/";
    const qint64 base = peakResidentBytes();
    if (args[2] == "reader") {
        QVector<TableRows> held;
        for (const T &t : modelTables())
            held.append(ReadShablonXML(t.base, t.attrs, t.elem));
    } else {
        NPES = args[4];
        NRES = args[5];
        auto *dlg = new CDlgVvodRES(nullptr);
        dlg->show();
        QApplication::processEvents();
        delete dlg;
    }
    printf("peak %lld\n", (long long)(peakResidentBytes() - base));
    setUiHandler(nullptr);
    return 0;
}

qint64 childPeak(const QString &what, const QString &folder, const QStringList &district)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            QStringList{"--memory", what, folder} + district);
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    const int at = out.indexOf("peak ");
    return at < 0 ? 0 : out.mid(at + 5).trimmed().toLongLong();
}

QString fmt(double v, int decimals = 2)
{
    return QString::number(v, 'f', decimals);
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Counts the waiting windows opened.
class CountingUi : public QuietUi
{
public:
    int windows = 0;
    void waitBegin(const QString &) override { ++windows; }
};

// "least–most" of a few timings
QString range(const QVector<double> &v)
{
    if (v.isEmpty())
        return QString();
    const auto [least, most] = std::minmax_element(v.begin(), v.end());
    return fmt(*least, 3) + QString::fromUtf8("–") + fmt(*most, 3);
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--memory" && args.size() >= 6)
        return memoryChild(args);
    const int feeders = args.size() > 1 ? args[1].toInt() : 3000;
    const int tpRows = args.size() > 2 ? args[2].toInt() : 60000;
    CountingUi quiet;
    setUiHandler(&quiet);
    QTextStream out(stdout);

    QTemporaryDir dir;
    BigModelOptions o;
    o.feeders = feeders;
    o.feedersPerCentre = 10;
    o.centresPerDistrict = std::max(1, feeders / o.feedersPerCentre);  // one district
    const BigModel m = makeBigModel(dir.path(), o);
    if (!m.ok) {
        out << "could not write the model\n";
        return 1;
    }
    QDir::setCurrent(dir.path());
    Lorva_PATH = dir.path() + "/";
    out << m.districts << " district(s), " << m.feeders << " feeders, " << m.sections
        << " sections, " << fmt(m.tableBytes / 1048576.0, 1) << " MB of tables\n";

    // R: every model table read once, five times
    QVector<double> rs;
    for (int k = 0; k < 5; ++k) {
        QVector<TableRows> held;
        rs << secondsOf([&] {
            for (const T &t : modelTables())
                held.append(ReadShablonXML(t.base, t.attrs, t.elem));
        });
    }
    const double r = median(rs);
    const QStringList district{m.district.value(0), m.district.value(1)};
    const qint64 readerPeak = childPeak("reader", dir.path(), district);
    const qint64 openPeak = childPeak("open", dir.path(), district);
    out << "R = " << fmt(r, 3) << " s (" << range(rs) << "), reader's peak memory "
        << fmt(readerPeak / 1048576.0, 0) << " MB\n";

    NPES = district[0];
    NRES = district[1];
    CDlgVvodRES *dlg = nullptr;
    QVector<double> opens;
    for (int k = 0; k < 5; ++k) {
        if (dlg) {
            delete dlg;
            QFile uch("uch_fid.xml");
            if (uch.open(QIODevice::Append))
                uch.write("\n");
        }
        opens << secondsOf([&] {
            dlg = new CDlgVvodRES(nullptr);
            dlg->show();
            QApplication::processEvents();
        });
    }
    const double open = median(opens);
    out << "open: " << fmt(open, 3) << " s (" << range(opens) << ") = " << fmt(open / r)
        << " R (target <= 1.5 R); "
        << dlg->modelZP()->rows().size() << " centres, " << dlg->modelFid()->rows().size()
        << " feeders, " << dlg->modelTR()->rows().size() << " sections held\n";
    out << "open peak memory: " << fmt(openPeak / 1048576.0, 0) << " MB = "
        << fmt(double(openPeak) / std::max<qint64>(1, readerPeak)) << " x the reader's (target <= 2)\n";

    // clicks: every feeder of a few centres, then the centres
    QVector<double> fidClicks, zpClicks;
    for (int c = 0; c < std::min(dlg->tableZP->model()->rowCount(), 30); c += 3) {
        zpClicks << secondsOf([&] {
            dlg->slot_RowChanged(c, 0);
            QApplication::processEvents();
        });
        for (int f = 0; f < dlg->tableFid->model()->rowCount(); ++f)
            fidClicks << secondsOf([&] {
                dlg->slot_FiderRowChanged(f, 0);
                QApplication::processEvents();
            });
    }
    const double fidMax = fidClicks.isEmpty() ? 0 : *std::max_element(fidClicks.begin(), fidClicks.end());
    out << "feeder click: median " << fmt(median(fidClicks) * 1000, 1) << " ms, max "
        << fmt(fidMax * 1000, 1) << " ms over " << fidClicks.size() << " (target <= 50 ms); centre click median "
        << fmt(median(zpClicks) * 1000, 1) << " ms\n";

    // the transformer workbook: exported, cut to tp-rows rows, read, imported
    const double exportTime = secondsOf([&] { dlg->slot_ExportTP(); });
    const int imported = editTransformerWorkbook(dlg->tpXlsxPath(), tpRows);
    xlsx::Workbook check;
    const double readBook = secondsOf([&] { xlsx::Workbook::load(dlg->tpXlsxPath(), &check); });
    const double import = secondsOf([&] { dlg->slot_ImportTP(); });
    out << "export of the transformers: " << fmt(exportTime, 3) << " s\n";
    out << "import of " << imported << " transformer rows: " << fmt(import, 3) << " s = "
        << fmt(import / readBook) << " x reading that workbook (" << fmt(readBook, 3)
        << " s; target <= 2)\n";
    const double save = secondsOf([&] { dlg->slot_saveVtv(); });
    out << "save of the imported energies (zentr, fider, uch_fid as one commit where changed): "
        << fmt(save, 3) << " s = " << fmt(save / r) << " R\n";

    // closing: the window goes and its rows are freed; each pass of the
    // event loop (the deletion the window asked for included) is timed
    QPointer<CDlgVvodRES> closing = dlg;
    const int windowsBefore = quiet.windows;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    auto pass = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    dlg->close();
    pass();
    int passes = 0;
    while (closing || rowsAwaitingRelease() > 0) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pass();
        ++passes;
    }
    out << "close: " << fmt(clock.nsecsElapsed() / 1e9, 3) << " s in " << passes
        << " passes of the event loop, the longest " << fmt(longest / 1e9, 3)
        << " s (target <= 1 s); waiting windows: " << quiet.windows - windowsBefore << "\n";
    setUiHandler(nullptr);
    return 0;
}
