/*
 * Checks how DSBDelegate turns a cell's text into a spin box and back. Some tests call
 * createEditor(), setEditorData() and setModelData() by hand, in the order a view would; others
 * let a table open the editor, and those that click need the table shown first. The default locale
 * is C for the whole run, apart from the one test that holds a ProgramLocale. Delegates made on
 * the stack are declared after their table, so they leave it before it deletes its children.
 */
#include "DSBDelegate.h"
#include "TableTestUtil.h"
#include "TypedNumbers.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QtTest>

class TstDSBDelegate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void editorSettings();
    void opensAt_data();
    void opensAt();
    void storesShortestText_data();
    void storesShortestText();
    void untouchedEditorKeepsText();
    void rangeStops();
    void typedTextCommittedWithoutEnter();
    void typedInTheProgramsLocale_data();
    void typedInTheProgramsLocale();
    void escapeKeepsCell();
    void nonEditColumn();
    void diesWithItsWindow();
};

void TstDSBDelegate::initTestCase()
{
    // With the C locale "0.5" is a number and "0,5" is not, which the data rows of opensAt() rely
    // on.
    QLocale::setDefault(QLocale::c());
}

void TstDSBDelegate::editorSettings()
{
    QTableWidget table(1, 1);
    // The arguments are minimum, maximum, step, decimals and parent, as the comparisons below show
    // one by one.
    DSBDelegate d(0.23, 0.4, 0.2, 2, &table);
    table.setItem(0, 0, new QTableWidgetItem("0.3"));
    QStyleOptionViewItem opt;
    opt.rect = QRect(5, 6, 70, 20);
    const QModelIndex index = table.model()->index(0, 0);
    QWidget *w = d.createEditor(table.viewport(), opt, index);
    auto *box = qobject_cast<QDoubleSpinBox *>(w);
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), table.viewport());
    QCOMPARE(box->minimum(), 0.23);
    QCOMPARE(box->maximum(), 0.4);
    QCOMPARE(box->singleStep(), 0.2);
    QCOMPARE(box->decimals(), 2);
    d.updateEditorGeometry(box, opt, index);
    QCOMPARE(box->geometry(), opt.rect);
    // The editor was created by hand, so no view closes it.
    delete w;
}

// Each row gives a cell's text and the editor's limits, then the value and the text the editor
// must open with. The two can differ: text the editor cannot hold stays visible while the value
// falls to the minimum.
void TstDSBDelegate::opensAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");  // the editor's text
    QTest::newRow("empty") << "" << 0.0 << 1999.0 << 0 << 0.0 << "0";
    // Text that is no number opens at the minimum, written with the editor's decimals: 0 with
    // three of them shows "0.000".
    QTest::newRow("not a number") << "abc" << 0.0 << 19.99 << 3 << 0.0 << "0.000";
    QTest::newRow("comma is no number") << "0,5" << 0.0 << 19.99 << 3 << 0.0 << "0.000";
    // With a minimum above zero the fallback is that minimum, 0.23, and not 0.
    QTest::newRow("not a number, min above 0") << "x" << 0.23 << 0.4 << 2 << 0.23 << "0.23";
    QTest::newRow("empty, min above 0") << "" << 0.23 << 0.4 << 2 << 0.23 << "0.23";
    // a stored value is shown as stored: whole, or as its text where the
    // editor cannot hold it (its value then the minimum)
    QTest::newRow("fraction in a whole cell") << "2.7" << 0.0 << 1999.0 << 0 << 0.0 << "2.7";
    // Five decimals in a three-decimal editor are still held in full: the value is 0.12345, not
    // 0.123. The row with thirteen decimals further down is beyond that and keeps only its text.
    QTest::newRow("more decimals") << "0.12345" << 0.0 << 19.99 << 3 << 0.12345 << "0.12345";
    QTest::newRow("ТМ-40/10 Px") << "0.175" << 0.0 << 99999.0 << 2 << 0.175 << "0.175";
    // A number out of range is not moved to the nearer limit: 5000 with a maximum of 1999 gives
    // the value 0, and the text still shows 5000.
    QTest::newRow("above max") << "5000" << 0.0 << 1999.0 << 0 << 0.0 << "5000";
    QTest::newRow("below min") << "-4" << 0.0 << 999.9 << 1 << 0.0 << "-4";
    // The blanks are dropped on both sides: the value is 12.5 and the text shown has none.
    QTest::newRow("blanks around") << " 12.5 " << 0.0 << 999.9 << 1 << 12.5 << "12.5";
    QTest::newRow("inf is no number") << "inf" << 0.0 << 20.0 << 1 << 0.0 << "0.0";
    QTest::newRow("beyond what can be shown") << "0.1234567891234" << 0.0 << 20.0 << 3 << 0.0
                                              << "0.1234567891234";
}

