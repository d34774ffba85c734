// The enterprise and district windows driven offscreen, with a scripted
// supply-centre calculation in place of the engine.
#include "ArxivFile.h"
#include "CDlgPES.h"
#include "CalcSession.h"
#include "CDlgRES.h"
#include "HtmlReport.h"
#include "LevelWindowHost.h"
#include "LossRows.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "ZpEngine.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

// One callback of the tree. level is -1 for calls that carry no level, so it cannot be mistaken
// for a window's level, which starts at 0 for the enterprise.
struct HostCall {
    QString what;
    int level;
};

// Stands in for the object tree.
class FakeTree : public QWidget, public LevelWindowHost
{
public:
    // The log belongs to the test and not to the tree, because the destructor writes to it as
    // well. It must outlive the tree: the tests declare the list first, so it is destroyed last.
    QVector<HostCall> *log;
    explicit FakeTree(QVector<HostCall> *l) : log(l) {}
    ~FakeTree() override { log->append({"tree destroyed", -1}); }
    void Refresh(bool on) override { log->append({on ? "refresh on" : "refresh off", -1}); }
    void levelWindowDestroyed(int level, QWidget *) override { log->append({"destroyed", level}); }
};

// A copy of the globals as they stood when one centre was calculated. The run puts them back
// afterwards, so this is where a test can see which keys, voltage and temperature the centre was
// given.
struct Call {
    QString npes, nres, nzp;
    double unom, tRes;
    int report;
    bool shared;  // a table session was open
    int days;
    double kNagr;
};

// Feeder count of each centre key "npes,nres,nzp".
struct Script {
    // A centre that is not listed has no feeders, as value() gives 0 for it, but it is still
    // calculated and gives a total.
    QHash<QString, int> feeders;
    QVector<Call> calls;
    std::function<void(int)> during;  // run inside the n-th call (0-based)
};

// Fills 24 places with 1.0 and then sets two of them, so kLossDu must stay below 24. Sums over the
// filler values remain predictable: each added vector brings 1.0 in the places that are not set
// here.
LossVector loss(double lenerp, double du)
{
    LossVector v(24, 1.0);
    v[1] = lenerp;
    v[kLossDu] = du;
    return v;
}

// The returned function keeps the pointer s, so the Script must live as long as the calculator can
// be called; cleanup() takes the calculator away after each test.
ZpCalculator scripted(Script *s)
{
    return [s](int report) {
        // Read before the append, so the first call has the number 0 and n is also the index of
        // its entry in calls.
        const int n = s->calls.size();
        s->calls.append({NPES, NRES, NZP, UNOM, pT_RES, report, CalcSession::active() != nullptr,
                           TmRas, pk_Nagr});
        // Runs when the call has been noted but its result not yet built, that is, in the middle
        // of the window's run. Tests use it to close the window, start again or change settings at
        // that moment.
        if (s->during)
            s->during(n);
        const QString key = NPES + "," + NRES + "," + NZP;
        ZpCalcResult r;
        r.name = "ЦП " + key;
        r.log << "=== " + r.name << "* сообщение " + key;
        const int feeders = s->feeders.value(key);
        for (int f = 1; f <= feeders; ++f) {
            r.fidNames << QString("Ф%1").arg(f);
            r.fidKeys << key + "," + QString::number(f);
            // Feeder f gets the energy 10 * f and the voltage loss f: the second one has 20 and 2.
            r.fidResults << loss(10.0 * f, f);
            r.rows04 << QStringList{"1", QString("Всего по Ф%1").arg(f)};
        }
        // With two feeders the total is 21 and the voltage loss 2; with none it is 1 and 0. The
        // odd 1 tells a total from a plain multiple of ten.
        r.totals = loss(feeders * 10.0 + 1, feeders);
        QStringList total{"2", "Всего по " + r.name, ""};
        // Three leading cells and the columns 3 to 18 make a row of 19 cells. The row is added
        // even for a centre without feeders, so a centre with n feeders gives n + 1 rows.
        for (int c = 3; c <= 18; ++c)
            total << "1.00";
        r.rows04 << total;
        return r;
    };
}

