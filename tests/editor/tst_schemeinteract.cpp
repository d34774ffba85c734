// The scheme editors as the mouse and the keys work them, through the real
// windows: mouse events sent to the view's viewport at computed positions,
// the menu or dialog found as the active pop-up, then closed. What a click
// reaches, counted over every demo feeder and 0.4 kV line and generated
// feeders at every zoom; what a deletion takes with it.
#include "BusItem.h"
#include "CGraph_DMS.h"
#include "CeditLine04.h"
#include "EditorFixture.h"
#include "EditorMouse.h"
#include "ParamDialogs.h"
#include "SchemeHit.h"
#include "SchemeLayout.h"
#include "SchemeRows.h"
#include "SchemeMenus.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using em::Aim;
using em::Answer;
using em::Mouse;
using em::aimAt;
using em::closePopups;

// Counts of one kind of click: answered by the item aimed at, by another,
// by nothing.
struct Tally {
    int right = 0, wrong = 0, none = 0;
    // Holds descriptions of failed clicks alone; the clicks that reach their item leave no text.
    // add() stops at eight entries, but a merged tally can grow longer, since merge() appends up
    // to four from each scheme.
    QStringList what;
    void add(const Answer &a, QGraphicsItem *aim, const QString &name)
    {
        // Having the right item is not enough: the click must also have opened something. An
        // answer of kind None is counted under none below, whatever its item.
        if (a.item == aim && a.kind != Answer::None) {
            ++right;
            return;
        }
        if (a.kind == Answer::None)
            ++none;
        else
            ++wrong;
        // 65536 is QGraphicsItem::UserType, so the number printed is the item class's own offset
        // from it. An answer that names no item prints -1.
        if (what.size() < 8)
            what << name + (a.kind == Answer::None ? QString(": nothing")
                                                    : QString(": %1 of type %2").arg(int(a.kind)).arg(a.item ? a.item->type() - 65536 : -1));
    }
    // Each call of add() raises exactly one of the three counters, so this is the number of clicks
    // made. The test passes a tally when right equals this sum.
    int total() const { return right + wrong + none; }
    QString text() const
    {
        return QString("%1 of %2 (wrong item %3, nothing %4)").arg(right).arg(total()).arg(wrong).arg(none);
    }
};

// Used for the printed report alone. The zoom itself is set by index in sceneScaleCombo, so the
// order here has to match the order of the combo's entries: index 0 is 25 %, index 2 is 100 %.
const double kZooms[] = {0.25, 0.5, 1, 2, 4};
constexpr int kOffsets = 4;   // on the stroke, 1, 2 and 3 pixels beside it

struct Counts {
    Tally nodes[5];
    // A line adds up to two clicks to each offset, one for each free side, so a total here can
    // reach twice the number of lines. Crowded lines add none.
    Tally lines[5][kOffsets];
    int crowded[5] = {};   // lines with no free point to aim at
    // Sums the counters zoom by zoom and offset by offset. Of the descriptions it takes the first
    // four of each tally, so a scheme with many failures does not fill the report by itself.
    void merge(const Counts &o)
    {
        for (int z = 0; z < 5; ++z) {
            crowded[z] += o.crowded[z];
            nodes[z].right += o.nodes[z].right;
            nodes[z].wrong += o.nodes[z].wrong;
            nodes[z].none += o.nodes[z].none;
            nodes[z].what += o.nodes[z].what.mid(0, 4);
            for (int k = 0; k < kOffsets; ++k) {
                Tally &t = lines[z][k];
                t.right += o.lines[z][k].right;
                t.wrong += o.lines[z][k].wrong;
                t.none += o.lines[z][k].none;
                t.what += o.lines[z][k].what.mid(0, 4);
            }
        }
    }
};

// Right clicks on the middle of every node's bar and beside every line's
// longest run, at every zoom.
Counts countClicks(SchemeEditorWindow *w)
{
    Counts c;
    SchemeScene *s = w->scene();
    QGraphicsView *v = w->m_pView;
    Mouse mouse{v};
    QVector<BusItem *> nodes;
    QVector<VLKL_Item *> lines;
    // The pointers are gathered once and used at all five zooms. That holds because a click here
    // opens a menu or dialog which is closed again without pressing anything in it, so no item is
    // added or deleted meanwhile.
    for (const SORTED_OBJECT_INF *o : s->m_Objects) {
        // qgraphicsitem_cast gives null for a null item and for an item of another type, so
        // transformers and any object without an item drop out here.
        if (auto *b = qgraphicsitem_cast<BusItem *>(o->item))
            nodes << b;
        else if (auto *l = qgraphicsitem_cast<VLKL_Item *>(o->item))
            lines << l;
    }
    // A target within 20 pixels of the viewport's edge counts as out of view and is brought to the
    // centre before the click.
    const QRect inside = v->viewport()->rect().adjusted(20, 20, -20, -20);
    // the pixel that holds a scene point
    auto pixel = [&](const QPointF &at) {
        // Floor and not rounding: a point mapped to x = 10.7 lies in pixel 10, which covers 10 to
        // 11, while QGraphicsView::mapFromScene would round it to 11. With offsets of one to three
        // pixels under test, such a shift would change the result.
        const QPointF p = v->viewportTransform().map(at);
        return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
    };
    auto shownAt = [&](const QPointF &at) {
        QPoint p = pixel(at);
        if (!inside.contains(p)) {
            // Centring scrolls the view, so the pixel computed before is stale and is worked out
            // again after the events have run. Near the edge of the scene the point may not land
            // in the exact centre, which is another reason to map it anew.
            v->centerOn(at);
            QApplication::processEvents();
            p = pixel(at);
        }
        return p;
    };
    for (int z = 0; z < 5; ++z) {
        w->sceneScaleCombo->setCurrentIndex(z);
        QApplication::processEvents();
        // Viewport pixels for one scene unit, read back from the view. Below, pixels are divided
        // by it to get scene units.
        const double scale = v->transform().m11();
        for (BusItem *b : qAsConst(nodes)) {
            const QPoint p = shownAt(b->sceneBoundingRect().center());
            mouse.rightClick(p);
            c.nodes[z].add(closePopups(s), b, "node " + b->m_NodeKey);
        }
        for (VLKL_Item *l : qAsConst(lines)) {
            // Half the stroke as it appears on the screen: a pen 2 units wide gives 1 pixel at 100
            // % and 4 pixels at 400 %.
            const double edge = l->m_PenWidth / 2 * scale;   // pixels from the centre line
            Aim aim;
            // The room asked for is the stroke's edge plus 10 pixels, turned into scene units,
            // while the farthest click lies only 3 pixels past the edge. With a pen 2 wide at 25
            // %, the edge is 0.25 pixel and the room is 10.25 / 0.25 = 41 units. A line without
            // such a place is counted as crowded and not clicked at this zoom.
            if (!aimAt(s, l, (edge + 2 * kOffsets + 2) / scale, &aim)) {
                ++c.crowded[z];
                continue;
            }
            for (int k = 0; k < kOffsets; ++k) {
                // Offset 0 is the centre line; the others are counted from the stroke's edge, not
                // from its middle. With a pen 2 wide at 200 % the edge is at 2 pixels, so the
                // clicks fall 0, 3, 4 and 5 pixels from the centre line.
                const double px = k == 0 ? 0 : edge + k;
                for (int side = 0; side < 2; ++side) {
                    if (!aim.free[side])
                        continue;
                    // Side 0 goes along the normal and side 1 against it. The offset is in pixels
                    // and is divided by the scale, so it looks the same on the screen at every
                    // zoom. At offset 0 both sides give the same point.
                    const QPointF at = aim.at + aim.normal * (side ? -px : px) / scale;
                    const QPoint p = shownAt(at);
                    mouse.rightClick(p);
                    c.lines[z][k].add(closePopups(s), l,
                                      QString("line %1 (%2 px)").arg(l->m_SectionKey).arg(k));
                }
            }
        }
    }
    // Leaves the window at 100 %, whatever zoom the loop ended at.
    w->sceneScaleCombo->setCurrentIndex(2);
    return c;
}

