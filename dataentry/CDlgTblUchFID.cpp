/*
 * Shows the sections of one feeder in a table and edits the current one through a side panel. The
 * constructor stores the voltage and calls LoadVtv, which reads the rows and both brand books,
 * connects the panel's fields and makes the first row current. From then on showCurrentRow fills
 * the panel from a row with signals blocked, while a change made by the user runs a slot that
 * writes the matching cell with setCell. The table therefore holds the data and the panel only
 * mirrors one row of it. Loading and addSection both append to m_RowShow, so that it keeps one
 * entry for each row.
 */
#include "CDlgTblUchFID.h"

#include "DSBDelegate.h"
#include "ReportFiles.h"
#include "SectionFlags.h"
#include "SectionCheck.h"
#include "UiSeam.h"
#include "ViewOnly.h"

#include "Katalog.h"
#include "WindowPlace.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

CDlgTblUchFID::CDlgTblUchFID(QWidget *parent, QWidget **opener)
    : CSectionTable(parent), m_ppOpener(opener)
{
    setSectionColumns({colName, colNyzln, colNyzlk, colKey, colTipEl, colPodkt});
    m_FindRow = 0;
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // rows added or deleted in a copy that only looks could never be saved
    viewOnlyWrites({AddButton, AddTrans, CopyButton, DelButton});
    placeWindow(this, parent);
    connect(FindButton, &QPushButton::clicked, this, &CDlgTblUchFID::slot_Find);
    connect(LineFind, &QLineEdit::returnPressed, this, &CDlgTblUchFID::slot_Find);  // Enter searches
    connect(DelButton, &QPushButton::clicked, this, &CDlgTblUchFID::slot_delRow);
    connect(AddButton, &QPushButton::clicked, this, &CDlgTblUchFID::slot_addRow);
    connect(AddTrans, &QPushButton::clicked, this, &CDlgTblUchFID::slot_addTrans);
    connect(CopyButton, &QPushButton::clicked, this, &CDlgTblUchFID::slot_copyRow);
    connect(LinesShow, &QCheckBox::clicked, this, &CDlgTblUchFID::slot_LinesShow);
    connect(TransfShow, &QCheckBox::clicked, this, &CDlgTblUchFID::slot_TransfShow);
    connect(SaveButton, &QPushButton::clicked, this, &CDlgTblUchFID::slot_saveVtv);
    m_sUNOM = QString::number(UNOM, 'f', 0);
    // Must be set before LoadVtv: filling the panel for the first row already calls brandList,
    // which compares the transformers' voltages with it.
    m_Unom = UNOM;
    LoadVtv();
    tableWgt->verticalHeader()->hide();
    m_TypeCol = colTipEl;
}

CDlgTblUchFID::~CDlgTblUchFID()
{
    // The opener may have put another window into its pointer by now, so it is cleared only while
    // it still names this one.
    if (m_ppOpener && *m_ppOpener == this)
        *m_ppOpener = nullptr;
}

