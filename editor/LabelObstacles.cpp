#include "LabelObstacles.h"

#include "GridCells.h"
#include "SchemeLayout.h"

#include <algorithm>
#include <cmath>

namespace {
template <class F> void forCells(const QRectF &r, F f) { forGridCells(r, 64, 32, f); }

// the packed cell numbers mixed: x ^ y alone puts a grid's cells into few places
inline size_t mix(quint64 k)
{
    k ^= k >> 30;
    k *= 0xbf58476d1ce4e5b9ULL;
    k ^= k >> 27;
    k *= 0x94d049bb133111ebULL;
    k ^= k >> 31;
    return size_t(k);
}
}  // namespace

LabelObstacles::LabelObstacles(int expected)
{
    m_Items.reserve(size_t(qMax(expected, 0)));
    rehash(0);
}

void LabelObstacles::forgetRecent()
{
    for (Recent &r : m_Recent)
        r = Recent{0, nullptr};
}

namespace {
// Does the run (x1, y1)-(x2, y2) meet the rectangle? runMeetsRect, once the
// run's box and its line are seen to pass it (every corner strictly on one
// side of the line).
inline bool runMeets(double x1, double y1, double x2, double y2, const QRectF &r)
{
    if (qMax(x1, x2) < r.left() || qMin(x1, x2) > r.right() || qMax(y1, y2) < r.top()
        || qMin(y1, y2) > r.bottom())
        return false;
    // a level or upright run (most are) beside none of its sides meets it,
    // as the exact test finds
    if ((x1 == x2) != (y1 == y2) && r.width() > 0 && r.height() > 0)
        return true;
    const double dx = x2 - x1, dy = y2 - y1;
    auto side = [&](double x, double y) { return dx * (y - y1) - dy * (x - x1); };
    const double a = side(r.left(), r.top()), b = side(r.right(), r.top());
    const double c = side(r.left(), r.bottom()), d = side(r.right(), r.bottom());
    if ((a > 0 && b > 0 && c > 0 && d > 0) || (a < 0 && b < 0 && c < 0 && d < 0))
        return false;
    return runMeetsRect(QLineF(x1, y1, x2, y2), r);
}
}  // namespace

bool LabelObstacles::crosses(const QLineF &l, const QRectF &r)
{
    return runMeets(l.x1(), l.y1(), l.x2(), l.y2(), r);
}

void LabelObstacles::rehash(size_t capacity)
{
    size_t c = 1024;
    while (c < capacity * 2)
        c *= 2;
    std::vector<Cell> old;
    std::vector<int> chained;
    old.swap(m_Table);
    chained.swap(m_Chained);
    m_Table.assign(c, Cell{0, 0, -1});
    m_Chained.assign(c, -1);
    const size_t mask = c - 1;
    for (size_t i = 0; i < old.size(); ++i)
        if (old[i].count >= 0) {
            size_t s = mix(old[i].key) & mask;
            while (m_Table[s].count >= 0)
                s = (s + 1) & mask;
            m_Table[s] = old[i];
            m_Chained[s] = chained[i];
        }
    forgetRecent();
}

LabelObstacles::Cell *LabelObstacles::find(quint64 key)
{
    Recent &recent = m_Recent[mix(key) & 63];
    if (recent.cell && recent.key == key)
        return recent.cell;
    const size_t mask = m_Table.size() - 1;
    for (size_t s = mix(key) & mask;; s = (s + 1) & mask) {
        Cell &cell = m_Table[s];
        if (cell.count < 0)
            return nullptr;
        if (cell.key == key) {
            recent = Recent{key, &cell};
            return &cell;
        }
    }
}

LabelObstacles::Cell &LabelObstacles::make(quint64 key)
{
    Recent &recent = m_Recent[mix(key) & 63];
    if (recent.cell && recent.key == key)
        return *recent.cell;
    if ((m_Used + 1) * 2 > m_Table.size())
        rehash(m_Table.size());
    const size_t mask = m_Table.size() - 1;
    size_t s = mix(key) & mask;
    while (m_Table[s].count >= 0) {
        if (m_Table[s].key == key) {
            m_Recent[mix(key) & 63] = Recent{key, &m_Table[s]};
            return m_Table[s];
        }
        s = (s + 1) & mask;
    }
    ++m_Used;
    m_Table[s] = Cell{key, 0, 0};
    m_Recent[mix(key) & 63] = Recent{key, &m_Table[s]};
    return m_Table[s];
}

void LabelObstacles::cellsOf(const Item &it, std::vector<quint64> *out) const
{
    if (it.kind != Line) {
        forCells(QRectF(it.a, it.b, it.c, it.d), [&](quint64 c) { out->push_back(c); });
        return;
    }
    // the cells along the run: boxes of 16 every 16 units; of a run longer
    // than 512 units (a branch far below its node in a large layout) the
    // cells of 33 points spread along it
    const QLineF l(it.a, it.b, it.c, it.d);
    const double length = l.length();
    const int steps = int(qMin(length / 16, 32.0));
    const size_t from = out->size();
    for (int k = 0; k <= steps; ++k) {
        const QPointF p = steps ? l.pointAt(double(k) / steps) : l.p1();
        if (length > 512)
            forCells(QRectF(p, QSizeF(0, 0)), [&](quint64 c) { out->push_back(c); });
        else
            forCells(QRectF(p - QPointF(8, 8), QSizeF(16, 16)), [&](quint64 c) { out->push_back(c); });
    }
    std::sort(out->begin() + long(from), out->end());
    out->erase(std::unique(out->begin() + long(from), out->end()), out->end());
}

