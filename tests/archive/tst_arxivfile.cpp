/*
 * Checks how the archive arxiv10.xml is read, written, merged and thinned out; its blocks are
 * keyed by year, period, npes and nres. SaveArxiv merges the result file poteri.xml into the
 * archive, so its tests set up those files first and then compare the archive, the backup
 * arxiv10.bak and the notices. Input is either hand-written XML or generated months sent through
 * the real writer. Expected bytes come from a second writer built on QXmlStreamWriter with a fixed
 * creation stamp, so real output has its own stamp replaced before the two are compared.
 */
#include "ArxivFile.h"
#include "FeederOutcome.h"
#include "TestEnv.h"
#include "XmlGuard.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamWriter>
#include <QtTest>

namespace {

// One PoteriEn block of hand-written XML with rows given as "id:name:lenerp".
QByteArray block(const QString &year, const QString &period, const QString &npes,
                 const QString &nres, const QString &type, const QStringList &rows)
{
    // The texts go in unescaped, so callers pass only what may stand in an XML attribute. The
    // attributes come out with period before year, although the parameters are the other way
    // round.
    QString s = QString("  <PoteriEn period=\"%1\" year=\"%2\" npes=\"%3\" nres=\"%4\" type=\"%5\">\n")
                    .arg(period, year, npes, nres, type);
    for (const QString &r : rows) {
        const QStringList p = r.split(':');
        // Each row needs all three parts, and none may contain a colon. Blanks survive the split:
        // "SUM:итог: 7.000 " gives lenerp=" 7.000 ", which the reader has to trim. The other
        // columns are not written at all.
        s += QString("    <ResArxiv id=\"%1\" name=\"%2\" lenerp=\"%3\"/>\n").arg(p[0], p[1], p[2]);
    }
    s += "  </PoteriEn>\n";
    return s.toUtf8();
}

QByteArray doc(const QByteArray &blocks)
{
    // The stamp is a constant, so the same blocks give the same bytes on each run.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ArxivPot created=\"01.01.2026 00:00:00\" "
           "modeling_authority=\"TAVIR\">\n"
           + blocks + "</ArxivPot>\n";
}

// Column index of an attribute; -1 for a name that attrArx lacks, so use it only with real column
// names.
int col(const char *name) { return attrArx.indexOf(name); }

// The archive writer as the program had it: every block through
// QXmlStreamWriter.
QByteArray referenceBytes(const QVector<ResPoter> &blocks)
{
    // Shares only xmlSafeText and attrArx with the code under test, which makes it an independent
    // yardstick for layout and escaping. It writes the columns of attrArx and nothing beyond them,
    // so rows carrying marks cannot be compared with it.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement("ArxivPot");
    xml.writeAttribute("created", "01.01.2026 00:00:00");
    xml.writeAttribute("modeling_authority", "TAVIR");
    for (const ResPoter &block : blocks) {
        xml.writeStartElement("PoteriEn");
        xml.writeAttribute("period", xmlSafeText(block.period));
        xml.writeAttribute("year", xmlSafeText(block.year));
        xml.writeAttribute("npes", xmlSafeText(block.npes));
        xml.writeAttribute("nres", xmlSafeText(block.nres));
        xml.writeAttribute("type", xmlSafeText(block.type));
        for (const QStringList &row : block.rows) {
            xml.writeStartElement("ResArxiv");
            // A row shorter than attrArx still gets every attribute, the absent ones with an empty
            // value.
            for (int j = 0; j < attrArx.size(); ++j)
                xml.writeAttribute(attrArx[j], j < row.size() ? xmlSafeText(row[j]) : QString());
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

QByteArray stampless(QByteArray data)
{
    // The searched text is 10 characters long, so at + 10 is the first character of the stamp and
    // end is its closing quote. The limit of 400 keeps the replacement in the head of the file,
    // should a later text contain the same words.
    const int at = data.indexOf(" created=\"");
    if (at >= 0 && at < 400) {
        const int end = data.indexOf('"', at + 10);
        data.replace(at + 10, end - at - 10, "01.01.2026 00:00:00");
    }
    return data;
}

ResPoter month(const QString &year, const QString &period, const QString &nres, int rows,
               const QString &odd = QString())
{
    // One block of npes "1" and type "010". The value in row i and column j is i * 1.5 + j: row 2,
    // column 3 holds "6.000", so a shifted column shows up. The rows depend on nres and odd but
    // not on the period, so two months may have equal rows and differ only in their headers.
    ResPoter b{year, period, "1", nres, "010", {}};
    for (int i = 0; i < rows; ++i) {
        QStringList r;
        for (int j = 0; j < attrArx.size(); ++j)
            r << QString::number(i * 1.5 + j, 'f', 3);
        r[0] = QString("1,%1,%2").arg(nres).arg(i);
        r[1] = "ф." + QString::number(i) + odd;
        b.rows << r;
    }
    return b;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data is not
// a test of its own: it fills the table of inputs for the test with the same name before the
// suffix. Tests that touch files each make their own TestEnv.
class TestArxivFile : public QObject
{
    Q_OBJECT
private slots:
    void readingRules();
    void writeReadRoundTrip();
    void marksKeptAndTolerated();
    void firstMergeCopiesFile();
    void sameKeyReplacedInPlace();
    void newKeyAppended();
    void twoBlocksWithOneKeyBothReplaced();
    void emptyStoredBlockDropped();
    void damagedArchiveRefused();
    void damagedResultFileRefused();
    void missingResultFile();
    void failedWriteKeepsArchiveAndBackup();
    void textXmlCannotCarryIsReplaced();
    void nonFiniteResultRefused_data();
    void nonFiniteResultRefused();
    void writerIsTheWholeWriter();
    void mergeEqualsTheWholePath_data();
    void mergeEqualsTheWholePath();
    void deletionEqualsTheWholePath();
    void blocksReadWithDigests_data();
    void blocksReadWithDigests();
};

void TestArxivFile::readingRules()
{
    // One document holds the cases together: a foreign element, padded header and row values,
    // unknown attributes on a block and on a row, a block without rows, and rows naming only a few
    // columns.
    const QByteArray data = doc(
        "  <Other x=\"1\"/>\n"
        "  <PoteriEn period=\" 3 \" year=\"2025\" npes=\"1\" nres=\"2\" type=\"010\" extra=\"q\">\n"
        "    <ResArxiv id=\" SUM \" name=\"  Всего по РЭС \" lenerp=\" 12.500 \" bogus=\"7\"/>\n"
        "    <ResArxiv id=\"1,2,3,4\" d_u=\"1.5\"/>\n"
        "  </PoteriEn>\n"
        "  <PoteriEn period=\"4\" year=\"2025\" npes=\"1\"/>\n"
        "  <PoteriEn period=\"5\" year=\"2025\" npes=\"1\" nres=\"0\" type=\"000\">\n"
        "    <ResArxiv id=\"X\"/>\n"
        "  </PoteriEn>\n");
    // Starts from a value the parse must not return, so the check for Complete proves that status
    // was really set.
    ArxivRead status = ArxivRead::Missing;
    const QVector<ResPoter> blocks = parseArxivBlocks(data, &status);
    QCOMPARE(status, ArxivRead::Complete);
    QCOMPARE(blocks.size(), 2); // the block without rows is dropped
    QCOMPARE(blocks[0].period, QString(" 3 ")); // header as it stands
    QCOMPARE(blocks[0].type, QString("010"));
    QCOMPARE(blocks[0].rows.size(), 2);
    // The row names only three known columns and still comes back with all 27, the others empty.
    // Code indexing by column relies on this.
    QCOMPARE(blocks[0].rows[0].size(), 27);
    QCOMPARE(blocks[0].rows[0][0], QString("SUM"));   // row values trimmed
    QCOMPARE(blocks[0].rows[0][1], QString("Всего по РЭС"));
    QCOMPARE(blocks[0].rows[0][col("lenerp")], QString("12.500"));
    // QStringList::contains compares whole entries, so the 7 inside another number would not
    // count.
    QVERIFY(!blocks[0].rows[0].contains("7"));         // unknown attribute ignored
    QCOMPARE(blocks[0].rows[1][col("d_u")], QString("1.5"));
    QCOMPARE(blocks[0].rows[1][col("lenerp")], QString());
    QCOMPARE(blocks[1].period, QString("5"));
    QCOMPARE(blocks[1].nres, QString("0"));

    // the current-result reading gathers every row under the last header
    const ResPoter one = parsePoteriBlock(data, &status);
    QCOMPARE(status, ArxivRead::Complete);
    // The three blocks have 2, 0 and 1 rows. This reader drops no block and overwrites the header
    // each time, which leaves 3 rows under period 5.
    QCOMPARE(one.rows.size(), 3);
    QCOMPARE(one.period, QString("5"));
    QCOMPARE(one.type, QString("000"));

    // a block without nres/type reads them empty
    const QVector<ResPoter> partial = parseArxivBlocks(
        doc("<PoteriEn period=\"1\" year=\"2024\" npes=\"9\"><ResArxiv id=\"a\"/></PoteriEn>"));
    QCOMPARE(partial.size(), 1);
    // A null and an empty QString compare equal, so the check holds for either.
    QCOMPARE(partial[0].nres, QString());
    QCOMPARE(partial[0].type, QString());
}

void TestArxivFile::writeReadRoundTrip()
{
    // The name carries quotes, an ampersand and angle brackets, one value is empty, and the other
    // numbers differ from column to column. A wrong escape, a lost value or two swapped columns
    // would each break the comparison of the whole row below.
    ResPoter b;
    b.year = "2025";
    b.period = "13";
    b.npes = "1";
    b.nres = "0";
    b.type = "101";
    QStringList row;
    for (int j = 0; j < 27; ++j)
        row << QString::number(j) + ".000";
    row[0] = "B 1,2";
    row[1] = "Всего по \"Западный\" & <ко>";
    row[col("d_u")] = "";
    b.rows << row;
    const QByteArray bytes = arxivXmlBytes({b});
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QVERIFY(bytes.contains("modeling_authority=\"TAVIR\""));
    QVERIFY(bytes.contains("<PoteriEn period=\"13\" year=\"2025\" npes=\"1\" nres=\"0\" type=\"101\">"));
    QVERIFY(bytes.contains("d_u=\"\""));  // empty values still written
    QVERIFY(bytes.contains("\n  <PoteriEn")); // indented by two
    ArxivRead status = ArxivRead::Missing;
    const QVector<ResPoter> back = parseArxivBlocks(bytes, &status);
    QCOMPARE(status, ArxivRead::Complete);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].rows[0], row);
    QCOMPARE(back[0].type, QString("101"));
    // attribute order of a row follows attrArx
    const int i1 = bytes.indexOf(" id="), i2 = bytes.indexOf(" ener_stor="), i3 = bytes.indexOf(" dpsall=");
    // The leading blanks in the searched texts keep a match from starting inside a longer
    // attribute name.
    QVERIFY(i1 < i2 && i2 < i3);
}

void TestArxivFile::marksKeptAndTolerated()
{
    // rows with the marks of their figures: read back by both readers and
    // kept by a merge that copies the block; the 27 columns stay as they
    // were for a reader that knows only them; rows without marks are written
    // as before
    ResPoter b = month("2025", "3", "1", 3);
    // The two marks end up at opposite ends of ishod: an estimate is written as "100", a figure
    // not calculated as "001".
    calc::FigureMarks m;
    m.estimate = true;
    // The names are joined by "; ", so a semicolon within a name is written with a backslash
    // before it and a backslash is doubled. The first name has such a semicolon and the second,
    // ф.\2, such a backslash; without the escapes the list would split in the wrong places when
    // read.
    m.missing = QStringList{"ф.10-03; «Лесозавод»", "ф.\\2"};
    calc::setRowMarks(b.rows[0], m);
    calc::FigureMarks feeder;
    feeder.notCalculated = true;
    calc::setRowMarks(b.rows[1], feeder);
    const QByteArray bytes = arxivXmlBytes({b});
    QVERIFY(bytes.contains(" ishod=\"100\" bez_fid=\"ф.10-03\\; «Лесозавод»; ф.\\\\2\"/>"));
    QVERIFY(bytes.contains(" ishod=\"001\" bez_fid=\"\"/>"));
    // Three rows but two ishod attributes: a row without marks gets neither of the extra
    // attributes.
    QCOMPARE(bytes.count(" ishod="), 2);
    // the one-pass scan and the stream reader
    for (const ResPoter &back : {parseArxivBlocks(bytes).value(0), parsePoteriBlock(bytes)}) {
        // The marks travel in the same string list as the figures, so comparing the rows compares
        // the marks as well.
        QCOMPARE(back.rows, b.rows);
        QCOMPARE(calc::rowMarks(back.rows[0]).missing, m.missing);
        QVERIFY(calc::rowMarks(back.rows[0]).estimate);
        QVERIFY(calc::rowMarks(back.rows[1]).notCalculated);
        QCOMPARE(back.rows[2].size(), attrArx.size());
    }
    // a reader of the 27 attributes alone
    QXmlStreamReader xml(bytes);
    int r = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("ResArxiv")) {
            QStringList values;
            for (const QString &a : attrArx)
                values << xml.attributes().value(a).toString();
            // The index moves on with each element found, and mid cuts off what follows the 27
            // columns.
            QCOMPARE(values, b.rows[r++].mid(0, attrArx.size()));
        }
    QVERIFY(!xml.hasError());
    // Without this count the loop would also pass if it had found no row at all.
    QCOMPARE(r, 3);

    // an archive of rows without marks (as older versions wrote it) takes a
    // month with marks; the stored block is copied as it was, both read
    TestEnv env;
    const ResPoter old = month("2025", "2", "1", 2);
    env.writeFile("arxiv10.xml", arxivXmlBytes({old}));
    env.writeFile("poteri.xml", bytes);
    QVERIFY(SaveArxiv());
    QVector<ResPoter> stored = readArxivFile(env.path("arxiv10.xml"));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].rows, old.rows);
    QCOMPARE(stored[1].rows, b.rows);
    // and its marks stay when another month is merged after it
    env.writeFile("poteri.xml", arxivXmlBytes({month("2025", "4", "1", 1)}));
    QVERIFY(SaveArxiv());
    stored = readArxivFile(env.path("arxiv10.xml"));
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored[1].rows, b.rows);
}

