#include "SchemeScene.h"

#include "SchemeLayout.h"

#include "BusItem.h"
#include "GridCells.h"
#include "ItemGrid.h"
#include "LabelObstacles.h"
#include "SchemeHit.h"
#include "Globals.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "TextParam.h"
#include "Transf2.h"
#include "UiSeam.h"
#include "VLKL_Item.h"
#include "WindowBinding.h"

#include <QDir>
#include <QScopeGuard>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QPen>
#include <QSet>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>

// ---- object and keys -------------------------------------------------------

static double cpuMs(){ timespec t; clock_gettime(CLOCK_THREAD_CPUTIME_ID,&t); return t.tv_sec*1e3+t.tv_nsec/1e6; }
static double gT0; static void TP(const char*w){ fprintf(stderr,"TP %-20s %7.1f\n",w,cpuMs()-gT0); gT0=cpuMs(); }
SchemeObject SchemeObject::currentFeeder()
{
    SchemeObject o;
    o.keys = QStringList{NPES, NRES, NZP, NFID};
    o.unom = UNOM;
    o.names = pNameRas;
    return o;
}

SchemeObject SchemeObject::currentLine04()
{
    SchemeObject o = currentFeeder();
    o.keys << NLIN;
    return o;
}

SchemeKeysScope::SchemeKeysScope(const SchemeObject &object)
{
    const QStringList &k = object.keys;
    NPES = k.value(0);
    NRES = k.value(1);
    NZP = k.value(2);
    NFID = k.value(3);
    if (k.size() > 4)
        NLIN = k.value(4);
    UNOM = object.unom;
}

double sxCoord(const QString &text)
{
    const double v = sxNumber(text);
    if (!std::isfinite(v))
        return 0;
    return qBound(-1e7, v, 1e7);
}

int sxWhole(const QString &text)
{
    return int(sxCoord(text));
}

double sxPointCoord(double v)
{
    // a whole number of at most six digits stays as it is (a negative zero
    // reads back as zero); any other value goes through its text of six digits
    if (v == 0)
        return 0;
    if (std::abs(v) < 1e6 && v == std::trunc(v))
        return v;
    return sxCoord(QString::number(v));
}

namespace {
using SchemeHit::toSegment;

// Where the nodes an update lays out anew stand (defined below).
struct NewNode {
    QString key;
    QRectF grid;        // its place on the layout's grid
    QPointF lineEnd;    // the end of a line drawn to it, when hasEnd
    bool hasEnd = false;
    QPointF shift;      // else: the shift of a neighbour drawn
};
QVector<QPointF> placeNewNodes(const QVector<NewNode> &nodes, const TableRows &drawnNodes,
                               const TableRows &drawnTransfs, const QVector<int> &transfOwner);

// Distance between two segments (0 where they cross).
double segmentDistance(const QLineF &a, const QLineF &b)
{
    if (a.intersects(b, nullptr) == QLineF::BoundedIntersection)
        return 0;
    return qMin(qMin(toSegment(a.p1(), b), toSegment(a.p2(), b)),
                qMin(toSegment(b.p1(), a), toSegment(b.p2(), a)));
}

// Distance of a segment from a rectangle (0 where it enters it).
double segmentRectDistance(const QLineF &s, const QRectF &r)
{
    if (r.contains(s.p1()) || r.contains(s.p2()))
        return 0;
    const QLineF edges[4] = {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
                             QLineF(r.bottomRight(), r.bottomLeft()), QLineF(r.bottomLeft(), r.topLeft())};
    double d = segmentDistance(s, edges[0]);
    for (int i = 1; i < 4 && d > 0; ++i)
        d = qMin(d, segmentDistance(s, edges[i]));
    return d;
}

// Is r farther than limit from every run? (a run whose box stands farther
// from r than that is passed over without measuring)
bool farFromRuns(const QVector<QLineF> &runs, const QRectF &r, double limit)
{
    const QRectF near = r.adjusted(-limit, -limit, limit, limit);
    for (const QLineF &run : runs) {
        if (qMax(run.x1(), run.x2()) < near.left() || qMin(run.x1(), run.x2()) > near.right()
            || qMax(run.y1(), run.y2()) < near.top() || qMin(run.y1(), run.y2()) > near.bottom())
            continue;
        if (segmentRectDistance(run, r) <= limit)
            return false;
    }
    return true;
}

bool within(const QString &text, double lo, double hi)
{
    const double v = sxNumber(text);
    return std::isfinite(v) && v >= lo && v <= hi;
}

bool placeSane(const QString &x, const QString &y)
{
    return within(x, -SxLimits::Coord, SxLimits::Coord) && within(y, -SxLimits::Coord, SxLimits::Coord);
}
}  // namespace

bool sxNodeSane(const QStringList &r)
{
    return placeSane(r.value(sx::NX), r.value(sx::NY)) && placeSane(r.value(sx::NXkt), r.value(sx::NYkt))
           && within(r.value(sx::NW), 0, SxLimits::Size) && within(r.value(sx::NH), 0, SxLimits::Size);
}

bool sxLineSane(const QStringList &r)
{
    const QString &points = r.value(sx::LPoints);
    // counted before anything is parsed
    if (points.count(' ') >= SxLimits::Points || !placeSane(r.value(sx::LXkt), r.value(sx::LYkt)))
        return false;
    // pieces "x,y" between blanks, read in place
    auto sane = [](const QStringRef &text) {
        bool ok = false;
        double v = text.trimmed().toDouble(&ok);
        if (!ok)
            v = 0;
        return std::isfinite(v) && v >= -SxLimits::Coord && v <= SxLimits::Coord;
    };
    const QStringRef all(&points);
    for (int from = 0; from <= all.size();) {
        int end = all.indexOf(' ', from);
        if (end < 0)
            end = all.size();
        const QStringRef piece = all.mid(from, end - from);
        const int comma = piece.indexOf(',');
        if (comma >= 0 && piece.indexOf(',', comma + 1) < 0
            && !(sane(piece.left(comma)) && sane(piece.mid(comma + 1))))
            return false;
        from = end + 1;
    }
    return true;
}

bool sxTransfSane(const QStringList &r)
{
    return placeSane(r.value(sx::TX), r.value(sx::TY)) && placeSane(r.value(sx::TXkt), r.value(sx::TYkt))
           && within(r.value(sx::TW), 0, SxLimits::Size) && within(r.value(sx::TH), 0, SxLimits::Size)
           && within(r.value(sx::TRotate), -1e6, 1e6);
}

// ---- construction ----------------------------------------------------------

SchemeScene::SchemeScene(const SchemeObject &object, const SectionTable &table, QObject *parent)
    : QGraphicsScene(parent), m_pWindow(parent), m_LabelMeasure(TextParam::labelFont()), m_Object(object),
      m_Table(table)
{
    fillSchemeColors(m_Colors);
    const double widths[8] = {1.5, 1.8, 2.0, 2.2, 2.5, 3.0, 4.0, 5.0};
    std::copy(widths, widths + 8, m_LineWidth);
    m_KU = _KU(float(m_Object.unom));
    // a write of the table may hold greater numbers
    connect(TableEvents::instance(), &TableEvents::rowsWritten, this,
            [this](const QString &base, const QStringList &, const QObject *writer) {
                // (after its own write the scene took the file's numbers from the rows it stored)
                if (base == m_Table.shape.base && writer != this)
                    m_StoredTopNode = m_StoredTopBranch = -1;
            });
}

SchemeScene::~SchemeScene()
{
    // the items go before the object records that point at them; every
    // label goes, none is looked up as it is deleted
    forgetObjectLabels();
    clear();
    clearObjects();
}

int SchemeScene::_KU(float u)
{
    static const float bounds[8] = {1, 4, 8, 12, 25, 50, 130, 950};
    for (int i = 0; i < 8; ++i)
        if (bounds[i] > u)
            return i;
    return 8;
}

QColor SchemeScene::classColor() const
{
    return m_Colors[qBound(0, m_KU, 8)];
}

double SchemeScene::classWidth() const
{
    return m_LineWidth[qBound(0, m_KU, 7)];
}

// ---- rows ------------------------------------------------------------------

QStringList SchemeScene::ownerKeys() const
{
    QStringList keys;
    for (int i = 0; i < m_Table.shape.keyColumns; ++i)
        keys << m_Object.keys.value(i);
    return keys;
}

void SchemeScene::readRows()
{
    // only the object's rows are decoded
    m_Rows = ReadOwnerRows(m_Table.shape.base, m_Table.shape.attrs, m_Table.shape.rowElem,
                           ownerKeys(), &m_ReadStatus);
    indexRows();
}

void SchemeScene::indexRows()
{
    m_TopNode = m_TopBranch = -1;
    // the rows are the object's rows of the file as read whole or as stored:
    // the file's greatest numbers, without reading it again
    const bool whole = m_ReadStatus == TableRead::Complete;
    m_StoredTopNode = m_StoredTopBranch = whole ? 0 : -1;
    m_Keys.clear();
    m_Names.clear();
    m_StartNodes.clear();
    m_EndNodes.clear();
    m_KeyIndex.clear();
    m_NodeLabels.clear();
    m_NodeIndex.clear();
    QVector<QString> nodes;
    QSet<QString> seen;
    for (int i = 0; i < m_Rows.size(); ++i) {
        const QStringList &row = m_Rows[i];
        if (!m_KeyIndex.contains(row.value(m_Table.colKey)))
            m_KeyIndex.insert(row.value(m_Table.colKey), i);
        m_Names.append(row.value(m_Table.colName));
        m_StartNodes.append(row.value(m_Table.colStart));
        m_EndNodes.append(row.value(m_Table.colEnd));
        m_Keys.append(row.value(m_Table.colKey));
        if (whole) {
            m_StoredTopNode = qMax(m_StoredTopNode, qMax(wholeNumber(row.value(m_Table.colStart)),
                                                         wholeNumber(row.value(m_Table.colEnd))));
            m_StoredTopBranch = qMax(m_StoredTopBranch, wholeNumber(row.value(m_Table.colKey)));
        }
        for (const QString &n : {row.value(m_Table.colStart), row.value(m_Table.colEnd)})
            if (!seen.contains(n)) {
                seen.insert(n);
                nodes.append(n);
            }
    }
    std::sort(nodes.begin(), nodes.end());
    for (const QString &n : qAsConst(nodes)) {
        m_NodeIndex.insert(n, m_NodeLabels.size());
        m_NodeLabels.append("Узел " + n);
    }
    m_LoadedRows = m_Rows;
    m_Origin.resize(m_Rows.size());
    for (int i = 0; i < m_Rows.size(); ++i)
        m_Origin[i] = i;
}

void SchemeScene::appendRow(const QStringList &row)
{
    const QString key = row.value(m_Table.colKey);
    if (!m_KeyIndex.contains(key))
        m_KeyIndex.insert(key, m_Rows.size());
    m_Names.append(row.value(m_Table.colName));
    m_StartNodes.append(row.value(m_Table.colStart));
    m_EndNodes.append(row.value(m_Table.colEnd));
    m_Keys.append(key);
    m_Rows.append(row);
    m_Origin.append(-1);
    // its new node is one of the object's nodes: a build names it as the
    // object's rows read again would ("Узел N")
    for (const QString &n : {row.value(m_Table.colStart), row.value(m_Table.colEnd)})
        if (!n.isEmpty() && !m_NodeIndex.contains(n)) {
            m_NodeIndex.insert(n, m_NodeLabels.size());
            m_NodeLabels.append("Узел " + n);
        }
    m_Changed = true;
    // the greatest numbers grow with it (the items added carry the row's numbers)
    if (m_TopNode >= 0)
        m_TopNode = qMax<qint64>(m_TopNode, qMax(sxInt(row.value(m_Table.colStart)),
                                                 sxInt(row.value(m_Table.colEnd))));
    if (m_TopBranch >= 0)
        m_TopBranch = qMax<qint64>(m_TopBranch, sxInt(key));
}

void SchemeScene::LoadModel()
{
    WaitScope wait(QString::fromUtf8(kBuildTitle));
    forgetObjectLabels();
    clear();
    clearObjects();
    m_pMenuNode = m_pMenuLine = nullptr;
    m_Rows.clear();
    m_InsaneShown = false;
    makeTemplates();
    readRows();
    LoadSxems(0);
}

bool SchemeScene::reloadRows()
{
    if (m_Changed)
        return false;
    readRows();
    return true;
}

int SchemeScene::rowOfKey(const QString &key) const
{
    const int i = m_KeyIndex.value(key, -1);
    return i >= 0 && i < m_Rows.size() && m_Rows[i].value(m_Table.colKey) == key ? i : -1;
}

QHash<QString, QVector<QString>> SchemeScene::linksByNode() const
{
    // the sections at every node, in row order
    QHash<QString, QVector<QString>> links;
    links.reserve(2 * m_Rows.size());
    for (const QStringList &row : m_Rows) {
        const QString from = row.value(m_Table.colStart), to = row.value(m_Table.colEnd);
        const QString key = row.value(m_Table.colKey);
        links[from].append(key);
        if (to != from)
            links[to].append(key);
    }
    return links;
}

QVector<VLKL_Item *> SchemeScene::linesAt(const BusItem *node) const
{
    QVector<VLKL_Item *> lines;
    for (const QString &key : node->m_Links)
        if (const SORTED_OBJECT_INF *o = branchOf(key))
            if (o->kind == SchemeKind::Section)
                if (auto *line = qgraphicsitem_cast<VLKL_Item *>(o->item))
                    lines.append(line);
    return lines;
}

QString SchemeScene::sectionName(const QString &key) const
{
    const int i = m_KeyIndex.value(key, -1);
    return i >= 0 && i < m_Names.size() ? m_Names[i] : QString();
}

QString SchemeScene::startNodeOf(const QString &key) const
{
    const int i = m_KeyIndex.value(key, -1);
    return i >= 0 && i < m_StartNodes.size() ? m_StartNodes[i] : QString();
}

// ---- scheme ----------------------------------------------------------------

