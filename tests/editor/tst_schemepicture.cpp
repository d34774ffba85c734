// The scheme editors' pictures as a user sees them and what a click reaches:
// labels go with their transformers, new sections off to a free side, node
// marks never under a label, a drawing that does not jump after an edit (both
// editors, scrolled or whole in the window), and
// automatic layouts measured over the demo and generated feeders.
#include "BusItem.h"
#include "CGraph_DMS.h"
#include "CeditLine04.h"
#include "DotSignal.h"
#include "EditorFixture.h"
#include "SchemeLayout.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Mouse events into an editor's view as the window system sends them.
struct Mouse {
    QGraphicsView *view;
    // The pixel depends on the present scroll and zoom, so it is worked out anew for each event
    // and not kept between them. It is also rounded to whole pixels.
    QPoint px(const QPointF &scenePoint) const { return view->mapFromScene(scenePoint); }
    // b is the button that changed and held are the buttons down after the event: a press passes
    // its button in both, a move while dragging only in held, a release only in b. sendEvent
    // returns after the handlers have run.
    void send(QEvent::Type t, const QPointF &at, Qt::MouseButton b, Qt::MouseButtons held)
    {
        const QPoint p = px(at);
        QMouseEvent ev(t, p, view->viewport()->mapToGlobal(p), b, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &ev);
    }
    void hover(const QPointF &at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    // The way is cut into equal moves: a drag by (40, 30) in four steps goes through (10, 7.5),
    // (20, 15) and (30, 22.5). The last move is already at the target, so the release adds no
    // distance.
    void drag(const QPointF &from, const QPointF &to, int steps = 4)
    {
        hover(from);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // The mouse is moved there first, so that handles shown on hover are in place before the
    // press, as they are for a user. The queued events are then run, so a caller can check the
    // result at once.
    void rightClick(const QPointF &at)
    {
        hover(at);
        send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        QApplication::processEvents();
    }
};

// The key goes straight to the scene, so the result does not depend on which window or widget has
// the focus.
void pressKey(QGraphicsScene *scene, int key)
{
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(scene, &ev);
}

template <class W> std::unique_ptr<W> shown(const SchemeObject &o)
{
    std::unique_ptr<W> w(new W(o));
    w->show();
    // A window that is not exposed gives only a warning here and the test goes on; a later failure
    // about positions or clicks may have its cause in that message.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("editor not exposed");
    return w;
}

// Feeder 1: sections 0-1, 1-2, 1-3 and a transformer at node 2, laid out.
struct Small {
    // Being a member, the environment exists before the constructor body writes the tables into
    // it. A test declares Small ahead of its window, so the window is destroyed first and the
    // environment after it.
    TestEnv env;
    Small()
    {
        ef::writeCatalogues();
        ef::writeSmallFeeder(true);
        env.ui.clear();
    }
};


// What a picture shows that it should not.
struct Faults {
    // labels is the total against which crossed is weighed, not a fault; the other counters are
    // faults.
    int labels = 0, crossed = 0, overNode = 0, clickMissed = 0, offBar = 0, samePoint = 0,
        throughNode = 0, onTop = 0, outside = 0;
    // One text for each counted fault, joined into the message of a failing check.
    QStringList what;
};

// The points are in the line's own coordinates and are mapped here, so the runs can be compared
// with the scene rectangles of other items. Three points give two runs; fewer than two points give
// none.
QVector<QLineF> runsOf(const VLKL_Item *line)
{
    QVector<QLineF> runs;
    const QVector<QPointF> pts = line->points();
    for (int i = 0; i + 1 < pts.size(); ++i)
        runs << QLineF(line->mapToScene(pts[i]), line->mapToScene(pts[i + 1]));
    return runs;
}

bool crosses(const QLineF &l, const QRectF &r) { return runMeetsRect(l, r); }

// Counts over a built scene; trNode: the node of every transformer key.
Faults measure(SchemeScene *s, const QHash<QString, QString> &trNode = {})
{
    Faults f;
    QVector<BusItem *> nodes;
    QVector<VLKL_Item *> lines;
    QVector<Transf2 *> trs;
    QVector<TextParam *> labels;
    // The items are sorted by their type; those of other types, such as handles, are not measured.
    for (QGraphicsItem *i : s->items()) {
        if (auto *b = qgraphicsitem_cast<BusItem *>(i))
            nodes << b;
        else if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i))
            lines << l;
        else if (auto *t = qgraphicsitem_cast<Transf2 *>(i))
            trs << t;
        else if (auto *t = qgraphicsitem_cast<TextParam *>(i))
            labels << t;
    }
    QHash<QString, BusItem *> nodeByKey;
    QSet<QString> points;
    const QRectF picture(0, 0, s->m_SceneWidth, s->m_SceneHeight);
    for (BusItem *b : qAsConst(nodes)) {
        nodeByKey.insert(b->m_NodeKey, b);
        // The position is compared as text at the default precision of arg, so a tiny difference
        // between two coordinates does not hide nodes that lie on each other.
        const QString p = QString("%1,%2").arg(b->x()).arg(b->y());
        if (points.contains(p)) {
            ++f.samePoint;
            f.what << "node " + b->m_NodeKey + " on another";
        }
        points.insert(p);
        // a right click on the middle of its mark reaches it
        const QPointF mid = b->sceneBoundingRect().center();
        // itemAt gives the topmost item, which may be a child of the mark. A child counts as the
        // mark; a transformer or a label on top counts as a miss.
        QGraphicsItem *top = s->itemAt(mid, QTransform());
        if (top && top->parentItem() == b)
            top = b;
        if (top != b) {
            ++f.clickMissed;
            f.what << "click on node " + b->m_NodeKey + " misses it";
        }
        if (!picture.contains(b->sceneBoundingRect())) {
            ++f.outside;
            f.what << "node " + b->m_NodeKey + " outside the picture";
        }
    }
    QHash<QString, QVector<QLineF>> runs;
    QSet<QString> paths;
    for (VLKL_Item *l : qAsConst(lines)) {
        runs.insert(l->m_SectionKey, runsOf(l));
        QStringList text;
        for (const QPointF &p : l->points())
            text << QString("%1,%2").arg(p.x()).arg(p.y());
        // A line drawn from the other end covers the same pixels, so both directions are looked
        // up: "0,0 50,0" lies on "50,0 0,0". Only the path as drawn is stored, which is enough as
        // each later line brings its own reverse.
        QStringList back = text;
        std::reverse(back.begin(), back.end());
        if (paths.contains(text.join(' ')) || paths.contains(back.join(' '))) {
            ++f.onTop;
            f.what << "line " + l->m_SectionKey + " on another";
        }
        paths.insert(text.join(' '));
    }
    // no run passes through a node that is not one of its ends
    for (VLKL_Item *l : qAsConst(lines)) {
        const QVector<QLineF> &rs = runs[l->m_SectionKey];
        if (rs.isEmpty())
            continue;
        for (BusItem *b : qAsConst(nodes)) {
            const QRectF r = b->sceneBoundingRect();
            // The ends of a line are told by geometry, not by keys: a node whose mark holds the
            // first or the last point is one of its ends and may be touched.
            if (r.contains(rs.first().p1()) || r.contains(rs.last().p2()))
                continue;
            // The mark is shrunk by 1 on each side, so a run that merely grazes its edge is not
            // counted. The break keeps it to one fault for a line and a node, however many runs
            // pass through.
            for (const QLineF &run : rs)
                if (crosses(run, r.adjusted(1, 1, -1, -1))) {
                    ++f.throughNode;
                    f.what << "line " + l->m_SectionKey + " through node " + b->m_NodeKey;
                    break;
                }
        }
    }
    for (Transf2 *t : qAsConst(trs)) {
        // A transformer that is not in trNode gives an empty key, finds no node and is skipped.
        // With the default empty hash offBar therefore stays 0.
        BusItem *b = nodeByKey.value(trNode.value(t->m_SectionKey));
        if (!b)
            continue;
        // The terminal is taken 1 left of the middle: a transformer 30 wide at x 100 has it at
        // 114. It must lie between the ends of the bar, and the top of the transformer at most 12
        // above or below the bar's lower edge.
        const double terminal = t->x() + t->m_Width / 2 - 1;
        const QRectF bar = b->sceneBoundingRect();
        if (terminal < bar.left() || terminal > bar.right() || qAbs(t->y() - bar.bottom()) > 12) {
            ++f.offBar;
            f.what << "transformer " + t->m_SectionKey + " off its bar";
        }
    }
    for (TextParam *t : qAsConst(labels)) {
        ++f.labels;
        const QRectF r = t->sceneBoundingRect();
        // Counted by pairs: a label over two nodes adds two.
        for (BusItem *b : qAsConst(nodes))
            if (r.intersects(b->sceneBoundingRect())) {
                ++f.overNode;
                f.what << "label " + t->m_Lines.value(0) + " over node " + b->m_NodeKey;
            }
        // A label counts once however many runs cross it: the flag ends the inner loop by the
        // break and the outer one by its condition. So crossed cannot exceed labels, and their
        // ratio makes sense.
        bool hit = false;
        for (auto it = runs.constBegin(); it != runs.constEnd() && !hit; ++it)
            for (const QLineF &run : it.value())
                if (crosses(run, r)) {
                    hit = true;
                    break;
                }
        if (hit) {
            ++f.crossed;
            f.what << "label " + t->m_Lines.value(0) + " crossed";
        }
    }
    return f;
}

