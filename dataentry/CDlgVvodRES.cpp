#include "CDlgVvodRES.h"

#include "DSBDelegate.h"
#include "FileUtil.h"
#include "ReportFiles.h"
#include "TableEvents.h"
#include "TableSave.h"
#include "UiSeam.h"

#include <QDir>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>

#include <cmath>

namespace {
const char *kHeaderStyle = "::section{Background-color:rgb(190,190,190)}";

void setHeaders(QTableWidget *t, const QStringList &attrs,
                const QList<QPair<QString, QString>> &labels,
                const QList<QPair<QString, QString>> &tips = {})
{
    QStringList texts;
    for (int c = 0; c < attrs.size(); ++c)
        texts << QString();
    for (const auto &l : labels)
        texts[attrs.indexOf(l.first)] = l.second;
    t->setHorizontalHeaderLabels(texts);
    for (const auto &tip : tips)
        t->horizontalHeaderItem(attrs.indexOf(tip.first))->setToolTip(tip.second);
}

// item data of a row's column-0 cell: the snapshot row it was loaded from
const int kOriginRole = Qt::UserRole + 0x5a7e;

// Fills a table with its rows in one go (no row-by-row insertion, no
// sorting, no repaint); each row's first cell remembers its snapshot row.
void fillTable(QTableWidget *t, const TableRows &rows)
{
    const bool sorting = t->isSortingEnabled();
    t->setSortingEnabled(false);
    const bool updates = t->updatesEnabled();
    t->setUpdatesEnabled(false);
    t->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < t->columnCount(); ++c)
            t->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
        t->item(r, 0)->setData(kOriginRole, r);
    }
    t->setUpdatesEnabled(updates);
    t->setSortingEnabled(sorting);
}

int originOf(const QTableWidget *t, int row)
{
    const QTableWidgetItem *it = t->item(row, 0);
    bool ok = false;
    const int o = it ? it->data(kOriginRole).toInt(&ok) : -1;
    return ok ? o : -1;
}

void showOnly(QTableWidget *t, const QStringList &attrs, const QStringList &shown)
{
    for (int c = 0; c < attrs.size(); ++c)
        t->setColumnHidden(c, !shown.contains(attrs[c]));
}

TableRows allRows(const QTableWidget *t)
{
    TableRows rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList v;
        for (int c = 0; c < t->columnCount(); ++c)
            v << (t->item(r, c) ? t->item(r, c)->text() : QString());
        rows << v;
    }
    return rows;
}

const QStringList kFidXlsxAttrs{"npes", "nres", "nzp", "nfid", "name",
                                "podkl", "enerp", "ener04", "tg_fid", "k_zapol"};
const QStringList kFidXlsxHeader{"Кодировка npes", "nres", "nzp", "nfid", "название",
                                 "отключено, дней", "энергия", "энергия 0.4", "тангенс", "Кзап"};
const QStringList kTpXlsxAttrs{"npes", "nres", "nzp", "nfid", "name",
                               "nyzln", "nyzlk", "kod_el", "nagr"};
const QStringList kTpXlsxHeader{"Кодировка npes", "nres", "nzp", "nfid", "название",
                                "начало ветви", "конец ветви", "марка", "энергия"};
} // namespace

CDlgVvodRES::CDlgVvodRES(QWidget *parent) : QDialog(parent), m_pOwner(parent)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    move(100, 60);
    connect(VvodKZ, &QPushButton::clicked, this, &CDlgVvodRES::slot_saveKZ);
    connect(VvodTG, &QPushButton::clicked, this, &CDlgVvodRES::slot_saveTG);
    connect(VvodDN, &QPushButton::clicked, this, &CDlgVvodRES::slot_saveDN);
    connect(VvodDR, &QPushButton::clicked, this, &CDlgVvodRES::slot_saveDR);
    connect(SaveButt, &QPushButton::clicked, this, &CDlgVvodRES::slot_saveVtv);
    connect(ExportFid, &QPushButton::clicked, this, &CDlgVvodRES::slot_ExportFid);
    connect(ImportFid, &QPushButton::clicked, this, &CDlgVvodRES::slot_ImportFid);
    connect(ExportTP, &QPushButton::clicked, this, &CDlgVvodRES::slot_ExportTP);
    connect(ImportTP, &QPushButton::clicked, this, &CDlgVvodRES::slot_ImportTP);
    LoadVtv();
    tableTR->verticalHeader()->hide();
}

