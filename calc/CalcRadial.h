#pragma once
// Calculation object of one supply centre: created by the caller, one method
// call, results read from the public members, deleted.
#include "FeederOutcome.h"
#include "Globals.h"
#include "Katalog.h"
#include "NodeNumbers.h"
#include "TableXml.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>

// Title of the short-circuit page of a supply centre (every feeder of it),
// and the line under the title: the currents are estimates Unom/|Z|
// without the root of three, transformer rows on the 0.4 kV side.
QString tkzPageTitle(const QString &centreName);
QString tkzPageNote();

class CalcSession;
namespace calc {
class SectionTable;
}

// A supply centre to calculate: its keys and its district's temperature.
struct CentreJob {
    QString npes, nres, nzp;
    double tRes = 20;
};

class CalcRadial
{
public:
    // The centre of the current object (NPES, NRES, NZP at pT_RES).
    CalcRadial();
    explicit CalcRadial(const CentreJob &centre);
    ~CalcRadial();
    CalcRadial(const CalcRadial &) = delete;
    CalcRadial &operator=(const CalcRadial &) = delete;

    // ---- Methods -------------------------------------------------------
    // Mean-load method: mode 0 every feeder of the centre, 1 one feeder with
    // its section report, 2 one feeder, per-section results only.
    int CalcUR(QString nfid, int mode, int report, int html, int writeLog);
    // The section rows (attrUchFid) of the feeder a run outside a session
    // calculates, read by the caller: the run then reads no section table
    // (the regime display holds its feeder's rows).
    void GiveFeederSections(const TableRows &rows);
    // Energy into the 0.4 kV network of a feeder (thousand kWh) from its given
    // energy, its losses and the energy of transformers not its own, with the
    // log checks; row r of m_FiderRows with the new ener04/dola04r goes into
    // the run's changes when they changed (load correction factor 1 only) and
    // are usable numbers.
    struct FeederRun;
    double FeederEnergy04(int r, double Wgiven, double Ltot, double Wtr, double supply, int nSec,
                          int rasDoli, double dola04, double ener04, FeederRun &run);
    // Daily-graph method, same arguments.
    int CalcGraf(QString nfid, int mode, int report, int html, int writeLog);

    // ---- The feeder loop of both loss methods (CalcFeeders.cpp) --------
    // What a method reads from a fider row, before the sections are collected.
    struct FeederPrep {
        QString noData;          // why the method cannot calculate the feeder (a log line)
        QString why;             // the same for its name: "нет суточного графика 7"
        QVector<double> inputs;  // the method's inputs, which must be usable numbers
        double kz = 1;           // fill factor for loads of kind 2 (m_FidKz)
    };
    // A transformer loaded above its rating: its section (index of the
    // feeder's section lists) and its loading as the section page prints it.
    struct Overload {
        int sec = -1;
        QString loading;  // the page's text, p.u. ("2.21")
    };
    // The method's load flow of a valid feeder, with its section results.
    struct FeederFlow {
        int state = 0;           // 2: the flow collapsed (before the section results)
        double du = 0;           // largest voltage drop, %
        double Ltot = 0, Wtr = 0, supply = 0;  // for FeederEnergy04
        QVector<double> checks;  // the method's values that must be usable as well
        double dWline = 0, dWtr = 0, dWxx = 0, dWiz = 0;  // LossVector values 5, 6, 8, 9
        double pLoad = 0;                                 // value 15, kW
        double dPline = 0, dPtr = 0, dPxx = 0;            // values 17, 18, 20, kW
        QVector<Overload> overloads;  // transformers loaded above their rating
    };
    struct FeederSteps {
        // the fider row and its given energy Wgiven (thousand kWh)
        std::function<FeederPrep(const QStringList &row, double Wgiven)> prepare;
        // energy W, mean load Pavg (MW, after the transit outlets), days, tan phi
        std::function<FeederFlow(double W, double Pavg, double days, double tg)> flow;
    };
    struct FeederRun {
        int processed = 0;               // feeders listed in the results
        QHash<QString, int> firstFider;  // nfid -> first fider row of the centre
        CalcSession *session = nullptr;
        TableRead fiderStatus = TableRead::Complete;
        TableRows storedFider;           // fider rows as read, for the 0.4 kV calculation
        QVector<int> changedRows;        // rows of m_FiderRows given new ener04/dola04r
        TableRows changedTexts;          // their new texts, one for each of changedRows
    };
    // Reads the centre's tables (grafiki too when m_GraphVariant) and runs
    // every feeder of the centre (mode 0 or less) or feeder nfid: progress,
    // keys, log, the checks of its data, its model and topology, the method's
    // steps, the 0.4 kV energy and losses, its LossVector. Messages are
    // counted in m_ErrCount by the mean-load variant only.
    FeederRun RunFeeders(const QString &nfid, int mode, int report, int html,
                         const FeederSteps &steps);
    // The fider cells the run changed written back (not in a what-if run nor
    // onto a table read in part); the totals checked when wholeCentre.
    void FinishFeeders(FeederRun &run, bool wholeCentre);
    // Short-circuit currents of every node, from the bus current in A.
    int CalcTKZ(int ib);
    // Summary report of the centre (mode 0) or of one feeder (mode 1).
    void SaveHtml(QString name, int mode, int report, QString caption);
    // What the centre's totals hold besides calculated values (estimates,
    // balances not met) and the feeders they miss.
    calc::FigureMarks CentreMarks() const;
    // A message about the feeder being calculated: the log line, and the
    // warning (plain text, once) in its outcome.
    void Warn(const QString &logLine, const QString &warning);
    // The centre's totals over m_FidResults (T[0] the centre's ener_stor).
    LossVector CentreTotals() const;
    // A "****" message when the totals of the whole centre are no usable
    // numbers (a sum of many usable feeder results); the pages then show them
    // as none and the result file is not written.
    void CheckCentreTotals();

