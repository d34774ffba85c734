/*
 * Widens the rectangle that the base style returns for a group box title when the text needs more
 * room, and passes other controls and parts through unchanged. installAppStyle puts this style on
 * the application.
 */
#include "AppStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyleOptionGroupBox>

AppStyle::AppStyle() = default;

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                               SubControl sub, const QWidget *widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control != CC_GroupBox || sub != SC_GroupBoxLabel)
        return rect;
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (!box || box->text.isEmpty())
        return rect;
    // titles are drawn bold by some styles: take the wider of both
    QFont font = widget ? widget->font() : QApplication::font();
    const int plain = QFontMetrics(font).horizontalAdvance(box->text);
    font.setBold(true);
    const int bold = QFontMetrics(font).horizontalAdvance(box->text);
    const int need = qMax(plain, bold);
    if (rect.width() >= need)
        return rect;
    // With need 400 and width 392, extra is 8: a centred title grows by 4 on each side. An odd
    // extra of 7 gives 3 left and 4 right, so the halves still add up. A right-aligned title grows
    // leftwards only.
    const int extra = need - rect.width();
    if (box->textAlignment & Qt::AlignHCenter)
        rect.adjust(-extra / 2, 0, extra - extra / 2, 0);
    else if (box->textAlignment & Qt::AlignRight)
        rect.adjust(-extra, 0, 0, 0);
    else
        rect.setWidth(need);
    return rect;
}

void installAppStyle()
{
    QApplication::setStyle(new AppStyle);
}