// the district window tracks this dialog through a guarded pointer
CDlgVvodRES::~CDlgVvodRES() = default;

QString CDlgVvodRES::cell(QTableWidget *t, int row, const QStringList &attrs,
                          const char *name) const
{
    const QTableWidgetItem *it = t->item(row, attrs.indexOf(name));
    return it ? it->text() : QString();
}

bool CDlgVvodRES::ourDistrict(const QStringList &row) const
{
    return row.value(0) == m_Npes && row.value(1) == m_Nres;
}

bool CDlgVvodRES::LoadVtv()
{
    m_Npes = NPES;
    m_Nres = NRES;
    for (QTableWidget *t : {tableZP, tableFid, tableTR})
        t->horizontalHeader()->setStyleSheet(kHeaderStyle);
    tableZP->setColumnCount(attrZP.size());
    tableFid->setColumnCount(attrFid.size());
    tableTR->setColumnCount(attrUchFid.size());

    const TableRows res = ReadShablonXML("res", attrRES, "RES");
    for (const QStringList &r : res)
        if (ourDistrict(r)) {
            m_NameRES = r.value(2);
            break;
        }
    setWindowTitle("Ввод информации по центрам питания " + m_NameRES);
    ExportFid->setText(m_NameRES + " - фидера");
    ImportFid->setText(m_NameRES + " - фидера");
    ExportTP->setText(m_NameRES + " - ТП");
    ImportTP->setText(m_NameRES + " - ТП");

    m_RowsZP = ReadShablonXML("zentr", attrZP, "ZP");
    m_RowsFid = ReadShablonXML("fider", attrFid, "FIDER");
    m_RowsUch = ReadShablonXML("uch_fid", attrUchFid, "UCH_FID");
    m_NFID = "1";
    m_NZP = "1";

    // sections and feeders by their owner, in file order
    QHash<QString, QVector<int>> fidByZp, uchByFid;
    for (int i = 0; i < m_RowsFid.size(); ++i)
        if (ourDistrict(m_RowsFid[i]))
            fidByZp[m_RowsFid[i].value(2)].append(i);
    for (int i = 0; i < m_RowsUch.size(); ++i)
        if (ourDistrict(m_RowsUch[i]))
            uchByFid[m_RowsUch[i].value(2) + "," + m_RowsUch[i].value(3)].append(i);

    for (const QStringList &zp : qAsConst(m_RowsZP)) {
        if (!ourDistrict(zp))
            continue;
        m_SnapZP.append(zp);
        m_NZP = zp.value(2);
        if (m_LoadedZP.contains(m_NZP))
            continue;  // a repeated centre shows its feeders once
        m_LoadedZP.insert(m_NZP);
        for (int f : fidByZp.value(m_NZP)) {
            const QStringList &fid = m_RowsFid[f];
            m_SnapFid.append(fid);
            m_NFID = fid.value(3);
            const QString key = m_NZP + "," + m_NFID;
            if (m_LoadedFid.contains(key))
                continue;
            m_LoadedFid.insert(key);
            for (int u : uchByFid.value(key))
                m_SnapUch.append(m_RowsUch[u]);
        }
    }
    fillTable(tableZP, m_SnapZP);
    fillTable(tableFid, m_SnapFid);
    tableTR->setSortingEnabled(false);
    fillTable(tableTR, m_SnapUch);
    tableTR->setSortingEnabled(true);

    setHeaders(tableZP, attrZP,
               {{"npes", "1"}, {"nres", "2"}, {"nzp", "3"}, {"name", "Название ЦП"},
                {"dnzp", "ДН ЦП"}, {"ener_stor", "Отпуск с шин ЦП"}, {"tg_zp", "Tg"},
                {"unom", "Uном"}, {"umax", "Uмах"}, {"umin", "Uмин"}, {"k_zapol", "Кзап"},
                {"k_for", "Кфор"}, {"k_min", "Кмин"}, {"tip_ras", "Тип расчета"},
                {"nom_graf", "Номер граф"}},
               {{"dnzp", "Диспетчерский номер ЦП"}});
    setHeaders(tableFid, attrFid,
               {{"npes", "1"}, {"nres", "2"}, {"nzp", "3"}, {"nfid", "4"},
                {"name", "Название фидера"}, {"dnfid", "ДН"}, {"podkl", "Отключен"},
                {"enerp", "Отпуск 3-20 кВ"}, {"ener04", "Отпуск 0.4 кВ"}, {"ras_doli", "Вид"},
                {"tg_fid", "Tg"}, {"k_zapol", "Кз"}, {"k_min", "Кмин"}, {"dola04", "доля"},
                {"dola04r", "доля рас"}, {"nom_graf", "номер гр."}, {"sost", "сост."},
                {"v_fid", "вариант"}, {"ind_tg", "инд тг"}, {"ind_graf", "Инд граф"},
                {"ener_gol", "Энер гол"}, {"k_for", "Кфор"}},
               {{"podkl", "Количество отключеных дней в течение расчетного периода"},
                {"enerp", "Отпуск в сеть 3-20 кВ, тыс. квтч"},
                {"ener04", "Отпуск в сеть 0,4 кВ, тыс. квтч"},
                {"ras_doli", "Вид задания энергии, отпускаемой в сеть 0.4 кВ (1- заданная энергия, "
                             "2 - заданная доля, 3 - расчетная доля, 4 - потребление сети 0,4 кВ\")"},
                {"tg_fid", "Тангенс реактивной нагрузки"},
                {"k_zapol", "Коэффициент заполнения графика"},
                {"k_for", "Коэффициент формы графика (для расчета по коэффициенту формы)"}});
    setHeaders(tableTR, attrUchFid,
               {{"npes", "npes"}, {"nres", "nres"}, {"nzp", "nzp"}, {"nfid", "nfid"},
                {"name", "Комментарий"}, {"name1", "Комментарий-2"}, {"nyzln", "Начало"},
                {"nyzlk", "Конец"}, {"tip_el", "Тип"}, {"kod_el", "Элемент"}, {"dl", "Длина"},
                {"tip_nagr", "Тип нагрузки"}, {"nagr", "Нагрузка, мвтч"}, {"tg_tp", "Tg ТП"},
                {"tip_graf", "График"}, {"kbal", "На балансе"}, {"uchet_top", "Учет ВН"},
                {"podkt", "Откл"}, {"podkn", "Откл НН"}, {"ind_tg", "Инд tg"},
                {"ind_graf", "Инд график"}, {"key", "Key"}},
               {{"nyzln", "Номер начала ветви"}, {"nyzlk", "Номер конца ветви"},
                {"kod_el", "Номер района"}});

    showOnly(tableZP, attrZP, {"name", "dnzp", "ener_stor", "tg_zp", "unom", "umax", "umin",
                               "k_zapol", "k_for"});
    showOnly(tableFid, attrFid, {"name", "podkl", "enerp", "ener04", "ras_doli", "tg_fid",
                                 "k_zapol", "k_for"});
    showOnly(tableTR, attrUchFid, {"name", "nagr"});

    connect(tableZP, &QTableWidget::cellClicked, this, &CDlgVvodRES::slot_RowChanged);
    connect(tableFid, &QTableWidget::cellClicked, this, &CDlgVvodRES::slot_FiderRowChanged);
    connect(tableZP, &QTableWidget::itemChanged, this, &CDlgVvodRES::slot_ZPChanged);
    connect(tableFid, &QTableWidget::itemChanged, this, &CDlgVvodRES::slot_FidChanged);
    connect(tableTR, &QTableWidget::itemChanged, this, &CDlgVvodRES::slot_TRChanged);
    for (QTableWidget *t : {tableZP, tableFid, tableTR})
        t->resizeColumnsToContents();
    if (tableZP->rowCount() > 0)
        slot_RowChanged(0, 0);

    auto *energy = new DSBDelegate(-999999, 999999, 1, 3, this);
    auto *tg = new DSBDelegate(0, 2, 0.05, 2, this);
    auto *volt = new DSBDelegate(0, 25, 0.5, 2, this);
    auto *share = new DSBDelegate(0, 1, 0.05, 2, this);
    auto *form = new DSBDelegate(1, 2, 0.05, 2, this);
    auto *fidEnergy = new DSBDelegate(0, 99999.999, 1, 3, this);
    auto *kind = new DSBDelegate(0, 4, 1, 0, this);
    tableZP->setItemDelegateForColumn(attrZP.indexOf("ener_stor"), energy);
    tableZP->setItemDelegateForColumn(attrZP.indexOf("tg_zp"), tg);
    for (const char *a : {"unom", "umax", "umin"})
        tableZP->setItemDelegateForColumn(attrZP.indexOf(a), volt);
    tableZP->setItemDelegateForColumn(attrZP.indexOf("k_zapol"), share);
    tableZP->setItemDelegateForColumn(attrZP.indexOf("k_for"), form);
    for (const char *a : {"podkl", "enerp", "ener04"})
        tableFid->setItemDelegateForColumn(attrFid.indexOf(a), fidEnergy);
    tableFid->setItemDelegateForColumn(attrFid.indexOf("ras_doli"), kind);
    tableFid->setItemDelegateForColumn(attrFid.indexOf("tg_fid"), tg);
    tableFid->setItemDelegateForColumn(attrFid.indexOf("k_zapol"), share);
    tableFid->setItemDelegateForColumn(attrFid.indexOf("k_for"), form);
    tableTR->setItemDelegateForColumn(attrUchFid.indexOf("nagr"), energy);
    return false;
}

