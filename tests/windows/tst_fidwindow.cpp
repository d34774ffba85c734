// The feeder window driven offscreen.
#include "CDlgFID.h"
#include "CalcSession.h"
#include "HtmlReport.h"
#include "DemoMonth.h"
#include "LevelWindowHost.h"
#include "ParamModel.h"
#include "TestEnv.h"
#include "TypedNumbers.h"
#include "WindowEngine.h"

#include <QPointer>
#include <QScreen>
#include <QtTest>

namespace {

// Being both a widget and a LevelWindowHost, one object can be handed to CDlgFID as its opener and
// take its callbacks. It does nothing with them but append a string, so a test can compare the
// whole sequence in order.
class FakeTree : public QWidget, public LevelWindowHost
{
public:
    QStringList calls;
    void Refresh(bool on) override { calls << (on ? "on" : "off"); }
    void levelWindowDestroyed(int level, QWidget *) override { calls << QString::number(level); }
};

// keys holds the parts npes,nres,nzp,nfid, for example "1,1,2,1". Called again once a window
// exists, it moves the global keys to another feeder, while the window must go on with the keys it
// was opened with.
void enter(const QString &keys)
{
    enterObject(keys.split(','));
}

// Reads the table anew on each call, so it gives what has been saved so far and not what a window
// holds.
QStringList fiderRow(const QString &keys)
{
    for (const QStringList &r : ReadShablonXML("fider", attrFid, "FIDER"))
        if (QStringList(r.mid(0, 4)).join(",") == keys)
            return r;
    // An absent feeder gives an empty list. Indexing that with [] would be out of range, so ask
    // for a feeder known to be in the table or use value(), which then gives an empty string.
    return {};
}

// Changes two cells of one feeder's row on disk while a window is open, as a calculation does. It
// returns void because QVERIFY leaves the function with a plain return; a failed save is recorded,
// but the caller runs on.
void setFiderValues(const QString &keys, const QString &ener04, const QString &dola04r)
{
    TableRows rows = ReadShablonXML("fider", attrFid, "FIDER");
    for (QStringList &r : rows)
        if (QStringList(r.mid(0, 4)).join(",") == keys) {
            r[attrFid.indexOf("ener04")] = ener04;
            r[attrFid.indexOf("dola04r")] = dola04r;
        }
    QVERIFY(saveShablonXML("fider", attrFid, "FIDER", "net10_fider", rows));
}

// A child window standing in for the tables, the editor and the display.
struct Opened {
    QVector<QPointer<QWidget>> windows;
    QStringList keys;  // the current-object keys when each was made
    // With parented true the new widget is a separate window owned by the feeder window and dies
    // with it; with false it has no parent, outlives its opener and must be deleted by the test.
    // The returned function keeps a pointer to this Opened, which must therefore stay alive as
    // long as the factory can be called.
    ChildWindowFactory factory(bool parented)
    {
        return [this, parented](QWidget *owner) -> QWidget * {
            auto *w = new QWidget(parented ? owner : nullptr, parented ? Qt::Window : Qt::Widget);
            w->setAttribute(Qt::WA_DeleteOnClose);
            windows.append(w);
            keys << NPES + "," + NRES + "," + NZP + "," + NFID;
            return w;
        };
    }
};

} // namespace

class TestFidWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, failed ones too. The engine
    // and the factories are global and can hold references to locals of the test that set them;
    // emptied here, they cannot be called from a later test.
    void cleanup()
    {
        setWindowEngine({});
        setFeederSectionsFactory({});
        setFeederLines04Factory({});
        setFeederSchemeEditorFactory({});
        setRegimeDisplayFactory({});
    }
    void opens();
    void editedValues();
    void visibility_data();
    void visibility();
    void saveUsesOwnKeys();
    void saveClampsAndFlags();
    void missingRow();
    void saveFailures_data();
    void saveFailures();
    void calculationsUseOwnFeeder();
    void childWindows();
    void parameterReport();
    void demoFeeder();
    void graphRunShowsLogWithMessages();
    void lightFeederConvergesWithoutLog();
    void hugeStoredNumbersShownAndKept_data();
    void hugeStoredNumbersShownAndKept();
    void typedNumbersKeepTheirPoint();
};

