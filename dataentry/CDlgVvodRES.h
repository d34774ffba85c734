#pragma once
// District data entry: the supply centres, feeders and transformers with a
// given energy of one district, the common coefficients of its 0.4 kV lines
// and the exchange of feeders and transformers with workbooks.
#include "Globals.h"
#include "TableSave.h"
#include "TableXml.h"
#include "ui_CDlgVvodRES.h"

#include <QDialog>
#include <QSet>

class QTableWidget;
class QTableWidgetItem;

class CDlgVvodRES : public QDialog, public Ui_CDlgVvodRES
{
    Q_OBJECT
public:
    // The district is the one named by NPES, NRES when the dialog is built;
    // the dialog keeps those keys.
    explicit CDlgVvodRES(QWidget *parent);
    ~CDlgVvodRES() override;

    bool LoadVtv();
    void ShowFider();
    void ShowTr();
    // Writes one coefficient into the 0.4 kV lines of the current supply
    // centre (of the district with checkBox); returns true when written.
    bool Save04(int column, double value);

    // True when a cell or row of the three tables differs from what was
    // loaded or last saved.
    bool hasUnsavedChanges() const;

    // The workbook files of the district.
    QString fidXlsxPath() const;
    QString tpXlsxPath() const;

    QWidget *m_pOwner = nullptr;
    TableRows m_RowsZP, m_RowsFid, m_RowsUch;
    int m_nRowFid = -1;
    bool m_bChangedZP = false;
    bool m_bChangedFid = false;
    bool m_bChangedTR = false;
    QString m_NZP, m_NFID, m_NameRES;

public slots:
    void slot_saveVtv();
    void slot_saveKZ();
    void slot_saveTG();
    void slot_saveDN();
    void slot_saveDR();
    void slot_ExportFid();
    void slot_ExportTP();
    void slot_ImportFid();
    void slot_ImportTP();
    void slot_ZPChanged(QTableWidgetItem *);
    void slot_FidChanged(QTableWidgetItem *);
    void slot_TRChanged(QTableWidgetItem *);
    void slot_RowChanged(int row, int col);
    void slot_FiderRowChanged(int row, int col);
    // Closing with unsaved changes asks: save, discard or cancel.
    void reject() override;

private:
    QString cell(QTableWidget *t, int row, const QStringList &attrs, const char *name) const;
    // Saves what the table changed since its snapshot onto a fresh read;
    // afterwards the table shows the file's rows and takes them as snapshot.
    SaveOutcome saveOne(QTableWidget *t, const TableShape &shape, TableRows &snapshot);
    // Saves the changed tables; "Данные сохранены" when all went well.
    bool saveAll();
    static RowEdits edits(const QTableWidget *t, const TableRows &snapshot);

    // A workbook column taken into the model and the range of its editor.
    struct ImportColumn {
        int part = 0;  // 0-based column of the workbook
        QString header;
        double min = 0, max = 0;
    };
    ImportColumn importColumn(const QTableWidget *t, const QStringList &attrs, const char *attr,
                              int part, const QString &header) const;
    // The data lines of a workbook ("v1;v2;...;"), trimmed; none after one
    // message when a line has the wrong number of cells or a checked value
    // is not a number within its editor's range.
    QStringList readWorkbook(const QString &path, int columns,
                             const QVector<ImportColumn> &checked);
    static bool unsaved(const QTableWidget *t, const TableRows &snapshot);
    bool ourDistrict(const QStringList &row) const;

    QString m_Npes, m_Nres;                 // the district of the dialog
    QSet<QString> m_LoadedZP, m_LoadedFid;  // "nzp" and "nzp,nfid" shown in the tables
    TableRows m_SnapZP, m_SnapFid, m_SnapUch;  // the tables' rows as loaded or saved
};
