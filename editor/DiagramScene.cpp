#include "DiagramScene.h"

#include "CreateSxem.h"
#include "Globals.h"
#include "ParamDialogs.h"
#include "SchemeLayout.h"
#include "SchemeMenus.h"
#include "TextParam.h"
#include "Transf2.h"
#include "UiSeam.h"
#include "BusItem.h"
#include "DotSignal.h"
#include "VLKL_Item.h"

#include <QPainterPath>
#include <QLineF>
#include <QPainterPathStroker>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// uch_fid columns
enum {
    F_NAME = 4, F_NAME1 = 5, F_NYZLN = 6, F_NYZLK = 7, F_TIP_EL = 8, F_KOD_EL = 9, F_DL = 10,
    F_TIP_NAGR = 11, F_KEY = 21
};
}

SectionTable feederSectionTable()
{
    SectionTable t;
    t.shape = TableShape::uchFid();
    t.colName = F_NAME;
    t.colStart = F_NYZLN;
    t.colEnd = F_NYZLK;
    t.colKey = F_KEY;
    return t;
}

DiagramScene::DiagramScene(const SchemeObject &object, QObject *parent)
    : SchemeScene(object, feederSectionTable(), parent)
{
    const double tw[8] = {15, 20, 30, 35, 40, 50, 60, 70};
    const double th[8] = {30, 40, 60, 70, 80, 100, 120, 140};
    std::copy(tw, tw + 8, m_TrWidth);
    std::copy(th, th + 8, m_TrHeight);
    m_pParamUCH = new CparamUCH;
    connect(m_pParamUCH, &CparamUCH::signalOKParamButton, this, &SchemeScene::slot_ParamUCH);
    m_pParamTR2 = new CparamTR2;
    connect(m_pParamTR2, &CparamTR2::signalOKParamButton, this, &SchemeScene::slot_ParamUCH);
}

DiagramScene::~DiagramScene()
{
    delete m_pParamUCH;
    delete m_pParamTR2;
}

void DiagramScene::makeTemplates()
{
    // the sections table's new rows: every column "0" but the keys, the
    // names, the kind and the length (kbal "0": the company's); the brand
    // stays empty until the user chooses one in the dialog
    const QStringList &k = m_Object.keys;
    QStringList line, tr;
    for (int i = 0; i < attrUchFid.size(); ++i) {
        line << "0";
        tr << "0";
    }
    for (int i = 0; i < 4; ++i)
        line[i] = tr[i] = k.value(i);
    for (int c : {F_NAME1, F_NYZLN, F_NYZLK, F_KOD_EL, F_KEY})
        line[c] = tr[c] = QString();
    line[F_NAME] = "Новая линия";
    line[F_TIP_EL] = "1";
    line[F_DL] = "1.";
    tr[F_NAME] = "Новый тр-р";
    tr[F_TIP_EL] = "2";
    tr[F_TIP_NAGR] = "3";
    m_NewLineRow = line;
    m_NewTrRow = tr;
}

QString DiagramScene::schemeFile() const
{
    return Lorva_PATH + "sxemafid.xml";
}

SchemeScene::StoredScheme DiagramScene::readStoredScheme() const
{
    SchemeKeysScope scope(m_Object);
    ReadSxem stored;
    StoredScheme s;
    s.record.m_Key = m_Object.keys;
    s.record.m_Nodes = stored.m_Nodes;
    s.record.m_Lines = stored.m_Lines;
    s.record.m_Transfs = stored.m_Transfs;
    s.bg = stored.m_BgColor;
    s.status = stored.m_Status;
    return s;
}

SchemeScene::StoredScheme DiagramScene::autoLayout() const
{
    // the rows the scene holds: read once when the editor opened
    if (m_Rows.isEmpty())
        ShowWarning("Предупреждение", "Для фидера не заведены участки");
    StoredScheme s;
    s.record = layoutFeederRows(m_Rows, m_Object.keys);
    s.bg = "RGB(232,252,232)";
    return s;
}

SxemaFid DiagramScene::layoutRows(const TableRows &rows, const QSet<QString> *drawn) const
{
    return layoutFeederRows(rows, m_Object.keys, nullptr, drawn);
}

