// Feeder scheme scene: building from a stored scheme, adding sections and
// transformers, new numbers, drags, keys, the parameter dialogs and the
// cases that must not crash.
#include "BusItem.h"
#include "DiagramScene.h"
#include "EditorFixture.h"
#include "ItemSet.h"
#include "TableEvents.h"
#include "ParamDialogs.h"
#include "TextParam.h"
#include "Transf2.h"
#include "TypedNumbers.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtTest>

#include <cmath>

namespace {

// A scene of a feeder shown in an offscreen view; mouse events go to the
// view's viewport as the window system would send them.
struct Host {
    DiagramScene scene;
    QGraphicsView view;
    explicit Host(const SchemeObject &o = ef::feeder()) : scene(o, nullptr)
    {
        view.setScene(&scene);
        scene.LoadModel();
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(900, 700);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("view not exposed");
    }
    QPoint px(QPointF scenePoint) const { return view.mapFromScene(scenePoint); }
    void send(QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent ev(t, p, view.viewport()->mapToGlobal(p), b, held, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &ev);
    }
    // A left drag from one scene point to another in steps.
    void drag(QPointF from, QPointF to, int steps = 4)
    {
        send(QEvent::MouseButtonPress, px(from), Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, px(from + (to - from) * i / steps), Qt::NoButton,
                 Qt::LeftButton);
        send(QEvent::MouseButtonRelease, px(to), Qt::LeftButton, Qt::NoButton);
    }
    void key(int k)
    {
        QKeyEvent ev(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&scene, &ev);
    }
    template <class T> T *item(int kind, const QString &key) const
    {
        return ef::objectItem<T>(&scene, kind, key);
    }
    BusItem *node(const QString &key) const { return item<BusItem>(SchemeKind::Node, key); }
    VLKL_Item *line(const QString &key) const { return item<VLKL_Item>(SchemeKind::Section, key); }
    TextParam *label(int kind, const QString &key) const { return ef::labelOf(&scene, kind, key); }
};

// Nodes 0 at (20, 116), 1 at (100, 200), 2 and 3; sections 1, 2, 7.
void storeSmallScheme()
{
    ef::storeFeederScheme("1",
                          {{"20", "116", "25", "8", "0", "0", "0", "0"},
                           {"100", "200", "25", "8", "1", "0", "0", "0"},
                           {"340", "116", "25", "8", "2", "0", "0", "0"},
                           {"340", "276", "25", "8", "3", "0", "0", "0"}},
                          {{"22,119 102,203", "1", "0", "0", "0"},
                           {"102,203 342,119", "2", "0", "0", "0"},
                           {"102,203 250,203 342,279", "7", "0", "0", "0"}},
                          {});
}

// Feeder 1 of n sections (a chain, every branchEvery-th section branching
// off half way back) with a transformer at every third node, no stored
// scheme; the catalogues.
void writeTreeFeeder(int n, int branchEvery)
{
    TableRows rows;
    int key = 0;
    for (int i = 1; i <= n; ++i) {
        const int from = i % branchEvery ? i - 1 : i / 2;
        rows << ef::uchFid("1", "Участок " + QString::number(i), QString::number(from),
                           QString::number(i), "1", "АС-35", "0.100", QString::number(++key));
        if (i % 3 == 0)
            rows << ef::uchFid("1", "ТП-" + QString::number(i), QString::number(i), "", "2",
                               "ТМ-250/10", "", QString::number(++key));
    }
    ef::writeFeederRows(rows);
    ef::writeObjectRows();
    ef::writeCatalogues();
}

// The feeder scene with the steps of a key press laid open: the reference a
// key step is checked against (every label judged before and after the
// move, as a drag judges them, by the scene's index).
struct OpenScene : DiagramScene {
    using DiagramScene::DiagramScene;
    void referenceStep(int dx, int dy)
    {
        const QList<QGraphicsItem *> selection = selectedItems();
        const ItemSet stood = badlyStanding(selection);
        moveSelectedItemsByKey(dx, dy);
        growViewRect(editedExtent() | settleLabels(selection, stood));
    }
};

// Where every item of a scene stands: nodes, transformers and labels by
// position, lines by their points (to 1e-6).
QStringList drawingOf(const SchemeScene &s)
{
    auto at = [](QPointF p) {
        return QString::number(std::round(p.x() * 1e6) / 1e6) + ","
               + QString::number(std::round(p.y() * 1e6) / 1e6);
    };
    QStringList out;
    for (QGraphicsItem *i : s.items()) {
        if (auto *l = qgraphicsitem_cast<TextParam *>(i)) {
            out << QString("label %1:%2 %3").arg(l->m_Kind).arg(l->m_OwnerKey, at(l->pos()));
        } else if (auto *n = qgraphicsitem_cast<BusItem *>(i)) {
            out << "node " + n->m_NodeKey + " " + at(n->pos());
        } else if (auto *t = qgraphicsitem_cast<Transf2 *>(i)) {
            out << "transformer " + t->m_SectionKey + " " + at(t->pos());
        } else if (auto *line = qgraphicsitem_cast<VLKL_Item *>(i)) {
            QStringList pts;
            for (const QPointF &p : line->points())
                pts << at(line->mapToScene(p));
            out << "line " + line->m_SectionKey + " " + pts.join(' ');
        }
    }
    out.sort();
    return out;
}

QStringList rowOf(const TableRows &rows, const QString &nfid, const QString &key)
{
    for (const QStringList &r : rows)
        if (r.value(3) == nfid && r.value(21) == key)
            return r;
    return {};
}

} // namespace

class TestDiagramScene : public QObject
{
    Q_OBJECT
private slots:
    void voltageClass();
    void buildFromStoredScheme();
    void addLineAndTransformer();
    void transformersAtOneNode();
    void newNumbers();
    void nodeDragMovesLineEnds();
    void groupDrag();
    void keysMoveSelection();
    void keyStepsOfSpreadSelections_data();
    void keyStepsOfSpreadSelections();
    void sectionDialog();
    void sectionDialogsTakeTypedNumbers_data();
    void sectionDialogsTakeTypedNumbers();
    void transformerDialog();
    void dialogThroughScene();
    void notDrawnRowsKept();
    void updateKeepsDrawing();
    void updateLaysOutWhatIsMissing();
    void rebuildForgetsGoneLabels();
    void itemsStayReachable();
    void noCrashCases();
    void absurdSizes();
    void bigFeederBuildsInAWaitingWindow();
};

