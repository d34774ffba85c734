#pragma once
// The cells of a hashed grid a rectangle touches (cells of cw x ch units,
// each numbered by its column and row packed into 64 bits; at most 64 x 64
// of them): what the scenes' label grids look up instead of walking every
// item.
#include <QRectF>
#include <QtGlobal>

#include <cmath>

template <class F> void forGridCells(const QRectF &r, double cw, double ch, F f)
{
    if (!std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top())
        || !std::isfinite(r.bottom()))
        return;
    const qint64 x0 = qint64(std::floor(r.left() / cw)), x1 = qint64(std::floor(r.right() / cw));
    const qint64 y0 = qint64(std::floor(r.top() / ch)), y1 = qint64(std::floor(r.bottom() / ch));
    for (qint64 x = x0; x <= x1 && x - x0 < 64; ++x)
        for (qint64 y = y0; y <= y1 && y - y0 < 64; ++y)
            f((quint64(quint32(qint32(x))) << 32) | quint32(qint32(y)));
}
