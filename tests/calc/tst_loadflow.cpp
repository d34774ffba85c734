// The mean-load flow against independent results: closed forms for one line,
// a phasor solution for two lines, and the published 33-bus test feeder.
#include "ConvergedFlow.h"
#include "FeederCase.h"

#include <QRandomGenerator>
#include <QtTest>

using fx::line;
using fx::trans;

namespace {
// Runs feeder 1 of the case in mode 1 (no pages shown by the report flag 0).
void run(CalcRadial &c, const QString &nfid = "1", int mode = 1)
{
    c.CalcUR(nfid, mode, 0, 0, 0);
}

// One 10 kV line 0-1 with R, X and a zero-impedance transformer 1-2 that
// carries the whole load of kind 1.
void oneLine(fc::Case &k, double r, double x, double enerp, double tg)
{
    k.lineBrand("L", r, x);
    k.trBrand("T0", 1600);
    k.centre["tg_zp"] = QString::number(tg);
    k.feeder("1", enerp);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T0", {{"tip_nagr", "1"}, {"nagr", "500"}}));
    k.write();
}
}  // namespace

class TstLoadFlow : public QObject
{
    Q_OBJECT
private slots:
    void loadModel_data();
    void loadModel();
    void oneLineClosedForm();
    void twoLinesAgainstPhasors();
    void baranWu33();
    void balanceAfterConvergence_data();
    void balanceAfterConvergence();
    void highVoltageMetering();
    void collapse();
    void lowVoltageNetwork();
    void noLoadsForEnergy();
    void nonConvergence();
    void zeroEnergy();
    void unreachedNode();
    void sweepsAsLiteralScans();
    void convergedOnEveryScale_data();
    void convergedOnEveryScale();
};

void TstLoadFlow::loadModel_data()
{
    QTest::addColumn<int>("tipRas");
    QTest::addColumn<double>("zpKz");
    QTest::addColumn<double>("zpKf");
    QTest::addColumn<bool>("own");
    QTest::addColumn<double>("fidKz");
    QTest::addColumn<double>("fidKf");
    QTest::addColumn<int>("tipAfter");
    QTest::addColumn<double>("kz");
    QTest::addColumn<double>("A");
    QTest::addColumn<double>("Z");
    // fill factor: A = 1/kz, Z = (A + 2) * 8160
    QTest::newRow("kz 0.5") << 1 << 0.5 << 1.1 << false << 0.9 << 1.3 << 1 << 0.5 << 2.0 << 32640.0;
    QTest::newRow("kz 0.8") << 1 << 0.8 << 1.1 << false << 0.9 << 1.3 << 1 << 0.8 << 1.25 << 26520.0;
    QTest::newRow("kz 1 accepted") << 1 << 1.0 << 1.1 << false << 0.9 << 1.3 << 1 << 1.0 << 1.0 << 24480.0;
    QTest::newRow("kz 1.0001") << 1 << 1.0001 << 1.1 << false << 0.9 << 1.3 << 1 << 0.5 << 2.0 << 32640.0;
    QTest::newRow("kz 0.0099") << 1 << 0.0099 << 1.1 << false << 0.9 << 1.3 << 1 << 0.5 << 2.0 << 32640.0;
    QTest::newRow("kz 0.01") << 1 << 0.01 << 1.1 << false << 0.9 << 1.3 << 1 << 0.01 << 100.0 << 832320.0;
    QTest::newRow("feeder's own kz") << 1 << 0.5 << 1.1 << true << 0.8 << 1.3 << 1 << 0.8 << 1.25 << 26520.0;
    QTest::newRow("mode 0 is 1") << 0 << 0.8 << 1.1 << false << 0.9 << 1.3 << 1 << 0.8 << 1.25 << 26520.0;
    QTest::newRow("mode 3 is 1") << 3 << 0.8 << 1.1 << false << 0.9 << 1.3 << 1 << 0.8 << 1.25 << 26520.0;
    // form factor: A = 3 kf - 2, Z = kf * 24480, kz = 1/A
    QTest::newRow("kf 1.1") << 2 << 0.5 << 1.1 << false << 0.9 << 1.3 << 2 << 1 / 1.3 << 1.3 << 26928.0;
    QTest::newRow("kf 1") << 2 << 0.5 << 1.0 << false << 0.9 << 1.3 << 2 << 1.0 << 1.0 << 24480.0;
    QTest::newRow("kf 0.99") << 2 << 0.5 << 0.99 << false << 0.9 << 1.3 << 2 << 1 / 1.15 << 1.15 << 25704.0;
    QTest::newRow("feeder's own kf") << 2 << 0.5 << 1.0 << true << 0.9 << 1.3 << 2 << 1 / 1.9 << 1.9 << 31824.0;
    QTest::newRow("negative is 2") << -1 << 0.5 << 1.1 << false << 0.9 << 1.3 << -1 << 1 / 1.3 << 1.3 << 26928.0;
}

void TstLoadFlow::loadModel()
{
    QFETCH(int, tipRas);
    QFETCH(double, zpKz);
    QFETCH(double, zpKf);
    QFETCH(bool, own);
    QFETCH(double, fidKz);
    QFETCH(double, fidKf);
    int t = tipRas;
    const CalcRadial::LoadModel m = CalcRadial::MeanLoadModel(t, zpKz, zpKf, own, fidKz, fidKf);
    QTEST(t, "tipAfter");
    QFETCH(double, kz);
    QFETCH(double, A);
    QFETCH(double, Z);
    QVERIFY(qAbs(m.kz - kz) < 1e-12);
    QVERIFY(qAbs(m.A - A) < 1e-12);
    QVERIFY(qAbs(m.Z - Z) < 1e-6);
}

