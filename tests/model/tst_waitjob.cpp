// WaitJob: the job runs on a thread of its own while the waiting window is
// told, again and again, that the command is alive; its result or its
// exception comes back to the caller. runOnThreads: while the other threads
// work on, the calling thread goes on telling the window; they never do.
// A thread that cannot be started leaves its job to the calling thread; the
// threads follow the processors the process may use; the seam stops a call
// from another thread than the windows'.
#include "TestEnv.h"
#include "Threads.h"
#include "UiSeam.h"

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <sched.h>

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

    void aJobWithoutThreadRunsHere_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("every start fails") << -1;
        QTest::newRow("the first start fails") << 1;
    }

    void aJobWithoutThreadRunsHere()
    {
        // no thread to be had (a process limit): every job still runs, once,
        // the ones without a thread on the calling thread, and nothing waits
        // for a thread that never came
        QFETCH(int, failures);
        TestEnv env;
        PulseRecorder ui;
        UiHandler *old = setUiHandler(&ui);
        const std::thread::id caller = std::this_thread::get_id();
        for (const bool window : {true, false}) {
            std::mutex mutex;
            std::multiset<int> ran;
            std::set<int> ranHere;
            setThreadStartFailures(failures);
            {
                std::unique_ptr<WaitScope> wait(window ? new WaitScope("Чтение") : nullptr);
                runOnThreads(4, [&](int k) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    ran.insert(k);
                    if (std::this_thread::get_id() == caller)
                        ranHere.insert(k);
                });
            }
            setThreadStartFailures(0);
            QCOMPARE(ran, (std::multiset<int>{0, 1, 2, 3}));
            // with the window up, job(0) is the one whose start failed first
            const std::set<int> here = failures < 0 ? std::set<int>{0, 1, 2, 3}
                                       : window    ? std::set<int>{0}
                                                   : std::set<int>{0, 1};
            QCOMPARE(ranHere, here);
        }
        QCOMPARE(ui.offThread.load(), 0);

        // the wait job, its result and its exception
        setThreadStartFailures(failures);
        {
            WaitScope wait("Экспорт");
            std::thread::id ranOn;
            QCOMPARE(WaitJob([&] {
                         ranOn = std::this_thread::get_id();
                         WaitProgress("Запись", 1, 2);
                         return 5;
                     }),
                     5);
            QVERIFY(ranOn == caller);
            QVERIFY(ui.waitTexts.contains("Запись"));
            setThreadStartFailures(failures);
            QVERIFY_EXCEPTION_THROWN(WaitJob([]() -> int { throw std::runtime_error("диск"); }),
                                     std::runtime_error);
        }
        // one value, parsed ahead
        setThreadStartFailures(failures);
        ThreadResult<QString> ahead;
        ahead.start([&] { return std::this_thread::get_id() == caller ? QString("здесь") : QString(); });
        QVERIFY(ahead.valid());
        QCOMPARE(ahead.get(), QString("здесь"));
        QVERIFY(!ahead.valid());
        setThreadStartFailures(0);
        setUiHandler(old);
    }

    void exceptionsComeBackToTheCaller()
    {
        // a job's exception ends no program: every job ends, then the caller
        // gets the exception of the first job that threw one
        TestEnv env;
        for (const bool window : {true, false}) {
            std::unique_ptr<WaitScope> wait(window ? new WaitScope("Чтение") : nullptr);
            std::atomic<int> ended{0};
            QString caught;
            try {
                runOnThreads(4, [&](int k) {
                    if (k == 3)
                        throw std::runtime_error("часть 3");
                    if (k == 1) {
                        // thrown after job 3's
                        std::this_thread::sleep_for(std::chrono::milliseconds(2 * kWaitJobPulseMs));
                        throw std::runtime_error("часть 1");
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kWaitJobPulseMs));
                    ++ended;
                });
            } catch (const std::runtime_error &e) {
                caught = QString::fromUtf8(e.what());
            }
            QCOMPARE(caught, QString("часть 1"));
            QCOMPARE(ended.load(), 2);
        }
        // the calling thread's own job (no window up)
        std::atomic<int> ended{0};
        QVERIFY_EXCEPTION_THROWN(runOnThreads(3,
                                              [&](int k) {
                                                  if (k == 0)
                                                      throw std::bad_alloc();
                                                  std::this_thread::sleep_for(
                                                      std::chrono::milliseconds(kWaitJobPulseMs));
                                                  ++ended;
                                              }),
                                 std::bad_alloc);
        QCOMPARE(ended.load(), 2);
        ThreadResult<int> ahead;
        ahead.start([]() -> int { throw std::runtime_error("разбор"); });
        QVERIFY_EXCEPTION_THROWN(ahead.get(), std::runtime_error);
        QVERIFY(env.ui.events.isEmpty());
    }

    void threadsFollowTheProcessorsAllowed()
    {
        // under taskset -c 1 one thread reads a file, not one per core of
        // the machine
        cpu_set_t all;
        CPU_ZERO(&all);
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        const int allowed = CPU_COUNT(&all);
        QCOMPARE(usableProcessors(), allowed);
        QCOMPARE(largeFileThreads(), qMin(allowed, 8));
        std::vector<int> cpus;
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &all))
                cpus.push_back(c);
        }
        for (const size_t n : {size_t(1), size_t(2)}) {
            if (cpus.size() < n)
                continue;
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < n; ++i)
                CPU_SET(cpus[cpus.size() - 1 - i], &some);
            QCOMPARE(sched_setaffinity(0, sizeof some, &some), 0);
            const int usable = usableProcessors(), threads = largeFileThreads();
            // a job on a thread is held to the same processors
            int onThread = 0;
            runOnThreads(2, [&](int k) {
                if (k == 1)
                    onThread = usableProcessors();
            });
            QCOMPARE(sched_setaffinity(0, sizeof all, &all), 0);
            QCOMPARE(usable, int(n));
            QCOMPARE(threads, int(n));
            QCOMPARE(onThread, int(n));
        }
        QCOMPARE(usableProcessors(), allowed);
    }

    void callsOffTheWindowsThreadStop()
    {
        // the waiting window and every box from the windows' thread only: a
        // call from another thread stops the program (in every test), unless
        // the program has such calls ignored; relayed reports are no such call
        const QByteArray call = qgetenv("LORVA_OFF_THREAD_CALL");
        if (!call.isEmpty()) {
            // the child: makes the call and is stopped by it
            TestEnv env;
            std::unique_ptr<WaitScope> wait(call != "WaitScope" ? new WaitScope("Чтение") : nullptr);
            std::thread([&] {
                if (call == "WaitProgress")
                    WaitProgress("с другого потока", 1, 2);
                else if (call == "WaitScope")
                    WaitScope inner("Чтение");
                else if (call == "ShowWarning")
                    ShowWarning("Заголовок", "текст");
                else if (call == "MsgBox")
                    MsgBox("Продолжить?", "Вопрос");
                else if (call == "AskUnsaved")
                    AskUnsaved("Сохранить?", "Окно");
            }).join();
            return;  // not stopped: the parent sees a normal exit
        }
        for (const char *name : {"WaitProgress", "WaitScope", "ShowWarning", "MsgBox", "AskUnsaved"}) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("LORVA_OFF_THREAD_CALL", name);
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {"callsOffTheWindowsThreadStop"});
            QVERIFY(child.waitForFinished(120000));
            const QString output = QString::fromUtf8(child.readAll());
            QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0,
                     qPrintable(QString(name) + ": " + output));
            QVERIFY2(output.contains("called off the GUI thread"), qPrintable(QString(name) + ": " + output));
        }

        // ignored: nothing reaches the window or a box; questions take their
        // defaults
        TestEnv env;
        setOffThreadCallsIgnored(true);
        {
            WaitScope wait("Чтение");
            WaitProgress("с потока", 1, 2);
            bool onGui = true, no = false;
            UnsavedAnswer unsaved = UnsavedAnswer::Save;
            int choice = 0;
            std::thread other([&] {
                onGui = onGuiThread();
                WaitProgress("с другого потока", 1, 2);
                WaitScope inner("Чтение");
                inner.step("с другого потока");
                ShowError("Ошибка", "с другого потока");
                no = MsgBox("Продолжить?", "Вопрос");
                unsaved = AskUnsaved("Сохранить?", "Окно");
                choice = AskChoice("Что?", "Окно", {"Одно", "Другое"});
            });
            other.join();
            QVERIFY(!onGui);
            QVERIFY(no);
            QCOMPARE(unsaved, UnsavedAnswer::Cancel);
            QCOMPARE(choice, -1);
            QVERIFY(WaitActive());
        }
        setOffThreadCallsIgnored(false);
        QVERIFY(!WaitActive());
        QCOMPARE(env.ui.waitTexts, QStringList{"с потока"});
        QCOMPARE(env.ui.waitTitles, QStringList{"Чтение"});
        QVERIFY(env.ui.events.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstWaitJob)
#include "tst_waitjob.moc"