bool DiagramScene::layoutLineRow(const QStringList &row) const
{
    return row.value(F_TIP_EL) == "1";
}

void DiagramScene::addExtraItems()
{
    const int ku = qBound(0, m_KU, 7);
    for (int i = 0; i < m_Sxema.m_Transfs.size(); ++i) {
        buildStep("Трансформаторы", i, m_Sxema.m_Transfs.size());
        const QStringList &r = m_Sxema.m_Transfs[i];
        if (i >= SxLimits::Items || !sxTransfSane(r)) {
            keepInsane(m_Undrawn.m_Transfs, r);
            continue;
        }
        const QString key = r.value(sx::TKey);
        const double x = sxCoord(r.value(sx::TX)), y = sxCoord(r.value(sx::TY));
        auto *tr = new Transf2;
        tr->setPos(x, y);
        tr->m_HvColor = classColor();
        tr->m_Width = qMax(sxWhole(r.value(sx::TW)), int(m_TrWidth[ku]));
        tr->m_Height = qMax(sxWhole(r.value(sx::TH)), int(m_TrHeight[ku]));
        tr->m_LvColor = m_Colors[0];
        tr->m_SectionKey = key;
        const int row = rowOfKey(key);
        if (row >= 0)
            tr->m_NodeKey = m_Rows[row].value(m_Table.colStart);
        tr->m_Uhv = m_Object.unom;
        tr->m_Ulv = 0.4;
        tr->setTransformOriginPoint(tr->m_Width / 2.0, tr->m_Height / 2.0);
        // whole quarter turns; any number of them
        tr->m_Rotation = int(qBound(-1e6, sxCoord(r.value(sx::TRotate)), 1e6));
        tr->setRotation(tr->m_Rotation);
        tr->setZValue(1100);
        addOrKeep(tr);
        builtRect(SchemeKind::Transformer, tr->sceneBoundingRect());
        connectToWindow(tr, QMetaMethod::fromSignal(&Transf2::TransMenu),
                        "slot_TransMenu(QPointF,QString,QGraphicsItem*)");
        const QString name = sectionName(key);
        OBJECT_INF(name, SchemeKind::Transformer, key, i, tr);
        const int hide = sxInt(r.value(sx::THide));
        if (hide < 2) {
            int xkt = sxWhole(r.value(sx::TXkt)), ykt = sxWhole(r.value(sx::TYkt));
            if (sxCoord(r.value(sx::TXkt)) == 0 && sxCoord(r.value(sx::TYkt)) == 0) {
                xkt = int(x - 20);
                ykt = int(y + 80);
            }
            TextParam *text = TextAdd(xkt, ykt, SchemeKind::Transformer, hide, 0, name, key, m_Colors[1]);
            if (sxCoord(r.value(sx::TXkt)) == 0 && sxCoord(r.value(sx::TYkt)) == 0) {
                // below it, further down, or beside it
                placeDefaultLabel(text, transformerLabelPlaces(tr->sceneBoundingRect(),
                                                               text->boundingRect().size(), false,
                                                               QPointF(xkt, ykt)));
            }
        } else {
            keepUnlabelled(SchemeKind::Transformer, key, r, sx::TXkt);
        }
    }
}

QRectF DiagramScene::builtViewRect(const QRectF &items) const
{
    // the recorded extent, grown to every item so that none is out of reach
    return QRectF(0, 0, m_SceneWidth, m_SceneHeight).united(items);
}