void TstLoadFlow::oneLineClosedForm()
{
    // 10 kV, R 2 Ohm, X 1.5 Ohm, 720 thousand kWh in 30 days: 1 MW, tg 0.5.
    // The sending end carries P = 1 MW, Q = 0.5 Mvar, so exactly
    //   losses dP = R (P^2 + Q^2) / U^2 = 2 * 1.25 / 100 = 0.025 MW,
    //   dQ = X (P^2 + Q^2) / U^2 = 0.01875 Mvar,
    //   U2^2 = (U - (PR + QX)/U)^2 + ((PX - QR)/U)^2 = 9.725^2 + 0.05^2.
    fc::Case k;
    oneLine(k, 2, 1.5, 720, 0.5);
    CalcRadial c;
    run(c);
    QCOMPARE(c.m_FidResults.size(), 1);
    const LossVector v = c.m_FidResults[0];
    const double u2 = std::sqrt(9.725 * 9.725 + 0.05 * 0.05);
    // balance met to 0.1 kW, voltages settled to 0.02 kV (and closer in fact)
    QVERIFY2(qAbs(v[17] - 25.0) < 0.05, qPrintable(QString::number(v[17])));
    QVERIFY2(qAbs(v[15] - 975.0) < 0.2, qPrintable(QString::number(v[15])));
    QVERIFY2(qAbs(fc::nodeU(c, 1) - u2) < 0.002, qPrintable(QString::number(fc::nodeU(c, 1))));
    QVERIFY(qAbs(fc::nodeU(c, 2) - u2) < 0.002);  // zero-impedance transformer
    // kz 0.5 of the centre: Z = 32640; energy losses Z dP days / 1000
    QVERIFY(qAbs(v[5] - 32640 * 0.025 * 30 * 0.001) < 0.05);
    QCOMPARE(v[6], 0.0);
    // value 14: the drop from the supply to the farthest node, (10 - U2) / 10 * 100
    QVERIFY2(qAbs(v[14] - (10 - u2) * 10) < 0.03, qPrintable(QString::number(v[14])));
    // per-section results: the line carries the sending-end power, A = 2
    QCOMPARE(c.m_Pavg.size(), 2);
    QVERIFY(qAbs(c.m_Pavg[0] - 1.0) < 0.0002);
    QVERIFY(qAbs(c.m_Qavg[0] - 0.5) < 0.003);
    QVERIFY(qAbs(c.m_dPavg[0] - 25.0) < 0.05);
    QVERIFY(qAbs(c.m_dPmax[0] - 50.0) < 0.1);  // A = 2
    // maximum regime of the head line: twice the mean power, the current of
    // S = |1 + 0.5j| MVA at the bus's 10 kV: 1.118 / 10 * 577 * 2 = 129.0 A
    QVERIFY(qAbs(c.m_Pmax[0] - 2000) < 0.5);
    QVERIFY(qAbs(c.m_Imax[0] - std::sqrt(1.25) / 10 * 577 * 2) < 0.1);
    QVERIFY(qAbs(c.m_Iavg[0] - std::sqrt(1.25) / 10 * 577) < 0.05);
    QVERIFY(qAbs(c.m_Kzmax[0] - 0.4 * c.m_Imax[0] / 70) < 1e-12);
    // end voltage in the maximum regime: Umax - (U1 - U) * A
    QVERIFY(qAbs(c.m_Umax[c.m_nNodes] - (10 - (10 - u2) * 2)) < 0.004);
    QVERIFY(qAbs(c.m_dUavg[0] - (10 - u2) * 10) < 0.03);
    // energy through the line: 1 MW over 30 days
    QVERIFY(qAbs(c.m_Wp[0] - 720000) < 150);
    QVERIFY(!c.m_Log.join("\n").contains("не сошелся"));
}

