/*
 * Builds small feeders, runs CalcRadial's BuildTopology on them and checks the branches,
 * adjacency, tree, log and loads it leaves. Sections written as short strings or drawn at random
 * become table rows, which go through loadSections, build and BuildTopology in that order.
 * Hand-written cases fix the messages and error counts, one feeder fixes the exact arrays, and
 * random feeders are compared with a plain rewrite of the same steps. The sorted index of node
 * numbers is tested by itself against std::set. Env has to exist before a CalcRadial is set up,
 * since it writes the catalogues and sets the globals.
 */
#include "CalcFixture.h"
#include "TestEnv.h"

#include <QRandomGenerator>
#include <QtTest>

#include <climits>
#include <set>

namespace {
// The env member is constructed before the constructor body runs, so the catalogues and the centre
// are written into an environment that already exists.
struct Env {
    TestEnv env;
    Env()
    {
        fx::writeCatalogues();
        fx::writeCentre();
        NPES = NRES = NZP = "1";
        pT_RES = 20;
        pk_Nagr = 1;
        TmRas = 30;
    }
};

// "a-b" is a line of 1 km of L05, "ta-b" a transformer carrying 0.1 MW
TableRows sectionsOf(const QStringList &branches)
{
    TableRows rows;
    // Taken by value because the leading t is cut off the string before the numbers are read.
    for (QString s : branches) {
        const bool tr = s.startsWith('t');
        if (tr)
            s.remove(0, 1);
        // The search starts at position 1 so that a leading minus stays with the first number:
        // "-1-5" splits at position 2 into -1 and 5.
        const int dash = s.indexOf('-', 1);
        const int a = s.left(dash).toInt();
        const int b = s.mid(dash + 1).toInt();
        rows << (tr ? fx::trans(a, b, "ТМ-400", {{"tip_nagr", "1"}, {"nagr", "72"}})
                    : fx::line(a, b, "L05", 1));
    }
    return rows;
}

QString levelsText(const CalcRadial &c)
{
    // Nodes appear in the order of the node array, with -1 as the level of a node the walk did not
    // reach.
    QStringList out;
    for (int i = 0; i < c.m_NodeNo.size(); ++i)
        out << QString("%1:%2").arg(c.m_NodeNo[i]).arg(c.m_NodeLevel[i]);
    return out.join(' ');
}

QString parentsText(const CalcRadial &c)
{
    QStringList out;
    // Roots (level 0) and unreached nodes (level -1) have no parent to show and are skipped.
    // m_NodeParent holds a position in the node array, not a node number, hence the second lookup.
    for (int i = 0; i < c.m_NodeNo.size(); ++i)
        if (c.m_NodeLevel[i] > 0)
            out << QString("%1<%2").arg(c.m_NodeNo[i]).arg(c.m_NodeNo[c.m_NodeParent[i]]);
    return out.join(' ');
}
}  // namespace

class TstTopology : public QObject
{
    Q_OBJECT
private slots:
    void walk_data();
    void walk();
    void nodeArraysReset();
    void sameAsLiteralSteps();
    void nodeNumbers_data();
    void nodeNumbers();
};

