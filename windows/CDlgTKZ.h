#pragma once
// Estimate of the three-phase short-circuit current on the buses of a supply
// centre; the result goes into the supply-centre window's current field.
#include "ui_CDlgTKZ.h"

#include <QDialog>
#include <QPointer>

class CDlgZP;

// The estimate in amperes, cut to a whole number within 0..99999.
// u: nominal voltage (kV); length (km); s: rated power (MVA); hv: high
// voltage 35, 110 or 220 kV; scheme: 0 generator voltage, 2 two-winding,
// 3 three-winding transformer.
int estimateBusTkz(double u, int length, int s, int hv, int scheme, double *r = nullptr,
                   double *x = nullptr);

// The supply (high) voltage of a centre by its name: the highest voltage the
// name gives in kV ("ПС 110/10 кВ Приозерная", "ПС 110 кВ Северная",
// "ПС Северная 110кВ", "ПС 110/35/10 кВ ..."), taken to the nearest of 35,
// 110 and 220 kV; 0 when the name gives none.
int supplyVoltageOf(const QString &centreName);

class CDlgTKZ : public QDialog, public Ui_CDlgTKZ
{
    Q_OBJECT
public:
    // name: the centre's name, whose supply voltage (supplyVoltageOf) the
    // estimate starts on (else 35 kV); unom the centre's nominal voltage in
    // kV; owner the supply-centre window (its field TkzZP receives the
    // result); current the centre's current in A, shown at first.
    CDlgTKZ(QString name, double unom, QWidget *owner, int current = 0);
    ~CDlgTKZ() override;

    double m_Unom = 10;

private slots:
    void slot_ParamZP();
    void slot_Exit();

private:
    QPointer<CDlgZP> m_pZP;
    int m_Estimate = -1;  // the last estimate shown
};
