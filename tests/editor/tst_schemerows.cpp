// Scheme record rows: numbers, points, label places and colour texts read
// from them, and the rows written from a scene's items.
#include "BusItem.h"
#include "SceneView.h"
#include "SchemeRows.h"
#include "SchemeScene.h"
#include "SxemaFile.h"
#include "TestEnv.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QtTest>

#include <cmath>

using Pts = QVector<QPointF>;

namespace {
// Gives the label one line of text, so only kind, owner key, place and hidden flag vary between
// tests. The scene takes ownership of the label; the returned pointer serves for further settings,
// such as the z value in lastLabelWins, and must not be deleted.
TextParam *addLabel(QGraphicsScene &scene, int kind, const QString &key, QPointF at, int hidden = 0)
{
    auto *t = new TextParam;
    t->m_Kind = kind;
    t->m_OwnerKey = key;
    t->m_Lines = QStringList{"x"};
    t->m_Hidden = hidden;
    t->setPos(at);
    scene.addItem(t);
    return t;
}
}

// Checks the scheme rows in both directions. The data-driven tests feed texts to the readers, one
// rule per row; the scene tests place items and labels and compare the rows that schemeRowsOf
// makes of them. storedAndReadBack joins the two: rows written from a scene are saved, loaded and
// read as points and numbers again.
class TestSchemeRows : public QObject
{
    Q_OBJECT

private slots:
    void numbers();
    void quickNumbers_data();
    void quickNumbers();
    void lineSane_data();
    void lineSane();
    void points_data();
    void points();
    void labelAnchor_data();
    void labelAnchor();
    void colours_data();
    void colours();
    void feederRows();
    void line04Rows();
    void lastLabelWins();
    void storedAndReadBack();
};

// Text that is no number reads as 0 instead of failing. sxInt does not cut a fraction off either:
// "1.5" gives 0, not 1. g6 keeps six significant digits, so 1234567 turns into exponent form and
// loses its last digit.
void TestSchemeRows::numbers()
{
    QCOMPARE(sxNumber("120.5"), 120.5);
    QCOMPARE(sxNumber("-7"), -7.0);
    QCOMPARE(sxNumber("1e2"), 100.0);
    QCOMPARE(sxNumber("abc"), 0.0);
    QCOMPARE(sxNumber(""), 0.0);
    QCOMPARE(sxInt("1"), 1);
    QCOMPARE(sxInt("2"), 2);
    QCOMPARE(sxInt("x"), 0);
    QCOMPARE(sxInt("1.5"), 0);
    QCOMPARE(g6(120.5), QString("120.5"));
    QCOMPARE(g6(80), QString("80"));
    QCOMPARE(g6(1234567.0), QString("1.23457e+06"));
    // The sum is 0.30000000000000004 as a double; six digits hide the rounding error.
    QCOMPARE(g6(0.1 + 0.2), QString("0.3"));
}

// The quick paths for whole numbers give what the general text formatting gives.
void TestSchemeRows::quickNumbers_data()
{
    QTest::addColumn<double>("v");
    // The values stand on both sides of the places where the text changes form: 999999 still fits
    // six digits, 1e6 becomes 1e+06, and 123456.5 has one digit too many. 16777217 is 2^24 + 1,
    // the first whole number that single precision cannot hold.
    for (double v : {0.0, -0.0, 1.0, -5.0, 80.0, 120.5, 999999.0, -999999.0, 1e6, 1234567.0,
                     123456.5, 1e-5, 0.1, 1e7, -1e7, 3e7, 16777217.0})
        QTest::newRow(qPrintable(QString::number(v, 'g', 17))) << v;
}

void TestSchemeRows::quickNumbers()
{
    QFETCH(double, v);
    QCOMPARE(g6(v), QString::number(v, 'g', 6));
    // QString::number writes six digits by default, so the expected value is already rounded:
    // 1234567 becomes "1.23457e+06" and then 1234570. sxPointCoord must give that rounded number,
    // not the one it was handed.
    const double viaText = sxCoord(QString::number(v));
    QCOMPARE(sxPointCoord(v), viaText);
    // QCOMPARE takes 0.0 and -0.0 as equal, so the sign needs a check of its own.
    QCOMPARE(std::signbit(sxPointCoord(v)), std::signbit(viaText));
}

