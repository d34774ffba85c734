// No thread to be had (a low process limit): the viewer still loads a long
// page and the print copy is still measured, on the calling thread, the same
// as with threads; nothing waits for a thread that never came. Once with
// failures injected into every start, once in a child process that really
// may start no thread.
#include "CViewHtml.h"
#include "PrintPages.h"
#include "TestEnv.h"
#include "Threads.h"
#include "ViewerPages.h"

#include <QPrinter>
#include <QProcess>
#include <QTextDocument>
#include <QtTest>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What the viewer shows of a long page and what its print copy gives.
struct Shown
{
    QString html;      // the viewer's document
    QString copy;      // the print copy
    bool wider = false;
    QVariant need;     // the width noted in the copy
};

Shown showAndCopy(const QString &name)
{
    Shown s;
    std::unique_ptr<CViewHtml> v(new CViewHtml(name, "html", nullptr));
    if (!v->isLoaded())
        return s;
    v->finishLoading();
    s.html = v->textEdit->document()->toHtml();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    std::unique_ptr<QTextDocument> copy;
    {
        WaitScope wait("Предварительный просмотр");
        copy.reset(printCopyFor(v->textEdit->document(), &printer, &s.wider));
    }
    s.copy = copy->toHtml();
    s.need = copy->property("lorvaPrintContentNeed");
    return s;
}

// Makes this process unable to start threads: a process limit of one for
// its real user (root, exempt from the limit, becomes another real user
// without the capabilities that lift it, keeping its files). False when
// threads still start.
bool limitProcesses()
{
    if (geteuid() == 0) {
        if (setresuid(65534, 0, 0) != 0)
            return false;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        data[0].effective &= ~((1u << CAP_SYS_RESOURCE) | (1u << CAP_SYS_ADMIN));
        if (syscall(SYS_capset, &header, data) != 0)
            return false;
    }
    const rlimit one{1, 1};
    if (setrlimit(RLIMIT_NPROC, &one) != 0)
        return false;
    try {
        std::thread([] {}).join();
        return false;
    } catch (const std::system_error &) {
        return true;
    }
}

} // namespace

class TstThreadStart : public QObject
{
    Q_OBJECT
private slots:
    void startsThatFail();
    void underAProcessLimit();
};

void TstThreadStart::startsThatFail()
{
    TestEnv env;
    writeLongPage("Потери", 1200, " style='white-space:nowrap'");
    const Shown threaded = showAndCopy("Потери");
    QVERIFY(!threaded.html.isEmpty());
    QVERIFY(threaded.wider);
    for (const int failures : {-1, 1, 3}) {
        setThreadStartFailures(failures);
        const Shown here = showAndCopy("Потери");
        setThreadStartFailures(0);
        QVERIFY(here.html == threaded.html);
        QVERIFY(here.copy == threaded.copy);
        QCOMPARE(here.wider, threaded.wider);
        QCOMPARE(here.need, threaded.need);
    }
}

void TstThreadStart::underAProcessLimit()
{
    if (qEnvironmentVariableIsSet("LORVA_PROCESS_LIMIT")) {
        // the child: the page made while threads start, shown and copied
        // once none can
        TestEnv env;
        writeLongPage("Потери", 1200, " style='white-space:nowrap'");
        const Shown threaded = showAndCopy("Потери");
        if (!limitProcesses())
            QSKIP("threads start whatever the process limit");
        std::atomic<int> ran{0};
        {
            WaitScope wait("Чтение");
            runOnThreads(4, [&](int) { ++ran; });
            QCOMPARE(WaitJob([] { return 7; }), 7);
        }
        QCOMPARE(ran.load(), 4);
        const Shown here = showAndCopy("Потери");
        QVERIFY(here.html == threaded.html);
        QVERIFY(here.copy == threaded.copy);
        QCOMPARE(here.need, threaded.need);
        std::printf("LORVA-LIMITED-OK\n");
        std::fflush(stdout);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LORVA_PROCESS_LIMIT", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"underAProcessLimit"});
    // a start left unchecked would wait forever: bounded well inside the
    // test's own time
    const bool ended = child.waitForFinished(200000);
    if (!ended)
        child.kill();
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(ended, qPrintable("waits for a thread: " + output));
    if (output.contains("SKIP"))
        QSKIP("threads start whatever the process limit");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains("LORVA-LIMITED-OK"), qPrintable(output));
}

QTEST_MAIN(TstThreadStart)
#include "tst_threadstart.moc"
