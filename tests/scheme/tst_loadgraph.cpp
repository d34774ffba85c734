/*
 * Checks how three XML tables of nodes, coordinates and branches become the scheme sxema_base.xml
 * and the log create_graph.txt. Tests write tables into the folder of a TestEnv, then either
 * construct a LoadGraph, which reads, lays out and writes within its constructor, or start the
 * converter program on that folder. The tables must therefore be in place before the object is
 * made or the program started. Results are compared as lines from elements(), as raw bytes where a
 * file must stay unchanged, and through LoadGraph's members. Files stay in the folder between the
 * steps of a test, so later steps build on earlier ones.
 */
#include "LoadGraph.h"
#include "TestEnv.h"
#include "WorkDirLock.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <QRandomGenerator>
#include <sys/stat.h>

namespace {

// Input tables written by hand: "number|name|Unom|type", "number|Xk|Yk|Bus_H",
// "id|name|NB|NE|TR1".
QByteArray table(const char *root, const char *elem, const QStringList &attrs,
                 const QStringList &rows)
{
    // With no rows the result is a root element with nothing inside, which missingInput() uses for
    // an empty network.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    out += root;
    out += ">\n";
    for (const QString &r : rows) {
        const QStringList v = r.split('|');
        out += QByteArray("  <") + elem;
        // The shorter list ends the loop, so a row with too few fields leaves out its last
        // attributes. Values are escaped because a quote or an ampersand in a name would break the
        // XML.
        for (int j = 0; j < attrs.size() && j < v.size(); ++j)
            out += " " + attrs[j].toUtf8() + "=\"" + v[j].toHtmlEscaped().toUtf8() + "\"";
        out += "/>\n";
    }
    out += QByteArray("</") + root + ">\n";
    return out;
}

// Replaces all three tables together, so a table removed by an earlier step exists again
// afterwards; command() relies on this for vtv.xml.
void writeInput(const TestEnv &env, const QStringList &uzl, const QStringList &coord,
                const QStringList &vtv)
{
    env.writeFile("uzl.xml", table("nodes", "Node", {"number", "name", "Unom", "type"}, uzl));
    env.writeFile("coord.xml", table("coords", "Coord", {"number", "Xk", "Yk", "Bus_H"}, coord));
    env.writeFile("vtv.xml", table("branches", "Branch", {"id", "name", "NB", "NE", "TR1"}, vtv));
}

// Start elements as "name attr=value ..." (created left out).
QStringList elements(const QByteArray &data)
{
    // The name attribute is dropped as well, so tests that check names search the raw bytes.
    // Attributes keep their order in the file, which makes that order part of the comparison.
    QStringList out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString line = xml.name().toString();
        for (const QXmlStreamAttribute &a : xml.attributes())
            if (a.name() != QLatin1String("created") && a.name() != QLatin1String("name"))
                line += " " + a.name().toString() + "=" + a.value().toString();
        out << line;
    }
    // A parse error also ends the loop above. The extra line makes the comparison fail, where the
    // elements read before the error might otherwise match.
    if (xml.hasError())
        out << "ERROR " + xml.errorString();
    return out;
}

// The counts are those of the input rows, not of the drawn elements:
// twoWindingTransformersAndLines() expects nodes=6 and lines=7 beside four buses, one line and two
// transformers.
QString rootLine(int nodes, int lines)
{
    return QString("sxemes modeling_authority=BRUSO-14 background-color= nodes=%1 lines=%2 textes=0")
        .arg(nodes)
        .arg(lines);
}

} // namespace

// QtTest runs the private slots in the order of declaration. A slot ending in _data is not a test:
// it fills the rows for the slot of the same name without that ending, which then runs once per
// row.
class TstLoadGraph : public QObject
{
    Q_OBJECT
private slots:
    void busWithoutTransformers();
    void twoWindingTransformersAndLines();
    void threeWindingTransformer();
    void starPointKinds_data();
    void starPointKinds();
    void starPointWithoutWindingsMovesNothing();
    void missingInput();
    void damagedInput();
    void logCannotBeCreated();
    void schemeCannotBeWritten();
    void manyBranchesAtOneNode();
    void voltageAboveLastClass();
    void command();
    void commandRemovesWhatKilledRunsLeft();
    void specialInputDoesNotBlock();
};

