// Table files by byte range: the scan, per-object reads, the writer that
// copies untouched rows, and every writer built on it, against the whole-table
// path (every row read and written anew by QXmlStreamWriter).
#include "FileUtil.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "TableFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "XmlGuard.h"

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QXmlStreamWriter>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The whole-table writer as the program had it: every row through
// QXmlStreamWriter.
QByteArray referenceBytes(const QStringList &attrs, const QString &rowElem,
                          const QString &rootElem, const TableRows &rows)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(rootElem);
    xml.writeAttribute("created", "01.01.2025 00:00:00");
    xml.writeAttribute("modeling_authority", "TAVIR");
    for (const QStringList &row : rows) {
        xml.writeStartElement(rowElem);
        for (int j = 0; j < attrs.size() && j < row.size(); ++j)
            xml.writeAttribute(attrs[j], xmlSafeText(row[j]));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

// The document with its time of writing replaced by the reference's.
QByteArray stampless(QByteArray data)
{
    const int at = data.indexOf(" created=\"");
    if (at >= 0 && at < 400) {
        const int end = data.indexOf('"', at + 10);
        data.replace(at + 10, end - at - 10, "01.01.2025 00:00:00");
    }
    return data;
}

QByteArray fileBytes(const QString &base)
{
    QFile f(Lorva_PATH + base + ".xml");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TableRows readAll(const TableShape &t)
{
    TableRead st = TableRead::Missing;
    const TableRows rows = ReadShablonXML(t.base, t.attrs, t.rowElem, &st);
    return st == TableRead::Complete ? rows : TableRows();
}

QVector<TableShape> modelShapes()
{
    return {TableShape::pes(), TableShape::res(), TableShape::zentr(), TableShape::fider(),
            TableShape::uchFid(), TableShape::fider04(), TableShape::uch04()};
}

// The file as the whole-table path writes the rows it holds.
QByteArray normalForm(const TableShape &t)
{
    return referenceBytes(t.attrs, t.rowElem, t.rootElem, readAll(t));
}

// Texts the writers must carry: entities, blanks, other planes, characters
// XML cannot hold.
QString oddText(QRandomGenerator &rnd)
{
    static const QStringList parts{
        "a", "Ж", "&", "<", ">", "\"", "'", " ", "\t", "\n", "\r", "\r\n", "&amp;", "é",
        QString(QChar(0xA0)), QString(QChar(0x2003)), QString(QChar(0x3000)), QString(QChar(0xFEFF)),
        QString::fromUcs4(U"\U0001F600"), QString(QChar(0xD800)), QString(QChar(0xFFFE)),
        QString(QChar(1)), QString(QChar(0x7F)), QString(QChar(0x85)), "1.5", ""};
    QString s;
    const int n = int(rnd.bounded(6));
    for (int i = 0; i < n; ++i)
        s += parts[int(rnd.bounded(parts.size()))];
    return s;
}

// Sections of two centres of twenty feeders of 60 sections (~0.6 MB) of
// district 1,1 in uch_fid.xml, made of the demo's sections.
void writeBigSections()
{
    const TableShape t = TableShape::uchFid();
    TableRows big;
    const TableRows demo = readAll(t);
    for (int z = 1; z <= 2; ++z)
        for (int f = 1; f <= 20; ++f)
            for (int k = 1; k <= 60; ++k) {
                QStringList r = demo[(z * 7 + f * 3 + k) % demo.size()];
                r[0] = "1";
                r[1] = "1";
                r[2] = QString::number(z);
                r[3] = QString::number(f);
                r[t.numberColumn] = QString::number(k);
                big << r;
            }
    QVERIFY(saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem, big));
}

void setTimes(const QString &path, qint64 secs)
{
    struct utimbuf t;
    t.actime = t.modtime = time_t(secs);
    utime(QFile::encodeName(path).constData(), &t);
}

} // namespace

class TestTableFile : public QObject
{
    Q_OBJECT
private slots:
    void writerIsTheWholeTableWriter();
    void copiesAreByteForByte();
    void rekeyedCopies_data();
    void rekeyedCopies();
    void otherProgramsFiles_data();
    void otherProgramsFiles();
    void ownerRows();
    void onePassOwnerRows();
    void savesEqualTheWholeTablePath();
    void objectOperationsWriteTheNormalForm();
    void netFileRoundTrip();
    void indexNotUsedAfterChange();
    void craftedSameHashIsReadAsItIs();
    void writtenIndexIsTheScan_data();
    void writtenIndexIsTheScan();
    void districtSaveEqualsWholeTablePath_data();
    void districtSaveEqualsWholeTablePath();
    void damagedFileRefused();
    void largeFileReadWhole();
    void longDocumentKeepsTheWindowTold();
    void reservedRoomKeepsTheBytes();
};

