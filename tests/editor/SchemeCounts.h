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
//   transformer symbol.
// Shared by tst_schemecounts (fixed seeds, the goals checked) and
// bench_schemecounts (the counts printed over the demo and generated schemes).
#include "BusItem.h"
#include "CGraph_DMS.h"
#include "CNavigate.h"
#include "CRegimShow.h"
#include "CeditLine04.h"
#include "EditorFixture.h"
#include "Globals.h"
#include "RegimItems.h"
#include "RegimScene.h"
#include "SchemeLayout.h"
#include "SchemeMenus.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QLineF>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRandomGenerator>
#include <QSet>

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
    int clickMissed = 0, throughTransformer = 0;
    // regime display of the saved scheme (feeders whose regime calculates)
    int regimes = 0, regimeItems = 0, regimeOutside = 0, regimeLabels = 0, regimeFar = 0;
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
        together += o.together;
        clickMissed += o.clickMissed;
        throughTransformer += o.throughTransformer;
        regimes += o.regimes;
        regimeItems += o.regimeItems;
        regimeOutside += o.regimeOutside;
        regimeLabels += o.regimeLabels;
        regimeFar += o.regimeFar;
        what += o.what;
        return *this;
    }
    // What must be none at all (labels run together and lines through a
    // transformer are counted, not ruled out: a crowded place may leave no
    // other way).
    int faults() const
    {
        return outside + barsOver + far + clickMissed + regimeOutside + regimeFar;
    }
    double struckShare() const { return labels ? 100.0 * struck / labels : 0; }
    QString text() const
    {
        return QString("items %1, outside %2; bars over %3; labels %4: far %5, struck %6 (%7 %), "
                       "together %8; clicks missed %9, lines through transformers %10; "
                       "regime %11: items %12, outside %13, labels %14, far %15")
            .arg(items).arg(outside).arg(barsOver).arg(labels).arg(far).arg(struck)
            .arg(struckShare(), 0, 'f', 1).arg(together).arg(clickMissed).arg(throughTransformer)
            .arg(regimes).arg(regimeItems).arg(regimeOutside).arg(regimeLabels).arg(regimeFar);
    }
};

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
        bool hit = false, near = false;
        for (QGraphicsItem *i : s->items(r.adjusted(-5, -1, 5, 1))) {
            if (!i->isVisible() || i == t)
                continue;
            if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i)) {
                if (!hit)
                    for (const QLineF &run : runsOf(l))
                        if (crosses(run, r)) {
                            hit = true;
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
            c.what << "label " + name + " struck through";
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

// The counts of a regime display in the views it offers: every item within
// the view's range and its navigation picture, every value label of a
// transformer within 40 units of it. (A node's or a section's value label
// starts where the editor's label starts: one the editor put left of its
// item ends nearer to it than the shorter values do; not counted.)
inline Counts measureRegime(CRegimShow *w, const QString &picture = QString())
{
    Counts c;
    c.regimes = 1;
    for (int view : {0, 3}) {
        w->ui.m_pVidCombo->setCurrentIndex(view);
        QApplication::processEvents();   // drawn: the labels measured as painted
        if (!picture.isEmpty())
            savePicture(w->ui.m_pView, QString("%1-view%2").arg(picture).arg(view));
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
        // a label by the position its item gives it
        auto labelAt = [&](double x, double y, double slack) -> TextMS * {
            TextMS *best = nullptr;
            for (TextMS *t : qAsConst(labels))
                if (t->pos().x() == x && qAbs(t->pos().y() - y) <= slack
                    && (!best || qAbs(t->pos().y() - y) < qAbs(best->pos().y() - y)))
                    best = t;
            return best;
        };
        for (QGraphicsItem *i : w->m_pScene->items()) {
            TextMS *label = nullptr;
            double d = 0;
            if (auto *t = dynamic_cast<Transf2s *>(i)) {
                if (t->m_HideLabel == 0 && t->m_Index >= 0)
                    if ((label = labelAt(t->m_LabelX, t->m_LabelY, 0)))
                        d = rectRect(label->sceneBoundingRect(), t->sceneBoundingRect());
            }
            if (!label)
                continue;
            ++c.regimeLabels;
            if (d > 40) {
                ++c.regimeFar;
                c.what << QString("regime label %1 %2 from its item")
                              .arg(label->m_TextLines.value(0))
                              .arg(d, 0, 'f', 0);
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
    return cases;
}

// ---- editing ---------------------------------------------------------------

// n seeded additions from the node menu at random nodes: "Добавить линию",
// in the feeder editor "Добавить трансформатор" about every other time.
inline void randomAdditions(SchemeEditorWindow *w, quint32 seed, int n)
{
    QRandomGenerator rng(seed);
    const bool feeder = w->object().keys.size() == 4;
    for (int i = 0; i < n; ++i) {
        QVector<BusItem *> nodes;
        for (const SORTED_OBJECT_INF *o : w->scene()->m_Objects)
            if (auto *b = qgraphicsitem_cast<BusItem *>(o->item))
                if (b->scene() == w->scene())
                    nodes << b;
        if (nodes.isEmpty())
            return;
        BusItem *b = nodes[int(rng.bounded(nodes.size()))];
        const int code = feeder && rng.bounded(2) ? 1 : 0;
        w->slot_NodeMenu(QPointF(100, 100), b->m_NodeKey, b);
        w->slot_NodeExec(code);
        QApplication::processEvents();
    }
}

// Brands for the sections added, as the user chooses them in the dialog.
inline void chooseBrands(SchemeScene *s)
{
    const bool line04 = s->object().keys.size() == 5;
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
            row[9] = row[8] == "1" ? "АС-35" : "ТМ-250/10";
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

// One object: its editor opened (the scheme stored or laid out), shown at
// 1366 x 768, measured; its scheme saved and the regime display measured;
// then n seeded random additions, brands chosen, saved, and both measured
// again.
inline Result measureCase(const Case &k, quint32 seed, int n)
{
    Result res;
    std::unique_ptr<SchemeEditorWindow> w;
    if (k.line04())
        w.reset(new CeditLine04(k.object));
    else
        w.reset(new CGraph_DMS(k.object));
    w->show();
    w->resize(1366, 768);
    QApplication::processEvents();
    auto regime = [&](Counts &c, const char *when) {
        if (k.line04())
            return;
        w->SaveXmLButton->click();
        if (std::unique_ptr<CRegimShow> r = openRegime(k))
            c += measureRegime(r.get(), QString("%1-regime-%2").arg(seed).arg(when));
    };
    res.before = measureEditor(w.get());
    savePicture(w->m_pView, QString("%1-before").arg(seed));
    regime(res.before, "before");
    randomAdditions(w.get(), seed, n);
    chooseBrands(w->scene());
    res.after = measureEditor(w.get());
    savePicture(w->m_pView, QString("%1-after").arg(seed));
    if (k.line04())
        w->SaveXmLButton->click();
    regime(res.after, "after");
    res.before.objects = res.after.objects = 1;
    return res;
}

} // namespace sc