void TstLoadGraph::busWithoutTransformers()
{
    TestEnv env;
    writeInput(env, {"1|ПС-1|10|0", "2|узел 0,4|0.4|0"}, {"1|20|10|4", "2|21|10|0"}, {});
    LoadGraph g;
    const QByteArray out = env.readFile("sxema_base.xml");
    QVERIFY(out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sxemes name=\""
                           + env.path("sxema_base.xml").toUtf8() + "\" created=\""));
    // Table coordinates are multiplied by 50, and y is raised by half the thickness: Xk=20 gives
    // 1000, Yk=10 gives 500, and 500 - 5/2 = 497.5. Bus_H is multiplied by 5, so 4 gives w=20.
    QCOMPARE(elements(out),
             (QStringList{rootLine(2, 0),
                          "busExt x=1000.0 y=497.5 w=20.0 h=5.0 unom=10.0 type=1 keyLink=1 xkt=0. ykt=0. hide=0",
                          // below 5 kV: thickness 4, not resized
                          "busExt x=1050.0 y=498.0 w=0.0 h=4.0 unom=0.4 type=0 keyLink=2 xkt=0. ykt=0. hide=0"}));
    QVERIFY(out.contains("name=\"ПС-1\""));
    QCOMPARE(env.readFile("create_graph.txt"), QByteArray());
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstLoadGraph::twoWindingTransformersAndLines()
{
    TestEnv env;
    // Only nodes 1 and 4 have coordinates. Nodes 2 and 3 get theirs from the transformers that
    // feed them, while 5 and 6 get none and are not drawn. L1 has both ends placed, L2 and L4 one,
    // L3 none, and L5 ends at a node that is not in the table.
    writeInput(env,
               {"1|ПС-1|10|1", "2|ТП-2|0.4|0", "3|ТП-3|0.4|0", "4|РП-4|10|0", "5|Опора 5|10|0",
                "6|Опора 6|10|0"},
               {"1|20|10|0", "4|24|10|0"},
               {"T1|Т-1|1|2|0.04", "T2|Т-2|1|3|0.04", "L1|ВЛ-1|1|4|0", "L2|ВЛ-2|1|5|0",
                "L3|ВЛ-3|5|6|0", "L4|ВЛ-4|5|4|0", "L5|ВЛ-5|1|99|0"});
    LoadGraph g;
    QCOMPARE(g.m_Branches[0].kind, 1);
    QCOMPARE(g.m_Branches[2].kind, 0);
    QCOMPARE(g.m_Nodes[0].trCount, 2);
    // A transformer adds 24 to the bus width, twice its own width of 12, so two give w=48 and the
    // second stands at 1000 + 24 = 1024. Its top is the lower edge of the bus, 500 + 5/2 = 502.5.
    // The low-voltage bus is centred at 529, hence 529 - 4/2 = 527.
    QCOMPARE(elements(env.readFile("sxema_base.xml")),
             (QStringList{
                 rootLine(6, 7),
                 "busExt x=1000.0 y=497.5 w=48.0 h=5.0 unom=10.0 type=1 keyLink=1 xkt=0. ykt=0. hide=0",
                 "busExt x=997.0 y=527.0 w=0.0 h=4.0 unom=0.4 type=0 keyLink=2 xkt=0. ykt=0. hide=0",
                 "busExt x=1021.0 y=527.0 w=0.0 h=4.0 unom=0.4 type=0 keyLink=3 xkt=0. ykt=0. hide=0",
                 "busExt x=1200.0 y=497.5 w=5.0 h=5.0 unom=10.0 type=0 keyLink=4 xkt=0. ykt=0. hide=0",
                 "electric-line points=1000.0,500.0 1200.0,500.0 unom=10.0 keyLink=L1 xkt=0. ykt=0. hide=0",
                 "transformer x=1000.0 y=502.5 w=12.0 h=24.0 u_vn=10.0 u_nn=0.4 keyLink=T1 xkt=0. ykt=0. hide=0",
                 "transformer x=1024.0 y=502.5 w=12.0 h=24.0 u_vn=10.0 u_nn=0.4 keyLink=T2 xkt=0. ykt=0. hide=0"}));
    // The order shows separate passes: transformers are placed first and paths follow. The unknown
    // node of L5 is reported before the first path although L5 is the last row. L2, L3 and L4
    // leave a log entry in place of a drawn line.
    QCOMPARE(QString::fromUtf8(env.readFile("create_graph.txt")),
             QString("\n **** tr2 BusWidth = 24.000000:  ПС-1"
                     "\n ++trans2 997.000000 529.000000 ПС-1 ТП-2"
                     "\n **** tr2 BusWidth = 48.000000:  ПС-1"
                     "\n ++trans2 1021.000000 529.000000 ПС-1 ТП-3"
                     "\n **** Нарушение границ массива ПС-1 "
                     "\n path= 1000.0,500.0 1200.0,500.0 : ВЛ-1"
                     "\n\t**** Есть координата 1 для 1 5 uzel=Опора 5 vetv=ВЛ-2"
                     "\n\t**** Нет координат для 5 6 ВЛ-3"
                     "\n\t**** Есть координата 2 для 5 4 uzel=РП-4 vetv=ВЛ-4"));
}

