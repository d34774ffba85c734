/*
 * Drives the import of one district from a whole-model file in net/ through the real windows, then
 * reads back the table files, the recorded messages and the object trees. Control runs from the
 * main window's command through the file dialog to the import dialog, where a district must be
 * selected, copied and only then added. Each test has its own TestEnv and writes its input files
 * before it opens a window. Questions are answered from env.ui.answers, filled before the click
 * that raises them; there false means Yes.
 */
#include "CFileDlg.h"
#include "CTreeImport10.h"
#include "CTreeLorva10.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "ui_Lorva10.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QtTest>

// Qt Test runs newEnterpriseNumber() once for each row that newEnterpriseNumber_data() makes; the
// pairing is by the "_data" ending, so the two must be renamed together.
class TstImport : public QObject
{
    Q_OBJECT
private slots:
    void importDistrictOfDemo();
    void secondRequestShowsOpenDialog();
    void copyMatchesBothKeys();
    void newEnterpriseNumber_data();
    void newEnterpriseNumber();
    void districtWithoutSupplyCentres();
    void damagedFileIsNotRead();
    void missingFile();
    void failedWriteChangesNothing();
    void refusedValuesAreListed();
    void ambiguousDistrictsAreNotOffered();
    void rowsWithoutOwnerAreSkipped();
};

namespace {

// The destructor body runs before the member w is destroyed, so the About object is deleted while
// the pointer to it can still be read.
struct Window {
    Lorva10 w;
    Window() { w.show(); }
    ~Window() { delete w.m_pAbout; }
};

// The attribute list is held by pointer to the program's global list, so a column added there is
// followed here.
struct Table {
    const char *base;
    const char *rowElem;
    const QStringList *attrs;
};

// The tests address these tables by position: 0 enterprises, 1 districts, 2 supply centres, 3
// feeders, 4 feeder sections, 5 the 0.4 kV lines. Changing the order breaks those numbers. uch_04
// is left out because the import does not carry it; the tests compare its file directly.
const Table kTables[] = {
    {"pes", "PES", &attrPES},         {"res", "RES", &attrRES},
    {"zentr", "ZP", &attrZP},         {"fider", "FIDER", &attrFid},
    {"uch_fid", "UCH_FID", &attrUchFid}, {"fider04", "FID04", &attrFid04},
};

// Reads from disk at each call, so a result shows what was really written and not what a window
// holds.
TableRows readTable(int t)
{
    return ReadShablonXML(kTables[t].base, *kTables[t].attrs, kTables[t].rowElem);
}

// Rows of one district of a table, with the enterprise key replaced.
TableRows districtRows(const TableRows &rows, const QString &npes, const QString &nres,
                       const QString &newNpes)
{
    // The loop copies each row, so replacing the key leaves the caller's table as it was. A row
    // starting "1,2" with the new key "3" comes out starting "3,2". The order is kept, so the
    // result can be appended to the old rows to form the expected table. With the old and new keys
    // equal it is a plain filter.
    TableRows out;
    for (QStringList row : rows) {
        if (row[0] == npes && row[1] == nres) {
            row[0] = newNpes;
            out.append(row);
        }
    }
    return out;
}

// Opens the import of net/<file> through the main window's command.
CTreeImport10 *openImport(TestEnv &env, Lorva10 &w, const QString &file)
{
    // The command asks whether to go on before it shows the file list; the answer has to be queued
    // first because click() runs the handler at once.
    env.ui.answers = {false};
    w.ui->Model_Add->click();
    CFileDlg *dlg = w.m_pFileDlg;
    const QList<QListWidgetItem *> found = dlg->FileList->findItems(file, Qt::MatchExactly);
    // Exactly one entry must match. Otherwise null is returned, which the callers catch with
    // QVERIFY before using the dialog.
    if (found.size() != 1)
        return nullptr;
    dlg->FileList->setCurrentItem(found.first());
    dlg->OKButt->click();
    // The main window's own pointer, not a new object for the caller to delete. It becomes null
    // once the dialog is destroyed.
    return w.m_pImport;
}

// Takes positions in the tree, not keys: (0, 1) is the second district under the first enterprise,
// whatever their numbers are. Making it current is what lets the dialog enable copying.
void selectDistrict(CTreeImport10 *dlg, int pes, int res)
{
    QStandardItemModel *model = dlg->itemModel();
    const QModelIndex index = model->index(res, 0, model->index(pes, 0));
    dlg->TreeView->setCurrentIndex(index);
}

// Copies and adds the district, answering Yes to the copy question.
void copyAndAdd(TestEnv &env, CTreeImport10 *dlg, int pes, int res)
{
    // The order is fixed: selecting a district disables the addition, and a successful copy
    // enables it. If the copy is refused, the click on AddButton does nothing, since Qt ignores
    // click() on a disabled button.
    selectDistrict(dlg, pes, res);
    env.ui.answers = {false};
    dlg->CopyButton->click();
    dlg->AddButton->click();
}

// Wraps the given row elements in the root element of a whole-model file. The bytes are UTF-8, as
// the declaration says, so Cyrillic names can be used in the body.
QByteArray netFile(const QString &body)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Net10>" + body + "</Net10>\n").toUtf8();
}

} // namespace