void TestDiagramScene::voltageClass()
{
    QCOMPARE(SchemeScene::_KU(10), 3);
    QCOMPARE(SchemeScene::_KU(20), 4);
    QCOMPARE(SchemeScene::_KU(0.4f), 0);
    QCOMPARE(SchemeScene::_KU(1), 1);
    QCOMPARE(SchemeScene::_KU(4), 2);
    QCOMPARE(SchemeScene::_KU(950), 8);
}

void TestDiagramScene::buildFromStoredScheme()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder(true);
    ef::storeFeederScheme("1",
                          {{"120.5", "80", "25", "8", "1", "0", "0", "1"},
                           {"900", "650", "25", "8", "3", "40.7", "30", "0"},
                           {"10", "10", "8", "8", "77", "0", "0", "2"}},
                          {{"10,10 100,10 100,400", "7", "0", "0", "0"},
                           {"10,10 200,10 200,100", "2", "0", "0", "0"},
                           {"5,5", "1", "0", "0", "0"}},
                          {{"300", "300", "10", "10", "9", "90", "0", "0", "0"}});
    Host h;
    DiagramScene &s = h.scene;
    QVERIFY(!env.ui.has("notice", "нет сохраненной"));
    // 10 kV: class 3 colour and pen width
    QCOMPARE(s.m_KU, 3);
    BusItem *n1 = h.node("1");
    QVERIFY(n1);
    QCOMPARE(n1->pos(), QPointF(120.5, 80));
    QCOMPARE(n1->m_FillColor, QColor(102, 0, 204));
    QCOMPARE(n1->m_Links, (QVector<QString>{"1", "2", "7"}));   // rows using node 1, in row order
    QCOMPARE(h.node("3")->m_Links, (QVector<QString>{"7"}));
    // grey label of hide 1: 20 left of and above the node is on the line
    // 7 (x 100), so it stands above the node, right of it
    TextParam *l1 = h.label(SchemeKind::Node, "1");
    QVERIFY(!l1->sceneBoundingRect().intersects(QRectF(99, 10, 2, 390)));
    QVERIFY(QLineF(l1->sceneBoundingRect().center(), n1->sceneBoundingRect().center()).length() < 60);
    QCOMPARE(l1->m_Hidden, 1);
    QCOMPARE(l1->m_TextColor, QColor(192, 192, 192));
    QCOMPARE(l1->m_Lines, QStringList{"Узел 1"});
    QCOMPARE(h.label(SchemeKind::Node, "3")->pos(), QPointF(40, 30));   // truncated
    // a node of no row: no links; hide 2: no label
    QVERIFY(h.node("77")->m_Links.isEmpty());
    QVERIFY(!h.label(SchemeKind::Node, "77"));
    // vertical line: label at the midpoint (100, 205) moved by (-2, -30), turned
    VLKL_Item *l7 = h.line("7");
    QCOMPARE(l7->m_PenWidth, 2.2);
    QCOMPARE(l7->m_StartNodeKey, QString("1"));
    TextParam *t7 = h.label(SchemeKind::Section, "7");
    QCOMPARE(t7->pos(), QPointF(98, 175));
    QCOMPARE(t7->m_Angle, 90);
    QCOMPARE(t7->m_Lines, QStringList{"Магистраль"});
    // horizontal: centred on (105, 10), 15 above
    TextParam *t2 = h.label(SchemeKind::Section, "2");
    QCOMPARE(t2->pos(), QPointF(int(105 - t2->boundingRect().width() / 2), -5));
    // one point: no line item, no record
    QVERIFY(!h.line("1"));
    // transformer: least sizes of the class, turned about its centre
    auto *tr = h.item<Transf2>(SchemeKind::Transformer, "9");
    QCOMPARE(tr->m_Width, 35);
    QCOMPARE(tr->m_Height, 70);
    QCOMPARE(tr->zValue(), 1100.0);
    QCOMPARE(tr->rotation(), 90.0);
    QCOMPARE(tr->transformOriginPoint(), QPointF(17.5, 35));
    QCOMPARE(h.label(SchemeKind::Transformer, "9")->pos(), QPointF(280, 380));
    // the scene grows with the nodes
    QCOMPARE(s.m_SceneWidth, 1015);
    QCOMPARE(s.m_SceneHeight, 740);
    QCOMPARE(s.m_BkColor, QColor(232, 232, 232));
}