void TstLoadGraph::threeWindingTransformer()
{
    TestEnv env;
    // Node 11 is the star point where the three windings meet. It has no row in the coordinates,
    // and neither have the medium and low nodes 12 and 13, whose places are computed from the bus
    // of node 10.
    writeInput(env, {"10|A|110|1", "11|S|110|0", "12|M|35|0", "13|L|10|0"}, {"10|10|4|10"},
               {"B1|Т-1 ВН|10|11|1.0", "B2|Т-1 СН|11|12|1.0", "B3|Т-1 НН|11|13|1.0"});
    LoadGraph g;
    QCOMPARE(g.m_Branches[0].kind, 3);
    QCOMPARE(g.m_Branches[1].kind, 4);
    QCOMPARE(g.m_Branches[2].kind, 5);
    QCOMPARE(g.m_Nodes[1].type, -1);
    // The star point has type -1 and is not drawn, though it counts in nodes=4. One symbol stands
    // for three branches and carries the key of the high-voltage one, B1. Both lower buses are
    // centred at 241, so their tops differ with thickness: 241 - 6/2 = 238 and 241 - 5/2 = 238.5.
    QCOMPARE(elements(env.readFile("sxema_base.xml")),
             (QStringList{
                 rootLine(4, 3),
                 "busExt x=500.0 y=196.5 w=104.0 h=7.0 unom=110.0 type=1 keyLink=10 xkt=0. ykt=0. hide=0",
                 "busExt x=533.0 y=238.0 w=6.0 h=6.0 unom=35.0 type=0 keyLink=12 xkt=0. ykt=0. hide=0",
                 "busExt x=493.8 y=238.5 w=5.0 h=5.0 unom=10.0 type=0 keyLink=13 xkt=0. ykt=0. hide=0",
                 "transformer_3 x=500.0 y=203.5 w=36.0 h=36.0 u_vn=110.0 u_sn=35.0 u_nn=10.0 keyLink=B1 xkt=0. ykt=0. hide=0"}));
    QCOMPARE(QString::fromUtf8(env.readFile("create_graph.txt")),
             QString("\n **** tr3 BusWidth = 104.000000:  A"
                     "\n ++trans3 518.000000 222.120000 A S"
                     "\n **** tr3_4 Coord = 533.000000, 241.000000 M"
                     "\n **** tr3_5 Coord = 493.800000, 241.000000 L"));
}

