#pragma once
// One 0.4 kV line of the current feeder calculated phase by phase: the phase
// loads of its sections are fitted to the energy supplied into the line, a
// radial load flow runs for the phases A, B and C, and the losses of every
// section are computed per phase and in the neutral wire. The constructor does
// all the work; the object then holds the results.
//
// Units: W in kWh gives the mean power P = 1000 W / H in W; phase values are
// weights (tip_nagr 0) or energies in Wh (otherwise); voltages in V, powers
// and power losses in W and var, energy losses in Wh. Section losses dP are
// those of the maximum regime (twice the mean-regime losses), energy losses
// c * TmRas times the mean-regime losses. The neutral carries the phasor sum
// of the phase currents.
#include <QString>
#include <QStringList>
#include <QVector>

class CalcLin04
{
public:
    // nlin of the line under NPES, NRES, NZP, NFID; the integer is not used;
    // w the energy supplied into the line over the period (TmRas days).
    CalcLin04(QString nlin, int unused, double w);
    ~CalcLin04() = default;

    QStringList m_Log;
    int m_ErrCount = 0;
    // false when a missing head section or a ring stopped the calculation:
    // every result is then zero
    bool m_Calculated = false;

    // Derived constants
    double m_H = 0;   // hours of the period
    double m_P = 0;   // mean power supplied, W
    double m_C = 0;   // energy-loss factor 32 * 1.02 * pk_Nagr, loss hours per day
    double m_Kt = 1;  // temperature factor of resistance

    // Load fit: sums of the last pass, factors, passes made
    double m_Sw = 0, m_Se = 0;   // weight sum, energy-load sum (W)
    double m_SP = 0, m_SQ = 0;   // node loads of all phases
    double m_SdP = 0, m_SdQ = 0; // load losses of all phases (one side)
    double m_kp = 1, m_kq = 0.9, m_mQ = 0.1;
    int m_OuterPasses = 0, m_InnerPasses = 0;
    int m_Depth = -1;

    // Sections of the line (table order) and the connected ones
    QStringList m_SecName, m_SecKey, m_SecOff;
    QVector<int> m_ConStart, m_ConEnd, m_ConKind, m_ConBranch;
    QStringList m_ConName, m_ConBrand, m_ConBrand0;
    QVector<double> m_ConLen, m_ConA, m_ConB, m_ConC;

    // Branches (parallel sections merged): Ohm
    QVector<int> m_BrStart, m_BrEnd;
    QStringList m_BrLabel;
    QVector<double> m_BrR, m_BrX, m_BrRN, m_BrXN;

    // Nodes, ascending numbers
    QVector<int> m_NodeNo, m_NodeLevel, m_NodeParent, m_NodeFeedBr;
    QVector<double> m_UA, m_UB, m_UC;
    QVector<double> m_PA, m_QA, m_PB, m_QB, m_PC, m_QC;
    QVector<double> m_FPA, m_FQA, m_FPB, m_FQB, m_FPC, m_FQC;
    QVector<double> m_NP, m_NQ, m_D;
    QVector<double> m_dPA, m_dQA, m_dPB, m_dQB, m_dPC, m_dQC, m_dPN, m_dQN;
    QVector<double> m_WA, m_WB, m_WC, m_WN;

    // Totals over the nodes: power losses of the phases and the neutral (W)
    // and their energy losses (Wh)
    double m_SumdP = 0;
    double m_SumW = 0;

    int NodeIndex(int number) const;

private:
    void Error(const QString &message);
    void ZeroResults();
    bool InnerPass(bool &collapse);
    void Neutral();

    QVector<int> m_LevelOrder, m_LevelStart;  // reached nodes by level
};
