#include "ValueLabels.h"

#include "GridCells.h"
#include "RegimItems.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHash>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

QVector<QRectF> valueTextRects(const TextMS *label, const QPointF &pos)
{
    QVector<QRectF> out;
    const QFontMetricsF fm(label->m_Font);
    const int h = int(label->m_LineHeight);
    QTransform t;
    t.translate(pos.x(), pos.y());
    t.rotate(label->rotation());
    for (int i = 0; i < label->m_TextLines.size(); ++i) {
        const double w = fm.horizontalAdvance(label->m_TextLines[i]);
        if (w > 0)
            out << t.mapRect(QRectF(0, i * h, w, h));
    }
    return out;
}

namespace {
// The texts placed so far, in cells of 64 x 16 units.
class Placed
{
public:
    bool covers(const QVector<QRectF> &rects) const
    {
        for (const QRectF &r : rects) {
            const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
            bool hit = false;
            forCells(in, [&](quint64 c) {
                if (hit)
                    return;
                for (int i : m_Cells.value(c))
                    if (m_Rects[i].intersects(in)) {
                        hit = true;
                        return;
                    }
            });
            if (hit)
                return true;
        }
        return false;
    }
    void take(const QVector<QRectF> &rects)
    {
        for (const QRectF &r : rects) {
            const int i = m_Rects.size();
            m_Rects.append(r);
            forCells(r, [&](quint64 c) { m_Cells[c].append(i); });
        }
    }

private:
    template <class F> void forCells(const QRectF &r, F f) const { forGridCells(r, 64, 16, f); }
    QVector<QRectF> m_Rects;
    QHash<quint64, QVector<int>> m_Cells;
};
}  // namespace

namespace {
// The scene rectangle a node's bar or a transformer's symbol is drawn in
// (its bounding rectangle less the margin about it).
QRectF drawnRect(const QGraphicsItem *item)
{
    if (item->type() == BussItem::Type)
        return item->mapRectToScene(static_cast<const BussItem *>(item)->rect());
    if (item->type() == Transf2s::Type) {
        const auto *t = static_cast<const Transf2s *>(item);
        return item->mapRectToScene(QRectF(0, 0, t->m_Width, t->m_Height));
    }
    return item->sceneBoundingRect();
}

double rectGap(const QRectF &a, const QRectF &b)
{
    const double dx = qMax(qMax(b.left() - a.right(), 0.0), a.left() - b.right());
    const double dy = qMax(qMax(b.top() - a.bottom(), 0.0), a.top() - b.bottom());
    return std::hypot(dx, dy);
}

QRectF boxOf(const QVector<QRectF> &rects)
{
    QRectF box;
    for (const QRectF &r : rects)
        box |= r;
    return box;
}

// Entries of a drawing that stays as it is, in cells of cw x ch units:
// pairs of a cell and an entry, sorted once (no table of lists to build).
class FixedCells
{
public:
    FixedCells(double cw, double ch) : m_W(cw), m_H(ch) {}
    void add(const QRectF &r, int entry)
    {
        forGridCells(r, m_W, m_H, [&](quint64 c) { m_Pairs.push_back({c, entry}); });
    }
    void sort() { std::sort(m_Pairs.begin(), m_Pairs.end()); }
    // f(entry) for the entries of the cells r touches (an entry in two of
    // them twice)
    template <class F> void visit(const QRectF &r, F f) const
    {
        forGridCells(r, m_W, m_H, [&](quint64 c) {
            for (auto i = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), std::make_pair(c, INT_MIN));
                 i != m_Pairs.end() && i->first == c; ++i)
                f(i->second);
        });
    }

private:
    double m_W, m_H;
    std::vector<std::pair<quint64, int>> m_Pairs;
};

