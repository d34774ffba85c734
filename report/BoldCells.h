#pragma once
// Bold cells given to the viewer's parser in the markup it reads fastest.
#include <QByteArray>

// The page writers make a cell bold by opening its text with a bold span,
// most often left open to the cell's end. Qt's parser reads the span's style
// as a style sheet of its own (a fifth of the parse of a 0.4 kV page); "<b>"
// gives the same bold text with no style to read. This gives the markup with
// every such span that opens a cell's text and is not closed before the
// cell's end written as "<b>"; any other span, and any other text, is kept
// as it is. The page file is never changed: only what is parsed.
QByteArray boldCellsAsTags(const QByteArray &html);
