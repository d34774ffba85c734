#pragma once
// The items of a scene about a rectangle, from a grid of the items of one
// area made once, in no particular order: the items whose bounding
// rectangles meet the rectangle, of the line sections only those with a run
// within 4 of it (a line no run of which comes that near neither runs
// through the rectangle nor covers it). An edit that moved many items (a key
// step of a selection spread over the drawing) asks about each of them,
// their labels and the labels' places: each question to the scene's index
// costs microseconds, one here a fraction of that. The lines' runs are kept
// too: nothing moves a line while a grid is asked (labels move, and are told
// to it).
#include <QHash>
#include <QLineF>
#include <QRectF>
#include <QVector>

#include <cmath>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;
class VLKL_Item;

class ItemGrid
{
public:
    // the side of a cell
    static constexpr double kCell = 128;

    // The items of scene whose bounding rectangles meet area.
    ItemGrid(const QGraphicsScene *scene, const QRectF &area);
    // These items as they stand now (kept as they stood while they move).
    explicit ItemGrid(const QVector<QGraphicsItem *> &items);
    // True when the grid answers for r: r lies within the area, and is not
    // so large that the scene's index does better.
    bool answers(const QRectF &r) const;
    // True when every item whose bounding rectangle meets r is in the grid.
    bool holds(const QRectF &r) const { return m_Area.contains(r); }
    // Calls f(item) for every item about r (answers(r) true), once each;
    // bounded: f(item, its bounding rectangle as the grid holds it, a line's
    // runs or null).
    template <class F> void visit(const QRectF &r, F f) const;
    template <class F> void visitBounded(const QRectF &r, F f) const;
    // The same for a grid of given items: every one of them about r.
    template <class F> void visitAll(const QRectF &r, F f) const
    {
        const QRectF within = r & m_Area;
        if (!m_Entries.isEmpty() && !within.isEmpty())
            visit(within, f);
    }
    // An item moved, or was added within the area: its rectangle is taken
    // again.
    void moved(QGraphicsItem *item);
    // A line's runs in scene coordinates (a line of the grid: kept).
    QVector<QLineF> runs(const VLKL_Item *line) const;
    // Is the item in the grid? Its rectangle as the grid holds it.
    bool has(const QGraphicsItem *item) const { return m_Index.contains(item); }
    QRectF rectOf(const QGraphicsItem *item) const;
    // Calls f(item) for every item of the grid, in the order the scene
    // gave them.
    template <class F> void forEach(F f) const
    {
        for (const Entry &e : m_Entries)
            f(e.item);
    }

private:
    // a rectangle by its edges, met as QRectF::intersects meets (an empty
    // one meets nothing)
    struct Box {
        double l, t, r, b;
        static Box of(const QRectF &q)
        {
            const QRectF n = q.normalized();
            return Box{n.left(), n.top(), n.right(), n.bottom()};
        }
        bool meets(const Box &o) const
        {
            return l < o.r && o.l < r && t < o.b && o.t < b && l < r && t < b && o.l < o.r
                   && o.t < o.b;
        }
    };
    struct Entry {
        QGraphicsItem *item;
        Box box;
        bool line = false;     // a line section: found by its runs
        bool loose = false;    // not in the cells (in m_Loose or m_Moved)
        QVector<QLineF> runs;  // of a line
        QVector<Box> runBoxes; // its runs' rectangles, 4 around
    };
    static bool meets(const Entry &e, const Box &q)
    {
        if (!e.box.meets(q))
            return false;
        if (!e.line)
            return true;
        for (const Box &b : e.runBoxes)
            if (b.meets(q))
                return true;
        return false;
    }
    void build(const QVector<QGraphicsItem *> &items);
    template <class G> void scan(const QRectF &r, G g) const;
    void addEntry(QGraphicsItem *item, std::vector<std::pair<quint64, int>> *cells);
    int slotOf(quint64 cell) const;

    QRectF m_Area;
    QVector<Entry> m_Entries;
    QHash<const QGraphicsItem *, int> m_Index;
    // the cells: an open table of cell -> range of m_CellItems
    struct Slot {
        quint64 cell;
        int begin;   // -1: empty
        int end;
    };
    std::vector<Slot> m_Slots;
    std::vector<int> m_CellItems;
    QVector<int> m_Loose;         // items over too many cells
    QHash<quint64, QVector<int>> m_Moved;   // the cells of the items moved since
    mutable std::vector<quint32> m_Stamp;
    mutable quint32 m_Round = 0;
};

template <class G> void ItemGrid::scan(const QRectF &r, G g) const
{
    if (++m_Round == 0) {
        std::fill(m_Stamp.begin(), m_Stamp.end(), 0);
        m_Round = 1;
    }
    const Box q = Box::of(r);
    auto take = [&](int i) {
        const Entry &e = m_Entries[i];
        if (e.loose || m_Stamp[size_t(i)] == m_Round)
            return;
        m_Stamp[size_t(i)] = m_Round;
        if (meets(e, q))
            g(e);
    };
    const qint64 x0 = qint64(std::floor(r.left() / kCell)), x1 = qint64(std::floor(r.right() / kCell));
    const qint64 y0 = qint64(std::floor(r.top() / kCell)), y1 = qint64(std::floor(r.bottom() / kCell));
    for (qint64 x = x0; x <= x1; ++x)
        for (qint64 y = y0; y <= y1; ++y) {
            const int s = slotOf((quint64(quint32(qint32(x))) << 32) | quint32(qint32(y)));
            if (s >= 0)
                for (int k = m_Slots[size_t(s)].begin; k < m_Slots[size_t(s)].end; ++k)
                    take(m_CellItems[size_t(k)]);
        }
    if (!m_Moved.isEmpty())
        for (qint64 x = x0; x <= x1; ++x)
            for (qint64 y = y0; y <= y1; ++y) {
                const auto found = m_Moved.constFind((quint64(quint32(qint32(x))) << 32) | quint32(qint32(y)));
                if (found != m_Moved.constEnd())
                    for (int i : *found)
                        if (m_Stamp[size_t(i)] != m_Round) {
                            m_Stamp[size_t(i)] = m_Round;
                            if (meets(m_Entries[i], q))
                                g(m_Entries[i]);
                        }
            }
    for (int i : m_Loose) {
        if (m_Stamp[size_t(i)] == m_Round)
            continue;
        m_Stamp[size_t(i)] = m_Round;
        if (meets(m_Entries[i], q))
            g(m_Entries[i]);
    }
}

template <class F> void ItemGrid::visit(const QRectF &r, F f) const
{
    scan(r, [&f](const Entry &e) { f(e.item); });
}

template <class F> void ItemGrid::visitBounded(const QRectF &r, F f) const
{
    scan(r, [&f](const Entry &e) {
        f(e.item, QRectF(QPointF(e.box.l, e.box.t), QPointF(e.box.r, e.box.b)), e.line ? &e.runs : nullptr);
    });
}
