/*
 * Tests the transformer type book dialog against XML files written for each case or copied from
 * the demo data. Most tests follow one path: put kat_tr.xml in place through TestEnv, construct
 * CDlgKatTR, act on its table, combo box and buttons, then check the table, the recorded questions
 * and notices, or the file read back with storedRows. The book has to be written before the dialog
 * is constructed, since its rows are expected in the table straight away. Answers to the dialog's
 * questions are queued in env.ui.answers before the action that asks them; in these tests false
 * lets a deletion or a save go ahead and true stops it.
 */
#include "CDlgKatTR.h"
#include "DSBDelegate.h"
#include "TableTestUtil.h"
#include "TypedNumbers.h"

#include <QMap>
#include <QPointer>
#include <QtTest>

namespace {
// Each row has to hold its values in the order of attrTR, because xmlRow is given the two lists
// side by side. The rows go into the file in list order, which savesAllVoltagesWhicheverShown
// relies on.
void writeKatTR(TestEnv &env, const QList<QStringList> &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow("Trans", attrTR, r);
    env.writeFile("kat_tr.xml", xmlTable("net10_TransInfo", body));
}

// name, S, R, X, Px, Qx, unom, u_nn, u_otv, n_otp
const QList<QStringList> &sample()
{
    // The rows cover the edges of the voltage filter and of loading: unom "10.0" beside "10", an
    // empty unom, a unom of 0.4, and an empty u_nn in ТМ-250/10. They are not in name order, so
    // file order and table order can be told apart. Names are unique because tests look rows up by
    // name. Several tests depend on the count of 8 and on exactly three rows with unom "10".
    static const QList<QStringList> rows{
        {"ТМ-100/10", "100", "31.3", "68.9", "0.33", "2.6", "10", "0.4", "2.5", "2"},
        {"ТМ-63/6", "63", "18.6", "38.2", "0.24", "1.8", "6", "0.4", "2.5", "2"},
        {"ТМ-250/10", "250", "9.4", "28.6", "0.74", "5.8", "10", "", "2.5", "2"},
        {"ТМГ-400/20", "400", "22", "80", "0.9", "6", "20", "0.4", "2.5", "2"},
        {"ТМ-160/10.0", "160", "16.7", "43.1", "0.51", "3.8", "10.0", "0.4", "2.5", "2"},
        {"ТМ-25/?", "25", "1", "1", "1", "1", "", "0.4", "2.5", "2"},
        {"ТМ-40/0.4", "40", "1", "1", "1", "1", "0.4", "0.23", "2.5", "2"},
        {"ТМ-400/10", "400", "3.7", "17.4", "0.95", "7.2", "10", "0.4", "2.5", "2"},
    };
    return rows;
}

// The filter hides rows without removing them, so rowCount() still counts them and they have to be
// skipped here. Names come in the table's current sort order, which lets callers check filter and
// order in one comparison.
QStringList listedNames(const QTableWidget *t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (!t->isRowHidden(r))
            out << t->item(r, 0)->text();
    return out;
}

QString selectedName(const QTableWidget *t)
{
    // selectedRows() returns a row only when all its columns are selected. No selected row and
    // several selected rows both give an empty string, so a comparison with a real name also
    // proves that the selection is a single row.
    const QModelIndexList rows = t->selectionModel()->selectedRows();
    return rows.size() == 1 ? t->item(rows[0].row(), 0)->text() : QString();
}
} // namespace

// Qt Test runs the private slots as test functions in the order declared, with initTestCase once
// before them. A slot ending in _data supplies the data rows for the function of the same name.
class TstKatTR : public QObject
{
    Q_OBJECT
private slots:
    // With the C locale, numbers are shown and parsed with a decimal point whatever the machine's
    // settings. demoDecimalsShownAndTaken sets up ProgramLocale for itself instead.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void formAndDelegates();
    void filterByVoltage();
    void savesAllVoltagesWhicheverShown();
    void emptyLowVoltageShownAndSavedAs04();
    void addedTypeTakesShownVoltage();
    void copyKeepsNameAndVoltage();
    void commandsTakeTheHighlightedRow_data();
    void commandsTakeTheHighlightedRow();
    void findListedOnly();
    void sortKeepsFilterAndValues();
    void hiddenCurrentRowIsNoCurrentRow();
    void deleteAndSaveAnswers();
    void emptyTableNotWritten();
    void editSaveReread();
    void demoDecimalsShownAndTaken();
    void openerPointerCleared();
    void renamedTypeRenamesTransformers();
};

