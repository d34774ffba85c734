/*
 * Drives the table dialog for 0.4 kV line sections through its widgets and checks what the cells
 * show, what the side panel shows and what ends up in the XML files. A typical test sets up a
 * TestEnv, writes a brand book and section rows into it, opens the dialog for one line, acts on
 * buttons, filters or cells, and reads the result back with saved(). The files must be written
 * before the dialog is constructed, because it loads them then. Replies to the dialog's questions
 * are put in env.ui.answers beforehand, and its notices and questions are read back from env.ui.
 * Rows are plain string lists whose positions match the dialog's column constants, so one index
 * works for input, cells and stored data.
 */
#include "CDlgTblUch04.h"
#include "DSBDelegate.h"
#include "TableEvents.h"
#include "TableTestUtil.h"

#include <QPointer>
#include <QtTest>

namespace {
using C = CDlgTblUch04;

// nlin, name, start, end, brand, neutral brand, load kind, wa, wb, wc, off, key
QStringList sec(const QString &nlin, const QString &name, const QString &a, const QString &b,
                const QString &kod = "А-50", const QString &kod0 = "А-35",
                const QString &tipn = "", const QString &wa = "", const QString &wb = "",
                const QString &wc = "", const QString &otkl = "", const QString &key = "")
{
    // The order must stay that of attrUch04 and the C::col constants: 4 is the line, 5 the name, 6
    // and 7 the nodes, 10 the length, 16 the key. The first four key parts and the length "100"
    // are fixed, so rows differ only in what a test passes.
    return {"1", "2", "3", "4", nlin, name, a, b, kod, kod0, "100", tipn, wa, wb, wc, otkl, key};
}

// Replaces the whole section file; calling it again in one test drops the earlier rows, as
// checkAndSave relies on.
void writeRows(TestEnv &env, const QList<QStringList> &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow("UCH_04", attrUch04, r);
    env.writeFile("uch_04.xml", xmlTable("net10_uch_04", body));
}

void writeKatLin(TestEnv &env)
{
    QByteArray body;
    // The order gives the entries of the brand lists: А-35 has index 2 and АС-25 is the last.
    // Tests that pick a brand by index or step to its neighbour depend on it, and
    // savedBookRefreshesBrandLists counts on there being four.
    for (const char *n : {"СИП-4х50", "А-50", "А-35", "АС-25"})
        body += xmlRow("Wire", {"name", "KL"}, {QString::fromUtf8(n), "0"});
    env.writeFile("kat_lin.xml", xmlTable("net10_WireInfo", body));
}

// Opens line "2", the one most rows here belong to; the first four parts equal the fixed ones in
// sec(), otherwise no row would match.
const QStringList keys{"1", "2", "3", "4", "2"};

// Reads the file, not the dialog, so it sees only what has been written to disk, rows of other
// lines included.
TableRows saved()
{
    return storedRows("uch_04", attrUch04, "UCH_04");
}

// Hidden rows stay in the table and in rowCount(), so the filters can only be checked by asking
// for each row's hidden flag.
QStringList visibleNames(const QTableWidget *t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (!t->isRowHidden(r))
            out << t->item(r, C::colName)->text();
    return out;
}
} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data supplies the
// rows for the slot of the same name, so the two must be renamed together.
class TstUch04 : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other tests, so that number texts compared below do not depend on the
    // machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void emptyLineOpensWithOneSection();
    void takesKeysFromGlobals();
    void addAfterLargestNode();
    void brandsInPanel();
    void emptyBrandShowsEmpty();
    void savedBookRefreshesBrandLists();
    void nodesSortByValue();
    void loadKind();
    void phaseFilters();
    void panelFollowsItsRowWhenSorted();
    void keysAndCopy();
    void checkAndSave();
    void deleteAllKeepsOtherLines();
    void noCurrentRow();
    void demoSavedUnchanged();
    void panelShowsARowInViewOrNothing();
    void lastSectionsDeletedSavesEmptyTable();
    void panelEditsTheHighlightedRow_data();
    void panelEditsTheHighlightedRow();
};

