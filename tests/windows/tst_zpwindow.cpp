// The supply-centre window, its date-range run and its bus short-circuit
// estimate, driven offscreen.
#include "CDlgTKZ.h"
#include "CalcSession.h"
#include "CDlgZP.h"
#include "CDlgZPtime.h"
#include "CalcRadial.h"
#include "HtmlReport.h"
#include "DemoMonth.h"
#include "LevelWindowHost.h"
#include "ParamModel.h"
#include "TestEnv.h"
#include "WindowEngine.h"

#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QtTest>

namespace {

// Plays both the opener widget and the host that a centre window reports to. Callbacks are logged
// in order as text, "on" or "off" for Refresh and the level number for a destroyed window, so a
// list of just "2" means one centre window went away and no Refresh came.
class FakeTree : public QWidget, public LevelWindowHost
{
public:
    QStringList calls;
    void Refresh(bool on) override { calls << (on ? "on" : "off"); }
    void levelWindowDestroyed(int level, QWidget *) override { calls << QString::number(level); }
};

// What the engine would have found at the moment of the call. The values have to be copied then:
// the window puts the tree's globals back when the run ends, so reading them after the click would
// show the wrong centre.
struct Seen {
    EngineRequest request;
    // The four key globals joined by commas. Tests that don't care about the feeder compare
    // left(5), which covers the first three keys as long as each is one character, as in "1,1,1".
    QString keys;
    double unom, tRes;
    QStringList names;
    int days;
    QString period;
};

// Takes the engine's place and notes each call without calculating anything or writing a page. The
// callable from call() holds a pointer to this object, so no run may start once the Recorder has
// gone out of scope.
struct Recorder {
    QVector<Seen> seen;
    // Optional action carried out inside the engine call, after the snapshot is taken. It lets a
    // test press buttons or close the window while a run is still going on.
    std::function<void()> during;
    EngineCall call()
    {
        return [this](const EngineRequest &r) {
            // The values are listed in the field order of Seen, which is filled as an aggregate; a
            // field added or moved there needs the same change here.
            seen.append({r, NPES + "," + NRES + "," + NZP + "," + NFID, UNOM, pT_RES, pNameRas,
                         TmRas, NamePeriod});
            if (during)
                during();
        };
    }
};

// Sets the keys the way entering a centre in the tree does. The current NFID is handed through as
// the fourth key, so a feeder key set earlier is not replaced by a value made up here.
void enter(const QString &npes, const QString &nres, const QString &nzp)
{
    enterObject({npes, nres, nzp, NFID});
}

// Reads the table from disk again, so it shows what was really saved. It looks in enterprise 1,
// district 1 and gives an empty list when the centre is not there, so callers may index the result
// only for a centre that exists. Columns used below: 3 name, 7 nominal voltage, 8 umax, 13
// calculation type, 15 bus current.
QStringList zentrRow(const QString &nzp)
{
    for (const QStringList &r : ReadShablonXML("zentr", attrZP, "ZP"))
        if (r[0] == "1" && r[1] == "1" && r[2] == nzp)
            return r;
    return {};
}

} // namespace

class TestZpWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, also after a failed one. It
    // takes out the Recorder's callable, whose Recorder was a local of the test just ended, so
    // that a test setting no engine, such as demoCentre, does not call into it.
    void cleanup() { setWindowEngine({}); }
    void opens_data();
    void opens();
    void missingRow();
    void saveUsesOwnKeys();
    void saveRefusedOrFailed_data();
    void saveRefusedOrFailed();
    void calculationsUseOwnCentre();
    void noReentry();
    void refusedDuringAnotherRun();
    void busCurrentRun_data();
    void busCurrentRun();
    void estimate_data();
    void estimate();
    void estimateDialog();
    void estimateStartsOnSupplyVoltage();
    void estimateReadsAnyVoltage_data();
    void estimateReadsAnyVoltage();
    void estimateKeepsTypedCurrent();
    void rangeDays_data();
    void rangeDays();
    void dateRangeRun();
    void dateRangeReversed();
    void dateRangeOpensOnPeriod_data();
    void dateRangeOpensOnPeriod();
    void dateRangeTyped();
    void parameterReport();
    void destroyedTellsTree();
    void demoCentre();
    void closeAsksAboutUnsavedChanges_data();
    void closeAsksAboutUnsavedChanges();
};

void TestZpWindow::opens_data()
{
    QTest::addColumn<QString>("nres");
    QTest::addColumn<QString>("nzp");
    // Calculation type as stored: 1 fill factor, 2 form factor, 3 daily graphs. It decides which
    // radio button is checked and which input fields are visible.
    QTest::addColumn<int>("tip");
    QTest::addColumn<double>("tRes");
    QTest::addColumn<double>("unom");
    QTest::addColumn<QString>("unomShown");
    QTest::addColumn<int>("tkz");
    QTest::newRow("fill factor") << "1" << "1" << 1 << -5.5 << 10.0 << "10.00" << 9800;
    QTest::newRow("form factor") << "1" << "2" << 2 << -5.5 << 6.0 << "6.00" << 7600;
    // 35 kV lies beyond the field's 25: shown as stored
    QTest::newRow("daily graphs, unom 35, TKZ no number") << "2" << "1" << 3 << 12.0 << 35.0
                                                          << "35" << 0;
}