// Every value, odd ones too: the writer gives the bytes QXmlStreamWriter
// gives, and they read back as the reader reads them.
void TestTableFile::writerIsTheWholeTableWriter()
{
    TestEnv env;
    QRandomGenerator rnd(7);
    const QStringList attrs{"npes", "nres", "name", "x"};
    TableRows rows;
    for (int i = 0; i < 400; ++i)
        rows << QStringList{QString::number(i % 3), oddText(rnd), oddText(rnd), oddText(rnd)};
    QString error;
    const QByteArray ours = tableXmlBytes(attrs, "R", "root", rows, QString(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(stampless(ours), referenceBytes(attrs, "R", "root", rows));
    QCOMPARE(stampless(tableXmlBytes(attrs, "R", "root", {}, QString())),
             referenceBytes(attrs, "R", "root", {}));
    // copied row by row from a scan of itself: the document the whole-table
    // path writes for the rows as they read back (blanks at the ends trimmed)
    const TableFile scanned = TableFile::scan(ours, {{"R", attrs}}).first();
    QVERIFY(scanned.byRange());
    const TableRows back = parseTableXml(ours, attrs, "R");
    QCOMPARE(scanned.rows(), back);
    TableWriter w(scanned, "root");
    for (int i = 0; i < scanned.size(); ++i)
        w.copy(i);
    QCOMPARE(stampless(w.finish(&error)), referenceBytes(attrs, "R", "root", back));
    QVERIFY(error.isEmpty());
}

// Rows of the demo are copied as they stand (one run), and a model made of
// them reads back row for row.
void TestTableFile::copiesAreByteForByte()
{
    TestEnv env;
    env.copyDemo();
    for (const TableShape &t : modelShapes()) {
        const QByteArray before = fileBytes(t.base);
        const TableFile f = TableFile::read(t);
        QCOMPARE(f.status(), TableRead::Complete);
        QVERIFY(f.byRange());
        TableWriter w(f, t.rootElem);
        for (int i = 0; i < f.size(); ++i)
            w.copy(i);
        QString error;
        const QByteArray out = w.finish(&error);
        QVERIFY(error.isEmpty());
        QCOMPARE(stampless(out), normalForm(t));
        QCOMPARE(stampless(before), stampless(out));
        QCOMPARE(f.rows(), readAll(t));
    }
}

void TestTableFile::rekeyedCopies_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("two keys") << QStringList{"20", "30"};
    QTest::newRow("four of five keys") << QStringList{"1", "1", "7", "12"};
    QTest::newRow("keys that are escaped") << QStringList{"&<1>\"", "Ж"};
    QTest::newRow("a key with blanks: written anew") << QStringList{" 5 ", "1"};
    QTest::newRow("a key with a tab: written anew") << QStringList{"a\tb"};
    QTest::newRow("no key") << QStringList{};
}

void TestTableFile::rekeyedCopies()
{
    // rows copied with new leading keys are the bytes the writer writes for
    // the rows so re-keyed, and the index built meanwhile is the scan
    QFETCH(QStringList, keys);
    TestEnv env;
    const TableShape t = TableShape::uch04();
    QRandomGenerator rnd(7);
    TableRows rows;
    for (int i = 0; i < 12; ++i) {
        QStringList r;
        for (int j = 0; j < t.attrs.size(); ++j)
            r << QString::number(i % 3 + j);
        r[6] = i % 4 == 0 ? oddText(rnd) : "АС-" + QString::number(i);
        rows << r;
    }
    QVERIFY(saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem, rows));
    // rows another program wrote: single quotes, blanks around a value
    QByteArray data = fileBytes(t.base);
    const int second = data.indexOf("<UCH_04", data.indexOf("<UCH_04") + 1);
    data.replace(data.indexOf("npes=\"", second), 7, "npes='");
    data.replace(data.indexOf('"', data.indexOf("npes='", second) + 6), 1, "'");
    const int fourth = data.indexOf("<UCH_04", data.indexOf("<UCH_04", second + 1) + 1);
    data.replace(data.indexOf(" name=\"", fourth) + 7, 0, "  ");
    env.writeFile(t.base + ".xml", data);
    const TableFile f = TableFile::read(t);
    QVERIFY(f.byRange());
    const TableRows read = readAll(t);
    QCOMPARE(read.size(), rows.size());

    TableWriter spliced(f, t.rootElem), anew(t.attrs, t.rowElem, t.rootElem);
    TableRows expected;
    for (int i = 0; i < f.size(); ++i) {
        // copies of the file's rows and new ones, as a paste appends them
        QStringList r = read[i];
        for (int c = 0; c < keys.size(); ++c)
            r[c] = keys[c];
        spliced.copyRekeyed(f, i, keys);
        anew.row(r);
        spliced.copy(i);
        anew.row(read[i]);
    }
    QString error;
    const TableDocument doc = spliced.finishDocument(&error);
    QVERIFY(error.isEmpty());
    QCOMPARE(stampless(doc.joined()), stampless(anew.finish(&error)));
    QVERIFY(writeFilePiecesAtomic(env.path("uch_04.xml"), doc.pieces, env.path("uch_04.bak")));
    keepWrittenIndex(env.path("uch_04.xml"), doc);
    const qint64 scans = TableFile::scansMade();
    const TableFile kept = TableFile::read(t);
    QCOMPARE(TableFile::scansMade(), scans);
    QVERIFY(TableFile::sameIndex(kept, TableFile::scan(fileBytes(t.base), {{t.rowElem, t.attrs}}).first()));
    QCOMPARE(kept.rows(), readAll(t));
    QStringList asRead;
    for (const QString &k : keys)
        asRead << k.trimmed();
    QCOMPARE(kept.rowsOf(asRead).size(), keys.isEmpty() ? 2 * rows.size() : rows.size());

    // The same with the re-keyed rows made as the file is written: the
    // copies first, the re-keyed rows ending the document (an import), and
    // then each re-keyed row followed by a copy (each made at once).
    TableWriter tail(f, t.rootElem), tailAnew(t.attrs, t.rowElem, t.rootElem), mixed(f, t.rootElem);
    tail.generateRekeyed(true);
    mixed.generateRekeyed(true);
    for (int i = 0; i < f.size(); ++i) {
        tail.copy(i);
        tailAnew.row(read[i]);
        mixed.copyRekeyed(f, i, keys);
        mixed.copy(i);
    }
    for (int i = 0; i < f.size(); ++i) {
        QStringList r = read[i];
        for (int c = 0; c < keys.size(); ++c)
            r[c] = keys[c];
        tail.copyRekeyed(f, i, keys);
        tailAnew.row(r);
    }
    const TableDocument tailDoc = tail.finishDocument(&error);
    QVERIFY(error.isEmpty());
    QCOMPARE(bool(tailDoc.generated),
             !keys.isEmpty() && !QString(QTest::currentDataTag()).contains("anew"));
    QCOMPARE(stampless(tailDoc.joined()), stampless(tailAnew.finish(&error)));
    const TableDocument mixedDoc = mixed.finishDocument(&error);
    QVERIFY(error.isEmpty());
    QVERIFY(!mixedDoc.generated);
    QCOMPARE(stampless(mixedDoc.joined()), stampless(doc.joined()));
    // written in one commit with its backup; the index made meanwhile is the scan
    QCOMPARE(writeFilesAtomic({tailDoc.fileWrite(env.path("uch_04.xml"), env.path("uch_04.bak"))}),
             CommitResult::Done);
    QCOMPARE(fileBytes(t.base), tailDoc.joined());
    keepWrittenIndex(env.path("uch_04.xml"), tailDoc);
    const qint64 before = TableFile::scansMade();
    const TableFile keptTail = TableFile::read(t);
    QCOMPARE(TableFile::scansMade(), before);
    QVERIFY(TableFile::sameIndex(keptTail,
                                 TableFile::scan(fileBytes(t.base), {{t.rowElem, t.attrs}}).first()));
    QCOMPARE(keptTail.rows(), readAll(t));
}