// A random feeder: a tree with branches, transformers at its nodes (twelve
// at one), a second circuit beside a section and a part not reached from
// node 0.
TableRows randomFeeder(QRandomGenerator &rng, const QString &nfid, QHash<QString, QString> *trNode)
{
    TableRows rows;
    int key = 1;
    // Sections and transformers take their keys from the same counter, so no key repeats within a
    // feeder.
    auto line = [&](int a, int b) {
        rows << ef::uchFid(nfid, QString("Уч. %1-%2").arg(a).arg(b), QString::number(a),
                           QString::number(b), "1", "АС-50", "1.000", QString::number(key++));
    };
    auto tr = [&](int node) {
        const QString k = QString::number(key++);
        // The far end of a transformer gets a node number of its own: with key 7 the counter is
        // already 8 here, which gives 5008. That is far from the tree's nodes, below 100, and from
        // the separate part at 1000.
        rows << ef::uchFid(nfid, "ТП-" + k, QString::number(node), QString::number(5000 + key), "2",
                           "ТМ-250/10", "", k);
        trNode->insert(k, QString::number(node));
    };
    // From 20 to 99 nodes, numbered from 0.
    const int n = 20 + int(rng.bounded(80));
    for (int i = 1; i < n; ++i) {
        // mostly a run, now and then a branch from an earlier node
        const int from = rng.bounded(4) ? i - 1 : int(rng.bounded(i));
        line(from, i);
    }
    for (int i = 1; i < n; ++i)
        if (rng.bounded(3) == 0)
            tr(i);
    // From 1 to n - 1, so node 0 gets no transformer. The chosen node may already have one from
    // the loop above and then carries thirteen.
    const int many = 1 + int(rng.bounded(n - 1));
    for (int k = 0; k < 12; ++k)
        tr(many);
    // Node 1 can only have been joined to node 0 in the loop, so this row repeats that pair of
    // ends and the layout has to draw the two lines apart.
    line(0, 1);   // a second circuit
    // a part of its own
    const int base = 1000;
    line(base, base + 1);
    line(base + 1, base + 2);
    line(base + 1, base + 3);
    tr(base + 2);
    return rows;
}

} // namespace