// Builds an editor window of type W, shows it and hands it to the caller, who owns it. The events
// are run after the resize so that the viewport has its final size before a caller computes pixel
// positions from it.
template <class W> std::unique_ptr<W> shown(const SchemeObject &o)
{
    std::unique_ptr<W> w(new W(o));
    w->show();
    // A window that is not exposed in time only gives a warning; the test goes on, and its own
    // checks decide.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("editor not exposed");
    w->resize(1366, 740);
    QApplication::processEvents();
    return w;
}

// The editor of a feeder (four keys) or a 0.4 kV line (five), shown.
std::unique_ptr<SchemeEditorWindow> shownEditor(const SchemeObject &o)
{
    // The number of keys is the only thing that tells the two kinds of scheme apart here, so an
    // object has to carry exactly five keys to open as a 0.4 kV line.
    if (o.keys.size() == 5)
        return shown<CeditLine04>(o);
    return shown<CGraph_DMS>(o);
}

// The demo's objects: its feeders (nominal voltage of their centre) and
// its 0.4 kV lines that have sections.
QVector<SchemeObject> demoObjects()
{
    // Nominal voltages by the first three key fields joined with commas. Feeders and lines both
    // begin with those three fields, so one map serves both; a centre that is not in it gives 0,
    // the default of QHash::value.
    QHash<QString, double> unom;
    for (const QStringList &z : ReadShablonXML("zentr", attrZP, "ZP"))
        unom.insert(z.mid(0, 3).join(','), sxNumber(z.value(attrZP.indexOf("unom"))));
    QVector<SchemeObject> out;
    for (const QStringList &f : ReadShablonXML("fider", attrFid, "FIDER")) {
        SchemeObject o;
        o.keys = f.mid(0, 4);
        o.unom = unom.value(f.mid(0, 3).join(','));
        o.names = QStringList{"РЭС", "ЦП", f.value(4)};
        out << o;
    }
    // The table has one row for each section, so several rows share the five keys of one line. The
    // set keeps each line once; its iteration order is unspecified.
    QSet<QString> lines;
    for (const QStringList &r : ReadShablonXML("uch_04", attrUch04, "UCH_04"))
        lines.insert(r.mid(0, 5).join(','));
    for (const QString &l : qAsConst(lines)) {
        SchemeObject o;
        // Undoes the join made when the set was filled. It yields five keys only while no key
        // contains a comma itself.
        o.keys = l.split(',');
        o.unom = unom.value(o.keys.mid(0, 3).join(','));
        o.names = QStringList{"РЭС", "ЦП", "Ф"};
        out << o;
    }
    return out;
}

// A generated feeder: mostly a run with branches, transformers at about a
// third of its nodes, now and then two at one node.
TableRows generatedFeeder(QRandomGenerator &rng, const QString &nfid)
{
    TableRows rows;
    // One counter numbers lines and transformers alike, so no two sections of the feeder share a
    // key.
    int key = 1;
    // From 15 to 74 nodes, numbered 0 to n - 1. Each node but 0 gets one line leading to it, which
    // makes 14 to 73 lines.
    const int n = 15 + int(rng.bounded(60));
    for (int i = 1; i < n; ++i) {
        // In two cases of three the node continues from the one before it, otherwise it branches
        // from any earlier node. As the start is below i in both cases, the result is a tree
        // rooted at node 0, without loops.
        const int from = rng.bounded(3) ? i - 1 : int(rng.bounded(i));
        rows << ef::uchFid(nfid, QString("Уч. %1").arg(key), QString::number(from), QString::number(i),
                           "1", "АС-50", "1.000", QString::number(key));
        ++key;
        // One node in five gets two transformers; of the rest, one in three gets a single one. Out
        // of 15 nodes that is on average 3 with two, 4 with one and 8 with none. Node 0 gets none,
        // as the loop starts at 1.
        for (int t = rng.bounded(5) == 0 ? 2 : rng.bounded(3) == 0 ? 1 : 0; t > 0; --t) {
            // The far end of a transformer gets a number of its own above 1000, clear of the line
            // nodes, which stay below 75. Without that gap a transformer could close a loop onto
            // an existing node.
            rows << ef::uchFid(nfid, QString("ТП-%1").arg(key), QString::number(i),
                               QString::number(1000 + key), "2", "ТМ-250/10", "", QString::number(key));
            ++key;
        }
    }
    return rows;
}


// Counts of a series of edits made with the mouse and the keys.
struct EditCounts {
    int edits = 0, moved = 0;         // edits, and those after which the drawing moved under the pointer
    double most = 0;                  // the largest move, pixels
    int deletions = 0, labelsLeft = 0, unsaid = 0;   // sections deleted, their labels left, no word of the row
    QStringList what;
    void merge(const EditCounts &o)
    {
        edits += o.edits;
        moved += o.moved;
        // The largest move is a maximum over the schemes, while the counters around it are sums.
        most = qMax(most, o.most);
        deletions += o.deletions;
        labelsLeft += o.labelsLeft;
        unsaid += o.unsaid;
        what += o.what.mid(0, 4);
    }
    QString text() const
    {
        return QString("%1 edits, the drawing moved under the pointer after %2 (at most %3 px); "
                       "%4 sections deleted, %5 labels left behind, %6 without a word of the row")
            .arg(edits).arg(moved).arg(most).arg(deletions).arg(labelsLeft).arg(unsaid);
    }
};