    // ---- Results read by the callers -----------------------------------
    QStringList m_Log;
    QStringList m_FidNames;
    QStringList m_FidKeys;
    QVector<QStringList> m_Rows04;
    QVector<LossVector> m_FidResults;
    // one per feeder of m_FidKeys: the outcome of its calculation (state,
    // why not calculated, estimates, balance, warnings), which every page,
    // total and list reads
    calc::FeederOutcomes m_FidOutcomes;
    LossVector m_ZpTotals;
    QString m_ZpName;
    QVector<QString> m_NodeNames;
    QVector<QString> m_UchKeys;
    QVector<int> m_NodeNumbers;  // node numbers of the last feeder, ascending (= m_NodeNo)

    // Per-node / per-section regime arrays for the regime display
    QVector<double> m_Umax, m_Uavg, m_dUmax, m_dUavg, m_Imax, m_Iavg, m_Kzmax, m_Kzavg,
        m_Pmax, m_Qmax, m_Pavg, m_Qavg, m_dPmax, m_dQmax, m_dPavg, m_dQavg, m_dPxx, m_dQxx,
        m_Wp, m_Wq, m_dWp, m_dWq, m_dWpxx, m_dWqxx;

    // ---- Settings of the centre (constructor) --------------------------
    QString m_Npes, m_Nres, m_Nzp;  // the centre's keys taken by the constructor
    double m_TRes = 20;             // its district's temperature
    double m_ZpEnerStor = 0;
    double m_ZpTg = 0;
    double m_ZpUnom = 10;
    double m_ZpUmax = 10;
    double m_ZpUmin = 10;
    double m_ZpKzapol = 0.5;
    double m_ZpKfor = 1.05;
    double m_ZpKmin = 0;
    int m_ZpTipRas = 1;
    int m_ZpOwnTipRas = 1;  // tip_ras as stored (the mean-load method may take 3 as 1)
    int m_ZpNomGraf = 1;
    // false when unom, umin or umax is not positive: every feeder of the
    // centre then gets zero results
    bool m_ZpVoltOk = true;

    // Derived values
    double m_U1 = 0;
    double m_U2 = 0;
    double m_DefRatio = 0;
    double m_Kt = 1;
    int m_VecLen = kLossVectorSize;

    // ---- Report texts ----------------------------------------------------
    QStringList m_SecHeader;
    QStringList m_SumRows;
    QString m_MethodCaption;
    QString m_MethodName;  // the method of the call (calc::methodName)
    QString m_HtmlBold;
    QString m_HtmlTd;
    QString m_HtmlTdBold;
    QString m_HtmlTdEnd;
    QString m_HtmlTdEmpty;
    QString m_HtmlRowWhite;

