// Typed numbers: the reader every numeric editor uses and the two spin boxes
// of the forms, driven by keys in the program's locale.
#include "NumberEdit.h"
#include "TestEnv.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

class TstNumberEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsTypedNumbers_data();
    void readsTypedNumbers();
    void boxesTakeTypedNumbers_data();
    void boxesTakeTypedNumbers();
    void refusalKeepsTheValueBeforeTyping();
    void leavingTheFieldTakesTheText();
    void shownWithAPoint();
    void prefixSuffixAndSpecialText();
    void storedValuesShownAsStored();
    void storedTextGivesWayToTheUser();
};

namespace {
// A decimal or whole spin box in a window of its own, with a second field
// to move the focus to.
struct Field {
    QWidget window;
    QAbstractSpinBox *box = nullptr;
    QLineEdit *other = nullptr;
    Field(bool whole, double min, double max, int decimals, double value)
    {
        auto *layout = new QVBoxLayout(&window);
        if (whole) {
            auto *b = new WholeSpinBox;
            b->setRange(int(min), int(max));
            b->setValue(int(value));
            box = b;
        } else {
            auto *b = new NumberSpinBox;
            b->setDecimals(decimals);
            b->setRange(min, max);
            b->setValue(value);
            box = b;
        }
        other = new QLineEdit;
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
    }
    double value() const
    {
        if (auto *b = qobject_cast<NumberSpinBox *>(box))
            return b->value();
        return qobject_cast<WholeSpinBox *>(box)->value();
    }
    QLineEdit *line() const { return box->findChild<QLineEdit *>(); }
    void type(const QString &text)
    {
        box->setFocus();
        box->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
};
} // namespace

void TstNumberEdit::initTestCase()
{
    QLocale::setDefault(programLocale());
}

void TstNumberEdit::cleanupTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void TstNumberEdit::readsTypedNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::newRow("point") << "1711.9" << true << 1711.9 << 1;
    QTest::newRow("below one") << "0.75" << true << 0.75 << 2;
    QTest::newRow("three decimals") << "12.345" << true << 12.345 << 3;
    QTest::newRow("comma") << "1,75" << true << 1.75 << 2;
    QTest::newRow("grouped, comma") << "1 711,9" << true << 1711.9 << 1;
    QTest::newRow("no-break space") << QString("1\u00a0711,9") << true << 1711.9 << 1;
    QTest::newRow("narrow no-break space") << QString("1\u202f711.9") << true << 1711.9 << 1;
    QTest::newRow("two groups") << "12 345 678.5" << true << 12345678.5 << 1;
    QTest::newRow("negative") << "-0,5" << true << -0.5 << 1;
    QTest::newRow("minus sign") << QString("\u22123") << true << -3.0 << 0;
    QTest::newRow("plus") << "+3" << true << 3.0 << 0;
    QTest::newRow("point at the end") << "1711." << true << 1711.0 << 0;
    QTest::newRow("no whole part") << ",5" << true << 0.5 << 1;
    QTest::newRow("trailing zeros") << "1.500" << true << 1.5 << 1;
    QTest::newRow("blanks around") << " 42 " << true << 42.0 << 0;
    QTest::newRow("zero") << "0" << true << 0.0 << 0;
    QTest::newRow("blank after") << "1,5 " << true << 1.5 << 1;
    for (const char *bad : {"", " ", "abc", "17l1", "1.711,9", "1,711.9", "1 71", "12 3456",
                            "1234 567", "1  711", "1 711 ,9", "1e3", "--1", "1.2.3", "- 5",
                            "0x10", "inf", "nan", ".", "-", "5%", "1,5 0"})
        QTest::newRow(qPrintable(QString("refused «%1»").arg(bad))) << bad << false << 0.0 << 0;
    QTest::newRow("refused: other digits") << QString("\u0663") << false << 0.0 << 0;
}

