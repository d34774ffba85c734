/*
 * Tests the CDlgKatLin dialog, a table of wire and cable brands stored in kat_lin.xml. A test
 * writes rows or copies the demo data, builds the dialog, which reads them on construction, edits
 * or moves through the table, saves, and reads the file back with savedKatLin and savedRow.
 * Answers to questions are put into TestEnv before the call that asks; false lets the action go on
 * and true stops it. Two tests near the end also cover the files of feeder and 0.4 kV sections,
 * which refer to brands by name and so are affected by a rename. The table starts sorted by name
 * in descending order, while the file keeps its own order.
 */
#include "CDlgKatLin.h"
#include "CDlgTblUchFID.h"
#include "DSBDelegate.h"
#include "TableTestUtil.h"
#include "TypedNumbers.h"

#include <QComboBox>
#include <QMap>
#include <QPointer>
#include <QtTest>

namespace {
// Short name for the attribute list attrL. The eight values of a test row stand in its order:
// index 0 is the name, 2 the cable flag and 6 the material code. Rows read back use the same
// indexes.
#define W attrL

// Values are written as given, so a test can store texts such as x or abc that the number editors
// would not produce.
void writeKatLin(TestEnv &env, const QList<QStringList> &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow("Wire", W, r);
    env.writeFile("kat_lin.xml", xmlTable("net10_WireInfo", body));
}

// Reads the file and not the dialog, so it shows what has reached the disk at the moment of the
// call.
TableRows savedKatLin()
{
    return storedRows("kat_lin", W, "Wire");
}

// the saved row of a brand, empty when missing
QStringList savedRow(const TableRows &rows, const QString &name)
{
    // The first row with the name wins. value(0) yields an empty string for a row without columns,
    // where r[0] would be out of range. For a missing brand the result is an empty list, on which
    // value(n) still works.
    for (const QStringList &r : rows)
        if (r.value(0) == name)
            return r;
    return {};
}
} // namespace

class TstKatLin : public QObject
{
    Q_OBJECT
private slots:
    // Under the C locale the decimal sign is a point. typedNumbersKeepTheirPoint sets up a
    // ProgramLocale of its own.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void formAndDelegates();
    void cableFlagRoundTrip_data();
    void cableFlagRoundTrip();
    void materialRoundTrip_data();
    void materialRoundTrip();
    void newRowSaved();
    void lengthPanel();
    void lengthPanelWithoutCurrentRow();
    void lengthPanelFollowsTheCurrentRow();
    void panelFollowsTheHighlightEveryKey_data();
    void panelFollowsTheHighlightEveryKey();
    void copyNaming();
    void copySelectsFirstContaining();
    void commandsOnEmptyTable();
    void valuesStayBesideNamesUnderSort();
    void findCycles();
    void deleteAsks();
    void saveAnsweredNoKeepsFile();
    void emptyTableNotWritten();
    void failedWriteNotReportedAsSaved();
    void incompleteReadNotWrittenBack();
    void editSaveReread();
    void openerPointerCleared();
    void renamedBrandRenamesSections_data();
    void renamedBrandRenamesSections();
    void zeroFourSectionsRenamedAndOpenTablesShowIt();
    void typedNumbersKeepTheirPoint();
};

void TstKatLin::formAndDelegates()
{
    TestEnv env;
    // Nothing has been written to kat_lin.xml, so this is also the case of a missing file: the
    // form is built in full and the absence is reported in a notice.
    CDlgKatLin dlg(nullptr);
    QCOMPARE(dlg.windowTitle(), QString("Справочник проводов и кабелей"));
    QCOMPARE(dlg.tableWgt->columnCount(), 8);
    QCOMPARE(dlg.tableWgt->horizontalHeaderItem(2)->text(), QString("КЛ"));
    QVERIFY(dlg.tableWgt->isSortingEnabled());
    QVERIFY(!dlg.tableWgt->verticalHeader()->isVisible());
    QCOMPARE(dlg.RLin->text(), QString("R"));
    QCOMPARE(dlg.Line_L->decimals(), 3);
    QCOMPARE(dlg.Line_L->maximum(), 999.99);
    QVERIFY(env.ui.has("notice", "Отсутствует файл -"));
    // The decimals matter beyond the display: a typed value with more of them is refused, as
    // editSaveReread shows with 2.755 in column 5.
    struct Expect { int col; double min, max, step; int dec; };
    for (const Expect &e : {Expect{1, 0, 1999, 1, 0}, Expect{7, 0, 1999, 1, 0},
                            Expect{3, 0, 19.99, 0.001, 3}, Expect{4, 0, 19.99, 0.001, 3},
                            Expect{5, 0, 999.9, 1, 2}}) {
        auto *d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(e.col));
        QVERIFY2(d, qPrintable(QString::number(e.col)));
        QCOMPARE(d->minimum(), e.min);
        QCOMPARE(d->maximum(), e.max);
        QCOMPARE(d->singleStep(), e.step);
        QCOMPARE(d->decimals(), e.dec);
    }
    // Name and material are not typed as numbers; the material cell holds a combo box instead.
    QVERIFY(!qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(0)));
    QVERIFY(!qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(6)));
}

// Of the texts tried, just the exact 1 ticks the box. The others, 1.0 included, count as unticked
// and come back as 0, so a save also normalizes the file.
void TstKatLin::cableFlagRoundTrip_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("saved");
    QTest::newRow("1") << "1" << true << "1";
    QTest::newRow("0") << "0" << false << "0";
    QTest::newRow("empty") << "" << false << "0";
    QTest::newRow("other") << "да" << false << "0";
    QTest::newRow("1.0") << "1.0" << false << "0";
}