void writeModel()
{
    QDir(Lorva_PATH).mkpath("html");
    // Set on each call, as a test may have changed this global. A test that needs another factor
    // has to set it after writeModel(), as enterpriseOpensAndRuns() does.
    pk_Nagr = 1.0;
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES",
                           {{"1", "ПЭС Центр"}, {"2", "ПЭС Другое"}}));
    // District 3 of enterprise 1 comes after a row of enterprise 2, and its flag is "1.0" and not
    // "1". It has no centres in the table below. Tests address these rows by index, so keep their
    // order.
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES",
                           {{"1", "1", "Северный", "dn1", "1", "-7.5"},
                            {"1", "2", "Южный", "dn2", "0", "3.0"},
                            {"2", "2", "Чужой", "dn3", "1", "9.0"},
                            {"1", "3", "Пустой", "", "1.0", "5.0"}}));
    const QStringList zpAttrs{"npes", "nres", "nzp", "name", "unom"};
    // The rows are out of key order on purpose of the checks on order: centre 1,1,1 comes after
    // 1,2,1, and 2,2,1 shares its last two keys with 1,2,1, so matching without npes would pick it
    // up. Centre 1,2,3 has an empty voltage.
    QVERIFY(saveShablonXML("zentr", zpAttrs, "ZP", "net10_ZP",
                           {{"1", "2", "1", "А", "10"},
                            {"2", "2", "1", "чужой", "10"},
                            {"1", "1", "1", "Б", "6.3"},
                            {"1", "2", "2", "В", "20"},
                            {"1", "2", "3", "Г", ""},
                            {"1", "1", "2", "Д", "12"}}));
}

QStringList ids(const TableRows &rows)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << r[0];
    return out;
}

} // namespace

class TestLevelWindows : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function and data row, failed ones too. Both hooks are global and may
    // refer to locals of the finished test.
    void cleanup()
    {
        setZpCalculator({});
        setDistrictEntryFactory({});
    }
    void districtOpens_data();
    void districtOpens();
    void districtSaveUsesOwnKeys();
    void districtSaveWithoutRow();
    void districtRun();
    void namesKeepSlashesAndReportsWaitForARun();
    void districtReportFlag();
    void enterpriseOpensAndRuns();
    void noReentryAndDeferredClose();
    void treeGoneDuringRun();
    void poteriWriteFailure();
    void closingReenablesTree();
    void childWindows();
    void settingsFixedForTheRun();
    void districtKeepsUntouchedTemperatureAndAsksOnClose();
};

void TestLevelWindows::districtOpens_data()
{
    QTest::addColumn<QString>("nres");
    QTest::addColumn<double>("tRes");
    QTest::addColumn<bool>("own");
    QTest::newRow("ind_t 1") << "1" << -7.5 << true;
    QTest::newRow("ind_t 0") << "2" << 15.0 << false;
    // The flag is compared as text: "1.0" does not count as "1", so the district takes the average
    // of 15 and not its stored 5.0.
    QTest::newRow("ind_t 1.0") << "3" << 15.0 << false;
}

void TestLevelWindows::districtOpens()
{
    QFETCH(QString, nres);
    QFETCH(double, tRes);
    QFETCH(bool, own);
    TestEnv env;
    writeModel();
    pT_sr = 15.0;
    NPES = "1";
    NRES = nres;
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgRES("1," + nres, &tree);
    QCOMPARE(pT_RES, tRes);
    QCOMPARE(w->districtTemperature(), tRes);
    QCOMPARE(w->checkTemp->isChecked(), own);
    QCOMPARE(w->SpinTemp->value(), tRes);
    QCOMPARE(w->nomRES->text(), nres);
    QCOMPARE(pNameRas, QStringList{w->m_Name});
    QVERIFY(w->windowTitle().startsWith("Режимы работы на уровне "));
    QVERIFY(!w->SaveArxRES->isEnabled());
    QVERIFY(w->CalcRES->isEnabled());
    QVERIFY(w->ArxivRES->isEnabled());
    QVERIFY(!w->VvodRES->isEnabled());
    QCOMPARE(env.ui.count("notice"), 0);
    delete w;
}