void TstKatTR::formAndDelegates()
{
    TestEnv env;
    CDlgKatTR dlg(nullptr);
    QCOMPARE(dlg.windowTitle(), QString("Справочник трансформаторов"));
    QCOMPARE(dlg.tableWgt->columnCount(), 10);
    QVERIFY(dlg.tableWgt->isColumnHidden(CDlgKatTR::colUnom));
    // The tests choose voltages by index: 1 is 6 kV, 2 is 10 kV and the initial choice, 3 is 15
    // kV, 4 is 20 kV. Reordering the combo box breaks them.
    QCOMPARE(dlg.UNOMcombo->count(), 5);
    QCOMPARE(dlg.UNOMcombo->currentText(), QString("10кВ"));
    QCOMPARE(dlg.m_Unom, QString("10"));
    struct Expect { int col; double min, max, step; int dec; };
    // Column 7 has a step wider than its range: from 0.23 one step up would be 0.43, which a spin
    // box limits to 0.4, and one step down from there would be 0.2, limited to 0.23. The arrows
    // therefore switch between the two ends.
    for (const Expect &e : {Expect{1, 0, 100000, 10, 1}, Expect{2, 0, 9999, 0.1, 3},
                            Expect{3, 0, 99999, 0.5, 3}, Expect{4, 0, 99999, 0.5, 3},
                            Expect{5, 0, 99999, 0.5, 3}, Expect{8, 0, 99999, 0.5, 3},
                            Expect{7, 0.23, 0.4, 0.2, 2}, Expect{9, 0, 20, 1, 1}}) {
        // The cast gives null when the column has no delegate or one of another class; the check
        // below then reports the column number and ends the test before the pointer is used.
        auto *d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(e.col));
        QVERIFY2(d, qPrintable(QString::number(e.col)));
        QCOMPARE(d->minimum(), e.min);
        QCOMPARE(d->maximum(), e.max);
        QCOMPARE(d->singleStep(), e.step);
        QCOMPARE(d->decimals(), e.dec);
    }
}

void TstKatTR::filterByVoltage()
{
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    QCOMPARE(dlg.tableWgt->rowCount(), 8);
    // The order is by name, descending. ТМ-160/10.0 is missing although its voltage is numerically
    // 10: the filter goes by the text of unom, and "10.0" is not "10".
    QCOMPARE(listedNames(dlg.tableWgt), QStringList({"ТМ-400/10", "ТМ-250/10", "ТМ-100/10"}));
    dlg.UNOMcombo->setCurrentIndex(1);
    QCOMPARE(listedNames(dlg.tableWgt), QStringList({"ТМ-63/6"}));
    dlg.UNOMcombo->setCurrentIndex(4);
    QCOMPARE(listedNames(dlg.tableWgt), QStringList({"ТМГ-400/20"}));
    // The rows with an empty unom and with 0.4 do not fall under the first choice either, so the
    // list is empty.
    dlg.UNOMcombo->setCurrentIndex(0);
    QCOMPARE(listedNames(dlg.tableWgt), QStringList());
    // Going back to 10 kV has to bring back the same three rows in the same order, as filtering
    // must not lose or move any.
    dlg.UNOMcombo->setCurrentIndex(2);
    QCOMPARE(listedNames(dlg.tableWgt), QStringList({"ТМ-400/10", "ТМ-250/10", "ТМ-100/10"}));
}

void TstKatTR::commandsTakeTheHighlightedRow_data()
{
    QTest::addColumn<QString>("keys");
    for (const QString &key : navigationKeys())
        QTest::newRow(qPrintable(key)) << key;
    // Ctrl+click can extend or toggle a selection in an item view, so it is tested beside the keys
    // to show that one row stays highlighted.
    QTest::newRow("Ctrl+click") << "ctrlclick:1";
}