void TstTopology::walk_data()
{
    QTest::addColumn<bool>("graph");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QString>("parents");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("loads");  // 1 = load kept, 0 = switched off

    QTest::newRow("tree") << false << QStringList{"0-1", "1-2", "1-3"} << false << 2
                          << "0:0 1:1 2:2 3:2" << "1<0 2<1 3<1" << QStringList{} << 0 << "";
    // From node 0 the walk reaches 1 and 2 at level 1, over the first and the last section. The
    // section left between them closes the ring, so the message names 1-2 and not 2-0.
    QTest::newRow("ring") << false << QStringList{"0-1", "1-2", "2-0"} << true << 1
                          << "0:0 1:1 2:1" << "1<0 2<0"
                          << QStringList{"*** Ветвь 1 -2 образует кольцо"} << 1 << "";
    // Node 2 meets itself over a branch not yet used, which counts as a ring.
    QTest::newRow("self loop") << false << QStringList{"0-1", "1-2", "2-2"} << true << 2
                               << "0:0 1:1 2:2" << "1<0 2<1"
                               << QStringList{"*** Ветвь 2 -2 образует кольцо"} << 1 << "";
    // Parallel transformers stay two branches, where parallel lines would merge into one, so the
    // second closes a ring. The walk stops there and both loads are kept.
    QTest::newRow("two transformers") << false << QStringList{"0-1", "t1-2", "t1-2"} << true
                                      << 2 << "0:0 1:1 2:2" << "1<0 2<1"
                                      << QStringList{"*** Ветвь 1 -2 образует кольцо"} << 1
                                      << "11";
    QTest::newRow("no supply node") << false << QStringList{"5-6", "6-7"} << true << -1
                                    << "5:-1 6:-1 7:-1" << ""
                                    << QStringList{"*** Головной участок отключен"} << 1 << "";
    QTest::newRow("no sections") << false << QStringList{} << true << -1 << "" << ""
                                 << QStringList{"*** Головной участок отключен"} << 1 << "";
    // The walk does not get to the island, so the double transformer 4-6 in it is not reported as
    // a ring. Each unreached node adds one error, and of the four loads just the one at 1-2 is
    // kept.
    QTest::newRow("unreached") << false
                               << QStringList{"0-1", "t1-2", "3-4", "t3-5", "t4-6", "t4-6"}
                               << false << 2 << "0:0 1:1 2:2 3:-1 4:-1 5:-1 6:-1" << "1<0 2<1"
                               << QStringList{"*** Узел 3 не связан с питающим узлом ",
                                              "*** Узел 4 не связан с питающим узлом ",
                                              "*** Узел 5 не связан с питающим узлом ",
                                              "*** Узел 6 не связан с питающим узлом "}
                               << 4 << "1000";
    // Nodes -1 and 0 both start at level 0, each with its own tree; the depth is that of the
    // deeper one.
    QTest::newRow("second root") << false << QStringList{"-1-5", "0-1", "1-2"} << false << 2
                                 << "-1:0 0:0 1:1 2:2 5:1" << "1<0 2<1 5<-1" << QStringList{}
                                 << 0 << "";
    // Node 0 is reached from -1 and becomes an ordinary node of level 1. The depth is therefore 3,
    // and no ring is reported.
    QTest::newRow("root reached first") << false << QStringList{"-1-0", "0-1", "t1-2"} << false
                                        << 3 << "-1:0 0:1 1:2 2:3" << "0<-1 1<0 2<1"
                                        << QStringList{} << 0 << "1";
    // With the graph variant a missing supply node is no error: the nodes are logged and the load
    // is switched off, but the result is false and the error count stays 0.
    QTest::newRow("graphs: no supply node")
        << true << QStringList{"5-6", "t6-7"} << false << -1 << "5:-1 6:-1 7:-1" << ""
        << QStringList{"*** Узел 5 не связан с питающим узлом ",
                       "*** Узел 6 не связан с питающим узлом ",
                       "*** Узел 7 не связан с питающим узлом "}
        << 0 << "0";
    QTest::newRow("graphs: no sections") << true << QStringList{} << false << -1 << "" << ""
                                         << QStringList{} << 0 << "";
    // A ring still makes the call return true here, but it does not raise the error count.
    QTest::newRow("graphs: ring") << true << QStringList{"0-1", "1-2", "2-0"} << true << 1
                                  << "0:0 1:1 2:1" << "1<0 2<0"
                                  << QStringList{"*** Ветвь 1 -2 образует кольцо"} << 0 << "";
}

void TstTopology::walk()
{
    QFETCH(bool, graph);
    QFETCH(QStringList, sections);
    QFETCH(bool, error);
    QFETCH(int, depth);
    QFETCH(QString, levels);
    QFETCH(QString, parents);
    QFETCH(QStringList, log);
    QFETCH(int, errors);
    QFETCH(QString, loads);
    Env e;
    CalcRadial c;
    // The variant is set before the sections are loaded and built, so all steps see the same mode.
    c.m_GraphVariant = graph;
    fx::loadSections(c, sectionsOf(sections));
    fx::build(c);
    QCOMPARE(c.m_ErrCount, 0);
    // No case expects 99, so a matching depth must have been written by BuildTopology, also when
    // it fails.
    int d = 99;
    QCOMPARE(c.BuildTopology(d), error);
    QCOMPARE(d, depth);
    QCOMPARE(c.m_Depth, depth);
    // When the log says the head section is off, the levels column is not compared; the parents
    // text is still checked and has to be empty.
    if (!(error && log.value(0).contains("Головной")))
        QCOMPARE(levelsText(c), levels);
    QCOMPARE(parentsText(c), parents);
    // The first log line comes before the ones under test and is left out of the expected lists.
    QCOMPARE(c.m_Log.mid(1), log);
    QCOMPARE(c.m_ErrCount, errors);
    QString kept;
    // One character per load, in the order of m_LdP; a load that was switched off is 0 and gives
    // '0'.
    for (double p : c.m_LdP)
        kept += p > 0 ? '1' : '0';
    QCOMPARE(kept, loads);
}

