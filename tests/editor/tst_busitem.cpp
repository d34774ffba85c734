// Node item and its handle, driven through an offscreen view.
#include "BusItem.h"
#include "DotSignal.h"
#include "SceneView.h"
#include "TestEnv.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QGraphicsLineItem>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QtTest>



namespace {
BusItem *makeNode(QGraphicsScene &scene, const QString &key, QPointF pos, double w, double h)
{
    auto *node = new BusItem;
    node->m_Kind = 1;
    node->setRect(0, 0, w, h);
    node->m_Width = int(w);
    node->m_Height = int(h);
    node->m_FillColor = QColor(102, 0, 204);
    node->m_NodeKey = key;
    node->setPos(pos);
    scene.addItem(node);
    return node;
}

// The start key decides which end belongs to a dragged node: if it equals the node's key the first
// point follows, otherwise the last one (see dragMovesLinks). The scene owns the line until
// removeItem hands it back.
VLKL_Item *makeLine(QGraphicsScene &scene, const QString &key, const QString &start,
                    const QVector<QPointF> &pts)
{
    auto *line = new VLKL_Item;
    line->setPoints(pts);
    line->m_SectionKey = key;
    line->m_StartNodeKey = start;
    scene.addItem(line);
    return line;
}
}

// Checks BusItem and its DotSignal handle, partly by direct calls and partly by real mouse events
// sent through SceneView. The mouse tests hover before they press, because hovering is what sets
// m_ResizeMode and creates the handle, and the press then acts on that mode. Each test builds its
// own TestEnv ahead of its scene and items, so it is destroyed after them. Links are followed
// through keys: addLink stores the key on the node and OBJECT_INF tells the scene which item
// carries it.
class TestBusItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. QSignalSpy can record QGraphicsItem*
    // arguments of signalMove and NodeMenu only when the type is known to the meta-type system.
    void initTestCase() { qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*"); }
    void construction();
    void handleSize_data();
    void handleSize();
    void handlePen();
    void resizeZones_data();
    void resizeZones();
    void resizeRight();
    void resizeBottomDeselects();
    void resizeByMouse();
    void dragFromBody_data();
    void dragFromBody();
    void dragMovesLinks();
    void dragLinkLookup();
    void transformerLead();
    void deletedLineStaysBehind();
    void rightPressOpensMenu();
    void negativeKind();
    void paintShapes();
    void previousPosition();
    void movableHandle();
};

void TestBusItem::construction()
{
    TestEnv env;
    BusItem node;
    // UserType is 65536, so the literal is 65536 + 4. The number and the enum are checked
    // separately, since qgraphicsitem_cast compares the static Type with what type() returns.
    QCOMPARE(node.type(), 65540);
    QCOMPARE(int(BusItem::Type), int(QGraphicsItem::UserType + 4));
    QCOMPARE(node.m_Width, 10);
    QCOMPARE(node.m_Height, 3);
    QVERIFY(!node.m_FillColor.isValid());
    QCOMPARE(node.m_Unom, 0.0);
    QCOMPARE(node.zValue(), 5.0);
    QVERIFY(node.flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(node.flags() & QGraphicsItem::ItemIsMovable);
    // Without this flag Qt does not report position changes to itemChange().
    QVERIFY(node.flags() & QGraphicsItem::ItemSendsGeometryChanges);
    QVERIFY(node.acceptHoverEvents());
    QVERIFY(!node.m_LeftPressed);
    QVERIFY(!node.m_pHandle);
    node.addLink("5");
    node.addLink("2");
    node.addLink("5");
    // Links keep the order of insertion and are not made unique: "5" added twice stays twice.
    QCOMPARE(node.m_Links, (QVector<QString>{"5", "2", "5"}));
}

// The side is in item units and shrinks as the zoom grows, with 10 as the value for both small
// zooms. On a screen at that zoom the sides come to 2.5, 5, 6, 8 and 8 pixels.
void TestBusItem::handleSize_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("side");
    QTest::newRow("25%") << 0.25 << 10.0;
    QTest::newRow("50%") << 0.5 << 10.0;
    QTest::newRow("100%") << 1.0 << 6.0;
    QTest::newRow("200%") << 2.0 << 4.0;
    QTest::newRow("400%") << 4.0 << 2.0;
}