void TestDiagramScene::addLineAndTransformer()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    storeSmallScheme();
    Host h;
    DiagramScene &s = h.scene;
    s.m_pMenuNode = h.node("1");
    s.AddLine();
    QVERIFY(s.m_Changed);
    BusItem *n4 = h.node("4");
    QVERIFY(n4);
    QCOMPARE(n4->pos(), QPointF(295, 350));
    QCOMPARE(n4->rect(), QRectF(0, 0, 20, 5));
    QCOMPARE(n4->m_Width, 15);
    QCOMPARE(n4->m_Height, 5);
    VLKL_Item *l8 = h.line("8");
    QVERIFY(l8);
    // right along y 202 runs on line 7: down first, then right
    QCOMPARE(l8->points(), (QVector<QPointF>{{102, 202}, {102, 352}, {302, 352}}));
    QCOMPARE(l8->m_PenWidth, 2.0);
    QCOMPARE(l8->m_StartNodeKey, QString("1"));
    // the new node's label beside it: a right click on the node reaches the node
    TextParam *t4 = h.label(SchemeKind::Node, "4");
    QCOMPARE(t4->pos(), QPointF(321, 345));
    QCOMPARE(t4->m_Lines, QStringList{"Новый узел"});
    QVERIFY(!t4->sceneBoundingRect().intersects(n4->sceneBoundingRect()));
    QCOMPARE(s.itemAt(n4->sceneBoundingRect().center(), QTransform()),
             static_cast<QGraphicsItem *>(n4));
    // the line's label beside its longest run (200 across), clear of node 1's
    TextParam *t8 = h.label(SchemeKind::Section, "8");
    QCOMPARE(t8->m_Lines, QStringList{"Новая линия"});
    QVERIFY(!t8->sceneBoundingRect().intersects(h.label(SchemeKind::Node, "1")->sceneBoundingRect()));
    QVERIFY(qAbs(t8->sceneBoundingRect().center().x() - 202) < 2);
    QVERIFY(h.node("1")->m_Links.endsWith("8"));
    QCOMPARE(n4->m_Links, QVector<QString>{"8"});
    const QStringList row = s.m_Rows.last();
    QCOMPARE(row.mid(0, 4), (QStringList{"1", "1", "1", "1"}));
    QCOMPARE(row[4], QString("Новая линия"));
    QCOMPARE(row[6], QString("1"));
    QCOMPARE(row[7], QString("4"));
    QCOMPARE(row[8], QString("1"));
    QCOMPARE(row[10], QString("1."));
    QCOMPARE(row[21], QString("8"));

    // a transformer at the same node, 35 x 70: not at (85, 205), where the
    // new line runs down from the node, but one step to the right, the bar
    // grown to reach its terminal
    s.AddTP();
    auto *tr = h.item<Transf2>(SchemeKind::Transformer, "9");
    QVERIFY(tr);
    QCOMPARE(tr->pos(), QPointF(135, 205));
    QCOMPARE(tr->rotation(), 0.0);
    QCOMPARE(tr->m_Width, 35);
    QCOMPARE(tr->m_Height, 70);
    QCOMPARE(tr->m_LvColor, QColor(102, 0, 204));
    QCOMPARE(h.node("1")->pos(), QPointF(100, 200));
    QCOMPARE(h.node("1")->rect().width(), 135 + 35 / 2 - 1 + 10 - 100.0);
    // its label below it, by its symbol
    TextParam *t9 = h.label(SchemeKind::Transformer, "9");
    QCOMPARE(t9->pos(), QPointF(114, 276));
    const QStringList trRow = s.m_Rows.last();
    QCOMPARE(trRow[4], QString("Новый тр-р"));
    QCOMPARE(trRow[6], QString("1"));
    QCOMPARE(trRow[7], QString("5"));   // a node number of its own
    QCOMPARE(trRow[8], QString("2"));
    QCOMPARE(trRow[11], QString("3"));
    QCOMPARE(trRow[21], QString("9"));
    // the next line takes the numbers after these
    s.AddLine();
    QVERIFY(h.node("6"));
    QVERIFY(h.line("10"));
    // the transformer label keeps its place in the saved record
    const SxemaFid rec = s.currentRecord();
    QCOMPARE(rec.m_Transfs.last(), (QStringList{"135", "205", "35", "70", "9", "0", "114", "276", "0"}));
}

void TestDiagramScene::transformersAtOneNode()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    storeSmallScheme();
    Host h;
    DiagramScene &s = h.scene;
    BusItem *n1 = h.node("1");   // at (100, 200), 25 x 8
    s.m_pMenuNode = n1;
    for (int i = 0; i < 4; ++i)
        s.AddTP();
    QVector<Transf2 *> trs;
    for (const QString key : {"8", "9", "10", "11"}) {
        trs << h.item<Transf2>(SchemeKind::Transformer, key);
        QVERIFY(trs.last());
    }
    // each beside the one before, one layout step apart; the first where one
    // transformer always stood
    for (int i = 0; i < trs.size(); ++i)
        QCOMPARE(trs[i]->pos(), QPointF(85 + 50 * i, 205));
    // its label below it (not 135 to its right)
    QCOMPARE(h.label(SchemeKind::Transformer, "8")->pos(), QPointF(64, 276));
    // the bar reaches every terminal, and a click at each reaches it
    for (Transf2 *tr : qAsConst(trs)) {
        const double terminal = tr->pos().x() + tr->m_Width / 2 - 1;
        QVERIFY(terminal >= n1->x() && terminal <= n1->x() + n1->rect().width());
        QCOMPARE(s.itemAt(tr->sceneBoundingRect().center(), QTransform()),
                 static_cast<QGraphicsItem *>(tr));
    }
    QCOMPARE(n1->m_Width, int(n1->rect().width()));
    // a label each, none over another or over a transformer
    QVector<TextParam *> labels;
    for (Transf2 *tr : qAsConst(trs)) {
        labels << h.label(SchemeKind::Transformer, tr->m_SectionKey);
        QVERIFY(labels.last());
        QCOMPARE(labels.last()->m_Lines, QStringList{"Новый тр-р"});
    }
    for (int i = 0; i < labels.size(); ++i) {
        for (int j = i + 1; j < labels.size(); ++j)
            QVERIFY(!labels[i]->sceneBoundingRect().intersects(labels[j]->sceneBoundingRect()));
        for (Transf2 *tr : qAsConst(trs))
            QVERIFY(!labels[i]->sceneBoundingRect().intersects(tr->sceneBoundingRect()));
    }
    // one moved away: the next takes the free place
    trs[1]->setPos(400, 400);
    s.AddTP();
    QCOMPARE(h.item<Transf2>(SchemeKind::Transformer, "12")->pos(), QPointF(135, 205));
    // saved and loaded again, each stays where it stood
    const SxemaFid rec = s.currentRecord();
    QSet<QString> places;
    for (const QStringList &r : rec.m_Transfs)
        places.insert(r[sx::TX] + "," + r[sx::TY]);
    QCOMPARE(places.size(), 5);
}

void TestDiagramScene::newNumbers()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    storeSmallScheme();
    {
        Host h;
        QCOMPARE(h.scene.guidNode(), QString("4"));
        QCOMPARE(h.scene.guidBranch(), QString("8"));
    }
    {
        // a drawn node without a row is never given again, nor the key of a
        // stored line too short to draw (it is saved again)
        ef::storeFeederScheme("1", {{"20", "116", "25", "8", "12", "0", "0", "0"}},
                              {{"5,5", "40", "0", "0", "0"}}, {});
        Host h;
        QCOMPARE(h.scene.guidNode(), QString("13"));
        QCOMPARE(h.scene.guidBranch(), QString("41"));
        h.scene.m_pMenuNode = h.node("12");
        h.scene.AddLine();
        QVERIFY(h.node("13"));
        QCOMPARE(h.scene.guidNode(), QString("14"));
    }
    {
        // the file's numbers come with the rows read; a write of another
        // window may hold greater ones, the editor's own save holds its own
        Host h;
        QCOMPARE(h.scene.guidBranch(), QString("41"));
        TableRows rows = ef::feederRows();
        rows << ef::uchFid("1", "Из таблицы", "3", "70", "1", "АС-35", "1", "90");
        ef::writeFeederRows(rows);
        QObject table;
        TableEvents::announce("uch_fid", {"1", "1", "1", "1"}, &table);
        QCOMPARE(h.scene.guidNode(), QString("71"));
        QCOMPARE(h.scene.guidBranch(), QString("91"));
        h.scene.m_pMenuNode = h.node("12");
        h.scene.AddLine();
        QVERIFY(h.node("71"));
        QVERIFY(h.scene.SaveModel({}));
        QCOMPARE(rowOf(ef::feederRows(), "1", "91").value(7), QString("71"));
        QCOMPARE(h.scene.guidNode(), QString("72"));
        QCOMPARE(h.scene.guidBranch(), QString("92"));
    }
    {
        // a feeder without rows starts at 1, never at 0
        Host h(ef::feeder("5"));
        QCOMPARE(h.scene.m_Rows.size(), 0);
        QCOMPARE(h.scene.guidBranch(), QString("1"));
        QVERIFY(h.node("0"));   // the layout of an empty feeder
        QCOMPARE(h.scene.guidNode(), QString("1"));
    }
}