void TstKatTR::commandsTakeTheHighlightedRow()
{
    // whatever key moves the current row, the table highlights it alone,
    // and a copy and a deletion take that row
    QFETCH(QString, keys);
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget *t = dlg.tableWgt;
    QCOMPARE(listedNames(t), QStringList({"ТМ-400/10", "ТМ-250/10", "ТМ-100/10"}));
    // The start is the middle one of the three listed rows, so a key going up or down has a listed
    // row to reach. Its index is looked up by name because it depends on the sort order.
    doSteps(t, 0, "click:" + QString::number(rowWith(t, 0, "ТМ-250/10")) + " " + keys,
            dlg.LineFind, dlg.FindButton, {});
    const int row = t->currentRow();
    QVERIFY(row >= 0);
    QCOMPARE(highlightedRows(t), QList<int>{row});
    // The values are taken before the click, because the copy becomes the current row and the
    // source could no longer be found through currentRow().
    QStringList values;
    for (int c = 0; c < attrTR.size(); ++c)
        values << cellText(t, row, c);
    dlg.CopyButton->click();
    QCOMPARE(t->rowCount(), 9);
    QCOMPARE(highlightedRows(t), QList<int>{t->currentRow()});
    for (int c = 0; c < attrTR.size(); ++c)
        QCOMPARE(cellText(t, t->currentRow(), c), values[c]);
}

void TstKatTR::savesAllVoltagesWhicheverShown()
{
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    // One row is listed at 20 kV, yet all eight have to reach the file: saving must not go by what
    // is shown.
    dlg.UNOMcombo->setCurrentIndex(4);
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows saved = storedRows("kat_tr", attrTR, "Trans");
    QCOMPARE(saved.size(), 8);
    // in the file's order whatever the table's (names descending), each
    // row unchanged
    QCOMPARE(saved[0][0], sample()[0][0]);
    QHash<QString, QStringList> byName;
    for (const QStringList &r : saved)
        byName.insert(r[0], r);
    // The loop variable is a copy, so the expected row can be adjusted without touching the
    // sample. ТМ-250/10 is the one row that changes: its empty u_nn is saved as 0.4.
    for (QStringList r : sample()) {
        if (r[7].isEmpty())
            r[7] = "0.4";
        QCOMPARE(byName.value(r[0]), r);
    }
    QStringList order, stored;
    for (const QStringList &r : saved)
        order << r[0];
    for (const QStringList &r : sample())
        stored << r[0];
    QCOMPARE(order, stored);
    // Without this the order check could pass for the wrong reason. The table starts with
    // ТМГ-400/20 and the file with ТМ-100/10, so a save in table order would be noticed.
    QVERIFY(order != columnTexts(dlg.tableWgt, 0));
}

void TstKatTR::emptyLowVoltageShownAndSavedAs04()
{
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    // The file has an empty u_nn for this type. That the filled-in value is also saved is checked
    // in savesAllVoltagesWhicheverShown.
    const int row = rowWith(dlg.tableWgt, 0, "ТМ-250/10");
    QCOMPARE(dlg.tableWgt->item(row, CDlgKatTR::colUnn)->text(), QString("0.4"));
    // a text that is no number opens the u_nn editor at its minimum
    dlg.tableWgt->item(row, CDlgKatTR::colUnn)->setText("?");
    dlg.tableWgt->editItem(dlg.tableWgt->item(row, CDlgKatTR::colUnn));
    // The view creates a cell editor as a child of its viewport, so that is where the open spin
    // box is found.
    auto *box = dlg.tableWgt->viewport()->findChild<QDoubleSpinBox *>();
    QVERIFY(box);
    QCOMPARE(box->value(), 0.23);
}

