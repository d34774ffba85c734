#pragma once
// Tree layout shared by the feeder and 0.4 kV line schemes: breadth-first
// walk from node 0, chains (the trunk is chain 0) and rows.
#include <QHash>
#include <QLineF>
#include <QRectF>
#include <QVector>

struct TreeLayout {
    QVector<int> nodes;      // distinct node numbers, ascending
    QHash<int, int> index;   // node number -> position in nodes
    QVector<int> level;      // depth of the walk from the root of the node's part
    QVector<int> parent;     // position of the parent; -1 for the roots
    QVector<int> chain;      // chain of the node (numbers unique over the parts)
    QVector<int> row;        // row after the shift (never negative); no two nodes
                             // of one level share a row, each part has rows of its own
    int levels = 0;          // deepest level + 1
};

// Lays out the sections from[i]-to[i] (node numbers, table order). Every
// node gets a level and a row; rings are allowed. The part of node 0 (else
// of the smallest node) comes first; every part not connected to it is a
// tree of its own from its smallest node, on the rows below the parts before
// it. Linear in the number of sections (plus the sorts of the node numbers).
TreeLayout layoutTree(const QVector<int> &from, const QVector<int> &to);

// Rows and columns of a laid-out tree drawn without crossings (the 0.4 kV
// lines): every chain keeps one row. The house inputs of a trunk's pole
// (chains of one node) fan out above it, the first straight up, each further
// one half a column on (a pole with more than two has half a column more
// for each further one before the next); the other chains hang off the
// trunk below it (or above it, nearer, off a pole without inputs), and off
// any other chain on its far side, each where it first fits beside what
// hangs there already, those hanging off further along first, so that no
// line crosses another; an input off such a chain stands straight beyond
// its pole where it can. Replaces t.row (the part of
// node 0 from row 0 on, each further part below the parts before it) and
// gives every node its column (in columns of the grid).
void planarRows(TreeLayout &t, QVector<double> *column);

// Does a run (a straight piece of a line) meet a rectangle: an end inside it
// or a crossing of one of its edges?
bool runMeetsRect(const QLineF &run, const QRectF &r);