void TestZpWindow::opens()
{
    QFETCH(QString, nres);
    QFETCH(QString, nzp);
    QFETCH(int, tip);
    QFETCH(double, tRes);
    QFETCH(double, unom);
    QFETCH(QString, unomShown);
    QFETCH(int, tkz);
    TestEnv env;
    QVERIFY(parammodel::write());
    // Set before the window opens: the district 2 row expects pT_RES to come out equal to this
    // 12.0, while both rows of district 1 expect -5.5 in spite of it.
    pT_sr = 12.0;
    enter("1", nres, nzp);
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    QCOMPARE(w->m_TipRas, tip);
    QCOMPARE(pT_RES, tRes);
    QCOMPARE(UNOM, unom);
    // The text is compared, not the value, because the stored 35 exceeds the field's maximum and
    // is shown without the two decimals that 10.00 and 6.00 get.
    QCOMPARE(w->UnomZP->text(), unomShown);
    QCOMPARE(w->TkzZP->value(), tkz);
    QCOMPARE(w->radioKZ->isChecked(), tip == 1);
    QCOMPARE(w->radioKF->isChecked(), tip == 2);
    QCOMPARE(w->radioGraf->isChecked(), tip == 3);
    // Each type shows its own input and hides those of the other two; KminZP serves both factor
    // types and disappears only for daily graphs.
    QCOMPARE(w->KzZP->isHidden(), tip != 1);
    QCOMPARE(w->KfZP->isHidden(), tip != 2);
    QCOMPARE(w->nomGraf->isHidden(), tip != 3);
    QCOMPARE(w->label_10->isHidden(), tip != 3);
    QCOMPARE(w->KminZP->isHidden(), tip == 3);
    const QString district = nres == "1" ? "Район А" : "Район Б";
    QCOMPARE(w->windowTitle(), "Режимы работы на уровне ЦП: " + w->m_NameZP);
    QCOMPARE(pNameRas, QStringList({district, w->m_NameZP}));
    QCOMPARE(w->nomZP->text(), nzp);
    QCOMPARE(w->nomRES->text(), nres);
    QVERIFY(w->SaveButton->isEnabled());
    if (nzp == "1" && nres == "1") {
        QCOMPARE(w->UmaxZP->text(), QString("10.56"));  // as stored
        QCOMPARE(w->Wab->value(), 1320.5);
        QCOMPARE(w->DnZP->text(), QString("ПС-1"));
    }
    // Opening stays silent even in the row whose stored bus current is not a number; that one is
    // simply shown as 0.
    QCOMPARE(env.ui.count("notice"), 0);
    // The window reports its destruction to the host (see destroyedTellsTree), so it is deleted
    // while the FakeTree still exists.
    delete w;
}

void TestZpWindow::missingRow()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    // Differs from the 10.0 the field shows without a row, so the check below can tell a global
    // left alone from one overwritten with the field's default.
    UNOM = 6.3;
    enter("1", "1", "9");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    QCOMPARE(w->windowTitle(), QString("Режимы работы на уровне ЦП"));
    QCOMPARE(w->m_TipRas, 0);
    QVERIFY(w->radioKZ->isChecked());
    QVERIFY(!w->KfZP->isHidden());
    QVERIFY(w->KzZP->isHidden());
    QVERIFY(w->m_NameZP.isEmpty());
    QCOMPARE(UNOM, 6.3);
    QCOMPARE(w->UnomZP->value(), 10.0);
    delete w;
}

void TestZpWindow::saveUsesOwnKeys()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    const QStringList other = zentrRow("2");
    // From here on the globals name centre 2. If the save took its keys from them, the row of
    // centre 2 would change and the comparison with its earlier copy would fail.
    enter("1", "1", "2");  // the tree has moved on

    w->radioKF->click();
    QCOMPARE(w->m_TipRas, 2);
    QVERIFY(!w->KfZP->isHidden());
    w->UnomZP->setValue(6.3);
    w->NazvZP->setText("ЦП-1 новый");
    // Answers the save question: false is Yes and true is No, as the "answer No" row of
    // saveRefusedOrFailed shows. The answer is set anew before each save.
    env.ui.answers = {false};
    w->SaveButton->click();
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
    // The save also publishes the new voltage in the global UNOM, although the key globals point
    // at centre 2 by now.
    QCOMPARE(UNOM, 6.3);
    // the fields not edited keep their stored texts (umax 10.56 is shown as
    // 10.6 but stays 10.56, ener_stor stays 1320.5)
    QCOMPARE(zentrRow("1"),
             QStringList({"1", "1", "1", "ЦП-1 новый", "ПС-1", "1320.5", "0.42", "6.3", "10.56",
                          "10.2", "0.62", "1.08", "0.35", "2", "1", "9800"}));
    QCOMPARE(zentrRow("2"), other);

    w->radioKZ->click();
    QCOMPARE(w->m_TipRas, 1);
    env.ui.answers = {false};
    w->SaveButton->click();
    // Column 13 holds the calculation type and follows the radio buttons: 2 after the first save,
    // 1 here, 3 after the last one.
    QCOMPARE(zentrRow("1")[13], QString("1"));
    QCOMPARE(w->m_NameZP, QString("ЦП-1 новый"));

    w->radioGraf->click();
    env.ui.answers = {false};
    w->SaveButton->click();
    QCOMPARE(zentrRow("1")[13], QString("3"));
    delete w;
}

// Four ways in which a save must leave zentr.xml byte for byte as it was: the user refuses, the
// centre's row has disappeared, the table can't be read whole, or the disk write fails.
void TestZpWindow::saveRefusedOrFailed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("answer No") << "no";
    QTest::newRow("row gone") << "gone";
    QTest::newRow("table read in part") << "partial";
    QTest::newRow("write fails") << "full";
}

void TestZpWindow::saveRefusedOrFailed()
{
    QFETCH(QString, how);
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    // Differs from the stored 10, so there is an edit to save, and UNOM tells afterwards whether
    // the save got past the question.
    w->UnomZP->setValue(20);
    if (how == "gone") {
        TableRows rows = ReadShablonXML("zentr", attrZP, "ZP");
        rows.removeFirst();
        QVERIFY(saveShablonXML("zentr", attrZP, "ZP", "net10_ZP", rows));
    } else if (how == "partial") {
        const QByteArray data = env.readFile("zentr.xml");
        // Keeps 20 bytes of the second centre's tag, up to <ZP npes="1" nres="1, so the cut falls
        // inside an attribute. The first centre's row is still whole, yet the save has to refuse:
        // a table written back from this partial read would lose what followed the cut.
        env.writeFile("zentr.xml", data.left(data.indexOf("<ZP npes=\"1\" nres=\"1\" nzp=\"2\"") + 20));
    }
    // Taken after the table was damaged, so the comparison below is with the damaged file and not
    // with the model as first written.
    const QByteArray before = env.readFile("zentr.xml");
    env.ui.clear();
    env.ui.answers = {how == "no"};
    if (how == "full") {
        // Lives in a block of its own so that it is destroyed right after the click and does not
        // reach the reads and checks that follow.
        FileSizeLimit limit(100);
        w->SaveButton->click();
    } else {
        w->SaveButton->click();
    }
    QCOMPARE(env.readFile("zentr.xml"), before);
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    if (how != "no") {
        QCOMPARE(UNOM, 20.0);  // set by the save whatever the write
        // a table read in part: one notice says which and why
        QCOMPARE(env.ui.count("notice"), 1);
        if (how == "partial")
            QVERIFY(env.ui.has("notice", "Команда не выполнена, ничего не записано:\nФайл "
                                             + env.path("zentr.xml") + " прочитан не полностью: "));
    } else {
        // A refusal by the user is no failure, so nothing is reported.
        QCOMPARE(env.ui.count("notice"), 0);
    }
    delete w;
}

