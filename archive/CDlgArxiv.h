#pragma once
// Archive window of one enterprise or one district: the periods stored for
// a year, their energy and power loss reports, the Excel forms, and the
// deletion of periods or of a whole year.
#include "ArxivFile.h"
#include "ArxivReports.h"
#include "Globals.h"
#include "WindowBinding.h"
#include "ui_CDlgArxiv.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>

// Every open archive window of the model reads the archive again (after the
// file was replaced or merged into).
void reloadArchiveWindows();

class CDlgArxiv : public QDialog, public Ui_CDlgArxiv
{
    Q_OBJECT
public:
    // parent is the opening enterprise window (UROV 0) or district window.
    // The window works on the object of NPES and NRES as they are now.
    explicit CDlgArxiv(QWidget *parent);
    ~CDlgArxiv() override;

    // Sets the level and the keys, reads the archive and fills the table.
    void LoadArxiv();
    // Reads arxiv10.xml into m_Records (the headers; the rows of a block are
    // decoded when first asked for); false when it was not read whole.
    bool ReadArxiv(ArxivRead *status = nullptr);
    // The rows of record i, decoded now if they were not yet.
    const TableRows &recordRows(int i);
    // Rewrites arxiv10.xml from the blocks (previous file kept as
    // arxiv10.bak); false, after telling the user, when it failed.
    bool SaveDelArxiv(const QVector<ResPoter> &blocks);

    // Reads the archive again and shows it (the ticks cleared): after the
    // file was replaced or merged into.
    void reloadArchive();

    // The object the window belongs to.
    QString objectNpes() const { return m_Npes; }
    QString objectNres() const { return m_Nres; }
    // Whether block b belongs to period row i (1..13) of the window.
    bool matches(const RaionPot &b, int i) const;

    QPointer<QWidget> m_pDlgPES;  // the opener at enterprise level
    QPointer<QWidget> m_pDlgRES;  // the opener at district level
    TableRows m_Rows;
    QStringList m_Months;
    QString m_Year;
    QVector<RaionPot> m_Records;
    int m_iPES = 1;

private slots:
    void slot_showArxiv();
    void slot_showPower();
    void slot_showExcel();
    void slot_delRow();
    void slot_EraseArxiv();
    void slot_MetodComboChanged(int row);

private:
    void refreshTable();
    // Marks the blocks of the ticked periods; period gets the period line
    // (periodCaption), captions the condition texts of each block. Returns
    // the number of marked blocks.
    int markTicked(QString *period, QString *captions);
    // Marks the blocks of the ticked periods to be added up, each period
    // once, with the period line and the condition texts of the blocks
    // taken; false, after telling the user why, when nothing is ticked or
    // the ticked periods cannot be added up (the year with its months).
    bool markForSum(QString *period, QString *captions);
    // Result rows of the marked blocks, added up by id.
    TableRows combineMarked();
    // Records of the blocks read: the rows held by a record of the same
    // digest are kept, the others decoded when asked for from data.
    QVector<RaionPot> recordsOf(const QVector<ArxivBlock> &blocks) const;
    // Reads the archive again before a deletion into m_Records, for marking
    // (rows decoded only for blocks changed or added meanwhile). False
    // (after telling the user) when the file could not be read whole.
    bool rereadForDeletion();
    // removed: what the notice names ("январь – февраль 2025 года")
    bool removeMarked(const QString &removed);

    QString m_Npes, m_Nres;  // the window's object, fixed at construction
    // Records of the last reading for a deletion that the window had not
    // shown (added or changed in the file since it read it).
    QSet<int> m_Unseen;
    QByteArray m_Bytes;  // the archive as last read: the rows not decoded yet
    WindowBinding m_Binding{this};
};
