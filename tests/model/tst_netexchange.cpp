/*
 * Checks that a network model kept as a set of XML table files can be packed into one model file
 * with CreateNet and unpacked again with LoadNet. The usual path is to write a known model into
 * the tables, save it, overwrite the tables with another model, load, and compare. The two calls
 * report in opposite ways: CreateNet returns true on success, LoadNet returns false. Models are
 * vectors indexed in netTables() order, so a bare number such as back[7] means a position in that
 * list. A test creates its TestEnv before it touches tables, because the helpers use bare table
 * names and expect the files in that folder.
 */
#include "NetExchange.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "XmlGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Fills a short row with empty strings up to n values, so that it compares equal to a row read
// back with every attribute present. A row that already has n or more values is returned
// unchanged.
QStringList pad(QStringList r, int n)
{
    while (r.size() < n)
        r << QString();
    return r;
}

// A small model: every table has rows, with values that need escaping.
QVector<TableRows> sampleModel()
{
    // The lists below are matched to netTables() by position alone. A table added or moved there
    // needs the same change here, otherwise raw[t] takes the wrong rows or runs past the end.
    const QVector<NetTable> &defs = netTables();
    const QVector<QVector<QStringList>> raw{
        {{"1", "ПЭС \"Северная\""}, {"2", "A & B"}},
        {{"1", "1", "РЭС <1>", "д-1", "1", "-5.5"}},
        {{"1", "1", "1", "ЦП-1", "", "1200.5", "0.4", "10"}},
        {{"1", "1", "1", "1", "Ф-1", "", "0", "350"}, {"1", "1", "1", "2", "Ф-2"}},
        {{"1", "1", "1", "1", "уч", "", "0", "1", "1", "АС-50", "0.5"}},
        {{"1", "1", "1", "1", "1", "Л-1", "ТП-1", "1"}},
        {{"1", "1", "1", "1", "1", "с-1", "0", "1", "А-35"}},
        {{"АС-50", "50", "0", "0.603", "0.392"}},
        {{"ТМ-250", "250", "5.78", "17.1", "0.74"}},
    };
    QVector<TableRows> out;
    for (int t = 0; t < defs.size(); ++t) {
        TableRows rows;
        for (const QStringList &r : raw[t])
            rows << pad(r, defs[t].attrs.size());
        out << rows;
    }
    return out;
}

// Needs one entry per table in model. A failing QVERIFY normally leaves only this helper: the
// failure is recorded, but the calling test goes on.
void writeModel(const QVector<TableRows> &model)
{
    const QVector<NetTable> &defs = netTables();
    for (int t = 0; t < defs.size(); ++t)
        QVERIFY(saveShablonXML(defs[t].base, defs[t].attrs, defs[t].rowElem, defs[t].rootElem,
                               model[t], true));
}

QVector<TableRows> readModel()
{
    QVector<TableRows> out;
    for (const NetTable &d : netTables())
        out << ReadShablonXML(d.base, d.attrs, d.rowElem);
    return out;
}

// Raw bytes rather than parsed rows, so that a "tables unchanged" check also notices a file
// rewritten with equal rows but different text.
QVector<QByteArray> tableFiles(const TestEnv &env)
{
    QVector<QByteArray> out;
    for (const NetTable &d : netTables())
        out << env.readFile(d.base + ".xml");
    return out;
}

// Another model to be replaced by a load.
QVector<TableRows> otherModel()
{
    // One row per table. The word "старое" occurs nowhere in sampleModel(), so finding it in a
    // file shows which of the two models that file came from.
    QVector<TableRows> out;
    for (const NetTable &d : netTables())
        out << TableRows{pad({"9", "старое"}, d.attrs.size())};
    return out;
}

} // namespace

// Qt Test runs the private slots as separate tests in the order declared. Each has its own
// TestEnv, so none relies on files left by another.
class TstNetExchange : public QObject
{
    Q_OBJECT
private slots:
    void fileLayout();
    void roundTripOfAllTables();
    void modelWithoutLinesGetsEmptyRows();
    void lenientReading();
    void emptySections();
    void missingFile();
    void damagedFileChangesNothing();
    void fileWithoutEnterprisesIsRefused();
    void failedTableWriteRestoresTables();
    void failedSaveIsReported();
    void modelBeyondTheReaderRefused();
    void incompleteTableIsNotSaved();
    void demoRoundTrip();
    void longCopyKeepsTheWaitingWindowGoing();
};

