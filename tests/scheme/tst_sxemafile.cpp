/*
 * Tests the saving and reading of scheme files, sxemafid.xml for feeders and sxema04.xml for
 * lines, and compares the fast XML reader and writer with their reference versions. A file test
 * creates a TestEnv, saves schemes or plants a hand-written document, and then checks the bytes on
 * disk, the elements in them and the notices recorded in env.ui. The readers take no arguments:
 * they pick up the wanted scheme from the global feeder variables, so setFeeder has to run before
 * a reader is constructed. The comparison tests work in memory, sending one document or one block
 * list through both implementations and demanding equal results.
 */
#include "FileUtil.h"
#include "SxemaFile.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Sets the globals that ReadSxem and ReadSxem04 use as their search key. Leaving out nlin resets
// NLIN to a null string, so a line number from an earlier call does not linger.
void setFeeder(const QString &npes, const QString &nres, const QString &nzp, const QString &nfid,
               const QString &nlin = QString())
{
    NPES = npes;
    NRES = nres;
    NZP = nzp;
    NFID = nfid;
    NLIN = nlin;
}

// A small feeder scheme whose texts carry the tag.
SxemaFid scheme(const QString &nfid, const QString &tag, const QString &bg = "rgb(1,2,3)")
{
    // The key list holds four identity values followed by the colour. With nfid "4" it is 1, 2, 3,
    // 4, rgb(1,2,3), which is saved as npes, nres, nzp, nfid and background-color.
    SxemaFid s;
    s.m_Key = QStringList{"1", "2", "3", nfid, bg};
    // Cells are stored by position and must follow the attribute order of the file: x, y, w, h,
    // key, xkt, ykt, hide. The second node therefore has key 1, xkt 5, ykt 6 and hide 1.
    s.m_Nodes = {{"10", "20", "25", "8", "0", "0", "0", "0"},
                 {"170.5", "20", "25", "8", "1", "5", "6", "1"}};
    s.m_Lines = {{"12.0,19.0 172.5,19.0", "k" + tag, "0", "0", "0"}};
    // Transformer rows have nine cells, because rotate stands between key and xkt. Here 90 is the
    // rotation and the final 2 is hide.
    s.m_Transfs = {{"165", "22", "40", "80", "t" + tag, "90", "0", "0", "2"}};
    return s;
}

// Start elements of a document as "name attr=value ..." lines (attribute order kept).
QStringList elements(const QByteArray &data, bool skipCreated = true)
{
    // Flattening to one string per start element lets tests compare documents by index and slice,
    // without regard to indentation. The created attribute is left out by default because it holds
    // the time of saving and would differ between two saves.
    QStringList out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString line = xml.name().toString();
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            if (skipCreated && a.name() == QLatin1String("created"))
                continue;
            line += " " + a.name().toString() + "=" + a.value().toString();
        }
        out << line;
    }
    // The loop also ends at malformed XML, since atEnd() is true after an error. The extra ERROR
    // entry keeps a broken document from comparing equal to a sound one with the same leading
    // elements.
    if (xml.hasError())
        out << "ERROR";
    return out;
}

// Three blocks, each with its own deviation. Block 1 has blanks around a value, an unknown
// attribute and a node without hide; block 2 has no background-color; block 3 writes nfid before
// npes. The root name is arbitrary too, so tests using this text also show that the readers do not
// depend on it.
const char *kHandMade =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<anything>\n"
    "  <FidID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"1\" background-color=\"rgb(9,9,9)\">\n"
    "    <Node x=\" 10 \" y=\"20\" w=\"25\" h=\"8\" key=\"0\" xkt=\"0\" ykt=\"0\" extra=\"q\"/>\n"
    "    <Line points=\"1,2 3,4\" key=\"7\" xkt=\"0\" ykt=\"0\" hide=\"0\"/>\n"
    "  </FidID>\n"
    "  <FidID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"2\">\n"
    "    <Node x=\"1\" y=\"2\" w=\"3\" h=\"4\" key=\"5\" xkt=\"6\" ykt=\"7\" hide=\"8\"/>\n"
    "    <Transf x=\"1\" y=\"2\" w=\"40\" h=\"80\" key=\"9\" rotate=\"0\" xkt=\"0\" ykt=\"0\" hide=\"0\"/>\n"
    "  </FidID>\n"
    "  <FidID nfid=\"3\" npes=\"1\" nres=\"1\" nzp=\"1\" background-color=\"rgb(4,4,4)\">\n"
    "    <Node x=\"3\" y=\"3\" w=\"3\" h=\"3\" key=\"3\" xkt=\"0\" ykt=\"0\" hide=\"0\"/>\n"
    "  </FidID>\n"
    "</anything>\n";

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without the suffix. The file tests each build their own TestEnv,
// so they do not build on files saved by another test.
class TstSxemaFile : public QObject
{
    Q_OBJECT
private slots:
    void firstSaveWritesExactFormat();
    void readBackWhatWasSaved();
    void replacesInPlaceAndAppends();
    void colourIsNoPartOfIdentity();
    void backupHoldsPreviousFile();
    void failedWriteKeepsBothFiles();
    void damagedFileIsNeverWrittenBack();
    void emptyFileIsReplaced();
    void unreadableFileIsReported();
    void keyListTooShortIsRefused_data();
    void keyListTooShortIsRefused();
    void blockWithoutRowsIsDropped();
    void duplicateKeys();
    void readerPlacesByNameAndTrims();
    void readerNoMatchOrNoFile();
    void readerStopsAtXmlError();
    void foreignAttributeOrderIsKept();
    void lineSchemes();
    void fastReaderMatchesReference_data();
    void fastReaderMatchesReference();
    void fastReaderOnRandomDocuments();
    void fastWriterMatchesReference();
    void textXmlCannotCarryIsReplaced();
};

