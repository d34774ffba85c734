// One outcome per feeder, read by every page of a run: a feeder not
// calculated adds nothing to any total and every total that misses it says
// so; a warning is listed once (a transformer above its rating in every run,
// with its section page's loading); a balance not met is marked wherever
// the feeder's figures are read; every page of a run names the method each
// centre was calculated with. Demo copies, through the real windows.
#include "CDlgFID.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CDlgZP.h"
#include "DemoMonth.h"
#include "FeederNotes.h"
#include "HtmlReport.h"
#include "LossReports.h"
#include "PageRows.h"
#include "TableXml.h"

#include <QtTest>

namespace {

const QString kPes = "Северные электрические сети";
const QString kRes1 = "Приозерный РЭС";
const QString kRes2 = "Заречный РЭС";
const QString kCentre1 = "ПС 110/10 кВ Приозерная, 1 СШ 10 кВ";
const QString kCentre2 = "ПС 35/6 кВ Городская, СШ 6 кВ";
const QString kCentre3 = "ПС 110/35/10 кВ Заречная, СШ 10 кВ";
const QString kKlyuchi = "ф.10-13 Деревня Ключи";
const QString kPromzona = "ф.10-02 Промзона";

using pagerows::names;
using pagerows::page;

// A copy of the demo, calculated for January 2025; false without a demo.
bool demoJanuary(TestEnv &env)
{
    env.copyDemo();
    demo::setJanuary2025();
    return QFile::exists(env.path("fider.xml"));
}

// ф.10-13 given an energy in thousand kWh.
bool klyuchiEnergy(const TestEnv &env, const QString &enerp)
{
    return env.editFile("fider.xml", "dnfid=\"10-13\" podkl=\"0\" enerp=\"111.700\"",
                "dnfid=\"10-13\" podkl=\"0\" enerp=\"" + enerp + "\"");
}

// The first row of a page whose first cell is name, or an empty list.
QStringList rowOf(const QString &html, const QString &name)
{
    for (const QStringList &r : pagerows::rows(html))
        if (r.value(0) == name)
            return r;
    return {};
}

// The first figure of a cell ("936.800\n1236.800" -> 936.8).
double first(const QString &cell)
{
    return cell.section('\n', 0, 0).toDouble();
}

// The sum of enerp of the demo's feeders, but those named.
double energyOfFeeders(const QStringList &except)
{
    double sum = 0;
    const int cName = attrFid.indexOf("name"), cEnerp = attrFid.indexOf("enerp");
    for (const QStringList &f : ReadShablonXML("fider", attrFid, "FIDER"))
        if (!except.contains(f.value(cName)))
            sum += f.value(cEnerp).toDouble();
    return sum;
}

QStringList noteReasons(const TestEnv &env, const QString &object, const QString &feeder,
                        QString *result = nullptr)
{
    for (const QStringList &r : pagerows::rows(page(env, feederNotesTitle(object))))
        if (r.value(1) == feeder) {
            if (result)
                *result = r.value(2);
            return r.value(3).split('\n');
        }
    return {};
}

// What the run list says of each transformer the section page of the
// feeder's last window run shows loaded above 1.00 ("Загрузка РТ", p.u.):
// its name, nodes and that loading in per cent, in the page's order.
QStringList overloadLines(const TestEnv &env, const QString &feeder)
{
    QStringList out;
    const QString html = page(env, "Информация по участкам фидера " + feeder);
    for (const QStringList &r : pagerows::rows(html)) {
        const double loading = r.value(7).toDouble();
        if (r.value(3).startsWith("ТМ") && loading > 1.0)
            out << "трансформатор «" + r.value(0) + "» " + r.value(1) + "-" + r.value(2)
                       + " загружен на " + QString::number(qRound(loading * 100))
                       + "% (режим максимальных нагрузок)";
    }
    return out;
}

void runCentre(const QString &nres, const QString &nzp)
{
    demo::FakeTree tree;
    enterObject({"1", nres, nzp});
    CDlgZP zp("code", &tree);
    zp.CalcZP->click();
}

void runFeeder(const QString &nres, const QString &nzp, const QString &nfid, bool graphs)
{
    demo::FakeTree tree;
    enterObject({"1", nres, nzp, nfid});
    CDlgFID fid("code", &tree);
    (graphs ? fid.CalcGraph : fid.CalcFid)->click();
}

}  // namespace

class TestFeederOutcome : public QObject
{
    Q_OBJECT
private slots:
    void notCalculatedAddsNothing();
    void warningListedOnce();
    void transformerOverloadListed();
    void unmetBalanceMarked();
    void methodNamed();
};