void TestArxivFile::firstMergeCopiesFile()
{
    // No arxiv10.xml exists here, which is the case of the very first merge.
    TestEnv env;
    const QByteArray poteri = doc(block("2025", "3", "1", "2", "000", {"SUM:Всего:1.000"}));
    env.writeFile("poteri.xml", poteri);
    QVERIFY(SaveArxiv());
    // Equal to the last byte, with the old stamp and with rows of three attributes. Parsing and
    // rewriting would have given a new stamp and all the columns, so this shows a plain copy.
    // There was no earlier archive, hence no backup either.
    QCOMPARE(env.readFile("arxiv10.xml"), poteri);
    QVERIFY(!QFile::exists(env.path("arxiv10.bak")));
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные добавлены в архив: март 2025 года."});
    QCOMPARE(env.ui.events[0].level, NoticeKind::Information);
    QCOMPARE(env.ui.events[0].title, QString("Запись результатов в архив"));
}

void TestArxivFile::sameKeyReplacedInPlace()
{
    TestEnv env;
    // Three blocks with different keys. The result file has the key of the middle one, so a
    // replacement that removed the old block and appended the new one would be seen in the order.
    // Its type differs on purpose: type is not part of the key.
    const QByteArray archive = doc(block("2025", "1", "1", "2", "000", {"SUM:a:1.000"})
                                   + block("2025", "2", "1", "2", "000", {"SUM:b:2.000"})
                                   + block("2025", "3", "1", "0", "000", {"SUM:c:3.000"}));
    env.writeFile("arxiv10.xml", archive);
    env.writeFile("poteri.xml",
                  doc(block("2025", "2", "1", "2", "110", {"x:новый:5.000", "SUM:итог: 7.000 "})));
    QVERIFY(SaveArxiv());
    // the period stored before was replaced: the notice says so
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"Данные за февраль 2025 года в архиве заменены новыми (прежние данные за "
                         "этот период удалены)."});
    QCOMPARE(env.readFile("arxiv10.bak"), archive); // the previous archive
    ArxivRead status = ArxivRead::Missing;
    const QVector<ResPoter> blocks = readArxivFile(env.path("arxiv10.xml"), &status);
    QCOMPARE(status, ArxivRead::Complete);
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks[0].period, QString("1"));
    QCOMPARE(blocks[1].period, QString("2"));
    QCOMPARE(blocks[1].type, QString("110")); // the new switches are stored
    QCOMPARE(blocks[1].rows.size(), 2);
    QCOMPARE(blocks[1].rows[1][col("lenerp")], QString("7.000"));
    QCOMPARE(blocks[2].rows[0][1], QString("c"));

    // merging the same calculation again still leaves one block
    QVERIFY(SaveArxiv());
    QCOMPARE(readArxivFile(env.path("arxiv10.xml")).size(), 3);
}

