/*
 * Checks where node bars, section lines and transformers land in the schemes of feeders and 0.4 kV
 * lines. A test on tables creates a TestEnv, writes the section rows to a file, names the owner
 * through the globals NPES, NRES, NZP, NFID and NLIN and then constructs CreateSxem or
 * CreateSxem04; the constructor does the work, so table and globals must come first. The random
 * tests call the layout functions directly and look for overlaps or compare with a slow second
 * implementation. Expected geometry is literal: feeder columns start at x 20 and are 160 apart,
 * line columns start at x 10 and are 120 apart.
 */
#include "CreateSxem.h"
#include "OwnerRows.h"
#include "SchemeLayout.h"
#include "TestEnv.h"

#include <QFile>
#include <QHash>
#include <QRect>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QLineF>
#include <QtTest>

#include <algorithm>

namespace {

// One uch_fid row of feeder 1,1,1,nfid.
QStringList fidRow(const QString &nfid, const QString &n1, const QString &n2, const QString &tip,
                   const QString &key)
{
    // The row gets the full width of attrUchFid with blank cells first, so the assignments by
    // index below hit existing cells. Columns 0 to 3 are the owner, 6 and 7 the two ends, 8 the
    // kind and 21 the key that the scheme rows refer to.
    QStringList r;
    for (int j = 0; j < attrUchFid.size(); ++j)
        r << QString();
    r[0] = "1";
    r[1] = "1";
    r[2] = "1";
    r[3] = nfid;
    r[4] = "уч " + key;
    r[6] = n1;
    r[7] = n2;
    r[8] = tip;
    r[21] = key;
    return r;
}

// Sections "a-b" (tip_el 1) and transformers "T@n" of feeder 1, keys 1, 2, ...
TableRows feeder(const QStringList &items, const QString &nfid = "1")
{
    TableRows rows;
    int key = 0;
    for (const QString &it : items) {
        ++key;
        if (it.startsWith("T@"))
            rows << fidRow(nfid, it.mid(2), "", "2", QString::number(key));
        else
            rows << fidRow(nfid, it.section('-', 0, 0), it.section('-', 1, 1), "1",
                           QString::number(key));
    }
    return rows;
}

// Replaces the feeder section table of the current TestEnv. QVERIFY leaves only this helper when
// saving fails: the test is marked as failed, but its caller still runs on.
void writeFid(const TableRows &rows)
{
    QVERIFY(saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows));
}

// One uch_04 row of a line. The owner takes five columns here, the line number being the fifth,
// and the key stands in column 16 instead of 21.
QStringList row04(const QString &nfid, const QString &nlin, const QString &n1, const QString &n2,
                  const QString &key)
{
    QStringList r;
    for (int j = 0; j < attrUch04.size(); ++j)
        r << QString();
    r[0] = "1";
    r[1] = "1";
    r[2] = "1";
    r[3] = nfid;
    r[4] = nlin;
    r[6] = n1;
    r[7] = n2;
    r[16] = key;
    return r;
}

// Names the feeder or line to lay out. The constructors take no owner argument, so this must run
// before them; the values are global and stay set until the next call, also across tests. NLIN
// matters to the 0.4 kV tests only.
void setFeeder(const QString &nfid, const QString &nlin = "1")
{
    NPES = "1";
    NRES = "1";
    NZP = "1";
    NFID = nfid;
    NLIN = nlin;
}

// Node point (x, y + h/2) of every node row by key.
QMap<QString, QPoint> points(const TableRows &nodes, int half = 4)
{
    // The default half fits the bar height of 8: a row at y 116 has its point at 120, the centre
    // of the first row of a feeder scheme.
    QMap<QString, QPoint> m;
    for (const QStringList &r : nodes)
        m.insert(r[4], QPoint(r[0].toInt(), r[1].toInt() + half));
    return m;
}

// Plain transcription of the walk, chains and rows, scanning everything
// again and again.
void naiveLayout(const QVector<int> &from, const QVector<int> &to, QVector<int> &nodes,
                 QVector<int> &level, QVector<int> &row)
{
    // The set drops repeated numbers and the sort fixes the index of each node; level, row, parent
    // and chain below are addressed by that index, not by the node number.
    QSet<int> set;
    for (int i = 0; i < from.size(); ++i)
        set << from[i] << to[i];
    nodes = QVector<int>(set.begin(), set.end());
    std::sort(nodes.begin(), nodes.end());
    const int n = nodes.size();
    level.fill(-1, n);
    row.fill(0, n);
    if (n == 0)
        return;
    QVector<int> parent(n, -1), chain(n, -1);
    // The walk starts at node 0 or, when there is none, at index 0, which after sorting is the
    // smallest number.
    int root = nodes.indexOf(0);
    if (root < 0)
        root = 0;
    level[root] = 0;
    QVector<int> queue{root};
    // Breadth-first walk by index, since the queue grows while it is read. Sections are tried in
    // table order, from their start and then from their end, and the first one to reach a node
    // sets its level and parent for good. In a ring the order of the table therefore decides which
    // section becomes the closing one.
    for (int q = 0; q < queue.size(); ++q) {
        const int v = queue[q];
        for (int i = 0; i < from.size(); ++i) {
            int w = -1;
            if (nodes.indexOf(from[i]) == v)
                w = nodes.indexOf(to[i]);
            if (w >= 0 && level[w] < 0) {
                level[w] = level[v] + 1;
                parent[w] = v;
                queue << w;
            }
            w = -1;
            if (nodes.indexOf(to[i]) == v)
                w = nodes.indexOf(from[i]);
            if (w >= 0 && level[w] < 0) {
                level[w] = level[v] + 1;
                parent[w] = v;
                queue << w;
            }
        }
    }
    const int depth = *std::max_element(level.begin(), level.end());
    int counter = 0;
    // Splits the tree into chains from the deepest level upwards. A node without a chain opens a
    // new one, and a parent takes the smallest chain number among its children. Chain 0 thus runs
    // from the first node of the deepest level up to the root and is the trunk. For 0-1, 1-2, 2-3,
    // 1-4 it is 3-2-1-0, and node 4 becomes chain 1.
    for (int L = depth; L >= 0; --L)
        for (int k = 0; k < n; ++k) {
            if (level[k] != L)
                continue;
            if (chain[k] < 0) {
                chain[k] = counter++;
                // A new chain number is larger than the earlier ones, so it can only fill a parent
                // that has none.
                if (parent[k] >= 0 && chain[parent[k]] < 0)
                    chain[parent[k]] = chain[k];
            } else if (parent[k] >= 0 && (chain[parent[k]] < 0 || chain[parent[k]] > chain[k])) {
                // A child with an older chain may come after a sibling that opened a new one. With
                // 0-1, 0-2, 2-3 node 1 gives the root chain 1 first; then node 2, already on chain
                // 0 from node 3, takes the root back for the trunk.
                chain[parent[k]] = chain[k];
            }
        }
    auto chainLen = [&](int c) { return int(std::count(chain.begin(), chain.end(), c)); };
    auto parentChain = [&](int c) {
        // The top of a chain is its node with the smallest level; the chain of that node's parent
        // is the one it branches off. Chain 0 holds the root and is not asked for here.
        int top = -1;
        for (int k = 0; k < n; ++k)
            if (chain[k] == c && (top < 0 || level[k] < level[top]))
                top = k;
        return parent[top] >= 0 ? chain[parent[top]] : -1;
    };
    // Rows are dealt out level by level, with the trunk staying on row 0. A chain of one node
    // hanging on the trunk goes above it (-1, -2, ...), the rest go below (1, 2, ...), both in
    // order of chain number. The counters restart at each level, so branches at different levels
    // can share a row.
    for (int L = 1; L <= depth; ++L) {
        int cnt = 0, above = 0;
        for (int c = 1; c < counter; ++c)
            for (int k = 0; k < n; ++k)
                if (chain[k] == c && level[k] == L) {
                    if (chainLen(c) == 1 && parentChain(c) == 0) {
                        row[k] = -1 - above;
                        ++above;
                    } else {
                        row[k] = cnt + 1;
                        ++cnt;
                    }
                }
    }
    // (the networks compared are connected: parts of their own are
    // checked by ringAndUnreachedNodes)
    const int minRow = *std::min_element(row.begin(), row.end());
    // Moves the whole picture down until its highest row is 0. With two single branches at one
    // node their rows -1 and -2 become 1 and 0, and the trunk goes to row 2.
    if (minRow < 0)
        for (int &r : row)
            r -= minRow;
}

