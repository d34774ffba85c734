/*
 * Drives the table of 0.4 kV lines of one feeder through its buttons and cells and checks the
 * files it writes. A test creates a TestEnv, stores rows, sets the global keys and only then
 * builds the dialog, which reads both while it is constructed. Questions are answered from queues
 * in env.ui, which also records the notices, questions and titles shown. Results are read back
 * from disk with saved(). Later tests cover the sections table opened from a line, and its
 * deletion, titles and saving along with the lines.
 */
#include "CDlgTblFid04.h"
#include "CDlgTblUch04.h"
#include "DSBDelegate.h"
#include "TableTestUtil.h"
#include "TypedNumbers.h"

#include <QComboBox>
#include <QMap>
#include <QPointer>
#include <QtTest>

namespace {
using C = CDlgTblFid04;

// nfid, nlin, name, tip_lin, the other values "0"
QStringList line(const QString &nfid, const QString &nlin, const QString &name,
                 const QString &tip = "1", const QString &wp = "0")
{
    QStringList v;
    // The row is sized from attrFid04, so it stays as long as the table's attribute list.
    for (int i = 0; i < attrFid04.size(); ++i)
        v << "0";
    // These three match what setKeys() puts into NPES, NRES and NZP; a row with other values would
    // not belong to the dialog's feeder.
    v[0] = "1";
    v[1] = "2";
    v[2] = "3";
    v[3] = nfid;
    v[C::colNlin] = nlin;
    v[C::colNazv] = name;
    v[C::colTipLin] = tip;
    v[C::colWp] = wp;
    return v;
}

void writeLines(TestEnv &env, const QList<QStringList> &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow("FID04", attrFid04, r);
    env.writeFile("fider04.xml", xmlTable("net10_Fid04", body));
}

// Sets the globals the dialog takes its feeder from. They outlive a test, so a test that opens a
// dialog sets them itself. NLIN is left alone.
void setKeys(const QString &nfid = "4")
{
    NPES = "1";
    NRES = "2";
    NZP = "3";
    NFID = nfid;
}

TableRows saved()
{
    return storedRows("fider04", attrFid04, "FID04");
}

// Compares only the feeder number, which is enough because rows made by line() share the first
// three keys.
TableRows ofFeeder(const TableRows &rows, const QString &nfid)
{
    TableRows out;
    for (const QStringList &r : rows)
        if (r.value(3) == nfid)
            out << r;
    return out;
}
} // namespace

class TstFid04 : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The C locale gives the decimal point that the cell texts here
    // rely on; typedNumbersKeepTheirPoint() brings its own locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void emptyFeederOpensWithOneLine();
    void numbersOfUnnumberedLines();
    void lineTypes();
    void addCopyNumbers();
    void findIgnoresCase();
    void deleteAllKeepsOtherFeeders();
    void keepsItsFeederWhenKeysChange();
    void sectionsTableOpenedOnce();
    void noCurrentRow();
    void estimate();
    void demoSavedUnchanged();
    void openerPointerCleared();
    void deletedLineTakesItsSections_data();
    void deletedLineTakesItsSections();
    void sectionsTitleNamesLineAndFeeder();
    void titlesFollowTheLineName();
    void lastLinesDeletedSaveEmptyTables();
    void typedNumbersKeepTheirPoint();
};

void TstFid04::emptyFeederOpensWithOneLine()
{
    TestEnv env;
    setKeys();
    // A leftover line number, which the constructor has to reset to 0.
    NLIN = "5";
    {
        C dlg(nullptr);
        QCOMPARE(NLIN, QString("0"));
        // The missing file is announced, yet the dialog still opens with a line ready to fill in.
        QVERIFY(env.ui.has("notice", "Отсутствует файл -"));
        QCOMPARE(dlg.windowTitle(), QString("Информация о линиях 0,4 кВ фидера № 4"));
        QCOMPARE(dlg.tableWgt->rowCount(), 1);
        QCOMPARE(cellText(dlg.tableWgt, 0, C::colNazv), QString("Новая линия"));
        QCOMPARE(cellText(dlg.tableWgt, 0, C::colNlin), QString("1"));
        QCOMPARE(dlg.typeBox(0)->currentText(), QString("ВЛ380"));
        // Columns 0 to 4, the four feeder keys and the line number, are hidden; 5 to 17 are shown.
        for (int c = 0; c < 18; ++c)
            QCOMPARE(dlg.tableWgt->isColumnHidden(c), c < 5);
        auto *d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(C::colDlina));
        // The length columns share one delegate object, so a changed range applies to both.
        QVERIFY(d && d == dlg.tableWgt->itemDelegateForColumn(C::colDlina1f));
        QCOMPARE(d->maximum(), 99.999);  // km, as a 10 kV section
        d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(C::colKZap));
        QCOMPARE(d->singleStep(), 0.05);
        d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(C::colWp));
        QCOMPARE(d->minimum(), -999999.0);
    }
    // The block above ended the dialog without a save, and the line offered on opening must not
    // reach the disk by itself.
    QVERIFY(!QFile::exists(env.path("fider04.xml")));
    C dlg(nullptr);
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows rows = saved();
    QCOMPARE(rows.size(), 1);
    // Expects the offered line with number 1, type 1 and "0" elsewhere, which are the defaults of
    // line().
    QCOMPARE(rows[0], line("4", "1", "Новая линия"));
}

