/*
 * Saves, reads and parses small tables and compares bytes, rows, the TableRead status and the
 * notices given. Tests that need a file make a TestEnv, write through saveShablonXML or
 * env.writeFile, read back through ReadShablonXML and ask env.ui what was said. Others hand bytes
 * to parseTableXml twice, the last argument true and then false, so that one reader is judged by
 * the other. The bound set by setXmlMaxFileBytes outlasts the call that sets it, so the test using
 * it has to reset it.
 */
#include "TableXml.h"
#include "TestEnv.h"
#include "XmlGuard.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextCodec>
#include <QtTest>

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is no
// test: it is called first for the slot of the same name without the ending, which then runs once
// per row added. A helper declared in this section would be run as a test too.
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
    void xmlErrorReported_data();
    void xmlErrorReported();
    void missingFileWarns();
    void fastReaderMatchesReference_data();
    void fastReaderMatchesReference();
    void fastReaderOnRandomDocuments();
    void textXmlCannotCarryIsReplaced_data();
    void textXmlCannotCarryIsReplaced();
    void boundsMakeAFileDamaged_data();
    void boundsMakeAFileDamaged();
    void rowsOfTheMostAttributes();
    void boundsOfTheFileSize();
};

void TstTableXml::writesExactFormat()
{
    TestEnv env;
    TableRows rows{{"1", "ПЭС Северная"}, {"2", "A&B"}};
    QVERIFY(saveShablonXML("pes", attrPES, "PES", "net10_PES", rows));
    const QString text = QString::fromUtf8(env.readFile("pes.xml"));
    // Only the creation stamp differs between runs, so it is matched by its layout of digits. The
    // rest is spelled out, which makes a change of indent, attribute order or line ends fail here.
    QRegularExpression re(
        "^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n"
        "<net10_PES created=\"\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\" modeling_authority=\"TAVIR\">\n"
        "  <PES npes=\"1\" name=\"ПЭС Северная\"/>\n"
        "  <PES npes=\"2\" name=\"A&amp;B\"/>\n"
        "</net10_PES>\n$");
    QVERIFY2(re.match(text).hasMatch(), qPrintable(text));
    // Looked for in the raw bytes, because QString::fromUtf8 drops a leading byte order mark and
    // the pattern above would not notice one.
    QVERIFY(!env.readFile("pes.xml").startsWith("\xEF\xBB\xBF"));
    QVERIFY(!QFile::exists(env.path("pes.bak")));  // no backup of a new table
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstTableXml::roundTripEscapingAndTrim()
{
    TestEnv env;
    TableRows rows{{"1", "2", "  Район <\"1\"> & 'к'  ", "x", "1", "-5.5"}};
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES", rows));
    // Trimming belongs to the reader, not the writer: the two spaces at each end are still in the
    // file and are gone from back[0][2] below. The apostrophe needs no escape, since the value
    // stands in double quotes.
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
    // Two of the three candidates count: element names are compared with case, so zp is not ZP.
    // The group around the first two makes no difference.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (QStringList{"1", "ЦП-1", ""}));
    // A row element with nothing listed still gives a row, as wide as the attribute list and
    // filled with empty strings.
    QCOMPARE(rows[1], (QStringList{"", "", ""}));
}

// Three saves are the fewest that show a backup being replaced: the second puts "first" into
// pes.bak, the third puts "second" over it, and "third" is the table itself.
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
    // The second save is there to create pes.bak, holding "a", so that the refusal below is
    // checked against both files and not just the table.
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
    // attrRES takes six values, so the middle row is complete and the other two are short. Eight
    // values are missing, three in the first row and five in the last, yet two notices are
    // expected.
    TableRows rows{{"1", "2", "a"}, {"1", "3", "b", "d", "0", "20"}, {"1"}};
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES", rows));
    QCOMPARE(env.ui.count("notice"), 2);
    QVERIFY(env.ui.texts("notice")[0].startsWith("Размер данных нарушен, файл -"));
    QVERIFY(env.ui.texts("notice")[0].endsWith("/res.xml"));
    const QString text = QString::fromUtf8(env.readFile("res.xml"));
    // A missing value leaves its attribute out instead of writing it empty. The short row itself
    // stays, so three rows are read back.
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
    // Large enough to fail part of the way: each name is 11 Cyrillic letters or 22 bytes in UTF-8,
    // so the names alone take 200 * 22 = 4400 bytes, against a limit of 2000.
    TableRows big;
    for (int i = 0; i < 200; ++i)
        big.append({QString::number(i), "предприятие"});
    // Declared outside the block, so the result outlives the limit, which ends with its scope
    // before the files are checked.
    bool ok;
    {
        FileSizeLimit limit(2000);  // binds root too, unlike permissions
        ok = saveShablonXML("pes", attrPES, "PES", "net10_PES", big);
    }
    QVERIFY(!ok);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл " + env.path("pes.xml")));
    QCOMPARE(env.readFile("pes.xml"), xml);
    QCOMPARE(env.readFile("pes.bak"), bak);
}

