// Writes killed with SIGKILL: a child process (killwrites_child) runs one
// kind of write and dies at every step of the file writers in turn, then at
// random moments while it writes over and over. After the start-up recovery
// every file must read completely and hold the old or the new state, a
// complete backup must exist, the tables must agree with each other, and no
// temporary file may be left.
#include "ArxivFile.h"
#include "CreateSxem.h"
#include "FileUtil.h"
#include "Fuzz.h"
#include "NetExchange.h"
#include "SxemaFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "XmlGuard.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace {

// The program is started with the kind, the directory to work in and a mode: "state" and "step"
// are followed by a number, "loop" stands alone.
const char *kChild = KILLWRITES_CHILD;

struct Table {
    QString base;
    QStringList attrs;
    QString rowElem;
    QString rootElem;
};

// Keeps the order of netTables(), and the rest of the test relies on that order by number: index 0
// is the enterprises, 1 to 5 are res, zentr, fider, uch_fid and fider04. A change of order there
// would make the import and paste checks count in the wrong table.
QVector<Table> modelTables()
{
    QVector<Table> out;
    for (const NetTable &t : netTables())
        out.append({t.base, t.attrs, t.rowElem, t.rootElem});
    return out;
}

// Rows of a file, empty with ok false when it does not read completely.
TableRows rowsOf(const QString &path, const QStringList &attrs, const QString &rowElem, bool *ok)
{
    QByteArray data;
    QString error;
    *ok = readXmlFile(path, &data) == XmlFile::Ok;
    // The rows are parsed even when the read failed, so ok needs both: the status Ok from the
    // reader and an empty error from the parser. Callers must look at ok before they trust the
    // rows.
    const TableRows rows = parseTableXml(data, attrs, rowElem, &error);
    *ok = *ok && error.isEmpty();
    return rows;
}

// QDir leaves hidden entries out unless asked, so without the Hidden and System flags a leftover
// whose name starts with a dot would go unnoticed. A folder that does not exist gives an empty
// list.
QStringList hiddenFiles(const QString &folder)
{
    QStringList out;
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isTemporaryFileName(f))
            out << f;
    return out;
}

// Covers the same four folders that check() searches for leftovers. It has to run after the child
// is gone and before check(), as a killed writer had no chance to tidy up after itself.
void recoverAll(const QString &dir)
{
    for (const char *sub : {"", "net", "html", "arxives"})
        recoverFolder(dir + "/" + sub);
}

// Works on its own copy of the rows, so one base table can yield both the A and the B variant. The
// column must exist in each row; an index of -1 from a failed indexOf() would reach outside the
// row.
TableRows withSuffix(TableRows rows, int column, const QString &suffix)
{
    for (QStringList &r : rows)
        r[column] += suffix;
    return rows;
}

// More sections, so that a write lasts long enough to be hit.
void enlargeSections(int count)
{
    // The new rows are copies of the first section with another name and key, so they belong to
    // the same feeder and the table must not be empty. With count 3000 the added keys run from
    // 1000 to 3999. A failing QVERIFY here leaves only this helper; kills() notices it after
    // prepare().
    TableRows uch = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    QStringList row = uch.first();
    for (int i = 0; i < count; ++i) {
        row[attrUchFid.indexOf("name")] = "участок " + QString::number(i);
        row[attrUchFid.indexOf("key")] = QString::number(1000 + i);
        uch.append(row);
    }
    QVERIFY(saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", uch));
}

void writeTableFile(const QString &file, const QStringList &attrs, const QString &rowElem,
                    const TableRows &rows)
{
    QFile f(Lorva_PATH + file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(tableXmlBytes(attrs, rowElem, "r", rows, file));
}

// Reads on after a bad table, so the result has one entry for each table in the order of
// modelTables() even when ok ends up false. That lets two models be compared as whole vectors and
// indexed by table number.
QVector<TableRows> readModel(bool *ok)
{
    QVector<TableRows> out;
    *ok = true;
    for (const Table &t : modelTables()) {
        bool one = false;
        out << rowsOf(Lorva_PATH + t.base + ".xml", t.attrs, t.rowElem, &one);
        *ok = *ok && one;
    }
    return out;
}

// Every table written once more, so that each has its backup.
void saveAllTables()
{
    for (const Table &t : modelTables())
        QVERIFY(saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem,
                               ReadShablonXML(t.base, t.attrs, t.rowElem)));
}

// The tables of the district data entry and the column its writes tag.
struct EntryTable {
    QString base;
    QStringList attrs;
    QString rowElem, root;
    const char *column;
};

// Each table has one column whose value marks the state. prepare() puts 111 there for the old
// state, and check() collects the values of all three tables in one set, which may hold a single
// value only.
QVector<EntryTable> entryTables()
{
    return {{"zentr", attrZP, "ZP", "net10_ZP", "ener_stor"},
            {"fider", attrFid, "FIDER", "net10_fider", "enerp"},
            {"uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", "nagr"}};
}

struct Figures {
    int trials = 0;
    int stepKills = 0;
    int randomKills = 0;
    int violations = 0;
};

} // namespace

