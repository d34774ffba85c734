#pragma once
// What the enterprise and district windows share: the tree they report to,
// the keys of their own object, and the guard of a running calculation.
#include "CommandReads.h"
#include "Globals.h"
#include "LevelWindowHost.h"
#include "WindowBinding.h"

#include <QAbstractButton>
#include <QDialog>
#include <QString>

#include <functional>

class QCloseEvent;

// Opens a child window (the district data entry) for an owner; the child
// deletes itself when closed.
using ChildWindowFactory = std::function<QWidget *(QWidget *owner)>;

void setDistrictEntryFactory(ChildWindowFactory factory);
ChildWindowFactory districtEntryFactory();

class CLevelDlg : public QDialog
{
    Q_OBJECT
public:
    // True while a calculation of this window runs.
    bool isRunning() const { return m_Running; }

protected:
    // parent is the object tree; host the tree's interface (taken from the
    // parent when null). level 0 enterprise, 1 district, 2 supply centre,
    // 3 feeder.
    CLevelDlg(QWidget *parent, LevelWindowHost *host, int level);
    ~CLevelDlg() override;

    // Marks the start of a run: false when one is already running, or (told)
    // when the copy may only read its working directory (unless the run only
    // shows: a report whose page goes to a folder of the copy's own) or the
    // window could not read its object whole.
    bool beginRun(bool onlyShows = false);
    // Marks its end; a close requested meanwhile is carried out now.
    void endRun();
    // Runs command, a command of the window (a run with beginRun … endRun,
    // a save, a window opened on a large read), so that an exception in it
    // (memory exhausted on a big model, in the command or in one of its jobs)
    // ends the command, not the program: a box says "Недостаточно памяти для
    // what" (runCommand) and the window is usable again.
    void runGuarded(const QString &what, const std::function<void()> &command);
    // Connects button to slot through runGuarded; what (genitive, "расчета
    // потерь") names the command when it fails, with the window's object
    // ("расчета потерь района «Север»").
    template <class Window>
    void connectCommand(QAbstractButton *button, void (Window::*slot)(), const char *what)
    {
        connect(button, &QAbstractButton::clicked, this, [this, slot, what] {
            runGuarded(commandOnObject(what),
                       [this, slot] { (static_cast<Window *>(this)->*slot)(); });
        });
    }
    // "what района «Север»"
    QString commandOnObject(const char *what) const;
    // Enables or disables the window's buttons around a run.
    virtual void setControlsEnabled(bool on) = 0;
    // Keeps the period and switches the run starts with, for its reports and
    // its current-result file.
    void captureRunSettings();

    // Around the reads of the window's load: what they could not read is
    // told once, at the end of the load, and stops every run of the window
    // (its object's data are not the stored ones then).
    class LoadReads
    {
    public:
        explicit LoadReads(CLevelDlg *window) : m_Window(window) {}
        ~LoadReads() { m_Window->m_LoadProblems = commandReadProblems(); }
        LoadReads(const LoadReads &) = delete;
        LoadReads &operator=(const LoadReads &) = delete;

    private:
        CommandReads m_Reads;  // ends after the problems are taken
        CLevelDlg *m_Window;
    };

    QString m_RunPeriod, m_RunYear, m_RunType, m_RunNamePeriod;
    int m_RunBal = 0, m_RunTranz = 0;
    double m_RunKNagr = 1.0;

    void closeEvent(QCloseEvent *event) override;

    // The window's object (keys npes[, nres[, nzp[, nfid]]] and its name as
    // the tree shows it): commands on it close the window first, and a save
    // after it was deleted elsewhere is refused (objectWritable).
    void bindObject(const QStringList &keys, const QString &name);
    // True when the window's object is still in the model open now;
    // otherwise the user has been told why nothing is saved.
    bool objectWritable() const { return m_Binding.mayWrite(); }
    // "окно «title»", for the questions of later saves.
    QString writerName() const;
    // Unsaved edits of the window's own fields, and their save without
    // asking again (true when saved). Closing asks about them after the
    // window's open child windows (save, discard, cancel: cancel keeps all open).
    virtual bool hasUnsavedEdits() const { return false; }
    virtual bool saveEdits() { return true; }
    // The window's object read again from the files (the copy took its
    // folder over): its row, and what the window takes from the rows above
    // (none by default).
    virtual void reloadObject() {}

public slots:
    // Escape during a run is held back like a close request.
    void reject() override;

private:
    WindowBinding m_Binding{this};
    LevelWindowHost *m_pHost = nullptr;
    int m_Level = 0;
    bool m_Running = false;
    bool m_CloseRequested = false;
    QVector<QPair<QString, QString>> m_LoadProblems;  // path, text
};