void TestArxivFile::newKeyAppended()
{
    TestEnv env;
    // Both stored blocks share parts of the key with the new one, but neither shares all four. The
    // new block goes to the end of the file; blocks are not sorted by year or period.
    env.writeFile("arxiv10.xml", doc(block("2025", "1", "1", "2", "000", {"SUM:a:1.000"})
                                     + block("2024", "1", "1", "2", "000", {"SUM:b:2.000"})));
    // differs from the first block only by nres: enterprise level
    env.writeFile("poteri.xml", doc(block("2025", "1", "1", "0", "000", {"SUM:n:3.000"})));
    QVERIFY(SaveArxiv());
    const QVector<ResPoter> blocks = readArxivFile(env.path("arxiv10.xml"));
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks[0].rows[0][1], QString("a"));
    QCOMPARE(blocks[1].rows[0][1], QString("b"));
    QCOMPARE(blocks[2].rows[0][1], QString("n"));
    QCOMPARE(blocks[2].nres, QString("0"));
}

void TestArxivFile::twoBlocksWithOneKeyBothReplaced()
{
    // Blocks 0 and 2 have the key 2025/1/1/2 and differ only in type. The merge has to overwrite
    // both: a stale copy left behind would later be read as a valid period. The count therefore
    // stays at 3, with the new rows twice.
    QVector<ResPoter> list(3);
    list[0] = {"2025", "1", "1", "2", "000", {{"a"}}};
    list[1] = {"2025", "2", "1", "2", "000", {{"b"}}};
    list[2] = {"2025", "1", "1", "2", "001", {{"c"}}};
    const ResPoter fresh{"2025", "1", "1", "2", "100", {{"n"}, {"m"}}};
    mergeArxivBlock(list, fresh);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].rows.size(), 2);
    QCOMPARE(list[0].type, QString("100"));
    QCOMPARE(list[1].rows[0][0], QString("b"));
    QCOMPARE(list[2].rows[0][0], QString("n"));
    QCOMPARE(list[2].type, QString("100"));

    // With nothing to replace, the block is appended, also to an empty list.
    QVector<ResPoter> empty;
    mergeArxivBlock(empty, fresh);
    QCOMPARE(empty.size(), 1);
}