// For each kind, Qt runs kills(), which calls prepare() once for the old state and check() after
// each trial. Fields ending in A hold the old state and those ending in B the new one, as check()
// expects to read them back. One object serves all the kinds, so prepare() must set whatever its
// kind compares with.
class TstKillWrites : public QObject
{
    Q_OBJECT
private slots:
    void kills_data();
    void kills();

private:
    // What one kind keeps constant across a kill; empty when it holds.
    QString check(const QString &kind);
    // The state of an editor's files; problem receives what does not read.
    QString editorState(const QString &kind, QString *problem);
    void prepare(const QString &kind);
    // One set of rows per table in the order of modelTables(), read back from the saved files and
    // not taken from memory, so that the comparison after a kill is between two readings of the
    // same format.
    QVector<TableRows> m_modelA, m_modelB;
    TableRows m_fiderA, m_fiderB;
    // For "archive" and "poteri" the block that differs is the last one, after 150 that are the
    // same in both states; for "districtrun" there is just one block.
    QVector<ResPoter> m_arxivA, m_arxivB;
    QVector<SxemaBlock> m_sxemaA, m_sxemaB;
    // Entry t counts rows of model table t + 1, since the enterprises at index 0 are not counted.
    int m_importCounts[5] = {};
    QMap<QString, int> m_sectionsOf;  // nfid -> sections, of the feeders pasted from
    TableRows m_editorRows;           // an editor's table before the writes
    QString m_editorName;             // its section 1's name then
    QString m_editorX;                // and its node 0's x in the scheme
};

// The kind is the row's name, the child's first argument and the key to the branches of prepare()
// and check(). A kind added here needs a branch in both: without one in check() only the search
// for temporary files would be left to fail.
void TstKillWrites::kills_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *k : {"table", "archive", "poteri", "districtrun", "settings", "netsave",
                          "netload", "import",
                          "paste", "scheme", "entry", "modelload", "feedereditor",
                          "line04editor"})
        QTest::newRow(k) << QString(k);
}

