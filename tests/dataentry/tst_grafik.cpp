/*
 * Tests the CGrafik dialog of daily load graphs against a grafiki.xml kept in a TestEnv. A typical
 * test writes the file, builds the dialog, which reads it on construction, then drives the table
 * by clicks, keys, buttons or direct slot calls and compares the coefficient labels, the rows or
 * the bytes on disk. The file has to exist before the dialog is built, or its graphs are not in
 * the table. TestEnv also supplies the answers to questions and records the questions and notices
 * shown. Graphs are shown by number in descending order, so a row is looked up by its number or
 * the order is checked first.
 */
#include "CGrafik.h"
#include "DSBDelegate.h"
#include "TableTestUtil.h"

#include <QPointer>
#include <QtTest>

namespace {
// Index 0 is the graph's number and index h is hour h, so the list has 25 names and hour 24 is at
// index 24. Rows written and rows read back are matched to attributes by this order.
QStringList graphAttrs()
{
    QStringList a{"nom"};
    for (int h = 1; h <= 24; ++h)
        a << "t" + QString::number(h);
    return a;
}

// number followed by 24 hours
QStringList graph(const QString &nom, const QStringList &hours)
{
    return QStringList{nom} + hours;
}

// An n of 0 or less gives an empty list. Parts joined with + have to add up to 24 hours to fit
// graphAttrs(), as in 6 + 18 or 12 + 12.
QStringList repeat(const QString &v, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << v;
    return out;
}

void writeGrafiki(TestEnv &env, const QList<QStringList> &rows)
{
    QByteArray body;
    for (const QStringList &r : rows)
        body += xmlRow("nomgr", graphAttrs(), r);
    env.writeFile("grafiki.xml", xmlTable("grafiki", body));
}
} // namespace

class TstGrafik : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the tests. Under the C locale the decimal sign is a
    // point, so typed texts such as 12.34 and labels such as 0.50 do not depend on the machine's
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void formAndDelegate();
    void coefficients_data();
    void coefficients();
    void zeroGraphShowsNoShape();
    void coefficientsFollowTheCurrentRow();
    void coefficientsFollowTheHighlightEveryKey_data();
    void coefficientsFollowTheHighlightEveryKey();
    void addCopyDelete();
    void commandsWithoutCurrentRow();
    void saveAndReread();
    void missingHoursLoadEmpty();
    void emptyTableNotWritten();
    void openerPointerCleared();
};

void TstGrafik::formAndDelegate()
{
    TestEnv env;
    CGrafik dlg(nullptr);
    QCOMPARE(dlg.windowTitle(), QString("Суточные графики нагрузки"));
    QCOMPARE(dlg.m_attrGraf, graphAttrs());
    QCOMPARE(dlg.tableWgt->columnCount(), 25);
    QCOMPARE(dlg.tableWgt->horizontalHeaderItem(0)->text(), QString("Номер"));
    QCOMPARE(dlg.tableWgt->horizontalHeaderItem(24)->text(), QString("24"));
    QVERIFY(!qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(0)));
    auto *d = qobject_cast<DSBDelegate *>(dlg.tableWgt->itemDelegateForColumn(1));
    QVERIFY(d);
    // One delegate object serves the first and the last hour column, so a change to its range
    // reaches both.
    QCOMPARE(dlg.tableWgt->itemDelegateForColumn(24), d);
    QCOMPARE(d->minimum(), 0.0);
    QCOMPARE(d->maximum(), 999.99);
    QCOMPARE(d->singleStep(), 0.1);
    QCOMPARE(d->decimals(), 2);
    QCOMPARE(dlg.Kz->text(), QString("Кз"));
    QCOMPARE(dlg.Tay->text(), QString("Тау"));
    QCOMPARE(dlg.Kf2->text(), QString("Кф2"));
}

