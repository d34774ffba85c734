/*
 * Builds small feeders from literal section rows, runs CalcRadial over them and compares the
 * branch, load and log arrays with hand-worked values. Each test makes an Env, which writes the
 * catalogues and the supply centre and sets the global inputs, then changes the globals it needs
 * and only after that creates the CalcRadial. The rows go in through fx::loadSections, fx::build
 * turns them into branches and loads, and the results are read straight from the members. Switches
 * such as m_GraphVariant have to be set before the build. Loads are numbered apart from branches,
 * so load 0 usually belongs to branch 1.
 */
#include "CalcFixture.h"
#include "TestEnv.h"

#include <QtTest>

using fx::line;
using fx::trans;

namespace {
// The tolerance is relative to b, the expected value, but never tighter than eps itself: for |b|
// below 1 it is absolute. A NaN on either side makes the comparison false, so it counts as not
// near.
bool near(double a, double b, double eps = 1e-9)
{
    return std::abs(a - b) <= eps * std::max(1.0, std::abs(b));
}
// Both arguments are named more than once in the expansion, so they must have no side effects. As
// with QVERIFY2, a failure returns from the enclosing function. The missing final semicolon lets
// the macro stand as a single statement between if and else, as transit() uses it.
#define QNEAR(a, b) QVERIFY2(near((a), (b), 1e-6), qPrintable(QString("%1 != %2").arg(a, 0, 'g', 12).arg(b, 0, 'g', 12)))

// The TestEnv member is constructed before the constructor body runs, so it is in place when the
// catalogues and the centre are written. The values are a neutral base: 20 degrees leaves
// catalogue resistances unscaled, pk_Nagr 1 leaves loads unscaled, and 30 days turn an energy W
// into the mean power W / 30 / 24.
struct Env {
    TestEnv env;
    Env(const QString &unom = "10")
    {
        fx::writeCatalogues();
        fx::writeCentre(unom, unom, unom);
        NPES = NRES = NZP = "1";
        pT_RES = 20;
        pk_Nagr = 1;
        TmRas = 30;
    }
};
}  // namespace

class TstFeederModel : public QObject
{
    Q_OBJECT
private slots:
    void mixedFeeder();
    // QtTest runs a slot named with the suffix _data first and then calls the slot without the
    // suffix once per row, so both names must change together.
    void lineFactors_data();
    void lineFactors();
    void insulation_data();
    void insulation();
    void parallelLines();
    void parallelZeroResistance();
    void lineMergedIntoTransformer();
    void loadKinds();
    void transit_data();
    void transit();
    void balanceOwnership();
    void missingBrands();
    void graphIndices();
    void zeroNominalVoltage();
};

