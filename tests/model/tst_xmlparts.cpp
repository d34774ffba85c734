// A table document scanned in parts by several threads reads exactly as one
// scan of the whole: the same acceptance or refusal, the same events, the
// same index and rows. Documents are cut small, so that a fixture is split
// into many parts, cuts falling wherever a row's start tag text stands.
#include "TableFile.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "XmlScan.h"

#include <QDir>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

namespace {

// Every event as text, with its place in the document.
class Recorder : public XmlScanHandler
{
public:
    // Places are counted from the start of the whole document, so events from different parts can
    // be compared with those of one scan. Only the pointer is kept: the data must stay alive and
    // unmodified while the recorder is in use.
    explicit Recorder(const QByteArray &data) : m_base(data.constData()) {}
    bool start(const char *name, int len, const RawAttrs &attrs) override
    {
        QString e = QString("<%1@%2").arg(QString::fromUtf8(name, len)).arg(name - m_base);
        // Takes the value before trimming, so a difference in blanks around it is noticed too.
        for (const RawAttr &a : attrs)
            e += QString(" %1=%2").arg(QString::fromUtf8(a.nb, a.nl), a.untrimmed());
        log << e;
        return true;
    }
    // Notes the place just after the end of the element, with no name; together with the start
    // events this is enough to tell where each element closed.
    void end(const char *after) override { log << QString("/@%1").arg(after - m_base); }
    QStringList log;

private:
    const char *m_base;
};

// The row element and columns of a table document: the first element in
// the root and its attributes.
bool shapeOf(const QByteArray &data, QByteArray *rowElem, QStringList *attrs)
{
    // Uses Qt's own reader rather than the scanner under test, so the expected shape does not
    // depend on the code being checked.
    QXmlStreamReader xml(data);
    int depth = 0;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::EndElement)
            --depth;
        if (t != QXmlStreamReader::StartElement)
            continue;
        // The root brings the depth to 1, so the first element to reach 2 is the root's first
        // child. A root without children never gets there, and the function returns false.
        if (++depth == 2) {
            *rowElem = xml.name().toUtf8();
            for (const QXmlStreamAttribute &a : xml.attributes())
                attrs->append(a.name().toString());
            return true;
        }
    }
    return false;
}

// The usual order of attributes, which the duplicate cases further down follow or break on
// purpose.
const QStringList kAttrs{"npes", "nres", "name", "x"};

// The tests cut by byte counts that rest on this exact text: the declaration with its line feed
// takes 39 bytes, the closing tag with its own takes 8.
QByteArray doc(const QByteArray &inRoot)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"1\">\n" + inRoot + "</root>\n";
}

// "Ж" takes two bytes in UTF-8, so positions in bytes and in characters differ after it.
const QByteArray kRows = "  <R npes=\"1\" nres=\"1\" name=\"a\" x=\"1\"/>\n"
                         "  <R npes=\"1\" nres=\"2\" name=\"b\" x=\"2\"/>\n"
                         "  <R npes=\"2\" nres=\"1\" name=\"Ж\" x=\"3\"/>\n";

struct Outcome {
    TableFile index;
    QVector<TableRows> rows;
    QString error;
    int count;
};

// Reads the same bytes through the index, the parsed rows and the element count. With the current
// part size, the first two may each add one to xmlPartScans(); the count adds nothing, which the
// tests rely on when they expect 2.
Outcome readEveryWay(const QByteArray &data, const QByteArray &rowElem, const QStringList &attrs)
{
    const QVector<RowElement> shapes{{QString::fromUtf8(rowElem), attrs}};
    Outcome o;
    // One shape is asked for, so the first index is the one wanted.
    o.index = TableFile::scan(data, shapes).first();
    o.rows = parseTablesXml(data, shapes, &o.error);
    o.count = countXmlElements(data, rowElem);
    return o;
}

} // namespace

class TestXmlParts : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every data row, also when a check has failed and left the test early, so that a
    // part size set for one document does not reach the next.
    void cleanup() { setXmlPartBytes(0); }
    void partsReadAsOneScan_data();
    void partsReadAsOneScan();
    void largeTableInParts();
    void manyRowsDecodedInSlices();
};