// S is the sum of the 24 hours, Q the sum of their squares and M the maximum: Kz = S/24/M, TAU =
// Q/24/M^2, Kf2 = 24*Q/S^2. The labels round to two decimals.
void TstGrafik::coefficients_data()
{
    QTest::addColumn<QStringList>("hours");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("kz");
    QTest::addColumn<QString>("tay");
    QTest::addColumn<QString>("kf2");
    // S = 36, Q = 72, M = 3: Kz = 36/24/3, TAU = 72/24/9, Kf2 = 24*72/36^2
    QTest::newRow("six at 3, eighteen at 1")
        << repeat("3", 6) + repeat("1", 18) << 5 << "Кз= 0.50" << "ТАУ= 0.33" << "Кф2= 1.33";
    // The same hours in reverse order give the same S, Q and M, and the click on column 0 shows
    // that the clicked column does not matter.
    QTest::newRow("number cell clicked")
        << repeat("1", 18) + repeat("3", 6) << 0 << "Кз= 0.50" << "ТАУ= 0.33" << "Кф2= 1.33";
    // S = 180, Q = 1350, M = 7.5: 180/24/7.5, 1350/24/56.25 and 24*1350/180^2 each come to 1.
    QTest::newRow("all equal") << repeat("7.5", 24) << 1 << "Кз= 1.00" << "ТАУ= 1.00"
                               << "Кф2= 1.00";
    // one peak of 24: S = 24, Q = 576, M = 24
    QTest::newRow("one peak") << repeat("0", 23) + QStringList{"24"} << 24 << "Кз= 0.04"
                              << "ТАУ= 0.04" << "Кф2= 24.00";
    // texts that are no numbers count 0: S = 12, Q = 24, M = 2
    QTest::newRow("no numbers count 0") << repeat("2", 6) + repeat("x", 6) + repeat("", 12)
                                        << 3 << "Кз= 0.25" << "ТАУ= 0.25" << "Кф2= 4.00";
    // values from a file may cancel out: S = 0, Q = 24, M = 1
    QTest::newRow("sum zero") << repeat("1", 12) + repeat("-1", 12) << 2 << "Кз= 0.00"
                              << "ТАУ= 1.00" << "Кф2= не определен";
}

void TstGrafik::coefficients()
{
    QFETCH(QStringList, hours);
    QFETCH(int, column);
    QFETCH(QString, kz);
    QFETCH(QString, tay);
    QFETCH(QString, kf2);
    TestEnv env;
    // Graph 1 is flat and would give 1.00 in the three labels, so where other values are expected
    // a computation on the wrong row is noticed.
    writeGrafiki(env, {graph("1", repeat("5", 24)), graph("2", hours)});
    CGrafik dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, 0, "2"), column);
    QCOMPARE(dlg.Kz->text(), kz);
    QCOMPARE(dlg.Tay->text(), tay);
    QCOMPARE(dlg.Kf2->text(), kf2);
    // A floating-point division by zero gives inf or nan instead of an error, and these would end
    // up as text in a label.
    for (const QLabel *l : {dlg.Kz, dlg.Tay, dlg.Kf2})
        QVERIFY(!l->text().contains("inf") && !l->text().contains("nan"));
}

void TstGrafik::zeroGraphShowsNoShape()
{
    // the labels belong to the current graph: a graph without load shows no
    // coefficients, not those of the graph shown before
    TestEnv env;
    writeGrafiki(env, {graph("1", repeat("3", 6) + repeat("1", 18)), graph("2", repeat("0", 24))});
    CGrafik dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Index -1 leaves the table without a current cell, so the direct call has no graph to compute
    // and the label keeps its bare caption.
    dlg.tableWgt->setCurrentCell(-1, -1);
    dlg.slot_Calc1(0, 0);  // no current row
    QCOMPARE(dlg.Kz->text(), QString("Кз"));
    clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, 0, "1"), 4);
    QCOMPARE(dlg.Kz->text(), QString("Кз= 0.50"));
    QCOMPARE(dlg.Kf2->text(), QString("Кф2= 1.33"));
    // With S = 0 and M = 0 none of the three divisions has a value. Graph 1 was shown just before,
    // so labels left untouched would still read 0.50 here.
    clickCell(dlg.tableWgt, rowWith(dlg.tableWgt, 0, "2"), 4);
    QCOMPARE(dlg.Kz->text(), QString("Кз= не определен"));
    QCOMPARE(dlg.Tay->text(), QString("ТАУ= не определен"));
    QCOMPARE(dlg.Kf2->text(), QString("Кф2= не определен"));
}

