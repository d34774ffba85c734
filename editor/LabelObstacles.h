#pragma once
// What labels at their default place (and nodes laid out anew) keep clear
// of while a scheme is built: nodes, transformers, line runs and the labels
// placed so far, in a hashed grid of cells of 64 x 32 units.
//
// What is added before the first look-up (the drawing) is indexed once,
// the items of each cell side by side in one array; what is added
// afterwards (the labels as they are placed) is chained per cell. So a
// build of any size makes a few arrays, not one list per cell.
#include <QLineF>
#include <QRectF>
#include <QVector>

#include <climits>
#include <vector>

class LabelObstacles
{
public:
    enum Kind { Node, Label, Transformer, Line };

    // expected: about how many items will be added (room made at once)
    explicit LabelObstacles(int expected = 0);

    // tag: what cost() may be asked to pass over (-1: nothing)
    void addRect(Kind kind, const QRectF &r, int tag = -1);
    // A line run: found in the cells along it (of a run longer than 512
    // units, in the cells of 33 points spread along it, so that a build
    // stays linear).
    void addLine(const QLineF &l);
    // Node 1000, label 100 (50 one less than 4 beside r), transformer 150,
    // line 1 for each one r touches; those tagged pass are passed over. The
    // count may stop once it reaches bound (a place no better than one known).
    int cost(const QRectF &r, int pass = -1, int bound = INT_MAX);
    // Of the places of a label (shape: its rectangle standing at the
    // origin), the first that costs nothing, else the first that costs
    // least. Each place reads the items of its own cells only, and stops
    // counting at the least cost known.
    int bestPlace(const QRectF &shape, const QVector<QPointF> &places);

    static bool crosses(const QLineF &l, const QRectF &r);
    static int weight(Kind kind)
    {
        switch (kind) {
        case Node: return 1000;
        case Label: return 100;
        case Transformer: return 150;
        default: return 1;
        }
    }

private:
    // a rectangle (x, y, w, h) or a run (x1, y1, x2, y2)
    struct Item {
        double a, b, c, d;
        int kind;
        int tag;
    };
    struct Link {
        int item;
        int next;
    };
    // A cell of the table: the indexed part's items from first, count of
    // them (count < 0: an empty place of the table); the chained part's
    // first link is in m_Chained at the cell's place (-1: none).
    struct Cell {
        quint64 key;
        int first;
        int count;
    };
    Cell *find(quint64 key);
    Cell &make(quint64 key);
    void rehash(size_t capacity);
    // the cells of an item (a run's sorted, each once)
    void cellsOf(const Item &it, std::vector<quint64> *out) const;
    void freeze();
    void add(const Item &it);
    // What an item standing in r (and the gap beside it) costs.
    static int weigh(const Item &it, const QRectF &r, const QRectF &beside, int pass);
    // f(item number) for each item of the cell (indexed, then chained)
    template <class F> void forItems(const Cell *cell, F f) const;

    std::vector<Item> m_Items;
    std::vector<int> m_Stamp;   // per item: the look-up that met it last
    std::vector<Cell> m_Table;
    size_t m_Used = 0;
    std::vector<int> m_Indexed;   // the indexed part: item numbers cell by cell
    std::vector<Link> m_Links;    // the chained part
    std::vector<int> m_Chained;   // per place of the table
    std::vector<quint64> m_Scratch;
    bool m_Frozen = false;
    int m_Round = 0;
    // the cells looked up last (most look-ups of a label's places meet the
    // same few cells)
    struct Recent {
        quint64 key;
        Cell *cell;
    };
    Recent m_Recent[64];
    void forgetRecent();
};
