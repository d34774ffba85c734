// Benchmark, run by hand: the scheme file of a large enterprise (thousands of
// feeder schemes) read and rewritten, the layout of a large feeder out of a
// large section table, and the converter on a large network.
#include "CreateSxem.h"
#include "LoadGraph.h"
#include "SchemeLayout.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

SxemaFid feederScheme(int nfid, int sections)
{
    SxemaFid s;
    s.m_Key = QStringList{"1", "1", "1", QString::number(nfid), "rgb(255,255,255)"};
    for (int i = 0; i <= sections; ++i)
        s.m_Nodes.append({QString::number(20 + 160 * i), "116", "25", "8", QString::number(i),
                          "0", "0", "0"});
    for (int i = 1; i <= sections; ++i) {
        s.m_Lines.append({"22.0,119.0 182.0,119.0", QString::number(2 * i), "0", "0", "0"});
        if (i % 3 == 0)
            s.m_Transfs.append({"175", "122", "40", "80", QString::number(2 * i + 1), "0", "0",
                                "0", "0"});
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The defaults also set the size of the section table further down: 3000 * 100 = 300000 rows.
    const int feeders = argc > 1 ? QString(argv[1]).toInt() : 3000;
    const int sections = argc > 2 ? QString(argv[2]).toInt() : 100;
    TestEnv env;
    QTextStream out(stdout);
    QElapsedTimer t;

    QVector<SxemaBlock> blocks;
    for (int f = 1; f <= feeders; ++f) {
        const SxemaFid s = feederScheme(f, sections);
        SxemaBlock b;
        b.key = s.m_Key;
        b.keyNames = attrSxFidKey;
        b.nodes = s.m_Nodes;
        b.lines = s.m_Lines;
        b.transfs = s.m_Transfs;
        blocks.append(b);
    }
    env.writeFile("sxemafid.xml", sxemaXmlBytes(blocks, sxemaFidKind()));
    out << "scheme file: " << feeders << " feeders, " << env.readFile("sxemafid.xml").size() / 1024
        << " KB\n";
    blocks.clear();

    // The globals choose the scheme that ReadSxem looks for. The highest feeder number belongs to
    // the last block written, so the wanted scheme stands at the end of the file.
    NPES = "1";
    NRES = "1";
    NZP = "1";
    NFID = QString::number(feeders);
    t.start();
    ReadSxem r;
    out << "read the last feeder's scheme: " << r.m_Nodes.size() << " nodes, " << t.restart()
        << " ms\n";
    {
        const QByteArray data = env.readFile("sxemafid.xml");
        // The file is in memory before the timer restarts, so disk reading is left out of the
        // parse time. restart() returns the elapsed time and begins the next measurement at once,
        // which lets the figures follow each other without a stop.
        t.restart();
        QVector<SxemaBlock> all = parseSxemaBlocks(data, sxemaFidKind());
        out << "parse all blocks: " << all.size() << ", " << t.restart() << " ms\n";
        const QByteArray again = sxemaXmlBytes(all, sxemaFidKind());
        out << "document of all blocks: " << again.size() / 1024 << " KB, " << t.restart() << " ms\n";
    }
    saveSxemaXML(feederScheme(feeders / 2, sections));
    out << "save one feeder's scheme (read, merge, write): " << t.restart() << " ms\n";

    // a section table of feeders * sections rows; one feeder laid out
    TableRows rows;
    rows.reserve(feeders * sections);
    QRandomGenerator rng(1);
    // Row i hangs on a random node 0 to i - 1, so the sections never close a ring, and the fixed
    // seed gives the same table in each run. Columns 0 to 3 name the owner, 6 and 7 the ends, 8
    // the kind and 21 the key.
    for (int f = 1; f <= feeders; ++f)
        for (int i = 1; i <= sections; ++i) {
            QStringList row;
            for (int j = 0; j < attrUchFid.size(); ++j)
                row << QString();
            row[0] = row[1] = row[2] = "1";
            row[3] = QString::number(f);
            row[6] = QString::number(int(rng.bounded(i)));
            row[7] = QString::number(i);
            row[8] = i % 3 == 0 ? "2" : "1";
            row[21] = QString::number(i);
            rows.append(row);
        }
    saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows);
    rows.clear();
    t.restart();
    // NFID still names the last feeder, and the scheme file written above holds a scheme for it,
    // so mode 2 has stored geometry to look up besides the table.
    CreateSxem c(2);
    out << "layout of one feeder (mode 2) from " << feeders * sections << " rows: "
        << c.m_Nodes.size() << " nodes, " << t.restart() << " ms\n";

    // one very large tree
    const int big = 300000;
    QVector<int> from(big), to(big);
    for (int i = 0; i < big; ++i) {
        // The start is 0 to i and the end i + 1, so 300000 sections make one connected tree of
        // 300001 nodes.
        from[i] = int(rng.bounded(i + 1));
        to[i] = i + 1;
    }
    t.restart();
    const TreeLayout tree = layoutTree(from, to);
    out << "tree layout of " << big << " sections: " << tree.levels << " levels, " << t.restart()
        << " ms\n";

    // converter: a chain of buses, each with a transformer
    QByteArray uzl = "<n>", coord = "<c>", vtv = "<v>";
    const int nodes = 100000;
    // Odd nodes form the 10 kV chain and even ones hang under them at 0.4 kV: T2 joins 1 and 2, L3
    // joins 1 and 3, T4 joins 3 and 4. Only odd nodes get coordinates.
    for (int i = 1; i <= nodes; ++i) {
        uzl += QString("<Node number=\"%1\" name=\"n%1\" Unom=\"%2\" type=\"0\"/>")
                   .arg(i).arg(i % 2 ? 10 : 0.4).toUtf8();
        if (i % 2)
            coord += QString("<Coord number=\"%1\" Xk=\"%1\" Yk=\"3\" Bus_H=\"2\"/>").arg(i).toUtf8();
        if (i > 2 && i % 2)
            vtv += QString("<Branch id=\"L%1\" name=\"l\" NB=\"%2\" NE=\"%1\" TR1=\"0\"/>")
                       .arg(i).arg(i - 2).toUtf8();
        if (i % 2 == 0)
            vtv += QString("<Branch id=\"T%1\" name=\"t\" NB=\"%2\" NE=\"%1\" TR1=\"0.04\"/>")
                       .arg(i).arg(i - 1).toUtf8();
    }
    env.writeFile("uzl.xml", uzl + "</n>");
    env.writeFile("coord.xml", coord + "</c>");
    env.writeFile("vtv.xml", vtv + "</v>");
    t.restart();
    LoadGraph g;
    out << "converter on " << nodes << " nodes: " << t.restart() << " ms\n";
    return 0;
}
