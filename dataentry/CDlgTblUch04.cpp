#include "CDlgTblUch04.h"

#include "DSBDelegate.h"
#include "Katalog.h"
#include "ReportFiles.h"
#include "SectionFlags.h"
#include "SectionCheck.h"
#include "TableEvents.h"
#include "TableFile.h"
#include "UiSeam.h"
#include "ViewOnly.h"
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
    // rows added or deleted in a copy that only looks could never be saved
    viewOnlyWrites({AddButton, CopyButton, DelButton});
    placeWindow(this, parent);
    connect(FindButton, &QPushButton::clicked, this, &CDlgTblUch04::slot_Find);
    connect(LineFind, &QLineEdit::returnPressed, this, &CDlgTblUch04::slot_Find);  // Enter searches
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
    // the lines table saved: the line may have a new name
    connect(TableEvents::instance(), &TableEvents::rowsWritten, this,
            [this](const QString &base, const QStringList &owner, const QObject *) {
                if (base == "fider04" && owner == m_Keys.mid(0, 4))
                    setLineName(QString());
            });
}

void CDlgTblUch04::setLineName(const QString &name)
{
    if (!binding().sameModel())
        return;
    binding().setObject(m_Keys, name);
    showTitle();
}

void CDlgTblUch04::showTitle()
{
    // the window names its line and the line's feeder, as the tables name them
    QString line = binding().name().trimmed();
    if (line.isEmpty())
        line = "№ " + m_Keys.value(4);
    setWindowTitle(lineTitle(line, feederName(m_Keys)));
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
    showTitle();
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
    tableWgt->resizeColumnsToContents();

    fillBrandLists();

    connect(Markacombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDlgTblUch04::slot_MarkaChanged);
    connect(Markacombo_0, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDlgTblUch04::slot_Marka0Changed);
    connect(radioENER, &QRadioButton::clicked, this, &CDlgTblUch04::slot_radioENERChanged);
    connect(radioVES, &QRadioButton::clicked, this, &CDlgTblUch04::slot_radioVESChanged);
    connect(checkOtklVN, &QCheckBox::stateChanged, this, &CDlgTblUch04::slot_OtklVNChanged);
    auto *whole = new DSBDelegate(0, 999999, 1, 0, this);
    for (int c : {colNyzln, colNyzlk, colWa, colWb, colWc})
        tableWgt->setItemDelegateForColumn(c, whole);
    // a section's length in metres: up to about 10 km, as the scheme editor's
    // section dialog takes it (a stored longer one is shown and kept)
    tableWgt->setItemDelegateForColumn(colDl, new DSBDelegate(0, kMaxSectionLength, 1, 0, this));
    m_Loaded = true;
    // the panel shows the current row, the first one to begin with
    if (tableWgt->rowCount() > 0)
        tableWgt->selectRow(0);
    followCurrentRow();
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
    showCurrentRow(panelRow());
}

void CDlgTblUch04::slot_RowChanged(int row, int)
{
    makeCurrent(row);
}

void CDlgTblUch04::showCurrentRow(int row)
{
    if (row < 0 || row >= tableWgt->rowCount()) {
        clearPanel();
        return;
    }
    for (QWidget *w : panelWidgets())
        w->setEnabled(true);
    // showing a section writes nothing into it: only the user's changes do
    const QSignalBlocker b1(Markacombo), b2(Markacombo_0), b3(checkOtklVN);
    // the load kind and the off flag as the calculation reads them: phase
    // values are energies unless the kind reads as 0
    if (calc::integer(cell(row, colTipNagr)) != 0)
        radioENER->setChecked(true);
    else
        radioVES->setChecked(true);
    checkOtklVN->setChecked(sectionFlagSet(QStringLiteral("otkl"), cell(row, colOtkl)));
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
    QStringList v;
    for (int c = 0; c < attrUch04.size(); ++c)
        v << QString();
    for (int c = 0; c < 5; ++c)
        v[c] = m_Keys.value(c);
    v[colName] = "Новая линия";
    v[colDl] = "100";
    v[colKodEl] = v[colKodEl0] = m_KatLinNames.value(0);
    // from the end of the selected section, with a new node of its own
    const QPair<QString, QString> nodes = newSectionNodes(true);
    v[colNyzln] = nodes.first;
    v[colNyzlk] = nodes.second;
    const int row = appendRow(v);
    m_RowShow << 1;
    if (!m_Loaded)
        return;  // the panel is filled once loading is done
    selectRowAndFocus(row, colName);  // current: the panel shows it
}

void CDlgTblUch04::slot_delRow()
{
    deleteCurrentSection();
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

void CDlgTblUch04::clearPanel()
{
    const QSignalBlocker b1(Markacombo), b2(Markacombo_0), b3(checkOtklVN);
    Markacombo->setCurrentIndex(-1);
    Markacombo_0->setCurrentIndex(-1);
    checkOtklVN->setChecked(false);
    for (QWidget *w : panelWidgets())
        w->setEnabled(false);
}

QVector<QWidget *> CDlgTblUch04::panelWidgets() const
{
    return {Markacombo, Markacombo_0, checkOtklVN, NagrBox};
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