// A stored number that is 0, empty or no number is replaced by the line's position within its
// feeder. Here c, e and f stand third, fifth and sixth and get 3, 5 and 6. The row of feeder 9 is
// not counted, or c would get 4.
void TstFid04::numbersOfUnnumberedLines()
{
    TestEnv env;
    writeLines(env, {line("4", "1", "a"), line("9", "1", "other"), line("4", "2", "b"),
                     line("4", "0", "c"), line("4", "4", "d"), line("4", "", "e"),
                     line("4", "x", "f"), line("4", "7", "g"), line("5", "2", "p"),
                     line("5", "", "q")});
    setKeys();
    {
        C dlg(nullptr);
        QCOMPARE(columnTexts(dlg.tableWgt, C::colNlin),
                 (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
    }
    // a position another line already has is not given twice
    setKeys("5");
    C dlg(nullptr);
    // Line q stands second, but p already has 2, so it gets the next number, 3.
    QCOMPARE(columnTexts(dlg.tableWgt, C::colNlin), (QStringList{"2", "3"}));
}

// Codes 1 to 4 stand for the four list entries in order. An empty code and 9 have no entry and are
// shown as the last one.
void TstFid04::lineTypes()
{
    TestEnv env;
    writeLines(env, {line("4", "1", "a", "1"), line("4", "2", "b", "2"), line("4", "3", "c", "3"),
                     line("4", "4", "d", "4"), line("4", "5", "e", ""), line("4", "6", "f", "9")});
    setKeys();
    C dlg(nullptr);
    QStringList shown;
    for (int r = 0; r < dlg.tableWgt->rowCount(); ++r)
        shown << dlg.typeBox(r)->currentText();
    QCOMPARE(shown, (QStringList{"ВЛ380", "КЛ380", "ВЛ220", "КЛ220", "КЛ220", "КЛ220"}));
    // Entry 2 is the third in the list, so the code saved for this line is 3.
    dlg.typeBox(0)->setCurrentIndex(2);
    env.ui.answers = {false};
    dlg.slot_saveFid04();
    QStringList codes;
    for (const QStringList &r : saved())
        codes << r[C::colTipLin];
    // a code the list cannot show stays as stored until a type is chosen
    QCOMPARE(codes, (QStringList{"3", "2", "3", "4", "", "9"}));
}

void TstFid04::addCopyNumbers()
{
    TestEnv env;
    // The numbers are out of order and differ from the row positions, so a mix-up of row and
    // number would show.
    writeLines(env, {line("4", "2", "Бета"), line("4", "7", "Альфа", "2"), line("4", "3", "Гамма")});
    setKeys();
    C dlg(nullptr);
    dlg.show();
    // With sorting by name on, added and copied rows move at once, which is why rows are looked up
    // by content below.
    dlg.tableWgt->sortItems(C::colNazv, Qt::AscendingOrder);
    const TableRows before = ofFeeder(TableRows() << TableRows(), "4");
    Q_UNUSED(before);
    dlg.AddButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 4);
    // The new number is one above the highest in use: 7 gives 8, although 1 is free and there are
    // only three lines.
    QCOMPARE(cellText(dlg.tableWgt, rowWith(dlg.tableWgt, C::colNazv, "Новая линия"), C::colNlin),
             QString("8"));
    const int src = rowWith(dlg.tableWgt, C::colNazv, "Альфа");
    dlg.tableWgt->setCurrentCell(src, C::colNazv);
    dlg.CopyButton->click();
    // After copying, the current row is the copy, wherever sorting has put it.
    const int copy = dlg.tableWgt->currentRow();
    QVERIFY(copy != src);
    QCOMPARE(cellText(dlg.tableWgt, copy, C::colNazv), QString("Альфа"));
    QCOMPARE(cellText(dlg.tableWgt, copy, C::colNlin), QString("9"));
    // The type sits in a combo box and not in a cell text, so it is checked separately to have
    // come along.
    QCOMPARE(dlg.typeBox(copy)->currentText(), QString("КЛ380"));
    // the other rows kept their values and numbers
    QCOMPARE(cellText(dlg.tableWgt, rowWith(dlg.tableWgt, C::colNlin, "7"), C::colNazv),
             QString("Альфа"));
    QCOMPARE(cellText(dlg.tableWgt, rowWith(dlg.tableWgt, C::colNlin, "2"), C::colNazv),
             QString("Бета"));
    QCOMPARE(dlg.typeBox(rowWith(dlg.tableWgt, C::colNlin, "7"))->currentText(), QString("КЛ380"));
    env.ui.answers = {false};
    dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, C::colNlin, "2"), C::colNazv);
    dlg.DelButton->click();
    dlg.AddButton->click();
    QVERIFY(rowWith(dlg.tableWgt, C::colNlin, "10") >= 0);
}

