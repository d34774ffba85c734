#pragma once
// Counts of what a scheme picture shows that it should not, taken in the
// real editor windows and in the regime display of the saved scheme, before
// and after seeded random additions ("Добавить линию", "Добавить
// трансформатор" from the node menu):
// - items (nodes, lines, transformers, labels) out of a view's scroll range
//   or out of its navigation picture;
// - node bars or transformers over another node's bar or transformers;
// - labels more than 40 units from their item, labels a line runs through,
//   labels run together with another (overlapping, or side by side less than
//   4 units apart);
// - node marks whose middle a click does not reach, line runs through a
//   transformer symbol;
// - transformer symbols over another's (the node's own included), lines
//   crossing another;
// - value labels of the regime display covering another, in every view;
// - new nodes and lines lying on another item, nodes deleted without a word
//   in the status line, nodes "Обновить" draws anew over another node (the
//   edits of randomEdits, made with real mouse presses on the view).
// Shared by tst_schemecounts (fixed seeds, the goals checked) and
// bench_schemecounts (the counts printed over the demo and generated schemes).
#include "BusItem.h"
#include "CGraph_DMS.h"
#include "CNavigate.h"
#include "CRegimShow.h"
#include "CparamShow.h"
#include "CeditLine04.h"
#include "EditorFixture.h"
#include "EditorMouse.h"
#include "Globals.h"
#include "RegimItems.h"
#include "RegimScene.h"
#include "SchemeHit.h"
#include "SchemeLayout.h"
#include "SchemeMenus.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QGraphicsLineItem>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QLineF>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRandomGenerator>
#include <QSet>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace sc {

struct Counts {
    int objects = 0;
    // editor
    int items = 0, outside = 0;
    int barsOver = 0;
    int labels = 0, far = 0, struck = 0, together = 0;
    int onOwnLine = 0;   // of the struck, line labels struck by their own line
    int clickMissed = 0, throughTransformer = 0;
    // regime display of the saved scheme (feeders whose regime calculates)
    int regimes = 0, regimeItems = 0, regimeOutside = 0, regimeLabels = 0, regimeFar = 0;
    // value labels of the regime display over every view, and pairs of them
    // whose texts cover each other
    int regimeValueLabels = 0, regimeOverlaps = 0;
    // with every value shown (labels of five lines): transformer labels
    // more than 40 from their transformer (stacked under their neighbours'),
    // and those nearer to another transformer than to their own
    int regimeStacked = 0, regimeAstray = 0;
    // transformer symbols over another's; lines crossing another (pairs)
    int symbolsOver = 0, crossings = 0;
    // transformer symbols nearer another node's bar than their own, and of
    // them those with no lead drawn to their own bar
    int astray = 0, unled = 0;
    // line value labels of the regime display more than 40 from their line,
    // and of them those with no lead drawn to it
    int regimeLineFar = 0, regimeLineUnled = 0;
    // value labels of the regime display whose text lies over a node's bar,
    // over a transformer's symbol (every view)
    int regimeOverBar = 0, regimeOverSymbol = 0;
    // "Добавить линию" pressed, and the new node or line on another item
    int linesAdded = 0, addedOnOther = 0;
    // nodes deleted, and deletions the status line says nothing of
    int nodesDeleted = 0, nodesUnsaid = 0;
    // nodes "Обновить" drew anew, and those over another node
    int redrawn = 0, redrawnOver = 0;
    // edits made (randomEdits)
    int edits = 0;
    int unsaved = 0;   // saves that did not go through
    QStringList what;

    Counts &operator+=(const Counts &o)
    {
        objects += o.objects;
        items += o.items;
        outside += o.outside;
        barsOver += o.barsOver;
        labels += o.labels;
        far += o.far;
        struck += o.struck;
        onOwnLine += o.onOwnLine;
        together += o.together;
        clickMissed += o.clickMissed;
        throughTransformer += o.throughTransformer;
        regimes += o.regimes;
        regimeItems += o.regimeItems;
        regimeOutside += o.regimeOutside;
        regimeLabels += o.regimeLabels;
        regimeFar += o.regimeFar;
        regimeValueLabels += o.regimeValueLabels;
        regimeOverlaps += o.regimeOverlaps;
        regimeStacked += o.regimeStacked;
        regimeAstray += o.regimeAstray;
        astray += o.astray;
        unled += o.unled;
        regimeLineFar += o.regimeLineFar;
        regimeLineUnled += o.regimeLineUnled;
        regimeOverBar += o.regimeOverBar;
        regimeOverSymbol += o.regimeOverSymbol;
        symbolsOver += o.symbolsOver;
        crossings += o.crossings;
        linesAdded += o.linesAdded;
        addedOnOther += o.addedOnOther;
        nodesDeleted += o.nodesDeleted;
        nodesUnsaid += o.nodesUnsaid;
        redrawn += o.redrawn;
        redrawnOver += o.redrawnOver;
        edits += o.edits;
        unsaved += o.unsaved;
        what += o.what;
        return *this;
    }
    // What must be none after edits of any kind made with the mouse: what
    // the program does, not what the user's own moves may do (a node dragged
    // onto another).
    int editFaults() const
    {
        return outside + far + regimeOutside + regimeFar + regimeAstray + regimeOverlaps + addedOnOther
               + nodesUnsaid + redrawnOver + unsaved;
    }
    // What must be none at all (labels run together, lines through a
    // transformer and lines crossing are counted, not ruled out: a crowded
    // place may leave no other way, and the user's own edits may cross).
    int faults() const
    {
        return outside + barsOver + far + clickMissed + regimeOutside + regimeFar + regimeAstray + regimeOverlaps
               + symbolsOver + addedOnOther + nodesUnsaid + redrawnOver + unled + regimeLineUnled + unsaved;
    }
    double struckShare() const { return labels ? 100.0 * struck / labels : 0; }
    QString text() const
    {
        return QString("items %1, outside %2; bars over %3; labels %4: far %5, struck %6 (%7 %, "
                       "on their own line %16), "
                       "together %8; clicks missed %9, lines through transformers %10; "
                       "regime %11: items %12, outside %13, labels %14, far %15")
                   .arg(items).arg(outside).arg(barsOver).arg(labels).arg(far).arg(struck)
                   .arg(struckShare(), 0, 'f', 1).arg(together).arg(clickMissed).arg(throughTransformer)
                   .arg(regimes).arg(regimeItems).arg(regimeOutside).arg(regimeLabels).arg(regimeFar)
                   .arg(onOwnLine)
               + QString(", value labels %1: over another %2, with every value more than 40 from "
                         "their transformer %12 (nearer another %13); symbols over another %3, crossings %4; "
                         "edits %5: lines added %6, on another item %7; nodes deleted %8, unsaid %9; "
                         "redrawn %10, over another %11")
                     .arg(regimeValueLabels).arg(regimeOverlaps).arg(symbolsOver).arg(crossings)
                     .arg(edits).arg(linesAdded).arg(addedOnOther).arg(nodesDeleted).arg(nodesUnsaid)
                     .arg(redrawn).arg(redrawnOver).arg(regimeStacked).arg(regimeAstray)
               + QString("; transformers nearer another node's bar %1, without a lead to their own %2; "
                         "regime line labels more than 40 from their line %3, without a lead to it %4")
                     .arg(astray).arg(unled).arg(regimeLineFar).arg(regimeLineUnled)
               + QString("; regime value labels over a bar %1, over a symbol %2; saves refused %3")
                     .arg(regimeOverBar).arg(regimeOverSymbol).arg(unsaved);
    }
};

// What of a list of findings is a fault: not a label struck through or run
// together with another, a line across another or through a transformer
// (counted, not ruled out).
inline QStringList faultsOf(const QStringList &what)
{
    QStringList out;
    for (const QString &w : what)
        if (!w.contains(" struck through") && !w.contains(" against label ") && !w.contains(" across line ")
            && !(w.startsWith("line ") && w.contains(" through transformer ")))
            out << w;
    return out;
}

// ---- geometry --------------------------------------------------------------

inline QVector<QLineF> runsOf(const QGraphicsItem *item, const QVector<QPointF> &pts)
{
    QVector<QLineF> runs;
    for (int i = 0; i + 1 < pts.size(); ++i)
        runs << QLineF(item->mapToScene(pts[i]), item->mapToScene(pts[i + 1]));
    return runs;
}

inline QVector<QLineF> runsOf(const VLKL_Item *line) { return runsOf(line, line->points()); }

inline bool crosses(const QLineF &l, const QRectF &r) { return runMeetsRect(l, r); }

inline double pointRect(const QPointF &p, const QRectF &r)
{
    const double dx = qMax(qMax(r.left() - p.x(), 0.0), p.x() - r.right());
    const double dy = qMax(qMax(r.top() - p.y(), 0.0), p.y() - r.bottom());
    return std::hypot(dx, dy);
}

inline double rectRect(const QRectF &a, const QRectF &b)
{
    const double dx = qMax(qMax(b.left() - a.right(), 0.0), a.left() - b.right());
    const double dy = qMax(qMax(b.top() - a.bottom(), 0.0), a.top() - b.bottom());
    return std::hypot(dx, dy);
}

