/*
 * Reads the text of scheme records into numbers, points and colours, and writes the items of a
 * scene back as rows of text. The readers put a default in place of a malformed number instead of
 * failing. The writer walks the items once, finds the label values of each node, line or
 * transformer by kind and key, and appends a row to the list of that kind. The style decides
 * whether most coordinates keep six significant digits or are rounded to whole numbers.
 */
#include "SchemeRows.h"

#include "SchemeObjects.h"

#include "BusItem.h"
#include "TextParam.h"
#include "Transf2.h"
#include "VLKL_Item.h"

#include <QGraphicsScene>
#include <QHash>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <QtMath>

#include <charconv>
#include <cmath>

// Text that is no number gives 0, so a caller cannot tell it from a real 0. The decimal sign is a
// point whatever the locale: "1,5" gives 0.
double sxNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// Accepts whole numbers only: "2.5" does not parse and gives 0, not 2.
int sxInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QVector<QPointF> parseSchemePoints(const QString &text)
{
    // pieces "x,y" between blanks, read in place (a scheme holds some
    // hundred thousand of them)
    QVector<QPointF> pts;
    pts.reserve(text.count(' ') + 1);
    const QStringRef all(&text);
    // The last piece has no blank after it, so its end is the text's end and from then becomes
    // size + 1, which stops the loop. Empty text makes one pass over an empty piece and yields no
    // points.
    for (int from = 0; from <= all.size();) {
        int end = all.indexOf(' ', from);
        if (end < 0)
            end = all.size();
        const QStringRef piece = all.mid(from, end - from);
        from = end + 1;
        const int comma = piece.indexOf(',');
        // A piece needs exactly one comma. Empty pieces from doubled blanks and pieces such as
        // "1,2,3" are dropped, while "a,5" is kept as the point (0, 5).
        if (comma < 0 || piece.indexOf(',', comma + 1) >= 0)
            continue;
        bool okx = false, oky = false;
        const float x = piece.left(comma).toFloat(&okx);
        const float y = piece.mid(comma + 1).toFloat(&oky);
        pts.append(QPointF(okx ? x : 0.0f, oky ? y : 0.0f));
    }
    return pts;
}

int lineLabelAnchor(const QVector<QPointF> &pts, QPointF *anchor)
{
    QLineF run;
    return lineLabelAnchor(pts, anchor, &run);
}

// Finds the segment with the largest horizontal extent and the one with the largest vertical
// extent, picks one and returns its middle: 0 for the horizontal choice, 1 for the vertical. Of
// equal extents the first segment wins, and a slanting segment competes in both.
int lineLabelAnchor(const QVector<QPointF> &pts, QPointF *anchor, QLineF *run)
{
    *run = QLineF();
    int ix = -1, iy = -1;
    double bx = 0, by = 0;
    for (int i = 0; i + 1 < pts.size(); ++i) {
        const double dx = qAbs(pts[i + 1].x() - pts[i].x());
        const double dy = qAbs(pts[i + 1].y() - pts[i].y());
        if (dx > bx) {
            bx = dx;
            ix = i;
        }
        if (dy > by) {
            by = dy;
            iy = i;
        }
    }
    // No segment has any length: anchor is not written, so the caller must have set it, and run
    // stays a null line.
    if (ix < 0 && iy < 0)
        return 0;
    // A horizontal run above 120 wins even over a longer vertical one. For (0,0) (130,0) (130,200)
    // the anchor is (65,0); with 100 in place of 130 it is (100,100) and the result 1. The index
    // used is valid, since a missing direction has extent 0 and cannot be chosen over the other.
    if (bx >= by || bx > 120) {
        *anchor = (pts[ix] + pts[ix + 1]) / 2;
        *run = QLineF(pts[ix], pts[ix + 1]);
        return 0;
    }
    *anchor = (pts[iy] + pts[iy + 1]) / 2;
    *run = QLineF(pts[iy], pts[iy + 1]);
    return 1;
}