void SchemeScene::LoadSxems(int mode)
{
    gT0 = cpuMs();
    WaitScope wait(QString::fromUtf8(kBuildTitle));
    if (mode == 0) {
        const StoredScheme stored = readStoredScheme();
        m_BkText = stored.bg;
        const bool damaged = stored.status == TableRead::Incomplete;
        if (stored.record.m_Nodes.isEmpty()) {
            if (damaged)
                ShowWarning("Предупреждение", "Файл схем " + QDir::toNativeSeparators(schemeFile())
                                                  + " поврежден: схема этого объекта не прочитана "
                                                    "и будет создана автоматически");
            else
                ShowWarning("Предупреждение",
                            "В архиве схем нет сохраненной схемы. Схема будет создана автоматически");
            const StoredScheme made = autoLayout();
            m_Sxema = made.record;
            m_BkText = made.bg;
        } else {
            if (damaged)
                ShowWarning("Предупреждение", "Файл схем " + QDir::toNativeSeparators(schemeFile())
                                                  + " поврежден: показана прочитанная часть схемы");
            m_Sxema = stored.record;
        }
    } else if (mode == 1) {
        const StoredScheme made = autoLayout();
        m_Sxema = made.record;
        m_BkText = made.bg;
    }
    // an update: the elements laid out anew, once drawn, move the labels
    // they run through or cover out of their way
    QSet<QPair<int, QString>> before;
    if (mode != 0 && mode != 1) {
        before.reserve(m_Objects.size());
        for (const SORTED_OBJECT_INF *o : qAsConst(m_Objects))
            if (o->item && o->item->scene() == this)
                before.insert(qMakePair(o->kind, o->key));
        m_Sxema = updatedRecord();
    }
    AddXMLGraph();
    if (mode == 0)
        m_Drawn = currentRecord();
    if (mode != 0 && mode != 1) {
        QVector<const QGraphicsItem *> anew;
        QRectF area;
        for (const SORTED_OBJECT_INF *o : qAsConst(m_Objects))
            if (o->item && !before.contains(qMakePair(o->kind, o->key))) {
                anew.append(o->item);
                area |= o->item->sceneBoundingRect();
                if (QGraphicsItem *label = objectLabel(o->kind, o->key))
                    anew.append(label);
            }
        if (!anew.isEmpty())
            clearLabelsFrom(area, anew);
    }
    // the index of the items made while the waiting window is up: the first
    // paint of a large drawing would make it
    items(QPointF());
}

void SchemeScene::schemeSaved(const SxemaFid &saved)
{
    m_Sxema = saved;
    m_Drawn = saved;
}

bool SchemeScene::drawingChanged() const
{
    const SxemaFid now = currentRecord();
    return now.m_Nodes != m_Drawn.m_Nodes || now.m_Lines != m_Drawn.m_Lines
           || now.m_Transfs != m_Drawn.m_Transfs;
}

SxemaFid SchemeScene::currentRecord() const
{
    // rows in the order of the object list: the record's order, then the
    // items added, so that a scheme saved unchanged is written unchanged
    QList<QGraphicsItem *> order;
    order.reserve(m_Objects.size());
    for (const SORTED_OBJECT_INF *o : m_Objects)
        if (o->item && o->item->scene() == this)
            order.append(o->item);
    // each object's label looked up by the object
    const SchemeRowSet rows =
        schemeRowsOf(const_cast<SchemeScene *>(this), rowStyle(), &m_Unlabelled, &order, nullptr, this);
    SxemaFid rec;
    rec.m_Key = m_Object.keys;
    rec.m_Nodes = rows.nodes + m_Undrawn.m_Nodes;
    rec.m_Lines = rows.lines + m_Undrawn.m_Lines;
    rec.m_Transfs = rows.transfs + m_Undrawn.m_Transfs;
    return rec;
}

namespace {
// A node number as the layout keys it: a whole number, anything else 0.
QString layoutNodeKey(const QString &n)
{
    bool ok = false;
    const int v = n.toInt(&ok);
    return QString::number(ok ? v : 0);
}
}  // namespace

SxemaFid SchemeScene::updatedRecord() const
{
    SxemaFid out = currentRecord();
    // the lines drawn keep their points: the layout gives points only to
    // the others
    QSet<QString> lines;
    for (const QStringList &r : qAsConst(out.m_Lines))
        lines.insert(r.value(sx::LKey));
    // nothing without an element: the drawing as it stands
    if (everyRowDrawn(out, lines))
        return out;
    const SxemaFid grid = layoutRows(m_Rows, &lines);

    // where the drawing has moved each node away from its place on the grid
    QHash<QString, QPointF> drawn;
    for (const QStringList &r : qAsConst(out.m_Nodes))
        drawn.insert(r.value(sx::NKey), QPointF(sxCoord(r.value(sx::NX)), sxCoord(r.value(sx::NY))));
    auto endsOf = [&](const QString &key, QString *from, QString *to) {
        const int i = rowOfKey(key);
        *from = i >= 0 ? m_Rows[i].value(m_Table.colStart) : QString();
        *to = i >= 0 ? m_Rows[i].value(m_Table.colEnd) : QString();
    };
    const auto nodeKey = layoutNodeKey;
    QHash<QString, QPointF> shift;
    QVector<int> anew;   // grid rows of the nodes not drawn
    for (int i = 0; i < grid.m_Nodes.size(); ++i) {
        const QStringList &r = grid.m_Nodes[i];
        const QString key = r.value(sx::NKey);
        if (drawn.contains(key))
            shift.insert(key, drawn.value(key)
                                  - QPointF(sxCoord(r.value(sx::NX)), sxCoord(r.value(sx::NY))));
        else
            anew.append(i);
    }
    if (!anew.isEmpty()) {
        // a node laid out anew stands where a line drawn to it ends (a node
        // deleted from the drawing comes back to its lines), else moved as
        // far as a neighbour drawn moved; either way clear of the nodes and
        // transformers drawn
        QHash<QString, QPointF> ends;
        for (const QStringList &r : qAsConst(out.m_Lines)) {
            QString from, to;
            endsOf(r.value(sx::LKey), &from, &to);
            const QVector<QPointF> pts = parseSchemePoints(r.value(sx::LPoints));
            if (pts.size() < 2 || from.isEmpty())
                continue;
            if (!ends.contains(nodeKey(from)))
                ends.insert(nodeKey(from), pts.first());
            if (!ends.contains(nodeKey(to)))
                ends.insert(nodeKey(to), pts.last());
        }
        QHash<QString, QPointF> neighbourShift;
        for (const QStringList &row : m_Rows) {
            const QString a = nodeKey(row.value(m_Table.colStart)), b = nodeKey(row.value(m_Table.colEnd));
            if (shift.contains(a) && !neighbourShift.contains(b))
                neighbourShift.insert(b, shift.value(a));
            if (shift.contains(b) && !neighbourShift.contains(a))
                neighbourShift.insert(a, shift.value(b));
        }
        QVector<NewNode> nodes;
        for (int i : qAsConst(anew)) {
            const QStringList &r = grid.m_Nodes[i];
            NewNode n;
            n.key = r.value(sx::NKey);
            n.grid = QRectF(sxCoord(r.value(sx::NX)), sxCoord(r.value(sx::NY)), sxCoord(r.value(sx::NW)),
                            sxCoord(r.value(sx::NH)));
            n.hasEnd = ends.contains(n.key);
            n.lineEnd = ends.value(n.key);
            n.shift = neighbourShift.value(n.key);
            nodes.append(n);
        }
        // the transformers drawn at a node laid out anew may stand under it
        QHash<QString, int> newIndex;
        for (int k = 0; k < nodes.size(); ++k)
            newIndex.insert(nodes[k].key, k);
        QVector<int> owner;
        owner.reserve(out.m_Transfs.size());
        for (const QStringList &r : qAsConst(out.m_Transfs)) {
            QString from, to;
            endsOf(r.value(sx::TKey), &from, &to);
            owner.append(from.isEmpty() ? -1 : newIndex.value(nodeKey(from), -1));
        }
        const QVector<QPointF> at = placeNewNodes(nodes, out.m_Nodes, out.m_Transfs, owner);
        for (int k = 0; k < nodes.size(); ++k) {
            QStringList r = grid.m_Nodes[anew[k]];
            r[sx::NX] = g6(at[k].x());
            r[sx::NY] = g6(at[k].y());
            shift.insert(nodes[k].key, at[k] - nodes[k].grid.topLeft());
            out.m_Nodes.append(r);
        }
    }

    for (QStringList r : grid.m_Lines) {
        if (lines.contains(r.value(sx::LKey)))
            continue;
        QString from, to;
        endsOf(r.value(sx::LKey), &from, &to);
        QVector<QPointF> pts = parseSchemePoints(r.value(sx::LPoints));
        if (pts.size() >= 2) {
            pts.first() += shift.value(nodeKey(from));
            pts.last() += shift.value(nodeKey(to));
            QStringList text;
            for (const QPointF &p : qAsConst(pts))
                text << g6(p.x()) + ',' + g6(p.y());
            r[sx::LPoints] = text.join(' ');
        }
        out.m_Lines.append(r);
    }

    QSet<QString> transfs;
    for (const QStringList &r : qAsConst(out.m_Transfs))
        transfs.insert(r.value(sx::TKey));
    for (QStringList r : grid.m_Transfs) {
        if (transfs.contains(r.value(sx::TKey)))
            continue;
        QString from, to;
        endsOf(r.value(sx::TKey), &from, &to);
        const QPointF d = shift.value(nodeKey(from));
        r[sx::TX] = g6(sxCoord(r.value(sx::TX)) + d.x());
        r[sx::TY] = g6(sxCoord(r.value(sx::TY)) + d.y());
        out.m_Transfs.append(r);
    }
    return out;
}

bool SchemeScene::everyRowDrawn(const SxemaFid &rec, const QSet<QString> &lines) const
{
    QSet<QString> nodes, transfs;
    for (const QStringList &r : rec.m_Nodes)
        nodes.insert(r.value(sx::NKey));
    for (const QStringList &r : rec.m_Transfs)
        transfs.insert(r.value(sx::TKey));
    // the layout's nodes: the line rows' ends, node 0 alone where there is no line
    bool anyLine = false;
    for (const QStringList &row : m_Rows) {
        const QString key = row.value(m_Table.colKey);
        if (!layoutLineRow(row)) {
            if (!transfs.contains(key))
                return false;
            continue;
        }
        anyLine = true;
        if (!lines.contains(key) || !nodes.contains(layoutNodeKey(row.value(m_Table.colStart)))
            || !nodes.contains(layoutNodeKey(row.value(m_Table.colEnd))))
            return false;
    }
    return anyLine || nodes.contains("0");
}

// ---- building --------------------------------------------------------------

void SchemeScene::connectToWindow(QObject *item, const QMetaMethod &signal, const char *slot)
{
    if (!m_pWindow)
        return;
    // the window's slot is looked up once per signature; a connection by
    // meta methods does not parse signatures for every item
    const QByteArray signature = QByteArray::fromRawData(slot, int(qstrlen(slot)));
    auto found = m_WindowSlots.constFind(signature);
    if (found == m_WindowSlots.constEnd()) {
        const QMetaObject *meta = m_pWindow->metaObject();
        const int index = meta->indexOfSlot(QMetaObject::normalizedSignature(slot).constData());
        found = m_WindowSlots.insert(QByteArray(slot), index >= 0 ? meta->method(index) : QMetaMethod());
    }
    if (found->isValid())
        connect(item, signal, m_pWindow, *found, Qt::QueuedConnection);
}