// With no section file the dialog reports it and offers one default row, which is not written
// anywhere until a save.
void TstUch04::emptyLineOpensWithOneSection()
{
    TestEnv env;
    writeKatLin(env);
    {
        C dlg(nullptr, keys);
        QVERIFY(env.ui.has("notice", "Отсутствует файл -"));
        QCOMPARE(dlg.tableWgt->rowCount(), 1);
        // The default section runs from node 0 to 1, is 100 long and has А-35 for both brands. Its
        // key, the last value, is still empty.
        QCOMPARE(dlg.dialogRowsForTest().value(0),
                 (QStringList{"1", "2", "3", "4", "2", "Новая линия", "0", "1", "А-35", "А-35", "100",
                              "", "", "", "", "", ""}));
        QVERIFY(dlg.radioVES->isChecked());
        QVERIFY(!dlg.SxemaEdit->isEnabled());
        // Seven columns stay in view: name, both nodes, length and the three wire counts. The
        // brands, load kind and off flag are hidden because they are edited in the panel.
        for (int c = 0; c < 17; ++c)
            QCOMPARE(dlg.tableWgt->isColumnHidden(c),
                     c < 5 || c == 8 || c == 9 || c == 11 || c == 15 || c == 16);
        // The wire count and start node columns share one delegate object, so a change to its
        // limits applies to both; the length column has a tighter maximum.
        auto *d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(C::colWc));
        QVERIFY(d && d == dlg.tableWgt->itemDelegateForColumn(C::colNyzln));
        QCOMPARE(d->maximum(), 999999.0);
        QCOMPARE(d->decimals(), 0);
        // a section's length: whole metres up to about 10 km, as the scheme
        // editor's section dialog takes it
        d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(C::colDl));
        QVERIFY(d);
        QCOMPARE(d->maximum(), 9999.0);
        QCOMPARE(d->decimals(), 0);
    }
    // The inner block has destroyed the dialog by now, so neither opening nor closing it may
    // create the file.
    QVERIFY(!QFile::exists(env.path("uch_04.xml")));
}

void TstUch04::takesKeysFromGlobals()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1"), sec("3", "b", "0", "1")});
    // The one-argument constructor takes the line from these globals, in the order NPES, NRES,
    // NZP, NFID, NLIN. They keep their values after this test, so the other tests pass their keys
    // explicitly.
    NPES = "1";
    NRES = "2";
    NZP = "3";
    NFID = "4";
    NLIN = "3";
    C dlg(nullptr);
    QCOMPARE(dlg.keys(), (QStringList{"1", "2", "3", "4", "3"}));
    QCOMPARE(visibleNames(dlg.tableWgt), QStringList{"b"});
}

void TstUch04::addAfterLargestNode()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1"), sec("2", "b", "1", "12"), sec("3", "x", "40", "41")});
    C dlg(nullptr, keys);
    dlg.show();
    dlg.tableWgt->setCurrentItem(nullptr);
    dlg.AddButton->click();  // nothing selected: two new nodes
    int r = dlg.panelRow();
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzln), QString("13"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzlk), QString("14"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colKodEl), QString("А-35"));
    QCOMPARE(cellText(dlg.tableWgt, r, 4), QString("2"));
    QCOMPARE(dlg.tableWgt->currentRow(), r);
    // at the end of the section selected, with a new node
    clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, C::colName, "b"), C::colName);
    QTest::mouseClick(dlg.AddButton, Qt::LeftButton);
    r = dlg.panelRow();
    // The new section starts at node 12, where "b" ends, and its other end is one past the largest
    // node so far: 14 was taken by the first addition, so 15.
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzln), QString("12"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzlk), QString("15"));
    QCOMPARE(dlg.tableWgt->currentRow(), r);
}

