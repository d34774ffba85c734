// Fuzzing of every XML reader with mutations of the demo and fixture files
// (fixed seeds, a bounded number of cases per run; LORVA_FUZZ_SCALE for a
// larger sweep by hand). A case fails on a crash or sanitizer report (the
// process dies), a damaged document read as complete, the two readers of a
// document disagreeing, or a damaged file written back; a read that hangs
// meets ctest's watchdog (bench_readers times the reads).
#include "ArxivFile.h"
#include "Fuzz.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "SxemaFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "XmlGuard.h"
#include "ui_Lorva10.h"

#include <QDir>
#include <QtTest>

#include <cmath>

namespace {

// One undamaged document with what the table readers need beside it: the attribute names in column
// order and the name of the row element. The base is the file name without ".xml"; it is also the
// key under which tables() keeps the good bytes.
struct Seed {
    QString base;
    QStringList attrs;
    QString rowElem;
    QByteArray data;
};

// Gives 25 names, "nom" and then "t1" to "t24". The position of a name is the column its value is
// read into, so the order matters.
QStringList graphAttrs()
{
    QStringList a{"nom"};
    for (int h = 1; h <= 24; ++h)
        a << "t" + QString::number(h);
    return a;
}

// The graph table is appended by hand after the tables of netTables(), with its own attribute list
// and row element.
QVector<Seed> demoTables(const TestEnv &env)
{
    QVector<Seed> out;
    for (const NetTable &t : netTables())
        out.append({t.base, t.attrs, t.rowElem, env.readFile(t.base + ".xml")});
    out.append({"grafiki", graphAttrs(), "nomgr", env.readFile("grafiki.xml")});
    return out;
}

// Only the bytes, in seed order: the pool of other documents that mutate() takes beside the one it
// changes.
QVector<QByteArray> datas(const QVector<Seed> &seeds)
{
    QVector<QByteArray> out;
    for (const Seed &s : seeds)
        out << s.data;
    return out;
}

// Whether the document must read as complete: a bomb never does, otherwise
// QXmlStreamReader's own judgement decides.
bool expectComplete(const QByteArray &doc, bool bomb)
{
    // The bomb flag comes first, so a bomb has to be reported as damaged even when the XML rules
    // alone would accept it.
    return !bomb && xmlSound(doc, kXmlMaxAttributes);
}

// Sorts one case by what the reader said and what it should have said. With complete true and
// shouldBe false, cases, complete and silent each grow by one; with both true, only cases and
// complete do. The lost figure is not touched here: the tests raise it themselves after trying to
// write.
void tally(FuzzFigures &fig, bool complete, bool shouldBe)
{
    ++fig.cases;
    if (complete)
        ++fig.complete;
    else
        ++fig.damaged;
    if (complete && !shouldBe)
        ++fig.silent;
    if (!complete && shouldBe)
        ++fig.falseDamage;
}

// The figures are printed before the checks because QCOMPARE leaves this function at the first
// mismatch; the printed line still shows the rest. It leaves only this helper and not the calling
// test, so the call stands last in each test.
void report(const QString &reader, const FuzzFigures &fig)
{
    qInfo("%s", qPrintable(fig.text(reader)));
    QCOMPARE(fig.silent, 0);
    QCOMPARE(fig.falseDamage, 0);
    QCOMPARE(fig.lost, 0);
}

} // namespace

// Each slot has its own TestEnv and its own generator number, so adding cases to one does not
// shift the cases of another. The class is declared in a .cpp, which is why the .moc include at
// the end is required.
class TstFuzzReaders : public QObject
{
    Q_OBJECT
private slots:
    void tables();
    void netFile();
    void archive();
    void poteri();
    void scheme();
    void settings();
};

