#include "CreateSxem.h"

#include "SchemeLayout.h"
#include "TableFile.h"
#include "UiSeam.h"

#include <QHash>
#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace {

// uch_fid columns
enum { F_NYZLN = 6, F_NYZLK = 7, F_TIP_EL = 8, F_KEY = 21 };
// uch_04 columns
enum { L_NYZLN = 6, L_NYZLK = 7, L_KEY = 16 };

int toNode(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

QString num(int v) { return QString::number(v); }

// The texts every row repeats, shared rather than made anew for each.
const QString &text0()
{
    static const QString t = QStringLiteral("0");
    return t;
}

// A number written as QString::number(v, 'f', 1) writes it; a whole one
// (nearly every coordinate a layout makes) without the general formatting.
void appendDec1(QByteArray &out, double v)
{
    if (std::abs(v) < 1e15 && v == std::trunc(v) && !(v == 0 && std::signbit(v))) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, qint64(v)).ptr;
        out.append(digits, int(end - digits));
        out.append(".0", 2);
        return;
    }
    out.append(QString::number(v, 'f', 1).toLatin1());
}

// A number written as QString::number(v, 'g', 6) writes it (whole ones of
// fewer than seven digits as their digits).
QString gen6(double v)
{
    if (std::abs(v) < 1e6 && v == std::trunc(v) && !(v == 0 && std::signbit(v)))
        return QString::number(qint64(v));
    return QString::number(v, 'g', 6);
}

// Last stored row of every key text.
QHash<QString, int> lastByKey(const TableRows &rows, int keyCol)
{
    QHash<QString, int> h;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].size() > keyCol)
            h.insert(rows[i][keyCol], i);
    return h;
}

// Last stored Node row of every node number (key read as an integer).
QHash<int, int> lastNodeByNumber(const TableRows &rows)
{
    QHash<int, int> h;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].size() > sx::NKey)
            h.insert(toNode(rows[i][sx::NKey]), i);
    return h;
}

QString col(const QStringList &row, int j) { return j < row.size() ? row[j] : QString(); }

// Width of a node bar carrying n transformers: 25, and to the terminal of
// the last one (its symbol starts 5 left of the node, each next 50 further);
// never beyond the widest bar a scheme may hold (1e5, the editors' limit).
int barWidth(int n)
{
    return int(qBound<qint64>(25, 50 * qint64(n) - 25, 99975));
}

struct Grid {
    int colStep, left, rowStep, top;
};

// Node points of a laid-out tree.
void points(const TreeLayout &t, const Grid &g, QVector<int> &X, QVector<int> &Y)
{
    const int n = t.nodes.size();
    X.resize(n);
    Y.resize(n);
    for (int k = 0; k < n; ++k) {
        X[k] = g.colStep * t.level[k] + g.left;
        Y[k] = g.rowStep * t.row[k] + g.top;
    }
}

// Points of a section from (x1, y1) to (x2, y2), each end 2 to the right of
// and 1 above its node point; the k-th section between the same two nodes
// (k from 1) bends off to alternate sides, 12 further at every second one,
// so that parallel sections lie apart.
QString pointsText(const QVector<QPointF> &pts)
{
    QByteArray text;
    text.reserve(pts.size() * 16);
    for (int i = 0; i < pts.size(); ++i) {
        if (i > 0)
            text.append(' ');
        appendDec1(text, pts[i].x());
        text.append(',');
        appendDec1(text, pts[i].y());
    }
    return QString::fromLatin1(text);
}

QString linePoints(int x1, int y1, int x2, int y2, int k)
{
    const QPointF a(x1 + 2, y1 - 1), b(x2 + 2, y2 - 1);
    if (k == 0)
        return pointsText({a, b});
    const QLineF ab(a, b);
    const double len = ab.length();
    QPointF d(1, 0);
    if (len > 0)
        d = (b - a) / len;
    const QPointF normal(-d.y(), d.x());
    const QPointF off = normal * (12.0 * ((k + 1) / 2)) * (k % 2 ? -1 : 1);
    if (len < 60)
        return pointsText({a, (a + b) / 2 + off, b});
    return pointsText({a, a + d * 25 + off, b - d * 25 + off, b});
}

