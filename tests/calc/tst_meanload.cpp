// The mean-load feeder run: result vector, messages, 0.4 kV energy, write-back,
// per-section results, summary pages, and an end-to-end run on the demo.
#include "CalcFid04.h"
#include "CalcSession.h"
#include "FeederCase.h"
#include "HtmlReport.h"
#include "Table04.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

using fx::line;
using fx::trans;

namespace {
QString page(const QString &title)
{
    QFile f(reportPagePath(title));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // the heading's time of writing differs between two runs
    static const QRegularExpression stamp("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d");
    return QString::fromUtf8(f.readAll()).replace(stamp, "<время>");
}

// A small feeder: line 0-1, line 1-2, transformers 1-11 (400 kVA) and 2-12 (630 kVA).
void smallFeeder(fc::Case &k, const QString &nfid = "1", double enerp = 600,
                 QMap<QString, QString> more = {})
{
    k.feeder(nfid, enerp, more);
    k.section(line(0, 1, "AC-70", 2), nfid);
    k.section(line(1, 2, "AC-70", 1.5), nfid);
    k.section(trans(1, 11, "ТМ-400", {{"nagr", "200"}}), nfid);
    k.section(trans(2, 12, "ТМ-630", {{"nagr", "300"}}), nfid);
}

void brands(fc::Case &k)
{
    k.lin << QStringList{"AC-70", "70", "0", "0.42", "0.4", "2.7", "1", "265"}
          << QStringList{"AAB-95", "95", "1", "0.33", "0.08", "80", "1", "240"};
    k.trBrand("ТМ-400", 400, 3.4, 11, 1.05, 8);
    k.trBrand("ТМ-630", 630, 1.9, 7, 1.3, 12);
    k.trBrand("ТР-0", 0);
}

double cell(const QStringList &row, int c)
{
    return row.value(c).toDouble();
}

// The demo's 0.4 kV rows of one centre: plausible lines, totals that agree
// with their own cells, averages over the feeders that have lines.
void check04Rows(const CalcRadial &c)
{
    int feederRows = 0;
    double lines = 0, headSum = 0, fillSum = 0;
    int withLines = 0;
    for (const QStringList &r : c.m_Rows04) {
        const QString what = r.value(1);
        if (r.value(0) == "0") {
            // losses of a few per cent, voltage loss within 10 %
            QVERIFY2(cell(r, 17) > 0.5 && cell(r, 17) < 12, qPrintable(what));
            QVERIFY2(cell(r, 18) > 0 && cell(r, 18) < 10, qPrintable(what));
            QVERIFY2(cell(r, 12) > 0 && cell(r, 12) < 1.5, qPrintable(what));  // A/mm2
        } else if (r.value(0) == "1") {
            ++feederRows;
            // the feeder's loss share is taken of the energy in its own row
            if (cell(r, 13) > 0)
                QVERIFY2(qAbs(cell(r, 17) - cell(r, 14) / cell(r, 13) * 100) < 0.011,
                         qPrintable(what));
            else
                QCOMPARE(r.value(17), QString());
            if (cell(r, 3) > 0) {
                ++withLines;
                lines += cell(r, 3);
                headSum += cell(r, 7);
                fillSum += cell(r, 10);
            }
        }
    }
    const QStringList &centre = c.m_Rows04.last();
    QCOMPARE(centre.value(0), QString("2"));
    QVERIFY(feederRows > withLines);  // every demo centre has a feeder without lines
    QCOMPARE(cell(centre, 3), lines);
    QVERIFY(qAbs(cell(centre, 7) - headSum / withLines) < 0.006);
    QVERIFY(qAbs(cell(centre, 10) - fillSum / withLines) < 0.006);
}

bool allFinite(const CalcRadial &c)
{
    for (const LossVector &v : c.m_FidResults)
        for (double x : v)
            if (!std::isfinite(x))
                return false;
    for (double x : c.m_ZpTotals)
        if (!std::isfinite(x))
            return false;
    for (const QVector<double> *a :
         {&c.m_Umax, &c.m_Uavg, &c.m_dUmax, &c.m_dUavg, &c.m_Imax, &c.m_Iavg, &c.m_Kzmax,
          &c.m_Kzavg, &c.m_Pmax, &c.m_Qmax, &c.m_Pavg, &c.m_Qavg, &c.m_dPmax, &c.m_dQmax,
          &c.m_dPavg, &c.m_dQavg, &c.m_dPxx, &c.m_dQxx, &c.m_Wp, &c.m_Wq, &c.m_dWp, &c.m_dWq,
          &c.m_dWpxx, &c.m_dWqxx})
        for (double x : *a)
            if (!std::isfinite(x))
                return false;
    return true;
}

// The results of one feeder that a balance flag may change: its vector, the
// section arrays, the log and the section report.
struct FeederOutcome {
    LossVector v;
    QVector<QVector<double>> arrays;
    QStringList log;
    QString page;
};

FeederOutcome outcome(CalcRadial &c, const QString &pageTitle)
{
    FeederOutcome o;
    o.v = c.m_FidResults.value(0);
    for (const QVector<double> *a :
         {&c.m_Umax, &c.m_Uavg, &c.m_dUmax, &c.m_dUavg, &c.m_Imax, &c.m_Iavg, &c.m_Kzmax,
          &c.m_Kzavg, &c.m_Pmax, &c.m_Qmax, &c.m_Pavg, &c.m_Qavg, &c.m_dPmax, &c.m_dQmax,
          &c.m_dPavg, &c.m_dQavg, &c.m_dPxx, &c.m_dQxx, &c.m_Wp, &c.m_Wq, &c.m_dWp, &c.m_dWq,
          &c.m_dWpxx, &c.m_dWqxx})
        o.arrays << *a;
    o.log = c.m_Log;
    // the time the page was made is not a result
    o.page = page(pageTitle).remove(
        QRegularExpression(QStringLiteral(R"( \(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\))")));
    return o;
}
}  // namespace

class TstMeanLoad : public QObject
{
    Q_OBJECT
private slots:
    void vectorIdentities();
    void transitAndInsulation();
    void feederStates();
    void messages();
    void noFeeders_data();
    void noFeeders();
    void energy04_data();
    void energy04();
    void oneSectionFeeder();
    void writeBack();
    void writeBackNeverAfterPartialRead();
    void mergedCircuits();
    void sectionReport();
    void sectionReportNamesUnknownBrands();
    void balanceNotMetOnPage();
    void sectionMessages();
    void unloadedLineNoSignedZero();
    void largeSectionDrop();
    void lossesAboveSupply();
    void negativeMaximumVoltage();
    void logFile();
    void centreWithoutVoltages();
    void summary();
    void summaryGuards();
    void sessionSameResults();
    void demoEndToEnd();
    void emptyBalanceFlag();
    void emptyBalanceFlagDemo();
    void missingBrandsNamed();
    void unknownTypeIsAnEstimate();
    void centreTotals04FromUnrounded();
};