// Empty when no two node rows (and no two transformer rows) of a layout stand
// on one point and no transformer covers another; otherwise what coincides.
QString spotClashes(const TableRows &nodes, const TableRows &transfs)
{
    QStringList clashes;
    // Maps the corner of a bar, as text, to the key last seen there, so a third node on one spot
    // is reported against the second.
    QHash<QString, QString> at;
    for (const QStringList &r : nodes) {
        const QString p = r[0] + "," + r[1];
        if (at.contains(p))
            clashes << "node " + r[4] + " on node " + at.value(p);
        at.insert(p, r[4]);
    }
    QVector<QRect> boxes;
    QStringList keys;
    for (const QStringList &r : transfs) {
        // The boxes are compared pairwise over their full width and height. Transformers of one
        // node stand 50 apart and are 40 wide, which leaves a gap of 10 between neighbours; a
        // single shared pixel counts as a clash.
        const QRect box(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
        for (int i = 0; i < boxes.size(); ++i)
            if (boxes[i].intersects(box))
                clashes << "transformer " + r[4] + " on " + keys[i];
        boxes << box;
        keys << r[4];
    }
    return clashes.join("; ");
}

// Empty when no line of a feeder layout runs through a node bar other than
// its ends' or through the circles of a transformer; otherwise which do.
QString lineClashes(const SxemaFid &s)
{
    QStringList clashes;
    QVector<QRectF> bars, circles;
    for (const QStringList &r : s.m_Nodes)
        bars << QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble());
    // Only the circles count, not the lead above them: the box starts 10 below the top of the row.
    // A transformer at 175,122 gives x 176 to 212 and y 133 to 187 after the shrink by 1, so a
    // line that merely touches the edge is let through.
    for (const QStringList &r : s.m_Transfs)
        circles << QRectF(r[0].toDouble(), r[1].toDouble() + 10, 38, 56).adjusted(1, 1, -1, -1);
    for (const QStringList &r : s.m_Lines) {
        QVector<QPointF> pts;
        for (const QString &p : r[0].split(' '))
            pts << QPointF(p.section(',', 0, 0).toDouble(), p.section(',', 1, 1).toDouble());
        for (int i = 0; i + 1 < pts.size(); ++i) {
            const QLineF run(pts[i], pts[i + 1]);
            // A bar holding the first or last point of the line is one of its ends and is passed
            // over for all runs of that line. A line end at 182,119 lies inside the bar 180,116 of
            // 25 by 8.
            for (int k = 0; k < bars.size(); ++k)
                if (!bars[k].contains(pts.first()) && !bars[k].contains(pts.last())
                    && runMeetsRect(run, bars[k].adjusted(1, 1, -1, -1)))
                    clashes << "line " + r[1] + " through node " + s.m_Nodes[k][4];
            for (int k = 0; k < circles.size(); ++k)
                if (runMeetsRect(run, circles[k]))
                    clashes << "line " + r[1] + " through transformer " + s.m_Transfs[k][4];
        }
    }
    // A bent line can meet the same bar with more than one of its runs; it is named once.
    clashes.removeDuplicates();
    return clashes.join("; ");
}

} // namespace

// Qt Test calls the private slots in the order of declaration, and a slot with a _data partner
// runs once per row of that partner. The tests share no members, only the global owner variables
// and whatever TestEnv sets up.
class TstCreateSxem : public QObject
{
    Q_OBJECT
private slots:
    void oneSectionWithTransformer();
    void nodePoints_data();
    void nodePoints();
    void threeTransformersAtANode();
    void parallelPair();
    void ringAndUnreachedNodes();
    void noSections();
    void transformersOnly();
    void otherFeedersIgnored();
    void layoutOfItsRows_data();
    void layoutOfItsRows();
    void mode2KeepsStoredGeometry();
    void mode2WithoutStoredSchemeIsMode1();
    void lineOneSection();
    void lineBranchAndRing();
    void lineNoSections();
    void lineMode2();
    void lineWithoutCrossings();
    void treeLayoutMatchesPlainTranscription();
    void demoFeeders();
    void noTwoOnOneSpot();
};

