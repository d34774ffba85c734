#pragma once
// One set of column widths for the parts of a long table, and the header
// rows of every table for printed pages. The page writer
// cuts a long table into tables of a hundred rows (splitLongTables); rich
// text gives each part the widths its own cells ask for, so the columns
// would move at every cut. The page is searched for such runs of parts (the
// same start tag and header rows, one after the other); for each run a
// probe table is made of its header rows and the rows holding the longest
// texts and words of each column, laid out at the document's width, and its
// column widths are given to every part as fixed widths. The widths follow
// the document's width and its paint device (the viewer's window, a printed
// page).
#include <QByteArray>

class QFont;

#include <memory>

class QTextDocument;

struct TablePartRuns;

// The runs of table parts of a page (its bytes as written), or null when it
// has none (or holds a table within a table); font: the default font of the
// document that shows it. Any thread, with a font of its own.
std::shared_ptr<const TablePartRuns> findTableParts(const QByteArray &page, const QFont &font);

// Keeps the runs with the document (a print copy takes them from its source).
void setTableParts(QTextDocument *doc, std::shared_ptr<const TablePartRuns> runs);
void copyTableParts(const QTextDocument *from, QTextDocument *to);
bool hasTableParts(const QTextDocument *doc);

// Gives the parts among the document's tables (of its root frame, from the
// fromTable-th on) the widths of their run at the given width (<= 0: the
// document's page width); all of them anew when the width or the device
// changed since the last call. Returns the number of tables of the root
// frame.
int alignTableParts(QTextDocument *doc, int fromTable = 0, qreal width = -1);

// Makes the widths of run `next` of runs for a document like `like` at its
// page width ready for alignTableParts (one run a call, for the windows'
// thread while a page is made); the next run to make.
int prepareTablePartWidths(const TablePartRuns &runs, const QTextDocument *like, int next);

// Gives the tables of a document their header rows as the page writer wrote
// them (the first row and the rows after it with header cells or none), for
// rich text to repeat on every printed page a table reaches.
void markTableHeaders(QTextDocument *doc);

// Takes the widths given by alignTableParts off the tables of a document
// (a copy measured on its own).
void dropTablePartWidths(QTextDocument *doc);