// twenty edits chosen at random: lines and transformers added from a node's
// menu, sections deleted, bend points added, nodes moved with the keys and
// dragged with the mouse, "Обновить"; after each, the scene point under the pointer
// must be the one that was there.
EditCounts editAtRandom(SchemeEditorWindow *w, QRandomGenerator &rng, UiRecorder &ui)
{
    EditCounts c;
    SchemeScene *s = w->scene();
    QGraphicsView *v = w->m_pView;
    Mouse mouse{v};
    // Tells which window this is. Only a feeder gets the edits that concern transformers.
    const bool feeder = qobject_cast<CGraph_DMS *>(w) != nullptr;
    auto pixel = [&](const QPointF &at) {
        const QPointF p = v->viewportTransform().map(at);
        return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
    };
    auto show = [&](const QPointF &at) {
        v->centerOn(at);
        QApplication::processEvents();
        return pixel(at);
    };
    // The scene's items of one type, as a fresh list on each call. Objects without an item are
    // left out.
    auto all = [&](int type) {
        QVector<QGraphicsItem *> out;
        for (const SORTED_OBJECT_INF *o : s->m_Objects)
            if (o->item && o->item->type() == type)
                out << o->item;
        return out;
    };
    // at a zoom of its own
    w->sceneScaleCombo->setCurrentIndex(int(rng.bounded(5)));
    QApplication::processEvents();
    QString previous;
    // A step that cannot be carried out, for example because no free point is found on the line,
    // is given up with continue and is not counted. A series may therefore hold fewer than twenty
    // edits.
    for (int step = 0; step < 20; ++step) {
        // Gathered anew at every step, because the edit before may have deleted items or rebuilt
        // the whole drawing; a pointer kept from an earlier step could dangle.
        const QVector<QGraphicsItem *> nodes = all(BusItem::Type);
        const QVector<QGraphicsItem *> lines = all(VLKL_Item::Type);
        const QVector<QGraphicsItem *> trs = all(Transf2::Type);
        if (nodes.isEmpty())
            break;
        // 0 line, 1 line deleted, 2 bend point, 3 keys, 4 drag, 5 transformer,
        // 6 transformer deleted, 7 "Обновить"
        static const int kinds04[] = {0, 1, 2, 3, 4, 7};
        // A feeder draws evenly from all eight kinds. A 0.4 kV line draws from the six kinds
        // without transformers, so 5 and 6 do not occur there.
        const int kind = feeder ? int(rng.bounded(8)) : kinds04[rng.bounded(6)];
        auto *node = static_cast<BusItem *>(nodes[int(rng.bounded(nodes.size()))]);
        QPoint at = show(node->sceneBoundingRect().center());
        QString what;
        QString deletedKey;
        int deletedKind = -1;
        // The scene point under the pointer before the edit takes effect. It has to be read after
        // show(), which scrolls the view on purpose, and before the button or key that makes the
        // change. After the switch the same pixel is mapped again and compared with it.
        QPointF under;
        switch (kind) {
        case 0: case 5: {   // "Добавить линию" / "Добавить трансформатор"
            mouse.rightClick(at);
            under = v->mapToScene(at);
            QWidget *menu = QApplication::activePopupWidget();
            // The pop-up has to belong to the chosen node. If another item answered the click, the
            // pop-up is closed and the step dropped, so that the edit is not made elsewhere.
            if (!menu || s->m_pMenuNode != node) {
                closePopups(s);
                continue;
            }
            auto *add = menu->findChild<QPushButton *>(kind == 0 || !feeder ? "AddLineButton" : "AddTpButton");
            add->click();
            what = (kind == 0 ? "line at node " : "transformer at node ") + node->m_NodeKey;
            break;
        }
        case 1: case 6: {   // a section deleted
            // A feeder that has no transformers left deletes a line instead, so kind 6 still
            // yields a deletion as long as there are lines.
            const QVector<QGraphicsItem *> &pool = kind == 6 && !trs.isEmpty() ? trs : lines;
            if (pool.isEmpty())
                continue;
            QGraphicsItem *item = pool[int(rng.bounded(pool.size()))];
            Aim aim;
            QPointF target;
            if (auto *l = qgraphicsitem_cast<VLKL_Item *>(item)) {
                // Asks for 12 pixels of free room in scene units: 12 at 100 %, 48 at 25 %.
                if (!aimAt(s, l, 12 / v->transform().m11(), &aim))
                    continue;
                target = aim.at;
                // The kind and key are copied out now, since the item will be gone when its label
                // is looked for after the deletion.
                deletedKind = SchemeKind::Section;
                deletedKey = l->m_SectionKey;
            } else {
                auto *t = static_cast<Transf2 *>(item);
                target = t->mapToScene(QPointF(4, t->m_Height / 2.0));
                deletedKind = SchemeKind::Transformer;
                deletedKey = t->m_SectionKey;
            }
            at = show(target);
            // The pointer moves onto the item before it is pressed, as a real one would, so a line
            // puts out its handles first. The deletion then has to cope with those handles too.
            mouse.send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            mouse.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            mouse.send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            // The Delete button works on the selection. Unless exactly the chosen item is
            // selected, something else would be deleted than the kind and key recorded, so the
            // step is dropped.
            if (s->selectedItems() != QList<QGraphicsItem *>{item})
                continue;
            under = v->mapToScene(at);
            w->DeleteButton->click();
            what = "deleted " + deletedKey;
            break;
        }
        case 2: {   // a bend point
            if (lines.isEmpty())
                continue;
            auto *l = static_cast<VLKL_Item *>(lines[int(rng.bounded(lines.size()))]);
            Aim aim;
            if (!aimAt(s, l, 12 / v->transform().m11(), &aim))
                continue;
            at = show(aim.at);
            mouse.rightClick(at);
            under = v->mapToScene(at);
            QWidget *menu = QApplication::activePopupWidget();
            if (!menu || s->m_pMenuLine != l) {
                closePopups(s);
                continue;
            }
            menu->findChild<QPushButton *>("AddButton")->click();
            what = "bend point on " + l->m_SectionKey;
            break;
        }
        case 3: {   // keys
            // The click selects the node, and the keys then act on the selection. The point under
            // the pointer is read between the two, so that any scrolling caused by the keys shows
            // up as a move.
            mouse.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            mouse.send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            under = v->mapToScene(at);
            const int key = rng.bounded(2) ? Qt::Key_D : Qt::Key_Z;
            for (int k = 0; k < 1 + int(rng.bounded(12)); ++k)
                QTest::keyClick(v, Qt::Key(key));
            what = "keys on node " + node->m_NodeKey;
            break;
        }
        case 7: {   // "Обновить": the drawing kept, rebuilt
            at = v->viewport()->rect().center();
            under = v->mapToScene(at);
            // The answer has to be in place before the click, because the question comes up while
            // click() is still running.
            ui.answers = {false};
            w->UpdateButton->click();
            what = "update";
            break;
        }
        default: {   // dragged
            // Up to 60 pixels sideways and 40 up or down, in either direction; both can also come
            // out as 0, which makes the drag a plain click.
            const QPoint to = at + QPoint(int(rng.bounded(121)) - 60, int(rng.bounded(81)) - 40);
            mouse.drag(at, to);
            at = to;
            // Read after the drag, at the place where the mouse let go. For this kind the check
            // covers what happens once the drag is over, such as the view scrolling when pending
            // events run.
            under = v->mapToScene(at);
            what = "drag of node " + node->m_NodeKey;
            break;
        }
        }
        QApplication::processEvents();
        ++c.edits;
        const QPointF now = v->mapToScene(at);
        const double moved = QLineF(v->mapFromScene(under), v->mapFromScene(now)).length();
        // Both points come from mapping the same pixel. If neither the scroll position nor the
        // zoom changed, the two results are equal, so no tolerance is needed.
        if (now != under) {
            ++c.moved;
            // Measures how far the old scene point is now drawn from the pointer. The transform is
            // applied directly to keep fractions of a pixel, which mapFromScene would round away.
            c.most = qMax(c.most, QLineF(v->viewportTransform().map(under), QPointF(at)).length());
            c.what << QString("%1 (%2, zoom %3, after %4; scene %5 %6 %7 %8, viewport %9 x %10)")
                          .arg(what, w->windowTitle()).arg(w->sceneScaleCombo->currentText()).arg(previous)
                          .arg(v->sceneRect().x()).arg(v->sceneRect().y()).arg(v->sceneRect().width()).arg(v->sceneRect().height())
                          .arg(v->viewport()->width()).arg(v->viewport()->height());
        }
        previous = what;
        Q_UNUSED(moved);
        if (deletedKind >= 0) {
            ++c.deletions;
            // Looked up by kind and key, as the item itself no longer exists. A label found here
            // outlived its section.
            if (ef::labelOf(s, deletedKind, deletedKey))
                ++c.labelsLeft;
            if (!w->findChild<QStatusBar *>("statusLine")
                || !w->findChild<QStatusBar *>("statusLine")->currentMessage().contains("осталась в таблице"))
                ++c.unsaid;
        }
    }
    return c;
}