void TstFid04::findIgnoresCase()
{
    TestEnv env;
    writeLines(env, {line("4", "1", "ул. лесная"), line("4", "2", "ул. Школьная"),
                     line("4", "3", "пер. Лесной")});
    setKeys();
    C dlg(nullptr);
    dlg.show();
    dlg.LineFind->setText("ЛЕСН");
    dlg.FindButton->click();
    QCOMPARE(dlg.tableWgt->currentRow(), 0);
    // The search goes on below the last hit and passes over row 1, which does not contain the
    // text.
    dlg.FindButton->click();
    QCOMPARE(dlg.tableWgt->currentRow(), 2);
    dlg.FindButton->click();  // last row was the hit: from the top
    QCOMPARE(dlg.tableWgt->currentRow(), 0);
    dlg.LineFind->setText("1");  // the number column is not searched
    dlg.FindButton->click();
    // A search without a hit leaves -1 here.
    QCOMPARE(dlg.m_FindRow, -1);
}

void TstFid04::deleteAllKeepsOtherFeeders()
{
    TestEnv env;
    writeLines(env, {line("4", "1", "a"), line("9", "1", "other"), line("4", "2", "b")});
    setKeys();
    C dlg(nullptr);
    dlg.show();
    // One answer for each of the two deletions and one for the save.
    env.ui.answers = {false, false, false};
    dlg.tableWgt->setCurrentCell(0, C::colNazv);
    dlg.DelButton->click();
    // Line b has moved up to row 0 after the first deletion.
    dlg.tableWgt->setCurrentCell(0, C::colNazv);
    dlg.DelButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    // each question names its line
    QCOMPARE(env.ui.texts("ask"),
             (QStringList{"Удалить линию «a» (№ 1)?", "Удалить линию «b» (№ 2)?"}));
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    // An empty table for this feeder is still saved, and the row of feeder 9 survives.
    QCOMPARE(saved(), TableRows{line("9", "1", "other")});
}

void TstFid04::keepsItsFeederWhenKeysChange()
{
    TestEnv env;
    writeLines(env, {line("4", "1", "a"), line("9", "1", "other")});
    setKeys("4");
    C dlg(nullptr);
    // Another feeder is chosen while the dialog is open. The dialog has to go on with the keys it
    // was built with, both for the added line and for the save.
    NFID = "9";
    dlg.AddButton->click();
    env.ui.answers = {false};
    dlg.SaveButton->click();
    const TableRows rows = saved();
    // The stored line and the added one; had the dialog read NFID again, the new line would have
    // gone to feeder 9.
    QCOMPARE(ofFeeder(rows, "4").size(), 2);
    QCOMPARE(ofFeeder(rows, "9"), TableRows{line("9", "1", "other")});
}