// Reads "transparent" or three comma-separated components, with "rgb", brackets and blanks
// ignored: "RGB(232,232,232)" gives 232 three times. A component that is no number counts as 0.
QColor getColorFromRgbString(const QString &text, bool *error)
{
    if (error)
        *error = false;
    if (text == QLatin1String("transparent"))
        return QColor(0, 0, 0, 0);
    QString s = text;
    s.remove(QRegularExpression("rgb", QRegularExpression::CaseInsensitiveOption));
    s.remove('(');
    s.remove(')');
    s.remove(' ');
    const QStringList parts = s.split(',');
    // A wrong number of parts sets the error flag and returns opaque black, whereas a component
    // outside 0 to 255 returns an invalid QColor without the flag, so callers have to look at
    // isValid() as well.
    if (parts.size() != 3) {
        if (error)
            *error = true;
        return QColor(0, 0, 0, 255);
    }
    const int r = parts[0].toInt();
    const int g = parts[1].toInt();
    const int b = parts[2].toInt();
    auto inRange = [](int v) { return v >= 0 && v <= 255; };
    if (!inRange(r) || !inRange(g) || !inRange(b))
        return QColor();
    return QColor(r, g, b, 255);
}

QString rgbText(const QColor &c)
{
    return QString("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The parameter is a reference to an array of exactly 13 colours, so another size does not
// compile; the table and the loop must change together with it.
void fillSchemeColors(QColor (&colors)[13])
{
    static const int rgb[13][3] = {{192, 192, 192}, {102, 255, 102}, {0, 102, 51},  {102, 0, 204},
                                   {255, 178, 102}, {153, 76, 0},    {0, 128, 255}, {204, 204, 0},
                                   {255, 0, 0},     {0, 255, 0},     {0, 0, 255},   {0, 0, 0},
                                   {255, 153, 204}};
    for (int i = 0; i < 13; ++i)
        colors[i] = QColor(rgb[i][0], rgb[i][1], rgb[i][2]);
}

QString g6(double v)
{
    // a whole number of at most six digits is written as its digits; the
    // general formatting is slow
    if (std::abs(v) < 1e6 && v == std::trunc(v) && !(v == 0 && std::signbit(v)))
        return QString::number(qint64(v));
    // Reached by fractions, large numbers and negative zero, whose sign the integer route would
    // lose: 1234567 becomes 1.23457e+06.
    return QString::number(v, 'g', 6);
}

namespace {
// An object without a label keeps having none: hide 2. (The texts shared,
// not made for every row.)
const QString &sharedText(int v)
{
    // Indexed without a check, so v must be 0, 1 or 2.
    static const QString texts[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    return texts[v];
}
struct LabelValues {
    QString xkt = sharedText(0), ykt = sharedText(0), hide = sharedText(2);
};

QString whole(double v)
{
    return QString::number(qRound(v));
}

// v as g6 writes it, or rounded to a whole number, appended (whole numbers
// without the general formatting)
void appendNumber(QByteArray &out, double v, bool rounded)
{
    // The longest qint64 takes 20 characters with its sign, so to_chars cannot run out of room.
    char digits[24];
    if (rounded || (std::abs(v) < 1e6 && v == std::trunc(v) && !(v == 0 && std::signbit(v)))) {
        const qint64 n = rounded ? qint64(qRound(v)) : qint64(v);
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        out.append(digits, int(end - digits));
        return;
    }
    out.append(QString::number(v, 'g', 6).toLatin1());
}
}

// The hash of values for unlabelled objects must be keyed with this text. The separator keeps kind
// and key apart: kind 4 with key 17 is "4", the separator, then "17".
QString schemeLabelKey(int kind, const QString &key)
{
    return QString::number(kind) + '\x1f' + key;
}

SchemeRowSet schemeRowsOf(QGraphicsScene *scene, SchemeRowStyle style,
                          const QHash<QString, QStringList> *unlabelled,
                          const QList<QGraphicsItem *> *order,
                          const QList<QGraphicsItem *> *labelItems, const SchemeObjects *objects)
{
    SchemeRowSet out;
    if (!scene)
        return out;
    const bool feeder = style == SchemeRowStyle::Feeder;
    // the scene's items in stacking order (a sort of all of them) only
    // where the caller does not name them
    const QList<QGraphicsItem *> items =
        order && (labelItems || objects) ? QList<QGraphicsItem *>() : scene->items(Qt::DescendingOrder);
    auto valuesOf = [&](const TextParam *t) {
        LabelValues v;
        v.xkt = feeder ? g6(t->pos().x()) : whole(t->pos().x());
        v.ykt = feeder ? g6(t->pos().y()) : whole(t->pos().y());
        // The range is tested before the shared texts are indexed; another value is written out as
        // its own number.
        v.hide = t->m_Hidden >= 0 && t->m_Hidden <= 2 ? sharedText(t->m_Hidden) : QString::number(t->m_Hidden);
        return v;
    };

    // label values by kind and owner key; the last label in item order wins
    // (the scene's own labels are looked up by their object instead)
    QHash<QPair<int, QString>, LabelValues> labels;
    if (!objects)
        for (QGraphicsItem *it : labelItems ? *labelItems : items)
            if (auto *t = qgraphicsitem_cast<TextParam *>(it))
                labels.insert(qMakePair(t->m_Kind, t->m_OwnerKey), valuesOf(t));
    // Label values come from the label item first, then from the caller's stored values, and last
    // from the default 0, 0, 2.
    auto label = [&](int kind, const QString &key) {
        if (objects) {
            auto *t = qgraphicsitem_cast<TextParam *>(objects->objectLabel(kind, key));
            // A label that is still registered but no longer in this scene is passed over, and the
            // stored values or the default apply.
            if (t && t->scene() == scene)
                return valuesOf(t);
        } else {
            const auto found = labels.constFind(qMakePair(kind, key));
            if (found != labels.constEnd())
                return *found;
        }
        if (unlabelled && !unlabelled->isEmpty()) {
            const auto v = unlabelled->constFind(schemeLabelKey(kind, key));
            if (v != unlabelled->constEnd()) {
                LabelValues l;
                // value() gives an empty text for a missing entry, so a short list does not fail.
                l.xkt = v->value(0);
                l.ykt = v->value(1);
                l.hide = v->value(2);
                return l;
            }
        }
        return LabelValues();
    };

    QByteArray text;
    // Rows come out in the caller's order, or topmost first without one. Items of other types,
    // labels among them, make no row of their own.
    for (QGraphicsItem *it : order ? *order : items) {
        if (auto *n = qgraphicsitem_cast<BusItem *>(it)) {
            const LabelValues l = label(SchemeKind::Node, n->m_NodeKey);
            const QRectF r = n->rect();
            // Outside the feeder style position and width are rounded, but the height keeps its
            // digits.
            if (feeder)
                out.nodes << QStringList{g6(n->pos().x()), g6(n->pos().y()), g6(r.width()), g6(r.height()),
                                         n->m_NodeKey, l.xkt, l.ykt, l.hide};
            else
                out.nodes << QStringList{whole(n->pos().x()), whole(n->pos().y()), whole(r.width()),
                                         g6(r.height()), n->m_NodeKey, l.xkt, l.ykt, l.hide};
        } else if (auto *ln = qgraphicsitem_cast<VLKL_Item *>(it)) {
            const LabelValues l = label(SchemeKind::Section, ln->m_SectionKey);
            // scene coordinates: a line moved as a whole keeps its new place
            const QPainterPath path = ln->path();
            // Path points are in item coordinates: after a move by (5,0) the path point (10,20)
            // must be written as "15,20".
            const QTransform toScene = ln->sceneTransform();
            text.clear();
            for (int i = 0; i < path.elementCount(); ++i) {
                const QPointF p = toScene.map(QPointF(path.elementAt(i).x, path.elementAt(i).y));
                if (i > 0)
                    text.append(' ');
                appendNumber(text, p.x(), !feeder);
                text.append(',');
                appendNumber(text, p.y(), !feeder);
            }
            out.lines << QStringList{QString::fromLatin1(text), ln->m_SectionKey, l.xkt, l.ykt, l.hide};
        } else if (auto *t = qgraphicsitem_cast<Transf2 *>(it)) {
            // Position uses g6 in both styles; only the label values of a transformer follow the
            // style.
            const LabelValues l = label(SchemeKind::Transformer, t->m_SectionKey);
            out.transfs << QStringList{g6(t->pos().x()), g6(t->pos().y()), QString::number(t->m_Width),
                                       QString::number(t->m_Height), t->m_SectionKey,
                                       QString::number(t->m_Rotation), l.xkt, l.ykt, l.hide};
        }
    }
    return out;
}