void TestFidWindow::opens()
{
    TestEnv env;
    // The model has to be on disk before the window is made: the constructor already fills the
    // fields from it, and the checks follow with no other call in between.
    QVERIFY(parammodel::write());
    enter("1,1,1,1");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    QCOMPARE(w->windowTitle(), QString("Режимы работы на уровне фидера: Ф1"));
    QCOMPARE(pNameRas, QStringList({"Район А", "ЦП-1", "Ф1"}));
    QCOMPARE(UNOM, 10.0);
    QCOMPARE(pT_RES, -5.5);
    QCOMPARE(w->m_TipRas, 1);
    QCOMPARE(w->NazvFID->text(), QString("Ф1"));
    QCOMPARE(w->DnFID->text(), QString("д1"));
    QCOMPARE(w->nomRES->text() + w->nomZP->text() + w->nomFID->text(), QString("111"));
    QCOMPARE(w->WotpFID->value(), 500.0);
    QCOMPARE(w->Wotp04->value(), 300.0);
    QCOMPARE(w->DolaRas->text(), QString("61.5"));
    QCOMPARE(w->combo04->count(), 4);
    // The list counts from 0 and the stored ras_doli from 1: saveUsesOwnKeys() picks index 3 and
    // finds "4" in the row, so index 1 here goes with a stored 2.
    QCOMPARE(w->combo04->currentIndex(), 1);
    QCOMPARE(w->combo04->itemText(3), QString("Задается потреблением сети 0,4 кВ"));
    // isHidden() tells whether the field itself is hidden, even when the window is not on the
    // screen. isVisible() would be false for every field of a window that is not shown and would
    // prove nothing.
    QVERIFY(w->tgFID->isHidden());
    QVERIFY(w->nomGraf->isHidden());
    QVERIFY(w->KzFID->isHidden());
    QVERIFY(w->KforFID->isHidden());
    QVERIFY(w->KminFID->isHidden());
    // placed beside its opener, wholly on the screen
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(
        QRect(w->pos(), w->size() + QSize(8, 40))));
    QCOMPARE(env.ui.count("notice"), 0);
    delete w;
}

void TestFidWindow::editedValues()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1,1,1,2");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    QCOMPARE(w->OtklFID->text(), QString("400"));  // beyond the range: shown as stored
    QCOMPARE(w->tgFID->text(), QString("2.5"));    // likewise
    // ras_doli 5 is no entry of the list: shown as stored, as an extra entry
    QCOMPARE(w->combo04->currentIndex(), 4);
    // The list's own four entries take the indexes 0 to 3, so the extra one lands at 4. Its text
    // is the stored value itself, which does not follow the rule of index plus one by design of
    // the list but by being copied.
    QCOMPARE(w->combo04->currentText(), QString("5"));
    QVERIFY(!w->checkTG->isChecked());      // "true" is not "1"
    QVERIFY(w->checkIndGR->isChecked());
    QVERIFY(w->checkPosl->isChecked());
    QVERIFY(w->checkEner->isChecked());
    QVERIFY(!w->checkVariant->isChecked());
    QCOMPARE(w->nomGraf->value(), 3);
    QVERIFY(!w->nomGraf->isHidden());
    QVERIFY(!w->KminFID->isHidden());
    QVERIFY(!w->KzFID->isHidden());  // the centre calculates by the fill factor
    QVERIFY(w->KforFID->isHidden());
    delete w;
}

void TestFidWindow::visibility_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("kz");
    QTest::addColumn<bool>("kfor");
    QTest::newRow("fill factor centre") << "1,1,1,1" << true << false;
    QTest::newRow("form factor centre") << "1,1,2,1" << false << true;
    QTest::newRow("daily graph centre") << "1,2,1,1" << false << false;
}

void TestFidWindow::visibility()
{
    QFETCH(QString, keys);
    QFETCH(bool, kz);
    QFETCH(bool, kfor);
    TestEnv env;
    QVERIFY(parammodel::write());
    enter(keys);
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    // click() toggles, so the flag stored for the feeder must be off at the start: the first click
    // shows the fields and the second hides them again. With the flag stored as set, the checks
    // below would run the wrong way round.
    w->checkIndGR->click();
    QVERIFY(!w->nomGraf->isHidden());
    QVERIFY(!w->label_kmin->isHidden());
    QCOMPARE(!w->KzFID->isHidden(), kz);
    QCOMPARE(!w->label_kz->isHidden(), kz);
    QCOMPARE(!w->KforFID->isHidden(), kfor);
    QCOMPARE(!w->label_kfor->isHidden(), kfor);
    w->checkTG->click();
    QVERIFY(!w->tgFID->isHidden());
    w->checkTG->click();
    w->checkIndGR->click();
    QVERIFY(w->tgFID->isHidden());
    QVERIFY(w->nomGraf->isHidden());
    QVERIFY(w->KzFID->isHidden());
    QVERIFY(w->KforFID->isHidden());
    delete w;
}