void TestLevelWindows::districtSaveUsesOwnKeys()
{
    TestEnv env;
    writeModel();
    pT_sr = 15.0;
    NPES = "1";
    NRES = "2";
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgRES("1,2", &tree);
    QCOMPARE(w->windowTitle(), QString("Режимы работы на уровне Южный"));
    // the tree has moved on to another object
    NPES = "1";
    NRES = "1";

    w->DnRES->setText("Новое имя");
    w->SpinTemp->setValue(20.0);
    env.ui.answers = {false};  // Yes
    // Called by name, the slot runs directly, as the window lives in the same thread. The result
    // of invokeMethod is not checked, so after renaming the slot the call would do nothing but
    // warn, and the checks below would fail.
    QMetaObject::invokeMethod(w, "slot_Save");
    TableRows res = ReadShablonXML("res", attrRES, "RES");
    QCOMPARE(res[1], (QStringList{"1", "2", "Южный", "Новое имя", "0", "20.0"}));
    QCOMPARE(res[0], (QStringList{"1", "1", "Северный", "dn1", "1", "-7.5"}));
    // The flag is 0, so the 20.0 just stored for the district is not in force and the average of
    // 15 remains.
    QCOMPARE(pT_RES, 15.0);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));

    w->checkTemp->setChecked(true);
    // The field keeps one decimal: 12.34 becomes 12.3, both in the row and in pT_RES, which
    // follows the district's own value now that the flag is set.
    w->SpinTemp->setValue(12.34);
    env.ui.answers = {false};
    QMetaObject::invokeMethod(w, "slot_Save");
    res = ReadShablonXML("res", attrRES, "RES");
    QCOMPARE(res[1][4], QString("1"));
    QCOMPARE(res[1][5], QString("12.3"));
    QCOMPARE(pT_RES, 12.3);
    QCOMPARE(w->districtTemperature(), 12.3);

    // answered No: nothing written
    const QByteArray before = env.readFile("res.xml");
    w->DnRES->setText("ещё");
    env.ui.clear();
    env.ui.answers = {true};
    QMetaObject::invokeMethod(w, "slot_Save");
    QCOMPARE(env.readFile("res.xml"), before);
    QCOMPARE(env.ui.count("notice"), 0);
    QCOMPARE(env.ui.events[0].title, QString("Сохранение"));
    delete w;
}

void TestLevelWindows::districtSaveWithoutRow()
{
    TestEnv env;
    writeModel();
    NPES = "1";
    NRES = "2";
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgRES("1,2", &tree);
    // The row vanishes from the table after the window was opened from it. The save has to look
    // for it again and say that it is gone, without adding it.
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES",
                           {{"1", "1", "Северный", "dn1", "1", "-7.5"}}));
    const QByteArray before = env.readFile("res.xml");
    env.ui.answers = {false};
    QMetaObject::invokeMethod(w, "slot_Save");
    QCOMPARE(env.readFile("res.xml"), before);
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QVERIFY(env.ui.has("notice", "не найден"));

    // a damaged table is not written back either
    env.ui.clear();
    env.writeFile("res.xml", before.left(before.size() - 30));
    env.ui.answers = {false};
    QMetaObject::invokeMethod(w, "slot_Save");
    QCOMPARE(env.readFile("res.xml"), before.left(before.size() - 30));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    delete w;
}

