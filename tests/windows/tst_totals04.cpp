// Totals of the 0.4 kV pages of a district and an enterprise run, cell by
// cell: every line row as the formulas of the 0.4 kV losses give it, worked
// out here from the lines' data, and every total (feeder, centre, district,
// enterprise) the rounded sum of the unrounded values of what it totals. On
// the demo, one quantity prints one figure on every page.
#include "DemoMonth.h"
#include "PageRows.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <array>
#include <cmath>

namespace {

using Cells = std::array<double, 19>;  // cells 3 .. 18 of a 0.4 kV row

struct Line04 {
    QString name;
    int type = 1, n = 1;
    double L = 0, L3 = 0, L1 = 0, F = 35, dn = 0, dr = 0, kz = 0.5, tg = 0.5, wp = 0;
};

struct Feeder04 {
    QString name;
    QVector<Line04> lines;
};

struct Centre04 {
    QString name;
    QVector<Feeder04> feeders;
};

// One line by the formulas of the 0.4 kV network losses: its energy is its
// given energy (every line of these feeders has one and the feeder's 0.4 kV
// energy exceeds their sum, so none is scaled), days in service, air
// temperature t.
Cells lineCells(const Line04 &l, double days, double t)
{
    Cells c{};
    const double n = l.n, W = l.wp;
    const double Kt = 1 + 0.004 * (t - 20);
    const double L3eq = l.L + 0.44 * l.L3;
    const double Leq = L3eq + 0.22 * l.L1;
    const double Kf = (2 * l.kz + 1) / (3 * l.kz);
    const double Jlim = std::floor(1 / std::sqrt(n) + 4);
    const double kd = 1 - l.dn;
    const double B = Kf * (7.78 - 2.67 * l.dr - 1.48 * l.dr * l.dr) * (0.14 * l.dr + 1.25)
                     * (1 + l.tg * l.tg) * (W * kd) * (W * kd) / l.F / days / n / n * Kt;
    double dW = Leq * B, dW3 = L3eq * B;
    double J = W * 63.38 * std::sqrt(1 + l.tg * l.tg) / n / days / l.F;
    double dU0 = (1 - 0.5 * l.dr) * (W * kd / n / n / days / 24 / l.kz)
                 * (0.333 * (l.L1 + l.L3) + l.L) * (1.1 - 0.2 / n) * Kt;
    if (J > Jlim)
        dU0 *= Jlim / J;
    const double x = (l.type == 2 || l.type == 4) ? 32 / l.F : 32 / l.F + 0.4 * l.tg;
    double dU = l.type <= 2 ? x * dU0 / 0.38 / 0.0038 : x * dU0 / 0.22 / 0.0022;
    dU = std::min(dU, 100.0);
    if (l.type > 2) {
        dW *= 3;
        dW3 *= 3;
        J *= 1.73;
    }
    if (J > Jlim) {
        dW *= (Jlim / J) * (Jlim / J);
        dW3 *= (Jlim / J) * (Jlim / J);
    }
    if (dW > W)
        dW = W;
    dW3 = std::min(dW3, dW);
    c = {0, 0, 0, n, l.L, l.L3, l.L1, l.F, l.dn, l.dr, l.kz, l.tg, J, W, dW, dW3, dW - dW3,
         dW / W * 100, dU};
    return c;
}

// A total of rows: sums (3-6, 13-16), means over the rows with lines (7-12;
// a feeder's total weighs its lines by their count, n weights), the losses
// in % of the energy, the largest voltage loss.
Cells total(const QVector<Cells> &rows, bool weighByCount)
{
    Cells t{};
    double weight = 0;
    for (const Cells &r : rows) {
        const double w = weighByCount ? r[3] : 1.0;
        weight += w;
        for (int c = 3; c <= 16; ++c)
            t[c] += (c >= 7 && c <= 12) ? w * r[c] : r[c];
        t[18] = std::max(t[18], r[18]);
    }
    for (int c = 7; c <= 12; ++c)
        t[c] /= weight;
    t[17] = t[14] / t[13] * 100;
    return t;
}

int decimals(int c)
{
    return c == 3 ? 0 : (c >= 13 && c <= 16 ? 3 : 2);
}

QString fixed(double v, int d)
{
    QString s = QString::number(v, 'f', d);
    if (s.startsWith('-') && s.count('0') == s.size() - 2)  // "-0.00"
        s.remove(0, 1);
    return s;
}

// The texts of cells 1 .. 18 of a row: a line row shows every number, a
// total leaves a zero empty; the energy share of a district's or
// enterprise's total without energy is "0".
QStringList texts(const QString &name, const QString &type, const Cells &v, bool line)
{
    QStringList out{name, type};
    for (int c = 3; c <= 18; ++c) {
        const QString t = fixed(v[c], decimals(c));
        out << (line || t != fixed(0, decimals(c)) ? t : QString());
    }
    return out;
}

const char *typeName(int type)
{
    static const char *names[] = {"ВЛ380", "КЛ380", "ВЛ220", "КЛ220"};
    return names[type - 1];
}

using pagerows::page;
using pagerows::rows;

// A district of three centres of three feeders, each feeder with its 0.4 kV
// lines of random data (given energies only).
QVector<Centre04> writeModel(double t)
{
    QRandomGenerator rnd(20250131);
    auto real = [&](double lo, double hi) { return lo + (hi - lo) * rnd.generateDouble(); };
    auto text = [](double v) { return QString::number(v, 'g', 12); };
    QVector<Centre04> centres;
    TableRows zentr, fider, uch, f04;
    for (int z = 1; z <= 3; ++z) {
        Centre04 centre{"ЦП-" + QString::number(z), {}};
        zentr << QStringList{"1", "1", QString::number(z), centre.name, "",
                             "0", "0.4", "10", "10.5", "10.2", "0.6", "1.1", "0.3", "1", "1", ""};
        for (int f = 1; f <= 3; ++f) {
            const QString nfid = QString::number(f);
            Feeder04 feeder{"Ф-" + QString::number(z) + QString::number(f), {}};
            double given = 0;
            const int count = 6 + rnd.bounded(8);
            for (int k = 1; k <= count; ++k) {
                Line04 l;
                l.name = "Л-" + QString::number(k);
                l.type = 1 + rnd.bounded(4);
                l.n = 1 + rnd.bounded(3);
                l.L = real(0.05, 2.5);
                l.L3 = real(0, 1.2);
                l.L1 = real(0, 0.8);
                l.F = QVector<double>{25, 35, 50, 70, 95}[rnd.bounded(5)];
                l.dn = real(0, 0.3);
                l.dr = real(0, 1);
                l.kz = real(0.3, 0.8);
                l.tg = real(0.2, 0.9);
                l.wp = real(0.5, 25);
                given += l.wp;
                feeder.lines << l;
                f04 << QStringList{"1", "1", QString::number(z), nfid, QString::number(k), l.name,
                                   "", QString::number(l.type), QString::number(l.n), text(l.L),
                                   text(l.L3), text(l.L1), text(l.F), text(l.dn), text(l.dr),
                                   text(l.kz), text(l.tg), text(l.wp)};
            }
            // the feeder's own 0.4 kV energy well above its lines' given energies;
            // a feeder its transformer carries (one not calculated has no 0.4 kV rows)
            fider << QStringList{"1", "1", QString::number(z), nfid, feeder.name, "", "0",
                                 "1000.000", QString::number(2 * given, 'f', 3), "1", "0.4",
                                 "0.6", "0.3", "80", "", "0", "0", "0", "0", "0", "0", "1.1"};
            uch << QStringList{"1", "1", QString::number(z), nfid, "Голова", "", "0", "1", "1",
                               "AC-70", "2", "1", "0", "0.4", "0", "0", "0", "0", "0", "0", "0",
                               "1"}
                << QStringList{"1", "1", QString::number(z), nfid, "ТП", "", "1", "2", "2",
                               "ТМ-630", "", "3", "0", "0.4", "0", "0", "0", "0", "0", "0", "0",
                               "2"};
            centre.feeders << feeder;
        }
        centres << centre;
    }
    QDir(Lorva_PATH).mkpath("html");
    bool ok = saveShablonXML("kat_lin", attrL, "Wire", "net10_WireInfo",
                             {{"AC-70", "70", "0", "0.42", "0.38", "", "1", "265"}});
    ok &= saveShablonXML("kat_tr", attrTR, "Trans", "net10_TransInfo",
                         {{"ТМ-630", "6300", "1.9", "7", "1.3", "12", "10", "0.4", "", ""}});
    ok &= saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "ПЭС Т"}});
    ok &= saveShablonXML("res", attrRES, "RES", "net10_RES",
                         {{"1", "1", "Район Т", "", "1", text(t)}});
    ok &= saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zentr);
    ok &= saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider);
    ok &= saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch);
    ok &= saveShablonXML("fider04", attrFid04, "FID04", "net10_Fid04", f04);
    if (!ok)
        return {};
    return centres;
}