void TstSxemaFile::firstSaveWritesExactFormat()
{
    TestEnv env;
    SxemaFid s = scheme("4", "a");
    // A key with an ampersand, a less-than sign and a quote makes the exact match below cover
    // attribute escaping as well: it must appear as A&amp;&lt;&quot;.
    s.m_Nodes[0][sx::NKey] = "A&<\"";
    QVERIFY(saveSxemaXML(s));
    const QString text = QString::fromUtf8(env.readFile("sxemafid.xml"));
    // The pattern fixes everything except the time stamp, which is matched by its digit layout
    // alone. Indentation, attribute order and the closing newline are thus part of the tested
    // format.
    QRegularExpression re(
        "^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n"
        "<fider_sxemes created=\"\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\" modeling_authority=\"TAVIR\">\n"
        "  <FidID npes=\"1\" nres=\"2\" nzp=\"3\" nfid=\"4\" background-color=\"rgb\\(1,2,3\\)\">\n"
        "    <Node x=\"10\" y=\"20\" w=\"25\" h=\"8\" key=\"A&amp;&lt;&quot;\" xkt=\"0\" ykt=\"0\" hide=\"0\"/>\n"
        "    <Node x=\"170.5\" y=\"20\" w=\"25\" h=\"8\" key=\"1\" xkt=\"5\" ykt=\"6\" hide=\"1\"/>\n"
        "    <Line points=\"12.0,19.0 172.5,19.0\" key=\"ka\" xkt=\"0\" ykt=\"0\" hide=\"0\"/>\n"
        "    <Transf x=\"165\" y=\"22\" w=\"40\" h=\"80\" key=\"ta\" rotate=\"90\" xkt=\"0\" ykt=\"0\" hide=\"2\"/>\n"
        "  </FidID>\n"
        "</fider_sxemes>\n$");
    QVERIFY2(re.match(text).hasMatch(), qPrintable(text));
    // No file existed before this save, so there is nothing to back up.
    QVERIFY(!QFile::exists(env.path("sxemafid.bak")));
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Информация"));
    QCOMPARE(env.ui.events[0].text, QString("Данные сохранены"));
}

void TstSxemaFile::readBackWhatWasSaved()
{
    TestEnv env;
    SxemaFid noTr = scheme("4", "a");
    // Feeder 4 is stored without transformers, and feeder 5 after it has one. A reader that ran
    // past the end of its own block would pick up that row.
    noTr.m_Transfs.clear();
    QVERIFY(saveSxemaXML(noTr));
    QVERIFY(saveSxemaXML(scheme("5", "b", "rgb(7,7,7)")));

    setFeeder("1", "2", "3", "4");
    ReadSxem r;
    QCOMPARE(r.m_Status, TableRead::Complete);
    // The reader leaves m_Key empty even on a match. The colour comes back in m_BgColor, so code
    // that wants to save what it read has to fill in the key list itself.
    QVERIFY(r.m_Key.isEmpty());
    QCOMPARE(r.m_Nodes, noTr.m_Nodes);
    QCOMPARE(r.m_Lines, noTr.m_Lines);
    QVERIFY(r.m_Transfs.isEmpty());  // nothing of the next block
    QCOMPARE(r.m_BgColor, QString("rgb(1,2,3)"));

    setFeeder("1", "2", "3", "5");
    ReadSxem r5;
    // The colour passed to scheme() only enters m_Key, so the default one is good enough for
    // comparing transformer rows.
    QCOMPARE(r5.m_Transfs, scheme("5", "b").m_Transfs);
    QCOMPARE(r5.m_BgColor, QString("rgb(7,7,7)"));
}

void TstSxemaFile::replacesInPlaceAndAppends()
{
    TestEnv env;
    for (int i = 1; i <= 5; ++i)
        QVERIFY(saveSxemaXML(scheme(QString::number(i), "v1")));
    // Index map of this list: 0 is the root, 1 to 5 block 1, 6 to 10 block 2, 11 to 15 block 3, 16
    // to 20 block 4 and 21 to 25 block 5. The slices below rely on it.
    const QStringList before = elements(env.readFile("sxemafid.xml"));

    SxemaFid third = scheme("3", "v2");
    third.m_Nodes.removeLast();
    QVERIFY(saveSxemaXML(third));
    const QStringList after = elements(env.readFile("sxemafid.xml"));
    // root + 5 blocks of 5 elements before; the third block lost one node
    QCOMPARE(before.size(), 26);
    QCOMPARE(after.size(), 25);
    QCOMPARE(after.mid(0, 11), before.mid(0, 11));   // root, blocks 1 and 2
    // Block 3 shrank from five elements to four, so block 4 moves from index 16 to 15.
    QCOMPARE(after.mid(15), before.mid(16));         // blocks 4 and 5
    QCOMPARE(after[11], before[11]);                 // FidID of 3 in third place
    QCOMPARE(after[12], before[12]);                 // its first node
    // With the second node gone, the line takes index 13. The v2 tag proves that the rows were
    // replaced and not merely shortened.
    QVERIFY(after[13].startsWith("Line") && after[13].contains("key=kv2"));
    QVERIFY(after[14].startsWith("Transf") && after[14].contains("key=tv2"));

    QVERIFY(saveSxemaXML(scheme("6", "new")));
    const QStringList six = elements(env.readFile("sxemafid.xml"));
    // A feeder not yet in the file goes after the existing blocks and leaves them unchanged, so
    // the former list must be a prefix of the new one.
    QCOMPARE(six.mid(0, after.size()), after);
    QVERIFY(six[after.size()].contains("nfid=6"));
}