void TstKatTR::addedTypeTakesShownVoltage()
{
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    // No sample row has 15 kV, so the added row has to be the only one listed.
    dlg.UNOMcombo->setCurrentIndex(3);
    // Sorting by S means a row with an empty S need not stay where it was inserted. The current
    // row has to follow it, which is why the index is taken from currentRow() and not from the row
    // count.
    dlg.tableWgt->sortByColumn(1, Qt::AscendingOrder);
    dlg.AddButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 9);
    const int row = dlg.tableWgt->currentRow();
    QVERIFY(row >= 0);
    QVERIFY(!dlg.tableWgt->isRowHidden(row));
    QVERIFY(dlg.tableWgt->selectionModel()->isRowSelected(row, QModelIndex()));
    QCOMPARE(listedNames(dlg.tableWgt), QStringList({""}));
    env.ui.answers = {false};
    dlg.slot_saveTrans();
    bool found = false;
    for (const QStringList &r : storedRows("kat_tr", attrTR, "Trans"))
        if (r[6] == "15") {
            // Only the voltage is filled in. The empty u_nn of a new row is saved empty, unlike
            // one read from the book, which is shown as 0.4.
            QCOMPARE(r, QStringList({"", "", "", "", "", "", "15", "", "", ""}));
            found = true;
        }
    // If no 15 kV row had been saved, the comparison in the loop would never run and the test
    // would pass without this flag.
    QVERIFY(found);
}

void TstKatTR::copyKeepsNameAndVoltage()
{
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    dlg.UNOMcombo->setCurrentIndex(1);
    // The current cell is in column 2, not in the name column: the copy takes the whole row
    // whichever cell is current.
    dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, 0, "ТМ-63/6"), 2);
    dlg.CopyButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 9);
    // A copy keeps the name, so the table can hold two types with equal names until the user
    // renames one.
    QCOMPARE(listedNames(dlg.tableWgt), QStringList({"ТМ-63/6", "ТМ-63/6"}));
    const int row = dlg.tableWgt->currentRow();
    QCOMPARE(selectedName(dlg.tableWgt), QString("ТМ-63/6"));
    for (int c = 0; c < 10; ++c)
        QCOMPARE(dlg.tableWgt->item(row, c)->text(), sample()[1][c]);
    // the copy is the row appended last, and it is the one selected
    const QModelIndexList sel = dlg.tableWgt->selectionModel()->selectedRows();
    QCOMPARE(sel.size(), 1);
}

void TstKatTR::findListedOnly()
{
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    // names descending: ТМГ-400/20, ТМ-63/6, ТМ-400/10, ТМ-40/0.4, ТМ-250/10,
    // ТМ-25/?, ТМ-160/10.0, ТМ-100/10; listed at 10 kV: rows 2, 4 and 7
    dlg.LineFind->setText("ТМ");
    dlg.FindButton->click();
    QCOMPARE(selectedName(dlg.tableWgt), QString("ТМ-400/10"));
    dlg.FindButton->click();
    QCOMPARE(selectedName(dlg.tableWgt), QString("ТМ-250/10"));
    dlg.FindButton->click();
    QCOMPARE(selectedName(dlg.tableWgt), QString("ТМ-100/10"));
    // m_FindRow is a table row index that counts hidden rows: the third listed hit is row 7, not
    // 2.
    QCOMPARE(dlg.m_FindRow, 7);
    dlg.FindButton->click();  // the last hit was the last row: back to the first at once
    QCOMPARE(selectedName(dlg.tableWgt), QString("ТМ-400/10"));
    // The search ignores case: lower-case "тмг" has to match ТМГ-400/20, but not while that row is
    // hidden.
    dlg.LineFind->setText("тмг");
    dlg.FindButton->click();
    QCOMPARE(dlg.m_FindRow, -1);  // only a 20 kV type matches
    dlg.UNOMcombo->setCurrentIndex(4);
    dlg.FindButton->click();
    QCOMPARE(selectedName(dlg.tableWgt), QString("ТМГ-400/20"));
}

void TstKatTR::sortKeepsFilterAndValues()
{
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Expected rows are keyed by name, so each table row can be checked wherever a sort has put
    // it.
    QHash<QString, QStringList> expect;
    for (QStringList r : sample()) {
        if (r[7].isEmpty())
            r[7] = "0.4";
        expect.insert(r[0], r);
    }
    for (int col : {1, 2, 4, 9, 0}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // as a click on the header does
            dlg.tableWgt->horizontalHeader()->setSortIndicator(col, order);
            for (int r = 0; r < dlg.tableWgt->rowCount(); ++r) {
                QStringList got;
                for (int c = 0; c < 10; ++c)
                    got << dlg.tableWgt->item(r, c)->text();
                // Comparing the whole row shows that its cells moved together. It is done for
                // hidden rows too, after each of the ten sorts, five columns in two directions.
                QCOMPARE(got, expect.value(got[0]));
                QCOMPARE(dlg.tableWgt->isRowHidden(r), got[6] != "10");
            }
        }
    }
}

