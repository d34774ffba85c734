// What the pages and lists of a run say about feeders whose figures cannot
// be taken as they stand: a transformer type the book lacks (taken as 1000
// kVA) marks the feeder on every page that includes it, and every run of
// several feeders ends with the list of the feeders it did not calculate or
// calculated with a warning, each with its reasons. Demo copies, through the
// real windows.
#include "CDlgFID.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CDlgZP.h"
#include "DemoMonth.h"
#include "FeederNotes.h"
#include "HtmlReport.h"
#include "LossReports.h"
#include "PageRows.h"

#include <QtTest>

namespace {

const QString kPes = "Северные электрические сети";
const QString kRes = "Приозерный РЭС";
const QString kCentre = "ПС 110/10 кВ Приозерная, 1 СШ 10 кВ";
const QString kFeeder = "ф.10-01 Поселок Приозерный";
const QString kElement = "трансформатор «ТП-104» 9-10, марки «ТМ-100/10х» нет в справочнике: "
                         "принят 1000 кВА";

using pagerows::names;
using pagerows::page;

// ТП-104 of ф.10-01 given a type the transformer book lacks.
bool unknownType(const TestEnv &env)
{
    return env.editFile("uch_fid.xml",
                        "name=\"ТП-104\" name1=\"мкр. Северный\" nyzln=\"9\" nyzlk=\"10\" "
                        "tip_el=\"2\" kod_el=\"ТМ-100/10\"",
                        "name=\"ТП-104\" name1=\"мкр. Северный\" nyzln=\"9\" nyzlk=\"10\" "
                        "tip_el=\"2\" kod_el=\"ТМ-100/10х\"");
}

void enter(const QString &npes, const QString &nres = QString(), const QString &nzp = QString(),
           const QString &nfid = QString())
{
    enterObject({npes, nres, nzp, nfid});
}

// The rows of the list of a run: centre, feeder, result, reasons.
QVector<QStringList> notesOf(const TestEnv &env, const QString &object)
{
    return pagerows::rows(page(env, feederNotesTitle(object)));
}

const QStringList *noteOf(const QVector<QStringList> &rows, const QString &feeder)
{
    for (const QStringList &r : rows)
        if (r.value(1) == feeder)
            return &r;
    return nullptr;
}

} // namespace

class TestRunNotes : public QObject
{
    Q_OBJECT
private slots:
    void estimateMarkedOnEveryPage();
    void noEstimateNoMark();
    void runListsFeeders();
    void centreRunListsMissingGraph();
    void noteReasons();
    void runPagesInOrder_data();
    void runPagesInOrder();
};

void TestRunNotes::estimateMarkedOnEveryPage()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    QVERIFY(unknownType(env));
    demo::FakeTree tree;
    const QString mark = " (оценка)";

    // the feeder's, the centre's, the district's and the enterprise's runs
    enter("1", "1", "1", "1");
    auto *fid = new CDlgFID("code", &tree);
    fid->CalcFid->click();
    delete fid;
    enter("1", "1", "1");
    auto *zp = new CDlgZP("code", &tree);
    zp->CalcZP->click();
    delete zp;
    demo::runDistrictAndEnterprise("1", "1");

    // every page: the rows that hold the feeder marked, the others not, and
    // the element named under the table
    const QString other = "ПС 35/6 кВ Городская, СШ 6 кВ";
    const QString inCentre = "ЦП «" + kCentre + "», фидер «" + kFeeder + "»: " + kElement;
    struct Page {
        QString title;
        QStringList marked, plain;
        QString note;
    };
    const QVector<Page> pages{
        {"Потери по фидеру " + kFeeder, {kFeeder}, {}, kElement},
        {"Потери в сети 3-20 кВ ЦП " + kCentre, {kFeeder, kCentre}, {"ф.10-02 Промзона"}, kElement},
        {"Потери в сети 0.4 кВ ЦП " + kCentre, {"Всего по " + kFeeder, "Всего по " + kCentre},
         {"Всего по ф.10-02 Промзона"}, kElement},
        {"Потери в сети 0,4-20 кВ " + kRes,
         {kFeeder, "Всего по " + kCentre, "Всего по 10 кВ", "Всего по РЭС"},
         {"ф.10-02 Промзона", "Всего по " + other, "Всего по 6 кВ и ниже"}, inCentre},
        {"Потери в сети 0.4 кВ " + kRes, {"Всего по " + kFeeder, "Всего по " + kCentre,
                                          "Всего по " + kRes},
         {"Всего по ф.10-02 Промзона", "Всего по " + other}, kElement},
        {"Потери в сети 0,4-20 кВ " + kPes,
         {kCentre, "Всего по " + kRes, "Всего по 10 кВ", "Всего по ПЭС"},
         {other, "Всего по Заречный РЭС", "Всего по 6 кВ и ниже"}, inCentre},
        {"Потери в сети 0.4 кВ " + kPes, {"Всего по " + kCentre, "Всего по " + kRes,
                                          "Всего по " + kPes},
         {"Всего по " + other, "Всего по Заречный РЭС"}, kElement}};
    for (const Page &p : pages) {
        const QString html = page(env, p.title);
        const QString missing = pagerows::unshown(html, p.marked, p.plain, mark);
        QVERIFY2(missing.isEmpty(), qPrintable(p.title + ": " + missing));
        QVERIFY2(html.contains("принят мощностью 1000 кВА по умолчанию"), qPrintable(p.title));
        QVERIFY2(html.contains(HtmlEsc(p.note)), qPrintable(p.title));
    }
    // the result file keeps the names as they are
    QVERIFY(!env.readFile("poteri.xml").contains("оценка"));
}

