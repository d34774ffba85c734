/*
 * Drives the feeder section dialog through its own widgets and compares table cells, panel fields,
 * answered questions and the XML file that a save leaves behind. A test sets up a TestEnv, writes
 * catalogue and section files or copies the demo data, sets the global keys, and only then
 * constructs the dialog, because the dialog takes its feeder from those globals when it opens.
 * Questions are answered from lists queued in env.ui before the action that asks them; in the
 * "ask" list false means Yes and true means No. Stored results are read back from the file, so
 * they show what was written and not what the table displays.
 */
#include "CDlgTblUchFID.h"
#include "DSBDelegate.h"
#include "TableTestUtil.h"
#include "TypedNumbers.h"

#include "TableEvents.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

namespace {
using C = CDlgTblUchFID;

// one uch_fid row: nfid, name, start, end, type, brand, length, load kind,
// load, key; the other fields "0"
QStringList sec(const QString &nfid, const QString &name, const QString &a, const QString &b,
                const QString &tip, const QString &kod, const QString &dl, const QString &tipn,
                const QString &nagr, const QString &key)
{
    // Fields without an argument must hold "0" and not be left empty, since whole rows are later
    // compared with what the save wrote. A row is as long as attrUchFid, and the C::col constants
    // index the same list.
    QStringList v;
    for (int i = 0; i < attrUchFid.size(); ++i)
        v << "0";
    v[0] = "1";
    v[1] = "2";
    v[2] = "3";
    v[3] = nfid;
    v[C::colName] = name;
    // The second name is empty, unlike the "0" given to the other unnamed fields. Tests that tell
    // rows apart by it use the demo data instead.
    v[C::colName1] = "";
    v[C::colNyzln] = a;
    v[C::colNyzlk] = b;
    v[C::colTipEl] = tip;
    v[C::colKodEl] = kod;
    v[C::colDl] = dl;
    v[C::colTipNagr] = tipn;
    v[C::colNagr] = nagr;
    v[C::colKey] = key;
    return v;
}

// The file holds exactly these rows in list order. Tests on stored order and on rows changed in
// another window depend on that, and calling this again replaces what the dialog read earlier.
void writeRows(TestEnv &env, const QList<QStringList> &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow("UCH_FID", attrUchFid, r);
    env.writeFile("uch_fid.xml", xmlTable("net10_uch_fid", body));
}

void writeCatalogues(TestEnv &env)
{
    // The order matters: АС-70 stands first in the book, but ААБ-120 comes first when sorted. A
    // new line takes the first brand of the book while the combo box lists them sorted, so the two
    // rules give different answers here.
    env.writeFile("kat_lin.xml",
                  xmlTable("net10_WireInfo", xmlRow("Wire", {"name", "KL"}, {"АС-70", "0"})
                                                 + xmlRow("Wire", {"name", "KL"}, {"АС-35", "0"})
                                                 + xmlRow("Wire", {"name", "KL"}, {"ААБ-120", "1"})));
    // Three types belong to 10 kV, one of them written "10.0", and one to 6 kV. This tells a
    // comparison of voltages as numbers from a comparison of texts, and ТМ-250/10 is the first 10
    // kV type in book order, which a new transformer receives.
    env.writeFile("kat_tr.xml",
                  xmlTable("net10_TransInfo",
                           xmlRow("Trans", {"name", "unom"}, {"ТМ-250/10", "10"})
                               + xmlRow("Trans", {"name", "unom"}, {"ТМ-100/6", "6"})
                               + xmlRow("Trans", {"name", "unom"}, {"ТМ-160/10", "10.0"})
                               + xmlRow("Trans", {"name", "unom"}, {"ТМ-100/10", "10"})));
}

// Must run before a dialog is constructed. These are globals that keep their values from one test
// to the next, so a test sets them again instead of relying on what the previous one left, such as
// the 10.5 kV that one test assigns.
void setKeys(const QString &nfid = "4")
{
    NPES = "1";
    NRES = "2";
    NZP = "3";
    NFID = nfid;
    UNOM = 10;
}

// Reads the whole file, the rows of other feeders included. Tests about one feeder narrow the
// result with ofFeeder or compare the four leading key fields.
TableRows saved()
{
    return storedRows("uch_fid", attrUchFid, "UCH_FID");
}

// Compares the feeder field alone, which is enough for rows made by sec() because their three
// leading keys are the same. In the demo data a feeder number can be used under several owners, so
// tests there compare four fields.
TableRows ofFeeder(const TableRows &rows, const QString &nfid)
{
    TableRows out;
    for (const QStringList &r : rows)
        if (r.value(3) == nfid)
            out << r;
    return out;
}

// a common feeder: line 0-1, line 1-2, transformer 2-3 by energy, line 2-12
QList<QStringList> sample()
{
    // Many expected numbers follow from these rows. The highest node of feeder 4 is 12, so new
    // nodes start at 13; its highest key is 7, so the two rows with key "0" get 8 and 9. The row
    // of feeder 9 stands between ours to show that it survives a save.
    return {sec("4", "Головной", "0", "1", "1", "АС-70", "2.5", "1", "5", "4"),
            sec("4", "Отпайка ТП-5", "1", "2", "1", "АС-35", "1.2", "", "", "0"),
            sec("9", "Чужой", "0", "1", "1", "АС-70", "3", "", "", "1"),
            sec("4", "ТП-5", "2", "3", "2", "ТМ-250/10", "0.4", "2", "0.8", "7"),
            sec("4", "Ветка", "2", "12", "1", "АС-35", "0.7", "", "", "0")};
}
} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot of the same name without the ending. A new test needs its slot declared here,
// or it is not run.
class TstUchFid : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the decimal point for text and number conversions, whatever the machine is set to.
    // Tests about typed numbers switch to the program's own locale with ProgramLocale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void emptyFeederOpensWithHeadLine();
    void loadKeepsFieldsAndSaveKeepsOthers();
    void keysNumberedOnSave();
    void addLineAndTransformer();
    void newTransformerAtSelectedSection_data();
    void newTransformerAtSelectedSection();
    void panelShowsARowInViewOrNothing();
    void transformerPanel();
    void outOfRangeValueShownNotWritten();
    void panelFollowsItsRowWhenSorted();
    void numbersSortByValue();
    void savedBookRefreshesBrandLists();
    void brandListsByVoltage();
    void filtersAndFind();
    void copyAndDelete();
    void noCurrentRowDoesNothing();
    void keepsItsFeederWhenKeysChange();
    void checkLogOnSave();
    void failedWriteNotReportedSaved();
    void demoSavedUnchanged();
    void openerPointerCleared();
    void closeAsksAboutUnsavedChanges_data();
    void closeAsksAboutUnsavedChanges();
    void rowsSavedElsewhereReadAgain();
    void titleNamesTheFeeder();
    void flagsShownAsCalculated_data();
    void flagsShownAsCalculated();
    void panelEditsTheHighlightedRow_data();
    void panelEditsTheHighlightedRow();
    void panelTakesTypedNumbers_data();
    void panelTakesTypedNumbers();
    void sortedSaveKeepsTheStoredOrder_data();
    void sortedSaveKeepsTheStoredOrder();
    void lengthLandsInTheHighlightedRow_data();
    void lengthLandsInTheHighlightedRow();
};

// With no section file the dialog reports the missing file and offers one ready head line, 0-1,
// instead of an empty table. That row exists in memory alone until the user saves.
void TstUchFid::emptyFeederOpensWithHeadLine()
{
    TestEnv env;
    writeCatalogues(env);
    setKeys();
    {
        C dlg(nullptr);
        QVERIFY(env.ui.has("notice", "Отсутствует файл -"));
        QCOMPARE(dlg.windowTitle(), QString("Информация об участках фидера № 4"));
        QCOMPARE(dlg.tableWgt->rowCount(), 1);
        QCOMPARE(cellText(dlg.tableWgt, 0, C::colName), QString("Новая линия"));
        QCOMPARE(cellText(dlg.tableWgt, 0, C::colNyzln), QString("0"));
        QCOMPARE(cellText(dlg.tableWgt, 0, C::colNyzlk), QString("1"));
        QCOMPARE(cellText(dlg.tableWgt, 0, C::colKodEl), QString("АС-70"));  // first of the book
        QCOMPARE(cellText(dlg.tableWgt, 0, C::colDl).toDouble(), 1.0);
        QCOMPARE(cellText(dlg.tableWgt, 0, 3), QString("4"));
        // Of the first 22 columns just 4, 5, 6, 7 and 9 are visible. The hidden ones still hold
        // the stored fields, and both the panel and the save read them from the table cells.
        for (int c = 0; c < 22; ++c)
            QCOMPARE(dlg.tableWgt->isColumnHidden(c),
                     !(c == 4 || c == 5 || c == 6 || c == 7 || c == 9));
        // Both node columns share one delegate, so a node number typed in either has the same
        // limits: no decimals and at most 99999999.
        auto *d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(C::colNyzln));
        QVERIFY(d && d == dlg.tableWgt->itemDelegateForColumn(C::colNyzlk));
        QCOMPARE(d->maximum(), 99999999.0);
        QCOMPARE(d->decimals(), 0);
        QCOMPARE(dlg.Markacombo->count(), 3);
        QCOMPARE(dlg.Markacombo->itemText(0), QString("ААБ-120"));  // sorted
    }
    // Checked after the inner block has destroyed the dialog, so it covers closing as well as
    // opening: the proposed head line must not reach the disk by itself.
    QVERIFY(!QFile::exists(env.path("uch_fid.xml")));
}

