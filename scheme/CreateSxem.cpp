#include "CreateSxem.h"

#include "SchemeLayout.h"
#include "TableFile.h"
#include "UiSeam.h"

#include <QHash>
#include <QLineF>
#include <QPointF>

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
QString dec1(double v) { return QString::number(v, 'f', 1); }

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
QString linePoints(int x1, int y1, int x2, int y2, int k)
{
    const QPointF a(x1 + 2, y1 - 1), b(x2 + 2, y2 - 1);
    auto text = [](const QPointF &p) { return dec1(p.x()) + "," + dec1(p.y()); };
    if (k == 0)
        return text(a) + " " + text(b);
    const QLineF ab(a, b);
    const double len = ab.length();
    QPointF d(1, 0);
    if (len > 0)
        d = (b - a) / len;
    const QPointF normal(-d.y(), d.x());
    const QPointF off = normal * (12.0 * ((k + 1) / 2)) * (k % 2 ? -1 : 1);
    if (len < 60)
        return text(a) + " " + text((a + b) / 2 + off) + " " + text(b);
    return text(a) + " " + text(a + d * 25 + off) + " " + text(b - d * 25 + off) + " " + text(b);
}

// Line rows in table order; keep: stored rows whose points stay.
TableRows lineRows(const QVector<int> &from, const QVector<int> &to, const QStringList &keys,
                   const TreeLayout &t, const QVector<int> &X, const QVector<int> &Y,
                   const TableRows *stored)
{
    const QHash<QString, int> kept = stored ? lastByKey(*stored, sx::LKey) : QHash<QString, int>();
    QHash<quint64, int> between;   // sections so far between two nodes
    TableRows rows;
    rows.reserve(from.size());
    for (int i = 0; i < from.size(); ++i) {
        const int a = t.index.value(from[i]), b = t.index.value(to[i]);
        const quint64 pair = (quint64(quint32(qMin(a, b))) << 32) | quint32(qMax(a, b));
        const int k = between[pair]++;
        QStringList row = {linePoints(X[a], Y[a], X[b], Y[b], k), keys[i], "0", "0", "0"};
        const int s = kept.value(keys[i], -1);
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

SxemaFid layoutFeederRows(const TableRows &rows, const QStringList &key, const SxemaFid *stored)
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
    if (t.nodes.isEmpty()) {
        // no line section: the head node alone carries everything
        X = {10};
        Y = {100};
        width = {8};
    } else {
        QHash<int, int> count;
        for (int node : trNode)
            ++count[t.index.contains(node) ? node : t.nodes.first()];
        // the bar reaches the terminal of every transformer at the node (50 apart)
        for (int k = 0; k < t.nodes.size(); ++k)
            width[k] = barWidth(count.value(t.nodes[k]));
        // a column whose node carries more than three transformers is made
        // wider, so that they do not reach the next column's
        QVector<int> most(t.levels, 0);
        for (int k = 0; k < t.nodes.size(); ++k)
            most[t.level[k]] = qMax(most[t.level[k]], count.value(t.nodes[k]));
        QVector<int> colX(t.levels, 20);
        for (int L = 1; L < t.levels; ++L)
            colX[L] = colX[L - 1] + qMax(160, 50 * most[L - 1] + 10);
        for (int k = 0; k < t.nodes.size(); ++k)
            X[k] = colX[t.level[k]];
    }
    const QVector<int> nodeNumbers = t.nodes.isEmpty() ? QVector<int>{0} : t.nodes;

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
        QStringList row = {QString::number(double(X[k] + 50 * offset - 5), 'g', 6),
                           QString::number(double(Y[k] + 2), 'g', 6),
                           "40", "80", trKeys[i], "0", "0", "0", "0"};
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
        QStringList row = {num(X[k]), num(Y[k] - 4), num(width[k]), "8", num(nodeNumbers[k]),
                           "0", "0", "0"};
        if (stored)
            keepNode(row, nodeNumbers[k], keptNodes, &stored->m_Nodes);
        sx.m_Nodes.append(row);
    }
    sx.m_Lines = lineRows(from, to, lineKeys, t, X, Y, stored ? &stored->m_Lines : nullptr);
    return sx;
}

SxemaLin layoutLineRows(const TableRows &rows, const QStringList &key, const SxemaLin *stored)
{
    QVector<int> from, to;
    QStringList keys;
    for (const QStringList &r : rows) {
        from.append(toNode(col(r, L_NYZLN)));
        to.append(toNode(col(r, L_NYZLK)));
        keys.append(col(r, L_KEY));
    }
    const TreeLayout t = layoutTree(from, to);
    QVector<int> X, Y;
    points(t, {120, 10, 120, 100}, X, Y);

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
        QStringList row = {num(X[k]), num(qRound(Y[k] - 2.5)), "5", "5", num(t.nodes[k]),
                           "0", "0", "0"};
        if (stored)
            keepNode(row, t.nodes[k], keptNodes, &stored->m_Nodes);
        sx.m_Nodes.append(row);
    }
    sx.m_Lines = lineRows(from, to, keys, t, X, Y, stored ? &stored->m_Lines : nullptr);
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