void TstLoadFlow::twoLinesAgainstPhasors()
{
    // 0 -L1- 1 -L2- 2, loads behind zero-impedance transformers at 1 and 2 in
    // the ratio 300 : 500 with their own tan phi 0.4 and 0.8. The program
    // scales the energy loads by one factor and their reactive power by
    // another until the head carries the feeder's energy and tan phi; the
    // same matching is done here on an exact phasor solution.
    fc::Case k;
    k.lineBrand("L1", 1.2, 0.9);
    k.lineBrand("L2", 2.5, 1.1);
    k.trBrand("T0", 2500);
    k.centre["tg_zp"] = "0.6";
    const double Pavg = 2.4;
    k.feeder("1", Pavg * 720);
    k.section(line(0, 1, "L1", 1));
    k.section(line(1, 2, "L2", 1));
    k.section(trans(1, 11, "T0", {{"nagr", "300"}, {"ind_tg", "1"}, {"tg_tp", "0.4"}}));
    k.section(trans(2, 12, "T0", {{"nagr", "500"}, {"ind_tg", "1"}, {"tg_tp", "0.8"}}));
    k.write();
    CalcRadial c;
    run(c);

    fc::Phasor ph;
    ph.parent = {0, 0, 1};
    ph.z = {0, {1.2, 0.9}, {2.5, 1.1}};
    const double p1 = 300 / 720.0, p2 = 500 / 720.0;
    double f = 1, g = 1;  // active scale, reactive scale
    for (int it = 0; it < 100; ++it) {
        ph.s = {0, {p1 * f, p1 * 0.4 * g}, {p2 * f, p2 * 0.8 * g}};
        ph.solve(10);
        const std::complex<double> h = ph.head();
        f += (Pavg - h.real()) / (p1 + p2);
        g += (Pavg * 0.6 - h.imag()) / (p1 * 0.4 + p2 * 0.8);
    }
    const LossVector v = c.m_FidResults.value(0);
    const double loss = ph.losses().real() * 1000;
    QVERIFY2(qAbs(v[17] - loss) < 0.002 * loss + 0.05,
             qPrintable(QString("%1 vs %2").arg(v[17]).arg(loss)));
    QVERIFY(qAbs(v[15] - (Pavg * 1000 - loss)) < 0.3);
    QVERIFY2(qAbs(fc::nodeU(c, 1) - std::abs(ph.v[1])) < 0.003,
             qPrintable(QString("%1 vs %2").arg(fc::nodeU(c, 1)).arg(std::abs(ph.v[1]))));
    QVERIFY(qAbs(fc::nodeU(c, 2) - std::abs(ph.v[2])) < 0.003);
    QVERIFY(qAbs(fc::nodeU(c, 12) - std::abs(ph.v[2])) < 0.003);
    // section 2 (line 1-2) carries load 2 plus its line losses
    QVERIFY(qAbs(c.m_Pavg[1] - (ph.s[2].real() + std::norm(ph.i[2]) * 2.5)) < 0.001);
}

void TstLoadFlow::baranWu33()
{
    // Baran & Wu (1989) 33-bus feeder, 12.66 kV, loads 3715 kW + 2300 kvar;
    // published: real losses 202.7 kW, reactive 135.1 kvar, lowest voltage
    // 0.9131 pu at bus 18. Buses become nodes (bus b = node b - 1), lines are
    // brands with the branch R and X over 1 km, and each load sits behind a
    // zero-impedance transformer with its own tan phi, as energy over 30 days.
    // The feeder's energy and tan phi are those of the published head flow,
    // so the program must find the published loads again.
    struct Br { int from, to; double r, x, p, q; };
    const Br br[] = {
        {1, 2, 0.0922, 0.0470, 100, 60},   {2, 3, 0.4930, 0.2511, 90, 40},
        {3, 4, 0.3660, 0.1864, 120, 80},   {4, 5, 0.3811, 0.1941, 60, 30},
        {5, 6, 0.8190, 0.7070, 60, 20},    {6, 7, 0.1872, 0.6188, 200, 100},
        {7, 8, 0.7114, 0.2351, 200, 100},  {8, 9, 1.0300, 0.7400, 60, 20},
        {9, 10, 1.0440, 0.7400, 60, 20},   {10, 11, 0.1966, 0.0650, 45, 30},
        {11, 12, 0.3744, 0.1238, 60, 35},  {12, 13, 1.4680, 1.1550, 60, 35},
        {13, 14, 0.5416, 0.7129, 120, 80}, {14, 15, 0.5910, 0.5260, 60, 10},
        {15, 16, 0.7463, 0.5450, 60, 20},  {16, 17, 1.2890, 1.7210, 60, 20},
        {17, 18, 0.7320, 0.5740, 90, 40},  {2, 19, 0.1640, 0.1565, 90, 40},
        {19, 20, 1.5042, 1.3554, 90, 40},  {20, 21, 0.4095, 0.4784, 90, 40},
        {21, 22, 0.7089, 0.9373, 90, 40},  {3, 23, 0.4512, 0.3083, 90, 50},
        {23, 24, 0.8980, 0.7091, 420, 200}, {24, 25, 0.8960, 0.7011, 420, 200},
        {6, 26, 0.2030, 0.1034, 60, 25},   {26, 27, 0.2842, 0.1447, 60, 25},
        {27, 28, 1.0590, 0.9337, 60, 20},  {28, 29, 0.8042, 0.7006, 120, 70},
        {29, 30, 0.5075, 0.2585, 200, 600}, {30, 31, 0.9744, 0.9630, 150, 70},
        {31, 32, 0.3105, 0.3619, 210, 100}, {32, 33, 0.3410, 0.5302, 60, 40},
    };
    const double pubLossP = 202.68, pubLossQ = 135.14, pubVmin = 0.9131;

    fc::Case k;
    k.centre["unom"] = k.centre["umin"] = k.centre["umax"] = "12.66";
    k.trBrand("BW", 10000, 0, 0, 0, 0, "12.66");
    double sumP = 0, sumQ = 0;
    for (const Br &b : br) {
        const QString brand = QString("BW-%1").arg(b.to);
        k.lineBrand(brand, b.r, b.x);
        k.section(line(b.from - 1, b.to - 1, brand, 1));
        k.section(trans(b.to - 1, 100 + b.to, "BW",
                        {{"nagr", QString::number(b.p * 0.72, 'g', 12)},
                         {"ind_tg", "1"}, {"tg_tp", QString::number(b.q / b.p, 'g', 12)}}));
        sumP += b.p;
        sumQ += b.q;
    }
    QCOMPARE(sumP, 3715.0);
    QCOMPARE(sumQ, 2300.0);
    const double headP = (sumP + pubLossP) / 1000, headQ = (sumQ + pubLossQ) / 1000;
    k.centre["tg_zp"] = QString::number(headQ / headP, 'g', 12);
    k.feeder("1", headP * 720);
    k.write();

    CalcRadial c;
    run(c);
    const LossVector v = c.m_FidResults.value(0);
    QVERIFY(!v.isEmpty());

    // The same feeder on the phasor solver at the published loads.
    fc::Phasor ph;
    ph.parent.assign(33, 0);
    ph.z.assign(33, 0);
    ph.s.assign(33, 0);
    for (const Br &b : br) {
        ph.parent[b.to - 1] = b.from - 1;
        ph.z[b.to - 1] = {b.r, b.x};
        ph.s[b.to - 1] = {b.p / 1000, b.q / 1000};
    }
    ph.solve(12.66);
    const double phLoss = ph.losses().real() * 1000;
    const double phVmin = std::abs(ph.v[17]) / 12.66;
    // the phasor solution reproduces the published figures (data typed right)
    QVERIFY2(qAbs(phLoss - pubLossP) < 0.5, qPrintable(QString::number(phLoss)));
    QVERIFY2(qAbs(ph.losses().imag() * 1000 - pubLossQ) < 0.5,
             qPrintable(QString::number(ph.losses().imag() * 1000)));
    QVERIFY2(qAbs(phVmin - pubVmin) < 0.0002, qPrintable(QString::number(phVmin, 'f', 5)));

    // The program. Tolerances: its iteration stops when the power balance is
    // met to 0.1 kW and no voltage moves by more than 0.02 kV (0.0016 pu) in a
    // sweep; the sweep converges geometrically, so the voltages are within a
    // small part of that step and the losses, which go with the square of the
    // current, within a few tenths of a percent. We allow 0.5 % on the losses,
    // 2 kW on the loads and 0.001 pu on the lowest voltage.
    QVERIFY2(qAbs(v[17] - pubLossP) < 0.005 * pubLossP,
             qPrintable(QString("losses %1 kW").arg(v[17], 0, 'f', 3)));
    QVERIFY2(qAbs(v[15] - sumP) < 2, qPrintable(QString("loads %1 kW").arg(v[15], 0, 'f', 3)));
    double umin = 1e9;
    int at = -1;
    for (int b = 1; b < 33; ++b) {
        const double u = fc::nodeU(c, b);
        if (u < umin) {
            umin = u;
            at = b + 1;
        }
    }
    QCOMPARE(at, 18);
    qInfo("33-bus feeder: losses %.3f kW (phasor %.3f, published %.2f), loads %.3f kW, "
          "lowest voltage %.5f pu at bus %d (phasor %.5f, published %.4f)",
          v[17], phLoss, pubLossP, v[15], umin / 12.66, at, phVmin, pubVmin);
    QVERIFY2(qAbs(umin / 12.66 - pubVmin) < 0.001,
             qPrintable(QString("Vmin %1 pu").arg(umin / 12.66, 0, 'f', 5)));
    // value 14 in mode 1: the largest single-section drop; the feeder's
    // total drop (mode 0) is 1 - Vmin
    CalcRadial c0;
    c0.CalcUR("", 0, 0, 0, 0);
    QVERIFY(qAbs(c0.m_FidResults.value(0).value(14) - (1 - pubVmin) * 100) < 0.1);
    QVERIFY(!c.m_Log.join("\n").contains("не сошелся"));
}

