#include "CDlgTblUch04.h"

#include "DSBDelegate.h"
#include "ReportFiles.h"
#include "SectionCheck.h"
#include "TableFile.h"
#include "UiSeam.h"
#include "WindowPlace.h"

#include <QFile>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {
Line04EditorFactory &editorFactory()
{
    static Line04EditorFactory f;
    return f;
}

// Nominal voltage of the supply centre of these keys; UNOM when it has no row.
double supplyCentreUnom(const QStringList &keys)
{
    if (!QFile::exists(Lorva_PATH + "zentr.xml"))
        return UNOM;
    for (const QStringList &row :
         ReadOwnerRows("zentr", {"npes", "nres", "nzp", "unom"}, "ZP", keys.mid(0, 3)))
        if (row.mid(0, 3) == keys.mid(0, 3)) {
            bool ok = false;
            const double u = row[3].trimmed().toDouble(&ok);
            return ok ? u : 0;
        }
    return UNOM;
}
// Name of the feeder of these keys as fider.xml holds it.
QString feederName(const QStringList &keys)
{
    if (!QFile::exists(Lorva_PATH + "fider.xml"))
        return QString();
    const QStringList owner = keys.mid(0, 4);
    for (const QStringList &row :
         ReadOwnerRows("fider", {"npes", "nres", "nzp", "nfid", "name"}, "FIDER", owner))
        if (row.mid(0, 4) == owner)
            return row.value(4);
    return QString();
}
}  // namespace

void setLine04SchemeEditorFactory(Line04EditorFactory factory)
{
    editorFactory() = std::move(factory);
}

CDlgTblUch04::CDlgTblUch04(QWidget *parent, const QStringList &keys, const QString &lineName)
    : CSectionTable(parent)
{
    m_Keys = keys.size() == 5 ? keys : QStringList{NPES, NRES, NZP, NFID, NLIN};
    setSectionColumns({colName, colNyzln, colNyzlk, colKey, -1, colOtkl});
    m_Names = pNameRas;
    m_FindRow = 0;
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    placeWindow(this, parent);
    connect(FindButton, &QPushButton::clicked, this, &CDlgTblUch04::slot_Find);
    connect(DelButton, &QPushButton::clicked, this, &CDlgTblUch04::slot_delRow);
    connect(AddButton, &QPushButton::clicked, this, &CDlgTblUch04::slot_addRow);
    connect(CopyButton, &QPushButton::clicked, this, &CDlgTblUch04::slot_copyRow);
    connect(F1Show, &QCheckBox::clicked, this, &CDlgTblUch04::slot_F1Show);
    connect(F2Show, &QCheckBox::clicked, this, &CDlgTblUch04::slot_F2Show);
    connect(SaveButton, &QPushButton::clicked, this, &CDlgTblUch04::slot_saveVtv);
    connect(SxemaEdit, &QPushButton::clicked, this, &CDlgTblUch04::slot_EditSx);
    connect(SxemaLin, &QPushButton::clicked, this, &CDlgTblUch04::slot_ShowSx);
    SxemaEdit->setEnabled(bool(editorFactory()));
    // the line's scheme is shown by the scheme editor; this button has no
    // view of its own
    SxemaLin->setEnabled(false);
    SxemaLin->setToolTip("Схема линии показывается в окне \"Редактор схемы\"");
    LoadVtv(lineName);
    tableWgt->verticalHeader()->hide();
}

QString CDlgTblUch04::lineTitle(const QString &line, const QString &feeder)
{
    return "Информация об участках линии 0,4 кВ «" + line + "» фидера «" + feeder + "»";
}

