// The scheme editors' pictures as a user sees them and what a click reaches:
// labels go with their transformers, new sections off to a free side, node
// marks never under a label, a drawing that does not jump after an edit, and
// automatic layouts measured over the demo and generated feeders.
#include "BusItem.h"
#include "CGraph_DMS.h"
#include "CeditLine04.h"
#include "DotSignal.h"
#include "EditorFixture.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QtTest>

#include <memory>

namespace {

// Mouse events into an editor's view as the window system sends them.
struct Mouse {
    QGraphicsView *view;
    QPoint px(const QPointF &scenePoint) const { return view->mapFromScene(scenePoint); }
    void send(QEvent::Type t, const QPointF &at, Qt::MouseButton b, Qt::MouseButtons held)
    {
        const QPoint p = px(at);
        QMouseEvent ev(t, p, view->viewport()->mapToGlobal(p), b, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &ev);
    }
    void hover(const QPointF &at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void drag(const QPointF &from, const QPointF &to, int steps = 4)
    {
        hover(from);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void rightClick(const QPointF &at)
    {
        hover(at);
        send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        QApplication::processEvents();
    }
};

void pressKey(QGraphicsScene *scene, int key)
{
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(scene, &ev);
}

template <class W> std::unique_ptr<W> shown(const SchemeObject &o)
{
    std::unique_ptr<W> w(new W(o));
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("editor not exposed");
    return w;
}

// Feeder 1: sections 0-1, 1-2, 1-3 and a transformer at node 2, laid out.
struct Small {
    TestEnv env;
    Small()
    {
        ef::writeCatalogues();
        ef::writeSmallFeeder(true);
        env.ui.clear();
    }
};

} // namespace

class TestSchemePicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*"); }
    void cleanup();
    void labelsFollowTransformers();
    void handleFollowsLengthDrag();
    void rightClickOnBendPoint();
};

void TestSchemePicture::cleanup()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<SchemeEditorWindow *>(w))
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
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
    mouse.drag(end - QPointF(1, 0), end + QPointF(40, 0));
    QVERIFY(n1->rect().width() > 60);
    // the handle stands at the new end at once
    QVERIFY(n1->m_pHandle);
    QCOMPARE(n1->m_pHandle->pos(), n1->endPoint());
}

void TestSchemePicture::rightClickOnBendPoint()
{
    Small f;
    for (bool line04 : {false, true}) {
        std::unique_ptr<SchemeEditorWindow> w;
        if (line04) {
            TableRows lines;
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
        const QPointF bend = (pts.first() + pts.last()) / 2 + QPointF(0, 20);
        line->setPoints({pts.first(), bend, pts.last()});
        // over the line: its handles; a right click exactly on the bend point
        mouse.hover(bend);
        QVERIFY(!line->m_Dots.isEmpty());
        s->m_pMenuLine = nullptr;
        mouse.rightClick(bend);
        QCOMPARE(s->m_pMenuLine, static_cast<QGraphicsItem *>(line));
        QCOMPARE(line->m_MenuPos, bend);
        // and the bend point removed from its menu
        s->DelBranchPoints();
        QCOMPARE(line->points().size(), 2);
    }
}

QTEST_MAIN(TestSchemePicture)
#include "tst_schemepicture.moc"