void TstKatLin::cableFlagRoundTrip()
{
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(QString, saved);
    TestEnv env;
    writeKatLin(env, {{"АС-50", "50", stored, "0.6", "0.4", "2.7", "1", "210"}});
    CDlgKatLin dlg(nullptr);
    QCOMPARE(dlg.tableWgt->rowCount(), 1);
    const QTableWidgetItem *kl = dlg.tableWgt->item(0, CDlgKatLin::colKL);
    QCOMPARE(kl->checkState() == Qt::Checked, ticked);
    // The flag lives in the check state alone; a text in the item would be shown beside the box.
    QCOMPARE(kl->text(), QString());
    env.ui.answers = {false};
    dlg.slot_saveLine();
    QCOMPARE(savedKatLin().value(0).value(2), saved);
    // untick and save again
    dlg.tableWgt->item(0, CDlgKatLin::colKL)->setCheckState(ticked ? Qt::Unchecked : Qt::Checked);
    env.ui.answers = {false};
    dlg.slot_saveLine();
    QCOMPARE(savedKatLin().value(0).value(2), QString(ticked ? "0" : "1"));
}

// Codes 1, 2 and 3 are entries 0, 1 and 2 of the list. An empty, zero or non-numeric text falls
// back to the second entry and is saved as 2. Code 4 has no entry: the list shows nothing and 0 is
// saved, which fits index plus one with QComboBox's -1 for no choice.
void TstKatLin::materialRoundTrip_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    QTest::newRow("1") << "1" << "Алюминий" << "1";
    QTest::newRow("2") << "2" << "Медь" << "2";
    QTest::newRow("3") << "3" << "Сталь" << "3";
    QTest::newRow("empty") << "" << "Медь" << "2";
    QTest::newRow("0") << "0" << "Медь" << "2";
    QTest::newRow("not a number") << "ал" << "Медь" << "2";
    QTest::newRow("4") << "4" << "" << "0";
}

void TstKatLin::materialRoundTrip()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    TestEnv env;
    writeKatLin(env, {{"М-16", "16", "0", "1.2", "0.4", "2.5", stored, "100"}});
    CDlgKatLin dlg(nullptr);
    QComboBox *combo = dlg.materialCombo(0);
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), shown);
    QCOMPARE(combo->count(), 3);
    // The item under the combo box keeps the text read from the file, even where the list shows a
    // fallback. The copy command reads this item, see copyNaming.
    QCOMPARE(dlg.tableWgt->item(0, CDlgKatLin::colMaterial)->text(), stored);
    env.ui.answers = {false};
    dlg.slot_saveLine();
    QCOMPARE(savedKatLin().value(0).value(6), saved);
    // a choice in the list is saved
    combo->setCurrentIndex(2);
    env.ui.answers = {false};
    dlg.slot_saveLine();
    QCOMPARE(savedKatLin().value(0).value(6), QString("3"));
}

void TstKatLin::newRowSaved()
{
    TestEnv env;
    writeKatLin(env, {{"АС-70", "70", "0", "0.42", "0.4", "2.7", "1", "265"}});
    CDlgKatLin dlg(nullptr);
    dlg.AddButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 2);
    // The sort decides where a new row lands, so its position is taken from the current row, which
    // has to be the new one.
    const int row = dlg.tableWgt->currentRow();
    QCOMPARE(dlg.tableWgt->item(row, 0)->text(), QString());
    QVERIFY(dlg.tableWgt->selectionModel()->isRowSelected(row, QModelIndex()));
    QCOMPARE(dlg.materialCombo(row)->currentText(), QString("Алюминий"));
    // The list shows its first entry while the item below it has no text. The save takes the code
    // from the list, so 1 is stored although nothing was chosen.
    QCOMPARE(dlg.tableWgt->item(row, CDlgKatLin::colMaterial)->text(), QString());
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QCOMPARE(savedKatLin().size(), 2);
    // A row without a name is saved too. Apart from the flag and the material its cells are
    // written as empty values.
    QCOMPARE(savedRow(savedKatLin(), ""),
             QStringList({"", "", "0", "", "", "", "1", ""}));
    QCOMPARE(savedRow(savedKatLin(), "АС-70"),
             QStringList({"АС-70", "70", "0", "0.42", "0.4", "2.7", "1", "265"}));
}

// The panel multiplies the values of the row by the length. For Б and length 2 that is 0.5 * 2 =
// 1.00, 0.25 * 2 = 0.50 and 2.5 * 2 = 5.00, the last shown with a minus sign.
void TstKatLin::lengthPanel()
{
    TestEnv env;
    writeKatLin(env, {{"Б", "1", "0", "0.5", "0.25", "2.5", "1", "1"},
                      {"А", "1", "0", "1", "x", "", "1", "1"}});
    CDlgKatLin dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.Line_L->setValue(2);
    clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, 0, "Б"), 3);
    QCOMPARE(dlg.RLin->text(), QString("R= 1.00"));
    QCOMPARE(dlg.XLin->text(), QString("X= 0.50"));
    QCOMPARE(dlg.BLin->text(), QString("BC= -5.00"));
    // No click follows: the new length alone has to recompute the row shown, for example 0.5 * 0.4
    // = 0.20.
    dlg.Line_L->setValue(0.4);
    QCOMPARE(dlg.RLin->text(), QString("R= 0.20"));
    QCOMPARE(dlg.XLin->text(), QString("X= 0.10"));
    QCOMPARE(dlg.BLin->text(), QString("BC= -1.00"));
    // texts that are no numbers count 0
    clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, 0, "А"), 0);
    QCOMPARE(dlg.RLin->text(), QString("R= 0.40"));
    QCOMPARE(dlg.XLin->text(), QString("X= 0.00"));
    // Zero has no minus sign, unlike the -5.00 and -1.00 above; a negated floating-point zero
    // could otherwise print as -0.00.
    QCOMPARE(dlg.BLin->text(), QString("BC= 0.00"));
}