void TstImport::importDistrictOfDemo()
{
    TestEnv env;
    env.copyDemo();
    QVERIFY(QDir().mkpath(env.path("net")));
    QVERIFY(CreateNet(env.path("net/other.xml")));
    // Taken before the import, because the expected tables are the old rows plus the district's
    // rows under a new key.
    TableRows before[6];
    for (int t = 0; t < 6; ++t)
        before[t] = readTable(t);
    const QByteArray uch04 = env.readFile("uch_04.xml");
    QCOMPARE(before[0].size(), 1);

    Window win;
    // Cleared so that events[0] below is the first message raised by the import command.
    env.ui.clear();
    CTreeImport10 *dlg = openImport(env, win.w, "other.xml");
    QVERIFY(dlg);
    QVERIFY(dlg->isVisible());
    QVERIFY(!win.w.m_pFileDlg->isVisible());
    QCOMPARE(env.ui.events[0].text, QString("Выберите файл с данными для добавления в папке net. Продолжить?"));
    QCOMPARE(env.ui.events[0].title, QString("Добавление данных"));

    // enterprises and their districts only
    QStandardItemModel *model = dlg->itemModel();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->item(0, 0)->text(), before[0][0][1]);
    QCOMPARE(model->item(0, 0)->rowCount(), 2);
    QCOMPARE(model->item(0, 0)->child(1, 0)->text(), QString("Заречный РЭС"));
    // The second column holds the key of the item, enterprise and district joined by a comma. The
    // district has no children in this tree, although the file holds its supply centres.
    QCOMPARE(model->item(0, 0)->child(1, 1)->text(), QString("1,2"));
    QCOMPARE(model->item(0, 0)->child(1, 0)->rowCount(), 0);
    QVERIFY(!dlg->CopyButton->isEnabled() && !dlg->AddButton->isEnabled());

    // An enterprise alone cannot be copied; the button waits for an item of level 1, a district.
    dlg->TreeView->setCurrentIndex(model->index(0, 0));
    QVERIFY(!dlg->CopyButton->isEnabled());
    selectDistrict(dlg, 0, 1);
    QCOMPARE(dlg->currentLevel(), 1);
    QVERIFY(dlg->CopyButton->isEnabled() && !dlg->AddButton->isEnabled());

    env.ui.clear();
    // Refusing the question leaves the addition disabled. The same click with Yes queued enables
    // it, which shows that the copy and not the selection is the condition.
    dlg->CopyButton->click();  // answered No
    QCOMPARE(env.ui.events[0].text, QString("Сделать копию РЭС «Заречный РЭС»?"));
    QCOMPARE(env.ui.events[0].title, QString("Копирование"));
    QVERIFY(!dlg->AddButton->isEnabled());
    env.ui.answers = {false};
    dlg->CopyButton->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Заречный РЭС скопирован"});
    QVERIFY(dlg->AddButton->isEnabled());

    env.ui.clear();
    dlg->AddButton->click();
    QCOMPARE(env.ui.count("ask"), 0);
    int sections04 = 0;
    // The comparison yields 0 or 1, so the sum counts the rows of district 1,2. The count goes
    // into the expected message, and it must be above zero or the list of what was left out would
    // have nothing to show.
    for (const QStringList &r : ReadShablonXML("uch_04", attrUch04, "UCH_04"))
        sections04 += r[0] == "1" && r[1] == "2";
    QVERIFY(sections04 > 0);
    // what was taken, and what not and why
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"В созданный ПЭС <Импорт данных> добавлена выбранная информация. "
                         "Перенесите ее в нужное место\n"
                         "Добавлено: РЭС 1, ЦП 1, фидеров 3, участков фидеров 109, линий 0,4 кВ 28.\n"
                         "Не добавлено:\nучастки линий 0,4 кВ ("
                         + QString::number(sections04) + "): при добавлении данных не переносятся"});
    // a success: the information box, titled by what was done
    QCOMPARE(env.ui.events.last().level, NoticeKind::Information);
    // The title differs from that of the opening question: it is set by the outcome.
    QCOMPARE(env.ui.events.last().title, QString("Данные импортированы"));
    QVERIFY(dlg->AddButton->isEnabled());

    // the district and everything below it, under enterprise 2
    QCOMPARE(readTable(0), (TableRows(before[0]) << QStringList{"2", "Импорт данных"}));
    // Counts the new rows over the five tables below the enterprises, to be compared with a total
    // worked out by hand.
    int added = 0;
    for (int t = 1; t < 6; ++t) {
        // The old rows must come first and unchanged, followed by the district's rows in their old
        // order with enterprise 1 replaced by 2. The other keys stay: district 2 remains district
        // 2.
        const TableRows expected = before[t] + districtRows(before[t], "1", "2", "2");
        QCOMPARE(readTable(t), expected);
        added += expected.size() - before[t].size();
    }
    // district, centre, three feeders, their sections, and the 0.4 kV rows:
    // one per substation of ф.10-11 (18) plus its dacha line, one per
    // substation of ф.10-13 (9)
    QCOMPARE(added, 1 + 1 + 3 + 109 + 28);
    // Compared byte for byte: the table that is not imported must not even be rewritten in another
    // form.
    QCOMPARE(env.readFile("uch_04.xml"), uch04);

    // the object tree shows it
    QStandardItemModel *tree = win.w.m_pTree->itemModel();
    // The main window's tree was refreshed without being asked: the new enterprise is its second
    // item, and the district appears under it as "2,2", new enterprise and old district number.
    QCOMPARE(tree->rowCount(), 2);
    QCOMPARE(tree->item(1, 0)->text(), QString("Импорт данных"));
    QCOMPARE(tree->item(1, 1)->text(), QString("2"));
    QCOMPARE(tree->item(1, 0)->child(0, 0)->text(), QString("Заречный РЭС"));
    QCOMPARE(tree->item(1, 0)->child(0, 1)->text(), QString("2,2"));

    // a second addition goes under a further enterprise
    dlg->AddButton->click();
    // The copy survives an addition, so the same district can be added again without copying. The
    // enterprises are now 1, 2 and 3.
    const TableRows pes = readTable(0);
    QCOMPARE(pes.size(), 3);
    QCOMPARE(pes[2], (QStringList{"3", "Импорт данных"}));
    // The left side only filters the new rows of enterprise 3. The right side turns the original
    // rows of enterprise 1 into what they should have become.
    QCOMPARE(districtRows(readTable(4), "3", "2", "3"), districtRows(before[4], "1", "2", "3"));

    // another item disables the addition until the next copy
    selectDistrict(dlg, 0, 0);
    // Otherwise the button would add the district copied earlier while another one is shown as
    // selected.
    QVERIFY(!dlg->AddButton->isEnabled());

    // closing clears the main window's pointer
    dlg->close();
    // Closing only schedules the deletion, and no event loop runs in the test, so the deferred
    // delete is delivered by hand. The pointer is checked after that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!win.w.m_pImport);
}