// Pins the base geometry that the other feeder tests build on. A node at column c and row r has
// its point at 20 + 160 * c, 120 + 160 * r; its bar starts 4 above, its line end is 2 right and 1
// up, and its transformer starts 5 left and 2 down. Node 1 thus gives 180,116, then 182,119 and
// 175,122.
void TstCreateSxem::oneSectionWithTransformer()
{
    TestEnv env;
    writeFid(feeder({"0-1", "T@1"}));
    setFeeder("1");
    CreateSxem s(1);
    QCOMPARE(s.m_Key, (QStringList{"1", "1", "1", "1", "RGB(0,0,0)"}));
    QCOMPARE(s.m_BgColor, QString("RGB(232,252,232)"));
    QCOMPARE(s.m_Nodes, (TableRows{{"20", "116", "25", "8", "0", "0", "0", "0"},
                                   {"180", "116", "25", "8", "1", "0", "0", "0"}}));
    QCOMPARE(s.m_Lines, (TableRows{{"22.0,119.0 182.0,119.0", "1", "0", "0", "0"}}));
    QCOMPARE(s.m_Transfs, (TableRows{{"175", "122", "40", "80", "2", "0", "0", "0", "0"}}));
    QCOMPARE(env.ui.count("notice"), 0);
}

// Each data row is a section list and the node points expected from it, in ascending node order.
// The y values stand for rows: 120 is row 0, 280 row 1, 440 row 2. A single-section branch off the
// trunk pushes the trunk itself down, so even node 0 moves from 120 to 280.
void TstCreateSxem::nodePoints_data()
{
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QStringList>("expected");  // "node:x,y" of node points
    // trunk 0-1-2-3 on row 1 under the single-section branch 1-4
    QTest::newRow("branch of one section")
        << QStringList{"0-1", "1-2", "2-3", "1-4"}
        << QStringList{"0:20,280", "1:180,280", "2:340,280", "3:500,280", "4:340,120"};
    // a two-section branch goes below the trunk, on row 1
    QTest::newRow("branch of two sections")
        << QStringList{"0-1", "1-2", "2-3", "3-4", "1-5", "5-6"}
        << QStringList{"0:20,120", "1:180,120", "2:340,120", "3:500,120", "4:660,120",
                       "5:340,280", "6:500,280"};
    // ... and on row 2 when a single-section branch shifts everything down
    QTest::newRow("both kinds")
        << QStringList{"0-1", "1-2", "2-3", "3-4", "1-5", "5-6", "2-7"}
        << QStringList{"0:20,280", "1:180,280", "2:340,280", "3:500,280", "4:660,280",
                       "5:340,440", "6:500,440", "7:500,120"};
    // single-section branches of one trunk node: each on a row of its own
    // above the trunk, the first nearest to it
    QTest::newRow("two stubs") << QStringList{"0-1", "1-2", "1-3", "1-4"}
                               << QStringList{"0:20,440", "1:180,440", "2:340,440",
                                              "3:340,280", "4:340,120"};
    // the node list is ordered by number; 9 is the first node of the deepest level
    QTest::newRow("numbers") << QStringList{"0-10", "0-9"}
                             << QStringList{"0:20,280", "9:180,280", "10:180,120"};
    // a text that is no number is node 0
    QTest::newRow("no number") << QStringList{"x-1", "1-2"}
                               << QStringList{"0:20,120", "1:180,120", "2:340,120"};
    // deeper side branches: chain 1 (6-7-8) on row 1, chain 2 (9-10) on row 2
    QTest::newRow("two long branches")
        << QStringList{"0-1", "1-2", "2-3", "3-4", "4-5", "1-6", "6-7", "7-8", "1-9", "9-10"}
        << QStringList{"0:20,120", "1:180,120", "2:340,120", "3:500,120", "4:660,120",
                       "5:820,120", "6:340,280", "7:500,280", "8:660,280", "9:340,440",
                       "10:500,440"};
}

// Compares the points as text and then derives the lines from the nodes, so the line check holds
// for any data row without its own literals. It relies on lines coming back in table order with
// keys 1, 2, and so on.
void TstCreateSxem::nodePoints()
{
    QFETCH(QStringList, sections);
    QFETCH(QStringList, expected);
    TestEnv env;
    writeFid(feeder(sections));
    setFeeder("1");
    CreateSxem s(1);
    QStringList got;
    for (const QStringList &r : s.m_Nodes)
        got << r[4] + ":" + r[0] + "," + QString::number(r[1].toInt() + 4);
    QCOMPARE(got, expected);
    // every line runs between the line ends of its two nodes
    const QMap<QString, QPoint> p = points(s.m_Nodes);
    QCOMPARE(s.m_Lines.size(), sections.size());
    for (int i = 0; i < sections.size(); ++i) {
        QString a = sections[i].section('-', 0, 0), b = sections[i].section('-', 1, 1);
        // The only text in the data that is no number; the layout files it under node 0, so its
        // point is looked up there.
        if (a == "x")
            a = "0";
        const QString want = QString("%1.0,%2.0 %3.0,%4.0")
                                 .arg(p[a].x() + 2).arg(p[a].y() - 1)
                                 .arg(p[b].x() + 2).arg(p[b].y() - 1);
        QCOMPARE(s.m_Lines[i][0], want);
        QCOMPARE(s.m_Lines[i][1], QString::number(i + 1));
    }
}

// The width of a bar is 25 plus 50 for each transformer after the first: three give 125, one
// leaves 25. The transformers of node 1 have keys 2, 4 and 5 because sections use up keys in
// between, and they hang in table order.
void TstCreateSxem::threeTransformersAtANode()
{
    TestEnv env;
    writeFid(feeder({"0-1", "T@1", "1-2", "T@1", "T@1", "T@2"}));
    setFeeder("1");
    CreateSxem s(1);
    // the bar reaches the terminal of the third transformer
    QCOMPARE(s.m_Nodes[1], (QStringList{"180", "116", "125", "8", "1", "0", "0", "0"}));
    QCOMPARE(s.m_Nodes[2][2], QString("25"));
    QCOMPARE(s.m_Transfs.size(), 4);
    QStringList xy;
    for (const QStringList &r : s.m_Transfs)
        xy << r[0] + "," + r[1] + " key " + r[4];
    // each further transformer of a node 50 to the right of the one before
    QCOMPARE(xy, (QStringList{"175,122 key 2", "225,122 key 4", "275,122 key 5", "335,122 key 6"}));

    // thousands at one node: the bar stays within what a scheme may hold
    QStringList many{"0-1"};
    // 2100 transformers would need 25 + 50 * 2099 = 104975. The expected 99975 is the width for
    // 2000 of them, where the bar stops growing.
    for (int i = 0; i < 2100; ++i)
        many << "T@1";
    writeFid(feeder(many));
    CreateSxem big(1);
    QCOMPARE(big.m_Nodes[1][2], QString("99975"));
}

