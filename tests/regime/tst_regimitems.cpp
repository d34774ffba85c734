// Display items of the regime picture.
#include "RegimItems.h"
#include "TestEnv.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

// Checks the display items by calling them directly, with no view on screen. The tests about looks
// paint an item into a white image and read single pixels or the members that painting changes.
// The menu test puts items into a scene, sends them made-up mouse presses and counts the signals.
// The other tests read types, flags, pens, shapes and distances straight from the items. Items
// made with new and added to a scene belong to that scene and are deleted with it; the others live
// on the stack.
class TstRegimItems : public QObject
{
    Q_OBJECT
private slots:
    void typeNumbers();
    void busFigure();
    void busSelectedRed();
    void menuSignals_data();
    void menuSignals();
    void linePens();
    void lineShapeIsNarrow();
    void transformerGeometry();
    void textLabel();
    void textLabelEmpty();
    void runGap();
};

namespace {
// Paints the item in its own coordinates: the painter is not moved, so pixel (x, y) of the result
// is point (x, y) of the item and its scene position plays no part. What falls at negative
// coordinates or outside the size is cut off. White means not painted, so a figure under test
// needs another colour.
QImage render(QGraphicsItem *item, QSize size = QSize(40, 40))
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QStyleOptionGraphicsItem opt;
    item->paint(&p, &opt, nullptr);
    return img;
}

// Sends the press straight to the item through the scene, so no hit test takes place and the point
// need not lie on the figure. The item must already be in the scene. The screen position (300,
// 200) is what menuSignals expects back as the first signal argument.
void press(QGraphicsScene &scene, QGraphicsItem *item, Qt::MouseButton button)
{
    QGraphicsSceneMouseEvent e(QEvent::GraphicsSceneMousePress);
    e.setButton(button);
    e.setButtons(button);
    e.setScreenPos(QPoint(300, 200));
    e.setScenePos(item->scenePos() + QPointF(1, 1));
    e.setPos(QPointF(1, 1));
    scene.sendEvent(item, &e);
}
}  // namespace

void TstRegimItems::typeNumbers()
{
    BussItem b;
    VLKLs_Item l;
    Transf2s t;
    // QGraphicsItem::UserType is 65536, so these are UserType + 14, + 15 and + 11. A changed
    // number would break code that tells items apart by type().
    QCOMPARE(b.type(), 65550);
    QCOMPARE(l.type(), 65551);
    QCOMPARE(t.type(), 65547);
    QCOMPARE(b.zValue(), 5.0);
    QVERIFY(!(b.flags() & QGraphicsItem::ItemIsSelectable));
    QVERIFY(l.flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(t.flags() & QGraphicsItem::ItemIsSelectable);
    TextMS text;
    QCOMPARE(text.zValue(), 2000.0);
    QVERIFY(text.flags() & QGraphicsItem::ItemIsMovable);
}

void TstRegimItems::busFigure()
{
    BussItem b;
    b.m_Width = 10;
    b.m_Height = 3;
    b.m_Color = QColor(0, 0, 255);
    b.m_Kind = 1;
    QImage rect = render(&b);
    QCOMPARE(rect.pixelColor(5, 1), QColor(0, 0, 255));   // inside the 10 x 3 bar
    QCOMPARE(rect.pixelColor(5, 6), QColor(Qt::white));  // below it
    // Kind 0 takes its diameter from the width and ignores the height of 3. Point (5, 6), white
    // under the bar, now lies just below the centre (5, 5) and is filled, while (1, 1) is about
    // 5.7 from the centre, beyond the radius of 5.
    b.m_Kind = 0;
    QImage circle = render(&b);
    QCOMPARE(circle.pixelColor(5, 6), QColor(0, 0, 255));  // the circle of diameter 10
    QCOMPARE(circle.pixelColor(1, 1), QColor(Qt::white));  // corner outside the circle
}

void TstRegimItems::busSelectedRed()
{
    QGraphicsScene scene;
    auto *b = new BussItem;
    b->m_Width = 10;
    b->m_Height = 10;
    b->m_Color = Qt::blue;
    b->setRect(0, 0, 10, 10);
    scene.addItem(b);
    b->setFlag(QGraphicsItem::ItemIsSelectable);  // only to show the selected look
    // Qt ignores this call on an item without the selectable flag, so the flag has to be set
    // first.
    b->setSelected(true);
    QCOMPARE(render(b).pixelColor(5, 5), QColor(Qt::red));
}

// The emitted column counts the bus signals only. Kind -1 silences the bus even for the right
// button, while kinds 0 and 1 both answer.
void TstRegimItems::menuSignals_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("emitted");
    QTest::newRow("bus right") << 1 << int(Qt::RightButton) << 1;
    QTest::newRow("bus kind 0 right") << 0 << int(Qt::RightButton) << 1;
    QTest::newRow("bus kind -1 right") << -1 << int(Qt::RightButton) << 0;
    QTest::newRow("bus left") << 1 << int(Qt::LeftButton) << 0;
}