void TstFid04::sectionsTableOpenedOnce()
{
    TestEnv env;
    writeLines(env, {line("4", "4", "a"), line("4", "6", "b")});
    setKeys();
    // QPointer turns null when the object is destroyed, so the checks below can tell a deleted
    // window from an open one.
    QPointer<C> dlg = new C(nullptr);
    dlg->show();
    dlg->tableWgt->setCurrentCell(0, C::colNazv);
    dlg->SxemaButton->click();
    QCOMPARE(NLIN, QString("4"));
    QPointer<CDlgTblUch04> sections = dlg->m_pTblUch04.data();
    QVERIFY(sections);
    QCOMPARE(sections->parentWidget(), dlg.data());
    // The four feeder keys come first and the line number last, which is what keys().value(4)
    // reads further down.
    QCOMPARE(sections->keys(), (QStringList{"1", "2", "3", "4", "4"}));
    dlg->SxemaButton->click();  // the same line: the open table again
    QCOMPARE(dlg->m_pTblUch04.data(), sections.data());
    // another line, reached with the keyboard: its own sections, the first
    // line's table closed (it asks when it holds unsaved edits)
    QTest::keyClick(dlg->tableWgt->viewport(), Qt::Key_Down);
    QCOMPARE(dlg->tableWgt->currentRow(), 1);
    // An edit makes the table ask before it closes; without it the two queued answers would have
    // nothing to answer.
    sections->tableWgt->item(0, CDlgTblUch04::colName)->setText("изменен");
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};  // the first line's table stays
    dlg->SxemaButton->click();
    QCOMPARE(NLIN, QString("6"));
    QCOMPARE(dlg->m_pTblUch04.data(), sections.data());
    QCOMPARE(sections->keys().value(4), QString("4"));
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
    dlg->SxemaButton->click();
    // A closed window is deleted later from the event loop; this carries out the pending deletions
    // so that the pointer can be checked.
    flushDeletes();
    QVERIFY(!sections);
    QVERIFY(dlg->m_pTblUch04);
    QCOMPARE(dlg->m_pTblUch04->keys().value(4), QString("6"));
    sections = dlg->m_pTblUch04.data();
    sections->close();
    flushDeletes();
    // Closing the sections table by hand also clears the dialog's pointer, so the next click opens
    // a new one.
    QVERIFY(!dlg->m_pTblUch04);
    dlg->SxemaButton->click();
    QVERIFY(dlg->m_pTblUch04);
    sections = dlg->m_pTblUch04.data();
    // The sections table is a child of the dialog and has to go with it.
    delete dlg.data();
    QVERIFY(!sections);
}

void TstFid04::noCurrentRow()
{
    TestEnv env;
    writeLines(env, {line("4", "1", "a")});
    setKeys();
    C dlg(nullptr);
    dlg.show();
    env.ui.answers = {false};
    dlg.tableWgt->setCurrentCell(0, C::colNazv);
    // Removes the only line, which leaves a table without rows and without a current row.
    dlg.DelButton->click();
    env.ui.clear();
    // A marker value: a click without a line must leave NLIN as it is.
    NLIN = "3";
    dlg.SxemaButton->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Не выбран объект"});
    QCOMPARE(NLIN, QString("3"));
    dlg.CopyButton->click();
    dlg.DelButton->click();
    dlg.FindButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    // With nothing to delete, no question may appear.
    QCOMPARE(env.ui.count("ask"), 0);
}

void TstFid04::estimate()
{
    TestEnv env;
    QStringList fid;
    for (int i = 0; i < attrFid.size(); ++i)
        fid << "0";
    fid[0] = "1";
    fid[1] = "2";
    fid[2] = "3";
    fid[3] = "4";
    // Looked up by attribute name, so the test does not depend on the order in attrFid.
    fid[attrFid.indexOf("name")] = "Ф4";
    fid[attrFid.indexOf("podkl")] = "30";
    env.writeFile("fider.xml", xmlTable("net10_fider", xmlRow("FIDER", attrFid, fid)));
    writeLines(env, {line("4", "1", "a")});
    setKeys();
    // With podkl at 30 and TmRas at 30 the feeder counts as switched off; with podkl at 0, further
    // down, it does not.
    TmRas = 30;
    C dlg(nullptr);
    NZP = "8";  // the tree moved on; the estimate is of this window's feeder
    dlg.Calc->click();
    QVERIFY(env.ui.has("notice", "Фидер отключен"));
    // The estimate works with the window's own keys and has to leave the globals as it found them.
    QCOMPARE(NZP, QString("8"));
    QCOMPARE(env.ui.count("viewer"), 0);

    // an estimate ended by an exception (memory exhausted) leaves the keys as
    // they were too
    struct Throwing : UiRecorder {
        // Throws from inside the estimate, at the point where it reports that the feeder is off.
        void notice(NoticeKind, const QString &, const QString &, QObject *) override
        {
            throw std::bad_alloc();
        }
    } throwing;
    // Swaps the handler and keeps the earlier one. It has to be put back before this function
    // ends, since throwing is a local object.
    UiHandler *const before = setUiHandler(&throwing);
    bool thrown = false;
    try {
        // The exception travels from notice() through the dialog's code and click() to the handler
        // below.
        dlg.Calc->click();
    } catch (const std::bad_alloc &) {
        thrown = true;
    }
    // Comes before the checks, because a failed QVERIFY returns at once and would leave the
    // destroyed handler installed.
    setUiHandler(before);
    QVERIFY(thrown);
    // NZP keeps the 8 set outside the dialog, not the 3 the dialog was opened with.
    QCOMPARE(QStringList({NPES, NRES, NZP}), QStringList({"1", "2", "8"}));

    // a feeder in service: the report page of its 0.4 kV network
    fid[attrFid.indexOf("podkl")] = "0";
    fid[attrFid.indexOf("ener04")] = "120";
    // Rewritten while the dialog is open, so the next click has to read the feeder again.
    env.writeFile("fider.xml", xmlTable("net10_fider", xmlRow("FIDER", attrFid, fid)));
    QStringList l = line("4", "1", "ВЛ-1");
    l[C::colKolVo] = "2";
    l[C::colDlina] = "0.8";
    l[C::colFFaz] = "50";
    l[C::colKZap] = "0.5";
    l[C::colTg] = "0.4";
    writeLines(env, {l});
    env.ui.clear();
    QDir(env.path()).mkpath("html");
    dlg.Calc->click();
    QVERIFY(!env.ui.has("notice", "Фидер отключен"));
    // One viewer opens, and its title takes the feeder's name from the file just written.
    QCOMPARE(env.ui.texts("viewer"), QStringList{"Оценка потерь в сети 0.4 кВ по фидеру Ф4"});
}

