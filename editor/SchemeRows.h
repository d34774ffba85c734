#pragma once
// Reading and writing the rows of a scheme record (scheme/SxemaFile.h) for
// the editor scenes and windows: numbers, point lists, label places,
// colour texts, and the rows built from a scene's items.
#include "Globals.h"

#include <QColor>
#include <QHash>
#include <QLineF>
#include <QPointF>
#include <QString>
#include <QVector>

class QGraphicsItem;
class QGraphicsScene;
class SchemeObjects;

// A number of a scheme row: decimal, fractions allowed; no number gives 0.
double sxNumber(const QString &text);
// An integer of a scheme row (hide); no integer gives 0.
int sxInt(const QString &text);

// The points of a points text "x,y x,y ...": pieces split at every blank,
// a piece of exactly two comma-separated parts is a point (read at single
// precision); other pieces are skipped.
QVector<QPointF> parseSchemePoints(const QString &text);

// Default label place of a line: over the segments the first with the
// greatest |dx| and the first with the greatest |dy| (only nonzero
// extents count). Returns 1 (vertical) or 0 (horizontal) and sets *anchor
// to the midpoint of the deciding segment; with no segment counted the
// anchor is left as it is and 0 is returned.
int lineLabelAnchor(const QVector<QPointF> &pts, QPointF *anchor);
// The same, with *run set to the deciding segment (none with no segment
// counted).
int lineLabelAnchor(const QVector<QPointF> &pts, QPointF *anchor, QLineF *run);

// A colour text of a stored scheme: "transparent" or rgb(r,g,b) in any
// letter case with blanks anywhere. *error is set when the text has not
// three components (the colour is then opaque black). A component outside
// 0..255 gives an invalid colour.
QColor getColorFromRgbString(const QString &text, bool *error = nullptr);
// The text the editors store: rgb(r,g,b).
QString rgbText(const QColor &c);

// The colour table of the scheme scenes: voltage classes 0..8, then four
// more colours.
void fillSchemeColors(QColor (&colors)[13]);

// Shortest of fixed and exponent notation with six significant digits.
QString g6(double v);

// How a window writes its numbers.
enum class SchemeRowStyle {
    Feeder,   // every coordinate and size g6; transformer sizes and rotation whole
    Line04    // positions, widths, points and label places rounded to whole numbers; node height g6
};

struct SchemeRowSet {
    TableRows nodes;     // x y w h key xkt ykt hide
    TableRows lines;     // points key xkt ykt hide
    TableRows transfs;   // x y w h key rotate xkt ykt hide
};

// The rows of the items of a scene, topmost item first. Label values
// (xkt, ykt, hide) come from the labels whose kind and owner key match the
// item; the last one in the same order wins; "0", "0", "2" (no label)
// without one. Line points are scene coordinates (the path moved by the
// item's position).
// unlabelled: label values (xkt, ykt, hide) of objects that have no label,
// by schemeLabelKey; others without a label get "0", "0", "2".
// order: the items that give rows, in this order (instead of every item of
// the scene, topmost first); labels: the labels that give label values, one
// for each object (instead of every label of the scene).
// objects: the scene's object list, whose label of each object gives its
// values (instead of a list of labels).
SchemeRowSet schemeRowsOf(QGraphicsScene *scene, SchemeRowStyle style,
                          const QHash<QString, QStringList> *unlabelled = nullptr,
                          const QList<QGraphicsItem *> *order = nullptr,
                          const QList<QGraphicsItem *> *labels = nullptr,
                          const SchemeObjects *objects = nullptr);
// Key of an object's label: its kind and its key.
QString schemeLabelKey(int kind, const QString &key);
