// The pictures of every demo feeder and 0.4 kV line and of generated schemes
// (branches, many transformers at neighbouring nodes, a chain, islands, a
// 40-section 0.4 kV line, 0.4 kV fans of house inputs and side branches) in
// the real editors at 1366 x 768, before and after twenty seeded random
// edits (additions from the node menu; edits of any kind with the mouse),
// and the regime display of what was saved: nothing out of a view's range,
// no bar or transformer over another's, no label far from its item, no new
// node or line on another item, no value label over another in any view,
// every node mark reached by a click, a word in the status line for every
// node deleted, no node drawn anew over another, at most one label in
// twenty struck through by a line, no crossing in a laid-out 0.4 kV line
// (SchemeCounts.h).
#include "SchemeCounts.h"

#include <QtTest>

class TestSchemeCounts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void demoAndGenerated();
    void regimeLabelsClearOfSymbols();
    void mixedEdits();
    void lines04AsLaidOut();
    void repeatedAtOneNode();
    void transformersAtEveryNode();
    void deletedNodeUpdated();
    void reopenedAsSaved();
};

namespace {

// A working directory with the demo and the generated schemes of a seed.
struct Model {
    explicit Model(quint32 seed = 45)
    {
        env.copyDemo();
        cases = sc::casesOfModel();
        cases += sc::addGeneratedSchemes(seed);
    }
    TestEnv env;
    QVector<sc::Case> cases;
};

// Every demo feeder and 0.4 kV line and the generated schemes, measured
// before and after twenty edits of the kind given.
struct Totals {
    sc::Counts before, after;
    QStringList faults;
    int cases = 0;
};
Totals measureAll(sc::Edits edits, quint32 seedBase)
{
    const Model m;
    const QVector<sc::Case> &cases = m.cases;
    Totals t;
    for (int i = 0; i < cases.size(); ++i) {
        const sc::Result r = sc::measureCase(cases[i], seedBase + quint32(i), 20, edits);
        qInfo().noquote() << cases[i].name << "\n  before:" << r.before.text() << "\n  after: "
                          << r.after.text();
        for (const QString &w : sc::faultsOf(r.after.what))
            if (!w.startsWith("view "))
                qInfo().noquote() << "    " << w;
        const int faults = edits == sc::Edits::Mixed ? r.after.editFaults() : r.after.faults();
        if (r.before.faults() + faults > 0)
            t.faults << cases[i].name + ": " + r.before.text() + "; " + r.after.text() + ": "
                            + sc::faultsOf(r.before.what + r.after.what).mid(0, 30).join("; ");
        t.before += r.before;
        t.after += r.after;
    }
    t.cases = cases.size();
    qInfo().noquote() << "all, before:" << t.before.text() << "\nall, after: " << t.after.text();
    return t;
}
}  // namespace

void TestSchemeCounts::initTestCase()
{
    qRegisterMetaType<QGraphicsItem *>("QGraphicsItem*");
    em::quietPopups();
}

void TestSchemeCounts::demoAndGenerated()
{
    const Totals t = measureAll(sc::Edits::Additions, 4500);
    QVERIFY2(t.faults.isEmpty(), qPrintable(t.faults.join("\n")));
    // at most one label in twenty struck through by a line, laid out and
    // after the additions
    QVERIFY2(t.before.struck * 20 <= t.before.labels, qPrintable(t.before.text()));
    QVERIFY2(t.after.struck * 20 <= t.after.labels, qPrintable(t.after.text()));
    // every demo feeder and every generated feeder that calculates, its
    // value labels apart in every view
    QVERIFY(t.after.regimes >= 9);
    QVERIFY(t.after.regimeValueLabels > 1000);
    QCOMPARE(t.after.objects, t.cases);
    // at most one value label in two hundred over a node's bar, and as many
    // over a transformer's symbol, in every view
    for (const sc::Counts *c : {&t.before, &t.after}) {
        QVERIFY2(c->regimeOverBar * 200 <= c->regimeValueLabels, qPrintable(c->text()));
        QVERIFY2(c->regimeOverSymbol * 200 <= c->regimeValueLabels, qPrintable(c->text()));
    }
}