void TstSxemaFile::colourIsNoPartOfIdentity()
{
    TestEnv env;
    QVERIFY(saveSxemaXML(scheme("1", "a", "RGB(1,1,1)")));
    // Same four identity values, different colour. If the colour counted towards identity, this
    // save would append a second block instead of replacing the first.
    QVERIFY(saveSxemaXML(scheme("1", "b", "transparent")));
    const QStringList els = elements(env.readFile("sxemafid.xml"));
    QCOMPARE(els.filter(QRegularExpression("^FidID")).size(), 1);
    setFeeder("1", "2", "3", "1");
    ReadSxem r;
    QCOMPARE(r.m_BgColor, QString("transparent"));
    QCOMPARE(r.m_Lines[0][sx::LKey], QString("kb"));
}

void TstSxemaFile::backupHoldsPreviousFile()
{
    TestEnv env;
    QVERIFY(saveSxemaXML(scheme("1", "first")));
    QVERIFY(!QFile::exists(env.path("sxemafid.bak")));
    // Whole files are compared byte for byte, time stamp included, so the backup has to be a copy
    // of the old file and not a fresh rendering of its contents.
    const QByteArray first = env.readFile("sxemafid.xml");
    QVERIFY(saveSxemaXML(scheme("1", "second")));
    QCOMPARE(env.readFile("sxemafid.bak"), first);
    const QByteArray second = env.readFile("sxemafid.xml");
    QVERIFY(saveSxemaXML(scheme("2", "third")));
    // The backup goes back one save, not to the oldest state: after the third save it holds the
    // result of the second.
    QCOMPARE(env.readFile("sxemafid.bak"), second);
    // The temporary name used for the backup must not be left behind after a successful save.
    QVERIFY(!QFile::exists(env.path("sxemafid.bak.tmp")));
}

void TstSxemaFile::failedWriteKeepsBothFiles()
{
    TestEnv env;
    QVERIFY(saveSxemaXML(scheme("1", "first")));
    // The second save is needed so that both the file and its backup exist, with different
    // contents. Only then can the test tell whether a failed write touched either of them.
    QVERIFY(saveSxemaXML(scheme("1", "second")));
    const QByteArray xml = env.readFile("sxemafid.xml");
    const QByteArray bak = env.readFile("sxemafid.bak");
    env.ui.clear();

    SxemaFid big = scheme("2", "big");
    // 2000 extra nodes push the new document far past the limit of 100 bytes above the present
    // size. A copy of the present file would still fit under that limit.
    for (int i = 0; i < 2000; ++i)
        big.m_Nodes.append({"1", "2", "3", "4", QString::number(i), "0", "0", "0"});
    {
        // The limit object lives only inside these braces, so it is gone before the files are read
        // back and checked.
        FileSizeLimit limit(xml.size() + 100);
        QVERIFY(!saveSxemaXML(big));
    }
    QCOMPARE(env.readFile("sxemafid.xml"), xml);
    // The backup must still hold the first save. Had the failed attempt moved it forward, it would
    // now equal the current file and the older state would be lost.
    QCOMPARE(env.readFile("sxemafid.bak"), bak);
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.events[0].title, QString("Предупреждение"));
    QCOMPARE(env.ui.events[0].text, "Невозможно создать файл " + env.path("sxemafid.xml")
                                        + ": файл больше, чем разрешено записывать. Файл остался "
                                          "прежним.");
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
}

void TstSxemaFile::damagedFileIsNeverWrittenBack()
{
    TestEnv env;
    // two good blocks, then the file breaks off
    QByteArray damaged = kHandMade;
    // The final 40 bytes are the root end tag line (12), the block end tag line (11), the text
    // from the blank before hide to the line end (12) and five characters of ykt="0". The cut
    // therefore falls inside the node of block 3, while blocks 1 and 2 stay whole.
    damaged.chop(40);
    damaged += "<Node x=";
    env.writeFile("sxemafid.xml", damaged);
    env.writeFile("sxemafid.bak", "old backup");

    QVERIFY(!saveSxemaXML(scheme("7", "x")));
    QCOMPARE(env.readFile("sxemafid.xml"), damaged);
    // A refused save must not refresh the backup either, since that would overwrite a possibly
    // good copy with the damaged file.
    QCOMPARE(env.readFile("sxemafid.bak"), QByteArray("old backup"));
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "Схема не сохранена: файл схем " + env.path("sxemafid.xml")
                                     + " поврежден ("));

    // saving a feeder that is stored before the damage is refused as well
    env.ui.clear();
    QVERIFY(!saveSxemaXML(scheme("1", "x")));
    QCOMPARE(env.readFile("sxemafid.xml"), damaged);

    // the reader still gives what stands before the damage
    setFeeder("1", "1", "1", "1");
    ReadSxem r;
    QCOMPARE(r.m_Nodes.size(), 1);
    QCOMPARE(r.m_Status, TableRead::Complete);  // its block ended before the damage
    setFeeder("1", "1", "1", "9");
    ReadSxem none;
    QVERIFY(none.m_Nodes.isEmpty());
    // No block matched before the error, so the reader cannot tell whether feeder 9 is absent or
    // was lost in the damaged part. It reports Incomplete to keep that apart from a plain miss.
    QCOMPARE(none.m_Status, TableRead::Incomplete);
    QCOMPARE(env.ui.count("notice"), 1);  // the readers show nothing
}