void TstFeederModel::mixedFeeder()
{
    Env e;
    // Has to come after Env, which sets 20, and before CalcRadial, whose constructor already works
    // out m_Kt: 30 degrees gives 1.04.
    pT_RES = 30;
    CalcRadial c;
    QCOMPARE(c.m_Kt, 1.04);
    TableRows rows{
        line(0, 1, "AC-70", 2),
        trans(1, 2, "ТМ-400", {{"tip_nagr", "1"}, {"nagr", "300"}, {"tg_tp", "0.7"},
                               {"ind_tg", "1"}, {"uchet_top", "1"}}),
        trans(1, 3, "ТМ-999", {{"tip_nagr", "3"}}),
        line(1, 4, "AC-35", 1, {{"podkt", "1"}}),
        trans(4, 5, "ТМ-630", {{"podkt", ""}}),
    };
    // One row of another feeder lands between the rows of feeder 1 and one row of another centre
    // goes at the end. Collecting must skip both, leaving five sections of the seven rows.
    QStringList other = line(0, 1, "AC-70", 1, {{"nfid", "2"}});
    QStringList otherCentre = line(0, 9, "AC-70", 1, {{"nzp", "2"}});
    rows.insert(1, other);
    rows.append(otherCentre);
    fx::loadSections(c, rows);
    fx::build(c, 1.0);

    QCOMPARE(c.m_nSec, 5);
    QCOMPARE(c.m_SecName.size(), 5);
    QCOMPARE(c.m_SecStart, (QVector<int>{0, 1, 1, 1, 4}));
    QCOMPARE(c.m_SecOff, (QStringList{"0", "0", "0", "1", ""}));
    QCOMPARE(c.m_SecLen[0], QString("2"));
    QCOMPARE(c.m_SecKey[4], QString("4005"));
    QCOMPARE(c.m_ConStart.size(), 3);
    QCOMPARE(c.m_SumS, 400.0 + 1000 + 630);  // disconnected transformers count too
    QCOMPARE(c.m_nNodes, 4);
    QCOMPARE(c.m_NodeMap.keys(), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(c.m_nBr, 3);
    QCOMPARE(c.m_nTr, 2);
    QCOMPARE(c.m_BrLabel, (QStringList{"0 -1", "1 -2", "1 -3"}));

    // line 0-1: 2 km of AC-70 at 30 degrees
    QNEAR(c.m_BrR[0], 2 * 0.42 * 1.04);
    QNEAR(c.m_BrX[0], 0.8);
    QNEAR(c.m_BrB[0], 5.4);
    // For a line this holds the conductor size, 70 for AC-70; for a transformer the same array
    // holds the rated kVA.
    QCOMPARE(c.m_BrS[0], 70.0);
    QCOMPARE(c.m_BrIsTr[0], false);
    QCOMPARE(c.m_BrRatio[0], 0.0);
    // transformer: catalogue impedance as it stands
    QCOMPARE(c.m_BrIsTr[1], true);
    QCOMPARE(c.m_BrR[1], 3.4);
    QCOMPARE(c.m_BrX[1], 11.0);
    QCOMPARE(c.m_BrB[1], 0.0);
    QCOMPARE(c.m_BrRatio[1], 0.04);
    QCOMPARE(c.m_BrS[1], 400.0);
    QCOMPARE(c.m_BrCircuits, (QVector<int>{1, 1, 1}));
    // missing transformer: 1000 kVA, zero impedance, default ratio
    QCOMPARE(c.m_BrS[2], 1000.0);
    QCOMPARE(c.m_BrR[2], 0.0);
    QCOMPARE(c.m_BrRatio[2], 0.04);

    // loads
    QCOMPARE(c.m_LdNode, (QVector<int>{2, 3}));
    // Kind 1 turns its own energy into mean power: 300 / 30 / 24 = 0.4167 MW. Kind 3 takes a share
    // of the 1 MW feeder load by rated power, 1000 / 2030 = 0.4926 MW, where the divisor is m_SumS
    // and so includes the disconnected 630 kVA.
    QNEAR(c.m_LdP[0], 300.0 / 30 / 24);
    QNEAR(c.m_LdP[1], 1000.0 / 2030);
    QCOMPARE(c.m_LdKind, (QVector<int>{1, 3}));
    QCOMPARE(c.m_LdTg, (QVector<double>{0.7, 0.5}));
    // One entry per connected section, lines included, so the line's 0 comes before the two load
    // values.
    QCOMPARE(c.m_ConTg, (QVector<double>{0, 0.7, 0.5}));
    QCOMPARE(c.m_LdPx, (QVector<double>{1.05, 0}));
    QCOMPARE(c.m_LdQx, (QVector<double>{8, 0}));
    QCOMPARE(c.m_LdMeter, (QStringList{"1", "0"}));
    QCOMPARE(c.m_SumQx, 8.0);
    // The first log entry is left out of the comparison; the rest must be exactly the one message
    // about the unknown brand.
    QCOMPARE(c.m_Log.mid(1), QStringList{"*** задана неверная марка ТМ-999 в ветви 1 -3"});
    QCOMPARE(c.m_ErrCount, 1);

    // the next feeder starts from empty arrays
    c.CollectSections("2");
    c.BuildBranches();
    QCOMPARE(c.m_nSec, 1);
    QCOMPARE(c.m_SecName.size(), 1);
    QCOMPARE(c.m_nBr, 1);
    QCOMPARE(c.m_nTr, 0);
    QCOMPARE(c.m_LdP.size(), 0);
    QCOMPARE(c.m_SumS, 0.0);
    QCOMPARE(c.m_SumQx, 0.0);
    QCOMPARE(c.CollectSections("99"), 0);
}

// The rows fix the voltage rule. Below 9 kV X is multiplied by 0.85 for both kinds of line, and B
// by 0.7 for cables only: the 6 kV cable has X 0.102 and B 84. From 9 to 12 kV the catalogue
// values stand. At 20 kV only a cable's B changes, by 1.25, to 150. The rows 8.9 and 9 sit on
// either side of the lower limit.
void TstFeederModel::lineFactors_data()
{
    QTest::addColumn<QString>("unom");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("b");
    // 1.5 km; AAB-95 cable X 0.08 B 80, AC-70 overhead X 0.4 B 2.7
    QTest::newRow("6 cable") << "6" << "AAB-95" << 1.5 * 0.08 * 0.85 << 1.5 * 80 * 0.7;
    QTest::newRow("6 overhead") << "6" << "AC-70" << 1.5 * 0.4 * 0.85 << 1.5 * 2.7;
    QTest::newRow("8.9 cable") << "8.9" << "AAB-95" << 1.5 * 0.08 * 0.85 << 1.5 * 80 * 0.7;
    QTest::newRow("9 cable") << "9" << "AAB-95" << 1.5 * 0.08 << 1.5 * 80;
    QTest::newRow("10 cable") << "10" << "AAB-95" << 1.5 * 0.08 << 1.5 * 80;
    QTest::newRow("10 overhead") << "10" << "AC-70" << 1.5 * 0.4 << 1.5 * 2.7;
    QTest::newRow("12 cable") << "12" << "AAB-95" << 1.5 * 0.08 << 1.5 * 80;
    QTest::newRow("20 cable") << "20" << "AAB-95" << 1.5 * 0.08 << 1.5 * 80 * 1.25;
    QTest::newRow("20 overhead") << "20" << "AC-70" << 1.5 * 0.4 << 1.5 * 2.7;
}

void TstFeederModel::lineFactors()
{
    QFETCH(QString, unom);
    QFETCH(QString, brand);
    QFETCH(double, x);
    QFETCH(double, b);
    Env e(unom);
    UNOM = 0;  // the centre's own voltage decides, not the last window's
    CalcRadial c;
    fx::loadSections(c, {line(0, 1, brand, 1.5)});
    fx::build(c);
    QNEAR(c.m_BrX[0], x);
    QNEAR(c.m_BrB[0], b);
    QNEAR(c.m_BrR[0], 1.5 * (brand == "AC-70" ? 0.42 : 0.33));
    QCOMPARE(c.m_BrCable[0], brand == "AC-70" ? 0 : 1);
}

void TstFeederModel::insulation_data()
{
    QTest::addColumn<QString>("unom");
    QTest::addColumn<int>("pIz");
    QTest::addColumn<bool>("graph");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<double>("iz");
    const double d = 8640000;
    // Here 1.2 * 990 / 8640000 = 1.375e-4. Values this small are compared with the absolute
    // tolerance of 1e-6, which is still far finer than the gap between the voltage rows.
    QTest::newRow("10 kV cable") << "10" << 1 << false << "AAB-95" << 1.2 * 990 / d;
    QTest::newRow("6 kV cable") << "6" << 1 << false << "AAB-95" << 1.2 * 550 / d;
    QTest::newRow("12 kV cable") << "12" << 1 << false << "AAB-95" << 1.2 * 1920 / d;
    QTest::newRow("20 kV cable") << "20" << 1 << false << "AAB-95" << 1.2 * 1920 / d;
    // The last three rows give zero for three separate reasons: the line is not a cable, p_Iz is
    // off, or the daily-graph variant is on.
    QTest::newRow("overhead") << "10" << 1 << false << "AC-70" << 0.0;
    QTest::newRow("switch off") << "10" << 0 << false << "AAB-95" << 0.0;
    QTest::newRow("daily graphs") << "10" << 1 << true << "AAB-95" << 0.0;
}

void TstFeederModel::insulation()
{
    QFETCH(QString, unom);
    QFETCH(int, pIz);
    QFETCH(bool, graph);
    QFETCH(QString, brand);
    QFETCH(double, iz);
    Env e(unom);
    p_Iz = pIz;
    CalcRadial c;
    c.m_GraphVariant = graph;
    // a second cable in parallel adds its insulation loss
    fx::loadSections(c, {line(0, 1, brand, 1.2), line(1, 0, brand, 1.2)});
    fx::build(c);
    QCOMPARE(c.m_nBr, 1);
    QNEAR(c.m_BrIz[0], 2 * iz);
    QCOMPARE(c.m_BrCircuits[0], 2);
}

void TstFeederModel::parallelLines()
{
    Env e;
    CalcRadial c;
    // Sections 1, 2 and 4 join the same two nodes. The last one comes after branch 2-3 has been
    // made, so the search for a parallel branch must cover all earlier branches, not just the
    // previous one.
    fx::loadSections(c, {line(0, 1, "AC-70", 1), line(1, 2, "L05", 1, {{"kbal", "1"}}),
                         line(2, 1, "L05", 1), line(2, 3, "AC-70", 1), line(1, 2, "L05", 1)});
    fx::build(c);
    QCOMPARE(c.m_nBr, 3);
    QCOMPARE(c.m_BrLabel, (QStringList{"0 -1", "1 -2", "2 -3"}));
    QCOMPARE(c.m_BrCircuits, (QVector<int>{1, 3, 1}));
    // three lines of 0.5 Ohm: 0.25 after the second, 1/6 after the third
    QNEAR(c.m_BrR[1], 0.5 / 3);
    QNEAR(c.m_BrX[1], 0.2 / 3);
    QCOMPARE(c.m_BrB[1], 2.6);  // susceptance of the first line only
    QCOMPARE(c.m_BrBal[1], QString("1"));  // the first line's flag stays
    // Each branch keeps the index of its first section. Section 2 was merged into branch 1, so
    // branch 2 points to section 3.
    QCOMPARE(c.m_BrSection, (QVector<int>{0, 1, 3}));

    CalcRadial two;
    fx::loadSections(two, {line(0, 1, "AC-70", 1), line(1, 2, "L05", 1), line(2, 1, "L05", 1)});
    fx::build(two);
    QCOMPARE(two.m_nBr, 2);
    QNEAR(two.m_BrR[1], 0.25);
    QNEAR(two.m_BrX[1], 0.1);
    QCOMPARE(two.m_BrCircuits[1], 2);
    // The merged branch keeps the direction of its first line, although the second was given as 2
    // to 1.
    QCOMPARE(two.m_BrStart[1], 1);
    QCOMPARE(two.m_BrEnd[1], 2);
}

// An unknown brand gives zero R and X, and the parallel formula R1 * R2 / (R1 + R2) would then
// divide zero by zero. The merged branch must hold 0, not NaN, and each of the two lines still
// logs its own message and counts as an error.
void TstFeederModel::parallelZeroResistance()
{
    Env e;
    CalcRadial c;
    fx::loadSections(c, {line(0, 1, "NONE", 1), line(0, 1, "NONE", 1)});
    fx::build(c);
    QCOMPARE(c.m_nBr, 1);
    QCOMPARE(c.m_BrR[0], 0.0);
    QCOMPARE(c.m_BrX[0], 0.0);
    QCOMPARE(c.m_BrCircuits[0], 2);
    QCOMPARE(c.m_Log.mid(1), (QStringList{"*** задана неверная марка NONE в ветви 0 -1",
                                          "*** задана неверная марка NONE в ветви 0 -1"}));
    QCOMPARE(c.m_ErrCount, 2);
}

void TstFeederModel::lineMergedIntoTransformer()
{
    Env e;
    CalcRadial c;
    fx::loadSections(c, {line(0, 1, "AC-70", 1), trans(1, 2, "ТМ-400"), line(2, 1, "L05", 1),
                         trans(1, 2, "ТМ-630")});
    fx::build(c);
    // the line joins the transformer branch; a second transformer is not merged
    QCOMPARE(c.m_nBr, 3);
    QCOMPARE(c.m_BrIsTr, (QVector<bool>{false, true, true}));
    // The usual parallel formula, applied to R and X separately: 3.4 and 0.5 Ohm give 0.436, 11
    // and 0.2 give 0.196. The branch remains a transformer and keeps its ratio.
    QNEAR(c.m_BrR[1], 3.4 * 0.5 / 3.9);
    QNEAR(c.m_BrX[1], 11 * 0.2 / 11.2);
    QCOMPARE(c.m_BrCircuits[1], 2);
    QCOMPARE(c.m_BrRatio[1], 0.04);
    QCOMPARE(c.m_BrLabel[2], QString("1 -2"));
    QCOMPARE(c.m_nTr, 2);
}

void TstFeederModel::loadKinds()
{
    Env e;
    pk_Nagr = 1.2;
    CalcRadial c;
    fx::loadSections(
        c, {line(0, 1, "AC-70", 1),
            trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}}),
            trans(1, 3, "ТМ-630", {{"tip_nagr", "0"}}),
            trans(1, 4, "ТМ-400", {{"tip_nagr", "2"}, {"nagr", "0.8"}, {"uchet_top", "1"}}),
            trans(1, 5, "ТМ-400", {{"tip_nagr", "1"}, {"nagr", "300"}, {"uchet_top", "1"}}),
            trans(1, 6, "ТМ-400", {{"tip_nagr", "7"}, {"nagr", "300"}, {"uchet_top", "1"}}),
            trans(1, 7, "ТМ-400", {{"tip_nagr", "1"}, {"nagr", "300"}, {"podkn", "1"}}),
            trans(1, 8, "ТМ-630", {{"tip_nagr", ""}, {"podkt", "1"}})});
    fx::build(c, 2.0, 0.5);
    // The transformer to node 8 is disconnected: its 630 kVA stay in this sum of 3260, but it adds
    // no branch and no load, hence six transformers from seven rows.
    const double sumS = 400 + 630 + 400 + 400 + 400 + 400 + 630;
    QCOMPARE(c.m_SumS, sumS);
    QCOMPARE(c.m_nTr, 6);
    // A tip_nagr of 0 is stored as kind 3. The unknown 7 is kept as it is, yet its power is worked
    // out like kind 1, giving the same 0.5 MW below.
    QCOMPARE(c.m_LdKind, (QVector<int>{3, 3, 2, 1, 7, 1}));
    QNEAR(c.m_LdP[0], 400 / sumS * 2.0);
    QNEAR(c.m_LdP[1], 630 / sumS * 2.0);
    // pk_Nagr is 1.2 here but enters only the kind 1 formula; kinds 2 and 3 are not multiplied by
    // it.
    QNEAR(c.m_LdP[2], 400 * 0.5 * 0.8 * 0.001);  // 0.16 MW
    QNEAR(c.m_LdP[3], 300.0 / 30 / 24 * 1.2);     // 0.5 MW
    QNEAR(c.m_LdP[4], 0.5);
    QCOMPARE(c.m_LdP[5], 0.0);  // switched off on the low-voltage side
    QCOMPARE(c.m_BrIsTr.count(true), 6);  // its branch stays
    QCOMPARE(c.m_LdMeter, (QStringList{"0", "0", "0", "1", "0", ""}));  // kind 1 copies uchet_top as it stands
}

