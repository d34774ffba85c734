#include "TableXml.h"
#include "TestEnv.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

class TstTableXml : public QObject
{
    Q_OBJECT
private slots:
    void writesExactFormat();
    void roundTripEscapingAndTrim();
    void lenientReading();
    void backupHoldsOneGeneration();
    void emptyTableRefused();
    void shortRowWarnsOncePerRow();
    void failedWriteKeepsBothFiles();
    void xmlErrorReported();
    void missingFileWarns();
    void fastReaderMatchesReference_data();
    void fastReaderMatchesReference();
    void fastReaderOnRandomDocuments();
};

void TstTableXml::writesExactFormat()
{
    TestEnv env;
    TableRows rows{{"1", "ПЭС Северная"}, {"2", "A&B"}};
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", rows));
    const QString text = QString::fromUtf8(env.readFile("pes.xml"));
    QRegularExpression re(
        "^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n"
        "<net10_PES created=\"\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\" modeling_authority=\"TAVIR\">\n"
        "  <PES npes=\"1\" name=\"ПЭС Северная\"/>\n"
        "  <PES npes=\"2\" name=\"A&amp;B\"/>\n"
        "</net10_PES>\n$");
    QVERIFY2(re.match(text).hasMatch(), qPrintable(text));
    QVERIFY(!env.readFile("pes.xml").startsWith("\xEF\xBB\xBF"));
    QVERIFY(!QFile::exists(env.path("pes.bak")));  // no backup of a new table
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstTableXml::roundTripEscapingAndTrim()
{
    TestEnv env;
    TableRows rows{{"1", "2", "  Район <\"1\"> & 'к'  ", "x", "1", "-5.5"}};
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES", rows));
    QVERIFY(env.readFile("res.xml").contains("name=\"  Район &lt;&quot;1&quot;&gt; &amp; 'к'  \""));
    TableRead st;
    const TableRows back = ReadShablonXML("res", attrRES, "RES", &st);
    QCOMPARE(st, TableRead::Complete);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0][2], QString("Район <\"1\"> & 'к'"));
    QCOMPARE(back[0][5], QString("-5.5"));
}

void TstTableXml::lenientReading()
{
    TestEnv env;
    // another root name, rows nested deeper, attributes in another order,
    // unknown attributes, a row without any listed attribute
    env.writeFile("zentr.xml",
                  "<?xml version=\"1.0\"?><other><group>"
                  "<ZP name=\" ЦП-1 \" npes=\"1\" extra=\"9\"/>"
                  "<ZP foo=\"1\"/></group><zp npes=\"3\"/></other>");
    const TableRows rows = ReadShablonXML("zentr", QStringList{"npes", "name", "unom"}, "ZP");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (QStringList{"1", "ЦП-1", ""}));
    QCOMPARE(rows[1], (QStringList{"", "", ""}));
}

void TstTableXml::backupHoldsOneGeneration()
{
    TestEnv env;
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "first"}}));
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "second"}}));
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "third"}}));
    QVERIFY(env.readFile("pes.bak").contains("second"));
    QVERIFY(!env.readFile("pes.bak").contains("first"));
    QVERIFY(env.readFile("pes.xml").contains("third"));
    QVERIFY(!QFile::exists(env.path("pes.bak.tmp")));
}

void TstTableXml::emptyTableRefused()
{
    TestEnv env;
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "a"}}));
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "b"}}));
    const QByteArray xml = env.readFile("pes.xml"), bak = env.readFile("pes.bak");
    QVERIFY(!saveShablonXML("pes", attrPES, "PES", "net10_PES", {}));
    QCOMPARE(env.ui.texts("notice"), QStringList{"Пустая таблица -pes"});
    QCOMPARE(env.readFile("pes.xml"), xml);
    QCOMPARE(env.readFile("pes.bak"), bak);
    // an object operation may ask for a table with its root and no rows
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", {}, true));
    QVERIFY(ReadShablonXML("pes", attrPES, "PES").isEmpty());
    QVERIFY(env.readFile("pes.xml").contains("<net10_PES created="));
}

void TstTableXml::shortRowWarnsOncePerRow()
{
    TestEnv env;
    TableRows rows{{"1", "2", "a"}, {"1", "3", "b", "d", "0", "20"}, {"1"}};
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES", rows));
    QCOMPARE(env.ui.count("notice"), 2);
    QVERIFY(env.ui.texts("notice")[0].startsWith("Размер данных нарушен, файл -"));
    QVERIFY(env.ui.texts("notice")[0].endsWith("/res.xml"));
    const QString text = QString::fromUtf8(env.readFile("res.xml"));
    QVERIFY(text.contains("<RES npes=\"1\" nres=\"2\" name=\"a\"/>"));
    QVERIFY(text.contains("<RES npes=\"1\"/>"));
    QCOMPARE(ReadShablonXML("res", attrRES, "RES").size(), 3);
}

void TstTableXml::failedWriteKeepsBothFiles()
{
    TestEnv env;
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "a"}}));
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", {{"1", "b"}}));
    const QByteArray xml = env.readFile("pes.xml"), bak = env.readFile("pes.bak");
    TableRows big;
    for (int i = 0; i < 200; ++i)
        big.append({QString::number(i), "предприятие"});
    bool ok;
    {
        FileSizeLimit limit(2000);  // binds root too, unlike permissions
        ok = saveShablonXML("pes", attrPES, "PES", "net10_PES", big);
    }
    QVERIFY(!ok);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл -" + env.path("pes.xml")));
    QCOMPARE(env.readFile("pes.xml"), xml);
    QCOMPARE(env.readFile("pes.bak"), bak);
}