void TestFidWindow::saveUsesOwnKeys()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1,1,1,1");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    // Taken before the window saves, to show below that the row of the feeder now entered in the
    // tree is untouched, although the global keys point to it during the save.
    const QStringList other = fiderRow("1,1,1,2");
    enter("1,1,1,2");  // feeder B entered in the tree
    w->NazvFID->setText("Ф1 новый");
    // The field keeps three decimals, so 512.3456 is saved as "512.346".
    w->WotpFID->setValue(512.3456);
    w->combo04->setCurrentIndex(3);
    w->checkVariant->setChecked(true);
    // The answer is queued before the click because the question is asked and answered inside it.
    // false stands for Yes and true for No, as the "answer No" case of saveFailures() shows.
    env.ui.answers = {false};
    w->SaveButton->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
    QCOMPARE(env.ui.texts("ask"), QStringList{"Сохранить изменения?"});
    QCOMPARE(fiderRow("1,1,1,1"),
             QStringList({"1", "1", "1", "1", "Ф1 новый", "д1", "0", "512.346", "300.000", "4",
                          "0.5", "0.6", "0.5", "80", "61.5", "0", "0", "1", "0", "0", "0", "1"}));
    QCOMPARE(fiderRow("1,1,1,2"), other);
    QCOMPARE(w->m_NameFID, QString("Ф1 новый"));
    delete w;
}

void TestFidWindow::saveClampsAndFlags()
{
    // values the controls cannot hold (podkl 400, tg 2.5, ras_doli 5, a flag
    // "true") are shown and kept as stored until edited
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1,1,1,2");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    QCOMPARE(w->OtklFID->text(), QString("400"));
    QCOMPARE(w->tgFID->text(), QString("2.5"));
    QCOMPARE(w->combo04->currentText(), QString("5"));
    QVERIFY(!w->checkTG->isChecked());
    // The first save follows with nothing edited: 400, 2.5, 5 and "true" must come back as the
    // very same text and not be pulled into the ranges of their controls.
    const QStringList stored = fiderRow("1,1,1,2");
    env.ui.answers = {false};
    w->SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(fiderRow("1,1,1,2"), stored);
    // edited fields are saved in the controls' formats
    w->OtklFID->setValue(12);
    w->checkTG->setChecked(true);
    env.ui.answers = {false};
    // Now podkl becomes "12" and the flag "true" becomes "1". The stored 2.5 and 5 still stand
    // after this second save, since their own fields have not been edited.
    w->SaveButton->click();
    QCOMPARE(fiderRow("1,1,1,2"),
             QStringList({"1", "1", "1", "2", "Ф2", "д2", "12", "200.000", "100.000", "5", "2.5",
                          "0.6", "0.5", "80", "", "3", "1", "0", "1", "1", "1", "1.25"}));
    delete w;
}

void TestFidWindow::missingRow()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1,1,1,9");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    QCOMPARE(w->windowTitle(), QString("Режимы работы на уровне фидера"));
    QCOMPARE(w->combo04->count(), 0);
    QCOMPARE(w->KzFID->value(), 0.6);
    QCOMPARE(w->DolaZad->value(), 80.0);
    QCOMPARE(pNameRas, QStringList({"Район А", "ЦП-1"}));
    const QByteArray before = env.readFile("fider.xml");
    env.ui.answers = {false};
    w->SaveButton->click();
    QCOMPARE(env.readFile("fider.xml"), before);
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QVERIFY(env.ui.has("notice", "не найден"));
    delete w;
}

void TestFidWindow::saveFailures_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("answer No") << "no";
    QTest::newRow("table read in part") << "partial";
    QTest::newRow("write fails") << "full";
}