void TestBusItem::handleSize()
{
    QFETCH(double, zoom);
    QFETCH(double, side);
    TestEnv env;
    // Has to be set before the hover, since the handle is created and sized then. Only this global
    // changes; the view keeps its own default scale.
    m_iScale = zoom;
    SceneView sv;
    BusItem *node = makeNode(sv.scene, "1", QPointF(100, 100), 40, 6);
    sv.hover(sv.px(QPointF(110, 103)));
    QVERIFY(node->m_pHandle);
    QCOMPARE(node->m_pHandle->parentItem(), static_cast<QGraphicsItem *>(node));
    // The handle has the node both as graphics parent and as QObject parent: the first makes it
    // move with the node, and either one deletes it together with the node.
    QCOMPARE(node->m_pHandle->parent(), static_cast<QObject *>(node));
    // The middle of the right edge of a 40 x 6 bar. With the node at (100, 100) this gives the
    // scene position (140, 103) checked below.
    QCOMPARE(node->m_pHandle->pos(), QPointF(40, 3));
    QCOMPARE(node->m_pHandle->rect(), QRectF(-side / 2, -side / 2, side, side));
    QCOMPARE(node->m_pHandle->dotFlags(), 0u);
    QCOMPARE(node->m_pHandle->scenePos(), QPointF(140, 103));
    // leaving the node removes the handle
    sv.hover(sv.px(QPointF(300, 250)));
    QVERIFY(!node->m_pHandle);
    QCOMPARE(node->m_ResizeMode, 0u);
}

// Checks the pen and the size of a handle for scales given directly, without a view. The side is 4
// after scale -1, 3 after scale 3 and 2 after scale 7, and the rect stays centred on the handle's
// position each time.
void TestBusItem::handlePen()
{
    TestEnv env;
    // Declared before the handles on purpose: locals are destroyed in reverse order, so the
    // handles leave their parent first. The other way round the parent would delete objects that
    // live on the stack.
    QGraphicsRectItem owner;
    DotSignal d0(&owner, nullptr, 0);
    QCOMPARE(d0.pen().widthF(), 1.0);
    DotSignal d2(QPointF(4, 5), &owner, nullptr, 2);
    // At scale 2 the pen is 0.505 wide, while scale 0 above gives the plain width 1.
    QCOMPARE(d2.pen().widthF(), 1.01 / 2);
    QCOMPARE(d2.pos(), QPointF(4, 5));
    QCOMPARE(d2.previousPosition(), QPointF(4, 5));
    QCOMPARE(d2.brush().color(), QColor(Qt::green));
    d2.setSizeFromScale(-1);
    QCOMPARE(d2.rect(), QRectF(-2, -2, 4, 4));
    d2.setSizeFromScale(3);
    QCOMPARE(d2.rect(), QRectF(-1.5, -1.5, 3, 3));
    d2.setSizeFromScale(7);
    QCOMPARE(d2.rect(), QRectF(-1, -1, 2, 2));
}