void CDlgVvodRES::slot_RowChanged(int row, int)
{
    if (row < 0 || row >= tableZP->rowCount())
        return;
    m_NZP = cell(tableZP, row, attrZP, "nzp");
    ShowFider();
}

void CDlgVvodRES::ShowFider()
{
    const bool was = tableFid->blockSignals(true);
    bool first = true;
    for (int r = 0; r < tableFid->rowCount(); ++r) {
        const bool show = cell(tableFid, r, attrFid, "nzp") == m_NZP;
        tableFid->setRowHidden(r, !show);
        if (show && first) {
            first = false;
            m_nRowFid = r;
            m_NFID = cell(tableFid, r, attrFid, "nfid");
            tableFid->setCurrentCell(r, attrFid.indexOf("name"));
        }
    }
    tableFid->blockSignals(was);
    ShowTr();
}

void CDlgVvodRES::slot_FiderRowChanged(int row, int)
{
    if (row < 0 || row >= tableFid->rowCount())
        return;
    m_nRowFid = row;
    m_NFID = cell(tableFid, row, attrFid, "nfid");
    ShowTr();
}

void CDlgVvodRES::ShowTr()
{
    for (int r = 0; r < tableTR->rowCount(); ++r) {
        const bool show = cell(tableTR, r, attrUchFid, "nzp") == m_NZP
                          && cell(tableTR, r, attrUchFid, "nfid") == m_NFID
                          && cell(tableTR, r, attrUchFid, "tip_el") == "2"
                          && cell(tableTR, r, attrUchFid, "tip_nagr") == "1";
        tableTR->setRowHidden(r, !show);
    }
    tableTR->resizeColumnsToContents();
}