BusItem *SchemeScene::makeNode(const QString &key, double x, double y, double w, double h)
{
    auto *node = new BusItem;
    node->m_Kind = 1;
    // one brush and pen shared by the nodes
    if (m_NodeBrush.color() != classColor() || m_NodeBrush.style() != Qt::SolidPattern)
        m_NodeBrush = QBrush(classColor(), Qt::SolidPattern);
    if (m_NodePen.color() != m_Colors[0])
        m_NodePen = QPen(QBrush(m_Colors[0]), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    node->setBrush(m_NodeBrush);
    node->setPen(m_NodePen);
    node->setRect(0, 0, w, h);
    node->setPos(x, y);
    node->m_FillColor = classColor();
    node->m_Unom = m_Object.unom;
    node->m_NodeKey = key;
    node->m_Width = int(w);
    node->m_Height = int(h);
    connectToWindow(node, QMetaMethod::fromSignal(&BusItem::NodeMenu),
                    "slot_NodeMenu(QPointF,QString,QGraphicsItem*)");
    addOrKeep(node);
    return node;
}

VLKL_Item *SchemeScene::makeLine(const QVector<QPointF> &pts, const QString &key,
                                 const QString &startKey, double penWidth)
{
    auto *line = new VLKL_Item;
    line->setPoints(pts);
    line->m_Color = classColor();
    line->m_PenWidth = penWidth;
    line->m_SectionKey = key;
    line->m_Unom = m_Object.unom;
    line->m_StartNodeKey = startKey;
    addOrKeep(line);
    connectToWindow(line, QMetaMethod::fromSignal(&VLKL_Item::BranchMenu),
                    "slot_BranchMenu(QPointF,QString,QGraphicsItem*)");
    return line;
}

void SchemeScene::AddXMLGraph()
{
    // every label goes: none is looked up as it is deleted
    forgetObjectLabels();
    clear();
    clearObjects();
    m_pMenuNode = m_pMenuLine = nullptr;
    m_Undrawn = SxemaFid();
    m_TopNode = m_TopBranch = -1;
    m_PendingLabels.clear();
    m_StoredTurns.clear();
    m_BuiltLabels.clear();
    m_BuiltItems.clear();
    m_Building = true;
    // what the labels at their default place keep clear of, gathered as the
    // items are made
    m_BuildObstacles.reset(new LabelObstacles(
        m_Sxema.m_Nodes.size() + 2 * m_Sxema.m_Lines.size() + m_Sxema.m_Transfs.size()));
    m_Insane = false;
    m_Unlabelled.clear();
    m_BkColor = getColorFromRgbString(m_BkText);

    if (m_Object.unom > 2) {
        const QHash<QString, QVector<QString>> links = linksByNode();
        for (int i = 0; i < m_Sxema.m_Nodes.size(); ++i) {
            buildStep("Узлы", i, m_Sxema.m_Nodes.size());
            const QStringList &r = m_Sxema.m_Nodes[i];
            if (i >= SxLimits::Items || !sxNodeSane(r)) {
                keepInsane(m_Undrawn.m_Nodes, r);
                continue;
            }
            const QString key = r.value(sx::NKey);
            const double x = sxCoord(r.value(sx::NX)), y = sxCoord(r.value(sx::NY));
            const double w = sxCoord(r.value(sx::NW)), h = sxCoord(r.value(sx::NH));
            BusItem *node = makeNode(key, x, y, w, h);
            builtRect(SchemeKind::Node, node->sceneBoundingRect());
            QString label;
            if (m_NodeIndex.contains(key)) {
                label = m_NodeLabels.value(m_NodeIndex.value(key));
                node->m_Links = links.value(key);
            }
            if (x > m_SceneWidth)
                m_SceneWidth = int(qBound(-1e7, x + w + 90, 1e7));
            if (y > m_SceneHeight)
                m_SceneHeight = int(qBound(-1e7, y + 90, 1e7));
            OBJECT_INF(QString(), SchemeKind::Node, key, i, node);
            const int hide = sxInt(r.value(sx::NHide));
            if (hide < 2) {
                int xkt = sxWhole(r.value(sx::NXkt)), ykt = sxWhole(r.value(sx::NYkt));
                if (sxCoord(r.value(sx::NXkt)) == 0 && sxCoord(r.value(sx::NYkt)) == 0) {
                    xkt = int(x - 20);
                    ykt = int(y - 20);
                }
                TextParam *text = TextAdd(xkt, ykt, SchemeKind::Node, hide, 0, label, key, m_Colors[7]);
                if (sxCoord(r.value(sx::NXkt)) == 0 && sxCoord(r.value(sx::NYkt)) == 0)
                    placeDefaultLabel(text, nodeLabelPlaces(QRectF(x, y, w, h),
                                                            text->boundingRect().size()));
            } else {
                keepUnlabelled(SchemeKind::Node, key, r, sx::NXkt);
            }
        }
    } else {
        // not drawn at this voltage, kept for the save
        m_Undrawn.m_Nodes = m_Sxema.m_Nodes;
    }

    QPointF anchor(100, 100);
    for (int i = 0; i < m_Sxema.m_Lines.size(); ++i) {
        buildStep("Участки", i, m_Sxema.m_Lines.size());
        const QStringList &r = m_Sxema.m_Lines[i];
        if (i >= SxLimits::Items || !sxLineSane(r)) {
            keepInsane(m_Undrawn.m_Lines, r);
            continue;
        }
        const QString key = r.value(sx::LKey);
        QVector<QPointF> pts = parseSchemePoints(r.value(sx::LPoints));
        for (QPointF &p : pts)
            p = QPointF(sxPointCoord(p.x()), sxPointCoord(p.y()));
        if (pts.size() < 2) {
            m_Undrawn.m_Lines.append(r);
            continue;
        }
        QLineF run;
        const int turn = lineLabelAnchor(pts, &anchor, &run);
        const QString name = sectionName(key);
        VLKL_Item *line = makeLine(pts, key, startNodeOf(key), classWidth());
        builtRuns(pts);
        OBJECT_INF(name, SchemeKind::Section, key, i, line);
        const int hide = sxInt(r.value(sx::LHide));
        if (hide < 2) {
            const int xkt = sxWhole(r.value(sx::LXkt)), ykt = sxWhole(r.value(sx::LYkt));
            const bool stored = sxCoord(r.value(sx::LXkt)) != 0 || sxCoord(r.value(sx::LYkt)) != 0;
            TextParam *text =
                TextAdd(xkt, ykt, SchemeKind::Section, hide, turn, name, key, m_Colors[4]);
            if (!stored) {
                // beside the longest run, clear of the node labels at its ends
                placeDefaultLabel(text, lineLabelPlaces(anchor, turn, text->boundingRect().size(), run));
            } else {
                // the scheme keeps a label's place, not its turn: one placed
                // level beside a line that edits made steep stays level, one
                // placed turned beside a line made flat stays turned
                auto apart = [&](double angle) {
                    QTransform t;
                    t.rotate(angle);
                    const QRectF at = t.mapRect(text->boundingRect()).translated(xkt, ykt);
                    // nearest beside the line; through it is worse, more
                    // than 40 from it worse still
                    double d = 1e9;
                    for (int k = 0; k + 1 < pts.size(); ++k)
                        d = qMin(d, segmentRectDistance(QLineF(pts[k], pts[k + 1]), at));
                    return d > 40 ? 1000 + d : d > 0 ? d : 500;
                };
                // beside it either way: the items around it decide, once
                // every one is made (the turn it was seen in stood clear)
                const int other = turn ? 0 : 1;
                const double kept = apart(90 * turn), turned = apart(90 * other);
                if (kept < 500 && turned < 500 && m_BuildObstacles)
                    m_StoredTurns.append(StoredTurn{text, kept, turned});
                else if (turned < kept)
                    turnLabel(text, other);
            }
        } else {
            keepUnlabelled(SchemeKind::Section, key, r, sx::LXkt);
        }
    }
    addExtraItems();
    // every item stands: the labels at their default place take theirs
    placeAndAddBuilt();
    m_Building = false;
    m_BuildObstacles.reset();
    // the recorded extent (the navigation picture's) holds every item that
    // lies beyond it: a wide bar, a transformer or a label at the edge; the
    // items are the records' and the labels' (the scene's list of its items
    // would sort them all by stacking order)
    QRectF all;
    for (const SORTED_OBJECT_INF *o : qAsConst(m_Objects))
        if (o->item)
            all |= o->item->sceneBoundingRect();
    for (const TextParam *label : qAsConst(m_BuiltLabels))
        all |= label->sceneBoundingRect();
    m_BuiltLabels = QVector<TextParam *>();
    if (all.right() > m_SceneWidth)
        m_SceneWidth = int(qBound(0.0, all.right() + 10, 1e7));
    if (all.bottom() > m_SceneHeight)
        m_SceneHeight = int(qBound(0.0, all.bottom() + 10, 1e7));
    // the views' rectangle, kept and grown by the edits: a scene left to
    // grow by itself measures every item when asked, and its views re-centre
    // it when it grows while it is smaller than they are; the scene's own
    // (its item index's) is made anew for the new items
    const QRectF start = builtViewRect(all);
    m_IndexRect = QRectF();
    setViewRect(start.isEmpty() ? start.united(QRectF(start.topLeft(), QSizeF(1, 1))) : start);
    if (m_Insane && !m_InsaneShown) {
        m_InsaneShown = true;
        ShowWarning("Предупреждение",
                    "Схема содержит недопустимые значения (координаты или размеры вне допустимых "
                    "пределов, слишком много точек или элементов). Такие элементы не показаны и "
                    "сохраняются в схеме без изменений");
    }
}

namespace {
// The order labels are settled in: from the top left on, then by their
// object (the same for the same drawing, however the labels were found).
bool labelBefore(const TextParam *a, const TextParam *b)
{
    if (a->pos().y() != b->pos().y())
        return a->pos().y() < b->pos().y();
    if (a->pos().x() != b->pos().x())
        return a->pos().x() < b->pos().x();
    if (a->m_Kind != b->m_Kind)
        return a->m_Kind < b->m_Kind;
    return a->m_OwnerKey < b->m_OwnerKey;
}

// The scene rectangle of a label standing at pos.
QRectF labelRectAt(const TextParam *label, const QPointF &pos)
{
    QTransform turn;
    turn.rotate(label->rotation());
    return turn.mapRect(label->boundingRect()).translated(pos);
}

}  // namespace

const QVector<QPointF> &SchemeScene::nearOffsets()
{
    static const QVector<QPointF> offsets = [] {
        QVector<QPointF> o;
        for (int x = -60; x <= 60; ++x)
            for (int y = -60; y <= 60; ++y)
                o.append(QPointF(10 * x, 10 * y));
        std::stable_sort(o.begin(), o.end(), [](const QPointF &a, const QPointF &b) {
            return QPointF::dotProduct(a, a) < QPointF::dotProduct(b, b);
        });
        return o;
    }();
    return offsets;
}

namespace {
// transfOwner: per transformer the new node it stands at (-1: none), which
// may stand over it.
QVector<QPointF> placeNewNodes(const QVector<NewNode> &nodes, const TableRows &drawnNodes,
                               const TableRows &drawnTransfs, const QVector<int> &transfOwner)
{
    LabelObstacles taken;
    for (const QStringList &r : drawnNodes)
        taken.addRect(LabelObstacles::Node, QRectF(sxCoord(r.value(sx::NX)), sxCoord(r.value(sx::NY)),
                                                   sxCoord(r.value(sx::NW)), sxCoord(r.value(sx::NH))));
    for (int i = 0; i < drawnTransfs.size(); ++i) {
        const QStringList &r = drawnTransfs[i];
        taken.addRect(LabelObstacles::Transformer,
                      QRectF(sxCoord(r.value(sx::TX)), sxCoord(r.value(sx::TY)), sxCoord(r.value(sx::TW)),
                             sxCoord(r.value(sx::TH))),
                      transfOwner.value(i, -1));
    }
    QVector<QPointF> at;
    at.reserve(nodes.size());
    for (int k = 0; k < nodes.size(); ++k) {
        const NewNode &n = nodes[k];
        // the line's end on the bar, 2 from its left end and 1 above its middle
        const QPointF first = n.hasEnd ? n.lineEnd - QPointF(2, n.grid.height() / 2 - 1)
                                       : n.grid.topLeft() + n.shift;
        QPointF best = first;
        for (const QPointF &d : SchemeScene::nearOffsets()) {
            const QRectF r(first + d, n.grid.size());
            if (taken.cost(r.adjusted(-4, -4, 4, 4), k, 1) == 0) {
                best = first + d;
                break;
            }
        }
        taken.addRect(LabelObstacles::Node, QRectF(best, n.grid.size()));
        at.append(best);
    }
    return at;
}
}  // namespace

QVector<QPointF> SchemeScene::nodeLabelPlaces(const QRectF &n, const QSizeF &l) const
{
    const double w = l.width(), h = l.height();
    return {QPointF(int(n.left() - 20), int(n.top() - 20)),     // above and left: the usual place
            QPointF(n.right() + 3, n.top() - h - 1),            // above, right of it
            QPointF(n.left() - w - 3, n.top() - h - 1),         // above, left of it
            QPointF(n.left() - 20, n.top() - 20 - h),           // one line higher
            QPointF(n.left() - 20, n.bottom() + 3),             // below
            QPointF(n.right() + 3, n.bottom() + 2),
            QPointF(n.left() - w - 3, n.bottom() + 2),
            QPointF(n.right() + 3, n.center().y() - h / 2),    // beside it
            QPointF(n.left() - w - 3, n.center().y() - h / 2),
            QPointF(n.left() - 20, n.top() - 20 - 2 * h),
            QPointF(n.left() - 20, n.bottom() + 3 + h)};
}

QVector<QPointF> SchemeScene::lineLabelPlaces(QPointF a, int turn, const QSizeF &l, const QLineF &run) const
{
    a = QPointF(int(a.x()), int(a.y()));
    const double w = l.width(), h = l.height();
    QVector<QPointF> places;
    // the run's lean (across it per unit along it) and half its extent along
    const double major = turn ? run.dy() : run.dx(), minor = turn ? run.dx() : run.dy();
    const double slope = major != 0 && std::isfinite(minor / major) ? minor / major : 0;
    const double half = std::abs(major) / 2;
    // how far the run leans from the anchor beside a label from along to
    // along + w: its least and greatest offset there
    auto lean = [&](double along, double *least, double *most) {
        const double from = qBound(-half, along, half), to = qBound(-half, along + w, half);
        *least = qMin(slope * from, slope * to);
        *most = qMax(slope * from, slope * to);
    };
    if (turn) {
        // turned by 90 degrees: the text runs down, left of its position;
        // the usual place first, then beside the run over its whole length
        places << a + QPointF(-2.0, -30.0);
        for (double along : {-30.0, -w / 2, -w - 10.0, 10.0}) {
            double least, most;
            lean(along, &least, &most);
            if (slope != 0)
                places << a + QPointF(least - 2, along) << a + QPointF(most + h + 3, along);
            for (double side : {-2.0, h + 3, -2.0 - h, 2 * h + 3})
                places << a + QPointF(side, along);
        }
        // beyond the run's ends, past the node labels there (a house input
        // in a fan of others)
        if (!run.isNull()) {
            const QPointF upper = run.y1() < run.y2() ? run.p1() : run.p2();
            const QPointF lower = run.y1() < run.y2() ? run.p2() : run.p1();
            places << QPointF(int(upper.x() + h / 2), int(upper.y() - w - 24))
                   << QPointF(int(lower.x() + h / 2), int(lower.y() + 24));
        }
        return places;
    }
    // centred above the run (below it in the 0.4 kV scheme), then a line
    // further away, then on its other side, then at its corners and along
    // it; beside a slanting run clear of it over the label's width
    const double above = -15, below = 3;
    const double first = m_LineLabelBelow ? below : above, second = m_LineLabelBelow ? above : below;
    const double away = m_LineLabelBelow ? h : -h;
    places << a + QPointF(-w / 2, first);
    for (double along : {-w / 2, -w - 3, 3.0, -w / 2 - 50, -w / 2 + 50}) {
        double least, most;
        lean(along, &least, &most);
        if (slope != 0) {
            const double over = least - h - 2, under = most + 3;
            places << a + QPointF(along, m_LineLabelBelow ? under : over)
                   << a + QPointF(along, m_LineLabelBelow ? over : under);
        }
        for (double y : {first, first + away, second, second - away, first + 2 * away})
            places << a + QPointF(along, y);
    }
    // beyond the run's ends, past the node labels there
    if (!run.isNull()) {
        const QPointF left = run.x1() < run.x2() ? run.p1() : run.p2();
        const QPointF right = run.x1() < run.x2() ? run.p2() : run.p1();
        places << QPointF(int(right.x() + 34), int(right.y() - h / 2))
               << QPointF(int(left.x() - w - 24), int(left.y() - h / 2))
               << QPointF(int(right.x() - w / 2), int(right.y() + (right.y() < left.y() ? -24 - h : 24)))
               << QPointF(int(left.x() - w / 2), int(left.y() + (left.y() < right.y() ? -24 - h : 24)));
    }
    return places;
}

void SchemeScene::placeDefaultLabel(TextParam *label, QVector<QPointF> places)
{
    if (places.isEmpty())
        return;
    // whole units, as stored label places are read
    for (QPointF &p : places)
        p = QPointF(int(p.x()), int(p.y()));
    label->setPos(places.first());
    if (m_Building) {
        m_PendingLabels.append(PendingLabel{label, places});
        return;
    }
    // an edit: the items of the scene as they stand
    int best = -1, bestCost = 0;
    for (int p = 0; p < places.size(); ++p) {
        const int cost = labelCost(label, labelRectAt(label, places[p]));
        if (best < 0 || cost < bestCost) {
            best = p;
            bestCost = cost;
        }
        if (cost == 0)
            break;
    }
    label->setPos(places[best]);
    // none of them clear: close around its item, if a place there costs less
    if (bestCost == 0)
        return;
    for (QPointF p : furtherLabelPlaces(label, 12)) {
        p = QPointF(int(p.x()), int(p.y()));
        const int cost = labelCost(label, labelRectAt(label, p));
        if (cost < bestCost) {
            bestCost = cost;
            label->setPos(p);
            if (cost == 0)
                break;
        }
    }
}

void buildStep(const char *what, int done, int total)
{
    // a step every 128 items keeps the waiting window moving on any feeder
    if (done % 128 == 0)
        WaitProgress(QString::fromUtf8(what), done, total);
}

void SchemeScene::addOrKeep(QGraphicsItem *item)
{
    if (m_Building)
        m_BuiltItems.append(item);
    else
        addItem(item);
}

void SchemeScene::turnLabel(TextParam *label, int turn)
{
    label->setRotation(90 * turn);
    label->m_Rotated = turn;
    label->m_Angle = 90 * turn;
}

void SchemeScene::builtRect(int kind, const QRectF &r)
{
    if (m_BuildObstacles)
        m_BuildObstacles->addRect(kind == SchemeKind::Node ? LabelObstacles::Node : LabelObstacles::Transformer, r);
}

void SchemeScene::builtRuns(const QVector<QPointF> &pts)
{
    if (m_BuildObstacles)
        for (int i = 0; i + 1 < pts.size(); ++i)
            m_BuildObstacles->addLine(QLineF(pts[i], pts[i + 1]));
}

void SchemeScene::placeAndAddBuilt()
{
    std::unique_ptr<LabelObstacles> obstacles = std::move(m_BuildObstacles);
    // stored line labels beside their line either way: the turn that meets
    // fewer of the items, else the one nearer the line
    for (const StoredTurn &t : qAsConst(m_StoredTurns)) {
        if (!obstacles)
            break;
        const int turn = t.label->m_Rotated ? 1 : 0;
        auto cost = [&](int how) {
            QTransform r;
            r.rotate(90 * how);
            return obstacles->cost(r.mapRect(t.label->boundingRect()).translated(t.label->pos()));
        };
        const int kept = cost(turn), turned = cost(1 - turn);
        if (turned < kept || (turned == kept && t.turnedApart < t.keptApart))
            turnLabel(t.label, 1 - turn);
    }
    m_StoredTurns.clear();
    if (obstacles && !m_PendingLabels.isEmpty()) {
        // labels kept at their stored places: those of the build not
        // pending (both lists in the order the labels were made)
        int next = 0;
        for (const TextParam *label : qAsConst(m_BuiltLabels)) {
            if (next < m_PendingLabels.size() && m_PendingLabels[next].label == label) {
                ++next;
                continue;
            }
            obstacles->addRect(LabelObstacles::Label, label->sceneBoundingRect());
        }
        // each label at its default place takes, in turn, the first of its
        // places that costs nothing among the items and the labels placed
        // before it, else the one that costs least
        for (int i = 0; i < m_PendingLabels.size(); ++i) {
            buildStep("Подписи", i, m_PendingLabels.size());
            const PendingLabel &p = m_PendingLabels[i];
            // the label's rectangle at the origin, turned as it stands
            const QRectF shape = labelRectAt(p.label, QPointF());
            const int best = obstacles->bestPlace(shape, p.places);
            p.label->setPos(p.places[best]);
            obstacles->addRect(LabelObstacles::Label, shape.translated(p.places[best]));
        }
    }
    m_PendingLabels.clear();
    // every item stands where it stays: into the scene, in the order made
    m_AddingBuilt = true;
    const auto added = qScopeGuard([this] { m_AddingBuilt = false; });
    for (int i = 0; i < m_BuiltItems.size(); ++i) {
        buildStep("Элементы схемы", i, m_BuiltItems.size());
        addItem(m_BuiltItems[i]);
    }
    m_BuiltItems = QVector<QGraphicsItem *>();
}

QVector<QPointF> SchemeScene::transformerLabelPlaces(const QRectF &body, const QSizeF &label,
                                                     bool above, QPointF first) const
{
    const double w = label.width(), h = label.height();
    const double cy = body.center().y() - h / 2;
    if (above) {
        if (first.isNull())
            first = QPointF(body.left() - 20, body.top() - h - 1);
        return {first, first - QPointF(0, h), QPointF(body.right() + 3, body.top()),
                QPointF(body.right() + 3, cy), QPointF(body.left() - w - 3, cy),
                QPointF(body.right() + 3, body.top() - h - 1),
                QPointF(body.left() - w - 3, body.top() - h - 1), first - QPointF(0, 2 * h)};
    }
    if (first.isNull())
        first = QPointF(body.left() - 20, body.bottom() + 1);
    return {first, first + QPointF(0, h), QPointF(body.right() + 3, body.bottom() - h),
            QPointF(body.right() + 3, cy), QPointF(body.left() - w - 3, cy),
            QPointF(body.right() + 3, body.bottom() + 1), QPointF(body.left() - w - 3, body.bottom() + 1),
            first + QPointF(0, 2 * h)};
}

const SORTED_OBJECT_INF *SchemeScene::drawnNodeOf(const QString &key) const
{
    const SORTED_OBJECT_INF *o = nodeOf(key);
    if (o && (!o->item || o->item->scene() != this)) {
        // the first record of the key is not drawn: a later one may be
        o = nullptr;
        for (const SORTED_OBJECT_INF *n : m_Objects)
            if (n->kind == SchemeKind::Node && n->key == key && n->item && n->item->scene() == this) {
                o = n;
                break;
            }
    }
    return o;
}

QVector<QPointF> SchemeScene::ownLabelPlaces(const TextParam *label) const
{
    const QSizeF size = label->boundingRect().size();
    if (label->m_Kind == SchemeKind::Node) {
        const SORTED_OBJECT_INF *o = drawnNodeOf(label->m_OwnerKey);
        if (!o)
            return {};
        // the places left of the node last: a label ending at the node's
        // left edge leaves its start (where the regime display puts its
        // shorter values) a label's width away
        const QRectF n = o->item->sceneBoundingRect();
        QVector<QPointF> right, left;
        for (const QPointF &p : nodeLabelPlaces(n, size))
            (p.x() + size.width() <= n.left() ? left : right) << p;
        return right + left;
    }
    const SORTED_OBJECT_INF *o = branchOf(label->m_OwnerKey);
    if (!o || !o->item || o->item->scene() != this)
        return {};
    if (auto *t = qgraphicsitem_cast<Transf2 *>(o->item))
        return transformerLabelPlaces(t->sceneBoundingRect(), size,
                                      ((t->m_Rotation % 360) + 360) % 360 == 180);
    if (auto *line = qgraphicsitem_cast<VLKL_Item *>(o->item)) {
        QVector<QPointF> pts = line->points();
        for (QPointF &p : pts)
            p = line->mapToScene(p);
        QPointF anchor = pts.value(0);
        QLineF run;
        const int turn = lineLabelAnchor(pts, &anchor, &run);
        // a label keeps its turn; the lean counts only for a run of its kind
        return lineLabelPlaces(anchor, label->m_Rotated, size, turn == label->m_Rotated ? run : QLineF());
    }
    return {};
}

template <class F> void SchemeScene::forItemsNear(const QRectF &r, F f) const
{
    if (m_Grid && m_Grid->answers(r)) {
        m_Grid->visit(r, f);
        return;
    }
    for (QGraphicsItem *i : items(r, Qt::IntersectsItemBoundingRect, Qt::SortOrder(-1)))
        f(i);
}

namespace {
// f(item, its scene bounding rectangle, a line's runs or null: ask them) for
// the items near r.
template <class F> void forBoundedNear(const SchemeScene *s, const ItemGrid *grid, const QRectF &r, F f)
{
    if (grid && grid->answers(r)) {
        grid->visitBounded(r, f);
        return;
    }
    for (QGraphicsItem *i : s->items(r, Qt::IntersectsItemBoundingRect, Qt::SortOrder(-1)))
        f(i, i->sceneBoundingRect(), static_cast<const QVector<QLineF> *>(nullptr));
}
}  // namespace

namespace {
// Rectangles of a size around a box: beside each of its sides, 3, 12, 24
// and 36 units from it (up to reach), along the side in steps of 10 (above
// and below) or 6 (left and right); nearer first.
// Whether the rectangle lies within reach of the run: measured in squares
// (no root taken), exactly only where about as far as reach.
bool withinReach(const QLineF &run, const QRectF &r, double reach)
{
    auto fromRect = [&](const QPointF &p) {
        const double dx = qMax(qMax(r.left() - p.x(), 0.0), p.x() - r.right());
        const double dy = qMax(qMax(r.top() - p.y(), 0.0), p.y() - r.bottom());
        return dx * dx + dy * dy;
    };
    const QPointF d = run.p2() - run.p1();
    const double len2 = QPointF::dotProduct(d, d);
    auto fromRun = [&](const QPointF &p) {
        const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - run.p1(), d) / len2, 1.0) : 0.0;
        const QPointF q = run.p1() + t * d - p;
        return QPointF::dotProduct(q, q);
    };
    // apart, the nearest points are an end of the run or a corner of the rectangle
    double d2 = qMin(fromRect(run.p1()), fromRect(run.p2()));
    for (const QPointF &c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        d2 = qMin(d2, fromRun(c));
    // crossing it (no end inside): nearer than any of those
    if (d2 > 0 && LabelObstacles::crosses(run, r))
        d2 = 0;
    if (d2 < (reach - 1e-6) * (reach - 1e-6))
        return true;
    if (d2 > (reach + 1e-6) * (reach + 1e-6))
        return false;
    return segmentRectDistance(run, r) <= reach;
}

QVector<QRectF> rectsAround(const QRectF &box, const QSizeF &size, double reach)
{
    QVector<QRectF> out;
    const double w = size.width(), h = size.height();
    for (double g : {3.0, 12.0, 24.0, 36.0}) {
        if (g > reach)
            break;
        for (double x = box.left() - w + 8; x <= box.right() - 8; x += 10)
            out << QRectF(QPointF(x, box.top() - g - h), size) << QRectF(QPointF(x, box.bottom() + g), size);
        for (double y = box.top() - h + 2; y <= box.bottom() - 2; y += 6)
            out << QRectF(QPointF(box.left() - g - w, y), size) << QRectF(QPointF(box.right() + g, y), size);
    }
    return out;
}
}  // namespace

