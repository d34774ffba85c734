#include "CLevelDlg.h"

#include "CommandGuard.h"
#include "Globals.h"
#include "LossRows.h"
#include "WorkDirLock.h"
#include "ViewOnly.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

namespace {
ChildWindowFactory &entryFactory()
{
    static ChildWindowFactory f;
    return f;
}
} // namespace

void setDistrictEntryFactory(ChildWindowFactory factory) { entryFactory() = std::move(factory); }
ChildWindowFactory districtEntryFactory() { return entryFactory(); }

CLevelDlg::CLevelDlg(QWidget *parent, LevelWindowHost *host, int level)
    : QDialog(parent), m_pHost(host ? host : dynamic_cast<LevelWindowHost *>(parent)),
      m_Level(level)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // When the tree itself goes (the program ends), its children are deleted
    // after its own part is gone: it must not be called back then.
    if (parent && m_pHost)
        connect(parent, &QObject::destroyed, this, [this] { m_pHost = nullptr; });
    viewOnlyWhileReadOnly(this);
}

CLevelDlg::~CLevelDlg()
{
    if (m_pHost) {
        m_pHost->levelWindowDestroyed(m_Level, this);
        // only the enterprise and district windows disable the tree
        if (m_Level <= 1)
            m_pHost->Refresh(true);
    }
}

bool CLevelDlg::beginRun(bool onlyShows)
{
    if (m_Running)
        return false;
    // a copy that only looks writes no results or write-backs
    if (!onlyShows && refusedWhileReadOnly(windowTitle()))
        return false;
    // nor a window that could not read its object whole (told once)
    for (const auto &p : qAsConst(m_LoadProblems))
        noteReadProblem(p.first, p.second + " (при открытии окна; закройте окно и откройте снова)");
    if (!commandMayWrite())
        return false;
    m_Running = true;
    m_CloseRequested = false;
    setControlsEnabled(false);
    return true;
}

QString CLevelDlg::commandOnObject(const char *what) const
{
    static const char *const kOf[] = {" предприятия «", " района «", " ЦП «", " фидера «"};
    return QString::fromUtf8(what) + QString::fromUtf8(kOf[qBound(0, m_Level, 3)])
           + m_Binding.name() + "»";
}

void CLevelDlg::runGuarded(const QString &what, const std::function<void()> &command)
{
    const QPointer<CLevelDlg> self(this);
    if (!runCommand(what, command) && self && m_Running)
        endRun();
}

void CLevelDlg::endRun()
{
    m_Running = false;
    setControlsEnabled(true);
    if (m_CloseRequested) {
        m_CloseRequested = false;
        // closed from the event loop, after the run's slot has returned
        QPointer<CLevelDlg> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->close();
        });
    }
}

void CLevelDlg::closeEvent(QCloseEvent *event)
{
    if (m_Running) {
        m_CloseRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CLevelDlg::reject()
{
    if (m_Running) {
        m_CloseRequested = true;
        return;
    }
    // the open child windows and this one: each with unsaved edits asks
    if (!mayCloseWithChildren(this))
        return;
    QDialog::reject();
}

void CLevelDlg::bindObject(const QStringList &keys, const QString &name)
{
    m_Binding.setObject(keys, name);
    m_Binding.unsaved = [this] { return hasUnsavedEdits(); };
    m_Binding.save = [this] { return saveEdits(); };
    m_Binding.busy = [this] { return m_Running; };
    m_Binding.reread = [this] {
        // what this read could not read stops the window's runs from now on
        {
            const LoadReads reads(this);
            reloadObject();
        }
        setControlsEnabled(true);
    };
}

QString CLevelDlg::writerName() const
{
    return "окно «" + windowTitle() + "»";
}

void CLevelDlg::captureRunSettings()
{
    m_RunPeriod = pMec;
    m_RunYear = pYear;
    m_RunBal = pr_Bal;
    m_RunTranz = p_tranz;
    m_RunKNagr = pk_Nagr;
    m_RunType = calcTypeCode(pr_Bal, p_tranz, pk_Nagr);
    m_RunNamePeriod = NamePeriod;
}