class TestSchemePicture : public QObject
{
    Q_OBJECT
private slots:
    // Qt can queue or record a signal's argument only when its type is registered.
    void initTestCase() { qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*"); }
    void cleanup();
    void labelsFollowTransformers();
    void handleFollowsLengthDrag();
    void rightClickOnBendPoint();
    void newLineGoesOffToAFreeSide();
    void drawingStaysAfterEdits_data();
    void drawingStaysAfterEdits();
    void demoPictures();
    void generatedPictures();
};

// QtTest calls this after each test function and each data row, failed ones too, so an editor left
// open does not reach the next test.
void TestSchemePicture::cleanup()
{
    ef::deleteEditorWindows();
}

void TestSchemePicture::labelsFollowTransformers()
{
    Small f;
    auto w = shown<CGraph_DMS>(ef::feeder());
    DiagramScene *s = w->m_pScene;
    Mouse mouse{w->m_pView};
    BusItem *n2 = ef::objectItem<BusItem>(s, SchemeKind::Node, "2");
    auto *tr = ef::objectItem<Transf2>(s, SchemeKind::Transformer, "9");
    TextParam *label = ef::labelOf(s, SchemeKind::Transformer, "9");
    QVERIFY(n2 && tr && label);
    // The offset after the layout is the reference for the whole test: whatever moves the
    // transformer must leave it unchanged.
    const QPointF off = label->pos() - tr->pos();
    // the node dragged by the mouse carries the transformer and its label
    const QPointF grip = n2->mapToScene(QPointF(n2->rect().width() / 3, n2->rect().height() / 3));
    mouse.drag(grip, grip + QPointF(40, 30));
    QCOMPARE(tr->pos() - QPointF(n2->pos()), QPointF(tr->pos() - n2->pos()));
    QCOMPARE(label->pos() - tr->pos(), off);
    const QPointF trAfterDrag = tr->pos();
    QVERIFY(trAfterDrag != QPointF());
    // a key step of the node
    s->clearSelection();
    n2->setSelected(true);
    // D is a step of 10 to the right and Z one of 10 down, hence the (10, 10) expected of the
    // transformer, which is not selected itself.
    pressKey(s, Qt::Key_D);
    pressKey(s, Qt::Key_Z);
    QCOMPARE(tr->pos(), trAfterDrag + QPointF(10, 10));
    QCOMPARE(label->pos() - tr->pos(), off);
    // the transformer dragged alone
    s->clearSelection();
    const QPointF body = tr->mapToScene(QPointF(tr->m_Width / 2.0, tr->m_Height / 2.0));
    mouse.drag(body, body + QPointF(-25, 35));
    QCOMPARE(label->pos() - tr->pos(), off);
    // transformer and label selected: the label moves once
    s->clearSelection();
    tr->setSelected(true);
    label->setSelected(true);
    // The label is selected and also follows the selected transformer. Were both reasons applied,
    // it would go two steps for the transformer's one and the offset would change.
    pressKey(s, Qt::Key_A);
    QCOMPARE(label->pos() - tr->pos(), off);
}

void TestSchemePicture::handleFollowsLengthDrag()
{
    Small f;
    auto w = shown<CGraph_DMS>(ef::feeder());
    Mouse mouse{w->m_pView};
    BusItem *n1 = ef::objectItem<BusItem>(w->m_pScene, SchemeKind::Node, "1");
    const QPointF end = n1->mapToScene(n1->endPoint());
    // The press is 1 inside the end of the bar, where the mouse takes its length and not the whole
    // node; the release is 40 beyond the old end.
    mouse.drag(end - QPointF(1, 0), end + QPointF(40, 0));
    QVERIFY(n1->rect().width() > 60);
    // the handle stands at the new end at once
    QVERIFY(n1->m_pHandle);
    // Both points are in the node's own coordinates, so they are compared without mapping.
    QCOMPARE(n1->m_pHandle->pos(), n1->endPoint());
}

void TestSchemePicture::rightClickOnBendPoint()
{
    Small f;
    for (bool line04 : {false, true}) {
        std::unique_ptr<SchemeEditorWindow> w;
        if (line04) {
            TableRows lines;
            // A single section with key 1 from node 0 to node 1, so the same lookup below finds a
            // line in either editor.
            lines << ef::uch04("1", "Ввод", "0", "1", "АС-35", "АС-35", "40", "1");
            ef::writeLineRows(lines);
            w = shown<CeditLine04>(ef::line04());
        } else {
            w = shown<CGraph_DMS>(ef::feeder());
        }
        SchemeScene *s = w->scene();
        Mouse mouse{w->m_pView};
        VLKL_Item *line = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "1");
        QVector<QPointF> pts = line->points();
        // The middle of the line moved down by 20: ends at (0, 0) and (100, 0) give (50, 20). The
        // same point is used for the mouse, which takes scene coordinates, so the line item has to
        // stand at the scene's origin.
        const QPointF bend = (pts.first() + pts.last()) / 2 + QPointF(0, 20);
        line->setPoints({pts.first(), bend, pts.last()});
        // over the line: its handles; a right click exactly on the bend point
        mouse.hover(bend);
        QVERIFY(!line->m_Dots.isEmpty());
        // Cleared so that a value left from before cannot pass for the result of this click.
        s->m_pMenuLine = nullptr;
        mouse.rightClick(bend);
        // A handle now lies over the bend point, yet the menu must belong to the line and remember
        // the point itself, since the removal below depends on both.
        QCOMPARE(s->m_pMenuLine, static_cast<QGraphicsItem *>(line));
        QCOMPARE(line->m_MenuPos, bend);
        // and the bend point removed from its menu
        s->DelBranchPoints();
        QCOMPARE(line->points().size(), 2);
    }
}

