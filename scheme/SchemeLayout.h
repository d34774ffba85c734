#pragma once
// Tree layout shared by the feeder and 0.4 kV line schemes: breadth-first
// walk from node 0, chains (the trunk is chain 0) and rows.
#include <QHash>
#include <QVector>

struct TreeLayout {
    QVector<int> nodes;      // distinct node numbers, ascending
    QHash<int, int> index;   // node number -> position in nodes
    QVector<int> level;      // depth of the walk; -1 for a node never reached
    QVector<int> parent;     // position of the parent; -1 for the root and unreached nodes
    QVector<int> chain;      // chain of the node; -1 for unreached nodes
    QVector<int> row;        // row after the shift (never negative); no two nodes
                             // of one level share a row
    int levels = 0;          // deepest level + 1
};

// Lays out the sections from[i]-to[i] (node numbers, table order). Every
// node gets a level and a row; rings and parts not connected to the head
// node are allowed. Linear in the number of sections (plus the sort of the
// node numbers).
TreeLayout layoutTree(const QVector<int> &from, const QVector<int> &to);