void TstKatLin::lengthPanelWithoutCurrentRow()
{
    TestEnv env;
    CDlgKatLin dlg(nullptr);
    // Changing the length asks for a computation although the table has no row, and the direct
    // call then names row 0, which does not exist. Both have to leave the bare captions.
    dlg.Line_L->setValue(3);
    dlg.slot_Calc1(0, 0);
    QCOMPARE(dlg.RLin->text(), QString("R"));
    QCOMPARE(dlg.BLin->text(), QString("B"));
}

void TstKatLin::lengthPanelFollowsTheCurrentRow()
{
    // the panel shows the brand highlighted, however it was reached
    TestEnv env;
    writeKatLin(env, {{"Б", "1", "0", "0.5", "0.25", "2.5", "1", "1"},
                      {"А", "1", "0", "1", "x", "", "1", "1"},
                      {"В", "1", "0", "3", "1", "1", "1", "1"}});
    CDlgKatLin dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.Line_L->setValue(2);
    // The rows can be told apart by their R: 3, 0.5 and 1 give 6.00, 1.00 and 2.00 at length 2.
    QCOMPARE(columnTexts(dlg.tableWgt, 0), (QStringList{"В", "Б", "А"}));
    clickCell(dlg.tableWgt, 0, 0);
    QCOMPARE(dlg.RLin->text(), QString("R= 6.00"));
    pressKeys(dlg.tableWgt, "Down");
    QCOMPARE(dlg.RLin->text(), QString("R= 1.00"));
    QCOMPARE(dlg.BLin->text(), QString("BC= -5.00"));
    // a value of the row changed in its cell
    QVERIFY(typeIntoCell(dlg.tableWgt, 1, CDlgKatLin::colR, "0.75", 1, 0));
    QCOMPARE(dlg.RLin->text(), QString("R= 1.50"));
    // sorted: the same brand stays highlighted and shown
    clickHeader(dlg.tableWgt, 0);
    QCOMPARE(columnTexts(dlg.tableWgt, 0), (QStringList{"А", "Б", "В"}));
    QCOMPARE(dlg.tableWgt->currentRow(), 1);
    QCOMPARE(dlg.RLin->text(), QString("R= 1.50"));
    pressKeys(dlg.tableWgt, "Up");
    QCOMPARE(dlg.RLin->text(), QString("R= 2.00"));
    // The search ignores case, so the small letter finds В, and the row found becomes the one the
    // panel shows.
    dlg.LineFind->setText("в");
    QTest::mouseClick(dlg.FindButton, Qt::LeftButton);
    QCOMPARE(dlg.RLin->text(), QString("R= 6.00"));
    // deleted: the row taking its place is shown; none left, the captions
    env.ui.answers = {false, false, false};
    // The order is ascending now, so three deletions at row 0 take А, Б and В in turn. After the
    // first, Б moves up with its edited value: 0.75 * 2 = 1.50.
    dlg.tableWgt->setCurrentCell(0, 0);
    QTest::mouseClick(dlg.DelButton, Qt::LeftButton);
    QCOMPARE(dlg.RLin->text(), QString("R= 1.50"));
    QTest::mouseClick(dlg.DelButton, Qt::LeftButton);
    QTest::mouseClick(dlg.DelButton, Qt::LeftButton);
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    QCOMPARE(dlg.RLin->text(), QString("R"));
}

void TstKatLin::panelFollowsTheHighlightEveryKey_data()
{
    QTest::addColumn<QString>("keys");
    for (const QString &key : navigationKeys())
        QTest::newRow(qPrintable(key)) << key;
    // Ctrl+click could take the highlight off row 2, where the test starts, and Shift+click on row
    // 0 could extend it over three rows. Neither may happen, since exactly one highlighted row is
    // expected.
    QTest::newRow("Ctrl+click") << "ctrlclick:2";
    QTest::newRow("Shift+click") << "shiftclick:0";
}

void TstKatLin::panelFollowsTheHighlightEveryKey()
{
    // from the middle brand, whatever key moves the current row: the table
    // highlights it alone and the panel computes with its values
    QFETCH(QString, keys);
    TestEnv env;
    writeKatLin(env, {{"Б", "1", "0", "0.5", "0.25", "2.5", "1", "1"},
                      {"Д", "1", "0", "0.25", "0.5", "2", "1", "1"},
                      {"А", "1", "0", "1", "2", "1", "1", "1"},
                      {"Г", "1", "0", "0.75", "1", "4", "1", "1"},
                      {"В", "1", "0", "3", "1", "1", "1", "1"}});
    CDlgKatLin dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.Line_L->setValue(2);
    QTableWidget *t = dlg.tableWgt;
    QCOMPARE(columnTexts(t, 0), (QStringList{"Д", "Г", "В", "Б", "А"}));
    doSteps(t, 0, "click:2 " + keys, dlg.LineFind, dlg.FindButton, {});
    const int row = t->currentRow();
    QVERIFY(row >= 0);
    QCOMPARE(highlightedRows(t), QList<int>{row});
    // The expected text is computed from the row reached, whichever it is. The five R values
    // differ, so the result of a neighbouring row would not pass.
    const double r = cellText(t, row, CDlgKatLin::colR).toDouble();
    QCOMPARE(dlg.RLin->text(), "R= " + QString::number(r * 2, 'f', 2));
    // the copy is made of the highlighted brand
    dlg.CopyButton->click();
    QCOMPARE(t->rowCount(), 6);
    QCOMPARE(highlightedRows(t), QList<int>{t->currentRow()});
    // The sort places the copy, so it is read at the current row. As R differs from brand to
    // brand, an equal R shows which row was copied.
    QCOMPARE(cellText(t, t->currentRow(), CDlgKatLin::colR), QString::number(r));
}