void TstUch04::brandsInPanel()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1", "А-50", "АС-25"), sec("2", "b", "1", "2", "а-50", "нет"),
                    sec("2", "c", "1", "3", "сип-4х50", "А-35")});
    C dlg(nullptr, keys);
    dlg.show();
    // No row has been clicked yet: the panel shows the first row as soon as the dialog is open.
    QCOMPARE(dlg.Markacombo->currentText(), QString("А-50"));
    QCOMPARE(dlg.Markacombo_0->currentText(), QString("АС-25"));
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colKodEl), QString("А-50"));
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colKodEl0), QString("АС-25"));
    clickCell(dlg.tableWgt, 2, C::colName);
    QCOMPARE(dlg.Markacombo->currentText(), QString("СИП-4х50"));
    // found in another letter case; showing writes nothing
    QCOMPARE(cellText(dlg.tableWgt, 2, C::colKodEl), QString("сип-4х50"));
    clickCell(dlg.tableWgt, 1, C::colName);
    // a brand missing from the book is kept and shown as an extra entry
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colKodEl0), QString("нет"));
    QCOMPARE(dlg.Markacombo_0->currentText(), QString("нет"));
    // Three rows have been shown, one with a differently cased brand and one with an unknown
    // brand. Filling the lists for them must not be taken for an edit.
    QVERIFY(!dlg.hasUnsavedChanges());
    // Setting the index from code emits currentIndexChanged but not activated, so the write to the
    // cell cannot hang on activated alone.
    dlg.Markacombo_0->setCurrentIndex(dlg.Markacombo_0->findText("АС-25"));
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colKodEl0), QString("АС-25"));
    // the user's choice of the book's entry takes the book's text
    clickCell(dlg.tableWgt, 2, C::colName);
    // The list already stands on СИП-4х50, so choosing it directly would change nothing and emit
    // nothing. Going by way of А-35 makes the second choice a real change.
    dlg.Markacombo->setCurrentIndex(dlg.Markacombo->findText("А-35"));
    dlg.Markacombo->setCurrentIndex(dlg.Markacombo->findText("СИП-4х50"));
    QCOMPARE(cellText(dlg.tableWgt, 2, C::colKodEl), QString("СИП-4х50"));
    // the extra entry is gone once another row is shown
    clickCell(dlg.tableWgt, 0, C::colName);
    QCOMPARE(dlg.Markacombo_0->findText("нет"), -1);
}

// A row without a brand shows none: what is shown is what is stored.
void TstUch04::emptyBrandShowsEmpty()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1", "", ""), sec("2", "b", "1", "2", "А-50", "")});
    C dlg(nullptr, keys);
    dlg.show();
    // The return to row 0 matters: the list has just shown А-50 for row 1, and a leftover would
    // appear there instead of the empty brand.
    for (int row : {0, 1, 0}) {
        clickCell(dlg.tableWgt, row, C::colName);
        QCOMPARE(dlg.Markacombo->currentText(), cellText(dlg.tableWgt, row, C::colKodEl));
        QCOMPARE(dlg.Markacombo_0->currentText(), QString());
    }
    QVERIFY(!dlg.hasUnsavedChanges());
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colKodEl), QString());
}

void TstUch04::savedBookRefreshesBrandLists()
{
    TestEnv env;
    env.writeFile("kat_lin.xml", xmlTable("net10_WireInfo", ""));
    writeRows(env, {sec("2", "a", "0", "1", "А-50", "А-35")});
    C dlg(nullptr, keys);
    dlg.show();
    QCOMPARE(dlg.Markacombo->count(), 1);  // the row's brand only
    writeKatLin(env);
    QObject book;
    // The new book is on disk before the announcement. The counts are checked straight after the
    // call, with no event loop in between, so the dialog must reload its lists within it.
    TableEvents::announce("kat_lin", {}, &book);
    QCOMPARE(dlg.Markacombo->count(), 4);
    QCOMPARE(dlg.Markacombo_0->count(), 4);
    // Refilling a list can move its current entry, so the row's brands have to be selected again
    // without writing to the cells.
    QCOMPARE(dlg.Markacombo->currentText(), QString("А-50"));
    QCOMPARE(dlg.Markacombo_0->currentText(), QString("А-35"));
    QVERIFY(!dlg.hasUnsavedChanges());
}