void CDlgTblUch04::LoadVtv(const QString &lineName)
{
    initTable(tableWgt, "uch_04", attrUch04, "UCH_04", "net10_uch_04");
    setOwnerKeys(m_Keys);
    if (!lineName.isEmpty())
        binding().setObject(m_Keys, lineName);
    // the window names its line and the line's feeder, as the tables name them
    QString line = binding().name().trimmed();
    if (line.isEmpty())
        line = "№ " + m_Keys.value(4);
    setWindowTitle(lineTitle(line, feederName(m_Keys)));
    setRowIdentity(colKey);
    setHeaderTexts({"npes", "nres", "nzp", "nfid", "nlin", "Название", "Начало", "Конец",
                    "Марка", "Марка 0", "Длина, м", "Тип", "Фаза А", "Фаза В", "Фаза С",
                    "Откл", "Key"},
                   {{colNyzln, "Номер начала участка"},
                    {colNyzlk, "Номер конца участка"},
                    {colKodEl, "Марка основного провода"},
                    {colKodEl0, "Марка нулевого провода"},
                    {colDl, "Длина участка, м"},
                    {colTipNagr, "Тип нагрузки"},
                    {colWa, "Нагрузка фазы А"},
                    {colWb, "Нагрузка фазы В"},
                    {colWc, "Нагрузка фазы С"}});
    loadTable();
    for (int r = 0; r < tableWgt->rowCount(); ++r)
        m_RowShow << 1;
    readBrands();
    if (tableWgt->rowCount() == 0)
        slot_addRow();
    takeShownRows();  // the first new section is no edit
    for (int c : {colKodEl, colKodEl0, colTipNagr, colOtkl, colKey})
        tableWgt->setColumnHidden(c, true);
    connect(tableWgt, &QTableWidget::cellClicked, this, &CDlgTblUch04::slot_RowChanged);
    tableWgt->resizeColumnsToContents();

    fillBrandLists();

    m_pLastItem = nullptr;
    connect(Markacombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDlgTblUch04::slot_MarkaChanged);
    connect(Markacombo_0, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDlgTblUch04::slot_Marka0Changed);
    if (tableWgt->rowCount() > 0)
        slot_RowChanged(0, 0);
    connect(radioENER, &QRadioButton::clicked, this, &CDlgTblUch04::slot_radioENERChanged);
    connect(radioVES, &QRadioButton::clicked, this, &CDlgTblUch04::slot_radioVESChanged);
    connect(checkOtklVN, &QCheckBox::stateChanged, this, &CDlgTblUch04::slot_OtklVNChanged);
    auto *whole = new DSBDelegate(0, 999999, 1, 0, this);
    for (int c : {colNyzln, colNyzlk, colDl, colWa, colWb, colWc})
        tableWgt->setItemDelegateForColumn(c, whole);
    m_Loaded = true;
}

void CDlgTblUch04::readBrands()
{
    m_KatLin = ReadShablonXML("kat_lin", m_attrKatLin, "Wire");
    m_KatLinNames.clear();
    for (const QStringList &k : qAsConst(m_KatLin))
        m_KatLinNames << k.value(0);
    m_KatLinNames.sort();
}

void CDlgTblUch04::fillBrandLists()
{
    // filling the lists writes nothing into a row
    const QSignalBlocker b1(Markacombo), b2(Markacombo_0);
    Markacombo->clear();
    Markacombo_0->clear();
    Markacombo->addItems(m_KatLinNames);
    Markacombo_0->addItems(m_KatLinNames);
}

void CDlgTblUch04::booksWritten()
{
    readBrands();
    fillBrandLists();
    const int row = panelRow();
    if (row >= 0)
        refresh(row, m_CurCol, true);
}

void CDlgTblUch04::slot_RowChanged(int row, int col)
{
    refresh(row, col, false);
}

void CDlgTblUch04::refresh(int row, int col, bool force)
{
    if (row < 0 || row >= tableWgt->rowCount())
        return;
    QTableWidgetItem *anchor = tableWgt->item(row, 0);
    if (!anchor) {
        anchor = new NumberSortItem;
        tableWgt->setItem(row, 0, anchor);
    }
    m_pCurItem = anchor;
    m_CurCol = col;
    if (anchor == m_pLastItem && !force)
        return;
    m_pLastItem = anchor;
    // showing a section writes nothing into it: only the user's changes do
    const QSignalBlocker b1(Markacombo), b2(Markacombo_0), b3(checkOtklVN);
    if (cell(row, colTipNagr) == "1")
        radioENER->setChecked(true);
    else
        radioVES->setChecked(true);
    checkOtklVN->setChecked(cell(row, colOtkl) == "1");
    struct Brand {
        QComboBox *box;
        int col;
    };
    for (const Brand &b : {Brand{Markacombo, colKodEl}, Brand{Markacombo_0, colKodEl0}}) {
        // a brand the book does not hold is kept and shown as an extra entry
        if (b.box->count() > m_KatLinNames.size())
            b.box->removeItem(0);
        const QString brand = cell(row, b.col);
        int index = b.box->findText(brand, Qt::MatchFixedString);
        if (index < 0) {
            b.box->insertItem(0, brand);
            b.box->setItemData(0, "Марки нет в справочнике", Qt::ToolTipRole);
            index = 0;
        }
        b.box->setCurrentIndex(index);
    }
}

