#pragma once
// The district run of the kill test: district 1,1 of the demo calculated for
// January (state A) or February (state B) through its window, which writes
// the feeder cells it changes and poteri.xml.
#include "CDlgRES.h"
#include "Globals.h"
#include "LevelWindowHost.h"

#include <QWidget>

namespace killwrites {

class Host : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

inline void districtRun(bool b)
{
    pMec = b ? "2" : "1";
    pYear = "2025";
    TmRas = b ? 28 : 31;
    NamePeriod = b ? "Февраль 2025" : "Январь 2025";
    pT_sr = -8.5;
    pk_Nagr = 1;
    pr_Bal = p_tranz = 0;
    p_Iz = 1;
    NPES = "1";
    NRES = "1";
    Host host;
    auto *w = new CDlgRES(QString(), &host, &host);
    w->CalcRES->click();
    delete w;
}

}  // namespace killwrites