// Modes as the rows use them: 4 changes the width, 2 the height, 0 moves the node. Each point is
// in item coordinates, so its distance to the right or bottom edge decides the row: (20, 5) on a
// bar 6 high is 1 from the bottom and hits the band.
void TestBusItem::resizeZones_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QPointF>("p");   // item point
    QTest::addColumn<uint>("mode");
    QTest::addColumn<int>("cursor");
    // a lying bar: the handle at its right end (within 4) sizes the length
    QTest::newRow("right end") << 40.0 << 6.0 << QPointF(38, 3) << 4u << int(Qt::SizeHorCursor);
    // the thin band along the bottom edge (within 1.5) sizes the thickness
    QTest::newRow("bottom band") << 40.0 << 6.0 << QPointF(20, 5) << 2u << int(Qt::SizeVerCursor);
    // the body moves it: middle, left end, right of the middle, top edge
    QTest::newRow("middle") << 25.0 << 8.0 << QPointF(12.5, 4) << 0u << int(Qt::CrossCursor);
    QTest::newRow("left end") << 25.0 << 8.0 << QPointF(1, 4) << 0u << int(Qt::CrossCursor);
    // 19 is 6 short of the right end at 25, outside the reach of 4.
    QTest::newRow("right part") << 25.0 << 8.0 << QPointF(19, 4) << 0u << int(Qt::CrossCursor);
    // 6 is 2 above the bottom edge at 8, just outside the band of 1.5.
    QTest::newRow("middle low") << 25.0 << 8.0 << QPointF(12.5, 6) << 0u << int(Qt::CrossCursor);
    QTest::newRow("none") << 40.0 << 6.0 << QPointF(5, 1) << 0u << int(Qt::CrossCursor);
    // small bar: its end handle wins over the band
    QTest::newRow("small") << 10.0 << 3.0 << QPointF(8, 2) << 4u << int(Qt::SizeHorCursor);
    // a standing bar (turned): the bottom end sizes the length, the right band the thickness
    QTest::newRow("standing end") << 8.0 << 25.0 << QPointF(4, 23) << 2u << int(Qt::SizeVerCursor);
    // 7 is 1 from the right edge at 8, inside the band, and 15 above the bottom end.
    QTest::newRow("standing band") << 8.0 << 25.0 << QPointF(7, 10) << 4u << int(Qt::SizeHorCursor);
    QTest::newRow("standing body") << 8.0 << 25.0 << QPointF(4, 12) << 0u << int(Qt::CrossCursor);
    // a 0.4 kV node (5 x 5): the zones keep to its last quarter, the rest moves it
    QTest::newRow("0.4 kV middle") << 5.0 << 5.0 << QPointF(2.5, 2.5) << 0u << int(Qt::CrossCursor);
    // A quarter of 5 is 1.25, so the zones begin at 3.75 and the point at 3.5 still moves the
    // node. With the full reach of 4 nearly the whole symbol would resize and could hardly be
    // dragged.
    QTest::newRow("0.4 kV right of the middle") << 5.0 << 5.0 << QPointF(3.5, 3.5) << 0u
                                                << int(Qt::CrossCursor);
    QTest::newRow("0.4 kV end") << 5.0 << 5.0 << QPointF(4.8, 2.5) << 4u << int(Qt::SizeHorCursor);
    QTest::newRow("0.4 kV band") << 5.0 << 5.0 << QPointF(2, 4.9) << 2u << int(Qt::SizeVerCursor);
}

void TestBusItem::resizeZones()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QPointF, p);
    QFETCH(uint, mode);
    QFETCH(int, cursor);
    TestEnv env;
    SceneView sv(10.0);   // 10 pixels per unit: item points are reached exactly
    BusItem *node = makeNode(sv.scene, "1", QPointF(10, 10), w, h);
    sv.hover(sv.px(QPointF(10, 10) + p));
    // The mode is already decided by the hover alone, with no button pressed.
    QCOMPARE(node->m_ResizeMode, mode);
    QCOMPARE(int(node->cursor().shape()), cursor);
}

// The x of the point, in item coordinates, becomes the new width. Values that are too small (2.9)
// or negative (-4) are ignored, leaving both the rect and m_Width alone. An accepted 12.7 goes
// into the rect as it is and into m_Width as 12. Unlike resizeBottom, the selection is kept.
void TestBusItem::resizeRight()
{
    TestEnv env;
    ObjScene scene;
    BusItem *node = makeNode(scene, "1", QPointF(50, 50), 10, 3);
    node->setSelected(true);
    node->resizeRight(QPointF(2.9, 1));
    QCOMPARE(node->rect(), QRectF(0, 0, 10, 3));
    QCOMPARE(node->m_Width, 10);
    node->resizeRight(QPointF(-4, 1));
    QCOMPARE(node->rect(), QRectF(0, 0, 10, 3));
    node->resizeRight(QPointF(12.7, 1));
    QCOMPARE(node->rect(), QRectF(0, 0, 12.7, 3));
    QCOMPARE(node->m_Width, 12);
    QVERIFY(node->isSelected());
}