void TstNetExchange::fileLayout()
{
    TestEnv env;
    writeModel(sampleModel());
    QVERIFY(CreateNet(env.path("model.xml")));
    QCOMPARE(env.ui.texts("notice"), QStringList{"Модель сети сохранена"});
    const QString text = QString::fromUtf8(env.readFile("model.xml"));
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Net10 created=\""));
    QVERIFY(QRegularExpression("<Net10 created=\"\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\" "
                               "modeling_authority=\"TAVIR\">\n")
                .match(text)
                .hasMatch());
    QVERIFY(text.contains("\n  <net10_PES>\n    <PES npes=\"1\" name=\"ПЭС &quot;Северная&quot;\"/>"));
    // sections in order; an empty value is written as an attribute too
    int at = 0;
    // The names include the closing bracket, so an empty section written as <name/> would not
    // match; this works because sampleModel() has rows for every table.
    for (const char *s : {"<net10_PES>", "<net10_RES>", "<net10_ZP>", "<net10_fider>",
                          "<net10_uch_fid>", "<net10_fid04>", "<net10_uch_04>",
                          "<katalog_wire10>", "<katalog_tr10>"}) {
        // Searching from the previous hit makes the order count: a section that is missing (-1) or
        // stands earlier fails the check.
        const int next = text.indexOf(s, at);
        QVERIFY2(next > at, s);
        at = next;
    }
    QVERIFY(text.contains("<FIDER npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"2\" name=\"Ф-2\" dnfid=\"\""));
    // saving twice leaves the later file only
    writeModel(otherModel());
    QVERIFY(CreateNet(env.path("model.xml")));
    QVERIFY(env.readFile("model.xml").contains("старое"));
    QVERIFY(!env.readFile("model.xml").contains("Северная"));
}

void TstNetExchange::roundTripOfAllTables()
{
    TestEnv env;
    const QVector<TableRows> model = sampleModel();
    writeModel(model);
    QDir().mkpath(env.path("net"));
    QVERIFY(CreateNet(env.path("net/m.xml")));
    // Without this overwrite the comparison after loading would pass even if LoadNet wrote
    // nothing.
    writeModel(otherModel());
    // Drops the notice of the successful save, so the count below concerns the load alone.
    env.ui.clear();
    QCOMPARE(LoadNet(env.path("net/m.xml")), false);
    QCOMPARE(env.ui.count("notice"), 0);
    QCOMPARE(readModel(), model);
    // each table file carries its own root, not the section name
    for (const NetTable &d : netTables()) {
        QVERIFY2(env.readFile(d.base + ".xml").contains("\n<" + d.rootElem.toUtf8() + " created="),
                 qPrintable(d.base));
        // The backup must hold the model that was there just before the load. A second write of
        // the same table during one load would push it out.
        QVERIFY(env.readFile(d.base + ".bak").contains("старое"));
    }
}

void TstNetExchange::modelWithoutLinesGetsEmptyRows()
{
    TestEnv env;
    QVector<TableRows> model = sampleModel();
    model[5].clear();
    model[6].clear();
    writeModel(model);
    QVERIFY(CreateNet(env.path("m.xml")));
    QVERIFY(env.readFile("m.xml").contains("<net10_fid04/>"));
    QCOMPARE(LoadNet(env.path("m.xml")), false);
    const QVector<TableRows> back = readModel();
    // A section that is present but empty comes back here as one row of empty values, not as zero
    // rows.
    QCOMPARE(back[5], TableRows{pad({}, attrFid04.size())});
    QCOMPARE(back[6], TableRows{pad({}, attrUch04.size())});
    QCOMPARE(back.mid(0, 5), model.mid(0, 5));
}

void TstNetExchange::lenientReading()
{
    TestEnv env;
    writeModel(otherModel());
    // The row's element name decides its table: PES is found inside the RES section and RES
    // outside any section. The root name, the attribute order and the unknown color attribute do
    // not matter, and spaces around a value are trimmed.
    env.writeFile("m.xml", "<?xml version=\"1.0\"?>\n<Other>\n"
                           "<net10_RES><PES name=\" ПЭС-1 \" npes=\"1\" color=\"red\"/></net10_RES>\n"
                           "<RES npes=\"1\" nres=\"1\"/>\n"
                           "<net10_PES><ZP nzp=\"3\"/></net10_PES>\n"
                           "</Other>\n");
    QCOMPARE(LoadNet(env.path("m.xml")), false);
    const QVector<TableRows> back = readModel();
    QCOMPARE(back[0], (TableRows{{"1", "ПЭС-1"}}));
    QCOMPARE(back[1], (TableRows{pad({"1", "1"}, attrRES.size())}));
    // Attributes absent from the element become empty strings, so nzp still lands in the third
    // place.
    QCOMPARE(back[2], (TableRows{pad({"", "", "3"}, attrZP.size())}));
}

