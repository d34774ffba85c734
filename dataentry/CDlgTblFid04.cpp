#include "CDlgTblFid04.h"

#include "CalcFid04.h"
#include "CDlgTblUch04.h"
#include "CommandReads.h"
#include "DSBDelegate.h"
#include "SectionCheck.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "UiSeam.h"
#include "ViewOnly.h"
#include "WindowPlace.h"

#include <QComboBox>
#include <QFile>
#include <QSignalBlocker>
#include <QHeaderView>
#include <QSet>
#include <QTableWidget>

CDlgTblFid04::CDlgTblFid04(QWidget *parent, QWidget **opener)
    : CTableDialog(parent), m_ppOpener(opener)
{
    m_FindRow = 0;
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // lines added, copied or deleted in a copy that only looks could never
    // be saved; the estimate writes its page
    viewOnlyWrites({AddButton, CopyButton, DelButton});
    placeWindow(this, parent);
    connect(Calc, &QPushButton::clicked, this, &CDlgTblFid04::slot_Calc);
    connect(DelButton, &QPushButton::clicked, this, &CDlgTblFid04::slot_delRow);
    connect(AddButton, &QPushButton::clicked, this, &CDlgTblFid04::slot_addRow);
    connect(CopyButton, &QPushButton::clicked, this, &CDlgTblFid04::slot_copyRow);
    connect(SaveButton, &QPushButton::clicked, this, &CDlgTblFid04::slot_saveFid04);
    connect(FindButton, &QPushButton::clicked, this, &CDlgTblFid04::slot_Find);
    connect(LineFind, &QLineEdit::returnPressed, this, &CDlgTblFid04::slot_Find);  // Enter searches
    connect(SxemaButton, &QPushButton::clicked, this, &CDlgTblFid04::slot_Sxema04);
    m_TipLin << "ВЛ380" << "КЛ380" << "ВЛ220" << "КЛ220";
    tableWgt->verticalHeader()->hide();
    LoadFid04();
    NLIN = "0";
    // a line renamed here: its open sections table names it so
    connect(tableWgt, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!m_pTblUch04 || it->column() != colNazv)
            return;
        if (cell(it->row(), colNlin) == m_pTblUch04->keys().value(4))
            m_pTblUch04->setLineName(it->text());
    });
}

CDlgTblFid04::~CDlgTblFid04()
{
    if (m_ppOpener && *m_ppOpener == this)
        *m_ppOpener = nullptr;
}

QComboBox *CDlgTblFid04::typeBox(int row) const
{
    return listBox(row, colTipLin);
}

namespace {
// the list position of a stored line type: "1".."3", everything else "4"
int typeIndex(const QString &code)
{
    return code == "1" ? 0 : code == "2" ? 1 : code == "3" ? 2 : 3;
}
} // namespace

QComboBox *CDlgTblFid04::makeTypeBox(int row)
{
    QTableWidgetItem *cell = tableWgt->item(row, colTipLin);
    if (!cell)
        tableWgt->setItem(row, colTipLin, cell = new NumberSortItem);
    auto *box = new QComboBox;
    box->addItems(m_TipLin);
    box->setCurrentIndex(typeIndex(cell->text()));
    // the cell keeps the stored code until the user chooses a type
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [cell](int i) { cell->setText(QString::number(i + 1)); });
    return box;
}