void TestBusItem::resizeBottomDeselects()
{
    TestEnv env;
    ObjScene scene;
    BusItem *node = makeNode(scene, "1", QPointF(50, 50), 10, 3);
    node->setSelected(true);
    node->resizeBottom(QPointF(5, 2.5));   // below 3: no change, but deselected
    QVERIFY(!node->isSelected());
    QCOMPARE(node->rect(), QRectF(0, 0, 10, 3));
    node->resizeBottom(QPointF(5, 7.5));
    QCOMPARE(node->rect(), QRectF(0, 0, 10, 7.5));
    QCOMPARE(node->m_Height, 7);
}

// The whole path of a resize by mouse: the hover picks mode 4, the press sets m_LeftPressed, and
// the move changes the width while the position stays.
void TestBusItem::resizeByMouse()
{
    TestEnv env;
    SceneView sv(10.0);
    BusItem *node = makeNode(sv.scene, "1", QPointF(10, 10), 20, 4);
    // right-edge middle is (20, 2); pointer at (19, 2)
    const QPoint start = sv.px(QPointF(29, 12));
    sv.hover(start);
    QCOMPARE(node->m_ResizeMode, 4u);
    // the pointer is on the hover handle (6 units wide at 100 %): the press reaches the node
    QVERIFY(node->m_pHandle);
    // The handle is centred on (30, 12) with side 6, so it covers x from 27 to 33 and lies under
    // the pointer.
    QVERIFY(node->m_pHandle->sceneBoundingRect().contains(QPointF(29, 12)));
    QSignalSpy clicked(node, &BusItem::clicked);
    sv.press(start);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(node->m_LeftPressed);
    sv.drag(sv.px(QPointF(35.5, 12)));
    sv.release(sv.px(QPointF(35.5, 12)));
    QCOMPARE(node->pos(), QPointF(10, 10));
    // The width is the pointer's x within the item, 35.5 - 10 = 25.5. The press began 1 short of
    // the edge, and that gap is not added.
    QCOMPARE(node->rect(), QRectF(0, 0, 25.5, 4));
    QCOMPARE(node->m_Width, 25);
}

void TestBusItem::dragFromBody_data()
{
    QTest::addColumn<QPointF>("grip");   // item point pressed
    QTest::newRow("middle") << QPointF(12.5, 4);
    QTest::newRow("right of the middle") << QPointF(19, 5);
    QTest::newRow("left end") << QPointF(1, 4);
    QTest::newRow("lower half") << QPointF(12, 6);
}

void TestBusItem::dragFromBody()
{
    // a node as the layouts make it (25 x 8) follows the mouse from anywhere
    // but its end handle and bottom band, and keeps its size
    QFETCH(QPointF, grip);
    TestEnv env;
    SceneView sv(4.0);
    BusItem *node = makeNode(sv.scene, "1", QPointF(20, 20), 25, 8);
    const QPointF from = QPointF(20, 20) + grip;
    sv.hover(sv.px(from));
    QCOMPARE(node->m_ResizeMode, 0u);
    sv.press(sv.px(from));
    // Two moves, so that a step counted from the press point instead of from the previous move
    // would show: it would add (5, 2.5) and (10, 5) and end at (35, 27.5).
    sv.drag(sv.px(from + QPointF(5, 2.5)));
    sv.drag(sv.px(from + QPointF(10, 5)));
    sv.release(sv.px(from + QPointF(10, 5)));
    QCOMPARE(node->pos(), QPointF(30, 25));
    QCOMPARE(node->rect(), QRectF(0, 0, 25, 8));
}