// What a feeder's lines between rows keep clear of: the transformers that
// hang below the nodes and the nodes of both ends' columns on the rows in
// between (their bars and transformers).
struct Bends {
    QVector<int> transformers;                 // per node: transformers at it
    QVector<int> barEnd;                       // per node: right end of its bar
    QVector<QVector<QPair<int, int>>> rows;    // per level: (row, node), by row
    QVector<int> clearX;                       // per level: x right of every bar and symbol
    QHash<int, int> detours;                   // per node and side (2 k, 2 k + 1): detours so far
};

// Does the run pass through the bar of node m or the circles of its
// transformers (with a margin of 2)?
bool runHitsNode(const QLineF &run, int m, const QVector<int> &X, const QVector<int> &Y, const Bends &b)
{
    if (runMeetsRect(run, QRectF(X[m] - 2, Y[m] - 6, b.barEnd[m] - X[m] + 4, 12)))
        return true;
    // the symbols stand 5 left of the node, 50 apart, circles 38 wide from 10 to 66 below Y + 2
    const int n = b.transformers[m];
    return n > 0 && runMeetsRect(run, QRectF(X[m] - 7, Y[m] + 10, 50 * n - 8, 60));
}

// Does the run pass through a node of the level on a row after r1 up to r2
// (r1 excluded, r2 included; the eight nearest to r1 tried: further ones the
// run passes further from the column)?
bool runHitsColumn(const QLineF &run, int level, int r1, int r2, const QVector<int> &X,
                   const QVector<int> &Y, const Bends &b)
{
    if (level < 0 || level >= b.rows.size())
        return false;
    const QVector<QPair<int, int>> &rows = b.rows[level];
    auto byRow = [](const QPair<int, int> &p, int row) { return p.first < row; };
    if (r1 < r2) {
        auto it = std::lower_bound(rows.begin(), rows.end(), r1 + 1, byRow);
        for (int k = 0; k < 8 && it != rows.end() && it->first <= r2; ++k, ++it)
            if (runHitsNode(run, it->second, X, Y, b))
                return true;
    } else {
        auto it = std::lower_bound(rows.begin(), rows.end(), r1, byRow);
        for (int k = 0; k < 8 && it != rows.begin(); ++k) {
            --it;
            if (it->first < r2)
                break;
            if (runHitsNode(run, it->second, X, Y, b))
                return true;
        }
    }
    return false;
}