// The nodes' bars and transformers' symbols as drawn: what a text covers,
// and the items of a kind about a place.
class Symbols
{
public:
    explicit Symbols(const QVector<QGraphicsItem *> &items) : m_Cells(64, 16)
    {
        for (const QGraphicsItem *i : items)
            if (i->type() == BussItem::Type || i->type() == Transf2s::Type) {
                m_Cells.add(drawnRect(i), m_Items.size());
                m_Items.push_back(i);
                m_Drawn.push_back(drawnRect(i));
            }
        m_Cells.sort();
        m_Stamp.assign(m_Items.size(), 0);
    }
    bool covers(const QVector<QRectF> &rects) const
    {
        for (const QRectF &r : rects) {
            const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
            bool hit = false;
            m_Cells.visit(in, [&](int n) { hit = hit || m_Drawn[n].intersects(in); });
            if (hit)
                return true;
        }
        return false;
    }
    // f(item) for each item about r, once
    template <class F> void near(const QRectF &r, F f)
    {
        ++m_Round;
        m_Cells.visit(r, [&](int n) {
            if (m_Stamp[n] != m_Round) {
                m_Stamp[n] = m_Round;
                f(m_Items[n]);
            }
        });
    }

private:
    FixedCells m_Cells;
    std::vector<const QGraphicsItem *> m_Items;
    std::vector<QRectF> m_Drawn;
    std::vector<int> m_Stamp;
    int m_Round = 0;
};

// A line section's runs in the scene.
std::vector<QLineF> runsOf(const QGraphicsItem *line)
{
    std::vector<QLineF> out;
    const QPainterPath path = static_cast<const VLKLs_Item *>(line)->path();
    for (int i = 0; i + 1 < path.elementCount(); ++i)
        out.push_back(QLineF(line->mapToScene(QPointF(path.elementAt(i).x, path.elementAt(i).y)),
                             line->mapToScene(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y))));
    return out;
}

// The runs of line sections in cells of 128 x 128 units: how far a line is
// from a text, and the nearest other line. A line's runs are read when
// first asked of, the cells made when another line is first looked for
// (most labels stand where they are).
class Runs
{
public:
    explicit Runs(const QVector<QGraphicsItem *> &items) : m_Items(items), m_Cells(128, 128) {}
    double gap(const QGraphicsItem *line, const QRectF &text)
    {
        auto at = m_ByLine.constFind(line);
        if (at == m_ByLine.constEnd())
            at = add(line);
        double least = 1e18;
        for (int n = at->first; n < at->second; ++n)
            least = qMin(least, TextMS::gapOf(m_Runs[n], text));
        return least;
    }
    // The gap of the line other than owner nearest to text, looked for
    // within reach of it (and the 64 between a run's points).
    double nearestOther(const QGraphicsItem *owner, const QRectF &text, double reach)
    {
        if (!m_Indexed) {
            m_Indexed = true;
            for (const QGraphicsItem *i : m_Items)
                if (i->type() == VLKLs_Item::Type && !m_ByLine.contains(i))
                    add(i);
            for (int n = 0; n < int(m_Runs.size()); ++n) {
                // the cells of points 64 apart along it
                const QLineF &run = m_Runs[n];
                const int steps = int(run.length() / 64) + 1;
                for (int k = 0; k <= steps; ++k)
                    m_Cells.add(QRectF(run.pointAt(double(k) / steps), QSizeF(0, 0)), n);
            }
            m_Cells.sort();
            m_Stamp.assign(m_Runs.size(), 0);
        }
        ++m_Round;
        double least = 1e18;
        reach += 64;
        m_Cells.visit(text.adjusted(-reach, -reach, reach, reach), [&](int n) {
            if (m_Stamp[n] == m_Round || m_Line[n] == owner)
                return;
            m_Stamp[n] = m_Round;
            least = qMin(least, TextMS::gapOf(m_Runs[n], text));
        });
        return least;
    }

private:
    QHash<const QGraphicsItem *, QPair<int, int>>::const_iterator add(const QGraphicsItem *line)
    {
        // (a line first asked of after the cells were made is not in them)
        const int first = int(m_Runs.size());
        for (const QLineF &run : runsOf(line)) {
            m_Runs.push_back(run);
            m_Line.push_back(line);
        }
        return m_ByLine.insert(line, qMakePair(first, int(m_Runs.size())));
    }
    const QVector<QGraphicsItem *> &m_Items;
    FixedCells m_Cells;
    bool m_Indexed = false;
    std::vector<QLineF> m_Runs;
    std::vector<const QGraphicsItem *> m_Line;
    std::vector<int> m_Stamp;
    int m_Round = 0;
    QHash<const QGraphicsItem *, QPair<int, int>> m_ByLine;   // its runs, from and to
};