void TstFid04::demoSavedUnchanged()
{
    TestEnv env;
    env.copyDemo();
    const TableRows before = saved();
    if (before.isEmpty())
        QSKIP("no demo lines");
    // The feeder of the first stored line is used, so the test does not depend on particular demo
    // keys.
    NPES = before[0][0];
    NRES = before[0][1];
    NZP = before[0][2];
    NFID = before[0][3];
    C dlg(nullptr);
    QVERIFY(dlg.tableWgt->rowCount() > 0);
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    TableRows after = saved(), b = before;
    // A save writes the dialog's own rows first and the other feeders' after them, so both lists
    // are sorted before they are compared.
    std::sort(after.begin(), after.end());
    std::sort(b.begin(), b.end());
    QCOMPARE(after, b);
}

// The dialog is given the address of its opener's pointer and resets it when it goes away, so the
// opener can tell whether the window still exists.
void TstFid04::openerPointerCleared()
{
    TestEnv env;
    setKeys();
    QWidget owner;
    QWidget *ptr = nullptr;
    auto *dlg = new C(&owner, &ptr);
    // The opener fills in the pointer itself after the constructor returns.
    ptr = dlg;
    QCOMPARE(dlg->parentWidget(), &owner);
    dlg->show();
    dlg->close();
    flushDeletes();
    QCOMPARE(ptr, nullptr);
}

namespace {
// The demo's 0.4 kV sections of feeder 1,1,1,1 by line number.
QMap<int, int> demoSections(const QString &feeder = "1,1,1,1")
{
    QMap<int, int> lines;
    // Counts by line number. A line without sections gets no entry, so value() gives 0 for it.
    for (const QStringList &r : storedRows("uch_04", attrUch04, "UCH_04"))
        if (QStringList(r.mid(0, 4)).join(",") == feeder)
            ++lines[r.value(4).toInt()];
    return lines;
}

// Looks at the stored file only and for demo feeder 1,1,1,1; a line deleted in the table but not
// yet saved still counts.
bool lineStored(int nlin)
{
    for (const QStringList &r : saved())
        if (QStringList(r.mid(0, 4)).join(",") == "1,1,1,1" && r.value(4).toInt() == nlin)
            return true;
    return false;
}
} // namespace

void TstFid04::deletedLineTakesItsSections_data()
{
    QTest::addColumn<int>("nlin");
    QTest::addColumn<int>("unsaved");  // UnsavedAnswer of the sections table
    QTest::addColumn<bool>("deleted");
    // line 5 has no stored sections: the table's added section is saved on
    // the question and still goes with the line
    QTest::newRow("new sections saved") << 5 << int(UnsavedAnswer::Save) << true;
    QTest::newRow("new sections dropped") << 5 << int(UnsavedAnswer::Discard) << true;
    // line 1 has six stored sections
    QTest::newRow("stored sections") << 1 << int(UnsavedAnswer::Discard) << true;
    QTest::newRow("stored, edits saved") << 1 << int(UnsavedAnswer::Save) << true;
    QTest::newRow("cancel keeps all") << 1 << int(UnsavedAnswer::Cancel) << false;
}