void TstNumberEdit::readsTypedNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(int, decimals);
    const TypedNumber n = readTypedNumber(text);
    QCOMPARE(n.ok, ok);
    if (!ok)
        return;
    QCOMPARE(n.value, value);
    QCOMPARE(n.decimals, decimals);
}

void TstNumberEdit::boxesTakeTypedNumbers_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("typed");
    // the value taken; NAN: refused, the box keeps 7 (2 when that is the
    // greatest) and says why
    QTest::addColumn<double>("taken");
    QTest::addColumn<QString>("why");
    const double refused = NAN;
    // an energy field (0 … 99999.999, three decimals)
    QTest::newRow("energy 1711.9") << false << 0.0 << 99999.999 << 3 << "1711.9" << 1711.9 << "";
    QTest::newRow("energy 0.75") << false << 0.0 << 99999.999 << 3 << "0.75" << 0.75 << "";
    QTest::newRow("energy 12.345") << false << 0.0 << 99999.999 << 3 << "12.345" << 12.345 << "";
    QTest::newRow("energy 1,75") << false << 0.0 << 99999.999 << 3 << "1,75" << 1.75 << "";
    QTest::newRow("energy 1 711,9") << false << 0.0 << 99999.999 << 3 << "1 711,9" << 1711.9 << "";
    QTest::newRow("energy, a letter") << false << 0.0 << 99999.999 << 3 << "17l1" << refused
                                      << "«17l1» — не число";
    QTest::newRow("energy, two points") << false << 0.0 << 99999.999 << 3 << "1.711,9" << refused
                                        << "«1.711,9» — не число";
    QTest::newRow("energy, empty") << false << 0.0 << 99999.999 << 3 << "" << refused
                                   << "Число не введено";
    // a coefficient (0 … 2, two decimals)
    QTest::newRow("tg 1,75") << false << 0.0 << 2.0 << 2 << "1,75" << 1.75 << "";
    QTest::newRow("tg 0.75") << false << 0.0 << 2.0 << 2 << "0.75" << 0.75 << "";
    QTest::newRow("tg 12.345") << false << 0.0 << 2.0 << 2 << "12.345" << refused
                               << "В числе «12.345» больше знаков после запятой, чем допускает "
                                  "поле (не более 2 знаков)";
    QTest::newRow("tg 1711.9") << false << 0.0 << 2.0 << 2 << "1711.9" << refused
                               << "Число «1711.9» вне допустимых пределов: от 0 до 2";
    // a length (0 … 99.99 km, three decimals): no 75 km out of "0.75"
    QTest::newRow("length 0.75") << false << 0.0 << 99.99 << 3 << "0.75" << 0.75 << "";
    QTest::newRow("length 150") << false << 0.0 << 99.99 << 3 << "150" << refused
                                << "Число «150» вне допустимых пределов: от 0 до 99.99";
    // a temperature (-50 … 50, one decimal)
    QTest::newRow("temperature -12,5") << false << -50.0 << 50.0 << 1 << "-12,5" << -12.5 << "";
    // whole numbers (0 … 99999)
    QTest::newRow("whole 1 711") << true << 0.0 << 99999.0 << 0 << "1 711" << 1711.0 << "";
    QTest::newRow("whole 1711.0") << true << 0.0 << 99999.0 << 0 << "1711.0" << 1711.0 << "";
    QTest::newRow("whole 1,75") << true << 0.0 << 99999.0 << 0 << "1,75" << refused
                                << "«1,75» — не целое число";
    QTest::newRow("whole 12.345") << true << 0.0 << 99999.0 << 0 << "12.345" << refused
                                  << "«12.345» — не целое число";
    QTest::newRow("whole 0.75") << true << 0.0 << 99999.0 << 0 << "0.75" << refused
                                << "«0.75» — не целое число";
    QTest::newRow("whole 1711.9") << true << 0.0 << 99999.0 << 0 << "1711.9" << refused
                                  << "«1711.9» — не целое число";
}