// How much nearer to another node's bar than to its own a transformer
// stands (it would seem that node's); 0 when none is nearer.
inline double nearerAnother(const QGraphicsScene *s, const BusItem *node, const Transf2 *tr)
{
    const double own = rectRect(tr->sceneBoundingRect(), node->sceneBoundingRect());
    double most = 0;
    for (QGraphicsItem *i : s->items(tr->sceneBoundingRect().adjusted(-own, -own, own, own)))
        if (auto *b = qgraphicsitem_cast<BusItem *>(i))
            if (b != node && b->isVisible())
                most = qMax(most, own - rectRect(tr->sceneBoundingRect(), b->sceneBoundingRect()));
    return most;
}

// Is the transformer joined to its node's bar by a visible lead: from its
// high side's terminal to a point on the bar?
inline bool ledToBar(const Transf2 *tr, const BusItem *node)
{
    const QGraphicsLineItem *lead = tr->lead();
    if (!lead || !lead->isVisible() || lead->line().isNull())
        return false;
    const QPointF from = lead->mapToScene(lead->line().p1()), to = lead->mapToScene(lead->line().p2());
    const QPointF terminal = tr->mapToScene(tr->figure().hvLead.p1());
    const QRectF bar = node->mapRectToScene(node->rect());
    return QLineF(from, terminal).length() < 0.5 && bar.adjusted(-0.5, -0.5, 0.5, 0.5).contains(to);
}

inline double pointSegment(const QPointF &p, const QLineF &s)
{
    const QPointF d = s.p2() - s.p1();
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - s.p1(), d) / len2, 1.0) : 0.0;
    return QLineF(p, s.p1() + t * d).length();
}

// Distance of a rectangle from a polyline (0 where they meet).
inline double rectRuns(const QRectF &r, const QVector<QLineF> &runs)
{
    double d = 1e18;
    const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    for (const QLineF &run : runs) {
        if (crosses(run, r))
            return 0;
        d = qMin(d, qMin(pointRect(run.p1(), r), pointRect(run.p2(), r)));
        for (const QPointF &c : corners)
            d = qMin(d, pointSegment(c, run));
    }
    return d;
}

// Two labels overlap, or stand side by side less than 4 units apart.
inline bool together(const QRectF &a, const QRectF &b)
{
    // the text itself, without the one-unit margin of the bounding rectangle
    const QRectF ta = a.adjusted(1, 1, 0, 0), tb = b.adjusted(1, 1, 0, 0);
    if (ta.intersects(tb))
        return true;
    const double overlapY = qMin(ta.bottom(), tb.bottom()) - qMax(ta.top(), tb.top());
    const double gapX = qMax(tb.left() - ta.right(), ta.left() - tb.right());
    return overlapY > 0.5 * qMin(ta.height(), tb.height()) && gapX < 4;
}

// Two runs cross away from their ends (lines meeting at a node's bar do not
// count).
inline bool runsCross(const QLineF &a, const QLineF &b)
{
    QPointF at;
    if (a.intersects(b, &at) != QLineF::BoundedIntersection)
        return false;
    for (const QPointF &end : {a.p1(), a.p2(), b.p1(), b.p2()})
        if (QLineF(at, end).length() < 3)
            return false;
    return true;
}

// Does run a lie along run b: less than 3 apart, at most 10 degrees from
// it, side by side for more than 5 units?
inline bool runsAlong(const QLineF &a, const QLineF &b)
{
    if (a.length() < 1 || b.length() < 1)
        return false;
    const double angle = std::fmod(std::abs(a.angleTo(b)), 180.0);
    if (angle > 10 && angle < 170)
        return false;
    const QPointF d = (b.p2() - b.p1()) / b.length();
    auto along = [&](const QPointF &p) { return QPointF::dotProduct(p - b.p1(), d); };
    const double lo = qMax(0.0, qMin(along(a.p1()), along(a.p2())));
    const double hi = qMin(b.length(), qMax(along(a.p1()), along(a.p2())));
    if (hi - lo <= 5)
        return false;
    // the part of a beside b, sampled
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double x = lo + (hi - lo) * t;
        const QPointF onB = b.p1() + d * x;
        if (pointSegment(onB, a) >= 3)
            return false;
    }
    return true;
}

// Does a run pass through the two circles of a transformer's symbol?
inline bool throughSymbol(const QLineF &run, const Transf2 *t)
{
    const int w = t->m_Width, h = t->m_Height;
    QPainterPath circles;
    circles.addEllipse(QRectF(0, h / 8, w - 2, w - 2));
    circles.addEllipse(QRectF(0, int(0.36 * h), w - 2, w - 2));
    circles.setFillRule(Qt::WindingFill);
    QPainterPath path;
    path.moveTo(run.p1());
    path.lineTo(run.p2());
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    return t->sceneTransform().map(circles).intersects(stroker.createStroke(path));
}

// The circles of a transformer's symbol, in scene coordinates.
inline QPainterPath symbolCircles(const Transf2 *t)
{
    const int w = t->m_Width, h = t->m_Height;
    QPainterPath circles;
    circles.addEllipse(QRectF(0, h / 8, w - 2, w - 2));
    circles.addEllipse(QRectF(0, int(0.36 * h), w - 2, w - 2));
    circles.setFillRule(Qt::WindingFill);
    return t->sceneTransform().map(circles);
}

// Does a run cross the lead of a transformer's symbol below its circles
// (to its 0.4 kV side)?
inline bool throughLowerLead(const QLineF &run, const Transf2 *t)
{
    const int w = t->m_Width, h = t->m_Height;
    const QLineF lead(t->mapToScene(QPointF(w / 2 - 1, int(0.85 * h))), t->mapToScene(QPointF(w / 2 - 1, h)));
    QPointF at;
    return run.intersects(lead, &at) == QLineF::BoundedIntersection;
}

// The lines through the circles of a transformer's symbol.
inline QStringList linesThroughCircles(QGraphicsScene *s, const Transf2 *t)
{
    QStringList out;
    for (QGraphicsItem *i : s->items(t->sceneBoundingRect()))
        if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i))
            if (l->isVisible())
                for (const QLineF &run : runsOf(l))
                    if (throughSymbol(run, t)) {
                        out << l->m_SectionKey;
                        break;
                    }
    return out;
}

// The labels whose text lies over the circles of a transformer's symbol.
inline QStringList labelsOverCircles(QGraphicsScene *s, const Transf2 *t)
{
    QStringList out;
    const QPainterPath circles = symbolCircles(t);
    for (QGraphicsItem *i : s->items(t->sceneBoundingRect()))
        if (auto *l = qgraphicsitem_cast<TextParam *>(i))
            if (l->isVisible() && circles.intersects(l->sceneBoundingRect().adjusted(1, 1, 0, 0)))
                out << l->m_Lines.value(0);
    return out;
}

// A right click on the middle of each circle of a transformer's symbol, at
// the view's zoom: the clicks that reach something else.
inline int symbolClicksMissed(QGraphicsView *v, Transf2 *t, int *clicks = nullptr)
{
    const int w = t->m_Width, h = t->m_Height;
    const double r = (w - 2) / 2.0;
    int missed = 0;
    for (const QPointF &c : {QPointF(r, h / 8 + r), QPointF(r, int(0.36 * h) + r)}) {
        if (clicks)
            ++*clicks;
        if (SchemeHit::itemAt(v->scene(), t->mapToScene(c), v->transform().m11(), Qt::RightButton) != t)
            ++missed;
    }
    return missed;
}

// ---- the editor ------------------------------------------------------------