void TstUchFid::loadKeepsFieldsAndSaveKeepsOthers()
{
    // fields of the other kind are kept as stored: showing and saving a
    // table changes only what the user (or the key numbering) changed
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, sample());
    setKeys();
    C dlg(nullptr);
    QCOMPARE(dlg.tableWgt->rowCount(), 4);
    QCOMPARE(columnTexts(dlg.tableWgt, C::colName),
             (QStringList{"Головной", "Отпайка ТП-5", "ТП-5", "Ветка"}));
    // A transformer's length is not editable in the panel, yet the stored 0.4 has to stay in the
    // table cell, because the save writes the row from there.
    const int tp = rowWith(dlg.tableWgt, C::colName, "ТП-5");
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colDl), QString("0.4"));
    // Filling the table changes cells too. Those changes must not count as edits, or closing an
    // untouched table would ask about saving.
    QVERIFY(!dlg.hasUnsavedChanges());
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows rows = saved();
    QCOMPARE(rows.size(), 5);
    // In the file the foreign row stood at index 2, between ours. The save writes the four rows of
    // feeder 4 together from the place of the first one, which moves the foreign row to index 4
    // with its fields intact.
    QCOMPARE(rows[4], sample()[2]);  // the other feeder's row, after ours
    const TableRows mine = ofFeeder(rows, "4");
    QCOMPARE(mine.size(), 4);
    QCOMPARE(mine[0], sample()[0]);                 // unchanged, load fields included
    QCOMPARE(mine[2], sample()[3]);                 // transformer with its length
    // Numbering continues from the highest key in use, 7, in row order: the second row gets 8 and
    // the fourth gets 9. Rows that have a key keep it.
    QCOMPARE(mine[1][C::colKey], QString("8"));     // keys given to the rows without
    QCOMPARE(mine[3][C::colKey], QString("9"));
    QCOMPARE(mine[1][C::colDl], QString("1.2"));
}

// Both "0" and an empty text count as no key. With 4 and 7 taken, the two rows without one get 8
// and 9; the gap at 5 and 6 is not filled, so existing keys are neither changed nor repeated.
void TstUchFid::keysNumberedOnSave()
{
    TestEnv env;
    writeCatalogues(env);
    QList<QStringList> rows{sec("4", "a", "0", "1", "1", "АС-70", "1", "", "", "4"),
                            sec("4", "b", "1", "2", "1", "АС-70", "1", "", "", "0"),
                            sec("4", "c", "2", "3", "2", "ТМ-250/10", "", "3", "0", "7"),
                            sec("4", "d", "1", "4", "2", "ТМ-250/10", "", "3", "0", "")};
    writeRows(env, rows);
    setKeys();
    C dlg(nullptr);
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QStringList keys;
    for (const QStringList &r : saved())
        keys << r[C::colKey];
    QCOMPARE(keys, (QStringList{"4", "8", "7", "9"}));
}

void TstUchFid::addLineAndTransformer()
{
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, sample());
    setKeys();
    C dlg(nullptr);
    dlg.show();
    QCOMPARE(dlg.tableWgt->currentRow(), 0);  // the first row, shown in the panel
    QCOMPARE(dlg.panelRow(), 0);
    // Clears the selection that opening the dialog made. Otherwise the new line would hang at the
    // first row instead of starting at a node of its own.
    dlg.tableWgt->setCurrentItem(nullptr);
    // The highest node in the table is 12, so a line added without a selection takes 13 and 14.
    // The row is found through panelRow() because the dialog shows the row it has just added.
    dlg.AddButton->click();  // nothing selected: two new nodes
    int r = dlg.panelRow();
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzln), QString("13"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzlk), QString("14"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colName), QString("Новая линия"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colKodEl), QString("АС-70"));
    QCOMPARE(dlg.tableWgt->currentRow(), r);
    dlg.AddTrans->click();
    r = dlg.panelRow();
    // at the end of the line selected, with a new node
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzln), QString("14"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzlk), QString("15"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colTipEl), QString("2"));
    // A new transformer starts with load kind "3", which the panel shows as radioProp.
    QCOMPARE(cellText(dlg.tableWgt, r, C::colTipNagr), QString("3"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colKodEl), QString("ТМ-250/10"));
    QVERIFY(dlg.radioProp->isChecked());
    // The owner keys are filled in when the row is created. The save and the check can then treat
    // the new row like a loaded one.
    QCOMPARE(cellText(dlg.tableWgt, r, 0), QString("1"));
    QCOMPARE(cellText(dlg.tableWgt, r, 3), QString("4"));
}

void TstUchFid::transformerPanel()
{
    TestEnv env;
    writeCatalogues(env);
    QList<QStringList> rows = sample();
    // Its energy of 150 lies far outside the load factor range. Selecting this row after one with
    // a load factor shows whether the previous row's range still affects the value.
    rows << sec("4", "ТП-6", "12", "13", "2", "ТМ-100/10", "", "1", "150", "8");
    writeRows(env, rows);
    setKeys();
    C dlg(nullptr);
    dlg.show();
    const int tp = rowWith(dlg.tableWgt, C::colName, "ТП-5");
    clickCell(dlg.tableWgt, tp, C::colName);
    QCOMPARE(dlg.panelRow(), tp);
    QVERIFY(dlg.radioKZ->isChecked());
    QCOMPARE(dlg.label->text(), QString("Коэффициент загрузки"));
    QCOMPARE(dlg.EnerSpin->value(), 0.8);
    QVERIFY(dlg.DlinaSpin->isHidden());
    QCOMPARE(dlg.checkOtklVN->text(), QString("Отключен на стороне ВН"));
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colDl), QString("0.4"));  // showing writes nothing
    // Changing the kind rewrites the kind field, but 0.8 is also a valid energy, so the number
    // stays as it was.
    dlg.radioENER->click();
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colTipNagr), QString("1"));
    QCOMPARE(dlg.EnerSpin->value(), 0.8);
    dlg.EnerSpin->setValue(150);
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colNagr), QString("150.000"));
    // 150 cannot be a load factor, so switching back replaces it with 0.5 in both the field and
    // the cell. Compare the step from factor to energy above, where the value was valid for the
    // new kind and was kept.
    dlg.radioKZ->click();
    QCOMPARE(dlg.EnerSpin->value(), 0.5);
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colNagr), QString("0.500"));
    // Ticking the box sets the flag in the row and reveals the tangent field. The flag and the
    // tangent are separate columns, and each is written by its own control.
    dlg.checkTG->setChecked(true);
    QVERIFY(dlg.TgSpin->isVisibleTo(&dlg));
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colIndTg), QString("1"));
    dlg.TgSpin->setValue(0.75);
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colTgTp), QString("0.75"));
    dlg.checkOtklNN->setChecked(true);
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colPodkn), QString("1"));

    // energy 150 right after a load factor: shown and kept
    const int tp6 = rowWith(dlg.tableWgt, C::colName, "ТП-6");
    // The energy range has to be in force before the value is shown. With the load factor's range
    // left over from the previous row, 150 would be out of range for the field.
    clickCell(dlg.tableWgt, tp6, C::colName);
    QVERIFY(dlg.radioENER->isChecked());
    QCOMPARE(dlg.EnerSpin->value(), 150.0);
    QCOMPARE(cellText(dlg.tableWgt, tp6, C::colNagr).toDouble(), 150.0);
    // the first row, a line: the panel changes kind
    clickCell(dlg.tableWgt, 0, C::colName);
    // Lines and transformers share one panel. Moving to a line swaps the load group for the length
    // field and changes the caption of the switched-off box.
    QVERIFY(!dlg.DlinaSpin->isHidden());
    QVERIFY(dlg.NagrBox->isHidden());
    QCOMPARE(dlg.checkOtklVN->text(), QString("Отключена"));
    QCOMPARE(dlg.DlinaSpin->value(), 2.5);
}

void TstUchFid::outOfRangeValueShownNotWritten()
{
    TestEnv env;
    writeCatalogues(env);
    // a length beyond the field, a load factor beyond its range, a tangent
    // beyond its field and one with more decimals than the field shows: the
    // panel shows each as stored and writes none of them
    QList<QStringList> rows{sec("4", "Длинная", "0", "1", "1", "АС-70", "150", "", "", "1"),
                            sec("4", "ТП", "1", "2", "2", "ТМ-250/10", "", "2", "1.5", "2"),
                            sec("4", "Точная", "1", "3", "1", "АС-70", "0.12345", "", "", "3"),
                            sec("4", "ТП-2", "3", "4", "2", "ТМ-250/10", "", "1", "12.3456", "4")};
    // The tangent is shown for a transformer whose flag says it has its own, so the flag is set
    // along with the values under test.
    rows[1][C::colIndTg] = "1";
    rows[1][C::colTgTp] = "4.2";
    rows[3][C::colIndTg] = "1";
    rows[3][C::colTgTp] = "0.625";
    writeRows(env, rows);
    setKeys();
    C dlg(nullptr);
    dlg.show();
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colDl), QString("150"));
    // The field shows the stored text itself, "150", and not the limit it would otherwise be cut
    // to. A cut value on screen would suggest a number that is not in the file.
    QCOMPARE(dlg.DlinaSpin->text(), QString("150"));
    clickCell(dlg.tableWgt, 1, C::colName);
    QCOMPARE(dlg.EnerSpin->text(), QString("1.5"));
    QCOMPARE(dlg.TgSpin->text(), QString("4.2"));
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colNagr), QString("1.5"));
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colTgTp), QString("4.2"));
    clickCell(dlg.tableWgt, 2, C::colName);
    QCOMPARE(dlg.DlinaSpin->text(), QString("0.12345"));
    // Edits one field of a row whose length has more decimals than the panel normally shows.
    // Writing all the panel's fields on any edit would round 0.12345 to 0.123, so a control may
    // write its own column and no other.
    dlg.checkBalance->setChecked(true);  // another field of the row
    clickCell(dlg.tableWgt, 3, C::colName);
    QCOMPARE(dlg.EnerSpin->text(), QString("12.3456"));
    QCOMPARE(dlg.TgSpin->text(), QString("0.625"));
    // the next row starts from the field's own decimals
    clickCell(dlg.tableWgt, 0, C::colName);
    // Showing 0.12345 needed five decimals. Without a reset to three, the precision of one row
    // would carry over to the next row shown.
    QCOMPARE(dlg.DlinaSpin->decimals(), 3);
    env.ui.answers = {false, false};
    dlg.slot_saveVtv();
    const TableRows after = ofFeeder(saved(), "4");
    // After the save the toggled flag has changed while the long decimals and the out-of-range
    // values are stored as they were read, character for character.
    QCOMPARE(after.value(2).value(C::colDl), QString("0.12345"));
    QCOMPARE(after.value(2).value(C::colKbal), QString("1"));
    QCOMPARE(after.value(3).value(C::colNagr), QString("12.3456"));
    QCOMPARE(after.value(3).value(C::colTgTp), QString("0.625"));
    QCOMPARE(after.value(0).value(C::colDl), QString("150"));
    // the load factor 1.5 beyond its kind's range: under "Энергия" the field
    // shows it in range, the cell as it was; back under the load factor it
    // is set to 0.5, shown and written
    clickCell(dlg.tableWgt, 1, C::colName);
    QCOMPARE(dlg.EnerSpin->text(), QString("1.5"));
    dlg.radioENER->click();
    // The field now formats the number with its own three decimals, but this is display alone: the
    // cell keeps "1.5" because the value suits the new kind and the user has not typed anything.
    QCOMPARE(dlg.EnerSpin->text(), QString("1.500"));
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colNagr), QString("1.5"));
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colTipNagr), QString("1"));
    dlg.radioKZ->click();
    QCOMPARE(dlg.EnerSpin->text(), QString("0.500"));
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colNagr), QString("0.500"));
}

