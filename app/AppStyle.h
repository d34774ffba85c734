#pragma once
// The program's widget style: the platform's own style with group box titles
// given the room their bold text takes when drawn. Some styles measure the
// title narrower than they draw it with some fonts (Fusion with Nimbus Sans:
// 392 px measured, 400 px drawn), and the end of the title is cut off.
#include <QProxyStyle>

class AppStyle : public QProxyStyle
{
public:
    AppStyle();
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl sub, const QWidget *widget) const override;
};

// Installs AppStyle on the application (takes ownership).
void installAppStyle();