void TestZpWindow::calculationsUseOwnCentre()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    Recorder rec;
    setWindowEngine(rec.call());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    enter("1", "2", "1");  // another centre entered meanwhile
    // Voltage, temperature and feeder key are given values that centre 1 does not have. During the
    // run the first two must be the centre's own 10.0 and -5.5, while NFID is not part of a
    // centre's keys and passes through as 7.
    UNOM = 35;
    pT_RES = 4;
    NFID = "7";
    w->CalcZP->click();
    // Switching the type without saving is enough: the next run asks for DailyGraph instead of
    // MeanLoad, so the request is built from the window's state and not from the stored row.
    w->radioGraf->click();
    w->CalcZP->click();
    QCOMPARE(rec.seen.size(), 2);
    QCOMPARE(rec.seen[0].request.kind, EngineRequest::MeanLoad);
    QCOMPARE(rec.seen[1].request.kind, EngineRequest::DailyGraph);
    for (const Seen &s : qAsConst(rec.seen)) {
        QCOMPARE(s.keys, QString("1,1,1,7"));
        QCOMPARE(s.request.mode, 0);
        // The request names no feeder although the global NFID still reads 7; a run from this
        // window covers the centre.
        QVERIFY(s.request.nfid.isEmpty());
        QCOMPARE(s.unom, 10.0);
        QCOMPARE(s.tRes, -5.5);
        QCOMPARE(s.names, QStringList({"Район А", "ЦП-1"}));
    }
    // the globals the tree set are back
    QCOMPARE(NPES + NRES + NZP, QString("121"));
    // What comes back are the values in force just before the click, 35 and 4, and not those from
    // the time the window was opened.
    QCOMPARE(UNOM, 35.0);
    QCOMPARE(pT_RES, 4.0);
    QVERIFY(pNameRas.isEmpty());
    delete w;
}

void TestZpWindow::noReentry()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    Recorder rec;
    setWindowEngine(rec.call());
    enter("1", "1", "1");
    FakeTree tree;
    // Becomes null once the window is destroyed, which lets the test tell "still alive after the
    // run" from "gone a little later".
    QPointer<CDlgZP> w = new CDlgZP("code", &tree);
    w->show();
    // Runs inside the engine call. The slots are invoked by name because the disabled button would
    // swallow a click; in the same thread invokeMethod calls them at once, so a missing guard
    // would show as a second entry in rec.seen or as a nested run.
    rec.during = [&] {
        QVERIFY(!w->CalcZP->isEnabled());
        QMetaObject::invokeMethod(w, "slot_Exec");
        QMetaObject::invokeMethod(w, "slot_Param");
        w->close();  // held back until the run ends
    };
    w->CalcZP->click();
    QCOMPARE(rec.seen.size(), 1);
    // The close() made during the run must not destroy the window while its own click handler is
    // still on the stack. It is alive here, and the wait below sees it go through the event loop.
    QVERIFY(w);
    QVERIFY(w->CalcZP->isEnabled());
    QTRY_VERIFY(!w);
    QCOMPARE(tree.calls, QStringList{"2"});  // no Refresh from a centre window
}

void TestZpWindow::refusedDuringAnotherRun()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    Recorder rec;
    setWindowEngine(rec.call());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    auto *dlg = new CDlgZPtime("ЦП-1");
    {
        // a district run letting events through holds its table session
        CalcSession session;
        // Four commands, three of the window and one of the range dialog, each refused with the
        // same notice, hence the four equal texts expected below. They are dropped and not queued:
        // rec.seen stays empty after the session has ended.
        w->CalcZP->click();
        w->CalcTKZfid->click();
        w->FiderParam->click();
        dlg->CalcZP->click();
    }
    QVERIFY(rec.seen.isEmpty());
    QCOMPARE(env.ui.count("viewer"), 0);
    QCOMPARE(env.ui.texts("notice"), QStringList(QVector<QString>(4, "Дождитесь окончания расчета").toList()));
    QVERIFY(w->CalcZP->isEnabled());
    // The session ended with its block, and the refusals left nothing behind that would stop the
    // same window from calculating now.
    w->CalcZP->click();
    QCOMPARE(rec.seen.size(), 1);
    delete dlg;
    delete w;
}

void TestZpWindow::busCurrentRun_data()
{
    QTest::addColumn<int>("ib");
    QTest::newRow("no current") << 0;
    QTest::newRow("12000 A") << 12000;
}

void TestZpWindow::busCurrentRun()
{
    QFETCH(int, ib);
    TestEnv env;
    QVERIFY(parammodel::write());
    Recorder rec;
    setWindowEngine(rec.call());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    // Goes into the field without a save. The model stores 9800, so a request with 12000 proves
    // that the run takes the current from the field.
    w->TkzZP->setValue(ib);
    w->CalcTKZfid->click();
    if (ib == 0) {
        QCOMPARE(env.ui.texts("notice"), QStringList{"Нет данных о токе КЗ на шинах ПС"});
        QVERIFY(rec.seen.isEmpty());
    } else {
        QCOMPARE(rec.seen.size(), 1);
        QCOMPARE(rec.seen[0].request.kind, EngineRequest::ShortCircuit);
        QCOMPARE(rec.seen[0].request.ib, ib);
        QCOMPARE(rec.seen[0].keys.left(5), QString("1,1,1"));
    }
    delete w;
}

