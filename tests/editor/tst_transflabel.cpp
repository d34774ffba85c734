// Transformer symbol and text label.
#include "PaintRecorder.h"
#include "SceneView.h"
#include "TestEnv.h"
#include "TextParam.h"
#include "Transf2.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

// Checks the transformer symbol and the text label: their starting values, what they draw and how
// they answer the mouse. Drawing tests call paint with a painter on a RecordingDevice, end the
// painter and then compare the recorded lines, circles, frames and texts. Mouse tests put the item
// into a SceneView, turn scene points into viewport pixels with px and send clicks and drags
// there. Painting a label also changes it, since it measures the text and stores width and line
// height, so the order of paints and checks matters.
class TestTransfLabel : public QObject
{
    Q_OBJECT

private slots:
    // The menu signal carries a QGraphicsItem pointer. QSignalSpy can only record an argument
    // whose type is registered under the name used in the signal.
    void initTestCase() { qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*"); }
    void transfConstruction();
    void transfSymbol();
    void transfSelectedFrame();
    void transfRotation();
    void transfRightPress();
    void labelConstruction();
    void labelLines();
    void labelCutsFirstLine();
    void labelFrameOnLastLine();
    void labelEmpty();
    void labelMeasuredInView();
    void labelRightClicks();
    void labelDoubleClick();
};

void TestTransfLabel::transfConstruction()
{
    TestEnv env;
    Transf2 tr;
    QCOMPARE(tr.type(), 65537);
    // UserType is 65536. The number is pinned as well as the enum, so a shifted Type value shows
    // up at once.
    QCOMPARE(int(Transf2::Type), int(QGraphicsItem::UserType + 1));
    QCOMPARE(tr.zValue(), -1.0);
    // With this cache Qt repaints the item from stored pixels, so a changed colour or size shows
    // only after an update.
    QCOMPARE(tr.cacheMode(), QGraphicsItem::DeviceCoordinateCache);
    QVERIFY(tr.flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(tr.flags() & QGraphicsItem::ItemIsSelectable);
    QCOMPARE(tr.m_Rotation, 0);
    QVERIFY(!tr.m_HvColor.isValid());
    QVERIFY(!tr.m_LvColor.isValid());
    QCOMPARE(tr.m_SectionKey, QString(""));
    QCOMPARE(tr.m_MenuPos, QPointF(0, 0));
    tr.m_Width = 40;
    tr.m_Height = 80;
    // The rectangle starts half a unit outside the symbol at the left and top and ends exactly at
    // its size: -0.5 + 40.5 = 40 and -0.5 + 80.5 = 80.
    QCOMPARE(tr.boundingRect(), QRectF(-0.5, -0.5, 40.5, 80.5));
}

void TestTransfLabel::transfSymbol()
{
    TestEnv env;
    Transf2 tr;
    tr.m_Width = 40;
    tr.m_Height = 80;
    tr.m_HvColor = QColor(102, 0, 204);
    tr.m_LvColor = QColor(192, 192, 192);
    RecordingDevice dev;
    QPainter p(&dev);
    QStyleOptionGraphicsItem opt;
    tr.paint(&p, &opt, nullptr);
    p.end();
    const auto lines = dev.engine.of("line");
    const auto circles = dev.engine.of("ellipse");
    QCOMPARE(lines.size(), 2);
    QCOMPARE(circles.size(), 2);
    // The circles are 40 - 2 = 38 wide, so the middle is at x = 19. The upper lead ends at 80 / 8
    // = 10, where the first circle starts.
    QCOMPARE(lines[0].line, QLineF(19, 0, 19, 10));
    // The upper lead and circle take m_HvColor, the lower ones m_LvColor.
    QCOMPARE(lines[0].pen.color(), QColor(102, 0, 204));
    QCOMPARE(circles[0].rect, QRectF(0, 10, 38, 38));
    QCOMPARE(circles[0].pen.color(), QColor(102, 0, 204));
    QCOMPARE(circles[1].rect, QRectF(0, 28, 38, 38));   // trunc(0.36 * 80) = 28
    QCOMPARE(circles[1].pen.color(), QColor(192, 192, 192));
    QCOMPARE(lines[1].line, QLineF(19, 68, 19, 80));     // trunc(0.85 * 80) = 68
    QCOMPARE(lines[1].pen.color(), QColor(192, 192, 192));
    QCOMPARE(lines[1].pen.widthF(), 1.0);
    // The frame belongs to the selected state, which is not set in this option.
    QVERIFY(dev.engine.of("rect").isEmpty());
}

void TestTransfLabel::transfSelectedFrame()
{
    TestEnv env;
    Transf2 tr;
    tr.m_Width = 35;
    tr.m_Height = 70;
    RecordingDevice dev;
    QPainter p(&dev);
    QStyleOptionGraphicsItem opt;
    // The frame depends on the state in the style option, so the item needs neither a scene nor a
    // real selection.
    opt.state |= QStyle::State_Selected;
    tr.paint(&p, &opt, nullptr);
    p.end();
    const auto rects = dev.engine.of("rect");
    QCOMPARE(rects.size(), 1);
    QCOMPARE(rects[0].rect, QRectF(0, 0, 35, 70));
    QCOMPARE(rects[0].pen.color(), QColor(Qt::red));
    QCOMPARE(rects[0].pen.style(), Qt::DashLine);
    // odd sizes: whole-number halves and eighths
    Transf2 odd;
    odd.m_Width = 35;
    odd.m_Height = 70;
    RecordingDevice dev2;
    QPainter p2(&dev2);
    QStyleOptionGraphicsItem plain;
    odd.paint(&p2, &plain, nullptr);
    p2.end();
    // Width 35 gives circles of 33 and a middle of 33 / 2 = 16; height 70 gives a lead of 70 / 8 =
    // 8. Both are cut, not rounded.
    QCOMPARE(dev2.engine.of("line")[0].line, QLineF(16, 0, 16, 8));
    QCOMPARE(dev2.engine.of("ellipse")[1].rect, QRectF(0, 25, 33, 33));
    // 0.85 * 70 = 59.5 is cut to 59, as 0.36 * 70 = 25.2 is cut to 25 for the second circle.
    QCOMPARE(dev2.engine.of("line")[1].line, QLineF(16, 59, 16, 70));
}

void TestTransfLabel::transfRotation()
{
    TestEnv env;
    ObjScene scene;
    auto *a = new Transf2;
    auto *b = new Transf2;
    for (Transf2 *t : {a, b}) {
        t->m_Width = 40;
        t->m_Height = 80;
        t->setPos(100, 100);
        // Both items turn about the middle of the symbol, not about the top left corner that Qt
        // uses by default.
        t->setTransformOriginPoint(20, 40);
        scene.addItem(t);
    }
    // 450 is a full turn plus 90, so both items must cover the same place.
    a->setRotation(450);
    b->setRotation(90);
    QCOMPARE(a->sceneBoundingRect(), b->sceneBoundingRect());
    QPointF pa = a->mapToScene(QPointF(19, 0));
    // From the centre the point is (-1, -40). A quarter turn clockwise, with y pointing down,
    // makes it (40, -1), which is (60, 39) in the item and (160, 139) in the scene.
    QPointF pb = b->mapToScene(QPointF(19, 0));
    // The sine and cosine of 450 and 90 degrees may differ in the last digits, so a tiny distance
    // is allowed.
    QVERIFY(QLineF(pa, pb).length() < 1e-9);
    // (19, 0) about the centre (20, 40), a quarter turn clockwise: right side
    QVERIFY(QLineF(pb, QPointF(160, 139)).length() < 1e-9);
}

void TestTransfLabel::transfRightPress()
{
    TestEnv env;
    SceneView sv;
    auto *tr = new Transf2;
    tr->m_Width = 40;
    tr->m_Height = 80;
    tr->m_SectionKey = "44";
    tr->setPos(100, 100);
    sv.scene.addItem(tr);
    QSignalSpy menu(tr, &Transf2::TransMenu);
    const QPoint a = sv.px(QPointF(120, 140));
    sv.press(a, Qt::RightButton);
    sv.release(a, Qt::RightButton);
    QCOMPARE(menu.count(), 1);
    // The signal gives the place on the screen, ready for opening a menu, while m_MenuPos below
    // keeps the same click in scene coordinates.
    QCOMPARE(menu.at(0).at(0).toPointF(), QPointF(sv.view.viewport()->mapToGlobal(a)));
    QCOMPARE(menu.at(0).at(1).toString(), QString("44"));
    QCOMPARE(menu.at(0).at(2).value<QGraphicsItem *>(), static_cast<QGraphicsItem *>(tr));
    QCOMPARE(tr->m_MenuPos, QPointF(120, 140));
    // a left drag moves it
    sv.press(a);
    // The view shows one scene unit per pixel, so a drag of 10, 5 pixels moves the item by 10, 5
    // units.
    sv.drag(a + QPoint(10, 5));
    sv.release(a + QPoint(10, 5));
    QCOMPARE(tr->pos(), QPointF(110, 105));
    // The left press must not have sent the menu signal again.
    QCOMPARE(menu.count(), 1);
}

void TestTransfLabel::labelConstruction()
{
    TestEnv env;
    TextParam t;
    QCOMPARE(t.type(), 65542);
    QCOMPARE(int(TextParam::Type), int(QGraphicsItem::UserType + 6));
    // Labels lie far above transformers, which start at z -1.
    QCOMPARE(t.zValue(), 2000.0);
    QCOMPARE(t.m_Font.family(), QString("SansSerif"));
    QCOMPARE(t.m_Font.pointSize(), 8);
    QCOMPARE(t.m_Rotated, 0);
    QCOMPARE(t.m_Hidden, 0);
    QCOMPARE(t.m_Angle, 0);
    QCOMPARE(t.m_TextWidth, 100.0f);
    QCOMPARE(t.m_LineHeight, 20.0f);
    QVERIFY(t.flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(t.flags() & QGraphicsItem::ItemIsSelectable);
    QCOMPARE(t.boundingRect(), QRectF(-1, -1, 101, 21));   // no lines counts as one
    t.m_Lines = QStringList{"a", "b", "c"};
    // The height is the line count times the line height plus 1: 3 * 20 + 1 = 61. Together with
    // the start at -1 the rectangle ends at 60.
    QCOMPARE(t.boundingRect(), QRectF(-1, -1, 101, 61));
}

void TestTransfLabel::labelLines()
{
    TestEnv env;
    TextParam t;
    t.m_Lines = QStringList{"Узел 12", "второй"};
    t.m_TextColor = QColor(204, 204, 0);
    // The expected sizes are measured with the label's own font, so the test does not depend on
    // which font the system picks.
    const QFontMetricsF fm(t.m_Font);
    // first paint: line step 20 taken before measuring
    RecordingDevice dev;
    QPainter p(&dev);
    QStyleOptionGraphicsItem opt;
    t.paint(&p, &opt, nullptr);
    p.end();
    auto texts = dev.engine.of("text");
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0].text, QString("Узел 12"));
    QCOMPARE(texts[1].text, QString("второй"));
    QCOMPARE(texts[0].pen.color(), QColor(204, 204, 0));
    // The first paint still steps by the starting height of 20; the real height is stored only
    // during that paint.
    QCOMPARE(texts[1].at.y() - texts[0].at.y(), 20.0);
    QCOMPARE(texts[0].at.x(), 0.0);
    // The sizes are stored as float, so the expected values are narrowed in the same way before
    // the compare.
    QCOMPARE(t.m_TextWidth, float(fm.horizontalAdvance("Узел 12")));
    QCOMPARE(t.m_LineHeight, float(fm.height()));
    // Painting also copies the text colour into the frame colour.
    QCOMPARE(t.m_FrameColor, QColor(204, 204, 0));
    QCOMPARE(t.boundingRect(), QRectF(-1, -1, double(t.m_TextWidth) + 1, 2 * double(t.m_LineHeight) + 1));
    // next paint: the measured step
    RecordingDevice dev2;
    QPainter p2(&dev2);
    t.paint(&p2, &opt, nullptr);
    p2.end();
    texts = dev2.engine.of("text");
    // The second paint uses the measured height, cut to a whole number.
    QCOMPARE(texts[1].at.y() - texts[0].at.y(), double(int(fm.height())));
}

void TestTransfLabel::labelCutsFirstLine()
{
    TestEnv env;
    TextParam t;
    // The text has 39 characters and is filled up with 16 x to 55, so the 40 that remain after the
    // cut end in one x.
    const QString longText = QString("Ответвление на ТП-125 от опоры 17 линии").leftJustified(55, QChar('x'));
    QCOMPARE(longText.size(), 55);
    t.m_Lines = QStringList{longText, QString(60, QChar('y'))};
    RecordingDevice dev;
    QPainter p(&dev);
    QStyleOptionGraphicsItem opt;
    t.paint(&p, &opt, nullptr);
    p.end();
    QString drawn;   // text items of one line (scripts may come in pieces)
    const auto texts = dev.engine.of("text");
    for (const PaintOp &op : texts)
        if (op.at.y() == texts[0].at.y())
            drawn += op.text;
    QCOMPARE(drawn, longText.left(40));
    // The cut is made in m_Lines itself, not just in the drawing: after one paint the rest of the
    // first line is gone from the label.
    QCOMPARE(t.m_Lines[0], longText.left(40));
    QCOMPARE(t.m_Lines[1].size(), 60);   // only the first line is cut
}

void TestTransfLabel::labelFrameOnLastLine()
{
    TestEnv env;
    TextParam t;
    t.m_Lines = QStringList{"один", "два", "три"};
    t.m_TextColor = QColor(255, 178, 102);
    t.m_LineHeight = 17.6f;
    RecordingDevice dev;
    QPainter p(&dev);
    QStyleOptionGraphicsItem opt;
    opt.state |= QStyle::State_Selected;
    t.paint(&p, &opt, nullptr);
    p.end();
    const auto rects = dev.engine.of("rect");
    QCOMPARE(rects.size(), 1);
    // The third line starts at 2 * 17 = 34. The width is the one measured in this same paint, cut
    // to a whole number, so it is read from the label afterwards.
    QCOMPARE(rects[0].rect, QRectF(0, 34, int(t.m_TextWidth), 17));   // step trunc(17.6)
    QCOMPARE(rects[0].pen.color(), QColor(255, 178, 102));
    QCOMPARE(rects[0].pen.style(), Qt::DashLine);
    // A cosmetic pen keeps its width on screen at every zoom.
    QVERIFY(rects[0].pen.isCosmetic());
}

// Without lines the label draws nothing, not even the frame of a selected one, and keeps its
// starting width because nothing is measured.
void TestTransfLabel::labelEmpty()
{
    TestEnv env;
    TextParam t;
    RecordingDevice dev;
    QPainter p(&dev);
    QStyleOptionGraphicsItem opt;
    opt.state |= QStyle::State_Selected;
    t.paint(&p, &opt, nullptr);
    p.end();
    QVERIFY(dev.engine.ops.isEmpty());
    QCOMPARE(t.m_TextWidth, 100.0f);
}

void TestTransfLabel::labelMeasuredInView()
{
    TestEnv env;
    SceneView sv;
    auto *t = new TextParam;
    t->m_Lines = QStringList{"Новая линия ВЛ-10 кВ от ТП-12"};
    t->m_TextColor = QColor(255, 178, 102);
    t->setPos(20, 200);
    sv.scene.addItem(t);
    // The view paints only when events are handled, so the test waits for the width to leave its
    // starting value of 100, for two seconds at most.
    QVERIFY(QTest::qWaitFor([&] { return t->m_TextWidth != 100.0f; }, 2000));
    const QFontMetricsF fm(t->m_Font);
    QCOMPARE(t->m_TextWidth, float(fm.horizontalAdvance(t->m_Lines[0])));
    QCOMPARE(t->sceneBoundingRect(), QRectF(19, 199, double(t->m_TextWidth) + 1, double(t->m_LineHeight) + 1));
    // the scene's index knows the measured size
    const QPointF nearEnd(20 + double(t->m_TextWidth) - 1, 205);
    // One unit inside the measured right end. The scene finds the label there only if it was told
    // of the new size; a stale index would still use the old width.
    QVERIFY(sv.scene.items(nearEnd).contains(t));
    // The rectangle ends at 20 plus the text width, so two units beyond that nothing may be found.
    QVERIFY(!sv.scene.items(QPointF(20 + double(t->m_TextWidth) + 2, 205)).contains(t));
}

void TestTransfLabel::labelRightClicks()
{
    TestEnv env;
    SceneView sv;
    auto *t = new TextParam;
    t->m_Lines = QStringList{"Узел 3"};
    t->m_TextColor = QColor(204, 204, 0);
    t->setPos(100, 100);
    sv.scene.addItem(t);
    const QPoint a = sv.px(QPointF(105, 105));
    sv.press(a, Qt::RightButton);
    sv.release(a, Qt::RightButton);
    // Each right click flips the hidden flag. A hidden label turns grey but stays in the scene, so
    // the second click can still reach it.
    QCOMPARE(t->m_Hidden, 1);
    QCOMPARE(t->m_TextColor, QColor(192, 192, 192));
    sv.press(a, Qt::RightButton);
    sv.release(a, Qt::RightButton);
    QCOMPARE(t->m_Hidden, 0);
    // Showing the label again sets a fixed green; the colour it had before the first click does
    // not come back.
    QCOMPARE(t->m_TextColor, QColor(192, 255, 192));
    // left drag moves it
    sv.press(a);
    sv.drag(a + QPoint(20, -10));
    sv.release(a + QPoint(20, -10));
    QCOMPARE(t->pos(), QPointF(120, 90));
}

void TestTransfLabel::labelDoubleClick()
{
    TestEnv env;
    SceneView sv;
    auto *t = new TextParam;
    t->m_Lines = QStringList{"Л-1"};
    t->setPos(100, 100);
    sv.scene.addItem(t);
    const QPoint a = sv.px(QPointF(103, 105));
    // Each double click switches between 0 and 90 degrees and keeps m_Angle and m_Rotated in step
    // with the real rotation. The position must not change.
    sv.doubleClick(a);
    QCOMPARE(t->rotation(), 90.0);
    QCOMPARE(t->m_Angle, 90);
    QCOMPARE(t->m_Rotated, 1);
    QCOMPARE(t->pos(), QPointF(100, 100));
    // the turned label still covers the point (103, 105)? it stands below its origin now
    const QPoint b = sv.px(t->mapToScene(QPointF(3, 5)));
    // The point was mapped through the turned label, so the click lands on the same spot of the
    // text as the first one.
    sv.doubleClick(b);
    QCOMPARE(t->rotation(), 0.0);
    QCOMPARE(t->m_Angle, 0);
    QCOMPARE(t->m_Rotated, 0);
}

QTEST_MAIN(TestTransfLabel)
#include "tst_transflabel.moc"