void TestFidWindow::saveFailures()
{
    QFETCH(QString, how);
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1,1,1,1");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    w->NazvFID->setText("другое");
    if (how == "partial") {
        const QByteArray data = env.readFile("fider.xml");
        // Cuts the file in front of feeder 3's number after the window was opened from the whole
        // table. Feeder 1 can still be found in what is left, so a save based on it would lose the
        // rows behind the cut; it has to refuse.
        env.writeFile("fider.xml", data.left(data.indexOf("nfid=\"3\"")));
    }
    // Read after the cut, so in the "partial" case the content to be preserved is the shortened
    // file and not the original one.
    const QByteArray before = env.readFile("fider.xml");
    env.ui.clear();
    env.ui.answers = {how == "no"};
    if (how == "full") {
        // The limit is a local of this branch: it is in force for the click and over before the
        // file is read again. It is too small for the table, which makes the write fail.
        FileSizeLimit limit(100);
        w->SaveButton->click();
    } else {
        w->SaveButton->click();
    }
    QCOMPARE(env.readFile("fider.xml"), before);
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    // a table read in part: one notice says which and why
    QCOMPARE(env.ui.count("notice"), how == "no" ? 0 : 1);
    if (how == "partial")
        QVERIFY(env.ui.has("notice", "Команда не выполнена, ничего не записано:\nФайл "
                                         + env.path("fider.xml") + " прочитан не полностью: "));
    QCOMPARE(w->m_NameFID, QString("Ф1"));
    delete w;
}

void TestFidWindow::calculationsUseOwnFeeder()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    QVector<EngineRequest> requests;
    QStringList seen;
    // Stays false for the first run, so the later one alone changes the table. The window was
    // opened with other numbers, and showing 287.25 and 57.45 afterwards means that it has read
    // the row again.
    bool writeBack = false;
    setWindowEngine([&](const EngineRequest &r) {
        requests.append(r);
        // Noted inside the call, because the globals hold the window's own feeder just for the
        // length of the run; after the click they are back at the feeder entered in the tree.
        seen << NPES + "," + NRES + "," + NZP + "," + NFID + " " + QString::number(UNOM) + " "
                    + QString::number(pT_RES) + " " + pNameRas.join("/");
        if (writeBack)
            setFiderValues("1,1,1,1", "287.250", "57.45");
    });
    enter("1,1,1,1");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    enter("1,2,1,1");  // feeder B entered meanwhile
    UNOM = 35;
    {
        // While this object lives a calculation counts as running, so each of the two clicks ends
        // in one notice and no request. The braces end the session before the runs that are meant
        // to go through.
        CalcSession session;  // another window's run is letting events through
        w->CalcFid->click();
        w->ParamFid->click();
    }
    QVERIFY(requests.isEmpty());
    QCOMPARE(env.ui.count("notice"), 2);
    QCOMPARE(env.ui.count("viewer"), 0);
    w->CalcFid->click();
    writeBack = true;
    w->CalcGraph->click();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].kind, EngineRequest::MeanLoad);
    QCOMPARE(requests[1].kind, EngineRequest::DailyGraph);
    for (const EngineRequest &r : qAsConst(requests)) {
        QCOMPARE(r.nfid, QString("1"));
        QCOMPARE(r.mode, 1);
    }
    QCOMPARE(seen, QStringList({"1,1,1,1 10 -5.5 Район А/ЦП-1/Ф1", "1,1,1,1 10 -5.5 Район А/ЦП-1/Ф1"}));
    // NRES "2" and NZP "1" joined: the keys are back at 1,2,1,1. UNOM is likewise 35 again,
    // although the engine saw 10.
    QCOMPARE(NRES + NZP, QString("21"));
    QCOMPARE(UNOM, 35.0);
    QVERIFY(pNameRas.isEmpty());
    // what the calculation wrote into the row is shown and saved as it is
    QCOMPARE(w->Wotp04->value(), 287.25);
    QCOMPARE(w->DolaRas->text(), QString("57.45"));
    env.ui.answers = {false};
    w->SaveButton->click();
    const QStringList row = fiderRow("1,1,1,1");
    QCOMPARE(row[attrFid.indexOf("ener04")], QString("287.250"));
    QCOMPARE(row[attrFid.indexOf("dola04r")], QString("57.45"));
    delete w;
}