void TstMeanLoad::vectorIdentities()
{
    fc::Case k;
    brands(k);
    smallFeeder(k, "1", 600, {{"ras_doli", "3"}});
    k.f04 << fx::row(attrFid04, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", "1"},
                                 {"nazv", "Л1"}, {"tip_lin", "1"}, {"kol_vo", "2"},
                                 {"dlina", "0.8"}, {"f_faz", "50"}, {"k_zap", "0.4"},
                                 {"tg", "0.5"}});
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    QCOMPARE(c.m_FidResults.size(), 1);
    const LossVector v = c.m_FidResults[0];
    const double days = 30;
    QCOMPARE(v.size(), 24);
    QCOMPARE(v[0], 0.0);
    QCOMPARE(v[1], 600.0);
    QVERIFY(v[5] > 0 && v[6] > 0 && v[8] > 0 && v[12] > 0);
    QCOMPARE(v[7], v[5] + v[6]);
    QCOMPARE(v[10], v[8] + v[9]);
    QCOMPARE(v[11], v[5] + v[6] + v[8]);
    QCOMPARE(v[13], v[11] + v[12]);
    QCOMPARE(v[16], v[15] * v[3] / v[1]);
    QCOMPARE(v[19], v[17] + v[18]);
    QCOMPARE(v[21], v[19] + v[20]);
    QCOMPARE(v[22], v[12] * 1000 / (24 * days));  // kW, like 17 .. 21
    QCOMPARE(v[23], v[21] + v[22]);
    // energies are the powers over the period: 5 = Z dPline days / 1000, 8 = XX 24 days
    const double Z = (2 + 2) * 8160;  // kz 0.5 of the centre
    QVERIFY(qAbs(v[5] - Z * v[17] / 1000 * days * 0.001) < 1e-9);
    QVERIFY(qAbs(v[8] - v[20] / 1000 * 24 * days) < 1e-9);
    // ras_doli 3: the 0.4 kV energy is what is left after the losses
    QVERIFY(qAbs(v[3] - (600 - (v[7] + v[8]))) < 0.01);
    QCOMPARE(v[4], v[3]);  // one line with a length takes it all
}

void TstMeanLoad::transitAndInsulation()
{
    fc::Case k;
    brands(k);
    p_Iz = 1;
    k.feeder("1", 600);
    k.section(line(0, 1, "AAB-95", 1.2));
    k.section(trans(1, 11, "ТМ-400", {{"nagr", "200"}}));
    k.section(trans(1, 12, "ТР-0", {{"nagr", "100"}}));  // transit outlet
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    const LossVector v = c.m_FidResults[0];
    QCOMPARE(v[2], 100.0);
    // insulation of 1.2 km of 95 mm2 cable at 10 kV: 1.2 * 990 / 8 640 000 MW
    QVERIFY(qAbs(v[9] - 1.2 * 990 / 8640000 * 24 * 30) < 1e-9);
    QCOMPARE(v[10], v[8] + v[9]);

    p_tranz = 1;
    CalcRadial c2;
    c2.CalcUR("", 0, 0, 0, 0);
    QCOMPARE(c2.m_FidResults[0][2], 0.0);
}

void TstMeanLoad::feederStates()
{
    fc::Case k;
    brands(k);
    smallFeeder(k, "1", 600, {{"podkl", "30"}});                // out of service
    smallFeeder(k, "2", 600, {{"podkl", "10"}, {"sost", "1"}});  // composite
    k.feeder("3", 100);                                          // no node 0
    k.section(line(5, 6, "AC-70", 1), "3");
    k.section(line(6, 7, "AC-70", 1), "3");
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    QCOMPARE(c.m_FidNames, (QStringList{"Ф-1 Отключен", "Ф-2 Составной Отключен 10.00 дней",
                                        "Ф-3<br>Неверная информация об участках"}));
    QCOMPARE(c.m_FidKeys, (QStringList{"1,1,1,1", "1,1,1,2", "1,1,1,3"}));
    QCOMPARE(c.m_FidSost, (QVector<int>{0, 1, 0}));
    QCOMPARE(c.m_FidResults.size(), 3);
    QCOMPARE(c.m_FidResults[0], LossVector(24, 0.0));
    QCOMPARE(c.m_FidResults[2], LossVector(24, 0.0));
    QVERIFY(c.m_FidResults[1][5] > 0);
    QVERIFY(c.m_Log.contains("* Фидер отключен"));
    QVERIFY(c.m_Log.contains("**** Дана неверная информация об участках фидера"));
    // composite feeders stay out of the centre's value 1
    QCOMPARE(c.m_ZpTotals[1], 0.0);
    QCOMPARE(c.m_ZpTotals[5], c.m_FidResults[1][5]);
}

void TstMeanLoad::messages()
{
    fc::Case k;
    brands(k);
    // tg 2.5, and 4000 thousand kWh in 30 days: 5.56 MW on 1030 kVA
    smallFeeder(k, "1", 4000, {{"ind_tg", "1"}, {"tg_fid", "2.5"}});
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    const QStringList &log = c.m_Log;
    QCOMPARE(log.value(0), QString("================================= ПС Тест ================== "));
    QCOMPARE(log.value(1), QString("--------------------- Ф-1 --------------------- "));
    QVERIFY(log.contains("** Заданный тангенс по фидеру превышает 2"));
    const int i = log.indexOf(" ** При заданной энергии средняя загрузка тр-ров фидера более 100%.");
    QVERIFY(i > 0);
    QCOMPARE(log.value(i + 1),
             QString("     Проверьте данные о мощности трансформаторов и расчетном периоде"));

    // no-load estimate: 20 kvar of no-load against a tiny given reactive energy
    fc::Case k2;
    brands(k2);
    smallFeeder(k2, "1", 0.001, {{"ind_tg", "1"}, {"tg_fid", "0.1"}});
    k2.write();
    CalcRadial c2;
    c2.CalcUR("", 0, 0, 0, 0);
    const double qxx = 30 * 20 * 24.0;  // U1 = Unom
    const int j = c2.m_Log.indexOf(" * Оценочные реактивные потери ХХ в фидере составляют "
                                   + QString::number(qxx, 'f', 2) + ", а заданный отпуск "
                                   + QString::number(0.001 * 0.1 * 1000, 'f', 2) + " квар*ч");
    QVERIFY2(j > 0, qPrintable(c2.m_Log.join("\n")));
    QCOMPARE(c2.m_Log.value(j + 1), QString(" Расчет был произведен с учетом фактических "
                                            "реактивных потерь. Расчетный тангенс=9.99"));
}

void TstMeanLoad::noFeeders_data()
{
    QTest::addColumn<QString>("nfid");
    QTest::addColumn<int>("mode");
    QTest::newRow("centre without feeders") << "" << 0;
    QTest::newRow("feeder key that does not exist") << "7" << 1;
}

void TstMeanLoad::noFeeders()
{
    QFETCH(QString, nfid);
    QFETCH(int, mode);
    fc::Case k;
    brands(k);
    if (mode == 1)
        smallFeeder(k);
    else
        smallFeeder(k, "1", 600, {{"nzp", "2"}});
    k.write();
    CalcRadial c;
    c.CalcUR(nfid, mode, 1, 1, 1);
    QVERIFY(c.m_Log.contains("Для ЦП ПС Тест не заведены фидера"));
    QVERIFY(c.m_FidNames.isEmpty() && c.m_FidResults.isEmpty());
    QCOMPARE(c.m_ZpTotals.size(), 24);
    if (mode == 1) {
        // no report from an empty name list; the box goes through the seam
        QVERIFY(page("Потери по фидеру ").isEmpty());
        QCOMPARE(k.env.ui.count("viewer"), 0);
        QVERIFY(k.env.ui.has("notice", "Для ЦП ПС Тест не заведены фидера"));
    } else {
        QCOMPARE(k.env.ui.count("notice"), 0);
    }
}