// Files another program wrote are read as before and written, after a
// save, as the whole-table path writes them.
void TestTableFile::otherProgramsFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray rows =
        "<R npes=\"1\" nres=\"2\" name=\"a\" x=\"1\"/>"
        "<R x='2' name=\" b &amp; c \" nres=\"2\" npes=\"1\" extra=\"z\"/>"
        "<R npes=\"1\" nres=\"3\" name=\"&#1046;&#x416;\" x=\"&lt;3&gt;\"></R>"
        "<R npes=\"1\" nres=\"2\" name=\"tab\there\" x=\"4\"   />";
    QTest::newRow("attribute order, entities, blanks")
        << QByteArray("<?xml version=\"1.0\"?><root>" + rows + "</root>");
    QTest::newRow("BOM and CRLF")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n  "
                      + QByteArray(rows).replace("/><", "/>\r\n  <") + "\r\n</root>\r\n");
    QTest::newRow("comments and nesting")
        << QByteArray("<root><!-- by hand --><g>" + rows + "</g></root>");
    QTextCodec *utf16 = QTextCodec::codecForName("UTF-16LE");
    QTest::newRow("UTF-16")
        << QByteArray("\xFF\xFE")
               + utf16->fromUnicode(QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?><root>"
                                                      + rows + "</root>"));
}

void TestTableFile::otherProgramsFiles()
{
    QFETCH(QByteArray, data);
    TestEnv env;
    const QStringList attrs{"npes", "nres", "name", "x"};
    const TableShape t{"t", attrs, "R", "root", 2, -1, -1};
    env.writeFile("t.xml", data);
    const TableRows before = readAll(t);
    QCOMPARE(before.size(), 4);
    QCOMPARE(ReadOwnerRows("t", attrs, "R", {"1", "2"}),
             (TableRows{before[0], before[1], before[3]}));
    QCOMPARE(ReadOwnerRowsInOnePass("t", attrs, "R", {"1", "2"}),
             (TableRows{before[0], before[1], before[3]}));
    // with a filter: the row "a" kept, the others noted by their x and name
    OwnerRowFilter filter;
    filter.hashColumns = {3, 2};
    filter.choose = [](const QStringList &row) {
        return row[2] == "a" ? OwnerRowFilter::Keep : OwnerRowFilter::Note;
    };
    QCOMPARE(ReadOwnerRowsInOnePass("t", attrs, "R", {"1", "2"}, &filter), TableRows{before[0]});
    QCOMPARE(QSet<quint64>(filter.noted.begin(), filter.noted.end()),
             (QSet<quint64>{textsHash({before[1][3], before[1][2]}),
                            textsHash({before[3][3], before[3][2]})}));
    QCOMPARE(filter.noted.size(), 2);
    // one cell of district 3 changes
    TrackedRows mine(t);
    mine.load(ReadOwnerRows("t", attrs, "R", {"1", "3"}));
    mine.rows()[0][3] = "5";
    QCOMPARE(mine.save().outcome, SaveOutcome::Saved);
    TableRows expected = before;
    expected[2][3] = "5";
    QCOMPARE(readAll(t), expected);
    QCOMPARE(stampless(fileBytes("t")), referenceBytes(attrs, "R", "root", expected));
}

void TestTableFile::ownerRows()
{
    TestEnv env;
    env.copyDemo();
    for (const TableShape &t : modelShapes()) {
        const TableRows all = readAll(t);
        QSet<QString> owners;
        for (const QStringList &r : all)
            for (int n = 1; n <= qMin(4, t.keyColumns); ++n)
                owners.insert(QStringList(r.mid(0, n)).join(','));
        owners.insert("9,9");
        for (const QString &o : owners) {
            const QStringList keys = o.split(',');
            TableRows expected;
            for (const QStringList &r : all)
                if (r.mid(0, keys.size()) == keys)
                    expected << r;
            TableRead st = TableRead::Missing;
            QCOMPARE(ReadOwnerRows(t.base, t.attrs, t.rowElem, keys, &st), expected);
            QCOMPARE(st, TableRead::Complete);
            st = TableRead::Missing;
            QCOMPARE(ReadOwnerRowsInOnePass(t.base, t.attrs, t.rowElem, keys, &st), expected);
            QCOMPARE(st, TableRead::Complete);
        }
    }
    env.ui.clear();
    TableRead st = TableRead::Complete;
    QVERIFY(ReadOwnerRows("nothing", attrPES, "PES", {"1"}, &st).isEmpty());
    QCOMPARE(st, TableRead::Missing);
    QVERIFY(env.ui.has("notice", "Отсутствует файл -"));
}