// Two sections between the same nodes must not add a node or hide each other. The first stays
// straight; the second shares both ends, has its corners 25 in from them (47 and 157) and runs at
// 107, which is 119 - 12. The next section is not affected.
void TstCreateSxem::parallelPair()
{
    TestEnv env;
    writeFid(feeder({"0-1", "0-1", "1-2", "T@2"}));
    setFeeder("1");
    CreateSxem s(1);
    QCOMPARE(s.m_Nodes.size(), 3);
    QCOMPARE(s.m_Lines.size(), 3);
    QCOMPARE(s.m_Lines[0][0], QString("22.0,119.0 182.0,119.0"));
    // the second circuit bends off the first, 12 above it
    QCOMPARE(s.m_Lines[1][0], QString("22.0,119.0 47.0,107.0 157.0,107.0 182.0,119.0"));
    QCOMPARE(s.m_Lines[1][1], QString("2"));
    QCOMPARE(s.m_Lines[2][0], QString("182.0,119.0 342.0,119.0"));
    QCOMPARE(s.m_Transfs[0][0], QString("335"));
}

// The walk reaches 1 and 3 from node 0 and then 2 from 1, so 2-3 is the section that closes the
// ring. It is still drawn, as a slanted line from node 2 to node 3. The part 5-6-7 starts again at
// the first column, on row 2 below the trunk.
void TstCreateSxem::ringAndUnreachedNodes()
{
    TestEnv env;
    // ring 0-1-2-3-0 and a part 5-6-7 not connected to the head
    writeFid(feeder({"0-1", "1-2", "2-3", "3-0", "5-6", "6-7"}));
    setFeeder("1");
    CreateSxem s(1);
    QStringList got;
    for (const QStringList &r : s.m_Nodes)
        got << r[4] + ":" + r[0] + "," + QString::number(r[1].toInt() + 4);
    // node 3 is reached from 0 directly: a stub above the trunk 0-1-2
    // the detached part: a tree of its own on the rows below
    QCOMPARE(got, (QStringList{"0:20,280", "1:180,280", "2:340,280", "3:180,120",
                               "5:20,440", "6:180,440", "7:340,440"}));
    QCOMPARE(s.m_Lines.size(), 6);
    QCOMPARE(s.m_Lines[2][0], QString("342.0,279.0 182.0,119.0"));
}

// The table has rows, but of feeder 2 only. The result is not empty: a single small node 0 stands
// in for the scheme, and a notice tells the user.
void TstCreateSxem::noSections()
{
    TestEnv env;
    writeFid(feeder({"0-1"}, "2"));
    setFeeder("1");
    CreateSxem s(1);
    QCOMPARE(s.m_Nodes, (TableRows{{"10", "96", "8", "8", "0", "0", "0", "0"}}));
    QVERIFY(s.m_Lines.isEmpty());
    QVERIFY(s.m_Transfs.isEmpty());
    QCOMPARE(env.ui.texts("notice"), QStringList{"Для фидера не заведены участки"});

    // the section table gone since it was read: the reader's warning first
    QFile::remove(env.path("uch_fid.xml"));
    env.ui.clear();
    CreateSxem m(1);
    QCOMPARE(m.m_Nodes.size(), 1);
    QCOMPARE(env.ui.texts("notice"),
             (QStringList{"Файла " + env.path("uch_fid.xml")
                              + " нет, хотя программа уже читала его: его удалили или "
                                "переименовали",
                          "Для фидера не заведены участки"}));
}

// Without sections there are no node places, so the node numbers 3 and 4 of the rows are not used:
// both transformers hang side by side on the single node at 10,96, at x 5 and 55. The feeder does
// have rows, hence no notice.
void TstCreateSxem::transformersOnly()
{
    TestEnv env;
    TableRows rows = feeder({"T@3", "T@4"});
    // An empty kind counts as a transformer too; only "1" makes a section.
    rows[1][8] = "";
    writeFid(rows);
    setFeeder("1");
    CreateSxem s(1);
    QCOMPARE(s.m_Nodes, (TableRows{{"10", "96", "8", "8", "0", "0", "0", "0"}}));
    QCOMPARE(s.m_Transfs.size(), 2);
    QCOMPARE(s.m_Transfs[0].mid(0, 4), (QStringList{"5", "102", "40", "80"}));
    QCOMPARE(s.m_Transfs[1].mid(0, 4), (QStringList{"55", "102", "40", "80"}));
    QCOMPARE(env.ui.count("notice"), 0);
}

// A letter of the pattern is one table row and names its owner, m being the feeder or line under
// test. The order checks that its rows are found wherever they stand. In the damaged case six rows
// survive, "ambmcm", and three of them belong to m.
void TstCreateSxem::layoutOfItsRows_data()
{
    QTest::addColumn<bool>("line04");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("damaged");
    for (const bool line04 : {false, true}) {
        const QByteArray kind = line04 ? "line " : "feeder ";
        QTest::newRow(kind + "only its rows") << line04 << "mmmmmm" << false;
        QTest::newRow(kind + "others before") << line04 << "aebdcmmmmmm" << false;
        QTest::newRow(kind + "others after") << line04 << "mmmmmmbcaed" << false;
        QTest::newRow(kind + "interleaved") << line04 << "ambmcmdmemambm" << false;
        QTest::newRow(kind + "none of its rows") << line04 << "abcde" << false;
        QTest::newRow(kind + "damaged after its third row") << line04 << "ambmcmdmemambm" << true;
    }
}

