#pragma once
// District data entry: the supply centres, feeders and transformers with a
// given energy of one district, the common coefficients of its 0.4 kV lines
// and the exchange of feeders and transformers with workbooks.
//
// Each table is a view over a DistrictRowsModel holding all the district's
// rows of its model table; choosing a centre or a feeder shows that owner's
// rows, found through an index by owner.
#include "Globals.h"
#include "TableSave.h"
#include "TableXml.h"
#include "WindowBinding.h"
#include "ui_CDlgVvodRES.h"

#include <QDialog>
#include <QHash>
#include <QSet>

class DistrictRowsModel;
class QTableView;
struct XlsxRows;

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

    // True when a cell of the three tables differs from what was loaded or
    // last saved.
    bool hasUnsavedChanges() const;

    // The workbook files of the district.
    QString fidXlsxPath() const;
    QString tpXlsxPath() const;

    // The rows of the three tables: the district's centres and their feeders,
    // and of the feeders' sections the transformers with a given energy (the
    // rows shown, exported and imported), shown or not.
    DistrictRowsModel *modelZP() const { return m_ModelZP; }
    DistrictRowsModel *modelFid() const { return m_ModelFid; }
    DistrictRowsModel *modelTR() const { return m_ModelTR; }

    QWidget *m_pOwner = nullptr;
    int m_nRowFid = -1;  // shown row of the current feeder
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
    // A cell (held row, column) of a table changed.
    void slot_ZPChanged(int row, int col);
    void slot_FidChanged(int row, int col);
    void slot_TRChanged(int row, int col);
    // A click on a shown row of the centres / feeders.
    void slot_RowChanged(int row, int col);
    void slot_FiderRowChanged(int row, int col);
    // Closing with unsaved changes asks: save, discard or cancel.
    void reject() override;

private:
    // Saves the changed tables as one commit; "Данные сохранены" when all
    // went well.
    bool saveAll();
    // The held rows of each centre's feeders and each feeder's transformers
    // with a given energy, from the models' rows.
    void buildIndexes();

    // A workbook column taken into the model and the range of its editor.
    struct ImportColumn {
        int part = 0;  // 0-based column of the workbook
        QString header;
        double min = 0, max = 0;
    };
    ImportColumn importColumn(const QTableView *t, const DistrictRowsModel *m, const char *attr,
                              int part, const QString &header) const;
    // Reads a workbook of ours; shows why and returns false when it cannot
    // be read.
    bool readWorkbook(const QString &path, const QStringList &header, XlsxRows *out);
    // Checks the values of the rows to be taken against their editors;
    // shows them all and returns false when one is not a number in range.
    bool checkValues(const QString &path, const XlsxRows &x, const QVector<int> &rows,
                     const QVector<ImportColumn> &checked);
    // Takes the rows of a workbook whose keys (the cells at keyParts) name
    // held rows of the model (their cells at keyColumns): the cells at
    // targets get the workbook's values. With kind, only those held rows may
    // be named; a row naming another held row, or a row of the table that is
    // not held (others: the sorted textsHash of their key cells), is skipped
    // as one naming otherKind. Says what was taken and skipped, and names
    // each cell of the workbook's other columns (a name, a brand) that
    // differs from its row here: those columns are never taken.
    void importRows(const QString &path, const XlsxRows &x, DistrictRowsModel *m,
                    const QVector<int> &keyColumns, const QVector<int> &keyParts,
                    const QVector<QPair<int, int>> &targets, const QTableView *view,
                    const QStringList &header, const QString &what,
                    const QVector<int> *kind = nullptr, const QString &otherKind = QString(),
                    const QVector<quint64> *others = nullptr);
    // Asks before writing into an existing workbook (naming it and what
    // changes; "Нет" leaves it as it is), then collects the rows and writes
    // them, under the waiting window; the cells of numberColumns holding
    // numbers as number cells.
    void exportRows(const QString &path, const std::function<QVector<QStringList>()> &collect,
                    const QString &what, const QVector<int> &numberColumns);
    bool ourDistrict(const QStringList &row) const;
    // The greatest number of the kind under owner the dialog's rows hold.
    qint64 heldTop(NumberKind kind, const QStringList &owner) const;
    // How the save question names a row of a table.
    QString describeRow(const TableShape &shape, const QStringList &row) const;

    DistrictRowsModel *m_ModelZP = nullptr, *m_ModelFid = nullptr, *m_ModelTR = nullptr;
    QString m_Npes, m_Nres;                  // the district of the dialog
    QSet<QString> m_LoadedFid;               // "nzp,nfid" of the feeders held
    QHash<QString, QVector<int>> m_FidByZp;  // nzp -> held feeder rows
    QHash<QString, QVector<int>> m_TrByFid;  // "nzp,nfid" -> held transformer rows shown
    // the held feeders' other sections, not held: the sorted textsHash of
    // their npes, nres, nzp, nfid, nyzln, nyzlk (what a workbook row names them by)
    QVector<quint64> m_OtherSections;
    // bound to the district and to the centres, feeders and substations it holds
    WindowBinding m_Binding{this};
};
