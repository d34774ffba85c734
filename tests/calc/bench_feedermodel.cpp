// Benchmark (not a test): builds the feeder models of a large supply centre
// model, 3000 feeders of 100 sections, and prints the time taken.
#include "CalcFixture.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QTextStream>

int main()
{
    TestEnv env;
    fx::writeCatalogues();
    fx::writeCentre();
    NPES = NRES = NZP = "1";
    pk_Nagr = 1;
    TmRas = 30;

    const int feeders = 3000, perFeeder = 100;
    TableRows rows;
    rows.reserve(feeders * perFeeder);
    for (int f = 1; f <= feeders; ++f) {
        const QString nfid = QString::number(f);
        for (int k = 1; k <= perFeeder; ++k) {
            // a trunk with a transformer hanging off every other node
            QStringList r = (k % 2) ? fx::line(k / 2, k / 2 + 1, "AC-70", 0.3)
                                    : fx::trans(k / 2, 1000 + k, "ТМ-400", {{"tip_nagr", "3"}});
            r[attrUchFid.indexOf("nfid")] = nfid;
            rows << r;
        }
    }
    CalcRadial c;
    QElapsedTimer t;
    t.start();
    c.OpenCatalogues();
    c.SetSectionRows(rows);
    const qint64 indexed = t.elapsed();
    long sections = 0, nodes = 0;
    for (int f = 1; f <= feeders; ++f) {
        c.m_FidTg = 0.4;
        sections += c.CollectSections(QString::number(f));
        c.m_FidDays = 30;
        c.m_FidP = 2;
        c.m_FidKz = 0.5;
        c.BuildBranches();
        int depth = 0;
        c.BuildTopology(depth);
        nodes += c.m_nNodes;
    }
    c.CloseCatalogues();
    QTextStream(stdout) << "sections " << sections << ", nodes " << nodes << ": index "
                        << indexed << " ms, total " << t.elapsed() << " ms\n";
    return sections == feeders * perFeeder ? 0 : 1;
}