// Feeder 1 (writeSmallFeeder) drawn with its line 7 through the
// transformer's symbol, and only node 3 labelled.
void storeCrossing()
{
    ef::storeFeederScheme("1",
                          {{"20", "116", "25", "8", "0", "0", "0", "2"},
                           {"180", "116", "25", "8", "1", "0", "0", "2"},
                           {"340", "116", "25", "8", "2", "0", "0", "2"},
                           {"340", "296", "25", "8", "3", "400", "296", "0"}},
                          {{"22,119 182,119", "1", "0", "0", "2"},
                           {"182,119 342,119", "2", "0", "0", "2"},
                           {"190,124 190,300 342,300", "7", "0", "0", "2"}},
                          {{"171", "160", "40", "80", "9", "0", "0", "0", "2"}});
}

} // namespace

// Each test makes its own TestEnv and its own windows, so the tests do not depend on each other's
// order. Inside a test the environment is declared before the window, so the window is destroyed
// first, while its data still exists.
class TestSchemeInteract : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void clicksReachTheirItems();
    void pressesAsDrawn();
    void randomEdits();
    void deletedWithLabels();
    void addedTransformerKeepsTheNode();
    void crowdedTransformersApart();
    void labelsFollowTheirLines();
    void typedParametersAskedAbout();
};

void TestSchemeInteract::initTestCase()
{
    // Makes the pointer type known to Qt's meta-object system under this name, as signal spies and
    // queued signals that carry it require.
    qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*");
    em::quietPopups();
}

void TestSchemeInteract::cleanup()
{
    // QtTest calls this after each test function, also after a failed one, so a window left open
    // does not reach the next test.
    ef::deleteEditorWindows();
}

void TestSchemeInteract::clicksReachTheirItems()
{
    Counts feeders, lines, generated;
    {
        // The block ends this environment before the next one is set up, so the demo data and the
        // generated feeders do not mix. The counts live outside the blocks and outlast both.
        TestEnv env;
        env.copyDemo();
        for (const SchemeObject &o : demoObjects()) {
            auto w = shownEditor(o);
            (o.keys.size() == 5 ? lines : feeders).merge(countClicks(w.get()));
        }
    }
    {
        TestEnv env;
        ef::writeCatalogues();
        // The fixed seed gives the same four feeders on every run, so a failure can be repeated.
        QRandomGenerator rng(45);
        for (int round = 0; round < 4; ++round) {
            const QString nfid = QString::number(round + 1);
            ef::writeFeederRows(generatedFeeder(rng, nfid));
            auto w = shown<CGraph_DMS>(ef::feeder(nfid));
            generated.merge(countClicks(w.get()));
        }
    }
    const QPair<const char *, Counts *> groups[] = {
        {"demo feeders", &feeders}, {"demo 0.4 kV lines", &lines}, {"generated feeders", &generated}};
    for (const auto &g : groups) {
        const Counts &all = *g.second;
        qInfo().noquote() << g.first;
        for (int z = 0; z < 5; ++z) {
            qInfo().noquote() << QString("%1 %: nodes %2").arg(kZooms[z] * 100).arg(all.nodes[z].text());
            for (int k = 0; k < kOffsets; ++k)
                qInfo().noquote() << QString("   lines %1 px: %2").arg(k).arg(all.lines[z][k].text());
            qInfo().noquote() << QString("   lines without a free point: %1").arg(all.crowded[z]);
            if (!all.nodes[z].what.isEmpty())
                qInfo().noquote() << "   " << all.nodes[z].what.mid(0, 6).join("; ");
            for (int k = 0; k < kOffsets; ++k)
                if (!all.lines[z][k].what.isEmpty())
                    qInfo().noquote() << "   " << all.lines[z][k].what.mid(0, 6).join("; ");
        }
    }
    // The checks come in a second loop, after the whole report has been printed, because QVERIFY2
    // leaves the function at the first failure and would cut off the figures still to come.
    for (const auto &g : groups) {
        const Counts &all = *g.second;
        for (int z = 0; z < 5; ++z) {
            QVERIFY2(all.nodes[z].right == all.nodes[z].total(), qPrintable(all.nodes[z].text()));
            for (int k = 0; k < kOffsets; ++k)
                QVERIFY2(all.lines[z][k].right == all.lines[z][k].total(),
                         qPrintable(all.lines[z][k].text()));
        }
    }
}

