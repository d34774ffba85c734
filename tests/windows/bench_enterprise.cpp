// Benchmark (not a test): an enterprise of 10 districts, 300 supply centres
// and 3000 feeders of 100 sections run through the enterprise window; prints
// the time of reading the model tables once and the time of the run.
#include "CDlgPES.h"
#include "LevelWindowHost.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// The window needs a host to be built with; this one ignores its calls, so no tree work gets into
// the measured time.
class NoTree : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

// Builds a table row from values given by column name, in the order of attrs. A column without a
// value becomes an empty string, and a key that is not in attrs is dropped silently, so a misspelt
// name shows up just as an empty cell.
QStringList rowOf(const QStringList &attrs, const QHash<QString, QString> &values)
{
    QStringList row;
    for (const QString &a : attrs)
        row << values.value(a);
    return row;
}

// Collects the rows in memory and saves each table once, after the loops, since a save takes the
// complete table. The wire and transformer catalogues are not written here, so the brands used
// below have to exist in the copied demo.
void writeModel(int districts, int centres, int feeders, int sections)
{
    TableRows res, zentr, fider, uch;
    saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "Большое ПЭС"}});
    for (int r = 1; r <= districts; ++r) {
        const QString nres = QString::number(r);
        res << rowOf(attrRES, {{"npes", "1"}, {"nres", nres}, {"name", "РЭС " + nres},
                               {"ind_t", "0"}});
        for (int z = 1; z <= centres; ++z) {
            const QString nzp = QString::number(z);
            zentr << rowOf(attrZP, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                    {"name", "ЦП " + nres + "-" + nzp}, {"ener_stor", "0"},
                                    {"tg_zp", "0.4"}, {"unom", "10"}, {"umax", "10.5"},
                                    {"umin", "10.2"}, {"k_zapol", "0.6"}, {"k_for", "1.08"},
                                    {"k_min", "0.3"}, {"tip_ras", "1"}, {"nom_graf", "1"}});
            for (int f = 1; f <= feeders; ++f) {
                const QString nfid = QString::number(f);
                fider << rowOf(attrFid, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                         {"nfid", nfid}, {"name", "ф." + nfid}, {"podkl", "0"},
                                         {"enerp", "900"}, {"ener04", "0"}, {"ras_doli", "3"},
                                         {"tg_fid", "0.4"}, {"k_zapol", "0.6"}, {"sost", "0"},
                                         {"ind_tg", "0"}, {"k_for", "1.08"}});
                for (int k = 1; k <= sections; ++k) {
                    QHash<QString, QString> v{{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                              {"nfid", nfid}, {"kbal", "0"}, {"podkt", "0"},
                                              {"podkn", "0"}, {"key", QString::number(k)}};
                    if (k % 2) {
                        v.insert({{"name", "л"}, {"nyzln", QString::number(k / 2)},
                                  {"nyzlk", QString::number(k / 2 + 1)}, {"tip_el", "1"},
                                  {"kod_el", "АС-70"}, {"dl", "0.3"}});
                    } else {
                        // The offset of 1000 keeps the far ends of the transformers apart from the
                        // trunk nodes, which reach 50 with 100 sections.
                        v.insert({{"name", "ТП"}, {"nyzln", QString::number(k / 2)},
                                  {"nyzlk", QString::number(1000 + k)}, {"tip_el", "2"},
                                  {"kod_el", "ТМ-400/10"}, {"tip_nagr", "3"}, {"nagr", "0"}});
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
    env.copyDemo();  // reference books and load graphs
    QDir(Lorva_PATH).mkpath("html");
    const int districts = 10, centres = 30, feeders = 10, sections = 100;
    writeModel(districts, centres, feeders, sections);
    pMec = "1";
    pYear = "2025";
    TmRas = 31;
    pT_sr = -5;
    pk_Nagr = 0.999;  // no write-back of the feeder table
    NPES = "1";
    UROV = 0;

    // The rows read are thrown away: this measures reading alone, as a yardstick for how much of
    // the run's time the tables can account for.
    QElapsedTimer t;
    t.start();
    ReadShablonXML("res", attrRES, "RES");
    ReadShablonXML("zentr", attrZP, "ZP");
    ReadShablonXML("fider", attrFid, "FIDER");
    ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    ReadShablonXML("kat_lin", attrL, "Wire");
    ReadShablonXML("kat_tr", attrTR, "Trans");
    const qint64 readOnce = t.elapsed();

    NoTree tree;
    // The window is built before the timer is restarted, so its construction is left out of the
    // run's time.
    auto *w = new CDlgPES("1", &tree);
    t.restart();
    w->CalcPES->click();
    const qint64 run = t.elapsed();
    QTextStream(stdout) << districts * centres << " centres, " << districts * centres * feeders
                        << " feeders, " << districts * centres * feeders * sections
                        << " sections: tables read once " << readOnce << " ms, enterprise run "
                        << run << " ms, result rows " << w->m_ResultRows.size() << "\n";
    // The result rows are counted above, before the window goes, and the window goes before the
    // host it was given a pointer to.
    delete w;
    return 0;
}
