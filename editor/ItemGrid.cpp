/*
 * Sorts graphics items into a hashed grid so that the ones near a rectangle are found without
 * asking the scene. Building collects pairs of cell and entry number, then packs them into one
 * open table whose slots are ranges of m_CellItems. That table is not changed afterwards: an item
 * that moves is marked loose and filed in m_Moved or m_Loose, so moved() has to be called once the
 * item stands at its new place. The grid keeps bare item pointers and owns none of the items.
 */
#include "ItemGrid.h"

#include "VLKL_Item.h"

#include <QGraphicsScene>

#include <algorithm>

namespace {
const double kCell = ItemGrid::kCell;
// an item over more cells than this is tried by every question; a question
// over more asks the scene's index
const qint64 kMostCells = 32;
const qint64 kMostAsked = 128;

// Tested before a rectangle is turned into cells: the floor of an infinite or NaN edge does not
// fit a qint64.
bool finite(const QRectF &r)
{
    return std::isfinite(r.left()) && std::isfinite(r.right()) && std::isfinite(r.top())
           && std::isfinite(r.bottom());
}

qint64 cellOf(double v)
{
    // Floor, not truncation, so cells left of and above zero stay distinct: 130 gives cell 1, -5
    // gives cell -1 and not 0.
    return qint64(std::floor(v / kCell));
}

qint64 cellCount(const QRectF &r)
{
    // Both end cells count: x from 100 to 300 and y from 10 to 20 touch columns 0 to 2 of row 0,
    // so 3 cells.
    return (cellOf(r.right()) - cellOf(r.left()) + 1) * (cellOf(r.bottom()) - cellOf(r.top()) + 1);
}

template <class F> void forCells(const QRectF &r, F f)
{
    // The column goes into the upper 32 bits and the row into the lower; scan() packs its keys the
    // same way, and the two must stay alike or look-ups miss.
    for (qint64 x = cellOf(r.left()), x1 = cellOf(r.right()); x <= x1; ++x)
        for (qint64 y = cellOf(r.top()), y1 = cellOf(r.bottom()); y <= y1; ++y)
            f((quint64(quint32(qint32(x))) << 32) | quint32(qint32(y)));
}

// the packed cell numbers mixed (x ^ y alone would put a grid's cells into
// few slotCount)
size_t mix(quint64 cell)
{
    cell *= 0x9E3779B97F4A7C15ull;
    // A multiplication carries only upwards, so the low bits the mask keeps would depend on the
    // row alone; the shift brings column bits down to them.
    return size_t(cell ^ (cell >> 29));
}

QRectF runRect(const QLineF &run)
{
    // A level or upright run has no area and Box::meets() finds nothing for an empty box; the
    // margin of 4 gives it some.
    return QRectF(run.p1(), run.p2()).normalized().adjusted(-4, -4, 4, 4);
}
}  // namespace

ItemGrid::ItemGrid(const QGraphicsScene *scene, const QRectF &area) : m_Area(area)
{
    // Without a build there are no entries, and answers() is false for every rectangle.
    if (!finite(area) || area.isEmpty())
        return;
    const QList<QGraphicsItem *> found =
        scene->items(area, Qt::IntersectsItemBoundingRect, Qt::SortOrder(-1));
    build(found.toVector());
}

ItemGrid::ItemGrid(const QVector<QGraphicsItem *> &items)
{
    QVector<QGraphicsItem *> shown;
    shown.reserve(items.size());
    for (QGraphicsItem *item : items)
        if (item && item->isVisible()) {
            shown.append(item);
            m_Area |= item->sceneBoundingRect();
        }
    m_Area.adjust(-1, -1, 1, 1);
    build(shown);
}

QRectF ItemGrid::rectOf(const QGraphicsItem *item) const
{
    const int i = m_Index.value(item, -1);
    if (i < 0)
        return QRectF();
    const Box &b = m_Entries[i].box;
    return QRectF(QPointF(b.l, b.t), QPointF(b.r, b.b));
}

void ItemGrid::build(const QVector<QGraphicsItem *> &found)
{
    m_Entries.reserve(found.size());
    m_Index.reserve(found.size());
    std::vector<std::pair<quint64, int>> cells;
    cells.reserve(size_t(found.size()) * 6);
    for (QGraphicsItem *item : found)
        addEntry(item, &cells);
    m_Stamp.assign(size_t(m_Entries.size()), 0);
    // an open table of the cells, each a range of m_CellItems: the items in
    // a cell counted first, then put in place
    size_t slotCount = 16;
    // At least twice as many slots as pairs, so a probe always reaches an empty slot and ends. A
    // power of two lets the mask stand in for a remainder.
    while (slotCount < 2 * cells.size())
        slotCount *= 2;
    const size_t mask = slotCount - 1;
    // Emptiness is told by begin = -1, since 0 is also the key of the cell at column 0, row 0.
    m_Slots.assign(slotCount, Slot{0, -1, 0});
    std::vector<int> slotOfPair(cells.size());
    for (size_t k = 0; k < cells.size(); ++k) {
        size_t slot = mix(cells[k].first) & mask;
        while (m_Slots[slot].begin >= 0 && m_Slots[slot].cell != cells[k].first)
            slot = (slot + 1) & mask;
        Slot &s = m_Slots[slot];
        s.cell = cells[k].first;
        s.begin = 0;
        // In this pass end is only a counter of the cell's items.
        ++s.end;
        slotOfPair[k] = int(slot);
    }
    int at = 0;
    for (Slot &s : m_Slots)
        if (s.begin >= 0) {
            s.begin = at;
            at += s.end;
            // The counts become ranges: cells with 2 and 3 items begin at 0 and 2. The end starts
            // at begin and is moved on by the filling below, to 2 and 5.
            s.end = s.begin;
        }
    m_CellItems.resize(cells.size());
    for (size_t k = 0; k < cells.size(); ++k)
        m_CellItems[size_t(m_Slots[size_t(slotOfPair[k])].end++)] = cells[k].second;
}

