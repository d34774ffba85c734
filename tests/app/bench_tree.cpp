// Benchmark (not a test): a model of 3000 feeders with 100 sections each;
// prints the time of loading the tree, sorting the feeders, pasting and
// deleting a district and writing and loading the exchange file.
#include "CTreeLorva10.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTextStream>

// Takes the row by value and returns it extended with empty strings to n columns, so the generator
// below spells out just the leading cells; a row already n or longer comes back unchanged.
static QStringList padded(QStringList r, int n)
{
    while (r.size() < n)
        r << QString();
    return r;
}

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin; with it no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEnv env;
    TableRows pes{{"1", "ПЭС"}}, res, zp, fid, sections;
    // 10 districts x 30 centres x 10 feeders give the 3000 feeders, and 100 sections each make
    // 300000 section rows.
    for (int r = 1; r <= 10; ++r) {
        const QString nres = QString::number(r);
        res << padded({"1", nres, "РЭС " + nres}, attrRES.size());
        for (int z = 1; z <= 30; ++z) {
            const QString nzp = QString::number(z);
            zp << padded({"1", nres, nzp, "ЦП " + nzp}, attrZP.size());
            for (int f = 1; f <= 10; ++f) {
                const QString nfid = QString::number(f);
                // Names run against the numbers: nfid 1 becomes "Фидер 10" and nfid 10 "Фидер 1".
                fid << padded({"1", nres, nzp, nfid, "Фидер " + QString::number(11 - f)},
                              attrFid.size());
                // Consecutive rows share a value (1-2, 2-3, up to 100-101), so the sections of a
                // feeder form one unbranched chain.
                for (int k = 1; k <= 100; ++k)
                    sections << padded({"1", nres, nzp, nfid, "уч", "", QString::number(k),
                                        QString::number(k + 1), "1", "AC-70", "0.3"},
                                       attrUchFid.size());
            }
        }
    }
    saveShablonXML("pes", attrPES, "PES", "net10_PES", pes);
    saveShablonXML("res", attrRES, "RES", "net10_RES", res);
    saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zp);
    saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fid);
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", sections);
    saveShablonXML("fider04", attrFid04, "FID04", "net10_Fid04", {});
    saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04", {}, true);

    QTextStream out(stdout);
    QElapsedTimer t;
    // Started after the tables are saved, so generating them is not counted; each restart() below
    // returns the time since the previous one and begins the next step.
    t.start();
    CTreeLorva10 tree;
    out << "tree of " << fid.size() << " feeders: " << t.restart() << " ms\n";
    SortObj(3);
    out << "sort feeders: " << t.restart() << " ms\n";
    tree.LoadTree();
    out << "reload tree: " << t.restart() << " ms\n";
    TableRows all = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    out << "read the sections table alone: " << t.restart() << " ms\n";
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", all);
    out << "write it alone: " << t.restart() << " ms\n";
    NPES = "1";
    InsertObj({"1", "1"});
    out << "paste a district (" << sections.size() << " sections): " << t.restart() << " ms\n";
    // The generated districts hold numbers 1 to 10, so 11 addresses the pasted copy.
    DeleteObj(1, "1", "11", "", "");
    out << "delete it again: " << t.restart() << " ms\n";
    CreateNet(env.path("m.xml"));
    out << "write exchange file: " << t.restart() << " ms\n";
    // A true result means failure and becomes exit code 1, after the time is printed.
    const bool failed = LoadNet(env.path("m.xml"));
    out << "load exchange file: " << t.restart() << " ms\n";
    return failed ? 1 : 0;
}
