// District and enterprise loss calculations of the demo working directory,
// end to end through the real windows and the engine, offscreen.
#include "ArxivFile.h"
#include "DemoMonth.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "LevelWindowHost.h"
#include "TestEnv.h"
#include "ZpEngine.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using demo::setJanuary2025;

namespace {

// Records the calls of the window in the order they come, so a test can check the order as well as
// the number. The demo namespace has a class of the same name; importing setJanuary2025 alone
// keeps the two from clashing.
class FakeTree : public QWidget, public LevelWindowHost
{
public:
    QStringList calls;
    void Refresh(bool on) override { calls << (on ? "on" : "off"); }
    void levelWindowDestroyed(int level, QWidget *) override { calls << QString::number(level); }
};

// name must be a column of attrArx: for an unknown one indexOf gives -1, which num() would use as
// an index.
int col(const char *name) { return attrArx.indexOf(name); }

// An empty or non-numeric cell reads as 0, so a sum check alone does not show that a value is
// present.
double num(const QStringList &row, const char *name) { return row[col(name)].toDouble(); }

// Returns the first row with this id, or nullptr. The pointer leads into rows and holds while rows
// lives unchanged. The tests dereference it directly, so they compare the list of ids first.
const QStringList *rowById(const TableRows &rows, const QString &id)
{
    for (const QStringList &r : rows)
        if (r[0] == id)
            return &r;
    return nullptr;
}

QStringList ids(const TableRows &rows)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << r[0];
    return out;
}

// One line per recorded box, as kind | title | text. It serves as the failure message, and
// districtRun also matches the beginning of this format.
QString eventsText(const UiRecorder &ui)
{
    QStringList out;
    for (const auto &e : ui.events)
        out << e.kind + " | " + e.title + " | " + e.text;
    return out.join("\n");
}

// Sums of a result row agree with the parts they are made of, within the
// rounding of the printed values.
void checkRowSums(const QStringList &r)
{
    // With three decimals each printed value is off by up to 0.0005, so three of them by up to
    // 0.0015; 0.0021 leaves a little room. A failed check returns from this helper alone, and the
    // caller's loop goes on to the next row.
    const double eps = 0.0021;
    QVERIFY2(qAbs(num(r, "ener_sum") - num(r, "ener_stor") - num(r, "lenerp")) < eps, qPrintable(r[0]));
    QVERIFY2(qAbs(num(r, "dwpsumn") - num(r, "dwpsuml") - num(r, "dwpsumt")) < eps, qPrintable(r[0]));
    QVERIFY2(qAbs(num(r, "dwpsxx") - num(r, "dwpsumxx") - num(r, "dwpsumIz")) < eps, qPrintable(r[0]));
    QVERIFY2(qAbs(num(r, "dwpall") - num(r, "dwpss") - num(r, "dwp04")) < eps, qPrintable(r[0]));
}

} // namespace

// The month, the keys and the level are globals that outlive a test, so the tests set the month
// and their keys anew and work in a TestEnv of their own.
class TestDemoRun : public QObject
{
    Q_OBJECT
private slots:
    void districtRun();
    void enterpriseRun();
    void tablesReadOncePerRun_data();
    void tablesReadOncePerRun();
    void enterpriseOnThreadsAsOneByOne();
};

