// Enter in a field takes the typed value and runs nothing: no button of a
// window becomes its default by itself (a calculation, a save, an import or
// a deletion on Enter). A dialog's own "OK" stays what Enter does. Real key
// presses in every field of every form, and of the windows on the demo.
#include "CDlgArxiv.h"
#include "CDlgFID.h"
#include "CDlgKatLin.h"
#include "CDlgKatTR.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CDlgTKZ.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUch04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CDlgZP.h"
#include "CDlgZPtime.h"
#include "CGrafik.h"
#include "CTreeImport10.h"
#include "DSBDelegate.h"
#include "DemoMonth.h"
#include "FormFit.h"
#include "TestEnv.h"
#include "TypedNumbers.h"
#include "WindowEngine.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// The buttons a dialog may press on Enter in a field: its "OK".
const QStringList &okButtons()
{
    static const QStringList ok{
        "CDlgTKZ/Exit",  // "Применить": the estimate into the centre's window, closed
    };
    return ok;
}

// The fields of a window a user types into: spin boxes (dates too), line
// edits (not those inside a spin box or a list) and editable lists, shown
// and enabled.
QVector<QWidget *> fieldsOf(QWidget *window)
{
    QVector<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled())
            continue;
        const auto *edit = qobject_cast<QLineEdit *>(w);
        const auto *list = qobject_cast<QComboBox *>(w);
        const bool inner = qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                           || qobject_cast<QComboBox *>(w->parentWidget());
        if (qobject_cast<QAbstractSpinBox *>(w) || (edit && !edit->isReadOnly() && !inner)
            || (list && list->isEditable()))
            out << w;
    }
    return out;
}

// Presses Enter and Return in every field of the window (and in the tables'
// cells and their cell editors); the buttons the presses clicked, as
// "form/button (field)".
QStringList enterEverywhere(QWidget *window, const QString &name)
{
    window->show();
    QApplication::setActiveWindow(window);
    QStringList clicked;
    QString field;
    QVector<QMetaObject::Connection> spies;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        spies << QObject::connect(b, &QAbstractButton::clicked, [&clicked, &field, b, name] {
            clicked << name + "/" + b->objectName() + " (" + field + ")";
        });
    auto press = [&](QWidget *w, const QString &what) {
        field = what;
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter);
    };
    for (QWidget *w : fieldsOf(window)) {
        // a press may close the window or hide the field (an "OK")
        if (!window->isVisible())
            break;
        if (w->isVisibleTo(window))
            press(w, w->objectName());
    }
    for (QTableView *view : window->findChildren<QTableView *>()) {
        if (!window->isVisible() || !view->isVisibleTo(window) || !view->model()
            || view->model()->rowCount() == 0)
            continue;
        // the first editable column, and the first with a number editor
        bool text = false, number = false;
        for (int c = 0; c < view->model()->columnCount() && !(text && number); ++c) {
            const QModelIndex at = view->model()->index(0, c);
            if (view->isColumnHidden(c) || !(view->model()->flags(at) & Qt::ItemIsEditable))
                continue;
            const bool numbers = qobject_cast<DSBDelegate *>(view->itemDelegateForColumn(c));
            if (numbers ? number : text)
                continue;
            (numbers ? number : text) = true;
            view->setCurrentIndex(at);
            press(view, view->objectName() + " cell " + QString::number(c));
            view->edit(at);
            if (QWidget *editor = QApplication::focusWidget(); editor && editor != view)
                press(editor, view->objectName() + " editor " + QString::number(c));
        }
    }
    for (const QMetaObject::Connection &c : spies)
        QObject::disconnect(c);
    return clicked;
}

// The clicks not allowed: every one but a dialog's OK.
QStringList unexpected(const QStringList &clicked)
{
    QStringList out;
    for (const QString &c : clicked)
        if (!okButtons().contains(c.section(' ', 0, 0)))
            out << c;
    return out;
}

} // namespace

class TstEnterKey : public QObject
{
    Q_OBJECT
private slots:
    void everyForm();
    void windowsOnTheDemo();
    void typedValueTaken();
    void okStaysTheDialogs();
    void searchOnEnter();
};

void TstEnterKey::everyForm()
{
    // bare forms: what their .ui files make of the buttons
    TestEnv env;
    QStringList problems;
    int dialogs = 0;
    for (const FormEntry &form : allForms()) {
        std::unique_ptr<QWidget> window(form.build());
        dialogs += qobject_cast<QDialog *>(window.get()) ? 1 : 0;
        problems += unexpected(enterEverywhere(window.get(), form.name));
    }
    QVERIFY(dialogs >= 15);
    QVERIFY2(problems.isEmpty(), qPrintable("\n  " + problems.join("\n  ")));
}