// The counts of an editor's picture as it stands (its view's range and
// navigation picture included).
inline Counts measureEditor(SchemeEditorWindow *w)
{
    Counts c;
    c.objects = 1;
    SchemeScene *s = w->scene();
    const QRectF range = w->m_pView->sceneRect().intersected(navigationArea(w->m_pView));
    QVector<BusItem *> nodes;
    QVector<VLKL_Item *> lines;
    QVector<Transf2 *> trs;
    QVector<TextParam *> labels;
    QHash<QString, BusItem *> nodeByKey;
    QHash<QString, Transf2 *> trByKey;
    QHash<QString, VLKL_Item *> lineByKey;
    for (QGraphicsItem *i : s->items()) {
        if (!i->isVisible())
            continue;
        if (auto *b = qgraphicsitem_cast<BusItem *>(i)) {
            nodes << b;
            nodeByKey.insert(b->m_NodeKey, b);
        } else if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i)) {
            lines << l;
            lineByKey.insert(l->m_SectionKey, l);
        } else if (auto *t = qgraphicsitem_cast<Transf2 *>(i)) {
            trs << t;
            trByKey.insert(t->m_SectionKey, t);
        } else if (auto *t = qgraphicsitem_cast<TextParam *>(i)) {
            labels << t;
        } else {
            continue;
        }
        ++c.items;
        if (!range.contains(i->sceneBoundingRect())) {
            ++c.outside;
            c.what << QString("item of type %1 outside the view's range").arg(i->type());
        }
    }
    // the node of every transformer
    QHash<const Transf2 *, QString> trNode;
    for (Transf2 *t : qAsConst(trs)) {
        const int row = s->rowOfKey(t->m_SectionKey);
        if (row >= 0)
            trNode.insert(t, s->m_Rows[row].value(s->table().colStart));
    }
    auto bodyOf = [](const QGraphicsItem *i, double in) {
        return i->sceneBoundingRect().adjusted(in, in, -in, -in);
    };
    // bars and transformers over another node's
    QSet<QPair<QString, QString>> over;
    auto overPair = [&](const QString &a, const QString &b, const QString &what) {
        const auto pair = a < b ? qMakePair(a, b) : qMakePair(b, a);
        if (!over.contains(pair)) {
            over.insert(pair);
            c.what << what;
        }
    };
    for (BusItem *b : qAsConst(nodes)) {
        for (QGraphicsItem *i : s->items(bodyOf(b, 0.5)))
            if (auto *o = qgraphicsitem_cast<BusItem *>(i))
                if (o != b && o->isVisible())
                    overPair(b->m_NodeKey, o->m_NodeKey,
                             "bar of node " + b->m_NodeKey + " over node " + o->m_NodeKey);
        // a right click on the middle of its mark reaches it
        QGraphicsItem *top = s->itemAt(b->sceneBoundingRect().center(), QTransform());
        if (top && top->parentItem() == b)
            top = b;
        if (top != b) {
            ++c.clickMissed;
            c.what << "click on node " + b->m_NodeKey + " misses it";
        }
    }
    for (Transf2 *t : qAsConst(trs)) {
        const QString own = trNode.value(t);
        const QRectF body = bodyOf(t, 1);
        for (QGraphicsItem *i : s->items(body)) {
            if (!i->isVisible())
                continue;
            if (auto *o = qgraphicsitem_cast<BusItem *>(i)) {
                if (o->m_NodeKey != own)
                    overPair(own, o->m_NodeKey,
                             "transformer " + t->m_SectionKey + " of node " + own + " over node "
                                 + o->m_NodeKey);
            } else if (auto *o = qgraphicsitem_cast<Transf2 *>(i)) {
                const QString other = trNode.value(o);
                if (o != t && other != own)
                    overPair(own, other,
                             "transformer " + t->m_SectionKey + " of node " + own
                                 + " over transformer " + o->m_SectionKey + " of node " + other);
            } else if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i)) {
                for (const QLineF &run : runsOf(l))
                    if (throughSymbol(run, t)) {
                        ++c.throughTransformer;
                        c.what << "line " + l->m_SectionKey + " through transformer "
                                      + t->m_SectionKey;
                        break;
                    }
            }
        }
    }
    c.barsOver = over.size();
    // transformers nearer another node's bar than their own: each joined to
    // its own by a lead
    for (Transf2 *t : qAsConst(trs)) {
        const BusItem *own = nodeByKey.value(trNode.value(t));
        if (!own || nearerAnother(s, own, t) <= 0)
            continue;
        ++c.astray;
        if (!ledToBar(t, own)) {
            ++c.unled;
            c.what << "transformer " + t->m_SectionKey + " nearer another node's bar, no lead to node "
                          + own->m_NodeKey;
        }
    }
    // transformer symbols over another's, the node's own included
    for (Transf2 *t : qAsConst(trs))
        for (QGraphicsItem *i : s->items(bodyOf(t, 1)))
            if (auto *o = qgraphicsitem_cast<Transf2 *>(i))
                if (o != t && o->isVisible() && t < o && bodyOf(o, 1).intersects(bodyOf(t, 1))) {
                    ++c.symbolsOver;
                    c.what << "transformer " + t->m_SectionKey + " over transformer " + o->m_SectionKey;
                }
    // lines crossing another
    for (VLKL_Item *l : qAsConst(lines)) {
        const QVector<QLineF> mine = runsOf(l);
        for (QGraphicsItem *i : s->items(l->sceneBoundingRect()))
            if (auto *o = qgraphicsitem_cast<VLKL_Item *>(i)) {
                if (!(l < o) || !o->isVisible())
                    continue;
                bool cross = false;
                for (const QLineF &a : mine)
                    for (const QLineF &b : runsOf(o))
                        cross = cross || runsCross(a, b);
                if (cross) {
                    ++c.crossings;
                    c.what << "line " + l->m_SectionKey + " across line " + o->m_SectionKey;
                }
            }
    }
    // labels
    for (TextParam *t : qAsConst(labels)) {
        ++c.labels;
        const QRectF r = t->sceneBoundingRect();
        const QString name = t->m_Lines.value(0);
        double d = -1;
        if (t->m_Kind == SchemeKind::Node) {
            if (BusItem *b = nodeByKey.value(t->m_OwnerKey))
                d = rectRect(r, b->sceneBoundingRect());
        } else if (t->m_Kind == SchemeKind::Transformer) {
            if (Transf2 *o = trByKey.value(t->m_OwnerKey))
                d = rectRect(r, o->sceneBoundingRect());
        } else if (VLKL_Item *l = lineByKey.value(t->m_OwnerKey)) {
            d = rectRuns(r, runsOf(l));
        }
        if (d > 40) {
            ++c.far;
            c.what << QString("label %1 %2 from its item").arg(name).arg(d, 0, 'f', 0);
        }
        bool hit = false, near = false, own = false;
        for (QGraphicsItem *i : s->items(r.adjusted(-5, -1, 5, 1))) {
            if (!i->isVisible() || i == t)
                continue;
            if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i)) {
                const bool mine = t->m_Kind == SchemeKind::Section && l->m_SectionKey == t->m_OwnerKey;
                if (!hit || (mine && !own))
                    for (const QLineF &run : runsOf(l))
                        if (crosses(run, r)) {
                            hit = true;
                            own = own || mine;
                            break;
                        }
            } else if (auto *o = qgraphicsitem_cast<TextParam *>(i)) {
                if (!near && together(r, o->sceneBoundingRect())) {
                    near = true;
                    c.what << "label " + name + " against label " + o->m_Lines.value(0);
                }
            }
        }
        if (hit) {
            ++c.struck;
            c.onOwnLine += own;
            c.what << "label " + name + (own ? " struck through by its own line" : " struck through");
        }
        c.together += near;
    }
    return c;
}

// Where measureCase puts a picture of each editor's scene, named by the seed
// of its additions (<seed>-before.png, <seed>-after.png); none when empty.
inline QString &pictureFolder()
{
    static QString folder;
    return folder;
}