// The one-pass reader takes the rows whose keys read as the owner's texts,
// in whatever form the file writes them, as ReadOwnerRows takes them.
void TestTableFile::onePassOwnerRows()
{
    TestEnv env;
    const QStringList attrs{"npes", "nres", "name"};
    env.writeFile("t.xml", "<?xml version=\"1.0\"?><root>"
                           "<R npes=\"1\" nres=\"2\" name=\"a\"/>"
                           "<R npes=\" 1 \" nres=\"2\" name=\"blanks\"/>"
                           "<R npes=\"&#49;\" nres=\"&#x32;\" name=\"entities\"/>"
                           "<R npes=\"&#160;1\" nres=\"2\" name=\"no-break space\"/>"
                           "<R nres=\"2\" name=\"no npes\"/>"
                           "<R npes=\"1\" nres=\"22\" name=\"other\"/>"
                           "<R npes=\"1\" nres=\"3\" name=\"third\"/>"
                           "<R npes=\"1\"\n nres=\"\t2\" name=\"tab\"/>"
                           "<R name=\"order\" nres=\"2\" npes=\"1\"/>"
                           "</root>");
    QStringList names;
    for (const QStringList &row : ReadOwnerRowsInOnePass("t", attrs, "R", {"1", "2"}))
        names << row[2];
    QCOMPARE(names, (QStringList{"a", "blanks", "entities", "no-break space", "tab", "order"}));
    for (const QStringList &owner : QVector<QStringList>{
             {"1", "2"}, {"1"}, {""}, {"", "2"}, {"1", "3"}, {"1", "22"}, {"2"}, {}}) {
        TableRead a = TableRead::Missing, b = TableRead::Missing;
        QCOMPARE(ReadOwnerRowsInOnePass("t", attrs, "R", owner, &a),
                 ReadOwnerRows("t", attrs, "R", owner, &b));
        QCOMPARE(a, TableRead::Complete);
        QCOMPARE(b, TableRead::Complete);
    }
    // a damaged file: the owner's rows before the damage, and the warning
    env.writeFile("d.xml", "<root><R npes=\"1\" nres=\"2\" name=\"a\"/><R npes=\"1\" nres=\"3\"/>"
                           "<R npes=\"1\" nres=\"2\" name=\"b\"/><R npes=");
    env.ui.clear();
    TableRead st = TableRead::Complete;
    const TableRows before = ReadOwnerRowsInOnePass("d", attrs, "R", {"1", "2"}, &st);
    QCOMPARE(st, TableRead::Incomplete);
    QVERIFY(env.ui.has("notice", "Файл " + env.path("d.xml") + " прочитан не полностью: "));
    QVERIFY(!before.isEmpty() && before[0][2] == "a");
    for (const QStringList &row : before)
        QCOMPARE(row.mid(0, 2), (QStringList{"1", "2"}));
    st = TableRead::Complete;
    QVERIFY(ReadOwnerRowsInOnePass("nothing", attrs, "R", {"1"}, &st).isEmpty());
    QCOMPARE(st, TableRead::Missing);
}

// A save of a few cells, deleted and added rows of one owner: the file is
// the one the whole-table path writes for the merged rows.
void TestTableFile::savesEqualTheWholeTablePath()
{
    TestEnv env;
    env.copyDemo();
    for (const TableShape &t : modelShapes()) {
        if (t.keyColumns < 4)
            continue;
        const TableRows all = readAll(t);
        // the sections or lines of a feeder, the feeders of a centre
        const int n = t.numberColumn >= 0 ? 4 : 3;
        const QStringList owner = all.first().mid(0, n);
        TrackedRows mine(t);
        mine.load(ReadOwnerRows(t.base, t.attrs, t.rowElem, owner));
        QVERIFY(mine.rows().size() > 1);
        mine.rows()[0][4] = "новое & <имя>";
        mine.remove(1);
        QStringList added = mine.rows()[0];
        added[t.numberColumn >= 0 ? t.numberColumn : 5] = "977";
        mine.append(added);
        QCOMPARE(mine.save().outcome, SaveOutcome::Saved);
        // the same through the rows of the whole table: the first row of the
        // owner changed, the second gone, the new one after the owner's last
        TableRows expected;
        int ownerRow = 0, last = -1;
        for (const QStringList &r : all) {
            if (r.mid(0, n) != owner) {
                expected << r;
                continue;
            }
            if (ownerRow == 0) {
                QStringList c = r;
                c[4] = "новое & <имя>";
                expected << c;
                last = expected.size() - 1;
            } else if (ownerRow > 1) {
                expected << r;
                last = expected.size() - 1;
            }
            ++ownerRow;
        }
        expected.insert(last + 1, added);
        QCOMPARE(readAll(t), expected);
        QCOMPARE(stampless(fileBytes(t.base)),
                 referenceBytes(t.attrs, t.rowElem, t.rootElem, expected));
    }
}

// After every object operation each table is in the whole-table writer's
// form and holds the rows the operation meant.
void TestTableFile::objectOperationsWriteTheNormalForm()
{
    TestEnv env;
    env.copyDemo();
    const QVector<TableShape> shapes = modelShapes();
    auto check = [&](const char *what) {
        for (const TableShape &t : shapes)
            QVERIFY2(stampless(fileBytes(t.base)) == normalForm(t),
                     qPrintable(QString(what) + ": " + t.base));
    };
    const int sections = readAll(TableShape::uchFid()).size();
    NPES = "1";
    NRES = "2";
    QCOMPARE(InsertObj({"1", "1", "1"}), 0);
    check("paste");
    QVERIFY(readAll(TableShape::uchFid()).size() > sections);
    QCOMPARE(ChangeObj({"1", "1", "2"}), 0);
    check("move");
    QVERIFY(DeleteObj(1, "1", "1", "", ""));
    check("delete");
    QVERIFY(SortObj(3));
    check("sort");
    QCOMPARE(UpdateObj(2, "ЦП & <новый>", "1", "2", "1", ""), 0);
    check("rename");
    QVERIFY(CreateNewObj(3));
    check("create");
}