void TestFidWindow::childWindows()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1,1,1,1");
    FakeTree tree;
    {
        // Made while no factory is set, and its four buttons are off. The factories are then set
        // before the next window is constructed, and that one has the same buttons on.
        auto *w = new CDlgFID("code", &tree);
        QVERIFY(!w->InfoUchFid->isEnabled());
        QVERIFY(!w->InfoLin04->isEnabled());
        QVERIFY(!w->SxemaFid->isEnabled());
        QVERIFY(!w->SxemaEdit->isEnabled());
        QVERIFY(w->ParamFid->isEnabled());
        delete w;
    }
    Opened sections, lines, editors, displays;
    setFeederSectionsFactory(sections.factory(true));
    setFeederLines04Factory(lines.factory(true));
    setFeederSchemeEditorFactory(editors.factory(false));
    setRegimeDisplayFactory(displays.factory(false));
    QPointer<CDlgFID> w = new CDlgFID("code", &tree);
    QVERIFY(w->InfoUchFid->isEnabled() && w->InfoLin04->isEnabled());
    QVERIFY(w->SxemaFid->isEnabled() && w->SxemaEdit->isEnabled());
    enter("1,1,2,1");  // another feeder entered in the tree

    w->InfoUchFid->click();
    w->InfoUchFid->click();
    QCOMPARE(sections.windows.size(), 1);
    QCOMPARE(w->m_pTblUchFID.data(), sections.windows[0].data());
    QCOMPARE(sections.keys, QStringList{"1,1,1,1"});
    // a closed table clears the pointer; the next click builds a new one
    sections.windows[0]->close();
    // The closed table is destroyed by a deferred delete, so the pointer clears after the event
    // loop has run and not inside close(). QTRY_VERIFY keeps processing events until then.
    QTRY_VERIFY(!w->m_pTblUchFID);
    w->InfoUchFid->click();
    QCOMPARE(sections.windows.size(), 2);

    w->InfoLin04->click();
    QCOMPARE(lines.windows.size(), 1);
    w->SxemaFid->click();
    w->SxemaFid->click();
    // Unlike the tables, which are raised again while open, the display is made anew on each
    // click: two clicks, two windows.
    QCOMPARE(displays.windows.size(), 2);
    w->SxemaEdit->click();
    QCOMPARE(editors.windows.size(), 1);
    QCOMPARE(editors.keys, QStringList{"1,1,1,1"});

    tree.calls.clear();
    w->close();
    QTRY_VERIFY(!w);
    QCOMPARE(tree.calls, QStringList{"3"});
    // Index 1, because table 0 was closed earlier and replaced. It and the lines table have the
    // feeder window as parent and go with it; the displays and the editor have none and stay.
    QVERIFY(!sections.windows[1]);
    QVERIFY(!lines.windows[0]);
    QVERIFY(displays.windows[0] && displays.windows[1] && editors.windows[0]);
    // Nothing else owns these windows, so the test deletes them. The joined list is a temporary,
    // which the loop keeps alive until its end.
    for (auto &p : displays.windows + editors.windows)
        delete p.data();
}

void TestFidWindow::parameterReport()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1,1,1,3");  // a variant feeder
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    // The tree moves to feeder 1 before the click, yet the page's title, its heading and the
    // waiting text must name feeder 3, for which the window was opened.
    enter("1,1,1,1");
    w->ParamFid->click();
    const QString name = reportPageName("Параметры фидера Ф3");
    QCOMPARE(env.ui.texts("viewer"), QStringList{name});
    const QString s = QString::fromUtf8(env.readFile("html/" + name + ".html"));
    QVERIFY(s.contains("Всего по фидеру<br>В т.ч. на балансе ЭСО"));
    QVERIFY(s.contains("10.000<br>10.000"));
    QVERIFY(s.contains("Объект: Район А ЦП-1 Ф3"));
    // a waiting window says what is being done, and goes once the page is shown
    QCOMPARE(env.ui.waitTitles, QStringList{"Параметры фидера"});
    QVERIFY(env.ui.waitTexts.contains("Параметры фидера Ф3"));
    QVERIFY(!env.ui.waitOpen);
    QCOMPARE(NFID, QString("1"));
    delete w;
}

void TestFidWindow::demoFeeder()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    // value(0) gives an empty list when the table has no rows, so the check below fails cleanly
    // where [0] would be out of range.
    const QStringList first = ReadShablonXML("fider", attrFid, "FIDER").value(0);
    QVERIFY(!first.isEmpty());
    enter(QStringList(first.mid(0, 4)).join(","));
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    w->CalcFid->click();
    QVERIFY(env.ui.count("viewer") >= 1);
    // the feeder's row as the calculation left it is what the window shows
    const QStringList after = fiderRow(QStringList(first.mid(0, 4)).join(","));
    QCOMPARE(w->DolaRas->text(), after[attrFid.indexOf("dola04r")]);
    QCOMPARE(w->Wotp04->value(), after[attrFid.indexOf("ener04")].toDouble());
    env.ui.clear();
    w->ParamFid->click();
    QCOMPARE(env.ui.texts("viewer"), QStringList{reportPageName("Параметры фидера " + first[4])});
    delete w;
}