void TstUch04::nodesSortByValue()
{
    TestEnv env;
    writeKatLin(env);
    QList<QStringList> rows;
    // This is the order a text sort would give, with 11 ahead of 2, so a comparison by text would
    // leave the rows as they are and fail the test.
    for (int n : {1, 11, 13, 19, 2, 20})
        rows << sec("2", QString("s%1").arg(n), QString::number(n), QString::number(n + 1));
    writeRows(env, rows);
    C dlg(nullptr, keys);
    dlg.tableWgt->sortItems(C::colNyzln, Qt::AscendingOrder);
    QCOMPARE(columnTexts(dlg.tableWgt, C::colNyzln),
             (QStringList{"1", "2", "11", "13", "19", "20"}));
}

void TstUch04::loadKind()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1"), sec("2", "b", "1", "2", "А-50", "А-35", "1", "", "", "",
                                                 "1")});
    C dlg(nullptr, keys);
    dlg.show();
    // An empty load kind is shown as radioVES, but the cell stays empty until the user picks
    // something.
    QVERIFY(dlg.radioVES->isChecked());
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colTipNagr), QString());
    dlg.radioENER->click();
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colTipNagr), QString("1"));
    dlg.radioVES->click();
    // Going back writes "0" and does not restore the empty text, so a touched row differs from an
    // untouched one even though the panel looks the same.
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colTipNagr), QString("0"));
    clickCell(dlg.tableWgt, 1, C::colName);
    QVERIFY(dlg.radioENER->isChecked());
    QVERIFY(dlg.checkOtklVN->isChecked());
    dlg.checkOtklVN->setChecked(false);
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colOtkl), QString("0"));
    // Moving to another row must neither carry the cleared flag over to it nor undo the "0" just
    // written.
    clickCell(dlg.tableWgt, 0, C::colName);
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colOtkl), QString("0"));
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colOtkl), QString(""));  // unchanged state writes nothing
}

void TstUch04::phaseFilters()
{
    TestEnv env;
    writeKatLin(env);
    // The last three values are the wire counts. By the expected results, 5/0/0 is one-phase,
    // 5/3/0 is two-phase and 5/3/1 falls under neither filter, while 5/2.5/empty is listed with
    // the one-phase rows.
    writeRows(env, {sec("2", "one", "0", "1", "А-50", "А-35", "", "5", "0", "0"),
                    sec("2", "two", "1", "2", "А-50", "А-35", "", "5", "3", "0"),
                    sec("2", "three", "2", "3", "А-50", "А-35", "", "5", "3", "1"),
                    sec("2", "frac", "3", "4", "А-50", "А-35", "", "5", "2.5", "")});
    C dlg(nullptr, keys);
    dlg.show();
    dlg.F1Show->click();
    QCOMPARE(visibleNames(dlg.tableWgt), (QStringList{"one", "frac"}));
    // The two filters exclude each other: pressing one releases the other. Pressing the active one
    // again brings all four rows back.
    dlg.F2Show->click();
    QVERIFY(!dlg.F1Show->isChecked());
    QCOMPARE(visibleNames(dlg.tableWgt), QStringList{"two"});
    dlg.F2Show->click();
    QCOMPARE(visibleNames(dlg.tableWgt).size(), 4);
}

void TstUch04::panelFollowsItsRowWhenSorted()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1"), sec("2", "b", "1", "2"), sec("2", "c", "2", "3")});
    C dlg(nullptr, keys);
    dlg.show();
    clickCell(dlg.tableWgt, 0, C::colName);
    // Section "a" moves from row 0 to row 2 and "c" takes its place. A panel that remembered only
    // the row number would now write the flag into "c".
    dlg.tableWgt->sortItems(C::colName, Qt::DescendingOrder);
    dlg.checkOtklVN->setChecked(true);
    QCOMPARE(cellText(dlg.tableWgt, rowWith(dlg.tableWgt, C::colName, "a"), C::colOtkl),
             QString("1"));
    QCOMPARE(cellText(dlg.tableWgt, rowWith(dlg.tableWgt, C::colName, "c"), C::colOtkl),
             QString(""));
}