void TestSchemeInteract::pressesAsDrawn()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder(true);
    storeCrossing();
    auto w = shown<CGraph_DMS>(ef::feeder());
    DiagramScene *s = w->m_pScene;
    QGraphicsView *v = w->m_pView;
    Mouse mouse{v};
    auto px = [&](const QPointF &at) {
        v->centerOn(at);
        QApplication::processEvents();
        return v->mapFromScene(at);
    };
    auto *line2 = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "2");
    auto *line7 = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "7");
    auto *tr = ef::objectItem<Transf2>(s, SchemeKind::Transformer, "9");
    auto *node0 = ef::objectItem<BusItem>(s, SchemeKind::Node, "0");
    TextParam *label = ef::labelOf(s, SchemeKind::Node, "3");
    QVERIFY(line2 && line7 && tr && node0 && label);
    QCOMPARE(tr->zValue(), 1100.0);

    // on the line where it crosses the symbol: the line; inside the symbol
    // away from the line: the transformer
    mouse.rightClick(px(QPointF(190, 200)));
    // closePopups() both tells what the click opened and closes it. It has to run before the next
    // click, since an open pop-up would take the mouse.
    Answer a = closePopups(s);
    QCOMPARE(int(a.kind), int(Answer::LineMenu));
    QCOMPARE(a.item, static_cast<QGraphicsItem *>(line7));
    mouse.rightClick(px(QPointF(178, 200)));
    a = closePopups(s);
    QCOMPARE(int(a.kind), int(Answer::Dialog));
    QCOMPARE(a.item, static_cast<QGraphicsItem *>(tr));

    // at 25 %, three pixels beside line 2: its menu, and the bend point it
    // adds lies on the line
    w->sceneScaleCombo->setCurrentIndex(0);
    QApplication::processEvents();
    mouse.rightClick(px(QPointF(262, 119 + 1.1 + 3 * 4)));
    QVERIFY(w->m_pBranchMenu->isVisible());
    QCOMPARE(s->m_pMenuLine, static_cast<QGraphicsItem *>(line2));
    w->m_pBranchMenu->AddButton->click();
    QCOMPARE(line2->points().size(), 3);
    // The click was at y = 132.1, yet the new point has to sit exactly on the line's own y. Along
    // the line the tolerance is 4 units, one pixel at this zoom, since a click cannot be placed
    // more finely.
    QCOMPARE(line2->points()[1].y(), 119.0);
    QVERIFY(qAbs(line2->points()[1].x() - 262) <= 4);
    // a node's bar pressed a pixel above it and dragged by 10 pixels: it
    // goes 40 units, not one more
    const QPoint grip = px(QPointF(30, 116 - 4));
    // Ten pixels at 25 % are 40 units, so node 0 goes from (20, 116), where storeCrossing() put
    // it, to (60, 156). Gripping the bar from a pixel outside must not add to that.
    mouse.drag(grip, grip + QPoint(10, 10));
    QCOMPARE(node0->pos(), QPointF(60, 156));

    // at 100 %, line 2 dragged from three pixels beside it: it follows the
    // mouse exactly
    w->sceneScaleCombo->setCurrentIndex(2);
    QApplication::processEvents();
    s->clearSelection();
    const QPoint beside = px(QPointF(300, 119 + 1.1 + 3));
    mouse.drag(beside, beside + QPoint(30, 40));
    QCOMPARE(line2->pos(), QPointF(30, 40));
    QVERIFY(line2->isSelected());

    // a label: a right click marks it grey, a double click turns it
    const QPoint onLabel = px(label->sceneBoundingRect().center());
    mouse.rightClick(onLabel);
    QCOMPARE(label->m_Hidden, 1);
    mouse.doubleClick(onLabel);
    QCOMPARE(label->m_Angle, 90);

    // an empty place clears the selection
    QVERIFY(!s->selectedItems().isEmpty());
    // Far outside the drawing, whose nodes and lines end before x = 400 and y = 320. The check
    // just above makes sure that there is a selection to clear; without it the final check could
    // pass for no reason.
    const QPoint empty = px(QPointF(600, 500));
    mouse.send(QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    mouse.send(QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
    QVERIFY(s->selectedItems().isEmpty());
}

void TestSchemeInteract::randomEdits()
{
    EditCounts all;
    // One generator runs through both blocks, so the edits made in a scheme depend on how many
    // numbers the schemes before it used up. Adding a random draw in editAtRandom() changes
    // everything that follows.
    QRandomGenerator rng(4507);
    {
        TestEnv env;
        env.copyDemo();
        for (const SchemeObject &o : demoObjects()) {
            auto w = shownEditor(o);
            all.merge(editAtRandom(w.get(), rng, env.ui));
        }
    }
    {
        TestEnv env;
        ef::writeCatalogues();
        for (int round = 0; round < 4; ++round) {
            const QString nfid = QString::number(round + 1);
            ef::writeFeederRows(generatedFeeder(rng, nfid));
            auto w = shown<CGraph_DMS>(ef::feeder(nfid));
            all.merge(editAtRandom(w.get(), rng, env.ui));
        }
    }
    qInfo().noquote() << all.text();
    if (!all.what.isEmpty())
        qInfo().noquote() << all.what.join("; ");
    // Skipped steps are not counted, so the zeros checked below could come from a run that did
    // hardly anything. The four generated feeders give at most 80 edits, so this bound also
    // requires edits on the demo schemes.
    QVERIFY2(all.edits > 150, qPrintable(all.text()));
    QVERIFY2(all.deletions > 20, qPrintable(all.text()));
    QVERIFY2(all.moved == 0 && all.labelsLeft == 0 && all.unsaid == 0, qPrintable(all.text()));
}

void TestSchemeInteract::deletedWithLabels()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder(true);
    ef::writeLineRows({ef::uch04("1", "Ввод", "0", "1", "А-50", "А-35", "40", "1"),
                       ef::uch04("1", "Отпайка", "1", "2", "А-35", "А-35", "25", "2")});
    // The same steps run on both editors; only the table named in the message, the transformer and
    // the expected counts differ.
    for (bool line04 : {false, true}) {
        auto w = shownEditor(line04 ? ef::line04() : ef::feeder());
        SchemeScene *s = w->scene();
        QGraphicsView *v = w->m_pView;
        Mouse mouse{v};
        const QString table = line04 ? "таблице участков линии 0,4 кВ" : "таблице участков фидера";
        // line 2 clicked on (its handles out while the pointer is over it) and deleted
        auto *line = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "2");
        QVERIFY(line && ef::labelOf(s, SchemeKind::Section, "2"));
        Aim aim;
        QVERIFY(aimAt(s, line, 6, &aim));
        v->centerOn(aim.at);
        QApplication::processEvents();
        const QPoint at = v->mapFromScene(aim.at);
        mouse.send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        QVERIFY(!line->m_Dots.isEmpty());
        mouse.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse.send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(s->selectedItems(), QList<QGraphicsItem *>{line});
        // Taken before the first deletion. Deleting takes an item out of the drawing but leaves
        // its row in the table, so this number has to hold to the end, even after saving.
        const int rows = s->m_Rows.size();
        w->DeleteButton->click();
        QApplication::processEvents();
        QVERIFY(!ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "2"));
        QVERIFY(!ef::labelOf(s, SchemeKind::Section, "2"));
        // A line's handles are rectangle items that are its children, and items() lists children
        // too. A rectangle without a parent would be a handle that outlived its line.
        for (QGraphicsItem *i : s->items())
            QVERIFY(i->type() != QGraphicsRectItem::Type || i->parentItem());   // no handle left alone
        QCOMPARE(s->m_Rows.size(), rows);
        const QString said = w->statusLine->currentMessage();
        QVERIFY2(said.startsWith("Участок «Отпайка» удален со схемы; его строка осталась в " + table
                                 + " и учитывается в расчете"),
                 qPrintable(said));
        QVERIFY(said.contains("удалите строку там"));
        // a node, a line and a transformer at once: each with its label
        s->clearSelection();
        // Keys of the sections deleted together with node 1; their labels are looked up by them
        // afterwards. Key 9 is the transformer and joins the list in the feeder only.
        QStringList sections{"1"};
        ef::objectItem<BusItem>(s, SchemeKind::Node, "1")->setSelected(true);
        ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "1")->setSelected(true);
        if (!line04) {
            ef::objectItem<Transf2>(s, SchemeKind::Transformer, "9")->setSelected(true);
            sections << "9";
        }
        w->DeleteButton->click();
        QVERIFY(!ef::labelOf(s, SchemeKind::Node, "1"));
        for (const QString &key : sections)
            QVERIFY(!ef::labelOf(s, key == "9" ? SchemeKind::Transformer : SchemeKind::Section, key));
        QVERIFY(ef::labelOf(s, SchemeKind::Node, "0"));
        // the node first: the feeder's line 7 stays at it and ends in nothing
        if (line04)
            QVERIFY2(w->statusLine->currentMessage().startsWith(
                         "Узел 1 удален со схемы. Участок «Ввод» удален со схемы"),
                     qPrintable(w->statusLine->currentMessage()));
        else
            QCOMPARE(w->statusLine->currentMessage(),
                     "Узел 1 удален со схемы; элементы при нем (1) остались на схеме и заканчиваются "
                     "без узла. «Обновить» нарисует узел снова, или удалите и эти элементы. "
                     "Удалено со схемы: участков — 1, трансформаторов — 1; их строки остались в "
                         + table
                         + " и учитываются в расчете. Чтобы исключить их из расчета, удалите строки там");
        if (!line04) {
            // two nodes alone, with the lines and the transformer drawn at them
            s->clearSelection();
            ef::objectItem<BusItem>(s, SchemeKind::Node, "2")->setSelected(true);
            ef::objectItem<BusItem>(s, SchemeKind::Node, "3")->setSelected(true);
            w->DeleteButton->click();
            QCOMPARE(w->statusLine->currentMessage(),
                     QString("Удалено со схемы узлов — 2; элементы при них (1) остались на схеме и "
                             "заканчиваются без узла. «Обновить» нарисует узлы снова, или удалите и эти "
                             "элементы"));
        }
        // saved: the drawing without them, every row as it was
        env.ui.clear();
        // Saving writes the drawing as it now is. The recorder was emptied just before, so the
        // single notice expected next can only come from this press.
        w->SaveXmLButton->click();
        QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
        QCOMPARE(s->m_Rows.size(), rows);
        if (line04) {
            QCOMPARE(ef::storedLine().m_Lines.size(), 0);
            QCOMPARE(ef::lineRows().size(), 2);
        } else {
            QCOMPARE(ef::storedFeeder().m_Lines.size(), 1);
            QCOMPARE(ef::storedFeeder().m_Transfs.size(), 0);
        }
    }
}