void TestArxivFile::emptyStoredBlockDropped()
{
    TestEnv env;
    // January is stored without rows. The merge leaves it out, so one dropped, one kept and one
    // added make 2 blocks.
    env.writeFile("arxiv10.xml", doc(block("2025", "1", "1", "2", "000", {})
                                     + block("2025", "2", "1", "2", "000", {"SUM:b:2.000"})));
    env.writeFile("poteri.xml", doc(block("2025", "3", "1", "2", "000", {"SUM:c:3.000"})));
    QVERIFY(SaveArxiv());
    const QVector<ResPoter> blocks = readArxivFile(env.path("arxiv10.xml"));
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks[0].period, QString("2"));
    QCOMPARE(blocks[1].period, QString("3"));
}

void TestArxivFile::damagedArchiveRefused()
{
    TestEnv env;
    QByteArray damaged = doc(block("2025", "1", "1", "2", "000", {"SUM:a:1.000"})
                             + block("2025", "2", "1", "2", "000", {"SUM:b:2.000"}));
    // The two closing tags with their indent and line ends take 26 bytes, so a cut of 40 also
    // takes 14 from the last row. The first block remains readable; a merge that accepted it would
    // lose February for good.
    damaged.chop(40); // cut inside the second block
    env.writeFile("arxiv10.xml", damaged);
    env.writeFile("arxiv10.bak", "old backup");
    env.writeFile("poteri.xml", doc(block("2025", "3", "1", "2", "000", {"SUM:c:3.000"})));
    QVERIFY(!SaveArxiv());
    QCOMPARE(env.readFile("arxiv10.xml"), damaged);
    // The refusal must come before the backup is touched, since the older backup may be the last
    // whole copy.
    QCOMPARE(env.readFile("arxiv10.bak"), QByteArray("old backup"));
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "Данные не добавлены в архив: файл архива " + env.path("arxiv10.xml")
                                     + " поврежден"));
    QVERIFY(!env.ui.has("notice", "Данные добавлены"));
}