void TestFidWindow::graphRunShowsLogWithMessages()
{
    // "Расчет по графикам" of ф.10-11: a run without messages opens no log of
    // header lines; a graph the table lacks is said in the log it opens
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    enter("1,2,1,1");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    QVERIFY(w->windowTitle().contains("ф.10-11"));
    w->CalcGraph->click();
    QVERIFY(env.ui.count("viewer") >= 1);
    QVERIFY2(!env.ui.has("viewer", "Ошибки при расчете потерь.log"),
             qPrintable(env.ui.texts("viewer").join(", ")));
    QVERIFY(!QFile::exists(env.path("Ошибки при расчете потерь.log")));

    env.ui.clear();
    w->checkIndGR->click();
    w->nomGraf->setValue(42);
    env.ui.answers = {false};  // save: yes
    w->SaveButton->click();
    // Drops the notice of the save, so that what is looked for below can come from the second
    // calculation alone.
    env.ui.clear();
    w->CalcGraph->click();
    QVERIFY2(env.ui.has("viewer", "Ошибки при расчете потерь.log"),
             qPrintable(env.ui.texts("viewer").join(", ") + " / " + env.ui.texts("notice").join(", ")));
    QVERIFY(QString::fromUtf8(env.readFile("Ошибки при расчете потерь.log"))
                .contains("Не найден суточный график 42"));
    // the feeder's page says it was not calculated and why, not that it is
    // switched off
    const QString title =
        "Потери по фидеру ф.10-11 Село Заречное Не рассчитан, нет суточного графика 42";
    QVERIFY2(env.ui.has("viewer", reportPageName(title)),
             qPrintable(env.ui.texts("viewer").join(", ")));
    const QString page = QString::fromUtf8(env.readFile("html/" + reportPageName(title) + ".html"));
    QVERIFY(page.contains("не рассчитан"));
    QVERIFY(page.contains("<p>нет суточного графика 42</p>"));
    QVERIFY(!page.contains("Отключен"));
    QVERIFY(QDir(env.path("html")).entryList({"*Отключен*"}).isEmpty());
    delete w;
}

void TestFidWindow::lightFeederConvergesWithoutLog()
{
    // ф.10-13 at 0.03 MW (22.32 thousand kWh in January), every load by the
    // transformers' rated power: its transformers' no-load reactive power
    // takes nearly all of its reactive energy, the loads' reactive factor
    // stays at its floor with an excess of 3e-6 Mvar. Both methods converge
    // and name no feeder in a log.
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("fider.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    enter("1,2,1,3");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    QVERIFY(w->windowTitle().contains("ф.10-13"));
    // 0.03 MW over January's 31 * 24 = 744 hours gives 22.32 MWh, which is the 22.32 thousand kWh
    // entered here.
    w->WotpFID->setValue(22.32);
    env.ui.answers = {false};  // save: yes
    w->SaveButton->click();
    QVERIFY(env.readFile("fider.xml").contains("enerp=\"22.320\""));
    for (QPushButton *run : {w->CalcFid, w->CalcGraph}) {
        // Cleared before each of the two runs, so that the page opened by the first cannot stand
        // in for that of the second.
        env.ui.clear();
        run->click();
        QVERIFY(env.ui.has("viewer", "Потери по фидеру ф.10-13"));
        QVERIFY2(!env.ui.has("viewer", "Ошибки при расчете потерь.log"),
                 qPrintable(run->objectName() + ": "
                            + QString::fromUtf8(env.readFile("Ошибки при расчете потерь.log"))));
        QVERIFY(!QFile::exists(env.path("Ошибки при расчете потерь.log")));
    }
    delete w;
}

void TestFidWindow::hugeStoredNumbersShownAndKept_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("1e308") << QString("1e308");
    QTest::newRow("-1e308") << QString("-1e308");
    // One more than the largest 32-bit int, 2147483647. The last row, 2.5, is within the range but
    // not a whole number.
    QTest::newRow("just beyond int") << QString("2147483648");
    QTest::newRow("fraction") << QString("2.5");
}