void TstMeanLoad::energy04_data()
{
    QTest::addColumn<QString>("rasDoli");
    QTest::addColumn<QString>("ener04");
    QTest::addColumn<QString>("dola04");
    QTest::addColumn<int>("tranz");
    QTest::addColumn<QString>("expect");  // "avail", "given" or a number
    QTest::addColumn<bool>("warned");
    QTest::newRow("ras_doli 1: stored ener04") << "1" << "300" << "0" << 0 << "300" << false;
    QTest::newRow("ras_doli 2: share of W") << "2" << "0" << "25" << 0 << "150" << false;
    QTest::newRow("ras_doli 2 capped by what is left") << "2" << "0" << "100" << 0 << "avail" << false;
    QTest::newRow("ras_doli 2, transit ignored: ener04") << "2" << "120" << "25" << 1 << "120" << false;
    QTest::newRow("ras_doli 3: what is left") << "3" << "10" << "0" << 0 << "avail" << false;
    QTest::newRow("ras_doli 3, transit ignored: ener04") << "3" << "10" << "0" << 1 << "10" << false;
    QTest::newRow("ener04 above the rest") << "1" << "900" << "0" << 0 << "avail" << true;
    QTest::newRow("just above the rest: no message") << "1" << "rest+2" << "0" << 0 << "avail" << false;
}

void TstMeanLoad::energy04()
{
    QFETCH(QString, rasDoli);
    QFETCH(QString, ener04);
    QFETCH(QString, dola04);
    QFETCH(int, tranz);
    QFETCH(QString, expect);
    QFETCH(bool, warned);
    // first the losses of the feeder with 0.4 kV energy 0
    double avail = 0;
    {
        fc::Case k0;
        brands(k0);
        smallFeeder(k0);
        k0.write();
        CalcRadial c0;
        c0.CalcUR("", 0, 0, 0, 0);
        avail = 600 - c0.m_FidResults[0][11] - 0;  // no transit, Ltot = 5 + 6 + 8 + 9
    }
    fc::Case k;
    brands(k);
    p_tranz = tranz;
    if (ener04 == "rest+2")
        ener04 = QString::number(avail + 2, 'f', 3);
    smallFeeder(k, "1", 600, {{"ras_doli", rasDoli}, {"ener04", ener04}, {"dola04", dola04}});
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    const double e = c.m_FidResults[0][3];
    const double want = expect == "avail" ? avail : expect.toDouble();
    QVERIFY2(qAbs(e - want) < 1e-6, qPrintable(QString("%1 vs %2").arg(e).arg(want)));
    const bool msg = !c.m_Log.filter(" *** Заданная энергия, отпущенная в сеть 0.4кВ = ").isEmpty();
    QCOMPARE(msg, warned);
    if (warned) {
        const int i = c.m_Log.indexOf(" *** Заданная энергия, отпущенная в сеть 0.4кВ = 900.00 "
                                      "превышает расчетное значение = "
                                      + QString::number(avail, 'f', 2));
        QVERIFY(i > 0);
        QCOMPARE(c.m_Log.value(i + 1), QString(" Расчет потерь будет произведен по расчетному значению"));
    }
}

void TstMeanLoad::oneSectionFeeder()
{
    // one section row: no energy for the load flow, value 1 is still enerp,
    // and a positive 0.4 kV energy is reported against a supply of 0
    fc::Case k;
    brands(k);
    k.feeder("1", 50, {{"ener04", "20"}});
    k.section(line(0, 1, "AC-70", 1));
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    const LossVector v = c.m_FidResults[0];
    QCOMPARE(v[1], 50.0);
    QCOMPARE(v[3], 20.0);
    QVERIFY(c.m_Log.contains(" ** Энергия отпущенная в сеть 0.4кВ = 20.00 превышает отпуск в "
                             "фидер = 0.00"));
    // the 0.4 kV calculation's warnings reach the log (no 0.4 kV line here)
    QVERIFY(c.m_Log.contains("...*** Не задана сеть 0,4 кВ для расчета потерь."));
}

void TstMeanLoad::writeBack()
{
    fc::Case k;
    brands(k);
    smallFeeder(k, "1", 600, {{"ras_doli", "3"}, {"ener04", "1"}, {"dola04r", "1"}});
    smallFeeder(k, "2", 600, {{"ras_doli", "3"}, {"ener04", "1"}, {"dola04r", "1"}});
    k.write();
    const QString fider = k.env.path("fider.xml"), bak = k.env.path("fider.bak");
    QFile::remove(bak);
    {
        CalcRadial c;
        c.CalcUR("", 0, 0, 0, 0);
        const TableRows rows = ReadShablonXML("fider", attrFid, "FIDER");
        const LossVector v = c.m_FidResults[0];
        QCOMPARE(rows[0][attrFid.indexOf("ener04")], QString::number(v[3], 'f', 3));
        QCOMPARE(rows[0][attrFid.indexOf("dola04r")], QString::number(v[3] / 600 * 100, 'f', 2));
        QCOMPARE(rows[1][attrFid.indexOf("ener04")], QString::number(v[3], 'f', 3));
        QVERIFY(QFile::exists(bak));  // written once, atomically with its backup
    }
    // unchanged data: the texts match and the table is not rewritten
    QFile::remove(bak);
    const QByteArray before = k.env.readFile("fider.xml");
    {
        CalcRadial c;
        c.CalcUR("", 0, 0, 0, 0);
    }
    QVERIFY(!QFile::exists(bak));
    QCOMPARE(k.env.readFile("fider.xml"), before);
    // a load correction factor other than 1: never rewritten
    k.fid[0][attrFid.indexOf("ener04")] = "5";
    k.write();
    QFile::remove(bak);
    pk_Nagr = 1.1;
    {
        CalcRadial c;
        c.CalcUR("", 0, 0, 0, 0);
    }
    QVERIFY(!QFile::exists(bak));
    QVERIFY(k.env.readFile("fider.xml").contains("ener04=\"5\""));
}

void TstMeanLoad::writeBackNeverAfterPartialRead()
{
    fc::Case k;
    brands(k);
    smallFeeder(k, "1", 600, {{"ras_doli", "3"}});
    smallFeeder(k, "2", 600, {{"ras_doli", "3"}});
    k.write();
    QByteArray xml = k.env.readFile("fider.xml");
    const int cut = xml.lastIndexOf("<FIDER");
    xml = xml.left(cut) + "<FIDER npes=\"1\" broken";
    k.env.writeFile("fider.xml", xml);
    k.env.ui.clear();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    QCOMPARE(c.m_FidResults.size(), 1);  // the rows before the error
    QCOMPARE(k.env.readFile("fider.xml"), xml);
    QVERIFY(!c.m_FiderDirty);
}

void TstMeanLoad::mergedCircuits()
{
    // two parallel lines 0-1: one branch of two circuits; the section values
    // are per circuit
    fc::Case k;
    brands(k);
    k.feeder("1", 1440);
    k.section(line(0, 1, "AC-70", 2));
    k.section(line(0, 1, "AC-70", 2));
    k.section(trans(1, 2, "ТМ-630", {{"nagr", "300"}}));
    k.write();
    CalcRadial c;
    c.CalcUR("1", 2, 0, 0, 0);
    QCOMPARE(c.m_Pavg.size(), 3);
    const int n1 = c.NodeIndex(1);
    const double A = 2;  // kz 0.5
    for (int s : {0, 1}) {
        QCOMPARE(c.m_Pavg[s], c.m_NodePflow[n1]);
        QVERIFY(qAbs(c.m_Pmax[s] - c.m_NodePflow[n1] * 1000 / 2 * A) < 1e-9);  // head section
        QVERIFY(qAbs(c.m_dPavg[s] - c.m_NodedPavg[n1] / 2) < 1e-12);
        QVERIFY(qAbs(c.m_dWp[s] - c.m_NodedWp[n1] / 2) < 1e-9);
        const double S = std::hypot(c.m_NodePflow[n1], c.m_NodeQflow[n1]);
        const double upmax = c.m_ZpUmax;  // supply node: U1 = Umax = 10
        QVERIFY(qAbs(c.m_Imax[s] - S / upmax * 577 * A / 2) < 1e-9);
        QVERIFY(qAbs(c.m_Iavg[s] - c.m_Imax[s] / A) < 1e-12);
        QVERIFY(qAbs(c.m_Kzmax[s] - 0.4 * c.m_Imax[s] / 70) < 1e-12);
    }
    QCOMPARE(c.m_NodeNames, (QVector<QString>{"0", "1", "1", "2"}));
    QCOMPARE(c.m_UchKeys.size(), 3);
    // m_Umax: node entries, then one per section; the transformer's is on its
    // low-voltage side
    QCOMPARE(c.m_Umax.size(), c.m_nNodes + 3);
    QVERIFY(c.m_Umax.last() < 1 && c.m_Umax.last() > 0.3);
    QVERIFY(allFinite(c));
}