void TestZpWindow::estimate_data()
{
    QTest::addColumn<double>("u");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("hv");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("current");
    // R, X and I worked by hand from the line and transformer formulas
    QTest::newRow("35 kV two-winding") << 10.0 << 10 << 4 << 35 << 2 << 0.74558 << 2.82676 << 1960;
    // The third winding raises the transformer's share by half: R 0.255102 and X 3.401361 in place
    // of 0.170068 and 2.267574. The current comes to 1415.97 and is expected as 1415, so the
    // fraction is cut off and not rounded.
    QTest::newRow("35 kV three-winding") << 10.0 << 10 << 4 << 35 << 3 << 0.83061 << 3.96054 << 1415;
    QTest::newRow("110 kV two-winding") << 10.0 << 10 << 4 << 110 << 2 << 0.37538 << 2.27553 << 2484;
    QTest::newRow("220 kV two-winding") << 10.0 << 10 << 4 << 220 << 2 << 0.28772 << 1.56881 << 3592;
    QTest::newRow("6 kV, 20 km, 16 MVA") << 6.0 << 20 << 16 << 110 << 2 << 0.22984 << 0.40867 << 7332;
    // Distance and supply voltage play no part here. The value agrees with 4000 / (1.73 x 10) x 10
    // = 2312.1, cut to a whole number.
    QTest::newRow("generator voltage") << 10.0 << 55 << 4 << 220 << 0 << 0.0 << 0.0 << 2312;
    QTest::newRow("no distance") << 10.0 << 0 << 4 << 35 << 2 << 0.370068 << 2.467574 << 2296;
    // A power of 0 would be a divisor, so the estimate is 0 instead. R and X of -1 only make the
    // test skip their comparison, as do the zeros of the generator rows.
    QTest::newRow("no transformer power") << 10.0 << 10 << 0 << 35 << 2 << -1.0 << -1.0 << 0;
    QTest::newRow("generator without power") << 10.0 << 10 << 0 << 35 << 0 << 0.0 << 0.0 << 0;
    // 999 MVA at 1 kV would come to millions of amperes; the result stops at 99999, which the
    // dialog's field can still hold.
    QTest::newRow("above the field's range") << 1.0 << 0 << 999 << 35 << 0 << 0.0 << 0.0 << 99999;
}

void TestZpWindow::estimate()
{
    QFETCH(double, u);
    QFETCH(int, length);
    QFETCH(int, s);
    QFETCH(int, hv);
    QFETCH(int, scheme);
    QFETCH(double, r);
    QFETCH(double, x);
    QFETCH(int, current);
    double rr = 0, xx = 0;
    QCOMPARE(estimateBusTkz(u, length, s, hv, scheme, &rr, &xx), current);
    // The table gives R and X to five decimals or more, hence the tolerance of 1e-5.
    if (r > 0) {
        QVERIFY2(qAbs(rr - r) < 1e-5, qPrintable(QString::number(rr, 'f', 6)));
        QVERIFY2(qAbs(xx - x) < 1e-5, qPrintable(QString::number(xx, 'f', 6)));
    }

    // the same through the dialog of a supply-centre window
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    w->UnomZP->setValue(u);
    w->CalcTKZ->click();
    auto *dlg = w->findChild<CDlgTKZ *>();
    QVERIFY(dlg);
    // The dialog is given the voltage from the window's field, edited but not saved.
    QCOMPARE(dlg->m_Unom, u);
    QCOMPARE(dlg->spinTKZ->value(), 9800);  // the centre's current
    dlg->Dlina->setValue(length);
    dlg->S_TR->setValue(s);
    (hv == 35 ? dlg->radio35 : hv == 110 ? dlg->radio110 : dlg->radio220)->setChecked(true);
    (scheme == 0 ? dlg->radioGen : scheme == 2 ? dlg->radioTR2 : dlg->radioTR3)->setChecked(true);
    // the centre's current gives way to the estimate on request
    env.ui.answers = {false};
    dlg->CalcParam->click();
    QCOMPARE(dlg->spinTKZ->value(), current);
    // No row's estimate equals 9800, so the question is expected in each of them, also when the
    // estimate is 0.
    if (current != 9800)
        QCOMPARE(env.ui.texts("ask"), QStringList{"Заменить заданный ток КЗ 9800 А расчетным "
                                                  + QString::number(current) + " А?"});
    QPointer<CDlgTKZ> guard(dlg);
    dlg->Exit->click();
    QCOMPARE(w->TkzZP->value(), current);
    // The dialog hands its current over at the click but is deleted later, through the event loop.
    QTRY_VERIFY(!guard);
    delete w;
}

void TestZpWindow::estimateStartsOnSupplyVoltage()
{
    // the centre's name gives its supply voltage
    QCOMPARE(supplyVoltageOf("ПС 110/10 кВ Приозерная, 1 СШ 10 кВ"), 110);
    QCOMPARE(supplyVoltageOf("ПС 35/6 кВ Городская, СШ 6 кВ"), 35);
    // Of several voltages before the unit the highest is the supply side: 110 out of 110/35/10.
    QCOMPARE(supplyVoltageOf("ПС 110/35/10 кВ Заречная, СШ 10 кВ"), 110);
    QCOMPARE(supplyVoltageOf("ПС 220 / 10 кв Северная"), 220);
    // The result is one of the dialog's choices 35, 110 and 220; a voltage between two of them
    // goes to the lower one, so 150 counts as 110.
    QCOMPARE(supplyVoltageOf("ПС 150/10 кВ"), 110);
    QCOMPARE(supplyVoltageOf("ПС 35/6,3 кВ"), 35);
    // 0 means that no voltage was found; the dialog then starts on 35 kV, as the "no voltage" row
    // of estimateReadsAnyVoltage expects.
    QCOMPARE(supplyVoltageOf("ПС Южная"), 0);
    QCOMPARE(supplyVoltageOf("ТП 10/0,4"), 0);  // no "кВ": no voltage

    // the demo's centres through their windows: the estimate starts on the
    // centre's own supply voltage, and "Рассчитать параметры ЦП" with the
    // other fields as they open gives the estimate of that voltage
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("zentr.xml")))
        QSKIP("no demo");
    struct Centre {
        const char *nres, *nzp;
        int hv;
    };
    for (const Centre &c : {Centre{"1", "1", 110}, Centre{"1", "2", 35}, Centre{"2", "1", 110}}) {
        enter("1", c.nres, c.nzp);
        FakeTree tree;
        auto *w = new CDlgZP("code", &tree);
        w->CalcTKZ->click();
        auto *dlg = w->findChild<CDlgTKZ *>();
        QVERIFY(dlg);
        QCOMPARE(dlg->radio35->isChecked(), c.hv == 35);
        QCOMPARE(dlg->radio110->isChecked(), c.hv == 110);
        QVERIFY(!dlg->radio220->isChecked());
        QVERIFY(dlg->radioTR2->isChecked());
        // 10 km, 4 MVA and two windings are what the dialog opens with. Only the bus voltage and
        // the supply voltage differ from centre to centre, so a wrong radio button at opening
        // shows up as another current.
        const int want = estimateBusTkz(w->UnomZP->value(), 10, 4, c.hv, 2);
        env.ui.answers = {false};  // the estimate in place of the centre's current
        dlg->CalcParam->click();
        QCOMPARE(dlg->spinTKZ->value(), want);
        dlg->Exit->click();
        QCOMPARE(w->TkzZP->value(), want);
        delete w;
    }
    // 10 kV on 110 kV, 10 km, 4 MVA, two windings
    QCOMPARE(estimateBusTkz(10, 10, 4, 110, 2), 2484);
}

