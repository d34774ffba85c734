// The shared frame of the data-entry tables, with a table that belongs to an
// owner object (as the feeder and line tables do).
#include "CTableDialog.h"
#include "TableTestUtil.h"

#include <QVBoxLayout>
#include <QtTest>

namespace {
const char *kBase = "uch_test";
// The first two attributes are the owner's keys, so the name is column 2 and dl column 3 in the
// tests below.
QStringList testAttrs() { return {"npes", "nres", "name", "dl"}; }

// Smallest usable table on top of CTableDialog. The constructor does the whole set-up, with
// loadTable() last because the rows shown depend on the owner keys. The using lines make base
// class methods callable from the tests.
class OwnedTable : public CTableDialog
{
public:
    explicit OwnedTable(const QStringList &keys) : CTableDialog(nullptr)
    {
        grid = new QTableWidget(0, 4, this);
        (new QVBoxLayout(this))->addWidget(grid);
        initTable(grid, kBase, testAttrs(), "Row", "net10_test");
        setOwnerKeys(keys);
        loadTable();
    }
    // Puts the owner's keys in front, so the new row belongs to this table's owner when it is
    // saved. Returns the row's index after sorting.
    int add(const QString &name)
    {
        return appendRow(ownerKeys() + QStringList{name, "0"});
    }
    using CTableDialog::deleteCurrentRow;
    using CTableDialog::findNext;
    using CTableDialog::saveTable;
    QTableWidget *grid = nullptr;
};

// Replaces the whole stored table, so a second call while a dialog is open acts like a save from
// another window.
void writeRows(TestEnv &env, const QList<QStringList> &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow("Row", testAttrs(), r);
    env.writeFile(QString(kBase) + ".xml", xmlTable("net10_test", body));
}
} // namespace

class TstTableDialog : public QObject
{
    Q_OBJECT
private slots:
    void showsOwnRowsOnly();
    void saveKeepsOtherOwners();
    void saveSeesRowsWrittenMeanwhile();
    void ownerRowsAllDeleted();
    void addedRowsFollowSort();
};

void TstTableDialog::showsOwnRowsOnly()
{
    TestEnv env;
    // Each foreign row differs in one key only. The key "20" shows that keys are compared whole
    // and not by their first characters.
    writeRows(env, {{"1", "2", "a", "1"}, {"1", "3", "b", "2"}, {"1", "2", "c", "3"},
                    {"2", "2", "d", "4"}, {"1", "20", "e", "5"}});
    OwnedTable t({"1", "2"});
    QCOMPARE(t.grid->rowCount(), 2);
    QCOMPARE(columnTexts(t.grid, 2), QStringList({"a", "c"}));  // equal keys: file order
    QVERIFY(t.grid->isColumnHidden(0));
    QVERIFY(t.grid->isColumnHidden(1));
    QVERIFY(!t.grid->isColumnHidden(2));
}

void TstTableDialog::saveKeepsOtherOwners()
{
    TestEnv env;
    writeRows(env, {{"1", "2", "a", "1"}, {"1", "3", "b", "2"}, {"1", "2", "c", "3"},
                    {"2", "2", "d", "4"}});
    OwnedTable t({"1", "2"});
    t.add("z");
    // The row is looked up by name, since adding "z" may have moved rows.
    t.grid->item(rowWith(t.grid, 2, "a"), 3)->setText("1.5");
    // The queued answer false lets the action go ahead, as the successful save below shows.
    env.ui.answers = {false};
    QVERIFY(t.saveTable(true));
    QCOMPARE(env.ui.texts("ask"), QStringList({"Сохранить изменения?"}));
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows saved = storedRows(kBase, testAttrs(), "Row");
    // the dialog's rows in the order shown, then the others in stored order
    QCOMPARE(saved, TableRows({{"1", "2", "a", "1.5"}, {"1", "2", "c", "3"}, {"1", "2", "z", "0"},
                               {"1", "3", "b", "2"}, {"2", "2", "d", "4"}}));
}

void TstTableDialog::saveSeesRowsWrittenMeanwhile()
{
    TestEnv env;
    writeRows(env, {{"1", "2", "a", "1"}, {"1", "3", "b", "2"}});
    OwnedTable t({"1", "2"});
    // another window adds a row of another owner after this one loaded
    writeRows(env, {{"1", "2", "a", "1"}, {"1", "3", "b", "2"}, {"1", "4", "new", "7"}});
    // Three rows afterwards mean that the save read the file again; rows remembered from loading
    // would have lost "new".
    QVERIFY(t.saveTable(false));
    QCOMPARE(storedRows(kBase, testAttrs(), "Row").size(), 3);
    // a file broken meanwhile is not overwritten
    env.writeFile(QString(kBase) + ".xml", "<net10_test><Row npes=\"1\" nres=\"3\"/><Row npes=");
    // Drops the notices of the first save, so the check for a missing "saved" notice concerns the
    // second one alone.
    env.ui.clear();
    QVERIFY(!t.saveTable(false));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile(QString(kBase) + ".xml"),
             QByteArray("<net10_test><Row npes=\"1\" nres=\"3\"/><Row npes="));
}

void TstTableDialog::ownerRowsAllDeleted()
{
    TestEnv env;
    writeRows(env, {{"1", "2", "a", "1"}, {"1", "3", "b", "2"}});
    OwnedTable t({"1", "2"});
    // deleteCurrentRow() works on the current cell's row, so one has to be set first.
    t.grid->setCurrentCell(0, 2);
    env.ui.answers = {false};
    QVERIFY(t.deleteCurrentRow(true));
    QCOMPARE(t.grid->rowCount(), 0);
    // the other owners' rows still make a table: it is written
    QVERIFY(t.saveTable(false));
    QCOMPARE(storedRows(kBase, testAttrs(), "Row"), TableRows({{"1", "3", "b", "2"}}));
}

void TstTableDialog::addedRowsFollowSort()
{
    TestEnv env;
    writeRows(env, {{"1", "2", "m", "5"}});
    OwnedTable t({"1", "2"});
    // With column 3 ascending the added "0" sorts above "5", so the new row lands at index 0 and
    // not at the end.
    t.grid->sortByColumn(3, Qt::AscendingOrder);
    const int row = t.add("b");
    QCOMPARE(t.grid->item(row, 2)->text(), QString("b"));
    // The hidden key has to travel with its row when the table sorts.
    QCOMPARE(t.grid->item(row, 0)->text(), QString("1"));
    QCOMPARE(columnTexts(t.grid, 2), QStringList({"b", "m"}));
    // Descending by name gives m, b; the values 5, 0 show that whole rows moved.
    t.grid->sortByColumn(2, Qt::DescendingOrder);
    QCOMPARE(columnTexts(t.grid, 3), QStringList({"5", "0"}));
}

QTEST_MAIN(TstTableDialog)
#include "tst_tabledialog.moc"
