// Benchmark (not a test): the network parameter report of an enterprise of
// 10 districts, 300 supply centres, 3000 feeders and 300 000 sections.
#include "ParamReports.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// Picks the values in column order; columns not named in values come out empty, which lets the
// model below fill in just part of a table.
QStringList rowOf(const QStringList &attrs, const QHash<QString, QString> &values)
{
    QStringList row;
    for (const QString &a : attrs)
        row << values.value(a);
    return row;
}

// Writes the catalogues as well, because main() does not copy the demo here. The brands given to
// the sections must match the first column of these catalogues.
void writeModel(int districts, int centres, int feeders, int sections)
{
    TableRows res, zentr, fider, uch;
    saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo",
                   {{"АС-35", "35", "0", "0.85", "0.4", "", "1", ""},
                    {"АС-70", "70", "0", "0.42", "0.38", "", "1", ""},
                    {"ААБ-120", "120", "1", "0.26", "0.08", "", "2", ""}});
    saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo",
                   {{"ТМ-250", "250", "0", "0", "0.74", "4.5", "10", "0.4", "", ""},
                    {"ТМ-400", "400", "0", "0", "0.95", "6.8", "10", "0.4", "", ""}});
    saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "Большое ПЭС"}});
    const char *brands[3] = {"АС-35", "АС-70", "ААБ-120"};
    for (int r = 1; r <= districts; ++r) {
        const QString nres = QString::number(r);
        res << rowOf(attrRES, {{"npes", "1"}, {"nres", nres}, {"name", "РЭС " + nres}});
        for (int z = 1; z <= centres; ++z) {
            const QString nzp = QString::number(z);
            // Every third centre gets 6 and the others 10: of 30 centres, 10 have 6 and 20 have
            // 10, so both voltages occur in each district.
            zentr << rowOf(attrZP, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                    {"name", "ЦП " + nres + "-" + nzp},
                                    {"unom", z % 3 ? "10" : "6"}});
            for (int f = 1; f <= feeders; ++f) {
                const QString nfid = QString::number(f);
                fider << rowOf(attrFid, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                         {"nfid", nfid}, {"name", "ф." + nfid}, {"v_fid", "0"}});
                for (int k = 1; k <= sections; ++k) {
                    // The remainders spread the flags unevenly over a feeder: of 100 sections,
                    // kbal is 1 in 20 (k = 5, 10, ...) and podkt in 14 (k = 7, 14, ...), both
                    // being set at k = 35 and 70.
                    QHash<QString, QString> v{{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                              {"nfid", nfid}, {"kbal", k % 5 ? "0" : "1"},
                                              {"podkt", k % 7 ? "0" : "1"},
                                              {"nyzln", QString::number(k / 2)},
                                              {"nyzlk", QString::number(k / 2 + 1)}};
                    if (k % 2) {
                        // For odd k the brands take turns: k = 1 gives АС-70, k = 3 АС-35, k = 5
                        // ААБ-120. The 50 lines of a feeder come to 50 * 0.3 = 15 in length.
                        v.insert({{"tip_el", "1"}, {"kod_el", brands[k % 3]}, {"dl", "0.3"}});
                    } else {
                        // k = 2, 6, 10 and so on get ТМ-250, multiples of 4 get ТМ-400, 25 of each
                        // in a feeder of 100 sections.
                        v.insert({{"tip_el", "2"}, {"kod_el", k % 4 ? "ТМ-250" : "ТМ-400"}});
                    }
                    uch << rowOf(attrUchFid, v);
                }
            }
        }
    }
    saveShablonXML("res", attrRES, "RES", "net10_RES", res);
    saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zentr);
    saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider);
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnv env;
    QDir(Lorva_PATH).mkpath("html");
    const int districts = 10, centres = 30, feeders = 10, sections = 100;
    writeModel(districts, centres, feeders, sections);
    // Started after the model is written, so making the tables is not measured. The district
    // report covers 30 * 10 * 100 = 30 000 sections, a tenth of the enterprise's; it runs first
    // but is printed second.
    QElapsedTimer t;
    t.start();
    writeResParamReport("1", "1", "РЭС 1");
    const qint64 res = t.elapsed();
    t.restart();
    writePesParamReport("1", "Большое ПЭС");
    const qint64 pes = t.elapsed();
    // The viewer count is taken over both reports together.
    QTextStream(stdout) << districts * centres * feeders * sections
                        << " sections: enterprise parameter report " << pes
                        << " ms, district report " << res << " ms, pages viewed "
                        << env.ui.count("viewer") << "\n";
    return 0;
}