void TstTopology::nodeArraysReset()
{
    Env e;
    CalcRadial c;
    fx::loadSections(c, sectionsOf({"0-1", "t1-2", "1-3", "t3-4"}));
    fx::build(c);
    int d = 0;
    QVERIFY(!c.BuildTopology(d));
    QCOMPARE(d, 3);
    QCOMPARE(c.m_NodeNo, (QVector<int>{0, 1, 2, 3, 4}));
    QCOMPARE(c.m_NodeNumbers, c.m_NodeNo);
    QCOMPARE(c.m_BfsQueue, (QVector<int>{0, 1, 2, 3, 4}));
    QCOMPARE(c.m_BrUsed, (QVector<int>{1, 1, 1, 1}));
    // The entry is the branch a node was reached by. The root has 0 as well, the same as node 1
    // fed by branch 0, so the level is needed to tell them apart.
    QCOMPARE(c.m_NodeFeedBr, (QVector<int>{0, 0, 1, 2, 3}));
    // Level L takes the positions from entry L up to, not including, entry L + 1 of m_LevelOrder.
    // Level 2 is positions 2 and 3, nodes 2 and 3; the closing 5 is the end of the last level.
    QCOMPARE(c.m_LevelStart, (QVector<int>{0, 1, 2, 4, 5}));
    QCOMPARE(c.m_LevelOrder, (QVector<int>{0, 1, 2, 3, 4}));
    // adjacency of node 1: node 0 over branch 0, node 2 over 1, node 3 over 2
    QCOMPARE(c.m_NodeFirst[1], 1);
    QCOMPARE(c.m_NodeDeg[1], 3);
    QCOMPARE(c.m_AdjNode.mid(1, 3), (QVector<int>{0, 2, 3}));
    QCOMPARE(c.m_AdjBranch.mid(1, 3), (QVector<int>{0, 1, 2}));

    // values left by a previous feeder are cleared
    c.m_NodePx.fill(5);
    c.m_NodeMeter[1] = "1";
    c.m_NodedWp.fill(7);
    // The second call works on the same object with the same branches, so what it has to clear is
    // exactly the values planted above.
    QVERIFY(!c.BuildTopology(d));
    for (const QVector<double> *v : {&c.m_NodeU, &c.m_NodePx, &c.m_NodeQx, &c.m_NodePflow,
                                     &c.m_NodedPmax, &c.m_NodedWp, &c.m_NodeWpflow, &c.m_PeakU,
                                     &c.m_TkzRt}) {
        QCOMPARE(v->size(), 5);
        QCOMPARE(v->count(0.0), 5);
    }
    QCOMPARE(c.m_NodeMeter, (QStringList{"0", "0", "0", "0", "0"}));
    QCOMPARE(c.m_NodeNotOwn.size(), 5);
}