void TstMeanLoad::sectionReport()
{
    fc::Case k;
    brands(k);
    k.feeder("1", 600, {{"name", "Ф<1>"}});
    k.section(line(0, 1, "AC-70", 2));
    k.section(trans(1, 11, "ТМ-400", {{"nagr", "200"}, {"podkn", "1"}}));
    k.section(trans(1, 12, "ТМ-630", {{"nagr", "300"}}));
    k.section(line(1, 3, "AC-70", 1, {{"podkt", "1"}}));
    k.section(line(1, 4, "AC-70", 1, {{"podkt", ""}}));   // neither 0 nor 1
    k.section(line(8, 9, "AC-70", 1, {{"podkt", "0"}}));  // not reached
    k.write();
    CalcRadial c;
    c.CalcUR("1", 1, 1, 1, 1);
    const QString p = page("Информация по участкам фидера Ф<1>");
    QVERIFY(!p.isEmpty());
    QVERIFY(p.contains("Расчетный период: Январь 2026 (Расчет по коэффициенту заполнения, "
                       "режим максимальных нагрузок)"));
    QVERIFY(p.contains("<td align='center'>ЭСО-Отключен по НН</td>"));
    QCOMPARE(p.count("ЭСО-Отключен</td>"), 3);
    QCOMPARE(p.count("<tr BGCOLOR = '#99DD99'>"), 4);
    QCOMPARE(p.count("<tr BGCOLOR = '#DDDDDD'>"), 2);
    QVERIFY(p.contains("Ф&lt;1&gt;"));
    // disconnected rows: zeros and node name "0"
    QCOMPARE(c.m_NodeNames, (QVector<QString>{"0", "1", "11", "12", "0", "0", "0"}));
    for (int s : {3, 4, 5})
        QCOMPARE(c.m_Imax[s], 0.0);
    // the summary of the feeder and the 0.4 kV page were written as well
    QVERIFY(!page("Потери по фидеру Ф<1>").isEmpty());
    QVERIFY(!page("Потери в сети 0.4 кВ по фидеру Ф<1>").isEmpty());
    QVERIFY(allFinite(c));
}

void TstMeanLoad::unloadedLineNoSignedZero()
{
    // a short cable beyond which nothing is connected: its charging gives a
    // reactive flow and a voltage rise that round to zero, shown as "0.00"
    // (not "-0.00") like any other zero
    fc::Case k;
    brands(k);
    k.feeder("1", 600);
    k.section(line(0, 1, "AC-70", 2));
    k.section(trans(1, 11, "ТМ-630", {{"nagr", "300"}}));
    k.section(line(1, 5, "AAB-95", 0.0002));
    k.write();
    CalcRadial c;
    c.CalcUR("1", 1, 1, 1, 1);
    const QString p = page("Информация по участкам фидера Ф-1");
    QVERIFY(!p.isEmpty());
    // the line's computed values are negative and round to zero
    QVERIFY(c.m_Qmax.value(2) < 0 && c.m_Qmax.value(2) > -0.005);
    QVERIFY(c.m_dUavg.value(2) < 0 && c.m_dUavg.value(2) > -0.0025);
    static const QRegularExpression signedZero(">-0(\\.0+)?<");
    QVERIFY2(!p.contains(signedZero), qPrintable(p.mid(p.indexOf(signedZero) - 200, 400)));
    QVERIFY(p.contains(">0.00<"));
}

void TstMeanLoad::sectionReportNamesUnknownBrands()
{
    // sections whose brand the books lack carry no losses: the page says so
    // beside the log
    fc::Case k;
    brands(k);
    k.feeder("1", 600);
    k.section(line(0, 1, "AC-70", 2));
    k.section(trans(1, 2, "", {{"name", "Новый тр-р"}, {"nagr", "100"}}));
    k.section(line(1, 3, "AC-<XX>", 1, {{"name", "Новая линия"}}));
    k.section(trans(3, 4, "ТМ-400", {{"nagr", "200"}}));
    k.section(line(1, 5, "НЕТ", 1, {{"podkt", "1"}}));  // off: no losses anyway
    k.write();
    CalcRadial c;
    c.CalcUR("1", 1, 1, 1, 1);
    QCOMPARE(c.m_Log.filter("задана неверная марка").size(), 3);
    const QString p = page("Информация по участкам фидера Ф-1");
    QVERIFY(!p.isEmpty());
    QCOMPARE(p.count("ЭСО-неверная марка</td>"), 2);
    QVERIFY2(p.contains("Потери не рассчитаны: марки нет в справочнике (2): "
                        "трансформатор «Новый тр-р» 1-2 (марка не задана); "
                        "участок «Новая линия» 1-3 (марка «AC-&lt;XX&gt;»)"),
             qPrintable(p.right(600)));
    QVERIFY(!p.contains("«НЕТ»"));
    // no losses in those two sections, losses in the others
    QCOMPARE(c.m_dPmax.value(1), 0.0);
    QCOMPARE(c.m_dPmax.value(2), 0.0);
    QVERIFY(c.m_dPmax.value(0) > 0);
    QVERIFY(c.m_dPmax.value(3) > 0);
    QVERIFY(allFinite(c));
}

void TstMeanLoad::balanceNotMetOnPage()
{
    // Consumers whose given energies (100 + 52.64 thousand kWh, 0.212 MW)
    // exceed the feeder's (72.72, a mean of 0.101 MW), beside a load by
    // rated power: that group goes to 0 and the energy group keeps nearly
    // its own, so loads and losses cannot meet the feeder's energy. The log
    // names the imbalance, the feeder's section page says the same, and the
    // fit outcome holds it as numbers: the feeder's mean power less the
    // loads and losses its vector shows.
    fc::Case k;
    brands(k);
    k.feeder("1", 72.72);
    k.section(line(0, 1, "AC-70", 2));
    k.section(trans(1, 11, "ТМ-400", {{"tip_nagr", "1"}, {"nagr", "100"}}));
    k.section(trans(1, 12, "ТМ-630", {{"tip_nagr", "1"}, {"nagr", "52.64"}}));
    k.section(trans(1, 13, "ТМ-400", {{"tip_nagr", "3"}}));
    smallFeeder(k, "2");  // met: no remark on its page
    k.write();
    CalcRadial c;
    c.CalcUR("1", 1, 1, 1, 1);
    const QStringList hits = c.m_Log.filter("не сошелся");
    QCOMPARE(hits.size(), 1);
    QVERIFY2(hits[0].startsWith("* Режим фидера Ф-1 не сошелся: небаланс P = -0.09"),
             qPrintable(hits[0]));
    const QString said = hits[0].mid(hits[0].indexOf(": ") + 2);
    QCOMPARE(c.m_FidFits.size(), 1);
    const CalcRadial::FeederFit &fit = c.m_FidFits[0];
    QVERIFY(fit.fitted && !fit.met && fit.undone.p);
    QCOMPARE(fit.text(), said);
    const LossVector &v = c.m_FidResults[0];
    // the loads keep most of their 212 kW: 193 kW against the mean of 101 kW
    QVERIFY2(v[15] > 180 && v[15] < 212, qPrintable(QString::number(v[15])));
    const double left = 72.72 / 720 * 1000 - v[15] - (v[17] + v[18] + v[20]);
    QVERIFY2(std::abs(fit.misP * 1000 - left) < 1e-6, qPrintable(QString::number(left)));
    QVERIFY(std::abs(fit.misP - fit.undone.misP) < 1e-15);

    const QString p = page("Информация по участкам фидера Ф-1");
    QVERIFY2(p.contains("Баланс фидера не сведен (режим не сошелся): " + said
                        + ". Нагрузки участков с потерями не равны отпуску в фидер, результаты "
                          "приближенные."),
             qPrintable(p.right(700)));

    CalcRadial met;
    met.CalcUR("2", 1, 1, 1, 1);
    QVERIFY(met.m_FidFits.value(0).met && met.m_FidFits.value(0).fitted);
    const QString q = page("Информация по участкам фидера Ф-2");
    QVERIFY(!q.isEmpty() && !q.contains("не сведен") && !q.contains("не сошелся"));
}