// Whole-model file: written as QXmlStreamWriter wrote it, read back into the
// same tables.
void TestTableFile::netFileRoundTrip()
{
    TestEnv env;
    env.copyDemo();
    QDir().mkpath(env.path("net"));
    const QString net = env.path("net/m.xml");
    QVERIFY(CreateNet(net));
    QFile f(net);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray ours = stampless(f.readAll());
    // the reference: sections of rows, every row through QXmlStreamWriter
    QByteArray ref;
    QBuffer buffer(&ref);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement("Net10");
    xml.writeAttribute("created", "01.01.2025 00:00:00");
    xml.writeAttribute("modeling_authority", "TAVIR");
    QVector<TableRows> before;
    for (const NetTable &d : netTables()) {
        const TableRows rows = readAll({d.base, d.attrs, d.rowElem, d.rootElem, 0, -1, -1});
        before << rows;
        xml.writeStartElement(d.section);
        for (const QStringList &row : rows) {
            xml.writeStartElement(d.rowElem);
            for (int j = 0; j < d.attrs.size(); ++j)
                xml.writeAttribute(d.attrs[j], xmlSafeText(row.value(j)));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    QCOMPARE(ours, ref);
    // another model in place, then this one loaded back
    QVERIFY(DeleteObj(0, "1", "", "", ""));
    QVERIFY(!LoadNet(net));
    for (int t = 0; t < netTables().size(); ++t) {
        const NetTable &d = netTables()[t];
        const TableShape s{d.base, d.attrs, d.rowElem, d.rootElem, 0, -1, -1};
        QCOMPARE(readAll(s), before[t]);
        QCOMPARE(stampless(fileBytes(d.base)), normalForm(s));
    }
}

// The kept index of a file is never used once the file changed: by a save
// of this process, or by another program leaving the same size and time.
void TestTableFile::indexNotUsedAfterChange()
{
    TestEnv env;
    env.copyDemo();
    const TableShape t = TableShape::fider();
    const QString path = env.path("fider.xml");
    QByteArray data = fileBytes("fider");
    QFileInfo info(path);
    const qint64 mtime = info.lastModified().toSecsSinceEpoch();
    QVERIFY(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "1", "1", "1"}).size() == 1);
    // the same size, the same time: feeder 1 becomes 7 (one byte each)
    const int at = data.indexOf("nfid=\"1\"");
    QVERIFY(at > 0);
    data[at + 6] = '7';
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    setTimes(path, mtime);
    QCOMPARE(QFileInfo(path).size(), info.size());
    QVERIFY(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "1", "1", "1"}).isEmpty());
    QCOMPARE(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "1", "1", "7"}).size(), 1);
    // a save of this process through the shared path
    TrackedRows rows(t);
    rows.load(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "1", "1", "7"}));
    rows.rows()[0][3] = "8";
    QCOMPARE(rows.save().outcome, SaveOutcome::Saved);
    QVERIFY(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "1", "1", "7"}).isEmpty());
    QCOMPARE(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "1", "1", "8"}).size(), 1);
}


namespace {

// A hash of four lanes, each an invertible step per 8-byte word: two words
// of a later block of the same lane can be chosen to undo any change. The
// scan index was once kept while such a hash and the size stayed the same.
struct LaneHash {
    static constexpr quint64 kM1 = 0x87C37B91114253D5ull, kM2 = 0x4CF5AD432745937Full;
    static quint64 step(quint64 h, quint64 w)
    {
        const quint64 x = h ^ (w * kM1);
        return ((x << 31) | (x >> 33)) * kM2;
    }
    static quint64 inverse(quint64 odd)
    {
        quint64 inv = odd;
        for (int i = 0; i < 6; ++i)
            inv *= 2 - odd * inv;
        return inv;
    }
    // the word that takes lane state h to out
    static quint64 wordFor(quint64 h, quint64 out)
    {
        const quint64 y = out * inverse(kM2);
        const quint64 x = (y >> 31) | (y << 33);
        return (x ^ h) * inverse(kM1);
    }
    static quint64 word(const QByteArray &d, qint64 at)
    {
        quint64 w;
        memcpy(&w, d.constData() + at, 8);
        return w;
    }
    // lane l after the whole blocks before block `blocks`
    static quint64 lane(const QByteArray &d, int l, qint64 blocks)
    {
        static const quint64 init[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                        0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
        quint64 h = init[l];
        for (qint64 b = 0; b < blocks; ++b)
            h = step(h, word(d, b * 32 + l * 8));
        return h;
    }
    // every lane after every whole block, the tail and the size
    static QVector<quint64> of(const QByteArray &d)
    {
        const qint64 blocks = d.size() / 32;
        QVector<quint64> out;
        for (int l = 0; l < 4; ++l)
            out << lane(d, l, blocks);
        out << quint64(d.size()) << qHash(d.mid(int(blocks * 32)));
        return out;
    }
};

} // namespace

void TestTableFile::craftedSameHashIsReadAsItIs()
{
    // Feeder 1,2,1,1 becomes 1,2,1,7, and 16 letters of its name are chosen
    // so that the file keeps its size and the lanes of a four-lane hash: the
    // change is still read as it is.
    TestEnv env;
    const TableShape t = TableShape::fider();
    TableRows rows;
    for (const char *keys : {"1,1,1,1", "1,2,1,1", "1,2,1,2"}) {
        QStringList row = QString(keys).split(',');
        row << "Fider " + QString(keys) + " Lesozavod Severnaya Promzona Kotelnaya Vodozabor Mikrorajon Yuzhnyj";
        while (row.size() < t.attrs.size())
            row << "0";
        rows << row;
    }
    QVERIFY(saveShablonXML("fider", t.attrs, "FIDER", "net10_fider", rows));
    QCOMPARE(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "2", "1", "1"}).size(), 1);
    const qint64 scans = TableFile::scansMade();
    QCOMPARE(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "2", "1", "1"}).size(), 1);
    QCOMPARE(TableFile::scansMade(), scans);  // the scan is kept

    const QByteArray before = env.readFile("fider.xml");
    QByteArray data = before;
    const int rowAt = data.indexOf("nres=\"2\" nzp=\"1\" nfid=\"1\"");
    QVERIFY(rowAt > 0);
    const int digit = data.indexOf("nfid=\"1\"", rowAt) + 6;
    data[digit] = '7';
    const int lane = (digit % 32) / 8;
    const int nameFrom = data.indexOf("name=\"", digit) + 6, nameTo = data.indexOf('"', nameFrom);
    qint64 block = nameFrom / 32;
    while (block * 32 + lane * 8 < nameFrom)
        ++block;
    QVERIFY(block * 32 + 32 + lane * 8 + 8 <= nameTo);
    const qint64 w1 = block * 32 + lane * 8, w2 = w1 + 32;
    const quint64 start = LaneHash::lane(data, lane, block);
    const quint64 target = LaneHash::lane(before, lane, block + 2);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    auto allLetters = [](quint64 w) {
        for (int i = 0; i < 8; ++i)
            if (!strchr(letters, char(w >> (8 * i))) || char(w >> (8 * i)) == 0)
                return false;
        return true;
    };
    bool found = false;
    for (quint64 n = 0; n < 50000000 && !found; ++n) {
        char first[8];
        quint64 k = n;
        for (char &c : first) {
            c = letters[k % 62];
            k /= 62;
        }
        quint64 a;
        memcpy(&a, first, 8);
        const quint64 b = LaneHash::wordFor(LaneHash::step(start, a), target);
        if (allLetters(b)) {
            memcpy(data.data() + w1, &a, 8);
            memcpy(data.data() + w2, &b, 8);
            found = true;
        }
    }
    QVERIFY(found);
    QCOMPARE(data.size(), before.size());
    QCOMPARE(LaneHash::of(data), LaneHash::of(before));
    {
        QFile f(env.path("fider.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // read as it is: the feeder is 1,2,1,7 now, with its new name
    QVERIFY(ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "2", "1", "1"}).isEmpty());
    const TableRows now = ReadOwnerRows("fider", t.attrs, "FIDER", {"1", "2", "1", "7"});
    QCOMPARE(now.size(), 1);
    QCOMPARE(now[0], ReadShablonXML("fider", t.attrs, "FIDER")[1]);
    QVERIFY(now[0][4] != rows[1][4]);
    QCOMPARE(now[0][4].size(), rows[1][4].size());
    QVERIFY(TableFile::scansMade() > scans);
}