QVector<QPointF> SchemeScene::furtherLabelPlaces(const TextParam *label, double reach) const
{
    // the label's rectangle at the origin, turned as it stands
    const QRectF shape = labelRectAt(label, QPointF());
    QVector<QRectF> rects;
    if (label->m_Kind == SchemeKind::Node) {
        if (const SORTED_OBJECT_INF *node = drawnNodeOf(label->m_OwnerKey))
            rects = rectsAround(node->item->sceneBoundingRect(), shape.size(), reach);
    } else if (const SORTED_OBJECT_INF *o = branchOf(label->m_OwnerKey)) {
        if (!o->item || o->item->scene() != this)
            return {};
        if (auto *t = qgraphicsitem_cast<Transf2 *>(o->item)) {
            rects = rectsAround(t->sceneBoundingRect(), shape.size(), reach);
        } else if (auto *line = qgraphicsitem_cast<VLKL_Item *>(o->item)) {
            // beside each run, within reach of it
            const QVector<QPointF> pts = line->points();
            for (int k = 0; k + 1 < pts.size(); ++k) {
                const QLineF run(line->mapToScene(pts[k]), line->mapToScene(pts[k + 1]));
                for (const QRectF &r : rectsAround(QRectF(run.p1(), run.p2()).normalized(), shape.size(), reach))
                    if (withinReach(run, r, reach))
                        rects << r;
            }
        }
    }
    QVector<QPointF> places;
    places.reserve(rects.size());
    for (const QRectF &r : qAsConst(rects))
        places << r.topLeft() - shape.topLeft();
    return places;
}

QPointF SchemeScene::clearestOwnPlace(const TextParam *label, int *cost,
                                      const std::function<int(const QRectF &)> &extra) const
{
    // its own places first, then the further ones around its item
    int least = -1;
    QPointF to = label->pos();
    auto consider = [&](const QVector<QPointF> &places) {
        for (QPointF p : places) {
            p = QPointF(int(p.x()), int(p.y()));
            const QRectF at = labelRectAt(label, p);
            const int c = labelCost(label, at) + (extra ? extra(at) : 0);
            if (least < 0 || c < least) {
                least = c;
                to = p;
            }
            if (c == 0)
                return true;
        }
        return false;
    };
    if (!consider(ownLabelPlaces(label)))
        consider(furtherLabelPlaces(label));
    if (cost)
        *cost = least;
    return to;
}