// Builds the old state in Lorva_PATH, together with the expected A and B values. A failing QVERIFY
// returns from this method, or from the lambda it stands in, and not from the test, which is why
// kills() asks currentTestFailed() afterwards.
void TstKillWrites::prepare(const QString &kind)
{
    QDir().mkpath(Lorva_PATH + "net");
    QDir().mkpath(Lorva_PATH + "html");
    if (kind == "table") {
        TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
        // Copies of the first feeder numbered 100 to 3099 make the table large, so that its write
        // takes long enough for a random kill to land inside it.
        for (int i = 0; i < 3000; ++i) {
            QStringList r = fider.first();
            r[3] = QString::number(100 + i);
            fider << r;
        }
        m_fiderA = withSuffix(fider, 4, " A");
        m_fiderB = withSuffix(fider, 4, " B");
        writeTableFile("fider.A", attrFid, "FIDER", m_fiderA);
        writeTableFile("fider.B", attrFid, "FIDER", m_fiderB);
        // Saved twice on purpose. After one save the backup would still hold the table from before
        // the test, which is neither A nor B, and check() would reject fider.bak in the first
        // trial.
        QVERIFY(saveShablonXML("fider", attrFid, "FIDER", "net10_fider", m_fiderA));
        QVERIFY(saveShablonXML("fider", attrFid, "FIDER", "net10_fider", m_fiderA));
    } else if (kind == "archive" || kind == "poteri") {
        // Makes 40 result rows that differ between the states only in column 1. The cell in row i
        // and column j is i * j, so row 3 has "15.000" in column 5; columns 0 and 1 are then
        // replaced by "3" and, for tag A, "A3".
        auto result = [](const QString &tag) {
            TableRows rows;
            for (int i = 0; i < 40; ++i) {
                QStringList r;
                for (int j = 0; j < attrArx.size(); ++j)
                    r << QString::number(i * j) + ".000";
                r[0] = QString::number(i);
                r[1] = tag + QString::number(i);
                rows << r;
            }
            return rows;
        };
        ResPoter a{"2025", "1", "1", "1", "000", result("A")};
        ResPoter b = a;
        b.rows = result("B");
        QVector<ResPoter> others;
        // The years 1800 to 1949 keep these blocks apart from the 2025 block. They make the
        // archive long and must come through each write unchanged, as check() compares them too.
        for (int k = 0; k < 150; ++k) {
            ResPoter o = a;
            o.year = QString::number(1800 + k);  // none of them 2025
            others << o;
        }
        {
            // The inner braces close both files before poteri.A is copied further down; while they
            // are open, part of the bytes may still sit in the buffers of QFile.
            QFile fa(Lorva_PATH + "poteri.A"), fb(Lorva_PATH + "poteri.B");
            QVERIFY(fa.open(QIODevice::WriteOnly) && fb.open(QIODevice::WriteOnly));
            fa.write(arxivXmlBytes({a}));
            fb.write(arxivXmlBytes({b}));
        }
        // The tagged block has to stay last, because the "poteri" check takes its rows from
        // last().
        m_arxivA = others + QVector<ResPoter>{a};
        m_arxivB = others + QVector<ResPoter>{b};
        if (kind == "archive") {
            QVERIFY(writeFileAtomic(Lorva_PATH + "arxiv10.xml", arxivXmlBytes(m_arxivA),
                                    Lorva_PATH + "arxiv10.bak"));
            QVERIFY(writeFileAtomic(Lorva_PATH + "arxiv10.xml", arxivXmlBytes(m_arxivA),
                                    Lorva_PATH + "arxiv10.bak"));
        } else {
            // No backup is made for this kind, and check() looks at poteri.xml alone.
            // QFile::copy() does not overwrite, so this fails if the file is already there.
            QVERIFY(QFile::copy(Lorva_PATH + "poteri.A", Lorva_PATH + "poteri.xml"));
        }
    } else if (kind == "districtrun") {
        // the fider rows and result file of each state, made by the child;
        // state A left with its backup
        auto run = [&](int state) {
            QProcess child;
            child.start(kChild, {kind, QDir(Lorva_PATH).absolutePath(), "state",
                                 QString::number(state)});
            QVERIFY(child.waitForFinished(60000) && child.exitCode() == 0);
        };
        // State 1 is made first only to record what B looks like. The two runs of state 0 then
        // leave the directory in A, the second one so that the backup comes from A as well.
        run(1);
        m_fiderB = ReadShablonXML("fider", attrFid, "FIDER");
        ArxivRead st;
        m_arxivB = readArxivFile(Lorva_PATH + "poteri.xml", &st);
        run(0);
        run(0);
        m_fiderA = ReadShablonXML("fider", attrFid, "FIDER");
        m_arxivA = readArxivFile(Lorva_PATH + "poteri.xml", &st);
        // If both runs gave the same feeder rows, a mix of the two states could not be told from a
        // whole one and the check would prove nothing.
        QVERIFY(m_fiderA != m_fiderB);
        QVERIFY(m_arxivA.size() == 1 && m_arxivB.size() == 1);
        QCOMPARE(m_arxivA[0].period, QString("1"));
        QCOMPARE(m_arxivB[0].period, QString("2"));
    } else if (kind == "settings") {
        QFile f(Lorva_PATH + "taskparam.xml");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // These are nine attributes, the number the "settings" check asks for at least, with Model
        // as the one that tells old from new.
        f.write("<TaskTool><Params korPn=\"1.00\" period=\"0\" year=\"2025\" temp=\"-8.5\" "
                "kholi=\"0.80\" balance=\"0\" tranzit=\"0\" Izol=\"1\" Model=\"A\"/></TaskTool>");
    } else if (kind == "netsave") {
        enlargeSections(3000);
        // The tables themselves stay as they are in this kind, so the old and the new net file
        // hold the same rows and check() can compare the file with the tables directly.
        QVERIFY(CreateNet(Lorva_PATH + "net/model.xml"));
    } else if (kind == "netload" || kind == "modelload") {
        bool ok = false;
        enlargeSections(2000);
        QVERIFY(CreateNet(Lorva_PATH + "net/A.xml"));
        m_modelA = readModel(&ok);
        // B: other names, fewer sections
        QVector<TableRows> b = m_modelA;
        // Each of the seven tables gets " B" at the end of its name column, which is called nazv
        // where there is no name attribute. As each table differs from its A version, a single one
        // left behind by an interrupted load makes the model match neither state.
        for (int t = 0; t < 7; ++t) {
            const QStringList attrs = modelTables()[t].attrs;
            const int name = attrs.contains("name") ? attrs.indexOf("name") : attrs.indexOf("nazv");
            b[t] = withSuffix(b[t], name, " B");
        }
        // Half as many sections means that B differs in length as well, so a shorter table
        // replaces a longer one.
        b[4].resize(b[4].size() / 2);
        for (int t = 0; t < b.size(); ++t) {
            const Table d = modelTables()[t];
            QVERIFY(saveShablonXML(d.base, d.attrs, d.rowElem, d.rootElem, b[t]));
        }
        QVERIFY(CreateNet(Lorva_PATH + "net/B.xml"));
        m_modelB = readModel(&ok);
        // The tables are at B now and must go back to A before the seed is copied, since a trial
        // starts from A and the child brings in B. The second load is there for the backups, like
        // the double saves above.
        QVERIFY(!LoadNet(Lorva_PATH + "net/A.xml"));
        QVERIFY(!LoadNet(Lorva_PATH + "net/A.xml"));
        if (kind == "modelload") {
            QFile f(Lorva_PATH + "taskparam.xml");
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The settings must name A.xml because the tables hold A at this point; check()
            // demands that the two agree after each kill.
            f.write("<TaskTool><Params korPn=\"1.00\" period=\"0\" year=\"2025\" temp=\"-8.5\" "
                    "kholi=\"0.80\" balance=\"0\" tranzit=\"0\" Izol=\"1\" Model=\"A.xml\"/>"
                    "</TaskTool>");
        }
    } else if (kind == "import") {
        enlargeSections(2000);
        saveAllTables();
        QVERIFY(CreateNet(Lorva_PATH + "net/A.xml"));
        // rows of district 1,2 in res, zentr, fider, uch_fid, fider04
        const char *bases[] = {"res", "zentr", "fider", "uch_fid", "fider04"};
        // bases[t] is the same table as modelTables()[t + 1], hence the shift. If district 1,2
        // has, say, 12 feeders, entry 2 becomes 12, and an imported enterprise must later own
        // exactly 12 rows in fider.
        for (int t = 0; t < 5; ++t) {
            const Table d = modelTables()[t + 1];
            m_importCounts[t] = 0;
            for (const QStringList &r : ReadShablonXML(bases[t], d.attrs, d.rowElem))
                m_importCounts[t] += r[0] == "1" && r[1] == "2";
        }
    } else if (kind == "paste") {
        enlargeSections(2000);
        saveAllTables();
        // Counts sections per feeder within 1,1,1; a feeder seen for the first time starts from
        // zero. The check uses the count of feeder 1, which a complete copy has to reach.
        for (const QStringList &r : ReadShablonXML("uch_fid", attrUchFid, "UCH_FID"))
            if (r[0] == "1" && r[1] == "1" && r[2] == "1")
                ++m_sectionsOf[r[3]];
    } else if (kind == "entry") {
        // district 1,1 in state A: tag 111 in a column of each of its tables
        enlargeSections(3000);
        // The district's rows in all three tables start with the same value, so the set that
        // check() collects has one member before the first write. The two saves give the backup
        // the same state.
        for (const EntryTable &t : entryTables()) {
            TableRows rows = ReadShablonXML(t.base, t.attrs, t.rowElem);
            for (QStringList &r : rows)
                if (r[0] == "1" && r[1] == "1")
                    r[t.attrs.indexOf(t.column)] = "111";
            QVERIFY(saveShablonXML(t.base, t.attrs, t.rowElem, t.root, rows));
            QVERIFY(saveShablonXML(t.base, t.attrs, t.rowElem, t.root, rows));
        }
    } else if (kind == "feedereditor" || kind == "line04editor") {
        // many sections of the feeder (or line), the laid-out schemes of all
        // feeders (lines) stored, and every file with its backup
        const bool line = kind == "line04editor";
        const TableShape shape = line ? TableShape::uch04() : TableShape::uchFid();
        TableRows rows = ReadShablonXML(shape.base, shape.attrs, shape.rowElem);
        const int keyCol = shape.attrs.indexOf("key");
        QStringList extra;
        // The last matching row becomes the pattern for the added ones. There must be one, or the
        // assignments below would index an empty list.
        for (const QStringList &r : rows)
            if (r[0] == "1" && r[1] == "1" && r[2] == "1" && r[3] == "1" && (!line || r[4] == "1"))
                extra = r;
        // The sections form a chain: number 0 runs from node 500 to 501, number 1 from 501 to 502,
        // and so on. Their keys start at 5000, away from key 1, whose section is the one the check
        // follows.
        for (int i = 0; i < 3000; ++i) {
            extra[shape.attrs.indexOf("name")] = "участок " + QString::number(i);
            extra[shape.attrs.indexOf("nyzln")] = QString::number(500 + i);
            extra[shape.attrs.indexOf("nyzlk")] = QString::number(501 + i);
            extra[keyCol] = QString::number(5000 + i);
            rows.append(extra);
        }
        QVERIFY(saveShablonXML(shape.base, shape.attrs, shape.rowElem, shape.rootElem, rows));
        QVERIFY(saveShablonXML(shape.base, shape.attrs, shape.rowElem, shape.rootElem, rows));
        m_editorRows = rows;
        const TableRows owners = line ? ReadShablonXML("fider04", attrFid04, "FID04")
                                      : ReadShablonXML("fider", attrFid, "FIDER");
        // After a single pass the backup is one save behind and may lack the scheme stored last.
        // The second pass stores the same schemes again, so that the backup is complete too.
        for (int pass = 0; pass < 2; ++pass)
            for (const QStringList &o : owners) {
                // CreateSxem() and CreateSxem04() are not told the feeder or line in their
                // arguments; these globals select it, so they must be set before the call. The key
                // of the scheme repeats the same columns, four for a feeder and five for a line,
                // followed by the colour.
                NPES = o[0];
                NRES = o[1];
                NZP = o[2];
                NFID = o[3];
                if (line) {
                    NLIN = o[4];
                    SxemaLin s = CreateSxem04(1);
                    s.m_Key = o.mid(0, 5) << "rgb(1,2,3)";
                    QVERIFY(saveSxema04(s, false));
                } else {
                    SxemaFid s = CreateSxem(1);
                    s.m_Key = o.mid(0, 4) << "rgb(1,2,3)";
                    QVERIFY(saveSxemaXML(s, false));
                }
            }
        for (const QStringList &r : rows)
            if (r.mid(0, line ? 5 : 4) == (line ? QStringList{"1", "1", "1", "1", "1"}
                                                : QStringList{"1", "1", "1", "1"})
                && r[keyCol] == "1")
                m_editorName = r[shape.attrs.indexOf("name")];
        // Takes the text after the last space, as the section's name may contain spaces itself.
        // m_editorRows has to be filled by now, because editorState() compares the tables with it.
        m_editorX = editorState(kind, nullptr).section(' ', -1);
    } else if (kind == "scheme") {
        // The tag goes into each node and the line, and the states also differ in node count, 30
        // for A and 10 for B, so the new scheme is shorter than the old one.
        auto block = [](const QString &nfid, const QString &tag, int nodes) {
            SxemaBlock b;
            b.keyNames = attrSxFidKey;
            b.key = QStringList{"1", "1", "1", nfid, "rgb(1,2,3)"};
            for (int i = 0; i < nodes; ++i)
                b.nodes << QStringList{QString::number(i), "2", "3", "4", tag, "0", "0", "0"};
            b.lines << QStringList{"1,1 2,2", tag, "0", "0", "0"};
            return b;
        };
        QVector<SxemaBlock> others;
        // Feeders 2 to 199 are the same in both states; a write that drops or damages one of them
        // matches neither.
        for (int k = 2; k < 200; ++k)
            others << block(QString::number(k), "o", 20);
        m_sxemaA = QVector<SxemaBlock>{block("1", "A", 30)} + others;
        m_sxemaB = QVector<SxemaBlock>{block("1", "B", 10)} + others;
        QFile fa(Lorva_PATH + "sxema.A"), fb(Lorva_PATH + "sxema.B");
        QVERIFY(fa.open(QIODevice::WriteOnly) && fb.open(QIODevice::WriteOnly));
        fa.write(sxemaXmlBytes({m_sxemaA.first()}, sxemaFidKind()));
        fb.write(sxemaXmlBytes({m_sxemaB.first()}, sxemaFidKind()));
        QVERIFY(writeFileAtomic(Lorva_PATH + "sxemafid.xml", sxemaXmlBytes(m_sxemaA, sxemaFidKind()),
                                Lorva_PATH + "sxemafid.bak"));
        QVERIFY(writeFileAtomic(Lorva_PATH + "sxemafid.xml", sxemaXmlBytes(m_sxemaA, sxemaFidKind()),
                                Lorva_PATH + "sxemafid.bak"));
    }
}