void TstDSBDelegate::opensAt()
{
    QFETCH(QString, text);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QTableWidget table(1, 1);
    DSBDelegate d(min, max, 1, decimals, &table);
    table.setItemDelegateForColumn(0, &d);
    table.setItem(0, 0, new QTableWidgetItem(text));
    // The view asks the column's delegate for the editor and fills it, so this covers
    // createEditor() and setEditorData() together.
    table.editItem(table.item(0, 0));
    // A view parents its cell editors to the viewport, which is why the search starts there.
    auto *box = table.viewport()->findChild<QDoubleSpinBox *>();
    QVERIFY(box);
    QCOMPARE(box->value(), value);
    QCOMPARE(box->text(), shown);
}

// Each row types a number into an editor with the given decimals and names the text the cell must
// then hold: no trailing zeros and no exponent, so "1.500" becomes "1.5" and 100000 does not turn
// into "1e+05".
void TstDSBDelegate::storesShortestText_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("whole") << 0 << "120" << "120";
    QTest::newRow("three decimals") << 3 << "0.443" << "0.443";
    QTest::newRow("trailing zeros dropped") << 3 << "1.500" << "1.5";
    QTest::newRow("whole with decimals") << 2 << "7.00" << "7";
    QTest::newRow("large without exponent") << 1 << "100000" << "100000";
    QTest::newRow("zero") << 2 << "0" << "0";
}

void TstDSBDelegate::storesShortestText()
{
    QFETCH(int, decimals);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QTableWidget table(1, 1);
    DSBDelegate d(0, 100000, 1, decimals, &table);
    // The starting text differs from each typed number, so a cell left unwritten cannot pass.
    table.setItem(0, 0, new QTableWidgetItem("1"));
    const QModelIndex index = table.model()->index(0, 0);
    QWidget *w = d.createEditor(table.viewport(), QStyleOptionViewItem(), index);
    d.setEditorData(w, index);
    auto *line = w->findChild<QLineEdit *>();
    line->selectAll();
    QTest::keyClicks(line, typed);
    d.setModelData(w, table.model(), index);  // no Enter pressed before
    QCOMPARE(table.item(0, 0)->text(), stored);
    delete w;
    // Rounding comes before the zeros are dropped: 0.4430000001 to three decimals is 0.443.
    QCOMPARE(DSBDelegate::numberText(0.4430000001, 3), QString("0.443"));
    // A negative number that rounds to zero loses its sign as well: "0", not "-0".
    QCOMPARE(DSBDelegate::numberText(-0.0001, 2), QString("0"));
}