void TestZpWindow::estimateReadsAnyVoltage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("hv");
    QTest::addColumn<int>("current");
    // 10 kV centre, 10 km, 4 MVA, two windings (the dialog's defaults), worked by
    // hand: 110 kV gives R = 0.75/4 x (100/110.25) x 0.9 + 0.27 x 100/12100 x 10
    // + 0.2 = 0.37538, X = 2.27553, I = 10 / |R + jX| x 573 = 2484
    QTest::newRow("voltage then name") << "ПС 110 кВ Северная" << 110 << 2484;
    QTest::newRow("name then voltage, no blank") << "ПС Северная 110кВ" << 110 << 2484;
    QTest::newRow("upper case, point") << "ПС Северная 110 КВ." << 110 << 2484;
    QTest::newRow("latin kV") << "PS 110 kV Severnaya" << 110 << 2484;
    QTest::newRow("each voltage with its unit") << "ПС 110кВ/10кВ Луч" << 110 << 2484;
    // The highest voltage counts and not the first one found: 220 is taken although 10 kV stands
    // before it.
    QTest::newRow("220 after the bus voltage") << "ПС Восток, СШ 10 кВ, 220 кВ" << 220 << 3592;
    QTest::newRow("35 kV") << "ПС 35 кВ Лесная" << 35 << 1960;
    // In this row and the two after it 35 is the fallback and not something read from the name, so
    // the current is the same as for a real 35 kV centre.
    QTest::newRow("no voltage") << "ПС Лесная" << 35 << 1960;
    // The unit has to end after "кВ"; otherwise 110 kilowatts would be read as 110 kV and give
    // 2484 instead of 1960.
    QTest::newRow("kW is no voltage") << "ПС Лесная 110 кВт" << 35 << 1960;
    QTest::newRow("no unit") << "ТП 110/10" << 35 << 1960;
}

void TestZpWindow::estimateReadsAnyVoltage()
{
    QFETCH(QString, name);
    QFETCH(int, hv);
    QFETCH(int, current);
    TestEnv env;
    QWidget owner;
    // Built under a plain widget, without a centre window and so without a given bus current. The
    // estimate goes in without a question, and no answer is prepared.
    auto *dlg = new CDlgTKZ(name, 10, &owner);
    QCOMPARE(dlg->radio35->isChecked(), hv == 35);
    QCOMPARE(dlg->radio110->isChecked(), hv == 110);
    QCOMPARE(dlg->radio220->isChecked(), hv == 220);
    dlg->CalcParam->click();
    QCOMPARE(dlg->spinTKZ->value(), current);
    QCOMPARE(estimateBusTkz(10, 10, 4, hv, 2), current);
    delete dlg;
}

void TestZpWindow::estimateDialog()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    QCOMPARE(w->TkzZP->value(), 9800);
    // "Применить" without a calculation hands the current back unchanged
    w->CalcTKZ->click();
    QPointer<CDlgTKZ> first = w->findChild<CDlgTKZ *>();
    QVERIFY(first);
    // The centre's current is put in when the dialog opens, so leaving at once gives back the same
    // number and not 0.
    QCOMPARE(first->spinTKZ->value(), 9800);
    first->Exit->click();
    QCOMPARE(w->TkzZP->value(), 9800);
    // a typed value goes over as it is; the model is not written
    const QByteArray before = env.readFile("zentr.xml");
    w->CalcTKZ->click();
    // The dialog does not block its window, so a second click opens a second one beside the first.
    w->CalcTKZ->click();
    QList<CDlgTKZ *> open = w->findChildren<CDlgTKZ *>();
    open.removeAll(first.data());
    // The dialog closed above is still a child of the window until its deferred deletion runs;
    // without this wait the search could find three dialogs instead of two.
    QTRY_VERIFY(!first);
    open = w->findChildren<CDlgTKZ *>();
    QCOMPARE(open.size(), 2);
    open[0]->spinTKZ->setValue(15000);
    open[0]->Exit->click();
    QCOMPARE(w->TkzZP->value(), 15000);
    // The current reaches the window's field only; the table changes when the window itself is
    // saved.
    QCOMPARE(env.readFile("zentr.xml"), before);
    // the other one closes with its window
    QPointer<CDlgTKZ> second = open[1];
    delete w;
    QVERIFY(!second);
}