void TstFeederModel::transit_data()
{
    QTest::addColumn<int>("tranz");
    QTest::addColumn<double>("c");
    QTest::addColumn<bool>("graph");
    QTest::addColumn<double>("transitLoad");
    QTest::addColumn<double>("laterP");  // feeder load seen by the later kind-3 load
    QTest::addColumn<double>("transitW");
    QTest::addColumn<QString>("notOwn");
    // transit outlet: 144 thousand kWh over 30 days = 0.2 MW; feeder 1 MW
    QTest::newRow("counted") << 0 << 0.0 << false << 0.2 << 1.0 << 144.0 << "1";
    QTest::newRow("ignored") << 1 << 0.0 << false << 0.0 << 0.8 << 0.0 << "0";
    // With m_TransitC = 0.1 the feeder also sheds the losses caused by the transit: 0.1 * (1 * 1 -
    // 0.8 * 0.8) = 0.036, so 1 - 0.2 - 0.036 = 0.764 MW remain.
    QTest::newRow("ignored with losses") << 1 << 0.1 << false << 0.0 << 0.764 << 0.0 << "0";
    QTest::newRow("graphs counted") << 0 << 0.0 << true << 0.2 << 1.0 << 144.0 << "1";
    QTest::newRow("graphs ignored") << 1 << 0.0 << true << 0.0 << 0.8 << 0.0 << "0";
}

