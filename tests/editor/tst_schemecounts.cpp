// The pictures of every demo feeder and 0.4 kV line and of generated schemes
// (branches, many transformers at neighbouring nodes, a chain, islands, a
// 40-section 0.4 kV line) in the real editors at 1366 x 768, before and after
// twenty seeded random additions from the node menu, and the regime display
// of what was saved: nothing out of a view's range, no bar or transformer
// over another node's, no label far from its item or against another, every
// node mark reached by a click, no line through a transformer, and at most
// one label in ten struck through by a line (SchemeCounts.h).
#include "SchemeCounts.h"

#include <QtTest>

class TestSchemeCounts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*"); }
    void demoAndGenerated();
};

void TestSchemeCounts::demoAndGenerated()
{
    TestEnv env;
    env.copyDemo();
    QVector<sc::Case> cases = sc::casesOfModel();
    cases += sc::addGeneratedSchemes(45);
    sc::Counts before, after, line40;
    QStringList faults;
    for (int i = 0; i < cases.size(); ++i) {
        const sc::Result r = sc::measureCase(cases[i], 4500 + quint32(i), 20);
        qInfo().noquote() << cases[i].name << "\n  before:" << r.before.text() << "\n  after: "
                          << r.after.text();
        for (const sc::Counts *c : {&r.before, &r.after})
            if (c->faults() > 0)
                faults << cases[i].name + ": " + c->what.join("; ");
        before += r.before;
        after += r.after;
        if (cases[i].name.contains("40 участков"))
            line40 = r.after;
    }
    qInfo().noquote() << "all, before:" << before.text() << "\nall, after: " << after.text();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    // at most one label in ten struck through by a line, laid out and after
    // the additions
    QVERIFY2(before.struck * 10 <= before.labels, qPrintable(before.text()));
    QVERIFY2(after.struck * 10 <= after.labels, qPrintable(after.text()));
    // the generated 40-section 0.4 kV line on its own
    QVERIFY2(line40.struck * 10 <= line40.labels, qPrintable(line40.text()));
    // every demo feeder and every generated feeder that calculates
    QVERIFY(after.regimes >= 9);
    QCOMPARE(after.objects, cases.size());
}

QTEST_MAIN(TestSchemeCounts)
#include "tst_schemecounts.moc"