void TestLevelWindows::districtRun()
{
    TestEnv env;
    writeModel();
    pT_sr = 15.0;
    pMec = "4";
    pYear = "2025";
    NamePeriod = "Апрель 2025";
    NPES = "1";
    NRES = "2";
    // Values that no centre of this run has, so the checks after the run can tell restored globals
    // from leftovers of the last centre.
    NZP = "7";
    UNOM = 35;
    Script s;
    s.feeders = {{"1,2,1", 2}, {"1,2,2", 0}, {"1,2,3", 3}};
    setZpCalculator(scripted(&s));
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgRES("1,2", &tree);
    const double tRes = pT_RES;
    NRES = "1";  // the tree moved on
    pT_RES = 99;

    w->CalcRES->click();
    QCOMPARE(s.calls.size(), 3);
    QCOMPARE(s.calls[0].npes, QString("1"));
    QCOMPARE(s.calls[0].nres, QString("2"));
    QCOMPARE(s.calls[0].nzp, QString("1"));
    QCOMPARE(s.calls[0].unom, 10.0);
    QCOMPARE(s.calls[0].tRes, tRes);
    QCOMPARE(s.calls[1].unom, 20.0);
    // Centre 1,2,3 has an empty voltage cell, which is read as 0.
    QCOMPARE(s.calls[2].unom, 0.0);
    QCOMPARE(s.calls[2].report, 0);
    for (const Call &c : s.calls)
        QVERIFY(c.shared);  // every centre shares one read of the tables
    QVERIFY(!CalcSession::active());
    // the globals are as they were before the run
    QCOMPARE(NRES, QString("1"));
    QCOMPARE(NZP, QString("7"));
    QCOMPARE(UNOM, 35.0);
    QCOMPARE(pT_RES, 99.0);

    // Running feeder counts with a leading 0: 2, then 0, then 3 feeders give 0, 2, 2, 5. Centre i
    // owns the feeders from entry i up to, but not including, entry i + 1; equal neighbours mean a
    // centre without feeders.
    QCOMPARE(w->m_ZpFeederBounds, (QVector<int>{0, 2, 2, 5}));
    QCOMPARE(w->m_FeederNames.size(), 5);
    // Two log lines from each of the three centres.
    QCOMPARE(w->m_Messages.size(), 6);
    QVERIFY(w->SaveArxRES->isEnabled());
    // Starts as Missing, so Complete can come from the parser alone.
    ArxivRead status = ArxivRead::Missing;
    const ResPoter p = parsePoteriBlock(env.readFile("poteri.xml"), &status);
    QCOMPARE(status, ArxivRead::Complete);
    QCOMPARE(p.period, QString("4"));
    QCOMPARE(p.year, QString("2025"));
    QCOMPARE(p.npes, QString("1"));
    QCOMPARE(p.nres, QString("2"));
    QCOMPARE(p.type, QString("000"));
    // The feeders of a centre come before its "B" row, which is there for the empty centre 1,2,2
    // too. After the centres follow three voltage rows and the sum, 5 + 3 + 3 + 1 = 12 rows.
    QCOMPARE(ids(p.rows), (QStringList{"1,2,1,1", "1,2,1,2", "B 1,2,1", "B 1,2,2", "1,2,3,1",
                                       "1,2,3,2", "1,2,3,3", "B 1,2,3", "6kV", "10kV", "20kV",
                                       "SUM"}));
    QCOMPARE(p.rows, w->m_ResultRows);

    // two pages, the log and the list of feeders (the centre 1,2,2 has
    // none), each in a viewer
    QCOMPARE(env.ui.texts("viewer"),
             (QStringList{"Потери в сети 0,4-20 кВ Южный", "Потери в сети 0.4 кВ Южный",
                          "Ошибки при расчете потерь.log",
                          "Фидера без расчета и с предупреждениями Южный"}));
    QVERIFY(QFile::exists(env.path("html/Потери в сети 0,4-20 кВ Южный.html")));
    const QString page = QString::fromUtf8(env.readFile("html/Потери в сети 0.4 кВ Южный.html"));
    QVERIFY(page.contains("<tr BGCOLOR = '#99CC99'>"));
    QVERIFY(page.contains("Всего по Южный"));
    QVERIFY(QString::fromUtf8(env.readFile("Ошибки при расчете потерь.log"))
                .contains("* сообщение 1,2,3"));
    QCOMPARE(w->m_Table04.last()[1], QString("Всего по Южный"));

    // the show buttons open the same pages again
    env.ui.clear();
    w->ShowRES->click();
    w->ShowRES04->click();
    w->ErrorRES->click();
    QCOMPARE(env.ui.texts("viewer"),
             (QStringList{"Потери в сети 0,4-20 кВ Южный", "Потери в сети 0.4 кВ Южный",
                          "Ошибки при расчете потерь.log"}));

    // a second run gives the same rows
    const QByteArray first = env.readFile("poteri.xml");
    w->CalcRES->click();
    QCOMPARE(parsePoteriBlock(env.readFile("poteri.xml")).rows, p.rows);
    // The centres give 3 + 1 + 4 = 8 rows and the district total makes 9. After two runs it is
    // still 9, so a run starts from an emptied table and does not add to the last one.
    QCOMPARE(w->m_Table04.size(), 9);

    // and the result goes into the archive
    env.ui.clear();
    w->SaveArxRES->click();
    QVERIFY(env.ui.has("notice", "Данные добавлены в архив"));
    QCOMPARE(readArxivFile(env.path("arxiv10.xml")).size(), 1);
    delete w;
}