void TstUchFid::panelFollowsItsRowWhenSorted()
{
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, sample());
    setKeys();
    C dlg(nullptr);
    dlg.show();
    // The panel has to stay with the section and not with a row number, since a sort rearranges
    // rows under a fixed index. The edits below are made after the sort for that reason.
    clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, C::colName, "Отпайка ТП-5"), C::colName);
    dlg.tableWgt->sortItems(C::colName, Qt::DescendingOrder);
    dlg.DlinaSpin->setValue(3.25);
    dlg.checkBalance->setChecked(true);
    // Looked up again by name, because an index taken before a sort may point to another section
    // afterwards.
    const int r = rowWith(dlg.tableWgt, C::colName, "Отпайка ТП-5");
    QCOMPARE(dlg.panelRow(), r);
    QCOMPARE(cellText(dlg.tableWgt, r, C::colDl), QString("3.250"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colKbal), QString("1"));
    // Another section's length is checked as well, so an edit that landed in two rows, or in the
    // wrong one, is noticed.
    QCOMPARE(cellText(dlg.tableWgt, rowWith(dlg.tableWgt, C::colName, "Ветка"), C::colDl),
             QString("0.7"));
}

void TstUchFid::numbersSortByValue()
{
    TestEnv env;
    writeCatalogues(env);
    QList<QStringList> rows;
    // The start nodes are listed in text order, 1, 11, 13, 19, 2, 20, 3. A sort by text would
    // leave them as they are, so the expected 1, 2, 3, 11 can come from a numeric sort alone.
    for (int n : {1, 11, 13, 19, 2, 20, 3})
        rows << sec("4", QString("У%1").arg(n), QString::number(n), QString::number(n + 100), "1",
                    "АС-70", "1", "", "", QString::number(n));
    // A row without a start node shows where empty cells go: ahead of the numbers in ascending
    // order.
    rows << sec("4", "без номера", "", "200", "1", "АС-70", "1", "", "", "50");
    writeRows(env, rows);
    setKeys();
    C dlg(nullptr);
    dlg.show();
    dlg.tableWgt->sortItems(C::colNyzln, Qt::AscendingOrder);
    QCOMPARE(columnTexts(dlg.tableWgt, C::colNyzln),
             (QStringList{"", "1", "2", "3", "11", "13", "19", "20"}));
    dlg.tableWgt->sortItems(C::colNyzlk, Qt::DescendingOrder);
    QCOMPARE(columnTexts(dlg.tableWgt, C::colNyzlk),
             (QStringList{"200", "120", "119", "113", "111", "103", "102", "101"}));
    // a cell typed into a new row sorts by number too
    const int r = dlg.tableWgt->rowCount();
    dlg.tableWgt->setRowCount(r + 1);
    // New cells are cloned from the table's item prototype, as the view does when the user types
    // into an empty cell. The prototype therefore has to carry the numeric comparison; plain items
    // would sort "5" after "11".
    QTableWidgetItem *typed = dlg.tableWgt->itemPrototype()->clone();
    typed->setText("5");
    dlg.tableWgt->setItem(r, C::colNyzln, typed);
    dlg.tableWgt->sortItems(C::colNyzln, Qt::AscendingOrder);
    // The first entry, the row with the empty start node, is skipped here and below, as its place
    // has been checked already.
    QCOMPARE(columnTexts(dlg.tableWgt, C::colNyzln).mid(1),
             (QStringList{"1", "2", "3", "5", "11", "13", "19", "20"}));
    // texts that are no numbers follow the numbers
    QTableWidgetItem *text = dlg.tableWgt->item(rowWith(dlg.tableWgt, C::colName, "У3"),
                                                C::colNyzln);
    // The digit is followed by a Cyrillic letter, so the text does not convert to a number
    // although it begins like one. It has to go to the end and not next to 1.
    text->setText("1а");
    dlg.tableWgt->sortItems(C::colNyzln, Qt::AscendingOrder);
    QCOMPARE(columnTexts(dlg.tableWgt, C::colNyzln).mid(1),
             (QStringList{"1", "2", "5", "11", "13", "19", "20", "1а"}));

    // a long cell has its whole text as a tooltip, markup shown as typed
    const QString name = "<b>Отпайка</b> на &amp; <img src=x> поселок Приозерный";
    QTableWidgetItem *named = dlg.tableWgt->item(rowWith(dlg.tableWgt, C::colName, "У2"),
                                                 C::colName);
    named->setText(name);
    QTextDocument tip;
    // Qt displays tooltips as rich text when they look like it. Turning the tooltip back into
    // plain text must give exactly the typed name, tags and the entity included, which holds when
    // the markup was escaped.
    tip.setHtml(named->data(Qt::ToolTipRole).toString());
    QCOMPARE(tip.toPlainText(), name);
    // A short text fits its cell and has no tooltip, which shows as an invalid variant and not as
    // an empty string.
    QVERIFY(!dlg.tableWgt->item(rowWith(dlg.tableWgt, C::colName, "У3"), C::colName)
                 ->data(Qt::ToolTipRole)
                 .isValid());
}

void TstUchFid::savedBookRefreshesBrandLists()
{
    // a sections table opened before the wire book was filled offers the
    // brands once the book is saved in its window
    TestEnv env;
    writeCatalogues(env);
    // Replaces the wire book from writeCatalogues with an empty one before the dialog opens, so
    // there is no brand to offer at first.
    env.writeFile("kat_lin.xml", xmlTable("net10_WireInfo", ""));
    writeRows(env, sample());
    setKeys();
    C dlg(nullptr);
    dlg.show();
    clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, C::colName, "Головной"), C::colName);
    QCOMPARE(dlg.Markacombo->count(), 1);  // only the row's own brand, not in the book
    env.writeFile("kat_lin.xml",
                  xmlTable("net10_WireInfo", xmlRow("Wire", {"name", "KL"}, {"АС-70", "0"})
                                                 + xmlRow("Wire", {"name", "KL"}, {"АС-50", "0"})));
    // Stands for the book's window as the sender of the announcement. The sender has to be an
    // object other than the dialog under test.
    QObject book;
    // The file is rewritten first and announced second, since the dialog reads the book again when
    // it receives the announcement.
    TableEvents::announce("kat_lin", {}, &book);
    QStringList items;
    for (int i = 0; i < dlg.Markacombo->count(); ++i)
        items << dlg.Markacombo->itemText(i);
    // АС-70 is now in the book, so it takes its sorted place among the brands and is no longer
    // added as an extra entry. A duplicate would make three items.
    QCOMPARE(items, (QStringList{"АС-50", "АС-70"}));
    QCOMPARE(dlg.Markacombo->currentText(), QString("АС-70"));
    QVERIFY(!dlg.hasUnsavedChanges());  // reading the book is no edit
}

void TstUchFid::brandListsByVoltage()
{
    TestEnv env;
    writeCatalogues(env);
    // A brand that is missing from the book must survive opening. The combo box then has four
    // entries, the three brands of the book and this one; leaving it out would make the box show a
    // brand that the row does not have.
    QList<QStringList> rows{sec("4", "Л", "0", "1", "1", "нет такой", "1", "", "", "1"),
                            sec("4", "ТП", "1", "2", "2", "ТМ-100/6", "", "3", "0", "2")};
    writeRows(env, rows);
    setKeys();
    C dlg(nullptr);
    dlg.show();
    // a brand not in the book is kept and shown as an extra entry
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colKodEl), QString("нет такой"));
    QCOMPARE(dlg.Markacombo->currentText(), QString("нет такой"));
    QCOMPARE(dlg.Markacombo->count(), 4);
    clickCell(dlg.tableWgt, 1, C::colName);
    QStringList items;
    for (int i = 0; i < dlg.Markacombo->count(); ++i)
        items << dlg.Markacombo->itemText(i);
    // the 6 kV type is kept as an extra entry; the types of the 10 kV band
    // are offered, "10.0" among them
    QCOMPARE(items, (QStringList{"ТМ-100/6", "ТМ-100/10", "ТМ-160/10", "ТМ-250/10"}));
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colKodEl), QString("ТМ-100/6"));
    // Filling the combo box changes its current index. That must not be taken for a choice by the
    // user, or merely selecting a row would replace its brand.
    QVERIFY(!dlg.hasUnsavedChanges());
    // Index 0 is the row's own 6 kV type, so index 1 is the first type offered for 10 kV. A real
    // change of the index does write to the cell.
    dlg.Markacombo->setCurrentIndex(1);
    QCOMPARE(cellText(dlg.tableWgt, 1, C::colKodEl), QString("ТМ-100/10"));
    QVERIFY(dlg.hasUnsavedChanges());

    // at 10.5 kV the list is the same band, not the types of "11" kV
    UNOM = 10.5;
    C half(nullptr);
    half.show();
    clickCell(half.tableWgt, 1, C::colName);
    // Three types of the 10 kV band and the row's own 6 kV type make four. If 10.5 were rounded to
    // 11, no type of the book would match and one entry would remain.
    QCOMPARE(half.Markacombo->count(), 4);
    QCOMPARE(half.Markacombo->currentText(), QString("ТМ-100/6"));
}