void TestDiagramScene::nodeDragMovesLineEnds()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    storeSmallScheme();
    Host h;
    h.scene.m_pMenuNode = h.node("1");
    h.scene.AddLine();
    BusItem *n4 = h.node("4");
    VLKL_Item *l8 = h.line("8");
    h.label(SchemeKind::Node, "4")->hide();   // it lies over the new node
    // the new node dragged by (30, 20) takes the line's last point with it
    // (pressed away from the resize zones: 8 around the middles of the right
    // and bottom edges)
    h.drag(n4->pos() + QPointF(1, 1), n4->pos() + QPointF(31, 21));
    QCOMPARE(n4->pos(), QPointF(325, 370));
    QCOMPARE(l8->points(), (QVector<QPointF>{{102, 202}, {102, 352}, {332, 372}}));
    // the start node takes the first point (and its other lines' ends)
    BusItem *n1 = h.node("1");
    const QPointF label1 = h.label(SchemeKind::Node, "1")->pos();
    h.drag(n1->pos() + QPointF(5, 4), n1->pos() + QPointF(-15, 14));
    QCOMPARE(n1->pos(), QPointF(80, 210));
    // its label follows it
    QCOMPARE(h.label(SchemeKind::Node, "1")->pos(), label1 + QPointF(-20, 10));
    QCOMPARE(l8->points().first(), QPointF(82, 212));
    QCOMPARE(h.line("7")->points().first(), QPointF(82, 213));
    QCOMPARE(h.line("2")->points().first(), QPointF(82, 213));
}

void TestDiagramScene::groupDrag()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    storeSmallScheme();
    Host h;
    DiagramScene &s = h.scene;
    BusItem *n1 = h.node("1");
    BusItem *n3 = h.node("3");
    VLKL_Item *l7 = h.line("7");
    n1->setSelected(true);
    n3->setSelected(true);
    h.label(SchemeKind::Node, "3")->setSelected(true);
    // a release with two or more selected switches to the move mode
    h.send(QEvent::MouseButtonRelease, h.px(QPointF(600, 600)), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(s.m_Mode, QString("Move"));
    const QPointF label3 = h.label(SchemeKind::Node, "3")->pos();
    h.drag(n1->pos() + QPointF(5, 4), n1->pos() + QPointF(45, 14));
    // both nodes, the selected label and the whole line 1-3 (with its bend
    // point, at every step, although the line itself is not selected)
    QCOMPARE(n1->pos(), QPointF(140, 210));
    QCOMPARE(n3->pos(), QPointF(380, 286));
    QCOMPARE(h.label(SchemeKind::Node, "3")->pos(), label3 + QPointF(40, 10));
    QCOMPARE(l7->points(), (QVector<QPointF>{{142, 213}, {290, 213}, {382, 289}}));
    // a line with one moved end: only that end
    QCOMPARE(h.line("2")->points(), (QVector<QPointF>{{142, 213}, {342, 119}}));
    QCOMPARE(h.node("2")->pos(), QPointF(340, 116));
    QCOMPARE(s.m_Mode, QString("Move"));
    // a press on an empty place: back to select, nothing selected
    h.send(QEvent::MouseButtonPress, h.px(QPointF(700, 600)), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(s.m_Mode, QString("Select"));
    QVERIFY(s.selectedItems().isEmpty());
    h.send(QEvent::MouseButtonRelease, h.px(QPointF(700, 600)), Qt::LeftButton, Qt::NoButton);
}

void TestDiagramScene::keysMoveSelection()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    storeSmallScheme();
    Host h;
    BusItem *n3 = h.node("3");
    const QPointF label3 = h.label(SchemeKind::Node, "3")->pos();
    n3->setSelected(true);
    h.key(Qt::Key_D);
    h.key(Qt::Key_Z);
    h.key(Qt::Key_Z);
    QCOMPARE(n3->pos(), QPointF(350, 296));
    QCOMPARE(h.label(SchemeKind::Node, "3")->pos(), label3 + QPointF(10, 20));
    h.key(Qt::Key_A);
    h.key(Qt::Key_W);
    QCOMPARE(n3->pos(), QPointF(340, 286));
    QCOMPARE(h.label(SchemeKind::Node, "3")->pos(), label3 + QPointF(0, 10));
    // a node whose label was deleted moves alone
    delete h.label(SchemeKind::Node, "1");
    // its line's end goes with it, as under the mouse
    VLKL_Item *l7 = h.line("7");
    QCOMPARE(l7->points(), (QVector<QPointF>{{102, 203}, {250, 203}, {342, 289}}));
    // both ends' nodes: the line moves whole, bend point included
    h.node("1")->setSelected(true);
    h.key(Qt::Key_D);
    QCOMPARE(l7->points(), (QVector<QPointF>{{112, 203}, {260, 203}, {352, 289}}));
    QCOMPARE(h.line("1")->points().last(), QPointF(112, 203));   // the other line's end at 1
    QCOMPARE(h.line("2")->points().first(), QPointF(112, 203));
    QCOMPARE(h.line("2")->points().last(), QPointF(342, 119));   // its node 2 stayed
    // a line alone moves whole and is saved where it is drawn
    h.scene.clearSelection();
    h.line("2")->setSelected(true);
    h.key(Qt::Key_Z);
    const QStringList row = h.scene.currentRecord().m_Lines.value(1);
    QCOMPARE(row.value(sx::LKey), QString("2"));
    QCOMPARE(row.value(sx::LPoints), QString("112,213 342,129"));
}