void ItemGrid::addEntry(QGraphicsItem *item, std::vector<std::pair<quint64, int>> *cells)
{
    // The number this entry gets when it is appended at the end; the pairs made before that
    // already carry it.
    const int i = m_Entries.size();
    Entry e;
    e.item = item;
    const QRectF rect = item->sceneBoundingRect();
    e.box = Box::of(rect);
    auto add = [&](quint64 c) { cells->emplace_back(c, i); };
    if (!finite(rect)) {
        e.loose = true;
    } else if (item->type() == VLKL_Item::Type) {
        // a line by its runs: the cells along each
        e.line = true;
        e.runs = static_cast<const VLKL_Item *>(item)->sceneRuns();
        const size_t first = cells->size();
        for (const QLineF &run : qAsConst(e.runs)) {
            const QRectF box = runRect(run);
            // Kept even for a run that gets no cells, so each run has its box.
            e.runBoxes.append(Box::of(box));
            if (!finite(box))
                continue;
            if (cellCount(box) <= kMostCells) {
                forCells(box, add);
                continue;
            }
            // a long run: its pieces of a cell's length
            const int pieces = int(std::ceil(run.length() / kCell));
            // Cells of the whole box would grow with its area. A diagonal over 1280 x 1280 is
            // about 1810 long and makes 15 pieces, each touching only a few cells.
            for (int p = 0; p < pieces; ++p)
                forCells(runRect(QLineF(run.pointAt(double(p) / pieces),
                                        run.pointAt(double(p + 1) / pieces))),
                         add);
        }
        // a cell once per line
        if (cells->size() - first > 1) {
            // Neighbouring runs and pieces share cells. All pairs from first on carry the same
            // entry number, so sorting brings equal cells together for unique().
            std::sort(cells->begin() + qptrdiff(first), cells->end());
            cells->erase(std::unique(cells->begin() + qptrdiff(first), cells->end()), cells->end());
        }
    } else if (cellCount(rect) <= kMostCells) {
        forCells(rect, add);
    } else {
        e.loose = true;
    }
    if (e.loose)
        m_Loose.append(i);
    m_Entries.append(e);
    m_Index.insert(item, i);
}

int ItemGrid::slotOf(quint64 cell) const
{
    if (m_Slots.empty())
        return -1;
    const size_t mask = m_Slots.size() - 1;
    // Ends at the cell or at the first empty slot; build() leaves at least half of the slots
    // empty.
    for (size_t s = mix(cell) & mask;; s = (s + 1) & mask) {
        if (m_Slots[s].begin < 0)
            return -1;
        if (m_Slots[s].cell == cell)
            return int(s);
    }
}

bool ItemGrid::answers(const QRectF &r) const
{
    return !m_Entries.isEmpty() && finite(r) && m_Area.contains(r) && cellCount(r) <= kMostAsked;
}

void ItemGrid::moved(QGraphicsItem *item)
{
    // from now on in the cells of the items moved, at its new place
    int i = m_Index.value(item, -1);
    if (i < 0) {
        i = m_Entries.size();
        m_Entries.append(Entry{item, Box{}, false, false, {}, {}});
        m_Index.insert(item, i);
        // Stamp 0 is never a current round, as scan() counts from 1, so the new entry does not
        // pass for one already met.
        m_Stamp.push_back(0);
    }
    Entry &e = m_Entries[i];
    const QRectF was(QPointF(e.box.l, e.box.t), QPointF(e.box.r, e.box.b));
    // Only an entry moved before is in m_Moved, and only if its last box passed this same size
    // test. Its first cells in m_CellItems stay, as scan() skips loose entries there.
    if (e.loose && finite(was) && cellCount(was) <= kMostCells)
        forCells(was, [&](quint64 c) {
            auto found = m_Moved.find(c);
            if (found != m_Moved.end())
                found->removeOne(i);
        });
    const QRectF now = item->sceneBoundingRect();
    e.box = Box::of(now);
    // From here on the item is found by its whole rectangle, and runs() asks the line itself.
    e.line = false;
    e.runs.clear();
    e.runBoxes.clear();
    if (!finite(now) || cellCount(now) > kMostCells) {
        // An entry stays in m_Loose even if it later fits the cells again; the stamp keeps scan()
        // from giving it twice.
        if (!m_Loose.contains(i))
            m_Loose.append(i);
    } else {
        forCells(now, [&](quint64 c) { m_Moved[c].append(i); });
    }
    e.loose = true;
}

QVector<QLineF> ItemGrid::runs(const VLKL_Item *line) const
{
    const int i = m_Index.value(line, -1);
    if (i >= 0 && m_Entries[i].line)
        return m_Entries[i].runs;
    return line->sceneRuns();
}