void TestArxivFile::damagedResultFileRefused()
{
    TestEnv env;
    const QByteArray archive = doc(block("2025", "1", "1", "2", "000", {"SUM:a:1.000"}));
    env.writeFile("arxiv10.xml", archive);
    QByteArray poteri = doc(block("2025", "1", "1", "2", "000", {"x:a:1.000", "SUM:b:2.000"}));
    // Besides the 26 closing bytes, 34 of the 49 bytes of the SUM row go, while row x stays whole.
    // The key equals the stored one, so accepting the partial file would replace a complete
    // January with a single row.
    poteri.chop(60);
    env.writeFile("poteri.xml", poteri);
    QVERIFY(!SaveArxiv());
    QCOMPARE(env.readFile("arxiv10.xml"), archive);
    QVERIFY(!QFile::exists(env.path("arxiv10.bak")));
    QVERIFY(!env.ui.has("notice", "Данные добавлены"));
}

void TestArxivFile::missingResultFile()
{
    TestEnv env;
    // Neither file exists. The call fails with exactly one notice, naming the full path, and
    // leaves no archive behind.
    QVERIFY(!SaveArxiv());
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Ошибка добавления в архив"));
    QCOMPARE(env.ui.events[0].text, "Нет файла " + Lorva_PATH + "poteri.xml");
    QVERIFY(!QFile::exists(env.path("arxiv10.xml")));
}

void TestArxivFile::failedWriteKeepsArchiveAndBackup()
{
    TestEnv env;
    const QByteArray archive = doc(block("2025", "1", "1", "2", "000", {"SUM:a:1.000"}));
    env.writeFile("arxiv10.xml", archive);
    env.writeFile("arxiv10.bak", "old backup");
    QStringList many;
    // Each %1 takes the same number: i = 7 gives "r7:name7:7.000".
    for (int i = 0; i < 200; ++i)
        many << QString("r%1:name%1:%1.000").arg(i);
    env.writeFile("poteri.xml", doc(block("2025", "2", "1", "2", "000", many)));
    {
        // The allowance is the old archive plus 100 bytes, far too little for 200 more rows, so
        // the merged file cannot be written. The braces end the limit before the files are
        // examined.
        FileSizeLimit limit(archive.size() + 100);
        QVERIFY(!SaveArxiv());
    }
    // Both files must be as before, the old backup included: a failed write may not cost the user
    // the archive or the copy behind it.
    QCOMPARE(env.readFile("arxiv10.xml"), archive);
    QCOMPARE(env.readFile("arxiv10.bak"), QByteArray("old backup"));
    QVERIFY(env.ui.has("notice", "Невозможно создать файл "));
    QVERIFY(!env.ui.has("notice", "Данные добавлены"));

    // the first merge fails the same way without creating the archive
    env.ui.clear();
    QFile::remove(env.path("arxiv10.xml"));
    {
        // Even the small result file is longer than 100 bytes, so the copy made by a first merge
        // fails as well. No partial arxiv10.xml may remain, because the next merge would take it
        // for a damaged archive.
        FileSizeLimit limit(100);
        QVERIFY(!SaveArxiv());
    }
    QVERIFY(!QFile::exists(env.path("arxiv10.xml")));
    QVERIFY(!env.ui.has("notice", "Данные добавлены"));
}