void TstFuzzReaders::tables()
{
    TestEnv env;
    env.copyDemo();
    const QVector<Seed> seeds = demoTables(env);
    // Undamaged bytes by table name, used both to put a table back after a damaged case and to
    // supply the rows that a window would have read before the damage.
    QMap<QString, QByteArray> good;
    for (const Seed &s : seeds)
        good[s.base] = s.data;
    XmlMutator m(20261);
    FuzzFigures fig;
    const int cases = fuzzCases(400);
    for (int c = 0; c < cases; ++c) {
        // The table is drawn from the mutator's own generator, so the fixed number settles the
        // choice of table as well. One more draw anywhere in the loop changes the cases that
        // follow it.
        const Seed &seed = seeds[int(m.rng().bounded(seeds.size()))];
        bool bomb = false;
        const QByteArray doc = m.mutate(seed.data, datas(seeds), &bomb);
        // the two readers agree
        QString fastError, refError;
        TableRows fast, ref;
        fast = parseTableXml(doc, seed.attrs, seed.rowElem, &fastError, true);
        ref = parseTableXml(doc, seed.attrs, seed.rowElem, &refError, false);
        // Rows must be equal, but of the errors only their presence is compared; the texts may
        // differ. The message is the case number, enough to find the document again with the same
        // generator number.
        QVERIFY2(fast == ref && fastError.isEmpty() == refError.isEmpty(),
                 qPrintable(QString::number(c)));
        // the table reader's judgement
        env.writeFile(seed.base + ".xml", doc);
        // Starts as Missing so that a reader which leaves the status alone is counted as damaged
        // and not as complete.
        TableRead st = TableRead::Missing;
        ReadShablonXML(seed.base, seed.attrs, seed.rowElem, &st);
        tally(fig, st == TableRead::Complete, expectComplete(doc, bomb));
        if (QTest::currentTestFailed())
            return;
        // This also skips the restoring at the end of the loop, so a document that read as
        // complete stays on disk. The next case on that table overwrites it before reading.
        if (st != TableRead::Incomplete)
            continue;
        // a damaged table is never written back: neither by a window's save
        // of rows it read before the damage nor by an object operation
        const int level = QStringList{"pes", "res", "zentr", "fider"}.indexOf(seed.base);
        // The level is the position in the list: pes 0, res 1, zentr 2, fider 3. Any other table,
        // such as grafiki, gives -1 and has no write attempt here.
        if (level >= 0) {
            TableShape shape = level == 0 ? TableShape::pes()
                             : level == 1 ? TableShape::res()
                             : level == 2 ? TableShape::zentr()
                                          : TableShape::fider();
            TrackedRows rows(shape);
            // The rows come from the good bytes and not from the disk, like those of a window
            // opened before the damage. The change in the first column after the keys (column 4
            // for fider, level 3) gives save() something to write.
            rows.load(parseTableXml(good[seed.base], seed.attrs, seed.rowElem));
            rows.rows()[0][level + 1] = "изменено";
            const SaveResult r = rows.save();
            const QStringList first = parseTableXml(good[seed.base], seed.attrs, seed.rowElem)[0];
            // The keys are those of a row that existed before the damage. value() returns an empty
            // string past the end, so the two-column pes row needs no case of its own.
            UpdateObj(level, "имя", first.value(0), first.value(1), first.value(2),
                      first.value(3));
            // Two ways to fail: save() claims success, or the bytes on disk changed. The first
            // counts even if the file is still the same.
            if (r.outcome == SaveOutcome::Saved || env.readFile(seed.base + ".xml") != doc)
                ++fig.lost;
        }
        // Puts the good table back, so that later object operations do not meet this damage in
        // another table.
        env.writeFile(seed.base + ".xml", good[seed.base]);
    }
    report("tables", fig);
}

void TstFuzzReaders::netFile()
{
    TestEnv env;
    env.copyDemo();
    QDir().mkpath(env.path("net"));
    QVERIFY(CreateNet(env.path("net/demo.xml")));
    // The seed is the file CreateNet wrote from the demo tables, so the mutations start from the
    // program's own output.
    const QByteArray seed = env.readFile("net/demo.xml");
    // Serves twice: as the pool for the mutator, and as the expected content of the working tables
    // after a refused load. The second use relies on the order of netTables().
    QVector<QByteArray> tables;
    for (const NetTable &t : netTables())
        tables << env.readFile(t.base + ".xml");
    XmlMutator m(20262);
    FuzzFigures fig;
    const int cases = fuzzCases(250);
    for (int c = 0; c < cases; ++c) {
        bool bomb = false;
        const QByteArray doc = m.mutate(seed, tables, &bomb);
        env.writeFile("net/m.xml", doc);
        QVector<TableRows> rows;
        NetRead st = NetRead::Missing;
        st = readNetFile(env.path("net/m.xml"), &rows);
        tally(fig, st == NetRead::Complete, expectComplete(doc, bomb));
        if (st != NetRead::Damaged)
            continue;
        // a damaged model file replaces nothing
        env.ui.clear();
        // Tried only on documents judged damaged. The tables are not restored between cases, so a
        // single wrong replacement can add to lost several times: once for each changed table, and
        // again in later cases.
        LoadNet(env.path("net/m.xml"));
        for (int t = 0; t < tables.size(); ++t)
            if (env.readFile(netTables()[t].base + ".xml") != tables[t])
                ++fig.lost;
    }
    report("whole-model file", fig);
}