void TstTableXml::xmlErrorReported_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("reason");
    const QByteArray two = "<r>\n<FIDER nfid=\"1\"/><FIDER nfid=\"2\"/>";
    QTest::newRow("quote") << two + "<FIDER nfid=</r>" << "ожидалось «'» или «\"», а стоит «<»";
    QTest::newRow("cut") << two + "<FIDER nfid=\"3\"" << "документ обрывается на середине";
    QTest::newRow("tags") << two + "<a></b></r>" << "закрывающий тег не совпадает с открывающим";
    QTest::newRow("twice") << two + "<FIDER nfid=\"3\" nfid=\"4\"/></r>"
                           << "атрибут «nfid» задан дважды";
    QTest::newRow("entity") << two + "<FIDER name=\"&x;\"/></r>" << "сущность «x» не объявлена";
    QTest::newRow("after end") << two + "</r><r/>" << "после конца документа идет еще текст";
}

void TstTableXml::xmlErrorReported()
{
    // the reason the reading stopped is said in Russian, with its line
    QFETCH(QByteArray, doc);
    QFETCH(QString, reason);
    TestEnv env;
    env.writeFile("fider.xml", doc);
    TableRead st;
    const TableRows rows = ReadShablonXML("fider", attrFid, "FIDER", &st);
    QCOMPARE(st, TableRead::Incomplete);
    // Rows before the fault are kept and the faulty one is not: in "twice" the third FIDER is
    // closed properly, but its repeated attribute keeps it out.
    QCOMPARE(rows.size(), 2);
    // The whole list is compared, so a second notice for the same file would fail as well.
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"Файл " + env.path("fider.xml") + " прочитан не полностью: " + reason
                         + ", строка 2"});
}

void TstTableXml::missingFileWarns()
{
    TestEnv env;
    TableRead st;
    QVERIFY(ReadShablonXML("uch_fid", attrUchFid, "UCH_FID", &st).isEmpty());
    // An empty result alone does not tell a missing file from a table without rows; the status
    // does.
    QCOMPARE(st, TableRead::Missing);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + env.path("uch_fid.xml")});
}