// The indexed model (pair lookup, one-pass adjacency, queue walk) gives the
// same branches, adjacency and tree as the plain scans, on random feeders.
void TstTopology::sameAsLiteralSteps()
{
    Env e;
    // A fixed seed gives the same feeders on every run, which keeps the case counts checked at the
    // end repeatable. Adding or moving a draw changes all later feeders.
    QRandomGenerator rng(12345);
    int rings = 0, islands = 0, merged = 0;
    for (int round = 0; round < 60; ++round) {
        const int nodes = 2 + int(rng.bounded(40));
        TableRows rows;
        QVector<int> from, to;
        for (int v = 1; v < nodes; ++v) {  // a tree from node 0
            // The bound is exclusive, so p is below v and each new node hangs on an earlier one:
            // the first nodes numbers are all connected to node 0.
            const int p = int(rng.bounded(v));
            // The section is stored in either direction, so the walk has to follow branches from
            // both ends.
            if (rng.bounded(2))
                from << p, to << v;
            else
                from << v, to << p;
        }
        const int extra = int(rng.bounded(4));
        for (int k = 0; k < extra; ++k) {  // parallel lines, rings, islands
            // Up to three numbers beyond the tree can be drawn. With nodes = 10 a section 10-12 is
            // an island, one between two tree nodes is parallel or closes a ring, and a equal to b
            // is a self loop.
            const int a = int(rng.bounded(nodes + 3));
            const int b = int(rng.bounded(nodes + 3));
            from << a, to << b;
        }
        QVector<bool> isTr;
        for (int k = 0; k < from.size(); ++k) {
            const bool tr = rng.bounded(5) == 0;
            isTr << tr;
            const double km = 0.1 * (1 + rng.bounded(30));
            rows << (tr ? fx::trans(from[k], to[k], rng.bounded(2) ? "ТМ-400" : "ТМ-630")
                        : fx::line(from[k], to[k], "L05", km));
        }
        CalcRadial c;
        fx::loadSections(c, rows);
        fx::build(c);

        // branches by plain search of the earlier branches
        QVector<int> bs, be, circ;
        QVector<double> br, bx;
        for (int k = 0; k < c.m_ConStart.size(); ++k) {
            const int s = c.m_ConStart[k], t = c.m_ConEnd[k];
            double r, x;
            // A transformer opens a new branch each time. A line is merged into the first earlier
            // branch with the same two ends, in either direction, even if that branch is a
            // transformer.
            if (c.m_ConKind[k] == "2") {
                const int i = c.m_KatTr->Find(c.m_ConBrand[k]);
                r = c.m_KatTr->R[i];
                x = c.m_KatTr->X[i];
            } else {
                r = c.m_ConLen[k] * 0.5 * c.m_Kt;
                x = c.m_ConLen[k] * 0.2;
                int j = 0;
                for (; j < bs.size(); ++j)
                    if ((bs[j] == s && be[j] == t) || (bs[j] == t && be[j] == s))
                        break;
                if (j < bs.size()) {
                    // Two in parallel give the product over the sum, so 1 and 1 give 0.5; a zero
                    // sum gives 0 instead of a division by zero. A third line is combined with the
                    // result of the first two.
                    br[j] = br[j] + r > 0 ? br[j] * r / (br[j] + r) : 0;
                    bx[j] = bx[j] + x > 0 ? bx[j] * x / (bx[j] + x) : 0;
                    ++circ[j];
                    continue;
                }
            }
            bs << s, be << t, br << r, bx << x, circ << 1;
        }
        QCOMPARE(c.m_BrStart, bs);
        QCOMPARE(c.m_BrEnd, be);
        QCOMPARE(c.m_BrR, br);
        QCOMPARE(c.m_BrX, bx);
        QCOMPARE(c.m_BrCircuits, circ);
        merged += c.m_ConStart.size() - c.m_BrStart.size();

        // build() may have logged already, so the comparison below takes just the lines added by
        // BuildTopology.
        const QStringList logBefore = c.m_Log;
        int depth = 0;
        const bool err = c.BuildTopology(depth);

        // adjacency: every node tests every branch
        QVector<int> no = c.m_NodeMap.keys().toVector();
        QVector<int> first, deg, adjN, adjB;
        for (int i = 0; i < no.size(); ++i) {
            first << adjN.size();
            int d = 0;
            for (int b = 0; b < bs.size(); ++b) {
                int w;
                // The else-if counts a self loop once: branch 2-2 adds one entry to node 2, not
                // two. Testing the branches in rising order also fixes the order of the
                // neighbours.
                if (bs[b] == no[i])
                    w = be[b];
                else if (be[b] == no[i])
                    w = bs[b];
                else
                    continue;
                adjN << no.indexOf(w), adjB << b;
                ++d;
            }
            deg << d;
        }
        QCOMPARE(c.m_NodeNo, no);
        QCOMPARE(c.m_NodeFirst, first);
        QCOMPARE(c.m_NodeDeg, deg);
        QCOMPARE(c.m_AdjNode, adjN);
        QCOMPARE(c.m_AdjBranch, adjB);

        // walk level by level from node 0 (the only root here)
        QVector<int> level(no.size(), -1), parent(no.size(), 0), feed(no.size(), 0),
            used(bs.size(), 0);
        QStringList log;
        bool ring = false;
        const int r = no.indexOf(0);
        level[r] = 0;
        QVector<int> pass{r};
        int L = 0;
        // One more pass runs after the deepest level and finds nothing. For the chain 0-1-2 the
        // passes find 1, then 2, then none, so L ends at 3 and the depth is L - 1 = 2.
        while (!pass.isEmpty() && !ring) {
            ++L;
            QVector<int> next;
            for (int u : pass) {
                for (int a = first[u]; a < first[u] + deg[u] && !ring; ++a) {
                    const int w = adjN[a], b = adjB[a];
                    if (level[w] == -1) {
                        level[w] = L, parent[w] = u, feed[w] = b, used[b] = 1;
                        // The branch back to the parent is already marked as used and is passed
                        // over. An unused branch to a node that has a level closes a ring.
                        next << w;
                    } else if (!used[b]) {
                        log << "*** Ветвь " + c.m_BrLabel[b] + " образует кольцо";
                        ring = true;
                    }
                }
                // Stopping at once matters: the levels, parents and used marks set so far are
                // compared with the model, which has to stop at the same point.
                if (ring)
                    break;
            }
            pass = next;
        }
        QCOMPARE(err, ring);
        if (!ring) {
            QCOMPARE(depth, L - 1);
            for (int i = 0; i < no.size(); ++i)
                if (level[i] == -1)
                    log << "*** Узел " + QString::number(no[i]) + " не связан с питающим узлом ";
        }
        QCOMPARE(c.m_NodeLevel, level);
        QCOMPARE(c.m_NodeParent, parent);
        QCOMPARE(c.m_NodeFeedBr, feed);
        QCOMPARE(c.m_BrUsed, used);
        QCOMPARE(c.m_Log.mid(logBefore.size()), log);
        rings += ring;
        // A ring breaks off the walk and can leave nodes at -1 that are in fact connected, so such
        // rounds are not counted as islands.
        islands += !ring && level.contains(-1);
    }
    // the random feeders cover every case
    QVERIFY(rings > 0 && islands > 0 && merged > 0);
}

