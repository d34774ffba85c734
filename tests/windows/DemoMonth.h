#pragma once
// What the window tests on the demo share: a stand-in for the object tree
// and the month the demo is calculated for.
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "Globals.h"
#include "LevelWindowHost.h"

#include <QDir>
#include <QWidget>

namespace demo {

class FakeTree : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

// January 2025 with the demo's settings; the folder of the pages made.
inline void setJanuary2025()
{
    pMec = "1";
    pYear = "2025";
    TmRas = 31;
    NamePeriod = "Январь 2025 г.";
    pT_sr = -8.5;
    pk_Nagr = 1.0;
    pr_Bal = 0;
    p_tranz = 0;
    p_Iz = 1;
    QDir(Lorva_PATH).mkpath("html");
}

// "Расчет потерь" of district nres of enterprise npes in its window, then of
// the enterprise in its window.
inline void runDistrictAndEnterprise(const QString &npes, const QString &nres)
{
    FakeTree tree;
    NPES = npes;
    NRES = nres;
    pNameRas.clear();
    auto *res = new CDlgRES(npes + "," + nres, &tree);
    res->CalcRES->click();
    delete res;
    NPES = npes;
    pNameRas.clear();
    auto *pes = new CDlgPES(npes, &tree);
    pes->CalcPES->click();
    delete pes;
}

} // namespace demo