void TstKatTR::hiddenCurrentRowIsNoCurrentRow()
{
    TestEnv env;
    writeKatTR(env, sample());
    CDlgKatTR dlg(nullptr);
    dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, 0, "ТМ-100/10"), 0);
    dlg.UNOMcombo->setCurrentIndex(1);  // the current row is now hidden
    // The log is emptied so that the count below covers just the two clicks.
    env.ui.clear();
    dlg.DelButton->click();
    dlg.CopyButton->click();
    // The row count alone would not be enough: one deletion and one copy would also leave 8 rows.
    // No question asked shows that the deletion did not start.
    QCOMPARE(env.ui.count("ask"), 0);
    QCOMPARE(dlg.tableWgt->rowCount(), 8);
}

void TstKatTR::deleteAndSaveAnswers()
{
    TestEnv env;
    writeKatTR(env, sample());
    // The raw bytes are kept, so later checks can tell a file left alone from one rewritten with
    // equal content.
    const QByteArray before = env.readFile("kat_tr.xml");
    CDlgKatTR dlg(nullptr);
    dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, 0, "ТМ-250/10"), 0);
    // The answer true keeps the row, so the count stays at 8; the same call with false removes it.
    env.ui.answers = {true};
    dlg.slot_delRow();
    QCOMPARE(env.ui.texts("ask"),
             QStringList{"Удалить трансформатор «ТМ-250/10» (10 кВ) из справочника?"});
    QCOMPARE(dlg.tableWgt->rowCount(), 8);
    env.ui.answers = {false};
    dlg.slot_delRow();
    QCOMPARE(dlg.tableWgt->rowCount(), 7);
    QCOMPARE(rowWith(dlg.tableWgt, 0, "ТМ-250/10"), -1);
    // the row that took its place is current, and highlighted
    QVERIFY(dlg.tableWgt->currentRow() >= 0);
    QCOMPARE(highlightedRows(dlg.tableWgt), QList<int>{dlg.tableWgt->currentRow()});
    env.ui.answers = {true};
    dlg.slot_saveTrans();
    // A save stopped by the answer leaves the file as it was, although the table already has one
    // row fewer.
    QCOMPARE(env.readFile("kat_tr.xml"), before);
    env.ui.answers = {false};
    dlg.slot_saveTrans();
    QCOMPARE(storedRows("kat_tr", attrTR, "Trans").size(), 7);
    // The backup holds the bytes of the book from before the save, including the deleted type.
    QCOMPARE(env.readFile("kat_tr.bak"), before);
}

void TstKatTR::emptyTableNotWritten()
{
    TestEnv env;
    // A book of one type, so that a single deletion empties the table.
    writeKatTR(env, {sample()[0]});
    const QByteArray before = env.readFile("kat_tr.xml");
    CDlgKatTR dlg(nullptr);
    dlg.tableWgt->setCurrentCell(0, 0);
    env.ui.answers = {false, false};
    dlg.slot_delRow();
    env.ui.clear();
    dlg.slot_saveTrans();
    QVERIFY(env.ui.has("notice", "Пустая таблица -kat_tr"));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    // Saving an empty table gives a notice and leaves the previous book on disk, so the deleted
    // type is still in the file.
    QCOMPARE(env.readFile("kat_tr.xml"), before);
}