void TstGrafik::coefficientsFollowTheCurrentRow()
{
    TestEnv env;
    writeGrafiki(env, {graph("1", repeat("3", 6) + repeat("1", 18)), graph("2", repeat("5", 24))});
    CGrafik dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(columnTexts(dlg.tableWgt, 0), (QStringList{"2", "1"}));
    clickCell(dlg.tableWgt, 0, 3);
    QCOMPARE(dlg.Kz->text(), QString("Кз= 1.00"));
    // Moves from graph 2 to graph 1 without a click, so the labels have to react to the change of
    // the current row itself.
    pressKeys(dlg.tableWgt, "Down");
    QCOMPARE(dlg.Kz->text(), QString("Кз= 0.50"));
    QCOMPARE(dlg.Tay->text(), QString("ТАУ= 0.33"));
    QCOMPARE(dlg.Kf2->text(), QString("Кф2= 1.33"));
    // an hour of the graph changed: its coefficients follow
    QVERIFY(typeIntoCell(dlg.tableWgt, 1, 7, "3", 1, 0));  // hour 7: seven hours at 3
    QCOMPARE(dlg.Kz->text(), QString("Кз= 0.53"));         // 38 / 24 / 3
    pressKeys(dlg.tableWgt, "Ctrl+Home");
    QCOMPARE(dlg.Kz->text(), QString("Кз= 1.00"));
    // sorted by number ascending: graph 2 stays highlighted and shown
    clickHeader(dlg.tableWgt, 0);
    QCOMPARE(columnTexts(dlg.tableWgt, 0), (QStringList{"1", "2"}));
    QCOMPARE(dlg.tableWgt->currentRow(), 1);
    QCOMPARE(dlg.Kz->text(), QString("Кз= 1.00"));
}

void TstGrafik::coefficientsFollowTheHighlightEveryKey_data()
{
    QTest::addColumn<QString>("keys");
    for (const QString &key : navigationKeys())
        QTest::newRow(qPrintable(key)) << key;
    // Row 1 is already highlighted at this point: a Ctrl+click that toggled it would leave no row
    // highlighted.
    QTest::newRow("Ctrl+click") << "ctrlclick:1";
}

void TstGrafik::coefficientsFollowTheHighlightEveryKey()
{
    // from the middle graph, whatever key moves the current row: the table
    // highlights it alone and the coefficients are that graph's
    QFETCH(QString, keys);
    TestEnv env;
    writeGrafiki(env, {graph("1", repeat("3", 6) + repeat("1", 18)), graph("2", repeat("5", 24)),
                       graph("3", repeat("4", 12) + repeat("2", 12))});
    CGrafik dlg(nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget *t = dlg.tableWgt;
    QCOMPARE(columnTexts(t, 0), (QStringList{"3", "2", "1"}));
    // Row 1 is the middle one of three, so keys that go up and keys that go down both have a row
    // to reach.
    doSteps(t, 3, "click:1 " + keys, nullptr, nullptr, {});
    const int row = t->currentRow();
    QVERIFY(row >= 0);
    QCOMPARE(highlightedRows(t), QList<int>{row});
    // the fill factor worked by hand: mean over maximum
    const QHash<QString, QString> kz{{"1", "Кз= 0.50"}, {"2", "Кз= 1.00"}, {"3", "Кз= 0.75"}};
    // Looked up by the number in the row reached, so the test needs no list of where a key leads.
    // The factors differ by graph: 36/24/3 = 0.50, 120/24/5 = 1.00 and 72/24/4 = 0.75.
    QCOMPARE(dlg.Kz->text(), kz.value(cellText(t, row, 0)));
}

void TstGrafik::addCopyDelete()
{
    TestEnv env;
    writeGrafiki(env, {graph("9", repeat("2", 24)), graph("10", repeat("4", 24))});
    CGrafik dlg(nullptr);
    // Compared as text, 9 would stand above 10 in descending order, so this also pins the numeric
    // comparison.
    QCOMPARE(columnTexts(dlg.tableWgt, 0), QStringList({"10", "9"}));  // by number, descending
    dlg.tableWgt->clearSelection();
    dlg.AddButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 3);
    const int added = rowWith(dlg.tableWgt, 0, "0");
    QVERIFY(added >= 0);
    for (int c = 0; c < 25; ++c)
        QCOMPARE(dlg.tableWgt->item(added, c)->text(), QString("0"));
    QVERIFY(!dlg.tableWgt->selectionModel()->isRowSelected(added, QModelIndex()));

    dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, 0, "10"), 3);
    dlg.CopyButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 4);
    // Two rows now carry the number 10, so the copy is found through the selection and not by its
    // number.
    const QModelIndexList sel = dlg.tableWgt->selectionModel()->selectedRows();
    QCOMPARE(sel.size(), 1);
    const int copy = sel[0].row();
    QCOMPARE(dlg.tableWgt->item(copy, 0)->text(), QString("10"));
    QCOMPARE(dlg.tableWgt->item(copy, 24)->text(), QString("4"));
    QCOMPARE(columnTexts(dlg.tableWgt, 0), QStringList({"10", "10", "9", "0"}));

    dlg.tableWgt->setCurrentCell(rowWith(dlg.tableWgt, 0, "9"), 0);
    // A true answer leaves the graph in place and a false one lets the deletion go on, as the row
    // counts after the two clicks show.
    env.ui.answers = {true};
    dlg.DelButton->click();
    QCOMPARE(dlg.tableWgt->rowCount(), 4);
    env.ui.answers = {false};
    dlg.DelButton->click();
    QCOMPARE(columnTexts(dlg.tableWgt, 0), QStringList({"10", "10", "0"}));
    QCOMPARE(env.ui.texts("ask"), QStringList({"Удалить график № 9?", "Удалить график № 9?"}));
}