void TstMeanLoad::sectionMessages()
{
    // 2 MW through 35 mm2 and a 400 kVA transformer
    fc::Case k;
    brands(k);
    k.lin << QStringList{"AC-35", "35", "0", "0.8", "0.4", "0", "1", "175"};
    k.feeder("1", 2 * 720);
    k.section(line(0, 1, "AC-35", 1));
    k.section(trans(1, 2, "ТМ-400", {{"nagr", "300"}}));
    k.write();
    CalcRadial c;
    c.CalcUR("1", 2, 0, 0, 0);
    const double A = 2;
    const QString density = "* Средняя плотность тока на участке 0 -1 более "
                            + QString::number(c.m_Imax[0] / 35 / A, 'f', 1) + " A/мм2";
    const QString loading = "* Средняя расчетная загрузка тр-ра 1 -2 равна "
                            + QString::number(c.m_Kzmax[1] * 100 / A, 'f', 1) + "%";
    QVERIFY2(c.m_Log.contains(density), qPrintable(c.m_Log.join("\n")));
    QVERIFY(c.m_Log.contains(loading));
    QVERIFY(c.m_Imax[0] / 35 > 3);
    QVERIFY(c.m_Kzmax[1] > 1);
    // the transformer's section voltage is on its low-voltage side
    QVERIFY(qAbs(c.m_Umax.last() - 0.04 * fc::nodeU(c, 2)) < 1e-12);
}

void TstMeanLoad::largeSectionDrop()
{
    // a centre run far above its nominal voltage lets one section lose more
    // than 50 % of the nominal voltage without a collapse
    fc::Case k;
    brands(k);
    k.centre["umin"] = k.centre["umax"] = "19";
    k.lineBrand("L", 5, 5);
    k.trBrand("T0", 100000);
    k.feeder("1", 13.5 * 720);
    k.section(line(0, 1, "L", 1));
    k.section(trans(1, 2, "T0", {{"nagr", "300"}}));
    k.write();
    CalcRadial c;
    c.CalcUR("1", 1, 0, 0, 0);
    double top = 0;
    for (double d : c.m_dUavg)
        top = qMax(top, d);
    QVERIFY2(top > 50, qPrintable(QString::number(top)));
    QVERIFY(c.m_Log.contains("**** Потери напряжения достигают " + QString::number(top, 'g', 6)
                             + " %. Проверьте информацию о нагрузках"));
    // the feeder's drop is still the one from the supply to its farthest node
    const double farthest = qMin(fc::nodeU(c, 1), fc::nodeU(c, 2));
    QVERIFY2(qAbs(c.m_FidResults[0][14] - (19 - farthest) / 19 * 100) < 1e-9,
             qPrintable(QString::number(c.m_FidResults[0][14])));
}

void TstMeanLoad::lossesAboveSupply()
{
    // value 11 above the feeder's energy: " ** Потери в сети = ..." (not counted)
    fc::Case k;
    brands(k);
    k.trBrand("TX", 100, 0, 0, 800, 0);  // 800 kW of no-load loss
    k.feeder("1", 100);
    k.section(line(0, 1, "AC-70", 1));
    k.section(trans(1, 2, "TX", {{"tip_nagr", "3"}}));
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    const LossVector v = c.m_FidResults[0];
    QVERIFY(v[11] > 100);
    QVERIFY(c.m_Log.contains(" ** Потери в сети = " + QString::number(v[11], 'f', 2)
                             + " превышают отпуск в фидер = 100.00"));
}

void TstMeanLoad::negativeMaximumVoltage()
{
    // fill factor 0.01: A = 100, so a drop of a few tenths of a kV gives a
    // negative maximum-regime voltage at the sending end of the second line;
    // its current is then 0, never inf or nan
    fc::Case k;
    brands(k);
    k.centre["k_zapol"] = "0.01";
    k.feeder("1", 1.5 * 720);
    k.section(line(0, 1, "AC-70", 3));
    k.section(line(1, 2, "AC-70", 1));
    k.section(trans(2, 3, "ТМ-630", {{"nagr", "300"}}));
    k.write();
    CalcRadial c;
    c.CalcUR("1", 1, 1, 1, 0);
    QVERIFY(c.m_ZpUmax - (c.m_U1 - fc::nodeU(c, 1)) * 100 <= 0);
    QCOMPARE(c.m_Imax.value(1), 0.0);
    QVERIFY(allFinite(c));
    const QString p = page("Информация по участкам фидера Ф-1");
    QVERIFY(!p.isEmpty());
    QVERIFY(!p.contains("nan") && !p.contains("inf"));
}

void TstMeanLoad::logFile()
{
    // the log is written and shown only when an error was counted
    fc::Case k;
    brands(k);
    smallFeeder(k);
    k.write();
    {
        CalcRadial c;
        c.CalcUR("", 0, 0, 0, 1);
        QCOMPARE(c.m_ErrCount, 0);
        QVERIFY(!k.env.ui.has("viewer", "Ошибки при расчете потерь.log"));
    }
    k.fid[0][attrFid.indexOf("tg_fid")] = "2.5";
    k.fid[0][attrFid.indexOf("ind_tg")] = "1";
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 1);
    QVERIFY(c.m_ErrCount > 0);
    QVERIFY(k.env.ui.has("viewer", "Ошибки при расчете потерь.log"));
    const QString log = QString::fromUtf8(k.env.readFile("Ошибки при расчете потерь.log"));
    QCOMPARE(log, c.m_Log.join("\n") + "\n");
}

void TstMeanLoad::centreWithoutVoltages()
{
    // a centre without its voltages: no load flow, zero results, the feeder
    // marked, and the constructor's message counted for the log
    fc::Case k;
    brands(k);
    k.centre["unom"] = "";
    smallFeeder(k);
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 1, 0, 1);
    QCOMPARE(c.m_FidNames, QStringList{"Ф-1<br>Ошибка расчета"});
    QCOMPARE(c.m_FidResults.value(0), LossVector(24, 0.0));
    QVERIFY(c.m_ErrCount > 0);
    QVERIFY(k.env.ui.has("viewer", "Ошибки при расчете потерь.log"));
    QVERIFY(allFinite(c));
}