// Dragging a node takes along what its links name: a whole transformer, but only the attached end
// of a line. Link "7" is a line that starts at this node, "4" one that starts at node "1", and "9"
// a transformer.
void TestBusItem::dragMovesLinks()
{
    TestEnv env;
    SceneView sv(5.0);   // one pixel = 0.2 units
    BusItem *node = makeNode(sv.scene, "3", QPointF(20, 20), 40, 6);
    VLKL_Item *out = makeLine(sv.scene, "7", "3", {{22, 22}, {60, 22}, {60, 50}});
    VLKL_Item *in = makeLine(sv.scene, "4", "1", {{5, 5}, {5, 21}, {21, 21}});
    auto *tr = new Transf2;
    tr->m_Width = 20;
    tr->m_Height = 40;
    tr->setPos(10, 30);
    sv.scene.addItem(tr);
    node->addLink("7");
    node->addLink("4");
    node->addLink("9");
    // In these calls the second argument tells the kind of entry: 0 for a node, 4 for a line, 2
    // for a transformer. The third is the key that the node's links are matched against.
    sv.scene.OBJECT_INF("", 0, "3", 0, node);
    sv.scene.OBJECT_INF("Л-7", 4, "7", 0, out);
    sv.scene.OBJECT_INF("Л-4", 4, "4", 1, in);
    sv.scene.OBJECT_INF("ТП-9", 2, "9", 0, tr);
    QSignalSpy moved(node, &BusItem::signalMove);
    QSignalSpy clicked(node, &BusItem::clicked);

    const QPoint a = sv.px(QPointF(30, 22));   // inside, away from both edges
    sv.hover(a);
    QCOMPARE(node->m_ResizeMode, 0u);
    sv.press(a);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(node->m_LeftPressed);
    // At 5 pixels per unit, 13 / 5 = 2.6 and -7 / 5 = -1.4. Fractions are chosen so that exact and
    // whole-number steps give different results.
    const QPoint b = a + QPoint(13, -7);       // step (2.6, -1.4)
    sv.drag(b);
    sv.release(b);
    QVERIFY(!node->m_LeftPressed);

    QVERIFY(qAbs(node->pos().x() - 22.6) < 1e-9);
    QVERIFY(qAbs(node->pos().y() - 18.6) < 1e-9);
    // Unlike line ends, a transformer moves by the exact step: 10 + 2.6 and 30 - 1.4.
    QVERIFY(qAbs(tr->pos().x() - 12.6) < 1e-9);
    QVERIFY(qAbs(tr->pos().y() - 28.6) < 1e-9);
    // line ends follow by the whole-number step (2, -1); bend points stay
    QCOMPARE(out->points(), (QVector<QPointF>{{24, 21}, {60, 22}, {60, 50}}));
    // This line starts at node "1", so its last point is the one that moves: (21 + 2, 21 - 1). The
    // step is cut towards zero, not rounded, or 2.6 would give 3.
    QCOMPARE(in->points(), (QVector<QPointF>{{5, 5}, {5, 21}, {23, 20}}));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).value<QGraphicsItem *>(), static_cast<QGraphicsItem *>(node));
    QVERIFY(qAbs(moved.at(0).at(1).toDouble() - 2.6) < 1e-9);
    QVERIFY(qAbs(moved.at(0).at(2).toDouble() + 1.4) < 1e-9);
    // The node remembers the scene point under the pointer at the last move, not its own position.
    QCOMPARE(node->previousPosition(), sv.at(b));
}