// Points of a section between nodes a and b of different rows and columns
// whose straight line would run through a bar or transformer; empty when it
// is clear. From the left end L to the right end R:
// - leaving L downwards where L carries transformers: first along its bar
//   to its end;
// - through a node of L's column on a row in between or on R's row: within
//   78 up or down to the middle of the gap between that column's bars and
//   symbols and R's column, then to 20 left of R on R's row;
// - through R's transformers (arriving from below) or a node of R's column
//   on a row in between or on L's row: the last run along R's row from 20
//   left of R.
QVector<QPointF> routedPoints(int a, int b, const TreeLayout &t, const QVector<int> &X,
                              const QVector<int> &Y, Bends &bends)
{
    if (Y[a] == Y[b] || X[a] == X[b])
        return {};
    const int L = X[a] < X[b] ? a : b, R = L == a ? b : a;
    const bool down = Y[R] > Y[L];
    const bool ownL = down && bends.transformers.value(L) > 0 && t.level[R] == t.level[L] + 1;
    const QPointF start = ownL ? QPointF(bends.barEnd[L], Y[L] - 1) : QPointF(X[L] + 2, Y[L] - 1);
    const QPointF end(X[R] + 2, Y[R] - 1), lane(X[R] - 20, Y[R] - 1);
    auto clearOfR = [&](const QLineF &run) {
        // R's own transformers hang below it
        if (!down && bends.transformers.value(R) > 0
            && runMeetsRect(run, QRectF(X[R] - 7, Y[R] + 10, 50 * bends.transformers[R] - 8, 60)))
            return false;
        return !runHitsColumn(run, t.level[R], t.row[R], t.row[L], X, Y, bends);
    };
    const bool arrive = !clearOfR(QLineF(start, end));
    const QPointF last = arrive ? lane : end;
    const bool detour = runHitsColumn(QLineF(start, last), t.level[L], t.row[L], t.row[R], X, Y, bends);
    if (!ownL && !detour && !arrive)
        return {};
    QVector<QPointF> pts{QPointF(X[L] + 2, Y[L] - 1)};
    if (ownL)
        pts << start;
    if (detour) {
        // each detour from L to one side turns 12 further right than the one
        // before, so that none runs along another
        const int j = bends.detours[2 * L + (down ? 1 : 0)]++;
        const double clear = bends.clearX.value(t.level[L]) + 10;
        const double x = qMin<double>(qMax(clear, (clear + lane.x()) / 2) + 12 * j, lane.x() - 5);
        pts << QPointF(x, Y[L] - 1 + (down ? 78 : -78));
    }
    if (detour || arrive)
        pts << lane;
    pts << end;
    if (L != a)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

// Line rows in table order; keep: stored rows whose points stay; bends: the
// transformers lines keep clear of (feeders); drawn: sections given no
// points (routed all the same: a detour counts for the ones after it).
TableRows lineRows(const QVector<int> &from, const QVector<int> &to, const QStringList &keys,
                   const TreeLayout &t, const QVector<int> &X, const QVector<int> &Y,
                   const TableRows *stored, const QSet<QString> *drawn, Bends *bends = nullptr)
{
    const QHash<QString, int> kept = stored ? lastByKey(*stored, sx::LKey) : QHash<QString, int>();
    QHash<quint64, int> between;   // sections so far between two nodes
    TableRows rows;
    rows.reserve(from.size());
    for (int i = 0; i < from.size(); ++i) {
        const int a = t.index.value(from[i]), b = t.index.value(to[i]);
        const quint64 pair = (quint64(quint32(qMin(a, b))) << 32) | quint32(qMax(a, b));
        const int k = between[pair]++;
        const int s = kept.value(keys[i], -1);
        // points only for the rows that take them
        const bool wanted = s < 0 && !(drawn && drawn->contains(keys[i]));
        const QVector<QPointF> routed =
            k == 0 && bends ? routedPoints(a, b, t, X, Y, *bends) : QVector<QPointF>();
        QString points;
        if (wanted)
            points = routed.isEmpty() ? linePoints(X[a], Y[a], X[b], Y[b], k) : pointsText(routed);
        QStringList row = {points, keys[i], text0(), text0(), text0()};
        if (s >= 0) {
            const QStringList &old = (*stored)[s];
            row[sx::LPoints] = col(old, sx::LPoints);
            row[sx::LXkt] = col(old, sx::LXkt);
            row[sx::LYkt] = col(old, sx::LYkt);
        }
        rows.append(row);
    }
    return rows;
}

// Takes x, y, w, h, xkt, ykt of the last stored Node row of the same number.
void keepNode(QStringList &row, int number, const QHash<int, int> &kept, const TableRows *stored)
{
    const int s = kept.value(number, -1);
    if (s < 0)
        return;
    const QStringList &old = (*stored)[s];
    for (int j : {sx::NX, sx::NY, sx::NW, sx::NH, sx::NXkt, sx::NYkt})
        row[j] = col(old, j);
}

} // namespace