void CDlgTblFid04::LoadFid04()
{
    m_Keys = QStringList{NPES, NRES, NZP, NFID};
    initTable(tableWgt, "fider04", attrFid04, "FID04", "net10_Fid04");
    setOwnerKeys(m_Keys);
    setWindowTitle("Информация о линиях 0,4 кВ фидера " + ownerTitle());
    setListColumn(colTipLin, [this](int row) { return makeTypeBox(row); });
    setRowIdentity(colNlin);
    tableWgt->setColumnHidden(colNlin, true);
    setHeaderTexts({"npes", "nres", "nzp", "nfid", "nlin", "Название", "ТП", "Тип", "Кол-во",
                    "Дл. маг", "3ф.отв.", "1ф.отв.", "F маг.", "Dn", "Dp", "Кз", "tg φ",
                    "Энергия"},
                   {{colNomtp, "Номер ТП, к которому присоединены линии"},
                    {colTipLin, "Тип линии"},
                    {colKolVo, "Количество линий"},
                    {colDlina, "Длина магистрали, км"},
                    {colDlina3f, "Длина трехфазных ответвлений, км"},
                    {colDlina1f, "Длина однофазных ответвлений, км"},
                    {colFFaz, "Сечение магистрали, мм2"},
                    {colDn, "Доля потребления первых двух пролетов линии"},
                    {colDRasp, "доля электроэнергии, потребляемая на расстоянии 1-2 пролета от ТП"},
                    {colKZap, "Коэффициент заполнения графика суммарной нагрузки сети"},
                    {colTg, "средний коэффициент реактивной мощности"},
                    {colWp, "Отпуск электроэнергии в линии"}});
    loadTable();

    // a line without a number takes its position, unless another line of
    // the feeder already has that number
    QSet<int> used;
    int maxUsed = 0;
    for (int r = 0; r < tableWgt->rowCount(); ++r) {
        const int n = checkInt(tableWgt->item(r, colNlin)->text());
        if (n != 0) {
            used.insert(n);
            maxUsed = qMax(maxUsed, n);
        }
    }
    for (int r = 0; r < tableWgt->rowCount(); ++r) {
        QTableWidgetItem *it = tableWgt->item(r, colNlin);
        if (checkInt(it->text()) != 0)
            continue;
        int n = r + 1;
        if (used.contains(n))
            n = ++maxUsed;
        used.insert(n);
        maxUsed = qMax(maxUsed, n);
        it->setText(QString::number(n));
    }
    if (tableWgt->rowCount() == 0)
        slot_addRow();
    takeShownRows();  // numbering lines and the first new line are no edits

    auto *whole = new DSBDelegate(0, 999, 1, 0, this);
    // the lengths of a group of 0.4 kV lines, in km: up to 100 km, as a 10 kV
    // section (a stored longer one is shown and kept as stored)
    auto *length = new DSBDelegate(0, 99.999, 1, 3, this);
    auto *share = new DSBDelegate(0, 1, 0.05, 2, this);
    auto *energy = new DSBDelegate(-999999, 999999, 1, 3, this);
    for (int c : {colNomtp, colKolVo, colFFaz})
        tableWgt->setItemDelegateForColumn(c, whole);
    for (int c : {colDlina, colDlina3f, colDlina1f})
        tableWgt->setItemDelegateForColumn(c, length);
    for (int c : {colDn, colDRasp, colKZap, colTg})
        tableWgt->setItemDelegateForColumn(c, share);
    tableWgt->setItemDelegateForColumn(colWp, energy);
    tableWgt->resizeColumnsToContents();
    // the type lists are made later, for the rows in view: their column
    // takes the width of a list showing its longest entry
    QComboBox sample;
    sample.setFont(tableWgt->font());
    sample.addItems(m_TipLin);
    tableWgt->setColumnWidth(colTipLin,
                             qMax(tableWgt->columnWidth(colTipLin), sample.sizeHint().width()));
    if (tableWgt->rowCount() > 0)
        selectRowAndFocus(0, colNazv);
}

void CDlgTblFid04::CalcMaxIN()
{
    // a new line never takes the number of stored sections of the feeder
    int m = 0;
    for (int n : sectionLines().keys())
        m = qMax(m, n);
    // nor that of a stored line or of a line whose window is open
    m_MaxIN = int(qMax<qint64>(qMax<qint64>(m, topNumber(NumberKind::Object, m_Keys)) + 1,
                               nextFreeNumber(NumberKind::Object, m_Keys)));
}

qint64 CDlgTblFid04::topNumber(NumberKind kind, const QStringList &owner) const
{
    if (kind != NumberKind::Object || owner != m_Keys)
        return 0;
    int m = 0;
    for (int r = 0; r < tableWgt->rowCount(); ++r)
        if (const QTableWidgetItem *it = tableWgt->item(r, colNlin))
            m = qMax(m, checkInt(it->text()));
    return m;
}

QMap<int, int> CDlgTblFid04::sectionLines() const
{
    QMap<int, int> lines;
    if (!QFile::exists(Lorva_PATH + "uch_04.xml"))
        return lines;
    const TableRows rows = ReadOwnerRows("uch_04", attrUch04, "UCH_04", m_Keys);
    for (const QStringList &r : rows)
        if (r.mid(0, 4) == m_Keys)
            ++lines[checkInt(r.value(4))];
    return lines;
}

void CDlgTblFid04::slot_addRow()
{
    QStringList v;
    for (int c = 0; c < attrFid04.size(); ++c)
        v << "0";
    v[colNazv] = "Новая линия";
    v[colTipLin] = "1";
    for (int c = 0; c < 4; ++c)
        v[c] = m_Keys.value(c);
    CalcMaxIN();
    v[colNlin] = QString::number(m_MaxIN);
    appendRow(v);
}

void CDlgTblFid04::slot_copyRow()
{
    const int r = currentDataRow();
    if (r < 0)
        return;
    QStringList v = rowValues(r);
    CalcMaxIN();
    v[colNlin] = QString::number(m_MaxIN);
    const int row = appendRow(v);
    selectRowAndFocus(row, colNazv);
}

void CDlgTblFid04::slot_delRow()
{
    const int r = currentDataRow();
    if (r < 0)
        return;
    const int n = checkInt(cell(r, colNlin));
    // the line's sections go with it, those stored and those of its open
    // table; its windows close when the deletion is saved
    int count = n != 0 ? sectionLines().value(n) : 0;
    if (m_pTblUch04 && m_pTblUch04->keys() == m_Keys + QStringList{QString::number(n)})
        count = qMax(count, m_pTblUch04->tableWgt->rowCount());
    const QString question =
        count > 0 ? "Удалить линию «" + cell(r, colNazv) + "» и ее участки ("
                        + QString::number(count)
                        + ")? Участки будут удалены при сохранении таблицы линий."
                  : "Удалить линию " + quotedName(cell(r, colNazv)) + " (№ " + cell(r, colNlin) + ")?";
    if (MsgBox(question, "Удаление"))
        return;
    tableWgt->removeRow(r);
    if (r < tableWgt->rowCount())
        selectRowAndFocus(r);
    if (n != 0) {
        m_DeletedLines.insert(n);
        m_DropSections.insert(n);
    }
}