inline void savePicture(QGraphicsView *v, const QString &name)
{
    if (pictureFolder().isEmpty())
        return;
    QGraphicsScene *s = v->scene();
    const QRectF r = v->sceneRect();
    QImage image(r.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    s->render(&p, QRectF(image.rect()), r);
    p.end();
    QString file = name;
    file.replace(QRegularExpression("[^\\w.-]+"), "_");
    image.save(pictureFolder() + "/" + file + ".png");
}

// ---- the regime display ----------------------------------------------------

// The scene rectangles of a value label's lines as drawn: each line as wide
// as its text, one line step high.
inline QVector<QRectF> valueTextRects(const TextMS *t)
{
    QVector<QRectF> out;
    const QFontMetricsF fm(t->m_Font);
    const int h = int(t->m_LineHeight);
    for (int i = 0; i < t->m_TextLines.size(); ++i) {
        const double w = fm.horizontalAdvance(t->m_TextLines[i]);
        if (w > 0)
            out << t->sceneTransform().mapRect(QRectF(0, i * h, w, h));
    }
    return out;
}

// Pairs of value labels whose texts cover each other.
inline int valueOverlaps(const QVector<TextMS *> &labels, QStringList *what)
{
    QVector<QVector<QRectF>> rects;
    QVector<QRectF> boxes;
    for (const TextMS *t : labels) {
        rects << valueTextRects(t);
        QRectF box;
        for (const QRectF &r : qAsConst(rects.last()))
            box |= r;
        boxes << box;
    }
    int n = 0;
    for (int a = 0; a < labels.size(); ++a)
        for (int b = a + 1; b < labels.size(); ++b) {
            if (!boxes[a].adjusted(0.5, 0.5, -0.5, -0.5).intersects(boxes[b]))
                continue;
            bool cover = false;
            for (const QRectF &ra : rects[a])
                for (const QRectF &rb : rects[b])
                    cover = cover || ra.adjusted(0.5, 0.5, -0.5, -0.5).intersects(rb);
            if (cover) {
                ++n;
                if (what)
                    *what << "value label \"" + labels[a]->m_TextLines.join(" / ") + "\" over \""
                                 + labels[b]->m_TextLines.join(" / ") + "\"";
            }
        }
    return n;
}

// The counts of a regime display in the views it offers, first with the
// values it starts with, then with every value of the chooser in the
// maximum regime and the energy view: every item within the view's range
// and its navigation picture, every value label of a transformer within 40
// units of it, no value label over another.
inline Counts measureRegime(CRegimShow *w, const QString &picture = QString())
{
    Counts c;
    c.regimes = 1;
    struct Pass {
        int view;
        bool all;   // every value of the chooser
    };
    const Pass passes[] = {{0, false}, {1, false}, {2, false}, {3, false}, {0, true}, {2, true}};
    for (const Pass &pass : passes) {
        if (pass.all && !w->m_ShowParams.contains("DU")) {
            // chosen as the user does: the boxes ticked, "Обновить схему"
            CparamShow *chooser = w->m_pParamShow;
            for (QCheckBox *box : {chooser->ui.checkLin_P, chooser->ui.check_DP, chooser->ui.checkLin_I,
                                   chooser->ui.checkLin_dU})
                box->setChecked(true);
            chooser->ui.CheckParamButton->click();
        }
        if (w->ui.m_pVidCombo->currentIndex() != pass.view)
            w->ui.m_pVidCombo->setCurrentIndex(pass.view);
        QApplication::processEvents();   // drawn: the labels measured as painted
        const int view = pass.view;
        if (!picture.isEmpty())
            savePicture(w->ui.m_pView,
                        QString("%1-view%2%3").arg(picture).arg(view).arg(pass.all ? "-all" : ""));
        const QRectF range =
            w->ui.m_pView->sceneRect().intersected(navigationArea(w->ui.m_pView));
        QVector<TextMS *> labels;
        for (QGraphicsItem *i : w->m_pScene->items()) {
            ++c.regimeItems;
            if (!range.contains(i->sceneBoundingRect())) {
                ++c.regimeOutside;
                c.what << QString("regime item of type %1 outside the view's range").arg(i->type());
            }
            if (auto *t = dynamic_cast<TextMS *>(i))
                labels << t;
        }
        c.regimeValueLabels += labels.size();
        QStringList over;
        c.regimeOverlaps += valueOverlaps(labels, &over);
        for (const QString &o : qAsConst(over))
            c.what << QString("view %1%2: %3").arg(view).arg(pass.all ? " (all values)" : "").arg(o);
        // value labels over a node's bar or a transformer's symbol as drawn
        // (the bar's rectangle, the symbol's width and height)
        for (TextMS *t : qAsConst(labels)) {
            const QGraphicsItem *bar = nullptr, *symbol = nullptr;
            for (const QRectF &r : valueTextRects(t)) {
                const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
                for (QGraphicsItem *i : w->m_pScene->items(in, Qt::IntersectsItemBoundingRect)) {
                    if (!bar && i->type() == BussItem::Type
                        && i->mapRectToScene(static_cast<BussItem *>(i)->rect()).intersects(in))
                        bar = i;
                    if (!symbol && i->type() == Transf2s::Type
                        && i->mapRectToScene(QRectF(0, 0, static_cast<Transf2s *>(i)->m_Width,
                                                    static_cast<Transf2s *>(i)->m_Height))
                               .intersects(in))
                        symbol = i;
                }
            }
            const QString where = QString("view %1%2: value label \"%3\" over ")
                                      .arg(view).arg(pass.all ? " (all values)" : "").arg(t->m_TextLines.join(" / "));
            if (bar) {
                ++c.regimeOverBar;
                c.what << where + "bar " + static_cast<const BussItem *>(bar)->m_ItemKey;
            }
            if (symbol) {
                ++c.regimeOverSymbol;
                c.what << where + "symbol " + static_cast<const Transf2s *>(symbol)->m_ItemKey;
            }
        }
        // a transformer's value label: the one nearest to it of those the
        // window made for it (the label of its section's key)
        QHash<QString, TextMS *> byOwner;
        for (TextMS *t : qAsConst(labels))
            byOwner.insert(t->data(0).toString(), t);
        QVector<Transf2s *> transformers;
        for (QGraphicsItem *i : w->m_pScene->items())
            if (auto *t = dynamic_cast<Transf2s *>(i))
                transformers << t;
        for (Transf2s *t : qAsConst(transformers)) {
            if (t->m_HideLabel != 0 || t->m_Index < 0)
                continue;
            TextMS *label = byOwner.value("T" + t->m_ItemKey);
            if (!label) {
                // labels carry no owner: the one at the place the item gives
                for (TextMS *l : qAsConst(labels))
                    if (l->pos() == QPointF(t->m_LabelX, t->m_LabelY))
                        label = l;
            }
            if (!label)
                continue;
            ++c.regimeLabels;
            QRectF text;
            for (const QRectF &r : valueTextRects(label))
                text |= r;
            const double d = rectRect(text, t->sceneBoundingRect());
            if (d <= 40)
                continue;
            if (!pass.all) {
                ++c.regimeFar;
                c.what << QString("regime label %1 %2 from its item").arg(label->m_TextLines.value(0)).arg(d, 0, 'f', 0);
                continue;
            }
            // five lines stacked under a neighbour's: still nearest to its own
            ++c.regimeStacked;
            for (Transf2s *o : qAsConst(transformers))
                if (o != t && rectRect(text, o->sceneBoundingRect()) < d) {
                    ++c.regimeAstray;
                    c.what << QString("regime label %1 nearer transformer %2 than its own %3")
                                  .arg(label->m_TextLines.value(0), o->m_ItemKey, t->m_ItemKey);
                    break;
                }
        }
        // a line's value label more than 40 from its line: joined to it by a
        // lead from its text to a point of the line
        QHash<QString, VLKLs_Item *> lineByKey;
        for (QGraphicsItem *i : w->m_pScene->items())
            if (auto *l = dynamic_cast<VLKLs_Item *>(i))
                lineByKey.insert("L" + l->m_ItemKey, l);
        for (TextMS *label : qAsConst(labels)) {
            VLKLs_Item *line = lineByKey.value(label->data(0).toString());
            if (!line)
                continue;
            QVector<QLineF> runs;
            const QPainterPath path = line->path();
            for (int i = 0; i + 1 < path.elementCount(); ++i)
                runs << QLineF(line->mapToScene(QPointF(path.elementAt(i).x, path.elementAt(i).y)),
                               line->mapToScene(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y)));
            QRectF text;
            for (const QRectF &r : valueTextRects(label))
                text |= r;
            if (rectRuns(text, runs) <= 40)
                continue;
            ++c.regimeLineFar;
            const QGraphicsLineItem *lead = label->lead();
            bool led = false;
            if (lead && lead->isVisible()) {
                const QPointF from = lead->mapToScene(lead->line().p1()), to = lead->mapToScene(lead->line().p2());
                double onLine = 1e18;
                for (const QLineF &run : qAsConst(runs))
                    onLine = qMin(onLine, pointSegment(to, run));
                led = onLine < 0.5 && pointRect(from, text) < 0.5;
            }
            if (!led) {
                ++c.regimeLineUnled;
                c.what << QString("view %1%2: line label %3 %4 from its line, no lead")
                              .arg(view).arg(pass.all ? " (all values)" : "")
                              .arg(label->m_TextLines.value(0)).arg(rectRuns(text, runs), 0, 'f', 0);
            }
        }
    }
    w->ui.m_pVidCombo->setCurrentIndex(0);
    return c;
}

// ---- the cases -------------------------------------------------------------

struct Case {
    QString name;
    SchemeObject object;   // four keys: a feeder, five: a 0.4 kV line
    bool line04() const { return object.keys.size() == 5; }
};

inline int column(const QStringList &attrs, const char *name) { return attrs.indexOf(name); }

// The nominal voltage of every centre of the working directory.
inline QHash<QString, double> centreVoltages()
{
    QHash<QString, double> u;
    const int col = column(attrZP, "unom");
    for (const QStringList &r : ReadShablonXML("zentr", attrZP, "ZP"))
        u.insert(r.mid(0, 3).join('/'), r.value(col).toDouble());
    return u;
}

// Every feeder and every 0.4 kV line of the working directory; lines only
// when they have sections, unless all is asked for.
inline QVector<Case> casesOfModel(bool linesWithoutSections = false)
{
    const QHash<QString, double> unom = centreVoltages();
    QVector<Case> cases;
    for (const QStringList &f : ReadShablonXML("fider", attrFid, "FIDER")) {
        Case k;
        k.name = f.value(column(attrFid, "name"));
        k.object.keys = f.mid(0, 4);
        k.object.unom = unom.value(f.mid(0, 3).join('/'), 10);
        k.object.names = QStringList{"РЭС", "ПС", k.name};
        cases << k;
    }
    QSet<QString> withSections;
    for (const QStringList &r : ReadShablonXML("uch_04", attrUch04, "UCH_04"))
        withSections.insert(r.mid(0, 5).join('/'));
    for (const QStringList &l : ReadShablonXML("fider04", attrFid04, "FID04")) {
        if (!linesWithoutSections && !withSections.contains(l.mid(0, 5).join('/')))
            continue;
        Case k;
        k.name = l.value(column(attrFid04, "nazv"));
        k.object.keys = l.mid(0, 5);
        k.object.unom = unom.value(l.mid(0, 3).join('/'), 10);
        k.object.names = QStringList{"РЭС", "ПС", "ф. " + l.value(3)};
        cases << k;
    }
    return cases;
}

// ---- generated schemes (added to the model of the working directory) ----

// Rows appended to a table of the working directory.
struct Table {
    const char *file;
    const QStringList &attrs;
    const char *elem, *root;
    void append(const TableRows &rows) const
    {
        TableRows all = ReadShablonXML(file, attrs, elem);
        all += rows;
        saveShablonXML(file, attrs, elem, root, all, true);
    }
};

// An object of feeder 1/1/1 (nfid) or of its feeder 1 (nlin: keys 1/1/1/1
// and the number), named name, with these sections.
inline Case addObject(const QString &number, const QString &name, const TableRows &rows, bool line04)
{
    const QStringList &attrs = line04 ? attrFid04 : attrFid;
    QStringList o;
    for (int i = 0; i < attrs.size(); ++i)
        o << QString();
    const int keys = line04 ? 4 : 3;
    for (int i = 0; i < keys; ++i)
        o[i] = "1";
    o[keys] = number;
    o[column(attrs, line04 ? "nazv" : "name")] = name;
    if (line04) {
        Table{"fider04", attrFid04, "FID04", "net10_Fid04"}.append({o});
        Table{"uch_04", attrUch04, "UCH_04", "net10_uch_04"}.append(rows);
    } else {
        Table{"fider", attrFid, "FIDER", "net10_fider"}.append({o});
        Table{"uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid"}.append(rows);
    }
    Case k;
    k.name = name;
    k.object = line04 ? ef::line04(number, 10) : ef::feeder(number, 10);
    if (!line04)
        k.object.names = QStringList{"РЭС", "ПС", name};
    return k;
}