void TestRunNotes::noEstimateNoMark()
{
    // the demo as it is: no mark and no note anywhere
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    demo::runDistrictAndEnterprise("1", "1");
    // nothing to list: the list is kept beside the pages, not shown
    for (const QString &object : {kPes, kRes}) {
        QVERIFY(notesOf(env, object).isEmpty());
        QVERIFY(page(env, feederNotesTitle(object)).contains("Все фидера рассчитаны, "
                                                             "предупреждений нет."));
        QVERIFY(!env.ui.has("viewer", feederNotesTitle(object)));
    }
    for (const QString &title :
         {"Потери в сети 0,4-20 кВ " + kPes, "Потери в сети 0.4 кВ " + kPes,
          "Потери в сети 0,4-20 кВ " + kRes, "Потери в сети 0.4 кВ " + kRes}) {
        const QString p = page(env, title);
        QVERIFY2(!p.isEmpty(), qPrintable(title));
        QVERIFY2(!p.contains("оценка"), qPrintable(title));
    }
}

void TestRunNotes::runListsFeeders()
{
    // ф.10-01 with an unknown type, ф.10-02 whose loads cannot meet its
    // energy, ф.10-03 with an energy no calculation can take, ф.6-03 out of
    // service all month: the district's and the enterprise's runs end with
    // them in their lists, shown and kept
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    QVERIFY(unknownType(env));
    QVERIFY(env.editFile("fider.xml", "dnfid=\"10-03\" podkl=\"2\" enerp=\"216.300\"",
                         "dnfid=\"10-03\" podkl=\"2\" enerp=\"1e308\""));
    QVERIFY(env.editFile("fider.xml", "dnfid=\"6-03\" podkl=\"0\"", "dnfid=\"6-03\" podkl=\"31\""));
    // ф.10-02: its consumer's given energy above the feeder's, a balance
    // that cannot be met
    QVERIFY(env.editFile("uch_fid.xml", "kod_el=\"ТМ-630/10\" dl=\"\" tip_nagr=\"1\" nagr=\"115.9\"",
                         "kod_el=\"ТМ-630/10\" dl=\"\" tip_nagr=\"1\" nagr=\"2500\""));
    demo::FakeTree tree;

    enter("1", "1");
    auto *res = new CDlgRES("1,1", &tree);
    res->CalcRES->click();
    delete res;
    QVERIFY2(env.ui.has("viewer", feederNotesTitle(kRes)),
             qPrintable(env.ui.texts("viewer").join(", ")));
    const QVector<QStringList> rows = notesOf(env, kRes);
    const QStringList *estimate = noteOf(rows, kFeeder);
    QVERIFY(estimate);
    QCOMPARE(estimate->value(0), kCentre);
    QCOMPARE(estimate->value(2), QString("рассчитан с предупреждением"));
    QVERIFY(estimate->value(3).contains(kElement));
    const QStringList *balance = noteOf(rows, "ф.10-02 Промзона");
    QVERIFY(balance);
    QCOMPARE(balance->value(2), QString("рассчитан с предупреждением"));
    QVERIFY2(balance->value(3).startsWith("Баланс фидера не сведен (режим не сошелся): небаланс P ="),
             qPrintable(balance->value(3)));
    const QStringList *extreme = noteOf(rows, "ф.10-03 Лесозавод Отключен 2.00 дней");
    QVERIFY2(extreme, qPrintable(names(page(env, feederNotesTitle(kRes))).join(" | ")));
    QCOMPARE(extreme->value(2), QString("не рассчитан"));
    QVERIFY(extreme->value(3).startsWith("результат расчета не является конечным числом"));
    const QStringList *off = noteOf(rows, "ф.6-03 Водоканал Отключен");
    QVERIFY(off);
    QCOMPARE(off->value(0), QString("ПС 35/6 кВ Городская, СШ 6 кВ"));
    QCOMPARE(off->value(2), QString("не рассчитан"));
    QCOMPARE(off->value(3), QString("отключен весь расчетный период"));
    const QString list = page(env, feederNotesTitle(kRes));
    QVERIFY(list.contains("Не рассчитано: 2; рассчитано с предупреждением: 2."));

    // the enterprise's run: the same feeders in its list
    env.ui.clear();
    enter("1");
    auto *pes = new CDlgPES("1", &tree);
    pes->CalcPES->click();
    delete pes;
    QVERIFY(env.ui.has("viewer", feederNotesTitle(kPes)));
    const QVector<QStringList> pesRows = notesOf(env, kPes);
    for (const QString &f : {kFeeder, QString("ф.10-02 Промзона"),
                             QString("ф.10-03 Лесозавод Отключен 2.00 дней"),
                             QString("ф.6-03 Водоканал Отключен")})
        QVERIFY2(noteOf(pesRows, f), qPrintable(f));
}

