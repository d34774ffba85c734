#pragma once
// Import of one district, with its supply centres, feeders, feeder sections
// and 0.4 kV lines, from a saved model file into the working model under a new
// enterprise "Импорт данных".
#include "Globals.h"
#include "TableFile.h"
#include "ui_CTreeImport10.h"

#include <QDialog>
#include <QHash>

class Lorva10;
class QStandardItemModel;

class CTreeImport10 : public QDialog, public Ui_CTreeImport10
{
    Q_OBJECT
public:
    // parent is the main window, whose m_pImport the destructor clears.
    explicit CTreeImport10(QWidget *parent = nullptr);
    ~CTreeImport10() override;

    // Reads the enterprises, districts, supply centres, feeders, feeder
    // sections and 0.4 kV lines of the model file and builds the tree. True
    // (after a warning, with an empty tree) when the file cannot be opened or
    // is damaged.
    bool LoadTables(QString file);
    // Enterprises and their districts of the file. Returns false.
    bool LoadTree();

    QStandardItemModel *itemModel() const { return m_pModel; }
    int currentLevel() const { return m_Level; }
    QString currentCode() const { return m_Code; }

private slots:
    void TreeView_currentChanged(const QModelIndex &current, const QModelIndex &previous);
    void slot_copyObj();
    void slot_addObj();

private:
    enum { FilePES, FileRES, FileZP, FileFID, FileUCH, FileFID04, FileCount };

    Lorva10 *m_pOwner = nullptr;
    TableFile m_File[FileCount];       // the file's tables, as byte ranges
    TableRows m_FileRows[FileCount];   // enterprises and districts, read
    // the copied district's rows taken, as rows of m_File: res, zentr,
    // fider, uch_fid, fider04 (checked, then carried as bytes)
    QVector<int> m_CopyIndex[FileCount - 1];
    QStandardItemModel *m_pModel = nullptr;
    int m_Level = 0;
    QString m_Code;
    QString m_CopyNpes, m_CopyNres, m_CopyName;
    QStringList m_TreeNotes;    // objects of the file the tree leaves out, and why
    QStringList m_CopySkipped;  // rows of the copied district not taken, and why
    TableFile m_Uch04;          // the 0.4 kV sections of the file, counted only

    // Checks the copied rows: false (after one message listing every refused
    // value) when a value or key cannot be taken; rows without their owner
    // are dropped and noted in m_CopySkipped.
    bool checkCopiedRows();
};
