/*
 * Painting on a RecordingDevice reaches its RecordingEngine, which appends a PaintOp for the calls
 * it keeps, in drawing order. The pen arrives separately through updateState and is copied into
 * each entry. A test paints first, then reads ops or filters it with of(). Entries of several
 * paintings pile up, since begin() clears nothing.
 */
#pragma once
// A paint device that records what is drawn on it: lines, ellipses,
// rectangles and texts with the pen they were drawn with.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextItem>
#include <QVector>

struct PaintOp {
    QString what;     // "line", "ellipse", "rect", "text", "path"
    QRectF rect;      // ellipse / rect bounds; for a line: p1 as topLeft, p2 as bottomRight
    // Filled for "line" entries only; their rect stays null.
    QLineF line;
    QString text;
    QPointF at;       // text position
    QPen pen;
};

class RecordingEngine : public QPaintEngine
{
public:
    // AllFeatures keeps QPainter from emulating transforms, so coordinates are recorded as they
    // were before the painter's transform.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QVector<PaintOp> ops;
    QPen pen;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &s) override
    {
        // pen() is meaningful only when DirtyPen is set; otherwise the last pen still holds.
        if (s.state() & DirtyPen)
            pen = s.pen();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawLines(const QLineF *lines, int n) override
    {
        for (int i = 0; i < n; ++i)
            add("line", QRectF(), lines[i]);
    }
    void drawLines(const QLine *lines, int n) override
    {
        for (int i = 0; i < n; ++i)
            add("line", QRectF(), QLineF(lines[i]));
    }
    void drawEllipse(const QRectF &r) override { add("ellipse", r); }
    void drawEllipse(const QRect &r) override { add("ellipse", QRectF(r)); }
    void drawRects(const QRectF *rects, int n) override
    {
        for (int i = 0; i < n; ++i)
            add("rect", rects[i]);
    }
    void drawRects(const QRect *rects, int n) override
    {
        for (int i = 0; i < n; ++i)
            add("rect", QRectF(rects[i]));
    }
    // Only the bounds are kept: different paths of equal extent give equal rects.
    void drawPath(const QPainterPath &p) override { add("path", p.boundingRect()); }
    // Leaves no entry, so a polygon or polyline cannot be found in ops.
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &p, const QTextItem &t) override
    {
        PaintOp op;
        op.what = "text";
        op.text = t.text();
        op.at = p;
        op.pen = pen;
        ops.append(op);
    }
    QVector<PaintOp> of(const QString &what) const
    {
        QVector<PaintOp> r;
        for (const PaintOp &op : ops)
            if (op.what == what)
                r.append(op);
        return r;
    }

private:
    void add(const QString &what, const QRectF &r, const QLineF &l = QLineF())
    {
        PaintOp op;
        op.what = what;
        op.rect = r;
        op.line = l;
        op.pen = pen;
        ops.append(op);
    }
};

class RecordingDevice : public QPaintDevice
{
public:
    // Mutable because paintEngine() is const yet must return a pointer that painting writes
    // through.
    mutable RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    // Fixed values keep font sizes independent of the screen: at 96 dots per inch a 12-point font
    // is 12 * 96 / 72 = 16 pixels.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: case PdmHeight: return 2000;
        case PdmWidthMM: case PdmHeightMM: return 500;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return 1 * QPaintDevice::devicePixelRatioFScale();
        }
        return 0;
    }
};