bool DiagramScene::AddTP()
{
    auto *node = qgraphicsitem_cast<BusItem *>(m_pMenuNode);
    if (!node || node->scene() != this)
        return true;
    m_NodePos = node->pos();
    const int ku = qBound(0, m_KU, 7);
    const QString b = guidBranch();

    auto *tr = new Transf2;
    tr->m_HvColor = classColor();
    tr->m_Width = int(m_TrWidth[ku]);
    tr->m_Height = int(m_TrHeight[ku]);
    tr->m_LvColor = m_Colors[3];
    tr->m_SectionKey = b;
    tr->m_NodeKey = node->m_NodeKey;
    tr->m_Uhv = m_Object.unom;
    // turned about its centre, as it is once the scheme is loaded again
    tr->setTransformOriginPoint(tr->m_Width / 2.0, tr->m_Height / 2.0);
    // beside the node's transformers, one step of the layout apart, where
    // it and the bar reaching it meet no other node's bar or transformers
    const TransformerPlace place = transformerPlace(node, QSizeF(tr->m_Width, tr->m_Height));
    tr->m_Rotation = place.turned ? 180 : 0;
    tr->setRotation(tr->m_Rotation);
    tr->setPos(place.pos);
    addItem(tr);
    connectToWindow(tr, QMetaMethod::fromSignal(&Transf2::TransMenu),
                    "slot_TransMenu(QPointF,QString,QGraphicsItem*)");
    OBJECT_INF("Новый тр-р", SchemeKind::Transformer, b, -1, tr);
    node->addLink(b);
    // a lying bar reaches the new transformer's terminal
    if (place.bar != node->sceneBoundingRect()) {
        node->setPos(place.bar.topLeft());
        node->setRect(0, 0, place.bar.width(), place.bar.height());
        node->m_Width = int(place.bar.width());
        if (node->m_pHandle)
            node->m_pHandle->setPos(node->endPoint());
    }

    QStringList row = m_NewTrRow;
    row[F_NAME] = "Новый тр-р";
    row[F_NYZLN] = node->m_NodeKey;
    row[F_NYZLK] = guidNode();
    row[F_KEY] = b;
    appendRow(row);
    // labels it covers make way; its own stands by it: below it (above one
    // over the bar), else beside it
    const QRectF body = tr->sceneBoundingRect();
    const QRectF moved = clearLabelsFrom(body | node->sceneBoundingRect(), {tr, node});
    TextParam *label = TextAdd(int(body.left() - 20), int(body.bottom() + 1), SchemeKind::Transformer,
                               0, 0, "Новый тр-р", b, m_Colors[1]);
    const QSizeF size = label->boundingRect().size();
    placeDefaultLabel(label, transformerLabelPlaces(body, size, place.turned));
    growViewRect(body | label->sceneBoundingRect() | node->sceneBoundingRect() | moved);
    return !place.apart;
}

namespace {
// The body of a transformer symbol of size s standing at pos (turned by
// 180 degrees about its centre), in scene coordinates: its circles and the
// lead below them to its 0.4 kV side (the lead above them meets its bar).
QPainterPath symbolBody(const QPointF &pos, const QSizeF &s, bool turned)
{
    const int w = int(s.width()), h = int(s.height());
    QPainterPath circles;
    circles.addEllipse(QRectF(0, h / 8, w - 2, w - 2));
    circles.addEllipse(QRectF(0, int(0.36 * h), w - 2, w - 2));
    circles.addRect(QRectF(w / 2 - 2, int(0.85 * h), 2, h - int(0.85 * h)));
    circles.setFillRule(Qt::WindingFill);
    QTransform t;
    t.translate(pos.x(), pos.y());
    if (turned) {
        t.translate(w / 2.0, h / 2.0);
        t.rotate(180);
        t.translate(-w / 2.0, -h / 2.0);
    }
    return t.map(circles);
}
}  // namespace

