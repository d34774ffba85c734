#pragma once
// The district run of the kill test: district 1,1 of the demo calculated for
// January (state A) or February (state B) through its window, which writes
// the feeder cells it changes and poteri.xml.
#include "../windows/DemoMonth.h"
#include "CDlgRES.h"

namespace killwrites {

inline void districtRun(bool b)
{
    demo::setJanuary2025();
    if (b) {
        pMec = "2";
        TmRas = 28;
        NamePeriod = "Февраль 2025 г.";
    }
    NPES = "1";
    NRES = "1";
    demo::FakeTree host;
    auto *w = new CDlgRES(QString(), &host, &host);
    w->CalcRES->click();
    delete w;
}

}  // namespace killwrites