void TstImport::secondRequestShowsOpenDialog()
{
    TestEnv env;
    env.copyDemo();
    QVERIFY(QDir().mkpath(env.path("net")));
    QVERIFY(CreateNet(env.path("net/a.xml")));
    // The two files have different enterprise names, so the name in the tree tells which of them
    // the dialog holds.
    env.writeFile("net/b.xml", netFile("<PES npes=\"4\" name=\"B\"/>"));
    Window win;
    CTreeImport10 *dlg = openImport(env, win.w, "a.xml");
    QVERIFY(dlg);
    // Hidden so that the visibility check below proves that the second request showed it again.
    dlg->hide();
    // Choosing b.xml returns the same dialog, and its tree still has the enterprise of a.xml: an
    // open import is brought back, not loaded anew.
    QCOMPARE(openImport(env, win.w, "b.xml"), dlg);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->itemModel()->item(0, 0)->text(), QString("Северные электрические сети"));
}

void TstImport::copyMatchesBothKeys()
{
    TestEnv env;
    env.copyDemo();
    // Both enterprises have a district 1 with a supply centre 1, so only the enterprise key tells
    // R11 from R21. Matching by the district number alone would bring in Z111 as well.
    env.writeFile("net/two.xml",
                  netFile("<PES npes=\"1\" name=\"P1\"/><PES npes=\"2\" name=\"P2\"/>"
                          "<RES npes=\"1\" nres=\"1\" name=\"R11\"/><RES npes=\"2\" nres=\"1\" name=\"R21\"/>"
                          "<ZP npes=\"1\" nres=\"1\" nzp=\"1\" name=\"Z111\"/>"
                          "<ZP npes=\"2\" nres=\"1\" nzp=\"1\" name=\"Z211\"/>"
                          "<FIDER npes=\"2\" nres=\"1\" nzp=\"1\" nfid=\"3\" name=\"F\"/>"
                          "<UCH_04 npes=\"2\" nres=\"1\" nzp=\"1\" nfid=\"3\" nlin=\"1\"/>"));
    const TableRows zentr = readTable(2);
    const QByteArray uch04 = env.readFile("uch_04.xml");
    Window win;
    CTreeImport10 *dlg = openImport(env, win.w, "two.xml");
    QVERIFY(dlg);
    QCOMPARE(dlg->itemModel()->item(1, 0)->child(0, 1)->text(), QString("2,1"));
    // Row 1 of the tree is enterprise 2 of the file. The demo model holds enterprise 1, so the new
    // number is also 2 and the expected keys look the same as those in the file.
    copyAndAdd(env, dlg, 1, 0);
    const TableRows res = readTable(1);
    QCOMPARE(res.last().mid(0, 3), (QStringList{"2", "1", "R21"}));
    const TableRows newZentr = readTable(2);
    // One more row and no more: Z211 came over and Z111 did not.
    QCOMPARE(newZentr.size(), zentr.size() + 1);
    QCOMPARE(newZentr.last().mid(0, 4), (QStringList{"2", "1", "1", "Z211"}));
    QCOMPARE(readTable(3).last().mid(0, 5), (QStringList{"2", "1", "1", "3", "F"}));
    // The file has a UCH_04 row for exactly this district, and it is still not taken.
    QCOMPARE(env.readFile("uch_04.xml"), uch04);
}