void TestSchemeInteract::crowdedTransformersApart()
{
    // ф.10-02 node 21: twelve transformers added from its menu; once its bar
    // has no room left between its neighbours, each further one stands apart
    // beside the node, over nothing, and the status line says so
    TestEnv env;
    env.copyDemo();
    auto w = shown<CGraph_DMS>(ef::feeder("2"));
    QGraphicsView *v = w->m_pView;
    DiagramScene *s = w->m_pScene;
    auto *n = ef::objectItem<BusItem>(s, SchemeKind::Node, "21");
    QVERIFY(n);
    int apart = 0;
    for (int press = 0; press < 12; ++press) {
        v->centerOn(n);
        QApplication::processEvents();
        // Emptied before each press, so that a message from the press before is not counted again.
        w->statusLine->clearMessage();
        Mouse{v}.rightClick(v->mapFromScene(n->sceneBoundingRect().center()));
        QVERIFY(w->m_pNodeMenu->isVisible());
        w->m_pNodeMenu->AddTpButton->click();
        QApplication::processEvents();
        if (w->statusLine->currentMessage().startsWith("У шины узла 21 нет свободного места"))
            ++apart;
    }
    // no symbol over another, no bar over another node's items
    QVector<Transf2 *> trs;
    for (const SORTED_OBJECT_INF *o : s->m_Objects)
        if (auto *t = qgraphicsitem_cast<Transf2 *>(o->item))
            trs << t;
    for (Transf2 *t : trs) {
        // Both symbols are shrunk by one unit on each side, so two that merely touch along an edge
        // do not count as overlapping.
        const QRectF body = t->sceneBoundingRect().adjusted(1, 1, -1, -1);
        for (Transf2 *o : trs)
            QVERIFY2(o == t || !o->sceneBoundingRect().adjusted(1, 1, -1, -1).intersects(body),
                     qPrintable(t->m_SectionKey + " over " + o->m_SectionKey));
        // The key of the node where the transformer's row starts. That node's own bar may lie
        // under the symbol; the bar of any other node may not.
        const QString own = s->m_Rows.value(s->rowOfKey(t->m_SectionKey)).value(s->table().colStart);
        for (QGraphicsItem *i : s->items(body))
            if (auto *b = qgraphicsitem_cast<BusItem *>(i))
                QVERIFY2(b->m_NodeKey == own, qPrintable(t->m_SectionKey + " over node " + b->m_NodeKey));
    }
    // Looks just inside the bar of node 21, half a unit in, so that a neighbour touching its edge
    // is not reported. Lines and symbols may be there; another node's bar may not.
    for (QGraphicsItem *i : s->items(n->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5)))
        QVERIFY(i == n || i->parentItem() == n || i->type() != BusItem::Type);
    // Makes sure that the case under test came up at all. If the bar had taken all twelve, the
    // checks above would say nothing about transformers set apart.
    QVERIFY2(apart > 0, "every transformer found room at the bar");
}