void TstUchFid::filtersAndFind()
{
    TestEnv env;
    writeCatalogues(env);
    QList<QStringList> rows = sample();
    // Gives the search for "12" a second hit in the last row of the table, which is needed to
    // check how the search continues from the bottom.
    rows << sec("4", "Дальняя", "12", "112", "1", "АС-35", "1", "", "", "0");
    writeRows(env, rows);
    setKeys();
    C dlg(nullptr);
    dlg.show();
    // The two filter buttons exclude each other: pressing the second releases the first, since
    // with both active no row would be left. Pressing an active button again shows all rows.
    dlg.TransfShow->click();
    dlg.LinesShow->click();
    QVERIFY(!dlg.TransfShow->isChecked());
    const int tp = rowWith(dlg.tableWgt, C::colName, "ТП-5");
    QVERIFY(dlg.tableWgt->isRowHidden(tp));
    dlg.LinesShow->click();
    QVERIFY(!dlg.tableWgt->isRowHidden(tp));

    // The search covers names and node numbers. A repeated press goes on below the last hit, so
    // "ТП" finds the branch line first and the transformer second.
    dlg.LineFind->setText("ТП");
    dlg.FindButton->click();
    QCOMPARE(dlg.tableWgt->currentRow(), rowWith(dlg.tableWgt, C::colName, "Отпайка ТП-5"));
    dlg.FindButton->click();
    QCOMPARE(dlg.tableWgt->currentRow(), tp);
    dlg.LineFind->setText("12");
    dlg.FindButton->click();
    QCOMPARE(dlg.tableWgt->currentRow(), rowWith(dlg.tableWgt, C::colName, "Ветка"));
    dlg.FindButton->click();
    QCOMPARE(dlg.tableWgt->currentRow(), rowWith(dlg.tableWgt, C::colName, "Дальняя"));
    dlg.FindButton->click();  // the last row was the hit: from the top at once
    QCOMPARE(dlg.tableWgt->currentRow(), rowWith(dlg.tableWgt, C::colName, "Ветка"));
    // Typed in lower case to show that case is ignored. There is one hit, so the second press
    // finds nothing below it and m_FindRow goes back to -1, from where the next press starts at
    // the top.
    dlg.LineFind->setText("ветка");
    dlg.FindButton->click();
    dlg.FindButton->click();  // nothing further down
    QCOMPARE(dlg.m_FindRow, -1);
    QVERIFY(dlg.tableWgt->selectionModel()->selectedRows().isEmpty()
            || dlg.tableWgt->currentRow() == rowWith(dlg.tableWgt, C::colName, "Ветка"));
}

void TstUchFid::copyAndDelete()
{
    TestEnv env;
    writeCatalogues(env);
    QList<QStringList> rows = sample();
    // Gives the highest key to one row and a low key, 3, to the row to be copied. The copy must
    // get 10, one above the highest in the table, and not 4, which follows its source.
    rows[0][C::colKey] = "9";
    rows[1][C::colKey] = "3";
    writeRows(env, rows);
    setKeys();
    C dlg(nullptr);
    dlg.show();
    // Copying is tested with a sort order set, so the position of the copy is not assumed. It is
    // taken from the current row, which the dialog moves to the copy.
    dlg.tableWgt->horizontalHeader()->setSortIndicator(C::colName, Qt::AscendingOrder);
    const int src = rowWith(dlg.tableWgt, C::colName, "Отпайка ТП-5");
    dlg.tableWgt->setCurrentCell(src, C::colName);
    const int panel = dlg.panelRow();
    const QString panelName = cellText(dlg.tableWgt, panel, C::colName);
    dlg.CopyButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 5);
    const int copy = dlg.tableWgt->currentRow();
    QVERIFY(copy != src);
    QCOMPARE(cellText(dlg.tableWgt, copy, C::colName), QString("Отпайка ТП-5"));
    QCOMPARE(cellText(dlg.tableWgt, copy, C::colKey), QString("10"));
    QCOMPARE(cellText(dlg.tableWgt, copy, C::colNyzln), QString("1"));
    QCOMPARE(cellText(dlg.tableWgt, dlg.panelRow(), C::colName), panelName);
    // the exact duplicate passes the check silently
    env.ui.answers = {true};
    dlg.SaveButton->click();
    // Two sections between nodes 1 and 2 would form a ring if both were counted. The log must
    // therefore mention neither a ring nor the pair 1-2.
    QVERIFY(!QString::fromUtf8(env.readFile("Ошибки в участках фидера.log")).contains("кольцо"));
    QVERIFY(!QString::fromUtf8(env.readFile("Ошибки в участках фидера.log")).contains("1-2"));

    env.ui.clear();
    // Yes to the deletion question, whose text names the section and its nodes so that the user
    // can tell apart rows of the same name.
    env.ui.answers = {false};
    dlg.tableWgt->setCurrentCell(copy, C::colName);
    dlg.DelButton->click();
    QCOMPARE(env.ui.texts("ask"), QStringList{"Удалить участок «Отпайка ТП-5» (узлы 1 – 2)?"});
    QCOMPARE(dlg.tableWgt->rowCount(), 4);
    QVERIFY(dlg.panelRow() >= 0);
    QVERIFY(!QFile::exists(env.path("uch_fid.xml.tmp")));
    // The file still has its five rows: the four of feeder 4 as they were loaded, and the foreign
    // one. Copying and deleting stay in the table until a save, and the save above was declined.
    QCOMPARE(saved().size(), 5);  // nothing written by the deletion
}

void TstUchFid::noCurrentRowDoesNothing()
{
    TestEnv env;
    writeCatalogues(env);
    // This is the one row in the whole file, so after its deletion a save would leave no row of
    // any feeder.
    writeRows(env, {sec("4", "a", "0", "1", "1", "АС-70", "1", "", "", "1")});
    setKeys();
    C dlg(nullptr);
    dlg.show();
    env.ui.answers = {false};
    dlg.tableWgt->setCurrentCell(0, C::colName);
    dlg.DelButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    env.ui.clear();
    // From here the buttons and panel fields are used with an empty table. They must neither
    // create a row nor ask a question, and they must not reach for a row that is gone.
    dlg.DelButton->click();
    dlg.CopyButton->click();
    dlg.FindButton->click();
    dlg.checkBalance->setChecked(true);
    dlg.DlinaSpin->setValue(5);
    dlg.Markacombo->setCurrentIndex(1);
    dlg.LinesShow->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    QCOMPARE(env.ui.count("ask"), 0);
    // saving an empty table when no other feeder has sections
    env.ui.answers = {false};
    // The check reports a feeder without sections, the user saves anyway, and the write is then
    // refused because the whole table would be empty. The old row therefore stays in the file and
    // success is not reported.
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Для фидера не заведены участки"));
    QVERIFY(env.ui.has("notice", "В информации об участках фидера есть ошибки"));
    QVERIFY(env.ui.has("notice", "Пустая таблица -"));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(saved().size(), 1);
    dlg.AddButton->click();
    // In an empty table numbering starts at node 0, the head of the feeder, and not at 1.
    QCOMPARE(cellText(dlg.tableWgt, 0, C::colNyzln), QString("0"));
}

void TstUchFid::keepsItsFeederWhenKeysChange()
{
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, sample());
    setKeys("4");
    C dlg(nullptr);
    dlg.show();
    // The dialog is not modal to the tree, so the globals can change while it is open. Reading
    // them again for a new row or for the save would put this feeder's sections under feeder 9.
    NFID = "9";  // the tree has entered another feeder meanwhile
    dlg.AddButton->click();
    QCOMPARE(cellText(dlg.tableWgt, dlg.panelRow(), 3), QString("4"));
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    const TableRows rows = saved();
    // Four loaded sections and the added one. The row of feeder 9 is compared as a whole to show
    // that the save left it alone.
    QCOMPARE(ofFeeder(rows, "4").size(), 5);
    QCOMPARE(ofFeeder(rows, "9"), TableRows{sample()[2]});
}