void TestArxivFile::textXmlCannotCarryIsReplaced()
{
    // a lone surrogate used to garble every element written after it
    ResPoter b;
    b.year = "2025";
    b.period = "1";
    b.npes = "1";
    // Half of a surrogate pair in a header attribute; no valid UTF-8 exists for it.
    b.nres = QString("2") + QChar(0xD800);
    for (int i = 0; i < 5; ++i) {
        QStringList row;
        for (int j = 0; j < attrArx.size(); ++j)
            row << QString::number(i);
        // Row 1 gets the other half of a pair and a control character that XML 1.0 forbids. Each
        // is replaced by its own U+FFFD, so the length of the text is kept.
        row[1] = i == 1 ? QString("ф") + QChar(0xDC00) + QChar(2) : QString("ф");
        b.rows << row;
    }
    QString error;
    // The same block is written twice, so that a whole block follows the odd texts. Its 5 rows
    // read back below show that nothing after them was spoiled.
    const QByteArray data = arxivXmlBytes({b, b}, &error);
    QVERIFY(error.isEmpty());
    ArxivRead st;
    const QVector<ResPoter> back = parseArxivBlocks(data, &st);
    QCOMPARE(st, ArxivRead::Complete);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[1].rows.size(), 5);
    QCOMPARE(back[0].nres, QString("2") + QChar(0xFFFD));
    QCOMPARE(back[0].rows[1][1], QString("ф") + QChar(0xFFFD) + QChar(0xFFFD));
}

void TestArxivFile::nonFiniteResultRefused_data()
{
    // Spellings of numbers that are not finite, with and without a sign and in short and long
    // form.
    QTest::addColumn<QString>("value");
    QTest::newRow("inf") << "inf";
    QTest::newRow("-inf") << "-inf";
    QTest::newRow("nan") << "nan";
    QTest::newRow("infinity") << "Infinity";
}

void TestArxivFile::nonFiniteResultRefused()
{
    QFETCH(QString, value);
    TestEnv env;
    const QByteArray archive = doc(block("2025", "1", "1", "1", "000", {"SUM:a:1.000"}));
    env.writeFile("arxiv10.xml", archive);
    env.writeFile("poteri.xml",
                  doc(block("2025", "2", "1", "1", "000", {"SUM:a:" + value})));
    // The result file is well-formed XML with a new key, so only the value in lenerp can cause the
    // refusal.
    QVERIFY(!SaveArxiv());
    QVERIFY(env.ui.has("notice", "недопустимое значение"));
    QVERIFY(!env.ui.has("notice", "Данные добавлены в архив"));
    QCOMPARE(env.readFile("arxiv10.xml"), archive);
    // no archive yet: the first merge copies nothing either
    QFile::remove(env.path("arxiv10.xml"));
    // Without an archive the merge is a copy of the file, a path of its own, and it has to check
    // the values too.
    QVERIFY(!SaveArxiv());
    QVERIFY(!QFile::exists(env.path("arxiv10.xml")));
}

// Odd texts and empty blocks: the same bytes as QXmlStreamWriter's.
void TestArxivFile::writerIsTheWholeWriter()
{
    // The cases where a hand-made writer could stray from QXmlStreamWriter: blanks around a header
    // value, characters to be escaped, a tab and line ends inside an attribute, an element without
    // children, and a lone surrogate.
    QVector<ResPoter> blocks{month("2025", " 1 ", "0", 3, " & <\"Ж\"> \t"),
                             ResPoter{"2025", "2", "1", "0", "000", {}},
                             month("2024", "13", "2", 2, QString(QChar(0xD800)) + "\r\n")};
    // A no-break space at the start of a value must not be taken for a blank and lost.
    blocks[0].rows[1][5] = QString(QChar(0xA0)) + "x";
    blocks[0].rows[2].removeLast();  // a short row gets an empty value
    QString error;
    // Only the real output needs its stamp replaced; the reference already has the fixed one.
    QCOMPARE(stampless(arxivXmlBytes(blocks, &error)), referenceBytes(blocks));
    QVERIFY(error.isEmpty());
    QCOMPARE(stampless(arxivXmlBytes({})), referenceBytes({}));
}