// No expected rows are given here, only documents: what is right is whatever the reference reader
// makes of them. Many broken ones start with a good row, so that the rows kept before the fault
// are compared too.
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
    // The length is passed because a NUL would end the string early: 19 bytes before it, the NUL,
    // and 7 after it make 27. Update it whenever the literal changes.
    QTest::newRow("NUL in declaration")
        << QByteArray("<?xml version=\"1.0\"\0 junk?>", 27) + "<r><RES npes=\"1\"/></r>";
    // The literal is split after \xBF because a hex escape takes every hex digit that follows, and
    // the 1 would become part of it.
    QTest::newRow("U+FEFF starts a value") << QByteArray("<r><RES npes=\"\xEF\xBB\xBF" "1\" "
                                                        "name=\"&#xFEFF;&#xFEFF;a\"/></r>");
    // 63 numbered attributes and npes make 64, the most a row may have; npes comes last, so a
    // reader that stopped early would lose it.
    QTest::newRow("64 attributes") << [] {
        QByteArray d = "<r><RES";
        for (int i = 0; i < 63; ++i)
            d += " a" + QByteArray::number(i) + "=\"1\"";
        return d + " npes=\"5\"/></r>";
    }();
    // One more than the case above: 64 numbered attributes and npes make 65. The plain row in
    // front shows what is kept when the next one is refused.
    QTest::newRow("65 attributes") << [] {
        QByteArray d = "<r><RES npes=\"1\"/><RES";
        for (int i = 0; i < 64; ++i)
            d += " a" + QByteArray::number(i) + "=\"1\"";
        return d + " npes=\"5\"/></r>";
    }();
    // The second a17 comes after 40 other names, far from the first, so comparing neighbours would
    // not find it.
    QTest::newRow("duplicate among many") << [] {
        QByteArray d = "<r><RES";
        for (int i = 0; i < 40; ++i)
            d += " a" + QByteArray::number(i) + "=\"1\"";
        return d + " a17=\"5\"/></r>";
    }();
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]><r><RES name=\"&e;\"/></r>");
    // The DOCTYPE here is only text inside a comment and declares nothing, unlike the one in the
    // case above.
    QTest::newRow("doctype after a row")
        << QByteArray("<?xml version=\"1.0\"?><!-- <!DOCTYPE r> --><r><RES npes=\"1\"/></r>");
}

void TstTableXml::fastReaderMatchesReference()
{
    QFETCH(QByteArray, doc);
    QString fastError, refError;
    const TableRows fast = parseTableXml(doc, attrRES, "RES", &fastError, true);
    const TableRows ref = parseTableXml(doc, attrRES, "RES", &refError, false);
    QCOMPARE(fast, ref);
    // Only the presence of an error has to agree; the two readers may word it differently.
    QCOMPARE(fastError.isEmpty(), refError.isEmpty());
}

void TstTableXml::fastReaderOnRandomDocuments()
{
    // random documents made of the pieces tables contain, some of them broken
    QRandomGenerator rng(12345);
    // Entities and character references are already markup here, so the pieces are joined as they
    // are and must not be escaped again.
    const QStringList pieces{"a", " ", "&amp;", "&lt;", "\"", "'", "К", "ё", "\t", "\n", "5.5", "&#65;", ">",
                             "\xef\xbb\xbf", "&#xFEFF;"};
    const QStringList list{"npes", "name", "temp", "name"};  // a name listed twice
    for (int doc = 0; doc < 300; ++doc) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"1\">\n";
        const int rows = rng.bounded(6);
        for (int r = 0; r < rows; ++r) {
            const bool nested = rng.bounded(4) == 0;
            text += nested ? "  <g>" : "  ";
            // About one element in five is a RESX, which begins like a row but is none: a reader
            // comparing only the first letters would take it.
            text += rng.bounded(5) == 0 ? "<RESX" : "<RES";
            for (const char *attr : {"npes", "name", "temp", "other"}) {
                if (rng.bounded(3) == 0)
                    continue;
                QString value;
                for (int k = rng.bounded(5); k > 0; --k)
                    value += pieces[rng.bounded(pieces.size())];
                // The value is put between double quotes, so a bare one would end it early. The
                // apostrophe may stay.
                value.replace("\"", "&quot;");
                text += " " + QByteArray(attr) + "=\"" + value.toUtf8() + "\"";
            }
            text += "/>";
            text += nested ? "</g>\n" : "\n";
        }
        text += "</root>\n";
        // About a quarter of the documents are cut at a random byte, which may fall inside a tag,
        // an entity or a two-byte letter. The + 1 is needed because bounded() excludes its limit:
        // a cut at the full length, leaving the document whole, is possible too.
        if (rng.bounded(4) == 0)
            text.truncate(rng.bounded(text.size() + 1));
        QString fastError, refError;
        const TableRows fast = parseTableXml(text, list, "RES", &fastError, true);
        const TableRows ref = parseTableXml(text, list, "RES", &refError, false);
        // The document is printed on failure; with the fixed seed it comes up again on the next
        // run.
        QVERIFY2(fast == ref, text.constData());
        QVERIFY2(fastError.isEmpty() == refError.isEmpty(), text.constData());
    }
}

