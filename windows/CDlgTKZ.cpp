#include "CDlgTKZ.h"

#include "CDlgZP.h"
#include "UiSeam.h"
#include "WindowPlace.h"

#include <QRegularExpression>

#include <cmath>

int estimateBusTkz(double u, int length, int s, int hv, int scheme, double *rOut, double *xOut)
{
    double current = 0;
    if (scheme == 0) {
        current = s / 1.73 / u * 10000;
    } else {
        double r0 = 0.13, x0 = 0.40, kR = 0.5, kX = 0.6;
        if (hv == 35) {
            r0 = 0.46;
            x0 = 0.44;
            kR = 1;
            kX = 1;
        } else if (hv == 110) {
            r0 = 0.27;
            x0 = 0.42;
            kR = 0.9;
            kX = 0.9;
        }
        const double k = u * u / hv / hv;
        const double rl = r0 * k * length;
        const double xl = k * x0 * length;
        const double d = u * u / 10.5 / 10.5;
        double rt = 0.75 / s * d * kR;
        double xt = 10.0 / s * d * kX;
        if (scheme == 3) {
            rt *= 1.5;
            xt *= 1.5;
        }
        const double r = rt + rl + 0.2;
        const double x = xt + xl + 0.2;
        if (rOut)
            *rOut = r;
        if (xOut)
            *xOut = x;
        current = u / std::sqrt(r * r + x * x) * 573;
    }
    // cut towards zero and held within the field's range
    if (!(current > 0))
        return 0;
    if (current >= 99999)
        return 99999;
    return int(current);
}

int supplyVoltageOf(const QString &centreName)
{
    // every voltage the name gives: a number before "кВ" (or "kV": "110 кВ",
    // "110кВ") and the numbers joined to it by "/" ("110/35/10 кВ"); the
    // highest of them is the supply voltage
    static const QRegularExpression group(
        "(?<![\\d.,])(\\d+(?:[.,]\\d+)?(?:\\s*(?:[кk][вv])?\\s*/\\s*\\d+(?:[.,]\\d+)?)*)\\s*[кk][вv](?!\\w)",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression number("\\d+(?:[.,]\\d+)?");
    double hv = 0;
    auto groups = group.globalMatch(centreName);
    while (groups.hasNext()) {
        auto numbers = number.globalMatch(groups.next().captured(1));
        while (numbers.hasNext())
            hv = qMax(hv, QString(numbers.next().captured()).replace(',', '.').toDouble());
    }
    if (!(hv > 0))
        return 0;
    int nearest = 35;
    for (int v : {110, 220})
        if (std::abs(hv - v) < std::abs(hv - nearest))
            nearest = v;
    return nearest;
}

CDlgTKZ::CDlgTKZ(QString name, double unom, QWidget *owner, int current)
    : QDialog(owner)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    adjustSize();  // the wrapped labels need more height than the form gives
    placeWindow(this, owner);
    m_Unom = unom;
    m_pZP = qobject_cast<CDlgZP *>(owner);
    // "Применить" without a calculation hands the centre's current back
    spinTKZ->setValue(current);
    // the estimate starts on the centre's own supply voltage
    switch (supplyVoltageOf(name)) {
    case 110:
        radio110->setChecked(true);
        break;
    case 220:
        radio220->setChecked(true);
        break;
    default:
        radio35->setChecked(true);
    }
    connect(CalcParam, &QPushButton::clicked, this, &CDlgTKZ::slot_ParamZP);
    connect(Exit, &QPushButton::clicked, this, &CDlgTKZ::slot_Exit);
}

CDlgTKZ::~CDlgTKZ() = default;

void CDlgTKZ::slot_ParamZP()
{
    const int hv = radio35->isChecked() ? 35 : (radio110->isChecked() ? 110 : 220);
    const int scheme = radioGen->isChecked() ? 0 : (radioTR3->isChecked() ? 3 : 2);
    const int estimate = estimateBusTkz(m_Unom, Dlina->value(), S_TR->value(), hv, scheme);
    // a current the user typed (or the centre's own) gives way only on request
    const int shown = spinTKZ->value();
    if (shown > 0 && shown != estimate && shown != m_Estimate
        && MsgBox("Заменить заданный ток КЗ " + QString::number(shown) + " А расчетным "
                      + QString::number(estimate) + " А?",
                  windowTitle()))
        return;
    m_Estimate = estimate;
    spinTKZ->setValue(estimate);
}

void CDlgTKZ::slot_Exit()
{
    if (m_pZP)
        m_pZP->TkzZP->setValue(spinTKZ->value());
    close();
}