inline Case addFeeder(const QString &nfid, const QString &name, const TableRows &rows)
{
    return addObject(nfid, name, rows, false);
}

inline Case addLine(const QString &nlin, const QString &name, const TableRows &rows)
{
    return addObject(nlin, name, rows, true);
}

// Sections of generated feeders: lines and transformers with brands of the
// demo catalogues.
struct FeederRows {
    explicit FeederRows(const QString &n) : nfid(n) {}
    QString nfid;
    TableRows rows;
    int key = 1;
    void line(int a, int b)
    {
        rows << ef::uchFid(nfid, QString("Уч. %1-%2").arg(a).arg(b), QString::number(a),
                           QString::number(b), "1", "АС-50", "1.000", QString::number(key++));
    }
    void tr(int node)
    {
        const QString k = QString::number(key++);
        QStringList r = ef::uchFid(nfid, "ТП-" + k, QString::number(node),
                                   QString::number(50000 + key), "2", "ТМ-250/10", "", k);
        r[11] = "3";   // tip_nagr
        rows << r;
    }
};

// A 0.4 kV line of the sections given (from pole, to pole; a "to" of 100 or
// more is a house input, 15 long, the others trunk sections 40 long).
inline Case line04Case(const QString &nlin, const QString &name, const QVector<QPair<int, int>> &sections)
{
    TableRows rows;
    int key = 1;
    for (const auto &sec : sections) {
        const bool input = sec.second >= 100;
        const QString text = input ? QString("Ввод в дом %1-%2").arg(sec.first).arg(sec.second % 100)
                                   : QString("Магистраль, оп. %1-%2").arg(sec.first).arg(sec.second);
        QStringList r = ef::uch04(nlin, text, QString::number(sec.first), QString::number(sec.second), "А-50",
                                  "А-35", input ? "15" : "40", QString::number(key++));
        r[11] = "0";
        rows << r;
    }
    return addLine(nlin, name, rows);
}

// A fan of house inputs: a trunk of poles, each with the same number of
// inputs.
inline Case fanCase(const QString &nlin, int poles, int inputs)
{
    QVector<QPair<int, int>> fan;
    int input = 100;
    for (int i = 1; i <= poles; ++i) {
        fan << qMakePair(i - 1, i);
        for (int k = 0; k < inputs; ++k)
            fan << qMakePair(i, ++input);
    }
    return line04Case(nlin, QString("Веер вводов %1 x %2").arg(poles).arg(inputs), fan);
}


// The generated schemes, added to the model: a feeder with branches, a
// parallel circuit, twelve transformers at one node and a part of its own; a
// chain with a transformer at every node; neighbouring nodes with many
// transformers each; three islands; a 40-section 0.4 kV line.
inline QVector<Case> addGeneratedSchemes(quint32 seed)
{
    QVector<Case> cases;
    QRandomGenerator rng(seed);
    {
        FeederRows f("21");
        const int n = 30 + int(rng.bounded(40));
        for (int i = 1; i < n; ++i)
            f.line(rng.bounded(4) ? i - 1 : int(rng.bounded(i)), i);
        for (int i = 1; i < n; ++i)
            if (rng.bounded(3) == 0)
                f.tr(i);
        const int many = 1 + int(rng.bounded(n - 1));
        for (int k = 0; k < 12; ++k)
            f.tr(many);
        f.line(0, 1);   // a second circuit
        f.line(1000, 1001);
        f.line(1001, 1002);
        f.line(1001, 1003);
        f.tr(1002);
        cases << addFeeder("21", "Генерир. ветвления", f.rows);
    }
    {
        FeederRows f("22");
        for (int i = 1; i <= 30; ++i) {
            f.line(i - 1, i);
            f.tr(i);
        }
        cases << addFeeder("22", "Генерир. цепочка", f.rows);
    }
    {
        FeederRows f("23");
        for (int i = 1; i <= 6; ++i)
            f.line(i - 1, i);
        f.line(2, 7);
        f.line(7, 8);
        for (int node : {1, 2, 3, 4, 7})
            for (int k = 0; k < 4 + int(rng.bounded(5)); ++k)
                f.tr(node);
        cases << addFeeder("23", "Генерир. много ТП", f.rows);
    }
    {
        FeederRows f("24");
        for (int part = 0; part < 3; ++part) {
            const int base = part * 100;
            for (int i = 1; i <= 6; ++i)
                f.line(base + (rng.bounded(3) ? i - 1 : int(rng.bounded(i))), base + i);
            for (int i = 1; i <= 6; i += 2)
                f.tr(base + i);
        }
        cases << addFeeder("24", "Генерир. острова", f.rows);
    }
    {
        TableRows rows;
        int key = 1;
        for (int i = 1; i <= 40; ++i) {
            const int from = rng.bounded(5) ? i - 1 : int(rng.bounded(i));
            const QString name = QString(from == i - 1 ? "Магистраль, оп. %1-%2" : "Отпайка, оп. %1-%2")
                                     .arg(from * 3 + 1)
                                     .arg(i * 3 + 1);
            rows << ef::uch04("40", name, QString::number(from), QString::number(i), "А-50", "А-35",
                              "40", QString::number(key++));
        }
        for (QStringList &r : rows)
            r[11] = "0";
        cases << addLine("40", "Генерир. 40 участков 0,4 кВ", rows);
    }
    // 0.4 kV fans: several one-section branches (house inputs) from the
    // poles of a trunk; side branches of a few sections with inputs of their
    // own
    auto line04 = [&](const QString &nlin, const QString &name, const QVector<QPair<int, int>> &sections) {
        cases << line04Case(nlin, name, sections);
    };
    {
        QVector<QPair<int, int>> fan;
        int input = 100;
        const int poles = 5 + int(rng.bounded(4));
        for (int i = 1; i <= poles; ++i) {
            fan << qMakePair(i - 1, i);
            for (int k = 0; k < 2 + int(rng.bounded(4)); ++k)
                fan << qMakePair(i, ++input);
        }
        line04("41", "Генерир. веер вводов 0,4 кВ", fan);
    }
    {
        QVector<QPair<int, int>> side;
        int input = 100, pole = 10;
        for (int i = 1; i <= 9; ++i) {
            side << qMakePair(i - 1, i);
            if (rng.bounded(3) == 0)
                side << qMakePair(i, ++input);
            if (rng.bounded(2) == 0) {
                // a side branch of 1 to 4 sections, inputs along it
                int at = i;
                for (int k = 0; k < 1 + int(rng.bounded(4)); ++k) {
                    side << qMakePair(at, ++pole);
                    at = pole;
                    if (rng.bounded(2) == 0)
                        side << qMakePair(at, ++input);
                }
            }
        }
        line04("42", "Генерир. боковые ветви 0,4 кВ", side);
    }
    return cases;
}

// ---- editing ---------------------------------------------------------------

// n seeded additions from the node menu at random nodes: "Добавить линию",
// in the feeder editor "Добавить трансформатор" about every other time; c
// counts the lines added and those whose new node or line lies on another
// item.
inline void randomAdditions(SchemeEditorWindow *w, quint32 seed, int n, Counts *c = nullptr);

// ---- edits with the mouse --------------------------------------------------

// An editor's view worked as the user does: items shown, pressed, dragged.
struct Hand {
    explicit Hand(SchemeEditorWindow *win) : w(win), s(win->scene()), v(win->m_pView), mouse{win->m_pView} {}
    SchemeEditorWindow *w;
    SchemeScene *s;
    QGraphicsView *v;
    em::Mouse mouse;