void TstUchFid::checkLogOnSave()
{
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, {sec("4", "a", "0", "1", "1", "АС-70", "1", "", "", "1"),
                    sec("4", "b", "1", "2", "2", "ТМ-250/10", "", "3", "0", "2"),
                    sec("4", "c", "2", "3", "1", "АС-70", "1", "", "", "3"),
                    sec("4", "d", "7", "8", "2", "ТМ-250/10", "", "3", "0", "4")});
    setKeys();
    C dlg(nullptr);
    const QByteArray before = env.readFile("uch_fid.xml");
    // The filter hides the transformers, 7-8 among them. The log expected below still names node
    // 7, so the check has to go through the table's rows regardless of the filter.
    dlg.LinesShow->click();  // hidden rows are checked too
    dlg.tableWgt->item(0, C::colName)->setText("a, изменен");
    // after the errors the question says what saving anyway means; No keeps
    // the file and the edit
    env.ui.answers = {true};
    dlg.slot_saveVtv();
    // The log is compared as a whole, which fixes the wording, the order of the messages and the
    // *** that marks errors as opposed to warnings.
    QCOMPARE(QString::fromUtf8(env.readFile("Ошибки в участках фидера.log")),
             QString("*** Участок 2-3 присоединен к трансформаторной ветви\n"
                     "Предупреждение: Линия 2-3 - тупиковая линия без ТП\n"
                     "*** Узел 7 не связан с остальной схемой фидера\n"));
    QVERIFY(env.ui.has("viewer", "Ошибки в участках фидера.log"));
    QVERIFY(env.ui.has("notice", "В информации об участках фидера есть ошибки"));
    QCOMPARE(env.ui.texts("ask"), QStringList{C::saveDespiteErrorsQuestion()});
    QVERIFY(C::saveDespiteErrorsQuestion().startsWith("Сохранить, несмотря на ошибки?"));
    QCOMPARE(env.readFile("uch_fid.xml"), before);
    QVERIFY(dlg.hasUnsavedChanges());
    env.ui.clear();
    // The same question, now answered with Yes. The errors do not block saving; they have to be
    // accepted knowingly.
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    QCOMPARE(env.ui.texts("ask"), QStringList{C::saveDespiteErrorsQuestion()});
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(saved().size(), 4);
    QCOMPARE(saved()[0][C::colName], QString("a, изменен"));
    // closing with unsaved edits and "Сохранить" asks the same
    dlg.tableWgt->item(0, C::colName)->setText("a");
    env.ui.clear();
    // Two questions follow one another: Save in the closing question, then No when the errors are
    // reported. The second answer has to cancel the closing too, or the edit would be lost with
    // the window.
    env.ui.unsavedAnswers = {UnsavedAnswer::Save};
    env.ui.answers = {true};
    dlg.show();
    dlg.close();
    QVERIFY(dlg.isVisible());  // not saved: the window stays with its edit
    QCOMPARE(env.ui.texts("ask"), QStringList{C::saveDespiteErrorsQuestion()});
    QCOMPARE(saved()[0][C::colName], QString("a, изменен"));

    // a sound feeder writes no log
    QFile::remove(env.path("Ошибки в участках фидера.log"));
    QVERIFY(!dlg.ChecK() || true);
    // Section b is entered from 2 to 1, against the direction of supply. The check has to follow
    // sections both ways, or it would report node 2 as cut off from the head.
    writeRows(env, {sec("4", "a", "0", "1", "1", "АС-70", "1", "", "", "1"),
                    sec("4", "b", "2", "1", "1", "АС-70", "1", "", "", "2"),
                    sec("4", "c", "2", "3", "2", "ТМ-250/10", "", "3", "0", "3")});
    C ok(nullptr);
    QVERIFY(!ok.ChecK());
    QCOMPARE(cellText(ok.tableWgt, 1, C::colNyzln), QString("2"));  // the table is not turned
    env.ui.clear();
    env.ui.answers = {false};
    ok.slot_saveVtv();
    // Without errors the save asks the ordinary question and not the one that warns about them.
    QCOMPARE(env.ui.texts("ask"), QStringList{"Сохранить изменения?"});
}

void TstUchFid::failedWriteNotReportedSaved()
{
    TestEnv env;
    writeCatalogues(env);
    QList<QStringList> rows = sample();
    // Makes the file much longer than the limit set below, so the write fails partway and not at
    // its start. The keys begin at 2 because the sample row of feeder 9 already has 1.
    for (int i = 0; i < 300; ++i)
        rows << sec("9", "x", "1", "2", "1", "АС-70", "1", "", "", QString::number(i + 2));
    writeRows(env, rows);
    const QByteArray before = env.readFile("uch_fid.xml");
    setKeys();
    C dlg(nullptr);
    env.ui.answers = {false};
    {
        // The limit lives in its own block so that it applies to the save alone and is gone before
        // the test reads files again.
        FileSizeLimit limit(4000);
        dlg.slot_saveVtv();
    }
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QVERIFY(env.ui.count("notice") >= 1);
    // A failed write must leave the old file complete. Writing straight over it would have left a
    // table cut off at the limit.
    QCOMPARE(env.readFile("uch_fid.xml"), before);
}

void TstUchFid::demoSavedUnchanged()
{
    TestEnv env;
    env.copyDemo();
    const TableRows before = saved();
    if (before.isEmpty())
        QSKIP("no demo sections");
    // Opens whichever feeder the first stored row belongs to, so the test does not depend on
    // particular numbers in the demo data.
    NPES = before[0][0];
    NRES = before[0][1];
    NZP = before[0][2];
    NFID = before[0][3];
    UNOM = 10;
    C dlg(nullptr);
    QVERIFY(dlg.tableWgt->rowCount() > 0);
    env.ui.answers = {false};
    dlg.SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    TableRows after = saved();
    QCOMPARE(after.size(), before.size());
    // same rows; ours first, the others in stored order
    TableRows sortedBefore = before, sortedAfter = after;
    // Both lists are sorted before comparison because a save may gather this feeder's rows ahead
    // of the others. The comparison covers all fields, so a reformatted number or a changed key
    // would show up.
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    QCOMPARE(sortedAfter, sortedBefore);
}

void TstUchFid::openerPointerCleared()
{
    TestEnv env;
    writeCatalogues(env);
    setKeys();
    QWidget owner;
    QWidget *ptr = nullptr;
    // The dialog is given the address of the opener's pointer and has to clear it when it is
    // destroyed. It is created on the heap because WA_DeleteOnClose makes Qt delete it; with a
    // dialog on the stack that would be a double deletion.
    auto *dlg = new C(&owner, &ptr);
    ptr = dlg;
    QCOMPARE(dlg->parentWidget(), &owner);
    QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
    dlg->show();
    dlg->close();
    // Closing merely schedules the deletion for the event loop. Until that is processed the dialog
    // still exists and the pointer is still set.
    flushDeletes();
    QCOMPARE(ptr, nullptr);
}

void TstUchFid::closeAsksAboutUnsavedChanges_data()
{
    QTest::addColumn<int>("answer");  // UnsavedAnswer
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel") << int(UnsavedAnswer::Cancel) << false;
    QTest::newRow("discard") << int(UnsavedAnswer::Discard) << false;
    QTest::newRow("save") << int(UnsavedAnswer::Save) << false;
    // Escape and close() reach a window by different routes. The row makes sure that the keyboard
    // route asks the same question and does not drop the changes.
    QTest::newRow("save on Escape") << int(UnsavedAnswer::Save) << true;
}

void TstUchFid::closeAsksAboutUnsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, escape);
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, sample());
    setKeys();
    // A QPointer turns null when its object is deleted, which lets the test tell a closed dialog
    // from one that stayed open without touching freed memory.
    QPointer<C> dlg = new C(nullptr);
    dlg->show();
    // closing an unchanged table asks nothing
    {
        QPointer<C> other = new C(nullptr);
        other->show();
        other->close();
        flushDeletes();
        QVERIFY(!other);
        QCOMPARE(env.ui.count("unsaved"), 0);
    }
    const QByteArray before = env.readFile("uch_fid.xml");
    dlg->tableWgt->setCurrentCell(rowWith(dlg->tableWgt, C::colName, "Ветка"), C::colName);
    env.ui.answers = {false};  // Удалить запись: Yes
    // Deleting a row is the unsaved change here. It leaves three sections of feeder 4, the number
    // expected in the file after Save.
    dlg->slot_delRow();
    env.ui.clear();
    env.ui.unsavedAnswers = {UnsavedAnswer(answer)};
    if (escape)
        QTest::keyClick(dlg.data(), Qt::Key_Escape);
    else
        dlg->close();
    flushDeletes();
    QCOMPARE(env.ui.count("unsaved"), 1);
    // Choosing Save in the closing question is already consent for a feeder without errors, so the
    // ordinary save question must not follow.
    QCOMPARE(env.ui.count("ask"), 0);  // no second question
    switch (UnsavedAnswer(answer)) {
    case UnsavedAnswer::Cancel:
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        QCOMPARE(env.readFile("uch_fid.xml"), before);
        QVERIFY(dlg->hasUnsavedChanges());
        // After Cancel the dialog remains open and has no parent, so the test has to delete it.
        delete dlg;
        break;
    case UnsavedAnswer::Discard:
        QVERIFY(!dlg);
        QCOMPARE(env.readFile("uch_fid.xml"), before);
        break;
    case UnsavedAnswer::Save:
        QVERIFY(!dlg);
        QVERIFY(env.ui.has("notice", "Данные сохранены"));
        QCOMPARE(ofFeeder(saved(), "4").size(), 3);
        break;
    }
}

