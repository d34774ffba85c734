// A feeder calculation that gives no results (a new feeder on the default
// brands and a large energy): in place of pages of zeros the feeder window
// shows a page that says why and which sections are overloaded.
#include "CDlgFID.h"
#include "DemoMonth.h"
#include "FeederFailure.h"
#include "HtmlReport.h"
#include "LevelWindowHost.h"
#include "ObjectOps.h"
#include "PageCells.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// A new feeder of the demo's first centre (tan φ 0.42, 10 kV) with the
// rows the sections table starts a feeder with: a line 0-1 of the first
// brand (А-16, 105 A) and a transformer 1-2 of the first type (ТМ-25/10).
QStringList newFeeder()
{
    NPES = "1";
    NRES = "1";
    NZP = "1";
    if (!CreateNewObj(3))
        return {};
    const QStringList keys = ReadShablonXML("fider", attrFid, "FIDER").last().mid(0, 4);
    TableRows uch = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    uch << keys + QStringList{"Новая линия", "", "0", "1", "1", "А-16", "1.", "0", "0", "0",
                              "0", "0", "0", "0", "0", "0", "0", "9001"}
        << keys + QStringList{"Новый трансформатор", "", "1", "2", "2", "ТМ-25/10", "0", "3",
                              "0", "0", "0", "0", "0", "0", "0", "0", "0", "9002"};
    if (!saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch))
        return {};
    NFID = keys[3];
    return keys;
}

QString readPage(const QString &title)
{
    QFile f(reportPagePath(title));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList tableRows(const QString &html)
{
    QStringList out;
    for (const PageTable &t : pageTables(html))
        for (const QStringList &row : t) {
            QStringList cells;
            for (const QString &c : row)
                cells << c.section('|', 0, 0);
            out << cells.join(" | ");
        }
    return out;
}

} // namespace

class TestFeederFailure : public QObject
{
    Q_OBJECT
private slots:
    void pageSaysWhy_data();
    void pageSaysWhy();
    void calculatedFeederShowsItsPages();
};

void TestFeederFailure::pageSaysWhy_data()
{
    QTest::addColumn<double>("energy");
    QTest::addColumn<QStringList>("overloaded");
    // mean load 500 / 31 / 24 = 0.67204 MW; a load of S = P √(1 + 0.42²)
    // = 728.9 kVA on 25 kVA; I = S / (√3 · 10 kV) = 42.1 A on the line
    QTest::newRow("500 MWh") << 500.0
                             << QStringList{"Новый трансформатор | 1-2 | ТМ-25/10 | 25 кВА | "
                                            "728.9 кВА | 2916"};
    // ten times as much: 420.8 A on the 105 A line as well
    QTest::newRow("5000 MWh") << 5000.0
                              << QStringList{"Новая линия | 0-1 | А-16 | 105 А | 420.8 А | 401",
                                             "Новый трансформатор | 1-2 | ТМ-25/10 | 25 кВА | "
                                             "7289.1 кВА | 29156"};
}

void TestFeederFailure::pageSaysWhy()
{
    QFETCH(double, energy);
    QFETCH(QStringList, overloaded);
    TestEnv env;
    env.copyDemo();
    demo::setJanuary2025();
    const QStringList keys = newFeeder();
    QCOMPARE(keys.size(), 4);
    demo::FakeTree tree;
    CDlgFID w("", &tree, &tree);
    w.WotpFID->setValue(energy);
    env.ui.answers = {false};
    w.SaveButton->click();
    env.ui.clear();
    w.CalcFid->click();

    // the log, and one page in place of the pages of zeros
    const QString title = "Потери по фидеру Новый фидер Ошибка расчета";
    QCOMPARE(env.ui.texts("viewer"), (QStringList{"Ошибки при расчете потерь.log", title}));
    const QString page = readPage(title);
    // the page says why, as the feeder's outcome has it: the collapse, and
    // the rated power its energy overloads (the log says the same)
    const QString log = QString::fromUtf8(env.readFile("Ошибки при расчете потерь.log"));
    QVERIFY(log.contains("**** Потеря напряжения в фидере превышает 50%"));
    QVERIFY(log.contains("средняя загрузка тр-ров фидера более 100%"));
    const QString mean = QString::number(energy * 1000 / 31 / 24, 'f', 0);
    for (const QString &r :
         {QString("потеря напряжения в фидере превышает 50% (режим не рассчитывается, проверьте "
                  "данные о нагрузках)"),
          "при заданной энергии средняя загрузка тр-ров фидера более 100%: средняя нагрузка "
              + mean + " кВт, мощность тр-ров 25 кВА"})
        QVERIFY2(page.contains("<p>" + HtmlEsc(r) + "</p>"), qPrintable(r));
    QVERIFY(page.contains("Фидер «Новый фидер» не рассчитан"));
    // the overloaded sections, worked by hand
    QStringList rows = tableRows(page);
    QCOMPARE(rows.value(0),
             QString("Участок | Узлы | Марка | Допустимо | Средняя нагрузка | Загрузка, %"));
    QCOMPARE(rows.mid(1).join("\n"), overloaded.join("\n"));
    // no zeros shown as results
    QVERIFY(!page.contains("нагрузочные"));
}

// A feeder the method calculates opens its pages as before.
void TestFeederFailure::calculatedFeederShowsItsPages()
{
    TestEnv env;
    env.copyDemo();
    demo::setJanuary2025();
    NPES = "1";
    NRES = "1";
    NZP = "1";
    NFID = "1";
    demo::FakeTree tree;
    CDlgFID w("", &tree, &tree);
    w.CalcFid->click();
    QCOMPARE(env.ui.texts("viewer"),
             (QStringList{"Информация по участкам фидера ф.10-01 Поселок Приозерный",
                          "Потери по фидеру ф.10-01 Поселок Приозерный",
                          "Потери в сети 0.4 кВ по фидеру ф.10-01 Поселок Приозерный"}));
    QVERIFY(!readPage("Потери по фидеру ф.10-01 Поселок Приозерный").contains("не рассчитан"));
}

QTEST_MAIN(TestFeederFailure)
#include "tst_feederfailure.moc"