void TestDiagramScene::keyStepsOfSpreadSelections_data()
{
    // which nodes are selected: every n-th (0: none, only the extras below),
    // and more items besides
    QTest::addColumn<int>("every");
    QTest::addColumn<bool>("more");
    QTest::newRow("a few nodes") << 97 << false;
    QTest::newRow("every third node") << 3 << false;
    QTest::newRow("every other node: every line bends") << 2 << false;
    QTest::newRow("every node") << 1 << false;
    QTest::newRow("every node, labels and transformers too") << 1 << true;
    QTest::newRow("every fifth node, labels and transformers") << 5 << true;
}

void TestDiagramScene::keyStepsOfSpreadSelections()
{
    // A key step of a selection spread over a feeder of 400 sections moves
    // and settles the drawing exactly as judging every label before and
    // after the move would: the grid, the labels carried with all about
    // them and the labels judged as they stood only when they are struck
    // change nothing but the time
    QFETCH(int, every);
    QFETCH(bool, more);
    TestEnv env;
    writeTreeFeeder(400, 4);
    OpenScene fast(ef::feeder(), nullptr), reference(ef::feeder(), nullptr);
    fast.LoadModel();
    reference.LoadModel();
    QCOMPARE(drawingOf(fast), drawingOf(reference));
    for (OpenScene *s : {&fast, &reference}) {
        int k = 0;
        for (const SORTED_OBJECT_INF *o : s->m_Objects) {
            if (o->kind == SchemeKind::Node && ++k % every == 0)
                o->item->setSelected(true);
            if (more && o->kind != SchemeKind::Node && k % 7 == 0) {
                // a transformer or a line alone, and another object's label
                o->item->setSelected(true);
                if (QGraphicsItem *label = s->objectLabel(o->kind, o->key))
                    label->setSelected(k % 2);
            }
        }
    }
    QVERIFY(fast.selectedItems().size() > 2);
    const QStringList before = drawingOf(fast);
    const QVector<QPair<int, QPoint>> steps{{Qt::Key_D, {10, 0}},  {Qt::Key_Z, {0, 10}},
                                            {Qt::Key_A, {-10, 0}}, {Qt::Key_W, {0, -10}},
                                            {Qt::Key_D, {10, 0}},  {Qt::Key_D, {10, 0}}};
    for (const auto &step : steps) {
        QKeyEvent ev(QEvent::KeyPress, step.first, Qt::NoModifier);
        QApplication::sendEvent(&fast, &ev);
        reference.referenceStep(step.second.x(), step.second.y());
        QCOMPARE(drawingOf(fast), drawingOf(reference));
    }
    QVERIFY(drawingOf(fast) != before);
}

void TestDiagramScene::sectionDialog()
{
    TestEnv env;
    ef::writeCatalogues();
    CparamUCH d;
    QStringList row = ef::uchFid("1", "Магистраль", "1", "3", "1", "АС-35", "150", "7");
    row[15] = "";   // kbal empty
    // 150 km, beyond the field: shown as stored; nothing touched: every
    // field stays as stored
    d.SetUCH(row);
    QCOMPARE(d.DlinaSpin->text(), QString("150"));
    QVERIFY(d.DlinaSpin->showsStoredText());
    QCOMPARE(d.Markacombo->currentText(), QString("АС-35"));
    QSignalSpy spy(&d, &CparamUCH::signalOKParamButton);
    d.OKButton->click();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toStringList(), row);
    QVERIFY(!d.isVisible());
    // 0.85 typed and the balance ticked: only these two
    d.SetUCH(row);
    d.DlinaSpin->setValue(0.85);
    d.checkBalance->setChecked(true);
    d.OKButton->click();
    QStringList expected = row;
    expected[10] = "0.850";
    expected[15] = "1";
    QCOMPARE(spy[1][0].toStringList(), expected);
    // a stored brand the catalogue lacks is shown as one more entry and kept
    row[9] = "АпвПу-1х240";
    for (int i = 0; i < 3; ++i)
        d.SetUCH(row);
    QCOMPARE(d.Markacombo->count(), 4);
    QCOMPARE(d.Markacombo->currentText(), QString("АпвПу-1х240"));
    d.KommEdit->setText("Новое имя");
    d.OKButton->click();
    expected = row;
    expected[4] = "Новое имя";
    QCOMPARE(spy[2][0].toStringList(), expected);
    // a brand chosen is written
    d.SetUCH(row);
    d.Markacombo->setCurrentIndex(2);
    d.OKButton->click();
    QCOMPARE(spy[3][0].toStringList()[9], QString("ААБл-3х150"));
    // a length stored with more decimals than the field keeps: shown whole
    // and kept; the next section starts from the field's three decimals
    row[10] = "0.12345";
    d.SetUCH(row);
    QCOMPARE(d.DlinaSpin->text(), QString("0.12345"));
    d.OKButton->click();
    QCOMPARE(spy[4][0].toStringList()[10], QString("0.12345"));
    row[10] = "0.5";
    d.SetUCH(row);
    QCOMPARE(d.DlinaSpin->text(), QString("0.500"));
}

void TestDiagramScene::sectionDialogsTakeTypedNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("km");      // written by the feeder's dialog; "" refused
    QTest::addColumn<QString>("metres");  // by the 0.4 kV dialog; "" refused
    QTest::newRow("1711.9") << "1711.9" << "" << "";
    QTest::newRow("0.75") << "0.75" << "0.750" << "";
    QTest::newRow("12.345") << "12.345" << "12.345" << "";
    QTest::newRow("1,75") << "1,75" << "1.750" << "";
    QTest::newRow("1 711,9") << "1 711,9" << "" << "";
    QTest::newRow("1 711") << "1 711" << "" << "1711";
    QTest::newRow("45") << "45" << "45.000" << "45";
}

void TestDiagramScene::sectionDialogsTakeTypedNumbers()
{
    // the section dialogs of both scheme editors in the program's locale:
    // a length typed with a point or a comma is written as typed; one the
    // field cannot take is refused with a word and the row keeps its length
    QFETCH(QString, typed);
    QFETCH(QString, km);
    QFETCH(QString, metres);
    ProgramLocale locale;
    TestEnv env;
    ef::writeCatalogues();
    CparamUCH d;
    const QStringList row = ef::uchFid("1", "Отпайка", "1", "2", "1", "АС-35", "0.85", "2");
    d.SetUCH(row);
    const QString shown = d.DlinaSpin->text();
    QSignalSpy spy(&d, &CparamUCH::signalOKParamButton);
    enterNumber(d.DlinaSpin, typed);
    d.OKButton->click();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toStringList()[10], km.isEmpty() ? QString("0.85") : km);
    CparamUCH04 d04;
    const QStringList row04 = ef::uch04("1", "Ветка", "1", "2", "А-35", "А-35", "30", "2");
    d04.SetUCH(row04);
    QSignalSpy spy04(&d04, &CparamUCH04::signalOKParamButton);
    enterNumber(d04.DlinaSpin, typed);
    d04.OKButton->click();
    QCOMPARE(spy04.size(), 1);
    QCOMPARE(spy04[0][0].toStringList()[10], metres.isEmpty() ? QString("30") : metres);
    QCOMPARE(env.ui.count("notice"), int(km.isEmpty()) + int(metres.isEmpty()));
    QCOMPARE(shown, QString("0.850"));
}