namespace {
// Turns the blocks into one text for comparison: key cells, a colon, then the rows of nodes, lines
// and transformers in that order, with '|' between blocks. The first block of A starts
// "1,1,1,1,rgb(1,2,3):0,2,3,4,A,0,0,0;". The order of blocks and rows therefore counts.
QString describeBlocks(const QVector<SxemaBlock> &blocks)
{
    QStringList out;
    for (const SxemaBlock &b : blocks) {
        QStringList rows;
        for (const TableRows *t : {&b.nodes, &b.lines, &b.transfs})
            for (const QStringList &r : *t)
                rows << r.join(',');
        out << b.key.join(',') + ":" + rows.join(';');
    }
    return out.join('|');
}

// Compares position by position, so the same blocks in another order are not the same archive.
bool sameArxiv(const QVector<ResPoter> &a, const QVector<ResPoter> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].year != b[i].year || a[i].period != b[i].period || a[i].npes != b[i].npes
            || a[i].nres != b[i].nres || a[i].type != b[i].type || a[i].rows != b[i].rows)
            return false;
    return true;
}
} // namespace

QString TstKillWrites::editorState(const QString &kind, QString *problem)
{
    // "<name of section 1> <x of node 0>", from the table and the scheme
    const bool line = kind == "line04editor";
    const TableShape shape = line ? TableShape::uch04() : TableShape::uchFid();
    const QStringList keys = line ? QStringList{"1", "1", "1", "1", "1"}
                                  : QStringList{"1", "1", "1", "1"};
    const QString dir = Lorva_PATH;
    bool ok = false;
    QString name = "?", x = "?";
    // The backup is read first and the main file second, so a name found in the main file replaces
    // the one from the backup. The backup thus has to be whole but may be of an older state. The
    // schemes below are read in the same order for the same reason.
    for (const QString &suffix : {QString(".bak"), QString(".xml")}) {
        const TableRows rows = rowsOf(dir + shape.base + suffix, shape.attrs, shape.rowElem, &ok);
        if (!ok || rows.size() != m_editorRows.size()) {
            if (problem)
                *problem = shape.base + suffix + " does not read completely";
            return QString();
        }
        for (int i = 0; i < rows.size(); ++i) {
            QStringList r = rows[i];
            // Section 1 is the row the editor may change, so it is exempt from the comparison.
            // Each other row must equal the prepared one at the same index, which also catches
            // rows that changed places.
            if (r.mid(0, keys.size()) == keys && r[shape.attrs.indexOf("key")] == "1")
                name = r[shape.attrs.indexOf("name")];
            else if (problem && r != m_editorRows[i])
                *problem = shape.base + suffix + ": another row changed";
        }
    }
    const QString scheme = line ? "sxema04" : "sxemafid";
    const SxemaKind &sk = line ? sxemaLinKind() : sxemaFidKind();
    for (const QString &suffix : {QString(".bak"), QString(".xml")}) {
        QByteArray data;
        QString error;
        readXmlFile(dir + scheme + suffix, &data);
        const QVector<SxemaBlock> blocks = parseSxemaBlocks(data, sk, &error);
        if (!error.isEmpty()) {
            if (problem)
                *problem = scheme + suffix + " does not read completely";
            return QString();
        }
        // The x comes only from the node with key 0 in the scheme of this feeder or line. If there
        // is none, x stays "?" and the state matches none of the allowed ones.
        for (const SxemaBlock &b : blocks)
            if (b.key.mid(0, keys.size()) == keys)
                for (const QStringList &n : b.nodes)
                    if (n.value(sx::NKey) == "0")
                        x = n.value(sx::NX);
    }
    return name + " " + x;
}