// A link key can match entries of several kinds. A key that only a node carries moves nothing, and
// where a line and a transformer share "5", the line, registered first, moves and the transformer
// stays.
void TestBusItem::dragLinkLookup()
{
    TestEnv env;
    SceneView sv(5.0);
    BusItem *node = makeNode(sv.scene, "3", QPointF(20, 20), 40, 6);
    BusItem *other = makeNode(sv.scene, "8", QPointF(100, 100), 10, 3);
    VLKL_Item *line = makeLine(sv.scene, "5", "3", {{22, 22}, {80, 22}});
    auto *tr = new Transf2;
    tr->setPos(10, 30);
    sv.scene.addItem(tr);
    node->addLink("8");   // only a node entry carries this key
    node->addLink("5");   // a line entry before a transformer entry
    sv.scene.OBJECT_INF("", 0, "8", 0, other);
    sv.scene.OBJECT_INF("Л", 4, "5", 0, line);
    sv.scene.OBJECT_INF("Т", 2, "5", 0, tr);

    const QPoint a = sv.px(QPointF(30, 22));
    sv.hover(a);
    sv.press(a);
    sv.drag(a + QPoint(15, 10));   // step (3, 2)
    sv.release(a + QPoint(15, 10));
    QCOMPARE(other->pos(), QPointF(100, 100));
    QCOMPARE(tr->pos(), QPointF(10, 30));
    QCOMPARE(line->points(), (QVector<QPointF>{{25, 24}, {80, 22}}));
}

// The lead is the connecting line from a transformer's terminal to the bar of the node named by
// m_NodeKey. It has to follow every change on either side: the bar resized, the node moved or
// dragged, the transformer moved or turned.
void TestBusItem::transformerLead()
{
    TestEnv env;
    SceneView sv(5.0);
    BusItem *node = makeNode(sv.scene, "3", QPointF(20, 20), 40, 6);   // bar (20,20)-(60,26)
    sv.scene.OBJECT_INF("", 0, "3", 0, node);
    auto *tr = new Transf2;
    tr->m_Width = 20;
    tr->m_Height = 40;
    tr->m_SectionKey = "9";
    tr->m_NodeKey = "3";
    tr->setPos(100, 60);   // its terminal at (109, 60)
    sv.scene.addItem(tr);
    sv.scene.OBJECT_INF("ТП-9", 2, "9", 0, tr);
    node->addLink("9");
    // Maps both ends to scene coordinates, since the lead's own line is in local ones and the
    // transformer may be rotated. The order is terminal first, then bar, and QLineF compares ends
    // in that order. No lead gives a null line.
    auto leadEnds = [&]() {
        const QGraphicsLineItem *lead = tr->lead();
        return lead ? QLineF(lead->mapToScene(lead->line().p1()), lead->mapToScene(lead->line().p2())) : QLineF();
    };
    // apart: from its terminal to the nearest point of the bar
    QCOMPARE(leadEnds(), QLineF(109, 60, 60, 26));
    // the bar grown under it: straight up to it
    node->resizeRight(QPointF(120, 3));
    // The bar now spans x from 20 to 140, so 109 lies over it and the nearest point is straight
    // above, on the bottom edge at 26.
    QCOMPARE(leadEnds(), QLineF(109, 60, 109, 26));
    // the node moved alone, and dragged (its transformer along)
    node->setPos(20, 0);
    QCOMPARE(leadEnds(), QLineF(109, 60, 109, 6));
    const QPoint a = sv.px(QPointF(30, 3));
    sv.hover(a);
    sv.press(a);
    sv.drag(a + QPoint(10, 0));   // step (2, 0)
    sv.release(a + QPoint(10, 0));
    QCOMPARE(tr->pos(), QPointF(102, 60));
    QCOMPARE(leadEnds(), QLineF(111, 60, 111, 6));
    // turned about its centre, its terminal below
    tr->setTransformOriginPoint(10, 20);
    tr->setRotation(180);
    // Half a turn about (10, 20) takes the terminal from (9, 0) to (11, 40) in the item, which is
    // (113, 100) in the scene with the transformer at (102, 60).
    QCOMPARE(leadEnds(), QLineF(113, 100, 113, 6));
    // standing on its bar: none
    tr->setRotation(0);
    tr->setPos(30, 6);
    // The terminal is now at (39, 6), exactly on the bottom edge of the bar, so there is no
    // distance to bridge.
    QVERIFY(!tr->lead());
    // another symbol's node unknown: none
    tr->setPos(100, 60);
    QVERIFY(tr->lead());
    tr->m_NodeKey = "77";
    // m_NodeKey is a plain field and assigning it triggers nothing, so the lead must be refreshed
    // by hand. The moves and turns above needed no such call.
    tr->refreshLead();
    QVERIFY(!tr->lead());
}

