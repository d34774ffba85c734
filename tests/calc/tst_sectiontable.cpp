// The section table the engine works with: read straight from the bytes of
// uch_fid.xml, whole or in parts, it holds exactly what the table reader's
// rows give; a run over many centres on it gives the results of the runs
// that read the rows themselves.
#include "CalcSession.h"
#include "FeederCase.h"
#include "SectionTable.h"
#include "TableFile.h"
#include "XmlScan.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <cstring>

namespace {

// Equal bytes, not equal values: 0.0 and -0.0 differ here though == calls them equal, and a NaN
// matches a NaN of the same bits though == would not.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field: every row, every text, every feeder of every centre.
QString difference(const calc::SectionTable &a, const calc::SectionTable &b,
                   const TableRows &rows)
{
    using T = calc::SectionTable;
    // The sizes must match first, because the loop below uses the row numbers of a to index b as
    // well.
    if (a.size() != b.size())
        return QString("sizes %1 %2").arg(a.size()).arg(b.size());
    for (int r = 0; r < a.size(); ++r) {
        const QString at = QString("row %1: ").arg(r);
        if (a.start(r) != b.start(r) || a.end(r) != b.end(r) || a.flags(r) != b.flags(r)
            || a.loadKind(r) != b.loadKind(r))
            return at + "numbers";
        // Seventeen significant digits tell two different finite doubles apart, so even a last-bit
        // difference in the load shows in the message.
        if (!sameBits(a.len(r), b.len(r)) || !sameBits(a.load(r), b.load(r))
            || !sameBits(a.tg(r), b.tg(r)))
            return at + QString("decimals %1 %2").arg(a.load(r), 0, 'g', 17).arg(b.load(r), 0, 'g', 17);
        // Brands and graphs are compared by their text, so two tables may number them differently
        // and still count as equal.
        if (a.brandText(a.brand(r)) != b.brandText(b.brand(r))
            || a.graphText(a.graph(r)) != b.graphText(b.graph(r)))
            return at + "brand or graph";
        for (int t = 0; t < T::TextCount; ++t)
            if (a.text(r, T::Text(t)) != b.text(r, T::Text(t)))
                return at + QString("text %1: '%2' '%3'").arg(t).arg(a.text(r, T::Text(t)),
                                                                   b.text(r, T::Text(t)));
    }
    for (const QStringList &row : rows)
        if (a.feedersOf(row[0], row[1], row[2]) != b.feedersOf(row[0], row[1], row[2]))
            return "feeders of " + row.mid(0, 3).join(',');
    // An empty string means no difference. The callers compare with QString(), so a failing test
    // prints the first mismatch found.
    return QString();
}

// Writes the bytes as given, so entities and odd spacing reach the readers unchanged. The file is
// closed when f goes out of scope, before the caller reads it. A failed QVERIFY returns from this
// helper, not from the calling test.
void writeRaw(const QByteArray &xml)
{
    QFile f(Lorva_PATH + "uch_fid.xml");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
}

}  // namespace

class TstSectionTable : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function and data row, also after a failed check, so the small part
    // size set in partsOfALargeFile() does not reach the next test.
    void cleanup() { setXmlPartBytes(0); }
    void demoAsTheReaderReadsIt();
    void oddTexts_data();
    void oddTexts();
    void partsOfALargeFile();
    void runsOnTheTableGiveTheSameResults();
};

void TstSectionTable::demoAsTheReaderReadsIt()
{
    TestEnv env;
    env.copyDemo();
    const TableRows rows = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    // Without this a nearly empty demo would let the comparison pass with little compared.
    QVERIFY(rows.size() > 200);
    // Starts from a value other than the expected one, so Complete must have been set by read().
    TableRead status = TableRead::Missing;
    const auto scanned = calc::SectionTable::read(&status);
    QCOMPARE(status, TableRead::Complete);
    QCOMPARE(difference(*scanned, *calc::SectionTable::fromRows(rows), rows), QString());
}