// A current typed into the estimate dialog is replaced by the estimate only
// when the user says so; the field shows its unit; a later estimate replaces
// an earlier one without asking.
void TestZpWindow::estimateKeepsTypedCurrent()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    w->UnomZP->setValue(10);
    w->CalcTKZ->click();
    auto *dlg = w->findChild<CDlgTKZ *>();
    QVERIFY(dlg);
    QCOMPARE(dlg->spinTKZ->text(), QString("9800 А"));
    // Selects the digits without the unit, so the typed number replaces 9800 and the suffix stays
    // in place.
    dlg->spinTKZ->selectAll();
    QTest::keyClicks(dlg->spinTKZ, "12000");
    QCOMPARE(dlg->spinTKZ->value(), 12000);
    QCOMPARE(dlg->windowTitle(), QString("Расчет токов короткого замыкания"));

    // No: the typed current stays
    env.ui.answers = {true};
    dlg->CalcParam->click();
    QCOMPARE(env.ui.texts("ask"), QStringList{"Заменить заданный ток КЗ 12000 А расчетным 1960 А?"});
    QCOMPARE(env.ui.events.last().title, QString("Расчет токов короткого замыкания"));
    QCOMPARE(dlg->spinTKZ->value(), 12000);
    // Yes: the estimate, with its unit
    env.ui.answers = {false};
    dlg->CalcParam->click();
    QCOMPARE(dlg->spinTKZ->value(), 1960);
    QCOMPARE(dlg->spinTKZ->text(), QString("1960 А"));
    // another estimate over the last one: no question
    env.ui.clear();
    // 1960 was put in by the estimate and not given by the user, so 2484 may replace it without
    // asking. The recorder was cleared before, and the count of 0 therefore speaks of this click
    // alone.
    dlg->radio110->setChecked(true);
    dlg->CalcParam->click();
    QCOMPARE(dlg->spinTKZ->value(), 2484);
    QCOMPARE(env.ui.count("ask"), 0);
    dlg->Exit->click();
    QCOMPARE(w->TkzZP->value(), 2484);

    // with no current given the estimate goes in at once
    w->TkzZP->setValue(0);
    w->CalcTKZ->click();
    // The dialog left above waits for its deferred deletion, which sendPostedEvents carries out
    // now. Otherwise findChild could return that old dialog instead of the one just opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dlg = w->findChild<CDlgTKZ *>();
    QVERIFY(dlg);
    dlg->CalcParam->click();
    // A new dialog starts on 35 kV again, as the name "ЦП-1" has no voltage in it: 1960 and not
    // the 2484 of the last estimate.
    QCOMPARE(dlg->spinTKZ->value(), 1960);
    QCOMPARE(env.ui.count("ask"), 0);
    delete w;
}

void TestZpWindow::rangeDays_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("caption");
    QTest::newRow("one day") << QDate(2025, 3, 5) << QDate(2025, 3, 5) << 1
                             << "с 05/03/2025 по 05/03/2025";
    QTest::newRow("January") << QDate(2025, 1, 1) << QDate(2025, 1, 31) << 31
                             << "с 01/01/2025 по 31/01/2025";
    // Both ends count: 31 + 28 + 31 + 30 + 31 + 1 = 152, and one more in the leap year of the next
    // row.
    QTest::newRow("to 1 June, non-leap") << QDate(2025, 1, 1) << QDate(2025, 6, 1) << 152
                                         << "с 01/01/2025 по 01/06/2025";
    QTest::newRow("to 1 June, leap") << QDate(2024, 1, 1) << QDate(2024, 6, 1) << 153
                                     << "с 01/01/2024 по 01/06/2024";
    QTest::newRow("half year") << QDate(2025, 1, 1) << QDate(2025, 6, 30) << 181
                               << "с 01/01/2025 по 30/06/2025";
    QTest::newRow("whole leap year") << QDate(2028, 1, 1) << QDate(2028, 12, 31) << 366
                                     << "с 01/01/2028 по 31/12/2028";
    // An end before the start gives 0 and no negative number, which is the case the dialog
    // refuses; the caption is still put together.
    QTest::newRow("reversed") << QDate(2025, 2, 1) << QDate(2025, 1, 31) << 0
                              << "с 01/02/2025 по 31/01/2025";
}

void TestZpWindow::rangeDays()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, days);
    QFETCH(QString, caption);
    // The leading :: is needed because this test method has the same name and would hide the free
    // function.
    QCOMPARE(::rangeDays(from, to), days);
    QCOMPARE(rangeCaption(from, to), caption);
}

void TestZpWindow::dateRangeRun()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    Recorder rec;
    setWindowEngine(rec.call());
    // TmRas and NamePeriod are the period a run replaces for its duration and must put back; pMec
    // and pYear are what the dialog takes its first dates from.
    TmRas = 31;
    NamePeriod = "Январь 2025 г.";
    pMec = "1";
    pYear = "2025";
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    w->CalcTime->click();
    CDlgZPtime *dlg = nullptr;
    // The dialog has no parent, so a search among the window's children would miss it.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CDlgZPtime *>(top))
            dlg = d;
    QVERIFY(dlg);
    QVERIFY(!dlg->parent());
    QCOMPARE(dlg->m_NameZP, QString("ЦП-1"));
    // the dialog opens on the period of the main window
    QCOMPARE(dlg->dateTop->date(), QDate(2025, 1, 1));
    QCOMPARE(dlg->dateEnd->date(), QDate(2025, 1, 31));
    QVERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);

    // The dialog must keep to the centre of the window it was opened from: with NRES now 2, the
    // run is still expected with keys 1,1,1 and that district's -5.5.
    enter("1", "2", "1");  // another centre entered in the tree
    dlg->dateTop->setDate(QDate(2025, 1, 1));
    dlg->dateEnd->setDate(QDate(2025, 6, 30));
    dlg->CalcZP->click();
    QCOMPARE(rec.seen.size(), 1);
    QCOMPARE(rec.seen[0].request.kind, EngineRequest::MeanLoad);
    // 31 + 28 + 31 + 30 + 31 + 30 days, both ends included.
    QCOMPARE(rec.seen[0].days, 181);
    QCOMPARE(rec.seen[0].period, QString("с 01/01/2025 по 30/06/2025"));
    QCOMPARE(rec.seen[0].keys.left(5), QString("1,1,1"));
    QCOMPARE(rec.seen[0].tRes, -5.5);
    // the main window's period is back, and so are the tree's keys
    QCOMPARE(TmRas, 31);
    QCOMPARE(NamePeriod, QString("Январь 2025 г."));
    QCOMPARE(NRES, QString("2"));

    // the dialog outlives the supply-centre window
    QPointer<CDlgZPtime> guard(dlg);
    delete w;
    QVERIFY(guard);
    // the engine here writes no page: the button says so
    env.ui.clear();
    dlg->ShowZP->click();
    QVERIFY(env.ui.texts("viewer").isEmpty());
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"Отчета \"Потери в сети 3-20 кВ ЦП ЦП-1\" еще нет: он появится после "
                         "расчета потерь"});
    // Writes the page under the title the button looks for, in place of the engine. The same click
    // that only gave a notice before now opens the viewer.
    HtmlBody("Потери в сети 3-20 кВ ЦП ЦП-1", "", {"</tr></table>"}, 0);
    dlg->ShowZP->click();
    QCOMPARE(env.ui.texts("viewer"), QStringList{"Потери в сети 3-20 кВ ЦП ЦП-1"});
    QCOMPARE(env.ui.events.last().title, QString("html"));
    dlg->close();
    QTRY_VERIFY(!guard);
}