void TestFeederOutcome::notCalculatedAddsNothing()
{
    // ф.10-13 with 20 GWh a month: its 63 kVA transformers cannot carry it,
    // the voltage collapses (at every step of the daily graphs)
    TestEnv env;
    if (!demoJanuary(env))
        QSKIP("no demo");
    QVERIFY(klyuchiEnergy(env, "20000.000"));
    // what the totals hold: every other feeder's given energy (pk_Nagr 1)
    const double others = energyOfFeeders({kKlyuchi});
    const double zarechnaya = 417.2 + 519.6;  // ф.10-11, ф.10-12
    const QString without = " (без фидеров: " + kKlyuchi + ")";

    // the centre's own run, by daily graphs
    runCentre("2", "1");
    const QString log = QString::fromUtf8(env.readFile("Ошибки при расчете потерь.log"));
    QVERIFY2(log.count("Потеря напряжения в фидере превышает 50%") > 1, qPrintable(log));
    const QString centrePage = page(env, "Потери в сети 3-20 кВ ЦП " + kCentre3);
    const QStringList failed = rowOf(centrePage, kKlyuchi + "\nОшибка расчета");
    QCOMPARE(failed.size(), 1);  // its name only, no figure
    const QStringList centreRow = rowOf(centrePage, kCentre3 + without);
    QVERIFY2(!centreRow.isEmpty(), qPrintable(names(centrePage).join(" | ")));
    QCOMPARE(first(centreRow.value(1)), zarechnaya);
    // the list names it once, not calculated, each reason once
    QString result;
    const QStringList why = noteReasons(env, kCentre3, kKlyuchi, &result);
    QCOMPARE(result, QString("не рассчитан"));
    QCOMPARE(why.value(0), QString("потеря напряжения в фидере превышает 50% (режим не "
                                   "рассчитывается, проверьте данные о нагрузках)"));
    QCOMPARE(why.count(why.value(0)), 1);
    QVERIFY2(why.contains("при заданной энергии средняя загрузка тр-ров фидера более 100%: "
                          "средняя нагрузка 26882 кВт, мощность тр-ров 519 кВА"),
             qPrintable(why.join(" | ")));
    QCOMPARE(why.toSet().size(), why.size());
    // the 0.4 kV total misses it too
    QVERIFY(names(page(env, "Потери в сети 0.4 кВ ЦП " + kCentre3))
                .contains("Всего по " + kCentre3 + without));

    // the district's and the enterprise's runs (mean loads): no figure of it
    // in any total, and every total that misses it says so
    demo::runDistrictAndEnterprise("1", "2");
    const QString resPage = page(env, lossPageTitle(kRes2));
    QCOMPARE(rowOf(resPage, kKlyuchi + "\nОшибка расчета").mid(1, 2),
             (QStringList{"0.000\n0.000", "0.000\n0.000"}));
    for (const QString &total : {"Всего по " + kCentre3, QString("Всего по 10 кВ"),
                                 QString("Всего по РЭС")}) {
        const QStringList row = rowOf(resPage, total + without);
        QVERIFY2(!row.isEmpty(), qPrintable(total + ": " + names(resPage).join(" | ")));
        QCOMPARE(first(row.value(1)), zarechnaya);
    }
    QVERIFY(names(page(env, loss04PageTitle(kRes2))).contains("Всего по " + kRes2 + without));
    const QString pesPage = page(env, lossPageTitle(kPes));
    for (const QString &total : {kCentre3, "Всего по " + kRes2, QString("Всего по 10 кВ")})
        QVERIFY2(!rowOf(pesPage, total + without).isEmpty(),
                 qPrintable(total + ": " + names(pesPage).join(" | ")));
    const QStringList sum = rowOf(pesPage, "Всего по ПЭС" + without);
    QCOMPARE(first(sum.value(1)), others);
    // the other district and the 6 kV class miss nothing
    QVERIFY(!rowOf(pesPage, "Всего по " + kRes1).isEmpty());
    QVERIFY(!rowOf(pesPage, "Всего по 6 кВ и ниже").isEmpty());
    QVERIFY(names(page(env, loss04PageTitle(kPes))).contains("Всего по " + kPes + without));
    // the note under the tables says why
    QVERIFY(pesPage.contains(HtmlEsc("ЦП «" + kCentre3 + "», фидер «" + kKlyuchi
                                     + "»: не рассчитан: потеря напряжения в фидере превышает "
                                       "50%")));
}