void TstSxemaFile::emptyFileIsReplaced()
{
    TestEnv env;
    // A file with nothing but a newline is not well-formed XML, yet it holds no scheme that could
    // be lost. Saving treats it as empty instead of refusing it as damaged.
    env.writeFile("sxemafid.xml", "\n");
    QVERIFY(saveSxemaXML(scheme("1", "a")));
    setFeeder("1", "2", "3", "1");
    QCOMPARE(ReadSxem().m_Nodes.size(), 2);
}

void TstSxemaFile::unreadableFileIsReported()
{
    TestEnv env;
    // a directory in place of the file can be neither read nor replaced
    QVERIFY(QDir(env.path()).mkdir("sxemafid.xml"));
    QVERIFY(!saveSxemaXML(scheme("1", "a")));
    QCOMPARE(env.ui.count("notice"), 1);
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"Схема не сохранена: файл схем " + env.path("sxemafid.xml")
                         + " не прочитан: на месте файла папка"});
    QVERIFY(!QFile::exists(env.path("sxemafid.bak")));
    setFeeder("1", "2", "3", "1");
    ReadSxem r;
    QVERIFY(r.m_Nodes.isEmpty());
    // Without a matching block the reader falls back to white, so callers get a usable colour even
    // when nothing could be read.
    QCOMPARE(r.m_BgColor, QString("RGB(255,255,255)"));
}

void TstSxemaFile::keyListTooShortIsRefused_data()
{
    QTest::addColumn<QStringList>("key");
    QTest::newRow("empty") << QStringList();
    // Three values lack nfid, the fourth part of the identity. Such a block could not be matched
    // against the stored ones.
    QTest::newRow("three values") << QStringList{"1", "2", "3"};
}

void TstSxemaFile::keyListTooShortIsRefused()
{
    QFETCH(QStringList, key);
    TestEnv env;
    QVERIFY(saveSxemaXML(scheme("1", "a")));
    // Saving twice creates a backup, so that the refusal can be checked against both files.
    QVERIFY(saveSxemaXML(scheme("1", "b")));
    const QByteArray xml = env.readFile("sxemafid.xml");
    const QByteArray bak = env.readFile("sxemafid.bak");
    env.ui.clear();
    SxemaFid s = scheme("1", "c");
    s.m_Key = key;
    QVERIFY(!saveSxemaXML(s));
    QCOMPARE(env.readFile("sxemafid.xml"), xml);
    QCOMPARE(env.readFile("sxemafid.bak"), bak);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Нет данных о ключе схемы"});

    SxemaLin l;
    l.m_Key = key;
    l.m_Nodes = {{"1", "2", "5", "5", "0", "0", "0", "0"}};
    // The line writer makes the same check, and here no file exists yet: a refused save must not
    // create one.
    QVERIFY(!saveSxema04(l));
    QVERIFY(!QFile::exists(env.path("sxema04.xml")));
}

void TstSxemaFile::blockWithoutRowsIsDropped()
{
    TestEnv env;
    env.writeFile("sxemafid.xml",
                  "<?xml version=\"1.0\"?><r>"
                  "<FidID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"1\" background-color=\"a\"/>"
                  "<FidID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"2\">"
                  "<Node x=\"1\" y=\"1\" w=\"1\" h=\"1\" key=\"1\" xkt=\"0\" ykt=\"0\" hide=\"0\"/></FidID>"
                  "</r>");
    QVERIFY(saveSxemaXML(scheme("9", "a")));
    const QStringList els = elements(env.readFile("sxemafid.xml"));
    // Index 0 is the root, so the first block left in the file is nfid 2. The empty block for nfid
    // 1 vanished while the file was rewritten for feeder 9, which leaves two blocks.
    QCOMPARE(els[1], QString("FidID npes=1 nres=1 nzp=1 nfid=2"));
    QCOMPARE(els.filter(QRegularExpression("^FidID")).size(), 2);
}

void TstSxemaFile::duplicateKeys()
{
    TestEnv env;
    env.writeFile("sxemafid.xml",
                  "<?xml version=\"1.0\"?><r>"
                  "<FidID npes=\"1\" nres=\"2\" nzp=\"3\" nfid=\"4\" background-color=\"first\">"
                  "<Node x=\"1\" y=\"1\" w=\"1\" h=\"1\" key=\"1\" xkt=\"0\" ykt=\"0\" hide=\"0\"/></FidID>"
                  "<FidID npes=\"1\" nres=\"2\" nzp=\"3\" nfid=\"5\">"
                  "<Node x=\"5\" y=\"5\" w=\"5\" h=\"5\" key=\"5\" xkt=\"0\" ykt=\"0\" hide=\"0\"/></FidID>"
                  "<FidID npes=\"1\" nres=\"2\" nzp=\"3\" nfid=\"4\" background-color=\"second\">"
                  "<Node x=\"2\" y=\"2\" w=\"2\" h=\"2\" key=\"2\" xkt=\"0\" ykt=\"0\" hide=\"0\"/></FidID>"
                  "</r>");
    // Feeder 4 occurs twice with another block between. The reader takes the first occurrence and
    // must not merge in the node of the second.
    setFeeder("1", "2", "3", "4");
    ReadSxem r;
    QCOMPARE(r.m_BgColor, QString("first"));
    QCOMPARE(r.m_Nodes.size(), 1);
    QCOMPARE(r.m_Nodes[0][sx::NKey], QString("1"));

    QVERIFY(saveSxemaXML(scheme("4", "new")));
    const QStringList els = elements(env.readFile("sxemafid.xml"));
    // Saving replaces every block with the matching identity and keeps the count and positions.
    // Both copies of feeder 4 now carry the new colour, and feeder 5 still stands between them.
    QCOMPARE(els.filter(QRegularExpression("^FidID")),
             (QStringList{"FidID npes=1 nres=2 nzp=3 nfid=4 background-color=rgb(1,2,3)",
                          "FidID npes=1 nres=2 nzp=3 nfid=5",
                          "FidID npes=1 nres=2 nzp=3 nfid=4 background-color=rgb(1,2,3)"}));
}