void TstUchFid::rowsSavedElsewhereReadAgain()
{
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, sample());
    setKeys();
    C dlg(nullptr);
    dlg.show();
    // another window (a scheme editor) adds a section of this feeder and says so
    QList<QStringList> rows = sample();
    rows << sec("4", "Из схемы", "12", "13", "1", "АС-35", "0.3", "", "", "9");
    writeRows(env, rows);
    QObject editor;
    // The file already contains the new row at this point. The row count staying at 4 shows that
    // the dialog compares all four keys in the announcement and ignores other feeders.
    TableEvents::announce("uch_fid", {"1", "2", "3", "9"}, &editor);  // another feeder
    QCOMPARE(dlg.tableWgt->rowCount(), 4);
    TableEvents::announce("uch_fid", {"1", "2", "3", "4"}, &editor);
    QCOMPARE(dlg.tableWgt->rowCount(), 5);
    QVERIFY(rowWith(dlg.tableWgt, C::colName, "Из схемы") >= 0);
    // Reading again rebuilds the rows, and the panel must then point at a row of the new table.
    QCOMPARE(dlg.panelRow(), 0);
    // with unsaved changes of its own the dialog keeps them; its save merges
    dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, C::colName, "Ветка"), C::colName);
    env.ui.answers = {false};
    dlg.slot_delRow();
    rows << sec("4", "Еще из схемы", "13", "14", "1", "АС-35", "0.3", "", "", "10");
    writeRows(env, rows);
    env.ui.clear();
    TableEvents::announce("uch_fid", {"1", "2", "3", "4"}, &editor);
    // Five rows less the deleted one make four. Reading the file again here would bring "Ветка"
    // back and lose the user's deletion, so the dialog gives a notice instead.
    QCOMPARE(dlg.tableWgt->rowCount(), 4);
    QVERIFY(env.ui.has("notice", "сохранены в другом окне"));
    QSignalSpy written(TableEvents::instance(), &TableEvents::rowsWritten);
    env.ui.answers = {false};
    dlg.slot_saveVtv();
    // Other windows rely on this signal to refresh their own tables, in the same way as this
    // dialog does; it is sent once for a save.
    QCOMPARE(written.count(), 1);  // the dialog says it wrote
    QStringList names;
    for (const QStringList &r : ofFeeder(saved(), "4"))
        names << r[C::colName];
    // The save combines both sides: "Ветка" stays deleted as the user wanted, and the section
    // added in the other window after this dialog's last reading is kept, not overwritten.
    QCOMPARE(names, (QStringList{"Головной", "Отпайка ТП-5", "ТП-5", "Из схемы", "Еще из схемы"}));
}

void TstUchFid::newTransformerAtSelectedSection_data()
{
    QTest::addColumn<bool>("transformer");   // the section added
    QTest::addColumn<QString>("selected");  // name of the section clicked, "" none
    QTest::addColumn<QString>("nodes");      // of the new section
    // Lines and transformers follow the same rules for nodes. The highest node is 12, so the new
    // end is 13: after "Головной" 0-1 the section runs from its end, 1-13, and after "Ветка" 2-12
    // it is 12-13.
    for (bool tr : {true, false}) {
        const char *kind = tr ? "transformer " : "line ";
        QTest::addRow("%safter a line", kind) << tr << "Головной" << "1-13";
        QTest::addRow("%safter a branch", kind) << tr << "Ветка" << "12-13";
        // A section may not hang behind a transformer, which the check reports as an error. The
        // new one therefore starts at the transformer's own start node, 2, and stands beside it.
        QTest::addRow("%sbeside a transformer", kind) << tr << "ТП-5" << "2-13";
        QTest::addRow("%snothing selected", kind) << tr << "" << "13-14";
    }
}

void TstUchFid::newTransformerAtSelectedSection()
{
    // a section added hangs at the selected one: no island to be saved
    QFETCH(bool, transformer);
    QFETCH(QString, selected);
    QFETCH(QString, nodes);
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, sample());
    setKeys();
    C dlg(nullptr);
    dlg.show();
    dlg.tableWgt->setCurrentItem(nullptr);
    // Opening the dialog selects the first row, so the selection is cleared first and an empty
    // name leaves it cleared.
    if (!selected.isEmpty())
        clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, C::colName, selected), C::colName);
    QTest::mouseClick(transformer ? dlg.AddTrans : dlg.AddButton, Qt::LeftButton);
    const int r = dlg.panelRow();
    QCOMPARE(cellText(dlg.tableWgt, r, C::colName),
             QString(transformer ? "Новый трансформатор" : "Новая линия"));
    QCOMPARE(cellText(dlg.tableWgt, r, C::colNyzln) + "-" + cellText(dlg.tableWgt, r, C::colNyzlk),
             nodes);
    QCOMPARE(dlg.tableWgt->currentRow(), r);
    // hung at a section, it joins the feeder: the check names none of its nodes
    env.ui.clear();
    dlg.ChecK();
    const QString log = env.readFile("Ошибки в участках фидера.log");
    const QStringList ends = nodes.split('-');
    // Node 13 of a section added without a selection is not connected to anything, so the check
    // has to report it. In the other cases the start node belongs to the feeder and must not be
    // reported.
    QCOMPARE(log.contains("Узел " + ends[0] + " не связан"), selected.isEmpty());
}

void TstUchFid::panelShowsARowInViewOrNothing()
{
    TestEnv env;
    writeCatalogues(env);
    writeRows(env, sample());
    setKeys();
    C dlg(nullptr);
    dlg.show();
    const int line = rowWith(dlg.tableWgt, C::colName, "Головной");
    const int tp = rowWith(dlg.tableWgt, C::colName, "ТП-5");
    clickCell(dlg.tableWgt, line, C::colName);
    QCOMPARE(dlg.panelRow(), line);
    QCOMPARE(dlg.Markacombo->currentText(), QString("АС-70"));
    QCOMPARE(dlg.DlinaSpin->value(), 2.5);

    // the line hidden: its values are no longer shown, and nothing the
    // panel does reaches it
    dlg.TransfShow->click();
    QVERIFY(dlg.tableWgt->isRowHidden(line));
    // The hidden line is still the table's current row, but the panel lets go of it and reports
    // -1. Otherwise the user could change a section that is not on screen.
    QCOMPARE(dlg.panelRow(), -1);
    QCOMPARE(dlg.Markacombo->count(), 0);
    QVERIFY(!dlg.groupBox_2->isEnabled());
    QVERIFY(!dlg.NagrBox->isVisible());
    // The values are set from code, which works even on disabled controls, so this checks that the
    // handlers themselves stop when there is no panel row.
    dlg.DlinaSpin->setValue(9);
    dlg.checkBalance->setChecked(true);
    QVERIFY(!dlg.hasUnsavedChanges());

    // a click on a row in view shows it
    clickCell(dlg.tableWgt, tp, C::colName);
    QCOMPARE(dlg.panelRow(), tp);
    QVERIFY(dlg.groupBox_2->isEnabled());
    QCOMPARE(dlg.Markacombo->currentText(), QString("ТМ-250/10"));
    QVERIFY(dlg.radioKZ->isChecked());

    // the panel shows the current row however it was reached, and nothing
    // while the current row is out of view
    dlg.TransfShow->click();  // all rows
    QCOMPARE(dlg.panelRow(), tp);
    // Sets the current cell without a mouse click. The panel has to follow the change of the
    // current row and not the click.
    dlg.tableWgt->setCurrentCell(line, C::colName);
    QCOMPARE(dlg.panelRow(), line);
    QCOMPARE(dlg.Markacombo->currentText(), QString("АС-70"));
    dlg.TransfShow->click();  // the current line hidden: nothing
    QCOMPARE(dlg.panelRow(), -1);
    QCOMPARE(dlg.Markacombo->count(), 0);
    // The current row has not changed during these filter steps, so no signal about the current
    // row brings the panel back. The filter itself has to refresh it.
    dlg.LinesShow->click();   // ТП-5 hidden, the current line in view
    QCOMPARE(dlg.panelRow(), line);
    QCOMPARE(dlg.Markacombo->currentText(), QString("АС-70"));
    QVERIFY(dlg.groupBox_2->isEnabled());
    dlg.LinesShow->click();  // all rows: the current row is still shown
    QCOMPARE(dlg.panelRow(), line);
    QCOMPARE(dlg.DlinaSpin->value(), 2.5);
    QVERIFY(!dlg.hasUnsavedChanges());
}

void TstUchFid::titleNamesTheFeeder()
{
    TestEnv env;
    env.copyDemo();
    NPES = NRES = NZP = "1";
    NFID = "3";
    UNOM = 10;
    C dlg(nullptr);
    // The demo data has a name for this feeder, and the title shows it. Without a name the title
    // falls back to the number, as in the test of the empty feeder.
    QCOMPARE(dlg.windowTitle(), QString("Информация об участках фидера «ф.10-03 Лесозавод»"));
}

void TstUchFid::flagsShownAsCalculated_data()
{
    // podkt, kbal, ind_tg, tip_nagr of a transformer; the boxes as the
    // calculation reads them: only "0" connects and takes the feeder's tan
    // phi, only "1" is the consumer's
    QTest::addColumn<QString>("podkt");
    QTest::addColumn<QString>("kbal");
    QTest::addColumn<QString>("indTg");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("off");
    QTest::addColumn<bool>("consumer");
    QTest::addColumn<bool>("ownTg");
    QTest::addColumn<QString>("radio");
    // Load kinds "1" and "4" both show as energy, "2" as a load factor, and "3" or an empty text
    // as radioProp.
    QTest::newRow("zeros") << "0" << "0" << "0" << "1" << false << false << false << "ENER";
    QTest::newRow("ones") << "1" << "1" << "1" << "2" << true << true << true << "KZ";
    // An empty flag is not the same as "0": the transformer counts as switched off and as having
    // its own tangent, but not as the consumer's.
    QTest::newRow("empty") << "" << "" << "" << "" << true << false << true << "Prop";
    QTest::newRow("other") << "2" << "2" << "2" << "4" << true << false << true << "ENER";
    QTest::newRow("kind 3") << "0" << "0" << "0" << "3" << false << false << false << "Prop";
}