// How far an item is from a text: a line section by its runs, others by
// their rectangles.
double gapTo(Runs &runs, const QGraphicsItem *item, const QRectF &text)
{
    return item->type() == VLKLs_Item::Type ? runs.gap(item, text) : rectGap(text, item->sceneBoundingRect());
}

// How much nearer to the text another item of the owner's kind stands than
// its owner (0 or less: none; far from its owner counts as astray too);
// symbols: the bars and transformers.
double astray(Runs &runs, Symbols &symbols, const QGraphicsItem *owner, const QRectF &text)
{
    if (!owner)
        return 0;
    const double d = gapTo(runs, owner, text);
    if (d > 200)
        return d;
    if (owner->type() == VLKLs_Item::Type)
        return d - runs.nearestOther(owner, text, d);
    double worst = 0;
    // (drawn within the margin of 2 about them)
    symbols.near(text.adjusted(-d - 2, -d - 2, d + 2, d + 2), [&](const QGraphicsItem *i) {
        if (i != owner && i->type() == owner->type())
            worst = qMax(worst, d - rectGap(text, i->sceneBoundingRect()));
    });
    return worst;
}
}  // namespace

void keepLabelsApart(const QVector<TextMS *> &labels, const QVector<QGraphicsItem *> &owners,
                     const QVector<QGraphicsItem *> &items)
{
    Placed placed;
    // the nodes' bars, the transformers' symbols and the lines stay where
    // they are while the labels move
    Symbols symbols(items);
    Runs runs(items);
    for (int n = 0; n < labels.size(); ++n) {
        TextMS *label = labels[n];
        const QGraphicsItem *owner = owners.value(n, nullptr);
        if (label->m_TextLines.isEmpty())
            continue;
        const QPointF home = label->pos();
        QVector<QRectF> rects = valueTextRects(label, home);
        if (rects.isEmpty())
            continue;
        if (placed.covers(rects) || symbols.covers(rects)) {
            const QRectF box = boxOf(rects);
            // a stack a label's height apart below and above it, then the
            // stacks half and a whole label's width beside it, and further,
            // then around its owner; the first free place that is not
            // nearer to another item of its owner's kind, within 40 of it
            // and over no node or transformer, else the free place that does
            // best
            const double dy = box.height() + 1, dx = box.width() + 4;
            QPointF fallback;
            double leastAstray = 0;
            bool found = false, anyFree = false;
            // a free place: taken when no other item of its owner's kind is
            // nearer, it is within 40 of its owner and covers no node or
            // transformer, else kept as the fallback when it does better
            // than the one so far
            // far from its owner: a line's label by how far (its lead
            // the shorter), under 300; others' 300
            const bool ownerLine = owner && owner->type() == VLKLs_Item::Type;
            auto farCost = [&](double gap) { return ownerLine ? 200 + qMin(gap - 40, 990.0) / 10 : 300.0; };
            auto consider = [&](const QPointF &at, const QVector<QRectF> &there) {
                // astray weighs most, then more than 40 from its owner,
                // then over a node or a transformer. A line's label far
                // from it is joined to it by a lead, which says whose it
                // is: there over a node or a transformer weighs more than
                // far, and a nearer line (by more than 8, lines meeting at
                // a node stand close) misleads only a label by its own.
                // (another item nearer is looked for only where it could
                // matter)
                const QRectF text = boxOf(there);
                const double gap = owner ? gapTo(runs, owner, text) : 0;
                const bool far = gap > 40;
                const bool line = owner && owner->type() == VLKLs_Item::Type;
                double a = (far ? farCost(gap) : 0) + (symbols.covers(there) ? (line ? 300 : 200) : 0);
                if (anyFree && a >= leastAstray)
                    return;
                const double off = far && line ? 0 : astray(runs, symbols, owner, text) - (line ? 8 : 0);
                if (off > 0)
                    a += 1000 + off;
                if (a <= 0) {
                    label->setPos(at);
                    rects = there;
                    found = true;
                } else if (!anyFree || a < leastAstray) {
                    anyFree = true;
                    leastAstray = a;
                    fallback = at;
                }
            };
            // the text's lines moved with the label; a place more than 40
            // from the owner's rectangle (so from the owner) does no better
            // than a fallback that is only far
            const QVector<QRectF> homeRects = rects;
            const QRectF ownRect = owner ? owner->sceneBoundingRect() : QRectF();
            auto tryAt = [&](const QPointF &at) {
                // (the owner's rectangle is no further than its runs)
                const double least = owner ? rectGap(box.translated(at - home), ownRect) : 0;
                if (anyFree && least > 40 && farCost(least) >= leastAstray)
                    return;
                QVector<QRectF> there = homeRects;
                for (QRectF &r : there)
                    r.translate(at - home);
                if (!placed.covers(there))
                    consider(at, there);
            };
            // a line's label tries the places along its line before the
            // stacks further off
            const bool byLine = owner && owner->type() == VLKLs_Item::Type;
            // its own place, when only a node or a transformer is under it,
            // is kept unless a free place does better
            if (!placed.covers(rects))
                consider(home, rects);
            auto rings = [&](int from, int to) {
                for (int ring = from; ring < to && !found; ++ring) {
                    const int across = ring < 8 ? 0 : (ring - 8) / 4 + 1;
                    const int k = ring < 8 ? ring : 1 + (ring - 8) % 4;
                    for (int side : {1, -1}) {
                        for (int col = -across; col <= across && !found; ++col) {
                            if (across > 0 && col == 0)
                                continue;
                            tryAt(home + QPointF(col * dx / 2, side * k * dy));
                        }
                        if (found)
                            break;
                    }
                }
            };
            rings(1, byLine ? 8 : 100);
            if (!found && byLine) {
                // along its line's runs: above and below a level run, beside
                // an upright one, from the middle of each outwards
                const QPainterPath path = static_cast<const VLKLs_Item *>(owner)->path();
                const QPointF shift = home - box.topLeft();
                for (int i = 0; i + 1 < path.elementCount() && !found; ++i) {
                    const QLineF run(owner->mapToScene(QPointF(path.elementAt(i).x, path.elementAt(i).y)),
                                     owner->mapToScene(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y)));
                    const bool level = std::abs(run.dx()) >= std::abs(run.dy());
                    const int steps = qBound(1, int(run.length() / (level ? dx / 2 : dy)), 24);
                    for (int k = 0; k <= steps && !found; ++k) {
                        const double t = 0.5 + (k % 2 ? -1 : 1) * ((k + 1) / 2) / double(steps + 1);
                        if (t < 0 || t > 1)
                            continue;
                        const QPointF p = run.pointAt(t);
                        const QPointF corners[2] = {
                            level ? QPointF(p.x() - box.width() / 2, p.y() - box.height() - 2)
                                  : QPointF(p.x() + 3, p.y() - box.height() / 2),
                            level ? QPointF(p.x() - box.width() / 2, p.y() + 2)
                                  : QPointF(p.x() - box.width() - 3, p.y() - box.height() / 2)};
                        for (const QPointF &corner : corners) {
                            tryAt(corner + shift);
                            if (found)
                                break;
                        }
                    }
                }
                // (the stacks within four widths of it: further off a lead
                // would run far)
                rings(8, 40);
            } else if (!found && owner) {
                // around its owner: below, above and beside it, stacked
                const QRectF own = owner->sceneBoundingRect();
                const QPointF shift = home - box.topLeft();   // from the text's corner to the label's place
                const double w = box.width();
                const double xs[4] = {own.left() - 20, own.center().x() - w / 2, own.left(), own.right() - w};
                for (int k = 0; k < 12 && !found; ++k) {
                    QVector<QPointF> corners;
                    for (double x : xs)
                        corners << QPointF(x, own.bottom() + 1 + k * dy) << QPointF(x, own.top() - dy - k * dy);
                    const double y = own.center().y() - dy / 2 + (k % 2 ? -1 : 1) * ((k + 1) / 2) * dy;
                    corners << QPointF(own.right() + 3, y) << QPointF(own.left() - dx - 3, y);
                    for (const QPointF &corner : qAsConst(corners)) {
                        tryAt(corner + shift);
                        if (found)
                            break;
                    }
                }
            }
            if (!found && anyFree) {
                label->setPos(fallback);
                rects = homeRects;
                for (QRectF &r : rects)
                    r.translate(fallback - home);
            }
        }
        placed.take(rects);
    }
}