void TstNumberEdit::boxesTakeTypedNumbers()
{
    QFETCH(bool, whole);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, decimals);
    QFETCH(QString, typed);
    QFETCH(double, taken);
    QFETCH(QString, why);
    TestEnv env;
    const double start = qMin(7.0, max);
    Field f(whole, min, max, decimals, start);
    f.type(typed);
    // no key is dropped while typing
    QCOMPARE(f.line()->text(), typed);
    QTest::keyClick(f.box, Qt::Key_Return);
    QCoreApplication::processEvents();
    if (std::isnan(taken)) {
        QCOMPARE(f.value(), start);
        QCOMPARE(f.line()->text(), shownNumber(start, decimals));
        QCOMPARE(env.ui.texts("notice"),
                 QStringList{why + ".\nОставлено прежнее значение: " + f.line()->text() + "."});
        QCOMPARE(env.ui.events.value(0).title, QString("Ввод числа"));
    } else {
        QCOMPARE(f.value(), taken);
        QCOMPARE(f.line()->text(), shownNumber(taken, decimals));
        QCOMPARE(env.ui.count("notice"), 0);
    }
}

void TstNumberEdit::refusalKeepsTheValueBeforeTyping()
{
    // "150" passes 1 and 15 on its way; refused, the box goes back to 7.5,
    // not to 15, and its last value signal says so
    TestEnv env;
    Field f(false, 0, 99.99, 3, 7.5);
    auto *box = qobject_cast<NumberSpinBox *>(f.box);
    QSignalSpy spy(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    f.type("150");
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(box->value(), 7.5);
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last().at(0).toDouble(), 7.5);
    // a number typed afterwards is taken, and refused text then goes back to it
    f.type("12,5");
    box->takeTyped();
    QCOMPARE(box->value(), 12.5);
    f.type("x");
    box->takeTyped();
    QCOMPARE(box->value(), 12.5);
    QCoreApplication::processEvents();
    QCOMPARE(env.ui.count("notice"), 2);
    QVERIFY(env.ui.texts("notice")[1].endsWith("Оставлено прежнее значение: 12.500."));
    // an arrow takes (here refuses) the typed text first, then steps
    f.type("abc");
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->value(), 12.5);
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->value(), 13.5);
    QCoreApplication::processEvents();
    QCOMPARE(env.ui.count("notice"), 3);
}

void TstNumberEdit::leavingTheFieldTakesTheText()
{
    TestEnv env;
    Field f(false, 0, 99999.999, 3, 100);
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.type("1711.9");
    f.other->setFocus();
    QCOMPARE(f.value(), 1711.9);
    f.type("1711,9.");
    f.other->setFocus();
    QCOMPARE(f.value(), 1711.9);
    QCoreApplication::processEvents();
    QCOMPARE(env.ui.count("notice"), 1);
}

void TstNumberEdit::shownWithAPoint()
{
    // the program's locale writes "1711,900"; the tables and pages say 1711.900
    TestEnv env;
    Field f(false, 0, 99999.999, 3, 1711.9);
    QCOMPARE(f.line()->text(), QString("1711.900"));
    Field big(false, -999999, 999999, 3, -123456.5);
    QCOMPARE(big.line()->text(), QString("-123456.500"));
    Field w(true, 0, 99999, 0, 12345);
    QCOMPARE(w.line()->text(), QString("12345"));
    Field z(false, -50, 50, 1, -0.0);
    QCOMPARE(z.line()->text(), QString("0.0"));
    QCOMPARE(shownNumber(-0.0001, 2), QString("0.00"));
}

void TstNumberEdit::prefixSuffixAndSpecialText()
{
    TestEnv env;
    Field f(true, 0, 99999, 0, 8000);
    auto *box = qobject_cast<WholeSpinBox *>(f.box);
    box->setSuffix(" А");
    QCOMPARE(f.line()->text(), QString("8000 А"));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "12 500");
    QCOMPARE(f.line()->text(), QString("12 500 А"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->value(), 12500);
    QCOMPARE(f.line()->text(), QString("12500 А"));
    // a stored text shown as the special value is taken as it stands
    box->setValue(0);
    box->setSpecialValueText("2.5");
    QCOMPARE(f.line()->text(), QString("2.5"));
    box->takeTyped();
    QCOMPARE(box->value(), 0);
    QCOMPARE(f.line()->text(), QString("2.5"));
    QCoreApplication::processEvents();
    QCOMPARE(env.ui.count("notice"), 0);
}