void TestFeederOutcome::warningListedOnce()
{
    // ф.10-13 with 450 thousand kWh: a mean load of 450 / 31 / 24 = 604.8 kW
    // on 519 kVA of transformers, calculated with that warning; each of its
    // nine transformers is loaded above its rating as well
    TestEnv env;
    if (!demoJanuary(env))
        QSKIP("no demo");
    QVERIFY(klyuchiEnergy(env, "450.000"));
    const QString overload = "при заданной энергии средняя загрузка тр-ров фидера более 100%: "
                             "средняя нагрузка 605 кВт, мощность тр-ров 519 кВА";
    // the loadings its section pages print, by each method (the maximum
    // regime of the mean loads, the step of most load of the daily graphs)
    runFeeder("2", "1", "3", false);
    const QStringList byMean = overloadLines(env, kKlyuchi);
    runFeeder("2", "1", "3", true);
    const QStringList byGraphs = overloadLines(env, kKlyuchi);
    QCOMPARE(byMean.size(), 9);
    QCOMPARE(byGraphs.size(), 9);
    QVERIFY2(byMean.first().contains("«ТП-701» 3-4 загружен на 221%"), qPrintable(byMean.first()));
    QVERIFY2(byGraphs.first().contains("«ТП-701» 3-4 загружен на 175%"),
             qPrintable(byGraphs.first()));

    // the daily graphs of the centre, and the district and the enterprise by
    // mean loads: each reason once, each transformer with its page's loading
    env.ui.clear();
    runCentre("2", "1");
    QString result;
    QStringList why = noteReasons(env, kCentre3, kKlyuchi, &result);
    QVERIFY2(env.ui.has("viewer", feederNotesTitle(kCentre3)),
             qPrintable(env.ui.texts("viewer").join(", ")));
    QCOMPARE(result, QString("рассчитан с предупреждением"));
    QCOMPARE(why, QStringList{overload} + byGraphs);

    env.ui.clear();
    demo::runDistrictAndEnterprise("1", "2");
    for (const QString &object : {kRes2, kPes}) {
        QVERIFY(env.ui.has("viewer", feederNotesTitle(object)));
        why = noteReasons(env, object, kKlyuchi, &result);
        QCOMPARE(result, QString("рассчитан с предупреждением"));
        QCOMPARE(why, QStringList{overload} + byMean);
    }
}

void TestFeederOutcome::transformerOverloadListed()
{
    // ф.10-01 with ТП-111 (100 kVA) given 120 thousand kWh in place of 16.8:
    // that transformer alone is loaded above its rating, and the feeder's
    // balance is still met. Приозерная is calculated by mean loads in every
    // run: its run list, the district's and the enterprise's name it once,
    // with the loading its section page prints.
    TestEnv env;
    if (!demoJanuary(env))
        QSKIP("no demo");
    QVERIFY(env.editFile("uch_fid.xml",
                         "kod_el=\"ТМ-100/10\" dl=\"\" tip_nagr=\"1\" nagr=\"16.8\"",
                         "kod_el=\"ТМ-100/10\" dl=\"\" tip_nagr=\"1\" nagr=\"120.0\""));
    const QString feeder = "ф.10-01 Поселок Приозерный";
    runFeeder("1", "1", "1", false);
    const QStringList lines = overloadLines(env, feeder);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("трансформатор «ТП-111» 23-24 загружен на "),
             qPrintable(lines.first()));

    runCentre("1", "1");
    demo::runDistrictAndEnterprise("1", "1");
    for (const QString &object : {kCentre1, kRes1, kPes}) {
        QString result;
        const QStringList why = noteReasons(env, object, feeder, &result);
        QCOMPARE(result, QString("рассчитан с предупреждением"));
        QCOMPARE(why.count(lines.first()), 1);
        QCOMPARE(why.filter("трансформатор «").size(), 1);
    }
}