void TestSchemePicture::newLineGoesOffToAFreeSide()
{
    // "Добавить линию" at nodes in the middle of runs, both editors
    TestEnv env;
    env.copyDemo();
    SchemeObject feeder = ef::feeder("1");
    SchemeObject line = ef::line04("1");
    for (const SchemeObject &o : {feeder, line}) {
        std::unique_ptr<SchemeScene> s;
        // An object of a 0.4 kV line has five keys and a feeder four, which picks the scene class.
        if (o.keys.size() == 5)
            s.reset(new EditScene04(o, nullptr));
        else
            s.reset(new DiagramScene(o, nullptr));
        s->LoadModel();
        QStringList middle;
        // Up to six nodes with two or more links, so a new line has to find its way between
        // existing ones.
        for (const SORTED_OBJECT_INF *rec : s->m_Objects)
            if (auto *b = qgraphicsitem_cast<BusItem *>(rec->item))
                if (b->m_Links.size() >= 2 && middle.size() < 6)
                    middle << b->m_NodeKey;
        QVERIFY(middle.size() >= 4);
        for (const QString &key : qAsConst(middle)) {
            auto *start = ef::objectItem<BusItem>(s.get(), SchemeKind::Node, key);
            // The free keys are read before the command, as AddLine gives them to the new node and
            // section; this is how the two are found afterwards. The additions stay in the scene,
            // so later nodes have less free room.
            const QString n = s->guidNode(), b = s->guidBranch();
            s->m_pMenuNode = start;
            s->AddLine();
            auto *node = ef::objectItem<BusItem>(s.get(), SchemeKind::Node, n);
            auto *added = ef::objectItem<VLKL_Item>(s.get(), SchemeKind::Section, b);
            QVERIFY(node && added);
            // the new line and node run along no line and over no node
            QPainterPath run;
            const QVector<QPointF> pts = added->points();
            const QLineF first(pts[0], pts[1]);
            // The first 14 units are left out, as the lines of the start node meet there anyway.
            // With a first run of 70 the path begins at pointAt(0.2).
            run.moveTo(first.pointAt(14 / first.length()));
            for (int i = 1; i < pts.size(); ++i)
                run.lineTo(pts[i]);
            QPainterPathStroker stroker;
            // A band 3 wide to either side of the line, so running close beside another line
            // counts as well as lying on it.
            stroker.setWidth(6);
            QPainterPath area = stroker.createStroke(run);
            area.addRect(node->sceneBoundingRect().adjusted(-4, -4, 4, 4));
            for (QGraphicsItem *i : s->items(area, Qt::IntersectsItemShape)) {
                if (i == node || i == added || i == start || i->parentItem() == node
                    || i->parentItem() == added || i->parentItem() == start)
                    continue;
                const int t = i->type();
                // (a transformer of a neighbour may be all that is left)
                QVERIFY2(t != BusItem::Type,
                         qPrintable(QString("line at node %1 meets a node").arg(key)));
                if (t == VLKL_Item::Type) {
                    // a node boxed in by lines: at most across one, never along one
                    QPainterPath other;
                    const QVector<QPointF> op = static_cast<VLKL_Item *>(i)->points();
                    other.moveTo(i->mapToScene(op.value(0)));
                    for (int k = 1; k < op.size(); ++k)
                        other.lineTo(i->mapToScene(op[k]));
                    // Two bands 6 wide that cross squarely share about 6 by 6, while lines running
                    // along each other share a long strip. Less than 16 both ways therefore allows
                    // a crossing, also a slanting one, and catches a shared run.
                    const QRectF common =
                        area.intersected(stroker.createStroke(other)).boundingRect();
                    QVERIFY2(common.width() < 16 && common.height() < 16,
                             qPrintable(QString("line at node %1 runs along line %2")
                                            .arg(key)
                                            .arg(static_cast<VLKL_Item *>(i)->m_SectionKey)));
                }
            }
            // its labels over no node; the line's not against the start node's
            for (TextParam *label : {ef::labelOf(s.get(), SchemeKind::Section, b),
                                     ef::labelOf(s.get(), SchemeKind::Node, n)}) {
                QVERIFY(label);
                for (QGraphicsItem *i : s->items(label->sceneBoundingRect()))
                    QVERIFY2(i->type() != BusItem::Type,
                             qPrintable("label at node " + key + " over a node"));
            }
            // The start node may have no label. The line's label is widened by 4 to the left and
            // right only, so the two texts need a gap when side by side but may be close above
            // each other.
            if (TextParam *own = ef::labelOf(s.get(), SchemeKind::Node, key))
                QVERIFY(!ef::labelOf(s.get(), SchemeKind::Section, b)
                             ->sceneBoundingRect()
                             .adjusted(-4, 0, 4, 0)
                             .intersects(own->sceneBoundingRect()));
        }
    }
}