SxemaFid layoutFeederRows(const TableRows &rows, const QStringList &key, const SxemaFid *stored,
                          const QSet<QString> *drawn)
{
    QVector<int> from, to, trNode;
    QStringList lineKeys, trKeys;
    for (const QStringList &r : rows) {
        if (col(r, F_TIP_EL) == "1") {
            from.append(toNode(col(r, F_NYZLN)));
            to.append(toNode(col(r, F_NYZLK)));
            lineKeys.append(col(r, F_KEY));
        } else {
            trNode.append(toNode(col(r, F_NYZLN)));
            trKeys.append(col(r, F_KEY));
        }
    }

    const TreeLayout t = layoutTree(from, to);
    QVector<int> X, Y;
    points(t, {160, 20, 160, 120}, X, Y);
    QVector<int> width(t.nodes.size(), 8);
    QHash<int, int> count;   // transformers per node number
    for (int node : trNode)
        ++count[t.index.contains(node) || t.nodes.isEmpty() ? node : t.nodes.first()];
    if (t.nodes.isEmpty()) {
        // no line section: the head node alone carries everything
        X = {10};
        Y = {100};
        width = {8};
    } else {
        // the bar reaches the terminal of every transformer at the node (50 apart)
        for (int k = 0; k < t.nodes.size(); ++k)
            width[k] = barWidth(count.value(t.nodes[k]));
        // a line leaving a node with transformers for a lower row of the next
        // column leaves from the end of its bar, made 10 longer than the
        // last symbol, and has 100 of room from there
        QVector<int> room(t.levels, 0);
        for (int i = 0; i < from.size(); ++i) {
            const int a = t.index.value(from[i]), b = t.index.value(to[i]);
            const int left = t.level[a] < t.level[b] ? a : b, right = left == a ? b : a;
            if (t.level[right] == t.level[left] + 1 && t.row[right] > t.row[left]
                && count.value(t.nodes[left]) > 0) {
                width[left] = barWidth(count.value(t.nodes[left])) + 20;
                room[t.level[left]] = qMax(room[t.level[left]], width[left] + 100);
            }
        }
        // a column whose node carries more than three transformers is made
        // wider, so that they do not reach the next column's
        QVector<int> most(t.levels, 0);
        for (int k = 0; k < t.nodes.size(); ++k)
            most[t.level[k]] = qMax(most[t.level[k]], count.value(t.nodes[k]));
        QVector<int> colX(t.levels, 20);
        for (int L = 1; L < t.levels; ++L)
            colX[L] = colX[L - 1] + qMax(qMax(160, 50 * most[L - 1] + 10), room[L - 1]);
        for (int k = 0; k < t.nodes.size(); ++k)
            X[k] = colX[t.level[k]];
    }
    const QVector<int> nodeNumbers = t.nodes.isEmpty() ? QVector<int>{0} : t.nodes;
    // lines keep clear of the transformers hanging below the nodes and of
    // the nodes in between
    Bends bends;
    if (!t.nodes.isEmpty()) {
        bends.transformers.resize(t.nodes.size());
        bends.barEnd.resize(t.nodes.size());
        bends.rows.resize(t.levels);
        for (int k = 0; k < t.nodes.size(); ++k) {
            bends.transformers[k] = count.value(t.nodes[k]);
            bends.barEnd[k] = X[k] + width[k];
            bends.rows[t.level[k]].append(qMakePair(t.row[k], k));
        }
        for (QVector<QPair<int, int>> &rows : bends.rows)
            std::sort(rows.begin(), rows.end());
        bends.clearX.fill(0, t.levels);
        for (int k = 0; k < t.nodes.size(); ++k) {
            const int n = bends.transformers[k];
            bends.clearX[t.level[k]] =
                qMax(bends.clearX[t.level[k]], qMax(bends.barEnd[k], X[k] + (n > 0 ? 50 * n - 15 : 0)));
        }
    }

    SxemaFid sx;
    sx.m_Key = key;
    sx.m_Key.append("RGB(0,0,0)");

    // transformers at their node, each further one 50 to the right of the one before
    const QHash<QString, int> keptTr = stored ? lastByKey(stored->m_Transfs, sx::TKey)
                                              : QHash<QString, int>();
    QVector<int> trAt(nodeNumbers.size(), 0);
    for (int i = 0; i < trNode.size(); ++i) {
        const int k = t.nodes.isEmpty() ? 0 : t.index.value(trNode[i], 0);
        const int offset = trAt[k]++;
        static const QString w40 = QStringLiteral("40"), h80 = QStringLiteral("80");
        QStringList row = {gen6(double(X[k] + 50 * offset - 5)), gen6(double(Y[k] + 2)),
                           w40, h80, trKeys[i], text0(), text0(), text0(), text0()};
        const int s = keptTr.value(trKeys[i], -1);
        if (s >= 0) {
            const QStringList &old = stored->m_Transfs[s];
            for (int j : {sx::TX, sx::TY, sx::TXkt, sx::TYkt})
                row[j] = col(old, j);
        }
        sx.m_Transfs.append(row);
    }

    const QHash<int, int> keptNodes = stored ? lastNodeByNumber(stored->m_Nodes) : QHash<int, int>();
    sx.m_Nodes.reserve(nodeNumbers.size());
    for (int k = 0; k < nodeNumbers.size(); ++k) {
        static const QString h8 = QStringLiteral("8");
        QStringList row = {num(X[k]), num(Y[k] - 4), num(width[k]), h8, num(nodeNumbers[k]),
                           text0(), text0(), text0()};
        if (stored)
            keepNode(row, nodeNumbers[k], keptNodes, &stored->m_Nodes);
        sx.m_Nodes.append(row);
    }
    sx.m_Lines =
        lineRows(from, to, lineKeys, t, X, Y, stored ? &stored->m_Lines : nullptr, drawn, &bends);
    return sx;
}