void TstKatLin::copyNaming()
{
    TestEnv env;
    writeKatLin(env, {{"АС-50", "50", "1", "0.603", "0.4", "2.7", "3", "210"},
                      {"Я", "1", "0", "1", "1", "1", "1", "1"}});
    CDlgKatLin dlg(nullptr);
    const int src = rowWith(dlg.tableWgt, 0, "АС-50");
    dlg.materialCombo(src)->setCurrentIndex(0);  // not saved: the copy takes the stored "3"
    dlg.tableWgt->setCurrentCell(src, 1);
    dlg.CopyButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 3);
    // The copy gets the source's name with a suffix. It is looked up by that name because the sort
    // decides its row.
    const int copy = rowWith(dlg.tableWgt, 0, "АС-50-копия");
    QVERIFY(copy >= 0);
    QCOMPARE(dlg.tableWgt->currentRow(), copy);
    for (int c : {1, 3, 4, 5, 7})
        QCOMPARE(dlg.tableWgt->item(copy, c)->text(), dlg.tableWgt->item(src < copy ? src : src + 0, c)->text());
    QCOMPARE(dlg.tableWgt->item(copy, CDlgKatLin::colKL)->checkState(), Qt::Checked);
    // Сталь belongs to the stored code 3. The source's list shows Алюминий by now, so a copy made
    // from the list would show that instead.
    QCOMPARE(dlg.materialCombo(copy)->currentText(), QString("Сталь"));
    QCOMPARE(dlg.tableWgt->item(copy, CDlgKatLin::colMaterial)->text(), QString("3"));
    env.ui.answers = {false};
    dlg.slot_saveLine();
    QCOMPARE(savedRow(savedKatLin(), "АС-50-копия"),
             QStringList({"АС-50-копия", "50", "1", "0.603", "0.4", "2.7", "3", "210"}));
    // The source is saved with the choice made in its list, code 1, while its copy keeps 3.
    QCOMPARE(savedRow(savedKatLin(), "АС-50").value(6), QString("1"));
}

void TstKatLin::copySelectsFirstContaining()
{
    TestEnv env;
    writeKatLin(env, {{"АС-50", "50", "0", "0.6", "0.4", "2.7", "1", "210"},
                      {"АС-50-копия-копия", "50", "0", "0.6", "0.4", "2.7", "1", "210"}});
    CDlgKatLin dlg(nullptr);
    // descending names: the double copy stands above the new copy
    dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, 0, "АС-50"), 0);
    dlg.slot_copyRow();
    QCOMPARE(columnTexts(dlg.tableWgt, 0),
             QStringList({"АС-50-копия-копия", "АС-50-копия", "АС-50"}));
    // After copying, the current row is the first one from the top whose name contains the new
    // name. АС-50-копия-копия contains АС-50-копия and stands in row 0, above the new copy in row
    // 1.
    QCOMPARE(dlg.tableWgt->currentRow(), 0);
}

void TstKatLin::commandsOnEmptyTable()
{
    TestEnv env;
    CDlgKatLin dlg(nullptr);
    env.ui.clear();
    dlg.CopyButton->click();
    dlg.DelButton->click();
    dlg.FindButton->click();
    dlg.slot_Calc(5);
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    QCOMPARE(env.ui.count("ask"), 0);
    // rows exist but none is current
    writeKatLin(env, {{"А", "1", "0", "1", "1", "1", "1", "1"}});
    CDlgKatLin dlg2(nullptr);
    // This differs from an empty table: there are rows, but the current row is -1, which must be
    // neither copied nor deleted.
    dlg2.tableWgt->setCurrentCell(-1, -1);
    dlg2.slot_copyRow();
    dlg2.slot_delRow();
    QCOMPARE(dlg2.tableWgt->rowCount(), 1);
}