void TstNetExchange::emptySections()
{
    TestEnv env;
    writeModel(otherModel());
    env.writeFile("m.xml", "<Net10><net10_PES><PES npes=\"1\" name=\"П\"/></net10_PES>"
                           "<net10_RES/><katalog_wire10/></Net10>");
    QCOMPARE(LoadNet(env.path("m.xml")), false);
    const QVector<TableRows> back = readModel();
    // object tables follow the file, also when it has no rows for them
    QCOMPARE(back[0], (TableRows{{"1", "П"}}));
    // Table 1 has an empty section in the file and tables 2 to 4 have none; both cases must clear
    // the old row.
    for (int t = 1; t <= 4; ++t)
        QVERIFY(back[t].isEmpty());
    // a model without reference books keeps the books in place
    QCOMPARE(back[7], otherModel()[7]);
    QCOMPARE(back[8], otherModel()[8]);
    // One notice for each reference book left in place, whether its section is empty (wires) or
    // absent (transformers).
    QCOMPARE(env.ui.texts("notice"),
             (QStringList{"Пустая таблица -kat_lin", "Пустая таблица -kat_tr"}));
}

void TstNetExchange::missingFile()
{
    TestEnv env;
    writeModel(otherModel());
    // Taken before the first attempt and compared after the second, so it covers both refused
    // paths.
    const QVector<QByteArray> files = tableFiles(env);
    QCOMPARE(LoadNet(env.path("net/нет.xml")), true);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + env.path("net/нет.xml")});
    QCOMPARE(LoadNet(env.path("")), true);  // a folder is no model file
    QCOMPARE(tableFiles(env), files);
}

void TstNetExchange::damagedFileChangesNothing()
{
    TestEnv env;
    writeModel(sampleModel());
    QVERIFY(CreateNet(env.path("m.xml")));
    QByteArray data = env.readFile("m.xml");
    // The section tag is 15 bytes long, so the cut falls 25 bytes after it. The sections before it
    // are complete, and a load that wrote tables while still reading would already have replaced
    // some.
    data.truncate(data.indexOf("<net10_uch_fid>") + 40);
    env.writeFile("m.xml", data);
    writeModel(otherModel());
    const QVector<QByteArray> files = tableFiles(env);
    env.ui.clear();
    QCOMPARE(LoadNet(env.path("m.xml")), true);
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.texts("notice")[0].startsWith("Файл модели сети поврежден, модель не загружена -"));
    QCOMPARE(tableFiles(env), files);
    env.writeFile("empty.xml", "");
    QCOMPARE(LoadNet(env.path("empty.xml")), true);
    QCOMPARE(tableFiles(env), files);
}

void TstNetExchange::fileWithoutEnterprisesIsRefused()
{
    TestEnv env;
    writeModel(otherModel());
    const QVector<QByteArray> files = tableFiles(env);
    // A RES row alone is not enough: with no PES row the load is refused and the tables keep their
    // contents.
    env.writeFile("m.xml", "<Net10><net10_PES/><net10_RES><RES npes=\"1\" nres=\"1\"/></net10_RES></Net10>");
    QCOMPARE(LoadNet(env.path("m.xml")), true);
    QVERIFY(env.ui.has("notice", "В файле нет данных о сети"));
    QCOMPARE(tableFiles(env), files);
}

void TstNetExchange::failedTableWriteRestoresTables()
{
    TestEnv env;
    QVector<TableRows> model = sampleModel();
    // The extra rows make table 4 far larger than the ones before it, so the write fails midway,
    // after smaller tables could already have been replaced.
    for (int i = 0; i < 300; ++i)
        model[4] << pad({"1", "1", "1", "1", "участок " + QString::number(i)}, attrUchFid.size());
    writeModel(model);
    QVERIFY(CreateNet(env.path("m.xml")));
    writeModel(otherModel());
    const QVector<QByteArray> files = tableFiles(env);
    const qint64 sections = model[4].size() * 200;  // well below the new uch_fid file
    bool rc;
    {
        // With 301 rows the limit is 301 * 200 / 4 = 15050 bytes, about 50 per row. The small
        // tables fit below it, uch_fid does not. The model file was made earlier and is not
        // affected.
        FileSizeLimit limit(sections / 4);
        rc = LoadNet(env.path("m.xml"));
    }
    // Checked after the block, so that the limit no longer applies when results are compared.
    QCOMPARE(rc, true);
    QVERIFY(env.ui.has("notice", "Невозможно создать файл " + env.path("uch_fid.xml")));
    QVERIFY(env.ui.has("notice", "Модель сети не загружена. Таблицы оставлены без изменений"));
    QCOMPARE(tableFiles(env), files);
}