// Returns the first violation as text and an empty string when all holds. It only reads, and
// expects recoverAll() to have run: the leftover search comes first and applies to each kind.
QString TstKillWrites::check(const QString &kind)
{
    const QString dir = Lorva_PATH;
    for (const char *sub : {"", "net", "html", "arxives"}) {
        const QStringList left = hiddenFiles(dir + sub);
        if (!left.isEmpty())
            return "temporary files left: " + left.join(", ");
    }
    bool ok = false;
    if (kind == "table") {
        // The two files are judged one by one: a new fider.xml beside an old fider.bak is a normal
        // result of a save, while a file with rows of both states is not.
        for (const char *file : {"fider.xml", "fider.bak"}) {
            const TableRows rows = rowsOf(dir + file, attrFid, "FIDER", &ok);
            if (!ok || (rows != m_fiderA && rows != m_fiderB))
                return QString(file) + " is neither old nor new";
        }
    } else if (kind == "archive") {
        for (const char *file : {"arxiv10.xml", "arxiv10.bak"}) {
            ArxivRead st;
            const QVector<ResPoter> blocks = readArxivFile(dir + file, &st);
            if (st != ArxivRead::Complete || (!sameArxiv(blocks, m_arxivA) && !sameArxiv(blocks, m_arxivB)))
                return QString(file) + " is neither old nor new";
        }
    } else if (kind == "poteri") {
        ArxivRead st;
        const QVector<ResPoter> blocks = readArxivFile(dir + "poteri.xml", &st);
        if (st != ArxivRead::Complete || blocks.size() != 1
            || (blocks[0].rows != m_arxivA.last().rows && blocks[0].rows != m_arxivB.last().rows))
            return "poteri.xml is neither old nor new";
    } else if (kind == "districtrun") {
        // the feeder cells and the result file of one run, never of two
        ArxivRead st;
        const QVector<ResPoter> blocks = readArxivFile(dir + "poteri.xml", &st);
        const TableRows fider = rowsOf(dir + "fider.xml", attrFid, "FIDER", &ok);
        if (st != ArxivRead::Complete || blocks.size() != 1 || !ok)
            return "poteri.xml or fider.xml does not read";
        // The result file decides which feeder table is expected. Rows of state A with the feeder
        // table of B mean that the kill fell between two writes that belong together.
        const bool a = blocks[0].rows == m_arxivA[0].rows, b = blocks[0].rows == m_arxivB[0].rows;
        if (!a && !b)
            return "poteri.xml is neither old nor new";
        if (fider != (a ? m_fiderA : m_fiderB))
            return QString("poteri.xml of state ") + (a ? "A" : "B") + " with fider.xml of the other";
        // The backup may be of either state, so it only has to read completely.
        rowsOf(dir + "fider.bak", attrFid, "FIDER", &ok);
        if (!ok)
            return "fider.bak does not read";
    } else if (kind == "settings") {
        QByteArray data;
        QString error;
        readXmlFile(dir + "taskparam.xml", &data);
        const auto attrs = parseElementAttributes(data, "Params", &error);
        QString model = "?";
        for (const auto &a : attrs)
            if (a.first == "Model")
                model = a.second;
        if (!error.isEmpty() || attrs.size() < 9 || (model != "A" && model != "B"))
            return "taskparam.xml is neither old nor new (" + error + ")";
    } else if (kind == "netsave") {
        QVector<TableRows> net;
        if (readNetFile(dir + "net/model.xml", &net) != NetRead::Complete)
            return "net/model.xml does not read completely";
        const QVector<TableRows> model = readModel(&ok);
        if (net != model)
            return "net/model.xml does not hold the model";
    } else if (kind == "netload" || kind == "modelload") {
        const QVector<TableRows> model = readModel(&ok);
        if (!ok)
            return "a table does not read completely";
        // The vectors are compared whole, so six tables of B and one of A count as mixed.
        if (model != m_modelA && model != m_modelB)
            return "the model is mixed";
        if (kind == "modelload") {
            // the settings name the model the tables hold
            QByteArray data;
            QString error;
            readXmlFile(dir + "taskparam.xml", &data);
            QString named;
            for (const auto &a : parseElementAttributes(data, "Params", &error))
                if (a.first == "Model")
                    named = a.second;
            if (!error.isEmpty() || named != (model == m_modelA ? "A.xml" : "B.xml"))
                return "taskparam.xml names " + named + " (" + error + "), the tables hold "
                       + (model == m_modelA ? "A.xml" : "B.xml");
        }
        for (const Table &t : modelTables()) {
            const TableRows bak = rowsOf(dir + t.base + ".bak", t.attrs, t.rowElem, &ok);
            if (!ok)
                return t.base + ".bak does not read completely";
        }
    } else if (kind == "import" || kind == "paste") {
        const QVector<TableRows> model = readModel(&ok);
        if (!ok)
            return "a table does not read completely";
        // Just the six tables at index 0 to 5, which are the ones the checks below look into.
        for (const Table &t : modelTables().mid(0, 6)) {
            rowsOf(dir + t.base + ".bak", t.attrs, t.rowElem, &ok);
            if (!ok)
                return t.base + ".bak does not read completely";
        }
        if (kind == "import") {
            // every imported enterprise holds the whole district
            for (const QStringList &pes : model[0]) {
                if (pes[1] != "Импорт данных")
                    continue;
                for (int t = 0; t < 5; ++t) {
                    int n = 0;
                    for (const QStringList &r : model[t + 1])
                        n += r[0] == pes[0];
                    if (n != m_importCounts[t])
                        return QString("import %1: table %2 holds %3 rows, not %4")
                            .arg(pes[0], modelTables()[t + 1].base)
                            .arg(n)
                            .arg(m_importCounts[t]);
                }
            }
            // and no row belongs to an enterprise that is not there
            QSet<QString> enterprises;
            for (const QStringList &pes : model[0])
                enterprises << pes[0];
            // Catches the opposite case, where child rows were written but their enterprise was
            // not. Rows with an empty first cell belong to none and are passed over.
            for (int t = 1; t < 6; ++t)
                for (const QStringList &r : model[t])
                    if (!r[0].isEmpty() && !enterprises.contains(r[0]))
                        return "rows without their enterprise in " + modelTables()[t].base;
        } else {
            // every copy of feeder 1 has all its sections, and no section is
            // without its feeder
            QSet<QString> feeders;
            // The originals go into the set along with the copies, because the search for orphaned
            // sections below needs every feeder of 1,1,1, not only the pasted ones.
            for (const QStringList &f : model[3]) {
                if (f[0] != "1" || f[1] != "1" || f[2] != "1")
                    continue;
                feeders << f[3];
                if (!f[4].endsWith("- копия"))
                    continue;
                int n = 0;
                for (const QStringList &u : model[4])
                    n += u[0] == "1" && u[1] == "1" && u[2] == "1" && u[3] == f[3];
                if (n != m_sectionsOf.value("1"))
                    return QString("the copy %1 has %2 sections, not %3")
                        .arg(f[3])
                        .arg(n)
                        .arg(m_sectionsOf.value("1"));
            }
            for (const QStringList &u : model[4])
                if (u[0] == "1" && u[1] == "1" && u[2] == "1" && !feeders.contains(u[3]))
                    return "sections without their feeder " + u[3];
        }
    } else if (kind == "entry") {
        // the three tables hold one state together, each file and its backup
        // whole (of the sections, the transformers with a given energy: the
        // rows the data entry holds)
        QSet<QString> tags;
        for (const EntryTable &t : entryTables()) {
            const TableRows rows = rowsOf(dir + t.base + ".xml", t.attrs, t.rowElem, &ok);
            if (!ok)
                return t.base + ".xml does not read completely";
            // Only uch_fid needs the filter; in a table without tip_el the index is -1 and each
            // row of the district counts. Without it, sections that the data entry leaves alone
            // would keep 111 and look like a mix.
            const int tip = t.attrs.indexOf("tip_el"), tipn = t.attrs.indexOf("tip_nagr");
            for (const QStringList &r : rows)
                if (r[0] == "1" && r[1] == "1" && (tip < 0 || (r[tip] == "2" && r[tipn] == "1")))
                    tags << r[t.attrs.indexOf(t.column)];
            rowsOf(dir + t.base + ".bak", t.attrs, t.rowElem, &ok);
            if (!ok)
                return t.base + ".bak does not read completely";
        }
        // One value means all three tables are of one state. Two values, such as 111 beside a new
        // one, mean that the write stopped between tables; an empty set fails too, as nothing was
        // compared.
        if (tags.size() != 1)
            return "the tables are mixed: " + QStringList(tags.values()).join(", ");
    } else if (kind == "feedereditor" || kind == "line04editor") {
        // the rows and the scheme old or new together: the section's name
        // and node 0's place belong to one state
        QString problem;
        const QString now = editorState(kind, &problem);
        if (!problem.isEmpty())
            return problem;
        // The state is the section's name and the node's x joined by a space. Three pairs are
        // whole: the prepared one, "A 100" and "B 200". "A 200" would be the rows of one write
        // with the scheme of another.
        const QStringList states{m_editorName + " " + m_editorX, "A 100", "B 200"};
        if (!states.contains(now))
            return "rows and scheme mixed: " + now;
    } else if (kind == "scheme") {
        for (const char *file : {"sxemafid.xml", "sxemafid.bak"}) {
            QByteArray data;
            QString error;
            readXmlFile(dir + file, &data);
            const QString d = describeBlocks(parseSxemaBlocks(data, sxemaFidKind(), &error));
            if (!error.isEmpty() || (d != describeBlocks(m_sxemaA) && d != describeBlocks(m_sxemaB)))
                return QString(file) + " is neither old nor new";
        }
    }
    return QString();
}