void TstLoadGraph::starPointKinds_data()
{
    // Kinds 3, 4 and 5 are the high, medium and low winding. They follow from the voltages at the
    // far ends, not from TR1: the first row has TR1 of 0.3 and 0.1 and still gets 4 and 5. The
    // last row shows the kinds before that step, 3 for TR1=1.0 and 1 for 0.5.
    QTest::addColumn<QStringList>("vtv");
    QTest::addColumn<QString>("kinds");
    // adjacency of the star point 11: branches starting there, then those ending there
    QTest::newRow("110 35 10") << QStringList{"B1|a|10|11|1.0", "B2|b|12|11|0.3", "B3|c|13|11|0.1"}
                               << "3 4 5";
    // The expected kinds stand in table order, not in adjacency order: B2 leads to 35 kV and gets
    // 4, B3 to 10 kV and gets 5, B1 to 110 kV and gets 3.
    QTest::newRow("35 10 110") << QStringList{"B2|b|11|12|1.0", "B3|c|11|13|1.0", "B1|a|10|11|1.0"}
                               << "4 5 3";
    // with two equal voltages the first met becomes 5
    QTest::newRow("110 10 10") << QStringList{"B1|a|10|11|1.0", "B2|b|14|11|1.0", "B3|c|13|11|1.0"}
                               << "3 5 4";
    // no strictly greatest voltage: the kinds stay
    QTest::newRow("110 110 10") << QStringList{"B1|a|10|11|1.0", "B2|b|15|11|0.5", "B3|c|13|11|1.0"}
                                << "3 1 3";
}

void TstLoadGraph::starPointKinds()
{
    QFETCH(QStringList, vtv);
    QFETCH(QString, kinds);
    TestEnv env;
    // The same six nodes serve all the rows; nodes that a row does not use stay without branches.
    // Node 11 must remain second, since its type is checked by index 1.
    writeInput(env, {"10|A|110|1", "11|S|110|0", "12|M|35|0", "13|L|10|0", "14|L2|10|0", "15|A2|110|0"},
               {"10|10|4|10"}, vtv);
    LoadGraph g;
    QStringList got;
    for (const LoadGraph::Branch &b : g.m_Branches)
        got << QString::number(b.kind);
    QCOMPARE(got.join(' '), kinds);
    QCOMPARE(g.m_Nodes[1].type, -1);  // three transformer branches: star point
}

void TstLoadGraph::starPointWithoutWindingsMovesNothing()
{
    TestEnv env;
    // the star point carries only the high-voltage branch: no medium or low node
    writeInput(env, {"1|first|10|0", "10|A|110|1", "11|S|110|0"}, {"1|2|2|0", "10|10|4|10"},
               {"B1|a|10|11|1.0"});
    LoadGraph g;
    // Node 1 comes first in the table and has its own coordinates, 2 * 50 = 100 both ways, so a
    // move made through an index left at zero would show here.
    QCOMPARE(g.m_Nodes[0].X, 100.0);  // the first node stays where it was
    QCOMPARE(g.m_Nodes[0].Y, 100.0);
    // The high-voltage branch alone still gets its symbol; the last two fields stay 0.0 with no
    // medium or low node present.
    QCOMPARE(g.m_Branches[0].geometry, QString("500.0,203.5,36.0,36.0,0.0,0.0"));
    QVERIFY(!env.readFile("create_graph.txt").contains("tr3r"));
}

void TstLoadGraph::missingInput()
{
    // a missing table: the scheme made before and its log stay as they are
    TestEnv env;
    env.writeFile("sxema_base.xml", "<?xml version=\"1.0\"?>\n<sxemes nodes=\"7\"/>\n");
    env.writeFile("create_graph.txt", "прежний протокол");
    LoadGraph g;
    QVERIFY(!g.written());
    QCOMPARE(env.ui.count("notice"), 3);
    QCOMPARE(g.readProblems(),
             QStringList({"**** Отсутствует файл -" + env.path("uzl.xml"),
                          "**** Отсутствует файл -" + env.path("coord.xml"),
                          "**** Отсутствует файл -" + env.path("vtv.xml")}));
    for (const char *f : {"uzl.xml", "coord.xml", "vtv.xml"})
        QVERIFY(env.ui.has("notice", "Отсутствует файл -" + env.path(f)));
    // Comparing bytes shows that neither file was opened for writing anew. The absent backup shows
    // that the write was not even begun.
    QCOMPARE(env.readFile("sxema_base.xml"), QByteArray("<?xml version=\"1.0\"?>\n<sxemes nodes=\"7\"/>\n"));
    QCOMPARE(env.readFile("create_graph.txt"), QByteArray("прежний протокол"));
    QVERIFY(!QFile::exists(env.path("sxema_base.bak")));

    // branches only: still nothing
    env.writeFile("vtv.xml", table("b", "Branch", {"id", "name", "NB", "NE", "TR1"},
                                   {"T|t|1|2|0.04", "L|l|2|3|0"}));
    LoadGraph h;
    QCOMPARE(h.readProblems().size(), 2);
    QCOMPARE(env.readFile("create_graph.txt"), QByteArray("прежний протокол"));

    // three tables, empty: an empty network is a scheme of its root alone,
    // the one before kept as the backup; a branch of unknown nodes is logged
    writeInput(env, {}, {}, {"T|t|1|2|0.04"});
    LoadGraph e;
    QVERIFY(e.written());
    // The branch is counted in the root although neither of its nodes exists.
    QCOMPARE(elements(env.readFile("sxema_base.xml")), QStringList{rootLine(0, 1)});
    QCOMPARE(env.readFile("sxema_base.bak"), QByteArray("<?xml version=\"1.0\"?>\n<sxemes nodes=\"7\"/>\n"));
    // The two spaces at the end enclose an empty node name, since the unknown node has none to
    // print.
    QVERIFY(env.readFile("create_graph.txt").contains("\n **** Нарушение границ массива  "));
}