void CDlgVvodRES::slot_ZPChanged(QTableWidgetItem *) { m_bChangedZP = true; }
void CDlgVvodRES::slot_FidChanged(QTableWidgetItem *) { m_bChangedFid = true; }
void CDlgVvodRES::slot_TRChanged(QTableWidgetItem *) { m_bChangedTR = true; }

RowEdits CDlgVvodRES::edits(const QTableWidget *t, const TableRows &snapshot)
{
    RowEdits e;
    e.snapshot = snapshot;
    e.current = allRows(t);
    for (int r = 0; r < t->rowCount(); ++r)
        e.origin.append(originOf(t, r));
    return e;
}

bool CDlgVvodRES::unsaved(const QTableWidget *t, const TableRows &snapshot)
{
    const RowEdits e = edits(t, snapshot);
    if (e.current.size() != e.snapshot.size())
        return true;
    for (int r = 0; r < e.current.size(); ++r) {
        const int o = e.origin[r];
        if (o < 0 || o >= e.snapshot.size())
            return true;
        for (int c = 0; c < e.snapshot[o].size(); ++c)
            if (e.current[r].value(c).trimmed() != e.snapshot[o][c].trimmed())
                return true;
    }
    return false;
}

bool CDlgVvodRES::hasUnsavedChanges() const
{
    return unsaved(tableZP, m_SnapZP) || unsaved(tableFid, m_SnapFid)
           || unsaved(tableTR, m_SnapUch);
}