void TestLevelWindows::namesKeepSlashesAndReportsWaitForARun()
{
    TestEnv env;
    writeModel();
    TableRows res = ReadShablonXML("res", attrRES, "RES");
    res[1][2] = "ПС 110/10 кВ";
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES", res));
    NPES = "1";
    NRES = "2";
    Script s;
    s.feeders = {{"1,2,1", 1}};
    setZpCalculator(scripted(&s));
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgRES("1,2", &tree);
    // the window's title shows the name as it is
    QCOMPARE(w->windowTitle(), QString("Режимы работы на уровне ПС 110/10 кВ"));

    // before any calculation the show buttons say why nothing opens
    env.ui.clear();
    w->ShowRES->click();
    w->ShowRES04->click();
    w->ErrorRES->click();
    QVERIFY(env.ui.texts("viewer").isEmpty());
    QCOMPARE(env.ui.texts("notice"),
             (QStringList{"Отчета \"Потери в сети 0,4-20 кВ ПС 110/10 кВ\" еще нет: он появится "
                          "после расчета потерь",
                          "Отчета \"Потери в сети 0.4 кВ ПС 110/10 кВ\" еще нет: он появится "
                          "после расчета потерь",
                          "Журнала \"Ошибки при расчете потерь.log\" еще нет: он появится после "
                          "расчета потерь"}));

    // after a run the viewers get the titles with "/", the pages' file names
    // the division slash in its place (not "ПС 11010 кВ")
    env.ui.clear();
    w->CalcRES->click();
    QCOMPARE(env.ui.texts("viewer"),
             (QStringList{"Потери в сети 0,4-20 кВ ПС 110/10 кВ", "Потери в сети 0.4 кВ ПС 110/10 кВ",
                          "Ошибки при расчете потерь.log",
                          "Фидера без расчета и с предупреждениями ПС 110/10 кВ"}));
    // U+2215 looks like a slash but does not separate directories, so the name stays one file name
    // and can still be read.
    const QString file = QString("html/Потери в сети 0,4-20 кВ ПС 110\u221510 кВ.html");
    QVERIFY(QFile::exists(env.path(file)));
    QCOMPARE(reportPagePath("Потери в сети 0,4-20 кВ ПС 110/10 кВ"), env.path(file));
    env.ui.clear();
    w->ShowRES->click();
    QCOMPARE(env.ui.texts("viewer"), QStringList{"Потери в сети 0,4-20 кВ ПС 110/10 кВ"});
    QVERIFY(env.ui.texts("notice").isEmpty());
    delete w;
}

void TestLevelWindows::districtReportFlag()
{
    TestEnv env;
    writeModel();
    NPES = "1";
    NRES = "1";
    Script s;
    setZpCalculator(scripted(&s));
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgRES("1,1", &tree);
    w->checkBox->setChecked(true);
    QCOMPARE(w->m_ZpReport, 1);
    w->CalcRES->click();
    QCOMPARE(s.calls.size(), 2);
    QCOMPARE(s.calls[0].report, 1);
    QCOMPARE(s.calls[0].tRes, -7.5);
    QCOMPARE(s.calls[1].unom, 12.0);
    w->checkBox->setChecked(false);
    w->CalcRES->click();
    // The calls of both runs are kept in one list. The first run took the entries 0 and 1, so 2 is
    // the first centre of the second run.
    QCOMPARE(s.calls[2].report, 0);
    for (const Call &c : s.calls)
        QVERIFY(c.shared);  // every centre shares one read of the tables
    QVERIFY(!CalcSession::active());
    delete w;
}