void TestSchemeInteract::labelsFollowTheirLines()
{
    // feeder 1 laid out: node 2 dragged with the mouse, then moved with the
    // keys, then a bend point of line 7 dragged: the labels of the lines
    // keep their place by their lines, none left behind or struck through
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder(true);
    auto w = shown<CGraph_DMS>(ef::feeder());
    DiagramScene *s = w->m_pScene;
    QGraphicsView *v = w->m_pView;
    Mouse mouse{v};
    auto *node2 = ef::objectItem<BusItem>(s, SchemeKind::Node, "2");
    auto *line2 = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "2");
    auto *line7 = ef::objectItem<VLKL_Item>(s, SchemeKind::Section, "7");
    TextParam *label2 = ef::labelOf(s, SchemeKind::Section, "2");
    TextParam *label7 = ef::labelOf(s, SchemeKind::Section, "7");
    QVERIFY(node2 && line2 && line7 && label2 && label7);
    // the label's distance from its line, and whether a line runs through it
    auto apart = [&](TextParam *label, VLKL_Item *line) {
        // Returns 0 when a run of the line passes through the label, otherwise the smallest
        // distance from a corner of the label to a run. The checks below ask for more than 0 and
        // no more than 30, so both a struck-through label and one left behind fail.
        const QRectF r = label->sceneBoundingRect();
        // Stays this large when the line has fewer than two points, which then fails the upper
        // limit and not the lower one.
        double d = 1e9;
        const QVector<QPointF> pts = line->points();
        for (int k = 0; k + 1 < pts.size(); ++k) {
            const QLineF run(line->mapToScene(pts[k]), line->mapToScene(pts[k + 1]));
            if (runMeetsRect(run, r))
                return 0.0;
            for (const QPointF &c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                d = qMin(d, SchemeHit::toSegment(c, run));
        }
        return d;
    };
    // The starting state has to satisfy the rule itself, otherwise the checks after each move
    // would not show that the label followed.
    const double before = apart(label2, line2);
    QVERIFY(before > 0 && before < 30);
    auto px = [&](const QPointF &at) {
        v->centerOn(at);
        QApplication::processEvents();
        return v->mapFromScene(at);
    };
    const QPoint grip = px(node2->sceneBoundingRect().center());
    mouse.drag(grip, grip + QPoint(300, 260), 8);
    QApplication::processEvents();
    // Shows that the drag really took the node along. If it had missed, the label would still be
    // near its line and the checks below would pass without testing anything.
    QVERIFY(node2->pos().y() > 200);
    const double dragged = apart(label2, line2);
    QVERIFY2(dragged > 0 && dragged <= 30, qPrintable(QString::number(dragged)));
    // by the middle of the line, where it went, not where it was
    auto byMiddle = [&](TextParam *label, VLKL_Item *line) {
        const QRectF r = label->sceneBoundingRect();
        QVector<QPointF> pts = line->points();
        for (QPointF &p : pts)
            p = line->mapToScene(p);
        // The line's first point is the starting value, and lineLabelAnchor() works from the
        // points in scene coordinates, which is why they were mapped first.
        QPointF a = pts.value(0);
        lineLabelAnchor(pts, &a);
        // Distance from the anchor to the label's rectangle, 0 on an axis where the anchor lies
        // within it. With a label from x = 100 to 140, an anchor at 90 or at 150 gives 10, and one
        // at 120 gives 0.
        const double dx = qMax(qMax(r.left() - a.x(), 0.0), a.x() - r.right());
        const double dy = qMax(qMax(r.top() - a.y(), 0.0), a.y() - r.bottom());
        return std::hypot(dx, dy) <= 40;
    };
    QVERIFY(byMiddle(label2, line2));
    // keys: node 2 selected by the drag
    QCOMPARE(s->selectedItems(), QList<QGraphicsItem *>{node2});
    // The keys go to the view and move what is selected, so the check above that node 2 is the
    // only selected item has to hold first.
    for (int k = 0; k < 8; ++k)
        QTest::keyClick(v, Qt::Key_D);
    const double keyed = apart(label2, line2);
    QVERIFY2(keyed > 0 && keyed <= 30, qPrintable(QString::number(keyed)));
    QVERIFY(byMiddle(label2, line2));
    // a bend point added in the middle of line 7 and dragged far aside
    s->clearSelection();
    Aim aim;
    QVERIFY(aimAt(s, line7, 6, &aim));
    const QPoint at = px(aim.at);
    const int points = line7->points().size();
    mouse.rightClick(at);
    QVERIFY(w->m_pBranchMenu->isVisible());
    w->m_pBranchMenu->AddButton->click();
    QApplication::processEvents();
    QCOMPARE(line7->points().size(), points + 1);
    // Presses the same pixel that was right-clicked. The new bend point lies there as long as
    // adding it did not move the drawing under the pointer.
    mouse.drag(at, at + QPoint(-150, 90), 8);
    QApplication::processEvents();
    const double bent = apart(label7, line7);
    QVERIFY2(bent > 0 && bent <= 30, qPrintable(QString::number(bent)));
}