SaveOutcome CDlgVvodRES::saveOne(QTableWidget *t, const TableShape &shape, TableRows &snapshot)
{
    const SaveResult r = saveTableRows(shape, edits(t, snapshot));
    if (r.outcome != SaveOutcome::Saved && r.outcome != SaveOutcome::NothingToSave)
        return r.outcome;
    // the table shows what the file holds now; no change flag is set by it
    const bool blocked = t->blockSignals(true);
    const bool sorting = t->isSortingEnabled();
    t->setSortingEnabled(false);
    snapshot.clear();
    for (int row = r.stored.size() - 1; row >= 0; --row)
        if (!r.inFile.value(row))
            t->removeRow(row);
    int row = 0;
    for (int k = 0; k < r.stored.size(); ++k) {
        if (!r.inFile.value(k))
            continue;
        const QStringList &v = r.stored[k];
        for (int c = 0; c < v.size() && c < t->columnCount(); ++c) {
            QTableWidgetItem *it = t->item(row, c);
            if (!it)
                t->setItem(row, c, it = new QTableWidgetItem);
            if (it->text() != v[c])
                it->setText(v[c]);
        }
        t->item(row, 0)->setData(kOriginRole, snapshot.size());
        snapshot.append(v);
        ++row;
    }
    t->setSortingEnabled(sorting);
    t->blockSignals(blocked);
    t->viewport()->update();
    // open section tables and scheme editors of these feeders read them again
    if (r.outcome == SaveOutcome::Saved && shape.base == "uch_fid")
        for (const QString &key : qAsConst(m_LoadedFid))
            TableEvents::announce(shape.base, QStringList{m_Npes, m_Nres} + key.split(','), this);
    return r.outcome;
}

bool CDlgVvodRES::saveAll()
{
    bool ok = true;
    auto one = [&](bool changed, QTableWidget *t, const TableShape &shape, TableRows &snap) {
        if (!changed)
            return;
        const SaveOutcome o = saveOne(t, shape, snap);
        ok = ok && (o == SaveOutcome::Saved || o == SaveOutcome::NothingToSave);
    };
    one(m_bChangedZP, tableZP, TableShape::zentr(), m_SnapZP);
    one(m_bChangedFid, tableFid, TableShape::fider(), m_SnapFid);
    one(m_bChangedTR, tableTR, TableShape::uchFid(), m_SnapUch);
    if (tableZP->rowCount() > 0 && m_bChangedFid)
        ShowFider();  // rows deleted from the file meanwhile have left the table
    if (ok)
        ShowWarning("Информация", "Данные сохранены");
    return ok;
}

void CDlgVvodRES::slot_saveVtv()
{
    if (MsgBox("Сохранить изменения?", "Сохранение"))
        return;
    saveAll();
}

void CDlgVvodRES::reject()
{
    if (hasUnsavedChanges() && !MayCloseUnsaved(windowTitle(), [this] { return saveAll(); }))
        return;
    QDialog::reject();
}