namespace {
// Builds a block of six rows whose numbers differ from cell to cell within a row. Cell 3 of row 2
// is 2 * 7 + 3, written "17.125". Cells 0 and 1 are then overwritten: row 2 gets "1,1,1,2" and the
// tagged feeder name, while row 5 gets "SUM" as its key.
ResPoter block(const QString &year, const QString &tag)
{
    ResPoter b{year, "1", "1", "1", "000", {}};
    for (int i = 0; i < 6; ++i) {
        QStringList r;
        for (int j = 0; j < attrArx.size(); ++j)
            r << QString::number(i * 7 + j) + ".125";
        r[0] = i == 5 ? "SUM" : "1,1,1," + QString::number(i);
        r[1] = tag + " фидер " + QString::number(i);
        b.rows << r;
    }
    return b;
}
} // namespace

void TstFuzzReaders::archive()
{
    TestEnv env;
    // Three years in the archive and a fourth, 2026, in the result file, so a merge would have a
    // new block to add.
    const QByteArray seed = arxivXmlBytes({block("2023", "a"), block("2024", "b"), block("2025", "c")});
    const QByteArray poteri = arxivXmlBytes({block("2026", "p")});
    XmlMutator m(20263);
    FuzzFigures fig;
    const int cases = fuzzCases(300);
    for (int c = 0; c < cases; ++c) {
        bool bomb = false;
        const QByteArray doc = m.mutate(seed, {poteri}, &bomb);
        env.writeFile("arxiv10.xml", doc);
        ArxivRead st = ArxivRead::Missing;
        // The blocks returned are ignored; only the status is judged here.
        readArxivFile(env.path("arxiv10.xml"), &st);
        tally(fig, st == ArxivRead::Complete, expectComplete(doc, bomb));
        if (st != ArxivRead::Incomplete)
            continue;
        // the merge leaves a damaged archive as it is
        env.writeFile("poteri.xml", poteri);
        // A sound result file is in place, so there is something to merge. Without it, an
        // unchanged archive would prove nothing.
        SaveArxiv();
        if (env.readFile("arxiv10.xml") != doc)
            ++fig.lost;
    }
    report("archive", fig);
}

// The mirror of archive(): here the archive is sound and the result file is mutated. The reader
// takes bytes, so files are written only for the damaged cases.
void TstFuzzReaders::poteri()
{
    TestEnv env;
    const QByteArray archive = arxivXmlBytes({block("2023", "a")});
    const QByteArray seed = arxivXmlBytes({block("2026", "p")});
    XmlMutator m(20264);
    FuzzFigures fig;
    const int cases = fuzzCases(300);
    for (int c = 0; c < cases; ++c) {
        bool bomb = false;
        const QByteArray doc = m.mutate(seed, {archive}, &bomb);
        ArxivRead st = ArxivRead::Missing;
        parsePoteriBlock(doc, &st);
        tally(fig, st == ArxivRead::Complete, expectComplete(doc, bomb));
        if (st != ArxivRead::Incomplete)
            continue;
        // a damaged result file reaches no archive
        env.writeFile("arxiv10.xml", archive);
        env.writeFile("poteri.xml", doc);
        // Both files were written afresh just before, so the comparison below always starts from
        // the same one-block archive.
        SaveArxiv();
        if (env.readFile("arxiv10.xml") != archive)
            ++fig.lost;
    }
    report("poteri.xml", fig);
}