void CDlgTblUchFID::LoadVtv()
{
    // The keys are copied from the current object, so later changes of NPES and the others do not
    // reach this window. Their order is that of table columns 0 to 3, which addSection relies on.
    m_Keys = QStringList{NPES, NRES, NZP, NFID};
    initTable(tableWgt, "uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid");
    setOwnerKeys(m_Keys);
    setWindowTitle("Информация об участках фидера " + ownerTitle());
    setHeaderTexts({"npes", "nres", "nzp", "nfid", "Комментарий-1", "Комментарий-2", "Начало",
                    "Конец", "Тип", "Элемент", "Длина", "Тип нагрузки", "Нагрузка", "Tg ТП",
                    "График", "На балансе", "Учет ВН", "Откл", "Откл НН", "Инд tg",
                    "Инд график", "Key"},
                   {{colNyzln, "Номер начала ветви"}, {colNyzlk, "Номер конца ветви"}});
    setRowIdentity(colKey);
    loadTable();
    for (int r = 0; r < tableWgt->rowCount(); ++r)
        m_RowShow << 1;
    // The books are needed before addSection below, which takes the new line's brand from them.
    LoadKatLinTR();
    // A feeder without sections starts with one line. m_Loaded is still false here, so addSection
    // appends the row and returns before it selects anything.
    if (tableWgt->rowCount() == 0)
        addSection(false);
    takeShownRows();  // the first new line is no edit

    // The remaining columns are hidden, not removed: the panel reads and writes their cells by the
    // same column numbers.
    for (int c = 0; c < tableWgt->columnCount(); ++c)
        tableWgt->setColumnHidden(c, !(c == colName || c == colName1 || c == colNyzln
                                       || c == colNyzlk || c == colKodEl));
    tableWgt->resizeColumnsToContents();
    // long comments are cut (their whole text is the cell's tooltip) so
    // that the nodes and the element stay in view
    for (int c : {colName, colName1})
        tableWgt->setColumnWidth(c, qMin(tableWgt->columnWidth(c), 240));

    connect(Markacombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDlgTblUchFID::slot_MarkaChanged);
    connect(DlinaSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CDlgTblUchFID::slot_DlinaSpinChanged);
    connect(EnerSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CDlgTblUchFID::slot_EnerSpinChanged);
    connect(TgSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CDlgTblUchFID::slot_TgSpinChanged);
    connect(spinGraf, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CDlgTblUchFID::slot_spinGrafChanged);
    connect(checkOtklVN, &QCheckBox::stateChanged, this, &CDlgTblUchFID::slot_OtklVNChanged);
    connect(checkOtklNN, &QCheckBox::stateChanged, this, &CDlgTblUchFID::slot_OtklNNChanged);
    connect(checkTG, &QCheckBox::stateChanged, this, &CDlgTblUchFID::slot_TgChanged);
    connect(checkGraf, &QCheckBox::stateChanged, this, &CDlgTblUchFID::slot_GrafChanged);
    connect(checkUchetVN, &QCheckBox::stateChanged, this, &CDlgTblUchFID::slot_UchetVNChanged);
    connect(checkBalance, &QCheckBox::stateChanged, this, &CDlgTblUchFID::slot_BalanceChanged);
    // A radio button sends clicked when it is clicked, not when setChecked is called, so
    // showCurrentRow can set these three without a blocker and without writing a load kind.
    connect(radioENER, &QRadioButton::clicked, this, &CDlgTblUchFID::slot_radioENERChanged);
    connect(radioKZ, &QRadioButton::clicked, this, &CDlgTblUchFID::slot_radioKZChanged);
    connect(radioProp, &QRadioButton::clicked, this, &CDlgTblUchFID::slot_radioPropChanged);

    // One delegate serves both node columns: whole numbers from 0 to 99999999 in steps of 1.
    auto *nodes = new DSBDelegate(0, 99999999, 1, 0, this);
    tableWgt->setItemDelegateForColumn(colNyzln, nodes);
    tableWgt->setItemDelegateForColumn(colNyzlk, nodes);
    // From here on addSection also selects the row it appends.
    m_Loaded = true;
    // the panel shows the current row, the first one to begin with
    if (tableWgt->rowCount() > 0)
        tableWgt->selectRow(0);
    followCurrentRow();
}

// Each book row holds the two attributes named in its list, in that order: the brand's name is
// cell 0, and for a transformer cell 1 is its voltage.
void CDlgTblUchFID::LoadKatLinTR()
{
    m_KatLin = ReadShablonXML("kat_lin", m_attrKatLin, "Wire");
    m_KatTr = ReadShablonXML("kat_tr", m_attrKatTr, "Trans");
}

void CDlgTblUchFID::booksWritten()
{
    // The books must be read first, since showing the row builds the brand list from them. The
    // row's own brand survives even if it has left the book, because showCurrentRow adds it as an
    // extra entry.
    LoadKatLinTR();
    // the panel's list is made again for its row
    showCurrentRow(panelRow());
}