void TstSxemaFile::readerPlacesByNameAndTrims()
{
    TestEnv env;
    env.writeFile("sxemafid.xml", kHandMade);
    setFeeder("1", "1", "1", "1");
    ReadSxem r;
    QCOMPARE(r.m_BgColor, QString("rgb(9,9,9)"));
    // Cells are placed by attribute name: the blanks around 10 are trimmed, the unknown attribute
    // extra is dropped, and the missing hide leaves an empty cell, so the row still has eight.
    QCOMPARE(r.m_Nodes, (TableRows{{"10", "20", "25", "8", "0", "0", "0", ""}}));
    QCOMPARE(r.m_Lines, (TableRows{{"1,2 3,4", "7", "0", "0", "0"}}));
    QVERIFY(r.m_Transfs.isEmpty());

    setFeeder("1", "1", "1", "2");
    ReadSxem r2;
    QCOMPARE(r2.m_BgColor, QString("RGB(255,255,255)"));  // no background-color
    QCOMPARE(r2.m_Transfs.size(), 1);
    QCOMPARE(r2.m_Nodes[0], (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));

    // attributes in another order give another key list: no match
    setFeeder("1", "1", "1", "3");
    QVERIFY(ReadSxem().m_Nodes.isEmpty());

    // blanks are not written back
    QVERIFY(saveSxemaXML(scheme("8", "a")));
    QVERIFY(env.readFile("sxemafid.xml").contains("<Node x=\"10\" y=\"20\""));
}