void TstImport::newEnterpriseNumber_data()
{
    QTest::addColumn<QByteArray>("pes");
    QTest::addColumn<QString>("expected");
    // Empty bytes mean that no pes.xml is written at all; numbering then starts at 1.
    QTest::newRow("no table") << QByteArray() << "1";
    // The new number is the largest existing one plus one, not the first free one: 1 and 7 give 8
    // and not 2. The key "x" is not a number and plays no part.
    QTest::newRow("one, seven and text")
        << QByteArray("<?xml version=\"1.0\"?><net10_PES><PES npes=\"1\" name=\"a\"/>"
                      "<PES npes=\"7\" name=\"b\"/><PES npes=\"x\" name=\"c\"/></net10_PES>")
        << "8";
}

void TstImport::newEnterpriseNumber()
{
    QFETCH(QByteArray, pes);
    QFETCH(QString, expected);
    TestEnv env;  // no working tables but the enterprises
    if (!pes.isEmpty())
        env.writeFile("pes.xml", pes);
    env.writeFile("net/m.xml",
                  netFile("<PES npes=\"3\" name=\"P\"/><RES npes=\"3\" nres=\"4\" name=\"R\"/>"
                          "<ZP npes=\"3\" nres=\"4\" nzp=\"5\" name=\"Z\"/>"
                          "<FIDER npes=\"3\" nres=\"4\" nzp=\"5\" nfid=\"6\" name=\"F\"/>"
                          "<UCH_FID npes=\"3\" nres=\"4\" nzp=\"5\" nfid=\"6\" name=\"U\"/>"));
    Window win;
    CTreeImport10 *dlg = openImport(env, win.w, "m.xml");
    QVERIFY(dlg);
    copyAndAdd(env, dlg, 0, 0);
    // The number of the enterprise in the file, 3, is dropped in favour of the new one.
    QCOMPARE(readTable(0).last(), (QStringList{expected, "Импорт данных"}));
    // The whole table is compared, so the imported district is its only row. District number 4 is
    // kept, and attributes absent from the file come out as empty cells.
    QCOMPARE(readTable(1), (TableRows{{expected, "4", "R", "", "", ""}}));
    QCOMPARE(readTable(2).size(), 1);
    QCOMPARE(readTable(4)[0].mid(0, 5), (QStringList{expected, "4", "5", "6", "U"}));
    // no 0.4 kV lines anywhere: one empty row keeps the table
    QCOMPARE(readTable(5), TableRows{QVector<QString>(attrFid04.size()).toList()});
    // The tree shows as many enterprises as the table has rows, including the one with the key
    // "x".
    QCOMPARE(win.w.m_pTree->itemModel()->rowCount(), readTable(0).size());
}