namespace {
// Shows a stored text in a number field: the number whole, or the text where
// the field cannot hold it; the row keeps its text (signals are blocked
// while a row is shown).
template <typename Box>
void showValue(Box *box, const QString &stored)
{
    const QSignalBlocker quiet(box);
    box->showStored(stored);
}
} // namespace

// Brands come in book order, and addSection takes the first one as the default. Wires are offered
// for every voltage; transformers only where calc::inVoltageBand accepts their voltage for m_Unom.
// The list can be empty.
QStringList CDlgTblUchFID::brandList(bool transformer) const
{
    QStringList brands;
    if (transformer) {
        for (const QStringList &k : qAsConst(m_KatTr))
            if (calc::inVoltageBand(calc::num(k.value(1)), m_Unom))
                brands << k.value(0);
    } else {
        for (const QStringList &k : qAsConst(m_KatLin))
            brands << k.value(0);
    }
    return brands;
}

void CDlgTblUchFID::slot_RowChanged(int row, int)
{
    makeCurrent(row);
}

// Fills the panel from the cells of the row, choosing the transformer or the line layout by
// tip_el. The blockers last until the method returns, so none of the values set on the way is
// written back. Rows outside the table, -1 among them, empty the panel.
void CDlgTblUchFID::showCurrentRow(int row)
{
    if (row < 0 || row >= tableWgt->rowCount()) {
        clearPanel();
        return;
    }
    // showing a row writes nothing into it: only the user's changes do
    const QSignalBlocker b1(Markacombo), b2(DlinaSpin), b3(EnerSpin), b4(TgSpin), b5(spinGraf),
        b6(checkOtklVN), b7(checkOtklNN), b8(checkTG), b9(checkGraf), b10(checkUchetVN),
        b11(checkBalance);
    groupBox_2->setEnabled(true);
    // With signals on, emptying and refilling the list would run slot_MarkaChanged and replace the
    // row's brand with whatever entry was current in between.
    Markacombo->clear();
    // every flag and the load kind as the calculation reads them
    checkOtklVN->setChecked(flagSet(row, colPodkt));
    // Hidden first for both layouts; the transformer branch shows them again where their boxes are
    // ticked.
    TgSpin->hide();
    spinGraf->hide();
    // Only type 2 gets the transformer layout; any other number is shown as a line.
    const bool transformer = checkInt(cell(row, colTipEl)) == 2;
    if (transformer) {
        checkUchetVN->setChecked(flagSet(row, colUchetTop));
        checkOtklNN->setChecked(flagSet(row, colPodkn));
        checkTG->setChecked(flagSet(row, colIndTg));
        checkGraf->setChecked(flagSet(row, colIndGraf));
        // below 1 is proportional, 2 the load factor, 3 proportional,
        // 1 and every other number an energy
        const int kind = calc::integer(cell(row, colTipNagr));
        if (kind == 2)
            radioKZ->setChecked(true);
        else if (kind < 1 || kind == 3)
            radioProp->setChecked(true);
        else
            radioENER->setChecked(true);
        // Sets the range before the value is shown. In the other order a stored 350 could be cut
        // to 1 by a 0 to 1 range left from the row shown before. With false nothing is written.
        applyLoadKind(false);
        showValue(EnerSpin, cell(row, colNagr));
        // A transformer has no length, so the hidden field drops the one left from the line shown
        // before.
        showValue(DlinaSpin, QStringLiteral("0"));
        DlinaSpin->hide();
        label_3->hide();
        checkOtklVN->setText("Отключен на стороне ВН");
        checkOtklNN->show();
        checkGraf->show();
        NagrBox->show();
        // the row's own values also while hidden: ticking the box shows them
        showValue(TgSpin, cell(row, colTgTp));
        showValue(spinGraf, cell(row, colTipGraf));
        TgSpin->setVisible(checkTG->isChecked());
        spinGraf->setVisible(checkGraf->isChecked());
        groupBox_3->show();
    } else {
        showValue(DlinaSpin, cell(row, colDl));
        DlinaSpin->show();
        label_3->show();
        checkOtklVN->setText("Отключена");
        checkOtklNN->hide();
        NagrBox->hide();
        groupBox_3->hide();
    }
    QStringList sorted = brandList(transformer);
    sorted.sort();
    Markacombo->addItems(sorted);
    // a brand the list does not hold is kept and shown as an extra entry
    const QString brand = cell(row, colKodEl);
    // Compared exactly with the sorted list. A brand missing from it goes in at index 0, and that
    // index is made current; otherwise the panel would show a brand the row does not have.
    int index = sorted.indexOf(brand);
    if (index < 0) {
        Markacombo->insertItem(0, brand);
        Markacombo->setItemData(0, "Марки нет в справочнике для этого напряжения",
                                Qt::ToolTipRole);
        index = 0;
    }
    Markacombo->setCurrentIndex(index);
    checkBalance->setChecked(flagSet(row, colKbal));
}