// Prepares the old state once and copies it to a seed directory, then gives each trial a fresh
// work directory made from the seed, lets a child die in it, recovers and checks. The first loop
// goes through the steps, the second through random moments.
void TstKillWrites::kills()
{
    QFETCH(QString, kind);
    TestEnv env;
    env.copyDemo();
    prepare(kind);
    if (QTest::currentTestFailed())
        return;
    // a copy of the prepared directory for every trial
    const QString seed = env.path("seed");
    QDir().mkpath(seed);
    // Only the files directly in the directory and those in net are taken over; html and arxives
    // start empty in each trial.
    for (const QString &f : QDir(env.path()).entryList(QDir::Files))
        QFile::copy(env.path(f), seed + "/" + f);
    QDir().mkpath(seed + "/net");
    for (const QString &f : QDir(env.path("net")).entryList(QDir::Files))
        QFile::copy(env.path("net/" + f), seed + "/net/" + f);

    const QString work = env.path("work");
    // The old directory is removed entirely, because QFile::copy() does not overwrite and files of
    // the last trial would survive. Lorva_PATH must end in a slash, as file names are appended to
    // it directly.
    auto reset = [&]() {
        QDir(work).removeRecursively();
        for (const char *sub : {"", "/net", "/html", "/arxives"})
            QDir().mkpath(work + sub);
        for (const QString &f : QDir(seed).entryList(QDir::Files))
            QFile::copy(seed + "/" + f, work + "/" + f);
        for (const QString &f : QDir(seed + "/net").entryList(QDir::Files))
            QFile::copy(seed + "/net/" + f, work + "/net/" + f);
        Lorva_PATH = work + "/";
    };
    // QVERIFY2 inside a lambda returns from the lambda alone, so each call must be followed by a
    // look at currentTestFailed() to stop the test.
    auto verify = [&](const QString &what) {
        recoverAll(work);
        const QString problem = check(kind);
        QVERIFY2(problem.isEmpty(), qPrintable(kind + ", " + what + ": " + problem));
    };

    Figures fig;
    // killed at every step of the writers (every few in sanitizer builds)
    for (int step = 1;; step += faultStepStride()) {
        reset();
        QProcess child;
        child.start(kChild, {kind, work, "step", QString::number(step)});
        QVERIFY(child.waitForFinished(60000));
        ++fig.trials;
        // QProcess reports a child ended by a signal as CrashExit. Any other end counts as
        // finished, and then the output must start with "steps ", so a child that gave up early
        // without it is not taken for a complete run.
        const bool killed = child.exitStatus() == QProcess::CrashExit;
        fig.stepKills += killed;
        verify("killed at step " + QString::number(step));
        if (QTest::currentTestFailed())
            return;
        if (!killed) {
            QVERIFY2(child.readAllStandardOutput().startsWith("steps "), qPrintable(kind));
            // the write was made
            bool ok = false;
            // The old state passes check() too, so a child that wrote nothing would look fine in
            // each trial. For these kinds the finished run must show the new state.
            const QVector<TableRows> model = readModel(&ok);
            if (kind == "import")
                QVERIFY(model[0].size() == 2 && model[0][1][1] == "Импорт данных");
            if (kind == "paste")
                QVERIFY(model[3].last()[4].endsWith("- копия"));
            if (kind == "netload" || kind == "modelload")
                QCOMPARE(model, m_modelB);
            break;
        }
    }
    // killed at random moments of a write repeated over and over
    QRandomGenerator rng(quint32(qHash(kind)));
    const int trials = faultTrials(15);
    for (int t = 0; t < trials; ++t) {
        reset();
        QProcess child;
        child.start(kChild, {kind, work, "loop"});
        // Waits for the child's first output, so that the delay of 2 to 60 milliseconds is counted
        // from a child already at work and not from the start of the process.
        QVERIFY(child.waitForReadyRead(60000));
        QThread::usleep(rng.bounded(2000, 60000));
        ::kill(pid_t(child.processId()), SIGKILL);
        // The child must be gone before verify(), or it could still be writing while the recovery
        // runs.
        QVERIFY(child.waitForFinished(60000));
        ++fig.trials;
        ++fig.randomKills;
        verify("random kill " + QString::number(t));
        if (QTest::currentTestFailed())
            return;
    }
    // Reached only when no check failed, which is why the last figure is a fixed 0. The trials are
    // one more than both kill counts together, as the last stepped child ran to its end.
    qInfo("%s: %d trials (%d killed at a step, %d at a random moment), 0 files neither old nor new",
          qPrintable(kind), fig.trials, fig.stepKills, fig.randomKills);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstKillWrites)
#include "tst_killwrites.moc"