    QPoint pixel(const QPointF &at) const
    {
        const QPointF p = v->viewportTransform().map(at);
        return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
    }
    // The scene point shown in the middle of the view; its pixel.
    QPoint show(const QPointF &at)
    {
        v->centerOn(at);
        QApplication::processEvents();
        return pixel(at);
    }
    void click(const QPoint &p)
    {
        mouse.send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        mouse.send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        mouse.send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
    // The items of the scene's objects of a type, in the order of the list.
    template <class T> QVector<T *> all() const
    {
        QVector<T *> out;
        for (const SORTED_OBJECT_INF *o : s->m_Objects)
            if (auto *i = qgraphicsitem_cast<T *>(o->item))
                if (i->scene() == s)
                    out << i;
        return out;
    }
    // A button of a node's menu ("AddLineButton", "AddTpButton") pressed
    // after a right click on the middle of its bar; false when the menu did
    // not open for the node.
    bool nodeCommand(BusItem *node, const char *button)
    {
        mouse.rightClick(show(node->sceneBoundingRect().center()));
        QWidget *menu = QApplication::activePopupWidget();
        auto *b = menu ? menu->findChild<QPushButton *>(button) : nullptr;
        if (!b || s->m_pMenuNode != node) {
            em::closePopups(s);
            return false;
        }
        b->click();
        QApplication::processEvents();
        return true;
    }
    // The item alone selected by a click at a point of it.
    bool select(QGraphicsItem *item, const QPointF &at)
    {
        click(show(at));
        return s->selectedItems() == QList<QGraphicsItem *>{item};
    }
    // "Обновить", answered yes.
    void update()
    {
        if (auto *r = dynamic_cast<UiRecorder *>(uiHandler()))
            r->answers = {false};
        w->UpdateButton->click();
        QApplication::processEvents();
    }
};

// What a node and a line just added lie on: another node's bar, a line or
// a transformer under the node; a node's bar (other than its two nodes'), a
// transformer's symbol the line runs through, a line it runs along.
inline QStringList onOther(SchemeScene *s, BusItem *node, VLKL_Item *line, BusItem *start)
{
    QStringList what;
    const QString name = "new node " + node->m_NodeKey;
    const QRectF bar = node->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    for (QGraphicsItem *i : s->items(bar)) {
        if (i == node || i == line || !i->isVisible() || i->parentItem())
            continue;
        if (auto *b = qgraphicsitem_cast<BusItem *>(i))
            what << name + " on node " + b->m_NodeKey;
        else if (auto *t = qgraphicsitem_cast<Transf2 *>(i))
            what << name + " on transformer " + t->m_SectionKey;
        else if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i)) {
            for (const QLineF &run : runsOf(l))
                if (crosses(run, bar)) {
                    what << name + " on line " + l->m_SectionKey;
                    break;
                }
        }
    }
    // the runs leave the start node's bar first, where its own lines meet
    QVector<QLineF> runs = runsOf(line);
    if (runs.isEmpty())
        return what;
    const QRectF startBar = start->sceneBoundingRect().adjusted(-3, -3, 3, 3);
    QVector<QLineF> away;
    for (const QLineF &r : qAsConst(runs)) {
        if (startBar.contains(r.p1()) && startBar.contains(r.p2()))
            continue;
        QLineF cut = r;
        for (int k = 0; k < 40 && startBar.contains(cut.p1()); ++k)
            cut.setP1(cut.pointAt(qMin(1.0, 1 / qMax(1.0, cut.length()))));
        away << cut;
    }
    const QString lname = "new line " + line->m_SectionKey;
    QRectF span;
    for (const QLineF &r : qAsConst(away))
        span |= QRectF(r.p1(), r.p2()).normalized().adjusted(-4, -4, 4, 4);
    for (QGraphicsItem *i : s->items(span)) {
        if (i == node || i == line || i == start || !i->isVisible() || i->parentItem())
            continue;
        if (auto *b = qgraphicsitem_cast<BusItem *>(i)) {
            for (const QLineF &r : qAsConst(away))
                if (crosses(r, b->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5))) {
                    what << lname + " through node " + b->m_NodeKey;
                    break;
                }
        } else if (auto *t = qgraphicsitem_cast<Transf2 *>(i)) {
            for (const QLineF &r : qAsConst(away))
                if (throughSymbol(r, t) || throughLowerLead(r, t)) {
                    what << lname + " through transformer " + t->m_SectionKey;
                    break;
                }
        } else if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i)) {
            bool along = false;
            for (const QLineF &r : qAsConst(away))
                for (const QLineF &o : runsOf(l))
                    along = along || runsAlong(r, o) || runsAlong(o, r);
            if (along)
                what << lname + " along line " + l->m_SectionKey;
        }
    }
    return what;
}

// The nodes over another node's bar or transformers.
inline QStringList nodeOnOther(SchemeScene *s, BusItem *node)
{
    QStringList what;
    const QRectF bar = node->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    for (QGraphicsItem *i : s->items(bar)) {
        if (i == node || !i->isVisible() || i->parentItem())
            continue;
        if (auto *b = qgraphicsitem_cast<BusItem *>(i))
            what << "node " + node->m_NodeKey + " on node " + b->m_NodeKey;
        else if (auto *t = qgraphicsitem_cast<Transf2 *>(i))
            if (!node->m_Links.contains(t->m_SectionKey)
                && t->sceneBoundingRect().adjusted(1, 1, -1, -1).intersects(bar))
                what << "node " + node->m_NodeKey + " on transformer " + t->m_SectionKey;
    }
    return what;
}

// What a transformer just added at a node lies on: another transformer's
// symbol (the node's own included), another node's bar; what the node's bar
// covers of another node's bar or transformers.
inline QStringList transformerOnOther(SchemeScene *s, BusItem *node, Transf2 *tr)
{
    QStringList what;
    const QRectF body = tr->sceneBoundingRect().adjusted(1, 1, -1, -1);
    for (QGraphicsItem *i : s->items(body)) {
        if (i == tr || !i->isVisible() || i->parentItem())
            continue;
        if (auto *o = qgraphicsitem_cast<Transf2 *>(i)) {
            if (o->sceneBoundingRect().adjusted(1, 1, -1, -1).intersects(body))
                what << "transformer " + tr->m_SectionKey + " on transformer " + o->m_SectionKey;
        } else if (auto *b = qgraphicsitem_cast<BusItem *>(i)) {
            if (b != node)
                what << "transformer " + tr->m_SectionKey + " on node " + b->m_NodeKey;
        }
    }
    return what + nodeOnOther(s, node);
}

// The objects added to the scene's list since it held n of them.
template <class T> T *addedSince(const SchemeScene *s, int n)
{
    for (int i = n; i < s->m_Objects.size(); ++i)
        if (auto *item = qgraphicsitem_cast<T *>(s->m_Objects[i]->item))
            return item;
    return nullptr;
}

inline void randomAdditions(SchemeEditorWindow *w, quint32 seed, int n, Counts *c)
{
    QRandomGenerator rng(seed);
    const bool feeder = w->object().keys.size() == 4;
    SchemeScene *s = w->scene();
    for (int i = 0; i < n; ++i) {
        QVector<BusItem *> nodes;
        for (const SORTED_OBJECT_INF *o : s->m_Objects)
            if (auto *b = qgraphicsitem_cast<BusItem *>(o->item))
                if (b->scene() == s)
                    nodes << b;
        if (nodes.isEmpty())
            return;
        BusItem *b = nodes[int(rng.bounded(nodes.size()))];
        const int code = feeder && rng.bounded(2) ? 1 : 0;
        const int before = s->m_Objects.size();
        w->slot_NodeMenu(QPointF(100, 100), b->m_NodeKey, b);
        w->slot_NodeExec(code);
        QApplication::processEvents();
        auto *added = addedSince<BusItem>(s, before);
        auto *line = addedSince<VLKL_Item>(s, before);
        if (c && code == 0 && added && line) {
            ++c->linesAdded;
            const QStringList on = onOther(s, added, line, b);
            if (!on.isEmpty()) {
                ++c->addedOnOther;
                c->what << QString("line added at node %1: %2").arg(b->m_NodeKey, on.join(", "));
            }
        }
    }
}

// "Добавить линию" at a node through its menu; what the new node and line
// lie on is counted. False when the menu did not open.
inline bool addLineAt(Hand &h, BusItem *node, Counts *c)
{
    const int before = h.s->m_Objects.size();
    if (!h.nodeCommand(node, "AddLineButton"))
        return false;
    auto *added = addedSince<BusItem>(h.s, before);
    auto *line = addedSince<VLKL_Item>(h.s, before);
    if (!added || !line)
        return false;
    ++c->linesAdded;
    const QStringList on = onOther(h.s, added, line, node);
    if (!on.isEmpty()) {
        ++c->addedOnOther;
        c->what << QString("line added at node %1: %2").arg(node->m_NodeKey, on.join(", "));
    }
    return true;
}

// "Обновить" as the user presses it: the nodes it draws anew over another
// node's bar or transformers are counted.
inline void updateCounted(Hand &h, Counts *c)
{
    QSet<QString> drawn;
    for (BusItem *b : h.all<BusItem>())
        drawn.insert(b->m_NodeKey);
    h.update();
    for (BusItem *b : h.all<BusItem>()) {
        if (drawn.contains(b->m_NodeKey))
            continue;
        ++c->redrawn;
        const QStringList on = nodeOnOther(h.s, b);
        if (!on.isEmpty()) {
            ++c->redrawnOver;
            c->what << "redrawn " + on.join(", ");
        }
    }
}

// A node deleted as the user does: selected by a click, "Удалить"; the
// status line must say what became of its lines.
inline bool deleteNode(Hand &h, BusItem *node, Counts *c)
{
    if (!h.select(node, node->sceneBoundingRect().center()))
        return false;
    const QString key = node->m_NodeKey;
    h.w->DeleteButton->click();   // the node is gone
    QApplication::processEvents();
    ++c->nodesDeleted;
    if (h.w->statusLine->currentMessage().isEmpty()) {
        ++c->nodesUnsaid;
        c->what << "node " + key + " deleted without a word";
    }
    return true;
}