bool CDlgTblUchFID::flagSet(int row, int col) const
{
    return sectionFlagSet(attrUchFid.value(col), cell(row, col));
}

// Sets the energy field's range, step and label for the chosen radio button. showCurrentRow calls
// it with write false, NagrBoxChanged with write true. In the proportional kind the field is
// hidden and the nagr cell keeps its value, so going back to another kind finds it again.
void CDlgTblUchFID::applyLoadKind(bool write)
{
    // a kind chosen by the user shows the row's value within its own range
    // (as stored where it cannot hold it): what the field shows is the cell
    const int row = panelRow();
    if (radioENER->isChecked()) {
        if (write)
            setCell(colTipNagr, "1");
        EnerSpin->show();
        EnerSpin->setRange(-999999, 999999);
        EnerSpin->setSingleStep(10);
        if (write && row >= 0)
            showValue(EnerSpin, cell(row, colNagr));
        label->setText("Энергия, тыс. кВт.ч");
    } else if (radioKZ->isChecked()) {
        if (write) {
            // With an energy of 350 in the field, setValue(0.5) runs slot_EnerSpinChanged and the
            // nagr cell becomes 0.5 as well. This has to precede setRange(0, 1), which would
            // otherwise cut 350 to 1, a full load. A value already within 0 to 1 is kept.
            setCell(colTipNagr, "2");
            if (EnerSpin->number() < 0 || EnerSpin->number() > 1)
                EnerSpin->setValue(0.5);
        }
        EnerSpin->show();
        EnerSpin->setRange(0, 1);
        EnerSpin->setSingleStep(0.05);
        if (write && row >= 0)
            showValue(EnerSpin, cell(row, colNagr));
        label->setText("Коэффициент загрузки");
    } else {
        if (write)
            setCell(colTipNagr, "3");
        EnerSpin->hide();
        label->setText("");
    }
}

void CDlgTblUchFID::NagrBoxChanged()
{
    applyLoadKind(true);
}

void CDlgTblUchFID::slot_MarkaChanged(int)
{
    setCell(colKodEl, Markacombo->currentText());
}

// a field showing a stored value with more decimals writes them all
void CDlgTblUchFID::slot_DlinaSpinChanged(double)
{
    setCell(colDl, DlinaSpin->fixedText(3));
}

void CDlgTblUchFID::slot_EnerSpinChanged(double)
{
    setCell(colNagr, EnerSpin->fixedText(3));
}

void CDlgTblUchFID::slot_TgSpinChanged(double)
{
    setCell(colTgTp, TgSpin->fixedText(2));
}

void CDlgTblUchFID::slot_spinGrafChanged(int v)
{
    setCell(colTipGraf, QString::number(v));
}

static QString flag(int state)
{
    // A partly checked box counts as not set.
    return state == Qt::Checked ? "1" : "0";
}