void TstKatLin::valuesStayBesideNamesUnderSort()
{
    TestEnv env;
    // file order is no sort order of any column
    writeKatLin(env, {{"В", "95", "1", "0.32", "0.08", "60", "1", "300"},
                      {"А", "120", "0", "0.25", "0.41", "2.8", "2", "390"},
                      {"Г", "35", "0", "0.85", "0.43", "2.6", "3", "175"},
                      {"Б", "50", "1", "0.6", "0.09", "50", "", "210"}});
    // Expected cells by brand name, with the flag as 1 or 0 and the material as the text of its
    // list. Б has no stored code and so shows Медь. The entry with the empty name is for the row
    // added later.
    const QHash<QString, QStringList> expect{
        {"В", {"95", "1", "0.32", "0.08", "60", "Алюминий", "300"}},
        {"А", {"120", "0", "0.25", "0.41", "2.8", "Медь", "390"}},
        {"Г", {"35", "0", "0.85", "0.43", "2.6", "Сталь", "175"}},
        {"Б", {"50", "1", "0.6", "0.09", "50", "Медь", "210"}},
        {"", {"", "0", "", "", "", "Алюминий", ""}}};
    CDlgKatLin dlg(nullptr);
    QCOMPARE(columnTexts(dlg.tableWgt, 0), QStringList({"Г", "В", "Б", "А"}));
    // Goes through the rows in whatever order they are shown and checks that numbers, flag and
    // combo box have stayed with their name. QVERIFY2 returns from the lambda alone: a failure is
    // recorded, but the test goes on after the call.
    auto check = [&](const char *when) {
        for (int r = 0; r < dlg.tableWgt->rowCount(); ++r) {
            const QString name = dlg.tableWgt->item(r, 0)->text();
            // On a const QHash operator[] gives an empty list for an unknown name, so an
            // unexpected row fails the comparison.
            const QStringList &e = expect[name];
            const QTableWidgetItem *kl = dlg.tableWgt->item(r, 2);
            const QStringList got{dlg.tableWgt->item(r, 1)->text(),
                                  kl->checkState() == Qt::Checked ? "1" : "0",
                                  dlg.tableWgt->item(r, 3)->text(), dlg.tableWgt->item(r, 4)->text(),
                                  dlg.tableWgt->item(r, 5)->text(),
                                  dlg.materialCombo(r)->currentText(),
                                  dlg.tableWgt->item(r, 7)->text()};
            QVERIFY2(got == e, qPrintable(QString(when) + ": " + name + " " + got.join(',')));
        }
    };
    check("loaded");
    // Eight sorts, four columns in both directions. A value left behind by one of them would stand
    // beside another name at the next check.
    for (int col : {1, 3, 5, 7}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            dlg.tableWgt->sortByColumn(col, order);
            check("sorted");
        }
    }
    // With an ascending sort on column 1 the place of the new row follows from its empty cell
    // there. The current row still has to be the new one.
    dlg.tableWgt->sortByColumn(1, Qt::AscendingOrder);
    dlg.slot_addRow();
    check("added");
    QCOMPARE(dlg.tableWgt->item(dlg.tableWgt->currentRow(), 0)->text(), QString());
    env.ui.answers = {false};
    dlg.slot_saveLine();
    // sorting is a view: saved in the file's order, the new row after the
    // others
    QStringList names;
    for (const QStringList &r : savedKatLin())
        names << r[0];
    QCOMPARE(names, QStringList({"В", "А", "Г", "Б", ""}));
    check("saved");
}

void TstKatLin::findCycles()
{
    TestEnv env;
    writeKatLin(env, {{"АС-50", "50", "0", "1", "1", "1", "1", "1"},
                      {"М-25", "25", "0", "1", "1", "1", "1", "1"},
                      {"Ас-35", "35", "0", "1", "1", "1", "1", "1"},
                      {"ААБ-95", "95", "1", "1", "1", "1", "1", "1"}});
    CDlgKatLin dlg(nullptr);
    // descending: М-25, Ас-35, АС-50, ААБ-95
    QCOMPARE(columnTexts(dlg.tableWgt, 0), QStringList({"М-25", "Ас-35", "АС-50", "ААБ-95"}));
    // Gives an empty name unless exactly one row is selected, so a search that added to the
    // selection would fail as well.
    auto selectedName = [&]() {
        const QModelIndexList rows = dlg.tableWgt->selectionModel()->selectedRows();
        return rows.size() == 1 ? dlg.tableWgt->item(rows[0].row(), 0)->text() : QString();
    };
    // The lower-case text matches both Ас-35 and АС-50. A further press goes on below the last
    // match instead of starting again at the top.
    dlg.LineFind->setText("ас");
    dlg.FindButton->click();
    QCOMPARE(selectedName(), QString("Ас-35"));
    dlg.FindButton->click();
    QCOMPARE(selectedName(), QString("АС-50"));
    dlg.FindButton->click();  // no match further down: selection stays
    QCOMPARE(selectedName(), QString("АС-50"));
    // After a search that found nothing down to the end the position is -1, and the next press
    // starts at the top.
    QCOMPARE(dlg.m_FindRow, -1);
    dlg.FindButton->click();
    QCOMPARE(selectedName(), QString("Ас-35"));
    // a changed text starts at the top
    dlg.LineFind->setText("А");
    dlg.FindButton->click();
    QCOMPARE(selectedName(), QString("Ас-35"));
    // The first of the two presses goes to АС-50, the second to ААБ-95.
    dlg.FindButton->click();
    dlg.FindButton->click();
    QCOMPARE(selectedName(), QString("ААБ-95"));
    // the last match is the last row: the next press finds the first at once
    dlg.FindButton->click();
    // ААБ-95 is in the last row, so nothing is left below it to search. That saves the press
    // without a result which came after АС-50 above, where one row was still below the match.
    QCOMPARE(selectedName(), QString("Ас-35"));
}

void TstKatLin::deleteAsks()
{
    TestEnv env;
    writeKatLin(env, {{"В", "1", "0", "1", "1", "1", "1", "1"},
                      {"Б", "2", "0", "1", "1", "1", "1", "1"},
                      {"А", "3", "0", "1", "1", "1", "1", "1"}});
    CDlgKatLin dlg(nullptr);
    dlg.tableWgt->setCurrentCell(1, 0);
    env.ui.answers = {true};
    dlg.DelButton->click();
    // the question names the brand
    QCOMPARE(env.ui.texts("ask"), QStringList({"Удалить марку «Б» из справочника?"}));
    QCOMPARE(dlg.tableWgt->rowCount(), 3);
    env.ui.answers = {false};
    // The refused deletion left Б current, so the second press asks about the same row.
    dlg.DelButton->click();
    QCOMPARE(columnTexts(dlg.tableWgt, 0), QStringList({"В", "А"}));
    QCOMPARE(dlg.tableWgt->currentRow(), 1);  // the row now at its place
    // the file changes only at saving
    QCOMPARE(storedRows("kat_lin", W, "Wire").size(), 3);
}