void TstFeederModel::transit()
{
    QFETCH(int, tranz);
    QFETCH(double, c);
    QFETCH(bool, graph);
    QFETCH(double, transitLoad);
    QFETCH(double, laterP);
    QFETCH(double, transitW);
    QFETCH(QString, notOwn);
    Env e;
    p_tranz = tranz;
    CalcRadial calc;
    calc.m_GraphVariant = graph;
    calc.m_TransitC = c;
    fx::loadSections(calc, {line(0, 1, "AC-70", 1), trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}}),
                            trans(1, 3, "ТР-0", {{"tip_nagr", "1"}, {"nagr", "144"}}),
                            trans(1, 4, "ТМ-630", {{"tip_nagr", "3"}})});
    fx::build(calc, 1.0);
    // The order of rows matters. This load comes before the transit outlet and shares the full 1
    // MW, while the load after it shares what the outlet has left. The outlet ТР-0 adds nothing to
    // the sum of ratings, which is 400 + 630.
    QNEAR(calc.m_LdP[0], 400.0 / 1030);
    QNEAR(calc.m_LdP[1], transitLoad);
    QNEAR(calc.m_LdP[2], 630.0 / 1030 * laterP);
    QNEAR(calc.m_SumTransit, transitW);
    QCOMPARE(calc.m_LdNotOwn[1], notOwn);
    // The graph variant reduces the feeder energy instead of its power: 0.8 MW over 30 days is 576
    // thousand kWh.
    if (graph)
        QNEAR(calc.m_FidW, laterP * 30 * 24);
    else
        QNEAR(calc.m_FidP, laterP);
}