void TstLoadFlow::balanceAfterConvergence_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<double>("enerp");
    QTest::newRow("energy loads") << "1,1,1" << 1500.0;
    QTest::newRow("proportional loads") << "3,3,3" << 1500.0;
    QTest::newRow("load factors") << "2,2,2" << 900.0;
    QTest::newRow("mixed") << "1,2,3" << 1800.0;
}

void TstLoadFlow::balanceAfterConvergence()
{
    // After convergence the loads plus all losses of the last sweep equal the
    // feeder's mean power, and reactive loads plus reactive losses its
    // reactive power: Pavg = sum P + sum(ku Px + dP) within 0.1 kW.
    QFETCH(QString, kinds);
    QFETCH(double, enerp);
    fc::Case k;
    k.lineBrand("L", 0.42, 0.4, 70, 2.7);
    k.trBrand("T4", 400, 3.4, 11, 1.05, 8);
    k.trBrand("T6", 630, 1.9, 7, 1.3, 12);
    k.feeder("1", enerp);
    const QStringList kk = kinds.split(',');
    k.section(line(0, 1, "L", 2));
    k.section(line(1, 2, "L", 1.5));
    k.section(line(2, 3, "L", 1));
    k.section(trans(1, 11, "T4", {{"tip_nagr", kk[0]}, {"nagr", kk[0] == "2" ? "0.7" : "200"}}));
    k.section(trans(2, 12, "T6", {{"tip_nagr", kk[1]}, {"nagr", kk[1] == "2" ? "0.6" : "400"}}));
    k.section(trans(3, 13, "T4", {{"tip_nagr", kk[2]}, {"nagr", kk[2] == "2" ? "0.5" : "300"}}));
    k.write();
    CalcRadial c;
    c.CalcUR("1", 2, 0, 0, 0);  // model stays in the object
    // redo the flow on the model left in the object to read its sums
    int tip = c.m_ZpTipRas;
    const CalcRadial::LoadModel m = CalcRadial::MeanLoadModel(tip, 0.5, 1.1, false, 0, 0);
    const double Pavg = enerp / 30 / 24;
    c.CollectSections("1");
    c.m_FidDays = 30;
    c.m_FidP = Pavg;
    c.m_FidKz = m.kz;
    c.m_FidTg = 0.5;
    c.OpenCatalogues();
    c.BuildBranches();
    int depth = 0;
    QVERIFY(!c.BuildTopology(depth));
    const CalcRadial::MeanFlow f = c.MeanLoadFlow(Pavg, 30, 0.5, m);
    QCOMPARE(f.state, 0);
    QVERIFY(f.converged);
    QVERIFY2(qAbs(Pavg - f.sums.PLoad - f.sums.dPloss) <= 0.0001,
             qPrintable(QString::number(Pavg - f.sums.PLoad - f.sums.dPloss)));
    QVERIFY(qAbs(Pavg * 0.5 - f.sums.QLoad - f.sums.dQ) <= 0.003);
    // the head flow is the sum of the branch flows: loads, losses, no-load
    QVERIFY(qAbs(c.m_NodePflow[0] - (f.sums.PLoad + f.sums.dPloss)) < 1e-9);
    QVERIFY(f.sums.dPline > 0 && f.sums.dPtr > 0 && f.sums.XXown > 0);
}