void TstSectionTable::oddTexts_data()
{
    // Each value is a run of attributes that oddTexts() puts into a section row. No expected
    // results are listed: the rows of ReadShablonXML are the measure, for malformed values too.
    QTest::addColumn<QByteArray>("row");
    // numbers the quick reading leaves to the reader, texts with entities
    // and white space, absent and repeated-looking values
    QTest::newRow("plain") << QByteArray("nyzln=\"1\" nyzlk=\"2\" dl=\"0.350\" nagr=\"91.7\"");
    QTest::newRow("exponent") << QByteArray("nyzln=\"1\" nyzlk=\"2\" dl=\"1e-1\" nagr=\"2E3\"");
    QTest::newRow("signs") << QByteArray("nyzln=\"+1\" nyzlk=\"-2\" dl=\"-.5\" nagr=\"+3.\"");
    QTest::newRow("spaces") << QByteArray("nyzln=\" 1\" nyzlk=\"2 \" dl=\" 0.5 \" tip_el=\" 2 \" "
                                          "podkt=\"0 \" kbal=\" 1\"");
    // A line break written as a character reference stays a line break in the value, while an XML
    // parser turns a raw one into a space.
    QTest::newRow("line breaks") << QByteArray("nyzln=\"1&#10;\" name=\"a&#9;b\" kod_el=\"АС-&#10;50\"");
    QTest::newRow("entities") << QByteArray("name=\"&lt;уч&gt; &amp; &quot;1&quot;\" "
                                            "kod_el=\"ТМ&apos;400\" podkt=\"&#48;\"");
    QTest::newRow("absent") << QByteArray("name=\"x\"");
    QTest::newRow("empty") << QByteArray("nyzln=\"\" nyzlk=\"\" dl=\"\" podkt=\"\" kbal=\"\"");
    // 99999999999 is beyond a 32-bit int; the long dl has more digits than a double keeps and
    // rounds to the same double as 0.1.
    QTest::newRow("long numbers") << QByteArray("nyzln=\"0000000000012\" nyzlk=\"99999999999\" "
                                                "dl=\"0.1000000000000000055511151231257827\" "
                                                "nagr=\"123456789012345678901234\"");
    QTest::newRow("not numbers") << QByteArray("nyzln=\"1a\" nyzlk=\"--2\" dl=\"1..2\" "
                                               "nagr=\"inf\" tg_tp=\"nan\"");
    QTest::newRow("other order") << QByteArray("podkt=\"0\" nyzlk=\"5\" tip_el=\"2\" nyzln=\"4\" "
                                               "kbal=\"1\" uchet_top=\"1\" ind_tg=\"0\"");
}

void TstSectionTable::oddTexts()
{
    QFETCH(QByteArray, row);
    TestEnv env;
    const QByteArray keys = "npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"1\" ";
    // The plain second row shows whether reading goes on correctly after the odd one. Both rows
    // have the same keys, so they belong to one feeder.
    writeRaw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<net10_uch_fid>\n <UCH_FID " + keys
             + row + "/>\n <UCH_FID " + keys + "nyzln=\"0\" nyzlk=\"1\" podkt=\"0\"/>\n"
             + "</net10_uch_fid>\n");
    TableRead readerStatus = TableRead::Missing, status = TableRead::Missing;
    const TableRows rows = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID", &readerStatus);
    QCOMPARE(rows.size(), 2);
    const auto scanned = calc::SectionTable::read(&status);
    QCOMPARE(status, readerStatus);
    QCOMPARE(difference(*scanned, *calc::SectionTable::fromRows(rows), rows), QString());
}