// The generated main needs just the class declaration above, so the slot bodies may follow it.
QTEST_GUILESS_MAIN(TstTopology)
void TstTopology::nodeNumbers_data()
{
    QTest::addColumn<QVector<int>>("starts");
    QTest::addColumn<QVector<int>>("ends");
    QTest::newRow("none") << QVector<int>{} << QVector<int>{};
    QTest::newRow("close, repeated") << QVector<int>{5, 3, 5, 9} << QVector<int>{3, 7, 6, 5};
    QTest::newRow("negative") << QVector<int>{-4, 0, -4} << QVector<int>{-1, 2, -9};
    // The numbers span 4000000000, more than an int holds, so neither the span nor a table of that
    // length can be relied on. The two lists may also differ in length, as in the last row.
    QTest::newRow("far apart") << QVector<int>{0, 2000000000, 17}
                               << QVector<int>{-2000000000, 17, 100000};
    QTest::newRow("extremes") << QVector<int>{INT_MIN, INT_MAX} << QVector<int>{0, INT_MAX};
    QTest::newRow("ends only") << QVector<int>{} << QVector<int>{8, 1};
}

void TstTopology::nodeNumbers()
{
    QFETCH(QVector<int>, starts);
    QFETCH(QVector<int>, ends);
    // The set drops repeats and sorts: starts 5, 3, 5, 9 and ends 3, 7, 6, 5 give 3, 5, 6, 7, 9,
    // and the position in that order is the expected index.
    std::set<int> distinct(starts.begin(), starts.end());
    distinct.insert(ends.begin(), ends.end());
    NodeNumbers m;
    m.assign(starts, ends);
    const QVector<int> expected(distinct.begin(), distinct.end());
    QCOMPARE(m.numbers(), expected);
    QCOMPARE(m.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(m.indexOf(expected[i]), i);
        // Probes the gaps next to each number: in 3, 5, 6, 7, 9 the 5 is tested with 4 but not
        // with 6, which is present. The limits are left out because stepping past them would
        // overflow.
        if (expected[i] != INT_MAX && !distinct.count(expected[i] + 1))
            QCOMPARE(m.indexOf(expected[i] + 1), -1);
        if (expected[i] != INT_MIN && !distinct.count(expected[i] - 1))
            QCOMPARE(m.indexOf(expected[i] - 1), -1);
    }
    // This number is in none of the data rows. For the empty row it is the one lookup made, since
    // the loop above does not run.
    QCOMPARE(m.indexOf(123456789), distinct.count(123456789) ? 0 : -1);
}

#include "tst_topology.moc"