    // ---- State of one method call ------------------------------------
    int m_ReportFlag = 0;
    int m_HtmlFlag = 0;
    int m_ErrCount = 0;
    TableRows m_FiderRows;
    bool m_FiderDirty = false;
    // false: the computed ener04/dola04r are used in the run but not
    // written into fider (a run over a date range)
    bool m_WriteModel = true;
    // false: no WaitProgress (a centre calculated on a worker thread)
    bool m_ReportProgress = true;
    // true: the fider cells of a run in a session are kept in m_FiderChanged
    // and m_FiderChangedRows for the caller to hand to the session
    bool m_KeepFiderChanges = false;
    QVector<int> m_FiderChanged;
    TableRows m_FiderChangedRows;
    QString m_Ener04Text;
    QString m_Dola04rText;
    QVector<int> m_FidSost;

    // ---- Feeder model: calling protocol -------------------------------
    // Per method call, before the feeder loop:
    //   OpenCatalogues();           both catalogues (transformers for m_ZpUnom)
    //   SetSectionRows(uchRows);    the uch_fid table read once, indexed by feeder
    //   SetGraphRows(grafRows);     daily-graph variant only
    //   m_GraphVariant = ...;       false: mean-load, true: daily-graph
    // Per feeder:
    //   m_FidTg, m_FidGraphNo = ...;
    //   CollectSections(nfid);      resets the five feeder sums, gives m_SumS
    //   m_FidDays, m_FidP (or m_FidW), m_FidKz = ...;
    //   BuildBranches();            branches, loads, node set; m_SumQx, m_SumTransit
    //   BuildTopology(depth);       true = invalid sections
    // After the loop: CloseCatalogues().
    void OpenCatalogues();
    void CloseCatalogues();
    void SetSectionRows(const TableRows &uchRows);
    // The sections as a table shared by a run (CalcSession::Sections).
    void SetSections(std::shared_ptr<const calc::SectionTable> sections);
    void SetGraphRows(const TableRows &grafRows);
    int CollectSections(const QString &nfid);
    void BuildBranches();
    bool BuildTopology(int &depth);
    // The topology pass with explicit options (the short-circuit method runs
    // it without the supply-node check and with counted messages).
    bool BuildTopology(int &depth, bool checkHead, bool countErrors);
    // Index of a node number in m_NodeNo, -1 when the feeder has no such node.
    int NodeIndex(int number) const { return m_NodeMap.indexOf(number); }
    // Columns of the load-graph table grafiki: nom, t1 .. t24.
    static QStringList GraphColumns();
    // First graph row whose nom reads as the number, -1 when there is none.
    int GraphRowByNumber(int nom) const { return m_GrafByNumber.value(nom, -1); }

    std::unique_ptr<KatalogLines> m_KatLin;
    std::unique_ptr<KatalogTrans> m_KatTr;
    bool m_GraphVariant = false;

    // Inputs of the feeder being built, set by the method
    double m_FidTg = 0;     // tan phi of the feeder
    double m_FidDays = 0;   // days in service: TmRas - podkl
    double m_FidP = 0;      // mean load, MW (mean-load variant); transit outlets may lower it
    double m_FidW = 0;      // energy, thousand kWh (daily-graph variant); lowered likewise
    double m_FidKz = 0;     // fill factor for loads of kind 2
    int m_FidGraphNo = 1;   // graph number of the feeder (daily-graph variant)
    double m_TransitC = 0;  // loss coefficient of the transit rule with p_tranz 1
    QString m_FidName;      // name of the feeder (messages)

    // Elements of the feeder whose brand the books lack (CollectSections)
    calc::BrandGaps m_FeederGaps;
    // The outcome the feeder loop is making (index in m_FidOutcomes, -1
    // outside it), and why a method's check ended its feeder in state 2.
    int m_OutcomeAt = -1;
    QString m_StateWhy;

