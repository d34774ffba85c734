#pragma once
// What the two section tables, a feeder's (uch_fid) and a 0.4 kV line's
// (uch_04), share: the numbering of sections and nodes, copying and
// deleting a row, the row filters, the topology check and the save.
#include "CTableDialog.h"

#include <functional>

class CSectionTable : public CTableDialog
{
    Q_OBJECT
public:
    // Topology check of the rows; true when it has reported anything.
    bool ChecK();
    // The save question after the check has reported: what saving anyway means.
    static QString saveDespiteErrorsQuestion();

    int m_MaxIN = 0;  // the next free node number, as CalcMaxIN found it
    int m_MaxId = 0;  // the next free section key

public slots:
    void slot_saveVtv();
    // Appends a copy of the current row under a new key.
    void slot_copyRow();

protected:
    explicit CSectionTable(QWidget *parent);

    // The columns of the section's name, nodes and key; type is the element
    // type column (-1: lines only), off the switched-off flag.
    struct SectionColumns
    {
        int name = 0, start = -1, end = -1, key = -1, type = -1, off = -1;
    };
    void setSectionColumns(const SectionColumns &columns) { m_Cols = columns; }

    qint64 topNumber(NumberKind kind, const QStringList &owner) const override;
    // A section key or node number no stored row and no open window has.
    int nextNumber(NumberKind kind) const;
    void CalcMaxIN();
    // Start and end node of a section added now: from the end node of the
    // current section (beside a transformer: from its start node) to a new
    // node, so that it joins the network; without a current section from a
    // new node to the next one; in an empty table, with head, from 0 to 1.
    QPair<QString, QString> newSectionNodes(bool head);
    // Numbers the rows that have no key yet.
    void CalcNewId();

    // Asks deleteQuestion and removes the current row; the row that
    // becomes current is shown in the panel. True when removed.
    bool deleteCurrentSection();
    // "Удалить участок «Магистраль» (узлы 5 – 6)?", a transformer named so.
    QString deleteQuestion(int row) const override;
    // Shows only the rows for which shows is true; with on false, every row.
    // The panel then shows the current row when it is in view, else none.
    void filterSections(bool on, const std::function<bool(int row)> &shows);

    // Checks; after problems asks whether to save despite them, else with
    // ask whether to save; numbers new rows and saves.
    bool saveSections(bool ask);
    bool saveForClose() override;

    QStringList m_Keys;  // the owner's keys the window was built with

private:
    SectionColumns m_Cols;
};