void TestXmlParts::partsReadAsOneScan_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("rowElem");
    QTest::addColumn<QStringList>("attrs");
    QTest::addColumn<bool>("inParts");  // taken in parts (else scanned once)
    QTest::addColumn<bool>("damaged");  // read as damaged, whichever way

    const QDir demo(TestEnv::sourceDir() + "/demo");
    // Sorted by name, so the rows of test data come in the same order on every run.
    for (const QString &name : demo.entryList({"*.xml"}, QDir::Files, QDir::Name)) {
        QFile f(demo.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QByteArray rowElem;
        QStringList attrs;
        QVERIFY2(shapeOf(data, &rowElem, &attrs), qPrintable(name));
        // Every demo file is expected to be taken in parts for at least one of the sizes tried, so
        // a new one needs enough rows for a cut.
        QTest::newRow(qPrintable("demo " + name)) << data << rowElem << attrs << true << false;
    }

    // The damaged flag is checked only when it is true. A false does not promise that the document
    // is well formed: several broken ones below leave it out and are merely compared with the
    // single scan.
    auto add = [](const char *name, const QByteArray &data, bool inParts, bool damaged = false) {
        QTest::newRow(name) << data << QByteArray("R") << kAttrs << inParts << damaged;
    };
    add("plain", doc(kRows), true);
    add("no declaration, one line", "<root>" + QByteArray(kRows).replace("\n", "") + "</root>",
        true);
    add("BOM and CRLF", "\xEF\xBB\xBF" + doc(kRows).replace("\n", "\r\n"), true);
    // &#1046; and &#x416; are the same letter "Ж" in decimal and hexadecimal, so the value mixes
    // both forms. The rows also mix quotes, blanks, an unknown attribute and an explicit end tag.
    add("other attribute order, single quotes, blanks",
        doc("<R x='2' name=\" b &amp; c \" nres=\"2\" npes=\"1\" extra=\"z\"/>\n"
            "<R\tnpes=\"1\"\n nres = \"3\" name=\"&#1046;&#x416;\" x=\"&lt;3&gt;\"></R>"
            "<R npes=\"1\" nres=\"2\" name=\"tab\there\" x=\"4\"   />"),
        true);
    // In the raw bytes the value has "&lt;R", not "<R", so there is nothing in it that could be
    // mistaken for a row's start.
    add("entities spelling a row in a value",
        doc("<R npes=\"1\" name=\"&lt;R npes=&quot;9&quot;/&gt;\"/>" + kRows), true);
    // RX, Rb, R.x and R-y all begin with "<R", but the next character still belongs to the name.
    // Only R itself is a row.
    add("row names beginning alike",
        doc("<RX npes=\"7\"/><R npes=\"1\"/><Rb npes=\"8\"/><R npes=\"2\"/><R.x/><R-y/><R npes=\"3\"/>"),
        true);
    add("rows with end tags and blanks",
        doc("<R npes=\"1\">  </R>\n<R npes=\"2\"\n></R\n>" + kRows), true);
    add("other elements between rows", doc("<S/>" + kRows + "<S><T/></S>" + kRows), true);

    // The bytes "<R" occur inside a comment here, where a cut would start a part in the middle of
    // something that is no markup. The result must still be that of one scan.
    add("comment holding a row", doc(kRows + "<!-- <R npes=\"5\" nres=\"5\"/> -->" + kRows), false);
    add("CDATA holding a row", doc(kRows + "<S><![CDATA[<R npes=\"5\"/>]]></S>" + kRows), false);
    add("instruction holding a row", doc(kRows + "<?pi <R npes=\"5\"/> ?>" + kRows), false);
    add("value holding \"<R\" (damaged)",
        doc(kRows + "<R npes=\"1\" name=\"a <R npes='5'/> b\"/>" + kRows), false);
    // The double quote inside a single-quoted value could make a part that starts at the inner
    // "<R" look well formed on its own.
    add("value holding a quote and \"<R\" (damaged)",
        doc(kRows + "<R npes=\"1\" name='a\" <R npes=\"5\"/>'/>" + kRows), false);
    add("text between rows", doc(kRows + "text" + kRows), false);
    // Twenty bytes from the end is just after name=" in the third row, inside an open value. The
    // next case takes off only the 8 bytes of the closing tag, leaving whole rows in an unclosed
    // root.
    add("truncated last row", doc(kRows).left(doc(kRows).size() - 20), false);
    add("truncated after a row", doc(kRows).left(doc(kRows).size() - 8), false);
    add("mismatched close tag in the middle",
        doc(kRows + "<S><R npes=\"4\"/></T>" + kRows), false);
    add("close tag of no open element in the middle", doc(kRows + "</S>" + kRows), false);
    // Each half looks complete by itself; only the state carried from one part to the next shows
    // that a second root begins.
    add("root closed in the middle", doc(kRows + "</root><root>" + kRows), false);
    add("extra root element after the end", doc(kRows) + "<root2/>\n", false);
    add("row after the end", doc(kRows) + "<R npes=\"9\"/>\n", false);
    add("root not closed", doc(kRows).left(doc(kRows).size() - 8) + kRows, false);
    add("wrong root close", doc(kRows).replace("</root>", "</roo>"), false);
    // The rows stand one level deeper than usual, so a part beginning at one of them cannot take
    // it for a direct child of the root.
    add("rows in sections", doc("<S>" + kRows + "</S><S>" + kRows + "</S>"), false);
    add("rows holding rows", doc("<R npes=\"1\">" + kRows + "</R>" + kRows), false);
    add("root named as the rows", "<R>" + kRows + "</R>", false);
    // XML allows an attribute name once per element. The damage is in a middle row, so whole rows
    // stand on both sides of it.
    add("duplicate attribute in a middle row",
        doc(kRows + "<R npes=\"1\" npes=\"2\"/>" + kRows), false, true);
    // the usual order first: no name may come twice after it either
    add("duplicate after attributes in the usual order",
        doc(kRows + "<R npes=\"1\" nres=\"2\" npes=\"3\"/>" + kRows), false, true);
    add("duplicate after all attributes in the usual order",
        doc(kRows + "<R npes=\"1\" nres=\"2\" name=\"c\" x=\"4\" nres=\"5\"/>" + kRows), false,
        true);
    // The second name is the twelfth attribute, far from the first, so comparing neighbours would
    // not find it.
    add("duplicate among many after the usual order",
        doc(kRows + "<R npes=\"1\" nres=\"2\" name=\"c\" x=\"4\" a1=\"\" a2=\"\" a3=\"\" "
                    "a4=\"\" a5=\"\" a6=\"\" a7=\"\" name=\"d\"/>" + kRows),
        false, true);
    // x comes first and again in its usual place, so the repeated name is one that was met before
    // the usual order began.
    add("duplicate of an attribute out of order",
        doc(kRows + "<R x=\"1\" npes=\"1\" nres=\"2\" name=\"c\" x=\"4\"/>" + kRows), false,
        true);
    // The byte C3 opens a two-byte character, but 28 is "(" and cannot continue it.
    add("invalid UTF-8 in a middle row", doc(kRows + "<R name=\"\xC3\x28\"/>" + kRows), false);
    // Drops the 39 bytes of the declaration, so that the DOCTYPE is followed directly by the root.
    add("DOCTYPE", "<!DOCTYPE root>" + doc(kRows).mid(39), false);
    add("declaration in the middle", doc(kRows + "<?xml version=\"1.0\"?>" + kRows), false);
    add("empty root", "<root/>", false);
    // In UTF-16LE "<R" is written 3C 00 52 00, so the two bytes 3C 52 are not found and the
    // document has to be read whole.
    QTextCodec *utf16 = QTextCodec::codecForName("UTF-16LE");
    add("UTF-16", "\xFF\xFE" + utf16->fromUnicode(QString::fromUtf8(doc(kRows)).replace(
                                   "UTF-8", "UTF-16")),
        false);
}