void TstNumberEdit::storedValuesShownAsStored()
{
    // a stored value is shown whole: with its own decimals, or as its text
    // where the field cannot hold it; one value signal when the value changes
    TestEnv env;
    Field f(false, 1, 25, 2, 10);
    auto *box = qobject_cast<NumberSpinBox *>(f.box);
    QSignalSpy spy(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    box->showStored("10.4537");
    QCOMPARE(f.line()->text(), QString("10.4537"));
    QCOMPARE(box->value(), 10.4537);
    QCOMPARE(box->fixedText(2), QString("10.4537"));
    QCOMPARE(spy.size(), 1);
    box->showStored("10.5");  // the next value from the field's own decimals
    QCOMPARE(f.line()->text(), QString("10.50"));
    QCOMPARE(box->decimals(), 2);
    QCOMPARE(spy.size(), 2);
    box->showStored("35");  // beyond the range
    QCOMPARE(f.line()->text(), QString("35"));
    QVERIFY(box->showsStoredText());
    QCOMPARE(box->value(), 1.0);
    QCOMPARE(box->number(), 35.0);
    QCOMPARE(box->fixedText(2), QString("35"));
    box->showStored("0.1234567891234");  // more decimals than can be shown
    QCOMPARE(f.line()->text(), QString("0.1234567891234"));
    box->showStored("abc");  // no number: 0, held to the range
    QCOMPARE(f.line()->text(), QString("1.00"));
    QVERIFY(!box->showsStoredText());
    // a field of whole numbers shows a stored fraction as its text
    Field w(true, 0, 99, 0, 1);
    auto *whole = qobject_cast<WholeSpinBox *>(w.box);
    whole->showStored("2.7");
    QCOMPARE(w.line()->text(), QString("2.7"));
    QVERIFY(whole->showsStoredText());
    whole->showStored("7");
    QCOMPARE(w.line()->text(), QString("7"));
    QCOMPARE(decimalsToShow(0.175, 2), 3);
    QCOMPARE(decimalsToShow(10.5, 2), 2);
    QCOMPARE(decimalsToShow(0.1234567891234, 2), -1);
}

void TstNumberEdit::storedTextGivesWayToTheUser()
{
    // a stored text shown in place of a value stays until the user changes
    // the value: a refused typing keeps it, a number typed (the minimum too)
    // or a step replaces it
    TestEnv env;
    Field f(false, 1, 25, 2, 10);
    auto *box = qobject_cast<NumberSpinBox *>(f.box);
    box->showStored("35");
    f.type("abc");
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(f.line()->text(), QString("35"));
    QVERIFY(box->showsStoredText());
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"«abc» — не число.\nОставлено прежнее значение: 35."});
    QSignalSpy spy(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    f.type("1");
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!box->showsStoredText());
    QCOMPARE(f.line()->text(), QString("1.00"));
    QCOMPARE(box->fixedText(2), QString("1.00"));
    QVERIFY(!spy.isEmpty());  // the minimum typed is told
    box->showStored("35");
    f.type("12.5");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->value(), 12.5);
    QVERIFY(!box->showsStoredText());
    box->showStored("35");
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->value(), 2.0);
    QVERIFY(!box->showsStoredText());
    QCOMPARE(f.line()->text(), QString("2.00"));
    // a value the program sets replaces it too
    box->showStored("35");
    box->setValue(7);
    QVERIFY(!box->showsStoredText());
    box->setValue(1);
    QCOMPARE(f.line()->text(), QString("1.00"));
}

QTEST_MAIN(TstNumberEdit)
#include "tst_numberedit.moc"