// The layout of one feeder or line from a table holding other objects' rows
// is the layout of its rows alone.
void TstCreateSxem::layoutOfItsRows()
{
    QFETCH(bool, line04);
    QFETCH(QString, pattern);
    QFETCH(bool, damaged);
    TestEnv env;
    const TableRows all = owned::sectionRows(pattern, line04);
    QVERIFY(owned::writeSections(all, line04));
    // The cut falls into the row after the first six, so the reader is expected to return the rows
    // before it and drop the rest.
    if (damaged)
        QVERIFY(owned::cutInsideRow(env.path(owned::tableBase(line04) + ".xml"), 6));
    const QStringList mine = owned::ownerKeys('m', line04);
    const TableRows rows = owned::ownedBy(owned::readSections(line04), mine);
    QCOMPARE(rows, damaged ? owned::ownedBy(all.mid(0, 6), mine) : owned::ownedBy(all, mine));
    // Reading the table just above may already have raised the notice about the damaged file.
    // Clearing here leaves the notices of the layout object to be counted.
    env.ui.clear();
    setFeeder("1", "1");
    if (line04) {
        CreateSxem04 s(1);
        // The reference is laid out from the rows filtered in the test, so a difference points to
        // how the object picks its rows and not to the geometry.
        const SxemaLin want = layoutLineRows(rows, mine);
        QCOMPARE(s.m_Key, want.m_Key);
        QCOMPARE(s.m_Nodes, want.m_Nodes);
        QCOMPARE(s.m_Lines, want.m_Lines);
    } else {
        CreateSxem s(1);
        const SxemaFid want = layoutFeederRows(rows, mine);
        QCOMPARE(s.m_Key, want.m_Key);
        QCOMPARE(s.m_Nodes, want.m_Nodes);
        QCOMPARE(s.m_Lines, want.m_Lines);
        QCOMPARE(s.m_Transfs, want.m_Transfs);
    }
    // The damage notice has to come before the one about missing sections. Only the beginnings are
    // compared, because the damage message goes on after the colon. The exact count also shows
    // that the direct layout call adds no notice of its own.
    QStringList notices;
    if (damaged)
        notices << "Файл " + env.path(owned::tableBase(line04) + ".xml") + " прочитан не полностью: ";
    if (rows.isEmpty())
        notices << (line04 ? "Для линии не заведены участки" : "Для фидера не заведены участки");
    const QStringList got = env.ui.texts("notice");
    QCOMPARE(got.size(), notices.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(got[i].startsWith(notices[i]), qPrintable(got[i]));
}

// Each feeder() call starts again at key 1, and the node numbers overlap, so rows can be told
// apart by the owner columns only. A transformer at x 175 is the one on node 1; taking in feeder 2
// would bring another on node 2, at 335.
void TstCreateSxem::otherFeedersIgnored()
{
    TestEnv env;
    TableRows rows = feeder({"0-1", "1-2", "T@2"}, "2");
    rows += feeder({"0-1", "T@1"}, "1");
    rows += feeder({"1-5", "5-6", "6-7"}, "3");
    writeFid(rows);
    setFeeder("1");
    CreateSxem s(1);
    QCOMPARE(s.m_Nodes.size(), 2);
    QCOMPARE(s.m_Lines.size(), 1);
    QCOMPARE(s.m_Transfs.size(), 1);
    QCOMPARE(s.m_Transfs[0][0], QString("175"));
}

void TstCreateSxem::mode2KeepsStoredGeometry()
{
    TestEnv env;
    writeFid(feeder({"0-1", "T@1", "1-2"}));
    setFeeder("1");
    SxemaFid stored;
    stored.m_Key = QStringList{"1", "1", "1", "1", "rgb(1,1,1)"};
    stored.m_Nodes = {{"1", "1", "1", "1", "0.0", "0", "0", "0"},  // key read as 0
                      {"500", "600", "30", "9", "0", "3", "4", "2"},  // the later row wins
                      {"700", "800", "40", "10", "1", "0", "0", "1"}};
    stored.m_Lines = {{"1,1 2,2 3,3", "1", "7", "8", "2"}};
    stored.m_Transfs = {{"11", "12", "50", "90", "2", "90", "13", "14", "2"}};
    QVERIFY(saveSxemaXML(stored));

    CreateSxem s(2);
    QCOMPARE(s.m_Nodes, (TableRows{{"500", "600", "30", "9", "0", "3", "4", "0"},
                                   {"700", "800", "40", "10", "1", "0", "0", "0"},
                                   {"340", "116", "25", "8", "2", "0", "0", "0"}}));
    QCOMPARE(s.m_Lines, (TableRows{{"1,1 2,2 3,3", "1", "7", "8", "0"},
                                   {"182.0,119.0 342.0,119.0", "3", "0", "0", "0"}}));
    // Of a stored transformer the two positions survive (11,12 and 13,14), while its size goes
    // back to 40 by 80 and the sixth column to 0.
    QCOMPARE(s.m_Transfs, (TableRows{{"11", "12", "40", "80", "2", "0", "13", "14", "0"}}));
    QCOMPARE(s.m_BgColor, QString("RGB(232,252,232)"));

    // mode 1 ignores the stored scheme
    CreateSxem fresh(1);
    QCOMPARE(fresh.m_Nodes[0][0], QString("20"));
}

// A scheme file exists, but it holds feeder 9 only. Its node 0 has the same key as a node of
// feeder 1, so the test would fail if stored rows were matched without looking at the owner.
void TstCreateSxem::mode2WithoutStoredSchemeIsMode1()
{
    TestEnv env;
    writeFid(feeder({"0-1", "1-2", "T@2", "1-3"}));
    setFeeder("1");
    SxemaFid other;  // another feeder's scheme only
    other.m_Key = QStringList{"1", "1", "1", "9", "x"};
    other.m_Nodes = {{"500", "600", "30", "9", "0", "3", "4", "2"}};
    QVERIFY(saveSxemaXML(other));
    CreateSxem a(1), b(2);
    QCOMPARE(b.m_Nodes, a.m_Nodes);
    QCOMPARE(b.m_Lines, a.m_Lines);
    QCOMPARE(b.m_Transfs, a.m_Transfs);
}

void TstCreateSxem::lineOneSection()
{
    TestEnv env;
    QVERIFY(saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04",
                           {row04("1", "1", "0", "1", "11"), row04("1", "2", "0", "1", "12")}));
    setFeeder("1", "1");
    CreateSxem04 s(1);
    QCOMPARE(s.m_Key, (QStringList{"1", "1", "1", "1", "1", "RGB(0,0,0)"}));
    QCOMPARE(s.m_BgColor, QString("RGB(232,252,232)"));
    QCOMPARE(s.m_Nodes, (TableRows{{"10", "98", "5", "5", "0", "0", "0", "0"},
                                   {"130", "98", "5", "5", "1", "0", "0", "0"}}));
    QCOMPARE(s.m_Lines, (TableRows{{"12.0,99.0 132.0,99.0", "11", "0", "0", "0"}}));
    QCOMPARE(env.ui.count("notice"), 0);
}