void TstUch04::keysAndCopy()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1", "А-50", "А-35", "", "", "", "", "", "7"),
                    sec("2", "b", "1", "2", "А-50", "А-35", "", "", "", "", "", "3")});
    C dlg(nullptr, keys);
    dlg.show();
    dlg.tableWgt->setCurrentCell(1, C::colName);
    dlg.CopyButton->click();
    const int copy = dlg.tableWgt->currentRow();
    // The copy gets its own key, one above the largest in use: 7 gives 8, although the copied row
    // has 3. A key taken from the source would be a duplicate.
    QCOMPARE(cellText(dlg.tableWgt, copy, C::colKey), QString("8"));
    QCOMPARE(dlg.panelRow(), copy);  // the panel shows the copy, now current
    dlg.AddButton->click();
    dlg.AddButton->click();
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QStringList k;
    for (const QStringList &r : saved())
        k << r[C::colKey];
    // Existing keys are kept, not renumbered, and the two added rows continue after the copy with
    // 9 and 10.
    QCOMPARE(k, (QStringList{"7", "3", "8", "9", "10"}));
}

void TstUch04::checkAndSave()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1"), sec("2", "b", "1", "2"), sec("2", "c", "2", "3"),
                    sec("2", "d", "3", "1"), sec("5", "other", "0", "1")});
    C dlg(nullptr, keys);
    env.ui.answers = {false};
    dlg.SaveButton->click();
    // Section "d" is stored as 3 to 1 but reported with the smaller node first, and the ring is
    // expected twice in the log.
    QCOMPARE(QString::fromUtf8(env.readFile("Ошибки в участках фидера.log")),
             QString("*** Участок 1-3 образует кольцо\n*** Участок 1-3 образует кольцо\n"));
    QVERIFY(env.ui.has("notice", "В информации об участках фидера есть ошибки"));
    // Errors do not block the save: there is exactly one question, and the reply false lets it go
    // on.
    QCOMPARE(env.ui.texts("ask"), QStringList{C::saveDespiteErrorsQuestion()});
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows rows = saved();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.last()[5], QString("other"));
    QCOMPARE(cellText(dlg.tableWgt, 3, C::colNyzln), QString("3"));  // the table is not turned

    writeRows(env, {sec("2", "a", "0", "1")});
    env.ui.clear();
    C single(nullptr, keys);
    // ChecK() returns true when it finds errors. The only section here ends at node 1 with nothing
    // after it, and that is not counted as one.
    QVERIFY(!single.ChecK());  // no dead-end warning for 0.4 kV lines
}

void TstUch04::deleteAllKeepsOtherLines()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1"), sec("5", "other", "0", "1")});
    NLIN = "2";
    C dlg(nullptr, keys);
    dlg.show();
    NLIN = "5";  // another line was chosen in the lines table meanwhile
    env.ui.answers = {false, false};
    dlg.tableWgt->setCurrentCell(0, C::colName);
    dlg.DelButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Для фидера не заведены участки"));
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(saved(), TableRows{sec("5", "other", "0", "1")});
}

void TstUch04::noCurrentRow()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1")});
    C dlg(nullptr, keys);
    dlg.show();
    env.ui.answers = {false};
    dlg.tableWgt->setCurrentCell(0, C::colName);
    dlg.DelButton->click();
    // The question names the section and its nodes, so the user can see which row is about to go.
    QCOMPARE(env.ui.texts("ask"), QStringList{"Удалить участок «a» (узлы 0 – 1)?"});
    // Forgets the delete question, so the count at the end covers only the actions on the empty
    // table.
    env.ui.clear();
    dlg.CopyButton->click();
    dlg.DelButton->click();
    dlg.FindButton->click();
    dlg.radioENER->click();
    dlg.checkOtklVN->setChecked(true);
    // The index and the check box above are set from code, which emits their change signals even
    // if the widgets are disabled. The handlers therefore have to cope with there being no row.
    dlg.Markacombo->setCurrentIndex(2);
    dlg.F1Show->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    QCOMPARE(env.ui.count("ask"), 0);
}