void TestSchemeRows::lineSane_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<bool>("sane");
    QTest::newRow("plain") << "10,20 30,40" << true;
    QTest::newRow("blanks around") << " 10,20  30,40 " << true;
    QTest::newRow("padded numbers") << "10 ,20 30, 40" << true;
    QTest::newRow("text reads as 0") << "a,b 30,40" << true;
    QTest::newRow("piece without a comma") << "10 30,40" << true;
    // A piece with two commas is no point, so its 1e30 does not count against the line.
    QTest::newRow("piece of two commas not read") << "1e30,1,2 30,40" << true;
    QTest::newRow("far x") << "10,20 3e7,40" << false;
    // The limit holds for y as well and goes by size without the sign: -1.5e7 is too far.
    QTest::newRow("far y") << "10,-1.5e7" << false;
    // The limit itself is still allowed, on both sides of zero.
    QTest::newRow("at the limit") << "1e7,-1e7" << true;
    QTest::newRow("infinite") << "10,20 inf,40" << false;
    QTest::newRow("empty") << "" << true;
    // Each of the 1000 points is well within range; their number alone makes the line fail.
    QTest::newRow("too many points") << QString("1,1 ").repeated(1000) << false;
}

void TestSchemeRows::lineSane()
{
    QFETCH(QString, points);
    QFETCH(bool, sane);
    // Only the points vary. The other fields follow the order of a line row: section key, label x,
    // label y, hide value.
    QCOMPARE(sxLineSane({points, "1", "0", "0", "0"}), sane);
}

void TestSchemeRows::points_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Pts>("pts");
    QTest::newRow("two points") << "20,120 180,120" << Pts{{20, 120}, {180, 120}};
    QTest::newRow("double blank") << "1,2  3,4" << Pts{{1, 2}, {3, 4}};
    QTest::newRow("three parts skipped") << "1,2,3 4,5" << Pts{{4, 5}};
    // Coordinates pass through single precision, where 0.1 is about 1.5e-9 too large. Expecting a
    // plain 0.1 would fail the compare.
    QTest::newRow("single precision") << "0.1,2.5" << Pts{{double(0.1f), 2.5}};
    QTest::newRow("no number counts 0") << "a,7" << Pts{{0, 7}};
    QTest::newRow("no comma skipped") << "5 3,4" << Pts{{3, 4}};
    QTest::newRow("blanks at the ends") << " 1,2 " << Pts{{1, 2}};
    // A comma is enough to make a point, even with nothing on one side of it: ",5" is (0, 5).
    QTest::newRow("empty halves count 0") << ",5 6," << Pts{{0, 5}, {6, 0}};
    QTest::newRow("empty") << "" << Pts{};
}

void TestSchemeRows::points()
{
    QFETCH(QString, text);
    QFETCH(Pts, pts);
    QCOMPARE(parseSchemePoints(text), pts);
}

// The function returns 1 for a label along a vertical segment and 0 for a horizontal one, and the
// anchor is the middle of the chosen segment. In the first row the vertical run of 390 beats the
// horizontal 90, so the anchor is y = (10 + 400) / 2 = 205 at x = 100.
void TestSchemeRows::labelAnchor_data()
{
    QTest::addColumn<Pts>("pts");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<QPointF>("anchor");
    QTest::newRow("longer vertical run") << Pts{{10, 10}, {100, 10}, {100, 400}} << 1 << QPointF(100, 205);
    QTest::newRow("longer horizontal run") << Pts{{10, 10}, {200, 10}, {200, 100}} << 0 << QPointF(105, 10);
    // A horizontal run of 130 wins although the vertical one is 300 long; with 100, in the next
    // row, the longer vertical run wins.
    QTest::newRow("horizontal above 120") << Pts{{0, 0}, {130, 0}, {130, 300}} << 0 << QPointF(65, 0);
    QTest::newRow("horizontal 100 of 300") << Pts{{0, 0}, {100, 0}, {100, 300}} << 1 << QPointF(100, 150);
    QTest::newRow("vertical first") << Pts{{0, 0}, {0, 100}, {50, 100}} << 1 << QPointF(0, 50);
    QTest::newRow("equal runs: horizontal") << Pts{{0, 0}, {40, 0}, {40, 40}} << 0 << QPointF(20, 0);
    QTest::newRow("first of equal segments") << Pts{{0, 0}, {50, 0}, {50, 10}, {100, 10}} << 0 << QPointF(25, 0);
    // A segment without length gives no anchor: the result is 0 and the caller's point keeps its
    // old value.
    QTest::newRow("all points equal") << Pts{{5, 5}, {5, 5}} << 0 << QPointF(-1, -1);
    QTest::newRow("one point") << Pts{{5, 5}} << 0 << QPointF(-1, -1);
}