void TstImport::districtWithoutSupplyCentres()
{
    TestEnv env;
    // The smallest file that can be imported: an enterprise and a district with nothing below it,
    // into a model that has no tables yet.
    env.writeFile("net/m.xml",
                  netFile("<PES npes=\"1\" name=\"P\"/><RES npes=\"1\" nres=\"2\" name=\"R\"/>"));
    Window win;
    CTreeImport10 *dlg = openImport(env, win.w, "m.xml");
    QVERIFY(dlg);
    env.ui.clear();
    copyAndAdd(env, dlg, 0, 0);
    QCOMPARE(readTable(0), (TableRows{{"1", "Импорт данных"}}));
    QCOMPARE(readTable(1), (TableRows{{"1", "2", "R", "", "", ""}}));
    // A table with no rows is reported and not created. The 0.4 kV lines are not in this list
    // because they are kept by one empty row instead, as newEnterpriseNumber() shows.
    for (const char *base : {"zentr", "fider", "uch_fid"}) {
        QVERIFY(env.ui.has("notice", QString("Пустая таблица -") + base));
        QVERIFY(!QFile::exists(env.path(QString(base) + ".xml")));
    }
    // The empty tables do not stop the addition; it still ends with the message of success.
    QVERIFY(env.ui.has("notice", "добавлена выбранная информация"));
}

void TstImport::damagedFileIsNotRead()
{
    TestEnv env;
    env.copyDemo();
    // The text breaks off inside the ZP tag. The enterprise and the district before it are whole,
    // so a reader that kept what it had so far would show them.
    env.writeFile("net/bad.xml",
                  "<?xml version=\"1.0\"?><Net10><PES npes=\"1\" name=\"P\"/>"
                  "<RES npes=\"1\" nres=\"1\" name=\"R\"/><ZP npes=\"1\" nres=\"1\" nzp=\"1\"");
    Window win;
    env.ui.clear();
    CTreeImport10 *dlg = openImport(env, win.w, "bad.xml");
    QVERIFY(dlg);
    QVERIFY(dlg->isVisible());
    QVERIFY(env.ui.has("notice", "Файл модели сети поврежден"));
    // Nothing of a damaged file is offered, not even its readable beginning; the dialog itself
    // still opens.
    QCOMPARE(dlg->itemModel()->rowCount(), 0);
}