// Deleting a line takes it out of the table at once, but the file and the line's sections change
// only with the save. The save first closes the open sections table, whose unsaved question can
// still stop everything.
void TstFid04::deletedLineTakesItsSections()
{
    QFETCH(int, nlin);
    QFETCH(int, unsaved);
    QFETCH(bool, deleted);
    TestEnv env;
    env.copyDemo();
    const QMap<int, int> before = demoSections();
    // The rows of test data rest on these two counts, so a change in the demo data fails here and
    // not somewhere below.
    QCOMPARE(before.value(5), 0);
    QCOMPARE(before.value(1), 6);
    const QMap<int, int> otherFeeder = demoSections("1,1,1,2");
    setKeys();
    // Replaces the keys just set: the demo feeder has 1 in all four.
    NPES = NRES = NZP = NFID = "1";
    QPointer<C> dlg = new C(nullptr);
    dlg->show();
    const int row = rowWith(dlg->tableWgt, C::colNlin, QString::number(nlin));
    QVERIFY(row >= 0);
    const QString lineName = cellText(dlg->tableWgt, row, C::colNazv);
    dlg->tableWgt->setCurrentCell(row, C::colNazv);
    dlg->SxemaButton->click();
    QPointer<CDlgTblUch04> sections = dlg->m_pTblUch04.data();
    QVERIFY(sections);
    sections->show();
    // Taken before the click, since the question must count the unsaved section too: with six rows
    // shown it has to say 7.
    const int held = sections->tableWgt->rowCount();
    sections->AddButton->click();  // an unsaved section
    QCOMPARE(sections->tableWgt->rowCount(), held + 1);

    env.ui.clear();
    env.ui.answers = {false};  // delete the line and its sections
    dlg->tableWgt->setCurrentCell(row, C::colNazv);
    dlg->DelButton->click();
    // one question names the line and the sections it takes
    QCOMPARE(env.ui.texts("ask"),
             QStringList{"Удалить линию «" + lineName + "» и ее участки ("
                         + QString::number(held + 1)
                         + ")? Участки будут удалены при сохранении таблицы линий."});
    // The line has left the table although nothing is written yet.
    QVERIFY(rowWith(dlg->tableWgt, C::colNlin, QString::number(nlin)) < 0);

    // the save closes the line's sections table first, which asks about its
    // edits under a title naming its line and feeder
    env.ui.clear();
    env.ui.answers = {false};
    env.ui.unsavedAnswers = {UnsavedAnswer(unsaved)};
    dlg->SaveButton->click();
    flushDeletes();
    // A second question about the same edits would be a failure too.
    QCOMPARE(env.ui.count("unsaved"), 1);
    QString title;
    for (const UiRecorder::Event &e : env.ui.events)
        if (e.kind == "unsaved")
            title = e.title;
    QVERIFY2(title.contains("«" + lineName + "»") && title.contains("ф.10-01 Поселок Приозерный"),
             qPrintable(title));
    // The sections window is gone after a completed save and stays open after a cancel.
    QCOMPARE(bool(sections), !deleted);
    if (!deleted) {
        // "Отмена": nothing written
        QVERIFY(lineStored(nlin));
        QCOMPARE(demoSections(), before);
        QVERIFY(!env.ui.has("notice", "Данные сохранены"));
        // QPointer does not own the dialog, so it is deleted on this early way out as well.
        delete dlg.data();
        return;
    }
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    // a saved window's own save may warn about its check first; the lines'
    // save says it saved
    QCOMPARE(env.ui.texts("notice").last(), QString("Данные сохранены"));
    // read back: the line and every section under its number are gone, the
    // other lines' and feeders' sections are as they were
    QVERIFY(!lineStored(nlin));
    // Checks a line that was not deleted: 5 when 1 went, otherwise 1.
    QVERIFY(lineStored(nlin == 1 ? 5 : 1));
    QMap<int, int> expected = before;
    expected.remove(nlin);
    QCOMPARE(demoSections(), expected);
    QCOMPARE(demoSections("1,1,1,2"), otherFeeder);
    // a new line may take the number again and inherits nothing
    dlg->AddButton->click();
    env.ui.answers = {false};
    dlg->SaveButton->click();
    // Sections left under the old number would now show up as belonging to the new line.
    QCOMPARE(demoSections(), expected);
    delete dlg.data();
}

