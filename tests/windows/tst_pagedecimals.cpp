// One quantity is printed with one number of decimals on every loss page of
// the demo: the feeder, supply-centre, district and enterprise pages, through
// the real windows and the engine.
#include "CDlgFID.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CDlgZP.h"
#include "DemoMonth.h"
#include "HtmlReport.h"
#include "LevelWindowHost.h"
#include "PageCells.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

void enter(const QStringList &keys)
{
    enterObject(keys);
    UROV = keys.size() - 1;
}

// Every page of a feeder, centre, district and enterprise calculation.
void writePages()
{
    demo::setJanuary2025();
    demo::FakeTree tree;
    enter({"1", "1", "1", "1"});
    {
        CDlgFID w("", &tree, &tree);
        w.CalcFid->click();
    }
    enter({"1", "1", "1"});
    {
        CDlgZP w("", &tree, &tree);
        w.CalcZP->click();
    }
    enter({"1", "1"});
    {
        CDlgRES w("", &tree, &tree);
        w.CalcRES->click();
    }
    enter({"1"});
    {
        CDlgPES w("", &tree, &tree);
        w.CalcPES->click();
    }
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The data rows of a page's tables: cell texts without weight and colour; a
// row is data when its second cell begins with a number (or is empty while
// its first names an object).
QVector<QStringList> dataRows(const QString &title)
{
    QVector<QStringList> rows;
    for (const PageTable &t : pageTables(readText(reportPagePath(title)))) {
        for (const QStringList &row : t) {
            QStringList cells;
            for (const QString &c : row)
                cells << c.section('|', 0, 0).trimmed();
            static const QRegularExpression number("^-?\\d");
            if (cells.size() > 2 && !cells[0].isEmpty()
                && (number.match(cells[1]).hasMatch() || number.match(cells[2]).hasMatch()))
                rows << cells;
        }
    }
    return rows;
}

QStringList rowNamed(const QVector<QStringList> &rows, const QString &name)
{
    for (const QStringList &r : rows)
        if (r.value(0) == name)
            return r;
    return {};
}

// The numbers of a cell with their decimals ("%" after a percentage).
QStringList numberShapes(const QString &cell)
{
    QStringList shapes;
    static const QRegularExpression number("(-?\\d+)(\\.(\\d+))?([\\s\\x{00A0}]*%)?");
    auto it = number.globalMatch(cell);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        shapes << QString::number(m.captured(3).size()) + (m.captured(4).isEmpty() ? "" : "%");
    }
    return shapes;
}

const QString kFeeder = "ф.10-01 Поселок Приозерный";
const QString kCentre = "ПС 110/10 кВ Приозерная, 1 СШ 10 кВ";

} // namespace

class TestPageDecimals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete m_env; }
    void lossPages_data();
    void lossPages();
    void pages04_data();
    void pages04();
    void sameTextsOnEveryPage();

private:
    TestEnv *m_env = nullptr;
};

void TestPageDecimals::initTestCase()
{
    m_env = new TestEnv;
    m_env->copyDemo();
    writePages();
}

void TestPageDecimals::lossPages_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("feeder") << "Потери по фидеру " + kFeeder;
    QTest::newRow("centre") << "Потери в сети 3-20 кВ ЦП " + kCentre;
    QTest::newRow("district") << "Потери в сети 0,4-20 кВ Приозерный РЭС";
    QTest::newRow("enterprise") << "Потери в сети 0,4-20 кВ Северные электрические сети";
}

// The 3-20 kV loss pages: energies and losses (thousand kWh) with three
// decimals, percentages with two, the voltage loss with three, on every row
// (the 6 kV class row included).
void TestPageDecimals::lossPages()
{
    QFETCH(QString, title);
    const QVector<QStringList> rows = dataRows(title);
    QVERIFY2(!rows.isEmpty(), qPrintable(title));
    for (const QStringList &r : rows) {
        for (int c = 1; c < r.size(); ++c) {
            for (const QString &shape : numberShapes(r[c])) {
                const QString want = c >= 4 && c <= 12 && shape.endsWith('%') ? "2%" : "3";
                QVERIFY2(shape == want, qPrintable(r[0] + ", cell " + QString::number(c) + ": "
                                                   + r[c]));
            }
        }
    }
}