// Rows are 120 apart as well: 98, 218, 338. Unlike in a feeder scheme, a single section off the
// trunk stays in the column of its pole, so node 4 stands at x 130 over node 1 and section 1-4 is
// vertical. The six lines include 2-3, which closes the ring, but not the row of feeder 2.
void TstCreateSxem::lineBranchAndRing()
{
    TestEnv env;
    TableRows rows;
    const QStringList secs{"0-1", "1-2", "2-3", "1-4", "3-0", "8-9"};
    for (int i = 0; i < secs.size(); ++i)
        rows << row04("1", "3", secs[i].section('-', 0, 0), secs[i].section('-', 1, 1),
                      QString::number(i + 1));
    rows << row04("2", "3", "0", "7", "99");  // same line number, other feeder
    QVERIFY(saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04", rows));
    setFeeder("1", "3");
    CreateSxem04 s(1);
    QStringList got;
    for (const QStringList &r : s.m_Nodes)
        got << r[4] + ":" + r[0] + "," + r[1];
    // with the ring 3-0 node 3 is a stub of the head; 4 and 3, single
    // sections off the trunk 0-1-2, stand straight above their poles; the
    // detached part 8-9 a tree of its own below
    QCOMPARE(got, (QStringList{"0:10,218", "1:130,218", "2:250,218", "3:10,98", "4:130,98",
                               "8:10,338", "9:130,338"}));
    QCOMPARE(s.m_Lines.size(), 6);
    QCOMPARE(s.m_Lines[3][0], QString("132.0,219.0 132.0,99.0"));
}

void TstCreateSxem::lineNoSections()
{
    TestEnv env;
    QVERIFY(saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04",
                           {row04("1", "2", "0", "1", "11")}));
    setFeeder("1", "1");
    CreateSxem04 s(1);
    QCOMPARE(s.m_Nodes, (TableRows{{"10", "96", "8", "8", "0", "0", "0", "0"}}));
    QVERIFY(s.m_Lines.isEmpty());
    QCOMPARE(env.ui.texts("notice"), QStringList{"Для линии не заведены участки"});
}

// Shows both sides of mode 2 for lines: the computed layout while nothing is stored, then stored
// rows laid over it by key. Fractions such as 1.5 are kept as they are, and section 11 still ends
// at 132,99, the computed place of node 1.
void TstCreateSxem::lineMode2()
{
    TestEnv env;
    QVERIFY(saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04",
                           {row04("1", "1", "0", "1", "11"), row04("1", "1", "1", "2", "12")}));
    setFeeder("1", "1");
    CreateSxem04 a(2);  // nothing stored: as mode 1
    QCOMPARE(a.m_Nodes[2], (QStringList{"250", "98", "5", "5", "2", "0", "0", "0"}));
    SxemaLin stored;
    stored.m_Key = QStringList{"1", "1", "1", "1", "1", "rgb(0,0,0)"};
    stored.m_Nodes = {{"1.5", "2.5", "6", "7", "1", "8", "9", "1"}};
    stored.m_Lines = {{"0,0 5,5", "12", "3", "4", "1"}};
    QVERIFY(saveSxema04(stored));
    CreateSxem04 b(2);
    QCOMPARE(b.m_Nodes, (TableRows{{"10", "98", "5", "5", "0", "0", "0", "0"},
                                   {"1.5", "2.5", "6", "7", "1", "8", "9", "0"},
                                   {"250", "98", "5", "5", "2", "0", "0", "0"}}));
    QCOMPARE(b.m_Lines, (TableRows{{"12.0,99.0 132.0,99.0", "11", "0", "0", "0"},
                                   {"0,0 5,5", "12", "3", "4", "0"}}));
}

void TstCreateSxem::lineWithoutCrossings()
{
    // random 0.4 kV lines (a trunk with branches, fans of house inputs at
    // its poles, inputs along the branches, now and then a part of their
    // own): no two sections cross, no two nodes share a spot, no section
    // passes over a node it does not end at
    QRandomGenerator rng(20261215);
    for (int round = 0; round < 300; ++round) {
        TableRows rows;
        int key = 1, next = 1;
        // next is shared by poles and house inputs, so no number repeats. At most 13 poles with 5
        // inputs each bring it to 79, which keeps poles below the 500 of the detached part and
        // inputs above 1000.
        auto section = [&](int a, int b) {
            rows << row04("1", "1", QString::number(a), QString::number(b), QString::number(key++));
        };
        const int poles = 2 + int(rng.bounded(12));
        QVector<int> nodes{0};
        for (int i = 0; i < poles; ++i) {
            // Three times out of four the new pole continues from the last one, otherwise it
            // branches off a random earlier pole. House inputs are not put into nodes, so nothing
            // ever grows from them.
            const int from = rng.bounded(4) ? nodes.last() : nodes[int(rng.bounded(nodes.size()))];
            section(from, next);
            nodes << next++;
            for (int k = int(rng.bounded(6)); k > 0; --k)
                section(nodes.last(), 1000 + next++);   // house inputs
        }
        if (round % 7 == 0) {
            section(500, 501);
            section(501, 502);
        }
        const SxemaLin l = layoutLineRows(rows, {"1", "1", "1", "1", "1"});
        QHash<QString, QPointF> at;
        for (const QStringList &r : l.m_Nodes) {
            // Uses the point where the section lines end, 2 right and 1 down from the corner, so
            // the distances below are measured between the same points as the lines.
            const QPointF p(r[0].toDouble() + 2, r[1].toDouble() + 1);
            for (auto it = at.constBegin(); it != at.constEnd(); ++it)
                QVERIFY2(QLineF(it.value(), p).length() > 30,
                         qPrintable(QString("round %1: nodes %2 and %3 at one spot").arg(round).arg(it.key(), r[4])));
            at.insert(r[4], p);
        }
        QVector<QLineF> runs;
        QVector<QPair<QString, QString>> ends;
        for (int i = 0; i < l.m_Lines.size(); ++i) {
            const QStringList pts = l.m_Lines[i][0].split(' ');
            const auto point = [](const QString &t) {
                return QPointF(t.section(',', 0, 0).toDouble(), t.section(',', 1, 1).toDouble());
            };
            // The run is taken from the first to the last point, which is the whole section only
            // because the comparison below demands exactly two points. The ends come from rows[i]
            // and need lines and rows to be in the same order.
            runs << QLineF(point(pts.first()), point(pts.last()));
            ends << qMakePair(rows[i][6], rows[i][7]);
            QCOMPARE(pts.size(), 2);
        }
        for (int i = 0; i < runs.size(); ++i) {
            for (int j = i + 1; j < runs.size(); ++j) {
                QPointF x;
                // Parallel runs give no bounded intersection and are skipped here; a section lying
                // over a node of another one is caught by the distance check further down.
                if (runs[i].intersects(runs[j], &x) != QLineF::BoundedIntersection)
                    continue;
                bool atEnd = false;
                // Sections meeting at a common pole intersect there, so a hit within 1 of one of
                // the four ends is no crossing.
                for (const QPointF &e : {runs[i].p1(), runs[i].p2(), runs[j].p1(), runs[j].p2()})
                    atEnd = atEnd || QLineF(x, e).length() < 1;
                QVERIFY2(atEnd, qPrintable(QString("round %1: sections %2-%3 and %4-%5 cross")
                                               .arg(round)
                                               .arg(ends[i].first, ends[i].second, ends[j].first,
                                                    ends[j].second)));
            }
            for (auto it = at.constBegin(); it != at.constEnd(); ++it) {
                if (it.key() == ends[i].first || it.key() == ends[i].second)
                    continue;
                const QPointF d = runs[i].p2() - runs[i].p1();
                const double len2 = QPointF::dotProduct(d, d);
                // Projects the node onto the section and clamps the result to its ends, giving the
                // nearest point of the section. For the run 132,219 to 132,99 and a node at 12,219
                // t is 0 and the distance 120. len2 is not zero, since nodes have been shown above
                // to stand more than 30 apart.
                const double t = qBound(0.0, QPointF::dotProduct(it.value() - runs[i].p1(), d) / len2, 1.0);
                QVERIFY2(QLineF(it.value(), runs[i].p1() + t * d).length() > 10,
                         qPrintable(QString("round %1: section %2-%3 over node %4")
                                        .arg(round)
                                        .arg(ends[i].first, ends[i].second, it.key())));
            }
        }
    }
}