void TestTableFile::writtenIndexIsTheScan_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<qint64>("hashChunk");  // 0: the default
    QTest::newRow("one cell") << "cell" << qint64(0);
    QTest::newRow("rows deleted and added") << "rows" << qint64(0);
    QTest::newRow("texts with blanks, entities, line breaks") << "odd" << qint64(0);
    QTest::newRow("a short row") << "short" << qint64(0);
    QTest::newRow("tree paste of a centre") << "paste" << qint64(0);
    QTest::newRow("tree move of a centre") << "move" << qint64(0);
    QTest::newRow("tree deletion of a centre") << "delete" << qint64(0);
    // the written pieces hashed chunk by chunk as the read hashes the file
    QTest::newRow("one cell, hashed in chunks") << "cell" << qint64(777);
    QTest::newRow("rows deleted and added, hashed in chunks") << "rows" << qint64(4096);
}

// The next read after a write of this process takes the writer's scan of
// what it wrote instead of scanning the file again; that scan is the one a
// fresh scan of the file makes, and the file is what the whole-table path
// writes. Large enough that runs of copied rows are written from the read
// buffer.
void TestTableFile::writtenIndexIsTheScan()
{
    QFETCH(QString, edit);
    QFETCH(qint64, hashChunk);
    setContentHashChunk(hashChunk);
    struct Reset {
        ~Reset() { setContentHashChunk(0); }
    } reset;
    TestEnv env;
    env.copyDemo();
    const TableShape t = TableShape::uchFid();
    writeBigSections();
    const QStringList feeder{"1", "1", "2", "3"};
    TrackedRows rows(t);
    rows.load(ReadOwnerRows(t.base, t.attrs, t.rowElem, feeder));
    QCOMPARE(rows.rows().size(), 60);
    if (edit == "cell") {
        rows.rows()[5][4] = rows.rows()[5][4] + " (изм.)";
    } else if (edit == "rows") {
        rows.remove(7);
        QStringList added = rows.rows()[3];
        added[t.numberColumn] = "977";
        rows.insert(4, added);
    } else if (edit == "odd") {
        rows.rows()[0][4] = "  пробелы & <знаки> \"кавычки\"  ";
        rows.rows()[1][5] = "строка\nвторая\tтаб\r";
        rows.rows()[59][4] = QString(QChar(0x3000)) + "Ж" + QChar(0xA0);
    }
    if (edit == "short") {
        QStringList r = rows.rows()[2];
        r[4] = "короткая";
        const TableRows all = readAll(t);
        TableFile f = TableFile::read(t);
        TableWriter w(f, t.rootElem);
        for (int i = 0; i < f.size(); ++i)
            i == 100 ? w.row(r.mid(0, 10)) : w.copy(i);
        QVERIFY(writeTableDocument(t.base, w));
        QVERIFY(env.ui.has("notice", "Размер данных нарушен"));
    } else if (edit == "paste") {
        NPES = "1";
        NRES = "1";
        QCOMPARE(InsertObj({"1", "1", "2"}), 0);
    } else if (edit == "move") {
        NPES = "1";
        NRES = "1";
        QCOMPARE(ChangeObj({"1", "1", "2"}), 0);
    } else if (edit == "delete") {
        QVERIFY(DeleteObj(2, "1", "1", "2", ""));
    } else {
        QCOMPARE(rows.save().outcome, SaveOutcome::Saved);
    }
    const qint64 scans = TableFile::scansMade();
    const TableFile kept = TableFile::read(t);
    QCOMPARE(TableFile::scansMade(), scans);
    const QByteArray bytes = fileBytes(t.base);
    const TableFile fresh = TableFile::scan(bytes, {{t.rowElem, t.attrs}}).first();
    QVERIFY(fresh.byRange());
    QVERIFY(TableFile::sameIndex(kept, fresh));
    const TableRows now = readAll(t);
    QCOMPARE(kept.rows(), now);
    if (edit != "short")
        QCOMPARE(stampless(bytes), referenceBytes(t.attrs, t.rowElem, t.rootElem, now));
    // another program's change of one byte, the same size and time: scanned again
    QByteArray changed = bytes;
    const int at = changed.indexOf("nzp=\"1\"");
    QVERIFY(at > 0);
    changed[at + 5] = '9';
    const qint64 mtime = QFileInfo(env.path("uch_fid.xml")).lastModified().toSecsSinceEpoch();
    env.writeFile("uch_fid.xml", changed);
    setTimes(env.path("uch_fid.xml"), mtime);
    const TableFile after = TableFile::read(t);
    QCOMPARE(TableFile::scansMade(), scans + 1);
    QVERIFY(TableFile::sameIndex(after, TableFile::scan(changed, {{t.rowElem, t.attrs}}).first()));
    QCOMPARE(after.rowsOf({"1", "1", "9"}).size(), 1);
}