void TestDiagramScene::transformerDialog()
{
    TestEnv env;
    ef::writeCatalogues();
    CparamTR2 d;
    QStringList row = ef::uchFid("1", "ТП-1", "2", "8", "2", "ТМ-250/10", "", "9");
    // the band 8..12 (both ends out) at 10 kV
    d.SetUCH(row, 10);
    QCOMPARE(d.m_Brands, QStringList{"ТМ-250/10"});
    d.SetUCH(row, 6);
    QCOMPARE(d.m_Brands, QStringList{"ТМ-400/6"});
    // nothing in the band: the stored brand stays shown and written
    d.SetUCH(row, 35);
    QCOMPARE(d.Markacombo->count(), 1);
    QSignalSpy spy(&d, &CparamTR2::signalOKParamButton);
    d.checkOtkl_N->setChecked(true);
    d.OKButton->click();
    QStringList expected = row;
    expected[18] = "1";
    QCOMPARE(spy[0][0].toStringList(), expected);

    // no catalogue at all: the reader warns once, kod_el is never written
    TestEnv bare;
    CparamTR2 none;
    QVERIFY(bare.ui.has("notice", "kat_tr"));
    row[9] = "";
    none.SetUCH(row, 10);
    QCOMPARE(none.Markacombo->count(), 0);
    QSignalSpy spy2(&none, &CparamTR2::signalOKParamButton);
    none.OKButton->click();
    QCOMPARE(spy2[0][0].toStringList(), row);
}

void TestDiagramScene::dialogThroughScene()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder(true);
    storeSmallScheme();
    Host h;
    DiagramScene &s = h.scene;
    // a key without a row opens nothing
    s.m_MenuKey = "55";
    s.ParamUCH(SchemeKind::Section, QPoint(10, 10));
    QVERIFY(!s.m_pParamUCH->isVisible());
    s.m_MenuKey = "7";
    s.ParamUCH(SchemeKind::Section, QPoint(40, 50));
    QVERIFY(s.m_pParamUCH->isVisible());
    QVERIFY((s.m_pParamUCH->pos() - QPoint(40, 50)).manhattanLength() <= 4);
    QCOMPARE(s.m_pParamUCH->KommEdit->text(), QString("Магистраль"));
    // OK without a change changes nothing
    s.m_pParamUCH->OKButton->click();
    QVERIFY(!s.m_Changed);
    s.ParamUCH(SchemeKind::Section, QPoint(40, 50));
    s.m_pParamUCH->KommEdit->setText("Магистраль-2");
    s.m_pParamUCH->OKButton->click();
    QVERIFY(s.m_Changed);
    QCOMPARE(rowOf(s.m_Rows, "1", "7")[4], QString("Магистраль-2"));
    // the label reads what the row holds
    QCOMPARE(h.label(SchemeKind::Section, "7")->m_Lines, QStringList{"Магистраль-2"});
    // the transformer dialog takes the transformer row
    s.m_MenuKey = "9";
    s.ParamUCH(SchemeKind::Transformer, QPoint(5, 5));
    QVERIFY(s.m_pParamTR2->isVisible());
    QCOMPARE(s.m_pParamTR2->Markacombo->currentText(), QString("ТМ-250/10"));
    s.m_pParamTR2->hide();
    // nothing on disk yet
    QCOMPARE(rowOf(ef::feederRows(), "1", "7")[4], QString("Магистраль"));
}

void TestDiagramScene::notDrawnRowsKept()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    storeSmallScheme();
    // at 2 kV no node is drawn, but the node rows are saved again unchanged
    Host h(ef::feeder("1", 2));
    QVERIFY(!h.node("1"));
    QVERIFY(h.line("7"));
    const SxemaFid rec = h.scene.currentRecord();
    QCOMPARE(rec.m_Nodes.size(), 4);
    QCOMPARE(rec.m_Nodes[1], (QStringList{"100", "200", "25", "8", "1", "0", "0", "0"}));
}

void TestDiagramScene::updateKeepsDrawing()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    storeSmallScheme();
    Host h;
    DiagramScene &s = h.scene;
    BusItem *n3 = h.node("3");
    n3->moveBy(100, 50);
    h.line("2")->setPoints({{102, 203}, {200, 150}, {342, 119}});
    // a section 3-5 added in the sections table meanwhile
    TableRows rows = ef::feederRows();
    rows << ef::uchFid("1", "Новая отпайка", "3", "5", "1", "АС-35", "0.300", "11");
    ef::writeFeederRows(rows);
    QVERIFY(s.reloadRows());
    s.LoadSxems(2);
    // the drawing as it stood
    QCOMPARE(h.node("3")->pos(), QPointF(440, 326));
    QCOMPARE(h.line("2")->points().size(), 3);
    QCOMPARE(h.node("1")->pos(), QPointF(100, 200));
    // the new section and node laid out, starting at node 3 where it stands
    QVERIFY(h.node("5"));
    VLKL_Item *l11 = h.line("11");
    QVERIFY(l11);
    QCOMPARE(l11->points().first(), h.node("3")->pos() + QPointF(2, 3));
    QCOMPARE(h.label(SchemeKind::Section, "11")->m_Lines, QStringList{"Новая отпайка"});
}