void TestLevelWindows::enterpriseOpensAndRuns()
{
    TestEnv env;
    writeModel();
    pT_sr = 15.0;
    pr_Bal = 1;
    // Has to come after writeModel(), which sets the factor to 1.0. Together with pr_Bal it gives
    // the type "101" and the note on the page checked at the end.
    pk_Nagr = 0.9;
    NPES = "1";
    NRES = "5";
    Script s;
    s.feeders = {{"1,1,1", 1}, {"1,2,1", 2}};
    setZpCalculator(scripted(&s));
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgPES("1", &tree);
    QCOMPARE(w->windowTitle(), QString("ПЭС Центр"));
    QCOMPARE(pNameRas, QStringList{"ПЭС Центр"});
    QVERIFY(!w->ArxivSave->isEnabled());
    NPES = "2";  // the tree moved on

    w->CalcPES->click();
    QCOMPARE(s.calls.size(), 5);  // never the centre of enterprise 2
    QStringList keys;
    for (const Call &c : s.calls)
        keys << c.npes + "," + c.nres + "," + c.nzp;
    QCOMPARE(keys, (QStringList{"1,1,1", "1,1,2", "1,2,1", "1,2,2", "1,2,3"}));
    QCOMPARE(s.calls[0].tRes, -7.5);   // district with its own temperature
    QCOMPARE(s.calls[2].tRes, 15.0);   // ind_t 0
    QCOMPARE(NPES, QString("2"));
    QCOMPARE(NRES, QString("5"));
    for (const Call &c : s.calls)
        QVERIFY(c.shared);
    // Centres per district, summed up: 2, then 3, then none for district 3.
    QCOMPARE(w->m_ResZpBounds, (QVector<int>{0, 2, 5, 5}));
    // Rows of the 0.4 kV table per district: 2 + 1 = 3 for the first, 3 + 1 + 1 = 5 for the
    // second, none for the third.
    QCOMPARE(w->m_Res04Bounds, (QVector<int>{0, 3, 8, 8}));
    QCOMPARE(w->m_ResNames, (QStringList{"Северный", "Южный", "Пустой"}));
    QCOMPARE(w->m_ResKeys, (QStringList{"1,1", "1,2", "1,3"}));
    QVERIFY(w->ArxivSave->isEnabled());

    const ResPoter p = parsePoteriBlock(env.readFile("poteri.xml"));
    QCOMPARE(p.nres, QString("0"));
    QCOMPARE(p.npes, QString("1"));
    QCOMPARE(p.type, QString("101"));
    QCOMPARE(ids(p.rows), (QStringList{"1,1,1", "1,1,2", "B 1,1", "1,2,1", "1,2,2", "1,2,3",
                                       "B 1,2", "B 1,3", "6kV", "10kV", "20kV", "SUM"}));
    // The centres' voltage losses are 1, 0, 2, 0 and 0. The sum row must carry the largest, 2,
    // where adding them up would give 3.
    const int du = attrArx.indexOf("d_u");
    QCOMPARE(p.rows.last()[du], QString("2.000"));  // the largest centre voltage loss
    QCOMPARE(p.rows.last()[1], QString("Всего по ПЭС"));

    // the centres without feeders are in the list of the run
    QCOMPARE(env.ui.texts("viewer"),
             (QStringList{"Потери в сети 0,4-20 кВ ПЭС Центр", "Потери в сети 0.4 кВ ПЭС Центр",
                          "Фидера без расчета и с предупреждениями ПЭС Центр"}));
    const QString page04 =
        QString::fromUtf8(env.readFile("html/Потери в сети 0.4 кВ ПЭС Центр.html"));
    QVERIFY(page04.contains("Всего по Северный"));
    QVERIFY(page04.contains("<tr BGCOLOR = '#DDEEDD'>"));
    QVERIFY(!page04.contains("Всего по Ф1"));  // feeder totals are not shown
    const QString page = QString::fromUtf8(env.readFile("html/Потери в сети 0,4-20 кВ ПЭС Центр.html"));
    QVERIFY(page.contains("Расчет без учета балансовой принадлежности , Коэффициент коррекции нагрузки 0.90"));
    delete w;
}