void TestSchemeCounts::regimeLabelsClearOfSymbols()
{
    // ф.10-02 as laid out, in every view and with every value: no value
    // label over a bar or a symbol (one lay across ТП-208), and each line
    // label far from its line joined to it
    const Model m;
    QString tp208;
    for (const QStringList &r : ReadShablonXML("uch_fid", attrUchFid, "UCH_FID"))
        if (r.value(attrUchFid.indexOf("name")) == "ТП-208")
            tp208 = r.value(attrUchFid.indexOf("key"));
    QVERIFY(!tp208.isEmpty());
    const sc::Case *feeder = nullptr;
    for (const sc::Case &k : m.cases)
        if (k.name.startsWith("ф.10-02"))
            feeder = &k;
    QVERIFY(feeder);
    std::unique_ptr<SchemeEditorWindow> w = sc::openEditor(*feeder);
    w->SaveXmLButton->click();
    std::unique_ptr<CRegimShow> r = sc::openRegime(*feeder);
    QVERIFY(r);
    const sc::Counts c = sc::measureRegime(r.get());
    QStringList over;
    for (const QString &what : c.what)
        if (what.contains("\" over "))
            over << what;
    QVERIFY(c.regimeValueLabels > 100);
    QVERIFY2(!over.join("\n").contains(QRegularExpression(" over symbol " + tp208 + "$", QRegularExpression::MultilineOption)),
             qPrintable(over.join("\n")));
    QVERIFY2(c.regimeOverBar + c.regimeOverSymbol == 0, qPrintable(over.join("\n")));
    QCOMPARE(c.regimeLineUnled, 0);
}

void TestSchemeCounts::mixedEdits()
{
    // additions, deletions of sections and nodes, bend points added and
    // dragged, nodes moved with the keys and dragged, "Обновить"
    const Totals t = measureAll(sc::Edits::Mixed, 4600);
    QVERIFY2(t.faults.isEmpty(), qPrintable(t.faults.join("\n")));
    QVERIFY2(t.after.struck * 20 <= t.after.labels, qPrintable(t.after.text()));
    QVERIFY2(t.after.edits >= 20 * t.cases - 20, qPrintable(t.after.text()));
    QVERIFY2(t.after.linesAdded > 40 && t.after.nodesDeleted > 10 && t.after.redrawn > 0,
             qPrintable(t.after.text()));
    QVERIFY2(t.after.regimeOverBar * 200 <= t.after.regimeValueLabels
                 && t.after.regimeOverSymbol * 200 <= t.after.regimeValueLabels,
             qPrintable(t.after.text()));
}