void TestDiagramScene::updateLaysOutWhatIsMissing()
{
    // "Обновить" with every row drawn keeps the drawing as it stands; a
    // node, line or transformer gone from the drawing comes back
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder(true);
    for (const QString &gone : {QString(), QString("node 3"), QString("node 0"), QString("line 7"),
                                QString("transformer 9")}) {
        Host h;
        DiagramScene &s = h.scene;
        h.node("3")->moveBy(40, 30);
        h.line("2")->setPoints({{102, 203}, {200, 150}, {342, 119}});
        const int kind = gone.startsWith("node") ? SchemeKind::Node
                         : gone.startsWith("line") ? SchemeKind::Section
                                                   : SchemeKind::Transformer;
        const QString key = gone.section(' ', 1);
        if (!gone.isEmpty()) {
            QGraphicsItem *item = h.item<QGraphicsItem>(kind, key);
            QVERIFY2(item, qPrintable(gone));
            s.forgetItem(item);
            delete item;
        }
        const SxemaFid before = s.currentRecord();
        s.LoadSxems(2);
        const SxemaFid after = s.currentRecord();
        if (gone.isEmpty()) {
            QCOMPARE(after.m_Nodes, before.m_Nodes);
            QCOMPARE(after.m_Lines, before.m_Lines);
            QCOMPARE(after.m_Transfs, before.m_Transfs);
            continue;
        }
        QVERIFY2(h.item<QGraphicsItem>(kind, key), qPrintable(gone));
        // the rest as it stood
        for (const QStringList &r : before.m_Lines)
            QVERIFY2(after.m_Lines.contains(r), qPrintable(gone));
        QCOMPARE(after.m_Nodes.size() + after.m_Lines.size() + after.m_Transfs.size(),
                 before.m_Nodes.size() + before.m_Lines.size() + before.m_Transfs.size() + 1);
    }
}

void TestDiagramScene::rebuildForgetsGoneLabels()
{
    // a section deleted in the sections table, then the scheme laid out
    // anew: the labels of its line and end node went with the old items
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    Host h;
    DiagramScene &s = h.scene;
    QVERIFY(s.objectLabel(SchemeKind::Section, "7"));
    QVERIFY(s.nodeLabel("3"));
    ef::writeFeederRows({ef::uchFid("2", "Чужой участок", "0", "1", "1", "АС-50", "2.000", "1"),
                         ef::uchFid("1", "Головной", "0", "1", "1", "АС-50", "1.200", "1"),
                         ef::uchFid("1", "Отпайка", "1", "2", "1", "АС-35", "0.850", "2"),
                         ef::uchFid("2", "Чужой тр-р", "1", "2", "2", "ТМ-250/10", "", "2")});
    QVERIFY(s.reloadRows());
    s.LoadSxems(1);
    QVERIFY(!h.line("7"));
    QVERIFY(!s.objectLabel(SchemeKind::Section, "7"));
    QVERIFY(!s.nodeLabel("3"));
    QVERIFY(s.nodeLabel("2"));
    // the drawing's record: what is drawn, each with its label's place
    const SxemaFid rec = s.currentRecord();
    QCOMPARE(rec.m_Lines.size(), 2);
    QCOMPARE(rec.m_Nodes.size(), 3);
    for (const QStringList &r : rec.m_Nodes) {
        const auto *label = static_cast<const TextParam *>(s.nodeLabel(r[sx::NKey]));
        QVERIFY(label);
        QCOMPARE(r[sx::NXkt], QString::number(label->pos().x()));
        QCOMPARE(r[sx::NHide], QString("0"));
    }
}

void TestDiagramScene::itemsStayReachable()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    ef::storeFeederScheme("1", {{"-300", "-200", "25", "8", "1", "0", "0", "0"}},
                          {{"10,10 100,10", "2", "0", "0", "0"}}, {});
    Host h;
    QCOMPARE(h.view.sceneRect(), h.scene.viewRect());
    QVERIFY(h.view.sceneRect().contains(QPointF(-300, -200)));
    QVERIFY(h.view.sceneRect().contains(QRectF(0, 0, 800, 600)));

    // edits take items far beyond the drawing the scene was built for: they
    // stay in the view's rectangle and are found where they stand, by a
    // click and by area
    DiagramScene &s = h.scene;
    BusItem *n1 = h.node("1");
    s.clearSelection();
    n1->setSelected(true);
    auto press = [&](int key, int times) {
        for (int i = 0; i < times; ++i) {
            QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&s, &ev);
        }
    };
    press(Qt::Key_A, 800);   // 8000 to the left
    press(Qt::Key_W, 500);   // 5000 up
    QCOMPARE(n1->pos(), QPointF(-8300, -5200));
    // a move adds no objects: the scene's own rectangle (its index's) stays
    // as built, and the node beyond it is found where it stands
    QVERIFY(!s.sceneRect().contains(n1->sceneBoundingRect()));
    QVERIFY(s.viewRect().contains(n1->sceneBoundingRect()));
    QCOMPARE(s.itemAt(n1->sceneBoundingRect().center(), QTransform()), n1);
    QVERIFY(s.items(n1->sceneBoundingRect()).contains(n1));
    QVERIFY(!s.items(QRectF(-8500, -5400, 100, 100)).contains(n1));
    s.m_pMenuNode = n1;
    const QString added = s.guidNode();
    s.AddLine();
    s.AddTP();
    BusItem *far = h.node(added);
    QVERIFY(far);
    // the view scrolls through the drawing and no further: no empty margin
    // beyond the farthest items (the scene's own rectangle, its index's,
    // reaches further)
    const QRectF range = h.view.sceneRect();
    QCOMPARE(range, s.viewRect());
    QRectF items;
    for (QGraphicsItem *i : s.items()) {
        QVERIFY(range.contains(i->sceneBoundingRect()));
        items |= i->sceneBoundingRect();
    }
    QVERIFY(range.left() >= items.left() - 21 && range.top() >= items.top() - 21);
    QVERIFY(s.sceneRect().contains(range));
    for (QGraphicsItem *i : {static_cast<QGraphicsItem *>(n1), static_cast<QGraphicsItem *>(far)}) {
        QCOMPARE(s.itemAt(i->sceneBoundingRect().center(), QTransform()), i);
        QVERIFY(s.items(i->sceneBoundingRect()).contains(i));
    }
    Transf2 *tr = nullptr;
    for (const SORTED_OBJECT_INF *o : s.m_Objects)
        if (auto *t = qgraphicsitem_cast<Transf2 *>(o->item))
            tr = t;
    QVERIFY(tr && tr->x() < -8000);
    QVERIFY(s.items(QRectF(-9000, -6000, 2000, 2000)).contains(tr));
}