void TstLoadFlow::highVoltageMetering()
{
    // a transformer metered on the high-voltage side: its losses are shown in
    // its node arrays but stay out of the flows and the feeder sums
    fc::Case k;
    k.lineBrand("L", 1, 0.5);
    k.trBrand("T4", 400, 3.4, 11, 1.05, 8);
    k.feeder("1", 720);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T4", {{"nagr", "300"}, {"uchet_top", "1"}}));
    k.section(trans(1, 3, "T4", {{"nagr", "300"}}));
    k.write();
    CalcRadial c;
    run(c);
    const int n2 = c.NodeIndex(2), n3 = c.NodeIndex(3);
    QCOMPARE(c.m_NodedPmax[n2], 0.0);
    QVERIFY(c.m_NodedPavg[n2] > 1.0);  // computed and shown
    QVERIFY(c.m_NodedPmax[n3] > 1.0);
    // flow into node 2 is its load alone; node 3 adds its losses
    QVERIFY(qAbs(c.m_NodePflow[n2] - c.m_NodeP[n2]) < 1e-12);
    QVERIFY(c.m_NodePflow[n3] > c.m_NodeP[n3]);
    // the feeder's transformer no-load loss counts node 3 only: ku Px
    const double ku = std::pow(c.m_NodeU[c.NodeIndex(1)] / 10, 2) * 0.001;
    QVERIFY(qAbs(c.m_FidResults[0][20] - ku * 1.05 * 1000) < 1e-6);
}

void TstLoadFlow::collapse()
{
    // 50 MW through 5 Ohm at 10 kV: the first voltage below 5 kV ends the
    // feeder with the collapse message, state 2 and zero losses
    fc::Case k;
    k.lineBrand("L", 5, 5);
    k.trBrand("T0", 100000);
    k.feeder("1", 50 * 720);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T0", {{"nagr", "100"}}));
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    QVERIFY(c.m_Log.contains(
        "**** Потеря напряжения в фидере превышает 50%. Проверьте данные о нагрузках"));
    QCOMPARE(c.m_FidNames.value(0), QString("Ф-1<br>Ошибка расчета"));
    const LossVector v = c.m_FidResults.value(0);
    for (int j : {5, 6, 7, 8, 9, 10, 11, 14, 17, 18, 19, 20, 21})
        QCOMPARE(v[j], 0.0);
    QVERIFY(c.m_ErrCount > 0);
}

void TstLoadFlow::lowVoltageNetwork()
{
    // a 3 kV network with a 10 % drop keeps its drop (a fixed 10 kV^2 floor
    // would have replaced every voltage below 3.16 kV by the nominal one)
    fc::Case k;
    k.centre["unom"] = k.centre["umin"] = k.centre["umax"] = "3";
    k.lineBrand("L", 0.8, 0.4);
    k.trBrand("T0", 2000, 0, 0, 0, 0, "3");
    k.centre["tg_zp"] = "0.3";
    // 0.3 MW through 0.8 Ohm at 3 kV: drop about (0.24 + 0.036) / 3 = 0.092 kV
    k.feeder("1", 0.3 * 720);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T0", {{"nagr", "100"}}));
    k.write();
    CalcRadial c;
    run(c);
    const double P = 0.3, Q = 0.09, R = 0.8, X = 0.4, U = 3;
    const double u2 = std::sqrt(std::pow(U - (P * R + Q * X) / U, 2) + std::pow((P * X - Q * R) / U, 2));
    QVERIFY2(qAbs(fc::nodeU(c, 1) - u2) < 0.002, qPrintable(QString::number(fc::nodeU(c, 1))));
    QVERIFY(fc::nodeU(c, 1) < 2.95);
}

