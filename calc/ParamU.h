#pragma once
// Statistics of the network equipment of a list of feeders of one supply
// centre: transformers by rated power, lines by cross-section, and per-feeder
// summaries of all equipment and of the equipment on the company's balance.
#include <QString>
#include <QStringList>
#include <QVector>

class ParamU_Fid
{
public:
    // nzp of the centre (enterprise and district from NPES, NRES) and the
    // feeder numbers in the order their rows are wanted. Does all the work.
    ParamU_Fid(QString nzp, QStringList fids);
    ~ParamU_Fid() = default;

    using Rows = QVector<QVector<double>>;

    // One row per cross-section class (ascending), then the total row; 15 values:
    // 0 cross-section (total: average weighted by count), 1 sections of positive
    // length, 2 their km, 3/4 cable count/km, 5/6 overhead count/km, 7 steel km,
    // 8/9 on balance count/km, 10/11 cable on balance, 12/13 overhead on balance,
    // 14 steel km on balance.
    Rows m_LineRows;
    // One row per rated-power class (ascending), then the total row; 9 values:
    // 0 rated power (total: average), 1/2 count/kVA, 3/4 disconnected,
    // 5/6 on balance, 7/8 on balance and disconnected.
    Rows m_TransRows;
    // One row of 19 values per listed feeder, then a total row of 18 values.
    // m_FidAll: 0 transformers, 1 disconnected, 2 kVA, 3 kVA disconnected,
    // 4 head-section cross-section, 5 line km, 6 overhead km, 7 cable km,
    // 8/9 overhead/cable < 40 mm2, 10/11 40..80, 12/13 > 80, 14 steel km,
    // 15 Px of connected transformers (kW), 16 overhead sections, 17 cable sections.
    Rows m_FidAll;
    // The same on the balance; 4 line type (0 no cable, 1 cable only, 2 both),
    // 15 Qx of connected transformers (kvar), 16 and 17 zero.
    Rows m_FidBal;

    // The working rows of the last feeder, then the totals.
    QVector<double> m_All;
    QVector<double> m_Bal;
};