void TstMeanLoad::summary()
{
    fc::Case k;
    brands(k);
    smallFeeder(k, "1", 600);
    smallFeeder(k, "2", 400, {{"sost", "1"}});
    smallFeeder(k, "3", 300, {{"podkl", "31"}});
    k.centre["ener_stor"] = "50";
    k.write();
    pT_RES = -5;
    pr_Bal = 1;
    pk_Nagr = 1.2;
    CalcRadial c;
    c.CalcUR("", 0, 1, 0, 0);
    const LossVector &T = c.m_ZpTotals;
    QCOMPARE(T[0], 50.0);
    QCOMPARE(T[1], 600 * 1.2);  // the composite feeder is left out
    for (int j : {2, 5, 8, 11, 13, 15, 17, 22, 23})
        QCOMPARE(T[j], c.m_FidResults[0][j] + c.m_FidResults[1][j] + c.m_FidResults[2][j]);
    QCOMPARE(T[14], 0.0);
    const QString p = page("Потери в сети 3-20 кВ ЦП ПС Тест");
    QVERIFY(p.contains("Температура -5.0, Расчет без учета балансовой принадлежности , "
                       "Коэффициент коррекции нагрузки 1.20</h3></caption>"));
    QVERIFY(p.contains("<tr BGCOLOR = '#99CC99'>"));
    QVERIFY(p.contains("<td align='center'>Ф-3 Отключен</td></tr>"));  // name only
    QVERIFY(p.contains("<td align='center'>Ф-2 Составной</td>"
                       "<td align='center' style='white-space:nowrap'>480.000</td>"));
    QVERIFY(!p.contains("nan") && !p.contains("inf"));
    // 0.4 kV: the centre row follows the feeder rows
    QCOMPARE(c.m_Rows04.last().value(0), QString("2"));
    QCOMPARE(c.m_Rows04.last().value(1), QString("Всего по ПС Тест"));
    QVERIFY(!page("Потери в сети 0.4 кВ ЦП ПС Тест").isEmpty());

    // mode 1: value 14 of the totals is the feeder's
    CalcRadial c1;
    c1.CalcUR("1", 1, 1, 0, 0);
    QCOMPARE(c1.m_ZpTotals[14], c1.m_FidResults[0][14]);
    QVERIFY(c1.m_ZpTotals[14] > 0);
    QVERIFY(!page("Потери по фидеру Ф-1").isEmpty());
}

void TstMeanLoad::summaryGuards()
{
    // report flag 0: no page, but totals and the 0.4 kV centre row; a centre
    // whose feeders carry no energy shows no nan or inf
    fc::Case k;
    brands(k);
    smallFeeder(k, "1", 600, {{"sost", "1"}});
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 0, 0, 0);
    QVERIFY(page("Потери в сети 3-20 кВ ЦП ПС Тест").isEmpty());
    QCOMPARE(c.m_Rows04.last().value(0), QString("2"));
    QCOMPARE(c.m_ZpTotals[1], 0.0);
    c.m_ReportFlag = 1;
    c.m_Rows04.clear();
    c.SaveHtml("ПС Тест", 0, 1, " (x)");
    const QString p = page("Потери в сети 3-20 кВ ЦП ПС Тест");
    QVERIFY(!p.isEmpty());
    QVERIFY(!p.contains("nan") && !p.contains("inf"));
    // no feeder totals: the averaged columns are empty
    const QStringList centre = c.m_Rows04.last();
    // its 18 cells, then the unrounded values of cells 3-18 for the totals above
    QCOMPARE(centre.size(), 19 + 16);
    for (int col = 3; col <= 18; ++col) {
        QCOMPARE(centre[col], QString());
        QCOMPARE(calc::exact04(centre, col), 0.0);
    }
}

void TstMeanLoad::sessionSameResults()
{
    // a session shares the table reads between centres and writes fider once
    fc::Case k;
    brands(k);
    smallFeeder(k, "1", 600, {{"ras_doli", "3"}});
    smallFeeder(k, "2", 700, {{"ras_doli", "3"}, {"nzp", "2"}});
    QMap<QString, QString> c2 = k.centre;
    c2["nzp"] = "2";
    k.write();
    TableRows zp = ReadShablonXML("zentr", attrZP, "ZP");
    zp << fx::row(attrZP, c2);
    saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zp);
    const QByteArray fider0 = k.env.readFile("fider.xml");

    QVector<LossVector> plain, shared;
    for (const QString &zpKey : QStringList{"1", "2"}) {
        NZP = zpKey;
        CalcRadial c;
        c.CalcUR("", 0, 0, 0, 0);
        plain += c.m_FidResults;
    }
    const QByteArray fiderPlain = k.env.readFile("fider.xml");
    k.env.writeFile("fider.xml", fider0);
    {
        CalcSession session;
        for (const QString &zpKey : QStringList{"1", "2"}) {
            NZP = zpKey;
            CalcRadial c;
            c.CalcUR("", 0, 0, 0, 0);
            shared += c.m_FidResults;
        }
        QCOMPARE(k.env.readFile("fider.xml"), fider0);  // not yet written
    }
    QCOMPARE(shared, plain);
    const TableRows a = ReadShablonXML("fider", attrFid, "FIDER");
    k.env.writeFile("fider.xml", fiderPlain);
    const TableRows b = ReadShablonXML("fider", attrFid, "FIDER");
    QCOMPARE(a, b);
}

void TstMeanLoad::demoEndToEnd()
{
    TestEnv env;
    env.copyDemo();
    if (!QFileInfo::exists(env.path("uch_fid.xml")))
        QSKIP("no demo working directory");
    QDir(env.path()).mkpath("html");
    TmRas = 31;
    pk_Nagr = 1;
    pT_RES = -8.5;
    p_Iz = 1;
    NamePeriod = "Январь 2025";
    const TableRows zentr = ReadShablonXML("zentr", attrZP, "ZP");
    const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    QCOMPARE(zentr.size(), 3);
    int feeders = 0;
    const QString firstKey = fider[0].mid(0, 4).join(",");
    LossVector firstInCentre;
    for (const QStringList &z : zentr) {
        NPES = z[0];
        NRES = z[1];
        NZP = z[2];
        CalcRadial c;
        c.CalcUR("", 0, 1, 0, 1);
        if (c.m_FidKeys.contains(firstKey))
            firstInCentre = c.m_FidResults.value(c.m_FidKeys.indexOf(firstKey));
        QVERIFY(c.m_FidResults.size() > 0);
        QCOMPARE(c.m_FidNames.size(), c.m_FidResults.size());
        QCOMPARE(c.m_FidKeys.size(), c.m_FidResults.size());
        QVERIFY(allFinite(c));
        for (int j = 2; j < 24; ++j) {
            double sum = 0;
            for (const LossVector &v : c.m_FidResults)
                sum += v[j];
            QVERIFY(qAbs(c.m_ZpTotals[j] - (j == 14 ? 0.0 : sum)) < 1e-9);
        }
        for (const LossVector &v : c.m_FidResults) {
            if (v[1] <= 0)
                continue;
            // losses are a plausible part of the energy
            QVERIFY(v[11] >= 0 && v[11] < 0.2 * v[1]);
            QVERIFY(v[14] >= 0 && v[14] < 20);
        }
        QVERIFY(c.m_Log.filter("не сошелся").isEmpty());
        QVERIFY(!page("Потери в сети 3-20 кВ ЦП " + c.m_ZpName).isEmpty());
        feeders += c.m_FidResults.size();
        check04Rows(c);
    }
    QCOMPARE(feeders, fider.size());
    // the 0.4 kV energies were written back once, after a complete read
    const TableRows after = ReadShablonXML("fider", attrFid, "FIDER");
    QCOMPARE(after.size(), fider.size());

    // the feeder window and the regime display on the first feeder
    NPES = fider[0][0];
    NRES = fider[0][1];
    NZP = fider[0][2];
    CalcRadial c1;
    c1.CalcUR(fider[0][3], 1, 1, 1, 1);
    QVERIFY(!page("Информация по участкам фидера " + c1.m_FidNames.value(0)).isEmpty());
    // the feeder's own page and the centre's give the same figures, the
    // voltage loss too: the drop from the bus to the farthest node in % of
    // the supply voltage, not the largest drop of one section
    QCOMPARE(c1.m_FidResults.value(0), firstInCentre);
    double farthest = c1.m_U1;
    for (int n = 1; n < c1.m_nNodes; ++n)
        if (c1.m_NodeLevel[n] >= 0)
            farthest = qMin(farthest, c1.m_NodeU[n]);
    qInfo("feeder %s: voltage loss %.3f %%", qPrintable(firstKey), firstInCentre.value(14));
    QVERIFY(qAbs(firstInCentre.value(14) - (c1.m_U1 - farthest) / c1.m_U1 * 100) < 1e-9);
    double largestSection = 0;
    for (double d : c1.m_dUavg)
        largestSection = qMax(largestSection, d);
    qInfo("largest section drop %.3f %%", largestSection);
    QVERIFY(largestSection < firstInCentre.value(14) - 0.05);
    const QString duCell = "<td align='center' style='white-space:nowrap'>"
                           + QString::number(firstInCentre.value(14), 'f', 3) + "</td>";
    QVERIFY(page("Потери по фидеру " + c1.m_FidNames.value(0)).contains(duCell));
    QVERIFY(page("Потери в сети 3-20 кВ ЦП " + zentr[0][3]).contains(duCell));
    CalcRadial c2;
    c2.CalcUR(fider[0][3], 2, 0, 0, 0);
    QVERIFY(c2.m_FidResults.isEmpty());
    QCOMPARE(c2.m_UchKeys.size(), c2.m_nSec);
    QCOMPARE(c2.m_Imax.size(), c2.m_nSec);
    QCOMPARE(c2.m_NodeNames.size(), c2.m_nSec + 1);
    QCOMPARE(c2.m_Umax.size(), c2.m_nNodes + c2.m_nSec);
    QCOMPARE(c2.m_Uavg.size(), c2.m_nNodes + c2.m_SecOff.count("1"));
    QVERIFY(allFinite(c2));
}