void TstLoadFlow::noLoadsForEnergy()
{
    // energy given, but the only transformer is switched off on its
    // low-voltage side: nothing carries the energy, so the feeder is not
    // calculated (a data message, no figures, nothing in a total)
    fc::Case k;
    k.lineBrand("L", 1, 0.5);
    k.trBrand("T4", 400, 3.4, 11, 1.05, 8);
    k.feeder("1", 720);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T4", {{"nagr", "300"}, {"podkn", "1"}}));
    k.write();
    CalcRadial c;
    run(c);
    QCOMPARE(c.m_Log.count("*** Задана энергия фидера 720.00 тыс.кВтч, но нет нагрузок, по "
                           "которым ее можно распределить. Фидер не рассчитывается"),
             1);
    QCOMPARE(c.m_FidOutcomes.size(), 1);
    QCOMPARE(c.m_FidOutcomes[0].state, calc::FeederState::NotCalculated);
    QVERIFY(c.m_FidOutcomes[0].reason.startsWith("задана энергия фидера 720.00 тыс. кВт·ч, но "
                                                 "нет нагрузок"));
    QVERIFY(c.m_FidNames.value(0).endsWith("<br>Не рассчитан, нет нагрузок"));
    QCOMPARE(c.m_FidResults.value(0), LossVector(kLossVectorSize, 0.0));
    QCOMPARE(c.CentreTotals().value(1), 0.0);
}

void TstLoadFlow::nonConvergence()
{
    // the load's own tan phi 5 cannot give the feeder's tan phi 0.1 (the
    // reactive factor stops at 0.1): the balance is not met and the log
    // names the feeder with what is left undone, the reactive imbalance
    fc::Case k;
    k.lineBrand("L", 1, 0.5);
    k.trBrand("T0", 10000);
    k.centre["tg_zp"] = "0.1";
    k.feeder("1", 720);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T0", {{"nagr", "700"}, {"ind_tg", "1"}, {"tg_tp", "5"}}));
    k.write();
    CalcRadial c;
    run(c);
    const QStringList hits = c.m_Log.filter("* Режим фидера Ф-1 не сошелся: ");
    QCOMPARE(hits.size(), 1);
    QVERIFY2(hits[0].startsWith("* Режим фидера Ф-1 не сошелся: небаланс Q = -0.")
                 && hits[0].endsWith(" Мвар"),
             qPrintable(hits[0]));
    QVERIFY(c.m_ErrCount > 0);
}

void TstLoadFlow::zeroEnergy()
{
    // no given energy: energy-given loads enter unscaled with fq 0.9, the
    // other groups are 0, and no non-convergence message is written
    fc::Case k;
    k.lineBrand("L", 1, 0.5);
    k.trBrand("T0", 1000);
    k.feeder("1", 0);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T0", {{"nagr", "72"}}));           // 0.1 MW
    k.section(trans(1, 3, "T0", {{"tip_nagr", "3"}}));        // proportional: 0
    k.write();
    CalcRadial c;
    run(c);
    QVERIFY(qAbs(c.m_NodeP[c.NodeIndex(2)] - 0.1) < 1e-12);
    QVERIFY(qAbs(c.m_NodeQ[c.NodeIndex(2)] - 0.1 * 0.5 * 0.9) < 1e-12);
    QCOMPARE(c.m_NodeP[c.NodeIndex(3)], 0.0);
    QVERIFY(c.m_Log.filter("не сошелся").isEmpty());
}

void TstLoadFlow::unreachedNode()
{
    // a node not joined to the supply shows voltage 0 after the flow
    fc::Case k;
    k.lineBrand("L", 1, 0.5);
    k.trBrand("T0", 1000);
    k.feeder("1", 720);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T0", {{"nagr", "72"}}));
    k.section(line(5, 6, "L", 1));
    k.write();
    CalcRadial c;
    run(c);
    QCOMPARE(fc::nodeU(c, 5), 0.0);
    QCOMPARE(fc::nodeU(c, 6), 0.0);
    // the section beyond it is shown disconnected with zeros
    QCOMPARE(c.m_NodeNames.value(3), QString("0"));
    QCOMPARE(c.m_Imax.value(2), 0.0);
}