void TstKatLin::saveAnsweredNoKeepsFile()
{
    TestEnv env;
    writeKatLin(env, {{"А", "1", "0", "1", "1", "1", "1", "1"}});
    const QByteArray before = env.readFile("kat_lin.xml");
    CDlgKatLin dlg(nullptr);
    dlg.slot_addRow();
    // True stands for No at this question. The added row gives the save something to write, so the
    // unchanged file is due to the answer and not to an unchanged table.
    env.ui.answers = {true};
    dlg.SaveButton->click();
    QCOMPARE(env.readFile("kat_lin.xml"), before);
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.ui.texts("ask"), QStringList({"Сохранить изменения?"}));
}

void TstKatLin::emptyTableNotWritten()
{
    TestEnv env;
    writeKatLin(env, {{"А", "1", "0", "1", "1", "1", "1", "1"}});
    const QByteArray before = env.readFile("kat_lin.xml");
    CDlgKatLin dlg(nullptr);
    dlg.tableWgt->setCurrentCell(0, 0);
    env.ui.answers = {false, false};
    dlg.slot_delRow();
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    env.ui.clear();
    // The row is gone from the dialog, but the brand stays in the file: a table without rows is
    // reported and not written.
    dlg.slot_saveLine();
    QVERIFY(env.ui.has("notice", "Пустая таблица -kat_lin"));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("kat_lin.xml"), before);
}

void TstKatLin::failedWriteNotReportedAsSaved()
{
    TestEnv env;
    writeKatLin(env, {{"А", "1", "0", "1", "1", "1", "1", "1"}});
    const QByteArray before = env.readFile("kat_lin.xml");
    CDlgKatLin dlg(nullptr);
    // Makes the table outgrow the limit set below: thirty rows of eight attributes take far more
    // than the 100 bytes allowed on top of the old size.
    for (int i = 0; i < 30; ++i)
        dlg.slot_addRow();
    env.ui.clear();
    env.ui.answers = {false};
    {
        // The limit ends with the block, before the file is read back. A write that fails part of
        // the way must not have replaced the old file.
        FileSizeLimit limit(before.size() + 100);
        dlg.slot_saveLine();
    }
    QVERIFY(env.ui.has("notice", "Невозможно создать файл "));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("kat_lin.xml"), before);
}

void TstKatLin::incompleteReadNotWrittenBack()
{
    TestEnv env;
    // The second element breaks off inside its tag, so the first brand can be read and the rest of
    // the file cannot.
    env.writeFile("kat_lin.xml", xmlTable("net10_WireInfo",
                                          xmlRow("Wire", W, {"А", "1", "0", "1", "1", "1", "1", "1"})
                                              + "  <Wire name=\"Б\" S=\"2\"\n")
                                     .left(400));
    const QByteArray before = env.readFile("kat_lin.xml");
    CDlgKatLin dlg(nullptr);
    // The result of reading stays available after construction. Saving has to be refused in this
    // state, since writing back a partly read table would lose whatever was not read.
    QCOMPARE(dlg.readStatus(), TableRead::Incomplete);
    env.ui.clear();
    env.ui.answers = {false};
    dlg.slot_saveLine();
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QVERIFY(env.ui.has("notice", "не полностью"));
    QCOMPARE(env.readFile("kat_lin.xml"), before);
}