// n seeded edits of any kind, made with the mouse and the keys on the view:
// "Добавить линию" and (feeder) "Добавить трансформатор" from a node's menu;
// a line section, a transformer or a node deleted; a bend point added from a
// line's menu and dragged; a node moved with the keys or dragged; a bend
// point of a line dragged; "Обновить". c counts what the additions, the
// deletions of nodes and the updates gave.
inline void randomEdits(SchemeEditorWindow *w, quint32 seed, int n, Counts *c)
{
    QRandomGenerator rng(seed);
    Hand h(w);
    const bool feeder = w->object().keys.size() == 4;
    for (int step = 0, tries = 0; step < n && tries < 10 * n; ++tries) {
        const QVector<BusItem *> nodes = h.all<BusItem>();
        const QVector<VLKL_Item *> lines = h.all<VLKL_Item>();
        const QVector<Transf2 *> trs = h.all<Transf2>();
        if (nodes.isEmpty())
            break;
        BusItem *node = nodes[int(rng.bounded(nodes.size()))];
        bool done = false;
        switch (rng.bounded(11)) {
        case 0:
        case 1:   // "Добавить линию"
            done = addLineAt(h, node, c);
            break;
        case 2:   // "Добавить трансформатор"
            done = feeder && h.nodeCommand(node, "AddTpButton");
            break;
        case 3: {   // a line section or a transformer deleted
            if (lines.isEmpty())
                break;
            QGraphicsItem *item = lines[int(rng.bounded(lines.size()))];
            QPointF at;
            if (feeder && !trs.isEmpty() && rng.bounded(2)) {
                Transf2 *t = trs[int(rng.bounded(trs.size()))];
                item = t;
                at = t->mapToScene(QPointF(4, t->m_Height / 2.0));
            } else {
                em::Aim aim;
                if (!em::aimAt(h.s, static_cast<VLKL_Item *>(item), 12, &aim))
                    break;
                at = aim.at;
            }
            if (!h.select(item, at))
                break;
            w->DeleteButton->click();
            QApplication::processEvents();
            done = true;
            break;
        }
        case 4:   // a node deleted
            done = rng.bounded(2) && deleteNode(h, node, c);
            break;
        case 5: {   // a bend point added and dragged
            if (lines.isEmpty())
                break;
            VLKL_Item *l = lines[int(rng.bounded(lines.size()))];
            em::Aim aim;
            if (!em::aimAt(h.s, l, 12, &aim))
                break;
            const QPoint at = h.show(aim.at);
            h.mouse.rightClick(at);
            QWidget *menu = QApplication::activePopupWidget();
            if (!menu || h.s->m_pMenuLine != l) {
                em::closePopups(h.s);
                break;
            }
            menu->findChild<QPushButton *>("AddButton")->click();
            QApplication::processEvents();
            const QPoint to = at + QPoint(int(rng.bounded(121)) - 60, int(rng.bounded(81)) - 40);
            h.mouse.drag(at, to);
            QApplication::processEvents();
            done = true;
            break;
        }
        case 6: {   // keys
            if (!h.select(node, node->sceneBoundingRect().center()))
                break;
            const Qt::Key keys[] = {Qt::Key_A, Qt::Key_D, Qt::Key_W, Qt::Key_Z};
            const Qt::Key key = keys[rng.bounded(4)];
            for (int k = 0; k < 1 + int(rng.bounded(8)); ++k)
                QTest::keyClick(h.v, key);
            QApplication::processEvents();
            done = true;
            break;
        }
        case 7:
        case 8: {   // a node dragged
            const QPoint at = h.show(node->sceneBoundingRect().center());
            h.s->clearSelection();
            const QPoint to = at + QPoint(int(rng.bounded(161)) - 80, int(rng.bounded(121)) - 60);
            h.mouse.drag(at, to);
            QApplication::processEvents();
            done = true;
            break;
        }
        case 9: {   // a bend point of a line dragged
            QVector<VLKL_Item *> bent;
            for (VLKL_Item *l : lines)
                if (l->points().size() > 2)
                    bent << l;
            if (bent.isEmpty())
                break;
            VLKL_Item *l = bent[int(rng.bounded(bent.size()))];
            const QVector<QPointF> pts = l->points();
            const QPointF p = l->mapToScene(pts[1 + int(rng.bounded(pts.size() - 2))]);
            const QPoint at = h.show(p);
            const QPoint to = at + QPoint(int(rng.bounded(121)) - 60, int(rng.bounded(81)) - 40);
            h.mouse.drag(at, to);
            QApplication::processEvents();
            done = true;
            break;
        }
        default:   // "Обновить"
            updateCounted(h, c);
            done = true;
            break;
        }
        if (done) {
            ++step;
            ++c->edits;
        }
    }
}

// An editor of the object, shown at 1366 x 768 (its stored scheme, or the
// layout when none is stored).
inline std::unique_ptr<SchemeEditorWindow> openEditor(const Case &k)
{
    std::unique_ptr<SchemeEditorWindow> w;
    if (k.line04())
        w.reset(new CeditLine04(k.object));
    else
        w.reset(new CGraph_DMS(k.object));
    w->show();
    w->resize(1366, 768);
    QApplication::processEvents();
    return w;
}

// Presses of one command repeated at every node of an object, the object
// read and drawn afresh for each node: by[i] is the number of nodes where an
// item added lay on another by the press i + 1.
struct Repeats {
    int nodes = 0;
    QVector<int> by;
    int apart = 0, nearerAnother = 0;   // transformers placed apart; of them nearer another node's bar
    // of those, without a lead to their own bar when placed or once the
    // presses at their node are done
    int unled = 0;
    double mostAstray = 0;              // the most any stands nearer another node's bar
    // the transformers added, once the presses at their node are done: a
    // line through their circles, a label over them; right clicks on the
    // middle of each circle, and those that reach another item
    int symbols = 0, crossed = 0, covered = 0, clicks = 0, clicksMissed = 0;
    QStringList what;
    int symbolFaults() const { return crossed + covered + clicksMissed; }
    Repeats &operator+=(const Repeats &o)
    {
        nodes += o.nodes;
        apart += o.apart;
        nearerAnother += o.nearerAnother;
        unled += o.unled;
        mostAstray = qMax(mostAstray, o.mostAstray);
        symbols += o.symbols;
        crossed += o.crossed;
        covered += o.covered;
        clicks += o.clicks;
        clicksMissed += o.clicksMissed;
        by.resize(qMax(by.size(), o.by.size()));
        for (int i = 0; i < o.by.size(); ++i)
            by[i] += o.by[i];
        what += o.what.mid(0, 4);
        return *this;
    }
    int last() const { return by.isEmpty() ? 0 : by.last(); }
    QString text() const
    {
        QStringList t;
        for (int i = 0; i < by.size(); ++i)
            t << QString("%1: %2").arg(i + 1).arg(by[i]);
        return QString("%1 nodes; with an item on another by press %2; transformers placed apart %3, "
                       "nearer another node's bar %4 (by up to %5), without a lead to their own %11; "
                       "transformers added %6: a line through "
                       "the circles %7, a label over them %8; right clicks on them %9, reaching another "
                       "item %10")
            .arg(nodes)
            .arg(t.join(", "))
            .arg(apart)
            .arg(nearerAnother)
            .arg(mostAstray, 0, 'f', 0)
            .arg(symbols)
            .arg(crossed)
            .arg(covered)
            .arg(clicks)
            .arg(clicksMissed)
            .arg(unled);
    }
};

// f(hand, node) at every node of the object, in one editor, the object read
// and drawn afresh for each.
template <class F> void atEveryNodeAfresh(const Case &k, F f)
{
    QStringList keys;
    auto w = openEditor(k);
    for (BusItem *b : Hand(w.get()).all<BusItem>())
        keys << b->m_NodeKey;
    for (const QString &key : qAsConst(keys)) {
        w->scene()->LoadModel();
        QApplication::processEvents();
        Hand h(w.get());
        for (BusItem *b : h.all<BusItem>())
            if (b->m_NodeKey == key) {
                f(h, b);
                break;
            }
    }
}

// "Добавить линию" (code 0) or "Добавить трансформатор" (code 1) pressed
// presses times at each node of the object drawn afresh.
inline Repeats repeatedAtEveryNode(const Case &k, int code, int presses)
{
    Repeats r;
    r.by.fill(0, presses);
    atEveryNodeAfresh(k, [&](Hand &h, BusItem *node) {
        const QString key = node->m_NodeKey;
        ++r.nodes;
        int first = -1;
        QVector<Transf2 *> added;
        for (int p = 0; p < presses && first < 0; ++p) {
            const int before = h.s->m_Objects.size();
            h.w->statusLine->clearMessage();
            if (!h.nodeCommand(node, code == 0 ? "AddLineButton" : "AddTpButton"))
                break;
            QStringList on;
            if (code == 0) {
                auto *added = addedSince<BusItem>(h.s, before);
                auto *line = addedSince<VLKL_Item>(h.s, before);
                if (added && line)
                    on = onOther(h.s, added, line, node);
            } else if (auto *tr = addedSince<Transf2>(h.s, before)) {
                added << tr;
                on = transformerOnOther(h.s, node, tr);
                if (h.w->statusLine->currentMessage().startsWith("У шины узла")) {
                    ++r.apart;
                    const double astray = nearerAnother(h.s, node, tr);
                    if (astray > 0) {
                        ++r.nearerAnother;
                        r.mostAstray = qMax(r.mostAstray, astray);
                        r.what << QString("%1, node %2, press %3: transformer %4 nearer another node's bar by %5")
                                      .arg(k.name, key).arg(p + 1).arg(tr->m_SectionKey).arg(astray, 0, 'f', 0);
                        if (!ledToBar(tr, node)) {
                            ++r.unled;
                            r.what << QString("%1, node %2, press %3: transformer %4 without a lead to its bar")
                                          .arg(k.name, key).arg(p + 1).arg(tr->m_SectionKey);
                        }
                    }
                }
            }
            if (!on.isEmpty()) {
                first = p;
                r.what << QString("%1, node %2, press %3: %4").arg(k.name, key).arg(p + 1).arg(on.join(", "));
            }
        }
        if (first >= 0)
            for (int p = first; p < presses; ++p)
                ++r.by[p];
        // every transformer added, once the presses are done
        for (Transf2 *tr : qAsConst(added)) {
            ++r.symbols;
            if (nearerAnother(h.s, node, tr) > 0 && !ledToBar(tr, node)) {
                ++r.unled;
                r.what << QString("%1, node %2: transformer %3 without a lead to its bar at the end")
                              .arg(k.name, key, tr->m_SectionKey);
            }
            const QStringList lines = linesThroughCircles(h.s, tr), labels = labelsOverCircles(h.s, tr);
            const int missed = symbolClicksMissed(h.v, tr, &r.clicks);
            r.crossed += !lines.isEmpty();
            r.covered += !labels.isEmpty();
            r.clicksMissed += missed;
            if (!lines.isEmpty() || !labels.isEmpty() || missed)
                r.what << QString("%1, node %2: transformer %3: lines %4 through its circles, labels %5 over "
                                  "them, %6 clicks missed")
                              .arg(k.name, key, tr->m_SectionKey, lines.join(" "), labels.join(" / "))
                              .arg(missed);
        }
    });
    return r;
}