void TestFeederOutcome::unmetBalanceMarked()
{
    // ф.10-02: a consumer given 1800 thousand kWh on a feeder given 1711.9,
    // a balance no fit of its loads can meet
    TestEnv env;
    if (!demoJanuary(env))
        QSKIP("no demo");
    QVERIFY(env.editFile("uch_fid.xml", "kod_el=\"ТМ-630/10\" dl=\"\" tip_nagr=\"1\" nagr=\"115.9\"",
                 "kod_el=\"ТМ-630/10\" dl=\"\" tip_nagr=\"1\" nagr=\"1800\""));
    const QString mark = " (баланс не сведен)";

    // the feeder's own page, both methods: its row marked, the imbalance said
    for (bool graphs : {false, true}) {
        env.ui.clear();
        runFeeder("1", "1", "2", graphs);
        QVERIFY2(env.ui.has("viewer", "Потери по фидеру " + kPromzona),
                 qPrintable(env.ui.texts("viewer").join(", ")));
        const QString html = page(env, "Потери по фидеру " + kPromzona);
        QVERIFY2(names(html).contains(kPromzona + mark),
                 qPrintable(QString::number(graphs) + ": " + names(html).join(" | ")));
        QVERIFY(html.contains("баланс не сведен: небаланс P"));
        QVERIFY(names(page(env, "Потери в сети 0.4 кВ по фидеру " + kPromzona))
                    .contains("Всего по " + kPromzona + mark));
    }
    // the centre, the district, the enterprise: the feeder's rows and every
    // total holding it; the others not
    runCentre("1", "1");
    demo::runDistrictAndEnterprise("1", "1");
    struct Page {
        QString title;
        QStringList marked, plain;
    };
    const QVector<Page> pages{
        {"Потери в сети 3-20 кВ ЦП " + kCentre1, {kPromzona, kCentre1},
         {"ф.10-01 Поселок Приозерный"}},
        {"Потери в сети 0.4 кВ ЦП " + kCentre1, {"Всего по " + kPromzona, "Всего по " + kCentre1},
         {"Всего по ф.10-01 Поселок Приозерный"}},
        {lossPageTitle(kRes1),
         {kPromzona, "Всего по " + kCentre1, "Всего по 10 кВ", "Всего по РЭС"},
         {"ф.10-01 Поселок Приозерный", "Всего по " + kCentre2, "Всего по 6 кВ и ниже"}},
        {loss04PageTitle(kRes1),
         {"Всего по " + kPromzona, "Всего по " + kCentre1, "Всего по " + kRes1},
         {"Всего по " + kCentre2}},
        {lossPageTitle(kPes),
         {kCentre1, "Всего по " + kRes1, "Всего по 10 кВ", "Всего по ПЭС"},
         {kCentre2, kCentre3, "Всего по " + kRes2, "Всего по 6 кВ и ниже"}},
        {loss04PageTitle(kPes),
         {"Всего по " + kCentre1, "Всего по " + kRes1, "Всего по " + kPes},
         {"Всего по " + kCentre3, "Всего по " + kRes2}}};
    for (const Page &p : pages) {
        const QString html = page(env, p.title);
        const QString missing = pagerows::unshown(html, p.marked, p.plain, mark);
        QVERIFY2(missing.isEmpty(), qPrintable(p.title + ": " + missing));
        QVERIFY2(html.contains("фидер «" + HtmlEsc(kPromzona) + "»: баланс не сведен: небаланс P"),
                 qPrintable(p.title));
    }
}

void TestFeederOutcome::methodNamed()
{
    // Заречная is set for daily graphs: its own run uses them, the district's
    // and the enterprise's mean loads, and their figures differ
    TestEnv env;
    if (!demoJanuary(env))
        QSKIP("no demo");
    runCentre("2", "1");
    const QString own = page(env, "Потери в сети 3-20 кВ ЦП " + kCentre3);
    QVERIFY(own.contains("(Расчет методом суточных графиков)"));
    QVERIFY(page(env, "Потери в сети 0.4 кВ ЦП " + kCentre3)
                .contains("Расчет методом суточных графиков."));
    QVERIFY(page(env, feederNotesTitle(kCentre3)).contains("Расчет методом суточных графиков."));
    demo::runDistrictAndEnterprise("1", "2");
    const QString byMean =
        "ЦП «" + kCentre3 + "» рассчитан методом средних нагрузок (коэффициент формы по "
                            "коэффициенту заполнения).";
    const QString why = "Для ЦП «" + kCentre3 + "» задан расчет по суточным графикам, но расчет "
                        "района или предприятия ведется методом средних нагрузок";
    for (const QString &title : {lossPageTitle(kRes2), loss04PageTitle(kRes2),
                                 feederNotesTitle(kRes2)}) {
        const QString html = page(env, title);
        QVERIFY2(html.contains(HtmlEsc(byMean)), qPrintable(title));
        QVERIFY2(html.contains(HtmlEsc(why)), qPrintable(title));
    }
    // the figures the note explains: the centre's losses by each method
    const double graphs = first(rowOf(own, kCentre3).value(12));
    const double mean =
        first(rowOf(page(env, lossPageTitle(kRes2)), "Всего по " + kCentre3).value(12));
    QVERIFY2(graphs > 0 && mean > 0 && qAbs(graphs - mean) > 0.001,
             qPrintable(QString("%1 %2").arg(graphs).arg(mean)));
    // the enterprise names each centre's method
    const QString pes = page(env, lossPageTitle(kPes));
    QVERIFY2(pes.contains(HtmlEsc(
                 "Методы расчета: методом средних нагрузок (коэффициент формы по коэффициенту "
                 "заполнения) — ЦП «" + kCentre1 + "», «" + kCentre3 + "»; методом средних "
                 "нагрузок (заданный коэффициент формы) — ЦП «" + kCentre2 + "».")),
             qPrintable(pes.right(1500)));
    QVERIFY(pes.contains(HtmlEsc(why)));
}

QTEST_MAIN(TestFeederOutcome)
#include "tst_feederoutcome.moc"