void TestDemoRun::districtRun()
{
    TestEnv env;
    env.copyDemo();
    QDir(Lorva_PATH).mkpath("html");
    setJanuary2025();
    UROV = 1;
    NPES = "1";
    NRES = "1";
    FakeTree tree;
    auto *w = new CDlgRES("1,1", &tree);
    QCOMPARE(w->windowTitle(), QString("Режимы работы на уровне Приозерный РЭС"));
    // setJanuary2025 sets pT_sr and leaves pT_RES alone; the check is that pT_RES holds the
    // district's temperature once the window is open.
    QCOMPARE(pT_RES, -8.5);
    QVERIFY(!w->SaveArxRES->isEnabled());

    w->CalcRES->click();
    // every box of the run: the two pages and the log, nothing else
    QVERIFY2(env.ui.count("notice") == 0 && env.ui.count("ask") == 0, qPrintable(eventsText(env.ui)));
    QCOMPARE(env.ui.texts("viewer"),
             (QStringList{"Потери в сети 0,4-20 кВ Приозерный РЭС",
                          "Потери в сети 0.4 кВ Приозерный РЭС", "Ошибки при расчете потерь.log"}));
    QVERIFY(QFile::exists(env.path("html/Потери в сети 0,4-20 кВ Приозерный РЭС.html")));
    QVERIFY(QFile::exists(env.path("html/Потери в сети 0.4 кВ Приозерный РЭС.html")));
    QVERIFY(env.readFile("Ошибки при расчете потерь.log").contains("Приозерная"));

    // Starts as Missing, so the comparison with Complete passes only if the parser has set it.
    ArxivRead status = ArxivRead::Missing;
    const ResPoter p = parsePoteriBlock(env.readFile("poteri.xml"), &status);
    QCOMPARE(status, ArxivRead::Complete);
    QCOMPARE(p.period, QString("1"));
    QCOMPARE(p.year, QString("2025"));
    QCOMPARE(p.npes, QString("1"));
    QCOMPARE(p.nres, QString("1"));
    QCOMPARE(p.type, QString("000"));
    // A centre's feeders come first, then its total marked B, then the totals by voltage and the
    // grand total. The checks by position below rely on this order: rows[2] is feeder 1,1,1,3 and
    // rows[3] the total of centre 1,1,1.
    QCOMPARE(ids(p.rows), (QStringList{"1,1,1,1", "1,1,1,2", "1,1,1,3", "B 1,1,1", "1,1,2,1",
                                       "1,1,2,2", "1,1,2,3", "B 1,1,2", "6kV", "10kV", "SUM"}));
    QVERIFY(p.rows[2][1].contains("Отключен 2.00 дней"));
    QCOMPARE(p.rows[3][1], QString("Всего по ПС 110/10 кВ Приозерная, 1 СШ 10 кВ"));

    // energies given in fider.xml and zentr.xml
    const QStringList &sum = *rowById(p.rows, "SUM");
    QCOMPARE(sum[col("lenerp")], QString("5232.000"));    // sum of the six feeders' enerp
    QCOMPARE(sum[col("ener_stor")], QString("1775.600")); // 1320.0 + 455.6
    // 5232.0 + 1775.6 = 7007.6.
    QCOMPARE(sum[col("ener_sum")], QString("7007.600"));
    QCOMPARE(sum[col("d_u")], QString());
    QCOMPARE((*rowById(p.rows, "B 1,1,1"))[col("lenerp")], QString("2756.900"));
    // The first centre makes up the whole 10 kV row and the second the 6 kV row: 2756.9 + 2475.1 =
    // 5232.0, the district's total.
    QCOMPARE((*rowById(p.rows, "6kV"))[col("lenerp")], QString("2475.100"));
    QCOMPARE((*rowById(p.rows, "10kV"))[col("lenerp")], QString("2756.900"));
    QVERIFY(num(sum, "dwpsuml") > 0);
    QVERIFY(num(sum, "dwpsumxx") > 0);
    QVERIFY(num(sum, "dwpall") < num(sum, "lenerp"));
    for (const QStringList &r : p.rows)
        checkRowSums(r);
    // the district's sums are the sums of its centres
    for (const char *c : {"lenerp", "dwpsuml", "dwpsumt", "dwpall", "dpsall"})
        QVERIFY(qAbs(num(sum, c) - num(*rowById(p.rows, "B 1,1,1"), c)
                     - num(*rowById(p.rows, "B 1,1,2"), c)) < 0.0021);

    // keys as before the run, archive merge from the window
    QCOMPARE(NRES, QString("1"));
    QVERIFY(w->SaveArxRES->isEnabled());
    // Drops the boxes of the run, so that the text checked next begins with the archive's notice.
    env.ui.clear();
    w->SaveArxRES->click();
    QVERIFY2(eventsText(env.ui).startsWith("notice | Запись результатов в архив | Данные добавлены в архив: "),
             qPrintable(eventsText(env.ui)));
    QCOMPARE(readArxivFile(env.path("arxiv10.xml")).size(), 1);
    delete w;
    // Covers the whole life of the window: no call came during the run, and closing it reported
    // level 1 first and then switched the tree's refreshing on.
    QCOMPARE(tree.calls, (QStringList{"1", "on"}));
}

void TestDemoRun::enterpriseRun()
{
    TestEnv env;
    env.copyDemo();
    QDir(Lorva_PATH).mkpath("html");
    setJanuary2025();
    UROV = 0;
    NPES = "1";
    FakeTree tree;
    auto *w = new CDlgPES("1", &tree);
    QCOMPARE(w->windowTitle(), QString("Северные электрические сети"));
    w->CalcPES->click();
    QVERIFY2(env.ui.count("notice") == 0 && env.ui.count("ask") == 0, qPrintable(eventsText(env.ui)));
    QCOMPARE(env.ui.texts("viewer"),
             (QStringList{"Потери в сети 0,4-20 кВ Северные электрические сети",
                          "Потери в сети 0.4 кВ Северные электрические сети"}));
    const ResPoter p = parsePoteriBlock(env.readFile("poteri.xml"));
    // A block for the whole enterprise carries 0 in place of a district number.
    QCOMPARE(p.nres, QString("0"));
    QCOMPARE(ids(p.rows), (QStringList{"1,1,1", "1,1,2", "B 1,1", "1,2,1", "B 1,2", "6kV",
                                       "10kV", "SUM"}));
    const QStringList &sum = *rowById(p.rows, "SUM");
    QCOMPARE(sum[col("lenerp")], QString("6280.500")); // 5232.0 + 417.2 + 519.6 + 111.7
    // The same figure as for the first district alone, so the second district adds nothing here.
    QCOMPARE(sum[col("ener_stor")], QString("1775.600"));
    QCOMPARE(sum[1], QString("Всего по ПЭС"));
    for (const QStringList &r : p.rows)
        checkRowSums(r);
    // the voltage loss of the total is the largest of the centres'
    QVERIFY(!sum[col("d_u")].isEmpty());
    // District i owns the centres from bounds[i] up to, but not including, bounds[i + 1]: 0 and 1
    // belong to the first district, 2 to the second.
    QCOMPARE(w->m_ResZpBounds, (QVector<int>{0, 2, 3}));
    delete w;
}