void TestDiagramScene::noCrashCases()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder(true);
    // numbers beyond any range, not numbers at all, a key no row has
    const TableRows nodes{{"1e300", "nan", "inf", "-1e308", "1", "1e200", "-inf", "99999999999"},
                          {"100", "200", "25", "8", "2", "0", "0", "0"},
                          {"abc", "", "25", "8", "3", "x", "y", "0"}};
    const TableRows lines{{"1e300,5 -1e300,nan", "7", "0", "0", "0"},
                          {"0,0 10,0", "404", "0", "0", "0"},
                          {"102,203 342,119", "2", "0", "0", "0"}};
    const TableRows transfs{{"inf", "1e30", "1e300", "-1e300", "9", "1e300", "nan", "1e40", "0"},
                            {"90", "210", "10", "10", "11", "0", "0", "0", "0"}};
    ef::storeFeederScheme("1", nodes, lines, transfs);
    {
        // 1000 kV: class 8, beyond the size tables
        Host h(ef::feeder("1", 1000));
        DiagramScene &s = h.scene;
        QCOMPARE(s.m_KU, 8);
        for (QGraphicsItem *i : s.items())
            QVERIFY(std::isfinite(i->pos().x()) && std::isfinite(i->pos().y()));
        // rows out of range are damage: said once, not drawn, kept as read
        QCOMPARE(env.ui.count("notice"), 1);
        QVERIFY(env.ui.has("notice", "недопустимые значения"));
        QVERIFY(!h.node("1"));
        QVERIFY(!h.line("7"));
        QVERIFY(!h.item<Transf2>(SchemeKind::Transformer, "9"));
        QVERIFY(h.node("3"));   // texts that are no numbers count as 0
        QCOMPARE(h.line("2")->m_PenWidth, 5.0);
        auto *tr = h.item<Transf2>(SchemeKind::Transformer, "11");
        QVERIFY(tr);
        QCOMPARE(tr->m_Height, 140);
        // the scene stays the size of what is drawn
        QVERIFY(s.viewRect().width() < 2000 && s.viewRect().height() < 2000);
        // a line whose key no row has: drawn, empty name, label "параметр"
        VLKL_Item *stray = h.line("404");
        QVERIFY(stray);
        QVERIFY(stray->m_StartNodeKey.isEmpty());
        QCOMPARE(h.label(SchemeKind::Section, "404")->m_Lines, QStringList{"параметр"});
        const SxemaFid kept = s.currentRecord();
        QVERIFY(kept.m_Nodes.contains(nodes[0]));
        QVERIFY(kept.m_Lines.contains(lines[0]));
        QVERIFY(kept.m_Transfs.contains(transfs[0]));
        QVERIFY(!s.drawingChanged());
        s.m_pMenuNode = h.node("2");
        s.AddTP();
        s.AddLine();
        // menu pointers do not outlive a rebuild
        s.m_pMenuLine = h.line("2");
        s.LoadSxems(2);
        QCOMPARE(env.ui.count("notice"), 1);   // said once
        QVERIFY(!s.m_pMenuNode);
        QVERIFY(!s.m_pMenuLine);
        s.AddLine();
        s.AddBranchPoints();
        s.DelBranchPoints();
        QVERIFY(s.currentRecord().m_Nodes.contains(nodes[0]));
    }
    {
        Host h(ef::feeder("1", 0.4));
        QCOMPARE(h.scene.m_KU, 0);
        QVERIFY(!h.node("2"));
    }
}

void TestDiagramScene::absurdSizes()
{
    // one line of 200,000 points, more node rows than the bound, a point far out
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder();
    QStringList many;
    for (int i = 0; i < 200000; ++i)
        many << QString("%1,%2").arg(i % 500).arg(i / 500);
    TableRows nodes;
    for (int i = 0; i < SxLimits::Items + 10; ++i)
        nodes << QStringList{QString::number(20 * (i % 300)), QString::number(20 * (i / 300)), "5",
                             "5", QString::number(i), "0", "0", "2"};
    const TableRows lines{{many.join(' '), "1", "0", "0", "0"},
                          {"102,203 1e30,119", "2", "0", "0", "0"},
                          {"102,203 342,119", "7", "0", "0", "0"}};
    ef::storeFeederScheme("1", nodes, lines, {});
    QElapsedTimer clock;
    clock.start();
    Host h;
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(!h.line("1"));
    QVERIFY(!h.line("2"));
    QVERIFY(h.line("7"));
    QCOMPARE(h.scene.m_Undrawn.m_Nodes.size(), 10);
    QVERIFY(h.scene.viewRect().right() < 1e5);
    // saved unchanged: the rows as the file has them
    const SxemaFid rec = h.scene.currentRecord();
    QCOMPARE(rec.m_Lines.size(), 3);
    QVERIFY(rec.m_Lines.contains(lines[0]));
    QVERIFY(rec.m_Lines.contains(lines[1]));
    QCOMPARE(rec.m_Nodes.size(), nodes.size());
    qInfo("opened in %lld ms", clock.elapsed());
}

void TestDiagramScene::bigFeederBuildsInAWaitingWindow()
{
    // 3,000 sections with a transformer at every third node, no stored scheme
    TestEnv env;
    const int n = 3000;
    writeTreeFeeder(n, 5);
    env.ui.clear();
    DiagramScene scene(ef::feeder(), nullptr);
    scene.LoadModel();
    QVERIFY(env.ui.has("notice", "В архиве схем нет сохраненной схемы"));
    // one waiting window for the whole build, closed when it is done
    QCOMPARE(env.ui.waitTitles, QStringList{"Построение схемы"});
    QVERIFY(!env.ui.waitOpen);
    for (const char *part : {"Узлы", "Участки", "Трансформаторы", "Подписи"})
        QVERIFY2(env.ui.waitTexts.contains(QString::fromUtf8(part)), part);
    // a step at least every 128 nodes, sections, transformers and labels
    const int items = (n + 1) + n + n / 3;
    QVERIFY2(env.ui.waitSteps >= 2 * items / 128, qPrintable(QString::number(env.ui.waitSteps)));
    QCOMPARE(scene.currentRecord().m_Lines.size(), n);
    QCOMPARE(scene.currentRecord().m_Transfs.size(), n / 3);
    // a new layout: its own waiting window
    env.ui.clear();
    scene.LoadSxems(1);
    QCOMPARE(env.ui.waitTitles, QStringList{"Построение схемы"});
    QVERIFY(env.ui.waitSteps >= 2 * items / 128);
    QVERIFY(!env.ui.waitOpen);
}

QTEST_MAIN(TestDiagramScene)
#include "tst_diagramscene.moc"