    // The five running sums of the feeder, reset by CollectSections
    double m_SumTransit = 0;  // transit energy, thousand kWh
    double m_SumM1 = 0;       // free for the method
    double m_SumM2 = 0;       // free for the method
    double m_SumS = 0;        // rated power of the feeder's transformers, kVA
    double m_SumQx = 0;       // no-load reactive power of the connected transformers, kvar

    // Counts of the feeder model
    int m_nSec = 0;
    int m_nTr = 0;
    int m_nNodes = 0;
    int m_nBr = 0;
    int m_Depth = -1;

    // false: CollectSections fills the numbers, flags and ids only, not the
    // texts of the section and connected-section lists, nor BuildBranches
    // m_BrLabel, m_BrBal, m_LdNotOwn, m_LdMeter, nor the topology m_NodeMeter
    // and m_NodeNotOwn (a run of mode 0 shows no section); the flags below
    // are always filled
    bool m_SectionTexts = true;
    // Section rows of the feeder (all rows, table order)
    QStringList m_SecName;
    QVector<int> m_SecStart, m_SecEnd;
    QStringList m_SecOff, m_SecKind, m_SecBrand, m_SecLen, m_SecLoadKind, m_SecLoad, m_SecTg,
        m_SecBal, m_SecOffLV, m_SecKey;
    QVector<quint16> m_SecFlags;  // calc::SectionTable::Flag bits
    QVector<int> m_SecRows;       // their rows of the section table (texts at hand)
    QVector<int> m_SecBrandId;    // brand ids of the section table

    // Connected sections (podkt "0")
    QStringList m_ConName;
    QVector<int> m_ConStart, m_ConEnd;
    QStringList m_ConMeter, m_ConOffLV, m_ConOwnTg;
    QVector<int> m_ConLoadKind;
    QVector<double> m_ConLoad, m_ConTg;
    QStringList m_ConKind;
    QVector<double> m_ConLen;
    QStringList m_ConBrand, m_ConBal;
    QVector<int> m_ConGraph;
    QVector<quint16> m_ConFlags;
    QVector<int> m_ConBrandId;

    // Branches (connected sections with parallel lines merged)
    QVector<int> m_BrStart, m_BrEnd;
    QStringList m_BrLabel;
    QVector<bool> m_BrIsTr;
    QVector<double> m_BrR, m_BrX, m_BrB, m_BrRatio, m_BrS;
    QVector<int> m_BrCable;
    QVector<double> m_BrIz;
    QVector<int> m_BrCircuits;
    QStringList m_BrBal;
    QVector<char> m_BrCompany;  // 1: m_BrBal "0", the company's
    QVector<int> m_BrUsed;
    QVector<int> m_BrSection;  // connected-section index that made the branch

    // Loads (connected transformers)
    QVector<int> m_LdNode;
    QVector<double> m_LdP;
    QVector<int> m_LdKind;
    QVector<double> m_LdTg, m_LdPx, m_LdQx;
    QStringList m_LdNotOwn, m_LdMeter;
    QVector<char> m_LdNotOwnFlag, m_LdMeterFlag;  // 1: the text is "1"
    QVector<int> m_LdGraph;
    QVector<int> m_LdSection;  // connected-section index of the load

    // Nodes
    NodeNumbers m_NodeMap;  // node numbers, ascending, with their index
    QVector<int> m_NodeNo, m_NodeFirst, m_NodeDeg, m_NodeParent, m_NodeFeedBr, m_NodeLevel,
        m_BfsQueue;
    QVector<int> m_AdjNode, m_AdjBranch;
    // Reached nodes ordered by level, then by index; the nodes of level L are
    // m_LevelOrder[m_LevelStart[L]] .. m_LevelOrder[m_LevelStart[L + 1] - 1].
    QVector<int> m_LevelOrder, m_LevelStart;

    // Node arrays of the load flow (sized and reset by BuildTopology)
    QVector<double> m_NodeU, m_NodeP, m_NodeQ, m_NodePx, m_NodeQx;
    QStringList m_NodeMeter, m_NodeNotOwn;
    QVector<double> m_NodePflow, m_NodeQflow, m_NodePxDown, m_NodeQxDown;
    QVector<double> m_NodedPmax, m_NodedQmax, m_NodedPavg, m_NodedQavg, m_NodedPxx, m_NodedQxx;
    QVector<double> m_NodedWp, m_NodedWq, m_NodedWpxx, m_NodedWqxx;
    QVector<double> m_NodeWpflow, m_NodeWqflow;
    QVector<double> m_NodeSweep;  // ku, dP, dQ, Qc of each node in the last SweepFlows
    QVector<double> m_PeakdP, m_PeakdQ, m_PeakU, m_PeakPflow, m_PeakQflow;
    // Short-circuit node arrays
    QVector<double> m_TkzSumR, m_TkzSumX, m_TkzRt, m_TkzXt;
    QVector<int> m_TkzIk;