void TestSchemeRows::labelAnchor()
{
    QFETCH(Pts, pts);
    QFETCH(int, vertical);
    QFETCH(QPointF, anchor);
    QPointF a(-1, -1);   // stays when no segment counts
    QCOMPARE(lineLabelAnchor(pts, &a), vertical);
    QCOMPARE(a, anchor);
}

void TestSchemeRows::colours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("error");
    QTest::newRow("transparent") << "transparent" << QColor(0, 0, 0, 0) << false;
    // This word must be in lower case, unlike "rgb" below. Any other spelling gives opaque black
    // and sets the error flag.
    QTest::newRow("Transparent") << "Transparent" << QColor(0, 0, 0, 255) << true;
    QTest::newRow("blanks") << "rgb(232, 252, 232)" << QColor(232, 252, 232) << false;
    QTest::newRow("upper case") << "RGB(232,252,232)" << QColor(232, 252, 232) << false;
    QTest::newRow("mixed case") << "rGb (232,252,232)" << QColor(232, 252, 232) << false;
    QTest::newRow("two parts") << "rgb(1,2)" << QColor(0, 0, 0, 255) << true;
    QTest::newRow("four parts") << "rgb(1,2,3,4)" << QColor(0, 0, 0, 255) << true;
    QTest::newRow("no number") << "rgb(a,2,3)" << QColor(0, 2, 3) << false;
    // Three parts are enough for the error flag to stay false, yet 256 makes the colour invalid. A
    // caller has to check isValid() as well as the flag.
    QTest::newRow("out of range") << "rgb(256,2,3)" << QColor() << false;
}

void TestSchemeRows::colours()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(bool, error);
    // Starts as the opposite of the expected value, so the test fails if the function leaves the
    // flag unset.
    bool err = !error;
    const QColor c = getColorFromRgbString(text, &err);
    QCOMPARE(err, error);
    // An invalid QColor has the same rgba() as opaque black, so validity is compared first and on
    // its own.
    QCOMPARE(c.isValid(), colour.isValid());
    if (colour.isValid())
        QCOMPARE(c.rgba(), colour.rgba());
    QCOMPARE(rgbText(QColor(255, 0, 0)), QString("rgb(255,0,0)"));
}

void TestSchemeRows::feederRows()
{
    TestEnv env;
    ObjScene scene;
    auto *node = new BusItem;
    node->setRect(0, 0, 25, 8);
    node->setPos(120.5, 80);
    node->m_NodeKey = "3";
    scene.addItem(node);
    auto *line = new VLKL_Item;
    line->setPoints({{20, 120}, {180.25, 120}, {180.25, 300}});
    line->m_SectionKey = "7";
    line->setPos(10, 10);   // dragged as a whole: stored where it stands
    scene.addItem(line);
    addLabel(scene, SchemeKind::Section, "7", QPointF(40.7, 100), 1);
    auto *tr = new Transf2;
    tr->m_Width = 35;
    tr->m_Height = 70;
    // A full turn is stored as 360, not brought back to 0.
    tr->m_Rotation = 360;
    tr->m_SectionKey = "8";
    tr->setPos(85, 205);
    tr->setZValue(1100);
    scene.addItem(tr);
    addLabel(scene, SchemeKind::Transformer, "8", QPointF(220, 280));
    // Its key matches the transformer but its kind does not. The transformer row must keep 220,
    // 280, since a label belongs to an item by kind and key together.
    addLabel(scene, SchemeKind::Node, "8", QPointF(1, 1));   // a node label of another key

    const SchemeRowSet rows = schemeRowsOf(&scene, SchemeRowStyle::Feeder);
    // no label: it stays away (hide 2)
    QCOMPARE(rows.nodes, (TableRows{{"120.5", "80", "25", "8", "3", "0", "0", "2"}}));
    // The item's position is added to each point: 20 + 10 = 30, 120 + 10 = 130, 180.25 + 10 =
    // 190.25. The fraction stays in this style.
    QCOMPARE(rows.lines, (TableRows{{"30,130 190.25,130 190.25,310", "7", "40.7", "100", "1"}}));
    QCOMPARE(rows.transfs, (TableRows{{"85", "205", "35", "70", "8", "360", "220", "280", "0"}}));
}

