// Line section item: end moves, bend points, point handles, hit area.
#include "DotSignal.h"
#include "SceneView.h"
#include "TestEnv.h"
#include "VLKL_Item.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

using Pts = QVector<QPointF>;

namespace {
// The key "17" is the one rightPressThenInsert expects in the menu signal. The scene owns the line
// and deletes it, so tests use the pointer only while the scene lives.
VLKL_Item *makeLine(QGraphicsScene &scene, const Pts &pts, double pen = 2.2)
{
    auto *line = new VLKL_Item;
    line->setPoints(pts);
    line->m_Color = QColor(102, 0, 204);
    line->m_PenWidth = pen;
    line->m_SectionKey = "17";
    line->m_StartNodeKey = "3";
    scene.addItem(line);
    return line;
}
}

// Checks the line section item by its points after each change. InsertNewPoints and DeletePoints
// work at m_MenuPos, which a right press sets, so some tests fill it directly and one goes through
// the mouse. The handles in m_Dots, one per point, come and go with the pointer or are made by a
// menu command, and dragging one moves its point. The last test paints into an image and checks
// pixels.
class TestVlklItem : public QObject
{
    Q_OBJECT

private slots:
    // Lets QSignalSpy record the item pointer in the BranchMenu signal.
    void initTestCase() { qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*"); }
    void construction();
    void setEndCounter();
    void insertPoint_data();
    void insertPoint();
    void deletePoint_data();
    void deletePoint();
    void rightPressThenInsert();
    void hitArea();
    void handlesFollowHover();
    void dragBendHandle();
    void dragEndHandleDetaches();
    void handlesAfterMenuCommand();
    void selectedPen();
};

void TestVlklItem::construction()
{
    TestEnv env;
    VLKL_Item line;
    QCOMPARE(line.type(), 65541);
    QCOMPARE(int(VLKL_Item::Type), int(QGraphicsItem::UserType + 5));
    QVERIFY(!line.m_Color.isValid());
    QCOMPARE(line.m_Unom, 0.0);
    QCOMPARE(line.m_PenWidth, 1.0);
    QCOMPARE(line.m_SectionKey, QString(""));
    QCOMPARE(line.m_StartNodeKey, QString(""));
    QCOMPARE(line.m_MenuPos, QPointF(0, 0));
    QVERIFY(line.m_Dots.isEmpty());
    QVERIFY(line.acceptHoverEvents());
    QVERIFY(line.flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(line.flags() & QGraphicsItem::ItemIsMovable);
    // Without this flag Qt does not report position changes to the item's itemChange.
    QVERIFY(line.flags() & QGraphicsItem::ItemSendsGeometryChanges);
    line.setPoints({{20, 120}, {180, 120}, {180, 300}});
    // Three points make one move and two lines in the path.
    QCOMPARE(line.path().elementCount(), 3);
    QVERIFY(line.path().elementAt(0).isMoveTo());
    QVERIFY(line.path().elementAt(2).isLineTo());
}

void TestVlklItem::setEndCounter()
{
    TestEnv env;
    VLKL_Item line;
    line.setPoints({{0, 0}, {10, 0}, {10, 10}, {20, 10}});
    // Set to 0 so that only the three calls below are counted.
    line.m_EndCalls = 0;
    // With 1 as the last argument only the last point moves: (20, 10) + (3, 4) = (23, 14).
    line.setEND(3, 4, 1);
    QCOMPARE(line.points(), (Pts{{0, 0}, {10, 0}, {10, 10}, {23, 14}}));
    // With 0 the last point stays and all the others move by (3, 4), so the inner shape is kept
    // and only the last segment changes.
    line.setEND(3, 4, 0);
    QCOMPARE(line.points(), (Pts{{3, 4}, {13, 4}, {13, 14}, {23, 14}}));
    line.setEND(3, 4, 1);
    QCOMPARE(line.points(), (Pts{{3, 4}, {13, 4}, {13, 14}, {26, 18}}));
    QCOMPARE(line.m_EndCalls, 3);
    // an empty path is left alone
    VLKL_Item empty;
    // There is no point to move here, and the call must not create one.
    empty.setEND(1, 1, 1);
    QCOMPARE(empty.path().elementCount(), 0);
}

// A segment gets the new point when it passes through a box reaching 5 units to each side of the
// click. The point is put exactly where the click was, not on the nearest place of the line.
void TestVlklItem::insertPoint_data()
{
    QTest::addColumn<Pts>("path");
    QTest::addColumn<QPointF>("click");
    QTest::addColumn<Pts>("result");
    QTest::newRow("middle of a straight section")
        << Pts{{0, 50}, {100, 50}} << QPointF(50, 50) << Pts{{0, 50}, {50, 50}, {100, 50}};
    // The box covers y 49..59, so the segment at y = 50 is hit, and the new point at y = 54 makes
    // a slight bend.
    QTest::newRow("4 units off the line")
        << Pts{{0, 50}, {100, 50}} << QPointF(30, 54) << Pts{{0, 50}, {30, 54}, {100, 50}};
    // box 43..53 x -3..7: both segments pass through it
    QTest::newRow("near a bend: into both segments")
        << Pts{{0, 0}, {50, 0}, {50, 50}} << QPointF(48, 2)
        << Pts{{0, 0}, {48, 2}, {50, 0}, {48, 2}, {50, 50}};
    // The box is 45..55 by 25..35: the vertical segment at x = 50 crosses it, the horizontal one
    // at y = 0 does not.
    QTest::newRow("second segment only")
        << Pts{{0, 0}, {50, 0}, {50, 50}} << QPointF(50, 30) << Pts{{0, 0}, {50, 0}, {50, 30}, {50, 50}};
    QTest::newRow("far from every segment")
        << Pts{{0, 0}, {50, 0}, {50, 50}} << QPointF(20, 30) << Pts{{0, 0}, {50, 0}, {50, 50}};
    // One point makes no segment, so there is nothing to insert into, even with the click right on
    // it.
    QTest::newRow("single point") << Pts{{5, 5}} << QPointF(5, 5) << Pts{{5, 5}};
}

void TestVlklItem::insertPoint()
{
    QFETCH(Pts, path);
    QFETCH(QPointF, click);
    QFETCH(Pts, result);
    TestEnv env;
    ObjScene scene;
    VLKL_Item *line = makeLine(scene, path);
    line->m_MenuPos = click;
    line->InsertNewPoints();
    QCOMPARE(line->points(), result);
}

void TestVlklItem::deletePoint_data()
{
    QTest::addColumn<Pts>("path");
    QTest::addColumn<QPointF>("click");
    QTest::addColumn<Pts>("result");
    QTest::newRow("last inner point")
        << Pts{{0, 0}, {50, 0}, {50, 50}, {100, 50}} << QPointF(51, 49) << Pts{{0, 0}, {50, 0}, {100, 50}};
    // Both inner points are 2 units from the click in x and y. One command removes one point, the
    // first along the path.
    QTest::newRow("two near: the first goes")
        << Pts{{0, 0}, {50, 0}, {54, 4}, {100, 4}} << QPointF(52, 2) << Pts{{0, 0}, {54, 4}, {100, 4}};
    QTest::newRow("8 units away stays")
        << Pts{{0, 0}, {50, 0}, {100, 0}} << QPointF(58, 0) << Pts{{0, 0}, {50, 0}, {100, 0}};
    // The click is next to (0, 0), but only inner points can be removed, so the line keeps both
    // ends.
    QTest::newRow("end points never go")
        << Pts{{0, 0}, {50, 0}, {100, 0}} << QPointF(1, 1) << Pts{{0, 0}, {50, 0}, {100, 0}};
}

void TestVlklItem::deletePoint()
{
    QFETCH(Pts, path);
    QFETCH(QPointF, click);
    QFETCH(Pts, result);
    TestEnv env;
    ObjScene scene;
    VLKL_Item *line = makeLine(scene, path);
    line->m_MenuPos = click;
    line->DeletePoints();
    QCOMPARE(line->points(), result);
    // The command leaves one handle for each remaining point, also when nothing was removed and
    // though the pointer was never over the line.
    QCOMPARE(line->m_Dots.size(), result.size());
}

void TestVlklItem::rightPressThenInsert()
{
    TestEnv env;
    SceneView sv;
    VLKL_Item *line = makeLine(sv.scene, {{20, 120}, {180, 120}});
    QSignalSpy menu(line, &VLKL_Item::BranchMenu);
    const QPoint a = sv.px(QPointF(100, 120));
    sv.hover(a);
    sv.press(a, Qt::RightButton);
    sv.release(a, Qt::RightButton);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPointF(), QPointF(sv.view.viewport()->mapToGlobal(a)));
    QCOMPARE(menu.at(0).at(1).toString(), QString("17"));
    QCOMPARE(menu.at(0).at(2).value<QGraphicsItem *>(), static_cast<QGraphicsItem *>(line));
    // Kept in scene coordinates, unlike the screen position in the signal. InsertNewPoints below
    // uses this value, not the pointer's place at the time of the command.
    QCOMPARE(line->m_MenuPos, QPointF(100, 120));
    line->InsertNewPoints();
    QCOMPARE(line->points(), (Pts{{20, 120}, {100, 120}, {180, 120}}));
}

void TestVlklItem::hitArea()
{
    TestEnv env;
    ObjScene scene;
    VLKL_Item *line = makeLine(scene, {{0, 50}, {100, 50}}, 5.0);
    // The hit area is one unit wide, half a unit to each side, whatever the pen width: 50.4 is
    // inside, 50.6 outside.
    QVERIFY(line->shape().contains(QPointF(50, 50.4)));
    QVERIFY(line->shape().contains(QPointF(50, 49.6)));
    QVERIFY(!line->shape().contains(QPointF(50, 50.6)));
    QVERIFY(!line->shape().contains(QPointF(50, 48)));
    // y = 51 lies on the drawn line, which covers 47.5..52.5, but outside the hit area.
    QVERIFY(scene.items(QPointF(50, 51)).isEmpty());
    // value(0) gives a null pointer for an empty list, so a miss fails the compare instead of
    // reading past the end.
    QCOMPARE(scene.items(QPointF(50, 50.2)).value(0), static_cast<QGraphicsItem *>(line));
    // the drawn 5-unit pen lies inside the bounding rectangle
    QVERIFY(line->boundingRect().contains(QRectF(-2.5, 47.5, 105, 5)));
}

void TestVlklItem::handlesFollowHover()
{
    TestEnv env;
    // Set before the hover that makes the handles, since their size is checked under this value.
    m_iScale = 2;
    SceneView sv;
    VLKL_Item *line = makeLine(sv.scene, {{20, 120}, {180, 120}, {180, 250}});
    sv.hover(sv.px(QPointF(100, 120)));
    QCOMPARE(line->m_Dots.size(), 3);
    const Pts pts = line->points();
    for (int i = 0; i < 3; ++i) {
        DotSignal *d = line->m_Dots[i];
        QCOMPARE(d->pos(), pts[i]);
        QCOMPARE(d->dotFlags(), 1u);
        QCOMPARE(d->parentItem(), static_cast<QGraphicsItem *>(line));
        // The line is the handle's parent both as graphics item and as QObject; the two relations
        // are separate in Qt and are checked one by one.
        QCOMPARE(d->parent(), static_cast<QObject *>(line));
        // The square is centred on the handle's origin, so its position is the point itself.
        QCOMPARE(d->rect(), QRectF(-2, -2, 4, 4));
    }
    sv.hover(sv.px(QPointF(300, 40)));
    QVERIFY(line->m_Dots.isEmpty());
    // The handles leave m_Dots at once but are deleted later through the event queue. Without
    // handling these events here they would still be children of the line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(line->childItems().isEmpty());
}

void TestVlklItem::dragBendHandle()
{
    TestEnv env;
    SceneView sv;
    VLKL_Item *line = makeLine(sv.scene, {{20, 120}, {180, 120}, {180, 250}});
    sv.hover(sv.px(QPointF(100, 120)));
    // Moving from the line onto its own handle must not count as leaving the line, or the handles
    // would vanish before they can be grabbed.
    sv.hover(sv.px(QPointF(180, 121)));   // onto the bend handle
    QCOMPARE(line->m_Dots.size(), 3);
    sv.press(sv.px(QPointF(180, 121)));
    sv.drag(sv.px(QPointF(170, 141)));
    sv.drag(sv.px(QPointF(160, 131)));
    sv.release(sv.px(QPointF(160, 131)));
    // The whole drag is (-20, +10), so the bend goes from (180, 120) to (160, 130). The grab was
    // one unit below the point and that offset is kept; the detour over (170, 141) leaves no
    // trace.
    QCOMPARE(line->points(), (Pts{{20, 120}, {160, 130}, {180, 250}}));
    QCOMPARE(line->m_Dots[1]->pos(), QPointF(160, 130));
    // The drag moves the point alone, not the line as a whole.
    QCOMPARE(line->pos(), QPointF(0, 0));
}

void TestVlklItem::dragEndHandleDetaches()
{
    TestEnv env;
    SceneView sv;
    VLKL_Item *line = makeLine(sv.scene, {{20, 120}, {180, 120}});
    sv.hover(sv.px(QPointF(100, 120)));
    sv.hover(sv.px(QPointF(21, 120)));
    sv.press(sv.px(QPointF(21, 120)));
    sv.drag(sv.px(QPointF(11, 100)));
    sv.release(sv.px(QPointF(11, 100)));
    // The drag from (21, 120) to (11, 100) is (-10, -20), which takes the end from (20, 120) to
    // (10, 100). The other end stays.
    QCOMPARE(line->points(), (Pts{{10, 100}, {180, 120}}));
}

void TestVlklItem::handlesAfterMenuCommand()
{
    TestEnv env;
    SceneView sv;
    VLKL_Item *line = makeLine(sv.scene, {{20, 120}, {180, 120}});
    line->m_MenuPos = QPointF(100, 120);
    line->InsertNewPoints();   // the pointer is elsewhere (on the menu)
    QCOMPARE(line->m_Dots.size(), 3);
    sv.hover(sv.px(QPointF(300, 40)));
    QCOMPARE(line->m_Dots.size(), 3);   // never over the section: they stay
    // Now the pointer enters the line and leaves it again, and only this leaving removes the
    // handles.
    sv.hover(sv.px(QPointF(60, 120)));
    sv.hover(sv.px(QPointF(300, 40)));
    QVERIFY(line->m_Dots.isEmpty());
}

void TestVlklItem::selectedPen()
{
    TestEnv env;
    // Each call builds its own scene, which deletes the line at the end; the image is returned by
    // value and outlives both.
    auto render = [](bool selected) {
        ObjScene scene;
        VLKL_Item *line = makeLine(scene, {{0, 10}, {40, 10}}, 5.0);
        line->m_Color = QColor(0, 128, 255);
        line->setSelected(selected);
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        QStyleOptionGraphicsItem opt;
        if (selected)
            opt.state |= QStyle::State_Selected;
        line->paint(&p, &opt, nullptr);
        p.end();
        return img;
    };
    const QImage plain = render(false);
    // The pen is 5 wide around y = 10, so it covers 7.5..12.5.
    QCOMPARE(plain.pixelColor(20, 8), QColor(0, 128, 255));   // 5 wide: rows 8..12
    QCOMPARE(plain.pixelColor(20, 12), QColor(0, 128, 255));
    const QImage sel = render(true);
    QCOMPARE(sel.pixelColor(20, 8), QColor(Qt::white));        // 1-wide dashed red
    int red = 0;
    for (int x = 0; x < 40; ++x)
        red += sel.pixelColor(x, 10) == QColor(Qt::red) ? 1 : 0;
    // Counted along the middle row: some red shows that the line is there, and fewer than 40 red
    // pixels show gaps, so it is dashed and not solid.
    QVERIFY(red > 10 && red < 40);
}

QTEST_MAIN(TestVlklItem)
#include "tst_vlklitem.moc"