void TestLevelWindows::noReentryAndDeferredClose()
{
    TestEnv env;
    writeModel();
    NPES = "1";
    NRES = "2";
    Script s;
    QVector<HostCall> calls;
    auto *tree = new FakeTree(&calls);
    QPointer<CDlgRES> w = new CDlgRES("1,2", tree);
    w->show();
    // Acts in the first centre alone; the other two pass through untouched. A QVERIFY that fails
    // in here leaves just this lambda, so the run goes on, but the test is still marked as failed.
    s.during = [&](int n) {
        if (n != 0)
            return;
        QVERIFY(!w->CalcRES->isEnabled());
        QVERIFY(!w->SaveButton->isEnabled());
        QMetaObject::invokeMethod(w, "slot_CalcRES");  // a second start is ignored
        // close() returns false because the window turns the request down during the run and
        // remembers it. reject() is the other way to ask for the same and must not end the run
        // either.
        QVERIFY(!w->close());                           // the close waits
        w->reject();
    };
    setZpCalculator(scripted(&s));
    w->CalcRES->click();
    QCOMPARE(s.calls.size(), 3);
    QVERIFY(QFile::exists(env.path("poteri.xml")));
    QTRY_VERIFY(w.isNull());  // closed once the run was over
    // Closing was asked for twice, yet the tree hears of it once: first that the window is gone,
    // then that it may be used again.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].what, QString("destroyed"));
    QCOMPARE(calls[0].level, 1);
    QCOMPARE(calls[1].what, QString("refresh on"));
    // Deleted after the checks, since its destructor adds an entry of its own to calls.
    delete tree;
}

void TestLevelWindows::treeGoneDuringRun()
{
    TestEnv env;
    writeModel();
    NPES = "1";
    NRES = "2";
    Script s;
    QVector<HostCall> calls;
    auto *tree = new FakeTree(&calls);
    QPointer<CDlgRES> w = new CDlgRES("1,2", tree);
    s.during = [&](int n) {
        // The timer does not fire inside the calculator but when the run next lets events through.
        // By then the second centre is done, and the third must not be started: two calls in all.
        if (n == 1)  // the program ends while events are let through
            QTimer::singleShot(0, [tree] { delete tree; });
    };
    setZpCalculator(scripted(&s));
    w->CalcRES->click();
    // The window went with the tree in the middle of its own click handler, so the run must not
    // touch its members once events have been let through without checking that it still exists.
    QVERIFY(w.isNull());
    QCOMPARE(s.calls.size(), 2);
    // the tree was not called back once it was going
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].what, QString("tree destroyed"));
}

void TestLevelWindows::poteriWriteFailure()
{
    TestEnv env;
    writeModel();
    NPES = "1";
    NRES = "2";
    Script s;
    // Forty feeders make the result larger than the limit set below, so writing it has to fail.
    s.feeders = {{"1,2,1", 40}};
    setZpCalculator(scripted(&s));
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgRES("1,2", &tree);
    env.writeFile("poteri.xml", "older result");
    {
        FileSizeLimit limit(2000);
        w->CalcRES->click();
    }
    QCOMPARE(env.readFile("poteri.xml"), QByteArray("older result"));
    QVERIFY(env.ui.has("notice", "Невозможно создать файл " + Lorva_PATH + "poteri.xml"));
    QVERIFY(!w->SaveArxRES->isEnabled());
    QVERIFY(w->CalcRES->isEnabled());
    // 40 feeders, 3 centre rows, 3 voltage rows and the sum.
    QCOMPARE(w->m_ResultRows.size(), 47);  // the rows are built all the same
    delete w;
}

void TestLevelWindows::closingReenablesTree()
{
    TestEnv env;
    writeModel();
    NPES = "1";
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    QPointer<CDlgPES> w = new CDlgPES("1", &tree);
    w->show();
    w->close();
    // The window may be gone when close() returns or a little later, after a deferred delete; both
    // are accepted.
    QVERIFY(w.isNull() || QTest::qWaitFor([&] { return w.isNull(); }));
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].what, QString("destroyed"));
    QCOMPARE(calls[0].level, 0);
    QCOMPARE(calls[1].what, QString("refresh on"));
}