int SchemeScene::labelCost(const TextParam *label, const QRectF &r) const
{
    int cost = 0;
    forBoundedNear(this, m_Grid, r.adjusted(-5, 0, 5, 0),
                   [&](QGraphicsItem *i, const QRectF &body, const QVector<QLineF> *lineRuns) {
        if (i == label || !i->isVisible() || i->parentItem())
            return;
        switch (i->type()) {
        case BusItem::Type:
            if (body.adjusted(0.5, 0.5, -0.5, -0.5).intersects(r))
                cost += LabelObstacles::weight(LabelObstacles::Node);
            break;
        case TextParam::Type: {
            // a label beside it keeps a gap, so that the two do not read as one
            if (body.intersects(r))
                cost += LabelObstacles::weight(LabelObstacles::Label);
            else if (body.adjusted(1, 1, 0, 0).intersects(r.adjusted(-4, 1, 4, 0)))
                cost += LabelObstacles::weight(LabelObstacles::Label) / 2;
            break;
        }
        case Transf2::Type:
            if (body.intersects(r))
                cost += LabelObstacles::weight(LabelObstacles::Transformer);
            break;
        case VLKL_Item::Type: {
            for (const QLineF &run : lineRuns ? *lineRuns : runsOf(static_cast<const VLKL_Item *>(i)))
                if (LabelObstacles::crosses(run, r))
                    cost += LabelObstacles::weight(LabelObstacles::Line);
            break;
        }
        default: break;
        }
    });
    return cost;
}

QRectF SchemeScene::clearLabelsFrom(const QRectF &area, const QVector<const QGraphicsItem *> &added,
                                    const ItemSet &skip,
                                    const std::function<bool(const QGraphicsItem *)> &stays)
{
    // Only a label near what the edit added can be covered by it: each
    // added item asks for the labels about it, so that an edit spread over
    // the drawing (a key step of a selection of many nodes) pays for what it
    // touched, not for every label of the drawing.
    const ItemSet addedSet(added.begin(), added.end());
    // what the edit added runs through or covers r
    auto covers = [&](const QRectF &r) {
        bool covered = false;
        forItemsNear(r.adjusted(-1, -1, 1, 1), [&](QGraphicsItem *i) {
            if (covered || !addedSet.contains(i))
                return;
            if (auto *line = qgraphicsitem_cast<const VLKL_Item *>(i)) {
                for (const QLineF &run : runsOf(line))
                    if (LabelObstacles::crosses(run, r))
                        covered = true;
            } else if (i->sceneBoundingRect().intersects(r)) {
                covered = true;
            }
        });
        return covered;
    };
    // covering what the edit added counts as much as covering a node
    auto addedUnder = [&](const QRectF &at) {
        bool under = false;
        forItemsNear(at.adjusted(-1, -1, 1, 1), [&](QGraphicsItem *i) {
            under = under
                    || (addedSet.contains(i) && !qgraphicsitem_cast<const VLKL_Item *>(i)
                        && i->sceneBoundingRect().intersects(at));
        });
        return under ? LabelObstacles::weight(LabelObstacles::Node) : 0;
    };
    // the labels about the added items: those of the grid of a move of many
    // items, else those each added item (a line: each run) finds about it
    QVector<TextParam *> near;
    if (m_Grid && m_Grid->holds(area)) {
        m_Grid->forEach([&](QGraphicsItem *i) {
            if (auto *label = qgraphicsitem_cast<TextParam *>(i))
                near.append(label);
        });
    } else {
        ItemSet seen;
        auto gather = [&](const QRectF &r) {
            forItemsNear(r.adjusted(-1, -1, 1, 1), [&](QGraphicsItem *i) {
                auto *label = qgraphicsitem_cast<TextParam *>(i);
                if (label && seen.insert(label))
                    near.append(label);
            });
        };
        for (const QGraphicsItem *a : added) {
            if (!a || a->scene() != this)
                continue;
            if (auto *line = qgraphicsitem_cast<const VLKL_Item *>(a))
                for (const QLineF &run : runsOf(line))
                    gather(QRectF(run.p1(), run.p2()).normalized());
            else
                gather(a->sceneBoundingRect());
        }
    }
    // those the added items run through or cover, from the top left on (an
    // order of their own, however they were found)
    QVector<TextParam *> covered;
    for (TextParam *label : qAsConst(near)) {
        if (!label->isVisible() || addedSet.contains(label) || skip.contains(label))
            continue;
        const QRectF r = label->sceneBoundingRect();
        if (r.intersects(area) && covers(r))
            covered.append(label);
    }
    std::sort(covered.begin(), covered.end(), labelBefore);
    QRectF moved;
    // those left standing badly try once more, after the others made way
    QVector<TextParam *> again;
    for (int pass = 0; pass < 2; ++pass) {
        for (TextParam *label : qAsConst(covered)) {
            const QRectF r = label->sceneBoundingRect();
            const int now = labelCost(label, r);
            if (now == 0 || (stays && stays(label)))
                continue;
            // it moves to the clearest of its places (further around its
            // item when its own are all taken)
            int cost = 0;
            QPointF to = clearestOwnPlace(label, &cost, addedUnder);
            if (cost >= now + LabelObstacles::weight(LabelObstacles::Node))
                to = label->pos();
            if (to != label->pos()) {
                label->setPos(to);
                labelMoved(label);
                moved |= label->sceneBoundingRect();
            }
            if (cost > 0)
                again.append(label);
        }
        if (again.isEmpty() || again.size() == covered.size())
            break;
        covered.swap(again);
        again.clear();
    }
    return moved;
}

namespace {
// The lines a move of the items touched moves (a node carries its lines),
// and the other items it moves.
void movedLines(const SchemeScene *s, const QList<QGraphicsItem *> &touched, QVector<VLKL_Item *> *lines,
                       QVector<const QGraphicsItem *> *others)
{
    ItemSet seen;
    auto addLine = [&](VLKL_Item *line) {
        if (seen.insert(line))
            lines->append(line);
    };
    for (QGraphicsItem *i : touched) {
        if (!i || i->scene() != s)
            continue;
        if (auto *node = qgraphicsitem_cast<BusItem *>(i)) {
            if (others)
                others->append(node);
            for (const QString &key : qAsConst(node->m_Links))
                if (const SORTED_OBJECT_INF *o = s->branchOf(key)) {
                    if (auto *line = qgraphicsitem_cast<VLKL_Item *>(o->item))
                        addLine(line);
                    else if (o->item && others)
                        others->append(o->item);
                }
        } else if (auto *line = qgraphicsitem_cast<VLKL_Item *>(i)) {
            addLine(line);
        } else if (i->type() == Transf2::Type && others) {
            others->append(i);
        }
    }
}
}  // namespace

QVector<QLineF> SchemeScene::runsOf(const VLKL_Item *line) const
{
    return m_Grid ? m_Grid->runs(line) : line->sceneRuns();
}

void SchemeScene::labelMoved(QGraphicsItem *label)
{
    if (m_Grid)
        m_Grid->moved(label);
}

SchemeScene::GridScope::GridScope(SchemeScene *scene, const QList<QGraphicsItem *> &touched,
                                  const QPointF &shift)
    : m_Scene(scene)
{
    // a few items ask the scene's index; more (a selection spread over the
    // drawing) a grid of the items about them, made once, unless it would
    // hold far more items than they are
    QVector<VLKL_Item *> lines;
    QVector<const QGraphicsItem *> others;
    movedLines(scene, touched, &lines, &others);
    const int moved = lines.size() + others.size();
    if (scene->m_Grid || moved < 16)
        return;
    // what they and their labels cover, with room for the labels' places
    QRectF area;
    auto add = [&area](const QGraphicsItem *i) {
        if (i)
            area |= i->sceneBoundingRect();
    };
    for (const VLKL_Item *line : qAsConst(lines)) {
        add(line);
        add(scene->objectLabel(SchemeKind::Section, line->m_SectionKey));
    }
    for (const QGraphicsItem *i : qAsConst(others)) {
        add(i);
        if (auto *node = qgraphicsitem_cast<const BusItem *>(i))
            add(scene->nodeLabel(node->m_NodeKey));
        else if (auto *tr = qgraphicsitem_cast<const Transf2 *>(i))
            add(scene->objectLabel(SchemeKind::Transformer, tr->m_SectionKey));
    }
    for (const QGraphicsItem *i : touched)
        add(i);
    // where they stand and where a step takes them
    area |= area.translated(shift);
    area.adjust(-200, -200, 200, 200);
    // (the objects and their labels of the drawing, as many in the area as
    // its share of the drawing)
    const QRectF drawing = scene->viewRect();
    const double share = drawing.isEmpty() ? 1.0
                         : qBound(0.0, (area & drawing).width() * (area & drawing).height()
                                           / (drawing.width() * drawing.height()), 1.0);
    if (2.0 * scene->m_Objects.size() * share > 100.0 * moved)
        return;
    m_Grid = new ItemGrid(scene, area);
    scene->m_Grid = m_Grid;
}

SchemeScene::GridScope::~GridScope()
{
    if (m_Grid && m_Scene->m_Grid == m_Grid)
        m_Scene->m_Grid = nullptr;
    delete m_Grid;
}

QList<QGraphicsItem *> SchemeScene::movedItems() const
{
    QList<QGraphicsItem *> touched = selectedItems();
    if (QGraphicsItem *grabbed = mouseGrabberItem()) {
        QGraphicsItem *item = grabbed->parentItem() ? grabbed->parentItem() : grabbed;
        if (!touched.contains(item))
            touched.append(item);
    }
    return touched;
}

SchemeScene::MovedOwners SchemeScene::movedOwners(const QVector<VLKL_Item *> &lines,
                                                 const QVector<const QGraphicsItem *> &others) const
{
    MovedOwners o;
    o.lines = ItemSet(lines.begin(), lines.end());
    for (const QGraphicsItem *i : others) {
        if (auto *node = qgraphicsitem_cast<const BusItem *>(i))
            o.ofBodies.insert(nodeLabel(node->m_NodeKey));
        else if (auto *tr = qgraphicsitem_cast<const Transf2 *>(i))
            o.ofBodies.insert(objectLabel(SchemeKind::Transformer, tr->m_SectionKey));
    }
    for (const VLKL_Item *line : lines)
        if (const QGraphicsItem *label = objectLabel(SchemeKind::Section, line->m_SectionKey))
            o.ofLines.insert(label, line);
    return o;
}

ItemSet SchemeScene::badlyStanding(const QList<QGraphicsItem *> &touched) const
{
    QVector<VLKL_Item *> lines;
    QVector<const QGraphicsItem *> others;
    movedLines(this, touched, &lines, &others);
    const MovedOwners owners = movedOwners(lines, others);
    // the labels to judge: those about the lines moved, and the own ones (of
    // a move of many items every label of its grid)
    QVector<const TextParam *> judged;
    ItemSet seen;
    auto judge = [&](const QGraphicsItem *i) {
        auto *label = qgraphicsitem_cast<const TextParam *>(i);
        if (label && seen.insert(label))
            judged.append(label);
    };
    if (m_Grid) {
        m_Grid->forEach(judge);
    } else {
        for (const VLKL_Item *line : qAsConst(lines))
            for (const QLineF &run : runsOf(line))
                forItemsNear(QRectF(run.p1(), run.p2()).normalized().adjusted(-1, -1, 1, 1), judge);
    }
    owners.ofBodies.forEach(judge);
    for (auto it = owners.ofLines.cbegin(); it != owners.ofLines.cend(); ++it)
        judge(it.key());
    ItemSet bad;
    for (const TextParam *label : qAsConst(judged)) {
        // struck through by a line moved (a node's or transformer's own: by
        // any line), or far from its own line moved
        const QRectF r = label->sceneBoundingRect();
        const bool ownBody = owners.ofBodies.contains(label);
        bool struck = false;
        forItemsNear(r, [&](QGraphicsItem *i) {
            auto *line = qgraphicsitem_cast<VLKL_Item *>(i);
            if (struck || !line || !(ownBody || owners.lines.contains(line)))
                return;
            for (const QLineF &run : runsOf(line))
                if (LabelObstacles::crosses(run, r))
                    struck = true;
        });
        const VLKL_Item *own = owners.ofLines.value(label, nullptr);
        if (struck || (own && farFromRuns(runsOf(own), r, 30)))
            bad.insert(label);
    }
    return bad;
}

bool SchemeScene::stoodBadlyBefore(const TextParam *label, const StepBefore &past,
                                   const MovedOwners &owners) const
{
    // as badlyStanding judged it before the step: where the label and the
    // lines about it stood then (moved by the step itself: d back; bent: as
    // the grid of the bent items holds them; else where they stand)
    const ItemSet &together = *past.together;
    const ItemGrid *bent = past.bent;
    QRectF r0 = label->sceneBoundingRect();
    if (together.contains(label))
        r0.translate(-past.d);
    else if (bent && bent->has(label))
        r0 = bent->rectOf(label);
    auto runsBefore = [&](const VLKL_Item *line) {
        if (bent && bent->has(line))
            return bent->runs(line);
        QVector<QLineF> runs = runsOf(line);
        if (together.contains(line))
            for (QLineF &run : runs)
                run.translate(-past.d);
        return runs;
    };
    const bool ownBody = owners.ofBodies.contains(label);
    bool struck = false;
    auto judge = [&](QGraphicsItem *i, int kind) {
        auto *line = qgraphicsitem_cast<VLKL_Item *>(i);
        if (struck || !line || !(ownBody || owners.lines.contains(line)))
            return;
        // each line from the question of where it stood
        const int was = bent && bent->has(line) ? 2 : together.contains(line) ? 1 : 0;
        if (was != kind)
            return;
        for (const QLineF &run : runsBefore(line))
            if (LabelObstacles::crosses(run, r0))
                struck = true;
    };
    forItemsNear(r0, [&](QGraphicsItem *i) { judge(i, 0); });
    forItemsNear(r0.translated(past.d), [&](QGraphicsItem *i) { judge(i, 1); });
    if (bent)
        bent->visitAll(r0, [&](QGraphicsItem *i) { judge(i, 2); });
    if (struck)
        return true;
    const VLKL_Item *own = owners.ofLines.value(label, nullptr);
    return own && farFromRuns(runsBefore(own), r0, 30);
}