void TestXmlParts::partsReadAsOneScan()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, rowElem);
    QFETCH(QStringList, attrs);
    QFETCH(bool, inParts);
    QFETCH(bool, damaged);
    TestEnv env;

    // A part size far above any document here leaves no cuts, so what is read next is the single
    // scan that all the others are measured against.
    setXmlPartBytes(qint64(1) << 40);  // never cut
    QVERIFY(xmlRowCuts(data, rowElem).isEmpty());
    Recorder whole(data);
    const XmlScan once = scanXml(data, whole);
    const Outcome expected = readEveryWay(data, rowElem, attrs);
    if (damaged) {
        QVERIFY(!expected.error.isEmpty());
        QCOMPARE(expected.index.status(), TableRead::Incomplete);
    }

    bool taken = false;
    // From one byte, where nearly every row may become a part, to sizes larger than the small
    // documents, which then yield no cuts and are passed over.
    for (const qint64 part : {1, 3, 17, 60, 250, 1000}) {
        setXmlPartBytes(part);
        const QVector<qint64> cuts = xmlRowCuts(data, rowElem);
        if (cuts.isEmpty())
            continue;
        for (int k = 0; k < cuts.size(); ++k) {
            // Cuts must rise strictly: two equal ones would make an empty part, and a falling one
            // would read rows twice.
            QVERIFY(k == 0 || cuts[k] > cuts[k - 1]);
            QVERIFY(data.mid(int(cuts[k]), rowElem.size() + 1) == "<" + rowElem);
        }
        // n cuts make n + 1 parts. The vector has its full size before the scan, so each call
        // fills only its own slot and no recorder moves while another part is being read.
        std::vector<std::unique_ptr<Recorder>> recorders(static_cast<size_t>(cuts.size() + 1));
        const XmlScan parts = scanXmlInParts(data, rowElem, cuts, [&](int k) {
            recorders[size_t(k)].reset(new Recorder(data));
            return recorders[size_t(k)].get();
        });
        // Unsupported is a lawful answer: the readers then fall back to one scan. No other outcome
        // is accepted, even for a broken document.
        QVERIFY(parts == XmlScan::Done || parts == XmlScan::Unsupported);
        if (parts == XmlScan::Done) {
            // what one scan gives, the parts' events one after another
            taken = true;
            // Parts may claim success only where the single scan had it too; a document it refuses
            // must not pass by being cut.
            QCOMPARE(once, XmlScan::Done);
            QStringList joined;
            for (const auto &r : recorders) {
                QVERIFY(r);
                joined += r->log;
            }
            QCOMPARE(joined, whole.log);
        }
        // The counter runs on through the whole program, so only the difference around the calls
        // means anything.
        const qint64 before = xmlPartScans();
        const Outcome got = readEveryWay(data, rowElem, attrs);
        QCOMPARE(got.index.status(), expected.index.status());
        QCOMPARE(got.index.error(), expected.index.error());
        QVERIFY(TableFile::sameIndex(got.index, expected.index));
        QCOMPARE(got.index.rows(), expected.index.rows());
        QCOMPARE(got.rows, expected.rows);
        QCOMPARE(got.error, expected.error);
        QCOMPARE(got.count, expected.count);
        // the index and the rows were made in parts when the scan was
        QCOMPARE(xmlPartScans() - before, parts == XmlScan::Done ? 2 : 0);
    }
    // At least one size must have led to a finished scan in parts, or none at all for documents
    // that have to be read whole. Without this check a reader that always fell back would pass.
    QCOMPARE(taken, inParts);
}