void TstLoadFlow::sweepsAsLiteralScans()
{
    // The sweeps walk level buckets and match loads to nodes by index; the
    // plain way scans every node for every level and searches the loads.
    // On random feeders both give bit-identical node values.
    QRandomGenerator rnd(7);
    for (int round = 0; round < 20; ++round) {
        fc::Case k;
        k.lineBrand("L", 0.5, 0.35, 70, 2.7);
        k.trBrand("T", 400, 3.4, 11, 1.05, 8);
        k.feeder("1", 500 + rnd.bounded(2000));
        const int lines = 5 + rnd.bounded(40);
        for (int i = 1; i <= lines; ++i)
            k.section(line(int(rnd.bounded(i)), i, "L", 0.2 + rnd.generateDouble()));
        for (int t = 0; t < lines / 2 + 1; ++t)
            k.section(trans(1 + int(rnd.bounded(lines)), 500 + t, "T",
                            {{"tip_nagr", QString::number(1 + rnd.bounded(3))},
                             {"nagr", "0.7"},
                             {"uchet_top", rnd.bounded(5) == 0 ? "1" : "0"},
                             {"kbal", rnd.bounded(4) == 0 ? "1" : "0"}}));
        k.write();
        CalcRadial c;
        c.CalcUR("1", 2, 0, 0, 0);
        QVERIFY(c.m_Depth >= 1);
        QVERIFY(c.m_LevelStart.size() == c.m_Depth + 2);
        QCOMPARE(c.m_FidNames.value(0), QString("Ф-1"));

        QVector<double> loadP = c.m_LdP;
        for (double &p : loadP)
            p += 0.05;
        CalcRadial::FlowSums s;
        c.SetNodeLoads(loadP, 1.1, 0.9, 1.2, 0.8, s);
        const QVector<double> P = c.m_NodeP, Q = c.m_NodeQ;
        // literal node loads
        for (int n = 0; n < c.m_nNodes; ++n) {
            double p = 0, q = 0;
            for (int i = 0; i < c.m_LdNode.size(); ++i)
                if (c.m_LdNode[i] == c.m_NodeNo[n]) {
                    const double f = c.m_LdKind[i] == 2 ? 0.9 : (c.m_LdKind[i] == 3 ? 1.2 : 1.1);
                    p = loadP[i] * f;
                    q = loadP[i] * c.m_LdTg[i] * f * 0.8;
                }
            QCOMPARE(P[n], p);
            QCOMPARE(Q[n], q);
        }

        CalcRadial::FlowOptions o;
        o.uNom = o.uBase = 10;
        o.uRef = 10.2;
        o.A = 1.7;
        o.Z = 29000;
        o.days = 30;
        const QVector<double> U0 = c.m_NodeU;
        c.BackwardSweep(o, s);
        c.ForwardSweep(o, s);
        const QVector<double> U1 = c.m_NodeU, Pf = c.m_NodePflow, dW = c.m_NodedWp;

        // literal sweeps from the same voltages
        const int n = c.m_nNodes;
        QVector<double> U = U0, pf(n, 0.0), qf(n, 0.0), wp(n, 0.0);
        for (int L = c.m_Depth; L >= 1; --L)
            for (int i = 0; i < n; ++i) {
                if (c.m_NodeLevel[i] != L)
                    continue;
                const int b = c.m_NodeFeedBr[i], p = c.m_NodeParent[i];
                double ku = U[p] * U[p] / 100 * 0.001;
                const double px = c.m_NodePx[i], qx = c.m_NodeQx[i];
                pf[i] += c.m_NodeP[i];
                const double qc = U[i] * U[i] * c.m_BrB[b] * 0.001;
                qf[i] = c.m_NodeQ[i] + qf[i] - qc / 1000;
                const double s2 = pf[i] * pf[i] + qf[i] * qf[i];
                double dP = c.m_BrR[b] * s2 / (U[i] * U[i]);
                double dQ = c.m_BrX[b] * s2 / (U[i] * U[i]);
                wp[i] = (ku * px * 24000 + o.Z * dP) * o.days;
                if (c.m_NodeMeter[i] == "1") {
                    ku = dP = dQ = 0;
                } else {
                    pf[i] += ku * px + dP + c.m_BrIz[b];
                    qf[i] += ku * qx + dQ;
                }
                pf[p] += pf[i];
                qf[p] += qf[i];
            }
        for (int L = 1; L <= c.m_Depth; ++L)
            for (int i = 0; i < n; ++i) {
                if (c.m_NodeLevel[i] != L)
                    continue;
                const int b = c.m_NodeFeedBr[i];
                const double up = U[c.m_NodeParent[i]];
                const double du1 = (pf[i] * c.m_BrR[b] + qf[i] * c.m_BrX[b]) / up;
                const double du2 = (pf[i] * c.m_BrX[b] - qf[i] * c.m_BrR[b]) / up;
                U[i] = std::sqrt((up - du1) * (up - du1) + du2 * du2);
            }
        QCOMPARE(Pf, pf);
        QCOMPARE(dW, wp);
        QCOMPARE(U1, U);

        // the node losses left to one SweepLosses after the passes are
        // those the passes fill themselves, to the bit
        QVector<QVector<double> *> losses{&c.m_NodePxDown, &c.m_NodeQxDown, &c.m_NodedPmax,
                                          &c.m_NodedQmax,  &c.m_NodedPavg,  &c.m_NodedQavg,
                                          &c.m_NodedPxx,   &c.m_NodedQxx,   &c.m_NodedWp,
                                          &c.m_NodedWq,    &c.m_NodedWpxx,  &c.m_NodedWqxx};
        c.m_NodeU = U0;
        int budget = 3;
        QVERIFY(c.RunSweeps(o, budget, s) > 0);
        QVector<QVector<double>> filled;
        for (const QVector<double> *v : losses)
            filled << *v;
        const QVector<double> uFilled = c.m_NodeU;
        for (QVector<double> *v : losses)
            v->fill(-1.0);
        c.m_NodeU = U0;
        budget = 3;
        QVERIFY(c.RunSweeps(o, budget, s, false) > 0);
        QCOMPARE(c.m_NodeU, uFilled);
        QCOMPARE(*losses[2], QVector<double>(n, -1.0));  // left alone
        c.SweepLosses(o);
        for (int a = 0; a < losses.size(); ++a)
            for (int i = 0; i < n; ++i)
                if (c.m_NodeLevel[i] >= 1)
                    QCOMPARE(losses[a]->at(i), filled[a][i]);
    }
}