    // The load-graph table given to SetGraphRows, its 24 values per row as
    // numbers (m_GrafValues[row][h], h = 0 .. 23) and their sum per row.
    TableRows m_GrafRows;
    QVector<QVector<double>> m_GrafValues;
    QVector<double> m_GrafSums;

    // ---- Radial load flow of one feeder (see README: "Load flow") ------
    struct LoadModel {
        double kz = 0.5;     // fill factor
        double A = 2;        // load-shape factor: maximum regime = A x mean regime
        double Z = 32640;    // loss factor, kWh per MW of mean power loss per day
    };
    // Fill-factor (tipRas 1) or form-factor (2, negative) model; tipRas above
    // 2 or 0 is set to 1. own: the feeder's own factors (ind_graf "1").
    static LoadModel MeanLoadModel(int &tipRas, double zpKzapol, double zpKfor, bool own,
                                   double fidKzapol, double fidKfor);

    struct FlowOptions {
        double uNom = 10;        // no-load powers are given at this voltage
        double uBase = 10;       // fallback voltage and collapse bounds 0.5 .. 2 x uBase
        double uRef = 10;        // supply voltage; maxDrop = uRef - U
        double A = 1;            // load-shape factor of the maximum-regime node arrays
        double Z = 0;            // loss factor of the energy node arrays
        double days = 0;         // days in service
        bool energies = true;    // fill m_NodedWp .. m_NodedWqxx
        bool insulation = true;  // count m_BrIz
    };
    // Convergence limits: a flow has converged when its imbalances are
    // within the absolute limit and within kRelTolerance of the feeder's own
    // scale (its power, or the spread of its voltages), so a small feeder is
    // converged as closely as a large one.
    static constexpr double kRelTolerance = 1e-4;
    static double Tolerance(double absolute, double scale)
    {
        return qMin(absolute, kRelTolerance * std::abs(scale));
    }
    // ---- Fitting the loads to the power of a flow (both methods) --------
    // The absolute limits of the imbalances a fitted flow may leave; each is
    // also held within kRelTolerance of the power to meet.
    struct FitLimits {
        double p;  // active, MW
        double q;  // reactive, Mvar
    };
    static constexpr FitLimits kMeanLimits{0.0001, 0.002};  // the mean-load flow
    static constexpr FitLimits kStepLimits{0.001, 0.005};   // an hourly step of the daily graph
    // Passes: the first kDampedPasses move the factors by damped steps
    // within kFirstSweeps sweeps; a flow with a power to meet still out of
    // balance goes on up to kFitPasses passes and kMoreSweeps more sweeps
    // with factors that meet the last sweep's balance at once.
    static constexpr int kDampedPasses = 20, kFitPasses = 100;
    static constexpr int kFirstSweeps = 25, kMoreSweeps = 100;
    // The share of the missing power each load group takes by its size:
    // energy given (kind 1 and any other), load factor (2), rated power (3).
    static constexpr double kGroupWeight[3] = {1, 10, 50};
    // A damped step of a group's factor is averaged with its previous factor
    // when it changes the factor by this much or more.
    static constexpr double kGroupDampFrom[3] = {0.1, 0.1, 0.05};
    // The loads' reactive factor starts here; a damped step moves it by half
    // the missing reactive power relative to the loads', at most kReactiveStep.
    static constexpr double kReactiveStart = 0.9, kReactiveStep = 0.8;
    // The least reactive factor of the loads.
    static constexpr double kReactiveFloor = 0.1;
    // A reactive excess qMis (< 0, Mvar) left with the loads' reactive factor
    // fq at its floor: the loads already take their least reactive power and
    // further passes cannot lower it. Within the absolute limit alone it is a
    // balance met (a light feeder whose no-load reactive power takes nearly
    // all of its given reactive energy); beyond it the data ask for more.
    static bool ReactiveFloorMet(double fq, double qMis, double absolute)
    {
        return fq <= kReactiveFloor && qMis < 0 && -qMis <= absolute;
    }
    struct FlowSums {
        double PLoad = 0, QLoad = 0;  // node loads, MW, Mvar (SetNodeLoads)
        // of the last backward sweep, MW (dQ, QxxNet Mvar)
        double dPline = 0, dPtr = 0, dPall = 0, XXown = 0, XXall = 0, IZbal = 0, Pnotown = 0;
        double dPloss = 0;  // sum of no-load and load losses ku*Px + dP
        double dQ = 0;      // sum of dQ + ku*Qx - Qc/1000
        double QxxNet = 0;  // sum of ku*Qx - Qc/1000
        // of the last forward sweep
        double maxDrop = 0;  // kV
        double maxMove = 0;  // largest change of a node voltage, kV
        double spread = 0;   // largest distance of a node voltage from uRef, kV
        bool collapse = false;
        bool converged = false;  // no node moved by more than 0.02 kV
        // the voltages have settled for the feeder's own scale as well
        bool Settled() const { return maxMove <= Tolerance(0.02, spread); }
    };
    // What a flow stopped at its pass limit left undone, for its log line:
    // the active and reactive imbalances beyond their limits (MW, Mvar) and
    // voltages that still moved (kV), e.g. "небаланс Q = -0.0473 Мвар"; rel
    // "=" for one flow, "до" for the worst of several.
    // The factors of a pass (f1, f2, f3, fq) equal to those before it, to
    // rounding: a direct pass that finds them so can move nothing further.
    // True when m_Log holds a message besides the centre's and the feeders'
    // header lines.
    bool LogHasMessages() const;
    static bool Unmoved(const double (&before)[4], std::initializer_list<double> after)
    {
        int i = 0;
        for (double a : after) {
            if (!(std::abs(a - before[i]) <= 1e-12 * qMax(1.0, std::abs(a))))
                return false;
            ++i;
        }
        return true;
    }
    struct Undone {
        bool p = false, q = false, u = false;  // what is beyond its limit
        double misP = 0, misQ = 0, move = 0;   // the worst values of those
        bool any() const { return p || q || u; }
        void add(bool pOut, double mp, bool qOut, double mq, bool uOut, double mv);
        QString text(const QString &rel) const;
    };
    // What the loads of one flow are fitted to.
    struct FitTask {
        double P = 0;         // power to meet, MW: the loads and the losses
        double tg = 0;        // its tan phi
        bool fit = false;     // false: no energy to meet, the groups keep `unfitted`
        bool checkP = false;  // the active balance decides convergence
        double unfitted[3] = {1, 1, 1};  // group factors without a fit
        double lossP = 0, lossQ = 0;     // losses taken before the first sweep, MW, Mvar
        FitLimits limits = kMeanLimits;
        int passes = kDampedPasses;      // at most (kFitPasses for a fit)
    };
    // What the fitting left.
    struct Fit {
        double P[3] = {0, 0, 0};  // unscaled load groups, MW
        double f[3] = {1, 1, 1};  // their factors
        double fq = kReactiveStart;
        double loss = 0;          // losses of the last sweep, MW
        double misP = 0, misQ = 0;  // imbalances of the last pass, MW, Mvar
        bool pOut = false, qOut = false, uOut = false;  // beyond their limits (voltages moving)
        bool converged = true;    // false: stopped with something beyond its limit
        bool collapse = false;    // a sweep left the voltage band (the message is logged)
        int passes = 0;
    };
    // The fitting of both methods: the loads loadP (MW, one per load) scaled
    // by group and reactive factors, with sweeps, until loads and losses
    // meet the task's power and reactive power; the node loss arrays of the
    // last sweep are filled at the end. A collapse is logged (counted in the
    // mean-load method) and ends it.
    Fit FitLoads(const QVector<double> &loadP, const FitTask &t, const FlowOptions &o,
                 FlowSums &s);
    // The loads loadP summed by group (energy given, load factor, rated power).
    void LoadGroups(const QVector<double> &loadP, double (&P)[3]) const;
    // How the fitted loads of a feeder met its balance, one for each entry of
    // m_FidKeys, for pages and run lists (the log says the same in words).
    struct FeederFit {
        bool fitted = false;  // loads were fitted to a given energy
        bool met = true;      // false: the flow stopped with an imbalance (or moving voltages)
        double misP = 0;      // active imbalance left: power to meet - loads - losses, MW
        double misQ = 0;      // reactive, Mvar (the largest of the steps, daily-graph method)
        Undone undone;        // what is beyond its limit
        QVector<int> steps;   // daily-graph method: the steps not met (0 .. 23)
        // "небаланс P = -0.111 МВт" as in the log line
        QString text() const { return undone.text(steps.isEmpty() ? "=" : "до"); }
        // the remark of the feeder's section page, empty when met
        QString pageNote() const;
    };
    QVector<FeederFit> m_FidFits;
    // Node loads from the loads loadP (MW, one per load) scaled by the group
    // factors (kind 1 and other kinds f1, kind 2 f2, kind 3 f3) and, for Q,
    // by fq; also the no-load, metering and ownership values of the nodes.
    void SetNodeLoads(const QVector<double> &loadP, double f1, double f2, double f3, double fq,
                      FlowSums &s);
    // One backward sweep (flows and losses, far nodes first) and one forward
    // sweep (voltages from the supply node) over the level buckets.
    void BackwardSweep(const FlowOptions &o, FlowSums &s);
    void ForwardSweep(const FlowOptions &o, FlowSums &s);
    // Sweep passes until no node voltage moves by more than 0.02 kV, a
    // collapse, or the budget is spent; returns the number of passes made.
    // The methods' outer passes go on until the voltages have settled for
    // the feeder's scale as well (FlowSums::Settled).
    // losses false: the node loss arrays (m_NodedPmax .., m_NodePxDown,
    // m_NodeQxDown) are left for SweepLosses.
    int RunSweeps(const FlowOptions &o, int &budget, FlowSums &s, bool losses = true);
    // The two halves of BackwardSweep: the flows and sums (keeping each
    // node's ku, dP, dQ and Qc), then the node loss arrays from what the
    // last one kept; RunSweeps fills the arrays after its last pass only.
    void SweepFlows(const FlowOptions &o, FlowSums &s);
    void SweepLosses(const FlowOptions &o);