// One box serves both layouts: podkt is the switch-off of a line and that of a transformer's high
// side, and only the caption differs.
void CDlgTblUchFID::slot_OtklVNChanged(int s) { setCell(colPodkt, flag(s)); }
void CDlgTblUchFID::slot_OtklNNChanged(int s) { setCell(colPodkn, flag(s)); }
void CDlgTblUchFID::slot_UchetVNChanged(int s) { setCell(colUchetTop, flag(s)); }
void CDlgTblUchFID::slot_BalanceChanged(int s) { setCell(colKbal, flag(s)); }

void CDlgTblUchFID::slot_TgChanged(int s)
{
    // Only the flag is written; unticking hides the field and leaves the value in tg_tp, so
    // ticking again shows it.
    setCell(colIndTg, flag(s));
    TgSpin->setVisible(s == Qt::Checked);
}

void CDlgTblUchFID::slot_GrafChanged(int s)
{
    setCell(colIndGraf, flag(s));
    spinGraf->setVisible(s == Qt::Checked);
}

void CDlgTblUchFID::slot_radioENERChanged() { NagrBoxChanged(); }
void CDlgTblUchFID::slot_radioKZChanged() { NagrBoxChanged(); }
void CDlgTblUchFID::slot_radioPropChanged() { NagrBoxChanged(); }

// Appends a section filled with "0" except for the cells set below. A transformer starts with the
// proportional load kind 3, a line with length 1.
void CDlgTblUchFID::addSection(bool transformer)
{
    QStringList v;
    for (int c = 0; c < attrUchFid.size(); ++c)
        v << "0";
    for (int c = 0; c < 4; ++c)
        v[c] = m_Keys.value(c);
    v[colName] = transformer ? "Новый трансформатор" : "Новая линия";
    v[colName1] = "";
    v[colTipEl] = transformer ? "2" : "1";
    if (transformer)
        v[colTipNagr] = "3";
    else
        v[colDl] = "1.";
    // The first brand in book order, or an empty text when the book offers none.
    v[colKodEl] = brandList(transformer).value(0);
    // hung at the selected section, with a new node of its own
    const QPair<QString, QString> nodes = newSectionNodes(!transformer);
    v[colNyzln] = nodes.first;
    v[colNyzlk] = nodes.second;
    const int row = appendRow(v);
    m_RowShow << 1;
    if (!m_Loaded)
        return;  // the panel is filled once loading is done
    selectRowAndFocus(row, colName);  // current: the panel shows it
}

void CDlgTblUchFID::slot_addRow() { addSection(false); }
void CDlgTblUchFID::slot_addTrans() { addSection(true); }

void CDlgTblUchFID::slot_delRow()
{
    deleteCurrentSection();
}

void CDlgTblUchFID::typeFilter(bool on, int type)
{
    filterSections(on, [this, type](int r) { return checkInt(cell(r, m_TypeCol)) == type; });
}

void CDlgTblUchFID::clearPanel()
{
    // no row: the panel shows nothing and writes nothing
    const QSignalBlocker b1(Markacombo), b2(DlinaSpin), b3(checkOtklVN), b4(checkBalance);
    Markacombo->clear();
    showValue(DlinaSpin, QStringLiteral("0"));
    checkOtklVN->setChecked(false);
    checkBalance->setChecked(false);
    NagrBox->hide();
    groupBox_3->hide();
    // showCurrentRow enables the box again as soon as there is a row to show.
    groupBox_2->setEnabled(false);
}

// The two filters exclude each other. setChecked sends no clicked, so unticking the other box does
// not run its slot and the filter is applied once, with the state of this box.
void CDlgTblUchFID::slot_LinesShow()
{
    if (LinesShow->isChecked())
        TransfShow->setChecked(false);
    typeFilter(LinesShow->isChecked(), 1);
}

void CDlgTblUchFID::slot_TransfShow()
{
    if (TransfShow->isChecked())
        LinesShow->setChecked(false);
    typeFilter(TransfShow->isChecked(), 2);
}

void CDlgTblUchFID::slot_Find()
{
    // Both comments and both node numbers are searched, which are the shown columns apart from the
    // brand.
    findNext(LineFind->text(), QList<int>{colName, colName1, colNyzln, colNyzlk});
}