// Compares rows of a page with the rows expected, every cell.
bool sameRows(const QVector<QStringList> &got, const QVector<QStringList> &want, QString *why)
{
    int cellsDiffering = 0;
    QStringList first;
    for (int i = 0; i < std::max(got.size(), want.size()); ++i) {
        const QStringList g = got.value(i), w = want.value(i);
        for (int c = 0; c < std::max(g.size(), w.size()); ++c)
            if (g.value(c) != w.value(c)) {
                ++cellsDiffering;
                if (first.size() < 8)
                    first << QString("row %1 «%2» cell %3: %4, want %5")
                                 .arg(i)
                                 .arg(w.value(0))
                                 .arg(c + 1)
                                 .arg(g.value(c), w.value(c));
            }
    }
    *why = QString::number(cellsDiffering) + " cells differ:\n" + first.join("\n");
    return cellsDiffering == 0 && got.size() == want.size();
}

} // namespace

class TestTotals04 : public QObject
{
    Q_OBJECT
private slots:
    void districtAndEnterprise();
    void demoOneFigure();
};

void TestTotals04::districtAndEnterprise()
{
    TestEnv env;
    demo::setJanuary2025();
    const double t = -5;
    const QVector<Centre04> centres = writeModel(t);
    QVERIFY(!centres.isEmpty());
    const double days = 31;

    // the rows the district's page must show, and the centres' totals
    QVector<QStringList> want;
    QVector<Cells> centreTotals;
    for (const Centre04 &z : centres) {
        QVector<Cells> feederTotals;
        for (const Feeder04 &f : z.feeders) {
            QVector<Cells> lines;
            for (const Line04 &l : f.lines) {
                lines << lineCells(l, days, t);
                want << texts(l.name, typeName(l.type), lines.last(), true);
            }
            feederTotals << total(lines, true);
            want << texts("Всего по " + f.name, QString(), feederTotals.last(), false);
        }
        centreTotals << total(feederTotals, false);
        want << texts("Всего по " + z.name, QString(), centreTotals.last(), false);
    }
    const Cells district = total(centreTotals, false);
    want << texts("Всего по Район Т", QString(), district, false);

    demo::runDistrictAndEnterprise("1", "1");
    QString why;
    const QVector<QStringList> got = rows(page(env, "Потери в сети 0.4 кВ Район Т"));
    QVERIFY2(sameRows(got, want, &why), qPrintable(why));

    // the enterprise's page: the centres' totals, the district's, the enterprise's
    QVector<QStringList> wantPes;
    for (int z = 0; z < centres.size(); ++z)
        wantPes << texts("Всего по " + centres[z].name, QString(), centreTotals[z], false);
    QStringList d = texts("Всего по Район Т", QString(), district, false);
    wantPes << d;
    d[0] = "Всего по ПЭС Т";
    wantPes << d;
    const QVector<QStringList> gotPes = rows(page(env, "Потери в сети 0.4 кВ ПЭС Т"));
    QVERIFY2(sameRows(gotPes, wantPes, &why), qPrintable(why));
}