void TstLoadFlow::convergedOnEveryScale_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("unom");
    QTest::addColumn<int>("trIndex");
    QTest::addColumn<double>("excess");  // at the reactive floor, Mvar (nan: tan phi 0.5)
    const double none = std::nan("");
    // kind 0: a mix of all three kinds
    for (double unom : {10.0, 6.0})
        for (int kind : {1, 2, 3, 0}) {
            for (double p : {0.01, 0.02, 0.05, 0.2, 1.0, unom > 9 ? 5.0 : 3.0})
                QTest::addRow("%g kV, %g MW, kind %d", unom, p, kind)
                    << p << kind << unom << -1 << none;
            // light feeders on large transformers, whose no-load reactive
            // power takes most of the feeder's reactive energy: 6 x 63 kVA
            // for 0.029 MW, 6 x 160, 400, 1000 kVA for 0.1 and 0.2 MW
            const std::pair<double, int> large[] = {{0.029, 1}, {0.1, 2}, {0.2, 3}, {0.2, 4}};
            for (const auto &l : large)
                QTest::addRow("%g kV, %g MW on %g kVA, kind %d", unom, l.first,
                              cf::trBrands()[l.second].s, kind)
                    << l.first << kind << unom << l.second << none;
            // the reactive floor at its edges: the feeder's tan phi set so
            // that the loads at their least reactive power give a little
            // less than it asks (the factor just above the floor), or more
            // by 0.0001, 0.0019 (within the limit: met) and 0.0021 Mvar
            // (beyond it: the balance cannot be met)
            for (double e : {-0.0005, 0.0001, 0.0019, 0.0021})
                QTest::addRow("%g kV, 0.029 MW on 63 kVA, kind %d, excess %g", unom, kind, e)
                    << 0.029 << kind << unom << 1 << e;
        }
}

void TstLoadFlow::convergedOnEveryScale()
{
    // Feeders of 0.01 to 5 MW, every load kind and their mix: the losses and
    // the drop are those of the fully converged flow (energies within
    // 0.1 %, powers and drops within 0.2 %), light feeders as well as heavy
    // ones, those whose loads stop at their least reactive power as well, in
    // a run over the centre and in the feeder window's run alike; the log
    // names only a feeder whose reactive excess at the floor is beyond the
    // limit, and its fit outcome says so with the excess.
    QFETCH(double, p);
    QFETCH(int, kind);
    QFETCH(double, unom);
    QFETCH(int, trIndex);
    QFETCH(double, excess);
    fc::Case k;
    cf::centre(k, unom);
    const double umin = unom, umax = unom * 1.05;
    const cf::Net net = cf::feeder(k, "1", p, kind, unom, 30, trIndex);
    const double u1 = std::sqrt(0.3 * umin * umin + 0.7 * umax * umax);
    const double W = QString::number(p * 720, 'f', 6).toDouble();
    double tg = 0.5;
    if (!std::isnan(excess)) {
        // at the floor the loads' reactive power does not depend on the
        // feeder's tan phi: the head's is the excess over a tan phi of 0
        const cf::Flow atFloor = cf::solve(net, u1, W / 720, 0);
        QVERIFY(atFloor.ok && atFloor.qExcess > 0.004);
        tg = (atFloor.qExcess - excess) / (W / 720);
        k.fid.last()[attrFid.indexOf("tg_fid")] = QString::number(tg, 'g', 17);
    }
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    const LossVector v = c.m_FidResults.value(0);
    QCOMPARE(v.size(), kLossVectorSize);

    const cf::Flow r = cf::solve(net, u1, W / 720, tg);
    // a balance the rule's factors can meet (at the floor: the active one)
    QVERIFY(r.ok);
    QVERIFY2(r.fmin >= 0, qPrintable(QString::number(r.fmin)));
    if (!std::isnan(excess)) {
        QVERIFY2(std::abs(r.qExcess - qMax(0.0, excess)) < 1e-9, qPrintable(QString::number(r.qExcess)));
        QVERIFY(excess < 0 ? r.fq > 0.1 : r.fq == 0.1);
    }
    const double Z = (2 + 2) * 8000 * 1.02;  // fill factor 0.5 of the centre
    const std::array<double, 7> dev = cf::deviations(v, r, Z, u1);
    const QString text = QString("deviations in %: energies %1 %2 %3, powers %4 %5 %6, drop %7")
                             .arg(dev[0] * 100, 0, 'f', 3).arg(dev[1] * 100, 0, 'f', 3)
                             .arg(dev[2] * 100, 0, 'f', 3).arg(dev[3] * 100, 0, 'f', 3)
                             .arg(dev[4] * 100, 0, 'f', 3).arg(dev[5] * 100, 0, 'f', 3)
                             .arg(dev[6] * 100, 0, 'f', 3);
    qInfo("%s", qPrintable(text));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(dev[i] <= 0.001, qPrintable(text));
    for (int i = 3; i < 7; ++i)
        QVERIFY2(dev[i] <= 0.002, qPrintable(text));

    // met within the limit; beyond it the log and the fit outcome say so
    const bool met = r.qExcess <= 0.002;
    const QStringList hits = c.m_Log.filter("не сошелся");
    QCOMPARE(c.m_FidFits.size(), 1);
    const CalcRadial::FeederFit &fit = c.m_FidFits[0];
    QVERIFY(fit.fitted);
    QCOMPARE(fit.met, met);
    if (met) {
        QVERIFY2(hits.isEmpty(), qPrintable(c.m_Log.join("\n")));
    } else {
        QCOMPARE(hits, QStringList("* Режим фидера Ф-1 не сошелся: небаланс Q = -0.0021 Мвар"));
        QVERIFY(fit.undone.q && !fit.undone.p && !fit.undone.u);
        QVERIFY2(std::abs(fit.misQ + r.qExcess) < 1e-6, qPrintable(QString::number(fit.misQ)));
        QCOMPARE(fit.text(), QString("небаланс Q = -0.0021 Мвар"));
    }

    // the feeder window's run gives the same vector, its drop included
    CalcRadial one;
    one.CalcUR("1", 1, 0, 0, 0);
    QCOMPARE(one.m_FidResults.value(0), v);
}

QTEST_GUILESS_MAIN(TstLoadFlow)
#include "tst_loadflow.moc"
