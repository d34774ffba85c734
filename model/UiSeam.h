#pragma once
// The one way out to the user: notices, Yes/No questions and report viewers.
// The GUI installs a handler that shows real boxes; tests install a recorder.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

class CommandReads;
class QObject;

// The icon of a notice box.
enum class NoticeKind { Information, Warning, Error };

// Answers to the question asked when a window with unsaved changes closes.
enum class UnsavedAnswer { Save, Discard, Cancel };

class UiHandler
{
public:
    virtual ~UiHandler() = default;
    // A box with one OK button and the icon of its kind.
    virtual void notice(NoticeKind kind, const QString &title, const QString &text,
                        QObject *parent) = 0;
    // Yes/No question, default No. Returns true when the answer is No.
    virtual bool ask(const QString &question, const QString &title) = 0;
    // Opens a report viewer: kind "html" shows html/<name>.html, any other
    // kind shows the file <name> of the working directory as plain text.
    virtual void openViewer(const QString &name, const QString &kind) = 0;
    // Save / discard / cancel question, default Cancel.
    virtual UnsavedAnswer askUnsaved(const QString &question, const QString &title)
    {
        (void)question;
        (void)title;
        return UnsavedAnswer::Cancel;
    }
    // A question with answers of its own (button texts; the first is the
    // default, the last the answer of Escape). Returns the index of the
    // answer, -1 when there is none.
    virtual int choose(const QString &question, const QString &title, const QStringList &answers)
    {
        (void)question;
        (void)title;
        (void)answers;
        return -1;
    }
    // The waiting window of a long command (see WaitScope): opened with a
    // title, told what is being done and how far (done of total; total <= 0:
    // no bar), closed at the end. Called only for the outermost scope.
    virtual void waitBegin(const QString &title) { (void)title; }
    virtual void waitStep(const QString &text, qint64 done, qint64 total)
    {
        (void)text;
        (void)done;
        (void)total;
    }
    virtual void waitEnd() {}
};

// Installs a handler (not owned); returns the previous one. With no handler,
// notices go to the debug log and questions are answered No.
UiHandler *setUiHandler(UiHandler *handler);
UiHandler *uiHandler();

// Notices: a success or a plain fact (information icon), a problem the user
// should know of (warning icon), a command that failed (error icon).
void ShowInfo(const QString &title, const QString &text, QObject *parent = nullptr);
void ShowWarning(const QString &title, const QString &text, QObject *parent = nullptr);
void ShowError(const QString &title, const QString &text, QObject *parent = nullptr);
// The shared question box: true when the user answers No.
bool MsgBox(const QString &question, const QString &title);
void OpenViewer(const QString &name, const QString &kind);
// The question of a window closed with unsaved changes: "Сохранить",
// "Не сохранять" or "Отмена" (the default; also without a handler).
UnsavedAnswer AskUnsaved(const QString &question, const QString &title);
// A question with answers of its own: the index of the answer given, -1
// for none (also without a handler).
int AskChoice(const QString &question, const QString &title, const QStringList &answers);
// For a window closed with unsaved changes: asks "Данные изменены. Сохранить
// изменения?" under title; true when the window may close (discarded, or
// saved and save returned true).
bool MayCloseUnsaved(const QString &title, const std::function<bool()> &save);

// A command that may take more than a second shows a waiting window while a
// WaitScope lives. Scopes nest: an inner one (a reader called by a command)
// reports into the window of the outermost. step() is cheap: the handler
// decides how often it repaints. The scope is also the record of the
// command's reads (CommandReads.h), under its title.
class WaitScope
{
public:
    explicit WaitScope(const QString &title);
    ~WaitScope();
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

    void step(const QString &text, qint64 done = -1, qint64 total = -1);

private:
    bool m_counted;  // opened on the windows' thread
    std::unique_ptr<CommandReads> m_reads;
};

// Reports progress into the open waiting window, if any (code deep in a
// command that has no scope of its own). The windows' thread only, or a
// thread whose reports are relayed to it (see WaitRelay).
void WaitProgress(const QString &text, qint64 done = -1, qint64 total = -1);
// True on the thread of the application (or when there is none).
bool onGuiThread();

// The waiting window and every box of the seam belong to the windows'
// thread: a call from another thread (WaitProgress of a thread without a
// relay included) stops the program with a message, unless such calls are
// ignored (each then does nothing, a question takes its default answer, and
// the first one is logged). They stop by default, so in every test; the
// program ignores them in a release build.
void setOffThreadCallsIgnored(bool ignored);

// The reports of a thread doing the share of work of the windows' thread
// (runOnThreads while a waiting window is up, WaitJob): that thread's
// WaitProgress keeps the latest one here, and the windows' thread passes it on.
class WaitRelay
{
public:
    // wake is called (on the reporting thread) whenever a report is kept.
    explicit WaitRelay(std::function<void()> wake) : m_wake(std::move(wake)) {}
    // While alive, the calling thread's WaitProgress reports go to relay
    // (nullptr: they go where they went before).
    class Attach
    {
    public:
        explicit Attach(WaitRelay *relay);
        ~Attach();
        Attach(const Attach &) = delete;
        Attach &operator=(const Attach &) = delete;

    private:
        WaitRelay *m_previous;
        bool m_set;
    };
    void keep(const QString &text, qint64 done, qint64 total);
    bool fresh() const { return m_fresh; }
    // The windows' thread: WaitProgress with the latest report kept, or an
    // empty one (the command is alive) when there is none new.
    void pass();
    // True when the calling thread may tell the waiting window: the
    // windows' thread, or one whose reports are relayed.
    static bool mayTell();

private:
    std::function<void()> m_wake;
    std::mutex m_mutex;
    QString m_text;
    qint64 m_done = -1, m_total = -1;
    std::atomic<bool> m_fresh{false};
};
// True while some WaitScope lives.
bool WaitActive();

// While one lives, the command under the waiting window only writes its
// pages (its calculation has ended): the pages opened meanwhile are made on
// their threads at once instead of waiting for the window to close.
// The windows' thread only.
class PagesMadeMeanwhile
{
public:
    PagesMadeMeanwhile();
    ~PagesMadeMeanwhile();
    PagesMadeMeanwhile(const PagesMadeMeanwhile &) = delete;
    PagesMadeMeanwhile &operator=(const PagesMadeMeanwhile &) = delete;
};
// True while some PagesMadeMeanwhile lives.
bool PagesMadeNow();

// Runs job on a thread of its own and returns what it returns (an exception
// it throws is thrown here); meanwhile this thread tells the open waiting
// window that the command is alive every kWaitJobPulseMs (WaitProgress
// without text), so the program repaints, and passes on the job's own
// WaitProgress reports (a thread that may not tell the window only waits).
// When no thread can be had, the job runs here. For one long library call (a
// workbook zipped and written): the job must not touch GUI objects, nor
// anything this thread may use while the window lets events through.
constexpr int kWaitJobPulseMs = 50;
void runWaitJob(const std::function<void()> &job);

template <class Job>
auto WaitJob(Job &&job) -> std::invoke_result_t<Job>
{
    using Result = std::invoke_result_t<Job>;
    if constexpr (std::is_void_v<Result>) {
        runWaitJob([&] { job(); });
    } else {
        std::optional<Result> result;
        runWaitJob([&] { result.emplace(job()); });
        return std::move(*result);
    }
}
