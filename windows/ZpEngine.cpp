#include "ZpEngine.h"

#include "CalcRadial.h"

#include <memory>
#include <utility>

namespace {

ZpCalcResult engineCalc(int report)
{
    auto calc = std::make_unique<CalcRadial>();
    calc->CalcUR(QString(), 0, report, 0, 0);
    ZpCalcResult r;
    r.totals = std::move(calc->m_ZpTotals);
    r.name = std::move(calc->m_ZpName);
    r.rows04 = std::move(calc->m_Rows04);
    r.log = std::move(calc->m_Log);
    r.fidNames = std::move(calc->m_FidNames);
    r.fidKeys = std::move(calc->m_FidKeys);
    r.fidResults = std::move(calc->m_FidResults);
    return r;
}

ZpCalculator &current()
{
    static ZpCalculator calculator;
    return calculator;
}

} // namespace

ZpCalculator zpCalculator()
{
    return current() ? current() : ZpCalculator(engineCalc);
}

void setZpCalculator(ZpCalculator calculator)
{
    current() = std::move(calculator);
}