bool CDlgTblFid04::saveLines(bool ask)
{
    // a copy that may not write asks about no window of a deleted line
    if (!binding().folderWritable())
        return false;
    if (ask && MsgBox("Сохранить изменения?", "Сохранение"))
        return false;
    // the windows of the lines deleted here go first (each with unsaved
    // edits asks): nothing of them may be saved under a number given anew
    QSet<int> gone = m_DeletedLines;
    for (int r = 0; r < tableWgt->rowCount(); ++r)
        gone.remove(checkInt(cell(r, colNlin)));
    QVector<WindowBinding *> windows;
    for (int n : qAsConst(gone))
        windows += boundWindowsOf(m_Keys + QStringList{QString::number(n)});
    if (!windows.isEmpty() && !closeBoundWindows(windows))
        return false;
    if (!saveTable(false))
        return false;
    m_DeletedLines.clear();
    m_DropSections.clear();
    return true;
}

bool CDlgTblFid04::tablesSavedWith(QVector<TableEdits> *also)
{
    // the sections of the lines deleted, unless a line of that number is back
    QSet<int> drop = m_DropSections;
    for (int r = 0; r < tableWgt->rowCount(); ++r)
        drop.remove(checkInt(cell(r, colNlin)));
    if (drop.isEmpty() || !QFile::exists(Lorva_PATH + "uch_04.xml"))
        return true;
    TableRead status = TableRead::Missing;
    const TableRows rows = ReadOwnerRows("uch_04", attrUch04, "UCH_04", m_Keys, &status);
    if (status != TableRead::Complete) {
        ShowError("Ошибка", "Линии не сохранены: участки удаленных линий не удалось прочитать -"
                                + Lorva_PATH + "uch_04.xml");
        return false;
    }
    TableEdits sections;
    sections.table = TableShape::uch04();
    sections.fileOrder = true;
    for (const QStringList &row : rows)
        if (row.mid(0, 4) == m_Keys && drop.contains(checkInt(row.value(4))))
            sections.edits.snapshot.append(row);
    m_SectionsDropped.clear();
    if (sections.edits.snapshot.isEmpty())
        return true;
    for (int n : qAsConst(drop))
        m_SectionsDropped << n;
    also->append(sections);
    return true;
}

void CDlgTblFid04::savedWith(const QVector<TableEdits> &, const QVector<SaveResult> &)
{
    for (int n : qAsConst(m_SectionsDropped))
        TableEvents::announce("uch_04", m_Keys + QStringList{QString::number(n)}, this);
    m_SectionsDropped.clear();
}

bool CDlgTblFid04::saveForClose()
{
    return saveLines(false);
}

void CDlgTblFid04::updateRow(int row, const QStringList &values)
{
    CTableDialog::updateRow(row, values);
    if (auto *box = qobject_cast<QComboBox *>(tableWgt->cellWidget(row, colTipLin))) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(typeIndex(values.value(colTipLin)));
    }
}

void CDlgTblFid04::slot_Find()
{
    findNext(LineFind->text(), colNazv);
}

void CDlgTblFid04::slot_saveFid04()
{
    saveLines(true);
}

void CDlgTblFid04::slot_Calc()
{
    // the estimate reads the stored rows of this window's feeder; the keys
    // are put back however it ends; no page of rows not read whole
    CurrentObjectScope scope;
    CommandReads reads(QString::fromUtf8("Расчет потерь в сети 0,4 кВ"));
    NPES = m_Keys[0];
    NRES = m_Keys[1];
    NZP = m_Keys[2];
    delete new CalcFid04(m_Keys[3], 1, 0.0);
}

void CDlgTblFid04::slot_Sxema04()
{
    const int r = currentDataRow();
    if (r < 0) {
        ShowInfo("Информация", "Не выбран объект");
        return;
    }
    NLIN = tableWgt->item(r, colNlin) ? tableWgt->item(r, colNlin)->text() : QString();
    if (checkInt(NLIN) == 0) {
        ShowInfo("Информация", "Не выбран объект");
        return;
    }
    const QStringList keys = m_Keys + QStringList{NLIN};
    // the open sections table of another line goes first (asking about its
    // unsaved edits; "Отмена" keeps it in front)
    if (m_pTblUch04 && m_pTblUch04->keys() != keys && !m_pTblUch04->close()) {
        m_pTblUch04->raise();
        return;
    }
    if (!m_pTblUch04 || m_pTblUch04->keys() != keys)
        m_pTblUch04 = new CDlgTblUch04(this, keys, cell(r, colNazv));
    m_pTblUch04->show();
    m_pTblUch04->raise();
}