void TestSchemeCounts::lines04AsLaidOut()
{
    // every 0.4 kV line laid out: the demo's, the 40-section line, a fan of
    // house inputs, side branches (ten draws of each)
    sc::Counts all;
    QStringList faults;
    for (quint32 seed = 1; seed <= 10; ++seed) {
        const Model m(seed);
        for (const sc::Case &k : m.cases) {
            if (!k.line04())
                continue;
            auto w = sc::openEditor(k);
            const sc::Counts c = sc::measureEditor(w.get());
            qInfo().noquote() << k.name << seed << c.text();
            if (c.crossings > 0 || c.struck * 20 > c.labels || c.faults() > 0)
                faults << QString("%1 (%2): %3").arg(k.name).arg(seed).arg(c.what.join("; "));
            all += c;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    QVERIFY(all.objects >= 50);
}

void TestSchemeCounts::repeatedAtOneNode()
{
    const Model m;
    const QVector<sc::Case> &cases = m.cases;
    sc::Repeats lines, transformers;
    for (const sc::Case &k : qAsConst(cases)) {
        // "Добавить линию" eight times at one node, each node of each object
        lines += sc::repeatedAtEveryNode(k, 0, 8);
        // "Добавить трансформатор" twelve times (feeders)
        if (!k.line04())
            transformers += sc::repeatedAtEveryNode(k, 1, 12);
    }
    qInfo().noquote() << "lines:" << lines.text() << "\ntransformers:" << transformers.text();
    QVERIFY(lines.nodes > 300 && transformers.nodes > 250);
    QVERIFY2(lines.last() == 0, qPrintable(lines.what.join("\n")));
    QVERIFY2(transformers.last() == 0, qPrintable(transformers.what.join("\n")));
    // every new symbol clear of lines, hardly ever under a label, and a
    // right click on it reaches it
    QVERIFY(transformers.symbols > 3000);
    // a symbol placed apart that stands nearer another node's bar is joined
    // to its own by a lead
    QVERIFY(transformers.nearerAnother > 0);
    QVERIFY2(transformers.unled == 0, qPrintable(transformers.text()));
    QVERIFY2(transformers.crossed == 0 && transformers.covered * 100 < transformers.symbols
                 && transformers.clicksMissed * 1000 < transformers.clicks,
             qPrintable(transformers.what.join("\n")));
}

void TestSchemeCounts::transformersAtEveryNode()
{
    const Model m;
    const QVector<sc::Case> &cases = m.cases;
    sc::Counts all;
    QStringList faults;
    for (const sc::Case &k : qAsConst(cases)) {
        if (k.line04())
            continue;
        const sc::Counts c = sc::transformersAtEveryNode(k, 6);
        if (c.symbolsOver + c.barsOver > 0) {
            QStringList over;
            for (const QString &w : c.what)
                if (w.contains(" over "))
                    over << w;
            faults << k.name + ": " + c.text() + ": " + over.mid(0, 12).join("; ");
        }
        all += c;
    }
    qInfo().noquote() << all.text();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

void TestSchemeCounts::deletedNodeUpdated()
{
    const Model m;
    const QVector<sc::Case> &cases = m.cases;
    sc::Counts all;
    for (const sc::Case &k : qAsConst(cases))
        for (bool start : {true, false})
            all += sc::deleteAndUpdate(k, start);
    qInfo().noquote() << all.text();
    QVERIFY(all.nodesDeleted > 500 && all.redrawn > 250);
    QVERIFY2(all.redrawnOver == 0 && all.nodesUnsaid == 0, qPrintable(all.what.mid(0, 30).join("\n")));
}

void TestSchemeCounts::reopenedAsSaved()
{
    // every object and fans of house inputs, saved as laid out and after
    // mixed edits, opened again: the labels come back as they were seen
    Model m;
    m.cases << sc::fanCase("61", 3, 6) << sc::fanCase("62", 8, 8) << sc::fanCase("63", 16, 6);
    sc::Reopened laidOut, edited;
    QStringList struck;
    for (const sc::Case &k : qAsConst(m.cases)) {
        const sc::Reopened r = sc::saveAndReopen(sc::openEditor(k), k);
        if (r.counts.struck * 20 > r.counts.labels || r.counts.onOwnLine > 0)
            struck << k.name + ": " + r.counts.text();
        laidOut += r;
    }
    for (const sc::Case &k : qAsConst(m.cases)) {
        std::unique_ptr<SchemeEditorWindow> w = sc::openEditor(k);
        sc::Counts made;
        sc::randomEdits(w.get(), 7, 20, &made);
        sc::chooseBrands(w->scene());
        edited += sc::saveAndReopen(std::move(w), k);
    }
    auto text = [](const sc::Reopened &r) {
        return QString("labels %1: turned %2, moved %3; struck %4 (on their own line %5); "
                       "nodes %6: moved %7; saves refused %8")
            .arg(r.labels).arg(r.turned).arg(r.moved).arg(r.counts.struck).arg(r.counts.onOwnLine)
            .arg(r.nodes).arg(r.nodesMoved).arg(r.counts.unsaved);
    };
    qInfo().noquote() << "as laid out:" << text(laidOut) << "\nafter edits:" << text(edited);
    QVERIFY(laidOut.labels > 1000 && edited.labels > 1000);
    QVERIFY(laidOut.nodes > 500 && edited.nodes > 500);
    QVERIFY2(laidOut.turned * 200 < laidOut.labels && laidOut.moved == 0 && laidOut.nodesMoved == 0
                 && laidOut.counts.unsaved == 0,
             qPrintable(laidOut.what.mid(0, 30).join("\n")));
    QVERIFY2(struck.isEmpty(), qPrintable(struck.join("\n")));
    // what was seen at the save reopens: no node or label elsewhere
    QVERIFY2(edited.turned * 100 < edited.labels && edited.moved == 0 && edited.nodesMoved == 0
                 && edited.counts.unsaved == 0,
             qPrintable(edited.what.mid(0, 30).join("\n")));
}

QTEST_MAIN(TestSchemeCounts)
#include "tst_schemecounts.moc"