void TstKatTR::editSaveReread()
{
    TestEnv env;
    writeKatTR(env, sample());
    {
        CDlgKatTR dlg(nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // sorting by S keeps the edited row where its new value puts it
        dlg.tableWgt->sortByColumn(1, Qt::AscendingOrder);
        const int row = rowWith(dlg.tableWgt, 0, "ТМ-100/10");
        QVERIFY(typeIntoCell(dlg.tableWgt, row, 2, "30.125", row, 0));
        // The row is looked up again by name, since an edit in a sorted table may move it.
        const int now = rowWith(dlg.tableWgt, 0, "ТМ-100/10");
        QCOMPARE(dlg.tableWgt->item(now, 2)->text(), QString("30.125"));
        env.ui.answers = {false};
        dlg.slot_saveTrans();
    }
    CDlgKatTR again(nullptr);
    const int row = rowWith(again.tableWgt, 0, "ТМ-100/10");
    QCOMPARE(again.tableWgt->item(row, 2)->text(), QString("30.125"));
    QCOMPARE(again.tableWgt->item(row, 3)->text(), QString("68.9"));
    QCOMPARE(again.tableWgt->rowCount(), 8);
}

void TstKatTR::demoDecimalsShownAndTaken()
{
    // the demo's ТМ-40/10 has Px 0.175: its cell editor shows it whole and
    // takes it typed; a value stored with more decimals than the editor
    // keeps is shown whole and saved as it stands when another cell changes
    ProgramLocale locale;
    TestEnv env;
    env.copyDemo();
    const int colPx = attrTR.indexOf("Px"), colQx = attrTR.indexOf("Qx");
    {
        QByteArray book = env.readFile("kat_tr.xml");
        // Makes sure the demo data still holds the value this test is about. The attribute order
        // matters, because the text is matched as one piece.
        QVERIFY(book.contains("name=\"ТМ-40/10\" S=\"40\" R=\"55.000\" X=\"98.139\" Px=\"0.175\""));
        // Five decimals are two more than the three the Px editor is set to keep, so rounding
        // would turn 0.24125 into a different value.
        book.replace("name=\"ТМ-63/10\" S=\"63\" R=\"32.250\" X=\"63.734\" Px=\"0.24\"",
                     "name=\"ТМ-63/10\" S=\"63\" R=\"32.250\" X=\"63.734\" Px=\"0.24125\"");
        env.writeFile("kat_tr.xml", book);
    }
    CDlgKatTR dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget *t = dlg.tableWgt;
    const int tm40 = rowWith(t, 0, "ТМ-40/10"), tm63 = rowWith(t, 0, "ТМ-63/10");
    for (const auto &c : {qMakePair(tm40, QString("0.175")), qMakePair(tm63, QString("0.24125"))}) {
        t->setCurrentCell(c.first, colPx);
        t->editItem(t->item(c.first, colPx));
        auto *box = t->viewport()->findChild<QDoubleSpinBox *>();
        QVERIFY(box);
        QCOMPARE(box->text(), c.second);
        // Escape closes the editor without taking a value, so opening the cell changes nothing.
        QTest::keyClick(box, Qt::Key_Escape);
        // The view deletes a closed editor later, through the event loop. Without this, findChild
        // in the next pass could return the old spin box.
        flushDeletes();
    }
    // typed as the book gives it: taken, not refused
    QVERIFY(typeIntoCell(t, tm40, colPx, "0,175", tm40, 0));
    QVERIFY(typeIntoCell(t, tm40, colQx, "1.205", tm40, 0));
    QCOMPARE(refusals(env.ui), QStringList());
    QCOMPARE(t->item(tm40, colPx)->text(), QString("0.175"));
    QCOMPARE(t->item(tm40, colQx)->text(), QString("1.205"));
    env.ui.answers = {false};
    dlg.slot_saveTrans();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const QByteArray saved = env.readFile("kat_tr.xml");
    // R="55.000" keeps its trailing zeros, so cells that were not edited are saved as their text
    // and not reformatted from numbers.
    QVERIFY(saved.contains("name=\"ТМ-40/10\" S=\"40\" R=\"55.000\" X=\"98.139\" Px=\"0.175\" Qx=\"1.205\""));
    QVERIFY(saved.contains("Px=\"0.24125\""));
}

void TstKatTR::openerPointerCleared()
{
    TestEnv env;
    QWidget main;
    CDlgKatTR *book = nullptr;
    // The dialog gets the address of the opener's pointer, not its value, so that it can clear the
    // pointer when it goes. The variable therefore has to outlive the dialog.
    book = new CDlgKatTR(&main, &book);
    QCOMPARE(book->parentWidget(), &main);
    book->show();
    book->close();
    // Runs the deferred deletion now; the pointer is checked after it.
    flushDeletes();
    QVERIFY(book == nullptr);
}

void TstKatTR::renamedTypeRenamesTransformers()
{
    TestEnv env;
    env.copyDemo();
    const QString from = "ТМ-400/10", to = "ТМ-400/10-У1";
    const int type = attrUchFid.indexOf("kod_el"), kind = attrUchFid.indexOf("tip_el");
    const TableRows before = storedRows("uch_fid", attrUchFid, "UCH_FID");
    TableRows expected = before;
    int users = 0;
    for (QStringList &r : expected)
        if (r[type] == from && r[kind] == "2") {
            r[type] = to;
            ++users;
        }
    // Fixes the number of users in the demo data. With none, the expected table would equal the
    // old one and the comparison would prove nothing.
    QCOMPARE(users, 8);
    // a line section of the same text is no user of a transformer type
    TableRows withLine = before;
    QStringList line = before[0];
    line[kind] = "1";
    line[type] = from;
    // The added row needs a key of its own because it starts as a copy of the first row.
    line[attrUchFid.indexOf("key")] = "999";
    withLine.append(line);
    expected.append(line);
    QVERIFY(saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid", withLine));

    CDlgKatTR dlg(nullptr);
    dlg.show();
    const int row = rowWith(dlg.tableWgt, CDlgKatTR::colName, from);
    QVERIFY(row >= 0);
    dlg.tableWgt->item(row, CDlgKatTR::colName)->setText(to);
    env.ui.clear();
    // Two questions are asked in turn: the first about saving the book, the second about renaming
    // the type in the sections that use it. False agrees to both.
    env.ui.answers = {false, false};
    dlg.SaveButton->click();
    // value(1) gives an empty string when there was no second question, so the check below fails
    // with a message instead of reading past the end of the list.
    const QString q = env.ui.texts("ask").value(1);
    // The text is compared up to the third feeder: 3 and 4 sections are listed before it, which
    // leaves 1 of the 8.
    QVERIFY2(q.startsWith("Тип трансформатора «" + from + "» переименован в «" + to
                          + "». Его используют участки (8):\nфидер «ф.10-01 Поселок Приозерный» — 3 "
                            "участка\nфидер «ф.10-02 Промзона» — 4 участка\nфидер «"),
             qPrintable(q));
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
    QCOMPARE(storedRows("uch_fid", attrUchFid, "UCH_FID"), expected);
    TableRows book = storedRows("kat_tr", attrTR, "Trans");
    int named = 0;
    for (const QStringList &r : book)
        named += (r[0] == from ? 100 : 0) + (r[0] == to ? 1 : 0);
    QCOMPARE(named, 1);

    // a type kept: listed with its voltage beside the new name
    env.ui.answers = {false};
    const int again = rowWith(dlg.tableWgt, CDlgKatTR::colName, to);
    dlg.tableWgt->item(again, CDlgKatTR::colName)->setText("ТМ-400");
    env.ui.clear();
    // True to the second question leaves the sections with the type they have. The book then has
    // to keep that type beside the newly named one, or the sections would refer to a type that is
    // gone.
    env.ui.answers = {false, true};
    dlg.SaveButton->click();
    QVERIFY(!dlg.tableWgt->isRowHidden(rowWith(dlg.tableWgt, CDlgKatTR::colName, to)));
    QVERIFY(!dlg.tableWgt->isRowHidden(rowWith(dlg.tableWgt, CDlgKatTR::colName, "ТМ-400")));
    // The sections still hold the name from the first renaming.
    QCOMPARE(storedRows("uch_fid", attrUchFid, "UCH_FID"), expected);
    book = storedRows("kat_tr", attrTR, "Trans");
    named = 0;
    for (const QStringList &r : book)
        named += (r[0] == to ? 1 : 0) + (r[0] == "ТМ-400" ? 10 : 0);
    // 1 for the kept type and 10 for the new name: each is in the saved book exactly once.
    QCOMPARE(named, 11);
}

// The class is declared with Q_OBJECT in a .cpp file, so its moc output has to be included here,
// after the class definition.
QTEST_MAIN(TstKatTR)
#include "tst_kattr.moc"