void TstUch04::demoSavedUnchanged()
{
    TestEnv env;
    env.copyDemo();
    const TableRows before = saved();
    if (before.isEmpty())
        QSKIP("no demo sections");
    // The first five values of a stored row are the full key of its line, in the form the
    // constructor expects.
    C dlg(nullptr, before[0].mid(0, 5));
    QVERIFY(dlg.tableWgt->rowCount() > 0);
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    TableRows after = saved(), b = before;
    // The save may write the rows in another order, so both sides are sorted and only the contents
    // are compared. The copy b is needed because before is const.
    std::sort(after.begin(), after.end());
    std::sort(b.begin(), b.end());
    QCOMPARE(after, b);
}

void TstUch04::panelShowsARowInViewOrNothing()
{
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "one", "0", "1", "АС-25", "А-35", "", "5", "0", "0"),
                    sec("2", "two", "1", "2", "А-50", "А-35", "", "5", "3", "0", "1"),
                    sec("2", "three", "2", "3", "СИП-4х50", "А-50", "1", "5", "3", "1")});
    C dlg(nullptr, keys);
    dlg.show();
    // The row numbers stay valid for the whole test because filtering hides rows without moving
    // them and nothing here sorts.
    const int one = rowWith(dlg.tableWgt, C::colName, "one");
    const int two = rowWith(dlg.tableWgt, C::colName, "two");
    const int three = rowWith(dlg.tableWgt, C::colName, "three");
    clickCell(dlg.tableWgt, three, C::colName);
    QCOMPARE(dlg.panelRow(), three);
    QCOMPARE(dlg.Markacombo->currentText(), QString("СИП-4х50"));
    QVERIFY(dlg.radioENER->isChecked());

    // the three-phase row hidden: the panel shows nothing and writes nothing
    dlg.F1Show->click();
    QVERIFY(dlg.tableWgt->isRowHidden(three));
    QCOMPARE(dlg.panelRow(), -1);
    QCOMPARE(dlg.Markacombo->currentText(), QString());
    QCOMPARE(dlg.Markacombo_0->currentText(), QString());
    QVERIFY(!dlg.Markacombo->isEnabled());
    QVERIFY(!dlg.checkOtklVN->isEnabled());
    QVERIFY(!dlg.NagrBox->isEnabled());
    // setChecked() works on a disabled box too and emits its signal, so this tests the handler's
    // own guard; click() on the disabled radio button does nothing.
    dlg.checkOtklVN->setChecked(true);
    dlg.radioVES->click();
    QVERIFY(!dlg.hasUnsavedChanges());

    // a click on a row in view shows it
    clickCell(dlg.tableWgt, one, C::colName);
    QCOMPARE(dlg.panelRow(), one);
    QVERIFY(dlg.Markacombo->isEnabled());
    QCOMPARE(dlg.Markacombo->currentText(), QString("АС-25"));
    // The box was left checked while the panel was empty, so showing "one" has to reset it from
    // the row's empty flag.
    QVERIFY(!dlg.checkOtklVN->isChecked());

    // the current row in view, moved to with the keyboard, is shown when the
    // panel's own row goes out of view
    dlg.F1Show->click();  // all rows
    QCOMPARE(dlg.panelRow(), one);
    // Makes "two" current without a mouse click. F2 then hides "one" because it has no second wire
    // count, and the panel must settle on the row still in view.
    dlg.tableWgt->setCurrentCell(two, C::colName);
    dlg.F2Show->click();  // "one" hidden, the current "two" in view
    QCOMPARE(dlg.panelRow(), two);
    QCOMPARE(dlg.Markacombo->currentText(), QString("А-50"));
    QVERIFY(dlg.checkOtklVN->isChecked());
    QVERIFY(dlg.checkOtklVN->isEnabled());
    QVERIFY(!dlg.hasUnsavedChanges());
}