void TstFeederModel::balanceOwnership()
{
    for (int bal : {0, 1}) {
        Env e;
        pr_Bal = bal;
        p_tranz = 0;
        CalcRadial c;
        fx::loadSections(c, {line(0, 1, "AC-70", 1, {{"kbal", "1"}}),
                             trans(1, 2, "ТМ-400", {{"kbal", "1"}}),
                             trans(1, 3, "ТМ-400", {{"kbal", "0"}}),
                             trans(1, 4, "ТР-0", {{"kbal", "0"}, {"tip_nagr", "1"}})});
        fx::build(c);
        // With pr_Bal 1 the kbal flags are disregarded and all branches get 0; with 0 they are
        // copied from the rows. The ТР-0 outlet counts as not own either way, because p_tranz is
        // 0.
        if (bal == 1) {
            QCOMPARE(c.m_BrBal, (QStringList{"0", "0", "0", "0"}));
            QCOMPARE(c.m_LdNotOwn, (QStringList{"0", "0", "1"}));
        } else {
            QCOMPARE(c.m_BrBal, (QStringList{"1", "1", "0", "0"}));
            QCOMPARE(c.m_LdNotOwn, (QStringList{"1", "0", "1"}));
        }
    }
}

void TstFeederModel::missingBrands()
{
    for (bool graph : {false, true}) {
        Env e;
        CalcRadial c;
        c.m_GraphVariant = graph;
        fx::loadSections(c, {line(0, 1, "АС-XX", 1), trans(1, 2, "ТМ-1"), trans(1, 3, "ТМ-1"),
                             trans(1, 4, "ТМ6")});  // a 6 kV type is not in a 10 kV catalogue
        fx::build(c);
        QCOMPARE(c.m_Log.mid(1), (QStringList{"*** задана неверная марка АС-XX в ветви 0 -1",
                                              "*** задана неверная марка ТМ-1 в ветви 1 -2",
                                              "*** задана неверная марка ТМ-1 в ветви 1 -3",
                                              "*** задана неверная марка ТМ6 в ветви 1 -4"}));
        // The messages are the same in both variants, one for each section even when a brand
        // repeats, but the graph variant does not count them as errors.
        QCOMPARE(c.m_ErrCount, graph ? 0 : 4);
        QCOMPARE(c.m_BrR[0] + c.m_BrX[0] + c.m_BrB[0] + c.m_BrS[0], 0.0);
        QCOMPARE(c.m_BrS[3], 1000.0);
        QCOMPARE(c.m_BrRatio[3], 0.04);
        QCOMPARE(c.m_SumS, 3000.0);
        // Reading a Qt map through a non-const operator[] inserts the missing key; the unchanged
        // size shows that failed lookups leave the index alone.
        QCOMPARE(c.m_KatTr->BrandIndex.size(), 3);  // lookups added nothing
        QCOMPARE(c.m_KatLin->Find("АС-XX"), -1);
    }
}