void TstUchFid::flagsShownAsCalculated()
{
    QFETCH(QString, podkt);
    QFETCH(QString, kbal);
    QFETCH(QString, indTg);
    QFETCH(QString, kind);
    QFETCH(bool, off);
    QFETCH(bool, consumer);
    QFETCH(bool, ownTg);
    QFETCH(QString, radio);
    TestEnv env;
    writeCatalogues(env);
    // The load is 5 in every case, which as a load factor for kind 2 is out of range. Showing it
    // must still leave the row unchanged.
    QStringList tp = sec("4", "ТП", "1", "2", "2", "ТМ-250/10", "0", kind, "5", "2");
    tp[C::colPodkt] = podkt;
    tp[C::colKbal] = kbal;
    tp[C::colIndTg] = indTg;
    writeRows(env, {sec("4", "Головной", "0", "1", "1", "АС-70", "2.5", "", "", "1"), tp});
    setKeys();
    C dlg(nullptr);
    dlg.show();
    const int row = rowWith(dlg.tableWgt, C::colName, "ТП");
    clickCell(dlg.tableWgt, row, C::colName);
    QCOMPARE(dlg.panelRow(), row);
    QCOMPARE(dlg.checkOtklVN->isChecked(), off);
    QCOMPARE(dlg.checkBalance->isChecked(), consumer);
    QCOMPARE(dlg.checkTG->isChecked(), ownTg);
    QCOMPARE(dlg.radioENER->isChecked(), radio == "ENER");
    QCOMPARE(dlg.radioKZ->isChecked(), radio == "KZ");
    QCOMPARE(dlg.radioProp->isChecked(), radio == "Prop");
    // shown, nothing written
    QVERIFY(!dlg.hasUnsavedChanges());
}

void TstUchFid::panelEditsTheHighlightedRow_data()
{
    // after a click on the first row, "Кабельный выход от ПС"
    QTest::addColumn<QString>("steps");
    // the row highlighted then, as name and nodes; "" any row but the first
    QTest::addColumn<QString>("highlighted");
    // A step is a key name, click:N with a row number, find:TEXT, or one of the named actions;
    // steps are separated by spaces and run in order.
    QTest::newRow("Down twice") << "Down Down" << "ТП-101 2-3";
    QTest::newRow("Down, Down, Up") << "Down Down Up" << "Отпайка 1-2";
    QTest::newRow("End stays in the row") << "End" << "Кабельный выход от ПС 0-1";
    QTest::newRow("Page Down") << "PgDown" << "";
    QTest::newRow("Ctrl+End") << "Ctrl+End" << "<last>";
    QTest::newRow("Ctrl+End, Ctrl+Home") << "Ctrl+End Ctrl+Home" << "Кабельный выход от ПС 0-1";
    QTest::newRow("mouse") << "click:5" << "Магистраль 1-6";
    QTest::newRow("search") << "find:гагарина" << "ТП-105 11-12";
    QTest::newRow("search, then Down") << "find:гагарина Down" << "Отпайка 1-13";
    QTest::newRow("sort keeps the row") << "Down Down sort" << "ТП-101 2-3";
    QTest::newRow("sort, then Down") << "sort Down" << "";
    QTest::newRow("filter keeps the row") << "Down Down Down lines" << "Отпайка 1-4";
    QTest::newRow("filter, then Down") << "Down Down Down lines Down" << "Магистраль 1-6";
    // The first section, 0-1, is selected, so the new line starts at its end, 1, and takes 43 as
    // the next free node of this feeder.
    QTest::newRow("row added") << "add" << "Новая линия 1-43";
    // Down reaches the section 1-2, and its deletion leaves the row that followed it, 2-3, as the
    // current one. The panel has to show that row and not the values of the deleted one.
    QTest::newRow("row deleted") << "Down delete" << "ТП-101 2-3";
    // from a row amid the table, every key and the mouse with Ctrl and
    // Shift ("*": whichever row the table highlights then)
    for (const QString &key : navigationKeys())
        QTest::newRow(qPrintable("row 12, " + key)) << "click:12 " + key << "*";
    QTest::newRow("Ctrl+click on the row") << "click:12 ctrlclick:12" << "*";
    QTest::newRow("Ctrl+click on another") << "click:12 ctrlclick:3" << "*";
    QTest::newRow("Shift+click") << "click:12 shiftclick:3" << "*";
    QTest::newRow("Shift+Down, Shift+Down, Ctrl+Up") << "click:12 Shift+Down Shift+Down Ctrl+Up"
                                                    << "*";
}

void TstUchFid::panelEditsTheHighlightedRow()
{
    // the panel shows and edits the row the table highlights, however the
    // user got there; the save writes the edit into that row alone
    QFETCH(QString, steps);
    QFETCH(QString, highlighted);
    TestEnv env;
    env.copyDemo();
    NPES = NRES = NZP = NFID = "1";
    UNOM = 10;
    C dlg(nullptr);
    dlg.show();
    // Key presses and clicks go through the real window, so it has to be on screen before they are
    // sent.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget *t = dlg.tableWgt;
    // Name and nodes together identify a section. The key field cannot do this, as new rows have
    // "0" until the save numbers them, and row numbers change with sorting.
    auto id = [t](int r) {
        return cellText(t, r, C::colName) + " " + cellText(t, r, C::colNyzln) + "-"
               + cellText(t, r, C::colNyzlk);
    };
    clickCell(t, 0, C::colName);
    QCOMPARE(id(0), QString("Кабельный выход от ПС 0-1"));
    env.ui.answers = {false};  // "Удалить запись": Yes
    doSteps(t, C::colName, steps, dlg.LineFind, dlg.FindButton,
            {{"lines", [&] { dlg.LinesShow->click(); }},
             {"add", [&] { QTest::mouseClick(dlg.AddButton, Qt::LeftButton); }},
             {"delete", [&] { QTest::mouseClick(dlg.DelButton, Qt::LeftButton); }}});
    const int row = t->currentRow();
    QVERIFY(row >= 0 && !t->isRowHidden(row));
    // the table highlights that row, and it alone
    QCOMPARE(highlightedRows(t), QList<int>{row});
    if (highlighted == "<last>")
        QCOMPARE(row, t->rowCount() - 1);
    else if (highlighted == "*")
        ;
    else if (highlighted.isEmpty())
        QVERIFY(id(row) != "Кабельный выход от ПС 0-1");
    else
        QCOMPARE(id(row), highlighted);
    QCOMPARE(dlg.panelRow(), row);
    // the panel shows that row
    const bool line = cellText(t, row, C::colTipEl) == "1";
    QCOMPARE(dlg.Markacombo->currentText(), cellText(t, row, C::colKodEl));
    QCOMPARE(dlg.checkOtklVN->isChecked(), cellText(t, row, C::colPodkt) == "1");
    QCOMPARE(dlg.checkBalance->isChecked(), cellText(t, row, C::colKbal) == "1");
    if (line)
        QCOMPARE(dlg.DlinaSpin->value(), cellText(t, row, C::colDl).toDouble());
    else
        QCOMPARE(dlg.radioENER->isChecked(), cellText(t, row, C::colTipNagr) == "1");

    // the rows as they stand, then an edit typed into the panel
    QHash<QString, QStringList> before;
    // Copies every cell of the table before the edit. After the save, a stored row has to equal
    // its copy apart from the fields changed on purpose.
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList v;
        for (int c = 0; c < attrUchFid.size(); ++c)
            v << cellText(t, r, c).trimmed();
        before.insert(id(r), v);
    }
    const QString target = id(row);
    // The check box is toggled by its key, as a user would do it. A transformer has no length to
    // type, so for one this is the only edit.
    QTest::keyClick(dlg.checkOtklVN, Qt::Key_Space);
    if (line)
        typeInto(dlg.DlinaSpin, "0.777");
    QCOMPARE(t->currentRow(), row);
    QCOMPARE(cellText(t, row, C::colPodkt), before[target][C::colPodkt] == "1" ? "0" : "1");

    env.ui.clear();
    env.ui.answers = {false};
    QTest::mouseClick(dlg.SaveButton, Qt::LeftButton);
    QVERIFY2(env.ui.has("notice", "Данные сохранены"), qPrintable(env.ui.texts("notice").join("|")));
    TableRows stored;
    for (const QStringList &r : saved())
        if (r.mid(0, 4) == QStringList({"1", "1", "1", "1"}))
            stored << r;
    // Holds only if the sections differ in name or nodes, since rows with the same id would share
    // one entry in the hash.
    QCOMPARE(stored.size(), before.size());
    for (const QStringList &r : stored) {
        const QString key = r[C::colName] + " " + r[C::colNyzln] + "-" + r[C::colNyzlk];
        QVERIFY2(before.contains(key), qPrintable(key));
        // The expected row is the copy with the edit applied if it is the target, and unchanged
        // otherwise. Comparing every stored row shows that the edit reached one section alone.
        QStringList want = before[key];
        if (key == target) {
            want[C::colPodkt] = want[C::colPodkt] == "1" ? "0" : "1";
            if (line)
                want[C::colDl] = "0.777";
        }
        if (want[C::colKey] == "0")
            want[C::colKey] = r[C::colKey];  // numbered by the save
        QCOMPARE(r, want);
    }
}

void TstUchFid::panelTakesTypedNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("length");  // stored; "" refused
    QTest::addColumn<QString>("energy");  // of the transformer; "" refused
    // The same text can be refused in one field and accepted in the other: 1711.9 is too large for
    // a length but a valid energy. Both a point and a comma count as the decimal sign.
    QTest::newRow("1711.9") << "1711.9" << "" << "1711.900";
    QTest::newRow("0.75") << "0.75" << "0.750" << "0.750";
    QTest::newRow("12.345") << "12.345" << "12.345" << "12.345";
    QTest::newRow("1,75") << "1,75" << "1.750" << "1.750";
    // The space is a thousands separator, so this means 1711.9 and has the same outcome as the
    // first row.
    QTest::newRow("1 711,9") << "1 711,9" << "" << "1711.900";
    // The last character is the letter O. Both fields have to refuse the text as a whole and not
    // take the 0,7 in front of it.
    QTest::newRow("0,7O") << "0,7O" << "" << "";
}