void TstUch04::lastSectionsDeletedSavesEmptyTable()
{
    // a model without 0.4 kV sections is a legal one: written and read back
    TestEnv env;
    writeKatLin(env);
    writeRows(env, {sec("2", "a", "0", "1"), sec("2", "b", "1", "2")});
    {
        C dlg(nullptr, keys);
        dlg.show();
        env.ui.answers = {false, false, false};
        // Row 0 is selected again on each pass, as the remaining section moves up into it after
        // the deletion.
        for (int i = 0; i < 2; ++i) {
            dlg.tableWgt->setCurrentCell(0, C::colName);
            dlg.DelButton->click();
        }
        QCOMPARE(dlg.tableWgt->rowCount(), 0);
        QCOMPARE(dlg.panelRow(), -1);
        QVERIFY(!dlg.Markacombo->isEnabled());
        env.ui.clear();
        env.ui.answers = {false};
        dlg.SaveButton->click();
        // An empty result must be written like any other, not refused with a notice; on failure
        // the notices received are printed.
        QVERIFY2(!env.ui.has("notice", "Пустая таблица"),
                 qPrintable(env.ui.texts("notice").join(" | ")));
        QCOMPARE(env.ui.texts("notice").last(), QString("Данные сохранены"));
        QVERIFY(!dlg.hasUnsavedChanges());
    }
    QVERIFY(QFile::exists(env.path("uch_04.xml")));
    QCOMPARE(saved(), TableRows());
    // read again: no warning, the line opens as an empty one
    env.ui.clear();
    C again(nullptr, keys);
    // A file without rows is not the same as a missing one: there is no notice this time, although
    // the line opens with the same default row.
    QCOMPARE(env.ui.texts("notice"), QStringList());
    QCOMPARE(again.tableWgt->rowCount(), 1);
    QCOMPARE(cellText(again.tableWgt, 0, C::colName), QString("Новая линия"));
}

void TstUch04::panelEditsTheHighlightedRow_data()
{
    // after a click on the first row, "Магистраль 0-1"
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("highlighted");  // name of the row highlighted then
    QTest::newRow("Down") << "Down" << "Магистраль 1-2";
    QTest::newRow("Down twice") << "Down Down" << "Ответвление 1ф";
    QTest::newRow("Ctrl+End") << "Ctrl+End" << "Конец";
    QTest::newRow("search") << "find:2ф" << "Ответвление 2ф";
    QTest::newRow("one-phase filter") << "Down F1 Down" << "Ответвление 1ф";
    QTest::newRow("sort keeps the row") << "Down sort" << "Магистраль 1-2";
    QTest::newRow("sort, then Down") << "Down sort Down" << "Ответвление 1ф";
    QTest::newRow("row added") << "add" << "Новая линия";
    // The deleted row is "Магистраль 1-2", and the section after it becomes the current one.
    QTest::newRow("row deleted") << "Down delete" << "Ответвление 1ф";
    // from the middle row, every key and the mouse with Ctrl and Shift ("*":
    // whichever row the table highlights then)
    for (const QString &key : navigationKeys())
        QTest::newRow(qPrintable("row 2, " + key)) << "click:2 " + key << "*";
    QTest::newRow("Ctrl+click on the row") << "click:2 ctrlclick:2" << "*";
    QTest::newRow("Shift+click") << "click:2 shiftclick:4" << "*";
}