// Runs layoutTree against naiveLayout on 300 random networks of 2 to 41 tree nodes. The seed is
// fixed, so a failing round comes up again on the next run.
void TstCreateSxem::treeLayoutMatchesPlainTranscription()
{
    QRandomGenerator rng(20261214);
    for (int round = 0; round < 300; ++round) {
        const int n = 2 + int(rng.bounded(40));
        QVector<int> from, to;
        // a random tree of numbers 0..n-1 (shuffled numbering), then extras:
        // parallel sections, rings and a detached part
        QVector<int> label(n);
        for (int i = 0; i < n; ++i)
            label[i] = i;
        // The tree grows from label[0]. In two rounds of three it stays 0, so the walk starts
        // where the tree was grown; in the others 0 may land anywhere, and the levels are then
        // counted from the middle of the tree.
        std::shuffle(label.begin() + (round % 3 == 0 ? 0 : 1), label.end(), rng);
        for (int i = 1; i < n; ++i) {
            from << label[int(rng.bounded(i))];
            to << label[i];
            // Turns about half of the sections round, because the walk has to follow a section
            // from either end.
            if (rng.bounded(2))
                std::swap(from.last(), to.last());
        }
        const int extra = int(rng.bounded(4));
        for (int e = 0; e < extra; ++e) {
            // The start is below n and so already in the tree. An end below n makes a ring, a
            // parallel section or a section from a node to itself; an end of n to n + 2 hangs a
            // further node on the tree. The network therefore stays connected, as naiveLayout
            // needs.
            from << int(rng.bounded(n));
            to << int(rng.bounded(n + 3));  // numbers n.. may be detached
        }
        // now and then without a node 0: the walk starts at the smallest number
        if (round % 5 == 0)
            for (int i = 0; i < from.size(); ++i) {
                ++from[i];
                ++to[i];
            }
        // shuffle the table order
        for (int i = from.size() - 1; i > 0; --i) {
            // Both lists are swapped with the same j, so the pairs stay together. The order
            // matters because it decides which section reaches a node of a ring first.
            const int j = int(rng.bounded(i + 1));
            std::swap(from[i], from[j]);
            std::swap(to[i], to[j]);
        }
        QVector<int> nodes, level, row;
        naiveLayout(from, to, nodes, level, row);
        const TreeLayout t = layoutTree(from, to);
        QCOMPARE(t.nodes, nodes);
        QCOMPARE(t.level, level);
        QCOMPARE(t.row, row);
    }
}

// Checks real data by rules instead of literals: the column of a node must be its distance from
// node 0, found by a walk written out here, and its y must fall on the 160 grid. It is skipped
// when the demo directory is not there.
void TstCreateSxem::demoFeeders()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo working directory");
    const TableRows fiders = ReadShablonXML("fider", attrFid, "FIDER");
    const TableRows sections = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    QCOMPARE(fiders.size(), 9);
    int total = 0;
    for (const QStringList &f : fiders) {
        NPES = f[0];
        NRES = f[1];
        NZP = f[2];
        NFID = f[3];
        // the feeder's sections, and the depth of every node by an own walk
        QMap<int, QVector<int>> adj;
        int lines = 0, trans = 0;
        QSet<int> nodes;
        for (const QStringList &r : sections) {
            if (r[0] != NPES || r[1] != NRES || r[2] != NZP || r[3] != NFID)
                continue;
            if (r[8] == "1") {
                const int a = r[6].toInt(), b = r[7].toInt();
                adj[a] << b;
                adj[b] << a;
                nodes << a << b;
                ++lines;
            } else {
                ++trans;
            }
        }
        // Node 0 is entered before the walk. The size comparison below thus demands both that the
        // feeder has a node 0 and that each of its nodes is reached from there.
        QMap<int, int> depth{{0, 0}};
        QVector<int> queue{0};
        for (int q = 0; q < queue.size(); ++q)
            for (int w : adj.value(queue[q]))
                if (!depth.contains(w)) {
                    depth[w] = depth[queue[q]] + 1;
                    queue << w;
                }
        QVERIFY2(lines > 0, qPrintable(NFID));
        QCOMPARE(depth.size(), nodes.size());  // the demo feeders are connected

        CreateSxem s(1);
        QCOMPARE(env.ui.count("notice"), 0);
        QCOMPARE(s.m_Nodes.size(), nodes.size());
        QCOMPARE(s.m_Lines.size(), lines);
        QCOMPARE(s.m_Transfs.size(), trans);
        QSet<QString> keys;
        for (const QStringList &r : s.m_Nodes) {
            QCOMPARE(r.size(), 8);
            QCOMPARE(r[0].toInt(), 160 * depth.value(r[4].toInt()) + 20);
            QVERIFY((r[1].toInt() + 4 - 120) % 160 == 0);
            QVERIFY(r[1].toInt() >= 116);
            keys << r[4];
        }
        QCOMPARE(keys.size(), nodes.size());
        // straight, or bent off a circuit beside it or off bars and
        // transformers; none through a bar or a transformer
        QSet<QString> straight;
        for (const QStringList &r : s.m_Lines) {
            const QStringList pts = r[0].split(' ');
            QVERIFY(pts.size() >= 2 && pts.size() <= 5);
            if (pts.size() == 2) {
                // Two straight lines with the same points would hide each other, so of parallel
                // sections only one may stay straight.
                QVERIFY(!straight.contains(r[0]));
                straight.insert(r[0]);
            }
        }
        QVERIFY2(lineClashes(s).isEmpty(), qPrintable(NFID + ": " + lineClashes(s)));
        total += s.m_Nodes.size();

        // stored and read back unchanged
        QVERIFY(saveSxemaXML(s));
        // ReadSxem looks the scheme up by the same globals, which still name the feeder just
        // saved.
        ReadSxem back;
        QCOMPARE(back.m_Nodes, s.m_Nodes);
        QCOMPARE(back.m_Lines, s.m_Lines);
        QCOMPARE(back.m_Transfs, s.m_Transfs);
        // The next feeder starts with a check for no notices at all, so nothing may be left over
        // from saving and reading.
        env.ui.clear();
    }
    // Keeps the test from passing on nearly empty demo data.
    QVERIFY(total > 100);
}