// A table of some thousand rows written by the table writer, cut into parts
// of a few kilobytes: owner keys whose texts first occur in later parts, a
// key written in another form ("1" as " 1"), gaps across every cut.
void TestXmlParts::largeTableInParts()
{
    TestEnv env;
    const QStringList attrs{"npes", "nres", "nzp", "nfid", "name", "dl"};
    TableRows rows;
    // Row 1234, for example, gets nres 2, nzp 3 and the name "участок 1234". nres changes only
    // every thousand rows, so its later values first occur well inside the file.
    for (int i = 0; i < 3000; ++i)
        rows << QStringList{"1", QString::number(1 + i / 1000), QString::number(1 + (i / 100) % 10),
                            QString::number(1 + (i * 7) % 53), "участок " + QString::number(i),
                            QString::number(i * 0.125, 'f', 3)};
    QVERIFY(saveShablonXML("t", attrs, "R", "root", rows));
    QByteArray data = env.readFile("t.xml");
    // another program's hand: a key in another form and a row indented otherwise
    const int at = data.indexOf("<R npes=\"1\" nres=\"2\"");
    QVERIFY(at > 0);
    // The text replaced, <R npes="1", is 11 bytes long, and the row is number 1000, the first with
    // nres 2. The insertion after it can use the same position, since nothing before it has moved.
    data.replace(at, 11, "<R npes=\" 1\"");
    data.insert(at, "\n ");
    setXmlPartBytes(qint64(1) << 40);
    const Outcome expected = readEveryWay(data, "R", attrs);
    QCOMPARE(expected.index.size(), 3000);
    QCOMPARE(expected.rows.value(0).size(), 3000);
    for (const qint64 part : {4000, 20000, 100000}) {
        setXmlPartBytes(part);
        // A cut can only fall at a row's start, so their number is a little uncertain: a document
        // of 250000 bytes in parts of 4000 must give at least 61.
        QVERIFY(xmlRowCuts(data, "R").size() >= data.size() / part - 1);
        const qint64 before = xmlPartScans();
        const Outcome got = readEveryWay(data, "R", attrs);
        QCOMPARE(xmlPartScans() - before, 2);
        QVERIFY(TableFile::sameIndex(got.index, expected.index));
        QCOMPARE(got.rows, expected.rows);
        QCOMPARE(got.index.rowsOf({"1", "2", "3"}), expected.index.rowsOf({"1", "2", "3"}));
    }
    // The row written by hand with " 1" equals the original one with "1", so the blanks around a
    // key do not reach the rows.
    QCOMPARE(expected.rows[0], rows);

    // an owner's rows decoded by the scan in parts are those the index gives
    const QVector<QStringList> owners{{},
                                      {"1"},
                                      {"1", "2"},
                                      {"1", "1", "3"},
                                      {"1", "2", "3", "7"},
                                      {"1", "3", "10", "53", "участок 2999"},
                                      {"2"},
                                      {"1", "9"}};
    int file = 0;
    // The same owners are asked for twice, once with small parts and once with a size that
    // prevents any cut, so both ways of decoding must give the same rows.
    for (const qint64 part : {qint64(4000), qint64(1) << 40}) {
        for (const QStringList &owner : owners) {
            // a file not read before, so that its scan decodes the rows
            const QString base = "t" + QString::number(++file);
            env.writeFile(base + ".xml", data);
            setXmlPartBytes(part);
            const qint64 before = xmlPartScans();
            // Starts from a value that is not the expected one, so a call that leaves the status
            // untouched fails the check.
            TableRead status = TableRead::Missing;
            const TableRows got = ReadOwnerRows(base, attrs, "R", owner, &status);
            QCOMPARE(status, TableRead::Complete);
            QCOMPARE(xmlPartScans() - before, part == 4000 ? 1 : 0);
            TableRows want;
            // Works out the answer plainly, by comparing the leading columns. An empty owner
            // matches every row; {"1", "1", "3"} matches rows 200 to 299; {"2"} matches none, and
            // the read still has to count as complete.
            for (const QStringList &row : expected.rows[0]) {
                bool match = true;
                for (int c = 0; c < owner.size() && match; ++c)
                    match = row.value(c) == owner[c];
                if (match)
                    want.append(row);
            }
            QCOMPARE(got, want);
            // read again: decoded from the kept index
            QCOMPARE(ReadOwnerRows(base, attrs, "R", owner), want);
            // read in one pass, in parts as the scan was
            const qint64 onePass = xmlPartScans();
            status = TableRead::Missing;
            QCOMPARE(ReadOwnerRowsInOnePass(base, attrs, "R", owner, &status), want);
            QCOMPARE(status, TableRead::Complete);
            QCOMPARE(xmlPartScans() - onePass, part == 4000 ? 1 : 0);
            // some rows kept, some noted by their hash, the rest passed over
            OwnerRowFilter filter;
            // Columns 1 and 4 are nres and name; the hashes expected below are made from the same
            // two texts in the same order.
            filter.hashColumns = {1, 4};
            filter.choose = [](const QStringList &row) {
                // "участок " is eight characters, so mid(8) leaves the row's number. The choice
                // depends on the row alone and so is the same whichever part reads it: 0 is kept,
                // 1 noted, 2 passed over.
                const int n = row[4].mid(8).toInt();
                return n % 3 == 0 ? OwnerRowFilter::Keep
                       : n % 3 == 1 ? OwnerRowFilter::Note : OwnerRowFilter::Pass;
            };
            TableRows kept;
            QVector<quint64> noted;
            for (const QStringList &row : want) {
                const int n = row[4].mid(8).toInt();
                if (n % 3 == 0)
                    kept << row;
                else if (n % 3 == 1)
                    noted << textsHash({row[1], row[4]});
            }
            QCOMPARE(ReadOwnerRowsInOnePass(base, attrs, "R", owner, &filter, &status), kept);
            QCOMPARE(status, TableRead::Complete);
            // Both lists are sorted first, so the check does not depend on the order of the
            // hashes. The kept rows are compared unsorted: they must come in document order.
            std::sort(noted.begin(), noted.end());
            std::sort(filter.noted.begin(), filter.noted.end());
            QCOMPARE(filter.noted, noted);
        }
    }
}