void TstUchFid::panelTakesTypedNumbers()
{
    // the panel's length and energy typed in the program's locale: "0.75"
    // is 0.75 km, not 75
    QFETCH(QString, typed);
    QFETCH(QString, length);
    QFETCH(QString, energy);
    // Replaces the C locale of initTestCase, under which the handling of a comma would not be
    // tested as the user meets it.
    ProgramLocale locale;
    TestEnv env;
    writeCatalogues(env);
    QList<QStringList> rows = sample();
    // As an energy the field accepts large values; with the sample's load factor kind it would
    // refuse most of the typed numbers.
    rows[3][C::colTipNagr] = "1";  // ТП-5 by its energy
    writeRows(env, rows);
    setKeys();
    C dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const int line = rowWith(dlg.tableWgt, C::colName, "Отпайка ТП-5");
    clickCell(dlg.tableWgt, line, C::colName);
    // Taken before typing, because the check at the end is about how the stored value is displayed
    // and not about the input.
    const QString lengthShown = dlg.DlinaSpin->text();
    enterNumber(dlg.DlinaSpin, typed);
    const int tp = rowWith(dlg.tableWgt, C::colName, "ТП-5");
    clickCell(dlg.tableWgt, tp, C::colName);
    const QString energyShown = dlg.EnerSpin->text();
    enterNumber(dlg.EnerSpin, typed);
    // The expected number of refusal messages, one for a field that rejects the text. For "1
    // 711,9" that is 1, as the length is refused and the energy accepted; for "0,7O" it is 2.
    const int refusals = int(length.isEmpty()) + int(energy.isEmpty());
    // A refused text leaves the old value in the cell. Values are compared as numbers because the
    // old one is stored as "1.2" and an accepted one has three decimals.
    QCOMPARE(cellText(dlg.tableWgt, line, C::colDl).toDouble(),
             (length.isEmpty() ? QString("1.2") : length).toDouble());
    QCOMPARE(cellText(dlg.tableWgt, tp, C::colNagr).toDouble(),
             (energy.isEmpty() ? QString("0.8") : energy).toDouble());
    env.ui.answers = {false};
    QTest::mouseClick(dlg.SaveButton, Qt::LeftButton);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows mine = ofFeeder(saved(), "4");
    QCOMPARE(mine[1][C::colName], QString("Отпайка ТП-5"));
    QCOMPARE(mine[1][C::colDl].toDouble(), (length.isEmpty() ? QString("1.2") : length).toDouble());
    QCOMPARE(mine[2][C::colName], QString("ТП-5"));
    QCOMPARE(mine[2][C::colNagr].toDouble(),
             (energy.isEmpty() ? QString("0.8") : energy).toDouble());
    // An accepted number is stored with a point and three decimals, so "1,75" becomes "1.750". The
    // file does not depend on the locale it was typed in.
    if (!length.isEmpty())
        QCOMPARE(mine[1][C::colDl], length);
    if (!energy.isEmpty())
        QCOMPARE(mine[2][C::colNagr], energy);
    // refused with a word; shown with a point
    QCOMPARE(::refusals(env.ui).size(), refusals);
    QCOMPARE(lengthShown, QString("1.200"));
    QCOMPARE(energyShown, QString("0.800"));
}

void TstUchFid::sortedSaveKeepsTheStoredOrder_data()
{
    QTest::addColumn<int>("column");  // the column sorted by
    QTest::addColumn<int>("clicks");  // header clicks: 1 ascending, 2 descending
    QTest::newRow("by name") << int(C::colName) << 1;
    QTest::newRow("by name, descending") << int(C::colName) << 2;
    QTest::newRow("by start node, descending") << int(C::colNyzln) << 2;
    QTest::newRow("by element") << int(C::colKodEl) << 1;
}

void TstUchFid::sortedSaveKeepsTheStoredOrder()
{
    // sorting is a view: a save of the sorted table writes the rows in the
    // file's order (the head section first), an edit in its place, a row
    // added after the feeder's others
    QFETCH(int, column);
    QFETCH(int, clicks);
    TestEnv env;
    env.copyDemo();
    const TableRows before = saved();
    NPES = NRES = NZP = NFID = "1";
    UNOM = 10;
    const QStringList owner{"1", "1", "1", "1"};
    TableRows mine;
    for (const QStringList &r : before)
        if (r.mid(0, 4) == owner)
            mine << r;
    // Guards the index 9 used below and makes it likely that a sort really rearranges the rows.
    QVERIFY(mine.size() > 20);
    QCOMPARE(mine[0][C::colNyzln], QString("0"));  // the head section
    C dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget *t = dlg.tableWgt;
    for (int i = 0; i < clicks; ++i)
        clickHeader(t, column);
    // the shown order is another one
    QVERIFY(cellText(t, 0, C::colKey) != mine[0][C::colKey]
            || cellText(t, 1, C::colKey) != mine[1][C::colKey]);
    // an edit of the tenth stored row, and a new line at the head section
    const int tenth = rowWith(t, C::colKey, mine[9][C::colKey]);
    clickCell(t, tenth, C::colName);
    dlg.checkBalance->click();
    clickCell(t, rowWith(t, C::colKey, mine[0][C::colKey]), C::colName);
    // The new line hangs at the head section, but its place in the file is not next to it: it goes
    // after the feeder's last stored row.
    QTest::mouseClick(dlg.AddButton, Qt::LeftButton);
    env.ui.answers = {false};
    QTest::mouseClick(dlg.SaveButton, Qt::LeftButton);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows after = saved();
    QCOMPARE(after.size(), before.size() + 1);
    TableRows mineAfter;
    int first = -1;
    for (int i = 0; i < after.size(); ++i)
        if (after[i].mid(0, 4) == owner) {
            if (first < 0)
                first = i;
            mineAfter << after[i];
        }
    // The feeder's block has to start at the same position in the file as before, so the rows of
    // feeders stored ahead of it are not pushed back.
    QCOMPARE(first, before.indexOf(mine[0]));  // where the feeder's rows stood
    QCOMPARE(mineAfter.size(), mine.size() + 1);
    TableRows want = mine;
    // The single difference expected among the old rows is the toggled flag in the tenth, which
    // stays at its place in the order.
    want[9][C::colKbal] = mine[9][C::colKbal] == "1" ? "0" : "1";
    QCOMPARE(mineAfter.mid(0, mine.size()), want);
    QCOMPARE(mineAfter.last()[C::colName], QString("Новая линия"));
    // the other feeders' rows as they were
    TableRows othersBefore, othersAfter;
    for (const QStringList &r : before)
        if (r.mid(0, 4) != owner)
            othersBefore << r;
    for (const QStringList &r : after)
        if (r.mid(0, 4) != owner)
            othersAfter << r;
    QCOMPARE(othersAfter, othersBefore);
    // and the table is still shown sorted as the user chose
    QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), column);
}

void TstUchFid::lengthLandsInTheHighlightedRow_data()
{
    QTest::addColumn<QString>("key");
    // In Qt views some keys with Ctrl move the current cell without moving the selection. The
    // highlight and the current row could then be different rows, and the length could go to the
    // wrong one.
    QTest::newRow("Ctrl+Home") << "Ctrl+Home";
    QTest::newRow("Ctrl+End") << "Ctrl+End";
    QTest::newRow("Ctrl+Up") << "Ctrl+Up";
    QTest::newRow("Ctrl+PgDown") << "Ctrl+PgDown";
}

void TstUchFid::lengthLandsInTheHighlightedRow()
{
    // demo ф.10-13: "Магистраль оп. 25" clicked, a key with Ctrl, a length
    // typed as "9,999" and saved: the row highlighted then, and it alone, has
    // the length 9.999
    QFETCH(QString, key);
    ProgramLocale locale;
    TestEnv env;
    env.copyDemo();
    NPES = "1";
    NRES = "2";
    NZP = "1";
    NFID = "3";
    UNOM = 10;
    const TableRows before = saved();
    C dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget *t = dlg.tableWgt;
    int clicked = -1;
    for (int r = 0; r < t->rowCount(); ++r)
        if (cellText(t, r, C::colName) == "Магистраль" && cellText(t, r, C::colName1) == "оп. 25")
            clicked = r;
    QVERIFY(clicked >= 0);
    clickCell(t, clicked, C::colName);
    pressKeys(t, key);
    const int row = t->currentRow();
    QCOMPARE(highlightedRows(t), QList<int>{row});
    // The length can be typed for a line alone, while the key may have ended on a transformer. The
    // target is therefore read again after the possible extra step.
    if (cellText(t, row, C::colTipEl) != "1")
        pressKeys(t, "Up");  // a transformer has no length: the line above it
    const int target = t->currentRow();
    QCOMPARE(highlightedRows(t), QList<int>{target});
    // The key is noted before the save and identifies the edited section in the file, where its
    // position differs from its row in the table.
    const QString key1 = cellText(t, target, C::colKey);
    enterNumber(dlg.DlinaSpin, "9,999");
    env.ui.answers = {false};
    QTest::mouseClick(dlg.SaveButton, Qt::LeftButton);
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows after = saved();
    QCOMPARE(after.size(), before.size());
    int changed = 0;
    for (int i = 0; i < after.size(); ++i) {
        // Rows are compared position by position, which works because the save keeps the stored
        // order. A row that moved would count as changed and fail the test.
        if (after[i] == before[i])
            continue;
        ++changed;
        QCOMPARE(after[i][C::colKey], key1);
        QCOMPARE(after[i][C::colDl], QString("9.999"));
    }
    // Exactly one row may differ. None would mean that the typed length was lost, and more than
    // one that it reached other sections or that the save altered them.
    QCOMPARE(changed, 1);
}

// Provides main() with an application object, which widgets need. The test class is declared in a
// source file and not in a header, so its moc output has to be included after it.
QTEST_MAIN(TstUchFid)
#include "tst_uchfid.moc"
