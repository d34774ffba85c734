#pragma once
// What the enterprise and district windows share: the tree they report to,
// the keys of their own object, and the guard of a running calculation.
#include "LevelWindowHost.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCloseEvent;

// Opens a child window (the district data entry) for an owner; the child
// deletes itself when closed.
using ChildWindowFactory = std::function<QWidget *(QWidget *owner)>;

void setDistrictEntryFactory(ChildWindowFactory factory);
ChildWindowFactory districtEntryFactory();

// The period and calculation settings a run was started with.
struct RunSettings {
    QString period, year, namePeriod;
    int days = 0;
    double tAverage = 0, kNagr = 1;
    int bal = 0, tranz = 0, iz = 0;

    static RunSettings current();
    // Puts them into the settings globals.
    void apply() const;
};

// Saves the current-object keys, the per-object settings and the period and
// calculation settings on construction and puts them back on destruction.
class CurrentObjectScope
{
public:
    CurrentObjectScope();
    ~CurrentObjectScope();
    CurrentObjectScope(const CurrentObjectScope &) = delete;
    CurrentObjectScope &operator=(const CurrentObjectScope &) = delete;

private:
    QString m_Npes, m_Nres, m_Nzp, m_Nfid, m_Nlin;
    double m_Unom, m_TRes;
    RunSettings m_Settings;
};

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

    // Marks the start of a run: false when one is already running.
    bool beginRun();
    // Marks its end; a close requested meanwhile is carried out now.
    void endRun();
    // Enables or disables the window's buttons around a run.
    virtual void setControlsEnabled(bool on) = 0;
    // Keeps the period and switches the run starts with, for its reports and
    // its current-result file.
    void captureRunSettings();

    QString m_RunPeriod, m_RunYear, m_RunType, m_RunNamePeriod;
    int m_RunBal = 0, m_RunTranz = 0;
    double m_RunKNagr = 1.0;

    void closeEvent(QCloseEvent *event) override;
    // Asked before the window closes (not during a run); false keeps it
    // open. The default closes.
    virtual bool mayClose() { return true; }

public slots:
    // Escape during a run is held back like a close request.
    void reject() override;

private:
    LevelWindowHost *m_pHost = nullptr;
    int m_Level = 0;
    bool m_Running = false;
    bool m_CloseRequested = false;
};