ItemSet SchemeScene::movedByStep(const QList<QGraphicsItem *> &selected,
                                 QVector<QGraphicsItem *> *bentItems) const
{
    // as moveSelection moves them (a key step): each item moved once by the
    // step itself; a line whose two ends two nodes carry shifts whole, one
    // with one end carried bends (and its label moves as its longest run's
    // middle does)
    ItemSet once, again, bent;
    once.reserve(4 * selected.size());
    QHash<const VLKL_Item *, int> endsMoved;   // bit 0 first end, bit 1 last, bit 2 twice
    endsMoved.reserve(2 * selected.size());
    auto move = [&](const QGraphicsItem *i) {
        if (i && !once.insert(i))
            again.insert(i);
    };
    auto moveLabel = [&](const QGraphicsItem *label) {
        if (label && !label->isSelected())
            move(label);
    };
    for (QGraphicsItem *item : selected) {
        auto *node = qgraphicsitem_cast<BusItem *>(item);
        if (!node)
            continue;
        for (VLKL_Item *line : linesAt(node)) {
            int &ends = endsMoved[line];
            const int end = line->m_StartNodeKey == node->m_NodeKey ? 1 : 2;
            ends |= (ends & end) ? 4 : end;
        }
        moveLabel(nodeLabel(node->m_NodeKey));
        for (const QString &key : qAsConst(node->m_Links))
            if (const SORTED_OBJECT_INF *o = branchOf(key))
                if (auto *tr = qgraphicsitem_cast<Transf2 *>(o->item))
                    if (!tr->isSelected()) {
                        move(tr);
                        moveLabel(objectLabel(SchemeKind::Transformer, tr->m_SectionKey));
                    }
        move(node);
    }
    for (QGraphicsItem *item : selected) {
        if (item->type() == Transf2::Type) {
            move(item);
            moveLabel(objectLabel(SchemeKind::Transformer, static_cast<Transf2 *>(item)->m_SectionKey));
        } else if (item->type() == TextParam::Type) {
            move(item);
        } else if (auto *line = qgraphicsitem_cast<VLKL_Item *>(item)) {
            if (!endsMoved.contains(line)) {
                move(line);
                moveLabel(objectLabel(SchemeKind::Section, line->m_SectionKey));
            }
        }
    }
    for (auto it = endsMoved.cbegin(); it != endsMoved.cend(); ++it) {
        const QGraphicsItem *label = objectLabel(SchemeKind::Section, it.key()->m_SectionKey);
        if (it.value() == 3) {
            move(it.key());
            moveLabel(label);
        } else {
            bent.insert(it.key());
            bent.insert(label);
            if (bentItems) {
                bentItems->append(const_cast<VLKL_Item *>(it.key()));
                if (label)
                    bentItems->append(const_cast<QGraphicsItem *>(label));
            }
        }
    }
    ItemSet together;
    together.reserve(once.size());
    once.forEach([&](const QGraphicsItem *i) {
        if (!again.contains(i) && !bent.contains(i))
            together.insert(i);
    });
    return together;
}

bool SchemeScene::movesEverything(const ItemSet &together) const
{
    if (together.size() < m_Objects.size())
        return false;
    for (QGraphicsItem *i : items(Qt::SortOrder(-1)))
        if (!i->parentItem() && i->isVisible() && !together.contains(i))
            return false;
    return true;
}

ItemSet SchemeScene::carriedLabels(const ItemSet &together) const
{
    // the labels of the grid moved by the step, and the items that stayed
    // or moved otherwise
    ItemSet carried;
    if (!m_Grid || together.isEmpty())
        return carried;
    QVector<QGraphicsItem *> apart;
    QVector<const QGraphicsItem *> labels;
    m_Grid->forEach([&](QGraphicsItem *i) {
        if (!together.contains(i->topLevelItem()))
            apart.append(i);
        else if (i->type() == TextParam::Type)
            labels.append(i);
    });
    // what the checks of a label look at lies within 6 of it
    auto around = [](const QRectF &r) { return r.adjusted(-6, -6, 6, 6); };
    if (apart.size() < labels.size()) {
        // the labels about what stayed or moved otherwise are not carried
        ItemSet exposed;
        auto mark = [&](QGraphicsItem *i) {
            if (i->type() == TextParam::Type)
                exposed.insert(i);
        };
        for (QGraphicsItem *a : qAsConst(apart)) {
            if (auto *line = qgraphicsitem_cast<const VLKL_Item *>(a))
                for (const QLineF &run : runsOf(line))
                    forItemsNear(around(QRectF(run.p1(), run.p2()).normalized().adjusted(-4, -4, 4, 4)),
                                 mark);
            else
                forItemsNear(around(a->sceneBoundingRect()), mark);
        }
        for (const QGraphicsItem *label : qAsConst(labels))
            if (!exposed.contains(label))
                carried.insert(label);
    } else {
        for (const QGraphicsItem *label : qAsConst(labels)) {
            bool alone = true;
            forItemsNear(around(label->sceneBoundingRect()), [&](QGraphicsItem *i) {
                alone = alone && together.contains(i->topLevelItem());
            });
            if (alone)
                carried.insert(label);
        }
    }
    return carried;
}

QRectF SchemeScene::settleLabels(const QList<QGraphicsItem *> &touched, const ItemSet &stoodBadly,
                                 const ItemSet &carried, const StepBefore *past, bool makeWay)
{
    QVector<VLKL_Item *> lines;
    QVector<const QGraphicsItem *> moved;
    movedLines(this, touched, &lines, &moved);
    const MovedOwners owners = past ? movedOwners(lines, moved) : MovedOwners();
    // did a label stand badly before the move? (of a key step: judged as it
    // stood then, once)
    ItemSet judgedBad, judgedWell;
    auto stood = [&](const QGraphicsItem *label) {
        if (stoodBadly.contains(label))
            return true;
        if (!past || judgedWell.contains(label))
            return false;
        if (judgedBad.contains(label))
            return true;
        const bool bad = stoodBadlyBefore(static_cast<const TextParam *>(label), *past, owners);
        (bad ? judgedBad : judgedWell).insert(label);
        return bad;
    };
    QRectF settled;
    // the labels of the lines moved, and of the nodes and transformers moved
    QVector<QPair<TextParam *, VLKL_Item *>> own;
    for (VLKL_Item *line : qAsConst(lines)) {
        moved.append(line);
        own.append(qMakePair(qgraphicsitem_cast<TextParam *>(objectLabel(SchemeKind::Section, line->m_SectionKey)),
                             line));
    }
    for (const QGraphicsItem *i : QVector<const QGraphicsItem *>(moved)) {
        if (auto *node = qgraphicsitem_cast<const BusItem *>(i))
            own.append(qMakePair(qgraphicsitem_cast<TextParam *>(nodeLabel(node->m_NodeKey)),
                                 static_cast<VLKL_Item *>(nullptr)));
        else if (auto *tr = qgraphicsitem_cast<const Transf2 *>(i))
            own.append(qMakePair(qgraphicsitem_cast<TextParam *>(
                                     objectLabel(SchemeKind::Transformer, tr->m_SectionKey)),
                                 static_cast<VLKL_Item *>(nullptr)));
    }
    // from the top left on, whatever order the selection came in
    own.erase(std::remove_if(own.begin(), own.end(),
                             [](const QPair<TextParam *, VLKL_Item *> &p) { return !p.first; }),
              own.end());
    std::sort(own.begin(), own.end(),
              [](const QPair<TextParam *, VLKL_Item *> &a, const QPair<TextParam *, VLKL_Item *> &b) {
                  return labelBefore(a.first, b.first);
              });
    for (const auto &pair : qAsConst(own)) {
        TextParam *label = pair.first;
        const VLKL_Item *line = pair.second;
        if (!label || !label->isVisible() || label->isSelected())
            continue;
        const QVector<QLineF> runs = line ? runsOf(line) : QVector<QLineF>();
        auto far = [&](const QRectF &r) { return line && farFromRuns(runs, r, 30); };
        // one carried with all about it stands as it stood, unless far from
        // its line
        if (carried.contains(label) && !far(label->sceneBoundingRect()))
            continue;
        // struck through by a line (its own or another), or left far from it
        auto standsWell = [&](const QRectF &r) {
            bool struck = false;
            forItemsNear(r, [&](QGraphicsItem *i) {
                if (auto *l = qgraphicsitem_cast<VLKL_Item *>(i))
                    if (!struck && l->isVisible())
                        for (const QLineF &run : runsOf(l))
                            if (LabelObstacles::crosses(run, r))
                                struck = true;
            });
            return !struck && !far(r);
        };
        if (standsWell(label->sceneBoundingRect()))
            continue;
        // one that stood badly before stays, unless the move left it far
        // from its line
        if (stood(label) && !far(label->sceneBoundingRect()))
            continue;
        const QPointF to = clearestOwnPlace(label);
        if (to != label->pos()) {
            settled |= label->sceneBoundingRect();
            label->setPos(to);
            labelMoved(label);
            settled |= label->sceneBoundingRect();
        }
    }
    if (!makeWay)
        return settled;
    QRectF area;
    for (const QGraphicsItem *i : qAsConst(moved))
        area |= i->sceneBoundingRect();
    return settled | clearLabelsFrom(area, moved, carried, stood);
}

void SchemeScene::keepInsane(TableRows &undrawn, const QStringList &row)
{
    undrawn.append(row);
    m_Insane = true;
}

void SchemeScene::keepUnlabelled(int kind, const QString &key, const QStringList &row, int xktCol)
{
    m_Unlabelled.insert(schemeLabelKey(kind, key),
                        {row.value(xktCol), row.value(xktCol + 1), row.value(xktCol + 2)});
}

TextParam *SchemeScene::TextAdd(int x, int y, int kind, int hide, int orient, QString text,
                                QString key, QColor colour)
{
    auto *label = new TextParam(m_LabelMeasure.font());
    label->m_Lines = QStringList{text.isEmpty() ? QString("параметр") : text};
    if (hide == 1) {
        label->m_TextColor = m_Colors[0];
        label->m_Hidden = 1;
    } else {
        label->m_TextColor = colour;
    }
    label->m_OwnerKey = key;
    label->m_Kind = kind;
    label->m_Rotated = orient;
    if (orient > 0) {
        label->setRotation(90);
        label->m_Angle = 90;
    }
    label->setPos(x, y);
    label->updateMetrics(&m_LabelMeasure);
    if (m_Building)
        m_BuiltLabels.append(label);
    addOrKeep(label);
    setObjectLabel(kind, key, label);
    return label;
}

// ---- editing ---------------------------------------------------------------

QString SchemeScene::guidNode() const
{
    // past the stored nodes and those of every open window of the object
    return QString::number(
        qMax(qMax(topNode(), storedTop(NumberKind::Node)), heldNumber(NumberKind::Node, m_Object.keys))
        + 1);
}

QString SchemeScene::guidBranch() const
{
    return QString::number(qMax(qMax(topBranch(), storedTop(NumberKind::Section)),
                                heldNumber(NumberKind::Section, m_Object.keys))
                           + 1);
}

qint64 SchemeScene::storedTop(NumberKind kind) const
{
    // the file's numbers are read again only after a write of the table
    qint64 &top = kind == NumberKind::Node ? m_StoredTopNode : m_StoredTopBranch;
    if (top < 0)
        top = storedTopNumber(kind, m_Object.keys);
    return top;
}

qint64 SchemeScene::topNode() const
{
    if (m_TopNode >= 0)
        return m_TopNode;
    qint64 top = 0;
    for (const QStringList &r : m_Rows)
        top = qMax<qint64>(top, qMax(sxInt(r.value(m_Table.colStart)), sxInt(r.value(m_Table.colEnd))));
    for (const SORTED_OBJECT_INF *o : m_Objects)
        if (o->kind == SchemeKind::Node)
            top = qMax<qint64>(top, sxInt(o->key));
    for (const QStringList &r : m_Undrawn.m_Nodes)
        top = qMax<qint64>(top, sxInt(r.value(sx::NKey)));
    return m_TopNode = top;
}

qint64 SchemeScene::topBranch() const
{
    if (m_TopBranch >= 0)
        return m_TopBranch;
    qint64 top = 0;
    for (const QStringList &r : m_Rows)
        top = qMax<qint64>(top, sxInt(r.value(m_Table.colKey)));
    for (const SORTED_OBJECT_INF *o : m_Objects)
        if (o->kind != SchemeKind::Node)
            top = qMax<qint64>(top, sxInt(o->key));
    // lines not drawn are saved again: their keys are taken as well
    for (const QStringList &r : m_Undrawn.m_Lines)
        top = qMax<qint64>(top, sxInt(r.value(sx::LKey)));
    for (const QStringList &r : m_Undrawn.m_Transfs)
        top = qMax<qint64>(top, sxInt(r.value(sx::TKey)));
    return m_TopBranch = top;
}

void SchemeScene::AddLine()
{
    auto *start = qgraphicsitem_cast<BusItem *>(m_pMenuNode);
    if (!start || start->scene() != this)
        return;
    const double x0 = start->pos().x(), y0 = start->pos().y();
    m_NodePos = start->pos();
    m_LineColor = classColor();
    const QString startKey = start->m_NodeKey;

    const QString n = guidNode();
    const QSizeF size = newNodeSize();
    // the line ends on the new node's bar, off to a free side of the start
    const double endDx = qMin(7, int(size.width() / 2));
    const QVector<QPointF> pts = freeLinePath(start, QPointF(x0 + 2, y0 + 2), size, endDx);
    const QPointF at = pts.last() - QPointF(endDx, 2);
    BusItem *node = makeNode(n, at.x(), at.y(), size.width(), size.height());
    node->m_Width = qMin(15, int(size.width()));
    node->m_Height = int(size.height());
    OBJECT_INF(QString(), SchemeKind::Node, n, -1, node);
    // the label beside the node, so that the node stays in reach of the mouse
    TextParam *nodeText = TextAdd(int(at.x() + size.width() + 6), int(at.y() - 5), SchemeKind::Node,
                                  0, 0, "Новый узел", n, m_Colors[7]);

    const QString b = guidBranch();
    node->addLink(b);
    start->addLink(b);
    VLKL_Item *line = makeLine(pts, b, startKey, 2);
    OBJECT_INF("Новая линия", SchemeKind::Section, b, -1, line);

    QStringList row = m_NewLineRow;
    row[m_Table.colStart] = startKey;
    row[m_Table.colEnd] = n;
    row[m_Table.colKey] = b;
    appendRow(row);
    QPointF anchor = pts.first();
    QLineF run;
    const int turn = lineLabelAnchor(pts, &anchor, &run);
    TextParam *lineText = TextAdd(int(x0 + 30), int(y0 - 20), SchemeKind::Section, 0, turn,
                                  "Новая линия", b, m_Colors[4]);
    // the labels clear of the other labels, nodes and lines
    placeDefaultLabel(nodeText, QVector<QPointF>{nodeText->pos()}
                                    + nodeLabelPlaces(node->sceneBoundingRect(),
                                                      nodeText->boundingRect().size()));
    placeDefaultLabel(lineText, lineLabelPlaces(anchor, turn, lineText->boundingRect().size(), run));
    // labels the new line runs through or the new node covers make way
    const QRectF moved = clearLabelsFrom(line->sceneBoundingRect() | node->sceneBoundingRect(),
                                         {node, line, nodeText, lineText});
    growViewRect(node->sceneBoundingRect() | line->sceneBoundingRect() | nodeText->sceneBoundingRect()
                  | lineText->sceneBoundingRect() | moved);
}