void TstLoadGraph::damagedInput()
{
    TestEnv env;
    writeInput(env, {"1|ПС-1|10|1", "2|ТП-2|0.4|0"}, {"1|20|10|0"}, {"T1|Т-1|1|2|0.04"});
    LoadGraph first;
    const QByteArray scheme = env.readFile("sxema_base.xml");
    const QByteArray log = env.readFile("create_graph.txt");
    QByteArray uzl = env.readFile("uzl.xml");
    // Keeps the bytes up to the start of the second node plus 20, so the text ends inside that
    // node's tag. The first node before it is complete and is still read, which gives the one node
    // expected below.
    uzl.chop(uzl.size() - uzl.indexOf("<Node number=\"2\"") - 20);  // second node broken off
    env.writeFile("uzl.xml", uzl);
    env.writeFile("coord.xml", "<?xml version=\"1.0\"?><c><Coord number=\"1\" Xk=\"x\" Yk=\"10\"");
    env.writeFile("vtv.xml", "not xml at all");
    // Drops earlier messages, so the count below covers the second load alone.
    env.ui.clear();
    LoadGraph g;
    QCOMPARE(g.m_Nodes.size(), 1);
    QCOMPARE(g.m_Branches.size(), 0);
    QCOMPARE(env.ui.count("notice"), 3);
    for (const char *f : {"uzl.xml", "coord.xml", "vtv.xml"}) {
        // Only the beginning is compared; the parser's own description of the error follows it.
        const QString lead = "**** Файл " + env.path(f) + " прочитан не полностью: ";
        QVERIFY(std::any_of(g.readProblems().begin(), g.readProblems().end(),
                            [&](const QString &p) { return p.startsWith(lead); }));
    }
    // the scheme of the whole tables stays
    QCOMPARE(env.readFile("sxema_base.xml"), scheme);
    QCOMPARE(env.readFile("create_graph.txt"), log);
}

void TstLoadGraph::logCannotBeCreated()
{
    TestEnv env;
    writeInput(env, {"1|ПС-1|10|1", "2|ТП-2|0.4|0", "3|РП|10|0"}, {"1|20|10|0", "3|24|10|0"},
               {"T1|Т-1|1|2|0.04", "L1|ВЛ|1|3|0"});
    // A folder of that name keeps the log file from being opened, even for a user who may write
    // everywhere.
    QVERIFY(QDir(env.path()).mkdir("create_graph.txt"));
    LoadGraph g;
    // nothing computed: no transformer placed, no path, no sizes
    QCOMPARE(elements(env.readFile("sxema_base.xml")),
             (QStringList{rootLine(3, 2),
                          "busExt x=1000.0 y=498.0 w=0.0 h=4.0 unom=10.0 type=1 keyLink=1 xkt=0. ykt=0. hide=0",
                          "busExt x=1200.0 y=498.0 w=0.0 h=4.0 unom=10.0 type=0 keyLink=3 xkt=0. ykt=0. hide=0"}));
}