void TestFidWindow::hugeStoredNumbersShownAndKept()
{
    // whole-number fields whose stored value no control can hold: no
    // undefined conversion, the value is shown as stored and saved as it was
    QFETCH(QString, value);
    TestEnv env;
    QVERIFY(parammodel::write());
    TableRows rows = ReadShablonXML("fider", attrFid, "FIDER");
    rows[0][attrFid.indexOf("ras_doli")] = value;
    rows[0][attrFid.indexOf("nom_graf")] = value;
    QVERIFY(saveShablonXML("fider", attrFid, "FIDER", "net10_fider", rows));
    TableRows zentr = ReadShablonXML("zentr", attrZP, "ZP");
    zentr[0][attrZP.indexOf("tip_ras")] = value;
    QVERIFY(saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", zentr));
    enter("1,1,1,1");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    QCOMPARE(w->combo04->currentText(), value);
    QCOMPARE(w->nomGraf->text(), value);
    // This member is a plain int and cannot carry the stored text as the fields do: 2.5 is cut to
    // 2, and a value beyond int gives 0.
    QCOMPARE(w->m_TipRas, value == "2.5" ? 2 : 0);
    const QStringList stored = fiderRow("1,1,1,1");
    w->NazvFID->setText("Ф1 другой");
    env.ui.answers = {false};
    w->SaveButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QStringList expected = stored;
    expected[attrFid.indexOf("name")] = "Ф1 другой";
    QCOMPARE(fiderRow("1,1,1,1"), expected);
    // shown again after the save, then replaced where the user chooses
    QCOMPARE(w->combo04->currentText(), value);
    // A choice by the user replaces the odd value at last: index 0 is saved as "1" and the graph
    // number as "3".
    w->combo04->setCurrentIndex(0);
    w->nomGraf->setValue(3);
    QCOMPARE(w->nomGraf->text(), QString("3"));
    env.ui.answers = {false};
    w->SaveButton->click();
    QCOMPARE(fiderRow("1,1,1,1").value(attrFid.indexOf("ras_doli")), QString("1"));
    QCOMPARE(fiderRow("1,1,1,1").value(attrFid.indexOf("nom_graf")), QString("3"));
    delete w;
}

void TestFidWindow::typedNumbersKeepTheirPoint()
{
    // the feeder's energies typed in the program's locale are saved as
    // typed and shown with a point; a number the field cannot keep is
    // refused with a word
    ProgramLocale locale;
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1,1,1,1");
    FakeTree tree;
    auto *w = new CDlgFID("code", &tree);
    w->show();
    // The numbers are typed into the fields, which needs a window on the screen that can take the
    // focus; hence show() and the wait.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QString shown = w->WotpFID->text();
    enterNumber(w->WotpFID, "1711.9");
    enterNumber(w->Wotp04, "1 711,9");
    enterNumber(w->OtklFID, "0,75");
    enterNumber(w->DolaZad, "12.345");
    // Copied before the list is cleared, so that the refusal and the notice of the save can be
    // checked apart. 12.345 has three decimals where the field allows two, so 80 stays and is what
    // gets saved.
    const QStringList refusals = env.ui.texts("notice");
    env.ui.clear();
    env.ui.answers = {false};
    w->SaveButton->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
    const QStringList row = fiderRow("1,1,1,1");
    QCOMPARE(row[attrFid.indexOf("enerp")], QString("1711.900"));
    QCOMPARE(row[attrFid.indexOf("ener04")], QString("1711.900"));
    QCOMPARE(row[attrFid.indexOf("podkl")], QString("0.75"));
    QCOMPARE(row[attrFid.indexOf("dola04")], QString("80"));
    delete w;
    w = new CDlgFID("code", &tree);
    QCOMPARE(w->WotpFID->text(), QString("1711.900"));
    QCOMPARE(w->OtklFID->text(), QString("0.750"));
    delete w;
    QCOMPARE(shown, QString("500.000"));
    QCOMPARE(refusals,
             QStringList{"В числе «12.345» больше знаков после запятой, чем допускает поле (не "
                         "более 2 знаков).\nОставлено прежнее значение: 80.00."});
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below;
// without it the test would not link.
QTEST_MAIN(TestFidWindow)
#include "tst_fidwindow.moc"
