#pragma once
// Fixed-point texts of numbers, the same text QString::number(v, 'f', d)
// gives, without its general conversion: the engine formats hundreds of
// thousands of cells in a run.
#include <QString>

namespace calc {
// The text of v with `decimals` digits after the point, exactly as
// QString::number(v, 'f', decimals): the binary value rounded half away from
// zero, a '-' before a negative value even where it rounds to zero (but not
// before -0.0). Values of 1e15 and over, non-finite values and more than six
// decimals go through QString::number itself.
QString fixedText(double v, int decimals);
// A number of a log message: fixedText, or "(не число)" for a value that is
// no usable result (not finite, or beyond 1e15 as calc::usable says).
QString messageNumber(double v, int decimals);
// A number of a page cell: fixedText, without the '-' of a negative value
// that rounds to zero ("0.00", never "-0.00").
QString cellNumber(double v, int decimals);
}