void TstKatLin::editSaveReread()
{
    TestEnv env;
    // The row starts with an empty cell and a text that is no number, so the editors are tried on
    // contents they would not have produced.
    writeKatLin(env, {{"АС-120", "", "0", "abc", "0.4", "2.7", "1", "390"}});
    {
        CDlgKatLin dlg(nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(typeIntoCell(dlg.tableWgt, 0, 1, "120", 0, 0));
        QVERIFY(typeIntoCell(dlg.tableWgt, 0, 3, "0.443", 0, 0));
        QVERIFY(typeIntoCell(dlg.tableWgt, 0, 5, "2.755", 0, 0));  // two decimals: refused
        QCOMPARE(dlg.tableWgt->item(0, 1)->text(), QString("120"));
        QCOMPARE(dlg.tableWgt->item(0, 3)->text(), QString("0.443"));
        env.ui.answers = {false};
        dlg.slot_saveLine();
        QVERIFY(env.ui.has("notice", "Данные сохранены"));
    }
    const QStringList row = savedKatLin().value(0);
    QCOMPARE(row.value(1), QString("120"));
    QCOMPARE(row.value(3), QString("0.443"));
    // The refused 2.755 left the earlier value in place; it was neither rounded to 2.76 nor cut to
    // 2.75.
    QCOMPARE(row.value(5), QString("2.7"));
    QVERIFY(env.readFile("kat_lin.xml").contains("<net10_WireInfo created="));
    // The backup holds the file as it was before the save, with the text abc that 0.443 has
    // replaced.
    QVERIFY(env.readFile("kat_lin.bak").contains("abc"));
    CDlgKatLin again(nullptr);
    QCOMPARE(again.tableWgt->item(0, 3)->text(), QString("0.443"));
}

void TstKatLin::openerPointerCleared()
{
    TestEnv env;
    QWidget main;
    CDlgKatLin *book = nullptr;
    // The dialog receives the address of book and sets it to null on its destruction, so the
    // variable has to live longer than the dialog.
    book = new CDlgKatLin(&main, &book);
    QPointer<QObject> delegate = book->tableWgt->itemDelegateForColumn(1);
    QCOMPARE(book->parentWidget(), &main);
    // With this attribute close() also deletes the dialog, but through an event handled later;
    // flushDeletes lets it run before the checks.
    QVERIFY(book->testAttribute(Qt::WA_DeleteOnClose));
    book->show();
    book->close();
    flushDeletes();
    QVERIFY(book == nullptr);
    QVERIFY(delegate.isNull());
}

namespace {
// The feeder sections naming a brand (feeder keys "nres,nzp,nfid" -> count).
QMap<QString, int> sectionsNaming(const QString &brand)
{
    // Columns 1 to 3 are joined into the key, and a key met for the first time starts at a count
    // of 0. QMap keeps its keys sorted, so firstKey() gives the same feeder on repeated runs.
    QMap<QString, int> out;
    for (const QStringList &r : storedRows("uch_fid", attrUchFid, "UCH_FID"))
        if (r.value(attrUchFid.indexOf("kod_el")) == brand)
            ++out[QStringList(r.mid(1, 3)).join(',')];
    return out;
}

// The rows of a table file with one brand renamed in the given columns.
TableRows renamedIn(const QByteArray &xml, const QStringList &attrs, const QString &elem,
                    const QStringList &columns, const QString &from, const QString &to)
{
    // Works on the bytes read before the change, which gives the rows expected after it. A cell is
    // replaced where it equals the old name exactly. The names in columns have to occur in attrs,
    // since indexOf would otherwise give -1, an index out of range.
    TableRows rows = parseTableXml(xml, attrs, elem);
    for (QStringList &r : rows)
        for (const QString &c : columns)
            if (r[attrs.indexOf(c)] == from)
                r[attrs.indexOf(c)] = to;
    return rows;
}
} // namespace

// What yes means depends on the change. After a rename, yes renames the sections too and no keeps
// the old entry beside the new one. After a deletion, yes removes the brand all the same and no
// keeps its entry.
void TstKatLin::renamedBrandRenamesSections_data()
{
    QTest::addColumn<bool>("deleted");   // deleted instead of renamed
    QTest::addColumn<bool>("yes");       // the answer to the question about the sections
    QTest::newRow("renamed with its sections") << false << true;
    QTest::newRow("renamed, old entry kept") << false << false;
    QTest::newRow("deleted, entry kept") << true << false;
    QTest::newRow("deleted all the same") << true << true;
}

void TstKatLin::renamedBrandRenamesSections()
{
    QFETCH(bool, deleted);
    QFETCH(bool, yes);
    TestEnv env;
    env.copyDemo();
    const QString from = "ААБл-3х150", to = "ААБл-3х150 (10 кВ)";
    // Counted before the change, to be compared with the counts under the new name. 1 + 2 + 5 + 1
    // makes the 9 sections that the question has to state.
    const QMap<QString, int> users = sectionsNaming(from);
    QCOMPARE(users, (QMap<QString, int>{{"1,1,1", 1}, {"1,1,2", 2}, {"1,2,1", 5}, {"1,2,2", 1}}));
    const QByteArray uchBefore = env.readFile("uch_fid.xml");
    const QByteArray uch04Before = env.readFile("uch_04.xml");
    const QStringList stored = savedRow(savedKatLin(), from);
    QVERIFY(!stored.isEmpty());
    const int books = savedKatLin().size();

    CDlgKatLin dlg(nullptr);
    dlg.show();
    const int row = rowWith(dlg.tableWgt, CDlgKatLin::colName, from);
    QVERIFY(row >= 0);
    env.ui.answers = {false};
    if (deleted) {
        dlg.tableWgt->setCurrentCell(row, CDlgKatLin::colName);
        dlg.DelButton->click();
    } else {
        // Setting the text stands for an edit of the cell. The save has to recognize the row as
        // the old brand under a new name and not as a new brand.
        dlg.tableWgt->item(row, CDlgKatLin::colName)->setText(to);
    }
    env.ui.clear();
    // The first answer lets the save go on, the second goes to the question about the sections.
    // False means yes here, hence the negation.
    env.ui.answers = {false, !yes};
    dlg.SaveButton->click();
    // the question names the sections' feeders as the tree names them
    const QStringList asked = env.ui.texts("ask");
    QCOMPARE(asked.size(), 2);
    const QString q = asked[1];
    QVERIFY2(q.startsWith("Марка «" + from + "» "
                          + (deleted ? QString("удалена из справочника")
                                     : "переименована в «" + to + "»")
                          + ". Ее используют участки (9):\n"),
             qPrintable(q));
    // The Russian noun changes with the number, so 1, 2 and 5 are checked as three separate forms.
    for (const char *line : {"фидер «ф.10-01 Поселок Приозерный» — 1 участок",
                             "фидер «ф.10-02 Промзона» — 2 участка"})
        QVERIFY2(q.contains(QString::fromUtf8(line)), qPrintable(q));
    QVERIFY2(q.contains(" — 5 участков"), qPrintable(q));
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});

    // read back
    const TableRows book = savedKatLin();
    // Sections change in one case of the four, a rename answered yes. The old entry stays in both
    // cases answered no, because sections still name it.
    const bool renamedSections = !deleted && yes;
    const bool oldKept = !yes;
    QCOMPARE(savedRow(book, from), oldKept ? stored : QStringList());
    if (!deleted) {
        QStringList renamedRow = stored;
        renamedRow[0] = to;
        QCOMPARE(savedRow(book, to), renamedRow);
    }
    // A confirmed deletion takes one entry away. A rename answered no adds one, since the old and
    // the new entry both stay. In the other two cases the count is unchanged.
    QCOMPARE(book.size(), books - (deleted && yes ? 1 : 0) + (!deleted && !yes ? 1 : 0));
    if (renamedSections) {
        QVERIFY(sectionsNaming(from).isEmpty());
        QCOMPARE(sectionsNaming(to), users);
        // nothing else of the sections changed
        QCOMPARE(storedRows("uch_fid", attrUchFid, "UCH_FID"),
                 renamedIn(uchBefore, attrUchFid, "UCH_FID", {"kod_el"}, from, to));
    } else {
        QCOMPARE(env.readFile("uch_fid.xml"), uchBefore);
    }
    // Compared byte for byte in the four cases alike: a save with nothing to rename among the 0.4
    // kV sections must not rewrite their file.
    QCOMPARE(env.readFile("uch_04.xml"), uch04Before);
    // the dialog shows what was saved: a second save asks nothing more
    env.ui.clear();
    // One answer is enough: the names just saved are the new starting point, so the question about
    // the sections must not come back.
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QCOMPARE(env.ui.count("ask"), 1);
}