void TestTableFile::districtSaveEqualsWholeTablePath_data()
{
    QTest::addColumn<bool>("othersWrote");
    QTest::addColumn<bool>("shuffled");
    QTest::addColumn<bool>("few");  // a few rows of each feeder held
    QTest::newRow("the file as read") << false << false << false;
    QTest::newRow("another window wrote meanwhile") << true << false << false;
    QTest::newRow("rows held in another order") << true << true << false;
    QTest::newRow("a few rows of each feeder") << false << false << true;
    QTest::newRow("a few rows, in another order") << false << true << true;
    QTest::newRow("a few rows, another window wrote meanwhile") << true << false << true;
}

// A district's sections saved at once (cells of many rows, rows deleted, a
// block of new rows): the file is what the whole-table path writes for the
// rows as the file holds them with the caller's changes applied by identity.
// With a few rows of each feeder held (as the district data entry holds its
// transformers), the feeders' other rows are found by the bytes of the held
// ones and stay as the file holds them.
void TestTableFile::districtSaveEqualsWholeTablePath()
{
    QFETCH(bool, othersWrote);
    QFETCH(bool, shuffled);
    QFETCH(bool, few);
    TestEnv env;
    env.copyDemo();
    writeBigSections();
    const TableShape t = TableShape::uchFid();
    const int key = t.numberColumn;
    auto idOf = [&](const QStringList &r) { return r.mid(0, 4).join(',') + "/" + r[key]; };
    TrackedRows rows(t);
    TableRows mine = ReadOwnerRows(t.base, t.attrs, t.rowElem, {"1", "1"});
    if (few) {
        TableRows some;
        for (const QStringList &r : qAsConst(mine))
            if (r[key].toInt() % 7 == 3)
                some << r;
        mine = some;
    }
    if (shuffled)
        std::reverse(mine.begin(), mine.end());
    rows.load(mine);
    QSet<QString> changed, deleted;
    for (int i = 0; i < rows.rows().size(); i += 3) {
        rows.rows()[i][5] = "изм. " + QString::number(i);
        changed << idOf(rows.rows()[i]);
    }
    for (int n = 0; n < 5; ++n) {
        deleted << idOf(rows.rows()[100]);
        rows.remove(100);
    }
    const QString anchor = idOf(rows.rows()[200]);
    TableRows added;
    for (int n = 0; n < 3; ++n) {
        QStringList r = rows.rows()[200];
        r[key] = QString::number(900 + n);
        r[4] = "новый " + QString::number(n);
        added << r;
        rows.insert(201 + n, r);
    }
    if (othersWrote) {
        // rows changed, deleted and added beside the caller's, one of its
        // rows (key 3) changed in another cell
        TrackedRows other(t);
        other.load(ReadOwnerRows(t.base, t.attrs, t.rowElem, {"1", "1", "2", "7"}));
        other.rows()[0][4] = "чужое";
        other.rows()[2][4] = "и это";
        other.remove(3);
        QStringList r = other.rows()[5];
        r[key] = "777";
        other.insert(6, r);
        QCOMPARE(other.save().outcome, SaveOutcome::Saved);
    }
    // the held rows all found by their bytes, or the owners' rows read
    const saveSteps::OwnerRows owner =
        saveSteps::readOwnerRows(TableFile::read(t), t, rows.snapshot());
    if (few)
        QCOMPARE(owner.rows.size() == mine.size(), !othersWrote);
    // the whole-table path: every row of the file now, the caller's changes
    TableRows expected;
    for (const QStringList &r : readAll(t)) {
        const QString id = idOf(r);
        if (deleted.contains(id))
            continue;
        QStringList c = r;
        if (changed.contains(id)) {
            const int at = int(std::find_if(mine.begin(), mine.end(),
                                            [&](const QStringList &m) { return idOf(m) == id; })
                               - mine.begin());
            c[5] = "изм. " + QString::number(at);
        }
        expected << c;
        if (id == anchor)
            expected << added;
    }
    QCOMPARE(rows.save().outcome, SaveOutcome::Saved);
    const TableRows now = readAll(t);
    QCOMPARE(now.size(), expected.size());
    QCOMPARE(now, expected);
    QCOMPARE(stampless(fileBytes(t.base)), referenceBytes(t.attrs, t.rowElem, t.rootElem, expected));
    const qint64 scans = TableFile::scansMade();
    QVERIFY(TableFile::sameIndex(TableFile::read(t),
                                 TableFile::scan(fileBytes(t.base), {{t.rowElem, t.attrs}}).first()));
    QCOMPARE(TableFile::scansMade(), scans);
}

// A damaged file is read up to the damage and never written back.
void TestTableFile::damagedFileRefused()
{
    TestEnv env;
    env.copyDemo();
    QByteArray data = fileBytes("uch_fid");
    data.chop(40);
    env.writeFile("uch_fid.xml", data);
    TableRead st = TableRead::Complete;
    const TableRows mine = ReadOwnerRows("uch_fid", attrUchFid, "UCH_FID", {"1", "1", "1", "1"}, &st);
    QCOMPARE(st, TableRead::Incomplete);
    QVERIFY(env.ui.has("notice", "Файл " + env.path("uch_fid.xml") + " прочитан не полностью: "));
    TrackedRows rows(TableShape::uchFid());
    rows.load(mine);
    rows.rows()[0][4] = "x";
    QCOMPARE(rows.save().outcome, SaveOutcome::Refused);
    QCOMPARE(fileBytes("uch_fid"), data);
    NPES = "1";
    QCOMPARE(InsertObj({"1", "1"}), 1);
    QCOMPARE(fileBytes("uch_fid"), data);
}