void TstCreateSxem::noTwoOnOneSpot()
{
    // random feeders and lines: trees with many side branches of one section
    // at one level, several transformers per node, rings and detached parts
    QRandomGenerator rng(20261215);
    for (int round = 0; round < 200; ++round) {
        const int n = 2 + int(rng.bounded(60));
        TableRows fid, lin;
        int key = 0;
        // Puts the same section into both tables under one key, so the feeder and the line layout
        // are tried on the same network. The transformer rows added later go to the feeder table
        // only.
        auto add = [&](int a, int b) {
            ++key;
            fid << fidRow("1", QString::number(a), QString::number(b), "1", QString::number(key));
            lin << row04("1", "1", QString::number(a), QString::number(b), QString::number(key));
        };
        for (int i = 1; i < n; ++i)
            add(round % 2 ? int(rng.bounded(i)) : int(rng.bounded(qMin(i, 3))), i);
        const int extra = int(rng.bounded(4));
        // The start may be up to n + 3 and the end is n to n + 5. A start inside the tree hangs a
        // new node on it, two such sections to one end close a ring, and a start of n or more can
        // form a part of its own.
        for (int e = extra; e > 0; --e)
            add(int(rng.bounded(n + 4)), n + int(rng.bounded(6)));
        for (int t = int(rng.bounded(2 * n)); t > 0; --t)
            fid << fidRow("1", QString::number(rng.bounded(n)), "", "2", QString::number(++key));
        const SxemaFid f = layoutFeederRows(fid, {"1", "1", "1", "1"});
        QVERIFY2(spotClashes(f.m_Nodes, f.m_Transfs).isEmpty(),
                 qPrintable(QString("feeder %1: %2").arg(round).arg(spotClashes(f.m_Nodes, f.m_Transfs))));
        // a tree's lines run through no bar and no transformer (a ring's
        // closing line may cross the columns between its ends)
        if (extra == 0)
            QVERIFY2(lineClashes(f).isEmpty(),
                     qPrintable(QString("feeder %1: %2").arg(round).arg(lineClashes(f))));
        const SxemaLin l = layoutLineRows(lin, {"1", "1", "1", "1", "1"});
        QVERIFY2(spotClashes(l.m_Nodes, {}).isEmpty(),
                 qPrintable(QString("line %1: %2").arg(round).arg(spotClashes(l.m_Nodes, {}))));
        // sections drawn already (every other one) come without points, the
        // rest as in the whole layout
        QSet<QString> drawn;
        // Starts at 0 in even rounds and at 1 in odd ones, so the first line is among the drawn
        // ones in one half of the rounds and among the undrawn ones in the other.
        for (int i = round % 2; i < f.m_Lines.size(); i += 2)
            drawn.insert(f.m_Lines[i][sx::LKey]);
        // Takes the rows by value, so the full layout stays intact for the comparison. Only the
        // points are cleared: a drawn section keeps its row, key and place in the list, and nodes
        // and transformers must not move because of it.
        auto bare = [&drawn](TableRows lines) {
            for (QStringList &r : lines)
                if (drawn.contains(r[sx::LKey]))
                    r[sx::LPoints].clear();
            return lines;
        };
        const SxemaFid fPart = layoutFeederRows(fid, {"1", "1", "1", "1"}, nullptr, &drawn);
        QCOMPARE(fPart.m_Nodes, f.m_Nodes);
        QCOMPARE(fPart.m_Transfs, f.m_Transfs);
        QCOMPARE(fPart.m_Lines, bare(f.m_Lines));
        const SxemaLin lPart = layoutLineRows(lin, {"1", "1", "1", "1", "1"}, nullptr, &drawn);
        QCOMPARE(lPart.m_Nodes, l.m_Nodes);
        QCOMPARE(lPart.m_Lines, bare(l.m_Lines));
    }

    // the demo's feeders and 0.4 kV lines
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo working directory");
    const TableRows sections = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    // The layout functions get the owner as an argument here, so the globals play no part. The
    // first four columns name a feeder in both tables; for lines it is the first five.
    for (const QStringList &f : ReadShablonXML("fider", attrFid, "FIDER")) {
        TableRows own;
        for (const QStringList &r : sections)
            if (r.mid(0, 4) == f.mid(0, 4))
                own << r;
        const SxemaFid s = layoutFeederRows(own, f.mid(0, 4));
        QVERIFY2(spotClashes(s.m_Nodes, s.m_Transfs).isEmpty(),
                 qPrintable(f[4] + ": " + spotClashes(s.m_Nodes, s.m_Transfs)));
    }
    const TableRows lineSections = ReadShablonXML("uch_04", attrUch04, "UCH_04");
    for (const QStringList &l : ReadShablonXML("fider04", attrFid04, "FID04")) {
        TableRows own;
        for (const QStringList &r : lineSections)
            if (r.mid(0, 5) == l.mid(0, 5))
                own << r;
        const SxemaLin s = layoutLineRows(own, l.mid(0, 5));
        QVERIFY2(spotClashes(s.m_Nodes, {}).isEmpty(), qPrintable(spotClashes(s.m_Nodes, {})));
    }
}

// The main function made here creates an application object without a GUI, so no display is
// needed. The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included
// after it.
QTEST_GUILESS_MAIN(TstCreateSxem)
#include "tst_createsxem.moc"
