#include "CSplashScreen.h"
#include "TestEnv.h"
#include "UiSeam.h"

#include "CDlgRES.h"
#include "Globals.h"
#include "TableXml.h"
#include "ZpEngine.h"

#include <QDir>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

namespace {

// A handler whose waiting window runs on a clock the test moves.
class WaitOnly : public UiHandler
{
public:
    explicit WaitOnly(qint64 *now) : wait([now] { return *now; }) {}
    void notice(NoticeKind, const QString &, const QString &, QObject *) override {}
    bool ask(const QString &, const QString &) override { return false; }
    void openViewer(const QString &name, const QString &) override
    {
        viewers << name;
        shownWhileWaiting << (wait.window() != nullptr);
    }
    void waitBegin(const QString &title) override { wait.begin(title); }
    void waitStep(const QString &text, qint64 done, qint64 total) override
    {
        wait.step(text, done, total);
        if (wait.window())
            labels << wait.window()->m_pLabel->text();
    }
    void waitEnd() override { wait.end(); }

    WaitWindow wait;
    QStringList viewers;
    QVector<bool> shownWhileWaiting;
    QStringList labels;
};

} // namespace

class TestSplashScreen : public QObject
{
    Q_OBJECT
private slots:
    void showsProgress();
    void closedWindowComesBack();
    void waitWindowPasses();
    void waitWindowStepsAsideForBoxes();
    void longCommandPumps();
};

void TestSplashScreen::showsProgress()
{
    CSplashScreen s(nullptr);
    QVERIFY(s.isVisible());
    QVERIFY(s.isWindow());
    QVERIFY(s.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(s.pos(), QPoint(500, 220));
    QCOMPARE(s.windowTitle(), QString("Ожидание...."));
    QCOMPARE(s.m_pLabel->text(), QString());  // nothing calculated yet
    QCOMPARE(s.m_pLabel->textFormat(), Qt::PlainText);  // names with markup as typed
    QVERIFY(!s.m_pProgress->isVisible());

    s.setTotal(3);
    QVERIFY(s.m_pProgress->isVisible());
    QCOMPARE(s.m_pProgress->value(), 0);
    s.stepDone(1, "ПС Южная");
    QCOMPARE(s.m_pLabel->text(), QString("Расчет ПС Южная"));
    QCOMPARE(s.m_pProgress->value(), 1);
    QCOMPARE(s.m_pProgress->text(), QString("1 из 3"));
    s.stepDone(3, "ПС Северная");
    QCOMPARE(s.m_pProgress->text(), QString("3 из 3"));

    s.setTotal(0);  // a run without centres
    QVERIFY(!s.m_pProgress->isVisible());
}

void TestSplashScreen::closedWindowComesBack()
{
    CSplashScreen s(nullptr);
    s.setTotal(2);
    s.close();
    QVERIFY(!s.isVisible());
    s.stepDone(1, "А");
    QVERIFY(s.isVisible());
}

void TestSplashScreen::waitWindowPasses()
{
    // events are let through when 100 ms have passed since the last pass
    qint64 now = 0;
    WaitWindow wait([&now] { return now; });
    QVERIFY(!wait.window());
    int delivered = 0;
    wait.begin("Удаление");
    CSplashScreen *w = wait.window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);  // other windows take no input
    QCOMPARE(w->windowTitle(), QString("Удаление"));
    QCOMPARE(w->m_pLabel->text(), QString());
    QCOMPARE(wait.passes(), 1);

    QTimer::singleShot(0, [&] { ++delivered; });
    now = 60;
    wait.step("Запись uch_fid.xml", 1, 4);
    QCOMPARE(wait.passes(), 1);  // too early: nothing shown, nothing let through
    QCOMPARE(delivered, 0);
    QCOMPARE(w->m_pLabel->text(), QString());
    now = 100;
    wait.step("Запись uch_fid.xml", 2, 4);
    QCOMPARE(wait.passes(), 2);
    QCOMPARE(delivered, 1);
    QCOMPARE(w->m_pLabel->text(), QString("Запись uch_fid.xml"));
    QVERIFY(w->m_pProgress->isVisible());
    QCOMPARE(w->m_pProgress->text(), QString("2 из 4"));

    // closed by the user: it comes back with the next pass
    w->close();
    now = 250;
    wait.step("Чтение дерева объектов", -1, -1);
    QVERIFY(w->isVisible());
    QVERIFY(!w->m_pProgress->isVisible());
    QCOMPARE(w->m_pLabel->text(), QString("Чтение дерева объектов"));

    // bytes: the bar shows a percentage
    now = 400;
    wait.step("Открытие страницы", 3'000'000'000LL, 6'000'000'000LL);
    QCOMPARE(w->m_pProgress->text(), QString("50%"));

    // a reader deep in the command tells how far it is: the step's text stays
    now = 500;
    wait.step(QString(), 4'500'000'000LL, 6'000'000'000LL);
    QCOMPARE(w->m_pLabel->text(), QString("Открытие страницы"));
    QCOMPARE(w->m_pProgress->text(), QString("75%"));
    // only alive: text and bar stay
    now = 600;
    wait.step(QString(), -1, -1);
    QCOMPARE(wait.passes(), 6);
    QCOMPARE(w->m_pLabel->text(), QString("Открытие страницы"));
    QVERIFY(w->m_pProgress->isVisible());
    QCOMPARE(w->m_pProgress->text(), QString("75%"));

    QPointer<CSplashScreen> gone(w);
    wait.end();
    QVERIFY(!gone);
    QVERIFY(!wait.window());
}