void LabelObstacles::add(const Item &it)
{
    m_Items.push_back(it);
    m_Stamp.push_back(0);
    if (!m_Frozen)
        return;
    const int i = int(m_Items.size()) - 1;
    m_Scratch.clear();
    cellsOf(it, &m_Scratch);
    for (quint64 c : m_Scratch) {
        int &head = m_Chained[size_t(&make(c) - m_Table.data())];
        m_Links.push_back(Link{i, head});
        head = int(m_Links.size()) - 1;
    }
}

void LabelObstacles::addRect(Kind kind, const QRectF &r, int tag)
{
    add(Item{r.x(), r.y(), r.width(), r.height(), kind, tag});
}

void LabelObstacles::addLine(const QLineF &l)
{
    if (!std::isfinite(l.length()))
        return;
    add(Item{l.x1(), l.y1(), l.x2(), l.y2(), Line, -1});
}

void LabelObstacles::freeze()
{
    m_Frozen = true;
    // each item's cells, counted per cell; then the items of a cell side by side
    std::vector<quint64> cells;
    std::vector<int> owner;
    cells.reserve(m_Items.size() * 4);
    owner.reserve(m_Items.size() * 4);
    for (size_t i = 0; i < m_Items.size(); ++i) {
        const size_t from = cells.size();
        cellsOf(m_Items[i], &cells);
        owner.insert(owner.end(), cells.size() - from, int(i));
    }
    // about one cell in four an item meets is another item's too
    rehash(cells.size() / 4);
    for (size_t k = 0; k < cells.size(); ++k) {
        Cell &cell = make(cells[k]);
        ++cell.count;
    }
    int start = 0;
    for (Cell &cell : m_Table)
        if (cell.count > 0) {
            cell.first = start;
            start += cell.count;
            cell.count = 0;
        }
    m_Indexed.resize(size_t(start));
    for (size_t k = 0; k < cells.size(); ++k) {
        Cell *cell = find(cells[k]);
        m_Indexed[size_t(cell->first + cell->count++)] = owner[k];
    }
}

template <class F> void LabelObstacles::forItems(const Cell *cell, F f) const
{
    for (int k = cell->first, end = cell->first + cell->count; k < end; ++k)
        f(m_Indexed[size_t(k)]);
    for (int l = m_Chained[size_t(cell - m_Table.data())]; l >= 0; l = m_Links[size_t(l)].next)
        f(m_Links[size_t(l)].item);
}

int LabelObstacles::weigh(const Item &it, const QRectF &r, const QRectF &beside, int pass)
{
    if (pass >= 0 && it.tag == pass)
        return 0;
    if (it.kind == Line)
        return runMeets(it.a, it.b, it.c, it.d, r) ? weight(Line) : 0;
    // a rectangle wholly away from the place and the gap beside it counts nothing
    const double left = qMin(r.left(), beside.left()), right = qMax(r.right(), beside.right());
    const double top = qMin(r.top(), beside.top()), bottom = qMax(r.bottom(), beside.bottom());
    if (qMin(it.a, it.a + it.c) > right || qMax(it.a, it.a + it.c) < left || qMin(it.b, it.b + it.d) > bottom
        || qMax(it.b, it.b + it.d) < top)
        return 0;
    const QRectF rect(it.a, it.b, it.c, it.d);
    if (it.kind == Label) {
        // over it, or less than 4 beside it
        if (rect.intersects(r))
            return weight(Label);
        if (rect.adjusted(1, 1, 0, 0).intersects(beside))
            return weight(Label) / 2;
        return 0;
    }
    return rect.intersects(r) ? weight(Kind(it.kind)) : 0;
}

int LabelObstacles::cost(const QRectF &r, int pass, int bound)
{
    if (!m_Frozen)
        freeze();
    const int round = ++m_Round;
    int total = 0;
    const QRectF beside = r.adjusted(-4, 1, 4, 0);
    forCells(beside, [&](quint64 c) {
        if (total >= bound)
            return;
        if (const Cell *cell = find(c))
            forItems(cell, [&](int i) {
                if (m_Stamp[size_t(i)] == round)
                    return;
                m_Stamp[size_t(i)] = round;
                total += weigh(m_Items[size_t(i)], r, beside, pass);
            });
    });
    return total;
}

int LabelObstacles::bestPlace(const QRectF &shape, const QVector<QPointF> &places)
{
    // each place counts the items of its own cells, up to the least cost
    // known (a place that costs as much is not taken)
    int best = 0, bestCost = -1;
    for (int k = 0; k < places.size(); ++k) {
        const int total = cost(shape.translated(places[k]), -1, bestCost < 0 ? INT_MAX : bestCost);
        if (bestCost < 0 || total < bestCost) {
            best = k;
            bestCost = total;
        }
        if (total == 0)
            break;
    }
    return best;
}