    struct MeanFlow {
        int state = 0;          // 0 calculated, 2 voltage collapse
        LoadModel model;        // A may become 1 after the iteration
        double Pavg = 0;        // mean power to match, MW
        double P1 = 0, P2 = 0, P3 = 0;  // unscaled load groups
        double supplyE = 0;     // energy into the feeder, thousand kWh
        double du = 0;          // largest drop, % of m_U1
        bool converged = true;
        int passes = 0;
        FeederFit fit;          // how the loads met the balance
        FlowSums sums;
    };
    // The mean-load iteration of the feeder built in the working arrays:
    // mean power Pavg (MW) to match, days in service, tan phi.
    MeanFlow MeanLoadFlow(double Pavg, double days, double tg, const LoadModel &model);

    // ---- Per-section results (one row per section row) -----------------
    // Where the regime values of a feeder come from: node vectors of the
    // maximum regime and of the energies, plus the method's rules.
    struct SectionRegime {
        const QVector<double> *uMax = nullptr;   // maximum-regime node voltage, kV
        const QVector<double> *uReg = nullptr;   // voltage for the off test, drops, tr. voltage
        const QVector<double> *pMax = nullptr;   // maximum-regime flows, MW
        const QVector<double> *qMax = nullptr;   // Mvar
        const QVector<double> *dPmax = nullptr;  // maximum-regime losses, kW
        const QVector<double> *dQmax = nullptr;  // kvar
        const QVector<double> *wp = nullptr;     // energy through the branch, kWh
        const QVector<double> *wq = nullptr;     // kvarh
        double A = 1;
        bool scaleKpKq = false;   // powers of non-head sections by A / kP, A / kQ
        double kP = 1, kQ = 1;
        bool nodeUmax = true;     // m_Umax starts with the node voltages
        bool countErrors = true;
        QString fitNote;          // the balance the flow left unmet, said under the table
        bool shares = true;       // false: every loss share is 0 (no last step to share)
        int *state = nullptr;     // when set: the 50 % check runs only in state 0 and sets 2
        QString periodText;       // page period caption
    };
    // Fills m_NodeNames, m_UchKeys and the 24 arrays; mode 1 writes the
    // section report. Returns the largest single-section drop, %; NaN (with
    // a log line, zero arrays and no page) when the data give values that
    // are no usable numbers.
    double SectionResults(const SectionRegime &r, const QString &fidName, int mode);
    // The end node (index) of section s when its results are computed: a
    // connected section whose end node the flow reached with at least 1 kV
    // (uReg) through a feeding branch (b); else -1.
    int ComputedNode(int s, const QVector<double> &uReg, int &b) const;
    // The loading (p.u., per circuit) of transformer branch b feeding node n
    // in the maximum regime of the node flows pFlow, qFlow (MW, Mvar) with
    // factor A.
    double TransformerLoading(int n, int b, const QVector<double> &pFlow,
                              const QVector<double> &qFlow, double A) const;
    // The feeder's transformers whose loading, as the section page prints
    // it, is above 1.00, in the maximum regime of the flows pFlow, qFlow
    // (voltages uReg) with factor A: from the flow's node arrays, without
    // the section results.
    QVector<Overload> TransformerOverloads(const QVector<double> &pFlow,
                                           const QVector<double> &qFlow,
                                           const QVector<double> &uReg, double A) const;
    // The warnings of the feeder's outcome naming them, each once.
    QStringList OverloadWarnings(const QVector<Overload> &overloads) const;
    // The mean-load per-section results of the last MeanLoadFlow.
    double MeanSectionResults(const MeanFlow &flow, double days, const QString &fidName,
                              int mode);