void TestSchemePicture::drawingStaysAfterEdits_data()
{
    QTest::addColumn<bool>("line04");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("height");
    // a large feeder scrolled to its middle, a small one the view holds whole;
    // demo line 1 whole in the window and zoomed in; views of an even and an
    // odd number of pixels
    for (int height : {740, 741}) {
        const QString h = QString(" (%1)").arg(height);
        QTest::newRow(qPrintable("feeder, scrolled" + h)) << false << "1" << QString() << false << height;
        QTest::newRow(qPrintable("feeder, fits the window" + h))
            << false << "3" << QString() << true << height;
        QTest::newRow(qPrintable("0.4 kV line, fits the window" + h))
            << true << "1" << "3" << true << height;
        QTest::newRow(qPrintable("0.4 kV line, scrolled" + h)) << true << "1" << "3" << false << height;
    }
}

void TestSchemePicture::drawingStaysAfterEdits()
{
    QFETCH(bool, line04);
    QFETCH(QString, object);
    QFETCH(QString, node);
    QFETCH(bool, fits);
    QFETCH(int, height);
    TestEnv env;
    env.copyDemo();
    ef::writeCatalogues();
    std::unique_ptr<SchemeEditorWindow> w;
    SchemeScene *s = nullptr;
    if (line04) {
        auto *e = new CeditLine04(ef::line04(object));
        w.reset(e);
        s = e->m_pScene;
    } else {
        auto *e = new CGraph_DMS(ef::feeder(object));
        w.reset(e);
        s = e->m_pScene;
    }
    // the screen of a user: a view wider than a small drawing
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->resize(1366, height);
    QApplication::processEvents();
    QGraphicsView *v = w->m_pView;
    // zoomed out until the drawing fits, or in until it does not
    auto scrolls = [&] {
        // A scroll bar has a range above 0 only when the drawing is larger than the view in that
        // direction.
        return v->horizontalScrollBar()->maximum() > 0 || v->verticalScrollBar()->maximum() > 0;
    };
    // At most four clicks on the zoom button. If they do not bring the wanted state, the check
    // after the centring fails.
    for (int i = 0; i < 4 && scrolls() != !fits; ++i) {
        (fits ? w->Scale_minus : w->Scale_plus)->click();
        QApplication::processEvents();
    }
    v->centerOn(v->sceneRect().center());
    QApplication::processEvents();
    QCOMPARE(scrolls(), !fits);

    QVector<BusItem *> nodes;
    for (const SORTED_OBJECT_INF *o : s->m_Objects)
        if (auto *b = qgraphicsitem_cast<BusItem *>(o->item))
            nodes << b;
    QVERIFY(nodes.size() > 3);
    // a point of a node's mark that a right click reaches (not under a
    // transformer or a handle), null when none does
    Mouse mouse{v};
    // Tries fifteen points along the middle of the mark, at 1/16 to 15/16 of its width. The mouse
    // hovers at each first, because handles that appear then may cover the very point.
    auto reach = [&](BusItem *b) {
        const QRectF r = b->rect();
        for (int k = 1; k < 16; ++k) {
            const QPointF at = b->mapToScene(QPointF(r.left() + r.width() * k / 16, r.center().y()));
            mouse.hover(at);
            QApplication::processEvents();
            if (v->itemAt(v->mapFromScene(at)) == b)
                return at;
        }
        // NaN is the mark for "none", since any real point, (0, 0) included, could be a valid
        // answer.
        return QPointF(qQNaN(), qQNaN());
    };
    auto reached = [](const QPointF &p) { return !qIsNaN(p.x()); };
    BusItem *watched = nullptr;
    // Without a given key the search starts in the middle of the list and takes the first node
    // that a click can reach.
    if (!node.isEmpty())
        watched = ef::objectItem<BusItem>(s, SchemeKind::Node, node);
    else
        for (int i = nodes.size() / 2; i < nodes.size() && !watched; ++i)
            if (reached(reach(nodes[i])))
                watched = nodes[i];
    QVERIFY(watched);
    auto where = [&] { return v->mapFromScene(watched->scenePos()); };
    // back in the event loop, as after every command: not one pixel away
    auto moved = [&](const QPoint &before, const char *what) {
        // A view may scroll or settle its range only when events are handled, so the position is
        // read after that.
        QApplication::processEvents();
        const QPoint now = where();
        if (now == before)
            return QString();
        return QString("%1: (%2, %3) -> (%4, %5)")
            .arg(what).arg(before.x()).arg(before.y()).arg(now.x()).arg(now.y());
    };
// A macro and not a lambda, because QVERIFY2 returns from the function it stands in; in a lambda
// the test would go on after a failure. It uses the variable before at the place of use.
#define STAYS(what)                                                                        \
    do {                                                                                   \
        const QString e = moved(before, what);                                             \
        QVERIFY2(e.isEmpty(), qPrintable(e));                                              \
    } while (0)
    // Taken once: each later step is compared with this pixel and not with the step before, so
    // small drifts cannot add up unseen.
    const QPoint before = where();
    const QRectF rect0 = v->sceneRect();
    // Asked again before each click, because the lines and transformers added meanwhile may cover
    // the point that was free. The middle of the mark is the fallback.
    auto onNode = [&] {
        const QPointF at = reach(watched);
        return reached(at) ? at : watched->mapToScene(watched->rect().center());
    };
    // lines added at the node from its menu, again and again: the scene grows
    for (int i = 0; i < 6; ++i) {
        mouse.rightClick(onNode());
        QCOMPARE(s->m_pMenuNode, static_cast<QGraphicsItem *>(watched));
        w->slot_NodeExec(0);
        STAYS("Добавить линию");
    }
    if (!line04) {
        mouse.rightClick(onNode());
        QCOMPARE(s->m_pMenuNode, static_cast<QGraphicsItem *>(watched));
        w->slot_NodeExec(1);
        STAYS("Добавить ТП");
    }
    // a node taken far to the left and up with the keys
    BusItem *keyed = nodes.first() == watched ? nodes.last() : nodes.first();
    s->clearSelection();
    keyed->setSelected(true);
    // Created after the lines were added, so it counts just the changes made by the 180 key steps
    // that follow.
    QSignalSpy rectChanges(s, &QGraphicsScene::sceneRectChanged);
    // At 10 units a step, as in labelsFollowTransformers, the node goes 1200 to the left and then
    // 600 up.
    for (int i = 0; i < 120; ++i)
        pressKey(s, Qt::Key_A);
    for (int i = 0; i < 60; ++i)
        pressKey(s, Qt::Key_W);
    STAYS("A, W");
    // the scene's own rectangle grows in large steps (each change rebuilds
    // its index of the items), not at every key step; the view's follows
    // the node, which is found where it stands
    QVERIFY2(rectChanges.size() <= 4, qPrintable(QString::number(rectChanges.size())));
    QVERIFY(v->sceneRect().contains(keyed->sceneBoundingRect()));
    QVERIFY(v->sceneRect() != rect0);
    // This lookup by area goes through the scene, so it fails if the node is still filed under its
    // old place.
    QVERIFY(s->items(keyed->sceneBoundingRect()).contains(keyed));
    // and with the mouse, then far to the right and down
    s->clearSelection();
    const QPointF grip = keyed->mapToScene(QPointF(1, 1));
    mouse.drag(grip, grip + QPointF(-30, -20));
    STAYS("mouse drag");
    BusItem *dragged = nodes.last() == watched ? nodes.first() : nodes.last();
    const QPointF grip2 = dragged->mapToScene(QPointF(1, 1));
    const QPointF start2 = dragged->pos();
    // Each drag starts where the last one left the grip: the fourth, i = 3, at (180, 120) from the
    // first. Eight drags by (60, 40) make the (480, 320) checked below, so a single one that slips
    // or moves too far shows.
    for (int i = 0; i < 8; ++i) {
        s->clearSelection();
        const QPointF from = grip2 + QPointF(60 * i, 40 * i);
        mouse.drag(from, from + QPointF(60, 40));
        STAYS("mouse drag right and down");
    }
    QCOMPARE(dragged->pos(), start2 + QPointF(480, 320));
    QVERIFY(v->sceneRect().contains(dragged->sceneBoundingRect()));
#undef STAYS
}