// The node keeps the key "7" in its links after the line is gone, so a drag must pass over a key
// without an entry. forgetItem comes first, while the pointer is still valid; an entry left behind
// would lead the drag to a deleted item.
void TestBusItem::deletedLineStaysBehind()
{
    TestEnv env;
    SceneView sv(5.0);
    BusItem *node = makeNode(sv.scene, "3", QPointF(20, 20), 40, 6);
    VLKL_Item *line = makeLine(sv.scene, "7", "3", {{22, 22}, {60, 22}});
    node->addLink("7");
    sv.scene.OBJECT_INF("", 0, "3", 0, node);
    sv.scene.OBJECT_INF("Л-7", 4, "7", 0, line);
    // the window's delete command: its record forgotten, the item removed
    sv.scene.forgetItem(line);
    sv.scene.removeItem(line);
    // removeItem gives ownership back to the caller, so the line has to be deleted here.
    delete line;
    QCOMPARE(sv.scene.m_Objects.size(), 1);
    const QPoint a = sv.px(QPointF(30, 22));
    sv.hover(a);
    sv.press(a);
    sv.drag(a + QPoint(10, 10));
    sv.release(a + QPoint(10, 10));
    QCOMPARE(node->pos(), QPointF(22, 22));
}

// The signal carries the global screen position, for placing a menu, with the node's key and the
// node itself, while m_MenuPos keeps the same point in scene coordinates. A right press leaves
// m_LeftPressed false, so the move that follows does not drag the node.
void TestBusItem::rightPressOpensMenu()
{
    TestEnv env;
    SceneView sv;
    BusItem *node = makeNode(sv.scene, "12", QPointF(100, 100), 40, 6);
    QSignalSpy menu(node, &BusItem::NodeMenu);
    const QPoint a = sv.px(QPointF(110, 103));
    sv.hover(a);
    sv.press(a, Qt::RightButton);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPointF(), QPointF(sv.view.viewport()->mapToGlobal(a)));
    QCOMPARE(menu.at(0).at(1).toString(), QString("12"));
    QCOMPARE(menu.at(0).at(2).value<QGraphicsItem *>(), static_cast<QGraphicsItem *>(node));
    QCOMPARE(node->m_MenuPos, QPointF(110, 103));
    QVERIFY(!node->m_LeftPressed);
    sv.drag(a + QPoint(30, 20), Qt::RightButton);
    sv.release(a + QPoint(30, 20), Qt::RightButton);
    QCOMPARE(node->pos(), QPointF(100, 100));
}

// A node with a negative kind cannot be resized: even in the right-edge zone it gets mode 5, the
// cross cursor and no handle, and a press there drags it, here by 35 - 29 = 6.
void TestBusItem::negativeKind()
{
    TestEnv env;
    SceneView sv(10.0);
    BusItem *node = makeNode(sv.scene, "1", QPointF(10, 10), 20, 4);
    node->m_Kind = -1;
    const QPoint edge = sv.px(QPointF(29, 12));   // in the right-edge zone
    sv.hover(edge);
    QVERIFY(!node->m_pHandle);
    QCOMPARE(node->m_ResizeMode, 5u);
    QCOMPARE(node->cursor().shape(), Qt::CrossCursor);
    sv.press(edge);
    sv.drag(sv.px(QPointF(35, 12)));
    sv.release(sv.px(QPointF(35, 12)));
    QCOMPARE(node->rect(), QRectF(0, 0, 20, 4));   // dragged, not resized
    QCOMPARE(node->pos(), QPointF(16, 10));
}