void TstEnterKey::windowsOnTheDemo()
{
    // the windows themselves on the demo: the engine is not called, no page
    // is shown, nothing asked, the model tables stay as they were
    TestEnv env;
    env.copyDemo();
    demo::setJanuary2025();
    int engineCalls = 0;
    setWindowEngine([&engineCalls](const EngineRequest &) { ++engineCalls; });
    QMap<QString, QByteArray> tables;
    for (const QString &f : QDir(env.path()).entryList({"*.xml"}, QDir::Files))
        tables[f] = env.readFile(f);

    demo::FakeTree tree;
    QStringList problems;
    // the demo's first district, centre, feeder and line, entered anew for
    // each window (a window may set the keys of its own object)
    auto enter = [] {
        enterObject({"1", "1", "1", "1"});
        NLIN = "1";
        UNOM = 10;
    };
    auto check = [&](QWidget *w, const QString &name) {
        std::unique_ptr<QWidget> window(w);
        problems += unexpected(enterEverywhere(window.get(), name));
        enter();
    };
    enter();
    check(new CDlgPES("1", &tree, &tree), "CDlgPES");
    check(new CDlgRES("1,1", &tree, &tree), "CDlgRES");
    check(new CDlgZP("1,1,1", &tree, &tree), "CDlgZP");
    check(new CDlgFID("1,1,1,1", &tree, &tree), "CDlgFID");
    check(new CDlgZPtime("ПС 110/10 кВ Приозерная, 1 СШ 10 кВ"), "CDlgZPtime");
    check(new CDlgArxiv(nullptr), "CDlgArxiv");
    check(new CDlgVvodRES(nullptr), "CDlgVvodRES");
    check(new CDlgKatLin(nullptr), "CDlgKatLin");
    check(new CDlgKatTR(nullptr), "CDlgKatTR");
    check(new CGrafik(nullptr), "CGrafik");
    check(new CDlgTblUchFID(nullptr), "CDlgTblUchFID");
    check(new CDlgTblFid04(nullptr), "CDlgTblFid04");
    check(new CDlgTblUch04(nullptr, {"1", "1", "1", "1", "1"}), "CDlgTblUch04");
    check(new CTreeImport10(nullptr), "CTreeImport10");
    setWindowEngine({});

    QVERIFY2(problems.isEmpty(), qPrintable("\n  " + problems.join("\n  ")));
    QCOMPARE(engineCalls, 0);
    QCOMPARE(env.ui.count("viewer"), 0);
    QCOMPARE(env.ui.count("ask"), 0);
    QVERIFY(!QDir(env.path("html")).exists()
            || QDir(env.path("html")).entryList(QDir::Files).isEmpty());
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        QVERIFY2(env.readFile(it.key()) == it.value(), qPrintable(it.key()));
}

void TstEnterKey::typedValueTaken()
{
    // the centre's window: a value typed into a field and Enter pressed is
    // the field's value, a text that is no number is refused with a message
    // and the field keeps its value; "Расчет потерь" does not run
    TestEnv env;
    env.copyDemo();
    demo::setJanuary2025();
    ProgramLocale locale;
    int engineCalls = 0;
    setWindowEngine([&engineCalls](const EngineRequest &) { ++engineCalls; });
    demo::FakeTree tree;
    enterObject({"1", "1", "1", "1"});
    CDlgZP zp("1,1,1", &tree, &tree);
    zp.show();
    QApplication::setActiveWindow(&zp);
    bool ran = false;
    connect(zp.CalcZP, &QPushButton::clicked, [&ran] { ran = true; });

    zp.Wab->setFocus();
    zp.Wab->selectAll();
    QTest::keyClicks(zp.Wab, "1 500,25");
    QTest::keyClick(zp.Wab, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(zp.Wab->value(), 1500.25);
    zp.UmaxZP->setFocus();
    zp.UmaxZP->selectAll();
    QTest::keyClicks(zp.UmaxZP, "10.4.5");
    QTest::keyClick(zp.UmaxZP, Qt::Key_Enter);
    QCoreApplication::processEvents();
    QCOMPARE(zp.UmaxZP->value(), 10.5);  // kept
    QCOMPARE(env.ui.count("notice"), 1);

    setWindowEngine({});
    QVERIFY(!ran);
    QCOMPARE(engineCalls, 0);
    QCOMPARE(env.ui.count("viewer"), 0);
}

void TstEnterKey::okStaysTheDialogs()
{
    // the bus short-circuit estimate: Enter in its current takes it into the
    // centre's window and closes, as its "Применить" does
    TestEnv env;
    env.copyDemo();
    demo::setJanuary2025();
    demo::FakeTree tree;
    enterObject({"1", "1", "1", "1"});
    CDlgZP zp("1,1,1", &tree, &tree);
    auto *dlg = new CDlgTKZ("ПС 110/10 кВ Приозерная, 1 СШ 10 кВ", 10, &zp);
    dlg->show();
    QApplication::setActiveWindow(dlg);
    dlg->spinTKZ->setFocus();
    dlg->spinTKZ->selectAll();
    QTest::keyClicks(dlg->spinTKZ, "12000");
    QTest::keyClick(dlg->spinTKZ, Qt::Key_Return);
    QCOMPARE(zp.TkzZP->value(), 12000);
    QTRY_VERIFY(!dlg->isVisible());
}

void TstEnterKey::searchOnEnter()
{
    // Enter in a table window's search field searches, as its button does
    TestEnv env;
    env.copyDemo();
    CDlgKatTR book(nullptr);
    book.show();
    QApplication::setActiveWindow(&book);
    book.LineFind->setFocus();
    book.LineFind->setText("тм-40/");
    QTest::keyClick(book.LineFind, Qt::Key_Return);
    QVERIFY(book.tableWgt->currentItem());
    QVERIFY2(book.tableWgt->item(book.tableWgt->currentRow(), 0)->text().startsWith("ТМ-40/"),
             qPrintable(book.tableWgt->item(book.tableWgt->currentRow(), 0)->text()));
}

QTEST_MAIN(TstEnterKey)
#include "tst_enterkey.moc"