void TstDSBDelegate::untouchedEditorKeepsText()
{
    // opening and leaving an editor without a change keeps the stored text:
    // one with more decimals than the editor keeps is shown whole, one
    // beyond its range or no number as it stands (or 0)
    QTableWidget table(1, 1);
    // The range 0 to 25 with one decimal makes each text awkward in its own way: "10.45" has a
    // decimal too many, "35" is above the maximum and "abc" is no number.
    DSBDelegate d(0, 25, 0.5, 1, &table);
    for (const QString stored : {"10.45", "35", "abc"}) {
        table.setItem(0, 0, new QTableWidgetItem(stored));
        const QModelIndex index = table.model()->index(0, 0);
        auto *box = qobject_cast<QDoubleSpinBox *>(
            d.createEditor(table.viewport(), QStyleOptionViewItem(), index));
        d.setEditorData(box, index);
        // Writing back at once must change nothing, although for "35" and "abc" the text and the
        // editor's value do not agree.
        d.setModelData(box, table.model(), index);
        QCOMPARE(table.item(0, 0)->text(), stored);
        QCOMPARE(box->text(), stored == "abc" ? QString("0.0") : stored);
        // a value set with the decimals shown is stored with them
        const bool whole = stored == "10.45";
        // The editor opened on "10.45" works with two decimals, so 10.46 must come back whole;
        // rounded to one it would be 10.5. The other two take 1.5, which fits the single decimal.
        box->setValue(whole ? 10.46 : 1.5);
        d.setModelData(box, table.model(), index);
        QCOMPARE(table.item(0, 0)->text(), QString(whole ? "10.46" : "1.5"));
        delete box;
    }
}

void TstDSBDelegate::rangeStops()
{
    QTableWidget table(1, 1);
    DSBDelegate d(0, 1999, 1, 0, &table);
    table.setItem(0, 0, new QTableWidgetItem("1998"));
    const QModelIndex index = table.model()->index(0, 0);
    auto *box = qobject_cast<QDoubleSpinBox *>(
        d.createEditor(table.viewport(), QStyleOptionViewItem(), index));
    d.setEditorData(box, index);
    // 1998 + 5 would be 2003, so the value stops at 1999; 3000 steps down from there stop at 0.
    box->stepBy(5);
    QCOMPARE(box->value(), 1999.0);
    box->stepBy(-3000);
    QCOMPARE(box->value(), 0.0);
    // typing beyond the maximum is refused by the editor
    auto *line = box->findChild<QLineEdit *>();
    line->selectAll();
    QTest::keyClicks(line, "25000");
    d.setModelData(box, table.model(), index);
    // The test fixes only the upper bound, not which of the typed digits the editor lets through.
    QVERIFY(table.item(0, 0)->text().toDouble() <= 1999);
    delete box;
}

void TstDSBDelegate::typedTextCommittedWithoutEnter()
{
    QTableWidget table(2, 2);
    table.resize(400, 200);
    DSBDelegate d(0, 19.99, 0.001, 3, &table);
    table.setItemDelegateForColumn(1, &d);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            table.setItem(r, c, new QTableWidgetItem(QString::number(r + c)));
    table.show();
    // Focus and mouse clicks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // The click on cell (1, 0) takes the focus from the editor, and that alone must store the
    // number; cell (0, 1) held "1" before.
    QVERIFY(typeIntoCell(&table, 0, 1, "0.443", 1, 0));
    QCOMPARE(table.item(0, 1)->text(), QString("0.443"));
    // typeIntoCell() has already processed deferred deletions, so an editor found here was never
    // closed.
    QVERIFY(!table.viewport()->findChild<QDoubleSpinBox *>());
}

// Each row types a text into a cell holding "7.5". Accepted numbers may use a point or a comma and
// a blank between thousands, and are stored with a point: "1 711,9" gives "1711.9". Refused ones
// leave "7.5" and name the reason in why, without the closing full stop that the test adds.
void TstDSBDelegate::typedInTheProgramsLocale_data()
{
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // the cell's text afterwards
    QTest::addColumn<QString>("why");     // the refusal told; "" none
    QTest::newRow("1711.9") << 99999.999 << 3 << "1711.9" << "1711.9" << "";
    QTest::newRow("0.75") << 99999.999 << 3 << "0.75" << "0.75" << "";
    QTest::newRow("12.345") << 99999.999 << 3 << "12.345" << "12.345" << "";
    QTest::newRow("1,75") << 99999.999 << 3 << "1,75" << "1.75" << "";
    QTest::newRow("1 711,9") << 99999.999 << 3 << "1 711,9" << "1711.9" << "";
    // Three decimals in a two-decimal field are refused, not rounded to 12.35 or 12.34.
    QTest::newRow("12.345, two decimals") << 99999.99 << 2 << "12.345" << "7.5"
                                          << "В числе «12.345» больше знаков после запятой, чем "
                                             "допускает поле (не более 2 знаков)";
    QTest::newRow("25000 beyond 1999") << 1999.0 << 1 << "25000" << "7.5"
                                       << "Число «25000» вне допустимых пределов: от 0 до 1999";
    QTest::newRow("whole 1,75") << 1999.0 << 0 << "1,75" << "7.5" << "«1,75» — не целое число";
}

