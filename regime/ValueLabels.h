#pragma once
// Value labels of the regime picture kept apart: no label's text covers
// another's.
#include <QPointF>
#include <QRectF>
#include <QVector>

class QGraphicsItem;
class TextMS;

// The scene rectangles of a label's lines as drawn when it stands at pos:
// each line as wide as its text, one line step high.
QVector<QRectF> valueTextRects(const TextMS *label, const QPointF &pos);

// Moves labels so that no text covers another's, nor a node's bar or a
// transformer's symbol: each in turn keeps its place where its text covers
// none of them, else takes the nearest free place of the stack below and
// above it (a label's height apart), then of the stacks beside it; owners
// (when given, per label) are the items the labels name: a place nearer to
// another item of its owner's kind than to its owner, more than 40 from it
// (a line section by its runs), or over a node's bar or a transformer is
// taken only where no other is free (below, above or beside the owner, a
// line section's label along its runs first); items: the nodes' bars,
// transformers' symbols and line sections of the picture. Linear in the
// number of labels (hashed grids of the texts placed, the symbols and the
// lines' runs).
void keepLabelsApart(const QVector<TextMS *> &labels, const QVector<QGraphicsItem *> &owners = {},
                     const QVector<QGraphicsItem *> &items = {});