void TstKatLin::zeroFourSectionsRenamedAndOpenTablesShowIt()
{
    TestEnv env;
    env.copyDemo();
    const QString from = "А-35", to = "А-35 (алюм.)";
    const QByteArray uch04Before = env.readFile("uch_04.xml");
    const QByteArray uchBefore = env.readFile("uch_fid.xml");
    const QMap<QString, int> feeders = sectionsNaming(from);
    QVERIFY(!feeders.isEmpty());
    // an open sections table of a feeder using the brand
    NPES = "1";
    const QStringList first = feeders.firstKey().split(',');
    // The key has the form nres,nzp,nfid. These globals choose the feeder, so they are set before
    // the sections table is built.
    NRES = first[0];
    NZP = first[1];
    NFID = first[2];
    UNOM = 10;
    CDlgTblUchFID sections(nullptr);
    // Shows that the old name was in the open table at first; without this the -1 further down
    // would prove nothing.
    QVERIFY(rowWith(sections.tableWgt, CDlgTblUchFID::colKodEl, from) >= 0);

    CDlgKatLin dlg(nullptr);
    dlg.tableWgt->item(rowWith(dlg.tableWgt, CDlgKatLin::colName, from), CDlgKatLin::colName)
        ->setText(to);
    env.ui.answers = {false, false};
    dlg.SaveButton->click();
    // The second question is the one about the sections. If it was not asked, value(1) gives an
    // empty text and the checks below fail with a message instead of an index out of range.
    const QString q = env.ui.texts("ask").value(1);
    // main and neutral wire of a 0.4 kV section count once
    QVERIFY2(q.contains("линия 0,4 кВ «"), qPrintable(q));
    QVERIFY2(q.contains("» фидера «ф.10-01 Поселок Приозерный» — "), qPrintable(q));
    // One rename has to reach both section files, and in this one two columns, kod_el and kod_el0.
    // Comparing whole tables also shows that no other cell has changed.
    QCOMPARE(storedRows("uch_04", attrUch04, "UCH_04"),
             renamedIn(uch04Before, attrUch04, "UCH_04", {"kod_el", "kod_el0"}, from, to));
    QCOMPARE(storedRows("uch_fid", attrUchFid, "UCH_FID"),
             renamedIn(uchBefore, attrUchFid, "UCH_FID", {"kod_el"}, from, to));
    // the open table shows the sections as saved
    QCOMPARE(rowWith(sections.tableWgt, CDlgTblUchFID::colKodEl, from), -1);
    QVERIFY(rowWith(sections.tableWgt, CDlgTblUchFID::colKodEl, to) >= 0);
    // The new name came in through the save of the other dialog, so it must not count as an edit
    // still to be saved here.
    QVERIFY(!sections.hasUnsavedChanges());
}

void TstKatLin::typedNumbersKeepTheirPoint()
{
    // a wire's resistance "0.25" is 0.25 Ohm/km, not 2; the length of the
    // panel "0.75" is 0.75 km
    ProgramLocale locale;
    TestEnv env;
    writeKatLin(env, {{"АС-70", "70", "0", "0.43", "0.4", "2.6", "1", "265"}});
    CDlgKatLin dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QAbstractItemModel *m = dlg.tableWgt->model();
    // Table columns stand in the order of the attribute list, so one index serves the model here
    // and the saved row at the end.
    const int colR = W.indexOf("R"), colX = W.indexOf("X"), colB = W.indexOf("B");
    const QModelIndex leave = m->index(0, 0);
    QVERIFY(typeIntoViewCell(dlg.tableWgt, m->index(0, colR), leave, "0.25"));
    // A comma is accepted as the decimal sign as well as a point; 0,375 reaches the file as 0.375.
    QVERIFY(typeIntoViewCell(dlg.tableWgt, m->index(0, colX), leave, "0,375"));
    QVERIFY(typeIntoViewCell(dlg.tableWgt, m->index(0, colB), leave, "2.655"));
    // Copied at this point because clear() below empties the record before the notice of the save
    // is checked.
    const QStringList refusals = env.ui.texts("notice");
    clickCell(dlg.tableWgt, 0, 0);
    enterNumber(dlg.Line_L, "0.75");
    QCOMPARE(dlg.Line_L->value(), 0.75);
    QCOMPARE(dlg.RLin->text(), QString("R= 0.19"));  // 0.25 * 0.75
    QCOMPARE(dlg.XLin->text(), QString("X= 0.28"));  // 0.375 * 0.75
    env.ui.clear();
    env.ui.answers = {false};
    dlg.slot_saveLine();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const QStringList r = savedRow(savedKatLin(), "АС-70");
    QCOMPARE(r[colR], QString("0.25"));
    QCOMPARE(r[colX], QString("0.375"));
    // The third decimal caused the refusal, so the file still has 2.6, while the message shows the
    // same value with two decimals as 2.60.
    QCOMPARE(r[colB], QString("2.6"));
    QCOMPARE(refusals,
             QStringList{"В числе «2.655» больше знаков после запятой, чем допускает поле (не "
                         "более 2 знаков).\nОставлено прежнее значение: 2.60."});
}

QTEST_MAIN(TstKatLin)
#include "tst_katlin.moc"