void TstDSBDelegate::typedInTheProgramsLocale()
{
    // a cell typed in the program's locale keeps the typed number, or its
    // stored text when the editor refuses what was typed, with a word
    QFETCH(double, max);
    QFETCH(int, decimals);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, why);
    // Declared first, so it is destroyed last: the C locale returns only after the table and the
    // recorder are gone.
    ProgramLocale locale;
    TestEnv env;
    QTableWidget table(2, 2);
    table.resize(400, 200);
    DSBDelegate d(0, max, 1, decimals, &table);
    table.setItemDelegateForColumn(1, &d);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            table.setItem(r, c, new QTableWidgetItem("7.5"));
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QVERIFY(typeIntoCell(&table, 0, 1, typed, 1, 0));
    QCOMPARE(table.item(0, 1)->text(), stored);
    // 7.5 shows with the editor's decimals; in a whole number cell as stored
    const QString kept = decimals ? shownNumber(7.5, decimals) : QString("7.5");
    // The whole list is compared: an accepted number must bring no refusal at all, a refused one
    // exactly one, ending with the value that was kept.
    QCOMPARE(refusals(env.ui),
             why.isEmpty() ? QStringList()
                           : QStringList{why + ".\nОставлено прежнее значение: " + kept + "."});
}

void TstDSBDelegate::escapeKeepsCell()
{
    QTableWidget table(1, 1);
    table.resize(300, 100);
    DSBDelegate d(0, 1999, 1, 0, &table);
    table.setItemDelegateForColumn(0, &d);
    // Text that is no number makes the check sharper: the cell must take neither the typed 55 nor
    // the 0 the editor opened with.
    table.setItem(0, 0, new QTableWidgetItem("abc"));
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    table.editItem(table.item(0, 0));
    auto *box = table.viewport()->findChild<QDoubleSpinBox *>();
    QVERIFY(box);
    auto *line = box->findChild<QLineEdit *>();
    line->selectAll();
    QTest::keyClicks(line, "55");
    QTest::keyClick(line, Qt::Key_Escape);
    QCOMPARE(table.item(0, 0)->text(), QString("abc"));
}

void TstDSBDelegate::nonEditColumn()
{
    QTableWidget table(1, 1);
    NonEditTableColumnDelegate d(&table);
    table.setItemDelegateForColumn(0, &d);
    table.setItem(0, 0, new QTableWidgetItem("x"));
    // A null editor is the delegate's way to forbid editing. The item itself is editable by
    // default, so the second check, through the view, also depends on the delegate alone.
    QVERIFY(!d.createEditor(table.viewport(), QStyleOptionViewItem(), table.model()->index(0, 0)));
    table.editItem(table.item(0, 0));
    QVERIFY(!table.viewport()->findChild<QLineEdit *>());
}

void TstDSBDelegate::diesWithItsWindow()
{
    auto *window = new QWidget;
    // The window owns the delegate as its parent, so nothing here deletes it. QPointer turns null
    // once the object is destroyed, which makes the last check possible without touching freed
    // memory.
    QPointer<DSBDelegate> d = new DSBDelegate(0, 1, 0.1, 1, window);
    QCOMPARE(d->parent(), window);
    delete window;
    QVERIFY(d.isNull());
}

QTEST_MAIN(TstDSBDelegate)
#include "tst_dsbdelegate.moc"