void TestSchemeInteract::addedTransformerKeepsTheNode()
{
    // ф.10-01 node 11 at 100 %: its bar grows to the right to reach the new
    // transformer, 50 beside the laid-out one (from 25 to 71 wide: its
    // middle 23 pixels further right);
    // the node, the drawing and what lies under the pointer stay
    TestEnv env;
    env.copyDemo();
    // Built here and not through shown(), so the window keeps the size it opens with and is not
    // set to 1366 by 740.
    std::unique_ptr<CGraph_DMS> w(new CGraph_DMS(ef::feeder("1")));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QGraphicsView *v = w->m_pView;
    auto *n = ef::objectItem<BusItem>(w->m_pScene, SchemeKind::Node, "11");
    QVERIFY(n);
    v->centerOn(n);
    QApplication::processEvents();
    // The node's origin is what has to stay put. The centre of its bar cannot serve for that, as
    // it shifts when the bar widens: (71 - 25) / 2 = 23.
    const QPoint node = v->mapFromScene(n->scenePos());
    const QPoint at = v->mapFromScene(n->sceneBoundingRect().center());
    const QPointF under = v->mapToScene(at);
    Mouse{v}.rightClick(at);
    QVERIFY(w->m_pNodeMenu->isVisible());
    w->m_pNodeMenu->AddTpButton->click();
    QApplication::processEvents();
    QCOMPARE(v->mapFromScene(n->scenePos()), node);
    QCOMPARE(v->mapToScene(at), under);
    QCOMPARE(SchemeHit::itemAt(w->m_pScene, under, 1, Qt::RightButton), static_cast<QGraphicsItem *>(n));
    // Confirms that the bar did grow, so the positions compared above were held through a real
    // change of size.
    QCOMPARE(n->rect().width(), 71.0);
}

void TestSchemeInteract::typedParametersAskedAbout()
{
    TestEnv env;
    ef::writeCatalogues();
    ef::writeSmallFeeder(true);
    ef::writeLineRows({ef::uch04("1", "Ввод", "0", "1", "А-50", "А-35", "40", "1"),
                       ef::uch04("1", "Отпайка", "1", "2", "А-35", "А-35", "25", "2")});
    storeCrossing();
    // each dialog as the menus open it; its name typed, then dropped by
    // Escape or a click elsewhere
    struct Case {
        bool line04;
        int kind;   // of the section
        QString key;
    };
    // The feeder is opened twice and the 0.4 kV line once. Edits stay in the window's own rows and
    // are not saved, so each case starts from the stored names.
    for (const Case &c : {Case{false, SchemeKind::Section, "2"}, Case{false, SchemeKind::Transformer, "9"},
                          Case{true, SchemeKind::Section, "2"}}) {
        auto w = shownEditor(c.line04 ? ef::line04() : ef::feeder());
        SchemeScene *s = w->scene();
        QGraphicsView *v = w->m_pView;
        Mouse mouse{v};
        const int colName = s->table().colName;
        const QString name = s->m_Rows[s->rowOfKey(c.key)][colName];
        QGraphicsItem *item = nullptr;
        // Matched by kind as well as by key, since the item wanted may be a line or a transformer.
        for (const SORTED_OBJECT_INF *o : s->m_Objects)
            if (o->kind == c.kind && o->key == c.key)
                item = o->item;
        QVERIFY(item);
        // Opens the parameter dialog by a right click and returns it, or null when no free point
        // is found or when something else is the active pop-up. The callers check for null right
        // away.
        auto open = [&]() -> ParamDialog * {
            QPointF at;
            if (auto *l = qgraphicsitem_cast<VLKL_Item *>(item)) {
                Aim aim;
                if (!aimAt(s, l, 6, &aim))
                    return nullptr;
                at = aim.at;
            } else {
                at = item->mapToScene(QPointF(4, 40));
            }
            v->centerOn(at);
            QApplication::processEvents();
            mouse.rightClick(v->mapFromScene(at));
            // A line answers with a menu whose button leads on to the dialog. A transformer opens
            // the dialog directly; no such button is found there, and the pop-up is returned as it
            // is.
            if (auto *menu = qobject_cast<QWidget *>(QApplication::activePopupWidget()))
                if (auto *param = menu->findChild<QPushButton *>("ParamButton"))
                    param->click();
            QApplication::processEvents();
            return qobject_cast<ParamDialog *>(QApplication::activePopupWidget());
        };
        auto nameEdit = [](ParamDialog *d) { return d->findChild<QLineEdit *>("KommEdit"); };
        auto escape = [&](ParamDialog *d) {
            QTest::keyClick(nameEdit(d), Qt::Key_Escape);
            QApplication::processEvents();
        };
        auto clickElsewhere = [&](ParamDialog *d) {
            Q_UNUSED(d);
            // Sent to the native window handle and not to a widget, so the click takes Qt's usual
            // way for a press outside an open pop-up. The lower left corner is used to stay clear
            // of the dialog.
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, w->height() - 5));
            QApplication::processEvents();
        };
        // nothing typed: it goes without a question
        ParamDialog *d = open();
        QVERIFY(d);
        // The counts of questions below run on from this point: 0, 1, 2, then 3. Emptying the
        // recorder again in between would break them.
        env.ui.clear();
        escape(d);
        // The dialog is asked after it has gone, so this relies on dismissal hiding it and not
        // deleting it at once.
        QVERIFY(!d->isVisible());
        QCOMPARE(env.ui.count("unsaved"), 0);
        // typed, Escape, "Отмена": shown again as typed
        d = open();
        QVERIFY(d);
        nameEdit(d)->setFocus();
        QTest::keyClicks(nameEdit(d), " (2)");
        // Set before the dialog is dismissed, because the question comes up during the dismissal
        // itself.
        env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
        escape(d);
        QCOMPARE(env.ui.count("unsaved"), 1);
        QVERIFY(env.ui.has("unsaved", "не приняты"));
        QVERIFY(d->isVisible());
        QCOMPARE(nameEdit(d)->text(), name + " (2)");
        QCOMPARE(s->m_Rows[s->rowOfKey(c.key)][colName], name);
        // a click elsewhere, "Не сохранять": the row as it was
        env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
        // This is the same dialog, still open with the typed text after the cancelled Escape,
        // which is why it is not opened again.
        clickElsewhere(d);
        QCOMPARE(env.ui.count("unsaved"), 2);
        QVERIFY(!d->isVisible());
        QCOMPARE(s->m_Rows[s->rowOfKey(c.key)][colName], name);
        QVERIFY(!s->m_Changed);
        // typed again, a click elsewhere, "Сохранить": taken as by OK
        d = open();
        QVERIFY(d);
        QCOMPARE(nameEdit(d)->text(), name);
        nameEdit(d)->setFocus();
        QTest::keyClicks(nameEdit(d), " (2)");
        env.ui.unsavedAnswers = {UnsavedAnswer::Save};
        clickElsewhere(d);
        QCOMPARE(env.ui.count("unsaved"), 3);
        QVERIFY(!d->isVisible());
        // Saving puts the typed name into the scene's row and marks the scheme as changed. Until
        // then the row kept its old name, as the two checks before show.
        QCOMPARE(s->m_Rows[s->rowOfKey(c.key)][colName], name + " (2)");
        QVERIFY(s->m_Changed);
        s->m_Changed = false;   // the window closes without asking
        w.reset();
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSchemeInteract)
#include "tst_schemeinteract.moc"