// The merge copies the stored blocks and splices the new one in: the file
// is what merging the read blocks and writing them all gives.
void TestArxivFile::mergeEqualsTheWholePath_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("period");
    // Months divisible by 3 belong to nres "2", the others to "1". The test merges a block of nres
    // "1", so whether a period replaces or appends depends on both.
    QVector<ResPoter> plain;
    for (int m = 1; m <= 12; ++m)
        plain << month("2025", QString::number(m), m % 3 ? "1" : "2", 4, m == 5 ? " & <Ж>" : "");
    const QByteArray written = arxivXmlBytes(plain);
    // Month 5 has nres "1" and is replaced in the middle of the file; period 13 below is not
    // stored yet and goes to the end.
    QTest::newRow("replace a month") << written << "5";
    QTest::newRow("append a month") << written << "13";
    // Attributes in another order, single quotes, a padded name, a foreign element and a block
    // without rows. The expected file is made from parsed blocks, so the kept ones must come out
    // in the writer's own form, without the foreign element or the empty block.
    QTest::newRow("by another program") << doc(
        "  <Other x=\"1\"/>\n"
        "  <PoteriEn year=\"2025\" period=\"5\" npes=\"1\" nres=\"1\" type=\"010\">\n"
        "    <ResArxiv name=\" a \" id=\"1\"/>\n  </PoteriEn>\n"
        "  <PoteriEn period=\"4\" year=\"2025\" npes=\"1\"/>\n"
        "  <PoteriEn period='6' year=\"2025\" npes=\"1\" nres=\"1\" type=\"0\"><ResArxiv id=\"x\"/></PoteriEn>\n")
                                     << "5";
    // Like the case before without the foreign element, and with period 6: now the block in single
    // quotes is replaced and the reordered one of period 5 has to be kept.
    QTest::newRow("blocks in other forms") << doc(
        "  <PoteriEn year=\"2025\" period=\"5\" npes=\"1\" nres=\"1\" type=\"010\">\n"
        "    <ResArxiv name=\" a \" id=\"1\"/>\n  </PoteriEn>\n"
        "  <PoteriEn period=\"4\" year=\"2025\" npes=\"1\"/>\n"
        "  <PoteriEn period='6' year=\"2025\" npes=\"1\" nres=\"1\" type=\"0\"><ResArxiv id=\"x\"/></PoteriEn>\n")
                                         << "6";
    // Stored blocks copied byte for byte would bring their CRLF along, while the expected file has
    // plain line feeds.
    QByteArray crlf = written;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CRLF") << crlf << "7";
    // Only month 3 is changed, so one block needs rewriting among others that are already in the
    // writer's form. Period 13 replaces nothing, so the odd block stays.
    QByteArray oneOdd = written;
    oneOdd.replace("<PoteriEn period=\"3\" year=\"2025\"", "<PoteriEn year=\"2025\" period=\"3\"");
    QTest::newRow("one block in another order") << oneOdd << "13";
}

void TestArxivFile::mergeEqualsTheWholePath()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, period);
    TestEnv env;
    env.writeFile("arxiv10.xml", archive);
    const ResPoter block = month("2025", period, "1", 3, " новый");
    env.writeFile("poteri.xml", arxivXmlBytes({block}));
    // The long way to the same result: parse every block, merge in memory, write it all again. The
    // new block passes through its own XML first, so it follows the same reading rules as in
    // SaveArxiv.
    QVector<ResPoter> expected = parseArxivBlocks(archive);
    mergeArxivBlock(expected, parsePoteriBlock(arxivXmlBytes({block})));
    QVERIFY(SaveArxiv());
    QCOMPARE(stampless(env.readFile("arxiv10.xml")), referenceBytes(expected));
    // The backup is the previous archive unchanged, in its original form and line ends.
    QCOMPARE(env.readFile("arxiv10.bak"), archive);
}

void TestArxivFile::deletionEqualsTheWholePath()
{
    TestEnv env;
    // Months 1 to 6 fall in 2024 and 7 to 12 in 2025. The condition drops period 3 and all of
    // 2025, so 1, 2, 4, 5 and 6 remain: blocks go from the middle and from the end.
    QVector<ResPoter> blocks;
    for (int m = 1; m <= 12; ++m)
        blocks << month(m < 7 ? "2024" : "2025", QString::number(m), "1", 3);
    const QByteArray before = arxivXmlBytes(blocks);
    env.writeFile("arxiv10.xml", before);
    const QString path = env.path("arxiv10.xml"), bak = env.path("arxiv10.bak");
    auto drop = [](const ResPoter &h) { return h.period == "3" || h.year == "2025"; };
    QCOMPARE(deleteArxivBlocks(path, bak, drop), ArxivEdit::Done);
    QVector<ResPoter> kept;
    for (const ResPoter &b : blocks)
        if (!drop(b))
            kept << b;
    QCOMPARE(stampless(env.readFile("arxiv10.xml")), referenceBytes(kept));
    QCOMPARE(env.readFile("arxiv10.bak"), before);
    // The matching blocks are gone by now. A separate result tells this from a deletion that was
    // carried out.
    QCOMPARE(deleteArxivBlocks(path, bak, drop), ArxivEdit::NothingToDo);
    // a damaged archive is not rewritten
    QByteArray cut = env.readFile("arxiv10.xml");
    cut.chop(30);
    env.writeFile("arxiv10.xml", cut);
    // The condition matches every block, yet the file stays: damage is refused even if nothing was
    // to be kept.
    QCOMPARE(deleteArxivBlocks(path, bak, [](const ResPoter &) { return true; }),
             ArxivEdit::Refused);
    QCOMPARE(env.readFile("arxiv10.xml"), cut);
}