void TestSchemeRows::line04Rows()
{
    TestEnv env;
    ObjScene scene;
    auto *node = new BusItem;
    node->setRect(0, 0, 20.6, 5.5);
    node->setPos(10.4, 30.5);
    node->m_NodeKey = "1";
    scene.addItem(node);
    addLabel(scene, SchemeKind::Node, "1", QPointF(-9.6, 10.4));
    auto *line = new VLKL_Item;
    line->setPoints({{12.4, 32.6}, {200.5, 32.6}});
    line->m_SectionKey = "2";
    scene.addItem(line);
    const SchemeRowSet rows = schemeRowsOf(&scene, SchemeRowStyle::Line04);
    // This style rounds positions and width to whole numbers, halves upwards here: 30.5 becomes
    // 31, 20.6 becomes 21, -9.6 becomes -10. The height of 5.5 is kept as it is.
    QCOMPARE(rows.nodes, (TableRows{{"10", "31", "21", "5.5", "1", "-10", "10", "0"}}));
    // Points are rounded too, 200.5 to 201. The line has no label, hence 0, 0 and hide 2.
    QCOMPARE(rows.lines, (TableRows{{"12,33 201,33", "2", "0", "0", "2"}}));
    QVERIFY(rows.transfs.isEmpty());
}

void TestSchemeRows::lastLabelWins()
{
    TestEnv env;
    ObjScene scene;
    auto *a = new BusItem;
    a->setRect(0, 0, 10, 3);
    a->m_NodeKey = "1";
    a->setZValue(6);   // above b: its row comes first
    scene.addItem(a);
    auto *b = new BusItem;
    b->setRect(0, 0, 10, 3);
    b->setPos(50, 50);
    b->m_NodeKey = "2";
    scene.addItem(b);
    // Labels start at z 2000, so 2001 puts this one on top and it is walked first. With equal z
    // the label added later would be on top, and the order would be reversed.
    addLabel(scene, SchemeKind::Node, "1", QPointF(5, 5))->setZValue(2001);
    addLabel(scene, SchemeKind::Node, "1", QPointF(7, 7), 1);   // walked after the one above
    const SchemeRowSet rows = schemeRowsOf(&scene, SchemeRowStyle::Feeder);
    QCOMPARE(rows.nodes.size(), 2);
    // The second label replaces the first one's hide value along with its place.
    QCOMPARE(rows.nodes[0], (QStringList{"0", "0", "10", "3", "1", "7", "7", "1"}));
    QCOMPARE(rows.nodes[1], (QStringList{"50", "50", "10", "3", "2", "0", "0", "2"}));
}

void TestSchemeRows::storedAndReadBack()
{
    TestEnv env;
    // These globals supply the first four parts of the record key below, so they are set before it
    // is built. ReadSxem is given no key of its own.
    NPES = "1"; NRES = "2"; NZP = "3"; NFID = "4";
    ObjScene scene;
    auto *node = new BusItem;
    node->setRect(0, 0, 25, 8);
    node->setPos(120.5, 80);
    // "0" is a key like others here: the label with the same key must still be found, which the
    // hide value of 1 shows at the end.
    node->m_NodeKey = "0";
    scene.addItem(node);
    addLabel(scene, SchemeKind::Node, "0", QPointF(100, 60), 1);
    auto *line = new VLKL_Item;
    line->setPoints({{122, 82}, {322, 82}, {322, 232}});
    line->m_SectionKey = "5";
    scene.addItem(line);
    const SchemeRowSet rows = schemeRowsOf(&scene, SchemeRowStyle::Feeder);
    SxemaFid rec;
    // The fifth part of the key carries the background colour, which comes back as m_BgColor.
    rec.m_Key = QStringList{NPES, NRES, NZP, NFID, rgbText(QColor(232, 232, 232))};
    rec.m_Nodes = rows.nodes;
    rec.m_Lines = rows.lines;
    rec.m_Transfs = rows.transfs;
    QVERIFY(saveSxemaXML(rec));
    ReadSxem back;
    QCOMPARE(back.m_Nodes, rows.nodes);
    QCOMPARE(back.m_Lines, rows.lines);
    QCOMPARE(back.m_BgColor, QString("rgb(232,232,232)"));
    // The line was never moved, so its own points equal the stored scene points. Whole numbers
    // this small pass six digits and single precision unchanged.
    QCOMPARE(parseSchemePoints(back.m_Lines[0][sx::LPoints]), line->points());
    QCOMPARE(sxNumber(back.m_Nodes[0][sx::NX]), 120.5);
    QCOMPARE(sxInt(back.m_Nodes[0][sx::NHide]), 1);
}

// Makes a main for this test class alone, so the file builds as its own program. The moc include
// after it is needed because a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestSchemeRows)
#include "tst_schemerows.moc"