void TestBusItem::paintShapes()
{
    TestEnv env;
    // Paints straight into an image, without scene or view. The style option keeps its default
    // state, so the selected look can only come from the item itself.
    auto render = [](int kind, bool selected) {
        BusItem node;
        node.m_Kind = kind;
        node.setRect(0, 0, 20, 20);
        node.m_Width = 20;
        node.m_Height = 20;
        node.m_FillColor = QColor(0, 0, 255);
        node.setSelected(selected);
        QImage img(24, 24, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        QStyleOptionGraphicsItem opt;
        node.paint(&p, &opt, nullptr);
        // The painter has to finish before the image it draws on is handed out.
        p.end();
        return img;
    };
    const QImage bar = render(1, false);
    QCOMPARE(bar.pixelColor(2, 2), QColor(0, 0, 255));      // corner of the bar
    QCOMPARE(bar.pixelColor(10, 10), QColor(0, 0, 255));
    QCOMPARE(bar.pixelColor(22, 10), QColor(Qt::white));
    for (int kind : {0, -1}) {
        const QImage circle = render(kind, false);
        // (2, 2) is about 11.3 from the centre (10, 10), beyond the radius of 10, yet inside the
        // bounding square, so it tells a circle from a bar.
        QCOMPARE(circle.pixelColor(2, 2), QColor(Qt::white)); // outside the circle
        QCOMPARE(circle.pixelColor(10, 10), QColor(0, 0, 255));
    }
    const QImage sel = render(1, true);
    QCOMPARE(sel.pixelColor(10, 10), QColor(Qt::red));
}

// The change signal is sent only when the value really differs, and the comparison is tolerant:
// 1e-14 is a distinct double near 2 but counts as equal. Three calls therefore give one signal.
void TestBusItem::previousPosition()
{
    TestEnv env;
    BusItem node;
    QSignalSpy spy(&node, &BusItem::previousPositionChanged);
    node.setPreviousPosition(QPointF(1, 2));
    node.setPreviousPosition(QPointF(1, 2));
    node.setPreviousPosition(QPointF(1, 2 + 1e-14));   // rounding noise
    QCOMPARE(spy.count(), 1);
    QCOMPARE(node.property("previousPosition").toPointF(), QPointF(1, 2));
}

// With dot flags 1 the handle is dragged by itself and its owner stays in place, whereas the hover
// handle of a node has flags 0 and leaves the press to the node.
void TestBusItem::movableHandle()
{
    TestEnv env;
    SceneView sv;
    auto *owner = new QGraphicsRectItem(0, 0, 10, 10);
    owner->setPos(50, 50);
    sv.scene.addItem(owner);
    auto *dot = new DotSignal(QPointF(100, 80), owner, nullptr, 1);
    dot->setDotFlags(1);
    QSignalSpy moved(dot, &DotSignal::signalMove);
    QSignalSpy released(dot, &DotSignal::signalMouseRelease);
    // The handle sits at (100, 80) in an owner placed at (50, 50), which makes (150, 130) in the
    // scene.
    const QPoint a = sv.px(QPointF(150, 130));
    sv.hover(a);
    QCOMPARE(dot->brush().color(), QColor(Qt::red));
    sv.press(a);
    sv.drag(a + QPoint(7, -3));
    sv.drag(a + QPoint(10, 1));
    sv.release(a + QPoint(10, 1));
    QCOMPARE(dot->pos(), QPointF(110, 81));
    QCOMPARE(moved.count(), 2);
    // The signal reports the step since the previous move, not since the press: (10 - 7, 1 - (-3))
    // = (3, 4).
    QCOMPARE(moved.at(1).at(1).toDouble(), 3.0);
    QCOMPARE(moved.at(1).at(2).toDouble(), 4.0);
    QCOMPARE(released.count(), 1);
    QCOMPARE(owner->pos(), QPointF(50, 50));
    sv.hover(sv.px(QPointF(300, 280)));
    QCOMPARE(dot->brush().color(), QColor(Qt::green));
    // Deletes the handle too, as its child item; an item being destroyed also removes itself from
    // the scene.
    delete owner;
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it or the
// link fails.
QTEST_MAIN(TestBusItem)
#include "tst_busitem.moc"