// Reading with digests gives the blocks of the plain reader; blocks whose
// digest the caller holds come without rows, the others with theirs.
void TestArxivFile::blocksReadWithDigests_data()
{
    QTest::addColumn<QByteArray>("archive");
    // Tells whether the archive is expected to give digests; where it is false, each block must
    // report 0.
    QTest::addColumn<bool>("scanned");
    QVector<ResPoter> plain;
    for (int m = 1; m <= 6; ++m)
        plain << month("2025", QString::number(m), m % 3 ? "1" : "2", 3, m == 2 ? " & <Ж>" : "");
    // Months 4 and 5 have equal rows and nres and differ only in the period, so a digest over the
    // rows alone would confuse them.
    plain << month("2025", "1", "1", 3);  // the same bytes as the first block
    QTest::newRow("written") << arxivXmlBytes(plain) << true;
    QTest::newRow("hand-made, blank block") << doc(block("2025", "5", "1", "1", "010", {"1:a:2"})
                                                  + "  <PoteriEn period=\"4\" year=\"2025\"/>\n"
                                                  + block("2025", "6", "1", "1", "010", {"2: b :3"}))
                                             << true;
    // One foreign element is enough to leave the whole file without digests, though its blocks are
    // still read in full.
    QTest::newRow("other elements") << doc("  <Other x=\"1\"/>\n" + block("2025", "5", "1", "1", "010", {"1:a:2"}))
                                    << false;
    QByteArray crlf = arxivXmlBytes(plain);
    crlf.replace("\n", "\r\n");
    QTest::newRow("CRLF") << crlf << true;
}

void TestArxivFile::blocksReadWithDigests()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, scanned);
    TestEnv env;
    env.writeFile("arxiv10.xml", archive);
    ArxivRead st = ArxivRead::Missing;
    // The plain reader sets the standard; the reader with digests must agree with it block by
    // block.
    const QVector<ResPoter> expected = readArxivFile(env.path("arxiv10.xml"), &st);
    QCOMPARE(st, ArxivRead::Complete);
    const QVector<ArxivBlock> all = readArxivBlocks(env.path("arxiv10.xml"), &st);
    QCOMPARE(st, ArxivRead::Complete);
    QCOMPARE(all.size(), expected.size());
    QSet<quint64> digests;
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(all[i].block.rows, expected[i].rows);
        QCOMPARE(QStringList({all[i].block.year, all[i].block.period, all[i].block.npes,
                              all[i].block.nres, all[i].block.type}),
                 QStringList({expected[i].year, expected[i].period, expected[i].npes,
                              expected[i].nres, expected[i].type}));
        // 0 stands for "no digest", so it must never appear in a scanned file and must appear
        // throughout in any other.
        QCOMPARE(all[i].digest != 0, scanned);
        // blocks of the same bytes have the same digest, others another
        for (int j = 0; j < i; ++j)
            QCOMPARE(all[i].digest == all[j].digest && scanned, expected[i] .rows == expected[j].rows
                                                                   && expected[i].period == expected[j].period
                                                                   && expected[i].nres == expected[j].nres && scanned);
        digests.insert(all[i].digest);
    }
    // Without digests there is nothing a caller could hold, so the rest does not apply.
    if (!scanned)
        return;
    // the first block's bytes known: it (and its copy) come without rows
    const QVector<ArxivBlock> some = readArxivBlocks(env.path("arxiv10.xml"), &st, {all[0].digest});
    // A known block still takes its place in the list with header and digest; only its rows are
    // left out. In the "written" case 7 blocks come back, the first and the last of them without
    // rows.
    QCOMPARE(some.size(), all.size());
    for (int i = 0; i < some.size(); ++i) {
        QCOMPARE(some[i].digest, all[i].digest);
        QCOMPARE(some[i].block.period, all[i].block.period);
        // Checks both directions: known blocks have no rows, and no other block loses them.
        QCOMPARE(some[i].block.rows.isEmpty(), some[i].digest == all[0].digest);
        if (some[i].digest != all[0].digest)
            QCOMPARE(some[i].block.rows, all[i].block.rows);
    }
    // a damaged or missing file
    QByteArray cut = archive;
    cut.chop(20);
    env.writeFile("arxiv10.xml", cut);
    // All the digests are handed in, so every block could be passed over as known. The missing end
    // of the file must be noticed all the same.
    readArxivBlocks(env.path("arxiv10.xml"), &st, digests);
    QCOMPARE(st, ArxivRead::Incomplete);
    QFile::remove(env.path("arxiv10.xml"));
    QVERIFY(readArxivBlocks(env.path("arxiv10.xml"), &st).isEmpty());
    QCOMPARE(st, ArxivRead::Missing);
}

// Runs under QCoreApplication, so nothing in these tests may create a widget.
QTEST_GUILESS_MAIN(TestArxivFile)
#include "tst_arxivfile.moc"