void TstImport::missingFile()
{
    TestEnv env;
    env.copyDemo();
    Window win;
    // Built directly, because the file list offers only files that exist. The main window's
    // pointer is set by hand so that the end of the test can see it cleared.
    auto *dlg = new CTreeImport10(&win.w);
    win.w.m_pImport = dlg;
    env.ui.clear();
    // A missing file still gives true; it is the message and the empty tree that tell the user.
    QVERIFY(dlg->LoadTables(env.path("net/none.xml")));
    QCOMPARE(env.ui.texts("notice"), QStringList{"Отсутствует файл -" + env.path("net/none.xml")});
    QCOMPARE(env.ui.events[0].title, QString("Предупреждение"));
    QCOMPARE(dlg->itemModel()->rowCount(), 0);
    delete dlg;
    // Here the dialog is deleted at once and not closed, and the pointer is cleared on this path
    // too.
    QVERIFY(!win.w.m_pImport);
}

void TstImport::failedWriteChangesNothing()
{
    TestEnv env;
    env.copyDemo();
    QVERIFY(QDir().mkpath(env.path("net")));
    QVERIFY(CreateNet(env.path("net/other.xml")));
    // Raw bytes of the six tables, so the check below also notices a file rewritten with the same
    // rows in another form.
    QMap<QString, QByteArray> files;
    for (const Table &t : kTables)
        files.insert(t.base, env.readFile(QString(t.base) + ".xml"));
    Window win;
    CTreeImport10 *dlg = openImport(env, win.w, "other.xml");
    QVERIFY(dlg);
    selectDistrict(dlg, 0, 0);
    env.ui.answers = {false};
    // The copy is made before the size limit is set; only the addition has to meet the failing
    // write.
    dlg->CopyButton->click();
    env.ui.clear();
    {
        // the sections table grows beyond its present size and fails
        FileSizeLimit limit(files.value("uch_fid").size());
        // The limit equals the present size of the sections table, so adding sections cannot fit,
        // while smaller tables can still be written. That makes it a failure part way through the
        // set. The limit ends with the braces, before the files are read back.
        dlg->AddButton->click();
    }
    QVERIFY(env.ui.has("notice", "Данные не добавлены. Модель не изменена"));
    QVERIFY(!env.ui.has("notice", "добавлена выбранная информация"));
    // All six tables must be as before, including those that could have been written before the
    // failure.
    for (const Table &t : kTables)
        QCOMPARE(env.readFile(QString(t.base) + ".xml"), files.value(t.base));
    // The tree still has one enterprise: a failed addition must not show up in the main window
    // either.
    QCOMPARE(win.w.m_pTree->itemModel()->rowCount(), 1);
}

namespace {
// The working model's tables as files (to see that nothing was written).
QByteArray workingFiles(const TestEnv &env)
{
    // Joined in the order of kTables, so one comparison covers the six files; it tells that
    // something changed, but not which table.
    QByteArray all;
    for (const Table &t : kTables)
        all += env.readFile(QString(t.base) + ".xml");
    return all;
}
} // namespace