// A file of more than 32 MB (read in parts at once) reads byte for byte,
// its last rows too; cut short, it is still refused.
void TestTableFile::largeFileReadWhole()
{
    TestEnv env;
    const QStringList attrs{"npes", "nres", "name"};
    QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
    const int n = 147000;  // a multiple of 7
    for (int i = 0; i < n; ++i)
        data += "  <R npes=\"" + QByteArray::number(i % 7) + "\" nres=\"" + QByteArray::number(i)
                + "\" name=\"" + QByteArray(200, char('a' + i % 26)) + "\"/>\n";
    data += "</root>\n";
    QVERIFY(data.size() > (33 << 20));
    env.writeFile("big.xml", data);
    QByteArray read;
    QCOMPARE(readXmlFile(Lorva_PATH + "big.xml", &read), XmlFile::Ok);
    QVERIFY(read == data);
    const TableFile f = TableFile::read("big", attrs, "R");
    QCOMPARE(f.status(), TableRead::Complete);
    QCOMPARE(f.size(), n);
    QCOMPARE(f.rowsOf({"3"}).size(), n / 7);
    QCOMPARE(f.row(n - 1), (QStringList{QString::number((n - 1) % 7), QString::number(n - 1),
                                        QString(200, QChar('a' + (n - 1) % 26))}));
    data.chop(100);
    env.writeFile("big.xml", data);
    QCOMPARE(TableFile::read("big", attrs, "R").status(), TableRead::Incomplete);
}

QTEST_MAIN(TestTableFile)
// A large document is finished with the waiting window told all along: the
// index of a run of a whole table, the read-back of the rows written anew and
// the count of row elements each report every so many rows.
void TestTableFile::longDocumentKeepsTheWindowTold()
{
    TestEnv env;
    const QStringList attrs{"npes", "nres", "name", "value"};
    const int n = 120000;
    // rows long enough for a document of over 16 MB: counted in stretches
    const QString filler(160, 'z');
    TableRows rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append({"1", QString::number(i / 1000 + 1), "ф." + QString::number(i) + filler,
                     QString::number(i * 0.5, 'f', 1)});
    QString error;
    const QByteArray bytes = tableXmlBytes(attrs, "R", "root", rows, QString(), &error);
    QVERIFY(error.isEmpty());
    QVERIFY(bytes.size() > (qint64(20) << 20));
    const TableFile scanned = TableFile::scan(bytes, {{"R", attrs}}).first();
    QVERIFY(scanned.byRange());
    QCOMPARE(scanned.size(), n);

    WaitScope wait("Запись");
    // the whole table copied: one run, indexed when the document is finished
    TableWriter copied(scanned, "root");
    for (int i = 0; i < n; ++i)
        copied.copy(i);
    int before = env.ui.waitSteps;
    const TableDocument doc = copied.finishDocument(&error);
    QVERIFY(error.isEmpty());
    QVERIFY(doc.index);
    QByteArray joined;
    for (const QByteArray &piece : doc.pieces)
        joined += piece;
    QCOMPARE(stampless(joined), stampless(bytes));
    QVERIFY2(env.ui.waitSteps - before >= n / 0x4000,
             qPrintable(QString::number(env.ui.waitSteps - before)));

    // every row written anew: read back when the document is finished
    TableWriter anew(attrs, "R", "root");
    for (const QStringList &r : qAsConst(rows))
        anew.row(r);
    before = env.ui.waitSteps;
    const QByteArray written = anew.finish(&error);
    QVERIFY(error.isEmpty());
    QVERIFY2(env.ui.waitSteps - before >= n / 0x4000,
             qPrintable(QString::number(env.ui.waitSteps - before)));
    QCOMPARE(parseTableXml(written, attrs, "R"), rows);
}

void TestTableFile::reservedRoomKeepsTheBytes()
{
    // long runs (written from the read buffer, the room asked for passed on
    // to the next piece) between short runs and rows written anew: the
    // document is the one written without room asked for, and the table's
    TestEnv env;
    const QStringList attrs{"npes", "nres", "name", "value"};
    const int n = 30000;
    TableRows rows;
    for (int i = 0; i < n; ++i)
        rows.append({"1", QString::number(i / 1000 + 1), "ТП-" + QString::number(i) + " ул. Садовая",
                     QString::number(i * 0.5, 'f', 1)});
    QString error;
    const QByteArray bytes = tableXmlBytes(attrs, "R", "root", rows, QString(), &error);
    const TableFile scanned = TableFile::scan(bytes, {{"R", attrs}}).first();
    QVERIFY(scanned.byRange());
    TableRows expected;
    auto write = [&](TableWriter &w, bool record) {
        for (int i = 0; i < n; ++i) {
            // rows 0-4999 and 20000-24999 unchanged: long runs
            const bool whole = i < 5000 || (i >= 20000 && i < 25000);
            if (whole || i % 3 != 0) {
                w.copy(i);
                if (record)
                    expected.append(rows[i]);
            } else {
                QStringList r = rows[i];
                r[3] = QString::number(i * 2);
                w.row(r);
                if (record)
                    expected.append(r);
            }
        }
    };
    TableWriter plain(scanned, "root");
    write(plain, true);
    const QByteArray without = plain.finish(&error);
    QVERIFY(error.isEmpty());
    for (const qint64 room : {qint64(bytes.size()) * 2, qint64(100) << 20}) {
        TableWriter reserved(scanned, "root");
        reserved.reserve(room);
        write(reserved, false);
        const TableDocument doc = reserved.finishDocument(&error);
        QVERIFY(error.isEmpty());
        QVERIFY(doc.pieces.size() > 2);
        QCOMPARE(stampless(doc.joined()), stampless(without));
    }
    QCOMPARE(stampless(without), stampless(tableXmlBytes(attrs, "R", "root", expected, QString(), &error)));
}

#include "tst_tablefile.moc"