void TstRegimItems::menuSignals()
{
    QFETCH(int, kind);
    QFETCH(int, button);
    QFETCH(int, emitted);
    QGraphicsScene scene;
    auto *b = new BussItem;
    b->m_Kind = kind;
    b->m_ItemKey = "7";
    b->setRect(0, 0, 10, 10);
    scene.addItem(b);
    auto *l = new VLKLs_Item;
    l->m_ItemKey = "701";
    QPainterPath path(QPointF(0, 50));
    path.lineTo(100, 50);
    l->setPath(path);
    scene.addItem(l);
    auto *t = new Transf2s;
    t->m_ItemKey = "702";
    t->m_Width = 10;
    t->m_Height = 20;
    t->setPos(200, 0);
    scene.addItem(t);
    // The spies must exist before the presses, as a spy records only what is emitted after it was
    // made.
    QSignalSpy bs(b, &BussItem::BusMenu), ls(l, &VLKLs_Item::LineMenu),
        ts(t, &Transf2s::TrMenu);
    press(scene, b, Qt::MouseButton(button));
    press(scene, l, Qt::MouseButton(button));
    press(scene, t, Qt::MouseButton(button));
    QCOMPARE(bs.count(), emitted);
    // The line and the transformer have no kind here, so the button alone decides for them: in the
    // kind -1 row the bus stays silent and both of these still emit.
    const int other = button == Qt::RightButton ? 1 : 0;
    QCOMPARE(ls.count(), other);
    QCOMPARE(ts.count(), other);
    // Without a bus signal the list is empty and bs[0] would be out of range.
    if (emitted) {
        QCOMPARE(bs[0][0].toPointF(), QPointF(300, 200));
        QCOMPARE(bs[0][1].toString(), QString("7"));
        QCOMPARE(ls[0][1].toString(), QString("701"));
        QCOMPARE(ts[0][1].toString(), QString("702"));
    }
}

void TstRegimItems::linePens()
{
    VLKLs_Item l;
    l.m_Color = QColor(10, 20, 30);
    l.m_PenWidth = 2.5;
    QCOMPARE(l.currentPen().color(), QColor(10, 20, 30));
    QCOMPARE(l.currentPen().widthF(), 2.5);
    QCOMPARE(l.currentPen().style(), Qt::SolidLine);
    // From state 1 on, the state overrides the item's own pen: the width goes from 2.5 to 3 and
    // the set colour gives way to white.
    l.m_State = 1;
    QCOMPARE(l.currentPen().color(), QColor(255, 255, 255));
    QCOMPARE(l.currentPen().widthF(), 3.0);
    QCOMPARE(l.currentPen().style(), Qt::DashLine);
    l.m_State = 2;
    QCOMPARE(l.currentPen().style(), Qt::DashDotLine);
    QCOMPARE(l.currentPen().widthF(), 1.0);
    l.m_State = 3;
    QCOMPARE(l.currentPen().style(), Qt::DashDotLine);
    QGraphicsScene scene;
    auto *sel = new VLKLs_Item;
    scene.addItem(sel);
    sel->m_State = 1;
    // Selection replaces the colour and the width of state 1 (white, 3 becomes red, 1) but keeps
    // its dashes, so the state can still be read on a selected line.
    sel->setSelected(true);
    QCOMPARE(sel->currentPen().color(), QColor(Qt::red));
    QCOMPARE(sel->currentPen().widthF(), 1.0);
    QCOMPARE(sel->currentPen().style(), Qt::DashLine);
}

// A straight open path encloses no area, so the shape has to be a band around it for the line to
// be clickable. Its half width lies between 0.3 and 2.
void TstRegimItems::lineShapeIsNarrow()
{
    VLKLs_Item l;
    QPainterPath path(QPointF(0, 0));
    path.lineTo(100, 0);
    l.setPath(path);
    QVERIFY(l.shape().contains(QPointF(50, 0.3)));
    QVERIFY(!l.shape().contains(QPointF(50, 2)));
}