void TstTableXml::textXmlCannotCarryIsReplaced_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    const QChar bad(0xFFFD);
    // a workbook cell cut inside a surrogate pair
    QTest::newRow("lone high surrogate") << QString("ab") + QChar(0xD83D) << QString("ab") + bad;
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) + "x" << QString(bad) + "x";
    // The same two halves that are replaced when alone, D83D and DE00, form one character here and
    // must pass unchanged.
    QTest::newRow("pair kept") << QString::fromUcs4(U"a\U0001F600") << QString::fromUcs4(U"a\U0001F600");
    // XML 1.0 allows no characters below 0x20 except tab, line feed and carriage return. Each bad
    // one is replaced on its own, so the length of the text stays the same.
    QTest::newRow("control") << QString("a") + QChar(1) + "b" + QChar(0x1F) << QString("a") + bad + "b" + bad;
    QTest::newRow("non-characters") << QString(QChar(0xFFFE)) + QChar(0xFFFF) << QString(bad) + bad;
    QTest::newRow("NUL") << QString("1") + QChar(0) << QString("1") + bad;
}

void TstTableXml::textXmlCannotCarryIsReplaced()
{
    // every row after the bad value used to be lost, the write reported done
    QFETCH(QString, value);
    QFETCH(QString, stored);
    TestEnv env;
    TableRows rows;
    // The value goes into the fourth of nine rows, with good rows on both sides, and the running
    // number in column 3 tells which rows came back.
    for (int i = 0; i < 9; ++i)
        rows.append({"1", "1", "1", QString::number(i + 1), i == 3 ? value : "фидер"});
    // Rows are filled up to the full width, since a short row gives a notice of its own and the
    // count of notices below must be 0.
    for (QStringList &r : rows)
        while (r.size() < attrFid.size())
            r << "0";
    QVERIFY(saveShablonXML("fider", attrFid, "FIDER", "net10_fider", rows));
    TableRead st;
    const TableRows back = ReadShablonXML("fider", attrFid, "FIDER", &st);
    QCOMPARE(st, TableRead::Complete);
    QCOMPARE(back.size(), 9);
    QCOMPARE(back[3][4], stored);
    QCOMPARE(back[8][3], QString("9"));
    QCOMPARE(env.ui.count("notice"), 0);
    // the writer's own check of a document
    QString error;
    tableXmlBytes(attrFid, "FIDER", "net10_fider", rows, "", &error);
    QVERIFY(error.isEmpty());
}

void TstTableXml::boundsMakeAFileDamaged_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<int>("rows");
    // A good row, the oversized one, then another good one. One row is expected back: reading
    // stops at the damage and npes 3 is never reached.
    QByteArray many = "<r><RES npes=\"1\"/><RES";
    for (int i = 0; i < 100000; ++i)
        many += " a" + QByteArray::number(i) + "=\"\"";
    many += "/><RES npes=\"3\"/></r>";
    QTest::newRow("100000 attributes") << many << 1;
    QTest::newRow("100000 attributes after a comment") << "<!--c-->" + many << 1;
    // FF FE marks little-endian UTF-16. The text is plain ASCII, so each byte becomes one 16-bit
    // unit and the size is exactly doubled; utf16() gives the units in the byte order of the
    // machine.
    QByteArray utf16 = QByteArray("\xFF\xFE")
                       + QByteArray(reinterpret_cast<const char *>(QString::fromLatin1(many).utf16()),
                                    many.size() * 2);
    QTest::newRow("100000 attributes, UTF-16") << utf16 << 1;
    // The row after the DTD is well formed, yet none is expected: the document is given up before
    // its root.
    QTest::newRow("internal DTD") << QByteArray("<!DOCTYPE r [<!ATTLIST RES a CDATA \"1\">]>"
                                                "<r><RES npes=\"1\"/></r>") << 0;
}