void TstLoadGraph::schemeCannotBeWritten()
{
    TestEnv env;
    writeInput(env, {"1|ПС-1|10|1"}, {"1|20|10|0"}, {});
    QVERIFY(QDir(env.path()).mkdir("sxema_base.xml"));
    LoadGraph g;
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"Невозможно создать файл " + env.path("sxema_base.xml")
                         + ": на месте файла папка с тем же именем. Файл остался прежним."});
    // The log is written even though the scheme is not, and it repeats the failure.
    QVERIFY(env.readFile("create_graph.txt").contains("**** Невозможно создать файл "));

    // a size limit stops the write half way: the old file stays whole
    QVERIFY(QDir(env.path()).rmdir("sxema_base.xml"));
    QStringList uzl{"1|ПС-1|10|1"}, coord{"1|20|10|0"};
    for (int i = 2; i < 400; ++i) {
        uzl << QString("%1|узел %1|10|0").arg(i);
        coord << QString("%1|%1|5|0").arg(i);
    }
    writeInput(env, uzl, coord, {});
    LoadGraph big;
    const QByteArray before = env.readFile("sxema_base.xml");
    // Makes sure that the limit of 5000 set below falls well inside the file, so the write is cut
    // off part way and does not fit by chance.
    QVERIFY(before.size() > 20000);
    env.ui.clear();
    {
        // The limit holds to the end of this block, so the file is read back without it.
        FileSizeLimit limit(5000);
        QVERIFY(!big.SaveModel(env.path("sxema_base.xml")));
    }
    QCOMPARE(env.readFile("sxema_base.xml"), before);
    QCOMPARE(env.ui.count("notice"), 1);
}

void TstLoadGraph::manyBranchesAtOneNode()
{
    TestEnv env;
    QStringList uzl{"1|ПС|10|1"}, coord{"1|20|10|0"}, vtv;
    // A star of 300 lines: nodes 2 to 301 each have coordinates and a branch from node 1, so no
    // line is left out for a missing end.
    for (int i = 2; i <= 301; ++i) {
        uzl << QString("%1|ТП %1|10|0").arg(i);
        coord << QString("%1|%2|20|0").arg(i).arg(i);
        vtv << QString("L%1|ВЛ %1|1|%1|0").arg(i);
    }
    writeInput(env, uzl, coord, vtv);
    LoadGraph g;
    const QStringList els = elements(env.readFile("sxema_base.xml"));
    QCOMPARE(els.filter(QRegularExpression("^electric-line")).size(), 300);
    QCOMPARE(els.filter(QRegularExpression("^busExt")).size(), 301);
    // The branches of the node at index i occupy the range from m_AdjStart[i] up to, but not
    // including, m_AdjStart[i + 1].
    QCOMPARE(g.m_AdjStart[1] - g.m_AdjStart[0], 300);
}

void TstLoadGraph::voltageAboveLastClass()
{
    // A bound belongs to the class above it: 12 is already class 4 and 2000 is class 10, the last,
    // which also takes all that lies higher.
    QCOMPARE(LoadGraph::voltageClass(0.4), 0);
    QCOMPARE(LoadGraph::voltageClass(10), 3);
    QCOMPARE(LoadGraph::voltageClass(12), 4);
    QCOMPARE(LoadGraph::voltageClass(1999.99), 9);
    QCOMPARE(LoadGraph::voltageClass(2000), 10);
    // 11.9999999 is 12 at single precision
    QCOMPARE(LoadGraph::voltageClass(11.9999999), 4);
    TestEnv env;
    writeInput(env, {"1|A|2500|1", "2|B|10|0"}, {"1|20|10|0"}, {"T|t|1|2|0.004"});
    LoadGraph g;
    // the largest symbol sizes are used
    QCOMPARE(g.m_Branches[0].geometry, QString("1000.0,505.0,30.0,60.0,10.0"));
    QCOMPARE(g.m_Nodes[0].thickness, 10.0);
}