SxemaLin layoutLineRows(const TableRows &rows, const QStringList &key, const SxemaLin *stored,
                        const QSet<QString> *drawn)
{
    QVector<int> from, to;
    QStringList keys;
    for (const QStringList &r : rows) {
        from.append(toNode(col(r, L_NYZLN)));
        to.append(toNode(col(r, L_NYZLK)));
        keys.append(col(r, L_KEY));
    }
    TreeLayout t = layoutTree(from, to);
    // drawn without crossings, house inputs straight above or below their poles
    QVector<double> column;
    planarRows(t, &column);
    QVector<int> X, Y;
    points(t, {120, 10, 120, 100}, X, Y);
    for (int k = 0; k < t.nodes.size(); ++k)
        X[k] = qRound(120 * column[k]) + 10;

    SxemaLin sx;
    sx.m_Key = key;
    sx.m_Key.append("RGB(0,0,0)");
    const QHash<int, int> keptNodes = stored ? lastNodeByNumber(stored->m_Nodes) : QHash<int, int>();
    if (t.nodes.isEmpty()) {
        QStringList row = {"10", "96", "8", "8", "0", "0", "0", "0"};
        if (stored)
            keepNode(row, 0, keptNodes, &stored->m_Nodes);
        sx.m_Nodes.append(row);
        return sx;
    }
    sx.m_Nodes.reserve(t.nodes.size());
    for (int k = 0; k < t.nodes.size(); ++k) {
        // the mark's top is Y - 2.5, the half rounded up
        static const QString w5 = QStringLiteral("5");
        QStringList row = {num(X[k]), num(qRound(Y[k] - 2.5)), w5, w5, num(t.nodes[k]),
                           text0(), text0(), text0()};
        if (stored)
            keepNode(row, t.nodes[k], keptNodes, &stored->m_Nodes);
        sx.m_Nodes.append(row);
    }
    sx.m_Lines = lineRows(from, to, keys, t, X, Y, stored ? &stored->m_Lines : nullptr, drawn);
    return sx;
}

CreateSxem::CreateSxem(int mode)
{
    // the stored scheme matters only when its geometry is kept
    std::unique_ptr<ReadSxem> stored;
    if (mode == 2) {
        stored = std::make_unique<ReadSxem>();
        if (stored->m_Nodes.isEmpty())
            stored.reset();
    }
    const TableRows rows = ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {NPES, NRES, NZP, NFID});
    if (rows.isEmpty())
        ShowWarning("Предупреждение", "Для фидера не заведены участки");
    SxemaFid sx = layoutFeederRows(rows, {NPES, NRES, NZP, NFID}, stored.get());
    m_Key = sx.m_Key;
    m_Nodes = sx.m_Nodes;
    m_Lines = sx.m_Lines;
    m_Transfs = sx.m_Transfs;
}

CreateSxem04::CreateSxem04(int mode)
{
    std::unique_ptr<ReadSxem04> stored;
    if (mode == 2) {
        stored = std::make_unique<ReadSxem04>();
        if (stored->m_Nodes.isEmpty())
            stored.reset();
    }
    const TableRows rows =
        ReadOwnerRows("uch_04", attrUch04, "UCH_04", {NPES, NRES, NZP, NFID, NLIN});
    if (rows.isEmpty())
        ShowWarning("Предупреждение", "Для линии не заведены участки");
    SxemaLin sx = layoutLineRows(rows, {NPES, NRES, NZP, NFID, NLIN}, stored.get());
    m_Key = sx.m_Key;
    m_Nodes = sx.m_Nodes;
    m_Lines = sx.m_Lines;
}