void TstRegimItems::transformerGeometry()
{
    Transf2s t;
    t.m_Width = 10;
    t.m_Height = 20;
    t.m_ColorHV = Qt::blue;
    t.m_ColorLV = Qt::red;
    // The rectangle starts 2 left of and above the figure and ends at (10, 20), its right and
    // lower edges.
    QCOMPARE(t.boundingRect(), QRectF(-2, -2, 12, 22));
    const QImage img = render(&t);
    QCOMPARE(img.pixelColor(5, 1), QColor(Qt::blue));   // upper lead (5,0)-(5,2)
    QCOMPARE(img.pixelColor(5, 19), QColor(Qt::red));   // lower lead (5,17)-(5,20)
    QCOMPARE(img.pixelColor(3, 18), QColor(Qt::red));   // base bar at (3,18), 3 wide
    QCOMPARE(img.pixelColor(0, 11), QColor(Qt::red));   // lower circle, left at x 0, y 7..15
}

void TstRegimItems::textLabel()
{
    TextMS t;
    t.m_TextLines = QStringList{QString(40, 'a'), QString(40, 'b'), "c"};
    t.m_TextColor = Qt::cyan;
    // Taken before the first paint, so it rests on the starting width of 100 and line step of 10:
    // three lines give 3 * 10 + 1 = 31. Painting replaces both numbers with measured ones.
    QCOMPARE(t.boundingRect(), QRectF(-1, -1, 101, 31));
    QImage img(400, 100, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QStyleOptionGraphicsItem opt;
    t.paint(&p, &opt, nullptr);
    // Painting shortens the stored first line itself, not just what is drawn; the second line
    // keeps its 40 characters.
    QCOMPARE(t.m_TextLines[0], QString(32, 'a'));
    QCOMPARE(t.m_TextLines[1], QString(40, 'b'));
    QCOMPARE(t.m_LineHeight, float(QFontMetrics(t.m_Font).height()));
    // as wide as its widest line (the second, longer than the first one cut
    // to 32): that line is drawn whole, not cut at the first one's width
    const QFontMetrics fm(t.m_Font);
    QCOMPARE(t.m_TextWidth, float(fm.horizontalAdvance(QString(40, 'b')) + 20));
    t.paint(&p, &opt, nullptr);   // drawn with the measured line step
    p.end();
    int inked = 0;
    const int h = int(t.m_LineHeight);
    // The second line fills y from h to 2h. The scan starts one pixel past the width the cut first
    // line would give (its advance plus 20), so ink found here shows that the second line was not
    // clipped to it.
    for (int x = fm.horizontalAdvance(QString(32, 'a')) + 21; x < fm.horizontalAdvance(QString(40, 'b')); ++x)
        for (int y = h; y < 2 * h; ++y)
            inked += img.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(inked > 0);
    QCOMPARE(t.m_Font.family(), QString("SansSerif"));
    QCOMPARE(t.m_Font.pointSize(), 6);
}

void TstRegimItems::textLabelEmpty()
{
    TextMS t;
    // No lines still take the height of one: 10 + 1 = 11. Painting such a label measures nothing
    // and leaves the starting 100 and 10.
    QCOMPARE(t.boundingRect(), QRectF(-1, -1, 101, 11));
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QStyleOptionGraphicsItem opt;
    t.paint(&p, &opt, nullptr);
    p.end();
    QCOMPARE(t.m_TextWidth, 100.f);
    QCOMPARE(t.m_LineHeight, 10.f);
}

// The gap is the shortest distance from the segment to the rectangle, 0 where they cross. The
// slanting run lies on x + y = 10 and the corner (10, 10) has the sum 20, so the gap is 10 /
// sqrt(2). From the end (0, 10) to the corner (3, 20) it is sqrt(9 + 100). The last run is a
// single point, 3 and 3 away from the corner (2, 2).
void TstRegimItems::runGap()
{
    // by hand: beside, through, a corner to a slanting run, an end to a corner
    const struct {
        QLineF run;
        QRectF r;
        double gap;
    } cases[] = {
        {QLineF(0, 0, 10, 0), QRectF(20, -5, 10, 10), 10},
        {QLineF(0, 0, 40, 0), QRectF(20, -5, 10, 10), 0},
        {QLineF(25, -20, 25, 20), QRectF(20, -5, 10, 10), 0},
        {QLineF(0, 10, 10, 0), QRectF(10, 10, 5, 5), 10 / std::sqrt(2.0)},
        {QLineF(0, 0, 0, 10), QRectF(3, 20, 4, 4), std::sqrt(109.0)},
        {QLineF(5, 5, 5, 5), QRectF(0, 0, 2, 2), std::sqrt(18.0)},
    };
    // An absolute tolerance is used because a relative comparison is of little use where the
    // expected gap is 0.
    for (const auto &c : cases)
        QVERIFY2(std::abs(TextMS::gapOf(c.run, c.r) - c.gap) < 1e-9,
                 qPrintable(QString::number(TextMS::gapOf(c.run, c.r))));
}

QTEST_MAIN(TstRegimItems)
#include "tst_regimitems.moc"