void CDlgTblUch04::slot_MarkaChanged(int)
{
    setCell(colKodEl, Markacombo->currentText());
}

void CDlgTblUch04::slot_Marka0Changed(int)
{
    setCell(colKodEl0, Markacombo_0->currentText());
}

void CDlgTblUch04::slot_radioENERChanged()
{
    setCell(colTipNagr, radioENER->isChecked() ? "1" : "0");
}

void CDlgTblUch04::slot_radioVESChanged()
{
    setCell(colTipNagr, radioVES->isChecked() ? "0" : "1");
}

void CDlgTblUch04::slot_OtklVNChanged(int state)
{
    setCell(colOtkl, state == Qt::Checked ? "1" : "0");
}

void CDlgTblUch04::slot_addRow()
{
    const bool wasEmpty = tableWgt->rowCount() == 0;
    QStringList v;
    for (int c = 0; c < attrUch04.size(); ++c)
        v << QString();
    for (int c = 0; c < 5; ++c)
        v[c] = m_Keys.value(c);
    v[colName] = "Новая линия";
    v[colDl] = "100";
    v[colKodEl] = v[colKodEl0] = m_KatLinNames.value(0);
    CalcMaxIN();
    v[colNyzln] = wasEmpty ? QString("0") : QString::number(m_MaxIN);
    v[colNyzlk] = wasEmpty ? QString("1") : QString::number(m_MaxIN + 1);
    const int row = appendRow(v);
    m_RowShow << 1;
    if (!m_Loaded)
        return;  // the panel is filled once loading is done
    refresh(row, 0, false);
    selectRowAndFocus(row, colName);
}

void CDlgTblUch04::slot_delRow()
{
    if (!deleteCurrentSection([this] { m_pLastItem = nullptr; }))
        return;
    const int next = tableWgt->currentRow();
    if (next >= 0 && next < tableWgt->rowCount())
        refresh(next, 1, true);
}

void CDlgTblUch04::slot_Find()
{
    findNext(LineFind->text(), QList<int>{colName, colNyzln, colNyzlk});
}

void CDlgTblUch04::phaseFilter(bool on, int phases)
{
    filterSections(on, [this, phases](int r) {
        int loaded = 0;
        for (int c : {colWa, colWb, colWc}) {
            bool ok = false;
            const int v = cell(r, c).trimmed().toInt(&ok);
            if (ok && v != 0)
                ++loaded;
        }
        return loaded == phases;
    });
}

void CDlgTblUch04::slot_F1Show()
{
    if (F1Show->isChecked()) {
        const bool was = F2Show->blockSignals(true);
        F2Show->setChecked(false);
        F2Show->blockSignals(was);
    }
    phaseFilter(F1Show->isChecked(), 1);
}

void CDlgTblUch04::slot_F2Show()
{
    if (F2Show->isChecked()) {
        const bool was = F1Show->blockSignals(true);
        F1Show->setChecked(false);
        F1Show->blockSignals(was);
    }
    phaseFilter(F2Show->isChecked(), 2);
}

void CDlgTblUch04::slot_EditSx()
{
    if (!editorFactory())
        return;
    if (QWidget *w = editorFactory()(this, m_Keys, supplyCentreUnom(m_Keys), m_Names))
        w->show();
}

void CDlgTblUch04::reloadRows()
{
    CTableDialog::reloadRows();
    m_pLastItem = nullptr;
    if (tableWgt->rowCount() > 0)
        refresh(0, 0, true);
}