void TstSectionTable::partsOfALargeFile()
{
    // a file cut into parts read by threads, and the same read whole
    TestEnv env;
    fc::Case k;
    k.lineBrand("L", 0.4, 0.3);
    k.trBrand("T", 400, 3, 10, 1, 8);
    for (int z = 1; z <= 6; ++z)
        for (int f = 1; f <= 20; ++f)
            for (int i = 1; i <= 30; ++i) {
                // Every third section is a transformer: i = 21 gives 20 to 121 with load 35.7 and
                // kbal "1". Lines with i divisible by 5, such as i = 10, get a brand that XML must
                // escape, so entities are spread over the parts.
                QStringList r = i % 3 ? fx::line(i - 1, i, i % 5 ? "L" : "L&<x>", i * 0.013)
                                      : fx::trans(i - 1, 100 + i, "T", {{"nagr", QString::number(i * 1.7)},
                                                                         {"kbal", i % 7 ? "" : "1"}});
                r[2] = QString::number(z);
                r[3] = QString::number(f);
                k.uch << r;
            }
    k.write();
    const TableRows rows = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    const auto whole = calc::SectionTable::read();
    // Taken after the whole read, so the growth checked below proves that the second read really
    // went by parts.
    const qint64 parts = xmlPartScans();
    setXmlPartBytes(4096);
    const auto cut = calc::SectionTable::read();
    QVERIFY(xmlPartScans() > parts);
    const auto fromRows = calc::SectionTable::fromRows(rows);
    QCOMPARE(difference(*whole, *fromRows, rows), QString());
    QCOMPARE(difference(*cut, *fromRows, rows), QString());
    // the rows of one centre only, read in parts and whole
    const QStringList owner{rows[0][0], rows[0][1], "4"};
    const TableRows owned = ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", owner);
    // One centre has 20 feeders of 30 sections, 600 of the 3600 rows.
    QCOMPARE(owned.size(), 20 * 30);
    const auto ownedRows = calc::SectionTable::fromRows(owned);
    TableRead status = TableRead::Missing;
    QCOMPARE(difference(*calc::SectionTable::read(owner, &status), *ownedRows, owned), QString());
    QCOMPARE(status, TableRead::Complete);
    setXmlPartBytes(0);
    QCOMPARE(difference(*calc::SectionTable::read(owner), *ownedRows, owned), QString());
}

void TstSectionTable::runsOnTheTableGiveTheSameResults()
{
    // the demo's centres by both methods: inside a session (the table read
    // once from the bytes) and each reading its own rows, field by field
    TestEnv env;
    fc::demoRun(env);
    const TableRows zentr = ReadShablonXML("zentr", attrZP, "ZP");
    // Kept so that each run starts from the same fider.xml, whatever an earlier run left in it.
    const QByteArray fider = env.readFile("fider.xml");
    struct Out {
        QVector<LossVector> v;
        QStringList log, names;
        QVector<QStringList> rows04;
    };
    auto runAll = [&](bool session, bool graph) {
        env.writeFile("fider.xml", fider);
        // Declared outside the loop, so one session spans all centres; a null pointer stands for
        // the run without a session.
        std::unique_ptr<CalcSession> s(session ? new CalcSession : nullptr);
        Out o;
        for (const QStringList &z : zentr) {
            // The globals choose the centre and are set before the calculation object is made. A
            // new object per centre carries nothing over from the one before.
            NPES = z[0];
            NRES = z[1];
            NZP = z[2];
            CalcRadial c;
            if (graph)
                c.CalcGraf("", 0, 0, 0, 0);
            else
                c.CalcUR("", 0, 0, 0, 0);
            o.v += c.m_FidResults;
            o.log += c.m_Log;
            o.names += c.m_FidNames;
            o.rows04 += c.m_Rows04;
        }
        return o;
    };
    for (bool graph : {false, true}) {
        const Out own = runAll(false, graph), shared = runAll(true, graph);
        // Guards against two empty result lists passing as equal.
        QVERIFY(own.v.size() >= 5);
        QCOMPARE(shared.v, own.v);
        QCOMPARE(shared.log, own.log);
        QCOMPARE(shared.names, own.names);
        QCOMPARE(shared.rows04, own.rows04);
    }
}

QTEST_GUILESS_MAIN(TstSectionTable)
#include "tst_sectiontable.moc"