// Enough rows of one owner that they are decoded by several threads: the
// rows in the order asked, texts shared between rows of a slice as between
// any rows, an index out of range an empty row.
void TestXmlParts::manyRowsDecodedInSlices()
{
    TestEnv env;
    const QStringList attrs{"npes", "nres", "nzp", "nfid", "name", "dl"};
    TableRows rows;
    // Every third row has a name of its own, the others share one, so that repeated and single
    // texts are mixed throughout.
    for (int i = 0; i < 90000; ++i)
        rows << QStringList{"1", QString::number(1 + i % 2), QString::number(1 + (i / 7) % 10),
                            QString::number(1 + i % 53), i % 3 ? "участок" : "уч. " + QString::number(i),
                            QString::number(i % 11 * 0.5, 'f', 1)};
    QVERIFY(saveShablonXML("t", attrs, "R", "root", rows));
    const TableFile f = TableFile::read("t", attrs, "R");
    QCOMPARE(f.status(), TableRead::Complete);
    QCOMPARE(f.rows(), rows);
    QVector<int> which;
    // Asks for the odd indexes from 89999 down to 1, backwards and with gaps, so rows returned in
    // file order would not pass.
    for (int i = 89999; i >= 0; i -= 2)
        which << i;
    // One index before the first row and one just past the last, 90000 rows being numbered 0 to
    // 89999.
    which << -1 << 90000;
    const TableRows picked = f.rows(which);
    QCOMPARE(picked.size(), which.size());
    // Leaves out the last two entries, which have no row to compare with and are checked below.
    for (int k = 0; k < which.size() - 2; ++k)
        QCOMPARE(picked[k], rows[which[k]]);
    QCOMPARE(picked[which.size() - 2], QStringList());
    QCOMPARE(picked.last(), QStringList());
    // one owner's rows, decoded from the index
    TableRows second;
    // nres is 2 for odd i, so the owner has 45000 rows, every second one of the file, and they are
    // expected in the file's order.
    for (const QStringList &r : rows)
        if (r[1] == "2")
            second << r;
    QCOMPARE(ReadOwnerRows("t", attrs, "R", {"1", "2"}), second);
}

// No window system is needed: these tests read and write files only.
QTEST_GUILESS_MAIN(TestXmlParts)
#include "tst_xmlparts.moc"