void TestLevelWindows::childWindows()
{
    TestEnv env;
    writeModel();
    NPES = "1";
    NRES = "2";
    int made = 0;
    QStringList keysSeen;
    setDistrictEntryFactory([&](QWidget *owner) -> QWidget * {
        ++made;
        keysSeen << NPES + "," + NRES;
        auto *w = new QWidget(owner, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    QPointer<CDlgRES> w = new CDlgRES("1,2", &tree);
    QVERIFY(w->VvodRES->isEnabled());
    NRES = "1";  // the tree moved on

    w->VvodRES->click();
    w->VvodRES->click();
    QCOMPARE(made, 1);  // shown again, not made twice
    QCOMPARE(keysSeen, QStringList{"1,2"});
    QPointer<QWidget> entry = w->m_pVvodRES.data();
    entry->close();
    QTRY_VERIFY(entry.isNull());
    QVERIFY(!w->m_pVvodRES);
    w->VvodRES->click();
    QCOMPARE(made, 2);
    entry = w->m_pVvodRES.data();
    QVERIFY(entry);

    // the data entry cannot change the model while a run goes on
    Script s;
    bool entryOff = false;
    // entry is captured by reference, so this looks at the second window, assigned just above. The
    // flag is set anew for each centre, and the last one decides.
    s.during = [&](int) { entryOff = !entry->isEnabled(); };
    setZpCalculator(scripted(&s));
    w->CalcRES->click();
    QVERIFY(entryOff);
    QVERIFY(entry->isEnabled());

    // closing the district window takes the data entry with it
    w->close();
    QTRY_VERIFY(w.isNull());
    QVERIFY(entry.isNull());
    QCOMPARE(calls.last().what, QString("refresh on"));
}

void TestLevelWindows::settingsFixedForTheRun()
{
    TestEnv env;
    writeModel();
    NPES = "1";
    NRES = "2";
    TmRas = 31;
    pMec = "1";
    Script s;
    // the settings are changed in the main window while the run lets events through
    s.during = [](int n) {
        // The zero timer fires after the first centre has been calculated, so the remaining two
        // would see 28 days and 1.1 if the run read the globals afresh.
        if (n == 0)
            QTimer::singleShot(0, [] {
                TmRas = 28;
                pk_Nagr = 1.1;
                pMec = "2";
            });
    };
    setZpCalculator(scripted(&s));
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    auto *w = new CDlgRES("1,2", &tree);
    w->CalcRES->click();
    QCOMPARE(s.calls.size(), 3);
    for (const Call &c : s.calls) {
        QCOMPARE(c.days, 31);
        QCOMPARE(c.kNagr, 1.0);
    }
    const ResPoter p = parsePoteriBlock(env.readFile("poteri.xml"));
    QCOMPARE(p.period, QString("1"));
    QCOMPARE(p.type, QString("000"));
    // the new settings stand after the run
    QCOMPARE(TmRas, 28);
    // When the run puts its globals back it must leave the settings changed meanwhile alone, or
    // the user's new month would be lost.
    QCOMPARE(pMec, QString("2"));
    delete w;
}

void TestLevelWindows::districtKeepsUntouchedTemperatureAndAsksOnClose()
{
    TestEnv env;
    writeModel();
    pT_sr = 15.0;
    NPES = "1";
    NRES = "2";
    QVector<HostCall> calls;
    FakeTree tree(&calls);
    QPointer<CDlgRES> w = new CDlgRES("1,2", &tree);
    w->show();
    QCOMPARE(w->SpinTemp->value(), 15.0);  // the average in force, not the stored 3.0
    w->DnRES->setText("dn2а");
    env.ui.answers = {false};
    QMetaObject::invokeMethod(w, "slot_Save");
    // The field shows 15.0, but the row keeps its 3.0: the temperature was not edited, so the save
    // must not write the shown average over the stored value.
    QCOMPARE(ReadShablonXML("res", attrRES, "RES")[1],
             (QStringList{"1", "2", "Южный", "dn2а", "0", "3.0"}));
    const QByteArray before = env.readFile("res.xml");
    w->DnRES->setText("другое");
    env.ui.clear();
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    w->close();
    // Carries out pending deferred deletes at once. If Cancel had let the window go, it would be
    // destroyed here and the next check would fail; after Discard the same call makes sure that it
    // is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QCOMPARE(env.ui.count("unsaved"), 1);
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
    QCOMPARE(env.readFile("res.xml"), before);
}

QTEST_MAIN(TestLevelWindows)
#include "tst_levelwindows.moc"