// "Добавить трансформатор" pressed times times at every node of one fresh
// editor of the object, node after node; then the whole picture measured.
inline Counts transformersAtEveryNode(const Case &k, int times)
{
    auto w = openEditor(k);
    Hand h(w.get());
    for (BusItem *node : h.all<BusItem>())
        for (int t = 0; t < times; ++t)
            if (!h.nodeCommand(node, "AddTpButton"))
                break;
    return measureEditor(w.get());
}

// At every node of the object drawn afresh: "Добавить линию" there,
// then that node (start) or the new one deleted, then "Обновить"; the nodes
// drawn anew over another counted.
inline Counts deleteAndUpdate(const Case &k, bool start)
{
    Counts c;
    atEveryNodeAfresh(k, [&](Hand &h, BusItem *node) {
        const int before = h.s->m_Objects.size();
        if (!addLineAt(h, node, &c))
            return;
        BusItem *gone = start ? node : addedSince<BusItem>(h.s, before);
        if (gone && deleteNode(h, gone, &c))
            updateCounted(h, &c);
    });
    return c;
}

// Brands for the sections added, as the user chooses them in the dialog.
inline void chooseBrands(SchemeScene *s)
{
    const bool line04 = s->object().keys.size() == 5;
    // a transformer of the book's band for the object's voltage (a 10 kV
    // brand at 6 kV is refused at the save)
    QString type = "ТМ-250/10";
    const double unom = s->object().unom;
    for (const QStringList &r : ReadShablonXML("kat_tr", {"name", "unom"}, "Trans")) {
        const double u = r.value(1).toDouble();
        if (r.value(0).endsWith("-250/" + r.value(1)) && u > 0.8 * unom && u < 1.2 * unom) {
            type = r.value(0);
            break;
        }
    }
    for (int i = 0; i < s->m_Rows.size(); ++i) {
        QStringList row = s->m_Rows[i];
        if (line04) {
            if (!row[8].isEmpty())
                continue;
            row[8] = "А-50";
            row[9] = "А-35";
        } else {
            if (!row[9].isEmpty())
                continue;
            row[9] = row[8] == "1" ? "АС-35" : type;
        }
        s->slot_ParamUCH(row);
    }
}

// The regime display of a feeder as the feeder window opens it.
inline std::unique_ptr<CRegimShow> openRegime(const Case &k)
{
    NPES = k.object.keys[0];
    NRES = k.object.keys[1];
    NZP = k.object.keys[2];
    NFID = k.object.keys[3];
    UNOM = k.object.unom;
    pT_RES = pT_sr = 20;
    TmRas = 31;
    pk_Nagr = 1;
    NamePeriod = "Январь 2026";
    pNameRas = QStringList{"РЭС", "ПС", k.name};
    std::unique_ptr<CRegimShow> w(new CRegimShow);
    if (!w->isBuilt())
        return nullptr;
    w->resize(1366, 768);
    w->show();
    QApplication::processEvents();
    return w;
}

struct Result {
    Counts before, after;
};

// "Сохранить схему" pressed: a save refused (a question answered no, a
// write failed) is counted, as what the editor shows then reopens otherwise.
inline void saveScheme(SchemeEditorWindow *w, const QString &name, Counts *c)
{
    auto *ui = dynamic_cast<UiRecorder *>(uiHandler());
    const int heard = ui ? ui->events.size() : 0;
    w->SaveXmLButton->click();
    bool saved = false;
    for (int i = heard; ui && i < ui->events.size(); ++i)
        saved = saved || ui->events[i].text == "Данные сохранены";
    if (ui && !saved) {
        ++c->unsaved;
        c->what << name + ": not saved";
    }
}

// The scheme of an open editor saved and opened again: of the labels both
// pictures show, those that come back turned or elsewhere, and the counts
// of the picture opened again (the editor is closed).
struct Reopened {
    int labels = 0, turned = 0, moved = 0;
    int nodes = 0, nodesMoved = 0;   // the nodes both pictures show, those elsewhere
    Counts counts;
    QStringList what;
    Reopened &operator+=(const Reopened &o)
    {
        labels += o.labels;
        turned += o.turned;
        moved += o.moved;
        nodes += o.nodes;
        nodesMoved += o.nodesMoved;
        counts += o.counts;
        what += o.what;
        return *this;
    }
};
inline Reopened saveAndReopen(std::unique_ptr<SchemeEditorWindow> w, const Case &k)
{
    auto labelsOf = [](SchemeEditorWindow *e) {
        QHash<QString, TextParam *> out;
        for (QGraphicsItem *i : e->m_pView->scene()->items())
            if (auto *t = qgraphicsitem_cast<TextParam *>(i))
                if (t->isVisible())
                    out.insert(QString::number(t->m_Kind) + "/" + t->m_OwnerKey, t);
        return out;
    };
    auto nodesOf = [](SchemeEditorWindow *e) {
        QHash<QString, QPointF> out;
        for (QGraphicsItem *i : e->m_pView->scene()->items())
            if (auto *n = qgraphicsitem_cast<BusItem *>(i))
                out.insert(n->m_NodeKey, n->pos());
        return out;
    };
    const QHash<QString, QPointF> nodesSeen = nodesOf(w.get());
    QHash<QString, QPair<int, QPointF>> seen;
    const QHash<QString, TextParam *> before = labelsOf(w.get());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        seen.insert(it.key(), qMakePair(it.value()->m_Rotated, it.value()->pos()));
    Counts saving;
    saveScheme(w.get(), k.name, &saving);
    w.reset();
    Reopened r;
    w = openEditor(k);
    r.counts = measureEditor(w.get());
    r.counts += saving;
    r.what += saving.what;
    const QHash<QString, QPointF> nodesNow = nodesOf(w.get());
    for (auto it = nodesNow.cbegin(); it != nodesNow.cend(); ++it) {
        const auto was = nodesSeen.constFind(it.key());
        if (was == nodesSeen.cend())
            continue;
        ++r.nodes;
        if ((*was - *it).manhattanLength() > 1) {
            ++r.nodesMoved;
            r.what << k.name + QString(": node %1 moved by %2, %3").arg(it.key())
                                   .arg(it->x() - was->x(), 0, 'f', 1).arg(it->y() - was->y(), 0, 'f', 1);
        }
    }
    const QHash<QString, TextParam *> after = labelsOf(w.get());
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto was = seen.constFind(it.key());
        if (was == seen.cend())
            continue;
        ++r.labels;
        const QString name = k.name + ": label " + it.value()->m_Lines.value(0);
        if (was->first != it.value()->m_Rotated) {
            ++r.turned;
            r.what << name + " turned";
        }
        if ((was->second - it.value()->pos()).manhattanLength() > 1) {
            ++r.moved;
            r.what << name + QString(" moved by %1, %2").arg(it.value()->pos().x() - was->second.x(), 0, 'f', 1)
                                .arg(it.value()->pos().y() - was->second.y(), 0, 'f', 1);
        }
    }
    return r;
}

// What measureCase edits: seeded additions from the node menu
// (randomAdditions), or edits of any kind with the mouse (randomEdits).
enum class Edits { Additions, Mixed };

// One object: its editor opened (the scheme stored or laid out), shown at
// 1366 x 768, measured; its scheme saved and the regime display measured;
// then n seeded random edits, brands chosen, saved, and both measured
// again.
inline Result measureCase(const Case &k, quint32 seed, int n, Edits edits = Edits::Additions)
{
    Result res;
    std::unique_ptr<SchemeEditorWindow> w = openEditor(k);
    auto regime = [&](Counts &c, const char *when) {
        if (k.line04())
            return;
        saveScheme(w.get(), k.name, &c);
        if (std::unique_ptr<CRegimShow> r = openRegime(k))
            c += measureRegime(r.get(), QString("%1-regime-%2").arg(seed).arg(when));
    };
    const QString mode = edits == Edits::Mixed ? "mixed-" : "";
    res.before = measureEditor(w.get());
    savePicture(w->m_pView, QString("%1%2-before").arg(mode).arg(seed));
    regime(res.before, "before");
    Counts made;
    if (edits == Edits::Mixed)
        randomEdits(w.get(), seed, n, &made);
    else
        randomAdditions(w.get(), seed, n, &made);
    chooseBrands(w->scene());
    res.after = measureEditor(w.get());
    res.after += made;
    savePicture(w->m_pView, QString("%1%2-after").arg(mode).arg(seed));
    if (k.line04())
        saveScheme(w.get(), k.name, &res.after);
    regime(res.after, "after");
    res.before.objects = res.after.objects = 1;
    return res;
}

} // namespace sc