void TstFid04::sectionsTitleNamesLineAndFeeder()
{
    TestEnv env;
    env.copyDemo();
    NPES = NRES = NZP = NFID = "1";
    C dlg(nullptr);
    dlg.show();
    // the name as the lines table shows it, also before it is saved
    const int row = rowWith(dlg.tableWgt, C::colNlin, "5");
    // The name is changed in the cell only; the title of the sections table has to take it from
    // there and not from the file.
    dlg.tableWgt->item(row, C::colNazv)->setText("ВЛ-0,4 кВ гаражи");
    dlg.tableWgt->setCurrentCell(row, C::colNazv);
    dlg.SxemaButton->click();
    QVERIFY(dlg.m_pTblUch04);
    QCOMPARE(dlg.m_pTblUch04->windowTitle(),
             QString("Информация об участках линии 0,4 кВ «ВЛ-0,4 кВ гаражи» фидера "
                     "«ф.10-01 Поселок Приозерный»"));
    // a line opened by its keys alone: the name fider04 holds
    CDlgTblUch04 byKeys(nullptr, {"1", "1", "1", "1", "2"});
    QCOMPARE(byKeys.windowTitle(),
             QString("Информация об участках линии 0,4 кВ «ВЛИ-0,4 кВ ТП-101, СНТ Рябинка» "
                     "фидера «ф.10-01 Поселок Приозерный»"));
}

// An open sections window follows its line's name in two ways: one opened from this dialog changes
// with the cell, one opened by keys changes when the lines are saved. Windows of other lines stay
// as they are.
void TstFid04::titlesFollowTheLineName()
{
    TestEnv env;
    env.copyDemo();
    NPES = NRES = NZP = NFID = "1";
    C dlg(nullptr);
    dlg.show();
    QCOMPARE(dlg.windowTitle(),
             QString("Информация о линиях 0,4 кВ фидера «ф.10-01 Поселок Приозерный»"));
    const QString head = "Информация об участках линии 0,4 кВ «";
    const QString tail = "» фидера «ф.10-01 Поселок Приозерный»";
    const int row = rowWith(dlg.tableWgt, C::colNlin, "2");
    dlg.tableWgt->setCurrentCell(row, C::colNazv);
    dlg.SxemaButton->click();
    QPointer<CDlgTblUch04> sections = dlg.m_pTblUch04.data();
    QVERIFY(sections);
    QCOMPARE(sections->windowTitle(), head + "ВЛИ-0,4 кВ ТП-101, СНТ Рябинка" + tail);
    // another line's window keeps its own name
    CDlgTblUch04 other(nullptr, {"1", "1", "1", "1", "1"});
    // Kept for comparison after the rename and the save.
    const QString otherTitle = other.windowTitle();
    // renamed in the lines table: the open window names it so at once
    dlg.tableWgt->item(row, C::colNazv)->setText("ВЛ-0,4 кВ Рябинка-2");
    QCOMPARE(sections->windowTitle(), head + "ВЛ-0,4 кВ Рябинка-2" + tail);
    // a window opened by the line's keys follows when the lines are saved
    CDlgTblUch04 byKeys(nullptr, {"1", "1", "1", "1", "2"});
    // Opened after the rename but before the save, so it still shows the stored name.
    QCOMPARE(byKeys.windowTitle(), head + "ВЛИ-0,4 кВ ТП-101, СНТ Рябинка" + tail);
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(byKeys.windowTitle(), head + "ВЛ-0,4 кВ Рябинка-2" + tail);
    QCOMPARE(sections->windowTitle(), head + "ВЛ-0,4 кВ Рябинка-2" + tail);
    QCOMPARE(other.windowTitle(), otherTitle);
    // Makes sure the window compared above really names another line; otherwise an unchanged title
    // would prove little.
    QVERIFY(otherTitle.startsWith(head) && !otherTitle.contains("Рябинка"));
}

