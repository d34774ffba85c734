/*
 * Gives section tables their numbering, copying, deletion, filtering and checked save on top of
 * CTableDialog. A subclass names the columns with setSectionColumns and the owner in m_Keys; the
 * numbering and the topology check read cells through them. New keys and nodes come from
 * nextNumber, which looks at this table and at the numbers in use elsewhere. Saving runs the check
 * first, then the question, then CalcNewId, and at last the base class's saveTable.
 */
#include "CSectionTable.h"

#include "SectionCheck.h"
#include "UiSeam.h"

#include <QTableWidget>

CSectionTable::CSectionTable(QWidget *parent) : CTableDialog(parent) {}

bool CSectionTable::ChecK()
{
    return checkTableSections(table(), m_Cols.start, m_Cols.end, m_Cols.type, m_Cols.off,
                              m_Cols.type >= 0);
}

qint64 CSectionTable::topNumber(NumberKind kind, const QStringList &owner) const
{
    // Numbers count per owner, so a question about another owner gets 0, as does one about
    // objects, which this table does not number.
    if (owner != m_Keys || kind == NumberKind::Object)
        return 0;
    int m = 0;
    for (int r = 0; r < table()->rowCount(); ++r)
        m = kind == NumberKind::Section
                ? qMax(m, checkInt(cell(r, m_Cols.key)))
                : qMax(m, qMax(checkInt(cell(r, m_Cols.start)), checkInt(cell(r, m_Cols.end))));
    return m;
}

// If the highest key here is 7 the table proposes 8; if nextFreeNumber answers 12, the result is
// 12.
int CSectionTable::nextNumber(NumberKind kind) const
{
    // past the owner's stored numbers and those of every open window of it
    return int(qMax<qint64>(topNumber(kind, m_Keys) + 1, nextFreeNumber(kind, m_Keys)));
}

void CSectionTable::CalcMaxIN()
{
    m_MaxIN = nextNumber(NumberKind::Node);
}

QPair<QString, QString> CSectionTable::newSectionNodes(bool head)
{
    const bool empty = table()->rowCount() == 0;
    CalcMaxIN();
    if (empty && head)
        return {"0", "1"};
    const int at = currentDataRow();
    const bool transformer = at >= 0 && m_Cols.type >= 0 && checkInt(cell(at, m_Cols.type)) == 2;
    const QString node =
        at < 0 ? QString() : cell(at, transformer ? m_Cols.start : m_Cols.end).trimmed();
    if (!node.isEmpty())
        return {node, QString::number(m_MaxIN)};
    return {QString::number(m_MaxIN), QString::number(m_MaxIN + 1)};
}

void CSectionTable::CalcNewId()
{
    // The free number is looked up once and then counted up, so several unnumbered rows get
    // different keys.
    m_MaxId = nextNumber(NumberKind::Section);
    for (int r = 0; r < table()->rowCount(); ++r)
        if (checkInt(cell(r, m_Cols.key)) == 0)
            table()->item(r, m_Cols.key)->setText(QString::number(m_MaxId++));
}

void CSectionTable::slot_copyRow()
{
    const int r = currentDataRow();
    if (r < 0)
        return;
    const QStringList v = rowValues(r);
    // The item pointer stays valid when sorting comes back on at the end of the block and moves
    // the row; the row number would not.
    QTableWidgetItem *anchor = nullptr;
    {
        SortingOff off(table());
        const int row = table()->rowCount();
        table()->insertRow(row);
        fillRow(row, v);
        markNewRow(row);
        // The copied cells still hold the source's key, so a fresh one replaces it before the row
        // can be sorted or saved.
        m_MaxId = nextNumber(NumberKind::Section);
        table()->item(row, m_Cols.key)->setText(QString::number(m_MaxId));
        anchor = table()->item(row, 0);
    }
    m_RowShow << 1;
    selectRowAndFocus(table()->row(anchor), m_Cols.name);
}

QString CSectionTable::deleteQuestion(int row) const
{
    const bool transformer = m_Cols.type >= 0 && cell(row, m_Cols.type).trimmed() == "2";
    return QString(transformer ? "Удалить трансформатор " : "Удалить участок ")
           + quotedName(cell(row, m_Cols.name)) + " (узлы " + cell(row, m_Cols.start) + " – "
           + cell(row, m_Cols.end) + ")?";
}

bool CSectionTable::deleteCurrentSection()
{
    const int r = currentDataRow();
    if (r < 0)
        return false;
    // MsgBox returns true when the user declines, here and in the other questions.
    if (MsgBox(deleteQuestion(r), "Удаление"))
        return false;
    if (r < m_RowShow.size())
        m_RowShow.removeAt(r);
    // the row in view that takes its place becomes current, else the one above
    int next = r + 1;
    while (next < table()->rowCount() && table()->isRowHidden(next))
        ++next;
    if (next >= table()->rowCount())
        for (next = r - 1; next >= 0 && table()->isRowHidden(next);)
            --next;
    // The neighbour becomes current while row r still exists. Its index then shifts with the
    // removal, and the panel is refreshed afterwards from the final position.
    if (next >= 0)
        makeCurrent(next);
    table()->removeRow(r);
    showCurrentRowAgain();
    return true;
}

void CSectionTable::filterSections(bool on, const std::function<bool(int)> &shows)
{
    if (!on) {
        ShowALL();
    } else {
        // The flags are indexed by table row, and Filter hides the rows whose flag is not 1.
        m_RowShow.clear();
        for (int r = 0; r < table()->rowCount(); ++r)
            m_RowShow << (shows(r) ? 1 : 0);
        Filter();
    }
    showCurrentRowAgain();
}

void CSectionTable::slot_saveVtv()
{
    saveSections(true);
}

bool CSectionTable::saveForClose()
{
    return saveSections(false);
}

bool CSectionTable::saveSections(bool ask)
{
    // a copy that may not write says so once, before the check writes its log
    // and asks
    if (!binding().folderWritable())
        return false;
    if (ChecK()) {
        // after the error list saving is a choice, also when closing
        ShowWarning("Предупреждение", "В информации об участках фидера есть ошибки");
        if (MsgBox(saveDespiteErrorsQuestion(), "Сохранение"))
            return false;
    } else if (ask && MsgBox("Сохранить изменения?", "Сохранение")) {
        return false;
    }
    // Keys are given out after the user has agreed, so a cancelled save leaves new rows
    // unnumbered. The question has been settled by now, hence the false passed to saveTable.
    CalcNewId();
    return saveTable(false);
}

QString CSectionTable::saveDespiteErrorsQuestion()
{
    return "Сохранить, несмотря на ошибки?\n\nУчастки будут записаны как есть; расчет учтет "
           "только участки, связанные с головным участком, и назовет ошибки схемы в своем "
           "журнале.";
}