void TstGrafik::commandsWithoutCurrentRow()
{
    TestEnv env;
    CGrafik dlg(nullptr);
    env.ui.clear();
    dlg.CopyButton->click();
    dlg.DelButton->click();
    dlg.slot_Calc1(0, 0);
    QCOMPARE(dlg.tableWgt->rowCount(), 0);
    QCOMPARE(env.ui.count("ask"), 0);
}

void TstGrafik::saveAndReread()
{
    TestEnv env;
    const QStringList morning = repeat("0.5", 6) + repeat("1.25", 12) + repeat("0.75", 6);
    writeGrafiki(env, {graph("2", morning), graph("12", repeat("3", 24)),
                       graph("1", repeat("1", 24))});
    {
        CGrafik dlg(nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(columnTexts(dlg.tableWgt, 0), QStringList({"12", "2", "1"}));
        const int row = rowWith(dlg.tableWgt, 0, "12");
        // two decimals: a third is refused with a word, not cut off
        QVERIFY(typeIntoCell(dlg.tableWgt, row, 5, "12.345", row, 0));
        QCOMPARE(dlg.tableWgt->item(rowWith(dlg.tableWgt, 0, "12"), 5)->text(), QString("3"));
        // Lets pending events run before the notice is read, since a message may be shown after
        // the editor has closed.
        QCoreApplication::processEvents();
        QCOMPARE(env.ui.texts("notice"),
                 QStringList{"В числе «12.345» больше знаков после запятой, чем допускает поле (не "
                             "более 2 знаков).\nОставлено прежнее значение: 3.00."});
        QVERIFY(typeIntoCell(dlg.tableWgt, row, 5, "12.34", row, 0));
        QCOMPARE(dlg.tableWgt->item(rowWith(dlg.tableWgt, 0, "12"), 5)->text(), QString("12.34"));
        // Turns the view to 1, 2, 12 while the file has 2, 12, 1, so a save in the order of the
        // view would be caught below.
        dlg.tableWgt->sortByColumn(0, Qt::AscendingOrder);
        env.ui.clear();
        dlg.SaveButton->click();
        QCOMPARE(env.ui.count("ask"), 0);  // saved without a question
        QCOMPARE(env.ui.texts("notice"), QStringList({"Данные сохранены"}));
    }
    const TableRows saved = storedRows("grafiki", graphAttrs(), "nomgr");
    QCOMPARE(saved.size(), 3);
    // sorting is a view: saved in the file's order
    QStringList twelve = repeat("3", 24);
    // Index 4 is hour 5: this list has no number in front, while table column 5 counts the number
    // as column 0.
    twelve[4] = "12.34";
    QCOMPARE(saved[0], graph("2", morning));
    QCOMPARE(saved[1], graph("12", twelve));
    QCOMPARE(saved[2], graph("1", repeat("1", 24)));
    const QByteArray text = env.readFile("grafiki.xml");
    QVERIFY(text.contains("<grafiki created="));
    QVERIFY(text.contains("<nomgr nom=\"1\" t1=\"1\""));
    QVERIFY(QFile::exists(env.path("grafiki.bak")));
    // reopened: each graph's hours beside its own number
    CGrafik again(nullptr);
    QCOMPARE(columnTexts(again.tableWgt, 0), QStringList({"12", "2", "1"}));
    for (int r = 0; r < 3; ++r) {
        QStringList row;
        for (int c = 0; c < 25; ++c)
            row << again.tableWgt->item(r, c)->text();
        // The table shows 12, 2, 1 and saved holds 2, 12, 1, so view rows 0, 1, 2 belong to saved
        // rows 1, 0, 2.
        QCOMPARE(row, saved.value(QList<int>{1, 0, 2}[r]));
    }
}

void TstGrafik::missingHoursLoadEmpty()
{
    TestEnv env;
    env.writeFile("grafiki.xml", xmlTable("grafiki", "  <nomgr nom=\"4\" t1=\"2\" t3=\"2\"/>\n"));
    CGrafik dlg(nullptr);
    QCOMPARE(dlg.tableWgt->item(0, 2)->text(), QString());
    dlg.tableWgt->setCurrentCell(0, 1);
    dlg.slot_Calc1(0, 1);
    // 4/24/2 = 0.083: the mean is taken over 24 hours, not over the two that have values.
    QCOMPARE(dlg.Kz->text(), QString("Кз= 0.08"));  // S = 4, M = 2
    // an unchanged table is not written again
    const QByteArray before = env.readFile("grafiki.xml");
    dlg.slot_saveGrafik();
    QCOMPARE(env.readFile("grafiki.xml"), before);
    // a changed row is written whole, its missing hours as empty values
    dlg.tableWgt->item(0, 1)->setText("3");
    dlg.slot_saveGrafik();
    const QByteArray text = env.readFile("grafiki.xml");
    QVERIFY(text.contains("nom=\"4\" t1=\"3\" t2=\"\" t3=\"2\" t4=\"\""));
}

void TstGrafik::emptyTableNotWritten()
{
    TestEnv env;
    writeGrafiki(env, {graph("1", repeat("1", 24))});
    const QByteArray before = env.readFile("grafiki.xml");
    CGrafik dlg(nullptr);
    dlg.tableWgt->setCurrentCell(0, 0);
    env.ui.answers = {false};
    dlg.slot_delRow();
    env.ui.clear();
    // The one graph is deleted by now. The save has to keep the old file instead of replacing it
    // with a table without rows.
    dlg.slot_saveGrafik();
    QVERIFY(env.ui.has("notice", "Пустая таблица -grafiki"));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("grafiki.xml"), before);
    // a failed write is reported, not "Данные сохранены"
    dlg.slot_addRow();
    env.ui.clear();
    {
        // The limit holds until the inner block ends. A row has 25 attributes of at least seven
        // characters, well over 50 bytes, so the write cannot succeed.
        FileSizeLimit limit(50);
        dlg.slot_saveGrafik();
    }
    QVERIFY(env.ui.has("notice", "Невозможно создать файл "));
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(env.readFile("grafiki.xml"), before);
}

void TstGrafik::openerPointerCleared()
{
    TestEnv env;
    QWidget main;
    CGrafik *window = nullptr;
    // The dialog gets the address of the opener's pointer and nulls it when it goes, so the
    // variable has to outlive the window.
    window = new CGrafik(&main, &window);
    // A QPointer turns null by itself when its object is deleted, which shows whether the delegate
    // went with the window.
    QPointer<QObject> delegate = window->tableWgt->itemDelegateForColumn(3);
    window->show();
    window->close();
    // Closing does not destroy the window at once; the deferred deletion has to run before the
    // pointers are checked.
    flushDeletes();
    QVERIFY(window == nullptr);
    QVERIFY(delegate.isNull());
    // the opener going first takes its window with it
    auto *owner = new QWidget;
    CGrafik *second = nullptr;
    second = new CGrafik(owner, &second);
    // Qt deletes the children of a deleted widget. There is no close() on this path, so the
    // pointer must be cleared on destruction too.
    delete owner;
    QVERIFY(second == nullptr);
}

QTEST_MAIN(TstGrafik)
#include "tst_grafik.moc"