void TstSxemaFile::readerNoMatchOrNoFile()
{
    TestEnv env;
    setFeeder("1", "1", "1", "1");
    ReadSxem missing;
    QVERIFY(missing.m_Nodes.isEmpty());
    // A file that does not exist gives its own status, apart from Incomplete, and like a miss in
    // an existing file it raises no notice.
    QCOMPARE(missing.m_Status, TableRead::Missing);
    QCOMPARE(missing.m_BgColor, QString("RGB(255,255,255)"));
    env.writeFile("sxemafid.xml", kHandMade);
    setFeeder("1", "1", "1", "77");
    ReadSxem none;
    QVERIFY(none.m_Nodes.isEmpty());
    QCOMPARE(none.m_BgColor, QString("RGB(255,255,255)"));
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstSxemaFile::readerStopsAtXmlError()
{
    TestEnv env;
    env.writeFile("sxemafid.xml",
                  "<?xml version=\"1.0\"?><r>"
                  "<FidID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"1\">"
                  "<Node x=\"1\" y=\"1\" w=\"1\" h=\"1\" key=\"1\" xkt=\"0\" ykt=\"0\" hide=\"0\"/>"
                  "<Node x=\"2\" <broken");
    setFeeder("1", "1", "1", "1");
    ReadSxem r;
    // The row completed before the error is kept and the half-written one is dropped. Unlike a
    // block that closed before the damage, this one never reached its end tag, hence Incomplete.
    QCOMPARE(r.m_Nodes.size(), 1);
    QCOMPARE(r.m_Status, TableRead::Incomplete);
}

void TstSxemaFile::foreignAttributeOrderIsKept()
{
    TestEnv env;
    env.writeFile("sxemafid.xml", kHandMade);
    QVERIFY(saveSxemaXML(scheme("8", "a")));
    // the block written nfid first keeps its names, not npes="3"
    const QStringList els = elements(env.readFile("sxemafid.xml"));
    // Pairing values with the standard order of names would turn 3, 1, 1, 1 into npes 3 and nfid
    // 1, a different feeder. Blocks therefore carry their own attribute names through a rewrite.
    QVERIFY(els.contains("FidID nfid=3 npes=1 nres=1 nzp=1 background-color=rgb(4,4,4)"));
    QVERIFY(els.contains("FidID npes=1 nres=1 nzp=1 nfid=2"));
    QCOMPARE(els.filter(QRegularExpression("^FidID")).size(), 4);
}

void TstSxemaFile::lineSchemes()
{
    TestEnv env;
    SxemaLin a;
    // A line scheme has five identity values, with nlin fifth, and the colour moves to index 5.
    a.m_Key = QStringList{"1", "2", "3", "4", "5", "rgb(0,0,255)"};
    a.m_Nodes = {{"10", "98", "5", "5", "0", "0", "0", "0"}, {"130", "98", "5", "5", "1", "0", "0", "0"}};
    a.m_Lines = {{"12.0,99.0 132.0,99.0", "11", "0", "0", "0"}};
    QVERIFY(saveSxema04(a));
    SxemaLin b = a;
    // Changing nlin from 5 to 6 makes this another scheme, so the save appends a block where the
    // same nlin would have replaced one.
    b.m_Key[4] = "6";
    b.m_Key[5] = "RGB(1,1,1)";
    QVERIFY(saveSxema04(b));
    a.m_Nodes.removeLast();
    QVERIFY(saveSxema04(a));  // replaces line 5, keeps line 6

    const QStringList els = elements(env.readFile("sxema04.xml"));
    QCOMPARE(els,
             (QStringList{"lines_sxemes modeling_authority=TAVIR",
                          "LinID npes=1 nres=2 nzp=3 nfid=4 nlin=5 background-color=rgb(0,0,255)",
                          "Node x=10 y=98 w=5 h=5 key=0 xkt=0 ykt=0 hide=0",
                          "Line points=12.0,99.0 132.0,99.0 key=11 xkt=0 ykt=0 hide=0",
                          "LinID npes=1 nres=2 nzp=3 nfid=4 nlin=6 background-color=RGB(1,1,1)",
                          "Node x=10 y=98 w=5 h=5 key=0 xkt=0 ykt=0 hide=0",
                          "Node x=130 y=98 w=5 h=5 key=1 xkt=0 ykt=0 hide=0",
                          "Line points=12.0,99.0 132.0,99.0 key=11 xkt=0 ykt=0 hide=0"}));
    QVERIFY(QFile::exists(env.path("sxema04.bak")));

    setFeeder("1", "2", "3", "4", "6");
    ReadSxem04 r;
    QCOMPARE(r.m_BgColor, QString("RGB(1,1,1)"));  // never the nlin value
    QCOMPARE(r.m_Nodes, b.m_Nodes);
    QCOMPARE(r.m_Lines, b.m_Lines);
    setFeeder("1", "2", "3", "4", "7");
    QVERIFY(ReadSxem04().m_Nodes.isEmpty());
    // a feeder file is not a line file
    setFeeder("1", "2", "3", "4");
    QVERIFY(ReadSxem().m_Nodes.isEmpty());

    // a damaged line file is not written back either
    QByteArray damaged = env.readFile("sxema04.xml");
    // The 30 bytes removed include the whole root end tag, so the remaining document is cut off.
    damaged.chop(30);
    env.writeFile("sxema04.xml", damaged);
    const QByteArray bak = env.readFile("sxema04.bak");
    env.ui.clear();
    QVERIFY(!saveSxema04(b));
    QCOMPARE(env.readFile("sxema04.xml"), damaged);
    QCOMPARE(env.readFile("sxema04.bak"), bak);
    QVERIFY(env.ui.has("notice", "Схема не сохранена: файл схем " + env.path("sxema04.xml")
                                     + " поврежден ("));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
}

namespace {

// Renders blocks as one string so that a failed QCOMPARE shows what differs. The bar before each
// table keeps a row that landed in the wrong table from looking the same.
QString describe(const QVector<SxemaBlock> &blocks)
{
    QStringList out;
    for (const SxemaBlock &b : blocks) {
        out << "[" + b.keyNames.join(",") + "=" + b.key.join(",") + "]";
        for (const TableRows *rows : {&b.nodes, &b.lines, &b.transfs}) {
            out << "|";
            for (const QStringList &r : *rows)
                out << "(" + r.join(";") + ")";
        }
    }
    return out.join(' ');
}

// Both readers on one document: same blocks, same error state, same block
// of every key.
void compareReaders(const QByteArray &doc, const SxemaKind &kind)
{
    QString fastError, refError;
    // The last argument selects the implementation: true for the fast one, false for the
    // reference.
    const QVector<SxemaBlock> fast = parseSxemaBlocks(doc, kind, &fastError, true);
    const QVector<SxemaBlock> ref = parseSxemaBlocks(doc, kind, &refError, false);
    QCOMPARE(describe(fast), describe(ref));
    QCOMPARE(fastError, refError);
    for (const QString &nfid : QStringList{"1", "2", "3", "9"}) {
        // The fifth value has a different role in each kind: the colour for feeders, which does
        // not affect the match, and nlin for lines, which does. Feeder 9 is there to exercise the
        // case without a match.
        const QStringList key{"1", "2", "3", nfid, "1"};
        bool fastFound = false, refFound = false;
        QString fe, re;
        const SxemaBlock a = findSxemaBlock(doc, kind, key, &fastFound, &fe, true);
        const SxemaBlock b = findSxemaBlock(doc, kind, key, &refFound, &re, false);
        QCOMPARE(fastFound, refFound);
        QCOMPARE(describe({a}), describe({b}));
        // For the search only the presence of an error is compared. The full parse above compares
        // the error texts themselves.
        QCOMPARE(fe.isEmpty(), re.isEmpty());
    }
}

} // namespace

void TstSxemaFile::fastReaderMatchesReference_data()
{
    QTest::addColumn<QByteArray>("doc");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Both references in the node key stand for the same letter, since hexadecimal 41F is 1055.
    // The line covers whitespace: XML turns a literal newline in an attribute value into a space,
    // while one written as &#10; stays a newline.
    const QByteArray block = "<FidID npes=\"1\" nres=\"2\" nzp=\"3\" nfid=\"1\">"
                             "<Node x=\" a&amp;b \" key=\"&#1055;&#x41f;\"/>"
                             "<Line points=\"1,1\n2,2\" key=\"a&#10;b\"/></FidID>";
    QTest::newRow("plain") << head + "<r>" + block + "</r>";
    QTest::newRow("no declaration") << "<r>" + block + "</r>";
    QTest::newRow("bom") << "\xEF\xBB\xBF" + head + "<r>" + block + "</r>";
    QTest::newRow("single quotes") << QByteArray("<r><FidID npes='1' nres='2' nzp='3' nfid='1'><Node x='\"'/></FidID></r>");
    QTest::newRow("comment") << head + "<!-- c --><r>" + block + "</r>";
    QTest::newRow("text") << head + "<r>x" + block + "</r>";
    QTest::newRow("cdata") << head + "<r>" + block + "<![CDATA[x]]></r>";
    QTest::newRow("doctype") << "<!DOCTYPE r>" + head + "<r>" + block + "</r>";
    QTest::newRow("latin1") << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + block + "</r>";
    QTest::newRow("standalone") << "<?xml version=\"1.0\" standalone=\"yes\"?><r>" + block + "</r>";
    QTest::newRow("bad declaration") << "<?xml version=\"1.0\" encodXng=\"UTF-8\"?><r>" + block + "</r>";
    QTest::newRow("version 1.1") << "<?xml version=\"1.1\"?><r>" + block + "</r>";
    QTest::newRow("unknown entity") << head + "<r><FidID npes=\"&foo;\"><Node x=\"1\"/></FidID></r>";
    QTest::newRow("control char") << head + "<r><FidID npes=\"1\x01\"><Node x=\"1\"/></FidID></r>";
    QTest::newRow("control char ref") << head + "<r><FidID npes=\"&#1;\"><Node x=\"1\"/></FidID></r>";
    QTest::newRow("bad utf8") << head + "<r><FidID npes=\"\xC3\x28\"><Node x=\"1\"/></FidID></r>";
    QTest::newRow("lt in value") << head + "<r><FidID npes=\"<\"><Node x=\"1\"/></FidID></r>";
    QTest::newRow("double attribute") << head + "<r><FidID npes=\"1\" npes=\"2\"><Node x=\"1\"/></FidID></r>";
    QTest::newRow("no blank") << head + "<r><FidID npes=\"1\"nres=\"2\"><Node x=\"1\"/></FidID></r>";
    QTest::newRow("mismatch") << head + "<r>" + block + "</s>";
    QTest::newRow("two roots") << head + "<r>" + block + "</r><r/>";
    QTest::newRow("truncated") << head + "<r>" + block;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cyrillic name") << head + "<корень>" + block + "</корень>";
    QTest::newRow("rows before block") << head + "<r><Node x=\"5\"/>" + block + "</r>";
    QTest::newRow("nested deeper") << head + "<r><g><FidID npes=\"1\" nres=\"2\" nzp=\"3\" nfid=\"2\"><x><Transf key=\"t\"/></x></FidID></g></r>";
    QTest::newRow("line file") << head + "<r><LinID npes=\"1\"/><Node x=\"1\"/><Transf x=\"1\"/></r>";
    // The explicit length keeps the text from ending at the NUL: 19 bytes up to the closing quote,
    // the NUL itself and two for the end of the declaration give 22.
    QTest::newRow("NUL in declaration")
        << QByteArray("<?xml version=\"1.0\"\0?>", 22) + "<r>" + block + "</r>";
    // The literal is split before the digit 1 because a hex escape takes in all hex digits that
    // follow it, and 1 would be read as part of the last byte.
    QTest::newRow("U+FEFF starts a value")
        << head + "<r><FidID npes=\"\xEF\xBB\xBF" "1\" nres=\"2\" nzp=\"3\" nfid=\"1\">"
                  "<Node x=\"\xEF\xBB\xBF\" key=\"&#xFEFF;k\"/></FidID></r>";
}

void TstSxemaFile::fastReaderMatchesReference()
{
    QFETCH(QByteArray, doc);
    compareReaders(doc, sxemaFidKind());
    // Each document is read as both kinds, so most rows also check that the two readers agree on a
    // document without a block of the requested kind.
    compareReaders(doc, sxemaLinKind());
}

void TstSxemaFile::fastReaderOnRandomDocuments()
{
    // The fixed seed repeats the same sequence on each run, so a failing document can be
    // reproduced.
    QRandomGenerator rng(7);
    const QStringList pieces{"1", "2", "3", " 4 ", "a&b", "<x>", "\"q\"", "'", "\t", "\n", "к", "",
                             "1,2 3,4", "rgb(1,2,3)", "\r\n", "&amp;", "\xe2\x82\xac",
                             "\xef\xbb\xbf"};
    auto text = [&]() {
        QString s;
        const int n = int(rng.bounded(3));
        for (int i = 0; i < n; ++i)
            s += pieces[int(rng.bounded(pieces.size()))];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        QVector<SxemaBlock> blocks;
        const int nb = int(rng.bounded(4));
        for (int b = 0; b < nb; ++b) {
            SxemaBlock blk;
            // Takes three to five of the key names, and the values are cut to the same length.
            // With three names the block has no nfid, which tests identities that are incomplete.
            blk.keyNames = attrSxFidKey.mid(0, 3 + int(rng.bounded(3)));
            blk.key = QStringList{"1", "2", "3", QString::number(1 + rng.bounded(3)), text()}.mid(0, blk.keyNames.size());
            for (int i = int(rng.bounded(3)); i > 0; --i)
                blk.nodes.append({text(), text(), "1", "2", text(), "0", "0", text()});
            for (int i = int(rng.bounded(3)); i > 0; --i)
                blk.lines.append({text(), text(), "0", "0", "0"});
            for (int i = int(rng.bounded(2)); i > 0; --i)
                blk.transfs.append({text(), "1", "2", "3", text(), "0", "0", "0", "0"});
            blocks.append(blk);
        }
        QByteArray doc = sxemaXmlBytes(blocks, sxemaFidKind());
        // damage some of them
        switch (rng.bounded(6)) {
        case 0:
            // The upper bound is exclusive, so adding 1 allows the full length too; the result
            // ranges from an empty document to an uncut one.
            doc.truncate(int(rng.bounded(doc.size() + 1)));
            break;
        case 1:
            doc.insert(int(rng.bounded(doc.size() + 1)), "<!--c-->");
            break;
        case 2:
            doc[int(rng.bounded(doc.size()))] = char(rng.bounded(256));
            break;
        default:
            break;
        }
        compareReaders(doc, sxemaFidKind());
        // A failing QCOMPARE inside compareReaders only returns from that helper. Without this
        // check the loop would run on and the document at fault would not be printed.
        if (QTest::currentTestFailed()) {
            qWarning() << doc;
            return;
        }
    }
}

void TstSxemaFile::fastWriterMatchesReference()
{
    QRandomGenerator rng(5);
    // Besides characters that need escaping, the pieces include two that XML 1.0 forbids, U+0001
    // and U+FFFF, and one beyond the basic plane that takes two UTF-16 units in a QString.
    const QStringList pieces{"1", " 4 ", "a&b", "<x>", "\"q\"", "'", "\t", "\n", "\r", "к", "",
                             "\x01", "\xef\xbf\xbf", "\xf0\x9f\x98\x80", "\xe2\x82\xac", ">"};
    auto text = [&]() {
        QString s;
        const int n = int(rng.bounded(3));
        for (int i = 0; i < n; ++i)
            s += pieces[int(rng.bounded(pieces.size()))];
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        QVector<SxemaBlock> blocks;
        for (int b = int(rng.bounded(4)); b > 0; --b) {
            SxemaBlock blk;
            blk.keyNames = attrSxLinKey.mid(0, int(rng.bounded(7)));
            // About one key value in four is random text and the others are their own index, so
            // key attributes go through escaping as well.
            for (int i = 0; i < blk.keyNames.size(); ++i)
                blk.key << (rng.bounded(4) ? QString::number(i) : text());
            // Rows are cut to between zero and eight cells; bounds 8 and 9 both leave the full
            // row. The two writers must agree on short rows too.
            for (int i = int(rng.bounded(3)); i > 0; --i)
                blk.nodes.append(QStringList{text(), "1", "2", "3", "4", "5", "6", "7"}.mid(0, int(rng.bounded(10))));
            for (int i = int(rng.bounded(3)); i > 0; --i)
                blk.lines.append({text(), text(), "0", "0", "0"});
            for (int i = int(rng.bounded(2)); i > 0; --i)
                blk.transfs.append({text(), "1", "2", "3", "4", "0", "0", "0", "0"});
            blocks.append(blk);
        }
        for (const SxemaKind *kind : {&sxemaFidKind(), &sxemaLinKind()}) {
            // both within one second, so that the time stamps agree
            QByteArray a, b;
            do {
                const QString stamp = nowStamp();
                a = sxemaXmlBytes(blocks, *kind, true);
                b = sxemaXmlBytes(blocks, *kind, false);
                // If the clock moved on to the next second between the two stamps, the results may
                // differ in their created attribute alone, so both are written again.
                if (nowStamp() == stamp)
                    break;
            } while (true);
            QCOMPARE(a, b);
        }
    }
}

void TstSxemaFile::textXmlCannotCarryIsReplaced()
{
    // a lone surrogate used to garble every element written after it
    TestEnv env;
    setFeeder("1", "2", "3", "1");
    SxemaFid s = scheme("1", "a");
    // A high surrogate without its partner is not a valid character and has no UTF-8 form.
    s.m_Lines[0][1] = QString("k") + QChar(0xD83D);
    s.m_Nodes[0][7] = QString(QChar(1));
    QVERIFY(saveSxemaXML(s));
    // Saving another feeder makes the writer read the first block back and write it again, so the
    // replaced text must survive a full round trip.
    QVERIFY(saveSxemaXML(scheme("2", "b")));
    const ReadSxem back;
    QCOMPARE(back.m_Status, TableRead::Complete);
    QCOMPARE(back.m_Nodes.size(), 2);
    // Each unusable character becomes U+FFFD and the text around it stays: k plus the surrogate
    // comes back as k plus U+FFFD. Using value() gives an empty string if the row is missing, so
    // the comparison fails without an out-of-range access.
    QCOMPARE(back.m_Lines.value(0).value(1), QString("k") + QChar(0xFFFD));
    QCOMPARE(back.m_Nodes[0][7], QString(QChar(0xFFFD)));
    QCOMPARE(back.m_Transfs.size(), 1);
    setFeeder("1", "2", "3", "2");
    QCOMPARE(ReadSxem().m_Transfs.size(), 1);
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file
// has to be included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstSxemaFile)
#include "tst_sxemafile.moc"