void TestPageDecimals::pages04_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("feeder") << "Потери в сети 0.4 кВ по фидеру " + kFeeder;
    QTest::newRow("centre") << "Потери в сети 0.4 кВ ЦП " + kCentre;
    QTest::newRow("district") << "Потери в сети 0.4 кВ Приозерный РЭС";
    QTest::newRow("enterprise") << "Потери в сети 0.4 кВ Северные электрические сети";
}

// The 0.4 kV tables: the line count without decimals, energies and losses
// (thousand kWh) with three as on the loss pages, the rest with two.
void TestPageDecimals::pages04()
{
    QFETCH(QString, title);
    const QVector<QStringList> rows = dataRows(title);
    QVERIFY2(rows.size() >= 3, qPrintable(title));
    for (const QStringList &r : rows) {
        if (r.size() != 18)
            continue;  // a header row
        for (int c = 2; c < r.size(); ++c) {
            if (r[c].isEmpty() || (c == 16 && r[c] == "0"))
                continue;
            const QString want = c == 2 ? "0" : (c >= 12 && c <= 15 ? "3" : "2");
            QVERIFY2(numberShapes(r[c]) == QStringList{want},
                     qPrintable(r[0] + ", cell " + QString::number(c) + ": " + r[c]));
        }
    }
}

// A feeder's and a centre's figures read the same on every page that shows
// them.
void TestPageDecimals::sameTextsOnEveryPage()
{
    const QStringList onFeeder = rowNamed(dataRows("Потери по фидеру " + kFeeder), kFeeder);
    const QStringList onCentre =
        rowNamed(dataRows("Потери в сети 3-20 кВ ЦП " + kCentre), kFeeder);
    const QStringList onDistrict =
        rowNamed(dataRows("Потери в сети 0,4-20 кВ Приозерный РЭС"), kFeeder);
    QCOMPARE(onFeeder.size(), 14);
    QCOMPARE(onCentre.mid(0, 13), onFeeder.mid(0, 13));
    // the district's page shows both energies in the first cells
    QCOMPARE(onDistrict.size(), 14);
    for (int c = 1; c <= 3; ++c)
        QCOMPARE(onDistrict[c].section(QChar::LineSeparator, 0, 0),
                 onFeeder[c].section(QChar::LineSeparator, 0, 0));
    QCOMPARE(onDistrict.mid(4, 9), onFeeder.mid(4, 9));
    // the voltage loss of the centre's run
    QCOMPARE(onCentre[13], QString("1.348"));
    QCOMPARE(onDistrict[13], onCentre[13]);

    QStringList centre = rowNamed(dataRows("Потери в сети 3-20 кВ ЦП " + kCentre), kCentre);
    const QStringList centreInDistrict =
        rowNamed(dataRows("Потери в сети 0,4-20 кВ Приозерный РЭС"), "Всего по " + kCentre);
    const QStringList centreInEnterprise =
        rowNamed(dataRows("Потери в сети 0,4-20 кВ Северные электрические сети"), kCentre);
    QCOMPARE(centre.size(), 14);
    QCOMPARE(centreInDistrict.mid(1), centre.mid(1));
    QCOMPARE(centreInEnterprise.mid(1), centre.mid(1, 12));

    const QString feeder04 = "Всего по " + kFeeder;
    const QStringList lines = rowNamed(dataRows("Потери в сети 0.4 кВ по фидеру " + kFeeder), feeder04);
    QCOMPARE(lines.value(2), QString("49"));
    QCOMPARE(rowNamed(dataRows("Потери в сети 0.4 кВ ЦП " + kCentre), feeder04), lines);
    QCOMPARE(rowNamed(dataRows("Потери в сети 0.4 кВ Приозерный РЭС"), feeder04), lines);
    // the energy into the feeder's 0.4 kV lines as the loss pages give it
    QCOMPARE(lines[12], onFeeder[3].section(QChar::LineSeparator, 0, 0));

    const QString centre04 = "Всего по " + kCentre;
    const QStringList totals = rowNamed(dataRows("Потери в сети 0.4 кВ ЦП " + kCentre), centre04);
    QCOMPARE(totals.value(2), QString("69"));
    QCOMPARE(rowNamed(dataRows("Потери в сети 0.4 кВ Приозерный РЭС"), centre04), totals);
    QCOMPARE(rowNamed(dataRows("Потери в сети 0.4 кВ Северные электрические сети"), centre04),
             totals);
}

QTEST_MAIN(TestPageDecimals)
#include "tst_pagedecimals.moc"
