// WaitJob: the job runs on a thread of its own while the waiting window is
// told, again and again, that the command is alive; its result or its
// exception comes back to the caller. runOnThreads: while the other threads
// work on, the calling thread goes on telling the window; they never do.
#include "TestEnv.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// The recorder, with the steps counted where the job's thread may read them.
class PulseRecorder : public UiRecorder
{
public:
    std::atomic<int> pulses{0};
    std::atomic<int> offThread{0};  // steps told from another thread than the windows'
    const std::thread::id windows = std::this_thread::get_id();
    QVector<qint64> dones;  // the figures of every step
    void waitStep(const QString &text, qint64 done, qint64 total) override
    {
        if (std::this_thread::get_id() != windows) {
            ++offThread;
            return;
        }
        UiRecorder::waitStep(text, done, total);
        dones << done;
        ++pulses;
    }
};

// Waits until the recorder has counted the given steps more; false when
// they never come (a bound so that a broken WaitJob fails, not hangs).
bool awaitPulses(const PulseRecorder &ui, int more)
{
    const int until = ui.pulses + more;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < bound) {
        if (ui.pulses >= until)
            return true;
        std::this_thread::yield();
    }
    return false;
}

} // namespace

class TstWaitJob : public QObject
{
    Q_OBJECT
private slots:
    void runsTheJobWhileTheWindowIsTold()
    {
        TestEnv env;
        PulseRecorder ui;
        UiHandler *old = setUiHandler(&ui);
        const std::thread::id caller = std::this_thread::get_id();
        std::thread::id ranOn;
        int result = 0;
        {
            WaitScope wait("Экспорт");
            wait.step("Запись файла");
            const int before = ui.pulses;
            // the job ends only after the window was told three times more
            result = WaitJob([&] {
                ranOn = std::this_thread::get_id();
                return awaitPulses(ui, 3) ? 42 : -1;
            });
            QVERIFY(ui.pulses - before >= 3);
            QVERIFY(ui.waitOpen);
        }
        setUiHandler(old);
        QCOMPARE(result, 42);
        QVERIFY(ranOn != caller);
        QCOMPARE(ui.waitTitles, QStringList{"Экспорт"});
        // the pulses keep the step's text: they carry none
        QCOMPARE(ui.waitTexts.first(), QString("Запись файла"));
        QVERIFY(ui.waitTexts.size() == 1 || ui.waitTexts.last().isEmpty());
        QVERIFY(!ui.waitOpen);
        QVERIFY(ui.events.isEmpty());  // no box
    }