void TestZpWindow::dateRangeReversed()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    Recorder rec;
    setWindowEngine(rec.call());
    TmRas = 30;
    NamePeriod = "Июнь";
    enter("1", "1", "1");
    // Made without a centre window, so it works with the keys just entered.
    auto *dlg = new CDlgZPtime("ЦП-1");
    dlg->dateTop->setDate(QDate(2025, 6, 2));
    dlg->dateEnd->setDate(QDate(2025, 6, 1));
    dlg->CalcZP->click();
    QVERIFY(rec.seen.isEmpty());
    QCOMPARE(env.ui.count("notice"), 1);
    // The refusal comes before the run, with one notice, and leaves the main window's period as it
    // was.
    QCOMPARE(TmRas, 30);
    QCOMPARE(NamePeriod, QString("Июнь"));
    // one day is a range
    dlg->dateTop->setDate(QDate(2025, 6, 1));
    dlg->CalcZP->click();
    QCOMPARE(rec.seen.size(), 1);
    QCOMPARE(rec.seen[0].days, 1);
    QCOMPARE(TmRas, 30);
    delete dlg;
}

void TestZpWindow::dateRangeOpensOnPeriod_data()
{
    // 1 to 12 is a month and 13 the whole year; an empty period makes the dialog open on the
    // current month.
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("February of a leap year") << "2" << "2024" << QDate(2024, 2, 1)
                                             << QDate(2024, 2, 29);
    QTest::newRow("December") << "12" << "2025" << QDate(2025, 12, 1) << QDate(2025, 12, 31);
    QTest::newRow("the whole year") << "13" << "2025" << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    // the years of the main window are years of the dialog as well
    QTest::newRow("year 2020") << "6" << "2020" << QDate(2020, 6, 1) << QDate(2020, 6, 30);
    QTest::newRow("year 2050") << "13" << "2050" << QDate(2050, 1, 1) << QDate(2050, 12, 31);
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    // The first of the next month less one day is the last day of this one, whatever its length,
    // and also in December.
    QTest::newRow("no period") << "" << "" << first << first.addMonths(1).addDays(-1);
}

void TestZpWindow::dateRangeOpensOnPeriod()
{
    QFETCH(QString, period);
    QFETCH(QString, year);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    TestEnv env;
    // The dialog reads the period while it is being built, so the globals are set first.
    pMec = period;
    pYear = year;
    CDlgZPtime dlg("ЦП-1");
    QCOMPARE(dlg.dateTop->date(), from);
    QCOMPARE(dlg.dateEnd->date(), to);
}

void TestZpWindow::dateRangeTyped()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    Recorder rec;
    setWindowEngine(rec.call());
    pMec = "1";
    pYear = "2025";
    enter("1", "1", "1");
    auto *dlg = new CDlgZPtime("ЦП-1");
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    // The line edit inside the date field is needed to place the cursor, whose position decides
    // which part of the date the keys change.
    auto *top = dlg->dateTop->findChild<QLineEdit *>();
    auto *end = dlg->dateEnd->findChild<QLineEdit *>();
    QVERIFY(top && end);

    // the whole date typed over the shown one, from its start
    dlg->dateTop->setFocus();
    top->setCursorPosition(0);
    QTest::keyClicks(dlg->dateTop, "15.02.2024");
    QCOMPARE(dlg->dateTop->date(), QDate(2024, 2, 15));
    // one section typed where the user clicked: the day, then the year
    dlg->dateEnd->setFocus();
    // In 31.01.2025 position 1 lies inside the day. The typed 7 takes the place of the whole day,
    // so 31 becomes 07 and the digit is not inserted between 3 and 1.
    end->setCursorPosition(1);
    QTest::keyClicks(dlg->dateEnd, "7");
    QCOMPARE(dlg->dateEnd->date(), QDate(2025, 1, 7));
    // Position 8 is in the middle of the year; the four digits still replace all of it and are not
    // added to the half before the cursor.
    end->setCursorPosition(8);
    QTest::keyClicks(dlg->dateEnd, "2024");
    QCOMPARE(dlg->dateEnd->date(), QDate(2024, 1, 7));
    // a digit at the end of the full month replaces it
    end->setCursorPosition(5);
    QTest::keyClicks(dlg->dateEnd, "3");
    QCOMPARE(dlg->dateEnd->date(), QDate(2024, 3, 7));
    // the keys still step
    end->setCursorPosition(0);
    // The cursor stands in the day, so Up goes from 7 to 8 and leaves month and year alone.
    QTest::keyClick(dlg->dateEnd, Qt::Key_Up);
    QCOMPARE(dlg->dateEnd->date(), QDate(2024, 3, 8));

    dlg->CalcZP->click();
    QCOMPARE(rec.seen.size(), 1);
    // 15 to 29 February is 15 days, as 2024 is a leap year, plus 8 in March.
    QCOMPARE(rec.seen[0].days, 23);
    QCOMPARE(rec.seen[0].period, QString("с 15/02/2024 по 08/03/2024"));
    delete dlg;
}

void TestZpWindow::parameterReport()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    QCOMPARE(w->FiderParam->toolTip(), QString("Обобщенные параметры фидеров, входящих в ЦП"));
    enter("1", "2", "1");
    // The tree stands on district 2 by now, but title, total row and object line below must all
    // name ЦП-1 of Район А. Afterwards NRES is 2 again and the names are empty, as with a
    // calculation.
    w->FiderParam->click();
    QCOMPARE(env.ui.texts("viewer"), QStringList{reportPageName("Параметры фидеров по ЦП ЦП-1")});
    const QString s = QString::fromUtf8(
        env.readFile("html/" + reportPageName("Параметры фидеров по ЦП ЦП-1") + ".html"));
    QVERIFY(s.contains("Ф1<br>В т.ч. на балансе ЭСО"));
    QVERIFY(s.contains("Всего по ЦП-1<br>"));
    QVERIFY(s.contains("Объект: Район А ЦП-1"));
    QVERIFY(!s.contains("Расчетный период"));
    // a waiting window says what is being done, and goes once the page is shown
    QCOMPARE(env.ui.waitTitles, QStringList{"Параметры фидеров"});
    QVERIFY(env.ui.waitTexts.contains("Параметры фидеров ЦП ЦП-1"));
    QVERIFY(!env.ui.waitOpen);
    QCOMPARE(NRES, QString("2"));
    QVERIFY(pNameRas.isEmpty());
    delete w;
}