QVector<QPointF> SchemeScene::freeLinePath(const BusItem *start, const QPointF &from,
                                           const QSizeF &nodeSize, double endDx) const
{
    // right and down as it always went, else down and right, the same
    // upwards, straight down or up, to the left, slanting, and the same
    // half as far or further away; a side is free when the line, the
    // new node and a margin around them meet no other node, line,
    // transformer or label
    struct Way {
        double dx, dy;
        bool across;   // along x first
        bool straight = false;   // one run to the corner's far end
    };
    static const Way ways[] = {{1, 1, true},   {1, 1, false},  {1, -1, true},  {1, -1, false},
                               {0, 1, false},  {0, -1, false}, {-1, 1, true},  {-1, 1, false},
                               {-1, -1, true}, {-1, -1, false}, {1, 0, true},  {-1, 0, true},
                               {1, 1, true, true}, {1, -1, true, true}, {-1, 1, true, true},
                               {-1, -1, true, true}};
    auto path = [&](const Way &w, double f) {
        // the node stands 195 to the side of the start node, its line ending on its bar
        const QPointF end = from + QPointF(w.dx * (193 + endDx) * f, w.dy * 150 * f);
        if (w.dx == 0 || w.dy == 0 || w.straight)
            return QVector<QPointF>{from, end};
        const QPointF corner = w.across ? QPointF(end.x(), from.y()) : QPointF(from.x(), end.y());
        return QVector<QPointF>{from, corner, end};
    };
    // what a way may meet, fetched once for the reach of the ways tried
    // (they grow with the factor): nodes, transformers and labels with
    // their rectangles, lines with their runs
    enum Kind { NodeKind, TransformerKind, LineKind, LabelKind };
    struct Obstacle {
        Kind kind;
        QRectF box;
        QVector<QLineF> runs;
        QRectF inner;   // a transformer's circles
    };
    QVector<Obstacle> near;
    QRectF fetched;
    auto fetch = [&](double f) {
        const double reachX = (193 + endDx) * f + nodeSize.width() + 24;
        const double reachY = 150 * f + nodeSize.height() + 24;
        const QRectF region(from - QPointF(reachX, reachY), from + QPointF(reachX, reachY));
        if (fetched.contains(region))
            return;
        fetched = region;
        near.clear();
        // the start node's own label makes way for its line afterwards
        const QGraphicsItem *ownLabel = nodeLabel(start->m_NodeKey);
        for (QGraphicsItem *i : items(region, Qt::IntersectsItemBoundingRect)) {
            if (i == start || i == ownLabel || i->parentItem() || !i->isVisible())
                continue;
            switch (i->type()) {
            case BusItem::Type:
                near.append({NodeKind, i->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5), {}, {}});
                break;
            case Transf2::Type: {
                // the symbol's circles and its lead below them (a line may
                // meet the lead above them, at its node's bar)
                const auto *t = static_cast<const Transf2 *>(i);
                const int w = t->m_Width, h = t->m_Height;
                const QRectF body(0, h / 8, w - 2, h - h / 8);
                near.append({TransformerKind, i->sceneBoundingRect(), {},
                             t->sceneTransform().mapRect(body).adjusted(1, 1, -1, -1)});
                break;
            }
            case TextParam::Type: near.append({LabelKind, i->sceneBoundingRect(), {}, {}}); break;
            case VLKL_Item::Type: {
                Obstacle o{LineKind, i->sceneBoundingRect(), {}, {}};
                const QVector<QPointF> pts = static_cast<VLKL_Item *>(i)->points();
                for (int k = 0; k + 1 < pts.size(); ++k)
                    o.runs.append(QLineF(i->mapToScene(pts[k]), i->mapToScene(pts[k + 1])));
                near.append(o);
                break;
            }
            default: break;
            }
        }
    };
    // what a way meets: its runs (a stroke 10 wide) and the new node with a
    // margin of 12. What would make the new node or line seem joined to
    // another item rules a way out: a node the way runs through or the new
    // node covers or stands by, a transformer it runs through or the new
    // node covers, a line the new node lies on or the way runs along. Then
    // count a node or transformer near the new node, a label over the new
    // node, a line it crosses or near the new node, a label it runs through
    // (such a label moves to a clearer place of its own afterwards).
    // Counting stops at enough: a way that meets as much as the best so far
    // is not taken.
    const int Hard = 100000;
    auto meets = [&](const QVector<QPointF> &pts, int enough) {
        // the first units leave the start node, where its own lines meet
        QVector<QPointF> away = pts;
        const QLineF first(pts[0], pts[1]);
        away[0] = first.pointAt(qMin(0.5, 14 / qMax(1.0, first.length())));
        QVector<QLineF> runs;
        for (int i = 1; i < away.size(); ++i)
            runs.append(QLineF(away[i - 1], away[i]));
        QVector<QLineF> whole;   // from the start on
        for (int i = 1; i < pts.size(); ++i)
            whole.append(QLineF(pts[i - 1], pts[i]));
        auto wholeTo = [&](const QRectF &box) {
            double d = 1e9;
            for (const QLineF &r : qAsConst(whole))
                d = qMin(d, segmentRectDistance(r, box));
            return d;
        };
        const QRectF mark(pts.last() - QPointF(endDx, 2), nodeSize);
        const QRectF markBox = mark.adjusted(-4, -4, 4, 4);
        const QRectF nodeBox = mark.adjusted(-12, -12, 12, 12);
        QRectF span = nodeBox;
        for (const QLineF &r : qAsConst(runs))
            span |= QRectF(r.p1(), r.p2()).normalized().adjusted(-6, -6, 6, 6);
        auto runsTo = [&](const QRectF &box) {
            double d = 1e9;
            for (const QLineF &r : qAsConst(runs))
                d = qMin(d, segmentRectDistance(r, box));
            return d;
        };
        int count = 0;
        for (const Obstacle &o : qAsConst(near)) {
            if (!o.box.intersects(span))
                continue;
            switch (o.kind) {
            case NodeKind:
                if (o.box.intersects(markBox) || wholeTo(o.box) <= 3.5)
                    count += Hard;
                else if (o.box.intersects(nodeBox))
                    count += 50;
                break;
            case TransformerKind:
                if (o.box.intersects(markBox) || wholeTo(o.inner) <= 2)
                    count += Hard;
                else if (o.box.intersects(nodeBox))
                    count += 50;
                break;
            case LabelKind:
                if (o.box.intersects(mark.adjusted(-4, -4, 4, 4)))
                    count += 30;
                else if (runsTo(o.box) < 1)
                    count += 1;
                break;
            case LineKind: {
                // the new node on a line, or a run along one, would seem
                // joined to it; a run across it or near the new node is
                // counted
                bool on = false, near = false;
                for (const QLineF &l : o.runs) {
                    const double toMark = segmentRectDistance(l, markBox);
                    on = on || toMark == 0;
                    near = near || segmentRectDistance(l, nodeBox) == 0;
                    for (const QLineF &r : qAsConst(runs))
                        if (segmentDistance(l, r) - 0.5 <= 3.5) {
                            near = true;
                            const double a = std::fmod(std::abs(l.angleTo(r)), 180.0);
                            on = on || a < 30 || a > 150;
                        }
                }
                count += on ? Hard : near ? 10 : 0;
                break;
            }
            }
            if (count >= enough)
                break;
        }
        return count;
    };
    QVector<QPointF> best;
    int least = -1;
    // true when the way meets nothing
    auto free = [&](const QVector<QPointF> &pts) {
        const int n = meets(pts, least < 0 ? INT_MAX : least);
        if (least < 0 || n < least) {
            least = n;
            best = pts;
        }
        return n == 0;
    };
    for (double f : {1.0, 0.5, 1.5, 2.0, 3.0, 4.0, 6.0}) {
        fetch(f);
        for (const Way &w : ways)
            if (free(path(w, f)))
                return best;
    }
    // a node boxed in by its neighbours, its transformers and the lines
    // added there before: straight on at every 5 degrees from the bar's
    // left end (where the ways leave), its right end or its middle, near
    // first, until a way lies on nothing
    if (least >= Hard) {
        const QRectF bar = start->sceneBoundingRect();
        const QPointF starts[3] = {from, QPointF(bar.right() - 2, from.y()),
                                   QPointF(bar.center().x(), from.y())};
        for (double r : {250.0, 125.0, 375.0, 500.0, 750.0, 1000.0, 1500.0, 2000.0}) {
            fetch(r / 150 + 1);
            for (const QPointF &s : starts) {
                for (int k = 0; k < 72; ++k) {
                    const double a = qDegreesToRadians(5.0 * k);
                    if (free({s, s + QPointF(std::cos(a) * r, std::sin(a) * r)}))
                        return best;
                }
                if (bar.width() < 12)
                    break;
            }
            if (least < Hard)
                break;
        }
    }
    // nowhere free: the way that meets least
    return best;
}

void SchemeScene::setViewRect(const QRectF &rect)
{
    // The scene's own rectangle is that of its item index, which is built
    // anew for all items at every change of it (0.3 s at 20,000 sections).
    // It reaches beyond the views' by a quarter of the drawing on each side
    // (500 at least). Where the views' outgrows it, it reaches as far again
    // beyond, but only once the objects are a quarter more than when it was
    // set: an item beyond it is indexed at its edge and found all the same,
    // and the rebuild is paid once per quarter the drawing grows by.
    const int objects = m_Objects.size();
    if (m_IndexRect.isNull()
        || (!m_IndexRect.contains(rect) && objects - m_IndexedObjects >= qMax(1, m_IndexedObjects / 4))) {
        m_IndexedObjects = objects;
        const QRectF all = m_IndexRect.isNull() ? rect : m_IndexRect.united(rect);
        const double mx = qMax(500.0, all.width() / 4), my = qMax(500.0, all.height() / 4);
        QRectF index = m_IndexRect.isNull() ? rect.adjusted(-mx, -my, mx, my) : m_IndexRect;
        if (rect.left() < index.left())
            index.setLeft(rect.left() - mx);
        if (rect.right() > index.right())
            index.setRight(rect.right() + mx);
        if (rect.top() < index.top())
            index.setTop(rect.top() - my);
        if (rect.bottom() > index.bottom())
            index.setBottom(rect.bottom() + my);
        m_IndexRect = index;
        setSceneRect(index);
    }
    // every view shows the drawing alone: no empty margins to scroll through
    for (QGraphicsView *v : views())
        v->setSceneRect(rect);
    if (rect != m_ViewRect) {
        m_ViewRect = rect;
        emit viewRectChanged(rect);
    }
}

void scrollBackTo(QGraphicsView *view, const QPointF &corner)
{
    const QPoint d = view->mapFromScene(corner);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + d.x());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + d.y());
}

QRectF keptInView(QRectF r, const QGraphicsView *view)
{
    return keptInView(r, view, view->viewportTransform());
}

namespace {
// One way (x or y) of a scene rectangle from lo to hi, grown so that a view
// of size pixels at scale, scrolling that way or not, shows from corner on.
void keepWay(double *lo, double *hi, double corner, int size, double scale)
{
    const double all = corner + size / scale;
    if ((*hi - *lo) * scale > size) {
        // it scrolls: all that was shown stays inside
        *lo = qMin(*lo, corner);
        *hi = qMax(*hi, all);
    } else if (*lo >= corner && *hi <= corner + (size & ~1) / scale) {
        // it fits and is centred on whole pixels: an even number of them
        // from the corner on puts it where it was (half of an odd size
        // would move it by one)
        *lo = corner;
        *hi = corner + (size & ~1) / scale;
    } else {
        // it would fit no other way: it scrolls, by a pixel at least
        *lo = qMin(*lo, corner);
        *hi = qMax(*hi, all + 1 / scale);
    }
}
}  // namespace