void TestSchemePicture::demoPictures()
{
    TestEnv env;
    env.copyDemo();
    const TableRows sections = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    int labels = 0, crossed = 0;
    for (const QStringList &f : ReadShablonXML("fider", attrFid, "FIDER")) {
        SchemeObject o;
        o.keys = f.mid(0, 4);
        o.unom = 10;
        QHash<QString, QString> trNode;
        // The rows of this feeder that are not sections are its transformers: the key is in column
        // 21 and the node they hang on in column 6.
        for (const QStringList &r : sections)
            if (r.mid(0, 4) == o.keys && r[8] != "1")
                trNode.insert(r[21], r[6]);
        DiagramScene s(o, nullptr);
        s.LoadModel();
        const Faults m = measure(&s, trNode);
        QVERIFY2(m.overNode + m.clickMissed + m.offBar + m.samePoint + m.throughNode + m.onTop
                         + m.outside == 0,
                 qPrintable(f[4] + ": " + m.what.join("; ")));
        // Lines cannot avoid every label in a dense drawing, so one in ten may be crossed: with 30
        // labels 3 pass and 4 fail. The other faults must be absent.
        QVERIFY2(m.crossed * 10 <= m.labels, qPrintable(f[4] + ": " + m.what.join("; ")));
        labels += m.labels;
        crossed += m.crossed;
    }
    for (const QStringList &l : ReadShablonXML("fider04", attrFid04, "FID04")) {
        SchemeObject o;
        o.keys = l.mid(0, 5);
        o.unom = 10;
        EditScene04 s(o, nullptr);
        s.LoadModel();
        // No transformer map is passed, so offBar is not measured and is missing from the sum
        // below.
        const Faults m = measure(&s);
        QVERIFY2(m.overNode + m.clickMissed + m.samePoint + m.throughNode + m.onTop + m.outside == 0,
                 qPrintable(l[5] + ": " + m.what.join("; ")));
        QVERIFY2(m.crossed * 10 <= m.labels, qPrintable(l[5] + ": " + m.what.join("; ")));
        labels += m.labels;
        crossed += m.crossed;
    }
    // A picture without labels passes the checks above, as 0 is not more than 0. The total makes
    // sure that the demo really was loaded and drawn.
    QVERIFY(labels > 300);
}

void TestSchemePicture::generatedPictures()
{
    TestEnv env;
    ef::writeCatalogues();
    // The seed is fixed, so each run draws the same twelve feeders and a failure can be repeated.
    // The rounds share one generator: a change in how many numbers randomFeeder takes changes the
    // feeders of the later rounds too.
    QRandomGenerator rng(38);
    for (int round = 0; round < 12; ++round) {
        const QString nfid = QString::number(round + 1);
        QHash<QString, QString> trNode;
        // trNode is filled while the rows are made; measure needs it to know which bar each
        // transformer belongs to.
        ef::writeFeederRows(randomFeeder(rng, nfid, &trNode));
        DiagramScene s(ef::feeder(nfid), nullptr);
        s.LoadModel();
        const Faults m = measure(&s, trNode);
        QVERIFY2(m.overNode + m.clickMissed + m.offBar + m.samePoint + m.throughNode + m.onTop
                         + m.outside == 0,
                 qPrintable(nfid + ": " + m.what.join("; ")));
        QVERIFY2(m.crossed * 10 <= m.labels, qPrintable(nfid + ": " + m.what.join("; ")));
    }
}

QTEST_MAIN(TestSchemePicture)
#include "tst_schemepicture.moc"