void TestZpWindow::destroyedTellsTree()
{
    TestEnv env;
    QVERIFY(parammodel::write());
    enter("1", "1", "1");
    FakeTree tree;
    QPointer<CDlgZP> w = new CDlgZP("code", &tree);
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    // placed beside its opener, wholly on the screen
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(
        QRect(w->pos(), w->size() + QSize(8, 40))));
    w->show();
    w->close();
    QTRY_VERIFY(!w);
    // One call with level 2, the level of centre windows, and no Refresh before or after it.
    QCOMPARE(tree.calls, QStringList{"2"});
}

void TestZpWindow::demoCentre()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("zentr.xml")))
        QSKIP("no demo");
    demo::setJanuary2025();
    enter("1", "1", "1");
    FakeTree tree;
    auto *w = new CDlgZP("code", &tree);
    QVERIFY(!w->m_NameZP.isEmpty());
    // the viewer gets the title as it is ("/" and all); the page's file name
    // has none
    const QString title = "Потери в сети 3-20 кВ ЦП " + w->m_NameZP;
    // Guards the test itself: without a slash in the demo centre's name the difference between
    // title and file name would not be exercised.
    QVERIFY(title.contains('/'));
    const QString page = reportPageName(title);
    // No Recorder is set here, so this is a real calculation that writes a real page.
    w->CalcZP->click();
    QVERIFY(env.ui.texts("viewer").contains(title));
    // Read before the range run, which writes its page under the same name and replaces this one.
    const QString month = QString::fromUtf8(env.readFile("html/" + page + ".html"));
    QVERIFY(month.contains("Январь 2025 г."));

    // the same centre over a range of 15 days
    env.ui.clear();
    auto *dlg = new CDlgZPtime(w->m_NameZP);
    // The dialog is made directly and not through the window's button, so it has to be given the
    // window's centre by hand.
    dlg->setCentre(w->object());
    dlg->dateTop->setDate(QDate(2025, 1, 1));
    dlg->dateEnd->setDate(QDate(2025, 1, 15));
    dlg->CalcZP->click();
    QVERIFY(env.ui.texts("viewer").contains(title));
    const QString range = QString::fromUtf8(env.readFile("html/" + page + ".html"));
    QVERIFY(range.contains("с 01/01/2025 по 15/01/2025"));
    QCOMPARE(TmRas, 31);
    delete dlg;

    // short-circuit currents from the stored bus current
    env.ui.clear();
    // With a bus current of 0 the command would only give a notice and no page, as busCurrentRun
    // shows.
    QVERIFY(w->TkzZP->value() > 0);
    w->CalcTKZfid->click();
    QVERIFY(env.ui.has("viewer", tkzPageTitle(w->m_NameZP)));

    // the parameter report of the demo centre
    env.ui.clear();
    w->FiderParam->click();
    const QString par = "Параметры фидеров по ЦП " + w->m_NameZP;
    QCOMPARE(env.ui.texts("viewer"), QStringList{par});
    QVERIFY(env.readFile("html/" + reportPageName(par) + ".html").contains("Всего по ЦП"));
    delete w;
}

void TestZpWindow::closeAsksAboutUnsavedChanges_data()
{
    // Held as an int, which needs no metatype registration for the enum, and cast back where it is
    // used.
    QTest::addColumn<int>("answer");  // UnsavedAnswer
    QTest::newRow("cancel") << int(UnsavedAnswer::Cancel);
    QTest::newRow("discard") << int(UnsavedAnswer::Discard);
    QTest::newRow("save") << int(UnsavedAnswer::Save);
}

void TestZpWindow::closeAsksAboutUnsavedChanges()
{
    // "Применить" of the estimate changes the bus current; closing asks
    QFETCH(int, answer);
    TestEnv env;
    QVERIFY(parammodel::write());
    FakeTree tree;
    enter("1", "1", "1");
    {
        QPointer<CDlgZP> plain = new CDlgZP("code", &tree);
        plain->show();
        plain->close();
        // Carries out the deletion that close() only scheduled, so the pointer can be checked at
        // once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!plain);
        QCOMPARE(env.ui.count("unsaved"), 0);  // nothing changed: no question
    }
    QPointer<CDlgZP> w = new CDlgZP("code", &tree);
    w->show();
    w->CalcTKZ->click();
    CDlgTKZ *dlg = w->findChild<CDlgTKZ *>();
    QVERIFY(dlg);
    // Together with the click on Exit this leaves 12345 in the window's field while the table
    // still has 9800: an unsaved change not typed into the window itself.
    dlg->spinTKZ->setValue(12345);
    dlg->Exit->click();
    const QByteArray before = env.readFile("zentr.xml");
    env.ui.clear();
    env.ui.unsavedAnswers = {UnsavedAnswer(answer)};
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(env.ui.count("unsaved"), 1);
    // Choosing Save in the closing question is consent enough; the usual question of the save
    // button must not follow.
    QCOMPARE(env.ui.count("ask"), 0);
    switch (UnsavedAnswer(answer)) {
    case UnsavedAnswer::Cancel:
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->TkzZP->value(), 12345);
        QCOMPARE(env.readFile("zentr.xml"), before);
        // After Cancel the window lives on and has to be deleted here; in the other two cases
        // closing has already destroyed it.
        delete w;
        break;
    case UnsavedAnswer::Discard:
        QVERIFY(!w);
        QCOMPARE(env.readFile("zentr.xml"), before);
        break;
    case UnsavedAnswer::Save:
        QVERIFY(!w);
        QCOMPARE(zentrRow("1")[15], QString("12345"));
        // The save made while closing also keeps the stored text of fields not edited: umax stays
        // 10.56 and does not take a rounded display value.
        QCOMPARE(zentrRow("1")[8], QString("10.56"));  // untouched
        break;
    }
}

QTEST_MAIN(TestZpWindow)
#include "tst_zpwindow.moc"