// The converter's command: converts the folder it is given, keeping the
// scheme before as the backup; fails with the missing table named when an
// input table is missing, and while a copy of the program holds the folder,
// writing nothing then.
void TstLoadGraph::command()
{
    TestEnv env;
    writeInput(env, {"1|ПС-1|10|1", "2|ТП-2|0.4|0"}, {"1|20|10|0"}, {"T1|Т-1|1|2|0.04"});
    QProcess run;
    run.start(LORVA_GRAPH_EXE, {env.path()});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(QString::fromUtf8(run.readAllStandardOutput()).startsWith("Схема записана: "));
    QVERIFY(env.readFile("sxema_base.xml").contains("name=\"ТП-2\""));

    const QByteArray scheme = env.readFile("sxema_base.xml");

    // run again: the scheme before becomes the backup
    run.start(LORVA_GRAPH_EXE, {env.path()});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(env.readFile("sxema_base.bak"), scheme);
    const QByteArray second = env.readFile("sxema_base.xml");

    // a missing table: exit 1, the table named, nothing written
    QVERIFY(QFile::remove(env.path("vtv.xml")));
    run.start(LORVA_GRAPH_EXE, {env.path()});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 1);
    QVERIFY(QString::fromUtf8(run.readAllStandardError())
                .contains("**** Отсутствует файл -" + env.path("vtv.xml")));
    // The backup must stay too: a failed run that still rotated the files would replace it with
    // the second scheme.
    QCOMPARE(env.readFile("sxema_base.xml"), second);
    QCOMPARE(env.readFile("sxema_base.bak"), scheme);

    // a copy of the program holds the folder: refused, nothing written
    writeInput(env, {"1|ПС-1|10|1"}, {"1|20|10|0"}, {});
    QCOMPARE(lockWorkingDirectory(env.path()), WorkDirLock::Taken);
    run.start(LORVA_GRAPH_EXE, {env.path()});
    QVERIFY(run.waitForFinished(60000));
    // Released before the checks that follow, because a failed check returns from the test at
    // once.
    releaseWorkingDirectory();
    QCOMPARE(run.exitCode(), 1);
    const QString refused = QString::fromUtf8(run.readAllStandardError());
    // The lock was taken by this test process, so the refusal has to name its process number.
    QVERIFY2(refused.contains("занимает копия программы (компьютер ")
                 && refused.contains("процесс " + QString::number(QCoreApplication::applicationPid())),
             qPrintable(refused));
    QCOMPARE(env.readFile("sxema_base.xml"), second);

    // A folder that does not exist has its own exit code, 2, apart from the 1 for missing tables
    // or a held folder.
    run.start(LORVA_GRAPH_EXE, {env.path("no such folder")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 2);
}

namespace {

// Hidden temporary files of the writers in folder.
QStringList temporaryFiles(const QString &folder)
{
    QStringList out;
    // The names begin with a dot, so without QDir::Hidden the list would leave them out and the
    // checks would pass on leftovers.
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f.endsWith(".lorva-tmp") || f.endsWith(".lorva-bak") || f.endsWith(".lorva-new"))
            out << f;
    return out;
}

// A chain of n nodes with a transformer at every tenth branch.
void writeLargeInput(const TestEnv &env, int n)
{
    QStringList uzl, coord, vtv;
    // Nodes 1, 11, 21 and so on are at 10 kV with type 1, the others at 0.4 kV with type 0. Branch
    // i joins nodes i - 1 and i, so it is a transformer when i ends in 2, going from a 10 kV node
    // down to a 0.4 kV one.
    for (int i = 1; i <= n; ++i) {
        uzl << QString("%1|Узел %1|%2|%3").arg(i).arg(i % 10 == 1 ? "10" : "0.4").arg(i % 10 == 1);
        coord << QString("%1|%2|%3|0").arg(i).arg(i * 3).arg(i % 50);
        if (i > 1)
            vtv << QString("B%1|Ветвь %1|%2|%1|%3").arg(i).arg(i - 1).arg(i % 10 == 2 ? "0.04" : "0");
    }
    writeInput(env, uzl, coord, vtv);
}

} // namespace

