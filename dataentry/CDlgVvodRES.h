#pragma once
// District data entry: the supply centres, feeders and transformers with a
// given energy of one district, the common coefficients of its 0.4 kV lines
// and the exchange of feeders and transformers with workbooks.
#include "Globals.h"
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

private:
    QString cell(QTableWidget *t, int row, const QStringList &attrs, const char *name) const;
    bool saveOne(QTableWidget *t, const QString &base, const QStringList &attrs,
                 const QString &rowElem, const QString &rootElem, TableRead readStatus,
                 bool (*loaded)(const CDlgVvodRES *, const QStringList &));
    static bool zpLoaded(const CDlgVvodRES *d, const QStringList &row);
    static bool fidLoaded(const CDlgVvodRES *d, const QStringList &row);
    static bool uchLoaded(const CDlgVvodRES *d, const QStringList &row);
    bool ourDistrict(const QStringList &row) const;

    QString m_Npes, m_Nres;                 // the district of the dialog
    TableRead m_ReadZP = TableRead::Missing, m_ReadFid = TableRead::Missing,
              m_ReadUch = TableRead::Missing;
    QSet<QString> m_LoadedZP, m_LoadedFid;  // "nzp" and "nzp,nfid" shown in the tables
};
