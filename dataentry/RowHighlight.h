#pragma once
// The row a table highlights is its current row, and only that one: a panel
// (or a command) of "the current row" then edits the row the user sees
// highlighted, however the current row moved (every key of the view with or
// without Ctrl and Shift, the mouse with them, search, sort, filter,
// deletion, a move made by the program).
class QAbstractItemView;

// Whole rows are highlighted, one at a time; a move of the current row takes
// the highlight along, and a highlight taken off the current row or spread
// over others (Ctrl+click, Ctrl+Space) comes back to it alone. Call after the
// view has its model.
void highlightCurrentRow(QAbstractItemView *view);