void TestSplashScreen::waitWindowStepsAsideForBoxes()
{
    qint64 now = 0;
    WaitWindow wait([&now] { return now; });
    {
        WaitWindow::Aside none(wait);  // no command: nothing to do
    }
    wait.begin("Перенос");
    {
        WaitWindow::Aside aside(wait);
        QVERIFY(!wait.window()->isVisible());
    }
    QVERIFY(wait.window()->isVisible());
    wait.end();
}

void TestSplashScreen::longCommandPumps()
{
    // A district run of five centres through the seam, on a clock that
    // moves 40 ms per step of the engine: the waiting window is let through
    // at least every third step, and stays until the pages and the log are
    // shown.
    TestEnv env;
    QDir().mkpath(env.path("html"));
    pk_Nagr = 1.0;
    QVERIFY(saveShablonXML("res", attrRES, "RES", "net10_RES",
                           {{"1", "2", "Район", "dn", "0", "3.0"}}));
    TableRows centres;
    for (int i = 1; i <= 5; ++i)
        centres.append({"1", "2", QString::number(i), QString("ПС-%1").arg(i), "10"});
    QVERIFY(saveShablonXML("zentr", {"npes", "nres", "nzp", "name", "unom"}, "ZP", "net10_ZP",
                           centres));
    NPES = "1";
    NRES = "2";
    qint64 now = 0;
    WaitOnly ui(&now);
    UiHandler *old = setUiHandler(&ui);
    int probes = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++probes; });
    probe.start();
    int steps = 0;
    setZpCalculator([&](int) {
        ZpCalcResult r;
        r.name = "ПС-" + NZP;
        for (int k = 0; k < 6; ++k) {  // the engine's own steps
            now += 40;
            ++steps;
            WaitProgress("Расчет фидера", k, 6);
        }
        return r;
    });
    auto *w = new CDlgRES("1,2", nullptr);
    const int passesBefore = ui.wait.passes();
    w->CalcRES->click();
    probe.stop();
    setZpCalculator({});
    setUiHandler(old);
    QCOMPARE(steps, 30);
    QVERIFY2(ui.wait.passes() - passesBefore >= steps / 3, qPrintable(QString::number(ui.wait.passes())));
    QVERIFY(probes >= steps / 3);  // other events ran meanwhile
    QVERIFY(ui.labels.contains("Расчет фидера"));
    // two pages, the log and the list of the run (its centres have no feeders)
    QCOMPARE(ui.viewers.size(), 4);
    QCOMPARE(ui.shownWhileWaiting, QVector<bool>(4, true));
    QVERIFY(!ui.wait.window());
    delete w;
}

QTEST_MAIN(TestSplashScreen)
#include "tst_splashscreen.moc"