void TstTableXml::boundsMakeAFileDamaged()
{
    QFETCH(QByteArray, doc);
    QFETCH(int, rows);
    TestEnv env;
    env.writeFile("res.xml", doc);
    TableRead st;
    // (bench_readers times such files: the pairwise checks took minutes)
    const TableRows back = ReadShablonXML("res", attrRES, "RES", &st);
    QCOMPARE(st, TableRead::Incomplete);
    QCOMPARE(back.size(), rows);
    QVERIFY(env.ui.has("notice", "Файл " + env.path("res.xml") + " прочитан не полностью: "));
}

void TstTableXml::rowsOfTheMostAttributes()
{
    // 64 attributes per row, the most a row may have: both readers take every
    // row and agree
    QByteArray doc = "<r>";
    for (int row = 0; row < 3000; ++row) {
        doc += "<RES npes=\"" + QByteArray::number(row) + "\"";
        for (int i = 0; i < 63; ++i)
            doc += " x" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        doc += "/>";
    }
    doc += "</r>";
    QString fastError, refError;
    const TableRows fast = parseTableXml(doc, attrRES, "RES", &fastError, true);
    const TableRows ref = parseTableXml(doc, attrRES, "RES", &refError, false);
    // The count is checked by itself because two readers that both stopped early would still agree
    // with each other.
    QCOMPARE(fast.size(), 3000);
    QCOMPARE(fast, ref);
    QVERIFY(fastError.isEmpty() && refError.isEmpty());
}

void TstTableXml::boundsOfTheFileSize()
{
    // a file beyond the bound is not read; one in another encoding is
    // decoded whole, so it is bounded by what a QString holds as well; and
    // the stream reader takes a document of any size a few kilobytes at a
    // time (a comment sends it there)
    TestEnv env;
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<r>\n";
    for (int i = 0; i < 2000; ++i)
        doc += "  <RES npes=\"1\" nres=\"" + QByteArray::number(i) + "\" name=\"Район\"/>\n";
    doc += "</r>\n";
    env.writeFile("res.xml", doc);
    QString error;
    QCOMPARE(parseTableXml(doc, attrRES, "RES", &error, false).size(), 2000);
    QVERIFY(error.isEmpty());
    // One byte below the size of the file, the closest bound that must still refuse it.
    setXmlMaxFileBytes(doc.size() - 1);
    TableRead st;
    QVERIFY(ReadShablonXML("res", attrRES, "RES", &st).isEmpty());
    QCOMPARE(st, TableRead::Incomplete);
    QVERIFY2(env.ui.has("notice", "файл больше"), qPrintable(env.ui.texts("notice").join("\n")));
    // the same rows in windows-1251: decoded whole, refused beyond the bound
    QByteArray cp = doc;
    // The declaration is changed while the text is still UTF-8; it has to name the encoding the
    // next line produces, or the letters would be decoded wrongly.
    cp.replace("UTF-8", "windows-1251");
    cp = QTextCodec::codecForName("windows-1251")->fromUnicode(QString::fromUtf8(cp));
    // Taken from the converted bytes, not from doc: a Cyrillic letter is one byte here and two in
    // UTF-8, so doc.size() - 1 would be too large a bound to refuse this text.
    setXmlMaxFileBytes(cp.size() - 1);
    QVERIFY(parseTableXml(cp, attrRES, "RES", &error).isEmpty());
    QVERIFY2(error.contains("документ в кодировке windows-1251 больше"), qPrintable(error));
    // With 0 the bound set above no longer holds, and the bytes just refused now give all 2000
    // rows.
    setXmlMaxFileBytes(0);
    error.clear();
    const TableRows rows = parseTableXml(cp, attrRES, "RES", &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(rows.size(), 2000);
    QCOMPARE(rows.last()[2], QString("Район"));
}

// Runs with a QCoreApplication, so no display is needed. The include below brings in the moc
// output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TstTableXml)
#include "tst_tablexml.moc"