void TstFeederModel::graphIndices()
{
    Env e;
    CalcRadial c;
    c.m_GraphVariant = true;
    const QStringList cols = CalcRadial::GraphColumns();
    QCOMPARE(cols.size(), 25);
    QCOMPARE(cols.last(), QString("t24"));
    TableRows graf;
    // The numbers are out of order and 3 occurs twice, so row index and graph number differ: graph
    // 3 is row 1, graph 2 is row 2. Each value is number * 100 + hour, which shows its origin when
    // read back.
    for (const QString nom : {"1", "3", "2", "03"}) {
        QStringList r{nom};
        for (int h = 1; h <= 24; ++h)
            r << QString::number(nom.toInt() * 100 + h);
        graf << r;
    }
    saveShablonXML("grafiki", cols, "nomgr", "grafiki", graf);
    c.SetGraphRows(ReadShablonXML("grafiki", cols, "nomgr"));
    QCOMPARE(c.GraphRowByNumber(3), 1);  // "03" is graph 3 too, but later
    QCOMPARE(c.GraphRowByNumber(2), 2);
    QCOMPARE(c.GraphRowByNumber(4), -1);
    QCOMPARE(c.m_GrafValues[2][0], 201.0);
    QCOMPARE(c.m_GrafValues[2][23], 224.0);
    c.m_FidGraphNo = 2;
    fx::loadSections(
        c, {line(0, 1, "AC-70", 1, {{"ind_graf", "1"}, {"tip_graf", "3"}}),
            trans(1, 2, "ТМ-400", {{"ind_graf", "1"}, {"tip_graf", "3"}}),
            trans(1, 3, "ТМ-400", {{"ind_graf", "1"}, {"tip_graf", ""}}),
            trans(1, 4, "ТМ-400", {{"ind_graf", "0"}, {"tip_graf", "3"}}),
            trans(1, 5, "ТМ-400", {{"ind_graf", "1"}, {"tip_graf", "0"}}),
            trans(1, 6, "ТМ-400", {{"ind_graf", "1"}, {"tip_graf", "9"}}),
            trans(1, 7, "ТМ-400", {{"ind_graf", ""}, {"tip_graf", "2"}})});
    fx::build(c, 1.0);
    // These are row indices, not graph numbers. An own graph 3 gives row 1. With ind_graf 0, or
    // tip_graf 0, the feeder's graph 2 applies, which is row 2. An empty tip_graf and the unknown
    // number 9 both fall back to row 0.
    QCOMPARE(c.m_ConGraph, (QVector<int>{1, 1, 0, 2, 2, 0, 2}));
    QCOMPARE(c.m_LdGraph, (QVector<int>{1, 0, 2, 2, 0, 2}));
    // kind 1 loads as in the mean-load variant; no error counted
    QNEAR(c.m_LdP[0], 0.0);
    QCOMPARE(c.m_ErrCount, 0);

    // proportional loads share the feeder energy per hour
    CalcRadial p;
    p.m_GraphVariant = true;
    fx::loadSections(p, {line(0, 1, "AC-70", 1), trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}}),
                         trans(1, 3, "ТМ-630", {{"tip_nagr", "3"}})});
    p.m_FidTg = 0.5;
    p.CollectSections("1");
    p.m_FidDays = 30;
    // The two feeder figures disagree on purpose of the check: 720 / 30 / 24 is 1 MW, so the
    // expected shares 400 / 1030 and 630 / 1030 can only come from m_FidW.
    p.m_FidP = 99;  // not used by this variant
    p.m_FidW = 720;
    p.BuildBranches();
    QNEAR(p.m_LdP[0], 400.0 / 1030 * 720 / 30 / 24);
    QNEAR(p.m_LdP[1], 630.0 / 1030);
}

void TstFeederModel::zeroNominalVoltage()
{
    Env e("");
    CalcRadial c;
    // Checked before any section is loaded, so the flag and the default ratio are settled by the
    // constructor from the centre's voltage.
    QVERIFY(!c.m_ZpVoltOk);
    QCOMPARE(c.m_DefRatio, 0.0);
    fx::loadSections(c, {line(0, 1, "AC-70", 1), trans(1, 2, "ТМ-400")});
    fx::build(c);
    // without a voltage filter every catalogue row is taken; ratios stay finite
    QCOMPARE(c.m_KatTr->Count(), 4);
    QVERIFY(std::isfinite(c.m_BrRatio[1]));
    QVERIFY(std::isfinite(c.m_BrX[0]));
}

// The Q_OBJECT class is defined in this .cpp, so its generated moc code has to be included after
// the class for the test to link.
QTEST_GUILESS_MAIN(TstFeederModel)
#include "tst_feedermodel.moc"