void TstMeanLoad::emptyBalanceFlag()
{
    // An empty kbal is shown as an unticked "На балансе потребителя": the
    // section is the company's, exactly as with "0"; "1" is the consumer's.
    auto run = [](const QString &lineBal, const QString &trBal) {
        fc::Case k;
        brands(k);
        k.feeder("1", 600, {{"ras_doli", "3"}});
        k.section(line(0, 1, "AC-70", 2));
        k.section(line(1, 2, "AC-70", 1.5, {{"kbal", lineBal}}));
        k.section(trans(1, 11, "ТМ-400", {{"nagr", "200"}}));
        k.section(trans(2, 12, "ТМ-630", {{"nagr", "300"}, {"kbal", trBal}}));
        k.write();
        CalcRadial c;
        c.CalcUR("1", 1, 1, 1, 1);
        return outcome(c, "Информация по участкам фидера Ф-1");
    };
    const FeederOutcome own = run("0", "0");
    QVERIFY(!own.page.isEmpty());
    QCOMPARE(own.page.count(">ЭСО</td>"), 4);
    for (const auto &bal : {QStringList{"", "0"}, QStringList{"0", ""}, QStringList{"", ""}}) {
        const FeederOutcome e = run(bal[0], bal[1]);
        QCOMPARE(e.v, own.v);
        QCOMPARE(e.arrays, own.arrays);
        QCOMPARE(e.log, own.log);
        QCOMPARE(e.page, own.page);
    }

    // the line 1-2 (section 1) on the consumer's balance: its losses leave
    // the company's line losses, the flow stays the same
    const FeederOutcome line1 = run("1", "0");
    QCOMPARE(line1.arrays, own.arrays);
    QCOMPARE(line1.page.count(">Абонент</td>"), 1);
    const double dW = own.arrays[20][1];   // m_dWp of the line, kWh
    const double dP = own.arrays[14][1];   // m_dPavg of the line, kW
    QVERIFY(dW > 0 && dP > 0);
    QVERIFY(qAbs(own.v[5] - line1.v[5] - dW / 1000) < 1e-9);
    QVERIFY(qAbs(own.v[17] - line1.v[17] - dP) < 1e-9);
    QCOMPARE(line1.v[6], own.v[6]);
    QCOMPARE(line1.v[8], own.v[8]);

    // the transformer 2-12 (section 3): its load and no-load losses leave the
    // company's, its load counts as the consumer's
    const FeederOutcome tr1 = run("0", "1");
    QCOMPARE(tr1.page.count(">Абонент</td>"), 1);
    const double dWxx = own.arrays[22][3] / 1000;       // m_dWpxx, thousand kWh
    const double dWload = own.arrays[20][3] / 1000 - dWxx;
    QVERIFY(dWxx > 0 && dWload > 0);
    QVERIFY(qAbs(own.v[8] - tr1.v[8] - dWxx) < 1e-9);
    QVERIFY(qAbs(own.v[6] - tr1.v[6] - dWload) < 1e-9);
    QCOMPARE(tr1.v[5], own.v[5]);
    QVERIFY(tr1.v[3] < own.v[3]);  // its energy is not the network's 0.4 kV energy
}

void TstMeanLoad::emptyBalanceFlagDemo()
{
    // A line and a transformer drawn in the scheme editor of demo ф.10-01
    // (АС-50, 1.25 km from node 27 to a new node 43, ТМ-250/10 from 43 to
    // 44) stored with kbal "" give the same results as the same sections
    // typed with "0".
    auto run = [](const QString &bal) {
        TestEnv env;
        fc::demoRun(env);
        TableRows uch = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
        const QMap<QString, QString> keys{{"npes", "1"}, {"nres", "1"}, {"nzp", "1"},
                                          {"nfid", "1"}};
        QMap<QString, QString> l = keys;
        l.insert({{"name", "Новая линия"}, {"nyzln", "27"}, {"nyzlk", "43"}, {"tip_el", "1"},
                  {"kod_el", "АС-50"}, {"dl", "1.25"}, {"podkt", "0"}, {"kbal", bal},
                  {"key", "900001"}});
        uch << fx::row(attrUchFid, l);
        QMap<QString, QString> t = keys;
        t.insert({{"name", "Новая ТП"}, {"nyzln", "43"}, {"nyzlk", "44"}, {"tip_el", "2"},
                  {"kod_el", "ТМ-250/10"}, {"tip_nagr", "3"}, {"podkt", "0"}, {"podkn", "0"},
                  {"ind_tg", "0"}, {"kbal", bal}, {"key", "900002"}});
        uch << fx::row(attrUchFid, t);
        saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch, true);
        NPES = NRES = NZP = "1";
        CalcRadial c;
        c.CalcUR("1", 1, 1, 1, 1);
        return outcome(c, "Информация по участкам фидера " + c.m_FidNames.value(0));
    };
    const FeederOutcome typed = run("0");
    const FeederOutcome drawn = run("");
    QVERIFY(!typed.page.isEmpty());
    QCOMPARE(drawn.v, typed.v);
    QCOMPARE(drawn.arrays, typed.arrays);
    QCOMPARE(drawn.page, typed.page);
    qInfo("line losses: drawn %.4f, typed %.4f thousand kWh", drawn.v[5], typed.v[5]);
}

