// Benchmark (not a test): an enterprise of 10 districts, 300 supply centres
// and 3000 feeders of 100 sections; times the daily-graph method, the
// short-circuit calculation and the network statistics of every centre,
// with the tables read once for the whole run. Argument: the number of
// districts (default 10).
#include "CalcRadial.h"
#include "CalcSession.h"
#include "ParamU.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdlib>

namespace {

// Puts the values into the column order of attrs. A column missing from values becomes an empty
// cell, and a key that is not in attrs is dropped without notice, so a misspelt name shows up only
// as an empty cell.
QStringList rowOf(const QStringList &attrs, const QHash<QString, QString> &values)
{
    QStringList row;
    for (const QString &a : attrs)
        row << values.value(a);
    return row;
}

// Centre numbers restart in each district and feeder numbers in each centre, so a feeder is
// identified by npes, nres, nzp and nfid together. All rows are held in memory until the end; the
// default run builds 10 * 30 * 10 * 100 = 300000 section rows.
void writeModel(int districts, int centres, int feeders, int sections)
{
    TableRows zentr, fider, uch;
    for (int r = 1; r <= districts; ++r) {
        const QString nres = QString::number(r);
        for (int z = 1; z <= centres; ++z) {
            const QString nzp = QString::number(z);
            zentr << rowOf(attrZP, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                    {"name", "ЦП " + nres + "-" + nzp}, {"tg_zp", "0.4"},
                                    {"unom", "10"}, {"umax", "10.5"}, {"umin", "10.2"},
                                    {"tip_ras", "3"}, {"nom_graf", "1"}});
            for (int f = 1; f <= feeders; ++f) {
                const QString nfid = QString::number(f);
                fider << rowOf(attrFid, {{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                         {"nfid", nfid}, {"name", "ф." + nfid}, {"podkl", "0"},
                                         {"enerp", "900"}, {"ener04", "0"}, {"ras_doli", "3"},
                                         {"sost", "0"}, {"ind_tg", "0"}, {"ind_graf", "0"}});
                for (int k = 1; k <= sections; ++k) {
                    QHash<QString, QString> v{{"npes", "1"}, {"nres", nres}, {"nzp", nzp},
                                              {"nfid", nfid}, {"kbal", "0"}, {"podkt", "0"},
                                              {"podkn", "0"}, {"ind_graf", "0"}, {"ind_tg", "0"},
                                              {"key", QString::number(k)}};
                    // Odd k extends the trunk and even k hangs a transformer on it: k = 1 gives
                    // 0-1, k = 2 gives 1-1002, k = 3 gives 1-2. The offset of 1000 keeps
                    // transformer ends apart from trunk nodes as long as a feeder has fewer than
                    // about 2000 sections.
                    if (k % 2) {
                        v.insert({{"name", "л"}, {"nyzln", QString::number(k / 2)},
                                  {"nyzlk", QString::number(k / 2 + 1)}, {"tip_el", "1"},
                                  {"kod_el", "АС-70"}, {"dl", "0.3"}});
                    } else {
                        v.insert({{"name", "ТП"}, {"nyzln", QString::number(k / 2)},
                                  {"nyzlk", QString::number(1000 + k)}, {"tip_el", "2"},
                                  {"kod_el", "ТМ-400/10"}, {"tip_nagr", "3"}, {"nagr", "0"}});
                    }
                    uch << rowOf(attrUchFid, v);
                }
            }
        }
    }
    // These three tables take the place of the demo ones, so this has to run after copyDemo; the
    // brands and load graphs named in the rows come from the copied files.
    saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zentr);
    saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider);
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch);
}

}  // namespace

int main(int argc, char **argv)
{
    TestEnv env;
    env.copyDemo();  // reference books and load graphs
    QDir(Lorva_PATH).mkpath("html");
    // atoi gives 0 for text that is not a number, and qMax turns this into one district.
    const int districts = argc > 1 ? qMax(1, atoi(argv[1])) : 10, centres = 30, feeders = 10, sections = 100;
    writeModel(districts, centres, feeders, sections);
    TmRas = 31;
    pT_RES = -5;
    pk_Nagr = 0.999;  // no write-back of the feeder table
    NPES = "1";
    QTextStream out(stdout);

    // The same list serves all centres because writeModel numbers the feeders from 1 in each of
    // them.
    QStringList fids;
    for (int f = 1; f <= feeders; ++f)
        fids << QString::number(f);

    // Read outside a session, to show how much of the times below may be due to reading these two
    // tables.
    QElapsedTimer read;
    read.start();
    ReadShablonXML("fider", attrFid, "FIDER");
    ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    const qint64 readOnce = read.elapsed();

    qint64 times[3] = {0, 0, 0};
    long fidResults = 0, nodes = 0;
    for (int method = 0; method < 3; ++method) {
        // A new session for each method keeps one run from profiting from tables read by the one
        // before. It is created before the timer starts and destroyed after the time is taken, so
        // neither is counted.
        CalcSession session;
        QElapsedTimer t;
        t.start();
        for (int r = 1; r <= districts; ++r) {
            NRES = QString::number(r);
            for (int z = 1; z <= centres; ++z) {
                NZP = QString::number(z);
                if (method == 2) {
                    ParamU_Fid p(NZP, fids);
                    nodes += p.m_FidAll.size();
                    continue;
                }
                CalcRadial c;
                if (method == 0) {
                    // The empty feeder key asks for the whole centre, which should add one result
                    // per feeder; the exit code relies on this count.
                    c.CalcGraf(QString(), 0, 0, 0, 0);
                    fidResults += c.m_FidResults.size();
                } else {
                    c.CalcTKZ(10000);
                    nodes += c.m_nNodes;
                }
            }
        }
        times[method] = t.elapsed();
    }
    out << districts * centres << " centres, " << districts * centres * feeders << " feeders, "
        << districts * centres * feeders * sections << " sections; reading fider and uch_fid once: " << readOnce << " ms\n"
        << "each run below reads the tables once itself\n"
        << "daily-graph method: " << times[0] << " ms (" << fidResults << " feeders)\n"
        << "short-circuit currents: " << times[1] << " ms\n"
        << "network statistics: " << times[2] << " ms\n";
    // With the defaults the daily-graph run must give 10 * 30 * 10 = 3000 results. The other two
    // methods are timed without a check of their results.
    return fidResults == districts * centres * feeders ? 0 : 1;
}