bool CDlgVvodRES::Save04(int column, double value)
{
    const QString text = QString::number(value, 'f', 2);
    TableRead status = TableRead::Missing;
    const TableRows rows = ReadShablonXML("fider04", attrFid04, "FID04", &status);
    if (status == TableRead::Incomplete) {
        ShowWarning("Ошибка", "Таблица не записана, чтобы не потерять данные: файл прочитан "
                              "не полностью -" + Lorva_PATH + "fider04.xml");
        return false;
    }
    if (rows.isEmpty()) {
        ShowWarning("Предупреждение", "Пустая таблица -fider04");
        return false;
    }
    // the lines of the centre (or of the district) get the value, nothing else
    const bool wholeDistrict = checkBox->isChecked();
    TableRows lines;
    for (const QStringList &r : rows)
        if (ourDistrict(r) && (wholeDistrict || r.value(2) == m_NZP))
            lines.append(r);
    TrackedRows tracked(TableShape::fider04());
    tracked.load(lines);
    for (QStringList &r : tracked.rows())
        if (column >= 0 && column < r.size())
            r[column] = text;
    return reportSaved(tracked.save());
}

void CDlgVvodRES::slot_saveKZ() { Save04(attrFid04.indexOf("k_zap"), SpinKZ->value()); }
void CDlgVvodRES::slot_saveTG() { Save04(attrFid04.indexOf("tg"), SpinTG->value()); }
void CDlgVvodRES::slot_saveDN() { Save04(attrFid04.indexOf("d_n"), SpinDN->value()); }
void CDlgVvodRES::slot_saveDR() { Save04(attrFid04.indexOf("d_rasp"), SpinDR->value()); }

QString CDlgVvodRES::fidXlsxPath() const
{
    return pathInFolder(QDir(Lorva_PATH).absolutePath(), m_NameRES + " - фидера.xlsx");
}

QString CDlgVvodRES::tpXlsxPath() const
{
    return pathInFolder(QDir(Lorva_PATH).absolutePath(), m_NameRES + " - ТП.xlsx");
}

void CDlgVvodRES::slot_ExportFid()
{
    if (MsgBox("Существующий Xlsx файл будет изменен. Продолжить?", "Сохранение в Xlsx файл"))
        return;
    QVector<QStringList> rows{kFidXlsxHeader};
    for (int r = 0; r < tableFid->rowCount(); ++r) {
        QStringList v;
        for (const QString &a : kFidXlsxAttrs)
            v << cell(tableFid, r, attrFid, a.toLatin1().constData());
        rows << v;
    }
    SaveXlsx(fidXlsxPath(), rows);
}

void CDlgVvodRES::slot_ExportTP()
{
    if (MsgBox("Существующий Xlsx файл будет изменен. Продолжить?", "Сохранение в Xlsx файл"))
        return;
    QVector<QStringList> rows{kTpXlsxHeader};
    for (int r = 0; r < tableTR->rowCount(); ++r) {
        if (cell(tableTR, r, attrUchFid, "tip_el") != "2"
            || cell(tableTR, r, attrUchFid, "tip_nagr") != "1")
            continue;
        QStringList v;
        for (const QString &a : kTpXlsxAttrs)
            v << cell(tableTR, r, attrUchFid, a.toLatin1().constData());
        rows << v;
    }
    SaveXlsx(tpXlsxPath(), rows);
}

namespace {
void setText(QTableWidget *t, int row, int col, const QString &text)
{
    if (QTableWidgetItem *it = t->item(row, col))
        it->setText(text);
    else
        t->setItem(row, col, new QTableWidgetItem(text));
}

QString columnLetter(int index)
{
    QString s;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar('A' + (n - 1) % 26));
    return s;
}

QString limitText(double v)
{
    return QString::number(v, 'f', 3).remove(QRegularExpression("\\.?0+$"));
}
} // namespace