void TestRunNotes::centreRunListsMissingGraph()
{
    // a daily-graph run of a centre whose feeder names a graph the table
    // lacks: that feeder is in the list, not calculated, and why
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    QVERIFY(env.editFile("fider.xml", "dola04r=\"96.15\" nom_graf=\"2\" sost=\"0\" v_fid=\"0\" "
                         "ind_tg=\"0\" ind_graf=\"1\"",
                         "dola04r=\"96.15\" nom_graf=\"42\" sost=\"0\" v_fid=\"0\" ind_tg=\"0\" "
                         "ind_graf=\"1\""));
    demo::FakeTree tree;
    enter("1", "2", "1");
    auto *zp = new CDlgZP("code", &tree);
    QVERIFY(zp->radioGraf->isChecked());
    zp->CalcZP->click();
    delete zp;
    const QString centre = "ПС 110/35/10 кВ Заречная, СШ 10 кВ";
    QVERIFY2(env.ui.has("viewer", feederNotesTitle(centre)),
             qPrintable(env.ui.texts("viewer").join(", ")));
    const QVector<QStringList> rows = notesOf(env, centre);
    const QStringList *n = noteOf(rows, "ф.10-12 Агрокомплекс");
    QVERIFY(n);
    QCOMPARE(n->value(2), QString("не рассчитан"));
    QCOMPARE(n->value(3), QString("нет суточного графика 42"));
    // the centre's page names it so too
    QVERIFY(names(page(env, "Потери в сети 3-20 кВ ЦП " + centre))
                .contains("ф.10-12 Агрокомплекс\nНе рассчитан, нет суточного графика 42"));
}