namespace {
// The runs of a line in scene coordinates.
QPainterPath linePath(const VLKL_Item *line)
{
    const QVector<QPointF> pts = line->points();
    QPainterPath path;
    for (int i = 0; i < pts.size(); ++i) {
        const QPointF p = line->mapToScene(pts[i]);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

// Does a line run through the rectangle?
bool lineCrosses(const VLKL_Item *line, const QRectF &r)
{
    const QVector<QPointF> pts = line->points();
    for (int i = 0; i + 1 < pts.size(); ++i)
        if (runMeetsRect(QLineF(line->mapToScene(pts[i]), line->mapToScene(pts[i + 1])), r))
            return true;
    return false;
}
}  // namespace

DiagramScene::TransformerPlace DiagramScene::transformerPlace(BusItem *node, const QSizeF &size) const
{
    const QRectF barRect(node->pos(), node->rect().size());
    const bool lying = node->rect().width() >= node->rect().height();
    const double x0 = node->pos().x(), y0 = node->pos().y();
    // the node's own transformers: below its bar (the row new ones join) or
    // turned above it
    QSet<const QGraphicsItem *> own;
    QVector<QRectF> below, above;
    for (const QString &key : qAsConst(node->m_Links))
        if (const SORTED_OBJECT_INF *o = branchOf(key))
            if (auto *t = qgraphicsitem_cast<Transf2 *>(o->item)) {
                own.insert(t);
                const QRectF r(t->pos(), QSizeF(t->m_Width, t->m_Height));
                const int turn = ((t->m_Rotation % 360) + 360) % 360;
                if (turn == 0 && r.top() >= y0 - 2 && r.top() <= y0 + barRect.height() + 10)
                    below << r;
                else if (turn == 180 && r.bottom() >= y0 - 10 && r.bottom() <= y0 + barRect.height() + 2)
                    above << r;
            }
    // another node's bar or transformers (or one of the node's own) under
    // the symbol, or a line through its circles or its lead below them,
    // rule the place out (a line through it would take a click on it and
    // seem joined to it); a label over it counts against it where labels
    // are asked for (it makes way afterwards)
    const int Hard = 100000;
    // (margin: how far from the symbol they still count)
    auto symbolCost = [&](const QPointF &pos, bool turned, double margin = -1, bool labels = false) {
        const QRectF r(pos, size);
        QPainterPath body;
        int cost = 0;
        for (QGraphicsItem *i :
             items(r.adjusted(-margin, -margin, margin, margin), Qt::IntersectsItemBoundingRect)) {
            if (!i->isVisible() || i == node || i->parentItem())
                continue;
            if (i->type() == BusItem::Type || i->type() == Transf2::Type) {
                cost += Hard;
                continue;
            }
            if (i->type() != VLKL_Item::Type && !(labels && i->type() == TextParam::Type))
                continue;
            if (body.isEmpty())
                body = symbolBody(pos, size, turned);
            if (i->type() == TextParam::Type) {
                if (body.intersects(i->sceneBoundingRect().adjusted(1, 1, 0, 0)))
                    cost += 30;
                continue;
            }
            QPainterPathStroker stroker;
            stroker.setWidth(3);
            if (body.intersects(stroker.createStroke(linePath(static_cast<VLKL_Item *>(i)))))
                cost += Hard;
        }
        return cost;
    };
    // the bar grown to reach a terminal at x (a standing bar is left alone)
    auto grownBar = [&](double terminal) {
        QRectF r = barRect;
        if (!lying)
            return r;
        if (terminal + 10 > r.right())
            r.setRight(terminal + 10);
        if (terminal < r.left() + 1)
            r.setLeft(terminal - 10);
        return r;
    };
    // what the bar covers anew: another node's bar or transformers rule it
    // out, a line crossing it would seem to join it
    auto growthCost = [&](const QRectF &grown) {
        int cost = 0;
        const QRectF parts[2] = {QRectF(QPointF(grown.left(), grown.top()), QPointF(barRect.left(), grown.bottom())),
                                 QRectF(QPointF(barRect.right(), grown.top()), QPointF(grown.right(), grown.bottom()))};
        for (const QRectF &part : parts) {
            if (part.width() <= 0)
                continue;
            for (QGraphicsItem *i : items(part, Qt::IntersectsItemBoundingRect)) {
                if (!i->isVisible() || i == node || own.contains(i) || i->parentItem())
                    continue;
                if (i->type() == BusItem::Type || i->type() == Transf2::Type) {
                    if (i->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5).intersects(part))
                        cost += Hard;
                } else if (i->type() == VLKL_Item::Type) {
                    auto *line = static_cast<VLKL_Item *>(i);
                    if (!node->m_Links.contains(line->m_SectionKey) && lineCrosses(line, part))
                        cost += 100;
                }
            }
        }
        return cost;
    };

    TransformerPlace best;
    int least = -1;
    // true when the place is free
    auto consider = [&](const QPointF &pos, bool turned, const QRectF &grown, int growth) {
        if (least >= 0 && growth >= least)
            return false;
        const int cost = growth + symbolCost(pos, turned);
        if (least < 0 || cost < least) {
            least = cost;
            best.pos = pos;
            best.turned = turned;
            best.bar = grown;
        }
        return cost == 0;
    };
    // the row below the bar from the node's leftmost transformer (or 15
    // left of the node) to the right, gaps first, while the bar may grow
    // that way; then to the left of it; the same above the bar, turned
    auto row = [&](const QVector<QRectF> &mine, bool turned) {
        double left = x0 - 15, right = left, y = turned ? y0 + 2 - size.height() : y0 + 5;
        for (int k = 0; k < mine.size(); ++k) {
            if (k == 0 || mine[k].left() < left) {
                left = mine[k].left();
                y = mine[k].top();
            }
            right = qMax(right, mine[k].left());
        }
        // the high-voltage terminal as drawn (turned: mirrored about the middle)
        const int xt = int(size.width()) / 2 - 1;
        const double terminal = turned ? size.width() - xt : xt;
        for (int k = 0; k < 2000; ++k) {
            const QPointF pos(left + 50 * k, y);
            const QRectF grown = grownBar(pos.x() + terminal);
            const int growth = growthCost(grown);
            if (consider(pos, turned, grown, growth))
                return true;
            if (pos.x() > right && growth >= Hard)
                break;
        }
        for (int k = 1; k < 2000; ++k) {
            const QPointF pos(left - 50 * k, y);
            const QRectF grown = grownBar(pos.x() + terminal);
            const int growth = growthCost(grown);
            if (consider(pos, turned, grown, growth))
                return true;
            if (growth >= Hard)
                break;
        }
        return false;
    };
    if (row(below, false) || row(above, true) || least < Hard)
        return best;
    // both rows taken up to the neighbours: the nearest place beside the
    // node (within 600) where the symbol meets no node's bar, transformer or
    // line (within 4) and stands clearly nearer (by 20) to this node's bar
    // than to any other's, so that it does not seem another node's, one
    // with no label over it first; else the nearest such place nearer at
    // all; else the free place most clearly this node's; the bar left as it is
    auto gap = [](const QRectF &a, const QRectF &b) {
        const double dx = qMax(qMax(b.left() - a.right(), 0.0), a.left() - b.right());
        const double dy = qMax(qMax(b.top() - a.bottom(), 0.0), a.top() - b.bottom());
        return std::hypot(dx, dy);
    };
    // how much nearer this node's bar a symbol at pos stands than any other's
    auto margin = [&](const QPointF &pos) {
        const QRectF r(pos, size);
        const double own = gap(r, barRect);
        const double reach = own + 40;
        double nearest = reach;
        for (QGraphicsItem *i : items(r.adjusted(-reach, -reach, reach, reach), Qt::IntersectsItemBoundingRect))
            if (i != node && i->type() == BusItem::Type && i->isVisible())
                nearest = qMin(nearest, gap(r, i->sceneBoundingRect()));
        return nearest - own;
    };
    const QPointF base(x0 - 15, y0 + 5);
    int bestRank = 5;   // 0 the best: nearer by 20 and no label over it
    double widest = 0;  // of the free places not nearer (rank 4)
    QPointF free;
    for (const QPointF &d : nearOffsets()) {
        const int cost = symbolCost(base + d, false, 4, true);
        if (cost >= Hard) {
            if (bestRank == 5 && cost < least) {
                least = cost;
                best.pos = base + d;
                best.turned = false;
                best.bar = barRect;
                best.apart = true;
            }
            continue;
        }
        const double m = margin(base + d);
        const bool labelled = cost > 0;
        const int rank = m >= 20 ? (labelled ? 1 : 0) : m > 0 ? (labelled ? 3 : 2) : 4;
        if (rank < bestRank || (rank == 4 && bestRank == 4 && m > widest)) {
            bestRank = rank;
            free = base + d;
            widest = m;
            if (rank == 0)
                break;
        }
    }
    if (bestRank < 5) {
        best.pos = free;
        best.turned = false;
        best.bar = barRect;
        best.apart = true;
    }
    return best;
}

void DiagramScene::ParamUCH(int kind, QPoint screenPos)
{
    const int i = rowOfKey(m_MenuKey);
    if (i < 0)
        return;
    if (kind == SchemeKind::Section) {
        m_pParamUCH->SetUCH(m_Rows[i]);
        showPopupAt(m_pParamUCH, screenPos);
    } else if (kind == SchemeKind::Transformer) {
        m_pParamTR2->SetUCH(m_Rows[i], m_Object.unom);
        showPopupAt(m_pParamTR2, screenPos);
    }
}