QStringList CDlgVvodRES::readWorkbook(const QString &path, int columns,
                                      const QVector<ImportColumn> &checked)
{
    QString sheet;
    const QStringList lines = LoadXlsx(path, columns, &sheet);
    QVector<QStringList> rows;
    QStringList bad;
    for (int i = 0; i < lines.size(); ++i) {
        QStringList parts = lines[i].split(';');
        if (parts.size() != columns + 1) {
            ShowWarning("Ошибка", "Неверный формат Xlsx файла");
            return {};
        }
        for (QString &p : parts)
            p = p.trimmed();
        // every value taken into the model is checked against its cell editor
        for (const ImportColumn &c : checked) {
            const QString &text = parts[c.part];
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (ok && std::isfinite(v) && v >= c.min && v <= c.max)
                continue;
            bad << "лист «" + sheet + "», строка " + QString::number(i + 2) + ", столбец "
                       + columnLetter(c.part) + " (" + c.header + "): «" + text
                       + "», допустимо число от " + limitText(c.min) + " до " + limitText(c.max);
        }
        rows.append(parts);
    }
    if (!bad.isEmpty()) {
        const int shown = 30;
        QString text = "Данные из файла " + path + " не загружены: в нем " + QString::number(bad.size())
                       + " неверных значений.\n" + QStringList(bad.mid(0, shown)).join("\n");
        if (bad.size() > shown)
            text += "\n… и еще " + QString::number(bad.size() - shown);
        ShowWarning("Ошибка", text);
        return {};
    }
    QStringList out;
    for (const QStringList &r : rows)
        out << r.join(';');
    return out;
}

CDlgVvodRES::ImportColumn CDlgVvodRES::importColumn(const QTableWidget *t,
                                                    const QStringList &attrs, const char *attr,
                                                    int part, const QString &header) const
{
    ImportColumn c;
    c.part = part;
    c.header = header;
    if (const auto *d = qobject_cast<const DSBDelegate *>(
            t->itemDelegateForColumn(attrs.indexOf(attr)))) {
        c.min = d->minimum();
        c.max = d->maximum();
    }
    return c;
}

void CDlgVvodRES::slot_ImportFid()
{
    if (MsgBox("Загрузить информацию из Xlsx файла?", "Загрузка из Xlsx файла"))
        return;
    const int cNres = attrFid.indexOf("nres"), cNzp = attrFid.indexOf("nzp"),
              cNfid = attrFid.indexOf("nfid");
    static const char *const kTargets[] = {"podkl", "enerp", "ener04", "tg_fid", "k_zapol"};
    QVector<ImportColumn> checked;
    for (int i = 0; i < 5; ++i)
        checked << importColumn(tableFid, attrFid, kTargets[i], 5 + i, kFidXlsxHeader[5 + i]);
    // the whole workbook is checked before anything is taken
    const QStringList lines = readWorkbook(fidXlsxPath(), 10, checked);
    for (const QString &line : lines) {
        const QStringList parts = line.split(';');
        for (int r = 0; r < tableFid->rowCount(); ++r) {
            if (tableFid->item(r, cNres)->text() != parts[1]
                || tableFid->item(r, cNzp)->text() != parts[2]
                || tableFid->item(r, cNfid)->text() != parts[3])
                continue;
            for (int i = 0; i < 5; ++i)
                setText(tableFid, r, attrFid.indexOf(kTargets[i]), parts[5 + i]);
        }
    }
}

void CDlgVvodRES::slot_ImportTP()
{
    if (MsgBox("Загрузить информацию из Xlsx файла?", "Загрузка из Xlsx файла"))
        return;
    const int cNzp = attrUchFid.indexOf("nzp"), cNfid = attrUchFid.indexOf("nfid"),
              cA = attrUchFid.indexOf("nyzln"), cB = attrUchFid.indexOf("nyzlk"),
              cNagr = attrUchFid.indexOf("nagr");
    const QStringList lines = readWorkbook(
        tpXlsxPath(), 9, {importColumn(tableTR, attrUchFid, "nagr", 8, kTpXlsxHeader[8])});
    // rows must not move while they are matched and changed
    const bool sorting = tableTR->isSortingEnabled();
    tableTR->setSortingEnabled(false);
    for (const QString &line : lines) {
        const QStringList parts = line.split(';');
        for (int r = 0; r < tableTR->rowCount(); ++r) {
            if (tableTR->item(r, cNzp)->text() != parts[2]
                || tableTR->item(r, cNfid)->text() != parts[3]
                || tableTR->item(r, cA)->text() != parts[5]
                || tableTR->item(r, cB)->text() != parts[6])
                continue;
            setText(tableTR, r, cNagr, parts[8]);
        }
    }
    tableTR->setSortingEnabled(sorting);
}