QRectF keptInView(QRectF r, const QGraphicsView *view, const QTransform &shownBy)
{
    // what the view shows from its top left corner, at the size its viewport
    // takes once it shows or hides the scroll bars the rectangle asks for
    // (the view decides as below), so that it can keep showing it there
    const QPointF corner = shownBy.inverted().map(QPointF(0, 0));
    const double sx = qAbs(shownBy.m11()), sy = qAbs(shownBy.m22());
    if (!(sx > 0) || !(sy > 0) || r.isNull())
        return r;
    const QSize most = view->maximumViewportSize();
    const QStyle *style = view->style();
    const bool frameOnlyAround = style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, view);
    const int frame = frameOnlyAround ? 2 * view->frameWidth() : 0;
    const int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) + frame;
    const bool hNeeded = view->horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    const bool vNeeded = view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    for (int round = 0; round < 4; ++round) {
        int width = most.width(), height = most.height();
        if (view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            height -= frame;
        if (view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            width -= frame;
        bool h = hNeeded && r.width() * sx > width;
        bool v = vNeeded && r.height() * sy > height;
        if (h && vNeeded && r.height() * sy > height - bar)
            v = true;
        if (v && hNeeded && r.width() * sx > width - bar)
            h = true;
        if (h)
            height -= bar;
        if (v)
            width -= bar;
        double left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
        keepWay(&left, &right, corner.x(), width, sx);
        keepWay(&top, &bottom, corner.y(), height, sy);
        const QRectF kept(QPointF(left, top), QPointF(right, bottom));
        if (kept == r)
            break;
        r = kept;
    }
    return r;
}

void SchemeScene::growViewRect(const QRectF &touched)
{
    // every item touched stays in reach of the scroll bars; only what the
    // edit touched is measured
    if (touched.isNull() || !std::isfinite(touched.width()) || !std::isfinite(touched.height()))
        return;
    const QRectF need = touched.adjusted(-20, -20, 90, 90);
    const QRectF now = m_ViewRect;
    if (now.contains(need))
        return;
    QRectF grown = now.united(need);
    // what every view shows stays inside, so that the view can keep showing
    // it where it is: the drawing does not move under the pointer
    QVector<QPair<QGraphicsView *, QPointF>> corners;
    for (QGraphicsView *v : views()) {
        corners.append(qMakePair(v, v->mapToScene(QPoint(0, 0))));
        grown = keptInView(grown, v);
    }
    setViewRect(grown);
    for (const auto &c : qAsConst(corners))
        scrollBackTo(c.first, c.second);
    const QRectF items = now.united(need);
    m_SceneWidth = int(qBound(0.0, qMax<double>(m_SceneWidth, items.right()), 1e7));
    m_SceneHeight = int(qBound(0.0, qMax<double>(m_SceneHeight, items.bottom()), 1e7));
}

QRectF SchemeScene::editedExtent() const
{
    // the selection and what it carries: the lines, transformers and labels
    // of its nodes, the labels of its transformers, and the item under the
    // mouse (a handle: its line)
    QRectF r;
    auto add = [&r](const QGraphicsItem *i) {
        if (i)
            r = r.isNull() ? i->sceneBoundingRect() : r.united(i->sceneBoundingRect());
    };
    QList<QGraphicsItem *> touched = selectedItems();
    if (QGraphicsItem *grabbed = mouseGrabberItem())
        touched.append(grabbed->parentItem() ? grabbed->parentItem() : grabbed);
    for (QGraphicsItem *i : qAsConst(touched)) {
        add(i);
        if (auto *node = qgraphicsitem_cast<BusItem *>(i)) {
            for (VLKL_Item *line : linesAt(node))
                add(line);
            for (const QString &key : node->m_Links)
                if (const SORTED_OBJECT_INF *o = branchOf(key))
                    if (o->kind == SchemeKind::Transformer) {
                        add(o->item);
                        add(objectLabel(SchemeKind::Transformer, key));
                    }
            add(nodeLabel(node->m_NodeKey));
        } else if (auto *tr = qgraphicsitem_cast<Transf2 *>(i)) {
            add(objectLabel(SchemeKind::Transformer, tr->m_SectionKey));
        }
    }
    return r;
}

void SchemeScene::AddBranchPoints()
{
    auto *line = qgraphicsitem_cast<VLKL_Item *>(m_pMenuLine);
    if (line && line->scene() == this && line->isVisible())
        line->InsertNewPoints();
}

void SchemeScene::DelBranchPoints()
{
    auto *line = qgraphicsitem_cast<VLKL_Item *>(m_pMenuLine);
    if (line && line->scene() == this && line->isVisible())
        line->DeletePoints();
}

void SchemeScene::slot_ParamUCH(QStringList row)
{
    const QString key = row.value(m_Table.colKey);
    const int i = rowOfKey(key);
    if (i < 0 || m_Rows[i] == row)
        return;
    m_Rows[i] = row;
    m_Changed = true;
    m_TopNode = m_TopBranch = -1;
    // what is stored is what is drawn: the section's name on its label at
    // once, and in what the next build and the search read
    const QString name = row.value(m_Table.colName);
    if (i < m_Names.size())
        m_Names[i] = name;
    for (SORTED_OBJECT_INF *o : qAsConst(m_Objects))
        if (o->kind != SchemeKind::Node && o->key == key)
            o->name = name;
    for (int kind : {SchemeKind::Section, SchemeKind::Transformer})
        if (auto *label = qgraphicsitem_cast<TextParam *>(objectLabel(kind, key))) {
            const QString text = name.isEmpty() ? QString("параметр") : name;
            if (label->m_Lines != QStringList{text}) {
                label->m_Lines = QStringList{text};
                label->updateMetrics(&m_LabelMeasure);
                label->update();
            }
        }
}

void SchemeScene::moveSelection(const QPointF &d, bool whole)
{
    const QList<QGraphicsItem *> selected = selectedItems();
    // the lines at the selected nodes, each with its end counter reset, so
    // that a line whose two end nodes move shifts whole at every step: the
    // ends each line's nodes carry, in turn (a line with its first and its
    // last end carried shifts whole in one go, as two setEND would move it)
    QVector<QPair<VLKL_Item *, int>> ends;
    for (QGraphicsItem *item : selected) {
        if (auto *line = qgraphicsitem_cast<VLKL_Item *>(item))
            line->m_EndCalls = 0;
        else if (auto *node = qgraphicsitem_cast<BusItem *>(item))
            for (VLKL_Item *line : linesAt(node))
                ends.append(qMakePair(line, line->m_StartNodeKey == node->m_NodeKey ? 0 : 1));
    }
    std::stable_sort(ends.begin(), ends.end(),
                     [](const QPair<VLKL_Item *, int> &a, const QPair<VLKL_Item *, int> &b) {
                         return std::less<VLKL_Item *>()(a.first, b.first);
                     });
    ItemSet carried;
    carried.reserve(ends.size());
    for (int k = 0; k < ends.size();) {
        VLKL_Item *line = ends[k].first;
        int end = k + 1;
        while (end < ends.size() && ends[end].first == line)
            ++end;
        line->m_EndCalls = 0;
        carried.insert(line);
        if (end - k == 2 && ends[k].second != ends[k + 1].second) {
            line->shiftWhole(int(d.x()), int(d.y()));
        } else {
            for (int c = k; c < end; ++c)
                line->setEND(int(d.x()), int(d.y()), ends[c].second);
        }
        k = end;
    }
    for (QGraphicsItem *item : selected) {
        auto *node = qgraphicsitem_cast<BusItem *>(item);
        if (!node)
            continue;
        // its label follows it, unless it moves as selected itself
        if (QGraphicsItem *label = nodeLabel(node->m_NodeKey))
            if (!label->isSelected())
                label->moveBy(d.x(), d.y());
        if (whole) {
            // its transformers go with it, as under the mouse
            for (const QString &key : qAsConst(node->m_Links))
                if (const SORTED_OBJECT_INF *o = branchOf(key))
                    if (auto *tr = qgraphicsitem_cast<Transf2 *>(o->item))
                        if (!tr->isSelected())
                            tr->moveBy(d.x(), d.y());
        }
        node->moveBy(d.x(), d.y());
    }
    for (QGraphicsItem *item : selected) {
        if (item->type() == Transf2::Type || item->type() == TextParam::Type)
            item->moveBy(d.x(), d.y());
        else if (whole && item->type() == VLKL_Item::Type && !carried.contains(item))
            item->moveBy(d.x(), d.y());
    }
}

void SchemeScene::moveSelectedItemsByKey(int dx, int dy)
{
    moveSelection(QPointF(dx, dy), true);
}

void SchemeScene::keyPressEvent(QKeyEvent *event)
{
    QPoint d;
    switch (event->key()) {
    case Qt::Key_A: d = QPoint(-10, 0); break;
    case Qt::Key_D: d = QPoint(10, 0); break;
    case Qt::Key_W: d = QPoint(0, -10); break;
    case Qt::Key_Z: d = QPoint(0, 10); break;
    default: break;
    }
    if (d.isNull()) {
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    // the step: what it moves by itself, and how the lines it bends (and
    // their labels) stood before it
    const QList<QGraphicsItem *> selection = selectedItems();
    QVector<QGraphicsItem *> bent;
    const ItemSet together = movedByStep(selection, &bent);
    const bool everything = bent.isEmpty() && movesEverything(together);
    const ItemGrid bentBefore(bent);
    moveSelectedItemsByKey(d.x(), d.y());
    QGraphicsScene::keyPressEvent(event);
    // the labels the step carried with everything about them stand as they
    // stood (unless far from their line); the others settle, a label that
    // stood badly before the step (judged as it stood then) staying as it is
    const StepBefore past{QPointF(d), &together, &bentBefore};
    QRectF settled;
    if (everything) {
        // every label carried, none to make way: only a line's label far
        // from its line
        settled = settleLabels(selection, {}, together, &past, false);
    } else {
        GridScope grid(this, selection);
        settled = settleLabels(selection, {}, carriedLabels(together), &past);
    }
    growViewRect(editedExtent() | settled);
}

namespace {
// The item a press reaches: the pixel's centre (an event from a view
// carries its corner) at the view's pixels per scene unit.
QGraphicsItem *pressedItem(QGraphicsScene *scene, const QGraphicsSceneMouseEvent *event)
{
    QWidget *w = event->widget();
    auto *view = w ? qobject_cast<QGraphicsView *>(w->parentWidget()) : nullptr;
    if (!view)
        return SchemeHit::itemAt(scene, event->scenePos(), 1, event->button());
    const QTransform t = view->transform();
    const double scale = std::hypot(t.m11(), t.m12());
    return SchemeHit::itemAt(scene, event->scenePos() + QPointF(0.5, 0.5) / scale, scale,
                             event->button());
}
}  // namespace

void SchemeScene::pressPicked(QGraphicsSceneMouseEvent *event, bool doubleClick)
{
    auto base = [&] {
        if (doubleClick)
            QGraphicsScene::mouseDoubleClickEvent(event);
        else
            QGraphicsScene::mousePressEvent(event);
    };
    if (mouseGrabberItem()) {
        // another button while one is held: the item holding the mouse
        shiftHeld(event);
        base();
        return;
    }
    // The scene's own handling takes the items under the pointer's pixel,
    // topmost first: the press is given the point of the picked item nearest
    // the pointer, and every other item there lets it pass.
    QGraphicsItem *picked = pressedItem(this, event);
    const QPointF pointer = event->scenePos();
    const QPointF at = SchemeHit::pointOn(picked, pointer);
    if (!doubleClick && event->button() == Qt::LeftButton) {
        m_LeftDown = true;
        m_Dragged = false;
        m_LastPos = at;
        if (!picked && m_Mode == "Move") {
            m_Mode = "Select";
            clearSelection();
        }
    }
    QWidget *widget = event->widget();
    event->setWidget(nullptr);   // no view: the items at this one point
    event->setScenePos(at);
    QVector<QPair<QGraphicsItem *, Qt::MouseButtons>> passed;
    for (QGraphicsItem *i : items(at, Qt::IntersectsItemShape, Qt::DescendingOrder))
        if (i != picked) {
            passed.append(qMakePair(i, i->acceptedMouseButtons()));
            i->setAcceptedMouseButtons(Qt::NoButton);
        }
    base();
    for (const auto &p : qAsConst(passed))
        p.first->setAcceptedMouseButtons(p.second);
    event->setWidget(widget);
    m_PressShift = mouseGrabberItem() ? at - pointer : QPointF();
}

void SchemeScene::shiftHeld(QGraphicsSceneMouseEvent *event) const
{
    if (m_PressShift.isNull() || !mouseGrabberItem())
        return;
    event->setScenePos(event->scenePos() + m_PressShift);
    event->setLastScenePos(event->lastScenePos() + m_PressShift);
}

void SchemeScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    pressPicked(event, false);
}

void SchemeScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    pressPicked(event, true);
}

void SchemeScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    shiftHeld(event);
    if ((event->buttons() & Qt::LeftButton) && (mouseGrabberItem() || m_Mode == "Move") && !m_Dragged) {
        // what stood badly before the drag moved anything stays as it is
        m_Dragged = true;
        GridScope grid(this, movedItems());
        m_StoodBadly = badlyStanding(movedItems());
    }
    if (!(m_LeftDown && m_Mode == "Move")) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    const QPointF d = event->scenePos() - m_LastPos;
    m_LastPos = event->scenePos();
    moveSelection(d, false);
}

void SchemeScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    shiftHeld(event);
    if (!event->buttons())
        m_PressShift = QPointF();
    if (event->button() == Qt::LeftButton)
        m_LeftDown = false;
    m_Mode = selectedItems().size() >= 2 ? "Move" : "Select";
    const bool left = event->button() == Qt::LeftButton;
    const QRectF edited = left ? editedExtent() : QRectF();
    const QList<QGraphicsItem *> moved = left && m_Dragged ? movedItems() : QList<QGraphicsItem *>();
    QGraphicsScene::mouseReleaseEvent(event);
    if (left) {
        // the labels the drag left struck through or far from their line
        QRectF settled;
        if (!moved.isEmpty()) {
            GridScope grid(this, moved);
            settled = settleLabels(moved, m_StoodBadly);
        }
        m_Dragged = false;
        m_StoodBadly.clear();
        growViewRect(edited | editedExtent() | settled);
    }
}

// ---- saving the rows -------------------------------------------------------

bool SchemeScene::SaveModel(const QVector<FileWrite> &alsoWrite)
{
    RowEdits edits;
    edits.snapshot = m_LoadedRows;
    edits.current = m_Rows;
    edits.origin = m_Origin;
    SaveOptions o;
    o.alsoWrite = alsoWrite;
    if (!views().isEmpty())
        o.writer = "окно «" + views().first()->window()->windowTitle() + "»";
    const SaveResult r = saveTableRows(m_Table.shape, edits, o);
    if (r.outcome != SaveOutcome::Saved && r.outcome != SaveOutcome::NothingToSave)
        return false;
    // what the file holds now is the new base of the rows
    TableRows stored;
    for (int i = 0; i < r.stored.size(); ++i)
        if (r.inFile.value(i, true))
            stored.append(r.stored[i]);
    m_Rows = stored;
    indexRows();
    m_Changed = false;
    if (r.outcome == SaveOutcome::Saved)
        TableEvents::announce(m_Table.shape.base, m_Object.keys, this);
    return true;
}