    void threadsWorkWhileTheWindowIsTold()
    {
        // the calling thread's own job ends at once; the others end only
        // after the window was told three times more, by the calling thread
        TestEnv env;
        PulseRecorder ui;
        UiHandler *old = setUiHandler(&ui);
        std::atomic<int> toldWhileWorking{0};
        {
            WaitScope wait("Чтение");
            wait.step("Чтение uch_fid.xml", 10, 100);
            runOnThreads(3, [&](int k) {
                if (k == 0)
                    return;
                if (awaitPulses(ui, 3))
                    ++toldWhileWorking;
                WaitProgress(QString());  // a worker's report never reaches the window
            });
        }
        setUiHandler(old);
        QCOMPARE(toldWhileWorking.load(), 2);
        QCOMPARE(ui.offThread.load(), 0);
        QVERIFY(ui.waitSteps >= 4);
        // the pulses keep the step's text and bar
        QCOMPARE(ui.waitTexts.first(), QString("Чтение uch_fid.xml"));
        QVERIFY(ui.waitTexts.size() == 1 || ui.waitTexts.last().isEmpty());

        // called from a thread of a job, it tells nothing itself
        PulseRecorder quiet;
        old = setUiHandler(&quiet);
        {
            WaitScope wait("Чтение");
            WaitJob([&] {
                runOnThreads(2, [&](int k) {
                    if (k == 1)
                        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kWaitJobPulseMs));
                });
            });
        }
        setUiHandler(old);
        QCOMPARE(quiet.offThread.load(), 0);
    }

    void firstJobsReportsAreRelayed()
    {
        // job(0), the one that reports, is busy long: the window is told
        // meanwhile, and its reports reach the window from the windows' thread
        TestEnv env;
        PulseRecorder ui;
        UiHandler *old = setUiHandler(&ui);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> firstRanHere{false};
        std::atomic<int> toldWhileBusy{0};
        {
            WaitScope wait("Чтение");
            runOnThreads(2, [&](int k) {
                if (k != 0)
                    return;
                firstRanHere = std::this_thread::get_id() == caller;
                if (firstRanHere)
                    return;  // would never see a pulse
                WaitProgress("Чтение fider.xml", 5, 10);
                if (awaitPulses(ui, 3))
                    ++toldWhileBusy;
                WaitProgress(QString(), 7, 10);
                if (awaitPulses(ui, 2))
                    ++toldWhileBusy;
            });
        }
        setUiHandler(old);
        QVERIFY(!firstRanHere);
        QCOMPARE(toldWhileBusy.load(), 2);
        QCOMPARE(ui.offThread.load(), 0);
        QVERIFY(ui.waitTexts.contains("Чтение fider.xml"));
        QVERIFY(ui.dones.contains(5));
        QVERIFY(ui.dones.contains(7));

        // a job's own reports reach the window too, from the windows' thread
        PulseRecorder told;
        old = setUiHandler(&told);
        {
            WaitScope wait("Загрузка из Xlsx файла");
            const bool pulsed = WaitJob([&] {
                WaitProgress("Чтение листа", 3, 9);
                return awaitPulses(told, 2);
            });
            QVERIFY(pulsed);
        }
        setUiHandler(old);
        QCOMPARE(told.offThread.load(), 0);
        QVERIFY(told.waitTexts.contains("Чтение листа"));
        QVERIFY(told.dones.contains(3));

        // with no waiting window up, job(0) runs on the calling thread
        std::thread::id firstOn;
        runOnThreads(2, [&](int k) {
            if (k == 0)
                firstOn = std::this_thread::get_id();
        });
        QVERIFY(firstOn == caller);
    }

    void returnsResultsAndErrors()
    {
        TestEnv env;
        WaitScope wait("Экспорт");
        // a result that can only be moved, an error code, nothing
        std::unique_ptr<QString> text = WaitJob([] { return std::make_unique<QString>("готово"); });
        QVERIFY(text);
        QCOMPARE(*text, QString("готово"));
        QCOMPARE(WaitJob([] { return 17; }), 17);
        int touched = 0;
        WaitJob([&] { touched = 5; });
        QCOMPARE(touched, 5);
        // an exception of the job comes back to the caller
        bool thrown = false;
        try {
            WaitJob([]() -> int { throw std::runtime_error("disk full"); });
        } catch (const std::runtime_error &e) {
            thrown = QString(e.what()) == "disk full";
        }
        QVERIFY(thrown);
        QVERIFY(env.ui.events.isEmpty());
    }

    void runsWithoutWaitingWindow()
    {
        // no scope open: nothing is told, the job still runs to its end
        TestEnv env;
        QVERIFY(!WaitActive());
        QCOMPARE(WaitJob([] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(3 * kWaitJobPulseMs));
                     return QString("записано");
                 }),
                 QString("записано"));
        QCOMPARE(env.ui.waitSteps, 0);
        QVERIFY(env.ui.waitTitles.isEmpty());
    }

    void progressOnlyFromTheGuiThread()
    {
        // a step told from another thread would let the event loop run
        // while that thread still fills its data: a debug build stops, a
        // release one ignores it
#ifndef QT_NO_DEBUG
        QSKIP("a debug build stops at such a call");
#else
        TestEnv env;
        QVERIFY(onGuiThread());
        {
            WaitScope wait("Чтение");
            WaitProgress("с потока", 1, 2);
            bool onGui = true;
            std::thread other([&] {
                onGui = onGuiThread();
                WaitProgress("с другого потока", 1, 2);
            });
            other.join();
            QVERIFY(!onGui);
        }
        QCOMPARE(env.ui.waitTexts, QStringList{"с потока"});
#endif
    }
};

QTEST_GUILESS_MAIN(TstWaitJob)
#include "tst_waitjob.moc"
