#pragma once
// Topology check of the sections of a feeder or of a 0.4 kV line: one head
// section from node 0, every other section fed from the end of exactly one
// section, no rings.
#include <QStringList>
#include <QVector>

struct CheckSection {
    int a = 0;     // start node
    int b = 0;     // end node
    int kind = 1;  // 1 line, 2 transformer
    int off = 0;   // 1 switched off
};

// Messages about the sections, in table order; empty when all is well.
// feeder false: the 0.4 kV line check (no kinds, no transformer-branch and
// dead-end messages). The sections are not changed.
QStringList checkSections(const QVector<CheckSection> &rows, bool feeder);

// A cell text read as an integer; anything that is no integer reads 0.
int checkInt(const QString &text);

class QTableWidget;
// Checks the sections shown in a table (column of the start node, end node,
// element kind or -1 for none, switched-off flag) and writes the messages to
// "Ошибки в участках фидера.log". True when the table is empty (after a
// warning) or has errors.
bool checkTableSections(const QTableWidget *table, int colA, int colB, int colKind, int colOff,
                        bool feeder);