void TstImport::refusedValuesAreListed()
{
    // values no editor of the program would store: the copy is refused with
    // one message naming every one of them, and nothing can be added
    TestEnv env;
    env.copyDemo();
    env.writeFile("net/bad.xml",
                  netFile("<PES npes=\"1\" name=\"P\"/><RES npes=\"1\" nres=\"1\" name=\"R\"/>"
                          "<ZP npes=\"1\" nres=\"1\" nzp=\"1\" name=\"Z\" unom=\"10\"/>"
                          "<FIDER npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"1\" name=\"F1\" enerp=\"nan\"/>"
                          "<FIDER npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"2\" name=\"F2\" enerp=\"1e309\"/>"
                          "<FIDER npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"3\" name=\"F3\" podkl=\"abc\""
                          " enerp=\"100\" ind_tg=\"2\"/>"
                          "<FIDER npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"3\" name=\"F3 again\"/>"
                          "<UCH_FID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"1\" name=\"U\" nagr=\"inf\""
                          " tip_el=\"2\"/>"
                          "<UCH_FID npes=\"1\" nres=\"1\" nzp=\"1\" nfid=\"1\" name=\"ok\" nagr=\"12.5\"/>"));
    // Taken before the window opens, so the final comparison covers opening, copying and the click
    // on AddButton.
    const QByteArray before = workingFiles(env);
    Window win;
    CTreeImport10 *dlg = openImport(env, win.w, "bad.xml");
    QVERIFY(dlg);
    env.ui.clear();
    selectDistrict(dlg, 0, 0);
    env.ui.answers = {false};
    dlg->CopyButton->click();
    // The question was answered Yes, so it is the content of the file that keeps the addition
    // disabled.
    QVERIFY(!dlg->AddButton->isEnabled());
    const QStringList notices = env.ui.texts("notice");
    QCOMPARE(notices.size(), 1);
    const QString text = notices.first();
    // The count is of rows, not of values: F1, F2, the two feeders with number 3 and the section U
    // make five. F3 has two wrong values, podkl and ind_tg, but counts once and has them on one
    // line.
    QVERIFY2(text.startsWith("РЭС «R» не скопирован: в файле 5 строк с неверными значениями."),
             qPrintable(text));
    // 1e309 is written as a number but lies beyond the range of double, so it is refused like
    // "nan" and "inf". A repeated key is reported with its four parts. Only fragments are
    // compared, which leaves the rest of the wording free.
    for (const char *part : {"фидер «F1» (1,1,1,1): enerp «nan»: допустимо число от 0 до 999999",
                             "фидер «F2» (1,1,1,2): enerp «1e309»",
                             "фидер «F3» (1,1,1,3): podkl «abc»: допустимо число от 0 до 99999.999; "
                             "ind_tg «2»: допустимо 0 или 1",
                             "фидер «F3 again» (1,1,1,3): ключ 1,1,1,3 повторяется в файле",
                             "участок фидера «U» (1,1,1,1): nagr «inf»"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(text + "\n" + part));
    // The good section has the same key as U, so this shows that sections are judged row by row
    // and that sharing a key is no fault for them.
    QVERIFY(!text.contains("«ok»"));
    dlg->AddButton->click();  // disabled: nothing happens
    QCOMPARE(workingFiles(env), before);
}

void TstImport::ambiguousDistrictsAreNotOffered()
{
    // a district key held twice, one with a "," in it, a district of a
    // missing enterprise, an enterprise key held twice: none is offered, and
    // one message says which and why
    TestEnv env;
    env.copyDemo();
    // Only "Fine" has a key of whole numbers that occurs once and an enterprise that occurs once.
    // The key of "Comma" joins 1 and "2,3" into "1,2,3", which could not be told from a key of
    // three parts.
    env.writeFile("net/m.xml",
                  netFile("<PES npes=\"1\" name=\"P\"/><PES npes=\"5\" name=\"P5\"/>"
                          "<PES npes=\"5\" name=\"P5 again\"/>"
                          "<RES npes=\"1\" nres=\"1\" name=\"Twice A\"/>"
                          "<RES npes=\"1\" nres=\"1\" name=\"Twice B\"/>"
                          "<RES npes=\"1\" nres=\"2,3\" name=\"Comma\"/>"
                          "<RES npes=\"9\" nres=\"1\" name=\"Orphan\"/>"
                          "<RES npes=\"1\" nres=\"4\" name=\"Fine\"/>"));
    Window win;
    env.ui.clear();
    CTreeImport10 *dlg = openImport(env, win.w, "m.xml");
    QVERIFY(dlg);
    QStandardItemModel *model = dlg->itemModel();
    // Both rows with number 5 are left out, not just the second: nothing says which of them is
    // meant.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->item(0, 0)->rowCount(), 1);
    QCOMPARE(model->item(0, 0)->child(0, 0)->text(), QString("Fine"));
    const QStringList notices = env.ui.texts("notice");
    QCOMPARE(notices.size(), 1);
    // The reasons are looked for one by one in a single message, so their order in it does not
    // matter.
    for (const char *part : {"РЭС «Twice A»: ключ 1,1 повторяется в файле",
                             "РЭС «Twice B»: ключ 1,1 повторяется в файле",
                             "РЭС «Comma»: ключ «1,2,3» не из целых чисел",
                             "РЭС «Orphan»: в файле нет ПЭС 9",
                             "ПЭС «P5»: ключ 5 повторяется в файле"})
        QVERIFY2(notices.first().contains(QString::fromUtf8(part)), qPrintable(notices.first()));
}

void TstImport::rowsWithoutOwnerAreSkipped()
{
    // rows of the district whose supply centre or feeder the file lacks are
    // not taken; the message of the addition counts what was and lists them
    TestEnv env;
    env.copyDemo();
    // F and U have their owners and are taken. "Lost" names supply centre 7 and V names feeder 9,
    // neither of which is in the file. L belongs to feeder 1,2,7,1, which is "Lost" itself, so a
    // row is also skipped when its owner was.
    env.writeFile("net/m.xml",
                  netFile("<PES npes=\"1\" name=\"P\"/><RES npes=\"1\" nres=\"2\" name=\"R\"/>"
                          "<ZP npes=\"1\" nres=\"2\" nzp=\"1\" name=\"Z\"/>"
                          "<FIDER npes=\"1\" nres=\"2\" nzp=\"1\" nfid=\"1\" name=\"F\"/>"
                          "<FIDER npes=\"1\" nres=\"2\" nzp=\"7\" nfid=\"1\" name=\"Lost\"/>"
                          "<UCH_FID npes=\"1\" nres=\"2\" nzp=\"1\" nfid=\"1\" name=\"U\"/>"
                          "<UCH_FID npes=\"1\" nres=\"2\" nzp=\"1\" nfid=\"9\" name=\"V\"/>"
                          "<FID04 npes=\"1\" nres=\"2\" nzp=\"7\" nfid=\"1\" nlin=\"1\" nazv=\"L\"/>"));
    // The demo model already has feeders, so the result is checked by growth and not by an
    // absolute number.
    const int feeders = readTable(3).size();
    Window win;
    CTreeImport10 *dlg = openImport(env, win.w, "m.xml");
    QVERIFY(dlg);
    env.ui.clear();
    copyAndAdd(env, dlg, 0, 0);
    const QStringList notices = env.ui.texts("notice");
    // One notice for the copy and one for the addition: rows without an owner do not prevent the
    // copy, unlike the wrong values in refusedValuesAreListed().
    QCOMPARE(notices.size(), 2);
    QCOMPARE(notices[0], QString("R скопирован"));
    QCOMPARE(notices[1], QString("В созданный ПЭС <Импорт данных> добавлена выбранная информация. "
                                 "Перенесите ее в нужное место\n"
                                 "Добавлено: РЭС 1, ЦП 1, фидеров 1, участков фидеров 1, линий 0,4 кВ 0.\n"
                                 "Не добавлено:\n"
                                 "фидер «Lost» (1,2,7,1): в файле нет ЦП 1,2,7\n"
                                 "участок фидера «V» (1,2,1,9): в файле нет фидера 1,2,1,9\n"
                                 "линия 0,4 кВ «L» (1,2,7,1,1): в файле нет фидера 1,2,7,1"));
    const TableRows fider = readTable(3);
    // One feeder of the two in the file was added, and the last row shows that it is F.
    QCOMPARE(fider.size(), feeders + 1);
    QCOMPARE(fider.last()[4], QString("F"));
}

QTEST_MAIN(TstImport)
#include "tst_import.moc"