void TestTotals04::demoOneFigure()
{
    // the losses of the 0.4 kV network of an object print one figure on its
    // 0.4 kV page and on its 0.4-20 kV page: the enterprise, its districts
    // and centres, and the district's centres
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    demo::runDistrictAndEnterprise("1", "1");
    // the 0.4 kV losses of the named rows of a 0.4-20 kV page (the first
    // line of cell 12) and of a 0.4 kV page (cell 14)
    auto losses = [&](const QString &title, int cell) {
        QMap<QString, QString> out;
        for (const QStringList &r : rows(page(env, title)))
            out.insert(r.value(0), r.value(cell - 1).section('\n', 0, 0));
        return out;
    };
    const QString pesName = "Северные электрические сети";
    const QString resName = "Приозерный РЭС";
    const QStringList centres{"ПС 110/10 кВ Приозерная, 1 СШ 10 кВ",
                              "ПС 35/6 кВ Городская, СШ 6 кВ"};
    const auto pes20 = losses("Потери в сети 0,4-20 кВ " + pesName, 12);
    const auto pes04 = losses("Потери в сети 0.4 кВ " + pesName, 14);
    const auto res20 = losses("Потери в сети 0,4-20 кВ " + resName, 12);
    const auto res04 = losses("Потери в сети 0.4 кВ " + resName, 14);
    QVERIFY(!pes20.value("Всего по ПЭС").isEmpty());
    QCOMPARE(pes04.value("Всего по " + pesName), pes20.value("Всего по ПЭС"));
    QCOMPARE(res04.value("Всего по " + resName), res20.value("Всего по РЭС"));
    QCOMPARE(pes04.value("Всего по " + resName), pes20.value("Всего по " + resName));
    QCOMPARE(pes04.value("Всего по Заречный РЭС"), pes20.value("Всего по Заречный РЭС"));
    for (const QString &c : centres) {
        QCOMPARE(pes04.value("Всего по " + c), pes20.value(c));
        QCOMPARE(res04.value("Всего по " + c), res20.value("Всего по " + c));
        QCOMPARE(res04.value("Всего по " + c), pes04.value("Всего по " + c));
    }
}

QTEST_MAIN(TestTotals04)
#include "tst_totals04.moc"