void TestRunNotes::noteReasons()
{
    // the list of one centre from its feeders' outcomes
    calc::FeederOutcomes o(5);
    for (int i = 0; i < o.size(); ++i)
        o[i].name = o[i].display = QString("Ф%1").arg(i + 1);
    o[0].gaps = {{true, "ТП", 1, 2, "ТМ-9"}};
    o[0].estimate = true;
    o[0].unmet = true;
    o[0].balanceNote = "Баланс фидера не сведен (режим не сошелся): небаланс P = 0.0123 МВт.";
    o[0].warn("при заданной энергии средняя загрузка тр-ров фидера более 100%");
    o[0].warn("при заданной энергии средняя загрузка тр-ров фидера более 100%");  // once
    o[2].state = calc::FeederState::NotCalculated;
    o[2].reason = "неверная информация об участках фидера";
    o[2].warn("ветвь 3 -4 образует кольцо");
    o[3].warn("узел 7 не связан с питающим узлом: его нагрузка не учтена");
    o[4].display = "Ф5 Отключен";
    o[4].state = calc::FeederState::OutOfService;
    o[4].reason = "отключен весь расчетный период";
    const QVector<FeederNote> notes = feederNotes("ЦП", o.size(), o);
    QCOMPARE(notes.size(), 4);
    QCOMPARE(notes[0].feeder, QString("Ф1"));
    QVERIFY(notes[0].calculated);
    QCOMPARE(notes[0].reasons,
             (QStringList{"трансформатор «ТП» 1-2, марки «ТМ-9» нет в справочнике: принят 1000 кВА",
                          "Баланс фидера не сведен (режим не сошелся): небаланс P = 0.0123 МВт.",
                          "при заданной энергии средняя загрузка тр-ров фидера более 100%"}));
    QCOMPARE(notes[1].feeder, QString("Ф3"));
    QVERIFY(!notes[1].calculated);
    QCOMPARE(notes[1].reasons, (QStringList{"неверная информация об участках фидера",
                                            "ветвь 3 -4 образует кольцо"}));
    QCOMPARE(notes[2].feeder, QString("Ф4"));
    QVERIFY(notes[2].calculated);
    QCOMPARE(notes[3].feeder, QString("Ф5 Отключен"));
    QVERIFY(!notes[3].calculated);
    QCOMPARE(notes[3].reasons, QStringList{"отключен весь расчетный период"});

    // a centre without feeders
    const QVector<FeederNote> none = feederNotes("ЦП-2", 0, {});
    QCOMPARE(none.size(), 1);
    QCOMPARE(none[0].centre, QString("ЦП-2"));
    QCOMPARE(none[0].feeder, QString());
    QVERIFY(!none[0].calculated);
    QCOMPARE(none[0].reasons, QStringList{"Для ЦП ЦП-2 не заведены фидера"});
}

void TestRunNotes::runPagesInOrder_data()
{
    QTest::addColumn<bool>("enterprise");
    QTest::addColumn<bool>("failing");
    QTest::newRow("district") << false << false;
    QTest::newRow("district, 0.4 kV page not written") << false << true;
    QTest::newRow("enterprise") << true << false;
    QTest::newRow("enterprise, 0.4 kV page not written") << true << true;
}

void TestRunNotes::runPagesInOrder()
{
    // the 0.4 kV page is made while the first page is written: the pages are
    // written whole and shown in their order; a page that could not be
    // written is told with the reason, the others are shown
    QFETCH(bool, enterprise);
    QFETCH(bool, failing);
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    demo::FakeTree tree;
    const QString object = enterprise ? kPes : kRes;
    const QString page04 = reportPagePath(loss04PageTitle(object));
    if (failing)
        QVERIFY(QDir().mkpath(page04));  // a folder where the page goes
    if (enterprise) {
        enter("1");
        std::unique_ptr<CDlgPES> w(new CDlgPES("1", &tree));
        w->CalcPES->click();
    } else {
        enter("1", "1");
        std::unique_ptr<CDlgRES> w(new CDlgRES("1,1", &tree));
        w->CalcRES->click();
    }
    QStringList shown = env.ui.texts("viewer");
    shown.removeAll(QString("Ошибки при расчете потерь.log"));
    shown.removeAll(feederNotesTitle(object));
    QStringList expected{lossPageTitle(object)};
    if (!failing)
        expected << loss04PageTitle(object);
    QCOMPARE(shown, expected);
    if (failing) {
        QCOMPARE(env.ui.count("notice"), 1);
        for (const UiRecorder::Event &e : qAsConst(env.ui.events))
            if (e.kind == "notice") {
                QCOMPARE(e.title, QString("Отчет не сохранен"));
                QVERIFY2(e.text.contains(page04), qPrintable(e.text));
            }
        return;
    }
    // the 0.4 kV page whole: its header, every feeder's rows and the total
    const QString html = page(env, loss04PageTitle(object));
    QVERIFY(html.startsWith("<html><head><title>" + loss04PageTitle(object)));
    QVERIFY(html.endsWith("</body></html>\n"));
    const QStringList rowNames = names(html);
    QVERIFY(rowNames.contains("Всего по " + object));
    QVERIFY(rowNames.contains("Всего по " + (enterprise ? kRes : kFeeder)));
}

QTEST_MAIN(TestRunNotes)
#include "tst_runnotes.moc"