void TstTableXml::xmlErrorReported()
{
    TestEnv env;
    env.writeFile("fider.xml", "<r><FIDER nfid=\"1\"/><FIDER nfid=\"2\"/><FIDER nfid=</r>");
    TableRead st;
    const TableRows rows = ReadShablonXML("fider", attrFid, "FIDER", &st);
    QCOMPARE(st, TableRead::Incomplete);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.texts("notice")[0].startsWith("Файл прочитан не полностью -"));
}

void TstTableXml::missingFileWarns()
{
    TestEnv env;
    TableRead st;
    QVERIFY(ReadShablonXML("uch_fid", attrUchFid, "UCH_FID", &st).isEmpty());
    QCOMPARE(st, TableRead::Missing);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + env.path("uch_fid.xml")});
}

void TstTableXml::fastReaderMatchesReference_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::newRow("written") << tableXmlBytes(attrRES, "RES", "net10_RES",
                                              {{"1", "2", " a&b<c>\"d' ", "x\ty", "", "-1"}}, "");
    QTest::newRow("single quotes, spaces around =")
        << QByteArray("<r><RES npes = '1' name='К&apos;1'/></r>");
    QTest::newRow("entities and char refs")
        << QByteArray("<r><RES name=\"&#1050;&#x41;&lt;&gt;&amp;&quot;\" temp=\"&#10;5\"/></r>");
    QTest::newRow("line ends in value") << QByteArray("<r><RES name=\"a\r\nb\tc\nd\"/></r>");
    QTest::newRow("comments and PIs") << QByteArray("<?xml version=\"1.0\"?><!-- c --><r><?pi x?>"
                                                    "<RES npes=\"1\"><!-- <RES/> --></RES>text</r>");
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF<r><RES npes=\"7\"/></r>");
    QTest::newRow("root is a row") << QByteArray("<RES npes=\"3\"><RES npes=\"4\"/></RES>");
    QTest::newRow("truncated") << QByteArray("<r><RES npes=\"1\"/><RES npes=\"2\"/><RES np");
    QTest::newRow("unclosed root") << QByteArray("<r><RES npes=\"1\"/>");
    QTest::newRow("mismatched end") << QByteArray("<r><RES npes=\"1\"></r></RES>");
    QTest::newRow("duplicate attribute") << QByteArray("<r><RES npes=\"1\"/><RES npes=\"1\" npes=\"2\"/></r>");
    QTest::newRow("unknown entity") << QByteArray("<r><RES npes=\"1\"/><RES name=\"&nbsp;\"/></r>");
    QTest::newRow("lt in value") << QByteArray("<r><RES npes=\"1\"/><RES name=\"a<b\"/></r>");
    QTest::newRow("two roots") << QByteArray("<r><RES npes=\"1\"/></r><r2/>");
    QTest::newRow("cdata") << QByteArray("<r><RES npes=\"1\"/><![CDATA[x]]></r>");
    QTest::newRow("windows-1251 declared") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r><RES name=\"\xCA\"/></r>");
    QTest::newRow("empty") << QByteArray();
}

void TstTableXml::fastReaderMatchesReference()
{
    QFETCH(QByteArray, doc);
    QString fastError, refError;
    const TableRows fast = parseTableXml(doc, attrRES, "RES", &fastError, true);
    const TableRows ref = parseTableXml(doc, attrRES, "RES", &refError, false);
    QCOMPARE(fast, ref);
    QCOMPARE(fastError.isEmpty(), refError.isEmpty());
}

void TstTableXml::fastReaderOnRandomDocuments()
{
    // random documents made of the pieces tables contain, some of them broken
    QRandomGenerator rng(12345);
    const QStringList pieces{"a", " ", "&amp;", "&lt;", "\"", "'", "К", "ё", "\t", "\n", "5.5", "&#65;", ">"};
    const QStringList list{"npes", "name", "temp", "name"};  // a name listed twice
    for (int doc = 0; doc < 300; ++doc) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"1\">\n";
        const int rows = rng.bounded(6);
        for (int r = 0; r < rows; ++r) {
            const bool nested = rng.bounded(4) == 0;
            text += nested ? "  <g>" : "  ";
            text += rng.bounded(5) == 0 ? "<RESX" : "<RES";
            for (const char *attr : {"npes", "name", "temp", "other"}) {
                if (rng.bounded(3) == 0)
                    continue;
                QString value;
                for (int k = rng.bounded(5); k > 0; --k)
                    value += pieces[rng.bounded(pieces.size())];
                value.replace("\"", "&quot;");
                text += " " + QByteArray(attr) + "=\"" + value.toUtf8() + "\"";
            }
            text += "/>";
            text += nested ? "</g>\n" : "\n";
        }
        text += "</root>\n";
        if (rng.bounded(4) == 0)
            text.truncate(rng.bounded(text.size() + 1));
        QString fastError, refError;
        const TableRows fast = parseTableXml(text, list, "RES", &fastError, true);
        const TableRows ref = parseTableXml(text, list, "RES", &refError, false);
        QVERIFY2(fast == ref, text.constData());
        QVERIFY2(fastError.isEmpty() == refError.isEmpty(), text.constData());
    }
}

QTEST_GUILESS_MAIN(TstTableXml)
#include "tst_tablexml.moc"