// Deletes the lines one by one until uch_04 and then fider04 have no rows. Both saves have to go
// through without the "empty table" notice, and the result has to open again.
void TstFid04::lastLinesDeletedSaveEmptyTables()
{
    // lines 1 and 2 of feeder 4; only line 1 has sections
    TestEnv env;
    writeLines(env, {line("4", "1", "a"), line("4", "2", "b")});
    QByteArray body;
    for (const QString key : {"1", "2"}) {
        QStringList s;
        for (int i = 0; i < attrUch04.size(); ++i)
            s << QString();
        s[0] = "1";
        s[1] = "2";
        s[2] = "3";
        s[3] = "4";
        s[4] = "1";
        s[5] = "участок " + key;
        s[6] = QString::number(key.toInt() - 1);
        s[7] = key;
        s[16] = key;
        body += xmlRow("UCH_04", attrUch04, s);
    }
    env.writeFile("uch_04.xml", xmlTable("net10_uch_04", body));
    setKeys();
    {
        C dlg(nullptr);
        dlg.show();
        // line 1 and its sections: uch_04 is left without rows
        env.ui.answers = {false};
        dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, C::colNlin, "1"), C::colNazv);
        dlg.DelButton->click();
        // Forgets the notices of opening and deleting, so the checks below see those of the save
        // alone.
        env.ui.clear();
        env.ui.answers = {false};
        dlg.SaveButton->click();
        QVERIFY(!env.ui.has("notice", "Пустая таблица"));
        QCOMPARE(env.ui.texts("notice").last(), QString("Данные сохранены"));
        QCOMPARE(storedRows("uch_04", attrUch04, "UCH_04"), TableRows());
        QCOMPARE(saved(), TableRows{line("4", "2", "b")});
        // the last line: fider04 too
        env.ui.answers = {false};
        dlg.tableWgt->setCurrentCell(0, C::colNazv);
        dlg.DelButton->click();
        env.ui.clear();
        env.ui.answers = {false};
        dlg.SaveButton->click();
        QVERIFY(!env.ui.has("notice", "Пустая таблица"));
        QCOMPARE(env.ui.texts("notice").last(), QString("Данные сохранены"));
        QCOMPARE(saved(), TableRows());
    }
    // both read back without a word; the feeder opens as one without lines
    env.ui.clear();
    C again(nullptr);
    // A stored table without rows differs from a missing file, which is announced on opening.
    QCOMPARE(env.ui.texts("notice"), QStringList());
    // As with a new feeder, one line is offered.
    QCOMPARE(again.tableWgt->rowCount(), 1);
}

void TstFid04::typedNumbersKeepTheirPoint()
{
    // the line's lengths (km, three decimals, up to 99.999 as a 10 kV
    // section) and its share (two decimals) typed in the program's locale:
    // "0.75" is 0.75 km, not 75; a length of 1711.9 km is refused
    ProgramLocale locale;
    TestEnv env;
    writeLines(env, {line("4", "1", "Л-1")});
    setKeys();
    C dlg(nullptr);
    dlg.show();
    // Typing goes through real cell editors, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QAbstractItemModel *m = dlg.tableWgt->model();
    // Moving to this cell ends the editing, which is when a typed number is taken over or refused.
    const QModelIndex leave = m->index(0, C::colNazv);
    // The same text "1 711,9" goes into a length, where it exceeds the limit, and into colWp,
    // where it fits. "0.75" and "1,75" show that point and comma both work as the decimal sign.
    const QList<QPair<int, QString>> typed{{C::colDlina, "0.75"},   {C::colDlina3f, "1,75"},
                                           {C::colDlina1f, "1 711,9"}, {C::colKZap, "0.75"},
                                           {C::colTg, "12.345"},    {C::colWp, "1 711,9"}};
    for (const auto &t : typed)
        QVERIFY(typeIntoViewCell(dlg.tableWgt, m->index(0, t.first), leave, t.second));
    // Copied before the clear, because the save below records notices of its own.
    const QStringList refusals = env.ui.texts("notice");
    env.ui.clear();
    env.ui.answers = {false};
    dlg.slot_saveFid04();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const QStringList r = ofFeeder(saved(), "4").value(0);
    QCOMPARE(r[C::colDlina], QString("0.75"));
    QCOMPARE(r[C::colDlina3f], QString("1.75"));
    // The refused number leaves the stored 0 and is not cut down to the limit of 99.999.
    QCOMPARE(r[C::colDlina1f], QString("0"));
    QCOMPARE(r[C::colKZap], QString("0.75"));
    QCOMPARE(r[C::colTg], QString("0"));
    // The blank between the thousands is dropped and the comma is stored as a point.
    QCOMPARE(r[C::colWp], QString("1711.9"));
    // refused, the cells as they were: 1711.9 km beyond a length's range,
    // 12.345 with more decimals than the share keeps
    QCOMPARE(refusals,
             (QStringList{"Число «1 711,9» вне допустимых пределов: от 0 до 99.999.\nОставлено "
                          "прежнее значение: 0.000.",
                          "В числе «12.345» больше знаков после запятой, чем допускает поле (не "
                          "более 2 знаков).\nОставлено прежнее значение: 0.00."}));
}

QTEST_MAIN(TstFid04)
#include "tst_tblfid04.moc"
