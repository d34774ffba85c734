// Opening the data-entry table dialogs on large tables.
//
//   QT_QPA_PLATFORM=offscreen bench_tables [rows [dialog]]
//
// Writes tables of `rows` rows each (default 50000) into a temporary working
// directory: the wire and the transformer reference books, the load graphs,
// the sections of one feeder, its 0.4 kV lines and the sections of one 0.4 kV
// line, and the district data entry's feeders and sections; then times
// building and showing each dialog (the table filled and laid out), and one
// save of an unchanged dialog (the merge onto a fresh read), as wall-clock
// and processor time (on a busy machine the second is the telling one).
#include "CDlgKatLin.h"
#include "CDlgKatTR.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUch04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CGrafik.h"
#include "TableXml.h"
#include "QuietUi.h"
#include "UiSeam.h"
#include "SliceRelease.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>
#include <functional>

namespace {
// Builds one row in the column order of attrs: a value named in v is taken as it is, any other
// column gets i % 97, so row 100 is filled with "3". A name in v that attrs does not have is
// dropped without notice, so a misspelt column would show up as filler.
QStringList filled(const QStringList &attrs, const QMap<QString, QString> &v, int i)
{
    QStringList r;
    for (const QString &a : attrs)
        r << (v.contains(a) ? v.value(a) : QString::number(i % 97));
    return r;
}

// Calls fixed once for each row index from 0 to n - 1 and saves the rows as one table. Lorva_PATH
// must be set before the first call.
void write(const QString &base, const QStringList &attrs, const QString &elem,
           const QString &root, int n, const std::function<QMap<QString, QString>(int)> &fixed)
{
    TableRows rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows << filled(attrs, fixed(i), i);
    saveShablonXML(base, attrs, elem, root, rows);
}
} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    QApplication app(argc, argv);
    // The dialog filter is the second argument, so choosing a dialog means giving the row count as
    // well.
    const int n = app.arguments().size() > 1 ? app.arguments()[1].toInt() : 50000;
    // only the dialogs whose name contains this text
    const QString only = app.arguments().size() > 2 ? app.arguments()[2] : QString();
    QTextStream out(stdout);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    Lorva_PATH = dir.path() + "/";
    QuietUi silent;
    setUiHandler(&silent);
    // These globals name the current feeder and line, and the tables written below use the same
    // numbers. If one side changes, the rows no longer belong to the current selection.
    NPES = "1";
    NRES = "1";
    NZP = "1";
    NFID = "1";
    NLIN = "1";
    UNOM = 10;

    const QString one = "1";
    write("kat_lin", attrL, "Wire", "net10_WireInfo", n, [](int i) {
        return QMap<QString, QString>{{"name", "АС-" + QString::number(i)}, {"KL", "0"},
                                      {"Material", "1"}};
    });
    write("kat_tr", attrTR, "Trans", "net10_TransInfo", n, [](int i) {
        return QMap<QString, QString>{{"name", "ТМ-" + QString::number(i)}, {"unom", "10"}};
    });
    // Makes 25 columns: nom, then t1 to t24.
    QStringList graf{"nom"};
    for (int h = 1; h <= 24; ++h)
        graf << "t" + QString::number(h);
    write("grafiki", graf, "nomgr", "grafiki", n,
          [](int i) { return QMap<QString, QString>{{"nom", QString::number(i + 1)}}; });
    write("res", attrRES, "RES", "net10_RES", 1, [](int) {
        return QMap<QString, QString>{{"npes", "1"}, {"nres", "1"}, {"name", "РЭС"}};
    });
    write("zentr", attrZP, "ZP", "net10_ZP", 1, [](int) {
        return QMap<QString, QString>{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}};
    });
    write("fider", attrFid, "FIDER", "net10_fider", n, [](int i) {
        return QMap<QString, QString>{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"},
                                      {"nfid", QString::number(i + 1)}};
    });
    // Section i runs from node i to node i + 1, so the n rows form one unbranched chain from node
    // 0 to node n. Every fifth row, starting with the first, has tip_el 2. All the rows belong to
    // feeder 1, which puts the whole table into one dialog.
    write("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", n, [](int i) {
        return QMap<QString, QString>{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"},
                                      {"nfid", "1"}, {"tip_el", i % 5 ? "1" : "2"},
                                      {"tip_nagr", "1"}, {"key", QString::number(i + 1)},
                                      {"nyzln", QString::number(i)},
                                      {"nyzlk", QString::number(i + 1)}};
    });
    write("fider04", attrFid04, "FID04", "net10_Fid04", n, [](int i) {
        return QMap<QString, QString>{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"},
                                      {"nfid", "1"}, {"nlin", QString::number(i + 1)},
                                      {"tip_lin", "1"}};
    });
    // Here nlin stays 1 and key counts up, the reverse of fider04, so all n sections fall on a
    // single line.
    write("uch_04", attrUch04, "UCH_04", "net10_uch_04", n, [](int i) {
        return QMap<QString, QString>{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", "1"},
                                      {"nlin", "1"}, {"key", QString::number(i + 1)}};
    });

    auto time = [&](const QString &what, const std::function<QDialog *()> &make,
                    const std::function<void(QDialog *)> &save) {
        // The match is on part of the name and is case-sensitive: "line" runs both 0.4 kV dialogs.
        // With no filter given, every name matches. The tables are all written either way.
        if (!what.contains(only))
            return;
        QElapsedTimer t;
        t.start();
        std::clock_t cpu = std::clock();
        QDialog *d = make();
        d->show();
        // Handles the events that show() has queued, so layout and painting count as part of
        // opening.
        app.processEvents();
        const qint64 open = t.elapsed();
        const qint64 openCpu = (std::clock() - cpu) * 1000 / CLOCKS_PER_SEC;
        // Both clocks start afresh, so the save does not include the opening.
        t.restart();
        cpu = std::clock();
        save(d);
        const qint64 saved = t.elapsed();
        const qint64 savedCpu = (std::clock() - cpu) * 1000 / CLOCKS_PER_SEC;
        // The dialog is deleted by hand on the next line, so Qt must not delete it on close as
        // well. Both times are already taken, and the dialog is gone before the next one is built.
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        delete d;
        out << qSetFieldWidth(24) << Qt::left << what << qSetFieldWidth(0) << " open "
            << qSetFieldWidth(6) << Qt::right << open << qSetFieldWidth(0) << " ms (cpu "
            << qSetFieldWidth(6) << openCpu << qSetFieldWidth(0) << ")   save unchanged "
            << qSetFieldWidth(6) << saved << qSetFieldWidth(0) << " ms (cpu " << qSetFieldWidth(6)
            << savedCpu << qSetFieldWidth(0) << ")\n";
        out.flush();
    };
    out << n << " rows a table\n";
    // The cast is unchecked, so the two functions of each call must name the same class.
    time("wire book", [] { return new CDlgKatLin(nullptr); },
         [](QDialog *d) { static_cast<CDlgKatLin *>(d)->slot_saveLine(); });
    time("transformer book", [] { return new CDlgKatTR(nullptr); },
         [](QDialog *d) { static_cast<CDlgKatTR *>(d)->slot_saveTrans(); });
    time("load graphs", [] { return new CGrafik(nullptr); },
         [](QDialog *d) { static_cast<CGrafik *>(d)->slot_saveGrafik(); });
    time("feeder sections", [] { return new CDlgTblUchFID(nullptr); },
         [](QDialog *d) { static_cast<CDlgTblUchFID *>(d)->slot_saveVtv(); });
    time("0.4 kV lines", [] { return new CDlgTblFid04(nullptr); },
         [](QDialog *d) { static_cast<CDlgTblFid04 *>(d)->slot_saveFid04(); });
    time("0.4 kV line sections", [] { return new CDlgTblUch04(nullptr); },
         [](QDialog *d) { static_cast<CDlgTblUch04 *>(d)->slot_saveVtv(); });
    time("district data entry", [] { return new CDlgVvodRES(nullptr); },
         [](QDialog *d) { static_cast<CDlgVvodRES *>(d)->slot_saveVtv(); });
    // The handler points to a local object, so it is taken out before that object is destroyed.
    setUiHandler(nullptr);
    return 0;
}