void TstUch04::panelEditsTheHighlightedRow()
{
    QFETCH(QString, steps);
    QFETCH(QString, highlighted);
    TestEnv env;
    writeKatLin(env);
    // The names must be unique, since rows are matched by name before and after the save. Flags,
    // brands and load kinds vary between rows, so a panel left on another row is likely to show
    // it.
    writeRows(env, {sec("2", "Магистраль", "0", "1", "А-50", "А-35", "", "", "", "", "", "1"),
                    sec("2", "Магистраль 1-2", "1", "2", "А-35", "А-35", "", "", "", "", "1", "2"),
                    sec("2", "Ответвление 1ф", "2", "3", "АС-25", "АС-25", "1", "5", "0", "0", "",
                        "3"),
                    sec("2", "Ответвление 2ф", "2", "4", "А-35", "А-35", "", "5", "3", "0", "1",
                        "4"),
                    sec("2", "Конец", "4", "5", "СИП-4х50", "А-50", "", "", "", "", "", "5")});
    C dlg(nullptr, keys);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget *t = dlg.tableWgt;
    clickCell(t, rowWith(t, C::colName, "Магистраль"), C::colName);
    env.ui.answers = {false};  // "Удалить запись": Yes
    doSteps(t, C::colName, steps, dlg.LineFind, dlg.FindButton,
            {{"F1", [&] { dlg.F1Show->click(); }},
             {"add", [&] { QTest::mouseClick(dlg.AddButton, Qt::LeftButton); }},
             {"delete", [&] { QTest::mouseClick(dlg.DelButton, Qt::LeftButton); }}});
    const int row = t->currentRow();
    QVERIFY(row >= 0 && !t->isRowHidden(row));
    // the table highlights that row, and it alone
    QCOMPARE(highlightedRows(t), QList<int>{row});
    // With "*" the expected row is taken from the table itself, so these cases check that the
    // panel and the save agree with it, not where the key leads.
    if (highlighted == "*")
        highlighted = cellText(t, row, C::colName);
    QCOMPARE(cellText(t, row, C::colName), highlighted);
    QCOMPARE(dlg.panelRow(), row);
    // the panel shows the highlighted row: its off flag, brands, load kind
    QCOMPARE(dlg.checkOtklVN->isChecked(), cellText(t, row, C::colOtkl) == "1");
    QCOMPARE(dlg.Markacombo->currentText(), cellText(t, row, C::colKodEl));
    QCOMPARE(dlg.Markacombo_0->currentText(), cellText(t, row, C::colKodEl0));
    QCOMPARE(dlg.radioENER->isChecked(), cellText(t, row, C::colTipNagr) == "1");

    // Taken after the steps and before the edits, so added or deleted rows are already accounted
    // for and the only differences left to expect come from the panel.
    QHash<QString, QStringList> before;
    for (int r = 0; r < t->rowCount(); ++r)
        before.insert(cellText(t, r, C::colName), dlg.dialogRowsForTest().value(r));
    // edits typed into the panel: the off box and the next main-wire brand
    QTest::keyClick(dlg.checkOtklVN, Qt::Key_Space);
    const int brand = dlg.Markacombo->currentIndex();
    // At the last entry Down would change nothing, so Up is used: for "Ответвление 1ф" with АС-25,
    // index 3 of 4, it selects А-35.
    QTest::keyClick(dlg.Markacombo, brand + 1 < dlg.Markacombo->count() ? Qt::Key_Down : Qt::Key_Up);
    const QString chosen = dlg.Markacombo->currentText();
    QVERIFY(chosen != before[highlighted][C::colKodEl]);

    env.ui.clear();
    env.ui.answers = {false};
    QTest::mouseClick(dlg.SaveButton, Qt::LeftButton);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows stored = saved();
    QCOMPARE(stored.size(), before.size());
    // Rows are matched by name because their order may have changed through sorting. The edited
    // one must differ in the flag and the brand alone, and the others not at all.
    for (const QStringList &r : stored) {
        QVERIFY(before.contains(r[C::colName]));
        QStringList want = before[r[C::colName]];
        if (r[C::colName] == highlighted) {
            // An empty flag counts as off, so the space key turns both "" and "0" into "1", and
            // "1" into "0".
            want[C::colOtkl] = want[C::colOtkl] == "1" ? "0" : "1";
            want[C::colKodEl] = chosen;
        }
        if (want[C::colKey].isEmpty())
            want[C::colKey] = r[C::colKey];  // numbered by the save
        QCOMPARE(r, want);
    }
}

// Supplies main() with an application object, which the widgets need. The moc file included after
// it is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstUch04)
#include "tst_tbluch04.moc"