void TstFuzzReaders::scheme()
{
    TestEnv env;
    QVector<SxemaBlock> blocks;
    // Four schemes whose keys differ only in the fourth part, 1 to 4, so a reader that picks the
    // wrong block is caught by the key search below.
    for (int k = 1; k <= 4; ++k) {
        SxemaBlock b;
        b.keyNames = attrSxFidKey;
        b.key = QStringList{"1", "1", "1", QString::number(k), "rgb(1,2,3)"};
        for (int i = 0; i < 5; ++i)
            b.nodes << QStringList{QString::number(10 * i), "20", "25", "8", QString::number(i),
                                   "0", "0", "0"};
        b.lines << QStringList{"12.0,19.0 172.5,19.0", "1", "0", "0", "0"};
        b.transfs << QStringList{"165", "22", "40", "80", "2", "90", "0", "0", "2"};
        blocks << b;
    }
    const QByteArray seed = sxemaXmlBytes(blocks, sxemaFidKind());
    // A scheme file of the other kind with no blocks, given to the mutator as its second document.
    const QByteArray lines = sxemaXmlBytes({}, sxemaLinKind());
    XmlMutator m(20265);
    FuzzFigures fig;
    const int cases = fuzzCases(300);
    // ReadSxem takes no arguments: which scheme it reads is chosen through these globals. They
    // must be set before the object is made.
    NPES = NRES = NZP = NFID = "1";
    for (int c = 0; c < cases; ++c) {
        bool bomb = false;
        const QByteArray doc = m.mutate(seed, {lines}, &bomb);
        QString fastError, refError;
        QVector<SxemaBlock> fast, ref;
        fast = parseSxemaBlocks(doc, sxemaFidKind(), &fastError, true);
        ref = parseSxemaBlocks(doc, sxemaFidKind(), &refError, false);
        // Unlike the table test, this one compares the error texts in full, but of the blocks only
        // their number.
        QVERIFY2(fast.size() == ref.size() && fastError == refError, qPrintable(QString::number(c)));
        env.writeFile("sxemafid.xml", doc);
        const bool complete = fastError.isEmpty();
        tally(fig, complete, expectComplete(doc, bomb));
        // the reader of one scheme reports it whole only when its block is:
        // it holds the rows of that block as the whole reading gives them
        for (const char *nfid : {"1", "2", "4", "9"}) {
            // Feeder 9 has no block in the seed, so the loop also covers asking for a scheme that
            // is absent.
            NFID = nfid;
            ReadSxem one;
            const SxemaBlock *found = nullptr;
            for (const SxemaBlock &b : ref)
                if (b.key.mid(0, 4) == QStringList{"1", "1", "1", nfid}) {
                    // The first block with the key wins. mid(0, 4) leaves out the fifth part of
                    // the key, which holds a colour and does not identify the scheme.
                    found = &b;
                    break;
                }
            // Looked at only when the whole document is damaged. A Complete status is then
            // accepted if the block exists and its three lists match the full reading. Each of the
            // four feeders can add one to silent, on top of what tally() counted.
            if (one.m_Status == TableRead::Complete && !complete
                && (!found || found->nodes != one.m_Nodes || found->lines != one.m_Lines
                    || found->transfs != one.m_Transfs))
                ++fig.silent;
        }
        // Back to feeder 1, the one whose key the save below uses.
        NFID = "1";
        if (complete)
            continue;
        // a damaged scheme file is never written back
        SxemaFid s;
        // The content is sound and belongs to an existing scheme, so the damaged file is the
        // reason left for refusing the save.
        s.m_Key = blocks[0].key;
        s.m_Nodes = blocks[0].nodes;
        saveSxemaXML(s);
        if (env.readFile("sxemafid.xml") != doc)
            ++fig.lost;
    }
    report("scheme files", fig);
}

void TstFuzzReaders::settings()
{
    TestEnv env;
    env.copyDemo();
    const QByteArray seed = env.readFile("taskparam.xml");
    XmlMutator m(20266);
    FuzzFigures fig;
    const int cases = fuzzCases(300);
    for (int c = 0; c < cases; ++c) {
        bool bomb = false;
        // There is no second document for this one: the pool is empty.
        const QByteArray doc = m.mutate(seed, {}, &bomb);
        QString error;
        parseElementAttributes(doc, "Params", &error);
        tally(fig, error.isEmpty(), expectComplete(doc, bomb));
        // the main window takes what it can, every setting a number in range
        if (c % 25 == 0) {
            // Building a whole window is done for one case in 25, which for 300 cases means 12
            // windows. Sound and damaged documents both come here, since the limits must hold
            // either way.
            env.writeFile("taskparam.xml", doc);
            Lorva10 w;
            delete w.m_pAbout;
            // The window is still alive after its About object is deleted, so the pointer is
            // cleared to keep it from being used or deleted again.
            w.m_pAbout = nullptr;
            // The finiteness test stands beside the range to make the rule explicit: NaN and
            // infinity are refused. pHoly has no range here, so being finite is all that is asked
            // of it.
            QVERIFY(std::isfinite(pk_Nagr) && pk_Nagr >= 0.1 && pk_Nagr <= 2);
            QVERIFY(std::isfinite(pT_sr) && pT_sr >= -50 && pT_sr <= 50);
            QVERIFY(std::isfinite(pHoly));
            QVERIFY(TmRas >= 28 && TmRas <= 366);
        }
    }
    report("settings", fig);
}

QTEST_MAIN(TstFuzzReaders)
#include "tst_fuzzreaders.moc"