void TstLoadGraph::commandRemovesWhatKilledRunsLeft()
{
    // the converter killed while it writes leaves hidden temporary files;
    // its next run removes what runs that have ended left, as the program
    // does at its start
    TestEnv env;
    // A large network makes the run longer, which gives the kills below more moments to fall into.
    writeLargeInput(env, 3000);
    const QString dead = "999999";  // no such process
    // The number before the suffix is the process that wrote the file; the cleanup can remove
    // these two because that process is not running.
    env.writeFile(".create_graph.txt." + dead + ".lorva-tmp", "part of a log");
    env.writeFile(".sxema_base.xml." + dead + ".lorva-tmp", "part of a scheme");
    QProcess run;
    run.start(LORVA_GRAPH_EXE, {env.path()});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(temporaryFiles(env.path()), QStringList());

    // killed at random moments of its run
    QElapsedTimer t;
    t.start();
    run.start(LORVA_GRAPH_EXE, {env.path()});
    QVERIFY(run.waitForFinished(60000));
    // One whole run is timed to spread the kills over its length. The lower bound of 20 keeps the
    // range for the random delay from being empty or too narrow.
    const qint64 span = qMax<qint64>(t.elapsed(), 20);
    // A fixed seed repeats the same random sequence, though the delays still scale with the
    // measured time.
    QRandomGenerator random(52);
    int leftByKills = 0;
    const int kills = 25;
    for (int k = 0; k < kills; ++k) {
        run.start(LORVA_GRAPH_EXE, {env.path()});
        // Waiting for the start makes the delay count from a running process.
        QVERIFY(run.waitForStarted());
        QTest::qSleep(1 + int(random.bounded(int(span))));
        run.kill();
        // The result is ignored, since a short run may have ended before the kill.
        run.waitForFinished();
        // Counted for the message at the end and not checked, because whether a kill hits a write
        // depends on timing.
        leftByKills += temporaryFiles(env.path()).isEmpty() ? 0 : 1;
        // nothing a killed run left outlives the next run
        QProcess next;
        next.start(LORVA_GRAPH_EXE, {env.path()});
        QVERIFY(next.waitForFinished(60000));
        // Exit code 0 also shows that the folder is not refused as held after the run working in
        // it was killed.
        QCOMPARE(next.exitCode(), 0);
        QCOMPARE(temporaryFiles(env.path()), QStringList());
    }
    qInfo("%d kills, %d left temporary files, none left after the next run", kills, leftByKills);
}

void TstLoadGraph::specialInputDoesNotBlock()
{
    // a FIFO in place of an input table: the converter does not wait for a
    // writer; it names the table and what is there and writes nothing
    TestEnv env;
    writeInput(env, {"1|ПС-1|10|1", "2|ТП-2|0.4|0"}, {"1|20|10|0"}, {"T1|Т-1|1|2|0.04"});
    QProcess run;
    run.start(LORVA_GRAPH_EXE, {env.path()});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    const QByteArray scheme = env.readFile("sxema_base.xml");
    const QByteArray log = env.readFile("create_graph.txt");
    for (const char *input : {"uzl.xml", "vtv.xml"}) {
        // Read before the FIFO takes its place, to be put back at the end of the pass. Within the
        // loop this variable hides the function table().
        const QByteArray table = env.readFile(input);
        QVERIFY(QFile::remove(env.path(input)));
        QVERIFY(::mkfifo(QFile::encodeName(env.path(input)).constData(), 0644) == 0);
        run.start(LORVA_GRAPH_EXE, {env.path()});
        const bool ended = run.waitForFinished(20000);
        // The blocked process is stopped before the check, which would otherwise return and leave
        // it running.
        if (!ended) {
            run.kill();
            run.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(QString(input) + ": blocked, killed after 20 s"));
        QCOMPARE(run.exitCode(), 1);
        const QString err = QString::fromUtf8(run.readAllStandardError());
        QVERIFY2(err.contains(input) && err.contains("именованный канал"), qPrintable(err));
        QCOMPARE(env.readFile("sxema_base.xml"), scheme);
        QCOMPARE(env.readFile("create_graph.txt"), log);
        // The regular table returns, so the next pass has a FIFO in one place only and the error
        // must name that one.
        QVERIFY(QFile::remove(env.path(input)));
        env.writeFile(input, table);
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The class is declared in a
// source file, so the moc output for Q_OBJECT has to be included after it.
QTEST_GUILESS_MAIN(TstLoadGraph)
#include "tst_loadgraph.moc"