void TestDemoRun::tablesReadOncePerRun_data()
{
    QTest::addColumn<QString>("table");
    for (const char *t : {"fider04", "kat_lin", "kat_tr"})
        QTest::newRow(t) << QString(t);
}

void TestDemoRun::tablesReadOncePerRun()
{
    // a missing table is reported once per reading: once for the whole run
    QFETCH(QString, table);
    TestEnv env;
    env.copyDemo();
    QDir(Lorva_PATH).mkpath("html");
    // Removed after the demo is copied and before the window is opened, so the run never sees the
    // table.
    QVERIFY(QFile::remove(env.path(table + ".xml")));
    setJanuary2025();
    NPES = "1";
    FakeTree tree;
    auto *w = new CDlgPES("1", &tree);
    w->CalcPES->click();
    // All three centres still get a result, so a table read anew for each centre would give three
    // notices, not one.
    QCOMPARE(w->m_ZpResults.size(), 3);
    int missing = 0;
    // The slash ties the match to the whole file name, so a longer name with the same ending is
    // not counted.
    for (const QString &t : env.ui.texts("notice"))
        missing += t.contains("/" + table + ".xml") ? 1 : 0;
    QCOMPARE(missing, 1);
    delete w;
}

// The enterprise run calculates its centres on threads under the waiting
// window; the engine called one centre at a time with the current-object
// globals gives the same results, 0.4 kV rows and fider rows.
void TestDemoRun::enterpriseOnThreadsAsOneByOne()
{
    TestEnv env;
    env.copyDemo();
    QDir(Lorva_PATH).mkpath("html");
    setJanuary2025();
    NPES = "1";
    // A run writes the feeder table back, so the original bytes are kept and restored after each
    // run; otherwise the second run would start from the results of the first.
    const QByteArray fider = env.readFile("fider.xml");
    struct Run {
        QVector<LossVector> results;
        QVector<QStringList> table04;
        QStringList names;
        QVector<int> zpBounds, bounds04;
        TableRows fider;
    };
    auto run = [&](bool oneByOne) {
        if (oneByOne)
            setZpCalculator([](int report) {
                // Captures nothing: the keys and the temperature are read from the globals at the
                // moment of the call, so they must already describe the centre being calculated.
                return calc::calcCentreMeanLoad(CentreJob{NPES, NRES, NZP, pT_RES}, report);
            });
        FakeTree tree;
        auto *w = new CDlgPES("1", &tree);
        w->CalcPES->click();
        // Takes the replacement out again, so the next run goes the usual way on threads.
        setZpCalculator({});
        // Everything is copied out before the window is deleted, and the feeder table is read
        // before the original is put back below.
        Run r{w->m_ZpResults, w->m_Table04, w->m_ZpNames, w->m_ResZpBounds, w->m_Res04Bounds,
              ReadShablonXML("fider", attrFid, "FIDER")};
        delete w;
        QFile f(env.path("fider.xml"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(fider);
        return r;
    };
    const Run one = run(true);
    const Run threads = run(false);
    QVERIFY2(env.ui.count("notice") == 0, qPrintable(eventsText(env.ui)));
    // Rules out that two empty runs pass as equal.
    QCOMPARE(one.names.size(), 3);
    QCOMPARE(threads.names, one.names);
    QCOMPARE(threads.results, one.results);
    QCOMPARE(threads.table04, one.table04);
    QCOMPARE(threads.zpBounds, one.zpBounds);
    QCOMPARE(threads.bounds04, one.bounds04);
    QCOMPARE(threads.fider, one.fider);
    // The file holds the original again by now, so a difference shows that the run did change the
    // table.
    QVERIFY(one.fider != ReadShablonXML("fider", attrFid, "FIDER"));  // written back
}

// The tests open widgets, for which this macro creates the application object. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestDemoRun)
#include "tst_demorun.moc"