    // ---- Daily-graph method: one hourly step of a feeder ----------------
    struct GrafFlow {
        bool ran = false;  // false: no load at this step
        Fit fit;           // the fitting of the step's loads (loss: its losses, MW)
        FlowSums sums;
    };
    // Load flow of step h (0..23): the loads are loadScale[t] times the
    // value of the load's graph at the step, fitted by group to the step's
    // mean power Ph (MW) at the supply voltage Uh (kV); W is the feeder's
    // energy (0: loads unscaled). A collapse sets state to 2.
    GrafFlow GrafStepFlow(int h, double Ph, double Uh, double W, double tg, double days,
                          const QVector<double> &loadScale, int &state);
    // Of the last feeder of CalcGraf, per step: the mean power to meet, the
    // fitted loads and the losses (MW, 0 for a step left out), the supply
    // voltage (kV).
    QVector<double> m_StepPh, m_StepPload, m_StepLoss, m_StepU;

    // The uch_fid rows of this centre already known (row indices in table order).
    void SetSectionRows(const TableRows &uchRows, const QVector<int> &centreRows);
    // A display name for a page: the model text escaped, the "<br>" of the
    // state suffixes kept.
    static QString HtmlName(const QString &displayName);

private:
    void ResetNodeArrays();
    // Load flow helpers: node index of every load (checked against the node
    // numbers, so a new feeder model is always picked up) and the flags of
    // metering, ownership and balance as numbers for the sweeps.
    QVector<int> m_LdNodeIdx;
    QVector<char> m_FlMeter, m_FlOwn;
    // the first branch of each node pair (BuildBranches)
    QVector<quint64> m_PairKeys;
    QVector<int> m_PairBranch;

    std::shared_ptr<const calc::SectionTable> m_Sections;
    std::shared_ptr<const calc::SectionTable> m_GivenSections;  // GiveFeederSections
    QHash<QString, QVector<int>> m_UchByFid;  // nfid -> rows of the centre, table order
    // catalogue index of each brand id (-2: not looked up yet, -1: missing)
    QVector<int> m_BrandLin, m_BrandTr;
    QVector<int> m_GraphRowOf;  // graph row of each tip_graf id (-2: not looked up)
    int LineBrand(int id);
    int TransBrand(int id);
    QHash<QString, int> m_GrafByNom;          // nom text -> first row
    QHash<int, int> m_GrafByNumber;           // nom as a number -> first row
};