void TstNetExchange::failedSaveIsReported()
{
    TestEnv env;
    QVector<TableRows> model = sampleModel();
    for (int i = 0; i < 300; ++i)
        model[4] << pad({"1", "1", "1", "1", "участок " + QString::number(i)}, attrUchFid.size());
    writeModel(model);
    env.writeFile("m.xml", "previous");
    bool ok;
    {
        // The 300 added names alone take more than 4500 bytes in UTF-8 (15 for "участок " plus the
        // digits), so the model file cannot fit into 4000.
        FileSizeLimit limit(4000);
        ok = CreateNet(env.path("m.xml"));
    }
    QVERIFY(!ok);
    // which file, why, and that it stays as it was
    QCOMPARE(env.ui.count("notice"), 1);
    const QString text = env.ui.texts("notice").first();
    QVERIFY2(text.startsWith("Невозможно создать файл " + env.path("m.xml") + ": ")
                 && text.endsWith(". Файл остался прежним."),
             qPrintable(text));
    QCOMPARE(env.readFile("m.xml"), QByteArray("previous"));
}

void TstNetExchange::modelBeyondTheReaderRefused()
{
    // a model file the readers would refuse is not made: refused before it
    // is built (the tables alone are larger) or before it is written
    TestEnv env;
    writeModel(sampleModel());
    env.writeFile("m.xml", "previous");
    qint64 tables = 0, largest = 0;
    for (const NetTable &t : netTables()) {
        const qint64 size = QFileInfo(env.path(t.base + ".xml")).size();
        tables += size;
        largest = qMax(largest, size);
    }
    QVERIFY(CreateNet(env.path("full.xml")));
    const qint64 file = QFileInfo(env.path("full.xml")).size();
    // With tables - 1 the finished file would still fit, so the refusal has to come from the table
    // sizes. With file - 1 the file itself is one byte too large.
    for (const qint64 bound : {tables - 1, file - 1}) {
        env.ui.clear();
        setXmlMaxFileBytes(bound);
        const bool ok = CreateNet(env.path("m.xml"));
        // Put back before the checks, because a failing QVERIFY returns at once and would leave
        // the small bound in force for later tests.
        setXmlMaxFileBytes(0);
        QVERIFY(!ok);
        QCOMPARE(env.ui.count("notice"), 1);
        const QString text = env.ui.texts("notice").first();
        QVERIFY2(text.startsWith("Невозможно создать файл " + env.path("m.xml") + ": ")
                     && text.contains("программа читает файлы не больше")
                     && text.endsWith(". Файл остался прежним."),
                 qPrintable(text));
        QCOMPARE(env.readFile("m.xml"), QByteArray("previous"));
    }
    // Confirms what the bounds rely on: no single table exceeds either of them, so the refusals
    // are not about reading one table.
    QVERIFY(largest < file && file < tables);
}

void TstNetExchange::incompleteTableIsNotSaved()
{
    TestEnv env;
    writeModel(sampleModel());
    QByteArray broken = env.readFile("fider.xml");
    // Cuts off the end of the document, so the root element is never closed. The notice must name
    // this table, and no model file may appear.
    broken.chop(20);
    env.writeFile("fider.xml", broken);
    QVERIFY(!CreateNet(env.path("m.xml")));
    QVERIFY(!QFile::exists(env.path("m.xml")));
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.has("notice", "Команда не выполнена, ничего не записано:\nФайл "
                                     + env.path("fider.xml") + " прочитан не полностью: "));
}

void TstNetExchange::demoRoundTrip()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("pes.xml")))
        QSKIP("no demo working directory");
    const QVector<TableRows> model = readModel();
    QVERIFY(CreateNet(env.path("demo.xml")));
    QCOMPARE(LoadNet(env.path("demo.xml")), false);
    QCOMPARE(readModel(), model);
    // The exact list also shows that the load added no notice of its own.
    QCOMPARE(env.ui.texts("notice"), QStringList{"Модель сети сохранена"});
}

// The rows of a large table copied into the model file one by one (each is
// indented anew there) tell the waiting window that the command goes on.
void TstNetExchange::longCopyKeepsTheWaitingWindowGoing()
{
    TestEnv env;
    env.copyDemo();
    const TableRows demo = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    // Also guards the loop below, which would never end if there were no rows to append.
    QVERIFY(!demo.isEmpty());
    TableRows rows;
    // Appends whole copies, so the result may pass 20000: 300 demo rows would give 67 copies,
    // 20100 rows.
    while (rows.size() < 20000)
        rows += demo;
    QVERIFY(saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", rows));
    const qint64 bytes = QFileInfo(env.path("uch_fid.xml")).size();
    QDir().mkpath(env.path("net"));
    env.ui.clear();
    QVERIFY(CreateNet(env.path("net/m.xml")));
    // at least once per 64 KB copied
    QVERIFY2(env.ui.waitSteps >= bytes / 65536,
             qPrintable(QString("%1 steps for %2 bytes").arg(env.ui.waitSteps).arg(bytes)));
}

// Runs the tests on a QCoreApplication, without a GUI. The moc output is included below because
// the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TstNetExchange)
#include "tst_netexchange.moc"
