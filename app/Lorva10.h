#pragma once
// Main window: period and calculation settings, file commands, reference
// books, and the object tree.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QLabel;
class QTextCodec;
class QTimer;
class CDlgAboutPrg;
class CDlgKatLin;
class CDlgKatTR;
class CFileDelDlg;
class CFileDlg;
class CGrafik;
class CTreeImport10;
class CTreeLorva10;
namespace Ui {
class Lorva10;
}

extern QTextCodec *g_pTextCodec;

// Program caption shown in the title and the about box.
extern const char *const kProgramCaption;

class Lorva10 : public QMainWindow
{
    Q_OBJECT
public:
    explicit Lorva10(QWidget *parent = nullptr);
    ~Lorva10() override;

    // Completes the writes the last run left; false when a commit of several
    // files can be neither completed nor undone (the model may be mixed).
    bool CheckDirectory();
    // True when the start was refused (see CheckDirectory): nothing was read.
    bool startRefused() const { return m_StartRefused; }
    void LoadTree();
    void ReadTools();
    // Prepares the file chooser for one command and shows it.
    void File_Dlg(int mode, const QString &folder, const QString &source,
                  const QString &title = QString());
    // Replaces the file-deletion dialog by a new one on folder.
    void File_DelDlg(const QString &folder);

    // Settings-file path, model name and chosen period, for the file commands.
    QString m_TaskParamPath;
    QString m_ModelName;

    QPointer<CTreeLorva10> m_pTree;  // the tree deletes itself when closed
    CTreeImport10 *m_pImport = nullptr;  // cleared by the dialog's destructor
    CFileDlg *m_pFileDlg = nullptr;
    CFileDelDlg *m_pFileDelDlg = nullptr;
    CDlgKatLin *m_pKatLin = nullptr;
    CDlgKatTR *m_pKatTR = nullptr;
    CDlgAboutPrg *m_pAbout = nullptr;
    CGrafik *m_pGrafik = nullptr;

    QStringList m_Months;
    QVector<int> m_Days;
    QLabel *m_pStatusLabel = nullptr;
    int m_MonthIndex = 0;
    int m_FileMode = 0;

    Ui::Lorva10 *ui = nullptr;

    // Status-line text for the current controls.
    QString statusText() const;
    // Shows it in the status line (creating the label on first use).
    void showStatus();
    // The settings file for the current controls naming modelName; empty when
    // the document does not come out whole.
    QByteArray settingsXml(const QString &modelName) const;
    // Status line after the settings were written, and "Данные сохранены".
    void showSettingsSaved();

signals:
    void signalSxemeDialogSelected(QString Data);

public slots:
    void slot_SaveTools();
    void slot_SaveModel();
    void slot_LoadModelA();
    void slot_SaveModelA();
    void slot_LoadModel();
    void slot_DelModel();

private slots:
    void slot_FilSelected(QString name);
    void slot_Import10();
    void MonthComboChanged(int index);
    void YearChanged(int val);
    void slot_HolidayChanged(double val);
    void slot_kPnChanged(double val);
    void slot_TempMecChanged(double val);
    void slot_checkBalance(int);
    void slot_checkTranzit(int);
    void slot_checkIzol(int);
    void slot_AboutPrg();
    void slot_KatLinDlg();
    void slot_KatTRDlg();
    void slot_GrafikDlg();

protected:
    // Closes the open windows of the model first; one kept open by its
    // unsaved-changes question keeps the main window open too.
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_ModelReplaced = false;  // after a model load: the open windows hold the old model
    bool m_SettingsAnnounced = false;  // the start-up named the absent settings file
    bool m_StartRefused = false;  // a pending commit could be neither completed nor undone
    void createActions();
    // Names the absent model files once; true.
    bool announceAbsentFiles();
    // In a read-only copy: the title says so, the commands that write are
    // disabled with the reason in their tool tips.
    void showReadOnly();
    void connectFileDlg();
    // After a model load: closes every other window still shown.
    void closeEveryWindow();
    void applyLeapYear(int year);
    void setPeriodName();
    // Completes (or undoes) the writes a run of the program left unfinished
    // in the working directory and its folders, telling what was done;
    // false when a commit of several files can be neither.
    bool settleInterruptedWrites();

    // A read-only copy whose folder another copy holds looks every few
    // seconds whether that copy still runs: when it has gone, it says so and
    // offers to take the folder over; when another copy took it, the tool
    // tips name that one.
    QTimer *m_pHolderWatch = nullptr;
    bool m_KeepLooking = false;  // the user chose to stay read-only
    void watchHolder();
    void lookAtHolder();
    // The folder was taken over: the writes the gone copy left unfinished
    // are settled, every window reads its rows again and may write.
    void tookOver();
    // The tool tips and titles say the reason for looking only now.
    void followReadOnlyReason();
    QVector<QPair<QWidget *, QString>> m_WriterTips;  // tool tips of the commands that write
};

// About box: a parentless window that only hides when closed.
class CDlgAboutPrg : public QWidget
{
    Q_OBJECT
public:
    explicit CDlgAboutPrg(QWidget *parent = nullptr);
    ~CDlgAboutPrg() override;
    void setInfo(const QString &text);

private:
    class Ui_CAboutProgramm *ui;
};