void TstMeanLoad::missingBrandsNamed()
{
    // "AC-70" renamed in the wire book and "ТМ-630" gone from the
    // transformer book: the log names every section that still uses them,
    // switched off or not, under its feeder, in both methods
    fc::Case k;
    brands(k);
    k.lin[0][0] = "AC-70 (новая)";
    k.tr.removeAt(1);
    smallFeeder(k, "1", 600);
    smallFeeder(k, "2", 600);
    k.section(line(2, 3, "AC-70", 1, {{"podkt", "1"}}), "2");
    k.section(trans(3, 13, "ТМ-630", {{"podkt", "1"}}), "2");
    k.section(line(2, 4, "AAB-95", 1, {{"podkt", "1"}}), "2");  // in the book: not named
    k.write();
    const QStringList feeder1{"--------------------- Ф-1 --------------------- ",
                              "*** задана неверная марка AC-70 в ветви 0 -1",
                              "*** задана неверная марка AC-70 в ветви 1 -2",
                              "*** задана неверная марка ТМ-630 в ветви 2 -12"};
    const QStringList feeder2{"--------------------- Ф-2 --------------------- ",
                              "*** задана неверная марка AC-70 в ветви 0 -1",
                              "*** задана неверная марка AC-70 в ветви 1 -2",
                              "*** задана неверная марка ТМ-630 в ветви 2 -12",
                              "*** задана неверная марка AC-70 в отключенном участке 2 -3",
                              "*** задана неверная марка ТМ-630 в отключенном участке 3 -13"};
    for (bool graph : {false, true}) {
        CalcRadial c;
        if (graph) {
            QStringList flat{"1"};
            for (int h = 0; h < 24; ++h)
                flat << "1";
            saveShablonXML("grafiki", CalcRadial::GraphColumns(), "nomgr", "grafiki",
                           TableRows{flat}, true);
            QCOMPARE(c.CalcGraf("", 0, 0, 0, 1), 0);
        } else {
            QCOMPARE(c.CalcUR("", 0, 0, 0, 1), 0);
            QCOMPARE(c.m_ErrCount, 8);
        }
        const int i1 = c.m_Log.indexOf(feeder1[0]), i2 = c.m_Log.indexOf(feeder2[0]);
        QVERIFY(i1 > 0 && i2 > i1);
        QCOMPARE(c.m_Log.mid(i1, 4), feeder1);
        QCOMPARE(c.m_Log.mid(i2, 6), feeder2);
        QCOMPARE(c.m_Log.filter("неверная марка").size(), 8);
        // the log is written and shown
        const QString log = QString::fromUtf8(k.env.readFile("Ошибки при расчете потерь.log"));
        QVERIFY(log.contains(feeder2.last()));
        k.env.writeFile("Ошибки при расчете потерь.log", QByteArray());
    }
}

void TstMeanLoad::unknownTypeIsAnEstimate()
{
    // a transformer type the book lacks counts as 1000 kVA and takes its share
    // of the feeder's load as one: the arithmetic stays, and the feeder's and
    // the centre's pages mark the figures as estimates and name the element
    fc::Case k;
    brands(k);
    k.feeder("1", 600);
    k.section(line(0, 1, "AC-70", 2));
    k.section(trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}}));
    k.section(trans(1, 3, "ТМ-100/10х", {{"tip_nagr", "3"}, {"name", "ТП-104"}}));
    k.feeder("2", 400);
    k.section(line(0, 1, "AC-70", 2), "2");
    k.section(trans(1, 2, "ТМ-400", {{"tip_nagr", "3"}}), "2");
    k.write();
    CalcRadial c;
    c.CalcUR("1", 1, 1, 1, 0);
    // the mean loads as given out by rated power: 1000 : 400
    QCOMPARE(c.m_LdP.size(), 2);
    QVERIFY(qAbs(c.m_LdP[1] / c.m_LdP[0] - 1000.0 / 400.0) < 1e-12);
    QCOMPARE(c.m_SumS, 1400.0);
    QCOMPARE(c.m_FidOutcomes.size(), 1);
    QCOMPARE(c.m_FidOutcomes[0].gaps.size(), 1);
    QVERIFY(c.m_FidOutcomes[0].estimate && c.m_FidOutcomes[0].calculated());
    const calc::BrandGap g = c.m_FidOutcomes[0].gaps[0];
    QVERIFY(g.transformer);
    QCOMPARE(g.name, QString("ТП-104"));
    QCOMPARE(g.brand, QString("ТМ-100/10х"));
    QCOMPARE(calc::brandGapText(g), QString("трансформатор «ТП-104» 1-3, марки «ТМ-100/10х» нет "
                                            "в справочнике: принят 1000 кВА"));
    const QString note = "фидер «Ф-1»: трансформатор «ТП-104» 1-3, марки «ТМ-100/10х» нет в "
                         "справочнике: принят 1000 кВА";
    const QString feederPage = page("Потери по фидеру Ф-1");
    QVERIFY(feederPage.contains(">Ф-1 (оценка)</td>"));
    QVERIFY(feederPage.contains("принят мощностью 1000 кВА по умолчанию"));
    QVERIFY2(feederPage.contains(note), qPrintable(feederPage.right(800)));

    // the centre: the feeder and the centre are marked, the other feeder not
    CalcRadial centre;
    centre.CalcUR("", 0, 1, 0, 0);
    const QString centrePage = page("Потери в сети 3-20 кВ ЦП ПС Тест");
    QVERIFY(centrePage.contains(">Ф-1 (оценка)</td>"));
    QVERIFY(centrePage.contains(">Ф-2</td>"));
    QVERIFY(centrePage.contains(">ПС Тест (оценка)</td>"));
    QVERIFY(centrePage.contains(note));
    QVERIFY(!centrePage.contains("фидер «Ф-2»"));
    const QString page04 = page("Потери в сети 0.4 кВ ЦП ПС Тест");
    QVERIFY(page04.contains("Всего по Ф-1 (оценка)"));
    QVERIFY(page04.contains("Всего по ПС Тест (оценка)"));
    QVERIFY(!page04.contains("Всего по Ф-2 (оценка)"));
    QVERIFY(page04.contains(note));
}

void TstMeanLoad::centreTotals04FromUnrounded()
{
    // three feeders, each with one 0.4 kV line 0.004 km long with branches
    // of 0.0035 km: each feeder's total prints 0.00 (left empty), the
    // centre's 0.012 and 0.0105 km, "0.01" both, not the sum of the texts
    fc::Case k;
    brands(k);
    for (const QString nfid : {"1", "2", "3"}) {
        smallFeeder(k, nfid, 600);
        k.f04 << fx::row(attrFid04, {{"npes", "1"}, {"nres", "1"}, {"nzp", "1"}, {"nfid", nfid},
                                     {"nazv", "Л" + nfid}, {"tip_lin", "1"}, {"kol_vo", "1"},
                                     {"dlina", "0.004"}, {"dlina3f", "0.0035"},
                                     {"f_faz", "50"}, {"k_zap", "0.4"}, {"tg", "0.5"}});
    }
    k.write();
    CalcRadial c;
    c.CalcUR("", 0, 1, 0, 0);
    int feeders = 0;
    for (const QStringList &r : c.m_Rows04)
        if (r.value(0) == "1") {
            ++feeders;
            QCOMPARE(r.value(4), QString());
            QCOMPARE(r.value(5), QString());
        }
    QCOMPARE(feeders, 3);
    const QStringList centre = c.m_Rows04.last();
    QCOMPARE(centre.value(0), QString("2"));
    QCOMPARE(centre.value(3), QString("3"));
    QCOMPARE(centre.value(4), QString("0.01"));
    QCOMPARE(centre.value(5), QString("0.01"));
}

QTEST_GUILESS_MAIN(TstMeanLoad)
#include "tst_meanload.moc"
